// The resources of the core test programs: what the core loads from the library it is
// linked into (the automatic-bin names and the default substitution tables).
#include "platform/base/resources.h"
#include "resources/subst_tables.h"

namespace {

constexpr uint32_t kStringType = 6;
constexpr uint32_t kRcDataType = 10;

constexpr char16_t kAutomaticBin[] = u"自動";

const ResourceEntry kCoreTestResources[] = {
    {kStringType, 204, kAutomaticBin, sizeof(kAutomaticBin) - sizeof(char16_t)},
    {kStringType, 1204, kAutomaticBin, sizeof(kAutomaticBin) - sizeof(char16_t)},
    {kRcDataType, kDefaultTTSubstTableId, kDefaultTTSubstTable, kDefaultTTSubstTableSize},
    {kRcDataType, kDefaultTHSubstTableId, kDefaultTHSubstTable, kDefaultTHSubstTableSize},
    {kRcDataType, kDefaultOutPaperTableId, kDefaultOutPaperTable, kDefaultOutPaperTableSize},
};

}  // namespace

QEL_DEFINE_RESOURCE_DIRECTORY(kCoreTestResources);
