// The play number displays: the number context's init, the three kinds of
// anchored number (builder, check in its frame of every ten, refresh
// routine), and the lane number display with its frame object and the
// refresh that keeps its digits on the frame's anchor entry.
//
// A lane number display whose frame object cannot be placed keeps its
// digits and has no frame (nothing is written through the missing object).
#include "guest/play/aux/aux.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/params/exports.h"

namespace {

// Tells `check` where to read the current value, and marks the tempo number, which also follows
// the frame's opacity.
enum class Source { Results, Counts, Tempo };

// `key` is the label of the anchor. `builder`, `check` and `refresh` are guest addresses, used as
// call origins and, for `refresh`, as the stored callback; the two psp_fn members are the matching
// host functions. `places` is the digit count handed to the builder call and `frame` the remainder
// modulo ten on which the check runs.
struct Kind {
    uint32_t key, builder, check, refresh;
    psp_fn build_fn, check_fn;
    uint32_t places, accessor, frame;
    Source source;
};

// The remainders 8, 9 and 7 differ, so no two kinds compare or rebuild in the same frame. The
// guest addresses and host functions in a row must name the same routines.
const Kind k_kinds[3] = {
    {0x100, 0x871F0, 0x8735C, 0x873D0, psp_func_000871F0, psp_func_0008735C, 6, play_params::NUMBER100_DIGIT_ELEMENT, 8,
     Source::Results},
    {0x101, 0x873F8, 0x87564, 0x875D0, psp_func_000873F8, psp_func_00087564, 4, play_params::NUMBER101_DIGIT_ELEMENT, 9,
     Source::Counts},
    {0x102, 0x875F8, 0x8776C, 0x877E8, psp_func_000875F8, psp_func_0008776C, 3, play_params::NUMBER102_DIGIT_ELEMENT, 7,
     Source::Tempo},
};

// The 32-byte frame keeps stack arguments at sp+0..+11, the anchor's two halfwords at +16 and +18,
// and ra at +28.
constexpr uint32_t kFrame = 32, kAnchorAt = 16, kRa = 28;

// Finds the labelled anchor in the second panel, has the digits built there, then prepares them
// and stores what later checks need. a1 carries the display to build into: `check` passes the
// existing one back.
void build(const Kind& k) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctx = r[PSP_A0], given = r[PSP_A1], value = r[PSP_A2], index = r[PSP_A3];
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kRa, ra);
    // Both halves start at 0 because the position call receives this address and the result is
    // read from it later.
    psp_write16(sp + kAnchorAt, 0);
    psp_write16(sp + kAnchorAt + 2, 0);
    const uint32_t rec = psp_read32(ctx + NC_STATE);
    const uint32_t frame = psp_read32(rec + play_context::play_state_record::SECOND_PANEL);
    psp_set_arg_list({ax_bundle_of(frame), frame, k.key, sp + kAnchorAt, 0, 0, 0, 0});
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, k.builder, 1)) return;
    psp_set_args(psp_read32(ctx + NC_PART2));
    if (psp_call_fn_site(psp_func_00088B14, k.builder, 2)) return;
    const uint32_t layer = psp_v0() & 0xFF;
    psp_set_args(psp_read32(ctx + NC_PART2));
    if (psp_call_site(k.accessor, k.builder, 3)) return;
    // The first eight arguments travel in registers and the rest on the stack, so these three
    // words must be in place before the digit call. They end below the anchor at sp+16, which is
    // still needed.
    psp_write32(sp + 0, psp_v0() & 0xFFFF);
    psp_write32(sp + 4, 0x3F);
    psp_write32(sp + 8, 0xFFFFFFFFu);
    psp_set_arg_list({ctx, given, k.places, value, psp_s16(psp_read16(sp + kAnchorAt)),
                      psp_s16(psp_read16(sp + kAnchorAt + 2)), 6, layer});
    if (psp_call_fn_site(psp_func_00086864, k.builder, 4)) return;
    const uint32_t d = psp_v0();
    // With no display there are no digits to prepare and no callback to store, so just the frame
    // is popped.
    if (d != 0) {
        const uint32_t shade = psp_read32(rec + play_context::play_state_record::FRAME_OPACITY);
        for (uint32_t i = 0; i < DD_SLOT_COUNT; ++i) {
            const uint32_t o = psp_read32(d + DD_SLOTS + 4 * i);
            // Slots can be empty, as a number may use fewer digits than the display has room for.
            if (o == 0) continue;
            psp_write16(o + gfx_display::display_object::FLAGS,
                        psp_read16(o + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_NO_STEP);
            // The tempo digits take on the panel's opacity before the update, so the update
            // already works with it.
            if (k.source == Source::Tempo) psp_write8(o + gfx_display::display_object::ALPHA, shade & 0xFF);
            psp_set_args(ax_bundle_of(o), o, 0);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, k.builder, 5)) return;
        }
        // Closes the cycle: the callback runs `refresh`, which calls `check`, which calls this
        // builder again when the number has changed.
        psp_write32(d + DD_CALLBACK, k.refresh);
        // The tempo number records the opacity it was built with, so a later change can be seen.
        // The other kinds record their index, which tells the check whose value to read.
        if (k.source == Source::Tempo)
            psp_write8(d + DD_BYTE61, psp_read32(rec + play_context::play_state_record::FRAME_OPACITY) & 0xFF);
        else psp_write8(d + DD_BYTE60, index & 0xFF);
    }
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// Compares the shown value with the current one and rebuilds the digits when they differ. Skipping
// nine frames out of ten and unchanged values keeps the work small.
void check(const Kind& k) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctx = r[PSP_A0], d = r[PSP_A1];
    const uint32_t n = psp_read32(psp_read32(ctx + NC_PROGRESS) + 4);
    // With a frame count of 28 the results kind goes on, with 29 the counts kind and with 27 the
    // tempo kind. No call has been made yet, so ra is still the caller's and a plain return is
    // enough.
    if (n % 10 != k.frame) { psp_return(); return; }
    const uint32_t rec = psp_read32(ctx + NC_STATE), i = psp_read8(d + DD_BYTE60);
    uint32_t v = 0;
    bool rebuild = false;
    switch (k.source) {
        case Source::Results:
            // Takes the word at +8 of a 40-byte player record, so index 1 reads 48 bytes into the
            // results.
            v = psp_read32(rec + play_context::play_state_record::PLAYER_RESULTS + 8 + 40 * i);
            break;
        case Source::Counts:
            // The count is a halfword read as signed, so 0xFFFF is compared as -1 in 32 bits.
            v = psp_s16(psp_read16(rec + play_context::play_state_record::BEST_COMBO16 + 2 * i));
            break;
        case Source::Tempo:
            v = psp_read32(psp_read32(ctx + NC_CONTEXT) + play_context::play_context::TEMPO);
            // A change of opacity alone also forces a rebuild, because the builder is what applies
            // it to the digits.
            rebuild = psp_read8(d + DD_BYTE61) != psp_read32(rec + play_context::play_state_record::FRAME_OPACITY);
            break;
    }
    if (v != psp_read32(d + DD_VALUE)) rebuild = true;
    if (!rebuild) { psp_return(); return; }
    // The old display goes back as the one to build into, together with the new value and the
    // index read from it.
    psp_set_args(ctx, d, v, i);
    if (psp_call_fn_site(k.build_fn, k.check, 1)) return;
    psp_return_to(ra);
}

