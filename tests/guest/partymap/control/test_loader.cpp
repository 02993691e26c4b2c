// The party map loader: the two file waits, the one-time start of the loads,
// the three member loaders stepped together, and the first placement.
#include "control_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"

using namespace ck;
using namespace pmc;

namespace {

// Checks the loader at 0x9E32C, which is called repeatedly until it answers 1. A call asks for the
// map file, then the shared file; the first one past both starts the map object and avatar loads
// and leaves bit 0 of FLAGS clear, so they start once. The background, map object and avatar are
// then stepped together, and when all three report done the placement writes the position, step
// and map size and sets bit 1. Later calls still ask for both files but step nothing. The g_
// values set how far a call gets.
struct Loader : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        kit::plant8(kCtrl + MAP_ID, {4});
        kit::plant_f32(kMapObj + partymap_view::map_object::CAM_X, {5.0f, 3.0f});
        kit::plant_f32(kMapObj + partymap_view::map_object::WIN_X, {1.5f, 0.25f});
        kit::plant32(data_progress::globals::SCRIPT_VAR_63, {0});
    }
    uint32_t load() { return rk::call(0x9E32C, {kCtrl}); }
};

// The closing SET_FLAGS32 does not mark a start: calls that start nothing log it too, as the later
// calls in StartsLoadsOnceAndPlacesWhenAllAreDone show.
const std::vector<uint32_t> kStart = {files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS,
                                      partymap_view::MAP_LOAD, partymap_objects::AVATAR_SET_LAYERS,
                                      inlined::INDEXED_WORD, partymap_objects::AVATAR_LOAD,
                                      inlined::SET_FLAGS32};
const std::vector<uint32_t> kSteps = {partymap_view::BACKGROUND_LOAD_STEP, partymap_view::MAP_BUILD_STEP,
                                      partymap_objects::AVATAR_UPDATE};
const std::vector<uint32_t> kPlace = {partymap_view::CAMERA_MOVE, partymap_view::BACKGROUND_PLACE,
                                      partymap_objects::AVATAR_PLACE, inlined::SET_FLAGS32};

std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Loader, WaitsForBothFiles) {
    g_map_file_ready = false;
    EXPECT_EQ(load(), 0u);
    // The shared file is not asked for until the map file is ready.
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::STATUS}));
    EXPECT_EQ(rk::g_log[0].args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(rk::g_log[0].args[1], kMapKey);
    // Bit 0 is still set, so a call that stops at a file wait leaves the start to a later one.
    EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x1u);
    g_map_file_ready = true;
    g_shared_ready = false;
    rk::g_log.clear();
    EXPECT_EQ(load(), 0u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS}));
    EXPECT_EQ(rk::g_log[1].args[0], kScene + 4); // the entry's this-adjustment
    EXPECT_EQ(rk::g_log[1].args[1], 1u);
    EXPECT_EQ(rk::g_log[2].args[1], kSharedKey);
    EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x1u);
}

TEST_F(Loader, StartsLoadsOnceAndPlacesWhenAllAreDone) {
    // One member that is not done holds the placement back, though the loads start and all three
    // are stepped in this same call.
    g_av_done = 0;
    kit::plant_f32(kCtrl + STEP_X, {9.0f, 9.0f});
    kit::plant32(kCtrl + STEP_DX, {0x70007, 0x70007}); // cleared as whole words
    EXPECT_EQ(load(), 0u);
    EXPECT_EQ(rk::callees(), cat({kStart, kSteps}));
    const auto mo = rk::calls_to(partymap_view::MAP_LOAD)[0];
    EXPECT_EQ(mo.args[0], kMapObj);
    EXPECT_EQ(mo.args[1], 4u);
    EXPECT_EQ(mo.args[2], kCtrl + POS_X);
    EXPECT_EQ(mo.args[3], kMapKey);
    EXPECT_EQ(mo.args[4], kAvatar);
    const auto ui = rk::calls_to(partymap_objects::AVATAR_SET_LAYERS)[0];
    EXPECT_EQ(ui.args[0], kAvatar);
    EXPECT_EQ(ui.args[1], kUi);
    const auto av = rk::calls_to(partymap_objects::AVATAR_LOAD)[0];
    EXPECT_EQ(av.args[0], kAvatar);
    EXPECT_EQ(av.args[3], 0u);
    EXPECT_EQ(av.args[4], 10u);
    EXPECT_EQ(av.args[5], 0u);
    EXPECT_EQ(av.args[6], kSharedKey);
    EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0u);
    // Not placed: nothing of the placement is written.
    EXPECT_EQ(f32(kCtrl + STEP_X), 9.0f);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DX), 0x70007u);

    // The next call only steps; once all three are done, it places.
    g_av_done = 1;
    rk::g_log.clear();
    const kit::Untouched u(kCtrl, CTRL_SIZE, {{0, CTRL_SIZE}});
    EXPECT_EQ(load(), 1u);
    // The position, the step, the map size, the flags and the step direction.
    EXPECT_TRUE(u.only({{POS_X, 24}, {FLAGS, 12}}));
    EXPECT_EQ(rk::callees(),
              cat({{files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS, inlined::SET_FLAGS32}, kSteps, kPlace}));
    EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x2u);
    EXPECT_EQ(f32(kCtrl + MAP_W), 8.0f);
    EXPECT_EQ(f32(kCtrl + MAP_H), 6.0f);
    // The position comes out as the 5, 3 that SetUp planted at the map object's CAM_X.
    EXPECT_EQ(f32(kCtrl + POS_X), 5.0f);
    EXPECT_EQ(f32(kCtrl + POS_Y), 3.0f);
    EXPECT_EQ(f32(kCtrl + STEP_X), 0.0f);
    EXPECT_EQ(f32(kCtrl + STEP_Y), 0.0f);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DX), 0u);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DY), 0u);
    const auto settle = rk::calls_to(partymap_view::CAMERA_MOVE)[0];
    EXPECT_EQ(settle.args[0], kMapObj);
    const auto bg = rk::calls_to(partymap_view::BACKGROUND_PLACE)[0];
    EXPECT_EQ(bg.args[0], kBg);
    EXPECT_EQ(bg.args[1], kCtrl + MAP_W);
    EXPECT_EQ(bg.args[2], kCtrl + POS_X);
    const auto place = rk::calls_to(partymap_objects::AVATAR_PLACE)[0];
    EXPECT_EQ(place.args[0], kAvatar);
    EXPECT_EQ(place.args[2], 0u);
    // The pair lies in the loader's own frame.
    EXPECT_LT(place.args[1], kit::kStackTop);
    EXPECT_GE(place.args[1], place.sp);
    // CAM minus WIN as planted in SetUp: 5.0 - 1.5 = 3.5 and 3.0 - 0.25 = 2.75.
    EXPECT_EQ(f32(place.args[1]), 3.5f);
    EXPECT_EQ(f32(place.args[1] + 4), 2.75f);

    // Afterwards: both file waits, then 1 with no loader stepped.
    rk::g_log.clear();
    EXPECT_EQ(load(), 1u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS, inlined::SET_FLAGS32}));
    // Being placed does not bypass the file waits: the answer drops back to 0 when the shared file
    // is not ready.
    g_shared_ready = false;
    EXPECT_EQ(load(), 0u);
}

