// The platform test program's resource directory: two private-type resources for the
// engine's resource lookup, one string for LoadStringW, and the dialogs, pages and
// icon of the user-interface tests.
#include "test_resources.h"

#include "platform/base/resources.h"
#include "user_templates.h"

const char kResourceBytes[15] = "resource 300/7";
const char16_t kResourceText[5] = u"text";

namespace {
const char16_t kHopperName[] = u"ﾎｯﾊﾟ 1";
const ResourceEntry kTestResources[] = {
    {300, 7, kResourceBytes, sizeof(kResourceBytes)},
    {300, 8, kResourceText, sizeof(kResourceText)},
    {6, 900, kHopperName, sizeof(kHopperName) - sizeof(char16_t)},
    {RT_DIALOG_ID, user_templates::kDialogId, user_templates::kDialog.data(), user_templates::kDialog.size()},
    {RT_DIALOG_ID, 201, user_templates::kPage1.data(), user_templates::kPage1.size()},
    {RT_DIALOG_ID, 202, user_templates::kPage2.data(), user_templates::kPage2.size()},
    {RT_DIALOG_ID, 203, user_templates::kPage3.data(), user_templates::kPage3.size()},
    {RT_ICON_ID, user_templates::kIconId, user_templates::kIcon.data(), user_templates::kIcon.size()},
};
}  // namespace

QEL_DEFINE_RESOURCE_DIRECTORY(kTestResources);
