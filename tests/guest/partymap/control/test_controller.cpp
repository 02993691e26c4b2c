// The party controller: construction, set-up, release and deletion, the
// step start with its cue, and the per-frame update and draw.
#include "control_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace ck;
using namespace pmc;

namespace {

// Guest routines are called by address on the planted controller, then judged by the order and
// arguments of the recorded calls and by the words left in guest memory. The log, the controller
// block and the guard counts carry over from call to call within a test. Table-driven tests
// therefore clear the log for each row, replant the block where a row needs a fresh one, and
// compare guard counts with a value taken just before the call. Set-up, release and step start are
// also given missing members, repeated calls or positions off the map, where the routine must skip
// work rather than use a bad address.
struct Controller : ControlTest {};

TEST_F(Controller, ConstructorClearsFlagsMembersAndCounters) {
    // Watches the whole block, so a store outside the ranges passed to only() fails the test. The
    // 12 bytes from BG cover the background, map object and avatar slots; the UI_LAYERS slot lies
    // outside them and must keep its value.
    const kit::Untouched u(kCtrl, CTRL_SIZE);
    EXPECT_EQ(rk::call(0x9CF30, {kCtrl}), kCtrl);
    // Everything else is the set-up's or the loader's.
    EXPECT_TRUE(u.only({{FLAGS, 4}, {LAST_VCOUNT, 8}, {BG, 12}}));
    // Only the flags word is cleared through the helper; the other zeros are stored without a
    // recorded call.
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{inlined::STORE_ZERO_WORD}));
    EXPECT_EQ(rk::g_log[0].args[0], kCtrl + FLAGS);
    for (uint32_t off : {FLAGS, LAST_VCOUNT, BUMP_COOLDOWN, BG, MAP_OBJ, P2}) EXPECT_EQ(psp_read32(kCtrl + off), 0u) << off;
}

TEST_F(Controller, SetUpMakesFourMembersInOrder) {
    kit::fill(kCtrl, CTRL_SIZE, 0);
    kit::call(0x9CF30, {kCtrl});
    rk::g_log.clear();
    const kit::Untouched u(kCtrl, CTRL_SIZE, {{FLAGS, 4}, {UI_LAYERS, 16}});
    // The arguments are wider than what is kept. The map number 0x103 is cut to its low byte, 3,
    // and the coordinates are read as signed bytes: 0x1FE becomes 0xFE, which is -2.
    rk::call(0x9D05C, {kCtrl, 0x103, 0x1FE, 5, kMapKey, 0x4444});
    // The map number byte, the position, the file key, the flags and the four members.
    EXPECT_TRUE(u.only({{MAP_ID, 1}, {POS_X, 8}, {MAP_FILE_KEY, 8}, {UI_LAYERS, 16}}));
    EXPECT_EQ(f32(kCtrl + POS_X), -2.0f);
    EXPECT_EQ(f32(kCtrl + POS_Y), 5.0f);
    EXPECT_EQ(psp_read8(kCtrl + MAP_ID), 3u);
    EXPECT_EQ(psp_read32(kCtrl + MAP_FILE_KEY), kMapKey);
    EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x1u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{sys::HEAP_ALLOC, partymap_view::BACKGROUND_CONSTRUCT, partymap_view::BACKGROUND_SELECT, sys::HEAP_ALLOC, partymap_view::MAP_CONSTRUCT, sys::HEAP_ALLOC,
                                                    ui_layers::INIT, ui_layers::ALLOC_TABLES, sys::HEAP_ALLOC,
                                                    partymap_objects::AVATAR_CONSTRUCT, inlined::SET_FLAGS32,
                                                    inlined::SET_FLAGS32}));
    // Sizes and slots are listed in the order of creation, which is not the order in memory: the
    // layers are made third but sit in the first slot.
    const auto allocs = rk::calls_to(sys::HEAP_ALLOC);
    const uint32_t sizes[4] = {52, 0x2834, 0x301C, 196};
    const uint32_t slots[4] = {BG, MAP_OBJ, UI_LAYERS, P2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(allocs[i].args[0], sys::globals::HEAP);
        EXPECT_EQ(allocs[i].args[1], sizes[i]);
        EXPECT_EQ(allocs[i].args[2], 0u);
        EXPECT_NE(psp_read32(kCtrl + slots[i]), 0u);
    }
    const auto sel = rk::calls_to(partymap_view::BACKGROUND_SELECT)[0];
    EXPECT_EQ(sel.args[0], psp_read32(kCtrl + BG));
    // The background is selected with the map number already cut to 3, not with the 0x103 passed
    // in; the last set-up argument goes through whole.
    EXPECT_EQ(sel.args[1], 3u);
    EXPECT_EQ(sel.args[2], 0x4444u);
    const auto tables = rk::calls_to(ui_layers::ALLOC_TABLES)[0];
    EXPECT_EQ(tables.args[0], psp_read32(kCtrl + UI_LAYERS));
    EXPECT_EQ(tables.args[1], 3u);
    EXPECT_EQ(tables.args[2], 50u);
    // Bit 0x1 is set first and bit 0x2 cleared after it, which leaves the flags at the 0x1 checked
    // above.
    const auto bits = rk::calls_to(inlined::SET_FLAGS32);
    EXPECT_EQ(bits[0].args[1], 0x1u);
    EXPECT_EQ(bits[0].args[2], 1u);
    EXPECT_EQ(bits[1].args[1], 0x2u);
    EXPECT_EQ(bits[1].args[2], 0u);
    // The ends of the signed byte range: 0x180 is cut to 0x80, giving -128, and 0x7F stays 127.
    rk::call(0x9D05C, {kCtrl, 0, 0x180, 0x7F, kMapKey, 0});
    EXPECT_EQ(f32(kCtrl + POS_X), -128.0f);
    EXPECT_EQ(f32(kCtrl + POS_Y), 127.0f);
}

