// dump.cpp - writes the source form of an image.
//
// The dump mirrors the layout rules of layout.cpp: it walks the image in the
// compiler's order (key groups by smallest key, then the sequence table),
// so the first place a node is met is where the compiler placed it. A node
// met again (pointed at, or copied into another block) becomes a named
// subtree, written `@name` at every use including the first; consecutive
// equal or string cases with one target are written as one case. Compiling
// the result therefore allocates every node, pool entry and table row in
// the original order. DumpImage confirms this by compiling its own output.
#include "qdbc.h"
#include "source_form.h"

#include "qdbapi_decode.h"

#include "engine/node_successors.h"
#include "generators/framing.h"
#include "generators/page_format_command.h"
#include "page_format_call.h"

#include <cstring>
#include <map>

namespace qdbc {
namespace {

// Node indices are unsigned 32-bit values, so copyOf holds 64-bit ones to leave room for a mark
// that no index can equal.
constexpr int64_t kNone = -1;

// What the two passes share. VisitAll fills placed, refs, copyOf, blockOwner and the groups,
// NameShared turns the counts into names, and the Print functions then only read them. Printing
// before both steps are complete would write shared nodes out in full at every use.
struct DumpState {
    const DB_IMAGE &im;
    std::vector<Diagnostic> &errors;
    std::vector<uint8_t> placed;             // the node has its home here
    std::vector<uint32_t> refs;              // uses of a home node
    std::vector<int64_t> copyOf;             // a block slot holding a copy: its home
    std::map<uint32_t, uint32_t> blockOwner; // first index of a block -> node owning it
    std::vector<std::string> names;          // names of shared nodes ("" if not shared)
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> keyGroups; // root, keys
    std::vector<uint32_t> placedIn;       // group (key statement or sequence) that placed the node
    std::vector<uint32_t> placedOrder;    // nodes in the order they were placed
    std::vector<std::string> groupLabels; // "k1001" for key groups, "s1019" for sequences
    uint32_t group = 0;
    bool failed = false;
    int depth = 0;
};

// The deepest nesting the dump follows in a foreign image.
constexpr int kMaxDumpDepth = 4 * kMaxNesting;

// Records only the first failure, since the callers further up return false in turn and may not
// add a second message. It returns false itself, so that a check can end with a single return
// statement.
bool Fail(DumpState &st, const std::string &message) {
    if (!st.failed) st.errors.push_back({"<image>", 0, message});
    st.failed = true;
    return false;
}

std::string NodeText(uint32_t n) {
    return "node " + std::to_string(n);
}

// There is no bounds check here: callers first compare the index with cNodes, or check the whole
// run with RunInNodes.
const DB_NODE &At(const DumpState &st, uint32_t n) {
    return st.im.pNodes[n];
}

// A case kind has no source form as a node: the dump refuses one there.
bool IsCaseKind(uint8_t kind) {
    const qdb::KindInfo *info = qdb::FindKindInfo(kind);
    return info != nullptr && info->fCase;
}

// Does the node own a block of children or cases (a masked switch always
// has its NODE_MASK)?
bool HasBlock(const DB_NODE &n) {
    const uint8_t kind = qdb::NodeKindOf(n);
    if (IsCaseKind(kind)) return false;
    switch (qdb::SuccessorsOf(kind)) {
    case qdb::Successors::None: return false;
    case qdb::Successors::MaskedCases: return true;
    // A node with a count of 0 has no block, so its argument must not be looked up in blockOwner,
    // where it could match a block that belongs to another node.
    default: return qdb::NodeLo(n) > 0;
    }
}

bool IsSwitch(uint8_t kind) {
    const qdb::Successors shape = qdb::SuccessorsOf(kind);
    return shape == qdb::Successors::Cases || shape == qdb::Successors::MaskedCases;
}

// First case index of a switch (through its mask), or false.
bool FirstCase(DumpState &st, uint32_t n, uint32_t &first) {
    // The run comes from NodeSuccessors, so a masked switch yields the index of its first case and
    // not that of its mask. Both passes go through this function and therefore agree on where the
    // cases start.
    const qdb::SuccessorRun run = qdb::NodeSuccessors(st.im, At(st, n));
    if (!run.fValid) return Fail(st, NodeText(n) + ": masked switch without its NODE_MASK");
    if (!qdb::RunInNodes(st.im, run))
        return Fail(st, NodeText(n) + ": cases run past the node table");
    first = run.first;
    return true;
}

// True when case i continues the group of case i-1 (same kind, same target).
bool ContinuesGroup(const DumpState &st, uint32_t first, uint32_t i) {
    if (i == 0) return false;
    // Defaults and ranges do not continue a group, even with the same target. For example, equal
    // cases 1 and 2 with target 40, then 3 with target 41, form two groups: 1, 2 and 3.
    const DB_NODE &a = At(st, first + i - 1), &b = At(st, first + i);
    uint8_t kind = qdb::NodeKindOf(b);
    return (kind == qdb::NODE_CASE_EQUAL || kind == qdb::NODE_CASE_STRING) &&
           qdb::NodeKindOf(a) == kind && qdb::NodeArg(a) == qdb::NodeArg(b);
}

// ---- Pass 1: walk in layout order, count uses ----

bool VisitDirect(DumpState &st, uint32_t n);
bool VisitSlot(DumpState &st, uint32_t s);

// The placement itself counts as the first use, so a node is shared exactly when its count reaches
// 2. Callers test placed first; placing a node twice would reset its count and list it twice in
// placedOrder.
void Place(DumpState &st, uint32_t n) {
    st.placed[n] = 1;
    st.refs[n] = 1;
    st.placedIn[n] = st.group;
    st.placedOrder.push_back(n);
}

bool VisitNested(DumpState &st, uint32_t h);

// Every descent into a node passes through here, so this one counter bounds the recursion of the
// first pass. It is lowered again on failure too.
bool VisitBody(DumpState &st, uint32_t h) {
    if (st.depth >= kMaxDumpDepth) return Fail(st, NodeText(h) + ": nodes nested too deeply");
    ++st.depth;
    bool ok = VisitNested(st, h);
    --st.depth;
    return ok;
}

// Walks what lies below a node that has just been placed: the slots of a child block, or the
// target of each case group. Leaves return true with nothing to visit. The run checks made here
// are what lets the printing pass index the same blocks again.
bool VisitNested(DumpState &st, uint32_t h) {
    const DB_NODE &node = At(st, h);
    uint8_t kind = qdb::NodeKindOf(node);
    uint32_t lo = qdb::NodeLo(node);
    if (IsCaseKind(kind))
        return Fail(st,
                    NodeText(h) + ": " + qdb::kKindInfo[kind].pszName + " cannot stand as a node");
    const qdb::SuccessorRun run = qdb::NodeSuccessors(st.im, node);
    if (run.shape == qdb::Successors::Children) {
        if (run.count == 0) return true;
        if (!qdb::RunInNodes(st.im, run))
            return Fail(st, NodeText(h) + ": children run past the node table");
        // The owner is entered before the children are visited and the first entry stays. A slot
        // met later with the same block is then seen as a copy of h.
        st.blockOwner.try_emplace(run.first, h);
        for (uint32_t i = 0; i < run.count; ++i) {
            if (!VisitSlot(st, run.first + i)) return false;
        }
        return true;
    }
    if (!IsSwitch(kind)) return true;
    uint32_t first = 0;
    if (!FirstCase(st, h, first)) return false;
    // The key is the node's argument and not the first case, because VisitSlot looks blocks up by
    // argument. For a masked switch the argument is the index of its mask node.
    st.blockOwner.try_emplace(qdb::NodeArg(node), h);
    for (uint32_t i = 0; i < lo; ++i) {
        const DB_NODE &c = At(st, first + i);
        const qdb::KindInfo *info = qdb::FindKindInfo(qdb::NodeKindOf(c));
        if (info == nullptr || !info->fCase) return Fail(st, NodeText(first + i) + ": not a case");
        // PrintSwitch writes one target for the whole group, so the target counts as one use.
        // Counting it once per case would give a name to a node that is written in one place only.
        if (ContinuesGroup(st, first, i)) continue;
        if (!VisitDirect(st, qdb::NodeArg(c))) return false;
    }
    return true;
}

// Visits a node named by index: a case target, a key root or a sequence entry. The index comes
// straight from the image, so it is checked here before anything reads the node.
bool VisitDirect(DumpState &st, uint32_t n) {
    if (n >= st.im.cNodes)
        return Fail(st, "reference to node " + std::to_string(n) + " beyond the node table");
    if (st.placed[n]) {
        ++st.refs[n];
        return true;
    }
    // The node is marked before its body is walked. A reference back to it from inside then only
    // raises its count and ends there, instead of recursing again; the count of 2 or more also
    // makes the printed reference a name.
    Place(st, n);
    return VisitBody(st, n);
}

// Visits a node that stands inside its parent's block. Such a slot may be a copy of a node placed
// elsewhere, which shows only by the two having the same block.
bool VisitSlot(DumpState &st, uint32_t s) {
    const DB_NODE &node = At(st, s);
    if (HasBlock(node)) {
        auto it = st.blockOwner.find(qdb::NodeArg(node));
        // Another owner of the block means that this slot is a copy. If node 5 owns the block at
        // 30 and slot 12 also points to 30, copyOf[12] becomes 5 and node 5 gains a use, which
        // gives it a name. The slot itself is not placed.
        if (it != st.blockOwner.end() && it->second != s) {
            st.copyOf[s] = it->second;
            ++st.refs[it->second];
            return true;
        }
    }
    if (st.placed[s]) {
        ++st.refs[s];
        // The slot was already reached by a direct reference and is its own home. Pointing copyOf
        // at itself makes PrintSlot write the name, which exists because the count is now at least
        // 2.
        st.copyOf[s] = s;
        return true;
    }
    Place(st, s);
    return VisitBody(st, s);
}

// Fixes the order of everything the dump writes: groups of keys with the same root, in the order
// their first keys appear, then the sequences. A node that no key or sequence leads to is not
// placed and gets no definition.
bool VisitAll(DumpState &st) {
    const DB_IMAGE &im = st.im;
    std::map<uint32_t, size_t> groupOf;
    for (uint32_t i = 0; i < im.cKeys; ++i) {
        uint32_t root = im.pKeyNodes[i];
        // The map gives each root its position in keyGroups, so keys with one root are gathered
        // into one statement even when other keys stand between them. Their order within the group
        // is that of the key table.
        auto [it, fresh] = groupOf.try_emplace(root, st.keyGroups.size());
        if (fresh) st.keyGroups.push_back({root, {}});
        st.keyGroups[it->second].second.push_back(static_cast<uint16_t>(im.pKeys[i]));
    }
    for (const auto &group : st.keyGroups) {
        st.group = static_cast<uint32_t>(st.groupLabels.size());
        // The first two characters of HexKey are dropped, which leaves labels of the form k1001.
        // The label has to be added before the visit, since placed nodes record its index through
        // st.group.
        st.groupLabels.push_back("k" + HexKey(group.second[0]).substr(2));
        if (!VisitDirect(st, group.first)) return false;
    }
    for (uint32_t i = 0; i < im.cSeqs; ++i) {
        st.group = static_cast<uint32_t>(st.groupLabels.size());
        st.groupLabels.push_back("s" + HexKey(im.pSeqKeys[i]).substr(2));
        int64_t start = im.pSeqStarts[i];
        // Checked in 64 bits, with negative starts refused. With 10 sequence nodes, start 8 and
        // count 2 pass, while count 3 fails. PrintKeysAndSequences relies on this and does not
        // check the run again.
        if (start < 0 || start + im.pSeqCounts[i] > im.cSeqNodes)
            return Fail(st, "sequence entry " + std::to_string(i) +
                                " runs past the sequence node list");
        for (uint32_t j = 0; j < im.pSeqCounts[i]; ++j) {
            if (!VisitDirect(st, im.pSeqNodes[start + j])) return false;
        }
    }
    return true;
}

// Shared nodes are named after the key statement or sequence that placed
// them ("k1001" for a key's own tree, "k1001_2" for the second shared node
// inside it), so names stay put when unrelated trees change.
void NameShared(DumpState &st) {
    st.names.assign(st.im.cNodes, std::string());
    for (const auto &group : st.keyGroups) {
        uint32_t root = group.first;
        // Roots get their names first, so a shared root takes the plain key label. The loop below
        // skips nodes that already have a name, and such a root uses up no number of its group.
        if (st.refs[root] >= 2 && st.names[root].empty())
            st.names[root] = "k" + HexKey(group.second[0]).substr(2);
    }
    std::vector<uint32_t> counts(st.groupLabels.size(), 0);
    for (uint32_t n : st.placedOrder) {
        // A node with a single use stays without a name, and an empty name is what tells
        // PrintDirect to write it in place.
        if (st.refs[n] < 2 || !st.names[n].empty()) continue;
        uint32_t g = st.placedIn[n];
        st.names[n] = st.groupLabels[g] + "_" + std::to_string(++counts[g]);
    }
}

// ---- Pass 2: write the text ----

std::string Indent(int depth) {
    return std::string(static_cast<size_t>(depth) * 4, ' ');
}

// Works on single bytes, not characters: whatever lies outside printable ASCII becomes a two-digit
// escape. The two UTF-8 bytes of an accented letter, for instance, come out as two escapes. No
// bytes at all give an empty pair of quotes.
std::string QuoteText(const uint8_t *p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        switch (c) {
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '\\': s += "\\\\"; break;
        case '"': s += "\\\""; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                s += static_cast<char>(c);
            } else {
                s += "\\x" + HexDigits(c, 2);
            }
        }
    }
    return s + "\"";
}

