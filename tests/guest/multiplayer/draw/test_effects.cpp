// The companion's update routine: the wait in state 1, the element set-up
// once everything is ready, and in state 2 the effect sequence on two
// display objects of its bundle; entries that resume from registers.
#include "draw_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/ui/layers/exports.h"

using namespace dk;

namespace {

// Runs the companion's update routine at 0xB07A0 one frame at a time and checks its calls and the
// guest memory it changes. MAC_STATE leads from the wait and set-up in state 1 to the running
// state 2, where the byte MAC_EFFECT steps a sequence on a pinned and a following object. The
// fixture answers the engine calls with planted objects, so a test sets the state or step, calls
// update() and reads the log. The last tests take away elements or objects and enter the routine
// in its middle.
constexpr uint32_t kC = kActor + MPA_COMPANION;
constexpr uint32_t kElem = 0x08A80000;      // the actor's element node
constexpr uint32_t kElemObj = 0x08A80100;   // its display object
// The routine creates the pinned object first and the following one second, so the creation queue
// hands them out in this order.
constexpr uint32_t kPinned = kObjects, kFollowing = kObjects + 0x400;
constexpr uint32_t kIdObjects = 0x08A90000; // display object of element id n at + 0x400 * (n - 138)
constexpr uint32_t kChild = 0x08AA0000;
constexpr uint32_t kDbRecord = 0x08AB0000;

struct MpdEffectsTest : MpdTest {
    // Objects still to be handed out by CREATE_OBJECT, front first. An empty queue answers 0, and
    // a test can put a 0 in the list to make one creation fail.
    std::vector<uint32_t> creations;
    void SetUp() override {
        MpdTest::SetUp();
        // The fill makes a field that construction leaves unset show up as 0xA5 bytes. It has to
        // come before the constructor call, and the base id, layer and request are planted after
        // both set-up calls.
        kit::fill(kC, MAC_SIZE, 0xA5);
        rk::call(0xAFD24, {kC});
        rk::call(0xAFEC4, {kC, kMgr});
        psp_write16(kC + MAC_BASE, 138);
        psp_write16(kC + MAC_LAYER, 35);
        // A recognisable request value: it must reappear as the argument of the file status query
        // and of the texture load.
        psp_write32(kC + MAC_REQUEST, 0x3300);
        kit::plant_f32(kPts, {200, 300, 4});
        kit::plant_f32(kPts + 16, {-1.0f, 0});
        kit::plant16(kElemObj + gfx_display::display_object::PLACE, {50, 60});
        // The answer for OBJECT_DISPLAY_OBJECT reads this word back from the element node, so the
        // following object takes its place from kElemObj, first (50, 60).
        kit::plant32(kElem + 12, {kElemObj});
        creations = {kPinned, kFollowing};
        rk::answer(gfx_display::CREATE_OBJECT, [this](const rk::Call&) {
            if (creations.empty()) return 0u;
            const uint32_t o = creations.front();
            creations.erase(creations.begin());
            return o;
        });
        rk::answer(ui_layers::OBJECT_DISPLAY_OBJECT, [](const rk::Call& c) { return psp_read32(c.args[1] + 12); });
        // Label 0x200 becomes part 5 and 0x201 part 6. The next answer gives part n the frames 10n
        // to 10n + 9, so part 5 runs from 50 to 59.
        rk::answer(gfx_display::PART_INDEX_OF_LABEL, [](const rk::Call& c) { return c.args[2] - 0x200 + 5; });
        rk::answer(gfx_display::PART_FRAME_RANGE, [](const rk::Call& c) {
            kit::plant16(c.args[3], {(uint16_t)(10 * c.args[2]), (uint16_t)(10 * c.args[2] + 9)});
            return 0u;
        });
        rk::answer(ui_layers::ELEMENT_DISPLAY_OBJECT,
                   [](const rk::Call& c) { return kIdObjects + 0x400 * ((int16_t)c.args[1] - 138); });
        // Drops the calls made during construction, so the tests can compare the whole log.
        clear_log();
    }
    // Passes the companion, the position, the direction and the actor's element node, the same
    // four values the resumed entries later expect in saved registers.
    void update() { rk::call(0xB07A0, {kC, kPts, kPts + 16, kElem}); }
    uint8_t step() { return (uint8_t)psp_read8(kC + MAC_EFFECT); }
    // (object, key) of each part selection in order.
    std::vector<std::pair<uint32_t, uint32_t>> parts() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const rk::Call& c : calls(gfx_display::PART_INDEX_OF_LABEL)) out.push_back({c.args[1], c.args[2]});
        return out;
    }
};

} // namespace

