// The system object's four steps of every frame: the members' early steps,
// the start of the frame's display list with the game's render state and
// camera, the late steps and overlays after the scene, and the close of the
// list. The lists are double-buffered: the one filled in a frame is handed
// to the graphics engine when the next frame starts drawing.
#include "guest/system/system.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// Each body here runs one guest function as host code on the guest's register file: it loads
// argument registers, calls guest addresses with a fixed return point, and gives up at once when a
// call unwinds. Runs of calls with fixed arguments are kept in Step tables played back by
// run_steps, while calls whose arguments depend on the object or the stack are written out. Set-up
// and flush are tied together by the object's list index, list buffers and flag bit 0, so a flush
// has to follow the set-up of the same frame, with the end-draw steps between them.
constexpr int kArgRegs[5] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0};
// Only args[0] is compared with this value, so it stays usable as an ordinary later argument, as
// in the MATERIAL row, but a first argument can't carry it literally.
constexpr uint32_t kMemberArg = 0xFFFFFFFFu; // Step::arg0: a0 = object + member

// One call with fixed arguments: a0-a3 and t0 (the first `count` of them),
// or a0 = the system object plus `member` when args[0] is kMemberArg.
struct Step {
    // The return point belongs to one call site; each one used in these tables has a psp_at_
    // function at the end of the file.
    uint32_t callee, ret;
    // Read only for rows that begin with kMemberArg; the 0 in other rows has no effect.
    uint32_t member;
    // Argument registers past this number keep whatever the previous call left in them. With 0, no
    // register is written and the member test is skipped too.
    uint32_t count;
    uint32_t args[5];
};

// Row order is call order. The row count is repeated by hand in the run_steps call, so a new row
// needs both changed; the same goes for the other tables.
const Step kBeginFrame[6] = {
    {ui_dialogs::CACHE_FRAME_START, 0x000024A8, SYS_RESOURCE_CACHE, 1, {kMemberArg}},
    {0x00002CC4, 0x000024B0, SYS_FADER, 1, {kMemberArg}},
    {files_cache::SPRITE_POOL_FRAME_START, 0x000024B8, SYS_SPRITE_POOL, 1, {kMemberArg}},
    {0x00003384, 0x000024C0, SYS_TEXT_LAYER, 1, {kMemberArg}},
    {ui_dialogs::MSG_DIALOG_BEGIN_FRAME, 0x000024C8, SYS_MESSAGE_DIALOG, 1, {kMemberArg}},
    {ui_dialogs::KEYBOARD_BEGIN_FRAME, 0x000024D0, SYS_KEYBOARD_DIALOG, 1, {kMemberArg}},
};

// Frame set-up after the draw buffer: viewport, depth range, scissor, clear
// and the view matrix up to its identity.
const Step kFrameState[10] = {
    {gfx_displaylist::VIEWPORT, 0x00002584, 0, 4, {2048, 2048, 480, 272}},
    {gfx_displaylist::DEPTH_RANGE, 0x00002590, 0, 2, {0xE000, 0x1000}},
    {gfx_displaylist::ENABLE, 0x00002598, 0, 1, {2}},
    {gfx_displaylist::SCISSOR, 0x000025AC, 0, 4, {0, 0, 480, 272}},
    {gfx_displaylist::SET_CLEAR_COLOUR, 0x000025B4, 0, 1, {0xFF000000u}},
    {gfx_displaylist::SET_CLEAR_DEPTH, 0x000025BC, 0, 1, {0}},
    {gfx_displaylist::SET_CLEAR_STENCIL, 0x000025C4, 0, 1, {0}},
    {gfx_displaylist::CLEAR, 0x000025CC, 0, 1, {0x17}},
    {gfx_matrix::SELECT_MODE, 0x000025D4, 0, 1, {1}},
    {gfx_matrix::LOAD_IDENTITY, 0x000025DC, 0, 0, {}},
};

