// The program's entry: the machine first, then the show, which ends the program itself.
#include "machine/machine.h"
#include "show/show_sequence.h"

int main(int argc, char** argv) {
    StartMachine(argc, argv);
    RunShow();
}
