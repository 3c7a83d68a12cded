// The resources the platform test program carries, as a library carries its own.
#pragma once

#include "platform/base/wintypes.h"

extern const char kResourceBytes[15];
extern const char16_t kResourceText[5];
