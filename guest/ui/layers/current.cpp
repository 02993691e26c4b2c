// Operations on the current object: restarts, hide and rewind, the
// animation-id lookup, part-entry switches, priority and the show switch,
// state tests and placement accessors, part entries and their placement,
// the part position and the layer rectangle.
#include "guest/ui/layers/layers.h"
#include "guest/gfx/display/exports.h"

namespace {

// The current object's DisplayObject; on a refusal the function returns
// with v0 = `fallback` (when `set_v0`).
bool current_or_return(uint32_t m, LmCurrent* c, bool set_v0 = false, uint32_t fallback = 0) {
    // On false the guest return has already been made, so the caller must do nothing more than
    // return. Without `set_v0`, v0 keeps whatever it held.
    if (lm_current(m, c)) return true;
    if (set_v0) psp_cpu.gpr[PSP_V0] = fallback;
    psp_return();
    return false;
}

// The current layer's bundle, read afresh.
uint32_t current_bundle(uint32_t m) {
    // The current index is a signed 16-bit value into an array of 4-byte pointers, so index 2
    // reads MGR_LAYERS + 8. Nothing here checks it: use this only after lm_current has accepted
    // the manager.
    return lm_bundle(psp_read32(m + MGR_LAYERS + 4u * (uint32_t)(int16_t)psp_read16(m + MGR_CURRENT)));
}
// Walks the same way to the layer, then reads the object it has as current. It is read again for
// each use, because a call in between may have changed it.
uint32_t current_object(uint32_t m) {
    return psp_read32(psp_read32(m + MGR_LAYERS + 4u * (uint32_t)(int16_t)psp_read16(m + MGR_CURRENT)) +
                      LAYER_CURRENT);
}

// The restarts on a frame range: 40 in the drawing word, the flag word from
// three switches, the range, then placing.
enum class Source { index, group };

// Restarts the current object on part of its frames. With Source::index, a1 is an animation index
// whose range the display code supplies; with Source::group, it is the number of a block of four
// frames. The remaining arguments switch looping, reverse play and a hidden start.
void restart_on(uint32_t fn, Source src) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], a1 = r[PSP_A1], loop = r[PSP_A2], back = r[PSP_A3], option = r[PSP_T0];
    const uint32_t ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    // A negative index is how a failed lookup arrives from psp_func_0003CF64. It is turned away
    // before sp or any field of the object has changed.
    if (src == Source::index && (int32_t)a1 < 0) {
        lm_guard(LM_GUARD_NO_ANIMATION, "an animation the part does not list");
        psp_return();
        return;
    }
    // Room for the frame range. From here on the only early returns are unwinds, so no other path
    // has to give the 16 bytes back.
    r[PSP_SP] -= 16;
    const uint32_t pair = r[PSP_SP];
    psp_write16(c.display + gfx_display::display_object::VALUE, 40);
    const LmBit bits[3] = {{gfx_display::display_object::FLAG_LOOP, loop},
                           {gfx_display::display_object::FLAG_REVERSE, back},
                           {gfx_display::display_object::FLAG_START_HIDDEN, option}};
    uint32_t flags;
    // The word is built up from 3 and not from the object's present flags, so bits set earlier are
    // dropped. The next site number is 5 because three switches take up the numbers between; with
    // one switch, psp_func_0003C54C goes on at 3.
    if (lm_build16(fn, 1, 3, bits, 3, &flags)) return;
    psp_write16(c.display + gfx_display::display_object::FLAGS, flags);
    uint32_t first, last;
    if (src == Source::index) {
        if (psp_call_site(gfx_display::PART_FRAME_RANGE, fn, 5, {current_bundle(m), c.display, a1, pair, 0, 0})) return;
        // The callee fills two signed halfwords, the first and the last frame.
        first = psp_s16(psp_read16(pair));
        last = psp_s16(psp_read16(pair + 2));
    } else {
        // Group 5 covers frames 20 to 23: 4 * 5 = 20, and 20 | 3 = 23. Both are cut to signed 16
        // bits.
        first = psp_s16(4u * a1);
        last = psp_s16(first | 3);
    }
    if (psp_call_site(gfx_display::SET_FRAME_RANGE, fn, 6, {current_bundle(m), c.display, first, last, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003BF14, fn, 7, {m, current_object(m), 0, 0, 0, 0})) return;
    r[PSP_SP] += 16;
    psp_return_to(ra);
}

} // namespace

// ---- animation control -------------------------------------------------------------

