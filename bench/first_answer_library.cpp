// first_answer_library.cpp - a fresh process's first paper answer from the
// library: load the shared library, then ask A4's paper size and printable
// area as a driver does. Prints the clock readings of first_answer.h.
//
//   first_answer_library LIBRARY_FILE
#include "first_answer.h"
#include "paper_questions.h"

#include <dlfcn.h>

#include <cstring>

int main(int argc, char **argv) {
    const int64_t tMain = qdb::bench::MonotonicNanoseconds();
    if (argc != 2) return 2;
    void *pLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == nullptr) return 1;
    auto pfnDrv =
        reinterpret_cast<qdb::bench::QueryFunction>(dlsym(pLibrary, "QDB_AccessDrvDataBase"));
    if (pfnDrv == nullptr) return 1;
    const int64_t tLoaded = qdb::bench::MonotonicNanoseconds();
    const qdb::bench::LibraryPaperAnswer a =
        qdb::bench::AskLibraryFixedPaper(pfnDrv, &qdb::bench::kDriverA4Context);
    const int64_t tAnswer = qdb::bench::MonotonicNanoseconds();
    if (a.result != QDB_OK || std::memcmp(a.aValues, qdb::bench::kLibraryA4Answer,
                                          sizeof qdb::bench::kLibraryA4Answer) != 0)
        return 1;
    qdb::bench::PrintFirstAnswerTimes(tMain, tLoaded, tAnswer);
    dlclose(pLibrary);
    return 0;
}
