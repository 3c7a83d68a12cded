// The header of a form-overlay file (".fn2"): its first 220 bytes, laid out as the
// overlay product writes them, with the fields both libraries read. The settings side
// shows and applies it; the graphics library checks it and sends the overlay data that
// it points to. Numbers are little-endian, texts 8-bit ANSI.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// The bytes of a header, as they stand in the file.
inline constexpr uint32_t kFormFileHeaderSize = 220;

// The identification line a form file starts with, before its LF.
inline constexpr char kFormIdentification[] = "ORV QV-TALLEN Form Object";
inline constexpr uint32_t kFormIdentificationArea = 64;
// The first three characters of that line: what the graphics library checks.
inline constexpr char kFormMark[] = "ORV";

// Values of FormFileHeader::Language.
namespace form_language {
inline constexpr uint32_t Vtrx = 1;
inline constexpr uint32_t VtrxLevel2 = 2;
inline constexpr uint32_t Z77qk = 0x10000;
}  // namespace form_language

// FormFileHeader::FormatVersion 1.0 (major in the high half).
inline constexpr uint32_t kFormFormatVersion1 = 0x10000;

// Paper bits of FormPaper and PrintPaper.
namespace form_paper {
inline constexpr uint32_t Numbers = 0;
inline constexpr uint32_t Postcard = 0x1;
inline constexpr uint32_t Letter = 0x2;
inline constexpr uint32_t Continuous10 = 0x10;
inline constexpr uint32_t Continuous15 = 0x20;
inline constexpr uint32_t A5 = 0x100;
inline constexpr uint32_t A4 = 0x200;
inline constexpr uint32_t A3 = 0x400;
inline constexpr uint32_t B5 = 0x1000;
inline constexpr uint32_t B4 = 0x2000;
inline constexpr uint32_t TwoA4 = 0x80000200;  // print paper only
inline constexpr uint32_t TwoB5 = 0x80001000;  // print paper only
}  // namespace form_paper

// Tray bits of InputBin.
namespace form_bin {
inline constexpr uint32_t Automatic = 0;
inline constexpr uint32_t Hopper1 = 0x1;
inline constexpr uint32_t Hopper2 = 0x100;
inline constexpr uint32_t Hopper3 = 0x10000;
inline constexpr uint32_t Hopper4 = 0x10;
inline constexpr uint32_t Hopper5 = 0x1000;
inline constexpr uint32_t Hopper6 = 0x100000;
inline constexpr uint32_t Tray1 = 0x1000000;
inline constexpr uint32_t Tray2 = 0x10000000;
}  // namespace form_bin

// PrintableArea: the printer's full area; any other value is the compatible area.
inline constexpr uint8_t kFormFullArea = 0x10;

struct FormFileHeader {
    char Identification[64];   // ended by LF within these bytes
    uint8_t Reserved64[4];
    char Comment[32];          // 31 characters; byte 99 ends it
    uint32_t CompilerKind;     // 0: the overlay product's compiler for VTRX printers
    uint32_t CompilerVersion[2];  // four 16-bit parts, high half first
    uint32_t Language;         // form_language
    uint8_t Reserved116[12];
    uint32_t FormatVersion;    // high half major, low half minor
    uint32_t InputBin;         // form_bin
    uint32_t FormPaper;        // form_paper: the form's own (virtual) paper
    uint8_t Reserved140[8];
    uint8_t FormOrientation;   // 'P' or 'L'
    uint8_t Reserved149[3];
    uint32_t PrintPaper;       // form_paper
    uint8_t Reserved156[8];
    uint8_t PrintOrientation;  // 'P' or 'L'
    uint8_t Reserved165[3];
    // What the graphics library sends with the overlay.
    uint32_t DataStart;        // file offset of the first byte of the overlay data
    uint32_t DataEnd;          // file offset of the byte after its last
    uint8_t Reserved176[8];
    char PrintMode;            // 'E', 'Q' or other
    uint8_t Reserved185[3];
    char FontL[3];             // sent with ESC "L" unless blank
    uint8_t Reserved191;
    char FontSlash[3];         // sent with ESC "/" unless blank
    uint8_t Reserved195;
    char FontT[2];             // sent with ESC "T"
    uint8_t Reserved198[4];
    char FontMode;             // '1', '2', '3' or other
    uint8_t Reserved203;
    char SizeField[4];         // sent after FS "07S2-"
    char PitchField[3];        // sent after FS "p2,"
    char PitchSuffix;          // '0' or '5', else nothing
    char ScreenMode;           // '0' or '2', else nothing
    uint8_t Reserved213[3];
    uint8_t ListMask;          // bits 7..1: the entries of FS "c,,0"
    uint8_t PrintableArea;     // kFormFullArea or the compatible area
    uint8_t Reserved218[2];
};
static_assert(std::endian::native == std::endian::little, "the record is the file's little-endian bytes");
static_assert(sizeof(FormFileHeader) == kFormFileHeaderSize);
static_assert(offsetof(FormFileHeader, Comment) == 68);
static_assert(offsetof(FormFileHeader, CompilerKind) == 100);
static_assert(offsetof(FormFileHeader, CompilerVersion) == 104);
static_assert(offsetof(FormFileHeader, Language) == 112);
static_assert(offsetof(FormFileHeader, FormatVersion) == 128);
static_assert(offsetof(FormFileHeader, InputBin) == 132);
static_assert(offsetof(FormFileHeader, FormPaper) == 136);
static_assert(offsetof(FormFileHeader, FormOrientation) == 148);
static_assert(offsetof(FormFileHeader, PrintPaper) == 152);
static_assert(offsetof(FormFileHeader, PrintOrientation) == 164);
static_assert(offsetof(FormFileHeader, DataStart) == 168);
static_assert(offsetof(FormFileHeader, DataEnd) == 172);
static_assert(offsetof(FormFileHeader, PrintMode) == 184);
static_assert(offsetof(FormFileHeader, FontL) == 188);
static_assert(offsetof(FormFileHeader, FontSlash) == 192);
static_assert(offsetof(FormFileHeader, FontT) == 196);
static_assert(offsetof(FormFileHeader, FontMode) == 202);
static_assert(offsetof(FormFileHeader, SizeField) == 204);
static_assert(offsetof(FormFileHeader, PitchField) == 208);
static_assert(offsetof(FormFileHeader, PitchSuffix) == 211);
static_assert(offsetof(FormFileHeader, ScreenMode) == 212);
static_assert(offsetof(FormFileHeader, ListMask) == 216);
static_assert(offsetof(FormFileHeader, PrintableArea) == 217);

// What the first bytes of a file hold.
enum class FormFileContent {
    TooShort,        // fewer bytes than a header: not a form file
    NoMark,          // the identification line does not start with "ORV"
    MarkOnly,        // "ORV", but not the whole identification line
    FormFile,        // the whole identification line
};

// Copies the header out of a file's bytes (the header zeroed when the file is too short
// to hold one) and says what they hold. Nothing past the span is read.
FormFileContent ReadFormFileHeaderBytes(std::span<const uint8_t> file, FormFileHeader* header);

// TRUE when the overlay data range lies inside a file of `fileSize` bytes, after the
// header: DataStart at or after the header, not after DataEnd, DataEnd within the file.
bool IsFormDataRangeInside(const FormFileHeader& header, uint64_t fileSize);
