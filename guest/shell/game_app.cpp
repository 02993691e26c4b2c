// The game object at 0x132888: its members built in place and destroyed,
// the two start-up initialisations and the pre-update, update and draw that
// the frame loop runs every frame. Every member's own code lives elsewhere
// and is reached by address.
#include "guest/shell/shell.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// Callees (other files and directories, reached by address).
constexpr uint32_t kBootStep = 0x0001B5D8;
constexpr uint32_t kSceneHolderCtor = 0x0001D3A0;
constexpr uint32_t kSceneHolderDtor = 0x0001D4AC;
constexpr uint32_t kSceneHolderInit = 0x0001D638;
constexpr uint32_t kSceneHolderPreUpdate = 0x0001DB54;
constexpr uint32_t kSceneHolderUpdate = 0x0001DBC0;
constexpr uint32_t kSceneHolderDraw = 0x0001DBF8;

constexpr uint32_t kBootArchivePath = 0xE6A60;
constexpr uint32_t kScriptArena = 0x500;
constexpr uint32_t kScriptArenaSize = 0x46000;
constexpr uint32_t kBootArenaSize = 0x200000;

constexpr uint32_t DB = GAME_DATABASE;

// The constructor is a run of stores, 4-byte clears through the firmware's
// memset and member constructor calls; each call has its own return point.
enum CtorOp : uint8_t {
    OP_STORE32, // this+offset = arg
    OP_STORE16,
    OP_STORE8,
    OP_MEMSET,  // sceKernelMemset(this+offset, 0, arg)
    OP_COPY32,  // this+offset = the word at this+arg
    OP_CALL,    // arg(this+offset)
    OP_ARRAY,   // array construction of 16 elements of 8 bytes with constructor arg
};
struct CtorStep {
    CtorOp op;
    uint32_t offset;
    uint32_t arg;
    uint32_t ret; // return point of a call, 0 for a store
};

