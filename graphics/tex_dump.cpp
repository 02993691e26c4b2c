// Texture dumps. (Being written: stubs for now.)
#include "graphics/tex_dump.h"

int dump_enabled() { return 0; }
void tex_dump_note(const GeDrawState&, uint64_t, uint64_t) {}
int dump_write(uint64_t, uint32_t, const GeDrawState&, int, int) { return -1; }
