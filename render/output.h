// The output writer: every byte for the printer goes through the device record's
// 4096-byte buffer to the spooler, and a failed spooler write silences the rest of
// the record's output.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct PrinterPdev;

// Longest text WriteNumbers sends in one call.
inline constexpr uint32_t kMaxNumbersText = 254;

// Empties the buffer without writing it: count 0, pointer at the start, capacity 4096.
void ResetOutputBuffer(PrinterPdev* pdev);
// Buffers or sends `count` bytes; FALSE once output has failed.
BOOL WriteOutput(PrinterPdev* pdev, const void* bytes, uint32_t count);
// WriteOutput of the text's bytes before its NUL.
BOOL WriteString(PrinterPdev* pdev, const char* text);
// Hands the pending bytes to the spooler; TRUE when nothing was pending, output had
// already failed, or the bytes were written whole.
BOOL FlushOutput(PrinterPdev* pdev);
// TRUE while every write reached the port; else FALSE with the last error of the write
// that failed (29 for a short one), for the calls that tell the engine the job failed.
BOOL OutputSucceeded(const PrinterPdev* pdev);
// The values in decimal joined by ','; FALSE with last error 111 when the text would
// be longer than 254 characters (nothing of the call is written).
BOOL WriteNumberList(PrinterPdev* pdev, const int32_t* values, uint32_t count);

// WriteNumbers (record, N, v1 ... vN): the list form of the command parameters. The
// values are taken as signed 32-bit numbers whatever integer type the caller has.
template <typename... Values>
BOOL WriteNumbers(PrinterPdev* pdev, uint32_t count, Values... values) {
    if constexpr (sizeof...(Values) == 0) {
        return WriteNumberList(pdev, nullptr, 0);
    } else {
        const int32_t list[] = {static_cast<int32_t>(values)...};
        return WriteNumberList(pdev, list, count < sizeof...(Values) ? count : sizeof...(Values));
    }
}
