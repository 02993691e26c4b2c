// The flow mode switch of the menu hub: how the flow goes on by the scene
// the game came from, through the module's jump tables and the sub-flow
// selectors at +80 and +72.
//
// Frame: 16 bytes, s0 at +0 and ra at +4, popped by 0x9BA40.
#include "guest/flow/handler.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kFrame = 16, kSaveS0 = 0, kSaveRa = 4;

// An arm that hands the controller to one flow routine.
void routine(uint32_t arm, psp_fn target, uint32_t a1 = 0) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = a1;
    if (psp_call_fn_site(target, arm, 1)) return;
    psp_func_0009BA40();
}
void begin(uint32_t body, uint32_t entry) {
    if (entry != body) psp_unresumable_entry(entry);
}
bool run_named(uint32_t arm, uint32_t site, uint32_t name) {
    return fl_dispatch(psp_cpu.gpr[PSP_S0], arm, site, name);
}

} // namespace

void psp_func_0009B7C8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 1, kSaveS0, kSaveRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = shell::globals::GAME_APP;
    r[PSP_A1] = psp_read32(shell::globals::PREVIOUS_ID);
    const int32_t prev = (int32_t)r[PSP_A1];
    if (prev < 2 || prev > 8) return psp_func_0009BA38();
    psp_dispatch(psp_read32(FL_MODE_TABLE + 4 * (uint32_t)(prev - 2)));
}

void psp_func_0009BA40() {
    psp_frame_leave(kFrame, 1, kSaveS0, kSaveRa);
    psp_return();
}

// Sub-switch on +80; a0 (GameApp) is left for the arm.
void psp_func_0009B810() {
    const uint32_t v = psp_read32(psp_cpu.gpr[PSP_S0] + FL_PLAY_MODE);
    if (v >= 9) return psp_func_0009BA40();
    psp_dispatch(psp_read32(FL_MODE_TABLE_A + 4 * v));
}

// Sub-switch on +72; the target is loaded through a0.
void psp_func_0009B8F0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t v = psp_read32(r[PSP_S0] + FL_RETURN_KIND);
    if (v >= 8) return psp_func_0009BA40();
    r[PSP_A0] = psp_read32(FL_MODE_TABLE_B + 4 * v);
    psp_dispatch(r[PSP_A0]);
}

void psp_body_0009B838(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x9B838) {
        const uint32_t app = r[PSP_A0];
        if (psp_read32(app + data_progress::progress_model::ONE_STAGE) == 0 &&
            (int8_t)psp_read8(app + data_progress::save_block::VOLUMES) != 0) {
            r[PSP_A0] = r[PSP_S0];
            r[PSP_A1] = FS_REBUILD;
            if (psp_call_fn_site(psp_func_000962A8, 0x9B838, 1)) return;
            if (run_named(0x9B838, 2, 0)) return;
            return psp_func_0009BA40();
        }
        entry = 0x9B870;
    }
    begin(0x9B870, entry);
    routine(0x9B870, psp_func_00097684);
}

void psp_body_0009B880(uint32_t entry) {
    begin(0x9B880, entry);
    psp_cpu.gpr[PSP_A0] = psp_cpu.gpr[PSP_S0];
    if (psp_call_fn_site(psp_func_00098808, 0x9B880, 1)) return;
    if (run_named(0x9B880, 2, 0)) return;
    psp_func_0009BA40();
}

void psp_body_0009B89C(uint32_t entry) {
    begin(0x9B89C, entry);
    if (run_named(0x9B89C, 1, FS_HUB_NAMED)) return;
    psp_func_0009BA40();
}

// The hub counter at +274 rises to 4; entry 0x9B8CC skips it.
void psp_body_0009B8B4(uint32_t entry) {
    const uint32_t fc = psp_cpu.gpr[PSP_S0];
    if (entry == 0x9B8B4) {
        const int32_t n = (int16_t)psp_read16(fc + FL_HUB_COUNTER);
        if (n < 4) psp_write16(fc + FL_HUB_COUNTER, (uint32_t)(n + 1));
        entry = 0x9B8CC;
    }
    begin(0x9B8CC, entry);
    if (run_named(0x9B8B4, 1, FS_HUB_NAMED)) return;
    psp_func_0009BA40();
}

void psp_body_0009B8E0(uint32_t e) { begin(0x9B8E0, e); routine(0x9B8E0, psp_func_00098A8C); }
void psp_body_0009B918(uint32_t e) { begin(0x9B918, e); routine(0x9B918, psp_func_0009757C); }
void psp_body_0009B928(uint32_t e) { begin(0x9B928, e); routine(0x9B928, psp_func_00098960, 0); }
void psp_body_0009B93C(uint32_t e) { begin(0x9B93C, e); routine(0x9B93C, psp_func_00097684); }
void psp_body_0009B94C(uint32_t e) { begin(0x9B94C, e); routine(0x9B94C, psp_func_00096384); }
void psp_body_0009B95C(uint32_t e) { begin(0x9B95C, e); routine(0x9B95C, psp_func_0009774C); }
void psp_body_0009B96C(uint32_t e) { begin(0x9B96C, e); routine(0x9B96C, psp_func_000977FC); }
void psp_body_0009B9B0(uint32_t e) { begin(0x9B9B0, e); routine(0x9B9B0, psp_func_00097474); }

// Reset with the stage restart as the root and top.
void psp_body_0009B97C(uint32_t entry) {
    begin(0x9B97C, entry);
    const uint32_t fc = psp_cpu.gpr[PSP_S0];
    if (fl_reset(fc, 0x9B97C, 1)) return;
    fl_set_bottom(fc, 0x2F690E3A);
    if (run_named(0x9B97C, 2, 0)) return;
    psp_func_0009BA40();
}

void psp_body_0009B9C0(uint32_t entry) {
    if (entry == 0x9B9C0) {
        if (psp_read32(psp_cpu.gpr[PSP_S0] + FL_ENTRY_KIND) == 1) return routine(0x9B9C0, psp_func_00097474);
        entry = 0x9B9E0;
    }
    begin(0x9B9E0, entry);
    routine(0x9B9E0, psp_func_00096384);
}

// The selection copy from GameApp (in a0) into the save block, then the
// next-play restart.
void psp_body_0009B9F0(uint32_t entry) {
    begin(0x9B9F0, entry);
    const uint32_t app = psp_cpu.gpr[PSP_A0];
    psp_write16(0x134304, psp_read16(app + 256));
    psp_write16(0x134306, psp_read16(app + 258));
    psp_write32(0x134300, psp_read32(app + 244));
    psp_write32(0x1879DC, psp_read32(app + 248));
    psp_write32(0x1879E0, psp_read32(app + 252));
    psp_write32(0x1879E4, psp_read32(app + 264));
    routine(0x9B9F0, psp_func_00098AD8);
}

void psp_func_0009BA38() { routine(0x9BA38, psp_func_0009885C); }
