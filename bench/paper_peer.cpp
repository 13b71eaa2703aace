// paper_peer.cpp - the paper questions answered from a PPD file through the
// printing system's PPD functions. Those functions are marked deprecated by
// their header; this file alone is built with that warning off.
#include "paper_questions.h"

#include <cups/ppd.h>

namespace qdb::bench {

namespace {

// The opaque handle is the opened file itself.
ppd_file_t *PpdOf(PeerPaperFile *pFile) {
    return reinterpret_cast<ppd_file_t *>(pFile);
}

} // namespace

PeerPaperFile *OpenPeerPaperFile(const char *pszPath) {
    return reinterpret_cast<PeerPaperFile *>(ppdOpenFile(pszPath));
}

void ClosePeerPaperFile(PeerPaperFile *pFile) {
    if (pFile != nullptr) ppdClose(PpdOf(pFile));
}

PeerPaperAnswer AskPeerPaper(PeerPaperFile *pFile, const char *pszSizeName) {
    const ppd_size_t *pSize = ppdPageSize(PpdOf(pFile), pszSizeName);
    if (pSize == nullptr) return PeerPaperAnswer{};
    return PeerPaperAnswer{true,          pSize->width, pSize->length, pSize->left,
                           pSize->bottom, pSize->right, pSize->top};
}

PeerPaperAnswer AskPeerFirstPaper(const char *pszPath, PeerPaperFile **ppFile) {
    *ppFile = OpenPeerPaperFile(pszPath);
    if (*ppFile == nullptr) return PeerPaperAnswer{};
    return AskPeerPaper(*ppFile, "A4");
}

} // namespace qdb::bench
