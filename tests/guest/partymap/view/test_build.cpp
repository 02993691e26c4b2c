// The loader and the build step: bundles, files, the window template, the
// staged loads, the start-tile search, the event table and the slots.
#include "build_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/system/exports.h"

#include <cmath>
#include <vector>

using namespace mv;
using vk::kMo;

namespace {

constexpr uint32_t kScene = 0x08B60000, kVtable = 0x08B60100, kSceneFn = 0x00F00040, kStart = 0x08B70000;
constexpr uint32_t kAvatar = 0x08B80000, kObjects = 0x4F000001, kEvents = 0x4F000002, kSceneArchive = 0x5CE00000;

struct ViewBuildLoad : bk::BuildTest {
    std::vector<uint32_t> steps; // what each bundle's load step answers, by bundle
    uint32_t status[2] = {1, 1}; // object file, event table file
    bool heap_ok[4] = {true, true, true, true};
    uint32_t allocs = 0; // allocations since the last load

    void SetUp() override {
        bk::BuildTest::SetUp();
        steps = {1, 1, 1, 1};
        // The scene's archive through its vtable entry +48, adjustment 8.
        kit::plant32(shell::globals::CURRENT_SCENE, {kScene});
        kit::plant32(kScene + 40, {kVtable});
        kit::plant16(kVtable + 48, {8, 0});
        kit::plant32(kVtable + 52, {kSceneFn});
        rk::answer(kSceneFn, [](const rk::Call&) { return kSceneArchive; });
        rk::answer(sys::HEAP_ALLOC, [this](const rk::Call&) -> uint32_t {
            const uint32_t n = allocs++ % 4;
            return heap_ok[n] ? 0x09000000 + 0x1000 * n : 0;
        });
        for (uint32_t a : {gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_MEMBER,
                           partymap_objects::EVENT_SETUP}) rk::answer(a, [](const rk::Call&) { return 0u; });
        rk::answer(files_manager::OPEN_PLAIN_MEMBER, [](const rk::Call&) { return kObjects; });
        rk::answer(files_manager::OPEN_MEMBER, [](const rk::Call&) { return kEvents; });
        rk::answer(gfx_bundles::LOAD_STEP,
                   [this](const rk::Call& c) { return steps[(c.args[0] - 0x09000000) / 0x1000]; });
        rk::answer(files_manager::STATUS, [this](const rk::Call& c) { return status[c.args[1] == kEvents]; });
        rk::answer(files_manager::DATA, [](const rk::Call&) { return bk::kTable; });
        rk::answer(files_manager::SIZE, [](const rk::Call&) { return 8u * 1000; });
        kit::plant16(WINDOW_TEMPLATE, {1, 2, 3, 4, 5, 6, 7, 8});
        psp_write32(kMo + FLAGS, 0x100);
    }
    void load(uint32_t map, float x, float y) {
        kit::plant_f32(kStart, {x, y});
        allocs = 0;
        rk::call(0x9F224, {kMo, map, kStart, 0xA2C00000, kAvatar});
    }
    static std::pair<float, float> cam() { return {psp_read_f32(kMo + CAM_X), psp_read_f32(kMo + CAM_Y)}; }
    static std::pair<float, float> org() { return {psp_read_f32(kMo + ORG_X), psp_read_f32(kMo + ORG_Y)}; }
};

TEST_F(ViewBuildLoad, LoaderCreatesTheBundlesOpensTheFilesAndResetsTheWindow) {
    kit::fill(kMo, MO_SIZE, vk::kMarker);
    load(0x103, 4.0f, 6.0f);
    EXPECT_EQ(psp_read8(kMo + MAP_NUMBER), 3u);
    EXPECT_EQ(cam(), std::make_pair(4.0f, 6.0f));
    EXPECT_EQ(vk::u32(ARCHIVE), 0xA2C00000u);
    EXPECT_EQ(vk::u32(AVATAR), kAvatar);
    const uint32_t names[4] = {0xEFDA0, 0xEFDA8, 0xEFDC0, 0xEFDD8};
    const auto loads = rk::calls_to(gfx_bundles::LOAD_MEMBER);
    ASSERT_EQ(loads.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t b = 0x09000000 + 0x1000 * k;
        EXPECT_EQ(psp_read32(kMo + MAP_ARC + 4 * k), b);
        EXPECT_EQ(std::vector<uint32_t>(loads[k].args.begin(), loads[k].args.begin() + 6),
                  (std::vector<uint32_t>{b, k == 0 ? 0xA2C00000 : kSceneArchive, names[k], 300, 0x8001, 0xFFFF}));
    }
    // Allocation, construction and load start per bundle; the scene is
    // asked after the first.
    const std::vector<uint32_t> all = rk::callees();
    const std::vector<uint32_t> order(all.begin(), all.begin() + 7);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{sys::HEAP_ALLOC, gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_MEMBER, kSceneFn, sys::HEAP_ALLOC, gfx_bundles::CONSTRUCT,
                                            gfx_bundles::LOAD_MEMBER}));
    EXPECT_EQ(rk::calls_to(kSceneFn)[0].args[0], kScene + 8);
    EXPECT_EQ(rk::calls_to(kSceneFn)[0].args[1], 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 0xC60u);
    const auto objects = rk::calls_to(files_manager::OPEN_PLAIN_MEMBER),
    events = rk::calls_to(files_manager::OPEN_MEMBER);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(objects[0].args.begin(), objects[0].args.begin() + 4),
              (std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, 0xEFDF8, kSceneArchive, 0xFFFF}));
    EXPECT_EQ(std::vector<uint32_t>(events[0].args.begin(), events[0].args.begin() + 5),
              (std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, 0xEFE14, 0xA2C00000, 0xFFFF, 0}));
    EXPECT_EQ(vk::u32(OBJECT_REQUEST), kObjects);
    EXPECT_EQ(vk::u32(TABLE_REQUEST), kEvents);
    // The template in every cell, exactly 2496 bytes from +8.
    const std::vector<uint8_t> tpl = kit::bytes(WINDOW_TEMPLATE, 16);
    for (uint32_t i = 0; i < 156; ++i) ASSERT_EQ(kit::bytes(kMo + WINDOW + 16 * i, 16), tpl) << i;
    EXPECT_EQ(kit::bytes(kMo + 4, 4), std::vector<uint8_t>(4, vk::kMarker));
    EXPECT_EQ(kit::bytes(kMo + SLOTS, 4), std::vector<uint8_t>(4, vk::kMarker));
    EXPECT_EQ(vk::u32(FLAGS), 0xEEEEEEEFu);
    EXPECT_EQ(psp_read8(kMo + MAP_NUMBER + 1), vk::kMarker); // the number is one byte
    EXPECT_EQ(rk::callees().back(), inlined::SET_FLAGS32);
}

