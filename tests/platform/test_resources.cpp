// The platform test program's resource directory: two private-type resources for the
// engine's resource lookup and one string for LoadStringW.
#include "test_resources.h"

#include "platform/base/resources.h"

const char kResourceBytes[15] = "resource 300/7";
const char16_t kResourceText[5] = u"text";

namespace {
const char16_t kHopperName[] = u"ﾎｯﾊﾟ 1";
const ResourceEntry kTestResources[] = {
    {300, 7, kResourceBytes, sizeof(kResourceBytes)},
    {300, 8, kResourceText, sizeof(kResourceText)},
    {6, 900, kHopperName, sizeof(kHopperName) - sizeof(char16_t)},
};
}  // namespace

QEL_DEFINE_RESOURCE_DIRECTORY(kTestResources);
