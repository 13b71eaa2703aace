// printer_data.cpp - reads a 4-byte printer-data value whose name is the
// text of a wide-text leaf (one unit a byte, or UTF-16 units).
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "platform/platform.h"

namespace qdb {

int ReadPrinterDataDword(const DB_IMAGE &image, HANDLE hPrinter, DB_NODE nameLeaf,
                         uint32_t *pValue) {
    if (hPrinter == nullptr) return 1;
    if (pValue == nullptr) return -1;
    const uint32_t first = NodeArg(nameLeaf);
    const uint32_t count = NodeLo(nameLeaf);
    const bool fByteUnits = NodeKindOf(nameLeaf) == LEAF_WIDE_TEXT;
    if (fByteUnits ? image.pBytes == nullptr || !IsWithin(first, count, image.cBytes)
                   : NodeKindOf(nameLeaf) != LEAF_WIDE_TEXT16 || image.pShorts == nullptr ||
                         !IsWithin(first, count, image.cShorts))
        return -1;

    // One unit more than the text: the name is terminated even if a
    // malformed leaf lacks its NUL.
    const size_t cbName = (size_t{count} + 1) * sizeof(WCHAR);
    auto *pName = static_cast<WCHAR *>(GlobalAlloc(GMEM_FIXED, cbName));
    if (pName == nullptr) return -1;
    for (uint32_t i = 0; i < count; ++i)
        pName[i] =
            static_cast<WCHAR>(fByteUnits ? image.pBytes[first + i] : image.pShorts[first + i]);
    pName[count] = 0;

    *pValue = 0;
    DWORD type = REG_DWORD;
    DWORD cbNeeded = 0;
    const DWORD rc =
        GetPrinterDataW(hPrinter, pName, &type, reinterpret_cast<LPBYTE>(pValue), 4, &cbNeeded);
    GlobalFree(pName);
    return rc == ERROR_SUCCESS ? 0 : 1;
}

} // namespace qdb
