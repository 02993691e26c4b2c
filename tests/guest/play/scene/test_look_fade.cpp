// The re-skin of a timed object's display object and the position fade.
#include "owner_kit.h"
#include "guest/play/draw/exports.h"

using namespace ok;

namespace {

constexpr uint32_t kObject = 0x08880000;   // the object handed in
constexpr uint32_t kOther = 0x08884000;    // an object a look step gives back
constexpr uint32_t kLookFns = 0x00F10000;  // look function of row i at kLookFns + 16 i
constexpr uint32_t kTimed = 0x08881000;

class Look : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        for (uint32_t i = 0; i < 9; ++i) {
            psp_write32(play_timed::globals::LOOKS + 12 * i, 100 + i);
            psp_write32(play_timed::globals::LOOKS + 12 * i + 4, kLookFns + 16 * i);
            psp_write32(play_timed::globals::LOOKS + 12 * i + 8, 0);
            fake(kLookFns + 16 * i);
            g_effect[kLookFns + 16 * i] = [this](const Call&) { psp_cpu.gpr[PSP_V0] = look_result; };
        }
        fake(TO_DEFAULT_LOOK);
        g_effect[TO_DEFAULT_LOOK] = [this](const Call&) { psp_cpu.gpr[PSP_V0] = look_result; };
        for (uint32_t o : {kObject, kOther}) {
            kit::fill(o, 512, 0);
            psp_write_f32(o + gfx_display::display_object::SCALE, 2.0f);
            psp_write_f32(o + gfx_display::display_object::SCALE_Y, 4.0f);
        }
    }
    uint32_t look_result = kObject;
    // v0 of the re-skin, with a fresh log of its calls.
    uint32_t reskin(uint32_t key, uint32_t use_default, uint32_t flags, uint32_t column = 5) {
        g_log.clear();
        return call(0x6BDD8, {kOwner, kObject, column, key, use_default, flags});
    }
    int row_called() {
        int row = -2;
        for (const Call& c : g_log) {
            if (c.addr == TO_DEFAULT_LOOK) row = -1;
            else if (c.addr >= kLookFns && c.addr < kLookFns + 16 * 9) row = (int)((c.addr - kLookFns) / 16);
        }
        return row;
    }
};

TEST_F(Look, LookChoicePerKeyAndSwitch) {
    // Rows 0..7 keyed 100..107; row 3 and row 6 share key 103 below.
    psp_write32(play_timed::globals::LOOKS + 12 * 6, 103);
    psp_write32(play_timed::globals::LOOKS + 12 * 2, 0);
    struct Row {
        uint32_t key, use_default;
        int row; // -1 = the default look of the column
    };
    const Row rows[] = {
        {100, 0, 0}, {101, 1, 1}, {107, 0, 7}, {103, 0, 3},  {103, 1, 3},
        {108, 0, 8}, {999, 1, 8}, {0, 0, 2},   {0, 1, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(reskin(row.key, row.use_default, 0), kObject);
        EXPECT_EQ(row_called(), row.row) << row.key << "/" << row.use_default;
        const Call& c = g_log.back();
        EXPECT_EQ(c.args[0], kObject);
        EXPECT_EQ(c.args[1], 5u);
        if (row.row == -1) {
            EXPECT_EQ(c.args[2], 0u);
        }
    }
    // Key 0 without a row keyed 0 takes the default row.
    psp_write32(play_timed::globals::LOOKS + 12 * 2, 102);
    reskin(0, 0, 0);
    EXPECT_EQ(row_called(), 8);
    // The column goes on sign-extended from its low half.
    reskin(100, 0, 0, 0x1FFFF);
    EXPECT_EQ(g_log.back().args[1], 0xFFFFFFFFu);
    // The default look never reads the table (a search would find row 0's
    // key 0 and call through its address 0).
    kit::fill(play_timed::globals::LOOKS, 108, 0);
    reskin(0, 1, 0);
    EXPECT_EQ(row_called(), -1);
}

TEST_F(Look, ScaleFactorsPerFlagOnTheReturnedObject) {
    struct Row {
        uint32_t flags;
        float x, y;
    };
    const Row rows[] = {
        {0, 2.0f, 4.0f},
        {0x400, 2.0f * 0.65f, 4.0f * 0.8f},
        {0x800, 2.0f * 1.8f, 4.0f * 1.8f},
        {0x1000, 2.0f * 0.5f, 4.0f * 0.5f},
        {0x1400, (2.0f * 0.65f) * 0.5f, (4.0f * 0.8f) * 0.5f},
        {0x1C00, ((2.0f * 0.65f) * 1.8f) * 0.5f, ((4.0f * 0.8f) * 1.8f) * 0.5f},
        {0xFFFFE3FF, 2.0f, 4.0f},
    };
    look_result = kOther;
    for (const Row& row : rows) {
        for (uint32_t o : {kObject, kOther}) {
            psp_write_f32(o + gfx_display::display_object::SCALE, 2.0f);
            psp_write_f32(o + gfx_display::display_object::SCALE_Y, 4.0f);
        }
        EXPECT_EQ(reskin(101, 0, row.flags), kOther);
        EXPECT_EQ(psp_read_f32(kOther + gfx_display::display_object::SCALE), row.x) << std::hex << row.flags;
        EXPECT_EQ(psp_read_f32(kOther + gfx_display::display_object::SCALE_Y), row.y) << std::hex << row.flags;
        EXPECT_EQ(psp_read_f32(kObject + gfx_display::display_object::SCALE), 2.0f);
        EXPECT_EQ(psp_read_f32(kObject + gfx_display::display_object::SCALE_Y), 4.0f);
    }
    // The default look's object takes the factors too.
    reskin(0, 1, 0x800);
    EXPECT_EQ(psp_read_f32(kOther + gfx_display::display_object::SCALE), 2.0f * 1.8f);
}

TEST_F(Look, LookStepWithoutAnObjectKeepsTheOneHandedIn) {
    look_result = 0;
    EXPECT_EQ(reskin(101, 0, 0x800), kObject);
    EXPECT_EQ(psp_read_f32(kObject + gfx_display::display_object::SCALE), 2.0f * 1.8f);
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_OBJECT), 1u);
    EXPECT_EQ(reskin(0, 1, 0), kObject);
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_OBJECT), 2u);
    // A look step that gives an object is taken as it is, not counted.
    look_result = kOther;
    EXPECT_EQ(reskin(101, 0, 0), kOther);
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_OBJECT), 2u);
}

