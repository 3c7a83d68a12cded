// qelprint's report of a played job on stdout, and the text of a call that failed.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/player.h"
#include "platform/engine/winddi.h"
#include "tools/common/devmode_changes.h"
#include "tools/page_script.h"

namespace qelprint {

// A field of a device mode the job handed in that the driver uses with another value;
// `place` is "" for the job's own device mode, "line N: " for a reset's.
struct UsedValue {
    std::string place;
    qeltool::FieldChange change;
};

// Prints the job's summary: its pages, resets and escapes (each with what the driver
// answered), the fields the driver uses with other values than the job asked, the calls
// and the port's byte count.
void PrintSummary(const page_script::Script& script, const standin::engine::JobResult& result,
                  const std::vector<BYTE>& port, const std::vector<UsedValue>& changed);
// What went wrong at one call, for the error output.
std::string FailureText(const standin::engine::CallRecord& record);

// --describe: the entry table the library handed over, the device capabilities
// (GDIINFO) and the device information with its palette (DEVINFO).
void PrintEntryTable(const standin::engine::PlayerResult& result);
void PrintGdiInfo(const GDIINFO& gdi);
void PrintDevInfo(const standin::engine::PlayerResult& result);

// --hex: the bytes the printer's port received as a hex dump of at most 4096 bytes.
void PrintPortBytes(const std::vector<BYTE>& bytes);

}  // namespace qelprint
