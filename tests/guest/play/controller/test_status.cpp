// The status objects and the start decoration: the refresh on a change of
// the status value, the set-up of all four, the decoration, and moves that
// give no object.
#include "controller_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/params/exports.h"

namespace {

using cc::call;

constexpr uint32_t kObj = 0x09520000; // objects at kObj + 0x1000 * n
constexpr uint32_t kLayout = 0x09530000;

// Fakes for the two calls that give an object and its place. The move fake captures this, so the
// struct must outlive the calls, and free is read when a move runs. The default of 8 objects,
// 0x1000 apart, fills the 0x8000 bytes that install patterns.
struct Objects {
    uint32_t free = 8, made = 0;
    void install() {
        // The 0xDD pattern marks fields the code leaves alone, such as POS of the first status
        // object.
        kit::fill(kObj, 0x8000, 0xDD);
        cc::g_action[gfx_bundles::LAYER_TABLE_MOVE] = [this] {
            if (made == free) { psp_cpu.gpr[PSP_V0] = 0; return; }
            const uint32_t o = kObj + 0x1000 * made++;
            // This bit shows how the flags are changed: status objects end with 0x4401 and keep
            // it, the decoration ends with 0x000B and loses it.
            psp_write16(o + gfx_display::display_object::FLAGS, 0x4000);
            // The expected pivot of -1 and 2 fits a division by 32 truncated toward zero: -33 / 32
            // gives -1, where an arithmetic shift by 5 would give -2.
            kit::plant32(o + gfx_display::display_object::RECT1_W, {(uint32_t)-33, 64});
            psp_cpu.gpr[PSP_V0] = o;
        };
        cc::g_action[gfx_display::LABELLED_CHILD_POSITION] = [] {
            // The place is the entry number itself, so PLACE tells afterwards which entry was
            // asked for.
            psp_write16(psp_cpu.gpr[PSP_A3], psp_cpu.gpr[PSP_A2]);
            psp_write16(psp_cpu.gpr[PSP_A3] + 2, 7);
            psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
        };
        // Distinct answers tie each element to its member: 20 to 23 must come back in a3 of the
        // moves, in this order.
        for (uint32_t k = 0; k < 4; ++k) cc::g_answer[CTL_STATUS_ELEMENTS[k]] = 20 + k;
    }
};

// A refresh compares value with built, so equal arguments mean nothing to rebuild and different
// ones force the first object to be replaced.
void plant_status(int16_t value, int16_t built) {
    kit::plant16(cc::kSetup + play_context::play_config_record::BAND_SPEED, {(uint16_t)value});
    // The bytes do not follow member order: the first goes to object 3, the second to object 1 and
    // the third to object 2.
    kit::plant8(cc::kSetup + play_context::play_config_record::SPAWNER_BYTE, {3, 255, 1});
    kit::plant16(cc::kPsr + play_context::play_state_record::STATUS_BUILT, {(uint16_t)built});
    kit::plant32(cc::kPsr + play_context::play_state_record::FRAME_ROOT, {kLayout});
    // Only words 0 and 4 are used as layers here: the status objects sit on the first, the
    // decoration on the fifth.
    kit::plant32(gfx_bundles::globals::LAYER_TABLE, {0x09540000, 0, 0, 0, 0x09544000});
}

TEST(PlayControllerStatus, RefreshOnlyOnChange) {
    cc::setup();
    Objects objs;
    objs.install();
    plant_status(11, 11);
    kit::plant32(cc::kPsr + play_context::play_state_record::PART_OBJECTS, {0x09599000});
    call(0x0007B07C, {cc::kCtl});
    EXPECT_TRUE(cc::g_seen.empty());
    EXPECT_EQ(cc::pw(play_context::play_state_record::PART_OBJECTS), 0x09599000u);

    plant_status(12, 11);
    // Sampled inside the variant call, because the slot must already hold the new object by then,
    // not the old 0x09599000.
    uint32_t held_at_variant = 0;
    cc::g_action[play_aux::SELECTOR_DISPLAY_UPDATE] = [&] {
        held_at_variant = cc::pw(play_context::play_state_record::PART_OBJECTS);
    };
    call(0x0007B07C, {cc::kCtl});
    EXPECT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{play_aux::THEME_PART0_LAYER, play_params::STATUS0_ELEMENT,
                                     gfx_bundles::LAYER_TABLE_MOVE,
                                                     gfx_display::LABELLED_CHILD_POSITION,
                                                     play_aux::SELECTOR_DISPLAY_UPDATE, gfx_display::UPDATE_OBJECT}));
    // The move gets the old object in a1, so it must be read from the slot before the slot is
    // overwritten. Arguments past the fourth travel in t0 to t2.
    const cc::Seen& m = cc::g_seen[2];
    EXPECT_EQ((std::vector<uint32_t>{m.a0, m.a1, m.a2, m.a3, m.t0, m.t1, m.t2}),
              (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0x09599000, 0, 20, 44, 0, 0}));
    const cc::Seen& e = cc::g_seen[3];
    EXPECT_EQ((std::vector<uint32_t>{e.a0, e.a1, e.a2, e.a3, e.t0}),
              (std::vector<uint32_t>{0x09540000, kLayout, 409, kObj + gfx_display::display_object::PLACE, 1}));
    EXPECT_EQ(cc::g_seen[4].a0, cc::sub(2));
    EXPECT_EQ(held_at_variant, kObj);
    EXPECT_EQ((std::vector<uint32_t>{cc::g_seen[5].a0, cc::g_seen[5].a1, cc::g_seen[5].a2}),
              (std::vector<uint32_t>{0x09540000, kObj, 0}));
    EXPECT_EQ(cc::pw(play_context::play_state_record::PART_OBJECTS), kObj);
    EXPECT_EQ(psp_read16(cc::kPsr + play_context::play_state_record::STATUS_BUILT), 12u);
    EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), 0x4401u);
    EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), 63u);
    EXPECT_EQ((int16_t)psp_read16(kObj + gfx_display::display_object::PIVOT), -1);
    EXPECT_EQ((int16_t)psp_read16(kObj + gfx_display::display_object::PIVOT + 2), 2);
    EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::PLACE), 409u);
    EXPECT_EQ(psp_read32(kObj + gfx_display::display_object::POS), 0xDDDDDDDDu);
}

