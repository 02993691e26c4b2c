// Steps refused because they would write outside their record, through
// address 0 or past the pools: each kind is logged once and counted.
#include "guest/gfx/display/display.h"
#include "guest/register.h"

namespace {

uint32_t g_refusals[DISP_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

const char* const k_text[DISP_REFUSE_KINDS] = {
    "display: no free DisplayObject for bundle 0x%08X (animation %d); insert refused\n",
    "display: no free child element for object 0x%08X (part %d); creation refused\n",
    "display: object 0x%08X: part %u beyond the part marks; skipped\n",
    "display: animation %d outside the %u animations of the package; shown without parts\n",
    "display: image element 0x%08X has no Sprite (%u); Sprite steps skipped\n",
    "display: texture 0x%08X of element 0x%08X is not in the file cache; element left without a Sprite\n",
    "display: search start %u of the pool at 0x%08X is beyond the pool; search begins at 0\n",
};

} // namespace

void disp_refuse(DispRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_text[kind], a, b);
}

uint32_t disp_refusals(DispRefusal kind) { return g_refusals[kind]; }
