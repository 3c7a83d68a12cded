// Not yet built: the common property sheet answers as a failure.
#include "platform/cpsui/compstui.h"

QEL_CPSUI_API LONG CommonPropertySheetUIW(HWND /*owner*/, PFNPROPSHEETUI /*function*/, LPARAM /*lParam*/, LPDWORD /*result*/) { return {}; }
