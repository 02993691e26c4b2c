// The start of a script event's script, the named-script start that turns
// an event number into a script name, and the event number change that
// drops a numbered event's extra display object.
#include "guest/partymap/objects/objects.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/script/exports.h"

using namespace pmo;

// Named-script start: a1 = event number; v0 = the script start's answer.
// The formatted name lives in a 32-byte buffer at the bottom of the frame.
void psp_func_000A2B70() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const int32_t n = (int32_t)r[PSP_A1];
    const int32_t q = n / 10000;
    if (q < 2 || q == 3) {
        psp_set_args(script::globals::SCRIPT_HOLDER, q < 2 ? SCRIPT_LOW : SCRIPT_30K);
        if (psp_call_site(script::START_SCRIPT, 0x000A2B70, 1)) return;
        psp_return_to(ra);
        return;
    }
    r[PSP_SP] -= 48;
    const uint32_t buffer = r[PSP_SP];
    psp_set_args(buffer, SCRIPT_FORMAT, (uint32_t)(n % 1000));
    if (psp_call_site(crt::SPRINTF, 0x000A2B70, 2)) return;
    psp_set_args(script::globals::SCRIPT_HOLDER, buffer);
    if (psp_call_site(script::START_SCRIPT, 0x000A2B70, 3)) return;
    r[PSP_SP] += 48;
    psp_return_to(ra);
}

// Event start: a0 = record, a1 = tile code, t0 = status word or 0; v0 =
// the tile code, always.
void psp_func_000A2C18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    const uint32_t result = r[PSP_A1] & 0xFFFF;
    const uint32_t status_at = r[PSP_T0];
    if ((psp_read16(ev + EV_KIND) & 0xFFF) == KIND_SCRIPT) {
        psp_set_args(script::globals::SCRIPT_HOLDER);
        if (psp_call_site(script::ANY_SCRIPT_RUNNING, 0x000A2C18, 1)) return;
        if (psp_v0() == 0 && (psp_read16(ev + EV_KIND) & 0x8000)) {
            psp_write32(data_progress::globals::SCRIPT_VAR_55, psp_read16(ev + EV_PARAM));
            psp_write32(data_progress::globals::SCRIPT_VAR_54, 0);
            psp_set_args(0, psp_read16(ev + EV_NUMBER));
            if (psp_call_fn_site(psp_func_000A2B70, 0x000A2C18, 2)) return;
            if (status_at != 0) psp_write32(status_at, ST_SCRIPT);
        }
    }
    r[PSP_V0] = result;
    psp_return_to(ra);
}

// Number change: a0 = record, a1 = new number.
void psp_func_000A2CB8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    const uint32_t n = r[PSP_A1] & 0xFFFF;
    if ((psp_read16(ev + EV_KIND) & 0xFFF) == KIND_SCRIPT && psp_read16(ev + EV_PARAM) != PARAM_SPECIAL &&
        psp_read16(ev + EV_NUMBER) / 10000 == 2 && n / 10000 != 2) {
        psp_set_args(psp_read32(ev + EV_BUNDLES + 12), psp_read32(ev + EV_EXTRA));
        if (psp_call_site(gfx_display::UNLINK_OBJECT, 0x000A2CB8, 1)) return;
        psp_write32(ev + EV_EXTRA, 0);
    }
    psp_write16(ev + EV_NUMBER, n);
    psp_return_to(ra);
}
