// Fuzz target: the six entry points, and the generators behind them, with
// arbitrary keys, contexts, printers (none, opened by name, passed as a
// handle), stored printer data, clock times, buffer sizes and allocation
// failures. Every query is asked three times: a size call, the call under
// test (any buffer, perhaps with one allocation failing), and, when that
// succeeded, the same call again without failures. The library's promises:
//  - one of the eight result codes;
//  - the needed size written only with QDB_OK and QDB_MORE_DATA (list keys
//    only with QDB_MORE_DATA);
//  - the size call and the call under test agree: a buffer of the size
//    reported is enough, a shorter one gets QDB_MORE_DATA with the same size,
//    a failure of the size call is repeated; QDB_OK writes exactly the size
//    reported by the size call (list keys leave the word untouched);
//  - nothing written past the buffer or past the value; a failed plain query
//    writes nothing at all;
//  - an allocation that fails gives QDB_ERROR (the quiet-mode text falls back
//    to its off text with QDB_OK);
//  - the same call answers the same bytes again;
//  - every block freed, every printer opened by name closed, a caller's
//    handle never closed.
#include "engine/db_image.h"
#include "engine/engine.h"
#include "fuzz_input.h"
#include "generators/generators.h"
#include "qdbapi.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using qdb::fuzz::Input;
using qdb::test::AccessFn;

constexpr AccessFn kEntryPoints[] = {QDB_AccessRootDataBase, QDB_AccessDrvDataBase,
                                     QDB_AccessLMDataBase,   QDB_AccessMntDataBase,
                                     QDB_AccessPADataBase,   QDB_AccessSMDataBase};
constexpr uint16_t kFamilyBase[] = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000, 0x6000};
constexpr uint32_t kUnset = 0xDEADBEEF;
constexpr uint8_t kFill = 0xA5;
constexpr size_t kGuard = 16;

// What the database's trees compare against, gathered once from the image:
// the texts of its string cases, the values of its equal cases and "when"
// nodes, and its range bounds, so that inputs reach deep paths.
struct Vocabulary {
    std::vector<std::string> words{""};
    std::vector<int32_t> values{0, 1};
};

Vocabulary GatherVocabulary(const DB_IMAGE &image) {
    Vocabulary v;
    for (uint32_t i = 0; image.pNodes != nullptr && i < image.cNodes; ++i) {
        const DB_NODE &n = image.pNodes[i];
        switch (qdb::NodeKindOf(n)) {
        case qdb::NODE_CASE_EQUAL:
            v.values.push_back(static_cast<int32_t>(qdb::NodeData(n)));
            break;
        case qdb::NODE_WHEN: v.values.push_back(static_cast<int32_t>(qdb::NodeHi(n))); break;
        case qdb::NODE_CASE_RANGE:
            for (uint32_t at = qdb::NodeData(n); at < image.cInts && at <= qdb::NodeData(n) + 1;
                 ++at)
                v.values.push_back(image.pInts[at]);
            break;
        case qdb::NODE_CASE_STRING: {
            if (qdb::NodeData(n) >= image.cNodes || image.pStrings == nullptr) break;
            const DB_NODE &d = image.pNodes[qdb::NodeData(n)];
            if (uint64_t{qdb::NodeArg(d)} + qdb::NodeLo(d) <= image.cbStrings)
                v.words.emplace_back(image.pStrings + qdb::NodeArg(d), qdb::NodeLo(d));
            break;
        }
        default: break;
        }
    }
    return v;
}

const Vocabulary &TheVocabulary() {
    static const Vocabulary v =
        GatherVocabulary(qdb::BuiltinImage()); // read-only after the first call
    return v;
}

bool IsListKey(uint32_t key16) {
    switch (key16) {
    case 0x100C:
    case 0x100D:
    case 0x100E:
    case 0x100F:
    case 0x1010:
    case 0x1011:
    case 0x1012:
    case 0x1013:
    case 0x1014:
    case 0x1016:
    case 0x1017:
    case 0x104D:
    case 0x104E:
    case 0x1051:
    case 0x1054: return true;
    default: return false;
    }
}

bool IsCompoundKey(uint32_t key16) {
    return IsListKey(key16) || (key16 >= 0x1018 && key16 <= 0x101E);
}

bool IsResultCode(QDB_RESULT r) {
    return r >= QDB_NO_CONTEXT && r <= QDB_NO_KEY;
}

const qdb::test::TempSpool &Spool() {
    static const qdb::test::TempSpool spool; // one store for the whole run
    return spool;
}

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "promise broken: %s\n", what);
    std::abort();
}

void Require(bool ok, const char *what) {
    if (!ok) Fail(what);
}

// What one query is: an entry point with a key, or a generator subtype
// called directly (with the working context a query would hand it).
struct Query {
    AccessFn fn = nullptr; // null: the generator
    uint32_t key = 0;
    uint16_t subtype = 0;
    const QDB_CONTEXT *ctx = nullptr;
};

struct Call {
    QDB_RESULT r = 0;
    uint32_t cbNeeded = kUnset;
    std::vector<uint8_t> buf; // cbBuf bytes and a guard behind them
};

