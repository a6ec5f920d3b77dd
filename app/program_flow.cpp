// SPDX-License-Identifier: MIT
// Start-up and shut-down, in their fixed order.
#include "app/program_flow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/config_store.h"
#include "app/editor/editor.h"
#include "app/path_names.h"
#include "app/version.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/pc/pc_colours.h"
#include "platform/system_services.h"
#include "toolkit/toolkit.h"

namespace {

// The title window's frame spans 71 columns and 5 rows, around three lines
// of text; it stands at the screen's top, above the editor's window.
constexpr int TitleFrameWidth = 71;
constexpr int TitleFrameHeight = 5;
constexpr uint8_t TitleLeft = 5;
constexpr uint8_t TitleTop = 1;

constexpr const char* ScreenReaderVariable = "CONFIGMAKER_SCREEN_READER";

// A variable counts when it is set and not empty.
bool Asked(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// A directory the save could not make its file in ends the run with the
// report the save would give; the line in words says what that means.
[[noreturn]] void RefuseDirectory(const char* directory, IoSite site)
{
    uint16_t code = IoResult;
    char line[40];
    FormatIoReport(line, code, site);
    char cause[80];
    HostErrorWords(IoHostError, cause, sizeof cause);
    if (cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = char(cause[0] - 'A' + 'a');
    char note[DosPathSize + 200];
    std::snprintf(note,
                  sizeof note,
                  "configmaker: %.*s: cannot be saved: %s cannot take a new file (%s); nothing was changed, and "
                  "\"configmaker --list\" shows the records",
                  int(ConfigFileName.Len),
                  reinterpret_cast<const char*>(ConfigFileName.Chars),
                  std::strcmp(directory, ".") == 0 ? "the current directory" : directory,
                  cause);
    IoResult = 0;
    EndWithReport(line, code & 0xFF, NamedLines(note));
}

// Whether the save will be able to make its files: the new configuration
// beside the file it replaces (where a link leads), the backup in the
// current directory. If not, the run ends now, before the operator's edits,
// not at "save & quit" after them. A configuration the save cannot resolve
// is left for the save to report.
void CheckSaveCanCreate()
{
    char config[DosPathSize];
    std::snprintf(
        config, sizeof config, "%.*s", int(ConfigFileName.Len), reinterpret_cast<const char*>(ConfigFileName.Chars));
    char target[DosPathSize];
    char directory[DosPathSize] = ".";
    if (ConfigExists && DosResolve(config, target) == 0) DirectoryOf(target, directory);
    if (DosCanCreateIn(directory) != 0) RefuseDirectory(directory, ioCreateConfig);
    if (std::strcmp(directory, ".") != 0 && DosCanCreateIn(".") != 0)
        RefuseDirectory(".", BackupExists ? ioDeleteBackup : ioRenameConfig);
    IoResult = 0;
}

}  // namespace

void RefuseConfigNotAFile()
{
    if (ConfigExists) return;
    char config[DosPathSize];
    std::snprintf(
        config, sizeof config, "%.*s", int(ConfigFileName.Len), reinterpret_cast<const char*>(ConfigFileName.Chars));
    // The save's own check, so the number and site are the save's.
    uint16_t code = DosCanCreate(config);
    bool directory = IoFailure == icDirectory;
    if (code == 0 || (!directory && IoFailure != icNotAFile)) {
        IoResult = 0;
        return;
    }
    char line[40];
    FormatIoReport(line, code, ioCreateConfig);
    char note[2 * DosPathSize + 120];
    std::snprintf(note,
                  sizeof note,
                  "configmaker: %s: cannot be saved: %s is %s, where the save must make a file; nothing was changed",
                  config,
                  config,
                  directory ? "a directory" : "not an ordinary file");
    IoResult = 0;
    EndWithReport(line, code & 0xFF, NamedLines(note));
}

void UseTitleColours()
{
    HiFg = colourYellow;
    HiBg = colourRed;
    TextFg = colourYellow;
    TextBg = colourBlue;
    FrameFg = colourBrown;
    FrameBg = colourBlue;
    FrameStyle = FrameStyleDoubleLine;
}

void UseEditorColours()
{
    TextFg = colourLightCyan;
    TextBg = colourBlack;
    FrameFg = colourYellow;
    FrameBg = colourBlack;
}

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

void RunProgram(bool screenReader)
{
    InitScreen();
    UseTitleColours();
    FrameStyle = screenReader || Asked(ScreenReaderVariable) ? FrameStyleBlank : FrameStyleDoubleLine;
    Assign(ConfigFileName, ConfigName);
    Assign(BackupFileName, BackupName);
    ShowTitle(TitleLeft, TitleTop);
    UseEditorColours();
    ProbeFiles();
    ConfigRecords loaded{};
    LoadRecords(loaded);
    ClearUnusedSlots(loaded);
    RefuseConfigNotAFile();
    CheckSaveCanCreate();
    const ConfigRecords edited = RunEditor(loaded);
    WaitForSaveLock();
    DisableBreak();
    const SaveOutcome saved = SaveRecords(edited);
    TextFg = colourWhite;
    TextBg = colourBlack;
    SetColours(TextFg, TextBg);
    ClearScreen();
    EndProgram(saved.ExitCode, saved.Note[0] != 0 ? NamedLines(saved.Note) : nullptr);
}
