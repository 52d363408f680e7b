// A line for stderr, said once however often the run meets it: a failure seen
// on the way is not said again when the finish meets it.
#pragma once

#include <string>

void SayOnce(const std::string& line);
