// The party map scene: object, draw, flow step, the 23 states over a fake
// manager, and the play decision of state 4.
#include "hub_kit.h"

#include <set>

using namespace hk;

namespace {

constexpr uint32_t kMgr = 0x08900000, kCtl = 0x08900100, kObj = 0x08910000, kAvatar = 0x08920000;
constexpr uint32_t kArms[23] = {0x1EF90, 0x1F000, 0x1F0F0, 0x1F11C, 0x1F148, 0x1F184, 0x1F1D0, 0x1F1F0,
                                0x1F214, 0x1F234, 0x1F274, 0x1F2C8, 0x1F304, 0x1F360, 0x1F3A8, 0x1F3E4,
                                0x1F428, 0x1F490, 0x1F504, 0x1F558, 0x1F59C, 0x1F648, 0x1F6A4};

class PartyMapTest : public HubTest {
protected:
    std::set<uint32_t> flags;
    void SetUp() override {
        HubTest::SetUp();
        for (uint32_t k = 0; k < 23; ++k) kit::plant32(PM_JUMPS + 4 * k, {kArms[k]});
        kit::plant32(PM_MASK_LO, {0x11, 0x80000000u});
        g_v0[N_ALLOC] = kMgr;
        g_fn[N_MGR_CTOR] = [](const rk::Call& c) { return c.args[0]; };
        g_fn[N_FLAG_TEST] = [this](const rk::Call& c) { return flags.count(c.args[1]) ? 1u : 0u; };
        kit::fill(kMgr, PM_MGR_SIZE, 0);
        psp_write32(kMgr + PM_MGR_CONTROLLER, kCtl);
        psp_write32(kCtl + PC_OBJECT, kObj);
        psp_write32(kObj + MO_AVATAR, kAvatar);
        kit::fill(kScene, PM_SIZE, 0xA5);
        rk::call(0x1EA24, {kScene});
        rk::g_log.clear();
    }
    void update() { rk::call(0x1EF44, {kScene}); }
};

TEST_F(PartyMapTest, ConstructorOwnsTheManager) {
    EXPECT_EQ(psp_read32(kScene + HUB_VTABLE), PM_VT);
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(psp_read32(kScene + PM_MANAGER), kMgr);
    EXPECT_EQ(psp_read16(kScene + PM_DELAYED), 0u);
    rk::g_log.clear();
    kit::fill(kScene, PM_SIZE, 0xA5);
    EXPECT_EQ(rk::call(0x1EA24, {kScene}), kScene);
    EXPECT_EQ(last(N_ALLOC).args[0], HEAP);
    EXPECT_EQ(last(N_ALLOC).args[1], 36u);
    EXPECT_EQ(last(N_ALLOC).args[2], 0u);
    EXPECT_EQ(last(N_MGR_CTOR).args[0], kMgr);
    g_v0[N_ALLOC] = 0;
    kit::fill(kScene, PM_SIZE, 0xA5);
    rk::call(0x1EA24, {kScene});
    EXPECT_EQ(psp_read32(kScene + PM_MANAGER), 0u);
    EXPECT_EQ(count(N_MGR_CTOR), 1u);
}

TEST_F(PartyMapTest, WithoutAManagerNoStateRunsAndNothingIsDrawn) {
    psp_write32(kScene + PM_MANAGER, 0);
    for (uint32_t s : {0u, 4u, 22u}) {
        set_state(s);
        update();
        rk::call(0x1EB64, {kScene});
    }
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(hub_guard_count(HUB_GUARD_NO_MANAGER), 5u);
    // The nearest edge: state 23 is idle anyway, and a manager draws there.
    set_state(23);
    update();
    EXPECT_EQ(hub_guard_count(HUB_GUARD_NO_MANAGER), 5u);
    psp_write32(kScene + PM_MANAGER, kMgr);
    update();
    EXPECT_TRUE(rk::g_log.empty());
    rk::call(0x1EB64, {kScene});
    EXPECT_EQ(order(), std::vector<uint32_t>{N_MGR_DRAW});
    EXPECT_EQ(hub_guard_count(HUB_GUARD_NO_MANAGER), 5u);
}

TEST_F(PartyMapTest, DrawSkipsSetUpLoadingAndStateFifteen) {
    for (uint32_t s = 0; s < 26; ++s) {
        set_state(s);
        rk::g_log.clear();
        rk::call(0x1EB64, {kScene});
        const bool draws = s != 0 && s != 1 && s != 15;
        EXPECT_EQ(count(N_MGR_DRAW), draws ? 1u : 0u) << s;
        if (draws) {
            EXPECT_EQ(last(N_MGR_DRAW).args[0], kMgr);
        }
    }
}

TEST_F(PartyMapTest, FlowStep) {
    struct Row {
        uint32_t g54, g57, before, after;
    };
    for (const Row& row : {Row{0, 1, 9, 9}, Row{1, 1, 9, 3}, Row{1, 0, 17, 2}, Row{5, 7, 23, 3}}) {
        psp_write32(PM_GLOBAL54, row.g54);
        psp_write32(PM_GLOBAL57, row.g57);
        set_state(row.before);
        rk::g_log.clear();
        rk::call(0x1EBA8, {kScene});
        EXPECT_EQ(state(), row.after) << row.g54 << row.g57;
        EXPECT_EQ(order(), std::vector<uint32_t>{N_FLAG_CLEAR});
        EXPECT_EQ(last(N_FLAG_CLEAR).args[0], PROGRESS);
        EXPECT_EQ(last(N_FLAG_CLEAR).args[1], 643u);
    }
}

TEST_F(PartyMapTest, LeaveReleasesTheManagerOnceAndPurgesTheCache) {
    rk::call(0x1EB1C, {kScene});
    EXPECT_EQ(order(), (std::vector<uint32_t>{N_MGR_DTOR, N_CACHE_PURGE}));
    EXPECT_EQ(last(N_MGR_DTOR).args[0], kMgr);
    EXPECT_EQ(last(N_MGR_DTOR).args[1], 3u);
    EXPECT_EQ(last(N_CACHE_PURGE).args[0], FILE_CACHE);
    EXPECT_EQ(last(N_CACHE_PURGE).args[1], 1u);
    EXPECT_EQ(psp_read32(kScene + PM_MANAGER), 0u);
    rk::call(0x1EB1C, {kScene});
    EXPECT_EQ(count(N_MGR_DTOR), 1u);
    EXPECT_EQ(count(N_CACHE_PURGE), 2u);
    rk::call(0x1EAD8, {kScene, 0});
    EXPECT_EQ(psp_read32(kScene + HUB_VTABLE), HUB_VT_SCENE);
    EXPECT_EQ(count(N_FREE), 0u);
    rk::call(0x1EAD8, {kScene, 1});
    EXPECT_EQ(last(N_FREE).args[1], kScene);
    rk::call(0x1EAD8, {0, 1});
    EXPECT_EQ(count(N_FREE), 1u);
}

TEST_F(PartyMapTest, TheEmptyOverrideLeavesV0) {
    psp_cpu.gpr[PSP_V0] = 0x1234;
    kit::set_args({kScene});
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x1EB14);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x1234u);
    EXPECT_TRUE(rk::g_log.empty());
}

