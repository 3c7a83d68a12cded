// The engine's surfaces: device surfaces that the driver draws itself, bitmaps with real
// pixels in engine or caller memory, their association with a device, locks, erasing.
// A surface record is kept simple (format, size, stride, bits, hooks, banding mark and
// owner device) so that the blt, halftone and rendering services can draw into it.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "platform/base/testing.h"
#include "platform/engine/ddi_internal.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

struct EngineSurface {
    SURFOBJ so;            // what EngLockSurface hands out
    FLONG createFlags;     // EngCreateBitmap's flags
    bool callerMemory;     // the bits are the caller's, not freed with the surface
    FLONG hooks;
    bool banding;
    long locks;
    bool deleted;          // the handle is gone; the record waits for its last unlock
};

// Bits per pixel of the formats that have pixels here.
struct FormatBits {
    ULONG format;
    ULONG bits;
};
constexpr FormatBits kFormatBits[] = {
    {BMF_1BPP, 1}, {BMF_4BPP, 4}, {BMF_8BPP, 8}, {BMF_16BPP, 16}, {BMF_24BPP, 24}, {BMF_32BPP, 32},
};

// cjBits is a ULONG, and a signed stride times the height must stay addressable.
constexpr uint64_t kMaxBitmapBytes = 0x7FFFFFFF;
// Engine bits asked for without zeroing get a pattern, so that code relying on zeroed
// bits shows it (as the engine's pool does).
constexpr BYTE kUnzeroedFill = 0xCD;
// Handles are numbers that are never reused, so a stale handle never names a new surface.
constexpr uintptr_t kFirstHandle = 0x5F000;
constexpr uintptr_t kHandleStep = 0x10;

std::mutex gSurfaceLock;
std::map<HSURF, EngineSurface*> gHandles;  // live handles
std::set<EngineSurface*> gRecords;         // every record not yet freed
uintptr_t gNextHandle = kFirstHandle;

// Bits per pixel of a format; 0 for a format without pixels here.
ULONG BitsPerPixel(ULONG format) {
    for (const FormatBits& entry : kFormatBits) {
        if (entry.format == format) return entry.bits;
    }
    return 0;
}

// The record of a live handle; the caller holds gSurfaceLock.
EngineSurface* FindSurface(HSURF hsurf) {
    auto it = gHandles.find(hsurf);
    return it == gHandles.end() ? nullptr : it->second;
}

// The record whose object this is; the caller holds gSurfaceLock.
EngineSurface* FindRecordOf(const SURFOBJ* pso) {
    if (pso == nullptr) return nullptr;
    for (EngineSurface* record : gRecords) {
        if (&record->so == pso) return record;
    }
    return nullptr;
}

// Frees a record and the engine's bits; the caller holds gSurfaceLock.
void FreeRecord(EngineSurface* record) {
    gRecords.erase(record);
    if (!record->callerMemory) std::free(record->so.pvBits);
    delete record;
}

// Gives a new record a handle and keeps it; the caller holds gSurfaceLock.
HSURF AddRecord(EngineSurface* record) {
    HSURF handle = reinterpret_cast<HSURF>(gNextHandle);
    gNextHandle += kHandleStep;
    record->so.hsurf = handle;
    gHandles[handle] = record;
    gRecords.insert(record);
    return handle;
}

// Sets `count` pixels of `bits` bits each (1 or 4) from pixel `first` of a row.
void FillPackedPixels(BYTE* row, int64_t first, int64_t count, ULONG bits, ULONG value) {
    const ULONG pixel = value & ((1u << bits) - 1);
    BYTE full = 0;
    for (ULONG shift = 0; shift < 8; shift += bits) full = static_cast<BYTE>(full | (pixel << shift));
    int64_t bit = first * bits;
    const int64_t end = (first + count) * bits;
    // Leading part of a byte, whole bytes, trailing part; the leftmost pixel is the
    // most significant.
    while (bit < end && bit % 8 != 0) {
        const int64_t inByte = bit % 8;
        const BYTE mask = static_cast<BYTE>(((1u << bits) - 1) << (8 - bits - inByte));
        row[bit / 8] = static_cast<BYTE>((row[bit / 8] & ~mask) | (full & mask));
        bit += bits;
    }
    const int64_t wholeBytes = (end - bit) / 8;
    if (wholeBytes > 0) {
        std::memset(row + bit / 8, full, static_cast<size_t>(wholeBytes));
        bit += wholeBytes * 8;
    }
    while (bit < end) {
        const int64_t inByte = bit % 8;
        const BYTE mask = static_cast<BYTE>(((1u << bits) - 1) << (8 - bits - inByte));
        row[bit / 8] = static_cast<BYTE>((row[bit / 8] & ~mask) | (full & mask));
        bit += bits;
    }
}

