// The settings store over the printer data values, and the graphics libraries' reads.
#include "core/printer_data.h"

#include "core/model_access.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "resources/subst_tables.h"

namespace {

// A flag value of the store: the DriverDevmode.Flags bit it holds in place and, for the
// three switches that have one, the default table created beside it.
struct FlagValue {
    const WCHAR* Name;
    uint32_t Bit;
    const WCHAR* TableName;
    uint32_t TableId;
};

// In the order in which they are created and written.
constexpr FlagValue kFlagValues[] = {
    {printer_data::kTTNear, devmode_flag::TTNear, printer_data::kTTSubstTable, kDefaultTTSubstTableId},
    {printer_data::kTHNear, devmode_flag::BrandNear, printer_data::kTHSubstTable, kDefaultTHSubstTableId},
    {printer_data::kOutPaperDef, devmode_flag::StdOutPaperTable, printer_data::kOutPaperTable,
     kDefaultOutPaperTableId},
    {printer_data::kJIS78, devmode_flag::Jis78, nullptr, 0},
    {printer_data::kCompatibleM, devmode_flag::CompatibleM, nullptr, 0},
    {printer_data::kForm, devmode_flag::OverlayInForce, nullptr, 0},
};
// The flag values that ReadDeviceSettings takes ("CompatibleM" and "Form" are read by
// ReadFormFlags).
constexpr uint32_t kReadFlagValueCount = 4;

// An option unit of the store: its value name, its index in DriverPrivate::Units and how
// the model shows that it has the unit (an input slot name or a model flag; neither for
// the manual tray, which no model reports).
struct UnitValue {
    const WCHAR* Name;
    uint32_t Index;
    const WCHAR* SlotName;
    uint32_t ModelFlag;
};

// In the order in which they are created, read and written.
constexpr UnitValue kUnitValues[] = {
    {printer_data::kHopper1, kUnitHopper1, u"ﾎｯﾊﾟ 1", 0},
    {printer_data::kHopper2, kUnitHopper2, u"ﾎｯﾊﾟ 2", 0},
    {printer_data::kHopper3, kUnitHopper3, u"ﾎｯﾊﾟ 3", 0},
    {printer_data::kHopper4, kUnitHopper4, u"ﾎｯﾊﾟ 4", 0},
    {printer_data::kMP, kUnitMP, u"MP", 0},
    {printer_data::kManual, kUnitManual, nullptr, 0},
    {printer_data::kMSF, kUnitMSF, u"ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ", 0},
    {printer_data::kDuplex, kUnitDuplex, nullptr, model_flag::DuplexDevice},
    {printer_data::kSorter, kUnitSorter, nullptr, model_flag::SorterDevice},
};
static_assert(sizeof(kUnitValues) / sizeof(kUnitValues[0]) == kUnitCount);

// Characters of one entry of EnumBinNames.
constexpr uint32_t kBinNameChars = 24;

// A unit pair as printer data holds it.
DWORD PackUnit(const UnitOption& unit) { return (DWORD{unit.Flags} << 16) | unit.Value; }

// A stored unit value as a pair; flag bits beyond the defined ones are dropped.
UnitOption UnpackUnit(DWORD stored) {
    return UnitOption{static_cast<uint16_t>((stored >> 16) & unit_flag::Defined),
                      static_cast<uint16_t>(stored & 0xFFFF)};
}

// Writes a REG_DWORD value, little-endian; a failed write is not reported.
void WriteDword(HANDLE hPrinter, const WCHAR* name, DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    CoreSetPrinterData(hPrinter, name, REG_DWORD, bytes, sizeof(bytes));
}

// Writes the value only when it is absent; it keeps whatever is stored otherwise.
// TRUE when the value was absent.
BOOL CreateDword(HANDLE hPrinter, const WCHAR* name, DWORD value) {
    if (PrinterDataSize(hPrinter, name) != 0) return FALSE;
    WriteDword(hPrinter, name, value);
    return TRUE;
}

// A default table of the library's resources (RCDATA); null when it has none. The
// kernel-mode library creates no printer data and carries no tables.
const BYTE* LoadDefaultTable(uint32_t id, DWORD* size) { return LoadCoreTable(id, size); }

// Copies a default table into printer data with the size its strings take.
void CreateTableFromResource(HANDLE hPrinter, const WCHAR* name, uint32_t id) {
    DWORD size = 0;
    const BYTE* table = LoadDefaultTable(id, &size);
    if (table == nullptr) return;
    const uint32_t stored = SubstResourceSize(table, size);
    if (stored == 0) return;
    CoreSetPrinterData(hPrinter, name, REG_BINARY, table, stored);
}

// Equality of a model slot name with a unit's slot name, as the flavour compares texts.
BOOL SlotNameEquals(const WCHAR* a, const WCHAR* b) { return CoreTextEquals(a, b); }

// The default device mode that the store compares against: the model's nick name and
// the paper the caller chooses.
void BuildDefaults(DriverDevmode* defaults, const ModelData* model, BOOL a4) {
    WCHAR nickName[32] = {};
    if (model != nullptr) CopyModelNickName(model, nickName, 32);
    nickName[31] = 0;
    SetDefaultDevmode(defaults, nickName, model, a4);
}

// A stored flag value's bit, or the default's when the value is absent or unreadable.
// Only the flag's own bit of the stored word counts.
uint32_t ReadFlagBit(HANDLE hPrinter, const WCHAR* name, uint32_t bit, uint32_t defaultFlags) {
    DWORD stored = 0;
    if (!ReadPrinterDword(hPrinter, name, &stored)) return defaultFlags & bit;
    return stored & bit;
}

// Puts one bit of a flag word to the value of `bit` masked from source.
void SetBit(uint32_t* flags, uint32_t bit, uint32_t source) { *flags = (*flags & ~bit) | (source & bit); }

}  // namespace

