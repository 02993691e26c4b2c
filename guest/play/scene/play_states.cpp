// The scene's seven states: waiting for the data files, loading and
// waiting for the per-play files, waiting for the graphics and the
// controller's files, the start behind the fade-in, the running play, the
// fade-out, and the end of play with the results hand-over.
//
// Every state routine is entered by the update's jump with its 32-byte
// frame in place and s0 = scene, and leaves through the shared tail.
#include "guest/play/scene/scene.h"

namespace {

constexpr uint32_t kDialogGone = 0x80110005;

bool file_error() { return psp_read8(SC_FILE_ERROR) == 1; }

bool change(uint32_t state, uint32_t ret) {
    sc_args(psp_cpu.gpr[PSP_S0], 0, state);
    return sc_call(SC_STEP_SET, ret);
}
bool event(uint32_t code, uint32_t ret) {
    sc_args(psp_cpu.gpr[PSP_S0], code);
    return sc_call_fn(psp_func_00027418, ret);
}
bool close_notice(uint32_t ret) {
    sc_args(SC_NOTICE);
    return sc_call(SC_NOTICE_CLOSE, ret);
}
bool scene_call(psp_fn fn, uint32_t ret) {
    sc_args(psp_cpu.gpr[PSP_S0]);
    return sc_call_fn(fn, ret);
}

} // namespace

// ---- state 0: the set-up's data files --------------------------------------------------
void psp_func_00027970() {
    if (scene_call(psp_func_00027148, 0x27978)) return;
    if (sc_v0() != 0) {
        if (file_error()) {
            if (close_notice(0x2799C)) return;
            if (change(6, 0x279AC)) return;
        } else {
            if (scene_call(psp_func_000271E8, 0x279BC)) return;
            if (change(1, 0x279CC)) return;
        }
    }
    psp_func_00027DFC();
}

// ---- state 1: the per-play files ---------------------------------------------------------
void psp_func_000279D4() {
    if (scene_call(psp_func_000272BC, 0x279DC)) return;
    if (sc_v0() != 0) {
        if (file_error()) {
            if (scene_call(psp_func_000273B0, 0x27A00)) return;
            if (close_notice(0x27A0C)) return;
            if (change(6, 0x27A1C)) return;
        } else {
            if (event(0, 0x27A2C) || event(1, 0x27A38) || event(2, 0x27A44)) return;
            if (change(2, 0x27A54)) return;
        }
    }
    psp_func_00027DFC();
}

// ---- state 2: the layer bundles and the controller's eleven requests -------------------
void psp_func_00027A5C() {
    sc_args(SC_LAYERS);
    if (sc_call(SC_LAYERS_STEP, 0x27A68)) return;
    if (sc_v0() == 1) {
        psp_func_00027DFC();
        return;
    }
    psp_cpu.gpr[PSP_S1] = 0;
    psp_func_00027A80();
}

// s1 = the key counter (16 bits).
void psp_func_00027A80() {
    uint32_t* r = psp_cpu.gpr;
    while ((r[PSP_S1] & 0xFFFF) < 11) {
        const uint32_t key = psp_read32(r[PSP_S0] + GS_CONTROLLER + 4 * (r[PSP_S1] & 0xFFFF));
        sc_args(SC_FILE_MANAGER, key);
        if (sc_call(SC_FM_EXISTS, 0x27A90)) return;
        if (sc_v0() != 0) {
            sc_args(SC_FILE_MANAGER, key);
            if (sc_call(SC_FM_STATUS, 0x27AA4)) return;
            if (sc_v0() != 1) {
                psp_func_00027DFC();
                return;
            }
        }
        r[PSP_S1] = (r[PSP_S1] + 1) & 0xFFFF;
        psp_preempt_check();
    }
    if ((psp_read8(SC_HOLD_FLAGS) & 2) == 0) {
        if (file_error()) {
            if (scene_call(psp_func_000273B0, 0x27AFC)) return;
            if (close_notice(0x27B08)) return;
            if (change(6, 0x27B18)) return;
        } else {
            if (change(3, 0x27B2C)) return;
        }
    }
    psp_func_00027DFC();
}

