// render_value.cpp - value rendering.
#include "render_value.h"

#include "decode_commands.h"
#include "decode_records.h"
#include "node_text.h"
#include "schema_names.h"
#include "text_format.h"

#include <algorithm>

namespace qdbq {
namespace {

// Turns the bytes of a query's value into a text report or a JSON object. RenderValueText and
// RenderValueJson switch on kind.shape and hand the bytes to a helper for that shape. The helpers
// of both forms take their data from the same decoders, so the forms differ in layout and detail,
// not in how the bytes are read. Text is appended to the caller's string. The JSON helpers write
// keys into the object RenderValueJson has opened, except RenderCommandJson, which writes a whole
// object as an array element.
constexpr size_t kNumbersPerLine = 8;
constexpr size_t kHexPerLine = 16;

bool AllZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// "289.2 mm" for a length in 1/60 or 1/600 inch.
std::string Millimetres(int64_t value, const std::string &unit) {
    // Units other than "1/60 in" are taken as 1/600 inch, so a caller must keep out units that are
    // no length. A value of 300 is 127.0 mm in 1/60 inch and 12.7 mm in 1/600.
    const double perUnit = unit == "1/60 in" ? 25.4 / 60.0 : 25.4 / 600.0;
    return Format("%.1f mm", static_cast<double>(value) * perUnit);
}

std::string Plural(size_t n, const char *pszOne, const char *pszMany) {
    return std::to_string(n) + " " + (n == 1 ? pszOne : pszMany);
}

void RenderNumberList(std::span<const int32_t> numbers, std::string &out) {
    // Rows carry an index only when the list needs more than one. Ten numbers give a row marked
    // [0] with eight of them and a row marked [8] with two; five numbers give one plain row, whose
    // first number gets no extra space.
    const bool indexed = numbers.size() > kNumbersPerLine;
    for (size_t i = 0; i < numbers.size(); i += kNumbersPerLine) {
        out += "  ";
        if (indexed) out += Format("[%zu]", i);
        for (size_t k = i; k < std::min(numbers.size(), i + kNumbersPerLine); ++k)
            out += Format("%s%d", (k == i && !indexed) ? "" : " ", numbers[k]);
        out += '\n';
    }
}

void RenderStatusRecordText(const StatusRecord &record, std::string &out) {
    out += Format("  status record: element 1 0x%X, element 2 %d, identifier %d\n",
                  static_cast<unsigned>(record.element1), record.element2, record.identifier);
    for (size_t g = 0; g < record.groups.size(); ++g) {
        // Groups are numbered from 1 here; the JSON form leaves them as unnumbered arrays.
        out += Format("    group %zu:", g + 1);
        for (const int32_t id : record.groups[g])
            out += Format(" %d", id);
        out += '\n';
    }
}

void RenderNumbersText(const ValueKind &kind, std::span<const int32_t> numbers, std::string &out) {
    // The plain list comes first whatever the decoration, so a value whose count does not fit its
    // decoration, or that does not decode as a status record, is still shown.
    RenderNumberList(numbers, out);
    if (kind.decoration == Decoration::PrintableArea && numbers.size() == 4) {
        for (size_t i = 0; i < 4; ++i)
            out += Format("  %-17s %6d (1/100 mm)\n", kPrintableAreaLabels[i], numbers[i]);
    } else if (kind.decoration == Decoration::PageLength && numbers.size() == 1) {
        // Label and conversion both take the number as 1/60 inch: 600 is shown as 254.0 mm.
        out += Format("  printable length %d (1/60 in, %s)\n", numbers[0],
                      Millimetres(numbers[0], "1/60 in").c_str());
    } else if (kind.decoration == Decoration::StatusRecord) {
        if (const auto record = DecodeStatusRecord(numbers)) RenderStatusRecordText(*record, out);
    }
}

void RenderHexDump(std::span<const uint8_t> bytes, std::string &out) {
    for (size_t i = 0; i < bytes.size(); i += kHexPerLine) {
        // The offset counts from the start of the span passed in, so the dump of a print-mode part
        // starts at 0000 again.
        out += Format("  %04zx ", i);
        for (size_t k = i; k < std::min(bytes.size(), i + kHexPerLine); ++k)
            out += Format("%s%02x", (k - i) == kHexPerLine / 2 ? "  " : " ", bytes[k]);
        out += '\n';
    }
}

void RenderCommandText(const CommandPiece &piece, std::string &out) {
    std::string head = Format("  @%-4u %-12s", piece.offset, piece.name.c_str());
    switch (piece.kind) {
    case PieceKind::Command:
        // A negative length means there is none to show.
        if (piece.length >= 0) head += Format(" length %-3d", piece.length);
        // Long parameter blocks that are decoded below are in the dump above.
        if (!piece.params.empty() &&
            (piece.params.size() <= 8 || (piece.fields.empty() && piece.lines.empty())))
            head += " " + HexBytes(piece.params);
        if (!piece.meaning.empty()) head += "  (" + piece.meaning + ")";
        // The note sets the bytes actually held in params against the length given for the
        // command.
        if (piece.truncated)
            head += Format("  [truncated: %zu of %d parameter bytes]", piece.params.size(),
                           piece.length);
        break;
    case PieceKind::Reset:
    case PieceKind::FormFeed: head += " " + piece.meaning; break;
    case PieceKind::ControlText:
        head += Format(" %u bytes%s", piece.size, piece.truncated ? ", no KXLEND" : "");
        break;
    case PieceKind::Text: head += Format(" %u bytes", piece.size); break;
    case PieceKind::Data:
        head += Format(" %u bytes: %s", piece.size, HexBytes(piece.params).c_str());
    }
    out += head;
    out += '\n';
    for (const CommandField &f : piece.fields) {
        out += Format("         %-26s %d", f.label.c_str(), static_cast<int>(f.value));
        if (f.byteValue) out += Format(" (0x%02X)", static_cast<unsigned>(f.value));
        if (!f.unit.empty()) {
            out += " (" + f.unit;
            // A resolution is no length, and Millimetres would take "dpi" as 1/600 inch, so that
            // unit is printed without a conversion.
            if (f.unit != "dpi") out += ", " + Millimetres(f.value, f.unit);
            out += ")";
        }
        out += '\n';
    }
    for (const std::string &line : piece.lines) {
        if (piece.kind == PieceKind::Command) {
            out += "         " + line + "\n";
        } else {
            out += "         " + QuoteText(line) + "\n";
        }
    }
}

void RenderBytesText(std::span<const uint8_t> bytes, std::string &out) {
    RenderHexDump(bytes, out);
    // An empty value has no commands, so the heading is left out too.
    if (bytes.empty()) return;
    out += "commands:\n";
    for (const CommandPiece &piece : DecodeCommands(bytes))
        RenderCommandText(piece, out);
}

void RenderItemsText(std::span<const uint8_t> bytes, bool paperItems, std::string &out) {
    out += Format("  %10s %10s %10s %10s %10s%s\n", "lValue", "lNameId", "lAttr1", "lAttr2",
                  "lDefault", paperItems ? "  PWG media name" : "");
    for (const QDB_ITEM &item : DecodeItems(bytes)) {
        // The name lookup takes lValue as a paper number, which holds only for a paper list. A
        // paper without a known name gives null and an empty last column.
        const char *pwg = paperItems ? PaperNameOf(item.lValue) : nullptr;
        // The joined name is a temporary; its c_str() pointer is good because the string lives
        // until the whole statement ends.
        out += Format("  %10d %10u %10d %10d %10d%s\n", item.lValue, item.lNameId, item.lAttr1,
                      item.lAttr2, item.lDefault,
                      pwg != nullptr ? ("  " + std::string(pwg)).c_str() : "");
    }
}

void RenderPrintModeText(std::span<const uint8_t> bytes, std::string &out) {
    const std::vector<RecordPart> parts = DecodePrintMode(bytes);
    // No parts means the bytes were not split into a record, so they are shown raw rather than
    // dropped.
    if (parts.empty()) {
        RenderHexDump(bytes, out);
        return;
    }
    for (const RecordPart &part : parts) {
        // subspan does not check its range, so the decoder's offset and size must lie within the
        // value.
        const auto raw = bytes.subspan(part.offset, part.size);
        const std::string title = part.name == "unused" ? "unused" : "record " + part.name;
        // The end is inclusive: offset 16 and size 8 print as bytes 16-23.
        out +=
            Format("  %s (bytes %u-%u)", title.c_str(), part.offset, part.offset + part.size - 1);
        if (part.name == "unused") out += ", not written by the query";
        if (part.fields.empty()) {
            // A part without fields is dumped, or just called all zero to save the rows.
            out += AllZero(raw) ? ": all zero\n" : ":\n";
            if (!AllZero(raw)) RenderHexDump(raw, out);
            continue;
        }
        out += '\n';
        for (const RecordField &f : part.fields) {
            // Field offsets are held from the start of the value but printed from the start of the
            // part: 20 in a part at 16 becomes +4.
            out += Format("    +%-3u %-34s ", f.offset - part.offset, f.label.c_str());
            if (f.isText) {
                out += QuoteText(f.text);
            } else if (f.id == "flag_bytes") {
                out += Format("%08llx", static_cast<unsigned long long>(f.value));
            } else {
                out += std::to_string(f.value);
            }
            out += '\n';
        }
    }
}

void RenderTextText(std::span<const uint8_t> bytes, std::string &out) {
    const DecodedText text = DecodeText(bytes);
    out += "  " + QuoteText(ToUtf8(text.text));
    if (!text.terminated) out += "  (no terminating NUL)";
    out += '\n';
}

// JSON ------------------------------------------------------------------

void RenderCommandJson(const CommandPiece &piece, JsonWriter &w) {
    // Indexed by the PieceKind value, so the names must stay in the order of the enumerators, and
    // a new kind needs a name here or the lookup runs past the end.
    static constexpr const char *kKindNames[] = {"command",      "reset", "form_feed",
                                                 "control_text", "text",  "data"};
    JsonBeginObject(w);
    JsonField(w, "offset", int64_t{piece.offset});
    JsonField(w, "size", int64_t{piece.size});
    JsonField(w, "kind", kKindNames[static_cast<size_t>(piece.kind)]);
    JsonField(w, "name", piece.name);
    // Optional members are left out rather than written empty: length when negative, meaning,
    // fields and lines when empty, truncated when false.
    if (piece.length >= 0) JsonField(w, "length", int64_t{piece.length});
    if (!piece.params.empty() && piece.kind != PieceKind::ControlText &&
        piece.kind != PieceKind::Text)
        JsonField(w, "params", HexCompact(piece.params));
    if (!piece.meaning.empty()) JsonField(w, "meaning", piece.meaning);
    if (piece.truncated) JsonFieldBool(w, "truncated", true);
    if (!piece.fields.empty()) {
        JsonKey(w, "fields");
        JsonBeginObject(w);
        // Fields are keyed by id where the text form prints the label, so ids must differ within a
        // piece to keep the keys unique. Units and millimetres are left to the text form.
        for (const CommandField &f : piece.fields)
            JsonField(w, f.id, f.value);
        JsonEndObject(w);
    }
    if (!piece.lines.empty()) {
        JsonKey(w, "lines");
        JsonBeginArray(w);
        for (const std::string &line : piece.lines)
            JsonString(w, line);
        JsonEndArray(w);
    }
    JsonEndObject(w);
}

void RenderNumbersJson(const ValueKind &kind, std::span<const int32_t> numbers, JsonWriter &w) {
    JsonKey(w, "values");
    JsonBeginArray(w);
    for (const int32_t v : numbers)
        JsonInt(w, v);
    JsonEndArray(w);
    // The plain values are already written, so a count other than 4 loses only the named form.
    // Page length has no named form here; its millimetres appear in the text output.
    if (kind.decoration == Decoration::PrintableArea && numbers.size() == 4) {
        // In the order of the four numbers, which kPrintableAreaLabels follows for the text form.
        static constexpr const char *kIds[] = {"left_margin", "printable_width", "top_margin",
                                               "printable_length"};
        JsonKey(w, "printable_area");
        JsonBeginObject(w);
        for (size_t i = 0; i < 4; ++i)
            JsonField(w, kIds[i], int64_t{numbers[i]});
        JsonEndObject(w);
    } else if (kind.decoration == Decoration::StatusRecord) {
        if (const auto record = DecodeStatusRecord(numbers)) {
            JsonKey(w, "status_record");
            JsonBeginObject(w);
            JsonField(w, "element1", int64_t{record->element1});
            JsonField(w, "element2", int64_t{record->element2});
            JsonField(w, "identifier", int64_t{record->identifier});
            JsonKey(w, "groups");
            JsonBeginArray(w);
            for (const auto &group : record->groups) {
                JsonBeginArray(w);
                for (const int32_t id : group)
                    JsonInt(w, id);
                JsonEndArray(w);
            }
            JsonEndArray(w);
            JsonEndObject(w);
        }
    }
}

void RenderItemsJson(std::span<const uint8_t> bytes, bool paperItems, JsonWriter &w) {
    JsonKey(w, "items");
    JsonBeginArray(w);
    for (const QDB_ITEM &item : DecodeItems(bytes)) {
        JsonBeginObject(w);
        JsonField(w, "lValue", int64_t{item.lValue});
        // The pwg member is present only for a paper with a known name.
        if (const char *pwg = paperItems ? PaperNameOf(item.lValue) : nullptr)
            JsonField(w, "pwg", pwg);
        JsonField(w, "lNameId", int64_t{item.lNameId});
        JsonField(w, "lAttr1", int64_t{item.lAttr1});
        JsonField(w, "lAttr2", int64_t{item.lAttr2});
        JsonField(w, "lDefault", int64_t{item.lDefault});
        JsonEndObject(w);
    }
    JsonEndArray(w);
}

void RenderPrintModeJson(std::span<const uint8_t> bytes, JsonWriter &w) {
    JsonKey(w, "parts");
    JsonBeginArray(w);
    for (const RecordPart &part : DecodePrintMode(bytes)) {
        JsonBeginObject(w);
        JsonField(w, "name", part.name);
        JsonField(w, "offset", int64_t{part.offset});
        JsonField(w, "size", int64_t{part.size});
        // The bytes are written for parts with and without fields, so a reader can check the
        // decoded fields or work on an undecoded part.
        JsonField(w, "hex", HexCompact(bytes.subspan(part.offset, part.size)));
        if (!part.fields.empty()) {
            JsonKey(w, "fields");
            JsonBeginObject(w);
            for (const RecordField &f : part.fields) {
                if (f.isText) {
                    JsonField(w, f.id, f.text);
                } else {
                    // Flag bytes come out as a plain number here, where the text form prints eight
                    // hex digits.
                    JsonField(w, f.id, f.value);
                }
            }
            JsonEndObject(w);
        }
        JsonEndObject(w);
    }
    JsonEndArray(w);
}

} // namespace

std::string SourceLabel(const ValueKind &kind) {
    // A compound answer is put together in steps, so a single leaf does not name its source and
    // the compound kind is looked at first.
    switch (kind.compound) {
    case Compound::TreeList: return "item list";
    case Compound::MapList: return "item list from the item-name map";
    case Compound::LevelList: return "level list";
    case Compound::Sequence: return "command sequence";
    case Compound::PrintMode: return "print-mode record";
    case Compound::None: break;
    }
    // The leaf is looked at only when leafKnown is set.
    if (!kind.leafKnown) return "unknown kind";
    const uint8_t leafKind = qdb::NodeKindOf(kind.leaf);
    if (leafKind == qdb::LEAF_GENERATED)
        return "LEAF_GENERATED " + GeneratorText(qdb::NodeLo(kind.leaf));
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(leafKind);
    return pInfo != nullptr ? pInfo->pszName : "unknown kind";
}

void RenderValueText(const ValueKind &kind, std::span<const uint8_t> value, std::string &out) {
    const std::string source = SourceLabel(kind);
    switch (kind.shape) {
    case ValueShape::Numbers: {
        const std::vector<int32_t> numbers = DecodeNumbers(value);
        out += "value: " + Plural(numbers.size(), "number", "numbers") + " (" + source + ")\n";
        RenderNumbersText(kind, numbers, out);
        break;
    }
    case ValueShape::Text:
        // Two bytes make a UTF-16 unit, and a terminator is counted with the rest. An odd last
        // byte is not: 7 bytes are 3 units.
        out += "value: text, " + Plural(value.size() / 2, "UTF-16 unit", "UTF-16 units") + " (" +
               source + ")\n";
        RenderTextText(value, out);
        break;
    case ValueShape::Items:
        out += "value: " + Plural(value.size() / sizeof(QDB_ITEM), "item", "items") + " (" +
               source + ")\n";
        RenderItemsText(value, kind.paperItems, out);
        break;
    case ValueShape::PrintMode:
        out += "value: " + Plural(value.size(), "byte", "bytes") + " (" + source + ")\n";
        RenderPrintModeText(value, out);
        break;
    // A value of unknown shape is treated as bytes: a dump, then the commands decoded from it.
    case ValueShape::Bytes:
    case ValueShape::Unknown:
        out += "value: " + Plural(value.size(), "byte", "bytes") + " (" + source + ")\n";
        RenderBytesText(value, out);
        break;
    }
}

void RenderValueJson(const ValueKind &kind, std::span<const uint8_t> value, JsonWriter &w) {
    // Indexed by the ValueShape value, so the order must follow the enum. "bytes" stands twice
    // because Bytes and Unknown are rendered, and so reported, alike.
    static constexpr const char *kShapeNames[] = {"bytes", "numbers", "text",
                                                  "bytes", "items",   "print_mode"};
    JsonBeginObject(w);
    JsonField(w, "kind", kShapeNames[static_cast<size_t>(kind.shape)]);
    JsonField(w, "source", SourceLabel(kind));
    JsonField(w, "size", static_cast<int64_t>(value.size()));
    switch (kind.shape) {
    // The decoded vector is a temporary that lives until the call has returned, which is as long
    // as the span over it is used.
    case ValueShape::Numbers: RenderNumbersJson(kind, DecodeNumbers(value), w); break;
    case ValueShape::Text: {
        const DecodedText text = DecodeText(value);
        JsonField(w, "text", ToUtf8(text.text));
        JsonFieldBool(w, "terminated", text.terminated);
        break;
    }
    case ValueShape::Items: RenderItemsJson(value, kind.paperItems, w); break;
    case ValueShape::PrintMode: RenderPrintModeJson(value, w); break;
    case ValueShape::Bytes:
    case ValueShape::Unknown:
        JsonField(w, "hex", HexCompact(value));
        JsonKey(w, "commands");
        JsonBeginArray(w);
        for (const CommandPiece &piece : DecodeCommands(value))
            RenderCommandJson(piece, w);
        JsonEndArray(w);
        break;
    }
    JsonEndObject(w);
}

} // namespace qdbq
