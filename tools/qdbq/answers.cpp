// answers.cpp - the two-call convention and the comparison of answers.
#include "answers.h"

#include "image_source.h"
#include "text_format.h"

#include "qdbapi.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qdbq {
namespace {

// Fetches answers through the two-call exchange and compares them. AskImage and AskLoaded differ
// only in the query they hand to Ask, so answers from an image and from the built-in entry points
// have the same form. SameAnswer decides equality after masking clock digits; DescribeAnswer and
// FirstDifference only supply report text.
constexpr std::string_view kClockField = "SetTime=";
constexpr size_t kClockDigits = 14;

// The two-call exchange: the answer a caller gets. The needed size counts
// when the sizing call reported one.
template <typename Query> Answer Ask(Query query) {
    const qdbapi::Answer a = qdbapi::Exchange(query);
    Answer answer;
    answer.result = a.result;
    // The first logged call is the sizing call. If it failed, needed stays empty, which SameAnswer
    // treats as different from a reported size of 0.
    const QDB_RESULT sizeResult = a.log.calls[0].result;
    if (sizeResult == QDB_OK || sizeResult == QDB_MORE_DATA) answer.needed = a.needed;
    if (a.result == QDB_OK) answer.bytes = a.bytes;
    return answer;
}

// The clock text carries the time of the call; its digits never compare.
void MaskClock(std::vector<uint8_t> &bytes) {
    // The sizes are added on the left rather than subtracted from bytes.size(), which would wrap
    // for a short answer. A field with fewer than 14 bytes after it is left unmasked.
    for (size_t i = 0; i + kClockField.size() + kClockDigits <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, kClockField.data(), kClockField.size()) != 0) continue;
        for (size_t k = 0; k < kClockDigits; ++k)
            bytes[i + kClockField.size() + k] = 'x';
    }
}

} // namespace

Answer AskImage(const DB_IMAGE &image, qdb::Family family, uint16_t key, const QDB_CONTEXT &ctx) {
    return Ask([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
        return QueryImage(image, family, key, &ctx, cbBuf, pBuf, pcbNeeded);
    });
}

Answer AskLoaded(const LoadedImage &loaded, qdb::Family family, uint16_t key,
                 const QDB_CONTEXT &ctx) {
    if (!loaded.builtin) return AskImage(ImageOf(loaded), family, key, ctx);
    return Ask([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
        return QueryBuiltin(family, key, &ctx, cbBuf, pBuf, pcbNeeded);
    });
}

// Both answers are taken by value because masking overwrites their bytes; the caller's copies keep
// the real clock text.
bool SameAnswer(Answer a, Answer b) {
    MaskClock(a.bytes);
    MaskClock(b.bytes);
    return a.result == b.result && a.needed == b.needed && a.bytes == b.bytes;
}

std::string DescribeAnswer(const Answer &answer) {
    std::string text = ResultName(answer.result);
    if (answer.result == QDB_OK) text += Format(", %zu bytes", answer.bytes.size());
    return text;
}

// Compares the raw bytes without masking, so the position it names can lie in a clock field that
// SameAnswer ignores.
std::string FirstDifference(const Answer &a, const Answer &b) {
    if (a.result != QDB_OK || b.result != QDB_OK) return {};
    const size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (size_t i = 0; i < n; ++i) {
        if (a.bytes[i] != b.bytes[i])
            return Format("; first difference at byte %zu (%02x / %02x)", i, a.bytes[i],
                          b.bytes[i]);
    }
    // With 3 and 5 bytes that agree as far as they go, the text is "; equal for the first 3
    // bytes".
    return a.bytes.size() != b.bytes.size() ? Format("; equal for the first %zu bytes", n)
                                            : std::string();
}

} // namespace qdbq
