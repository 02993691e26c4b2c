// The course flow back-ends, the run set-up back-ends of script opcodes 41
// to 44, and the section entries of opcodes 45 to 50 and 54 with their two
// scene tests. Every back-end leaves the controller's stack ready and runs
// the named-command dispatcher on it before it returns.
#include "guest/flow/flow.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/script/exports.h"

namespace {

inline uint32_t g(uint32_t k) { return psp_read32(fl_global(k)); }
inline void set_g(uint32_t k, uint32_t v) { psp_write32(fl_global(k), v); }
// A plain read, add and write back with no upper limit, so a word at 0xFFFFFFFF wraps to 0.
inline void bump(uint32_t address) { psp_write32(address, psp_read32(address) + 1); }

// A jump to another back-end with the controller in a0 and ra as on entry.
void tail(psp_fn target, uint32_t fc, uint32_t ra) {
    // The calls a back-end has already made may have changed a0 and ra. The target reads both on
    // entry, so they are put back first; its own return then goes straight to the first caller.
    // Nothing may follow a tail call in the back-end that makes it.
    psp_cpu.gpr[PSP_A0] = fc;
    psp_cpu.gpr[PSP_RA] = ra;
    target();
}

// A back-end that pushes the interlude state with its follow state.
void interlude(uint32_t fn, bool reset, uint32_t follow) {
    uint32_t* r = psp_cpu.gpr;
    // Both registers are saved before the first call, since the calls below reuse them.
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // A true result means the call is unwinding: return at once and leave the registers alone. The
    // site numbers stay 1, 2, 3 even when the reset is skipped, so a given number names the same
    // call in each variant.
    if (reset && fl_reset(fc, fn, 1)) return;
    if (fl_push(fc, FS_INTERLUDE, fn, 2)) return;
    psp_write32(fc + FL_FOLLOW, follow);
    if (fl_dispatch(fc, fn, 3)) return;
    psp_return_to(ra);
}

// Takes two site numbers, `site` for the push and `site + 1` for the dispatch, so the caller's
// next call must be numbered two higher. True means unwinding, and the caller must return without
// psp_return_to.
bool push_dispatch(uint32_t fc, uint32_t hash, uint32_t fn, uint32_t site) {
    if (fl_push(fc, hash, fn, site)) return true;
    return fl_dispatch(fc, fn, site + 1);
}

} // namespace

// ---- course flow ------------------------------------------------------------------

void psp_func_000964C4() {
    // Site numbers run on across all branches of this function: the push and dispatch at 10 also
    // use 11, so the next call is 12, and the pair at 13 makes the one after it 15.
    constexpr uint32_t fn = 0x000964C4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // Tested before the course value, so 1 in global 49 overrides whatever 50, 51 and 52 hold.
    if (g(49) == 1) return tail(psp_func_000961C0, fc, ra);
    const uint32_t course = g(50);
    if (course == 0) {
        const uint32_t sub = g(51);
        if (sub == 3) {
            if (push_dispatch(fc, g(55) == 0x55 ? FS_SPECIAL : FS_SCENE3, fn, 1)) return;
        } else if (sub == 2) {
            if (psp_call_site(data_progress::TEST_FLAG, fn, 3,
                              {data_progress::globals::PROGRESS_MODEL, FL_FLAG_RUN_CLEAR, 0, 0, 0}))
                return;
            if (psp_v0() != 0) {
                // With the flag set, the old run is dropped: the run state and then the stack are
                // reset before FS_SCENE3 goes on. The other branches push on top of the stack as
                // it stands.
                set_g(57, 0);
                r[PSP_A0] = fc;
                if (psp_call_site(data_commands::RESET_RUN_STATE, fn, 4)) return;
                if (fl_reset(fc, fn, 5)) return;
                if (push_dispatch(fc, FS_SCENE3, fn, 6)) return;
            } else if (push_dispatch(fc, FS_MENU, fn, 8)) {
                return;
            }
        } else if (push_dispatch(fc, FS_MENU, fn, 10)) {
            return;
        }
        return psp_return_to(ra);
    }
    if (course == 1) {
        if (g(52) == 0) return tail(psp_func_000962C4, fc, ra);
        r[PSP_A0] = fc;
        // Asked before the counters move, so the test sees the counts of the stage just played. On
        // the last stage no counter is raised.
        if (psp_call_site(data_commands::LAST_STAGE_REACHED, fn, 12)) return;
        if (psp_v0() != 0) {
            if (push_dispatch(fc, FS_SCENE5, fn, 13)) return;
            return psp_return_to(ra);
        }
        bump(data_progress::globals::STAGE_RUNS);
        bump(data_progress::globals::PLAY_RECORD);
        bump(fl_global(88));
        return tail(psp_func_00096384, fc, ra);
    }
    // Reached with any course value other than 0 and 1. A nonzero word here ends the run through
    // 0x963D0 without asking whether the step was cleared, as does a step that was not cleared.
    if (psp_read32(data_progress::globals::ONE_STAGE) != 0) return tail(psp_func_000963D0, fc, ra);
    r[PSP_A0] = fc;
    if (psp_call_site(data_commands::STEP_CLEARED, fn, 15)) return;
    if (psp_v0() == 0) return tail(psp_func_000963D0, fc, ra);
    r[PSP_A0] = fc;
    if (psp_call_site(data_commands::LAST_STAGE_REACHED, fn, 16)) return;
    if (psp_v0() != 0) return tail(psp_func_0009642C, fc, ra);
    // Unlike the course 1 path, this one leaves STAGE_RUNS as it is.
    bump(data_progress::globals::PLAY_RECORD);
    bump(fl_global(88));
    tail(psp_func_00096468, fc, ra);
}

