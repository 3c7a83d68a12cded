// The settings side of form-overlay files: the path stored in the device mode and the
// header read into the working copy without a window.
#include <filesystem>

#include "platform/base/paths.h"
#include "tests/form_file_builder.h"
#include "tests/ui/status_fixture.h"
#include "ui/form_file.h"

namespace ui_test {
namespace {

// Tests two steps that bring a form-overlay file into the settings: StoreFormFilePath splits an
// ANSI path into the device mode, and ReadFormFileHeader takes a wide path, checks the file's
// header and changes the working copy. The first is tested on a plain zeroed device mode. The
// second needs a context and real files, which FormHeaderTest places in a temporary folder reached
// as drive Q. Its results here are 100 for success, 101 for a path or file that cannot be used,
// 102 for a file that is not accepted and 103 for a paper combination that does not exist.
struct StoreCase {
    const char* what;
    std::string path;
    BOOL stored;
    std::string dir;
    std::string name;
};

TEST(StoreFormFilePath, SplitsThePathIntoDirectoryAndName) {
    const std::string trail = "\x95\x5C";  // a double-byte character whose second byte is 0x5C
    // The limits count bytes: 8 for the name without its extension and 127 for the directory
    // without its last backslash. "D:\" and 124 letters make 127 and are stored; one letter more
    // is refused. The trail-byte cases fail if the split searches for 0x5C without stepping over
    // double-byte characters.
    const StoreCase cases[] = {
        {"plain", "D:\\FORMS\\MYFORM01.FN2", TRUE, "D:\\FORMS", "MYFORM01"},
        {"no extension", "D:\\FORMS\\MYFORM01", TRUE, "D:\\FORMS", "MYFORM01"},
        {"a trail byte 0x5C in the name", "C:\\dir\\" + trail + ".FN2", TRUE, "C:\\dir", trail},
        {"a trail byte 0x5C in the directory", "C:\\" + trail + "\\A.FN2", TRUE, "C:\\" + trail, "A"},
        {"no backslash", "MYFORM01.FN2", FALSE, "old", "old"},
        {"a name of nine bytes is refused, not cut", "D:\\FORMS\\MYFORM012.FN2", FALSE, "old", "old"},
        {"a directory of 127 bytes", "D:\\" + std::string(124, 'd') + "\\A.FN2", TRUE, "D:\\" + std::string(124, 'd'), "A"},
        {"a directory of 128 bytes is refused", "D:\\" + std::string(125, 'd') + "\\A.FN2", FALSE, "old", "old"},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        DriverDevmode dm = ZeroDevmode();
        // Three bytes are copied without a terminator; the zeroed device mode supplies it. The old
        // text shows that a refused path leaves both fields as they were.
        std::memcpy(dm.Private.OverlayDir, "old", 3);
        std::memcpy(dm.Private.OverlayName, "old", 3);
        // The function takes a writable buffer, so it gets a copy and the case table stays
        // constant.
        std::string path = c.path;
        EXPECT_EQ(StoreFormFilePath(&dm, path.data()), c.stored);
        EXPECT_EQ(std::string(dm.Private.OverlayDir), c.dir);
        EXPECT_EQ(std::string(dm.Private.OverlayName), c.name);
    }
}

class FormHeaderTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("qel_ui_forms_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "forms");
        // The drive letter must be mapped before a test opens a path that starts with Q:, as Write
        // returns.
        ASSERT_TRUE(standin::SetDriveFolder('q', folder_.string()));
    }
    void TearDown() override {
        // The mapping goes before the folder it points to, and the base class is torn down last
        // because it was set up first.
        standin::SetDriveFolder('q', "");
        std::filesystem::remove_all(folder_);
        StatusTest::TearDown();
    }
    // Creates the file under its real path but returns the Windows path by which the driver code
    // finds it.
    std::u16string Write(const std::string& name, const std::string& bytes) {
        form_test::WriteFile(folder_ / "forms" / name, bytes);
        return u"Q:\\forms\\" + Widen(name);
    }
    std::filesystem::path folder_;
};

struct HeaderCase {
    const char* what;
    // Alters a valid example header before it is written, so each case differs from a good file in
    // just what it tests.
    std::function<void(FormFileHeader&)> change;
    std::string name;
    int result;
};

TEST_F(FormHeaderTest, ResultsOfTheHeaderCheck) {
    const HeaderCase cases[] = {
        {"A4 on A4", [](FormFileHeader&) {}, "A4.FN2", 100},
        {"lower-case extension", [](FormFileHeader&) {}, "a4.fn2", 100},
        {"mixed extension not accepted", [](FormFileHeader&) {}, "A4.fN3", 102},
        {"not the identification line", [](FormFileHeader& h) { h.Identification[0] = 'X'; }, "X.FN2", 102},
        {"description language 1", [](FormFileHeader& h) { h.Language = form_language::Vtrx; }, "L1.FN2", 102},
        {"format version 1.1", [](FormFileHeader& h) { h.FormatVersion = 0x10001; }, "V11.FN2", 102},
        {"A5 printed on A3: no such paper", [](FormFileHeader& h) {
             h.FormPaper = form_paper::A5;
             h.PrintPaper = form_paper::A3;
         }, "A5A3.FN2", 103},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh context for each case keeps settings taken from one header out of the next.
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        // Without this flag the function returns 100 before it looks at the path, and the failing
        // cases would appear to succeed.
        context->WorkingDevmode.Private.Flags |= devmode_flag::OverlayInForce;
        FormFileHeader header = form_test::ExampleHeader(4);
        c.change(header);
        const std::u16string path = Write(c.name, form_test::FormFileBytes(header, "data"));
        EXPECT_EQ(ReadFormFileHeader(context, nullptr, path.c_str()), c.result);
    }
}

TEST_F(FormHeaderTest, AConversionFormSetsPaperOrientationSourceAndOutputPaper) {
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    // ZoomGiven is set beforehand so that the check below can show that reading the form clears
    // it.
    w.Private.Flags |= devmode_flag::OverlayInForce | devmode_flag::ZoomGiven;
    FormFileHeader header = form_test::ExampleHeader(4);
    header.FormPaper = form_paper::A3;
    header.PrintPaper = form_paper::A4;
    header.FormOrientation = 'L';
    header.InputBin = form_bin::Hopper2;
    header.PrintableArea = 0;
    ASSERT_EQ(ReadFormFileHeader(context, nullptr, Write("A3A4.FN2", form_test::FormFileBytes(header, "data")).c_str()),
              100);
    // A form drawn for one paper and printed on another is selected by a combined name, here
    // A3->A4, while OutputPaper holds the paper that is really printed, A4.
    EXPECT_EQ(std::u16string(w.Public.dmFormName), u"A3->A4");
    EXPECT_EQ(w.Public.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(w.Public.dmDefaultSource, 5002);
    EXPECT_NE(w.Private.Flags & devmode_flag::CompatibleM, 0u);
    EXPECT_EQ(w.Private.Flags & devmode_flag::ZoomGiven, 0u);
    WCHAR name[65];
    PaperNameById(context, static_cast<int16_t>(w.Private.OutputPaper), name);
    EXPECT_EQ(std::u16string(name), u"A4");
}

TEST_F(FormHeaderTest, PathsOverTheLimitsAreRefusedWhole) {
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    context->WorkingDevmode.Private.Flags |= devmode_flag::OverlayInForce;
    // "Q:\" and 125 letters make 128 bytes, one more than the directory may have.
    const std::u16string longDir = u"Q:\\" + std::u16string(125, u'd') + u"\\A.FN2";  // 128 bytes of directory
    EXPECT_EQ(ReadFormFileHeader(context, nullptr, longDir.c_str()), 101);
    // 64 double-byte characters make 130 ANSI bytes though only 67 characters.
    const std::u16string wideDir = u"Q:\\" + std::u16string(64, u'表') + u"\\A.FN2";
    EXPECT_EQ(ReadFormFileHeader(context, nullptr, wideDir.c_str()), 101);
    EXPECT_EQ(ReadFormFileHeader(context, nullptr, u"A.FN2"), 101);
    EXPECT_EQ(ReadFormFileHeader(context, nullptr, u"Q:\\forms\\missing.FN2"), 101);
    // With no overlay in force the path is not examined, so even a string that names no file gives
    // 100.
    context->WorkingDevmode.Private.Flags &= ~devmode_flag::OverlayInForce;
    EXPECT_EQ(ReadFormFileHeader(context, nullptr, u"anything"), 100);
}

}  // namespace
}  // namespace ui_test
