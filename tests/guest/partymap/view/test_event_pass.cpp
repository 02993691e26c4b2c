// The event-object pass: who gets a handler, the report bits and copies,
// the code written back, and the per-frame updates.
#include "pass_kit.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

#include <functional>

using namespace pk;

namespace {

constexpr uint32_t kPose = 0x08D00000;

// The party on (4, 3), seen in window cell (6, 6), whose base picture is the
// key; the tile's code 5 has kind 4, parameter 7, second code 11, follow-up 12.
struct ViewPassEvent : PassTest {
    std::function<uint32_t(const rk::Call&)> handler = [](const rk::Call& c) { return c.args[2]; };
    std::vector<float> offset_seen; // object offset x at each per-frame update

    void SetUp() override {
        PassTest::SetUp();
        rk::answer(partymap_objects::EVENT_DISPATCH_KIND, [this](const rk::Call& c) { return handler(c); });
        rk::answer(partymap_objects::EVENT_LAYOUT, [this](const rk::Call& c) {
            offset_seen.push_back(psp_read_f32(c.args[1]));
            return 0u;
        });
        set_tile(4, 3, 0x0001, 5);
        record(5, 4, 7, 11, 12);
        kit::plant32(wcell(6, 6) + WC_BASE, {pic(6, 6)});
        for (uint32_t i = 0; i < 4; ++i) {
            kit::fill(slot(i), partymap_objects::map_event_object::SIZE, 0);
            kit::plant32(slot(i) + partymap_objects::map_event_object::ANCHOR, {pic(6, 6)});
        }
        kit::plant32(slot(1) + partymap_objects::map_event_object::ANCHOR, {pic(5, 6)});
        for (uint32_t i : {0u, 1u, 3u}) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
        kit::plant_f32(kMo + OBJ_OFF_X, {9.0f, 9.0f});
    }
    uint32_t pass(uint32_t trigger = 1, uint32_t pose = kPose) {
        rk::call(0xA0B70, {kMo, trigger, pose});
        return u32(FLAGS);
    }
    static std::vector<uint32_t> handled() {
        std::vector<uint32_t> out;
        for (const auto& c : rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND)) out.push_back(c.args[0]);
        return out;
    }
    static std::vector<uint32_t> updated() {
        std::vector<uint32_t> out;
        for (const auto& c : rk::calls_to(partymap_objects::EVENT_LAYOUT)) out.push_back(c.args[0]);
        return out;
    }
};

TEST_F(ViewPassEvent, ReportBitsBecomeFlags) {
    struct Row {
        uint32_t report; // slot 0's report bits
        uint32_t flags;
    };
    const Row rows[] = {{0x00, 0x80}, {0x02, 0x84}, {0x04, 0x08}, {0x08, 0x90}, {0x10, 0xA0},
                        {0x20, 0xC0}, {0x3E, 0x7C}, {0x01, 0x80}, {0x40, 0x80}};
    for (const Row& r : rows) {
        rk::g_log.clear();
        kit::plant32(kMo + FLAGS, {0x7C | 0x100});
        kit::plant32(slot(0) + partymap_objects::map_event_object::FLAGS, {r.report});
        EXPECT_EQ(pass() & ~0x100u, r.flags) << std::hex << r.report;
        EXPECT_EQ(u32(FLAGS) & 0x100, 0x100u); // other bits are kept
    }
}

