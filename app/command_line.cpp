// SPDX-License-Identifier: MIT
// The options in one table, the parser that walks it, and the usage and
// help texts made from it.
#include "app/command_line.h"

#include <cstdlib>
#include <cstring>

#include "app/config_listing.h"
#include "app/version.h"
#include "platform/system_services.h"
#include "platform/visible_text.h"

namespace {

// Turns argv and two environment variables into a filled CommandLine, and prints the usage, help
// and version texts. ParseCommandLine sets the defaults and hands options to TakeLong or
// TakeShort, which find the option's row and give it to Apply; Apply stores a value, sets a flag
// or settles the action through TakeAction. A helper that returns false ends the parse, and
// line.Action then says why: actUsageError with words in Problem, or a request for help or the
// version. Checks between two options, and the look at the environment, wait until the last
// argument is read, so options may come in any order. Option values are kept as pointers into
// argv, which must outlive the CommandLine.
struct CommandOption {
    char Short;                       // 0: a long name only
    const char* Long;                 // without its "--"
    const char* ValueName;            // nullptr: the option takes no value
    CommandLineAction Action;         // actRun: the option only sets its value
    // A pointer to member names a field without an object, so the table can be constant and Apply
    // can use it on whichever CommandLine it is given.
    const char* CommandLine::*Value;  // where an option's value goes
    bool CommandLine::*Flag;          // what an option without a value sets
    const char* Help;                 // one line of the help text
};

// Rows print in this order in the help. An option with a value needs a ValueName, since that
// decides whether TakeLong and TakeShort look for a value; Value alone does not, as --set shows:
// it has a ValueName but no Value, because Apply sends its text to TakeSetting.
constexpr CommandOption Options[] = {
    {'C', "directory", "DIR", actRun, &CommandLine::Directory, nullptr, "work in DIR, as if started there"},
    {0, "list", nullptr, actList, nullptr, nullptr, "print the records as text, without the editor"},
    {0, "json", nullptr, actJson, nullptr, nullptr, "print the records, a change or the problems as JSON"},
    {0, "check", nullptr, actCheck, nullptr, nullptr, "check the records against the entry rules"},
    {0, "set", "N.FIELD=VALUE", actSet, nullptr, nullptr, "set FIELD of record N to VALUE (repeatable)"},
    {0, "apply", "FILE", actApply, &CommandLine::ApplyFile, nullptr, "make the records those of FILE (- for stdin)"},
    {0, "dry-run", nullptr, actRun, nullptr, &CommandLine::DryRun, "with --set or --apply: show, write nothing"},
    {0, "repair", nullptr, actRun, nullptr, &CommandLine::Repair, "with --apply: replace a damaged TOVALINE.CFG"},
    {0,
     "wait",
     "SECONDS",
     actRun,
     &CommandLine::WaitSeconds,
     nullptr,
     "with --set or --apply: wait SECONDS for another save"},
    {0, "diff", "OTHER", actDiff, &CommandLine::OtherFile, nullptr, "show how TOVALINE.CFG differs from OTHER"},
    {0, "keys", nullptr, actKeys, nullptr, nullptr, "show how each key arrives (Esc twice ends it)"},
    {0,
     "charset",
     "SET",
     actRun,
     &CommandLine::CharsetName,
     nullptr,
     "the terminal's characters: utf-8, cp437 or ascii"},
    {0,
     "colours",
     "NAME",
     actRun,
     &CommandLine::ColoursName,
     nullptr,
     "the PC's colours: terminal (its palette) or vga"},
    {0,
     "no-alt-screen",
     nullptr,
     actRun,
     nullptr,
     &CommandLine::NoAltScreen,
     "leave the last screen visible at the end"},
    {0, "screen-reader", nullptr, actRun, nullptr, &CommandLine::ScreenReader, "frames as blanks, for readers"},
    {'h', "help", nullptr, actHelp, nullptr, nullptr, "show this text"},
    {0, "version", nullptr, actVersion, nullptr, nullptr, "show the version and the licence"},
};

// The forms the options make together, as a manual's synopsis shows them:
// one action at a time.
constexpr const char* UsageForms[] = {
    "[-C DIR] [--charset=SET] [--colours=NAME] [--no-alt-screen] [--screen-reader]",
    "[-C DIR] --list | --json | --check [--json]",
    "[-C DIR] --set N.FIELD=VALUE... [--dry-run] [--json] [--wait SECONDS]",
    "[-C DIR] --apply FILE [--repair] [--dry-run] [--json] [--wait SECONDS]",
    "[-C DIR] --diff OTHER",
    "--keys [--charset=SET] [--colours=NAME] [--no-alt-screen]",
    "-h | --help | --version",
};

// The names --charset and CONFIGMAKER_CHARSET take, in any case.
struct CharsetName {
    const char* Name;
    Charset Set;
};
// The problem text in TakeCharset and the --charset help row spell these names out again, so a new
// entry must be added there too.
constexpr CharsetName CharsetNames[] = {{"utf-8", csUtf8}, {"cp437", csCp437}, {"ascii", csAscii}};
constexpr const char* CharsetEnvironment = "CONFIGMAKER_CHARSET";

// The names --colours and CONFIGMAKER_COLOURS take, in any case.
struct ColoursName {
    const char* Name;
    ColourChoice Colours;
};
// These names are repeated in TakeColours' problem text and in the --colours help row, which must
// follow a change here.
constexpr ColoursName ColoursNames[] = {{"terminal", coloursTerminal}, {"vga", coloursVga}};
constexpr const char* ColoursEnvironment = "CONFIGMAKER_COLOURS";

const char* const AboutText =
    "Creates and edits TOVALINE.CFG, the configuration of up to three BBS\n"
    "file swaps, on the PC's 80 x 25 screen in the terminal. Changes reach the\n"
    "file only at \"save & quit\"; the file before it is kept as TL_CFG.BAK.\n";

// The 10 seconds and the limit of 3 records are typed into the text, not formatted from
// DefaultWaitSeconds and MaxRecords, so a change of either constant needs a change here.
// FileExitText repeats both.
const char* const ScriptText =
    "--set and --apply save TOVALINE.CFG as \"save & quit\" does, or leave it\n"
    "alone when it holds those values already. FIELD is MasterPath, MasterName,\n"
    "SwapPath, SwapName, FilesToSwap or TieToLast; VALUE, like FILE, is UTF-8\n"
    "in the characters --json writes, FILE a document in the form --json\n"
    "writes. Every record is checked against the editor's entry rules first:\n"
    "a value the editor would refuse ends the run, and nothing is written.\n"
    "With --repair, a TOVALINE.CFG that is not whole records, or holds more\n"
    "than 3, is replaced by FILE's records, and its bytes become TL_CFG.BAK.\n"
    "They wait up to 10 seconds (--wait) for another save of TOVALINE.CFG.\n"
    "--diff shows each field that differs as OTHER's value -> TOVALINE.CFG's.\n";

const char* const FilesText =
    "Files, in the current directory (or DIR):\n"
    "  TOVALINE.CFG  the configuration: 0 to 3 records of 93 bytes\n"
    "  TL_CFG.BAK    the configuration as it was before the last save\n"
    "  TOVALINE.$$$  the new configuration while a save writes it\n"
    "  TOVALINE.LCK  the save's lock, beside the file the save replaces\n";

// Stops short of status 255, because that line holds a platform string and is formatted by
// WriteHelp between this text and FileExitText.
const char* const ExitText =
    "Exit status:\n"
    "  0      saved and quit; --list, --json, --check, --set, --apply or\n"
    "         --diff did what was asked and found nothing wrong\n"
    "  1      --diff found differences; no terminal, or one that cannot show\n"
    "         the screen; standard output that cannot be written, where\n"
    "         nothing was saved\n"
    "  64     a wrong command line\n"
    "  65     records that break the entry rules (--check, --set, --apply),\n"
    "         or a --apply FILE not in the form --json writes\n"
    "  75     saved, but not confirmed: the directory could not be flushed\n"
    "         afterwards, so the save may not last through a power loss; or\n"
    "         --set or --apply saved, but could not write standard output\n"
    "  128+N  ended by signal N (SIGTERM, SIGHUP, SIGQUIT)\n";

// After the line of exit status 255, which names the host's break key.
const char* const FileExitText =
    "  A file operation that fails ends the run with its DOS error number:\n"
    "  2      file not found\n"
    "  3      path not found, also a -C DIR that cannot be entered\n"
    "  4      too many open files\n"
    "  5      access denied, also a save lock another save held for the\n"
    "         whole --wait (10 seconds), or a lock file others may open\n"
    "  6      invalid handle\n"
    "  8      not enough memory\n"
    "  17     not the same device\n"
    "  100    a partial record, or more than 3 records\n"
    "  101    disk full\n"
    "  150    write-protected\n"
    "  152    drive not ready\n"
    "  162    general failure\n";

// The CONFIGMAKER_ macros must be string literals: they are joined with their neighbours into one
// constant text, so nothing is formatted at run time.
const char* const VersionText = "configmaker " CONFIGMAKER_VERSION
                                "\n"
                                "Copyright (c) 2026 the ConfigMaker authors\n"
                                "License MIT: <https://opensource.org/licenses/MIT>\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n"
                                "Report bugs to: " CONFIGMAKER_BUG_REPORT
                                "\n"
                                "Home page: <" CONFIGMAKER_HOME_PAGE ">\n";

// Marks the command line as wrong as well as wording the problem. A second call would replace the
// first problem, so callers return right after it. Text from the user goes in as an argument,
// never as the format, or a "%" in it would be read as a conversion.
template <typename... Args>
void SetProblem(CommandLine& line, const char* format, Args... args)
{
    char text[256];
    // Cuts a text longer than the buffer at 255 characters instead of overrunning it.
    std::snprintf(text, sizeof text, format, args...);
    Assign(line.Problem, text);
    line.Action = actUsageError;
}

// The entry of names whose Name is name, in any case; nullptr for none.
template <typename Entry, size_t N>
const Entry* NamedEntry(const Entry (&names)[N], const char* name)
{
    // The array is taken by reference, so its length N comes from the table and a new entry needs
    // no count changed.
    for (const Entry& entry : names)
        if (SameIgnoringCase(name, entry.Name)) return &entry;
    return nullptr;
}

// The option's value, else the environment's; an empty variable counts as
// none. source becomes the name of the one taken, for the problem's words.
const char* OptionOrEnvironment(const char* given, const char* option, const char* variable, const char*& source)
{
    const char* fromEnvironment = std::getenv(variable);
    source = option;
    // A given option wins even when its value is empty: "--charset=" goes on to the name lookup
    // and is refused there, while an empty variable is passed over. The result is nullptr when
    // neither source has a name.
    if (given != nullptr || fromEnvironment == nullptr || *fromEnvironment == '\0') return given;
    source = variable;
    return fromEnvironment;
}

// With no name from either source Glyphs keeps the csAuto set by ParseCommandLine. A name that is
// not in the table is a usage error that names the option or the variable, whichever it came from.
void TakeCharset(CommandLine& line)
{
    const char* source;
    const char* name = OptionOrEnvironment(line.CharsetName, "--charset", CharsetEnvironment, source);
    if (name == nullptr) return;
    if (const CharsetName* entry = NamedEntry(CharsetNames, name)) {
        line.Glyphs = entry->Set;
        return;
    }
    char shown[128];
    SetProblem(line, "%s must be utf-8, cp437 or ascii, not \"%s\"", source, Visible(name, shown, sizeof shown));
}

// Works as TakeCharset does, with coloursTerminal as the value that stays when no name is given.
void TakeColours(CommandLine& line)
{
    const char* source;
    const char* name = OptionOrEnvironment(line.ColoursName, "--colours", ColoursEnvironment, source);
    if (name == nullptr) return;
    if (const ColoursName* entry = NamedEntry(ColoursNames, name)) {
        line.Colours = entry->Colours;
        return;
    }
    char shown[128];
    SetProblem(line, "%s must be terminal or vga, not \"%s\"", source, Visible(name, shown, sizeof shown));
}

// The name is not ended at length when "=value" follows it, so the lengths are compared first and
// then that many characters. Both must match: "--dir" is not taken as short for "--directory".
const CommandOption* FindLong(const char* name, size_t length)
{
    for (const CommandOption& option : Options)
        if (std::strlen(option.Long) == length && std::strncmp(option.Long, name, length) == 0) return &option;
    return nullptr;
}

const CommandOption* FindShort(char name)
{
    // Rows with Short 0 have no letter and are passed over.
    for (const CommandOption& option : Options)
        if (option.Short != 0 && option.Short == name) return &option;
    return nullptr;
}

// --set N.FIELD=VALUE: the record and field checked here, the value against
// the file's records when they are read.
bool TakeSetting(CommandLine& line, const char* given)
{
    // The first "." and the first "=" divide the setting, so the value may hold more of both:
    // "2.SwapName=A.B=C" gives record 2, field SwapName and value "A.B=C". In "2=A.B" the "="
    // comes first, and the setting is refused.
    const char* dot = std::strchr(given, '.');
    const char* equals = std::strchr(given, '=');
    char shown[128];
    if (dot == nullptr || equals == nullptr || equals < dot) {
        SetProblem(line, "--set takes N.FIELD=VALUE, not \"%s\"", Visible(given, shown, sizeof shown));
        return false;
    }
    // The setting up to its "=" as the lines show it, and where its field
    // begins there.
    char before[64];
    std::snprintf(before, sizeof before, "%.*s", int(equals - given), given);
    Visible(before, shown, sizeof shown);
    // The field is looked for in the shown form, not in given, so that the problem line quotes the
    // same characters in both places. before may have cut a long setting ahead of its dot; the
    // field is then shown as nothing.
    const char* shownDot = std::strchr(shown, '.');
    const char* shownField = shownDot != nullptr ? shownDot + 1 : "";
    int record = 0;
    // A character that is no digit, or a digit after a number of 10 or more, turns record into 99,
    // and 99 sticks because it is not below 10. So "2" gives 2 and "02" also 2, while "1x2" and
    // "1234" end as 99 and fail the range check. A long run of digits cannot overflow.
    for (const char* p = given; p < dot; ++p)
        record = *p >= '0' && *p <= '9' && record < 10 ? record * 10 + (*p - '0') : 99;
    // An empty number, as in ".SwapName=X", is caught by the test of dot == given.
    if (dot == given || record < 1 || record > MaxRecords) {
        SetProblem(line, "--set %s: the record number must be 1 to %d", shown, int(MaxRecords));
        return false;
    }
    // The name is passed with its length, since it runs on into "=VALUE" without an end of its
    // own.
    int field = FieldByName(dot + 1, size_t(equals - dot - 1));
    if (field < 0) {
        SetProblem(line,
                   "--set %s: no field \"%s\": MasterPath, MasterName, SwapPath, SwapName, FilesToSwap or "
                   "TieToLast",
                   shown,
                   shownField);
        return false;
    }
    // Besides refusing a contradiction, this keeps Settings within its bounds: with no pair of
    // record and field taken twice, three records of six fields fill at most the 18 places of
    // MostSettings. The store below has no check of its own.
    for (int i = 0; i < line.SettingCount; ++i)
        if (line.Settings[i].Record == record && line.Settings[i].Field == field) {
            SetProblem(line, "--set %d.%s given twice", record, FieldName(field));
            return false;
        }
    // The value is a pointer to the rest of the argument after "=", and may be empty. Its
    // characters and length are not looked at here.
    line.Settings[line.SettingCount++] = {uint8_t(record), uint8_t(field), equals + 1};
    return true;
}

// --wait SECONDS: a whole number of seconds, with --set or --apply only
// (the editor waits for as long as it takes, its edits being at stake).
bool TakeWait(CommandLine& line)
{
    // Line.Action is final by now, because ParseCommandLine calls this after the last argument;
    // "--wait 5 --set ..." is therefore as good as the reverse order.
    if (line.Action != actSet && line.Action != actApply) {
        SetProblem(line, "%s", "--wait goes with --set or --apply");
        return false;
    }
    int seconds = 0;
    const char* given = line.WaitSeconds;
    // Starts false for an empty value, so "--wait=" is refused and does not count as 0.
    bool whole = *given != 0;
    for (const char* p = given; *p != 0 && whole; ++p) {
        whole = *p >= '0' && *p <= '9';
        if (whole) seconds = seconds * 10 + (*p - '0');
        // Stopping at the first number above the limit keeps the sum small: it is at most 86400 *
        // 10 + 9 before the loop ends, so no length of input overflows an int.
        if (seconds > LongestWaitSeconds) whole = false;
    }
    if (!whole) {
        char shown[128];
        SetProblem(line,
                   "--wait takes a whole number of seconds, 0 to %d, not \"%s\"",
                   LongestWaitSeconds,
                   Visible(given, shown, sizeof shown));
        return false;
    }
    // The largest value is 86400 * 1000 = 86400000, which fits a 32-bit int. "--wait 90" gives
    // 90000.
    line.WaitMs = seconds * 1000;
    return true;
}

// Finds the long name of an action for the problem line. TakeAction never asks for actRun, which
// several rows share and which would give the first of them.
const char* ActionName(CommandLineAction action)
{
    for (const CommandOption& option : Options)
        if (option.Action == action) return option.Long;
    return "";
}

// --json joins --set and --apply as the form of their outcome, and --check
// as the form of its problems; any other two actions exclude each other.
bool TakeAction(CommandLine& line, CommandLineAction action)
{
    auto joinsJson = [](CommandLineAction a) { return a == actSet || a == actApply || a == actCheck; };
    // The same action again is no conflict, which is what lets --set be repeated.
    if (line.Action == actRun || line.Action == action) {
        line.Action = action;
        return true;
    }
    // The order does not matter: "--json --set ..." changes actJson to actSet here, and "--set ...
    // --json" keeps actSet in the branch below. Both end with Json true. Alone, --json stays an
    // action of its own and Json stays false.
    if (line.Action == actJson && joinsJson(action)) {
        line.Json = true;
        line.Action = action;
        return true;
    }
    if (action == actJson && joinsJson(line.Action)) {
        line.Json = true;
        return true;
    }
    // ActionName(line.Action) is worked out before SetProblem runs, so it still names the earlier
    // action and not actUsageError.
    SetProblem(line, "--%s and --%s cannot be used together", ActionName(line.Action), ActionName(action));
    return false;
}

// Whether the parse goes on: --help and --version answer at once, like the
// first wrong argument.
bool Apply(CommandLine& line, const CommandOption& option, const char* value)
{
    if (option.Value != nullptr) {
        // An option that is an action, such as --apply or --diff, may store its value once. Others
        // may be repeated and the last value stands: "-C a -C b" leaves "b". The test relies on
        // the nullptr that ParseCommandLine put in the field.
        if (option.Action != actRun && line.*option.Value != nullptr) {
            SetProblem(line, "--%s is given once", option.Long);
            return false;
        }
        line.*option.Value = value;
    }
    if (option.Flag != nullptr) line.*option.Flag = true;
    // A setting is checked before the actions are compared, so with a bad --set after --apply the
    // problem named is the setting's.
    if (option.Action == actSet && !TakeSetting(line, value)) return false;
    if (option.Action == actRun) return true;
    // The action is set directly, without TakeAction, so "--list --help" shows the help and is no
    // conflict. Returning false also leaves later arguments unread and skips the checks at the end
    // of ParseCommandLine.
    if (option.Action == actHelp || option.Action == actVersion) {
        line.Action = option.Action;
        return false;
    }
    return TakeAction(line, option.Action);
}

// One "--name" or "--name=value" argument; the value may also be the next
// argument. Returns whether the parse goes on.
bool TakeLong(CommandLine& line, int argc, const char* const* argv, int& i)
{
    const char* name = argv[i] + 2;
    const char* equals = std::strchr(name, '=');
    size_t length = equals ? size_t(equals - name) : std::strlen(name);
    const CommandOption* option = FindLong(name, length);
    if (option == nullptr) {
        char given[128];
        char shown[128];
        // The length + 2 covers the leading "--" and stops before any "=value", so the problem
        // quotes the name alone.
        std::snprintf(given, sizeof given, "%.*s", int(length + 2), argv[i]);
        SetProblem(line, "unknown option \"%s\"", Visible(given, shown, sizeof shown));
        return false;
    }
    if (option->ValueName == nullptr) {
        if (equals == nullptr) return Apply(line, *option, nullptr);
        SetProblem(line, "option \"--%s\" takes no value", option->Long);
        return false;
    }
    // "--apply=" passes an empty string, not nullptr: it counts as a value that was given.
    if (equals != nullptr) return Apply(line, *option, equals + 1);
    if (i + 1 >= argc) {
        SetProblem(line, "option \"--%s\" needs a value (%s)", option->Long, option->ValueName);
        return false;
    }
    // Advancing i, which belongs to ParseCommandLine's loop, keeps the value from being read again
    // as an argument. The next argument is taken whatever it looks like: "--apply --json" makes
    // "--json" the file.
    return Apply(line, *option, argv[++i]);
}

// "-h", "-C DIR", "-CDIR", and short options run together ("-hC DIR").
bool TakeShort(CommandLine& line, int argc, const char* const* argv, int& i)
{
    for (const char* p = argv[i] + 1; *p != 0; ++p) {
        const CommandOption* option = FindShort(*p);
        if (option == nullptr) {
            const char given[2] = {*p, '\0'};
            char shown[8];
            SetProblem(line, "unknown option \"-%s\"", Visible(given, shown, sizeof shown));
            return false;
        }
        if (option->ValueName == nullptr) {
            if (!Apply(line, *option, nullptr)) return false;
            continue;
        }
        // What follows the letter is the whole value, so a letter that takes one ends the group:
        // "-Ch" means the directory "h", not -C and -h. An "=" is not skipped, and "-C=x" gives
        // "=x".
        if (p[1] != 0) return Apply(line, *option, p + 1);
        if (i + 1 >= argc) {
            SetProblem(line, "option \"-%c\" needs a value (%s)", option->Short, option->ValueName);
            return false;
        }
        return Apply(line, *option, argv[++i]);
    }
    return true;
}

// "  -C, --directory=DIR" or "      --list": the left column of the help.
void FormatSynopsis(const CommandOption& option, char (&out)[64])
{
    // Four blanks stand where "-C, " would, so the long names line up whether or not an option has
    // a letter.
    char shortPart[8] = "    ";
    if (option.Short != 0) std::snprintf(shortPart, sizeof shortPart, "-%c, ", option.Short);
    if (option.ValueName != nullptr)
        std::snprintf(out, sizeof out, "  %s--%s=%s", shortPart, option.Long, option.ValueName);
    else
        std::snprintf(out, sizeof out, "  %s--%s", shortPart, option.Long);
}

}  // namespace

