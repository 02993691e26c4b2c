// Opcodes 179-184, 197, 198 and 230-232: the multiplayer actors, the party
// avatar and map events, the cells of the saved party maps, the camera and
// the map menus, each acting only in its own scene.
#include "ext_kit.h"
#include "guest/multiplayer/scene/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"

namespace {

using namespace xk;

using CommandsScene = Ext;

// The widths differ by opcode, and values with a high bit show it. 179 keeps only the low byte of
// its first operand, so 0x10113 arrives as 0x13, and hands 0xFFFF and 0x8000 on unsigned. 180
// takes its first whole as 0x105 but sign-extends the other two, so 0x8000 becomes 0xFFFF8000. 181
// with an operand count of 2 passes 0xFFFFFFFF for the third, although its field still holds 5;
// with 3 it passes 5, or 0x113 from the global. 182 leaves both halves unsigned.
TEST_F(CommandsScene, ActorCommandsPassTheirOperandsCutToTheirWidths) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 7, 0x10113);
    const struct {
        uint32_t opcode;
        std::vector<F> fields;
        int count;
        Want want;
    } rows[] = {
        {179, {{8, 2, glob(7)}, {10, 2, imm(300)}, {12, 2, imm(0xFFFF)}, {14, 2, imm(0x8000)}, {16, 2, imm(9)}}, -1,
         {multiplayer_scene::SET_PLACEMENT, {kMp, 0x13, 300, 0xFFFF, 0x8000, 9}}},
        {180, {{8, 2, imm(0x105)}, {10, 2, imm(0xFFFF)}, {12, 2, imm(0x8000)}}, -1,
         {multiplayer_scene::PLACE_ACTORS, {kMp, 0x105, 0xFFFFFFFF, 0xFFFF8000}}},
        {181, {{8, 2, imm(7)}, {10, 2, imm(0xFFFE)}, {12, 2, imm(5)}}, 2,
         {multiplayer_scene::ANIMATE_ACTORS, {kMp, 7, 0xFFFFFFFE, 0xFFFFFFFF}}},
        {181, {{8, 2, imm(7)}, {10, 2, imm(3)}, {12, 2, imm(5)}}, 3,
         {multiplayer_scene::ANIMATE_ACTORS, {kMp, 7, 3, 5}}},
        {181, {{8, 2, imm(7)}, {10, 2, imm(3)}, {12, 2, glob(7)}}, 3,
         {multiplayer_scene::ANIMATE_ACTORS, {kMp, 7, 3, 0x113}}},
        {182, {{8, 2, imm(1)}, {10, 2, imm(0xFFFF)}, {12, 2, imm(0x8000)}}, -1,
         {multiplayer_scene::WALK_ACTORS, {kMp, 1, 0xFFFF, 0x8000}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << r.opcode << " count " << r.count);
        EXPECT_EQ(run_op(r.opcode, 20, r.fields, r.count), 0u);
        expect_calls({r.want});
        if (r.opcode == 181 && r.count == 2) {
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_0 + 4 * 7), 0x10113u);
        }
    }
}

// Both commands start from the party scene but stop at different objects: 183 calls on the
// controller, 184 on the map object. The same 0xFFFF operand is sign-extended to 0xFFFFFFFF for
// 183 and stays 0xFFFF for 184.
TEST_F(CommandsScene, PartyMapCommandsFollowTheSceneChain) {
    in_scene(shell::scene_holder::ID_PARTY_MAP);
    EXPECT_EQ(run_op(183, 12, {{8, 2, imm(102)}, {10, 2, imm(0xFFFF)}}), 0u);
    expect_calls({{partymap_control::SCRIPT_OBJECT_COMMAND, {kController, 102, 0xFFFFFFFF}}});
    EXPECT_EQ(run_op(184, 16, {{8, 2, imm(0x1234)}, {10, 2, imm(0xFFFF)}, {12, 2, imm(4)}}), 0u);
    expect_calls({{partymap_objects::RELOCATE_SCRIPT_EVENT, {kMapObject, 0x1234, 0xFFFF, 4}}});
}

