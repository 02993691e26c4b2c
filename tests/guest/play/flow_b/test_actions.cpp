// The action records: pool, lookups, the action update, the chooser, the
// pending event code, and the list walk and removal.
#include "flow_b_kit.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"

#include <cstring>
#include <random>

using namespace fb;

namespace {

// Drives the code by guest address. 0x7FF14 takes a record and 0x7FFAC frees one; 0x80560 chooses,
// fills and dispatches an action; 0x7FFE8 lands it on a side and returns 1 if it stays in the
// list, 0 if it was used up. 0x80B04 walks a side's list once and 0x80A5C unlinks a record.
// Several tests call SetUp again to start a new case, which makes earlier record pointers stale.
class FlowBActions : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // Has to follow setup, which clears the actions. Mode and player count likewise go into
        // memory that setup zeroes.
        id_lookups();
        set_mode(2);
        set_players(4);
        // The action table is 60 entries of two halfwords, id then value, hence 240 bytes. It
        // starts empty, and tests plant the entries they need.
        kit::plant32(kCtrl + FB_ACTION_TABLE, {kTables});
        kit::fill(kTables, 240, 0);
    }
    // A record taken from the pool and filled for id, landing from source on target.
    uint32_t made(int16_t id, int8_t source, int8_t target, int16_t time = 100) {
        // Needs a free record: a full pool would return 0 and the writes would go to low memory.
        // Masks, flag and value stay zero, so tests that need them set them afterwards.
        const uint32_t rec = call(0x7FF14, {kCtrl});
        psp_write16(rec + PA_ID, (uint16_t)id);
        psp_write16(rec + PA_TIME, (uint16_t)time);
        psp_write8(rec + PA_SOURCE, (uint8_t)source);
        psp_write8(rec + PA_TARGET, (uint8_t)target);
        return rec;
    }
};

TEST_F(FlowBActions, PoolHandsOutTheLowestFreeRecord) {
    // Nothing is freed between the calls, so the search from the lowest index has to give the
    // records in order.
    for (uint32_t k = 0; k < 47; ++k) EXPECT_EQ(call(0x7FF14, {kCtrl}), action(k));
    kit::fill(action(47), 40, 0);
    EXPECT_EQ(call(0x7FF14, {kCtrl}), action(47));
    EXPECT_EQ(action(47), kCtrl + 3768);
    // 48 records of 40 bytes make 1920. Comparing the whole pool shows that a failed take, which
    // answers 0, marks nothing.
    const auto before = kit::bytes(kCtrl + FB_ACTIONS, 1920);
    EXPECT_EQ(call(0x7FF14, {kCtrl}), 0u);
    EXPECT_EQ(kit::bytes(kCtrl + FB_ACTIONS, 1920), before);
    // Records 4 and 6 are in use at this point, so a clear that ran too far either way would show
    // up.
    const kit::Untouched freed(action(5), 40);
    call(0x7FFAC, {kCtrl, action(5)});
    freed.expect_only({{0, 40}}); // not a byte of the neighbours
    EXPECT_EQ(kit::bytes(action(5), 40), std::vector<uint8_t>(40, 0));
    // Taking marks the record in use and writes nothing else of it.
    const kit::Untouched taken(action(5), 40, {{0, 2}});
    EXPECT_EQ(call(0x7FF14, {kCtrl}), action(5));
    taken.expect_only({{0, 2}});
    EXPECT_EQ(psp_read16(action(5)), 1u);
}

