// The model's papers as spooler forms: added once per printer, only usable papers, sizes
// rounded to whole millimetres, and the "AddForms" mark only when every usable paper is
// a form.
#include <optional>

#include "core/model_cache.h"
#include "core/printer_data.h"
#include "tests/ui/ui_fixture.h"
#include "ui/model_forms.h"
#include "ui/ui_session.h"

namespace ui_test {
namespace {

// 8.27 x 11.69 in, an imageable area inside it (left, bottom, right, top); a paper without a size; a paper whose
// name is longer than the spooler takes; a paper whose imageable area is not a rectangle.
constexpr char kFormsModel[] =
    "*NickName: \"Forms Test\"\n"
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*DefaultPageSize: Test210\n"
    "*PageSize Test210: \"\"\n"
    "*PaperDimension Test210: \"827 1169\"\n"
    "*ImageableArea Test210: \"20 1139 807 30\"\n"
    "*PageSize NoSize: \"\"\n"
    "*PageSize ThirtyTwoCharactersLongPaperName: \"\"\n"
    "*PaperDimension ThirtyTwoCharactersLongPaperName: \"500 700\"\n"
    "*PageSize Upside: \"\"\n"
    "*PaperDimension Upside: \"500 700\"\n"
    "*ImageableArea Upside: \"400 600 100 30\"\n";

class ModelForms : public UiTest {
protected:
    std::optional<FORM_INFO_1W> FindForm(const std::u16string& name) {
        DWORD needed = 0;
        DWORD count = 0;
        EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
        forms_.assign(needed, 0);
        if (!EnumFormsW(printer_, 1, forms_.data(), needed, &needed, &count)) return std::nullopt;
        const auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms_.data());
        for (DWORD i = 0; i < count; ++i)
            if (list[i].pName != nullptr && name == list[i].pName) return list[i];
        return std::nullopt;
    }
    std::optional<DWORD> AddFormsValue() {
        const auto value = standin::spooler::ReadValue(kPrinterName, printer_data::kAddForms);
        if (!value.found || value.data.size() != 4) return std::nullopt;
        DWORD v = 0;
        std::memcpy(&v, value.data.data(), 4);
        return v;
    }
    std::vector<BYTE> forms_;
};

TEST_F(ModelForms, AddsOnlyUsablePapersWithRoundedSizes) {
    const std::u16string path = WriteModelFile("forms.dat", kFormsModel);
    ModelData* model = LoadModelData(path.c_str());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(AddModelForms(printer_, model));
    ReleaseModelData(model);

    const auto test210 = FindForm(u"Test210");
    ASSERT_TRUE(test210.has_value());
    EXPECT_EQ(test210->Flags, FORM_PRINTER);
    // 827 and 1169 hundredths of an inch are 210 and 297 mm.
    EXPECT_EQ(test210->Size.cx, 210000);
    EXPECT_EQ(test210->Size.cy, 297000);
    EXPECT_EQ(test210->ImageableArea.left, 5000);
    EXPECT_EQ(test210->ImageableArea.top, 8000);
    EXPECT_EQ(test210->ImageableArea.right, 205000);
    EXPECT_EQ(test210->ImageableArea.bottom, 289000);

    EXPECT_FALSE(FindForm(u"NoSize").has_value());
    EXPECT_FALSE(FindForm(u"ThirtyTwoCharactersLongPaperName").has_value());
    // An imageable area that is no rectangle becomes the whole paper.
    const auto upside = FindForm(u"Upside");
    ASSERT_TRUE(upside.has_value());
    EXPECT_EQ(upside->ImageableArea.left, 0);
    EXPECT_EQ(upside->ImageableArea.top, 0);
    EXPECT_EQ(upside->ImageableArea.right, upside->Size.cx);
    EXPECT_EQ(upside->ImageableArea.bottom, upside->Size.cy);
    EXPECT_EQ(AddFormsValue(), std::optional<DWORD>(2));
}

TEST_F(ModelForms, TheFirstSessionAddsTheFormsOnceAndTheSecondNothing) {
    EXPECT_FALSE(AddFormsValue().has_value());
    UiSession* first = CreateUiSession(printer_, nullptr);
    ASSERT_NE(first, nullptr);
    EndUiSession(first);
    EXPECT_GT(standin::CallCount(standin::Service::AddForm), 0);
    EXPECT_EQ(AddFormsValue(), std::optional<DWORD>(2));
    const auto converted = FindForm(u"A3->A4");
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->Flags, FORM_PRINTER);

    standin::ResetFaults();
    UiSession* second = CreateUiSession(printer_, nullptr);
    ASSERT_NE(second, nullptr);
    EndUiSession(second);
    EXPECT_EQ(standin::CallCount(standin::Service::AddForm), 0);
    ExpectNothingLive();
}

TEST_F(ModelForms, ASpoolerThatRefusesANewFormGetsAnotherTryNextTime) {
    const std::u16string path = WriteModelFile("forms.dat", kFormsModel);
    ModelData* model = LoadModelData(path.c_str());
    ASSERT_NE(model, nullptr);
    standin::FailAt(standin::Service::AddForm, 1);
    AddModelForms(printer_, model);
    EXPECT_FALSE(AddFormsValue().has_value());
    EXPECT_FALSE(FindForm(u"Test210").has_value());

    AddModelForms(printer_, model);
    EXPECT_TRUE(FindForm(u"Test210").has_value());
    EXPECT_EQ(AddFormsValue(), std::optional<DWORD>(2));
    ReleaseModelData(model);
}

}  // namespace
}  // namespace ui_test
