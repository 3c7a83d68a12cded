// Files: open with the Windows dispositions and share modes, read, write, size, times,
// delete and rename. Every path goes through ToLinuxPath. Only regular files open; a
// FIFO, socket or device node at a path is refused without blocking on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/internal.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace standin::base {
namespace {

// Who has a file open (by device and inode), for the share-mode checks.
struct InodeState {
    std::vector<const FileObject*> openers;
    int sections = 0;
};

std::mutex g_inodeLock;
std::map<std::pair<dev_t, ino_t>, InodeState> g_inodes;

// Windows counts 100-ns ticks from 1601; Linux seconds from 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Whether the folder that would hold `path` exists.
bool FolderOfExists(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a new open with this access and share mode can live beside an existing one.
bool SharesWith(const FileObject& existing, DWORD access, DWORD share) {
    if ((access & GENERIC_READ) && !(existing.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(existing.share & FILE_SHARE_WRITE)) return false;
    if ((existing.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((existing.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

// Whether every open of the file allows it to be deleted or renamed.
bool AllOpenersShareDelete(dev_t device, ino_t inode) {
    auto found = g_inodes.find({device, inode});
    if (found == g_inodes.end()) return true;
    for (const FileObject* opener : found->second.openers)
        if (!(opener->share & FILE_SHARE_DELETE)) return false;
    return true;
}

// The file's Linux path, or empty with last error 3 when the name has no Linux form.
std::string LinuxPathOf(LPCWSTR name) {
    std::string path = standin::ToLinuxPath(name);
    if (path.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
    return path;
}

// Opens the Linux file for a disposition; tells whether it existed before.
int OpenForDisposition(const std::string& path, int mode, DWORD disposition, bool* existed) {
    *existed = true;
    if (disposition == CREATE_NEW) {
        *existed = false;
        return ::open(path.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
        return ::open(path.c_str(), mode | O_CLOEXEC);
    // CREATE_ALWAYS and OPEN_ALWAYS: the outcome tells whether the file was there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *existed = false;
            return fd;
        }
        fd = ::open(path.c_str(), mode | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    return -1;
}

}  // namespace

DWORD ErrorFromErrno(int error, const std::string& path) {
    switch (error) {
        case ENOENT: return FolderOfExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        default: return ERROR_GEN_FAILURE;
    }
}

// Leaves the share table and closes the descriptor.
FileObject::~FileObject() {
    {
        std::lock_guard<std::mutex> lock(g_inodeLock);
        auto found = g_inodes.find({device, inode});
        if (found != g_inodes.end()) {
            auto& openers = found->second.openers;
            std::erase(openers, this);
            if (openers.empty() && found->second.sections == 0) g_inodes.erase(found);
        }
    }
    if (fd >= 0) ::close(fd);
}

// Counts a new section of the file.
void RegisterSection(const FileObject& file) {
    std::lock_guard<std::mutex> lock(g_inodeLock);
    ++g_inodes[{file.device, file.inode}].sections;
}

// Uncounts the section; its file object is released after this.
MappingObject::~MappingObject() {
    if (file == nullptr) return;
    std::lock_guard<std::mutex> lock(g_inodeLock);
    auto found = g_inodes.find({file->device, file->inode});
    if (found == g_inodes.end()) return;
    if (--found->second.sections <= 0) {
        found->second.sections = 0;
        if (found->second.openers.empty()) g_inodes.erase(found);
    }
}

}  // namespace standin::base

using standin::base::ErrorFromErrno;
using standin::base::FileObject;

// Opens or creates a file with the Windows dispositions and share modes.
QEL_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* /*security*/,
                           DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
    using namespace standin::base;
    if (standin::ShouldFail(standin::Service::CreateFile)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = LinuxPathOf(name);
    if (path.empty()) return INVALID_HANDLE_VALUE;

    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    // Opened without waiting, so a FIFO or a device at the path cannot hold the caller;
    // only regular files are files here (the stand-in has no devices).
    const int mode = (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY) | O_NONBLOCK;
    bool existed = false;
    const int fd = OpenForDisposition(path, mode, disposition, &existed);
    if (fd < 0) {
        SetLastError(errno == ENXIO ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->access = access;
    file->share = share;
    file->path = path;
    const bool truncates = existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    DWORD refusal = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_inodeLock);
        InodeState& state = g_inodes[{info.st_dev, info.st_ino}];
        for (const FileObject* opener : state.openers)
            if (!SharesWith(*opener, access, share)) refusal = ERROR_SHARING_VIOLATION;
        // Cutting a file under a mapped view would pull the pages from under it.
        if (refusal == ERROR_SUCCESS && truncates && state.sections > 0) refusal = ERROR_USER_MAPPED_FILE;
        if (refusal == ERROR_SUCCESS)
            state.openers.push_back(file.get());
        else if (state.openers.empty() && state.sections == 0)
            g_inodes.erase({info.st_dev, info.st_ino});
    }
    if (refusal != ERROR_SUCCESS) {
        file.reset();  // not in the share table, so its release only closes the descriptor
        SetLastError(refusal);
        return INVALID_HANDLE_VALUE;
    }
    if (truncates && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        file.reset();
        SetLastError(ErrorFromErrno(error, path));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = AddFileHandle(std::move(file));
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                     : ERROR_SUCCESS);
    return handle;
}

// Reads up to toRead bytes; fewer at the end of the file, 0 at its end.
QEL_API BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, void* /*overlapped*/) {
    if (read != nullptr) *read = 0;
    if (standin::ShouldFail(standin::Service::ReadFile)) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    auto file = standin::base::FileOfHandle(handle);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (buffer == nullptr && toRead > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < toRead) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + total, toRead - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (read != nullptr) *read = total;
            SetLastError(ErrorFromErrno(errno, file->path));
            return FALSE;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (read != nullptr) *read = total;
    return TRUE;
}

// Writes all the bytes at the file position.
QEL_API BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* /*overlapped*/) {
    if (written != nullptr) *written = 0;
    if (standin::ShouldFail(standin::Service::WriteFile)) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    auto file = standin::base::FileOfHandle(handle);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (buffer == nullptr && toWrite > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < toWrite) {
        const ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + total, toWrite - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (written != nullptr) *written = total;
            SetLastError(n < 0 ? ErrorFromErrno(errno, file->path) : ERROR_DISK_FULL);
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (written != nullptr) *written = total;
    return TRUE;
}

// The file's size: the low 32 bits returned, the high ones through sizeHigh.
QEL_API DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    if (standin::ShouldFail(standin::Service::GetFileSize)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_SIZE;
    }
    auto file = standin::base::FileOfHandle(handle);
    if (file == nullptr) return INVALID_FILE_SIZE;
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) {
        SetLastError(ErrorFromErrno(errno, file->path));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    // A caller that gets INVALID_FILE_SIZE back tells a real size from a failure by the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

namespace {

// A Linux time as a FILETIME.
FILETIME ToFileTime(const struct timespec& time) {
    const int64_t ticks = (static_cast<int64_t>(time.tv_sec) + standin::base::kSecondsFrom1601To1970) * 10000000LL +
                          time.tv_nsec / 100;
    return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(ticks)), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

uint64_t TicksOf(const FILETIME* time) {
    return time == nullptr ? 0 : (static_cast<uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
}

}  // namespace

// The file's times; Linux keeps no creation time, so that is the last-write time too.
QEL_API BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    if (standin::ShouldFail(standin::Service::GetFileTime)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto file = standin::base::FileOfHandle(handle);
    if (file == nullptr) return FALSE;
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) {
        SetLastError(ErrorFromErrno(errno, file->path));
        return FALSE;
    }
    if (creation != nullptr) *creation = ToFileTime(info.st_mtim);
    if (lastAccess != nullptr) *lastAccess = ToFileTime(info.st_atim);
    if (lastWrite != nullptr) *lastWrite = ToFileTime(info.st_mtim);
    return TRUE;
}

// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
QEL_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    const uint64_t left = TicksOf(a);
    const uint64_t right = TicksOf(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

// Deletes a file; refused while it is open without FILE_SHARE_DELETE.
QEL_API BOOL DeleteFileW(LPCWSTR name) {
    using namespace standin::base;
    const std::string path = LinuxPathOf(name);
    if (path.empty()) return FALSE;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        SetLastError(ErrorFromErrno(errno, path));
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_inodeLock);
    if (!AllOpenersShareDelete(info.st_dev, info.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno, path));
        return FALSE;
    }
    return TRUE;
}

// Renames a file, over an existing one with MOVEFILE_REPLACE_EXISTING (atomically,
// by rename on one file system).
QEL_API BOOL MoveFileExW(LPCWSTR existing, LPCWSTR replacement, DWORD flags) {
    using namespace standin::base;
    if (standin::ShouldFail(standin::Service::MoveFile)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (existing == nullptr || replacement == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = LinuxPathOf(existing);
    if (from.empty()) return FALSE;
    const std::string to = LinuxPathOf(replacement);
    if (to.empty()) return FALSE;
    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0) {
        SetLastError(ErrorFromErrno(errno, from));
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_inodeLock);
    if (!AllOpenersShareDelete(source.st_dev, source.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat target {};
    const bool targetExists = ::lstat(to.c_str(), &target) == 0;
    const bool sameFile = targetExists && target.st_dev == source.st_dev && target.st_ino == source.st_ino;
    if (targetExists && !sameFile) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(target.st_mode) || !AllOpenersShareDelete(target.st_dev, target.st_ino)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    int result;
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        result = ::rename(from.c_str(), to.c_str());
    } else {
        // Refuse an existing target without a window between the check and the rename.
        result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) result = ::rename(from.c_str(), to.c_str());
    }
    if (result != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, to));
        return FALSE;
    }
    return TRUE;
}

namespace standin {

// Sets a file's last-write time to whole seconds since 1970.
QEL_TESTING_API bool SetFileWriteTime(const std::string& linuxPath, long long unixSeconds) {
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, linuxPath.c_str(), times, 0) == 0;
}

}  // namespace standin
