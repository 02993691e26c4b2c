// The effect objects that play flags call up on the gameplay's layer table
// (the flag marker, the wandering object and the table-driven objects),
// kept in the renderer's effect slots; the effect reset that empties them;
// the restart rotation that lets ten animated objects take turns; and the
// layer moves of the two characters of linked play.
//
// Table pass frame (192 bytes): the flag-object table's copy at +0, s0..s6
// at +160, ra at +188. The rotation runs in it and pops it.
#include "guest/play/draw/draw.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kTableFrame = 192, kTableSaves = 160, kTableRa = 188;
// The table's copy starts at the frame's bottom and must end before +160; a longer table would
// overwrite the saved registers when it is copied in.
static_assert(FLAG_OBJECT_ROWS * FLAG_OBJECT_ROW <= kTableSaves);
// Positions 0 to 7 are rows of the flag-object table, 8 is CHARACTER_B and 9 is CHARACTERS. The
// number serves both as the wrap of the cursor and as the limit on visits in one pass.
constexpr uint32_t kRotationObjects = 10;

bool linked_side(uint32_t st) {
    const uint32_t b = psp_read8(st + PSR_PLAY_STATE);
    return b == 1 || b == 2;
}

// The layer table holds 4-byte bundle pointers indexed by the object's own layer byte, so an
// object on layer 0x17 reads the entry at +0x5C. The object must not be 0.
uint32_t layer_bundle(uint32_t obj) {
    return psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * psp_read8(obj + gfx_display::display_object::LT_LAYER));
}

// PlayFlags_Test on the renderer; true when an unwind passes.
bool flag(uint32_t self, uint32_t k, uint32_t mask, uint32_t fn, uint32_t site, bool* set) {
    psp_set_args(self, k, mask);
    // On an unwind *set stays unwritten, so a caller has to return before it reads it.
    if (psp_call_fn_site(psp_func_00071A28, fn, site)) return true;
    *set = psp_cpu.gpr[PSP_V0] == 1;
    return false;
}

// layer_table_move with the default scales; *obj = the object it gives.
bool layer_move(uint32_t current, uint32_t layer, uint32_t element, uint32_t priority, uint32_t fn, uint32_t site,
                uint32_t* obj) {
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, current, layer, element);
    // psp_set_args fills a0 to a3; the fifth to seventh arguments travel in t0 to t2.
    psp_cpu.gpr[PSP_T0] = priority;
    psp_cpu.gpr[PSP_T1] = 0;
    psp_cpu.gpr[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, site)) return true;
    *obj = psp_cpu.gpr[PSP_V0];
    // An empty result is not an unwind: the function still answers false, and callers have to test
    // *obj for 0 before writing through it.
    if (*obj == 0) pd_guard(PD_GUARD_NO_OBJECT, "a layer move that gave no object");
    return false;
}

// Makes the slot's object when the slot is empty; a move that gives nothing
// leaves the slot empty.
bool ensure(uint32_t slot, uint32_t layer, uint32_t element, uint32_t priority, uint32_t flags, uint32_t draw,
            uint32_t fn, uint32_t site, uint32_t* made = nullptr) {
    // Cleared first, so that a non-zero *made means the object was created by this very call and
    // needs its first-time set-up.
    if (made) *made = 0;
    // A filled slot is left alone whatever layer and element are asked for; another object can
    // come in only after take_away has emptied the slot.
    if (psp_read32(slot) != 0) return false;
    uint32_t obj;
    if (layer_move(0, layer, element, priority, fn, site, &obj)) return true;
    if (obj == 0) return false;
    // The bits are added to those the move left in the object, while the draw value below replaces
    // what was there.
    psp_write16(obj + gfx_display::display_object::FLAGS, psp_read16(obj + gfx_display::display_object::FLAGS) | flags);
    psp_write16(obj + gfx_display::display_object::VALUE, draw);
    psp_write32(slot, obj);
    if (made) *made = obj;
    return false;
}

// Does nothing on an empty slot, so passes can call it each time their flag is down. The slot is
// zeroed only after the unlink has come back; an unwind leaves the pointer in place.
bool take_away(uint32_t slot, uint32_t fn, uint32_t site) {
    const uint32_t obj = psp_read32(slot);
    if (obj == 0) return false;
    psp_set_args(layer_bundle(obj), obj);
    if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, site)) return true;
    psp_write32(slot, 0);
    return false;
}

// The slot of a flag-object row, or 0 when the row names none of the fifteen.
uint32_t row_slot(uint32_t self, uint32_t row) {
    // The comparison is unsigned, so a negative index in the row is turned away as well.
    const uint32_t i = psp_read32(row + FOR_SLOT);
    if (i >= RD_SLOT_COUNT) {
        pd_guard(PD_GUARD_SLOT_INDEX, "a flag-object row naming a slot past the fifteen");
        return 0;
    }
    return self + RD_SLOTS + 4 * i;
}

} // namespace

