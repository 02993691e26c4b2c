// The portrait pass: placement by the groups' character keys, portraits
// kept off, the addressed portrait's effects and their follow-ups, the
// activity that keeps the layers updating, and the refused keys.
#include "window_kit.h"
#include "guest/ui/layers/exports.h"

using namespace win;

namespace {

class Portraits : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_window();
        plant_texts();
        build_window();
        frame();
        g_log.clear();
    }
    uint32_t node(uint32_t i) { return w32(W + ui_layers::message_window::FIGURES + 4 * i); }
    void pend(uint32_t i) { psp_write16(W + ui_layers::message_window::MARKS + 2 * i, 1); }
    uint32_t pending(uint32_t i) { return h16(W + ui_layers::message_window::MARKS + 2 * i); }
    // The on/off calls that followed a focus on portrait i's node.
    std::vector<uint32_t> switches(uint32_t i) {
        std::vector<uint32_t> out;
        uint32_t focused = 0;
        for (const Call& c : g_log) {
            if (c.addr == ui_layers::FOCUS) focused = c.args[1];
            if (c.addr == ui_layers::SET_CURRENT_SHOWN && focused == node(i)) out.push_back(c.args[1]);
        }
        return out;
    }
};

TEST_F(Portraits, PlacedByTheirGroupsCharacter) {
    struct Row {
        uint16_t key_a, key_b;
        uint32_t y_a, y_b;
    };
    kit::plant32(MW_HEIGHTS, {1, 3, 0});
    for (Row r : {Row{1, 2, 0, 40}, Row{3, 1, (uint32_t)-20, 0}, Row{0x81, 0x7FFF, 0, 0}}) {
        psp_write16(W + ui_layers::message_window::SLOT_RECORD, r.key_a);
        psp_write16(W + ui_layers::message_window::SLOT_RECORD_B, r.key_b);
        frame();
        const auto off = calls_to(ui_layers::SET_CURRENT_OFFSET);
        ASSERT_EQ(off.size(), 22u);
        for (uint32_t i = 0; i < 22; ++i) {
            EXPECT_EQ(off[i].args[1], 0u);
            EXPECT_EQ(off[i].args[2], i & 1 ? r.y_b : r.y_a) << r.key_a << " " << i;
        }
    }
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_KEY), 0u);
    kit::plant32(MW_HEIGHTS + 0x80 * 4 - 4, {0x1000}); // key 0x80: 20 * 0xFFF keeps 16 bits
    psp_write16(W + ui_layers::message_window::SLOT_RECORD, 0x80);
    frame();
    EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_OFFSET)[0].args[2], (uint32_t)(int32_t)(int16_t)(20 * 0xFFF));
    // Keys of 0 and below take no offset.
    psp_write16(W + ui_layers::message_window::SLOT_RECORD, 0);
    psp_write16(W + ui_layers::message_window::SLOT_RECORD_B, 0xFFFF);
    frame();
    for (const Call& c : calls_to(ui_layers::SET_CURRENT_OFFSET)) EXPECT_EQ(c.args[2], 0u);
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_KEY), 22u);
}

TEST_F(Portraits, IdlePortraitsAreKeptOffWithoutLayerUpdates) {
    frame();
    for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(switches(i), std::vector<uint32_t>{0}) << i;
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);
    EXPECT_EQ(count(ui_layers::ELEMENT_AT_END), 0u);
}

TEST_F(Portraits, APendingPortraitNotAddressedIsDropped) {
    psp_write16(W + ui_layers::message_window::SLOT_ELEMENT, 0x27 + 5); // group A names portrait 5, which is odd
    psp_write16(W + ui_layers::message_window::SLOT_ELEMENT_B, 0x27 + 3);
    pend(5);
    frame();
    EXPECT_EQ(pending(5), 0u);
    EXPECT_EQ(switches(5), std::vector<uint32_t>{0});
    EXPECT_EQ(count(ui_layers::UPDATE), 1u); // the activity of this frame
    frame();
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);
}

TEST_F(Portraits, EffectsOfTheAddressedPortrait) {
    struct Row {
        uint32_t index, bits;
        uint32_t follow_up, follow_arg; // 0: switched off
        uint32_t left;                  // bits left afterwards
    };
    for (Row r : {Row{4, 0x8 | 0x20, ui_layers::FIGURE_A_LOOP, 0, 0x20},
                  Row{6, 0x8 | 0x10, ui_layers::FIGURE_A_LOOP, 0, 0x10},
                  Row{4, 0x10 | 0x20, 0, 0, 0x20},
                  Row{0, 0x20, ui_layers::FIGURE_A_LOOP, 0, 0}, Row{7, 0x40 | 0x80, ui_layers::FIGURE_B_LOOP, 1, 0x80},
                  Row{7, 0x80 | 0x100, 0, 0, 0x100}, Row{1, 0x100, ui_layers::FIGURE_B_LOOP, 1, 0},
                  Row{2, 0x8 | 0x40, ui_layers::FIGURE_A_LOOP, 0, 0x40}}) {
        SetUp();
        const bool odd = r.index & 1;
        psp_write16(W + (odd ? ui_layers::message_window::SLOT_ELEMENT_B : ui_layers::message_window::SLOT_ELEMENT),
                    0x27 + r.index);
        pend(r.index);
        psp_write32(W + ui_layers::message_window::FLAGS, w32(W + ui_layers::message_window::FLAGS) | r.bits);
        // Still animating: the effect waits, pending and bit kept.
        g_ended[0x27 + r.index] = 0;
        frame();
        EXPECT_EQ(pending(r.index), 1u);
        EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS) & 0x1F8, r.bits);
        EXPECT_EQ(count(ui_layers::UPDATE), 1u);
        ASSERT_EQ(count(ui_layers::ELEMENT_AT_END), 1u);
        EXPECT_EQ(calls_to(ui_layers::ELEMENT_AT_END)[0].args[1], 0x27 + r.index);
        EXPECT_TRUE(switches(r.index).empty());
        g_ended[0x27 + r.index] = 1;
        frame();
        EXPECT_EQ(pending(r.index), 0u) << r.bits;
        EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS) & 0x1F8, r.left) << r.bits;
        if (r.follow_up) {
            ASSERT_EQ(count(r.follow_up), 1u) << r.bits;
            EXPECT_EQ(calls_to(r.follow_up)[0].args[0], W);
            EXPECT_EQ(calls_to(r.follow_up)[0].args[1], r.follow_arg);
            EXPECT_TRUE(switches(r.index).empty());
        } else {
            EXPECT_EQ(switches(r.index), std::vector<uint32_t>{0});
        }
    }
}

