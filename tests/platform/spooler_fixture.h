// A fresh in-memory spooler store with one printer, shared by the spooler and engine tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace spooler_test {

// Gives each test a new store in memory holding one printer, and takes it down again afterwards.
// Tests derive from the fixture and get handles through Open, which remembers them so that
// TearDown can close them while the store still exists. Injected faults are reset at both ends, so
// none leaks into the next test.
inline constexpr const char16_t* kPrinter = u"Tessaline A3 Office";

class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.port = u"LPT1:";
        setup.driverPath = u"C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\QELGR4.DLL";
        setup.dataFile = u"C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\TESSA3.DAT";
        setup.configFile = u"C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\QELUI4.DLL";
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        // Last, so the call log a test reads doesn't include the setup's own calls.
        standin::spooler::ClearCallLog();
    }

    void TearDown() override {
        for (HANDLE handle : handles_) ClosePrinter(handle);
        standin::spooler::CloseStore();
        standin::ResetFaults();
    }

    // A handle on the test printer (or another), closed by the fixture; null when refused.
    HANDLE Open(DWORD access = PRINTER_ALL_ACCESS, const char16_t* name = kPrinter) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE handle = nullptr;
        std::u16string printerName = name == nullptr ? u"" : name;
        // A null name is passed on as null, which asks for the print server itself. A refused
        // handle isn't stored, so TearDown closes only handles that opened.
        if (!OpenPrinterW(name == nullptr ? nullptr : printerName.data(), &handle, &defaults)) return nullptr;
        handles_.push_back(handle);
        return handle;
    }

private:
    std::vector<HANDLE> handles_;
};

}  // namespace spooler_test
