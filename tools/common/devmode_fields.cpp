// The device-mode field table and the settings written through it.
#include "tools/common/devmode_fields.h"

#include <cstdio>
#include <cstring>

#include "core/devmode.h"

namespace qeltool {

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

// ParseBitWords matches these names exactly, case included, so renaming an entry changes which
// setting words are accepted. The field's row takes the length with std::size, so a new bit needs
// only a new entry here.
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
    // The name without an index; FindField strips "[n]" before it compares, and FieldNames adds it
    // back for arrays.
    const char* name;
    bool inPrivate;
    // Counted from the start of the part the field lies in, public or private, and for an array
    // the place of element 0. ApplySetting adds dmSize for private fields.
    size_t offset;
    size_t size;
    FieldKind kind;
    // A count of 1 marks a plain field, which must be named without an index; anything larger
    // marks an array, which must be named with one.
    size_t count = 1;
    // Kept apart from `size` because elements need not be adjacent: UnitFlags and UnitValue each
    // take 2 bytes but step by a whole UnitOption, as the two are interleaved in one array.
    size_t stride = 0;
    // Null for fields that take numbers only. A row with bits also accepts +Name and -Name words.
    const BitName* bits = nullptr;
    size_t bitCount = 0;
};

using K = FieldKind;
// offsetof gives a member's place within its own structure, so rows for nested members add the
// structure's place in the private part to it.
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
// The shortest record ApplySetting can work on: dmDriverExtra is the later of the two sizes it
// reads, so a record that reaches its end holds both.
constexpr size_t kHeaderSize = kDriverExtraAt + sizeof(WORD);

// Lowest byte first, whatever the host's byte order: DC 00 gives 220. `size` must be at most 4,
// since the shift would otherwise reach the width of the 32-bit value.
uint32_t LoadLittle(const uint8_t* at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}

// UTF-8 to UTF-16; false for a malformed sequence, an overlong form or a surrogate.
bool DecodeUtf8(std::string_view text, std::u16string* out) {
    // Output is appended as decoding goes, so after a failure `out` holds the characters before
    // the bad sequence and must not be used.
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
        // Checked before the loop below reads the continuation bytes, so a sequence cut off at the
        // end of the text is refused and not read past.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends
            // as 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that needs each length, indexed by the length itself; entry 0 is only
        // a filler. C0 80 decodes to 0, which is below 0x80 for two bytes, and is refused as
        // overlong.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        // Codes above FFFF take a surrogate pair. For 1F600 the rest is F600; its upper ten bits,
        // 3D, give D83D and its lower ten, 200, give DE00.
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
    // Worked out in 64 bits so that a 4-byte field's 4294967295 fits. For a 2-byte signed field
    // the patterns end at 65535: decimal input may run from -32768 to 32767, hex input from -32768
    // to 65535, so that 0xFFFF can be written for -1.
    const int64_t patterns = (int64_t{1} << (8 * field.size)) - 1;
    const bool isSigned = field.kind == FieldKind::Signed;
    *high = isSigned && !hex ? patterns / 2 : patterns;
    *low = isSigned ? -(int64_t{1} << (8 * field.size - 1)) : 0;
}

// Whether a number is written in hex ("0x1F", "-0x10").
bool IsHex(std::string_view text) {
    // The sign is dropped first so that "-0x10" counts as hex, the way ParseNumber reads it.
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    return text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// "+Name"/"-Name" words into bit masks; empty or what is wrong.
std::string ParseBitWords(const FieldPlace& field, const std::vector<std::string>& words, FieldSetting* out) {
    for (const std::string& word : words) {
        // Each word needs its own sign and at least one letter after it; the sign of the first
        // word does not carry over to the next.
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
            // Setting a bit takes it out of the other mask, and clearing does the same, so the
            // masks never share a bit and the last word for a bit wins: "+Collate -Collate" ends
            // as a clear.
            out->setBits |= found->bit;
            out->clearBits &= ~found->bit;
        } else {
            out->clearBits |= found->bit;
            out->setBits &= ~found->bit;
        }
    }
    // Tells ApplySetting to use the two masks and leave `bytes` aside. It is set only once every
    // word has been accepted.
    out->bitEdit = true;
    return {};
}

}  // namespace

