// Installing a printer's graphics library where the platform keeps the drivers of its
// printers: <system directory>\SPOOL\DRIVERS\W32X86\2\<name>.DLL. The installed file is
// a link to the library the printer was added with.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/spooler/internal.h"

namespace {

// "libqelgr4.so" and "C:\...\QELGR4.DLL" both install as "qelgr4.DLL".
std::string InstalledName(const std::string& linuxPath) {
    std::string name = linuxPath.substr(linuxPath.find_last_of('/') + 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* suffix : {".so", ".dll"}) {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            name.resize(name.size() - s.size());
    }
    if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name.erase(0, 3);
    return name + ".DLL";
}

}  // namespace

namespace standin::spooler {

void InstallDriverFile(const std::u16string& driverPath) {
    if (driverPath.empty()) return;
    std::error_code error;
    const std::filesystem::path source = std::filesystem::absolute(ToLinuxPath(driverPath.c_str()), error);
    if (error || !std::filesystem::is_regular_file(source, error)) return;
    WCHAR system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const std::u16string folder = std::u16string(system) + u"\\SPOOL\\DRIVERS\\W32X86\\2";
    const std::filesystem::path target =
        std::filesystem::path(ToLinuxPath(folder.c_str())) / InstalledName(source.string());
    if (std::filesystem::equivalent(source, target, error)) return;
    std::filesystem::create_directories(target.parent_path(), error);
    // A link made under a name of its own and renamed over the target, so a reader never
    // sees the target missing.
    const std::filesystem::path temporary = target.string() + ".new" + std::to_string(getpid());
    std::filesystem::remove(temporary, error);
    std::filesystem::create_symlink(source, temporary, error);
    if (!error) std::filesystem::rename(temporary, target, error);
    if (error) std::filesystem::remove(temporary, error);
}

}  // namespace standin::spooler
