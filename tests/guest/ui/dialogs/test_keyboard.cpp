// The on-screen keyboard over the runtime's own keyboard (which enters
// "RIVO" whenever the field takes more than four units).
#include "dialogs_kit.h"
#include "guest/system/exports.h"

namespace {

using namespace dlg;

// Takes the keyboard object at kOsk through start, run, finish and shutdown, frame by frame. The
// start at 0xC4B4 fills the parameter block, the field and the text buffers and sets the length to
// 0xFFFFFFFF. end_of_frame() lets the runtime's keyboard advance, and the following end_of_draw()
// finds it finished, stores the length and shuts it down. done() then reads that length, so it
// changes only after both have run in this order.
constexpr uint32_t FIELD = kOsk + KB_FIELD;

// Answers 1 once the stored length is not negative: 0 and 4 give 1, while 0xFFFFFFFF and the 0xCC
// fill give 0.
uint32_t done() { return call(0xC834, {kOsk}); }
void end_of_draw() { call(0xC76C, {kOsk}); }
// The system object's end-of-frame hook: a running keyboard is updated.
void end_of_frame() {
    hle_OskGetStatus();
    // The status is read on each call, but the update is made only in state 2, running. Reading
    // matters by itself, since it moves a shut-down keyboard on from state 4.
    if (psp_cpu.gpr[PSP_V0] == 2) hle_OskUpdate();
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        kit::fill(kOsk, 380, 0xCC);
        EXPECT_EQ(call(0xC45C, {kOsk}), kOsk);
        call(0x7240, {kCache});
        // The prompts' names and a table holding their texts.
        const std::vector<std::pair<uint32_t, std::string>> names = {
            {0xE6510, "OSK_NAME"}, {0xE6524, "OSK_TEAM"}, {0xE6538, "OSK_TITLE"}, {0xE654C, "OSK_CODE"}};
        std::vector<TextRecord> recs;
        for (const auto& [at, n] : names) {
            kit::plant_str(at, n);
            // Each record's text is its own name, so a test can tell from the prompt which name
            // was looked up.
            recs.push_back({kit::name_hash(n), std::u16string(n.begin(), n.end())});
        }
        file("osk.tbl", text_table_file(recs));
        call(0x73C4, {kCache, name("osk.tbl"), 0});
        // The text table must be fully loaded before a start, or the prompts could not be found.
        EXPECT_EQ(call(0x774C, {kCache}), 0u);
        g_log.clear();
    }
};