// Which units the model has.
BOOL FindModelUnits(const ModelData* model, BOOL present[kUnitCount]) {
    for (uint32_t i = 0; i < kUnitCount; ++i) present[i] = FALSE;
    if (model == nullptr) return FALSE;
    const uint32_t binCount = EnumBinNames(nullptr, model);
    const uint64_t bytes = uint64_t{binCount} * kBinNameChars * sizeof(WCHAR);
    if (binCount == 0 || bytes > 0xFFFFFFFFu) return FALSE;
    auto* names = static_cast<WCHAR(*)[kBinNameChars]>(AllocCoreBlock(static_cast<size_t>(bytes)));
    if (names == nullptr) return FALSE;
    EnumBinNames(names, model);
    const uint32_t modelFlags = ReadModelHeader(model).Flags;
    for (const UnitValue& unit : kUnitValues) {
        if (unit.ModelFlag != 0) {
            present[unit.Index] = (modelFlags & unit.ModelFlag) != 0;
            continue;
        }
        if (unit.SlotName == nullptr) continue;
        for (uint32_t i = 0; i < binCount && !present[unit.Index]; ++i) {
            // An entry may fill all 24 characters without a terminator.
            WCHAR name[kBinNameChars + 1] = {};
            for (uint32_t c = 0; c < kBinNameChars; ++c) name[c] = names[i][c];
            present[unit.Index] = SlotNameEquals(name, unit.SlotName);
        }
    }
    FreeCoreBlock(names);
    return TRUE;
}

// Size of a stored value; 0 when absent.
DWORD PrinterDataSize(HANDLE hPrinter, const WCHAR* name) {
    DWORD type = 0;
    DWORD needed = 0;
    CoreGetPrinterData(hPrinter, name, &type, nullptr, 0, &needed);
    return needed;
}

// A stored 4-byte value.
BOOL ReadPrinterDword(HANDLE hPrinter, const WCHAR* name, DWORD* value) {
    DWORD type = 0;
    DWORD needed = 0;
    BYTE bytes[4] = {};
    if (CoreGetPrinterData(hPrinter, name, &type, bytes, sizeof(bytes), &needed) != ERROR_SUCCESS) return FALSE;
    if (needed != sizeof(bytes)) return FALSE;
    *value = DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) | (DWORD{bytes[3]} << 24);
    return TRUE;
}

// Creates the absent device values of a new (or upgraded) printer.
BOOL InitDeviceSettingsDefaults(HANDLE hPrinter, const ModelData* model) {
    if (model == nullptr) return FALSE;
    DriverDevmode defaults;
    BuildDefaults(&defaults, model, DefaultPaperIsA4());
    const DriverPrivate& priv = defaults.Private;

    for (const FlagValue& flag : kFlagValues) {
        // A table is created only together with its switch, so a table that the user
        // deleted under an existing switch stays deleted.
        if (CreateDword(hPrinter, flag.Name, priv.Flags & flag.Bit) && flag.TableName != nullptr) {
            CreateTableFromResource(hPrinter, flag.TableName, flag.TableId);
        }
    }

    BOOL present[kUnitCount];
    if (!FindModelUnits(model, present)) return FALSE;
    for (const UnitValue& unit : kUnitValues) {
        const bool create = present[unit.Index] && unit.Index != kUnitManual;
        CreateDword(hPrinter, unit.Name, create ? PackUnit(priv.Units[unit.Index]) : 0);
    }

    CreateDword(hPrinter, printer_data::kFontCard, priv.FontCard);
    CreateDword(hPrinter, printer_data::kMemory, priv.MemoryKB);
    CreateDword(hPrinter, printer_data::kGroupPrinter, 0);
    return TRUE;
}

