// The game's main function and its frame loop. Main brings every service up
// in a fixed order (static objects first, the heap before anything that
// allocates) and jumps into the loop, which never ends: the only way out is
// the runtime unwinding the thread.
#include "guest/shell/shell.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

constexpr uint32_t kMain = 0x0001DC7C;
constexpr uint32_t kLoop = 0x0001DDE4;

constexpr uint32_t kCurrentArena = 0xFFFF; // arena id: whichever is current

// The loop keeps 0x130000 in a0 between passes and forms two of its
// arguments from it.
constexpr uint32_t kLoopBase = 0x130000;
constexpr uint32_t kToGameApp = 0x2888;
constexpr uint32_t kToFileManager = 0x7AE8; // subtracted

// Utility dialog status that means "shown": input belongs to the dialog.
constexpr uint32_t kDialogVisible = 2;

// Main's frame: s0, s1, s2 and ra, never reloaded.
constexpr uint32_t kMainFrame = 16;

constexpr int kArgRegs[5] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0};

// One start-up call: a guest callee by address, or a firmware stub.
struct StartStep {
    uint32_t callee;
    psp_fn stub;
    uint32_t ret;
    uint32_t count;
    uint32_t args[5];
};

const StartStep kStart[22] = {
    {crt::RUN_STATIC_INITIALISERS, nullptr, 0x0001DC98, 0, {}},
    {0x0001C3D0, nullptr, 0x0001DCA8, 1, {GAME_APP}},
    {0x0001C468, nullptr, 0x0001DCB0, 1, {GAME_APP}},
    {0, psp_import_sceKernelChangeCurrentThreadAttr, 0x0001DCBC, 2, {0, 0x4000}},
    {sys::HEAP_INIT, nullptr, 0x0001DCD8, 4, {sys::globals::HEAP, 0x100000, 0xCC000, 0x400}},
    {files_manager::FILE_MANAGER_INIT,
     nullptr,
     0x0001DCF0,
     3,
     {files_manager::globals::FILE_MANAGER, kCurrentArena, 0}},
    {data_savedata::INSTALL_MANAGER_INIT,
     nullptr,
     0x0001DD10,
     5,
     {data_savedata::globals::INSTALL_MANAGER, 0xE6D2C, 0, kCurrentArena, 0}},
    {sys::SYSTEM_INIT, nullptr, 0x0001DD28, 3, {sys::globals::SYSTEM_OBJECT, 0x40000, 0x500000}},
    {gfx_texture::REGISTRY_INIT, nullptr, 0x0001DD38, 3, {gfx_texture::globals::REGISTRY, kCurrentArena, 0}},
    {gfx_texture::TEXTURE_SET_INIT, nullptr, 0x0001DD48, 3, {gfx_texture::globals::TEXTURE_SET, kCurrentArena, 0}},
    {ui_dialogs::CACHE_INIT, nullptr, 0x0001DD50, 1, {ui_dialogs::globals::RESOURCE_CACHE}},
    {ui_dialogs::MSG_DIALOG_INIT, nullptr, 0x0001DD60, 3, {ui_dialogs::globals::MESSAGE_DIALOG, kCurrentArena, 0}},
    {ui_dialogs::KEYBOARD_INIT, nullptr, 0x0001DD68, 1, {ui_dialogs::globals::KEYBOARD}},
    {files_cache::SPRITE_POOL_INIT, nullptr, 0x0001DD70, 1, {files_cache::globals::SPRITE_POOL}},
    {sys::PAD_INIT, nullptr, 0x0001DD88, 4, {sys::globals::PAD, 30, 3, 1}},
    {audio_sound::SOUND_SYSTEM_INIT, nullptr, 0x0001DD9C, 3, {audio_sound::globals::SOUND_SYSTEM, 0x400, 0xC00000}},
    {0x0001B3B8, nullptr, 0x0001DDA4, 1, {GAME_APP}},
    {multiplayer_adhoc::LINK_INIT, nullptr, 0x0001DDB0, 1, {multiplayer_adhoc::globals::ADHOC_LINK}},
    {sys::SYSTEM_DISPLAY_SWITCH, nullptr, 0x0001DDBC, 2, {sys::globals::SYSTEM_OBJECT, 1}},
    {sys::SYSTEM_START_UP_HOOK, nullptr, 0x0001DDC8, 2, {sys::globals::SYSTEM_OBJECT, 0}},
    {0x0001B55C, nullptr, 0x0001DDD0, 1, {GAME_APP}},
    {sys::FADE_IN, nullptr, 0x0001DDE0, 3, {sys::globals::FADER, 0, 0}},
};

// How a pass step forms its a0.
enum LoopArg : uint8_t {
    ARG_FIXED,          // the step's own value
    ARG_BASE_PLUS_APP,  // a0 + 0x2888
    ARG_BASE_MINUS_FM,  // a0 - 0x7AE8
};

