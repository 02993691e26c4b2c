// Shared set-up of the lanes tests: a play with its PlayContext, records and
// sub-objects, a LaneInput linked to them, and recording fakes for every
// callee outside the directory (layer moves hand out fresh display objects,
// anchor lookups answer from a table of keys, 1 when found and -1 when not,
// the random range follows a seeded sequence, the pool's release is real).
#pragma once

#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

#include <map>
#include <utility>
#include <vector>

namespace lanes {

constexpr uint32_t kContext = 0x08800000;
constexpr uint32_t kState = kContext + PC_STATE;
constexpr uint32_t kSettings = kContext + PC_CONFIG;
constexpr uint32_t kLaneInput = 0x08810000;
constexpr uint32_t kSub6 = 0x08811000, kSub2 = 0x08812000, kSub1 = 0x08813000, kPool = 0x08814000,
                   kSub7 = 0x08815000, kSub10 = 0x08816000, kSub5 = 0x08817000, kHud = 0x08818000,
                   kGuide = 0x08819000;
constexpr uint32_t kFrameObject = 0x08820000;
constexpr uint32_t kBundles = 0x08830000;      // bundle of layer L at kBundles + 0x1000 * L
constexpr uint32_t kObjects = 0x08900000;      // display objects the layer move hands out
constexpr uint32_t kElements = 0x08A00000;     // elements the spawners hand out
constexpr uint32_t kNidMemset = 0xA089ECA4;
constexpr uint32_t kStep = 32;

inline uint32_t bundle(uint32_t layer) { return kBundles + 0x1000 * layer; }
inline uint32_t w32(uint32_t a) { return psp_read32(a); }
inline uint32_t h16(uint32_t a) { return psp_read16(a); }
inline int32_t sh16(uint32_t a) { return (int16_t)psp_read16(a); }
inline uint32_t b8(uint32_t a) { return psp_read8(a); }
inline float f32(uint32_t a) { return psp_read_f32(a); }

struct World {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> flags;   // (word, mask) -> flag test answer
    std::map<uint32_t, std::pair<int16_t, int16_t>> anchors;   // key -> position (absent: -1)
    std::vector<uint32_t> moves;                               // objects handed out, in order
    uint32_t next_object = kObjects, next_element = kElements;
    bool no_objects = false, no_elements = false;
    uint32_t seed = 12345;
    std::vector<uint32_t> randoms;                             // values the random range gave
};
inline World g;

// The seeded random range: low + next % (|high - low| + 1).
inline uint32_t next_random(uint32_t low, uint32_t high) {
    g.seed = g.seed * 1103515245u + 12345u;
    const uint32_t span = (high > low ? high - low : low - high) + 1;
    return low + (g.seed >> 16) % span;
}

inline const std::vector<kit::FakeCall>& calls(uint32_t addr) {
    for (kit::Fake& f : kit::fakes())
        if (f.address == addr && !f.firmware && !f.retired) return f.calls;
    static const std::vector<kit::FakeCall> none;
    return none;
}
inline size_t count(uint32_t addr) { return calls(addr).size(); }

inline uint32_t new_object(uint32_t layer) {
    const uint32_t o = g.next_object;
    g.next_object += 0x200;
    kit::fill(o, 0x200, 0);
    psp_write8(o + gfx_display::display_object::LT_LAYER, layer);
    psp_write16(o + gfx_display::display_object::FLAGS, 0x4000);
    psp_write8(o + gfx_display::display_object::ALPHA, 255);
    psp_write32(o + gfx_display::display_object::RECT1_W, 0x400); // 64 x 32 pixels in 1/16 units
    psp_write32(o + gfx_display::display_object::RECT1_H, 0x200);
    psp_write16(o + gfx_display::display_object::VALUE, 40);
    return o;
}

inline void install_fakes() {
    kit::fake(play_draw::FLAGS_TEST, 0, [] {
        const auto it = g.flags.find({psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]});
        psp_cpu.gpr[PSP_V0] = it == g.flags.end() ? 0 : it->second;
    });
    kit::fake(gfx_bundles::LAYER_TABLE_MOVE, 0, [] {
        const uint32_t layer = psp_cpu.gpr[PSP_A2] & 0xFF;
        if (g.no_objects) { psp_cpu.gpr[PSP_V0] = 0; return; }
        const uint32_t o = new_object(layer);
        g.moves.push_back(o);
        psp_cpu.gpr[PSP_V0] = o;
    });
    kit::fake(gfx_display::LABELLED_CHILD_POSITION, 0, [] {
        const uint32_t object = psp_cpu.gpr[PSP_A1], key = psp_cpu.gpr[PSP_A2] & 0xFFFF, out = psp_cpu.gpr[PSP_A3];
        const auto it = g.anchors.find(key);
        if (object == 0 || it == g.anchors.end()) { psp_cpu.gpr[PSP_V0] = 0xFFFFFFFF; return; }
        psp_write16(out, (uint16_t)it->second.first);
        psp_write16(out + 2, (uint16_t)it->second.second);
        psp_cpu.gpr[PSP_V0] = 1; // a found element that is not a nested object: its centre
    });
    kit::fake(play_aux::THEME_PART1_LAYER, 1);
    kit::fake(play_aux::LANE_ELEMENT, 0,
              [] { psp_cpu.gpr[PSP_V0] = 100 + 10 * psp_cpu.gpr[PSP_A1] + psp_cpu.gpr[PSP_A2]; });
    kit::fake(play_aux::LANE_KEY_ELEMENT, 0,
              [] { psp_cpu.gpr[PSP_V0] = 200 + psp_cpu.gpr[PSP_A1] + 50 * psp_cpu.gpr[PSP_A2]; });
    kit::fake(play_aux::LANE_EFFECT_ELEMENT, 0,
              [] { psp_cpu.gpr[PSP_V0] = 300 + psp_cpu.gpr[PSP_A1] + 50 * psp_cpu.gpr[PSP_A2]; });
    kit::fake(sys::RANDOM_RANGE, 0, [] {
        const uint32_t v = next_random(psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]);
        g.randoms.push_back(v);
        psp_cpu.gpr[PSP_V0] = v;
    });
    kit::fake(play_aux::LANE_MAP_LOOKUP, 0,
              [] { psp_cpu.gpr[PSP_V0] = 40 + psp_cpu.gpr[PSP_A1] + 10 * psp_cpu.gpr[PSP_A3]; });
    kit::fake(play_context::LANE_SOUND);
    kit::fake(gfx_display::SET_OBJECT_RECT);
    kit::fake(gfx_display::UNLINK_OBJECT);
    kit::fake(play_scene::POOL_GIVE_GROUP);
    kit::fake(play_aux::LANE_NUMBER_SPAWN, 0, [] {
        if (g.no_elements) { psp_cpu.gpr[PSP_V0] = 0; return; }
        const uint32_t el = g.next_element;
        g.next_element += 0x100;
        kit::fill(el, 68, 0);
        psp_write32(el + 12, new_object(1));
        psp_cpu.gpr[PSP_V0] = el;
    });
    kit::fake(play_scene::POOL_TAKE_ELEMENT, 0, [] {
        if (g.no_elements) { psp_cpu.gpr[PSP_V0] = 0; return; }
        const uint32_t el = g.next_element;
        g.next_element += 0x100;
        kit::fill(el, 84, 0);
        psp_write8(el, 1);
        psp_cpu.gpr[PSP_V0] = el;
    });
    // The pool's own release, recorded: it unlinks the element's object and
    // clears its in-use byte, object and update words.
    kit::fake(play_scene::POOL_GIVE_ELEMENT, 0, [] {
        static const psp_fn real = kit::real_fn(guest_play_scene_table(), play_scene::POOL_GIVE_ELEMENT);
        real();
    });
    kit::fake(play_aux::THEME_PART0_LAYER, 0);
    kit::fake(play_params::GAUGE_BAR_ELEMENT, 70);
    kit::fake(play_params::GAUGE_TIP_ELEMENT, 71);
    kit::fake(play_params::GAUGE_TIP_HIGH_ELEMENT, 72);
    kit::fake(gfx_display::UPDATE_OBJECT);
    kit::fake(gfx_display::SET_RECT_MODE);
    // Parts of an object: the list from +412; the lookup finds the id at +294.
    kit::fake(gfx_display::FIND_CHILD_BY_PART, 0, [] {
        uint32_t p = psp_read32(psp_cpu.gpr[PSP_A1] + gfx_display::display_object::CHILDREN);
        while (p != 0 && (psp_read16(p + gfx_display::child_element::PART) & 0xFFFF) != (psp_cpu.gpr[PSP_A2] & 0xFFFF))
            p = psp_read32(p + gfx_display::child_element::LINK);
        psp_cpu.gpr[PSP_V0] = p;
    });
    kit::fake(gfx_display::CHILD_POSITION, 0, [] {
        const uint32_t part = psp_cpu.gpr[PSP_A1], out = psp_cpu.gpr[PSP_A2];
        psp_write16(out, 100 + psp_read16(part + gfx_display::child_element::PART));
        psp_write16(out + 2, 200);
    });
    // The part index of a name: its first byte.
    kit::fake(gfx_bundles::FIND_ANIMATION, 0, [] { psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A1]); });
    kit::fake(play_draw::HAS_OPTION_65, 0, [] { psp_cpu.gpr[PSP_V0] = g.flags[{0x6E4, 0}]; });
    kit::fake(play_draw::COUNT_SIGN, 0, [] { psp_cpu.gpr[PSP_V0] = g.flags[{0x6B4, 0}]; });
    kit::fake(play_draw::MODE_PHASE_IS_3, 0, [] { psp_cpu.gpr[PSP_V0] = g.flags[{0xAC0, 0}]; });
    kit::fake_nid(kNidMemset, 0, [] {
        const uint32_t dst = psp_cpu.gpr[PSP_A0], v = psp_cpu.gpr[PSP_A1] & 0xFF, n = psp_cpu.gpr[PSP_A2];
        for (uint32_t i = 0; i < n; ++i) psp_write8(dst + i, v);
        psp_cpu.gpr[PSP_V0] = dst;
    });
}

