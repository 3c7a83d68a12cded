// Mode switches and the sheet eject.
#include "render/printer_mode.h"

#include "render/output.h"
#include "render/pdev.h"

namespace {
constexpr BYTE kFs = 0x1C;
}  // namespace

// The next move is written whatever the cache held.
void ForgetCurrentPoint(PrinterPdev* pdev) { pdev->fCurValid = 0; }

BOOL EnterCharacterMode(PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CharacterMode) != 0) return TRUE;
    static constexpr BYTE kCommand[] = {kFs, 'Z'};
    const BOOL written = WriteOutput(pdev, kCommand, sizeof(kCommand));
    pdev->flMode |= mode_bit::CharacterMode;
    pdev->rclClip = {0, 0, 0, 0};
    ForgetCurrentPoint(pdev);
    return written;
}

BOOL EnterGraphicsMode(PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CharacterMode) == 0) return TRUE;
    static constexpr BYTE kCommand[] = {kFs, 'Y'};
    const BOOL written = WriteOutput(pdev, kCommand, sizeof(kCommand));
    pdev->flMode &= ~mode_bit::CharacterMode;
    ForgetCurrentPoint(pdev);
    return written;
}

BOOL EjectSheet(PrinterPdev* pdev) {
    static constexpr BYTE kCommand[] = {0x0D, 0x0C};
    ForgetCurrentPoint(pdev);
    return WriteOutput(pdev, kCommand, sizeof(kCommand));
}
