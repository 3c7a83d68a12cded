// Fault injection and call counting for every service of the stand-in. The engine and
// spooler modules call ShouldFail too, from any thread, so the table is locked.
#include <array>
#include <mutex>

#include "platform/base/testing.h"

namespace standin {
namespace {

struct FaultState {
    long calls = 0;
    int countdown = 0;  // fail when it reaches zero; 0 means no planned fault
    bool always = false;
};

constexpr size_t kServiceCount = static_cast<size_t>(Service::Count_);

std::mutex g_faultLock;
std::array<FaultState, kServiceCount> g_faults;

// The slot of a service, or null for a value outside the enum.
FaultState* Slot(Service service) {
    const auto index = static_cast<size_t>(service);
    if (index >= kServiceCount) return nullptr;
    return &g_faults[index];
}

}  // namespace

// Makes the n-th call from now fail (1 = the next call); 0 cancels.
QEL_TESTING_API void FailAt(Service service, int n) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    if (FaultState* slot = Slot(service)) slot->countdown = n > 0 ? n : 0;
}

// Makes every call fail while on.
QEL_TESTING_API void FailAlways(Service service, bool on) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    if (FaultState* slot = Slot(service)) slot->always = on;
}

// Counts the call and tells whether it must fail.
QEL_TESTING_API bool ShouldFail(Service service) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    FaultState* slot = Slot(service);
    if (slot == nullptr) return false;
    ++slot->calls;
    if (slot->always) return true;
    if (slot->countdown > 0 && --slot->countdown == 0) return true;
    return false;
}

// Calls of a service since the last reset.
QEL_TESTING_API long CallCount(Service service) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    const FaultState* slot = Slot(service);
    return slot == nullptr ? 0 : slot->calls;
}

// Cancels every planned fault and clears every counter.
QEL_TESTING_API void ResetFaults() {
    std::lock_guard<std::mutex> lock(g_faultLock);
    g_faults.fill(FaultState{});
}

}  // namespace standin
