// The play overlay record: initialisation and release of its text
// resources; the element spawners over a pool and a display pool that may
// be full.
#include "controller_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <cstring>

namespace {

using cc::call;

constexpr uint32_t kOv = 0x09310000 + 0x8000; // an overlay apart from the sub-object slots

TEST(PlayOverlay, InitialisationImage) {
    // The first entry stores the pointers and clears the text words. The second does the clearing
    // alone, so a record entered there keeps whatever pointers it had, shown here by the 0xAB
    // filler.
    for (uint32_t entry : {0x00079B80u, 0x00079C00u}) {
        cc::setup();
        kit::fill(kOv, OV_SIZE, 0xAB);
        call(entry, {kOv, 0, 0});
        std::vector<uint8_t> want(OV_SIZE, 0xAB);
        auto put = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
        if (entry == 0x00079B80) {
            put(4, cc::kPsr);
            put(8, cc::kSetup);
            put(12, data_progress::globals::PROGRESS_MODEL);
            put(16, cc::sub(0));
            put(20, cc::sub(6));
            put(24, cc::sub(3));
            put(28, cc::sub(4));
            put(32, cc::sub(7));
            put(36, cc::sub(7) + 12);
            put(40, cc::sub(7) + 16);
            // Two single bytes are cleared; 62 and 63 keep their filler, so a word-sized write
            // here would fail.
            want[60] = want[61] = 0;
            put(64, 0);
        }
        // These four words are cleared through both entries.
        put(76, 0);
        put(152, 0);
        put(244, 0);
        put(324, 0);
        EXPECT_EQ(kit::bytes(kOv, OV_SIZE), want) << std::hex << entry;
    }
}

// Slots 1 and 2 go through the play text code; the label's resource is
// released here and keeps its keys.
TEST(PlayOverlay, Release) {
    struct Row { uint32_t item3; uint32_t record; std::vector<uint32_t> calls; };
    // The three ways through the label's release: no item ends it before the look-up, a failed
    // look-up ends it before the discard, and with both the item is discarded from the record
    // found.
    const Row rows[] = {
        {0, 0x09500000, {play_lanes::TEXT_SLOT_RELEASE, play_lanes::TEXT_SLOT_RELEASE}},
        {0x77, 0, {play_lanes::TEXT_SLOT_RELEASE, play_lanes::TEXT_SLOT_RELEASE, ui_dialogs::CACHE_FIND_FONT}},
        {0x77, 0x09500000,
         {play_lanes::TEXT_SLOT_RELEASE, play_lanes::TEXT_SLOT_RELEASE, ui_dialogs::CACHE_FIND_FONT, ui_dialogs::DISCARD_TEXT_OBJECT}},
    };
    for (const Row& c : rows) {
        for (uint32_t entry : {0x00079C7Cu, 0x00079C98u}) {
            cc::setup();
            kit::fill(kOv, OV_SIZE, 0);
            // The resource key 0x66 and the item lie side by side. The key goes to the look-up and
            // the item to the discard, so the two values must differ to show a mix-up.
            kit::plant32(kOv + OV_TEXT3 + TDR_RESOURCE, {0x66, c.item3});
            cc::g_answer[ui_dialogs::CACHE_FIND_FONT] = c.record;
            if (entry == 0x00079C98) {
                // The loop head, in the frame the release opened.
                psp_cpu.gpr[PSP_SP] -= 16;
                kit::plant32(psp_cpu.gpr[PSP_SP], {0x5A000010, 0x5A000011, 0});
                psp_cpu.gpr[PSP_S0] = kOv;
                psp_cpu.gpr[PSP_S1] = 0;
                kit::call(entry);
                EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
                EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
                EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5A000011u);
            } else {
                call(entry, {kOv});
            }
            EXPECT_EQ(cc::seen_fns(), c.calls) << c.item3 << " " << std::hex << entry;
            EXPECT_EQ(cc::g_seen[0].a0, kOv);
            // The slots are passed as 0 and 1, and in that order.
            EXPECT_EQ(cc::g_seen[0].a1, 0u);
            EXPECT_EQ(cc::g_seen[1].a1, 1u);
            if (c.calls.size() > 2) {
                EXPECT_EQ(cc::g_seen[2].a0, sys::globals::RESOURCE_CACHE);
                EXPECT_EQ(cc::g_seen[2].a1, 0x66u);
            }
            if (c.calls.size() > 3) {
                EXPECT_EQ(cc::g_seen[3].a0, c.record);
                EXPECT_EQ(cc::g_seen[3].a1, 0x77u);
            }
            // The item word is checked in each row, so discarding the object must not clear it.
            EXPECT_EQ(cc::w(kOv + OV_TEXT3 + TDR_ITEM), c.item3);
        }
    }
}

