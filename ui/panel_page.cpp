// The operator panel page.
#include "ui/panel_page.h"

#include <cstring>

#include "core/devmode_merge.h"

namespace {

// Fills and reads the page that picks between no display, the logon name and an own text on the
// panel. Two bits in Flags2 hold the choice, and neither bit means nothing is shown. Clicks write
// the choice to the working and committed copies at once, while the own text is stored when the
// page is left, after WalkPanelText has accepted it. The logon name goes through PanelTextToAnsi,
// which can withdraw the choice again.
constexpr uint32_t kUserNameBit = devmode_flag2::PanelShowsUserName;
constexpr uint32_t kTextBit = devmode_flag2::PanelShowsText;
// The conversion buffers: 17 characters of up to two bytes each.
constexpr int kConvertedBytes = 34;
constexpr int kConvertedChars = 17;
// The longest logon name the system gives, and its terminator.
constexpr DWORD kUserNameChars = 256 + 1;

enum class PanelFit { Fits, TooLong, NotShowable };

// Walks a terminated text as the panel takes it.
PanelFit WalkPanelText(const char* text) {
    // The terminator is tested before the length, so exactly 16 bytes still fit; a 17th byte gives
    // TooLong. The first problem met decides: a bad byte at position 3 of a 20-byte text gives
    // NotShowable.
    for (int i = 0;; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) return PanelFit::Fits;
        if (i == kPanelTextBytes) return PanelFit::TooLong;
        if (!IsPanelTextByteShowable(c)) return PanelFit::NotShowable;
    }
}

void CopyPanelField(char (&field)[17], const char* text) {
    // Zeroing first leaves no remains of a longer old text; at most 16 bytes are copied, so byte
    // 17 stays the terminator.
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

void ChangeBothCopies(UiContext* context, uint32_t set, uint32_t clear) {
    for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode})
        dm->Private.Flags2 = (dm->Private.Flags2 & ~clear) | set;
}

void EnableTextControls(HWND page, BOOL enable) {
    EnableWindow(GetDlgItem(page, kPanelTextLabel), enable);
    EnableWindow(GetDlgItem(page, kPanelTextEdit), enable);
}

// The stored own text, terminated within its field.
void ShowOwnText(HWND page, const UiContext* context) {
    // The extra zero byte ends the text even when the stored field is full.
    char text[sizeof(DriverPrivate::PanelText) + 1] = {};
    std::memcpy(text, context->WorkingDevmode.Private.PanelText, sizeof(DriverPrivate::PanelText));
    SetDlgItemTextA(page, kPanelTextEdit, text);
}

// The user-name display: the logon name when the panel can show it, else message 1 and
// the display "none".
void ShowUserName(HWND page, UiContext* context) {
    WCHAR name[kUserNameChars] = {};
    DWORD size = kUserNameChars;
    if (!GetUserNameW(name, &size)) name[0] = 0;  // an unreadable name is an empty one
    if (PanelTextToAnsi(context, name)) {
        CheckRadioButton(page, kPanelShowNothing, kPanelShowText, kPanelShowUserName);
        SetDlgItemTextA(page, kPanelTextEdit, context->WorkingDevmode.Private.PanelUserName);
    } else {
        // By now PanelTextToAnsi has cleared the user-name bit in both copies, so the "nothing"
        // button agrees with the settings.
        ShowPageMessage(context, kPanelUserNameMessage, MB_ICONEXCLAMATION);
        CheckRadioButton(page, kPanelShowNothing, kPanelShowText, kPanelShowNothing);
        SetDlgItemTextW(page, kPanelTextEdit, u"");
    }
    EnableTextControls(page, FALSE);
}

void FillPanelPage(HWND page, UiContext* context) {
    const uint32_t flags2 = context->WorkingDevmode.Private.Flags2;
    // With both bits set the user name wins.
    if ((flags2 & kUserNameBit) != 0) {
        ShowUserName(page, context);
    } else if ((flags2 & kTextBit) != 0) {
        CheckRadioButton(page, kPanelShowNothing, kPanelShowText, kPanelShowText);
        ShowOwnText(page, context);
        EnableTextControls(page, TRUE);
    } else {
        CheckRadioButton(page, kPanelShowNothing, kPanelShowText, kPanelShowNothing);
        SetDlgItemTextW(page, kPanelTextEdit, u"");
        EnableTextControls(page, FALSE);
    }
}

