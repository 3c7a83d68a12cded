// The character-mode command writers.
#include "render/character_commands.h"

#include "core/flavour.h"
#include "render/output.h"
#include "render/pdev.h"

namespace {

// The FS byte and a text of the command.
void WriteFsText(PrinterPdev* pdev, const char* text) {
    // FS goes out in a write of its own, ahead of the text. Nothing here adds the closing ".", so
    // the text must hold it or the caller must write it afterwards.
    WriteOutput(pdev, &kFs, 1);
    WriteString(pdev, text);
}

}  // namespace

BOOL WriteCharacterModeSwitch(PrinterPdev* pdev) {
    // A character array rather than a string literal, so sizeof counts exactly the two command
    // bytes and no terminating zero reaches the printer.
    static constexpr char kCommand[] = {kFs, 'Z'};
    return WriteOutput(pdev, kCommand, sizeof(kCommand));
}

BOOL WriteGraphicsModeSwitch(PrinterPdev* pdev) {
    static constexpr char kCommand[] = {kFs, 'Y'};
    return WriteOutput(pdev, kCommand, sizeof(kCommand));
}

void WriteResetCommand(PrinterPdev* pdev, char code) {
    const char command[] = {kEsc, 'c', code};
    WriteOutput(pdev, command, sizeof(command));
}

void WriteAmpersandCommand(PrinterPdev* pdev, uint32_t value) {
    WriteFsText(pdev, "&");
    // The digits follow the letter directly and the "." ends them: a value of 600 leaves as FS
    // "&600.".
    WriteNumbers(pdev, 1, value);
    WriteString(pdev, ".");
}

void WriteDCommand(PrinterPdev* pdev) { WriteFsText(pdev, "d240."); }

void WriteSetupStart(PrinterPdev* pdev, char letter) {
    const char command[] = {kFs, 'f', letter};
    WriteOutput(pdev, command, sizeof(command));
}

void WriteCopyCount(PrinterPdev* pdev, uint16_t copies) {
    WriteFsText(pdev, "c");
    WriteNumbers(pdev, 1, copies);
    WriteString(pdev, ".");
}

void WriteCopyCountUnset(PrinterPdev* pdev) { WriteFsText(pdev, "c,,0."); }

void WriteOverlayEnd(PrinterPdev* pdev) { WriteFsText(pdev, "u2,1,E."); }

bool UsesJis78Fonts(const PrinterPdev* pdev) {
    // The user-mode library follows the system's kanji settings, not the document's.
    if constexpr (flavour::kNt351) return pdev->fJis78 != 0;
    return (pdev->dm.Private.Flags & devmode_flag::Jis78) != 0;
}

// The choice comes from UsesJis78Fonts, so the code set announced here agrees with what other
// callers of that test assume; both texts go out without a closing ".".
void WriteCodeSet(PrinterPdev* pdev) { WriteFsText(pdev, UsesJis78Fonts(pdev) ? "05F2-00" : "05F2-02"); }
