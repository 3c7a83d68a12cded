// Escapes: the four printer escapes an application can send through the engine (the
// query for escape support, the copy count, raw pass-through data and the technology
// string); everything else is refused. No escape reads or writes beyond the sizes the
// caller gives.
#include <cstring>

#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"

namespace {

constexpr ULONG kQueryEscSupport = 8;
constexpr ULONG kSetCopyCount = 17;
constexpr ULONG kPassThrough = 19;
constexpr ULONG kGetTechnology = 20;

constexpr ULONG kEscapeError = 0xFFFFFFFFu;  // -1
constexpr ULONG kMaxCopies = 99;

// The technology string with its terminating zero byte.
constexpr char kTechnology[] = "VTRX Level2";
static_assert(sizeof(kTechnology) == 12);

// The escapes this library answers.
constexpr ULONG kSupportedEscapes[] = {kQueryEscSupport, kSetCopyCount, kPassThrough, kGetTechnology};

// The pass-through input: a 16-bit byte count, then the bytes.
constexpr ULONG kPassThroughHeader = 2;

// True for an escape this library answers.
bool IsSupported(ULONG escape) {
    for (ULONG supported : kSupportedEscapes) {
        if (supported == escape) return true;
    }
    return false;
}

// 8: whether an escape is answered; for the copy count, the largest count.
ULONG QueryEscapeSupport(ULONG cjIn, const void* pvIn) {
    if (pvIn == nullptr || cjIn < sizeof(ULONG)) return 0;
    ULONG escape = 0;
    std::memcpy(&escape, pvIn, sizeof(escape));
    if (escape == kSetCopyCount) return kMaxCopies;
    return IsSupported(escape) ? 1 : 0;
}

// 20: the technology string, whole or not at all.
ULONG GetTechnology(ULONG cjOut, void* pvOut) {
    if (pvOut == nullptr || cjOut < sizeof(kTechnology)) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(pvOut, kTechnology, sizeof(kTechnology));
    return 1;
}

// 17: the copy count of the job's device mode, 1 to 99; it reaches the printer at the
// next page start.
ULONG SetCopyCount(PrinterPdev* pdev, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
    if (pvIn == nullptr || cjIn < sizeof(ULONG)) return kEscapeError;
    ULONG count = 0;
    std::memcpy(&count, pvIn, sizeof(count));
    if (count >= kMaxCopies) count = kMaxCopies;
    SHORT stored = static_cast<SHORT>(count & 0xFFFF);
    if (stored < 1) stored = 1;
    pdev->dm.Public.dmCopies = stored;
    if (pvOut != nullptr && cjOut >= sizeof(int32_t)) {
        const int32_t written = stored;
        std::memcpy(pvOut, &written, sizeof(written));
    }
    return 1;
}

// 19: the caller's bytes straight to the spooler, after what is pending. A count that
// does not fit the input is refused; a job whose output has failed takes nothing more.
ULONG PassThrough(PrinterPdev* pdev, ULONG cjIn, const void* pvIn) {
    if (pvIn == nullptr || cjIn < kPassThroughHeader) return kEscapeError;
    USHORT count = 0;
    std::memcpy(&count, pvIn, sizeof(count));
    if (count > cjIn - kPassThroughHeader) return kEscapeError;
    // The page mark stays as the page's own drawing left it: raw bytes neither make a
    // page that takes a sheet nor take away the eject of one that was drawn.
    if ((pdev->flMode & mode_bit::OutputFailed) != 0) return count;
    // Bytes after a lost buffer would reach the printer out of their place.
    if (!FlushOutput(pdev)) return kEscapeError;
    if (count == 0) return 0;
    DWORD written = 0;
    auto* bytes = const_cast<BYTE*>(static_cast<const BYTE*>(pvIn) + kPassThroughHeader);
    if (!WriteToSpooler(pdev, bytes, count, &written)) return kEscapeError;
    return written;
}

}  // namespace

// Answers the printer escapes; 0 for an escape this library does not know.
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    switch (iEsc) {
        case kQueryEscSupport:
            return QueryEscapeSupport(cjIn, pvIn);
        case kGetTechnology:
            return GetTechnology(cjOut, pvOut);
        case kSetCopyCount:
        case kPassThrough: {
            PrinterPdev* pdev = ValidateSurfacePdev(pso);
            if (pdev == nullptr) return 0;
            return iEsc == kSetCopyCount ? SetCopyCount(pdev, cjIn, pvIn, cjOut, pvOut) : PassThrough(pdev, cjIn, pvIn);
        }
        default:
            // The answer is the same either way (0, or -1 in the NT 3.51 library); a
            // broken record still reports error 87, as at every entry point.
            ValidateSurfacePdev(pso);
            return flavour::kNt351 ? kEscapeError : 0;
    }
}
