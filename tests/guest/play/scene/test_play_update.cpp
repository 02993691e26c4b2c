// The per-frame update: the flow choice of the event update, the state road
// 0 to 6 and its error road, the readiness test and the per-play files.
#include "scene_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

using namespace sk;

namespace {

// Entry i is the address where the code of state i begins, so the resume addresses used further
// down can be placed by it: 0x27AA4 lies between 0x27A5C and 0x27B34 and so belongs to state 2.
constexpr uint32_t kStates[7] = {0x27970, 0x279D4, 0x27A5C, 0x27B34, 0x27B84, 0x27C74, 0x27CC8};

// Fixture for the tests that run the guest's update code against logged calls. Each test plants
// state in guest memory, calls a guest address and compares g_log and the memory afterwards.
// Several tests call SetUp() again inside their loops so that one row's state does not leak into
// the next.
class PlayUpdate : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        plant_scene();
        // The table holds 32-bit words, so state 6 sits at +24. It has seven entries, which is why
        // a state of 7 or more must never reach the lookup.
        for (uint32_t i = 0; i < 7; ++i) psp_write32(SC_STATE_TABLE + 4 * i, kStates[i]);
        psp_write32(shell::globals::PREVIOUS_ID, 3);
    }
    uint32_t state() { return psp_read32(kScene + shell::scene::STEP_STATE); }
    // One call is one frame. The log is not cleared here, so a test that counts calls for a single
    // frame clears g_log first.
    void frame() { call(0x27924, {kScene}); }
    // The codes the flows received, with the flow that got each.
    std::vector<std::pair<uint32_t, uint32_t>> codes() {
        // Keeps log order, so the result shows the sequence of codes as well as their values. The
        // link update and the exit menu update receive codes too but are left out; tests count
        // those separately.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Call& c : g_log)
            if (c.addr == play_flow_a::DRIVER || c.addr == play_flow_b::DRIVER || c.addr == play_judge::FLOW_C_DRIVER) {
                // Whichever flow is chosen, its first argument must be the controller inside the
                // scene, and the code is the second.
                EXPECT_EQ(c.args[0], kScene + GS_CONTROLLER);
                out.push_back({c.addr, c.args[1]});
            }
        return out;
    }
};

// The sub-mode is decided first: any nonzero value gives the exit menu update and then flow C,
// whatever the mode is, so {1, 4} reaches neither flow B nor the link update. With sub-mode 0,
// mode 1 runs flow B and then the link, mode 2 runs flow B alone, and the other modes tried, up to
// 200, fall to flow A.
TEST_F(PlayUpdate, TheEventUpdateChoosesTheFlowFromModeAndSubMode) {
    struct Row {
        uint8_t mode, sub;
        std::vector<uint32_t> calls;
    };
    const Row rows[] = {
        {0, 0, {play_flow_a::DRIVER}},
        {1, 0, {play_flow_b::DRIVER, play_flow_a::LINK_EVENT_UPDATE}},
        {2, 0, {play_flow_b::DRIVER}},
        {3, 0, {play_flow_a::DRIVER}},
        {200, 0, {play_flow_a::DRIVER}},
        {1, 4, {play_params::EXIT_MENU_UPDATE, play_judge::FLOW_C_DRIVER}},
        {0, 1, {play_params::EXIT_MENU_UPDATE, play_judge::FLOW_C_DRIVER}},
        {2, 255, {play_params::EXIT_MENU_UPDATE, play_judge::FLOW_C_DRIVER}},
    };
    for (const Row& row : rows) {
        // Both bytes are rewritten for each row, so the rows stay independent without another
        // SetUp().
        psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, row.mode);
        psp_write8(record_addr() + play_context::play_state_record::SUB_STATE, row.sub);
        g_log.clear();
        call(0x27418, {kScene, 6});
        EXPECT_EQ(order(), row.calls) << (int)row.mode << " " << (int)row.sub;
        for (const Call& c : g_log) {
            EXPECT_EQ(c.args[1], 6u);
            // The three kinds of callee work on different parts of the scene, so the expected
            // first argument depends on the callee, while the code 6 must reach all of them
            // unchanged.
            const uint32_t self = c.addr == play_flow_a::LINK_EVENT_UPDATE   ? kScene + GS_LINK
                                  : c.addr == play_params::EXIT_MENU_UPDATE ? kScene + GS_SOUND_EVENTS
                                                              : kScene + GS_CONTROLLER;
            EXPECT_EQ(c.args[0], self);
        }
    }
}