// A member that could not be allocated stays 0 and the calls needing it are
// skipped; the others are made as usual.
TEST_F(Controller, SetUpSkipsWhatAFailedAllocationNeeds) {
    struct Row {
        uint32_t refused;
        std::vector<uint32_t> calls;
    };
    // A row names the refused member by its allocation size, which works because the four sizes
    // differ. The expected list still has all four allocation attempts, since a failure does not
    // stop the later members.
    for (const Row& row : {Row{52,
                               {sys::HEAP_ALLOC, sys::HEAP_ALLOC, partymap_view::MAP_CONSTRUCT, sys::HEAP_ALLOC, ui_layers::INIT, ui_layers::ALLOC_TABLES, sys::HEAP_ALLOC,
                                    partymap_objects::AVATAR_CONSTRUCT, inlined::SET_FLAGS32, inlined::SET_FLAGS32}},
                           Row{0x301C,
                               {sys::HEAP_ALLOC, partymap_view::BACKGROUND_CONSTRUCT, partymap_view::BACKGROUND_SELECT, sys::HEAP_ALLOC, partymap_view::MAP_CONSTRUCT, sys::HEAP_ALLOC, sys::HEAP_ALLOC,
                                        partymap_objects::AVATAR_CONSTRUCT, inlined::SET_FLAGS32,
                                        inlined::SET_FLAGS32}},
                           Row{196,
                               {sys::HEAP_ALLOC, partymap_view::BACKGROUND_CONSTRUCT, partymap_view::BACKGROUND_SELECT, sys::HEAP_ALLOC, partymap_view::MAP_CONSTRUCT, sys::HEAP_ALLOC, ui_layers::INIT,
                                     ui_layers::ALLOC_TABLES, sys::HEAP_ALLOC, inlined::SET_FLAGS32,
                                     inlined::SET_FLAGS32}}}) {
        rk::g_log.clear();
        const uint32_t refused = row.refused;
        // The size is captured by value because the predicate sits in a global that outlives this
        // row.
        rk::g_alloc_ok = [refused](uint32_t size) { return size != refused; };
        const uint32_t before = guard_count(GUARD_NO_MEMBER);
        rk::call(0x9D05C, {kCtrl, 1, 0, 0, kMapKey, 0});
        EXPECT_EQ(rk::callees(), row.calls) << refused;
        // Turns the refused size back into the slot that must read 0; the remaining case, 0x301C,
        // is the layers.
        const uint32_t slot = refused == 52 ? BG : refused == 196 ? P2 : UI_LAYERS;
        EXPECT_EQ(psp_read32(kCtrl + slot), 0u);
        EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x1u);
        // Skipping a constructor is not counted, but skipping the call that follows it is. The
        // background has its select and the layers have their table allocation, one count each;
        // the avatar has no further call, so its failure adds none.
        EXPECT_EQ(guard_count(GUARD_NO_MEMBER), before + (refused == 196 ? 0u : 1u));
    }
}