// A text leaf's UTF-16 units as a quoted UTF-8 text: control characters as
// escapes, everything else as itself. A unit that is half of no pair cannot
// be written; it becomes U+FFFD (the dump is then not exact).
std::string QuoteUnits(const std::vector<int64_t> &values) {
    std::u16string units;
    for (const int64_t v : values)
        units.push_back(static_cast<char16_t>(v)); // the pool holds 16-bit units
    std::string s = "\"";
    for (size_t i = 0; i < units.size();) {
        const qdbapi::decode::Utf16Step step = qdbapi::decode::NextUtf16(units, i);
        // The step is taken before the switch, whose escape branches continue the loop; stepping
        // at the end would leave them on the same unit for good. A surrogate pair advances by two
        // units.
        i += step.length;
        const uint32_t cp = step.valid ? step.cp : qdbapi::decode::kReplacement;
        switch (cp) {
        case '\n': s += "\\n"; continue;
        case '\r': s += "\\r"; continue;
        case '\t': s += "\\t"; continue;
        case '\\': s += "\\\\"; continue;
        case '"': s += "\\\""; continue;
        default: break;
        }
        // Besides the ASCII control characters this takes DEL and the range 0x80 to 0x9F, which
        // are control characters in Unicode as well. U+0085, for example, is written as an escape,
        // while U+00A0 is written as itself.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            s += "\\u{" + HexDigits(cp, 2) + "}";
        } else {
            (void)qdbapi::decode::AppendUtf8(cp, s); // a scalar value by now
        }
    }
    return s + "\"";
}

