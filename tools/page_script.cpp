// The page-script parser and the device-mode field table of the job runner.
#include "tools/page_script.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/devmode.h"

namespace page_script {

namespace {

// ---- the device-mode field table ----------------------------------------------------------

constexpr BitName kFlagBits[] = {
    {"TTNear", devmode_flag::TTNear},
    {"BrandNear", devmode_flag::BrandNear},
    {"Jis78", devmode_flag::Jis78},
    {"CompatibleM", devmode_flag::CompatibleM},
    {"StdOutPaperTable", devmode_flag::StdOutPaperTable},
    {"OutPaperConvert", devmode_flag::OutPaperConvert},
    {"SeparationByCollate", devmode_flag::SeparationByCollate},
    {"PaperSizeError", devmode_flag::PaperSizeError},
    {"PaperNormal", devmode_flag::PaperNormal},
    {"PaperHeavy", devmode_flag::PaperHeavy},
    {"PaperTransparency", devmode_flag::PaperTransparency},
    {"Collate", devmode_flag::Collate},
    {"JobSeparation", devmode_flag::JobSeparation},
    {"Reprint", devmode_flag::Reprint},
    {"BackSideFirst", devmode_flag::BackSideFirst},
    {"EnlargePatterns", devmode_flag::EnlargePatterns},
    {"AllBitmap", devmode_flag::AllBitmap},
    {"TTToDevice", devmode_flag::TTToDevice},
    {"BrandToDevice", devmode_flag::BrandToDevice},
    {"TextBlack", devmode_flag::TextBlack},
    {"OcrFixedPitch", devmode_flag::OcrFixedPitch},
    {"FineScreen", devmode_flag::FineScreen},
    {"ZoomGiven", devmode_flag::ZoomGiven},
    {"AutoTraySwitch", devmode_flag::AutoTraySwitch},
    {"OverlayInForce", devmode_flag::OverlayInForce},
};

constexpr BitName kFlag2Bits[] = {
    {"PlacementRowsLeftToRight", devmode_flag2::PlacementRowsLeftToRight},
    {"PlacementRowsRightToLeft", devmode_flag2::PlacementRowsRightToLeft},
    {"PlacementColumnsLeftFirst", devmode_flag2::PlacementColumnsLeftFirst},
    {"PlacementColumnsRightFirst", devmode_flag2::PlacementColumnsRightFirst},
    {"BorderSolid", devmode_flag2::BorderSolid},
    {"BorderDashed", devmode_flag2::BorderDashed},
    {"BorderDotted", devmode_flag2::BorderDotted},
    {"CutMarks", devmode_flag2::CutMarks},
    {"PageNumbers", devmode_flag2::PageNumbers},
    {"InchUnits", devmode_flag2::InchUnits},
    {"PanelShowsUserName", devmode_flag2::PanelShowsUserName},
    {"PanelShowsText", devmode_flag2::PanelShowsText},
    {"CollateInPrinter", devmode_flag2::CollateInPrinter},
    {"GroupPrinter", devmode_flag2::GroupPrinter},
};

constexpr BitName kOverlayBits[] = {
    {"Print", overlay_flag::Print},
    {"OrientationFromForm", overlay_flag::OrientationFromForm},
    {"FormDataFirst", overlay_flag::FormDataFirst},
};

// One row of the table: a field, or an array of `count` elements `stride` bytes apart.
struct FieldRow {
    const char* name;
    bool inPrivate;
    size_t offset;
    size_t size;
    FieldKind kind;
    size_t count = 1;
    size_t stride = 0;
    const BitName* bits = nullptr;
    size_t bitCount = 0;
};

using K = FieldKind;
constexpr size_t kColor = offsetof(DriverPrivate, ColorAdjust);
constexpr size_t kUnits = offsetof(DriverPrivate, Units);

// The NT 4.0 record: DEVMODEW's 220 bytes, then the 452-byte private part.
constexpr FieldRow kFields[] = {
    {"dmDeviceName", false, offsetof(DEVMODEW, dmDeviceName), sizeof(DEVMODEW::dmDeviceName), K::Text16},
    {"dmSpecVersion", false, offsetof(DEVMODEW, dmSpecVersion), 2, K::Unsigned},
    {"dmDriverVersion", false, offsetof(DEVMODEW, dmDriverVersion), 2, K::Unsigned},
    {"dmSize", false, offsetof(DEVMODEW, dmSize), 2, K::Unsigned},
    {"dmDriverExtra", false, offsetof(DEVMODEW, dmDriverExtra), 2, K::Unsigned},
    {"dmFields", false, offsetof(DEVMODEW, dmFields), 4, K::Unsigned},
    {"dmOrientation", false, offsetof(DEVMODEW, dmOrientation), 2, K::Signed},
    {"dmPaperSize", false, offsetof(DEVMODEW, dmPaperSize), 2, K::Signed},
    {"dmPaperLength", false, offsetof(DEVMODEW, dmPaperLength), 2, K::Signed},
    {"dmPaperWidth", false, offsetof(DEVMODEW, dmPaperWidth), 2, K::Signed},
    {"dmScale", false, offsetof(DEVMODEW, dmScale), 2, K::Signed},
    {"dmCopies", false, offsetof(DEVMODEW, dmCopies), 2, K::Signed},
    {"dmDefaultSource", false, offsetof(DEVMODEW, dmDefaultSource), 2, K::Signed},
    {"dmPrintQuality", false, offsetof(DEVMODEW, dmPrintQuality), 2, K::Signed},
    {"dmColor", false, offsetof(DEVMODEW, dmColor), 2, K::Signed},
    {"dmDuplex", false, offsetof(DEVMODEW, dmDuplex), 2, K::Signed},
    {"dmYResolution", false, offsetof(DEVMODEW, dmYResolution), 2, K::Signed},
    {"dmTTOption", false, offsetof(DEVMODEW, dmTTOption), 2, K::Signed},
    {"dmCollate", false, offsetof(DEVMODEW, dmCollate), 2, K::Signed},
    {"dmFormName", false, offsetof(DEVMODEW, dmFormName), sizeof(DEVMODEW::dmFormName), K::Text16},
    {"dmLogPixels", false, offsetof(DEVMODEW, dmLogPixels), 2, K::Unsigned},
    {"dmBitsPerPel", false, offsetof(DEVMODEW, dmBitsPerPel), 4, K::Unsigned},
    {"dmPelsWidth", false, offsetof(DEVMODEW, dmPelsWidth), 4, K::Unsigned},
    {"dmPelsHeight", false, offsetof(DEVMODEW, dmPelsHeight), 4, K::Unsigned},
    {"dmDisplayFlags", false, offsetof(DEVMODEW, dmDisplayFlags), 4, K::Unsigned},
    {"dmDisplayFrequency", false, offsetof(DEVMODEW, dmDisplayFrequency), 4, K::Unsigned},
    {"dmICMMethod", false, offsetof(DEVMODEW, dmICMMethod), 4, K::Unsigned},
    {"dmICMIntent", false, offsetof(DEVMODEW, dmICMIntent), 4, K::Unsigned},
    {"dmMediaType", false, offsetof(DEVMODEW, dmMediaType), 4, K::Unsigned},
    {"dmDitherType", false, offsetof(DEVMODEW, dmDitherType), 4, K::Unsigned},
    {"dmReserved1", false, offsetof(DEVMODEW, dmReserved1), 4, K::Unsigned},
    {"dmReserved2", false, offsetof(DEVMODEW, dmReserved2), 4, K::Unsigned},
    {"dmPanningWidth", false, offsetof(DEVMODEW, dmPanningWidth), 4, K::Unsigned},
    {"dmPanningHeight", false, offsetof(DEVMODEW, dmPanningHeight), 4, K::Unsigned},

    {"OverlayFlags", true, offsetof(DriverPrivate, OverlayFlags), 2, K::Unsigned, 1, 0, kOverlayBits,
     std::size(kOverlayBits)},
    {"OverlayDir", true, offsetof(DriverPrivate, OverlayDir), sizeof(DriverPrivate::OverlayDir), K::Text8},
    {"OverlayName", true, offsetof(DriverPrivate, OverlayName), sizeof(DriverPrivate::OverlayName), K::Text8},
    {"OverlayWord1", true, offsetof(DriverPrivate, OverlayWord1), 2, K::Unsigned},
    {"OverlayWord2", true, offsetof(DriverPrivate, OverlayWord2), 1, K::Unsigned},
    {"OverlayStatus", true, offsetof(DriverPrivate, OverlayStatus), 4, K::Unsigned},
    {"OverlayType", true, offsetof(DriverPrivate, OverlayType), sizeof(DriverPrivate::OverlayType), K::Text8},
    {"Signature", true, offsetof(DriverPrivate, Signature), 4, K::Unsigned},
    {"Flags", true, offsetof(DriverPrivate, Flags), 4, K::Unsigned, 1, 0, kFlagBits, std::size(kFlagBits)},
    {"Flags2", true, offsetof(DriverPrivate, Flags2), 4, K::Unsigned, 1, 0, kFlag2Bits, std::size(kFlag2Bits)},
    {"Reserved", true, offsetof(DriverPrivate, Reserved), 4, K::Unsigned, 2, 4},
    {"ColorAdjust.caSize", true, kColor + offsetof(COLORADJUSTMENT, caSize), 2, K::Unsigned},
    {"ColorAdjust.caFlags", true, kColor + offsetof(COLORADJUSTMENT, caFlags), 2, K::Unsigned},
    {"ColorAdjust.caIlluminantIndex", true, kColor + offsetof(COLORADJUSTMENT, caIlluminantIndex), 2, K::Unsigned},
    {"ColorAdjust.caRedGamma", true, kColor + offsetof(COLORADJUSTMENT, caRedGamma), 2, K::Unsigned},
    {"ColorAdjust.caGreenGamma", true, kColor + offsetof(COLORADJUSTMENT, caGreenGamma), 2, K::Unsigned},
    {"ColorAdjust.caBlueGamma", true, kColor + offsetof(COLORADJUSTMENT, caBlueGamma), 2, K::Unsigned},
    {"ColorAdjust.caReferenceBlack", true, kColor + offsetof(COLORADJUSTMENT, caReferenceBlack), 2, K::Unsigned},
    {"ColorAdjust.caReferenceWhite", true, kColor + offsetof(COLORADJUSTMENT, caReferenceWhite), 2, K::Unsigned},
    {"ColorAdjust.caContrast", true, kColor + offsetof(COLORADJUSTMENT, caContrast), 2, K::Signed},
    {"ColorAdjust.caBrightness", true, kColor + offsetof(COLORADJUSTMENT, caBrightness), 2, K::Signed},
    {"ColorAdjust.caColorfulness", true, kColor + offsetof(COLORADJUSTMENT, caColorfulness), 2, K::Signed},
    {"ColorAdjust.caRedGreenTint", true, kColor + offsetof(COLORADJUSTMENT, caRedGreenTint), 2, K::Signed},
    {"UnitFlags", true, kUnits + offsetof(UnitOption, Flags), 2, K::Unsigned, kUnitCount, sizeof(UnitOption)},
    {"UnitValue", true, kUnits + offsetof(UnitOption, Value), 2, K::Unsigned, kUnitCount, sizeof(UnitOption)},
    {"FontCard", true, offsetof(DriverPrivate, FontCard), 4, K::Unsigned},
    {"MemoryKB", true, offsetof(DriverPrivate, MemoryKB), 4, K::Unsigned},
    {"Reserved2", true, offsetof(DriverPrivate, Reserved2), 2, K::Unsigned},
    {"Density", true, offsetof(DriverPrivate, Density), 2, K::Unsigned},
    {"SorterBins", true, offsetof(DriverPrivate, SorterBins), 2, K::Unsigned, 3, 2},
    {"OutputPaper", true, offsetof(DriverPrivate, OutputPaper), 2, K::Unsigned},
    {"PagesPerSheet", true, offsetof(DriverPrivate, PagesPerSheet), 2, K::Unsigned},
    {"Zoom", true, offsetof(DriverPrivate, Zoom), 2, K::Unsigned},
    {"Offsets", true, offsetof(DriverPrivate, Offsets), 4, K::Signed, 4, 4},
    {"PanelUserName", true, offsetof(DriverPrivate, PanelUserName), sizeof(DriverPrivate::PanelUserName), K::Text8},
    {"PanelText", true, offsetof(DriverPrivate, PanelText), sizeof(DriverPrivate::PanelText), K::Text8},
    {"ComputerName", true, offsetof(DriverPrivate, ComputerName), sizeof(DriverPrivate::ComputerName), K::Text16},
    {"SnapPaperSize", true, offsetof(DriverPrivate, SnapPaperSize), 2, K::Unsigned},
    {"SnapFormName", true, offsetof(DriverPrivate, SnapFormName), sizeof(DriverPrivate::SnapFormName), K::Text16},
    {"SnapOrientation", true, offsetof(DriverPrivate, SnapOrientation), 2, K::Unsigned},
    {"SnapDefaultSource", true, offsetof(DriverPrivate, SnapDefaultSource), 2, K::Unsigned},
    {"SnapDuplex", true, offsetof(DriverPrivate, SnapDuplex), 2, K::Unsigned},
    {"SnapOverlayFlags", true, offsetof(DriverPrivate, SnapOverlayFlags), 2, K::Unsigned},
    {"SnapFlags", true, offsetof(DriverPrivate, SnapFlags), 4, K::Unsigned, 2, 4},
    {"SnapLayout", true, offsetof(DriverPrivate, SnapLayout), 2, K::Unsigned, 3, 2},
};

// Offsets of the record's own sizes, which place the private part.
constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize);
constexpr size_t kDriverExtraAt = offsetof(DEVMODEW, dmDriverExtra);
constexpr size_t kHeaderSize = kDriverExtraAt + sizeof(WORD);

uint32_t LoadLittle(const uint8_t* at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}

void StoreLittle(uint8_t* at, size_t size, uint64_t value) {
    for (size_t i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// UTF-8 to UTF-16; false for a malformed sequence, an overlong form or a surrogate.
bool DecodeUtf8(std::string_view text, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return true;
}

// The range of values a field of `size` bytes takes: for unsigned fields its bit
// patterns; for signed fields the signed range, and in hex the bit patterns too.
void FieldRange(const FieldPlace& field, bool hex, int64_t* low, int64_t* high) {
    const int64_t patterns = (int64_t{1} << (8 * field.size)) - 1;
    const bool isSigned = field.kind == FieldKind::Signed;
    *high = isSigned && !hex ? patterns / 2 : patterns;
    *low = isSigned ? -(int64_t{1} << (8 * field.size - 1)) : 0;
}

// Whether a number is written in hex ("0x1F", "-0x10").
bool IsHex(std::string_view text) {
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    return text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// "+Name"/"-Name" words into bit masks; empty or what is wrong.
std::string ParseBitWords(const FieldPlace& field, const std::vector<std::string>& words, FieldSetting* out) {
    for (const std::string& word : words) {
        if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) {
            return "'" + word + "' is not a +Name or -Name word for " + field.name;
        }
        const std::string_view name = std::string_view(word).substr(1);
        const BitName* found = nullptr;
        for (size_t i = 0; i < field.bitCount; ++i) {
            if (name == field.bits[i].name) found = &field.bits[i];
        }
        if (found == nullptr) return "unknown bit '" + std::string(name) + "' of " + field.name;
        if (word[0] == '+') {
            out->setBits |= found->bit;
            out->clearBits &= ~found->bit;
        } else {
            out->clearBits |= found->bit;
            out->setBits &= ~found->bit;
        }
    }
    out->bitEdit = true;
    return {};
}

// ---- statements ----------------------------------------------------------------------------

struct Statement {
    int line = 0;
    std::vector<std::string> words;
};

// Splits a line into words: runs of characters between blanks, or a quoted text kept
// whole (without its quotes). A '#' that begins a word starts a comment.
std::string SplitWords(std::string_view line, std::vector<std::string>* words) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return "a quoted text is not closed";
            if (close + 1 < line.size() && line[close + 1] != ' ' && line[close + 1] != '\t') {
                return "a quoted text must be followed by a blank";
            }
            words->emplace_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            if (line[end] == '"') return "a quote inside a word";
            ++end;
        }
        words->emplace_back(line.substr(i, end - i));
        i = end;
    }
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a control character in the line";
    }
    return {};
}

