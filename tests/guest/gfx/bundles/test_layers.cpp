// The layer table: construction over the real array constructor, clearing,
// the layer walks, the events through a planted event table, the load step
// with its upload flags, moves between layers over a pool-taking fake of the
// display objects, and the factories over a recording game database.
#include "bundles_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/crt/exports.h"

namespace {

using namespace bundles_kit;

constexpr uint32_t T = LT_TABLE;
constexpr uint32_t kRoverA = 0x0020ADB0;

uint32_t pool_a(uint32_t i) { return T + LT_POOL_A + gfx_display::display_object::SIZE * i; }

struct BundleLayers : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        kit::fill(T, LT_SIZE, 0);
        kit::call(0x000691C8, {T});
        // Display objects: insert takes the next free pool A object from the
        // rover, unlink frees the object's slot.
        refake(gfx_display::CREATE_SCALED_OBJECT, [] {
            uint32_t rover = psp_read32(kRoverA);
            for (uint32_t n = 0; n < LT_POOL_A_COUNT; ++n, rover = (rover + 1) % LT_POOL_A_COUNT) {
                const uint32_t o = pool_a(rover);
                if (psp_read8(o + gfx_display::display_object::IN_USE)) continue;
                kit::fill(o, gfx_display::display_object::SIZE, 0);
                psp_write8(o + gfx_display::display_object::IN_USE, 1);
                psp_write32(kRoverA, (rover + 1) % LT_POOL_A_COUNT);
                psp_cpu.gpr[PSP_V0] = o;
                return;
            }
            psp_cpu.gpr[PSP_V0] = 0;
        });
        refake(gfx_display::UNLINK_OBJECT, [] {
            if (arg(PSP_A1)) psp_write8(arg(PSP_A1) + gfx_display::display_object::IN_USE, 0);
        });
    }
    uint32_t bundle_on(uint32_t layer) {
        const uint32_t b = heap_take(GB_SIZE, BD_ARENA_BUNDLES);
        construct(b);
        psp_write32(T + 4 * layer, b);
        return b;
    }
    std::vector<uint32_t> first_args(uint32_t address) {
        std::vector<uint32_t> out;
        for (const kit::FakeCall& c : calls(address)) out.push_back(c.args[0]);
        return out;
    }
};

TEST_F(BundleLayers, AFreshTableHasEmptySlotsZeroRoversAndConstructedObjects) {
    kit::fill(T, LT_SIZE, 0x5A);
    EXPECT_EQ(kit::call(0x000691C8, {T}), T);
    for (uint32_t i = 0; i < LT_LAYERS; ++i) ASSERT_EQ(psp_read32(T + 4 * i), 0u);
    EXPECT_EQ(psp_read32(T + LT_ROVER_A), 0u);
    EXPECT_EQ(psp_read32(T + LT_ROVER_B), 0u);
    for (uint32_t i = 0; i < LT_POOL_A_COUNT; ++i) {
        ASSERT_EQ(kit::bytes(pool_a(i) + 412, 16), std::vector<uint8_t>(16, 0)) << i;
        ASSERT_EQ(psp_read32(pool_a(i) + 408), 0x5A5A5A5Au) << i; // nothing else written
    }
    EXPECT_EQ(psp_read32(T + LT_POOL_B), 0x5A5A5A5Au); // pool B is not constructed
    EXPECT_EQ(psp_read32(T + 4 * LT_LAYERS), 0x5A5A5A5Au);
    // The static initialiser constructs the instance and registers its record.
    kit::fill(T, 4 * LT_LAYERS, 0x5A);
    psp_write32(crt::globals::DTOR_LIST_HEAD, 0x000F0000);
    kit::call(0x00069C10);
    EXPECT_EQ(psp_read32(T + 4 * 39), 0u);
    EXPECT_EQ(psp_read32(crt::globals::DTOR_LIST_HEAD), 0x000F3D50u); // the static destructor record
    EXPECT_EQ(psp_read32(BD_LAYER_DTOR_RECORD), 0x000F0000u);
}

