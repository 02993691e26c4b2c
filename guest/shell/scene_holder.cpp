// The scene holder (GameApp +8): it owns the current scene, takes requests
// for the next one and performs the change at the start of a frame, once no
// script runs and no fade is under way. The change lets the old scene leave,
// destroys it, lays out the per-scene heap arenas, has the factory build the
// new scene and starts it; scenes 3, 5 and 7 take over the holder's handover
// word and scene 2 makes the old scene give it back first.
//
// The switch and the arena step keep their state where a further entry can
// find it (the switch: s0 the holder, s1 the new id, s2 the script holder, in
// a 16-byte frame that the shared exit 0x1D9EC pops; the arena step: s0 the
// holder in a 16-byte frame); the other functions keep theirs in host
// locals, so their return points cannot be resumed.
#include "guest/shell/shell.h"
#include "guest/register.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kScriptHolder = GAME_APP + GAME_SCRIPT_HOLDER; // 0x1328CC
constexpr uint32_t kFaderHigh = 0x100000; // + 0x8ABC: the screen fader's flag word
constexpr uint32_t kFaderLow = 0x8ABC;
constexpr uint32_t kFileManagerHigh = 0x130000; // - 0x7AE8: the file manager 0x128518
constexpr uint32_t kFileManagerLow = 0x7AE8;

constexpr uint32_t kScriptWaitLimit = 300;

// The per-scene arenas, all carved from the sound system's arena 0x400.
constexpr uint32_t kParentArena = 0x400;
constexpr uint32_t kSceneArena = 0x8001;
constexpr uint32_t kSceneArena2 = 0x8002;
constexpr uint32_t kSmallSceneSize = 0xC0800;
constexpr uint32_t kLargeSceneSize = 0x300000;
constexpr uint32_t kLargeSceneSize2 = 0x700000;
enum : uint32_t { LAYOUT_NONE = 0, LAYOUT_LARGE = 1, LAYOUT_SMALL = 2 };

// Scene virtual slots (8-byte entries {s16 this adjustment, s16, u32 function}).
enum : uint32_t {
    SLOT_DESTROY = 8,
    SLOT_START = 16,
    SLOT_LEAVE = 24,
    SLOT_UPDATE = 32,
    SLOT_DRAW = 40,
    SLOT_TAKE_HANDOVER = 64,
    SLOT_RELEASE_HANDOVER = 72,
};
constexpr uint32_t kDestroyFree = 3;

uint32_t g_bad_levels = 0;
const GuestHostState k_host_state([] { g_bad_levels = 0; });

// The level indexes both two-level records: one outside 0..1 would have the
// state setter write past them, so that step is refused.
bool holder_level(uint32_t holder, uint32_t* level) {
    *level = psp_read32(holder + HOLDER_LEVEL);
    if (*level < 2) return true;
    if (g_bad_levels++ == 0)
        psp_log("shell: scene holder 0x%08X has level %u outside its two-level records; step refused\n", holder,
                *level);
    return false;
}

// A virtual call on a scene: a0 = scene + the slot's adjustment.
bool scene_call(uint32_t scene, uint32_t slot, uint32_t ret) {
    const uint32_t e = psp_read32(scene + SCENE_VTABLE) + slot;
    psp_cpu.gpr[PSP_A0] = scene + (uint32_t)(int32_t)(int16_t)psp_read16(e);
    return !psp_call_ret(psp_read32(e + 4), ret);
}

} // namespace

uint32_t scene_holder_refusals() { return g_bad_levels; }

// ---- constructor: a0 holder; v0 = holder ----------------------------------------

