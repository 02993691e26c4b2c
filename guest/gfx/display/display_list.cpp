// The DisplayObject pool and a bundle's display list: take a record,
// insert a new object by its sort key (layer x 256 + 255 - animation
// index, descending; equal keys go behind), create by index or name,
// unlink, clear, move to another layer, and the destructor levels of the
// display-list owner and of the bundle above it.
//
// The return points of these functions keep their values in host locals
// and cannot be resumed.
#include "guest/gfx/display/display.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Keeps a bundle's linked list of display objects in key order and supplies the objects from a
// fixed pool. Creating by name resolves the index, then shares one tail with creating by index.
// That tail runs the insert, which unlinks an old object, takes a cleared record, links it by key
// and fills it from the package. Unlink hands the record back by clearing its in-use byte and
// returns the next object, which clear uses to empty the list. When a call reports an unwind, its
// caller returns at once and leaves its frame standing.
constexpr uint32_t kFrame = 32, kRa = 28;

// Layer 2 with animation 3 gives 512 + 255 - 3 = 764, and animation 0 of the same layer gives 767,
// so lower indexes come first within a layer. The index is read signed: a stored -1 gives 768, one
// above animation 0.
int32_t sort_key(uint32_t o) {
    return (int32_t)(((psp_read32(o + DO_LAYER) << 8) | 255u) - (uint32_t)s16_at(o + DO_ANIM));
}

// Links O before the first object of a smaller key, else at the tail.
bool sorted_insert(uint32_t b, uint32_t o, int32_t key, uint32_t ret) {
    for (uint32_t n = psp_read32(b + gfx_bundles::graphics_bundle::LIST); n != 0; n = psp_read32(n + DO_LINK)) {
        // The strict comparison is what puts an equal key behind the objects already there: a new
        // 764 walks past an existing 764 and stops at the first 763 or less.
        if (sort_key(n) < key) {
            psp_set_args(b + gfx_bundles::graphics_bundle::LIST, n, o);
            return !psp_call_ret(inlined::DISPLAY_OBJECTS_INSERT, ret);
        }
        psp_preempt_check();
    }
    psp_set_args(b + gfx_bundles::graphics_bundle::LIST, o);
    return !psp_call_ret(inlined::DISPLAY_OBJECTS_APPEND, ret + 4);
}

// An accessor of the package entry: v0 into *out.
bool accessor(uint32_t fn, uint32_t b, uint32_t d, uint32_t n, uint32_t ret, uint32_t* out) {
    psp_set_args(b, d, n);
    // On an unwind *out keeps its old value, since v0 holds no finished result yet.
    if (psp_call_ret(fn, ret)) return false;
    *out = psp_v0();
    return true;
}

} // namespace

// ---- taking a record of either pool ---------------------------------------------------------

