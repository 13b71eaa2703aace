// exit_status.h - the exit statuses of the command-line tools (qdbc, qdbq):
// one table for both, so that scripts and CI read every tool the same way.
// The manual pages and the README print this table.
#ifndef QDB_TOOLS_EXIT_STATUS_H
#define QDB_TOOLS_EXIT_STATUS_H

#include <cstddef>
#include <iterator>

namespace qdb_tools {

inline constexpr int kExitOk = 0;           // success, nothing found
inline constexpr int kExitFinding = 1;      // a finding: another result, differences, errors
inline constexpr int kExitBadInput = 2;     // bad command line, unreadable or refused input
inline constexpr int kExitWriteFailed = 3;  // the output could not be written
inline constexpr int kExitOutOfMemory = 4;  // an allocation failed
inline constexpr int kExitInconclusive = 5; // a comparison could not cover everything
inline constexpr int kExitUnreached = 6;    // coverage found something no context reaches

struct ExitStatusInfo {
    int status;
    const char *pszMeaning; // one paragraph, as the manual pages print it
};

// ORDER: indexed by the status.
inline constexpr ExitStatusInfo kExitStatuses[] = {
    {kExitOk, "success: the answer was QDB_OK; diff found no difference; coverage found "
              "nothing unreached; the sources or the image are valid; the output was written; "
              "--help, --version"},
    {kExitFinding, "a finding: the answer was another result code; diff found differences; "
                   "qdbc found errors in the sources (also with --check); an export check "
                   "failed"},
    {kExitBadInput, "bad input: a bad command line (an unknown option, family, key or setting, "
                    "a malformed number, a repeated output option), an unreadable input, or an "
                    "invalid, corrupt or over-budget database refused"},
    {kExitWriteFailed, "the output could not be written (the reason is on standard error)"},
    {kExitOutOfMemory, "out of memory"},
    {kExitInconclusive, "inconclusive: diff could not compare everything (a cap was reached, "
                        "or a candidate difference was not confirmed)"},
    {kExitUnreached, "unreached: coverage found a leaf or case that no context reaches and "
                     "that is not annotated unreached"},
};
static_assert(std::size(kExitStatuses) == kExitUnreached + 1);

constexpr bool ExitStatusTableInOrder() {
    for (size_t i = 0; i < std::size(kExitStatuses); ++i) {
        if (kExitStatuses[i].status != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(ExitStatusTableInOrder());

} // namespace qdb_tools

#endif // QDB_TOOLS_EXIT_STATUS_H
