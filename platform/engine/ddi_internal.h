// What the engine's drawing-side files share inside the module. Not exported.
#pragma once

#include <iconv.h>

#include <string>

#include "platform/engine/winddi.h"

namespace standin::engine {

// The ANSI code page the engine reports (EngGetCurrentCodePage).
UINT EngineAnsiCodePage();

// An iconv conversion between UTF-16LE and a Windows code page that closes itself.
class CodePageConverter {
public:
    // toUnicode: code page bytes to UTF-16LE; otherwise the reverse.
    CodePageConverter(UINT codePage, bool toUnicode);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts exactly the input into at most outSize bytes; the byte count, or -1 when
    // the input is not one whole convertible sequence or does not fit.
    long Convert(const void* in, size_t inSize, void* out, size_t outSize);

private:
    iconv_t cd_;
};

}  // namespace standin::engine

namespace standin::engine {

// TRUE when hdev is a live device of the engine; its driver record (BindDevicePdev,
// null until then) into *dhpdev.
bool FindDevicePdev(HDEV hdev, DHPDEV* dhpdev);

}  // namespace standin::engine
