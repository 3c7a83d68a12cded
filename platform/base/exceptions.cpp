// RaiseException: the exception unwinds to the nearest handler of StructuredException.
#include "platform/base/exceptions.h"

StructuredException::~StructuredException() = default;

QEL_API void RaiseException(DWORD code, DWORD flags, DWORD /*argumentCount*/, const ULONG_PTR* /*arguments*/) {
    throw StructuredException(code, flags);
}