// A newline counts as text so that several lines can form one item; QuoteText writes it as an
// escape. A tab or carriage return ends the run, although QuoteText could write those too.
bool Printable(uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n';
}

// The length is compared first, so memcmp reads no more than the n bytes that remain.
bool StartsWith(const uint8_t *p, size_t n, const uint8_t *q, size_t m) {
    return n >= m && std::memcmp(p, q, m) == 0;
}

std::string ByteItemsOf(const uint8_t *p, size_t n, int depth);

// A control text (header, start line, lines, end line) at p, or 0.
size_t MatchControl(const uint8_t *p, size_t n, std::string &item) {
    uint8_t header[qdb::kControlHeaderSize];
    qdb::WriteControlHeader(header, qdb::kControlStartParam);
    const auto *start = reinterpret_cast<const uint8_t *>(qdb::kControlStart);
    const auto *end = reinterpret_cast<const uint8_t *>(qdb::kControlEnd);
    size_t startSize = sizeof qdb::kControlStart - 1, endSize = sizeof qdb::kControlEnd - 1;
    // The order of the two tests matters: the first proves that n is at least the header size,
    // without which the subtraction in the second would wrap round.
    if (!StartsWith(p, n, header, sizeof header) ||
        !StartsWith(p + sizeof header, n - sizeof header, start, startSize))
        return 0;
    std::vector<std::string> lines;
    size_t at = sizeof header + startSize;
    while (at < n) {
        // The end line is looked for before each ordinary line, so it is not taken for one. Any
        // other line must end in a newline; if one does not, or the value runs out before an end
        // line, the match is given up and item stays untouched.
        if (StartsWith(p + at, n - at, end, endSize)) {
            item = "control(";
            for (size_t i = 0; i < lines.size(); ++i)
                item += (i ? ", " : "") + lines[i];
            item += ")";
            return at + endSize;
        }
        size_t eol = at;
        while (eol < n && p[eol] != '\n')
            ++eol;
        if (eol == n) return 0;
        lines.push_back(QuoteText(p + at, eol - at));
        at = eol + 1;
    }
    return 0;
}