// ---- position fade ------------------------------------------------------------------------------

class Fade : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        kit::fill(kTimed, 84, 0);
        psp_write32(kTimed + TO_DISPLAY, kObject);
        psp_write8(kTimed + play_timed::timed_object::ZONE, 2);
        psp_write16(FADE_ZONES + 8, (uint16_t)-50); // hide bound
        psp_write16(FADE_ZONES + 10, 200);          // fade-out bound
        kit::fill(kObject, 512, 0);
        psp_write16(kObject + gfx_display::display_object::FLAGS, 0x8001);
        psp_write16(config_record() + PCR_FADE_SPEED, 2);
    }
    void flags(uint32_t w0, uint32_t w1) {
        psp_write32(state_record() + PSR_FLAG_WORDS, w0);
        psp_write32(state_record() + PSR_FLAG_WORDS + 4, w1);
    }
    // Alpha and flags after one fade call.
    std::pair<uint32_t, uint32_t> fade(int32_t y, uint8_t alpha, int32_t scroll = 0, uint32_t passed = 0) {
        psp_write8(kObject + gfx_display::display_object::ALPHA, alpha);
        call(0x6BF34, {kOwner, kTimed, (uint32_t)y, (uint32_t)scroll, passed});
        return {psp_read8(kObject + gfx_display::display_object::ALPHA),
                psp_read16(kObject + gfx_display::display_object::FLAGS)};
    }
};

