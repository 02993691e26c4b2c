// qv_fixmod <in.elf> <out.elf>: see tools/fixmod/fixmod.h.
#include "tools/fixmod/fixmod.h"

int main(int argc, char** argv) { return qv_fixmod_run(argc, argv); }
