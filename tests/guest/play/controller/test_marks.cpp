// The result and record marks, the start banner, the side pieces and the
// goal elements, over a pool of elements and a display pool that may be full.
#include "controller_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

#include <cstring>

namespace {

using cc::call;

constexpr uint32_t kOv = 0x09318000;
// Elements are 84 bytes but sit 0x100 apart, so each keeps a stretch of filler after it. Eight of
// them fill the 0x800 bytes that install marks, and eight objects fill the 0x8000 bytes.
constexpr uint32_t kEl = 0x09510000;   // elements at kEl + 0x100 * n
constexpr uint32_t kObj = 0x09520000;  // objects at kObj + 0x1000 * n

// Fakes for both pools, handing out addresses in order, so the first element is kEl and the first
// object kObj. The installed actions hold a pointer to this struct, so it must outlive the calls
// under test.
struct Pools {
    // The limits are compared with the running counts at each request; a limit of 0 makes the pool
    // full from the start.
    uint32_t free_elements = 8, free_objects = 8, taken = 0, made = 0;
    void install() {
        kit::fill(kEl, 0x800, 0xEE);
        kit::fill(kObj, 0x8000, 0xDD);
        // A taken element is zeroed over its 84 bytes and its first byte set to 1, the in-use
        // mark. A full pool answers 0 and leaves the count alone.
        cc::g_action[play_scene::POOL_TAKE_ELEMENT] = [this] {
            if (taken == free_elements) { psp_cpu.gpr[PSP_V0] = 0; return; }
            const uint32_t e = kEl + 0x100 * taken++;
            kit::fill(e, 84, 0);
            psp_write8(e, 1);
            psp_cpu.gpr[PSP_V0] = e;
        };
        // The object comes back with known values over the 0xDD filler, so a test can tell a field
        // that was changed from one that was kept. For example, flags of 0x400C afterwards still
        // hold the 0x4000 planted here, and a value of 60 means no write of another value.
        auto give = [this] {
            if (made == free_objects) { psp_cpu.gpr[PSP_V0] = 0; return; }
            const uint32_t o = kObj + 0x1000 * made++;
            psp_write16(o + gfx_display::display_object::FLAGS, 0x4000);
            psp_write16(o + gfx_display::display_object::VALUE, 60);
            psp_write32(o + gfx_display::display_object::END, 0x12345);
            psp_write8(o + gfx_display::display_object::LT_LAYER, 2);
            psp_cpu.gpr[PSP_V0] = o;
        };
        // Both placement calls share one action, and so one count of objects made.
        cc::g_action[gfx_bundles::LAYER_TABLE_MOVE] = give;
        cc::g_action[play_lanes::SIDE_INDICATOR_PLACE] = give;
        // Giving back clears the in-use byte, the object and the routine. A test can therefore see
        // a returned element by its first byte being 0.
        cc::g_action[play_scene::POOL_GIVE_ELEMENT] = [] {
            const uint32_t e = psp_cpu.gpr[PSP_A1];
            psp_write8(e, 0);
            psp_write32(e + 4, 0);
            psp_write32(e + 8, 0);
        };
        // Each picker has its own number, so the value that reaches the layer move tells which
        // picker was asked.
        cc::g_answer[play_aux::THEME_PART3_LAYER] = 3;
        cc::g_answer[play_aux::THEME_PART2_LAYER] = 2;
        cc::g_answer[play_aux::THEME_PART0_LAYER] = 0;
        cc::g_answer[play_params::RESULT3_MARK_ELEMENT] = 31;
        cc::g_answer[play_params::RESULT2_MARK_ELEMENT] = 30;
        cc::g_answer[play_params::RECORD_MARK_ELEMENT] = 32;
        cc::g_answer[play_params::START_BANNER_ELEMENT] = 33;
    }
};

// Plants the pointers the spawners read from the overlay. The style starts at 5 so that the
// banner's reset to 0 is a visible write, and the three layer pointers differ so that the chosen
// layer can be told from the address.
void plant_overlay() {
    kit::fill(kOv, OV_SIZE, 0);
    kit::plant32(kOv + OV_STATE, {cc::kPsr, cc::kSetup, data_progress::globals::PROGRESS_MODEL, cc::sub(0)});
    kit::plant32(kOv + OV_SOURCE_A, {cc::sub(7), cc::sub(7) + 12, cc::sub(7) + 16});
    kit::plant32(kOv + OV_STYLE, {5});
    kit::plant32(gfx_bundles::globals::LAYER_TABLE, {0x09530000, 0x09531000, 0x09532000});
}

// The expected 84-byte image of a fresh element: in-use byte 1, object address at 4, routine
// address at 8, zeros elsewhere. Tests add the few bytes their spawner sets and compare the whole,
// so a stray write fails too.
std::vector<uint8_t> element(uint32_t obj, uint32_t routine) {
    std::vector<uint8_t> e(84, 0);
    e[0] = 1;
    std::memcpy(&e[4], &obj, 4);
    std::memcpy(&e[8], &routine, 4);
    return e;
}

// For the result mark, a1 of 0 picks the second-result number and non-zero picks the third, as 1
// and 7 show. The record mark takes its number from another source, 12 bytes into sub-object 7
// instead of 16, and leaves the routine word 0.
TEST(PlayControllerMarks, ResultAndRecordMarks) {
    struct Row { uint32_t fn, a1, layer_fn, number_fn, src, number, layer, attr, flags; uint32_t routine; };
    const Row rows[] = {
        {0x0007A1F0, 1, play_aux::THEME_PART3_LAYER, play_params::RESULT3_MARK_ELEMENT, cc::sub(7) + 16, 31, 3, 0x50, 3,
         0x0007A2E0},
        {0x0007A1F0, 7, play_aux::THEME_PART3_LAYER, play_params::RESULT3_MARK_ELEMENT, cc::sub(7) + 16, 31, 3, 0x50, 3,
         0x0007A2E0},
        {0x0007A1F0, 0, play_aux::THEME_PART3_LAYER, play_params::RESULT2_MARK_ELEMENT, cc::sub(7) + 16, 30, 3, 0x50, 3,
         0x0007A2E0},
        {0x0007A4B0, 0, play_aux::THEME_PART2_LAYER, play_params::RECORD_MARK_ELEMENT, cc::sub(7) + 12, 32, 2, 0x4E,
         0x420E, 0},
    };
    for (const Row& c : rows) {
        cc::setup();
        Pools pools;
        pools.install();
        plant_overlay();
        using namespace gfx_display::display_object;
        // The snapshot is taken after the pools are filled and before the call, so it sees the
        // writes of the fake layer move as well as those of the spawner.
        const kit::Untouched u(kObj, SIZE);
        EXPECT_EQ(call(c.fn, {kOv, c.a1}), kEl);
        if (c.fn == 0x0007A1F0) {
            // The new object as the layer move leaves it, then its attribute and flags alone.
            EXPECT_TRUE(u.only({{FLAGS, 2}, {VALUE, 2}, {END, 4}, {LT_LAYER, 1}}));
        }
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, c.layer_fn, c.number_fn, gfx_bundles::LAYER_TABLE_MOVE}));
        // The third call is the number picker; its a0 shows which source pointer of the overlay
        // was used.
        EXPECT_EQ(cc::g_seen[2].a0, c.src);
        const cc::Seen& m = cc::g_seen[3];
        // The layer and the number come from the two pickers asked just before, so they must be
        // fetched ahead of the move.
        EXPECT_EQ((std::vector<uint32_t>{m.a0, m.a1, m.a2, m.a3, m.t0, m.t1, m.t2}),
                  (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, c.layer, c.number, 0x24, 0, 0}));
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), c.attr);
        // The object arrived with flags 0x4000. The result mark's 3 no longer has that bit, while
        // the record mark's 0x420E does.
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), c.flags);
        EXPECT_EQ(kit::bytes(kEl, 84), element(kObj, c.routine)) << std::hex << c.fn << " " << c.a1;
    }
}

