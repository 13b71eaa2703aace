// file_io.cpp - reading sources and folders, writing outputs; every failure
// carries the system's reason.
//
// An input named by a path must be a regular file: it is opened without
// blocking (a FIFO cannot hang the run) and never as a controlling
// terminal, and its type is checked on the open file. Standard input may be
// anything, a pipe included. An output goes to a temporary file in its
// target's folder and is renamed over the target only when complete, so a
// failed run leaves no new or truncated file and an older output intact;
// standard output, and a target that is a device, are written directly.
#include "qdbc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qdbc {
namespace {

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// What an input that is not a regular file is, for the message.
std::string NotRegularText(mode_t mode) {
    if (S_ISDIR(mode)) return SystemReason(EISDIR);
    const char *what = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of another type";
    return std::string("not a regular file (it is ") + what + ")";
}

// Reads fd to its end, or to one byte past the source limit (an endless
// standard input ends with the size error). The errno of a failed read, or 0.
int ReadAll(int fd, std::string &text, bool &tooLarge) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != 0 ? errno : EIO;
        if (n == 0) return 0;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kMaxSourceBytes) {
            tooLarge = true;
            return 0;
        }
    }
}

// Writes all of data to fd; the errno of a failed write, or 0.
int WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 && errno != 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

bool Refuse(std::vector<Diagnostic> &errors, const std::string &path, const std::string &what) {
    errors.push_back({path, 0, what});
    return false;
}

// The most temporary names tried beside one target before giving up.
constexpr int kTemporaryNameTries = 100;

// Creates an unused temporary file beside path: "PATH.PID-N.tmp".
int CreateTemporary(const std::string &path, std::string &temp, int &error) {
    for (int n = 0; n < kTemporaryNameTries; ++n) {
        temp = path + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    error = errno != 0 ? errno : EEXIST;
    temp.clear();
    return -1;
}

// Writes data straight to standard output or to a target that is not a
// regular file (a device).
bool WriteDirect(const std::string &path, std::string_view data, std::vector<Diagnostic> &errors) {
    const bool standardOutput = path == kStandardStream;
    const int fd = standardOutput
                       ? STDOUT_FILENO
                       : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Refuse(errors, path, "cannot write the file: " + SystemReason(errno));
    int error = 0;
    if (!standardOutput && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0) error = WriteAll(fd, data);
    if (!standardOutput && close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return Refuse(errors, path, "cannot write the file: " + SystemReason(error));
    return true;
}

} // namespace

std::string SizeLimitText(size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

namespace {

// Reads an open input; throws (std::bad_alloc) only where the caller
// closes the file.
bool ReadOpenSource(int fd, bool standardInput, const std::string &path, SourceText &out,
                    std::vector<Diagnostic> &errors) {
    struct stat st {};
    if (!standardInput) {
        if (fstat(fd, &st) != 0)
            return Refuse(errors, path, "cannot read the file: " + SystemReason(errno));
        if (!S_ISREG(st.st_mode))
            return Refuse(errors, path, "cannot read the file: " + NotRegularText(st.st_mode));
    }
    out.name = standardInput ? "<stdin>" : path;
    out.text.clear();
    bool tooLarge = !standardInput && static_cast<uint64_t>(st.st_size) > kMaxSourceBytes;
    const int readError = tooLarge ? 0 : ReadAll(fd, out.text, tooLarge);
    if (tooLarge) {
        out.text.clear();
        return Refuse(errors, path,
                      "source larger than " + SizeLimitText(kMaxSourceBytes) +
                          ", the most one source may hold");
    }
    if (readError != 0)
        return Refuse(errors, path, "cannot read the file: " + SystemReason(readError));
    return true;
}

// Lists the *.qdb names of an open folder into found; throws
// (std::bad_alloc) only where the caller closes the folder. The errno of a
// failed read, or 0.
int ListOpenFolder(DIR *pDir, const std::string &prefix, std::vector<std::string> &found) {
    for (;;) {
        errno = 0;
        const dirent *pEntry = readdir(pDir);
        if (pEntry == nullptr) return errno;
        const std::string_view name = pEntry->d_name;
        if (name.size() > 4 && name.ends_with(".qdb")) found.push_back(prefix + std::string(name));
    }
}

} // namespace

bool ReadSourceFile(const std::string &path, SourceText &out, std::vector<Diagnostic> &errors) {
    const bool standardInput = path == kStandardStream;
    const int fd = standardInput ? STDIN_FILENO
                                 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Refuse(errors, path, "cannot read the file: " + SystemReason(errno));
    bool ok = false;
    try {
        ok = ReadOpenSource(fd, standardInput, path, out, errors);
    } catch (...) {
        if (!standardInput) (void)close(fd);
        throw;
    }
    if (!standardInput) (void)close(fd);
    return ok;
}

// Listed with the system's calls rather than a directory iterator: an
// allocation that fails here throws std::bad_alloc to the caller (which
// reports it) instead of inside a noexcept call, which would end the run.
bool ListSourceFolder(const std::string &dir, std::vector<std::string> &paths,
                      std::vector<Diagnostic> &errors) {
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    std::vector<std::string> found;
    DIR *pDir = opendir(dir.c_str());
    if (pDir == nullptr)
        return Refuse(errors, dir, "cannot read the folder: " + SystemReason(errno));
    int error = 0;
    try {
        error = ListOpenFolder(pDir, prefix, found);
    } catch (...) {
        (void)closedir(pDir);
        throw;
    }
    (void)closedir(pDir);
    if (error != 0) return Refuse(errors, dir, "cannot read the folder: " + SystemReason(error));
    if (found.empty()) return Refuse(errors, dir, "no .qdb sources in the folder");
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
    return true;
}

bool StageOutput(const std::string &path, std::string_view data, StagedOutput &out,
                 std::vector<Diagnostic> &errors) {
    out.path = path;
    out.target = path;
    out.temp.clear();
    struct stat target {};
    const bool exists = path != kStandardStream && stat(path.c_str(), &target) == 0;
    if (path == kStandardStream || (exists && !S_ISREG(target.st_mode)))
        return WriteDirect(path, data, errors);
    // Through a symbolic link the file it names is replaced, beside itself,
    // and the link stays.
    struct stat link {};
    if (exists && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                                   &std::free);
        if (resolved != nullptr) out.target = resolved.get();
    }
    int error = 0;
    const int fd = CreateTemporary(out.target, out.temp, error);
    if (fd < 0) return Refuse(errors, path, "cannot write the file: " + SystemReason(error));
    // A replaced output keeps its permissions.
    if (exists && fchmod(fd, target.st_mode & 07777) != 0) error = errno;
    if (error == 0) error = WriteAll(fd, data);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        DiscardOutput(out);
        return Refuse(errors, path, "cannot write the file: " + SystemReason(error));
    }
    return true;
}

bool CommitOutput(StagedOutput &staged, std::vector<Diagnostic> &errors) {
    if (staged.temp.empty()) return true;
    if (std::rename(staged.temp.c_str(), staged.target.c_str()) != 0) {
        const int error = errno;
        DiscardOutput(staged);
        return Refuse(errors, staged.path, "cannot write the file: " + SystemReason(error));
    }
    staged.temp.clear();
    return true;
}

void DiscardOutput(StagedOutput &staged) {
    if (!staged.temp.empty()) (void)unlink(staged.temp.c_str());
    staged.temp.clear();
}

bool WriteFileBytes(const std::string &path, std::string_view data,
                    std::vector<Diagnostic> &errors) {
    StagedOutput staged;
    return StageOutput(path, data, staged, errors) && CommitOutput(staged, errors);
}

} // namespace qdbc
