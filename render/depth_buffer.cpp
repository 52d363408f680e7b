#include "render/depth_buffer.h"

#include <cstring>

#include "machine/machine.h"
#include "render/heap.h"

uint8_t* DepthBuffer = nullptr;

void CreateDepthBuffer() {
    if (!AllocateMemory(DepthBufferBytes)) {
        // The heap could not hold the buffer: report as the run-time library does.
        PrintMessage("Runtime error 203 at CreateDepthBuffer.");
        ExitProgram(203);
    }
    DepthBuffer = HeapStart();
    std::memset(DepthBuffer, 255, DepthBufferBytes);
}

void PresentFrame() { CopyToScreen(DepthBuffer); }