// The routine gives its element back once bit 0x2000 is set in the object's flags: 0x0003 leaves
// it alone, 0x2003 returns it to the pool in sub-object 0.
TEST(PlayControllerMarks, ResultMarkRoutine) {
    for (uint16_t flags : {0x0003, 0x2003}) {
        cc::setup();
        kit::plant32(kEl, {1, kObj, 0x0007A2E0});
        kit::plant16(kObj + gfx_display::display_object::FLAGS, {flags});
        call(0x0007A2E0, {kEl});
        if (flags & 0x2000) {
            ASSERT_EQ(cc::seen_fns(), (std::vector<uint32_t>{play_scene::POOL_GIVE_ELEMENT}));
            EXPECT_EQ(cc::g_seen[0].a0, cc::sub(0));
            EXPECT_EQ(cc::g_seen[0].a1, kEl);
        } else {
            EXPECT_TRUE(cc::g_seen.empty());
        }
    }
    // An element with no object makes no call at all, so it is not given back either.
    cc::setup();
    kit::plant32(kEl, {1, 0, 0x0007A2E0});
    call(0x0007A2E0, {kEl});
    EXPECT_TRUE(cc::g_seen.empty());
}

TEST(PlayControllerMarks, StartBanner) {
    struct Row { int16_t goal0, goal1; int16_t want0, want1; };
    // A goal of 0 is replaced by 94 in each slot on its own, as the row 5, 0 shows. Other values
    // stay, including -1, so the test must be for zero and not for values below 1.
    for (const Row& c : {Row{0, 0, 94, 94}, Row{5, 0, 5, 94}, Row{-1, 36, -1, 36}}) {
        cc::setup();
        Pools pools;
        pools.install();
        plant_overlay();
        // The goals are the second and fourth halfwords, at offsets 2 and 6. The 7 and 8 fill the
        // halfwords before them.
        kit::plant16(cc::kSetup + play_context::play_config_record::OPTION_SLOTS,
                     {7, (uint16_t)c.goal0, 8, (uint16_t)c.goal1});
        EXPECT_EQ(call(0x0007A320, {kOv}), kEl);
        EXPECT_EQ((int16_t)psp_read16(cc::kSetup + play_context::play_config_record::OPTION_SLOTS + 2), c.want0);
        EXPECT_EQ((int16_t)psp_read16(cc::kSetup + play_context::play_config_record::OPTION_SLOTS + 6), c.want1);
        EXPECT_EQ(cc::w(kOv + OV_STYLE), 0u);
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, play_aux::THEME_PART0_LAYER, play_params::START_BANNER_ELEMENT,
                                                         gfx_bundles::LAYER_TABLE_MOVE,
                                                         gfx_display::PLAY_LABELLED_PART}));
        EXPECT_EQ(cc::g_seen[3].a3, 33u);
        EXPECT_EQ(cc::g_seen[3].t0, 0x15u);
        // The object's own layer byte, 2 from the fake pool, selects the third layer pointer. The
        // theme's answer of 0 would have given 0x09530000.
        EXPECT_EQ((std::vector<uint32_t>{cc::g_seen[4].a0, cc::g_seen[4].a1, cc::g_seen[4].a2}),
                  (std::vector<uint32_t>{0x09532000, kObj, 0x201}));
        auto want = element(kObj, play_lanes::CHALLENGE_PANEL_ROUTINE);
        // These bytes are the low half of the object's end value: 0x12345 is cut to 0x2345 and
        // stored low byte first.
        want[16] = 0x45;
        want[17] = 0x23;
        EXPECT_EQ(kit::bytes(kEl, 84), want);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), 0x4Fu);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), 0x0421u);
        // Start and position held 0xDD filler before the call, so the zeros are real writes.
        EXPECT_EQ(psp_read32(kObj + gfx_display::display_object::START), 0u);
        EXPECT_EQ(psp_read32(kObj + gfx_display::display_object::POS), 0u);
        EXPECT_EQ(psp_read8(cc::kPsr + play_context::play_state_record::BANNER_FLAG), 1u);
    }
}

