// The library's module handle, kept from process attach for every resource load.
#pragma once

#include "platform/base/wintypes.h"

// The module DllInitialize was given; before that, the module this code is linked into.
HMODULE UiModule();