// A pool of elements and a display pool, either of which may be full.
struct Pools {
    uint32_t element = 0x09510000;
    uint32_t object = 0x09520000;
    // Both switches are read when the pool is asked, so a test may set them after install.
    bool pool_full = false, objects_full = false;
    void install() {
        kit::fill(element, 84, 0xEE);
        // No field is given a value of its own, so 0xDDDD read back later means the spawner did
        // not write there.
        kit::fill(object, 512, 0xDD);
        cc::g_action[play_scene::POOL_TAKE_ELEMENT] = [this] {
            if (pool_full) { psp_cpu.gpr[PSP_V0] = 0; return; }
            kit::fill(element, 84, 0);
            psp_write8(element, 1);
            psp_cpu.gpr[PSP_V0] = element;
        };
        auto give = [this] { psp_cpu.gpr[PSP_V0] = objects_full ? 0 : object; };
        cc::g_action[gfx_bundles::LAYER_TABLE_MOVE] = give;
        cc::g_action[play_lanes::SIDE_REACTION_PLACE] = give;
        // Clears the in-use byte, the object and the routine, which is how a test sees that an
        // element is free again.
        cc::g_action[play_scene::POOL_GIVE_ELEMENT] = [] {
            const uint32_t e = psp_cpu.gpr[PSP_A1];
            psp_write8(e, 0);
            psp_write32(e + 4, 0);
            psp_write32(e + 8, 0);
        };
        // The element numbers differ so that the one passed to the layer move shows which picker
        // was used.
        cc::g_answer[play_aux::THEME_PART0_LAYER] = 0;
        cc::g_answer[play_params::VERDICT_ACHIEVED_ELEMENT] = 11;
        cc::g_answer[play_params::VERDICT_FAILED_ELEMENT] = 12;
        cc::g_answer[play_params::GAUGE_BAR_ELEMENT] = 13;
    }
};

// Fills in just the pool, the number source, the style word and the first layer pointer, the
// inputs these spawners are tested with.
void overlay_for_spawns(uint32_t style) {
    kit::fill(kOv, OV_SIZE, 0);
    kit::plant32(kOv + OV_POOL, {cc::sub(0)});
    kit::plant32(kOv + OV_SOURCE_A, {cc::sub(7)});
    kit::plant32(kOv + OV_STYLE, {style});
    kit::plant32(gfx_bundles::globals::LAYER_TABLE, {0x09530000});
}

