// The fixture of the user-mode library's text tests: a device record made by hand (no
// model, the device fonts Courier, Minchou and Minchou vertical offered from the metrics
// records, 600 dpi, one page a sheet) on a printer of a fresh spooler store, a device
// surface hooking text and blts whose engine calls the library's entry points back, and
// the stream written, as hex.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nt351/render/driver_entry.h"
#include "nt351/render/kanji_code_set.h"
#include "nt351/render/text_setup.h"
#include "platform/base/testing.h"
#include "platform/base/testing_services.h"
#include "platform/base/winbase.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/player.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/driver_state.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/services.h"

// The metrics records lie packed in one byte table. Each span row starts with a record's code,
// followed by the byte offset where that record begins.
extern const unsigned char kDeviceFontMetrics[];
extern const uint32_t kDeviceFontSpans[54][3];

namespace gr3_text_test {

// The offered fonts (1-based) and the metrics records they come from.
inline constexpr ULONG kCourier = 1;
inline constexpr ULONG kMinchou = 2;
inline constexpr ULONG kMinchouV = 3;
// The order matters: SetUp fills the font table in this order, so the entry at index i becomes
// face i + 1. Code 5 is therefore kCourier, 17 kMinchou and 21 kMinchouV; reordering this list
// means renumbering the constants above.
inline constexpr uint32_t kOfferedCodes[] = {5, 17, 21};

// Bytes as upper-case hex digits, two a byte.
inline std::string Hex(const BYTE* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // High nibble first, so the byte 0xCC gives "CC" and 0x0A gives "0A"; tests can then
        // compare against the stream as it is read in a dump.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
inline std::string Hex(const std::vector<BYTE>& bytes) { return Hex(bytes.data(), bytes.size()); }
inline std::string Hex(const std::string& text) {
    return Hex(reinterpret_cast<const BYTE*>(text.data()), text.size());
}
// A text's UTF-16 units as little-endian bytes, in hex, with its terminator.
inline std::string WideHex(const std::u16string& text) {
    // The text "A" gives "41000000": 41 00 for the unit, then the terminator. An empty text gives
    // "0000" alone.
    std::string out;
    for (char16_t c : text) {
        const BYTE b[2] = {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)};
        out += Hex(b, 2);
    }
    return out + "0000";
}

// A test first stores printer data or registry text, then calls SetUpText so that the record picks
// them up, makes fonts and strings, draws, and reads the stream with Out. Fonts and strings made
// through the helpers belong to the fixture, which deletes them in TearDown.
class Gr3TextTest : public ::testing::Test {
protected:
    // Each step needs the ones before it: the store holds the printer, the printer handle goes
    // into the record and the device, and the surface is associated with the device. A failed
    // ASSERT leaves the later members null, and gtest still runs TearDown.
    void SetUp() override {
        standin::ResetFaults();
        standin::ClearRegistry();
        ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        // OpenPrinterW takes a pointer to writable characters, hence the copy of the constant
        // name.
        std::u16string name = kPrinter;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
        DRVENABLEDATA ded{};
        // Enabling comes before any font query, because the library builds its glyph sets at this
        // point. The returned table is not used; the fixture binds its own one below.
        ASSERT_TRUE(DrvEnableDriver(kEngineVersion, sizeof(ded), &ded));
        pdev_ = std::make_unique<PrinterPdev>();
        // The record's heap, as DrvEnablePDEV makes it.
        pdev_->pPool = CreateBlockPool();
        ASSERT_NE(nullptr, pdev_->pPool);
        pdev_->dwSignature = kPdevSignature;
        pdev_->dwSignature2 = kPdevSignature;
        pdev_->hPrinter = printer_;
        // One-bit sources, as the record's set-up seeds its colour translation.
        xlate_.cMaxColors = 2;
        xlate_.ajFormats[0] = 1;
        xlate_.ajFormats[1] = 255;
        xlate_.ajColorCode[0] = 255;
        // The record only borrows the translation, which stays a member of the fixture.
        pdev_->pXlate = &xlate_;
        // The test program carries the library's resources, as the library does.
        pdev_->hModule = GetModuleHandleW(nullptr);
        ASSERT_NE(nullptr, pdev_->hModule);
        // The table is filled completely before its address goes into the record; a later
        // push_back could move the elements and leave ppDevFont dangling.
        for (uint32_t code : kOfferedCodes) fonts_.push_back(MetricsRecord(code));
        pdev_->ppDevFont = fonts_.data();
        pdev_->cDevFonts = static_cast<uint8_t>(fonts_.size());
        pdev_->cbOutBufSize = kOutBufCapacity;
        ResetOutputBuffer(pdev_.get());

        hdev_ = standin::engine::CreateDevice(printer_, kDriverFile, u"");
        ASSERT_NE(nullptr, hdev_);
        standin::engine::BindDevicePdev(hdev_, pdev_.get());
        // Kept as a member because the device binding takes a pointer to its elements and each
        // device font request a pointer to the vector, so it must stay unchanged while they are in
        // use.
        table_ = {
            {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&DrvQueryFont)},
            {INDEX_DrvQueryFontTree, reinterpret_cast<PFN>(&DrvQueryFontTree)},
            {INDEX_DrvQueryFontData, reinterpret_cast<PFN>(&DrvQueryFontData)},
            {INDEX_DrvQueryAdvanceWidths, reinterpret_cast<PFN>(&DrvQueryAdvanceWidths)},
            {INDEX_DrvGetGlyphMode, reinterpret_cast<PFN>(&DrvGetGlyphMode)},
            {INDEX_DrvTextOut, reinterpret_cast<PFN>(&DrvTextOut)},
            {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
            {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
            {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)},
        };
        standin::engine::BindDeviceDriver(hdev_, table_.data(), static_cast<ULONG>(table_.size()));
        // The record itself serves as the surface handle. At 600 dpi the page set by Neutral is
        // 3600 x 5400 dots, which fits within this surface.
        hsurf_ = EngCreateDeviceSurface(static_cast<DHSURF>(pdev_.get()), SIZEL{4000, 6000}, BMF_1BPP);
        ASSERT_NE(nullptr, hsurf_);
        ASSERT_TRUE(EngAssociateSurface(hsurf_, hdev_, HOOK_TEXTOUT | HOOK_BITBLT | HOOK_COPYBITS | HOOK_STRETCHBLT));
        pso_ = EngLockSurface(hsurf_);
        ASSERT_NE(nullptr, pso_);
        Neutral();
    }