// Gives a value to each field except the entries of Settings, which count only up to SettingCount,
// so the caller may pass an uninitialised CommandLine. On return, line.Action tells whether the
// other fields describe a run or Problem holds an error.
void ParseCommandLine(int argc, const char* const* argv, CommandLine& line)
{
    line.Action = actRun;
    line.Directory = nullptr;
    line.CharsetName = nullptr;
    line.ColoursName = nullptr;
    line.Colours = coloursTerminal;
    line.NoAltScreen = false;
    line.ScreenReader = false;
    line.Glyphs = csAuto;
    line.Problem.Len = 0;
    line.SettingCount = 0;
    line.ApplyFile = nullptr;
    line.OtherFile = nullptr;
    line.Json = false;
    line.DryRun = false;
    line.Repair = false;
    line.WaitSeconds = nullptr;
    line.WaitMs = DefaultWaitSeconds * 1000;
    // Starts at 1 because argv[0] is the program's own name. TakeLong and TakeShort may move i
    // past a value they have used.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool goOn;
        // The "--" ends the options. Nothing may follow it, as the program takes no operands; as
        // the last argument it is accepted, and the checks below still run.
        if (std::strcmp(arg, "--") == 0) {
            if (i + 1 < argc) {
                char shown[128];
                SetProblem(line, "takes no file names, not \"%s\"", Visible(argv[i + 1], shown, sizeof shown));
                return;
            }
            break;
        }
        if (std::strncmp(arg, "--", 2) == 0)
            goOn = TakeLong(line, argc, argv, i);
        else if (arg[0] == '-' && arg[1] != 0)
            goOn = TakeShort(line, argc, argv, i);
        else {
            char shown[128];
            SetProblem(line,
                       "takes no file names, not \"%s\" (-C DIR chooses the directory)",
                       Visible(arg, shown, sizeof shown));
            goOn = false;
        }
        // Leaves before the environment is read, so a wrong CONFIGMAKER_CHARSET does not stop
        // --help or --version.
        if (!goOn) return;
    }
    if (line.DryRun && line.Action != actSet && line.Action != actApply) {
        SetProblem(line, "%s", "--dry-run goes with --set or --apply");
        return;
    }
    // Only a whole document can stand in for a damaged file, never a few
    // fields of it.
    if (line.Repair && line.Action != actApply) {
        SetProblem(line, "%s", "--repair goes with --apply");
        return;
    }
    if (line.WaitSeconds != nullptr && !TakeWait(line)) return;
    TakeCharset(line);
    // Skipped after a charset problem, so that a second problem does not overwrite the first.
    if (line.Action != actUsageError) TakeColours(line);
}

