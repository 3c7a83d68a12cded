// The papers the graphics library knows: one row per paper code with the paper name
// that selects it, the paper part of the page set-up command, the name the
// printer-agent block gives it, whether job separation is offered on it, and the rows
// of the area and margin tables it takes (render/geometry.cpp).
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// The graphics library's own paper codes (not the user interface's).
namespace paper_code {
inline constexpr uint32_t Letter = 1;
inline constexpr uint32_t A3 = 8;
inline constexpr uint32_t A4 = 9;
inline constexpr uint32_t A5 = 11;
inline constexpr uint32_t B4 = 12;
inline constexpr uint32_t B5 = 13;
inline constexpr uint32_t Postcard = 257;
// The output-size conversions: the page of the first size printed on the second.
inline constexpr uint32_t A3ToA4 = 258;
inline constexpr uint32_t A3ToB4 = 259;
inline constexpr uint32_t B4ToA4 = 260;
inline constexpr uint32_t B4ToB5 = 261;
inline constexpr uint32_t A4ToB5 = 262;
inline constexpr uint32_t A4ToA3 = 263;
inline constexpr uint32_t A4ToB4 = 264;
inline constexpr uint32_t B4ToA3 = 265;
inline constexpr uint32_t B5ToA4 = 266;
inline constexpr uint32_t B5ToB4 = 267;
inline constexpr uint32_t A4TwiceToA4 = 268;
inline constexpr uint32_t B5TwiceToB5 = 269;
inline constexpr uint32_t LpToB4 = 270;
inline constexpr uint32_t LpToA4 = 271;
inline constexpr uint32_t FirstConversion = A3ToA4;
inline constexpr uint32_t LastConversion = LpToA4;
inline constexpr uint32_t ReturnPostcard = 272;
inline constexpr uint32_t Envelope = 273;
inline constexpr uint32_t UserSize = 274;
}  // namespace paper_code

// TRUE for the output-size conversions (paper_code::FirstConversion to LastConversion).
inline constexpr bool IsConversionPaper(uint32_t code) {
    return code >= paper_code::FirstConversion && code <= paper_code::LastConversion;
}

// TRUE for the papers that keep their form's imageable area under CompatibleM: the LP
// conversions, the return postcard and the envelope.
inline constexpr bool KeepsFormMargins(uint32_t code) {
    return code == paper_code::LpToB4 || code == paper_code::LpToA4 || code == paper_code::ReturnPostcard ||
           code == paper_code::Envelope;
}

// Papers that share a row of the area tables.
enum class PaperGroup { None, A3, A4, A5, B4, B5, Letter, Postcard, ReturnPostcard, Envelope, LP };

struct PaperRow {
    uint32_t Code;
    const WCHAR* Name;         // the paper (form) name that selects the code; null for the user size
    const char* SetupText;     // paper part of the page set-up command; null: written otherwise
    const WCHAR* AgentName;    // paper name of the printer-agent block (a conversion's printed paper)
    bool SeparatesJobs;        // printed on A4: job separation is offered
    PaperGroup Group;          // row of the printable-area and legacy tables
    uint32_t SheetCode;        // paper whose sheet area the cells of several pages divide
};

// TRUE when both texts hold the same characters; FALSE when either is null.
bool SameWideText(const WCHAR* a, const WCHAR* b);
// The row of a paper code; null for a code the table does not have.
const PaperRow* FindPaper(uint32_t code);
// The code of a paper name (UTF-16); 0 when no row has the name.
uint32_t PaperCodeOfName(const WCHAR* name);
// The set-up text and agent name of a code without a row (or without its own text).
inline constexpr char kOtherSetupText[] = "A4.";
inline constexpr const WCHAR* kOtherAgentName = u"A4";