TEST_F(MpdEffectsTest, StateOneWaitsForFileLayersAndPackageInOrder) {
    // In state 0 the update makes no call at all, not even for the file.
    psp_write32(kC + MAC_STATE, 0);
    update();
    EXPECT_TRUE(rk::g_log.empty());
    psp_write32(kC + MAC_STATE, 1);
    update();
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::STATUS}));
    EXPECT_EQ(calls(files_manager::STATUS)[0].args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(calls(files_manager::STATUS)[0].args[1], 0x3300u);
    // Each check runs only after the one before it has passed: a status of 0 ends the call, then a
    // nonzero LOADING does. The log therefore grows by one entry per stage.
    g_answer[files_manager::STATUS] = 1;
    g_answer[ui_layers::LOADING] = 1;
    clear_log();
    update();
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::STATUS, ui_layers::LOADING}));
    g_answer[ui_layers::LOADING] = 0;
    clear_log();
    update();
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::STATUS, ui_layers::LOADING, gfx_bundles::LOAD_STEP}));
    // The package step hasn't reported completion, so the state stays 1 and no follower element is
    // created yet.
    EXPECT_EQ(psp_read32(kC + MAC_STATE), 1u);
    EXPECT_EQ(psp_read32(kC + MAC_HANDLE_A), 0u);
}

