// The public header beside a caller's own DWORD, HANDLE and WCHAR: the C
// caller (caller_own_types.c) sees the records with the layout the library
// was built with.
#include "platform/platform.h"
#include "qdbapi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

extern "C" void QdbCallerRecordLayout(size_t *pOut, size_t count);

namespace qdb::test {
namespace {

TEST(PublicHeader, LayoutDoesNotDependOnTheCallersTypeNames) {
    const std::vector<size_t> library = {
        sizeof(QDB_CONTEXT),
        offsetof(QDB_CONTEXT, hPrinter),
        offsetof(QDB_CONTEXT, dwReserved),
        offsetof(QDB_CONTEXT, cStrings),
        offsetof(QDB_CONTEXT, ppStrings),
        offsetof(QDB_CONTEXT, cValues),
        offsetof(QDB_CONTEXT, pValues),
        offsetof(QDB_CONTEXT, pPrinterName),
        sizeof(*QDB_CONTEXT{}.pPrinterName),
        sizeof(QDB_ITEM),
        sizeof(QDB_PRINT_MODE),
        sizeof(QDB_KEY_ARG),
        sizeof(QDB_SIZE_ARG),
    };
    std::vector<size_t> caller(library.size(), 0);
    QdbCallerRecordLayout(caller.data(), caller.size());
    EXPECT_EQ(caller, library);
    // The fields are the library's own words.
    EXPECT_EQ(sizeof(QDB_DWORD), sizeof(DWORD));
    EXPECT_EQ(sizeof(QDB_DWORD), 4u);
    EXPECT_EQ(sizeof(QDB_WCHAR), 2u);
    EXPECT_EQ(sizeof(QDB_CONTEXT), sizeof(void *) == 8 ? 48u : 28u);
}

} // namespace
} // namespace qdb::test