// From the boot state's clear to the background-song controller.
const CtorStep kCtorSteps[] = {
    {OP_MEMSET, GAME_BOOT_STATE, 4, 0x0001AE58},
    {OP_MEMSET, GAME_BOOT_COUNT, 4, 0x0001AE68},
    {OP_CALL, GAME_SCENE_HOLDER, kSceneHolderCtor, 0x0001AE70},
    {OP_CALL, GAME_SCRIPT_HOLDER, script::CONSTRUCT_HOLDER, 0x0001AE78},
    {OP_CALL, GAME_PROGRESS, data_progress::CONSTRUCT, 0x0001AE80},
    // The game database, built in place.
    {OP_STORE32, DB + 0x0, 0, 0},
    {OP_STORE32, DB + 0x4, 0, 0},
    {OP_STORE32, DB + 0x14, 0, 0},
    {OP_STORE32, DB + 0x18, 0, 0},
    {OP_STORE32, DB + 0x24, 0, 0},
    {OP_STORE32, DB + 0x2C, 0, 0},
    {OP_STORE32, DB + 0x54, 0, 0},
    {OP_STORE32, DB + 0x58, 0, 0},
    {OP_STORE32, DB + 0x5C, 0, 0},
    {OP_STORE32, DB + 0x60, 0, 0},
    {OP_STORE16, DB + 0x64, 0x57, 0},
    {OP_STORE32, DB + 0x68, 0, 0},
    {OP_STORE32, DB + 0x6C, 0, 0},
    {OP_STORE32, DB + 0x70, 0, 0},
    {OP_STORE32, DB + 0x74, 0, 0},
    {OP_STORE16, DB + 0x78, 0, 0},
    {OP_STORE32, DB + 0x7C, 0, 0},
    {OP_STORE32, DB + 0x80, 0, 0},
    {OP_STORE32, DB + 0x84, 0, 0},
    {OP_STORE32, DB + 0x88, 0, 0},
    {OP_STORE32, DB + 0x8C, 0, 0},
    {OP_STORE32, DB + 0x90, 0, 0},
    {OP_STORE32, DB + 0x94, 0, 0},
    {OP_STORE16, DB + 0xB8, 0, 0},
    {OP_STORE32, DB + 0xBC, 0, 0},
    {OP_STORE32, DB + 0xC0, 0, 0},
    {OP_STORE32, DB + 0xC4, 0, 0},
    {OP_ARRAY, DB + 0xE4, inlined::OPEN_FILE_RECORD_CTOR, 0x0001AFE8},
    {OP_STORE32, DB + 0x164, 0, 0},
    {OP_MEMSET, DB + 0x1AC, 4, 0x0001B00C},
    {OP_MEMSET, DB + 0x1B0, 4, 0x0001B024},
    {OP_STORE32, DB + 0x1B4, 0, 0},
    {OP_STORE32, DB + 0x1B8, 0, 0},
    {OP_STORE32, DB + 0x1BC, 0, 0},
    {OP_STORE32, DB + 0x1C0, 0, 0},
    {OP_STORE16, DB + 0x1C4, 0, 0},
    {OP_CALL, DB + 0x1C8, inlined::STORE_ZERO_WORD, 0x0001B070},
    {OP_MEMSET, DB + 0x1D4, 4, 0x0001B088},
    {OP_MEMSET, DB + 0x1D8, 4, 0x0001B0A0},
    {OP_COPY32, DB + 0x1C, DB + 0x0, 0},
    {OP_COPY32, DB + 0x20, DB + 0x4, 0},
    {OP_MEMSET, DB + 0x08, 8, 0x0001B0D8},
    {OP_MEMSET, DB + 0x34, 0x20, 0x0001B0F0},
    {OP_STORE8, DB + 0xCC, 0, 0},
    {OP_STORE32, DB + 0xD0, 0, 0},
    {OP_STORE32, DB + 0xD4, 0, 0},
    {OP_MEMSET, DB + 0xD8, 8, 0x0001B12C},
    {OP_MEMSET, DB + 0xE0, 4, 0x0001B144},
    {OP_STORE32, DB + 0x168, 0, 0},
    {OP_STORE32, DB + 0x16C, 0, 0},
    {OP_STORE32, DB + 0x170, 0, 0},
    {OP_MEMSET, DB + 0x174, 8, 0x0001B180},
    {OP_MEMSET, DB + 0x17C, 0x18, 0x0001B198},
    {OP_STORE32, DB + 0x194, 0, 0},
    {OP_STORE32, DB + 0x198, 0, 0},
    {OP_STORE32, DB + 0x1A0, 0, 0},
    {OP_STORE32, DB + 0x1A4, 0, 0},
    {OP_STORE16, DB + 0x19C, 0, 0},
    {OP_STORE16, DB + 0x19E, 0, 0},
    {OP_STORE16, DB + 0x1A8, 0, 0},
    {OP_STORE16, DB + 0x1AA, 0, 0},
    {OP_STORE32, DB + 0x1CC, 0, 0},
    {OP_STORE32, DB + 0x1D0, 0, 0},
    {OP_CALL, GAME_FLOW, data_progress::CONSTRUCT_FLOW, 0x0001B220},
    {OP_CALL, GAME_BGM, audio_sound::BGM_CONSTRUCT, 0x0001B230},
};

// After the notice panel: the boot handles and the save-request bytes.
const CtorStep kCtorTailSteps[] = {
    {OP_MEMSET, GAME_BOOT_HANDLES, 12, 0x0001B258},
    {OP_MEMSET, GAME_BOOT_GROUP, 4, 0x0001B270},
    {OP_MEMSET, GAME_BOOT_FILE, 4, 0x0001B288},
    {OP_STORE32, GAME_BOOT_FILE2, 0, 0},
    {OP_STORE8, GAME_SAVE_REQUEST + 0, 0, 0},
    {OP_STORE8, GAME_SAVE_REQUEST + 1, 5, 0},
    {OP_STORE8, GAME_SAVE_REQUEST + 2, 0, 0},
};