// Sets `count` pixels of whole bytes each (8 to 32 bits) from pixel `first` of a row.
void FillBytePixels(BYTE* row, int64_t first, int64_t count, ULONG bits, ULONG value) {
    const size_t bytes = bits / 8;
    BYTE pixel[4];
    for (size_t i = 0; i < 4; ++i) pixel[i] = static_cast<BYTE>(value >> (8 * i));
    BYTE* at = row + first * static_cast<int64_t>(bytes);
    if (bytes == 1) {
        std::memset(at, pixel[0], static_cast<size_t>(count));
        return;
    }
    for (int64_t i = 0; i < count; ++i, at += bytes) std::memcpy(at, pixel, bytes);
}

}  // namespace

// A surface that only the driver draws on: no bits, the format it resembles.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    if (standin::ShouldFail(standin::Service::EngCreateDeviceSurface)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (sizl.cx <= 0 || sizl.cy <= 0 || BitsPerPixel(iFormatCompat) == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = new (std::nothrow) EngineSurface{};
    if (record == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    record->so.dhsurf = dhsurf;
    record->so.sizlBitmap = sizl;
    record->so.iBitmapFormat = iFormatCompat;
    record->so.iType = STYPE_DEVICE;
    record->so.iUniq = 1;
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    return AddRecord(record);
}

// A bitmap with real pixels; the stride rules are in winddi_surfaces.h.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    if (standin::ShouldFail(standin::Service::EngCreateBitmap)) return nullptr;
    const ULONG bits = BitsPerPixel(iFormat);
    if (bits == 0 || sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0) return nullptr;
    const uint64_t rowBits = uint64_t{static_cast<uint32_t>(sizl.cx)} * bits;
    const uint64_t rowBytes = (rowBits + 7) / 8;
    const uint64_t stride = lWidth == 0 ? (rowBits + 31) / 32 * 4 : static_cast<uint64_t>(lWidth);
    if (stride < rowBytes || stride > kMaxBitmapBytes) return nullptr;
    const uint64_t total = stride * static_cast<uint32_t>(sizl.cy);
    if (total > kMaxBitmapBytes) return nullptr;

    auto* record = new (std::nothrow) EngineSurface{};
    if (record == nullptr) return nullptr;
    BYTE* buffer = static_cast<BYTE*>(pvBits);
    record->callerMemory = buffer != nullptr;
    if (buffer == nullptr) {
        buffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(total)));
        if (buffer == nullptr) {
            delete record;
            return nullptr;
        }
        std::memset(buffer, (fl & BMF_NOZEROINIT) != 0 ? kUnzeroedFill : 0, static_cast<size_t>(total));
    }
    const bool topDown = (fl & BMF_TOPDOWN) != 0;
    record->createFlags = fl;
    record->so.sizlBitmap = sizl;
    record->so.cjBits = static_cast<ULONG>(total);
    record->so.pvBits = buffer;
    record->so.pvScan0 = topDown ? buffer : buffer + (total - stride);
    record->so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
    record->so.iUniq = 1;
    record->so.iBitmapFormat = iFormat;
    record->so.iType = STYPE_BITMAP;
    record->so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_DONTCACHE));
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    return AddRecord(record);
}

// Makes the surface the device's: its SURFOBJ names the device and the driver's record.
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    if (standin::ShouldFail(standin::Service::EngAssociateSurface)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    EngineSurface* record = FindSurface(hsurf);
    DHPDEV dhpdev = nullptr;
    if (record == nullptr || !standin::engine::FindDevicePdev(hdev, &dhpdev)) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    record->so.hdev = hdev;
    record->so.dhpdev = dhpdev;
    record->hooks = flHooks;
    return TRUE;
}

