// posix_spooler_store.cpp - the directory store behind the Linux spooler
// stand-in.
#include "platform/posix_spooler_store.h"

#include "qdbapi_decode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdb::posix {
namespace {

constexpr uint32_t kStoreMagic = 0x51444250; // "PBDQ"
constexpr size_t kMaxNameBytes = 255;        // one file name

struct StorePrinter {
    uint32_t magic;
    int dirFd;
};

StorePrinter *AsStorePrinter(HANDLE h) {
    auto *p = static_cast<StorePrinter *>(h);
    return p != nullptr && p->magic == kStoreMagic ? p : nullptr;
}

} // namespace

bool ConvertStoreName(const WCHAR *pName, char *pOut, size_t cbOut) {
    if (pName == nullptr || cbOut == 0) return false;
    size_t at = 0;
    for (size_t i = 0; pName[i] != 0; ++i) {
        uint32_t cp = static_cast<uint16_t>(pName[i]);
        // The name ends in a NUL, so the unit after a non-NUL one is there.
        if (qdbapi::decode::IsHighSurrogate(cp) &&
            qdbapi::decode::IsLowSurrogate(static_cast<uint16_t>(pName[i + 1])))
            cp = qdbapi::decode::CombineSurrogates(cp, static_cast<uint16_t>(pName[++i]));
        if (cp == '/' || cp == '\\') return false;
        char bytes[4] = {};
        const size_t n = qdbapi::decode::EncodeUtf8(cp, bytes); // 0: an unpaired surrogate
        if (n == 0 || at + n >= cbOut) return false;
        std::memcpy(pOut + at, bytes, n);
        at += n;
    }
    pOut[at] = '\0';
    if (at == 0 || at > kMaxNameBytes) return false;
    return std::strcmp(pOut, ".") != 0 && std::strcmp(pOut, "..") != 0;
}

HANDLE OpenStorePrinter(const char *pszStoreDir, const WCHAR *pName) {
    char name[kMaxNameBytes + 1];
    if (pszStoreDir == nullptr || *pszStoreDir == '\0') return nullptr;
    if (!ConvertStoreName(pName, name, sizeof name)) return nullptr;
    const int storeFd = open(pszStoreDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (storeFd < 0) return nullptr;
    const int dirFd = openat(storeFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(storeFd);
    if (dirFd < 0) return nullptr;
    auto *p = static_cast<StorePrinter *>(std::malloc(sizeof(StorePrinter)));
    if (p == nullptr) {
        close(dirFd);
        return nullptr;
    }
    p->magic = kStoreMagic;
    p->dirFd = dirFd;
    return p;
}

BOOL CloseStorePrinter(HANDLE hPrinter) {
    StorePrinter *p = AsStorePrinter(hPrinter);
    if (p == nullptr) return 0;
    close(p->dirFd);
    p->magic = 0;
    std::free(p);
    return 1;
}

DWORD ReadStorePrinterData(HANDLE hPrinter, const WCHAR *pValueName, DWORD *pType, BYTE *pData,
                           DWORD nSize, DWORD *pcbNeeded) {
    StorePrinter *p = AsStorePrinter(hPrinter);
    if (p == nullptr) return ERROR_INVALID_HANDLE;
    char name[kMaxNameBytes + 1];
    if (!ConvertStoreName(pValueName, name, sizeof name)) return ERROR_FILE_NOT_FOUND;
    // Only a regular file is a value, and its type is checked before it is
    // opened: opening a device or a FIFO can have effects of its own.
    struct stat named {};
    if (fstatat(p->dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    if (!S_ISREG(named.st_mode)) return ERROR_FILE_NOT_FOUND;
    // Should the name be replaced between the check and the open: without
    // blocking (a FIFO cannot hang the caller), never as the controlling
    // terminal, and the file opened must be the one checked.
    const int fd =
        openat(p->dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != named.st_dev ||
        st.st_ino != named.st_ino) {
        close(fd);
        return ERROR_FILE_NOT_FOUND;
    }
    const auto cbValue = static_cast<uint64_t>(st.st_size);
    // Values are replaced by rename, never rewritten in place; a file
    // shorter than a DWORD is one caught while written in place (between
    // its creation and its last byte), and reads as a missing value rather
    // than as a DWORD of fewer bytes.
    if (cbValue < sizeof(DWORD)) {
        close(fd);
        return ERROR_FILE_NOT_FOUND;
    }
    const DWORD cbReport = cbValue > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(cbValue);
    if (pcbNeeded != nullptr) *pcbNeeded = cbReport;
    if (pType != nullptr) *pType = cbValue == 4 ? REG_DWORD : REG_BINARY;
    if (cbValue > nSize || (cbValue > 0 && pData == nullptr)) {
        close(fd);
        return ERROR_MORE_DATA;
    }
    size_t done = 0;
    while (done < cbValue) {
        const ssize_t n = read(fd, pData + done, static_cast<size_t>(cbValue) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return ERROR_ACCESS_DENIED;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return ERROR_SUCCESS;
}

} // namespace qdb::posix
