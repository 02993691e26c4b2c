// The play field: the anchor object pushed off the screen centre by the
// play-field offset, the linked objects that hang from it, the scaled object
// placed below it, and the play frame's linking, opacity and scale. Objects
// that do not exist (yet) are passed over, and a missing anchor counts as an
// object of size 0 where the others take their places from it.
#include "guest/play/draw/draw.h"
#include "guest/gfx/display/exports.h"

namespace {

// The middle of the 480 by 272 screen.
constexpr int16_t kCentreX = 240, kCentreY = 136;
constexpr int16_t kAnchorLift = 9;     // the anchor's matrix is built 9 pixels higher
// The same number as kCentreY - kAnchorLift, 136 - 9.
constexpr int16_t kAnchorOriginY = 127;

uint32_t state_of(uint32_t self) { return psp_read32(self + RD_STATE); }
// The first entry of the layer table, the bundle of layer 0.
uint32_t bundle0() { return psp_read32(gfx_bundles::globals::LAYER_TABLE); }
// Half a stored size in whole pixels, with 3200 giving 100. Object 0 gives 0, which lets the
// callers pass a missing anchor.
uint32_t half(uint32_t obj, uint32_t off) { return obj == 0 ? 0 : (uint32_t)((int32_t)psp_read32(obj + off) / 32); }
int32_t s16_at(uint32_t a) { return (int16_t)psp_read16(a); }

// True means an unwind is passing and the caller must return. A parent of 0 transforms the object
// on its own.
bool transform(uint32_t owner, uint32_t obj, uint32_t parent, uint32_t fn, uint32_t site) {
    psp_set_args(owner, obj, parent);
    return psp_call_site(gfx_display::UPDATE_OBJECT, fn, site);
}

// One offset setter: the anchor's coordinate from the centre, the offset
// and its scale factor.
void set_offset(uint32_t fn, uint32_t off_field, uint32_t scale_field, uint32_t pos_field, int16_t centre) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], off = r[PSP_A1], refresh = r[PSP_A2];
    const uint32_t st = state_of(self), a = psp_read32(st + play_context::play_state_record::FIELD_OBJECTS);
    // Without an anchor the offset is not even stored, so a setter called before the frame is
    // linked has no effect.
    if (a == 0) { psp_return_to(ra); return; }
    psp_write16(st + off_field, off);
    psp_write16(a + pos_field, (uint32_t)centre);
    // The offset is read back from its halfword, so only the low 16 bits of a1 count, with their
    // sign. An x offset of 10 at scale 1.5 gives 240 + 15 = 255; -5 at 0.5 gives -2.5, cut to -2,
    // and so 238.
    const float v = (float)s16_at(st + off_field) * psp_read_f32(st + scale_field);
    psp_write16(a + pos_field, (uint32_t)centre + psp_trunc_w_s(v));
    // Only the low halfword of the flag counts. Without a refresh the new coordinate is stored,
    // but the anchor's transform and the scaled object are not updated here.
    if (refresh & 0xFFFF) {
        psp_set_args(self);
        if (psp_call_fn_site(psp_func_00072384, fn, 1)) return;
        psp_set_args(self);
        if (psp_call_fn_site(psp_func_0007245C, fn, 2)) return;
    }
    psp_return_to(ra);
}

// The object of element e below the frame root: the nested object of the
// group found, or 0.
bool element_object(uint32_t root, uint32_t e, uint32_t fn, uint32_t site, uint32_t* out) {
    *out = 0;
    // With no root the answer is object 0 and no unwind, so callers tell "not found" from
    // "unwinding" by *out.
    if (root == 0) return false;
    psp_set_args(bundle0(), root, e, 1);
    if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, fn, site)) return true;
    const uint32_t g = psp_cpu.gpr[PSP_V0];
    if (g != 0) *out = psp_read32(g + gfx_display::child_element::NESTED);
    return false;
}

