// Dialog templates as readable tables, turned into RT_DIALOG resources at compile time.
//
// A template is one DialogHeader and one array of DialogControl rows, each row a
// control: id, class, style, text, and its rectangle in dialog units (x, y, width,
// height). EncodeDialog<header, rows>() gives the resource bytes in the extended
// template layout (DLGTEMPLATEEX followed by one DLGITEMTEMPLATEEX per row, each row
// starting on a 4-byte boundary), as a constexpr std::array a resource directory lists:
//
//   constexpr DialogHeader kPanelHeader{WS_CHILD | DS_SETFONT | DS_CONTROL, 238, 225,
//                                       u"補助機能"};
//   constexpr DialogControl kPanelRows[] = {
//       {7750, kButtonClass, BS_GROUPBOX, u"操作ﾊﾟﾈﾙ表示", 7, 7, 224, 80},
//       {7751, kButtonClass, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, u"なし(&N)", 14, 20, 80, 10},
//       {7755, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 60, 100, 12},
//   };
//   constexpr auto kPanelTemplate = EncodeDialog<kPanelHeader, kPanelRows>();
//   ... {RT_DIALOG_ID, 7011, kPanelTemplate.data(), kPanelTemplate.size()} ...
//
// Rules of the table:
// - Every control is written with WS_CHILD | WS_VISIBLE added to its style (a page
//   hides a control at run time with ShowWindow).
// - The classes "Button", "Edit", "Static", "ListBox", "ScrollBar" and "ComboBox" are
//   written as their ordinals 0x80-0x85; any other class name (the up-down and track
//   bar classes, a class the library registers) is written as its name.
// - A null text is an empty title; a nonzero iconId writes the title as the ordinal of
//   an icon or bitmap resource (for SS_ICON, SS_BITMAP) instead of the text.
// - The header's font is written when its style has DS_SETFONT; the default is the
//   dialog font "ＭＳ Ｐゴシック" at 9 points with the Shift-JIS character set.
// - The header's position defaults to (0, 0); pages ignore it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

inline constexpr const char16_t* kButtonClass = u"Button";
inline constexpr const char16_t* kEditClass = u"Edit";
inline constexpr const char16_t* kStaticClass = u"Static";
inline constexpr const char16_t* kListBoxClass = u"ListBox";
inline constexpr const char16_t* kScrollBarClass = u"ScrollBar";
inline constexpr const char16_t* kComboBoxClass = u"ComboBox";
inline constexpr const char16_t* kUpDownClass = u"msctls_updown32";
inline constexpr const char16_t* kTrackBarClass = u"msctls_trackbar32";

struct DialogHeader {
    DWORD style;
    SHORT cx;
    SHORT cy;
    const char16_t* caption = nullptr;
    WORD pointSize = 9;
    const char16_t* font = u"ＭＳ Ｐゴシック";
    DWORD exStyle = 0;
    SHORT x = 0;
    SHORT y = 0;
    DWORD helpId = 0;
    WORD weight = 400;
    BYTE italic = 0;
    BYTE charset = 128;
    const char16_t* windowClass = nullptr;  // null: the dialog class
};

struct DialogControl {
    DWORD id;
    const char16_t* className;
    DWORD style;
    const char16_t* text;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    WORD iconId = 0;
};