// Every scene command in the wrong scene, or with a 0 in its chain, fetches
// its operands and calls nothing.
TEST_F(CommandsScene, SceneCommandsOutsideTheirSceneDoNothing) {
    const std::vector<F> three = {{8, 2, imm(1)}, {10, 2, imm(2)}, {12, 2, imm(3)}};
    for (uint32_t scene : {0u, shell::scene_holder::ID_PARTY_MAP, 4u})
        for (uint32_t opcode : {179u, 180u, 181u, 182u}) {
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << " scene " << scene);
            in_scene(scene);
            // The refusal count keeps growing through both loops, so each pass compares with the
            // value read just before it.
            const uint32_t before = refusals(SC_REFUSE_SCENE);
            EXPECT_EQ(run_op(opcode, 20, three), 0u);
            EXPECT_TRUE(g_log.empty());
            EXPECT_EQ(refusals(SC_REFUSE_SCENE), before + 1);
        }
    for (uint32_t opcode : {183u, 184u}) {
        in_scene(shell::scene_holder::ID_MULTIPLAYER);
        psp_write32(shell::globals::CURRENT_SCENE, kParty); // the chain is whole; the id decides
        EXPECT_EQ(run_op(opcode, 16, three), 0u);
        EXPECT_TRUE(g_log.empty());
        in_scene(shell::scene_holder::ID_PARTY_MAP);
        for (auto [object, field] : {std::pair<uint32_t, uint32_t>{kParty, partymap_control::party_map_scene::MANAGER},
                                     {kPartyManager, partymap_control::manager::CONTROLLER}}) {
            // One link is zeroed at a time and put back afterwards, so the second pass fails on
            // the controller link alone and not on a manager still missing from the first.
            const uint32_t keep = psp_read32(object + field);
            psp_write32(object + field, 0);
            EXPECT_EQ(run_op(opcode, 16, three), 0u);
            EXPECT_TRUE(g_log.empty()) << opcode;
            psp_write32(object + field, keep);
        }
    }
    in_scene(shell::scene_holder::ID_PARTY_MAP);
    // The map object hangs off the controller, one link further than 183 goes. With only this link
    // 0, 184 has nothing to call on while 183 still gets through.
    psp_write32(kController + partymap_control::party_controller::MAP, 0);
    EXPECT_EQ(run_op(184, 16, three), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(run_op(183, 16, three), 0u); // 183 needs no map object
    EXPECT_EQ(callees(), (std::vector<uint32_t>{partymap_control::SCRIPT_OBJECT_COMMAND}));
}

// ---- party-map cells ----------------------------------------------------------------------

uint32_t map_at(uint32_t m) {
    // Records lie back to back. Within one, the 16-bit width is at +4 and the cells start at +8,
    // four bytes each, with the value these commands use in the upper half at +2. Cell (x, y) has
    // index y * width + x.
    return data_progress::globals::MAP_RECORDS + data_progress::progress_model::PARTY_MAP_SIZE * m;
}