// The state of a script being read.
struct Builder {
    Script* script;
    bool inPage = false;
    int pageLine = 0;
    std::vector<FieldSetting> pending{};  // "set" between pages, not yet a reset
    int pendingLine = 0;
    // The drawing state: the path being built and what the next figure is drawn with.
    std::vector<ScriptSubpath> path{};
    bool subpathOpen = false;  // the last subpath takes more lines and curves
    int pathLine = 0;          // where the path began
    ScriptPen pen{};
    ScriptBrush brush{};
    ScriptClip clip{};
    uint32_t mix = 0x0D0D;
    bool winding = false;

    // Makes the settings read since the last page one device reset, in script order.
    void FlushReset() {
        if (pending.empty()) return;
        ScriptStep step;
        step.kind = StepKind::Reset;
        step.line = pendingLine;
        step.settings = std::move(pending);
        pending.clear();
        script->steps.push_back(std::move(step));
    }
};

using StatementParser = std::string (*)(const Statement&, Builder*);

std::string ParseSet(const Statement& s, Builder* b) {
    if (s.words.size() < 3) return "set needs a field and a value: set FIELD VALUE";
    if (b->inPage) return "set inside a page: the device mode changes between pages (end the page first)";
    FieldSetting setting;
    const std::vector<std::string> value(s.words.begin() + 2, s.words.end());
    std::string wrong = ParseSetting(s.words[1], value, &setting);
    if (!wrong.empty()) return wrong;
    setting.line = s.line;
    if (b->script->pages == 0) {
        b->script->jobSettings.push_back(std::move(setting));
        return {};
    }
    if (b->pending.empty()) b->pendingLine = s.line;
    b->pending.push_back(std::move(setting));
    return {};
}