namespace {

// Usage lines stay within 79 columns: a form too long for one line goes on
// below its start, broken between its words (a bracketed option is one).
constexpr int UsageWidth = 79;

void WriteUsageForm(FILE* out, const char* lead, const char* form)
{
    const int indent = int(std::strlen(lead));
    std::fputs(lead, out);
    int column = indent;
    const char* word = form;
    while (*word != 0) {
        const char* end = word;
        int depth = 0;
        // A blank ends a word only outside brackets, so "[--wait SECONDS]" is never split between
        // two lines.
        while (*end != 0 && (*end != ' ' || depth > 0)) {
            if (*end == '[') ++depth;
            if (*end == ']') --depth;
            ++end;
        }
        int length = int(end - word);
        // The first form starts at column 19, and its first four words bring it to 78. The fifth,
        // "[--screen-reader]", would need 78 + 1 + 17 = 96 columns and goes to the next line.
        // Testing column > indent first means a word too long for any line is written where it is,
        // without an empty line before it.
        if (column > indent && column + 1 + length > UsageWidth) {
            std::fprintf(out, "\n%*s", indent, "");
            column = indent;
        } else if (column > indent) {
            std::fputc(' ', out);
            ++column;
        }
        std::fprintf(out, "%.*s", length, word);
        column += length;
        word = *end == ' ' ? end + 1 : end;
    }
    std::fputc('\n', out);
}

}  // namespace