namespace dialog_template_detail {

inline constexpr DWORD kChildVisible = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
inline constexpr DWORD kSetFont = 0x0040;                          // DS_SETFONT

constexpr size_t Length(const char16_t* s) {
    size_t n = 0;
    if (s != nullptr)
        while (s[n] != 0) ++n;
    return n;
}

constexpr bool Same(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    size_t i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (a[i] != b[i]) return false;
    return a[i] == b[i];
}

// The ordinal of a built-in class, or 0.
constexpr WORD ClassOrdinal(const char16_t* name) {
    constexpr const char16_t* kBuiltIn[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox"};
    for (WORD i = 0; i < 6; ++i)
        if (Same(name, kBuiltIn[i])) return static_cast<WORD>(0x80 + i);
    return 0;
}

constexpr size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Bytes of a string field: the characters and a terminator.
constexpr size_t StringBytes(const char16_t* s) { return 2 * (Length(s) + 1); }

constexpr size_t HeaderSize(const DialogHeader& h) {
    size_t n = 26;       // dlgVer .. cy
    n += 2;              // no menu
    n += h.windowClass ? StringBytes(h.windowClass) : 2;
    n += StringBytes(h.caption);
    if (h.style & kSetFont) n += 6 + StringBytes(h.font);
    return n;
}

constexpr size_t ControlSize(const DialogControl& c) {
    size_t n = 24;  // helpID, exStyle, style, x, y, cx, cy, id
    n += ClassOrdinal(c.className) ? 4 : StringBytes(c.className);
    n += c.iconId ? 4 : StringBytes(c.text);
    n += 2;  // no creation data
    return n;
}

// Rows are an array of DialogControl, built-in or std::array.
template <typename Rows>
constexpr size_t TemplateSize(const DialogHeader& h, const Rows& rows) {
    size_t n = HeaderSize(h);
    for (const auto& row : rows) n = Align4(n) + ControlSize(row);
    return n;
}

template <size_t Size>
struct Writer {
    std::array<uint8_t, Size> bytes{};
    size_t at = 0;
    constexpr void Word(uint32_t v) {
        bytes[at++] = static_cast<uint8_t>(v & 0xFF);
        bytes[at++] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    constexpr void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    constexpr void Text(const char16_t* s) {
        for (size_t i = 0; i < Length(s); ++i) Word(s[i]);
        Word(0);
    }
    constexpr void Pad() {
        while (at % 4 != 0) bytes[at++] = 0;
    }
};

}  // namespace dialog_template_detail

// The resource bytes of a template table.
template <const DialogHeader& H, const auto& Rows>
constexpr auto EncodeDialog() {
    namespace d = dialog_template_detail;
    constexpr size_t kSize = d::TemplateSize(H, Rows);
    d::Writer<kSize> w;
    w.Word(1);       // dlgVer
    w.Word(0xFFFF);  // signature of the extended layout
    w.Dword(H.helpId);
    w.Dword(H.exStyle);
    w.Dword(H.style);
    w.Word(static_cast<WORD>(std::size(Rows)));
    w.Word(static_cast<WORD>(H.x));
    w.Word(static_cast<WORD>(H.y));
    w.Word(static_cast<WORD>(H.cx));
    w.Word(static_cast<WORD>(H.cy));
    w.Word(0);  // menu
    if (H.windowClass) w.Text(H.windowClass); else w.Word(0);
    w.Text(H.caption);
    if (H.style & d::kSetFont) {
        w.Word(H.pointSize);
        w.Word(H.weight);
        w.bytes[w.at++] = H.italic;
        w.bytes[w.at++] = H.charset;
        w.Text(H.font);
    }
    for (const DialogControl& c : Rows) {
        w.Pad();
        w.Dword(c.helpId);
        w.Dword(c.exStyle);
        w.Dword(c.style | d::kChildVisible);
        w.Word(static_cast<WORD>(c.x));
        w.Word(static_cast<WORD>(c.y));
        w.Word(static_cast<WORD>(c.cx));
        w.Word(static_cast<WORD>(c.cy));
        w.Dword(c.id);
        if (WORD ordinal = d::ClassOrdinal(c.className)) {
            w.Word(0xFFFF);
            w.Word(ordinal);
        } else {
            w.Text(c.className);
        }
        if (c.iconId) {
            w.Word(0xFFFF);
            w.Word(c.iconId);
        } else {
            w.Text(c.text);
        }
        w.Word(0);  // extraCount
    }
    return w.bytes;
}
