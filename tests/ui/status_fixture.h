// A sheet's context on the sample printer with a simulated status manager behind it.
#pragma once

#include <string>

#include "platform/base/paths.h"
#include "platform/statusmgr/testing.h"
#include "tests/ui/ui_fixture.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"
#include "ui/ui_session.h"

namespace ui_test {

class StatusTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The simulated printer of the test's printer, from a status file's text.
    void Describe(const std::string& statusText);
    // A session and a context of the given mode, freed by TearDown.
    UiContext* MakeContext(uint8_t mode = kDocumentSheet);
    void FreeContext();

    UiSession* session_ = nullptr;
    UiContext* context_ = nullptr;
};

// The bytes as lower-case hex without separators.
std::string HexOf(const std::vector<uint8_t>& bytes);
std::string HexOf(const uint8_t* bytes, size_t n);
inline std::string Utf8Of(const char16_t* text) { return standin::Utf16ToUtf8(std::u16string(text)); }

}  // namespace ui_test
