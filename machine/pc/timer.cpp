// Timer channel 0, the interrupt controller and the tick interrupt: the
// machine's clock, the tick schedule and the vector chain of interrupt 08h.
#include <limits>

#include "machine/pc/pc_core.h"
#include "machine/pc/trace.h"

namespace {
constexpr TickVector FirmwareVector = 0xF000FEA5;  // where the firmware's tick handler lies
constexpr TickVector ProgramVectorBase = 0x10000000;

struct VectorTable {
    TickVector current = FirmwareVector;
    TickVector saved = FirmwareVector;
    TickHandler programHandler = nullptr;
    uint16_t hooks = 0;
};
VectorTable Vectors;

uint64_t ServiceCalls = 0;
uint64_t ForcedTickAt = 0;

void FirmwareTick() {
    ++Timer.firmwareTicks;
    Timer.inService = false;  // the firmware acknowledges its own interrupt
}

// Runs one tick interrupt at the current clock: interrupts off, through the vector.
void TakeTick() {
    Timer.inService = true;
    Timer.interruptsEnabled = false;
    ++Timer.ticksTaken;
    ChainTickVector(Vectors.current);
    Timer.interruptsEnabled = true;
}

bool CanTakeTick() { return Timer.interruptsEnabled && !Timer.inService; }
}  // namespace

uint64_t MachineClock() { return Timer.clock; }
uint64_t NextTickTime() { return Timer.nextTick; }
uint64_t ServiceCallsMade() { return ServiceCalls; }

void RunDueTicks() {
    while (Timer.nextTick <= Timer.clock || Timer.tickPending) {
        if (!CanTakeTick()) {
            // The controller holds one request; further ticks meanwhile are lost, as on the chip.
            if (Timer.nextTick <= Timer.clock) {
                Timer.tickPending = true;
                Timer.nextTick += Timer.divisor;
                continue;
            }
            return;
        }
        if (Timer.tickPending) {
            Timer.tickPending = false;
            TakeTick();
            continue;
        }
        // A tick that fell due while the main flow ran is taken late, but its work
        // is stamped with the moment it fell due.
        const uint64_t now = Timer.clock;
        Timer.clock = Timer.nextTick;
        Timer.nextTick += Timer.divisor;
        TakeTick();
        if (Timer.clock < now) Timer.clock = now;
    }
}

void AdvanceClockTo(uint64_t time) {
    while (Timer.nextTick <= time) {
        if (Timer.clock < Timer.nextTick) Timer.clock = Timer.nextTick;
        RunDueTicks();
    }
    if (Timer.clock < time) Timer.clock = time;
}

void ServicePoint() {
    ++ServiceCalls;
    if (ForcedTickAt != 0 && ServiceCalls == ForcedTickAt && CanTakeTick()) {
        ForcedTickAt = 0;
        TakeTick();
    }
    if (CanTakeTick()) RunDueTicks();
}

void ForceTickAtServiceCall(uint64_t n) { ForcedTickAt = ServiceCalls + n; }

uint8_t ReadTimerByte() {
    ServicePoint();
    ++Timer.clock;  // an I/O cycle
    // Mode 3 counts down by two on every input cycle and reloads at zero.
    const uint64_t half = Timer.divisor / 2;
    const uint64_t elapsed = Timer.clock - Timer.loadTime + Timer.phase;
    const uint16_t count = static_cast<uint16_t>(Timer.divisor - 2 * (elapsed % half));
    Timer.readHighByte = !Timer.readHighByte;
    return Timer.readHighByte ? static_cast<uint8_t>(count & 0xFF) : static_cast<uint8_t>(count >> 8);
}

void TimerPortWrite(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if ((value >> 6) == 0) {  // channel 0
            Timer.expectHighByte = false;
            Timer.readHighByte = false;
        }
        return;
    }
    if (!Timer.expectHighByte) {
        Timer.lowLatch = value;
        Timer.expectHighByte = true;
        return;
    }
    Timer.expectHighByte = false;
    const uint32_t divisor = static_cast<uint32_t>(Timer.lowLatch | (value << 8));
    Timer.divisor = divisor == 0 ? 65536 : divisor;
    Timer.loadTime = Timer.clock;
    Timer.phase = 0;
    Timer.nextTick = Timer.clock + Timer.divisor;
}

void InterruptControllerWrite(uint8_t value) {
    if (value == 0x20) Timer.inService = false;
}

TickVector HookTimerTick(TickHandler handler) {
    ServicePoint();
    const TickVector previous = Vectors.current;
    Vectors.saved = previous;
    Vectors.programHandler = handler;
    ++Vectors.hooks;
    Vectors.current = ProgramVectorBase + Vectors.hooks;
    return previous;
}

void UnhookTimerTick() {
    ServicePoint();
    Vectors.current = Vectors.saved;
    Vectors.programHandler = nullptr;
}

void ChainTickVector(TickVector vector) {
    if (vector == FirmwareVector) {
        FirmwareTick();
    } else if (vector == Vectors.current && Vectors.programHandler != nullptr) {
        Vectors.programHandler();
    }
}

void WaitForInterrupt() {
    ServicePoint();
    const uint64_t before = Timer.ticksTaken;
    while (Timer.ticksTaken == before) Hooks.halt();
}

void ResetTickVectors() {
    Vectors = VectorTable{};
    ServiceCalls = 0;
    ForcedTickAt = 0;
}
