// EngFindResource: a resource of a module, read from the module's resource directory.
//
// A graphics library gets no module handle of its own: it loads its own file with
// EngLoadModule (EngGetDriverName) and asks for resources of that module. The engine
// module maps files as data, so a mapped file that is a shared library is matched,
// byte for byte, with the loaded library of the same file, and the resources come from
// that library's exported QelResourceDirectory (the relocated table, not the file's
// bytes). A module load address (an HMODULE) is accepted as well.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/resources.h"
#include "platform/base/testing.h"
#include "platform/engine/winddi.h"

namespace {

struct LoadedObject {
    std::string name;  // empty for the main program
    const void* base;  // its load address
};

// Every object loaded into the process, with the address dladdr reports for it.
std::vector<LoadedObject> LoadedObjects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            ElfW(Addr) lowest = ~ElfW(Addr){0};
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) {
                    lowest = info->dlpi_phdr[i].p_vaddr;
                }
            }
            if (lowest == ~ElfW(Addr){0}) return 0;
            const auto base = reinterpret_cast<const void*>((info->dlpi_addr + lowest) & ~ElfW(Addr){0xFFF});
            static_cast<std::vector<LoadedObject>*>(data)->push_back(
                {info->dlpi_name != nullptr ? info->dlpi_name : "", base});
            return 0;
        },
        &objects);
    return objects;
}

// The file behind a loaded object.
std::string FileOf(const LoadedObject& object) { return object.name.empty() ? "/proc/self/exe" : object.name; }

// The object's own QelResourceDirectory; null when it exports none.
const ResourceDirectory* DirectoryOfObject(const LoadedObject& object) {
    void* handle = object.name.empty() ? dlopen(nullptr, RTLD_LAZY) : dlopen(object.name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, QEL_RESOURCE_DIRECTORY_SYMBOL);
    dlclose(handle);
    // A lookup through a handle also searches the object's dependencies.
    Dl_info info{};
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fbase != object.base) return nullptr;
    return static_cast<const ResourceDirectory*>(symbol);
}

struct FileBytes {
    off_t size = -1;
    timespec mtime{};
    std::vector<char> bytes;
};

std::mutex gFileLock;
std::map<std::string, FileBytes> gFiles;

// True when the file holds exactly these bytes; the file's contents are kept while it
// stays unchanged, since a library asks for many resources.
bool FileHolds(const std::string& path, const void* data, size_t size) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != size) return false;
    std::lock_guard<std::mutex> lock(gFileLock);
    FileBytes& cached = gFiles[path];
    if (cached.size != st.st_size || cached.mtime.tv_sec != st.st_mtim.tv_sec ||
        cached.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        // One read of the whole file: a character at a time was a noticeable share of a job.
        std::ifstream in(path, std::ios::binary);
        cached.bytes.resize(static_cast<size_t>(st.st_size));
        if (!in.read(cached.bytes.data(), static_cast<std::streamsize>(cached.bytes.size()))) cached.bytes.clear();
        cached.size = st.st_size;
        cached.mtime = st.st_mtim;
    }
    return cached.bytes.size() == size && std::memcmp(cached.bytes.data(), data, size) == 0;
}

// The resource directory of a module handle: a load address or an engine module.
const ResourceDirectory* DirectoryOf(HANDLE h) {
    const std::vector<LoadedObject> objects = LoadedObjects();
    for (const LoadedObject& object : objects) {
        if (object.base == h) return DirectoryOfObject(object);
    }
    ULONG size = 0;
    const void* mapped = EngMapModule(h, &size);
    static constexpr char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
    if (mapped == nullptr || size < sizeof(kElfMagic) || std::memcmp(mapped, kElfMagic, sizeof(kElfMagic)) != 0) {
        return nullptr;
    }
    for (const LoadedObject& object : objects) {
        if (FileHolds(FileOf(object), mapped, size)) return DirectoryOfObject(object);
    }
    return nullptr;
}

}  // namespace

// The bytes and size of resource (type, id) of a module; NULL when it has none.
PVOID EngFindResource(HANDLE h, INT iName, INT iType, PULONG pulSize) {
    if (pulSize != nullptr) *pulSize = 0;
    if (standin::ShouldFail(standin::Service::EngFindResource)) {
        EngSetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (h == nullptr || pulSize == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResourceDirectory* directory = DirectoryOf(h);
    if (directory == nullptr) {
        EngSetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    bool typeSeen = false;
    for (uint32_t i = 0; i < directory->count; ++i) {
        const ResourceEntry& entry = directory->entries[i];
        if (entry.type != static_cast<uint32_t>(iType)) continue;
        typeSeen = true;
        if (entry.id != static_cast<uint32_t>(iName)) continue;
        *pulSize = entry.size;
        return const_cast<void*>(entry.data);
    }
    EngSetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}
