// The flow dispatcher: what the game does next when a menu screen, a script
// step or a message window has finished. A pre-step for a few states, exit
// code 2 as a step back, then a jump to the handler block of the state on
// top of the stack with the registers its switch leaves behind.
#include "guest/flow/handler.h"
#include "guest/data/commands/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"

namespace {

constexpr uint32_t kFn = FL_DISPATCHER;
// s0 to s4 take +16 to +32 and ra takes +36. dispatch() writes these slots and psp_func_0009B7A8
// reads them back, so both must change together.
constexpr uint32_t kSaveS = 16, kSaveRa = 36;

// Hand-off values that depend on the dispatch.
constexpr uint32_t kArgument = 0xFFFFFF01; // s2 as set on entry
// Like its neighbours, a marker and not a register value. hand() swaps it for the real one, but
// only in the a1, a2 and s2 columns; in a3, t0, t1 or s3 it would be loaded literally.
constexpr uint32_t kCount = 0xFFFFFF02;    // the count read from +68
constexpr uint32_t kTopBase = 0xFFFFFF03;  // controller + 4 * count

// One row per state key. a3, t0, t1 and s3 are loaded as written, while a1, a2 and s2 pass through
// hand() first.
struct HandOff {
    uint32_t key;
    uint32_t block; // 0: straight to the common end
    uint32_t a1, a2, a3, t0, t1, s2, s3;
};

// The state switch, with the values its comparisons leave in the registers.
constexpr HandOff kSwitch[] = {
    {0x0F34ED35, 0x9A210, 0xF3570000, 0x319C4155, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0x1067D82E, 0x9B684, 0x0F350000, 0x319C4155, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0x14D6D503, 0x9A33C, 0x10680000, 0x319C4155, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0x1E539E71, 0x9A25C, 0x1E539E71, 0x1E584D39, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0x1E584D39, 0x9A478, 0x22DDEEFA, 0x1E584D39, 1, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x22DDEEFA, 0x99D38, 0x22DDEEFA, 0x1E580000, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0x27F106EC, 0x99A30, 0x22DE0000, 0x319C4155, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0x2F690E3A, 0x9B228, 0x27F10000, 0x319C4155, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0x319C4155, 0, 0x2F690000, 0x319C4155, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0x34C5D3B2, 0x9AA28, 0x639E4479, 0x34C5D3B2, 4, 0, 1, kArgument, 0x3A96E02E},
    {0x3A88C8AD, 0x9B290, 0x639E4479, 0x34C60000, 4, 0, 1, kArgument, 0x3A96E02E},
    {0x3A96E02E, 0x9B3C4, 0x639E4479, 0x3A890000, 4, 0, 1, kArgument, 0x3A96E02E},
    {0x45F17FED, 0x999C4, 0x639E4479, 0x45F17FED, 4, 0, 1, kArgument, 0x3A970000},
    {0x639E4479, 0x9A9C0, 0x639E4479, 0x45F10000, 4, 0, 1, kArgument, 1},
    {0x666DAAE8, 0x99958, 0x639E0000, 0x666DAAE8, 4, 0, 1, kArgument, 1},
    {0x67497648, 0x9B564, 0x67497648, 0x720A6DBA, 4, 1, 1, kArgument, 1},
    {0x720A6DBA, 0x9B6DC, kCount, 0x720A6DBA, 4, 1, 1, kArgument, 1},
    {0x744105B7, 0x9A830, kCount, 0x720A0000, 4, 1, 1, kArgument, 1},
    {0x74808859, 0x9B4C8, kCount, 0x74410000, 4, 1, 1, kArgument, 1},
    {0x785BA131, 0x9AD74, kCount, 0x74810000, 4, 1, 1, kArgument, 1},
    {0x7F0F7D25, 0x9B728, kCount, 0x785C0000, 4, 1, 1, kArgument, 1},
    {0x8C1BCB4A, 0x9B5E0, 0x8C1BCB4A, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x8C63046D, 0x9A760, 0x8C1C0000, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x8F2AE30F, 0x9A5F8, 0x8C630000, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x91AEB1CE, 0x9AEEC, 0x91AEB1CE, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x9F31F884, 0x9A104, 0x91AF0000, 0xA256C13A, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0xA256C13A, 0x9A6E4, 0x9F320000, 0xA256C13A, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0xAA455C87, 0x9A1C4, 0xAA455C87, 0xB4CA1B25, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0xAE62B0B4, 0x9B0EC, 0xAA450000, 0xB4CA1B25, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0xB1200B41, 0x9A908, 0xAE630000, 0xB4CA1B25, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0xB4CA1B25, 0x9AAB0, 0xB4E64A27, 0xB4CA1B25, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0xB4D832A6, 0x9AB6C, 0xB4E64A27, 0xB4CA0000, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0xB4E64A27, 0x9AC70, 0xB4E64A27, 0xB4D80000, 1, 0xE61A1AEA, 0, kArgument, 1},
    {0xBD997FF8, 0x9B638, 0xBD997FF8, kTopBase, 4, 0xE61A1AEA, 0, kArgument, 1},
    {0xC581DB6D, 0x9A0DC, 0xBD990000, kTopBase, 4, 0xE61A1AEA, 0, kArgument, 1},
    {0xC58FF2EE, 0x9A0DC, 0xC5820000, kTopBase, 4, 0xE61A1AEA, 0, kArgument, 1},
    {0xC59E0A6F, 0, 0xC5900000, kTopBase, 4, 0xE61A1AEA, 0, kArgument, 1},
    {0xC93FBEFC, 0x9B594, 0xC59E0000, kTopBase, 4, 0xE61A1AEA, 0, kArgument, 1},
    {0xCD069924, 0x9A7C8, 0xC9400000, kTopBase, 4, 0xE61A1AEA, 0, kArgument, 1},
    {0xD45E255B, 0x998F0, 0xD45E255B, kTopBase, 4, 0xE61A1AEA, 1, kArgument, 1},
    {0xD4FDEADB, 0x9A068, 0xD45E0000, kTopBase, 4, 0xE61A1AEA, 1, kArgument, 1},
    {0xD78B72F1, 0x9B1C0, 0xD4FE0000, kTopBase, 4, 0xE61A1AEA, 1, kArgument, 1},
    {0xE201DC35, 0x9A66C, 0xD78B0000, kTopBase, 4, 0xE61A1AEA, 1, kArgument, 1},
    {0xE3D4AAE5, 0x9ADEC, 0xE2020000, kTopBase, 4, 0xE61A1AEA, 1, kArgument, 1},
    {0xE61A1AEA, 0x99B90, 0xE3D50000, kTopBase, 4, 0xE61A1AEA, 1, kArgument, 1},
    {0xEED492D5, 0x99EEC, 0xEED492D5, 0x319C4155, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0xF1AF14AF, 0x9AFDC, 0xEED50000, 0x319C4155, 0, 0xE61A1AEA, 0, kArgument, 1},
    {0xF35763B1, 0x9B158, 0xF1AF0000, 0x319C4155, 0, 0xE61A1AEA, 0, kArgument, 1},
};

// The count is the index of the top entry, not the number of entries: count 0 means the word at
// +4, and count 2 the word at fc + 4 + 8 = fc + 12. Memory is read anew on each call, so a change
// to the stack in between is seen.
uint32_t top_key(uint32_t fc) { return psp_read32(fc + FL_STACK + 4 * psp_read32(fc + FL_COUNT)); }

// Turns a marker into its value for this dispatch and passes other values through. With count 2,
// kTopBase gives fc + 8, so the top key lies 4 bytes past it. kArgument reads the live s2, so it
// needs s2 to still hold the sign-extended argument.
uint32_t hand(uint32_t v, uint32_t count, uint32_t fc) {
    switch (v) {
    case kArgument: return psp_cpu.gpr[PSP_S2];
    case kCount: return count;
    case kTopBase: return fc + 4 * count;
    default: return v;
    }
}

// Pre-step for exit codes 1 to 3; true when an unwind passes.
bool pre_step(uint32_t fc, int32_t code) {
    uint32_t* r = psp_cpu.gpr;
    // Runs before the test for code 2, so a step back from one of these states gets its pre-step
    // too.
    switch (top_key(fc)) {
    case FS_COPY_PLAY:
        return psp_call_site(data_commands::SYNC_KEY_LAYOUTS, kFn, 1, {fc, 0, 0, 0, 0});
    case FS_NEXT_PLAY:
    case FS_SECTION47:
        // These two states skip the call on code 1 and make it on codes 2 and 3.
        if (code == 1) return false;
        r[PSP_A0] = fc;
        return psp_call_fn_site(psp_func_00098ECC, kFn, 2);
    case FS_CHOOSE:
        r[PSP_A0] = fc;
        return psp_call_fn_site(psp_func_00098DAC, kFn, 3);
    case FS_MARK:
        // Passes 0 as the third argument, where fl_present passes 1 for the same switch and bit.
        return psp_call_site(inlined::SET_FLAGS8, kFn, 4,
                             {gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT, 0, 0, 0});
    default:
        return false;
    }
}

// Exit code 2; true when an unwind passes.
bool step_back(uint32_t fc) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = fc;
    // The return value reports only an unwind; the answer to the question is in v0, tested next.
    // Call sites 5 to 9 here continue the numbers of pre_step, so each call under kFn has its own.
    if (psp_call_site(data_commands::HAS_PREVIOUS_STATE, kFn, 5)) return true;
    if (psp_v0() != 0) {
        r[PSP_A0] = fc;
        if (psp_call_fn_site(psp_func_00098808, kFn, 6)) return true;
        // No name is given, so the command dispatcher acts on the top as the call before has left
        // it.
        return fl_dispatch(fc, kFn, 7);
    }
    if (psp_call_fn_site(psp_func_0009744C, kFn, 8)) return true;
    if (psp_v0() == 0) return false;
    const uint32_t key = top_key(fc);
    if (key != FS_RUN_ONE && key != FS_RUN_FOUR) return false;
    // This call takes the current scene in a0, not the controller.
    r[PSP_A0] = psp_read32(shell::globals::CURRENT_SCENE);
    return psp_call_site(scenes::PARTY_MAP_FLOW_STEP, kFn, 9);
}

