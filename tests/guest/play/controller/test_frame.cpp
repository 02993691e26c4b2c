// The play screen's frame, panels, progress gauge and anchor element: the
// calls and fields of each member, the frame's table by style choice, and
// members whose move gives no object.
#include "controller_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"

namespace {

using cc::call;

// The object that the layer table move returns. Its address is also what a member must store in
// its slot of the state record.
constexpr uint32_t kObj = 0x09520000;
constexpr uint32_t kFrame = 0x09528000;

// Sets up the callees of the panel members. With full set, the move returns zero, as if no object
// could be given. The move action captures this, so the instance has to live until the member
// under test has returned.
struct Objects {
    bool full = false;
    void install() {
        kit::fill(kObj, 0x1000, 0xDD);
        cc::g_action[gfx_bundles::LAYER_TABLE_MOVE] = [this] {
            if (full) { psp_cpu.gpr[PSP_V0] = 0; return; }
            // The planted 0x4000 is missing from each expected flags value, such as 0x605 or 15,
            // so a member must store the flags and not merge its bits into the old ones.
            psp_write16(kObj + gfx_display::display_object::FLAGS, 0x4000);
            // Chosen for the pivot, which is the size divided by 32 toward zero: 2560 gives 80,
            // and -48 gives -1 where an arithmetic shift would give -2.
            kit::plant32(kObj + gfx_display::display_object::RECT1_W, {2560, (uint32_t)-48});
            kit::plant16(kObj + gfx_display::display_object::PLACE, {11, 22});
            psp_cpu.gpr[PSP_V0] = kObj;
        };
        cc::g_answer[play_aux::THEME_PART0_LAYER] = 0;
        cc::g_answer[play_aux::THEME_PART2_LAYER] = 2;
        // Label 514 has no child and gives 0. Other labels give an address ending in the label
        // itself, for example 512 gives 0x09530200, so each stored pointer tells which label was
        // looked up.
        cc::g_action[gfx_display::FIND_CHILD_BY_LABEL] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A2] == 514 ? 0 : 0x09530000 + psp_cpu.gpr[PSP_A2]; };
        kit::plant32(gfx_bundles::globals::LAYER_TABLE, {0x09540000, 0, 0x09542000});
    }
};

// One row per member: the function, the part it passes to both accessors, the accessors
// themselves, the move's arguments, the values expected in the object and the state record offset
// that receives the object.
struct Member {
    uint32_t fn, part, layer_fn, element_fn, priority, layer;
    // Compared as 16-bit reads of the object. The rows use 0xDDDD, the pattern left by the fill,
    // for a depth that the member does not write.
    uint32_t flags, attr64, attr70; // 0xFFFF: not written
    uint32_t slot;
    std::vector<uint32_t> tail;     // calls after the move
};

