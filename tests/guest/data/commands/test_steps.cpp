// The play request set-up, the step set-up and step name procedures, and
// the step reward and step result procedures.
#include "commands_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <map>

namespace {

using ck::kFc;
using ck::kPm;

constexpr uint32_t kT132 = 0x08800000, kT88 = 0x08810000;
// The saved selection: a key at +0, signed halfwords at +4 and +6, a word at +8, and six halfwords
// from +0xC.
constexpr uint32_t kSaved = CM_SAVE_BLOCK + 0x688;

// Record 0 is the fallback; record j (1..) has key `keys[j-1]` in column 1.
void plant_132(std::initializer_list<uint32_t> keys) {
    kit::fill(kT132, 132 * (keys.size() + 1), 0);
    uint32_t j = 1;
    for (uint32_t k : keys) psp_write32(kT132 + 132 * j++ + 4, k);
    psp_write32(CM_DB + DB_T132, kT132);
    // The count takes in the fallback record, so two keys make a table of three.
    psp_write16(CM_DB + DB_T132_COUNT, (uint32_t)keys.size() + 1);
}
uint32_t rec132(uint32_t j) { return kT132 + 132 * j; }
// Unlike plant_132, the keys start at record 0 and the spare zero record comes last: {87, 300}
// fills records 0 and 1 and leaves record 2 empty.
void plant_88(std::initializer_list<uint32_t> keys) {
    kit::fill(kT88, 88 * (keys.size() + 1), 0);
    uint32_t j = 0;
    for (uint32_t k : keys) psp_write32(kT88 + 88 * j++ + 4, k);
    psp_write32(CM_DB + DB_SET_RECORDS, kT88);
    psp_write16(CM_DB + DB_SET_RECORD_COUNT, (uint32_t)keys.size() + 1);
}
uint32_t rec88(uint32_t j) { return kT88 + 88 * j; }
uint32_t hash(const std::string& s) { return kit::name_hash(s); }

class CommandSteps : public ::testing::Test {
protected:
    // The two answered procedures are logged without running. With the item format "I%d", item 12
    // is named "I12", which the tests hash for themselves.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ck::setup());
        ck::answer(data_tables::SET_PLAYER_KEYS);
        ck::answer(data_tables::SEND_LOCAL_PROFILE);
        kit::plant_str(CM_ITEM_FORMAT, "I%d");
    }
};

// ---- play request ----------------------------------------------------------------

class PlayRequest : public CommandSteps {
protected:
    // The tests also call this between rows, because a run changes the request, the mode and the
    // block index that the next row starts from.
    void SetUp() override {
        CommandSteps::SetUp();
        // Covers the request from +0x20 up to +0x78, so a field that still reads 0xEE was not
        // written.
        kit::fill(kPm + 0x20, 0x58, 0xEE);
        // The words at +0xC, +0x10, +0x14 and +0x18 become the request's halfwords +0x38, +0x3A,
        // +0x3C and +0x3E in that order.
        kit::plant32(ck::entry(0), {0x1111, 0, 0, 0x21, 0x31, 0x22, 0x32});
        kit::plant32(ck::entry(1), {0x2222, 0, 0, 0x23, 0x33, 0x24, 0x34});
        kit::plant32(kSaved, {0x5555});
        // Halfwords with the top bit set come out as negative words: 0xFFFF here gives 0xFFFFFFFF
        // at +0x20 in mode 5, and 0xFFFE at the controller's +0x78 gives 0xFFFFFFFE in mode 0.
        kit::plant16(kSaved + 4, {0xFFFF, 3});
        psp_write32(kSaved + 8, 0);
        // Six distinct values, because mode 5 does not take them in order: the first two go to
        // +0x60 and +0x62, and the others reach +0x38..+0x3E as 0x4C, 0x48, 0x4E, 0x4A.
        kit::plant16(kSaved + 0xC, {0x44, 0x46, 0x48, 0x4A, 0x4C, 0x4E});
        psp_write16(kFc + 0x78, 0xFFFE);
        // The first number is stored plus one, 4 becoming 5. The rest are cut to bytes, so 0x105
        // is stored as 5.
        kit::plant16(kFc + 0xF8, {4, 0x105, 6, 7});
        // 0x1FF + 1 is 0x200, whose low byte 0 is what +0x6C receives.
        psp_write16(kFc + 0x112, 0x1FF);
        ck::set_sgs({{87, 9}, {88, 1}, {210, 0x210}, {215, 0x215}, {216, 0x216}, {217, 0x217}, {63, 9}});
        psp_write32(kPm + 0x70, 2);
        psp_write32(kPm + data_progress::progress_model::STEP_BLOCK_INDEX, 1);
        psp_write16(kPm + PM_SELECTION_FLAGS, 0xFFFF);
    }
    uint32_t w(uint32_t off) { return psp_read32(kPm + off); }
    uint32_t h(uint32_t off) { return psp_read16(kPm + off); }
    uint32_t b(uint32_t off) { return psp_read8(kPm + off); }
};

