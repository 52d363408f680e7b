// The first steps of the show, the same in both programs: the row tables, the
// roll's phase, the depth buffer, the graphics mode, the palette, the stars.
#pragma once

void PrepareGraphics();