TEST(PlayControllerMarks, SidePieces) {
    struct Row { uint32_t layer, side, flag; };
    // The last row carries rubbish in the upper bits. Layer and side are passed on as
    // sign-extended halfwords, so 0x10005 becomes 5 and 0x1FF01 becomes 0xFFFFFF01. The element
    // keeps the low byte of side and flag, 0x01 and 0x02.
    for (const Row& c : {Row{5, 0, 0}, Row{5, 1, 0}, Row{0x10005, 0x1FF01, 0x302}}) {
        cc::setup();
        Pools pools;
        pools.install();
        plant_overlay();
        // The result is 0 even when both pieces were made, so it tells a caller nothing about
        // success.
        EXPECT_EQ(call(0x0007A0DC, {kOv, c.layer, c.side, c.flag}), 0u);
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, play_lanes::SIDE_INDICATOR_PLACE, play_scene::POOL_TAKE_ELEMENT,
                                                         play_lanes::SIDE_INDICATOR_PLACE}));
        for (int n = 0; n < 2; ++n) {
            // Takes and placements alternate, so the placements are calls 1 and 3. They differ in
            // the last argument, 1 for the first piece and 2 for the second.
            const cc::Seen& b = cc::g_seen[1 + 2 * n];
            EXPECT_EQ((std::vector<uint32_t>{b.a0, b.a1, b.a2, b.a3, b.t0}),
                      (std::vector<uint32_t>{kOv, 0, (uint32_t)(int32_t)(int16_t)c.layer,
                                             (uint32_t)(int32_t)(int16_t)c.side, (uint32_t)(n + 1)}));
        }
        auto first = element(kObj, play_lanes::OPACITY_FOLLOWER_ROUTINE);
        first[12] = (uint8_t)c.layer;
        first[13] = (uint8_t)(c.layer >> 8);
        first[16] = (uint8_t)c.side;
        first[17] = (uint8_t)c.flag;
        // The second piece carries the same layer, side and flag but another routine, and byte 22
        // is set to 1 in it alone.
        auto second = element(kObj + 0x1000, play_lanes::SIDE_INDICATOR_ROUTINE);
        second[12] = first[12];
        second[13] = first[13];
        second[16] = first[16];
        second[17] = first[17];
        second[22] = 1;
        EXPECT_EQ(kit::bytes(kEl, 84), first);
        EXPECT_EQ(kit::bytes(kEl + 0x100, 84), second);
        // The first object keeps its planted 0x4000 and gains 0x000C, and its value stays 60. The
        // second has both fields replaced.
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), 0x400Cu);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), 60u);
        EXPECT_EQ(psp_read16(kObj + 0x1000 + gfx_display::display_object::FLAGS), 0x8021u);
        EXPECT_EQ(psp_read16(kObj + 0x1000 + gfx_display::display_object::VALUE), 0x3Du);
    }
}

