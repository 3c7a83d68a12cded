// The form overlay: the check of the form file when a device record is set up (the
// form's paper, bin and orientation taken into the job's device mode), and the
// registration of the overlay with the printer at the page set-up, its data copied from
// the file between the start and end commands and followed by the settings the form
// file carries. The header is read once, at the check, and kept in the device record;
// the send maps the file again only for its data.
#pragma once

#include <cstdint>

#include "core/devmode.h"
#include "core/form_file_header.h"
#include "core/model_data.h"
#include "platform/base/wintypes.h"

struct PrinterPdev;

// Overlay paper code when the header's pair of paper bits is not listed.
inline constexpr uint32_t kOverlayDefaultPaper = 9;

// Sets DriverDevmode.Flags bit 31 when the overlay is asked for and usable, else clears
// it; OverlayStatus is set anew with the reasons of a failed check.
void CheckOverlaySettings(PrinterPdev* pdev, HANDLE hPrinter, DriverDevmode* dm, const ModelData* model);
// TRUE when the overlay is asked for and its file passed; a failed check clears
// OverlayFlags bit 0, so nothing of the overlay is sent in the job.
BOOL CheckOverlayForm(PrinterPdev* pdev, DriverDevmode* dm, HANDLE hPrinter, const ModelData* model);
// Reads the file's header into the device record; TRUE when it is a form file for a
// paper the model knows. Sets the OverlayStatus bits of what failed.
BOOL ReadOverlayHeader(PrinterPdev* pdev, const char* path, DriverDevmode* dm, const ModelData* model);
// "ORV", description language 2 and format version 1.0.
BOOL IsOverlayHeaderValid(const FormFileHeader* header);
// The paper code of the form's paper bits and the print paper's; `fallback` for a pair
// the table does not list.
uint32_t OverlayPaperCode(uint32_t formBits, uint32_t printBits, uint32_t fallback);
// TRUE when the model has a page size named as the paper code.
BOOL MatchOverlayForm(HANDLE hModule, uint32_t code, const ModelData* model);
// Takes the kept header's paper, bin, printable area and (with OverlayFlags bit 2)
// orientation into the device mode; FALSE when the record keeps no checked header.
BOOL ApplyOverlayHeader(PrinterPdev* pdev, HANDLE hPrinter, DriverDevmode* dm, const ModelData* model,
                        const char* path);
// TRUE when `name` (the overlay file's name without its extension) is a device name
// the system opens a device for: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any
// case, with or without an extension.
bool IsDeviceFileName(const char* name);

// Registers the overlay with the printer; FALSE (nothing written) when the check failed.
BOOL SendOverlay(PrinterPdev* pdev);
// The first `width` bytes of a header field, ending early at a byte that is not
// printable ASCII (NUL included); a width of 63 or more writes nothing.
void WriteCountedField(PrinterPdev* pdev, const char* field, uint32_t width);
