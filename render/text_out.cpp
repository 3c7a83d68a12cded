// The text entry points: DrvTextOut chooses how a string reaches the printer (a
// printer font, a printer font in place of a TrueType face, or glyph bitmaps), sets up
// the printer's state for it and writes it once per clip pass.
#include "platform/engine/winddi.h"
#include "render/clipping.h"
#include "render/ddi.h"
#include "render/glyph_text.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/path_drawing.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet.h"
#include "render/text_font.h"
#include "render/text_strings.h"
#include "render/vector_mode.h"

namespace {

// A brush that is not one solid colour.
constexpr ULONG kNotSolid = 0xFFFFFFFF;
// The text ROP pair: the characters' ink copies, their background is left.
constexpr uint8_t kTextRopForeground = 0xC0;
constexpr uint8_t kTextRopBackground = 0xAA;
// Code sets of the printer fonts.
constexpr uint8_t kJis78CodeSet = 0;
constexpr uint8_t kJis83CodeSet = 2;

// C2 00 00 m for the device mode's code set, unless the printer holds it.
void SetCodeSet(PrinterPdev* pdev) {
    const uint8_t m = (pdev->dm.Private.Flags & devmode_flag::Jis78) != 0 ? kJis78CodeSet : kJis83CodeSet;
    if (pdev->Font.jTextMode == m) return;
    const BYTE command[4] = {0xC2, 0x00, 0x00, m};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Font.jTextMode = m;
}

// BD 00 g 00: the foreground's gray, or black where the job (or an OCR face) asks for
// black text.
void SetTextShade(PrinterPdev* pdev, const TextCall& call, const TextRequest& state) {
    uint32_t g = kBlackShade;
    if (call.pboFore != nullptr && call.pboFore->iSolidColor != kNotSolid) g += RgbToGray(call.pboFore->iSolidColor);
    const bool black = (pdev->dm.Private.Flags & devmode_flag::TextBlack) != 0 || (state.fPrinterFont && IsOcrFont(pdev));
    if (black && g != kWhiteShade) g = kBlackShade;
    if (pdev->Font.jTextGray == g) return;
    const BYTE command[4] = {0xBD, 0x00, static_cast<BYTE>(g), 0x00};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Font.jTextGray = static_cast<uint8_t>(g);
}

// The rectangle filled with a brush by the text code's rectangle fill.
BOOL FillTextRect(PrinterPdev* pdev, const TextCall& call, BRUSHOBJ* pbo, const RECTL& rect) {
    pdev->flMode |= mode_bit::TextRectFill;
    const BOOL filled = FillRectWithBrush(pdev, call.pso, pbo, call.pptlOrg, call.mix, rect, FALSE);
    pdev->flMode &= ~mode_bit::TextRectFill;
    return filled;
}

// The string in its printer font: its one list of positions, or batch by batch.
BOOL WritePrinterFontString(PrinterPdev* pdev, const TextCall& call, const TextRequest& state) {
    const bool doubleByte = pdev->Text.fGlyphText == 0;
    auto write = [&](StringCursor* cursor, const GLYPHPOS* glyphs, ULONG count) {
        return doubleByte ? OutputDeviceString(pdev, call, state, cursor, glyphs, count)
                          : OutputGlyphString(pdev, call, state, cursor, glyphs, count);
    };
    StringCursor cursor{};
    if (call.pstro->pgp != nullptr) return write(&cursor, call.pstro->pgp, call.pstro->cGlyphs);
    STROBJ_vEnumStart(call.pstro);
    for (BOOL more = TRUE; more;) {
        ULONG count = 0;
        GLYPHPOS* glyphs = nullptr;
        more = STROBJ_bEnum(call.pstro, &count, &glyphs);
        if (count == 0 || glyphs == nullptr) break;
        if (!write(&cursor, glyphs, count)) return FALSE;
    }
    return TRUE;
}

// The pitch test reads the whole string at once.
void MeasurePitch(PrinterPdev* pdev, const TextCall& call, TextRequest* state) {
    if (call.pstro->pgp != nullptr) {
        IsJustifiedText(pdev, call.pfo, call.pxo, call.pstro->pgp, call.pstro->cGlyphs, state);
        return;
    }
    STROBJ_vEnumStart(call.pstro);
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    const BOOL more = STROBJ_bEnum(call.pstro, &count, &glyphs);
    if (!more && count == call.pstro->cGlyphs) IsJustifiedText(pdev, call.pfo, call.pxo, glyphs, count, state);
}

// The underline and strike-out rectangles, up to the one of four zeros.
BOOL FillExtraRects(PrinterPdev* pdev, const TextCall& call) {
    if (call.prclExtra == nullptr) return TRUE;
    for (const RECTL* r = call.prclExtra; r->left != 0 || r->top != 0 || r->right != 0 || r->bottom != 0; ++r) {
        if (!FillTextRect(pdev, call, call.pboFore, *r)) return FALSE;
    }
    return TRUE;
}

}  // namespace

// Every font's glyphs are asked for as bitmaps: the printer takes no outlines.
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
    if (ValidatePdev(dhpdev) == nullptr) return 0;
    return FO_GLYPHBITS;
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    if (pso == nullptr || pstro == nullptr || pfo == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr || (pdev->flMode & mode_bit::OutputFailed) != 0) return FALSE;
    TextRequest state{};
    state.flAccel = pstro->flAccel;
    if ((pfo->flFontType & FO_TYPE_DEVICE) != 0) {
        if (pfo->iFace == 0 || pfo->iFace > pdev->cDevFonts) {
            SetCoreLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        state.iFace = pfo->iFace;
        state.fPrinterFont = true;
    } else if ((pfo->flFontType & FO_TYPE_TRUETYPE) != 0 && (pdev->dm.Private.Flags & devmode_flag::TTToDevice) != 0) {
        // A pair that names no offered printer font leaves the text to the glyphs.
        state.iFace = SubstituteIFace(pdev, pfo);
        state.fSubstituted = state.iFace != 0;
        state.fPrinterFont = state.fSubstituted;
    }
    if (!state.fPrinterFont) state.iFace = 0;
    if (!state.fPrinterFont && !PrintsGlyphText()) {
        return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    }
    pdev->ptlChar = POINTL{-1, -1};

    EnterGraphicsMode(pdev);
    EnsureVectorMode(pdev);
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);
    SetCodeSet(pdev);
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    TextCall call{pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix, nullptr};
    call.pxo = FONTOBJ_pxoGetXform(pfo);
    if (call.pxo == nullptr) return FALSE;
    if (state.fPrinterFont) MeasurePitch(pdev, call, &state);

    // A complex clip drawn rectangle by rectangle gets the whole text under each.
    uint32_t pass = 0;
    return ForEachClipPass(pdev, pco, [&](const RECTL& area) -> BOOL {
        if (prclOpaque != nullptr && !FillTextRect(pdev, call, pboOpaque, *prclOpaque)) return FALSE;
        pdev->flMode |= text_mode::Realise;
        if (!SelectFont(pdev, pfo, call.pxo, state)) return FALSE;
        SetRopPair(pdev, kTextRopForeground, kTextRopBackground);
        SetTextShade(pdev, call, state);
        const BOOL written = state.fPrinterFont ? WritePrinterFontString(pdev, call, state)
                                                : DrawTextAsGlyphs(pdev, call, pass, area);
        ++pass;
        if (!written) return FALSE;
        return FillExtraRects(pdev, call);
    });
}
