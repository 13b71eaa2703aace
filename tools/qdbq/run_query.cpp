// run_query.cpp - qdbq <family> <key>: one question to the built-in
// database through its entry point, the two-call convention made visible.
#include "cli_options.h"
#include "commands.h"
#include "explain.h"
#include "families.h"
#include "image_source.h"
#include "printer_session.h"
#include "render_value.h"
#include "schema_names.h"
#include "sequence_entries.h"
#include "text_format.h"
#include "value_kind.h"

#include "engine/engine.h"
#include "engine/image_checks.h"
#include "qdbapi.hpp"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace qdbq {
namespace {

// 16777216 bytes, well within 32 bits, so a size accepted by the parser can be cast to uint32_t
// without loss.
constexpr int64_t kMaxBuffer = int64_t{16} * 1024 * 1024;

// Filled in stages: ParseQueryOptions takes the command line, RunQuery loads the database and sets
// pDb, and ResolveQueryNames then turns keyText into key. Until that last stage key is 0 and must
// not be used.
struct QueryOptions {
    const FamilyInfo *pFamily = nullptr;
    std::string_view keyText; // a number or a name, looked up in the database's schema
    uint16_t key = 0;
    ContextOptions context;
    std::optional<uint32_t> buffer; // one call with a buffer of this size
    bool json = false;
    bool explain = false;
    std::string_view db = kBuiltinName; // --db
    // Borrowed from RunQuery, which holds the database for as long as the options are used; null
    // before that.
    const LoadedImage *pDb = nullptr;   // loaded from db
};

// Short form for the functions below. It may be called only once pDb is set.
const DB_IMAGE &ImageOf(const QueryOptions &options) {
    return ImageOf(*options.pDb);
}

using qdbapi::CallRecord;

// What the exchange gave, in one form for both ways of calling. Only the first valueSize bytes of
// the buffer belong to the value, and only when hasValue is true.
struct QueryOutcome {
    std::vector<CallRecord> calls;
    std::vector<uint8_t> buffer;
    QDB_RESULT result = QDB_OK;
    std::optional<uint32_t> needed; // from the last call that wrote it
    bool hasValue = false;          // QDB_OK with a buffer passed
    size_t valueSize = 0;           // bytes of the value in the buffer (QDB_OK)
};

// The family and the key must be the first two arguments; options follow in any order. The key
// stays text here, because a name can be looked up only when the database is loaded.
int ParseQueryOptions(std::span<const std::string_view> args, QueryOptions &options) {
    if (args.size() < 2) return ReportBadInput("a query needs a family and a key (see --help)");
    options.pFamily = FindFamilyByName(args[0]);
    if (options.pFamily == nullptr)
        return ReportBadInput("unknown family '" + std::string(args[0]) +
                              "' (root, drv, lm, mnt, pa, sm or internal)");
    options.keyText = args[1];
    for (size_t i = 2; i < args.size();) {
        std::string error;
        const int taken = TakeContextOption(args, i, options.context, error);
        if (taken < 0) return ReportBadInput(error);
        if (taken > 0) {
            i += static_cast<size_t>(taken);
            continue;
        }
        if (args[i] == "--json") {
            options.json = true;
        } else if (args[i] == "--explain") {
            options.explain = true;
        } else if (args[i] == "--db") {
            if (i + 1 >= args.size()) return ReportBadInput("--db needs a path");
            // A repeated --db replaces the earlier one.
            options.db = args[++i];
        } else if (args[i] == "--buffer") {
            int64_t v = 0;
            if (i + 1 >= args.size()) return ReportBadInput("--buffer needs a size");
            if (!ParseInteger(args[i + 1], 0, kMaxBuffer, v))
                return ReportBadInput("malformed buffer size '" + std::string(args[i + 1]) + "'");
            options.buffer = static_cast<uint32_t>(v);
            ++i;
        } else if (args[i].starts_with("-") && args[i] != "-") {
            // A lone "-" does not come here; it is reported below as an unexpected argument.
            return ReportBadInput("unknown option '" + std::string(args[i]) + "' (see --help)");
        } else {
            return ReportBadInput("unexpected argument '" + std::string(args[i]) +
                                  "': a query takes a family and a key (see --help)");
        }
        ++i;
    }
    return kExitOk;
}

// The key by number or name, in the family's range; then the settings named
// in the schema of the key's family.
int ResolveQueryNames(QueryOptions &options) {
    std::string error;
    // The key comes first, because the family whose schema names the settings is derived from it.
    if (!ResolveKey(*options.pDb, options.keyText, options.key, error))
        return ReportBadInput(error);
    // A key may be valid and still belong to another family than the one asked for; the message
    // gives the range that would fit.
    if (!qdb::IsKeyOfFamily(options.pFamily->id, options.key))
        return ReportBadInput(Format("key %s is not a %s key (%s to %s)",
                                     KeyText(options.key).c_str(), options.pFamily->pszTitle,
                                     KeyText(qdb::RangeOf(options.pFamily->id).first).c_str(),
                                     KeyText(qdb::RangeOf(options.pFamily->id).last).c_str()));
    if (!ResolveSettingNames(options.context, qdbc::SettingFamilyOfKey(options.key), error))
        return ReportBadInput(error);
    return kExitOk;
}

// The calls of the C++ interface's exchange: the built-in database through
// its entry point, any other through the engine's family query on its image.
QueryOutcome RunCalls(const QueryOptions &options, const QDB_CONTEXT &ctx) {
    // Gives both kinds of database the same call shape, so that the two exchanges below need not
    // know which one they talk to.
    auto call = [&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
        return options.pDb->builtin
                   ? QueryBuiltin(options.pFamily->id, options.key, &ctx, cbBuf, pBuf, pcbNeeded)
                   : QueryImage(ImageOf(options), options.pFamily->id, options.key, &ctx, cbBuf,
                                pBuf, pcbNeeded);
    };
    QueryOutcome outcome;
    qdbapi::CallLog log;
    if (options.buffer) {
        // A zero-size buffer is still a buffer: pass a valid pointer.
        outcome.buffer.assign(size_t{*options.buffer} + 1, 0);
        const qdbapi::Filled filled =
            qdbapi::ExchangeInto(call, outcome.buffer.data(), *options.buffer);
        // Drops the extra byte again. For a size of 0, one byte is allocated so that the pointer
        // is valid, and the buffer ends up empty.
        outcome.buffer.resize(*options.buffer);
        outcome.result = filled.result;
        outcome.valueSize = filled.size;
        outcome.hasValue = filled.result == QDB_OK;
        log = filled.log;
    } else {
        // Without --buffer the exchange chooses the sizes itself and returns the value's bytes.
        qdbapi::Answer answer = qdbapi::Exchange(call);
        outcome.result = answer.result;
        outcome.valueSize = answer.bytes.size();
        // Success in a single call means that only the size was asked for and no buffer was
        // passed. There is a value only if a further call followed.
        outcome.hasValue = answer.result == QDB_OK && answer.log.count > 1;
        outcome.buffer = std::move(answer.bytes);
        log = answer.log;
    }
    outcome.calls.assign(log.calls, log.calls + log.count);
    // The calls are in order, so the last one that wrote a size wins. A call that wrote none
    // leaves the earlier size in place.
    for (const CallRecord &c : outcome.calls) {
        if (c.neededWritten) outcome.needed = c.needed;
    }
    return outcome;
}

// Gives lines such as "buffer of 64 bytes -> ", then the result's name and "needed 64". "No
// buffer" and a buffer of 0 bytes are kept apart.
std::string DescribeCall(const CallRecord &call) {
    std::string text = call.withBuffer ? Format("buffer of %u bytes", call.cbBuf) : "no buffer";
    text += " -> " + ResultName(call.result) + ", ";
    text += call.neededWritten ? Format("needed %u", call.needed) : "needed not written";
    return text;
}

// The counts come from the context as it is passed to the query; the settings in brackets are
// those named on the command line. The brackets can therefore list fewer settings than the count
// says.
std::string DescribeContext(const QueryOptions &options, const QDB_CONTEXT &ctx) {
    // A null array and an array of length 0 are different contexts, so they read "no settings" and
    // "0 settings".
    std::string text = ctx.pValues == nullptr ? "no settings" : Format("%u settings", ctx.cValues);
    bool first = true;
    for (const SettingAssignment &s : options.context.settings) {
        text += (first ? " (" : ", ") + Format("%u = %d", s.index, s.value) +
                PaperNote(ImageOf(options), options.key, s.index, s.value);
        first = false;
    }
    // `first` is still true if no setting was listed, and then no bracket was opened.
    if (!first) text += ")";
    text += Format(", %u strings", ctx.cStrings);
    for (uint32_t i = 0; i < ctx.cStrings; ++i) {
        text += i == 0 ? " (" : ", ";
        text += Format("%u = ", i) +
                (ctx.ppStrings[i] != nullptr ? QuoteText(ctx.ppStrings[i]) : "null");
    }
    if (ctx.cStrings > 0) text += ")";
    if (options.context.printer) text += ", printer " + QuoteText(*options.context.printer);
    return text;
}

// Collects the whole report in one string and writes it once. The result tells whether the write
// succeeded, not whether the query did.
bool PrintText(const QueryOptions &options, const QueryContext &ctx, const QueryOutcome &outcome,
               const ValueKind &kind, const std::vector<EmptyEntry> &emptyEntries,
               const Explanation *pExplanation) {
    std::string out =
        Format("query: %s %s", options.pFamily->pszTitle, KeyText(options.key).c_str());
    out += options.pDb->builtin ? "\n" : " in " + options.pDb->name + "\n";
    out += "context: " + DescribeContext(options, ctx.record) + "\n";
    for (size_t i = 0; i < outcome.calls.size(); ++i)
        out += Format("call %zu: ", i + 1) + DescribeCall(outcome.calls[i]) + "\n";
    out += "result: " + ResultName(outcome.result) + "\n";
    out += outcome.needed ? Format("needed: %u bytes\n", *outcome.needed)
                          : std::string("needed: not written\n");
    // There are three outcomes: success without a buffer says so, success with a buffer shows the
    // value, and a failed query has no value line at all.
    if (outcome.result == QDB_OK && !outcome.hasValue) {
        out += "value: none (no buffer was passed)\n";
    } else if (outcome.hasValue) {
        // With --buffer the buffer may be larger than the value: of 100 bytes that hold a value of
        // 12, only the first 12 are rendered.
        RenderValueText(kind, std::span(outcome.buffer).first(outcome.valueSize), out);
    }
    out += DescribeEmptyEntries(ImageOf(options), options.key, emptyEntries);
    if (pExplanation != nullptr) RenderExplanationText(ImageOf(options), *pExplanation, out);
    return WriteText(stdout, out);
}

// Writes the same facts as PrintText. Sizes, buffers and values that do not exist become null, so
// those fields are always present; "db", "printer", "empty_entries" and "explain" appear only when
// they apply.
bool PrintJson(const QueryOptions &options, const QueryContext &ctx, const QueryOutcome &outcome,
               const ValueKind &kind, const std::vector<EmptyEntry> &emptyEntries,
               const Explanation *pExplanation) {
    JsonWriter w;
    JsonBeginObject(w);
    JsonField(w, "family", options.pFamily->pszName);
    JsonField(w, "key", KeyText(options.key));
    if (!options.pDb->builtin) JsonField(w, "db", options.pDb->name);
    JsonKey(w, "context");
    JsonBeginObject(w);
    // Null stands for a context without a settings array, which a count of 0 would not tell apart
    // from an empty one.
    if (ctx.record.pValues != nullptr) {
        JsonField(w, "settings", int64_t{ctx.record.cValues});
    } else {
        JsonKey(w, "settings");
        JsonNull(w);
    }
    JsonKey(w, "set");
    JsonBeginObject(w);
    // The field names are the settings' numbers, also for settings given by name, since names are
    // resolved before this runs.
    for (const SettingAssignment &s : options.context.settings)
        JsonField(w, std::to_string(s.index), int64_t{s.value});
    JsonEndObject(w);
    JsonKey(w, "strings");
    JsonBeginArray(w);
    for (uint32_t i = 0; i < ctx.record.cStrings; ++i) {
        if (ctx.record.ppStrings[i] != nullptr) {
            JsonString(w, ctx.record.ppStrings[i]);
        } else {
            JsonNull(w);
        }
    }
    JsonEndArray(w);
    if (options.context.printer) JsonField(w, "printer", *options.context.printer);
    JsonEndObject(w);
    JsonKey(w, "calls");
    JsonBeginArray(w);
    for (const CallRecord &call : outcome.calls) {
        JsonBeginObject(w);
        JsonKey(w, "buffer");
        // Null means that the call passed no buffer; 0 means that it passed one of size zero.
        if (call.withBuffer) {
            JsonInt(w, call.cbBuf);
        } else {
            JsonNull(w);
        }
        JsonField(w, "result", ResultName(call.result));
        JsonKey(w, "needed");
        if (call.neededWritten) {
            JsonInt(w, call.needed);
        } else {
            JsonNull(w);
        }
        JsonEndObject(w);
    }
    JsonEndArray(w);
    JsonField(w, "result", ResultName(outcome.result));
    // The number of the result, next to its name in the field above.
    JsonField(w, "code", int64_t{outcome.result});
    JsonKey(w, "needed");
    if (outcome.needed) {
        JsonInt(w, *outcome.needed);
    } else {
        JsonNull(w);
    }
    JsonKey(w, "value");
    if (outcome.hasValue) {
        RenderValueJson(kind, std::span(outcome.buffer).first(outcome.valueSize), w);
    } else {
        JsonNull(w);
    }
    if (!emptyEntries.empty()) {
        JsonKey(w, "empty_entries");
        JsonBeginArray(w);
        for (const EmptyEntry &e : emptyEntries) {
            JsonBeginObject(w);
            JsonField(w, "entry", int64_t{e.entry});
            JsonField(w, "node", int64_t{e.node});
            JsonEndObject(w);
        }
        JsonEndArray(w);
    }
    if (pExplanation != nullptr) {
        JsonKey(w, "explain");
        RenderExplanationJson(ImageOf(options), *pExplanation, w);
    }
    JsonEndObject(w);
    w.out += '\n';
    return WriteText(stdout, w.out);
}

// A key the database does not hold and no compound query answers.
bool IsUnknownKey(const QueryOptions &options) {
    // Compound queries are ruled out first, because they can be answered without a node of their
    // own. After that only QDB_NO_KEY counts as unknown; other failures of the search do not.
    if (CompoundOf(options.pFamily->id, options.key) != Compound::None) return false;
    uint32_t node = 0;
    return qdb::FindKeyNode(ImageOf(options), options.key, &node) == QDB_NO_KEY;
}

} // namespace