TEST_F(MpdEffectsTest, SetUpRunsOnceEverythingIsReady) {
    g_answer[files_manager::STATUS] = 1;
    g_answer[gfx_bundles::LOAD_STEP] = 1;
    // A picture child for ids 138 and 140; only 138's has a texture record.
    rk::answer(gfx_display::FIND_CHILD_BY_LABEL, [](const rk::Call& c) {
        // Id 138 has its object at offset 0 and id 140 at 0x800, two steps of 0x400. Id 139 finds
        // no child, which covers the third case.
        return c.args[1] == kIdObjects ? kChild : c.args[1] == kIdObjects + 0x800 ? kChild + 0x400 : 0u;
    });
    kit::plant32(kChild + gfx_display::child_element::SPRITE, {0x6600});
    // A child whose sprite word is 0 must not lead to a record query or a texture load.
    kit::plant32(kChild + 0x400 + gfx_display::child_element::SPRITE, {0});
    kit::plant32(data_tables::globals::Q_REC88, {kDbRecord});
    // The word at offset 68 of the record is what the texture load receives as its second
    // argument; the key 9 planted below selects the record.
    kit::plant32(kDbRecord + 68, {0xFACE});
    psp_write8(kC + MAC_DB_KEY, 9);
    struct Row { float fx, ax, bx; };
    // A stands at x + 16 - 48 for a negative direction, x - 48 for zero and x - 16 - 48 otherwise:
    // 168, 152 and 136 from x = 200. B has two cases, x + 32 - 48 = 184 up to zero and x - 32 - 48
    // = 120 above it. NaN takes the last case for both.
    for (Row r : {Row{-1.0f, 168, 184}, Row{0.0f, 152, 184}, Row{0.5f, 136, 120}, Row{std::nanf(""), 136, 120}}) {
        psp_write32(kC + MAC_STATE, 1);
        psp_write32(kC + MAC_FLAGS, 0xA); // B's bits go; A stays hidden
        kit::plant_f32(kPts + 16, {r.fx, 0});
        std::vector<uint32_t> handles = {0x7770, 0x7780};
        // The lambda owns a copy of the two handles and uses it up, so the answer is installed
        // again for each row.
        rk::answer(ui_layers::CREATE_IN_LAYER, [handles](const rk::Call&) mutable {
            const uint32_t h = handles.front();
            handles.erase(handles.begin());
            return h;
        });
        clear_log();
        update();
        EXPECT_EQ(psp_read32(kC + MAC_STATE), 2u);
        EXPECT_EQ(psp_read32(kC + MAC_HANDLE_A), 0x7770u);
        EXPECT_EQ(psp_read32(kC + MAC_HANDLE_B), 0x7780u);
        // B's elements begin three ids after the base, at 141. That leaves 138 to 140 for A.
        EXPECT_EQ(r16(kC + MAC_OFFSET_B), 3);
        EXPECT_EQ(rf(kC + MAC_POS_A), r.ax) << r.fx;
        // The heights don't depend on the direction: 300 - 72 - 48 = 180 for A and 300 - 88 - 48 =
        // 164 for B.
        EXPECT_EQ(rf(kC + MAC_POS_A + 4), 180.0f);
        EXPECT_EQ(rf(kC + MAC_POS_A + 8), 4.0f);
        EXPECT_EQ(rf(kC + MAC_POS_B), r.bx) << r.fx;
        EXPECT_EQ(rf(kC + MAC_POS_B + 4), 164.0f);
        // Bits 2 and 8 belong to B, its facing and its shown state, and set-up clears both.
        EXPECT_EQ(psp_read32(kC + MAC_FLAGS) & 0xA, 0u);
        const auto creates = calls(ui_layers::CREATE_IN_LAYER);
        ASSERT_EQ(creates.size(), 2u);
        EXPECT_EQ(creates[0].args[2], 0xF0A38u);
        EXPECT_EQ(creates[1].args[2], 0xF0A48u);
        EXPECT_EQ(creates[0].args[1], 35u);
        const auto relinks = calls(ui_layers::SET_CURRENT_PRIORITY);
        ASSERT_EQ(relinks.size(), 2u);
        EXPECT_EQ(relinks[0].args[1], 1200u);
        EXPECT_EQ(relinks[1].args[1], 1000u);
        const auto plays = calls(ui_layers::BIND_ELEMENT);
        ASSERT_EQ(plays.size(), 12u);
        // These are the pairs the constructor stores in the companion; each is bound to the id at
        // the same distance from the base.
        const int16_t pairs[12][2] = {{0, 1}, {1, 0}, {2, 1}, {0, 1}, {1, 0}, {2, 1},
                                      {10, 1}, {11, 0}, {12, 1}, {20, 1}, {21, 0}, {22, 1}};
        for (uint32_t n = 0; n < 12; ++n) {
            EXPECT_EQ(plays[n].args[1], 138 + n);
            EXPECT_EQ(plays[n].args[2], (uint32_t)pairs[n][0]);
            EXPECT_EQ(plays[n].args[3], (uint32_t)pairs[n][1]);
        }
        // The pictures: restart, object, child, query, load, hide per id.
        const auto tex = calls(gfx_texture::TEXTURE_LOAD_BY_HASH);
        // Three ids are tried but one texture is loaded, because 139 has no child and 140 has a
        // child without a sprite.
        ASSERT_EQ(tex.size(), 1u);
        EXPECT_EQ(tex[0].args[0], 0x6600u);
        EXPECT_EQ(tex[0].args[1], 0xFACEu);
        EXPECT_EQ(tex[0].args[2], 0x3300u);
        EXPECT_EQ(calls(data_tables::QUERY_RECORD)[0].args[2], 9u);
        // With no bundle planted in the layer record, the search uses the object at offset 4 of
        // the record itself.
        EXPECT_EQ(calls(gfx_display::FIND_CHILD_BY_LABEL)[0].args[0], kLayerRec + 4);
        EXPECT_EQ(calls(gfx_display::FIND_CHILD_BY_LABEL)[0].args[2], 0x20Au);
        EXPECT_EQ(restarts(), (std::vector<int16_t>{138, 139, 140}));
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN).size(), 3u);
        std::vector<uint32_t> order;
        // Keeps just the picture calls. Each id is restarted before its object is looked up and
        // hidden last, also when there is no child or texture.
        for (uint32_t a : rk::callees())
            if (a == ui_layers::RESTART_ELEMENT || a == ui_layers::ELEMENT_DISPLAY_OBJECT || a == gfx_display::FIND_CHILD_BY_LABEL || a == data_tables::QUERY_RECORD ||
                a == gfx_texture::TEXTURE_LOAD_BY_HASH || a == ui_layers::SET_CURRENT_SHOWN)
                order.push_back(a);
        EXPECT_EQ(order,
                  (std::vector<uint32_t>{ui_layers::RESTART_ELEMENT, ui_layers::ELEMENT_DISPLAY_OBJECT, gfx_display::FIND_CHILD_BY_LABEL, data_tables::QUERY_RECORD,
                                                gfx_texture::TEXTURE_LOAD_BY_HASH, ui_layers::SET_CURRENT_SHOWN,
                                                ui_layers::RESTART_ELEMENT, ui_layers::ELEMENT_DISPLAY_OBJECT,
                                                gfx_display::FIND_CHILD_BY_LABEL, ui_layers::SET_CURRENT_SHOWN,
                                                ui_layers::RESTART_ELEMENT, ui_layers::ELEMENT_DISPLAY_OBJECT,
                                                gfx_display::FIND_CHILD_BY_LABEL, ui_layers::SET_CURRENT_SHOWN}));
        // The state-2 work followed in the same call.
        EXPECT_EQ(calls(gfx_bundles::UPDATE).size(), 1u);
        const auto pos = calls(ui_layers::SET_CURRENT_OFFSET);
        // Two placements, one per follower. Both are hidden, so the state-2 work of the same call
        // adds no follower step.
        ASSERT_EQ(pos.size(), 2u);
        EXPECT_EQ((int32_t)pos[0].args[1], (int32_t)r.ax);
        EXPECT_EQ((int32_t)pos[1].args[1], (int32_t)r.bx);
        EXPECT_EQ(pos[0].ra, 0xB0BC8u);
    }
    // A loaded layer bundle is the one searched; a shown follower A takes
    // its first step in the call that finished the loading.
    kit::plant32(kLayerRec + 0xC64, {0x4321});
    psp_write32(kC + MAC_STATE, 1);
    psp_write32(kC + MAC_FLAGS, 4);
    std::vector<uint32_t> handles = {0x7770, 0x7780};
    rk::answer(ui_layers::CREATE_IN_LAYER, [handles](const rk::Call&) mutable {
        const uint32_t h = handles.front();
        handles.erase(handles.begin());
        return h;
    });
    clear_log();
    update();
    EXPECT_EQ(calls(gfx_display::FIND_CHILD_BY_LABEL)[0].args[0], 0x4321u);
    ASSERT_EQ(calls(ui_layers::SET_CURRENT_OFFSET).size(), 3u);
    EXPECT_EQ(calls(ui_layers::SET_CURRENT_OFFSET)[2].ra, 0xB0508u);
}

