// The compiler when an allocation fails: at every allocation in turn, a
// run of the folder listing, of reading and of compiling either finishes or
// throws std::bad_alloc to its caller (which reports "out of memory"); no
// allocation fails inside a noexcept call, which would end the process.
// A program of its own: it replaces the global operator new.
#include "qdbc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations left before one fails; negative: none fails.
std::atomic<long> gAllocationsLeft{-1};

} // namespace

// Every form of the global operator new and delete is replaced, so that
// all of them agree on malloc and free (a sanitizer checks that they do).
void *operator new(std::size_t size) {
    if (gAllocationsLeft.load() >= 0 && gAllocationsLeft.fetch_sub(1) == 0) throw std::bad_alloc();
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void *operator new[](std::size_t size) {
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

// Open file descriptors of the process: a folder or file left open by a
// failed run shows here (and as a leak under the sanitizers).
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const fs::directory_entry &e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Runs `run` with the n-th allocation failing, for n = 0, 1, ... until a
// run needs fewer allocations than that; each failing run must throw
// std::bad_alloc. Returns the number of runs.
template <typename Run> long FailEachAllocation(Run run) {
    const size_t descriptors = OpenDescriptors();
    for (long n = 0;; ++n) {
        bool threw = false;
        gAllocationsLeft = n;
        try {
            run();
        } catch (const std::bad_alloc &) {
            threw = true;
        }
        gAllocationsLeft = -1;
        EXPECT_EQ(OpenDescriptors(), descriptors) << "allocation " << n;
        if (!threw) return n;
    }
}

// Thirty sources and a file that is not one, in a folder of the test's own
// (the tests may run side by side).
struct Folder {
    fs::path path;
    explicit Folder(const char *name) : path(fs::path(testing::TempDir()) / name) {
        fs::remove_all(path);
        fs::create_directories(path);
        for (int i = 0; i < 30; ++i)
            std::ofstream(path / ("k" + std::to_string(10 + i) + ".qdb"))
                << "key 0x" << std::hex << (0x1010 + i)
                << " = switch setting 9 { case 0: int8 [1] default: int8 [2] }\n";
        std::ofstream(path / "notes.txt") << "not a source\n";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(CompilerAllocationFailure, FolderListingThrowsOrFinishes) {
    Folder folder("qdbc_alloc_listing");
    std::vector<std::string> paths;
    const long runs = FailEachAllocation([&] {
        std::vector<std::string> found;
        std::vector<qdbc::Diagnostic> errors;
        ASSERT_TRUE(qdbc::ListSourceFolder(folder.path.string(), found, errors));
        paths = found;
    });
    EXPECT_GT(runs, 30);
    EXPECT_EQ(paths.size(), 30u);
}

TEST(CompilerAllocationFailure, CompilingAFolderThrowsOrFinishes) {
    Folder folder("qdbc_alloc_compile");
    const std::vector<std::string> inputs = {folder.path.string()};
    uint32_t keys = 0;
    const long runs = FailEachAllocation([&] {
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        ASSERT_TRUE(qdbc::CompileFiles(inputs, image, errors));
        keys = image.image.cKeys;
    });
    EXPECT_GT(runs, 100);
    EXPECT_EQ(keys, 30u);
}

} // namespace
