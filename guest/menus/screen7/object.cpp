// The screen object: construction, destruction, init and the empty hook;
// the layer-manager calls the other files share; the further entries of
// the bodies.
#include "guest/menus/screen7/screen7.h"
#include "guest/menus/scene_package.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace screen7 {

// Gives the screen's other bodies short wrappers around layer-manager and sound calls, and runs
// the object's life from constructor through init to destructor. A wrapper loads the argument
// registers, makes the call and returns true when the caller must return at once. The layer
// wrappers read the manager from the object, so init has to store it first. Focus comes before the
// priority and display calls, which name no part themselves.
bool focus(PspCallSites& c, uint32_t obj, uint32_t part) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), part);
    return psp_call_next(ui_layers::FOCUS, c);
}
bool priority(PspCallSites& c, uint32_t obj, uint32_t p) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), p);
    return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c);
}
bool display(PspCallSites& c, uint32_t obj, uint32_t a, uint32_t b, uint32_t d) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), a, b, d);
    return psp_call_next(ui_layers::RESTART_CURRENT, c);
}
// The wheel refresh passes 0 for a locked entry and the entry index plus one for an unlocked one,
// so unlocked entry 15 asks for animation 16.
bool animate(PspCallSites& c, uint32_t obj, uint32_t anim) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), anim, 1, 0, 1);
    return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c);
}
bool cue(PspCallSites& c, uint32_t id) {
    psp_set_args6(audio_sound::globals::BGM, id);
    return psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, c);
}

} // namespace screen7

using namespace screen7;

// Every further entry goes to its body; the bodies resume only where the
// state they need is in the registers and the frame.
#define SCREEN7_AT(body, a) \
    void psp_at_##a() { psp_body_##body(0x##a); }
// For example, psp_at_0005C28C passes 0x0005C28C to psp_body_0005C258, which accepts only CTOR and
// hands any other value to psp_unresumable_entry.
SCREEN7_LABELS(SCREEN7_AT)
#undef SCREEN7_AT

void psp_func_0005C258() { psp_body_0005C258(CTOR); }
void psp_body_0005C258(uint32_t entry) {
    if (entry != CTOR) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    // Both values are taken before the nested calls, which reuse the argument and return-address
    // registers.
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(obj + ui_screens::menu_screen::ARENA, 0);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, 0);
    psp_set_args6(obj + STEPS, 0, 8);
    psp_call_fn_at(psp_import_000E4838, 0x5C28C);
    // On an unwind the body stops here, leaving the later fields and the class's own table
    // unwritten.
    if (psp_cpu.unwind) return;
    psp_set_args6(obj + STEPS + 8, 0, 8);
    psp_call_fn_at(psp_import_000E4838, 0x5C29C);
    if (psp_cpu.unwind) return;
    psp_write32(obj + ui_screens::menu_screen::PAGE, 0);
    psp_write16(obj + COUNTDOWN, 0);
    psp_write32(obj + STEPS + 8, 0);
    // The base table stood in this field until now; the class's own table replaces it once the
    // calls are done.
    psp_write32(obj + ui_screens::menu_screen::VTABLE, VTABLE);
    psp_write32(obj + SCROLLING, 0);
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

void psp_func_0005C2CC() { psp_body_0005C2CC(DTOR); }
void psp_body_0005C2CC(uint32_t entry) {
    if (entry != DTOR) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flags = r[PSP_A1];
    // A null object skips everything and simply returns.
    if (obj != 0) {
        psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        // Bit 0 of the flags asks for the memory to be freed too: 1 or 3 deletes the object, 0 or
        // 2 only puts the base table back.
        if (flags & 1) {
            psp_set_args6(sys::globals::HEAP, obj);
            psp_call_addr_at(sys::HEAP_DELETE, 0x5C2FC);
            if (psp_cpu.unwind) return;
        }
    }
    psp_return_to(ra);
}

void psp_func_0005C308() { psp_body_0005C308(INIT); }
void psp_body_0005C308(uint32_t entry) {
    if (entry != INIT) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], page = r[PSP_A3];
    PspCallSites c{INIT};
    // The incoming arguments must be stored before the first psp_set_args6 overwrites their
    // registers; the arena keeps only its low 16 bits.
    psp_write16(obj + ui_screens::menu_screen::ARENA, r[PSP_A1]);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
    psp_write32(obj + ui_screens::menu_screen::PAGE, page);
    psp_set_args6(page, 20);
    if (psp_call_next(ui_windows::CREATE_DYNAMIC_CUES, c)) return;
    if (menu_load_layout(c.fn, c.site, psp_read32(obj + ui_screens::menu_screen::LAYERS), BUNDLE_NAME)) return;
    psp_set_args6(page, 9, 9);
    if (psp_call_next(ui_screens::ITEM_TABLES, c)) return;
    // Starts the step pair at 0, which is ST_LOADING, after the layout load has been requested.
    psp_set_args6(obj + STEPS, 0, 0);
    if (psp_call_next(inlined::STEP2_SET, c)) return;
    psp_return_to(ra);
}

// The class's one empty method: it fills a hook entry of the table.
void psp_func_0005C418() { psp_return(); }
