// Tray status and paper guidance texts from what the printer reports of its trays: the
// status after a tray name in the paper-source lists, and the paper page's one-line
// guidance (items 7304 and 7305).
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_platform.h"

struct UiContext;

inline constexpr int kGuidanceLabelItem = 7304;
inline constexpr int kGuidanceTextItem = 7305;
inline constexpr size_t kGuidanceChars = 64;
// The MP tray's paper code that marks a paper not taken as loaded there.
inline constexpr uint16_t kUnknownMpPaper = 1235;

// Appends " (STATUS)" to a tray name of at most 32 characters (the buffer holds 50);
// 1 when it did.
int BuildTrayStatusText(UiContext* context, WCHAR* name);
BOOL PaperMatchesTray(uint16_t paper, uint16_t trayPaper);
BOOL PaperFitsByReduction(uint16_t paper, uint16_t trayPaper);

// The guidance for the working copy: FALSE when there is none (the items are disabled);
// else the label and the text, and whether the items are enabled.
struct PaperGuidanceText {
    std::u16string label;
    std::u16string text;
    bool enable = true;
};
BOOL ComputePaperGuidance(UiContext* context, PaperGuidanceText* out);
// Sets or disables items 7304 and 7305 of the page; 1 when it set them.
int BuildPaperGuidance(UiContext* context, HWND dialog);
