// Which system the program was built for, as the option table's column and
// the help's words ask it (a file of each system defines it).
#pragma once

#include <cstdint>

constexpr uint8_t OnPosix = 1, OnWindows = 2, OnTheWeb = 4;
constexpr uint8_t OnEverySystem = OnPosix | OnWindows | OnTheWeb;
extern const uint8_t ThisSystem;