std::string ParsePage(const Statement& s, Builder* b) {
    if (s.words.size() != 1) return "page takes no value";
    if (b->inPage) return "page inside a page: end the page of line " + std::to_string(b->pageLine) + " first";
    b->FlushReset();
    b->script->steps.push_back(ScriptStep{StepKind::StartPage, s.line});
    b->inPage = true;
    b->pageLine = s.line;
    ++b->script->pages;
    return {};
}

std::string ParseEndPage(const Statement& s, Builder* b) {
    if (s.words.size() != 1) return "endpage takes no value";
    if (!b->inPage) return "endpage without a page";
    if (!b->path.empty()) {
        return "the path begun on line " + std::to_string(b->pathLine) + " is not drawn (stroke, fill or strokefill it)";
    }
    b->script->steps.push_back(ScriptStep{StepKind::EndPage, s.line});
    b->inPage = false;
    return {};
}

// ---- escapes ----

using EscapeParser = std::string (*)(const std::vector<std::string>& args, ScriptStep* step);

// The 32-bit number an escape's input holds.
std::string EscapeNumberInput(const std::vector<std::string>& args, const char* what, int64_t low,
                              ScriptStep* step) {
    int64_t n = 0;
    if (args.size() != 1) return std::string("escape ") + what + " needs one number";
    if (!ParseNumber(args[0], low, 0xFFFFFFFF, &n)) {
        return "'" + args[0] + "' is not a 32-bit number for escape " + what;
    }
    step->input.resize(4);
    StoreLittle(step->input.data(), 4, static_cast<uint64_t>(n));
    return {};
}

