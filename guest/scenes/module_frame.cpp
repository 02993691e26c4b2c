// The preview's frame objects on the layer table (their builders, the
// variant cases of +48 and the part selection of +60) and the scene's
// layer-event fan-out to the layer table, the element pool and the title.
#include "guest/scenes/module.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/scene/exports.h"

#include <initializer_list>

namespace {
// Fetches display objects through the layer table, stores their pointers in scene fields, and
// fills in flags, pivot, place and animation position from constant rows and the play request
// record. build runs a builder's rows through place_row; the MS_NOTE_FRAME object has its own
// path, psp_body_000298C4, because its element depends on the variant. Rows with kLocator are
// placed against the object in MS_FRAME, so psp_func_00029A9C, which fills that field, has to run
// before psp_func_00029DC0 and psp_func_00029F48. Separately, psp_func_0002981C passes a layer
// event on to the table, the pool and the title.
constexpr uint32_t kVariantFrame = 0x000298C4, kTail = 0x000299A4;
constexpr uint32_t kDefaultCase = 0x00029980;
// The frame of the +48 builder: s0 = the scene, ra.
constexpr uint32_t kCaseFrame = 32, kCaseSaved = 16, kCaseRa = 20;
// The part selection's frame: the twelve identifiers at +16.
constexpr uint32_t kPartFrame = 48, kIdsAt = 16;

// Bits that choose a row's steps. place_row tests them in its own fixed sequence, not in bit
// order.
enum Step : uint32_t {
    kSetFlags = 1, kAddFlags = 2, kPivot = 4, kLocator = 8, kTransform = 16, kDrawByte = 32, kFixedAt = 64,
    kAnimByte = 128, kPartPick = 256, kAnimZero = 512,
};
// Rows are initialised by position, so the member order matters. flags replaces the object's flag
// word, value is ORed into it, flag goes to the position lookup, and byte is an offset into the
// request record.
struct Row {
    uint32_t field, layer, element, priority, steps, flags, locator, flag, value, byte;
};

// One object of the table: placed, then its further steps; an object the
// layer table cannot give skips the rest of its row.
bool place_row(uint32_t fn, uint32_t site, uint32_t scene, const Row& row) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, row.layer, row.element);
    r[PSP_T0] = row.priority;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    // True means the run is unwinding: callers return at once, without using v0 or returning to
    // the guest address.
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, site)) return true;
    const uint32_t v = psp_v0();
    // Stored before the null test, so a failed placement leaves 0 in the field, which
    // psp_func_00029A20 tests for.
    psp_write32(scene + row.field, v);
    if (v == 0) {
        mod_guard(MOD_GUARD_NO_OBJECT, "no display object for a frame object");
        return false;
    }
    if ((row.steps & kSetFlags) != 0) psp_write16(v + gfx_display::display_object::FLAGS, row.flags);
    if ((row.steps & kAddFlags) != 0)
        psp_write16(v + gfx_display::display_object::FLAGS,
                    psp_read16(v + gfx_display::display_object::FLAGS) | row.value);
    if ((row.steps & kPivot) != 0) {
        // A 32nd of the rectangle is half the size the number display works with, where the full
        // advance is a 16th: 640 gives a pivot of 20 for a width of 40.
        psp_write16(v + gfx_display::display_object::PIVOT,
                    (uint32_t)((int32_t)psp_read32(v + gfx_display::display_object::RECT1_W) / 32));
        psp_write16(v + gfx_display::display_object::PIVOT_Y,
                    (uint32_t)((int32_t)psp_read32(v + gfx_display::display_object::RECT1_H) / 32));
    }
    if ((row.steps & kDrawByte) != 0) {
        psp_set_args(mod_layer_bundle(0), v, row.field == MS_FIXED ? 1 : 0);
        if (psp_call_site(gfx_display::SET_RECT_MODE, fn, site + 1)) return true;
    }
    if ((row.steps & kLocator) != 0) {
        // The lookup uses layer 0's bundle even for the object on layer 1, because the frame
        // object it measures from is on layer 0.
        psp_set_args(mod_layer_bundle(0), psp_read32(scene + MS_FRAME), row.locator,
                     v + gfx_display::display_object::PLACE);
        r[PSP_T0] = row.flag;
        if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, site + 2)) return true;
    }
    if ((row.steps & kFixedAt) != 0) {
        psp_write16(v + gfx_display::display_object::PLACE, 239);
        psp_write16(v + gfx_display::display_object::PLACE_Y, 242);
    }
    const uint32_t rec = psp_read32(scene + MS_REQUEST);
    if ((row.steps & kPartPick) != 0) {
        // The callee gets only the scene and reads the object back from MS_PART, so the field has
        // to be stored by now.
        psp_set_args(scene, psp_s16(psp_read16(rec + RQ_PART_SELECTOR)));
        if (psp_call_fn_site(psp_func_00029A20, fn, site + 3)) return true;
    }
    // One step is 128 units, the scale the digits use too: a byte of 3 gives 384.
    if ((row.steps & kAnimByte) != 0) psp_write32(v + gfx_display::display_object::POS, psp_read8(rec + row.byte) << 7);
    if ((row.steps & kAnimZero) != 0) psp_write32(v + gfx_display::display_object::POS, 0);
    if ((row.steps & kTransform) != 0) {
        psp_set_args(mod_layer_bundle(0), v, 0);
        if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, site + 4)) return true;
    }
    return false;
}

