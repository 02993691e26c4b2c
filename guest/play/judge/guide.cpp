// The guide display object's part-event callback and the accessors of the
// flow C word block. The callback's arms and its tail run in its 32-byte
// frame (s0..s6 at +0..+24, ra at +28) with s0 = part, s1 = event, s2 =
// PlayStateRecord, s3 = PlaySetupBlock, s4 = 0x20ADC0, s5 = 4, s6 = the
// sub-object table, a2 = controller, t2 = part record; an arm also gets
// a0 = selector and a1 = 4 * selector, the tail a1 = the sub-state byte.
#include "guest/play/judge/judge.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"

namespace {

// Updates a guide part when an event reaches it and carries out the side effects tied to certain
// part ids. The callback pushes a frame and loads shared registers, then either goes straight to
// the common tail or jumps through a table to an arm that rewrites the part's index and continues
// to the tail. The tail pops the frame, so the arms and the tail work only after the callback has
// prepared the registers. The small accessors set and read the controller words, among them the
// miss flag that an arm later consumes.
constexpr uint32_t kFrame = 32, kSavedAt = 0, kRaAt = 28;
// This lies just outside the 1 to 18 range the callback accepts, so a part holding it goes
// straight to the tail until something else rewrites its index.
constexpr uint32_t kMissIndex = 19;
// Guest addresses 12 bytes apart, which leaves room for three words each, one per selector value 0
// to 2.
constexpr uint32_t kTables[6] = {0xF42E8, 0xF42F4, 0xF4300, 0xF430C, 0xF4318, 0xF4324};

// Lists the jump targets implemented below under the same addresses. A target not listed here goes
// through the general dispatch instead.
bool is_arm(uint32_t a) {
    switch (a) {
    case 0x836E0: case 0x83728: case 0x83770: case 0x83788:
    case 0x837A0: case 0x837B8: case 0x837CC: return true;
    default: return false;
    }
}

// Reloads a1 because an arm is entered with 4 * selector there, which the tail would otherwise
// take for the sub-state.
void to_tail() {
    psp_cpu.gpr[PSP_A1] = psp_read8(psp_cpu.gpr[PSP_S2] + play_context::play_state_record::SUB_STATE);
    psp_func_000837D0();
}

// An index arm: the entry of table T chosen by the selector; the first two
// tables turn the part into the miss index in sub-state 1 after a miss.
void index_arm(uint32_t table, bool miss_rule) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_T2], sel = r[PSP_A0], ctrl = r[PSP_A2];
    psp_write16(rec + 8, psp_read32(table + 4 * sel) & 0xFFFF);
    if (miss_rule && psp_read8(r[PSP_S2] + play_context::play_state_record::SUB_STATE) == 1 && sel == 2) {
        // The flag is cleared whether or not it was set, so one miss changes at most one part
        // event. With another selector or sub-state it stays pending.
        if (psp_read32(ctrl + JK_MISS) != 0) psp_write16(rec + 8, kMissIndex);
        psp_write32(ctrl + JK_MISS, 0);
    }
    to_tail();
}

} // namespace

void psp_func_00083594() {
    psp_write32(psp_cpu.gpr[PSP_A0] + JK_MISS, 1);
    psp_cpu.gpr[PSP_A1] = 1;
    psp_return();
}
void psp_func_000835A0() {
    psp_write32(psp_cpu.gpr[PSP_A0] + JK_GUIDE, psp_cpu.gpr[PSP_A1]);
    psp_return();
}
void psp_func_000835A8() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    // Requires the result word to be exactly 1; another non-zero value also gives 0.
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_read32(ctrl + play_controller::play_controller::STATE) +
                                    play_context::play_state_record::SUB_STATE) != 5 &&
            psp_read32(ctrl + JK_RESULT) == 1
        ? 1u
        : 0u;
    psp_return();
}
// Selector from the last judgement: 0 for grades 3 and 4, 1 for grade 2, else 2.
void psp_func_000835DC() {
    const int32_t x = jd_s32(psp_read32(psp_cpu.gpr[PSP_A0] + play_controller::play_controller::STATE) +
                             play_context::play_state_record::LAST_JUDGEMENT);
    // Unlisted values, including 0 and negative ones, also give 2, so the selector stays within
    // the three-word tables.
    psp_cpu.gpr[PSP_V0] = x == 2 ? 1u : (x == 3 || x == 4) ? 0u : 2u;
    psp_return();
}
void psp_func_00083614() { psp_return(); }

