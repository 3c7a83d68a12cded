// What the table dialogs' tests share: a printer whose data already holds its tables,
// this computer's display fonts of the fixture, tables as bytes, and the dialogs opened
// directly on a context.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/user/testing.h"
#include "resources/subst_tables.h"
#include "tests/ui/status_fixture.h"
#include "ui/entry.h"
#include "ui/library.h"
#include "ui/printer_pages.h"
#include "ui/table_dialogs.h"

namespace ui_test {
namespace table_test {

namespace user = standin::user;
namespace spool = standin::spooler;

using Pair = std::pair<std::u16string, std::u16string>;

// A table's bytes: each string in UTF-16LE with its NUL.
inline std::vector<BYTE> TableBytes(const std::vector<Pair>& pairs) {
    std::vector<BYTE> out;
    for (const Pair& p : pairs) {
        for (const std::u16string* s : {&p.first, &p.second}) {
            for (char16_t c : *s) {
                out.push_back(static_cast<BYTE>(c & 0xFF));
                out.push_back(static_cast<BYTE>(c >> 8));
            }
            out.push_back(0);
            out.push_back(0);
        }
    }
    return out;
}

inline std::vector<BYTE> Stored(const char16_t* name) { return spool::ReadValue(kPrinterName, name).data; }

inline int Writes(const char16_t* name) {
    int n = 0;
    for (const auto& written : spool::PrinterDataWrites()) n += written == name ? 1 : 0;
    return n;
}

inline std::string PngPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("qel_" + name + ".png")).string();
}

// This computer's fonts: the faces of the built-in tables (fixed-pitch TrueType, and
// vector faces for the brand's), beside faces neither dialog lists: proportional
// TrueType, a vector face of the OEM set and a raster face.
inline std::vector<user::DisplayFont> FixtureFonts() {
    std::vector<user::DisplayFont> fonts;
    for (const char16_t* face : {u"ＭＳ 明朝", u"ＭＳ ゴシック", u"ＴＨ 明朝", u"ＴＨ ゴシック", u"@ＭＳ 明朝",
                                 u"@ＭＳ ゴシック", u"@ＴＨ 明朝", u"@ＴＨ ゴシック"})
        fonts.push_back({face, face, TRUETYPE_FONTTYPE, FIXED_PITCH, 128});
    fonts.push_back({u"Lucida Console", u"Lucida Console", TRUETYPE_FONTTYPE, FIXED_PITCH, 0});
    fonts.push_back({u"ＭＳ Ｐ明朝", u"ＭＳ Ｐ明朝", TRUETYPE_FONTTYPE, VARIABLE_PITCH, 128});
    fonts.push_back({u"Arial", u"Arial", TRUETYPE_FONTTYPE, VARIABLE_PITCH, 0});
    for (const char16_t* face : {u"TH 明朝", u"TH ｺﾞｼｯｸ", u"@TH 明朝", u"@TH ｺﾞｼｯｸ"})
        fonts.push_back({face, face, 0, VARIABLE_PITCH, 128});
    fonts.push_back({u"Terminal", u"Terminal", 0, FIXED_PITCH, OEM_CHARSET});
    fonts.push_back({u"System", u"System", RASTER_FONTTYPE, FIXED_PITCH, 128});
    return fonts;
}

inline const std::vector<Pair> kTrueTypeDefaults = {
    {u"ＭＳ 明朝", u"明朝"},     {u"ＭＳ ゴシック", u"ｺﾞｼｯｸ"},   {u"ＴＨ 明朝", u"明朝"},
    {u"ＴＨ ゴシック", u"ｺﾞｼｯｸ"}, {u"@ＭＳ 明朝", u"@明朝"},     {u"@ＭＳ ゴシック", u"@ｺﾞｼｯｸ"},
    {u"@ＴＨ 明朝", u"@明朝"},   {u"@ＴＨ ゴシック", u"@ｺﾞｼｯｸ"},
};

// The list's lines as "face<TAB>font" texts.
inline std::vector<std::u16string> Lines(int list) { return user::Control(list).items; }

class TableDialogs : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        user::SetDisplayFonts(FixtureFonts());
        // A first context creates the printer's data, tables included; the tests then
        // store their own tables over the built-in ones.
        MakeContext(kPrinterSheet);
        FreeContext();
        spool::ClearCallLog();
    }
    void TearDown() override {
        user::ResetDisplayFonts();
        StatusTest::TearDown();
    }

    // The printer sheet with the TrueType table chosen on page 7000, then the actions.
    BOOL RunPrinterSheet(std::vector<std::function<void()>> actions) {
        std::vector<std::function<void()>> all = {
            [] { EXPECT_TRUE(user::Click(kTrueTypeTable)) << user::ActionError(); },
        };
        for (auto& a : actions) all.push_back(std::move(a));
        user::SetActions(std::move(all));
        return PrinterProperties(nullptr, printer_);
    }

    // A dialog opened directly on a printer sheet's context with the flags.
    INT_PTR Open(int templateId, DWORD flags, std::vector<std::function<void()>> actions) {
        UiContext* context = MakeContext(kPrinterSheet);
        if (context == nullptr) return -1;
        context->DialogFlags = flags;
        if (!forms_.empty()) UseForms(context);
        spool::ClearCallLog();  // the context's start may create the tables
        user::SetActions(std::move(actions));
        return templateId == kOutPaperTableTemplate ? OpenOutPaperTableDialog(context, nullptr)
                                                    : OpenFontSubstDialog(context, nullptr);
    }

    // The spooler's forms as the context holds them, replaced by a fixture's: the first
    // entries of the context's arrays (as many as the spooler had) are overwritten.
    struct Form {
        std::u16string name;
        LONG width;  // 0.1 mm
        LONG height;
    };
    void UseForms(UiContext* context) {
        ASSERT_GE(context->FormCount, forms_.size());
        for (size_t i = 0; i < forms_.size(); ++i) {
            std::memset(context->FormNames[i], 0, sizeof(context->FormNames[i]));
            std::copy(forms_[i].name.begin(), forms_[i].name.end(), context->FormNames[i]);
            context->FormIds[i] = static_cast<uint16_t>(i + 1);
            context->FormSizes[i] = {forms_[i].width, forms_[i].height};
        }
        context->FormCount = static_cast<DWORD>(forms_.size());
    }
    std::vector<Form> forms_;
};

}  // namespace table_test
}  // namespace ui_test
