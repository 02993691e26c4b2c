// The spawn of one timed object: a pool element, its look, its display
// object on the LayerTable, the lane shift, the column placement, the
// play-flag modifiers of its size and accents and the motion set-up.
#include "guest/play/timed/timed.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

namespace {

// Frame (16 bytes): the {x, y} scratch record of the lane shift's lookup at +0.
constexpr uint32_t kFrame = 16;

// O to slot are the routine's arguments. The rest start at zero and are filled as the spawn
// proceeds: R, C and K once an element is held, D and row by the branch that picks the look.
struct Spawn {
    uint32_t O, kind, lane, column, now, due, slot;
    uint32_t R, C, K, e, D, row;
};

// The return value only reports a passing unwind; the answer to the test goes through set, which
// is left alone on an unwind. Callers must check the return value first.
bool flag(const Spawn& s, uint32_t mask, uint32_t site, bool* set) {
    if (tm_flag_test(s.O, 0, mask, TM_SPAWN, site)) return true;
    *set = psp_v0() != 0;
    return false;
}
void or_flags(uint32_t e, uint32_t bits) { psp_write32(e + TO_FLAGS, psp_read32(e + TO_FLAGS) | bits); }
// The factors multiply the scale already there, so several modifiers on one object add up.
void scale(uint32_t D, float x, float y) {
    psp_write_f32(D + gfx_display::display_object::SCALE, psp_read_f32(D + gfx_display::display_object::SCALE) * x);
    psp_write_f32(D + gfx_display::display_object::SCALE_Y, psp_read_f32(D + gfx_display::display_object::SCALE_Y) * y);
}
bool draw(uint32_t lo, uint32_t hi, uint32_t site) {
    psp_set_args(sys::globals::RANDOM, lo, hi);
    return psp_call_site(sys::RANDOM_RANGE, TM_SPAWN, site);
}

// The size group (before the motion set-up).
bool size_group(const Spawn& s) {
    // The four tests are independent. With 0x20 and 0x2000 both set, a scale of 1 ends at 0.65 *
    // 0.5 = 0.325 across and 0.8 * 0.5 = 0.4 down.
    bool set = false;
    if (flag(s, 0x20, 20, &set)) return true;
    if (set) {
        or_flags(s.e, TF_SIZE_A);
        scale(s.D, 0.65f, 0.8f);
    }
    if (flag(s, 0x40, 21, &set)) return true;
    if (set) {
        or_flags(s.e, TF_SIZE_B);
        scale(s.D, 1.8f, 1.8f);
    }
    if (flag(s, 0x2000, 22, &set)) return true;
    if (set) {
        or_flags(s.e, TF_SIZE_C);
        scale(s.D, 0.5f, 0.5f);
    }
    if (flag(s, 0x200, 23, &set)) return true;
    if (set) {
        or_flags(s.e, TF_PERCENT);
        // Width and height are drawn separately as percentages that fit a byte, so 150 scales by
        // 1.5. Each result is stored before the next draw replaces V0.
        if (draw(50, 200, 24)) return true;
        psp_write8(s.e + TO_XPCT, psp_v0());
        if (draw(50, 200, 25)) return true;
        psp_write8(s.e + TO_YPCT, psp_v0());
        scale(s.D, (float)psp_read8(s.e + TO_XPCT) / 100.0f, (float)psp_read8(s.e + TO_YPCT) / 100.0f);
    }
    return false;
}

// The accent group (after the motion set-up) with the look flags of the row.
bool accent_group(const Spawn& s, uint32_t look_flags) {
    // Look bit 0x2 is enough by itself, while 0x4 counts only if the configuration byte is 0.
    if (look_flags & 0x2) or_flags(s.e, TF_PULSE);
    else if ((look_flags & 0x4) && psp_read8(s.C + play_context::play_config_record::SPAWNER_BYTE) == 0)
        or_flags(s.e, TF_PULSE);
    bool set = false;
    if (flag(s, 0x20000, 30, &set)) return true;
    if (set) {
        // TF_PULSE_X replaces TF_PULSE, so this has to come after the look flags have had their
        // chance to set it.
        or_flags(s.e, TF_PULSE_X);
        psp_write32(s.e + TO_FLAGS, psp_read32(s.e + TO_FLAGS) & ~TF_PULSE);
    }
    static constexpr uint32_t kPlain[][2] = {{0x40000, TF_SPIN}, {0x80000, TF_SWAY}, {0x100000, TF_CIRCLE}, {0x200000, TF_BOUNCE}};
    uint32_t site = 31;
    // The site number rises with each row, giving 31 to 34, so the order of the table is tied to
    // those numbers.
    for (const auto& m : kPlain) {
        if (flag(s, m[0], site++, &set)) return true;
        if (set) or_flags(s.e, m[1]);
    }
    if (flag(s, 0x400000, 35, &set)) return true;
    if (set) {
        // One of three motions is picked and added to those set above; if that one is already set,
        // nothing changes.
        if (draw(0, 2, 36)) return true;
        const uint32_t pick = psp_v0();
        if (pick == 0) or_flags(s.e, TF_SWAY);
        else if (pick == 1) or_flags(s.e, TF_CIRCLE);
        else if (pick == 2) or_flags(s.e, TF_BOUNCE);
    }
    return false;
}

// The column placement, then the motion set-up; true when an unwind passes.
bool place(const Spawn& s, uint32_t site) {
    psp_set_args(s.O, s.D, s.column);
    return psp_call_site(TM_PLACE_COLUMN, TM_SPAWN, site);
}
bool motion(const Spawn& s, uint32_t kind, uint32_t site) {
    return psp_call_site(TM_MOTION_SETUP, TM_SPAWN, site, {s.O, s.e, s.lane, s.column, s.now, s.due, s.slot, kind});
}
// Must run before the motion set-up, which takes the display object from the element's OBJECT
// field.
void link(const Spawn& s) {
    psp_write32(s.e + play_scene::play_element::OBJECT, s.D);
    psp_write32(s.e + play_scene::play_element::UPDATE, play_scene::SORTED_INSERT_ROUTINE);
}
bool layer_place(uint32_t layer, uint32_t element, uint32_t priority, uint32_t site) {
    psp_set_arg_list({gfx_bundles::globals::LAYER_TABLE, 0, layer, psp_s16(element), priority, 0, 0, 0});
    return psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, TM_SPAWN, site);
}

