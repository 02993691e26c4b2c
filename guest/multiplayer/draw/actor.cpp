// The player actor: construction, destruction, reset and load; its poses;
// its placement on the board and the movement step.
#include "guest/multiplayer/draw/draw.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/grid/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// R is the guest register file. Arguments arrive in A0 to A3 and T0 to T3, and results leave in
// V0. Any call may overwrite those, so a value needed after a call is parked in S0 to S2 and read
// back from there.
uint32_t* R = psp_cpu.gpr;

// Pose elements are numbered from the actor's base, and the facing picks the default one: base 100
// with facing 2 gives element 102.
uint32_t base_of(uint32_t self) { return psp_read16(self + MPA_BASE); }
uint32_t default_pose(uint32_t self) {
    return psp_s16(base_of(self) + (uint32_t)(int32_t)(int8_t)psp_read8(self + MPA_FACING));
}
// The lowest pose-table entry holding animation number n, 38 when none does.
uint32_t pose_index(uint32_t self, uint32_t n) {
    // Only the low 16 bits count. A negative number can't equal a table byte, so it ends at 38.
    const int32_t want = (int16_t)n;
    // Entries are two bytes wide with the number in the first. With the codes the base class fills
    // in, number 24 is found at index 16.
    for (uint32_t i = 0; i < 38; ++i)
        if ((int32_t)psp_read8(self + MPA_POSES + 2 * i) == want) return i;
    return 38;
}
// Shows pose element e: noted as shown, then restarted (site = return address).
bool show_pose(uint32_t self, uint32_t e, uint32_t ret) {
    // Recorded before the call because psp_func_000AE96C later compares this field with the
    // default pose and asks whether this element has ended. A true result means the caller must
    // return at once.
    psp_write16(self + MPA_SHOWN, e);
    psp_set_args(psp_read32(self + MPA_MGR), psp_s16(e), 0);
    return psp_call_ret(ui_layers::RESTART_ELEMENT, ret);
}
// Queues a pose to follow the shown one. A negative number leaves 0xFFFF, which psp_func_000AE96C
// takes as a return to the default pose; with base 100, number 24 queues element 116.
void queue_by_code(uint32_t self, uint32_t next) {
    psp_write16(self + MPA_QUEUED, 0xFFFF);
    if ((int16_t)next >= 0) psp_write16(self + MPA_QUEUED, base_of(self) + pose_index(self, next));
}

} // namespace

// ---- object ----------------------------------------------------------------------

