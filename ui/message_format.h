// The library's small text formatter: literal characters and directives that insert a
// string-table text, a string, a character or a number, into a caller's buffer that may
// be too small, with the length the whole text needs.
#pragma once

#include <cstdarg>

#include "ui/ui_platform.h"

// Formats into buffer (size characters, the terminator included); a null buffer or a
// size of 0 only counts. *needed (when given) receives the whole text's length plus one.
// Directives: %! string-table text of `module` by id, %s UTF-16 string (null: one blank),
// %c one character, %d %u %x %X 32-bit numbers; % before any other character gives that
// character. %s takes a pointer, every other directive a 32-bit value. Returns the
// characters written, without the terminator.
int FormatMessageText(HMODULE module, WCHAR* buffer, DWORD size, DWORD* needed, const WCHAR* format, ...);
int FormatMessageTextV(HMODULE module, WCHAR* buffer, DWORD size, DWORD* needed, const WCHAR* format,
                       va_list arguments);
