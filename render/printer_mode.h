// The printer's two modes: job, page and set-up commands are written in character mode,
// drawing commands in graphics mode. The record remembers the mode it left the printer
// in (ModeWord bit 7), so a switch is written only when the mode changes.
#pragma once

#include "platform/base/wintypes.h"

struct PrinterPdev;

// FS "Z" unless already in character mode; the printer forgets its clip rectangle on
// the switch, so the cached one is forgotten too.
BOOL EnterCharacterMode(PrinterPdev* pdev);
// FS "Y" unless already in graphics mode.
BOOL EnterGraphicsMode(PrinterPdev* pdev);
// CR FF: the sheet leaves the printer.
BOOL EjectSheet(PrinterPdev* pdev);