TEST_F(PlayRequest, ByFlowMode) {
    struct Row {
        const char* name;
        uint32_t mode, v51, v63, x;
        uint32_t p20, b24, p2C, p34;
        std::array<uint32_t, 4> items; // +0x38, +0x3A, +0x3C, +0x3E
        uint32_t p54, p64, block4, pm688;
        bool keys;
    };
    const uint32_t E = 0xEEEEEEEE, EH = 0xEEEE;
    const std::array<uint32_t, 4> kEntry = {0x21, 0x31, 0x22, 0x32}, kNone = {2, 94, 2, 94}, kOld = {EH, EH, EH, EH};
    // Variable 63 values 0, 1, 2 and 3 stand for 101, 1101, 102 and 1102; 9 and 0xFFFFFFFF leave
    // +0x20 unwritten. Mode 1 takes the extra 1000 off unless variable 51 is 1, so 3 gives 102
    // there and 1102 in mode 2. Only those mode 1 rows call for the player keys.
    const Row rows[] = {
        {"mode 0", 0, 0, 1, 0, 0xFFFFFFFE, 0, 0x1111, 0x210, kOld, E, 0, 0, 1, false},
        {"mode 1 from the block", 1, 1, 1, 0, 1101, 1, 0x7777, 0, kEntry, E, 0, 9, 1, false},
        {"mode 1 folded", 1, 0, 3, 0, 102, 2, 0x1111, 0x210, kEntry, E, 0, 9, 1, true},
        {"mode 1 keeps 101", 1, 2, 0, 0, 101, 2, 0x1111, 0x210, kEntry, E, 0, 9, 1, true},
        {"mode 2", 2, 0, 2, 0, 102, 0, 0x1111, 0x210, kEntry, E, 0, 0, 1, false},
        {"mode 2 keeps 1102", 2, 0, 3, 0, 1102, 0, 0x1111, 0x210, kEntry, E, 0, 0, 1, false},
        {"mode 3", 3, 0, 9, 0, E, 0, 0x1111, 0x210, kEntry, E, 0, 0, 2, false},
        {"mode 5 saved", 5, 0, 0, 0x80, 0xFFFFFFFF, 0, 0x5555, 0x210, {0x4C, 0x48, 0x4E, 0x4A}, 0x80, 1, 0, 1, false},
        {"mode 5 none", 5, 0, 0, 0, 0xFFFFFFFF, 0, 0x5555, 0x210, kNone, 0, 1, 0, 1, false},
        {"mode 94", 94, 0, 0, 0, 101, 0, 0x1111, 0x210, kNone, E, 0, 0, 0, false},
        {"mode 7", 7, 0, 0xFFFFFFFF, 0, E, 0, 0x1111, 0x210, kOld, E, 0, 0, 1, false},
    };
    // The PlayRequest's fields, which keep their planted bytes until written;
    // the gaps between them and the ProgressModel's head never change.
    const kit::Fields written = {{0x20, 5}, {0x28, 8}, {0x34, 4}, {0x38, 13}, {0x54, 0x18}, {0x6C, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        psp_write32(kFc + flow::flow_controller::PLAY_MODE, row.mode);
        ck::set_sgs({{51, row.v51}, {63, row.v63}});
        psp_write32(kSaved + 8, row.x);
        psp_write32(ck::block(1), 0x7777);
        // Starts at 0 so that the 9 from variable 87, which mode 1 stores here, can be told from a
        // block left alone.
        psp_write32(ck::block(1) + 4, 0);
        ck::g_log.clear();
        // Built after all the planting and just before the call, so that only the guest's own
        // writes are measured.
        const kit::Untouched u(kPm, 0x78, {{0x20, 5}, {0x28, 8}, {0x34, 4}, {0x38, 13}, {0x54, 0x18}, {0x6C, 1},
                                           {0x70, 4}});
        ck::call(0x921B4, {kFc});
        EXPECT_TRUE(u.only(written));
        EXPECT_EQ(w(0x20), row.p20);
        EXPECT_EQ(b(0x24), row.b24);
        // Mode 5 reads the saved halfword at +6, which is 3; the other modes use variable 87.
        EXPECT_EQ(w(0x28), row.mode == 5 ? 3u : 9u);
        EXPECT_EQ(w(0x2C), row.p2C);
        EXPECT_EQ(w(0x34), row.p34);
        EXPECT_EQ((std::array<uint32_t, 4>{h(0x38), h(0x3A), h(0x3C), h(0x3E)}), row.items);
        EXPECT_EQ(h(0x40), 5u);
        EXPECT_EQ(b(0x42), 5u);
        EXPECT_EQ(b(0x43), 6u);
        EXPECT_EQ(b(0x44), 7u);
        EXPECT_EQ(w(0x54), row.p54);
        EXPECT_EQ(w(0x64), row.p64);
        EXPECT_EQ(b(0x6C), 0u);
        EXPECT_EQ(psp_read32(ck::block(1) + 4), row.block4);
        EXPECT_EQ(w(data_progress::progress_model::STEP_BLOCK_INDEX), row.pm688);
        // Just bit 1 of the selection flags is cleared.
        EXPECT_EQ(h(PM_SELECTION_FLAGS), 0xFFFDu);
        const auto keys = ck::calls_to(data_tables::SET_PLAYER_KEYS);
        ASSERT_EQ(keys.size(), row.keys ? 1u : 0u);
        // The number at +0x20 goes out as the third argument and is also kept as a halfword in the
        // slot values.
        if (row.keys) {
            EXPECT_EQ(keys[0].args[1], 0u);
            EXPECT_EQ(keys[0].args[2], row.p20);
            EXPECT_EQ(h(PM_SLOT_VALUES), row.p20);
        }
        if (row.mode == 5) {
            EXPECT_EQ((std::array<uint32_t, 5>{w(0x58), w(0x5C), w(0x68), h(0x60), h(0x62)}),
                      (std::array<uint32_t, 5>{0x215, 0x216, 0x217, 0x44, 0x46}));
        }
    }
}

TEST_F(PlayRequest, ModeWordsAndStepNumber) {
    // Variable 49 == 1 clears the mode word first: built as mode 0.
    psp_write32(kFc + flow::flow_controller::PLAY_MODE, 5);
    ck::set_sg(49, 1);
    ck::call(0x921B4, {kFc});
    EXPECT_EQ(psp_read32(kFc + flow::flow_controller::PLAY_MODE), 0u);
    EXPECT_EQ(w(0x20), 0xFFFFFFFEu);
    // The short path: only its own fields change.
    SetUp();
    // Variable 50 at 4, with 49 at 0, selects the short path.
    ck::set_sgs({{49, 0}, {50, 4}});
    // Taken before the call, then edited to the expected result. Indexes are request offsets less
    // 0x20.
    std::vector<uint8_t> want = kit::bytes(kPm + 0x20, 0x58);
    want[0x24 - 0x20] = 0;
    want[0x6C - 0x20] = 0; // 0x1FF + 1, low byte
    for (uint32_t off : {0x58u, 0x5Cu, 0x64u, 0x68u})
        for (uint32_t j = 0; j < 4; ++j) want[off - 0x20 + j] = 0;
    ck::call(0x921B4, {kFc});
    EXPECT_EQ(kit::bytes(kPm + 0x20, 0x58), want);
    EXPECT_EQ(h(PM_SELECTION_FLAGS), 0xFFFDu);
    psp_write16(kFc + 0x112, 4);
    ck::call(0x921B4, {kFc});
    EXPECT_EQ(b(0x6C), 5u);
    // Step numbers 0 and 1 use entry 0, 2 entry 1.
    for (auto [v88, key] : {std::pair{0u, 0x1111u}, {1u, 0x1111u}, {2u, 0x2222u}, {0xFFFFFFFFu, 0x1111u}}) {
        SetUp();
        ck::set_sg(88, v88);
        psp_write32(kFc + flow::flow_controller::PLAY_MODE, 2);
        ck::call(0x921B4, {kFc});
        EXPECT_EQ(w(0x2C), key) << v88;
        EXPECT_EQ(h(0x3A), key == 0x1111u ? 0x31u : 0x33u);
    }
}

TEST_F(PlayRequest, StepBlockOutsideTheFourIsLeftAlone) {
    const uint32_t past = ck::block(4); // the fifth block would overlap the save block
    kit::fill(past, 8, 0xAB);
    // One index just past the last block and one that is negative when signed. Each refusal adds
    // one to the guard count, hence 2 below.
    for (uint32_t k : {4u, 0xFFFFFFFFu}) {
        psp_write32(kFc + flow::flow_controller::PLAY_MODE, 1);
        ck::set_sg(51, 1);
        psp_write32(kPm + data_progress::progress_model::STEP_BLOCK_INDEX, k);
        ck::call(0x921B4, {kFc});
        EXPECT_EQ(kit::bytes(past, 8), std::vector<uint8_t>(8, 0xAB));
        EXPECT_EQ(w(0x2C), 0x1111u); // the step's key stays
        EXPECT_EQ(b(0x24), 1u);
    }
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_STEP), 2u);
    // The last block is written.
    psp_write32(kPm + data_progress::progress_model::STEP_BLOCK_INDEX, 3);
    psp_write32(ck::block(3), 0x3333);
    ck::call(0x921B4, {kFc});
    EXPECT_EQ(psp_read32(ck::block(3) + 4), 9u);
    EXPECT_EQ(w(0x2C), 0x3333u);
    // Mode 94 keeps a step index past the four out of the block index.
    psp_write32(kFc + flow::flow_controller::PLAY_MODE, 94);
    // Step 4 is the last that fits and gives index 3. Step 6 would give 5, so the index stays at 3
    // and the guard count rises to 3.
    for (auto [v88, want] : {std::pair{4u, 3u}, {6u, 3u}}) {
        ck::set_sg(88, v88);
        ck::call(0x921B4, {kFc});
        EXPECT_EQ(w(data_progress::progress_model::STEP_BLOCK_INDEX), want) << v88;
    }
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_STEP), 3u);
}