// Guard: follower elements that came back 0 get no priority, binding or
// placement, and the set-up still ends in state 2.
TEST_F(MpdEffectsTest, SetUpWithoutElementsIsRefusedStepByStep) {
    g_answer[files_manager::STATUS] = 1;
    g_answer[gfx_bundles::LOAD_STEP] = 1;
    psp_write32(kC + MAC_STATE, 1);
    // Overrides the fixture's answer, so a display object of 0 must also keep the child search
    // from running.
    rk::answer(ui_layers::ELEMENT_DISPLAY_OBJECT, [](const rk::Call&) { return 0u; });
    const uint32_t before = mpd_guard_count();
    update();
    EXPECT_EQ(psp_read32(kC + MAC_STATE), 2u);
    EXPECT_TRUE(calls(ui_layers::BIND_ELEMENT).empty());
    EXPECT_TRUE(calls(ui_layers::SET_CURRENT_PRIORITY).empty());
    EXPECT_TRUE(calls(ui_layers::SET_CURRENT_OFFSET).empty());
    EXPECT_TRUE(calls(gfx_display::FIND_CHILD_BY_LABEL).empty());
    // B's creation is still tried after A's has failed.
    EXPECT_EQ(calls(ui_layers::CREATE_IN_LAYER).size(), 2u);
    EXPECT_GT(mpd_guard_count(), before);
}

