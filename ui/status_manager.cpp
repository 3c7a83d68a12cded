// The printer status exchange: the status query, the reported configuration carried
// into the device mode, the driver's configuration pushed to the manager, and the
// retrieval dialog.
#include "ui/status_manager.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstddef>
#include <cstring>

#include "core/model_access.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "ui/library.h"
#include "ui/settings_validation.h"
#include "ui/ui_context.h"

namespace {

// Exchanges printer status with a manager library that is loaded for each connection and freed
// again. QueryPrinterInfo opens it, reads the status keys into the context's block and closes it;
// with a window it may instead leave a refresh pending, and a second call then completes it.
// ApplyPrinterConfig carries the stored keys into the copies of the device mode, and
// SendPrinterConfig goes the other way when the printer does not report for itself. The retrieval
// dialog drives query, wait and apply through window messages. All of them share the
// StatusManagerBlock, where RequestId marks a pending refresh and QueryFailed tells a failure from
// an empty result.
uint32_t LoadWord(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The copy avoids reading a 16-bit value through a byte pointer that may not be aligned. Bytes are
// taken in the machine's own order, as in the other load and store helpers.
uint16_t LoadHalf(const uint8_t* bytes) {
    uint16_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void StoreWord(uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, sizeof(value)); }
void StoreHalf(uint8_t* bytes, uint16_t value) { std::memcpy(bytes, &value, sizeof(value)); }

// Ties a key's name to the place and size of its bytes in StatusManagerKeys, so one loop can read
// them all.
struct KeyField {
    const WCHAR* name;
    size_t offset;
    uint32_t size;
};

// The member's name is also the text of the key, so renaming a member of StatusManagerKeys changes
// what the manager is asked for.
#define QEL_STATUS_KEY(field) {u## #field, offsetof(StatusManagerKeys, field), sizeof(StatusManagerKeys::field)}
// CompulsivePolling has to stay last: the refresh list leaves out the final entry, while
// ReadAllKeys reads every one.
constexpr KeyField kKeyFields[] = {
    QEL_STATUS_KEY(PrinterStatus),       QEL_STATUS_KEY(PrinterExtStatus), QEL_STATUS_KEY(PrinterBinConfig),
    QEL_STATUS_KEY(PrinterOptConfig),    QEL_STATUS_KEY(PrinterFontInfo),  QEL_STATUS_KEY(PrinterMemory),
    QEL_STATUS_KEY(MSW10),               QEL_STATUS_KEY(UserAuthority),    QEL_STATUS_KEY(OppIntray),
    QEL_STATUS_KEY(OppIntrayFixed),      QEL_STATUS_KEY(OppPaperType),     QEL_STATUS_KEY(PrinterManufacturer),
    QEL_STATUS_KEY(PrinterModel),        QEL_STATUS_KEY(RunningPSS),       QEL_STATUS_KEY(RunningPSW),
    QEL_STATUS_KEY(RPPath),              QEL_STATUS_KEY(InstalledModule),  QEL_STATUS_KEY(SpoolerStatus),
    QEL_STATUS_KEY(CompulsivePolling),
};
#undef QEL_STATUS_KEY

// The 18 keys a refresh asks for, joined by ';' (245 characters with the terminator).
constexpr auto kRefreshKeyList = [] {
    // Built by the compiler. A list too long for the array would write outside it, which a
    // constant expression does not allow, so the build stops.
    std::array<WCHAR, 245> list{};
    size_t n = 0;
    // The bound k + 1 leaves out the last key. The 18 names have 227 characters, the separators
    // between them add 17 and the terminator 1, which makes 245.
    for (size_t k = 0; k + 1 < std::size(kKeyFields); ++k) {
        if (k != 0) list[n++] = u';';
        for (const WCHAR* c = kKeyFields[k].name; *c != 0; ++c) list[n++] = *c;
    }
    list[n] = 0;
    return list;
}();
// Checks the length from the other side: a shorter list would leave a zero at index 243. Whoever
// adds or renames a key must adjust the array size and both checks.
static_assert(kRefreshKeyList[243] != 0 && kRefreshKeyList[244] == 0);
// The manager is given the size in bytes with the terminator: 245 characters of two bytes are 490.
constexpr uint32_t kRefreshKeyListBytes = sizeof(kRefreshKeyList);
static_assert(kRefreshKeyListBytes == 490);

// The order must follow the kEntry indices, because LoadManager stores the address of name i in
// Entry[i] and callers cast it to the type that belongs to the index.
constexpr const char* kEntryNames[kStatusEntryCount] = {
    "OpenManagerExW", "GetPrinterStatusW", "SetReqPrinterStatusMsgW", "SetPrinterStatusDirectW",
    "ResSetPrinterStatus", "CloseManager",
};

constexpr DWORD kPrinterNameChars = 260;

// Closes the connection (when open) and releases the library; both handles cleared.
BOOL ReleaseManager(StatusManagerBlock* block) {
    // Works from every half-open state: with a library but no handle there is nothing to close and
    // the library is just freed. The result says whether a connection was open. Keys, RequestId
    // and QueryFailed are left for the caller.
    const BOOL wasOpen = block->hModule != nullptr && block->hManager != 0 ? TRUE : FALSE;
    if (wasOpen) {
        auto close = reinterpret_cast<CloseManagerProc>(block->Entry[kEntryCloseManager]);
        // The table may lack the entry, so it is looked up once more by name before the close is
        // given up.
        if (close == nullptr) close = reinterpret_cast<CloseManagerProc>(GetProcAddress(block->hModule, "CloseManager"));
        if (close != nullptr) close(block->hManager);
    }
    // The library goes last, because the close function lies inside it. The entries are then
    // cleared, since their addresses mean nothing once it is unloaded.
    if (block->hModule != nullptr) FreeLibrary(block->hModule);
    block->hModule = nullptr;
    block->hManager = 0;
    std::fill(std::begin(block->Entry), std::end(block->Entry), nullptr);
    return wasOpen;
}

// Loads the library and resolves the six entry points; FALSE (nothing held) when one is missing.
BOOL LoadManager(StatusManagerBlock* block) {
    // hModule is overwritten without a look at its old value, so a library already held must be
    // released before this call.
    block->hModule = LoadLibraryW(kStatusManagerLibrary);
    if (block->hModule == nullptr) return FALSE;
    for (uint32_t i = 0; i < kStatusEntryCount; ++i) {
        block->Entry[i] = GetProcAddress(block->hModule, kEntryNames[i]);
        // All six entries are required, even by callers that use two. This lets the code after a
        // successful load call them through the table without testing each one.
        if (block->Entry[i] == nullptr) {
            ReleaseManager(block);
            return FALSE;
        }
    }
    return TRUE;
}

// Reads every key into a copy first, so a key the manager cannot give keeps its old value.
void ReadAllKeys(StatusManagerBlock* block) {
    auto get = reinterpret_cast<GetPrinterStatusWProc>(block->Entry[kEntryGetPrinterStatus]);
    auto* keys = reinterpret_cast<uint8_t*>(&block->Keys);
    for (const KeyField& field : kKeyFields) {
        // One buffer serves every key and has the size of RPPath, so no field listed in kKeyFields
        // may be larger than that one.
        uint8_t buffer[sizeof(StatusManagerKeys::RPPath)] = {};
        uint32_t needed = 0;
        // The manager returns 0 for success. After a failure the buffer is dropped, so part of an
        // answer cannot reach the stored key.
        if (get(block->hManager, field.name, buffer, field.size, &needed) == 0)
            std::memcpy(keys + field.offset, buffer, field.size);
    }
}

void ReadOneKey(StatusManagerBlock* block, const WCHAR* name, uint8_t* field, uint32_t size) {
    auto get = reinterpret_cast<GetPrinterStatusWProc>(block->Entry[kEntryGetPrinterStatus]);
    // The buffer holds four bytes, so size may be at most 4. As in ReadAllKeys a failed read
    // leaves the field as it was, and the caller is not told.
    uint8_t buffer[4] = {};
    uint32_t needed = 0;
    if (get(block->hManager, name, buffer, size, &needed) == 0) std::memcpy(field, buffer, size);
}

// The model is tested for null before its header is read, so a context without a model gives FALSE
// and OpenStatusManager stops before it loads the library.
BOOL ModelHasPrintAgent(const UiContext* context) {
    return context->ModelData != nullptr &&
           (ReadModelHeader(context->ModelData).Flags & model_flag::PrintAgent) != 0;
}

// The three copies a reported configuration goes into: the sheet's result, committed, working.
std::array<DriverDevmode*, 3> ConfigCopies(UiContext* context) {
    // The first entry is null for a context without a session, so loops over this array skip null
    // entries.
    return {context->Session != nullptr ? &context->Session->Devmode : nullptr, &context->CommittedDevmode,
            &context->WorkingDevmode};
}

// The unit's installed bit and value in every copy.
void SetUnit(UiContext* context, uint32_t unit, bool installed, uint16_t value) {
    for (DriverDevmode* dm : ConfigCopies(context)) {
        if (dm == nullptr) continue;
        UnitOption& option = dm->Private.Units[unit];
        // The Installed bit alone changes. The other bits of the unit, such as Exists, stay as the
        // model set them.
        option.Flags = installed ? (option.Flags | unit_flag::Installed) : (option.Flags & ~unit_flag::Installed);
        option.Value = value;
    }
}

// A unit as the printer reports it: where the model has it, installed with the reported
// value when that is valid, else the default's value; uninstalled when not reported.
void ApplyUnit(UiContext* context, uint32_t unit, int recordIndex, uint16_t reported, bool valid) {
    // A unit the model does not have is left alone even if the printer reports it. For the rest, a
    // hopper reported with value 3 is installed with 3, one reported with 9 is installed with the
    // default's value, and one not reported is uninstalled with that same value.
    if ((context->WorkingDevmode.Private.Units[unit].Flags & unit_flag::Exists) == 0) return;
    const uint16_t fallback = context->DefaultDevmode.Private.Units[unit].Value;
    if (recordIndex < 0) {
        SetUnit(context, unit, false, fallback);
    } else {
        SetUnit(context, unit, true, valid ? reported : fallback);
    }
}

// The field is chosen by a pointer to member, so one loop serves both the font card and the memory
// size.
void SetAllCopies(UiContext* context, uint32_t DriverPrivate::*field, uint32_t value) {
    for (DriverDevmode* dm : ConfigCopies(context))
        if (dm != nullptr) dm->Private.*field = value;
}

void SetGroupBit(UiContext* context, bool on) {
    // Just the committed and working copies get this bit; the session's result is not among them,
    // unlike with ConfigCopies.
    for (DriverDevmode* dm : {&context->CommittedDevmode, &context->WorkingDevmode})
        dm->Private.Flags2 = on ? (dm->Private.Flags2 | devmode_flag2::GroupPrinter)
                                : (dm->Private.Flags2 & ~devmode_flag2::GroupPrinter);
}

// A record count as the manager gives it: the low 16 bits, signed, within the buffer.
int RecordCount(const uint8_t* record, int most) {
    // The limit keeps a bad count from running past the records: 0x00010003 gives 3, 0xFFFF is
    // read as -1 and gives 0, and a count above most gives most.
    const auto count = static_cast<int16_t>(LoadWord(record) & 0xFFFF);
    return std::clamp<int>(count, 0, most);
}

// Links a unit to the id that stands for it in a record and to the range, both ends included, in
// which a reported value is accepted.
struct TraySlot {
    uint32_t unit;
    uint16_t id;
    uint16_t validLow;
    uint16_t validHigh;
};

// The four hoppers must stay first and in order: ApplyPrinterConfig uses the index to find the
// hopper below, and SendPrinterConfig takes an id of up to 4 for a hopper. For two of the units
// the range is a single value.
constexpr TraySlot kTraySlots[] = {
    {kUnitHopper1, 1, 1, 4}, {kUnitHopper2, 2, 1, 4}, {kUnitHopper3, 3, 1, 4},      {kUnitHopper4, 4, 1, 4},
    {kUnitMP, 4001, 1, 4},   {kUnitMSF, 1001, 1001, 1001}, {kUnitManual, 2001, 2001, 2001},
};
// The options use the same structure as the trays, and here the one accepted value equals the id.
// SendPrinterConfig relies on this and writes the id twice.
constexpr TraySlot kOptionSlots[] = {{kUnitDuplex, 1, 1, 1}, {kUnitSorter, 1001, 1001, 1001}};

constexpr uint32_t kFontCards[] = {1477, 4069, 5365};
// Sent as the first font in every configuration. It is not among kFontCards, so when a printer
// reports it, it is not taken for a card.
constexpr uint32_t kResidentFontId = 2773;

bool IsInstalled(const DriverDevmode& dm, uint32_t unit) {
    return (dm.Private.Units[unit].Flags & unit_flag::Installed) != 0;
}

// Shows the message of a failed retrieval over the dialog.
void ShowStatusMessage(HWND dialog, const UiContext* context, UINT textId) {
    // The text starts out as zeros, so a string that cannot be loaded gives an empty message,
    // still under the printer's name.
    WCHAR text[256] = {};
    LoadStringW(UiModule(), textId, text, static_cast<int>(std::size(text)));
    MessageBoxW(dialog, text, context->PrinterName, MB_OK | MB_ICONEXCLAMATION);
}

UINT MessageForStatus(uint32_t status) {
    // The order sets the priority: with both bits set the user reads that the printer is not
    // connected. With neither, the general failure text is shown.
    if ((status & kStatusNotConnected) != 0) return kStatusNotConnectedText;
    if ((status & kStatusUnsupported) != 0) return kStatusUnsupportedText;
    return kStatusFailedText;
}

constexpr uint32_t kStatusFailureBits = kStatusNotConnected | kStatusUnsupported | kStatusRetrievalFailed;

// Ends the dialog and whatever it waits for.
void EndRetrieval(HWND dialog, UiContext* context, INT_PTR result) {
    // Timer and request go first, so a reply that arrives late finds RequestId at 0 and is
    // ignored. The connection is closed before the dialog ends.
    KillTimer(dialog, kInfoRetrievalTimer);
    context->Status.RequestId = 0;
    CloseStatusManager(context);
    EndDialog(dialog, result);
}

}  // namespace

uint32_t PrinterExtStatus(const StatusManagerBlock* block) { return LoadWord(block->Keys.PrinterExtStatus); }
// The status is the second word of its key, hence the offset of 4. These accessors read what the
// last query stored and do not ask the manager.
uint32_t PrinterStatusWord(const StatusManagerBlock* block) { return LoadWord(block->Keys.PrinterStatus + 4); }
uint32_t SpoolerStatusWord(const StatusManagerBlock* block) { return LoadWord(block->Keys.SpoolerStatus); }
uint32_t CompulsivePollingWord(const StatusManagerBlock* block) { return LoadWord(block->Keys.CompulsivePolling); }
uint32_t RunningPSSWord(const StatusManagerBlock* block) { return LoadWord(block->Keys.RunningPSS); }

int ReportedTrayIndex(const StatusManagerBlock* block, uint16_t id) {
    // The key holds a count word and then records of 12 bytes, each starting with its id, so
    // record 2 begins at byte 28. The loop does not stop at a match: the last record with the id
    // wins, as in ApplyPrinterConfig. The result -1 means not reported.
    const uint8_t* trays = block->Keys.PrinterBinConfig;
    int found = -1;
    for (int r = 0; r < RecordCount(trays, kMaxTrayRecords); ++r)
        if (LoadHalf(trays + 4 + 12 * r) == id) found = r;
    return found;
}

// Points into the stored key, so writing through it changes the block. The index is not checked,
// and the -1 of ReportedTrayIndex must not be passed on.
uint8_t* TrayRecord(StatusManagerBlock* block, int index) { return block->Keys.PrinterBinConfig + 4 + 12 * index; }

BOOL IsStatusManagerOpen(const UiContext* context) {
    return context->Status.hModule != nullptr && context->Status.hManager != 0 ? TRUE : FALSE;
}

// Judged by the stored SpoolerStatus. It reflects the last query, even when a new connection has
// been opened since.
BOOL IsConfigFromPrinter(const UiContext* context) {
    return (SpoolerStatusWord(&context->Status) & kSpoolerStatusFromPrinter) != 0 ? TRUE : FALSE;
}

BOOL OpenStatusManager(UiContext* context, uint32_t mode) {
    StatusManagerBlock* block = &context->Status;
    // An open connection is closed first and never reused, so a caller may ask for another mode
    // without closing it itself.
    if (IsStatusManagerOpen(context)) ReleaseManager(block);
    // The conditions run from cheap to costly, and the library is loaded last, when the model has
    // the agent and the printer a name.
    if (!ModelHasPrintAgent(context) || context->PrinterName == nullptr || !LoadManager(block)) {
        ReleaseManager(block);
        return FALSE;
    }
    auto open = reinterpret_cast<OpenManagerExWProc>(block->Entry[kEntryOpenManagerEx]);
    uint32_t handle = 0;
    // Success needs both the result 0 and a handle. The handle is stored only afterwards, so on
    // failure ReleaseManager sees none and just frees the library.
    if (open(context->PrinterName, u"", mode, &handle) != 0 || handle == 0) {
        ReleaseManager(block);
        return FALSE;
    }
    block->hManager = handle;
    return TRUE;
}

BOOL CloseStatusManager(UiContext* context) { return ReleaseManager(&context->Status); }

BOOL ReadStatusKey(UiContext* context, const WCHAR* key, void* buffer, uint32_t size) {
    // The buffer is cleared before anything can fail and again after a failed read, so the caller
    // finds either the answer or zeros. The keys stored in the block are not touched, which is the
    // difference from ReadOneKey.
    std::memset(buffer, 0, size);
    if (!IsStatusManagerOpen(context)) return FALSE;
    auto get = reinterpret_cast<GetPrinterStatusWProc>(GetProcAddress(context->Status.hModule, "GetPrinterStatusW"));
    uint32_t needed = 0;
    if (get == nullptr || get(context->Status.hManager, key, buffer, size, &needed) != 0) {
        std::memset(buffer, 0, size);
        return FALSE;
    }
    return TRUE;
}

// Works in two stages, chosen by RequestId. At 0 it opens a connection and either reads everything
// or leaves a refresh pending. Otherwise it completes that refresh and then reads. A return of 0
// also stands for failure and for waiting, so callers look at QueryFailed and RequestId.
uint32_t QueryPrinterInfo(StatusManagerBlock* block, HANDLE hPrinter, HWND window) {
    uint32_t result = 0;
    const auto fail = [&] {
        ReleaseManager(block);
        block->RequestId = 0;
        block->QueryFailed = TRUE;
        // The message is posted, not sent, so the dialog handles it after WM_INITDIALOG has
        // returned.
        if (window != nullptr) PostMessageW(window, kStatusFailedMessage, 0, 0);
        return 0u;
    };
    if (block->RequestId != 0) {
        // The reply to a refresh: complete it on the connection the request left open.
        const uint32_t request = block->RequestId;
        // Cleared before the completion is tried, so a failed reply does not leave the block
        // waiting for a request that is gone.
        block->RequestId = 0;
        auto complete = reinterpret_cast<ResSetPrinterStatusProc>(block->Entry[kEntryResSetPrinterStatus]);
        if (block->hModule == nullptr || block->hManager == 0 || complete == nullptr ||
            complete(block->hManager, request, &result) != 0) {
            // No message is posted here. The dialog called because of the reply and checks
            // QueryFailed itself.
            ReleaseManager(block);
            block->QueryFailed = TRUE;
            return 0;
        }
    } else {
        WCHAR printerName[kPrinterNameChars + 1] = {};
        auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(hPrinter, 2));
        if (info == nullptr || info->pPrinterName == nullptr) {
            FreeCoreBlock(info);
            return fail();
        }
        // The name is copied before the block that holds it is freed.
        CopyWideBounded(printerName, info->pPrinterName, kPrinterNameChars + 1);
        FreeCoreBlock(info);

        DWORD type = 0;
        DWORD needed = 0;
        CoreGetPrinterData(hPrinter, u"KVB_MSW10", &type, nullptr, 0, &needed);
        // A size of 0 means the printer has no KVB_MSW10 value stored. Together with the window
        // this picks the mode: short when there is no window and the value exists, watch
        // otherwise.
        const bool msw10Absent = needed == 0;
        const uint32_t mode = window != nullptr || msw10Absent ? kStatusOpenWatch : kStatusOpenShort;

        // A connection left from before would be lost when LoadManager overwrites the handle.
        ReleaseManager(block);
        if (!LoadManager(block)) return fail();
        auto open = reinterpret_cast<OpenManagerExWProc>(block->Entry[kEntryOpenManagerEx]);
        uint32_t handle = 0;
        if (open(printerName, u"", mode, &handle) != 0 || handle == 0) return fail();
        block->hManager = handle;

        // These two words decide whether a refresh is needed, so they are read ahead of the other
        // keys.
        ReadOneKey(block, u"SpoolerStatus", block->Keys.SpoolerStatus, 4);
        ReadOneKey(block, u"CompulsivePolling", block->Keys.CompulsivePolling, 4);
        // A refresh is worth asking for when the status comes from the printer itself and the
        // manager does not already hold it current.
        if ((SpoolerStatusWord(block) & kSpoolerStatusFromPrinter) != 0 &&
            (CompulsivePollingWord(block) & kPollingCurrent) == 0) {
            if (window != nullptr) {
                auto ask = reinterpret_cast<SetReqPrinterStatusMsgWProc>(block->Entry[kEntrySetReqPrinterStatusMsg]);
                uint32_t request = 0;
                if (ask(block->hManager, u"RefreshStatus", kRefreshKeyList.data(), kRefreshKeyListBytes, window,
                        kStatusReplyMessage, &request) != 0) {
                    // A refused request does not end the query: with RequestId at 0 the keys are
                    // still read below, and the handler of the posted message picks its text from
                    // them.
                    block->RequestId = 0;
                    PostMessageW(window, kStatusRefusedMessage, 0, 0);
                } else {
                    block->RequestId = request;
                }
            } else if (msw10Absent) {
                auto refresh = reinterpret_cast<SetPrinterStatusDirectWProc>(block->Entry[kEntrySetPrinterStatusDirect]);
                // Without a window there is nowhere to send a reply, so the refresh is ordered
                // directly and the keys are read straight after. Its result is not used.
                refresh(block->hManager, u"RefreshStatus", kRefreshKeyList.data(), kRefreshKeyListBytes);
            }
        }
        // While a refresh is pending the keys are not read and the connection stays open, because
        // the second call must complete the request on the same handle.
        if (block->RequestId != 0) {
            block->QueryFailed = FALSE;
            return 0;
        }
    }
    ReadAllKeys(block);
    block->QueryFailed = FALSE;
    ReleaseManager(block);
    return result;
}

