// Form-overlay files for the tests and the sample: a header laid out field by field and
// the overlay data after it, written as the overlay product writes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/form_file_header.h"

namespace form_test {

// A header of a form file for A4 printed on A4, VTRX Level2, format 1.0, the printer's
// full area, with `dataBytes` of overlay data right after it, and the print settings of
// a plain registration: blanks at 188 and 192, "01" at 196, 'Q' at 184, '2' at 202,
// "0001" at 204, "100" at 208, '5' at 211, '0' at 212 and 0x90 at 216.
inline FormFileHeader ExampleHeader(uint32_t dataBytes) {
    FormFileHeader h{};
    std::memcpy(h.Identification, kFormIdentification, sizeof kFormIdentification - 1);
    h.Identification[sizeof kFormIdentification - 1] = '\n';
    std::memcpy(h.Comment, "sample form", 11);
    h.CompilerKind = 0;
    h.CompilerVersion[0] = 0x00010002;
    h.CompilerVersion[1] = 0x00000003;
    h.Language = form_language::VtrxLevel2;
    h.FormatVersion = kFormFormatVersion1;
    h.InputBin = form_bin::Automatic;
    h.FormPaper = form_paper::A4;
    h.FormOrientation = 'P';
    h.PrintPaper = form_paper::A4;
    h.PrintOrientation = 'P';
    h.DataStart = kFormFileHeaderSize;
    h.DataEnd = kFormFileHeaderSize + dataBytes;
    h.PrintMode = 'Q';
    std::memcpy(h.FontL, "   ", 3);
    std::memcpy(h.FontSlash, "   ", 3);
    std::memcpy(h.FontT, "01", 2);
    h.FontMode = '2';
    std::memcpy(h.SizeField, "0001", 4);
    std::memcpy(h.PitchField, "100", 3);
    h.PitchSuffix = '5';
    h.ScreenMode = '0';
    h.ListMask = 0x90;
    h.PrintableArea = kFormFullArea;
    return h;
}

// Data bytes that hold no FS "U" (1C 55), so a reader of the stream finds where they end.
inline std::string PatternData(uint32_t bytes) {
    std::string data(bytes, '\0');
    for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    for (uint32_t i = 0; i + 1 < bytes; ++i) {
        if (data[i] == '\x1C' && data[i + 1] == 'U') data[i + 1] = 'V';
    }
    return data;
}

// The header's bytes followed by the data.
inline std::string FormFileBytes(const FormFileHeader& header, const std::string& data) {
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    return bytes + data;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The overlay data of the sample form file: a VTRX drawing in graphics mode, a frame
// round an A4 page and a rule under its head, at the 1/240-inch unit the registration
// sets: FS "Y", ROP, solid fill, black pen of width 3 and solid style, the frame as a
// rectangle outline, a move and a one-segment polyline for the rule, FS "Z".
inline std::string SampleOverlayData() {
    const unsigned char bytes[] = {
        0x1C, 'Y',                                      // graphics mode
        0xA6, 0x00, 0xF0, 0xF0,                         // ROP: pen over the page
        0xA5, 0x01, 0x00, 0x00,                         // solid fill state, no shade
        0xB0, 0x00, 0x00, 0x00,                         // join and cap
        0xAF, 0x00, 0x00, 0x03,                         // pen width 3
        0xAC, 0x00, 0x00, 0x00,                         // solid lines
        0xAD, 0x00, 0x10, 0x4F,                         // black pen
        0xDE, 0x00, 0x0A, 0xF0, 0x07, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x00,  // frame 1840 x 2800 at 48, 48
        0xB8, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0xF0,  // move to 48, 240
        0xE0, 0x00, 0x00, 0x01, 0x07, 0x60, 0x00, 0xF0,  // rule to 1888, 240
        0x1C, 'Z',                                      // character mode
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The sample form file samples/FORM01.FN2: the example header with the sample's comment
// over the sample drawing.
inline std::string SampleFormFile() {
    const std::string data = SampleOverlayData();
    FormFileHeader header = ExampleHeader(static_cast<uint32_t>(data.size()));
    std::memset(header.Comment, 0, sizeof header.Comment);
    std::memcpy(header.Comment, "frame and rule, A4", 18);
    return FormFileBytes(header, data);
}

}  // namespace form_test
