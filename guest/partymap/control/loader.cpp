// The party map loader: waits for the map file and the scene's shared file,
// starts the map object's and the avatar's loads once, steps the three
// member loaders each call and places the party when all three are done.
#include "guest/partymap/control/control.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"

using namespace pmc;

namespace {

// The current scene's entry 6 with a1 = 1: the key of its shared file.
bool scene_file_key(uint32_t site) {
    // Each entry is 8 bytes, so entry 6 starts at 6 * 8 = 48. Its first halfword is a signed
    // offset added to the scene pointer to form a0, and the word at +4 is the function to call.
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t entry = psp_read32(scene + shell::scene::VTABLE) + 48;
    psp_set_args(scene + psp_s16(psp_read16(entry)), 1);
    // True means the call came back normally and the key is in V0. The caller must take it from
    // there before another guest call overwrites it; on false it must return at once.
    return !psp_call_site(psp_read32(entry + 4), 0x0009E32C, site);
}

// The character id and variant of the avatar from the look word.
void avatar_look(int32_t word, uint32_t* id, uint32_t* variant) {
    // The compare is signed, so negative words fall in with 0. Words 0 to 3 give the pairs (0,0),
    // (0,1), (1,0) and (1,1); 4 and above fall back to (0,0).
    if (word < 2) {
        *id = 0;
        *variant = word == 1 ? 1 : 0;
    } else if (word == 2) {
        *id = 1, *variant = 0;
    } else if (word == 3) {
        *id = 1, *variant = 1;
    } else {
        *id = 0, *variant = 0;
    }
}

} // namespace

