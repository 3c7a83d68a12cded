// Feeds arbitrary stored tables to the table dialogs' loaders (9001, 9002, 9003): nothing
// may crash or read past the value, and a dialog's OK writes a table that walks whole.
//
// Input: a byte choosing the dialog (0-2), its mode (bit 2 read-only, bit 3 the
// built-in output-paper table in force) and whether OK is pressed (bit 4); the rest is
// the printer data value.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/subst_table.h"
#include "fuzz/ui_fixture.h"
#include "platform/spooler/winspool.h"
#include "platform/user/testing.h"
#include "ui/table_dialogs.h"
#include "ui/ui_context.h"
#include "ui/ui_session.h"

namespace {

using ui_fuzz::Reader;
using ui_fuzz::Require;

constexpr const char16_t* kPrinter = u"Fuzz Printer";
constexpr int kTemplates[] = {kTrueTypeSubstTemplate, kBrandSubstTemplate, kOutPaperTableTemplate};
constexpr const char16_t* kValues[] = {u"TTSubstTable", u"THSubstTable", u"OutPaperTable"};

HANDLE g_printer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ui_fuzz::AddSamplePrinter(kPrinter, "qel_fuzz_ui_tables.DAT");
    OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t mode = in.Byte();
    const int which = (mode & 3) % 3;
    const std::vector<BYTE> value(data + in.at, data + size);
    standin::spooler::WriteValue(kPrinter, kValues[which], REG_BINARY, value);

    UiSession* session = CreateUiSession(g_printer, nullptr);
    UiContext* context = nullptr;
    if (session != nullptr && ReadSessionDeviceSettings(session) &&
        CreateUiContext(session, kPrinter, kPrinterSheet, &context)) {
        DriverPrivate& priv = context->WorkingDevmode.Private;
        priv.Flags = (mode & 8) != 0 ? (priv.Flags | devmode_flag::StdOutPaperTable) : (priv.Flags & ~devmode_flag::StdOutPaperTable);
        const bool ok = (mode & 0x10) != 0;
        standin::user::SetActions({[ok] { ok ? standin::user::PressOk() : standin::user::PressCancel(); }});
        OpenTableDialogById(context, nullptr, kTemplates[which], (mode & 4) != 0);
        standin::user::ClearScript();
        FreeUiContext(context);
    }
    if (session != nullptr) EndUiSession(session);

    // What a dialog wrote is a table of whole pairs.
    const auto written = standin::spooler::ReadValue(kPrinter, kValues[which]);
    if (written.found && written.data != value) {
        const uint32_t n = static_cast<uint32_t>(written.data.size());
        Require(SubstPairsSize(written.data.data(), n) == n || (n == 4 && written.data == std::vector<BYTE>(4, 0)));
    }
    standin::user::ResetUser();
    return 0;
}