TEST(PlayControllerMarks, GoalElements) {
    struct Row { int16_t id; bool made; };
    // Ids 1 to 36 make an element. Both neighbours of that range are refused, and so is 94, the
    // value the start banner puts in place of a zero goal.
    for (const Row& c : {Row{1, true}, Row{36, true}, Row{0, false}, Row{37, false}, Row{-1, false}, Row{94, false}}) {
        for (uint32_t index : {0u, 1u}) {
            cc::setup();
            Pools pools;
            pools.install();
            plant_overlay();
            // The other slot holds 5, a valid id, so reading the wrong slot would make an element
            // in the rows that expect none.
            kit::plant16(cc::kSetup + play_context::play_config_record::OPTION_SLOTS,
                         {0, index == 0 ? (uint16_t)c.id : (uint16_t)5, 0, index == 1 ? (uint16_t)c.id : (uint16_t)5});
            EXPECT_EQ(call(0x0007A440, {kOv, index}), 0u);
            if (c.made) {
                // The element has a routine but no object, and its index is stored at byte 12.
                auto want = element(0, 0x00079B14);
                want[12] = (uint8_t)index;
                EXPECT_EQ(kit::bytes(kEl, 84), want) << c.id;
            } else {
                // The id is checked before the pool is asked, so a refused id leaves no call
                // behind.
                EXPECT_TRUE(cc::g_seen.empty()) << c.id;
            }
        }
    }
}

// Full element pools make nothing more; a full display pool gives the
// element back. The side pieces keep a first piece made before it.
TEST(PlayControllerMarks, FullPools) {
    struct Row { uint32_t fn; uint32_t elements, objects; uint32_t in_use; uint32_t gave_back; };
    // The side pieces have rows for a shortage at either piece. With one element the first piece
    // stays and the second take fails; with one object the second element goes back. With no
    // objects there is a single give-back, which shows that the second piece is not tried after
    // the first fails.
    const Row rows[] = {
        {0x0007A1F0, 0, 8, 0, 0}, {0x0007A1F0, 8, 0, 0, 1},
        {0x0007A4B0, 0, 8, 0, 0}, {0x0007A4B0, 8, 0, 0, 1},
        {0x0007A320, 0, 8, 0, 0}, {0x0007A320, 8, 0, 0, 1},
        {0x0007A0DC, 0, 8, 0, 0}, {0x0007A0DC, 1, 8, 1, 0}, {0x0007A0DC, 8, 0, 0, 1}, {0x0007A0DC, 8, 1, 1, 1},
        {0x0007A440, 0, 8, 0, 0},
    };
    for (const Row& c : rows) {
        cc::setup();
        Pools pools;
        pools.free_elements = c.elements;
        pools.free_objects = c.objects;
        pools.install();
        plant_overlay();
        kit::plant16(cc::kSetup + play_context::play_config_record::OPTION_SLOTS, {0, 3, 0, 3});
        EXPECT_EQ(call(c.fn, {kOv, 5, 0, 0}), 0u) << std::hex << c.fn;
        uint32_t in_use = 0, gave_back = 0;
        // An element that was never taken still holds 0xEE and one given back holds 0, so neither
        // counts as in use.
        for (uint32_t n = 0; n < 2; ++n)
            if (psp_read8(kEl + 0x100 * n) == 1) ++in_use;
        for (const cc::Seen& s : cc::g_seen)
            if (s.fn == play_scene::POOL_GIVE_ELEMENT) ++gave_back;
        EXPECT_EQ(in_use, c.in_use) << std::hex << c.fn << " " << c.elements << " " << c.objects;
        EXPECT_EQ(gave_back, c.gave_back) << std::hex << c.fn << " " << c.elements << " " << c.objects;
        EXPECT_EQ(kit::bytes(0, 512), std::vector<uint8_t>(512, 0)); // nothing written through 0
    }
}

} // namespace
