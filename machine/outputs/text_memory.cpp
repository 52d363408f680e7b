/*
 * Carries one output file from opening through writing and staging to its placing or abandoning. A
 * step that fails hands the file's own message to the caller.
 */
#include "machine/outputs/text_memory.h"

#include "machine/outputs/output_file.h"

namespace {
OutputFile TextMemory;
}  // namespace

bool OpenTextMemory(const std::string& path, std::string& error) {
    if (OpenOutput(TextMemory, path)) return true;
    error = TextMemory.error;
    return false;
}

bool TextMemoryOpen() { return OutputOpen(TextMemory); }
const std::string& TextMemoryPath() { return TextMemory.path; }

bool WriteTextMemory(const uint16_t (&cells)[TextRows][TextColumns], std::string& error) {
    uint8_t bytes[TextRows * TextColumns * 2];
    size_t n = 0;
    for (const auto& row : cells)
        for (const uint16_t cell : row) {
            // Low byte first on any host: 0x1E41 is stored as 0x41, 0x1E.
            bytes[n++] = static_cast<uint8_t>(cell & 0xFF);
            bytes[n++] = static_cast<uint8_t>(cell >> 8);
        }
    if (WriteOutput(TextMemory, bytes, n) && StageOutput(TextMemory)) return true;
    // Copied before AbandonOutput can touch it.
    error = TextMemory.error;
    AbandonOutput(TextMemory);
    return false;
}

// A failure here does not abandon the file, unlike one in WriteTextMemory; that is left to
// AbandonTextMemory.
bool PlaceTextMemory(std::string& error) {
    if (PlaceOutput(TextMemory)) return true;
    error = TextMemory.error;
    return false;
}

void AbandonTextMemory() { AbandonOutput(TextMemory); }
