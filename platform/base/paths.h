// The one place where the Windows paths that the driver and the spooler handle meet
// Linux paths. A path of the form "X:\dir\file" is the file dir/file under the
// folder of drive X (by default <drive root>/x, the drive root being $QEL_DRIVE_ROOT
// or /tmp/qel-drives); backslashes become slashes. A path that already begins with
// '/' is a Linux path and is used unchanged, so the spooler can name the files of a
// checkout directly. Anything else (UNC names, device names, relative paths) has no
// Linux form and fails to open.
//
// Windows finds file names without regard to case, so each component of a drive path
// is matched the same way: the exact name when the folder holds it, else the first entry
// (in byte order) that differs from it only in the case of the letters A-Z; a name
// with no such entry stays as written, so a new file gets the case it is created with.
// "FORM01.FN2" on disk is found for "X:\forms\form01.fn2". A drive path whose last
// component is a DOS device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case,
// with or without an extension) names a device, which the stand-in does not have: it
// has no Linux form either.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

#define QEL_PATHS_API __attribute__((visibility("default")))

namespace standin {

// Empty when the path has no Linux form.
QEL_PATHS_API std::string ToLinuxPath(const WCHAR* windowsPath);
QEL_PATHS_API std::u16string ToWindowsPath(const std::string& linuxPath);
QEL_PATHS_API void SetDriveRoot(const std::string& linuxFolder);
// Makes one drive (a letter, either case) a Linux folder of its own instead of its
// folder in the drive root; empty undoes it. False for a character that is no letter.
// A Windows path of that drive maps into the folder; ToWindowsPath does not map back.
QEL_PATHS_API bool SetDriveFolder(char letter, const std::string& linuxFolder);

// UTF-16 <-> UTF-8, the form of Linux file names and of the tools' output; an unpaired
// surrogate or a malformed byte becomes U+FFFD.
QEL_PATHS_API std::string Utf16ToUtf8(const std::u16string& text);
QEL_PATHS_API std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace standin
