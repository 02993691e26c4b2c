// The state stack's push and drop, the release of a flow state's interface
// with its pending cue, and the flow's services for the current scene and
// the background song.
//
// Release frame (0x9676C, popped by 0x967FC and 0x96874): s0 at +0, s1 at
// +4, ra at +8 of 16 bytes.
#include "guest/flow/flow.h"
#include "guest/register.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"

#include <algorithm>
#include <array>

namespace {

uint32_t g_refused[FL_GUARD_COUNT];
// Pushes refused on a full stack, so that the drops that match them pop
// nothing: the controller and the count they were refused at.
uint32_t g_refused_pushes = 0;
uint32_t g_refused_fc = 0;
uint32_t g_refused_count = 0;

const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
    g_refused_pushes = g_refused_fc = g_refused_count = 0;
});

constexpr uint32_t kReleaseFrame = 16, kSaveS0 = 0, kSaveS1 = 4, kSaveRa = 8;

// The flow's script-running states, sorted for the search.
constexpr std::array<uint32_t, 36> kScriptStates = {
    0x0F34ED35, 0x14D6D503, 0x1E539E71, 0x1E584D39, 0x22DDEEFA, 0x27F106EC, 0x2F690E3A, 0x34C5D3B2,
    0x3A88C8AD, 0x3A96E02E, 0x45F17FED, 0x639E4479, 0x666DAAE8, 0x744105B7, 0x785BA131, 0x8C63046D,
    0x8F2AE30F, 0x91AEB1CE, 0x9F31F884, 0xA256C13A, 0xAA455C87, 0xAE62B0B4, 0xB1200B41, 0xB4CA1B25,
    0xB4D832A6, 0xB4E64A27, 0xCD069924, 0xD45E255B, 0xD4FDEADB, 0xD78B72F1, 0xE201DC35, 0xE3D4AAE5,
    0xE61A1AEA, 0xEED492D5, 0xF1AF14AF, 0xF35763B1,
};
static_assert(std::is_sorted(kScriptStates.begin(), kScriptStates.end()));

void release_leave(uint32_t v0) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = v0;
    r[PSP_S0] = psp_read32(sp + kSaveS0);
    r[PSP_S1] = psp_read32(sp + kSaveS1);
    r[PSP_RA] = psp_read32(sp + kSaveRa);
    r[PSP_SP] = sp + kReleaseFrame;
    psp_return();
}

} // namespace

void fl_guard(FlGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("flow: %s; step refused\n", what);
}

uint32_t flow_guard_count(FlGuard kind) { return g_refused[kind]; }

// ---- push and drop -----------------------------------------------------------------

// Leaf: changes a0, a2 and a3 only. A push beyond entry 14 would overwrite
// the follow state and then the count, so it is refused and remembered.
void psp_func_000962A8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t fc = r[PSP_A0];
    const uint32_t count = psp_read32(fc + FL_COUNT);
    r[PSP_A2] = count;
    r[PSP_A3] = count + 1;
    r[PSP_A0] = fc + 4 * count;
    if (count + 1 >= FL_STACK_ENTRIES) {
        fl_guard(FL_GUARD_PUSH, "a push on the full flow-state stack");
        if (g_refused_pushes == 0 || g_refused_fc != fc || g_refused_count != count) g_refused_pushes = 0;
        ++g_refused_pushes;
        g_refused_fc = fc;
        g_refused_count = count;
        psp_return();
        return;
    }
    g_refused_pushes = 0;
    psp_write32(fc + FL_COUNT, count + 1);
    psp_write32(fc + FL_STACK + 4 + 4 * count, r[PSP_A1]);
    psp_return();
}

// Leaf; v0 untouched. A drop that matches a refused push pops nothing.
void psp_func_00098808() {
    const uint32_t fc = psp_cpu.gpr[PSP_A0];
    const int32_t count = (int32_t)psp_read32(fc + FL_COUNT);
    if (g_refused_pushes != 0) {
        if (g_refused_fc == fc && g_refused_count == (uint32_t)count) {
            --g_refused_pushes;
            psp_return();
            return;
        }
        g_refused_pushes = 0;
    }
    if (count > 0) psp_write32(fc + FL_COUNT, (uint32_t)(count - 1));
    psp_return();
}

