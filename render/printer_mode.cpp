// Mode switches and the sheet eject.
#include "render/printer_mode.h"

#include "render/character_commands.h"
#include "render/output.h"
#include "render/pdev.h"

// The next move is written whatever the cache held.
void ForgetCurrentPoint(PrinterPdev* pdev) { pdev->Text.fCurValid = 0; }

BOOL EnterCharacterMode(PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CharacterMode) != 0) return TRUE;
    const BOOL written = WriteCharacterModeSwitch(pdev);
    // The bit is set even when the write failed, so a later call returns TRUE without writing;
    // only this call's result reports the failure.
    pdev->flMode |= mode_bit::CharacterMode;
    pdev->Clip.rclClip = {0, 0, 0, 0};
    ForgetCurrentPoint(pdev);
    return written;
}

BOOL EnterGraphicsMode(PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CharacterMode) == 0) return TRUE;
    const BOOL written = WriteGraphicsModeSwitch(pdev);
    // Clip.rclClip stays as it is here, since EnterCharacterMode zeroed it on the way in.
    pdev->flMode &= ~mode_bit::CharacterMode;
    ForgetCurrentPoint(pdev);
    return written;
}

BOOL EjectSheet(PrinterPdev* pdev) {
    static constexpr BYTE kCommand[] = {0x0D, 0x0C};
    // Dropped before the write, so the cached point is invalid whether or not the eject succeeds.
    ForgetCurrentPoint(pdev);
    return WriteOutput(pdev, kCommand, sizeof(kCommand));
}
