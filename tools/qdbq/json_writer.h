// json_writer.h - compact JSON output, written in document order.
#ifndef QDBQ_JSON_WRITER_H
#define QDBQ_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdbq {

struct JsonWriter {
    std::string out;
    std::vector<bool> hasItems; // per open container: an item was written
    bool afterKey = false;
};

void JsonBeginObject(JsonWriter &w);
void JsonEndObject(JsonWriter &w);
void JsonBeginArray(JsonWriter &w);
void JsonEndArray(JsonWriter &w);
void JsonKey(JsonWriter &w, std::string_view key);
void JsonString(JsonWriter &w, std::string_view text);
void JsonInt(JsonWriter &w, int64_t value);
void JsonBool(JsonWriter &w, bool value);
void JsonNull(JsonWriter &w);

// Key and value in one call.
void JsonField(JsonWriter &w, std::string_view key, std::string_view text);
void JsonField(JsonWriter &w, std::string_view key, const char *text);
void JsonField(JsonWriter &w, std::string_view key, int64_t value);
void JsonFieldBool(JsonWriter &w, std::string_view key, bool value);

} // namespace qdbq

#endif // QDBQ_JSON_WRITER_H