TEST_F(Controller, ReleaseDeletesMembersAndSkipsZeros) {
    // With no avatar the release must go straight from the map object to the layers, without
    // reading a vtable through address 0.
    kit::plant32(kCtrl + P2, {0});
    rk::call(0x9CF70, {kCtrl});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::BACKGROUND_DELETE, partymap_view::MAP_DELETE, ui_layers::DESTROY}));
    // Each member's delete is asked for with flags 3, the same value the avatar's virtual delete
    // receives below.
    for (const rk::Call& c : rk::g_log) EXPECT_EQ(c.args[1], 3u);
    EXPECT_EQ(rk::g_log[0].args[0], kBg);
    EXPECT_EQ(rk::g_log[1].args[0], kMapObj);
    EXPECT_EQ(rk::g_log[2].args[0], kUi);
    for (uint32_t off : {UI_LAYERS, BG, MAP_OBJ, P2}) EXPECT_EQ(psp_read32(kCtrl + off), 0u);
    // The avatar goes through its vtable's entry 1 with its this-adjustment.
    controller();
    rk::g_log.clear();
    rk::call(0x9CF70, {kCtrl});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::BACKGROUND_DELETE, partymap_view::MAP_DELETE, kAvatarDelete, ui_layers::DESTROY}));
    // The pointer passed is kAvatar plus the -8 planted in the vtable entry, which shows that the
    // adjustment is applied before the call.
    EXPECT_EQ(rk::g_log[2].args[0], kAvatar - 8);
    EXPECT_EQ(rk::g_log[2].args[1], 3u);
    rk::g_log.clear();
    // The first release left the slots at 0, so a second one finds nothing to delete and no member
    // is freed twice.
    rk::call(0x9CF70, {kCtrl});
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(Controller, DeletingDestructorFreesOnBit0) {
    struct Row {
        uint32_t ctrl, flags;
        std::vector<uint32_t> calls;
    };
    // Flags 3 delete the members and then free the block, flags 0 delete the members only, and a
    // null controller makes no call at all.
    for (const Row& row : {Row{kCtrl, 3, {partymap_view::BACKGROUND_DELETE, partymap_view::MAP_DELETE, kAvatarDelete, ui_layers::DESTROY, sys::HEAP_DELETE}},

                           Row{kCtrl, 0,
                               {partymap_view::BACKGROUND_DELETE, partymap_view::MAP_DELETE, kAvatarDelete, ui_layers::DESTROY}}, Row{0, 3, {}}}) {
        // The row before has zeroed the member slots, so without replanting this row would find
        // nothing to delete.
        controller();
        rk::g_log.clear();
        rk::call(0x9D00C, {row.ctrl, row.flags});
        EXPECT_EQ(rk::callees(), row.calls) << row.flags;
        // The null row has an empty list, so emptiness is tested before back() is used.
        if (!row.calls.empty() && row.calls.back() == sys::HEAP_DELETE) {
            EXPECT_EQ(rk::g_log.back().args[0], sys::globals::HEAP);
            EXPECT_EQ(rk::g_log.back().args[1], kCtrl);
        }
    }
}

// One step start from (3, 2): position, step words, the follow and the cue.
void step(float dx, float dy) {
    // The two distances travel in floating-point argument registers 12 and 13. The integer
    // arguments after the controller are junk, so a routine that took a distance from them would
    // give a visibly wrong position.
    psp_cpu.fpr[12] = dx;
    psp_cpu.fpr[13] = dy;
    rk::call(0x9D1E0, {kCtrl, 0xBAD1, 0xBAD2, 0xBAD3});
}

