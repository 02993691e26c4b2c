// The flow restarts (the stack seeded with a fixed sequence of states and
// dispatched), the stage advance, the scene-3 exit, the global-87 check of
// the current chart, the save flag bits and the settings step.
//
// The 64-bit flag word is worked on as an 8-byte copy at sp+0 of a 16-byte
// frame (0x9885C, 0x98B74).
#include "guest/flow/flow.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"

namespace {

// A true result from a call means the guest is unwinding: the function returns at once, with sp
// still lowered and the later steps undone. The calls load the argument registers, so ra and the
// controller are read into locals before the first one.
constexpr uint32_t kFrame = 16;
inline uint32_t g(uint32_t k) { return psp_read32(fl_global(k)); }

// Reset, the chain (one hash: the bottom), dispatch.
void restart(uint32_t fn, std::initializer_list<uint32_t> chain) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    fl_chain(fc, chain);
    if (fl_dispatch(fc, fn, 2)) return;
    psp_return_to(ra);
}

// The flag word's copy at sp+0; true on unwind.
bool copy_flag_word(uint32_t fn, uint32_t site) {
    // The caller must have lowered sp already, since the copy goes to wherever sp points. The
    // 64-bit value travels as a pair, low word in a2 and high word in a3, which is why a1 is
    // skipped.
    const uint32_t rec = psp_cpu.gpr[PSP_SP];
    psp_cpu.gpr[PSP_A0] = rec;
    psp_cpu.gpr[PSP_A2] = psp_read32(data_progress::globals::MASK64);
    psp_cpu.gpr[PSP_A3] = psp_read32(data_progress::globals::MASK64_HIGH);
    return psp_call_site(inlined::STORE64, fn, site);
}
// The mask parameter is the guest address of an 8-byte mask, low word first. The change reaches
// the copy at sp and takes effect in the progress model once store_flag_word runs.
bool change_bits(uint32_t fn, uint32_t site, uint32_t mask, uint32_t on) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_SP];
    r[PSP_A2] = psp_read32(mask);
    r[PSP_A3] = psp_read32(mask + 4);
    r[PSP_T0] = on;
    return psp_call_site(inlined::SET_FLAGS64, fn, site);
}
// Writes both halves back whole, so a change made to the flag word after copy_flag_word would be
// overwritten. An unwind before this point leaves the shared word as it was.
void store_flag_word() {
    const uint32_t rec = psp_cpu.gpr[PSP_SP];
    psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(rec + 4));
    psp_write32(data_progress::globals::MASK64, psp_read32(rec));
}

} // namespace

// ---- restarts -----------------------------------------------------------------------