// A raster command whose parameters lie inside the value, or 0.
size_t MatchRaster(const uint8_t *p, size_t n, int depth, std::string &item) {
    if (n < qdb::kRasterFrameSize || p[0] != qdb::kEsc || p[1] != qdb::kRasterIntroducer) return 0;
    uint8_t letter = p[2];
    // The letter is written between single quotes, so the quote and the backslash are left out, as
    // is anything that is not a visible ASCII character.
    if (letter < 0x21 || letter >= 0x7F || letter == '\'' || letter == '\\') return 0;
    // The count is stored low byte first: the bytes 0x2C 0x01 give 44 + 256 = 300.
    size_t count = p[3] | (size_t{p[4]} << 8);
    // The parameters are themselves split into items, which may hold further commands. The depth
    // limit bounds that recursion; a command nested more deeply is left to the other forms or to
    // hexadecimal.
    if (qdb::kRasterFrameSize + count > n || depth > 4) return 0;
    item = std::string("esc('") + static_cast<char>(letter) + "'";
    if (count > 0) item += ", " + ByteItemsOf(p + qdb::kRasterFrameSize, count, depth + 1);
    item += ")";
    return qdb::kRasterFrameSize + count;
}

// A page-format command that one of the page-format functions builds
// exactly, or 0.
size_t MatchPageFormat(const uint8_t *p, size_t n, std::string &item) {
    // The text is made from the call that was found, and the match always covers the fixed size of
    // one command, whatever follows it.
    PageFormatCall call;
    if (!FindPageFormatCall(p, n, call)) return 0;
    item = PageFormatCallText(call);
    return qdb::kPageFormatSize;
}

// One recognised item at p (control text, trailer, page-format command,
// raster command, a run of zeros or of text), or 0 when the byte at p is
// best written in hex.
size_t MatchItem(const uint8_t *p, size_t n, int depth, std::string &item) {
    // The first form that matches wins, so forms tied to exact bytes are tried before runs of
    // zeros and of text. Changing the order can change how an image is written.
    if (size_t m = MatchControl(p, n, item)) return m;
    if (size_t m = MatchPageFormat(p, n, item)) return m;
    uint8_t trailer[qdb::kControlHeaderSize];
    qdb::WriteControlHeader(trailer, qdb::kControlTrailerParam);
    if (StartsWith(p, n, trailer, sizeof trailer)) {
        item = "control_trailer()";
        return sizeof trailer;
    }
    if (size_t m = MatchRaster(p, n, depth, item)) return m;
    size_t zeros = 0;
    while (zeros < n && p[zeros] == 0)
        ++zeros;
    // Shorter runs of zeros stay in hexadecimal: seven zeros become seven 00 pairs, eight become
    // zeros(8).
    if (zeros >= 8) {
        item = "zeros(" + std::to_string(zeros) + ")";
        return zeros;
    }
    size_t text = 0;
    while (text < n && Printable(p[text]))
        ++text;
    // Fewer than four printable bytes are more likely to be binary data that happens to look like
    // text, so they are left to the hexadecimal form.
    if (text >= 4) {
        item = QuoteText(p, text);
        return text;
    }
    return 0;
}