// Unlinks the object of each effect slot, then hands two renderer ranges, the flag presets and the
// flag record to the same import with a zero and a byte count. The option slots come last and only
// under the conditions below.
void psp_func_00071EDC() {
    constexpr uint32_t fn = 0x00071EDC;
    uint32_t* r = psp_cpu.gpr;
    // Both registers are copied before the first call, since the calls reuse a0 and ra;
    // psp_return_to needs the caller's address at the end.
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    for (uint32_t i = 0; i < RD_SLOT_COUNT; ++i) {
        if (take_away(self + RD_SLOTS + 4 * i, fn, 1)) return;
        psp_preempt_check();
    }
    const uint32_t st = psp_read32(self + RD_STATE);
    if (psp_call_fn_site(psp_import_000E4838, fn, 2, {self + RD_CLEAR_A, 0, RD_CLEAR_A_BYTES, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 3, {self + RD_CLEAR_B, 0, RD_CLEAR_B_BYTES, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 4,
                         {st + play_context::play_state_record::FLAG_PRESETS, 0, 2 * PFR_SIZE, 0}))
        return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 5, {st + PSR_FLAG_RECORD, 0, PFR_SIZE, 0})) return;
    if (!linked_side(st)) {
        const uint32_t k = psp_read32(self + RD_CONFIG);
        // Outside linked play either condition is enough to empty both option slots: a non-zero
        // PCR_RESET_OPTIONS or a non-zero sub state. With both zero the slots keep their contents.
        if (psp_read32(k + PCR_RESET_OPTIONS) != 0 || psp_read8(st + PSR_SUB_STATE) != 0) {
            psp_write16(k + PCR_OPTION_SLOTS, play_context::play_config_record::OPTION_KIND_EMPTY);
            psp_write16(k + PCR_OPTION_SLOTS + play_context::play_config_record::OPTION_SLOT_STRIDE,
                        play_context::play_config_record::OPTION_KIND_EMPTY);
            // The halfword after each slot's kind is zeroed too, so an emptied slot keeps no
            // remainder of its former option.
            psp_write16(k + PCR_OPTION_SLOTS + 2, 0);
            psp_write16(k + PCR_OPTION_SLOTS + play_context::play_config_record::OPTION_SLOT_STRIDE + 2, 0);
        }
    }
    psp_return_to(ra);
}

PD_PIECE(00071F10)

void psp_func_00072090() {
    constexpr uint32_t fn = 0x00072090;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    // In linked play the marker slot is left as it is: nothing is made and nothing is taken away.
    if (linked_side(st)) { psp_return_to(ra); return; }
    int32_t i = (int32_t)psp_read32(psp_read32(self + RD_CONFIG) + PCR_PARAMETER_ROW);
    if (i >= 16 || i < 0) i = 0; // a row before the tables as well as past them
    const uint32_t slot = self + RD_MARKER_SLOT;
    bool set;
    // This flag is tested first and wins when both are raised: the marker then comes from layer
    // 0x17 and the high table. The 0x08000000 flag matters only while this one is down.
    if (flag(self, 0, 0x10000000, fn, 1, &set)) return;
    if (set) {
        // The element tables hold signed halfwords, so row 5 is read at +10 and widened with its
        // sign.
        if (ensure(slot, 0x17, psp_s16(psp_read16(MARKER_ELEMENTS_HIGH + 2 * (uint32_t)i)), 0x2C, 0x20E, 64, fn, 2)) return;
        psp_return_to(ra);
        return;
    }
    if (flag(self, 0, 0x08000000, fn, 3, &set)) return;
    if (set) {
        if (ensure(slot, 0x16, psp_s16(psp_read16(MARKER_ELEMENTS_LOW + 2 * (uint32_t)i)), 0x2C, 0x20E, 64, fn, 4)) return;
        psp_return_to(ra);
        return;
    }
    // Reached only with both flags down.
    if (take_away(slot, fn, 5)) return;
    psp_return_to(ra);
}