void dp_take_record(const DpPool& pool, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t i = psp_read32(pool.search);
    // Only the take writes the word, always below the count; any other
    // value would clear a record outside the pool.
    if (i >= pool.count) {
        disp_refuse(DISP_REFUSE_SEARCH_START, i, pool.base);
        i = 0;
    }
    // Probes each record at most once, starting at the stored position and wrapping: with 4
    // records and a start of 3 the order is 3, 0, 1, 2. A full pool falls out of the loop, returns
    // 0 and leaves the start position as it was.
    for (uint32_t tries = 0; tries < pool.count; ++tries) {
        const uint32_t rec = pool.base + pool.bytes * i;
        i = i + 1 == pool.count ? 0 : i + 1;
        if (psp_read8(rec + pool.in_use) == 0) {
            // The fill has to come before the in-use byte is set, because that byte lies in the
            // record and would be wiped with it.
            psp_set_args(rec, 0, pool.bytes);
            if (psp_call_fn_ret(psp_import_000E4838, ret)) return;
            psp_write8(rec + pool.in_use, 1);
            psp_write32(pool.search, i);
            r[PSP_V0] = rec;
            return;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
}

void psp_func_00067C54() {
    psp_frame_enter(kFrame, 0, 0, kRa);
    dp_take_record(DP_OBJECTS, 0x67C58);
    // The take returns nothing to its caller, so an unwind inside it shows only in this flag.
    if (psp_cpu.unwind) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(func, 00067C84) DP_NO_RESUME(at, 00067CB0) DP_NO_RESUME(at, 00067CC8)
DP_NO_RESUME(at, 00067CEC) DP_NO_RESUME(at, 00067CF8)

// ---- insert: a0 bundle, a1 old object, a2 index, a3/t0 scales, t1 layer ---------------------

void psp_func_00067D28() {
    uint32_t* r = psp_cpu.gpr;
    // The arguments are copied out first because setting up the calls below overwrites the same
    // registers.
    const uint32_t b = r[PSP_A0], old = r[PSP_A1], n = r[PSP_A2], layer = r[PSP_T1];
    uint32_t sx = r[PSP_A3], sy = r[PSP_T0];
    // A scale of 0 stands for 100 percent; both create entries rely on this and pass 0 for each
    // axis.
    if (sx == 0) sx = 100;
    if (sy == 0) sy = 100;
    psp_frame_enter(kFrame, 0, 0, kRa);
    // The old object goes first, so its record is free again and can serve the new object even
    // when the pool was full. If the take still fails, the old object is already gone and the
    // result is 0.
    if (old != 0) {
        psp_set_args(b, old);
        if (psp_call_fn_ret(psp_func_00067B60, 0x67D2C)) return;
    }
    if (psp_call_fn_ret(psp_func_00067C54, 0x67D30)) return;
    const uint32_t o = psp_v0();
    if (o == 0) {
        disp_refuse(DISP_REFUSE_OBJECT_POOL, b, n);
        r[PSP_V0] = 0;
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return();
        return;
    }
    psp_write32(o + DO_LINK, 0);
    psp_write32(o + DO_SELF, o);
    // The key comes from the arguments because the record's layer and animation fields are still
    // zero here, and sort_key would misplace the object. Once they are stored below, later walks
    // compute the key from the record.
    if (!sorted_insert(b, o, (int32_t)(((layer << 8) | 255u) - n), 0x67D34)) return;

    const uint32_t d = psp_read32(b + gfx_bundles::graphics_bundle::DESC);
    // An index outside the package's animations (an unknown name's -1)
    // shows an animation without parts.
    const bool known = dp_anim_known(d, (int32_t)n);
    if (!known) disp_refuse(DISP_REFUSE_ANIMATION, n, psp_read32(d + gfx_bundles::package_descriptor::ANIMS));
    uint32_t v = 0;
    psp_write32(o + DO_ENTRY, d);
    // For an unknown index this query and the other guarded ones are skipped, and V supplies 0. V
    // is therefore reset before each of them, or the previous answer would leak into the next
    // field.
    if (known && !accessor(gfx_bundles::PACKAGE_ANIMATION_ENTRY, b, d, n, 0x67D3C, &v)) return;
    psp_write32(o + DO_ANIM_REC, known ? v : 0);
    // Only the low 16 bits are kept; -1 is stored as 0xFFFF and read back as -1 by sort_key, which
    // matches the key used for linking.
    psp_write16(o + DO_ANIM, n);
    psp_write32(o + DO_LAYER, layer);
    if (!accessor(gfx_bundles::PACKAGE_ELEMENT_BASE, b, d, n, 0x67D40, &v)) return;
    psp_write32(o + DO_ELEM_BASE, v);
    v = 0;
    if (known && !accessor(gfx_bundles::PACKAGE_ELEMENT_LIST, b, d, n, 0x67D44, &v)) return;
    psp_write32(o + DO_PART_LIST, v);
    psp_write16(o + DO_FLAGS, DOF_NEW);
    v = 0;
    if (known && !accessor(gfx_bundles::ANIMATION_ELEMENT_COUNT, b, d, n, 0x67D48, &v)) return;
    psp_write16(o + DO_PARTS, v);
    psp_write32(o + DO_START, 0);
    v = 0;
    if (known && !accessor(gfx_bundles::PACKAGE_ANIMATION_LENGTH, b, d, n, 0x67D4C, &v)) return;
    psp_write32(o + DO_END, v);
    psp_write32(o + DO_SPEED, 100);
    psp_write32(o + DO_RECT1, 0);
    psp_write32(o + DO_RECT1 + 4, 0);
    v = 0;
    if (known && !accessor(gfx_bundles::PACKAGE_ANIMATION_WIDTH, b, d, n, 0x67D50, &v)) return;
    // Width and height are held in sixteenths, the same unit the drawing code divides by 16 for
    // corners.
    psp_write32(o + DO_RECT1 + 8, v * 16);
    v = 0;
    if (known && !accessor(gfx_bundles::PACKAGE_ANIMATION_HEIGHT, b, d, n, 0x67D54, &v)) return;
    psp_write32(o + DO_RECT1 + 12, v * 16);
    psp_write32(o + DO_SCALE_PCT, sx);
    psp_write32(o + DO_SCALE_PCT + 4, sy);
    // Multiplying before dividing keeps the fraction: a width of 64 is stored as 1024, and at 50
    // percent becomes 1024 * 50 / 100 = 512, which is 32 whole units. The product has to fit 32
    // bits.
    psp_write32(o + DO_RECT1 + 8, (uint32_t)psp_quot((int32_t)(psp_read32(o + DO_RECT1 + 8) * sx), 100));
    psp_write32(o + DO_RECT1 + 12, (uint32_t)psp_quot((int32_t)(psp_read32(o + DO_RECT1 + 12) * sy), 100));
    psp_write16(o + DO_TIME_SCALE, 100);
    psp_write8(o + DO_ALPHA, 255);
    psp_write8(o + DO_OPACITY, 255);
    psp_write16(o + DO_VALUE, 40);
    psp_write16(o + DO_DEPTH, 0);
    psp_write32(o + DO_WORD72, 0);
    psp_write8(o + DO_RECT_MODE, 0);
    psp_write_f32(o + DO_ROTATION, 0.0f);
    psp_write_f32(o + DO_SCALE, 1.0f);
    psp_write_f32(o + DO_SCALE + 4, 1.0f);
    for (uint32_t k = 0; k < 4; ++k) psp_write16(o + DO_PIVOT + 2 * k, 0);
    psp_set_args(o);
    if (psp_call_ret(gfx_bundles::TRANSFORM_RESET, 0x67D58)) return;
    // Set after the last call, since the calls use v0 for their own results.
    r[PSP_V0] = o;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 00067D68) DP_NO_RESUME(at, 00067D70) DP_NO_RESUME(at, 00067D80) DP_NO_RESUME(at, 00067D88)
DP_NO_RESUME(func, 00067DAC) DP_NO_RESUME(at, 00067DD8) DP_NO_RESUME(at, 00067DE0)
DP_NO_RESUME(func, 00067DE8) DP_NO_RESUME(at, 00067DF8) DP_NO_RESUME(at, 00067E0C) DP_NO_RESUME(at, 00067E24)
DP_NO_RESUME(at, 00067E38) DP_NO_RESUME(at, 00067E54) DP_NO_RESUME(at, 00067E6C) DP_NO_RESUME(at, 00067E90)
DP_NO_RESUME(at, 00067EA8) DP_NO_RESUME(at, 00067F54)

// ---- create by index: a0 bundle, a1 old, a2 index, a3 layer; by name: a2 name ---------------

static void create(uint32_t b, uint32_t old, uint32_t n, uint32_t layer, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(b, old, n, 0);
    r[PSP_T0] = 0;
    r[PSP_T1] = layer;
    if (psp_call_fn_ret(psp_func_00067D28, ret)) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

void psp_func_00067FD8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], old = r[PSP_A1], n = r[PSP_A2], layer = r[PSP_A3];
    psp_frame_enter(kFrame, 0, 0, kRa);
    create(b, old, n, layer, 0x67FDC);
}
DP_NO_RESUME(at, 00067FF0)

void psp_func_00067F7C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], old = r[PSP_A1], name = r[PSP_A2], layer = r[PSP_A3];
    psp_frame_enter(kFrame, 0, 0, kRa);
    uint32_t n = 0;
    // A name that is not found yields -1 and is not stopped here; the insert then links an object
    // without parts and reports the index.
    if (!accessor(gfx_bundles::PACKAGE_FIND_ANIMATION, b, psp_read32(b + gfx_bundles::graphics_bundle::DESC), name,
                  0x67F80, &n))
        return;
    create(b, old, n, layer, 0x67F84);
}
DP_NO_RESUME(at, 00067FA4) DP_NO_RESUME(at, 00067FC0)