void psp_func_0008361C() {
    uint32_t* r = psp_cpu.gpr;
    // Saves seven s registers and ra. The paths that go on to the tail rely on it to restore them,
    // so an added early exit would have to pop the frame itself.
    psp_frame_enter(kFrame, 7, kSavedAt, kRaAt);
    const uint32_t part = r[PSP_A0], e = r[PSP_A1] & 0xFFFF;
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    const uint32_t ctrl = psp_read32(play_scene::globals::CONTROLLER_PTR);
    const uint32_t rec = psp_read32(part + 240);
    r[PSP_S0] = part;
    r[PSP_S1] = e;
    r[PSP_S2] = pc + PC_STATE;
    r[PSP_S3] = pc + PC_CONFIG;
    r[PSP_S4] = play_params::globals::SOUND_EVENTS;
    r[PSP_S5] = 4;
    r[PSP_S6] = play_scene::globals::SUBOBJECT_TABLE;
    // Only a kind-2 part with id 0x232, on an event with bit 0 set, has its index rewritten.
    // Anything else still needs the tail, which handles the kind-4 parts.
    if (jd_s16(rec + 0) != 2 || (e & 1) == 0 || jd_s16(rec + 6) != 0x232) {
        r[PSP_A2] = ctrl;
        r[PSP_T2] = rec;
        to_tail();
        return;
    }
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_000835DC, 0x0008361C, 1)) return;
    const uint32_t sel = psp_v0();
    const int32_t index = jd_s16(rec + 8);
    r[PSP_A2] = ctrl;
    r[PSP_A3] = 2;
    r[PSP_T0] = 1;
    r[PSP_T1] = 3;
    r[PSP_T2] = rec;
    // The unsigned comparison rejects both ends at once: index 0 wraps to a huge value and 19
    // gives 18, so only 1 to 18 reach the 18-word jump table.
    if ((uint32_t)(index - 1) >= 18) { to_tail(); return; }
    const uint32_t target = psp_read32(JG_GUIDE_TABLE + 4 * (uint32_t)(index - 1));
    r[PSP_A0] = sel;
    r[PSP_A1] = 4 * sel;
    if (!is_arm(target)) { psp_dispatch(target); return; }
    psp_lookup(target)();
}

void psp_func_000836E0() { index_arm(kTables[0], true); }
void psp_func_00083728() { index_arm(kTables[1], true); }
void psp_func_00083770() { index_arm(kTables[2], false); }
void psp_func_00083788() { index_arm(kTables[3], false); }
void psp_func_000837A0() { index_arm(kTables[4], false); }
void psp_func_000837B8() { index_arm(kTables[5], false); }
void psp_func_000837CC() { to_tail(); }

