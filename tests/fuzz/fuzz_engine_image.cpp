// Fuzz target: the engine and the Drv compound queries on arbitrary images
// built from fuzzer bytes: nodes of any kind and field, pools of any size
// (each may be absent), a key table of any keys, and sequence, item-name
// map and print-mode tables of any content. References point only forward,
// so the node graph is acyclic by construction (cycles are a separate,
// tested failure). The engine must never read outside a table or pool,
// answers only its result codes, writes the needed size only with QDB_OK
// and QDB_MORE_DATA, nothing past the caller's buffer, and frees every
// block, also when an allocation fails.
#include "engine/engine.h"
#include "engine/image_verifier.h"
#include "family_query.h"
#include "fuzz_input.h"
#include "image_builder.h"
#include "scripted_platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

using qdb::fuzz::Input;

constexpr uint32_t kUnset = 0xDEADBEEF;
constexpr uint8_t kFill = 0xA5;
constexpr size_t kGuard = 16;

// Keys the library treats specially, and a few plain ones: leaves filter on
// them and queries ask them.
constexpr uint16_t kKeys[] = {0x0001, 0x0002, 0x0008, 0x1001, 0x100C, 0x100D, 0x100E, 0x1010,
                              0x1011, 0x1014, 0x1016, 0x1017, 0x1018, 0x1019, 0x101B, 0x101E,
                              0x1054, 0x2001, 0x3001, 0x4001, 0x6001, 0x5002, 0x5003, 0x5005,
                              0x5006, 0x5007, 0x5008, 0x500B, 0x500C, 0x500E};
// Settings the Drv compound queries read.
constexpr uint16_t kSettings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 28, 81};

uint16_t AnyKey(Input &in) {
    return kKeys[in.Below(std::size(kKeys))];
}

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "promise broken: %s\n", what);
    std::abort();
}

void Require(bool ok, const char *what) {
    if (!ok) Fail(what);
}

const qdb::test::TempSpool &Spool() {
    static const qdb::test::TempSpool spool; // one store for the whole run
    return spool;
}

// A node whose references all lie beyond its own index (or anywhere, for
// string descriptors, which are never walked).
DB_NODE ForwardNode(Input &in, uint32_t self, uint32_t count) {
    const uint8_t kind = in.Byte() % 25;    // includes invalid kinds 0, 23, 24
    const uint32_t span = count + 2 - self; // may reach one or two past the table
    const uint32_t arg = self + 1 + in.Below(span);
    const uint32_t hi = in.Flag() ? kSettings[in.Below(std::size(kSettings))] : in.U16();
    const uint32_t lo = in.Below(6);
    switch (kind) {
    case qdb::LEAF_BYTES:
    case qdb::LEAF_INT32:
    case qdb::LEAF_INT8:
    case qdb::LEAF_INT16:
    case qdb::LEAF_UINT8:
    case qdb::LEAF_UINT16:
    case qdb::LEAF_WIDE_TEXT:
    case qdb::LEAF_WIDE_TEXT16: return qdb::MakeNode(kind, in.Below(40), AnyKey(in), in.Below(40));
    case qdb::LEAF_GENERATED: return qdb::MakeNode(kind, 0, AnyKey(in), in.Below(9));
    case qdb::NODE_CASE_EQUAL:
    case qdb::NODE_CASE_DEFAULT: return qdb::MakeNodeData(kind, arg, in.Below(4));
    case qdb::NODE_CASE_STRING: return qdb::MakeNodeData(kind, arg, in.Below(count + 2));
    case qdb::NODE_CASE_RANGE: return qdb::MakeNodeData(kind, arg, in.Below(12));
    case qdb::NODE_MASK: return qdb::MakeNodeData(kind, arg, in.U32());
    case qdb::NODE_SWITCH_COUNTRY:
        return qdb::MakeNode(kind, arg, in.Flag() ? qdb::kCountrySelector : hi, lo);
    case qdb::NODE_SWITCH_PRINTER_DATA: return qdb::MakeNode(kind, arg, in.Below(4), lo);
    default: return qdb::MakeNode(kind, arg, hi, lo);
    }
}

