// The common controls need no registration here: their classes exist from the start.
#include "platform/user/commctrl.h"

QEL_USER_API void InitCommonControls() {}
QEL_USER_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init != nullptr; }