TEST_F(Loader, EveryLoaderIsSteppedEvenWhenOneIsNotDone) {
    // Each bit of mask is one member's answer: mask 5 has the background and avatar done and the
    // map object not. Mask 7 is left out because all done would place. The log is the same for
    // every mask, so no step may depend on another member's answer.
    for (int mask = 0; mask < 7; ++mask) {
        controller();
        g_bg_done = mask & 1, g_mo_done = (mask >> 1) & 1, g_av_done = (mask >> 2) & 1;
        rk::g_log.clear();
        EXPECT_EQ(load(), 0u) << mask;
        EXPECT_EQ(rk::callees(), cat({kStart, kSteps})) << mask;
        EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0u);
    }
    controller();
    // Any nonzero answer counts as done. 5 & 0x100 is 0, so joining the raw answers bitwise would
    // wrongly give not done, and 0x100 cut to a byte would be 0 as well.
    g_bg_done = 5, g_mo_done = 0x100, g_av_done = 0x80000000u;
    rk::g_log.clear();
    EXPECT_EQ(load(), 1u);
    EXPECT_EQ(rk::callees(), cat({kStart, kSteps, kPlace}));
}

TEST_F(Loader, LookWordChoosesTheCharacter) {
    struct Row {
        uint32_t word, id, variant;
    };
    // For words 1 to 3, bit 1 is the id and bit 0 the variant, so 2 gives 1, 0. Other words give
    // 0, 0, judged on the whole word: by their low two bits alone, 5 and 0x80000001 would give 0,
    // 1.
    for (const Row& row : {Row{1, 0, 1}, Row{2, 1, 0}, Row{3, 1, 1}, Row{0, 0, 0}, Row{4, 0, 0}, Row{5, 0, 0},
                           Row{0xFFFFFFFFu, 0, 0}, Row{0x80000001u, 0, 0}}) {
        controller();
        kit::plant32(data_progress::globals::SCRIPT_VAR_63, {row.word});
        rk::g_log.clear();
        load();
        const auto av = rk::calls_to(partymap_objects::AVATAR_LOAD).at(0);
        EXPECT_EQ(av.args[1], row.id) << row.word;
        EXPECT_EQ(av.args[2], row.variant) << row.word;
    }
}

// A member the set-up could not allocate: the map never counts as loaded,
// and nothing is called with a 0 object.
TEST_F(Loader, MissingMemberIsNeverLoaded) {
    // One member is missing at a time, and that is enough to stop the call after the file waits,
    // before any load starts for the members that do exist.
    for (uint32_t slot : {UI_LAYERS, BG, MAP_OBJ, P2}) {
        controller();
        kit::plant32(kCtrl + slot, {0});
        rk::g_log.clear();
        const uint32_t before = guard_count(GUARD_NO_MEMBER);
        EXPECT_EQ(load(), 0u) << slot;
        EXPECT_EQ(rk::callees(),
                  (std::vector<uint32_t>{files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS}));
        EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x1u);
        EXPECT_EQ(guard_count(GUARD_NO_MEMBER), before + 1);
    }
}

} // namespace
