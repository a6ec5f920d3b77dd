// SPDX-License-Identifier: MIT
// The yardstick for start-up time: a trivial C++ program that prints one
// line, on the same compiler and runtime as the program.
#include <iostream>

int main()
{
    std::cout << "first line" << std::endl;
    return 0;
}
