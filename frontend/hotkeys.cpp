// Hot keys of the input layer: F6 cycles the arcade mode override, F9 arms a
// one-frame trace of the graphics engine and dumps the current scene, with
// the party map's controller, background and map object when that scene is
// up.
//
// The dump runs on the window thread while the game runs on, so it reads
// live guest memory through the ordinary accessors: a stale or wild pointer
// reads as zeros (counted as bad accesses) rather than faulting, and each
// group of lines stops at the first pointer that is not in RAM.
#include "frontend/input.h"

#include "graphics/ge.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <SDL.h>

#include <cstdio>

namespace {

static const char* const k_mode_names[3] = {
    "AUTO (Gameplay/Menu)",
    "FORCE GAMEPLAY (9B)",
    "FORCE MENU (Arcade Nav)",
};

// Guest addresses fixed by the game module.
constexpr uint32_t kGameApp = 0x132888;
constexpr uint32_t kHolderSteps = 0x132890;
constexpr uint32_t kHolderRequested = 0x1328A0;
constexpr uint32_t kHolderScene = 0x1328B0;
constexpr uint32_t kHolderLevel = 0x1328B4;
constexpr uint32_t kHolderLevels = 4;
constexpr uint32_t kPartyMapSceneVtable = 0xF6D88;

// The map object's tile sprites: 12 rows of 13 records of 16 bytes.
constexpr uint32_t kTileRows = 12;
constexpr uint32_t kTileCols = 13;
constexpr uint32_t kTileRowBytes = 208;
constexpr uint32_t kTileRecordBytes = 16;

bool in_ram(uint32_t v) { return v >= PSP_RAM_BASE && v < PSP_RAM_BASE + PSP_RAM_SIZE; }

double f32(uint32_t address) { return (double)psp_read_f32(address); }

void cycle_mode() {
    int mode = rivo_input_get_mode();
    // A stored value out of range acts as AUTO, so it also cycles from AUTO.
    if (mode < 0 || mode > 2) mode = 0;
    mode = (mode + 1) % 3;
    rivo_input_set_mode(mode);
    std::printf("rivo_input: F6 mode override -> %s\n", k_mode_names[mode]);
}

void dump_map_object(FILE* f, uint32_t mo) {
    const uint32_t grid = psp_read32(mo);
    std::fprintf(f, "mo: grid=0x%08X flags=0x%08X map_arc=0x%08X cam=(%.2f,%.2f) org=(%.2f,%.2f)\n", grid,
                 psp_read32(mo + 10184), psp_read32(mo + 10188), f32(mo + 10216), f32(mo + 10220),
                 f32(mo + 10240), f32(mo + 10244));
    if (in_ram(grid))
        std::fprintf(f, "grid hdr: 0x%08X w=%u h=%u\n", psp_read32(grid), psp_read16(grid + 4),
                     psp_read16(grid + 6));
    int active = 0;
    for (uint32_t row = 0; row < kTileRows; ++row)
        for (uint32_t col = 0; col < kTileCols; ++col) {
            const uint32_t rec = mo + row * kTileRowBytes + col * kTileRecordBytes;
            if (psp_read32(rec + 8) != 0 || psp_read32(rec + 12) != 0) ++active;
        }
    std::fprintf(f, "mo: active_tile_sprites=%d\n", active);
}

void dump_party_map(FILE* f, uint32_t scene) {
    const uint32_t mgr = psp_read32(scene + 44);
    if (!in_ram(mgr)) {
        std::fprintf(f, "mgr=0x%08X party_ctrl=0x%08X\n", mgr, 0u);
        return;
    }
    const uint32_t pc = psp_read32(mgr + 24);
    std::fprintf(f, "mgr=0x%08X party_ctrl=0x%08X\n", mgr, pc);
    if (!in_ram(pc)) return;

    const uint32_t bg = psp_read32(pc + 84);
    const uint32_t mo = psp_read32(pc + 88);
    std::fprintf(f, "pc: flags=0x%08X pos=(%.2f,%.2f) map_wh=(%.2f,%.2f) bg=0x%08X map_obj=0x%08X p2=0x%08X\n",
                 psp_read32(pc + 32), f32(pc + 4), f32(pc + 8), f32(pc + 20), f32(pc + 24), bg, mo,
                 psp_read32(pc + 92));
    if (in_ram(bg))
        std::fprintf(f, "bg: xy=(%.2f,%.2f) spr=0x%08X\n", f32(bg), f32(bg + 4), psp_read32(bg + 40));
    if (in_ram(mo)) dump_map_object(f, mo);
}

void dump_scene() {
    psp_ge_trace_next_frame("f9_ge_frame.txt");
    FILE* f = std::fopen("f9_scene.txt", "w");
    if (!f) return;

    const uint32_t scene = psp_read32(kHolderScene);
    const bool scene_in_ram = in_ram(scene);
    const uint32_t vt = scene_in_ram ? psp_read32(scene + 40) : 0;
    const uint32_t state = scene_in_ram ? psp_read32(scene) : 0;
    std::fprintf(f, "scene=0x%08X vtable=0x%08X state=%u bad_mem=%llu\n", scene, vt, state,
                 (unsigned long long)__atomic_load_n(&psp_mem_bad_access, __ATOMIC_RELAXED));

    const uint32_t level = psp_read32(kHolderLevel);
    const bool level_ok = level < kHolderLevels;
    const uint32_t a = level_ok ? psp_read32(kHolderSteps + 4 * level) : 0;
    const uint32_t b = level_ok ? psp_read32(kHolderRequested + 4 * level) : 0;
    std::fprintf(f, "g13=0x%08X idx=%u a=%u b=%u\n", kGameApp, level, a, b);

    if (scene_in_ram && vt == kPartyMapSceneVtable) dump_party_map(f, scene);
    std::fclose(f);
}

} // namespace

void cb_hotkey(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_F6: cycle_mode(); break;
    case SDL_SCANCODE_F9: dump_scene(); break;
    default: break;
    }
}
