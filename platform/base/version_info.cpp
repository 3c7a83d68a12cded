// Version resources of module files. The module's resource directory is read from the
// file loaded for its symbols only: its entry routine is not called, as for a file
// that Windows maps as data.
#include "platform/base/winver.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/internal.h"
#include "platform/base/paths.h"
#include "platform/base/resources.h"

namespace {

// Looks up version data in two stages: one pair of calls copies a module's version resource into a
// plain buffer, and VerQueryValueW then walks that buffer as a tree of nested nodes. The size call
// and the copy call each load the module again and keep nothing between them. The query needs no
// file access, and the pointers it returns point into the caller's block, so they are good only
// while that block lives.
constexpr uint32_t kVersionType = 16;
constexpr uint32_t kVersionId = 1;

// The bytes of the file's version resource; empty when there is none.
std::vector<uint8_t> ReadVersionResource(LPCWSTR file) {
    if (file == nullptr) return {};
    const std::string path = standin::ToLinuxPath(file);
    if (path.empty()) return {};
    // The file itself, not a link to it: a module finds its own dependencies beside it.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    void* handle = dlopen(real, RTLD_LAZY | RTLD_LOCAL);
    free(real);
    if (handle == nullptr) return {};
    std::vector<uint8_t> bytes;
    // A module without the exported table gives null here, which the loop condition turns into an
    // empty result.
    const auto* directory = static_cast<const ResourceDirectory*>(dlsym(handle, QEL_RESOURCE_DIRECTORY_SYMBOL));
    for (uint32_t i = 0; directory != nullptr && i < directory->count; ++i) {
        const ResourceEntry& entry = directory->entries[i];
        if (entry.type != kVersionType || entry.id != kVersionId) continue;
        const auto* data = static_cast<const uint8_t*>(entry.data);
        // The entry's data belongs to the loaded module, so it must be copied before dlclose can
        // unmap it.
        bytes.assign(data, data + entry.size);
        break;
    }
    dlclose(handle);
    return bytes;
}

// Joins two bytes low first, so 0x34 0x12 gives 0x1234; reading by bytes puts no alignment demand
// on the block.
uint16_t LoadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// One node of the tree, located inside [0, end) of the block.
struct Node {
    size_t start;
    size_t end;  // start + wLength
    size_t value;
    size_t valueBytes;
    uint16_t valueLength;
    size_t children;
    std::u16string key;
};

// Parses a header of three words (length, value length, type), a zero-terminated key, then the
// value and children. Offsets align from the start of the block, not of the node. For a node at 0
// with key "A", the terminator is at 8, so the value starts at 12.
bool ReadNode(const uint8_t* block, size_t start, size_t limit, Node* node) {
    if (start + 6 > limit) return false;
    const size_t length = LoadWord(block + start);
    // A length of at least 6 also guarantees that a walk over siblings moves forward.
    if (length < 6 || start + length > limit) return false;
    node->start = start;
    node->end = start + length;
    node->valueLength = LoadWord(block + start + 2);
    const uint16_t type = LoadWord(block + start + 4);
    node->key.clear();
    size_t at = start + 6;
    for (;; at += 2) {
        if (at + 2 > node->end) return false;
        const char16_t c = LoadWord(block + at);
        if (c == 0) break;
        node->key.push_back(c);
    }
    node->value = Align4(at + 2);
    // Type 1 is text, whose length counts 16-bit characters: 5 means 10 bytes. Other types count
    // bytes.
    node->valueBytes = type == 1 ? size_t{node->valueLength} * 2 : node->valueLength;
    if (node->value + node->valueBytes > node->end) return false;
    node->children = Align4(node->value + node->valueBytes);
    return true;
}

// Ignores case for the letters a to z only; other characters must match exactly.
bool SameKey(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

QEL_API DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle) {
    if (handle != nullptr) *handle = 0;
    const std::vector<uint8_t> bytes = ReadVersionResource(file);
    // A null name, a file that cannot be loaded and a module without the resource all end here
    // with the same error.
    if (bytes.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(bytes.size());
}

QEL_API BOOL GetFileVersionInfoW(LPCWSTR file, DWORD /*handle*/, DWORD size, LPVOID data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<uint8_t> bytes = ReadVersionResource(file);
    if (bytes.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // Copies the smaller of the two sizes: a 500-byte buffer and a 300-byte resource give 300
    // bytes, with the rest left untouched.
    std::memcpy(data, bytes.data(), std::min<size_t>(size, bytes.size()));
    return TRUE;
}

QEL_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) return FALSE;
    const auto* bytes = static_cast<const uint8_t*>(block);
    Node node;
    // No size is passed in, so the root's limit is the block's own first word; the block must
    // really hold that many bytes.
    if (!ReadNode(bytes, 0, LoadWord(bytes), &node)) return FALSE;
    const WCHAR* p = subBlock;
    while (*p != 0) {
        while (*p == u'\\') ++p;
        if (*p == 0) break;
        std::u16string part;
        while (*p != 0 && *p != u'\\') part.push_back(*p++);
        Node child;
        bool found = false;
        // Siblings start on 4-byte boundaries, and a child that fails to parse ends the search.
        for (size_t at = node.children; at < node.end && ReadNode(bytes, at, node.end, &child);
             at = Align4(child.end)) {
            if (SameKey(child.key, part)) {
                found = true;
                break;
            }
        }
        if (!found) return FALSE;
        node = child;
    }
    // An empty path or a lone backslash stays at the root and returns its value. The reported
    // length is in characters for text and in bytes otherwise.
    if (node.valueLength == 0) return FALSE;
    *buffer = const_cast<uint8_t*>(bytes + node.value);
    *length = node.valueLength;
    return TRUE;
}
