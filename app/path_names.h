// SPDX-License-Identifier: MIT
// Paths as the program splits them. A path here is names joined by '/', on
// every host: the configuration's names are bare names or paths the file
// services gave back, and those are in this form on Windows too, where the
// Win32 host turns the system's '\' into '/' (DosResolve). A path's last
// '/' therefore always ends its directory.
#pragma once

#include "platform/dos_files.h"

// The directory a path's file is in: "." for a bare name, "/" for a name
// in the root, else everything before the last '/'.
void DirectoryOf(const char* path, char (&directory)[DosPathSize]);

// The path of name in the directory of path, into out: the bare name
// beside a bare name. false when it would be longer than out holds; it is
// never cut short.
bool NameBeside(const char* path, const char* name, char (&out)[DosPathSize]);
