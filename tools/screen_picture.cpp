// SPDX-License-Identifier: MIT
// The README's picture of the screen: ConfigMaker run on the in-memory PC
// screen over a small configuration, a few keys pressed, and the 80 x 25
// cells written as an SVG in the colour adapter's palette.
//   build/tools/screen_picture docs/screen.svg
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_flow.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc_keyboard.h"
#include "tests/support/console_runs.h"

namespace {

constexpr int CellWidth = 9;
constexpr int CellHeight = 16;

// The colour adapter's 16 colours, brown included.
constexpr const char* Palette[16] = {
    "#000000",
    "#0000aa",
    "#00aa00",
    "#00aaaa",
    "#aa0000",
    "#aa00aa",
    "#aa5500",
    "#aaaaaa",
    "#555555",
    "#5555ff",
    "#55ff55",
    "#55ffff",
    "#ff5555",
    "#ff55ff",
    "#ffff55",
    "#ffffff",
};

std::string Field(const std::string& value, size_t capacity)
{
    std::string bytes(1, char(value.size()));
    bytes += value;
    bytes.resize(1 + capacity, '\0');
    return bytes;
}

std::string Record(const char* masterPath,
                   const char* masterName,
                   const char* swapPath,
                   const char* swapName,
                   const char* files,
                   const char* tie)
{
    return Field(masterPath, 32) + Field(masterName, 12) + Field(swapPath, 32) + Field(swapName, 8) + Field(files, 2) +
           Field(tie, 1);
}

// Two records, and "next record" chosen once: the editor shows record 2.
void RunConfigMaker()
{
    std::ofstream(("TOVALINE.CFG"), std::ios::binary)
        << Record("C:\\BBS\\FILES", "MASTER.DAT", "C:\\BBS\\SWAP", "SWAP", "3", "n") +
               Record("D:\\DOORS\\TOVA", "FILELIST.TXT", "D:\\DOORS\\SWAP", "TOVASWAP", "5", "y");
    MemoryConsole::Reset(3);
    MemoryConsole::QueueExtended(scanRight);
    MemoryConsole::QueuePlain('\r');
    RunHere([] { RunProgram(); });
}

std::string Escaped(char32_t glyph)
{
    switch (glyph) {
    case U'&':
        return "&amp;";
    case U'<':
        return "&lt;";
    case U'>':
        return "&gt;";
    default:
        break;
    }
    char bytes[4];
    return std::string(bytes, size_t(EncodeUtf8(glyph, bytes)));
}

// Backgrounds as runs of one colour, then each row's characters in runs of
// one foreground, each run as wide as its cells.
void WriteSvg(std::FILE* out)
{
    const int width = ScreenColumns * CellWidth, height = ScreenRows * CellHeight;
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                 "<rect width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                 width,
                 height,
                 width,
                 height,
                 width,
                 height,
                 Palette[0]);
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns;) {
            int bg = (MemoryConsole::CellAt(column, row).Attr >> 4) & 7;
            int end = column;
            while (end <= ScreenColumns && ((MemoryConsole::CellAt(end, row).Attr >> 4) & 7) == bg) ++end;
            if (bg != 0)
                std::fprintf(out,
                             "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                             (column - 1) * CellWidth,
                             (row - 1) * CellHeight,
                             (end - column) * CellWidth,
                             CellHeight,
                             Palette[bg]);
            column = end;
        }
    }
    // A 15-pixel DejaVu Sans Mono advances 9 pixels a character; textLength
    // holds every run to its cells in other fonts too.
    std::fputs(
        "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\" "
        "xml:space=\"preserve\" lengthAdjust=\"spacingAndGlyphs\">\n",
        out);
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns;) {
            int fg = MemoryConsole::CellAt(column, row).Attr & 15;
            int end = column;
            std::string text;
            bool blank = true;
            for (; end <= ScreenColumns && (MemoryConsole::CellAt(end, row).Attr & 15) == fg; ++end) {
                char32_t glyph = Cp437Glyph(MemoryConsole::CellAt(end, row).Char);
                if (glyph == 0xA0) glyph = U' ';
                blank = blank && glyph == U' ';
                text += Escaped(glyph);
            }
            if (!blank)
                std::fprintf(out,
                             "<text x=\"%d\" y=\"%d\" textLength=\"%d\" fill=\"%s\">%s</text>\n",
                             (column - 1) * CellWidth,
                             row * CellHeight - 4,
                             (end - column) * CellWidth,
                             Palette[fg],
                             text.c_str());
            column = end;
        }
    }
    std::fputs("</g>\n</svg>\n", out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: screen_picture OUTPUT.svg\n", stderr);
        return 64;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // The program works in a directory of its own, so no configuration of
    // the caller's is read or written.
    char pattern[] = "/tmp/configmaker-picture-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        std::perror("temporary directory");
        return 1;
    }
    RunConfigMaker();
    WriteSvg(out);
    std::filesystem::remove_all(pattern);
    return std::fclose(out) == 0 ? 0 : 1;
}