// One frame of each state over the fake manager: the calls it makes, in
// order, and the state it leaves.
TEST_F(PartyMapTest, EveryStateForOneFrame) {
    const uint32_t A = N_AVATAR_UPDATE, T = N_MGR_TICK, V = N_VOICE_BUSY;
    struct Row {
        const char* what;
        uint32_t state;
        std::map<uint32_t, uint32_t> v0;
        std::set<uint32_t> flags;
        uint32_t pressed, fader, g54, g57, g184;
        std::vector<uint32_t> calls;
        uint32_t next;
        std::vector<std::pair<uint32_t, uint32_t>> a1; // (callee, a1 of its last call)
    };
    const Row rows[] = {
        {"set-up", 0, {}, {}, 0, 0, 0, 0, 0, {N_BGM_STOP, N_NOTICE_OPEN, N_MGR_SETUP}, 1, {{N_BGM_STOP, 30}}},
        {"loading", 1, {}, {}, 0, 0, 0, 0, 0, {N_MGR_LOAD}, 1, {}},
        {"loaded", 1, {{N_MGR_LOAD, 1}}, {}, 0, 0, 1, 1, 0,
         {N_MGR_LOAD, N_NOTICE_CLOSE, N_FADE_IN, N_FLAG_TEST, N_MGR_TRACK, N_FLOW_MAP_STEP}, 4,
         {{N_FADE_IN, 4}, {N_FLAG_TEST, 643}}},
        {"loaded, move B kept", 1, {{N_MGR_LOAD, 1}}, {643}, 0, 0, 1, 1, 0,
         {N_MGR_LOAD, N_NOTICE_CLOSE, N_FADE_IN, N_FLAG_TEST, N_CUE, N_FLOW_MAP_STEP}, 3, {{N_CUE, 1010}}},
        {"loaded, move B", 1, {{N_MGR_LOAD, 1}}, {643}, 0, 0, 0, 1, 0,
         {N_MGR_LOAD, N_NOTICE_CLOSE, N_FADE_IN, N_FLAG_TEST, N_FLAG_CLEAR, N_CUE, N_FLOW_MAP_STEP}, 3,
         {{N_FLAG_CLEAR, 643}, {N_CUE, 1010}}},
        {"loaded, move A", 1, {{N_MGR_LOAD, 1}}, {643}, 0, 0, 1, 0, 0,
         {N_MGR_LOAD, N_NOTICE_CLOSE, N_FADE_IN, N_FLAG_TEST, N_FLAG_CLEAR, N_CUE, N_FLOW_MAP_STEP}, 2,
         {{N_CUE, 1011}}},
        {"move A", 2, {}, {}, 0, 0, 0, 0, 0, {N_MGR_MOVE_A, T}, 2, {}},
        {"move A ends", 2, {{N_MGR_MOVE_A, 1}}, {}, 0, 0, 0, 0, 0, {N_MGR_MOVE_A, T}, 4, {}},
        {"move B ends", 3, {{N_MGR_MOVE_B, 1}}, {}, 0, 0, 0, 0, 0, {N_MGR_MOVE_B, T}, 4, {}},
        {"play", 4, {}, {}, BTN_CROSS, 0, 0, 0, 0, {N_MGR_MENU, T, N_SCRIPT_ANY, N_PARTY_CAN_ACT}, 4, {}},
        {"map change", 6, {}, {}, 0, 0, 0, 0, 0, {N_MGR_CHANGE}, 7, {}},
        {"map build", 7, {}, {}, 0, 0, 0, 0, 0, {N_MGR_BUILD}, 7, {}},
        {"map built", 7, {{N_MGR_BUILD, 1}}, {}, 0, 0, 0, 0, 0, {N_MGR_BUILD}, 4, {}},
        {"panel start", 8, {}, {}, 0, 0, 0, 0, 0, {N_MGR_PANEL_START}, 9, {}},
        {"panel", 9, {}, {}, 0, 0, 0, 0, 0, {A, T, N_MGR_PANEL}, 9, {}},
        {"panel closed", 9, {{N_MGR_PANEL, 1}}, {}, 0, 0, 0, 0, 0, {A, T, N_MGR_PANEL}, 4, {}},
        {"effect, fading", 10, {}, {}, 0, 2, 0, 0, 0, {A, T}, 10, {}},
        {"effect start", 10, {}, {}, 0, 0xFFFFFFFD, 0, 0, 0, {A, T, N_MGR_EFFECT_START}, 15, {}},
        {"effect", 11, {}, {}, 0, 0, 0, 0, 0, {N_MGR_EFFECT}, 11, {}},
        {"effect done", 11, {{N_MGR_EFFECT, 1}}, {}, 0, 0, 0, 0, 0, {N_MGR_EFFECT, N_FADE_IN}, 16, {{N_FADE_IN, 4}}},
        {"exit screen", 12, {}, {}, BTN_TRIANGLE | BTN_CIRCLE, 0, 0, 0, 0, {N_MGR_EXIT_SCREEN}, 12, {}},
        {"exit screen, Cross", 12, {}, {}, BTN_CROSS, 0, 0, 0, 0, {N_MGR_EXIT_SCREEN, N_CUE, N_FADE_OUT}, 17,
         {{N_CUE, 1002}, {N_FADE_OUT, 4}}},
        {"exit screen, R", 12, {}, {}, BTN_R, 0, 0, 0, 0, {N_MGR_EXIT_SCREEN, N_CUE, N_FADE_OUT}, 17, {}},
        {"exit 2, fading", 13, {}, {}, 0, 2, 0, 0, 0, {N_MGR_EXIT_SCREEN}, 13, {}},
        {"exit 2", 13, {}, {}, 0, 0, 0, 0, 0, {N_MGR_EXIT_SCREEN, N_MGR_TIMER_FREE, N_MGR_CHANGE}, 18, {}},
        {"rebuild", 14, {}, {}, 0, 0, 0, 0, 0, {N_MGR_BUILD}, 14, {}},
        {"rebuilt", 14, {{N_MGR_BUILD, 1}}, {}, 0, 0, 0, 0, 0, {N_MGR_BUILD, N_FADE_IN}, 4, {{N_FADE_IN, 4}}},
        {"effect script", 15, {}, {}, 0, 0, 0, 0, 0, {A, T, N_SCRIPT_START}, 11, {{N_SCRIPT_START, PM_SCRIPT_A}}},
        {"effect script runs", 16, {{N_SCRIPT_ANY, 1}}, {}, 0, 0, 0, 0, 1, {A, T, N_SCRIPT_ANY}, 16, {}},
        {"effect script, yes", 16, {}, {}, 0, 0, 0, 0, 1, {A, T, N_SCRIPT_ANY}, 12, {}},
        {"effect script, other", 16, {}, {}, 0, 0, 0, 0, 2, {A, T, N_SCRIPT_ANY}, 4, {}},
        {"exit 4, banks", 17, {{V, 1}}, {}, 0, 0, 0, 0, 0, {A, T, V}, 17, {}},
        {"exit 4", 17, {}, {}, 0, 0, 0, 0, 0, {A, T, V, N_FADE_OUT, N_SCENE_REQUEST}, 23,
         {{N_FADE_OUT, 1}, {N_SCENE_REQUEST, 4}}},
        {"exit 2, banks", 18, {{V, 1}}, {}, 0, 0, 0, 0, 0, {A, T, V}, 18, {}},
        {"exit 2 now", 18, {}, {}, 0, 0, 0, 0, 0, {A, T, V, N_SCENE_REQUEST}, 23, {{N_SCENE_REQUEST, 2}}},
        {"Cross script", 19, {}, {}, 0, 0, 0, 0, 0, {A, T, N_SCRIPT_START}, 20, {{N_SCRIPT_START, PM_SCRIPT_B}}},
        {"Cross script runs", 20, {{N_SCRIPT_ANY, 1}}, {}, 0, 0, 0, 0, 1, {A, T, N_SCRIPT_ANY}, 20, {}},
        {"Cross script, banks", 20, {{V, 1}}, {}, 0, 0, 0, 0, 1, {A, T, N_SCRIPT_ANY, V}, 20, {}},
        {"Cross script, yes", 20, {}, {}, 0, 0, 0, 0, 1, {A, T, N_SCRIPT_ANY, V, N_SAVE_FLAGS, N_FADE_OUT}, 22,
         {{N_FADE_OUT, 1}}},
        {"Cross script, no", 20, {}, {}, 0, 0, 0, 0, 2, {A, T, N_SCRIPT_ANY, V}, 4, {}},
        {"save request", 21, {}, {}, 0, 0, 0, 0, 0, {A, T, N_SAVE_STEP}, 21, {{N_SAVE_STEP, 1}}},
        {"save request done", 21, {{N_SAVE_STEP, 1}}, {}, 0, 0, 0, 0, 0, {A, T, N_SAVE_STEP, N_FADE_OUT}, 22,
         {{N_FADE_OUT, 1}}},
        {"hand-over, banks", 22, {{V, 1}}, {}, 0, 0, 0, 0, 0, {A, T, V}, 22, {}},
        {"hand-over", 22, {}, {}, 0, 0, 0, 0, 0, {A, T, V, N_FLOW_ENTER}, 23, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_v0.clear();
        g_v0[N_ALLOC] = kMgr;
        for (const auto& [a, v] : row.v0) g_v0[a] = v;
        flags = row.flags;
        psp_write32(PAD_PRESSED, row.pressed);
        psp_write32(FADER, row.fader);
        psp_write32(PM_GLOBAL54, row.g54);
        psp_write32(PM_GLOBAL57, row.g57);
        psp_write32(PM_GLOBAL184, row.g184);
        psp_write8(PM_SAVE_BYTE, 0x5A);
        set_state(row.state);
        psp_write32(kScene + HUB_COUNTS, 9);
        rk::g_log.clear();
        update();
        EXPECT_EQ(order(), row.calls);
        EXPECT_EQ(state(), row.next);
        if (row.next != row.state) {
            EXPECT_EQ(psp_read32(kScene + HUB_COUNTS), 0u);
        }
        for (const auto& [a, v] : row.a1) EXPECT_EQ(last(a).args[1], v) << std::hex << a;
        for (const rk::Call& c : rk::g_log) {
            if (c.addr == A) {
                EXPECT_EQ(c.args[0], kAvatar);
            }
            if (c.addr == T || (c.addr >= N_MGR_SETUP && c.addr <= N_MGR_TIMER_FREE)) {
                EXPECT_EQ(c.args[0], kMgr) << std::hex << c.addr;
            }
        }
        EXPECT_EQ(psp_read8(PM_SAVE_BYTE), row.state == 17 && row.next == 23 ? 0u : 0x5Au);
    }
}

TEST_F(PartyMapTest, SetUpHandsTheSavedPlaceToTheManager) {
    kit::plant8(PM_SAVE_MAP, {9, 0xFE, 3});
    update();
    const rk::Call c = last(N_MGR_SETUP);
    EXPECT_EQ(c.args[1], 9u);
    EXPECT_EQ(c.args[2], 0xFFFFFFFEu);
    EXPECT_EQ(c.args[3], 3u);
    EXPECT_EQ(last(N_NOTICE_OPEN).args[0], NOTICE);
    EXPECT_EQ(last(N_BGM_STOP).args[0], BGM);
}

TEST_F(PartyMapTest, CrossScriptSetsTheFlagMask) {
    set_state(20);
    psp_write32(PM_GLOBAL184, 1);
    update();
    const rk::Call c = last(N_SAVE_FLAGS);
    EXPECT_EQ(c.args[0], PROGRESS);
    EXPECT_EQ(c.args[1], 1u);
    EXPECT_EQ(c.args[2], 0x11u);
    EXPECT_EQ(c.args[3], 0x80000000u);
    EXPECT_EQ(c.args[4], 1u);
}

TEST_F(PartyMapTest, TheWaitRunsOutOnFrame48) {
    set_state(4);
    psp_write32(kCtl + PC_FLAGS, 4);
    psp_write32(kObj + MO_EVENTS, 8);
    update();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 48u);
    EXPECT_EQ(psp_read8(kScene + PM_DELAYED), 6u);
    update();
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 47u);
    for (int i = 0; i < 46; ++i) update();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 1u);
    rk::g_log.clear();
    update();
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 0u);
    EXPECT_EQ(state(), 6u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{N_AVATAR_UPDATE, N_MGR_TICK}));
}