Call Ask(const Query &q, uint32_t cbBuf, bool nullBuffer) {
    Call c;
    c.buf.assign(size_t{cbBuf} + kGuard, kFill);
    void *pBuf = nullBuffer ? nullptr : c.buf.data();
    c.r = q.fn != nullptr
              ? qdb::test::CallEntryPoint(q.fn, q.key, q.ctx, cbBuf, pBuf, &c.cbNeeded)
              : qdb::GenerateValue(qdb::BuiltinImage(), q.subtype, q.ctx, cbBuf, pBuf, &c.cbNeeded);
    return c;
}

bool UntouchedFrom(const Call &c, size_t from) {
    for (size_t i = from; i < c.buf.size(); ++i)
        if (c.buf[i] != kFill) return false;
    return true;
}

// The quiet-mode off text.
constexpr char kQuietOff[] =
    "\x1B[K\x02\x00\x00\x1FKXLSTART\nControlMode=Common\nSetSilent=OFF\nKXLEND\n";

void CheckCall(const Call &c, uint32_t cbBuf, bool listKey, bool plain) {
    Require(IsResultCode(c.r), "unknown result code");
    const bool wroteSize = c.cbNeeded != kUnset;
    Require(!wroteSize || c.r == QDB_OK || c.r == QDB_MORE_DATA, "size written with a failure");
    Require(!(wroteSize && c.r == QDB_OK && listKey), "list key wrote its size with QDB_OK");
    Require(UntouchedFrom(c, cbBuf), "written past the buffer");
    if (plain && c.r != QDB_OK) Require(UntouchedFrom(c, 0), "buffer written by a failed query");
    if (plain && c.r == QDB_OK && wroteSize)
        Require(UntouchedFrom(c, c.cbNeeded), "written past the value");
}

