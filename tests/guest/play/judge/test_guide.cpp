// The guide object's part-event callback and the flow C word-block accessors.
#include "judge_kit.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"

using namespace jk;

namespace {

// Calls the guide object's part callback at 0x8361C with a part whose record sits behind a pointer
// at offset 240, and checks what it changes. The low 16 bits of the event tell set-up (1) from
// release (0). The record's kind and identifier then choose the work: kind 2 rewrites the
// animation index from the last judgement, while kind 4 works switches, draw settings and result
// sounds, for the most part by sub-state. Results land in the control block that flow C reads, so
// the word-block accessors are tested here too.
constexpr uint32_t kPart = 0x091B0000, kRecord = 0x091B1000;
// Index 1 uses the first entry and index 18 the last. Several indices share an arm: 18 has the
// same one as 2, and 8 to 17 that of 1.
constexpr uint32_t kArmTable[18] = {0x836E0, 0x83728, 0x83770, 0x83788, 0x837A0, 0x837B8, 0x837CC,
                                    0x836E0, 0x836E0, 0x836E0, 0x836E0, 0x836E0, 0x836E0, 0x836E0,
                                    0x836E0, 0x836E0, 0x836E0, 0x83728};
// One table for each of the arms that rewrite the index, with three entries picked by the
// selector.
constexpr uint32_t kSelTables[6] = {0xF42E8, 0xF42F4, 0xF4300, 0xF430C, 0xF4318, 0xF4324};

class GuideTest : public JudgeTest {
protected:
    void SetUp() override {
        JudgeTest::SetUp();
        kit::fill(kPart, 512, 0);
        kit::fill(kRecord, 16, 0);
        kit::plant32(kPart + 240, {kRecord});
        for (uint32_t i = 0; i < 18; ++i) kit::plant32(JG_GUIDE_TABLE + 4 * i, {kArmTable[i]});
        // An entry is 100 times the table's number plus the selector, so a result names its
        // source: 201 is table 2 with selector 1. The 0x10000 on top must vanish, as the index is
        // a halfword.
        for (uint32_t t = 0; t < 6; ++t)
            for (uint32_t r = 0; r < 3; ++r) kit::plant32(kSelTables[t] + 4 * r, {0x10000u + 100 * (t + 1) + r});
    }
    // Lays the record out as halfwords: kind at offset 0, identifier at 6 and animation index at
    // 8.
    void part(int16_t kind, int16_t id, int16_t index = 0) { kit::plant16(kRecord, {(uint16_t)kind, 0, 0, (uint16_t)id, (uint16_t)index}); }
    void event(uint32_t e) { call(0x8361C, {kPart, e}); }
    int16_t index() { return (int16_t)psp_read16(kRecord + 8); }
};

} // namespace

TEST_F(GuideTest, SelectorFromTheLastJudgement) {
    // Judgement 2 selects 1, and 3 and 4 select 0. Everything else selects 2, including -1 and
    // values past 4.
    const struct { int32_t last; uint32_t sel; } rows[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 2}, {100, 2}};
    for (auto row : rows) {
        psp_write32(kPsr + play_context::play_state_record::LAST_JUDGEMENT, (uint32_t)row.last);
        EXPECT_EQ(call(0x835DC, {kCtrl}), row.sel) << row.last;
    }
}

TEST_F(GuideTest, IndexArmsRewriteTheAnimationIndex) {
    psp_write32(kPsr + play_context::play_state_record::LAST_JUDGEMENT, 3); // selector 0
    for (int16_t i = 1; i <= 7; ++i) {
        part(2, 0x232, i);
        event(0x10001);   // low 16 bits: set-up
        // The arm of index 7 has no table behind it and leaves the index as it was.
        const int16_t want = i == 7 ? 7 : (int16_t)(100 * i);
        EXPECT_EQ(index(), want) << i;
    }
    psp_write32(kPsr + play_context::play_state_record::LAST_JUDGEMENT, 2); // selector 1
    part(2, 0x232, 18);
    event(1);
    EXPECT_EQ(index(), 201);
    // Released parts, other identifiers and indices outside 1..18 keep theirs.
    for (int16_t i : {0, -3, 19}) {
        // The index is signed and counts from 1, so 0 and -3 must be rejected as well as 19, the
        // first value past the table.
        part(2, 0x232, i);
        event(1);
        EXPECT_EQ(index(), i);
    }
    part(2, 0x232, 3);
    event(0);
    EXPECT_EQ(index(), 3);
    // The low half is 0, so this counts as a release whatever the high half holds.
    event(0x10000);
    EXPECT_EQ(index(), 3);
    part(2, 0x233, 3);
    event(1);
    EXPECT_EQ(index(), 3);
    part(3, 0x232, 3);
    event(1);
    EXPECT_EQ(index(), 3);
}

