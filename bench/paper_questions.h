// paper_questions.h - the paper questions a driver asks, answered by the
// library and by the peer a driver writer would otherwise use (a PPD file
// read through the printing system's PPD functions): paper size and
// printable area of A4, Letter and a user-defined size of 100 x 150 mm.
#ifndef QDB_BENCH_PAPER_QUESTIONS_H
#define QDB_BENCH_PAPER_QUESTIONS_H

#include "bench_contexts.h"

#include <cstdint>

namespace qdb::bench {

inline constexpr int kPaperQuestionCount = 3;

// The library's answer for a fixed paper: paper size (0x1003), printable
// size (0x1001) and top and left margins (0x1002); for the user-defined
// size the printable-area record (0x1004: left margin, printable width,
// top margin, printable length), the paper size being the caller's own.
struct LibraryPaperAnswer {
    QDB_RESULT result;
    int32_t aValues[6];
};

// pfnDrv is the Drv entry point, linked or loaded at run time.
[[nodiscard]] LibraryPaperAnswer AskLibraryFixedPaper(QueryFunction pfnDrv,
                                                      const QDB_CONTEXT *pContext);
[[nodiscard]] LibraryPaperAnswer AskLibraryCustomPaper(QueryFunction pfnDrv,
                                                       const QDB_CONTEXT *pContext);

// The same questions asked the way a caller that knows the answer sizes
// may ask them: one call per key with a buffer of that size.
[[nodiscard]] LibraryPaperAnswer AskLibraryFixedPaperOnce(QueryFunction pfnDrv,
                                                          const QDB_CONTEXT *pContext);
[[nodiscard]] LibraryPaperAnswer AskLibraryCustomPaperOnce(QueryFunction pfnDrv,
                                                           const QDB_CONTEXT *pContext);

// What the library answers for A4 (paper size, printable size, top and
// left margins) and for the user-defined size of 100 x 150 mm.
inline constexpr int32_t kLibraryA4Answer[6] = {21000, 29700, 20320, 28900, 300, 340};
inline constexpr int32_t kLibraryCustomAnswer[4] = {340, 9320, 300, 14200};

// The peer's answer: paper size and printable rectangle in points.
struct PeerPaperAnswer {
    bool fFound;
    float width, length, left, bottom, right, top;
};

// Opaque handle of an opened PPD file.
struct PeerPaperFile;

[[nodiscard]] PeerPaperFile *OpenPeerPaperFile(const char *pszPath);
void ClosePeerPaperFile(PeerPaperFile *pFile);
[[nodiscard]] PeerPaperAnswer AskPeerPaper(PeerPaperFile *pFile, const char *pszSizeName);

// The peer's first answer from nothing: open and parse the file, then ask
// for A4. The file is returned for the caller to close.
[[nodiscard]] PeerPaperAnswer AskPeerFirstPaper(const char *pszPath, PeerPaperFile **ppFile);

// The peer's names of the three papers.
inline constexpr const char *kPeerPaperNames[kPaperQuestionCount] = {"A4", "Letter",
                                                                     "Custom.100x150mm"};

} // namespace qdb::bench

#endif // QDB_BENCH_PAPER_QUESTIONS_H
