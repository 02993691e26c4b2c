// The handler blocks inside the flow dispatcher's body: the title chain,
// the course states chosen by progress words, the stage and results states,
// the section states, and the push blocks that the section state 0x14D6D503
// reaches through its jump table.
#include "guest/flow/handler.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"

namespace {

// Runs the dispatcher's in-body handler blocks, chosen by guest label in fl_inner_block: rows of
// kBlocks go to the shared simple-block runner, other labels to a function of their own. Blocks
// mostly branch on the exit code: 0 presents the state, 3 often goes back, and other codes choose
// what runs next. Registers left by the state switch have to be read before a call can overwrite
// them. A helper returning true means an unwind is passing, so the block returns at once without
// fl_block_end.
inline uint32_t g(uint32_t k) { return psp_read32(fl_global(k)); }
inline bool g_is(uint32_t k, uint32_t v) { return g(k) == v; }

constexpr FlStep kNone = FlStep::None;

// Code 3 does nothing in these rows. Row 0x999C4, for example, presents song 1, focus 1, 0, 0 and
// voice 6 on code 0, and pushes FS_COURSE_B and runs on a forward code.
const FlSimpleBlock kBlocks[] = {
    {0x998F0, 0, {9, 0, 0}, 0, 0, false, {kNone, 0, nullptr},
     {FlStep::RoutinePushRun, FS_TITLE, psp_func_00098B74}},
    {0x99958, 0, {9, 0, 0}, 0, 6, false, {kNone, 0, nullptr}, {FlStep::PushRun, FS_COURSE_A, nullptr}},
    {0x999C4, 1, {1, 0, 0}, 0, 6, false, {kNone, 0, nullptr}, {FlStep::PushRun, FS_COURSE_B, nullptr}},
    {0x9A1C4, 2, {1, 1, 1}, 0, 0, false, {kNone, 0, nullptr}, {FlStep::Routine, 0, psp_func_00098C7C}},
    {0x9A210, 2, {1, 0, 0}, 0, 0, false, {kNone, 0, nullptr}, {FlStep::Routine, 0, psp_func_00098CCC}},
};

// Code 3 of the course states: enter in the first course, else back.
bool enter_or_back(FlBlock& k) {
    if (g_is(49, 1)) return k.call(psp_func_00097474);
    return k.drop_run();
}

void course_b(FlBlock& k) { // 0x27F106EC
    const int32_t code = FlBlock::code();
    if (code == 0) {
        if (k.song(2) || k.focus(1, 2, 0, 2002) || k.voice(7) || k.keep(1072)) return;
        return fl_block_end();
    }
    // Unlike the other course states, code 3 neither enters nor drops here; the block just ends.
    if (code == 3) return fl_block_end();
    // Taken now because the flag tests below are calls and may overwrite t0; it is the key pushed
    // when global 49 is 1.
    const uint32_t next = psp_cpu.gpr[PSP_T0];
    const int32_t w = (int32_t)g(49);
    uint32_t key;
    if (w == 1) {
        key = next;
    } else if (w == 2) {
        key = FS_CHOOSE;
    } else if (w != 0) {
        // Values of global 49 other than 0, 1 and 2 push nothing and run nothing.
        return fl_block_end();
    } else {
        if (psp_call_site(data_progress::TEST_FLAG, k.fn, ++k.site,
                          {data_progress::globals::PROGRESS_MODEL, 0x291, 0, 0, 0}))
            return;
        if (psp_v0() == 0) {
            key = 0xD4FDEADB;
        } else {
            // The 0 fills a1, since a 64-bit argument starts at an even register: the mask's low
            // word goes in a2 and its high word in a3.
            psp_set_arg_list({data_progress::globals::PROGRESS_MODEL, 0, psp_read32(FL_MASK_SCENE5),
                              psp_read32(FL_MASK_SCENE5 + 4), 0});
            if (psp_call_site(data_progress::TEST_FLAG_WORD64, k.fn, ++k.site)) return;
            key = psp_v0() == 0 ? FS_SCENE3 : FS_SCENE5;
        }
    }
    if (k.push_run(key)) return;
    fl_block_end();
}

void course_c(FlBlock& k) { // 0xE61A1AEA
    const int32_t code = FlBlock::code();
    if (code == 0) {
        // With global 49 at 0, a global 50 of 0 gives song 30 and focus 2, while a global 50 of 3
        // gives song 2 and focus 1.
        bool first = g_is(49, 1) || !g_is(50, 0);
        if (first ? (k.song(2) || k.focus(1, 2, 0, 2002)) : (k.song(30) || k.focus(2, 2, 0, 2002))) return;
        if (k.voice(7)) return;
        return fl_block_end();
    }
    if (code == 3) {
        if (enter_or_back(k)) return;
        return fl_block_end();
    }
    const uint32_t four = psp_cpu.gpr[PSP_A3];
    // The switch leaves 4 in a3, so 0, 1 and 2 in global 76 become 0, 2 and 4 in global 87. Other
    // values leave global 87 as it was.
    switch (g(76)) { // 0x1877B0
    case 0: psp_write32(fl_global(87), 0); break;
    case 1: psp_write32(fl_global(87), 2); break;
    case 2: psp_write32(fl_global(87), four); break;
    default: break;
    }
    uint32_t key = FS_COURSE_D;
    // Global 49 is tested first, so at 1 the key stays FS_COURSE_D even when global 50 is 3.
    if (g_is(49, 1)) {
        psp_write32(fl_global(88), 0);
        psp_write32(FlBlock::fc() + FL_STAGE_COUNT, 0);
    } else if (g_is(50, 3)) {
        key = FS_COURSE_END;
    }
    if (k.push_run(key)) return;
    fl_block_end();
}

void course_end(FlBlock& k) { // 0x22DDEEFA
    const int32_t code = FlBlock::code();
    if (code == 0) {
        int32_t p = 6;
        uint32_t song = 0;
        // The empty arm keeps song 0 and focus 6 and stops the later tests from changing them.
        // With 49 at 0, 50 at 2 and 53 at 1, the song stays 0 and the focus becomes 3.
        if (g_is(49, 1)) {
        } else if (g_is(50, 0)) {
            song = 30, p = 7;
        } else if (g_is(53, 1)) {
            p = 3;
        }
        if (k.song(song) || k.focus(p, 1, 0, 1920) || k.keep(1070)) return;
        return fl_block_end();
    }
    if (code == 3) {
        if (enter_or_back(k)) return;
        return fl_block_end();
    }
    bool unwound;
    // Same tests in the same order as for code 0, so the way forward matches what was presented.
    if (g_is(49, 1)) unwound = k.push_run(0x91AEB1CE);
    else if (g_is(50, 0)) unwound = k.push_run(0xE3D4AAE5);
    else if (g_is(53, 1)) unwound = k.call(psp_func_00097684);
    else unwound = k.push_run(FS_STAGE);
    if (unwound) return;
    fl_block_end();
}

void stage(FlBlock& k) { // 0xEED492D5
    const int32_t code = FlBlock::code();
    if (code == 0) {
        uint32_t song = 29;
        int32_t p = 2;
        if (g_is(49, 1)) {
            p = 1;
        } else if (g_is(50, 3)) {
            p = g_is(53, 1) ? 3 : 1;
        } else if (!g_is(50, 1)) {
            // Reached when global 50 is neither 1 nor 3: global 51 at 3 keeps song 29, anything
            // else gives 28, both with focus 2.
            song = g_is(51, 3) ? 29 : 28;
        }
        if (k.song(song) || k.focus(p, 1, 0, 0)) return;
        return fl_block_end();
    }
    if (code == 3) {
        if (enter_or_back(k)) return;
        return fl_block_end();
    }
    if (k.call(psp_func_00098BC4) || k.push_run(FS_LIST)) return;
    fl_block_end();
}

void replace_top(FlBlock& k) { // 0xD4FDEADB
    const int32_t code = FlBlock::code();
    // Read before the calls below, which may overwrite a2.
    const uint32_t top_base = psp_cpu.gpr[PSP_A2];
    bool unwound = false;
    if (code == 0) unwound = k.song(2) || k.focus(5, 1, 1, 0);
    else if (code == 3) unwound = k.drop_run();
    else {
        // The key is written over the word at a2 + 4 instead of being pushed, so the following run
        // needs no push or drop.
        psp_write32(top_base + 4, FS_SCENE3);
        unwound = k.run();
    }
    if (unwound) return;
    fl_block_end();
}

void run_only(FlBlock& k) { // 0xC581DB6D, 0xC58FF2EE
    // Codes other than 1, including 0 and 3, go straight to the common end.
    if (FlBlock::code() == 1 && k.push_run(FS_SCENE7)) return;
    fl_block_end();
}

void results(FlBlock& k) { // 0x9F31F884
    const int32_t code = FlBlock::code();
    bool unwound = false;
    if (code == 0) {
        const bool first = g_is(49, 1) || g_is(50, 3);
        unwound = k.song(2) || k.focus(first ? 1 : 2, 1, 1, 0);
    } else if (code != 3) {
        unwound = k.call(FlBlock::arg() == 1 ? psp_func_00096384 : psp_func_000964C4);
    }
    if (unwound) return;
    fl_block_end();
}

void section45(FlBlock& k) { // 0x1E539E71
    uint32_t* r = psp_cpu.gpr;
    const int32_t code = FlBlock::code();
    const uint32_t fc = FlBlock::fc();
    if (code == 3) {
        if (k.drop_run()) return;
        return fl_block_end();
    }
    if (code != 0) {
        r[PSP_A0] = fc;
        r[PSP_A1] = (uint32_t)FlBlock::arg();
        if (psp_call_fn_site(psp_func_00099188, k.fn, ++k.site)) return;
        return fl_block_end();
    }
    if (k.song(30) || k.focus(2, 1, 1, 0)) return;
    if (psp_call_fn_site(psp_import_000E4838, k.fn, ++k.site,
                         {script::globals::SCENE_NAME, 0, script::globals::SCENE_NAME_SIZE, 0, 0}))
        return;
    psp_write32(fc + FL_PLAY_WORD0, 0);
    psp_write32(fc + FL_PLAY_WORD1, 0);
    psp_write32(fc + FL_PLAY_WORD2, 0);
    psp_write32(fl_global(211), 0); // 0x1879CC
    // The mask is worked on in the frame's scratch words at +8 to +15. The globals are written
    // after both calls, so an unwind in either leaves them unchanged.
    const uint32_t copy = r[PSP_SP] + FL_SCRATCH;
    psp_set_arg_list(
        {copy, 0, psp_read32(data_progress::globals::MASK64), psp_read32(data_progress::globals::MASK64_HIGH), 0});
    if (psp_call_site(inlined::STORE64, k.fn, ++k.site)) return;
    psp_set_arg_list({copy, 0, psp_read32(FL_MASK_CLEAR), psp_read32(FL_MASK_CLEAR + 4), 0});
    if (psp_call_site(inlined::SET_FLAGS64, k.fn, ++k.site)) return;
    psp_write32(data_progress::globals::MASK64, psp_read32(copy));
    psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(copy + 4));
    if (psp_call_site(inlined::SET_FLAGS32, k.fn, ++k.site, {fc, FL_BIT_LINKED, 0, 0, 0})) return;
    fl_block_end();
}