static void psp_body_0001D3A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x1D3A0) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t holder = r[PSP_A0];
    static const uint32_t clear_ret[4] = {0x1D3C0, 0x1D3D0, 0x1D3E4, 0x1D3F4};
    for (uint32_t i = 0; i < 4; ++i) {
        r[PSP_A0] = holder + 8 * i;
        r[PSP_A1] = 0;
        r[PSP_A2] = 8;
        psp_call_fn_at(psp_import_000E4838, clear_ret[i]);
        if (psp_cpu.unwind) return;
    }
    static const uint32_t cleared[] = {HOLDER_SCENE,        HOLDER_LEVEL,    HOLDER_CURRENT_ID, HOLDER_PREVIOUS_ID,
                                       HOLDER_ARENA_LAYOUT, HOLDER_HANDOVER, HOLDER_SCRIPT_WAIT};
    for (uint32_t off : cleared) psp_write32(holder + off, 0);
    r[PSP_A0] = holder + HOLDER_CURRENT;
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    if (psp_call_ret(inlined::STEP2_SET, 0x1D420)) return;
    r[PSP_A0] = holder + HOLDER_REQUESTED;
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    if (psp_call_ret(inlined::STEP2_SET, 0x1D430)) return;
    r[PSP_V0] = holder;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0001D3A0() { psp_body_0001D3A0(0x1D3A0); }
void psp_at_0001D3C0() { psp_body_0001D3A0(0x1D3C0); }
void psp_at_0001D3D0() { psp_body_0001D3A0(0x1D3D0); }
void psp_at_0001D3E4() { psp_body_0001D3A0(0x1D3E4); }
void psp_at_0001D3F4() { psp_body_0001D3A0(0x1D3F4); }
void psp_at_0001D420() { psp_body_0001D3A0(0x1D420); }
void psp_at_0001D430() { psp_body_0001D3A0(0x1D430); }

// ---- request: a0 holder, a1 id --------------------------------------------------
// Takes effect at the next pre-update step; a later request replaces it.

static void psp_body_0001D448(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x1D448) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t holder = r[PSP_A0];
    const uint32_t id = r[PSP_A1];
    uint32_t level;
    if (holder_level(holder, &level)) {
        r[PSP_A0] = holder + HOLDER_REQUESTED;
        r[PSP_A1] = level;
        r[PSP_A2] = id;
        if (psp_call_ret(inlined::STEP2_SET, 0x1D468)) return;
    }
    psp_write32(holder + HOLDER_SCRIPT_WAIT, 0);
    psp_write32(data_progress::globals::SCRIPT_VAR_188, 1);
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0001D448() { psp_body_0001D448(0x1D448); }
void psp_at_0001D468() { psp_body_0001D448(0x1D468); }

// ---- destructor body: a0 holder; requests id 0, the scene stays -----------------

static void psp_body_0001D490(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x1D490) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    r[PSP_A1] = 0;
    psp_call_fn_at(psp_func_0001D448, 0x1D4A0);
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0001D490() { psp_body_0001D490(0x1D490); }
void psp_at_0001D4A0() { psp_body_0001D490(0x1D4A0); }

// ---- destructor: a0 holder (0: nothing), a1 flags; bit 0 frees the holder -------

