/*
 * Plays a run's scripted keystrokes and Shift changes into the machine's keyboard.
 * StartScriptedInput fills the schedule in Script; AdvanceRunTo then stops the clock at
 * NextScriptedInputTime and calls DeliverScriptedInputUpTo, while keys tied to frames go through
 * DeliverKeysUpToFrame. The positions in the sorted lists only move forward, so an entry is not
 * delivered twice.
 */
#include "machine/run/scripted_input.h"

#include <algorithm>
#include <vector>

#include "machine/pc/pc_core.h"

namespace {
enum class InputKind : uint8_t { RightShiftDown, ShiftsUp, Keystroke };
struct TimedInput {
    uint64_t time;
    InputKind kind;
};

struct ScriptState {
    std::vector<uint64_t> keyAtFrames;   // in order
    size_t keysDelivered = 0;
    bool shiftPending = false;           // the left Shift of --shift-at, not yet down
    uint64_t shiftTime = 0;
    std::vector<TimedInput> inputs;      // in time order
    size_t inputsDone = 0;
};
ScriptState Script;

constexpr uint8_t SpaceScanCode = 0x39;

void Deliver(InputKind kind) {
    switch (kind) {
        case InputKind::RightShiftDown: SetKeyFlagBit(RightShiftBit, true); break;
        case InputKind::ShiftsUp:
            SetKeyFlagBit(RightShiftBit, false);
            SetKeyFlagBit(LeftShiftBit, false);
            break;
        case InputKind::Keystroke: PushKeystroke(SpaceScanCode, ' '); break;
    }
    NoteKeyFlags();
}

void DeliverInputsUpTo(uint64_t time) {
    while (Script.inputsDone < Script.inputs.size() && Script.inputs[Script.inputsDone].time <= time)
        Deliver(Script.inputs[Script.inputsDone++].kind);
}

void DeliverShiftAt(uint64_t time) {
    if (!Script.shiftPending || time < Script.shiftTime) return;
    SetKeyFlagBit(LeftShiftBit, true);  // goes down and stays
    Script.shiftPending = false;
    NoteKeyFlags();
}
}  // namespace

void StartScriptedInput(const HostOptions& options) {
    Script = ScriptState{};
    Script.keyAtFrames = options.keyAt;
    std::sort(Script.keyAtFrames.begin(), Script.keyAtFrames.end());
    Script.shiftPending = options.shiftAtCycles >= 0;
    // A negative option wraps to a huge time, but shiftTime is read only while shiftPending is
    // set.
    Script.shiftTime = static_cast<uint64_t>(options.shiftAtCycles);
    if (options.rightShiftAtCycles >= 0)
        Script.inputs.push_back({static_cast<uint64_t>(options.rightShiftAtCycles), InputKind::RightShiftDown});
    if (options.shiftReleaseAtCycles >= 0)
        Script.inputs.push_back({static_cast<uint64_t>(options.shiftReleaseAtCycles), InputKind::ShiftsUp});
    for (const int64_t t : options.keyAtCycles) Script.inputs.push_back({static_cast<uint64_t>(t), InputKind::Keystroke});
    // Equal times keep the order of adding: press, release, keystrokes. A right Shift pressed and
    // released at 500 therefore ends up released.
    std::stable_sort(Script.inputs.begin(), Script.inputs.end(),
                     [](const TimedInput& a, const TimedInput& b) { return a.time < b.time; });
    DeliverInputsUpTo(0);
    DeliverKeysUpToFrame(0);
    DeliverShiftAt(0);
}

// AdvanceRunTo loops until it reaches its target, so delivery must use up whatever falls due here,
// or the clock would stick at that time.
uint64_t NextScriptedInputTime() {
    uint64_t next = UINT64_MAX;
    if (Script.shiftPending) next = Script.shiftTime;
    if (Script.inputsDone < Script.inputs.size()) next = std::min(next, Script.inputs[Script.inputsDone].time);
    return next;
}

void DeliverScriptedInputUpTo(uint64_t time) {
    // The left Shift goes first, so a release due at the same time lifts it again.
    DeliverShiftAt(time);
    DeliverInputsUpTo(time);
}

void DeliverKeysUpToFrame(uint64_t frame) {
    // Keys for frames 5, 5 and 9 give two keystrokes at frame 5 and one at frame 9.
    while (Script.keysDelivered < Script.keyAtFrames.size() && Script.keyAtFrames[Script.keysDelivered] <= frame) {
        ++Script.keysDelivered;
        PushKeystroke(SpaceScanCode, ' ');
    }
}