void section49(FlBlock& k) { // 0x14D6D503
    const int32_t code = FlBlock::code();
    if (code == 0) {
        if (k.song(6) || k.focus(3, 2, 0, 2002) || k.voice(8)) return;
        return fl_block_end();
    }
    if (code == 3) {
        if (k.drop_run()) return;
        return fl_block_end();
    }
    const uint32_t a = (uint32_t)FlBlock::arg();
    // The cast turns a negative argument into a huge one, so one test covers both bounds. Argument
    // 2 reads the target at 0xEF240. The dispatched block reaches the common end itself, and
    // arguments outside 0 to 6 run without a push.
    if (a < 7) return psp_dispatch(psp_read32(FL_PUSH_TABLE + 4 * a));
    psp_func_0009A468();
}

// The push blocks of the jump table at 0xEF238, 24 bytes apart.
constexpr uint32_t kPushBlocks[] = {0x9A3C4, 0x9A3DC, 0x9A3F4, 0x9A40C, 0x9A424, 0x9A43C, 0x9A454};
// Paired by index with kPushBlocks, so both arrays must keep the same order.
constexpr uint32_t kPushKeys[] = {0x8F2AE30F, 0x8C63046D, 0x74808859, 0xF35763B1,
                                  0xCD069924, 0x744105B7, 0xB1200B41};
