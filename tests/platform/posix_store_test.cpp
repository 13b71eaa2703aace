// The directory store behind the Linux spooler stand-in, under hostile
// names, links and value files.
#include "platform/posix_spooler_store.h"
#include "scripted_platform.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdb {
namespace {

namespace fs = std::filesystem;

// Exercises the directory store, in which a printer is a folder and each of its values is a file.
// This helper opens a printer by its UTF-16 name in a test's own temporary spool folder, and the
// tests then read values through the handle and close it. They cover names that must not resolve,
// symbolic links, files of the wrong size or kind, and handles the store never gave out. A refused
// printer gives a null handle, and a refused value reads as ERROR_FILE_NOT_FOUND, just like one
// that does not exist.
HANDLE Open(const test::TempSpool &spool, const std::u16string &name) {
    return posix::OpenStorePrinter(spool.dir.c_str(),
                                   reinterpret_cast<const WCHAR *>(name.c_str()));
}

TEST(PosixStore, RefusesNamesThatCouldLeaveTheStore) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    // The folder a/b really exists, so its refusal below is due to the separator in the name and
    // not to a missing folder.
    fs::create_directories(fs::path(spool.dir) / "a" / "b");
    const std::u16string refused[] = {
        u"",
        u".",
        u"..",
        u"../Office",
        u"a/b",
        u"a\\b",
        u"Office/",
        u"/etc",
        std::u16string(1, u'\xD800'),                // unpaired high surrogate
        std::u16string(1, u'\xDC00'),                // unpaired low surrogate
        std::u16string(u"Off") + u'\xD83D' + u"ice", // high surrogate without its pair
        std::u16string(300, u'x'),                   // longer than a file name
    };
    for (const std::u16string &name : refused) {
        HANDLE h = Open(spool, name);
        // The message gives the length, since several of these names are not valid text and could
        // not be printed.
        EXPECT_EQ(h, nullptr) << name.size();
        if (h != nullptr) posix::CloseStorePrinter(h);
    }
    // An ordinary name must still open, or a store that refused everything would pass the loop
    // above.
    HANDLE ok = Open(spool, u"Office");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(posix::CloseStorePrinter(ok));
}

TEST(PosixStore, NonAsciiNamesAreUtf8Folders) {
    test::TempSpool spool;
    spool.AddPrinter("B\xC3\xBCro \xF0\x9F\x96\xA8"); // "Büro" and a printer symbol
    // The printer symbol is U+1F5A8: four UTF-8 bytes in the folder name, but the surrogate pair
    // D83D DDA8 in the UTF-16 name. The open finds the folder only if the pair is joined into one
    // character before it is encoded.
    HANDLE h = Open(spool, test::Utf16("B\xC3\xBCro \xF0\x9F\x96\xA8"));
    ASSERT_NE(h, nullptr);
    posix::CloseStorePrinter(h);
}

TEST(PosixStore, NeverFollowsSymbolicLinksOut) {
    test::TempSpool spool;
    test::TempSpool outside; // another folder the store must not reach
    outside.SetDword("Secret", "Value", 42);
    test::SetSpoolDirectory(spool.dir);
    fs::create_directory_symlink(fs::path(outside.dir) / "Secret", fs::path(spool.dir) / "Linked");
    EXPECT_EQ(Open(spool, u"Linked"), nullptr) << "a printer folder that is a link";

    spool.AddPrinter("Office");
    // Here the printer folder is genuine and only the value file is a link, so the check has to be
    // made for the file as well as for the folder.
    fs::create_symlink(fs::path(outside.dir) / "Secret" / "Value",
                       fs::path(spool.dir) / "Office" / "Value");
    HANDLE h = Open(spool, u"Office");
    ASSERT_NE(h, nullptr);
    uint32_t v = 0;
    DWORD type = 0;
    DWORD cb = 0;
    std::u16string name = u"Value";
    EXPECT_EQ(posix::ReadStorePrinterData(h, reinterpret_cast<const WCHAR *>(name.c_str()), &type,
                                          reinterpret_cast<BYTE *>(&v), 4, &cb),
              ERROR_FILE_NOT_FOUND);
    // A followed link would have delivered the 42 stored outside.
    EXPECT_EQ(v, 0u);
    posix::CloseStorePrinter(h);
}

