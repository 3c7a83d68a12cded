// qelprint's report: the job's summary, what failed, and on request the device's entry
// table, GDIINFO and DEVINFO and the port's bytes.
#include "tools/qelprint_report.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "tools/common/report.h"

namespace qelprint {

namespace {

using qeltool::ErrorText;
using qeltool::FieldText;
using qeltool::FlagName;
using qeltool::FlagNames;
using qeltool::IndexName;
using qeltool::NameOf;

// The names of the entry-table indices a graphics library may hand over.
constexpr IndexName kIndexNames[] = {
    {INDEX_DrvEnablePDEV, "DrvEnablePDEV"},
    {INDEX_DrvCompletePDEV, "DrvCompletePDEV"},
    {INDEX_DrvDisablePDEV, "DrvDisablePDEV"},
    {INDEX_DrvEnableSurface, "DrvEnableSurface"},
    {INDEX_DrvDisableSurface, "DrvDisableSurface"},
    {INDEX_DrvAssertMode, "DrvAssertMode"},
    {INDEX_DrvResetPDEV, "DrvResetPDEV"},
    {INDEX_DrvDisableDriver, "DrvDisableDriver"},
    {INDEX_DrvRealizeBrush, "DrvRealizeBrush"},
    {INDEX_DrvDitherColor, "DrvDitherColor"},
    {INDEX_DrvStrokePath, "DrvStrokePath"},
    {INDEX_DrvFillPath, "DrvFillPath"},
    {INDEX_DrvStrokeAndFillPath, "DrvStrokeAndFillPath"},
    {INDEX_DrvPaint, "DrvPaint"},
    {INDEX_DrvBitBlt, "DrvBitBlt"},
    {INDEX_DrvCopyBits, "DrvCopyBits"},
    {INDEX_DrvStretchBlt, "DrvStretchBlt"},
    {INDEX_DrvPlgBlt, "DrvPlgBlt"},
    {INDEX_DrvTextOut, "DrvTextOut"},
    {INDEX_DrvEscape, "DrvEscape"},
    {INDEX_DrvQueryFont, "DrvQueryFont"},
    {INDEX_DrvQueryFontTree, "DrvQueryFontTree"},
    {INDEX_DrvQueryFontData, "DrvQueryFontData"},
    {INDEX_DrvSendPage, "DrvSendPage"},
    {INDEX_DrvStartPage, "DrvStartPage"},
    {INDEX_DrvEndDoc, "DrvEndDoc"},
    {INDEX_DrvStartDoc, "DrvStartDoc"},
    {INDEX_DrvGetGlyphMode, "DrvGetGlyphMode"},
    {INDEX_DrvQueryAdvanceWidths, "DrvQueryAdvanceWidths"},
    {INDEX_DrvStartBanding, "DrvStartBanding"},
    {INDEX_DrvNextBand, "DrvNextBand"},
};

// Names of the graphics capability bits this engine knows.
constexpr FlagName kGraphicsCapsNames[] = {
    {GCAPS_BEZIERS, "GCAPS_BEZIERS"},         {GCAPS_GEOMETRICWIDE, "GCAPS_GEOMETRICWIDE"},
    {GCAPS_ALTERNATEFILL, "GCAPS_ALTERNATEFILL"}, {GCAPS_WINDINGFILL, "GCAPS_WINDINGFILL"},
    {GCAPS_HALFTONE, "GCAPS_HALFTONE"},       {GCAPS_COLOR_DITHER, "GCAPS_COLOR_DITHER"},
    {GCAPS_OPAQUERECT, "GCAPS_OPAQUERECT"},   {GCAPS_MONO_DITHER, "GCAPS_MONO_DITHER"},
};

// Looked up as one whole value, unlike the flag tables, whose bits may be combined.
constexpr IndexName kBitmapFormatNames[] = {
    {BMF_1BPP, "BMF_1BPP"},   {BMF_4BPP, "BMF_4BPP"},   {BMF_8BPP, "BMF_8BPP"},
    {BMF_16BPP, "BMF_16BPP"}, {BMF_24BPP, "BMF_24BPP"}, {BMF_32BPP, "BMF_32BPP"},
};

// Names for the palette's mode, which PrintDevInfo reads as a set of bits.
constexpr FlagName kPaletteModeNames[] = {
    {PAL_INDEXED, "PAL_INDEXED"}, {PAL_BITFIELDS, "PAL_BITFIELDS"}, {PAL_RGB, "PAL_RGB"}, {PAL_BGR, "PAL_BGR"},
};

// The name of an escape number for the summary.
const char* EscapeName(ULONG escape) {
    // The short words of the summary's escape lines; a number outside this table falls back to a
    // general word.
    static constexpr IndexName kEscapeNames[] = {
        {page_script::kEscapeQuerySupport, "query"},
        {page_script::kEscapeSetCopyCount, "copycount"},
        {page_script::kEscapePassThrough, "passthrough"},
        {page_script::kEscapeGetTechnology, "technology"},
    };
    const char* name = NameOf(kEscapeNames, escape);
    return name != nullptr ? name : "escape";
}

// One escape's line of the summary: what was asked and what the driver answered.
std::string EscapeLine(const page_script::ScriptStep& step, const standin::engine::CallRecord& record) {
    // The line grows in three parts: the statement and what it sent, then either the reason it was
    // not sent or the driver's result, then what came back in the output buffer. The step supplies
    // the question and the record the answer, so the two must belong to the same escape;
    // PrintSummary pairs them.
    std::string text = "  line " + std::to_string(step.line) + ": escape " + EscapeName(step.escape);
    if (step.escape == page_script::kEscapePassThrough) {
        // The input opens with a two-byte count that is not part of the data, so 12 bytes of input
        // print as "of 10 bytes". The subtraction is unsigned, so the input must hold at least
        // those two bytes.
        text += " of " + std::to_string(step.input.size() - 2) + " bytes";
    } else if (step.input.size() == 4) {
        // Copied out instead of read through a cast, as the input is a plain byte buffer with no
        // promise of alignment.
        uint32_t n = 0;
        std::memcpy(&n, step.input.data(), 4);
        // A copy count is signed and other four-byte values are not: the bytes FF FF FF FF print
        // as -1 for copycount but as 4294967295 for query. Both arms are widened to 64 bits so
        // that the conditional has one type that holds either range.
        text += " " + std::to_string(step.escape == page_script::kEscapeSetCopyCount ? static_cast<int64_t>(static_cast<int32_t>(n))
                                                                                     : static_cast<int64_t>(n));
    }
    // A note means that the call was refused before a driver answered, so the result and output
    // are left out.
    if (!record.note.empty()) return text + ": not sent, " + record.note;
    // Read as signed so that a negative answer shows as such: 0xFFFFFFFF prints as -1.
    text += ": " + std::to_string(static_cast<int32_t>(record.result));
    // The text is shown only when the record holds as many output bytes as the script asked for;
    // otherwise the line ends with the result.
    if (step.escape == page_script::kEscapeGetTechnology && record.output.size() == step.outputSize) {
        std::string technology;
        for (BYTE c : record.output) {
            // The text ends at the first zero byte, and a buffer without one is read to its end.
            // Bytes outside printable ASCII become question marks, so the driver's answer cannot
            // break the line.
            if (c == 0) break;
            technology += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        text += ", \"" + technology + "\"";
    } else if (step.escape == page_script::kEscapeSetCopyCount && record.output.size() == 4) {
        // This is the count the driver wrote back, which may differ from the one asked for earlier
        // in the line.
        int32_t copies = 0;
        std::memcpy(&copies, record.output.data(), 4);
        text += ", copies " + std::to_string(copies);
    }
    return text;
}

// A length the engine reports in its GDIINFO form: negative in micrometres, else in
// millimetres.
std::string Length(ULONG value) {
    // The field is unsigned but carries its unit in the sign, so it must be read as signed first:
    // 210 gives "210 mm", and -209973 gives "209.973 mm".
    const auto signedValue = static_cast<LONG>(value);
    char text[48];
    if (signedValue < 0) {
        // Negated before the division so that the quotient and the remainder are both positive.
        // The remainder is padded to three digits: 5040 micrometres print as 5.040, not 5.40.
        const long micrometres = -static_cast<long>(signedValue);
        std::snprintf(text, sizeof(text), "%ld.%03ld mm", micrometres / 1000, micrometres % 1000);
    } else {
        std::snprintf(text, sizeof(text), "%ld mm", static_cast<long>(signedValue));
    }
    return text;
}

// Prints one of DEVINFO's logical fonts.
void PrintLogFont(const char* label, const LOGFONTW& font) {
    // The face name is a fixed-size field, so its length goes along with it.
    std::printf("  %-28s height %d, weight %d, charset %u, pitch and family 0x%02X, face \"%s\"\n", label,
                static_cast<int>(font.lfHeight), static_cast<int>(font.lfWeight), font.lfCharSet,
                font.lfPitchAndFamily, FieldText(font.lfFaceName, std::size(font.lfFaceName)).c_str());
}

}  // namespace

// Page 0 and device 0 add nothing to the text. Devices count from 0 but print from 1, so the first
// one that is mentioned is device record 2, as in "DrvEscape of page 3 (device record 2) failed".
// A record with a note was refused and shows that note; otherwise the last error is the only
// reason there is.
std::string FailureText(const standin::engine::CallRecord& record) {
    std::string where;
    if (record.page != 0) where += " of page " + std::to_string(record.page);
    if (record.device != 0) where += " (device record " + std::to_string(record.device + 1) + ")";
    if (!record.note.empty()) return record.call + where + " refused: " + record.note;
    return record.call + where + " failed, last error " + ErrorText(record.lastError);
}

// Prints the totals, then a line for each escape that has a record, then the device mode values
// the driver changed, and last the size of the port's data. The escape lines need both lists: the
// script knows the line and the input, and the result knows the answer.
void PrintSummary(const page_script::Script& script, const standin::engine::JobResult& result,
                  const std::vector<BYTE>& port, const std::vector<UsedValue>& changed) {
    // Counts records, not script statements, so refused escapes are included and statements the
    // job never reached are not.
    size_t escapes = 0;
    for (const standin::engine::CallRecord& record : result.calls) escapes += record.call == "DrvEscape" ? 1 : 0;
    std::printf("job        %d page%s, %d device reset%s, %zu escape%s, %zu calls\n", result.pages,
                result.pages == 1 ? "" : "s", result.resets, result.resets == 1 ? "" : "s", escapes,
                escapes == 1 ? "" : "s", result.calls.size());
    // The player makes exactly one DrvEscape record for each escape step, in order.
    size_t next = 0;
    // Both lists are walked forward together. The cursor skips records of other calls and steps
    // past each escape record it uses, so two escapes with the same number still get their own
    // answers.
    for (const page_script::ScriptStep& step : script.steps) {
        if (step.kind != page_script::StepKind::Escape) continue;
        while (next < result.calls.size() && result.calls[next].call != "DrvEscape") ++next;
        // With no record left, this escape and those after it have no answer to show, and their
        // lines are omitted.
        if (next == result.calls.size()) break;
        std::printf("%s\n", EscapeLine(step, result.calls[next++]).c_str());
    }
    if (!changed.empty()) std::printf("devmode    the driver uses other values than the job asked (asked -> used)\n");
    // The place is printed directly against the name, so any separator between them must already
    // be part of the place.
    for (const UsedValue& used : changed) {
        std::printf("  %s%s %s -> %s\n", used.place.c_str(), used.change.name.c_str(), used.change.before.c_str(),
                    used.change.after.c_str());
    }
    std::printf("port       %zu bytes\n", port.size());
}

// Entries keep the order of the table, so the bracketed position and the function index beside it
// are different numbers. An index without a name is still listed by its number, and an entry with
// a null pointer is marked rather than skipped.
void PrintEntryTable(const standin::engine::PlayerResult& result) {
    std::printf("DrvEnableDriver: TRUE, iDriverVersion 0x%08X, %zu entries\n",
                static_cast<unsigned>(result.driverVersion), result.table.size());
    for (size_t i = 0; i < result.table.size(); ++i) {
        const DRVFN& entry = result.table[i];
        const char* name = NameOf(kIndexNames, entry.iFunc);
        std::printf("  [%2zu] %3u  %s%s\n", i, static_cast<unsigned>(entry.iFunc),
                    name != nullptr ? name : "(unknown index)", entry.pfn == nullptr ? ", null entry" : "");
    }
}

// Prints the record's fields as they are, with no check of one against another. Only the physical
// size of the printable area is also converted, through Length.
void PrintGdiInfo(const GDIINFO& gdi) {
    std::printf("GDIINFO\n");
    std::printf("  ulVersion                    0x%X\n", static_cast<unsigned>(gdi.ulVersion));
    // Only the raster printer technology is named; other values print as a bare number.
    std::printf("  ulTechnology                 %u%s\n", static_cast<unsigned>(gdi.ulTechnology),
                gdi.ulTechnology == DT_RASPRINTER ? " (DT_RASPRINTER)" : "");
    std::printf("  resolution                   %u x %u dpi (ulLogPixelsX, ulLogPixelsY)\n",
                static_cast<unsigned>(gdi.ulLogPixelsX), static_cast<unsigned>(gdi.ulLogPixelsY));
    std::printf("  physical size                %d x %d dots (szlPhysSize)\n", static_cast<int>(gdi.szlPhysSize.cx),
                static_cast<int>(gdi.szlPhysSize.cy));
    std::printf("  printable area               %u x %u dots (ulHorzRes, ulVertRes)\n",
                static_cast<unsigned>(gdi.ulHorzRes), static_cast<unsigned>(gdi.ulVertRes));
    // The raw values follow the converted ones because their sign tells the unit: -209973 appears
    // as 209.973 mm with ulHorzSize -209973 beside it.
    std::printf("  printable size               %s x %s (ulHorzSize %d, ulVertSize %d)\n",
                Length(gdi.ulHorzSize).c_str(), Length(gdi.ulVertSize).c_str(), static_cast<int>(gdi.ulHorzSize),
                static_cast<int>(gdi.ulVertSize));
    std::printf("  offsets                      %d, %d dots (ptlPhysOffset)\n", static_cast<int>(gdi.ptlPhysOffset.x),
                static_cast<int>(gdi.ptlPhysOffset.y));
    std::printf("  colours                      cBitsPixel %u, cPlanes %u, ulNumColors %u, ulNumPalReg %u\n",
                static_cast<unsigned>(gdi.cBitsPixel), static_cast<unsigned>(gdi.cPlanes),
                static_cast<unsigned>(gdi.ulNumColors), static_cast<unsigned>(gdi.ulNumPalReg));
    std::printf("  flRaster, flTextCaps         0x%X, 0x%X\n", static_cast<unsigned>(gdi.flRaster),
                static_cast<unsigned>(gdi.flTextCaps));
    std::printf("  aspect                       ulAspectX %u, ulAspectY %u, ulAspectXY %u\n",
                static_cast<unsigned>(gdi.ulAspectX), static_cast<unsigned>(gdi.ulAspectY),
                static_cast<unsigned>(gdi.ulAspectXY));
    std::printf("  style steps                  x %d, y %d, den %d\n", static_cast<int>(gdi.xStyleStep),
                static_cast<int>(gdi.yStyleStep), static_cast<int>(gdi.denStyleStep));
    std::printf("  halftone                     ulDevicePelsDPI %u, ulPrimaryOrder %u, ulHTPatternSize %u,\n"
                "                               ulHTOutputFormat %u, flHTFlags 0x%X\n",
                static_cast<unsigned>(gdi.ulDevicePelsDPI), static_cast<unsigned>(gdi.ulPrimaryOrder),
                static_cast<unsigned>(gdi.ulHTPatternSize), static_cast<unsigned>(gdi.ulHTOutputFormat),
                static_cast<unsigned>(gdi.flHTFlags));
    // These values are integers with four implied decimals, printed unscaled: a white x of 3127
    // means 0.3127, and a gamma of 10000 means 1.0.
    const COLORINFO& c = gdi.ciDevice;
    std::printf("  ciDevice white, gamma        x %d, y %d, Y %d; gamma %d %d %d\n", static_cast<int>(c.AlignmentWhite.x),
                static_cast<int>(c.AlignmentWhite.y), static_cast<int>(c.AlignmentWhite.Y),
                static_cast<int>(c.RedGamma), static_cast<int>(c.GreenGamma), static_cast<int>(c.BlueGamma));
}

// Takes the whole player result rather than the DEVINFO alone, because the palette behind
// hpalDefault and the pattern handles are reported from what the player recorded beside it.
void PrintDevInfo(const standin::engine::PlayerResult& result) {
    const DEVINFO& info = result.devInfo;
    std::printf("DEVINFO\n");
    std::printf("  flGraphicsCaps               0x%X (%s)\n", static_cast<unsigned>(info.flGraphicsCaps),
                FlagNames(kGraphicsCapsNames, info.flGraphicsCaps).c_str());
    std::printf("  cFonts                       %u\n", static_cast<unsigned>(info.cFonts));
    PrintLogFont("lfDefaultFont", info.lfDefaultFont);
    PrintLogFont("lfAnsiVarFont", info.lfAnsiVarFont);
    PrintLogFont("lfAnsiFixFont", info.lfAnsiFixFont);
    // Null for a format outside the table; the three conditionals below then drop the brackets
    // with the name and leave the number alone.
    const char* format = NameOf(kBitmapFormatNames, info.iDitherFormat);
    std::printf("  iDitherFormat                %u%s%s%s\n", static_cast<unsigned>(info.iDitherFormat),
                format != nullptr ? " (" : "", format != nullptr ? format : "", format != nullptr ? ")" : "");
    std::printf("  dither cell                  %u x %u (cxDither, cyDither)\n", info.cxDither, info.cyDither);
    // Three cases: no palette handle at all, a handle the player could not describe, and a palette
    // whose mode and colours were recorded. The order matters, since a null handle must not be
    // reported as a foreign palette.
    if (info.hpalDefault == nullptr) {
        std::printf("  hpalDefault                  none\n");
    } else if (!result.paletteDescribed) {
        std::printf("  hpalDefault                  not a palette of the engine\n");
    } else {
        // The line is left open here for the colours and ended after the loop, so a palette
        // without colours still gets its line break.
        std::printf("  hpalDefault                  %s, %zu colours", FlagNames(kPaletteModeNames, result.paletteMode).c_str(),
                    result.paletteColors.size());
        // Each colour is the stored value in hex, at least six digits wide, with no reordering of
        // its bytes.
        for (ULONG colour : result.paletteColors) std::printf(" %06X", static_cast<unsigned>(colour));
        std::printf("\n");
    }
    // Counts the handles that are not null, so the line reads for example "4 of 6 set".
    size_t left = 0;
    for (HSURF pattern : result.patterns) left += pattern != nullptr ? 1 : 0;
    std::printf("  pattern handles              %zu of %zu set\n", left, result.patterns.size());
}

// Prints a hex dump of at most the first 4096 bytes, 16 to a line with the offset in front and the
// ASCII text behind, which makes 256 lines at most. Empty data gives only the heading.
void PrintPortBytes(const std::vector<BYTE>& bytes) {
    constexpr size_t kShown = 4096;
    std::printf("port: %zu bytes\n", bytes.size());
    const size_t shown = bytes.size() < kShown ? bytes.size() : kShown;
    for (size_t line = 0; line < shown; line += 16) {
        std::printf("  %08zX ", line);
        std::string ascii;
        // Runs over all 16 columns even on a short last line. With 20 bytes, the second line has 4
        // bytes and 12 blanks.
        for (size_t i = line; i < line + 16; ++i) {
            if (i < shown) {
                std::printf(" %02X", bytes[i]);
                ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                // As wide as a printed byte, a space and two digits, so the text column of a short
                // line stays in place.
                std::printf("   ");
            }
        }
        std::printf("  %s\n", ascii.c_str());
    }
    // Tells the reader that the dump was cut: 5000 bytes end with "904 bytes more".
    if (shown < bytes.size()) std::printf("  ... %zu bytes more (--out writes them all)\n", bytes.size() - shown);
}

}  // namespace qelprint