// ---- step set-up and step name ----------------------------------------------------

TEST_F(CommandSteps, StepSetUp) {
    // Keys below 87 are looked up in the 132-byte table and keys from 87 up in the 88-byte one.
    // The two tables hold different values in matching columns, so the result tells which was
    // read.
    plant_132({86, 40});
    kit::plant32(rec132(1) + 0x20, {0x10, 0x11});
    psp_write32(rec132(1) + 0x78, 0x12);
    plant_88({87, 300});
    kit::plant32(rec88(0) + 0x18, {0x20, 0x21});
    psp_write32(kFc + flow::flow_controller::STAGE_COUNT, 4);
    psp_write32(profile_entry(profile_slot(kPm, 0), 86, 5), 0x8605);
    psp_write32(profile_entry(profile_slot(kPm, 0), 86, 6), 0x8606);
    // For keys from 87 up, the profile values lie in rows of 56 bytes with 8 bytes for each index.
    // Key 87 with index 5 is 4912 bytes into that area.
    psp_write32(kPm + 0x4599C + 56 * 87 + 8 * 5, 0x8705);
    struct Row {
        uint32_t key, y, z, v87, v88, v49, v51, stack;
        uint32_t x_want, y_want, w_want, v87_want, v14, v16, v17, v189, v13;
    };
    // A y of 1000 passes through to variable 11, while 1001 and 0xFFFFFFFF become 0. Variable 87
    // falls from 6 to 5 in the rows where z is 1001 and stays 6 where z is 1000. Variable 189
    // tells the step's place among the four: 3 for the first, 1 for a middle one, 2 for the last
    // and 0 for step 0.
    const Row rows[] = {
        {86, 1000, 1001, 6, 1, 0, 0, 0, 0x10, 1000, 0x12, 5, 1, 1, 1, 3, 0x8605},
        {86, 1001, 1000, 6, 4, 0, 0, 1, 0x10, 0, 0x12, 6, 0, 1, 4, 2, 0x8606},
        {86, 0xFFFFFFFF, 0xFFFFFFFF, 5, 0, 1, 0, 1, 0x10, 0, 0x12, 5, 0, 0, 0, 0, 0x8605},
        {86, 5, 0, 5, 2, 1, 0, 0, 0x10, 5, 0x12, 5, 0, 0, 2, 1, 0x8605},
        {87, 1000, 1001, 6, 1, 0, 0, 0, 0x20, 1000, 0, 5, 1, 1, 1, 3, 0x8705},
        {86, 3, 0, 2, 1, 0, 1, 0, 0x10, 3, 0x12, 6, 0, 1, 1, 3, 0x8606}, // variable 87 from +0x750
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.key << " " << row.y << " " << row.v88);
        psp_write32(ck::entry(row.v88 > 0 ? row.v88 - 1 : 0), row.key);
        // The same two values sit at +0x24 and +0x44 in a 132-byte record but at +0x1C and +0x38
        // in an 88-byte one.
        psp_write32(row.key < 87 ? rec132(1) + 0x24 : rec88(0) + 0x1C, row.y);
        psp_write32(row.key < 87 ? rec132(1) + 0x44 : rec88(0) + 0x38, row.z);
        ck::set_sgs({{87, row.v87}, {88, row.v88}, {49, row.v49}, {50, 0}, {51, row.v51}});
        psp_write32(kPm + data_progress::progress_model::STEP_BLOCK_INDEX, 2);
        // Block index 2 selects the word at +8. When variable 51 is 1, its 6 replaces the row's
        // variable 87.
        psp_write32(kPm + data_progress::progress_model::STEP_WORDS + 8, 6);
        psp_write32(kFc + flow::flow_controller::COUNT, 1);
        psp_write32(kFc + 4, row.stack);
        // The profile value is both returned and stored in variable 13. It is looked up with
        // variable 87 as adjusted by the call, so a 6 lowered to 5 yields 0x8605.
        EXPECT_EQ(ck::call(0x9276C, {kFc}), row.v13);
        EXPECT_EQ(ck::sg(10), row.x_want);
        EXPECT_EQ(ck::sg(11), row.y_want);
        EXPECT_EQ(ck::sg(12), row.w_want);
        EXPECT_EQ(ck::sg(87), row.v87_want);
        EXPECT_EQ(ck::sg(14), row.v14);
        EXPECT_EQ(ck::sg(16), row.v16);
        EXPECT_EQ(ck::sg(17), row.v17);
        EXPECT_EQ(ck::sg(189), row.v189);
        EXPECT_EQ(ck::sg(13), row.v13);
    }
    // The saved selection's mode: its entry, m = 0.
    psp_write32(kSaved, 86);
    // Read as a signed halfword, this makes variable 87 equal to -1, while the profile lookup
    // falls back to index 0.
    psp_write16(kSaved + 6, 0xFFFF);
    ck::set_sgs({{49, 0}, {50, 3}, {53, 1}, {88, 1}});
    ck::call(0x9276C, {kFc});
    EXPECT_EQ(ck::sg(87), 0xFFFFFFFFu);
    EXPECT_EQ(ck::sg(16), 0u);
    EXPECT_EQ(ck::sg(13), psp_read32(profile_entry(profile_slot(kPm, 0), 86, 0)));
}

