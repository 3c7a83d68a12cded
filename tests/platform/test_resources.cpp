// The platform test program's resource directory: two private-type resources for the
// engine's resource lookup, one string for LoadStringW, and the dialogs, pages, icon,
// bitmaps and substitution tables of the user-interface tests.
#include "test_resources.h"

#include "platform/base/resources.h"
#include "user_control_resources.h"
#include "user_templates.h"

// Gathers constant byte arrays into one table of type, id, address and size, and hands that table
// to the resource directory macro at the end. The two arrays declared here have external linkage
// through the header, so a test can compare what a lookup returns with the very same objects. Each
// entry points at static data and copies nothing, so the sizes must match the arrays exactly.
const char kResourceBytes[15] = "resource 300/7";
const char16_t kResourceText[5] = u"text";

namespace {
// Six UTF-16 units, since the half-width voicing mark is a unit of its own. Its entry subtracts
// the terminator and so gives 12 bytes, while the entry for kResourceText keeps it and gives 10.
const char16_t kHopperName[] = u"ﾎｯﾊﾟ 1";
// QEL_TEST_DIB pastes Id onto the array's name, so kDib8 needs a matching kDib8Id. It takes
// sizeof, so it works for true arrays only; kVectorTable passes a separate size constant instead.
const ResourceEntry kTestResources[] = {
    {300, 7, kResourceBytes, sizeof(kResourceBytes)},
    {300, 8, kResourceText, sizeof(kResourceText)},
    {6, 900, kHopperName, sizeof(kHopperName) - sizeof(char16_t)},
    {RT_DIALOG_ID, user_templates::kDialogId, user_templates::kDialog.data(), user_templates::kDialog.size()},
    {RT_DIALOG_ID, 201, user_templates::kPage1.data(), user_templates::kPage1.size()},
    {RT_DIALOG_ID, 202, user_templates::kPage2.data(), user_templates::kPage2.size()},
    {RT_DIALOG_ID, 203, user_templates::kPage3.data(), user_templates::kPage3.size()},
    {RT_ICON_ID, user_templates::kIconId, user_templates::kIcon.data(), user_templates::kIcon.size()},
#define QEL_TEST_DIB(name) {RT_BITMAP_ID, control_resources::name##Id, control_resources::name, sizeof(control_resources::name)}
    QEL_TEST_DIB(kDib8), QEL_TEST_DIB(kDib24TopDown), QEL_TEST_DIB(kDib1), QEL_TEST_DIB(kDib4), QEL_TEST_DIB(kDib32V5),
    QEL_TEST_DIB(kDibShort), QEL_TEST_DIB(kDibRle), QEL_TEST_DIB(kDib16), QEL_TEST_DIB(kDibCore),
    QEL_TEST_DIB(kDibPastTable),
#undef QEL_TEST_DIB
    {RT_GROUP_ICON_ID, control_resources::kIconGroupId, control_resources::kIconGroup, sizeof(control_resources::kIconGroup)},
    {RT_ICON_ID, control_resources::kIconImageId, control_resources::kIconImage, sizeof(control_resources::kIconImage)},
    {RT_ICON_ID, control_resources::kIconAlphaId, control_resources::kIconAlpha, sizeof(control_resources::kIconAlpha)},
    {RT_GROUP_ICON_ID, control_resources::kIconGroupMissingId, control_resources::kIconGroupMissing,
     sizeof(control_resources::kIconGroupMissing)},
    {RT_GROUP_ICON_ID, control_resources::kIconGroupShortId, control_resources::kIconGroupShort,
     sizeof(control_resources::kIconGroupShort)},
    {RT_RCDATA_ID, 2000, control_resources::kTrueTypeTable, sizeof(control_resources::kTrueTypeTable)},
    {RT_RCDATA_ID, 2001, control_resources::kVectorTable, control_resources::kVectorTableSize},
};
}  // namespace

QEL_DEFINE_RESOURCE_DIRECTORY(kTestResources);