TEST_F(PlayUpdate, TheNormalRoadRunsStatesZeroToSix) {
    // The road drives flow A, B or C as mode and sub-mode choose.
    struct Flow {
        uint8_t mode, sub;
        uint32_t flow;
    };
    for (const Flow& fl : {Flow{0, 0, play_flow_a::DRIVER}, Flow{2, 0, play_flow_b::DRIVER},
                           Flow{1, 0, play_flow_b::DRIVER}, Flow{1, 3, play_judge::FLOW_C_DRIVER}}) {
        // Starts the road afresh for each flow; the previous pass left the scene in state 6, while
        // the first frame below expects state 0.
        SetUp();
        psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, fl.mode);
        psp_write8(record_addr() + play_context::play_state_record::SUB_STATE, fl.sub);
        SCOPED_TRACE(testing::Message() << (int)fl.mode << " " << (int)fl.sub);
        // Every wait ends at once; the fade is over when state 5 looks.
        struct Frame {
            uint32_t before, after;
            std::vector<uint32_t> codes;
        };
        // Each row gives the state before the frame, the state after it and the codes sent during
        // it. State 4 appears twice, once staying and once leaving, and it sends 4, 5 and 6 both
        // times. State 6 sends 7 and keeps its number, since the scene change is only requested
        // there.
        const Frame frames[] = {{0, 1, {}}, {1, 2, {0, 1, 2}}, {2, 3, {}}, {3, 4, {3}},
                                {4, 4, {4, 5, 6}}, {4, 5, {4, 5, 6}}, {5, 6, {4, 5, 6}}, {6, 6, {7}}};
        int n = 0;
        for (const Frame& f : frames) {
            // Frame 5 is the second one spent in state 4. The end request is planted just before
            // it; planted any earlier, frame 4 would already move on to state 5 and break the {4,
            // 4} row.
            if (n == 5) psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, 7);
            EXPECT_EQ(state(), f.before) << n;
            g_log.clear();
            frame();
            EXPECT_EQ(state(), f.after) << n;
            std::vector<uint32_t> got;
            for (const auto& [flow, code] : codes()) {
                EXPECT_EQ(flow, fl.flow);
                got.push_back(code);
            }
            EXPECT_EQ(got, f.codes) << n;
            // In mode 1 with sub-mode 0 the link update runs once per code sent, so a frame in
            // state 4 expects three calls and a frame in state 2 expects none.
            EXPECT_EQ(calls_to(play_flow_a::LINK_EVENT_UPDATE).size(),
                      fl.mode == 1 && fl.sub == 0 ? f.codes.size() : 0u);
            // The exit menu update is likewise tied to the codes: one call for each when the
            // sub-mode is nonzero, otherwise none.
            EXPECT_EQ(calls_to(play_params::EXIT_MENU_UPDATE).size(), fl.sub != 0 ? f.codes.size() : 0u);
            if (f.before == 0) {
                EXPECT_EQ(calls_to(data_tables::OPEN_PLAY_FILES).size(), 1u);
            }
            if (f.before == 1) {
                // Files loaded without an error: nothing is released.
                EXPECT_TRUE(calls_to(data_tables::RELEASE_PLAY_FILES).empty()) << n;
            }
            if (f.before == 3) {
                // order() leaves out the addresses passed to it. With the flow, link and exit menu
                // calls removed, the remaining four must appear in exactly this sequence, the
                // releases before the fade in.
                EXPECT_EQ(order({fl.flow, play_flow_a::LINK_EVENT_UPDATE, play_params::EXIT_MENU_UPDATE}),
                          (std::vector<uint32_t>{data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE,
                                                                     sys::FADE_IN, data_progress::CLOSE_NOTICE}));
                EXPECT_EQ(calls_to(sys::FADE_IN)[0].args[0], (uint32_t)sys::globals::FADER);
                EXPECT_EQ(calls_to(sys::FADE_IN)[0].args[1], 0u);
                EXPECT_EQ(calls_to(sys::FADE_IN)[0].args[2], 1u);
            }
            // The fade out starts in the frame that leaves state 4, not in state 5, which only
            // waits for it.
            if (n == 5) {
                EXPECT_EQ(calls_to(sys::FADE_OUT).size(), 1u);
            }
            // The request is made in state 6 itself, so reaching 6 at the end of the previous
            // frame is not yet a request.
            if (f.before == 6) {
                ASSERT_EQ(calls_to(shell::REQUEST_SCENE).size(), 1u);
                EXPECT_EQ(calls_to(shell::REQUEST_SCENE)[0].args[0], (uint32_t)shell::globals::SCENE_HOLDER);
                EXPECT_EQ(calls_to(shell::REQUEST_SCENE)[0].args[1], 7u);
            }
            ++n;
        }
    }
    // State 5 still waits while the fade runs, and sends its codes.
    SetUp();
    psp_write32(kScene + shell::scene::STEP_STATE, 5);
    // A value of 2 in the fader's first word keeps the scene in state 5, where frame 6 of the road
    // above went straight on to 6.
    psp_write32(sys::globals::FADER, 2);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(codes().size(), 3u);
}

