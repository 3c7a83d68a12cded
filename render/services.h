// The platform services the rendering code takes from its host, one set per library:
// engine services in the kernel-mode NT 4.0 library (services_engine.cpp), Win32 and
// spooler services in the user-mode NT 3.51 library (services_win32.cpp). Shared render
// files call these and never an engine memory, error, spooler, resource, lock, clock or
// code-page service directly. The last error is core's (CoreLastError/SetCoreLastError).
#pragma once

#include <cstdint>

#include "core/model_data.h"
#include "core/services.h"
#include "platform/engine/winddi.h"

struct PrinterPdev;
struct BlockPool;

// ---- the record's memory -----------------------------------------------------------------
// The record's own allocator: engine pool blocks, or the record's private Win32 heap
// (which DrvDisablePDEV destroys whole). Null over 4 GB or when there is no memory.
// A record made without a pool (a test fixture) falls back to local memory.
void* AllocRecordMem(const PrinterPdev* pdev, uint64_t bytes, bool zeroed);
void FreeRecordMem(const PrinterPdev* pdev, void* block);

// Work areas larger than pool blocks are usually worth (the banding rotation area): user
// memory of the engine, the record's heap in the user-mode library.
void* AllocWorkArea(const PrinterPdev* pdev, uint64_t bytes);
void FreeWorkArea(const PrinterPdev* pdev, void* area);

// The record's pool: the head of a chain of engine blocks, or a private heap that holds
// the head itself. Every block is zeroed; FreeBlockPool releases all that remain.
BlockPool* CreateBlockPool();
void* PoolAlloc(BlockPool* pool, uint32_t bytes);
// Takes one block back; a pointer that is not the pool's is ignored.
void PoolFree(BlockPool* pool, void* payload);
void FreeBlockPool(BlockPool* pool);

// Memory that lives as long as the library is loaded (the glyph sets), zeroed.
void* AllocDriverMem(uint64_t bytes, ULONG tag);
void FreeDriverMem(void* block);

// ---- output, resources, module -----------------------------------------------------------
// Hands `count` bytes to the spooler for the record's printer.
BOOL WriteToSpooler(const PrinterPdev* pdev, const void* bytes, DWORD count, DWORD* written);

// Resource `id` of `type` in `module` and its size; null when it is not there.
const void* FindModuleResource(HANDLE module, int id, int type, ULONG* size);
// The same for a resource the record keeps: *resource is what ReleaseModuleResource gives
// back (null, and nothing to give back, in the kernel-mode library). A resource that is
// loaded but cannot be locked is given back at once.
const void* LoadModuleResource(HANDLE module, int id, int type, ULONG* size, HANDLE* resource);
void ReleaseModuleResource(HANDLE resource);

// The model data of the record's printer, read under the library's model lock: the
// printer-data file the engine names through the cache-backed loader, or (user-mode
// library) the model description file the engine passes in place of its device handle,
// read whole, its name copied into pdev->pwszModelFile. Null on failure.
ModelData* ReadRecordModel(PrinterPdev* pdev, HDEV hdev);

// The library's module as the device record reads it (resources) and its release.
HANDLE LoadDriverModule(HDEV hdev, HANDLE printer);
void FreeDriverModule(HANDLE module);

// Marks the page bitmap as one the engine bands; the NT 3.51 engine does not band, so
// there the bitmap stays a plain whole-page one.
BOOL MarkBandingSurface(HBITMAP bitmap);

// ---- locks -------------------------------------------------------------------------------
// A mutual-exclusion lock of the library: an engine semaphore or a critical section.
HSEMAPHORE CreateDriverLock();
void DeleteDriverLock(HSEMAPHORE lock);
void AcquireDriverLock(HSEMAPHORE lock);
void ReleaseDriverLock(HSEMAPHORE lock);

// ---- clock, code pages, arithmetic -------------------------------------------------------
// The date the job header states (year and month are what it reads): the local time in
// the NT 4.0 library, the system time in the NT 3.51 one.
void ReadJobDate(ENG_TIME_FIELDS* now);
// The time field of the job identifier: milliseconds since local midnight, or the tick
// count (milliseconds since the system started).
uint32_t JobIdTimeValue();
// The machine's own name for the job identifier where the host reports it (FALSE where
// it comes from the device mode instead). `chars` counts the buffer, terminator included.
BOOL ReadComputerName(WCHAR* buffer, DWORD chars);

// UTF-16 to the ANSI code page, at most maxBytes, nothing terminated.
void UnicodeToAnsiN(char* out, ULONG maxBytes, ULONG* written, const WCHAR* in, ULONG inBytes);
// The ANSI code page of the system.
USHORT AnsiCodePage();
// a * b / c in 64 bits rounded to nearest; -1 for a zero divisor or a result over 32 bits.
LONG MulDivide(LONG a, LONG b, LONG c);

// ---- the user-mode library only -----------------------------------------------------------
// The library's module handle: kept by the library's entry routine, else found through the
// printer's driver path when a record is first enabled.
void SetLibraryModule(HMODULE module);
HMODULE LibraryModule();
