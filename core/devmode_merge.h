// Turning device modes from applications, the spooler and other driver versions into a
// valid DriverDevmode: version conversion, the field-by-field merge with its
// normalisation, the effective device mode and the spooler's conversion service.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/devmode.h"
#include "core/model_data.h"
#include "platform/base/wintypes.h"

// The four numbers the conversion entry point passes: this driver's version and private
// size, and those of the NT 3.51 driver.
struct DriverVersionInfo {
    uint16_t DriverVersion;
    uint16_t PrivateSize;
    uint16_t Nt351DriverVersion;
    uint16_t Nt351PrivateSize;
};
static_assert(sizeof(DriverVersionInfo) == 8);

inline constexpr DriverVersionInfo kDriverVersionInfo = {kDriverVersionNt4, kPrivateSize, kDriverVersionNt351,
                                                         kPrivateSize};

// Modes of CommonConvertDevmode.
inline constexpr DWORD kConvertToCurrent = 1;
inline constexpr DWORD kConvertToNt351 = 2;
inline constexpr DWORD kConvertDriverDefault = 4;

// Results of CommonConvertDevmode.
inline constexpr LONG kConvertFailed = 0;
inline constexpr LONG kConverted = 1;
inline constexpr LONG kCallerBuildsDefault = 2;

// The dmSpecVersion a record's public size stands for: 0 for null; 0x320, 0x400 or
// 0x401 for 188, 212 or 220 bytes; else the record's own dmSpecVersion.
uint16_t GetDevmodeSpecVersion(const DEVMODEW* devmode);

// Copies the public and private parts of src into dst, each up to the smaller of the two
// sizes; dst keeps its own sizes and driver version. Returns the bytes copied, or -1 when
// either dmSpecVersion is 0.
int32_t ConvertDevmodeVersion(const DEVMODEW* src, DEVMODEW* dst);

// Merges an incoming record (null: nothing to merge) into target and normalises the
// private part. FALSE, with the target unchanged, when the work copy cannot be allocated
// or the record cannot be converted.
BOOL MergeDevmode(DriverDevmode* target, const DEVMODEW* incoming, const ModelData* model);
// The same for a record of which only `size` bytes are readable: sizes that the record
// claims beyond them are cut there; public fields that a short record lacks are not taken.
BOOL MergeDevmodeBytes(DriverDevmode* target, const void* bytes, size_t size, const ModelData* model);

// Brings every private field into its valid range: PagesPerSheet outside {1, 2, 4, 6,
// 8, 9, 16} -> 1, Zoom outside 10..400 -> 100, Density outside 1..5 -> 3, a sorter bin
// outside 1..10 -> 1; exactly one placement bit of Flags2 bits 0-3 (bit 0 when none or
// several); every text field terminated within its size; a panel text with a byte the
// operator panel cannot show (", ~, a double-byte lead byte, a control byte) is emptied
// and its display bit cleared; at most one of Flags2 bits 25 and 26 (25 wins).
void NormalizeDriverPrivate(DriverPrivate* priv);
// TRUE when NormalizeDriverPrivate would change nothing.
BOOL IsDriverPrivateNormal(const DriverPrivate* priv);

// The defaults, then the printer's default device mode, then the caller's record. FALSE
// when the defaults cannot be built (a model paper name that does not convert) or a
// record that is there cannot be merged (no work copy); out is then not to be used.
BOOL BuildEffectiveDevmode(DriverDevmode* out, const DEVMODEW* caller, HANDLE hPrinter, const WCHAR* deviceName,
                           const ModelData* model);

// Writes the working record into out in the layout of input (the smaller of the two
// sizes of each part), or whole when there is no input. TRUE on success.
BOOL ConvertDevmodeOut(const DriverDevmode* working, const DEVMODEW* input, DEVMODEW* out);

// The spooler's device-mode conversion: kConverted, kCallerBuildsDefault or
// kConvertFailed with the last error (122 with the needed size in *cb, else 87).
LONG CommonConvertDevmode(const WCHAR* printerName, const DEVMODEW* in, DEVMODEW* out, DWORD* cb, DWORD mode,
                          const DriverVersionInfo* info);


// TRUE when the first `size` bytes of a panel text (up to its NUL) are all bytes the
// operator panel can show: the rule NormalizeDriverPrivate applies.
BOOL IsPanelTextShowable(const char* text, size_t size);

// TRUE for a byte the operator panel can show: not the double quote, the tilde, a lead
// byte of a double-byte character or a control byte.
BOOL IsPanelTextByteShowable(unsigned char c);
