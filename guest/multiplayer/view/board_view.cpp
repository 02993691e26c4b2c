// The board's per-frame view step: one loader step, the element build once
// the data and bundles are in (layer roots, one element per item with its
// priority, scale and first animation), and the refresh of the seven active
// spots in every later frame.
#include "guest/multiplayer/view/view.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/multiplayer/scene/exports.h"

// The step's frame (48 bytes): s0 the board, s1 the item index, s2 the
// UiLayerManager, s3 1 in scene 3, saved at sp+16..sp+28, ra at sp+32. Every
// entry of the body finds its state there; the refresh entry also takes
// state[0] in a0.
namespace {

// Runs the board's frame as a small state machine over guest addresses. Each call first runs the
// loader; at step 5, with the bundles in, it creates the roots and items, starts their animations
// and advances the step, and at step 6 it refreshes the active spots. Its live state sits in guest
// registers s0 to s3 and the guest stack, not in host locals, so any listed piece can be entered
// directly. Layer calls work on the current element, so a create or focus must come before the
// calls that change or question it.
constexpr uint32_t kStep = 0xA8E18;
constexpr uint32_t kFrame = 48, kSaveS = 16, kSaveRa = 32;
constexpr uint32_t kItemBody = 0xA8FE4, kItemEnd = 0xA931C, kNextItem = 0xA9338, kBuildEnd = 0xA9354,
                   kStillLoading = 0xA935C, kRefresh = 0xA9360;
// Code addresses that MV_ITEM_ARMS can hold for items 18 to 30. They double as case labels in the
// body, so they must match the guest's table exactly.
constexpr uint32_t kArm18 = 0xA91F4, kArm19 = 0xA91C0, kArm20 = 0xA9208, kArm21 = 0xA921C, kArm22 = 0xA9230,
                   kArm23 = 0xA9304, kArm24 = 0xA91E0;
constexpr uint32_t kSeqArms[6] = {0xA9244, 0xA9264, 0xA9284, 0xA92A4, 0xA92C4, 0xA92E4};

constexpr uint32_t kFlagEvent = 885;

bool is_arm(uint32_t a) {
    // The target comes from guest memory, so it is checked here before the body uses it as a
    // state.
    if (a == kArm18 || a == kArm19 || a == kArm20 || a == kArm21 || a == kArm22 || a == kArm23 || a == kArm24) return true;
    for (uint32_t s : kSeqArms)
        if (s == a) return true;
    return false;
}

// The return value and the answer are separate: false means an unwind is passing and *set is
// untouched; true means *set holds the flag's state.
bool test(uint32_t flag, uint32_t fn, uint32_t site, bool* set) {
    if (psp_call_site(data_progress::TEST_FLAG, fn, site, {data_progress::globals::PROGRESS_MODEL, flag, 0, 0}))
        return false;
    *set = psp_v0() != 0;
    return true;
}

// Puts a yes/no question about the manager's current element, so the right one must be focused
// first. False means an unwind, not a no.
bool ask(uint32_t what, uint32_t m, uint32_t fn, uint32_t site, bool* yes) {
    if (psp_call_site(what, fn, site, {m, 0, 0, 0})) return false;
    *yes = psp_v0() != 0;
    return true;
}

// Focuses h; a zero handle is refused (false in *focused).
bool focus(uint32_t m, uint32_t h, uint32_t item, uint32_t fn, uint32_t site, bool* focused) {
    *focused = false;
    // A refused handle still returns true because no unwind is under way. The caller has to look
    // at *focused before asking about the current element, or it would question whichever was
    // current before.
    if (h == 0) { mv_refuse(MV_REFUSE_ZERO_HANDLE, item); return true; }
    if (psp_call_site(ui_layers::FOCUS, fn, site, {m, h, 0, 0})) return false;
    *focused = true;
    return true;
}

// The refresh of the active spots; false when an unwind passed.
bool refresh(uint32_t b) {
    constexpr uint32_t F = kRefresh;
    const uint32_t m = psp_read32(b + RB_MANAGER);
    bool set = false, yes = false, focused = false;
    // Item 19: the reveal, its end, then the rest to variant 0.
    const uint32_t f19 = rb_flags(b, 19);
    const uint32_t flags = psp_read16(f19);
    // Item 19 takes one stage per frame: pending waits for the flag and starts variant 1, playing
    // waits for it to settle and goes back to variant 0. Pending is tested first, so it wins if
    // both bits are set.
    if (flags & IF_REVEAL_PENDING) {
        if (!test(multiplayer_scene::progress_flags::FLAG_379, F, 1, &set)) return false;
        if (set) {
            if (psp_call_fn_site(psp_func_000A7184, F, 2, {b, 1, 0, 0})) return false;
            // The flags are read again after the call instead of reusing the earlier copy, so a
            // change made to other bits meanwhile is not lost.
            psp_write16(f19, psp_read16(f19) & ~IF_REVEAL_PENDING);
            psp_write16(f19, psp_read16(f19) | IF_REVEAL_PLAYING);
        }
    } else if (flags & IF_REVEAL_PLAYING) {
        if (!focus(m, psp_read32(rb_handle(b, 19)), 19, F, 3, &focused)) return false;
        if (focused) {
            if (!ask(ui_layers::CURRENT_SETTLED, m, F, 4, &yes)) return false;
            if (yes) {
                if (psp_call_fn_site(psp_func_000A7184, F, 5, {b, 0, 0, 0})) return false;
                psp_write16(f19, psp_read16(f19) & ~IF_REVEAL_PLAYING);
            }
        }
    } else if (psp_read32(rb_handle(b, 19)) != 0) {
        if (!test(multiplayer_scene::progress_flags::FLAG_379, F, 6, &set)) return false;
        if (set) {
            if (psp_call_site(ui_layers::FOCUS, F, 7, {m, psp_read32(rb_handle(b, 19)), 0, 0})) return false;
            if (!ask(ui_layers::CURRENT_LOOPING, m, F, 8, &yes)) return false;
            // A looping animation is left alone; one that does not loop and has settled is put
            // back to variant 0.
            if (!yes) {
                if (!ask(ui_layers::CURRENT_SETTLED, m, F, 9, &yes)) return false;
                if (yes && psp_call_fn_site(psp_func_000A7184, F, 10, {b, 0, 0, 0})) return false;
            }
        }
    }
    // Item 24: 2 settles into 1, 1 holds for the countdown, then 3, then 0.
    if (psp_read32(rb_handle(b, 24)) != 0) {
        if (psp_call_site(ui_layers::FOCUS, F, 11, {m, psp_read32(rb_handle(b, 24)), 0, 0})) return false;
        if (!ask(ui_layers::CURRENT_SETTLED, m, F, 12, &yes)) return false;
        // Variants change only on a settled element, so the countdown too stands still until
        // variant 1 has settled.
        if (yes) {
            const uint32_t v = psp_read32(b + RB_ITEM24_VARIANT);
            if (v == 2) {
                if (psp_call_fn_site(psp_func_000A7320, F, 13, {b, 1, 0, 0})) return false;
            } else if (v == 3) {
                if (psp_call_fn_site(psp_func_000A7320, F, 14, {b, 0, 0, 0})) return false;
            } else if (v == 1) {
                const int32_t cd = (int16_t)psp_read16(b + RB_ITEM24_COUNTDOWN);
                // A countdown of 2 becomes 1 on the first settled frame and 0 on the next, and
                // that second frame starts variant 3. At 0 or below nothing is counted, so variant
                // 1 stays up.
                if (cd > 0) {
                    psp_write16(b + RB_ITEM24_COUNTDOWN, (uint32_t)(cd - 1));
                    if (cd - 1 <= 0 && psp_call_fn_site(psp_func_000A7320, F, 15, {b, 3, 0, 0})) return false;
                }
            }
        }
    }
    // Item 18: back to 0 after a one-shot; variant 1 waits for the event.
    if (psp_read32(rb_handle(b, 18)) != 0) {
        if (!test(multiplayer_scene::progress_flags::FLAG_382, F, 16, &set)) return false;
        if (set) {
            if (psp_call_site(ui_layers::FOCUS, F, 17, {m, psp_read32(rb_handle(b, 18)), 0, 0})) return false;
            bool rep = false, settled = false;
            if (!ask(ui_layers::CURRENT_LOOPING, m, F, 18, &rep)) return false;
            // The settled question is skipped for a looping element, and settled then stays false
            // from its initial value.
            if (!rep && !ask(ui_layers::CURRENT_SETTLED, m, F, 19, &settled)) return false;
            if (!rep && settled) {
                // This comes before the variant test, so a settled one-shot returns to 0 even when
                // the variant is 1.
                if (psp_call_fn_site(psp_func_000A70A8, F, 20, {b, 0, 0, 0})) return false;
            } else if (psp_read32(b + RB_ITEM18_VARIANT) == 1) {
                if (!test(kFlagEvent, F, 21, &set)) return false;
                // The event moves variant 1 on to 2 and clears the pending word. Without it,
                // variant 1 lasts only as long as the named script runs; once that has stopped,
                // the item returns to 0.
                if (set) {
                    if (psp_call_fn_site(psp_func_000A70A8, F, 22, {b, 2, 0, 0})) return false;
                    psp_write32(b + RB_PENDING, 0);
                } else {
                    if (psp_call_site(sys::NAME_HASH, F, 23, {MV_SCRIPT_NAME, 0xFFFFFFFFu, 0, 0})) return false;
                    if (psp_call_site(script::SCRIPT_RUNNING, F, 24, {script::globals::SCRIPT_HOLDER, psp_v0(), 0, 0}))
                        return false;
                    if (psp_v0() == 0 && psp_call_fn_site(psp_func_000A70A8, F, 25, {b, 0, 0, 0})) return false;
                }
            }
        }
    }
    // Items 20, 21, 22: back to 0 after a one-shot.
    struct Spot { uint32_t item, flag; psp_fn drawer; };
    const Spot spots[3] = {{20, multiplayer_scene::progress_flags::FLAG_381, psp_func_000A71F4},
                           {21, multiplayer_scene::progress_flags::FLAG_380, psp_func_000A7258},
                           {22, multiplayer_scene::progress_flags::FLAG_384, psp_func_000A72BC}};
    for (uint32_t s = 0; s < 3; ++s) {
        // Six numbers per spot, from 30, 36 and 42, which keeps them clear of the sites up to 25
        // used above.
        const uint32_t site = 30 + 6 * s;
        // An item with no element is passed over before its flag is even tested.
        if (psp_read32(rb_handle(b, spots[s].item)) == 0) continue;
        if (!test(spots[s].flag, F, site, &set)) return false;
        if (!set) continue;
        if (psp_call_site(ui_layers::FOCUS, F, site + 1,
                          {m, psp_read32(rb_handle(b, spots[s].item)), 0, 0})) return false;
        if (!ask(ui_layers::CURRENT_LOOPING, m, F, site + 2, &yes)) return false;
        if (yes) continue;
        if (!ask(ui_layers::CURRENT_SETTLED, m, F, site + 3, &yes)) return false;
        if (yes && psp_call_fn_site(spots[s].drawer, F, site + 4, {b, 0, 0, 0})) return false;
    }
    return true;
}

// Draw priority of item i, as the element build gives it.
bool priority(uint32_t b, uint32_t i, bool scene3, uint32_t* out) {
    const uint32_t it = rb_item(b, i);
    const uint32_t kind = psp_read8(it + BI_KIND);
    // Kind 0 gets a fixed priority below both roots of its scene: 220 against 230 and 225, or 3000
    // against 3200 and 3100.
    if (kind == 0) { *out = scene3 ? 3000 : 220; return true; }
    const int32_t T = (int16_t)psp_read16(it + BI_DEPTH);
    // Outside scene 3 only the depth counts: item 1 gets 150 whatever its depth, and a depth of 10
    // gives 160. The sum is cut to 16 bits.
    if (!scene3) { *out = i == 1 ? 150 : (uint32_t)(150 + T) & 0xFFFF; return true; }
    const uint32_t base = psp_read16(b + RB_RECORD);
    // With a nonzero base id, item 1 gets 2000 if the id is one of the six listed, else 4200. With
    // base 0 it falls through to the row formula.
    if (i == 1 && base != 0) {
        if (psp_call_site(0xA8678, kItemBody, 4, {b, base, 0, 0})) return false;
        *out = psp_v0() == 1 ? 2000 : 4200;
        return true;
    }
    // Smaller rows get larger priorities, 16 apart, and depth lowers the result: row 5 with depth
    // 4 gives (24 - 5) * 16 + 2000 - 4 = 2300.
    const int32_t R = (int32_t)psp_read16(it + BI_ROW);
    *out = (uint32_t)((24 - R) * 16 + 2000 - T) & 0xFFFF;
    return true;
}

// Priority, scale: the common part of every new element.
bool dress(uint32_t b, uint32_t m, uint32_t prio, uint32_t fn, uint32_t site) {
    // Applies to the current element. The build calls this after CREATE_IN_LAYER with no focus
    // between, so a call that focuses something else must not be put there. It uses two sites,
    // site and site + 1.
    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, fn, site, {m, prio & 0xFFFF, 0, 0})) return false;
    psp_cpu.fpr[12] = psp_read_f32(b + RB_SCALE_X);
    psp_cpu.fpr[13] = psp_read_f32(b + RB_SCALE_Y);
    return !psp_call_site(ui_layers::SET_CURRENT_SCALE, fn, site + 1, {m, 0, 0, 0});
}

