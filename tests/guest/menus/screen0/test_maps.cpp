// The record value maps and their arms, the group-byte accessors, the
// preview track start, the group record arrays and the row-0 animation
// test.
#include "screen0_kit.h"

#include "guest/crt/crt.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

using namespace s0k;

class Screen0Maps : public Screen0Test {};

// The functions under test take the address of a word that holds the record's address, so
// kRecordWord adds one level of indirection. The byte of group g sits at kRecord + 8 * g + 7.
constexpr uint32_t kRecord = 0x08C00000, kRecordWord = 0x08C00100;

// One map function with its jump tables and arm blocks. Four tables lie 0x60 bytes apart from
// tables, the last one, at 0x120, being the two-digit table. Arms are 8 bytes apart, so arm k
// starts at 8 * k.
struct Map {
    uint32_t fn, tables, arms3, arms2;
};
constexpr Map kMaps[] = {{0x519A8, 0xE8858u, SC0_ARMS3_A, SC0_ARMS2_A}, {0x51C48, 0xE89D8u, SC0_ARMS3_B, SC0_ARMS2_B}};

// Each group byte is clamped to 2 and used as a decimal digit. Column 2 reads groups 4 to 6: the
// first picks the table, the other two form the index, so 1, 7, 255 becomes table 1, index 22. The
// other columns use two groups in the last table: column 1 takes groups 2 and 3, so 2, 1 gives
// index 21.
TEST_F(Screen0Maps, GroupBytesSelectTheTableWordAndItsArm) {
    struct Row {
        int32_t column;
        std::array<uint8_t, 7> bytes; // group bytes 0..6
        uint32_t table, index;        // table 0..2 three-digit, 3 two-digit
        uint32_t arm;                 // arm position in its group
        uint32_t v0;
    };
    const Row rows[] = {
        {2, {9, 9, 9, 9, 0, 0, 0}, 0, 0, 5, 5},
        {2, {0, 0, 0, 0, 2, 2, 2}, 2, 22, 26, 26},
        {2, {0, 0, 0, 0, 1, 7, 255}, 1, 22, 2, 2},    // clamped; the arm keeps the preset
        {2, {0, 0, 0, 0, 3, 0, 1}, 2, 1, 17, 17},
        {2, {0, 0, 0, 0, 0, 1, 0}, 0, 10, 27, 0},
        {1, {2, 2, 2, 1, 0, 0, 0}, 3, 21, 1, 1},      // the arm that returns a2 = 1
        {0, {1, 2, 0, 0, 0, 0, 0}, 3, 12, 2, 2},
        {3, {3, 0, 1, 1, 0, 0, 0}, 3, 20, 8, 8},      // any other column: groups 0 and 1
        {-1, {0, 1, 2, 2, 2, 2, 2}, 3, 1, 4, 4},
        {0, {0, 0, 0, 0, 0, 0, 0}, 3, 0, 9, 0},
    };
    for (const Map& m : kMaps) {
        for (const Row& row : rows) {
            // Every other word leads to an arm that returns 0.
            for (uint32_t t = 0; t < 3; ++t)
                for (uint32_t j = 0; j < 23; ++j) kit::plant32(m.tables + 0x60 * t + 4 * j, {m.arms3 + 8 * 27});
            // The highest index is 22, from the digits 2 and 2, hence 23 words per table. Arm 0 is
            // the two-digit arm that returns 0.
            for (uint32_t j = 0; j < 23; ++j) kit::plant32(m.tables + 0x120 + 4 * j, {m.arms2});
            const uint32_t base = row.table < 3 ? m.arms3 : m.arms2;
            // Only this word leads to the row's arm. For table 2, index 1, arm 17 it is the word
            // at tables + 0xC4, holding arms3 + 0x88.
            kit::plant32(m.tables + 0x60 * row.table + 4 * row.index, {base + 8 * row.arm});
            for (uint32_t g = 0; g < 7; ++g) kit::plant8(kRecord + 8 * g + 7, {row.bytes[g]});
            kit::plant32(kRecordWord, {kRecord});
            EXPECT_EQ(call(m.fn, {kScreen, kRecordWord, (uint32_t)row.column}), row.v0)
                << std::hex << m.fn << " column " << row.column << " table " << row.table << " index " << row.index;
        }
    }
}

