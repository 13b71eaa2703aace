// item_buffer.h - reads and writes of 32-bit slots in a caller's item buffer.
//
// The buffer is the caller's memory, with no alignment promised, so every
// slot is moved with memcpy. Slot i of the raw list is byte 4i; field f of
// record r is slot 5r + f.
#ifndef QDB_DRV_ITEM_BUFFER_H
#define QDB_DRV_ITEM_BUFFER_H

#include "drv/list_keys.h"

#include <cstdint>
#include <cstring>

namespace qdb {

constexpr size_t FieldSlot(uint32_t item, ItemField field) {
    return static_cast<size_t>(item) * FIELD_COUNT + field;
}

inline int32_t ReadSlot(const uint8_t *pb, size_t slot) {
    int32_t value = 0;
    std::memcpy(&value, pb + slot * sizeof(int32_t), sizeof(value));
    return value;
}

inline void WriteSlot(uint8_t *pb, size_t slot, int32_t value) {
    // Every writer has checked the buffer against the count first (a null
    // buffer never passes that check); the analyzer does not follow it.
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
    std::memcpy(pb + slot * sizeof(int32_t), &value, sizeof(value));
}

inline int32_t ReadField(const uint8_t *pb, uint32_t item, ItemField field) {
    return ReadSlot(pb, FieldSlot(item, field));
}

inline void WriteField(uint8_t *pb, uint32_t item, ItemField field, int32_t value) {
    WriteSlot(pb, FieldSlot(item, field), value);
}

} // namespace qdb

#endif // QDB_DRV_ITEM_BUFFER_H