// Map numbers past the six records count as map 0; a bundle the heap could
// not supply is not loaded and keeps the build at 0.
TEST_F(ViewBuildLoad, MapNumberAndMissingBundleGuards) {
    load(5, 1.0f, 1.0f);
    EXPECT_EQ(psp_read8(kMo + MAP_NUMBER), 5u);
    EXPECT_EQ(build_guard_count(BGUARD_MAP_NUMBER), 0u);
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
    EXPECT_EQ(vk::u32(GRID), 0x132928u + 6800 + 16392 * 5);
    load(6, 1.0f, 1.0f);
    EXPECT_EQ(psp_read8(kMo + MAP_NUMBER), 0u);
    EXPECT_EQ(build_guard_count(BGUARD_MAP_NUMBER), 1u);
    // A number changed after the loader is checked again by the build.
    psp_write8(kMo + MAP_NUMBER, 200);
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
    EXPECT_EQ(vk::u32(GRID), 0x132928u + 6800);

    rk::g_log.clear();
    heap_ok[2] = false;
    load(1, 1.0f, 1.0f);
    EXPECT_EQ(vk::u32(BUNDLE3), 0u);
    EXPECT_EQ(rk::calls_to(gfx_bundles::LOAD_MEMBER).size(), 3u);
    EXPECT_EQ(rk::calls_to(gfx_bundles::CONSTRUCT).size(), 3u);
    EXPECT_EQ(build_guard_count(BGUARD_NO_BUNDLE), 1u);
    rk::g_log.clear();
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 0u);
    EXPECT_EQ(rk::calls_to(gfx_bundles::LOAD_STEP).size(), 2u);
    EXPECT_EQ(vk::u32(FLAGS) & 1, 1u);
}

