// The device-font metrics records compiled into the library (resource type 200, one per
// font code), their loading for a device record, the library's string resources, and the
// small width and length helpers that the font queries share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/flavour.h"
#include "platform/engine/winddi.h"
#include "render/pdev.h"

// Resource types of the library: string blocks and device-font metrics.
inline constexpr INT kStringResourceType = 6;
inline constexpr INT kFontMetricsResourceType = flavour::kNt351 ? 258 : 200;
// Version word of every metrics record.
inline constexpr uint32_t kDeviceFontMetricsVersion = 0x10000;
// Strings of one string block.
inline constexpr uint32_t kStringsPerBlock = 16;

// The fixed head of a `DeviceFontMetrics` record; offsets are from the record's start.
struct DeviceFontMetricsHeader {
    uint32_t Size;                 // the whole record in bytes
    uint32_t Version;              // kDeviceFontMetricsVersion
    uint32_t Reserved1[2];
    int32_t FontBox[4];            // left, top, right, bottom in 1/1000 em
    int32_t Ascender;              // 1/1000 em
    uint32_t FaceNameOffset;       // 8-bit texts with terminators
    uint32_t FullNameOffset;
    uint32_t FamilyNameOffset;
    uint32_t SelectionCodeOffset;  // eight characters such as "06F1-004"
    uint32_t KerningPairCount;
    uint32_t KerningPairsOffset;   // FD_KERNINGPAIR, 6 bytes each
    uint32_t CharCount;            // n
    uint32_t WidthsOffset;         // n u16 advances in 1/1000 em, then the n codes
    uint32_t Reserved2;
    uint32_t IfiMetricsOffset;     // IFIMETRICS with its UTF-16 names after it
};
static_assert(sizeof(DeviceFontMetricsHeader) == 76);
static_assert(offsetof(DeviceFontMetricsHeader, FontBox) == 16);
static_assert(offsetof(DeviceFontMetricsHeader, Ascender) == 32);
static_assert(offsetof(DeviceFontMetricsHeader, FaceNameOffset) == 36);
static_assert(offsetof(DeviceFontMetricsHeader, SelectionCodeOffset) == 48);
static_assert(offsetof(DeviceFontMetricsHeader, KerningPairCount) == 52);
static_assert(offsetof(DeviceFontMetricsHeader, CharCount) == 60);
static_assert(offsetof(DeviceFontMetricsHeader, WidthsOffset) == 64);
static_assert(offsetof(DeviceFontMetricsHeader, IfiMetricsOffset) == 72);

// The header of a record, loaded byte by byte.
DeviceFontMetricsHeader ReadDeviceFontHeader(const void* record);
// Offset of the code table: after the n widths, on a 4-byte boundary.
uint32_t DeviceFontCodesOffset(const DeviceFontMetricsHeader& header);
// TRUE when `size` bytes hold a whole record: every section inside it and aligned, every
// text terminated, the IFIMETRICS and its names inside the record.
bool IsDeviceFontRecord(const void* bytes, uint32_t size);
// The IFIMETRICS inside a record that passed IsDeviceFontRecord.
const IFIMETRICS* DeviceFontIfiMetrics(const void* record);

// The metrics record of the model's i-th font (1-based) and the resource to give back
// with ReleaseModuleResource when the record goes: null when i is 0 or beyond the
// model's font count (error 87 in the user-mode library), or the resource is missing or
// malformed (nothing then kept).
const void* GetFont(const PrinterPdev* pdev, uint32_t i, HANDLE* resource);
// The same for a caller that keeps nothing to give back (the kernel-mode library).
const void* LoadDeviceFontResource(const PrinterPdev* pdev, uint32_t i);

// Entry `entry` of a string block of `size` bytes (16 counted strings) into buffer, as
// LoadDriverString: empty when the block ends before the entry or inside it.
uint32_t ReadBlockString(const void* block, uint32_t size, uint32_t entry, WCHAR* buffer, uint32_t n);

// The library's text of string id `id`, compiled in; null when it has none.
const char16_t* CompiledDriverString(uint32_t id);

// String resource `id` of the module into buffer: at most n - 1 characters, always
// terminated, empty when the string or its block is missing. Returns the characters
// copied. The user-mode library has no string resources and copies its compiled-in text.
uint32_t LoadDriverString(HANDLE module, uint32_t id, WCHAR* buffer, uint32_t n);

// The width of `code` in a record's tables of n codes and n u16 widths; when the code is
// missing, the width of 0x95, else of the space, else the first width; 0 when n is 0.
uint32_t GlyphWidthOfCode(const BYTE* codes, const void* widths, BYTE code, uint32_t n);

// The length of the vector (x, y) as the font queries measure transformed vectors: the
// exact length rounded up, at most 0x7FFFFFFF.
LONG ApproxVectorLength(LONG x, LONG y);