// These two rows stand apart because the look-at call must come before them and the projection
// call after them, and both take arguments a Step can't hold: stack addresses and float registers.
const Step kProjectionStart[2] = {
    {gfx_matrix::SELECT_MODE, 0x0000262C, 0, 1, {0}},
    {gfx_matrix::LOAD_IDENTITY, 0x00002634, 0, 0, {}},
};

// After the projection: back to the model matrix, then states and colours.
const Step kStates[14] = {
    {gfx_matrix::SELECT_MODE, 0x00002678, 0, 1, {2}},
    {gfx_displaylist::DISABLE, 0x00002680, 0, 1, {7}},
    {gfx_displaylist::DISABLE, 0x00002688, 0, 1, {10}},
    {gfx_displaylist::AMBIENT_LIGHT, 0x00002694, 0, 1, {0xFF404040u}},
    {gfx_displaylist::MATERIAL, 0x000026A0, 0, 2, {1, 0xFFFFFFFFu}},
    {gfx_displaylist::ENABLE, 0x000026A8, 0, 1, {4}},
    {gfx_displaylist::DISABLE, 0x000026B0, 0, 1, {6}},
    {gfx_displaylist::ENABLE, 0x000026B8, 0, 1, {9}},
    {gfx_displaylist::ENABLE, 0x000026C0, 0, 1, {8}},
    {gfx_displaylist::BLEND_FUNC, 0x000026D8, 0, 5, {0, 2, 3, 0, 0}},
    {gfx_displaylist::TEX_FILTER, 0x000026E4, 0, 2, {7, 1}},
    {gfx_displaylist::TEX_FUNC, 0x000026F0, 0, 2, {0, 1}},
    {gfx_displaylist::TEX_WRAP, 0x000026FC, 0, 2, {1, 1}},
    {gfx_displaylist::PATCH_DIVISION, 0x00002708, 0, 2, {8, 4}},
};

// State 2, enabled in kFrameState, is switched off halfway, so the queued text, the fader and both
// dialogs run after that. The last row passes a global's address, not a member of the system
// object.
const Step kEndDraw[9] = {
    {ui_dialogs::CACHE_END_DRAW, 0x00002748, SYS_RESOURCE_CACHE, 1, {kMemberArg}},
    {files_cache::SPRITE_POOL_DRAW, 0x00002750, SYS_SPRITE_POOL, 1, {kMemberArg}},
    {0x00003448, 0x00002758, SYS_TEXT_LAYER, 1, {kMemberArg}},
    {gfx_displaylist::DISABLE, 0x00002760, 0, 1, {2}},
    {gfx_displaylist::DRAW_QUEUED_TEXT, 0x00002768, 0, 0, {}},
    {0x00002E34, 0x00002770, SYS_FADER, 1, {kMemberArg}},
    {ui_dialogs::MSG_DIALOG_END_DRAW, 0x00002778, SYS_MESSAGE_DIALOG, 1, {kMemberArg}},
    {ui_dialogs::KEYBOARD_END_DRAW, 0x00002780, SYS_KEYBOARD_DIALOG, 1, {kMemberArg}},
    {data_savedata::INSTALL_MANAGER_END_DRAW, 0x0000278C, 0, 1, {data_savedata::globals::INSTALL_MANAGER}},
};

// Orthographic projection: left, right, bottom, top, near, far.
const uint32_t kOrtho[6] = {0xC0700000u, 0x40700000u, 0xC00851ECu,
                            0x400851ECu, 0xC1200000u, 0x447A0000u};
