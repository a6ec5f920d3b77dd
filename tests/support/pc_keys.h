// SPDX-License-Identifier: MIT
// PC keys as the keyboard delivers them, for queueing into the in-memory
// console: an extended key is 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc_keyboard.h"

namespace PcKeys {

inline std::string Extended(uint8_t scan) { return std::string(1, '\0') + char(scan); }

inline const std::string Up = Extended(scanUp);
inline const std::string Down = Extended(scanDown);
inline const std::string Left = Extended(scanLeft);
inline const std::string Right = Extended(scanRight);
inline const std::string Home = Extended(scanHome);
inline const std::string End = Extended(scanEnd);
inline const std::string Ins = Extended(scanIns);
inline const std::string Del = Extended(scanDel);
inline const std::string F1 = Extended(scanF1);
inline const std::string ShiftTab = Extended(scanShiftTab);
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Backspace = "\b";
inline const std::string Tab = "\t";

}  // namespace PcKeys
