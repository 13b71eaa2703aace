// commands.h - the tool's commands. Each takes the arguments after its
// name, writes its output to stdout and its complaints to stderr, and
// returns the exit status.
#ifndef QDBQ_COMMANDS_H
#define QDBQ_COMMANDS_H

#include <span>
#include <string>
#include <string_view>

namespace qdbq {

// Exit statuses.
inline constexpr int kExitOk = 0;          // answered QDB_OK; no differences
inline constexpr int kExitOtherCode = 1;   // answered another code; differences found
inline constexpr int kExitBadInput = 2;    // bad command line or unreadable input
inline constexpr int kExitWriteFailed = 3; // the output could not be written
inline constexpr int kExitOutOfMemory = 4; // an allocation failed

// qdbq <family> <key> [options]
int RunQuery(std::span<const std::string_view> args);
// qdbq keys [--json]
int RunKeys(std::span<const std::string_view> args);
// qdbq tree <key> [--dot]
int RunTree(std::span<const std::string_view> args);
// qdbq diff <A> <B> [options]
int RunDiff(std::span<const std::string_view> args);

// The manual page printed by --help.
std::string HelpText();

// "qdbq: message" on stderr; returns kExitBadInput.
int ReportBadInput(const std::string &message);

} // namespace qdbq

#endif // QDBQ_COMMANDS_H