// A call on a member: a0 = this + offset.
struct MemberCall {
    uint32_t offset, fn, ret;
};
// Members the destructor destroys, in its order; each gets flags 2.
const MemberCall kMemberDtors[4] = {
    {GAME_FLOW, data_progress::DESTRUCT_FLOW, 0x0001B368},
    {GAME_PROGRESS, data_progress::DESTRUCT, 0x0001B374},
    {GAME_SCRIPT_HOLDER, script::DESTRUCT_HOLDER, 0x0001B380},
    {GAME_SCENE_HOLDER, kSceneHolderDtor, 0x0001B38C},
};

// The member steps of the update, in order.
const MemberCall kUpdateCalls[3] = {
    {GAME_SCENE_HOLDER, kSceneHolderUpdate, 0x0001BD58},
    {GAME_SCRIPT_HOLDER, script::UPDATE_HOLDER, 0x0001BD60},
    {GAME_NOTICE, data_progress::UPDATE_NOTICE, 0x0001BD70},
};
const MemberCall kDrawCalls[2] = {
    {GAME_SCENE_HOLDER, kSceneHolderDraw, 0x0001BDB4},
    {GAME_SCRIPT_HOLDER, script::DRAW_HOLDER, 0x0001BDBC},
};

// Runs steps[from..n) for the object in s0; false when an unwind passes.
bool run_ctor_steps(const CtorStep* steps, size_t n, size_t from) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_S0];
    for (size_t i = from; i < n; ++i) {
        const CtorStep& s = steps[i];
        switch (s.op) {
        case OP_STORE32: psp_write32(self + s.offset, s.arg); continue;
        case OP_STORE16: psp_write16(self + s.offset, s.arg); continue;
        case OP_STORE8: psp_write8(self + s.offset, s.arg); continue;
        case OP_COPY32: psp_write32(self + s.offset, psp_read32(self + s.arg)); continue;
        case OP_MEMSET:
            r[PSP_A0] = self + s.offset;
            r[PSP_A1] = 0;
            r[PSP_A2] = s.arg;
            psp_call_fn_at(psp_import_000E4838, s.ret);
            break;
        case OP_CALL:
            r[PSP_A0] = self + s.offset;
            psp_call_addr_at(s.arg, s.ret);
            break;
        case OP_ARRAY:
            r[PSP_A0] = self + s.offset;
            r[PSP_A1] = 16;
            r[PSP_A2] = 8;
            r[PSP_A3] = s.arg;
            psp_call_addr_at(crt::ARRAY_CONSTRUCT, s.ret);
            break;
        }
        if (psp_cpu.unwind) return false;
    }
    return true;
}

// Runs calls[from..n) on the members of the object in s0, with a1 = 2 (keep
// the member's storage) when `destroy`; false when an unwind passes.
bool call_members(const MemberCall* calls, size_t n, size_t from, bool destroy) {
    uint32_t* r = psp_cpu.gpr;
    for (size_t i = from; i < n; ++i) {
        r[PSP_A0] = r[PSP_S0] + calls[i].offset;
        if (destroy) r[PSP_A1] = 2;
        psp_call_addr_at(calls[i].fn, calls[i].ret);
        if (psp_cpu.unwind) return false;
    }
    return true;
}

// The step after the call that returns to `entry`; n when none does.
size_t step_after(const CtorStep* steps, size_t n, uint32_t entry) {
    for (size_t i = 0; i < n; ++i)
        if (steps[i].ret == entry) return i + 1;
    return n;
}

constexpr size_t kCtorStepCount = sizeof kCtorSteps / sizeof kCtorSteps[0];
constexpr size_t kCtorTailCount = sizeof kCtorTailSteps / sizeof kCtorTailSteps[0];

} // namespace