// Common tail: the kind-4 parts by sub-state, then the result sounds.
void psp_func_000837D0() {
    constexpr uint32_t kFn = 0x000837D0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A1] & 0xFF, ctrl = r[PSP_A2], rec = r[PSP_T2];
    const uint32_t psr = r[PSP_S2], setup = r[PSP_S3];
    // Bit 0 of the event separates the on case from the off case; most of the blocks below undo in
    // the latter what they did in the former.
    const bool set_up = (r[PSP_S1] & 1) != 0;
    auto kind4 = [rec] { return jd_s16(rec + 0) == 4; };
    auto id = [rec] { return jd_s16(rec + 6); };
    if (b == 1 && kind4() && id() == 0x128) {
        if (set_up) {
            const uint32_t d9 = psp_read32(r[PSP_S6] + 4 * 9);
            psp_write8(d9 + 24, 0);
            // Sets only bit 0 and keeps the others. The off case resets just the controller's
            // switch and leaves both bytes of this sub-object as they are.
            psp_write8(d9 + 28, psp_read8(d9 + 28) | 1);
            psp_write32(ctrl + JK_CURSOR_SWITCH, 1);
        } else {
            psp_write32(ctrl + JK_CURSOR_SWITCH, 0);
        }
    }
    if (b == 3 && kind4() && id() == 0x128) {
        if (set_up) {
            psp_write32(ctrl + JK_WINDOW_REQUEST, 1);
        } else {
            // The off event clears the window word along with the request, although the on event
            // sets only the request.
            psp_write32(ctrl + JK_WINDOW_REQUEST, 0);
            psp_write32(ctrl + JK_WINDOW, 0);
        }
    }
    // There is no off case here, so the chosen band speed stays until another event writes it.
    if (b == 4 && kind4() && set_up) {
        if (id() == 0x128)
            psp_write16(setup + play_context::play_config_record::BAND_SPEED, 1);
        else if (id() == 0x129)
            psp_write16(setup + play_context::play_config_record::BAND_SPEED, 3);
    }
    if (b == 5 && kind4()) {
        const uint32_t d6 = psp_read32(r[PSP_S6] + 4 * 6);
        const uint32_t mask = psr + play_context::play_state_record::FLAG_RECORD;
        if (id() == 0x13C && set_up) {
            psp_set_args(d6);
            if (psp_call_site(play_draw::MODE_PHASE_PASS_OFF, kFn, 1)) return;
            psp_set_args(d6);
            if (psp_call_site(play_draw::COUNT_PENDING_SET, kFn, 2)) return;
        }
        static constexpr int32_t kMaskIds[3] = {0x13D, 0x13E, 0x13F};
        static constexpr uint32_t kMaskKeys[3] = {0x4D, 0x2A, 0x41};
        // Call sites are numbered in steps of three: 3 and 4, then 6 and 7, then 9 to 11. This
        // keeps them distinct from each other and from the sound call at 12.
        for (uint32_t i = 0; i < 3; ++i) {
            if (id() != kMaskIds[i]) continue;
            if (set_up) {
                psp_set_args(d6, mask, kMaskKeys[i]);
                if (psp_call_site(play_draw::FLAG_MASK_APPLY, kFn, 3 + 3 * i)) return;
            } else {
                psp_set_args(d6, mask);
                if (psp_call_site(play_draw::FLAG_RECORD_CLEAR, kFn, 4 + 3 * i)) return;
                // Only id 0x13F also clears the count when its part goes off.
                if (i == 2) {
                    psp_set_args(d6);
                    if (psp_call_site(play_draw::COUNT_CLEAR, kFn, 5 + 3 * i)) return;
                }
            }
        }
        // In sub-state 5 this byte is what makes the recorders and the dispatcher ignore
        // judgements: the on event stops scoring and the off event allows it again.
        if (id() == 0x140 || id() == 0x141)
            psp_write8(setup + play_context::play_config_record::CLEARED_BYTE, set_up ? 1u : 0u);
    }
    // No sub-state is tested here, so the result sounds can follow in whichever one these ids
    // appear.
    if (set_up && kind4()) {
        static constexpr uint32_t kSounds[4][3] = {
            {0x19, 0x17, 0x15}, {0x1A, 0x18, 0x16}, {0x19, 0x17, 0x15}, {0x1A, 0x1C, 0x1B}};
        const int32_t i = id();
        if (i >= 0x133 && i <= 0x136) {
            const int32_t g = jd_s32(psr + play_context::play_state_record::PLAYER_RESULTS + PR_SEGMENTS);
            // Perfect means that player 0's grade 4 count equals the note total. It matters only
            // from 17 segments up, since the lower row entry is chosen first.
            const bool perfect = jd_s32(psr + play_context::play_state_record::NOTE_TOTAL) ==
                jd_s16(psr + play_context::play_state_record::PLAYER_RESULTS + PR_GRADE4);
            if (i == 0x133)
                psp_write8(psr + play_context::play_state_record::FLAG_BYTE,
                           psp_read8(psr + play_context::play_state_record::FLAG_BYTE) | 1);
            const uint32_t* row = kSounds[i - 0x133];
            // Id 0x134 uses the second row: 16 segments play 0x1A, while 20 segments play 0x18 if
            // perfect and 0x16 if not.
            psp_set_args(play_params::globals::SOUND_EVENTS, g < 17 ? row[0] : perfect ? row[1] : row[2]);
            if (psp_call_site(play_params::PLAY_SOUND, kFn, 12)) return;
        }
    }
    psp_frame_leave(kFrame, 7, kSavedAt, kRaAt);
    psp_return();
}