// For the first block this gives 0x9A3D4, where the push is already done.
constexpr uint32_t kPushRun = 0x10; // the run that follows each push
// Lies past the run at 0x9A468, so only the common end is left to do.
constexpr uint32_t kRunEnd = 0x9A470;

void push_block(uint32_t i) {
    FlBlock k(kPushBlocks[i]);
    if (k.push(kPushKeys[i])) return;
    // All push blocks share this tail, which runs the command and ends the block.
    psp_func_0009A468();
}

} // namespace

void fl_inner_block(uint32_t label) {
    for (const FlSimpleBlock& b : kBlocks)
        if (b.start == label) return fl_simple_block(b);
    // The label becomes the block's start, from which its call sites are numbered.
    FlBlock k(label);
    switch (label) {
    case 0x99A30: return course_b(k);
    case 0x99B90: return course_c(k);
    case 0x99D38: return course_end(k);
    case 0x99EEC: return stage(k);
    case 0x9A068: return replace_top(k);
    case 0x9A0DC: return run_only(k);
    case 0x9A104: return results(k);
    case 0x9A25C: return section45(k);
    case 0x9A33C: return section49(k);
    case kRunEnd: return fl_block_end();
    default: break;
    }
    // Resuming here must not push again, or the key would be on the stack twice; only the run
    // follows.
    for (uint32_t b : kPushBlocks)
        if (label == b + kPushRun) return psp_func_0009A468();
    psp_unresumable_entry(label);
}

// The index must select this function's own address in kPushBlocks, as the call site is numbered
// from it.
void psp_func_0009A3C4() { push_block(0); }
void psp_func_0009A3DC() { push_block(1); }
void psp_func_0009A3F4() { push_block(2); }
void psp_func_0009A40C() { push_block(3); }
void psp_func_0009A424() { push_block(4); }
void psp_func_0009A43C() { push_block(5); }
void psp_func_0009A454() { push_block(6); }

// The run of the top state's command, then the common end.
void psp_func_0009A468() {
    FlBlock k(0x9A468);
    if (k.run()) return;
    fl_block_end();
}
