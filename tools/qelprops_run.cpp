// The property-sheet tool's run and report.
#include "tools/qelprops_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <set>

#include "core/devmode.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "platform/spooler/impersonation_testing.h"
#include "platform/statusmgr/testing.h"
#include "platform/htui/testing.h"
#include "platform/user/testing.h"
#include "ui/page_protocol.h"
#include "tools/common/devmode_fields.h"

namespace qelprops {

namespace {

namespace fs = std::filesystem;
namespace user = standin::user;
using props_script::Action;
using props_script::Statement;

// One table serves both directions: ParseFMode turns words into bits and FModeText turns bits into
// words. A word added to the table is at once accepted on input and shown in the report, in table
// order.
struct ModeWord {
    const char* name;
    DWORD bit;
};
constexpr ModeWord kModeWords[] = {
    {"update", DM_UPDATE},     {"copy", DM_COPY},
    {"prompt", DM_PROMPT},     {"modify", DM_MODIFY},
    {"advanced", DM_ADVANCED}, {"nopermission", DM_NOPERMISSION},
};

using DocumentPropertiesFn = LONG (*)(HWND, HANDLE, WCHAR*, DEVMODEW*, DEVMODEW*, DWORD);
using AdvancedPropertiesFn = LONG (*)(HWND, HANDLE, WCHAR*, DEVMODEW*, DEVMODEW*);
using PrinterPropertiesFn = BOOL (*)(HWND, HANDLE);
using CommonSheetFn = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

// The state of a run while the script plays.
struct Player {
    // Borrowed from RunSheet's caller. It is read by Step, which runs between SetScript and
    // ClearScript, so the script has to outlive that stretch.
    const props_script::Script* script = nullptr;
    size_t next = 0;
    // Holds the first failure and doubles as the stop flag: once it is not empty, Step plays
    // nothing more and RunSheet returns 2.
    std::string error;   // the statement that could not be done
    std::string pngFolder;
    std::set<int> pictured;
};

// Global because Step is installed as a plain function without a context argument. RunSheet
// replaces the whole object before each run, so no position, error or list of pictures carries
// over.
Player g_player;

std::string Utf8(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

// A text of 8-bit field bytes, in the ANSI code page, as UTF-8.
std::string AnsiText(const uint8_t* bytes, size_t size) {
    // The field may be filled to its end without a zero, so the length is counted within size. An
    // empty field makes MultiByteToWideChar fail on a length of 0 and return 0, which the resize
    // below turns into an empty text.
    size_t n = 0;
    while (n < size && bytes[n] != 0) ++n;
    std::u16string wide(n + 1, u'\0');
    const int chars = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(n),
                                          reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(n + 1));
    wide.resize(chars > 0 ? static_cast<size_t>(chars) : 0);
    return Utf8(wide);
}

// Without a picture folder the file goes to the current directory. The script's own picture
// statements can therefore be used without one, while the automatic pictures are off in that case.
std::string PicturePath(const std::string& name) {
    const fs::path folder = g_player.pngFolder.empty() ? fs::path(".") : fs::path(g_player.pngFolder);
    return (folder / (name + ".png")).string();
}

// A picture of the current page of the active sheet, or of the dialog on top, once for
// each: the first time it is there to see. Later states come from the script's own
// pictures.
void PictureCurrentPage() {
    if (g_player.pngFolder.empty()) return;
    const user::ModalView modal = user::ActiveModal();
    if (modal.kind == user::ModalKind::Dialog && modal.templateId != 0 && g_player.pictured.count(modal.templateId) == 0) {
        // Marked before the picture is written, so a failed write is not tried again on each later
        // step.
        g_player.pictured.insert(modal.templateId);
        const std::string path = PicturePath("dialog-" + std::to_string(modal.templateId));
        if (user::WritePng(user::TakePicture(), path)) std::printf("picture    %s\n", path.c_str());
        return;
    }
    if (modal.kind != user::ModalKind::Sheet) return;
    for (const user::PageView& page : user::Pages()) {
        // Pages that are not current or have no window yet are passed over without being marked,
        // and so get their picture when the script first reaches them.
        if (!page.current || page.window == nullptr || g_player.pictured.count(page.templateId) != 0) continue;
        g_player.pictured.insert(page.templateId);
        const std::string path = PicturePath("page-" + std::to_string(page.templateId));
        if (user::WritePng(user::TakePicture(), path)) std::printf("picture    %s\n", path.c_str());
    }
}

// A dialog's list and combo items with their data, below its dump: a table dialog keeps
// its state there.
void PrintItems() {
    for (const user::ControlView& c : user::Controls()) {
        if (c.className != u"ListBox" && c.className != u"ComboBox") continue;
        std::printf("items of %d\n", c.id);
        for (size_t i = 0; i < c.items.size(); ++i) {
            // The data list may be shorter than the item list; an item without data prints 0. The
            // cast through LONG_PTR keeps the sign, so a stored -1 prints as -1 and not as a huge
            // number.
            const long long data = i < c.itemData.size() ? static_cast<long long>(static_cast<LONG_PTR>(c.itemData[i])) : 0;
            std::printf("  item %zu '%s' data %lld\n", i, Utf8(c.items[i]).c_str(), data);
        }
    }
}

// ---- the halftone stand-in's switches ----
bool SwitchHtui(const std::u16string& word, std::string* why) {
    // Each pair of words sets and undoes one switch. "missing" takes away the whole htui module,
    // "noentry" just its color adjustment export, so the two ways a library can fail to find the
    // dialog are tried separately.
    if (word == u"raise" || word == u"noraise") {
        standin::htui::SetRaiseAfterEdit(word == u"raise");
    } else if (word == u"missing" || word == u"present") {
        standin::SetModuleMissing("htui", word == u"missing");
    } else if (word == u"noentry" || word == u"entry") {
        standin::HideExport("htui", "HTUI_DeviceColorAdjustmentW", word == u"noentry");
    } else {
        *why = "htui takes raise, noraise, missing, present, noentry or entry";
        return false;
    }
    return true;
}

// A list box's lines are columns split by tabs: its item is named by its first column.
bool ChooseByText(int id, const std::u16string& text) {
    // A line "A4<tab>210 x 297" is chosen by "A4"; without a tab, find gives npos and substr
    // compares the whole line. The first match wins. When no first column fits, the ordinary
    // search by text decides and supplies the failure.
    const user::ControlView control = user::Control(id);
    if (control.className != u"ListBox") return user::ChooseItemText(id, text);
    for (size_t i = 0; i < control.items.size(); ++i)
        if (control.items[i].substr(0, control.items[i].find(u'\t')) == text) return user::ChooseItem(id, static_cast<int>(i));
    return user::ChooseItemText(id, text);
}

// Does one statement and returns whether it worked. A case that knows the reason for its failure
// writes it to *why; the others leave it empty, and Step then takes the reason from
// user::ActionError.
bool Perform(const Statement& s, std::string* why) {
    switch (s.action) {
        case Action::Page: return user::ChoosePage(s.control);
        case Action::Click: return user::Click(s.control);
        case Action::Check: return user::Check(s.control, s.number != 0);
        case Action::Type: return user::TypeInto(s.control, s.text);
        case Action::SetText: return user::SetText(s.control, s.text);
        case Action::Choose: return s.byText ? ChooseByText(s.control, s.text) : user::ChooseItem(s.control, s.number);
        case Action::Spin: return user::Spin(s.control, s.number);
        case Action::Focus: return user::Focus(s.control);
        // The key goes to whatever has the focus, so the control is focused first. If that fails,
        // the && keeps the key from reaching another control.
        case Action::Key: return user::Focus(s.control) && user::PressKey(static_cast<UINT>(s.number));
        case Action::Answer: return user::AnswerMessageBox(s.number);
        case Action::Picture: {
            const user::Picture picture = user::TakePicture();
            const std::string path = PicturePath(Utf8(s.text));
            // A width of 0 means there was nothing to take a picture of. It is reported in the
            // same way as a failed write.
            if (picture.width == 0 || !user::WritePng(picture, path)) {
                *why = "cannot write the picture " + path;
                return false;
            }
            std::printf("picture    %s\n", path.c_str());
            return true;
        }
        case Action::Dump:
            std::printf("controls (line %d)\n%s", s.line, user::DumpControls().c_str());
            if (user::ActiveModal().kind == user::ModalKind::Dialog) PrintItems();
            return true;
        case Action::Ok: return user::PressOk();
        case Action::Cancel: return user::PressCancel();
        case Action::Apply:
            // Asked beforehand so that the script's author reads the real reason. The test applies
            // to a sheet; with a dialog on top, PressApply itself decides.
            if (user::ActiveModal().kind == user::ModalKind::Sheet && !user::SheetHasApply()) {
                *why = "the sheet has no Apply button";
                return false;
            }
            return user::PressApply();
        case Action::Retrieve: {
            // The page opens the dialog and selects itself again when the dialog ends.
            const HWND page = user::CurrentPage();
            if (page == nullptr) {
                *why = "no sheet page is open";
                return false;
            }
            // SendMessageW returns after the page has handled the message. Its result is not
            // looked at, so the statement counts as done once a page was there to receive it.
            SendMessageW(page, kOpenRetrievalMessage, 0, 0);
            return true;
        }
        case Action::Reply:
            // The number of requests answered is the test: a reply with nothing waiting points to
            // a script that is out of step with the page, so it fails.
            if (standin::statusmgr::AnswerRequests() == 0) {
                *why = "the status manager has no refresh to answer";
                return false;
            }
            return true;
        case Action::Wait:
            // The time to wait comes in the control field, not in number.
            user::AdvanceClock(static_cast<DWORD>(s.control));
            return true;
        case Action::Htui: return SwitchHtui(s.text, why);
        case Action::OpenDialog: {
            // The dialog's own loop plays the next lines until it closes.
            const HWND page = user::CurrentPage();
            if (page == nullptr) {
                *why = "no sheet page is open";
                return false;
            }
            // This call is re-entered: while the dialog is open, its loop calls Step for the
            // following statements, and the message returns after it closes. By then g_player.next
            // may have moved several lines on.
            const LRESULT opened = SendMessageW(page, kOpenTableDialogMessage, static_cast<WPARAM>(s.control), s.number);
            if (opened == 0 && g_player.error.empty()) *why = "the page could not open the dialog";
            // If a statement inside the dialog failed, its error is already recorded. Returning
            // true here keeps the outer Step from overwriting it with a message about the line
            // that opened the dialog.
            return opened != 0 || !g_player.error.empty();
        }
    }
    return false;
}

// One step of the modal loops: the next statement, unless the script is done or failed.
bool Step() {
    // A picture is tried before the statement, to catch a page that the statement is about to
    // leave, and again after it, to catch one it has just opened. The pictured set keeps the two
    // from repeating each other.
    PictureCurrentPage();
    if (!g_player.error.empty() || g_player.next >= g_player.script->statements.size()) return false;
    // The index moves on before the statement is performed. An OpenDialog statement leads back
    // into Step before it ends, and without the early increment the nested call would play the
    // same line again.
    const Statement& statement = g_player.script->statements[g_player.next++];
    std::string why;
    if (!Perform(statement, &why)) {
        if (why.empty()) why = user::ActionError();
        g_player.error = g_player.script->file + ":" + std::to_string(statement.line) + ": " +
                         props_script::Describe(statement) + ": " + why;
        return false;
    }
    PictureCurrentPage();
    return true;
}

// The result, named where it is a dialog's answer (the older document entry point).
std::string ResultText(LONG result, const SheetRequest& request) {
    // Only the older document entry point answers with a dialog button, so a 1 prints as "1
    // (IDOK)" there and as a bare "1" for the other entries and sheets.
    std::string text = std::to_string(result);
    if (request.entry != Entry::Legacy || request.sheet != Sheet::Document) return text;
    if (result == IDOK) text += " (IDOK)";
    if (result == IDCANCEL) text += " (IDCANCEL)";
    return text;
}

const char* HelpCommandName(UINT command) {
    switch (command) {
        case HELP_CONTEXTMENU: return "HELP_CONTEXTMENU";
        case HELP_WM_HELP: return "HELP_WM_HELP";
        case HELP_QUIT: return "HELP_QUIT";
        case HELP_FINDER: return "HELP_FINDER";
        default: return "?";
    }
}

// A field's value as the field table writes it.
std::string FieldValue(const qeltool::FieldPlace& field, const uint8_t* at) {
    // The caller must have checked that field.size bytes can be read at that place, as
    // PrintChangedFields does. Values are copied out with memcpy because a field in a byte buffer
    // need not be aligned for its type.
    switch (field.kind) {
        case qeltool::FieldKind::Text8: return "\"" + AnsiText(at, field.size) + "\"";
        case qeltool::FieldKind::Text16: {
            std::u16string text;
            for (uint32_t i = 0; i < field.size / 2; ++i) {
                char16_t c = 0;
                std::memcpy(&c, at + 2 * i, 2);
                if (c == 0) break;
                text += c;
            }
            return "\"" + Utf8(text) + "\"";
        }
        default: {
            uint32_t value = 0;
            // Fields shorter than 4 bytes fill the low end of a zeroed value, which is right for
            // little-endian records. Longer ones are cut to their first 4 bytes.
            std::memcpy(&value, at, std::min<uint32_t>(field.size, 4));
            if (field.kind == qeltool::FieldKind::Signed) {
                // A 2-byte field needs its sign spread from bit 15: the bytes FF FF are 65535 in
                // value, and the cast to int16_t makes them -1.
                const int32_t signedValue = field.size == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
                return std::to_string(signedValue);
            }
            if (field.bits != nullptr) {
                char hex[16];
                std::snprintf(hex, sizeof(hex), "0x%08X", value);
                return hex;
            }
            return std::to_string(value);
        }
    }
}

// The named bits that a flag field gained and lost: " +Name -Name".
std::string BitChanges(const qeltool::FieldPlace& field, uint32_t before, uint32_t after) {
    // With before 0x1 and after 0x2, the name of bit 0x2 is listed with a plus and that of 0x1
    // with a minus. A changed bit without a name is not listed, but still shows in the two
    // hexadecimal values beside it.
    std::string text;
    for (size_t i = 0; i < field.bitCount; ++i) {
        const qeltool::BitName& bit = field.bits[i];
        if ((after & bit.bit) != 0 && (before & bit.bit) == 0) text += " +" + std::string(bit.name);
        if ((after & bit.bit) == 0 && (before & bit.bit) != 0) text += " -" + std::string(bit.name);
    }
    return text;
}

// The fields that differ between two whole records of the same layout.
void PrintChangedFields(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    // Private fields are placed relative to the end of the public part, whose length comes from
    // the record just written. With dmSize 220, a private offset of 8 is read at 228, in both
    // records, hence the need for one layout.
    WORD publicSize = 0;
    std::memcpy(&publicSize, after.data() + offsetof(DEVMODEW, dmSize), 2);
    int changed = 0;
    for (const std::string& name : qeltool::FieldNames()) {
        qeltool::FieldPlace field;
        if (!qeltool::FindField(name, &field)) continue;
        const size_t offset = field.offset + (field.inPrivate ? publicSize : 0);
        // A field that does not lie wholly inside both records is skipped before memcmp can read
        // past an end.
        if (offset + field.size > after.size() || offset + field.size > before.size() ||
            std::memcmp(before.data() + offset, after.data() + offset, field.size) == 0)
            continue;
        std::string bits;
        // The names of changed bits are worked out for 4-byte flag fields alone; flags of another
        // size show just their old and new values.
        if (field.bits != nullptr && field.size == 4) {
            uint32_t was = 0;
            uint32_t is = 0;
            std::memcpy(&was, before.data() + offset, 4);
            std::memcpy(&is, after.data() + offset, 4);
            bits = BitChanges(field, was, is);
        }
        std::printf("  %-18s %s (was %s)%s\n", name.c_str(), FieldValue(field, after.data() + offset).c_str(),
                    FieldValue(field, before.data() + offset).c_str(), bits.c_str());
        ++changed;
    }
    if (changed == 0) std::printf("  (no field changed)\n");
}

// A stored printer data value as the command line's --data writes it; binary values
// also with their size, since an empty one differs from an absent one.
std::string StoredValueText(const std::u16string& printer, const std::u16string& name) {
    const standin::spooler::StoredValue value = standin::spooler::ReadValue(printer, name);
    if (!value.found) return "(deleted)";
    // The size is tested along with the type, since 4 bytes are copied. A REG_DWORD of another
    // length falls through to the binary form. An empty value reads "binary: (0 bytes)", an absent
    // one "(deleted)".
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = 0;
        std::memcpy(&number, value.data.data(), 4);
        char text[32];
        std::snprintf(text, sizeof(text), "dword:0x%X", number);
        return text;
    }
    std::string text = "binary:";
    for (BYTE byte : value.data) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X", byte);
        text += hex;
    }
    return text + " (" + std::to_string(value.data.size()) + " bytes)";
}

