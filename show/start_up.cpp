#include "show/start_up.h"

#include "machine/machine.h"
#include "render/credit_roll.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/star_field.h"

void PrepareGraphics() {
    FillSlotRows();
    GroupPhase = 0;
    CreateDepthBuffer();
    SetGraphicsMode();
    BuildPalette();  // after the mode switch, which resets the palette
    SeedStars();     // continues the random state the palette left
}
