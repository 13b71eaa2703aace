// json_writer.cpp - compact JSON output.
#include "json_writer.h"

#include "text_format.h"

#include "qdbapi_decode.h"

namespace qdbq {
namespace {

// Separates this value from the previous item of its container.
void BeginValue(JsonWriter &w) {
    if (w.afterKey) {
        w.afterKey = false;
        return;
    }
    if (!w.hasItems.empty()) {
        if (w.hasItems.back()) w.out += ',';
        w.hasItems.back() = true;
    }
}

// Escapes what JSON requires (quote, backslash, control characters); UTF-8
// is written as it is. A byte that is not part of well-formed UTF-8 (a
// caller's context string may hold any bytes) is taken as Latin-1, so that
// the output stays valid UTF-8.
void AppendQuoted(std::string &out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        const size_t n = u >= 0x80 ? qdbapi::decode::Utf8SequenceLength(text.substr(i)) : 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || n == 0) {
            out += Format("\\u%04x", u);
        } else {
            out += text.substr(i, n);
            i += n - 1;
        }
    }
    out += '"';
}

} // namespace

void JsonBeginObject(JsonWriter &w) {
    BeginValue(w);
    w.out += '{';
    w.hasItems.push_back(false);
}

void JsonEndObject(JsonWriter &w) {
    w.out += '}';
    w.hasItems.pop_back();
}

void JsonBeginArray(JsonWriter &w) {
    BeginValue(w);
    w.out += '[';
    w.hasItems.push_back(false);
}

void JsonEndArray(JsonWriter &w) {
    w.out += ']';
    w.hasItems.pop_back();
}

void JsonKey(JsonWriter &w, std::string_view key) {
    BeginValue(w);
    AppendQuoted(w.out, key);
    w.out += ':';
    w.afterKey = true;
}

void JsonString(JsonWriter &w, std::string_view text) {
    BeginValue(w);
    AppendQuoted(w.out, text);
}

void JsonInt(JsonWriter &w, int64_t value) {
    BeginValue(w);
    w.out += std::to_string(value);
}

void JsonBool(JsonWriter &w, bool value) {
    BeginValue(w);
    w.out += value ? "true" : "false";
}

void JsonNull(JsonWriter &w) {
    BeginValue(w);
    w.out += "null";
}

void JsonField(JsonWriter &w, std::string_view key, std::string_view text) {
    JsonKey(w, key);
    JsonString(w, text);
}

void JsonField(JsonWriter &w, std::string_view key, const char *text) {
    JsonField(w, key, std::string_view(text));
}

void JsonField(JsonWriter &w, std::string_view key, int64_t value) {
    JsonKey(w, key);
    JsonInt(w, value);
}

void JsonFieldBool(JsonWriter &w, std::string_view key, bool value) {
    JsonKey(w, key);
    JsonBool(w, value);
}

} // namespace qdbq