std::vector<std::u16string> FormNames(HANDLE printer) {
    DWORD needed = 0;
    DWORD count = 0;
    // The first call has no buffer and is expected to fail; it is made for the size it leaves in
    // needed. If that is 0 or the second call fails, the list is empty, which callers cannot tell
    // from a printer without forms.
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::u16string> names;
    if (needed == 0 || !EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return names;
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    // The names are copied because pName points to text held in the local buffer, which is gone
    // when the function returns.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(forms[i].pName != nullptr ? forms[i].pName : u"");
    return names;
}

// Each value written once, in the order of its first write, with what it holds now.
void PrintDataWritten(const std::u16string& printerName) {
    std::vector<std::u16string> written;
    // The write log may name a value several times. Its final content is read once, after the run,
    // so a value written and later removed is reported as deleted.
    for (const std::u16string& value : standin::spooler::PrinterDataWrites())
        if (std::find(written.begin(), written.end(), value) == written.end()) written.push_back(value);
    for (const std::u16string& value : written)
        std::printf("data       %s = %s\n", Utf8(value).c_str(), StoredValueText(printerName, value).c_str());
}

void PrintFormsAdded(const std::vector<std::u16string>& before, const std::vector<std::u16string>& after) {
    for (const std::u16string& form : after)
        if (std::find(before.begin(), before.end(), form) == before.end())
            std::printf("form       %s added\n", Utf8(form).c_str());
}

// Calls the entry point; false (with the reason) when the library lacks it.
bool CallEntry(HMODULE library, HANDLE printer, WCHAR* name, const SheetRequest& request, DEVMODEW* input,
               DEVMODEW* output, LONG* result, std::string* what) {
    // The document header serves both the call without a window and the common sheet; the older
    // exports take their arguments directly. *what ends up as the text for the report, or as the
    // name of the missing export on failure.
    DOCUMENTPROPERTYHEADER document{};
    document.cbSize = sizeof(document);
    document.hPrinter = printer;
    document.pszPrinterName = name;
    document.pdmIn = input;
    document.pdmOut = output;
    // States the size of the driver's own record, even when a larger input made the buffer longer.
    // RunSheet allocates at least this much.
    document.cbOut = sizeof(DriverDevmode);
    // The advanced sheet shares its export with the document sheet and is told apart by this bit
    // alone, so it is added even if the request did not set it.
    document.fMode = request.fMode | (request.sheet == Sheet::Advanced ? DM_ADVANCED : 0);
    // The name is stored before the lookup, so a failed lookup leaves the missing export in *what
    // for RunSheet's error message.
    auto find = [&](const char* export_) {
        *what = export_;
        return GetProcAddress(library, export_);
    };
    // The export is called directly with a null sheet description, and the document header as its
    // parameter. No property sheet is involved, and the export's return value is itself the
    // result.
    if (request.entry == Entry::NoWindow) {
        auto sheets = reinterpret_cast<PFNPROPSHEETUI>(find("DrvDocumentPropertySheets"));
        if (sheets == nullptr) return false;
        *result = sheets(nullptr, reinterpret_cast<LPARAM>(&document));
        *what += " without a sheet, fMode " + FModeText(document.fMode);
        return true;
    }
    if (request.entry == Entry::Legacy) {
        if (request.sheet == Sheet::Document) {
            auto call = reinterpret_cast<DocumentPropertiesFn>(find("DrvDocumentProperties"));
            if (call == nullptr) return false;
            *result = call(nullptr, printer, name, output, input, request.fMode);
            *what += ", fMode " + FModeText(request.fMode);
        } else if (request.sheet == Sheet::Advanced) {
            auto call = reinterpret_cast<AdvancedPropertiesFn>(find("DrvAdvancedDocumentProperties"));
            if (call == nullptr) return false;
            *result = call(nullptr, printer, name, output, input);
        } else {
            auto call = reinterpret_cast<PrinterPropertiesFn>(find("PrinterProperties"));
            if (call == nullptr) return false;
            *result = call(nullptr, printer);
        }
        return true;
    }
    // The sheet exports, through the common property sheet as the spooler calls them.
    DEVICEPROPERTYHEADER device{};
    device.cbSize = sizeof(device);
    device.hPrinter = printer;
    device.pszPrinterName = name;
    // The device header has no mode field, so the request's permission bit is translated into the
    // header's own flag.
    if ((request.fMode & DM_NOPERMISSION) != 0) device.Flags |= DPS_NOPERMISSION;
    const bool printerSheet = request.sheet == Sheet::Printer;
    auto callback = reinterpret_cast<PFNPROPSHEETUI>(
        find(printerSheet ? "DrvDevicePropertySheets" : "DrvDocumentPropertySheets"));
    if (callback == nullptr) return false;
    const std::string exportName = *what;
    HMODULE compstui = LoadLibraryA("compstui.dll");
    auto show = compstui != nullptr ? reinterpret_cast<CommonSheetFn>(GetProcAddress(compstui, "CommonPropertySheetUIW"))
                                    : nullptr;
    if (show == nullptr) {
        // The module may have loaded and lacked the export, so it is released here before the
        // failure is reported.
        if (compstui != nullptr) FreeLibrary(compstui);
        *what = "CommonPropertySheetUIW of compstui.dll";
        return false;
    }
    DWORD sheetResult = 0;
    // Two results come back: the return value says whether the sheet could be shown, sheetResult
    // how it ended. The second is reported only after CPSUI_OK; otherwise the result is -1 and the
    // return value appears in the entry line.
    const LONG shown = show(nullptr, callback,
                            printerSheet ? reinterpret_cast<LPARAM>(&device) : reinterpret_cast<LPARAM>(&document),
                            &sheetResult);
    FreeLibrary(compstui);
    *result = shown == CPSUI_OK ? static_cast<LONG>(sheetResult) : -1;
    *what = exportName + " through CommonPropertySheetUIW (returned " + std::to_string(shown) + ")" +
            (printerSheet ? std::string() : ", fMode " + FModeText(document.fMode));
    return true;
}

}  // namespace

