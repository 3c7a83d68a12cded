// Page set-up: the FS "f" command that tells the printer the page's orientation, the
// paper source and the paper size, sent once per device record.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct PrinterPdev;

// Tray numbers of the set-up command: 0 automatic, 1 to 9 the hoppers, 10 the
// multi-purpose tray.
inline constexpr uint32_t kTrayAutomatic = 0;
inline constexpr uint32_t kTrayMultiPurpose = 10;

// Postcards, the envelope and the user size: the printer picks their tray unless the
// multi-purpose tray was asked for.
bool IsFeedChosenByPrinter(uint32_t paperCode);

// The tray number of a model input-slot name (Shift-JIS): "ﾎｯﾊﾟ 1" to "ﾎｯﾊﾟ 9" give 1 to
// 9, "MP" gives 10, any other name (or none) 0.
uint32_t TrayNumberOfSlot(const char* slotName);

// The set-up of a job continued on a new device record after the form overlay was ended;
// the caller has entered character mode. Does nothing before the job header. TRUE.
BOOL SendPageSetupFirst(PrinterPdev* pdev);
// The set-up DrvStartPage sends while the page is not set up in this device record
// (mode_bit::PageSetUp clear). Does nothing before the job header. TRUE.
BOOL SendPageSetupNext(PrinterPdev* pdev);
