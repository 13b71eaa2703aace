// The DLL as a loaded image: its export directory (names, ordinals, no stdcall
// decoration), the modules it imports and its version resource.
#include "qdbapi.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The exports in ordinal order, starting at ordinal 1.
constexpr const char *kExportNames[] = {
    "QDB_AccessRootDataBase", "QDB_AccessDrvDataBase", "QDB_AccessLMDataBase",
    "QDB_AccessMntDataBase",  "QDB_AccessPADataBase",  "QDB_AccessSMDataBase",
};

// One named export. The ordinal already includes the table's base, and the address points into the
// loaded image.
struct ExportEntry {
    std::string name;
    DWORD ordinal = 0;
    const void *address = nullptr;
};

// functionCount counts the slots of the address table, named or not. Comparing it with the size of
// named therefore reveals exports that have an ordinal but no name.
struct ExportTable {
    std::string dllName;
    DWORD base = 0;
    DWORD functionCount = 0;
    std::vector<ExportEntry> named;
};

// A module handle is the address at which the image is loaded; e_lfanew is the distance from there
// to the NT headers.
const IMAGE_NT_HEADERS *NtHeaders(HMODULE module) {
    const auto *image = reinterpret_cast<const BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    return reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
}

// Walks the export directory in memory. Its addresses are relative to the image base, so adding
// image is enough and no conversion through file offsets is needed.
ExportTable ReadExportTable(HMODULE module) {
    const auto *image = reinterpret_cast<const BYTE *>(module);
    const IMAGE_DATA_DIRECTORY &dir =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto *exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(image + dir.VirtualAddress);
    // nameRvas and nameIndices run in parallel: entry i of the second gives the slot in
    // functionRvas for name i. Names are sorted for lookup, so their position says nothing about
    // the ordinal.
    const auto *nameRvas = reinterpret_cast<const DWORD *>(image + exports->AddressOfNames);
    const auto *nameIndices =
        reinterpret_cast<const WORD *>(image + exports->AddressOfNameOrdinals);
    const auto *functionRvas = reinterpret_cast<const DWORD *>(image + exports->AddressOfFunctions);

    ExportTable table;
    table.dllName = reinterpret_cast<const char *>(image + exports->Name);
    table.base = exports->Base;
    table.functionCount = exports->NumberOfFunctions;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        ExportEntry entry;
        entry.name = reinterpret_cast<const char *>(image + nameRvas[i]);
        // The stored index does not include the base: with base 1, index 2 is ordinal 3, while the
        // address is still read from slot 2.
        entry.ordinal = exports->Base + nameIndices[i];
        entry.address = image + functionRvas[nameIndices[i]];
        table.named.push_back(entry);
    }
    return table;
}

// Module names are compared without regard to case. The lambda takes unsigned char because toupper
// is undefined for negative values other than EOF.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Follows the import descriptors up to the one whose Name is zero, which ends the list. The set
// gives a fixed order and merges a module listed twice.
std::set<std::string> ReadImportedModules(HMODULE module) {
    const auto *image = reinterpret_cast<const BYTE *>(module);
    const IMAGE_DATA_DIRECTORY &dir =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> modules;
    const auto *desc =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(image + dir.VirtualAddress);
    for (; desc->Name != 0; ++desc)
        modules.insert(Upper(reinterpret_cast<const char *>(image + desc->Name)));
    return modules;
}

// The returned length leaves out the terminating null, so the string is cut to exactly n
// characters; a failed call gives 0 and an empty path.
std::wstring ModulePath(HMODULE module) {
    std::vector<wchar_t> path(MAX_PATH * 4);
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), n);
}

// Each test holds its own reference to the DLL, so the pointers read from the image are valid
// until TearDown.
class DllImage : public ::testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryW(L"qdbapi.dll");
        ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when module is still null.
        if (module != nullptr) FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

