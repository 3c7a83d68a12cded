// The printer data values of the system and the settings store: creating the device
// settings of a new printer, reading them into a device mode, writing back what changed,
// and the few reads of the graphics libraries.
#pragma once

#include <cstdint>

#include "core/devmode.h"
#include "core/model_data.h"
#include "platform/base/wintypes.h"

// ---- value names ----------------------------------------------------------------------
namespace printer_data {
// Flag values: a DWORD that holds its DriverDevmode.Flags bit in place.
inline constexpr const WCHAR* kTTNear = u"TTNear";
inline constexpr const WCHAR* kTHNear = u"THNear";
inline constexpr const WCHAR* kOutPaperDef = u"OutPaperDef";
inline constexpr const WCHAR* kJIS78 = u"JIS78";
inline constexpr const WCHAR* kCompatibleM = u"CompatibleM";
inline constexpr const WCHAR* kForm = u"Form";
// Unit values: (UnitOption.Flags << 16) | UnitOption.Value.
inline constexpr const WCHAR* kHopper1 = u"Hopper1";
inline constexpr const WCHAR* kHopper2 = u"Hopper2";
inline constexpr const WCHAR* kHopper3 = u"Hopper3";
inline constexpr const WCHAR* kHopper4 = u"Hopper4";
inline constexpr const WCHAR* kMP = u"MP";
inline constexpr const WCHAR* kManual = u"Manual";
inline constexpr const WCHAR* kMSF = u"MSF";
inline constexpr const WCHAR* kDuplex = u"Duplex";
inline constexpr const WCHAR* kSorter = u"Sorter";
inline constexpr const WCHAR* kFontCard = u"FontCard";
inline constexpr const WCHAR* kMemory = u"Memory";
inline constexpr const WCHAR* kGroupPrinter = u"GroupPrinter";
// Tables in the SubstTable layout.
inline constexpr const WCHAR* kTTSubstTable = u"TTSubstTable";
inline constexpr const WCHAR* kTHSubstTable = u"THSubstTable";
inline constexpr const WCHAR* kOutPaperTable = u"OutPaperTable";
// Values that other parts of the system own.
inline constexpr const WCHAR* kCurDevHTInfo = u"CurDevHTInfo";
inline constexpr const WCHAR* kFormHistory = u"FormHistory";
inline constexpr const WCHAR* kPermission = u"Permission";
inline constexpr const WCHAR* kAddForms = u"AddForms";
inline constexpr const WCHAR* kAddVTRX2Form = u"AddVTRX2Form";
inline constexpr const WCHAR* kKVB_MSW10 = u"KVB_MSW10";
}  // namespace printer_data

// Size of the stored device halftone information.
inline constexpr DWORD kDevHTInfoSize = 132;

// ---- the unit-presence test ---------------------------------------------------------

// Which option units the model has, by unit index (kUnitHopper1 ...): hoppers, MP and
// the multi-sheet feeder by the model's input slot names, duplex and sorter by the model
// flags, the manual tray never. FALSE when the slot-name buffer cannot be allocated.
BOOL FindModelUnits(const ModelData* model, BOOL present[kUnitCount]);

// ---- plain reads ---------------------------------------------------------------------

// Size of a stored value from a size query without a buffer; 0 when it is absent.
DWORD PrinterDataSize(HANDLE hPrinter, const WCHAR* name);
// A stored value of exactly 4 bytes; FALSE when absent, unreadable or of another size.
BOOL ReadPrinterDword(HANDLE hPrinter, const WCHAR* name, DWORD* value);

// ---- the settings store ----------------------------------------------------------------

// Creates every device value that is absent with its default; existing values stay.
// FALSE when the slot-name buffer cannot be had (the values before the units are written).
BOOL InitDeviceSettingsDefaults(HANDLE hPrinter, const ModelData* model);
// Reads the device values into dm (flags, units the model has, font card, memory).
// FALSE when the slot-name buffer cannot be had (the flags are read by then).
BOOL ReadDeviceSettings(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model);
// Writes the device values of dm that differ from the stored ones (or are absent). TRUE.
BOOL WriteDeviceSettings(HANDLE hPrinter, const DriverDevmode* dm);
// "Form" into Flags bit 31 and "CompatibleM" into Flags bit 3 (the printer's own pages).
BOOL ReadFormFlags(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model);
// "CompatibleM" into Flags bit 3, and also into SnapFlags bit 3 when "Form" is 0.
BOOL ReadFormFlagsEx(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model);

// ---- reads of the graphics libraries --------------------------------------------------

// "CurDevHTInfo" into buffer[132]; TRUE only when the value is exactly 132 bytes (the
// buffer is left alone otherwise).
BOOL GetCurDevHTInfo(HANDLE hPrinter, BYTE* buffer);
// "TTNear"; TRUE when a 4-byte value was read.
BOOL GetTTNear(HANDLE hPrinter, DWORD* value);
// "TTSubstTable" into buffer; TRUE when the value was read and is exactly size bytes.
BOOL GetTTSubstTable(HANDLE hPrinter, BYTE* buffer, DWORD size);
