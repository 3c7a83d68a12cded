// The device record's life: DrvEnablePDEV makes it (model data, device mode, paper and
// page geometry, device information, device fonts), DrvDisablePDEV frees it.
#pragma once

#include <cstdint>

#include "core/model_data.h"
#include "platform/engine/winddi.h"

struct PrinterPdev;

// Sets the state of a fresh record; FALSE only when the substitution pairs cannot be
// allocated.
BOOL InitPdev(PrinterPdev* pdev, DEVMODEW* pdm, LPWSTR pwszDeviceName);
// Frees everything the record owns, the record itself last.
void FreePdev(PrinterPdev* pdev);
// TRUE when the size query of "TTSubstTable" reports a size that is not 0.
BOOL QueryTTSubstTableSize(HANDLE hPrinter, DWORD* size);
// TRUE when a model font of this code is offered to the engine: every font but the card
// faces (codes 33 to 56), of which only the installed card's eight are offered.
bool IsDeviceFontOffered(uint32_t code, uint32_t fontCard);
// Number of the model's fonts that are offered with this font card.
uint32_t CountOfferedFonts(const ModelData* model, uint32_t fontCard);