struct LoopStep {
    uint32_t callee, ret;
    LoopArg arg;
    uint32_t a0;
    bool has_a1;
    uint32_t a1;
    int keep;            // callee-saved register that also takes a0, or 0
    bool skip_if_shown;  // v0 == 2: straight on to the file manager's step
    uint32_t a0_after;   // a0 left for the next step, 0 = untouched
};

constexpr size_t kFileStep = 4; // where a shown dialog sends the pass

const LoopStep kPass[16] = {
    {0x0001BD0C, 0x0001DDEC, ARG_BASE_PLUS_APP, 0, false, 0, 0, false, 0},
    {ui_dialogs::MSG_DIALOG_STATUS, 0x0001DDFC, ARG_FIXED, ui_dialogs::globals::MESSAGE_DIALOG, false, 0, 0, true, 0},
    {ui_dialogs::KEYBOARD_STATUS, 0x0001DE18, ARG_FIXED, ui_dialogs::globals::KEYBOARD, false, 0, 0, true, 0},
    {sys::PAD_READ, 0x0001DE30, ARG_FIXED, sys::globals::PAD, false, 0, 0, false, kLoopBase},
    {files_manager::FILE_MANAGER_STEP, 0x0001DE3C, ARG_BASE_MINUS_FM, 0, false, 0, 0, false, 0},
    {data_savedata::INSTALL_MANAGER_STEP, 0x0001DE48, ARG_FIXED, data_savedata::globals::INSTALL_MANAGER, false, 0, 0,
     false, 0},
    {audio_sound::SOUND_SYSTEM_STEP, 0x0001DE54, ARG_FIXED, audio_sound::globals::SOUND_SYSTEM, false, 0, 0, false, 0},
    {0x0001BD28, 0x0001DE64, ARG_FIXED, GAME_APP, false, 0, PSP_S0, false, 0},
    {sys::SYSTEM_BEGIN_FRAME, 0x0001DE74, ARG_FIXED, sys::globals::SYSTEM_OBJECT, false, 0, PSP_S1, false, 0},
    {multiplayer_adhoc::NETWORK_STEP, 0x0001DE80, ARG_FIXED, multiplayer_adhoc::globals::ADHOC_LINK, false, 0, 0, false,
     0},
    {sys::SYSTEM_FRAME_SETUP, 0x0001DE88, ARG_FIXED, sys::globals::SYSTEM_OBJECT, false, 0, 0, false, 0},
    {0x0001BD9C, 0x0001DE90, ARG_FIXED, GAME_APP, false, 0, 0, false, 0},
    {sys::SYSTEM_END_DRAW, 0x0001DE98, ARG_FIXED, sys::globals::SYSTEM_OBJECT, false, 0, 0, false, 0},
    {sys::SYSTEM_FLUSH, 0x0001DEA0, ARG_FIXED, sys::globals::SYSTEM_OBJECT, false, 0, 0, false, 0},
    {sys::SYSTEM_END_FRAME, 0x0001DEA8, ARG_FIXED, sys::globals::SYSTEM_OBJECT, false, 0, 0, false, 0},
    {sys::HEAP_CHECK, 0x0001DEB8, ARG_FIXED, sys::globals::HEAP, true, 1, 0, false, kLoopBase},
};

// The branch target inside the file manager's step: a0 still holds the base.
constexpr uint32_t kFileStepTarget = 0x0001DE34;

} // namespace

// main: reads no arguments, never returns.
void psp_body_0001DC7C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t next = 0;
    if (entry == kMain) {
        r[PSP_SP] -= kMainFrame;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, r[PSP_S0]);
        psp_write32(sp + 4, r[PSP_S1]);
        psp_write32(sp + 8, r[PSP_S2]);
        psp_write32(sp + 12, r[PSP_RA]);
        r[PSP_S0] = GAME_APP;
        r[PSP_S1] = kCurrentArena;
        r[PSP_S2] = sys::globals::SYSTEM_OBJECT;
    } else {
        // A return point: the callee-saved registers still hold main's values.
        while (next < 22 && kStart[next].ret != entry) ++next;
        if (next == 22) psp_unresumable_entry(entry);
        ++next;
    }
    for (; next < 22; ++next) {
        const StartStep& s = kStart[next];
        for (uint32_t k = 0; k < s.count; ++k) r[kArgRegs[k]] = s.args[k];
        if (s.stub) psp_call_fn_at(s.stub, s.ret);
        else psp_call_addr_at(s.callee, s.ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = kLoopBase;
    psp_func_0001DDE4();
    return;
}

// The frame loop: entered by a jump with a0 = 0x130000; never returns.
void psp_body_0001DDE4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t i = 0;
    bool returned = false; // resumed at a return point: the call is done
    if (entry == kLoop) {
        i = 0;
    } else if (entry == kFileStepTarget) {
        i = kFileStep;
    } else {
        while (i < 16 && kPass[i].ret != entry) ++i;
        if (i == 16) psp_unresumable_entry(entry);
        returned = true;
    }
    for (;;) {
        const LoopStep& s = kPass[i];
        if (!returned) {
            switch (s.arg) {
            case ARG_FIXED: r[PSP_A0] = s.a0; break;
            case ARG_BASE_PLUS_APP: r[PSP_A0] += kToGameApp; break;
            case ARG_BASE_MINUS_FM: r[PSP_A0] -= kToFileManager; break;
            }
            if (s.has_a1) r[PSP_A1] = s.a1;
            if (s.keep) r[s.keep] = r[PSP_A0];
            psp_call_addr_at(s.callee, s.ret);
            if (psp_cpu.unwind) return;
        }
        returned = false;
        if (s.skip_if_shown && r[PSP_V0] == kDialogVisible) {
            r[PSP_A0] = kLoopBase;
            i = kFileStep;
            continue;
        }
        if (s.a0_after) r[PSP_A0] = s.a0_after;
        if (++i == 16) {
            i = 0;
            psp_preempt_check();
        }
    }
}