// Constructor, first half: a0 this. Frame of 16 bytes, s0 s1 s2 ra at sp+0..12;
// s0 = this. Ends by running on into the second half with a0 = 0x50000.
void psp_body_0001AE34(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t from = 0;
    if (entry == 0x0001AE34) {
        psp_frame_enter_packed(16, 3);
        r[PSP_S0] = r[PSP_A0];
    } else {
        from = step_after(kCtorSteps, kCtorStepCount, entry);
        if (from == kCtorStepCount && entry != kCtorSteps[kCtorStepCount - 1].ret)
            psp_unresumable_entry(entry);
    }
    if (!run_ctor_steps(kCtorSteps, kCtorStepCount, from)) return;
    r[PSP_A0] = 0x50000;
    psp_func_0001B234();
}

// Constructor, second half: a0 = 0x50000, s0 = this, the first half's frame.
void psp_body_0001B234(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t from = 0;
    switch (entry) {
    case 0x0001B234:
        r[PSP_A0] = r[PSP_A0] + r[PSP_S0] + 0x5754; // this + 0x55754
        psp_call_addr_at(data_progress::CONSTRUCT_NOTICE, 0x0001B240);
        if (psp_cpu.unwind) return;
        break;
    case 0x0001B240: break;
    case 0x0001B258: case 0x0001B270: case 0x0001B288:
        from = step_after(kCtorTailSteps, kCtorTailCount, entry);
        break;
    case 0x0001B2CC: goto done;
    default: psp_unresumable_entry(entry);
    }
    if (!run_ctor_steps(kCtorTailSteps, kCtorTailCount, from)) return;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    psp_call_addr_at(inlined::STEP1_SET, 0x0001B2CC);
    if (psp_cpu.unwind) return;
done:
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// Destructor: a0 this (0: nothing), a1 flags. Frame of 16 bytes, s0 s1 ra at
// sp+0..8; s0 = this, s1 = flags.
void psp_body_0001B2E8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t member = 0;
    switch (entry) {
    case 0x0001B2E8: break;
    case 0x0001B330: goto second_class;
    case 0x0001B358: goto members;
    case 0x0001B368: member = 1; goto members;
    case 0x0001B374: member = 2; goto members;
    case 0x0001B380: member = 3; goto members;
    case 0x0001B38C: member = 4; goto members;
    case 0x0001B3A4: goto done;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter_packed(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + data_progress::notice_panel::CLASS, data_progress::notice_panel::CLASS_TABLE);
second_class:
    psp_write32(r[PSP_S0] + audio_sound::bgm_controller::CLASS, audio_sound::bgm_controller::CLASS_TABLE);
members:
    if (!call_members(kMemberDtors, 4, member, true)) return;
    if (r[PSP_S1] & 1) {
        r[PSP_A0] = 0x105BC0;
        r[PSP_A1] = r[PSP_S0];
        psp_call_addr_at(sys::HEAP_DELETE, 0x0001B3A4);
        if (psp_cpu.unwind) return;
    }
done:
    psp_frame_leave_packed(16, 2);
    psp_return();
}

// First initialisation: a0 this. Frame: s0 at sp+0, ra at sp+4.
void psp_body_0001B3B8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001B3B8: break;
    case 0x0001B3D0: goto after_scenes;
    case 0x0001B3E4: goto after_scripts;
    case 0x0001B3F4: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = r[PSP_S0] + GAME_SCENE_HOLDER;
    psp_call_addr_at(kSceneHolderInit, 0x0001B3D0);
    if (psp_cpu.unwind) return;
after_scenes:
    r[PSP_A0] = r[PSP_S0] + GAME_SCRIPT_HOLDER;
    r[PSP_A1] = kScriptArena;
    r[PSP_A2] = kScriptArenaSize;
    psp_call_addr_at(script::INIT_HOLDER, 0x0001B3E4);
    if (psp_cpu.unwind) return;
after_scripts:
    r[PSP_A0] = r[PSP_S0] + GAME_FLOW;
    psp_call_addr_at(data_progress::RESET_FLOW, 0x0001B3F4);
    if (psp_cpu.unwind) return;
done:
    psp_frame_leave_packed(16, 1);
    psp_return();
}

