// Test controls of the base services that the user-mode graphics library adds: local
// memory, loaded resources, the registry and the tick count. Failures of these services
// are asked for through FailAt in platform/base/testing.h.
#pragma once

#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace standin {

// Local blocks not yet freed.
QEL_TESTING_API long LiveLocalBlocks();
// Resources loaded with LoadResource and not yet given back with FreeResource.
QEL_TESTING_API long LiveLoadedResources();

// Sets a registry value under a root key (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) and a
// key path such as u"SOFTWARE\\Vendor\\Key"; the key and its parents come into being.
QEL_TESTING_API void SetRegistryValue(HKEY root, const std::u16string& path, const std::u16string& name,
                                      DWORD type, const std::vector<BYTE>& data);
// A REG_SZ value of the text with its terminator.
QEL_TESTING_API void SetRegistryText(HKEY root, const std::u16string& path, const std::u16string& name,
                                     const std::u16string& text);
// A key without values.
QEL_TESTING_API void SetRegistryKey(HKEY root, const std::u16string& path);
// Removes every key and value (open keys stay open and find nothing).
QEL_TESTING_API void ClearRegistry();
// Keys opened with RegOpenKeyExW and not yet closed.
QEL_TESTING_API long LiveRegistryKeys();

// Fixes the value GetTickCount reports; ClearTickCount lets it follow the real clock.
QEL_TESTING_API void SetTickCount(DWORD milliseconds);
QEL_TESTING_API void ClearTickCount();

}  // namespace standin