// ---- unlink: a0 bundle, a1 object --------------------------------------------------------------

void psp_func_00067B60() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1];
    if (o == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_set_args(b, o);
    if (psp_call_fn_ret(psp_func_00067B10, 0x67B64)) return;
    psp_set_args(b + gfx_bundles::graphics_bundle::LIST, o);
    if (psp_call_ret(inlined::DISPLAY_OBJECTS_REMOVE, 0x67B68)) return;
    // Clear walks on with this value, so the remove call has to leave the object's link intact. It
    // is fetched before the record is marked free for reuse.
    const uint32_t link = psp_read32(o + DO_LINK);
    psp_write8(o + DO_IN_USE, 0);
    r[PSP_V0] = link;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 00067B8C) DP_NO_RESUME(at, 00067B98) DP_NO_RESUME(at, 00067BA0)

// ---- clear: a0 bundle ---------------------------------------------------------------------------

void psp_func_00067BB4() {
    const uint32_t b = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kFrame, 0, 0, kRa);
    uint32_t o = psp_read32(b + gfx_bundles::graphics_bundle::LIST);
    // The next object comes from unlink's result, not from the record, which is already back in
    // the pool by then. An empty list skips the loop.
    while (o != 0) {
        psp_set_args(b, o);
        if (psp_call_fn_ret(psp_func_00067B60, 0x67BB8)) return;
        o = psp_v0();
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(func, 00067BD4) DP_NO_RESUME(at, 00067BDC) DP_NO_RESUME(at, 00067BE8)

// ---- destructor level of the display-list owner: a0 object, a1 flags -------------------------

void psp_func_00067BF8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t x = r[PSP_A0], flags = r[PSP_A1];
    if (x == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_set_args(x);
    // The list is emptied while the bundle still exists, because unlink needs its list head; only
    // afterwards is the package reader destroyed.
    if (psp_call_fn_ret(psp_func_00067BB4, 0x67BFC)) return;
    psp_set_args(x, 0);
    if (psp_call_ret(gfx_bundles::PACKAGE_READER_DESTROY, 0x67C00)) return;
    // Bit 0 asks for the memory as well. Without it the object is taken down but its storage stays
    // with the caller.
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, x);
        if (psp_call_ret(sys::HEAP_DELETE, 0x67C04)) return;
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 00067C1C) DP_NO_RESUME(at, 00067C28) DP_NO_RESUME(at, 00067C40)

