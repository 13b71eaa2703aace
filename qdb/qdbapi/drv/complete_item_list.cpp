// complete_item_list.cpp - the raw list spread into item records, and the
// library's instance of the list completion (list_query_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

// Moves raw slot i to the lValue of record i. Working from the back never
// overwrites a raw value still to be moved: slot 5i lies behind every raw
// slot below i.
void SpreadRawList(uint8_t *pItems, uint32_t count) {
    for (uint32_t i = count; i-- > 1;) {
        WriteField(pItems, i, FIELD_VALUE, ReadSlot(pItems, i));
        WriteSlot(pItems, i, 0);
    }
}

// Out of line: inlined into the dispatcher, its loops cost the lists more
// (registers spilled over the whole item loop) than the one call saves.
[[gnu::noinline]] QDB_RESULT CompleteItemList(const DB_IMAGE &image, uint32_t key,
                                              const QDB_CONTEXT *ctx, void *pItems,
                                              uint32_t count) {
    NoTrace trace;
    return CompleteItemList<NoTrace>(image, key, ctx, pItems, count, trace);
}

} // namespace qdb
