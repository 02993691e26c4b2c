// The map event object's record: construction, the destructors that give
// its display objects back, the set-up of each map build and the two frame
// hooks.
#include "guest/partymap/objects/objects.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace pmo;

// Constructor: a0 = record; the selection and the display-object words.
void psp_func_000A2588() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ev = r[PSP_A0];
    psp_write16(ev + EV_SELECTION, 0);
    for (uint32_t f = EV_ANCHOR; f <= EV_EXTRA2; f += 4) psp_write32(ev + f, 0);
    psp_write32(ev + EV_SLOT, 0);
    psp_write32(ev + EV_DISPLAY, 0);
    psp_func_000A25D4();
}

// Rest of the constructor: a0 = record; the request word, the bundles;
// v0 = the record.
void psp_func_000A25D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    psp_set_args(ev + EV_FLAGS, 0);
    if (psp_call_site(inlined::STORE_WORD, 0x000A25D4, 1)) return;
    for (uint32_t i = 0; i < 4; ++i) psp_write32(ev + EV_BUNDLES + 4 * i, 0);
    r[PSP_V0] = ev;
    psp_return_to(ra);
}

// Destructor: a0 = record. The owner of the first six is re-read before
// each, the two extra objects belong to the fourth bundle.
void psp_func_000A25F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    static constexpr uint32_t fields[8] = {EV_DISPLAY, EV_LABEL,    EV_OVERLAY, EV_UNITS,
                                           EV_TENS,    EV_HUNDREDS, EV_EXTRA,   EV_EXTRA2};
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t owner = i < 6 ? psp_read32(ev + EV_BUNDLES + 4 * psp_read32(ev + EV_SLOT))
                                     : psp_read32(ev + EV_BUNDLES + 12);
        psp_set_args(owner, psp_read32(ev + fields[i]));
        if (psp_call_site(gfx_display::UNLINK_OBJECT, 0x000A25F8, i + 1)) return;
        psp_write32(ev + fields[i], 0);
    }
    psp_return_to(ra);
}

// Deleting destructor: a0 = record or 0, a1 = flags (bit 0: free it).
void psp_func_000A26E0() {
    psp_release_and_delete(0x000A26E0, psp_func_000A25F8, sys::globals::HEAP, sys::HEAP_DELETE);
}

// Set-up of a map build: a0 = record, a1 = map number, a2, a3, t0, t1 =
// the four bundles, t2 = the texture file word.
void psp_func_000A2730() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ev = r[PSP_A0];
    psp_write8(ev + EV_MAP, r[PSP_A1] & 0xFF);
    psp_write32(ev + EV_BUNDLES + 0, r[PSP_A2]);
    psp_write32(ev + EV_BUNDLES + 4, r[PSP_A3]);
    psp_write32(ev + EV_BUNDLES + 8, r[PSP_T0]);
    psp_write32(ev + EV_BUNDLES + 12, r[PSP_T1]);
    psp_write32(ev + EV_TEXTURE, r[PSP_T2]);
    psp_write32(ev + EV_SLOT, 0);
    psp_return();
}

// The frame passes' per-element hooks do nothing.
void psp_func_000A2754() { psp_return(); }
void psp_func_000A275C() { psp_return(); }