TEST_F(Controller, StepStartMovesFollowsAndCues) {
    struct Row {
        float dx, dy;
        uint16_t attribute; // of the cell reached
        float ix, iy;       // the members' step words
        uint32_t cue;
    };
    // Attributes 0x90 to 0x9F give cue 1021 and the others 1018. The neighbours 0x80 and 0xA0 mark
    // the edges, and 0x19 catches a test of the wrong half of the byte. The member step words are
    // whole numbers cut to 16 bits: 1.5 becomes 1, and 65537, which is 0x10001, also becomes 1.
    for (const Row& row : {Row{1.0f, 0.0f, 0x90, 1, 0, 1021}, Row{1.0f, 0.0f, 0x9F, 1, 0, 1021},
                           Row{1.0f, 0.0f, 0x80, 1, 0, 1018}, Row{1.0f, 0.0f, 0xA0, 1, 0, 1018},
                           Row{1.0f, 0.0f, 0x19, 1, 0, 1018}, Row{-1.0f, 0.0f, 0x95, -1, 0, 1021},
                           Row{0.0f, 1.5f, 0x91, 0, 1, 1021}, Row{0.0f, 0.0f, 0x93, 0, 0, 1021},
                           Row{65537.0f, 0.0f, 0, 1, 0, 1018}}) {
        controller();
        // The high byte 0xAB must be ignored when the cue is chosen. Casting through int lets a
        // negative distance wrap correctly: 3 plus -1 gives column 2, where converting a negative
        // float straight to unsigned would be undefined.
        cell(3 + (uint32_t)(int)row.dx, 2 + (uint32_t)(int)row.dy, (uint16_t)(0xAB00 | row.attribute));
        kit::plant_f32(kCtrl + POS_X, {3.0f, 2.0f});
        rk::g_log.clear();
        step(row.dx, row.dy);
        // The step adds bit 0x4 and keeps the load bit that was already there.
        EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x1u | 0x4u);
        EXPECT_EQ(f32(kCtrl + POS_X), 3.0f + row.dx);
        EXPECT_EQ(f32(kCtrl + POS_Y), 2.0f + row.dy);
        // The controller keeps the full distance, so a step of 1.5 stays 1.5 here while the
        // members below receive 1.
        EXPECT_EQ(f32(kCtrl + STEP_X), row.dx);
        EXPECT_EQ(f32(kCtrl + STEP_Y), row.dy);
        EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::SPARE), row.ix) << row.dx;
        EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::SPARE_Y), row.iy);
        EXPECT_EQ(f32(kMapObj + partymap_view::map_object::OBJ_OFF_X), row.ix);
        EXPECT_EQ(f32(kMapObj + partymap_view::map_object::OBJ_OFF_Y), row.iy);
        // Fatal on a mismatch, because the checks below index the first two log entries.
        ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_view::CAMERA_FOLLOW, audio_sound::PLAY_SYSTEM_SOUND}));
        EXPECT_EQ(rk::g_log[0].args[0], kMapObj);
        EXPECT_EQ(rk::g_log[0].args[1], kCtrl + POS_X);
        EXPECT_EQ(rk::g_log[1].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(rk::g_log[1].args[1], row.cue) << row.attribute;
    }
}

