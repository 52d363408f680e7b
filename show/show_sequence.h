// The show from start-up to the closing screen.
#pragma once

[[noreturn]] void RunShow();
