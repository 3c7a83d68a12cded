// The paper page of the document sheets (templates 7003 and 7002): paper size, output
// paper, zoom, orientation, paper source, paper type and copies, with the paper's
// picture and the guidance line; and the icon buttons that later pages draw alike.
#pragma once

#include <cstdint>

#include "core/flavour.h"
#include "ui/ui_context.h"
#include "ui/ui_platform.h"

inline constexpr int kPaperPageTemplate = 7003;
inline constexpr int kPaperPagePlainTemplate = 7002;

// Controls of the page.
inline constexpr int kPaperPicture = 7300;
inline constexpr int kPaperSizeLabel = 7301;
inline constexpr int kPaperListLabel = 7302;  // template 7002
inline constexpr int kPaperList = 7303;       // template 7002
inline constexpr int kOrientationGroup = 7306;
inline constexpr int kPortraitLabel = 7307;
inline constexpr int kPortraitButton = 7308;
inline constexpr int kLandscapeLabel = 7309;
inline constexpr int kLandscapeButton = 7310;
inline constexpr int kSourceLabel = 7311;
inline constexpr int kSourceList = 7312;
inline constexpr int kCopiesLabel = 7313;
inline constexpr int kCopiesEdit = 7314;
inline constexpr int kCopiesSpin = 7315;
inline constexpr int kPaperGroup = 7370;
inline constexpr int kPaperSizeList = 7371;
inline constexpr int kOutputGroup = 7372;
inline constexpr int kOutputGiven = 7373;
inline constexpr int kOutputByTable = 7374;
inline constexpr int kOutputList = 7375;
inline constexpr int kOutputTableButton = 7376;
inline constexpr int kZoomGiven = 7377;
inline constexpr int kZoomEdit = 7378;
inline constexpr int kZoomSpin = 7379;

// The private messages the page posts to itself after its activation.
inline constexpr UINT kCheckSourceMessage = 1124;
inline constexpr UINT kWarnSourceMessage = 1125;

// Strings of the page.
inline constexpr UINT kSameAsPaperText = 2150;
inline constexpr UINT kZoomRangeMessage = 7391;
inline constexpr UINT kCopiesRangeMessage = 7392;
inline constexpr UINT kZoomEndsPagesMessage = 7393;
inline constexpr UINT kOutputUnusableMessage = 7394;
inline constexpr UINT kLandscapeOnlyMessage = 7395;
inline constexpr UINT kConversionEndsPagesMessage = 7396;
inline constexpr UINT kTypeEndsDuplexMessage = 7397;
inline constexpr UINT kPaperNotFromSourceMessage = 7398;
inline constexpr UINT kSourceNotInstalledMessage = 7399;

// Pictures: the orientation icons (13100 + n their disabled forms), and the bitmap whose
// size the picture item takes.
inline constexpr WORD kPortraitIcon = 3100;   // portrait page, button shows landscape
inline constexpr WORD kPortraitOnIcon = 3101;
inline constexpr WORD kLandscapeIcon = 3102;
inline constexpr WORD kLandscapeOnIcon = 3103;
inline constexpr WORD kDisabledIconOffset = 10000;
inline constexpr WORD kPictureSizeBitmap = flavour::kNt351 ? 4200 : 4001;

// The side of an icon button in pixels.
inline constexpr int kIconButtonSize = 34;

INT_PTR PaperPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The frame and the focus rectangle of an icon button.
void DrawButtonFrame(const DRAWITEMSTRUCT* item);
// An icon button: its icon (none: only the frame) and, with the focus, its frame.
void DrawIconButton(HWND dialog, const DRAWITEMSTRUCT* item, HICON icon);
// The icon an orientation button shows for its state, 0 for none.
WORD OrientationIcon(int button, bool pressed, bool disabled, SHORT orientation);

void FillPaperSizeCombo(UiContext* context, HWND page);
void FillOutPaperCombo(UiContext* context, HWND page);
void FillSourceCombo(UiContext* context, HWND page);
// The paper id of item `index` of the output list; 0 for an index naming no item.
uint16_t OutputPaperOfIndex(HWND page, LRESULT index);
// The index in the output list of the selected paper's default output; -1 for none.
LRESULT DefaultOutputIndex(HWND page);
// Selects the selected paper's default output (item 0 when it names no item) and gives
// its paper id.
uint16_t TakeDefaultOutput(HWND page);
void EnableConversions(UiContext* context, HWND page);
// The two warnings about the paper source; TRUE when one was shown.
BOOL CheckPaperSource(UiContext* context, HWND page);
BOOL WarnSourceNotInstalled(UiContext* context, HWND page);
// Whether a source whose unit has the value refuses the paper.
bool SourceRefusesPaper(SHORT source, uint16_t unitValue, const WCHAR* paper);
// The unit of a source code, or -1 (automatic and any other source).
int UnitOfSource(int source);
// Whether a form's name fits a device mode's dmFormName with its terminator.
bool FormNameFitsDevmode(const WCHAR* name);