// Sequence table, item-name map and print-mode tables; any of them may be
// missing, short or pointing anywhere.
void AddDrvTables(Input &in, qdb::test::ImageBuilder &b, uint32_t count) {
    for (uint32_t i = in.Below(4); i > 0; --i) {
        b.seqKeys.push_back(in.Flag() ? static_cast<uint16_t>(0x1018 + in.Below(6)) : in.U16());
        b.seqCounts.push_back(static_cast<uint16_t>(in.Below(5)));
        b.seqStarts.push_back(static_cast<int32_t>(in.Flag() ? in.Below(8) : in.U32()));
    }
    for (uint32_t i = in.Below(8); i > 0; --i)
        b.seqNodes.push_back(in.Below(count + 2));
    for (uint32_t i = in.Below(4); i > 0; --i) {
        b.mapSettingIds.push_back(kSettings[in.Below(std::size(kSettings))]);
        b.mapCounts.push_back(static_cast<uint16_t>(in.Below(6)));
        b.mapStarts.push_back(in.Below(8));
    }
    for (uint32_t i = in.Below(8); i > 0; --i) {
        b.mapItemIds.push_back(static_cast<uint16_t>(in.Below(4)));
        b.mapNameIds.push_back(in.U32());
    }
    if (in.Flag() && !b.mapItemIds.empty()) b.mapNameIds.clear(); // ids without names
    for (uint32_t i = in.Below(3); i > 0; --i) {
        DB_MODE_SELECTOR sel{};
        sel.nSetting4 = static_cast<int16_t>(in.Below(2));
        sel.nSetting9 = static_cast<int16_t>(in.Below(2));
        sel.nSetting5 = static_cast<int16_t>(in.Below(2));
        sel.nSetting8 = static_cast<int16_t>(in.Below(2));
        sel.nSetting6 = static_cast<int16_t>(in.Below(2));
        sel.nSetting81 = static_cast<int16_t>(in.Below(2));
        sel.wRecordA = static_cast<uint16_t>(in.Below(3));
        sel.wRecordB = static_cast<uint16_t>(in.Below(3));
        sel.wRecordC = static_cast<uint16_t>(in.Below(3));
        sel.wRecordD = static_cast<uint16_t>(in.Below(3));
        b.selectors.push_back(sel);
    }
    b.recordsA.resize(in.Below(3), DB_MODE_RECORD_A{{1}});
    b.recordsB.resize(in.Below(3), DB_MODE_RECORD_B{{2}});
    b.recordsC.resize(in.Below(3), DB_MODE_RECORD_C{{3}});
    b.recordsD.resize(in.Below(3), DB_MODE_RECORD_D{{4}});
}

// Does the image verifier accept the image, which has no printer-data or
// country switch?
bool VerifiedWithoutEnvironment(const DB_IMAGE &image) {
    for (uint32_t i = 0; i < image.cNodes; ++i) {
        const uint8_t kind = qdb::NodeKindOf(image.pNodes[i]);
        if (kind == qdb::NODE_SWITCH_PRINTER_DATA || kind == qdb::NODE_SWITCH_COUNTRY) return false;
    }
    std::vector<qdb::VerifyNode> nodes(image.cNodes);
    return qdb::VerifyImage(image, nodes.data(), [](const qdb::ImageFinding &) { return false; })
        .fOk;
}

