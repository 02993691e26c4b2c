// The PlayHud's text slots, and the challenge caption and panel lifecycles
// with the slots they share.
#include "lanes_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

using namespace lanes;

namespace {
// The tests drive guest routines by address on planted memory and check what they write and which
// faked text calls they make. 0x78938 fills one of two HUD text slots and shows or hides its
// object, and 0x78C1C releases a slot. The caption update 0x79284 and the panel update 0x78F58 are
// run a frame at a time and both set up these same two slots. HUD_TEXTS_UP is the state they
// share: while it is 1 a caption that does not own the slots waits, and it must return to 0 before
// that caption can set them up.
constexpr uint32_t kRecord = 0x08827000, kObject0 = 0x08827400, kObject1 = 0x08827800;
constexpr uint32_t kEntries = 0x08828000;
constexpr uint32_t kPair = 0x08829000;
constexpr uint32_t kCaption = 0x0882A000, kPanel = 0x0882B000, kParts = 0x0882C000;

// Fakes the text and display calls so that a lookup can be made to fail. With no_record set the
// font record comes back as 0, and with no_objects_found set the record is found but its text
// objects are not. Anchors missing from the entries map also come back as 0, which is how a test
// leaves a slot without a place to follow.
struct Texts : Fixture {
    bool no_record = false, no_objects_found = false;
    std::map<uint32_t, uint32_t> entries;   // anchor key -> entry
    std::vector<uint32_t> step_flags;        // panel flags seen by its animation step
    void SetUp() override {
        Fixture::SetUp();
        psp_write32(play_context::globals::PLAY_LANE_OBJECTS_SLOT, kHud);
        psp_write32(shell::globals::BOOT_HANDLES, 0x5050);
        psp_write32(shell::globals::BOOT_GROUP, 0x6060);
        psp_write32(kSettings + PCR_PARAMETER_ROW, 4);
        // The two colour fakes encode their arguments in the result, so a test can read from a
        // stored colour which parameter row was asked for. Row 4, planted in the settings just
        // above, gives 0xFF000004 here.
        kit::fake(play_aux::THEME_COLOUR, 0, [] { psp_cpu.gpr[PSP_V0] = 0xFF000000u + psp_cpu.gpr[PSP_A1]; });
        kit::fake(play_aux::THEME_TEXT_COLOUR, 0,
                  [] { psp_cpu.gpr[PSP_V0] = (psp_cpu.gpr[PSP_A2] << 24) | psp_cpu.gpr[PSP_A1]; });
        kit::fake(ui_dialogs::PLACE_TEXT_BY_NAME);
        kit::fake(ui_dialogs::CACHE_FIND_FONT, 0, [this] { psp_cpu.gpr[PSP_V0] = no_record ? 0 : kRecord; });
        kit::fake(ui_dialogs::FIND_TEXT_OBJECT, 0, [this] {
            const uint32_t name = psp_cpu.gpr[PSP_A1];
            // Slot 0 uses the name 0xB43B0F3C and slot 1 the next value, 0xB43B0F3D. Any name
            // other than slot 0's yields kObject1.
            psp_cpu.gpr[PSP_V0] = no_objects_found ? 0 : name == 0xB43B0F3C ? kObject0 : kObject1;
        });
        kit::fake(ui_dialogs::DISCARD_TEXT_OBJECT);
        for (uint32_t t : {ui_text::SET_SHOWN, ui_text::APPLY, ui_text::CENTRE_X, ui_text::SET_POSITION,
                           ui_text::SET_COLOUR}) kit::fake(t);
        kit::fake(ui_text::SET_SCALE, 0, [] {
            // The scale is passed by pointer as two floats, so it has to be read while the call
            // runs.
            EXPECT_EQ(psp_read_f32(psp_cpu.gpr[PSP_A1]), 0.9f);
            EXPECT_EQ(psp_read_f32(psp_cpu.gpr[PSP_A1] + 4), 1.0f);
        });
        kit::fake(gfx_display::FIND_CHILD_BY_LABEL, 0, [this] {
            const auto it = entries.find(psp_cpu.gpr[PSP_A2]);
            psp_cpu.gpr[PSP_V0] = it == entries.end() ? 0 : it->second;
        });
        // Keeps the flags as they stand at the moment of the step, which lets a test tell bits set
        // before the animation step from bits set after it.
        kit::fake(gfx_display::STEP_OBJECT, 0, [this] {
            step_flags.push_back(psp_read16(psp_cpu.gpr[PSP_A1] + gfx_display::display_object::FLAGS));
        });
        anchor(0x801, 30, 40);
        // The negative x is deliberate input: the panel reads the pair as unsigned halfwords, so
        // -5 arrives as 65531.
        anchor(0x802, -5, 60);
    }
    // The slot records are 76 bytes each and lie back to back, so slot 1 starts 76 bytes after
    // slot 0.
    uint32_t request(uint32_t s) { return kHud + HUD_SLOTS + 76 * s; }
    // Reduces the show calls to (object, shown) pairs in call order, so that hiding, showing and
    // their sequence can be compared in one go.
    std::vector<std::pair<uint32_t, uint32_t>> shows() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : calls(ui_text::SET_SHOWN)) out.push_back({c.args[0], c.args[1]});
        return out;
    }
};
} // namespace

