// The recording's encoder, in this process through FFmpeg's libraries: the
// picture, the sound and the credit lines encoded and muxed as they come into
// the recording's file (output_file.h), which the muxer writes, and goes back
// over, through the file's own checked writes. One encoder at a time, on the
// program's thread; what FFmpeg's threads do ends before each call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/outputs/output_file.h"
#include "machine/recording/recording_forms.h"

struct EncoderSetup {
    const RecordingForm* form = nullptr;
    const RecordingLevel* level = nullptr;
    uint32_t width = 960, height = 720;
    uint32_t fps = 70, step = 1;     // the video's frames a second are fps / step
    uint32_t soundRate = 48000;      // the samples' own rate; the file's is 48,000
    bool captions = false;           // a captions track, off unless the viewer turns it on
    OutputFile* file = nullptr;      // a straight file (a pipe) is written front to back
    std::string shownPath;           // the recording as messages name it
};

// A picture to fill in for the next frame: 4:2:0 planes (Y, U, V), or for a
// GIF 8-bit dots in plane 0 and their 256 colours as FFh:r:g:b words.
struct EncoderPicture {
    uint8_t* planes[3] = {};
    int pitch[3] = {};
    uint32_t* palette = nullptr;
};

bool OpenEncoder(const EncoderSetup& setup, std::string& error);
// The next frame's picture to draw into, the last one's dots still in it.
bool NextEncoderPicture(EncoderPicture& picture, std::string& error);
// The next frame: the picture drawn since NextEncoderPicture, or the last one again.
bool EncodePicture(std::string& error);
// Mono 16-bit samples at the setup's rate, after those before.
bool EncodeSamples(const int16_t* samples, size_t count, std::string& error);
// A caption of the captions track, [startMs, endMs) from the recording's start.
bool EncodeCaption(uint64_t startMs, uint64_t endMs, const std::string& text, std::string& error);
// What the encoders hold, then the file's end (an MP4's index moved to its
// front); gives up when `cutShort` says yes.
bool FinishEncoder(bool (*cutShort)(), std::string& error);
// Frees the encoder; the file stays the caller's.
void CloseEncoder();
