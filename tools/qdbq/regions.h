// regions.h - the contexts that tell a key's answers apart, enumerated from
// the trees rather than sampled.
//
// For one key and one or two images, the walks the library makes for the
// key (its own tree, the trees of a compound answer's steps, the print-mode
// selectors) are followed one input at a time: a walk is run on a context
// in which every input read so far has a chosen value; the first input it
// reads that has none yet is split into classes (from the case values and
// ranges of every tree involved, in both images) and each class is tried in
// turn. A region is a complete choice: every input the walks read has a
// class, and all walks take one path. Only inputs that a reached path reads
// are split, so the regions are few.
//
// Inputs: settings (value, or absent below the settings count), context
// strings (text, or absent), the printer (none, or one), printer-data items
// (stored value, or none stored). Generated values are computed in code, not
// in trees: their settings and stored data are tried at points on both
// sides of each boundary the generator has, and the region says so.
#ifndef QDBQ_REGIONS_H
#define QDBQ_REGIONS_H

#include "engine/db_image.h"
#include "families.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qdbq {

enum class InputKind : uint8_t { Setting, String, Printer, PrinterData };

struct InputId {
    InputKind kind;
    uint32_t index; // setting, string or printer-data item; 0 for the printer
    // Printer data: which stored value (PrinterValue) the item is read as.
    // An item whose value name differs between the images is one input per
    // name, so that a printer may hold one name and not the other.
    uint32_t value = 0;
    auto operator<=>(const InputId &) const = default;
};

// A stored value a printer-data item is read as: the item and the value
// name an image gives it (empty when it has none: never stored).
struct PrinterValue {
    uint32_t item;
    std::string name;
};

// "setting 9 (colour mode)", "string 2", "the printer", "printer data 154":
// settings by the names the image's schema gives them for the key.
std::string InputName(const InputId &id, const DB_IMAGE &image, uint16_t key);

// One class of an input's values; `point` marks a representative point of
// a generated value rather than a class the trees define.
struct InputClass {
    int32_t value = 0;       // settings and printer data
    std::string text;        // strings
    bool absent = false;     // no printer; printer data not stored
    std::string description; // "= 1", "300..600", "not 0, 1", "= \"CL\""
    bool point = false;
};

// A complete choice of classes: the context of one region.
struct Region {
    uint32_t settingCount = 0;
    uint32_t stringCount = 0;
    uint32_t fewestSettings = 0; // the walks need at least this many settings
    uint32_t mostSettings = 0;   // ... and at most this many (settingCount)
    uint32_t fewestStrings = 0;
    uint32_t mostStrings = 0;
    bool fewerSettings = false; // a walk found a setting absent
    bool fewerStrings = false;
    std::map<uint32_t, int32_t> settings; // read settings
    std::map<uint32_t, std::string> strings;
    std::optional<bool> printer; // unset: not read
    // By PrinterValue index: the stored value, or none stored.
    std::map<uint32_t, std::optional<uint32_t>> printerData;
    const std::vector<PrinterValue> *pPrinterValues = nullptr; // the enumeration's
    std::map<InputId, const InputClass *> classes;             // the class of every input read
    bool pointsOnly = false; // some class is a representative point
};

// "setting 4 (mode) = 1, setting 9 (colour mode) = 1": every input read,
// with its class.
std::string DescribeRegion(const Region &region, const DB_IMAGE &image, uint16_t key);
// Command-line options that give the region's context ("--set 4=1 ...").
std::string RegionOptions(const Region &region, const std::string &printerName);

// What the walks of one terminal region reached (for coverage).
struct RegionReach {
    std::vector<uint32_t> leaves; // answer leaves found, image 0
    std::vector<uint32_t> cases;  // cases taken, image 0
    std::set<InputId> inputs;     // inputs read in any image
};

struct EnumerationStats {
    uint64_t regions = 0;
    uint64_t walks = 0; // walk rounds run to find them
    bool readsCountry = false;
    bool readsClock = false;
    bool generatorPoints = false;
    std::vector<uint16_t> truncatedKeys; // keys with more regions than kMaxRegionsPerKey
    // Keys with an input whose classes the class search could not finish.
    std::vector<uint16_t> inconclusiveKeys;
};

// The most regions enumerated for one key: beyond it the key is reported
// as compared in part (a bound on time for databases far larger than the
// shipped one, whose largest key has about 90 000).
inline constexpr uint64_t kMaxRegionsPerKey = 4'000'000;

// Builds the region's context and, when it holds a printer, the printer in
// a temporary store; the answer callback runs on it.
struct RegionContext {
    std::vector<int32_t> settings;
    std::vector<std::string> strings;
    std::vector<const char *> stringPointers;
    std::u16string printerName;
    std::string printerNameUtf8;
    QDB_CONTEXT record{};
};

// The temporary printers of one run (a folder store the library is pointed
// at), made when a region first needs one.
struct PrinterStore {
    std::string dir;                          // empty until made
    std::map<std::string, std::string> names; // choice of stored values -> printer
};
// Removes the store's folder, if one was made.
void RemovePrinterStore(PrinterStore &store);

// Visitor: one call per region, in a fixed order; returning false stops.
using RegionVisitor = std::function<bool(const Region &, const QDB_CONTEXT &, const RegionContext &,
                                         const RegionReach &)>;

// The part of a key's answer the walks cover: the whole answer, or the
// entries first..last (0-based) of a command sequence.
struct KeyPart {
    bool whole = true;
    uint32_t first = 0;
    uint32_t last = 0;
};
inline constexpr KeyPart kWholeKey{};

// Enumerates the regions of `key` (or of the part of its answer) over the
// walks of every image given (one for coverage, two for a comparison).
// False when the printer store could not be made (error set).
[[nodiscard]] bool EnumerateRegions(std::span<const DB_IMAGE *const> images, qdb::Family family,
                                    uint16_t key, const KeyPart &part, const RegionVisitor &visit,
                                    PrinterStore &printers, EnumerationStats &stats,
                                    std::string &error);

// True when every tree and table the key's answer comes from is the same in
// both images, node for node and value for value: the answers are then
// equal without walking.
bool SameKeyTrees(const DB_IMAGE &a, const DB_IMAGE &b, qdb::Family family, uint16_t key);

} // namespace qdbq

#endif // QDBQ_REGIONS_H
