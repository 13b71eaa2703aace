// image_checks.h - checks of values read from the image. Every failed check
// answers QDB_ERROR through ReportCorrupt, the one place to stop at when an
// image turns out malformed.
#ifndef QDB_ENGINE_IMAGE_CHECKS_H
#define QDB_ENGINE_IMAGE_CHECKS_H

#include "engine/db_image.h"
#include "qdbapi.h"

namespace qdb {

// The image is malformed at the point reached.
[[nodiscard]] inline QDB_RESULT ReportCorrupt() {
    return QDB_ERROR;
}

constexpr bool IsNodeIndex(const DB_IMAGE &image, uint32_t index) {
    return image.pNodes != nullptr && index < image.cNodes;
}

// Does [first, first + count) lie within a pool of `size` elements?
constexpr bool IsWithin(uint32_t first, uint32_t count, uint32_t size) {
    return uint64_t{first} + count <= size;
}

} // namespace qdb

#endif // QDB_ENGINE_IMAGE_CHECKS_H
