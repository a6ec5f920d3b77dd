// SPDX-License-Identifier: MIT
// Terminal descriptions a test writes itself: terminfo source compiled with
// tic into a directory of the test's own, for TERMINFO to point at.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Compiles source (terminfo's source format; use= may name the host's
// entries) into dir with its extended capabilities. Returns "" when tic
// succeeded, else what it said.
inline std::string CompileTerminfo(const std::filesystem::path& dir, const std::string& source)
{
    const std::filesystem::path sourceFile = dir / "entries.src";
    const std::filesystem::path messages = dir / "tic.out";
    std::ofstream(sourceFile) << source;
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        // The host's database for use=, not a TERMINFO the test has set.
        unsetenv("TERMINFO");
        execlp("tic", "tic", "-x", "-o", dir.c_str(), sourceFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "tic could not be run";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    std::ostringstream said;
    said << std::ifstream(messages).rdbuf();
    return "tic failed: " + said.str();
}