// A byte value as items separated by blanks; bytes nothing else describes
// are gathered into hexadecimal texts.
std::string ByteItemsOf(const uint8_t *p, size_t n, int depth) {
    std::string s, hex;
    auto add = [&](const std::string &item) { s += (s.empty() ? "" : " ") + item; };
    auto flush = [&]() {
        if (!hex.empty()) add("x\"" + hex + "\"");
        hex.clear();
    };
    for (size_t i = 0; i < n;) {
        std::string item;
        if (size_t m = MatchItem(p + i, n - i, depth, item)) {
            // The gathered hexadecimal bytes come before the item in the value, so they must be
            // written first. The bytes 01 02 followed by ABCD give x"01 02" and then "ABCD".
            flush();
            add(item);
            i += m;
            continue;
        }
        hex += (hex.empty() ? "" : " ") + HexDigits(p[i], 2);
        ++i;
    }
    // Bytes gathered after the last recognised item are still waiting here and would otherwise be
    // lost.
    flush();
    return s;
}

std::string ByteItems(const uint8_t *p, size_t n) {
    std::string s = ByteItemsOf(p, n, 0);
    return s.empty() ? "[ ]" : "[ " + s + " ]";
}

// Case values are stored as 32-bit patterns and written as signed numbers: 0xFFFFFFFF becomes -1.
std::string Signed32(uint32_t v) {
    return std::to_string(static_cast<int32_t>(v));
}

// The stored elements of a pool leaf as numbers (signed kinds sign-extended),
// or false when they lie outside their pool.
bool LeafElements(const DB_IMAGE &im, uint8_t kind, uint32_t arg, uint32_t lo,
                  std::vector<int64_t> &out) {
    out.clear();
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass the checks
    // below: 0xFFFFFFFF + 2 stays above every 32-bit count.
    uint64_t end = uint64_t{arg} + lo;
    // An empty leaf reads nothing, so its offset is not checked and its pool may be absent.
    if (lo == 0) return true;
    switch (qdb::kKindInfo[kind].pool) {
    case qdb::Pool::Bytes:
        if (im.pBytes == nullptr || end > im.cBytes) return false;
        for (uint32_t i = 0; i < lo; ++i) {
            int64_t b = im.pBytes[arg + i];
            // Bytes are stored unsigned. In an int8 leaf 0x80 becomes 128 - 256 = -128 and 0x7F
            // stays 127; other kinds keep the stored value.
            out.push_back(kind == qdb::LEAF_INT8 && b >= 0x80 ? b - 0x100 : b);
        }
        return true;
    case qdb::Pool::Shorts:
        if (im.pShorts == nullptr || end > im.cShorts) return false;
        for (uint32_t i = 0; i < lo; ++i) {
            int64_t v = im.pShorts[arg + i];
            // The same step for 16 bits: 0xFFFE in an int16 leaf becomes 65534 - 65536 = -2.
            out.push_back(kind == qdb::LEAF_INT16 && v >= 0x8000 ? v - 0x10000 : v);
        }
        return true;
    case qdb::Pool::Ints:
        if (im.pInts == nullptr || end > im.cInts) return false;
        for (uint32_t i = 0; i < lo; ++i)
            out.push_back(im.pInts[arg + i]);
        return true;
    case qdb::Pool::None: break;
    }
    return false;
}

// Writes one leaf as its type word, its key and its value. The kinds with a form of their own
// return early, and the plain number kinds share the list at the end.
bool LeafText(DumpState &st, uint32_t n, std::string &out) {
    const DB_NODE &node = At(st, n);
    uint8_t kind = qdb::NodeKindOf(node);
    uint32_t lo = qdb::NodeLo(node);
    std::string key = HexKey(qdb::NodeHi(node));
    // Here the low field is a generator subtype and not an element count, so this kind must return
    // before LeafElements reads it as a length. A subtype without a name is written as its number.
    if (kind == qdb::LEAF_GENERATED) {
        out = "generated " + key + " " +
              (qdb::IsGeneratorSubtype(lo) ? std::string(qdb::FindGeneratorName(lo))
                                           : std::to_string(lo));
        return true;
    }
    std::vector<int64_t> values;
    if (!LeafElements(st.im, kind, qdb::NodeArg(node), lo, values))
        return Fail(st, NodeText(n) + ": leaf value runs past its pool");
    if (kind == qdb::LEAF_BYTES) {
        std::vector<uint8_t> bytes(values.begin(), values.end());
        out = "bytes " + key + " " + ByteItems(bytes.data(), bytes.size());
        return true;
    }
    if (kind == qdb::LEAF_WIDE_TEXT || kind == qdb::LEAF_WIDE_TEXT16) {
        // The quoted form does not show the closing NUL, so it is taken off here. A value without
        // one is refused, because its text would look the same as that of a value that has it.
        if (values.empty() || values.back() != 0)
            return Fail(st, NodeText(n) + ": text without its NUL");
        values.pop_back();
        out = "wtext " + key + " " + QuoteUnits(values);
        return true;
    }
    // Indexed by the kind's number, so the order follows the numbering of the leaf kinds. Bytes,
    // wide texts and generated values have returned above; a new kind that reaches this point
    // needs an entry.
    static constexpr const char *kTypeNames[] = {"",      "",      "int32", "int8",
                                                 "int16", "uint8", "uint16"};
    out = std::string(kTypeNames[kind]) + " " + key + " [";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + std::to_string(values[i]);
    out += "]";
    return true;
}