// ---- release of a state's interface ---------------------------------------------------

void psp_func_0009676C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= kReleaseFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kSaveS0, r[PSP_S0]);
    psp_write32(sp + kSaveS1, r[PSP_S1]);
    psp_write32(sp + kSaveRa, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    if (!std::binary_search(kScriptStates.begin(), kScriptStates.end(), r[PSP_A1])) {
        psp_func_00096874();
        return;
    }
    r[PSP_S1] = 1;
    psp_func_000967FC();
}

// Entered with s0 = the controller, s1 = 1 and the release frame in place.
void psp_func_000967FC() {
    constexpr uint32_t fn = 0x000967FC;
    uint32_t* r = psp_cpu.gpr;
    if (psp_call_site(inlined::SET_FLAGS32, fn, 1, {r[PSP_S0], FL_BIT_RELEASED, 1, 0, 0})) return;
    r[PSP_A0] = r[PSP_S0];
    if (psp_call_fn_site(psp_func_00096730, fn, 2)) return;
    release_leave(r[PSP_S1]);
}

// The release frame in place: v0 = 0 and the frame popped.
void psp_func_00096874() { release_leave(0); }

void psp_func_00096730() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    const uint32_t cue = psp_read32(fc + FL_PENDING_CUE);
    if (cue == 0) return psp_return();
    r[PSP_A0] = audio_sound::globals::BGM;
    r[PSP_A1] = cue;
    if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, 0x00096730, 1)) return;
    psp_write32(fc + FL_PENDING_CUE, 0);
    psp_return_to(ra);
}

// ---- current scene, background song, voice cue -------------------------------------

// Leaf: changes only v0, a0 (the id) and a1 (20); callers keep a2-t1.
void psp_func_0009874C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t id = psp_read32(shell::globals::CURRENT_SCENE_ID);
    r[PSP_A0] = id;
    r[PSP_A1] = 20;
    r[PSP_V0] = (id == 7 || id == 20) ? 1 : 0;
    psp_return();
}

void psp_func_0009877C() {
    constexpr uint32_t fn = 0x0009877C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t s1 = psp_s16(r[PSP_A1]), s2 = psp_s16(r[PSP_A2]), s3 = psp_s16(r[PSP_A3]);
    const uint32_t element = r[PSP_T0] & 0xFFFF;
    r[PSP_A2] = s1;
    r[PSP_A3] = s2;
    r[PSP_T0] = s3;
    r[PSP_T1] = element;
    if (psp_call_fn_site(psp_func_0009874C, fn, 1)) return;
    if (r[PSP_V0] != 0) {
        r[PSP_A0] = psp_read32(shell::globals::CURRENT_SCENE);
        r[PSP_A1] = r[PSP_A2];
        r[PSP_A2] = r[PSP_A3];
        r[PSP_A3] = r[PSP_T0];
        r[PSP_T0] = r[PSP_T1];
        if (psp_call_site(scenes::FOCUS_REQUEST, fn, 2)) return;
    }
    psp_return_to(ra);
}

void psp_func_000987D8() {
    constexpr uint32_t fn = 0x000987D8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A2] = r[PSP_A1];
    if (psp_call_fn_site(psp_func_0009874C, fn, 1)) return;
    if (r[PSP_V0] != 0) {
        r[PSP_A0] = audio_sound::globals::BGM;
        r[PSP_A1] = r[PSP_A2];
        if (psp_call_site(audio_sound::BGM_CHANGE_SONG, fn, 2)) return;
    }
    psp_return_to(ra);
}

void psp_func_00098820() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0], id = r[PSP_A1];
    r[PSP_A0] = audio_sound::globals::BGM;
    r[PSP_A1] = id;
    if (psp_call_site(audio_sound::BGM_REQUEST_BANK, 0x00098820, 1)) return;
    psp_write32(fc + FL_PENDING_CUE, id);
    psp_return_to(ra);
}
