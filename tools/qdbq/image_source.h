// image_source.h - a database to browse or compare: the built-in image, a
// binary image file, one source file, or a folder of sources.
#ifndef QDBQ_IMAGE_SOURCE_H
#define QDBQ_IMAGE_SOURCE_H

#include "qdbc.h"

#include <string>
#include <string_view>

namespace qdbq {

// The name that stands for the library's built-in image.
inline constexpr std::string_view kBuiltinName = "builtin";

struct LoadedImage {
    std::string name;
    bool builtin = false;
    qdbc::CompiledImage compiled; // unused for the built-in image
};

// False with a message when the input cannot be read or compiled.
[[nodiscard]] bool LoadImageSource(std::string_view path, LoadedImage &out, std::string &error);

const DB_IMAGE &ImageOf(const LoadedImage &loaded);

// The description written in the sources for a key, or null.
const char *FindKeyDescription(const LoadedImage &loaded, uint16_t key);

// The name and answer kind the schema declares for a key, or nulls.
struct KeySchemaName {
    const char *name = nullptr;
    const char *kind = nullptr;
    const char *former = nullptr; // the name of the release before, or null
};
KeySchemaName FindKeyName(const LoadedImage &loaded, uint16_t key);

// A key as the command line gives it: a number (0x1019), or its name in
// the schema (drv_paper_size, QDB_KEY_DRV_PAPER_SIZE, any case, or a former name).
// The schema is the one of the sources loaded, else the built-in one. False
// with a message when it is neither.
[[nodiscard]] bool ResolveKey(const LoadedImage &loaded, std::string_view text, uint16_t &key,
                              std::string &error);

} // namespace qdbq

#endif // QDBQ_IMAGE_SOURCE_H