// Look-at vectors as they are laid out in the frame: eye, centre, up.
const float kLookAt[9] = {0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// Nine floats need 36 bytes; 48 is a multiple of 16, so the stack pointer's alignment doesn't
// change. Each path that returns normally has to add it back.
constexpr uint32_t kSetupFrame = 48; // the look-at vectors at sp+0..+35

// Runs the steps in order; false when an unwind leaves the function.
bool run_steps(const Step* steps, size_t n, uint32_t object) {
    // The object arrives as a parameter and is not read from a0 on every turn, because a0 is
    // overwritten by the steps themselves.
    uint32_t* r = psp_cpu.gpr;
    for (size_t i = 0; i < n; ++i) {
        const Step& s = steps[i];
        // For the BLEND_FUNC row, count 5 puts 0, 2, 3, 0, 0 into a0 to a3 and t0.
        for (uint32_t k = 0; k < s.count; ++k) r[kArgRegs[k]] = s.args[k];
        // This runs after the loop so that it replaces the marker the loop has just copied into
        // a0.
        if (s.count && s.args[0] == kMemberArg) r[PSP_A0] = object + s.member;
        psp_call_addr_at(s.callee, s.ret);
        // The remaining steps are dropped and the callers return as well, restoring neither ra nor
        // the stack pointer.
        if (psp_cpu.unwind) return false;
    }
    return true;
}

// The index isn't range-checked. With the starting value 0xFFFFFFFF, 4 * index wraps to -4 and the
// word before the array would be read, so callers need an index of 0 or 1.
inline uint32_t list_buffer(uint32_t object, uint32_t index) {
    return psp_read32(object + SYS_LIST_BUFFERS + 4 * index);
}

// system_begin_frame: a0 object.
void psp_body_00002490(uint32_t entry) {
    // Only the start address is accepted: ra and the object are held in host locals, which an
    // entry in the middle could not recover.
    if (entry != 0x00002490) psp_unresumable_entry(entry);
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (!run_steps(kBeginFrame, 6, psp_cpu.gpr[PSP_A0])) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// system_frame_setup: a0 object.
void psp_body_000024E0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x000024E0) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t object = r[PSP_A0];
    // Lowering the stack before the first call keeps callees' frames below the space for the
    // vectors.
    r[PSP_SP] -= kSetupFrame;

    // This is the buffer filled last time. After system_init it is 0xFFFFFFFF, negative when read
    // as signed, so the first frame hands nothing over and fills buffer 0.
    const uint32_t last = psp_read32(object + SYS_LIST_INDEX);
    uint32_t index = 0;
    if ((int32_t)last >= 0) {
        const uint32_t handed = list_buffer(object, last);
        if (handed == 0) {
            // A missing buffer skips the hand-over only. The index still moves on below, so the
            // other buffer gets its turn.
            sysobj_refuse(SYSOBJ_REFUSE_NO_LIST_BUFFER, last, handed);
        } else {
            r[PSP_A0] = 0;
            r[PSP_A1] = handed;
            r[PSP_A2] = 0;
            r[PSP_A3] = 0;
            r[PSP_T0] = 0;
            psp_call_addr_at(gfx_displaylist::LIST_SEND, 0x00002520);
            if (psp_cpu.unwind) return;
        }
        // Successive frames therefore go 0xFFFFFFFF, 0, 1, 0, 1.
        index = last == 0 ? 1 : 0;
    }
    // The index is stored before the buffer is tested, so the flush looks at the same buffer and
    // refuses in step with this function.
    psp_write32(object + SYS_LIST_INDEX, index);
    // The draw offset follows the parity of the frame counter, not the list index: a counter of 6
    // gives 0x44000, 7 gives 0. The counter is only read here.
    const uint32_t offset = (psp_read32(object + SYS_FRAME_COUNTER) & 1) == 0 ? 0x44000 : 0;

    const uint32_t buffer = list_buffer(object, index);
    if (buffer == 0) {
        // No list to fill: nothing is started, emitted or marked open.
        sysobj_refuse(SYSOBJ_REFUSE_NO_LIST_BUFFER, index, buffer);
        // This exit has to undo the frame itself; the flag word is left untouched.
        r[PSP_SP] += kSetupFrame;
        r[PSP_RA] = ra;
        psp_return();
        return;
    }
    r[PSP_A0] = 4;
    r[PSP_A1] = buffer;
    r[PSP_A2] = psp_read32(object + SYS_LIST_SIZE);
    psp_call_addr_at(gfx_displaylist::LIST_START, 0x00002560);
    if (psp_cpu.unwind) return;
    // The list must already be started here, because the drawing commands from this call onwards
    // go into it.
    r[PSP_A0] = 1;
    r[PSP_A1] = offset;
    r[PSP_A2] = 512;
    psp_call_addr_at(gfx_displaylist::DRAW_BUFFER_COMMANDS, 0x00002570);
    if (psp_cpu.unwind) return;
    if (!run_steps(kFrameState, 10, object)) return;

    const uint32_t sp = r[PSP_SP];
    // LOOK_AT takes guest addresses, so the host table is copied to the guest stack first. Element
    // 2 (5.0, the eye's z) lands at sp+8 and element 7 (1.0, the up vector's y) at sp+28.
    for (uint32_t i = 0; i < 9; ++i) psp_write_f32(sp + 4 * i, kLookAt[i]);
    r[PSP_A0] = sp;
    r[PSP_A1] = sp + 12;
    r[PSP_A2] = sp + 24;
    psp_call_addr_at(gfx_matrix::LOOK_AT, 0x00002624);
    if (psp_cpu.unwind) return;
    if (!run_steps(kProjectionStart, 2, object)) return;
    // The six values travel in f12 to f17 as exact bit patterns. They decode to left and right
    // -3.75 and 3.75, bottom and top about -2.13 and 2.13, near -10 and far 1000.
    for (int i = 0; i < 6; ++i) psp_cpu.fpr[12 + i] = psp_u2f(kOrtho[i]);
    psp_call_addr_at(gfx_matrix::ORTHO, 0x00002670);
    if (psp_cpu.unwind) return;
    if (!run_steps(kStates, 14, object)) return;

    // Bit 0 is set only once every set-up call has come back, and the other flag bits are kept.
    psp_write32(object + SYS_FRAME_FLAGS, psp_read32(object + SYS_FRAME_FLAGS) | 1);
    r[PSP_SP] += kSetupFrame;
    r[PSP_RA] = ra;
    psp_return();
}

