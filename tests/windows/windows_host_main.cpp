// SPDX-License-Identifier: MIT
// The Windows host tests' program: the tests, or the second process some of
// them start (the same program with a role as its first argument).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/system_services.h"
#include "tests/windows/windows_host_test.h"

int main(int argc, char** argv)
{
    StartProcess(argc, argv);
    // --hold-lock DIR WAIT: takes the directory's lock, says the result and
    // holds it until killed (or ends, refused).
    if (argc == 4 && std::strcmp(argv[1], HoldLockRole) == 0) {
        int unlocked;
        uint16_t code = DosLockDirectory(argv[2], nullptr, std::atoi(argv[3]), unlocked);
        std::printf("%u\n", unsigned(code));
        std::fflush(stdout);
        if (code != 0) return 1;
        for (;;) Sleep(INFINITE);
    }
    // --arguments ARG...: each argument as the program got it, one a line.
    if (argc >= 2 && std::strcmp(argv[1], ArgumentsRole) == 0) {
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