void psp_func_000961C0() {
    constexpr uint32_t fn = 0x000961C0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    // The chain is listed from the bottom up, so FS_INTERLUDE ends on top and is what the
    // dispatcher meets first; its follow state must be written before the dispatch.
    fl_chain(fc, {FS_COURSE_A, FS_COURSE_B, FS_COURSE_C, FS_COURSE_D, FS_INTERLUDE});
    psp_write32(fc + FL_FOLLOW, FS_COURSE_END);
    if (fl_dispatch(fc, fn, 2)) return;
    psp_return_to(ra);
}

void psp_func_00096384() {
    constexpr uint32_t fn = 0x00096384;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    // The reset comes first, so FS_STAGE is the whole stack. Setting the bottom gives no unwind
    // result to test, unlike a push.
    fl_set_bottom(fc, FS_STAGE);
    if (fl_dispatch(fc, fn, 2)) return;
    psp_return_to(ra);
}

// Two of these three empty the stack first; 0x9642C keeps it and puts the interlude on top of what
// is there.
void psp_func_000963D0() { interlude(0x000963D0, true, FS_SCENE3); }
void psp_func_0009642C() { interlude(0x0009642C, false, FS_RESULTS); }
void psp_func_00096468() { interlude(0x00096468, true, FS_COURSE_END); }

// Outside scene 5 it marks the controller and leaves for scene 5; the call
// made in scene 5 once the map has loaded clears the mark and returns the
// flow to the map state.
void psp_func_000962C4() {
    constexpr uint32_t fn = 0x000962C4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (psp_read32(shell::globals::CURRENT_SCENE_ID) != 5) {
        if (psp_call_site(inlined::SET_FLAGS32, fn, 1, {fc, FL_BIT_MAP_MARK, 1, 0, 0})) return;
        if (push_dispatch(fc, FS_SCENE5, fn, 2)) return;
        return psp_return_to(ra);
    }
    // Scene 5 without the mark: nothing is changed. No call has been made yet, so ra is still the
    // caller's and a plain return is enough.
    if ((psp_read32(fc + FL_FLAGS) & FL_BIT_MAP_MARK) == 0) return psp_return();
    if (psp_call_site(inlined::SET_FLAGS32, fn, 4, {fc, FL_BIT_MAP_MARK, 0, 0, 0})) return;
    if (fl_reset(fc, fn, 5)) return;
    // From here psp_func_000964C4 takes its course 1 branch, unless global 49 is 1. While global
    // 52 is 0 that branch comes back here, finds the mark cleared and returns.
    set_g(50, 1);
    fl_set_bottom(fc, FS_MAP);
    if (fl_dispatch(fc, fn, 6)) return;
    psp_return_to(ra);
}

void psp_func_00096AA4() {
    constexpr uint32_t fn = 0x00096AA4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    // Nothing is pushed after the reset; the command is handed to the dispatcher directly as its
    // last argument.
    if (fl_dispatch(fc, fn, 2, FS_MAP_COMMAND)) return;
    psp_return_to(ra);
}

// ---- run set-up (opcodes 41 to 44) ------------------------------------------------