// A 0x04 report copies the object's map number and window position and
// zeroes the object offset before the later slots' updates; a 0x20 report
// copies the two values. Bits set by an earlier slot stay set.
TEST_F(ViewPassEvent, ReportsCopyTheObjectsData) {
    kit::plant8(slot(0) + partymap_objects::map_event_object::MAP, {3});
    kit::plant_f32(slot(0) + partymap_objects::map_event_object::POS_X, {6.0f, 6.5f});
    kit::plant32(slot(0) + partymap_objects::map_event_object::FLAGS, {0x04});
    kit::plant16(slot(3) + partymap_objects::map_event_object::SAVED_PARAM, {0x1234, 0x5678});
    kit::plant32(slot(3) + partymap_objects::map_event_object::FLAGS, {0x20});
    kit::plant16(kMo + REPORT_A, {0xAAAA, 0xBBBB});
    const kit::Untouched u(kMo, MO_SIZE, {{0, MO_SIZE}});
    EXPECT_EQ(pass(), 0x48u);
    EXPECT_TRUE(u.only({{FLAGS, 4}, {OBJ_OFF_X, 8}, {REPORT_MAP, 1}, {REPORT_X, 8}, {REPORT_A, 4}}));
    EXPECT_EQ(psp_read8(kMo + REPORT_MAP), 3u);
    EXPECT_EQ(fl(REPORT_X), 6.0f);
    EXPECT_EQ(fl(REPORT_Y), 6.5f);
    EXPECT_EQ(fl(OBJ_OFF_X), 0.0f);
    EXPECT_EQ(fl(OBJ_OFF_Y), 0.0f);
    EXPECT_EQ(psp_read16(kMo + REPORT_A), 0x1234u);
    EXPECT_EQ(psp_read16(kMo + REPORT_B), 0x5678u);
    EXPECT_EQ(offset_seen, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // Without a report the copies keep their values.
    kit::plant32(slot(0) + partymap_objects::map_event_object::FLAGS, {0});
    kit::plant32(slot(3) + partymap_objects::map_event_object::FLAGS, {0});
    kit::plant_f32(kMo + OBJ_OFF_X, {9.0f, 9.0f});
    kit::plant16(kMo + REPORT_A, {0xAAAA, 0xBBBB});
    EXPECT_EQ(pass(), 0x80u);
    EXPECT_EQ(psp_read16(kMo + REPORT_A), 0xAAAAu);
    EXPECT_EQ(fl(OBJ_OFF_X), 9.0f);
}

// Which objects are handled: in use, on the key, with a key at all, and
// with the trigger byte or kind 23. Every object in use is updated.
TEST_F(ViewPassEvent, WhoIsHandled) {
    struct Row {
        uint32_t trigger;
        uint16_t kind;
        bool key;
        std::vector<uint32_t> handled;
        uint32_t flags_after; // from 0x80
    };
    const uint32_t s0 = slot(0), s3 = slot(3);
    const Row rows[] = {
        {1, 4, true, {s0, s3}, 0x80},   {0x100, 4, true, {}, 0x80}, {0, 23, true, {s0, s3}, 0x80},
        {0, 0x7017, true, {s0, s3}, 0x80}, // only the low 12 bits are the kind
        {0, 22, true, {}, 0x80},        {1, 4, false, {}, 0x80},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        kit::plant32(kMo + FLAGS, {0x80});
        record(5, r.kind, 7, 11, 12);
        kit::plant32(wcell(6, 6) + WC_BASE, {r.key ? pic(6, 6) : 0u});
        if (!r.key) kit::plant32(slot(0) + partymap_objects::map_event_object::ANCHOR, {0});
        pass(r.trigger);
        EXPECT_EQ(handled(), r.handled) << r.trigger << " " << r.kind;
        EXPECT_EQ(updated(), (std::vector<uint32_t>{s0, slot(1), s3}));
        for (const auto& c : rk::calls_to(partymap_objects::EVENT_LAYOUT)) {
            EXPECT_EQ(c.args[1], kMo + OBJ_OFF_X);
            EXPECT_EQ(c.args[2], r.trigger & 0xFF);
        }
        EXPECT_EQ(u32(FLAGS), r.flags_after);
        EXPECT_EQ(rk::calls_to(script::ANY_SCRIPT_RUNNING).size(), (r.trigger & 0xFF) ? 1u : 0u);
        kit::plant32(slot(0) + partymap_objects::map_event_object::ANCHOR, {pic(6, 6)});
    }
}

// The handler's arguments; a running script or a set bit 7 change them and
// the report.
TEST_F(ViewPassEvent, HandlerArgumentsAndTheScript) {
    pass(1, kPose);
    auto c = rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND)[0];
    EXPECT_EQ(c.args[1], 1u);
    EXPECT_EQ(c.args[2], 5u);
    EXPECT_EQ(c.args[3], 12u);
    EXPECT_EQ(c.args[4], 11u);
    EXPECT_EQ(c.args[5], kPose);
    EXPECT_EQ(rk::calls_to(script::ANY_SCRIPT_RUNNING)[0].args[0], script::globals::SCRIPT_HOLDER);
    rk::g_log.clear();
    script_running = 1;
    kit::plant32(kMo + FLAGS, {0});
    EXPECT_EQ(pass(1, 0), 0u);
    rk::g_log.clear();
    kit::plant32(kMo + FLAGS, {0x80});
    EXPECT_EQ(pass(1, 0), 0x80u); // nothing clears bit 7 here
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND)[0].args[1], 0u);
}