// The callback receives just the display in a0, while the check wants the number context first.
// The context is fetched from subobject slot 10 and the display moves to a1.
void refresh(const Kind& k) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_10), r[PSP_A0]);
    if (psp_call_fn_site(k.check_fn, k.refresh, 1)) return;
    psp_return_to(ra);
}

} // namespace

// Caches the addresses the number routines use. The subobject table and slot 7 are read now, not
// on use, so both must be filled before this runs, and it must run again if they change.
void psp_func_000878FC() {
    const uint32_t ctx = psp_cpu.gpr[PSP_A0], pc = ax_context();
    psp_write32(ctx + NC_CONTEXT, pc);
    psp_write32(ctx + NC_STATE, pc + PC_STATE);
    psp_write32(ctx + NC_SETTINGS, pc + PC_CONFIG);
    psp_write32(ctx + NC_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(ctx + NC_POOL, psp_read32(play_scene::globals::SUBOBJECT_TABLE));
    psp_write32(ctx + NC_PART1, psp_read32(play_scene::globals::SUBOBJECT_SLOT_7) + TH_PART1);
    psp_write32(ctx + NC_PART2, psp_read32(play_scene::globals::SUBOBJECT_SLOT_7) + TH_PART2);
    psp_return();
}

// The index into k_kinds picks the kind: 0 for results, 1 for counts, 2 for tempo. It must agree
// with the row that holds this routine's address.
void psp_func_000871F0() { build(k_kinds[0]); }
void psp_func_000873F8() { build(k_kinds[1]); }
void psp_func_000875F8() { build(k_kinds[2]); }
void psp_func_0008735C() { check(k_kinds[0]); }
void psp_func_00087564() { check(k_kinds[1]); }
void psp_func_0008776C() { check(k_kinds[2]); }
void psp_func_000873D0() { refresh(k_kinds[0]); }
void psp_func_000875D0() { refresh(k_kinds[1]); }
void psp_func_000877E8() { refresh(k_kinds[2]); }

// ---- the lane number display ------------------------------------------------------------

void psp_func_0008795C() {
    constexpr uint32_t kFn = 0x0008795C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctx = r[PSP_A0], value = r[PSP_A1];
    const uint32_t x = r[PSP_A2] & 0xFFFF, y = r[PSP_A3] & 0xFFFF;
    const float depth = psp_cpu.fpr[12];
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kRa, ra);
    // Every normal exit goes through here, so the frame is popped and v0 set in one place. An
    // unwinding exit returns directly and leaves the stack alone.
    auto leave = [&](uint32_t v0) {
        r[PSP_SP] += kFrame;
        r[PSP_V0] = v0;
        psp_return_to(ra);
    };
    const uint32_t part = psp_read32(ctx + NC_PART1);
    psp_set_args(part);
    if (psp_call_fn_site(psp_func_00088440, kFn, 1)) return;
    const uint32_t layer = psp_v0();
    psp_set_args(part);
    if (psp_call_site(play_params::LANE_NUMBER_DIGIT_ELEMENT, kFn, 2)) return;
    const uint32_t element = psp_v0();
    // The ninth argument of the digit call, passed on the stack because the eight registers are
    // taken.
    psp_write32(sp + 0, 0x41);
    if (psp_call_fn_site(psp_func_000864B4, kFn, 3, {ctx, 0, 0, value, 1, layer, element, 0x3D})) return;
    const uint32_t d = psp_v0();
    if (d == 0) { leave(0); return; }
    // This is the address of psp_func_000878D4, which realigns the digits with the anchor when the
    // callback runs.
    psp_write32(d + DD_CALLBACK, 0x000878D4);
    psp_set_args(psp_read32(ctx + NC_PART1));
    if (psp_call_fn_site(psp_func_00088440, kFn, 4)) return;
    const uint32_t frame_layer = psp_v0();
    psp_set_args(psp_read32(ctx + NC_PART1));
    if (psp_call_site(play_params::LANE_NUMBER_FRAME_ELEMENT, kFn, 5)) return;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kFn, 6,
                      {gfx_bundles::globals::LAYER_TABLE, 0, frame_layer, psp_v0(), 0x41, 0, 0, 0}))
        return;
    const uint32_t f = psp_v0();
    if (f == 0) {
        // The display is still returned, so the caller gets its digits even when the frame is
        // missing.
        ax_guard(AX_GUARD_NO_FRAME, "a lane number display without its frame object");
        leave(d);
        return;
    }
    psp_write16(f + gfx_display::display_object::FLAGS, 0x27);
    psp_write32(d + DD_FRAME, f);
    // Both pivot coordinates are the rectangle's size divided by 32: a width of 640 gives 20.
    psp_write16(f + gfx_display::display_object::PIVOT,
                (uint32_t)psp_quot((int32_t)psp_read32(f + gfx_display::display_object::RECT1_W), 32));
    psp_write16(f + gfx_display::display_object::PIVOT_Y,
                (uint32_t)psp_quot((int32_t)psp_read32(f + gfx_display::display_object::RECT1_H), 32));
    psp_write16(f + gfx_display::display_object::PLACE, x);
    psp_write16(f + gfx_display::display_object::PLACE_Y, y);
    psp_write16(f + gfx_display::display_object::VALUE, 0x3F);
    // The float argument is stored with its sign reversed as the frame's rotation.
    psp_write_f32(f + gfx_display::display_object::ROTATION, -depth);
    psp_set_args(ax_bundle_of(f), f, 0);
    if (psp_call_site(gfx_display::UPDATE_OBJECT, kFn, 7)) return;
    // Aligns the digits at once instead of waiting for the first callback. The frame must already
    // be stored in the display and updated, since the anchor is looked up through it.
    psp_set_args(ctx, d);
    if (psp_call_fn_site(psp_func_00087810, kFn, 8)) return;
    leave(d);
}