TEST(PosixStore, ValueFilesOfEverySize) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    // The handle is opened before the value exists and serves all the cases, so each read must
    // look at the file as it is at that moment.
    HANDLE h = Open(spool, u"Office");
    ASSERT_NE(h, nullptr);
    std::u16string name = u"Value";
    const auto *pName = reinterpret_cast<const WCHAR *>(name.c_str());
    // A file shorter than a DWORD is a value caught while rewritten in
    // place: it reads as missing, and says nothing of its size or type.
    struct Case {
        size_t size;
        DWORD rc;
        DWORD type;
        DWORD cb;
    } cases[] = {{0, ERROR_FILE_NOT_FOUND, 0, 0},
                 {3, ERROR_FILE_NOT_FOUND, 0, 0},
                 {4, ERROR_SUCCESS, REG_DWORD, 4},
                 {5, ERROR_MORE_DATA, REG_BINARY, 5},
                 {8, ERROR_MORE_DATA, REG_BINARY, 8}};
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes(c.size);
        // The bytes run 0x11, 0x22 and so on up to 0x88 for the longest file, so none equals the
        // 0xEE that marks an untouched buffer.
        for (size_t i = 0; i < c.size; ++i)
            bytes[i] = static_cast<uint8_t>(0x11 * (i + 1));
        spool.SetValue("Office", "Value", bytes);
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        DWORD type = 0;
        DWORD cb = 0;
        EXPECT_EQ(posix::ReadStorePrinterData(h, pName, &type, buf, 4, &cb), c.rc) << c.size;
        EXPECT_EQ(cb, c.cb);
        EXPECT_EQ(type, c.type);
        for (size_t i = 0; i < 4; ++i) {
            // Only the four-byte file may change the buffer. For five or eight bytes the read
            // reports the full size but delivers no part of the value.
            const uint8_t expected = c.rc == ERROR_SUCCESS && i < c.size ? bytes[i] : 0xEE;
            EXPECT_EQ(buf[i], expected) << c.size << " byte " << i;
        }
    }
    posix::CloseStorePrinter(h);
}

TEST(PosixStore, OddValueFilesReadAsMissing) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    fs::create_directory(fs::path(spool.dir) / "Office" / "Folder");
    // Opening a FIFO for reading normally waits for a writer, so a store that did so here could
    // hang the test.
    ASSERT_EQ(mkfifo((fs::path(spool.dir) / "Office" / "Fifo").c_str(), 0600), 0);
    HANDLE h = Open(spool, u"Office");
    ASSERT_NE(h, nullptr);
    for (std::u16string name : {u"Folder", u"Fifo", u"Missing", u"..", u"a/b"}) {
        uint32_t v = 0;
        DWORD cb = 0;
        DWORD type = 0;
        EXPECT_EQ(posix::ReadStorePrinterData(h, reinterpret_cast<const WCHAR *>(name.c_str()),
                                              &type, reinterpret_cast<BYTE *>(&v), 4, &cb),
                  ERROR_FILE_NOT_FOUND);
    }
    posix::CloseStorePrinter(h);
}

// The names of the files opened in `dir` since the watch began, as the
// kernel reports them.
std::vector<std::string> OpenedNames(int watchFd) {
    std::vector<std::string> names;
    // The records are read in place through an inotify_event pointer, so the character buffer
    // needs that type's alignment.
    alignas(inotify_event) char buf[4096];
    for (;;) {
        // The descriptor is non-blocking: once the queue is empty, read returns -1 and the loop
        // ends instead of waiting.
        const ssize_t n = read(watchFd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
            // Events for the watched folder itself carry no name and are left out.
            if ((e->mask & IN_OPEN) != 0 && e->len > 0) names.emplace_back(e->name);
            // Records vary in length. The len field counts the name with its null padding, so the
            // step must use it and not the length of the string.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return names;
}

// A FIFO or a device in the store is refused by its type before any open:
// opening one may block, wake a writer, or give a terminal to the caller.
TEST(PosixStore, OddValueFilesAreNeverOpened) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    const fs::path office = fs::path(spool.dir) / "Office";
    ASSERT_EQ(mkfifo((office / "Fifo").c_str(), 0600), 0);
    std::ofstream(office / "Value", std::ios::binary) << "abcd";
    HANDLE h = Open(spool, u"Office");
    ASSERT_NE(h, nullptr);
    // The watch starts after the value file has been written and the printer opened, so only opens
    // made by the reads below are recorded.
    const int watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watchFd, 0);
    ASSERT_GE(inotify_add_watch(watchFd, office.c_str(), IN_OPEN), 0);
    for (const std::u16string name : {u"Fifo", u"Value"}) {
        uint32_t v = 0;
        DWORD cb = 0;
        (void)posix::ReadStorePrinterData(h, reinterpret_cast<const WCHAR *>(name.c_str()), nullptr,
                                          reinterpret_cast<BYTE *>(&v), 4, &cb);
    }
    // The regular file shows that the watch sees opens.
    EXPECT_EQ(OpenedNames(watchFd), std::vector<std::string>{"Value"});
    close(watchFd);
    posix::CloseStorePrinter(h);
}

TEST(PosixStore, HandlesItDidNotOpenAreRefused) {
    // The address of a local int is not null, so refusing it takes more than a null check.
    int notAPrinter = 0;
    DWORD cb = 0;
    std::u16string name = u"Value";
    EXPECT_EQ(posix::ReadStorePrinterData(nullptr, reinterpret_cast<const WCHAR *>(name.c_str()),
                                          nullptr, nullptr, 0, &cb),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(posix::ReadStorePrinterData(&notAPrinter,
                                          reinterpret_cast<const WCHAR *>(name.c_str()), nullptr,
                                          nullptr, 0, &cb),
              ERROR_INVALID_HANDLE);
    EXPECT_FALSE(posix::CloseStorePrinter(nullptr));
    EXPECT_EQ(posix::OpenStorePrinter(nullptr, reinterpret_cast<const WCHAR *>(name.c_str())),
              nullptr);
}

} // namespace
} // namespace qdb