bool Utf16OfUtf8(std::string_view text, std::u16string* out) { return DecodeUtf8(text, out); }

// Writes exactly `size` bytes, lowest first, and drops the higher ones; -2 stored in two bytes is
// FE FF. `size` may be at most 8, the width of the value.
void StoreLittle(uint8_t* at, size_t size, uint64_t value) {
    for (size_t i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Takes the whole text or nothing: an optional minus, an optional 0x, then digits, with no plus
// sign and no blanks. `low` and `high` are both allowed values. `out` is written only on success,
// so a caller's earlier value survives a failure.
bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* out) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    // Needs a character after the prefix. A bare "0x" stays decimal and is refused at its 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches both an empty text and a lone minus sign, which would otherwise pass as 0.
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
        // Tested after each digit, so the next multiplication starts from at most 2^40 and cannot
        // wrap, however long the text is. Without it a long number could wrap round into the
        // allowed range.
        if (value > kLimit) return false;
    }
    const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (signedValue < low || signedValue > high) return false;
    *out = signedValue;
    return true;
}

// Resolves a name such as "SorterBins[2]" to its place by a linear search of the table. `out` is
// filled only on success, and its `bits` points into the static tables, so it stays valid as long
// as the program runs.
bool FindField(std::string_view name, FieldPlace* out) {
    std::string_view base = name;
    size_t index = 0;
    bool indexed = false;
    const size_t open = name.find('[');
    if (open != std::string_view::npos) {
        // The '[' found above means the name is not empty, so back() is allowed here. The closing
        // bracket also keeps the length in the next substr from going below zero; "[]" leaves an
        // empty index, which ParseNumber refuses.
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
        // An index on a plain field, a missing one on an array and one past the end all fail:
        // "dmCopies[0]", "SorterBins" and "SorterBins[3]" are not found.
        if (indexed != isArray || index >= row.count) return false;
        out->name = std::string(name);
        out->inPrivate = row.inPrivate;
        // SorterBins[2] lies 2 * 2 = 4 bytes after SorterBins[0]. A plain row has index 0 and so
        // keeps its own offset.
        out->offset = static_cast<uint32_t>(row.offset + index * row.stride);
        out->size = static_cast<uint32_t>(row.size);
        out->kind = row.kind;
        out->bits = row.bits;
        out->bitCount = row.bitCount;
        return true;
    }
    return false;
}

// Names in table order, arrays spelled out element by element in the form FindField reads, such as
// "SorterBins[0]" to "SorterBins[2]".
std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (const FieldRow& row : kFields) {
        for (size_t i = 0; i < row.count; ++i) {
            names.push_back(row.count > 1 ? std::string(row.name) + "[" + std::to_string(i) + "]" : row.name);
        }
    }
    return names;
}