// The loads are stepped in order, each only after the one before reported
// its package; the files' statuses only after all four.
TEST_F(ViewBuildLoad, BuildStepWaitsForEachLoadInOrder) {
    load(0, 1.0f, 1.0f);
    struct Row {
        std::vector<uint32_t> steps;
        uint32_t objects, events;
        std::vector<uint32_t> calls;
    };
    const std::vector<Row> rows = {
        {{0, 1, 1, 1}, 1, 1, {gfx_bundles::LOAD_STEP}},
        {{1, 0, 1, 1}, 1, 1, {gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP}},
        {{1, 1, 1, 0}, 1, 1,
         {gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP}},
        {{1, 1, 1, 7}, 0, 1,
         {gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, files_manager::STATUS}},
        {{1, 1, 1, 1}, 2, 0,
         {gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, files_manager::STATUS, files_manager::STATUS}},
    };
    for (const Row& r : rows) {
        steps = r.steps;
        status[0] = r.objects, status[1] = r.events;
        rk::g_log.clear();
        EXPECT_EQ(rk::call(0xA12A0, {kMo}), 0u);
        EXPECT_EQ(rk::callees(), r.calls);
        EXPECT_EQ(vk::u32(FLAGS) & 1, 1u);
    }
    steps = {1, 1, 1, 1};
    status[0] = status[1] = 1;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rk::calls_to(gfx_bundles::LOAD_STEP)[k].args[1], 0u);
}

TEST_F(ViewBuildLoad, BuildSetsUpGridSlotsAndScrollState) {
    load(2, 4.0f, 6.0f);
    kit::plant_f32(kMo + OBJ_OFF_X, {1, 2, 3, 4});
    psp_write32(kMo + SCROLL_FRAMES, 9);
    rk::g_log.clear();
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
    EXPECT_EQ(vk::u32(GRID), 0x132928u + 6800 + 16392 * 2);
    EXPECT_EQ(vk::u32(FLAGS), 0x100u);
    EXPECT_EQ(org(), std::make_pair(4.0f, 6.0f));
    EXPECT_EQ(vk::u32(EVENT_TABLE), bk::kTable);
    const auto binds = rk::calls_to(partymap_objects::EVENT_SETUP);
    ASSERT_EQ(binds.size(), 80u);
    for (uint32_t i = 0; i < 80; ++i) {
        const uint32_t slot = kMo + SLOTS + 96 * i;
        EXPECT_EQ(std::vector<uint32_t>(binds[i].args.begin(), binds[i].args.begin() + 7),
                  (std::vector<uint32_t>{slot, 2, 0x09000000, 0x09001000, 0x09002000, 0x09003000, kObjects}));
        EXPECT_EQ(psp_read32(slot + 72), kAvatar);
        EXPECT_EQ(psp_read8(slot + partymap_objects::map_event_object::IN_USE), 0u);
    }
    for (uint32_t f : {OBJ_OFF_X, OBJ_OFF_Y, SCROLL_X, SCROLL_Y}) EXPECT_EQ(vk::u32(f), 0u);
    EXPECT_EQ(vk::u32(SCROLL_FRAMES), 0u);
    // Built: the same calls again, nothing changes.
    const std::vector<uint8_t> before = kit::bytes(kMo, MO_SIZE);
    rk::g_log.clear();
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, files_manager::STATUS, files_manager::STATUS}));
    EXPECT_EQ(kit::bytes(kMo, MO_SIZE), before);
}