TEST_F(CommandSteps, StepName) {
    kit::plant_str(0xEE840, "A%d-%d");
    kit::plant_str(0xEE850, "B%d");
    kit::plant_str(0xEE85C, "C%d-%d");
    kit::plant_str(0xEE86C, "D%d");
    plant_132({0x500});
    psp_write32(rec132(1) + 0x2C, 0x2C2C);
    kit::plant32(0x1880AC, {0xAC});
    kit::plant32(0x1880B8, {0xB8});
    kit::plant32(ck::entry(0), {0x500});
    // An entry's two items are at +0x10 and +0x18; 94 in either place means there is no item.
    psp_write32(ck::entry(0) + 0x10, 12);
    struct Row {
        uint32_t a, b;
        const char* name;
    };
    // The first number picks the pair of formats, A and B below 100, C and D from 100 up. The
    // second number is printed only when it is 1 to 4. The last row shows a signed comparison:
    // 0xFFFFFFFF is -1, thus below 100.
    const Row rows[] = {{99, 4, "A99-4"}, {99, 1, "A99-1"}, {99, 0, "B99"}, {99, 5, "B99"},
                        {99, 0xFFFFFFFF, "B99"}, {100, 4, "C100-4"}, {100, 5, "D100"}, {0xFFFFFFFF, 2, "A-1-2"}};
    for (const Row& row : rows) {
        // Variable 0 is cleared first, so that a hash left by the row before cannot pass.
        ck::set_sgs({{55, row.a}, {56, row.b}, {0, 0}});
        psp_write32(ck::entry(0) + 0x18, 94);
        ck::g_log.clear();
        ck::call(0x92974, {kFc});
        EXPECT_EQ(ck::sg(0), hash(row.name)) << row.name;
        EXPECT_EQ(ck::sg(1), hash("I12"));
        EXPECT_EQ(ck::sg(2), 0x2C2Cu);
        EXPECT_TRUE(ck::calls_to(ui_dialogs::BIND_TEXT_SLOT_BY_NAME).empty());
    }
    // Item B set: both items' parts bound to slots 8 and 9.
    psp_write32(ck::entry(0) + 0x18, 13);
    kit::fake(ui_dialogs::BIND_TEXT_SLOT_BY_NAME, 0, [] {
        ck::record(ui_dialogs::BIND_TEXT_SLOT_BY_NAME);
        ck::g_log.back().args[4] = psp_read32(psp_cpu.gpr[PSP_A1] + 0);
        ck::g_log.back().args[5] = psp_read32(psp_cpu.gpr[PSP_A1] + 4);
        ck::g_log.back().args[6] = psp_read32(psp_cpu.gpr[PSP_A1] + 8);
        ck::g_log.back().args[7] = psp_read32(psp_cpu.gpr[PSP_A1] + 12);
    });
    ck::g_log.clear();
    ck::call(0x92974, {kFc});
    const auto binds = ck::calls_to(ui_dialogs::BIND_TEXT_SLOT_BY_NAME);
    ASSERT_EQ(binds.size(), 2u);
    for (uint32_t j = 0; j < 2; ++j) {
        EXPECT_EQ(binds[j].args[0], ui_dialogs::globals::RESOURCE_CACHE);
        // The four words are two fixed guest words, the item name's hash and the slot number, 8
        // for the first item and 9 for the second.
        EXPECT_EQ((std::array<uint32_t, 4>{binds[j].args[4], binds[j].args[5], binds[j].args[6], binds[j].args[7]}),
                  (std::array<uint32_t, 4>{0xAC, 0xB8, hash(j == 0 ? "I12" : "I13"), 8 + j}));
    }
    // With a second item present, variable 1 takes this constant and not the first item's hash.
    EXPECT_EQ(ck::sg(1), 0x19852186u);
    // A name longer than its buffer is cut to 19 characters.
    kit::plant_str(0xEE850, "a-very-long-step-name-%d");
    ck::set_sgs({{55, 7}, {56, 0}});
    psp_write32(ck::entry(0) + 0x18, 94);
    // Filling the stack with a nonzero byte means that a cut name with no terminator would run on
    // and hash differently.
    kit::fill(kit::kStackTop - 0x100, 0x100, 0x5C);
    ck::call(0x92974, {kFc});
    EXPECT_EQ(ck::sg(0), hash("a-very-long-step-na"));
    // The 132-byte table is used even for keys of 87 and more.
    plant_132({1000});
    psp_write32(rec132(1) + 0x2C, 0x1000);
    psp_write32(ck::entry(0), 1000);
    ck::call(0x92974, {kFc});
    EXPECT_EQ(ck::sg(2), 0x1000u);
}