// A play in the ordinary layout, style 0, every lane enabled, its LaneInput
// linked and cleared.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g = World{};
    const GuestTable t = guest_play_lanes_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kContext, PLAY_CONTEXT_SIZE, 0);
    psp_write32(PLAY_CONTEXT_PTR, kContext);
    const uint32_t subs[13] = {kPool, kSub1, kSub2, kLaneInput, 0, kSub5, kSub6, kSub7, kHud, kGuide, kSub10, 0, 0};
    for (uint32_t i = 0; i < 13; ++i) psp_write32(play_subobject_slot(i), subs[i]);
    psp_write32(data_progress::globals::FRAME_STEP, kStep);
    psp_write32(gfx_bundles::globals::STEP_AMOUNT, kStep);
    kit::fill(kHud, 332, 0);
    const uint32_t hud_links[9] = {
        kState, kSettings, data_progress::globals::PROGRESS_MODEL, kPool, kSub6, kLaneInput, 0, kSub7, kSub7 + 12};
    for (uint32_t k = 0; k < 9; ++k) psp_write32(kHud + 4 + 4 * k, hud_links[k]);
    kit::fill(kSub6, 0x328, 0);
    psp_write32(kState + PSR_FRAME_OPACITY, 255);
    kit::plant16(LN_LANE_MASKS, {0x1FF, 0x0FE, 0x07C});
    // Style 0 and 1: columns = lanes; style 2: lanes 2..6 on columns 1..7 in pairs.
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t i = 0; i < 9; ++i) psp_write8(LN_LANE_COLUMNS + 9 * s + i, s == 2 ? (i * 8) / 9 : i);
    for (uint32_t c = 0; c < 9; ++c) psp_write16(LN_ELEMENT_KEYS + 2 * c, 0x500 + c);
    kit::fill(kFrameObject, 0x200, 0);
    psp_write8(kFrameObject + gfx_display::display_object::LT_LAYER, 4);
    psp_write32(kState + PSR_FRAME_ROOT, kFrameObject);
    for (uint32_t l = 0; l < 32; ++l) psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * l, bundle(l));
    kit::fill(kLaneInput, LI_SIZE, 0xA5);
    kit::call(0x75080, {kLaneInput});
    kit::call(0x751D4, {kLaneInput});
    kit::retire_fakes();
    install_fakes();
}

inline void set_style(uint32_t s) { psp_write32(kSettings + PCR_PLAY_STYLE, s); }
inline void set_two_side() { psp_write8(kState + PSR_PLAY_STATE, PLAY_STATE_THREE_LANE); }
inline void set_flag(uint32_t word, uint32_t mask, uint32_t on = 1) { g.flags[{word, mask}] = on; }
inline void anchor(uint32_t key, int16_t x, int16_t y) { g.anchors[key] = {x, y}; }
// Anchors of every column key: x = 40 + 50 * column, y = 200.
inline void anchor_all() {
    for (uint32_t c = 0; c < 9; ++c) anchor(0x500 + c, (int16_t)(40 + 50 * c), 200);
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5A0000FFu;
    for (int f = 20; f < 32; ++f) psp_cpu.fpr[f] = 100.0f + (float)f;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

struct Fixture : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace lanes