    // Undoes SetUp from the top down: strings before the fonts they were made with, the surface
    // before its device, and the record's contents before the printer. The null checks cover a
    // SetUp that stopped early.
    void TearDown() override {
        for (STROBJ* s : strings_) standin::engine::DeleteString(s);
        for (FONTOBJ* f : madeFonts_) standin::engine::DeleteFont(f);
        if (pso_ != nullptr) EngUnlockSurface(pso_);
        if (hsurf_ != nullptr) EngDeleteSurface(hsurf_);
        if (hdev_ != nullptr) {
            standin::engine::BindDeviceDriver(hdev_, nullptr, 0);
            standin::engine::DeleteDevice(hdev_);
        }
        if (pdev_ != nullptr) {
            // The pool is the record's heap, so it goes last, after the settings and the glyph
            // cache have been released.
            FreeTextSettings(pdev_.get());
            FreeGlyphCache(pdev_.get());
            FreeBlockPool(pdev_->pPool);
        }
        ClosePrinter(printer_);
        standin::spooler::CloseStore();
        standin::ClearRegistry();
        standin::ResetFaults();
    }

    // The record's text settings from the printer and the registry, then its caches
    // forgotten, in graphics mode at `dpi` and `zoom`, nothing written.
    void SetUpText() {
        // Dropping the earlier settings first lets a test change printer data and call this again.
        // A failed ASSERT below returns only from this method, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        FreeTextSettings(pdev_.get());
        ASSERT_TRUE(SetUpTextSettings(pdev_.get()));
        // This puts the record back at 600 dpi and 100 percent zoom, so a test that wants other
        // values calls Neutral with them afterwards.
        Neutral();
    }
    void Neutral(int16_t dpi = 600, uint16_t zoom = 100) {
        pdev_->dm.Public.dmPrintQuality = dpi;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = zoom;
        pdev_->Cell.PagesPerSheet = 1;
        pdev_->dm.Private.PagesPerSheet = 1;
        pdev_->dm.Private.Zoom = zoom;
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        // A form of 6 x 9 inches.
        pdev_->rclForm = {0, 0, 600, 900};
        // The form above is in hundredths of an inch and does not change with the resolution,
        // while these sizes are in dots: 300 dpi gives 1800 x 2700.
        pdev_->sizlPrintable = {6 * dpi, 9 * dpi};
        pdev_->rclPage = {0, 0, 6 * dpi, 9 * dpi};
        pdev_->rclSaved = pdev_->rclPage;
        pdev_->ptlPrintOrg = {0, 0};
        ResetPrinterState(pdev_.get());
        pdev_->flMode &= ~(mode_bit::CharacterMode | mode_bit::DoubledCoordinates | mode_bit::OutputFailed);
        pdev_->cCoordFactor = 1;
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        pdev_->wVectorRes = static_cast<uint16_t>(dpi);
        pdev_->fPageDrawn = 1;
        // Last, so that whatever the steps above may have put out is not counted as the test's own
        // output.
        Clear();
    }
    // Output can sit in two places, the printer's port and the record's buffer, and both must be
    // emptied or old bytes would show up in the next comparison.
    void Clear() {
        standin::spooler::ClearPort(kPrinter);
        ResetOutputBuffer(pdev_.get());
    }
    // What has reached the port comes first and what still waits in the buffer follows, which is
    // the order of the stream. Nothing is flushed, so reading does not disturb the output and can
    // be repeated.
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return bytes;
    }
    std::string Out() const { return Hex(Bytes()); }

