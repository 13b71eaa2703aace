// options_table.h - qdbc's command-line options: the parser, the --help
// text (and so the manual page) and the shell completion are made from it.
#ifndef QDBC_OPTIONS_TABLE_H
#define QDBC_OPTIONS_TABLE_H

#include "help_format.h"

#include <iterator>

namespace qdbc {

// Numbers the command-line options so that an enumerator is also the index of its row in kOptions,
// which holds the flag, its argument and its help text. The options that write files come first,
// so comparing an enumerator with kOutputOptionCount tells an output option from the others. A new
// option needs an enumerator and a row at the same position.
enum class OptionId : uint8_t {
    Cpp,
    TablesCpp,
    KeysCpp,
    Image,
    KeysHeader,
    KeysHpp,
    KeyReference,
    InternalHeader,
    Check,
    Dump,
    Stats,
    Help,
    Version,
};

// ORDER: indexed by OptionId. The first eight write files: each at most once.
inline constexpr qdb_tools::OptionInfo kOptions[] = {
    {"--cpp", "OUT.cpp", "the image as C++ constant tables (the library's built-in database)"},
    {"--tables-cpp", "OUT.cpp",
     "the answer tables of the image as C++ (the library's built-in tables): for every key whose "
     "tree reads only settings and context strings (and for every entry of a command sequence "
     "whose tree does), the walk's outcome in every combination of the classes of the values "
     "its tree tests"},
    {"--keys-cpp", "OUT.cpp", "the key descriptions and schema tables for the tools"},
    {"--image", "OUT.qdbimg", "the image as a binary file, for qdbq --db and diff"},
    {"--keys-header", "OUT.h", "the public header of named keys and settings"},
    {"--keys-hpp", "OUT.hpp", "the public keys as typed C++ constants"},
    {"--key-reference", "OUT.md", "the Markdown key reference"},
    {"--internal-header", "OUT.h",
     "the library's private header of the internal keys (asked only inside the library)"},
    {"--check", nullptr,
     "check the sources (or an image file) and write nothing but a line saying so: exit 0 "
     "when they are valid, 1 when the sources hold errors (every one on standard error); an "
     "image file that fails the check is refused with 2"},
    {"--dump", nullptr,
     "write the image (a binary image file or sources) back as source text to standard output"},
    {"--stats", nullptr,
     "the image's table sizes and node counts, its worst walk and the walk budget; for sources, "
     "whether the PWG media names were "
     "checked against libcups, and where libcups names a paper's size otherwise"},
    {"--help", nullptr, "this text, on standard output"},
    {"--version", nullptr, "the version of the compiler"},
};
// Version has to stay last: its value 12 plus 1 must equal the 13 rows. This catches a missing or
// extra row, but not two rows in exchanged places.
static_assert(std::size(kOptions) == static_cast<size_t>(OptionId::Version) + 1);
// InternalHeader is 7, so the count is 8. An output option added after it would fall outside the
// count.
inline constexpr size_t kOutputOptionCount = static_cast<size_t>(OptionId::InternalHeader) + 1;

} // namespace qdbc

#endif // QDBC_OPTIONS_TABLE_H