// Checks the words and turns them into either ready bytes or bit masks, without needing a record;
// ApplySetting does the writing. An empty result means success. After an error `out` may be partly
// filled and must not be applied.
std::string ParseSetting(std::string_view field, const std::vector<std::string>& valueWords, FieldSetting* out) {
    *out = FieldSetting{};
    if (!FindField(field, &out->field)) return "unknown device-mode field '" + std::string(field) + "'";
    const FieldPlace& place = out->field;
    if (valueWords.empty()) return "set " + place.name + " needs a value";
    // The zeros also pad text: a new text shorter than the old one overwrites the whole field,
    // leaving no old characters behind and always ending in a terminator.
    out->bytes.assign(place.size, 0);

    if (place.kind == FieldKind::Text8 || place.kind == FieldKind::Text16) {
        std::string text;
        // The words are joined again with one blank between them, so "A4" and "Small" become "A4
        // Small". A single empty word gives an empty text, which clears the field.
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
        // One place is kept for the terminator: the 64 bytes of dmFormName hold 32 codes, so 31
        // may be given. The count is in UTF-16 codes, and a character that needs a surrogate pair
        // uses two.
        if (wide.size() > place.size / 2 - 1) {
            return place.name + " holds at most " + std::to_string(place.size / 2 - 1) + " characters";
        }
        for (size_t i = 0; i < wide.size(); ++i) StoreLittle(out->bytes.data() + 2 * i, 2, wide[i]);
        return {};
    }

    const std::string& first = valueWords[0];
    // Only fields with named bits take words, and the first word decides for the whole list. A
    // digit after the sign means a number, so "-1" goes on to the number check, where a flag
    // field's lower limit of 0 refuses it.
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
        // Both ranges are worked out again for the message, whichever form was typed. A 2-byte
        // signed field reads "-32768 to 32767, in hex to 0xFFFF"; for unsigned fields the two
        // upper limits agree and the hex part is left out.
        FieldRange(place, true, &low, &hexHigh);
        FieldRange(place, false, &low, &high);
        char hex[24];
        std::snprintf(hex, sizeof(hex), "0x%llX", static_cast<unsigned long long>(hexHigh));
        return "'" + first + "' is not a number for the " + std::to_string(place.size) + "-byte field " + place.name +
               " (" + std::to_string(low) + " to " + std::to_string(high) +
               (high != hexHigh ? std::string(", in hex to ") + hex : std::string()) + ")";
    }
    // The cast keeps the two's complement pattern, so -2 and 0xFFFE store the same two bytes.
    StoreLittle(out->bytes.data(), place.size, static_cast<uint64_t>(value));
    return {};
}

// Every check comes before the write, so a returned error means the record is unchanged. The sizes
// are read from the record on each call, so a setting that changes dmSize or dmDriverExtra affects
// where later private fields are placed or whether they fit; the order of settings matters.
std::string ApplySetting(const FieldSetting& setting, std::vector<uint8_t>* devmode) {
    const FieldPlace& place = setting.field;
    if (devmode->size() < kHeaderSize) return "the device mode is too short to hold its dmSize and dmDriverExtra";
    const size_t size = LoadLittle(devmode->data() + kSizeAt, 2);
    const size_t extra = LoadLittle(devmode->data() + kDriverExtraAt, 2);
    size_t at = place.offset;
    if (place.inPrivate) {
        // The field must fit in the part the record itself declares: a private field ending at
        // byte 452 fits a dmDriverExtra of 452 but not one of 451.
        if (place.offset + place.size > extra) {
            return place.name + " lies beyond the private part of the device mode (dmDriverExtra " +
                   std::to_string(extra) + ")";
        }
        // The private part starts where the declared public part ends, so offset 10 lands at byte
        // 230 when dmSize is 220.
        at += size;
    } else if (place.offset + place.size > size) {
        return place.name + " lies beyond the public part of the device mode (dmSize " + std::to_string(size) + ")";
    }
    // The declared sizes may promise more than the buffer holds, so the real length is checked as
    // well before a pointer to the field is formed.
    if (at + place.size > devmode->size()) {
        return place.name + " lies beyond the " + std::to_string(devmode->size()) + " bytes of the device mode";
    }
    uint8_t* field = devmode->data() + at;
    if (setting.bitEdit) {
        // Clears first, then sets, and keeps the bits that no word named. This needs the record's
        // current value, which is why bit words stay masks until now. Named bits belong to 2-byte
        // and 4-byte fields, which LoadLittle can hold.
        const uint32_t value = (LoadLittle(field, place.size) & ~setting.clearBits) | setting.setBits;
        StoreLittle(field, place.size, value);
        return {};
    }
    std::memcpy(field, setting.bytes.data(), place.size);
    return {};
}

}  // namespace qeltool