// Parses, loads, resolves names, builds the context, makes the calls and then walks the image
// itself for the value's kind, the explanation and the empty entries. All of that is ready before
// printing starts.
int RunQuery(std::span<const std::string_view> args) {
    QueryOptions options;
    if (const int status = ParseQueryOptions(args, options); status != kExitOk) return status;
    std::string error;
    LoadedImage db;
    if (!LoadImageSource(options.db, db, error)) return ReportBadInput(error);
    // Must come before ResolveQueryNames, which looks up names in this database.
    options.pDb = &db;
    if (const int status = ResolveQueryNames(options); status != kExitOk) return status;
    QueryContext ctx;
    if (!BuildQueryContext(options.context, ctx, error)) return ReportBadInput(error);

    const QueryOutcome outcome = RunCalls(options, ctx.record);

    // The tool's own walks see the printer the way the library's query does.
    PrinterSession session = OpenPrinterSession(ctx.record);
    const ValueKind kind =
        DetermineValueKind(ImageOf(options), options.pFamily->id, options.key, session.work);
    std::optional<Explanation> explanation;
    // Explains the last call that was made, with the buffer it was given, so RunCalls must have
    // recorded at least one.
    if (options.explain)
        explanation = ExplainQuery(ImageOf(options), options.pFamily->id, options.key, session.work,
                                   outcome.calls.back().cbBuf, outcome.calls.back().withBuffer);
    // Empty entries are looked for only after a successful query; otherwise the list stays empty
    // and the reports leave it out.
    const std::vector<EmptyEntry> emptyEntries =
        outcome.result == QDB_OK
            ? FindEmptySequenceEntries(ImageOf(options), options.key, session.work)
            : std::vector<EmptyEntry>();
    // True if a printer was named but neither the session nor the context has it open. It is
    // worked out before the session is closed, while session.opened still tells how the opening
    // went.
    const bool printerUnopened =
        options.context.printer && !session.opened && ctx.record.hPrinter == nullptr;
    ClosePrinterSession(session);

    // Null when no explanation was asked for, which is how both printers know to leave it out.
    const Explanation *pExplanation = explanation ? &*explanation : nullptr;
    const bool written = options.json
                             ? PrintJson(options, ctx, outcome, kind, emptyEntries, pExplanation)
                             : PrintText(options, ctx, outcome, kind, emptyEntries, pExplanation);
    if (!written) return kExitWriteFailed;
    // The notes follow the report and do not change the exit code. They are skipped when the
    // report could not be written.
    if (printerUnopened) ReportNote(DescribeUnopenedPrinter(*options.context.printer));
    if (IsUnknownKey(options))
        ReportNote("key " + KeyText(options.key) + " is not in the database");
    // A query that fails is still reported in full; only the exit code tells a caller that the
    // result was not QDB_OK.
    return outcome.result == QDB_OK ? kExitOk : kExitOtherCode;
}

// Reports the error and returns the exit code, so that a caller can do both in one return
// statement. The other commands use it in the same way.
int ReportBadInput(const std::string &message) {
    qdb_tools::ReportLine(qdb_tools::FormatTool("qdbq", qdb_tools::Severity::Error, message));
    return kExitBadInput;
}

// For remarks that leave the outcome as it is, which is why it returns nothing, unlike
// ReportBadInput.
void ReportNote(const std::string &message) {
    qdb_tools::ReportLine(qdb_tools::FormatTool("qdbq", qdb_tools::Severity::Note, message));
}

} // namespace qdbq