bool PrintDirect(DumpState &st, uint32_t n, int depth, std::string &out);
bool PrintBody(DumpState &st, uint32_t n, int depth, std::string &out);

// Writes a slot of a block. A copy is written as the name of its home, which has one because
// VisitSlot counted the copy as a further use.
bool PrintSlot(DumpState &st, uint32_t s, int depth, std::string &out) {
    if (st.copyOf[s] != kNone) {
        out += "@" + st.names[static_cast<size_t>(st.copyOf[s])];
        return true;
    }
    return PrintDirect(st, s, depth, out);
}

// Writes a use of a node: its name if it is shared, otherwise its whole body in place. Since every
// node on a reference cycle that is entered again has a name, printing does not recurse without
// end.
bool PrintDirect(DumpState &st, uint32_t n, int depth, std::string &out) {
    if (!st.names[n].empty()) {
        out += "@" + st.names[n];
        return true;
    }
    return PrintBody(st, n, depth, out);
}

// Writes a block in braces for sequences, conditions and their when branches. VisitNested has
// already checked that the run lies inside the node table.
bool PrintChildren(DumpState &st, uint32_t n, int depth, std::string &out) {
    const DB_NODE &node = At(st, n);
    const qdb::SuccessorRun run = qdb::NodeSuccessors(st.im, node);
    uint32_t first = run.first, lo = run.count;
    bool inIf = qdb::NodeKindOf(node) == qdb::NODE_IF_SETTING;
    out += "{\n";
    for (uint32_t i = 0; i < lo; ++i) {
        uint32_t c = first + i;
        out += Indent(depth + 1);
        if (qdb::NodeKindOf(At(st, c)) == qdb::NODE_WHEN) {
            if (!inIf) return Fail(st, NodeText(c) + ": NODE_WHEN outside NODE_IF_SETTING");
            // A when branch can be written only inside its condition and has no form as a named
            // subtree, so one that is used in several places ends the dump.
            if (st.copyOf[c] != kNone || !st.names[c].empty())
                return Fail(st, NodeText(c) + ": shared NODE_WHEN cannot be written as source");
            out += "when " + std::to_string(qdb::NodeHi(At(st, c))) + " ";
            if (!PrintChildren(st, c, depth + 1, out)) return false;
        } else if (!PrintSlot(st, c, depth + 1, out)) {
            return false;
        }
        out += "\n";
    }
    out += Indent(depth) + "}";
    return true;
}

