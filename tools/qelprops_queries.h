// The property-sheet tool's questions without a window: the device capabilities, the
// device-mode conversion and the print query, asked of a settings library and printed
// decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qelprops {

struct QueryRequest {
    std::string caps;             // an index (number or DC_ name) or "all"; empty: not asked
    std::string convert;          // a conversion mode: 1|current, 2|nt351, 4|default; empty: not asked
    DWORD convertSize = 672;      // the output buffer's size for the conversion
    bool queryPrint = false;
    DWORD errorSize = 512;        // the print query's text buffer, in bytes
    std::vector<uint8_t> input;   // the caller's (or the job's) device mode; empty for none
};

bool AnyQuery(const QueryRequest& request);
// "" or what is wrong with the request.
std::string CheckQueries(const QueryRequest& request);
// Loads the library and asks; the exit status: 0, or 1 when the library or an entry
// point is missing.
int RunQueries(const std::string& library, HANDLE printer, const std::u16string& printerName,
               const QueryRequest& request);

}  // namespace qelprops