TEST_F(BundleLayers, ClearReleasesAndDeletesTheBundlesInLayerOrder) {
    const uint32_t b17 = bundle_on(17), b3 = bundle_on(3);
    psp_write32(b3 + GB_DESC, heap_take(PD_SIZE, 0x400)); // a package to release
    kit::call_log().clear();
    kit::call(0x000692FC, {T});
    EXPECT_EQ(first_args(gfx_display::CLEAR_LIST), (std::vector<uint32_t>{b3, b17}));
    EXPECT_EQ(first_args(gfx_display::DESTROY_BUNDLE_LEVEL), (std::vector<uint32_t>{b3, b17}));
    EXPECT_EQ(live_blocks(), 0u); // bundles deleted with flags 3, the descriptor released
    for (uint32_t i = 0; i < LT_LAYERS; ++i) ASSERT_EQ(psp_read32(T + 4 * i), 0u);
    kit::call(0x000692FC, {T});
    EXPECT_EQ(calls(gfx_display::CLEAR_LIST).size(), 2u);
    // The destructor frees only with bit 0 and releases no bundle.
    const uint32_t b = bundle_on(5);
    kit::call(0x00069240, {T, 2});
    kit::call(0x00069240, {0, 1});
    EXPECT_EQ(psp_read32(T + 4 * 5), b);
    EXPECT_EQ(live_blocks(), 1u);
}

// The clear walk's loop entry goes on from the layer in s1 with the table in
// s0, on the walk's 16-byte frame (s0-s2 at +0, ra at +12), and leaves it.
TEST_F(BundleLayers, TheClearLoopEntryGoesOnFromTheLayerInS1) {
    const uint32_t b2 = bundle_on(2), b7 = bundle_on(7);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_SP] = sp - 16;
    kit::plant32(sp - 16, {0x51000000, 0x52000000, 0x53000000, 0});
    r[PSP_S0] = T;
    r[PSP_S1] = 5;
    r[PSP_S2] = 0;
    kit::call_log().clear();
    kit::call(0x00069298);
    EXPECT_EQ(first_args(gfx_display::CLEAR_LIST), (std::vector<uint32_t>{b7}));
    EXPECT_EQ(psp_read32(T + 4 * 7), 0u);
    EXPECT_EQ(psp_read32(T + 4 * 2), b2);
    EXPECT_EQ(r[PSP_SP], sp);
    EXPECT_EQ(r[PSP_S0], 0x51000000u);
    EXPECT_EQ(r[PSP_S1], 0x52000000u);
    EXPECT_EQ(r[PSP_S2], 0x53000000u);
}

// Events through the eight words of the game's table: every row pinned.
TEST_F(BundleLayers, EventsRunTheCasesTheEventTableNames) {
    kit::plant32(BD_EVENT_TABLE, {0x00069420, 0x00069428, 0x00069434, 0x0006943C, 0x00069448, 0x0006945C,
                                  0x00069464, 0x00069420,
                                  0x0006945C}); // the word after the table is no event
    const uint32_t b2 = bundle_on(2), b30 = bundle_on(30);
    struct Case {
        uint32_t event;
        size_t steps, draws, clears;
    };
    const Case cases[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 2, 0, 0}, {5, 0, 2, 0}, {6, 0, 0, 0},
                          {8, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0}, {0, 0, 0, 2}, {7, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        const kit::Preserved p = kit::preserved();
        kit::call(0x00069470, {T, c.event});
        psp_cpu.gpr[PSP_RA] = p.gpr[11];
        EXPECT_TRUE(kit::preserved() == p);
        EXPECT_EQ(calls(gfx_display::STEP_LIST).size(), c.steps);
        EXPECT_EQ(calls(gfx_display::DRAW_LIST).size(), c.draws);
        EXPECT_EQ(calls(gfx_display::CLEAR_LIST).size(), c.clears);
        if (c.draws) {
            EXPECT_EQ(first_args(gfx_display::DRAW_LIST), (std::vector<uint32_t>{b2, b30}));
        }
        if (c.steps) {
            EXPECT_EQ(first_args(gfx_display::STEP_LIST), (std::vector<uint32_t>{b2, b30}));
        }
    }
    EXPECT_EQ(psp_read32(T + 4 * 2), 0u); // event 0 released the layers
    EXPECT_EQ(live_blocks(), 0u);
}

