// The spooler forms the settings library adds for the model's papers, once per printer.
#pragma once

#include "core/model_data.h"
#include "platform/base/wintypes.h"

// Form names handed to the spooler hold at most this many characters.
inline constexpr int kSpoolerFormNameChars = 31;

// Adds every usable paper of the model as a printer form unless "AddForms" says they
// were added; "AddForms" := 2 once every usable paper exists as a form. TRUE.
BOOL AddModelForms(HANDLE hPrinter, const ModelData* model);
// At a printer upgrade: user forms named like a model paper are deleted and the model's
// papers added again as printer forms.
void UpgradeModelForms(HANDLE hPrinter, const ModelData* model);
