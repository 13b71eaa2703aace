// render_value.h - an answer's bytes shown by its kind, as text or JSON.
#ifndef QDBQ_RENDER_VALUE_H
#define QDBQ_RENDER_VALUE_H

#include "json_writer.h"
#include "value_kind.h"

#include <cstdint>
#include <span>
#include <string>

namespace qdbq {

// Where the value comes from: the leaf kind, a generator, or the compound.
std::string SourceLabel(const ValueKind &kind);

void RenderValueText(const ValueKind &kind, std::span<const uint8_t> value, std::string &out);
// Writes one JSON object.
void RenderValueJson(const ValueKind &kind, std::span<const uint8_t> value, JsonWriter &w);

} // namespace qdbq

#endif // QDBQ_RENDER_VALUE_H