// The load step steps every bundle, uploads except on layers 6 to 10, and
// is busy while any bundle still loads.
TEST_F(BundleLayers, TheLoadStepStepsEveryLayerWithItsUploadFlag) {
    EXPECT_EQ(kit::call(0x000699DC, {T}), 0u);
    Package pkg;
    pkg.elements.assign(2, Element{});
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    st().files["pkg/l.pkg"] = pkg.archive_bytes(graphics(1));
    const uint32_t layers[] = {5, 6, 10, 11, 0};
    for (uint32_t l : layers) kit::call(0x00063AEC, {bundle_on(l), str("pkg/l.pkg"), 0, 0x400, 0xFFFF});
    fm_frame();
    EXPECT_EQ(kit::call(0x000699DC, {T}), 1u); // parsed and read
    // Every bundle is stepped while others are still loading.
    for (uint32_t l : layers) EXPECT_EQ(state(psp_read32(T + 4 * l)), 1u) << l;
    // Until then, a bundle on layer 5 holds the rest back.
    psp_write8(shell::globals::HOLD_FLAGS, 2);
    EXPECT_EQ(kit::call(0x000699DC, {T}), 1u);
    psp_write8(shell::globals::HOLD_FLAGS, 0);
    EXPECT_EQ(kit::call(0x000699DC, {T}), 0u);
    for (uint32_t l : {0u, 5u, 6u, 7u, 10u, 11u}) {
        const uint32_t b = psp_read32(T + 4 * l);
        if (b) {
            EXPECT_EQ(psp_read8(b + GB_UPLOAD), l >= 6 && l <= 10 ? 0u : 1u) << l;
        }
    }
    EXPECT_EQ(st().uploads.size(), 3u);
}

// A bundle still loading on a later layer than loaded ones: the answer is
// 1, whatever v0 held when the step was entered.
TEST_F(BundleLayers, ALaterBundleStillLoadingKeepsTheLoadStepAtOne) {
    Package pkg;
    pkg.elements.assign(2, Element{});
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    st().files["pkg/l.pkg"] = pkg.archive_bytes(graphics(1));
    st().files["pkg/m.pkg"] = pkg.archive_bytes(graphics(1));
    kit::call(0x00063AEC, {bundle_on(0), str("pkg/l.pkg"), 0, 0x400, 0xFFFF});
    fm_frame();
    for (int i = 0; i < 8 && kit::call(0x000699DC, {T}) != 0; ++i) {}
    ASSERT_EQ(kit::call(0x000699DC, {T}), 0u);
    // The second package's request stays pending: no file-manager frame.
    kit::call(0x00063AEC, {bundle_on(11), str("pkg/m.pkg"), 0, 0x400, 0xFFFF});
    for (uint32_t v0 : {0u, 1u}) {
        psp_cpu.gpr[PSP_V0] = v0;
        EXPECT_EQ(kit::call(0x000699DC, {T}), 1u) << v0;
    }
}