namespace {

// One row per opcode, 41 to 44 in order; the wrappers below pick rows by index, so the order must
// not change.
struct RunSetUp {
    uint32_t fn;
    int g50, g51, g52; // -1: left alone
    uint32_t g88;
    uint32_t mode;     // stage set-up mode (opcode 43: 2, or 3 in linked play)
    uint32_t play_mode;
    int return_kind, entry_kind; // -1: left alone
    uint32_t state;
    bool bottom;       // set as the bottom, else pushed
};

constexpr RunSetUp kRuns[] = {
    {0x00097098, 1, -1, 0, 0, 0, 2, -1, 0, FS_RUN_ONE, true},
    {0x00097150, 1, -1, 1, 1, 1, 3, -1, 0, FS_RUN_FOUR, true},
    {0x0009723C, -1, -1, -1, 1, 2, 1, 6, -1, FS_SCENE7, false},
    {0x00097370, 0, 3, -1, 0, 0, 2, 3, -1, FS_SCENE7, false},
};

// The ids arrive by value, read from the argument registers by the wrappers before the first call
// here can overwrite them.
void run_set_up(const RunSetUp& s, uint32_t id0, uint32_t id1, uint32_t id2, uint32_t id3) {
    const uint32_t fn = s.fn;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (fl_reset(fc, fn, 1)) return;
    if (s.g50 >= 0) set_g(50, (uint32_t)s.g50);
    if (s.g51 >= 0) set_g(51, (uint32_t)s.g51);
    if (s.g52 >= 0) set_g(52, (uint32_t)s.g52);
    set_g(57, 0);
    set_g(88, s.g88);
    uint32_t mode = s.mode;
    // The stage count follows the mode: 0 gives 0, 1 gives 4, and 2 gives 3, or the LINK_SLOTS
    // word in linked play. It is stored before psp_func_00096AE8 runs.
    if (s.mode == 0) psp_write32(fc + FL_STAGE_COUNT, 0);
    if (s.mode == 1) psp_write32(fc + FL_STAGE_COUNT, 4);
    if (psp_call_site(data_progress::CLEAR_FLAG, fn, 2,
                      {data_progress::globals::PROGRESS_MODEL, FL_FLAG_RUN_CLEAR, 0, 0, 0}))
        return;
    if (s.mode == 2) {
        const bool linked = (psp_read32(fc + FL_FLAGS) & FL_BIT_LINKED) != 0;
        psp_write32(fc + FL_STAGE_COUNT, linked ? psp_read32(data_progress::globals::LINK_SLOTS) : 3);
        if (linked) mode = 3;
    }
    // Ids are sign-extended from 16 bits, so the 0xFFFF that stands for an absent id arrives as
    // -1. The list holds five arguments; the sixth goes in t1 by hand, after the list is set.
    psp_set_arg_list({fc, mode, psp_s16(id0), psp_s16(id1), psp_s16(id2)});
    r[PSP_T1] = psp_s16(id3);
    if (psp_call_fn_site(psp_func_00096AE8, fn, 3)) return;
    // Written after the set-up call, so these values stand whatever that call stored in the same
    // fields.
    psp_write32(fc + FL_PLAY_MODE, s.play_mode);
    if (s.return_kind >= 0) psp_write32(fc + FL_RETURN_KIND, (uint32_t)s.return_kind);
    if (s.entry_kind >= 0) psp_write32(fc + FL_ENTRY_KIND, (uint32_t)s.entry_kind);
    if (s.bottom) fl_set_bottom(fc, s.state);
    else if (fl_push(fc, s.state, fn, 4)) return;
    if (fl_dispatch(fc, fn, 5)) return;
    psp_return_to(ra);
}

} // namespace

void psp_func_00097098() { run_set_up(kRuns[0], psp_cpu.gpr[PSP_A1], 0xFFFF, 0xFFFF, 0xFFFF); }
void psp_func_00097150() {
    const uint32_t* r = psp_cpu.gpr;
    run_set_up(kRuns[1], r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0]);
}
void psp_func_0009723C() {
    const uint32_t* r = psp_cpu.gpr;
    run_set_up(kRuns[2], r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0]);
}
void psp_func_00097370() { run_set_up(kRuns[3], 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF); }

// ---- sections (opcodes 45 to 50 and 54) ------------------------------------------

void psp_func_00097424() {
    psp_cpu.gpr[PSP_V0] = psp_read32(shell::globals::CURRENT_SCENE_ID) == 7 ? 1 : 0;
    psp_return();
}