TEST_F(FlowBActions, LookupsOfTableSlotsAndDurations) {
    // Id 7 appears twice on purpose: the first match, 70, must win over 71.
    kit::plant16(kTables, {7, 70, 9, 90, 7, 71});
    // Entry 59 is the last, at byte 236 of 240, and shows that the search reaches the end of the
    // table.
    kit::plant16(kTables + 4 * 59, {55, 550});
    EXPECT_EQ(call(0x7FF74, {kCtrl, 7}), 70u);
    // Just the low 16 bits of the id count: 0x10009 is looked up as 9. An id that is not in the
    // table gives 0.
    EXPECT_EQ(call(0x7FF74, {kCtrl, 0x10009}), 90u);
    EXPECT_EQ(call(0x7FF74, {kCtrl, 55}), 550u);
    EXPECT_EQ(call(0x7FF74, {kCtrl, 56}), 0u);
    // Side 0 reads its slot ids from the roster. Sides 1 to 3 read three halfwords each from
    // FB_SLOT_IDS, 6 bytes a side, so side 3 starts at +18 and its slot 1 is 32.
    kit::plant16(kRoster + play_context::play_config_record::SLOT_IDS, {11, 12, 13});
    kit::plant16(FB_SLOT_IDS + 18, {31, 32, 33});
    EXPECT_EQ(call(0x7FDCC, {kCtrl, 0, 2}), 13u);
    EXPECT_EQ(call(0x7FDCC, {kCtrl, 3, 1}), 32u);
    // Level byte -> duration, in mode 2 for side 0 and in mode 1 for any side.
    const std::pair<int8_t, uint32_t> rows[] = {{0, 6720},   {19, 6720},  {20, 16128}, {21, 9408}, {38, 9408},
                                                {39, 16128}, {40, 16128}, {41, 13440}, {58, 13440}, {59, 16128},
                                                {60, 16128}, {61, 14784}, {78, 14784}, {79, 16128}, {-1, 16128}};
    // The rows sit on the edges of the bands. Levels 0 to 19 give 6720, 21 to 38 give 9408, 41 to
    // 58 give 13440 and 61 to 78 give 14784. The values between the bands (20, 39, 40, 59, 60), 79
    // and -1 fall through to 16128.
    for (auto [level, want] : rows) {
        kit::plant8(data_progress::globals::ITEM_VALUES + 50, {(uint8_t)level});
        set_mode(2);
        EXPECT_EQ(call(0x7FE1C, {kCtrl, 0, 50}), want) << (int)level;
        // In mode 2 the level byte is not used for another side: the answer stays 13440 for every
        // row.
        EXPECT_EQ(call(0x7FE1C, {kCtrl, 2, 50}), 13440u) << (int)level;
        set_mode(1);
        EXPECT_EQ(call(0x7FE1C, {kCtrl, 2, 50}), want) << (int)level;
    }
}

TEST_F(FlowBActions, CommandsRunAndFreeTheRecord) {
    struct Case { int16_t id; uint32_t meter; uint32_t gauge; };
    // 96 and 98 move the gauge by -1024 and +1024, 97 and 99 set the meter word to 0 and 3072, and
    // 105 changes neither. The planted 0xEE tells a meter that was left alone from one that was
    // set to 0.
    const Case cases[] = {{96, 0xEE, (uint32_t)-1024}, {97, 0, 0}, {98, 0xEE, 1024}, {99, 3072, 0}, {105, 0xEE, 0}};
    for (const Case& c : cases) {
        SetUp();
        kit::plant32(kPsr + play_context::play_state_record::GAUGE + 8, {0xEE});
        const uint32_t rec = made(c.id, 1, 2);
        // 0 means the record did not enter the list. The pool check at the end of the case then
        // proves that it was also freed.
        EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 2}), 0u) << c.id;
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 8), c.meter) << c.id;
        EXPECT_EQ(count(play_judge::GAUGE_UPDATE), c.gauge != 0 ? 1u : 0u) << c.id;
        if (c.gauge != 0) {
            EXPECT_EQ(arg(play_judge::GAUGE_UPDATE, 0, 0), kSub4);
            EXPECT_EQ(arg(play_judge::GAUGE_UPDATE, 0, 1), c.gauge);
            EXPECT_EQ(arg(play_judge::GAUGE_UPDATE, 0, 2), 2u);
            EXPECT_EQ(arg(play_judge::GAUGE_UPDATE, 0, 3), 0u);
        }
        expect_pool_consistent("command");
    }
}

TEST_F(FlowBActions, UpdateAppendsAtTheTail) {
    // The second id is negative to show that such ids land like ordinary ones.
    const uint32_t a = made(12, 0, 1), b = made(-3, 0, 1);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, a, 1}), 1u);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, b, 1}), 1u);
    const uint32_t list = block(1) + OB_LIST;
    EXPECT_EQ(psp_read32(list + AL_FIRST), a);
    EXPECT_EQ(psp_read32(list + AL_LAST), b);
    EXPECT_EQ(psp_read32(a + PA_NEXT), b);
    EXPECT_EQ(psp_read32(b + PA_PREV), a);
    EXPECT_EQ(s16(list + AL_COUNT), 2);
    // Side 0's list lies in the PlayStateRecord.
    EXPECT_EQ(call(0x7FFE8, {kCtrl, made(5, 1, 0), 0}), 1u);
    EXPECT_EQ(s16(kPsr + PSR_EFFECT_LIST + AL_COUNT), 1);
    expect_pool_consistent("append");
}

TEST_F(FlowBActions, IdEightyNineBecomesThirtySevenOnOtherSides) {
    const uint32_t rec = made(89, 0, 1, 500);
    // Mask and flag are given stale values first. The mask must end at 0, not at the bit a lookup
    // of 37 would give (1 << 5), while the time of 500 is kept.
    psp_write32(rec + PA_MASK0, 0xFF);
    psp_write16(rec + PA_FLAG, 1);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 1u);
    EXPECT_EQ(s16(rec + PA_ID), 37);
    EXPECT_EQ(psp_read32(rec + PA_MASK0), 0u);
    EXPECT_EQ(psp_read16(rec + PA_FLAG), 0);
    EXPECT_EQ(s16(rec + PA_TIME), 500);
}

