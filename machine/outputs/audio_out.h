// The headless host's audio outputs: the rendered chip as a WAV file and the
// register stream as a DOSBox Raw OPL capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/run/host_options.h"

bool OpenAudioOutputs(const HostOptions& options, std::string& message);  // message names the file that failed
void StreamAudioOutputs(uint64_t time);      // renders up to `time`, before which no write can still come
bool FinishAudioOutputs(uint64_t endTime);   // renders the rest and closes the files

// With a sound device the device's callback renders the chip; the WAV file then
// gets a copy of what it played instead of rendering on its own.
void HandAudioToDevice();
// For a recording: the samples up to `time` (also into the WAV file), which the recorder sends on.
const std::vector<int16_t>& RenderAudioOutputsTo(uint64_t time);
void KeepDeviceAudio(const int16_t* samples, size_t count);  // the device's thread, after each callback
