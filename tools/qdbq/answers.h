// answers.h - one answer as a caller gets it (size call, then the filling
// call), compared the way diff compares answers.
#ifndef QDBQ_ANSWERS_H
#define QDBQ_ANSWERS_H

#include "engine/db_image.h"
#include "families.h"
#include "qdbapi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdbq {

struct LoadedImage;

struct Answer {
    QDB_RESULT result = QDB_OK;
    std::optional<uint32_t> needed;
    std::vector<uint8_t> bytes; // the value, with QDB_OK
};

// Size call, then the filling call, through the engine's family query.
Answer AskImage(const DB_IMAGE &image, qdb::Family family, uint16_t key, const QDB_CONTEXT &ctx);
// The same through the exported entry points for the built-in image.
Answer AskLoaded(const LoadedImage &loaded, qdb::Family family, uint16_t key,
                 const QDB_CONTEXT &ctx);

// Result code, needed size and bytes equal; the digits of a clock text
// (the time of the call) never compare.
bool SameAnswer(Answer a, Answer b);

// "QDB_OK, 4 bytes"
std::string DescribeAnswer(const Answer &answer);
// "; first difference at byte 3 (01 / 02)", or empty.
std::string FirstDifference(const Answer &a, const Answer &b);

} // namespace qdbq

#endif // QDBQ_ANSWERS_H
