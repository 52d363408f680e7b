// The video forms the recorder writes and ffmpeg's arguments for each: one
// row a form (its file ending, ffmpeg's container, whether it can go to a pipe
// as it comes, its codec arguments) and one row a level of size against quality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/outputs/recorder_container.h"

struct RecordingSetup;

// The values of one --record-quality level, as the forms' codecs take them.
struct RecordingLevel {
    const char* name;
    const char* x264Preset;
    const char* x264Tune;
    const char* x264Crf;
    const char* x264Params;
    const char* maxRate;   // a cap of the video's bit rate over the buffer's span (a chat's file limit), or nullptr
    const char* bufSize;
    const char* av1Crf;
    uint32_t gifFps;       // at most: a GIF's size is its frames
};

struct RecordingForm {
    const char* ending;     // ".mp4", matched in any case
    const char* container;  // ffmpeg's name for it
    VideoForm form;
    bool streams;           // written front to back, so it can go to a pipe as it comes
    const char* noPipe;     // why it does not go to a pipe, for one that does not
    bool sound;
    bool rgb;               // frames as dots (a GIF's) rather than the encoder's 4:2:0 planes
    // The codec's (and the container's own) arguments after the inputs.
    void (*codecArguments)(const RecordingLevel& level, std::vector<std::string>& args);
};

// What ffmpeg is started with for one recording, and the frames it takes.
struct EncoderPlan {
    const RecordingForm* form = nullptr;
    uint32_t width = 0, height = 0;
    size_t frameBytes = 0;      // one frame's planes or dots
    uint32_t step = 1;          // every step-th frame goes into the file
    std::vector<std::string> args;   // argv, "ffmpeg" first
    std::vector<std::string> environment;   // "NAME=value" for the encoder's environment
};

// The form of a file name, nullptr for a name the recorder cannot take.
const RecordingForm* RecordingFormOf(const std::string& path);
// The level of a row, the default (row 0) for one past the table.
const RecordingLevel& RecordingLevelAt(uint8_t row);
// ffmpeg's arguments for `setup`, writing to `output` as ffmpeg names it
// ("file:NAME", "pipe:4"): video on its standard input, sound (for a form
// with sound) on descriptor 3.
EncoderPlan PlanEncoder(const RecordingSetup& setup, const RecordingForm& form, const std::string& output);