// While its flag is up the object takes a random sideways step on each pass; when the flag drops
// it is removed. RD_WANDER_X holds its distance from the screen centre in 1/32 pixels, so that
// steps smaller than a pixel add up.
void psp_func_000721EC() {
    constexpr uint32_t fn = 0x000721EC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], slot = self + RD_WANDER_SLOT;
    bool set;
    if (flag(self, 0, 0x80000000, fn, 1, &set)) return;
    if (!set) {
        if (take_away(slot, fn, 2)) return;
        psp_return_to(ra);
        return;
    }
    uint32_t made;
    if (ensure(slot, 0x18, 0, 0x33, 0x20E, 61, fn, 3, &made)) return;
    if (made != 0) {
        // Shifting up by 5 and dividing by 32 cancel out as long as the shift does not overflow,
        // so the start is minus the stored width: a width of 1600 starts at -1600.
        const uint32_t q = psp_read32(made + gfx_display::display_object::RECT1_W) << 5;
        psp_write32(self + RD_WANDER_X, (uint32_t)((int32_t)(0u - q) / 32));
    }
    // Read again from the slot, which covers an object made just now as well as an older one. If
    // the move gave nothing the slot is still 0, and the next pass tries again.
    const uint32_t obj = psp_read32(slot);
    if (obj == 0) { psp_return_to(ra); return; }
    const uint32_t w = psp_read32(obj + gfx_display::display_object::RECT1_W);
    // The right limit shrinks by twice the stored width: for 1600 it is 4224 - 3200 = 1024. The
    // left limit stays at -4224.
    const int32_t lim = 4224 - ((int32_t)(w << 5) >> 4);
    psp_set_args(sys::globals::RANDOM);
    if (psp_call_site(sys::RANDOM_NEXT, fn, 4)) return;
    // The remainder runs from 0 to 8, so the step below is -4 to 4 times the frame step. The
    // product wraps as unsigned and becomes negative again in the signed p.
    const uint32_t rr = r[PSP_V0] % 9;
    const uint32_t s = psp_read32(psp_read32(self + RD_PROGRESS) + data_progress::progress_model::FRAME_STEP);
    const uint32_t d = s * (rr - 4);
    int32_t p = (int32_t)(psp_read32(self + RD_WANDER_X) + d);
    psp_write32(self + RD_WANDER_X, (uint32_t)p);
    if (p < -4224 || p > lim) {
        // Taking off five steps undoes the one just made and goes four the other way. From -4200
        // with a frame step of 16 and rr = 0, d is -64 and p is -4264, past the limit; it becomes
        // -3944.
        p = (int32_t)((uint32_t)p - 5 * d);
        psp_write32(self + RD_WANDER_X, (uint32_t)p);
    }
    // The division drops the fraction towards zero, and 240 then moves the origin to the screen
    // centre: -3944 gives -123, and so 117.
    psp_write16(obj + gfx_display::display_object::PLACE, (uint32_t)(p / 32));
    psp_write16(obj + gfx_display::display_object::PLACE, psp_read16(obj + gfx_display::display_object::PLACE) + 240);
    psp_write32(obj + gfx_display::display_object::PARENT,
                psp_read32(play_scene::globals::SUBOBJECT_SLOT_5) + play_timed::timed_object_owner::HEADER);
    psp_return_to(ra);
}

// Raises or removes one object per table row, then passes control to the rotation, which reads the
// same stack copy of the table.
void psp_func_00072A64() {
    constexpr uint32_t fn = 0x00072A64;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0];
    psp_frame_enter(kTableFrame, 7, kTableSaves, kTableRa);
    const uint32_t sp = r[PSP_SP];
    r[PSP_S0] = self;
    psp_set_args(sp, FLAG_OBJECT_TABLE, FLAG_OBJECT_ROWS * FLAG_OBJECT_ROW);
    if (psp_call_site(crt::MEMCPY, fn, 1)) return;
    for (uint32_t k = 0; k < FLAG_OBJECT_ROWS; ++k) {
        const uint32_t row = sp + FLAG_OBJECT_ROW * k, slot = row_slot(self, row);
        if (slot != 0) {
            bool set;
            if (flag(self, 0, psp_read32(row + FOR_MASK0), fn, 2, &set)) return;
            // Either word can raise the object: the second mask is tried only when the first test
            // fails, and removal needs both to fail.
            if (!set && flag(self, 1, psp_read32(row + FOR_MASK1), fn, 3, &set)) return;
            if (set) {
                // The 0x0020 in these flags marks the new object as waiting, which is what the
                // rotation looks for before it starts one.
                if (ensure(slot, psp_read32(row + FOR_LAYER) & 0xFF, psp_read32(row + FOR_ELEMENT), 0x14, 0x220, 82, fn, 4))
                    return;
            } else if (take_away(slot, fn, 5)) {
                return;
            }
        }
        psp_preempt_check();
    }
    // These registers and s0 and sp are the rotation's input. The frame must still be standing
    // here, as the rotation reads the table copy in it.
    r[PSP_A0] = psp_read32(ROTATION_CURSOR);
    r[PSP_A1] = 0;
    r[PSP_A2] = ROTATION_CURSOR & 0xFFFF0000u;
    r[PSP_T0] = kRotationObjects;
    r[PSP_T1] = 8;
    r[PSP_T2] = 9;
    r[PSP_S5] = gfx_bundles::globals::LAYER_TABLE;
    r[PSP_S6] = 82;
    // The rotation pops this frame and returns to this function's caller, so nothing may be added
    // after the call.
    psp_func_00072B94();
}

