// SPDX-License-Identifier: MIT
// The options in one table, the parser that walks it, and the usage and
// help texts made from it.
#include "app/command_line.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "app/version.h"

namespace {

struct CommandOption {
    char Short;                       // 0: a long name only
    const char* Long;                 // without its "--"
    const char* ValueName;            // nullptr: the option takes no value
    CommandLineAction Action;         // actRun: the option only sets its value
    const char* CommandLine::*Value;  // where an option's value goes
    const char* Help;                 // one line of the help text
};

constexpr CommandOption Options[] = {
    {'C', "directory", "DIR", actRun, &CommandLine::Directory, "work in DIR, as if started there"},
    {0, "list", nullptr, actList, nullptr, "print the records as text, without the editor"},
    {0, "json", nullptr, actJson, nullptr, "print the records as one JSON object"},
    {0, "check", nullptr, actCheck, nullptr, "check the records against the entry rules"},
    {0, "charset", "SET", actRun, &CommandLine::CharsetName, "the terminal's characters: utf-8, cp437 or ascii"},
    {'h', "help", nullptr, actHelp, nullptr, "show this text"},
    {0, "version", nullptr, actVersion, nullptr, "show the version and the licence"},
};

// The names --charset and CONFIGMAKER_CHARSET take, in any case.
struct CharsetName {
    const char* Name;
    Charset Set;
};
constexpr CharsetName CharsetNames[] = {{"utf-8", csUtf8}, {"cp437", csCp437}, {"ascii", csAscii}};
constexpr const char* CharsetEnvironment = "CONFIGMAKER_CHARSET";

const char* const AboutText =
    "Creates and edits TOVALINE.CFG, the configuration of up to three BBS\n"
    "file swaps, on the PC's 80 x 25 screen in the terminal. Changes reach the\n"
    "file only at \"save & quit\"; the file before it is kept as TL_CFG.BAK.\n";

const char* const FilesText =
    "Files, in the current directory (or DIR):\n"
    "  TOVALINE.CFG  the configuration: 0 to 3 records of 93 bytes\n"
    "  TL_CFG.BAK    the configuration as it was before the last save\n"
    "  TOVALINE.$$$  the new configuration while a save writes it\n";

const char* const ExitText =
    "Exit status:\n"
    "  0      saved and quit; --list, --json or --check read the file\n"
    "  1      no terminal, or one that cannot show the screen; standard\n"
    "         output that cannot be written\n"
    "  2-162  a file operation failed: the DOS error number, e.g. 2 file not\n"
    "         found, 3 path not found (also a -C DIR that cannot be entered),\n"
    "         5 access denied, 100 a partial record or more than 3 records,\n"
    "         101 disk full, 150 write-protected, 162 general failure\n"
    "  64     a wrong command line\n"
    "  65     --check found records that break the entry rules\n"
    "  128+N  ended by signal N (SIGTERM, SIGHUP, SIGQUIT)\n"
    "  255    Ctrl-C, the PC's Ctrl+Break: nothing saved\n";

const char* const VersionText = "configmaker " CONFIGMAKER_VERSION
                                "\n"
                                "Copyright (c) 2026 the ConfigMaker authors\n"
                                "License MIT: <https://opensource.org/licenses/MIT>\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";

template <typename... Args>
void SetProblem(CommandLine& line, const char* format, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    Assign(line.Problem, text);
    line.Action = actUsageError;
}

bool CharsetFromName(const char* name, Charset& set)
{
    for (const CharsetName& entry : CharsetNames)
        if (strcasecmp(name, entry.Name) == 0) {
            set = entry.Set;
            return true;
        }
    return false;
}

// --charset, else the environment's choice; an empty variable counts as none.
void TakeCharset(CommandLine& line)
{
    const char* fromEnvironment = std::getenv(CharsetEnvironment);
    const char* name = line.CharsetName;
    const char* source = "--charset";
    if (name == nullptr && fromEnvironment != nullptr && *fromEnvironment != '\0') {
        name = fromEnvironment;
        source = CharsetEnvironment;
    }
    if (name == nullptr || CharsetFromName(name, line.Glyphs)) return;
    SetProblem(line, "%s must be utf-8, cp437 or ascii, not \"%s\"", source, name);
}

const CommandOption* FindLong(const char* name, size_t length)
{
    for (const CommandOption& option : Options)
        if (std::strlen(option.Long) == length && std::strncmp(option.Long, name, length) == 0) return &option;
    return nullptr;
}

const CommandOption* FindShort(char name)
{
    for (const CommandOption& option : Options)
        if (option.Short != 0 && option.Short == name) return &option;
    return nullptr;
}

// Whether the parse goes on: --help and --version answer at once, like the
// first wrong argument.
bool Apply(CommandLine& line, const CommandOption& option, const char* value)
{
    if (option.Value != nullptr) line.*option.Value = value;
    if (option.Action == actRun) return true;
    if (option.Action == actHelp || option.Action == actVersion) {
        line.Action = option.Action;
        return false;
    }
    if (line.Action != actRun && line.Action != option.Action) {
        const char* earlier = "";
        for (const CommandOption& other : Options)
            if (other.Action == line.Action) earlier = other.Long;
        SetProblem(line, "--%s and --%s cannot be used together", earlier, option.Long);
        return false;
    }
    line.Action = option.Action;
    return true;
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
        SetProblem(line, "unknown option \"%.*s\"", int(length + 2), argv[i]);
        return false;
    }
    if (option->ValueName == nullptr) {
        if (equals == nullptr) return Apply(line, *option, nullptr);
        SetProblem(line, "option \"--%s\" takes no value", option->Long);
        return false;
    }
    if (equals != nullptr) return Apply(line, *option, equals + 1);
    if (i + 1 >= argc) {
        SetProblem(line, "option \"--%s\" needs a value (%s)", option->Long, option->ValueName);
        return false;
    }
    return Apply(line, *option, argv[++i]);
}

