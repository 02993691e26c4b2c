// Game-state probes of the input layer: whether a song is being played and
// which lane buttons the game expects, read straight from the running game's
// memory.
//
// They run on the window thread for every input sample while guest threads
// write the same memory, so every word is looked up through psp_mem_ptr with
// its width and read once; anything unreadable, null or misaligned makes the
// probe fall back to "menu" or the built-in lane table. Nothing here
// allocates, locks (beyond the one flag of the installed record) or logs a
// bad access.
#include "frontend/input.h"

#include "runtime/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Guest addresses fixed by the game module.
constexpr uint32_t kSceneHolderScene = 0x1328B0;
constexpr uint32_t kPlayContextPtr = 0x199230;
constexpr uint32_t kKeyConfigTable = 0xF40E8;
constexpr uint32_t kGameplaySceneVtable = 0xF6F18;

// Offsets inside the records.
constexpr uint32_t kSceneState = 0;
constexpr uint32_t kSceneVtable = 40;
constexpr uint32_t kScenePlayRecord = 260;
constexpr uint32_t kContextPlayRecord = 0x2E0;
constexpr uint32_t kRecordQuit = 0;
constexpr uint32_t kRecordPause = 4;
constexpr uint32_t kRecordPhase = 12;
constexpr uint32_t kSceneRunning = 4;

// Lanes 0-8 keep the sixteen pad bits except 0x0400 and 0x0800; the game
// stores further flags above them.
constexpr uint32_t kLaneButtons = 0xF3FF;

static const uint32_t k_default_lanes[RIVO_PLAY_SLOTS] = {
    PSP_BTN_LEFT,     PSP_BTN_L,     PSP_BTN_DOWN, PSP_BTN_UP,     PSP_BTN_SQUARE,
    PSP_BTN_TRIANGLE, PSP_BTN_CROSS, PSP_BTN_R,    PSP_BTN_CIRCLE,
};

// Trace cache; window thread only.
int g_trace_scene = -1;
uint32_t g_last_vt = 0;
uint32_t g_last_state = 0;
uint32_t g_last_pause = 0;
uint32_t g_last_phase = 0;
int g_last_result = -1;

// A base plus an offset that leaves the 32-bit guest space is no address:
// wrapping round would read some unrelated low word.
bool guest_ptr(uint32_t base, uint32_t offset, uint32_t width, const void** out) {
    const uint64_t address = (uint64_t)base + offset;
    if (address > 0xFFFFFFFFull) return false;
    *out = psp_mem_ptr((uint32_t)address, width);
    return *out != nullptr;
}

bool read32(uint32_t base, uint32_t offset, uint32_t* out) {
    const void* p;
    if (!guest_ptr(base, offset, 4, &p)) return false;
    std::memcpy(out, p, 4);
    return true;
}

bool read8(uint32_t base, uint32_t offset, uint8_t* out) {
    const void* p;
    if (!guest_ptr(base, offset, 1, &p)) return false;
    std::memcpy(out, p, 1);
    return true;
}

bool trace_enabled() {
    if (g_trace_scene < 0) {
        const char* v = std::getenv("RIVO2_TRACE_SCENE");
        g_trace_scene = v && v[0] != '\0' && std::strcmp(v, "0") != 0 ? 1 : 0;
    }
    return g_trace_scene == 1;
}

// The probe's answer so far; the play-state byte is printed but a change of
// it alone is not worth a line.
struct SceneReading {
    uint32_t scene = 0;
    uint32_t vt = 0;
    uint32_t state = 0;
    uint32_t pause = 0;
    uint32_t phase = 0;
    uint8_t quit = 0;
    int result = 0;
};

void trace(const SceneReading& r) {
    if (!trace_enabled()) return;
    if (r.vt == g_last_vt && r.state == g_last_state && r.pause == g_last_pause && r.phase == g_last_phase &&
        r.result == g_last_result)
        return;
    std::printf("rivo_scene: scene=0x%08X vt=0x%08X state=%u pause=%u phase=%u quit=%u => %s\n", r.scene, r.vt,
                r.state, r.pause, r.phase, (unsigned)r.quit, r.result ? "GAMEPLAY" : "MENU");
    g_last_vt = r.vt;
    g_last_state = r.state;
    g_last_pause = r.pause;
    g_last_phase = r.phase;
    g_last_result = r.result;
}

// Fills the reading from the play scene onwards; returns with result 0 at
// the first step that cannot go on.
void read_play_scene(SceneReading& r) {
    if (r.vt != kGameplaySceneVtable) return;
    if (!read32(r.scene, kSceneState, &r.state) || r.state != kSceneRunning) return;

    uint32_t record = 0;
    if (!read32(r.scene, kScenePlayRecord, &record) || record == 0) {
        uint32_t context = 0;
        if (!read32(kPlayContextPtr, 0, &context) || context == 0) return;
        if (context > 0xFFFFFFFFu - kContextPlayRecord) return;
        record = context + kContextPlayRecord;
    }

    if (!read8(record, kRecordQuit, &r.quit)) return;
    if (record % 4 != 0) return;
    if (!read32(record, kRecordPause, &r.pause)) return;
    if (!read32(record, kRecordPhase, &r.phase)) return;
    r.result = r.quit == 0 && r.pause == 0 && r.phase != 0 ? 1 : 0;
}

} // namespace

void rivo_input_probes_reset_for_tests() {
    g_trace_scene = -1;
    g_last_vt = g_last_state = g_last_pause = g_last_phase = 0;
    g_last_result = -1;
}

int rivo_input_is_gameplay_active() {
    SceneReading r;
    if (!read32(kSceneHolderScene, 0, &r.scene) || r.scene == 0 || r.scene % 4 != 0) return 0;
    if (!read32(r.scene, kSceneVtable, &r.vt)) return 0;
    read_play_scene(r);
    trace(r);
    return r.result;
}

void rivo_input_get_lane_masks(uint32_t lanes[RIVO_PLAY_SLOTS]) {
    if (!lanes) return;
    std::memcpy(lanes, k_default_lanes, sizeof k_default_lanes);
    if (!rivo_input_live_keyconfig()) return;

    uint32_t layout = 0;
    if (!read32(kKeyConfigTable, 0, &layout) || layout == 0 || layout % 4 != 0) return;

    // A layout is taken whole or not at all: one lane of the game's table
    // mixed with built-in ones would put two slots on one button.
    uint32_t found[RIVO_PLAY_SLOTS];
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i) {
        uint32_t w = 0;
        if (!read32(layout, 4u * (uint32_t)i, &w)) return;
        const uint32_t buttons = w & kLaneButtons;
        if (buttons == 0) return;
        constexpr uint32_t kSquarePair = PSP_BTN_SQUARE | PSP_BTN_RIGHT;
        found[i] = (w & kSquarePair) == kSquarePair ? PSP_BTN_SQUARE : buttons & (0u - buttons);
    }
    std::memcpy(lanes, found, sizeof found);
}
