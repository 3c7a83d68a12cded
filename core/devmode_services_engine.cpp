// The device-mode code's platform calls in the kernel-mode library: engine services only.
#include "core/devmode.h"

// The graphics library always defaults to A4; it never asks the locale.
BOOL DefaultPaperIsA4() { return TRUE; }
