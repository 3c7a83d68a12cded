// Test switches of the loader: modules that are not installed and exports a module
// lacks, as on a system without them.
#include <mutex>
#include <set>
#include <string>

#include "platform/base/internal.h"
#include "platform/base/testing.h"

namespace {
std::mutex g_switchLock;
std::set<std::string> g_missingModules;
std::set<std::string> g_missingExports;
}  // namespace

namespace standin {

QEL_TESTING_API void SetModuleMissing(const std::string& name, bool missing) {
    std::lock_guard<std::mutex> lock(g_switchLock);
    if (missing)
        g_missingModules.insert(name);
    else
        g_missingModules.erase(name);
}

QEL_TESTING_API void SetExportMissing(const std::string& name, bool missing) {
    std::lock_guard<std::mutex> lock(g_switchLock);
    if (missing)
        g_missingExports.insert(name);
    else
        g_missingExports.erase(name);
}

QEL_TESTING_API void ClearModuleSwitches() {
    std::lock_guard<std::mutex> lock(g_switchLock);
    g_missingModules.clear();
    g_missingExports.clear();
}

}  // namespace standin

namespace standin::base {

bool IsModuleMissing(const std::string& tableName) {
    std::lock_guard<std::mutex> lock(g_switchLock);
    return g_missingModules.count(tableName) != 0;
}

bool IsExportMissing(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_switchLock);
    return g_missingExports.count(name) != 0;
}

}  // namespace standin::base