TEST_F(Texts, FillingASlotBuildsStylesAndShowsItsObject) {
    kit::plant16(kPair, {65535, 20});
    // The 0xCC fill marks bytes the routine leaves alone: the word at +24 must still hold the
    // pattern afterwards.
    kit::fill(request(1), 76, 0xCC);
    kit::call_log().clear();
    call(0x78938, {kHud, 1, 17, kPair, 1});
    const uint32_t r = request(1);
    EXPECT_EQ(w32(r + 0), 0x5050u);
    EXPECT_EQ(w32(r + 4), 0x6060u);
    EXPECT_EQ(w32(r + 8), 0xB43B0F3Du);
    // The part hash adds 31 for each ten and 1 for each unit: 17 gives 31 + 7 = 38.
    EXPECT_EQ(w32(r + 12), 0xD0C8A861u + 38u);
    EXPECT_EQ(f32(r + 16), 65535.0f);
    EXPECT_EQ(f32(r + 20), 20.0f);
    EXPECT_EQ(w32(r + 24), 0xCCCCCCCCu);
    // The offsets are minus half the size stored at +64 and +68: -208 / 2 = -104 and -16 / 2 = -8.
    EXPECT_EQ(f32(r + 28), -104.0f);
    EXPECT_EQ(f32(r + 32), -8.0f);
    EXPECT_EQ(f32(r + 40), 1.0f);
    EXPECT_EQ(f32(r + 44), 1.0f);
    EXPECT_EQ(f32(r + 64), 208.0f);
    EXPECT_EQ(f32(r + 68), 16.0f);
    EXPECT_EQ(w32(r + 72), 0xFF000004u);
    EXPECT_EQ(calls(play_aux::THEME_COLOUR)[0].args[0], kSub7);
    EXPECT_EQ(calls(ui_dialogs::PLACE_TEXT_BY_NAME)[0].args[1], r);
    // The log was cleared just before the call, so this is the complete order for one fill. The
    // text is placed before the record and object are looked up, and the object is scaled, centred
    // and applied before its visibility is set.
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{play_aux::THEME_COLOUR, ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT,
                                                      ui_text::SET_SCALE, ui_text::CENTRE_X, ui_text::APPLY,
                                                      ui_text::SET_SHOWN}));
    EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{kObject1, 1}}));
    call(0x78938, {kHud, 0, 5, kPair, 0});
    EXPECT_EQ(w32(request(0) + 8), 0xB43B0F3Cu);
    EXPECT_EQ(shows().back(), (std::pair<uint32_t, uint32_t>{kObject0, 0}));
}

TEST_F(Texts, PartHashesFromTheNumber) {
    // Below 100 the offset is 31 * tens + units, so 94 gives 279 + 4 = 283. From 100 up another
    // base is used and only the last digit counts, so 100, 110 and 250 share one hash and 105 adds
    // 5. The number is first cut to a signed 16-bit value: 65541 becomes 5, 65535 becomes -1, and
    // 0xFFF5 becomes -11, which gives -31 - 1.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {7, 0xD0C8A861u + 7}, {17, 0xD0C8A861u + 38}, {36, 0xD0C8A861u + 99}, {94, 0xD0C8A861u + 283},
        {99, 0xD0C8A861u + 288}, {100, 0x484C67B0u}, {110, 0x484C67B0u}, {250, 0x484C67B0u},
        {105, 0x484C67B5u}, {65541, 0xD0C8A861u + 5}, {65535, 0xD0C8A861u - 1}, {0xFFF5, 0xD0C8A861u - 31 - 1}};
    for (auto [number, hash] : cases) {
        call(0x78938, {kHud, 0, number, kPair, 0});
        EXPECT_EQ(w32(request(0) + 12), hash) << number;
    }
}