// A linked object: centred on the anchor, transformed with it as parent.
void hang(uint32_t obj, uint32_t anchor) {
    // The object's pivot is its own centre and its place the middle of the anchor, so the two
    // centres meet. obj must not be 0; an anchor of 0 gives parent 0 and place 0, 0. PARENT has to
    // be set before the callers transform the object, as they read it back from there.
    psp_write32(obj + gfx_display::display_object::PARENT, anchor);
    psp_write16(obj + gfx_display::display_object::PIVOT, half(obj, gfx_display::display_object::RECT1_W));
    psp_write16(obj + gfx_display::display_object::PIVOT_Y, half(obj, gfx_display::display_object::RECT1_H));
    psp_write16(obj + gfx_display::display_object::PLACE, half(anchor, gfx_display::display_object::RECT1_W));
    psp_write16(obj + gfx_display::display_object::PLACE_Y, half(anchor, gfx_display::display_object::RECT1_H));
}

} // namespace

void psp_func_00072528() {
    set_offset(0x00072528, play_context::play_state_record::FIELD_OFFSET_Y,
               play_context::play_state_record::FIELD_SCALE_Y, gfx_display::display_object::PLACE_Y, kCentreY);
}
void psp_func_000725BC() {
    set_offset(0x000725BC, play_context::play_state_record::FIELD_OFFSET, play_context::play_state_record::FIELD_SCALE,
               gfx_display::display_object::PLACE, kCentreX);
}

// Transforms the anchor and then the linked object that has it as parent; the order lets the
// linked object work from the anchor's new matrix.
void psp_func_00072384() {
    constexpr uint32_t fn = 0x00072384;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], st = state_of(r[PSP_A0]);
    const uint32_t a = psp_read32(st + play_context::play_state_record::FIELD_OBJECTS);
    if (a != 0) {
        // The lift lasts only for the transform and is taken back after it, so PLACE_Y keeps the
        // value the setters wrote: 136 becomes 127 and then 136 again. Leaving out the second
        // write would move the anchor up 9 pixels on each call.
        psp_write16(a + gfx_display::display_object::PLACE_Y,
                    psp_read16(a + gfx_display::display_object::PLACE_Y) - kAnchorLift);
        if (transform(bundle0(), a, 0, fn, 1)) return;
        psp_write16(a + gfx_display::display_object::PLACE_Y,
                    psp_read16(a + gfx_display::display_object::PLACE_Y) + kAnchorLift);
    }
    const uint32_t l = psp_read32(st + play_context::play_state_record::LINKED_OBJECT);
    if (l != 0 && transform(bundle0(), l, psp_read32(l + gfx_display::display_object::PARENT), fn, 2)) return;
    psp_return_to(ra);
}

// Scales a y coordinate about the anchor's pivot. With pivot 127 and scale 0.5, y = 227 gives 127
// + 50 = 177. Without a scaled object, or at scale 0, y comes back unchanged.
void psp_func_00072400() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t st = state_of(r[PSP_A0]), y = r[PSP_A1];
    const float k = psp_read_f32(st + play_context::play_state_record::FIELD_SCALE_Y);
    uint32_t v = y;
    if (psp_read32(st + play_context::play_state_record::SCALED_OBJECT) != 0 && !(k == 0.0f)) {
        const uint32_t a = psp_read32(st + play_context::play_state_record::FIELD_OBJECTS);
        // With no anchor the scaling is done about 0.
        const int32_t p = a == 0 ? 0 : s16_at(a + gfx_display::display_object::PIVOT_Y);
        const uint32_t t = psp_trunc_w_s((float)(int32_t)(y - (uint32_t)p) * k);
        v = (uint32_t)p + psp_s16(t);
    }
    r[PSP_V0] = v;
    psp_return();
}