TEST_F(DllImage, ExportsExactlyTheSixFunctionsByNameAndOrdinal) {
    // The directory is parsed by hand and then checked against the loader's own lookups, so that a
    // mistake in either reading shows up.
    const ExportTable table = ReadExportTable(module);
    EXPECT_EQ(Upper(table.dllName), "QDBAPI.DLL");
    EXPECT_EQ(table.base, 1u);
    EXPECT_EQ(table.functionCount, 6u);
    ASSERT_EQ(table.named.size(), 6u);

    for (DWORD ordinal = 1; ordinal <= 6; ++ordinal) {
        const char *name = kExportNames[ordinal - 1];
        SCOPED_TRACE(name);
        const FARPROC byName = GetProcAddress(module, name);
        // MAKEINTRESOURCEA puts the number itself in the pointer argument, which GetProcAddress
        // takes as an ordinal instead of a name.
        const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName, byOrdinal);

        const auto entry = std::find_if(table.named.begin(), table.named.end(),
                                        [&](const ExportEntry &e) { return e.name == name; });
        ASSERT_NE(entry, table.named.end());
        EXPECT_EQ(entry->ordinal, ordinal);
        // Equal addresses also rule out a forwarded export, whose table entry would point to a
        // string within the export directory.
        EXPECT_EQ(entry->address, reinterpret_cast<const void *>(byName));
    }
    for (const ExportEntry &entry : table.named)
        EXPECT_EQ(entry.name.find('@'), std::string::npos) << "decorated export " << entry.name;
    // Five arguments of four bytes give the suffix @20 that 32-bit stdcall decoration would add.
    // Both spellings must be unknown to the loader.
    EXPECT_EQ(GetProcAddress(module, "QDB_AccessRootDataBase@20"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_QDB_AccessRootDataBase@20"), nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(7)), nullptr);
}

TEST_F(DllImage, ImportsOnlyKernelRuntimeAndSpooler) {
    const std::set<std::string> expected = {"KERNEL32.DLL", "MSVCRT.DLL", "WINSPOOL.DRV"};
    // The sets must be equal, so a new dependency fails the test just as a lost one does.
    EXPECT_EQ(ReadImportedModules(module), expected);
}

// The image keeps no COFF symbols. Built with a PDB, it has no symbol or
// string table at all, names the PDB by its file name alone and records no
// link time, so no build path or time is kept in it. (The GCC build keeps a
// string table for the long name of its debug-link section.)
TEST_F(DllImage, RecordsNoSymbolsBuildPathOrTime) {
    const IMAGE_NT_HEADERS *nt = NtHeaders(module);
    EXPECT_EQ(nt->FileHeader.NumberOfSymbols, 0u);
#ifdef QDB_DLL_HAS_PDB
    EXPECT_EQ(nt->FileHeader.PointerToSymbolTable, 0u);
    EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);
    const auto *image = reinterpret_cast<const BYTE *>(module);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    const auto *entries =
        reinterpret_cast<const IMAGE_DEBUG_DIRECTORY *>(image + dir.VirtualAddress);
    // The debug directory has no end marker; the number of entries follows from its size in bytes.
    const std::size_t count = dir.Size / sizeof(IMAGE_DEBUG_DIRECTORY);
    const auto *codeView = std::find_if(entries, entries + count, [](const auto &e) {
        return e.Type == IMAGE_DEBUG_TYPE_CODEVIEW;
    });
    ASSERT_NE(codeView, entries + count) << "no CodeView entry in the debug directory";
    EXPECT_EQ(codeView->TimeDateStamp, 0u);
    // The entry: "RSDS", the PDB's GUID (16 bytes), its age (4), its name.
    ASSERT_GT(codeView->SizeOfData, 24u);
    // AddressOfRawData is relative to the loaded image, unlike PointerToRawData, which is an
    // offset in the file.
    const BYTE *record = image + codeView->AddressOfRawData;
    EXPECT_EQ(std::memcmp(record, "RSDS", 4), 0);
    // The name starts after 4 + 16 + 4 = 24 bytes. The whole string is compared, so a folder in
    // front of the file name fails.
    EXPECT_STREQ(reinterpret_cast<const char *>(record + 24), "qdbapi.pdb");
#endif
}

TEST_F(DllImage, CarriesVersionResource) {
    // The version calls take a file name, so the path is asked of the loaded module to read the
    // same DLL that the other tests inspect.
    const std::wstring path = ModulePath(module);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    // VerQueryValueW hands out pointers into info, for this structure and for the strings below,
    // so info must stay alive and unchanged while they are used.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The resource carries the header's version.
    EXPECT_EQ(fixed->dwFileVersionMS,
              static_cast<DWORD>(MAKELONG(QDBAPI_VERSION_MINOR, QDBAPI_VERSION_MAJOR)));
    // MAKELONG takes the low word first. Version 2.3.4 would thus be 0x00020003 in the upper half
    // and 0x00040000 here, with a fourth part of zero.
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, QDBAPI_VERSION_PATCH)));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    // Looks a field up in this one string table only. A missing field gives an empty string, which
    // fails the checks below instead of reading through a null pointer.
    const auto readString = [&](const wchar_t *field) {
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + field;
        wchar_t *text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&text), &length))
            return std::wstring();
        return std::wstring(text);
    };
    // Copying char by char into a wide string is enough for a version made of ASCII characters.
    const std::string version = QDBAPI_VERSION_STRING;
    EXPECT_EQ(readString(L"FileVersion"), std::wstring(version.begin(), version.end()));
    for (const wchar_t *field :
         {L"ProductName", L"FileDescription", L"CompanyName", L"LegalCopyright"})
        EXPECT_FALSE(readString(field).empty()) << field;
}

} // namespace
