// The engine's device handles (the job player's per-device records), the file names
// the engine reports for them, and the driver's record the engine keeps for each.
#include <mutex>
#include <new>
#include <set>

#include "platform/base/testing.h"
#include "platform/engine/ddi_internal.h"
#include "platform/engine/player.h"

namespace {

struct DeviceRecord {
    HANDLE printer;
    std::u16string driverFile;
    std::u16string dataFile;
    DHPDEV dhpdev = nullptr;  // the driver's record, once the engine has it
};

std::mutex gDeviceLock;
std::set<DeviceRecord*> gDevices;

// The record behind a handle the engine made; null for anything else.
DeviceRecord* FindDevice(HDEV hdev) {
    std::lock_guard<std::mutex> lock(gDeviceLock);
    auto it = gDevices.find(static_cast<DeviceRecord*>(hdev));
    return it == gDevices.end() ? nullptr : *it;
}

}  // namespace

namespace standin::engine {

HDEV CreateDevice(HANDLE printer, const std::u16string& driverFile, const std::u16string& dataFile) {
    auto* record = new (std::nothrow) DeviceRecord{printer, driverFile, dataFile};
    if (record == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(gDeviceLock);
    gDevices.insert(record);
    return record;
}

void DeleteDevice(HDEV hdev) {
    std::lock_guard<std::mutex> lock(gDeviceLock);
    auto it = gDevices.find(static_cast<DeviceRecord*>(hdev));
    if (it == gDevices.end()) return;
    delete *it;
    gDevices.erase(it);
}

long LiveDevices() {
    std::lock_guard<std::mutex> lock(gDeviceLock);
    return static_cast<long>(gDevices.size());
}

// Keeps the driver's record of a device; a handle that is not a device is ignored.
void BindDevicePdev(HDEV hdev, DHPDEV dhpdev) {
    std::lock_guard<std::mutex> lock(gDeviceLock);
    auto it = gDevices.find(static_cast<DeviceRecord*>(hdev));
    if (it != gDevices.end()) (*it)->dhpdev = dhpdev;
}

// The driver's record of a live device.
bool FindDevicePdev(HDEV hdev, DHPDEV* dhpdev) {
    std::lock_guard<std::mutex> lock(gDeviceLock);
    auto it = gDevices.find(static_cast<DeviceRecord*>(hdev));
    if (it == gDevices.end()) return false;
    if (dhpdev != nullptr) *dhpdev = (*it)->dhpdev;
    return true;
}

}  // namespace standin::engine

// The graphics library's own file, for EngLoadModule of its resources.
LPWSTR EngGetDriverName(HDEV hdev) {
    if (standin::ShouldFail(standin::Service::EngGetDriverName)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DeviceRecord* record = FindDevice(hdev);
    if (record == nullptr || record->driverFile.empty()) {
        EngSetLastError(record == nullptr ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return record->driverFile.data();
}

// The printer's model description file.
LPWSTR EngGetPrinterDataFileName(HDEV hdev) {
    if (standin::ShouldFail(standin::Service::EngGetPrinterDataFileName)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DeviceRecord* record = FindDevice(hdev);
    if (record == nullptr || record->dataFile.empty()) {
        EngSetLastError(record == nullptr ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return record->dataFile.data();
}
