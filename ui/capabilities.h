// The spooler's questions to the library without a window: what the printer can do
// (the device-capability indexes) and the conversion of device modes between driver
// versions.
#pragma once

#include "core/forms.h"
#include "core/model_data.h"
#include "ui/entry.h"

// Device-capability indexes the library answers (the platform's numbering).
inline constexpr WORD DC_FIELDS = 1;
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_MINEXTENT = 4;
inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
inline constexpr WORD DC_SIZE = 8;
inline constexpr WORD DC_EXTRA = 9;
inline constexpr WORD DC_VERSION = 10;
inline constexpr WORD DC_DRIVER = 11;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;
inline constexpr WORD DC_FILEDEPENDENCIES = 14;
inline constexpr WORD DC_TRUETYPE = 15;
inline constexpr WORD DC_PAPERNAMES = 16;
inline constexpr WORD DC_ORIENTATION = 17;
inline constexpr WORD DC_COPIES = 18;
// The first index the library does not know (DC_BINADJUST and after: collate, n-up, ...).
inline constexpr WORD kFirstUnknownCapability = 19;

// DC_TRUETYPE's answer bits.
inline constexpr DWORD DCTT_BITMAP = 0x1;
inline constexpr DWORD DCTT_SUBDEV = 0x4;

// The first bin name DC_BINNAMES gives (string id).
inline constexpr UINT kAutomaticBinText = 204;

inline constexpr DWORD kCapabilityFailed = 0xFFFFFFFFu;

// The smallest (DC_MINEXTENT) or largest (DC_MAXEXTENT) form width and height among the
// forms, each on its own, in 0.1 mm, into out when given; returns the form count.
DWORD GetFormSizeLimit(POINT* out, const ModelData* model, const SpoolerFormList* forms, DWORD count, WORD index);

QEL_UI_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, WCHAR* deviceName, WORD index, void* output,
                                          DEVMODEW* devmode);
QEL_UI_EXPORT BOOL DrvConvertDevMode(WCHAR* printerName, DEVMODEW* input, DEVMODEW* output, DWORD* size,
                                     DWORD mode);
