// The help maps of the twelve pages, by template id.
#include "ui/help_maps.h"

namespace {

// Builds, at compile time, one table of control and help ids for each page layout and finds it by
// the page's template id. A page gives its controls as ranges, in the order the finished table
// keeps, and names the few ids that break the minus-1000 rule. The same ranges size the array and
// fill it, so the two cannot disagree. The lookup hands out plain pointers into these arrays,
// which last as long as the library is loaded.
constexpr HelpIdException kNoExceptions[] = {{0, 0}};
// An array cannot have zero elements, so the span covers none of the one dummy entry and the pair
// (0, 0) is never compared with a control.
constexpr std::span<const HelpIdException> kNone(kNoExceptions, 0);

// Twenty ids give twenty-one pairs with the terminator: 7100 maps to 6100, 7119 to 6119.
constexpr HelpIdRange kPrinterSettingsIds[] = {{7100, 7119}};
constexpr auto kPrinterSettingsMap = BuildHelpMap<CountHelpIds(kPrinterSettingsIds)>(kPrinterSettingsIds, kNone);

constexpr HelpIdRange kPrinterConfigIds[] = {{7101, 7101}, {7200, 7219}, {7920, 7920}};
constexpr HelpIdException kPrinterConfigExceptions[] = {{7920, 6913}};
constexpr auto kPrinterConfigMap =
    BuildHelpMap<CountHelpIds(kPrinterConfigIds)>(kPrinterConfigIds, kPrinterConfigExceptions);

// The ranges are deliberately not in numeric order: 7370 comes between 7300 and 7301. Sorting them
// would change the order in which the page's controls are walked.
constexpr HelpIdRange kPaperIds[] = {{7300, 7300}, {7370, 7370}, {7301, 7301}, {7371, 7379}, {7304, 7312},
                                     {7355, 7356}, {7313, 7315}, {7118, 7119}};
constexpr auto kPaperMap = BuildHelpMap<CountHelpIds(kPaperIds)>(kPaperIds, kNone);

constexpr HelpIdRange kLayoutIds[] = {{7400, 7402}, {7405, 7410}, {7417, 7430}, {7432, 7433},
                                      {7550, 7551}, {7431, 7431}, {7119, 7119}};
constexpr auto kLayoutMap = BuildHelpMap<CountHelpIds(kLayoutIds)>(kLayoutIds, kNone);

constexpr HelpIdRange kOutputControlIds[] = {{7350, 7350}, {7450, 7455}, {7358, 7358}, {7456, 7457}, {7119, 7119}};
constexpr auto kOutputControlMap = BuildHelpMap<CountHelpIds(kOutputControlIds)>(kOutputControlIds, kNone);

constexpr HelpIdRange kGraphicsIds[] = {{7500, 7505}, {7119, 7119}};
constexpr auto kGraphicsMap = BuildHelpMap<CountHelpIds(kGraphicsIds)>(kGraphicsIds, kNone);

constexpr HelpIdRange kFontIds[] = {{7100, 7103}, {7600, 7602}, {7107, 7107}, {7603, 7607}, {7119, 7119}};
// The printer settings page also uses 7103 and 7107, where they map to 6103 and 6107; on this page
// the same ids need other help.
constexpr HelpIdException kFontExceptions[] = {{7103, 6608}, {7107, 6609}};
constexpr auto kFontMap = BuildHelpMap<CountHelpIds(kFontIds)>(kFontIds, kFontExceptions);

constexpr HelpIdRange kQualityIds[] = {{7700, 7709}, {7119, 7119}};
constexpr auto kQualityMap = BuildHelpMap<CountHelpIds(kQualityIds)>(kQualityIds, kNone);

constexpr HelpIdRange kSorterIds[] = {{7800, 7813}, {7119, 7119}};
constexpr auto kSorterMap = BuildHelpMap<CountHelpIds(kSorterIds)>(kSorterIds, kNone);

constexpr HelpIdRange kFormIds[] = {{7850, 7878}, {7119, 7119}, {7879, 7881}};
// 7879 and 7880 share 6850, the help id that 7850 gets by the rule.
constexpr HelpIdException kFormExceptions[] = {{7879, 6850}, {7880, 6850}, {7881, 6879}};
constexpr auto kFormMap = BuildHelpMap<CountHelpIds(kFormIds)>(kFormIds, kFormExceptions);

constexpr HelpIdRange kPanelIds[] = {{7750, 7755}, {7119, 7119}};
constexpr auto kPanelMap = BuildHelpMap<CountHelpIds(kPanelIds)>(kPanelIds, kNone);

// The status page has no Defaults button.
constexpr HelpIdRange kStatusIds[] = {{7900, 7901}, {7500, 7500}, {7902, 7902}, {7201, 7201},
                                      {7903, 7903}, {7101, 7101}, {7904, 7911}, {7914, 7914}};
// The graphics page maps the same control id 7500 to 6500.
constexpr HelpIdException kStatusExceptions[] = {{7500, 6912}};
constexpr auto kStatusMap = BuildHelpMap<CountHelpIds(kStatusIds)>(kStatusIds, kStatusExceptions);

// No length is kept, so a reader of Map has to stop at the (0, 0) pair.
struct PageMap {
    int TemplateId;
    const HelpIdPair* Map;
};

constexpr PageMap kPageMaps[] = {
    {7000, kPrinterSettingsMap.data()}, {7001, kPrinterConfigMap.data()}, {7002, kPaperMap.data()},
    {7003, kPaperMap.data()},           {7004, kLayoutMap.data()},        {7005, kOutputControlMap.data()},
    {7006, kGraphicsMap.data()},        {7007, kFontMap.data()},          {7008, kQualityMap.data()},
    {7009, kSorterMap.data()},          {7010, kFormMap.data()},          {7011, kPanelMap.data()},
    {7012, kStatusMap.data()},
};

}  // namespace

// The result points at static data and must not be freed.
const HelpIdPair* PageHelpMap(int templateId) {
    for (const PageMap& page : kPageMaps)
        if (page.TemplateId == templateId) return page.Map;
    return nullptr;
}
