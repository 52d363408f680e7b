/*
 * Saves the final text screen as raw bytes through one static OutputFile, so a single such output
 * exists at a time and the slot argument goes unused. Opening claims the file before the run,
 * finishing writes and stages the cells in one go, and placing gives the result its name.
 */
#include "machine/outputs/text_memory.h"

#include "machine/outputs/message_name.h"

namespace {
OutputFile TextMemory;
}  // namespace

int OpenTextMemory(const OutputRequest& request, std::string& error) {
    if (OpenOutput(TextMemory, request.path)) return 0;
    error = TextMemory.error;
    return -1;
}

bool FinishTextMemory(int, const OutputEnd& end, std::string& error) {
    if (!end.textMode || end.textCells == nullptr) {
        // A run cut short by a failure has said its one line; this is not a second cause.
        if (!end.runCutShort) error = MessageStart() + "the run ended in graphics mode; no text memory for " + Shown(TextMemory.path);
        return false;
    }
    uint8_t bytes[TextRows * TextColumns * 2];
    size_t n = 0;
    for (uint32_t row = 0; row < TextRows; ++row)
        for (const uint16_t cell : end.textCells[row]) {
            // Splitting by shifts fixes the order whatever the host's endianness: cell 0x0741
            // becomes 41h, then 07h.
            bytes[n++] = static_cast<uint8_t>(cell & 0xFF);
            bytes[n++] = static_cast<uint8_t>(cell >> 8);
        }
    if (WriteOutput(TextMemory, bytes, n) && StageOutput(TextMemory)) return true;
    error = TextMemory.error;
    return false;
}

bool PlaceTextMemory(int, std::string& said) {
    if (PlaceOutput(TextMemory)) return true;
    said = TextMemory.error;
    return false;
}

void AbandonTextMemory(int) { AbandonOutput(TextMemory); }
// Nothing is written between open and finish, so no mid-run error can arise.
std::string TextMemoryFailure(int) { return {}; }

const OutputVerbs TextMemoryOutput = {OpenTextMemory, FinishTextMemory, PlaceTextMemory, AbandonTextMemory, TextMemoryFailure};
