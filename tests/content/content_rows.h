// content_rows.h - table rows for the content tests: a context written as
// the few settings and strings that matter, and the answer expected through
// the family's exported function (result, elements, and the stored leaf kind).
#ifndef QDB_TESTS_CONTENT_ROWS_H
#define QDB_TESTS_CONTENT_ROWS_H

#include "engine/db_image.h"
#include "engine/engine.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace qdb::test {

struct SettingAt {
    size_t index;
    int32_t value;
};

struct StringAt {
    size_t index;
    const char *text; // nullptr: a null entry, read as ""
};

// Counts of a context that serves every key of a family.
struct Shape {
    size_t cValues;
    size_t cStrings;
};

inline constexpr size_t kFamilyShape = static_cast<size_t>(-1);

struct Row {
    uint32_t key;
    std::vector<SettingAt> settings;
    std::vector<StringAt> strings;
    QDB_RESULT result;             // QDB_OK when the key answers
    std::vector<int32_t> ints;     // the answer, for QDB_OK
    uint8_t kind = 0;              // the answering leaf's kind; 0 leaves it unchecked
    size_t cValues = kFamilyShape; // context size; kFamilyShape takes the family's
    size_t cStrings = kFamilyShape;
};

// Settings and strings not named are 0 and "".
inline Ctx BuildContext(const std::vector<SettingAt> &settings,
                        const std::vector<StringAt> &strings, size_t cValues, size_t cStrings) {
    Ctx c(cValues);
    for (size_t i = 0; i < cStrings; ++i)
        c.Str(i, "");
    for (const SettingAt &s : settings)
        c.Set(s.index, s.value);
    for (const StringAt &s : strings) {
        if (s.text)
            c.Str(s.index, s.text);
        else
            c.NullStr(s.index);
    }
    return c;
}

inline std::string DescribeRow(const Row &row) {
    char key[16];
    std::snprintf(key, sizeof key, "0x%04X", static_cast<unsigned>(row.key));
    std::string d = std::string("key ") + key;
    for (const SettingAt &s : row.settings)
        d += " s" + std::to_string(s.index) + "=" + std::to_string(s.value);
    for (const StringAt &s : row.strings)
        d += " str" + std::to_string(s.index) + "=" +
             (s.text ? '"' + std::string(s.text) + '"' : std::string("null"));
    if (row.cValues != kFamilyShape) d += " cValues=" + std::to_string(row.cValues);
    if (row.cStrings != kFamilyShape) d += " cStrings=" + std::to_string(row.cStrings);
    return d;
}

// The two-call query of one row; with a kind, the leaf that the built-in
// image selects for the same context is checked as well.
inline void CheckRow(AccessFn fn, const Row &row, Shape family) {
    SCOPED_TRACE(DescribeRow(row));
    size_t cValues = row.cValues == kFamilyShape ? family.cValues : row.cValues;
    size_t cStrings = row.cStrings == kFamilyShape ? family.cStrings : row.cStrings;
    Ctx c = BuildContext(row.settings, row.strings, cValues, cStrings);
    Answer a = Query(fn, row.key, c.ctx());
    if (row.result != QDB_OK) {
        EXPECT_EQ(a.sizeResult, row.result);
        return;
    }
    ASSERT_EQ(a.sizeResult, QDB_MORE_DATA);
    EXPECT_EQ(a.result, QDB_OK);
    EXPECT_EQ(a.cbNeeded, 4 * row.ints.size());
    EXPECT_EQ(a.Ints(), row.ints);
    if (row.kind != 0) {
        DB_NODE leaf{};
        ASSERT_EQ(LookupKey(BuiltinImage(), row.key, c.ctx(), &leaf), QDB_OK);
        EXPECT_EQ(NodeKindOf(leaf), row.kind);
    }
}

inline void CheckRows(AccessFn fn, std::span<const Row> rows, Shape family) {
    for (const Row &row : rows)
        CheckRow(fn, row, family);
}

// The answer of one key as 32-bit elements, or empty when it does not answer.
inline std::vector<int32_t> AnswerInts(AccessFn fn, uint32_t key, Ctx &c) {
    Answer a = Query(fn, key, c.ctx());
    return a.result == QDB_OK ? a.Ints() : std::vector<int32_t>{};
}

} // namespace qdb::test

#endif // QDB_TESTS_CONTENT_ROWS_H