// ---- set priority: a0 bundle, a1 object, a2 layer ------------------------------------------------

void psp_func_00068098() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], layer = r[PSP_A2];
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_write32(o + DO_LAYER, layer);
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0; e = psp_read32(e + CE_LINK)) {
        psp_write32(e + CE_LAYER, layer);
        if (const uint32_t nested = psp_read32(e + CE_NESTED); nested != 0) {
            psp_set_args(b, nested, layer);
            if (psp_call_fn_ret(psp_func_00068098, 0x6809C)) return;
        }
        psp_preempt_check();
    }
    // Removed before the search for its new place, so the walk does not meet the object itself and
    // it is not linked twice.
    psp_set_args(b + gfx_bundles::graphics_bundle::LIST, o);
    if (psp_call_ret(inlined::DISPLAY_OBJECTS_REMOVE, 0x680A0)) return;
    if (!sorted_insert(b, o, sort_key(o), 0x680A4)) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 000680F8) DP_NO_RESUME(at, 00068104) DP_NO_RESUME(func, 000680D4) DP_NO_RESUME(at, 000680EC)
DP_NO_RESUME(func, 00068124) DP_NO_RESUME(at, 0006814C) DP_NO_RESUME(at, 00068154)
DP_NO_RESUME(func, 00068160) DP_NO_RESUME(at, 00068170)

// ---- the bundle's destructor level above the display-list owner: a0 object, a1 flags ---------
//
// Frame of 16 bytes: s0 at +0, s1 at +4, ra at +8.

void psp_func_000645B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t x = r[PSP_A0], flags = r[PSP_A1];
    if (x == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(16, 2, 0, 8);
    // The lower level gets flags 0 so that it does not free the memory; this level frees it once,
    // below, when its own bit 0 is set.
    psp_set_args(x, 0);
    if (psp_call_fn_ret(psp_func_00067BF8, 0x645D8)) return;
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, x);
        if (psp_call_ret(sys::HEAP_DELETE, 0x645F0)) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
DP_NO_RESUME(at, 000645D8) DP_NO_RESUME(at, 000645F0)
