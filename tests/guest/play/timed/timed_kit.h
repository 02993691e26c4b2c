// Shared set-up of the timed objects' tests: a play laid out in guest
// memory (context with its records, owner, pool slot, layer table), module
// tables planted, and a recording fake at every neighbour reached by
// address, each answering from a table the test fills.
#pragma once

#include "frontend/overlay_internal.h"
#include "guest/play/timed/timed.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/crt/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace tk {

// The state and config records are offsets into the context block, not blocks of their own, so
// code that goes through the context and code that holds a direct pointer to a record see the same
// bytes.
constexpr uint32_t kContext = 0x08900000;
constexpr uint32_t kState = kContext + PC_STATE;
constexpr uint32_t kConfig = kContext + PC_CONFIG;
constexpr uint32_t kOwner = 0x08910000;
constexpr uint32_t kTimeline = 0x08911000, kFlags = 0x08912000, kAux = 0x08913000;
constexpr uint32_t kLanes = 0x08914000, kJudge = 0x08915000, kPool = 0x08916000;
// kProgress lies far below the 0x089xxxxx blocks used for the rest of the play. The set-up stores
// its address in the owner but writes nothing there, so a test plants whatever the code should
// read from it.
constexpr uint32_t kProgress = 0x132928, kController = 0x08917000;
// The stride leaves room for 512 elements before kObjects begins (0x20000 / 0x100), and likewise
// 512 display objects before kBundles. Nothing checks the index, so keep it below 512.
constexpr uint32_t kElements = 0x08920000; // TimedObjects, 0x100 apart
constexpr uint32_t kObjects = 0x08940000;  // DisplayObjects, 0x200 apart
constexpr uint32_t kBundles = 0x08980000;

// For example, element(3) is 0x08920300 and object(3) is 0x08940600.
inline uint32_t element(uint32_t i) { return kElements + 0x100 * i; }
inline uint32_t object(uint32_t i) { return kObjects + 0x200 * i; }

// Every neighbour reached by address.
constexpr uint32_t kNeighbours[] = {
    sys::RANDOM_NEXT, sys::RANDOM_RANGE, files_cache::SPRITE_ALLOC, gfx_texture::SPRITE_SET_QUAD,
    gfx_texture::SPRITE_SET_CLIP, gfx_texture::SPRITE_SET_TEXTURE,
    gfx_bundles::PACKAGE, gfx_bundles::BIND_SLOT, gfx_display::UPDATE_OBJECT, gfx_display::BUILD_ELEMENT_QUAD,
    gfx_display::FIND_CHILD_BY_LABEL, gfx_display::LABELLED_CHILD_POSITION,
    gfx_display::SET_RECT_MODE, gfx_bundles::CREATE_BUNDLE, gfx_bundles::LAYER_TABLE_MOVE,
    play_scene::POOL_GIVE_ELEMENT, play_scene::POOL_TAKE_ELEMENT, play_scene::SPAWN_LANE_EFFECT,
    play_scene::SCROLL_RATE, play_scene::LIST_CLEAR, play_scene::LANE_COUNTDOWN, play_scene::RESKIN,
    play_scene::SIZE_SAVE, play_scene::POSITION_FADE,
    play_scene::SIZE_RESTORE, play_context::LAST_TIMING_BOUND, play_context::BEAT_FLASH_TIMER,
    play_draw::LAST_NOTE_TIME, play_draw::BACK_SPAN, play_draw::FLAGS_TEST,
    play_lanes::MAP_BUTTONS, play_lanes::LANE_EFFECT, play_judge::SET_MISS_FLAG, play_judge::LANE_BYTES_CLEAR,
    play_judge::COUNT_NOTE, play_judge::RECORD_MISS,
    play_judge::KEY_EVENT, play_aux::RANDOM_SPEED_FACTOR, play_aux::LANE_MAP_LOOKUP, crt::FMODF, gfx_displaylist::COS,
    gfx_displaylist::SIN, inlined::SET_FLAGS32,
    inlined::INDEX_BY_KEY,
};

// v0 of each fake by address (default 0), f0 by address, and side effects.
inline std::map<uint32_t, uint32_t> g_v0;
// An address with no entry here leaves f0 exactly as the caller had it, whereas a missing g_v0
// entry answers 0.
inline std::map<uint32_t, float> g_f0;
// An effect runs last, after the fixed answers are in place, so it can overwrite v0 or f0. By then
// the argument registers hold junk, so it must take its arguments from the Call it is given.
inline std::map<uint32_t, std::function<void(const rk::Call&)>> g_effect;
inline int32_t g_saved_offset = 9;

// The answer tables are consulted at the time of the call, so a test may change them between two
// calls without installing the fake again.
inline void fake(uint32_t addr) {
    kit::fake(addr, 0, [addr] {
        rk::record(addr);
        // Taken as a copy because an effect may itself lead to more recorded calls, and growing
        // the log would leave a reference to its last entry dangling.
        const rk::Call c = rk::g_log.back();
        rk::clobber();
        psp_cpu.gpr[PSP_V0] = g_v0.count(addr) ? g_v0[addr] : 0;
        if (g_f0.count(addr)) psp_cpu.fpr[0] = g_f0[addr];
        // The second test lets a case switch an effect off by storing an empty function; calling
        // an empty std::function would throw.
        if (g_effect.count(addr) && g_effect[addr]) g_effect[addr](c);
    });
}