TEST_F(FlowBActions, RandomSlotActionOfSideZero) {
    struct Case { std::vector<uint16_t> slots; uint32_t draw; int16_t id; uint32_t hi; };
    // The draw runs over the slots that remain after 87 to 91 and 94 are left out. {12, 89, 12}
    // leaves two, so the range is 0..1 and repeats count separately. Slot id 0 counts as a
    // candidate, and a single candidate still costs a draw of 0..0.
    const Case cases[] = {{{87, 94, 91}, 0, -1, 0}, {{12, 89, 12}, 1, 12, 1}, {{0, 0, 0}, 2, 0, 2},
                          {{88, 90, 70}, 0, 70, 0}, {{5, 6, 7}, 2, 7, 2}};
    for (const Case& c : cases) {
        SetUp();
        kit::plant16(kRoster + play_context::play_config_record::SLOT_IDS, {c.slots[0], c.slots[1], c.slots[2]});
        kit::plant8(data_progress::globals::ITEM_VALUES + 70, {0});
        g_draws = {c.draw};
        const uint32_t rec = made(89, 1, 0, 500);
        const uint32_t landed = call(0x7FFE8, {kCtrl, rec, 0});
        if (c.id < 0) {
            EXPECT_EQ(landed, 0u);
            // With no candidate left the record is freed before any random number is used.
            EXPECT_TRUE(g_ranges.empty());
        } else {
            EXPECT_EQ(landed, 1u);
            ASSERT_EQ(g_ranges.size(), 1u);
            EXPECT_EQ(g_ranges[0], (std::pair<int32_t, int32_t>{0, (int32_t)c.hi}));
            EXPECT_EQ(s16(rec + PA_ID), c.id);
            // Flag and mask are looked up again for the chosen id: 70 sets the flag, being at
            // least 67, and takes bit 70 % 16 = 6. The time is replaced too, from 500 to the
            // duration for the level.
            EXPECT_EQ(psp_read16(rec + PA_FLAG), c.id >= 67 ? 1 : 0);
            EXPECT_EQ(psp_read32(rec + PA_MASK0), c.id == 0 ? 0u : 1u << (c.id % 16));
            EXPECT_EQ(s16(rec + PA_TIME), 6720);  // level bytes 0
        }
        expect_pool_consistent("random slot");
    }
}

TEST_F(FlowBActions, DoubleActionSplitsSecondPartFirst) {
    // +24 = 96: the second part runs its command; the first part lands.
    uint32_t rec = made(90, 2, 1);
    psp_write16(rec + PA_FIRST_ID, 12);
    // The second part is dealt with first. Here it is a command, so it moves the gauge once and
    // leaves nothing in the list, and the original record then lands as 12.
    psp_write16(rec + PA_SECOND_ID, 96);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 1u);
    EXPECT_EQ(count(play_judge::GAUGE_UPDATE), 1u);
    EXPECT_EQ(s16(rec + PA_ID), 12);
    EXPECT_EQ(s16(block(1) + OB_LIST + AL_COUNT), 1);
    expect_pool_consistent("split command");
    // +22 = 96: the first part lands with 96, no command for it.
    SetUp();
    rec = made(90, 2, 1);
    psp_write16(rec + PA_FIRST_ID, 96);
    psp_write16(rec + PA_SECOND_ID, 13);
    psp_write16(rec + PA_SECOND_TIME, 777);
    psp_write16(rec + PA_SECOND_VALUE, 55);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 1u);
    EXPECT_EQ(count(play_judge::GAUGE_UPDATE), 0u);
    const uint32_t list = block(1) + OB_LIST;
    // The second part gets a record of its own and is appended before the first, so it is the head
    // and the original record is the tail. It takes its id, time and value from the second fields
    // and inherits the source.
    const uint32_t first = psp_read32(list + AL_FIRST);
    EXPECT_NE(first, rec);
    EXPECT_EQ(s16(first + PA_ID), 13);
    EXPECT_EQ(s16(first + PA_TIME), 777);
    EXPECT_EQ(s16(first + PA_VALUE), 55);
    EXPECT_EQ((int8_t)psp_read8(first + PA_SOURCE), 2);
    EXPECT_EQ(psp_read32(first + PA_MASK0), 1u << 13);
    EXPECT_EQ(psp_read32(list + AL_LAST), rec);
    EXPECT_EQ(s16(rec + PA_ID), 96);
    expect_pool_consistent("split");
    // Pool full: the second part is dropped, the first part lands.
    SetUp();
    rec = made(90, 2, 1);
    psp_write16(rec + PA_FIRST_ID, 14);
    // Record 0 is rec itself, so marking 1 to 47 leaves none for the second part. The marked
    // records are in no list, which is why this case ends without the pool check.
    for (uint32_t k = 1; k < 48; ++k) psp_write16(action(k), 1);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 1u);
    EXPECT_EQ(s16(list + AL_COUNT), 1);
    EXPECT_EQ(s16(rec + PA_ID), 14);
}

