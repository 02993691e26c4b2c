// The update and draw of the slot-8 screen (class-table entries 4 and 5):
// both jump through the module's tables by the step value; the update's
// arms run their handlers in its frame (s0 at +0, ra at +4).
#include "guest/menus/screen8/screen8.h"
#include "guest/gfx/bundles/exports.h"

using namespace ms8;

namespace {

// One handler call of an arm: the address that stands for the call, the function to run, and the
// address where control goes on afterwards.
struct ArmCall {
    uint32_t at;
    psp_fn handler;
    uint32_t ret;
};
// Calls chain when the return address of one is the address of the next. An arm entered at 0x62BA0
// runs the tally step, continues at 0x62BA8 with the marker pass and at 0x62BB0 with the row label
// pass, then stops at 0x62BB8, an arm end.
constexpr ArmCall k_arm_calls[] = {
    {0x62B50, psp_func_00060654, 0x62B58}, {0x62B60, psp_func_0006090C, 0x62B68},
    {0x62B70, psp_func_00060A0C, 0x62B78}, {0x62B80, psp_func_00060E5C, 0x62B88},
    {0x62B90, psp_func_00060FAC, 0x62B98}, {0x62BA0, psp_func_00061478, 0x62BA8},
    {0x62BA8, psp_func_00061D04, 0x62BB0}, {0x62BB0, psp_func_00061E80, 0x62BB8},
    {0x62BC0, psp_func_00061FF4, 0x62BC8}, {0x62BC8, psp_func_00061D04, 0x62BD0},
    {0x62BD0, psp_func_00062320, 0x62BD8}, {0x62BD8, psp_func_00061E80, 0x62BE0},
    {0x62BE8, psp_func_00062700, 0x62BF0}, {0x62BF0, psp_func_00061D04, 0x62BF8},
    {0x62BF8, psp_func_00062320, 0x62C00}, {0x62C00, psp_func_00061E80, 0x62C08},
    {0x62C10, psp_func_000629B4, 0x62C18}, {0x62C20, psp_func_00062AB0, 0x62C28},
};
// The points from which an arm goes on to the common end.
constexpr uint32_t k_arm_ends[] = {0x62B58, 0x62B68, 0x62B78, 0x62B88, 0x62B98, 0x62BB8,
                                   0x62BE0, 0x62C08, 0x62C18, 0x62C28};

const ArmCall* arm_call(uint32_t at) {
    for (const ArmCall& c : k_arm_calls)
        if (c.at == at) return &c;
    return nullptr;
}
bool arm_end(uint32_t at) {
    for (uint32_t e : k_arm_ends)
        if (e == at) return true;
    return false;
}

void update_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Only this entry opens the frame and loads s0. The others join with the frame already open
    // and the screen in s0.
    if (entry == 0x62B18) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t v = psp_read32(r[PSP_S0] + STEP);
        // A step value outside the table goes straight to the common end, so no handler runs.
        entry = 0x62C28;
        if (v < STEPS) {
            entry = psp_read32(UPDATE_TABLE + 4 * v);
            // A table target in neither list belongs to other code and is dispatched with the
            // frame still open.
            if (!arm_call(entry) && !arm_end(entry)) {
                psp_dispatch(entry);
                return;
            }
        }
    }
    for (;;) {
        if (const ArmCall* c = arm_call(entry)) {
            // a0 is loaded from s0 before each handler, since the one before may have changed it.
            r[PSP_A0] = r[PSP_S0];
            psp_call_fn_at(c->handler, c->ret);
            if (psp_cpu.unwind) return;
            entry = c->ret;
            continue;
        }
        if (!arm_end(entry)) psp_unresumable_entry(entry);
        psp_frame_leave(16, 1, 0, 4);
        psp_return();
        return;
    }
}

// The draw's frame holds ra at +0; a0 keeps the screen through the jump.
void draw_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x62C38) {
        r[PSP_SP] -= 16;
        psp_write32(r[PSP_SP], r[PSP_RA]);
        const uint32_t v = psp_read32(r[PSP_A0] + STEP);
        // A step outside the table skips the draw and only closes the frame. Of the known targets,
        // 0x62C74 draws the bundle and the other two go directly to the same end.
        entry = 0x62C7C;
        if (v < STEPS) {
            entry = psp_read32(DRAW_TABLE + 4 * v);
            if (entry != 0x62C68 && entry != 0x62C74 && entry != 0x62C7C) {
                psp_dispatch(entry);
                return;
            }
        }
    }
    if (entry == 0x62C74) {
        psp_set_args6(psp_read32(r[PSP_A0] + BUNDLE));
        // The return address is itself an entry of this body, so a draw resumed there still
        // restores ra and the stack.
        psp_call_addr_at(gfx_bundles::DRAW, 0x62C7C);
        if (psp_cpu.unwind) return;
    }
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}

} // namespace

void psp_func_00062B18() { update_body(0x62B18); }
// The same eight digits form both the function's name and its address: 00062B50 gives
// psp_func_00062B50 and the entry 0x00062B50.
#define MS8_ARM(a) void psp_func_##a() { update_body(0x##a); }
#define MS8_ARM_AT(a) void psp_at_##a() { update_body(0x##a); }
MS8_ARM(00062B50) MS8_ARM(00062B60) MS8_ARM(00062B70) MS8_ARM(00062B80) MS8_ARM(00062B90) MS8_ARM(00062BA0)
MS8_ARM(00062BC0) MS8_ARM(00062BE8) MS8_ARM(00062C10) MS8_ARM(00062C18) MS8_ARM(00062C20) MS8_ARM(00062C28)
MS8_ARM_AT(00062B58) MS8_ARM_AT(00062B68) MS8_ARM_AT(00062B78) MS8_ARM_AT(00062B88) MS8_ARM_AT(00062B98)
MS8_ARM_AT(00062BA8) MS8_ARM_AT(00062BB0) MS8_ARM_AT(00062BB8) MS8_ARM_AT(00062BC8) MS8_ARM_AT(00062BD0)
MS8_ARM_AT(00062BD8) MS8_ARM_AT(00062BE0) MS8_ARM_AT(00062BF0) MS8_ARM_AT(00062BF8) MS8_ARM_AT(00062C00)
MS8_ARM_AT(00062C08)
#undef MS8_ARM
#undef MS8_ARM_AT

void psp_func_00062C38() { draw_body(0x62C38); }
void psp_func_00062C68() { draw_body(0x62C68); }
void psp_func_00062C74() { draw_body(0x62C74); }
void psp_func_00062C7C() { draw_body(0x62C7C); }
