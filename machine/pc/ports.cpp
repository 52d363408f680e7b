// Byte access to the machine's I/O ports.
#include "machine/pc/pc_core.h"
#include "machine/pc/trace.h"

void PortWrite(uint16_t port, uint8_t value) {
    ServicePoint();
    ++Timer.clock;  // an I/O cycle
    TracePort(MachineClock(), port, value);
    switch (port) {
        case 0x20: InterruptControllerWrite(value); break;
        case 0x40:
        case 0x43: TimerPortWrite(port, value); break;
        case 0x388:
        case 0x389: FmPortWrite(port, value, MachineClock()); break;
        default: break;  // nothing else is attached
    }
}

uint8_t PortRead(uint16_t port) {
    ServicePoint();
    ++Timer.clock;
    if (port == 0x388 || port == 0x389) return FmPortRead(port);
    return 0xFF;  // an open bus
}
