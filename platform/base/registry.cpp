// The registry: keys under the predefined roots, each with named values of a type and
// bytes, all set by tests. Paths and value names compare without case, as Windows
// compares them; open keys are handles of their own so that leaks can be counted.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/testing_services.h"

namespace {

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A key's values by folded name.
using KeyValues = std::map<std::u16string, RegistryValue>;

// An open key: which root and folded path it stands for.
struct OpenKey {
    ULONG_PTR root = 0;
    std::u16string path;
};

std::mutex g_registryLock;
std::map<std::pair<ULONG_PTR, std::u16string>, KeyValues> g_keys;
std::set<OpenKey*> g_open;

bool IsRoot(HKEY key) { return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER; }

// ASCII letters folded to lower case (the registry's own folding covers more; the keys
// the driver reads are ASCII).
std::u16string Fold(const std::u16string& text) {
    std::u16string out = text;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// A path with its separators made single and without one at either end.
std::u16string NormalPath(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            if (!out.empty() && out.back() != u'\\') out += u'\\';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == u'\\') out.pop_back();
    return Fold(out);
}

// Enters a key and all its parents (caller holds the lock).
KeyValues& EnsureKey(ULONG_PTR root, const std::u16string& path) {
    for (size_t at = path.find(u'\\'); at != std::u16string::npos; at = path.find(u'\\', at + 1)) {
        g_keys[{root, path.substr(0, at)}];
    }
    return g_keys[{root, path}];
}

std::u16string Text(LPCWSTR text) {
    std::u16string out;
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i) out += text[i];
    return out;
}

}  // namespace

QEL_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM /*access*/, HKEY* result) {
    if (result == nullptr || options != 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (standin::ShouldFail(standin::Service::RegOpenKey)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> lock(g_registryLock);
    ULONG_PTR root;
    std::u16string path;
    if (IsRoot(key)) {
        root = reinterpret_cast<ULONG_PTR>(key);
    } else {
        auto* open = static_cast<OpenKey*>(key);
        if (g_open.count(open) == 0) return static_cast<LONG>(ERROR_INVALID_HANDLE);
        root = open->root;
        path = open->path;
    }
    const std::u16string sub = NormalPath(Text(subKey));
    if (!sub.empty()) path = path.empty() ? sub : path + u'\\' + sub;
    if (!path.empty() && g_keys.count({root, path}) == 0) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    auto* open = new OpenKey{root, path};
    g_open.insert(open);
    *result = open;
    return static_cast<LONG>(ERROR_SUCCESS);
}

QEL_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                              LPDWORD dataBytes) {
    if (reserved != nullptr || (data != nullptr && dataBytes == nullptr)) {
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    if (standin::ShouldFail(standin::Service::RegQueryValue)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto* open = static_cast<OpenKey*>(key);
    if (g_open.count(open) == 0) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    auto found = g_keys.find({open->root, open->path});
    if (found == g_keys.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    auto value = found->second.find(Fold(Text(valueName)));
    if (value == found->second.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    const DWORD size = static_cast<DWORD>(value->second.data.size());
    if (type != nullptr) *type = value->second.type;
    if (data == nullptr) {
        if (dataBytes != nullptr) *dataBytes = size;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    if (*dataBytes < size) {
        *dataBytes = size;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    if (size != 0) std::memcpy(data, value->second.data.data(), size);
    *dataBytes = size;
    return static_cast<LONG>(ERROR_SUCCESS);
}

QEL_API LONG RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto* open = static_cast<OpenKey*>(key);
    if (g_open.erase(open) == 0) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    delete open;
    return static_cast<LONG>(ERROR_SUCCESS);
}

namespace standin {

QEL_TESTING_API void SetRegistryValue(HKEY root, const std::u16string& path, const std::u16string& name,
                                      DWORD type, const std::vector<BYTE>& data) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    EnsureKey(reinterpret_cast<ULONG_PTR>(root), NormalPath(path))[Fold(name)] = RegistryValue{type, data};
}

QEL_TESTING_API void SetRegistryText(HKEY root, const std::u16string& path, const std::u16string& name,
                                     const std::u16string& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    SetRegistryValue(root, path, name, REG_SZ, bytes);
}

QEL_TESTING_API void SetRegistryKey(HKEY root, const std::u16string& path) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    EnsureKey(reinterpret_cast<ULONG_PTR>(root), NormalPath(path));
}

QEL_TESTING_API void ClearRegistry() {
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_keys.clear();
}

QEL_TESTING_API long LiveRegistryKeys() {
    std::lock_guard<std::mutex> lock(g_registryLock);
    return static_cast<long>(g_open.size());
}

}  // namespace standin
