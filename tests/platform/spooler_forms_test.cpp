// The server's form list: the standard forms at their paper ids, the level-1 enumeration
// with its size query, and user forms added and deleted.
#include <cstring>

#include "tests/platform/spooler_fixture.h"

namespace {

using spooler_test::SpoolerTest;

// Exercises the server's form list through EnumFormsW, AddFormW and DeleteFormW on the fixture's
// fresh store. Most tests take the list with Enumerate, change it with Add or a delete, then take
// it again and compare size, order or content. Position carries meaning: a built-in form's place
// in the list is its paper id less one, and added forms follow at the end. Each entry keeps its
// own copy of the name, because the pointer inside info refers to a buffer that is gone once
// Enumerate returns.
struct Form {
    std::u16string name;
    FORM_INFO_1W info;
};

class FormsTest : public SpoolerTest {
protected:
    // The whole list through the size query and the real call.
    std::vector<Form> Enumerate(HANDLE handle) {
        DWORD needed = 0;
        // Starts at a value no check expects, so the 0 below proves that the failed call wrote the
        // count.
        DWORD returned = 99;
        SetLastError(0);
        EXPECT_FALSE(EnumFormsW(handle, 1, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(returned, 0u);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(EnumFormsW(handle, 1, buffer.data(), needed, &needed, &returned));
        std::vector<Form> forms;
        for (DWORD i = 0; i < returned; ++i) {
            FORM_INFO_1W info;
            std::memcpy(&info, buffer.data() + i * sizeof(FORM_INFO_1W), sizeof(info));
            const BYTE* name = reinterpret_cast<const BYTE*>(info.pName);
            // The names must lie behind the array of records and inside the reported size, so that
            // the caller's one buffer holds everything.
            EXPECT_GE(name, buffer.data() + returned * sizeof(FORM_INFO_1W));
            EXPECT_LT(name, buffer.data() + needed);
            forms.push_back({info.pName, info});
        }
        return forms;
    }

    // The name is taken by value to give the structure a writable string that lives through the
    // call. The imageable area is set to the whole sheet.
    BOOL Add(HANDLE handle, std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
        FORM_INFO_1W form{flags, name.data(), {cx, cy}, {0, 0, cx, cy}};
        return AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&form));
    }
};

TEST_F(FormsTest, StandardFormsSitAtTheirPaperIds) {
    const std::vector<Form> forms = Enumerate(Open(PRINTER_ACCESS_USE));
    // Fatal, because the cases below index up to paper id 91, which is entry 90.
    ASSERT_GE(forms.size(), 91u);
    struct Case {
        size_t paperId;
        std::u16string name;
        LONG cx;
        LONG cy;
    };
    const std::vector<Case> cases = {
        {1, u"Letter", 215900, 279400},     {8, u"A3", 297000, 420000},         {9, u"A4", 210000, 297000},
        {11, u"A5", 148000, 210000},        {12, u"B4 (JIS)", 257000, 364000}, {13, u"B5 (JIS)", 182000, 257000},
        {43, u"はがき", 100000, 148000},    {69, u"往復はがき", 200000, 148000},
        {91, u"封筒 洋形 4 号", 105000, 235000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paperId);
        // Paper ids count from 1: A4 has id 9 and is forms[8]. Sizes are in thousandths of a
        // millimetre, so its 210000 x 297000 is 210 x 297 mm.
        const Form& form = forms[c.paperId - 1];
        EXPECT_EQ(form.name, c.name);
        EXPECT_EQ(form.info.Flags, FORM_BUILTIN);
        EXPECT_EQ(form.info.Size.cx, c.cx);
        EXPECT_EQ(form.info.Size.cy, c.cy);
        EXPECT_EQ(form.info.ImageableArea.left, 0);
        EXPECT_EQ(form.info.ImageableArea.top, 0);
        EXPECT_EQ(form.info.ImageableArea.right, c.cx);
        EXPECT_EQ(form.info.ImageableArea.bottom, c.cy);
    }
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_FALSE(forms[i].name.empty());
        // Compares each name with those before it, so every pair is checked once; forms are
        // deleted by name, which must therefore be unique.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(forms[i].name, forms[j].name);
    }
}

TEST_F(FormsTest, TheListIsTheServersForEveryPrinter) {
    standin::spooler::PrinterSetup other;
    other.name = u"Second";
    ASSERT_TRUE(standin::spooler::AddPrinter(other));
    HANDLE first = Open(PRINTER_ACCESS_USE);
    const size_t before = Enumerate(first).size();
    ASSERT_TRUE(Add(first, u"Custom 100x100", 100000, 100000));
    EXPECT_EQ(Enumerate(Open(PRINTER_ACCESS_USE, u"Second")).size(), before + 1);
    // A null printer name opens the server itself, which shows the same list as its printers.
    EXPECT_EQ(Enumerate(Open(PRINTER_ACCESS_USE, nullptr)).size(), before + 1);
    // Replacing a printer leaves the server's forms alone.
    ASSERT_TRUE(standin::spooler::AddPrinter(other));
    EXPECT_EQ(Enumerate(first).size(), before + 1);
}

