// The C++ interface over the DLL as shipped: its entry points bound through
// the import library with the platform's calling convention and size word.
#include "qdbapi.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CppInterfaceOverTheDll, AnswersThroughTheImportLibrary) {
    const qdbapi::Context root(qdbapi::Family::Root);
    EXPECT_EQ(qdbapi::Utf8(qdbapi::Ask(qdbapi::Family::Root, 0x0002, root)).value_or(""), "1.50");
    const qdbapi::Context drv(qdbapi::Family::Drv);
    uint8_t buffer[8] = {};
    const qdbapi::Filled f = qdbapi::AskInto(qdbapi::Family::Drv, 0x101B, drv, buffer, 8);
    ASSERT_EQ(f.result, QDB_OK);
    ASSERT_EQ(f.size, 2u);
    EXPECT_EQ(buffer[0], 0x1B);
    EXPECT_EQ(buffer[1], 0x40);
}

} // namespace