// With the missing flag set, states 0, 1 and 2 go to state 6 within one frame instead of taking
// their normal step. What has to be released differs by state.
TEST_F(PlayUpdate, TheErrorRoadLeadsToSixFromTheWaitingStates) {
    struct Row {
        uint32_t from;
        std::vector<uint32_t> calls; // besides the wait's own poll
    };
    // State 0 has nothing to release because the per-play files are opened only in the frame that
    // leaves it. From states 1 and 2 the files are already open, so both releases come before the
    // notice is closed.
    const Row rows[] = {
        {0, {data_progress::CLOSE_NOTICE}},
        {1, {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE, data_progress::CLOSE_NOTICE}},
        {2, {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE, data_progress::CLOSE_NOTICE}},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kScene + shell::scene::STEP_STATE, row.from);
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 1);
        g_log.clear();
        frame();
        EXPECT_EQ(state(), 6u) << row.from;
        // Which polls run before the error is acted on depends on the state. They are filtered out
        // so that the comparison covers only the clean-up calls.
        const std::vector<uint32_t> skip = {data_tables::FINISH_PLAY_FILES, data_tables::POLL_PLAY_CACHED_FILES,
                                            data_tables::POLL_SLOT7_FILE,
                                            data_tables::POLL_SLOT6_FILE, gfx_bundles::LAYER_TABLE_LOAD_STEP,
                                            files_manager::IS_LISTED};
        std::vector<uint32_t> got;
        for (uint32_t a : order())
            if (std::find(skip.begin(), skip.end(), a) == skip.end()) got.push_back(a);
        EXPECT_EQ(got, row.calls) << row.from;
        // The error road sends no codes on its way out, unlike the normal exit from state 1, which
        // sends 0, 1 and 2.
        EXPECT_TRUE(codes().empty());
    }
}

TEST_F(PlayUpdate, WaitsHoldTheirState) {
    // State 0: data files pending. State 1: a per-play poll pending. State 2:
    // the layers loading, a controller key not ready, the hold flag.
    psp_write32(kScene + GS_PRIMARY_FILE, 1);
    // An answer of 1 means still pending. The primary file flag is needed as well, because
    // readiness does not poll a slot whose flag is zero and state 0 would then be left at once.
    g_answer[data_tables::ARCHIVE_SLOT_PENDING] = 1;
    frame();
    EXPECT_EQ(state(), 0u);
    EXPECT_TRUE(calls_to(data_tables::OPEN_PLAY_FILES).empty());

    psp_write32(kScene + shell::scene::STEP_STATE, 1);
    // One pending poll is enough to hold state 1, and codes 0 to 2 must wait until the files have
    // finished.
    g_answer[data_tables::POLL_PLAY_CACHED_FILES] = 1;
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_TRUE(codes().empty());

    psp_write32(kScene + shell::scene::STEP_STATE, 2);
    // While the layers are loading the frame ends before the controller keys are looked at, hence
    // no IS_LISTED call.
    g_answer[gfx_bundles::LAYER_TABLE_LOAD_STEP] = 1;
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_TRUE(calls_to(files_manager::IS_LISTED).empty());

    // Keys 0-10: key 3 has no request, key 5's request is still reading.
    g_answer[gfx_bundles::LAYER_TABLE_LOAD_STEP] = 0;
    // The controller begins with eleven key words. Values of 0x1000 + i let a logged argument be
    // traced back to its index.
    for (uint32_t i = 0; i < 11; ++i) psp_write32(kScene + GS_CONTROLLER + 4 * i, 0x1000 + i);
    // The effect sets the answer from the call's own argument, so one stub can reply differently
    // per key. Here only key 3 is reported as not listed.
    g_effect[files_manager::IS_LISTED] = [](const Call& c) { g_answer[files_manager::IS_LISTED] = c.args[1] != 0x1003; };
    g_effect[files_manager::STATUS_NOTE_MISSING] = [](const Call& c) { g_answer[files_manager::STATUS_NOTE_MISSING] = c.args[1] == 0x1005 ? 0 : 1; };
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 2u);
    std::vector<uint32_t> asked;
    for (const Call& c : calls_to(files_manager::STATUS_NOTE_MISSING)) asked.push_back(c.args[1]);
    // Key 3 is absent because an unlisted key is passed over without asking its status. Keys 6 to
    // 10 are absent because the answer 0 for key 5 ends the scan for this frame.
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x1000, 0x1001, 0x1002, 0x1004, 0x1005}));
    g_effect[files_manager::STATUS_NOTE_MISSING] = [](const Call&) { g_answer[files_manager::STATUS_NOTE_MISSING] = 1; };
    // With all keys now answering 1, only the load flags can hold the state: 2 holds it, and 1,
    // written below, lets it go on to 3.
    psp_write8(files_cache::globals::LOAD_FLAGS, 2);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 2u);
    // All eleven keys were looked at, which shows that the scan ran to its end and the hold came
    // from the flags rather than from a key.
    EXPECT_EQ(calls_to(files_manager::IS_LISTED).size(), 11u);
    psp_write8(files_cache::globals::LOAD_FLAGS, 1);
    frame();
    EXPECT_EQ(state(), 3u);

    // A state of 7 or more does nothing at all.
    for (uint32_t s : {7u, 0xFFFFFFFFu}) {
        // 0xFFFFFFFF checks that the range test is unsigned. Taken as signed it would be -1, pass
        // a "less than 7" test and index in front of the state table.
        psp_write32(kScene + shell::scene::STEP_STATE, s);
        g_log.clear();
        frame();
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(state(), s);
    }
}