TEST_F(CommandsScene, CellReadAtTheRowMajorAddressUnsigned) {
    psp_write16(map_at(2) + 4, 20);
    // Written out in numbers, this address does not lean on map_at: 32784 is two records of 8 + 4
    // * 4096 bytes, which leads to map 2, and x 3, y 1 at width 20 gives cell 1 * 20 + 3 = 23. The
    // value 0xFFFF must come back as 65535, not as -1.
    psp_write16(0x1343B8 + 32784 + 8 + 4 * 23 + 2, 0xFFFF);
    psp_write16(0x1343B8 + 32784 + 8 + 4 * 23, 0x1111); // the cell's other half
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 5, 0x102); // low byte 2
    EXPECT_EQ(run_op(197, 12, {{8, 1, glob(10)}, {9, 1, glob(5)}, {10, 1, imm(3)}, {11, 1, imm(1)}}), 0u);
    EXPECT_EQ(global(10), 65535u);
    // Map 5 is the last; its cell 4095 the last of the map.
    psp_write16(map_at(5) + 4, 64);
    // At width 64, x 63 and y 63 give 63 * 64 + 63 = 4095.
    psp_write16(map_at(5) + 8 + 4 * 4095 + 2, 0x4242);
    EXPECT_EQ(run_op(197, 12, {{8, 1, glob(10)}, {9, 1, imm(5)}, {10, 1, imm(63)}, {11, 1, imm(63)}}), 0u);
    EXPECT_EQ(global(10), 0x4242u);
    // Outside: map 6, or a cell past 4,096: read as 0.
    for (auto [m, x, y] : {std::tuple{6u, 0u, 0u}, {0xFFu, 0u, 0u}, {5u, 0u, 64u}, {5u, 0xFFu, 0xFFu}}) {
        // The destination global is filled with a pattern first, so the 0 found afterwards must
        // have been stored by the command and not just left there. With map 5 still 64 wide, x 0
        // and y 64 give 4096, the first index outside.
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 10, 0xD0D0D0D0);
        const uint32_t before = refusals(SC_REFUSE_CELL);
        EXPECT_EQ(run_op(197, 12, {{8, 1, glob(10)}, {9, 1, imm(m)}, {10, 1, imm(x)}, {11, 1, imm(y)}}), 0u);
        EXPECT_EQ(global(10), 0u) << m << " " << x << " " << y;
        EXPECT_EQ(refusals(SC_REFUSE_CELL), before + 1);
    }
}

// The saved cell is written whatever the scene, but the view is told only when the scene is the
// party map and the written map equals RESUME_MAP. The view call carries x, y, the new value and
// the old one, so the old value has to be read before the cell is overwritten.
TEST_F(CommandsScene, CellWriteUpdatesTheViewOnlyForTheMapInUse) {
    psp_write16(map_at(1) + 4, 10);
    // The operands x 3 and y 2 at width 10 give cell 23 of map 1.
    const uint32_t cell = map_at(1) + 8 + 4 * (2 * 10 + 3) + 2;
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 40001);
    const std::vector<F> f = {{8, 2, glob(3)}, {10, 1, imm(1)}, {11, 1, imm(3)}, {12, 1, imm(2)}};
    struct Row {
        uint32_t scene, in_use;
        bool view;
    };
    for (const Row r :
         {Row{shell::scene_holder::ID_PARTY_MAP, 1, true}, Row{shell::scene_holder::ID_PARTY_MAP, 0, false},
          Row{shell::scene_holder::ID_MULTIPLAYER, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "scene " << r.scene << " in use " << r.in_use);
        in_scene(r.scene);
        psp_write32(shell::globals::CURRENT_SCENE, kParty); // the chain is whole; the id decides
        psp_write8(data_progress::globals::RESUME_MAP, r.in_use);
        // Each row starts from 777 again, which shows that the write happened in that row and
        // gives the view call a known old value.
        psp_write16(cell, 777);
        EXPECT_EQ(run_op(198, 14, f), 0u);
        EXPECT_EQ(psp_read16(cell), 40001u);
        if (r.view) {
            expect_calls({{partymap_view::APPLY_CELL_CHANGE, {kMapObject, 3, 2, 40001, 777}}});
        } else {
            EXPECT_TRUE(g_log.empty());
        }
    }
    // The same value again still updates the view.
    in_scene(shell::scene_holder::ID_PARTY_MAP);
    psp_write8(data_progress::globals::RESUME_MAP, 1);
    EXPECT_EQ(run_op(198, 14, f), 0u);
    // The last row of the loop left 40001 in the cell, so old and new are equal here and the call
    // must still be made.
    expect_calls({{partymap_view::APPLY_CELL_CHANGE, {kMapObject, 3, 2, 40001, 40001}}});
    // Outside the maps: nothing written, no view.
    psp_write16(map_at(0) + 4, 100);
    kit::fill(map_at(0), data_progress::progress_model::PARTY_MAP_SIZE * 6, 0xEE);
    // The fill also covers the header, so the width has to be set after it.
    psp_write16(map_at(0) + 4, 100);
    // Map 0 is made the map in use while the scene is still the party map, so a refused write to
    // it must also hold back a view update that would otherwise be due.
    psp_write8(data_progress::globals::RESUME_MAP, 0);
    const auto before = kit::bytes(map_at(0), data_progress::progress_model::PARTY_MAP_SIZE * 6 + 8);
    EXPECT_EQ(run_op(198, 14, {{8, 2, imm(5)}, {10, 1, imm(6)}, {11, 1, imm(0)}, {12, 1, imm(0)}}), 0u);
    // x 96 is inside a row of 100; it is the index that is refused, 40 * 100 + 96 = 4096. One
    // column less gives 4095, which the last run below writes.
    EXPECT_EQ(run_op(198, 14, {{8, 2, imm(5)}, {10, 1, imm(0)}, {11, 1, imm(96)}, {12, 1, imm(40)}}), 0u);
    EXPECT_EQ(kit::bytes(map_at(0), data_progress::progress_model::PARTY_MAP_SIZE * 6 + 8), before);
    EXPECT_TRUE(g_log.empty());
    // The last cell in range is written.
    EXPECT_EQ(run_op(198, 14, {{8, 2, imm(5)}, {10, 1, imm(0)}, {11, 1, imm(95)}, {12, 1, imm(40)}}), 0u);
    EXPECT_EQ(psp_read16(map_at(0) + 8 + 4 * 4095 + 2), 5u);
}