PD_PIECE(00072AB8)

// Entered from the table pass with a0 = the cursor's value, a1 = the visits
// so far, a2 = the cursor's page, t0 = 10, s0 = the renderer, sp = its frame.
void psp_func_00072B94() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_S0], sp = r[PSP_SP], cursor = r[PSP_A2] + (ROTATION_CURSOR & 0xFFFF);
    const uint32_t st = psp_read32(self + RD_STATE);
    for (;;) {
        // The cursor may be stored as 10 after the last position; the remainder brings it back to
        // 0.
        const int32_t k = (int32_t)r[PSP_A0] % (int32_t)r[PSP_T0];
        // A remainder keeps the sign of a negative cursor, and such a k would address memory
        // before the table's copy.
        if (k < 0) {
            pd_guard(PD_GUARD_CURSOR, "a negative rotation cursor");
            break;
        }
        // Stored before the object is looked at, so a break below leaves the cursor on this object
        // and the next pass starts with it.
        psp_write32(cursor, (uint32_t)k);
        uint32_t obj = 0;
        if (k < 8) {
            const uint32_t slot = row_slot(self, sp + FLAG_OBJECT_ROW * (uint32_t)k);
            if (slot != 0) obj = psp_read32(slot);
        } else {
            obj = psp_read32(
                st +
                (k == 8 ? play_context::play_state_record::CHARACTER_B : play_context::play_state_record::CHARACTERS));
        }
        if (obj != 0) {
            const uint32_t flags = psp_read16(obj + gfx_display::display_object::FLAGS);
            // An object with 0x0800 is passed over. One with 0x0020 is waiting and gets its turn
            // now. One with neither 0x0020 nor 0x2000 is in the middle of its turn and holds the
            // cursor. One with 0x2000 has finished: it is set waiting again and the cursor moves
            // on.
            if (!(flags & 0x0800)) {
                if (flags & 0x0020) {
                    // The whole word is replaced, which also drops a 0x2000 left from the last
                    // turn; otherwise the new turn would end on the next pass. Setting POS back to
                    // START begins it anew.
                    psp_write16(obj + gfx_display::display_object::FLAGS, 0x0202);
                    psp_write32(obj + gfx_display::display_object::POS,
                                psp_read32(obj + gfx_display::display_object::START));
                    break;
                }
                if (!(flags & 0x2000)) break;
                psp_write16(obj + gfx_display::display_object::FLAGS, flags | 0x0220);
            }
        }
        psp_write32(cursor, (uint32_t)(k + 1));
        r[PSP_A1] += 1;
        // Ten visits see each position once, so a finished object with no others waiting is
        // started again only on the next pass.
        if (r[PSP_A1] >= r[PSP_T0]) break;
        r[PSP_A0] = (uint32_t)(k + 1);
        psp_preempt_check();
    }
    psp_frame_leave(kTableFrame, 7, kTableSaves, kTableRa);
    psp_return();
}

// ---- character layer moves -------------------------------------------------------

namespace {

// Element 0 keeps the new object in the state's field with the waiting flags, so the rotation can
// pick it up. Any other element sets 0x0800 among the flags and empties the field, so the rotation
// finds no object at that position.
void character_move(uint32_t fn, uint32_t field, uint32_t layer, uint32_t element) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    uint32_t obj;
    if (layer_move(psp_read32(st + field), layer, element, 20, fn, 1, &obj)) return;
    if (element == 0) {
        // Stored even when it is 0, so the field does not keep pointing at the object handed to
        // the move.
        psp_write32(st + field, obj);
        if (obj != 0) {
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) | 0x0220);
            psp_write16(obj + gfx_display::display_object::VALUE, 82);
        }
    } else {
        if (obj != 0) {
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) | 0x0A02);
            psp_write16(obj + gfx_display::display_object::VALUE, 82);
        }
        psp_write32(st + field, 0);
    }
    psp_return_to(ra);
}

} // namespace

void psp_func_000734C8() { character_move(0x000734C8, play_context::play_state_record::CHARACTERS, 0x22, 0); }
void psp_func_00073454() { character_move(0x00073454, play_context::play_state_record::CHARACTER_B, 0x23, 0); }
void psp_func_000733F0() { character_move(0x000733F0, play_context::play_state_record::CHARACTERS, 0x22, 1); }
void psp_func_0007338C() { character_move(0x0007338C, play_context::play_state_record::CHARACTER_B, 0x23, 1); }
