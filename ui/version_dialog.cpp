// The version dialog.
#include "core/model_access.h"
#include "ui/version_dialog.h"

#include <cstring>

#include "core/flavour.h"
#include "platform/base/winver.h"

namespace {

// Where the spooler installs the graphics library, below the system directory.
constexpr const WCHAR* kGraphicsLibraryTail =
    flavour::kNt351 ? u"\\SPOOL\\DRIVERS\\W32X86\\1\\qelgr3.DLL" : u"\\SPOOL\\DRIVERS\\W32X86\\2\\qelgr4.DLL";
// Serves both as the buffer limit for the system directory and as the bound in
// GraphicsLibraryPath, so a directory has at most 127 characters.
constexpr UINT kSystemDirectoryChars = 128;
constexpr size_t kPathChars = 260;
// The longest copyright text shown.
constexpr size_t kCopyrightChars = 256;

size_t Length(const WCHAR* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// "Version 1.2000": the high word, then the low word in at least four digits.
void VersionText(DWORD fileVersionLS, WCHAR* out) {
    const char16_t prefix[] = u"Version ";
    size_t at = 0;
    for (size_t i = 0; prefix[i] != 0; ++i) out[at++] = prefix[i];
    // Digits come out lowest first, so they are collected in a scratch array, padded with zeros
    // and then copied in reverse. 0x000107D0 gives "Version 1.2000", and a low word of 5 gives
    // "0005". A word has at most five digits, so the whole text needs no more than 20 characters
    // with its terminator.
    auto put = [&](unsigned value, int minDigits) {
        WCHAR digits[8];
        int n = 0;
        do {
            digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n < minDigits) digits[n++] = u'0';
        while (n > 0) out[at++] = digits[--n];
    };
    put(HIWORD(fileVersionLS), 1);
    out[at++] = u'.';
    put(LOWORD(fileVersionLS), 4);
    out[at] = 0;
}

// Writes exactly four uppercase digits, high nibble first, and no terminator, so it can overwrite
// part of a longer string: 0x04B0 becomes "04B0".
void HexWord(WCHAR* out, unsigned value) {
    for (int i = 0; i < 4; ++i) {
        const unsigned digit = (value >> (12 - 4 * i)) & 0xF;
        out[i] = static_cast<WCHAR>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    }
}

// Fills 9101 and 9102 from the version block; each value that is missing or too short
// leaves its field empty.
void ShowVersionBlock(HWND dialog, const void* block) {
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block, u"\\", &value, &length) && value != nullptr && length >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO fixed;
        // Copied out because the block gives only an untyped pointer into its own memory.
        std::memcpy(&fixed, value, sizeof(fixed));
        WCHAR text[32];
        VersionText(fixed.dwFileVersionLS, text);
        SetDlgItemTextW(dialog, kVersionNumber, text);
    }
    if (!VerQueryValueW(block, u"\\VarFileInfo\\Translation", &value, &length) || value == nullptr || length < 4)
        return;
    // Only the first translation is used: the language, then the code page.
    WORD pair[2];
    std::memcpy(pair, value, sizeof(pair));
    WCHAR key[] = u"\\StringFileInfo\\00000000\\LegalCopyright";
    // The prefix before the zeros is 16 characters long, so the language fills positions 16 to 19
    // and the code page 20 to 23.
    HexWord(key + 16, pair[0]);
    HexWord(key + 20, pair[1]);
    if (!VerQueryValueW(block, key, &value, &length) || value == nullptr || length == 0) return;
    WCHAR text[kCopyrightChars + 1] = {};
    // For a string value the length counts characters, not bytes, hence the multiplication in the
    // copy. Longer text is cut at 256, which leaves room for the terminator.
    const size_t n = length < kCopyrightChars ? length : kCopyrightChars;
    std::memcpy(text, value, n * sizeof(WCHAR));
    text[n] = 0;
    SetDlgItemTextW(dialog, kVersionCopyright, text);
}

void ShowGraphicsVersion(HWND dialog) {
    WCHAR system[kSystemDirectoryChars + 1] = {};
    const UINT n = GetSystemDirectoryW(system, kSystemDirectoryChars);
    WCHAR path[kPathChars];
    // When the buffer is too small the call returns the size it needs, so a result at or above the
    // limit means failure. The fields then stay as they were.
    if (n == 0 || n >= kSystemDirectoryChars || !GraphicsLibraryPath(system, path, kPathChars)) return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return;
    HGLOBAL memory = GlobalAlloc(GHND, size);
    if (memory == nullptr) return;
    void* block = GlobalLock(memory);
    if (block != nullptr) {
        // The values found in the block point into it, so they must be shown before it is unlocked
        // and freed.
        if (GetFileVersionInfoW(path, handle, size, block)) ShowVersionBlock(dialog, block);
        GlobalUnlock(memory);
    }
    GlobalFree(memory);
}

}  // namespace

BOOL GraphicsLibraryPath(const WCHAR* systemDirectory, WCHAR* out, size_t outChars) {
    const size_t d = Length(systemDirectory);
    const size_t t = Length(kGraphicsLibraryTail);
    // The added 1 is the terminator, which the second copy brings along with the tail. A
    // 17-character directory and the 34-character tail need 52. On refusal the output is left
    // untouched.
    if (d >= kSystemDirectoryChars || d + t + 1 > outChars) return FALSE;
    std::memcpy(out, systemDirectory, d * sizeof(WCHAR));
    std::memcpy(out + d, kGraphicsLibraryTail, (t + 1) * sizeof(WCHAR));
    return TRUE;
}

INT_PTR VersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* context = reinterpret_cast<const UiContext*>(lParam);
            // Without a context only the model name is skipped; the library's version is still
            // shown.
            if (context != nullptr) {
                WCHAR name[128] = {};
                CopyModelNickName(context->ModelData, name, 128);
                SetDlgItemTextW(dialog, kVersionModelName, name);
            }
            ShowGraphicsVersion(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            // Escape and the close box also arrive as IDCANCEL.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}