bool IsResultCode(QDB_RESULT r) {
    return r >= QDB_NO_CONTEXT && r <= QDB_NO_KEY;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    qdb::test::ResetPlatform();
    qdb::test::SetLocaleCountry(in.Flag() ? "49" : nullptr);
    qdb::test::SetSpoolDirectory(Spool().dir);
    qdb::test::SetLocalTime(2001, 3, 2, static_cast<int>(in.Below(24)), 5, 7);
    qdb::test::ImageBuilder b;
    const uint32_t count = 1 + in.Below(48);
    for (uint32_t i = 0; i < count; ++i)
        b.Add(ForwardNode(in, i, count));
    for (uint32_t i = in.Below(40); i > 0; --i)
        b.bytes.push_back(in.Flag() ? static_cast<uint8_t>('A' + in.Below(3)) : in.Byte());
    for (uint32_t i = in.Below(20); i > 0; --i)
        b.shorts.push_back(in.U16());
    for (uint32_t i = in.Below(12); i > 0; --i)
        b.ints.push_back(static_cast<int32_t>(in.U32()));
    for (uint32_t i = in.Below(24); i > 0; --i)
        b.strings.push_back(static_cast<char>('A' + in.Below(3)));
    for (uint32_t i = in.Below(8); i > 0; --i)
        b.Key(AnyKey(in), in.Below(count + 1));
    AddDrvTables(in, b, count);
    DB_IMAGE image = b.Image();
    // An ascending table is searched by halving, as the built-in image is.
    image.fKeysAscending = qdb::KeysStrictlyAscending(image.pKeys, image.cKeys);

    std::vector<int32_t> values(in.Below(100));
    for (int32_t &v : values)
        v = static_cast<int32_t>(in.Flag() ? in.Below(4) : in.U32());
    const char *const words[] = {"A", "AB", "", nullptr, "BA"};
    std::vector<const char *> strings(in.Below(5));
    for (const char *&s : strings)
        s = words[in.Below(5)];
    QDB_CONTEXT ctx{};
    ctx.cValues = static_cast<DWORD>(values.size());
    ctx.pValues = values.empty() ? nullptr : values.data();
    ctx.cStrings = static_cast<DWORD>(strings.size());
    ctx.ppStrings = strings.empty() ? nullptr : strings.data();
    // A printer whose stored data the printer-data switch reads by the name
    // the image gives it ("A", "AB", ... from the byte pool).
    Spool().AddPrinter("P");
    Spool().SetDword("P", "A", in.Below(3));
    if (in.Flag()) ctx.pPrinterName = reinterpret_cast<const WCHAR *>(u"P");

    const uint16_t key = AnyKey(in);
    const uint32_t cbBuf = in.Below(300);
    std::vector<uint8_t> buf(size_t{cbBuf} + kGuard, kFill);
    void *pBuf = in.Flag() ? buf.data() : nullptr;
    uint32_t cbNeeded = kUnset;
    qdb::test::FailAllocationNumber(in.Flag() ? 1 + static_cast<long>(in.Below(3)) : 0);

    qdb::Family family{};
    QDB_RESULT r = QDB_OK;
    if (in.Flag() && qdb::FindFamilyOfKey(key, &family)) {
        r = qdb::RunFamilyQuery(image, family, key, &ctx, cbBuf, pBuf, &cbNeeded);
    } else {
        DB_NODE leaf{};
        const bool lookup = in.Flag();
        r = lookup ? qdb::LookupKey(image, key, &ctx, &leaf)
                   : qdb::EvaluateNode(image, key, &ctx, b.nodes[in.Below(count)], &leaf);
        Require(IsResultCode(r), "unknown result code from the walk");
        // The verifier's oracle: every check of the walk is one it makes, so
        // a key's walk on an image it accepts fails only where the walk
        // reads the environment (which may fail or allocate).
        if (lookup && r == QDB_ERROR)
            Require(!VerifiedWithoutEnvironment(image), "a verified image's walk failed");
        if (r == QDB_OK) r = qdb::FetchLeafValue(image, &ctx, cbBuf, pBuf, &cbNeeded, leaf);
    }
    Require(IsResultCode(r), "unknown result code");
    Require(cbNeeded == kUnset || r == QDB_OK || r == QDB_MORE_DATA, "size written with a failure");
    for (size_t i = cbBuf; i < buf.size(); ++i)
        Require(buf[i] == kFill, "written past the buffer");
    Require(qdb::test::OpenCount() == qdb::test::CloseCount(), "a printer was left open");
    Require(qdb::test::LiveBlocks() == 0, "block left allocated");
    return 0;
}
