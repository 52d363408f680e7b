// The pattern player: one row of the current pattern on every second timer
// tick, the patterns in the order of the order list, from its start again
// after its end.
#include "music/pattern_player.h"

#include "music/fm_driver.h"
#include "music/song_state.h"

namespace {
constexpr uint8_t RowsPerPattern = PatternRows;

// A slot outside 1-20 reads as an empty pattern, so song data that names one
// never leads the player outside the loaded patterns.
uint8_t CellOrEmpty(uint8_t p, uint8_t r, uint8_t c) {
    if (p < 1 || p > PatternSlots || r < 1 || r > RowsPerPattern) return 0;
    return Cell(p, r, c);
}

void NextOrderEntry() {
    Song.OrderIndex = static_cast<uint8_t>(Song.OrderIndex + 1);
    // A list without an end marker starts again after its last entry.
    if (Song.OrderIndex >= OrderListLength || OrderList()[Song.OrderIndex] == EndMarker) Song.OrderIndex = 0;
    Song.CurrentPattern = static_cast<uint8_t>(OrderList()[Song.OrderIndex] + 1);
    Song.Row = 1;
}

void RowStep() {
    const uint8_t p = Song.CurrentPattern;
    if (CellOrEmpty(p, Song.Row, 0) != EndMarker) {
        for (uint8_t c = 0; c < 9; ++c) {
            const uint8_t n = CellOrEmpty(p, Song.Row, c);
            if (n != 0) {
                NoteOff(c);
                NoteOn(n, c);
                Level[c] = Song.Instruments[c].bytes[2];
            }
            DecayStep(c);
        }
        Song.Row = static_cast<uint8_t>(Song.Row + 1);
    } else if (Song.Row == RowsPerPattern) {
        // An end marker on the last row ends the pattern rather than holding it there.
        Song.Row = RowsPerPattern + 1;
    }
    // An end marker skips to the last row, which is still played. Behind the
    // last row there is nothing to look at: the pattern is over.
    if (Song.Row <= RowsPerPattern && CellOrEmpty(p, Song.Row, 0) == EndMarker) Song.Row = RowsPerPattern;
    if (Song.Row == RowsPerPattern + 1) NextOrderEntry();
}

void PlayerTick() {
    if (Song.Busy != 1) {
        Song.Busy = 1;
        Song.Tick = static_cast<uint8_t>(Song.Tick + 1);
        if (Song.Tick >= 2) {
            Song.Tick = 0;
            RowStep();
        }
        Song.Busy = 0;
    }
    ChainTickVector(Song.SavedTickHandler);
    PortWrite(0x20, 0x20);  // end of interrupt
}
}  // namespace

void StartPlayer() {
    if (Song.Playing != 0) return;
    PortWrite(0x43, 0x36);  // channel 0, low byte then high, mode 3
    PortWrite(0x40, 0x00);  // divisor 65,536: the standard 18.2 ticks a second
    PortWrite(0x40, 0x00);
    Song.Busy = 0;
    FmWrite(0xBD, 0x00);  // rhythm mode off: nine melodic channels
    Song.Playing = 1;
    DefaultAll();
    ProgramAll();
    Song.OrderIndex = 0;
    Song.CurrentPattern = static_cast<uint8_t>(OrderList()[0] + 1);
    Song.Row = 1;
    Song.Tick = 0;
    // Last, so that the first tick finds everything set up.
    Song.SavedTickHandler = HookTimerTick(PlayerTick);
}

void StopPlayer() {
    if (Song.Playing == 0) return;
    Song.Playing = 0;
    // Tick becomes 1 on a tick without a row step, which leaves a whole tick
    // period before the next row step.
    while (*static_cast<volatile uint8_t*>(&Song.Tick) != 1) WaitForInterrupt();
    // A tick that still comes before the handler is gone finds Busy set and only
    // passes on: no row step can split a pair of DefaultAll or key a note on again.
    Song.Busy = 1;
    DefaultAll();
    UnhookTimerTick();
    Song.Busy = 0;
}
