// The form in which a module carries its compiled resources. A module that has
// resources defines one ResourceDirectory with C linkage under the exported name
// QelResourceDirectory; FindResourceW, LoadStringW and EngFindResource look it up in
// the module whose load address they are given.
#pragma once

#include "platform/base/wintypes.h"

struct ResourceEntry {
    uint32_t type;        // numeric resource type (6 string, 10 RCDATA, 5 dialog, or a private number)
    uint32_t id;          // numeric resource id; for strings the string id itself
    const void* data;     // the resource bytes; strings are UTF-16 without a terminator
    uint32_t size;        // in bytes
};

struct ResourceDirectory {
    uint32_t count;
    const ResourceEntry* entries;
};

#define QEL_RESOURCE_DIRECTORY_SYMBOL "QelResourceDirectory"
#define QEL_DEFINE_RESOURCE_DIRECTORY(entries_array)                                        \
    extern "C" __attribute__((visibility("default"))) const ResourceDirectory              \
        QelResourceDirectory = {static_cast<uint32_t>(sizeof(entries_array) / sizeof((entries_array)[0])), \
                                (entries_array)}
