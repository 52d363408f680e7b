// The credit list: 45 lines in 15 groups of three.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t CreditLines = 45;
extern const std::string_view CreditList[CreditLines];