void build(uint32_t fn, std::initializer_list<Row> rows) {
    // The calls made for the rows reuse these registers, so both values are taken first.
    const uint32_t ra = psp_cpu.gpr[PSP_RA], scene = psp_cpu.gpr[PSP_A0];
    uint32_t site = 1;
    for (const Row& row : rows) {
        if (place_row(fn, site, scene, row)) return;
        // Each row owns five site numbers whether or not its steps use them: 1 to 5, then 6 to 10.
        // Another call in place_row needs a wider stride.
        site += 5;
    }
    psp_return_to(ra);
}

// Without kSetFlags, the flags the object arrives with are kept and the row's value is added to
// them.
constexpr uint32_t kCentred = kAddFlags | kPivot | kLocator | kTransform;

// Can be entered at the top or at an inner address. Only kVariantFrame opens the stack frame and
// loads s0, while the common exit closes the frame, so an inner entry needs the frame already open
// and s0 holding the scene.
void psp_body_000298C4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t element = 13;
    switch (entry) {
    case kVariantFrame: {
        psp_frame_enter(kCaseFrame, 1, kCaseSaved, kCaseRa);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t v = psp_read32(psp_read32(r[PSP_S0] + MS_REQUEST) + RQ_VARIANT);
        // Variants 0 to 6 take their case address from the table. The compare is unsigned, so 7
        // and above, and negative values too, get the default element 13.
        const uint32_t target = v < MOD_VARIANTS ? psp_read32(MOD_FRAME_CASES + 4 * v) : kDefaultCase;
        if (target == 0x00029908) element = 11;
        else if (target == 0x00029930) element = 12;
        else if (target != 0x00029958 && target != kDefaultCase) {
            // An address not handled here is entered with the frame still open, so the code there
            // has to close it.
            psp_dispatch(target);
            return;
        }
        break;
    }
    case 0x00029908: element = 11; break;
    case 0x00029930: element = 12; break;
    case 0x00029958: case kDefaultCase: break;
    case kTail: goto tail;
    }
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, 0, element);
    r[PSP_T0] = 50;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kVariantFrame, 1)) return;
    psp_write32(r[PSP_S0] + MS_NOTE_FRAME, psp_v0());
tail:
    {
        // Read back from the scene rather than v0, since the kTail entry arrives without the
        // placement call.
        const uint32_t v = psp_read32(r[PSP_S0] + MS_NOTE_FRAME);
        if (v == 0) {
            mod_guard(MOD_GUARD_NO_OBJECT, "no display object for the note frame");
        } else {
            psp_write16(v + gfx_display::display_object::FLAGS, 5);
            psp_set_args(mod_layer_bundle(0), v, 0);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, kVariantFrame, 2)) return;
        }
    }
    psp_frame_leave(kCaseFrame, 1, kCaseSaved, kCaseRa);
    psp_return();
}
} // namespace

void psp_func_0002981C() {
    uint32_t* r = psp_cpu.gpr;
    // Kept in locals because the first call may change the argument registers and the later calls
    // still need both values.
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], event = r[PSP_A1];
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, event);
    psp_call_addr_at(gfx_bundles::LAYER_TABLE_EVENT, 0x00029840);
    if (psp_cpu.unwind) return;
    psp_set_args(scene + MS_POOL, event);
    psp_call_addr_at(play_scene::POOL_EVENT, 0x0002984C);
    if (psp_cpu.unwind) return;
    // Only event 4 reaches psp_func_000297C0, and only after the table and the pool have had it.
    if (event == 4) {
        psp_set_args(scene);
        psp_call_fn_at(psp_func_000297C0, 0x00029860);
        if (psp_cpu.unwind) return;
    }
    psp_return_to(ra);
}