// Works on the keys stored by the last query and does not ask the manager. FALSE means the
// configuration does not come from the printer; the group bit is then cleared and units, font and
// memory keep their values.
BOOL ApplyPrinterConfig(UiContext* context) {
    StatusManagerBlock* block = &context->Status;
    if (!IsConfigFromPrinter(context)) {
        SetGroupBit(context, false);
        return FALSE;
    }
    const uint32_t group = PrinterExtStatus(block) & kExtStatusGroupPrinter;
    DWORD stored = 0;
    DWORD type = 0;
    DWORD needed = 0;
    const bool readable =
        CoreGetPrinterData(context->hPrinter, u"GroupPrinter", &type, reinterpret_cast<BYTE*>(&stored), sizeof(stored),
                           &needed) == ERROR_SUCCESS &&
        type == REG_DWORD && needed == sizeof(stored);
    // The value is written only when it is missing, has another type or size, or differs, so an
    // unchanged printer is not written to at every start.
    if (!readable || stored != group)
        CoreSetPrinterData(context->hPrinter, u"GroupPrinter", REG_DWORD, reinterpret_cast<const BYTE*>(&group),
                           sizeof(group));
    SetGroupBit(context, group == kExtStatusGroupPrinter);

    // The last record of each tray id wins; hoppers stack, so hopper n counts only
    // when hoppers 1 to n-1 are reported.
    int trayIndex[std::size(kTraySlots)];
    // The value -1 means "not reported", because 0 is the index of a real record.
    std::fill(std::begin(trayIndex), std::end(trayIndex), -1);
    const uint8_t* trays = block->Keys.PrinterBinConfig;
    const int trayCount = RecordCount(trays, kMaxTrayRecords);
    for (int r = 0; r < trayCount; ++r) {
        const uint16_t id = LoadHalf(trays + 4 + 12 * r);
        for (size_t s = 0; s < std::size(kTraySlots); ++s)
            if (kTraySlots[s].id == id) trayIndex[s] = r;
    }
    // Goes upwards so that a gap spreads. With hoppers 1, 3 and 4 reported, hopper 2 is -1, which
    // makes 3 and then 4 into -1, and only hopper 1 counts.
    for (size_t h = 1; h < 4; ++h)
        if (trayIndex[h - 1] < 0) trayIndex[h] = -1;
    for (size_t s = 0; s < std::size(kTraySlots); ++s) {
        const TraySlot& slot = kTraySlots[s];
        // A record's value follows its id, two bytes further on. The 0 for a missing tray is never
        // stored, since ApplyUnit takes the default's value for a negative index.
        const uint16_t value = trayIndex[s] >= 0 ? LoadHalf(trays + 4 + 12 * trayIndex[s] + 2) : 0;
        ApplyUnit(context, slot.unit, trayIndex[s], value, value >= slot.validLow && value <= slot.validHigh);
    }
    // Has to follow the loop above, because it reads the Installed bits just written to the
    // working copy.
    CheckDefaultSource(context);

    // Both entries are spelled out. An element left out would start at 0 and point to the first
    // record as if it had been reported.
    int optionIndex[std::size(kOptionSlots)] = {-1, -1};
    const uint8_t* options = block->Keys.PrinterOptConfig;
    const int optionCount = RecordCount(options, kMaxOptionRecords);
    for (int r = 0; r < optionCount; ++r) {
        // Option records are 8 bytes long, not 12 as for trays, after the same kind of count word.
        const uint16_t id = LoadHalf(options + 4 + 8 * r);
        for (size_t s = 0; s < std::size(kOptionSlots); ++s)
            if (kOptionSlots[s].id == id) optionIndex[s] = r;
    }
    for (size_t s = 0; s < std::size(kOptionSlots); ++s) {
        const TraySlot& slot = kOptionSlots[s];
        const uint16_t value = optionIndex[s] >= 0 ? LoadHalf(options + 4 + 8 * optionIndex[s] + 2) : 0;
        ApplyUnit(context, slot.unit, optionIndex[s], value, value >= slot.validLow && value <= slot.validHigh);
    }

    const uint8_t* fonts = block->Keys.PrinterFontInfo;
    const auto fontCount = static_cast<int32_t>(LoadWord(fonts));
    // The count is read as a signed number, so a negative one gives no pass at all, like 0. The
    // font card then stays as it was in every copy.
    for (int i = 0; i < std::min<int32_t>(fontCount, kMaxFontIds); ++i) {
        const uint32_t id = LoadWord(fonts + 4 + 4 * i);
        if (std::find(std::begin(kFontCards), std::end(kFontCards), id) != std::end(kFontCards)) {
            // The first known card ends the search. With the ids 2773 and 4069, the first pass
            // writes the default and the second replaces it with 4069. If no id is known, the
            // default remains.
            SetAllCopies(context, &DriverPrivate::FontCard, id);
            break;
        }
        SetAllCopies(context, &DriverPrivate::FontCard, context->DefaultDevmode.Private.FontCard);
    }

    // Stored as reported, without a range. ReconcileWithDevice later compares it with the sizes
    // that allow collating.
    SetAllCopies(context, &DriverPrivate::MemoryKB, LoadWord(block->Keys.PrinterMemory));
    return TRUE;
}