TEST(PlayControllerFrame, Members) {
    // Two parts of the same subobject, 12 bytes apart. The rows for layer 0 use the first and
    // those for layer 2 the second.
    const uint32_t a = cc::sub(7), b = cc::sub(7) + 12;
    const Member rows[] = {
        {0x0007ABC8, a, play_aux::THEME_PART0_LAYER, play_params::LAYER0_PANEL_ELEMENT, 61, 0, 0x605, 59, 0xDDDD, 836,
         {gfx_display::UPDATE_OBJECT}},
        {0x0007AC68, b, play_aux::THEME_PART2_LAYER, play_params::MARKER_PANEL_ELEMENT, 45, 2, 0x605, 63, 0xDDDD, 780,
         {gfx_display::UPDATE_OBJECT, gfx_display::FIND_CHILD_BY_LABEL, gfx_display::FIND_CHILD_BY_LABEL,
          gfx_display::FIND_CHILD_BY_LABEL, gfx_display::FIND_CHILD_BY_LABEL}},
        {0x0007AD70, b, play_aux::THEME_PART2_LAYER, play_params::SECOND_PANEL_ELEMENT, 45, 2, 0x605, 63, 0xDDDD, 800,
         {gfx_display::UPDATE_OBJECT}},
        {0x0007AE10, a, play_aux::THEME_PART0_LAYER, play_params::PROGRESS_GAUGE_ELEMENT, 61, 0, 5, 58, 2, 764,
         {gfx_display::SET_RECT_MODE, gfx_display::LABELLED_CHILD_POSITION, gfx_display::UPDATE_OBJECT}},
        {0x0007AF20, a, play_aux::THEME_PART0_LAYER, play_params::FRAME_ANCHOR_ELEMENT, 77, 0, 15, 48, 0, 760,
         {gfx_display::SET_RECT_MODE, gfx_display::LABELLED_CHILD_POSITION}},
    };
    for (const Member& c : rows) {
        cc::setup();
        Objects objs;
        objs.install();
        // The gauge and the anchor look up their place inside the frame object, so the frame root
        // has to be present before the call.
        kit::plant32(cc::kPsr + PSR_FRAME_ROOT, {kFrame});
        call(c.fn, {cc::kCtl});
        std::vector<uint32_t> want = {c.layer_fn, c.element_fn, gfx_bundles::LAYER_TABLE_MOVE};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(cc::seen_fns(), want) << std::hex << c.fn;
        EXPECT_EQ(cc::g_seen[0].a0, c.part);
        EXPECT_EQ(cc::g_seen[1].a0, c.part);
        const cc::Seen& m = cc::g_seen[2];
        // The move takes seven arguments, the last three in t0 to t2. The element in a3 is left
        // out of this comparison; the goal banner test checks it.
        EXPECT_EQ((std::vector<uint32_t>{m.a0, m.a1, m.a2, m.t0, m.t1, m.t2}),
                  (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, c.layer, c.priority, 0, 0}));
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), c.flags) << std::hex << c.fn;
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), c.attr64);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::DEPTH), c.attr70);
        EXPECT_EQ(cc::pw(c.slot), kObj);
        // The gauge and the anchor alone get a pivot here. For the other three members both
        // halfwords must still hold the fill pattern.
        const bool pivoted = c.fn == 0x0007AE10 || c.fn == 0x0007AF20;
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::PIVOT), pivoted ? 80u : 0xDDDDu);
        EXPECT_EQ((int16_t)psp_read16(kObj + gfx_display::display_object::PIVOT + 2), pivoted ? -1 : (int16_t)0xDDDD);
        for (const cc::Seen& s : cc::g_seen) {
            if (s.fn == gfx_display::UPDATE_OBJECT) {
                // The first argument is the layer's entry read from the table, not its index:
                // layer 0 gives 0x09540000 and layer 2 gives 0x09542000.
                EXPECT_EQ(
                    (std::vector<uint32_t>{s.a0, s.a1, s.a2}),
                    (std::vector<uint32_t>{psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * c.layer), kObj, 0}));
            }
            if (s.fn == gfx_display::LABELLED_CHILD_POSITION) {
                // The label is 396 for the gauge and 395 for the anchor. The lookup is given the
                // address of the object's own place, so a successful lookup would overwrite the
                // position there directly.
                EXPECT_EQ((std::vector<uint32_t>{s.a0, s.a1, s.a2, s.a3, s.t0}),
                          (std::vector<uint32_t>{0x09540000, kFrame, c.fn == 0x0007AE10 ? 396u : 395u,
                                                 kObj + gfx_display::display_object::PLACE, 0}));
            }
            if (s.fn == gfx_display::SET_RECT_MODE) {
                EXPECT_EQ(s.a1, kObj);
                EXPECT_EQ(s.a2, c.fn == 0x0007AE10 ? 1u : 0u);
            }
            if (s.fn == gfx_display::FIND_CHILD_BY_LABEL) {
                EXPECT_EQ(s.a0, 0x09542000u);
                EXPECT_EQ(s.a3, 0u);
            }
        }
        // Labels 512 to 515 go to four consecutive words in order. The failed lookup of 514 is
        // stored as zero and does not stop the lookup of 515.
        if (c.fn == 0x0007AC68) {
            EXPECT_EQ(cc::pw(784), 0x09530200u);
            EXPECT_EQ(cc::pw(788), 0x09530201u);
            EXPECT_EQ(cc::pw(792), 0u);
            EXPECT_EQ(cc::pw(796), 0x09530203u);
        }
        if (c.fn == 0x0007AF20) {
            // The lookup found nothing: the value records take the object's own position.
            EXPECT_EQ(psp_read16(cc::kPsr + 722), 22u);
            EXPECT_EQ(psp_read16(cc::kPsr + 724), 0u);
            EXPECT_EQ(psp_read_f32(cc::kPsr + 728), 1.0f);
            EXPECT_EQ(psp_read16(cc::kPsr + 732), 11u);
            EXPECT_EQ(psp_read16(cc::kPsr + 734), 0u);
            EXPECT_EQ(psp_read_f32(cc::kPsr + 736), 1.0f);
        }
    }
    // The gauge skips its anchor lookup without a frame object.
    cc::setup();
    // The frame root is not planted this time. The gauge must still set its rect mode and update
    // the object, with just the labelled lookup left out.
    Objects objs;
    objs.install();
    call(0x0007AE10, {cc::kCtl});
    EXPECT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{play_aux::THEME_PART0_LAYER, play_params::PROGRESS_GAUGE_ELEMENT, gfx_bundles::LAYER_TABLE_MOVE,
                                                     gfx_display::SET_RECT_MODE, gfx_display::UPDATE_OBJECT}));
}