// system_end_draw: a0 object.
void psp_body_00002730(uint32_t entry) {
    if (entry != 0x00002730) psp_unresumable_entry(entry);
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // a0 is read once here, before the first step overwrites it.
    if (!run_steps(kEndDraw, 9, psp_cpu.gpr[PSP_A0])) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// system_flush: a0 object.
void psp_body_0000279C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0000279C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t object = r[PSP_A0];
    // Clearing comes before the buffer test, so bit 0 ends up clear on the refusal path as well.
    psp_write32(object + SYS_FRAME_FLAGS, psp_read32(object + SYS_FRAME_FLAGS) & ~1u);
    const uint32_t index = psp_read32(object + SYS_LIST_INDEX);
    const uint32_t buffer = list_buffer(object, index);
    if (buffer == 0) {
        // The set-up started no list in this buffer, so there is none to close.
        sysobj_refuse(SYSOBJ_REFUSE_NO_LIST_BUFFER, index, buffer);
        r[PSP_RA] = ra;
        psp_return();
        return;
    }
    psp_call_addr_at(gfx_displaylist::LIST_FINISH, 0x000027C8);
    if (psp_cpu.unwind) return;
    // The result has to be saved now, since the next call may replace v0.
    psp_write32(object + SYS_LIST_CLOSED, r[PSP_V0]);
    // The range passed is the whole list size, not just the part that was filled, and it is passed
    // after LIST_FINISH so that the closing commands are covered.
    r[PSP_A0] = list_buffer(object, psp_read32(object + SYS_LIST_INDEX));
    r[PSP_A1] = psp_read32(object + SYS_LIST_SIZE);
    psp_call_fn_at(psp_import_000E46C0, 0x000027E4);
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

} // namespace

void psp_func_00002490() { psp_body_00002490(0x00002490); }
void psp_at_000024A8() { psp_body_00002490(0x000024A8); }
void psp_at_000024B0() { psp_body_00002490(0x000024B0); }
void psp_at_000024B8() { psp_body_00002490(0x000024B8); }
void psp_at_000024C0() { psp_body_00002490(0x000024C0); }
void psp_at_000024C8() { psp_body_00002490(0x000024C8); }
void psp_at_000024D0() { psp_body_00002490(0x000024D0); }