// Fills one 12-byte tray record with its id and value and sets the other eight bytes to ones.
// Index 1 covers bytes 16 to 27. The count word in front is the caller's task, and the index is
// not checked against the buffer.
BOOL SetConfigRecord(uint8_t* record, int index, uint16_t id, uint16_t value) {
    uint8_t* entry = record + 4 + 12 * index;
    StoreHalf(entry, id);
    StoreHalf(entry + 2, value);
    StoreHalf(entry + 4, 0xFFFF);
    StoreHalf(entry + 6, 0xFFFF);
    StoreWord(entry + 8, 0xFFFFFFFFu);
    return TRUE;
}

BOOL SendPrinterConfig(UiContext* context) {
    // Pushes nothing when the printer reports for itself, since its own report is the better
    // source. The close after it also covers the case where the open succeeded and the last test
    // stopped the call.
    if (!OpenStatusManager(context, kStatusOpenShort) || !IsStatusManagerOpen(context) || IsConfigFromPrinter(context)) {
        CloseStatusManager(context);
        return FALSE;
    }
    // This entry is not one of the six that LoadManager demands, so a library without it still
    // serves queries, and just the push is given up.
    auto update =
        reinterpret_cast<UpdatePrinterStatusWProc>(GetProcAddress(context->Status.hModule, "UpdatePrinterStatusW"));
    if (update == nullptr) {
        CloseStatusManager(context);
        return FALSE;
    }
    const DriverDevmode& dm = context->WorkingDevmode;
    const uint32_t handle = context->Status.hManager;

    uint8_t trays[sizeof(StatusManagerKeys::PrinterBinConfig)] = {};
    uint32_t count = 0;
    bool chain = true;
    for (const TraySlot& slot : kTraySlots) {
        const bool hopper = slot.id <= 4;
        const bool installed = IsInstalled(dm, slot.unit);
        // Once a hopper is missing, chain stays false for the ones above. With hoppers 1 and 3
        // installed, hopper 1 alone is sent. This is the same rule ApplyPrinterConfig applies to a
        // report.
        if (hopper) chain = chain && installed;
        // The count rises only for a record that is written, so the records lie without gaps
        // whatever units are skipped.
        if (hopper ? chain : installed) SetConfigRecord(trays, static_cast<int>(count++), slot.id, dm.Private.Units[slot.unit].Value);
    }
    StoreWord(trays, count);
    // The length covers the count word and the used records, not the whole buffer: two trays make
    // 28 bytes.
    update(handle, u"PrinterBinConfig", trays, 4 + 12 * count);

    uint8_t options[sizeof(StatusManagerKeys::PrinterOptConfig)] = {};
    count = 0;
    for (const TraySlot& slot : kOptionSlots) {
        if (!IsInstalled(dm, slot.unit)) continue;
        // The old count gives the position and is raised afterwards, so the first option goes to
        // byte 4.
        uint8_t* entry = options + 4 + 8 * count++;
        StoreHalf(entry, slot.id);
        StoreHalf(entry + 2, slot.id);
        StoreWord(entry + 4, 0xFFFFFFFFu);
    }
    StoreWord(options, count);
    update(handle, u"PrinterOptConfig", options, 4 + 8 * count);

    uint8_t fonts[sizeof(StatusManagerKeys::PrinterFontInfo)] = {};
    // The resident font is always sent and a card is added when one is set, which makes 8 or 12
    // bytes.
    count = dm.Private.FontCard == 0 ? 1 : 2;
    StoreWord(fonts, count);
    StoreWord(fonts + 4, kResidentFontId);
    if (count == 2) StoreWord(fonts + 8, dm.Private.FontCard);
    update(handle, u"PrinterFontInfo", fonts, 4 + 4 * count);

    uint8_t memory[4] = {};
    StoreWord(memory, dm.Private.MemoryKB);
    update(handle, u"PrinterMemory", memory, sizeof(memory));

    CloseStatusManager(context);
    return TRUE;
}

