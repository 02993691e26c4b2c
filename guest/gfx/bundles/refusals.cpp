// Steps refused because they would write outside their record or table,
// through address 0, or never end: each kind is logged once and counted.
#include "guest/gfx/bundles/bundles.h"
#include "guest/register.h"

namespace {

// Indexed by refusal kind; a zero also means that kind's message has not been printed yet.
uint32_t g_refusals[BD_REFUSE_KINDS];

// Zeroing the counts also re-arms the log, so the next refusal of each kind prints again.
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refusals) n = 0;
});

// Looked up by kind, so the order must follow BdRefusal; each text consumes exactly two 32-bit
// values, a then b.
const char* const k_text[BD_REFUSE_KINDS] = {
    "bundles: element record 0x%08X names member %d outside the package's slots; skipped\n",
    "bundles: package of bundle 0x%08X holds %d element records; read ended\n",
    "bundles: animation name at 0x%08X is %d bytes long; folded within its entry\n",
    "bundles: no room for the descriptor of bundle 0x%08X (arena 0x%X); load ends empty\n",
    "bundles: no room for a block of bundle 0x%08X (member %d); load ends empty\n",
    "bundles: no room for a bundle on table 0x%08X (layer %d); not loaded\n",
    "bundles: load of bundle 0x%08X has no path (%d); it ends as a missing package\n",
    "bundles: bind on bundle 0x%08X names slot %d; refused\n",
    "bundles: no bundle or display object for a move on table 0x%08X (layer %d); nothing placed\n",
    "bundles: table 0x%08X has no layer %d; nothing done\n",
};

} // namespace

// Only records the refusal: the caller must itself skip, clamp or end the step. The kind is not
// range-checked.
void bd_refuse(BdRefusal kind, uint32_t a, uint32_t b) {
    // The test sees the count before the increment: the first call reads 0 and logs, the second
    // reads 1 and only counts.
    if (g_refusals[kind]++ == 0) psp_log(k_text[kind], a, b);
}

uint32_t bd_refusals(BdRefusal kind) { return g_refusals[kind]; }
