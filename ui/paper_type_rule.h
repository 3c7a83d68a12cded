// The paper-type rule of the paper page: which paper types a paper allows, and whether the
// user may choose one. Without a window the type list counts as disabled.
#pragma once

#include "ui/ui_platform.h"

struct UiContext;

// The paper-type list and its label on the paper page.
inline constexpr int kPaperTypeLabel = 7355;
inline constexpr int kPaperTypeList = 7356;

// The papers the hoppers feed.
bool IsHopperPaperName(const WCHAR* name);
// The name of the paper printed on: the output paper's form, or dmPaperSize's when there
// is no output paper ("A4" when the form list has neither); out holds 65 characters.
void EffectivePaperName(const UiContext* context, WCHAR* out);
// Refills the paper-type list from the working Flags; nothing without a window.
void FillPaperTypeCombo(UiContext* context, HWND page);
// Postcards take heavy paper only, hopper papers (not from the MP tray) plain paper only;
// any other paper gets back the committed type and a free choice. Returns 1.
int EnablePaperTypeByPaper(UiContext* context, HWND page, const WCHAR* name);
// The rule after Defaults (bothCopies: the committed copy too) and after choosing the
// table's output paper: postcards take heavy paper, the manual feed any type, every other
// source plain paper only.
void EnablePaperTypeAfterChoice(UiContext* context, HWND page, bool bothCopies);
