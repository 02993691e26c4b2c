// The message dialog and its canned dialogs over the runtime's own message
// dialog (which answers with the first button, 1, whatever the options).
#include "dialogs_kit.h"
#include "guest/system/exports.h"

namespace {

using namespace dlg;

constexpr uint32_t B = kMsg + MD_PARAMS; // the firmware block

uint32_t status() { return call(0x4770, {kMsg}); }

// The frame loop's part in a dialog's life: the end-of-frame hook's update
// of a running dialog, then the next frame's begin-frame and end-of-draw
// steps.
void end_of_frame() {
    hle_MsgDialogGetStatus();
    if (psp_cpu.gpr[PSP_V0] == 2) hle_MsgDialogUpdate();
}

class MessageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        kit::fill(kMsg, 764, 0xCC);
    }
    // The header as every start fills it, size 0x2C4.
    void expect_header() {
        EXPECT_EQ(w(B + 0), 0x2C4u);
        const std::vector<uint32_t> want = {0x2C4, 0, 0, 0x11, 0x13, 0x12, 0x10, 0, 0, 0, 0, 0};
        for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(w(B + 4 * k), want[k]) << k;
    }
};

TEST_F(MessageDialog, ConstructInitAndDestroy) {
    EXPECT_EQ(call(0x45EC, {kMsg}), kMsg);
    EXPECT_EQ(w(kMsg + MD_VPTR), 0x000F6BC8u);
    EXPECT_EQ(w(kMsg + 628), 0xCCCCCCCCu); // the button is not written
    call(0x463C, {kMsg, 0x1FFFF, 0});
    EXPECT_EQ(h(kMsg), 0xFFFFu);
    EXPECT_TRUE(g_log.empty());
    call(0x463C, {kMsg, 0x10, 0x8000});
    const auto arena = calls_to(sys::HEAP_CREATE_POOL_ARENA);
    ASSERT_EQ(arena.size(), 1u);
    EXPECT_EQ(arena[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(arena[0].args[1], 0x10u);
    EXPECT_EQ(arena[0].args[2], 0x8000u);
    g_log.clear();
    psp_write32(kMsg + MD_VPTR, 0);
    call(0x4600, {kMsg, 2});
    EXPECT_EQ(w(kMsg + MD_VPTR), 0x000F6BC8u);
    EXPECT_TRUE(g_log.empty());
    call(0x4600, {kMsg, 3});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], kMsg);
    g_log.clear();
    call(0x4600, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(MessageDialog, AnErrorCodeDialogRunsItsFramesBackToIdle) {
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(call(0x47BC, {kMsg, 0x8011032A}), 0u);
    // The block: header, mode 0, the code, no options, the firmware's
    // answer; every other byte 0; the object around it untouched.
    std::vector<uint8_t> want(MSG_BLOCK_SIZE, 0);
    auto put = [&](uint32_t off, uint32_t v) { for (int i = 0; i < 4; ++i) want[off + i] = (uint8_t)(v >> (8 * i)); };
    const uint32_t header[7] = {0x2C4, 0, 0, 0x11, 0x13, 0x12, 0x10};
    for (uint32_t k = 0; k < 7; ++k) put(4 * k, header[k]);
    put(MSG_ERROR_CODE, 0x8011032A);
    put(MSG_BUTTON, 1);
    EXPECT_EQ(kit::bytes(B, MSG_BLOCK_SIZE), want);
    EXPECT_EQ(kit::bytes(kMsg, 52), std::vector<uint8_t>(52, 0xCC));
    EXPECT_EQ(kit::bytes(B + MSG_BLOCK_SIZE, 4), std::vector<uint8_t>(4, 0xCC));
    // Frame 1: running; the begin-frame step with 2 requests nothing.
    EXPECT_EQ(status(), 2u);
    g_log.clear();
    call(0x46A8, {kMsg});
    EXPECT_EQ(callees(), std::vector<uint32_t>{kNidMsgStatus});
    end_of_frame();
    // Frame 2: finished, shut down in the begin-frame step, idle after the
    // end-of-draw step.
    call(0x46A8, {kMsg});
    call(0x4708, {kMsg});
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(call(0x5C28, {kMsg}), 1u);
}

TEST_F(MessageDialog, AnAbortEndsTheDialogKeepingTheButton) {
    call(0x47BC, {kMsg, 7});
    EXPECT_EQ(call(0x4754, {kMsg}), 0u);
    EXPECT_EQ(status(), 3u);
    call(0x46A8, {kMsg});
    call(0x4708, {kMsg});
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(call(0x5C28, {kMsg}), 1u);
    // The steps leave an idle dialog alone.
    g_log.clear();
    call(0x46A8, {kMsg});
    call(0x4708, {kMsg});
    EXPECT_EQ(callees(), (std::vector<uint32_t>{kNidMsgStatus, kNidMsgStatus}));
}

// Every canned dialog: its text, options and what the runtime's dialog
// answers (the first button, 1, to every question).
struct Canned {
    uint32_t member, a1, text, options;
};
const std::vector<Canned> kCanned = {
    {0x4848, 0, 0xE55C0, 0x11},  {0x4848, 1, 0xE55F4, 0x111}, {0x4848, 2, 0xE55F4, 0x11},
    {0x48F4, 0, 0xE569C, 0x111}, {0x498C, 0, 0xE56F4, 0x111}, {0x4A24, 0, 0xE5768, 0x111},
    {0x4ABC, 0, 0xE57C4, 0x111}, {0x4B54, 0, 0xE5870, 0},     {0x4BE4, 0, 0xE5970, 0x111},
    {0x4D88, 5, 0xE59F8, 1},     {0x4D88, 6, 0xE5A1C, 1},     {0x4D88, 0, 0xE5A1C, 1},
    {0x4E28, 0, 0xE5A40, 0x111}, {0x4EC0, 0, 0xE5ABC, 0},     {0x4FE0, 0, 0xE5C28, 0},
    {0x5070, 0, 0xE5C4C, 0x111}, {0x5108, 0, 0xE5C80, 0x111}, {0x51A0, 0, 0xE5CB4, 0x111},
    {0x5238, 0, 0xE5CE0, 0x111}, {0x52D0, 0, 0xE5D50, 0x111}, {0x5368, 0, 0xE5DC0, 0x111},
    {0x5400, 0, 0xE5E38, 0x111}, {0x5498, 0, 0xE5EA4, 0x111}, {0x5560, 1, 0xE5F58, 0},
    {0x5560, 0, 0xE5F24, 0},     {0x5560, 0xFFFFFFFF, 0xE5F24, 0}, {0x5560, 2, 0xE5F24, 0},
    {0x55F0, 0, 0xE5F7C, 0},     {0x5680, 0, 0xE5FA0, 0x11},  {0x5718, 0, 0xE5FC4, 0x11},
    {0x57B0, 0, 0xE6028, 0},     {0x58DC, 0, 0xE59D4, 0},     {0x596C, 0, 0xE6118, 0},
    {0x59FC, 0, 0xE6150, 0},     {0x5A8C, 0, 0xE61A8, 0},     {0x5B1C, 0, 0xE61EC, 0},
};

std::string text_at(uint32_t a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "msg %05X", a);
    return buf;
}

TEST_F(MessageDialog, CannedDialogsFillTheBlockAndRunOnTheFirmware) {
    for (const Canned& c : kCanned) kit::plant_str(c.text, text_at(c.text));
    kit::plant_str(0xE55B8, "aux");
    for (const Canned& c : kCanned) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.member << " " << c.a1);
        kit::fill(kMsg, 764, 0xCC);
        EXPECT_EQ(call(c.member, {kMsg, c.a1}), 0u);
        expect_header();
        EXPECT_EQ(w(B + MSG_MODE), 1u);
        EXPECT_EQ(w(B + MSG_ERROR_CODE), 0u);
        EXPECT_EQ(w(B + MSG_OPTIONS), c.options);
        EXPECT_EQ(kit::str(B + MSG_TEXT), text_at(c.text));
        for (uint32_t k = MSG_TEXT + 9; k <= MSG_TEXT_LAST; ++k) ASSERT_EQ(psp_read8(B + k), 0u) << k;
        // The message with a second text is the one the game shows while
        // it works: the firmware leaves it shown, unanswered, until the
        // game aborts it.
        const bool works = c.member == 0x57B0;
        EXPECT_EQ(w(B + MSG_BUTTON), works ? 0u : 1u);
        EXPECT_EQ(kit::str(B + MSG_AUX_TEXT), works ? "aux" : "");
        EXPECT_EQ(status(), 2u);
        // Back to idle over one frame, then the answer.
        end_of_frame();
        call(0x46A8, {kMsg});
        call(0x4708, {kMsg});
        EXPECT_EQ(status(), works ? 2u : 0u);
        if (works) {
            call(0x4754, {kMsg});
            end_of_frame();
            call(0x46A8, {kMsg});
            call(0x4708, {kMsg});
            EXPECT_EQ(status(), 0u);
        }
        EXPECT_EQ(call(0x5C28, {kMsg}), works ? 0u : 1u);
    }
}

