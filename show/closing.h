// The closing screen, the light show and the end of the program.
#pragma once

[[noreturn]] void RunClosing();