TEST_F(PartyMapTest, PlayDecision) {
    struct Row {
        const char* what;
        uint32_t ctl_flags, events;
        bool script, pending;
        uint32_t can_act, on_event, pressed;
        std::set<uint32_t> flags;
        uint32_t exit_byte;
        uint32_t next, delayed, wait, cue;
        bool command;
    };
    const Row rows[] = {
        {"map change", 4, 8 | 0x40, false, false, 1, 0, BTN_CROSS, {}, 0, 5, 6, 48, 0, false},
        {"panel", 4, 0x40 | 0x10, false, false, 1, 0, 0, {}, 0, 5, 8, 30, 0, false},
        {"exit screen", 4, 0x10 | 0x20, false, false, 1, 0, 0, {}, 0, 5, 12, 20, 0, false},
        {"exit 2", 0xFFFFFFFF, 0x20, false, false, 1, 0, 0, {}, 0, 5, 13, 60, 0, false},
        {"events without bit 2", 0xFB, 0xFF, false, false, 1, 0, BTN_CROSS, {}, 0, 19, 0, 0, 1008, false},
        {"events, exit byte", 4, 8, false, false, 1, 0, 0, {}, 1, 12, 6, 48, 0, false},
        {"script runs", 0, 0, true, false, 1, 0, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"scene pending", 0, 0, false, true, 1, 0, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"cannot act", 0, 0, false, false, 0, 0, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"on an event tile", 0, 0, false, false, 1, 1, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"Cross wins", 0, 0, false, false, 1, 0, BTN_CROSS | BTN_TRIANGLE, {}, 0, 19, 0, 0, 1008, false},
        {"Triangle", 0, 0, false, false, 1, 0, BTN_TRIANGLE | BTN_R, {1823}, 0, 4, 0, 0, 1007, true},
        {"R", 0, 0, false, false, 1, 0, BTN_R | BTN_SQUARE, {1823, 1824}, 0, 14, 0, 0, 1007, false},
        {"R without its flag", 0, 0, false, false, 1, 0, BTN_R | BTN_SQUARE, {1824}, 0, 4, 0, 0, 0, false},
        {"Square", 0, 0, false, false, 1, 0, BTN_SQUARE, {1824}, 0, 10, 0, 0, 1008, false},
        {"Square without its flag", 0, 0, false, false, 1, 0, BTN_SQUARE, {1823}, 0, 4, 0, 0, 0, false},
        {"exit byte wins", 0, 0, false, false, 1, 0, BTN_CROSS, {}, 1, 12, 0, 0, 1008, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_state(4);
        psp_write16(kScene + PM_DELAYED, 0);
        psp_write32(kCtl + PC_FLAGS, row.ctl_flags);
        psp_write32(kObj + MO_EVENTS, row.events);
        g_v0[N_SCRIPT_ANY] = row.script;
        psp_write32(HOLDER_LEVEL, 1);
        psp_write32(HOLDER_CURRENT + 4, 5);
        psp_write32(HOLDER_REQUESTED + 4, row.pending ? 2 : 5);
        psp_write32(HOLDER_CURRENT, 1); // another level's difference does not count
        g_v0[N_PARTY_CAN_ACT] = row.can_act;
        g_v0[N_PARTY_ON_EVENT] = row.on_event;
        psp_write32(PAD_PRESSED, row.pressed);
        flags = row.flags;
        psp_write8(kMgr + PM_MGR_EXIT, row.exit_byte);
        rk::g_log.clear();
        update();
        EXPECT_EQ(state(), row.next);
        EXPECT_EQ(psp_read8(kScene + PM_DELAYED), row.delayed);
        EXPECT_EQ(psp_read8(kScene + PM_WAIT), row.wait);
        if (row.cue) {
            EXPECT_EQ(last(N_CUE).args[1], row.cue);
            EXPECT_EQ(last(N_CUE).args[0], BGM);
        } else {
            EXPECT_EQ(count(N_CUE), 0u);
        }
        EXPECT_EQ(count(N_FLOW_COMMAND), row.command ? 1u : 0u);
        if (row.command) {
            EXPECT_EQ(last(N_FLOW_COMMAND).args[0], FLOW);
        }
        EXPECT_EQ(count(N_FADE_OUT), row.next == 14 ? 1u : 0u);
        if (row.next == 14) {
            EXPECT_EQ(last(N_FADE_OUT).args[1], 4u);
        }
    }
}

} // namespace
