// Recording the show to a video, in this folder alone: the run hands the
// recording its frames as they fall due, the samples as the sound is made
// and the frames' pictures as they are presented, and asks it to finish; the
// recording encodes them in this process (recording_encoder.h) into a file
// that takes its name only once it has been read back whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/outputs/output_file.h"

// What the options ask of a recording.
struct RecordingRequest {
    std::string path;               // .mp4, .mkv, .webm or .gif
    uint8_t quality = 0;            // a row of the levels (recording_forms.h)
    int64_t fromCycles = -1;        // the clip's start on the machine's clock; -1: the run's start
    int64_t toCycles = -1;          // its end; -1: the run's end
    uint32_t recordFps = 0;         // --record-fps; 0: none given
    uint32_t runFps = 0;            // --fps; 0: the mode's 70
    uint32_t width = 0, height = 0; // --record-size; 0: the recording's own
    uint16_t timerSeed = 0;         // the run's, for the end line
    bool seedGiven = false;         // --timer-seed given: the end line need not say it
    // The run's progress bar: a frame made, and the frames expected once known.
    void (*progress)(uint64_t frames, uint64_t machineTime) = nullptr;
    void (*expect)(uint64_t frames) = nullptr;
    // A second signal: the finish waits for nothing more.
    bool (*cutShort)() = nullptr;
};

// Before the outputs open: what the next recording is to be.
void SetRecordingRequest(const RecordingRequest& request);
// Its verbs, among the run's outputs.
extern const OutputVerbs RecordingOutput;

bool Recording();
uint64_t RecordedFrames();
// The machine time the next video frame falls due; UINT64_MAX without a recording.
uint64_t RecordingDueAt();
// The frames due by machine time `now` (the run has stopped there).
void RecordDueFrames(uint64_t now);
// The clip's end is reached: the run ends.
bool RecordingSpanOver(uint64_t now);
// A frame presented at `now`: the display kept for the video frame it falls in.
void RecordingFramePresented(uint64_t now);
// The run's sound as it is made, on the machine's clock: `count` samples from sample `first`.
void RecordSamples(const int16_t* samples, size_t count, uint64_t first);
// Once the run has ended at `end` (its sound all handed over): the frames up
// to the end and, when the show ended itself in text mode, the final screen
// held, its sound the chip's own after the end.
void RecordFinalFrames(bool holdFinalScreen, uint64_t end);
// The line for a run that ended at `end` before the recording's span began
// (the final screen's hold counted when the show ended itself), or empty.
std::string ClipNeverBegan(bool holdFinalScreen, uint64_t end);
