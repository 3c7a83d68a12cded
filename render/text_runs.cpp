// Character placement and the character runs of the printer fonts.
#include "render/text_runs.h"

#include <algorithm>

#include "core/flavour.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/text_codes.h"
#include "render/text_font.h"
#include "render/text_math.h"

namespace {

// The divisor of the cell offsets from a character's baseline point to the printer's
// reference point, by resolution.
int32_t CellDivisor(int32_t dpi) {
    if (dpi == 240) return 25;
    if (dpi == 200 || dpi == 400) return 15;
    return 10;
}

// Bytes gathered before they go to the output writer.
class RunBuffer {
public:
    explicit RunBuffer(PrinterPdev* pdev) : pdev_(pdev) {}
    ~RunBuffer() { Flush(); }
    RunBuffer(const RunBuffer&) = delete;
    RunBuffer& operator=(const RunBuffer&) = delete;
    void Byte(uint32_t b) {
        // A full buffer goes out before the new byte is stored, so count_ never indexes past the
        // array. The cast below keeps the low eight bits, which U16 relies on: 0x1234 is written
        // as 0x12, 0x34.
        if (count_ == sizeof(bytes_)) Flush();
        bytes_[count_++] = static_cast<BYTE>(b);
    }
    void U16(uint32_t v) {
        Byte(v >> 8);
        Byte(v);
    }
    void Flush() {
        if (count_ != 0) WriteOutput(pdev_, bytes_, count_);
        count_ = 0;
    }

private:
    PrinterPdev* pdev_;
    BYTE bytes_[512];
    uint32_t count_ = 0;
};

bool IsBlank(const PrinterPdev* pdev, const CharEntry& e) {
    return e.wChar == ' ' || (pdev->dwTextWork == kDoubleByteString && e.wChar == kDoubleByteBlank);
}

// Codes go out in two bytes for double-byte strings in a font other than OCR-K.
bool TwoByteCodes(const PrinterPdev* pdev) { return pdev->dwTextWork == kDoubleByteString && !IsOcrK(pdev); }

void PutCode(const PrinterPdev* pdev, RunBuffer& out, uint16_t code) {
    if (TwoByteCodes(pdev)) {
        out.U16(code);
    } else {
        out.Byte(code > 0xFF ? kSingleByteReplacement : code);
    }
}

// The advance of a character along the escapement, in printer dots.
int32_t AdvanceOf(const PrinterPdev* pdev, const CharEntry& e) {
    if (pdev->dwTextWork != kDoubleByteString || IsOcrK(pdev)) return pdev->Text.lCellWidth1;
    return e.fDoubleByte ? pdev->Text.lCellWidth2 : pdev->Text.lCellWidth2 / 2;
}

// Whether the page's cells are turned for the characters' placement: the user-mode
// library turns no cell.
bool TurnsCells(const PrinterPdev* pdev) {
    if constexpr (flavour::kNt351) return false;
    return HasRotatedCells(pdev);
}

// The offsets from each character to the next beyond its advance, where they fit.
void ComputeOffsets(PrinterPdev* pdev, CharEntry* entries, uint32_t count) {
    const int64_t zoom = ScalePercent(pdev);
    // OCR fonts at fixed pitch skip the measuring: their offsets stay zero and count as valid, so
    // they can join a run whatever the glyph positions say, even at a zoom below 100.
    const bool ocrFixed = (pdev->dm.Private.Flags & devmode_flag::OcrFixedPitch) != 0 && IsOcrFont(pdev);
    const int64_t cosine = CosineTimes10000(pdev->iEscapement);
    const int64_t sine = SineTimes10000(pdev->iEscapement);
    for (uint32_t i = 0; i < count; ++i) {
        CharEntry& e = entries[i];
        e.fOffsetValid = false;
        e.dx = 0;
        e.dy = 0;
        // The last character of the batch or of the string has no successor to measure against;
        // its offset stays invalid, which ends a run there.
        if (e.cLeft == 0 || i + 1 == count) continue;
        if (ocrFixed) {
            e.fOffsetValid = true;
            continue;
        }
        const int64_t advance = AdvanceOf(pdev, e);
        // What is left of the step to the next character after the font's own advance: with cosine
        // 10000, a step of 43 dots and an advance of 40 leave dx = 3. The sine is negated because
        // page y grows downward. The 64-bit operands keep the products from overflowing.
        int64_t dx = int64_t{entries[i + 1].ptl.x} - e.ptl.x - advance * cosine / 10000;
        int64_t dy = int64_t{entries[i + 1].ptl.y} - e.ptl.y - advance * -sine / 10000;
        dx = dx * zoom / 100;
        dy = dy * zoom / 100;
        // A run stores each offset as one signed byte, so both must lie in -128..127 after
        // scaling. Out of that range, or at a zoom below 100, the entry stays invalid and the
        // character ends its run.
        if (zoom >= 100 && dx >= INT8_MIN && dx <= INT8_MAX && dy >= INT8_MIN && dy <= INT8_MAX) {
            e.dx = static_cast<int8_t>(dx);
            e.dy = static_cast<int8_t>(dy);
            e.fOffsetValid = true;
        }
    }
}

// The style change and size swap a character carries.
void ApplyCharacterState(PrinterPdev* pdev, const CharEntry& e) {
    if (e.iStyle >= 0) {
        WriteCachedFontWord(pdev, 0xC8, static_cast<uint16_t>(e.iStyle), &pdev->Font.awFontCache[font_slot::StyleSent]);
    }
    // The two sizes trade places in the cache first and are then sent from it, so the cache holds
    // the words sent. A zero becomes 1: C5 = 40 and C6 = 0 turn into C5 = 1 and C6 = 40.
    if (e.fSwapSizes) {
        uint16_t* c5 = &pdev->Font.awFontCache[font_slot::DoubleC5];
        uint16_t* c6 = &pdev->Font.awFontCache[font_slot::DoubleC6];
        std::swap(*c5, *c6);
        if (*c5 == 0) *c5 = 1;
        if (*c6 == 0) *c6 = 1;
        WriteFontWord(pdev, 0xC5, *c5);
        WriteFontWord(pdev, 0xC6, *c6);
    }
}

// One character on its own: CC at its position.
void WriteOneChar(PrinterPdev* pdev, const CharEntry& e) {
    // A blank prints nothing and needs no move: the next character or run moves to its own
    // position.
    if (IsBlank(pdev, e)) return;
    POINTL at = e.ptl;
    // A character with its own angle is shifted by one double-byte cell width along the string's
    // escapement, not along its own; with cosine 10000 and a width of 48, x grows by 48.
    if (e.iRotation >= 0) {
        SendEscapement(pdev, e.iRotation);
        const int64_t w = pdev->Text.lCellWidth2;
        at.x = static_cast<LONG>(at.x + w * CosineTimes10000(pdev->iEscapement) / 10000);
        at.y = static_cast<LONG>(at.y + w * DownSineTimes10000(pdev->iEscapement) / 10000);
    } else {
        // A rotated character before this one may have left its own angle set.
        SendEscapement(pdev, pdev->iEscapement);
    }
    MoveToCharPoint(pdev, at);
    RunBuffer out(pdev);
    out.Byte(0xCC);
    out.Byte(0x00);
    PutCode(pdev, out, e.wChar);
    out.Flush();
    ForgetCurrentPoint(pdev);
}

// Characters first..last (inclusive) as one CD or CE run.
void WriteSeveralChars(PrinterPdev* pdev, const CharEntry* entries, uint32_t first, uint32_t last) {
    SendEscapement(pdev, pdev->iEscapement);
    while (first <= last && IsBlank(pdev, entries[first])) ++first;
    while (last > first && IsBlank(pdev, entries[last])) --last;
    if (first > last || IsBlank(pdev, entries[first])) return;
    bool offsets = false;
    // The last character's offset leads out of the run, so it does not decide the form.
    for (uint32_t i = first; i < last; ++i) offsets = offsets || entries[i].dx != 0 || entries[i].dy != 0;
    MoveToCharPoint(pdev, entries[first].ptl);
    const uint32_t n = last - first + 1;
    // A run cut at a blank that carried the only offset may be longer than CD counts.
    offsets = offsets || n > kMaxPlainRun;
    const bool turned = TurnsCells(pdev);
    RunBuffer out(pdev);
    // CE has a two-byte count and an offset pair after each code. CD has a one-byte count, which
    // is enough because longer runs were forced into CE above.
    if (offsets) {
        out.Byte(0xCE);
        out.Byte(0x00);
        out.U16(n);
    } else {
        out.Byte(0xCD);
        out.Byte(n);
    }
    for (uint32_t i = first; i <= last; ++i) {
        PutCode(pdev, out, entries[i].wChar);
        if (!offsets) continue;
        const int32_t dx = i < last ? entries[i].dx : 0;
        const int32_t dy = i < last ? entries[i].dy : 0;
        // On turned cells the offsets are turned along with the escapement: dx = 3, dy = 0 go out
        // as 0 and -3.
        out.Byte(static_cast<uint8_t>(turned ? dy : dx));
        out.Byte(static_cast<uint8_t>(turned ? -dx : dy));
    }
    out.Flush();
    ForgetCurrentPoint(pdev);
}

// TRUE when character j's run may take character j + 1.
bool Continues(const CharEntry* entries, uint32_t j, uint32_t count) {
    if (j + 1 >= count) return false;
    const CharEntry& e = entries[j];
    const CharEntry& next = entries[j + 1];
    // Style, size and angle are sent only between runs, so a character that changes any of them
    // must start a new one. A character with its own angle stands alone.
    return e.fOffsetValid && e.cLeft > 0 && e.iRotation < 0 && next.iStyle < 0 && !next.fSwapSizes &&
           next.iRotation < 0;
}

}  // namespace

