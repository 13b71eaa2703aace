// What the compiler reads: folders, files it cannot read, input without
// keys, endless input; every refusal says why.
#ifdef QDB_HAVE_COMPILER

#include "qdbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Joins the diagnostics, one per line. Tests that compare this string with an exact text therefore
// also check the number of diagnostics, since a second one would add another line.
std::string Errors(const std::vector<qdbc::Diagnostic> &errors) {
    std::string s;
    for (const qdbc::Diagnostic &d : errors)
        s += qdbc::FormatDiagnostic(d) + "\n";
    return s;
}

// A fresh folder below the test's temporary folder.
struct Folder {
    fs::path path;
    // Removes what an interrupted earlier run may have left before creating the folder, so a test
    // sees only the files it writes itself. Two live objects with the same name would share, and
    // delete, one folder.
    explicit Folder(const char *name) : path(fs::path(testing::TempDir()) / name) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        // The error_code overload reports a failed removal without throwing. An exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // The object owns the folder on disk; a copy would remove it while the other object still uses
    // it.
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    std::string Write(const char *name, const std::string &text) const {
        // The stream is a temporary, destroyed at the end of this statement. The text is thus
        // flushed and the file closed before its path is returned to the caller.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

TEST(CompilerInputs, AFolderStandsForItsSourcesInNameOrder) {
    qdbc::CompiledImage byFolder, byFiles;
    std::vector<qdbc::Diagnostic> errors;
    const std::string folder[] = {QDB_DATA_DIR};
    ASSERT_TRUE(qdbc::CompileFiles(folder, byFolder, errors)) << Errors(errors);
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(QDB_DATA_DIR)) {
        if (entry.path().extension() == ".qdb") files.push_back(entry.path().string());
    }
    // Sorted here because the folder compile is expected to use name order, and the iterator
    // promises none.
    std::sort(files.begin(), files.end());
    ASSERT_TRUE(qdbc::CompileFiles(files, byFiles, errors)) << Errors(errors);
    EXPECT_TRUE(qdbc::ImagesEqual(byFolder.image, byFiles.image));

    // Name order decides: the second file's key repeats the first's.
    Folder two("qdbc_inputs_order");
    // b.qdb is written before a.qdb so that creation order and name order differ. If a.qdb is read
    // first, its key 0x0002 stands and the repeat is reported in b.qdb; in creation order the
    // error would name a.qdb instead.
    two.Write("b.qdb", "key 0x0002 = int8 [2]\n");
    two.Write("a.qdb", "key 0x0002 = int8 [1]\n");
    two.Write("notes.txt", "not a source\n");
    const std::string twoFolder[] = {two.path.string()};
    // Starts from an empty list, so that the count of one below covers this call alone.
    errors.clear();
    EXPECT_FALSE(qdbc::CompileFiles(twoFolder, byFolder, errors));
    ASSERT_EQ(errors.size(), 1u) << Errors(errors);
    EXPECT_EQ(fs::path(errors[0].file).filename(), "b.qdb");
    EXPECT_NE(errors[0].message.find("entered twice"), std::string::npos);
}

TEST(CompilerInputs, InputWithoutKeysIsRefusedWithItsReason) {
    Folder dir("qdbc_inputs_refused");
    const std::string empty = dir.Write("empty.qdb", "# nothing but a comment\n");
    fs::create_directories(dir.path / "none");
    struct Case {
        const char *what;
        std::string path;
        const char *message;
    };
    // Each row fails at a different stage: opening the path, finding sources in a folder, and
    // finding keys in a source that was read.
    const Case cases[] = {
        {"a file that does not exist", (dir.path / "missing.qdb").string(),
         "cannot read the file: "},
        {"a folder without sources", (dir.path / "none").string(), "no .qdb sources in the folder"},
        {"a source without keys", empty, "the sources enter no key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        const std::string paths[] = {c.path};
        EXPECT_FALSE(qdbc::CompileFiles(paths, image, errors));
        ASSERT_EQ(errors.size(), 1u) << Errors(errors);
        // The diagnostic names the path as it was passed in, also when that path is a folder.
        EXPECT_EQ(errors[0].file, c.path);
        EXPECT_EQ(errors[0].line, 0);
        // A result of 0 from find means the message starts with the expected text; more may follow
        // it, such as the system's reason.
        EXPECT_EQ(errors[0].message.find(c.message), 0u) << errors[0].message;
    }
    // The system's reason follows; a folder read as a file says so too.
    qdbc::SourceText text;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_FALSE(qdbc::ReadSourceFile((dir.path / "missing.qdb").string(), text, errors));
    // The wording of the reason differs between systems, so only its presence is checked: the
    // message must be longer than the bare prefix.
    EXPECT_GT(errors.at(0).message.size(), std::string("cannot read the file: ").size());
    errors.clear();
    EXPECT_FALSE(qdbc::ReadSourceFile(dir.path.string(), text, errors));
    EXPECT_EQ(errors.at(0).message.find("cannot read the file: "), 0u);
}

#ifndef _WIN32
// Only standard input may be endless; it ends with the size error.
TEST(CompilerInputs, EndlessInputEndsWithTheSizeError) {
    // Keeps a second descriptor for the real standard input, because dup2 below closes the
    // original when it puts /dev/zero in its place.
    const int saved = dup(STDIN_FILENO);
    const int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    ASSERT_EQ(dup2(zero, STDIN_FILENO), STDIN_FILENO);
    qdbc::SourceText text;
    std::vector<qdbc::Diagnostic> errors;
    const bool read = qdbc::ReadSourceFile("-", text, errors);
    // Standard input is put back before the expectations run, so later tests in the same process
    // do not read from /dev/zero.
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(zero);
    EXPECT_FALSE(read);
    EXPECT_EQ(Errors(errors), "-: error: source larger than 1 MiB, the most one source may hold\n");
    // A refused source leaves no partial text behind, although up to the size limit may have been
    // read.
    EXPECT_TRUE(text.text.empty());
}

// A path names a regular file: a device or a FIFO is refused at once (a
// FIFO without a writer would block a plain open for ever).
TEST(CompilerInputs, InputsThatAreNotRegularFilesAreRefused) {
    Folder dir("not_regular");
    // The .qdb extension matters for the last part of the test: it makes the folder listing pick
    // the FIFO up as a source.
    const std::string fifo = (dir.path / "x.qdb").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *message;
    } rows[] = {
        {"/dev/zero", "cannot read the file: not a regular file (it is a character device)"},
        {fifo, "cannot read the file: not a regular file (it is a FIFO)"},
    };
    for (const auto &r : rows) {
        qdbc::SourceText text;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(qdbc::ReadSourceFile(r.path, text, errors));
        EXPECT_EQ(Errors(errors), r.path + ": error: " + r.message + "\n");
    }
    // In a folder it is listed as a source and refused when read.
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    const std::vector<std::string> paths = {dir.path.string()};
    EXPECT_FALSE(qdbc::CompileFiles(paths, image, errors));
    // The exact match also shows that the unreadable source is the only error reported, with no
    // further complaint that the sources enter no key.
    EXPECT_EQ(Errors(errors), fifo + ": error: cannot read the file: not a regular file (it is a "
                                     "FIFO)\n");
}
#endif

} // namespace

#endif // QDB_HAVE_COMPILER
