// SPDX-License-Identifier: MIT
// strace attached to a running program, with the options a test gives it
// (what to trace, what to inject), its log in a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_files.h"

// Ends when the program does, or when stopped.
class Strace {
public:
    bool Attach(pid_t program, const std::vector<std::string>& options, const std::filesystem::path& log)
    {
        std::filesystem::path messages = log.string() + ".messages";
        std::vector<std::string> args{"strace", "-p", std::to_string(program), "-o", log.string()};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("strace", argv.data());
            _exit(127);
        }
        // Attached once it says so.
        for (int i = 0; i < 500; ++i) {
            auto text = ReadFile(messages);
            if (text && text->find("attached") != std::string::npos) return true;
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error_ = text.value_or("") + (WIFEXITED(status) && WEXITSTATUS(status) == 127
                                                  ? "strace is not installed (scripts/need-packages strace)"
                                                  : "");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error_ = "strace did not attach";
        return false;
    }
    // Killed: the program goes on, untraced, from where strace held it.
    void Stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~Strace()
    {
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    const std::string& Error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};
