// Feeds arbitrary incoming device modes and printer data values to the settings
// library's no-window document call: it must never crash or read past what it was
// given, and a record it copies out must always pass the settings normalisation.
//
// Input: a byte n of printer data values, then n values of {name index, type, length,
// bytes}; then a byte of fMode, a u16 of the output size, and the rest as the caller's
// device mode.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ui_fixture.h"
#include "core/devmode.h"
#include "core/devmode_merge.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "ui/entry.h"

namespace {

using ui_fuzz::Reader;
using ui_fuzz::Require;

constexpr const char16_t* kPrinter = u"Fuzz Printer";

// The values the library reads, and one it does not know.
const WCHAR* const kValueNames[] = {
    printer_data::kTTNear,   printer_data::kOutPaperDef, printer_data::kJIS78,    printer_data::kCompatibleM,
    printer_data::kForm,     printer_data::kHopper1,     printer_data::kHopper2,  printer_data::kHopper3,
    printer_data::kHopper4,  printer_data::kMP,          printer_data::kManual,   printer_data::kMSF,
    printer_data::kDuplex,   printer_data::kSorter,      printer_data::kFontCard, printer_data::kMemory,
    printer_data::kAddForms, printer_data::kKVB_MSW10,   u"Unknown",
};

// The sample model, copied where the library may write its cache file beside it.
std::u16string g_model;

// The printer without any of the values an input may write (the values the library
// writes itself are among them).
void ResetPrinter() {
    for (const WCHAR* name : kValueNames) standin::spooler::DeleteValue(kPrinter, name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_model = ui_fuzz::AddSamplePrinter(kPrinter, "qel_fuzz_ui_noui.DAT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetPrinter();
    Reader in{data, size};
    const int values = in.Byte() % 8;
    for (int i = 0; i < values; ++i) {
        const WCHAR* name = kValueNames[in.Byte() % (sizeof(kValueNames) / sizeof(kValueNames[0]))];
        const DWORD type = in.Byte() % 5;
        const size_t length = in.Byte() % 24;
        std::vector<BYTE> bytes;
        for (size_t b = 0; b < length; ++b) bytes.push_back(in.Byte());
        standin::spooler::WriteValue(kPrinter, name, type, bytes);
    }
    const DWORD fMode = in.Byte();
    const DWORD outSize = in.Word();

    // The caller's record is readable for the size it claims, as the interface demands.
    std::vector<uint8_t> input(in.data + in.at, in.data + in.size);
    DEVMODEW* devmodeIn = nullptr;
    if (input.size() >= offsetof(DEVMODEW, dmFields)) {
        WORD claimedSize = 0;
        WORD claimedExtra = 0;
        std::memcpy(&claimedSize, input.data() + offsetof(DEVMODEW, dmSize), 2);
        std::memcpy(&claimedExtra, input.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
        input.resize(std::max<size_t>(input.size(), size_t{claimedSize} + claimedExtra), 0);
        devmodeIn = reinterpret_cast<DEVMODEW*>(input.data());
    }

    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults)) return 0;
    std::vector<uint8_t> output(sizeof(DriverDevmode) + 64, 0xEE);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof(header);
    header.hPrinter = printer;
    header.pszPrinterName = const_cast<LPWSTR>(kPrinter);
    header.pdmIn = devmodeIn;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(output.data());
    header.cbOut = std::min<DWORD>(outSize, sizeof(DriverDevmode));
    header.fMode = fMode & ~DM_PROMPT;  // the call without a window
    const LONG result = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
    ClosePrinter(printer);

    Require(result == 1 || result == -1 || result == static_cast<LONG>(sizeof(DriverDevmode)));
    // Nothing is written beyond the caller's size.
    const size_t bound = std::min<size_t>(outSize, sizeof(DriverDevmode));
    for (size_t i = bound; i < output.size(); ++i) Require(output[i] == 0xEE);
    if (result == 1 && (fMode & (DM_UPDATE | DM_COPY)) != 0) {
        WORD outPublic = 0;
        WORD outPrivate = 0;
        std::memcpy(&outPublic, output.data() + offsetof(DEVMODEW, dmSize), 2);
        std::memcpy(&outPrivate, output.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
        Require(size_t{outPublic} + outPrivate <= sizeof(DriverDevmode));
        if (outPrivate == sizeof(DriverPrivate)) {
            DriverPrivate priv;
            std::memcpy(&priv, output.data() + outPublic, sizeof(priv));
            Require(IsDriverPrivateNormal(&priv));
        }
    }
    return 0;
}