// A position outside the map is a stop cell of attribute 0: nothing past the
// map (or the record's 4,096 cells) is read.
TEST_F(Controller, StepOutsideTheMapIsAStopCell) {
    struct Row {
        uint32_t w, h;
        float x, y;
    };
    // In a map 8 wide, column 8 would alias the first cell of the next row, so each axis needs its
    // own check. Row 41 of a 100 by 100 map is within the stated height, but its index 4100 is
    // past the record's 4,096 cells.
    for (const Row& row : {Row{8, 6, 8.0f, 0.0f}, Row{8, 6, 0.0f, 6.0f}, Row{8, 6, -1.0f, 0.0f},
                           Row{100, 100, 0.0f, 41.0f}}) {
        controller();
        grid(row.w, row.h);
        // The word the unguarded read would find carries a passage attribute.
        const uint32_t col = (uint32_t)(int)row.x & 0xFFFF, r = (uint32_t)(int)row.y & 0xFFFF;
        const uint32_t at = data_progress::globals::MAP_RECORDS + 8 + 4 * (r * row.w + col);
        // Column -1 becomes 0xFFFF, whose address is far past the record; the bait is planted only
        // within 64 KiB of its start, so that row goes without one.
        if (at + 2 <= data_progress::globals::MAP_RECORDS + 0x10000) kit::plant16(at, {0x0090});
        kit::plant_f32(kCtrl + POS_X, {row.x, row.y});
        rk::g_log.clear();
        const uint32_t before = guard_count(GUARD_CELL);
        // A zero step leaves the party where it was planted, so the cue is decided by exactly that
        // position.
        step(0.0f, 0.0f);
        EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).at(0).args[1], 1018u) << row.x << "," << row.y;
        EXPECT_EQ(guard_count(GUARD_CELL), before + 1);
    }
    // The last cells inside still read.
    controller();
    // Column 7, row 5 is index 47, the last of the 48 cells, which shows that the bounds check
    // does not refuse one cell too many.
    cell(7, 5, 0x90);
    kit::plant_f32(kCtrl + POS_X, {7.0f, 5.0f});
    rk::g_log.clear();
    step(0.0f, 0.0f);
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).at(0).args[1], 1021u);
}

TEST_F(Controller, StepAlongAStoredVector) {
    kit::plant_f32(kCtrl + STEP_X, {0.0f, -1.0f});
    kit::plant_f32(kCtrl + POS_X, {3.0f, 2.0f});
    // The vector is passed by address, and here it is the controller's own step pair, the same
    // words a step start writes. The values must still come through intact: y goes from 2 to 1 and
    // x stays 3.
    rk::call(0x9D5B0, {kCtrl, kCtrl + STEP_X});
    EXPECT_EQ(f32(kCtrl + POS_Y), 1.0f);
    EXPECT_EQ(f32(kCtrl + POS_X), 3.0f);
    EXPECT_EQ(f32(kMapObj + partymap_view::map_object::OBJ_OFF_Y), -1.0f);
    EXPECT_EQ(rk::calls_to(partymap_view::CAMERA_FOLLOW).size(), 1u);
}

TEST_F(Controller, UpdateAndDrawKeepTheirOrder) {
    rk::call(0x9DBC0, {kCtrl});
    // The avatar has no part in the update, though it is drawn between the map and the layers
    // below.
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::MAP_UPDATE, partymap_view::BACKGROUND_BUNDLE_STEP, ui_layers::UPDATE}));
    EXPECT_EQ(rk::g_log[0].args[0], kMapObj);
    EXPECT_EQ(rk::g_log[1].args[0], kBg);
    EXPECT_EQ(rk::g_log[2].args[0], kUi);
    rk::g_log.clear();
    rk::call(0x9DBF8, {kCtrl});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::BACKGROUND_DRAW, partymap_view::MAP_DRAW, partymap_objects::AVATAR_DRAW, ui_layers::DRAW}));
    EXPECT_EQ(rk::g_log[0].args[0], kBg);
    EXPECT_EQ(rk::g_log[1].args[0], kMapObj);
    EXPECT_EQ(rk::g_log[2].args[0], kAvatar);
    EXPECT_EQ(rk::g_log[3].args[0], kUi);
    // Neither moves the party.
    EXPECT_EQ(rk::calls_to(partymap_view::CAMERA_FOLLOW).size(), 0u);
}

// The log is not cleared between the two calls, so the expected list is the update's two remaining
// calls followed by the draw's three. A zero slot drops only its own call and leaves the others in
// order.
TEST_F(Controller, UpdateAndDrawSkipAMissingMember) {
    kit::plant32(kCtrl + BG, {0});
    rk::call(0x9DBC0, {kCtrl});
    rk::call(0x9DBF8, {kCtrl});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::MAP_UPDATE, ui_layers::UPDATE, partymap_view::MAP_DRAW, partymap_objects::AVATAR_DRAW, ui_layers::DRAW}));
    EXPECT_GE(guard_count(GUARD_NO_MEMBER), 1u);
}

} // namespace
