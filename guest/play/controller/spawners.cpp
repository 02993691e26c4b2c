// The overlay's element spawners: a pooled element with one display object
// and its per-frame routine, for verdict marks, the notice and side markers.
#include "guest/play/controller/controller.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// Builds three sorts of overlay element through one routine driven by a constant description.
// Control enters at one of the three guest functions at the end, which pass their description to
// spawn(). That takes an element from the overlay's pool, obtains a display object, and then links
// the two and attaches the per-frame routine. The kind decides how the object is obtained and
// which fields are filled. The pool and the theme source come from the overlay record, so the
// overlay must be initialised first.
enum class Kind { Verdict, Notice, Side };

// The guest address fn identifies the caller at each call site, and attr64 ends up in the object's
// value field.
struct Spawner {
    uint32_t fn;
    Kind kind;
    uint32_t priority;
    uint32_t attr64;
    uint32_t routine;
    // When false, a successful spawn leaves v0 as the last call set it; the failure paths still
    // return 0.
    bool returns_element;
};
constexpr Spawner kVerdict{0x000797B0, Kind::Verdict, 0x31, 0x3D, play_lanes::CHALLENGE_CAPTION_ROUTINE, true};
constexpr Spawner kNotice{0x00079CCC, Kind::Notice, 0x3F, 0x3B, play_lanes::GAUGE_BAR_ROUTINE, false};
constexpr Spawner kSide{0x00079D90, Kind::Side, 0, 0x3D, play_lanes::SIDE_REACTION_ROUTINE, true};

// The family's five steps: element, layer and element number, display
// object, its fields, the element's fields. A layer move that gives no
// object hands the element back and makes nothing.
void spawn(const Spawner& sp) {
    // The arguments and return address are copied out first, since each nested call reuses those
    // registers.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    const uint32_t a1 = r[PSP_A1], a2 = r[PSP_A2], a3 = r[PSP_A3];
    uint32_t site = 0;
    const uint32_t pool = psp_read32(ov + OV_POOL);
    psp_set_args(pool);
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, sp.fn, ++site)) return;
    const uint32_t el = psp_v0();
    if (el == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    const uint32_t src = psp_read32(ov + OV_SOURCE_A);
    uint32_t obj = 0;
    // A side marker gets its object from a single placement call, which replaces the separate
    // layer, number and move calls of the other kinds. Its two 16-bit arguments are sign-extended,
    // so 0xFFFF is passed as -1.
    if (sp.kind == Kind::Side) {
        psp_set_args(ov, 0, (uint32_t)(int32_t)(int16_t)a1, (uint32_t)(int32_t)(int16_t)a2);
        r[PSP_T0] = CTL_SIDE_DESCRIPTORS;
        r[PSP_T1] = 1;
        if (psp_call_site(play_lanes::SIDE_REACTION_PLACE, sp.fn, ++site)) return;
        obj = psp_v0();
    } else {
        psp_set_args(src);
        if (psp_call_site(play_aux::THEME_PART0_LAYER, sp.fn, ++site)) return;
        const uint32_t layer = psp_v0();
        // Only the low 16 bits of a2 count: exactly 1 picks the achieved element and anything else
        // the failed one. A notice ignores a2.
        const uint32_t picker = sp.kind == Kind::Notice ? play_params::GAUGE_BAR_ELEMENT
                                : (int16_t)a2 == 1 ? play_params::VERDICT_ACHIEVED_ELEMENT : play_params::VERDICT_FAILED_ELEMENT;
        psp_set_args(src);
        if (psp_call_site(picker, sp.fn, ++site)) return;
        const uint32_t number = psp_v0();
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, layer, number);
        r[PSP_T0] = sp.priority;
        r[PSP_T1] = 0;
        r[PSP_T2] = 0;
        if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, sp.fn, ++site)) return;
        obj = psp_v0();
    }
    if (obj == 0) {
        ctl_guard(CTL_GUARD_NO_OBJECT, "an overlay element without a display object");
        psp_set_args(pool, el);
        // The pool address saved at the start is used again, and the site is fixed at 9 however
        // many calls came before.
        if (psp_call_site(play_scene::POOL_GIVE_ELEMENT, sp.fn, 9)) return;
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    switch (sp.kind) {
    case Kind::Verdict:
        psp_write16(obj + gfx_display::display_object::VALUE, sp.attr64);
        psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
        psp_write32(el + play_scene::element_pool::EL_UPDATE, sp.routine);
        psp_write16(el + 14, a1);
        psp_write16(el + 16, a2);
        // The style is sampled once, at creation; a later change of the overlay's style word does
        // not reach this element.
        psp_write16(el + 18, psp_read32(ov + OV_STYLE) != 0 ? 2 : 1);
        psp_write16(obj + gfx_display::display_object::FLAGS, 0x000F);
        break;
    case Kind::Notice:
        psp_write16(obj + gfx_display::display_object::FLAGS, 0x0405);
        psp_write16(obj + gfx_display::display_object::VALUE, sp.attr64);
        psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
        psp_write32(el + play_scene::element_pool::EL_UPDATE, sp.routine);
        psp_write8(el + 13, 0);
        psp_write32(el + 16, 0xFFFFFFFF);
        // Flags and value are set before this update so that it works on the finished settings. It
        // is the notice's fifth call, after take, layer, number and move.
        psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE), obj, 0);
        if (psp_call_site(gfx_display::UPDATE_OBJECT, sp.fn, ++site)) return;
        break;
    case Kind::Side:
        psp_write16(obj + gfx_display::display_object::VALUE, sp.attr64);
        psp_write16(obj + gfx_display::display_object::DEPTH, 10);
        psp_write32(obj + gfx_display::display_object::WORD72, 0);
        psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
        psp_write32(el + play_scene::element_pool::EL_UPDATE, sp.routine);
        // The first argument is kept as a halfword, but the second and third as bytes, so 0x0102
        // in either of those is stored as 2.
        psp_write16(el + 12, a1);
        psp_write8(el + 16, a2);
        psp_write8(el + 17, a3);
        psp_write8(el + 18, 0);
        break;
    }
    if (sp.returns_element) r[PSP_V0] = el;
    psp_return_to(ra);
}

} // namespace

void psp_func_000797B0() { spawn(kVerdict); }
void psp_func_00079CCC() { spawn(kNotice); }
void psp_func_00079D90() { spawn(kSide); }
