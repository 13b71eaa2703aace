// whole_diff.cpp - the query tool's whole-database comparison on one core:
// the shipped database against itself with every key walked (no tree taken
// as equal), and against a copy with one leaf changed under a setting no
// list enumerates (the colour depth of colour mode 1). The target is 10 s
// for each; the region counts are reported beside the times.
#include "image_source.h"
#include "region_commands.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char *kChangedFile = "drv_modes.qdb";
constexpr const char *kLeafBefore = "case 1: int8 0x1007 [8]";
constexpr const char *kLeafAfter = "case 1: int8 0x1007 [16]";

// The shipped sources with the one leaf changed, compiled.
bool LoadChangedCopy(qdbq::LoadedImage &out, std::string &error) {
    std::vector<qdbc::SourceText> sources;
    std::vector<qdbc::Diagnostic> errors;
    std::vector<std::string> paths;
    if (!qdbc::ListSourceFolder(QDB_DATA_DIR, paths, errors)) {
        error = "the shipped sources cannot be listed";
        return false;
    }
    bool changed = false;
    for (const std::string &path : paths) {
        qdbc::SourceText text;
        if (!qdbc::ReadSourceFile(path, text, errors)) return false;
        if (std::filesystem::path(path).filename() == kChangedFile) {
            const size_t at = text.text.find(kLeafBefore);
            if (at == std::string::npos) break;
            text.text.replace(at, std::string(kLeafBefore).size(), kLeafAfter);
            changed = true;
        }
        sources.push_back(std::move(text));
    }
    if (!changed) {
        error = std::string("the leaf '") + kLeafBefore + "' is not in " + kChangedFile;
        return false;
    }
    out.name = "changed copy";
    if (!qdbc::CompileSources(sources, out.compiled, errors)) {
        error = "the changed copy does not compile";
        return false;
    }
    return true;
}

void Report(benchmark::State &state, const qdbq::WholeDiffCounts &counts) {
    state.counters["keys"] = static_cast<double>(counts.keys);
    state.counters["walked_keys"] = static_cast<double>(counts.keys - counts.sameTrees);
    state.counters["regions"] = static_cast<double>(counts.regions);
    state.counters["differing_keys"] = static_cast<double>(counts.differingKeys);
}

void Compare(benchmark::State &state, const qdbq::LoadedImage &a, const qdbq::LoadedImage &b,
             bool walkAll, size_t differingWanted) {
    qdbq::WholeDiffCounts counts;
    std::string error;
    for (auto _ : state) {
        if (!qdbq::CountWholeDiff(a, b, walkAll, counts, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(counts);
    }
    if (counts.differingKeys != differingWanted) {
        state.SkipWithError("the comparison found another number of differing keys");
        return;
    }
    Report(state, counts);
}

void BM_WholeDiffShippedAgainstItself(benchmark::State &state) {
    qdbq::LoadedImage builtin;
    std::string error;
    if (!qdbq::LoadImageSource(qdbq::kBuiltinName, builtin, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Compare(state, builtin, builtin, true, 0);
}

// The built-in image against the changed copy, with or without walking
// the keys whose trees are the same.
void CompareWithChangedCopy(benchmark::State &state, bool walkAll) {
    qdbq::LoadedImage builtin;
    qdbq::LoadedImage changed;
    std::string error;
    if (!qdbq::LoadImageSource(qdbq::kBuiltinName, builtin, error) ||
        !LoadChangedCopy(changed, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Compare(state, builtin, changed, walkAll, 1);
}

void BM_WholeDiffOneLeafChanged(benchmark::State &state) {
    CompareWithChangedCopy(state, false);
}

// The same change, every key walked: the comparison's worst case.
void BM_WholeDiffOneLeafChangedWalkAll(benchmark::State &state) {
    CompareWithChangedCopy(state, true);
}

BENCHMARK(BM_WholeDiffShippedAgainstItself)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeDiffOneLeafChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeDiffOneLeafChangedWalkAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
