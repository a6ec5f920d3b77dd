// SPDX-License-Identifier: MIT
// Start-up and shut-down, in their fixed order.
#include "app/program_flow.h"

#include "app/config_file.h"
#include "app/editor/editor.h"
#include "app/version.h"
#include "platform/console.h"
#include "platform/pc_colours.h"
#include "toolkit/toolkit.h"

namespace {

// The title window's frame spans 71 columns and 5 rows, around three lines
// of text; it stands at the screen's top, above the editor's window.
constexpr int TitleFrameWidth = 71;
constexpr int TitleFrameHeight = 5;
constexpr uint8_t TitleLeft = 5;
constexpr uint8_t TitleTop = 1;

}  // namespace

void ShowTitle(uint8_t left, uint8_t top)
{
    WinLeft = left;
    WinTop = top;
    WinRight = uint8_t(left + TitleFrameWidth - 1);
    WinBottom = uint8_t(top + TitleFrameHeight - 1);
    DrawWindow(ColourDisplay);
    CentreText(uint8_t(top + 1), "TOVALINE Configuration File Maker.");
    CentreText(uint8_t(top + 2), "ConfigMaker version " CONFIGMAKER_VERSION);
    CentreText(uint8_t(top + 3), "This program will make a tovaline.cfg file and store it on disk.");
}

void RunProgram()
{
    InitScreen();
    HiFg = colourYellow;
    HiBg = colourRed;
    TextFg = colourYellow;
    TextBg = colourBlue;
    FrameFg = colourBrown;
    FrameBg = colourBlue;
    FrameStyle = FrameStyleDoubleLine;
    Assign(ConfigFileName, "TOVALINE.CFG");
    Assign(BackupFileName, "TL_CFG.BAK");
    ShowTitle(TitleLeft, TitleTop);
    TextFg = colourLightCyan;
    TextBg = colourBlack;
    FrameFg = colourYellow;
    FrameBg = colourBlack;
    ProbeFiles();
    LoadRecords();
    ClearUnusedSlots();
    RunEditor();
    DisableBreak();
    SaveRecords();
    TextFg = colourWhite;
    TextBg = colourBlack;
    SetColours(TextFg, TextBg);
    ClearScreen();
    EndProgram(SaveOutcome, SaveNote[0] != 0 ? SaveNote : nullptr);
}
