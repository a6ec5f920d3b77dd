// SPDX-License-Identifier: MIT
// Splitting a path into the directory its file is in, and naming a file
// beside it: the bare name, the root and a path nested a few levels deep.
#include "app/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const char* Path;
    const char* Directory;
    const char* Beside;  // NameBeside(Path, "TOVALINE.$$$")
};

const PathCase Cases[] = {
    {"TOVALINE.CFG", ".", "TOVALINE.$$$"},
    {"/TOVALINE.CFG", "/", "/TOVALINE.$$$"},
    {"/srv/bbs/TOVALINE.CFG", "/srv/bbs", "/srv/bbs/TOVALINE.$$$"},
    {"below/REAL.CFG", "below", "below/TOVALINE.$$$"},
    {"C:/BBS/TOVALINE.CFG", "C:/BBS", "C:/BBS/TOVALINE.$$$"},
    {"//server/share/TOVALINE.CFG", "//server/share", "//server/share/TOVALINE.$$$"},
};

TEST(PathNames, DirectoryAndNameBeside)
{
    for (const PathCase& c : Cases) {
        char directory[DosPathSize];
        DirectoryOf(c.Path, directory);
        EXPECT_STREQ(directory, c.Directory) << c.Path;
        char beside[DosPathSize];
        EXPECT_TRUE(NameBeside(c.Path, "TOVALINE.$$$", beside)) << c.Path;
        EXPECT_STREQ(beside, c.Beside) << c.Path;
    }
}

TEST(PathNames, NameBesideThatWouldNotFitIsRefusedNotCut)
{
    // The directory leaves room for the path but not for the name after it.
    const std::string path = std::string(DosPathSize - 8, 'd') + "/X.CFG";
    char beside[DosPathSize];
    EXPECT_FALSE(NameBeside(path.c_str(), "TOVALINE.$$$", beside));
    const std::string fits = std::string(DosPathSize - 20, 'd') + "/X.CFG";
    EXPECT_TRUE(NameBeside(fits.c_str(), "TOVALINE.$$$", beside));
    EXPECT_EQ(std::string(beside), std::string(DosPathSize - 20, 'd') + "/TOVALINE.$$$");
}

}  // namespace
