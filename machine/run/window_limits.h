// The window's sizes, as the options take them and the window opens: the
// picture in the old screen's 4:3 shape at N times 320x240, the lights' strip
// under it; the smallest window holds the picture once with its strip, the
// largest an 8K screen.
#pragma once

constexpr int PictureWidth = 320, PictureHeight = 240;   // the 4:3 picture at scale 1
constexpr int LightStrip = 16;                           // the strip under the picture that holds the lights
constexpr int MinWindowWidth = PictureWidth, MinWindowHeight = PictureHeight + LightStrip;
constexpr int MaxWindowWidth = 7680, MaxWindowHeight = 4320;
constexpr int LargestScale = 8;
constexpr int FirstScale = 3;                            // the window's first size unless asked
