// The FM chip driver. (Voice programming arrives with the tune.)
#include "music/fm_driver.h"

void ProgramAll() {
    for (auto& level : Level) level = 63;
}