std::string ParseCopyCount(const std::vector<std::string>& args, ScriptStep* step) {
    step->escape = kEscapeSetCopyCount;
    step->outputSize = 4;  // the driver reports the count it stored
    return EscapeNumberInput(args, "copycount", INT32_MIN, step);
}

std::string ParseQuery(const std::vector<std::string>& args, ScriptStep* step) {
    step->escape = kEscapeQuerySupport;
    return EscapeNumberInput(args, "query", 0, step);
}

std::string ParseTechnology(const std::vector<std::string>& args, ScriptStep* step) {
    if (!args.empty()) return "escape technology takes no value";
    step->escape = kEscapeGetTechnology;
    step->outputSize = 12;  // "VTRX Level2" and its NUL
    return {};
}

// Hex digits in one or more words, two a byte; the input is the 16-bit count and the bytes.
std::string ParsePassThrough(const std::vector<std::string>& args, ScriptStep* step) {
    std::string digits;
    for (const std::string& word : args) digits += word;
    if (digits.size() % 2 != 0) return "escape passthrough needs hex digits in pairs";
    constexpr size_t kMaxBytes = 0xFFFF;
    if (digits.size() / 2 > kMaxBytes) return "escape passthrough takes at most 65535 bytes";
    step->escape = kEscapePassThrough;
    step->input.assign(2, 0);
    StoreLittle(step->input.data(), 2, digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int64_t byte = 0;
        if (!ParseNumber("0x" + digits.substr(i, 2), 0, 0xFF, &byte)) {
            return "'" + digits.substr(i, 2) + "' is not a hex byte for escape passthrough";
        }
        step->input.push_back(static_cast<uint8_t>(byte));
    }
    return {};
}

struct EscapeRow {
    const char* name;
    EscapeParser parse;
};
constexpr EscapeRow kEscapes[] = {
    {"copycount", ParseCopyCount},
    {"passthrough", ParsePassThrough},
    {"query", ParseQuery},
    {"technology", ParseTechnology},
};

std::string ParseEscape(const Statement& s, Builder* b) {
    std::string names;
    for (const EscapeRow& row : kEscapes) names += (names.empty() ? "" : ", ") + std::string(row.name);
    if (s.words.size() < 2) return "escape needs a kind: " + names;
    for (const EscapeRow& row : kEscapes) {
        if (s.words[1] != row.name) continue;
        ScriptStep step;
        step.kind = StepKind::Escape;
        step.line = s.line;
        std::string wrong = row.parse(std::vector<std::string>(s.words.begin() + 2, s.words.end()), &step);
        if (!wrong.empty()) return wrong;
        b->FlushReset();
        b->script->steps.push_back(std::move(step));
        return {};
    }
    return "unknown escape '" + s.words[1] + "' (known: " + names + ")";
}

// ---- drawing statements ----

// The largest whole pixel whose 28.4 fixed-point value fits 32 bits.
constexpr int64_t kMaxPixel = (int64_t{1} << 27) - 1;

// A number with an optional '-' and decimal fraction ("12", "-3.5"), within [low, high].
bool ParseDecimal(std::string_view text, double low, double high, double* out) {
    if (text.empty() || text.size() > 32) return false;
    size_t digits = 0;
    bool point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i == 0) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        ++digits;
    }
    if (digits == 0) return false;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value) || value < low || value > high) return false;
    *out = value;
    return true;
}

// A coordinate in pixels (a decimal fraction allowed) as 28.4 fixed point.
bool ParseCoordinate(std::string_view text, int32_t* out) {
    double pixels = 0;
    if (!ParseDecimal(text, -static_cast<double>(kMaxPixel), static_cast<double>(kMaxPixel), &pixels)) return false;
    *out = static_cast<int32_t>(std::lround(pixels * 16));
    return true;
}