void psp_func_0009885C() {
    constexpr uint32_t fn = 0x0009885C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    r[PSP_SP] -= kFrame;
    if (copy_flag_word(fn, 1)) return;
    const uint32_t rec = r[PSP_SP];
    const uint32_t lo = psp_read32(rec), hi = psp_read32(rec + 4);
    // Both halves must equal the expected pattern under the mask; a difference in either one makes
    // it a mismatch. The result is taken before the bits are cleared, so the choice of state below
    // still reflects the word as it was on entry.
    const bool match = (lo & psp_read32(FL_MASK_RESTART)) == psp_read32(FL_EXPECTED_RESTART) &&
                       (hi & psp_read32(FL_MASK_RESTART + 4)) == psp_read32(FL_EXPECTED_RESTART + 4);
    // A mismatch clears the masked bits and stores the word before the reset and dispatch, so the
    // state that starts next finds them cleared. A match leaves the word alone.
    if (!match) {
        if (change_bits(fn, 2, FL_MASK_RESTART, 0)) return;
        store_flag_word();
    }
    if (fl_reset(fc, fn, 3)) return;
    fl_set_bottom(fc, match ? FS_RESTART_MATCH : FS_RESTART_OTHER);
    if (fl_dispatch(fc, fn, 4)) return;
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// Global 49 equal to 1 seeds the four-state chain and zeroes both counters; another value, such as
// the 2 that 0x98DAC stores, seeds two states with global 88 at 1 and the stage count at 3. The
// counters are written before the dispatch so that the state it starts sees them.
void psp_func_00098960() {
    constexpr uint32_t fn = 0x00098960;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    if (g(49) == 1) {
        fl_chain(fc, {FS_TITLE, FS_COURSE_A, FS_COURSE_B, FS_COURSE_C});
        psp_write32(fl_global(88), 0);
        psp_write32(fc + FL_STAGE_COUNT, 0);
    } else {
        fl_chain(fc, {FS_SCENE3, FS_COURSE_C});
        psp_write32(fl_global(88), 1);
        psp_write32(fc + FL_STAGE_COUNT, 3);
    }
    if (fl_dispatch(fc, fn, 2)) return;
    psp_return_to(ra);
}

void psp_func_00098A8C() { restart(0x00098A8C, {FS_RESTART_RESULTS}); }
void psp_func_00098AD8() { restart(0x00098AD8, {FS_SCENE3, FS_SECTION47, FS_NEXT_PLAY}); }

// Unlike restart, this adds its state with a push after the reset instead of laying down a chain,
// hence three call sites rather than two.
void psp_func_00098C7C() {
    constexpr uint32_t fn = 0x00098C7C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    if (fl_push(fc, FS_SCENE3, fn, 2)) return;
    if (fl_dispatch(fc, fn, 3)) return;
    psp_return_to(ra);
}

// ---- stage advance and settings ---------------------------------------------------

void psp_func_00098CCC() {
    constexpr uint32_t fn = 0x00098CCC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // The test runs before the counters move, so it judges the stage just finished. When it holds,
    // the run-end state is pushed and neither counter changes.
    if (psp_call_site(data_commands::LAST_STAGE_REACHED, fn, 1)) return;
    if (psp_v0() != 0) {
        if (fl_push(fc, FS_RUN_END, fn, 2)) return;
        if (fl_dispatch(fc, fn, 3)) return;
        return psp_return_to(ra);
    }
    // The first word of the play record and global 88 advance together, before 0x96384 runs. After
    // the first branch of 0x98960, for example, global 88 goes from 0 to 1 here.
    psp_write32(data_progress::globals::PLAY_RECORD, psp_read32(data_progress::globals::PLAY_RECORD) + 1);
    psp_write32(fl_global(88), g(88) + 1);
    r[PSP_A0] = fc;
    if (psp_call_fn_site(psp_func_00096384, fn, 4)) return;
    psp_return_to(ra);
}

// FL_BIT_LINKED is the bit that the play variant choice sets for selection 3. With it set, the
// item values are updated before scene 3 is pushed, so the scene starts on the updated ones.
void psp_func_00098D50() {
    constexpr uint32_t fn = 0x00098D50;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (psp_read32(fc + FL_FLAGS) & FL_BIT_LINKED) {
        r[PSP_A0] = data_progress::globals::PROGRESS_MODEL;
        if (psp_call_site(data_progress::UPDATE_ITEM_VALUES, fn, 1)) return;
    }
    if (fl_push(fc, FS_SCENE3, fn, 2)) return;
    if (fl_dispatch(fc, fn, 3)) return;
    psp_return_to(ra);
}

// The current step key decides the table: keys below LOCAL_KEYS use table 132 and the word at 68
// of its record, the others the second record and its word at 56. A word of 1001 or more turns
// global 87 from 6 into 5; with 1000, or another value in global 87, nothing changes.
void psp_func_00098BC4() {
    constexpr uint32_t fn = 0x00098BC4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 1)) return;
    const uint32_t id = psp_v0();
    const bool local = id < data_progress::progress_model::LOCAL_KEYS;
    if (psp_call_site(local ? data_tables::SELECT_TABLE132 : data_tables::SELECT_SECOND_RECORD, fn, local ? 2 : 3,
                      {data_tables::globals::GAME_DATABASE, 1, id, 0, 0}))
        return;
    const uint32_t v = local ? psp_read32(psp_read32(data_tables::globals::T132_CUR) + 68)
                             : psp_read32(psp_read32(data_tables::globals::SET_CHOSEN) + 56);
    if (v >= 1001 && g(87) == 6) psp_write32(fl_global(87), 5);
    psp_return_to(ra);
}

// Sets the FL_MASK_SET bits by the same copy, change and store sequence as 0x9885C, without its
// pattern test. The order matters, because the change works on the copy in the frame.
void psp_func_00098B74() {
    constexpr uint32_t fn = 0x00098B74;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_SP] -= kFrame;
    if (copy_flag_word(fn, 1)) return;
    if (change_bits(fn, 2, FL_MASK_SET, 1)) return;
    store_flag_word();
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// Volume bytes from the three option words: (option x k + k) / 4 with
// signed 32-bit arithmetic, low 8 bits kept.
void psp_func_00098DAC() {
    constexpr uint32_t fn = 0x00098DAC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (psp_call_site(data_progress::TEST_FLAG, fn, 1,
                      {data_progress::globals::PROGRESS_MODEL, FL_FLAG_REBUILD, 0, 0, 0}))
        return;
    if (psp_v0() != 0) {
        r[PSP_A0] = psp_read32(shell::globals::CURRENT_SCENE);
        if (psp_call_site(scenes::REBUILD_ITEM_LISTS, fn, 2)) return;
    }
    // From here on 0x98960 takes its two-state branch, until global 49 is 1 again.
    psp_write32(fl_global(49), 2);
    r[PSP_A0] = shell::globals::GAME_APP;
    if (psp_call_site(shell::SET_SAVE_NAMES, fn, 3)) return;
    constexpr uint32_t k[3] = {102, 52, 102};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t o = psp_read32(data_progress::globals::SCRIPT_VAR_134 + 4 * i);
        // Option 3 gives k itself: (3 x 102 + 102) / 4 = 102. Option 0 gives 25 for k = 102 and 13
        // for k = 52. The division truncates toward zero, and larger results wrap in the byte:
        // option 10 with k = 102 gives 280, stored as 24.
        const int32_t v = (int32_t)(o * k[i] + k[i]) / 4;
        psp_write8(data_progress::globals::VOLUMES + i, (uint8_t)v);
    }
    // The single volume byte is scaled into two arguments that differ by b: a byte of 100 passes
    // 25800 and 25700.
    const uint32_t b = psp_read8(data_progress::globals::SYSTEM_VOLUME);
    if (psp_call_site(audio_sound::SET_VOLUME, fn, 4, {audio_sound::globals::STREAM_PLAYER, 258 * b, 257 * b, 0, 0}))
        return;
    psp_return_to(ra);
}
