/*
 * Resets a simulated status manager around each test, describes its printer from text, and builds
 * a session with a context on it. The fixture owns session_ and context_: MakeContext fills them
 * and FreeContext clears them, so both can be called repeatedly within one test.
 */
#include "tests/ui/status_fixture.h"

#include <cstdio>

namespace ui_test {

void StatusTest::SetUp() {
    UiTest::SetUp();
    standin::statusmgr::ResetStatusManager();
}

void StatusTest::TearDown() {
    // The context goes first, because a connection it still holds would count in the check below.
    FreeContext();
    EXPECT_EQ(standin::statusmgr::OpenConnections(), 0);
    standin::statusmgr::ResetStatusManager();
    UiTest::TearDown();
}

void StatusTest::Describe(const std::string& statusText) {
    standin::statusmgr::SimulatedPrinter printer;
    ASSERT_EQ(standin::statusmgr::ParseStatusText(statusText, &printer), "");
    standin::statusmgr::UsePrinter(kPrinterName, printer);
}

UiContext* StatusTest::MakeContext(uint8_t mode) {
    FreeContext();
    session_ = CreateUiSession(printer_, nullptr);
    EXPECT_NE(session_, nullptr);
    // The EXPECT does not leave the function, so null is returned for the caller's ASSERT_NE to
    // stop on.
    if (session_ == nullptr) return nullptr;
    EXPECT_TRUE(ReadSessionDeviceSettings(session_));
    EXPECT_TRUE(CreateUiContext(session_, PrinterName(), mode, &context_));
    return context_;
}

void StatusTest::FreeContext() {
    if (context_ != nullptr) FreeUiContext(context_);
    if (session_ != nullptr) EndUiSession(session_);
    context_ = nullptr;
    session_ = nullptr;
}

std::string HexOf(const uint8_t* bytes, size_t n) {
    std::string out;
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

std::string HexOf(const std::vector<uint8_t>& bytes) { return HexOf(bytes.data(), bytes.size()); }

}  // namespace ui_test