// The call under test against the size call made before it, with no
// allocation failing in either. Raw calls on purpose, not the shared
// exchange: this checks the convention itself, with buffers the input
// chooses.
void CheckAgainstSize(const Call &size, const Call &c, uint32_t cbBuf, bool nullBuffer,
                      bool listKey) {
    if (size.r != QDB_OK && size.r != QDB_MORE_DATA) {
        Require(c.r == size.r, "size call and filling call disagree on a failure");
        return;
    }
    Require(size.cbNeeded != kUnset, "size call did not report a size");
    const uint32_t need = size.cbNeeded;
    const bool fits = !nullBuffer && cbBuf >= need;
    if (size.r == QDB_OK) {
        // Only a value of size zero is answered without a buffer.
        Require(need == 0, "answer without a buffer has a size");
        Require(c.r == QDB_OK && c.cbNeeded == 0, "empty answer changed");
        return;
    }
    if (!fits) {
        Require(c.r == QDB_MORE_DATA && c.cbNeeded == need, "short buffer not answered alike");
        return;
    }
    Require(c.r != QDB_MORE_DATA, "the reported size was not enough");
    if (c.r != QDB_OK) return; // a fault found only when copying (generator, pool)
    if (listKey) {
        Require(c.cbNeeded == kUnset, "list key wrote its size with QDB_OK");
        Require(need % sizeof(QDB_ITEM) == 0, "list size is not whole records");
    } else {
        Require(c.cbNeeded == need, "answer size differs from the reported size");
    }
    Require(UntouchedFrom(c, need), "written past the reported size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    qdb::test::ResetPlatform();
    qdb::test::SetSpoolDirectory(Spool().dir);
    Spool().AddPrinter("P");
    qdb::test::SetLocalTime(2001, 1 + static_cast<int>(in.Below(12)),
                            1 + static_cast<int>(in.Below(28)), static_cast<int>(in.Below(24)),
                            static_cast<int>(in.Below(60)), static_cast<int>(in.Below(60)));

    // The key: one of the database's own (perhaps with upper bits set), one
    // near the start of a family range, or anything at all.
    const DB_IMAGE &image = qdb::BuiltinImage();
    size_t family = in.Below(6);
    uint32_t key = 0;
    switch (in.Byte() % 4) {
    case 0:
    case 1:
        if (image.pKeys != nullptr && image.cKeys > 0) {
            key = static_cast<uint16_t>(image.pKeys[in.Below(image.cKeys)]);
            for (size_t f = 0; f < 6; ++f)
                if ((key & 0xF000u) == kFamilyBase[f]) family = f;
            if (in.Flag()) key |= in.U32() << 16;
            break;
        }
        [[fallthrough]];
    case 2: key = kFamilyBase[family] + in.Below(0x80); break;
    default: key = in.U32();
    }

    const Vocabulary &words = TheVocabulary();
    std::vector<int32_t> values(in.Below(120));
    for (int32_t &v : values)
        v = in.Flag() ? words.values[in.Below(static_cast<uint32_t>(words.values.size()))]
                      : static_cast<int32_t>(in.U32());
    std::vector<std::string> texts(in.Below(10));
    std::vector<const char *> strings;
    for (std::string &t : texts) {
        const uint8_t how = in.Byte() % 4;
        t = how == 0 ? in.Text(40)
                     : words.words[in.Below(static_cast<uint32_t>(words.words.size()))];
        strings.push_back(how == 3 ? nullptr : t.c_str());
    }
    QDB_CONTEXT ctx{};
    ctx.cValues = static_cast<DWORD>(values.size());
    ctx.pValues = values.empty() || in.Byte() == 0 ? nullptr : values.data();
    ctx.cStrings = static_cast<DWORD>(strings.size());
    ctx.ppStrings = strings.empty() || in.Byte() == 0 ? nullptr : strings.data();

    // The printer: none, a name (the store's printer or one that cannot be
    // opened), or a handle the caller opened itself.
    std::u16string name;
    bool callerHandle = false;
    switch (in.Byte() % 5) {
    case 0: break;
    case 1: name = u"P"; break;
    case 2: name = u".."; break;
    case 3: callerHandle = true; break;
    default:
        for (int i = in.Byte() % 8; i > 0; --i)
            name.push_back(static_cast<char16_t>(in.U16() | 1));
    }
    if (!name.empty()) ctx.pPrinterName = reinterpret_cast<const WCHAR *>(name.c_str());
    if (callerHandle) {
        std::u16string own = u"P";
        if (!OpenPrinterW(reinterpret_cast<LPWSTR>(own.data()), &ctx.hPrinter, nullptr))
            Fail("store printer did not open");
        if (in.Flag()) ctx.pPrinterName = reinterpret_cast<const WCHAR *>(u"..");
    }

    // Printer data: the parallel-port choice and the quiet period, each
    // absent or of 0 to 8 bytes.
    for (const char *value : {"VekUI_CustomECPMode", "VekUI_SilentModeTime"}) {
        std::vector<uint8_t> stored(in.Below(9));
        for (uint8_t &b : stored)
            b = in.Byte();
        if (in.Flag())
            Spool().SetValue("P", value, stored);
        else
            Spool().RemoveValue("P", value);
    }

    // A generator asked directly, as a fetch would, on the working context
    // a query hands it (the quiet-mode text is stored under no key).
    Query q{kEntryPoints[family], key, 0, &ctx};
    QDB_CONTEXT work = ctx;
    HANDLE hOpened = nullptr;
    if (in.Byte() % 8 == 0) {
        q.fn = nullptr;
        q.subtype = static_cast<uint16_t>(in.Flag() ? uint32_t{qdb::GEN_QUIET_MODE} : in.Below(9));
        if (work.hPrinter == nullptr && work.pPrinterName != nullptr &&
            OpenPrinterW(const_cast<LPWSTR>(work.pPrinterName), &hOpened, nullptr))
            work.hPrinter = hOpened;
        q.ctx = &work;
    }
    const uint32_t key16 = key & 0xFFFFu;
    const bool inFamily = ((key16 & 0xF000u) == kFamilyBase[family]) && (key16 & 0x0FFFu) != 0;
    const bool drvKey = q.fn != nullptr && family == 1 && inFamily;
    const bool listKey = drvKey && IsListKey(key16);
    const bool plain = !(drvKey && IsCompoundKey(key16));
    const bool quietMode = q.fn == nullptr && q.subtype == qdb::GEN_QUIET_MODE;

    const long closesBefore = qdb::test::CloseCount();
    const Call sized = Ask(q, 0, true);
    CheckCall(sized, 0, listKey, plain);

    const uint32_t cbBuf = in.Below(700);
    const bool nullBuffer = in.Byte() == 0;
    const long failAfter = in.Flag() ? 1 + static_cast<long>(in.Below(4)) : 0;
    const long allocationsBefore = qdb::test::AllocationCount();
    qdb::test::FailAllocationNumber(failAfter);
    const Call c = Ask(q, cbBuf, nullBuffer);
    const bool failed =
        failAfter != 0 && qdb::test::AllocationCount() >= allocationsBefore + failAfter;
    qdb::test::FailAllocationNumber(0);
    CheckCall(c, cbBuf, listKey, plain);
    if (!failed) {
        CheckAgainstSize(sized, c, cbBuf, nullBuffer, listKey);
    } else if (!quietMode) {
        Require(c.r == QDB_ERROR, "a failed allocation was not reported");
    } else {
        Require(c.r == QDB_OK || c.r == QDB_MORE_DATA, "quiet mode failed");
        if (c.r == QDB_OK) {
            Require(std::memcmp(c.buf.data(), kQuietOff, sizeof kQuietOff - 1) == 0,
                    "quiet mode did not fall back to the off text");
        }
    }

    if (c.r == QDB_OK && !failed) {
        const Call again = Ask(q, cbBuf, nullBuffer);
        Require(again.r == c.r && again.cbNeeded == c.cbNeeded && again.buf == c.buf,
                "the same query answered differently");
    }

    if (hOpened != nullptr) ClosePrinter(hOpened);
    if (callerHandle) {
        Require(qdb::test::CloseCount() == closesBefore, "the caller's handle was closed");
        ClosePrinter(ctx.hPrinter);
    }
    Require(qdb::test::OpenCount() == qdb::test::CloseCount(), "a printer was left open");
    Require(qdb::test::LiveBlocks() == 0, "block left allocated");
    return 0;
}