TEST_F(FlowBActions, ReflectFiresBack) {
    // Level 0 for id 12 makes the returned action last 6720, which tells a newly worked out time
    // from the 100 of the incoming record.
    kit::plant8(data_progress::globals::ITEM_VALUES + 12, {0});
    // First flag on side 0: fired back, flag cleared and display ended, lands too.
    kit::plant8(kPsr + FBS_REFLECT1, {1});
    uint32_t rec = made(12, 2, 0);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 0}), 1u);
    EXPECT_EQ(psp_read8(kPsr + FBS_REFLECT1), 0);
    EXPECT_EQ(count(play_draw::CHARACTER_A_ACTION), 1u);
    const uint32_t list2 = block(2) + OB_LIST;
    ASSERT_EQ(s16(list2 + AL_COUNT), 1);
    // The returned action is a second record with source and target swapped: 2 on 0 becomes 0 on
    // 2. The incoming one still lands on side 0.
    const uint32_t back = psp_read32(list2 + AL_FIRST);
    EXPECT_EQ(s16(back + PA_ID), 12);
    EXPECT_EQ(s16(back + PA_TIME), 6720);
    EXPECT_EQ((int8_t)psp_read8(back + PA_SOURCE), 0);
    EXPECT_EQ((int8_t)psp_read8(back + PA_TARGET), 2);
    EXPECT_EQ(s16(kPsr + PSR_EFFECT_LIST + AL_COUNT), 1);
    expect_pool_consistent("reflect 1");
    // Second flag on side 1: fired back, flag cleared without display, freed.
    SetUp();
    // The flags are one byte a side, so + 1 is side 1. Unlike the first flag, this one stops the
    // incoming action, and the return value is 0.
    kit::plant8(kPsr + FBS_REFLECT2 + 1, {1});
    rec = made(12, 3, 1);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 0u);
    EXPECT_EQ(psp_read8(kPsr + FBS_REFLECT2 + 1), 0);
    EXPECT_EQ(count(play_draw::CHARACTER_B_ACTION), 0u);
    EXPECT_EQ(s16(block(3) + OB_LIST + AL_COUNT), 1);
    EXPECT_EQ(s16(block(1) + OB_LIST + AL_COUNT), 0);
    expect_pool_consistent("reflect 2");
    // A double action reflected in mode 2 fires the target side's two slot
    // ids below 87 back, each on its own.
    SetUp();
    // Side 1's ids start at +6. 20 is below 87 and is fired back; 87 is not, so side 2 receives
    // exactly one action. The 33 in the record shows that the ids come from the slots and not from
    // the incoming action.
    kit::plant16(FB_SLOT_IDS + 6, {20, 87});
    kit::plant8(kPsr + FBS_REFLECT1 + 1, {1});
    rec = made(90, 2, 1);
    psp_write16(rec + PA_FIRST_ID, 33);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 1u);
    ASSERT_EQ(s16(block(2) + OB_LIST + AL_COUNT), 1);
    EXPECT_EQ(s16(psp_read32(block(2) + OB_LIST + AL_FIRST) + PA_ID), 20);
    expect_pool_consistent("reflect 90");
}

TEST_F(FlowBActions, ChooserReflectFlags) {
    struct Case { uint8_t mode; int16_t id; int16_t source; uint32_t flag; bool shown; };
    // In mode 2 the flag set is that of the source side; in mode 1 it is the flag of side 0
    // whatever the source. The character is put on display when the flag belongs to side 0.
    const Case cases[] = {{2, 87, 2, FBS_REFLECT1 + 2, false}, {2, 87, 0, FBS_REFLECT1, true},
                          {1, 87, 3, FBS_REFLECT1, true},      {2, 88, 1, FBS_REFLECT2 + 1, false},
                          {1, 88, 2, FBS_REFLECT2, true}};
    for (const Case& c : cases) {
        SetUp();
        set_mode(c.mode);
        for (uint32_t k = 0; k < 48; ++k) psp_write16(action(k), 1);  // pool full: still takes effect
        // The arguments after the controller are id, time, source and target. These two ids act on
        // the firing side and need no record, so a full pool does not give -1 here.
        EXPECT_EQ(call(0x80560, {kCtrl, (uint32_t)c.id, 0, (uint32_t)c.source, 1}), 0u);
        EXPECT_EQ(psp_read8(kPsr + c.flag), 1);
        EXPECT_EQ(count(c.id == 87 ? play_draw::CHARACTER_A_REST : play_draw::CHARACTER_B_REST), c.shown ? 1u : 0u);
        EXPECT_EQ(count(c.id == 87 ? play_draw::CHARACTER_B_REST : play_draw::CHARACTER_A_REST), 0u);
    }
}

