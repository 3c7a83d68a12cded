// The spooler's question before a job prints on a printer that holds mismatched
// documents: the settings library's DevQueryPrintEx on the job's device mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qelprint {

// The spooler's printer attribute: documents that do not match the printer are held.
inline constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_DEVQ = 0x00000080;

// Asks the settings library when the printer has PRINTER_ATTRIBUTE_ENABLE_DEVQ. TRUE
// when the job may print (also when the printer does not ask); FALSE with the library's
// text in *text, or with *failure set when the question could not be asked.
bool JobMayPrint(const std::u16string& printer, const std::vector<uint8_t>& devmode, const std::string& uiLibrary,
                 std::string* text, std::string* failure);

}  // namespace qelprint