TEST_F(Screen0Maps, EveryArmReturnsItsValue) {
    // Reached with v0 = 0x55 and a2 = 0x66 preset.
    std::vector<uint32_t> three;
    // Arm 2 leaves v0 alone, so the preset 0x55 comes back instead of 2.
    for (uint32_t k = 0; k < 27; ++k) three.push_back(k == 2 ? 0x55 : k);
    three.push_back(0);
    // Arm 1 returns a2 and arm 2 keeps v0, which is why the two presets differ from each other and
    // from every arm number.
    const std::vector<uint32_t> two = {0, 0x66, 0x55, 3, 4, 5, 6, 7, 8, 0};
    for (const Map& m : kMaps) {
        for (uint32_t k = 0; k < three.size(); ++k) {
            // Set again before each call, because the previous arm left its own result in v0.
            psp_cpu.gpr[PSP_V0] = 0x55;
            EXPECT_EQ(call(m.arms3 + 8 * k, {0, 0, 0x66}), three[k]) << std::hex << m.arms3 + 8 * k;
        }
        for (uint32_t k = 0; k < two.size(); ++k) {
            psp_cpu.gpr[PSP_V0] = 0x55;
            EXPECT_EQ(call(m.arms2 + 8 * k, {0, 0, 0x66}), two[k]) << std::hex << m.arms2 + 8 * k;
        }
    }
}

// Unlike the maps, these return 3, 7, 128 and 255 as stored. The fourth argument must still be in
// a3 afterwards.
TEST_F(Screen0Maps, ByteAccessorsReturnTheByteUnclampedAndKeepA3) {
    const uint8_t bytes[7] = {0, 1, 2, 3, 7, 255, 128};
    for (uint32_t g = 0; g < 7; ++g) kit::plant8(kRecord + 8 * g + 7, {bytes[g]});
    kit::plant32(kRecordWord, {kRecord});
    for (uint32_t fn : {0x51EE8u, 0x51F08u})
        for (uint32_t g = 0; g < 7; ++g) {
            EXPECT_EQ(call(fn, {kScreen, kRecordWord, g, kMgr}), bytes[g]);
            EXPECT_EQ(psp_cpu.gpr[PSP_A3], kMgr);
        }
}

// ---- preview track ----

constexpr uint32_t kNidMemset = 0xA089ECA4;
constexpr uint32_t kName = 0x08C10000;

class Screen0Track : public Screen0Test {
protected:
    void SetUp() override {
        Screen0Test::SetUp();
        // The stub really fills guest memory and returns the destination, as memset does.
        answer_nid(kNidMemset, [](const Call& c) {
            for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, c.args[1]);
            return c.args[0];
        });
        kit::plant_str(0xE86A8u, "%s.pcm");
        kit::plant_str(0xE8688u, "grp%04d");
        kit::plant8(data_progress::globals::SYSTEM_VOLUME, {0x93});
        // The name is copied during the call, while the guest's buffer still holds it. The limit
        // of 400 exceeds the 264-byte buffer, so an overlong name would show.
        answer(audio_sound::BGM_START, [this](const Call& c) { name = kit::str(c.args[1], 400); return 0u; });
    }
    std::string name;
};

TEST_F(Screen0Track, CategoryEntryStartsTheTrackOfItsName) {
    kit::plant_str(kName, "song12");
    answer(data_tables::TABLE50_HALF, [](const Call&) { return kName; });
    EXPECT_EQ(call(0x51F28, {kScreen, 4321}), 1u);
    EXPECT_EQ(args(nth(data_tables::TABLE50_HALF, 0), 3),
              (std::vector<uint32_t>{data_tables::globals::GAME_DATABASE, 4321, 0}));
    EXPECT_EQ(nth(kNidMemset, 0).args[2], 264u);
    const Call start = nth(audio_sound::BGM_START, 0);
    EXPECT_EQ(start.args[1], nth(kNidMemset, 0).args[0]);
    EXPECT_EQ(args(start, 8),
              (std::vector<uint32_t>{audio_sound::globals::BGM, start.args[1], 1, 0x93, 0x93, 5, 0, 0}));
    EXPECT_EQ(name, "song12.pcm");
}

// The buffer has 264 bytes: 263 characters and the terminator. A longer name fills it and loses
// the suffix, while 259 characters plus the four of ".pcm" fit exactly.
TEST_F(Screen0Track, AnUnterminatedNameIsCutAtTheBuffer) {
    kit::fill(kName, 600, 'x');
    answer(data_tables::TABLE50_HALF, [](const Call&) { return kName; });
    EXPECT_EQ(call(0x51F28, {kScreen, 1}), 1u);
    EXPECT_EQ(name, std::string(263, 'x'));
    // The nearest case: a name that just fits keeps its whole suffix.
    kit::fill(kName, 600, 0);
    // The bytes after these 259 were just zeroed, which ends the name there.
    kit::fill(kName, 259, 'y');
    EXPECT_EQ(call(0x51F28, {kScreen, 1}), 1u);
    EXPECT_EQ(name, std::string(259, 'y') + ".pcm");
}