TEST(PlayControllerFrame, FrameByStyle) {
    struct Row { uint32_t style, accessor; };
    // Styles 0, 1 and 3 have accessors of their own, and the other tested values share the one for
    // style 2. 0xFFFFFFFF is there because, read as -1, it would pass a signed upper bound check.
    const Row rows[] = {{0, play_params::FRAME_STYLE0_ELEMENT}, {1, play_params::FRAME_STYLE1_ELEMENT}, {2,
                        play_params::FRAME_STYLE2_ELEMENT}, {3, play_params::FRAME_STYLE3_ELEMENT},
                        {4, play_params::FRAME_STYLE2_ELEMENT}, {7, play_params::FRAME_STYLE2_ELEMENT}, {0xFFFFFFFF,
                         play_params::FRAME_STYLE2_ELEMENT}};
    for (const Row& c : rows) {
        cc::setup();
        Objects objs;
        objs.install();
        kit::plant32(cc::kSetup + play_context::play_config_record::PLAY_STYLE, {c.style});
        // Planted non-zero so that the check for zero below proves that the member clears this
        // word.
        kit::plant32(cc::sub(5) + play_timed::timed_object_owner::HEADER_SOURCE, {0x1234});
        call(0x0007A950, {cc::kCtl});
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_aux::THEME_PART0_LAYER, c.accessor, gfx_bundles::LAYER_TABLE_MOVE,
                                                         play_draw::LINK_PLAY_FRAME}))
            << c.style;
        EXPECT_EQ(cc::g_seen[2].t0, 80u);
        EXPECT_EQ(cc::g_seen[3].a0, cc::sub(6));
        EXPECT_EQ(cc::w(cc::sub(5) + play_timed::timed_object_owner::HEADER_SOURCE), 0u);
        EXPECT_EQ(cc::pw(PSR_FRAME_ROOT), kObj);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::FLAGS), 0x605u);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::VALUE), 45u);
        // The place is fixed at the middle of the PSP's 480 by 272 screen and replaces the planted
        // 11 and 22.
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::PLACE), 240u);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::PLACE + 2), 136u);
        EXPECT_EQ(psp_read16(kObj + gfx_display::display_object::PIVOT), 80u);
    }
}

TEST(PlayControllerFrame, MembersWithoutObject) {
    struct Row { uint32_t fn, slot; };
    const Row rows[] = {{0x0007A950, 744}, {0x0007ABC8, 836}, {0x0007AC68, 780}, {0x0007AD70, 800},
                        {0x0007AE10, 764}, {0x0007AF20, 760}};
    for (const Row& c : rows) {
        cc::setup();
        Objects objs;
        objs.full = true;
        objs.install();
        // Covers offsets 720 to 839, which include each slot in the rows. A slot that reads zero
        // afterwards was therefore written by the member and was not zero from the start.
        kit::fill(cc::kPsr + 720, 120, 0x77);
        call(c.fn, {cc::kCtl});
        // The three calls are the layer accessor, the element accessor and the move. Nothing that
        // needs an object may follow a failed move.
        EXPECT_EQ(cc::seen_fns().size(), 3u) << std::hex << c.fn;
        EXPECT_EQ(cc::pw(c.slot), 0u) << std::hex << c.fn;
        if (c.fn == 0x0007AC68) {
            EXPECT_EQ(kit::bytes(cc::kPsr + 784, 16), std::vector<uint8_t>(16, 0));
        }
        // Without an object there is no position to copy, so the value record must keep the fill
        // pattern.
        if (c.fn == 0x0007AF20) {
            EXPECT_EQ(psp_read16(cc::kPsr + 722), 0x7777u);
        }
        // Fields written through a null object would land at small guest addresses, so the first
        // 512 bytes must still be zero.
        EXPECT_EQ(kit::bytes(0, 512), std::vector<uint8_t>(512, 0));
        EXPECT_EQ(play_controller_guard_count(CTL_GUARD_NO_OBJECT), 1u);
    }
}

} // namespace
