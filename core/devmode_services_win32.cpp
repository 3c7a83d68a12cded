// The device-mode code's platform calls over Win32: the last error and the locale rule
// for the default paper.
#include "core/devmode.h"
#include "core/flavour.h"
#include "platform/base/winbase.h"

namespace {

// Country codes (LOCALE_ICOUNTRY) whose users get Letter: the North American numbering
// plan and the Americas.
struct CountryRange {
    int First;
    int Last;
};
constexpr CountryRange kLetterCountries[] = {{1, 2}, {50, 59}, {500, 599}};

// The leading decimal digits of a locale value as a number (0 when there are none).
[[maybe_unused]] int ParseCountryCode(const WCHAR* text) {
    int value = 0;
    for (int i = 0; text[i] >= u'0' && text[i] <= u'9' && i < 6; ++i) value = value * 10 + (text[i] - u'0');
    return value;
}

}  // namespace

// A4 unless the user's locale is one of the Letter countries; only the NT 4.0
// user-interface library asks, the others always print on A4 by default.
BOOL DefaultPaperIsA4() {
    if constexpr (flavour::kGraphics || flavour::kNt351) {
        return TRUE;
    } else {
        WCHAR country[16] = {};
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 16) <= 0) return FALSE;
        country[15] = 0;
        const int code = ParseCountryCode(country);
        for (const CountryRange& range : kLetterCountries) {
            if (code >= range.First && code <= range.Last) return FALSE;
        }
        return TRUE;
    }
}