void psp_func_0003C354() {
    constexpr uint32_t fn = 0x3C354;
    uint32_t* r = psp_cpu.gpr;
    // Restarts the current object over its whole range. Unlike the ranged restarts there is no
    // animation argument, so the three switches sit in a1 to a3. Here too the flag word starts
    // from 3 and loses its earlier bits.
    const uint32_t m = r[PSP_A0], a1 = r[PSP_A1], a2 = r[PSP_A2], a3 = r[PSP_A3], ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    const LmBit bits[3] = {{gfx_display::display_object::FLAG_LOOP, a1},
                           {gfx_display::display_object::FLAG_REVERSE, a2},
                           {gfx_display::display_object::FLAG_START_HIDDEN, a3}};
    uint32_t flags;
    if (lm_build16(fn, 1, 3, bits, 3, &flags)) return;
    psp_write16(c.display + gfx_display::display_object::FLAGS, flags);
    psp_write16(c.display + gfx_display::display_object::VALUE, 40);
    if (psp_call_site(gfx_display::SET_WHOLE_RANGE, fn, 5, {current_bundle(m), c.display, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003BF14, fn, 6, {m, current_object(m), 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Hides the current object and rewinds it to its whole range. FLAG_NO_CHILDREN and OBJ_SHOWN have
// to change together, as in psp_func_0003C81C. The object is then updated directly with its
// parent, not through psp_func_0003BF14 as the restarts do.
void psp_func_0003C54C() {
    constexpr uint32_t fn = 0x3C54C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    const LmBit bit = {gfx_display::display_object::FLAG_NO_CHILDREN, 1};
    uint32_t flags;
    if (lm_build16(fn, 1, 3, &bit, 1, &flags)) return;
    psp_write16(c.display + gfx_display::display_object::FLAGS, flags);
    psp_write32(current_object(m) + OBJ_SHOWN, 0);
    psp_write16(c.display + gfx_display::display_object::VALUE, 40);
    if (psp_call_site(gfx_display::SET_WHOLE_RANGE, fn, 3, {current_bundle(m), c.display, 0, 0, 0, 0})) return;
    psp_set_arg_list(
        {current_bundle(m), c.display, psp_read32(c.display + gfx_display::display_object::PARENT), 0, 0, 0});
    if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, 4)) return;
    psp_return_to(ra);
}

void psp_func_0003C630() {
    constexpr uint32_t fn = 0x3C630;
    uint32_t* r = psp_cpu.gpr;
    // Turns an animation id into the part's index for it, left in v0; a negative value means not
    // found, and so does the -1 given when there is no current object.
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c, true, 0xFFFFFFFF)) return;
    // Each id is tried as given and with 0x180 set, then both again after a rewind. For id 5 the
    // order is 0x005, 0x185, 0x005, 0x185.
    const uint32_t ids[4] = {id, id | 0x180, id, id | 0x180};
    for (uint32_t k = 0; k < 4; ++k) {
        // The rewind runs once, between the two rounds. It hides the object and resets its flags,
        // so a lookup that misses twice is not free of side effects.
        if (k == 2) {
            if (psp_call_fn_site(psp_func_0003C54C, fn, 3, {m, 0, 0, 0, 0, 0})) return;
        }
        psp_set_arg_list({current_bundle(m), c.display, ids[k], 0, 0, 0});
        // The sites run 1, 2, 4, 5, as number 3 belongs to the rewind.
        if (psp_call_site(gfx_display::PART_INDEX_OF_LABEL, fn, k < 2 ? 1 + k : 2 + k)) return;
        if ((int32_t)psp_v0() >= 0 || k == 3) break;
    }
    psp_return_to(ra);
}

// Shows or hides one part entry of the current object, chosen by its number n, whose label id is n
// + 0x200: entry 3 is looked up as 0x203. The lookup may rewind and hide the object itself when
// the label is missing at first.
void psp_func_0003C764() {
    constexpr uint32_t fn = 0x3C764;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], n = r[PSP_A1], shown = r[PSP_A2], ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    if (psp_call_fn_site(psp_func_0003C630, fn, 1, {m, n + 0x200, 0, 0, 0, 0})) return;
    if (psp_call_site(gfx_display::FIND_CHILD_BY_PART, fn, 2,
                      {current_bundle(m), c.display, psp_s16(psp_v0()), 0, 0, 0})) return;
    // No entry means nothing to switch, and the call ends quietly.
    if (const uint32_t entry = psp_v0()) {
        // The flag stands for hidden, so it is the inverse of `shown`. The word is built from the
        // entry's own flags, which keeps its other bits.
        const LmBit bit = {gfx_display::child_element::FLAG_HIDDEN, shown == 0 ? 1u : 0u};
        uint32_t flags;
        if (lm_build16(fn, 3, psp_read16(entry + gfx_display::child_element::FLAGS), &bit, 1, &flags)) return;
        psp_write16(entry + gfx_display::child_element::FLAGS, flags);
    }
    psp_return_to(ra);
}

