// The mapping of Windows paths to Linux paths, and the UTF-16/UTF-8 conversion that
// Linux file names need.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/internal.h"
#include "platform/base/paths.h"

namespace standin {

// Encodes UTF-16 as UTF-8.
std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 into UTF-16; a malformed byte becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + extra < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

namespace base {

// Encodes a NUL-terminated UTF-16 string as UTF-8 (empty for null).
std::string Utf16ToUtf8(const WCHAR* text) {
    if (text == nullptr) return {};
    return Utf16ToUtf8(std::u16string(text));
}

}  // namespace base

namespace {

std::mutex g_rootLock;
std::string g_driveRoot;  // empty until set: then $QEL_DRIVE_ROOT or /tmp/qel-drives
std::string g_driveFolders[26];  // drives set to folders of their own, by letter

// The folder that holds the drive folders.
std::string DriveRoot() {
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (!g_driveRoot.empty()) return g_driveRoot;
    const char* env = std::getenv("QEL_DRIVE_ROOT");
    return env != nullptr && *env != '\0' ? std::string(env) : std::string("/tmp/qel-drives");
}

// Creates a folder and its parents; failures show later as "path not found".
void MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        ::mkdir(part.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

// The folder of drive `letter` (a to z).
std::string DriveFolder(char letter) {
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        const std::string& own = g_driveFolders[letter - 'a'];
        if (!own.empty()) return own;
    }
    return DriveRoot() + "/" + letter;
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// A name the system opens a device for: CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case,
// with anything after a dot and blanks before it.
bool IsDeviceName(const std::u16string& name) {
    std::u16string stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.pop_back();
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (EqualIgnoringCase(stem, device)) return true;
    }
    if (stem.size() != 4 || stem[3] < u'1' || stem[3] > u'9') return false;
    return EqualIgnoringCase(stem.substr(0, 3), u"COM") || EqualIgnoringCase(stem.substr(0, 3), u"LPT");
}

// The entry of `folder` that a Windows name stands for: the name itself when it is there,
// else the first (in byte order) whose name differs from it only in the case of ASCII
// letters, else the name as written (a file about to be created).
std::string MatchComponent(const std::string& folder, const std::u16string& name) {
    const std::string exact = base::Utf16ToUtf8(name);
    struct stat info {};
    if (::lstat((folder + "/" + exact).c_str(), &info) == 0) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return exact;
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (!EqualIgnoringCase(Utf8ToUtf16(candidate), name)) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    ::closedir(dir);
    return best.empty() ? exact : best;
}

}  // namespace

// "X:\dir\file" -> <root>/x/dir/file, each component found regardless of case; a Linux
// path unchanged; anything else empty.
QEL_PATHS_API std::string ToLinuxPath(const WCHAR* windowsPath) {
    if (windowsPath == nullptr || windowsPath[0] == 0) return {};
    const std::u16string path(windowsPath);
    if (path[0] == u'/') return base::Utf16ToUtf8(path);
    if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != u':' ||
        (path[2] != u'\\' && path[2] != u'/'))
        return {};
    // Resolve "." and ".." by name, as Windows does, stopping at the drive's root so
    // that no path leaves its drive folder.
    std::vector<std::u16string> parts;
    std::u16string part;
    for (size_t i = 3; i <= path.size(); ++i) {
        const bool end = i == path.size() || path[i] == u'\\' || path[i] == u'/';
        if (!end) {
            part += path[i];
            continue;
        }
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        part.clear();
    }
    // The stand-in has no devices to open for a device name.
    if (!parts.empty() && IsDeviceName(parts.back())) return {};
    const char letter = static_cast<char>(path[0] | 0x20);
    std::string result = DriveFolder(letter);
    // The drive itself always exists, as a drive's root folder does.
    MakeFolders(result);
    for (const auto& p : parts) result += "/" + MatchComponent(result, p);
    return result;
}

// The Windows form of a Linux path: a drive path inside the drive root, else the
// Linux path itself (which ToLinuxPath takes back unchanged).
QEL_PATHS_API std::u16string ToWindowsPath(const std::string& linuxPath) {
    const std::string root = DriveRoot() + "/";
    if (linuxPath.size() >= root.size() + 1 && linuxPath.compare(0, root.size(), root) == 0) {
        const char letter = linuxPath[root.size()];
        const bool endsDrive = linuxPath.size() == root.size() + 1 || linuxPath[root.size() + 1] == '/';
        if (letter >= 'a' && letter <= 'z' && endsDrive) {
            std::u16string windows;
            windows += static_cast<char16_t>(letter - 'a' + 'A');
            windows += u":\\";
            std::u16string rest = base::Utf8ToUtf16(linuxPath.substr(std::min(linuxPath.size(), root.size() + 2)));
            for (auto& c : rest)
                if (c == u'/') c = u'\\';
            return windows + rest;
        }
    }
    return base::Utf8ToUtf16(linuxPath);
}

// Sets the folder of one drive; empty gives it back its folder in the drive root.
QEL_PATHS_API bool SetDriveFolder(char letter, const std::string& linuxFolder) {
    if (!IsDriveLetter(static_cast<char16_t>(letter))) return false;
    std::string folder = linuxFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_driveFolders[(letter | 0x20) - 'a'] = folder;
    return true;
}

// Sets the folder that holds the drive folders; empty restores the default.
QEL_PATHS_API void SetDriveRoot(const std::string& linuxFolder) {
    std::string folder = linuxFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_driveRoot = folder;
}

}  // namespace standin
