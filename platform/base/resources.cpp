// Resources: each module exports its table as QelResourceDirectory; lookups go by
// numeric type and id. String resources are entries of type 6 under the string's own
// id (not Windows' bundles of sixteen).
#include <dlfcn.h>

#include <cstring>

#include "platform/base/internal.h"
#include "platform/base/resources.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

// The module's resource table, or null (last error 1812) when it has none.
const ResourceDirectory* DirectoryOf(HMODULE module) {
    void* handle = standin::base::OpenModuleHandle(module);
    if (handle == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, QEL_RESOURCE_DIRECTORY_SYMBOL);
    dlclose(handle);
    // dlsym also searches the module's dependencies; their table is not this module's.
    if (symbol == nullptr || !standin::base::SymbolIsInModule(symbol, module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return static_cast<const ResourceDirectory*>(symbol);
}

// The entry of a numeric type and id; null with 1812, 1813 or 1814.
const ResourceEntry* FindEntry(HMODULE module, uint32_t type, uint32_t id) {
    const ResourceDirectory* directory = DirectoryOf(module);
    if (directory == nullptr) return nullptr;
    bool typeSeen = false;
    for (uint32_t i = 0; i < directory->count; ++i) {
        const ResourceEntry& entry = directory->entries[i];
        if (entry.type != type) continue;
        typeSeen = true;
        if (entry.id == id) return &entry;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// Whether a resource handle is an entry of the module's table.
bool IsEntryOf(HMODULE module, HRSRC resource) {
    const ResourceDirectory* directory = DirectoryOf(module);
    if (directory == nullptr || resource == nullptr || directory->count == 0) return false;
    const auto* entry = static_cast<const ResourceEntry*>(resource);
    return entry >= directory->entries && entry < directory->entries + directory->count;
}

}  // namespace

// Finds a resource by numeric id and type; named resources are not kept.
QEL_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (standin::ShouldFail(standin::Service::FindResource)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (!IS_INTRESOURCE(type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto typeId = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(type));
    const auto id = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(name));
    return const_cast<ResourceEntry*>(FindEntry(module, typeId, id));
}

// The resource's data; the handle is the data itself, as LockResource expects.
QEL_API HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (standin::ShouldFail(standin::Service::LoadResource) || !IsEntryOf(module, resource)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    HGLOBAL loaded = const_cast<void*>(static_cast<const ResourceEntry*>(resource)->data);
    standin::base::NoteResourceLoaded(loaded);
    return loaded;
}

// The resource's bytes.
QEL_API LPVOID LockResource(HGLOBAL resource) {
    if (standin::ShouldFail(standin::Service::LockResource)) return nullptr;
    return resource;
}

// The resource's size in bytes; 0 for a handle not of the module.
QEL_API DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (!IsEntryOf(module, resource)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<const ResourceEntry*>(resource)->size;
}

// Copies a string resource (at most chars-1 characters, always terminated) and returns
// its length; with chars 0 the buffer receives a pointer to the read-only text.
QEL_API int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int chars) {
    if (buffer == nullptr || chars < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ResourceEntry* entry = nullptr;
    if (standin::ShouldFail(standin::Service::LoadString)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    } else {
        entry = FindEntry(module, RT_STRING_ID, id);
    }
    if (entry == nullptr || entry->size / sizeof(WCHAR) == 0) {
        if (chars > 0) buffer[0] = 0;
        if (entry != nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const int length = static_cast<int>(entry->size / sizeof(WCHAR));
    if (chars == 0) {
        const WCHAR* text = static_cast<const WCHAR*>(entry->data);
        std::memcpy(buffer, &text, sizeof text);
        return length;
    }
    const int copied = length < chars - 1 ? length : chars - 1;
    std::memcpy(buffer, entry->data, static_cast<size_t>(copied) * sizeof(WCHAR));
    buffer[copied] = 0;
    return copied;
}