// Works out the scaled object's place and vertical scale from the field's scale and offsets. It
// only writes the object's fields and does not transform it.
void psp_func_0007245C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = state_of(self);
    const uint32_t s = psp_read32(st + play_context::play_state_record::SCALED_OBJECT);
    if (s == 0) { psp_return(); return; }
    // A field scale of 0 counts as 1 here, in line with psp_func_00072400, which then leaves y
    // unscaled.
    const float f = psp_read_f32(st + play_context::play_state_record::FIELD_SCALE_Y), k = !(f == 0.0f) ? f : 1.0f;
    psp_set_args(self, psp_s16(psp_read16(st + play_context::play_state_record::SCALED_FIELD)));
    if (psp_call_fn_site(psp_func_00072400, 0x0007245C, 1)) return;
    const uint32_t y0 = psp_s16(r[PSP_V0]);
    const int32_t offs = s16_at(st + play_context::play_state_record::FIELD_OFFSET_Y) +
        s16_at(st + play_context::play_state_record::SCALED_DIP);
    // The field offset and the dip are added together before scaling: from y0 = 177, an offset of
    // 10 and a dip of 6 at scale 0.5 give 185.
    psp_write16(s + gfx_display::display_object::PLACE_Y, y0 + psp_trunc_w_s((float)offs * k));
    psp_write_f32(s + gfx_display::display_object::SCALE_Y,
                  psp_read_f32(st + play_context::play_state_record::SCALED_SCALE) * k);
    // Horizontally the offset is added as it is, without the field's horizontal scale.
    psp_write16(s + gfx_display::display_object::PLACE,
                (uint32_t)(s16_at(st + play_context::play_state_record::SCALED_BASE_X) +
                           s16_at(st + play_context::play_state_record::FIELD_OFFSET)));
    psp_return_to(ra);
}

// ---- the play frame -----------------------------------------------------------------

void psp_func_00072C78() {
    constexpr uint32_t fn = 0x00072C78;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = state_of(self);
    const uint32_t root = psp_read32(st + PSR_FRAME_ROOT);
    if (root != 0 && transform(bundle0(), root, 0, fn, 1)) return;
    // Cleared before the search, so that when the frame has no element 0x201 the other methods see
    // a missing anchor and not the previous one.
    psp_write32(st + play_context::play_state_record::FIELD_OBJECTS, 0);
    uint32_t a = 0;
    if (element_object(root, 0x201, fn, 2, &a)) return;
    if (a != 0) {
        psp_write32(st + play_context::play_state_record::FIELD_OBJECTS, a);
        psp_write16(a + gfx_display::display_object::PIVOT, half(a, gfx_display::display_object::RECT1_W));
        // The vertical pivot is this fixed line and not half the height, unlike the horizontal
        // one.
        psp_write16(a + gfx_display::display_object::PIVOT_Y, kAnchorOriginY);
        if (transform(bundle0(), a, 0, fn, 3)) return;
        const uint32_t owner = psp_read32(play_scene::globals::SUBOBJECT_SLOT_5);
        // Hands the anchor to the owner in sub-object slot 5 as its header source; the write is
        // skipped while that slot is empty.
        if (owner != 0) psp_write32(owner + play_timed::timed_object_owner::HEADER_SOURCE, a);
    }
    uint32_t l1 = 0;
    if (element_object(root, 0x202, fn, 4, &l1)) return;
    if (l1 != 0) {
        hang(l1, a);
        if (transform(bundle0(), l1, psp_read32(l1 + gfx_display::display_object::PARENT), fn, 5)) return;
        psp_write32(st + play_context::play_state_record::LINKED_OBJECT, l1);
    }
    psp_set_args(self);
    // Repeats the anchor's transform, now with its lift, and then the linked object's. Element
    // 0x203 comes after this call, so its transform starts from the lifted anchor.
    if (psp_call_fn_site(psp_func_00072384, fn, 6)) return;
    uint32_t l2 = 0;
    if (element_object(root, 0x203, fn, 7, &l2)) return;
    if (l2 != 0) {
        psp_write32(st + play_context::play_state_record::LINKED2_OBJECT, l2);
        hang(l2, a);
        // Unlike the first linked object, this one also gets its own draw value and layer, both
        // set before its transform.
        psp_write16(l2 + gfx_display::display_object::VALUE, 41);
        psp_write32(l2 + gfx_display::display_object::LAYER, 82);
        if (transform(bundle0(), l2, psp_read32(l2 + gfx_display::display_object::PARENT), fn, 8)) return;
    }
    psp_return_to(ra);
}

