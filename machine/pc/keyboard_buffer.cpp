// The keyboard as the firmware keeps it: 15 keystrokes of typeahead, the
// shift-and-lock word and the three lock lights.
#include "machine/pc/pc_core.h"
#include "machine/pc/trace.h"

bool PushKeystroke(uint8_t scanCode, uint8_t character) {
    if (Keyboard.count == 15) return false;  // the firmware beeps and drops the key
    const uint8_t tail = static_cast<uint8_t>((Keyboard.head + Keyboard.count) % 15);
    Keyboard.queue[tail] = static_cast<uint16_t>((scanCode << 8) | character);
    ++Keyboard.count;
    return true;
}

// Only the word itself is touched, so a keyboard on another thread may call this.
void SetKeyFlagBit(uint8_t bit, bool on) {
    const uint16_t mask = static_cast<uint16_t>(1u << (bit & 15));
    if (on)
        KeyFlags().fetch_or(mask);
    else
        KeyFlags().fetch_and(static_cast<uint16_t>(~mask));
}

void NoteKeyFlags() {
    const uint16_t flags = KeyFlags().load();
    if (flags == Keyboard.flagsNoted) return;
    Keyboard.flagsNoted = flags;
    TraceFlags(MachineClock(), flags);
}

uint8_t KeyboardLights() { return Keyboard.lights; }

void SetKeyboardLights(uint8_t lights) { Keyboard.lights = static_cast<uint8_t>(lights & 7); }

namespace {
void SendLights() {
    const uint8_t lights = LightsForFlags(KeyFlags().load());
    if (lights != Keyboard.lights) TraceLights(MachineClock(), lights);
    Keyboard.lights = lights;
}
}  // namespace

// The firmware's own answer to a lock key: the state flips and the lights are
// sent at once (a program's own changes to the word wait for the next discard).
void PressLockKey(uint8_t bit) {
    KeyFlags().fetch_xor(static_cast<uint16_t>(1u << (bit & 15)));
    NoteKeyFlags();
    SendLights();
}

bool KeyWaiting() {
    ServicePoint();
    NoteKeyFlags();
    return Keyboard.secondHalfWaiting || Keyboard.count > 0;
}

void TakeKey() {
    ServicePoint();
    NoteKeyFlags();
    if (Keyboard.secondHalfWaiting) {
        Keyboard.secondHalfWaiting = false;
        return;
    }
    if (Keyboard.count == 0) return;
    const uint16_t key = Keyboard.queue[Keyboard.head];
    Keyboard.head = static_cast<uint8_t>((Keyboard.head + 1) % 15);
    --Keyboard.count;
    // An extended key reads as 0 first; its scan code waits as a second character.
    if ((key & 0xFF) == 0) Keyboard.secondHalfWaiting = true;
}

void DiscardTypeahead() {
    ServicePoint();
    NoteKeyFlags();
    const uint8_t discarded = static_cast<uint8_t>(Keyboard.count + (Keyboard.secondHalfWaiting ? 1 : 0));
    Keyboard.head = 0;
    Keyboard.count = 0;
    Keyboard.secondHalfWaiting = false;
    TraceFlush(MachineClock(), discarded);
    // The firmware sends the lock lights to the keyboard from the word as it reads it now.
    SendLights();
}

void WaitMilliseconds(uint16_t n) {
    ServicePoint();
    NoteKeyFlags();
    Hooks.wait(static_cast<uint64_t>(n) * PitHz / 1000);
}
