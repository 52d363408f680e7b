// What the machine has, told without starting SDL's drivers for it.
#pragma once

// Whether any sound could be played here: a sound device or a sound server,
// or a driver named in SDL_AUDIODRIVER.
bool SoundMayPlay();
// Silences the sound library's own error printing, where it has one (ALSA's).
void QuietSoundLibrary();
// Whether there may be a graphics card to draw with.
bool GraphicsCardMayExist();
