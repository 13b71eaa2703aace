// qdbc.h - the database compiler as a library: compile sources into an
// image, check an image, dump it back to source, count it, and read or
// write it as a binary file or as C++.
#ifndef QDBC_QDBC_H
#define QDBC_QDBC_H

#include "diagnostic_format.h"
#include "engine/db_image.h"
#include "engine/image_verifier.h"
#include "engine/key_families.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qdbc {

using qdb_tools::Severity;

// One complaint about a source (or an image), written as
// "file:line:column: error: message": the column of the token where the
// fault lies (its statement, node, case or byte item). The column follows
// the message so that {file, line, message} makes an error where no column
// is known; the compiler then points at the first character on that line.
struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
    int column = 0; // from 1, in characters; 0 when not known
    Severity severity = Severity::Error;
};
std::string FormatDiagnostic(const Diagnostic &d);

// A run reports at most this many errors, then stops looking.
inline constexpr size_t kMaxErrors = 20;
// The largest source file, and the most source text one run compiles; larger
// input is refused before it is parsed.
inline constexpr size_t kMaxSourceBytes = size_t{1} << 20;
inline constexpr size_t kMaxTotalSourceBytes = size_t{4} << 20;

// A source file already read into memory.
struct SourceText {
    std::string name;
    std::string text;
};

// The description written in a key statement.
struct KeyNote {
    uint16_t key = 0;
    std::string text;
};

// ---- Schema: the names, kinds and descriptions declared in the sources ----

// What a key answers.
enum class AnswerKind : uint8_t {
    Numbers,  // 32-bit integers (int leaves, printable areas, page lengths)
    Text,     // UTF-16 text (wtext leaves)
    Bytes,    // bytes as stored or generated (printer commands)
    Items,    // a Drv list of QDB_ITEM records (its tree's leaves are numbers)
    Sequence, // a Drv command sequence, assembled from fragments of key 0x5008
    Record,   // the Drv print-mode record, assembled from the mode tables
};
inline constexpr const char *kAnswerKindNames[] = {"numbers", "text",     "bytes",
                                                   "items",   "sequence", "record"};

// Families of the declared settings: the families with an entry point, by
// their names in the library's family table (internal keys read the Drv
// settings).
constexpr std::array<const char *, qdb::kEntryFamilyCount> SettingFamilyNames() {
    std::array<const char *, qdb::kEntryFamilyCount> names{};
    for (size_t f = 0; f < names.size(); ++f)
        names[f] = qdb::kFamilies[f].pszName;
    return names;
}
inline constexpr std::array<const char *, qdb::kEntryFamilyCount> kSettingFamilies =
    SettingFamilyNames();
// Index into kSettingFamilies of the family whose settings key reads.
uint8_t SettingFamilyOfKey(uint16_t key);

struct KeyDecl {
    uint16_t key = 0;
    std::string name; // identifier style: version_text
    AnswerKind kind = AnswerKind::Numbers;
    std::string description;
    std::string formerName; // the name of the release before, kept as an alias; empty: none
};

struct SettingDecl {
    uint8_t family = 0; // index into kSettingFamilies
    uint16_t index = 0;
    std::string name; // identifier style: paper_code
    std::string description;
};

struct PaperDecl {
    uint16_t code = 0; // value of the paper-code setting
    std::string pwg;   // PWG 5101.1 self-describing name
    std::string description;
};

// A fact the exports (qdbq export ppd, ipp) need and the database does not
// hold: `declare fact NAME [INDEX] "value" "reason"`. The names and their
// values are listed in kFactRules (schema_checks.cpp).
struct FactDecl {
    std::string name;  // manufacturer, media_type, level, ...
    int64_t index = 0; // media type, level or colour mode; 0 for the others
    std::string value;
    std::string reason;
};

// What the tree of one key reads on the paths to its answers.
struct KeyReads {
    uint16_t key = 0;
    std::vector<uint16_t> settings, strings, printerData;
    std::vector<std::string> generators;
    bool country = false;
};

// The context one family's queries need: the highest setting and string
// index its trees read (the item maps count as Drv reads), plus one; 0 when
// it reads none.
struct ContextCounts {
    uint32_t settings = 0;
    uint32_t strings = 0;
};