// ---- camera and map menus -------------------------------------------------------------------

TEST_F(CommandsScene, CameraFollowsAnActorOrAPoint) {
    // Only the low 16 bits, 0x8000, count as a coordinate, and they are read as signed: -32768.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x18000);
    // Script actor numbers start at 1 and the scene stores the number less one, so 1 to 18 become
    // 0 to 17. The third pair is masked to 2 when the operand is built and gives index 1.
    for (auto [n, index] : {std::pair{1u, 0u}, {18u, 17u}, {0x10002u, 1u}}) {
        // Mode 9 is a marker that makes the 0 checked below the command's own write.
        psp_write8(kMp + multiplayer_scene::multiplayer_scene::CAMERA_MODE, 9);
        EXPECT_EQ(run_op(230, 10, {{8, 2, imm(n & 0xFFFF)}}), 0u);
        EXPECT_EQ(psp_read8(kMp + multiplayer_scene::multiplayer_scene::CAMERA_MODE), 0u);
        EXPECT_EQ(psp_read8(kMp + multiplayer_scene::multiplayer_scene::CAMERA_ACTOR), index);
    }
    // Coordinates are signed 16-bit numbers stored as floats, so 0xFFD8 becomes -40.0. The checks
    // compare the bit patterns of the floats.
    EXPECT_EQ(run_op(231, 12, {{8, 2, imm(0xFFD8)}, {10, 2, imm(100)}}), 0u);
    EXPECT_EQ(psp_read8(kMp + multiplayer_scene::multiplayer_scene::CAMERA_MODE), 1u);
    EXPECT_EQ(psp_read32(kMp + multiplayer_scene::multiplayer_scene::POINT_X), f2u(-40.0f));
    EXPECT_EQ(psp_read32(kMp + multiplayer_scene::multiplayer_scene::POINT_Y), f2u(100.0f));
    EXPECT_EQ(run_op(231, 12, {{8, 2, glob(2)}, {10, 2, imm(7)}}), 0u);
    EXPECT_EQ(psp_read32(kMp + multiplayer_scene::multiplayer_scene::POINT_X), f2u(-32768.0f));
    EXPECT_EQ(psp_read32(kMp + multiplayer_scene::multiplayer_scene::POINT_Y), f2u(7.0f));
    // Follow after point mode keeps the point.
    EXPECT_EQ(run_op(230, 10, {{8, 2, imm(3)}}), 0u);
    EXPECT_EQ(psp_read8(kMp + multiplayer_scene::multiplayer_scene::CAMERA_MODE), 0u);
    EXPECT_EQ(psp_read32(kMp + multiplayer_scene::multiplayer_scene::POINT_X), f2u(-32768.0f));
    // Actor numbers 0 and 19, and either command in another scene, change nothing.
    const auto scene_bytes = [] { return kit::bytes(kMp + multiplayer_scene::multiplayer_scene::CAMERA_MODE, 12); };
    // The snapshot is taken while the camera follows actor index 2 with the old point kept.
    const auto before = scene_bytes();
    EXPECT_EQ(run_op(230, 10, {{8, 2, imm(0)}}), 0u);
    EXPECT_EQ(run_op(230, 10, {{8, 2, imm(19)}}), 0u);
    EXPECT_EQ(refusals(SC_REFUSE_ACTOR), 2u);
    // The operands of the next two runs would be valid in the multiplayer scene, so only the scene
    // id can stop them.
    in_scene(4);
    EXPECT_EQ(run_op(230, 10, {{8, 2, imm(2)}}), 0u);
    EXPECT_EQ(run_op(231, 12, {{8, 2, imm(1)}, {10, 2, imm(1)}}), 0u);
    EXPECT_EQ(scene_bytes(), before);
}

