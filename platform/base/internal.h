// Helpers shared by the source files of the Win32 base stand-in; not part of its
// interface and not installed for other modules.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/base/paths.h"
#include "platform/base/wintypes.h"

namespace standin::base {

// UTF-16 <-> UTF-8 for Linux file names (platform/base/paths.h); null gives "".
using ::standin::Utf16ToUtf8;
using ::standin::Utf8ToUtf16;
std::string Utf16ToUtf8(const WCHAR* text);

// An open file as the handles, mappings and views that use it see it. Its share mode
// holds until the last of them is gone, as a Windows file object outlives the handle
// that opened it while a section of it exists.
struct FileObject {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;
    DWORD share = 0;
    std::string path;
    ~FileObject();
};

HANDLE AddFileHandle(std::shared_ptr<FileObject> file);

// The file behind a file handle, or null (last error 6) when the handle is not a file.
std::shared_ptr<FileObject> FileOfHandle(HANDLE handle);

// A read-only section of a file; while one exists the file cannot be truncated.
struct MappingObject {
    std::shared_ptr<FileObject> file;
    uint64_t size = 0;
    ~MappingObject();
};

std::shared_ptr<MappingObject> MappingOfHandle(HANDLE handle);
HANDLE AddMappingHandle(std::shared_ptr<MappingObject> mapping);
// Counts a new section of the file so that truncating opens are refused.
void RegisterSection(const FileObject& file);

// The Windows error for an errno of a file operation on `path` (2 or 3 for a missing
// file by whether its folder exists).
DWORD ErrorFromErrno(int error, const std::string& path);

// The main program's load address, a dlopen handle of a loaded module (to be closed by
// the caller; null when none is loaded there), and whether a symbol that dlsym found
// lies in that module rather than in one it depends on.
HMODULE MainProgram();
void* OpenModuleHandle(HMODULE module);
bool SymbolIsInModule(const void* symbol, HMODULE module);

// The test clock of GetLocalTime when a test has set it (locale.cpp); false otherwise.
bool ReadTestClock(SYSTEMTIME* time);
// The real clock as local time or UTC (clock.cpp).
void ReadRealClock(SYSTEMTIME* time, bool utc);
// Counts a resource handed out by LoadResource, for FreeResource and the leak count
// (loaded_resources.cpp).
void NoteResourceLoaded(HGLOBAL resource);

}  // namespace standin::base