// ---- step reward ----------------------------------------------------------------

TEST_F(CommandSteps, StepReward) {
    kit::plant_str(0xEE878, "W%d");
    kit::plant_str(0xEE884, "X%d");
    kit::plant_str(0xEE890, "Y%d");
    kit::plant_str(0xEE89C, "Z%d");
    plant_132({0x600});
    // The word at +0x2C is the factor in the reward: variable 3 is this times variable 2, divided
    // by 10.
    psp_write32(rec132(1) + 0x2C, 3);
    kit::plant32(ck::entry(0), {0x600});
    struct Row {
        uint32_t v97, q;
    };
    ck::set_sgs({{88, 1}, {98, 20}, {49, 1}, {55, 5}});
    // The expected q fit (score + 25000) / 10000, cut toward zero: 4999 gives 2, 5000 gives 3, and
    // -35000 gives -1. For q = 3 variable 2 is 75 and variable 3 is 3 * 75 / 10 = 22.
    for (const Row& row : {Row{0, 2}, Row{4999, 2}, Row{5000, 3}, Row{0xFFFF9E58 /* -25000 */, 0},
                           Row{0xFFFF7748 /* -35000 */, 0xFFFFFFFF}}) {
        ck::set_sg(97, row.v97);
        // The block's score is written only while it is 0, so it is reset for every row.
        psp_write32(ck::block(0) + 8, 0);
        ck::call(0x92C80, {kFc});
        EXPECT_EQ(ck::sg(2), row.q * 25) << row.v97;
        EXPECT_EQ(ck::sg(1), 3u);
        EXPECT_EQ(ck::sg(3), (uint32_t)((int32_t)(3 * row.q * 25) / 10)) << row.v97;
        EXPECT_EQ(psp_read32(ck::block(0) + 8), row.v97);
    }
    EXPECT_EQ(ck::sg(3), 0xFFFFFFF9u); // -75 / 10 truncates toward zero
    // Variable 1 = 3 and variable 2 = 50 give 15; a score already kept stays.
    ck::set_sg(97, 0);
    psp_write32(ck::block(0) + 8, 1234);
    EXPECT_EQ(ck::call(0x92C80, {kFc}), hash("W5"));
    EXPECT_EQ(ck::sg(3), 15u);
    EXPECT_EQ(ck::sg(4), 1u);
    EXPECT_EQ(psp_read32(ck::block(0) + 8), 1234u);

    // Cleared: the format by the size of variable 55 and the two flags.
    auto flag = [](uint32_t n) { return (psp_read32(kPm + PM_FLAGS + 4 * (n >> 5)) >> (n & 31)) & 1; };
    struct Clear {
        uint32_t v55;
        const char* name;
        uint32_t f1, f2;
    };
    // 99 and 100 are the two sides of the limit that picks the format and the pair of flags.
    for (const Clear& c : {Clear{99, "W99", 483, 569}, Clear{100, "X100", 484, 570}}) {
        kit::fill(kPm + PM_FLAGS, 300, 0);
        ck::set_sg(55, c.v55);
        EXPECT_EQ(ck::call(0x92C80, {kFc}), hash(c.name));
        EXPECT_EQ(ck::sg(0), hash(c.name));
        EXPECT_EQ(flag(c.f1), 1u);
        EXPECT_EQ(flag(c.f2), 1u);
    }
    // The first flag already set: the second is left clear.
    kit::fill(kPm + PM_FLAGS, 300, 0);
    // Flag 483 is bit 3 of word 15.
    psp_write32(kPm + PM_FLAGS + 4 * (483 >> 5), 1u << (483 & 31));
    ck::set_sg(55, 99);
    ck::call(0x92C80, {kFc});
    EXPECT_EQ(flag(569), 0u);
    // Not cleared: variables 1, 3 and 4 are 0, variable 2 keeps q x 25.
    ck::set_sgs({{49, 0}, {98, 16}, {97, 5000}});
    for (auto [v55, name] : {std::pair{99u, "Y99"}, {100u, "Z100"}}) {
        kit::fill(kPm + PM_FLAGS, 300, 0);
        ck::set_sg(55, v55);
        ck::call(0x92C80, {kFc});
        EXPECT_EQ(ck::sg(0), hash(name));
        EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(1), ck::sg(2), ck::sg(3), ck::sg(4)}),
                  (std::array<uint32_t, 4>{0, 75, 0, 0}));
        EXPECT_EQ(kit::bytes(kPm + PM_FLAGS, 300), std::vector<uint8_t>(300, 0));
    }
    // A step past the four keeps its score nowhere.
    const uint32_t past = ck::block(4) + 8;
    kit::fill(past, 4, 0);
    ck::set_sgs({{88, 5}, {97, 77}});
    ck::call(0x92C80, {kFc});
    EXPECT_EQ(psp_read32(past), 0u);
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_STEP), 1u);
    // The fourth step is the last one kept.
    ck::set_sg(88, 4);
    psp_write32(ck::block(3) + 8, 0);
    ck::call(0x92C80, {kFc});
    EXPECT_EQ(psp_read32(ck::block(3) + 8), 77u);
    // The count has not moved since step 5, so storing step 4's score was not refused.
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_STEP), 1u);
}

