// The spooler's form list and the matching of a device mode's paper against it. A
// paper id is the 1-based position of a form in the list.
#pragma once

#include <cstdint>

#include "core/devmode.h"
#include "core/model_data.h"
#include "platform/spooler/winspool.h"

// The level-1 form enumeration in the spooler's order: an array of FORM_INFO_1W (with
// the names after it in the same block) and its count.
using SpoolerFormList = FORM_INFO_1W;

// Form names are read within this many characters (the user interface keeps them in
// 64-character fields; dmFormName has 32).
inline constexpr uint32_t kFormNameChars = 64;
inline constexpr uint32_t kDevmodeFormNameChars = 32;

// The printer's forms, or null (no list, or a spooler that failed). The caller frees the
// list with FreeSpoolerForms.
SpoolerFormList* EnumSpoolerForms(HANDLE hPrinter, DWORD* count);
void FreeSpoolerForms(SpoolerFormList* forms);

// Resolves the device mode's paper by paper id, form name or size (within 1 mm), else A4.
// TRUE when a spooler form matched; FALSE after the A4 fallback or when the spooler gave
// no forms (the device mode then stays as it was). dmFields is left alone.
BOOL MatchDevmodeForm(HANDLE hPrinter, DriverDevmode* dm, const ModelData* model);

// Hundredths of an inch to whole millimetres, rounded half up on the first decimal.
uint16_t HundredthsInchToMm(uint32_t hundredths);