TEST_F(BundleLayers, MovesTakeANewPoolObjectAndKeepTheLayerByte) {
    const uint32_t b22 = bundle_on(22), b11 = bundle_on(11), b39 = bundle_on(39);
    const uint32_t o0 = kit::call(0x00069A78, {T, 0, 22, 4, 9, 50, 0});
    EXPECT_EQ(o0, pool_a(0));
    EXPECT_EQ(psp_read8(o0 + gfx_display::display_object::LT_LAYER), 22u);
    const kit::FakeCall& ins = calls(gfx_display::CREATE_SCALED_OBJECT)[0];
    EXPECT_EQ(ins.args[0], b22);
    EXPECT_EQ(ins.args[1], 0u);
    EXPECT_EQ(ins.args[2], 4u);  // animation
    EXPECT_EQ(ins.args[3], 50u); // width scale
    EXPECT_EQ(ins.args[4], 0u);  // height scale
    EXPECT_EQ(ins.args[5], 9u);  // priority
    EXPECT_TRUE(calls(gfx_display::UNLINK_OBJECT).empty());
    const uint32_t o1 = kit::call(0x00069A78, {T, o0, 11, 1, 2, 3, 4});
    EXPECT_EQ(o1, pool_a(1));
    EXPECT_EQ(psp_read8(o1 + gfx_display::display_object::LT_LAYER), 11u);
    EXPECT_EQ(psp_read8(o0 + gfx_display::display_object::IN_USE), 0u);
    ASSERT_EQ(calls(gfx_display::UNLINK_OBJECT).size(), 1u);
    EXPECT_EQ(calls(gfx_display::UNLINK_OBJECT)[0].args[0], b22);
    EXPECT_EQ(calls(gfx_display::UNLINK_OBJECT)[0].args[1], o0);
    EXPECT_EQ(calls(gfx_display::CREATE_SCALED_OBJECT)[1].args[0], b11);
    EXPECT_EQ(calls(gfx_display::CREATE_SCALED_OBJECT)[1].args[1], o0);
    // Only the low 8 bits of the layer count.
    const uint32_t o2 = kit::call(0x00069A78, {T, 0, 0x127, 0, 0, 0, 0});
    EXPECT_EQ(calls(gfx_display::CREATE_SCALED_OBJECT)[2].args[0], b39);
    EXPECT_EQ(psp_read8(o2 + gfx_display::display_object::LT_LAYER), 39u);
}