void psp_func_00029874() { build(0x00029874, {{MS_PLAIN_A, 0, 15, 50, kSetFlags, 0xF, 0, 0, 0, 0}}); }
void psp_func_000298C4() { psp_body_000298C4(kVariantFrame); }
void psp_func_00029908() { psp_body_000298C4(0x00029908); }
void psp_func_00029930() { psp_body_000298C4(0x00029930); }
void psp_func_00029958() { psp_body_000298C4(0x00029958); }
void psp_at_00029980() { psp_body_000298C4(kDefaultCase); }
void psp_func_000299A4() { psp_body_000298C4(kTail); }
void psp_func_000299D0() { build(0x000299D0, {{MS_PLAIN_B, 0, 2, 45, kSetFlags, 5, 0, 0, 0, 0}}); }

void psp_func_00029A9C() {
    // The MS_FRAME row has to stay first: the four rows after it look up their locators on that
    // object. Its flags become 0x205 | 0x400 = 0x605.
    build(0x00029A9C, {
        {MS_FRAME, 0, 14, 44, kSetFlags | kAddFlags | kTransform, 0x205, 0, 0, 0x400, 0},
        {MS_PART, 0, 8, 44, kCentred | kPartPick, 0, 0x199, 1, 0x401, 0},
        {MS_ANIM_A, 0, 6, 44, kCentred | kAnimByte, 0, 0x19C, 1, 0x401, RQ_ANIM_BYTES},
        {MS_ANIM_B, 0, 9, 44, kCentred | kAnimByte, 0, 0x19A, 1, 0x401, RQ_ANIM_BYTES + 1},
        {MS_ANIM_C, 0, 7, 44, kCentred | kAnimByte, 0, 0x19B, 1, 0x401, RQ_ANIM_BYTES + 2},
    });
}

// A variant outside the byte table's seven rows takes row 0.
void psp_func_00029DC0() {
    const uint32_t scene = psp_cpu.gpr[PSP_A0];
    uint32_t v = psp_read32(psp_read32(scene + MS_REQUEST) + RQ_VARIANT);
    if (v >= MOD_VARIANTS) {
        mod_guard(MOD_GUARD_VARIANT, "a chart variant outside the element table");
        v = 0;
    }
    const uint32_t element = psp_read8(MOD_VARIANT_ELEMENTS + v);
    build(0x00029DC0, {{MS_VARIANT_OBJ, 1, element, 44, kSetFlags | kPivot | kLocator, 0xB, 0x197, 1, 0, 0}});
}

void psp_func_00029E7C() {
    // The place is a constant, so this object does not depend on MS_FRAME. The rectangle mode is 1
    // here and 0 for MS_BASELINE.
    build(0x00029E7C, {{MS_FIXED, 0, 18, 44, kSetFlags | kPivot | kDrawByte | kFixedAt | kAnimZero | kTransform, 0x405,
                        0, 0, 0, 0}});
}

void psp_func_00029F48() {
    build(0x00029F48, {{MS_BASELINE, 0, 10, 48, kSetFlags | kPivot | kDrawByte | kLocator, 0xF, 0x18B, 0, 0, 0}});
}

// A negative selector is reduced into the table's twelve rows.
void psp_func_00029A20() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    const int32_t selector = (int32_t)r[PSP_A1];
    r[PSP_SP] -= kPartFrame;
    const uint32_t ids = r[PSP_SP] + kIdsAt;
    psp_set_args(ids, MOD_PART_IDS, 24);
    if (psp_call_site(crt::MEMCPY, 0x00029A20, 1)) return;
    psp_div((uint32_t)selector, 12);
    int32_t rest = (int32_t)psp_cpu.hi;
    // The remainder takes the selector's sign: 14 gives 2, while -1 gives -1 and then 11. -12
    // gives 0 and is not reported.
    if (rest < 0) {
        mod_guard(MOD_GUARD_SELECTOR, "a negative part selector");
        rest += 12;
    }
    const uint32_t obj = psp_read32(scene + MS_PART);
    if (obj == 0) {
        mod_guard(MOD_GUARD_NO_OBJECT, "no display object for the part selection");
    } else {
        psp_write16(
            obj + gfx_display::display_object::FLAGS,
            psp_read16(obj + gfx_display::display_object::FLAGS) & ~gfx_display::display_object::FLAG_NO_CHILDREN);
        psp_set_args(mod_layer_bundle(0), obj, psp_read16(ids + 2 * (uint32_t)rest));
        if (psp_call_site(gfx_display::PLAY_LABELLED_PART, 0x00029A20, 2)) return;
    }
    r[PSP_SP] += kPartFrame;
    psp_return_to(ra);
}