    // Printer data of the fixture's printer.
    void SetData(const std::u16string& name, DWORD type, const std::vector<BYTE>& bytes) {
        std::u16string n = name;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  SetPrinterDataW(printer_, n.data(), type, const_cast<BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())));
    }
    void SetDword(const std::u16string& name, DWORD value) {
        // Lowest byte first, as REG_DWORD data is laid out: 0x12345678 is stored as 78 56 34 12.
        SetData(name, REG_DWORD, {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                  static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)});
    }
    // A substitution table of one pair, as the settings library stores it.
    void SetTable(const std::u16string& name, const std::u16string& key, const std::u16string& value) {
        // Key and value each end with a zero unit, and no further terminator closes the table. The
        // pair "A", "B" becomes 41 00 00 00 42 00 00 00.
        std::vector<BYTE> bytes;
        for (const std::u16string* text : {&key, &value}) {
            for (char16_t c : *text) {
                bytes.push_back(static_cast<BYTE>(c & 0xFF));
                bytes.push_back(static_cast<BYTE>(c >> 8));
            }
            bytes.push_back(0);
            bytes.push_back(0);
        }
        SetData(name, REG_BINARY, bytes);
    }
    // Writes only the registry; the record sees the new text once SetUpText has run again.
    void SetKanji(const std::u16string& text) {
        standin::SetRegistryText(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, text);
    }

    // The face is the 1-based number of an offered font. The resolution is taken from the record
    // at the time of the call, so set another dpi with Neutral before making the font.
    FONTOBJ* DeviceFont(ULONG face, LONG height) {
        standin::engine::FontRequest request;
        request.kind = standin::engine::FontKind::Device;
        request.face = face;
        request.dhpdev = pdev_.get();
        request.table = &table_;
        request.height = height;
        request.resolution = SIZE{pdev_->dm.Public.dmPrintQuality, pdev_->dm.Public.dmPrintQuality};
        return Keep(standin::engine::MakeFont(request));
    }
    FONTOBJ* TrueTypeFont(const std::u16string& face, LONG height) {
        standin::engine::FontRequest request;
        request.kind = standin::engine::FontKind::TrueType;
        request.faceName = face;
        request.height = height;
        request.resolution = SIZE{pdev_->dm.Public.dmPrintQuality, pdev_->dm.Public.dmPrintQuality};
        return Keep(standin::engine::MakeFont(request));
    }
    // A face of the font brand as the NT 3.51 engine offers it: a font object of type
    // bit 0 named like the brand list's keys.
    FONTOBJ* BrandFont(const std::u16string& face, LONG height) {
        FONTOBJ* f = TrueTypeFont(face, height);
        // Changed in place on the object that is already kept, so TearDown still deletes it once;
        // the other type bits stay as they were.
        if (f != nullptr) f->flFontType = (f->flFontType & ~FO_TYPE_TRUETYPE) | FO_TYPE_RASTER;
        return f;
    }
    STROBJ* String(FONTOBJ* font, const std::u16string& text, POINTL origin, std::vector<LONG> advances = {}) {
        standin::engine::StringRequest request;
        request.text = text;
        request.origin = origin;
        request.advances = std::move(advances);
        // A null result is returned without being kept, so a caller that needs the string has to
        // check it.
        STROBJ* s = standin::engine::MakeString(font, request);
        if (s != nullptr) strings_.push_back(s);
        return s;
    }
    // Calls the entry point directly, with no clip object and no extra or opaque rectangles.
    // Foreground colour 0 goes on background 0xFFFFFF, and 0x0D in both bytes of the mix is
    // R2_COPYPEN, which draws the brush colour as it is.
    BOOL Draw(STROBJ* s, FONTOBJ* f) {
        BRUSHOBJ fore{};
        fore.iSolidColor = 0;
        BRUSHOBJ back{};
        back.iSolidColor = 0xFFFFFF;
        POINTL org{0, 0};
        return DrvTextOut(pso_, s, f, nullptr, nullptr, nullptr, &fore, &back, &org, 0x0D0D);
    }

    static constexpr const char16_t* kPrinter = u"Gr3 Text";
    static constexpr const char16_t* kDriverFile = u"/proc/self/exe";
    // The engine version the fixture enables the library with.
    static constexpr ULONG kEngineVersion = kDdiDriverVersionNt351;

    HANDLE printer_ = nullptr;
    HDEV hdev_ = nullptr;
    std::unique_ptr<PrinterPdev> pdev_;
    // Pointers into the static metrics table, not owned; the record's ppDevFont points at this
    // vector's elements.
    std::vector<const void*> fonts_;
    std::vector<DRVFN> table_;
    TranslationRecord xlate_{};
    HSURF hsurf_ = nullptr;
    SURFOBJ* pso_ = nullptr;

private:
    // The offset counts bytes from the start of the table. A code found in no span gives null.
    static const void* MetricsRecord(uint32_t code) {
        for (const auto& span : kDeviceFontSpans) {
            if (span[0] == code) return kDeviceFontMetrics + span[1];
        }
        return nullptr;
    }
    // EXPECT records the failure but lets the test go on, so a null font still reaches the caller.
    FONTOBJ* Keep(FONTOBJ* f) {
        EXPECT_NE(nullptr, f);
        if (f != nullptr) madeFonts_.push_back(f);
        return f;
    }
    std::vector<FONTOBJ*> madeFonts_;
    std::vector<STROBJ*> strings_;
};

}  // namespace gr3_text_test