void OffsetByAscent(const PrinterPdev* pdev, int32_t angle, int64_t* x, int64_t* y) {
    const int64_t sx = pdev->lAscentX;
    const int64_t sy = pdev->lAscentY;
    // The angle must already be normalised. Only the signs change with the quadrant, and a right
    // angle belongs to the quadrant below it: 90 still subtracts both parts.
    if (angle <= 90) {
        *x -= sx;
        *y -= sy;
    } else if (angle <= 180) {
        *x -= sx;
        *y += sy;
    } else if (angle <= 270) {
        *x += sx;
        *y += sy;
    } else {
        *x += sx;
        *y -= sy;
    }
}

void ComputeCharOrigin(PrinterPdev* pdev, POINTL p, POINTL o) {
    const int64_t f = (pdev->flMode & mode_bit::DoubledCoordinates) != 0 ? 2 : 1;
    int64_t x = int64_t{p.x} * f;
    int64_t y = int64_t{p.y} * f;
    const int64_t ox = int64_t{o.x} * f;
    const int64_t oy = int64_t{o.y} * f;
    if ((pdev->flMode & text_mode::PrinterFontText) == 0) {
        pdev->ptlChar = POINTL{static_cast<LONG>(std::clamp<int64_t>(x + ox, INT32_MIN, INT32_MAX)),
                               static_cast<LONG>(std::clamp<int64_t>(y + oy, INT32_MIN, INT32_MAX))};
        return;
    }
    const int32_t a = NormaliseDegrees(pdev->iEscapement);
    OffsetByAscent(pdev, a, &x, &y);
    const int64_t k = CellDivisor(pdev->dm.Public.dmPrintQuality);
    // Double-byte cells are corrected at every angle; the single-byte branch corrects only at 0,
    // 90 and 270. A width of 48 with divisor 10 gives 4, the fraction being dropped.
    if ((pdev->fFontKind & kFontKindDoubleByte) != 0 && !IsOcrK(pdev)) {
        const int64_t w = pdev->Text.lCellWidth2 / k;
        const int64_t h = pdev->Text.lCellHeight2 / k;
        if (a == 0) {
            y += h;
        } else if (a < 90) {
            x += w;
            y += h;
        } else if (a == 90) {
            x += w;
        } else if (a < 180) {
            x += w;
            y -= h;
        } else if (a == 180) {
            y -= h;
        } else if (a < 270) {
            x -= w;
            y -= h;
        } else if (a == 270) {
            x -= (pdev->flMode & text_mode::HorizontalDoubleByte) != 0 ? w : h;
        } else {
            x -= w;
            y += h;
        }
    } else {
        const int64_t w = pdev->Text.lCellWidth1 / k;
        const int64_t h = pdev->Text.lCellHeight1 / k;
        if (a == 0) {
            y += h;
        } else if (a == 90) {
            x += w;
        } else if (a == 270) {
            x -= w;
        }
    }
    // The result stays in ptlChar until the next call, so a caller must copy it before placing
    // another character.
    pdev->ptlChar = POINTL{static_cast<LONG>(std::clamp<int64_t>(x + ox, INT32_MIN, INT32_MAX)),
                           static_cast<LONG>(std::clamp<int64_t>(y + oy, INT32_MIN, INT32_MAX))};
}

