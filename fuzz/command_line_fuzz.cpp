// SPDX-License-Identifier: MIT
// Argument vectors -> the command line's parser, and the usage, help and
// version texts.
//
// Input: a byte choosing CONFIGMAKER_CHARSET (see CharsetValues), then the
// arguments after the program's name, each ended by a zero byte.
//
// What must hold:
// - the parse is an action the program knows; a usage error exactly when it
//   has a problem in words, within its room;
// - -C's and --charset's values are arguments of the vector (or their
//   tails), never other memory;
// - a charset taken is one of the three names, in any case, and the choice
//   is the one it names;
// - a first argument that is no option is a usage error;
// - the same vector parses the same again;
// - the usage, help and version texts are printable ASCII lines of at most
//   79 columns.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: command line: %s %s\n", what, detail.c_str());
    std::abort();
}

const char* const CharsetValues[] = {nullptr, "", "utf-8", "UTF-8", "cp437", "Ascii", "latin1", "\x1b[2J", "utf8"};
constexpr int CharsetValueCount = sizeof CharsetValues / sizeof CharsetValues[0];

struct CharsetName {
    const char* Name;
    Charset Set;
};
const CharsetName Charsets[] = {{"utf-8", csUtf8}, {"cp437", csCp437}, {"ascii", csAscii}};

// Inside one of the arguments, and ended where that argument ends.
bool PointsIntoArguments(const char* p, const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (p >= a.c_str() && p <= a.c_str() + a.size()) return true;
    return false;
}

std::string Text(FILE* (*open)(char**, size_t*), void (*write)(FILE*))
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open(&text, &size);
    write(out);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

void CheckText(const std::string& text, const char* who)
{
    if (text.empty() || text.back() != '\n') Fail(who, "does not end with a line break");
    size_t column = 0;
    for (char c : text) {
        if (c == '\n') {
            column = 0;
            continue;
        }
        if (c < 0x20 || c > 0x7E) Fail(who, "has a byte that is no printable ASCII");
        if (++column > 79) Fail(who, "has a line past column 79");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CheckText(Text(open_memstream, WriteUsage), "the usage");
    CheckText(Text(open_memstream, WriteHelp), "the help");
    CheckText(Text(open_memstream, WriteVersion), "the version");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const char* environment = CharsetValues[data[0] % CharsetValueCount];
    if (environment)
        setenv("CONFIGMAKER_CHARSET", environment, 1);
    else
        unsetenv("CONFIGMAKER_CHARSET");
    std::vector<std::string> args{"configmaker"};
    std::string arg;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    if (!arg.empty()) args.push_back(arg);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int argc = int(args.size());

    CommandLine line;
    std::memset(&line, 0xA5, sizeof line);
    ParseCommandLine(argc, argv.data(), line);

    if (line.Action > actUsageError) Fail("an action the program does not know:", std::to_string(line.Action));
    if (line.Problem.Len > Capacity(line.Problem)) Fail("a problem past its room");
    if ((line.Action == actUsageError) != (line.Problem.Len > 0))
        Fail("a usage error without words, or words without one");
    if (line.Directory != nullptr && !PointsIntoArguments(line.Directory, args)) Fail("-C's value is no argument");
    if (line.CharsetName != nullptr && !PointsIntoArguments(line.CharsetName, args))
        Fail("--charset's value is no argument");
    if (line.Glyphs != csAuto && line.Glyphs != csUtf8 && line.Glyphs != csCp437 && line.Glyphs != csAscii)
        Fail("a charset the program does not know");
    if (line.Action != actUsageError && line.Action != actHelp && line.Action != actVersion) {
        const char* name = line.CharsetName;
        if (name == nullptr && environment != nullptr && *environment != '\0') name = environment;
        Charset want = csAuto;
        bool known = name == nullptr;
        for (const CharsetName& c : Charsets)
            if (name != nullptr && strcasecmp(name, c.Name) == 0) {
                want = c.Set;
                known = true;
            }
        if (!known) Fail("a charset taken that has no name:", name);
        if (line.Glyphs != want) Fail("a charset other than the one named");
    }
    // An argument that is no option, first on the line, is a file name.
    if (argc > 1) {
        const std::string& first = args[1];
        if ((first.empty() || first[0] != '-' || first == "-") && line.Action != actUsageError)
            Fail("a file name taken:", first);
    }

    CommandLine again;
    ParseCommandLine(argc, argv.data(), again);
    if (again.Action != line.Action || again.Directory != line.Directory || again.CharsetName != line.CharsetName ||
        again.Glyphs != line.Glyphs || again.Problem.Len != line.Problem.Len ||
        std::memcmp(again.Problem.Chars, line.Problem.Chars, line.Problem.Len) != 0)
        Fail("the same vector parses differently");

    return 0;
}
