// Engine semaphores: recursive mutexes, as the engine's may be acquired again by the
// thread that holds them.
#include <atomic>
#include <mutex>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

std::atomic<long> gLiveSemaphores{0};

struct EngineSemaphore {
    std::recursive_mutex mutex;
};

EngineSemaphore* FromHandle(HSEMAPHORE hsem) { return static_cast<EngineSemaphore*>(hsem); }

}  // namespace

// Makes a semaphore; NULL when the engine is out of resources.
HSEMAPHORE EngCreateSemaphore() {
    if (standin::ShouldFail(standin::Service::EngCreateSemaphore)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ++gLiveSemaphores;
    return new EngineSemaphore;
}

// Waits for the semaphore; the holder may acquire it again.
void EngAcquireSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) FromHandle(hsem)->mutex.lock();
}

// Gives back one acquisition.
void EngReleaseSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) FromHandle(hsem)->mutex.unlock();
}

// Destroys a semaphore that nobody holds.
void EngDeleteSemaphore(HSEMAPHORE hsem) {
    if (hsem == nullptr) return;
    delete FromHandle(hsem);
    --gLiveSemaphores;
}

namespace standin::engine {

long LiveSemaphores() { return gLiveSemaphores.load(); }

}  // namespace standin::engine
