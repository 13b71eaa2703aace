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
    const qdbapi::Answer answer = qdbapi::Ask(qdbapi::Family::Drv, QDB_KEY_MEDIA_LIST, job);
    const qdbapi::Value<qdbapi::ItemView> list = qdbapi::Items(answer);
    if (!list) return Report("media list", list.result);
    const auto defaultIndex = list.value.DefaultIndex();
    std::printf("media list, %zu items:\n", list.value.size());
    for (size_t i = 0; i < list.value.size(); ++i) {
        const QDB_ITEM item = list.value[i];
        std::printf("  %5d  name %u%s\n", static_cast<int>(item.lValue),
                    static_cast<unsigned>(item.lNameId), defaultIndex == i ? "  (default)" : "");
    }
    return defaultIndex.has_value();
}

// Into a buffer of the caller's, as a print path would: nothing allocated.
bool PrintPageStart(const qdbapi::Context &job) {
    uint8_t buffer[512];
    const qdbapi::Filled filled =
        qdbapi::AskInto(qdbapi::Family::Drv, QDB_KEY_PAGE_START, job, buffer, sizeof buffer);
    if (!filled) return Report("page start", filled.result);
    const qdbapi::Value<qdbapi::ByteView> commands =
        qdbapi::Commands(qdbapi::ViewOf(filled, buffer));
    std::printf("page start, %zu bytes:", commands.value.size);
    for (size_t i = 0; i < commands.value.size; ++i)
        std::printf("%s%02x", i % 16 == 0 ? "\n  " : " ", commands.value.data[i]);
    std::printf("\n");
    return commands.value.size > 0 && commands.value.data[0] == 0x1B; // opens with ESC
}

bool PrintStatusText() {
    qdbapi::Context status;
    status.String(0, "SSR"); // the status code
    const qdbapi::Value<std::string> text =
        qdbapi::Utf8(qdbapi::Ask(qdbapi::Family::Root, QDB_KEY_STATUS_VALUE_NAME, status));
    if (!text) return Report("status text", text.result);
    std::printf("status SSR: \"%s\"\n", text.value.c_str());
    return !text.value.empty();
}

} // namespace

int main() {
    // An A4 job on plain paper; the context grows to the highest setting set.
    qdbapi::Context job;
    job.Set(QDB_DRV_SETTING_MODE, 1).Set(QDB_DRV_SETTING_COLOUR_MODE, 0);
    job.Set(QDB_DRV_SETTING_MEDIA_TYPE, 1).Set(QDB_DRV_SETTING_LEVEL, 2);
    job.Set(QDB_DRV_SETTING_MODE_ITEM, 1).Set(QDB_DRV_SETTING_SETTING7, 7);
    job.Set(QDB_DRV_SETTING_PAPER_CODE, 9).Set(QDB_DRV_SETTING_BORDERLESS, 0);
    const bool listed = PrintMediaList(job);
    const bool started = PrintPageStart(job);
    const bool told = PrintStatusText();
    return listed && started && told ? 0 : 1;
}
