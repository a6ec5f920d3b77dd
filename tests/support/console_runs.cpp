// SPDX-License-Identifier: MIT
#include "tests/support/console_runs.h"

#include <cstdio>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's report: fields, each its length, a colon and its bytes.
void Put(std::string& out, const std::string& field) { out += std::to_string(field.size()) + ":" + field; }

// Reads the field at `at` and moves `at` past it: "3:abc" from 0 gives "abc" and leaves 5. On
// failure both `at` and `field` stay as they were.
bool Take(const std::string& in, size_t& at, std::string& field)
{
    size_t colon = in.find(':', at);
    if (colon == std::string::npos || colon == at) return false;
    size_t size = 0;
    for (size_t i = at; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9') return false;
        size = size * 10 + size_t(in[i] - '0');
    }
    // Catches a report cut short: "5:abc" claims 5 bytes where 3 remain. Subtracting avoids the
    // overflow that adding to a huge size could cause.
    if (size > in.size() - colon - 1) return false;
    field = in.substr(colon + 1, size);
    at = colon + 1 + size;
    return true;
}

}  // namespace

#endif

// Turns the console's two exceptions into flags; a plain return leaves both false and the code at
// -1. Other exceptions pass through to the caller.
RunResult RunHere(const std::function<void()>& fn)
{
    RunResult result{false, -1, false, ""};
    try {
        fn();
    } catch (const MemoryConsole::ProgramEnded& end) {
        result.Ended = true;
        result.ExitCode = end.ExitCode;
    } catch (const MemoryConsole::KeysRanOut&) {
        result.KeysExhausted = true;
    }
    result.Output = MemoryConsole::StandardOutput();
    result.Errors = MemoryConsole::StandardErrors();
    return result;
}

#ifndef _WIN32
ChildRun RunInChildAndLook(const std::function<void()>& fn, const std::function<std::string()>& look)
{
    ChildRun child{false, RunResult{false, -1, false, ""}, ""};
    int fds[2];
    if (pipe(fds) != 0) return child;
    // Text still buffered here would be copied into the child and could be written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return child;
    }
    if (pid == 0) {
        close(fds[0]);
        RunResult run = RunHere(fn);
        std::string report;
        Put(report, run.Ended ? "E" : (run.KeysExhausted ? "K" : "R"));
        Put(report, run.Output);
        Put(report, run.Errors);
        Put(report, look ? look() : std::string());
        for (size_t at = 0; at < report.size();) {
            ssize_t n = write(fds[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        close(fds[1]);
        // The exit code as a real end of the program would give it.
        _exit(run.Ended ? run.ExitCode : 0);
    }
    // While the parent holds its own write end, read never sees the end of the pipe and the loop
    // below would hang.
    close(fds[1]);
    std::string in;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) in.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, since a child with a report larger than the pipe's
    // buffer blocks until someone reads.
    waitpid(pid, &status, 0);
    size_t at = 0;
    std::string how;
    if (!Take(in, at, how) || !Take(in, at, child.Run.Output) || !Take(in, at, child.Run.Errors) ||
        !Take(in, at, child.Looked))
        return ChildRun{false, RunResult{false, -1, false, ""}, ""};
    child.Reported = true;
    child.Run.Ended = how == "E" && WIFEXITED(status);
    // The system keeps the low 8 bits of an exit code, so 256 comes back as 0.
    child.Run.ExitCode = child.Run.Ended ? WEXITSTATUS(status) : -1;
    child.Run.KeysExhausted = how == "K";
    return child;
}

RunResult RunInChild(const std::function<void()>& fn) { return RunInChildAndLook(fn, nullptr).Run; }
#endif
