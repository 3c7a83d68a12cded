// Escapes: the support query, the copy count, raw pass-through data and the technology
// string, each kept inside the sizes the caller gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// Calls DrvEscape on a bare surface object that carries the device record, and looks for the
// effect in three places: the return value with the engine's last error, the record (dmCopies,
// flMode, cbOutBuf) and the bytes at the spooler port. Several pass-through tests first leave
// bytes in the record's buffer with WriteString, so the order of buffered and raw data shows at
// the port. SetUp empties buffer and port after the record is made, and a test that spoils a
// signature or arms a write fault undoes that itself.
constexpr const char16_t* kPrinter = u"Tessaline A3 Escape";

constexpr ULONG kQueryEscSupport = 8;
constexpr ULONG kSetCopyCount = 17;
constexpr ULONG kPassThrough = 19;
constexpr ULONG kGetTechnology = 20;
// Kept apart from 0, which stands for an unknown escape, a broken record or a pass-through of no
// bytes.
constexpr ULONG kRefused = 0xFFFFFFFFu;  // -1

class EscapeTest : public SamplePrinterTest {
protected:
    EscapeTest() : SamplePrinterTest(kPrinter) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        pdev_ = Init();
        ResetOutputBuffer(pdev_);
        // The record hangs on the surface's dhpdev alone; the other fields of so_ stay zero.
        so_.dhpdev = pdev_;
        standin::spooler::ClearPort(kPrinter);
    }

    // An empty `in` goes down as size 0 with a null pointer, which is how the tests say "no
    // input".
    ULONG Escape(ULONG escape, std::vector<BYTE> in, ULONG cjOut = 0, void* out = nullptr) {
        return DrvEscape(&so_, escape, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(), cjOut, out);
    }

    static std::vector<BYTE> U32(ULONG v) {
        std::vector<BYTE> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        return bytes;
    }

    // The pass-through input: the 16-bit count, then `data` (which may be longer).
    static std::vector<BYTE> PassInput(USHORT count, const std::string& data) {
        // The count is written as given, even where it disagrees with the data: PassInput(4,
        // "xyz") makes five bytes that claim four bytes of data but carry three.
        std::vector<BYTE> bytes(2);
        std::memcpy(bytes.data(), &count, 2);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    }

    // Shows only what reached the spooler. Bytes still held in the record's buffer are missing
    // here and count in cbOutBuf.
    std::string Port() const {
        const std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        return std::string(bytes.begin(), bytes.end());
    }

    PrinterPdev* pdev_ = nullptr;
    SURFOBJ so_{};
};