TEST(PlayOverlaySpawners, VerdictMark) {
    struct Row { uint32_t goal, verdict, style; uint32_t picker, number; uint16_t want_style; };
    // Verdict 1 picks the achieved mark, and 0, 2 and -1 pick the failed one. The stored style
    // depends only on whether the overlay's style word is zero: 0 gives 1, and 1 or 7 gives 2.
    const Row rows[] = {
        {5, 1, 0, play_params::VERDICT_ACHIEVED_ELEMENT, 11, 1},
        {5, 0x10001, 0, play_params::VERDICT_ACHIEVED_ELEMENT, 11, 1}, // the verdict counts as 16 bits
        {0xFFFF, 0xFFFFFFFF, 1, play_params::VERDICT_FAILED_ELEMENT, 12, 2},
        {2, 0, 7, play_params::VERDICT_FAILED_ELEMENT, 12, 2},         // any non-zero style word
        {2, 2, 0, play_params::VERDICT_FAILED_ELEMENT, 12, 1},
    };
    for (const Row& c : rows) {
        cc::setup();
        Pools pools;
        pools.install();
        overlay_for_spawns(c.style);
        EXPECT_EQ(call(0x000797B0, {kOv, c.goal, c.verdict}), pools.element);
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, play_aux::THEME_PART0_LAYER, c.picker, gfx_bundles::LAYER_TABLE_MOVE}));
        EXPECT_EQ(cc::g_seen[0].a0, cc::sub(0));
        EXPECT_EQ(cc::g_seen[1].a0, cc::sub(7));
        EXPECT_EQ(cc::g_seen[2].a0, cc::sub(7));
        const cc::Seen& m = cc::g_seen[3];
        // The first seven arguments of the move: the layer and the number are the answers of the
        // two pickers called just before it.
        EXPECT_EQ((std::vector<uint32_t>{m.a0, m.a1, m.a2, m.a3, m.t0, m.t1, m.t2}),
                  (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, 0, c.number, 0x31, 0, 0}));
        EXPECT_EQ(psp_read16(pools.object + 64), 0x3Du);
        EXPECT_EQ(psp_read16(pools.object + 124), 0x000Fu);
        // This halfword still holds filler. The side marker writes the same offset, so the two
        // spawners differ here.
        EXPECT_EQ(psp_read16(pools.object + 70), 0xDDDDu);
        std::vector<uint8_t> want(84, 0);
        want[0] = 1;
        auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
        auto put16 = [&](uint32_t off, uint16_t v) { std::memcpy(&want[off], &v, 2); };
        put32(4, pools.object);
        put32(8, play_lanes::CHALLENGE_CAPTION_ROUTINE);
        // Goal, verdict and style are stored as halfwords: a verdict of 0x10001 is kept as 1, and
        // 0xFFFFFFFF as 0xFFFF.
        put16(14, (uint16_t)c.goal);
        put16(16, (uint16_t)c.verdict);
        put16(18, c.want_style);
        EXPECT_EQ(kit::bytes(pools.element, 84), want) << c.goal << " " << c.verdict;
    }
}

// Unlike the two other spawners this one ends by updating the object it placed, and the test makes
// no claim about its return value.
TEST(PlayOverlaySpawners, Notice) {
    cc::setup();
    Pools pools;
    pools.install();
    overlay_for_spawns(0);
    call(0x00079CCC, {kOv});
    EXPECT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, play_aux::THEME_PART0_LAYER, play_params::GAUGE_BAR_ELEMENT,
                                                     gfx_bundles::LAYER_TABLE_MOVE, gfx_display::UPDATE_OBJECT}));
    EXPECT_EQ(cc::g_seen[3].a3, 13u);
    EXPECT_EQ(cc::g_seen[3].t0, 0x3Fu);
    // The update gets the first layer pointer, matching the theme's answer of 0, then the new
    // object and 0. It comes after the move because it needs the object the move returns.
    EXPECT_EQ(cc::g_seen[4].a0, 0x09530000u);
    EXPECT_EQ(cc::g_seen[4].a1, pools.object);
    EXPECT_EQ(cc::g_seen[4].a2, 0u);
    EXPECT_EQ(psp_read16(pools.object + 64), 0x3Bu);
    EXPECT_EQ(psp_read16(pools.object + 124), 0x0405u);
    std::vector<uint8_t> want(84, 0);
    want[0] = 1;
    auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
    put32(4, pools.object);
    put32(8, play_lanes::GAUGE_BAR_ROUTINE);
    // The word at 16 starts as -1, all bits set, where a fresh element would have 0.
    put32(16, 0xFFFFFFFF);
    EXPECT_EQ(kit::bytes(pools.element, 84), want);
}