struct Schema {
    std::vector<KeyDecl> keys;                              // sorted by key
    std::vector<SettingDecl> settings;                      // sorted by family, index
    std::vector<PaperDecl> papers;                          // in the order written
    std::vector<FactDecl> facts;                            // in the order written
    std::vector<Diagnostic> pwgNotes;                       // libcups names a size otherwise
    std::vector<KeyReads> reads;                            // sorted by key
    ContextCounts counts[std::size(kSettingFamilies)] = {}; // by setting family
};

// The owned copy of a table: the string pool as a string, the rest as
// vectors of the DB_IMAGE element types.
template <typename T>
using TableVector = std::conditional_t<std::is_same_v<T, char>, std::string, std::vector<T>>;

// Every table of an image as owned vectors, named as the directory
// (QDB_IMAGE_DIRECTORY) names them.
struct ImageTables {
#define QDBC_TABLE_VECTOR(Type, pointer, count, name, label, pool) TableVector<Type> name;
    QDB_IMAGE_DIRECTORY(QDBC_TABLE_VECTOR, QDB_SKIP_COUNT)
#undef QDBC_TABLE_VECTOR
};

// An image that owns its tables; `image` points into `tables` (an empty
// table is an absent member). Moving keeps the pointers valid (vectors move
// their storage); copying is refused because it would not.
// Where a node was written in the sources.
struct SourcePlace {
    std::string file;
    int line = 0;
    // `unreached "reason"`: the node (or the case whose target it is) is
    // meant to be reached by no context; coverage accepts it with the reason.
    std::string unreached;
};

struct CompiledImage {
    ImageTables tables;
    std::vector<KeyNote> notes;
    Schema schema;
    std::vector<SourcePlace> places; // per node when compiled from sources, else empty
    DB_IMAGE image{};

    CompiledImage() = default;
    CompiledImage(const CompiledImage &) = delete;
    CompiledImage &operator=(const CompiledImage &) = delete;
    CompiledImage(CompiledImage &&) = default;
    CompiledImage &operator=(CompiledImage &&) = default;
};

// Points out.image at out.tables.
void BindImage(CompiledImage &out);
// Copies every table of an image (bounded by its counts) into out.
void CopyImage(const DB_IMAGE &image, CompiledImage &out);
// True when both images hold the same tables, element for element.
bool ImagesEqual(const DB_IMAGE &a, const DB_IMAGE &b);

// Whether this build checks the declared PWG media names against libcups.
bool PwgChecksUseLibcups();

// Compiling. On failure the diagnostics say why and out is unspecified.
[[nodiscard]] bool CompileSources(std::span<const SourceText> sources, CompiledImage &out,
                                  std::vector<Diagnostic> &errors);
[[nodiscard]] bool CompileText(std::string_view text, CompiledImage &out,
                               std::vector<Diagnostic> &errors, std::string_view name = "<text>");
// Reads the files named; a folder among the paths stands for its *.qdb
// files in name order. False with diagnostics when one cannot be read.
[[nodiscard]] bool ReadSourceFiles(std::span<const std::string> paths,
                                   std::vector<SourceText> &sources,
                                   std::vector<Diagnostic> &errors);
// ReadSourceFiles, then CompileSources.
[[nodiscard]] bool CompileFiles(std::span<const std::string> paths, CompiledImage &out,
                                std::vector<Diagnostic> &errors);
// Appends the *.qdb files of a folder in name order; false with a
// diagnostic when it cannot be read or holds none.
[[nodiscard]] bool ListSourceFolder(const std::string &dir, std::vector<std::string> &paths,
                                    std::vector<Diagnostic> &errors);
// The path that names standard input (reading) or standard output (writing).
inline constexpr std::string_view kStandardStream = "-";

// Reads a file of at most kMaxSourceBytes; false with a diagnostic (the
// system's reason) when it cannot be read. "-" reads standard input.
[[nodiscard]] bool ReadSourceFile(const std::string &path, SourceText &out,
                                  std::vector<Diagnostic> &errors);

// Writes a whole file; false with a diagnostic (the system's reason). The
// bytes go to a temporary file beside the target, renamed over it once
// complete: a failed write leaves the target as it was. "-" writes standard
// output, and a target that is a device is written directly.
[[nodiscard]] bool WriteFileBytes(const std::string &path, std::string_view data,
                                  std::vector<Diagnostic> &errors);

