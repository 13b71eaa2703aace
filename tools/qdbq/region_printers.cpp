// region_printers.cpp - a folder store in the temporary directory, with
// one file per stored value as the library's stand-in spooler reads it.
#include "region_printers.h"

#include "text_format.h"

#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"
#include "platform/posix_spooler_store.h"
#include "qdbapi.hpp"
#include "qdbc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ftw.h>

namespace qdbq {
namespace {

bool EnsureStore(PrinterStore &store, std::string &error) {
    if (!store.dir.empty()) return true;
    // TMPDIR as the system's temporary folder is found; a folder that
    // cannot be used is reported by mkdtemp, not thrown.
    const char *pszTemp = std::getenv("TMPDIR");
    std::string pattern = std::string(pszTemp != nullptr && *pszTemp != '\0' ? pszTemp : "/tmp") +
                          "/qdbq-regions-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary printer store";
        return false;
    }
    store.dir = pattern;
    setenv("QDB_SPOOL_DIR", pattern.c_str(), 1);
    return true;
}

// A store value is replaced by rename, never rewritten in place (the
// store's rule), so no query reads half of it.
bool WriteDword(const std::filesystem::path &path, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    std::vector<qdbc::Diagnostic> errors;
    return qdbc::WriteFileBytes(path.string(), std::string_view(bytes, sizeof bytes), errors);
}

} // namespace

std::optional<std::string> ValueFileName(const DB_IMAGE &image, uint32_t item) {
    const auto itemValue = static_cast<int32_t>(item);
    QDB_CONTEXT own{};
    own.cValues = 1;
    own.pValues = &itemValue;
    DB_NODE leaf{};
    if (qdb::LookupKey(image, qdb::kValueNamesKey, &own, &leaf) != QDB_OK) return std::nullopt;
    const qdbapi::Answer answer =
        qdbapi::Exchange([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return qdb::FetchLeafValue(image, &own, cbBuf, pBuf, pcbNeeded, leaf);
        });
    if (answer.result != QDB_OK || answer.bytes.size() < 2) return std::nullopt;
    std::vector<QDB_WCHAR> name(answer.bytes.size() / 2 + 1, 0);
    std::memcpy(name.data(), answer.bytes.data(), answer.bytes.size() / 2 * 2);
    char out[256];
    if (!qdb::posix::ConvertStoreName(name.data(), out, sizeof out)) return std::nullopt;
    return std::string(out);
}

std::optional<std::string> RegionPrinter(const Region &region, PrinterStore &store,
                                         std::string &error) {
    if (!EnsureStore(store, error)) return std::nullopt;
    std::string choice;
    for (const auto &[index, value] : region.printerData)
        choice += Format("%u=", index) + (value ? Format("%u;", *value) : std::string("-;"));
    auto it = store.names.find(choice);
    if (it != store.names.end()) return it->second;
    const std::string name = Format("region-%zu", store.names.size() + 1);
    const std::filesystem::path dir = std::filesystem::path(store.dir) / name;
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    if (ec) {
        error = "cannot make a printer in " + std::filesystem::path(store.dir).string();
        return std::nullopt;
    }
    for (const auto &[index, value] : region.printerData) {
        if (!value || region.pPrinterValues == nullptr) continue;
        const std::string &file = (*region.pPrinterValues)[index].name;
        if (!file.empty() && !WriteDword(dir / file, *value)) {
            error = "cannot write printer data in " + dir.string();
            return std::nullopt;
        }
    }
    store.names.emplace(choice, name);
    return name;
}

// Removed with the system's walk, which allocates nothing of ours: the
// removal runs also when the run ends for want of memory, and a failed
// allocation must not end the process inside a noexcept call.
namespace {
int RemoveEntry(const char *pPath, const struct stat *, int, struct FTW *) {
    (void)std::remove(pPath);
    return 0;
}
} // namespace

void RemovePrinterStore(PrinterStore &store) {
    if (store.dir.empty()) return;
    constexpr int kOpenFolders = 8;
    (void)nftw(store.dir.c_str(), RemoveEntry, kOpenFolders, FTW_DEPTH | FTW_PHYS);
    store.dir.clear();
    store.names.clear();
}

} // namespace qdbq