// A new code is written to the party's cell and sets the object up from the
// new code's record; both objects on the tile are called with the old code.
TEST_F(ViewPassEvent, ANewCodeIsWrittenBack) {
    record(1008, 0x8003, 135, 0, 0);
    handler = [](const rk::Call& c) { return c.args[0] == slot(0) ? 1008u : c.args[2]; };
    pass();
    EXPECT_EQ(code(4, 3), 1008u);
    const auto setups = rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].args[0], slot(0));
    EXPECT_EQ(setups[0].args[1], 2u);
    EXPECT_EQ(setups[0].args[2], 1008u);
    EXPECT_EQ(setups[0].args[3], 0x8003u);
    EXPECT_EQ(setups[0].args[4], 135u);
    for (const auto& h : rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND)) EXPECT_EQ(h.args[2], 5u);
    EXPECT_EQ(handled(), (std::vector<uint32_t>{slot(0), slot(3)}));

    // Codes 1000 apart share a record; a handler that answers v changes nothing.
    rk::g_log.clear();
    set_tile(4, 3, 0x0001, 1005);
    handler = [](const rk::Call& c) { return c.args[2]; };
    pass();
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND)[0].args[3], 12u);
    EXPECT_TRUE(rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP).empty());
    EXPECT_EQ(code(4, 3), 1005u);
}

// A party tile outside the window has no key: nothing is handled and every
// object is still updated. The window's last cell is still looked at.
TEST_F(ViewPassEvent, ThePartysTileOutsideTheWindow) {
    struct Row {
        float ox, oy;
        bool handled;
    };
    for (Row r : {Row{-2, -3, true}, Row{-8, -8, true}, Row{-9, -8, false}, Row{-8, -9, false}, Row{5, -3, false}}) {
        rk::g_log.clear();
        kit::plant_f32(kMo + WIN_X, {r.ox, r.oy});
        const int32_t wc = 4 - (int32_t)r.ox, wr = 3 - (int32_t)r.oy;
        if (wc >= 0 && wc < 13 && wr >= 0 && wr < 12) kit::plant32(wcell((uint32_t)wc, (uint32_t)wr) + WC_BASE, {pic(6, 6)});
        const uint32_t refused = guard_count(GUARD_CELL_OUTSIDE);
        pass();
        EXPECT_EQ(handled().size(), r.handled ? 2u : 0u) << r.ox << "," << r.oy;
        EXPECT_EQ(updated().size(), 3u);
        EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE) - refused, r.handled ? 0u : 1u);
    }
}

// Without an event table the tile's record reads as zeros.
TEST_F(ViewPassEvent, NoEventTable) {
    kit::plant32(kMo + EVENT_TABLE, {0});
    pass();
    const auto c = rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].args[3], 0u);
    EXPECT_EQ(c[0].args[4], 0u);
}

} // namespace

namespace {

// The loop head runs from its registers and frame: from slot 78 on, with
// the report byte still 1, it updates 78 and 79 and sets bit 7.
TEST_F(ViewPassEvent, TheLoopHeadResumesFromItsRegisters) {
    for (uint32_t i : {78u, 79u}) {
        kit::fill(slot(i), partymap_objects::map_event_object::SIZE, 0);
        psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    }
    kit::plant32(slot(79) + partymap_objects::map_event_object::ANCHOR, {pic(6, 6)});
    kit::plant32(slot(79) + partymap_objects::map_event_object::FLAGS, {0x08});
    const uint32_t sp = piece_frame(96, 48, 8, 84);
    kit::plant32(sp, {11, 12, 23, kPose});
    psp_write32(sp + 80, 0x6F6F6F6F);
    for (uint32_t off : {36u, 40u, 44u}) kit::plant_f32(sp + off, {1.5f});
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = kMo;
    r[PSP_S1] = 78;
    r[PSP_S3] = cell(4, 3);
    r[PSP_S4] = 5;
    r[PSP_S6] = pic(6, 6);
    r[PSP_S7] = 0;
    r[PSP_FP] = 1;
    run_piece(0xA0CC8, 8);
    EXPECT_EQ(r[PSP_FP], 0x6F6F6F6Fu);
    EXPECT_EQ(psp_cpu.fpr[20], 1.5f);
    EXPECT_EQ(psp_cpu.fpr[24], 1.5f);
    EXPECT_EQ(handled(), (std::vector<uint32_t>{slot(79)}));
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_DISPATCH_KIND)[0].args[5], kPose);
    EXPECT_EQ(updated(), (std::vector<uint32_t>{slot(78), slot(79)}));
    EXPECT_EQ(u32(FLAGS), 0x90u);
}

} // namespace
