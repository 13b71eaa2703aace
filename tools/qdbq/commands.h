// commands.h - the tool's commands. Each takes the arguments after its
// name, writes its output to stdout and its complaints to stderr, and
// returns the exit status.
#ifndef QDBQ_COMMANDS_H
#define QDBQ_COMMANDS_H

#include "diagnostic_format.h"
#include "exit_status.h"

#include <span>
#include <string>
#include <string_view>

namespace qdbq {

// Exit statuses: the one table of the tools (exit_status.h).
using qdb_tools::kExitBadInput;
using qdb_tools::kExitInconclusive;
using qdb_tools::kExitOk;
using qdb_tools::kExitOutOfMemory;
using qdb_tools::kExitUnreached;
using qdb_tools::kExitWriteFailed;
// A finding: the answer was another result code, or diff found differences.
inline constexpr int kExitOtherCode = qdb_tools::kExitFinding;

// qdbq <family> <key> [options]
int RunQuery(std::span<const std::string_view> args);
// qdbq keys [--json]
int RunKeys(std::span<const std::string_view> args);
// qdbq settings [family] [--json]
int RunSettings(std::span<const std::string_view> args);
// qdbq tree <key> [--dot]
int RunTree(std::span<const std::string_view> args);
// qdbq diff <A> <B> [options]
int RunDiff(std::span<const std::string_view> args);

// qdbq export ppd|ipp [DATABASE] [--output FILE]
int RunExport(std::span<const std::string_view> args);

// The manual page printed by --help.
std::string HelpText();

// "qdbq: error: message" on stderr; returns kExitBadInput.
int ReportBadInput(const std::string &message);
// "qdbq: note: message" on stderr.
void ReportNote(const std::string &message);

} // namespace qdbq

#endif // QDBQ_COMMANDS_H
