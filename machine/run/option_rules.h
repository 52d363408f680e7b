// The rules between the host options, as rows: pairs that cannot go together,
// options that need another, and the recording's span in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/run/host_options.h"

// The first rule the options given (in their order, `given`) break: its line
// for stderr, without the program's name; empty when none is broken.
std::string BrokenOptionRule(const std::vector<std::string_view>& given, const HostOptions& options);
