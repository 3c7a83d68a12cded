// The commands of the printer's character mode: FS (or ESC) and a letter, most with
// decimal parameters ended by ".". Each is written by one function here; the caller has
// entered character mode (render/printer_mode.h), except for the mode switches
// themselves.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct PrinterPdev;

// The two bytes that open the commands.
inline constexpr char kFs = 0x1C;
inline constexpr char kEsc = 0x1B;

// FS "Z": into character mode.
BOOL WriteCharacterModeSwitch(PrinterPdev* pdev);
// FS "Y": into graphics mode.
BOOL WriteGraphicsModeSwitch(PrinterPdev* pdev);
// ESC "c" and the code: "1" at the start and end of a job, "8" when a job goes on after
// its form overlay was ended.
void WriteResetCommand(PrinterPdev* pdev, char code);
// FS "&" value ".": 600 at the start of a job (at every resolution), 0 at its end.
void WriteAmpersandCommand(PrinterPdev* pdev, uint32_t value);
// FS "d240.", at the start of a job.
void WriteDCommand(PrinterPdev* pdev);
// FS "f" and the orientation letter: the start of the page set-up.
void WriteSetupStart(PrinterPdev* pdev, char letter);
// FS "c" copies ".": the copy count.
void WriteCopyCount(PrinterPdev* pdev, uint16_t copies);
// FS "c,,0.": the copy command of a sheet position no cell has.
void WriteCopyCountUnset(PrinterPdev* pdev);
// FS "u2,1,E.": ends the form overlay's registration.
void WriteOverlayEnd(PrinterPdev* pdev);
// TRUE when the printer fonts take JIS78 codes: the document's setting, or in the
// user-mode library the system's kanji code set read when the record was set up.
bool UsesJis78Fonts(const PrinterPdev* pdev);
// FS "05F2-00" (JIS78) or FS "05F2-02" (JIS83): the code set of a continued job.
void WriteCodeSet(PrinterPdev* pdev);
