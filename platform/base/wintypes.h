// Basic Windows types, constants and plain records shared by every module of the
// stand-in and by the driver. Header only: nothing here needs a library.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using CHAR = char;
using WCHAR = char16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PULONG = ULONG*;
using PUSHORT = USHORT*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PSTR = char*;

using HANDLE = void*;
using HMODULE = void*;    // the load address of a module, as on Windows
using HINSTANCE = void*;
using HGLOBAL = void*;
using HRSRC = void*;
using HWND = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// All bits set, so it differs from null; a test for null does not catch a failed CreateFileW. The
// pointer cast cannot be a constant expression, hence const and not constexpr.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
// Also a possible low half of a real size of 4 GB or more, so the last error has to settle which
// one it is.
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
// Counts the terminator, leaving 259 characters for the path itself.
inline constexpr UINT MAX_PATH = 260;

// Last-error values the driver and the stand-in use.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;
inline constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
// GetUserNameW sets this when the buffer is short and reports the size needed; registry queries
// use ERROR_MORE_DATA for the same case.
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
// A module was found, but its entry routine returned FALSE.
inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
// Set by the version calls for every failure to get a version resource, including a file that will
// not load.
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
inline constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;

struct POINT {
    LONG x;
    LONG y;
};
using POINTL = POINT;

struct SIZE {
    LONG cx;
    LONG cy;
};
using SIZEL = SIZE;

// By Windows convention right and bottom lie just outside the area, so the width is right - left:
// 10 to 110 is 100 units.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using RECTL = RECT;

// Counts 100-nanosecond steps since 1601 in UTC, so one second is 10,000,000. Join the halves as
// (high << 32) | low; the struct is only 4-byte aligned, so it should not be read through a 64-bit
// pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Months run from 1 to 12 and the day of week from 0 for Sunday. The day of week sits before the
// day of the month, which matters when filling the record by position.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The public device-mode record up to dmPanningHeight (220 bytes). The driver's
// NT 3.51 flavour uses the first 188 bytes of the same layout.
struct DEVMODEW {
    // 32 characters with the terminator take 64 bytes, which puts dmSpecVersion at offset 64.
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // Size of the public part only; the driver's private data starts this many bytes from the
    // record's start and is dmDriverExtra bytes long.
    WORD dmSize;
    WORD dmDriverExtra;
    // DM_ bits naming the members that hold meaningful values; a member whose bit is clear should
    // be ignored.
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    // In tenths of a millimetre, as is the width: A4 is 2970 by 2100.
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    // Positive values are dots per inch and negative ones are predefined quality levels; when
    // dmYResolution is in use, this is the horizontal resolution.
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    // First member past the 188-byte prefix; code handed the shorter record must not touch it or
    // anything below.
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// These checks pin the binary layout. They rely on a 2-byte WCHAR, so a 4-byte wchar_t would break
// them, and a member inserted or resized would stop the build.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212);

// Single bits, combined with OR in dmFields: orientation, paper size and copies together give
// 0x103.
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_SCALE = 0x00000010;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_TTOPTION = 0x00004000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr DWORD DM_FORMNAME = 0x00010000;

inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;
inline constexpr SHORT DMPAPER_LETTER = 1;
inline constexpr SHORT DMPAPER_A3 = 8;
inline constexpr SHORT DMPAPER_A4 = 9;
inline constexpr SHORT DMPAPER_A5 = 11;
inline constexpr SHORT DMPAPER_B4 = 12;
inline constexpr SHORT DMPAPER_B5 = 13;
inline constexpr SHORT DMBIN_FORMSOURCE = 15;
// Start of the range for a driver's own paper sources; smaller numbers are the predefined ones.
inline constexpr SHORT DMBIN_USER = 256;

// Twelve 16-bit members without padding make the 24 bytes checked below; caSize carries that size.
// The gamma members are scaled so that 10000 means no correction.
struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// Registry value types used by printer data.
inline constexpr DWORD REG_NONE = 0;
// Sizes of such data are in bytes and normally include the terminator, so "A4" takes 6 bytes.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// The logical font record of the graphics interfaces (the engine's DEVINFO carries three).
struct LOGFONTW {
    // A negative height asks for a character height, a positive one for a cell height, and 0 for
    // the default.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, counterclockwise: 900 is a quarter turn.
    LONG lfEscapement;
    LONG lfOrientation;
    // On a scale to 1000, where 400 is normal and 700 bold; 0 leaves the choice open.
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Holds at most 31 characters and the terminator.
    WCHAR lfFaceName[32];
};
// Five LONGs and eight BYTEs put the face name at 28, and its 64 bytes bring the total to 92.
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfCharSet) == 23);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);