TEST_F(FlowBActions, ChooserFillsAndDispatches) {
    kit::plant16(kTables, {12, 120, 30, 300, 31, 310, 44, 440});
    kit::plant8(data_progress::globals::ITEM_VALUES + 12, {41});
    // Ordinary id in mode 2: handed to the update for the target, code 4 for the source.
    kit::plant8(FB_EVENT_SLOTS + 8 * 2, {2});
    // The time keeps its low 16 bits: 0x12345 is stored as 0x2345. The value 120 comes from the
    // table entry for 12.
    EXPECT_EQ(call(0x80560, {kCtrl, 12, 0x12345, 2, 1}), 0u);
    const uint32_t rec = psp_read32(block(1) + OB_LIST + AL_FIRST);
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(s16(rec + PA_TIME), 0x2345);
    EXPECT_EQ(s16(rec + PA_VALUE), 120);
    EXPECT_EQ(psp_read32(rec + PA_MASK0), 1u << 12);
    EXPECT_EQ(psp_read32(rec + PA_MASK1), 0x10000u << 4);
    EXPECT_EQ(psp_read8(FB_EVENT_SLOTS + 16), 4);
    // Double action in mode 2 from side 3: its slot ids; mode 1: the local ones.
    kit::plant16(FB_SLOT_IDS + 18, {30, 31});
    kit::plant16(kRoster + play_context::play_config_record::SLOT_IDS, {44, 12});
    call(0x80560, {kCtrl, 90, 0, 3, 2});
    // The split appends the second part first, so the tail is the record the chooser filled. It
    // still holds both values, 300 for id 30 and 310 for id 31.
    const uint32_t d = psp_read32(block(2) + OB_LIST + AL_LAST);
    EXPECT_EQ(s16(d + PA_ID), 30);  // the first part after the split
    EXPECT_EQ(s16(psp_read32(block(2) + OB_LIST + AL_FIRST) + PA_ID), 31);
    EXPECT_EQ(s16(d + PA_VALUE), 300);
    EXPECT_EQ(s16(d + PA_SECOND_VALUE), 310);
    set_mode(1);
    std::vector<uint8_t> sent_ids;
    // The send gets a pointer to the masks inside the record, so the ids are found by stepping
    // back to the record's start. They must be copied during the call, because the record is
    // cleared right after it. The captured local lives as long as this test, and the next setup
    // drops the action.
    g_action[play_aux::LINK_SEND_TO_PLAYER] = [&] { sent_ids = kit::bytes(psp_cpu.gpr[PSP_A3] - PA_MASK0 + PA_FIRST_ID, 4); };
    call(0x80560, {kCtrl, 90, 0, 3, 2});
    EXPECT_EQ(sent_ids, (std::vector<uint8_t>{44, 0, 12, 0}));
    ASSERT_EQ(count(play_aux::LINK_SEND_TO_PLAYER), 1u);
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 0), kHolder);
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 1), 2u);
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 2), 6u);
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 4), 28u);
    const uint32_t sent = arg(play_aux::LINK_SEND_TO_PLAYER, 0, 3) - PA_MASK0;
    EXPECT_EQ(kit::bytes(sent, 40), std::vector<uint8_t>(40, 0));  // freed after sending
    // Still the two records from mode 2: in mode 1 the action goes to the peer and is not landed
    // here.
    EXPECT_EQ(s16(block(2) + OB_LIST + AL_COUNT), 2);
    expect_pool_consistent("chooser");
}

TEST_F(FlowBActions, ChooserSentPayloadIsTheRecordFromItsMasks) {
    set_mode(1);
    std::vector<uint8_t> payload;
    // The payload leaves out the record's first 12 bytes, the used mark and the two links, which
    // are addresses in this pool. The remaining 40 - 12 = 28 bytes are sent.
    g_action[play_aux::LINK_SEND_TO_PLAYER] = [&] { payload = kit::bytes(psp_cpu.gpr[PSP_A3], 28); };
    kit::plant16(kTables, {40, 400});
    call(0x80560, {kCtrl, 40, 900, 1, 3});
    ASSERT_EQ(payload.size(), 28u);
    std::vector<uint8_t> want(28, 0);
    // For id 40 the low bit is 40 & 15 = 8 and the high one 40 & 7 = 0. The offsets below count
    // from the masks, and bytes not written here, such as the ids of a double action, must be
    // zero.
    const uint32_t m0 = 1u << 8, m1 = 0x10000u;
    std::memcpy(&want[0], &m0, 4);
    std::memcpy(&want[4], &m1, 4);
    const int16_t id = 40, t = 900, v = 400;
    std::memcpy(&want[8], &id, 2);
    std::memcpy(&want[14], &t, 2);
    std::memcpy(&want[18], &v, 2);
    want[24] = 1;
    want[25] = 3;
    EXPECT_EQ(payload, want);
}