// ---- priority and the show switch --------------------------------------------------------

void psp_func_0003C4FC() {
    uint32_t* r = psp_cpu.gpr;
    // Only the low 16 bits of the priority count: 0x12345 is passed on as 0x2345.
    const uint32_t m = r[PSP_A0], priority = r[PSP_A1] & 0xFFFF, ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    if (psp_call_site(gfx_display::SET_PRIORITY, 0x3C4FC, 1,
                      {lm_bundle(c.layer), c.display, priority, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Switches the current object on or off without touching its frames. The flag word is built from
// the present one, so other bits survive, unlike in the restarts.
void psp_func_0003C81C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], shown = r[PSP_A1], ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    const LmBit bit = {gfx_display::display_object::FLAG_NO_CHILDREN, shown == 0 ? 1u : 0u};
    uint32_t flags;
    if (lm_build16(0x3C81C, 1, psp_read16(c.display + gfx_display::display_object::FLAGS), &bit, 1, &flags)) return;
    psp_write16(c.display + gfx_display::display_object::FLAGS, flags);
    // Stored as passed, not reduced to 0 or 1, so readers should test it against 0 only.
    psp_write32(current_object(m) + OBJ_SHOWN, shown);
    psp_return_to(ra);
}

// ---- state tests and placement accessors ---------------------------------------------------

namespace {

// A flag test; without a current object nothing runs: done, not looping.
void flag_test(uint32_t fn, bool done_too) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(r[PSP_A0], &c, true, done_too ? 1 : 0)) return;
    uint32_t flags;
    // With no switches to apply, the flags are simply read through the builder.
    if (lm_build16(fn, 1, psp_read16(c.display + gfx_display::display_object::FLAGS), nullptr, 0, &flags)) return;
    // The loop flag counts in both tests, while the finished flag counts only with `done_too`. A
    // looping object is thus reported as done although its finished flag may be clear.
    r[PSP_V0] = ((done_too && (flags & gfx_display::display_object::FLAG_FINISHED)) ||
                 (flags & gfx_display::display_object::FLAG_LOOP))
        ? 1
        : 0;
    psp_return_to(ra);
}

} // namespace

void psp_func_0003C42C() { flag_test(0x3C42C, true); }
// 1 only for a looping object; with no current object the answer is 0, where the test above gives
// 1.
void psp_func_0003C4A0() { flag_test(0x3C4A0, false); }

// Sets the place of the current object from the low 16 bits of a1 and a2. Without a current object
// this and the accessors below do nothing and raise no guard of their own.
void psp_func_0003C91C() {
    LmCurrent c;
    if (lm_current(psp_cpu.gpr[PSP_A0], &c)) {
        psp_write16(c.display + gfx_display::display_object::PLACE, psp_cpu.gpr[PSP_A1]);
        psp_write16(c.display + gfx_display::display_object::PLACE_Y, psp_cpu.gpr[PSP_A2]);
    }
    psp_return();
}