// Takes a whole number or a list of words. On false, *fMode may already hold the bits of the words
// before the unknown one, so it must not be used.
bool ParseFMode(const std::string& text, DWORD* fMode) {
    *fMode = 0;
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long number = std::strtoul(text.c_str(), &end, 0);
    if (*end == '\0' && number <= 0xFFFFFFFFul) {
        *fMode = static_cast<DWORD>(number);
        return true;
    }
    size_t at = 0;
    // With "copy|modify" the first word ends at 4 and the next starts at 5, giving 2 | 8 = 0xA.
    // The <= lets a trailing separator produce one last empty word, which is unknown, so "copy,"
    // is refused.
    while (at <= text.size()) {
        const size_t stop = text.find_first_of(",|", at);
        const std::string word = text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        bool known = false;
        for (const ModeWord& mode : kModeWords) {
            if (word == mode.name) {
                *fMode |= mode.bit;
                known = true;
            }
        }
        if (!known) return false;
        if (stop == std::string::npos) break;
        at = stop + 1;
    }
    return true;
}

// Gives 0xA as "0xA (copy,modify)" and 0 as plain "0x0". Bits without a word in the table are
// visible in the number alone.
std::string FModeText(DWORD fMode) {
    std::string text;
    for (const ModeWord& mode : kModeWords)
        if ((fMode & mode.bit) != 0) text += (text.empty() ? "" : ",") + std::string(mode.name);
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%X", static_cast<unsigned>(fMode));
    return text.empty() ? hex : std::string(hex) + " (" + text + ")";
}