TEST_F(Screen0Track, GroupEntryUsesTheFoundRecordsNumber) {
    wr32(kScreen + SC0_GROUP_ON, 1);
    kit::plant32(data_tables::globals::DB_SET_IDS, {0x08C20000});
    kit::plant32(data_tables::globals::DB_QUERY_INDEX, {3});
    // Entries are halfwords, so index 3 is at offset 6. The value 0x8123 has its top bit set and
    // must print as 33059, not as a negative number; the width of 4 in the format is only a
    // minimum.
    kit::plant16(0x08C20000 + 6, {0x8123});
    EXPECT_EQ(call(0x51F28, {kScreen, 77}), 1u);
    EXPECT_EQ(args(nth(data_tables::QUERY_RECORD_SET, 0), 3),
              (std::vector<uint32_t>{data_tables::globals::GAME_DATABASE, 1, 77}));
    EXPECT_EQ(name, "grp33059");
    // The last argument is 1 for a group entry and 0 for a category entry.
    EXPECT_EQ(nth(audio_sound::BGM_START, 0).args[7], 1u);
}

// A nonzero answer from FINISH_PLAY_FILES ends the call before the buffer is even cleared. A set
// LOAD_ERROR ends it later, after the memset but before the record query and the start.
TEST_F(Screen0Track, NothingStartsWhileLoadingOrLocked) {
    answer(data_tables::FINISH_PLAY_FILES, [](const Call&) { return 1u; });
    EXPECT_EQ(call(0x51F28, {kScreen, 1}), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{data_tables::FINISH_PLAY_FILES}));
    quiet(data_tables::FINISH_PLAY_FILES);
    // Without this, the second list of callees would still include the first run's call.
    g_log.clear();
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr32(kPage + ui_windows::menu_page::LOAD_ERROR, 1);
    EXPECT_EQ(call(0x51F28, {kScreen, 1}), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{data_tables::FINISH_PLAY_FILES, kNidMemset}));
}

TEST_F(Screen0Maps, RecordArraysOnlyWithTheGroupList) {
    // The build answers its number of lists: the two flat lists and one per
    // used group slot.
    answer(scenes::GROUPED_BUILD, [](const Call&) { return 37u; });
    // A marker value, which must survive the first call because SC0_GROUP_OK is still zero.
    wr16(kScreen + SC0_GRP + 2, 0x7777);
    EXPECT_EQ(call(0x52070, {kScreen}), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(psp_read16(kScreen + SC0_GRP + 2), 0x7777u);
    wr32(kScreen + SC0_GROUP_OK, 5);
    // Taken after the setup writes, so that only changes made by the second call count.
    const kit::Untouched u(kScreen, SC0_SIZE, {{SC0_GROUP_OK, 4}});
    EXPECT_EQ(call(0x52070, {kScreen}), 0u);
    // The value of SC0_GROUP_OK itself, here 5, is passed on as the second argument.
    EXPECT_EQ(args(nth(scenes::GROUPED_BUILD, 0), 2), (std::vector<uint32_t>{kScene, 5}));
    EXPECT_EQ(psp_read16(kScreen + 1228), 37u);
    EXPECT_TRUE(u.only({{1228, 2}}));
}

TEST_F(Screen0Maps, AnimationTestInvertsTheQuery) {
    // Only the low half counts: 0xFFFE is sign-extended to 0xFFFFFFFE and passed twice, and the
    // upper 2 is dropped.
    wr32(kScreen + SC0_ROW0_ELEM, 0x2FFFE);
    for (uint32_t answer_ : {0u, 1u}) {
        // Both directions must give the same result and the same arguments.
        for (uint32_t dir : {0u, 1u}) {
            g_log.clear();
            wr32(kScreen + SC0_ROW_DIR, dir);
            answer(ui_layers::ELEMENT_PAST_FIRST_FRAME, [answer_](const Call&) { return answer_; });
            EXPECT_EQ(call(0x518E0, {kScreen}), answer_ == 0 ? 1u : 0u);
            EXPECT_EQ(args(nth(ui_layers::ELEMENT_PAST_FIRST_FRAME, 0), 3),
                      (std::vector<uint32_t>{kMgr, 0xFFFFFFFE, 0xFFFFFFFE}));
        }
    }
}

} // namespace