TEST_F(EscapeTest, SupportQuery) {
    struct Case {
        ULONG asked;
        ULONG answer;
    };
    // The copy count answers 99, the highest count it accepts, where the other supported escapes
    // answer a plain 1.
    const std::vector<Case> cases = {{8, 1}, {17, 99}, {19, 1}, {20, 1}, {21, 0}, {0, 0}, {7, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(Escape(kQueryEscSupport, U32(c.asked)), c.answer);
    }
    // A missing or short input answers 0; the query needs no record.
    EXPECT_EQ(Escape(kQueryEscSupport, {}), 0u);
    // Read without regard to the size, these bytes would be 17 and answer 99.
    EXPECT_EQ(Escape(kQueryEscSupport, {17, 0, 0}), 0u);
    ULONG seventeen = 17;
    EXPECT_EQ(DrvEscape(nullptr, kQueryEscSupport, 4, &seventeen, 0, nullptr), 99u);
}

TEST_F(EscapeTest, OtherEscapesAreRefused) {
    for (const ULONG escape : {0u, 7u, 9u, 21u, 4096u}) {
        SCOPED_TRACE(escape);
        // The marker 12345 has to survive: an unknown escape on a good record answers 0 without
        // touching the last error.
        EngSetLastError(12345);
        EXPECT_EQ(Escape(escape, U32(1), 4, nullptr), 0u);
        EXPECT_EQ(EngGetLastError(), 12345u);
    }
    // With a broken record the answer is the same, and the record's error is reported.
    pdev_->dwSignature2 = 0;
    EngSetLastError(0);
    EXPECT_EQ(Escape(21, U32(1)), 0u);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    pdev_->dwSignature2 = kPdevSignature;
}

TEST_F(EscapeTest, CopyCountIsOneTo99) {
    struct Case {
        ULONG asked;
        int32_t stored;
    };
    // The clamp works on the whole unsigned value. 0x10001 cut to 16 bits would give 1, and
    // 0x80000000 or 0xFFFFFFFF taken as signed would fall below 1 and also give 1; all three must
    // store 99.
    const std::vector<Case> cases = {{0, 1},      {1, 1},          {2, 2},          {98, 98},
                                     {99, 99},    {150, 99},       {0xFFFF, 99},    {0x10001, 99},
                                     {0x80000000, 99}, {0xFFFFFFFF, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // No case stores -7, so an output that was never written is noticed.
        int32_t out = -7;
        EXPECT_EQ(Escape(kSetCopyCount, U32(c.asked), 4, &out), 1u);
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(pdev_->dm.Public.dmCopies, c.stored);
    }
}

TEST_F(EscapeTest, CopyCountStaysInsideTheBuffersGiven) {
    pdev_->dm.Public.dmCopies = 4;
    // No input, or less than four bytes of it: -1, nothing changed.
    EXPECT_EQ(Escape(kSetCopyCount, {}), kRefused);
    EXPECT_EQ(Escape(kSetCopyCount, {5, 0, 0}), kRefused);
    EXPECT_EQ(pdev_->dm.Public.dmCopies, 4);
    // An output of less than four bytes is left alone; the count is still stored.
    BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(Escape(kSetCopyCount, U32(7), 3, out), 1u);
    EXPECT_EQ(Hex({out, out + 4}), "AAAAAAAA");
    EXPECT_EQ(pdev_->dm.Public.dmCopies, 7);
    // No output buffer at all.
    EXPECT_EQ(Escape(kSetCopyCount, U32(8), 4, nullptr), 1u);
    EXPECT_EQ(pdev_->dm.Public.dmCopies, 8);
    // Input and output need not be aligned.
    BYTE in[5] = {0, 12, 0, 0, 0};
    BYTE unaligned[5] = {};
    // Both pointers are one byte into their arrays. The 12 (0C 00 00 00) lands in bytes 1 to 4 of
    // the output, and byte 0 keeps its zero.
    EXPECT_EQ(DrvEscape(&so_, kSetCopyCount, 4, in + 1, 4, unaligned + 1), 1u);
    EXPECT_EQ(Hex({unaligned, unaligned + 5}), "000C000000");
}

TEST_F(EscapeTest, CopyCountAndPassThroughNeedAValidRecord) {
    pdev_->dwSignature = 0;
    for (const ULONG escape : {kSetCopyCount, kPassThrough}) {
        SCOPED_TRACE(escape);
        EngSetLastError(0);
        // Four bytes that are acceptable to both escapes, as a 32-bit copy count and as a
        // pass-through of one byte, so only the broken record can be the reason for the 0.
        EXPECT_EQ(Escape(escape, PassInput(1, "xx")), 0u);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    }
    EngSetLastError(0);
    EXPECT_EQ(DrvEscape(nullptr, kSetCopyCount, 4, U32(3).data(), 0, nullptr), 0u);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    pdev_->dwSignature = kPdevSignature;
    EXPECT_TRUE(Port().empty());
}

TEST_F(EscapeTest, PassThroughSendsAfterWhatIsPending) {
    ASSERT_TRUE(WriteString(pdev_, "AB"));
    ASSERT_NE(pdev_->flMode & mode_bit::DataOnPage, 0u);
    // The answer counts the data sent, without the two bytes of the count in front of it.
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), 3u);
    EXPECT_EQ(Port(), "ABxyz");
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
    // The drawing before it keeps its page's eject.
    EXPECT_NE(pdev_->flMode & mode_bit::DataOnPage, 0u);
    // A count below the input's size sends the count only.
    EXPECT_EQ(Escape(kPassThrough, PassInput(2, "pqrs")), 2u);
    EXPECT_EQ(Port(), "ABxyzpq");
}

TEST_F(EscapeTest, PassThroughAloneMarksNoPage) {
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), 3u);
    EXPECT_EQ(Port(), "xyz");
    EXPECT_EQ(pdev_->flMode & mode_bit::DataOnPage, 0u);
}

TEST_F(EscapeTest, PassThroughOfNothingFlushes) {
    ASSERT_TRUE(WriteString(pdev_, "AB"));
    // The input is complete here, a count of zero, so 0 is the number of bytes sent and not a
    // refusal; the pending "AB" still goes out.
    EXPECT_EQ(Escape(kPassThrough, PassInput(0, "")), 0u);
    EXPECT_EQ(Port(), "AB");
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
}