static void psp_body_0001D4AC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x1D4AC) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t holder = r[PSP_A0];
    const uint32_t flags = r[PSP_A1];
    if (holder == 0) {
        psp_return();
        return;
    }
    psp_call_fn_at(psp_func_0001D490, 0x1D4D0);
    if (psp_cpu.unwind) return;
    if (flags & 1) {
        r[PSP_A1] = holder;
        if (psp_call_ret(sys::HEAP_DELETE, 0x1D4E8, {sys::globals::HEAP})) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0001D4AC() { psp_body_0001D4AC(0x1D4AC); }
void psp_at_0001D4D0() { psp_body_0001D4AC(0x1D4D0); }
void psp_at_0001D4E8() { psp_body_0001D4AC(0x1D4E8); }

// ---- arena step: a0 holder, a1 id ------------------------------------------------
// Ids 2 and 19 want the one small arena, all others the large pair; the
// layout in place stays when it is the one wanted, so consecutive scenes of
// one layout share their arenas. Removal never changes the recorded layout,
// so a removal is always followed by a creation.

// Frame 16: s0 (the holder) at sp+0, ra at sp+4. Every further entry finds
// the holder in s0 and the frame in place; which layout it works towards
// follows from its address (0x1D550-0x1D5A8 the small one, 0x1D5B0-0x1D618
// the large pair), and the creation tests take the layout in place in a1.

static void psp_body_0001D4FC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t& holder = r[PSP_S0];
    switch (entry) {
    case 0x1D4FC: break;
    case 0x1D544: goto test_19;
    case 0x1D550: goto small_wanted;
    case 0x1D564: goto small_left;
    case 0x1D570: goto small_removed;
    case 0x1D574: goto small_create_test;
    case 0x1D59C: goto small_created;
    case 0x1D5A8: goto small_entered;
    case 0x1D5B0: goto large_wanted;
    case 0x1D5C4: goto large_left;
    case 0x1D5D0: goto large_removed;
    case 0x1D5D4: goto large_create_test;
    case 0x1D5F8: goto large_created;
    case 0x1D604: goto large_entered;
    case 0x1D618: goto large_created2;
    case 0x1D61C: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    // Signed: first id < 3, then id < 2; ids of 3 and more test for 19.
    if ((int32_t)r[PSP_A1] < 3) {
        if ((int32_t)r[PSP_A1] < 2) goto large_wanted;
        goto small_wanted;
    }
test_19:
    if (r[PSP_A1] != 19) goto large_wanted;

small_wanted:
    r[PSP_A1] = psp_read32(holder + HOLDER_ARENA_LAYOUT);
    if (r[PSP_A1] != LAYOUT_LARGE) goto small_create_test;
    if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x1D564, {sys::globals::HEAP})) return;
small_left:
    r[PSP_A1] = kParentArena;
    if (psp_call_ret(sys::HEAP_DELETE_SUB_ARENAS, 0x1D570, {sys::globals::HEAP})) return;
small_removed:
    r[PSP_A1] = psp_read32(holder + HOLDER_ARENA_LAYOUT);
small_create_test:
    if (r[PSP_A1] == LAYOUT_SMALL) goto done;
    r[PSP_A1] = kParentArena;
    r[PSP_A2] = kSceneArena;
    r[PSP_A3] = kSmallSceneSize;
    if (psp_call_ret(sys::HEAP_CREATE_SUB_ARENA, 0x1D59C, {sys::globals::HEAP})) return;
small_created:
    r[PSP_A1] = kSceneArena;
    if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x1D5A8, {sys::globals::HEAP})) return;
small_entered:
    psp_write32(holder + HOLDER_ARENA_LAYOUT, LAYOUT_SMALL);
    goto done;

large_wanted:
    r[PSP_A1] = psp_read32(holder + HOLDER_ARENA_LAYOUT);
    if (r[PSP_A1] != LAYOUT_SMALL) goto large_create_test;
    if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x1D5C4, {sys::globals::HEAP})) return;
large_left:
    r[PSP_A1] = kParentArena;
    if (psp_call_ret(sys::HEAP_DELETE_SUB_ARENAS, 0x1D5D0, {sys::globals::HEAP})) return;
large_removed:
    r[PSP_A1] = psp_read32(holder + HOLDER_ARENA_LAYOUT);
large_create_test:
    if (r[PSP_A1] == LAYOUT_LARGE) goto done;
    r[PSP_A1] = kParentArena;
    r[PSP_A2] = kSceneArena;
    r[PSP_A3] = kLargeSceneSize;
    if (psp_call_ret(sys::HEAP_CREATE_SUB_ARENA, 0x1D5F8, {sys::globals::HEAP})) return;
large_created:
    r[PSP_A1] = kSceneArena;
    if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x1D604, {sys::globals::HEAP})) return;
