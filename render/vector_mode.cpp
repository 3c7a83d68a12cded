// Vector mode and the text-form path commands.
#include "render/vector_mode.h"

#include <algorithm>
#include <climits>

#include "core/flavour.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"

namespace {

// The same set-up text at every resolution: 600 units to the inch.
constexpr char kVectorSetup[] = "SU1,600,0;IP0,0,608,608;";
// The one resolution driven in doubled (600-dpi) units.
constexpr int32_t kDoubledResolution = 300;

int32_t Narrow(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// A path point in 28.4 fixed point as page pixels, doubled when coordinates are.
POINTL PagePixel(const PrinterPdev* pdev, POINTFIX point) {
    const LONG d = (pdev->flMode & mode_bit::DoubledCoordinates) != 0 ? 2 : 1;
    return POINTL{Narrow(int64_t{point.x >> 4} * d), Narrow(int64_t{point.y >> 4} * d)};
}

// The device point of a path point in 28.4 fixed point.
POINTL TextDevicePoint(const PrinterPdev* pdev, POINTFIX point) {
    const POINTL pixel = PagePixel(pdev, point);
    return DevicePointWide(pdev, pixel.x, pixel.y);
}

// The path written is finished by its stroke or fill; where the printer's point is
// afterwards is the printer's business.
void ClosePath(PrinterPdev* pdev) {
    pdev->flMode &= ~mode_bit::TextPathOpen;
    ForgetCurrentPoint(pdev);
}

// The relative curve segments of a record: "BR" and the groups of three points,
// joined by ",", ended by ";".
void WriteCurveRecord(PrinterPdev* pdev, const POINTFIX* points, uint32_t count) {
    if (count < 3) return;
    WriteString(pdev, "BR");
    for (uint32_t k = 0; k + 2 < count; k += 3) {
        WriteBezierSegment(pdev, PagePixel(pdev, points[k]), PagePixel(pdev, points[k + 1]),
                           PagePixel(pdev, points[k + 2]));
        WriteString(pdev, k + 3 < count ? "," : ";");
    }
}

// The relative polyline of a record: "PR" and the points, joined by ",", ended by ";".
void WriteLineRecord(PrinterPdev* pdev, const POINTFIX* points, uint32_t count) {
    if (count == 0) return;
    WriteString(pdev, "PR");
    for (uint32_t k = 0; k < count; ++k) {
        WriteRelPoint(pdev, points[k]);
        WriteString(pdev, k + 1 < count ? "," : ";");
    }
}

}  // namespace

// FS "Y" when needed, the set-up text, and the coordinate factor of the resolution.
// The NT 3.51 library leaves graphics mode to the path writer (WriteNewPath).
void EnterVectorMode(PrinterPdev* pdev) {
    if constexpr (!flavour::kNt351) EnterGraphicsMode(pdev);
    WriteString(pdev, kVectorSetup);
    // The set-up may reset the printer's point.
    ForgetCurrentPoint(pdev);
    if (pdev->dm.Public.dmPrintQuality == kDoubledResolution) {
        pdev->flMode |= mode_bit::DoubledCoordinates;
        pdev->cCoordFactor = 2;
    } else {
        pdev->cCoordFactor = 1;
    }
}

// Vector mode again only for a resolution it was not set up for.
void EnsureVectorMode(PrinterPdev* pdev) {
    // Compared as the 16 bits the record keeps, so that a resolution the field cannot
    // hold as it is does not set vector mode up again at every drawing call.
    const auto resolution = static_cast<uint16_t>(pdev->dm.Public.dmPrintQuality);
    if (resolution == pdev->wVectorRes) return;
    pdev->wVectorRes = resolution;
    EnterVectorMode(pdev);
}

// "NP;", in NT 3.51 after FS "Y" when the printer is in character mode.
void WriteNewPath(PrinterPdev* pdev) {
    if constexpr (flavour::kNt351) EnterGraphicsMode(pdev);
    WriteString(pdev, "NP;");
}

// "MA" x "," y ";", left out when the printer is at the point.
void WriteAbsMove(PrinterPdev* pdev, POINTFIX point) {
    const POINTL device = TextDevicePoint(pdev, point);
    if (pdev->Text.fCurValid != 0 && pdev->Text.ptlCur.x == device.x && pdev->Text.ptlCur.y == device.y) return;
    WriteString(pdev, "MA");
    WriteNumbers(pdev, 2, device.x, device.y);
    WriteString(pdev, ";");
    pdev->Text.ptlCur = device;
    pdev->Text.fCurValid = 1;
}

// The difference from the current point; the point becomes current.
void WriteRelPoint(PrinterPdev* pdev, POINTFIX point) {
    const POINTL device = TextDevicePoint(pdev, point);
    WriteNumbers(pdev, 2, Narrow(int64_t{device.x} - pdev->Text.ptlCur.x), Narrow(int64_t{device.y} - pdev->Text.ptlCur.y));
    pdev->Text.ptlCur = device;
    pdev->Text.fCurValid = 1;
}

// p1 from the current point, p2 from p1, p3 from p2; p3 becomes current.
void WriteBezierSegment(PrinterPdev* pdev, POINTL p1, POINTL p2, POINTL p3) {
    const POINTL d1 = DevicePointWide(pdev, p1.x, p1.y);
    const POINTL d2 = DevicePointWide(pdev, p2.x, p2.y);
    const POINTL d3 = DevicePointWide(pdev, p3.x, p3.y);
    WriteNumbers(pdev, 6, Narrow(int64_t{d1.x} - pdev->Text.ptlCur.x), Narrow(int64_t{d1.y} - pdev->Text.ptlCur.y),
                 Narrow(int64_t{d2.x} - d1.x), Narrow(int64_t{d2.y} - d1.y), Narrow(int64_t{d3.x} - d2.x),
                 Narrow(int64_t{d3.y} - d2.y));
    pdev->Text.ptlCur = d3;
    pdev->Text.fCurValid = 1;
}

// "ST;".
void WriteStroke(PrinterPdev* pdev) {
    WriteString(pdev, "ST;");
    ClosePath(pdev);
}

// "FL;" or "EF;".
void WriteFill(PrinterPdev* pdev, FLONG options) {
    WriteString(pdev, (options & kWindingFillOption) != 0 ? "FL;" : "EF;");
    ClosePath(pdev);
}

// "FL1;" or "EF1;", then "ST;".
void WriteFillAndStroke(PrinterPdev* pdev, FLONG options) {
    WriteString(pdev, (options & kWindingFillOption) != 0 ? "FL1;" : "EF1;");
    WriteString(pdev, "ST;");
    ClosePath(pdev);
}

// Every record is checked before anything is written, so that a path the printer
// could not take never leaves a half-written path in the stream.
bool IsTextPathWellFormed(const PATHDATA* records, uint32_t count) {
    if (records == nullptr || count == 0) return false;
    bool expectBegin = true;
    for (uint32_t i = 0; i < count; ++i) {
        const PATHDATA& record = records[i];
        const bool begins = (record.flags & PD_BEGINSUBPATH) != 0;
        if (record.count != 0 && record.pptfx == nullptr) return false;
        if (expectBegin && !begins) return false;
        if (begins && record.count == 0) return false;
        const uint32_t further = record.count - (begins ? 1 : 0);
        if ((record.flags & PD_BEZIERS) != 0 && further % 3 != 0) return false;
        expectBegin = (record.flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE)) != 0;
    }
    return true;
}

// The whole path in text form, always ended by "EP;".
BOOL WriteTextPath(PrinterPdev* pdev, const PATHDATA* records, uint32_t count) {
    if (!IsTextPathWellFormed(records, count)) return FALSE;
    pdev->flMode |= mode_bit::TextPathOpen;
    WriteNewPath(pdev);
    for (uint32_t i = 0; i < count; ++i) {
        const PATHDATA& record = records[i];
        uint32_t first = 0;
        if ((record.flags & PD_BEGINSUBPATH) != 0) {
            WriteAbsMove(pdev, record.pptfx[0]);
            first = 1;
        }
        if ((record.flags & PD_BEZIERS) != 0) {
            WriteCurveRecord(pdev, record.pptfx + first, record.count - first);
        } else {
            WriteLineRecord(pdev, record.pptfx + first, record.count - first);
        }
        if ((record.flags & PD_CLOSEFIGURE) != 0) {
            WriteString(pdev, "CP;");
            // Closing may take the printer's point back to the figure's start.
            ForgetCurrentPoint(pdev);
        }
    }
    WriteString(pdev, "EP;");
    return TRUE;
}