TEST_F(Texts, ReleaseActsOnceAndMissingRecordsSkipTheirSteps) {
    // A slot that was never filled has nothing to release, so not even the record lookup may run.
    call(0x78C1C, {kHud, 0});
    EXPECT_EQ(count(ui_dialogs::CACHE_FIND_FONT), 0u);
    call(0x78938, {kHud, 0, 5, kPair, 1});
    call(0x78C1C, {kHud, 0});
    // The first release zeroes the name at +8, and that makes the second one do nothing; the
    // discard count stays at 1.
    call(0x78C1C, {kHud, 0});
    ASSERT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 1u);
    EXPECT_EQ(calls(ui_dialogs::DISCARD_TEXT_OBJECT)[0].args[0], kRecord);
    EXPECT_EQ(calls(ui_dialogs::DISCARD_TEXT_OBJECT)[0].args[1], 0xB43B0F3Cu);
    EXPECT_EQ(w32(request(0) + 8), 0u);
    // Without a record the fill stops before the object lookup and the show call, so both counts
    // keep the value 1 from the earlier fill. The release then skips the discard but still clears
    // the name, leaving the slot empty.
    no_record = true;
    call(0x78938, {kHud, 1, 5, kPair, 1});
    EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 1u);
    EXPECT_EQ(count(ui_text::SET_SHOWN), 1u);
    call(0x78C1C, {kHud, 1});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 1u);
    EXPECT_EQ(w32(request(1) + 8), 0u);
    EXPECT_GT(play_lanes_guard_count(LN_GUARD_NO_RECORD), 0u);
    // Only slots 0 and 1 exist, so index 2 is refused and counted by the slot guard.
    call(0x78938, {kHud, 2, 5, kPair, 1});
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_SLOT), 1u);
}

TEST_F(Texts, CaptionOwnsTheSlotsFollowsItsAnchorsAndReleases) {
    const uint32_t d = new_object(2);
    for (uint32_t el : {kCaption, kCaption + 0x100}) {
        kit::fill(el, 84, 0);
        psp_write8(el, 1);
        psp_write32(el + play_scene::play_element::UPDATE, 0x79284);
    }
    psp_write32(kCaption + play_scene::play_element::OBJECT, d);
    // Halfword +14 is the number to display and +18 the id that ends up in HUD_OWNER_GEN. The
    // second caption gets 30 and 2, so the owner can be told from both the hash and the id.
    psp_write16(kCaption + 14, 21);
    psp_write16(kCaption + 18, 1);
    psp_write32(kCaption + 0x100 + play_scene::play_element::OBJECT, new_object(2));
    psp_write16(kCaption + 0x100 + 14, 30);
    psp_write16(kCaption + 0x100 + 18, 2);
    kit::fill(kEntries, 0x80, 0);
    psp_write32(kEntries + 112, 0x80000000);
    // Only the first anchor has an entry. Slot 1 therefore finds none and has to stay hidden,
    // while slot 0 is positioned.
    entries[0x801] = kEntries;
    psp_write16(d + gfx_display::display_object::FLAGS, 0xB);
    call(0x79284, {kCaption});
    EXPECT_EQ(w32(kState + play_context::play_state_record::CAPTION_BUSY), 1u);
    EXPECT_EQ(w32(kHud + HUD_TEXTS_UP), 1u);
    EXPECT_EQ(sh16(kHud + HUD_OWNER_GEN), 1);
    EXPECT_EQ(w32(kHud + 220), kRecord);
    EXPECT_EQ(w32(kHud + 228), kObject0);
    EXPECT_EQ(w32(kHud + 232), kObject1);
    EXPECT_EQ(w32(kHud + 236), kEntries);
    EXPECT_EQ(w32(kHud + 240), 0u);
    EXPECT_EQ(w32(request(0) + 12), 0xD0C8A861u + 63);
    // Built hidden, then slot 0 shown at its anchor and slot 1 hidden.
    EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{kObject0, 0}, {kObject1, 0}, {kObject0, 1},
                                                                  {kObject1, 0}}));
    ASSERT_EQ(count(ui_text::SET_POSITION), 1u);
    // The top byte of the entry's word at +112, 0x80, is passed on as the top byte of the text
    // colour, and the low part is parameter row 4.
    EXPECT_EQ(calls(ui_text::SET_COLOUR)[0].args[1], 0x80000004u);
    // One frame advances the timer by 32.
    EXPECT_EQ(sh16(kCaption + 12), 32);
    // A second caption waits while the first owns the slots.
    call(0x79284, {kCaption + 0x100});
    // A waiting caption does not run its timer either, so its time on screen begins only when it
    // gets the slots.
    EXPECT_EQ(sh16(kCaption + 0x100 + 12), 0);
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 2u);
    // The timer jumps by 9600 once it reaches 9600 and clears the loop bit.
    psp_write16(kCaption + 12, 9600 - 32);
    call(0x79284, {kCaption});
    EXPECT_EQ(h16(kCaption + 12), (9600u + 9600u) & 0xFFFF);
    EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS), 0x3u);
    // Bit 0x2000 on the display object makes the next frame the last: both texts are discarded,
    // the shared flags drop to 0 and the element goes back to the pool.
    psp_write16(d + gfx_display::display_object::FLAGS, 0x2000);
    call(0x79284, {kCaption});
    EXPECT_EQ(w32(kHud + HUD_TEXTS_UP), 0u);
    EXPECT_EQ(w32(kState + play_context::play_state_record::CAPTION_BUSY), 0u);
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 2u);
    ASSERT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_ELEMENT)[0].args[1], kCaption);
    // Now the second caption takes the slots for its own id.
    call(0x79284, {kCaption + 0x100});
    EXPECT_EQ(sh16(kHud + HUD_OWNER_GEN), 2);
    EXPECT_EQ(w32(request(0) + 12), 0xD0C8A861u + 93);
}

