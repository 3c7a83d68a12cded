// Read-only file mappings and their views, over mmap. A view keeps its mapping, and the
// mapping its file, so either handle may be closed while the view is in use.
#include <sys/mman.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "platform/base/internal.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

// Windows places views on 64 KiB boundaries; offsets must be multiples of it.
constexpr uint64_t kAllocationGranularity = 65536;

struct View {
    size_t length = 0;
    std::shared_ptr<standin::base::MappingObject> mapping;
};

std::mutex g_viewLock;
std::unordered_map<const void*, View> g_views;

}  // namespace

// Creates a read-only mapping of a file (the whole file for size 0).
QEL_API HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* /*security*/, DWORD protect, DWORD sizeHigh,
                                  DWORD sizeLow, LPCWSTR /*name*/) {
    using namespace standin::base;
    if (standin::ShouldFail(standin::Service::CreateFileMapping)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Only what the driver uses: read-only mappings of real files.
    if ((protect & 0xFF) != PAGE_READONLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = FileOfHandle(file);
    if (object == nullptr) return nullptr;
    if (!(object->access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(object->fd, &info) != 0) {
        SetLastError(ErrorFromErrno(errno, object->path));
        return nullptr;
    }
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0) {
        // An empty file cannot be mapped whole, as on Windows.
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    }
    // A read-only mapping cannot grow the file.
    if (size > fileSize) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>();
    RegisterSection(*object);
    mapping->file = std::move(object);
    mapping->size = size;
    HANDLE handle = AddMappingHandle(std::move(mapping));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// Maps a read-only view of a mapping (to its end for bytes 0).
QEL_API LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    using namespace standin::base;
    if (standin::ShouldFail(standin::Service::MapViewOfFile)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto mapping = MappingOfHandle(mappingHandle);
    if (mapping == nullptr) return nullptr;
    if (access & FILE_MAP_WRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!(access & (FILE_MAP_READ | FILE_MAP_COPY))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= mapping->size || (bytes != 0 && bytes > mapping->size - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = bytes != 0 ? bytes : static_cast<size_t>(mapping->size - offset);
    void* data = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, mapping->file->fd, static_cast<off_t>(offset));
    if (data == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_viewLock);
    g_views.emplace(data, View{length, std::move(mapping)});
    return data;
}

// Unmaps a view by its base address.
QEL_API BOOL UnmapViewOfFile(LPCVOID base) {
    View view;
    {
        std::lock_guard<std::mutex> lock(g_viewLock);
        auto found = g_views.find(base);
        if (found == g_views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(found->second);
        g_views.erase(found);
    }
    ::munmap(const_cast<void*>(base), view.length);
    return TRUE;
}

namespace standin {

// Views not yet unmapped.
QEL_TESTING_API long LiveViews() {
    std::lock_guard<std::mutex> lock(g_viewLock);
    return static_cast<long>(g_views.size());
}

}  // namespace standin