TEST_F(FormsTest, BufferOneByteShortReportsTheSameSize) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    DWORD needed = 0;
    DWORD returned = 0;
    ASSERT_FALSE(EnumFormsW(handle, 1, nullptr, 0, &needed, &returned));
    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    SetLastError(0);
    // One byte less than needed must fail as a whole: no partial list, a count of 0, and the same
    // size reported as for the query without a buffer.
    EXPECT_FALSE(EnumFormsW(handle, 1, buffer.data(), needed - 1, &again, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);
    EXPECT_EQ(returned, 0u);

    SetLastError(0);
    EXPECT_FALSE(EnumFormsW(handle, 2, buffer.data(), needed, &again, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    // The count pointer is required even when the buffer is large enough.
    EXPECT_FALSE(EnumFormsW(handle, 1, buffer.data(), needed, &again, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FormsTest, AddedFormsGoLastAndKeepTheirKind) {
    HANDLE handle = Open();
    const size_t before = Enumerate(handle).size();
    ASSERT_TRUE(Add(handle, u"Model Paper", 210000, 297000, FORM_PRINTER));
    // A caller can't create a built-in form: the flag is accepted but stored as FORM_USER, while
    // FORM_PRINTER above is kept.
    ASSERT_TRUE(Add(handle, u"Passed as built-in", 100000, 200000, FORM_BUILTIN));
    const std::vector<Form> forms = Enumerate(handle);
    ASSERT_EQ(forms.size(), before + 2);
    EXPECT_EQ(forms[before].name, u"Model Paper");
    EXPECT_EQ(forms[before].info.Flags, FORM_PRINTER);
    EXPECT_EQ(forms[before + 1].name, u"Passed as built-in");
    EXPECT_EQ(forms[before + 1].info.Flags, FORM_USER);
    EXPECT_EQ(forms[before + 1].info.Size.cy, 200000);
}

// Each case departs from a valid form in one respect, so the error code can be traced to it. The
// inverted area, for instance, has its left edge at 500 and its right edge at 100 on a sheet 1000
// wide.
TEST_F(FormsTest, AddFormRefusals) {
    HANDLE handle = Open();
    std::u16string good = u"Fine";
    struct Case {
        const char* what;
        DWORD level;
        FORM_INFO_1W form;
        DWORD error;
    };
    std::u16string a4 = u"A4";
    std::u16string empty = u"";
    const std::vector<Case> cases = {
        {"a name that exists", 1, {FORM_USER, a4.data(), {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_FILE_EXISTS},
        {"no name", 1, {FORM_USER, nullptr, {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_INVALID_FORM_NAME},
        {"an empty name", 1, {FORM_USER, empty.data(), {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_INVALID_FORM_NAME},
        {"zero width", 1, {FORM_USER, good.data(), {0, 1000}, {0, 0, 0, 1000}}, ERROR_INVALID_FORM_SIZE},
        {"inverted area", 1, {FORM_USER, good.data(), {1000, 1000}, {500, 0, 100, 1000}}, ERROR_INVALID_FORM_SIZE},
        {"level 2", 2, {FORM_USER, good.data(), {1000, 1000}, {0, 0, 1000, 1000}}, ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, as the cases are const and AddFormW takes a non-const pointer.
        FORM_INFO_1W form = c.form;
        SetLastError(0);
        EXPECT_FALSE(AddFormW(handle, c.level, reinterpret_cast<LPBYTE>(&form)));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(AddFormW(handle, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FormsTest, DeleteFormRemovesUserFormsOnly) {
    HANDLE handle = Open();
    const std::vector<Form> before = Enumerate(handle);
    ASSERT_TRUE(Add(handle, u"Temporary", 120000, 120000));
    std::u16string name = u"Temporary";
    EXPECT_TRUE(DeleteFormW(handle, name.data()));
    EXPECT_EQ(Enumerate(handle).size(), before.size());

    SetLastError(0);
    // The second delete finds no such name, which shows that the first one removed it.
    EXPECT_FALSE(DeleteFormW(handle, name.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);

    // Deleting a built-in form would move every paper id after it.
    std::u16string a4 = u"A4";
    SetLastError(0);
    EXPECT_FALSE(DeleteFormW(handle, a4.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A4 still stands at index 8, paper id 9, after the refused delete.
    EXPECT_EQ(Enumerate(handle)[8].name, u"A4");

    // A deleted form's name can be added again, at the end of the list.
    ASSERT_TRUE(Add(handle, u"Temporary", 130000, 130000));
    const std::vector<Form> after = Enumerate(handle);
    EXPECT_EQ(after.back().name, u"Temporary");
    EXPECT_EQ(after.back().info.Size.cx, 130000);
}

// A fault set with FailAt(service, 1) hits the next call of that service and is then used up, so
// the same call made again succeeds.
TEST_F(FormsTest, FaultsOfTheFormCalls) {
    HANDLE handle = Open();
    DWORD needed = 0;
    DWORD returned = 0;
    standin::FailAt(standin::Service::EnumForms, 1);
    SetLastError(0);
    EXPECT_FALSE(EnumFormsW(handle, 1, nullptr, 0, &needed, &returned));
    // A size query fails even without a fault, so only a different error code shows that the fault
    // was reached.
    EXPECT_NE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    standin::FailAt(standin::Service::AddForm, 1);
    EXPECT_FALSE(Add(handle, u"Faulted", 1000, 1000));
    std::u16string name = u"Faulted";
    // The failed add must leave nothing behind, so there is no form of that name to delete.
    EXPECT_FALSE(DeleteFormW(handle, name.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
    ASSERT_TRUE(Add(handle, u"Faulted", 1000, 1000));
    standin::FailAt(standin::Service::DeleteForm, 1);
    EXPECT_FALSE(DeleteFormW(handle, name.data()));
    // The form survived the failed delete, so this second attempt still finds it.
    EXPECT_TRUE(DeleteFormW(handle, name.data()));
}

}  // namespace