bool restart(uint32_t m, uint32_t fn, uint32_t site) {
    return !psp_call_site(ui_layers::RESTART_CURRENT, fn, site, {m, 1, 0, 0});
}

} // namespace

// Each case either sets pc to the next piece or returns. A return after a call that answered true
// leaves the guest frame standing, because the unwind is already in charge of the registers.
void psp_body_000A8E18(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t pc = entry;
    for (;;) {
        const uint32_t b = r[PSP_S0];
        switch (pc) {
        case kStep: {
            // On this entry s0 still belongs to the caller and the board is in a0. The frame has
            // to save s0 to s3 before they are overwritten.
            const uint32_t board = r[PSP_A0];
            psp_frame_enter(kFrame, 4, kSaveS, kSaveRa);
            r[PSP_S0] = board;
            r[PSP_A0] = board;
            if (psp_call_fn_site(psp_func_000A7A1C, kStep, 1)) return;
            // Read after the loader ran, so a step it has just reached counts in this same frame.
            // Any step other than 5 skips the build.
            if (psp_read32(board + RB_STEP) != 5) { r[PSP_A0] = psp_read32(board + RB_STEP); pc = kRefresh; break; }
            r[PSP_S3] = psp_read32(shell::globals::CURRENT_SCENE_ID) == 3 ? 1 : 0;
            r[PSP_S2] = psp_read32(board + RB_MANAGER);
            if (psp_call_site(ui_layers::LOADING, kStep, 2, {r[PSP_S2], 0, 0, 0})) return;
            // The step stays at 5 while bundles load, so the next frame comes back to this point
            // and asks again.
            if (psp_v0() != 0) { pc = kStillLoading; break; }
            // First index is scene 3 or not, second is the root, so k = 0 gets the higher priority
            // in either case.
            static constexpr uint32_t kRootPrio[2][2] = {{230, 225}, {3200, 3100}};
            for (uint32_t k = 0; k < 2; ++k) {
                // Virtual call for the root's part name: a signed halfword adjusts the object
                // pointer and the function address follows at + 4. The name comes back in v0 and
                // goes straight into the create call.
                const uint32_t cls = psp_read32(board + RB_CLASS) + RB_PART_NAME_SLOT;
                if (psp_call_site(psp_read32(cls + 4), kStep, 3 + 6 * k,
                                  {board + psp_s16(psp_read16(cls)), k, 0, 0}))
                    return;
                r[PSP_T0] = 1;
                const uint32_t layer = psp_s16(psp_read16(board + RB_FIRST_LAYER) + 33 - k);
                if (psp_call_site(ui_layers::CREATE_IN_LAYER, kStep, 4 + 6 * k,
                                  {r[PSP_S2], layer, psp_v0(), 0})) return;
                const uint32_t h = psp_v0();
                psp_write32(board + RB_ROOTS + 4 * k, h);
                // The zero stays in the root's slot, so positioning skips it. It is logged as item
                // 32 or 33, beyond the item range, and the other root is still tried.
                if (h == 0) { mv_refuse(MV_REFUSE_ZERO_HANDLE, 32 + k); continue; }
                if (!dress(board, r[PSP_S2], kRootPrio[r[PSP_S3]][k], kStep, 5 + 6 * k)) return;
                if (!restart(r[PSP_S2], kStep, 7 + 6 * k)) return;
            }
            r[PSP_S1] = 0;
            pc = r[PSP_S1] < mv_item_count(board) ? kItemBody : kBuildEnd;
            break;
        }
        case kItemBody: {
            const uint32_t i = r[PSP_S1], m = r[PSP_S2];
            const uint32_t it = rb_item(b, i);
            // An item without a name gets no element. Its handle is not written, so it keeps the 0
            // from the reset and later passes skip it.
            if (psp_read8(it + BI_NAME) == 0) { pc = kNextItem; break; }
            const uint32_t flags = psp_read16(rb_flags(b, i));
            // Items 0 and 18 carry their own part name; the rest use one of two shared names
            // chosen by the large flag.
            const uint32_t part = i == 0 || i == 18 ? it + BI_NAME : (flags & IF_LARGE) ? MV_PART_LARGE : MV_PART_SMALL;
            r[PSP_T0] = 1;
            if (psp_call_site(ui_layers::CREATE_IN_LAYER, kItemBody, 1,
                              {m, psp_s16(psp_read16(b + RB_FIRST_LAYER) + i), part, 0}))
                return;
            const uint32_t h = psp_v0();
            psp_write32(rb_handle(b, i), h);
            if (h == 0) { mv_refuse(MV_REFUSE_ZERO_HANDLE, i); pc = kNextItem; break; }
            // The priority is worked out before dressing, although its call has the higher site
            // number, 4 against 2 and 3.
            uint32_t prio = 0;
            if (!priority(b, i, r[PSP_S3] != 0, &prio)) return;
            if (!dress(b, m, prio, kItemBody, 2)) return;
            // Items 18 to 30 start through the arm table, entry i - 18, so item 24 uses entry 6.
            // The others simply restart their animation.
            if (i >= 18 && i <= 30) {
                const uint32_t target = psp_read32(MV_ITEM_ARMS + 4 * (i - 18));
                // A target not known here is handed to the dispatcher and the body ends with the
                // guest frame still open; the loop's state stays in s0 to s3.
                if (!is_arm(target)) { psp_dispatch(target); return; }
                pc = target;
                break;
            }
            if (!restart(m, kItemBody, 5)) return;
            pc = kItemEnd;
            break;
        }
        case kArm18:
            if (psp_call_fn_site(psp_func_000A70A8, pc, 1, {b, 0, 0, 0})) return;
            pc = kItemEnd;
            break;
        case kArm19:
            // An item 19 whose reveal is pending gets no starting animation here; the refresh
            // starts variant 1 once its flag is set.
            if ((psp_read16(rb_flags(b, r[PSP_S1])) & IF_REVEAL_PENDING) == 0 &&
                psp_call_fn_site(psp_func_000A7184, pc, 1, {b, 0, 0, 0}))
                return;
            pc = kItemEnd;
            break;
        case kArm20:
            if (psp_call_fn_site(psp_func_000A71F4, pc, 1, {b, 0, 0, 0})) return;
            pc = kItemEnd;
            break;
        case kArm21:
            if (psp_call_fn_site(psp_func_000A7258, pc, 1, {b, 0, 0, 0})) return;
            pc = kItemEnd;
            break;
        case kArm22:
            if (psp_call_fn_site(psp_func_000A72BC, pc, 1, {b, 0, 0, 0})) return;
            pc = kItemEnd;
            break;
        case kArm23:
            if (!restart(r[PSP_S2], pc, 1)) return;
            pc = kItemEnd;
            break;
        case kArm24:
            if (psp_call_fn_site(psp_func_000A7320, pc, 1, {b, 0, 0, 0})) return;
            pc = kItemEnd;
            break;
        case kItemEnd:
            // An absent item is still created and dressed, then hidden, so its handle exists for
            // later use. This relies on the arm having left the item's element current.
            if ((psp_read16(rb_flags(b, r[PSP_S1])) & IF_PRESENT) == 0) {
                if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, kItemEnd, 1, {r[PSP_S2], 0, 0, 0})) return;
            }
            pc = kNextItem;
            break;
        case kNextItem:
            r[PSP_S1] += 1;
            psp_preempt_check();
            // The count is read again for each item and passes through the clamp, so the index
            // stays within the 32 items even if the halfword changes during the build.
            pc = r[PSP_S1] < mv_item_count(b) ? kItemBody : kBuildEnd;
            break;
        case kBuildEnd:
            // Advanced only after the last item, since positioning and refresh take the step as
            // proof that the handles are filled. The step is then read back, so the refresh can
            // follow in the same frame.
            if (psp_call_site(inlined::STEP3_ADVANCE, kBuildEnd, 1, {b + RB_STEP, 0, 0, 0})) return;
            r[PSP_A0] = psp_read32(b + RB_STEP);
            pc = kRefresh;
            break;
        case kStillLoading:
            r[PSP_A0] = psp_read32(b + RB_STEP);
            pc = kRefresh;
            break;
        case kRefresh:
            // Tests a0 rather than the board's word, so whoever enters at this piece must put the
            // step there. If the refresh reports an unwind, the frame is not left here.
            if (r[PSP_A0] == 6 && !refresh(b)) return;
            psp_frame_leave(kFrame, 4, kSaveS, kSaveRa);
            psp_return();
            return;
        default: {
            bool seq = false;
            // The six sequence arms differ only in the frame group they restart: the arm's
            // position in kSeqArms, 0 to 5, is the group number.
            for (uint32_t k = 0; k < 6; ++k) {
                if (kSeqArms[k] != pc) continue;
                psp_cpu.gpr[PSP_T0] = 0;
                if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, pc, 1, {r[PSP_S2], k, 1, 0})) return;
                seq = true;
            }
            // An address that matches neither a case above nor a sequence arm is no entry of this
            // body and is reported as such.
            if (!seq) { psp_unresumable_entry(pc); }
            pc = kItemEnd;
            break;
        }
        }
    }
}

// record_board_view_step(a0 board).
void psp_func_000A8E18() { psp_body_000A8E18(kStep); }
// Makes one host function per listed address, each starting the body at that piece. The guest
// registers and frame must already be set up as the body expects.
#define MV_VIEW_STUB(a) void psp_at_##a() { psp_body_000A8E18(0x##a); }
MV_VIEW_ENTRIES(MV_VIEW_STUB)
#undef MV_VIEW_STUB

// record_board_id_listed(a0 unused, a1 id): v0 = 1 for the six listed ids.
void psp_func_000A8678() {
    const uint32_t id = psp_cpu.gpr[PSP_A1];
    uint32_t v = 0;
    // The whole register is compared, without cutting it to 16 bits; the priority code passes a
    // halfword it has already read, so the upper half is zero there.
    for (uint32_t listed : {199u, 200u, 204u, 208u, 209u, 213u})
        if (id == listed) { v = 1; break; }
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}
