// The output writer: what reaches the spooler, in which writes, and what stays in the
// device record's buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

constexpr const char16_t* kPrinter = u"Tessaline A3 Output";

std::vector<BYTE> Pattern(size_t n, BYTE seed) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(seed + i * 7);
    return v;
}

// A printer without a data file, and a device record of the test's own on it.
class OutputTest : public SamplePrinterTest {
protected:
    OutputTest() : SamplePrinterTest(kPrinter, SampleParts::PrinterOnly) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        pdev_ = std::make_unique<PrinterPdev>();
        pdev_->hPrinter = printer_;
        ResetOutputBuffer(pdev_.get());
    }
    std::vector<BYTE> Port() const { return standin::spooler::PortBytes(kPrinter); }
    std::vector<BYTE> Pending() const {
        return std::vector<BYTE>(pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
    }
    long SpoolerWrites() const { return standin::CallCount(standin::Service::EngWritePrinter); }

    std::unique_ptr<PrinterPdev> pdev_;
};

TEST_F(OutputTest, ChunkingOfWritesThatDoNotFit) {
    struct Case {
        uint32_t pending;
        uint32_t write;
        long spoolerWrites;
        uint32_t buffered;
    };
    const std::vector<Case> cases = {
        {0, 3000, 0, 3000},     // fits: buffered whatever its size
        {4000, 96, 0, 4096},    // fills the buffer exactly
        {4096, 1, 1, 1},        // the full buffer goes out, the byte stays
        {0, 5000, 1, 904},      // 4096 directly, the rest buffered
        {0, 5200, 2, 0},        // 4096 and 1104 directly, nothing buffered
        {100, 4000, 2, 0},      // flush of 100, then 4000 directly
        {4000, 1000, 1, 1000},  // flush of 4000, 1000 is small enough to buffer
        {0, 9000, 2, 808},      // two full pieces, 808 buffered
        {10, 5121, 3, 0},       // flush, 4096, then 1025 still goes directly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pending << " pending, write " << c.write);
        standin::spooler::ClearPort(kPrinter);
        ResetOutputBuffer(pdev_.get());
        pdev_->flMode = 0;
        pdev_->flJob = 0;
        const std::vector<BYTE> first = Pattern(c.pending, 1);
        const std::vector<BYTE> second = Pattern(c.write, 101);
        if (!first.empty()) {
            ASSERT_TRUE(WriteOutput(pdev_.get(), first.data(), c.pending));
        }
        standin::ResetFaults();
        pdev_->flMode = 0;
        pdev_->flJob = 0;

        ASSERT_TRUE(WriteOutput(pdev_.get(), second.data(), c.write));
        EXPECT_EQ(SpoolerWrites(), c.spoolerWrites);
        EXPECT_EQ(pdev_->cbOutBuf, c.buffered);
        EXPECT_EQ(pdev_->pOutBufNext, pdev_->ajOutBuf + pdev_->cbOutBuf);
        // Bytes on the wire and in the buffer keep the order of the calls.
        std::vector<BYTE> all = first;
        all.insert(all.end(), second.begin(), second.end());
        std::vector<BYTE> seen = Port();
        const std::vector<BYTE> pending = Pending();
        seen.insert(seen.end(), pending.begin(), pending.end());
        EXPECT_EQ(seen, all);
        // The data-written marks are set only when this call left bytes in the buffer.
        EXPECT_EQ((pdev_->flMode & mode_bit::DataOnPage) != 0, c.buffered != 0);
        EXPECT_EQ((pdev_->flJob & job_flag::DataOnSheet) != 0, c.buffered != 0);
    }
}

TEST_F(OutputTest, FlushSendsPendingBytesOnce) {
    ASSERT_TRUE(WriteString(pdev_.get(), "\x1CZ"));
    ASSERT_TRUE(WriteString(pdev_.get(), "\r\f"));
    EXPECT_TRUE(Port().empty());
    EXPECT_TRUE(FlushOutput(pdev_.get()));
    EXPECT_EQ(Hex(Port()), "1C5A0D0C");
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
    EXPECT_EQ(pdev_->pOutBufNext, pdev_->ajOutBuf);
    // Nothing pending: no spooler write at all.
    standin::ResetFaults();
    EXPECT_TRUE(FlushOutput(pdev_.get()));
    EXPECT_EQ(SpoolerWrites(), 0);
}

