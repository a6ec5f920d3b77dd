// SPDX-License-Identifier: MIT
// Runs a program on a pseudo-terminal of its own inside the terminal this
// relay runs in, passing every byte both ways unchanged, and reads the
// program's screen through libvterm as it goes: each time the rows the key
// test lists its keys on change, they are written to LINES_FILE (a new file
// renamed into place), so that a test typing keys into a real emulator can
// read which PC key each arrived as.
//
//     key_test_relay LINES_FILE PROGRAM [ARGUMENT...]
//
// Ends with the program's exit code, the terminal's modes given back.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/pty_session.h"

namespace {

// The rows of the key test's list (its window's inside, below the heading).
constexpr int FirstKeyRow = 8;
constexpr int LastKeyRow = 23;

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Oldest first: the key test puts each key on the row after the one
// before, back at the top after the last, and blanks the row after the
// newest.
std::string KeyRows(const PtySession& session)
{
    constexpr int Count = LastKeyRow - FirstKeyRow + 1;
    std::string rows[Count];
    for (int i = 0; i < Count; ++i) rows[i] = session.RowText(FirstKeyRow + i, 2, 78);
    auto blank = [&](int i) { return rows[i % Count].find_first_not_of(' ') == std::string::npos; };
    int newest = Count - 1;
    for (int i = 0; i < Count; ++i)
        if (!blank(i) && blank(i + 1)) newest = i;
    std::string ordered;
    for (int i = newest + 1; i <= newest + Count; ++i)
        if (!blank(i)) ordered += rows[i % Count] + "\n";
    return ordered;
}

void Publish(const std::string& path, const std::string& rows)
{
    std::string fresh = path + ".new";
    FILE* f = std::fopen(fresh.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(rows.c_str(), f);
    std::fclose(f);
    std::rename(fresh.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: key_test_relay LINES_FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 64;
    }
    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    PtyOptions options;
    options.Program = argv[2];
    for (int i = 3; i < argc; ++i) options.Args.push_back(argv[i]);
    const char* term = std::getenv("TERM");
    if (term != nullptr) options.Term = term;
    options.Rows = size.ws_row > 0 ? size.ws_row : 25;
    options.Columns = size.ws_col > 0 ? size.ws_col : 80;
    options.Env = {"LC_ALL=C.UTF-8"};
    // The real terminal answers the program's questions; libvterm does not.
    options.Answers = paSilent;
    termios saved{};
    bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios modes = saved;
        cfmakeraw(&modes);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    PtySession session;
    if (!session.Start(options)) {
        if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "key_test_relay: %s\n", session.Error().c_str());
        return 1;
    }
    std::string published;
    while (session.Running()) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session.MasterFd(), POLLIN, 0}};
        if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;  // the emulator went away
            session.Send(std::string_view(buf, size_t(n)));
        }
        winsize now{};
        if (ioctl(STDIN_FILENO, TIOCGWINSZ, &now) == 0 && now.ws_row > 0 &&
            (now.ws_row != size.ws_row || now.ws_col != size.ws_col)) {
            size = now;
            session.Resize(now.ws_row, now.ws_col);
        }
        session.Pump(1);
        if (!session.Raw().empty()) {
            WriteAll(STDOUT_FILENO, session.Raw());
            session.ClearRaw();
        }
        std::string rows = KeyRows(session);
        if (rows != published) {
            Publish(argv[1], rows);
            published = rows;
        }
    }
    int code = session.WaitExit(5000);
    if (!session.Raw().empty()) WriteAll(STDOUT_FILENO, session.Raw());
    if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return code;
}