TEST_F(Texts, PanelWaitsForTheFaderShowsTextsHoldsThenClosesAndReleases) {
    const uint32_t d = new_object(0);
    kit::fill(kPanel, 84, 0);
    psp_write8(kPanel, 1);
    psp_write32(kPanel + play_scene::play_element::OBJECT, d);
    psp_write16(kPanel + 16, 4000);
    psp_write16(kSettings + 36, 7);
    psp_write16(kSettings + 40, 94);
    psp_write16(kSettings + 38, 1);
    // Children with element ids 0x20B, 0x20C, 0x216.
    const uint32_t ids[3] = {0x20B, 0x20C, 0x216};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t p = kParts + 0x200 * k;
        kit::fill(p, 0x200, 0);
        psp_write32(p + gfx_display::child_element::RECORD, p + 0x100);
        psp_write16(p + 0x100 + 6, ids[k]);
        psp_write32(p + gfx_display::child_element::LINK, k < 2 ? p + 0x200 : 0);
    }
    psp_write32(d + gfx_display::display_object::CHILDREN, kParts);
    psp_write8(kState + play_context::play_state_record::CHALLENGE_PANEL, 1);
    // With bit 0x2 set in the fader word the panel neither starts nor steps its animation.
    // Changing 0x6 to 0x4 clears just that bit and lets it start.
    psp_write32(sys::globals::FADER, 0x6);
    auto frame = [&] { call(0x78F58, {kPanel}); };
    frame();
    EXPECT_EQ(b8(kPanel + 12), 0u);
    EXPECT_TRUE(step_flags.empty());
    psp_write32(sys::globals::FADER, 0x4);
    frame();
    ASSERT_EQ(step_flags.size(), 1u);
    // The step still sees 0x003, while the object holds 0x403 after the frame, so bit 0x400 is set
    // after the step.
    EXPECT_EQ(step_flags[0], 0x003u);
    EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS), 0x403u);
    EXPECT_EQ(h16(kParts + gfx_display::child_element::FLAGS), 2u);
    EXPECT_EQ(h16(kParts + 0x200 + gfx_display::child_element::FLAGS), 0u);
    EXPECT_EQ(h16(kParts + 0x400 + gfx_display::child_element::FLAGS), 0u);
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 0u);
    // The texts wait for the animation position. The frame that sees 0x260 places both slots, and
    // later frames do not place them again.
    psp_write32(d + gfx_display::display_object::POS, 0x260);
    frame();
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 2u);
    EXPECT_EQ(w32(kHud + HUD_TEXTS_UP), 1u);
    EXPECT_EQ(w32(request(0) + 12), 0xD0C8A861u + 7);
    EXPECT_EQ(w32(request(1) + 12), 0xD0C8A861u + 283);
    EXPECT_EQ(f32(request(0) + 16), 30.0f);
    EXPECT_EQ(f32(request(1) + 16), 65531.0f);   // the pair is read unsigned
    // 200 frames of 32 would make 6400, but the timer stops at 5760. The panel stays open because
    // the play phase has not been set positive yet.
    for (int n = 0; n < 200; ++n) frame();
    EXPECT_EQ(sh16(kPanel + 14), 5760);
    EXPECT_EQ(b8(kPanel + 13), 0u);
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 2u);
    psp_write32(kState + PSR_PHASE, 1);
    // Bit 0x2000 would end the panel once it is closing. The frame that begins the close clears it
    // together with 0x8, so the closing animation can play before the release.
    psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) | 0x2008);
    frame();
    EXPECT_EQ(b8(kPanel + 13), 1u);
    EXPECT_EQ(w32(d + gfx_display::display_object::END), 4000u);
    EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS) & 0x2008, 0u);
    const size_t hides = count(ui_text::SET_SHOWN);
    // At position 0xE00 the closing panel hides both texts and drops HUD_TEXTS_UP. The following
    // frame sees the flag at 0 and hides nothing more.
    psp_write32(d + gfx_display::display_object::POS, 0xE00);
    frame();
    EXPECT_EQ(count(ui_text::SET_SHOWN), hides + 2);
    EXPECT_EQ(shows().back(), (std::pair<uint32_t, uint32_t>{kObject1, 0}));
    EXPECT_EQ(w32(kHud + HUD_TEXTS_UP), 0u);
    frame();
    EXPECT_EQ(count(ui_text::SET_SHOWN), hides + 2);
    psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) | 0x2000);
    frame();
    EXPECT_EQ(b8(kState + play_context::play_state_record::CHALLENGE_PANEL), 0u);
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 2u);
    ASSERT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_ELEMENT)[0].args[1], kPanel);
}

