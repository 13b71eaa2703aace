// Fuzz target: the six entry points with arbitrary keys, contexts, printer
// names and data, buffer sizes and allocation failures. It checks the
// library's own promises: one of the eight result codes; the needed size
// written only with QDB_OK and QDB_MORE_DATA (list keys only with
// QDB_MORE_DATA); nothing written outside the buffer or, for plain answers,
// past the value; no block left allocated.
#include "fuzz_input.h"
#include "qdbapi.h"
#include "scripted_platform.h"

#include <cstdlib>
#include <vector>

namespace {

using qdb::fuzz::Input;
using AccessFn = QDB_RESULT(QDBAPI_CALL *)(QDB_KEY_ARG, const QDB_CONTEXT *, QDB_SIZE_ARG, void *,
                                           QDB_SIZE_ARG *);

constexpr AccessFn kEntryPoints[] = {QDB_AccessRootDataBase, QDB_AccessDrvDataBase,
                                     QDB_AccessLMDataBase,   QDB_AccessMntDataBase,
                                     QDB_AccessPADataBase,   QDB_AccessSMDataBase};
constexpr uint16_t kFamilyBase[] = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000, 0x6000};

// Strings the trees compare against, so that inputs reach deep paths.
const char *const kWords[] = {"CL",  "NO", "UK", "GAL,N",   "GAL,W", "Cleaning", "TestPrint", "SSR",
                              "CIR", "DS", "OF", "KX R700", "R720",  "",         "ChangeHead"};
// Settings values the trees compare against.
constexpr int32_t kValues[] = {0,   1,   2,   3,   4,   5,   6,        7,      8,
                               9,   19,  20,  28,  52,  81,  94,       256,    263,
                               271, 273, 276, 277, 281, 154, 0x800000, 0x1601, 0x5B00};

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

void Fail(const char *what) {
    std::fprintf(stderr, "promise broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    qdb::test::ResetPlatform();
    qdb::test::SetSpoolDirectory(Spool().dir);
    Spool().AddPrinter("P");
    const size_t family = in.Below(6);
    uint32_t key = in.Flag() ? in.U32() : kFamilyBase[family] + in.Below(0x80);

    std::vector<int32_t> values(in.Below(120));
    for (int32_t &v : values)
        v = in.Flag() ? kValues[in.Below(std::size(kValues))] : static_cast<int32_t>(in.U32());
    std::vector<std::string> texts(in.Below(10));
    std::vector<const char *> strings;
    for (std::string &t : texts) {
        const uint8_t how = in.Byte() % 4;
        t = how == 0 ? in.Text(40) : kWords[in.Below(std::size(kWords))];
        strings.push_back(how == 3 ? nullptr : t.c_str());
    }
    QDB_CONTEXT ctx{};
    ctx.cValues = static_cast<DWORD>(values.size());
    ctx.pValues = values.empty() || in.Byte() == 0 ? nullptr : values.data();
    ctx.cStrings = static_cast<DWORD>(strings.size());
    ctx.ppStrings = strings.empty() || in.Byte() == 0 ? nullptr : strings.data();
    std::u16string name;
    switch (in.Byte() % 4) {
    case 0: break;
    case 1: name = u"P"; break;
    case 2: name = u".."; break;
    default:
        for (int i = in.Byte() % 8; i > 0; --i)
            name.push_back(static_cast<char16_t>(in.U16() | 1));
    }
    if (!name.empty()) ctx.pPrinterName = reinterpret_cast<const WCHAR *>(name.c_str());
    std::vector<uint8_t> stored(in.Below(9));
    for (uint8_t &b : stored)
        b = in.Byte();
    if (in.Flag())
        Spool().SetValue("P", "VekUI_CustomECPMode", stored);
    else
        Spool().RemoveValue("P", "VekUI_CustomECPMode");
    if (in.Flag()) qdb::test::FailAllocationNumber(1 + in.Below(4));

    const uint32_t cbBuf = in.Below(700);
    std::vector<uint8_t> buf(cbBuf + 16, 0xA5);
    void *pBuf = in.Byte() == 0 ? nullptr : buf.data();
    QDB_SIZE_ARG cbNeeded = 0xDEADBEEF;
    const QDB_RESULT r = kEntryPoints[family](key, &ctx, cbBuf, pBuf, &cbNeeded);

    const uint32_t key16 = key & 0xFFFF;
    const bool inFamily = ((key16 & 0xF000) == kFamilyBase[family]) && (key16 & 0x0FFF) != 0;
    if (!IsResultCode(r)) Fail("unknown result code");
    const bool wroteSize = cbNeeded != 0xDEADBEEF;
    if (wroteSize && r != QDB_OK && r != QDB_MORE_DATA) Fail("size written with a failure");
    if (wroteSize && r == QDB_OK && family == 1 && IsListKey(key16) && inFamily)
        Fail("list key wrote its size with QDB_OK");
    for (size_t i = cbBuf; i < buf.size(); ++i)
        if (buf[i] != 0xA5) Fail("written past the buffer");
    const bool plain = !(family == 1 && IsCompoundKey(key16));
    if (plain && r != QDB_OK)
        for (size_t i = 0; i < cbBuf; ++i)
            if (buf[i] != 0xA5) Fail("buffer written by a failed plain query");
    if (plain && r == QDB_OK && wroteSize)
        for (size_t i = cbNeeded; i < cbBuf; ++i)
            if (buf[i] != 0xA5) Fail("written past the value");
    if (qdb::test::LiveBlocks() != 0) Fail("block left allocated");
    return 0;
}