TEST_F(EscapeTest, PassThroughRefusesACountBeyondItsInput) {
    ASSERT_TRUE(WriteString(pdev_, "AB"));
    struct Case {
        const char* what;
        std::vector<BYTE> input;
    };
    const std::vector<Case> cases = {
        {"no input", {}},
        {"one byte", {1}},
        {"count 4, three bytes", PassInput(4, "xyz")},
        {"count 65535, two bytes", PassInput(0xFFFF, "xy")},
        {"count 1, none", PassInput(1, "")},
    };
    // The count is checked before the flush. If the flush came first, "AB" would be at the port
    // after the first refused call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escape(kPassThrough, c.input), kRefused);
    }
    // Nothing was sent, not even the pending bytes, and the page mark stays.
    EXPECT_TRUE(Port().empty());
    EXPECT_EQ(pdev_->cbOutBuf, 2u);
    EXPECT_NE(pdev_->flMode & mode_bit::DataOnPage, 0u);
}

TEST_F(EscapeTest, PassThroughAfterAFailedOutputSendsNothing) {
    pdev_->flMode |= mode_bit::OutputFailed | mode_bit::DataOnPage;
    // The caller is told that all 3 bytes went out although they were dropped.
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), 3u);
    EXPECT_TRUE(Port().empty());
    EXPECT_NE(pdev_->flMode & mode_bit::DataOnPage, 0u);
}

TEST_F(EscapeTest, PassThroughAfterAFailedFlushSendsNothing) {
    ASSERT_TRUE(WriteString(pdev_, "AB"));
    // "AB" is still buffered, so the first write to fail is the flush. The call count of 1 below
    // shows that "xyz" was not tried after it.
    standin::FailAt(standin::Service::EngWritePrinter, 1);
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), kRefused);
    EXPECT_EQ(standin::CallCount(standin::Service::EngWritePrinter), 1);
    standin::ResetFaults();
    EXPECT_TRUE(Port().empty());
    EXPECT_NE(pdev_->flMode & mode_bit::OutputFailed, 0u);
    // From now on the job's output is dropped, as for any failed output.
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), 3u);
    EXPECT_TRUE(Port().empty());
}

TEST_F(EscapeTest, FailedOrShortPassThroughWriteIsTheCallersOnly) {
    // Nothing is pending, so the write that fails is the raw data itself. This leaves OutputFailed
    // clear, unlike a failed flush.
    standin::FailAt(standin::Service::EngWritePrinter, 1);
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), kRefused);
    standin::ResetFaults();
    // The job's own output has not failed.
    EXPECT_EQ(pdev_->flMode & mode_bit::OutputFailed, 0u);
    // The spooler takes 2 of the 3 bytes, and the caller gets that 2 and not -1.
    standin::spooler::LimitNextWrite(kPrinter, 2);
    EXPECT_EQ(Escape(kPassThrough, PassInput(3, "xyz")), 2u);
    EXPECT_EQ(pdev_->flMode & mode_bit::OutputFailed, 0u);
    EXPECT_EQ(Port(), "xy");
}

TEST_F(EscapeTest, TechnologyStringWholeOrNotAtAll) {
    BYTE out[16];
    std::memset(out, 0xAA, sizeof(out));
    EXPECT_EQ(Escape(kGetTechnology, {}, sizeof(out), out), 1u);
    // "VTRX Level2" and its zero, nothing after it.
    EXPECT_EQ(Hex({out, out + 16}), "56545258204C6576656C3200AAAAAAAA");

    std::memset(out, 0xAA, sizeof(out));
    EngSetLastError(0);
    // Eleven bytes would hold the text but not its closing zero; the smallest size that works is
    // 12.
    EXPECT_EQ(Escape(kGetTechnology, {}, 11, out), 0u);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Hex({out, out + 12}), "AAAAAAAAAAAAAAAAAAAAAAAA");
    EngSetLastError(0);
    EXPECT_EQ(Escape(kGetTechnology, {}, 12, nullptr), 0u);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);

    // No record is needed: an invalid one, or none.
    pdev_->dwSignature2 = 0;
    EXPECT_EQ(Escape(kGetTechnology, {}, 12, out), 1u);
    EXPECT_EQ(DrvEscape(nullptr, kGetTechnology, 0, nullptr, 12, out), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out)), "VTRX Level2");
    pdev_->dwSignature2 = kPdevSignature;
}

}  // namespace