TEST_F(FlowBActions, ChooserRandomAction) {
    // Mode 2: no draw, pool unchanged.
    EXPECT_EQ(call(0x80560, {kCtrl, 91, 0, 0, 1}), 0u);
    EXPECT_TRUE(g_ranges.empty());
    expect_pool_consistent("91 mode 2");
    // Mode 1, 80 %: a candidate; an empty candidate list frees the record.
    set_mode(1);
    kit::plant16(kCtrl + FB_CANDIDATE_COUNT, {3, 50, 60, 70});
    // The first draw is the percentage: 20 is the lowest value that takes a candidate. The second
    // is an index into the three candidates, hence the range 0..2.
    g_draws = {20, 2};
    call(0x80560, {kCtrl, 91, 0, 1, 2});
    ASSERT_EQ(g_ranges.size(), 2u);
    EXPECT_EQ(g_ranges[1], (std::pair<int32_t, int32_t>{0, 2}));
    EXPECT_EQ(s16(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 3) - PA_MASK0 + PA_ID), 0);  // freed after sending
    kit::plant16(kCtrl + FB_CANDIDATE_COUNT, {0});
    g_draws = {50};
    call(0x80560, {kCtrl, 91, 0, 1, 2});
    // Still the one send from before: with no candidates the action is given up, and the pool
    // check shows its record was returned.
    EXPECT_EQ(count(play_aux::LINK_SEND_TO_PLAYER), 1u);
    expect_pool_consistent("91 empty");
    // 20 %: broadcast of 96..99 to every other participant.
    SetUp();
    set_mode(1);
    kit::plant32(kPc + FBC_PARTICIPANTS, {3, 1});
    // 19 is the highest percentage that leads to the broadcast. The second draw picks the command
    // itself from 96..99.
    g_draws = {19, 98};
    std::vector<std::vector<uint8_t>> sent;
    // Each record is copied as it is sent, since it is cleared afterwards. The three participants
    // are 0 to 2, and 1, the sender, is skipped.
    g_action[play_aux::LINK_SEND_TO_PLAYER] = [&] { sent.push_back(kit::bytes(psp_cpu.gpr[PSP_A3] - PA_MASK0, 40)); };
    EXPECT_EQ(call(0x80560, {kCtrl, 91, 0, 1, 2}), 0u);
    ASSERT_EQ(count(play_aux::LINK_SEND_TO_PLAYER), 2u);
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 1), 0u);
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 1, 1), 2u);
    for (const auto& s : sent) {
        EXPECT_EQ((int16_t)(s[PA_ID] | s[PA_ID + 1] << 8), 98);
        // The broadcast uses a time of 10, not the 0 passed to the chooser.
        EXPECT_EQ((int16_t)(s[PA_TIME] | s[PA_TIME + 1] << 8), 10);
        EXPECT_EQ(s[PA_SOURCE], 1);
    }
    EXPECT_EQ(g_ranges[1], (std::pair<int32_t, int32_t>{96, 99}));
    expect_pool_consistent("broadcast");
}

TEST_F(FlowBActions, ChooserPoolFullLeavesEverythingAlone) {
    for (uint32_t k = 0; k < 48; ++k) psp_write16(action(k), 1);
    // The event slots are compared because the pending code must not rise for an action that was
    // never fired. -1 separates this failure from the 0 of the other outcomes.
    const auto slots = kit::bytes(FB_EVENT_SLOTS, 32);
    EXPECT_EQ(call(0x80560, {kCtrl, 12, 0, 1, 2}), 0xFFFFFFFFu);
    EXPECT_EQ(kit::bytes(FB_EVENT_SLOTS, 32), slots);
}

TEST_F(FlowBActions, PendingCodeOnlyRises) {
    for (uint8_t before : {0, 1, 2, 3, 4, 5}) {
        kit::plant8(FB_EVENT_SLOTS + 8, {before});
        // The side is taken from the low byte: 0x101 addresses side 1, at +8. Codes 0 to 3 are
        // raised to 4, while 4 and 5 stay.
        call(0x80528, {0, 0x101, 4});
        EXPECT_EQ(psp_read8(FB_EVENT_SLOTS + 8), before < 4 ? 4 : before);
    }
}