TEST_F(OutputTest, ZeroByteWriteLeavesTheMarks) {
    EXPECT_TRUE(WriteOutput(pdev_.get(), "", 0));
    EXPECT_EQ(pdev_->flMode & mode_bit::DataOnPage, 0u);
    EXPECT_EQ(pdev_->flJob & job_flag::DataOnSheet, 0u);
    EXPECT_TRUE(WriteString(pdev_.get(), "A"));
    EXPECT_NE(pdev_->flMode & mode_bit::DataOnPage, 0u);
    EXPECT_NE(pdev_->flJob & job_flag::DataOnSheet, 0u);
}

TEST_F(OutputTest, FailedWriteIsLatched) {
    struct Case {
        const char* name;
        bool shortWrite;  // else the write call fails
        bool direct;      // the failing write is a direct piece rather than a flush
    };
    const std::vector<Case> cases = {
        {"short flush", true, false},
        {"failed flush", false, false},
        {"short direct piece", true, true},
        {"failed direct piece", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::spooler::ClearPort(kPrinter);
        ResetOutputBuffer(pdev_.get());
        pdev_->flMode = 0;
        const std::vector<BYTE> big = Pattern(6000, 3);
        if (!c.direct) {
            ASSERT_TRUE(WriteOutput(pdev_.get(), big.data(), 100));
        }
        if (c.shortWrite) {
            standin::spooler::LimitNextWrite(kPrinter, 10);
        } else {
            standin::FailAt(standin::Service::EngWritePrinter, 1);
        }
        const BOOL first = c.direct ? WriteOutput(pdev_.get(), big.data(), 6000) : FlushOutput(pdev_.get());
        EXPECT_FALSE(first);
        EXPECT_NE(pdev_->flMode & mode_bit::OutputFailed, 0u);
        EXPECT_EQ(pdev_->cbOutBuf, 0u);
        const size_t sent = Port().size();

        // From now on nothing is written and the flush reports success.
        standin::ResetFaults();
        EXPECT_FALSE(WriteString(pdev_.get(), "X"));
        EXPECT_FALSE(WriteOutput(pdev_.get(), big.data(), 6000));
        EXPECT_TRUE(FlushOutput(pdev_.get()));
        EXPECT_EQ(SpoolerWrites(), 0);
        EXPECT_EQ(Port().size(), sent);
        EXPECT_EQ(pdev_->cbOutBuf, 0u);
    }
}

TEST_F(OutputTest, NumberLists) {
    struct Case {
        std::vector<int32_t> values;
        const char* hex;  // the text written
    };
    const std::vector<Case> cases = {
        {{-5}, "2D35"},                          // -5
        {{600, 0}, "3630302C30"},                // 600,0
        {{1, -20, 300}, "312C2D32302C333030"},   // 1,-20,300
        {{0}, "30"},                             // 0
        {{INT32_MIN}, "2D32313437343833363438"},  // -2147483648
        {{INT32_MAX, 7}, "323134373438333634372C37"},  // 2147483647,7
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        ResetOutputBuffer(pdev_.get());
        EXPECT_TRUE(WriteNumberList(pdev_.get(), c.values.data(), static_cast<uint32_t>(c.values.size())));
        EXPECT_EQ(Hex(Pending()), c.hex);
    }
    ResetOutputBuffer(pdev_.get());
    EXPECT_TRUE(WriteNumbers(pdev_.get(), 3, 1, -20, 300));
    EXPECT_EQ(Hex(Pending()), "312C2D32302C333030");
}

TEST_F(OutputTest, NumberTextLimitIs254Characters) {
    // n values of "9": n digits and n - 1 commas.
    struct Case {
        uint32_t nines;
        uint32_t extraDigits;  // the last value gets this many more digits
        bool written;
    };
    const std::vector<Case> cases = {
        {127, 0, true},   // 253 characters
        {127, 1, true},   // 254 characters
        {127, 2, false},  // 255 characters
        {128, 0, false},  // 255 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nines << " values, +" << c.extraDigits);
        ResetOutputBuffer(pdev_.get());
        ASSERT_TRUE(WriteString(pdev_.get(), "Q"));
        std::vector<int32_t> values(c.nines, 9);
        values.back() = c.extraDigits == 0 ? 9 : (c.extraDigits == 1 ? 99 : 999);
        EngSetLastError(0);
        EXPECT_EQ(WriteNumberList(pdev_.get(), values.data(), c.nines), c.written ? TRUE : FALSE);
        if (c.written) {
            EXPECT_EQ(pdev_->cbOutBuf, 1 + 2 * c.nines - 1 + c.extraDigits);
        } else {
            EXPECT_EQ(EngGetLastError(), ERROR_BUFFER_OVERFLOW);
            EXPECT_EQ(Hex(Pending()), "51");  // nothing of the call
            EXPECT_EQ(pdev_->flMode & mode_bit::OutputFailed, 0u);
        }
    }
}

}  // namespace