// "-h", "-C DIR", "-CDIR", and short options run together ("-hC DIR").
bool TakeShort(CommandLine& line, int argc, const char* const* argv, int& i)
{
    for (const char* p = argv[i] + 1; *p != 0; ++p) {
        const CommandOption* option = FindShort(*p);
        if (option == nullptr) {
            SetProblem(line, "unknown option \"-%c\"", *p);
            return false;
        }
        if (option->ValueName == nullptr) {
            if (!Apply(line, *option, nullptr)) return false;
            continue;
        }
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
    char shortPart[8] = "    ";
    if (option.Short != 0) std::snprintf(shortPart, sizeof shortPart, "-%c, ", option.Short);
    if (option.ValueName != nullptr)
        std::snprintf(out, sizeof out, "  %s--%s=%s", shortPart, option.Long, option.ValueName);
    else
        std::snprintf(out, sizeof out, "  %s--%s", shortPart, option.Long);
}

}  // namespace

void ParseCommandLine(int argc, const char* const* argv, CommandLine& line)
{
    line.Action = actRun;
    line.Directory = nullptr;
    line.CharsetName = nullptr;
    line.Glyphs = csAuto;
    line.Problem.Len = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool goOn;
        if (std::strcmp(arg, "--") == 0) {
            if (i + 1 < argc) {
                SetProblem(line, "takes no file names, not \"%s\"", argv[i + 1]);
                return;
            }
            break;
        }
        if (std::strncmp(arg, "--", 2) == 0)
            goOn = TakeLong(line, argc, argv, i);
        else if (arg[0] == '-' && arg[1] != 0)
            goOn = TakeShort(line, argc, argv, i);
        else {
            SetProblem(line, "takes no file names, not \"%s\" (-C DIR chooses the directory)", arg);
            goOn = false;
        }
        if (!goOn) return;
    }
    TakeCharset(line);
}

void WriteUsage(FILE* out)
{
    // Wrapped before column 80, the options going on under the first.
    const char* const lead = "Usage: configmaker";
    std::fputs(lead, out);
    int column = int(std::strlen(lead));
    for (const CommandOption& option : Options) {
        char item[48];
        if (option.Short != 0 && option.ValueName != nullptr)
            std::snprintf(item, sizeof item, " [-%c %s]", option.Short, option.ValueName);
        else if (option.Short != 0)
            std::snprintf(item, sizeof item, " [-%c]", option.Short);
        else if (option.ValueName != nullptr)
            std::snprintf(item, sizeof item, " [--%s=%s]", option.Long, option.ValueName);
        else
            std::snprintf(item, sizeof item, " [--%s]", option.Long);
        int length = int(std::strlen(item));
        if (column + length > 79) {
            std::fprintf(out, "\n%*s", int(std::strlen(lead)), "");
            column = int(std::strlen(lead));
        }
        std::fputs(item, out);
        column += length;
    }
    std::fputc('\n', out);
}

void WriteHelp(FILE* out)
{
    WriteUsage(out);
    std::fputs(AboutText, out);
    std::fputs("\nOptions:\n", out);
    int width = 0;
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
    std::fputs(FilesText, out);
    std::fputc('\n', out);
    std::fputs(ExitText, out);
    std::fputs("\nThe keys, the record format and the exit codes in full: man configmaker\n", out);
}

void WriteVersion(FILE* out) { std::fputs(VersionText, out); }
