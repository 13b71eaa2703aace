// consumer.cpp - a C++ caller of the installed library, through qdbapi.hpp:
// the media list of a print job with its default item, the page-start
// command sequence for it, and a status text. Exits 0 when every answer
// came and had its kind.
#include <qdbapi.hpp>

#include <cstdio>

namespace {

bool Report(const char *what, QDB_RESULT result) {
    (void)std::fprintf(stderr, "%s: %s\n", what, qdbapi::ResultName(result));
    return false;
}

bool PrintMediaList(const qdbapi::Context &job) {
    const auto answer = qdbapi::Ask(qdbapi::key::DRV_MEDIA_LIST, job);
    const auto list = qdbapi::Items(answer); // Numbers(answer) would not compile
    if (!list) return Report("media list", list.error());
    std::printf("media list, %zu items:\n", list->size());
    for (const QDB_ITEM &item : *list)
        std::printf("  %5d  name %u%s\n", static_cast<int>(item.lValue),
                    static_cast<unsigned>(item.lNameId), item.lDefault != 0 ? "  (default)" : "");
    return list->HasDefault();
}

// Into a buffer of the caller's, as a print path would: nothing allocated.
bool PrintPageStart(const qdbapi::Context &job) {
    uint8_t buffer[512];
    const auto filled = qdbapi::AskInto(qdbapi::key::DRV_PAGE_START, job, buffer, sizeof buffer);
    const auto commands = qdbapi::Commands(filled);
    if (!commands) return Report("page start", commands.error());
    std::printf("page start, %zu bytes:\n", filled.bytes.size);
    bool framed = false;
    for (const qdbapi::Command &c : *commands) {
        if (c.kind != qdbapi::decode::PieceKind::Command) continue;
        std::printf("  @%-4zu ESC %c %c, %zu parameter bytes\n", c.offset, c.introducer, c.letter,
                    c.params.size);
        framed = true;
    }
    return framed;
}

bool PrintStatusText() {
    qdbapi::Context status(qdbapi::Family::Root);
    if (const auto set = status.String(0, "SSR"); !set) return Report("status code", set.error());
    const auto text = qdbapi::Utf8(qdbapi::Ask(qdbapi::key::ROOT_STATUS_VALUE_NAME, status));
    if (!text) return Report("status text", text.error());
    std::printf("status SSR: \"%s\"\n", text->c_str());
    return !text->empty();
}

} // namespace

int main() {
    // An A4 job on plain paper, in a context sized for the Drv queries.
    qdbapi::Context job(qdbapi::Family::Drv);
    const qdbapi::Status set = job.Set({{QDB_DRV_SETTING_MODE, 1},
                                        {QDB_DRV_SETTING_COLOUR_MODE, 0},
                                        {QDB_DRV_SETTING_MEDIA_TYPE, 1},
                                        {QDB_DRV_SETTING_LEVEL, 2},
                                        {QDB_DRV_SETTING_MODE_ITEM, 1},
                                        {QDB_DRV_SETTING_SETTING7, 7},
                                        {QDB_DRV_SETTING_PAPER_CODE, 9},
                                        {QDB_DRV_SETTING_BORDERLESS, 0}});
    if (!set) return Report("settings", set.error()) ? 0 : 1;
    const bool listed = PrintMediaList(job);
    const bool started = PrintPageStart(job);
    const bool told = PrintStatusText();
    return listed && started && told ? 0 : 1;
}