TEST_F(GuideTest, MissFlagTurnsThePartIntoTheMissIndex) {
    // The flag is used up only when the sub-state is 1, the last judgement selects 2 and the part
    // goes through the arm of index 1 or 2. The index then becomes 19. In the other rows the usual
    // table value is written, such as 102 for table 1 with selector 2, and a set flag stays for a
    // later part.
    const struct { uint8_t sub; int32_t last; uint32_t miss; int16_t arm_index; int16_t want; uint32_t miss_after; } rows[] = {
        {1, 1, 1, 1, 19, 0}, {1, 1, 0, 1, 102, 0}, {1, 3, 1, 1, 100, 1}, {2, 1, 1, 1, 102, 1},
        {1, 1, 1, 2, 19, 0}, {1, 1, 1, 3, 302, 1},
    };
    for (auto row : rows) {
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, row.sub);
        psp_write32(kPsr + play_context::play_state_record::LAST_JUDGEMENT, (uint32_t)row.last);
        psp_write32(kCtrl + JK_MISS, row.miss);
        part(2, 0x232, row.arm_index);
        event(1);
        EXPECT_EQ(index(), row.want) << (int)row.sub << " " << row.last << " " << row.miss;
        EXPECT_EQ(psp_read32(kCtrl + JK_MISS), row.miss_after);
    }
    // The walk's accessor sets the flag (and a1).
    call(0x83594, {kCtrl});
    EXPECT_EQ(psp_read32(kCtrl + JK_MISS), 1u);
    EXPECT_EQ(kit::reg(PSP_A1), 1u);
}

TEST_F(GuideTest, KindFourPartsBySubState) {
    // Sub-state 1: the cursor switch follows part 0x128.
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 1);
    kit::fill(kCursor, 32, 0);
    // A nonzero start value shows that the set-up clears this byte while it sets bit 0 of the byte
    // at 28.
    psp_write8(kCursor + 24, 5);
    part(4, 0x128);
    event(1);
    EXPECT_EQ(psp_read32(kCtrl + JK_CURSOR_SWITCH), 1u);
    EXPECT_EQ(psp_read8(kCursor + 24), 0u);
    EXPECT_EQ(psp_read8(kCursor + 28), 1u);
    event(0);
    EXPECT_EQ(psp_read32(kCtrl + JK_CURSOR_SWITCH), 0u);
    EXPECT_EQ(psp_read32(kCtrl + JK_WINDOW_REQUEST), 0u);
    // Sub-state 3: the window request.
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 3);
    // The set-up of the part only raises the request and must leave a running countdown alone. The
    // release clears both, so the window closes at once.
    psp_write32(kCtrl + JK_WINDOW, 777);
    event(1);
    EXPECT_EQ(psp_read32(kCtrl + JK_WINDOW_REQUEST), 1u);
    EXPECT_EQ(psp_read32(kCtrl + JK_WINDOW), 777u);
    event(0);
    EXPECT_EQ(psp_read32(kCtrl + JK_WINDOW_REQUEST), 0u);
    EXPECT_EQ(psp_read32(kCtrl + JK_WINDOW), 0u);
    EXPECT_EQ(psp_read32(kCtrl + JK_CURSOR_SWITCH), 0u);
    // Sub-state 4: the mode word.
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 4);
    // The record still holds kind 4 and part 0x128 from the start of the test; only the sub-state
    // gives the same part a new meaning.
    event(1);
    EXPECT_EQ(psp_read16(kSetup + play_context::play_config_record::BAND_SPEED), 1u);
    part(4, 0x129);
    event(1);
    EXPECT_EQ(psp_read16(kSetup + play_context::play_config_record::BAND_SPEED), 3u);
    // A value neither part would write, so it shows that releasing 0x129 and setting up 0x12A both
    // leave the word alone.
    psp_write16(kSetup + play_context::play_config_record::BAND_SPEED, 9);
    event(0);
    part(4, 0x12A);
    event(1);
    EXPECT_EQ(psp_read16(kSetup + play_context::play_config_record::BAND_SPEED), 9u);
    // Sub-state 5: draw-object setters and mask keys.
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 5);
    // Each row lists the calls in order, and an empty list means that the event must cause none of
    // them. A key of 0 marks rows without a mask call, whose arguments are not checked.
    const struct { int16_t id; uint32_t e; std::vector<uint32_t> calls; uint32_t key; } rows[] = {
        {0x13C, 1, {play_draw::MODE_PHASE_PASS_OFF, play_draw::COUNT_PENDING_SET}, 0},
        {0x13C, 0, {}, 0},
        {0x13D, 1, {play_draw::FLAG_MASK_APPLY}, 0x4D},
        {0x13D, 0, {play_draw::FLAG_RECORD_CLEAR}, 0},
        {0x13E, 1, {play_draw::FLAG_MASK_APPLY}, 0x2A},
        {0x13F, 1, {play_draw::FLAG_MASK_APPLY}, 0x41},
        {0x13F, 0, {play_draw::FLAG_RECORD_CLEAR, play_draw::COUNT_CLEAR}, 0},
    };
    for (const auto& row : rows) {
        clear_calls();
        part(4, row.id);
        event(row.e);
        EXPECT_EQ(log_of({play_draw::MODE_PHASE_PASS_OFF, play_draw::COUNT_PENDING_SET, play_draw::FLAG_MASK_APPLY, play_draw::FLAG_RECORD_CLEAR, play_draw::COUNT_CLEAR}),
                  row.calls) << std::hex << row.id;
        if (row.key) {
            EXPECT_EQ(arg(play_draw::FLAG_MASK_APPLY, 0, 0), kSub6);
            EXPECT_EQ(arg(play_draw::FLAG_MASK_APPLY, 0, 1), kPsr + play_context::play_state_record::FLAG_RECORD);
            EXPECT_EQ(arg(play_draw::FLAG_MASK_APPLY, 0, 2), row.key);
        }
    }
    // Both parts hold the byte at 1 from set-up to release. The input step hides the pads from the
    // walk while it has that value.
    for (int16_t id : {0x140, 0x141}) {
        part(4, id);
        event(1);
        EXPECT_EQ(psp_read8(kSetup + play_context::play_config_record::CLEARED_BYTE), 1u);
        event(0);
        EXPECT_EQ(psp_read8(kSetup + play_context::play_config_record::CLEARED_BYTE), 0u);
    }
    // The same parts in another sub-state do nothing of this.
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 4);
    clear_calls();
    part(4, 0x140);
    event(1);
    EXPECT_EQ(psp_read8(kSetup + play_context::play_config_record::CLEARED_BYTE), 0u);
    part(4, 0x13D);
    event(1);
    EXPECT_EQ(count(play_draw::FLAG_MASK_APPLY), 0u);
}