// Opens the frame but does not pop it; that is the work of psp_func_0009B7A8. When a helper
// reports an unwind, the function returns at once, with the frame still open and without going
// through the common end.
void dispatch() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= FL_DISPATCH_FRAME;
    const uint32_t sp = r[PSP_SP];
    // The caller's s0 to s4 must be stored before the lines below reuse them.
    for (uint32_t i = 0; i < 5; ++i) psp_write32(sp + kSaveS + 4 * i, r[PSP_S0 + i]);
    psp_write32(sp + kSaveRa, r[PSP_RA]);
    const uint32_t fc = r[PSP_A0];
    r[PSP_S0] = fc;
    // Only the low 16 bits count, with their sign: 0xFFFF becomes -1, which skips the pre-step and
    // goes on to the switch.
    r[PSP_S1] = psp_s16(r[PSP_A1]);
    r[PSP_S2] = psp_s16(r[PSP_A2]);
    r[PSP_S3] = 1;
    r[PSP_S4] = 2;
    const int32_t code = (int32_t)r[PSP_S1];
    if (code >= 1 && code <= 3 && pre_step(fc, code)) return;
    if (code == 2) {
        if (step_back(fc)) return;
        // Code 2 ends here whether or not a step was made, so the switch never sees it.
        return fl_block_end();
    }
    // Blocks see code 4 as 3 in s1. The change comes after the pre-step test, so code 4 gets no
    // pre-step.
    if (code == 4) r[PSP_S1] = 3;
    // Read after the pre-step, so that the switch uses the stack as those calls left it.
    const uint32_t count = psp_read32(fc + FL_COUNT);
    const uint32_t key = psp_read32(fc + FL_STACK + 4 * count);
    const HandOff* row = nullptr;
    for (const HandOff& h : kSwitch)
        if (h.key == key) row = &h;
    // A key without a row, such as FS_SCENE3, does nothing more and leaves a0 to a3 unloaded.
    if (row == nullptr) return fl_block_end();
    r[PSP_A0] = key;
    r[PSP_A1] = hand(row->a1, count, fc);
    r[PSP_A2] = hand(row->a2, count, fc);
    r[PSP_A3] = row->a3;
    r[PSP_T0] = row->t0;
    r[PSP_T1] = row->t1;
    // Rows with 0x00180000 here replace the argument, so their blocks can't find it in s2. This
    // must follow the a1 and a2 loads, since hand() reads s2.
    r[PSP_S2] = hand(row->s2, count, fc);
    r[PSP_S3] = row->s3;
    // Tested after the loads, so FS_MAP_COMMAND and FS_MAP reach the common end with their row's
    // registers set.
    if (row->block == 0) return fl_block_end();
    // Every block, inside this body or not, is a registered piece reached
    // by a jump.
    psp_dispatch(row->block);
}

} // namespace

