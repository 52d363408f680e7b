// The FM chip driver: per-channel voice programming, notes and the software
// decay, all through FmWrite's index-then-data protocol on 388h/389h.
#include "music/fm_driver.h"

namespace {
constexpr uint16_t IndexPort = 0x388;
constexpr uint16_t DataPort = 0x389;

// F-numbers by note number mod 12; entry 0 is the B that tops a block.
constexpr uint16_t FNumberTable[12] = {0x2AE, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                       0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};

struct RegisterValue {
    uint8_t reg;
    uint8_t value;
};
// The default voice, relative to the modulator's operator offset (the C0h,
// B0h and A0h writes that follow are per channel).
constexpr RegisterValue DefaultOperators[10] = {
    {0x20, 0xC2}, {0x40, 0x20}, {0x60, 0x50}, {0x80, 0xF3}, {0xE0, 0x00},
    {0x23, 0xC2}, {0x43, 0x3E}, {0x63, 0x43}, {0x83, 0xF5}, {0xE3, 0x91},
};
}  // namespace

void FmWrite(uint8_t reg, uint8_t value) {
    PortWrite(IndexPort, reg);
    // The chip needs time after the index; six status reads give it.
    for (int i = 0; i < 6; ++i) (void)PortRead(IndexPort);
    PortWrite(DataPort, value);
    // And more after the data; volatile keeps the empty loop from being removed.
    for (volatile uint8_t pass = 35; pass != 0;) pass = static_cast<uint8_t>(pass - 1);
}

uint8_t OperatorOffset(uint8_t ch) {
    if (ch < 3) return ch;
    if (ch < 6) return static_cast<uint8_t>(ch + 5);
    return static_cast<uint8_t>(ch + 10);
}

void DefaultVoice(uint8_t ch) {
    const uint8_t op = OperatorOffset(ch);
    for (const RegisterValue& w : DefaultOperators) FmWrite(static_cast<uint8_t>(w.reg + op), w.value);
    FmWrite(static_cast<uint8_t>(0xC0 + ch), 0x00);
    FmWrite(static_cast<uint8_t>(0xB0 + ch), 0x00);
    FmWrite(static_cast<uint8_t>(0xA0 + ch), 0x00);
}

void ProgramVoice(uint8_t ch, Instrument instrument) {
    const uint8_t op = OperatorOffset(ch);
    const uint8_t* b = instrument.bytes;
    auto at = [op](uint8_t group) { return static_cast<uint8_t>(group + op); };
    FmWrite(at(0x20), b[1]);
    FmWrite(at(0x40), b[3]);
    FmWrite(at(0x60), b[5]);
    FmWrite(at(0x80), b[7]);
    FmWrite(at(0xE0), b[10]);
    FmWrite(at(0x23), b[0]);
    FmWrite(at(0x43), b[2]);
    FmWrite(at(0x63), b[4]);
    FmWrite(at(0x83), b[6]);
    FmWrite(at(0xE3), b[9]);
    FmWrite(static_cast<uint8_t>(0xC0 + ch), b[8]);
    FmWrite(static_cast<uint8_t>(0xB0 + ch), 0x00);
}

void NoteOff(uint8_t ch) {
    FmWrite(static_cast<uint8_t>(0xB0 + ch), 0x00);
    FmWrite(static_cast<uint8_t>(0xA0 + ch), 0x00);
}

void NoteOn(uint16_t note, uint8_t ch) {
    if (note == 0) return;
    const uint16_t k = note / 12;
    const uint16_t s = note % 12;
    // Multiples of 12 are the B at the top of the block below.
    uint8_t blockBits = static_cast<uint8_t>(k * 4);
    if (s == 0) blockBits = static_cast<uint8_t>(blockBits - 4);
    FmWrite(static_cast<uint8_t>(0x43 + OperatorOffset(ch)), Song.Instruments[ch].bytes[2]);
    FmWrite(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>((FNumberTable[s] & 0xFF) + 7));
    FmWrite(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>((FNumberTable[s] >> 8) + 0x20 + blockBits));
}

void DecayStep(uint8_t ch) {
    if ((Level[ch] & 0x3F) <= 61) Level[ch] = static_cast<uint8_t>(Level[ch] + 2);
    FmWrite(static_cast<uint8_t>(0x43 + OperatorOffset(ch)), Level[ch]);
}

void ProgramAll() {
    for (uint8_t ch = 0; ch < 9; ++ch) {
        ProgramVoice(ch, Song.Instruments[ch]);
        Level[ch] = 63;
    }
}

void DefaultAll() {
    for (uint8_t ch = 0; ch < 9; ++ch) DefaultVoice(ch);
}
