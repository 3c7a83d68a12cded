// The choice of pages for a sheet over the model's units and flags, the help maps, and
// the help calls of a page.
#include "core/model_access.h"
#include "core/model_cache.h"
#include "tests/ui/ui_fixture.h"
#include "ui/help_maps.h"
#include "ui/page_table.h"

namespace ui_test {
namespace {

// The rows start from this full set. Clearing one bit shows what hangs on it alone: without
// DuplexDevice page 7004 goes, without SorterDevice 7009, without FormOverlay 7010.
constexpr uint32_t kAllFlags = model_flag::DuplexDevice | model_flag::SorterDevice | model_flag::FormOverlay |
                               model_flag::PLSort | model_flag::PaperQuality | model_flag::Collate |
                               model_flag::RePrint;

// The templates are compared as a whole vector, so a row fixes the order of the tabs as well as
// which pages appear.
struct SelectionCase {
    const char* what;
    uint8_t mode;
    uint32_t modelFlags;
    bool groupPrinter;
    std::vector<int> templates;
};

// The sample model with its flag word replaced.
class FlaggedModel {
public:
    // The flag word is overwritten inside the loaded block, at the offset of ModelHeader::Flags,
    // and the rest of the sample stays as loaded. If the load fails the write is skipped and Get()
    // returns null, which Selected reports.
    explicit FlaggedModel(uint32_t flags) : model_(LoadModelData(SampleModelPath().c_str())) {
        if (model_ != nullptr) std::memcpy(reinterpret_cast<BYTE*>(model_) + offsetof(ModelHeader, Flags), &flags, 4);
    }
    ~FlaggedModel() { ReleaseModelData(model_); }
    ModelData* Get() const { return model_; }

private:
    ModelData* model_;
};

std::vector<int> Selected(uint8_t mode, uint32_t flags, bool groupPrinter) {
    // Declared before the context, so it is released after the context that points into it.
    FlaggedModel model(flags);
    EXPECT_NE(model.Get(), nullptr);
    auto context = std::make_unique<UiContext>();
    // With everything else zero, the result depends only on the model, the mode and the group
    // status set below.
    std::memset(context.get(), 0, sizeof(UiContext));
    context->ModelData = model.Get();
    context->Mode = mode;
    if (groupPrinter) context->Status.Keys.PrinterExtStatus[0] = kExtStatusGroupPrinter;
    std::vector<int> templates;
    // Asks for each page position in turn. An id of 0 means the position has no page on this
    // sheet, so it is left out and the later pages close up.
    for (int index = 0; index < kPageCount; ++index) {
        const int id = SelectPageTemplate(context.get(), index);
        if (id != 0) templates.push_back(id);
    }
    return templates;
}

TEST(PageTable, ThePagesOfASheetByModeModelAndPrinter) {
    // A group printer loses one page: 7001 in mode 1, 7012 in mode 2. Mode 3 has no paper page at
    // the front. In mode 2 the front page is 7003 if the model has at least one of PLSort,
    // PaperQuality, Collate and RePrint, otherwise 7002.
    const SelectionCase cases[] = {
        {"printer sheet", 1, kAllFlags, false, {7000, 7001}},
        {"printer sheet of a group printer", 1, kAllFlags, true, {7000}},
        {"document sheet", 2, kAllFlags, false, {7003, 7005, 7004, 7006, 7007, 7008, 7009, 7010, 7011, 7012}},
        {"document sheet of a group printer", 2, kAllFlags, true,
         {7003, 7005, 7004, 7006, 7007, 7008, 7009, 7010, 7011}},
        {"advanced document sheet", 3, kAllFlags, false, {7005, 7004, 7006, 7007, 7008, 7009, 7010, 7011, 7012}},
        {"no duplex unit", 2, kAllFlags & ~model_flag::DuplexDevice, false,
         {7003, 7005, 7006, 7007, 7008, 7009, 7010, 7011, 7012}},
        {"no sorter", 2, kAllFlags & ~model_flag::SorterDevice, false,
         {7003, 7005, 7004, 7006, 7007, 7008, 7010, 7011, 7012}},
        {"no form overlay", 2, kAllFlags & ~model_flag::FormOverlay, false,
         {7003, 7005, 7004, 7006, 7007, 7008, 7009, 7011, 7012}},
        {"no paper handling options", 2, model_flag::DuplexDevice | model_flag::SorterDevice | model_flag::FormOverlay,
         false, {7002, 7005, 7004, 7006, 7007, 7008, 7009, 7010, 7011, 7012}},
        {"one paper handling option", 2, model_flag::RePrint, false, {7003, 7005, 7006, 7007, 7008, 7011, 7012}},
        {"a bare model, advanced", 3, 0, false, {7005, 7006, 7007, 7008, 7011, 7012}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Selected(c.mode, c.modelFlags, c.groupPrinter), c.templates);
    }
}

TEST(HelpMaps, MapsListTheirControlsWithTheirHelpIds) {
    using Pairs = std::vector<std::pair<DWORD, DWORD>>;
    EXPECT_EQ(MapPairs(PageHelpMap(7011)),
              (Pairs{{7750, 6750}, {7751, 6751}, {7752, 6752}, {7753, 6753}, {7754, 6754}, {7755, 6755}, {7119, 6119}}));
    // Help ids don't follow from control ids by one rule: 7750 goes with 6750, but 7920 goes with
    // 6913 and 7103 with 6608. The pairs that break the pattern are pinned one by one.
    EXPECT_EQ(MapPairs(PageHelpMap(7001)).back(), (std::pair<DWORD, DWORD>{7920, 6913}));
    EXPECT_EQ(MapPairs(PageHelpMap(7001)).size(), 22u);
    const Pairs font = MapPairs(PageHelpMap(7007));
    EXPECT_EQ(font[3], (std::pair<DWORD, DWORD>{7103, 6608}));
    EXPECT_EQ(font[7], (std::pair<DWORD, DWORD>{7107, 6609}));
    const Pairs form = MapPairs(PageHelpMap(7010));
    EXPECT_EQ(form.size(), 33u);
    EXPECT_EQ(form[30], (std::pair<DWORD, DWORD>{7879, 6850}));
    EXPECT_EQ(form[32], (std::pair<DWORD, DWORD>{7881, 6879}));
    const Pairs status = MapPairs(PageHelpMap(7012));
    EXPECT_EQ(status[2], (std::pair<DWORD, DWORD>{7500, 6912}));
    for (const auto& pair : status) EXPECT_NE(pair.first, 7119u);
    // Both variants of the paper page must give the same help, whichever the model selects. 7013
    // lies past the last template and has no map.
    EXPECT_EQ(MapPairs(PageHelpMap(7002)), MapPairs(PageHelpMap(7003)));
    EXPECT_EQ(PageHelpMap(7013), nullptr);
}

class PageHelp : public UiTest {};

TEST_F(PageHelp, WithoutAHelpFileTheDriverDirectoryIsUsedAndALongPathIsRefused) {
    standin::spooler::SetDriverHelpFile(kPrinterName, u"");
    WCHAR path[kHelpFileChars];
    EXPECT_TRUE(GetHelpFilePath(printer_, path));
    const std::u16string found(path);
    // The last 11 characters are the separator and the file name; the directory before them may
    // vary.
    EXPECT_EQ(found.substr(found.size() - 11), u"\\qelhj4.HLP");

    // 3 + 130 + 4 makes a path of 137 characters. The refusal must also empty the buffer, which
    // still holds the path from the first call.
    standin::spooler::SetDriverHelpFile(kPrinterName, u"C:\\" + std::u16string(130, u'A') + u".HLP");
    EXPECT_FALSE(GetHelpFilePath(printer_, path));
    EXPECT_EQ(path[0], 0);
}

}  // namespace
}  // namespace ui_test
