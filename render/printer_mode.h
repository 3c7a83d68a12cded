// The printer's two modes: job, page and set-up commands are written in character mode,
// drawing commands in graphics mode. The record remembers the mode it left the printer
// in (mode_bit::CharacterMode), so a switch is written only when the mode changes. The
// printer's current point, which every switch and eject moves, is cached here too.
#pragma once

#include "platform/base/wintypes.h"

struct PrinterPdev;

// The printer may have moved its point (characters, images, mode switches, ejects):
// the next move is always written.
void ForgetCurrentPoint(PrinterPdev* pdev);

// FS "Z" unless already in character mode; the printer forgets its clip rectangle on
// the switch, so the cached one is forgotten too.
BOOL EnterCharacterMode(PrinterPdev* pdev);
// FS "Y" unless already in graphics mode.
BOOL EnterGraphicsMode(PrinterPdev* pdev);
// CR FF: the sheet leaves the printer.
BOOL EjectSheet(PrinterPdev* pdev);