// Looks up child 0x200 of the frame object and lets each digit follow it. If there is no such
// child, the digits stay as they are.
void psp_func_00087810() {
    constexpr uint32_t kFn = 0x00087810;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], d = r[PSP_A1];
    const uint32_t f = psp_read32(d + DD_FRAME);
    psp_set_args(ax_bundle_of(f), f, 0x200, 0);
    if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, kFn, 1)) return;
    const uint32_t anchor = psp_v0();
    if (anchor != 0) {
        for (uint32_t i = 0; i < DD_SLOT_COUNT; ++i) {
            const uint32_t o = psp_read32(d + DD_SLOTS + 4 * i);
            if (o == 0) continue;
            psp_write16(o + gfx_display::display_object::FLAGS,
                        psp_read16(o + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_NO_STEP);
            // Copying the anchor's alpha on each run makes the digits fade along with the frame.
            psp_write8(o + gfx_display::display_object::ALPHA, psp_read8(anchor + gfx_display::display_object::ALPHA));
            // The anchor is the third argument here, where the anchored numbers pass 0 and rely on
            // the position they were built with.
            psp_set_args(ax_bundle_of(o), o, anchor);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, kFn, 2)) return;
        }
    }
    psp_return_to(ra);
}

// Turns the callback's single argument into the context and display pair that the alignment
// routine expects.
void psp_func_000878D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_10), r[PSP_A0]);
    if (psp_call_fn_site(psp_func_00087810, 0x000878D4, 1)) return;
    psp_return_to(ra);
}