TEST_F(Portraits, AFollowUpsOwnBitSurvivesTheClear) {
    psp_write16(W + ui_layers::message_window::SLOT_ELEMENT, 0x27);
    pend(0);
    psp_write32(W + ui_layers::message_window::FLAGS, w32(W + ui_layers::message_window::FLAGS) | 0x8);
    answer(ui_layers::FIGURE_A_LOOP, [](const Call&) {
        psp_write16(W + ui_layers::message_window::MARKS, 1);
        psp_write32(W + ui_layers::message_window::FLAGS, psp_read32(W + ui_layers::message_window::FLAGS) | 0x20);
        return 0u;
    });
    frame();
    EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS) & 0x1F8, 0x20u);
    // The second run of 0x20 is not followed up again: the portrait stays on
    // and pending, and the layers keep updating.
    frame();
    EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS) & 0x1F8, 0u);
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_EQ(pending(0), 1u);
        EXPECT_TRUE(switches(0).empty());
        EXPECT_EQ(count(ui_layers::UPDATE), 1u);
        EXPECT_EQ(count(ui_layers::ELEMENT_AT_END), 0u);
    }
}

} // namespace

namespace {

// The portrait pass entered as the update enters it: the update's frame
// laid out, the loop registers set; it runs from them, ends in the layer
// rule and leaves through the epilogue, which pops that frame.
TEST_F(Portraits, EnteredWithTheUpdatesRegistersAndFrame) {
    psp_write16(W + ui_layers::message_window::SLOT_ELEMENT_B, 0x27 + 21);
    pend(21);
    psp_write32(W + ui_layers::message_window::FLAGS, w32(W + ui_layers::message_window::FLAGS) | 0x80);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t top = r[PSP_SP], sp = top - UF_SIZE;
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + UF_SAVED + 4 * i, 0x70000000u + i);
    psp_write32(sp + UF_FP, 0x700000FFu);
    psp_write32(sp + UF_RA, 0);
    psp_write32(sp + UF_ACTIVITY, 0);
    r[PSP_SP] = sp;
    // Start the loop at portrait 20, as if 0..19 were done.
    r[PSP_S4] = W;
    r[PSP_S1] = 20;
    r[PSP_S2] = W + 4 * 20;
    r[PSP_S0] = W + 2 * 20;
    r[PSP_S3] = MW_HEIGHTS;
    r[PSP_FP] = ~0x20u;
    r[PSP_S7] = ~0x40u;
    r[PSP_S6] = ~0x80u;
    r[PSP_S5] = ~0x100u;
    g_log.clear();
    r[PSP_RA] = 0;
    psp_call_from_host(0x3FFDC);
    EXPECT_EQ(psp_cpu.unwind, 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 2u);
    EXPECT_EQ(pending(21), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS) & 0x80, 0u);
    EXPECT_EQ(switches(21), (std::vector<uint32_t>{0}));
    EXPECT_EQ(count(ui_layers::UPDATE), 1u); // the activity it set in the frame
    EXPECT_EQ(w32(sp + UF_ACTIVITY), 1u);
    EXPECT_EQ(r[PSP_SP], top);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x70000000u + i);
    EXPECT_EQ(r[PSP_FP], 0x700000FFu);
}

// The layer rule entered directly (a0 = the flags) with the frame's activity.
TEST_F(Portraits, LayerRuleFromItsRegisters) {
    struct Row {
        uint32_t a0, display, activity;
        size_t updates;
    };
    for (Row row : {Row{0, 0, 0, 1}, Row{ui_layers::message_window::FLAG_UPDATED, 0, 0, 0},
                    Row{ui_layers::message_window::FLAG_UPDATED, 4, 0, 1},
                    Row{ui_layers::message_window::FLAG_UPDATED, 0, 1, 1}}) {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP], sp = top - UF_SIZE;
        kit::fill(sp, UF_SIZE, 0);
        psp_write32(sp + UF_ACTIVITY, row.activity);
        psp_write32(W + ui_layers::message_window::FLAGS, 0);
        set_display(row.display);
        r[PSP_SP] = sp;
        r[PSP_S4] = W;
        r[PSP_A0] = row.a0;
        r[PSP_RA] = 0;
        g_log.clear();
        psp_call_from_host(0x402F8);
        EXPECT_EQ(count(ui_layers::UPDATE), row.updates) << row.a0 << row.display << row.activity;
        EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS),
                  row.a0 & 0x200u ? 0u : 0x200u);
        EXPECT_EQ(r[PSP_SP], top);
    }
}

} // namespace
