// Critical sections: recursive locks, as a Windows critical section lets its owner
// enter again.
#include <mutex>

#include "platform/base/winbase.h"

namespace {

std::recursive_mutex* LockOf(CRITICAL_SECTION* cs) { return static_cast<std::recursive_mutex*>(cs->impl); }

}  // namespace

// Prepares a critical section for use.
QEL_API void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    if (cs != nullptr) cs->impl = new std::recursive_mutex;
}

// Waits for ownership; the owner may enter again.
QEL_API void EnterCriticalSection(CRITICAL_SECTION* cs) {
    if (cs != nullptr && cs->impl != nullptr) LockOf(cs)->lock();
}

// Releases one entry of the owner.
QEL_API void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    if (cs != nullptr && cs->impl != nullptr) LockOf(cs)->unlock();
}

// Frees an unowned critical section.
QEL_API void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    if (cs == nullptr) return;
    delete LockOf(cs);
    cs->impl = nullptr;
}
