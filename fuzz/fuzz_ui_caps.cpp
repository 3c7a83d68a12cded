// Feeds arbitrary device modes to the capability queries and the print query, and
// arbitrary formats to the message formatter: nothing may crash, read past what it was
// given or write past the caller's buffer.
//
// Input: a byte of the capability index, a byte of the formatter's buffer size, a byte
// of the query's error-buffer size in bytes, a byte n and n UTF-16 characters of a
// format; the rest is the device mode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ui_fixture.h"
#include "core/devmode.h"
#include "core/services.h"
#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "ui/capabilities.h"
#include "ui/message_format.h"
#include "ui/print_query.h"

namespace {

using ui_fuzz::Reader;
using ui_fuzz::Require;

constexpr const char16_t* kPrinter = u"Fuzz Printer";
constexpr uint8_t kGuard = 0xEE;
// Room for the largest capability answer: one 64-character name per spooler form.
constexpr size_t kOutputBytes = 256 * 64 * sizeof(WCHAR);

HANDLE g_printer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ui_fuzz::AddSamplePrinter(kPrinter, "qel_fuzz_ui_caps.DAT");
    OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const WORD index = in.Byte() % 24;
    const DWORD formatSize = in.Byte() % 48;
    const DWORD errorBytes = in.Byte() % 64;
    std::u16string format;
    for (int n = in.Byte() % 32; n > 0; --n) format.push_back(static_cast<char16_t>(in.Word()));

    // The formatter with numbers only: %s would take a pointer that the input cannot give.
    std::u16string safe = format;
    for (char16_t& c : safe)
        if (c == u's' || c == u'S') c = u'd';
    std::vector<WCHAR> text(formatSize + 8, kGuard);
    DWORD needed = 0;
    const int written =
        FormatMessageText(CoreModule(), text.data(), formatSize, &needed, safe.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9,
                          10, 11, 12, 13, 14, 15, 16);
    Require(written >= 0 && (formatSize == 0 || static_cast<DWORD>(written) < formatSize));
    for (size_t i = formatSize; i < text.size(); ++i) Require(text[i] == kGuard);

    // The device mode is readable for the size it claims, as the interfaces demand.
    std::vector<uint8_t> record(in.data + in.at, in.data + in.size);
    DEVMODEW* devmode = nullptr;
    if (record.size() >= offsetof(DEVMODEW, dmFields)) {
        WORD claimedSize = 0;
        WORD claimedExtra = 0;
        std::memcpy(&claimedSize, record.data() + offsetof(DEVMODEW, dmSize), 2);
        std::memcpy(&claimedExtra, record.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
        record.resize(std::max<size_t>(record.size(), size_t{claimedSize} + claimedExtra), 0);
        devmode = reinterpret_cast<DEVMODEW*>(record.data());
    }

    // The evaluated indexes write printer data; they run on every 8th input only.
    if ((index != DC_FIELDS && index != DC_DUPLEX) || (in.size & 7) == 0) {
        std::vector<uint8_t> output(kOutputBytes + 16, kGuard);
        DrvDeviceCapabilities(g_printer, const_cast<LPWSTR>(kPrinter), index, output.data(), devmode);
        for (size_t i = kOutputBytes; i < output.size(); ++i) Require(output[i] == kGuard);
    }

    std::vector<WCHAR> error(errorBytes / 2 + 8, kGuard);
    DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, g_printer, devmode, error.data(), errorBytes, 0};
    if (DevQueryPrintEx(&info) == FALSE && devmode != nullptr) {
        for (size_t i = errorBytes / 2; i < error.size(); ++i) Require(error[i] == kGuard);
        Require(info.cchNeeded % 2 == 0);
    }
    return 0;
}
