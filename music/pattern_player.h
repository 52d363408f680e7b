// The pattern player: one row of the song on every second timer tick.
#pragma once

void StartPlayer();   // installs the tick handler; nothing when already running
void StopPlayer();    // silences the chip and removes the handler; nothing when stopped