TEST_F(Texts, PanelHideWithoutALayoutObjectSkipsThatSlot) {
    const uint32_t d = new_object(0);
    kit::fill(kPanel, 84, 0);
    psp_write32(kPanel + play_scene::play_element::OBJECT, d);
    // Bytes +12 and +13 mark the panel as started and closing, which takes this single call
    // straight to the hide step.
    psp_write8(kPanel + 12, 1);
    psp_write8(kPanel + 13, 1);
    psp_write32(kHud + HUD_TEXTS_UP, 1);
    psp_write32(d + gfx_display::display_object::POS, 0xE00);
    no_objects_found = true;
    call(0x78F58, {kPanel});
    EXPECT_EQ(count(ui_text::SET_SHOWN), 0u);
    // The flag drops even though neither object was found; otherwise a waiting caption would never
    // get the slots. The guard counts one miss per slot.
    EXPECT_EQ(w32(kHud + HUD_TEXTS_UP), 0u);
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_NO_RECORD), 2u);
}

TEST_F(Texts, CaptionWaitsForThePanelsTextsAndThenTakesTheSlots) {
    // The panel's texts are up (the owner generation stays 0).
    psp_write32(kHud + HUD_TEXTS_UP, 1);
    const uint32_t d = new_object(2);
    kit::fill(kCaption, 84, 0);
    psp_write8(kCaption, 1);
    psp_write32(kCaption + play_scene::play_element::OBJECT, d);
    psp_write16(kCaption + 14, 3);
    psp_write16(kCaption + 18, 2);
    call(0x79284, {kCaption});
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 0u);
    EXPECT_EQ(w32(kState + play_context::play_state_record::CAPTION_BUSY), 0u);
    // The panel's hide step takes its texts down: the caption sets the slots up.
    psp_write32(kHud + HUD_TEXTS_UP, 0);
    call(0x79284, {kCaption});
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 2u);
    EXPECT_EQ(sh16(kHud + HUD_OWNER_GEN), 2);
    // Both slots are filled with the same number, so slot 1 carries the hash for 3 as well.
    EXPECT_EQ(w32(request(1) + 12), 0xD0C8A861u + 3);
    EXPECT_EQ(w32(kState + play_context::play_state_record::CAPTION_BUSY), 1u);
}

// The hold ends on the frame the timer reaches 5760 when the play phase is
// already positive.
TEST_F(Texts, PanelClosesOnTheFrameItsTimerReachesTheLimit) {
    const uint32_t d = new_object(0);
    kit::fill(kPanel, 84, 0);
    psp_write8(kPanel, 1);
    psp_write32(kPanel + play_scene::play_element::OBJECT, d);
    psp_write8(kPanel + 12, 1);
    // One step short of the limit, so a single frame must both reach 5760 and start the close.
    psp_write16(kPanel + 14, 5760 - 32);
    psp_write16(kPanel + 16, 4000);
    psp_write32(kState + PSR_PHASE, 1);
    call(0x78F58, {kPanel});
    EXPECT_EQ(sh16(kPanel + 14), 5760);
    EXPECT_EQ(b8(kPanel + 13), 1u);
    EXPECT_EQ(w32(d + gfx_display::display_object::END), 4000u);
}