// State 4 leaves on an end value of 7, or on 6 when the missing flag is set; 5 with the flag set
// stays. With the primary file flag set, two dialog status answers of 3 hold the state and change
// the end value to 6.
TEST_F(PlayUpdate, StateFourEndsOnTheEndRequest) {
    struct Row {
        uint32_t files;     // +3920
        uint32_t dialog1, dialog2;
        uint8_t end;
        uint8_t error;
        bool fades;
        uint8_t end_after;
    };
    // The sixth row asks to end with 7 while both dialog answers are 3: the state stays 4 and the
    // value becomes 6. In the next two rows one answer differs, 0x80110005 as the second or 0 as
    // the first, and the 7 is honoured. The last row shows that the dialog also holds back the
    // missing flag, with the end value going from 0 to 6.
    const Row rows[] = {
        {0, 0, 0, 7, 0, true, 7},      {0, 0, 0, 6, 0, false, 6},   {0, 0, 0, 6, 1, true, 6},
        {0, 0, 0, 5, 1, false, 5},     {0, 3, 3, 0, 0, false, 0},   {1, 3, 3, 7, 0, false, 6},
        {1, 3, 0x80110005, 7, 0, true, 7}, {1, 0, 3, 7, 0, true, 7}, {1, 3, 3, 0, 1, false, 6},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kScene + shell::scene::STEP_STATE, 4);
        psp_write32(kScene + GS_PRIMARY_FILE, row.files);
        psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, row.end);
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, row.error);
        std::vector<uint32_t> answers = {row.dialog1, row.dialog2};
        g_effect[ui_dialogs::MSG_DIALOG_STATUS] = [answers](const Call&) {
            // The index comes from the calls logged so far, so the current call must already be in
            // the log when the effect runs: the first call gives 1 - 1 = 0 and the second gives 1.
            // Further calls would repeat the second answer.
            g_answer[ui_dialogs::MSG_DIALOG_STATUS] = answers[std::min<size_t>(calls_to(ui_dialogs::MSG_DIALOG_STATUS).size() - 1, 1)];
        };
        frame();
        SCOPED_TRACE(testing::Message() << row.files << " " << row.dialog1 << " " << (int)row.end);
        EXPECT_EQ(state(), row.fades ? 5u : 4u);
        EXPECT_EQ(calls_to(sys::FADE_OUT).size(), row.fades ? 1u : 0u);
        EXPECT_EQ(psp_read8(record_addr() + play_context::play_state_record::RUN_STATE), row.end_after);
        // Without the primary file flag no dialog is asked. A first answer of 0 makes the second
        // question unnecessary, so it gives one call; any other first answer gives two.
        EXPECT_EQ(calls_to(ui_dialogs::MSG_DIALOG_STATUS).size(), row.files == 0 ? 0u : row.dialog1 == 0 ? 1u : 2u);
        // The codes go out in every case, whether the state is held or left.
        EXPECT_EQ(codes().size(), 3u);
    }
}