TEST(PlayOverlaySpawners, SideMarker) {
    struct Row { uint32_t layer, side, flag; uint32_t want_layer_arg, want_side_arg; };
    // The last row has stray upper bits. The placement gets sign-extended halfwords, so layer
    // 0x10007 becomes 7 and side 0x1FF01 becomes 0xFFFFFF01, while the element keeps the low bytes
    // of side and flag, both 0x01.
    for (const Row& c : {Row{6, 0, 0, 6, 0}, Row{7, 1, 1, 7, 1}, Row{0x10007, 0x1FF01, 0x301, 7, 0xFFFFFF01}}) {
        cc::setup();
        Pools pools;
        pools.install();
        overlay_for_spawns(0);
        EXPECT_EQ(call(0x00079D90, {kOv, c.layer, c.side, c.flag}), pools.element);
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, play_lanes::SIDE_REACTION_PLACE}));
        const cc::Seen& b = cc::g_seen[1];
        EXPECT_EQ((std::vector<uint32_t>{b.a0, b.a1, b.a2, b.a3, b.t0, b.t1}),
                  (std::vector<uint32_t>{kOv, 0, c.want_layer_arg, c.want_side_arg, 0xEC440, 1}));
        EXPECT_EQ(psp_read16(pools.object + 64), 0x3Du);
        // The halfword at 70 and the word at 72 held filler, so both the 10 and the 0 are writes
        // of the spawner.
        EXPECT_EQ(psp_read16(pools.object + 70), 10u);
        EXPECT_EQ(psp_read32(pools.object + 72), 0u);
        EXPECT_EQ(psp_read16(pools.object + 124), 0xDDDDu); // the builder's own
        std::vector<uint8_t> want(84, 0);
        want[0] = 1;
        auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
        put32(4, pools.object);
        put32(8, play_lanes::SIDE_REACTION_ROUTINE);
        // The layer is stored as a halfword, low byte first, while side and flag take one byte
        // each.
        want[12] = (uint8_t)c.layer;
        want[13] = (uint8_t)(c.layer >> 8);
        want[16] = (uint8_t)c.side;
        want[17] = (uint8_t)c.flag;
        EXPECT_EQ(kit::bytes(pools.element, 84), want) << c.layer;
    }
}

// A full element pool makes nothing; a full display pool gives the element
// back and leaves every display field alone.
TEST(PlayOverlaySpawners, FullPools) {
    struct Row { uint32_t fn; std::vector<uint32_t> tail; };
    // The tail is what a spawner calls between taking the element and giving it back. The layer
    // move or side placement comes last in it, so nothing may be called on the missing object.
    const Row rows[] = {
        {0x000797B0,
         {play_aux::THEME_PART0_LAYER, play_params::VERDICT_ACHIEVED_ELEMENT, gfx_bundles::LAYER_TABLE_MOVE}},
        {0x00079CCC, {play_aux::THEME_PART0_LAYER, play_params::GAUGE_BAR_ELEMENT, gfx_bundles::LAYER_TABLE_MOVE}},
        {0x00079D90, {play_lanes::SIDE_REACTION_PLACE}},
    };
    for (const Row& c : rows) {
        for (bool elements_full : {true, false}) {
            cc::setup();
            Pools pools;
            pools.install();
            // Just one pool is full in each pass, so the two failures cannot hide each other.
            pools.pool_full = elements_full;
            pools.objects_full = !elements_full;
            overlay_for_spawns(0);
            // A non-zero value is left in the result register first, so that a spawner which
            // returns without setting it does not pass by luck.
            psp_cpu.gpr[PSP_V0] = 0x1234;
            // One argument list serves all three: for the verdict mark it means goal 6 and verdict
            // 1, hence the achieved picker in its tail; for the side marker it means layer 6, side
            // 1 and flag 0.
            const uint32_t v0 = call(c.fn, {kOv, 6, 1, 0});
            if (c.fn != 0x00079CCC) {
                EXPECT_EQ(v0, 0u) << std::hex << c.fn;
            }
            std::vector<uint32_t> want = {play_scene::POOL_TAKE_ELEMENT};
            if (!elements_full) {
                want.insert(want.end(), c.tail.begin(), c.tail.end());
                want.push_back(play_scene::POOL_GIVE_ELEMENT);
            }
            EXPECT_EQ(cc::seen_fns(), want) << std::hex << c.fn << " " << elements_full;
            // The guard counts a missing object, not a missing element: a full element pool ends
            // the spawner before an object is asked for.
            EXPECT_EQ(play_controller_guard_count(CTL_GUARD_NO_OBJECT), elements_full ? 0u : 1u);
            if (!elements_full) {
                EXPECT_EQ(cc::g_seen.back().a0, cc::sub(0));
                EXPECT_EQ(cc::g_seen.back().a1, pools.element);
                EXPECT_EQ(psp_read8(pools.element), 0u); // free again
            }
            EXPECT_EQ(kit::bytes(0, 128), std::vector<uint8_t>(128, 0)); // nothing written through 0
        }
    }
}

} // namespace