// The start tile: the last kind-48 tile in row order, only the low byte
// counts; a start column that is not below 0 keeps the given position.
TEST_F(ViewBuildLoad, StartTileSearch) {
    struct Row {
        float x, y;
        std::vector<std::pair<uint32_t, uint32_t>> starts;
        uint16_t word;
        float cx, cy;
    };
    const float nan = std::nanf("");
    const std::vector<Row> rows = {
        {-1.0f, -1.0f, {{7, 3}}, 0x0030, 7.0f, 3.0f},
        {-1.0f, -1.0f, {{2, 5}, {9, 1}}, 0x0030, 2.0f, 5.0f},
        {-1.0f, -1.0f, {{6, 2}}, 0x8030, 6.0f, 2.0f},
        {-1.0f, -1.0f, {{6, 2}}, 0x3031, -1.0f, -1.0f}, // no start tile: the target is the position
        {4.0f, 6.0f, {{7, 3}}, 0x0030, 4.0f, 6.0f},
        {-0.0f, 2.0f, {{7, 3}}, 0x0030, -0.0f, 2.0f},
    };
    for (const Row& r : rows) {
        load(0, r.x, r.y);
        bk::BuildTest::grid(10, 8);
        kit::fill(bk::kGrid + 8, 4 * 80, 0);
        for (const auto& [c, rr] : r.starts) kit::plant16(bk::map_cell(c, rr, 10), {r.word});
        kit::plant32(kMo + ORG_X, {0xEEEEEEEE, 0xEEEEEEEE});
        // The grid record is read where the build points it.
        kit::plant(GRIDS, kit::bytes(bk::kGrid, 8 + 4 * 80).data(), 8 + 4 * 80);
        EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
        EXPECT_EQ(cam(), std::make_pair(r.cx, r.cy)) << r.x << " " << r.starts.size();
        EXPECT_EQ(org(), std::make_pair(r.cx, r.cy)) << r.x << " " << r.starts.size();
        EXPECT_EQ(std::signbit(psp_read_f32(kMo + CAM_X)), std::signbit(r.cx));
    }
    EXPECT_EQ(build_guard_count(BGUARD_NO_START_TILE), 1u);
    // A NaN column is not below 0.
    load(0, nan, 1.0f);
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
    EXPECT_TRUE(std::isnan(psp_read_f32(kMo + ORG_X)));
}

// The search ends at the record's last cell; the last one is still read.
TEST_F(ViewBuildLoad, StartTileSearchStopsAtTheRecordsEnd) {
    for (const uint32_t index : {4095u, 4096u}) {
        load(0, -1.0f, -1.0f);
        kit::fill(GRIDS, 8 + 4 * 4160, 0);
        kit::plant16(GRIDS + GRID_WIDTH, {64, 65});
        kit::plant16(GRIDS + 8 + 4 * index, {0x30});
        EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
        if (index == 4095) EXPECT_EQ(cam(), std::make_pair(63.0f, 63.0f));
        else EXPECT_EQ(cam(), std::make_pair(-1.0f, -1.0f));
    }
    // Both searches run on to the record's end (64 x 65 cells).
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 2u);
}

// The build keeps the event table file's length: a record past it reads
// as zeros; the last record inside is read.
TEST_F(ViewBuildLoad, EventRecordsPastTheFileReadAsZeros) {
    rk::answer(files_manager::SIZE, [](const rk::Call&) { return 8u * 100 + 4; });
    load(0, 1.0f, 1.0f);
    EXPECT_EQ(rk::call(0xA12A0, {kMo}), 1u);
    EXPECT_EQ(rk::calls_to(files_manager::SIZE)[0].args[1], kEvents);
    kit::plant16(bk::kTable + 8 * 99, {0x8004, 135});
    kit::plant16(bk::kTable + 8 * 100, {0x8005, 136});
    struct Row {
        uint32_t code, kind, param;
    };
    const Row rows[] = {{99, 0x8004, 135}, {1099, 0x8004, 135}, {100, 0, 0}};
    for (const Row& r : rows) {
        rk::g_log.clear();
        psp_write8(kMo + SLOTS + partymap_objects::map_event_object::IN_USE, 0);
        rk::call(0x9F688, {kMo, r.code, 0});
        const auto c = rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].args[3], r.kind) << r.code;
        EXPECT_EQ(c[0].args[4], r.param) << r.code;
    }
    EXPECT_EQ(build_guard_count(BGUARD_TABLE_END), 1u);
}

