// Start-up in its fixed order, then the credit list pass after pass until a
// key is pressed. Built twice: the gated program runs only with exactly one
// argument.
#include "show/show_sequence.h"

#include "machine/machine.h"
#include "music/pattern_player.h"
#include "music/song_state.h"
#include "render/credit_roll.h"
#include "show/closing.h"
#include "show/credit_list.h"
#include "show/start_up.h"
// The song file's name, from its one home (the top CMakeLists.txt).
#include "project_facts.h"

#ifndef INTRO_GATED
#error "build with INTRO_GATED=0 or INTRO_GATED=1"
#endif

void RunShow() {
    PrepareGraphics();
#if INTRO_GATED
    if (ArgumentCount() != 1) ExitProgram(0);
#endif
    if (LoadSong(SongFileName) != 0) ExitProgram(0);
    StartPlayer();
    // The key is looked for only after a whole pass; the roll itself leaves it waiting.
    do {
        for (const std::string_view line : CreditList) ShowLine(line);
    } while (!KeyWaiting());
    TakeKey();
    SetTextMode();
    RunClosing();
}
