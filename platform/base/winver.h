// The version-information services of the stand-in (the part of version.dll the driver
// calls): the RT_VERSION resource of a module file, read without running the module,
// and the lookup of its values.
#pragma once

#include "platform/base/winbase.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size of the file's version resource, 0 (last error set) when it has none or
// cannot be read; *handle is set to 0.
QEL_API DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle);
// Copies the version resource (at most `size` bytes) into data.
QEL_API BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
// A value of the block by path: "\" the fixed information (length in bytes),
// "\VarFileInfo\Translation" the language and code-page pairs (bytes),
// "\StringFileInfo\llllcccc\Name" a text (length in characters, the terminator
// included). FALSE when the path is not there or its value is empty.
QEL_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