// Sides outside 0..3 are refused before they index a table.
TEST_F(FlowBActions, SidesOutsideTheFourAreRefused) {
    EXPECT_EQ(call(0x80560, {kCtrl, 12, 0, 0x7F, 1}), 0u);
    EXPECT_EQ(call(0x80560, {kCtrl, 87, 0, 0x7F, 1}), 0u);
    EXPECT_EQ(call(0x80560, {kCtrl, 12, 0, 1, 0x7F}), 0u);
    // The refusal comes before a record is taken, so the whole pool is still zero.
    EXPECT_EQ(kit::bytes(kCtrl + FB_ACTIONS, 1920), std::vector<uint8_t>(1920, 0));  // nothing taken
    // This record is taken by hand, so the update has to free it when it refuses the side; the
    // pool check below would report it otherwise.
    const uint32_t rec = made(12, 0, 0x7F);
    EXPECT_EQ(call(0x7FFE8, {kCtrl, rec, 0x7F}), 0u);
    const auto slots = kit::bytes(FB_EVENT_SLOTS, 32);
    call(0x80528, {0, 0x7F, 4});
    call(0x80528, {0, 0xFF, 4});
    EXPECT_EQ(kit::bytes(FB_EVENT_SLOTS, 32), slots);
    EXPECT_EQ(call(0x7FDCC, {kCtrl, 0x7F, 0}), 0u);
    EXPECT_GE(flow_b_guard_count(FB_GUARD_SIDE), 6u);
    expect_pool_consistent("refused");
    // The byte that the refused reflect action from side 0x7F would have set if the side had been
    // used as an index.
    EXPECT_EQ(psp_read8(kPsr + FBS_REFLECT1 + 0x7F), 0);
    // The nearest sides in range still work: side 3 as source and target.
    EXPECT_EQ(call(0x80560, {kCtrl, 12, 0, 3, 3}), 0u);
    EXPECT_EQ(s16(block(3) + OB_LIST + AL_COUNT), 1);
    EXPECT_EQ(psp_read8(FB_EVENT_SLOTS + 24), 4);
    // In linked play the target is a peer's id, not an index.
    set_mode(1);
    // The target reaches the send unchanged as a player id. The source is still a side here and
    // has to be in range.
    call(0x80560, {kCtrl, 12, 0, 3, 0x7F});
    EXPECT_EQ(arg(play_aux::LINK_SEND_TO_PLAYER, 0, 1), 0x7Fu);
}

// ---- list walk and removal -------------------------------------------------------------------