// The play-flag test answered from the record's flag words, as the real test does.
inline void real_flag_test() {
    // The second argument picks the flag word and the third is the mask: index 1 with mask 4 reads
    // the word at TP_FLAGS0 + 4 and answers 1 if bit 2 is set. The first argument is ignored, so
    // the answer comes from the planted play whatever object is passed. While this effect is in
    // place, a g_v0 entry for the same address has no influence.
    g_effect[play_draw::FLAGS_TEST] = [](const rk::Call& c) {
        psp_cpu.gpr[PSP_V0] = (psp_read32(kState + TP_FLAGS0 + 4 * c.args[1]) & c.args[2]) ? 1 : 0;
    };
}
// The float routines as the maths library computes them.
inline void real_maths() {
    // Operands come from the recorded f12 and f13 and the result goes to f0. A test that needs
    // real values calls this after setup(), which empties g_effect; without it the three routines
    // leave f0 untouched.
    g_effect[crt::FMODF] = [](const rk::Call& c) { psp_cpu.fpr[0] = std::fmod(c.fargs[0], c.fargs[1]); };
    g_effect[gfx_displaylist::SIN] = [](const rk::Call& c) { psp_cpu.fpr[0] = std::sin(c.fargs[0]); };
    g_effect[gfx_displaylist::COS] = [](const rk::Call& c) { psp_cpu.fpr[0] = std::cos(c.fargs[0]); };
}

// The tables are emptied before the fakes and the flag test go in, because real_flag_test() stores
// its effect in g_effect and a later clear would drop it.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    rk::g_log.clear();
    g_v0.clear();
    g_f0.clear();
    g_effect.clear();
    for (GuestTable t : {guest_play_timed_table()}) {
        // ASSERT_EQ returns from this function on failure, which is why it is void; GoogleTest
        // then skips the test body.
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }
    for (uint32_t a : kNeighbours) fake(a);
    real_flag_test();
    // The offset is a setting of the process, not of guest memory, so it is saved before being
    // fixed at 9. In the opposite order teardown() would put back 9 instead of the earlier value.
    g_saved_offset = g_visual_offset_ms.load();
    g_visual_offset_ms.store(9);
    // The play: context with its records, the owner and its sub-objects.
    kit::fill(kContext, PLAY_CONTEXT_SIZE, 0);
    psp_write32(PLAY_CONTEXT_PTR, kContext);
    kit::fill(kOwner, 320, 0);
    // Both context fields hold the same address. OW_LEAD is a plain value of 2, not a pointer.
    // Owner fields not listed stay 0 from the fill above.
    const uint32_t owner_words[][2] = {
        {OW_CONTEXT, kContext}, {OW_STATE, kState}, {OW_CONFIG, kConfig}, {OW_PROGRESS, kProgress},
        {OW_TIMELINE, kTimeline}, {OW_FLAGS_OBJECT, kFlags}, {OW_CONTEXT2, kContext}, {OW_AUX, kAux},
        {OW_LANE_INPUT, kLanes}, {OW_JUDGE, kJudge}, {OW_POOL, kPool}, {OW_LEAD, 2},
    };
    for (const auto& w : owner_words) psp_write32(kOwner + w[0], w[1]);
    // The pool and the lanes can be reached through these globals as well as through the owner, so
    // both routes must give the same address.
    psp_write32(play_scene::globals::SUBOBJECT_TABLE, kPool);
    psp_write32(play_scene::globals::SUBOBJECT_SLOT_3, kLanes);
    psp_write32(play_scene::globals::CONTROLLER_PTR, kController);
    psp_write_f32(audio_sound::globals::STREAM_CLOCK_STEP, 1.0f);
}
inline void teardown() { g_visual_offset_ms.store(g_saved_offset); }

class TimedTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
    void TearDown() override { teardown(); }
};

// Addresses in call order with repeats kept: a log of A, B, A with B skipped gives A, A. With
// nothing skipped it matches rk::callees().
inline std::vector<uint32_t> order(std::initializer_list<uint32_t> skip = {}) {
    std::vector<uint32_t> out;
    for (const rk::Call& c : rk::g_log) {
        bool drop = false;
        for (uint32_t s : skip) drop = drop || c.addr == s;
        if (!drop) out.push_back(c.addr);
    }
    return out;
}

// A fresh TimedObject i with display object i: in use, the given due time.
inline uint32_t plant_note(uint32_t i, uint32_t due, uint8_t kind = 0) {
    // Both records are wiped first, so planting index i again discards earlier changes; a test
    // sets further fields after this call. The display object is found again with object(i).
    const uint32_t T = element(i), D = object(i);
    kit::fill(T, play_scene::play_element::SIZE, 0);
    kit::fill(D, gfx_display::display_object::SIZE, 0);
    psp_write8(T + play_scene::play_element::IN_USE, 1);
    psp_write32(T + play_scene::play_element::OBJECT, D);
    psp_write32(T + TO_DUE, due);
    psp_write8(T + TO_KIND, kind);
    // The wipe leaves 0.0 in these fields, so they are set to 1.0, which leaves a product
    // unchanged.
    psp_write_f32(T + TO_SPEED, 1.0f);
    psp_write_f32(T + TO_MULT, 1.0f);
    psp_write_f32(T + TO_XSCALE, 1.0f);
    psp_write_f32(T + TO_YSCALE, 1.0f);
    psp_write16(T + TO_SPAN, 100);
    psp_write_f32(D + gfx_display::display_object::SCALE, 1.0f);
    psp_write_f32(D + gfx_display::display_object::SCALE_Y, 1.0f);
    return T;
}

} // namespace tk