// Guard: followers whose elements were not created get no priority,
// binding, picture or placement; B's facing and shown bits still go.
TEST_F(MpdEffectsTest, SetUpWithoutFollowerElements) {
    g_answer[files_manager::STATUS] = 1;
    g_answer[gfx_bundles::LOAD_STEP] = 1;
    g_answer[ui_layers::CREATE_IN_LAYER] = 0;
    psp_write32(kC + MAC_STATE, 1);
    psp_write32(kC + MAC_FLAGS, 0xA);
    const uint32_t before = mpd_guard_count();
    update();
    EXPECT_EQ(psp_read32(kC + MAC_STATE), 2u);
    EXPECT_EQ(calls(ui_layers::CREATE_IN_LAYER).size(), 2u);
    EXPECT_TRUE(calls(ui_layers::SET_CURRENT_PRIORITY).empty());
    EXPECT_TRUE(calls(ui_layers::BIND_ELEMENT).empty());
    EXPECT_TRUE(calls(ui_layers::SET_CURRENT_OFFSET).empty());
    EXPECT_TRUE(calls(ui_layers::RESTART_ELEMENT).empty());
    // B's bits are cleared without regard to whether its element exists, so a failed creation
    // leaves no shown flag behind.
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 0u);
    // One count for each of the two followers.
    EXPECT_EQ(mpd_guard_count(), before + 2);
}

TEST_F(MpdEffectsTest, EffectSequenceOnTwoObjects) {
    psp_write32(kC + MAC_STATE, 2);
    // Idle and unknown steps: followers and bundle stepped, nothing else.
    for (uint8_t s : {0, 7}) {
        psp_write8(kC + MAC_EFFECT, s);
        clear_log();
        update();
        EXPECT_EQ(step(), s);
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::UPDATE}));
    }
    // 1: both made, part 0x200 on each, the pinned one at (16, 96).
    psp_write8(kC + MAC_EFFECT, 1);
    clear_log();
    update();
    // One update does the work of one step and stores the next, so the sequence moves at most one
    // step per frame.
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(psp_read32(kC + MAC_PINNED), kPinned);
    EXPECT_EQ(psp_read32(kC + MAC_FOLLOWING), kFollowing);
    const auto made = calls(gfx_display::CREATE_OBJECT);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].args[2], 0u);
    EXPECT_EQ(made[0].args[3], 16u);
    EXPECT_EQ(made[1].args[2], 1u);
    EXPECT_EQ(made[1].args[3], 15u);
    EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, uint32_t>>{{kPinned, 0x200}, {kFollowing, 0x200}}));
    for (uint32_t o : {kPinned, kFollowing}) {
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::VALUE), 40u);
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::FLAGS), 11u);
    }
    // The pinned object gets a fixed place, while the following one copies the place of the
    // actor's element object.
    EXPECT_EQ(r16(kPinned + gfx_display::display_object::PLACE), 16);
    EXPECT_EQ(r16(kPinned + gfx_display::display_object::PLACE_Y), 96);
    EXPECT_EQ(r16(kFollowing + gfx_display::display_object::PLACE), 50);
    EXPECT_EQ(r16(kFollowing + gfx_display::display_object::PLACE_Y), 60);
    const auto ranges = calls(gfx_display::SET_FRAME_RANGE);
    EXPECT_EQ(ranges[0].args[2], 50u); // part 0x200 is element 5 here: frames 50..59
    EXPECT_EQ(ranges[0].args[3], 59u);
    // 2: holds while the following animation runs; follows the element.
    kit::plant32(kFollowing + gfx_display::display_object::END, {100, 99});
    // The element moves while step 2 waits. The following object must move with it even though the
    // step doesn't advance.
    kit::plant16(kElemObj + gfx_display::display_object::PLACE, {51, 61});
    clear_log();
    update();
    EXPECT_EQ(step(), 2);
    EXPECT_TRUE(parts().empty());
    EXPECT_EQ(r16(kFollowing + gfx_display::display_object::PLACE), 51);
    kit::plant32(kFollowing + gfx_display::display_object::END, {100, 100});
    clear_log();
    update();
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, uint32_t>>{{kPinned, 0x201}, {kFollowing, 0x201}}));
    // 3 holds until a script stores 4.
    clear_log();
    update();
    EXPECT_EQ(step(), 3);
    // Following goes on in step 3. One follow asks for the element's object twice, which the entry
    // test relies on when it resumes between the two queries.
    EXPECT_EQ(calls(ui_layers::OBJECT_DISPLAY_OBJECT).size(), 2u);
    psp_write8(kC + MAC_EFFECT, 4);
    clear_log();
    update();
    EXPECT_EQ(step(), 5);
    // Step 4 changes the following object's part alone; the pinned one keeps 0x201.
    EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, uint32_t>>{{kFollowing, 0x202}}));
    // 5: ends with the following animation; both objects go.
    kit::plant32(kFollowing + gfx_display::display_object::END, {100, 50});
    clear_log();
    update();
    EXPECT_EQ(step(), 5);
    EXPECT_TRUE(calls(gfx_display::UNLINK_OBJECT).empty());
    // 130 is past the end of 100 and also counts as ended, so the test is not for an exact match.
    kit::plant32(kFollowing + gfx_display::display_object::END, {100, 130});
    clear_log();
    update();
    EXPECT_EQ(step(), 0);
    const auto gone = calls(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(gone.size(), 2u);
    // The following object is unlinked before the pinned one, and both stored pointers return to
    // 0.
    EXPECT_EQ(gone[0].args[1], kFollowing);
    EXPECT_EQ(gone[1].args[1], kPinned);
    EXPECT_EQ(psp_read32(kC + MAC_FOLLOWING), 0u);
    EXPECT_EQ(psp_read32(kC + MAC_PINNED), 0u);
    // Outside state 2 the step byte waits.
    psp_write8(kC + MAC_EFFECT, 1);
    psp_write32(kC + MAC_STATE, 3);
    clear_log();
    update();
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(step(), 1);
}

