// The follow step's scroll-or-jump decision and the camera move's rebuild.
#include "pass_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/partymap/objects/exports.h"

using namespace pk;

namespace {

// A 20 x 20 map.
struct ViewPassCamera : PassTest {
    // The base SetUp has to run first, because the answers and the grid size are laid over the
    // state it prepares. With REVEAL and FILL_CELL answered by stubs, their calls are logged with
    // arguments but do no work, so the tests can count them and the pictures planted in window
    // cells stay as planted.
    void SetUp() override {
        PassTest::SetUp();
        for (uint32_t a : {REVEAL, FILL_CELL}) rk::answer(a, [](const rk::Call&) { return 0u; });
        kit::plant16(kGrid + GRID_WIDTH, {20, 20});
    }
    // The target travels through guest memory: the routine takes a pointer to two consecutive
    // floats, x then y.
    static void follow(float x, float y) {
        kit::plant_f32(0x08D00000, {x, y});
        rk::call(0xA16D4, {kMo, 0x08D00000});
    }
};

TEST_F(ViewPassCamera, FollowScrollsOnlyWhereTheWindowMoves) {
    struct Row {
        float cx, cy, tx, ty;
        bool pending;
    };
    // For whole tiles on this map, a step along an axis scrolls when both of its ends lie in
    // 2..17: 3 to 2 and 16 to 17 do, 2 to 1 and 17 to 18 do not. One scrolling axis is enough, as
    // in (2, 2) to (1, 3), where y scrolls though x does not. A step of no length jumps. 2.5 to
    // 1.5 scrolls, which truncating both ends to 2 and 1 would get wrong.
    const Row rows[] = {
        {2, 9, 1, 9, false},   {3, 9, 2, 9, true},    {17, 9, 16, 9, true},  {18, 9, 17, 9, false},
        {1, 9, 2, 9, false},   {2, 9, 3, 9, true},    {16, 9, 17, 9, true},  {17, 9, 18, 9, false},
        {9, 2, 9, 1, false},   {9, 3, 9, 2, true},    {9, 17, 9, 16, true},  {9, 18, 9, 17, false},
        {9, 1, 9, 2, false},   {9, 2, 9, 3, true},    {9, 16, 9, 17, true},  {9, 17, 9, 18, false},
        {9, 9, 9, 9, false},   {2, 2, 1, 3, true},    {2.5f, 9, 1.5f, 9, true}, // between tiles: compared as floats
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        kit::plant_f32(kMo + CAM_X, {r.cx, r.cy});
        kit::plant_f32(kMo + WIN_X, {-1.0f, -1.0f});
        // Starts non-zero so that the reset to 0, expected for a scroll and a jump alike, can be
        // seen.
        kit::plant32(kMo + SCROLL_FRAMES, {9});
        const kit::Untouched u(kMo, MO_SIZE, {{0, MO_SIZE}});
        follow(r.tx, r.ty);
        // Each pair is an offset and a length: the camera's two floats, the target's two floats
        // and the frame counter. A change elsewhere in the map object fails the row.
        EXPECT_TRUE(u.only({{CAM_X, 8}, {ORG_X, 8}, {SCROLL_FRAMES, 4}}));
        EXPECT_EQ(u32(SCROLL_FRAMES), 0u);
        EXPECT_EQ(fl(ORG_X), r.tx);
        EXPECT_EQ(fl(ORG_Y), r.ty);
        EXPECT_EQ(fl(WIN_X), -1.0f); // the window origin is never recomputed here
        if (r.pending) {
            // A pending step has stored its target but leaves the camera at the start and calls
            // nothing, so the reveal does not happen yet either.
            EXPECT_EQ(fl(CAM_X), r.cx) << r.cx << "," << r.cy << " -> " << r.tx << "," << r.ty;
            EXPECT_EQ(fl(CAM_Y), r.cy);
            EXPECT_TRUE(rk::g_log.empty());
        } else {
            EXPECT_EQ(fl(CAM_X), r.tx) << r.cx << "," << r.cy << " -> " << r.tx << "," << r.ty;
            EXPECT_EQ(fl(CAM_Y), r.ty);
            const auto rev = rk::calls_to(REVEAL);
            ASSERT_EQ(rev.size(), 1u);
            EXPECT_EQ(rev[0].args[1], (uint32_t)(int32_t)r.tx);
            EXPECT_EQ(rev[0].args[2], (uint32_t)(int32_t)r.ty);
        }
    }
}

// The rebuild: origin from the party, every cell filled (rows outside),
// the reveal, the transforms of the cells' pictures, every object in use
// laid out and one update of the map.
TEST_F(ViewPassCamera, MoveRebuildsTheView) {
    struct Row {
        float px, py, ox, oy;
    };
    // The expected origin is the party's position minus 6 on each axis, with no clamping to the
    // map: 2 gives -4, 17 gives 11, and 9.5 keeps its fraction as 3.5. The last row differs per
    // axis, so swapped axes would show.
    for (Row o : {Row{2, 2, -4, -4}, Row{17, 17, 11, 11}, Row{9.5f, 9.5f, 3.5f, 3.5f}, Row{2, 17, -4, 11}}) {
        rk::g_log.clear();
        kit::plant_f32(kMo + CAM_X, {o.px, o.py});
        kit::plant32(wcell(0, 0) + WC_OVERLAY, {pic(0, 0)});
        kit::plant32(wcell(3, 1) + WC_BASE, {pic(3, 1)});
        kit::plant32(wcell(12, 11), {pic(12, 11), pic(12, 11) + 8});
        // The word at 112 is derived from the picture's own address, which lets the check below
        // prove that the third argument was read from the same picture as the second.
        for (uint32_t p : {pic(0, 0), pic(3, 1), pic(12, 11), pic(12, 11) + 8}) kit::plant32(p + 112, {p ^ 0xFF});
        for (uint32_t i : {0u, 5u, 79u}) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
        rk::call(0xA1554, {kMo});
        EXPECT_EQ(fl(WIN_X), o.ox);
        EXPECT_EQ(fl(WIN_Y), o.oy);
        const auto fills = rk::calls_to(FILL_CELL);
        ASSERT_EQ(fills.size(), 156u);
        for (uint32_t k = 0; k < 156; ++k) {
            // Fills run along a row before moving down: k = 27 is row 2, column 1, which at origin
            // (-4, -4) means tile (-3, -2). Cells off the map are requested like the rest. The
            // casts go through int32_t because converting a negative float straight to an unsigned
            // type is undefined.
            const uint32_t wr = k / 13, wc = k % 13;
            EXPECT_EQ(fills[k].args[1], (uint32_t)(int32_t)((float)wc + o.ox)) << k;
            EXPECT_EQ(fills[k].args[2], (uint32_t)(int32_t)((float)wr + o.oy)) << k;
            EXPECT_EQ(fills[k].args[3], wc);
            EXPECT_EQ(fills[k].args[4], wr);
        }
        const auto rev = rk::calls_to(REVEAL);
        ASSERT_EQ(rev.size(), 1u);
        EXPECT_EQ(rev[0].args[1], (uint32_t)(int32_t)o.px);
        EXPECT_EQ(rev[0].args[2], (uint32_t)(int32_t)o.py);
        std::vector<std::pair<uint32_t, uint32_t>> tf;
        for (const auto& c : rk::calls_to(gfx_display::UPDATE_OBJECT)) {
            EXPECT_EQ(c.args[0], 0x09100000u);
            EXPECT_EQ(c.args[2], c.args[1] ^ 0xFF);
            tf.emplace_back(c.args[1], 0);
        }
        // The cells are walked in the same row order, but within a cell the picture in the second
        // word comes before the one in the first.
        EXPECT_EQ(tf, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {pic(0, 0), 0}, {pic(3, 1), 0}, {pic(12, 11) + 8, 0}, {pic(12, 11), 0}}));
        std::vector<uint32_t> ups;
        for (const auto& c : rk::calls_to(partymap_objects::EVENT_LAYOUT)) {
            EXPECT_EQ(c.args[1], kMo + OBJ_OFF_X);
            EXPECT_EQ(c.args[2], 1u);
            ups.push_back(c.args[0]);
        }
        EXPECT_EQ(ups, (std::vector<uint32_t>{slot(0), slot(5), slot(79)}));
        // The order of the stages, then the map's own update.
        std::vector<uint32_t> stages;
        // Runs of one callee shrink to a single entry, so 156 fills count as one stage, while a
        // stage interleaved with another would appear twice and fail.
        for (uint32_t a : rk::callees())
            if (stages.empty() || stages.back() != a) stages.push_back(a);
        EXPECT_EQ(stages,
                  (std::vector<uint32_t>{FILL_CELL, REVEAL, gfx_display::UPDATE_OBJECT, partymap_objects::EVENT_LAYOUT, TILE_REFRESH,
                                                 gfx_bundles::UPDATE, partymap_objects::EVENT_UPDATE_HOOK,
                                                 partymap_objects::AVATAR_CUE_STEP}));
        EXPECT_EQ(fl(CAM_X), o.px); // positions are left alone
    }
}

} // namespace

namespace {

// The event-object loop of the camera move runs from its registers and
// frame, then the map's update, then the epilogue.
TEST_F(ViewPassCamera, TheObjectLoopResumesFromItsRegisters) {
    // Slot 1 is in use but lies before the resume index, so it would turn up below if the loop
    // started over.
    for (uint32_t i : {1u, 78u, 79u}) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    piece_frame(32, 0, 5, 20);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = kMo;
    r[PSP_S1] = 78;
    // Must agree with the index in S1. It is counted from the start of the map object, without the
    // offset of the slot array.
    r[PSP_S2] = kMo + partymap_objects::map_event_object::SIZE * 78;
    r[PSP_S4] = kMo + OBJ_OFF_X;
    run_piece(0xA1680, 5);
    std::vector<uint32_t> ups;
    for (const auto& c : rk::calls_to(partymap_objects::EVENT_LAYOUT)) ups.push_back(c.args[0]);
    EXPECT_EQ(ups, (std::vector<uint32_t>{slot(78), slot(79)}));
    EXPECT_EQ(rk::calls_to(TILE_REFRESH).size(), 1u);
    EXPECT_TRUE(rk::calls_to(FILL_CELL).empty());
}

} // namespace