TEST_F(MessageDialog, TextsAreCutAt511BytesAndTheAuxTextAt63) {
    const std::string long_text(600, 'x');
    kit::plant_str(0xE569C, long_text);
    kit::plant_str(0xE6028, long_text);
    kit::plant_str(0xE55B8, std::string(100, 'y'));
    call(0x48F4, {kMsg});
    EXPECT_EQ(kit::str(B + MSG_TEXT), long_text.substr(0, 511));
    EXPECT_EQ(psp_read8(B + MSG_TEXT_LAST), 0u);
    EXPECT_EQ(w(B + MSG_OPTIONS), 0x111u);
    call(0x57B0, {kMsg});
    EXPECT_EQ(kit::str(B + MSG_AUX_TEXT), std::string(63, 'y'));
    EXPECT_EQ(psp_read8(B + MSG_AUX_LAST), 0u);
    // A dialog started over a running one refills the block from scratch.
    EXPECT_EQ(status(), 2u);
    kit::plant_str(0xE5870, "short");
    call(0x4B54, {kMsg});
    EXPECT_EQ(kit::str(B + MSG_TEXT), "short");
    EXPECT_EQ(psp_read8(B + MSG_TEXT + 6), 0u);
    EXPECT_EQ(kit::str(B + MSG_AUX_TEXT), "");
    EXPECT_EQ(w(B + MSG_OPTIONS), 0u);
    EXPECT_EQ(status(), 2u);
}