TEST(PlayControllerStatus, SetUpBuildsAllFour) {
    cc::setup();
    Objects objs;
    objs.install();
    plant_status(5, 5); // the set-up forces a build whatever was recorded
    call(0x0007B1B4, {cc::kCtl});
    EXPECT_EQ(psp_read16(cc::kPsr + play_context::play_state_record::STATUS_BUILT), 5u);
    const uint32_t entries[4] = {409, 410, 411, 412};
    // A byte b becomes b << 7. 255 gives 32640, which holds only if the byte is read unsigned;
    // object 0 has no speed and keeps the fill pattern.
    const uint32_t speeds[4] = {0xDDDDDDDD, 255u << 7, 1u << 7, 3u << 7};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t o = kObj + 0x1000 * k;
        EXPECT_EQ(cc::pw(play_context::play_state_record::PART_OBJECTS + 4 * k), o);
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::PLACE), entries[k]);
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::FLAGS), 0x4401u);
        EXPECT_EQ(psp_read32(o + gfx_display::display_object::POS), speeds[k]) << k;
    }
    std::vector<uint32_t> elements;
    for (const cc::Seen& s : cc::g_seen)
        if (s.fn == gfx_bundles::LAYER_TABLE_MOVE) elements.push_back(s.a3);
    EXPECT_EQ(elements, (std::vector<uint32_t>{20, 21, 22, 23}));
}

TEST(PlayControllerStatus, StartDecoration) {
    cc::setup();
    Objects objs;
    objs.install();
    plant_status(0, 0);
    kit::plant32(cc::kSetup + play_context::play_config_record::CHART_INDEX, {3});
    // Chart index 3 picks the fourth byte. 0xF6 has its top bit set, so a sign-extending load
    // would give 0xFFFFFFF6 and fail the a3 check below.
    kit::plant8(CTL_DECORATION_TABLE, {9, 8, 7, 0xF6});
    call(0x0007B49C, {cc::kCtl});
    EXPECT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_MOVE, gfx_display::LABELLED_CHILD_POSITION}));
    EXPECT_EQ(cc::g_seen[0].a2, 4u);
    EXPECT_EQ(cc::g_seen[0].a3, 0xF6u);
    EXPECT_EQ(cc::g_seen[1].a0, 0x09544000u);
    EXPECT_EQ(cc::g_seen[1].a2, 407u);
    EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), 0x000Bu);
    EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), 63u);
    EXPECT_EQ(kit::call(0x0007B474, {cc::kCtl}), 0xF6u);
}

// No display object: the member is skipped and its slot left at 0.
TEST(PlayControllerStatus, MovesWithoutObject) {
    for (uint32_t free : {0u, 2u}) {
        cc::setup();
        Objects objs;
        objs.free = free;
        objs.install();
        plant_status(5, 5);
        // Nonzero old values make sure that a slot without an object is really written to 0 rather
        // than left as it was.
        kit::plant32(cc::kPsr + play_context::play_state_record::PART_OBJECTS, {0x0959A000, 1, 1, 1});
        call(0x0007B1B4, {cc::kCtl});
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(cc::pw(play_context::play_state_record::PART_OBJECTS + 4 * k), k < free ? kObj + 0x1000 * k : 0u)
                << free << " " << k;
        }
        size_t transforms = 0, variants = 0;
        for (const cc::Seen& s : cc::g_seen) {
            transforms += s.fn == gfx_display::UPDATE_OBJECT;
            variants += s.fn == play_aux::SELECTOR_DISPLAY_UPDATE;
        }
        EXPECT_EQ(transforms, free);
        // The variant call belongs to the first member alone, so it runs once if that member got
        // its object and not at all otherwise.
        EXPECT_EQ(variants, free > 0 ? 1u : 0u);
        EXPECT_EQ(psp_read16(cc::kPsr + play_context::play_state_record::STATUS_BUILT), 5u);
        // One guard hit per member without an object: 4 when none is free, 2 when two are.
        EXPECT_EQ(play_controller_guard_count(CTL_GUARD_NO_OBJECT), 4 - free);
        // A field write through a null object would land in these low addresses, so they must stay
        // zero.
        EXPECT_EQ(kit::bytes(0, 512), std::vector<uint8_t>(512, 0));
    }
    cc::setup();
    Objects objs;
    objs.free = 0;
    objs.install();
    plant_status(0, 0);
    call(0x0007B49C, {cc::kCtl});
    // Without an object the decoration stops after the move; no place is looked up for it.
    EXPECT_EQ(cc::seen_fns(), (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_MOVE}));
}

} // namespace