// 0x2528 and 0x2544 are not return points of any call in the body, yet they have entries like the
// rest. All but the start address end in psp_unresumable_entry.
void psp_func_000024E0() { psp_body_000024E0(0x000024E0); }
void psp_at_00002520() { psp_body_000024E0(0x00002520); }
void psp_at_00002528() { psp_body_000024E0(0x00002528); }
void psp_at_00002544() { psp_body_000024E0(0x00002544); }
void psp_at_00002560() { psp_body_000024E0(0x00002560); }
void psp_at_00002570() { psp_body_000024E0(0x00002570); }
void psp_at_00002584() { psp_body_000024E0(0x00002584); }
void psp_at_00002590() { psp_body_000024E0(0x00002590); }
void psp_at_00002598() { psp_body_000024E0(0x00002598); }
void psp_at_000025AC() { psp_body_000024E0(0x000025AC); }
void psp_at_000025B4() { psp_body_000024E0(0x000025B4); }
void psp_at_000025BC() { psp_body_000024E0(0x000025BC); }
void psp_at_000025C4() { psp_body_000024E0(0x000025C4); }
void psp_at_000025CC() { psp_body_000024E0(0x000025CC); }
void psp_at_000025D4() { psp_body_000024E0(0x000025D4); }
void psp_at_000025DC() { psp_body_000024E0(0x000025DC); }
void psp_at_00002624() { psp_body_000024E0(0x00002624); }
void psp_at_0000262C() { psp_body_000024E0(0x0000262C); }
void psp_at_00002634() { psp_body_000024E0(0x00002634); }
void psp_at_00002670() { psp_body_000024E0(0x00002670); }
void psp_at_00002678() { psp_body_000024E0(0x00002678); }
void psp_at_00002680() { psp_body_000024E0(0x00002680); }
void psp_at_00002688() { psp_body_000024E0(0x00002688); }
void psp_at_00002694() { psp_body_000024E0(0x00002694); }
void psp_at_000026A0() { psp_body_000024E0(0x000026A0); }
void psp_at_000026A8() { psp_body_000024E0(0x000026A8); }
void psp_at_000026B0() { psp_body_000024E0(0x000026B0); }
void psp_at_000026B8() { psp_body_000024E0(0x000026B8); }
void psp_at_000026C0() { psp_body_000024E0(0x000026C0); }
void psp_at_000026D8() { psp_body_000024E0(0x000026D8); }
void psp_at_000026E4() { psp_body_000024E0(0x000026E4); }
void psp_at_000026F0() { psp_body_000024E0(0x000026F0); }
void psp_at_000026FC() { psp_body_000024E0(0x000026FC); }
void psp_at_00002708() { psp_body_000024E0(0x00002708); }

void psp_func_00002730() { psp_body_00002730(0x00002730); }
void psp_at_00002748() { psp_body_00002730(0x00002748); }
void psp_at_00002750() { psp_body_00002730(0x00002750); }
void psp_at_00002758() { psp_body_00002730(0x00002758); }
void psp_at_00002760() { psp_body_00002730(0x00002760); }
void psp_at_00002768() { psp_body_00002730(0x00002768); }
void psp_at_00002770() { psp_body_00002730(0x00002770); }
void psp_at_00002778() { psp_body_00002730(0x00002778); }
void psp_at_00002780() { psp_body_00002730(0x00002780); }
void psp_at_0000278C() { psp_body_00002730(0x0000278C); }

// The two later entries are the return points of LIST_FINISH and of the import call.
void psp_func_0000279C() { psp_body_0000279C(0x0000279C); }
void psp_at_000027C8() { psp_body_0000279C(0x000027C8); }
void psp_at_000027E4() { psp_body_0000279C(0x000027E4); }