TEST_F(MessageDialog, TheSavedataReportFormatsItsTextOrShowsTheCode) {
    kit::plant_str(0xE5630, "Install %s now");
    kit::plant_str(0xE59D4, "Done 100%%");
    const uint32_t abc = name("abc");
    call(0x4C88, {kMsg, 2, abc});
    EXPECT_EQ(kit::str(B + MSG_TEXT), "Install abc now");
    EXPECT_EQ(w(B + MSG_MODE), 1u);
    EXPECT_EQ(w(B + MSG_OPTIONS), 0u);
    EXPECT_EQ(w(B + MSG_ERROR_CODE), 0u);
    call(0x4C88, {kMsg, 4, 0});
    EXPECT_EQ(kit::str(B + MSG_TEXT), "Done 100%");
    EXPECT_EQ(w(B + MSG_MODE), 1u);
    call(0x4C88, {kMsg, 7, 0});
    EXPECT_EQ(w(B + MSG_MODE), 0u);
    EXPECT_EQ(w(B + MSG_ERROR_CODE), 7u);
    EXPECT_EQ(w(B + MSG_OPTIONS), 0u);
    for (uint32_t k = 0; k < 512; ++k) ASSERT_EQ(psp_read8(B + MSG_TEXT + k), 0u);
    EXPECT_EQ(status(), 2u);
    // A formatted text longer than the field ends at its 512th byte.
    kit::plant_str(0xE5630, std::string(600, 'z') + "%s");
    call(0x4C88, {kMsg, 2, abc});
    EXPECT_EQ(kit::str(B + MSG_TEXT), std::string(511, 'z'));
}

TEST_F(MessageDialog, TextGettersAndSelectorsName) {
    struct Row {
        uint32_t fn, a1, text;
    };
    for (const Row& r : std::vector<Row>{{0x4F44, 0, 0xE5B7C}, {0x584C, 0, 0xE60E0}, {0x4C70, 0, 0xE5630},
                                         {0x4C7C, 0, 0xE59D4}, {0x482C, 0, 0xE55C0}, {0x482C, 5, 0xE55F4},
                                         {0x4D68, 5, 0xE59F8}, {0x4D68, 4, 0xE5A1C}, {0x5524, 1, 0xE5F58},
                                         {0x5524, 0x80000001, 0xE5F24}})
        EXPECT_EQ(call(r.fn, {kMsg, r.a1}), r.text) << std::hex << r.fn;
}

} // namespace