// The points of words [first, end) taken in pairs; empty, or what is wrong.
std::string ParsePoints(const Statement& s, size_t first, size_t group, std::vector<ScriptPoint>* points) {
    const std::string& name = s.words[0];
    const size_t numbers = s.words.size() - first;
    if (numbers == 0 || numbers % (2 * group) != 0) {
        return group == 1 ? name + " needs x y pairs" : name + " needs its points in threes: x1 y1 x2 y2 x3 y3 ...";
    }
    for (size_t i = first; i < s.words.size(); i += 2) {
        ScriptPoint p;
        if (!ParseCoordinate(s.words[i], &p.x) || !ParseCoordinate(s.words[i + 1], &p.y)) {
            return "'" + s.words[i] + " " + s.words[i + 1] + "' is not a point for " + name +
                   " (pixels, whole or decimal, within " + std::to_string(kMaxPixel) + ")";
        }
        points->push_back(p);
    }
    return {};
}

// Path statements are drawing: they stand inside a page.
std::string NeedPage(const Statement& s, const Builder* b) {
    if (!b->inPage) return s.words[0] + " outside a page: drawing statements stand between page and endpage";
    return {};
}

// "move": a new subpath at the point.
std::string ParseMove(const Statement& s, Builder* b) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    if (s.words.size() != 3) return "move needs one point: move x y";
    std::vector<ScriptPoint> points;
    wrong = ParsePoints(s, 1, 1, &points);
    if (!wrong.empty()) return wrong;
    if (b->path.empty()) b->pathLine = s.line;
    ScriptSubpath subpath;
    subpath.start = points[0];
    b->path.push_back(std::move(subpath));
    b->subpathOpen = true;
    return {};
}

// Lines (group 1) or Bezier curves (group 3) added to the open subpath.
std::string ParseRun(const Statement& s, Builder* b, bool bezier) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    if (!b->subpathOpen) return s.words[0] + " needs a move first (a closed subpath takes no more)";
    std::vector<ScriptPoint> points;
    wrong = ParsePoints(s, 1, bezier ? 3 : 1, &points);
    if (!wrong.empty()) return wrong;
    std::vector<ScriptRun>& runs = b->path.back().runs;
    if (runs.empty() || runs.back().bezier != bezier) runs.push_back(ScriptRun{bezier, {}});
    runs.back().points.insert(runs.back().points.end(), points.begin(), points.end());
    return {};
}

// "line" and "bezier": runs of the open subpath.
std::string ParseLine(const Statement& s, Builder* b) { return ParseRun(s, b, false); }
std::string ParseBezier(const Statement& s, Builder* b) { return ParseRun(s, b, true); }

// "close": the open subpath closed.
std::string ParseClose(const Statement& s, Builder* b) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    if (s.words.size() != 1) return "close takes no value";
    if (!b->subpathOpen) return "close needs a move first";
    b->path.back().closed = true;
    b->subpathOpen = false;
    return {};
}

// A colour written 0xRRGGBB, as the engine keeps it: red in the low byte.
bool ParseColour(std::string_view text, uint32_t* out) {
    int64_t rgb = 0;
    if (!ParseNumber(text, 0, 0xFFFFFF, &rgb)) return false;
    const auto value = static_cast<uint32_t>(rgb);
    *out = (value >> 16 & 0xFF) | (value & 0xFF00) | (value & 0xFF) << 16;
    return true;
}

// A word of a short list of names; false when it is none of them.
struct NamedValue {
    const char* name;
    uint32_t value;
};
// The value of a name in the list.
template <size_t N>
bool FindName(const NamedValue (&names)[N], std::string_view word, uint32_t* out) {
    for (const NamedValue& entry : names) {
        if (word == entry.name) {
            *out = entry.value;
            return true;
        }
    }
    return false;
}
// The names of a list, joined by ", ".
template <size_t N>
std::string NameList(const NamedValue (&names)[N]) {
    std::string list;
    for (const NamedValue& entry : names) list += (list.empty() ? "" : ", ") + std::string(entry.name);
    return list;
}

constexpr NamedValue kJoins[] = {{"round", 0}, {"bevel", 1}, {"miter", 2}};
constexpr NamedValue kCaps[] = {{"round", 0}, {"square", 1}, {"flat", 2}};
constexpr NamedValue kHatches[] = {{"horizontal", 0}, {"vertical", 1}, {"fdiagonal", 2},
                                   {"bdiagonal", 3},  {"cross", 4},    {"diagcross", 5}};
constexpr NamedValue kTransforms[] = {{"none", 0}, {"rotate", 1}, {"mirror", 2}, {"scale", 3}};
constexpr NamedValue kFillModes[] = {{"alternate", 0}, {"winding", 1}};
// Longest style and largest colour pattern a script gives.
constexpr size_t kMaxStyle = 64;
constexpr int64_t kMaxPatternSide = 64;

