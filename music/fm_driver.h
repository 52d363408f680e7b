// The FM chip driver: the only code that talks to the chip at 388h/389h.
#pragma once

#include <cstdint>

#include "music/song_state.h"

extern uint8_t (&Level)[9];              // each channel's carrier level register value

void FmWrite(uint8_t reg, uint8_t value);  // index, six status reads, data, a short wait
uint8_t OperatorOffset(uint8_t ch);        // the modulator's operator offset
void DefaultVoice(uint8_t ch);
void ProgramVoice(uint8_t ch, Instrument instrument);
void NoteOff(uint8_t ch);
void NoteOn(uint16_t note, uint8_t ch);
void DecayStep(uint8_t ch);
void ProgramAll();                         // every channel from the song's instruments; Level = 63
void DefaultAll();