large_entered:
    r[PSP_A1] = kParentArena;
    r[PSP_A2] = kSceneArena2;
    r[PSP_A3] = kLargeSceneSize2;
    if (psp_call_ret(sys::HEAP_CREATE_SUB_ARENA, 0x1D618, {sys::globals::HEAP})) return;
large_created2:
    psp_write32(holder + HOLDER_ARENA_LAYOUT, LAYOUT_LARGE);

done:
    psp_frame_leave_packed(16, 1);
    psp_return();
}

void psp_func_0001D4FC() { psp_body_0001D4FC(0x1D4FC); }
void psp_at_0001D544() { psp_body_0001D4FC(0x1D544); }
void psp_at_0001D550() { psp_body_0001D4FC(0x1D550); }
void psp_at_0001D564() { psp_body_0001D4FC(0x1D564); }
void psp_at_0001D570() { psp_body_0001D4FC(0x1D570); }
void psp_at_0001D574() { psp_body_0001D4FC(0x1D574); }
void psp_at_0001D59C() { psp_body_0001D4FC(0x1D59C); }
void psp_at_0001D5A8() { psp_body_0001D4FC(0x1D5A8); }
void psp_at_0001D5B0() { psp_body_0001D4FC(0x1D5B0); }
void psp_at_0001D5C4() { psp_body_0001D4FC(0x1D5C4); }
void psp_at_0001D5D0() { psp_body_0001D4FC(0x1D5D0); }
void psp_at_0001D5D4() { psp_body_0001D4FC(0x1D5D4); }
void psp_at_0001D5F8() { psp_body_0001D4FC(0x1D5F8); }
void psp_at_0001D604() { psp_body_0001D4FC(0x1D604); }
void psp_at_0001D618() { psp_body_0001D4FC(0x1D618); }
void psp_at_0001D61C() { psp_body_0001D4FC(0x1D61C); }

// ---- init: a0 holder; the first scene is 1, its arenas are in place at once ------

static void psp_body_0001D638(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x1D638) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t holder = r[PSP_A0];
    r[PSP_A1] = 1;
    psp_call_fn_at(psp_func_0001D448, 0x1D650);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = holder;
    r[PSP_A1] = 1;
    psp_call_fn_at(psp_func_0001D4FC, 0x1D65C);
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0001D638() { psp_body_0001D638(0x1D638); }
void psp_at_0001D650() { psp_body_0001D638(0x1D650); }
void psp_at_0001D65C() { psp_body_0001D638(0x1D65C); }

// ---- switch: a0 holder, a1 new id; v0 = 1 done, 0 not yet -------------------------
// Frame of 16 bytes: s0 holder at +0, s1 new id at +4, s2 script holder at +8,
// ra at +12.

static void psp_body_0001D9A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x1D9A0: break;
    case 0x1D9D0: goto scripts_answered;
    case 0x1DA08: goto stop_scripts;
    case 0x1DA10: goto not_yet;
    case 0x1DA18: goto fade_test;
    case 0x1DA50: goto left;
    case 0x1DA80: goto released;
    case 0x1DA88: goto destroy_call;
    case 0x1DAAC: goto destroyed;
    case 0x1DAB4: goto file_walk;
    case 0x1DABC: goto walked;
    case 0x1DAC8: goto arenas_ready;
    case 0x1DAD4: goto built;
    case 0x1DB00: goto take_table;
    case 0x1DB04: goto take_slot;
    case 0x1DB18: goto taken;
    case 0x1DB28: goto start_slot;
    case 0x1DB38: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 3);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = kScriptHolder;
    r[PSP_A0] = r[PSP_S2];
    if (psp_call_ret(script::ANY_SCRIPT_RUNNING, 0x1D9D0)) return;
scripts_answered:
    if (r[PSP_V0] != 0) {
        const uint32_t wait = psp_read32(r[PSP_S0] + HOLDER_SCRIPT_WAIT);
        if ((int32_t)wait < (int32_t)kScriptWaitLimit) {
            psp_write32(r[PSP_S0] + HOLDER_SCRIPT_WAIT, wait + 1);
            goto not_yet;
        }
        goto stop_scripts;
    }
    r[PSP_A0] = kFaderHigh;
    goto fade_test;