// A resume entry must finish its state just as if the call before it had returned normally,
// including restoring the caller's registers.
TEST_F(PlayUpdate, ResumeEntriesRunTheRestOfTheirState) {
    // Entered as a return from the named call: v0 its result, s0 the scene,
    // s1 the key counter, the update's frame in place.
    struct Row {
        uint32_t entry, state, v0, s1;
        uint32_t after;
        std::vector<uint32_t> calls;
    };
    // The rows show how much work is left at each entry. At 0x27A2C two of state 1's three codes
    // are still to be sent, at 0x27A44 none. At 0x27AA4 with the counter at 10 the last key is
    // being judged, so v0 decides between 3 and 2. At 0x27A90 with the counter at 9 just key 10
    // remains, hence a single IS_LISTED call.
    const Row rows[] = {
        {0x27978, 0, 1, 0, 1,
         {data_tables::OPEN_PLAY_FILES, data_tables::REQUEST_PLAY_CACHED_FILES, data_tables::REQUEST_SLOT7_FILE, data_tables::REQUEST_SLOT6_FILE}},
        {0x27978, 0, 0, 0, 0, {}},
        {0x27A44, 1, 0, 0, 2, {}},
        {0x27A2C, 1, 0, 0, 2, {play_flow_a::DRIVER, play_flow_a::DRIVER}},
        {0x27AA4, 2, 1, 10, 3, {}},
        {0x27AA4, 2, 0, 10, 2, {}},
        {0x27A90, 2, 0, 9, 3, {files_manager::IS_LISTED}},
        {0x27B40, 3, 0, 0, 4,
         {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE, sys::FADE_IN, data_progress::CLOSE_NOTICE}},
        {0x27BE8, 4, 3, 0, 4, {}},
        {0x27C0C, 4, 0, 0, 5, {sys::FADE_OUT}},
        {0x27CA8, 5, 0, 0, 5, {play_flow_a::DRIVER, play_flow_a::DRIVER}},
        {0x27D5C, 6, 0, 0, 6,
         {play_flow_a::DRIVER, data_tables::RELEASE_SLOT6_FILE, data_tables::RELEASE_PLAY_CACHED_FILES, shell::REQUEST_SCENE}},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kScene + shell::scene::STEP_STATE, row.state);
        // Planted for every row, but it matters for 0x27C0C, which reaches state 5 only because an
        // end request is present.
        psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, 7);
        // With the answer 0 key 10 counts as having no request, so the 0x27A90 row gets through to
        // state 3 without a status call.
        g_answer[files_manager::IS_LISTED] = 0;
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        r[PSP_SP] = sp - 32;
        // Fills the save slots of s0 to s5 with values that tell the slots apart, so a register
        // restored from the wrong slot shows up.
        for (uint32_t i = 0; i < 6; ++i) psp_write32(sp - 32 + 4 * i, 0x5A000000u + i);
        // The saved return address sits above the six registers, at +24, and has the same value
        // that RA is given for the host call.
        psp_write32(sp - 32 + 24, 0);
        r[PSP_S0] = kScene;
        r[PSP_S1] = row.s1;
        r[PSP_V0] = row.v0;
        g_log.clear();
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        SCOPED_TRACE(testing::Message() << std::hex << row.entry);
        EXPECT_EQ(state(), row.after);
        // The file loading behind 0x27978 also enters and leaves a heap arena. Those calls are
        // dropped here and checked in the per-play file tests.
        EXPECT_EQ(order({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA}), row.calls);
        EXPECT_EQ(r[PSP_SP], sp) << "the update's frame is popped";
        // s0 and s5 are the first and last save slots, +0 and +20, so this pair checks both ends
        // of the restored range.
        EXPECT_EQ(r[PSP_S0], 0x5A000000u);
        EXPECT_EQ(r[PSP_S5], 0x5A000005u);
        EXPECT_EQ(psp_cpu.unwind, 0u);
    }
}

