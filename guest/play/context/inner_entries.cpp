// The pieces of the timeline's seek and reset, the beat span, the per-frame
// update, the section start position, the chart summary and the audio clock
// that their functions fall into with working values in registers that
// nothing records: each function runs whole in its own body, so a piece is
// only reached by a jump that ordinary play never makes.
#include "guest/play/context/context.h"

PX_ALL_PIECES(PX_PIECE)

void psp_at_0007065C() { psp_unresumable_entry(0x0007065C); }
void psp_at_00070684() { psp_unresumable_entry(0x00070684); }
