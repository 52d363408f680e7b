// The closing screen. (Its lines and the light show arrive later; for now the
// show ends here.)
#include "show/closing.h"

#include "machine/machine.h"
#include "music/pattern_player.h"

void RunClosing() {
    StopPlayer();
    ExitProgram(0);
}
