// Modules: HMODULE is a module's load address, found with dladdr and
// dl_iterate_phdr; libraries are loaded with dlopen and their exports found with dlsym.
#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/internal.h"
#include "platform/base/paths.h"
#include "platform/base/winbase.h"

namespace {

struct LoadedModule {
    void* handle = nullptr;  // the dlopen handle, one reference per LoadLibraryW
    int references = 0;
};

std::mutex g_moduleLock;
std::map<HMODULE, LoadedModule> g_loaded;

// The module's load address: the start of its lowest loaded segment.
HMODULE BaseOf(const dl_phdr_info* info) {
    ElfW(Addr) lowest = ~static_cast<ElfW(Addr)>(0);
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) lowest = info->dlpi_phdr[i].p_vaddr;
    if (lowest == ~static_cast<ElfW(Addr)>(0)) lowest = 0;
    return reinterpret_cast<HMODULE>(info->dlpi_addr + lowest);
}

// A module name reduced to what Windows and Linux spellings share: "C:\x\QELGR4.DLL",
// "libqelgr4.so" and "qelgr4" all become "qelgr4".
std::string NormalName(const std::string& name) {
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t so = base.find(".so");
    if (so != std::string::npos && (so + 3 == base.size() || base[so + 3] == '.')) base.resize(so);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0) base.resize(base.size() - 4);
    if (base.compare(0, 3, "lib") == 0 && base.size() > 3) base.erase(0, 3);
    return base;
}

struct NameSearch {
    std::string wanted;
    HMODULE found = nullptr;
};

// The load address of the loaded module of that name, or null.
HMODULE FindLoadedByName(const std::string& name) {
    NameSearch search{NormalName(name), nullptr};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<NameSearch*>(data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
            if (NormalName(info->dlpi_name) != s->wanted) return 0;
            s->found = BaseOf(info);
            return 1;
        },
        &search);
    return search.found;
}

// The load address of the module of a dlopen handle.
HMODULE BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
    Dl_info info {};
    if (dladdr(map->l_ld, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// The folder of this library, which stands for the system folder in a library search.
std::string SystemFolder() {
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&BaseOfHandle), &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string path(info.dli_fname);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Counts one more reference of a loaded module held through our table.
void Remember(HMODULE module, void* handle) {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    LoadedModule& loaded = g_loaded[module];
    loaded.handle = handle;
    ++loaded.references;
}

}  // namespace

namespace standin::base {

// The main program's load address.
HMODULE MainProgram() {
    static HMODULE main = [] {
        HMODULE first = nullptr;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                *static_cast<HMODULE*>(data) = BaseOf(info);
                return 1;
            },
            &first);
        return first;
    }();
    return main;
}

// A dlopen handle of a loaded module (main program included), to be closed by the caller.
void* OpenModuleHandle(HMODULE module) {
    if (module == nullptr || module == MainProgram()) return dlopen(nullptr, RTLD_LAZY);
    Dl_info info {};
    if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr) return nullptr;
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

// Whether a symbol that dlsym found lies in the module itself, not in one it depends on.
bool SymbolIsInModule(const void* symbol, HMODULE module) {
    Dl_info info {};
    if (module == nullptr) module = MainProgram();
    return dladdr(symbol, &info) != 0 && info.dli_fbase == module;
}

}  // namespace standin::base

// The load address of a loaded module by name; NULL gives the main program.
QEL_API HMODULE GetModuleHandleW(LPCWSTR name) {
    if (name == nullptr) return standin::base::MainProgram();
    HMODULE module = FindLoadedByName(standin::base::Utf16ToUtf8(name));
    if (module == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

// The module by name or, with FROM_ADDRESS, the module that holds an address.
QEL_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    HMODULE found = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info {};
        if (dladdr(name, &info) != 0) found = info.dli_fbase;
    } else {
        found = GetModuleHandleW(name);
    }
    if (found == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && found != standin::base::MainProgram()) {
        if (void* handle = standin::base::OpenModuleHandle(found)) Remember(found, handle);
    }
    *module = found;
    return TRUE;
}

// Loads a library by path (Windows or Linux) or, for a bare name, from the system
// folder (beside this library) and then the loader's search path.
QEL_API HMODULE LoadLibraryW(LPCWSTR name) {
    if (name == nullptr || name[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::string> candidates;
    const std::string path = standin::ToLinuxPath(name);
    if (!path.empty()) {
        candidates.push_back(path);
    } else {
        const std::string bare = standin::base::Utf16ToUtf8(name);
        if (bare.find_first_of("/\\:") != std::string::npos) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const std::string folder = SystemFolder();
        const std::string linuxName = "lib" + NormalName(bare) + ".so";
        if (!folder.empty()) {
            candidates.push_back(folder + "/" + bare);
            candidates.push_back(folder + "/" + linuxName);
        }
        candidates.push_back(bare);
        candidates.push_back(linuxName);
    }
    for (const std::string& candidate : candidates) {
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) continue;
        HMODULE module = BaseOfHandle(handle);
        if (module == nullptr) {
            dlclose(handle);
            continue;
        }
        Remember(module, handle);
        return module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Drops one reference taken by LoadLibraryW or GetModuleHandleExW.
QEL_API BOOL FreeLibrary(HMODULE module) {
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_moduleLock);
        auto found = g_loaded.find(module);
        if (found == g_loaded.end()) {
            if (module != nullptr && module == standin::base::MainProgram()) return TRUE;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = found->second.handle;
        if (--found->second.references == 0) g_loaded.erase(found);
    }
    dlclose(handle);
    return TRUE;
}

// An export of the module itself (by name; ordinals are not kept).
QEL_API void* GetProcAddress(HMODULE module, LPCSTR name) {
    if (name == nullptr || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* handle = standin::base::OpenModuleHandle(module);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    if (symbol == nullptr || !standin::base::SymbolIsInModule(symbol, module)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return symbol;
}
