#include "machine/outputs/text_memory.h"

#include "machine/outputs/output_file.h"

bool WriteTextMemory(const std::string& path, const uint16_t (&cells)[TextRows][TextColumns], std::string& error) {
    uint8_t bytes[TextRows * TextColumns * 2];
    size_t n = 0;
    for (const auto& row : cells)
        for (const uint16_t cell : row) {
            bytes[n++] = static_cast<uint8_t>(cell & 0xFF);
            bytes[n++] = static_cast<uint8_t>(cell >> 8);
        }
    OutputFile file;
    if (OpenOutput(file, path) && WriteOutput(file, bytes, n) && FinishOutput(file)) return true;
    error = file.error;
    AbandonOutput(file);
    return false;
}
