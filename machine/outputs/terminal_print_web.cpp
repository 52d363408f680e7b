// A page has no terminal: what the program left on the text screen stays in
// view on the page's canvas, and nothing goes to the browser's console.
#include "machine/outputs/terminal_print.h"

void PrintTextScreen(std::FILE*, const uint16_t (&)[TextRows][TextColumns], uint32_t, bool) {}