int RunSheet(const std::string& libraryPath, HANDLE printer, const std::u16string& printerName,
             const SheetRequest& request, const std::vector<uint8_t>& baseline, const props_script::Script& script) {
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(standin::Utf8ToUtf16(libraryPath).c_str()));
    if (library == nullptr) {
        std::fprintf(stderr, "qelprops: cannot load the settings library %s\n", libraryPath.c_str());
        return 1;
    }
    standin::ResetFaults();  // counts the windows made from here
    // The player is reset and given its script before Step is installed, because Step follows the
    // script pointer without a test.
    g_player = Player{};
    g_player.script = &script;
    g_player.pngFolder = request.pngFolder;
    user::ClearRecords();
    user::SetScript(Step);
    standin::spooler::ClearCallLog();
    const std::vector<std::u16string> formsBefore = FormNames(printer);

    // The caller's record is handed in whole; the output record starts zeroed, and what
    // the library writes into it is compared with the baseline.
    std::vector<uint8_t> input = request.input;
    std::vector<uint8_t> output(std::max<size_t>(sizeof(DriverDevmode), input.size()), 0);
    // Kept to tell a record the library wrote from one it left alone. The test compares bytes, so
    // writing nothing but zeros looks the same as not writing.
    const std::vector<uint8_t> untouched = output;
    std::vector<uint8_t> before = baseline;
    // Brought to the length of the output, so that the field comparison reaches equally far in
    // both. Where the baseline was shorter, the missing bytes count as zero.
    before.resize(output.size(), 0);
    // The entry points take a name they could change; this copy keeps the caller's name intact for
    // the data report below.
    std::u16string name = printerName;
    LONG result = 0;
    std::string what;
    const bool called = CallEntry(library, printer, reinterpret_cast<WCHAR*>(name.data()), request,
                                  input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data()),
                                  reinterpret_cast<DEVMODEW*>(output.data()), &result, &what);
    user::ClearScript();
    FreeLibrary(library);
    if (!called) {
        std::fprintf(stderr, "qelprops: the library has no %s\n", what.c_str());
        return 1;
    }

    std::printf("entry      %s\n", what.c_str());
    std::printf("result     %s\n", ResultText(result, request).c_str());
    std::printf("windows    %ld made\n", standin::CallCount(standin::Service::CreateWindow) +
                                             standin::CallCount(standin::Service::CreateDialog));
    for (const user::MessageBoxRecord& box : user::MessageBoxes()) {
        std::printf("message    \"%s\": \"%s\" -> %d%s\n", Utf8(box.caption).c_str(), Utf8(box.text).c_str(),
                    box.answer, box.byStandIn ? " (answered by the stand-in: the script had no statement left)" : "");
    }
    for (UINT beep : user::Beeps()) std::printf("beep       0x%X\n", beep);
    for (const user::HelpCall& help : user::HelpCalls()) {
        std::printf("help       %s \"%s\"", HelpCommandName(help.command), Utf8(help.file).c_str());
        for (const auto& [control, helpId] : help.map) std::printf(" %u=%u", control, helpId);
        std::printf("\n");
    }
    if (output != untouched) {
        std::printf("device mode (fields that differ from %s)\n",
                    request.input.empty() ? "the driver's defaults" : "the record handed in");
        PrintChangedFields(before, output);
    } else {
        std::printf("device mode not written\n");
    }
    PrintDataWritten(printerName);
    const std::vector<std::u16string> formsAfter = FormNames(printer);
    PrintFormsAdded(formsBefore, formsAfter);
    if (formsAfter.size() == formsBefore.size()) std::printf("forms      none added\n");
    for (const std::string& call : standin::statusmgr::CallTexts()) std::printf("status     %s\n", call.c_str());

    // Standard output may be buffered while standard error usually is not. The flush keeps the
    // messages below the report when both go to the same place.
    std::fflush(stdout);
    if (!g_player.error.empty()) std::fprintf(stderr, "qelprops: %s\n", g_player.error.c_str());
    const std::vector<std::string> closed = user::ClosedByStandIn();
    for (const std::string& kind : closed)
        std::fprintf(stderr, "qelprops: the script ended with a %s open; it was closed with Cancel\n", kind.c_str());
    // A failed statement gives 2, even if a window was also left open; an open window alone gives
    // 1. The entry point's own result is printed but does not affect the exit status.
    if (!g_player.error.empty()) return 2;
    return closed.empty() ? 0 : 1;
}