TEST_F(PlayUpdate, EventUpdateAndReadinessEntriesResume) {
    // 16-byte frames: the event update keeps s0 = code, s1 = scene, s2 =
    // controller; the readiness test s0 = scene; ra at +12 and +4.
    struct Row {
        uint32_t entry;
        uint8_t mode;
        uint32_t v0, selection;
        std::vector<uint32_t> calls;
        uint32_t result;
    };
    // 0x27450 is past the exit menu update, so only flow C is left. 0x2748C is ahead of flow B and
    // still reads the mode, while 0x274BC is past that choice and runs the link even though the
    // mode is 0. In the readiness test, 0x2718C judges the first poll: v0 of 1 gives 0 at once, v0
    // of 0 goes on to the selection file if its flag is set.
    const Row rows[] = {
        {0x27450, 0, 0, 0, {play_judge::FLOW_C_DRIVER}, 0},
        {0x2748C, 2, 0, 0, {play_flow_b::DRIVER}, 0},
        {0x2748C, 1, 0, 0, {play_flow_b::DRIVER, play_flow_a::LINK_EVENT_UPDATE}, 0},
        {0x274BC, 0, 0, 0, {play_flow_a::LINK_EVENT_UPDATE}, 0},
        {0x274D0, 7, 0, 0, {play_flow_a::DRIVER}, 0},
        {0x27484, 0, 0, 0, {}, 0},
        {0x2718C, 0, 1, 1, {}, 0},
        {0x2718C, 0, 0, 1, {data_tables::ARCHIVE_SLOT_PENDING}, 1},
        {0x2718C, 0, 0, 0, {}, 1},
        {0x271B0, 0, 1, 0, {}, 0},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, row.mode);
        psp_write32(kScene + GS_SELECTION_FILE, row.selection);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        // The address range tells the two functions apart, and with them the frame layout and the
        // registers to plant.
        const bool event_update = row.entry >= 0x27418 && row.entry < 0x27500;
        r[PSP_SP] = sp - 16;
        for (uint32_t i = 0; i < 3; ++i) psp_write32(sp - 16 + 4 * i, 0x5A000000u + i);
        // Must come after the loop. For the readiness test the return address at +4 is the slot
        // the loop has just filled for i = 1, and the marker value would otherwise be used as the
        // return address.
        psp_write32(sp - 16 + (event_update ? 12 : 4), 0);
        if (event_update) {
            r[PSP_S0] = 5;
            r[PSP_S1] = kScene;
            r[PSP_S2] = kScene + GS_CONTROLLER;
        } else {
            r[PSP_S0] = kScene;
        }
        r[PSP_V0] = row.v0;
        r[PSP_RA] = 0;
        g_log.clear();
        psp_call_from_host(row.entry);
        SCOPED_TRACE(testing::Message() << std::hex << row.entry << " " << (int)row.mode);
        EXPECT_EQ(order(), row.calls);
        for (const Call& c : g_log) {
            if (event_update) {
                EXPECT_EQ(c.args[1], 5u);
            }
        }
        // Only the readiness test has a result to check; the zeros in the event update rows are
        // fillers.
        if (!event_update) {
            EXPECT_EQ(r[PSP_V0], row.result);
        }
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x5A000000u);
    }
}

TEST_F(PlayUpdate, PerPlayFileEntriesResume) {
    // 16-byte frames with s0 = scene; ra at +12 (load, finish) or +8 (release).
    struct Row {
        uint32_t entry, ra_at;
        uint32_t v0, primary, selection;
        std::vector<uint32_t> calls;
        uint32_t result;
    };
    // 0x27264 lies past the primary set, so even with both flags on just one name and extra pair
    // is opened, the selection's. At 0x27308 a v0 of 1 ends the finish with 0, while a v0 of 0
    // lets it go on to slot 6. 0x273DC releases the name and extra files only when a flag is set.
    const Row rows[] = {
        {0x2723C, 12, 0, 1, 0,
         {data_tables::OPEN_PLAY_NAME_FILES, data_tables::OPEN_PLAY_EXTRA_FILE, data_tables::REQUEST_SLOT6_FILE, sys::HEAP_LEAVE_ARENA},
         0},
        {0x27264, 12, 0, 1, 1,
         {data_tables::OPEN_PLAY_NAME_FILES, data_tables::OPEN_PLAY_EXTRA_FILE, sys::HEAP_LEAVE_ARENA}, 0},
        {0x27308, 12, 0, 0, 0, {data_tables::POLL_SLOT6_FILE}, 1},
        {0x27308, 12, 1, 0, 0, {}, 0},
        {0x27334, 12, 0, 1, 1, {data_tables::FINISH_PLAY_NAME_FILES, data_tables::POLL_PLAY_EXTRA_FILE}, 1},
        {0x27360, 12, 0, 0, 1, {}, 1},
        {0x273DC, 8, 0, 1, 0, {data_tables::RELEASE_PLAY_NAME_FILES, data_tables::RELEASE_PLAY_EXTRA_FILES}, 0},
        {0x273DC, 8, 0, 0, 0, {}, 0},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kScene + GS_PRIMARY_FILE, row.primary);
        psp_write32(kScene + GS_SELECTION_FILE, row.selection);
        // The load entries start after the arena was entered, so it has to be on the stack already
        // for the leave call at the end to match.
        g_arenas = {SC_PLAY_ARENA};
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        r[PSP_SP] = sp - 16;
        for (uint32_t i = 0; i < 3; ++i) psp_write32(sp - 16 + 4 * i, 0x5A000000u + i);
        // Written after the loop for the same reason as above: the release function keeps its
        // return address at +8, which the loop fills for i = 2.
        psp_write32(sp - 16 + row.ra_at, 0);
        r[PSP_S0] = kScene;
        r[PSP_V0] = row.v0;
        r[PSP_RA] = 0;
        g_log.clear();
        psp_call_from_host(row.entry);
        SCOPED_TRACE(testing::Message() << std::hex << row.entry);
        EXPECT_EQ(order(), row.calls);
        // These bounds enclose the finish function, the one of the three whose result is checked.
        if (row.entry >= 0x272BC && row.entry < 0x273B0) {
            EXPECT_EQ(r[PSP_V0], row.result);
        }
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x5A000000u);
    }
}