// An output written but not yet in place, for runs that write several:
// every output is staged, and only when all are complete are they renamed
// into place, so a failed run changes none of them.
struct StagedOutput {
    std::string path;   // as given, for the messages
    std::string target; // the file renamed over: a symbolic link is followed
    std::string temp;   // empty: written directly, or already in place
};
[[nodiscard]] bool StageOutput(const std::string &path, std::string_view data, StagedOutput &out,
                               std::vector<Diagnostic> &errors);
[[nodiscard]] bool CommitOutput(StagedOutput &staged, std::vector<Diagnostic> &errors);
// Removes the temporary file of an output that is not to be committed.
void DiscardOutput(StagedOutput &staged);
// "1 MiB": a size limit as the messages give it.
std::string SizeLimitText(size_t bytes);

// Checks an image with the engine's image verifier (engine/image_verifier.h):
// indices below their counts, kinds in their places, every node reachable,
// no cycle, and no walk longer or costlier than the walk budget. Each
// finding names the node or table in `message`; `line` holds the node
// index + 1 (0 for tables). At most 50 findings.
struct ImageCheck {
    qdb::ImageVerdict verdict{};
    std::vector<Diagnostic> findings;
};
ImageCheck VerifyImageChecked(const DB_IMAGE &image);
std::vector<Diagnostic> CheckImage(const DB_IMAGE &image);
// One finding's message, with the node and its kind in front.
std::string FormatImageFinding(const DB_IMAGE &image, const qdb::ImageFinding &finding);

// Writes the source form of an image. `exact` tells whether compiling the
// text gives the same image byte for byte (always so for images this
// compiler made). False with diagnostics when the image cannot be written
// as source at all.
[[nodiscard]] bool DumpImage(const DB_IMAGE &image, std::string &text, bool &exact,
                             std::vector<Diagnostic> &errors);

// Counts of an image.
struct ImageStats {
    uint32_t nodesByKind[qdb::KIND_COUNT] = {};
    uint32_t invalidKinds = 0;
    uint32_t stringDescriptors = 0;
    uint32_t nodes = 0;                            // 0 where the node table is absent
    uint32_t counts[qdb::kImageCountCount] = {};   // every count of the directory, in its order
    uint32_t keysByFamily[qdb::kFamilyCount] = {}; // indexed by qdb::Family
    uint32_t keysOther = 0;                        // keys of no family
    uint32_t largestLeaf = 0;                      // most elements in one stored leaf
    uint32_t longestPath = 0; // evaluated nodes from a root to a leaf, cases not counted
    uint64_t worstWalk = 0;   // node visits of the costliest walk (kWalkBudget bounds it)
};
ImageStats ComputeStats(const DB_IMAGE &image);
std::string FormatStats(const ImageStats &stats);

// Binary image file: magic, then every table with its count, little-endian.
[[nodiscard]] bool WriteImageFile(const std::string &path, const DB_IMAGE &image,
                                  std::vector<Diagnostic> &errors);
[[nodiscard]] bool ReadImageFile(const std::string &path, CompiledImage &out,
                                 std::vector<Diagnostic> &errors);
std::string SerializeImage(const DB_IMAGE &image);
[[nodiscard]] bool DeserializeImage(std::string_view data, CompiledImage &out, std::string &error);
bool LooksLikeImageFile(std::string_view data);

// Generated C++: qdb::BuiltinImage() over constant arrays, and the table of
// key descriptions (key_descriptions.h).
std::string ImageToCpp(const DB_IMAGE &image, std::span<const std::string> sourceNames);
// The schema's names as C++ tables (appended to the key descriptions).
std::string SchemaTablesToCpp(const Schema &schema);
// The public header of named keys and settings, and the Markdown key
// reference; both begin with a "generated, do not edit" banner.
std::string SchemaToHeader(const Schema &schema);
std::string SchemaToReference(const Schema &schema);
// The public keys as typed C++ constants (qdbapi_keys.hpp, qdbapi::key).
std::string SchemaToCppKeys(const Schema &schema);
// The library's private header of the internal keys (drv/internal_keys.h):
// QDB_KEY_ and the name in capitals, as the public header names the others.
std::string SchemaToInternalHeader(const Schema &schema);
std::string KeyNotesToCpp(std::span<const KeyNote> notes, std::span<const std::string> sourceNames);

} // namespace qdbc

#endif // QDBC_QDBC_H