// Entries resume from the registers and frames the Part gives them.
TEST_F(ViewBuildLoad, EntriesResumeFromTheirState) {
    uint32_t* r = psp_cpu.gpr;
    // The slot set-up's return for the last slot, in the build's frame.
    const uint32_t sp = r[PSP_SP] - 32;
    kit::plant32(sp, {psp_f2u(7.5f), 0x71000000, 0x71000001, 0x71000002, 0x71000003, 0x71000004, 0});
    r[PSP_SP] = sp;
    r[PSP_S0] = kMo, r[PSP_S1] = 79, r[PSP_S2] = 1, r[PSP_S3] = kMo + 96 * 79, r[PSP_S4] = kMo + SLOTS + 96 * 79;
    psp_cpu.fpr[20] = 0.0f;
    kit::plant32(kMo + AVATAR, {kAvatar});
    EXPECT_EQ(kit::call(0xA14F8), 1u);
    EXPECT_EQ(psp_read32(kMo + SLOTS + 96 * 79 + 72), kAvatar);
    EXPECT_TRUE(rk::calls_to(partymap_objects::EVENT_SETUP).empty());
    EXPECT_EQ(vk::u32(SCROLL_FRAMES), 0u);
    EXPECT_EQ(psp_cpu.fpr[20], 7.5f);
    EXPECT_EQ(r[PSP_S4], 0x71000004u);
    EXPECT_EQ(r[PSP_SP], sp + 32);

    // The loader after the third bundle's allocation: s0 the map object,
    // s4 the scene's archive, v0 the block; its 64-byte frame.
    const uint32_t sp2 = r[PSP_SP] - 64;
    kit::plant32(sp2 + 32, {0x72000000, 0x72000001, 0x72000002, 0x72000003, 0x72000004, 0x72000005, 0});
    r[PSP_SP] = sp2;
    r[PSP_S0] = kMo, r[PSP_S4] = kSceneArchive;
    r[PSP_V0] = 0x09002000;
    rk::g_log.clear();
    kit::call(0x9F380);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_MEMBER, sys::HEAP_ALLOC, gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_MEMBER,
                                                    files_manager::OPEN_PLAIN_MEMBER, files_manager::OPEN_MEMBER,
                                                    inlined::SET_FLAGS32}));
    EXPECT_EQ(vk::u32(BUNDLE3), 0x09002000u);
    EXPECT_EQ(rk::calls_to(gfx_bundles::LOAD_MEMBER)[0].args[1], kSceneArchive);
    EXPECT_EQ(r[PSP_S5], 0x72000005u);
    EXPECT_EQ(r[PSP_SP], sp2 + 64);

    // The build step after each bundle's load step reported its package:
    // the later bundles follow in order, then the object file's status (not
    // yet there: the answer is 0). Its 32-byte frame: f20 at +0, s0-s4 from
    // +4, ra at +24.
    kit::plant32(kMo + MAP_ARC, {0x09000000, 0x09001000, 0x09002000, 0x09003000});
    status[0] = 0;
    struct Row {
        uint32_t entry;
        std::vector<uint32_t> stepped; // the bundles stepped after it
    };
    const Row rows[] = {{0xA12D0, {0x09001000, 0x09002000, 0x09003000}}, {0xA12E4, {0x09002000, 0x09003000}},
                        {0xA12F8, {0x09003000}}, {0xA130C, {}}};
    for (const Row& row : rows) {
        const uint32_t sp3 = r[PSP_SP] - 32;
        kit::plant32(sp3, {psp_f2u(2.5f), 0x73000000, 0x73000001, 0x73000002, 0x73000003, 0x73000004, 0});
        r[PSP_SP] = sp3;
        r[PSP_S0] = kMo;
        r[PSP_V0] = 1;
        rk::g_log.clear();
        EXPECT_EQ(kit::call(row.entry), 0u) << std::hex << row.entry;
        std::vector<uint32_t> stepped;
        for (const rk::Call& c : rk::calls_to(gfx_bundles::LOAD_STEP)) stepped.push_back(c.args[0]);
        EXPECT_EQ(stepped, row.stepped) << std::hex << row.entry;
        EXPECT_EQ(rk::calls_to(files_manager::STATUS).size(), 1u) << std::hex << row.entry;
        EXPECT_EQ(r[PSP_S0], 0x73000000u);
        EXPECT_EQ(r[PSP_SP], sp3 + 32);
    }
}

} // namespace