// ---- readiness and per-play files ------------------------------------------------------------

TEST_F(PlayUpdate, ReadinessPollsTheFlaggedRequestsInOrder) {
    struct Row {
        uint32_t primary, selection;
        uint32_t pending0, pending1;
        uint32_t ready;
        std::vector<uint32_t> polled;
    };
    // A slot is polled only if its flag is nonzero, so {0, 0} is ready although both would answer
    // 1, and a flag of 5 counts like 1. A pending first slot stops the second from being asked.
    // The last row shows that an answer of 2 does not count as pending.
    const Row rows[] = {{0, 0, 1, 1, 1, {}},     {1, 0, 1, 0, 0, {0}},    {1, 0, 0, 1, 1, {0}},
                        {1, 1, 1, 0, 0, {0}},    {1, 1, 0, 1, 0, {0, 1}}, {1, 1, 0, 0, 1, {0, 1}},
                        {0, 5, 0, 1, 0, {1}},    {0, 1, 0, 2, 1, {1}}};
    for (const Row& row : rows) {
        psp_write32(kScene + GS_PRIMARY_FILE, row.primary);
        psp_write32(kScene + GS_SELECTION_FILE, row.selection);
        // The slot number arrives in the third argument and picks which pending value to answer
        // with.
        g_effect[data_tables::ARCHIVE_SLOT_PENDING] = [row](const Call& c) {
            EXPECT_EQ(c.args[1], 0u);
            g_answer[data_tables::ARCHIVE_SLOT_PENDING] = c.args[2] == 0 ? row.pending0 : row.pending1;
        };
        g_log.clear();
        EXPECT_EQ(call(0x27148, {kScene}), row.ready);
        std::vector<uint32_t> polled;
        for (const Call& c : calls_to(data_tables::ARCHIVE_SLOT_PENDING)) polled.push_back(c.args[2]);
        EXPECT_EQ(polled, row.polled);
    }
}

