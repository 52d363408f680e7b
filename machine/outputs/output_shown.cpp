/*
 * Copies the text byte by byte, escaping as it goes; bytes from 0x80 up pass unchanged.
 */
#include "machine/outputs/output_shown.h"

#include <cstdio>

std::string ShownText(std::string_view text, bool doubleBackslash) {
    std::string shown;
    for (const char c : text) {
        // Where char is signed, 0xC3 would be negative and be taken for a control byte.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' && doubleBackslash) shown += "\\\\";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c == '\r') shown += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            // Four characters and the closing null: byte 0x1B becomes \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}