void psp_func_000AE614() {
    // Arguments are the frame size, the number of saved S registers, their offset and the offset
    // of the return address. The matching psp_frame_leave must repeat the same four values.
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    // The base constructor runs first because it writes its own class pointer, which the next line
    // replaces with the actor's.
    if (psp_call_site(0x000B2AA0, 0x000AE614, 1)) return;
    psp_write32(self + MPA_CLASS, MPD_ACTOR_CLASS);
    psp_write32(self + MPA_MGR, 0);
    psp_write32(self + MPA_BOARD, 0);
    psp_write32(self + MPA_ELEMENT, 0);
    R[PSP_A0] = self + MPA_COMPANION;
    if (psp_call_site(0x000AFD24, 0x000AE614, 2)) return;
    const uint32_t s = R[PSP_S0];
    psp_write32(s + MPA_ID, 0);
    psp_write16(s + MPA_BASE, 0);
    psp_write16(s + MPA_LAYER, 0);
    psp_write8(s + MPA_VARIANT, 0);
    psp_write8(s + MPA_CONTROL, 1);
    psp_write16(s + MPA_MODE, 0);
    psp_write16(s + MPA_SHOWN, 0);
    // 0xFFFF means that nothing is queued. A zero here would count as element 0.
    psp_write16(s + MPA_QUEUED, 0xFFFF);
    psp_write_f32(s + MPA_SCALE, 2.0f);
    psp_write_f32(s + MPA_SCALE + 4, 1.5f);
    psp_write_f32(s + MPA_SCALE + 8, 0.0f);
    psp_write_f32(s + MPA_TARGET, 0.0f);
    psp_write_f32(s + MPA_TARGET + 4, 0.0f);
    psp_write_f32(s + MPA_3480, 0.0f);
    psp_write_f32(s + MPA_ORIGIN, -32.0f);
    psp_write_f32(s + MPA_ORIGIN + 4, 0.0f);
    psp_write_f32(s + MPA_ORIGIN + 8, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) psp_write_f32(s + MPA_POS + 4 * i, 0.0f);
    psp_write16(s + MPA_3508, 0);
    psp_write16(s + MPA_3510, 0);
    psp_write32(s + MPA_3512, 0);
    // The behaviour step decrements before it tests, so a timer of 0 reads -1 on the first frame
    // and a timed behaviour decides at once.
    psp_write32(s + MPA_TIMER, 0);
    psp_write32(s + MPA_STEP, 0);
    psp_write32(s + MPA_LAST, 0);
    for (uint32_t i = 0; i < 3; ++i) psp_write_f32(s + MPA_DEST + 4 * i, 0.0f);
    R[PSP_V0] = s;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Destroys in reverse order of construction: companion first, then the base class. Null is
// accepted, and bit 0 of the second argument asks for the object's memory to be freed too.
void psp_func_000AE6F4() {
    const uint32_t self = R[PSP_A0];
    if (self == 0) { psp_return(); return; }
    psp_frame_enter(16, 2, 0, 8);
    R[PSP_S0] = self;
    R[PSP_S1] = R[PSP_A1];
    psp_write32(self + MPA_CLASS, MPD_ACTOR_CLASS);
    // The companion lies inside the actor, so the 2 keeps bit 0 clear and its destructor doesn't
    // free it.
    psp_set_args(self + MPA_COMPANION, 2);
    if (psp_call_site(0x000AFE70, 0x000AE6F4, 1)) return;
    // The base destructor gets 0 so that it frees nothing. The one heap delete is the one below,
    // under the caller's own flag.
    psp_set_args(R[PSP_S0], 0);
    if (psp_call_site(0x000B2B18, 0x000AE6F4, 2)) return;
    if (R[PSP_S1] & 1) {
        psp_set_args(sys::globals::HEAP, R[PSP_S0]);
        if (psp_call_site(sys::HEAP_DELETE, 0x000AE6F4, 3)) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Binds the actor to its layer manager and board and hands the manager on to the companion. It
// must run before the load, which reads the manager from the actor, and before the movement step,
// which reads the board.
void psp_func_000AE760() {
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = R[PSP_A0], mgr = R[PSP_A1];
    R[PSP_S0] = self;
    psp_write32(self + MPA_MGR, mgr);
    psp_write32(self + MPA_BOARD, R[PSP_A2]);
    psp_set_args(self + MPA_COMPANION, mgr);
    if (psp_call_site(0x000AFEC4, 0x000AE760, 1)) return;
    psp_set_args(R[PSP_S0], 0, 0);
    if (psp_call_site(inlined::STEP2_SET, 0x000AE760, 2)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// (this, id, variant, record kind, attachment wanted, layer, element base, flags)
void psp_func_000AE7A0() {
    psp_frame_enter(32, 3, 0, 12);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    // The flags are needed only after the last load call, so they wait in S1.
    R[PSP_S1] = R[PSP_T3];
    psp_write32(self + MPA_ID, R[PSP_A1]);
    psp_write8(self + MPA_VARIANT, R[PSP_A2]);
    psp_write8(self + MPA_KIND, R[PSP_A3]);
    psp_write8(self + MPA_WANTED, R[PSP_T0]);
    psp_write16(self + MPA_LAYER, R[PSP_T1]);
    psp_write16(self + MPA_BASE, R[PSP_T2]);
    psp_write32(self + MPA_MOVING, 0);
    // The source returned here stays in S2 while the next call puts the bundle name in V0. The
    // load then takes both.
    mpd_scene_source(1, 0x000AE7A0 + 4);
    if (psp_cpu.unwind) return;
    R[PSP_S2] = R[PSP_V0];
    uint32_t s = R[PSP_S0];
    psp_set_args(s, psp_read32(s + MPA_ID), psp_read8(s + MPA_VARIANT));
    if (psp_call_site(0x000B2B54, 0x000AE7A0, 2)) return;
    s = R[PSP_S0];
    psp_set_args(psp_read32(s + MPA_MGR), R[PSP_S2], psp_s16(psp_read16(s + MPA_LAYER)), R[PSP_V0]);
    R[PSP_T0] = 0;
    R[PSP_T1] = 0;
    if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, 0x000AE7A0, 3)) return;
    s = R[PSP_S0];
    const uint32_t id = psp_read32(s + MPA_ID);
    // The subtraction is unsigned, so one test covers ids 14 to 22: id 14 gives 0 and 22 gives 8,
    // while 13 wraps to a huge value and passes. Those nine ids get no companion even when one is
    // wanted.
    if (!(id - 14 <= 8) && psp_read8(s + MPA_WANTED) != 0) {
        // The companion sits one layer up, and its ids follow the 38 poses: base 100 uses 100 to
        // 137 for poses and 138 onward for the companion.
        psp_set_args(s + MPA_COMPANION, psp_s16(psp_read16(s + MPA_LAYER) + 1),
                     psp_s16(psp_read16(s + MPA_BASE) + 38), 0);
        if (psp_call_site(0x000AFEEC, 0x000AE7A0, 4)) return;
        s = R[PSP_S0];
        psp_write8(s + MPA_COMPANION + MAC_DB_KEY, psp_read8(s + MPA_KIND));
    }
    const uint32_t flags = R[PSP_S1];
    // Bit 2 wins over bit 0: flags 5 give 2, flags 1 give 0 and flags 0 give 1. Control 0 is the
    // value that lets the behaviour step read the pad.
    psp_write8(s + MPA_CONTROL, (flags & 4) ? 2 : (flags & 1) ? 0 : 1);
    psp_frame_leave(32, 3, 0, 12);
    psp_return();
}

// ---- poses ---------------------------------------------------------------------

void psp_func_000AE90C() {
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    const uint32_t d = default_pose(self);
    psp_write16(self + MPA_SHOWN, d);
    psp_write16(self + MPA_QUEUED, d);
    // With the timer this high, a timed behaviour keeps its last answer instead of choosing anew.
    psp_write32(self + MPA_TIMER, 0x7FFFFFFF);
    psp_set_args(psp_read32(self + MPA_MGR), psp_read32(self + MPA_ELEMENT));
    // FOCUS selects the element that the SET_CURRENT calls act on, so it has to come before the
    // hide.
    if (psp_call_site(ui_layers::FOCUS, 0x000AE90C, 1)) return;
    psp_set_args(psp_read32(R[PSP_S0] + MPA_MGR), 0);
    if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, 0x000AE90C, 2)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Moves on from a finished pose. An actor already in its default pose returns before any frame is
// opened.
void psp_func_000AE96C() {
    const uint32_t self = R[PSP_A0];
    const uint32_t shown = psp_read16(self + MPA_SHOWN);
    if ((uint16_t)shown == (uint16_t)default_pose(self)) { psp_return(); return; }
    psp_frame_enter(16, 1, 0, 4);
    R[PSP_S0] = self;
    psp_set_args(psp_read32(self + MPA_MGR), psp_s16(shown));
    if (psp_call_site(ui_layers::ELEMENT_AT_END, 0x000AE96C, 1)) return;
    if (R[PSP_V0] != 0) {
        const uint32_t s = R[PSP_S0];
        // The queue is read but not cleared, so a queued pose that isn't the default restarts each
        // time it ends, until something else is queued.
        const uint32_t q = psp_read16(s + MPA_QUEUED);
        if (show_pose(s, (int16_t)q < 0 ? default_pose(s) : q, 0x000AE96C + 8)) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// (this, now, next): show by animation number, queue by animation number.
void psp_func_000AEA04() {
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    // Parked in S1 because show_pose sets its own third argument and would overwrite A2.
    R[PSP_S1] = R[PSP_A2];
    if (show_pose(self, base_of(self) + pose_index(self, R[PSP_A1]), 0x000AEA04 + 4)) return;
    queue_by_code(R[PSP_S0], R[PSP_S1]);
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// (this, element, next): show the element, queue by animation number.
void psp_func_000AEAD8() {
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    R[PSP_S1] = R[PSP_A2];
    // The element id is used as given, without adding the base; only the queued pose is looked up
    // relative to it.
    if (show_pose(self, R[PSP_A1], 0x000AEAD8 + 4)) return;
    queue_by_code(R[PSP_S0], R[PSP_S1]);
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// ---- placement and movement --------------------------------------------------------

void psp_func_000AEB68() {
    // Sets a walk target relative to the present position. The offsets are signed 16-bit: x 100
    // with 0xFFF0 gives 84. Mode 0xFFFF selects slot 0 of the mode table. The mode it replaces
    // isn't saved, as the walk arm ends by taking MPA_HOME.
    const uint32_t self = R[PSP_A0];
    psp_write_f32(self + MPA_TARGET, psp_read_f32(self + MPA_POS) + (float)(int16_t)R[PSP_A1]);
    psp_write_f32(self + MPA_TARGET + 4, psp_read_f32(self + MPA_POS + 4) + (float)(int16_t)R[PSP_A2]);
    psp_write16(self + MPA_MODE, 0xFFFF);
    psp_return();
}

// (this, r) -> r: the element at the screen offset and depth of the position.
void psp_func_000AEBAC() {
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    R[PSP_S1] = R[PSP_A1];
    psp_set_args(psp_read32(self + MPA_MGR), psp_read32(self + MPA_ELEMENT));
    if (psp_call_site(ui_layers::FOCUS, 0x000AEBAC, 1)) return;
    uint32_t s = R[PSP_S0];
    // With the constructor's origin of -32, position x 272 lands at 272 - 32 - 80 = 160.
    const float x = (psp_read_f32(s + MPA_ORIGIN) + psp_read_f32(s + MPA_POS)) - 80.0f;
    const float y = (psp_read_f32(s + MPA_ORIGIN + 4) + psp_read_f32(s + MPA_POS + 4)) - 180.0f;
    psp_set_args(psp_read32(s + MPA_MGR), mpd_trunc16(x), mpd_trunc16(y));
    if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, 0x000AEBAC, 2)) return;
    s = R[PSP_S0];
    // This works out as 2384 - y, so y 80 gives 2304 and y 368 gives 2016. The value falls as the
    // actor moves down the board.
    const float prio = ((psp_read_f32(s + MPA_POS + 4) * -0.0625f) + 24.0f) * 16.0f + 2000.0f;
    psp_set_args(psp_read32(s + MPA_MGR), psp_trunc_w_s(prio) & 0xFFFF);
    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, 0x000AEBAC, 3)) return;
    // The second argument is handed back untouched, which lets psp_func_000AEC88 return its
    // changed flag straight through this call.
    R[PSP_V0] = R[PSP_S1];
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// (this, p) -> 1 when x or y changed.
void psp_func_000AEC88() {
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t self = R[PSP_A0], p = R[PSP_A1];
    const float x = psp_read_f32(p), y = psp_read_f32(p + 4);
    // Compared before the copy below, which would make both sides equal. The third component is
    // copied but doesn't count as a change.
    const uint32_t changed = (x == psp_read_f32(self + MPA_POS) && y == psp_read_f32(self + MPA_POS + 4)) ? 0 : 1;
    mpd_copy_f32(self + MPA_POS, p, 3);
    psp_set_args(self, changed);
    if (psp_call_site(0x000AEBAC, 0x000AEC88, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// One step along the facing through the board's grid, clamped to the
// walkable rectangle.
void psp_func_000AED04() {
    psp_frame_enter(80, 1, 68, 72);
    const uint32_t self = R[PSP_A0], sp = R[PSP_SP];
    R[PSP_S0] = self;
    // The frame holds five blocks: the step's result at +0, position at +16, scale at +32,
    // direction at +48 with a zero third component, and the saved registers from +68.
    mpd_copy_f32(sp + 16, self + MPA_POS, 3);
    mpd_copy_f32(sp + 32, self + MPA_SCALE, 3);
    mpd_copy_f32(sp + 48, self + MPA_DIR_X, 2);
    psp_write_f32(sp + 56, 0.0f);
    psp_set_args(psp_read32(self + MPA_BOARD), sp, sp + 16, sp + 32);
    R[PSP_T0] = sp + 48;
    R[PSP_T1] = (uint32_t)(int32_t)(int8_t)psp_read8(self + MPA_FACING);
    if (psp_call_site(multiplayer_grid::ACTOR_STEP, 0x000AED04, 1)) return;
    const uint32_t at = R[PSP_SP];
    float x = psp_read_f32(at), y = psp_read_f32(at + 4);
    // The bounds are x 16 to 528 and y 80 to 368. The upper tests are written as a negated <=, so
    // a value that isn't a number also ends at the upper bound.
    if (x < 16.0f) x = 16.0f;
    else if (!(x <= 528.0f)) x = 528.0f;
    if (y < 80.0f) y = 80.0f;
    else if (!(y <= 368.0f)) y = 368.0f;
    psp_write_f32(at, x);
    psp_write_f32(at + 4, y);
    // The result is 1 only if the clamped position differs from the old one, so an actor pressed
    // against the edge reports 0.
    psp_set_args(R[PSP_S0], at);
    if (psp_call_site(0x000AEC88, 0x000AED04, 2)) return;
    psp_frame_leave(80, 1, 68, 72);
    psp_return();
}
