// The NT 3.51 graphics library as a loadable module.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Gr3Library, LoadsWithEveryImportResolved) {
    const std::string path = std::string(QEL_LIB_DIR) + "/libqelgr3.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    EXPECT_NE(nullptr, dlsym(module, "DrvEnableDriver"));
    dlclose(module);
}

}  // namespace