void SendEscapement(PrinterPdev* pdev, int32_t angle) {
    int32_t a = NormaliseDegrees(angle);
    if (TurnsCells(pdev)) a = NormaliseDegrees(a + 90);
    WriteCachedFontWord(pdev, 0xC7, static_cast<uint16_t>(a), &pdev->Font.wEscapementSent);
}

void MoveToCharPoint(PrinterPdev* pdev, POINTL point) {
    const uint32_t doubled = pdev->flMode & mode_bit::DoubledCoordinates;
    // The point is already doubled, and with the flag set MoveTo would double it again. Only the
    // saved bit is put back, so the other mode bits stay as MoveTo left them.
    pdev->flMode &= ~mode_bit::DoubledCoordinates;
    MoveTo(pdev, point);
    pdev->flMode |= doubled;
}

void WriteCharRun(PrinterPdev* pdev, CharEntry* entries, uint32_t count) {
    if (count == 0) return;
    const bool single = pdev->dwTextWork != kDoubleByteString || IsOcrK(pdev);
    const uint16_t id = pdev->Font.awFontSel[single ? 0 : 1];
    WriteCachedFontWord(pdev, single ? 0xCA : 0xCB, id, &pdev->Font.awFontCache[font_slot::FontId]);
    ComputeOffsets(pdev, entries, count);

    for (uint32_t i = 0; i < count;) {
        ApplyCharacterState(pdev, entries[i]);
        uint32_t j = i;
        bool allZero = true;
        while (j - i + 1 < kMaxOffsetRun && Continues(entries, j, count)) {
            allZero = allZero && entries[j].dx == 0 && entries[j].dy == 0;
            // While all offsets are zero the run stops at 255, the CD limit: 300 such characters
            // become runs of 255 and 45. Once a nonzero offset is met the run needs CE anyway and
            // may grow to 65535.
            if (allZero && j - i + 1 >= kMaxPlainRun) break;
            ++j;
        }
        if (j == i) {
            WriteOneChar(pdev, entries[i]);
        } else {
            WriteSeveralChars(pdev, entries, i, j);
        }
        i = j + 1;
    }
}