stop_scripts:
    r[PSP_A0] = r[PSP_S2];
    if (psp_call_ret(script::STOP_ALL_SCRIPTS, 0x1DA10)) return;
not_yet:
    psp_func_0001D9EC();
    return;
fade_test:
    if (psp_read32(r[PSP_A0] + kFaderLow) & sys::fader::FLAG_RUNNING) goto not_yet;
    if (psp_read32(r[PSP_S0] + HOLDER_SCENE) == 0) {
        r[PSP_A0] = kFileManagerHigh;
        goto file_walk;
    }
    if (!scene_call(psp_read32(r[PSP_S0] + HOLDER_SCENE), SLOT_LEAVE, 0x1DA50)) return;
left:
    if (r[PSP_S1] == 2 && psp_read32(r[PSP_S0] + HOLDER_HANDOVER) != 0) {
        if (!scene_call(psp_read32(r[PSP_S0] + HOLDER_SCENE), SLOT_RELEASE_HANDOVER, 0x1DA80)) return;
        goto released;
    }
    r[PSP_A1] = psp_read32(r[PSP_S0] + HOLDER_SCENE);
    goto destroy_call;
released:
    psp_write32(r[PSP_S0] + HOLDER_HANDOVER, 0);
    r[PSP_A1] = psp_read32(r[PSP_S0] + HOLDER_SCENE);
destroy_call:
    if (r[PSP_A1] != 0) {
        const uint32_t scene = r[PSP_A1];
        r[PSP_A1] = kDestroyFree;
        if (!scene_call(scene, SLOT_DESTROY, 0x1DAAC)) return;
    }
destroyed:
    psp_write32(r[PSP_S0] + HOLDER_SCENE, 0);
    r[PSP_A0] = kFileManagerHigh;
file_walk:
    r[PSP_A0] -= kFileManagerLow;
    if (psp_call_ret(files_manager::WALK_REQUESTS, 0x1DABC)) return;
walked:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S1];
    psp_call_fn_at(psp_func_0001D4FC, 0x1DAC8);
    if (psp_cpu.unwind) return;
arenas_ready:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S1];
    psp_call_fn_at(psp_func_0001D66C, 0x1DAD4);
    if (psp_cpu.unwind) return;
built: {
    const uint32_t scene = psp_read32(r[PSP_S0] + HOLDER_SCENE);
    if (scene == 0) goto done;
    const uint32_t id = r[PSP_S1];
    r[PSP_A0] = psp_read32(scene + SCENE_VTABLE);
    if (id == 3 || id == 5 || id == 7) goto take_table;
    r[PSP_A0] += SLOT_START;
    goto start_slot;
}
take_table:
    r[PSP_A2] = r[PSP_A0] + SLOT_TAKE_HANDOVER;
take_slot:
    r[PSP_A0] = psp_read32(r[PSP_S0] + HOLDER_SCENE) + (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_A2]);
    r[PSP_A1] = psp_read32(r[PSP_S0] + HOLDER_HANDOVER);
    if (psp_call_ret(psp_read32(r[PSP_A2] + 4), 0x1DB18)) return;
taken:
    psp_write32(r[PSP_S0] + HOLDER_HANDOVER, r[PSP_V0]);
    r[PSP_A0] = psp_read32(psp_read32(r[PSP_S0] + HOLDER_SCENE) + SCENE_VTABLE) + SLOT_START;
start_slot: {
    const uint32_t target = psp_read32(r[PSP_A0] + 4);
    r[PSP_A0] = psp_read32(r[PSP_S0] + HOLDER_SCENE) + (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_A0]);
    if (psp_call_ret(target, 0x1DB38)) return;
}
done:
    r[PSP_V0] = 1;
    psp_frame_leave_packed(16, 3);
    psp_return();
}