TEST_F(GuideTest, ResultSounds) {
    // Up to 16 segments give the failing sound, with the count taken as signed, so -1 fails too.
    // Above that, the sound depends on whether the grade 4 count equals the note total: 10 of 10
    // gives 0x17 for part 0x133 and 9 of 10 gives 0x15. A total of 0 with no grade 4 counts as
    // equal.
    const struct { int16_t id; int32_t seg; int32_t total; int16_t fours; uint32_t sound; } rows[] = {
        {0x133, 16, 10, 10, 0x19}, {0x133, 17, 10, 10, 0x17}, {0x133, 24, 10, 9, 0x15},
        {0x134, 0, 0, 0, 0x1A}, {0x134, 17, 0, 0, 0x18}, {0x134, 17, 5, 0, 0x16},
        {0x135, 16, 0, 0, 0x19}, {0x135, 20, 0, 0, 0x17}, {0x135, 20, 1, 0, 0x15},
        {0x136, 3, 0, 0, 0x1A}, {0x136, 17, 7, 7, 0x1C}, {0x136, 17, 7, 6, 0x1B},
        {0x136, -1, 0, 0, 0x1A},
    };
    for (auto row : rows) {
        clear_calls();
        psp_write32(res(0, PR_SEGMENTS), (uint32_t)row.seg);
        psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, (uint32_t)row.total);
        psp_write16(res(0, PR_GRADE4), (uint16_t)row.fours);
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 2);
        part(4, row.id);
        event(1);
        ASSERT_EQ(count(play_params::PLAY_SOUND), 1u) << std::hex << row.id;
        EXPECT_EQ(arg(play_params::PLAY_SOUND, 0, 0), play_params::globals::SOUND_EVENTS);
        EXPECT_EQ(arg(play_params::PLAY_SOUND, 0, 1), row.sound) << std::hex << row.id << " " << row.seg;
    }
    // Bit 0 of the flag byte: only a set-up part 0x133.
    psp_write8(kPsr + play_context::play_state_record::FLAG_BYTE, 0x80);
    part(4, 0x133);
    event(0);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::FLAG_BYTE), 0x80u);
    part(4, 0x134);
    event(1);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::FLAG_BYTE), 0x80u);
    part(4, 0x133);
    event(1);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::FLAG_BYTE), 0x81u);
    clear_calls();
    // The identifiers just below and just above the four result parts must stay silent, and so
    // must part 0x133 under another kind.
    for (int16_t id : {0x132, 0x137}) {
        part(4, id);
        event(1);
    }
    part(2, 0x133);
    event(1);
    EXPECT_EQ(count(play_params::PLAY_SOUND), 0u);
}

TEST_F(GuideTest, WordBlockAccessors) {
    call(0x835A0, {kCtrl, 0x1234});
    EXPECT_EQ(psp_read32(kCtrl + JK_GUIDE), 0x1234u);
    // The accessor gives 1 only for a result of exactly 1 and a sub-state other than 5. Results of
    // -1 and 2 both read as 0.
    const struct { uint8_t sub; uint32_t result; uint32_t v; } rows[] = {{0, 1, 1}, {5, 1, 0}, {4, 1, 1}, {0, (uint32_t)-1, 0}, {0, 2, 0}};
    for (auto row : rows) {
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, row.sub);
        psp_write32(kCtrl + JK_RESULT, row.result);
        EXPECT_EQ(call(0x835A8, {kCtrl}), row.v) << (int)row.sub << " " << row.result;
    }
    call(0x83614);
}
