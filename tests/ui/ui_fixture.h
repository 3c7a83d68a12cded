// The settings library's test fixture: a printer of the sample model in an in-memory
// spooler store, the library's code linked into the program (its resources exported
// from it), and the leak counts every run must end with at zero.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/testing.h"
#include "platform/spooler/testing.h"
#include "platform/user/testing.h"
#include "ui/entry.h"
#include "ui/help_maps.h"

namespace ui_test {

inline constexpr const char16_t* kPrinterName = u"Tessaline UI";

inline std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The sample model, copied into a folder of the test program's own: the library writes
// its cache file beside the model, which must not change what other test programs read.
std::u16string SampleModelPath();

// A model description written to a file of the test's own.
std::u16string WriteModelFile(const std::string& name, const std::string& text);

// The text of a string resource of the library.
std::u16string LibraryString(unsigned id);

// A zeroed device-mode record.
inline DriverDevmode ZeroDevmode() {
    DriverDevmode dm;
    std::memset(&dm, 0, sizeof(dm));
    return dm;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the printer again, to administer it or only to use it.
    void Reopen(bool administer);
    // Replaces the printer with one of another model description.
    void UsePrinterModel(const std::u16string& dataFile);
    // Nothing of a sheet or a session is left: windows, pages, heaps, model-data holders.
    void ExpectNothingLive();

    WCHAR* PrinterName() { return const_cast<WCHAR*>(kPrinterName); }

    HANDLE printer_ = nullptr;
};

// The pairs of a help map, up to its (0, 0) end.
inline std::vector<std::pair<DWORD, DWORD>> MapPairs(const HelpIdPair* map) {
    std::vector<std::pair<DWORD, DWORD>> pairs;
    for (; map != nullptr && map->ControlId != 0; ++map) pairs.emplace_back(map->ControlId, map->HelpId);
    return pairs;
}

// ---- the entry points by fMode ------------------------------------------------------

// How a sheet that opens is closed.
enum class Close { None, Ok, Cancel };

// One call of an entry point with the caller's output record, what it must return and
// whether the record must change.
struct ExportRun {
    const char* what;
    std::function<LONG(HANDLE printer, WCHAR* name, DEVMODEW* out)> call;
    Close close;
    LONG result;
    bool outputChanged;
};

inline LONG DocumentProperties(HANDLE printer, WCHAR* name, DEVMODEW* out, DWORD fMode) {
    return DrvDocumentProperties(nullptr, printer, name, out, nullptr, fMode);
}

// The document callback without the common property sheet's information.
LONG SheetsWithoutInfo(HANDLE printer, WCHAR* name, DEVMODEW* out, DWORD fMode);

class ExportsTest : public UiTest {
protected:
    // Runs the call; a record it writes must be whole and normal, and nothing stays live.
    void Run(const ExportRun& run);
};

}  // namespace ui_test