// Moves the first place coordinate by a1 and leaves PLACE_Y alone. The sum is stored in 16 bits
// and wraps: 0xFFF0 + 0x20 becomes 0x0010.
void psp_func_0003C9BC() {
    LmCurrent c;
    if (lm_current(psp_cpu.gpr[PSP_A0], &c))
        psp_write16(c.display + gfx_display::display_object::PLACE,
                    psp_read16(c.display + gfx_display::display_object::PLACE) + psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Reads the position from the object's matrix, not from the place fields that the setter writes.
// The value is divided by 16 and cut toward zero: 100.0 gives 6 and -40.0 gives -2. Without a
// current object `out` is not written, so the caller should fill it beforehand.
void psp_func_0003C950() {
    LmCurrent c;
    if (lm_current(psp_cpu.gpr[PSP_A0], &c)) {
        const uint32_t out = psp_cpu.gpr[PSP_A1];
        psp_write16(out, psp_trunc_w_s(psp_read_f32(c.display + gfx_display::display_object::MATRIX_X) * 0.0625f));
        psp_write16(out + 2, psp_trunc_w_s(psp_read_f32(c.display + gfx_display::display_object::MATRIX_Y) * 0.0625f));
    }
    psp_return();
}

// The two factors arrive in the float argument registers f12 and f13, not in a1 and a2.
void psp_func_0003C9EC() {
    LmCurrent c;
    if (lm_current(psp_cpu.gpr[PSP_A0], &c)) {
        psp_write_f32(c.display + gfx_display::display_object::SCALE, psp_cpu.fpr[12]);
        psp_write_f32(c.display + gfx_display::display_object::SCALE_Y, psp_cpu.fpr[13]);
    }
    psp_return();
}

// Multiplies the present scale, so repeated calls build up. SCALE_Y is not changed.
void psp_func_0003CA10() {
    LmCurrent c;
    if (lm_current(psp_cpu.gpr[PSP_A0], &c))
        psp_write_f32(c.display + gfx_display::display_object::SCALE,
                      psp_read_f32(c.display + gfx_display::display_object::SCALE) * psp_cpu.fpr[12]);
    psp_return();
}

// Only the low byte of a1 is stored.
void psp_func_0003CA38() {
    LmCurrent c;
    if (lm_current(psp_cpu.gpr[PSP_A0], &c))
        psp_write8(c.display + gfx_display::display_object::ALPHA, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Takes the object in a1 directly, so the manager and its current layer play no part. A null
// object gives 0 and a guard.
void psp_func_0003CABC() {
    const uint32_t obj = psp_cpu.gpr[PSP_A1];
    psp_cpu.gpr[PSP_V0] = obj ? psp_read32(obj + OBJ_DO) : 0;
    if (obj == 0) lm_guard(LM_GUARD_NO_OBJECT, "no object for its display object");
    psp_return();
}

// ---- part entries and their placement --------------------------------------------------------

void psp_func_0003CA5C() {
    uint32_t* r = psp_cpu.gpr;
    // Finds an entry of the current object by label. The label is passed on as a signed 16-bit
    // value and the mode as an unsigned one; 0 comes back without a current object.
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], mode = r[PSP_A2] & 0xFFFF, ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c, true, 0)) return;
    if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, 0x3CA5C, 1,
                      {lm_bundle(c.layer), c.display, psp_s16(id), mode, 0, 0})) return;
    psp_return_to(ra);
}

