// The Windows services the settings library is written against: base, spooler, user
// interface with its common controls and property sheets, and the common property
// sheet with the printer interface's sheet headers.
#pragma once

#include "platform/base/winbase.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/winspool.h"
#include "platform/user/commctrl.h"
#include "platform/user/winuser.h"
