// The spooler's question before a job prints: can the job's device mode be printed on
// this printer as it stands?
#pragma once

#include "core/devmode.h"
#include "ui/entry.h"

// The spooler's query record (level 1). Both sizes are in bytes.
struct DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    WCHAR* pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
};

// Result texts (string ids) of the query.
inline constexpr UINT kQueryNoModel = 500;
inline constexpr UINT kQueryNoMemory = 501;
inline constexpr UINT kQueryPaperSize = 502;
inline constexpr UINT kQueryOrientation = 503;
inline constexpr UINT kQueryDuplex = 504;
inline constexpr UINT kQueryCollate = 505;
inline constexpr UINT kQueryTrueType = 506;
inline constexpr UINT kQueryColor = 507;
inline constexpr UINT kQuerySource = 508;
inline constexpr UINT kQueryScale = 509;
inline constexpr UINT kQueryCopies = 510;
inline constexpr UINT kQueryQuality = 511;

// The id of the first field the job asks for that the printer would print otherwise,
// or 0 when the job prints as asked. A field beyond the job's dmSize counts as not asked.
UINT CompareJobFields(const DEVMODEW* job, const DriverDevmode& effective);

// TRUE when the job prints as asked (or has no device mode); FALSE with the reason in
// pszErrorStr, and FALSE with error 87 for a null record.
QEL_UI_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