// The function's own address starts a new dispatch; other entries go to the inner blocks.
void psp_body_0009945C(uint32_t entry) {
    if (entry == kFn) return dispatch();
    fl_inner_block(entry);
}

// Undoes the frame of dispatch(), so sp must again be where dispatch() left it. v0 is not touched.
void psp_func_0009B7A8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 5; ++i) r[PSP_S0 + i] = psp_read32(sp + kSaveS + 4 * i);
    r[PSP_RA] = psp_read32(sp + kSaveRa);
    r[PSP_SP] = sp + FL_DISPATCH_FRAME;
    psp_return();
}

// ---- blocks that differ only in their values -------------------------------------------

bool fl_present(FlBlock& k, const FlSimpleBlock& b) {
    // A negative song turns off the whole presentation, voice and mark included. Song 0 is a real
    // value, used by block 0x9B158.
    if (b.song < 0) return false;
    // The order matters: an unwind in the song call skips the focus and all that follows.
    if (k.song((uint32_t)b.song) || k.focus(b.focus[0], b.focus[1], b.focus[2], b.value)) return true;
    if (b.voice != 0 && k.voice(b.voice)) return true;
    if (b.mark) {
        if (psp_call_site(inlined::SET_FLAGS8, k.fn, ++k.site,
                          {gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT, 1, 0, 0}))
            return true;
    }
    return false;
}