// Guard: an effect object that is 0 gets no part and is not followed, and
// counts as ended, so the sequence still runs to 0.
TEST_F(MpdEffectsTest, MissingFollowingObjectStillEnds) {
    psp_write32(kC + MAC_STATE, 2);
    // The pinned object is created and the following one fails.
    creations = {kPinned, 0};
    kit::plant32(gfx_display::display_object::END, {100, 0}); // what a read through 0 would see: still running
    psp_write8(kC + MAC_EFFECT, 1);
    const uint32_t before = mpd_guard_count();
    update();
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, uint32_t>>{{kPinned, 0x200}}));
    EXPECT_TRUE(calls(ui_layers::OBJECT_DISPLAY_OBJECT).empty());
    clear_log();
    update();
    // With no following object there is no animation to wait for, so step 2 passes on its first
    // call.
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, uint32_t>>{{kPinned, 0x201}}));
    psp_write8(kC + MAC_EFFECT, 4); // a script's end before any following object
    clear_log();
    update();
    EXPECT_EQ(step(), 5);
    // 0x202 is meant for the following object alone, so here no part is chosen at all.
    EXPECT_TRUE(parts().empty());
    update();
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(psp_read32(kC + MAC_PINNED), 0u);
    EXPECT_GT(mpd_guard_count(), before);
    // Nothing was written through address 0.
    EXPECT_EQ(psp_read32(gfx_display::display_object::VALUE), 0u);
    EXPECT_EQ(psp_read32(gfx_display::display_object::PLACE), 0u);
}