// Second initialisation: a0 this. Frame: s0, s1, ra at sp+0..8; s0 = this,
// s1 = the boot arena's id.
void psp_body_0001B55C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001B55C: break;
    case 0x0001B588: goto after_arena;
    case 0x0001B5AC: goto after_open;
    case 0x0001B5C4: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = BOOT_ARENA;
    r[PSP_A0] = 0x105BC0;
    r[PSP_A1] = r[PSP_S1];
    r[PSP_A2] = kBootArenaSize;
    psp_call_addr_at(sys::HEAP_CREATE_POOL_ARENA, 0x0001B588);
    if (psp_cpu.unwind) return;
after_arena:
    // From here on the resource cache allocates in the boot arena.
    psp_write16(ui_dialogs::globals::RESOURCE_CACHE, r[PSP_S1]);
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = kBootArchivePath;
    r[PSP_A2] = r[PSP_S1];
    psp_call_addr_at(files_manager::OPEN_PLAIN, 0x0001B5AC);
    if (psp_cpu.unwind) return;
after_open:
    psp_write32(r[PSP_S0] + GAME_BOOT_ARCHIVE, r[PSP_V0]);
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = 0;
    psp_call_addr_at(inlined::STEP1_ADVANCE, 0x0001B5C4);
    if (psp_cpu.unwind) return;
done:
    psp_frame_leave_packed(16, 2);
    psp_return();
}

// Pre-update: a0 this; the scene holder's pending switch. Frame: ra at sp+0.
void psp_body_0001BD0C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x0001BD0C) {
        psp_frame_enter_packed(16, 0);
        r[PSP_A0] += GAME_SCENE_HOLDER;
        psp_call_addr_at(kSceneHolderPreUpdate, 0x0001BD1C);
        if (psp_cpu.unwind) return;
    } else if (entry != 0x0001BD1C) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

// Update: a0 this. Frame: s0 at sp+0, ra at sp+4; s0 = this.
void psp_body_0001BD28(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t step = 0;
    switch (entry) {
    case 0x0001BD28: break;
    case 0x0001BD50: goto members;
    case 0x0001BD58: step = 1; goto members;
    case 0x0001BD60: step = 2; goto members;
    case 0x0001BD70: step = 3; goto members;
    case 0x0001BD88: goto store_counter;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    if (psp_slt(psp_read32(r[PSP_S0] + GAME_BOOT_STATE), 3)) {
        r[PSP_A0] = r[PSP_S0];
        psp_call_addr_at(kBootStep, 0x0001BD50);
        if (psp_cpu.unwind) return;
    }
members:
    if (!call_members(kUpdateCalls, 3, step, false)) return;
    // The frame counter skips 0xFFFFFFFF.
    r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_FRAME_COUNTER) + 1;
    if (r[PSP_A1] == 0xFFFFFFFFu) r[PSP_A1] = 0;
store_counter:
    psp_write32(r[PSP_S0] + GAME_FRAME_COUNTER, r[PSP_A1]);
    psp_frame_leave_packed(16, 1);
    psp_return();
}

// Draw: a0 this; the scene, then the scripts. Frame: s0 at sp+0, ra at sp+4.
void psp_body_0001BD9C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t step = 0;
    switch (entry) {
    case 0x0001BD9C:
        psp_frame_enter_packed(16, 1);
        r[PSP_S0] = r[PSP_A0];
        break;
    case 0x0001BDB4: step = 1; break;
    case 0x0001BDBC: step = 2; break;
    default: psp_unresumable_entry(entry);
    }
    if (!call_members(kDrawCalls, 2, step, false)) return;
    psp_frame_leave_packed(16, 1);
    psp_return();
}