TEST_F(Keyboard, ModesChooseThePromptLengthLanguageAndMask) {
    struct Row {
        uint32_t mode;
        const char16_t* prompt; // nullptr: none
        uint32_t max, lines, language, mask;
    };
    // Modes 5 and 0xFFFFFFFF share one outcome: no prompt, 64 units and 4 lines. Mode 2 shares its
    // prompt with mode 1 but allows 25 units instead of 7.
    const std::vector<Row> rows = {
        {0, u"OSK_NAME", 7, 1, 1, 0x5D00},  {1, u"OSK_TEAM", 7, 1, 1, 0x5D00},
        {2, u"OSK_TEAM", 25, 1, 1, 0x5D00}, {3, u"OSK_TITLE", 11, 1, 1, 0x5D00},
        {4, u"OSK_CODE", 17, 1, 0, 9},      {5, nullptr, 64, 4, 1, 0x5D00},
        {0xFFFFFFFF, nullptr, 64, 4, 1, 0x5D00},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // The fill stops at 376, four bytes short of the one in SetUp, so the last word keeps what
        // construction left there.
        kit::fill(kOsk, 376, 0xCC);
        EXPECT_EQ(call(0xC4B4, {kOsk, r.mode, 0}), 0u);
        if (r.prompt) EXPECT_EQ(wstr(w(FIELD + OSKF_PROMPT)), r.prompt);
        else EXPECT_EQ(w(FIELD + OSKF_PROMPT), 0u);
        EXPECT_EQ(w(FIELD + OSKF_MAX), r.max);
        EXPECT_EQ(w(FIELD + OSKF_LINES), r.lines);
        EXPECT_EQ(w(FIELD + OSKF_LANGUAGE), r.language);
        EXPECT_EQ(w(FIELD + OSKF_MASK), r.mask);
        // The rest of the block and the field.
        const std::vector<uint32_t> header = {0x40, 0, 0, 0x11, 0x13, 0x12, 0x10, 0, 0, 0, 0, 0, 1, FIELD, 0, 0};
        // Word 0, 0x40, equals the size of these 16 words in bytes, and word 13 points to the
        // field.
        for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(w(kOsk + 4 * k), header[k]) << k;
        for (uint32_t off : {0u, 4u, 12u, 24u, 48u}) EXPECT_EQ(w(FIELD + off), 0u) << off;
        EXPECT_EQ(w(FIELD + OSKF_INITIAL), kOsk + KB_INITIAL);
        EXPECT_EQ(w(FIELD + OSKF_OUTPUT), kOsk + KB_OUTPUT);
        EXPECT_EQ(w(FIELD + OSKF_RESULT), 2u);
        EXPECT_EQ(kit::bytes(kOsk + KB_INITIAL, 128), std::vector<uint8_t>(128, 0));
        EXPECT_EQ(wstr(kOsk + KB_OUTPUT), u"RIVO");
        // "RIVO" and its terminator take 10 bytes; the other 118 of the 128-byte buffer must be
        // zero.
        EXPECT_EQ(kit::bytes(kOsk + KB_OUTPUT + 10, 118), std::vector<uint8_t>(118, 0));
        EXPECT_EQ(w(kOsk + KB_LENGTH), 0xFFFFFFFFu);
        EXPECT_EQ(w(kOsk + KB_VPTR), 0x000F6C18u);
        const auto hashes = calls_to(sys::NAME_HASH);
        if (r.prompt) {
            ASSERT_FALSE(hashes.empty());
            EXPECT_EQ(hashes.back().args[1], 0xFFFFFFFFu);
        }
        g_log.clear();
        // Back to idle before the next mode.
        end_of_frame();
        end_of_draw();
        end_of_frame();
    }
}

TEST_F(Keyboard, TheInitialTextIsCopiedWhole) {
    std::vector<uint8_t> initial(128);
    // The bytes run from 1 to 128 with no zero among them, so a copy that stopped at a terminator
    // would fall short.
    for (size_t i = 0; i < initial.size(); ++i) initial[i] = (uint8_t)(i + 1);
    const uint32_t at = plant_bytes(initial);
    call(0xC4B4, {kOsk, 0, at});
    EXPECT_EQ(kit::bytes(kOsk + KB_INITIAL, 128), initial);
    const auto copies = calls_to(kNidMemcpy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].args[2], 128u);
}

TEST_F(Keyboard, OneInputOverTheFramesGivesFourUnits) {
    // Before any start the length is what memory held: 0 in zeroed memory.
    EXPECT_EQ(done(), 0u);
    // Until now the length held the 0xCC fill, which reads as negative. A length of 0 counts as
    // done.
    psp_write32(kOsk + KB_LENGTH, 0);
    EXPECT_EQ(done(), 1u);
    call(0xC4B4, {kOsk, 2, 0});
    EXPECT_EQ(call(0xC884, {kOsk}), 2u);
    EXPECT_EQ(done(), 0u);
    g_log.clear();
    end_of_draw(); // still running: nothing
    EXPECT_EQ(callees(), std::vector<uint32_t>{kNidOskStatus});
    end_of_frame();
    // Next frame: finished, counted and shut down.
    EXPECT_EQ(done(), 0u);
    end_of_draw();
    EXPECT_EQ(w(kOsk + KB_LENGTH), 4u);
    end_of_frame(); // reads the 4 away
    EXPECT_EQ(done(), 1u);
    EXPECT_EQ(wstr(kOsk + KB_OUTPUT), u"RIVO");
    g_log.clear();
    end_of_draw();
    // The second draw makes just the status query, so the keyboard is not counted or shut down
    // twice.
    EXPECT_EQ(callees(), std::vector<uint32_t>{kNidOskStatus});
}

