// Registration table of the sequencer's inner half, and the entries that can
// only end the run.
#include "guest/audio/sequencer/sequencer.h"
#include "guest/register.h"

#include <initializer_list>

// The entry list is expanded twice in this file. This pass gives bodies only to SEQ_PIECE and
// SEQ_AT entries; SEQ_FUNC and SEQ_RESUME stay empty because their functions are written by hand,
// and a second body would clash at link time.
#define SEQ_FUNC(a)
#define SEQ_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define SEQ_AT(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
#define SEQ_RESUME(a)
#include "guest/audio/sequencer/sequencer_entries.def"
#undef SEQ_FUNC
#undef SEQ_PIECE
#undef SEQ_AT
#undef SEQ_RESUME

namespace {

// Indexed by SeqRefusal, so the order must follow the enum; each text takes exactly two 32-bit
// values, a then b.
const char* const k_refusal_text[SEQ_REFUSE_KINDS] = {
    "sequencer: read of sequence 0x%08X reached its track end 0x%08X; taken as the end of the track\n",
    "sequencer: transfer between lists of 0x%08X and 0x%08X entries refused\n",
    "sequencer: voice %u not found in list 0x%08X; its record is left alone\n",
    "sequencer: steal choice over %u entries of list 0x%08X taken as 32\n",
    "sequencer: store for voice %u refused (record table at 0x%08X holds 32)\n",
    "sequencer: sequence 0x%08X ran %u events without time passing; left until the next step\n",
    "sequencer: bank choice for slot %u, which holds no sequence in table 0x%08X, refused\n",
};
uint32_t g_refusals[SEQ_REFUSE_KINDS];
const GuestHostState k_host_state([] {
    // Zeroing a count also lets that kind log again.
    for (uint32_t& n : g_refusals) n = 0;
});

// The pasted digits give both key and function: 000D2C98 becomes 0x000D2C98 and psp_at_000D2C98.
// The flag is true for the psp_at entries.
#define SEQ_FUNC(a) {0x##a, psp_func_##a, false},
#define SEQ_PIECE(a) {0x##a, psp_func_##a, false},
#define SEQ_AT(a) {0x##a, psp_at_##a, true},
#define SEQ_RESUME(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_audio_sequencer_table = {
#include "guest/audio/sequencer/sequencer_entries.def"
};
#undef SEQ_FUNC
#undef SEQ_PIECE
#undef SEQ_AT
#undef SEQ_RESUME

} // namespace

void seq_refuse(SeqRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}
uint32_t seq_refusals(SeqRefusal kind) { return g_refusals[kind]; }

GuestTable guest_audio_sequencer_table() {
    // The pointer stays valid after the return because the list has static storage.
    return {"audio/sequencer", k_audio_sequencer_table.begin(), k_audio_sequencer_table.size()};
}
