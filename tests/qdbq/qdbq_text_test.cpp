// The query tool writes text as UTF-8: in its text output and in JSON,
// which escapes only what JSON requires.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>

#ifdef QDBQ_EXECUTABLE

namespace qdb::test {
namespace {

TEST(QdbqText, Utf8TextStaysUtf8) {
    TempDir dir;
    const std::string db = dir.Write("text.qdb", "key 0x0002 = wtext \"Papiergr\xC3\xB6\xC3\x9F"
                                                 "e \\\"A4\\\" \\u{1F5A8}\\t\"\n");
    const ToolRun text = RunTool(QDBQ_EXECUTABLE, {"root", "0x0002", "--db", db});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("value: text, 21 UTF-16 units (LEAF_WIDE_TEXT16)\n"
                            "  \"Papiergr\xC3\xB6\xC3\x9F"
                            "e \\\"A4\\\" \xF0\x9F\x96\xA8\\t\"\n"),
              std::string::npos)
        << text.out;
    const ToolRun json = RunTool(QDBQ_EXECUTABLE, {"root", "0x0002", "--db", db, "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"text\":\"Papiergr\xC3\xB6\xC3\x9F"
                            "e \\\"A4\\\" \xF0\x9F\x96\xA8\\u0009\""),
              std::string::npos)
        << json.out;
}

} // namespace
} // namespace qdb::test

#endif // QDBQ_EXECUTABLE
