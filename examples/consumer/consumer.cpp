// consumer.cpp - a C++ caller of the installed library, through qdbapi.hpp:
// the media list of a print job with its default item, the page-start
// command sequence for it, and a status text. Exits 0 when every answer
// came and had its kind.
#include <qdbapi.hpp>

#include <cstdio>

namespace {

// The job's settings, by their index in the context.
enum Setting : uint16_t {
    kMode = 4,
    kMedia = 5,
    kModeItem = 6,
    kSetting7 = 7, // takes the single value 7
    kLevel = 8,
    kColour = 9,
    kPaper = 28,
    kBorderless = 81,
    kSettingCount = 82,
};

bool Report(const char *what, QDB_RESULT result) {
    std::fprintf(stderr, "%s: %s\n", what, qdbapi::ResultName(result));
    return false;
}

bool PrintMediaList(const qdbapi::Context &job) {
    const qdbapi::Answer answer = qdbapi::Ask(qdbapi::Family::Drv, 0x100E, job);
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
        qdbapi::AskInto(qdbapi::Family::Drv, 0x1019, job, buffer, sizeof buffer);
    const qdbapi::Value<qdbapi::ByteView> commands =
        qdbapi::Commands(qdbapi::ViewOf(filled, buffer));
    if (!filled) return Report("page start", filled.result);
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
        qdbapi::Utf8(qdbapi::Ask(qdbapi::Family::Root, 0x0012, status));
    if (!text) return Report("status text", text.result);
    std::printf("status SSR: \"%s\"\n", text.value.c_str());
    return !text.value.empty();
}

} // namespace

int main() {
    qdbapi::Context job(kSettingCount);
    job.Set(kMode, 1).Set(kColour, 0).Set(kMedia, 1).Set(kBorderless, 0).Set(kLevel, 2);
    job.Set(kModeItem, 1).Set(kPaper, 9).Set(kSetting7, 7);
    const bool listed = PrintMediaList(job);
    const bool started = PrintPageStart(job);
    const bool told = PrintStatusText();
    return listed && started && told ? 0 : 1;
}
