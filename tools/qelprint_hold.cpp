// The print query as the spooler asks it.
#include "tools/qelprint_hold.h"

#include <vector>

#include "core/services.h"
#include "core/spooler_calls.h"
#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/spooler/winspool.h"
#include "ui/print_query.h"

namespace qelprint {
namespace {

using QueryProc = BOOL (*)(DEVQUERYPRINT_INFO*);
constexpr DWORD kErrorBytes = 512;

}  // namespace

bool JobMayPrint(const std::u16string& printer, const std::vector<uint8_t>& devmode, const std::string& uiLibrary,
                 std::string* text, std::string* failure) {
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(printer.c_str())), &handle, nullptr)) {
        *failure = "cannot open the printer";
        return false;
    }
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(handle, 2));
    // A printer whose information cannot be read counts as one that does not ask, so its job may
    // print. The attribute is taken here because the block is freed on the next line.
    const bool asks = info != nullptr && (info->Attributes & PRINTER_ATTRIBUTE_ENABLE_DEVQ) != 0;
    FreeCoreBlock(info);
    bool may = true;
    if (asks) {
        const std::u16string path = standin::Utf8ToUtf16(uiLibrary);
        HMODULE module = LoadLibraryW(reinterpret_cast<const WCHAR*>(path.c_str()));
        // A library that does not load and one without the export both leave query null and share
        // one failure text.
        auto query = module != nullptr ? reinterpret_cast<QueryProc>(GetProcAddress(module, "DevQueryPrintEx")) : nullptr;
        if (query == nullptr) {
            *failure = "cannot load DevQueryPrintEx of " + uiLibrary;
            may = false;
        } else {
            // The question takes a device mode it could write to, so it gets a copy and the
            // caller's bytes stay as they are. An empty device mode goes as null.
            std::vector<uint8_t> job = devmode;
            // Zero-filled, so a refusal that writes no text gives an empty string.
            std::vector<WCHAR> error(kErrorBytes / 2, 0);
            DEVQUERYPRINT_INFO question{sizeof(DEVQUERYPRINT_INFO), 1, handle,
                                        job.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(job.data()),
                                        error.data(), kErrorBytes, 0};
            may = query(&question) != FALSE;
            if (!may) *text = standin::Utf16ToUtf8(std::u16string(error.data()));
        }
        // Freed only after the call, since query points into the module; a module without the
        // export is freed here too.
        if (module != nullptr) FreeLibrary(module);
    }
    ClosePrinter(handle);
    return may;
}

}  // namespace qelprint