// The context is null until WM_INITDIALOG has stored it, which is why the later cases test it. The
// dialog ends with 1 when a configuration was applied and with 0 in every other case.
INT_PTR InfoRetrievalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* context = reinterpret_cast<UiContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            context = reinterpret_cast<UiContext*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The dialog has no control to take the focus; it keeps it, so Esc reaches it.
            SetFocus(dialog);
            // Passing the dialog lets the query ask for a refresh and return at once. Otherwise
            // all keys are already read when it returns, and the branches below can decide
            // immediately.
            QueryPrinterInfo(&context->Status, context->hPrinter, dialog);
            if (context->Status.QueryFailed) return FALSE;  // message 1244 is on its way
            if (!IsConfigFromPrinter(context)) {
                EndRetrieval(dialog, context, 0);
            } else if ((CompulsivePollingWord(&context->Status) & kPollingCurrent) != 0) {
                const uint32_t status = PrinterStatusWord(&context->Status);
                if ((status & kStatusFailureBits) != 0) {
                    ShowStatusMessage(dialog, context, MessageForStatus(status));
                    EndRetrieval(dialog, context, 0);
                } else {
                    ApplyPrinterConfig(context);
                    EndRetrieval(dialog, context, 1);
                }
            } else if (context->Status.RequestId != 0) {
                // A manager that never answers must not hold the sheet for ever.
                SetTimer(dialog, kInfoRetrievalTimer, kInfoRetrievalTimeoutMs, nullptr);
            }
            return FALSE;  // the focus is set
        }
        case kStatusReplyMessage: {
            if (context == nullptr || context->Status.RequestId == 0) return TRUE;  // no refresh is waiting
            // The pending RequestId makes this call complete the refresh. No window is passed, so
            // a failure shows in QueryFailed and not as a further message.
            const uint32_t result = QueryPrinterInfo(&context->Status, context->hPrinter, nullptr);
            const uint32_t status = PrinterStatusWord(&context->Status);
            // All three conditions are needed: the query worked, the manager's result is 0 and the
            // printer reports no failure bit. The status word must be read after the query, which
            // fills the keys anew.
            if (!context->Status.QueryFailed && result == 0 && (status & kStatusFailureBits) == 0) {
                ApplyPrinterConfig(context);
                EndRetrieval(dialog, context, 1);
            } else {
                // After a failed query the stored status is an old one, so it does not choose the
                // text.
                ShowStatusMessage(dialog, context,
                                  context->Status.QueryFailed ? kStatusFailedText : MessageForStatus(status));
                EndRetrieval(dialog, context, 0);
            }
            return TRUE;
        }
        case kStatusRefusedMessage:
            if (context == nullptr) return TRUE;
            // The keys were read after the refusal, so their status can give a more exact reason
            // than the general text.
            ShowStatusMessage(dialog, context, MessageForStatus(PrinterStatusWord(&context->Status)));
            EndRetrieval(dialog, context, 0);
            return TRUE;
        case kStatusFailedMessage:
            if (context == nullptr) return TRUE;
            ShowStatusMessage(dialog, context, kStatusFailedText);
            EndRetrieval(dialog, context, 0);
            return TRUE;
        case WM_TIMER:
            // Other timers are left to the dialog manager. This one means that no reply came in
            // time, and the wait ends as a failure.
            if (context == nullptr || wParam != kInfoRetrievalTimer) return FALSE;
            ShowStatusMessage(dialog, context, kStatusFailedText);
            EndRetrieval(dialog, context, 0);
            return TRUE;
        case WM_COMMAND:
            // Esc gives up the wait: the pending connection is closed.
            if (context == nullptr || LOWORD(wParam) != IDCANCEL) return FALSE;
            // The result is 0 as after a failure, but no message is shown, since the user ended
            // the wait.
            EndRetrieval(dialog, context, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR RunInfoRetrievalDialog(UiContext* context, HWND owner) {
    // Returns the value given to EndDialog, or -1 from Windows when the dialog cannot be created.
    // Callers should therefore compare with 1 and not just test for a value other than 0.
    return DialogBoxParamW(UiModule(), MAKEINTRESOURCEW(kInfoRetrievalTemplate), owner, InfoRetrievalDialogProc,
                           reinterpret_cast<LPARAM>(context));
}