// Marks a bitmap for banding; a device surface has no bits to band into.
BOOL EngMarkBandingSurface(HSURF hsurf) {
    if (standin::ShouldFail(standin::Service::EngMarkBandingSurface)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    EngineSurface* record = FindSurface(hsurf);
    if (record == nullptr || record->so.iType != STYPE_BITMAP) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    record->banding = true;
    return TRUE;
}

// The surface's object, with the driver record its device now has.
SURFOBJ* EngLockSurface(HSURF hsurf) {
    if (standin::ShouldFail(standin::Service::EngLockSurface)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    EngineSurface* record = FindSurface(hsurf);
    if (record == nullptr) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DHPDEV dhpdev = nullptr;
    if (record->so.hdev != nullptr && standin::engine::FindDevicePdev(record->so.hdev, &dhpdev)) {
        record->so.dhpdev = dhpdev;
    }
    ++record->locks;
    return &record->so;
}

// Releases one lock; a surface deleted meanwhile goes with its last lock.
void EngUnlockSurface(SURFOBJ* pso) {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    EngineSurface* record = FindRecordOf(pso);
    if (record == nullptr || record->locks == 0) return;
    --record->locks;
    if (record->locks == 0 && record->deleted) FreeRecord(record);
}

// Deletes the surface (and the engine's bits; a caller's bits stay the caller's).
BOOL EngDeleteSurface(HSURF hsurf) {
    if (standin::ShouldFail(standin::Service::EngDeleteSurface)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    EngineSurface* record = FindSurface(hsurf);
    if (record == nullptr) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    gHandles.erase(hsurf);
    record->deleted = true;
    if (record->locks == 0) FreeRecord(record);
    return TRUE;
}

// Fills the rectangle, cut to the bitmap, with a pixel value of the bitmap's format.
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (standin::ShouldFail(standin::Service::EngEraseSurface)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    EngineSurface* record = FindRecordOf(pso);
    const ULONG bits = record != nullptr ? BitsPerPixel(record->so.iBitmapFormat) : 0;
    if (record == nullptr || record->deleted || record->so.iType != STYPE_BITMAP || bits == 0 ||
        prcl == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SURFOBJ& so = record->so;
    const int64_t left = prcl->left < 0 ? 0 : prcl->left;
    const int64_t top = prcl->top < 0 ? 0 : prcl->top;
    const int64_t right = prcl->right > so.sizlBitmap.cx ? so.sizlBitmap.cx : prcl->right;
    const int64_t bottom = prcl->bottom > so.sizlBitmap.cy ? so.sizlBitmap.cy : prcl->bottom;
    if (left >= right || top >= bottom) return TRUE;
    auto* scan0 = static_cast<BYTE*>(so.pvScan0);
    for (int64_t y = top; y < bottom; ++y) {
        BYTE* row = scan0 + y * so.lDelta;
        if (bits < 8) {
            FillPackedPixels(row, left, right - left, bits, iColor);
        } else {
            FillBytePixels(row, left, right - left, bits, iColor);
        }
    }
    ++so.iUniq;
    return TRUE;
}

namespace standin::engine {

// Records not yet freed.
long LiveSurfaces() {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    return static_cast<long>(gRecords.size());
}

// Locks not yet released, over every record.
long LiveSurfaceLocks() {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    long locks = 0;
    for (const EngineSurface* record : gRecords) locks += record->locks;
    return locks;
}

// What the engine keeps of a live surface.
bool DescribeSurface(HSURF hsurf, SurfaceDescription* description) {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    const EngineSurface* record = FindSurface(hsurf);
    if (record == nullptr) return false;
    if (description != nullptr) {
        description->type = record->so.iType;
        description->format = record->so.iBitmapFormat;
        description->size = record->so.sizlBitmap;
        description->stride = record->so.lDelta;
        description->createFlags = record->createFlags;
        description->callerMemory = record->callerMemory;
        description->hooks = record->hooks;
        description->banding = record->banding;
        description->hdev = record->so.hdev;
    }
    return true;
}

// The hooks of a live surface.
FLONG SurfaceHooks(HSURF hsurf) {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    const EngineSurface* record = FindSurface(hsurf);
    return record != nullptr ? record->hooks : 0;
}

// The banding mark of a live surface.
bool IsBandingSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    const EngineSurface* record = FindSurface(hsurf);
    return record != nullptr && record->banding;
}

}  // namespace standin::engine