// Reads the device values into a device mode.
BOOL ReadDeviceSettings(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model) {
    if (model == nullptr) return FALSE;
    DriverDevmode defaults;
    BuildDefaults(&defaults, model, TRUE);
    DriverPrivate& priv = dm->Private;

    for (uint32_t i = 0; i < kReadFlagValueCount; ++i) {
        const FlagValue& flag = kFlagValues[i];
        SetBit(&priv.Flags, flag.Bit, ReadFlagBit(hPrinter, flag.Name, flag.Bit, defaults.Private.Flags));
    }

    BOOL present[kUnitCount];
    if (!FindModelUnits(model, present)) return FALSE;
    for (const UnitValue& unit : kUnitValues) {
        UnitOption pair = defaults.Private.Units[unit.Index];
        if (!present[unit.Index] || unit.Index == kUnitManual) pair = UnitOption{0, 0};
        DWORD stored = 0;
        // A unit the model lacks stays (0, 0) whatever printer data holds.
        if ((pair.Flags != 0 || pair.Value != 0) && ReadPrinterDword(hPrinter, unit.Name, &stored)) {
            pair = UnpackUnit(stored);
        }
        priv.Units[unit.Index] = pair;
    }

    DWORD stored = 0;
    priv.FontCard = ReadPrinterDword(hPrinter, printer_data::kFontCard, &stored) ? stored : defaults.Private.FontCard;
    priv.MemoryKB = ReadPrinterDword(hPrinter, printer_data::kMemory, &stored) ? stored : defaults.Private.MemoryKB;
    return TRUE;
}

// Writes back the device values that changed.
BOOL WriteDeviceSettings(HANDLE hPrinter, const DriverDevmode* dm) {
    if constexpr (flavour::kKernelMode) return TRUE;  // the graphics library never writes
    const DriverPrivate& priv = dm->Private;
    // Unchanged values are not written, so the spooler raises no change notice for them.
    auto update = [hPrinter](const WCHAR* name, DWORD value) {
        DWORD stored = 0;
        if (ReadPrinterDword(hPrinter, name, &stored) && stored == value) return;
        WriteDword(hPrinter, name, value);
    };
    for (const FlagValue& flag : kFlagValues) update(flag.Name, priv.Flags & flag.Bit);
    for (const UnitValue& unit : kUnitValues) update(unit.Name, PackUnit(priv.Units[unit.Index]));
    update(printer_data::kFontCard, priv.FontCard);
    update(printer_data::kMemory, priv.MemoryKB);
    return TRUE;
}

// "Form" and "CompatibleM" into the flags (the printer's own pages).
BOOL ReadFormFlags(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model) {
    DriverDevmode defaults;
    BuildDefaults(&defaults, model, TRUE);
    const uint32_t defaultFlags = defaults.Private.Flags;
    uint32_t& flags = dm->Private.Flags;
    SetBit(&flags, devmode_flag::OverlayInForce,
           ReadFlagBit(hPrinter, printer_data::kForm, devmode_flag::OverlayInForce, defaultFlags));
    SetBit(&flags, devmode_flag::CompatibleM,
           ReadFlagBit(hPrinter, printer_data::kCompatibleM, devmode_flag::CompatibleM, defaultFlags));
    return TRUE;
}

// "CompatibleM" into the flags, and into the snapshot too while no overlay is in force.
BOOL ReadFormFlagsEx(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model) {
    DriverDevmode defaults;
    BuildDefaults(&defaults, model, TRUE);
    const uint32_t defaultFlags = defaults.Private.Flags;
    const uint32_t form = ReadFlagBit(hPrinter, printer_data::kForm, devmode_flag::OverlayInForce, defaultFlags);
    const uint32_t compatible =
        ReadFlagBit(hPrinter, printer_data::kCompatibleM, devmode_flag::CompatibleM, defaultFlags);
    SetBit(&dm->Private.Flags, devmode_flag::CompatibleM, compatible);
    if (form == 0) SetBit(&dm->Private.SnapFlags[0], devmode_flag::CompatibleM, compatible);
    return TRUE;
}

// The device halftone information, only when it is whole.
BOOL GetCurDevHTInfo(HANDLE hPrinter, BYTE* buffer) {
    BYTE value[kDevHTInfoSize];
    DWORD type = 0;
    DWORD needed = 0;
    if (CoreGetPrinterData(hPrinter, printer_data::kCurDevHTInfo, &type, value, sizeof(value), &needed) !=
        ERROR_SUCCESS) {
        return FALSE;
    }
    if (needed != kDevHTInfoSize) return FALSE;
    for (DWORD i = 0; i < kDevHTInfoSize; ++i) buffer[i] = value[i];
    return TRUE;
}

// The "TTNear" switch.
BOOL GetTTNear(HANDLE hPrinter, DWORD* value) { return ReadPrinterDword(hPrinter, printer_data::kTTNear, value); }

// The stored TrueType substitution table, of exactly the size the caller measured.
BOOL GetTTSubstTable(HANDLE hPrinter, BYTE* buffer, DWORD size) {
    DWORD type = 0;
    DWORD needed = 0;
    if (CoreGetPrinterData(hPrinter, printer_data::kTTSubstTable, &type, buffer, size, &needed) != ERROR_SUCCESS) {
        return FALSE;
    }
    return needed == size;
}
