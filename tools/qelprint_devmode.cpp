// The device mode the driver uses, made by the driver's own merge code.
#include "tools/qelprint_devmode.h"

#include <algorithm>
#include <cstring>

#include "core/devmode_merge.h"
#include "core/forms.h"
#include "platform/spooler/winspool.h"

namespace qelprint {

std::vector<uint8_t> UsedDevmode(const std::vector<uint8_t>& asked, const std::u16string& printer,
                                 const ModelData* model) {
    std::u16string name = printer;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &handle, nullptr)) return {};
    // The record is read in a buffer of the platform's alignment, never past its end.
    std::vector<DriverDevmode> caller((asked.size() + sizeof(DriverDevmode) - 1) / sizeof(DriverDevmode) + 1);
    std::memcpy(caller.data(), asked.data(), asked.size());
    DriverDevmode working{};
    std::vector<uint8_t> used;
    if (BuildEffectiveDevmode(&working, asked.empty() ? nullptr : AsDevmodeW(caller.data()), handle,
                              reinterpret_cast<const WCHAR*>(name.c_str()), model)) {
        NormalizeDriverPrivate(&working.Private);
        MatchDevmodeForm(handle, &working, model);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&working);
        used.assign(bytes, bytes + sizeof working);
    }
    ClosePrinter(handle);
    return used;
}

}  // namespace qelprint
