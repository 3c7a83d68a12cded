// Structured exceptions of the stand-in: RaiseException throws one as a C++ exception
// of this type, which a caller catches where Windows code would use __try/__except.
#pragma once

#include "platform/base/winbase.h"

class __attribute__((visibility("default"))) StructuredException {
public:
    StructuredException(DWORD code, DWORD flags) : code_(code), flags_(flags) {}
    virtual ~StructuredException();
    DWORD Code() const { return code_; }
    DWORD Flags() const { return flags_; }

private:
    DWORD code_;
    DWORD flags_;
};

inline constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;

// Raises the exception (the arguments are not kept); never returns.
QEL_API void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);