// a0 = controller; v0 = 1 once the map is loaded and placed, else 0.
void psp_func_0009E32C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_SP] -= LOADER_FRAME;
    const uint32_t sp = r[PSP_SP];
    // Works from the captured sp, so the frame is given back whatever the register holds by then.
    // Unwound calls return without coming through here.
    auto leave = [&](uint32_t v0) {
        r[PSP_SP] = sp + LOADER_FRAME;
        r[PSP_V0] = v0;
        psp_return_to(ra);
    };

    // Both file checks come before any flag is touched, so a call that finds a file not ready
    // leaves LOAD_PENDING set for a later one.
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(ctrl + MAP_FILE_KEY));
    if (psp_call_site(files_manager::STATUS, 0x0009E32C, 1)) return;
    if (r[PSP_V0] == 0) return leave(0);
    if (!scene_file_key(2)) return;
    psp_set_args(files_manager::globals::FILE_MANAGER, r[PSP_V0]);
    if (psp_call_site(files_manager::STATUS, 0x0009E32C, 3)) return;
    if (r[PSP_V0] == 0) return leave(0);

    // Every step below works on the four members: without one the map
    // stays not loaded.
    for (uint32_t slot : {UI_LAYERS, BG, MAP_OBJ, P2})
        if (!member(ctrl, slot)) return leave(0);
    const uint32_t bg = psp_read32(ctrl + BG), mo = psp_read32(ctrl + MAP_OBJ), p2 = psp_read32(ctrl + P2);

    // The bit is cleared only after both loads have been started, so a later call skips this block
    // and goes on to the stepping.
    if (psp_read32(ctrl + FLAGS) & LOAD_PENDING) {
        psp_set_args(mo, psp_read8(ctrl + MAP_ID), ctrl + POS_X, psp_read32(ctrl + MAP_FILE_KEY));
        r[PSP_T0] = p2;
        if (psp_call_site(partymap_view::MAP_LOAD, 0x0009E32C, 4)) return;
        psp_set_args(p2, psp_read32(ctrl + UI_LAYERS));
        if (psp_call_site(partymap_objects::AVATAR_SET_LAYERS, 0x0009E32C, 5)) return;
        uint32_t id, variant;
        avatar_look((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63), &id, &variant);
        // The key is asked for again because the calls since the first request have overwritten
        // V0.
        if (!scene_file_key(6)) return;
        const uint32_t shared = r[PSP_V0];
        psp_set_args(p2, id, variant, 0);
        r[PSP_T0] = 10;
        r[PSP_T1] = 0;
        r[PSP_T2] = shared;
        if (psp_call_site(partymap_objects::AVATAR_LOAD, 0x0009E32C, 7)) return;
    }
    psp_set_args(ctrl + FLAGS, LOAD_PENDING, 0);
    if (psp_call_site(inlined::SET_FLAGS32, 0x0009E32C, 8)) return;
    // Once placed, further calls end here with 1 and neither step the loaders nor move the party
    // again.
    if (psp_read32(ctrl + FLAGS) & MAP_READY) return leave(1);

    r[PSP_A0] = bg;
    if (psp_call_site(partymap_view::BACKGROUND_LOAD_STEP, 0x0009E32C, 9)) return;
    // Each result is folded in before the next call replaces V0. A loader that is not done does
    // not hold up the others: results 1, 0, 1 still step all three, then return 0.
    bool done = r[PSP_V0] != 0;
    r[PSP_A0] = mo;
    if (psp_call_site(partymap_view::MAP_BUILD_STEP, 0x0009E32C, 10)) return;
    done = (r[PSP_V0] != 0) && done;
    r[PSP_A0] = p2;
    if (psp_call_site(partymap_objects::AVATAR_UPDATE, 0x0009E32C, 11)) return;
    done = (r[PSP_V0] != 0) && done;
    if (!done) return leave(0);

    const uint32_t grid = psp_read32(mo + partymap_view::map_object::GRID);
    psp_write_f32(ctrl + MAP_W, (float)psp_read16(grid + partymap_view::map_grid::WIDTH));
    psp_write_f32(ctrl + MAP_H, (float)psp_read16(grid + partymap_view::map_grid::HEIGHT));
    // Copies the float's bits as a word, without conversion.
    psp_write32(ctrl + POS_X, psp_read32(mo + partymap_view::map_object::CAM_X));
    psp_write32(ctrl + POS_Y, psp_read32(mo + partymap_view::map_object::CAM_Y));
    r[PSP_A0] = mo;
    if (psp_call_site(partymap_view::CAMERA_MOVE, 0x0009E32C, 12)) return;
    psp_set_args(bg, ctrl + MAP_W, ctrl + POS_X);
    if (psp_call_site(partymap_view::BACKGROUND_PLACE, 0x0009E32C, 13)) return;
    // The avatar is placed at the camera position relative to the window: CAM_X 12 with WIN_X 8
    // gives 4. WIN is read after CAMERA_MOVE, so the pair uses the values that call leaves. It
    // lies in this frame and is valid only until leave.
    psp_write_f32(
        sp + LOADER_PAIR,
        psp_read_f32(mo + partymap_view::map_object::CAM_X) - psp_read_f32(mo + partymap_view::map_object::WIN_X));
    psp_write_f32(
        sp + LOADER_PAIR + 4,
        psp_read_f32(mo + partymap_view::map_object::CAM_Y) - psp_read_f32(mo + partymap_view::map_object::WIN_Y));
    psp_set_args(p2, sp + LOADER_PAIR, 0);
    if (psp_call_site(partymap_objects::AVATAR_PLACE, 0x0009E32C, 14)) return;
    psp_write32(ctrl + STEP_DX, 0);
    psp_write_f32(ctrl + STEP_X, 0.0f);
    psp_write_f32(ctrl + STEP_Y, 0.0f);
    psp_write32(ctrl + STEP_DY, 0);
    // Set last, so an unwind in the placing calls above leaves the bit clear and the next call
    // goes through stepping and placing again.
    psp_set_args(ctrl + FLAGS, MAP_READY, 1);
    if (psp_call_site(inlined::SET_FLAGS32, 0x0009E32C, 15)) return;
    leave(1);
}