// The kind-1 object: a variant of its own, no look row and no modifiers.
bool kind1(Spawn& s) {
    const uint32_t P = psp_read32(PLAY_CONTEXT_PTR);
    const int32_t n = (int32_t)psp_read32(P + play_context::play_context::TAIL_LINK_WORD_A);
    const uint32_t x = psp_read32(P + play_context::play_context::TAIL_LINK_WORD_B);
    // The index lives in guest memory and carries over from spawn to spawn. It wraps at n and
    // steps over x: with n = 4 and x = 2, a stored 2 becomes 3; with x = 3, a stored 3 becomes 4
    // and wraps to 0.
    uint32_t i = psp_read8(TM_VARIANT_INDEX);
    if (!((int32_t)i < n)) {
        i = 0;
        psp_write8(TM_VARIANT_INDEX, i);
    }
    if (i == x) {
        i += 1;
        psp_write8(TM_VARIANT_INDEX, i);
        if (!((int32_t)i < n)) {
            i = 0;
            psp_write8(TM_VARIANT_INDEX, i);
        }
    }
    const uint32_t v = psp_read8(s.R + play_context::play_state_record::VARIANT_BYTES + i);
    // A table row is 18 bytes, nine columns of two, so variant 2 with column 4 is read at offset
    // 44.
    if (layer_place(17, psp_read16(TM_VARIANT_ELEMENTS + 18 * i + 2 * s.column), 0x46, 40)) return true;
    s.D = psp_v0();
    psp_write8(s.e + TO_VARIANT, i);
    // The stored index moves on even if no display object came back. It may now equal n, which the
    // test at the top wraps on the next spawn.
    psp_write8(TM_VARIANT_INDEX, i + 1);
    // False means that no unwind is passing, so the caller goes on to its common exit.
    if (s.D == 0) return false;
    scale(s.D, 1.25f, 1.25f);
    // Start and end get the same value, so the range has no length; a variant byte of 3 gives 384
    // for both.
    psp_write32(s.D + gfx_display::display_object::START, v * 128);
    psp_write32(s.D + gfx_display::display_object::END, v * 128);
    psp_write8(s.e + TO_KIND, 1);
    psp_write8(s.e + TO_TARGET, s.column);
    if (place(s, 41)) return true;
    psp_write16(s.e + TO_X, psp_read16(s.D + gfx_display::display_object::PLACE));
    link(s);
    return motion(s, 1, 42);
}

} // namespace

