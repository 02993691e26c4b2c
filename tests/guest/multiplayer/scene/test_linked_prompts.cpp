// The link prompts in the message window: the four prompts' texts and
// choices by key, other numbers ignored, and a scene without a window.
#include "linked_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace lk;

namespace {

// Only compared as an argument here: the window calls are replaced by stubs, so no window has to
// exist at this address.
constexpr uint32_t kWindow = 0x08C00000;

struct LinkedPromptTest : LinkedTest {
    void SetUp() override {
        LinkedTest::SetUp();
        rk::answer(sys::NAME_HASH, [](const rk::Call& c) { return c.args[0] ^ 0x5A5A0000u; });
        for (uint32_t a : {ui_layers::WINDOW_OPEN, ui_windows::WINDOW_SET_TEXTS, ui_windows::WINDOW_SET_CHOICES})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        psp_write32(kScene + SC_MESSAGE_WINDOW, kWindow);
    }
};

// Must stay the same formula as the NAME_HASH answer in SetUp, or the expected keys no longer
// match.
uint32_t key(uint32_t s) { return s ^ 0x5A5A0000u; }

} // namespace

TEST_F(LinkedPromptTest, EachPromptOpensLayout2WithItsTextAndTheTwoChoices) {
    // Prompt 11 shares the text of prompt 2, so four numbers map to three texts.
    const std::pair<uint32_t, uint32_t> prompts[] = {
        {1, LK_PROMPT_TEXT_1}, {2, LK_PROMPT_TEXT_2}, {10, LK_PROMPT_TEXT_10}, {11, LK_PROMPT_TEXT_2}};
    for (auto [n, text] : prompts) {
        SCOPED_TRACE(n);
        // The checks below index the log from 0, so it must hold the calls of this prompt alone.
        g_log.clear();
        rk::call(0x2464C, {kScene, n});
        ASSERT_EQ(rk::callees(),
                  (std::vector<uint32_t>{ui_layers::WINDOW_OPEN, sys::NAME_HASH, ui_windows::WINDOW_SET_TEXTS, sys::NAME_HASH,
                                                        sys::NAME_HASH, ui_windows::WINDOW_SET_CHOICES}));
        EXPECT_EQ(g_log[0].args[0], kWindow);
        EXPECT_EQ(g_log[0].args[1], 2u);
        EXPECT_EQ(g_log[1].args[0], text);
        EXPECT_EQ(g_log[1].args[1], 0xFFFFFFFFu);
        EXPECT_EQ(g_log[2].args[0], kWindow);
        EXPECT_EQ(g_log[2].args[1], 0u);
        EXPECT_EQ(g_log[2].args[2], key(text));
        EXPECT_EQ(g_log[3].args[0], 0xE7198u);
        EXPECT_EQ(g_log[4].args[0], 0xE71A4u);
        EXPECT_EQ(g_log[5].args[0], kWindow);
        EXPECT_EQ(g_log[5].args[1], key(LK_CHOICE_FIRST));
        EXPECT_EQ(g_log[5].args[2], key(LK_CHOICE_SECOND));
        EXPECT_EQ(g_log[5].args[3], 0u);
    }
    EXPECT_EQ(linked_refusals(R_NO_WINDOW), 0u);
}

TEST_F(LinkedPromptTest, OtherNumbersLeaveTheWindowAlone) {
    // 0, 3, 9 and 12 border the accepted numbers; 0x10001 has 1 in its low half and shows that the
    // whole word is compared.
    for (uint32_t n : {0u, 3u, 9u, 12u, 0x10001u, 0xFFFFFFFFu}) {
        rk::call(0x2464C, {kScene, n});
        EXPECT_TRUE(g_log.empty()) << n;
    }
}

TEST_F(LinkedPromptTest, MissingWindowSkipsTheWindowCalls) {
    psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
    // 10 is an accepted number, so the empty window field is the one thing that can stop the
    // calls.
    rk::call(0x2464C, {kScene, 10});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(linked_refusals(R_NO_WINDOW), 1u);
}