namespace {

bool act(FlBlock& k, const FlAction& a) {
    switch (a.step) {
    case FlStep::None: return false;
    case FlStep::DropRun: return k.drop_run();
    case FlStep::Drop: return k.drop();
    case FlStep::PushRun: return k.push_run(a.key);
    // The key comes from the a2 column of kSwitch. For state 0x8F2AE30F that is 0xA256C13A, so
    // editing that column changes the successor.
    case FlStep::PushA2Run: return k.push_run(psp_cpu.gpr[PSP_A2]);
    case FlStep::Routine: return k.call(a.routine);
    // The push is made only if the routine passes no unwind.
    case FlStep::RoutinePushRun: return k.call(a.routine) || k.push_run(a.key);
    }
    return false;
}

} // namespace

void fl_simple_block(const FlSimpleBlock& b) {
    FlBlock k(b.start);
    // Codes other than 0 and 3, negative ones included, take the forward action. For block
    // 0x9A66C, code 1 pushes FS_SCENE3, while code 4 arrives from the dispatcher as 3 and drops.
    const int32_t code = FlBlock::code();
    if (code == 0) {
        if (fl_present(k, b)) return;
    } else if (act(k, code == 3 ? b.on3 : b.forward)) {
        return;
    }
    fl_block_end();
}

void fl_simple_entry(const FlSimpleBlock* rows, size_t n, uint32_t body, uint32_t entry) {
    // A simple block can be entered at its start alone; an address inside it is refused, as is a
    // body that has no row.
    if (entry != body) psp_unresumable_entry(entry);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].start == body) return fl_simple_block(rows[i]);
    psp_unresumable_entry(entry);
}