// Takes an element, chooses a look by state and kind, then places, links, sizes, sets in motion
// and accents it. It returns the element in V0, or 0 for a refused column or an empty pool.
void psp_func_0006D940() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    Spawn s{};
    s.O = r[PSP_A0];
    s.kind = r[PSP_A1] & 0xFF;
    s.lane = r[PSP_A2];
    s.column = r[PSP_A3];
    s.now = r[PSP_T0];
    s.due = r[PSP_T1];
    s.slot = r[PSP_T2];
    // The column is unsigned here, so a negative value is also too large. The refusal comes before
    // the stack frame and the pool, which leaves nothing to undo.
    if (s.column >= TM_COLUMNS) {
        tm_guard(TM_GUARD_COLUMN, "a column outside 0..8; nothing spawned");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_SP] -= kFrame;
    const uint32_t scratch = r[PSP_SP];
    r[PSP_A0] = psp_read32(s.O + OW_POOL);
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, TM_SPAWN, 1)) return;
    s.e = psp_v0();
    if (s.e == 0) goto done;
    s.R = psp_read32(s.O + OW_STATE);
    s.C = psp_read32(s.O + OW_CONFIG);
    s.K = psp_read32(s.R + play_context::play_state_record::FLAG_RECORD);

    if (psp_read8(s.R + TP_PLAY_STATE) == TM_STATE_TWO_SLOT) {
        const uint32_t type = psp_read8(s.C + play_context::play_config_record::SLOT_TYPE + s.slot);
        // Two-slot looks use rows from 16 up; the row is needed at the end, where its flag byte
        // feeds the accents.
        s.row = 16 + type;
        if (type == 2) {
            const uint32_t element = psp_read16(TM_SLOT_ELEMENTS + 18 * psp_read32(s.C + TR_STYLE) + 2 * s.column);
            // Each slot has its own layer: slot 0 uses 18 and slot 1 uses 19.
            if (layer_place((s.slot + 18) & 0xFF, element, 0x47, 2)) return;
            s.D = psp_v0();
            if (s.D == 0) goto done;
            scale(s.D, 0.9f, 0.9f);
            psp_write16(s.D + gfx_display::display_object::FLAGS_HIGH,
                        psp_read16(s.D + gfx_display::display_object::FLAGS_HIGH) | 0x1);
        } else {
            psp_set_args(0, s.column, type);
            if (psp_call_site(play_scene::SPAWN_LANE_EFFECT, TM_SPAWN, 3)) return;
            s.D = psp_v0();
            if (s.D == 0) goto done;
        }
        psp_write8(s.e + TO_TARGET, s.column);
        psp_write16(s.e + TO_LOOK, s.K);
    } else if (s.kind == 1) {
        if (kind1(s)) return;
        goto done;
    } else {
        if (s.kind == 2) {
            s.row = 10;
            psp_write8(s.e + TO_KIND, 2);
        } else if (s.K != 0) {
            psp_set_args(TM_LOOKS, s.K, TM_LOOK_SEARCH_BYTES);
            if (psp_call_site(inlined::INDEX_BY_KEY, TM_SPAWN, 4)) return;
            s.row = psp_v0();
        } else {
            static constexpr uint32_t kLookFlags[][2] = {
                {0x800000, 11}, {0x80000, 12}, {0x100000, 13}, {0x200000, 14}, {0x400000, 15}};
            s.row = 0xFFFFFFFF;
            uint32_t site = 5;
            // The first flag that is set decides the row and ends the search, so the order of the
            // table is a priority. If none is set, the row is looked up with key 0.
            for (const auto& m : kLookFlags) {
                bool set = false;
                if (flag(s, m[0], site++, &set)) return;
                if (set) {
                    s.row = m[1];
                    break;
                }
            }
            if (s.row == 0xFFFFFFFF) {
                psp_set_args(TM_LOOKS, 0, TM_LOOK_SEARCH_BYTES);
                if (psp_call_site(inlined::INDEX_BY_KEY, TM_SPAWN, 10)) return;
                s.row = psp_v0();
            }
        }
        psp_write8(s.e + TO_TARGET, s.column);
        psp_write16(s.e + TO_LOOK, s.K);
        // The word at +4 of the look row is the address of the routine that makes the display
        // object, and it is called through that address.
        const uint32_t look = psp_read32(TM_LOOKS + TM_LOOK_ROW * s.row + 4);
        bool shift = false;
        if (flag(s, 0x800000, 11, &shift)) return;
        psp_set_args(0, psp_s16(s.column));
        if (psp_call_site(look, TM_SPAWN, 12)) return;
        s.D = psp_v0();
        if (s.D == 0) goto done;
        if (shift) {
            // The lane selects a target column, whose x is looked up through the scratch record on
            // the stack and kept in TO_SHIFT_X until the placement is done.
            const uint32_t t = psp_read32(s.R + play_context::play_state_record::TARGET_COLUMNS + 4 * s.lane);
            psp_write8(s.e + TO_TARGET, t);
            psp_write32(scratch, 0);
            psp_set_args(tm_layer_bundle(s.D), psp_read32(s.R + play_context::play_state_record::FRAME_ROOT),
                         psp_s16(psp_read16(TM_COLUMN_ENTRIES + 2 * t)), scratch);
            r[PSP_T0] = 0;
            if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, TM_SPAWN, 13)) return;
            psp_write16(s.e + TO_SHIFT_X, psp_read16(scratch));
            or_flags(s.e, TF_SHIFT);
        }
    }

    if (s.K == 46) or_flags(s.e, TF_LOOK46);
    if (place(s, 14)) return;
    psp_write16(s.e + TO_X, psp_read16(s.D + gfx_display::display_object::PLACE));
    {
        // The braces matter: C++ does not let the jumps to done pass the initialisation of a
        // variable that is still in scope there.
        bool shift = false;
        if (flag(s, 0x800000, 15, &shift)) return;
        if (shift) {
            // The two x values trade places, and the order counts because the second line
            // overwrites what the first reads. With own column at 100 and target at 180, TO_X ends
            // as 180 and TO_SHIFT_X as 100.
            psp_write16(s.e + TO_X, psp_read16(s.e + TO_SHIFT_X));
            psp_write16(s.e + TO_SHIFT_X, psp_read16(s.D + gfx_display::display_object::PLACE));
        }
    }
    link(s);
    // Size comes before motion because the motion set-up records the scale as the base size.
    if (size_group(s)) return;
    if (motion(s, s.kind, 16)) return;
    if (accent_group(s, psp_read8(TM_LOOKS + TM_LOOK_ROW * s.row + 8))) return;

// A held element without a display object also leaves here, and the element is still returned.
done:
    r[PSP_SP] += kFrame;
    r[PSP_V0] = s.e;
    psp_return_to(ra);
}