int RunMaintenance(const std::string& libraryPath, HANDLE printer, const std::u16string& printerName, Maintenance kind,
                   int event) {
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(standin::Utf8ToUtf16(libraryPath).c_str()));
    if (library == nullptr) {
        std::fprintf(stderr, "qelprops: cannot load the settings library %s\n", libraryPath.c_str());
        return 1;
    }
    const char* entry = kind == Maintenance::Event ? "DrvPrinterEvent" : "DrvUpgradePrinter";
    // Held untyped because the two entries have different signatures; the branch on kind below
    // casts it to the one that belongs to the name looked up.
    void* proc = GetProcAddress(library, entry);
    if (proc == nullptr) {
        FreeLibrary(library);
        std::fprintf(stderr, "qelprops: the library has no %s\n", entry);
        return 1;
    }
    // The logs are emptied just before the call, so the data, context and status lines below
    // belong to this entry point alone.
    standin::spooler::ClearCallLog();
    standin::spooler::ResetImpersonation();
    standin::statusmgr::ClearCalls();
    const std::vector<std::u16string> formsBefore = FormNames(printer);
    std::u16string name = printerName;
    BOOL result = FALSE;
    if (kind == Maintenance::Event) {
        result = reinterpret_cast<BOOL (*)(WCHAR*, int, DWORD, LPARAM)>(proc)(reinterpret_cast<WCHAR*>(name.data()), event,
                                                                              0, 0);
        std::printf("entry      DrvPrinterEvent (event %d)\n", event);
    } else {
        // The level 1 record of DrvUpgradePrinter: two pointers, the printer's name first. The old
        // driver directory is passed as null. The name buffer is a local that outlives the call.
        struct UpgradeInfo {
            WCHAR* printerName;
            WCHAR* oldDriverDirectory;
        } info{reinterpret_cast<WCHAR*>(name.data()), nullptr};
        result = reinterpret_cast<BOOL (*)(DWORD, BYTE*)>(proc)(1, reinterpret_cast<BYTE*>(&info));
        std::printf("entry      DrvUpgradePrinter (level 1)\n");
    }
    FreeLibrary(library);
    std::printf("result     %s\n", result ? "TRUE" : "FALSE");
    PrintDataWritten(printerName);
    const std::vector<std::u16string> formsAfter = FormNames(printer);
    PrintFormsAdded(formsBefore, formsAfter);
    // Unlike the sheet's report, this one also compares in the other direction and names the forms
    // that are gone.
    for (const std::u16string& form : formsBefore)
        if (std::find(formsAfter.begin(), formsAfter.end(), form) == formsAfter.end())
            std::printf("form       %s deleted\n", Utf8(form).c_str());
    for (const std::string& call : standin::spooler::ImpersonationCalls()) std::printf("context    %s\n", call.c_str());
    // The context lines list the changes of identity in order; this last one shows which identity
    // the entry point left behind.
    std::printf("context    %s at the end\n", standin::spooler::SecurityContext().c_str());
    for (const std::string& call : standin::statusmgr::CallTexts()) std::printf("status     %s\n", call.c_str());
    // An entry point that answers FALSE still counts as a completed run. A status of 1 is kept for
    // a library or export that could not be found.
    return 0;
}

}  // namespace qelprops