// ---- state 3: the start -------------------------------------------------------------------
void psp_func_00027B34() {
    if (event(3, 0x27B40)) return;
    if (scene_call(psp_func_000273B0, 0x27B48)) return;
    sc_args(SC_FADER, 0, 1);
    if (sc_call(SC_FADE_IN, 0x27B60)) return;
    if (close_notice(0x27B6C)) return;
    if (change(4, 0x27B7C)) return;
    psp_func_00027DFC();
}

// ---- state 4: the play running -------------------------------------------------------------
void psp_func_00027B84() {
    const uint32_t scene = psp_cpu.gpr[PSP_S0];
    if (event(4, 0x27B90) || event(5, 0x27B9C) || event(6, 0x27BAC)) return;
    if (psp_read32(scene + GS_PRIMARY_FILE) != 0 || psp_read32(scene + GS_SELECTION_FILE) != 0) {
        sc_args(SC_DIALOG);
        if (sc_call(SC_DIALOG_STATUS, 0x27BD8)) return;
        if (sc_v0() != 0) {
            sc_args(SC_DIALOG);
            if (sc_call(SC_DIALOG_STATUS, 0x27BE8)) return;
            if (sc_v0() != kDialogGone) {
                psp_write8(sc_context() + PC_RECORD + PR_END_REQUEST, 6);
                psp_func_00027DFC();
                return;
            }
        }
    }
    const uint32_t b = psp_read8(sc_context() + PC_RECORD + PR_END_REQUEST);
    if (b == 7 || (file_error() && b == 6)) {
        sc_args(SC_FADER, 0, 1);
        if (sc_call(SC_FADE_OUT, 0x27C5C)) return;
        if (change(5, 0x27C6C)) return;
    }
    psp_func_00027DFC();
}

// ---- state 5: fading out ---------------------------------------------------------------------
void psp_func_00027C74() {
    if ((psp_read32(SC_FADER) & 2) == 0 && change(6, 0x27C9C)) return;
    if (event(4, 0x27CA8) || event(5, 0x27CB4) || event(6, 0x27CC0)) return;
    psp_func_00027DFC();
}

// ---- state 6: end of play ---------------------------------------------------------------------
void psp_func_00027CC8() {
    const uint32_t scene = psp_cpu.gpr[PSP_S0];
    const uint32_t m = psp_read8(sc_context() + PC_RECORD + PR_MODE);
    if (m == 1 || m == 2) {
        if (m == 1) psp_write32(SC_LINK_WORD76, 0);
        if (sc_call_fn(psp_func_000276EC, 0x27D2C)) return;
    } else {
        const uint32_t flow = psp_read32(SC_FLOW_MODE);
        if ((flow == 4 || flow == 3) && sc_call_fn(psp_func_000275E0, 0x27D54)) return;
    }
    if (sc_call_fn(psp_func_000274F0, 0x27D5C)) return;
    if (event(7, 0x27D68)) return;
    if (psp_read32(scene + GS_PRIMARY_FILE) != 0 || psp_read32(scene + GS_SELECTION_FILE) != 0) {
        sc_args(SC_DB);
        if (sc_call(SC_DB_NUMBERED_RELEASE, 0x27D88)) return;
        if (file_error()) {
            sc_args(SC_FILE_CACHE, 1);
            if (sc_call(SC_CACHE_PURGE, 0x27DA8)) return;
        }
    }
    if (psp_read32(scene + GS_SELECTION_FILE) == 0) {
        sc_args(SC_DB);
        if (sc_call(SC_DB_FILE76_RELEASE, 0x27DBC)) return;
    }
    sc_args(SC_DB);
    if (sc_call(SC_DB_GFX_RELEASE, 0x27DC4)) return;
    const uint32_t game = psp_read32(SC_GAME_MODE);
    if (game == 3 || game == 5 || game == 7 || game == 10) {
        sc_args(SC_SCENE_HOLDER, 7);
        // The request returns straight into the shared tail.
        if (sc_call(SC_SCENE_REQUEST, 0x27DFC)) return;
    }
    psp_func_00027DFC();
}

