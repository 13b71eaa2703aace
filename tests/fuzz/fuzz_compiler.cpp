// Fuzz target: the database compiler on arbitrary input. Input that starts
// with the image-file magic is read as an image file, then checked, counted
// and dumped; anything else is compiled as source, split into files at form
// feeds. The compiler either refuses the input with diagnostics that say
// where and why, or has an image that
//  - passes the image check (always, for compiled sources),
//  - survives the binary image file and the dump back to source unchanged
//    (the dump compiles to the same image byte for byte),
//  - and answers every one of its keys through the engine and the entry
//    points' path with a result code, never a crash, freeing every block.
#include "engine/engine.h"
#include "family_query.h"
#include "qdbc.h"
#include "scripted_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxSources = 9;

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "promise broken: %s\n", what);
    std::abort();
}

void Require(bool ok, const char *what) {
    if (!ok) Fail(what);
}

std::vector<qdbc::SourceText> SplitSources(std::string_view text) {
    std::vector<qdbc::SourceText> sources;
    size_t at = 0;
    while (sources.size() + 1 < kMaxSources) {
        const size_t ff = text.find('\f', at);
        if (ff == std::string_view::npos) break;
        sources.push_back(
            {"s" + std::to_string(sources.size()) + ".qdb", std::string(text.substr(at, ff - at))});
        at = ff + 1;
    }
    sources.push_back(
        {"s" + std::to_string(sources.size()) + ".qdb", std::string(text.substr(at))});
    return sources;
}

void CheckDiagnostics(const std::vector<qdbc::Diagnostic> &errors,
                      const std::vector<qdbc::SourceText> &sources) {
    Require(!errors.empty(), "sources refused without a diagnostic");
    for (const qdbc::Diagnostic &d : errors) {
        Require(!d.message.empty(), "diagnostic without a message");
        Require(d.line >= 0, "diagnostic with a negative line");
        bool known = d.file == "<image>";
        for (const qdbc::SourceText &s : sources)
            known = known || d.file == s.name;
        Require(known, "diagnostic names no source");
    }
}

bool IsResultCode(QDB_RESULT r) {
    return r >= QDB_NO_CONTEXT && r <= QDB_NO_KEY;
}

// Asks every key of the image: size call, then a call with that size. Raw
// calls on purpose, not the shared exchange: the size a fuzzed image reports
// is bounded before anything is allocated, and a filling call that still
// wants more is a fault here, where the exchange would ask again.
void AskEveryKey(const DB_IMAGE &image) {
    std::vector<int32_t> values(96, 1);
    const char *const strings[] = {"NO", "", nullptr, "CL", "UK", "TestPrint", "A", "B"};
    QDB_CONTEXT ctx{};
    ctx.cValues = static_cast<DWORD>(values.size());
    ctx.pValues = values.data();
    ctx.cStrings = static_cast<DWORD>(std::size(strings));
    ctx.ppStrings = strings;
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        const auto key = static_cast<uint16_t>(image.pKeys[i]);
        qdb::Family family{};
        const bool inFamily = qdb::FindFamilyOfKey(key, &family);
        uint32_t cb = 0;
        QDB_RESULT r = QDB_OK;
        DB_NODE leaf{};
        if (inFamily) {
            r = qdb::RunFamilyQuery(image, family, key, &ctx, 0, nullptr, &cb);
        } else {
            r = qdb::LookupKey(image, key, &ctx, &leaf);
            if (r == QDB_OK) r = qdb::FetchLeafValue(image, &ctx, 0, nullptr, &cb, leaf);
        }
        Require(IsResultCode(r), "unknown result code from a size call");
        if (r != QDB_MORE_DATA || cb > (1u << 20)) continue;
        std::vector<uint8_t> buf(size_t{cb} + 1);
        uint32_t cbOut = 0;
        r = inFamily ? qdb::RunFamilyQuery(image, family, key, &ctx, cb, buf.data(), &cbOut)
                     : qdb::FetchLeafValue(image, &ctx, cb, buf.data(), &cbOut, leaf);
        Require(IsResultCode(r) && r != QDB_MORE_DATA, "the reported size was not enough");
    }
}

void CheckCompiled(const qdbc::CompiledImage &compiled) {
    const DB_IMAGE &image = compiled.image;
    Require(qdbc::CheckImage(image).empty(), "a compiled image fails the image check");

    qdbc::CompiledImage read;
    std::string error;
    Require(qdbc::DeserializeImage(qdbc::SerializeImage(image), read, error),
            "an image file of a compiled image does not read back");
    Require(qdbc::ImagesEqual(image, read.image), "the image file changed the image");

    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    Require(qdbc::DumpImage(image, text, exact, errors), "a compiled image cannot be dumped");
    Require(exact, "the dump of a compiled image is not exact");
    qdbc::CompiledImage again;
    Require(qdbc::CompileText(text, again, errors, "dump.qdb"), "the dump does not compile");
    Require(qdbc::ImagesEqual(image, again.image), "the dump compiles to another image");

    AskEveryKey(image);
}

void FuzzImageFile(std::string_view data) {
    qdbc::CompiledImage image;
    std::string error;
    if (!qdbc::DeserializeImage(data, image, error)) {
        Require(!error.empty(), "image file refused without a message");
        return;
    }
    const bool clean = qdbc::CheckImage(image.image).empty();
    (void)qdbc::ComputeStats(image.image);
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    Require(qdbc::DumpImage(image.image, text, exact, errors) || !errors.empty(),
            "dump refused without a diagnostic");
    if (clean) AskEveryKey(image.image);
}

void FuzzSources(std::string_view text) {
    const std::vector<qdbc::SourceText> sources = SplitSources(text);
    qdbc::CompiledImage compiled;
    std::vector<qdbc::Diagnostic> errors;
    if (qdbc::CompileSources(sources, compiled, errors))
        CheckCompiled(compiled);
    else
        CheckDiagnostics(errors, sources);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qdb::test::ResetPlatform();
    qdb::test::SetLocalTime(2001, 3, 2, 9, 5, 7);
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (qdbc::LooksLikeImageFile(input))
        FuzzImageFile(input);
    else
        FuzzSources(input);
    Require(qdb::test::LiveBlocks() == 0, "block left allocated");
    return 0;
}