void psp_func_0001AE34() { psp_body_0001AE34(0x0001AE34); }
void psp_at_0001AE58() { psp_body_0001AE34(0x0001AE58); }
void psp_at_0001AE68() { psp_body_0001AE34(0x0001AE68); }
void psp_at_0001AE70() { psp_body_0001AE34(0x0001AE70); }
void psp_at_0001AE78() { psp_body_0001AE34(0x0001AE78); }
void psp_at_0001AE80() { psp_body_0001AE34(0x0001AE80); }
void psp_at_0001AFE8() { psp_body_0001AE34(0x0001AFE8); }
void psp_at_0001B00C() { psp_body_0001AE34(0x0001B00C); }
void psp_at_0001B024() { psp_body_0001AE34(0x0001B024); }
void psp_at_0001B070() { psp_body_0001AE34(0x0001B070); }
void psp_at_0001B088() { psp_body_0001AE34(0x0001B088); }
void psp_at_0001B0A0() { psp_body_0001AE34(0x0001B0A0); }
void psp_at_0001B0D8() { psp_body_0001AE34(0x0001B0D8); }
void psp_at_0001B0F0() { psp_body_0001AE34(0x0001B0F0); }
void psp_at_0001B12C() { psp_body_0001AE34(0x0001B12C); }
void psp_at_0001B144() { psp_body_0001AE34(0x0001B144); }
void psp_at_0001B180() { psp_body_0001AE34(0x0001B180); }
void psp_at_0001B198() { psp_body_0001AE34(0x0001B198); }
void psp_at_0001B220() { psp_body_0001AE34(0x0001B220); }
void psp_at_0001B230() { psp_body_0001AE34(0x0001B230); }

void psp_func_0001B234() { psp_body_0001B234(0x0001B234); }
void psp_at_0001B240() { psp_body_0001B234(0x0001B240); }
void psp_at_0001B258() { psp_body_0001B234(0x0001B258); }
void psp_at_0001B270() { psp_body_0001B234(0x0001B270); }
void psp_at_0001B288() { psp_body_0001B234(0x0001B288); }
void psp_at_0001B2CC() { psp_body_0001B234(0x0001B2CC); }

void psp_func_0001B2E8() { psp_body_0001B2E8(0x0001B2E8); }
void psp_at_0001B330() { psp_body_0001B2E8(0x0001B330); }
void psp_at_0001B358() { psp_body_0001B2E8(0x0001B358); }
void psp_at_0001B368() { psp_body_0001B2E8(0x0001B368); }
void psp_at_0001B374() { psp_body_0001B2E8(0x0001B374); }
void psp_at_0001B380() { psp_body_0001B2E8(0x0001B380); }
void psp_at_0001B38C() { psp_body_0001B2E8(0x0001B38C); }
void psp_at_0001B3A4() { psp_body_0001B2E8(0x0001B3A4); }

void psp_func_0001B3B8() { psp_body_0001B3B8(0x0001B3B8); }
void psp_at_0001B3D0() { psp_body_0001B3B8(0x0001B3D0); }
void psp_at_0001B3E4() { psp_body_0001B3B8(0x0001B3E4); }
void psp_at_0001B3F4() { psp_body_0001B3B8(0x0001B3F4); }

void psp_func_0001B55C() { psp_body_0001B55C(0x0001B55C); }
void psp_at_0001B588() { psp_body_0001B55C(0x0001B588); }
void psp_at_0001B5AC() { psp_body_0001B55C(0x0001B5AC); }
void psp_at_0001B5C4() { psp_body_0001B55C(0x0001B5C4); }

void psp_func_0001BD0C() { psp_body_0001BD0C(0x0001BD0C); }
void psp_at_0001BD1C() { psp_body_0001BD0C(0x0001BD1C); }

void psp_func_0001BD28() { psp_body_0001BD28(0x0001BD28); }
void psp_at_0001BD50() { psp_body_0001BD28(0x0001BD50); }
void psp_at_0001BD58() { psp_body_0001BD28(0x0001BD58); }
void psp_at_0001BD60() { psp_body_0001BD28(0x0001BD60); }
void psp_at_0001BD70() { psp_body_0001BD28(0x0001BD70); }
void psp_at_0001BD88() { psp_body_0001BD28(0x0001BD88); }

void psp_func_0001BD9C() { psp_body_0001BD9C(0x0001BD9C); }
void psp_at_0001BDB4() { psp_body_0001BD9C(0x0001BDB4); }
void psp_at_0001BDBC() { psp_body_0001BD9C(0x0001BDBC); }