void psp_func_0001DC7C() { psp_body_0001DC7C(0x0001DC7C); }
void psp_at_0001DC98() { psp_body_0001DC7C(0x0001DC98); }
void psp_at_0001DCA8() { psp_body_0001DC7C(0x0001DCA8); }
void psp_at_0001DCB0() { psp_body_0001DC7C(0x0001DCB0); }
void psp_at_0001DCBC() { psp_body_0001DC7C(0x0001DCBC); }
void psp_at_0001DCD8() { psp_body_0001DC7C(0x0001DCD8); }
void psp_at_0001DCF0() { psp_body_0001DC7C(0x0001DCF0); }
void psp_at_0001DD10() { psp_body_0001DC7C(0x0001DD10); }
void psp_at_0001DD28() { psp_body_0001DC7C(0x0001DD28); }
void psp_at_0001DD38() { psp_body_0001DC7C(0x0001DD38); }
void psp_at_0001DD48() { psp_body_0001DC7C(0x0001DD48); }
void psp_at_0001DD50() { psp_body_0001DC7C(0x0001DD50); }
void psp_at_0001DD60() { psp_body_0001DC7C(0x0001DD60); }
void psp_at_0001DD68() { psp_body_0001DC7C(0x0001DD68); }
void psp_at_0001DD70() { psp_body_0001DC7C(0x0001DD70); }
void psp_at_0001DD88() { psp_body_0001DC7C(0x0001DD88); }
void psp_at_0001DD9C() { psp_body_0001DC7C(0x0001DD9C); }
void psp_at_0001DDA4() { psp_body_0001DC7C(0x0001DDA4); }
void psp_at_0001DDB0() { psp_body_0001DC7C(0x0001DDB0); }
void psp_at_0001DDBC() { psp_body_0001DC7C(0x0001DDBC); }
void psp_at_0001DDC8() { psp_body_0001DC7C(0x0001DDC8); }
void psp_at_0001DDD0() { psp_body_0001DC7C(0x0001DDD0); }
void psp_at_0001DDE0() { psp_body_0001DC7C(0x0001DDE0); }

void psp_func_0001DDE4() { psp_body_0001DDE4(0x0001DDE4); }
void psp_at_0001DDEC() { psp_body_0001DDE4(0x0001DDEC); }
void psp_at_0001DDFC() { psp_body_0001DDE4(0x0001DDFC); }
void psp_at_0001DE18() { psp_body_0001DDE4(0x0001DE18); }
void psp_at_0001DE30() { psp_body_0001DDE4(0x0001DE30); }
void psp_at_0001DE34() { psp_body_0001DDE4(0x0001DE34); }
void psp_at_0001DE3C() { psp_body_0001DDE4(0x0001DE3C); }
void psp_at_0001DE48() { psp_body_0001DDE4(0x0001DE48); }
void psp_at_0001DE54() { psp_body_0001DDE4(0x0001DE54); }
void psp_at_0001DE64() { psp_body_0001DDE4(0x0001DE64); }
void psp_at_0001DE74() { psp_body_0001DDE4(0x0001DE74); }
void psp_at_0001DE80() { psp_body_0001DDE4(0x0001DE80); }
void psp_at_0001DE88() { psp_body_0001DDE4(0x0001DE88); }
void psp_at_0001DE90() { psp_body_0001DDE4(0x0001DE90); }
void psp_at_0001DE98() { psp_body_0001DDE4(0x0001DE98); }
void psp_at_0001DEA0() { psp_body_0001DDE4(0x0001DEA0); }
void psp_at_0001DEA8() { psp_body_0001DDE4(0x0001DEA8); }
void psp_at_0001DEB8() { psp_body_0001DDE4(0x0001DEB8); }
