// The pattern player. (The tick handler arrives with the tune.)
#include "music/pattern_player.h"

#include "music/song_state.h"

void StartPlayer() {
    if (Song.Playing != 0) return;
    Song.Playing = 1;
}

void StopPlayer() { Song.Playing = 0; }
