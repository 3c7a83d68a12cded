// Print spooler services of the stand-in (the part of winspool the driver calls).
// Records that hold pointers are the project's own 64-bit records; every query that
// fills a caller's buffer follows the Windows pattern: a buffer that is too small (or
// none) fails with ERROR_INSUFFICIENT_BUFFER and reports the size needed, and the
// strings of a record are stored in the same buffer after the fixed records.
#pragma once

#include "platform/base/wintypes.h"

#define QEL_SPOOL_API extern "C" __attribute__((visibility("default")))

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    DWORD DesiredAccess;
};

inline constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
inline constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;

struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    DEVMODEW* pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;

struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};

struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // a list of names, each terminated, ending with an empty one
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;            // 1/1000 mm
    RECTL ImageableArea;   // 1/1000 mm
};

inline constexpr DWORD FORM_USER = 0x00000000;
inline constexpr DWORD FORM_BUILTIN = 0x00000001;
inline constexpr DWORD FORM_PRINTER = 0x00000002;

QEL_SPOOL_API BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
QEL_SPOOL_API BOOL ClosePrinter(HANDLE printer);
QEL_SPOOL_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                               LPDWORD needed);
QEL_SPOOL_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                     DWORD bufferSize, LPDWORD needed);
// The folder of the printer drivers of a server (pName NULL: this one) as a Windows
// path, level 1, in bytes with the terminator.
QEL_SPOOL_API BOOL GetPrinterDriverDirectoryW(LPWSTR serverName, LPWSTR environment, DWORD level,
                                              LPBYTE buffer, DWORD bufferSize, LPDWORD needed);
QEL_SPOOL_API BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                              LPDWORD needed, LPDWORD returned);
QEL_SPOOL_API BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form);
QEL_SPOOL_API BOOL DeleteFormW(HANDLE printer, LPWSTR formName);
// Both return a Windows error code (ERROR_SUCCESS on success) rather than BOOL.
QEL_SPOOL_API DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data,
                                    DWORD size, LPDWORD needed);
QEL_SPOOL_API DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data,
                                    DWORD size);
QEL_SPOOL_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written);

inline constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;

// Our 64-bit records, laid out as the caller's buffer holds them.
static_assert(sizeof(PRINTER_INFO_2W) == 136 && offsetof(PRINTER_INFO_2W, pDevMode) == 56 &&
              offsetof(PRINTER_INFO_2W, Attributes) == 104);
static_assert(sizeof(DRIVER_INFO_2W) == 48 && offsetof(DRIVER_INFO_2W, pDataFile) == 32);
static_assert(sizeof(DRIVER_INFO_3W) == 80 && offsetof(DRIVER_INFO_3W, pHelpFile) == 48);
static_assert(sizeof(FORM_INFO_1W) == 40 && offsetof(FORM_INFO_1W, Size) == 16 &&
              offsetof(FORM_INFO_1W, ImageableArea) == 24);

// Access: a handle opened without defaults has PRINTER_ACCESS_USE. Asking for
// PRINTER_ACCESS_ADMINISTER (as PRINTER_ALL_ACCESS does) fails with ERROR_ACCESS_DENIED when
// the caller may not change the printer, and SetPrinterDataW needs a handle opened with it.
// OpenPrinterW with no name opens the server: that handle serves the form calls only.