// ---- step result -----------------------------------------------------------------

class StepResult : public CommandSteps {
protected:
    // The guest address of the profile entry that the answered summary points to; entry_value
    // fills it.
    static constexpr uint32_t kEntry = 0x08820000;
    void SetUp() override {
        CommandSteps::SetUp();
        // The summary: a new best or not, and the profile entry it names.
        ck::answer(data_progress::FILL_STEP_SUMMARY, [](const ck::Call& c) {
            psp_write32(c.args[0] + 8, g_best);
            psp_write32(c.args[0] + 0xC, kEntry);
            return c.args[0];
        });
        // Step 2 uses this entry. Items 12 and 13 sit at +0x10 and +0x18, each with its value in
        // the word before it.
        kit::plant32(ck::entry(1), {0x700, 0, 0, 0x0C0C, 12, 0x1414, 13});
        psp_write32(kFc + flow::flow_controller::STAGE_COUNT, 4);
        ck::set_sgs({{88, 2}, {98, 20}, {49, 1}, {57, 9}, {55, 1}});
        psp_write32(kPm + PM_LOCAL_SLOT, 2);
        g_best = 1;
    }
    // Static because the answering lambda captures nothing.
    static inline uint32_t g_best = 1;
    // The score goes at +0 and the mark in the single byte at +7; the two together decide the top
    // rank.
    void entry_value(uint32_t s, uint32_t mark) {
        psp_write32(kEntry, s);
        psp_write8(kEntry + 7, mark);
    }
};