TEST_F(Fade, BoundsAndSteps) {
    struct Row {
        int32_t y;
        uint8_t alpha;
        int32_t scroll;
        uint32_t passed;
        int16_t speed;
        uint32_t step_word, w0, w1;
        int16_t offset;
        uint32_t alpha_after, flags_after;
    };
    const Row rows[] = {
        // Below the hide bound: hidden at once whatever the alpha.
        {-51, 255, 0, 0, 2, 32, 0, 0, 0, 0, 0x8421},
        // On the hide bound: fades in by (2 + 1) * 32 / 3 = 32.
        {-50, 0, 0, 0, 2, 32, 0, 0, 0, 32, 0x8001},
        {100, 240, 0, 0, 2, 32, 0, 0, 0, 255, 0x8001},
        {100, 222, 0, 0, 2, 32, 0, 0, 0, 254, 0x8001},
        // Speed 0: a step of 10.
        {100, 0, 0, 0, 0, 32, 0, 0, 0, 10, 0x8001},
        // Any of the four word-0 flags: speed 11, a step of 128.
        {100, 0, 0, 0, 0, 32, 0x2000000, 0, 0, 128, 0x8001},
        {100, 128, 0, 0, 0, 32, 0x4000000, 0, 0, 255, 0x8001},
        {100, 0, 0, 0, 0, 32, 0x8000000, 0, 0, 128, 0x8001},
        {100, 0, 0, 0, 0, 32, 0x10000000, 0, 0, 128, 0x8001},
        {100, 0, 0, 0, 0, 32, 0x01000000, 0, 0, 10, 0x8001},
        {100, 0, 0, 0, 0, 32, 0x20000000, 0, 0, 10, 0x8001},
        // On the fade-out bound: fades in; past it: fades out.
        {200, 100, 0, 0, 2, 32, 0, 0, 0, 132, 0x8001},
        {201, 100, 0, 0, 2, 32, 0, 0, 0, 68, 0x8001},
        {201, 20, 0, 0, 2, 32, 0, 0, 0, 0, 0x8421},
        {201, 0, 0, 0, 2, 32, 0, 0, 0, 0, 0x8421},
        {201, 255, 0, 0, 0, 32, 0x10000000, 0, 0, 127, 0x8001},
        // A passed object past the fade-out bound fades in.
        {201, 100, 0, 1, 2, 32, 0, 0, 0, 132, 0x8001},
        // The scroll step moves both bounds up.
        {-51, 0, 10, 0, 2, 32, 0, 0, 0, 32, 0x8001},
        {-61, 50, 10, 0, 2, 32, 0, 0, 0, 0, 0x8421},
        {191, 100, 10, 0, 2, 32, 0, 0, 0, 68, 0x8001},
        {190, 100, 10, 0, 2, 32, 0, 0, 0, 132, 0x8001},
        // Either word-1 bit adds the vertical offset to both bounds.
        {-51, 0, 0, 0, 2, 32, 0, 0x8000, -20, 32, 0x8001},
        {-71, 0, 0, 0, 2, 32, 0, 0x10000, -20, 0, 0x8421},
        {-70, 0, 0, 0, 2, 32, 0, 0x10000, -20, 32, 0x8001},
        {185, 100, 0, 0, 2, 32, 0, 0x8000, -20, 68, 0x8001},
        {201, 100, 0, 0, 2, 32, 0, 0x4000, -20, 68, 0x8001},
        {-51, 9, 0, 0, 2, 32, 0, 0x20000, -20, 0, 0x8421},
        // The step word scales the step.
        {100, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0x8421},
        {100, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0x8001},
    };
    for (const Row& row : rows) {
        psp_write16(kObject + gfx_display::display_object::FLAGS, 0x8001);
        psp_write16(config_record() + PCR_FADE_SPEED, (uint16_t)row.speed);
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, row.step_word);
        psp_write16(state_record() + play_context::play_state_record::NOTE_Y_OFFSET, (uint16_t)row.offset);
        flags(row.w0, row.w1);
        const auto [alpha, f] = fade(row.y, row.alpha, row.scroll, row.passed);
        EXPECT_EQ(alpha, row.alpha_after) << "y " << row.y << " alpha " << (int)row.alpha << " w0 " << std::hex
                                          << row.w0 << " w1 " << row.w1;
        EXPECT_EQ(f, row.flags_after) << "y " << row.y << " alpha " << (int)row.alpha;
    }
}

TEST_F(Fade, HiddenObjectShowsAgainOnTheFirstStepAboveZero) {
    psp_write16(kObject + gfx_display::display_object::FLAGS, 0x8421);
    EXPECT_EQ(fade(0, 0), std::make_pair(32u, 0x8001u));
    // Fading out to 0 sets both bits in the same call; only they change.
    psp_write16(kObject + gfx_display::display_object::FLAGS, 0x7BDF);
    EXPECT_EQ(fade(300, 32), std::make_pair(0u, 0x7FFFu));
    // The flag tests go to sub-object [6]: the offset test first, then the
    // four word-0 masks in order up to the first that is set.
    g_log.clear();
    flags(0x8000000, 0);
    fade(0, 0);
    std::vector<uint32_t> masks;
    for (const Call& c : calls_to(play_draw::FLAGS_TEST)) {
        EXPECT_EQ(c.args[0], kFlagObject);
        masks.push_back(c.args[2]);
        EXPECT_EQ(c.args[1], c.args[2] == 0x18000 ? 1u : 0u);
    }
    EXPECT_EQ(masks, (std::vector<uint32_t>{0x18000, 0x2000000, 0x4000000, 0x8000000}));
    // The hide path tests nothing but the offset.
    g_log.clear();
    fade(-100, 50);
    EXPECT_EQ(calls_to(play_draw::FLAGS_TEST).size(), 1u);
}

} // namespace
