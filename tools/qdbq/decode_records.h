// decode_records.h - the record answers: numbers, UTF-16 text, QDB_ITEM
// lists, the print-mode record and the SM status record.
#ifndef QDBQ_DECODE_RECORDS_H
#define QDBQ_DECODE_RECORDS_H

#include "qdbapi.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qdbq {

// 32-bit integers in the machine's byte order; a trailing partial element
// is ignored.
std::vector<int32_t> DecodeNumbers(std::span<const uint8_t> bytes);

// UTF-16 code units; `terminated` tells whether the last unit is the NUL,
// which is not part of `text`.
struct DecodedText {
    std::u16string text;
    bool terminated = false;
};
DecodedText DecodeText(std::span<const uint8_t> bytes);
std::string ToUtf8(const std::u16string &text);

std::vector<QDB_ITEM> DecodeItems(std::span<const uint8_t> bytes);

// One field of a print-mode record part.
struct RecordField {
    uint32_t offset; // within the 192-byte record
    std::string id;
    std::string label;
    int64_t value;
    std::string text; // for text fields (value unused)
    bool isText = false;
};
struct RecordPart {
    std::string name; // "A", "B", "C", "D", "unused"
    uint32_t offset;
    uint32_t size;
    std::vector<RecordField> fields; // empty: shown as bytes
};
// The parts of a QDB_PRINT_MODE answer; empty when the size is not 192.
std::vector<RecordPart> DecodePrintMode(std::span<const uint8_t> bytes);

// Status record: element 1, element 2, identifier, then groups of
// identifiers (count first). Empty when the numbers do not follow it.
struct StatusRecord {
    int32_t element1 = 0;
    int32_t element2 = 0;
    int32_t identifier = 0;
    std::vector<std::vector<int32_t>> groups;
};
std::optional<StatusRecord> DecodeStatusRecord(std::span<const int32_t> numbers);

// Labels of the four printable-area numbers.
inline constexpr const char *kPrintableAreaLabels[] = {"left margin", "printable width",
                                                       "top margin", "printable length"};

} // namespace qdbq

#endif // QDBQ_DECODE_RECORDS_H
