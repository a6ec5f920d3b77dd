// SPDX-License-Identifier: MIT
// A fresh, empty directory of a test's own under /tmp, removed with all it
// holds when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirectory {
public:
    // The directory is /tmp/configmaker-TAG-XXXXXX; Path is empty when it
    // could not be made.
    explicit ScratchDirectory(const std::string& tag)
    {
        std::string pattern = "/tmp/configmaker-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
    }

    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path Path;
};