// "pen ...": one property of the pen.
std::string ParsePen(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    const std::string what = w.size() > 1 ? w[1] : "";
    ScriptPen& pen = b->pen;
    if (what == "width" && (w.size() == 3 || (w.size() == 4 && w[3] == "geometric"))) {
        const bool geometric = w.size() == 4;
        double width = 0;
        if (!ParseDecimal(w[2], 0, 10000, &width) || (!geometric && width != std::floor(width))) {
            return "'" + w[2] + "' is not a pen width (whole pixels 0 to 10000, or world units with geometric)";
        }
        pen.geometric = geometric;
        pen.width = width;
        return {};
    }
    if (what == "style" && w.size() >= 3) {
        pen.alternate = false;
        pen.style.clear();
        if (w.size() == 3 && w[2] == "solid") return {};
        if (w.size() == 3 && w[2] == "alternate") {
            pen.alternate = true;
            return {};
        }
        if (w.size() - 2 > kMaxStyle) return "pen style takes at most " + std::to_string(kMaxStyle) + " lengths";
        for (size_t i = 2; i < w.size(); ++i) {
            double length = 0;
            if (!ParseDecimal(w[i], 0, 10000, &length) || length <= 0) {
                return "'" + w[i] + "' is not a dash or gap length (above 0, at most 10000)";
            }
            pen.style.push_back(length);
        }
        return {};
    }
    if (what == "join" && (w.size() == 3 || (w.size() == 4 && w[2] == "miter"))) {
        if (!FindName(kJoins, w[2], &pen.join)) return "unknown join '" + w[2] + "' (known: " + NameList(kJoins) + ")";
        if (w.size() == 4 && !ParseDecimal(w[3], 0, 1000, &pen.miterLimit)) {
            return "'" + w[3] + "' is not a miter limit (0 to 1000)";
        }
        return {};
    }
    if (what == "cap" && w.size() == 3) {
        if (!FindName(kCaps, w[2], &pen.cap)) return "unknown cap '" + w[2] + "' (known: " + NameList(kCaps) + ")";
        return {};
    }
    if (what == "colour" && w.size() == 3) {
        if (!ParseColour(w[2], &pen.colour)) return "'" + w[2] + "' is not a colour (0xRRGGBB)";
        return {};
    }
    if (what == "transform" && w.size() >= 3) {
        uint32_t kind = 0;
        if (!FindName(kTransforms, w[2], &kind)) {
            return "unknown transform '" + w[2] + "' (known: " + NameList(kTransforms) + ")";
        }
        const bool valued = kind == 1 || kind == 3;
        if (w.size() != (valued ? 4u : 3u)) {
            return "pen transform " + w[2] + (valued ? " needs one number" : " takes no value");
        }
        pen.transform = static_cast<PenTransform>(kind);
        pen.transformValue = 0;
        if (valued && !ParseDecimal(w[3], -3600, 3600, &pen.transformValue)) {
            return "'" + w[3] + "' is not a number for pen transform " + w[2];
        }
        return {};
    }
    return "pen needs one of: width W [geometric], style solid|alternate|LENGTHS..., join round|bevel|miter [LIMIT], "
           "cap round|square|flat, colour 0xRRGGBB, transform none|rotate DEGREES|mirror|scale S";
}

// "mix FG [BG]".
std::string ParseMix(const Statement& s, Builder* b) {
    if (s.words.size() != 2 && s.words.size() != 3) return "mix needs a foreground mix and an optional background mix";
    int64_t fg = 0;
    int64_t bg = 0;
    if (!ParseNumber(s.words[1], 1, 16, &fg)) return "'" + s.words[1] + "' is not a mix (1 to 16)";
    bg = fg;
    if (s.words.size() == 3 && !ParseNumber(s.words[2], 1, 16, &bg)) {
        return "'" + s.words[2] + "' is not a mix (1 to 16)";
    }
    b->mix = static_cast<uint32_t>(fg | bg << 8);
    return {};
}

// "fillmode winding|alternate".
std::string ParseFillMode(const Statement& s, Builder* b) {
    uint32_t winding = 0;
    if (s.words.size() != 2 || !FindName(kFillModes, s.words[1], &winding)) {
        return "fillmode needs one of: " + NameList(kFillModes);
    }
    b->winding = winding != 0;
    return {};
}

// The optional foreground and background colours of words [first, end).
std::string ParseTwoColours(const std::vector<std::string>& w, size_t first, ScriptBrush* brush) {
    if (w.size() > first + 2) return "brush " + w[1] + " takes at most a foreground and a background colour";
    if (w.size() > first && !ParseColour(w[first], &brush->foreground)) {
        return "'" + w[first] + "' is not a colour (0xRRGGBB)";
    }
    if (w.size() > first + 1 && !ParseColour(w[first + 1], &brush->background)) {
        return "'" + w[first + 1] + "' is not a colour (0xRRGGBB)";
    }
    return {};
}

// "brush ...": the brush of fills and paints.
std::string ParseBrush(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    const std::string what = w.size() > 1 ? w[1] : "";
    ScriptBrush brush;
    if (what == "none" && w.size() == 2) {
        brush.kind = BrushKind::None;
    } else if (what == "solid" && w.size() == 3) {
        brush.kind = BrushKind::Solid;
        if (!ParseColour(w[2], &brush.colour)) return "'" + w[2] + "' is not a colour (0xRRGGBB)";
    } else if (what == "hatch" && w.size() >= 3) {
        brush.kind = BrushKind::Hatch;
        if (!FindName(kHatches, w[2], &brush.hatch)) {
            return "unknown hatch '" + w[2] + "' (known: " + NameList(kHatches) + ")";
        }
        std::string wrong = ParseTwoColours(w, 3, &brush);
        if (!wrong.empty()) return wrong;
    } else if (what == "mono" && w.size() >= 10) {
        brush.kind = BrushKind::Mono;
        for (size_t i = 2; i < 10; ++i) {
            int64_t row = 0;
            if (!ParseNumber(w[i], 0, 0xFF, &row)) return "'" + w[i] + "' is not a pattern row (0 to 0xFF)";
            brush.rows.push_back(static_cast<uint8_t>(row));
        }
        std::string wrong = ParseTwoColours(w, 10, &brush);
        if (!wrong.empty()) return wrong;
    } else if (what == "pattern" && w.size() >= 5) {
        brush.kind = BrushKind::Pattern;
        int64_t width = 0;
        int64_t height = 0;
        if (!ParseNumber(w[2], 1, kMaxPatternSide, &width) || !ParseNumber(w[3], 1, kMaxPatternSide, &height)) {
            return "brush pattern needs a width and a height of 1 to " + std::to_string(kMaxPatternSide);
        }
        if (w.size() - 4 != static_cast<size_t>(width * height)) {
            return "brush pattern " + w[2] + " x " + w[3] + " needs " + std::to_string(width * height) + " colours";
        }
        brush.width = static_cast<uint32_t>(width);
        brush.height = static_cast<uint32_t>(height);
        for (size_t i = 4; i < w.size(); ++i) {
            uint32_t colour = 0;
            if (!ParseColour(w[i], &colour)) return "'" + w[i] + "' is not a colour (0xRRGGBB)";
            brush.pixels.push_back(colour);
        }
    } else {
        return "brush needs one of: none, solid 0xRRGGBB, hatch STYLE [FG [BG]], mono ROW1 .. ROW8 [FG [BG]], "
               "pattern W H COLOURS...";
    }
    b->brush = std::move(brush);
    return {};
}