// The scene id picks which menu gets the call, and the operand is cut to one byte and then reduced
// to 0 or 1. Thus 0x80 shows the menu as 1 does, while 256 from the global has a zero low byte and
// hides it.
TEST_F(CommandsScene, MapMenuShownOrHiddenInItsScene) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 4, 256);
    const struct {
        uint32_t scene;
        Opnd v;
        uint32_t menu, flag;
    } rows[] = {
        {shell::scene_holder::ID_MULTIPLAYER, imm(0), kMpMenu, 0},
        {shell::scene_holder::ID_MULTIPLAYER, imm(1), kMpMenu, 1},
        {shell::scene_holder::ID_MULTIPLAYER, glob(4), kMpMenu, 0},
        {shell::scene_holder::ID_MULTIPLAYER, imm(0x80), kMpMenu, 1},
        {shell::scene_holder::ID_PARTY_MAP, imm(1), kPartyMenu, 1},
        {shell::scene_holder::ID_PARTY_MAP, imm(0), kPartyMenu, 0},
    };
    for (const auto& r : rows) {
        in_scene(r.scene);
        EXPECT_EQ(run_op(232, 10, {{8, 1, r.v}}), 0u);
        expect_calls({{partymap_objects::MENU_SET_VISIBLE, {r.menu, r.flag}}});
    }
    for (uint32_t id : {0u, 2u, 4u, 6u}) {
        in_scene(id);
        EXPECT_EQ(run_op(232, 10, {{8, 1, imm(1)}}), 0u);
        EXPECT_TRUE(g_log.empty()) << id;
    }
    // No menu yet: nothing called.
    in_scene(shell::scene_holder::ID_MULTIPLAYER);
    psp_write32(kMp + multiplayer_scene::multiplayer_scene::MAP_MENU, 0);
    EXPECT_EQ(run_op(232, 10, {{8, 1, imm(1)}}), 0u);
    in_scene(shell::scene_holder::ID_PARTY_MAP);
    psp_write32(kPartyManager + partymap_control::manager::MENU, 0);
    EXPECT_EQ(run_op(232, 10, {{8, 1, imm(1)}}), 0u);
    // A missing manager is handled like a missing menu: the chain ends early and nothing is
    // called.
    psp_write32(kParty + partymap_control::party_map_scene::MANAGER, 0);
    EXPECT_EQ(run_op(232, 10, {{8, 1, imm(1)}}), 0u);
    EXPECT_TRUE(g_log.empty());
    // The three refusals are the multiplayer menu at 0, the party menu at 0 and the party manager
    // at 0. The four runs in other scenes above are not counted here.
    EXPECT_EQ(refusals(SC_REFUSE_MAP_MENU), 3u);
}

} // namespace
