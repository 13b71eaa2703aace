// first_answer_peer.cpp - a fresh process's first paper answer from the
// peer: load the printing system's library, open and parse the PPD file,
// and ask for A4's paper size and printable area. Prints the clock readings
// of first_answer.h.
//
//   first_answer_peer PRINTING_LIBRARY_FILE PPD_FILE
#include "first_answer.h"

#include <cups/ppd.h>
#include <dlfcn.h>

#include <cmath>

namespace {

using OpenFunction = ppd_file_t *(*)(const char *pszFileName);
using PageSizeFunction = ppd_size_t *(*)(ppd_file_t *pPpd, const char *pszName);
using CloseFunction = void (*)(ppd_file_t *pPpd);

bool IsNear(float value, float wanted) {
    return std::fabs(value - wanted) < 0.01f;
}

} // namespace

int main(int argc, char **argv) {
    const int64_t tMain = qdb::bench::MonotonicNanoseconds();
    if (argc != 3) return 2;
    void *pLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == nullptr) return 1;
    auto pfnOpen = reinterpret_cast<OpenFunction>(dlsym(pLibrary, "ppdOpenFile"));
    auto pfnPageSize = reinterpret_cast<PageSizeFunction>(dlsym(pLibrary, "ppdPageSize"));
    auto pfnClose = reinterpret_cast<CloseFunction>(dlsym(pLibrary, "ppdClose"));
    if (pfnOpen == nullptr || pfnPageSize == nullptr || pfnClose == nullptr) return 1;
    const int64_t tLoaded = qdb::bench::MonotonicNanoseconds();
    ppd_file_t *pPpd = pfnOpen(argv[2]);
    const ppd_size_t *pSize = pPpd != nullptr ? pfnPageSize(pPpd, "A4") : nullptr;
    const int64_t tAnswer = qdb::bench::MonotonicNanoseconds();
    if (pSize == nullptr || !IsNear(pSize->width, 595.276f) || !IsNear(pSize->left, 9.638f) ||
        !IsNear(pSize->top, 833.386f))
        return 1;
    qdb::bench::PrintFirstAnswerTimes(tMain, tLoaded, tAnswer);
    pfnClose(pPpd);
    dlclose(pLibrary);
    return 0;
}
