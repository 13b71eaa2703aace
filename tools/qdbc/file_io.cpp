// file_io.cpp - reading sources and folders, writing outputs; every failure
// carries the system's reason.
#include "qdbc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qdbc {
namespace {

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

} // namespace

std::string SizeLimitText(size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

bool ReadSourceFile(const std::string &path, SourceText &out, std::vector<Diagnostic> &errors) {
    const bool standardInput = path == kStandardStream;
    std::error_code ec;
    if (!standardInput && std::filesystem::is_directory(path, ec)) {
        errors.push_back({path, 0, "cannot read the file: " + SystemReason(EISDIR)});
        return false;
    }
    errno = 0;
    std::FILE *f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        errors.push_back({path, 0, "cannot read the file: " + SystemReason(errno)});
        return false;
    }
    // Read in pieces up to one byte past the limit, so that an endless
    // input (a device, a pipe) ends with the size error.
    out.name = standardInput ? "<stdin>" : path;
    out.text.clear();
    char buf[65536];
    bool tooLarge = false;
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        out.text.append(buf, n);
        if (out.text.size() > kMaxSourceBytes) {
            tooLarge = true;
            break;
        }
        if (n < sizeof buf) break;
    }
    const int readError = std::ferror(f) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (!standardInput) (void)std::fclose(f);
    if (tooLarge) {
        out.text.clear();
        errors.push_back({path, 0,
                          "source larger than " + SizeLimitText(kMaxSourceBytes) +
                              ", the most one source may hold"});
        return false;
    }
    if (readError != 0) {
        errors.push_back({path, 0, "cannot read the file: " + SystemReason(readError)});
        return false;
    }
    return true;
}

bool ListSourceFolder(const std::string &dir, std::vector<std::string> &paths,
                      std::vector<Diagnostic> &errors) {
    std::error_code ec;
    std::vector<std::string> found;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".qdb") found.push_back(it->path().string());
    }
    if (ec) {
        errors.push_back({dir, 0, "cannot read the folder: " + ec.message()});
        return false;
    }
    if (found.empty()) {
        errors.push_back({dir, 0, "no .qdb sources in the folder"});
        return false;
    }
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
    return true;
}

bool WriteFileBytes(const std::string &path, std::string_view data,
                    std::vector<Diagnostic> &errors) {
    const bool standardOutput = path == kStandardStream;
    errno = 0;
    std::FILE *f = standardOutput ? stdout : std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        errors.push_back({path, 0, "cannot write the file: " + SystemReason(errno)});
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    const int closed = standardOutput ? std::fflush(f) : std::fclose(f);
    if (closed != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        errors.push_back({path, 0, "cannot write the file: " + SystemReason(error)});
        return false;
    }
    return true;
}

} // namespace qdbc