// No bundle on the layer, or no free display object: 0, nothing written.
TEST_F(BundleLayers, AMoveWithoutBundleOrFreeObjectPlacesNothing) {
    bundle_on(4);
    const uint32_t before = bd_refusals(BD_REFUSE_MOVE);
    EXPECT_EQ(kit::call(0x00069A78, {T, 0, 5, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(kit::call(0x00069A78, {T, 0, 40, 0, 0, 0, 0}), 0u); // past the slots: pool memory
    EXPECT_EQ(bd_refusals(BD_REFUSE_LAYER), 1u);
    EXPECT_TRUE(calls(gfx_display::CREATE_SCALED_OBJECT).empty());
    for (uint32_t i = 0; i < LT_POOL_A_COUNT; ++i) psp_write8(pool_a(i) + gfx_display::display_object::IN_USE, 1);
    psp_write8(pool_a(383) + gfx_display::display_object::IN_USE, 0);
    EXPECT_EQ(kit::call(0x00069A78, {T, 0, 4, 0, 0, 0, 0}), pool_a(383)); // the last free one
    const std::vector<uint8_t> low = kit::bytes(0, 0x200);
    EXPECT_EQ(kit::call(0x00069A78, {T, 0, 4, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(kit::bytes(0, 0x200), low);
    EXPECT_EQ(bd_refusals(BD_REFUSE_MOVE), before + 3);
}

// ---- factories -----------------------------------------------------------------------------

struct BundleFactories : BundleLayers {
    void SetUp() override {
        BundleLayers::SetUp();
        for (uint32_t g = 0; g < 5; ++g)
            psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOTS + 4 * g, 0xA0 + g);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT_KEYS, 0xA6);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT1_KEY, 0xA7);
        kit::fake(data_tables::PLAY_FILE_SLOT, 0, [] {
            psp_cpu.gpr[PSP_V0] = psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOTS +
                                             4 * (arg(PSP_A1) & 0xFF));
        });
        kit::fake(data_tables::RECORD_SET_HAS_KEY, 0, [] {
            const uint32_t col = arg(PSP_A1), key = arg(PSP_A2);
            psp_cpu.gpr[PSP_V0] = (col == 2 && key == 0x222) || (col == 3 && key == 0x333);
        });
        kit::fake(data_tables::TABLE26_TEXT, 0, [this] { psp_cpu.gpr[PSP_V0] = name_by_key; });
        kit::fake(data_tables::PLAY_NAME, 0, [this] { psp_cpu.gpr[PSP_V0] = arg(PSP_A1) == 0 ? list0 : list1; });
        name_by_key = str("by_key.pkg");
        list0 = str("list0.pkg");
        list1 = str("list1.pkg");
    }
    uint32_t name_by_key = 0, list0 = 0, list1 = 0;
    // The open that the factory's load made: operation, archive key (or 0), name.
    struct Open {
        uint32_t op, archive, name;
    };
    Open last_open() {
        for (uint32_t a : {files_manager::OPEN_PLAIN_MEMBER, files_manager::OPEN_MEMBER_SECOND_FORM,
                           files_manager::OPEN_PLAIN}) {
            const auto& c = calls(a);
            if (!c.empty()) return {a, a == files_manager::OPEN_PLAIN ? 0 : c.back().args[2], c.back().args[1]};
        }
        return {0, 0, 0};
    }
};

TEST_F(BundleFactories, BundleCreatePicksTheArchiveOfTheLayersGroup) {
    struct Case {
        uint32_t layer, archive;
    };
    const Case cases[] = {{0, 0xA2}, {3, 0xA2}, {37, 0xA2}, {39, 0xA2}, {4, 0xA3}, {5, 0xA3}, {11, 0xA3},
                          {24, 0xA3}, {36, 0xA3}, {6, 0xA4}, {8, 0xA4}, {10, 0xA4}, {0x105, 0xA3}, {40, 0xA0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        setup();
        SetUp();
        const uint32_t name = str("member.pkg");
        const uint32_t table_words = c.layer & 0xFF;
        kit::call(0x000695A4, {T, name, c.layer});
        if (table_words < LT_LAYERS) {
            const uint32_t b = psp_read32(T + 4 * table_words);
            ASSERT_NE(b, 0u);
            EXPECT_EQ(st().blocks.at(b).arena, 0x8001u);
            EXPECT_EQ(psp_read16(b + GB_REQ_ARENA), 0x400u);
            EXPECT_EQ(psp_read16(b + GB_ARENA), 0x8001u);
            EXPECT_EQ(psp_read32(b + GB_DEPTH), 0u);
            const Open o = last_open();
            EXPECT_EQ(o.op, files_manager::OPEN_PLAIN_MEMBER);
            EXPECT_EQ(o.archive, c.archive);
            EXPECT_EQ(o.name, name);
        } else {
            // No such layer: the group's key is read, nothing else is done.
            EXPECT_EQ(last_open().op, 0u);
            EXPECT_EQ(bd_refusals(BD_REFUSE_LAYER), 1u);
            EXPECT_EQ(psp_read32(pool_a(0)), 0u);
        }
        EXPECT_EQ(calls(data_tables::PLAY_FILE_SLOT)[0].args[1], c.layer == 40 ? 0u : (c.archive - 0xA0));
        EXPECT_EQ(st().arena_stack.size(), 1u);
    }
}

TEST_F(BundleFactories, BundleCreateByKeyFindsArchiveAndNameInTheDatabase) {
    struct Case {
        const char* name;
        uint32_t layer, key;
        uint32_t op, archive;
        int name_from; // 0 by key, 1 list 0, 2 list 1
    };
    const Case cases[] = {
        {"ordinary, layer 9", 9, 0x111, files_manager::OPEN_PLAIN_MEMBER, 0xA4, 0},
        {"ordinary, layer 12", 12, 0x111, files_manager::OPEN_PLAIN_MEMBER, 0xA0, 0},
        {"ordinary, layer 6", 6, 0x111, files_manager::OPEN_PLAIN_MEMBER, 0xA4, 0},
        {"ordinary, layer 5", 5, 0x111, files_manager::OPEN_PLAIN_MEMBER, 0xA0, 0},
        {"ordinary, layer 11", 11, 0x111, files_manager::OPEN_PLAIN_MEMBER, 0xA0, 0},
        {"column 2, layer 6", 6, 0x222, files_manager::OPEN_MEMBER_SECOND_FORM, 0xA6, 1},
        {"column 3, layer 7", 7, 0x333, files_manager::OPEN_MEMBER_SECOND_FORM, 0xA7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup();
        SetUp();
        kit::call(0x00069728, {T, c.key, c.layer});
        const Open o = last_open();
        EXPECT_EQ(o.op, c.op);
        EXPECT_EQ(o.archive, c.archive);
        EXPECT_EQ(o.name, c.name_from == 0 ? name_by_key : c.name_from == 1 ? list0 : list1);
        if (c.name_from) {
            ASSERT_EQ(calls(data_tables::PLAY_NAME).size(), 1u);
            EXPECT_EQ(calls(data_tables::PLAY_NAME)[0].args[2], c.key);
            EXPECT_EQ(calls(files_manager::OPEN_MEMBER_SECOND_FORM)[0].args[3], 0x400u);
        }
        EXPECT_EQ(calls(data_tables::RECORD_SET_HAS_KEY)[0].args[1], 2u);
    }
}

// A special key on another layer opens nothing: the load ends as a
// missing package on its first step.
TEST_F(BundleFactories, ASpecialKeyOnAnotherLayerEndsAsAMissingPackage) {
    const uint32_t before = bd_refusals(BD_REFUSE_NO_PATH);
    kit::call(0x00069728, {T, 0x333, 12});
    EXPECT_EQ(last_open().op, 0u);
    const uint32_t b = psp_read32(T + 4 * 12);
    EXPECT_EQ(psp_read32(b + GB_KEY), 0u);
    EXPECT_EQ(bd_refusals(BD_REFUSE_NO_PATH), before + 1);
    EXPECT_EQ(kit::call(0x000699DC, {T}), 0u);
    EXPECT_EQ(state(b), 2u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG), 1u);
}

TEST_F(BundleFactories, BundleCreatePairOpensByNameOrAsAMember) {
    const uint32_t name = str("pair.pkg");
    kit::call(0x0006948C, {T, name, 0, 0});
    EXPECT_EQ(last_open().op, files_manager::OPEN_PLAIN);
    EXPECT_EQ(calls(files_manager::OPEN_PLAIN)[0].args[2], 0xFFFFu);
    kit::call(0x0006948C, {T, name, 1, 0xBEEF});
    EXPECT_EQ(calls(files_manager::OPEN_PLAIN_MEMBER)[0].args[2], 0xBEEFu);
    EXPECT_EQ(calls(files_manager::OPEN_PLAIN_MEMBER)[0].args[3], 0xFFFFu);
    EXPECT_EQ(psp_read16(psp_read32(T + 4) + GB_ARENA), 0xFFFFu);
}

// Replacing a layer's bundle clears its list, releases and deletes it
// first; the arena stack is back where it was; no room leaves the slot 0
// and starts no load.
TEST_F(BundleFactories, AFactoryReplacesTheLayersBundleAndRefusesWithoutRoom) {
    kit::call(0x000695A4, {T, str("one.pkg"), 8});
    const uint32_t first = psp_read32(T + 4 * 8);
    kit::call_log().clear();
    kit::call(0x000695A4, {T, str("two.pkg"), 8});
    const uint32_t second = psp_read32(T + 4 * 8);
    EXPECT_EQ(st().blocks.count(first), 0u);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(calls(gfx_display::CLEAR_LIST)[0].args[0], first);
    const auto& log = kit::call_log();
    const auto clear = std::find(log.begin(), log.end(), gfx_display::CLEAR_LIST);
    const auto alloc = std::find(log.begin(), log.end(), sys::HEAP_ALLOC);
    EXPECT_LT(clear - log.begin(), alloc - log.begin());
    EXPECT_EQ(st().arena_stack.size(), 1u);
    // No room for the bundle.
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
    st().refuse_size[GB_SIZE] = 3;
    const uint32_t before = bd_refusals(BD_REFUSE_BUNDLE);
    EXPECT_EQ(kit::call(0x000695A4, {T, str("three.pkg"), 8}), 0u);
    EXPECT_EQ(kit::call(0x0006948C, {T, str("three.pkg"), 9, 0}), 0u);
    EXPECT_EQ(kit::call(0x00069728, {T, 0x111, 10}), 0u);
    EXPECT_EQ(bd_refusals(BD_REFUSE_BUNDLE), before + 3);
    EXPECT_EQ(psp_read32(T + 4 * 8) | psp_read32(T + 4 * 9) | psp_read32(T + 4 * 10), 0u);
    EXPECT_EQ(last_open().op, 0u);
    EXPECT_EQ(st().arena_stack.size(), 1u);
    EXPECT_EQ(live_blocks(), 0u);
}

} // namespace
