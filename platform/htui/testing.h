// Test control of the halftone user-interface stand-in.
#pragma once

#include <string>
#include <vector>

#define QEL_HTUI_TESTING_API __attribute__((visibility("default")))

namespace standin::htui {

// After its dialog has written the user's values, the entry raises an exception
// instead of returning, as a faulting library would.
QEL_HTUI_TESTING_API void SetRaiseAfterEdit(bool raise);

struct HtuiCall {
    std::string entry;       // "HTUI_DeviceColorAdjustmentW" or "HTUI_ColorAdjustmentW"
    std::u16string name;     // the device name or the title
    bool readOnly = false;
};
QEL_HTUI_TESTING_API std::vector<HtuiCall> Calls();
// Clears the calls and the switch.
QEL_HTUI_TESTING_API void ResetHtui();

}  // namespace standin::htui