// Gives one opacity to the frame root, the anchor, two further objects and the field's parts,
// linking the frame anew on the way.
void psp_func_00072EF0() {
    constexpr uint32_t fn = 0x00072EF0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], o = r[PSP_A1] & 0xFF, st = state_of(self);
    const uint32_t root = psp_read32(st + PSR_FRAME_ROOT);
    // Set before the frame is linked, because that call transforms the root.
    if (root != 0) psp_write8(root + gfx_display::display_object::ALPHA, o);
    psp_set_args(self);
    if (psp_call_fn_site(psp_func_00072C78, fn, 1)) return;
    // Read only after the linking, which looks the anchor up again and may have replaced or
    // cleared it.
    const uint32_t a = psp_read32(st + play_context::play_state_record::FIELD_OBJECTS);
    if (a != 0) psp_write8(a + gfx_display::display_object::ALPHA, o);
    psp_set_args(self);
    // The linking already ran this once, before the anchor had its new alpha; it runs again so the
    // transforms follow that write.
    if (psp_call_fn_site(psp_func_00072384, fn, 2)) return;
    for (uint32_t off :
         {play_context::play_state_record::FURTHER_OBJECT, play_context::play_state_record::SCALED_OBJECT}) {
        const uint32_t obj = psp_read32(st + off);
        // These two get the alpha only; no transform follows for them here.
        if (obj != 0) psp_write8(obj + gfx_display::display_object::ALPHA, o);
    }
    for (uint32_t i = 0; i < play_context::play_state_record::FIELD_OBJECT_COUNT; ++i) {
        const uint32_t p = psp_read32(st + PSR_PART_OBJECTS + 4 * i);
        if (p == 0) continue;
        psp_write8(p + gfx_display::display_object::ALPHA, o);
        // Parts may sit on different layers, so each is transformed through the bundle of its own
        // layer and not through bundle 0. The call site number 3 + i gives each part its own site
        // after the two used above.
        if (transform(psp_read32(gfx_bundles::globals::LAYER_TABLE +
                                 4 * psp_read8(p + gfx_display::display_object::LT_LAYER)),
                      p, 0, fn, 3 + i))
            return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0007353C() {
    constexpr uint32_t fn = 0x0007353C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = state_of(self);
    // The scales arrive in the float registers f12 and f13 and are copied before the calls below
    // can reuse them.
    const float sx = psp_cpu.fpr[12], sy = psp_cpu.fpr[13];
    const uint32_t a = psp_read32(st + play_context::play_state_record::FIELD_OBJECTS);
    // With no anchor the scales are not stored either. No call has been made yet, so the plain
    // return still finds ra intact.
    if (a == 0) { psp_return(); return; }
    psp_write_f32(st + play_context::play_state_record::FIELD_SCALE, sx);
    psp_write_f32(st + play_context::play_state_record::FIELD_SCALE_Y, sy);
    psp_write_f32(a + gfx_display::display_object::SCALE,
                  psp_read_f32(st + play_context::play_state_record::FIELD_SCALE));
    psp_write_f32(a + gfx_display::display_object::SCALE_Y,
                  psp_read_f32(st + play_context::play_state_record::FIELD_SCALE_Y));
    psp_write16(a + gfx_display::display_object::PLACE_Y, (uint32_t)kCentreY);
    // Follows the same rule as the offset setters, so a change of scale keeps the stored offset
    // and moves the anchor to match: an offset of -20 at scale 0.5 gives 136 - 10 = 126.
    psp_write16(a + gfx_display::display_object::PLACE_Y,
                (uint32_t)kCentreY +
                    psp_trunc_w_s((float)s16_at(st + play_context::play_state_record::FIELD_OFFSET_Y) *
                                  psp_read_f32(st + play_context::play_state_record::FIELD_SCALE_Y)));
    psp_write16(a + gfx_display::display_object::PLACE, (uint32_t)kCentreX);
    psp_write16(a + gfx_display::display_object::PLACE,
                (uint32_t)kCentreX +
                    psp_trunc_w_s((float)s16_at(st + play_context::play_state_record::FIELD_OFFSET) *
                                  psp_read_f32(st + play_context::play_state_record::FIELD_SCALE)));
    // Always refreshes, where the offset setters do so only on request: first the anchor and its
    // linked object, then the scaled object's place.
    psp_set_args(self);
    if (psp_call_fn_site(psp_func_00072384, fn, 1)) return;
    psp_set_args(self);
    if (psp_call_fn_site(psp_func_0007245C, fn, 2)) return;
    psp_return_to(ra);
}
