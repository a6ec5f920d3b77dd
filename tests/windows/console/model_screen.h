// SPDX-License-Identifier: MIT
// The PC screen model as a file: what the in-memory console showed after a
// run, written by screen_model and read by console_probe, which compares the
// Windows console with it. A first line "cursor COLUMN ROW START END" (the
// cursor's place and scan lines), then 25 lines of 80 cells, each four hex
// digits: the CP437 code and the attribute byte.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/pc/pc_screen.h"

struct ModelScreen {
    PcCell Cells[ScreenRows][ScreenColumns]{};  // [row - 1][column - 1]
    int Column = 1;
    int Row = 1;
    int CursorStart = 0;
    int CursorEnd = 0;
};

inline ModelScreen ModelOf(const PcScreenState& screen)
{
    ModelScreen m;
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) m.Cells[r][c] = screen.Cells[r][c];
    m.Column = screen.Column;
    m.Row = screen.Row;
    m.CursorStart = screen.CursorStart;
    m.CursorEnd = screen.CursorEnd;
    return m;
}

inline bool WriteModelScreen(const std::string& path, const ModelScreen& m)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "cursor %d %d %d %d\n", m.Column, m.Row, m.CursorStart, m.CursorEnd);
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            std::fprintf(
                file, "%02X%02X%c", m.Cells[r][c].Char, m.Cells[r][c].Attr, c + 1 < ScreenColumns ? ' ' : '\n');
    return std::fclose(file) == 0;
}

inline bool ReadModelScreen(const std::string& path, ModelScreen& m, std::string& problem)
{
    std::ifstream file(path);
    std::string word;
    if (!(file >> word >> m.Column >> m.Row >> m.CursorStart >> m.CursorEnd) || word != "cursor") {
        problem = path + ": no model screen";
        return false;
    }
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            unsigned cell = 0;
            if (!(file >> word) || std::sscanf(word.c_str(), "%4x", &cell) != 1 || word.size() != 4) {
                problem = path + ": cell " + std::to_string(r + 1) + "," + std::to_string(c + 1) + " missing";
                return false;
            }
            m.Cells[r][c] = PcCell{uint8_t(cell >> 8), uint8_t(cell & 0xFF)};
        }
    return true;
}