// ---- results hand-over (leaf) ---------------------------------------------------------------
void psp_func_000274F0() {
    const uint32_t P = sc_context(), R = P + PC_RECORD, G = SC_GLOBALS;
    if (psp_read8(R + PR_SUB_MODE) != 0) return psp_return();
    const auto s16 = [R](uint32_t o) { return sc_s16(psp_read16(R + o)); };
    psp_write32(G + 360, s16(306));
    psp_write32(G + 364, s16(308));
    psp_write32(G + 368, s16(296));
    psp_write32(G + 372, s16(294));
    psp_write32(G + 376, s16(292));
    psp_write32(G + 380, s16(288) + s16(290));
    psp_write32(G + 384, psp_read32(R + 284));
    psp_write32(G + 388, psp_read32(R + 280));
    if (psp_read32(R + PR_WORD4) == 3) {
        psp_write32(G + 392, 0);
        psp_write32(SC_ONE_STAGE, 1);
        return psp_return();
    }
    const uint32_t v = psp_read32(R + 276);
    psp_write32(G + 392, v);
    if ((int32_t)v < 17) return psp_return();
    const int32_t x = (int16_t)psp_read16(P + 236);
    if (36 < x && x < 94) psp_write32(G + 360, 1);
    const int32_t y = (int16_t)psp_read16(P + 240);
    if (36 < y && y < 94) psp_write32(G + 364, 1);
    psp_return();
}

// ---- own-slot store (leaf) ----------------------------------------------------------------------
void psp_func_000275E0() {
    const uint32_t own = psp_read32(SC_LINK_BLOCK), P = sc_context();
    if (own >= 4) {
        sc_guard(SC_GUARD_OWN_SLOT, "an own slot past slot 3; own-slot record not stored");
        return psp_return();
    }
    const uint32_t B = SC_LINK_BLOCK + SC_LINK_SLOT_SIZE * own;
    psp_write32(B + 224, psp_read32(P + PC_RECORD + 280));
    psp_write32(B + 220, psp_read32(P + PC_SEL_VARIANT));
    psp_write32(B + 216, psp_read32(P + PC_SEL_KEY));
    psp_return();
}

// ---- linked-play results ------------------------------------------------------------------------
//
// Frame (32 bytes): s0-s5 at +0..+20, ra at +24. The loop 0x2776C runs with
// s0 = the player (8 bits), s1 = the player count, s2 = the own slot
// record, s3 = the PlayStateRecord, and ends at the epilogue 0x27900.
void psp_func_000276EC() {
    uint32_t* r = psp_cpu.gpr;
    int32_t n = (int32_t)psp_read32(SC_LINK_BLOCK + 4);
    if (n <= 0) return psp_return();
    const uint32_t P = sc_context(), own = psp_read32(P + PC_OWN_SLOT);
    if (own >= 4) {
        sc_guard(SC_GUARD_OWN_SLOT, "an own slot past slot 3; linked-play results not collected");
        return psp_return();
    }
    if (n > 4) {
        sc_guard(SC_GUARD_PLAYERS, "a linked-play player count above 4; only four players collected");
        n = 4;
    }
    psp_frame_enter(32, 6, 0, 24);
    r[PSP_S0] = 0;
    r[PSP_S1] = (uint32_t)n;
    r[PSP_S2] = SC_LINK_BLOCK + SC_LINK_SLOT_SIZE * own;
    r[PSP_S3] = P + PC_RECORD;
    psp_func_0002776C();
}

void psp_func_0002776C() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)(int8_t)r[PSP_S0] < (int32_t)r[PSP_S1]) {
        const uint32_t p = r[PSP_S0] & 0xFF;
        sc_args(SC_LINK_LAYER, p);
        if (sc_call(SC_PLAYER_PRESENT, 0x27774)) return;
        const uint32_t present = sc_v0();
        const uint32_t k = psp_read8(r[PSP_S3] + PR_POSITIONS + p);
        if (k <= 3) {
            const uint32_t rec = r[PSP_S2] + 156 * p, D = SC_GLOBALS + 400 + 32 * k;
            psp_write32(D + 0, psp_read32(rec + 224));
            psp_write32(D + 4, psp_read32(rec + 228));
            psp_write32(D + 8, psp_read32(rec + 232));
            for (uint32_t o = 12; o <= 24; o += 4) psp_write32(D + o, 0);
            psp_write32(D + 28, present == 0 ? 1 : 0);
            psp_write16(SC_LINK_BLOCK + 32 + 2 * p, psp_read32(rec + 248));
        }
        r[PSP_S0] = (r[PSP_S0] + 1) & 0xFF;
        psp_preempt_check();
    }
    psp_at_00027900();
}

void psp_at_00027900() {
    psp_frame_leave(32, 6, 0, 24);
    psp_return();
}