bool PrintSwitch(DumpState &st, uint32_t n, int depth, std::string &out) {
    const DB_NODE &node = At(st, n);
    uint8_t kind = qdb::NodeKindOf(node);
    uint32_t hi = qdb::NodeHi(node), lo = qdb::NodeLo(node), first = 0;
    if (!FirstCase(st, n, first)) return false;
    switch (kind) {
    case qdb::NODE_SWITCH_SETTING: out += "switch setting " + std::to_string(hi); break;
    case qdb::NODE_SWITCH_MASKED: {
        // The mask is the node at the switch's own argument, ahead of the cases. FirstCase has
        // already refused a switch without it.
        out += "switch setting " + std::to_string(hi) + " & 0x" +
               HexDigits(qdb::NodeData(At(st, qdb::NodeArg(node))), 1);
        break;
    }
    case qdb::NODE_SWITCH_STRING: out += "switch string " + std::to_string(hi); break;
    case qdb::NODE_SWITCH_PRINTER_DATA: out += "switch printerdata " + std::to_string(hi); break;
    default:
        // The source form of a country switch has no place for a selector number, so a different
        // one would be lost without notice; the dump is refused instead.
        if (hi != qdb::kCountrySelector)
            return Fail(st, NodeText(n) + ": country switch without the country selector");
        out += "switch country";
        break;
    }
    out += " {\n";
    for (uint32_t i = 0; i < lo;) {
        const DB_NODE &c = At(st, first + i);
        uint8_t ck = qdb::NodeKindOf(c);
        out += Indent(depth + 1);
        uint32_t next = i + 1;
        // Moves next to the first case after the group, by the same rule VisitNested used to count
        // targets. For defaults and ranges it stays at i + 1.
        while (next < lo && ContinuesGroup(st, first, next))
            ++next;
        if (ck == qdb::NODE_CASE_DEFAULT) {
            out += "default: ";
        } else if (ck == qdb::NODE_CASE_RANGE) {
            uint32_t at = qdb::NodeData(c);
            // A range takes two neighbouring ints, low then high, so the second must exist too.
            // With 10 ints in the pool, index 8 is accepted and index 9 refused.
            if (st.im.pInts == nullptr || uint64_t{at} + 1 >= st.im.cInts)
                return Fail(st, NodeText(first + i) + ": range bounds beyond the int pool");
            out += "case " + std::to_string(st.im.pInts[at]) + ".." +
                   std::to_string(st.im.pInts[at + 1]) + ": ";
        } else if (ck == qdb::NODE_CASE_EQUAL || ck == qdb::NODE_CASE_STRING) {
            // String cases belong in string switches and equal cases in the others; either kind in
            // the wrong switch is refused.
            if ((ck == qdb::NODE_CASE_STRING) != (kind == qdb::NODE_SWITCH_STRING))
                return Fail(st, NodeText(first + i) + ": case kind does not suit its switch");
            out += "case ";
            for (uint32_t j = i; j < next; ++j) {
                const DB_NODE &cj = At(st, first + j);
                if (j > i) out += ", ";
                if (ck == qdb::NODE_CASE_EQUAL) {
                    out += Signed32(qdb::NodeData(cj));
                    continue;
                }
                // A string case refers to its text through a descriptor node: a bytes leaf with
                // key 0 whose argument and count give an offset and a length in the string table,
                // not in the byte pool.
                uint32_t d = qdb::NodeData(cj);
                if (d >= st.im.cNodes)
                    return Fail(st, NodeText(first + j) + ": descriptor beyond the node table");
                const DB_NODE &desc = At(st, d);
                uint64_t end = uint64_t{qdb::NodeArg(desc)} + qdb::NodeLo(desc);
                if (qdb::NodeKindOf(desc) != qdb::LEAF_BYTES || qdb::NodeHi(desc) != 0 ||
                    st.im.pStrings == nullptr || end > st.im.cbStrings)
                    return Fail(st, NodeText(d) + ": bad string descriptor");
                out += QuoteText(reinterpret_cast<const uint8_t *>(st.im.pStrings) +
                                     qdb::NodeArg(desc),
                                 qdb::NodeLo(desc));
            }
            out += ": ";
        } else {
            return Fail(st, NodeText(first + i) + ": not a case");
        }
        // The target of the group's first case serves for all of them, as ContinuesGroup requires
        // equal targets.
        if (!PrintDirect(st, qdb::NodeArg(c), depth + 1, out)) return false;
        out += "\n";
        i = next;
    }
    out += Indent(depth) + "}";
    return true;
}

// Writes a node in full even if it has a name, which is why definitions call it directly. Nodes
// below it go through PrintSlot or PrintDirect and may appear as names.
bool PrintBody(DumpState &st, uint32_t n, int depth, std::string &out) {
    const DB_NODE &node = At(st, n);
    uint8_t kind = qdb::NodeKindOf(node);
    const qdb::KindInfo *info = qdb::FindKindInfo(kind);
    if (info == nullptr || kind == qdb::KIND_INVALID)
        return Fail(st, NodeText(n) + ": invalid kind");
    if (info->fLeaf) {
        std::string leaf;
        if (!LeafText(st, n, leaf)) return false;
        out += leaf;
        return true;
    }
    switch (kind) {
    case qdb::NODE_SEQUENCE: return PrintChildren(st, n, depth, out);
    case qdb::NODE_IF_SETTING:
        out += "if setting " + std::to_string(qdb::NodeHi(node)) + " ";
        return PrintChildren(st, n, depth, out);
    // PrintChildren handles the branches of a condition itself, so one arrives here only when
    // something else refers to it.
    case qdb::NODE_WHEN: return Fail(st, NodeText(n) + ": NODE_WHEN outside NODE_IF_SETTING");
    default: break;
    }
    if (IsSwitch(kind)) return PrintSwitch(st, n, depth, out);
    return Fail(st, NodeText(n) + ": " + info->pszName + " cannot stand as a node");
}

bool PrintKeysAndSequences(DumpState &st, std::string &out) {
    for (const auto &[root, keys] : st.keyGroups) {
        out += "key ";
        for (size_t i = 0; i < keys.size(); ++i)
            out += (i ? ", " : "") + HexKey(keys[i]);
        out += " = ";
        if (!PrintDirect(st, root, 0, out)) return false;
        out += "\n\n";
    }
    for (uint32_t i = 0; i < st.im.cSeqs; ++i) {
        out += "sequence " + HexKey(st.im.pSeqKeys[i]) + " {\n";
        // The narrowing loses nothing, because VisitAll has refused starts that are negative or
        // lie past the node list.
        auto start = static_cast<uint32_t>(st.im.pSeqStarts[i]);
        for (uint32_t j = 0; j < st.im.pSeqCounts[i]; ++j) {
            out += Indent(1);
            if (!PrintDirect(st, st.im.pSeqNodes[start + j], 1, out)) return false;
            out += "\n";
        }
        out += "}\n\n";
    }
    return true;
}

