// The one place where the Windows paths that the driver and the spooler handle meet
// Linux paths. A path of the form "X:\dir\file" is the file dir/file under the
// folder of drive X (by default <drive root>/x, the drive root being $QEL_DRIVE_ROOT
// or /tmp/qel-drives); backslashes become slashes. A path that already begins with
// '/' is a Linux path and is used unchanged, so the spooler can name the files of a
// checkout directly. Anything else (UNC names, device names, relative paths) has no
// Linux form and fails to open.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

#define QEL_PATHS_API __attribute__((visibility("default")))

namespace standin {

// Empty when the path has no Linux form.
QEL_PATHS_API std::string ToLinuxPath(const WCHAR* windowsPath);
QEL_PATHS_API std::u16string ToWindowsPath(const std::string& linuxPath);
QEL_PATHS_API void SetDriveRoot(const std::string& linuxFolder);

// UTF-16 <-> UTF-8, the form of Linux file names and of the tools' output; an unpaired
// surrogate or a malformed byte becomes U+FFFD.
QEL_PATHS_API std::string Utf16ToUtf8(const std::u16string& text);
QEL_PATHS_API std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace standin
