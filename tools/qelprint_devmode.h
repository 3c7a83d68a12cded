// What qelprint tells of the device modes a job hands in: the values the driver uses
// where they differ from what was asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model_data.h"
#include "platform/base/wintypes.h"

namespace qelprint {

// The device mode the driver makes of a record an application hands in, for the
// printer set up in the spooler stand-in: the same merge with the driver's defaults,
// the printer's stored device mode and the record, the private part's ranges made
// valid and the paper matched to a spooler form (A4 when none fits). The whole record
// in the driver's own layout; empty when it cannot be made.
std::vector<uint8_t> UsedDevmode(const std::vector<uint8_t>& asked, const std::u16string& printer,
                                 const ModelData* model);

}  // namespace qelprint