// A pinned object that is 0 changes nothing of the wait: step 2 still holds
// while the following animation runs, then only the following one gets 0x201.
TEST_F(MpdEffectsTest, MissingPinnedObjectStillWaitsForTheFollowing) {
    psp_write32(kC + MAC_STATE, 2);
    // The opposite case: the pinned object fails and the following one exists.
    creations = {0, kFollowing};
    psp_write8(kC + MAC_EFFECT, 1);
    update();
    EXPECT_EQ(step(), 2);
    // 99 of 100 is still running, so the wait depends on the following object and not on whether
    // both are there.
    kit::plant32(kFollowing + gfx_display::display_object::END, {100, 99});
    clear_log();
    update();
    EXPECT_EQ(step(), 2);
    EXPECT_TRUE(parts().empty());
    kit::plant32(kFollowing + gfx_display::display_object::END, {100, 100});
    clear_log();
    update();
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, uint32_t>>{{kFollowing, 0x201}}));
}

// Entries resume from the registers and the frame: after the first object
// query of step 1's follow, and after follower B's element was created.
TEST_F(MpdEffectsTest, EntriesResumeFromRegisters) {
    // Builds the state the routine has at the given address: a stack frame with saved registers,
    // its arguments in s0 to s3, its float constants, and in v0 the result of the call that has
    // just returned.
    auto enter = [&](uint32_t at, uint32_t v0) {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = kit::kStackTop - 0x100;
        // Marked values for s0 to s6. Finding them in the registers afterwards shows that the exit
        // restored them from the frame.
        for (int i = 0; i < 7; ++i) psp_write32(sp + MCU_SAVE_S + 4u * (uint32_t)i, 0x5A000000u + (uint32_t)i);
        psp_write32(sp + MCU_SAVE_RA, 0);
        r[PSP_SP] = sp;
        r[PSP_S0] = kC;
        r[PSP_S1] = kElem;
        r[PSP_S2] = kPts;
        r[PSP_S3] = kPts + 16;
        r[PSP_V0] = v0;
        psp_cpu.fpr[20] = 0.0f;
        // The same 48 and 32 as in B's placement, x + 32 - 48. Code resumed in the middle reads
        // them from these registers, so they have to be set by hand.
        psp_cpu.fpr[22] = 48.0f;
        psp_cpu.fpr[24] = 32.0f;
        r[PSP_RA] = 0;
        psp_call_from_host(at);
        // The exit must release the whole frame of 80 bytes.
        EXPECT_EQ(r[PSP_SP], sp + 80);
        EXPECT_EQ(r[PSP_S0], 0x5A000000u);
        EXPECT_EQ(r[PSP_S6], 0x5A000006u);
    };
    psp_write32(kC + MAC_STATE, 2);
    psp_write32(kC + MAC_FOLLOWING, kFollowing);
    psp_write8(kC + MAC_EFFECT, 1);
    // v0 carries the answer of the first query, so the rest of the follow makes just one more and
    // still stores both coordinates.
    enter(0xB0E70, kElemObj);
    EXPECT_EQ(r16(kFollowing + gfx_display::display_object::PLACE), 50);
    EXPECT_EQ(r16(kFollowing + gfx_display::display_object::PLACE_Y), 60);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(calls(ui_layers::OBJECT_DISPLAY_OBJECT).size(), 1u);
    // B's element just made: relink, nine bindings, placement, state 2.
    psp_write32(kC + MAC_STATE, 1);
    psp_write8(kC + MAC_EFFECT, 0);
    clear_log();
    // v0 is B's new handle, which the resumed code has to store before it uses the element. A's
    // part of the set-up is already behind this point.
    enter(0xB0BF4, 0x7780);
    EXPECT_EQ(psp_read32(kC + MAC_HANDLE_B), 0x7780u);
    // Of the twelve bindings, A's three on 138 to 140 come earlier, so nine remain, from 141 on.
    EXPECT_EQ(calls(ui_layers::BIND_ELEMENT).size(), 9u);
    EXPECT_EQ(calls(ui_layers::BIND_ELEMENT)[0].args[1], 141u);
    // The direction is still the fixture's -1, so B stands at 200 + 32 - 48 = 184.
    EXPECT_EQ(rf(kC + MAC_POS_B), 184.0f);
    EXPECT_EQ(psp_read32(kC + MAC_STATE), 2u);
}