// One function serves the four record types: each keeps its bytes in an array ab, whose size sets
// how many bytes a line holds.
template <typename Record>
void PrintRecords(const Record *p, uint32_t n, char table, std::string &out) {
    if (n == 0 || p == nullptr) return;
    out += std::string("mode_records ") + table + " {\n";
    for (uint32_t i = 0; i < n; ++i)
        out += Indent(1) + ByteItems(p[i].ab, sizeof p[i].ab) + "\n";
    out += "}\n\n";
}

bool PrintTables(DumpState &st, std::string &out) {
    const DB_IMAGE &im = st.im;
    for (uint32_t g = 0; g < im.cMapGroups; ++g) {
        // Held in 64 bits, so the sum below cannot wrap round before it is compared with the
        // number of entries.
        uint64_t start = im.pMapStarts[g], count = im.pMapCounts[g];
        if (start + count > im.cMapItems)
            return Fail(st, "item-name map group " + std::to_string(g) + " runs past the entries");
        out += "itemmap setting " + std::to_string(im.pMapSettingIds[g]) + " {\n";
        for (uint64_t i = start; i < start + count; ++i)
            out += Indent(1) + std::to_string(im.pMapItemIds[i]) + ": " +
                   std::to_string(im.pMapNameIds[i]) + "\n";
        out += "}\n\n";
    }
    PrintRecords(im.pModeRecordsA, im.cModeRecordsA, 'A', out);
    PrintRecords(im.pModeRecordsB, im.cModeRecordsB, 'B', out);
    PrintRecords(im.pModeRecordsC, im.cModeRecordsC, 'C', out);
    PrintRecords(im.pModeRecordsD, im.cModeRecordsD, 'D', out);
    if (im.cModeSelectors > 0 && im.pModeSelectors != nullptr) {
        // The heading goes into the dump as a comment line of the source form. It must list the
        // settings in the order the fields are written below, or it would mislead whoever edits
        // the dump.
        out += "mode_selectors {\n    # setting 4, 9, 5, 8, 6, 81 -> record A, B, C, D\n";
        for (uint32_t i = 0; i < im.cModeSelectors; ++i) {
            const DB_MODE_SELECTOR &s = im.pModeSelectors[i];
            out += Indent(1) + std::to_string(s.nSetting4) + ", " + std::to_string(s.nSetting9) +
                   ", " + std::to_string(s.nSetting5) + ", " + std::to_string(s.nSetting8) + ", " +
                   std::to_string(s.nSetting6) + ", " + std::to_string(s.nSetting81) + " -> " +
                   std::to_string(s.wRecordA) + ", " + std::to_string(s.wRecordB) + ", " +
                   std::to_string(s.wRecordC) + ", " + std::to_string(s.wRecordD) + "\n";
        }
        out += "}\n";
    }
    return true;
}

// Has to run before VisitAll, because the passes index these tables without testing their
// pointers. The value pools, the string table and the mode tables are not covered here; they are
// tested where they are read.
bool TablesPresent(DumpState &st) {
    const DB_IMAGE &im = st.im;
    if ((im.cNodes && !im.pNodes) || (im.cKeys && (!im.pKeys || !im.pKeyNodes)) ||
        (im.cSeqs && (!im.pSeqKeys || !im.pSeqCounts || !im.pSeqStarts)) ||
        (im.cSeqNodes && !im.pSeqNodes) ||
        (im.cMapGroups && (!im.pMapSettingIds || !im.pMapCounts || !im.pMapStarts)) ||
        (im.cMapItems && (!im.pMapItemIds || !im.pMapNameIds)))
        return Fail(st, "a table with a count has no data");
    return true;
}

} // namespace

// On failure the text stays empty and errors says why. A true result means only that a text was
// written; whether it gives back the same image is told by exact.
bool DumpImage(const DB_IMAGE &image, std::string &text, bool &exact,
               std::vector<Diagnostic> &errors) {
    text.clear();
    exact = false;
    // The values follow the order of the members in DumpState, so a member added in the middle
    // needs a matching entry here.
    DumpState st{image, errors, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, false, 0};
    if (!TablesPresent(st)) return false;
    st.placed.assign(image.cNodes, 0);
    st.refs.assign(image.cNodes, 0);
    st.copyOf.assign(image.cNodes, kNone);
    st.placedIn.assign(image.cNodes, 0);
    if (!VisitAll(st)) return false;
    NameShared(st);

    std::string out = "# Source form of a database image, written by qdbc --dump.\n\n";
    // Definitions are written in the order of placement. They use PrintBody, since PrintDirect
    // would define a name as a reference to itself.
    for (uint32_t n : st.placedOrder) {
        if (st.names[n].empty()) continue;
        out += "node " + st.names[n] + " = ";
        if (!PrintBody(st, n, 0, out)) return false;
        out += "\n\n";
    }
    if (!PrintKeysAndSequences(st, out) || !PrintTables(st, out)) return false;
    text = std::move(out);

    CompiledImage again;
    std::vector<Diagnostic> ignored;
    // The compiler's diagnostics about the dump are dropped: a text that does not compile, or
    // compiles to different tables, only leaves exact false and still reaches the caller.
    exact = CompileText(text, again, ignored, "<dump>") && ImagesEqual(again.image, image);
    return true;
}

} // namespace qdbc
