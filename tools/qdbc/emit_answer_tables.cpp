// emit_answer_tables.cpp - writes built answer tables as the C++ source
// that defines BuiltinAnswerTables().
#include "answer_tables_build.h"

#include <cstdio>

namespace qdbc {
namespace {

std::string Number(int64_t v) {
    return v == INT32_MIN ? std::string("INT32_MIN") : std::to_string(v);
}

template <typename T, typename F>
void EmitArray(std::string &out, const char *type, const char *name, const std::vector<T> &items,
               size_t perLine, F element) {
    if (items.empty()) return;
    out += std::string("constexpr ") + type + " " + name + "[] = {\n";
    for (size_t i = 0; i < items.size(); i += perLine) {
        out += "   ";
        for (size_t j = i; j < items.size() && j < i + perLine; ++j)
            out += " " + element(items[j]) + ",";
        out += "\n";
    }
    out += "};\n\n";
}

constexpr const char *kKindNames[] = {"Interval", "Masked", "String"};

std::string InputText(const qdb::TableInput &in) {
    return "{TableInputKind::" + std::string(kKindNames[static_cast<uint8_t>(in.kind)]) + ", " +
           std::to_string(in.classCount) + ", " + std::to_string(in.index) + ", " +
           std::to_string(in.firstValue) + ", " + std::to_string(in.valueCount) + ", " +
           std::to_string(in.firstClass) + ", " + std::to_string(in.firstDirect) + ", " +
           std::to_string(in.directCount) + ", " + std::to_string(in.directCut) + ", 0}";
}

std::string Hex4(uint16_t v) {
    char text[8];
    (void)std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

std::string KeyText(const qdb::TabledKey &k) {
    return "{" + Hex4(k.key) + ", " + std::to_string(k.set) + ", " + std::to_string(k.firstCell) +
           "u, " + std::to_string(k.firstAnswer) + ", " + std::to_string(k.answerCount) + ", " +
           std::to_string(k.splitAt) + ", " + std::to_string(k.compound) + "}";
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string AnswerTablesToCpp(const BuiltAnswerTables &b, uint32_t nodeCount,
                              std::span<const std::string> sourceNames) {
    std::string sources;
    for (const std::string &n : sourceNames)
        sources += (sources.empty() ? "" : ", ") + BaseName(n);
    std::string out =
        "// answer_tables.cpp - written by qdbc from " +
        (sources.empty() ? std::string("no sources") : sources) +
        ".\n// Do not edit: change the sources and rebuild.\n"
        "#include \"builtin_image_data.h\"\n#include \"engine/answer_table_path.h\"\n\n"
        "#include <cstdint>\n\n"
        "namespace qdb {\nnamespace {\n\n";
    EmitArray(out, "TableInput", "kInputs", b.inputs, 1, InputText);
    EmitArray(out, "int32_t", "kValues", b.values, 12, [](int32_t v) { return Number(v); });
    EmitArray(out, "TableSet", "kSets", b.sets, 6, [](const qdb::TableSet &s) {
        return "{" + std::to_string(s.firstInput) + ", " + std::to_string(s.inputCount) + "}";
    });
    EmitArray(out, "TabledKey", "kKeys", b.keys, 4, KeyText);
    EmitArray(out, "TabledKey", "kEntries", b.entries, 4, KeyText);
    EmitArray(out, "TableSequence", "kSequences", b.sequences, 4, [](const qdb::TableSequence &q) {
        return "{" + Hex4(q.key) + ", " + std::to_string(q.firstEntry) + ", " +
               std::to_string(q.entryCount) + ", 0}";
    });
    EmitArray(out, "uint8_t", "kCells", b.cells, 24, [](uint8_t c) { return std::to_string(c); });
    EmitArray(out, "uint16_t", "kAnswers", b.answers, 12,
              [](uint16_t c) { return std::to_string(c); });
    EmitArray(out, "uint8_t", "kClassMap", b.classMap, 24,
              [](uint8_t c) { return std::to_string(c); });
    EmitArray(out, "TableKeySpan", "kSpans", b.spans, 4, [](const qdb::TableKeySpan &k) {
        return "{" + std::to_string(k.base) + ", " + std::to_string(k.count) + ", " +
               std::to_string(k.offset) + "}";
    });
    EmitArray(out, "uint8_t", "kSlots", b.slots, 24, [](uint8_t c) { return std::to_string(c); });
    EmitArray(out, "TableFill", "kFills", b.fills, 3, [](const qdb::TableFill &f) {
        return "{" + std::to_string(f.firstByte) + "u, " + std::to_string(f.cbNeeded) + ", " +
               std::to_string(f.firstRun) + ", " + std::to_string(f.runCount) + ", " +
               std::to_string(f.result) + ", " + std::to_string(f.fStoresNeeded) + "}";
    });
    EmitArray(out, "FillRun", "kFillRuns", b.fillRuns, 4, [](const qdb::FillRun &r) {
        return "{" + std::to_string(r.offset) + ", " + std::to_string(r.length) + ", " +
               std::to_string(r.stride) + ", " + std::to_string(r.count) + "}";
    });
    EmitArray(out, "uint8_t", "kFillBytes", b.fillBytes, 24,
              [](uint8_t c) { return std::to_string(c); });
    auto table = [&](const char *name, size_t n) {
        return n == 0 ? std::string("nullptr, 0u")
                      : std::string(name) + ", " + std::to_string(n) + "u";
    };
    out +=
        "constexpr AnswerTables kTables = {\n    " + table("kInputs", b.inputs.size()) + ",\n    " +
        table("kValues", b.values.size()) + ",\n    " + table("kSets", b.sets.size()) + ",\n    " +
        table("kKeys", b.keys.size()) + ",\n    " + table("kCells", b.cells.size()) + ",\n    " +
        table("kAnswers", b.answers.size()) + ",\n    " + table("kClassMap", b.classMap.size()) +
        ",\n    " + (b.spans.empty() ? std::string("nullptr") : std::string("kSpans")) + ",\n    " +
        (b.slots.empty() ? std::string("nullptr, 0u")
                         : "kSlots, " + std::to_string(b.slots.size()) + "u") +
        ",\n    " + table("kFills", b.fills.size()) + ",\n    " +
        table("kFillRuns", b.fillRuns.size()) + ",\n    " +
        table("kFillBytes", b.fillBytes.size()) + ",\n    " + table("kEntries", b.entries.size()) +
        ",\n    " + table("kSequences", b.sequences.size()) + ",\n};\n";
    out += "static_assert(AnswerTablesInBounds(kTables, " + std::to_string(nodeCount) +
           "u), \"an answer table reaches past its arrays or the image's nodes\");\n\n"
           "// The image is read in constant expressions only: its arrays are not\n"
           "// emitted here again.\n"
           "using Path = FixedTablePath<kTables, builtin::kImage>;\n\n} // namespace\n\n";
    out += "const AnswerTables &BuiltinAnswerTables() {\n    return kTables;\n}\n\n"
           "QDB_RESULT BuiltinAnswerFromTable(const DB_IMAGE &image, const TabledKey &entry,\n"
           "                                  const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,\n"
           "                                  uint32_t *pcbNeeded) {\n";
    out += b.keys.empty()
               ? std::string("    return QDB_ERROR;\n")
               : std::string("    (void)image; // the built-in image, which the instances read\n"
                             "    return Path::kFns[static_cast<size_t>(&entry - kKeys)](\n"
                             "        entry.key, ctx, cbBuf, pBuf, pcbNeeded);\n");
    out += "}\n\nTableAnswerFn BuiltinTableAnswer(uint32_t key) {\n";
    out += "    return Path::Find(key);\n";
    out += "}\n\nuint32_t BuiltinTablePathBytes() {\n    return FixedStringIndexBytes<kTables, "
           "builtin::kImage>() +\n           FixedMaskedIndexBytes<kTables>() + "
           "Path::kBytes;\n}\n\n} // namespace qdb\n";
    return out;
}

} // namespace qdbc
