// The platform's built-in forms, in the order of its form list: the position of a form
// (1-based) is its device-mode paper number.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace standin::spooler {

struct StandardForm {
    const char16_t* name;
    LONG cx;  // 1/1000 mm
    LONG cy;  // 1/1000 mm
};

extern const StandardForm kStandardForms[];
extern const size_t kStandardFormCount;

}  // namespace standin::spooler
