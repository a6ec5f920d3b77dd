// SPDX-License-Identifier: MIT
#include "app/path_names.h"

#include <cstdio>
#include <cstring>

void DirectoryOf(const char* path, char (&directory)[DosPathSize])
{
    const char* slash = std::strrchr(path, '/');
    // In the root the length before the slash is 0, so one character is kept: "/a.cfg" gives "/",
    // "/etc/a.cfg" gives "/etc".
    if (slash == nullptr)
        std::snprintf(directory, sizeof directory, ".");
    else
        std::snprintf(directory, sizeof directory, "%.*s", slash == path ? 1 : int(slash - path), path);
}

bool NameBeside(const char* path, const char* name, char (&out)[DosPathSize])
{
    const char* slash = std::strrchr(path, '/');
    // The format supplies the '/', so the root needs no case of its own: "/a.cfg" gives length 0,
    // then "/" and name.
    int length = slash == nullptr ? std::snprintf(out, sizeof out, "%s", name)
                                  : std::snprintf(out, sizeof out, "%.*s/%s", int(slash - path), path, name);
    // snprintf returns the length needed without the closing zero, so a length equal to the size
    // of out is already too long; on false, out holds a cut path.
    return length < int(sizeof out);
}
