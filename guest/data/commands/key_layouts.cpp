// The key-layout serialisation between the save block's three button
// layouts, key-assign records and key options, and the script globals'
// flat lane numbers; and the lane scan that ends its export.
//
// Frame (16 bytes, popped by the shared epilogue): s0 at +0, ra at +4;
// s0 = four bytes before the first layout.
#include "guest/data/commands/commands.h"

namespace {

constexpr uint32_t kButtons = 14, kGroups = 3, kLanes = 9, kLayoutSize = 36;
constexpr uint32_t kMasks[kButtons] = {0x2000, 0x4000, 0x1000, 0x8000, 0x0010, 0x0040, 0x0080,
                                       0x0020, 0x0100, 0x0200, 0x100000, 0x400000, 0x800000, 0x200000};
// The built-in lane sets, [set][group][button].
constexpr uint8_t kSets[2][kGroups][kButtons] = {
    {{6, 6, 5, 4, 3, 2, 2, 4, 3, 5, 3, 2, 2, 4},
     {6, 6, 5, 4, 3, 2, 2, 4, 1, 7, 3, 2, 2, 4},
     {8, 6, 5, 4, 3, 2, 0, 4, 1, 7, 3, 2, 0, 4}},
    {{6, 5, 5, 4, 3, 3, 2, 4, 3, 5, 3, 3, 2, 4},
     {6, 7, 5, 4, 3, 1, 2, 4, 1, 7, 3, 1, 2, 4},
     {6, 8, 5, 4, 3, 0, 2, 4, 1, 7, 3, 0, 2, 4}},
};

int32_t low16(uint32_t v) { return (int16_t)v; }

} // namespace

void psp_func_000941A0() {
    constexpr uint32_t fn = 0x000941A0;
    uint32_t* r = psp_cpu.gpr;
    const int32_t mode = low16(r[PSP_A1]), group = low16(r[PSP_A2]);
    const int32_t load = low16(r[PSP_A3]), store = low16(r[PSP_T0]);
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = data_progress::globals::VOLUMES;
    if (mode == 0) {
        if (psp_call_fn_site(psp_import_000E4838, fn, 1,
                             {data_progress::globals::KEY_LAYOUTS, 0, kGroups * kLayoutSize, 0, 0}))
            return;
        for (uint32_t g = 0; g < kGroups; ++g) {
            for (uint32_t k = 0; k < kButtons; ++k) {
                const uint32_t lane = cm_sg(14 * g + k);
                if (lane >= kLanes) {
                    // A layout holds nine lanes: the button stays unbound.
                    cm_guard(CM_GUARD_LANE, "a key layout with a lane past the nine");
                } else {
                    const uint32_t at = data_progress::globals::KEY_LAYOUTS + kLayoutSize * g + 4 * lane;
                    psp_write32(at, psp_read32(at) | kMasks[k]);
                }
                psp_preempt_check();
            }
        }
        for (uint32_t j = 0; j < 3; ++j) psp_write8(data_progress::globals::KEY_OPTION_BYTES + j, cm_sg(44 + j) & 0xFF);
    } else if (mode == 1) {
        for (uint32_t j = 0; j < 3; ++j) cm_set_sg(44 + j, psp_read8(data_progress::globals::KEY_OPTION_BYTES + j));
        r[PSP_A0] = data_progress::globals::SCRIPT_VAR_0;
        r[PSP_T1] = 0;
        r[PSP_A1] = kMasks[10];
        r[PSP_A2] = kMasks[11];
        r[PSP_A3] = kMasks[12];
        r[PSP_T0] = kMasks[13];
        psp_func_00094664();
        return;
    } else if (mode == 2 && group >= 0 && group < (int32_t)kGroups) {
        const uint32_t g = (uint32_t)group, record = data_progress::globals::KEY_OPTIONS + kButtons * g;
        if (store == 2) {
            for (uint32_t k = 0; k < kButtons; ++k) {
                psp_write8(record + k, cm_sg(14 * g + k) & 0xFF);
                psp_preempt_check();
            }
        }
        if (load >= 0 && load <= 2) {
            for (uint32_t k = 0; k < kButtons; ++k) {
                cm_set_sg(14 * g + k, load == 2 ? psp_read8(record + k) : kSets[load][g][k]);
                psp_preempt_check();
            }
        }
    }
    psp_func_00094FAC();
}

// Entered with a0 = destination words, s0 = the layouts' base minus 4 at
// lane t1, and the masks of the four extra directions in a1, a2, a3, t0.
void psp_func_00094664() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        const uint32_t lane = r[PSP_T1];
        const uint32_t masks[kButtons] = {kMasks[0], kMasks[1], kMasks[2], kMasks[3], kMasks[4],
                                          kMasks[5], kMasks[6], kMasks[7], kMasks[8], kMasks[9],
                                          r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0]};
        for (uint32_t g = 0; g < kGroups; ++g) {
            const uint32_t word = psp_read32(r[PSP_S0] + 4 + kLayoutSize * g);
            for (uint32_t k = 0; k < kButtons; ++k)
                if (word & masks[k]) psp_write32(r[PSP_A0] + 56 * g + 4 * k, lane);
        }
        r[PSP_T1] = lane + 1;
        r[PSP_S0] += 4;
        if ((int32_t)r[PSP_T1] >= (int32_t)kLanes) break;
        psp_preempt_check();
    }
    psp_func_00094FAC();
}