void WriteUsage(FILE* out)
{
    const char* lead = "Usage: configmaker ";
    for (const char* form : UsageForms) {
        WriteUsageForm(out, lead, form);
        // As long as the first lead, so that the forms stand under each other.
        lead = "       configmaker ";
    }
}

void WriteHelp(FILE* out)
{
    WriteUsage(out);
    std::fputs(AboutText, out);
    std::fputs("\nOptions:\n", out);
    int width = 0;
    // A first pass finds the widest synopsis, so the help column moves by itself when a row
    // changes. With these rows it is "      --set=N.FIELD=VALUE", 25 characters, and the help
    // texts begin after 25 + 2.
    for (const CommandOption& option : Options) {
        char synopsis[64];
        FormatSynopsis(option, synopsis);
        int length = int(std::strlen(synopsis));
        if (length > width) width = length;
    }
    for (const CommandOption& option : Options) {
        char synopsis[64];
        FormatSynopsis(option, synopsis);
        std::fprintf(out, "%-*s  %s\n", width, synopsis, option.Help);
    }
    std::fputc('\n', out);
    std::fputs(ScriptText, out);
    std::fputc('\n', out);
    std::fputs(FilesText, out);
    std::fputc('\n', out);
    std::fputs(ExitText, out);
    // Formatted here because BreakKeyWords is a separate string of the platform; it must stay
    // between the two texts to keep the statuses in order.
    std::fprintf(out, "  255    %s: nothing saved\n", BreakKeyWords);
    std::fputs(FileExitText, out);
    std::fputs("\nThe keys, the record format and the exit codes in full: man configmaker\n", out);
    std::fputs("Report bugs to: " CONFIGMAKER_BUG_REPORT "\nConfigMaker home page: <" CONFIGMAKER_HOME_PAGE ">\n", out);
}

void WriteVersion(FILE* out) { std::fputs(VersionText, out); }