TEST_F(Keyboard, TheFieldResultDecidesTheLength) {
    struct Row {
        uint32_t result;
        std::u16string output;
        uint32_t length;
    };
    // Result 2 counts the units in the output, 0 and 1 give length 0 whatever the output holds,
    // and other values leave 0xFFFFFFFF.
    for (const Row& r : std::vector<Row>{{2, u"ABCD", 4}, {2, u"", 0}, {0, u"ABCD", 0}, {1, u"AB", 0},
                                         {3, u"ABCD", 0xFFFFFFFF}, {0xFFFFFFFF, u"AB", 0xFFFFFFFF}}) {
        SCOPED_TRACE(r.result);
        call(0xC4B4, {kOsk, 0, 0});
        // The start has already written "RIVO" into the output, so it is cleared before the row's
        // own text goes in.
        kit::fill(kOsk + KB_OUTPUT, 128, 0);
        for (size_t i = 0; i < r.output.size(); ++i) psp_write16(kOsk + KB_OUTPUT + 2 * (uint32_t)i, r.output[i]);
        psp_write32(FIELD + OSKF_RESULT, r.result);
        end_of_frame();
        g_log.clear();
        end_of_draw();
        EXPECT_EQ(w(kOsk + KB_LENGTH), r.length);
        // The shutdown follows for each result, including those that give no length.
        EXPECT_EQ(callees(), (std::vector<uint32_t>{kNidOskStatus, kNidOskShutdown}));
        end_of_frame();
        // An empty or dropped input still counts as done with length 0; an unknown result does
        // not.
        EXPECT_EQ(done(), r.length != 0xFFFFFFFF ? 1u : 0u);
    }
}

TEST_F(Keyboard, TheCountStopsAtTheBuffersEnd) {
    call(0xC4B4, {kOsk, 5, 0});
    for (uint32_t i = 0; i < 64; ++i) psp_write16(kOsk + KB_OUTPUT + 2 * i, 'A');
    // The initial text lies directly after the output. With all 64 units used and no terminator, a
    // nonzero unit here would carry an unbounded count past 64.
    psp_write16(kOsk + KB_INITIAL, 'B'); // the unit after the buffer
    end_of_frame();
    end_of_draw();
    EXPECT_EQ(w(kOsk + KB_LENGTH), 64u);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_KEYBOARD_COUNT), 1u);
    // 63 units and the end: counted without a refusal.
    call(0xC4B4, {kOsk, 5, 0});
    for (uint32_t i = 0; i < 63; ++i) psp_write16(kOsk + KB_OUTPUT + 2 * i, 'A');
    end_of_frame();
    end_of_draw();
    EXPECT_EQ(w(kOsk + KB_LENGTH), 63u);
    // Still 1 from the first input: a terminator in the last unit is a normal end.
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_KEYBOARD_COUNT), 1u);
}

TEST_F(Keyboard, ConstructDestroyAndTheEmptySteps) {
    call(0xC4AC, {kOsk});
    call(0xC764, {kOsk});
    EXPECT_TRUE(g_log.empty());
    // The pointer is cleared to show that the destructor writes it again, even with flag 2, which
    // does not free the object.
    psp_write32(kOsk + KB_VPTR, 0);
    call(0xC470, {kOsk, 2});
    EXPECT_EQ(w(kOsk + KB_VPTR), 0x000F6C18u);
    EXPECT_TRUE(g_log.empty());
    call(0xC470, {kOsk, 3});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], kOsk);
    g_log.clear();
    call(0xC470, {0, 1});
    EXPECT_TRUE(g_log.empty());
}

} // namespace
