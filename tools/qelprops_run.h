// The property-sheet tool's run: the sheet opened through the chosen entry point of a
// settings library, the script played on it as a person would, and the report of what
// the library did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "tools/props_script.h"

namespace qelprops {

enum class Sheet { Document, Advanced, Printer };
// The sheet exports called through the common property sheet, the older entry points
// that show the sheet themselves, or the document call without a window.
enum class Entry { Sheets, Legacy, NoWindow };

struct SheetRequest {
    Sheet sheet = Sheet::Document;
    Entry entry = Entry::Legacy;
    DWORD fMode = 0;
    std::vector<uint8_t> input;  // the caller's device mode; empty for none
    std::string pngFolder;       // pictures of every page shown; empty for none
};

// The fMode of words joined by ',' or '|' (update, copy, prompt, modify, advanced,
// nopermission) or a number; FALSE when a word is unknown.
bool ParseFMode(const std::string& text, DWORD* fMode);
std::string FModeText(DWORD fMode);

// Opens the sheet through the library and plays the script; prints the report, the
// device mode written as the fields that differ from `baseline`. The exit status: 0, 1
// when the library failed to load or the sheet stayed open at the script's end, 2 when
// a statement could not be done.
int RunSheet(const std::string& library, HANDLE printer, const std::u16string& printerName,
             const SheetRequest& request, const std::vector<uint8_t>& baseline, const props_script::Script& script);

// The spooler's maintenance calls: a printer event (3 initialize, 5 cache refresh, or
// any number) or the printer's upgrade. Prints the result, the printer data written,
// the forms added and deleted, the security-context switches and the status manager's
// calls. The exit status: 0, or 1 when the library or its entry point is missing.
enum class Maintenance { Event, Upgrade };
int RunMaintenance(const std::string& library, HANDLE printer, const std::u16string& printerName, Maintenance kind,
                   int event);

}  // namespace qelprops
