// Modules: HMODULE is a module's load address, found with dladdr and
// dl_iterate_phdr; libraries are loaded with dlopen and their exports found with dlsym.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/internal.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

struct LoadedModule {
    void* handle = nullptr;  // the dlopen handle, one reference per LoadLibraryW
    int references = 0;
    bool attached = false;  // its entry routine ran for DLL_PROCESS_ATTACH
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

namespace {

// The module table: a bare name the driver or the stand-in loads, reduced by
// NormalName, and the file in the system folder that answers it. Names outside it do
// not load, so no library search path can put another file in a module's place.
struct TableEntry {
    const char* name;
    const char* file;
};
constexpr TableEntry kModuleTable[] = {
    {"qelbase", "libqelbase.so"},       {"kernel32", "libqelbase.so"},
    {"qelspool", "libqelspool.so"},     {"spoolss", "libqelspool.so"},
    {"winspool", "libqelspool.so"},     {"winspool.drv", "libqelspool.so"},
    {"qeleng", "libqeleng.so"},         {"qeluser", "libqeluser.so"},
    {"user32", "libqeluser.so"},        {"gdi32", "libqeluser.so"},
    {"comctl32", "libqeluser.so"},      {"qelcpsui", "libqelcpsui.so"},
    {"compstui", "libqelcpsui.so"},     {"htui", "libqelhtui.so"},
    {"orvkvb", "libqelstatusmgr.so"},   {"qelgr4", "libqelgr4.so"},
    {"qelui4", "libqelui4.so"},         {"qelgr3", "libqelgr3.so"},
    {"qelui3", "libqelui3.so"},
};

const char* TableFile(const std::string& bare) {
    const std::string name = NormalName(bare);
    for (const TableEntry& entry : kModuleTable)
        if (name == entry.name) return entry.file;
    return nullptr;
}

std::mutex g_initLock;
std::vector<standin::DllInitializeCall> g_initCalls;

// Test controls: table names that do not load, and exports hidden by module file name.
std::mutex g_controlLock;
std::set<std::string> g_missing;
std::set<std::pair<std::string, std::string>> g_hidden;

bool IsMissing(const std::string& bare) {
    std::lock_guard<std::mutex> lock(g_controlLock);
    return g_missing.count(NormalName(bare)) != 0;
}

// The name a module's file goes by in the hidden-export controls.
std::string FileKey(const std::string& module) {
    const char* file = TableFile(module);
    return NormalName(file != nullptr ? std::string(file) : module);
}

bool IsHidden(HMODULE module, const char* symbol) {
    Dl_info info {};
    if (dladdr(module, &info) == 0 || info.dli_fname == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_controlLock);
    return g_hidden.count({NormalName(info.dli_fname), symbol}) != 0;
}

// The names a library's entry routine goes by: the settings library's DllInitialize
// and the user-mode graphics library's DLLInitProc.
constexpr const char* kEntryRoutines[] = {"DllInitialize", "DLLInitProc"};

// Calls the module's own entry routine, if it exports one, as the loader calls a DLL's
// entry routine; its result, TRUE when it has none.
BOOL CallEntryRoutine(HMODULE module, DWORD reason) {
    void* handle = standin::base::OpenModuleHandle(module);
    if (handle == nullptr) return TRUE;
    void* symbol = nullptr;
    const char* routine = nullptr;
    for (const char* name : kEntryRoutines) {
        void* found = dlsym(handle, name);
        if (found == nullptr || !standin::base::SymbolIsInModule(found, module)) continue;
        symbol = found;
        routine = name;
        break;
    }
    dlclose(handle);
    if (symbol == nullptr) return TRUE;
    Dl_info info {};
    std::string file;
    if (dladdr(module, &info) != 0 && info.dli_fname != nullptr) {
        file = info.dli_fname;
        file = file.substr(file.find_last_of('/') + 1);
    }
    {
        std::lock_guard<std::mutex> lock(g_initLock);
        g_initCalls.push_back({file, reason, routine});
    }
    return reinterpret_cast<DLLINITIALIZE>(symbol)(module, reason, nullptr);
}

}  // namespace

// Loads a library by path (Windows or Linux) or, for a bare name, the file that the
// module table names in the system folder (beside this library). The first load runs
// the library's entry routine unless the flags ask the loader not to.
QEL_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    if (name == nullptr || name[0] == 0 || file != nullptr || (flags & ~DONT_RESOLVE_DLL_REFERENCES) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (standin::ShouldFail(standin::Service::LoadLibrary)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string candidate = standin::ToLinuxPath(name);
    if (candidate.empty()) {
        const std::string bare = standin::base::Utf16ToUtf8(name);
        const char* tableFile = bare.find_first_of("/\\:") == std::string::npos ? TableFile(bare) : nullptr;
        const std::string folder = SystemFolder();
        if (tableFile == nullptr || folder.empty() || IsMissing(bare)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        candidate = folder + "/" + tableFile;
    }
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    HMODULE module = handle != nullptr ? BaseOfHandle(handle) : nullptr;
    if (module == nullptr) {
        if (handle != nullptr) dlclose(handle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(g_moduleLock);
        first = g_loaded.find(module) == g_loaded.end();
    }
    Remember(module, handle);
    if (!first || (flags & DONT_RESOLVE_DLL_REFERENCES) != 0) return module;
    if (!CallEntryRoutine(module, DLL_PROCESS_ATTACH)) {
        // A library that refuses to start is not loaded, and hears of no detach.
        {
            std::lock_guard<std::mutex> lock(g_moduleLock);
            auto found = g_loaded.find(module);
            if (found != g_loaded.end() && --found->second.references == 0) g_loaded.erase(found);
        }
        dlclose(handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_moduleLock);
        g_loaded[module].attached = true;
    }
    return module;
}

QEL_API HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

// The same with the name in the ANSI code page.
QEL_API HMODULE LoadLibraryA(LPCSTR name) {
    if (name == nullptr || name[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int chars = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (chars <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<WCHAR> wide(static_cast<size_t>(chars));
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), chars);
    return LoadLibraryW(wide.data());
}

// Drops one reference taken by LoadLibraryW or GetModuleHandleExW; the last one calls
// the module's entry routine with DLL_PROCESS_DETACH when its attach ran.
QEL_API BOOL FreeLibrary(HMODULE module) {
    void* handle = nullptr;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(g_moduleLock);
        auto found = g_loaded.find(module);
        if (found == g_loaded.end()) {
            if (module != nullptr && module == standin::base::MainProgram()) return TRUE;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = found->second.handle;
        last = found->second.references == 1 && found->second.attached;
    }
    if (last) CallEntryRoutine(module, DLL_PROCESS_DETACH);
    {
        std::lock_guard<std::mutex> lock(g_moduleLock);
        auto found = g_loaded.find(module);
        if (found != g_loaded.end() && --found->second.references == 0) g_loaded.erase(found);
    }
    dlclose(handle);
    return TRUE;
}

// The module's file as a Windows path.
QEL_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD chars) {
    if (module == nullptr) module = standin::base::MainProgram();
    Dl_info info {};
    std::string path;
    if (module == standin::base::MainProgram()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) path.assign(self, static_cast<size_t>(n));
    } else if (dladdr(module, &info) != 0 && info.dli_fbase == module && info.dli_fname != nullptr) {
        path = info.dli_fname;
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::u16string windows = standin::ToWindowsPath(path);
    if (name == nullptr || chars == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (windows.size() + 1 > chars) {
        windows.copy(name, chars - 1);
        name[chars - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return chars;
    }
    windows.copy(name, windows.size());
    name[windows.size()] = 0;
    return static_cast<DWORD>(windows.size());
}

namespace standin {

QEL_TESTING_API std::vector<DllInitializeCall> DllInitializeCalls() {
    std::lock_guard<std::mutex> lock(g_initLock);
    return g_initCalls;
}

QEL_TESTING_API void ClearDllInitializeCalls() {
    std::lock_guard<std::mutex> lock(g_initLock);
    g_initCalls.clear();
}

QEL_TESTING_API void SetModuleMissing(const std::string& name, bool missing) {
    std::lock_guard<std::mutex> lock(g_controlLock);
    if (missing) {
        g_missing.insert(NormalName(name));
    } else {
        g_missing.erase(NormalName(name));
    }
}

QEL_TESTING_API void HideExport(const std::string& module, const std::string& symbol, bool hidden) {
    const std::string key = FileKey(module);
    std::lock_guard<std::mutex> lock(g_controlLock);
    if (hidden) {
        g_hidden.insert({key, symbol});
    } else {
        g_hidden.erase({key, symbol});
    }
}

QEL_TESTING_API void ClearModuleControls() {
    std::lock_guard<std::mutex> lock(g_controlLock);
    g_missing.clear();
    g_hidden.clear();
}

}  // namespace standin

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
    if (symbol == nullptr || !standin::base::SymbolIsInModule(symbol, module) || IsHidden(module, name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return symbol;
}