void psp_func_0009744C() {
    psp_cpu.gpr[PSP_V0] = psp_read32(shell::globals::CURRENT_SCENE_ID) == 5 ? 1 : 0;
    psp_return();
}

namespace {

// `hash` is used only when scene 7 is already current; the other fields apply only when it is not.
struct Section {
    uint32_t fn;
    uint32_t hash;       // the section's state in scene 7
    int g50, g53;        // -1: left alone
    int play_mode;       // -1: left alone
    uint32_t return_kind;
};

constexpr Section kSections[] = {
    {0x0009757C, FS_SECTION45, 0, -1, -1, 0},
    {0x00097684, FS_SECTION47, -1, 1, 5, 2},
    {0x0009774C, FS_SECTION48, -1, -1, -1, 4},
    {0x000977FC, FS_SECTION49, -1, -1, -1, 5},
};

void section(const Section& s) {
    const uint32_t fn = s.fn;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // In scene 7 the stack is rebuilt with FS_SCENE3 below the section's state, and the globals,
    // play mode and return kind stay untouched. Elsewhere those are written and FS_SCENE7 is
    // pushed. Opcode 47, for example, sets global 53 to 1, play mode to 5 and return kind to 2.
    if (psp_call_fn_site(psp_func_00097424, fn, 1)) return;
    if (psp_v0() != 0) {
        if (fl_reset(fc, fn, 2)) return;
        fl_chain(fc, {FS_SCENE3, s.hash});
        if (fl_dispatch(fc, fn, 3)) return;
        return psp_return_to(ra);
    }
    if (s.g50 >= 0) psp_write32(fl_global(50), (uint32_t)s.g50);
    if (s.g53 >= 0) psp_write32(fl_global(53), (uint32_t)s.g53);
    if (s.play_mode >= 0) psp_write32(fc + FL_PLAY_MODE, (uint32_t)s.play_mode);
    psp_write32(fc + FL_RETURN_KIND, s.return_kind);
    if (push_dispatch(fc, FS_SCENE7, fn, 4)) return;
    psp_return_to(ra);
}

} // namespace

void psp_func_0009757C() { section(kSections[0]); }
void psp_func_00097684() { section(kSections[1]); }
void psp_func_0009774C() { section(kSections[2]); }
void psp_func_000977FC() { section(kSections[3]); }

// Has no scene test: it pushes FS_SCENE7 even when scene 7 is current, and never resets the stack.
void psp_func_00097634() {
    constexpr uint32_t fn = 0x00097634;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    psp_write32(fl_global(53), 0);
    psp_write32(fc + FL_PLAY_MODE, 4);
    psp_write32(fc + FL_RETURN_KIND, 1);
    if (push_dispatch(fc, FS_SCENE7, fn, 1)) return;
    psp_return_to(ra);
}

void psp_func_00097474() {
    constexpr uint32_t fn = 0x00097474;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (psp_call_fn_site(psp_func_00097424, fn, 1)) return;
    if (psp_v0() != 0) {
        if (fl_reset(fc, fn, 2)) return;
        // Already in scene 7: FS_TITLE becomes the bottom and FS_COURSE_B the top, with neither
        // kind field written.
        fl_chain(fc, {FS_TITLE, FS_COURSE_A, FS_COURSE_B});
        if (fl_dispatch(fc, fn, 3)) return;
        return psp_return_to(ra);
    }
    if (psp_call_fn_site(psp_func_0009744C, fn, 4)) return;
    // Just one field is written: entry kind 1 when coming from scene 5, return kind 7 from any
    // other scene. The other field keeps its earlier value.
    if (psp_v0() != 0) psp_write32(fc + FL_ENTRY_KIND, 1);
    else psp_write32(fc + FL_RETURN_KIND, 7);
    if (push_dispatch(fc, FS_SCENE7, fn, 5)) return;
    psp_return_to(ra);
}

void psp_func_000978AC() {
    constexpr uint32_t fn = 0x000978AC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (psp_call_site(script::SCRIPT_RUNNING, fn, 1, {shell::globals::SCRIPT_HOLDER, FS_RECORDS, 0, 0, 0})) return;
    // Dispatches only when the script is not running yet, so a repeated call does not start it
    // twice. The stack is not changed here in either case.
    if (psp_v0() == 0 && fl_dispatch(fc, fn, 2, FS_RECORDS)) return;
    psp_return_to(ra);
}
