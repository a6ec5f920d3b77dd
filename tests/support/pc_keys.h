// SPDX-License-Identifier: MIT
// PC keys as the keyboard delivers them, for queueing into the in-memory
// console: an extended key is 0 followed by its scan code.
#pragma once

#include <string>

namespace PcKeys {

inline std::string Extended(char scan) { return std::string(1, '\0') + scan; }

inline const std::string Up = Extended(72);
inline const std::string Down = Extended(80);
inline const std::string Left = Extended(75);
inline const std::string Right = Extended(77);
inline const std::string Home = Extended(71);
inline const std::string End = Extended(79);
inline const std::string Ins = Extended(82);
inline const std::string Del = Extended(83);
inline const std::string F1 = Extended(59);
inline const std::string ShiftTab = Extended(15);
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Backspace = "\b";
inline const std::string Tab = "\t";

}  // namespace PcKeys
