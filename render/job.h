// Job start and end: the job header written at the first page of a job (PJL header, the
// VTRX start commands, the printer-agent block) and the trailer of DrvEndDoc (page-mode
// reset, accounting block, PJL end of job).
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct PrinterPdev;
struct DriverDevmode;

// Bytes of an operator-panel text that the PJL USER line quotes.
inline constexpr uint32_t kPanelTextBytes = 16;
// Paper-size number of the user-defined size, and of a paper no spooler form names.
inline constexpr uint32_t kUserPaperSizeNumber = 256;
inline constexpr uint32_t kUnknownPaperSizeNumber = 9;

// The panel text for the USER line into out[kPanelTextBytes + 1]: the user name or the
// free text that the device mode shows, at most 16 bytes; empty when none is shown or
// when it holds a byte that the panel cannot show or that could end the PJL line.
void SelectPanelText(const DriverDevmode* dm, char* out);
// The printed paper's name into PrinterPdev.wszPaperName and its number for the
// printer-agent block: 256 for the user size, else the 1-based position of the first
// spooler form of that name, 9 when there is none or the forms cannot be read.
uint32_t FindPaperSizeNumber(PrinterPdev* pdev);
// DrvStartPage's first-page steps: character mode, the port test, the PJL header when
// the model speaks PJL, the start commands and the printer-agent block.
void WriteJobHeader(PrinterPdev* pdev);
