// The device-mode code's platform calls in the kernel-mode library: engine services only.
#include "core/devmode.h"
#include "core/devmode_merge.h"
#include "platform/engine/winddi.h"

// Sets the calling thread's last error through the engine.
void SetDevmodeLastError(DWORD error) { EngSetLastError(error); }

// The graphics library always defaults to A4; it never asks the locale.
BOOL DefaultPaperIsA4() { return TRUE; }