// Ends the path being built and hands it over; empty, or why it cannot be drawn.
std::string TakePath(const Statement& s, Builder* b, std::vector<ScriptSubpath>* path) {
    if (b->path.empty()) return s.words[0] + " needs a path: move, then line or bezier";
    for (const ScriptSubpath& subpath : b->path) {
        bool points = false;
        for (const ScriptRun& run : subpath.runs) points = points || !run.points.empty();
        if (!points) {
            return "a subpath of the path begun on line " + std::to_string(b->pathLine) + " has no line or curve";
        }
    }
    *path = std::move(b->path);
    b->path.clear();
    b->subpathOpen = false;
    return {};
}

// "clip ...": the clip of the following figures.
std::string ParseClip(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    const std::string what = w.size() > 1 ? w[1] : "";
    ScriptClip clip;
    if (what == "none" && w.size() == 2) {
        clip.kind = ClipKind::None;
    } else if ((what == "rect" && w.size() == 6) || (what == "rects" && w.size() >= 6 && (w.size() - 2) % 4 == 0)) {
        clip.kind = what == "rect" ? ClipKind::Rectangle : ClipKind::Rectangles;
        for (size_t i = 2; i < w.size(); i += 4) {
            int64_t v[4] = {};
            for (size_t k = 0; k < 4; ++k) {
                if (!ParseNumber(w[i + k], -kMaxPixel, kMaxPixel, &v[k])) {
                    return "'" + w[i + k] + "' is not a whole pixel for clip " + what;
                }
            }
            clip.rects.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                                  static_cast<int32_t>(v[3])});
        }
    } else if (what == "path" && w.size() == 2) {
        clip.kind = ClipKind::Path;
        std::string wrong = NeedPage(s, b);
        if (wrong.empty()) wrong = TakePath(s, b, &clip.path);
        if (!wrong.empty()) return wrong;
    } else {
        return "clip needs one of: none, rect LEFT TOP RIGHT BOTTOM, rects LEFT TOP RIGHT BOTTOM ..., path";
    }
    b->clip = std::move(clip);
    return {};
}

// A figure statement: one drawing call with the current state.
std::string ParseFigure(const Statement& s, Builder* b, FigureKind kind) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    if (s.words.size() != 1) return s.words[0] + " takes no value";
    ScriptStep step;
    step.kind = StepKind::Draw;
    step.line = s.line;
    ScriptFigure& figure = step.figure;
    figure.kind = kind;
    if (kind == FigureKind::Paint) {
        if (!b->path.empty()) {
            return "paint draws the clip, not a path: draw the path of line " + std::to_string(b->pathLine) + " first";
        }
    } else {
        wrong = TakePath(s, b, &figure.path);
        if (!wrong.empty()) return wrong;
    }
    figure.pen = b->pen;
    figure.brush = b->brush;
    figure.clip = b->clip;
    figure.mix = b->mix;
    figure.winding = b->winding;
    b->script->steps.push_back(std::move(step));
    return {};
}

// The four figure statements.
std::string ParseStroke(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::Stroke); }
std::string ParseFill(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::Fill); }
std::string ParseStrokeFill(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::StrokeAndFill); }
std::string ParsePaint(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::Paint); }

// An image statement (tools/page_script_images.h): one blt with the current clip and
// brush; the path is left for a later figure.
std::string ParseImage(const Statement& s, Builder* b) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    ScriptStep step;
    step.kind = StepKind::Image;
    step.line = s.line;
    wrong = ParseImageWords(s.words, &step.image);
    if (!wrong.empty()) return wrong;
    step.figure.brush = b->brush;
    step.figure.clip = b->clip;
    b->script->steps.push_back(std::move(step));
    return {};
}

// The statement table. The drawing statements of the drawing calls come in here, each a
// parser that appends its step.
struct StatementRow {
    const char* name;
    StatementParser parse;
};
constexpr StatementRow kStatements[] = {
    {"set", ParseSet},
    {"page", ParsePage},
    {"endpage", ParseEndPage},
    {"escape", ParseEscape},
    // Paths, the drawing state and the figures.
    {"move", ParseMove},
    {"line", ParseLine},
    {"bezier", ParseBezier},
    {"close", ParseClose},
    {"pen", ParsePen},
    {"mix", ParseMix},
    {"fillmode", ParseFillMode},
    {"brush", ParseBrush},
    {"clip", ParseClip},
    {"stroke", ParseStroke},
    {"fill", ParseFill},
    {"strokefill", ParseStrokeFill},
    {"paint", ParsePaint},
    // Images.
    {"image", ParseImage},
};

}  // namespace

bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* out) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    constexpr uint64_t kLimit = uint64_t{1} << 40;  // far beyond every field, far below overflow
    uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * base + static_cast<uint64_t>(digit);
        if (value > kLimit) return false;
    }
    const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (signedValue < low || signedValue > high) return false;
    *out = signedValue;
    return true;
}

bool FindField(std::string_view name, FieldPlace* out) {
    std::string_view base = name;
    size_t index = 0;
    bool indexed = false;
    const size_t open = name.find('[');
    if (open != std::string_view::npos) {
        if (name.back() != ']') return false;
        int64_t n = 0;
        if (!ParseNumber(name.substr(open + 1, name.size() - open - 2), 0, 255, &n)) return false;
        base = name.substr(0, open);
        index = static_cast<size_t>(n);
        indexed = true;
    }
    for (const FieldRow& row : kFields) {
        if (base != row.name) continue;
        const bool isArray = row.count > 1;
        if (indexed != isArray || index >= row.count) return false;
        out->name = std::string(name);
        out->inPrivate = row.inPrivate;
        out->offset = static_cast<uint32_t>(row.offset + index * row.stride);
        out->size = static_cast<uint32_t>(row.size);
        out->kind = row.kind;
        out->bits = row.bits;
        out->bitCount = row.bitCount;
        return true;
    }
    return false;
}

