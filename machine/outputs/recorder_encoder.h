// The encoder process of a recording (Debian's ffmpeg command) and its pipes:
// video on its standard input, sound on descriptor 3, its messages kept here
// rather than shown. Writes never wait without bound: an encoder that stops
// taking the stream, or says it failed, answers with one line naming the
// recording and the reason. The encoder runs in a process group of its own,
// which ends with it. One encoder at a time; the recorder's two threads share
// it as recorder.cpp says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts `args` (argv, the command first) for the recording named `path` in
// messages, with a sound pipe when `sound`, and "NAME=value" settings added to
// its environment; false with a message for stderr.
bool StartEncoder(const std::vector<std::string>& args, const std::vector<std::string>& environment, bool sound, size_t frameBytes,
                  const std::string& path, std::string& error);
// The next frame's sound and picture, written whole; false with a message.
bool WriteEncoderSound(const void* data, size_t size, std::string& error);
bool WriteEncoderVideo(const void* data, size_t size, std::string& error);
// No more frames: the encoder sees the end of both streams.
void CloseEncoderInput();
// Takes in what the encoder has said, waiting at most `ms` for a word; false once it has closed its end.
bool ReadEncoderMessages(int ms = 0);
// Whether the encoder has ended (not reaped: its group lives on until then).
bool EncoderEnded();
// The encoder's processor time in clock ticks, 0 when unknown: its sign of work.
uint64_t EncoderTicks();
// What went wrong in the encoder's words: a system error it names, else its
// first line, else `otherwise`.
std::string EncoderFailure(const std::string& otherwise);
// Ends the encoder, when it has not ended, with its whole group, and reaps it; its exit status.
int EndEncoder();
// The encoder ended and reaped, its pipes closed.
void CloseEncoder();