TEST_F(FlowBActions, WalkCountsDownWhatMayRunAndRemovesWhatRanOut) {
    const uint32_t b = block(1);
    struct Rec { int16_t id, time, value; };
    // 12 and 28 share mask bit 12; 5 runs out this frame; 44 (bit 12 too) is already at 0.
    const Rec recs[] = {{12, 100, 3}, {28, 100, 4}, {5, 32, 7}, {9, 200, 1}, {28 + 16, 0, 2}};
    std::vector<uint32_t> r;
    for (const Rec& x : recs) {
        const uint32_t rec = made(x.id, 0, 1, x.time);
        // made leaves the masks zero, so they are set here. Records with a common bit run one at a
        // time, in list order.
        psp_write32(rec + PA_MASK0, 1u << (x.id % 16));
        psp_write16(rec + PA_VALUE, (uint16_t)x.value);
        ASSERT_EQ(call(0x7FFE8, {kCtrl, rec, 1}), 1u);
        r.push_back(rec);
    }
    // All bits are set beforehand to show that the walk builds the masks anew instead of adding to
    // them.
    kit::plant32(b + OB_MASK0, {0xFFFF, 0xFFFF});
    call(0x80B04, {kCtrl, b});
    // One walk takes 32 off the time of a record that may run: 100 becomes 68 and 200 becomes 168.
    EXPECT_EQ(s16(r[0] + PA_TIME), 68);
    EXPECT_EQ(s16(r[1] + PA_TIME), 100);   // waits behind 12
    EXPECT_EQ(s16(r[3] + PA_TIME), 168);
    EXPECT_EQ(psp_read32(b + OB_MASK0), (1u << 12) | (1u << 9));
    EXPECT_EQ(psp_read32(b + OB_MASK1), 0u);
    // The sum counts what ran and is still alive: 3 from id 12 and 1 from id 9. The blocked 28 and
    // the two removed records add nothing, and a record that ran out leaves no mask bit either.
    EXPECT_EQ(s16(b + OB_SUM), 4);
    // 5 reached 0 this frame; 44 (blocked, time 0) is removed as well.
    EXPECT_EQ(s16(b + OB_LIST + AL_COUNT), 3);
    EXPECT_EQ(kit::bytes(r[2], 40), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(kit::bytes(r[4], 40), std::vector<uint8_t>(40, 0));
    expect_pool_consistent("walk");
    // Once 12 runs out, 28 counts down in the same walk.
    psp_write16(r[0] + PA_TIME, 10);
    call(0x80B04, {kCtrl, b});
    EXPECT_EQ(s16(r[1] + PA_TIME), 68);
    EXPECT_EQ(psp_read32(b + OB_LIST + AL_FIRST), r[1]);
    EXPECT_EQ(psp_read32(r[1] + PA_PREV), 0u);
    expect_pool_consistent("walk 2");
}

TEST_F(FlowBActions, RemovalKeepsTheLinks) {
    const uint32_t list = block(2) + OB_LIST;
    uint32_t r[3];
    for (uint32_t& x : r) {
        x = made(12, 0, 2);
        call(0x7FFE8, {kCtrl, x, 2});
    }
    // The three removals cover a middle record, the tail and the sole one left. After the last
    // one, count, head and tail must all be zero.
    call(0x80A5C, {kCtrl, list, r[1]});
    EXPECT_EQ(psp_read32(r[0] + PA_NEXT), r[2]);
    EXPECT_EQ(psp_read32(r[2] + PA_PREV), r[0]);
    call(0x80A5C, {kCtrl, list, r[2]});
    EXPECT_EQ(psp_read32(list + AL_LAST), r[0]);
    call(0x80A5C, {kCtrl, list, r[0]});
    EXPECT_EQ(kit::bytes(list, 12), std::vector<uint8_t>(12, 0));
    expect_pool_consistent("removal");
    // An empty list: the walk only clears masks and sum.
    kit::plant32(block(2) + OB_MASK0, {5, 6});
    kit::plant16(block(2) + OB_SUM, {9});
    call(0x80B04, {kCtrl, block(2)});
    EXPECT_EQ(psp_read32(block(2) + OB_MASK0), 0u);
    EXPECT_EQ(s16(block(2) + OB_SUM), 0);
    // Two linked records on either side of a 64 KiB boundary: the last word
    // takes the whole address of the one before.
    constexpr uint32_t kBefore = 0x0915FFE0, kLast = 0x09160010;
    kit::fill(kBefore, 40, 0);
    kit::fill(kLast, 40, 0);
    kit::plant32(kBefore, {1, 0, kLast});
    kit::plant32(kLast, {1, kBefore, 0});
    kit::plant32(list, {2, kBefore, kLast});
    call(0x80A5C, {kCtrl, list, kLast});
    EXPECT_EQ(psp_read32(list + AL_LAST), kBefore);
    EXPECT_EQ(psp_read32(kBefore + PA_NEXT), 0u);
    EXPECT_EQ(s16(list + AL_COUNT), 1);
}

// Many random firings, walks and removals: the pool and the lists stay in step.
TEST_F(FlowBActions, PoolAgreesWithItsListsUnderLoad) {
    // The fixed seed makes a failing step come back on every run. The braced argument lists below
    // are evaluated left to right, so the order of the random numbers is fixed as well.
    std::mt19937 rng(7);
    // Three slot ids for each of sides 1 to 3. They mix double and random actions, commands and
    // ordinary ids so that a firing can take the nested paths.
    kit::plant16(FB_SLOT_IDS + 6, {90, 12, 33, 91, 89, 20, 96, 99, 30});
    kit::plant16(kRoster + play_context::play_config_record::SLOT_IDS, {89, 12, 90});
    for (int step = 0; step < 2000; ++step) {
        const uint32_t what = rng() % 10;
        const int16_t ids[] = {12, 33, 87, 88, 89, 90, 91, 96, 97, 98, 99, 70, -2};
        // Of ten values, seven fire an action, two walk the lists and one removes a record. Mode 2
        // from SetUp stays on, so actions land in the local lists and can fill the pool.
        if (what < 7) {
            const int16_t id = ids[rng() % 13];
            g_draws = {(uint32_t)(rng() % 3)};
            call(0x80560, {kCtrl, (uint32_t)id, (uint32_t)(rng() % 200), (uint32_t)(rng() % 4), (uint32_t)(rng() % 4)});
        } else if (what < 9) {
            for (uint32_t s = 1; s < 4; ++s) call(0x80B04, {kCtrl, block(s)});
        } else {
            // Side 0 has no block for the walk, so its list is drained by removing the head. An
            // empty list is skipped, since removal needs a record.
            const uint32_t list = fb_action_list(kCtrl, 0);
            if (psp_read32(list + AL_FIRST) != 0) call(0x80A5C, {kCtrl, list, psp_read32(list + AL_FIRST)});
        }
        expect_pool_consistent("load");
        // A failed assertion in the helper ends just the helper, so the loop stops itself here
        // instead of repeating the same failure for the remaining steps.
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
