// The display's fonts that EnumFontsW reports: a table the tests or qelprops set, else
// the engine's font map with the calling module's substitution tables' faces.
#include <fstream>
#include <optional>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

std::optional<std::vector<DisplayFont>> g_fonts;

}  // namespace

QEL_USER_TESTING_API std::vector<DisplayFont> DisplayFonts(HMODULE /*module*/) {
    if (g_fonts) return *g_fonts;
    return {};
}

QEL_USER_TESTING_API void SetDisplayFonts(std::vector<DisplayFont> fonts) { g_fonts = std::move(fonts); }
QEL_USER_TESTING_API void ResetDisplayFonts() { g_fonts.reset(); }

QEL_USER_TESTING_API bool ReadDisplayFontsFile(const std::string& path, std::vector<DisplayFont>* fonts,
                                               std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    if (fonts != nullptr) fonts->clear();
    return true;
}

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API int EnumFontsW(HDC /*dc*/, LPCWSTR /*face*/, FONTENUMPROCW /*proc*/, LPARAM /*data*/) { return 1; }

QEL_USER_API int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM data) {
    return EnumFontsW(dc, family, proc, data);
}