// Follows the per-play files through load, finish and release for each combination of the two
// flags. The primary flag adds set 0 and the selection flag adds set 1.
TEST_F(PlayUpdate, PerPlayFilesLoadFinishAndRelease) {
    struct Row {
        uint32_t primary, selection;
        std::vector<std::pair<uint32_t, uint32_t>> load, finish; // call, a1 (a2 for the sets)
        std::vector<uint32_t> release;
    };
    // The 2 beside REQUEST_PLAY_CACHED_FILES is the mode planted below, which the load passes on;
    // it is not a set number.
    const std::vector<std::pair<uint32_t, uint32_t>> head = {{data_tables::OPEN_PLAY_FILES, 0},
                                                             {data_tables::REQUEST_PLAY_CACHED_FILES, 2},
                                                             {data_tables::REQUEST_SLOT7_FILE, 0}};
    const std::vector<std::pair<uint32_t, uint32_t>> polls = {{data_tables::FINISH_PLAY_FILES, 0},
                                                              {data_tables::POLL_PLAY_CACHED_FILES, 0},
                                                              {data_tables::POLL_SLOT7_FILE, 0}};
    const auto cat = [](std::vector<std::pair<uint32_t, uint32_t>> a,
                        std::initializer_list<std::pair<uint32_t, uint32_t>> b) {
        a.insert(a.end(), b);
        return a;
    };
    // Slot 6 is requested and polled only when the selection flag is zero. Release does not count
    // sets: {1, 1} opens two name and extra pairs but makes each release call once, the same as
    // {1, 0}.
    const Row rows[] = {
        {0, 0, cat(head, {{data_tables::REQUEST_SLOT6_FILE, 0}}), cat(polls, {{data_tables::POLL_SLOT6_FILE, 0}}),
         {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE}},
        {1, 0,
         cat(head, {{data_tables::OPEN_PLAY_NAME_FILES, 0}, {data_tables::OPEN_PLAY_EXTRA_FILE, 0}, {data_tables::REQUEST_SLOT6_FILE, 0}}),

         cat(polls,
             {{data_tables::FINISH_PLAY_NAME_FILES, 0}, {data_tables::POLL_PLAY_EXTRA_FILE, 0}, {data_tables::POLL_SLOT6_FILE, 0}}),
         {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE, data_tables::RELEASE_PLAY_NAME_FILES,
          data_tables::RELEASE_PLAY_EXTRA_FILES}},
        {1, 1,
         cat(head, {{data_tables::OPEN_PLAY_NAME_FILES, 0}, {data_tables::OPEN_PLAY_EXTRA_FILE, 0}, {data_tables::OPEN_PLAY_NAME_FILES, 1}, {data_tables::OPEN_PLAY_EXTRA_FILE, 1}}),

         cat(polls,
             {{data_tables::FINISH_PLAY_NAME_FILES, 0}, {data_tables::POLL_PLAY_EXTRA_FILE, 0}, {data_tables::FINISH_PLAY_NAME_FILES, 1}, {data_tables::POLL_PLAY_EXTRA_FILE, 1}}),
         {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE, data_tables::RELEASE_PLAY_NAME_FILES,
          data_tables::RELEASE_PLAY_EXTRA_FILES}},
        {0, 1, cat(head, {{data_tables::OPEN_PLAY_NAME_FILES, 1}, {data_tables::OPEN_PLAY_EXTRA_FILE, 1}}),
         cat(polls, {{data_tables::FINISH_PLAY_NAME_FILES, 1}, {data_tables::POLL_PLAY_EXTRA_FILE, 1}}),
         {data_tables::RELEASE_PLAY_FILES, data_tables::RELEASE_SLOT7_FILE, data_tables::RELEASE_PLAY_NAME_FILES,
          data_tables::RELEASE_PLAY_EXTRA_FILES}},
    };
    // Turns the log into pairs comparable with the rows. Only the calls named in set_calls report
    // a set number, so the load and finish checks each pass their own list; a set call left out
    // would be recorded as 0.
    const auto seen = [](std::initializer_list<uint32_t> set_calls) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Call& c : g_log) {
            if (c.addr == sys::HEAP_ENTER_ARENA || c.addr == sys::HEAP_LEAVE_ARENA) continue;
            bool set = false;
            for (uint32_t s : set_calls) set = set || c.addr == s;
            EXPECT_EQ(c.args[0], (uint32_t)data_tables::globals::GAME_DATABASE);
            // The set number sits in a different place by function: the two open calls carry it in
            // the third argument, the finish and poll calls in the second.
            out.push_back({c.addr,
                           set ? (c.addr == data_tables::OPEN_PLAY_NAME_FILES || c.addr == data_tables::OPEN_PLAY_EXTRA_FILE ? c.args[2] : c.args[1])
                                       : c.addr == data_tables::REQUEST_PLAY_CACHED_FILES ? c.args[1] : 0});
        }
        return out;
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, 2);
        psp_write32(kScene + GS_PRIMARY_FILE, row.primary);
        psp_write32(kScene + GS_SELECTION_FILE, row.selection);
        // Checks from inside the call that the arena is in force while files are being opened;
        // after the load the stack must be empty again.
        g_effect[data_tables::OPEN_PLAY_FILES] = [](const Call&) {
            EXPECT_EQ(g_arenas, std::vector<uint32_t>{0x8001u});
        };
        call(0x271E8, {kScene});
        EXPECT_EQ(seen({data_tables::OPEN_PLAY_NAME_FILES, data_tables::OPEN_PLAY_EXTRA_FILE}), row.load);
        EXPECT_TRUE(g_arenas.empty());
        g_log.clear();
        EXPECT_EQ(call(0x272BC, {kScene}), 1u);
        EXPECT_EQ(seen({data_tables::FINISH_PLAY_NAME_FILES, data_tables::POLL_PLAY_EXTRA_FILE}), row.finish);
        // Every poll in turn holds the finish, and stops the later ones.
        for (size_t k = 0; k < row.finish.size(); ++k) {
            const uint32_t target = row.finish[k].first, a1 = row.finish[k].second;
            // Clears all effects and answers first, so the target chosen below is the only poll
            // that can be pending.
            for (const auto& p : row.finish) g_effect[p.first] = {};
            for (const auto& p : row.finish) g_answer[p.first] = 0;
            // The same function is polled for both sets, so the address alone does not identify a
            // step. For {1, 1} and k = 5 the name poll answers 0 for set 0 and 1 for set 1, which
            // lets the finish get as far as the sixth call.
            g_effect[target] = [target, a1](const Call& c) { g_answer[target] = c.args[1] == a1 ? 1 : 0; };
            g_log.clear();
            EXPECT_EQ(call(0x272BC, {kScene}), 0u) << k;
            // The pending poll is call k + 1, so any larger count would mean that a later poll
            // still ran.
            EXPECT_EQ(g_log.size(), k + 1) << k;
            g_effect[target] = {};
            g_answer[target] = 0;
        }
        g_log.clear();
        call(0x273B0, {kScene});
        EXPECT_EQ(order(), row.release);
    }
}

} // namespace
