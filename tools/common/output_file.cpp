// The tools' output files: written in place for what cannot be replaced, atomically
// replaced for a regular file.
#include "tools/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qeltool {

namespace {

// The same limit of links in a row as the kernel's.
constexpr int kMaxLinks = 40;

// Writes all bytes to an open descriptor; false with errno set at the first failure.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string Failure(const std::string& path, const std::string& reason) {
    return "cannot write '" + path + "': " + reason;
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links ends at, for a name that does not resolve to an
// existing file (a dangling link is created at its target). False with errno set.
bool LinkTarget(const std::string& path, std::string* target) {
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) return false;
            *target = at;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            *target = at;
            return true;
        }
        std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = readlink(at.c_str(), text.data(), text.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= text.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(text.data(), static_cast<size_t>(n));
        at = next.front() == '/' ? next : FolderOf(at) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// The permission bits a new file gets: the usual 0666 less the process's umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes `target` through a temporary file beside it renamed over it; `existing` is
// the file there now, or null.
std::string ReplaceRegular(const std::string& shown, const std::string& target, const struct stat* existing,
                           std::span<const uint8_t> bytes) {
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = FolderOf(target) + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return Failure(shown, std::strerror(errno));
    bool ok = true;
    int error = 0;
    if (existing != nullptr) {
        // Owner first: a change of owner may clear the set-id bits the mode sets.
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Not allowed (another's file): at least its group where this user is in it.
            [[maybe_unused]] const int group = fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
        }
        ok = fchmod(fd, existing->st_mode & 07777) == 0;
    } else {
        ok = fchmod(fd, NewFileMode()) == 0;
    }
    if (!ok) error = errno;
    if (ok && !WriteAll(fd, bytes)) {
        ok = false;
        error = errno;
    }
    if (ok && fsync(fd) != 0 && errno != EINVAL) {
        ok = false;
        error = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return Failure(shown, std::strerror(error));
    }
    return {};
}

// Writes to what is there as it stands: a FIFO or a device.
std::string WriteInPlace(const std::string& shown, const std::string& path, std::span<const uint8_t> bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failure(shown, std::strerror(errno));
    const bool written = WriteAll(fd, bytes);
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written) return Failure(shown, std::strerror(error));
    if (!closed) return Failure(shown, std::strerror(errno));
    return {};
}

}  // namespace

std::string WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes) {
    if (path.empty()) return Failure(path, "no name");
    if (IsStandardOutput(path)) {
        std::fflush(stdout);
        if (!WriteAll(STDOUT_FILENO, bytes)) return Failure(path, std::strerror(errno));
        return {};
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return WriteInPlace(path, path, bytes);
        if (S_ISDIR(info.st_mode)) return Failure(path, "it is a folder");
        if (!S_ISREG(info.st_mode)) return Failure(path, "it is neither a file, a FIFO nor a character device");
        // The file the links end at, so the links stay and their target is replaced.
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) return Failure(path, std::strerror(errno));
        const std::string target = real;
        std::free(real);
        return ReplaceRegular(path, target, &info, bytes);
    }
    if (errno != ENOENT) return Failure(path, std::strerror(errno));
    std::string target;
    if (!LinkTarget(path, &target)) return Failure(path, std::strerror(errno));
    return ReplaceRegular(path, target, nullptr, bytes);
}

}  // namespace qeltool