std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (const FieldRow& row : kFields) {
        for (size_t i = 0; i < row.count; ++i) {
            names.push_back(row.count > 1 ? std::string(row.name) + "[" + std::to_string(i) + "]" : row.name);
        }
    }
    return names;
}

std::string ParseSetting(std::string_view field, const std::vector<std::string>& valueWords, FieldSetting* out) {
    *out = FieldSetting{};
    if (!FindField(field, &out->field)) return "unknown device-mode field '" + std::string(field) + "'";
    const FieldPlace& place = out->field;
    if (valueWords.empty()) return "set " + place.name + " needs a value";
    out->bytes.assign(place.size, 0);

    if (place.kind == FieldKind::Text8 || place.kind == FieldKind::Text16) {
        std::string text;
        for (const std::string& word : valueWords) text += (text.empty() ? "" : " ") + word;
        if (place.kind == FieldKind::Text8) {
            if (text.size() > place.size - 1) {
                return place.name + " holds at most " + std::to_string(place.size - 1) + " bytes of text";
            }
            std::memcpy(out->bytes.data(), text.data(), text.size());
            return {};
        }
        std::u16string wide;
        if (!DecodeUtf8(text, &wide)) return "the text for " + place.name + " is not UTF-8";
        if (wide.size() > place.size / 2 - 1) {
            return place.name + " holds at most " + std::to_string(place.size / 2 - 1) + " characters";
        }
        for (size_t i = 0; i < wide.size(); ++i) StoreLittle(out->bytes.data() + 2 * i, 2, wide[i]);
        return {};
    }

    const std::string& first = valueWords[0];
    const bool bitWords = place.bits != nullptr && first.size() > 1 && (first[0] == '+' || first[0] == '-') &&
                          !(first[1] >= '0' && first[1] <= '9');
    if (bitWords) return ParseBitWords(place, valueWords, out);
    if (valueWords.size() != 1) return "set " + place.name + " takes one number";
    int64_t low = 0;
    int64_t high = 0;
    FieldRange(place, IsHex(first), &low, &high);
    int64_t value = 0;
    if (!ParseNumber(first, low, high, &value)) {
        int64_t hexHigh = 0;
        FieldRange(place, true, &low, &hexHigh);
        FieldRange(place, false, &low, &high);
        char hex[24];
        std::snprintf(hex, sizeof(hex), "0x%llX", static_cast<unsigned long long>(hexHigh));
        return "'" + first + "' is not a number for the " + std::to_string(place.size) + "-byte field " + place.name +
               " (" + std::to_string(low) + " to " + std::to_string(high) +
               (high != hexHigh ? std::string(", in hex to ") + hex : std::string()) + ")";
    }
    StoreLittle(out->bytes.data(), place.size, static_cast<uint64_t>(value));
    return {};
}

std::string ApplySetting(const FieldSetting& setting, std::vector<uint8_t>* devmode) {
    const FieldPlace& place = setting.field;
    if (devmode->size() < kHeaderSize) return "the device mode is too short to hold its dmSize and dmDriverExtra";
    const size_t size = LoadLittle(devmode->data() + kSizeAt, 2);
    const size_t extra = LoadLittle(devmode->data() + kDriverExtraAt, 2);
    size_t at = place.offset;
    if (place.inPrivate) {
        if (place.offset + place.size > extra) {
            return place.name + " lies beyond the private part of the device mode (dmDriverExtra " +
                   std::to_string(extra) + ")";
        }
        at += size;
    } else if (place.offset + place.size > size) {
        return place.name + " lies beyond the public part of the device mode (dmSize " + std::to_string(size) + ")";
    }
    if (at + place.size > devmode->size()) {
        return place.name + " lies beyond the " + std::to_string(devmode->size()) + " bytes of the device mode";
    }
    uint8_t* field = devmode->data() + at;
    if (setting.bitEdit) {
        const uint32_t value = (LoadLittle(field, place.size) & ~setting.clearBits) | setting.setBits;
        StoreLittle(field, place.size, value);
        return {};
    }
    std::memcpy(field, setting.bytes.data(), place.size);
    return {};
}

const char* FigureCallName(FigureKind kind) {
    switch (kind) {
        case FigureKind::Stroke: return "DrvStrokePath";
        case FigureKind::Fill: return "DrvFillPath";
        case FigureKind::StrokeAndFill: return "DrvStrokeAndFillPath";
        case FigureKind::Paint: return "DrvPaint";
    }
    return "DrvPaint";
}

std::vector<std::string> StatementNames() {
    std::vector<std::string> names;
    for (const StatementRow& row : kStatements) names.emplace_back(row.name);
    return names;
}

bool ParseScript(std::string_view text, Script* out, ScriptError* error) {
    *out = Script{};
    Builder builder{out};
    // A byte-order mark that an editor may put first is not part of the first statement.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int line = 0;
    std::vector<std::string> words;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);

        std::string wrong = SplitWords(current, &words);
        if (wrong.empty() && !words.empty()) {
            const StatementRow* row = nullptr;
            for (const StatementRow& candidate : kStatements) {
                if (words[0] == candidate.name) row = &candidate;
            }
            if (row == nullptr) {
                std::string names;
                for (const StatementRow& known : kStatements) names += (names.empty() ? "" : ", ") + std::string(known.name);
                wrong = "unknown statement '" + words[0] + "' (known: " + names + ")";
            } else {
                wrong = row->parse(Statement{line, words}, &builder);
            }
        }
        if (!wrong.empty()) {
            *error = ScriptError{line, wrong};
            return false;
        }
    }
    if (builder.inPage) {
        *error = ScriptError{builder.pageLine, "the page has no endpage"};
        return false;
    }
    builder.FlushReset();
    return true;
}

}  // namespace page_script