void psp_func_0001D9A0() { psp_body_0001D9A0(0x1D9A0); }
void psp_at_0001D9D0() { psp_body_0001D9A0(0x1D9D0); }
void psp_at_0001DA08() { psp_body_0001D9A0(0x1DA08); }
void psp_at_0001DA10() { psp_body_0001D9A0(0x1DA10); }
void psp_at_0001DA18() { psp_body_0001D9A0(0x1DA18); }
void psp_at_0001DA50() { psp_body_0001D9A0(0x1DA50); }
void psp_at_0001DA80() { psp_body_0001D9A0(0x1DA80); }
void psp_at_0001DA88() { psp_body_0001D9A0(0x1DA88); }
void psp_at_0001DAAC() { psp_body_0001D9A0(0x1DAAC); }
void psp_at_0001DAB4() { psp_body_0001D9A0(0x1DAB4); }
void psp_at_0001DABC() { psp_body_0001D9A0(0x1DABC); }
void psp_at_0001DAC8() { psp_body_0001D9A0(0x1DAC8); }
void psp_at_0001DAD4() { psp_body_0001D9A0(0x1DAD4); }
void psp_at_0001DB00() { psp_body_0001D9A0(0x1DB00); }
void psp_at_0001DB04() { psp_body_0001D9A0(0x1DB04); }
void psp_at_0001DB18() { psp_body_0001D9A0(0x1DB18); }
void psp_at_0001DB28() { psp_body_0001D9A0(0x1DB28); }
void psp_at_0001DB38() { psp_body_0001D9A0(0x1DB38); }

// The switch's exit with result 0: pops its frame.
void psp_func_0001D9EC() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// ---- pre-update step: a0 holder; first in every frame -----------------------------

static void psp_body_0001DB54(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x1DB54) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t holder = r[PSP_A0];
    uint32_t level;
    if (holder_level(holder, &level)) {
        const uint32_t want = psp_read32(holder + HOLDER_REQUESTED + 4 * level);
        if (want != psp_read32(holder + HOLDER_CURRENT + 4 * level)) {
            r[PSP_A0] = holder;
            r[PSP_A1] = want;
            psp_call_fn_at(psp_func_0001D9A0, 0x1DB94);
            if (psp_cpu.unwind) return;
            if (r[PSP_V0] != 0 && holder_level(holder, &level)) {
                r[PSP_A0] = holder + HOLDER_CURRENT;
                r[PSP_A1] = level;
                r[PSP_A2] = want;
                if (psp_call_ret(inlined::STEP2_SET, 0x1DBAC)) return;
            }
        }
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0001DB54() { psp_body_0001DB54(0x1DB54); }
void psp_at_0001DB94() { psp_body_0001DB54(0x1DB94); }
void psp_at_0001DBAC() { psp_body_0001DB54(0x1DBAC); }

// ---- update and draw: a0 holder; forwarded to the current scene, if any -----------

namespace {

void forward(uint32_t entry, uint32_t start, uint32_t slot, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != start) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t scene = psp_read32(r[PSP_A0] + HOLDER_SCENE);
    if (scene != 0) {
        if (!scene_call(scene, slot, ret)) return;
        r[PSP_RA] = ra;
    }
    psp_return();
}

} // namespace

static void psp_body_0001DBC0(uint32_t entry) { forward(entry, 0x1DBC0, SLOT_UPDATE, 0x1DBEC); }
void psp_func_0001DBC0() { psp_body_0001DBC0(0x1DBC0); }
void psp_at_0001DBEC() { psp_body_0001DBC0(0x1DBEC); }

static void psp_body_0001DBF8(uint32_t entry) { forward(entry, 0x1DBF8, SLOT_DRAW, 0x1DC24); }
void psp_func_0001DBF8() { psp_body_0001DBF8(0x1DBF8); }
void psp_at_0001DC24() { psp_body_0001DBF8(0x1DC24); }