// Finds a part entry by index in any object, not just the current one. The layer, and with it the
// bundle, comes from the object's own OBJ_LAYER.
void psp_func_0003CAC4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], obj = r[PSP_A1], index = psp_s16(r[PSP_A2]), ra = r[PSP_RA];
    // Each step gives 0 when the one before it did, so the single test of `layer` below covers a
    // null object, a missing display object and a refused layer. The guard here is raised only for
    // the first two.
    const uint32_t d = obj ? psp_read32(obj + OBJ_DO) : 0;
    const uint32_t layer = d ? lm_layer(m, psp_read16(obj + OBJ_LAYER)) : 0;
    if (layer == 0) {
        if (d == 0) lm_guard(LM_GUARD_NO_OBJECT, "an entry of no display object");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (psp_call_site(gfx_display::FIND_CHILD_BY_PART, 0x3CAC4, 1, {lm_bundle(layer), d, index, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Gives the depth of the bundle that the object's layer uses, or 0 for a null object or a layer
// that lm_layer refuses.
void psp_func_0003CB1C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A1];
    const uint32_t layer = obj ? lm_layer(r[PSP_A0], psp_read16(obj + OBJ_LAYER)) : 0;
    r[PSP_V0] = layer ? psp_read32(lm_bundle(layer) + gfx_bundles::graphics_bundle::DEPTH) : 0;
    psp_return();
}

// Reads the placement of a part entry into a 32-byte record of seven floats and a colour, and
// hides the entry as it does so. A caller that wants only the position, such as psp_func_0003CD90,
// hides the entry too.
void psp_func_0003CB4C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t out = r[PSP_A1], entry = r[PSP_A2], ra = r[PSP_RA];
    if (entry == 0) {
        lm_guard(LM_GUARD_NO_ENTRY, "a placement of no part entry");
        psp_return();
        return;
    }
    // The record gets defaults first, seven zeros and the colour 0xFF000000, so it is defined even
    // if the flag call below unwinds.
    for (uint32_t k = 0; k < 7; ++k) psp_write_f32(out + 4 * k, 0.0f);
    psp_write32(out + 28, 0xFF000000);
    const LmBit bit = {gfx_display::child_element::FLAG_HIDDEN, 1};
    uint32_t flags;
    if (lm_build16(0x3CB4C, 1, psp_read16(entry + gfx_display::child_element::FLAGS), &bit, 1, &flags)) return;
    psp_write16(entry + gfx_display::child_element::FLAGS, flags);
    auto corner = [entry](uint32_t k) {
        return (int32_t)(int16_t)psp_read16(entry + gfx_display::child_element::CORNERS + 2 * k);
    };
    // Corners are stored as x, y pairs of signed halfwords. Values 0 and 1 are the first corner, 3
    // is the y of the second and 6 the x of the fourth, which is enough for position, width and
    // height.
    const int32_t x0 = corner(0), y0 = corner(1), y1 = corner(3), x3 = corner(6);
    // The division is done on integers and cuts toward zero before the conversion, so -24 becomes
    // -1.0 and not -1.5.
    psp_write_f32(out + 0, (float)(x0 / 16));
    psp_write_f32(out + 4, (float)(y0 / 16));
    psp_write_f32(out + 8, (float)(int32_t)psp_read32(entry + gfx_display::child_element::LAYER));
    psp_write_f32(out + 12, psp_read_f32(entry + gfx_display::child_element::MATRIX));
    psp_write_f32(out + 16, psp_read_f32(entry + gfx_display::child_element::MATRIX_SCALE_Y));
    // The difference is taken before the division. For x0 = 15 and x3 = 33 the width is 18 / 16 =
    // 1, where dividing each side first would give 2.
    psp_write_f32(out + 20, (float)((x3 - x0) / 16));
    psp_write_f32(out + 24, (float)((y1 - y0) / 16));
    const uint32_t col = psp_read32(entry + gfx_display::child_element::COLOUR);
    // Swaps the lowest and third bytes and keeps the other two: 0x80112233 becomes 0x80332211.
    psp_write32(out + 28, (col & 0xFF000000) | ((col & 0xFF) << 16) | (col & 0xFF00) | ((col >> 16) & 0xFF));
    psp_return_to(ra);
}

// ---- restarts, part position, layer rectangle -------------------------------------------------

void psp_func_0003CE48() { restart_on(0x3CE48, Source::index); }
void psp_func_0003CFC4() { restart_on(0x3CFC4, Source::group); }

// Restarts by animation id: the lookup gives the index and the ranged restart takes it. A failed
// lookup needs no test here, because the restart refuses a negative index. The three switches are
// saved first, as the lookup call reuses their registers.
void psp_func_0003CF64() {
    constexpr uint32_t fn = 0x3CF64;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], a2 = r[PSP_A2], a3 = r[PSP_A3], t0 = r[PSP_T0];
    const uint32_t ra = r[PSP_RA];
    if (psp_call_fn_site(psp_func_0003C630, fn, 1, {m, id, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003CE48, fn, 2, {m, psp_v0(), a2, a3, t0, 0})) return;
    psp_return_to(ra);
}

// Writes the position of one part entry of the current object to `out` as two halfwords. The id
// becomes an index, the index an entry, and the entry a placement. If the entry is missing, `out`
// keeps its old contents.
void psp_func_0003CD90() {
    constexpr uint32_t fn = 0x3CD90;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], out = r[PSP_A1], id = r[PSP_A2], ra = r[PSP_RA];
    LmCurrent c;
    if (!current_or_return(m, &c)) return;
    if (psp_call_fn_site(psp_func_0003C630, fn, 1, {m, id, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003CAC4, fn, 2, {m, c.object, psp_s16(psp_v0()), 0, 0, 0})) return;
    const uint32_t entry = psp_v0();
    if (entry == 0) {
        lm_guard(LM_GUARD_NO_ENTRY, "the position of a part entry that is not there");
        psp_return_to(ra);
        return;
    }
    // 32 bytes are needed although only the first two floats are used, because psp_func_0003CB4C
    // writes its whole record.
    r[PSP_SP] -= 32;
    const uint32_t place = r[PSP_SP];
    if (psp_call_fn_site(psp_func_0003CB4C, fn, 3, {m, place, entry, 0, 0, 0})) return;
    psp_write16(out, psp_trunc_w_s(psp_read_f32(place)));
    psp_write16(out + 2, psp_trunc_w_s(psp_read_f32(place + 4)));
    r[PSP_SP] += 32;
    psp_return_to(ra);
}

// Sets a rectangle on the bundle of the current layer from four signed 16-bit values in a1 to a3
// and t0. Only a valid layer is needed, not a current object.
void psp_func_0003CD18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], ra = r[PSP_RA];
    const uint32_t layer = lm_layer(m, psp_read16(m + MGR_CURRENT));
    if (layer == 0) { psp_return(); return; }
    psp_set_arg_list({lm_bundle(layer), 2, psp_s16(r[PSP_A1]), psp_s16(r[PSP_A2]), psp_s16(r[PSP_A3]),
                      psp_s16(r[PSP_T0])});
    if (psp_call_site(gfx_display::SET_BUNDLE_RECT, 0x3CD18, 1)) return;
    psp_return_to(ra);
}