void PanelCommand(HWND page, UiContext* context, int item, int code) {
    if (code != BN_CLICKED) return;
    if (item != kPanelShowNothing && item != kPanelShowUserName && item != kPanelShowText) return;
    if (IsDlgButtonChecked(page, item) != BST_CHECKED) return;
    const uint32_t flags2 = context->WorkingDevmode.Private.Flags2;
    // Each branch acts only when the flags do not yet hold the choice, so a click on the current
    // choice does not overwrite the edit with the stored text.
    if (item == kPanelShowNothing && (flags2 & (kUserNameBit | kTextBit)) != 0) {
        ChangeBothCopies(context, 0, kUserNameBit | kTextBit);
        SetDlgItemTextW(page, kPanelTextEdit, u"");
        EnableTextControls(page, FALSE);
    } else if (item == kPanelShowUserName && (flags2 & kUserNameBit) == 0) {
        // The bit goes in before the name is shown, because ShowUserName may have to take it out
        // again.
        ChangeBothCopies(context, kUserNameBit, kTextBit);
        ShowUserName(page, context);
    } else if (item == kPanelShowText && (flags2 & kTextBit) == 0) {
        ChangeBothCopies(context, kTextBit, kUserNameBit);
        ShowOwnText(page, context);
        EnableTextControls(page, TRUE);
    }
}

// Leaving the page with the own text chosen: the text must fit the panel.
BOOL PanelKillActive(HWND page, UiContext* context) {
    if ((context->WorkingDevmode.Private.Flags2 & kTextBit) == 0) return TRUE;
    char text[kConvertedBytes] = {};
    // The buffer takes more than 16 bytes so that an overlong text is seen as too long instead of
    // being cut to fit.
    GetDlgItemTextA(page, kPanelTextEdit, text, kConvertedBytes);
    const PanelFit fit = WalkPanelText(text);
    if (fit == PanelFit::Fits) {
        CopyPanelField(context->WorkingDevmode.Private.PanelText, text);
        CopyPanelField(context->CommittedDevmode.Private.PanelText, text);
        return TRUE;
    }
    ShowPageMessage(context, fit == PanelFit::TooLong ? kPanelTooLongMessage : kPanelBadTextMessage,
                    MB_ICONEXCLAMATION);
    HWND edit = GetDlgItem(page, kPanelTextEdit);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return FALSE;
}

void PanelDefaults(UiContext* context) {
    const DriverPrivate& defaults = context->DefaultDevmode.Private;
    const uint32_t bits = kUserNameBit | kTextBit;
    for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode}) {
        // Only the two panel bits come from the defaults; the other bits of Flags2 are kept.
        dm->Private.Flags2 = (dm->Private.Flags2 & ~bits) | (defaults.Flags2 & bits);
        std::memcpy(dm->Private.PanelUserName, defaults.PanelUserName, sizeof(defaults.PanelUserName));
        std::memcpy(dm->Private.PanelText, defaults.PanelText, sizeof(defaults.PanelText));
    }
}

}  // namespace

BOOL PanelTextToAnsi(UiContext* context, const WCHAR* userName) {
    // Reading stops at 17 characters, one more than the panel holds, which is enough to tell a
    // long name from one that fits.
    int chars = 0;
    while (chars < kConvertedChars && userName[chars] != 0) ++chars;
    char text[kConvertedBytes + 1] = {};
    // An empty name skips the conversion, which fails for a length of 0; it and a failed
    // conversion both yield an empty name that counts as fitting.
    if (chars > 0 && WideCharToMultiByte(CP_ACP, 0, userName, chars, text, kConvertedBytes, nullptr, nullptr) <= 0)
        text[0] = 0;
    const PanelFit fit = WalkPanelText(text);
    // "Administrator1234" has 17 bytes, so it becomes "Administrator...": 13 bytes kept, three
    // dots, and the terminator as the fourth byte copied.
    if (fit == PanelFit::TooLong) std::memcpy(text + 13, "...", 4);
    if (fit == PanelFit::NotShowable) {
        // Only the user-name display is turned off; an own-text choice stays the user's.
        for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode})
            std::memset(dm->Private.PanelUserName, 0, sizeof(dm->Private.PanelUserName));
        ChangeBothCopies(context, 0, kUserNameBit);
        return FALSE;
    }
    CopyPanelField(context->WorkingDevmode.Private.PanelUserName, text);
    CopyPanelField(context->CommittedDevmode.Private.PanelUserName, text);
    return TRUE;
}

namespace {
const PageDescription kPanelPage = {
    kPanelPageTemplate, PageHelpMap(kPanelPageTemplate), FillPanelPage, PanelCommand, PanelKillActive, PanelDefaults,
};
}  // namespace

INT_PTR PanelDisplayPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunPageProtocol(kPanelPage, window, message, wParam, lParam);
}
