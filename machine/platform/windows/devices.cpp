#include "machine/platform/devices.h"

// Windows always has its sound drivers and a way to draw: SDL says so itself
// when there is no device behind them ("no audio device"), at no cost.
bool SoundMayPlay() { return true; }
void QuietSoundLibrary() {}
bool GraphicsCardMayExist() { return true; }