TEST_F(StepResult, RankCueAndRecords) {
    struct Row {
        uint32_t v98, v49, s, mark;
        uint32_t rank, cue;
    };
    // From 95000 up, mark 4 gives rank 5 and mark 3 only rank 4. The lower limits are 85000 for
    // rank 4 and 70000 for rank 3, below which a cleared step gets 2. The score is compared
    // unsigned, so 0xFFFFFFFF ranks highest, but variable 98 is signed, so its 0xFFFFFFFF falls in
    // rank 0. Cue numbers do not follow rank order.
    const Row rows[] = {
        {20, 1, 95000, 4, 5, 1041}, {20, 1, 95000, 3, 4, 1043}, {20, 1, 0xFFFFFFFF, 4, 5, 1041},
        {20, 1, 85000, 0, 4, 1043}, {20, 1, 84999, 4, 3, 1042}, {20, 1, 70000, 4, 3, 1042},
        {20, 1, 69999, 4, 2, 1044}, {16, 1, 99999, 4, 0, 1047}, {17, 0, 99999, 4, 1, 1046},
        {0xFFFFFFFF, 0, 0, 0, 0, 1047},
    };
    for (const Row& row : rows) {
        ck::set_sgs({{98, row.v98}, {49, row.v49}, {90, 0}, {91, 0}});
        entry_value(row.s, row.mark);
        ck::g_log.clear();
        // Of step 1's entry only the new-best word +0x1C, of its block only
        // slot 2's clear flag.
        const kit::Untouched entry(ck::entry(1), 36, {{0, 0x1C}});
        const kit::Untouched block(ck::block(1), STEP_BLOCK_SIZE, {{0, STEP_BLOCK_SIZE}});
        ck::call(0x92F28, {kFc});
        EXPECT_TRUE(entry.only({{0x1C, 4}}));
        // Slots are 156 bytes apart, so slot 2's flag is at 0x28 + 312 = 352 bytes into the block.
        EXPECT_TRUE(block.only({{0x28 + 156 * 2, 4}}));
        EXPECT_EQ(ck::sg(5), row.rank) << row.s << " " << row.mark;
        const auto cues = ck::calls_to(audio_sound::BGM_REQUEST_BANK);
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_EQ(cues[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(cues[0].args[1], row.cue);
        // Ranks 0 and 1 are the two outcomes of a step that was not cleared.
        const uint32_t cleared = row.rank >= 2 ? 1 : 0;
        EXPECT_EQ(psp_read32(ck::block(1) + 0x28 + 156 * 2), cleared);
        EXPECT_EQ(ck::sg(2), cleared);
    }
    // The summary's arguments and the new-best records.
    const auto sum = ck::calls_to(data_progress::FILL_STEP_SUMMARY).at(0);
    // The summary is asked for with the controller's scores and the step index, 1 for step 2.
    EXPECT_EQ(sum.args[1], kFc + flow::flow_controller::STEP_SCORES);
    EXPECT_EQ(sum.args[2], 1u);
    for (uint32_t best : {0u, 1u}) {
        g_best = best;
        // Both halves are nonzero beforehand, so a store narrower than a word would leave a 7
        // behind.
        psp_write32(ck::entry(1) + 0x1C, 0x00070007);
        ck::call(0x92F28, {kFc});
        EXPECT_EQ(psp_read32(ck::entry(1) + 0x1C), best);
        EXPECT_EQ(ck::sg(6), best);
    }
    // Items and their values.
    EXPECT_EQ(ck::sg(0), hash("I12"));
    EXPECT_EQ(ck::sg(1), hash("I13"));
    EXPECT_EQ(ck::sg(3), 0x0C0Cu);
    EXPECT_EQ(ck::sg(4), 0x1414u);
    psp_write32(ck::entry(1) + 0x10, 94);
    ck::set_sgs({{49, 0}, {90, 0}, {91, 1}, {98, 20}});
    psp_write32(ck::entry(1) + 0x18, 13);
    ck::call(0x92F28, {kFc});
    EXPECT_EQ(ck::sg(90), 2u); // the clear test set 1 a moment before
    EXPECT_EQ(ck::sg(91), 1u);
}

TEST_F(StepResult, EndOfSequenceAndLinkedPlay) {
    entry_value(90000, 0);
    struct Row {
        uint32_t v88, count, v98, v57;
    };
    // Variable 57 takes the clear result only when the sequence ends: at step 0, or once the step
    // reaches the stage count. Step 2 of 3 therefore leaves the planted 9.
    for (const Row& row : {Row{2, 3, 20, 9}, Row{2, 2, 20, 1}, Row{2, 2, 16, 0}, Row{0, 4, 20, 1}, Row{5, 4, 16, 0}}) {
        ck::set_sgs({{88, row.v88}, {98, row.v98}, {57, 9}});
        psp_write32(kFc + flow::flow_controller::STAGE_COUNT, row.count);
        ck::call(0x92F28, {kFc});
        EXPECT_EQ(ck::sg(57), row.v57) << row.v88 << " " << row.count;
        // A step at or past the stage count reads as 4, so step 2 of 2 gives 4 and not 2.
        EXPECT_EQ(ck::sg(17), row.v88 == 0 ? 0u : (int32_t)row.v88 >= (int32_t)row.count ? 4u : row.v88);
    }
    // Step 0 not cleared: the state reset runs when flag 871 is set and
    // variable 55 is not 85.
    struct Reset {
        bool flag;
        uint32_t v55;
        bool runs;
    };
    for (const Reset& r : {Reset{true, 84, true}, Reset{true, 85, false}, Reset{false, 84, false}}) {
        // Flag 871 is bit 7 of word 27. The whole word is replaced, which clears it again for the
        // last row.
        psp_write32(kPm + PM_FLAGS + 4 * (871 >> 5), r.flag ? 1u << (871 & 31) : 0);
        // Variable 211 serves as the witness: the reset zeroes it, and otherwise the planted 0x211
        // remains.
        ck::set_sgs({{88, 0}, {98, 16}, {55, r.v55}, {211, 0x211}});
        ck::call(0x92F28, {kFc});
        EXPECT_EQ(ck::sg(211), r.runs ? 0u : 0x211u) << r.flag << " " << r.v55;
    }
    // Variable 7 and the profile message.
    struct Link {
        uint32_t flags, v49, v50, v51;
        uint32_t v7;
        bool sent;
    };
    // Bit 2 of the controller's flags sets variable 7 and sends the profile. Without it, variable
    // 51 at 2 also sets variable 7 but sends nothing, and only while variable 49 is 0. 0xFFFFFFFB
    // has every bit but bit 2, so the other bits have no effect.
    for (const Link& l : {Link{4, 1, 0, 0, 1, true}, Link{0, 0, 0, 2, 1, false}, Link{0, 1, 0, 2, 0, false},
                          Link{0xFFFFFFFB, 0, 0, 1, 0, false}}) {
        psp_write32(kFc + flow::flow_controller::FLAGS, l.flags);
        ck::set_sgs({{88, 2}, {49, l.v49}, {50, l.v50}, {51, l.v51}, {98, 20}});
        ck::g_log.clear();
        ck::call(0x92F28, {kFc});
        EXPECT_EQ(ck::sg(7), l.v7) << l.flags;
        const auto sent = ck::calls_to(data_tables::SEND_LOCAL_PROFILE);
        EXPECT_EQ(sent.size(), l.sent ? 1u : 0u);
        if (l.sent) {
            EXPECT_EQ(sent[0].args[0], kPm);
        }
    }
}

TEST_F(StepResult, StepOrSlotOutsideTheFourWritesNoRecord) {
    entry_value(90000, 0);
    // A step past the four: neither its entry nor a block is written.
    ck::set_sg(88, 5);
    const uint32_t entry4 = ck::entry(4), past = ck::block(4);
    kit::fill(entry4, 36, 0xAB);
    kit::fill(past, STEP_BLOCK_SIZE, 0xAB);
    ck::call(0x92F28, {kFc});
    EXPECT_EQ(kit::bytes(entry4 + 0x1C, 4), std::vector<uint8_t>(4, 0xAB));
    EXPECT_EQ(kit::bytes(past, STEP_BLOCK_SIZE), std::vector<uint8_t>(STEP_BLOCK_SIZE, 0xAB));
    // The new-best result still reaches its variable; only the stored records are skipped.
    EXPECT_EQ(ck::sg(6), 1u);
    // A slot past the four: no clear flag; slot 3 is the last one written.
    ck::set_sg(88, 4);
    psp_write32(kPm + PM_LOCAL_SLOT, 4);
    // The four slots run from +8 to +632. Slot 4's flag would be at 0x28 + 624 = 664, beyond them,
    // so the memory after the block is watched too.
    kit::fill(ck::block(3) + 8, 4 * 156, 0xCD);
    kit::fill(past, STEP_BLOCK_SIZE, 0xAB);
    ck::call(0x92F28, {kFc});
    EXPECT_EQ(kit::bytes(ck::block(3) + 8, 4 * 156), std::vector<uint8_t>(4 * 156, 0xCD));
    EXPECT_EQ(kit::bytes(past, STEP_BLOCK_SIZE), std::vector<uint8_t>(STEP_BLOCK_SIZE, 0xAB));
    // One refusal came from the step and one from the slot.
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_STEP), 2u);
    psp_write32(kPm + PM_LOCAL_SLOT, 3);
    ck::call(0x92F28, {kFc});
    EXPECT_EQ(psp_read32(ck::block(3) + 0x28 + 156 * 3), 1u);
    EXPECT_EQ(psp_read32(ck::entry(3) + 0x1C), 1u);
}

} // namespace
