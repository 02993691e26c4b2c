// Entry of the rivo2 executable: the start-up sequence with the game's own
// registration of its translated functions.
#include "runtime/guest.h"
#include "program/startup.h"

int main(int argc, char** argv) { return rivo2_main(argc, argv, psp_recomp_register); }
