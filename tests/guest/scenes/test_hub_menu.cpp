// The menu hub scene: object, enter and leave with their file requests, the
// update's file wait and hand-over, the script watch, and the requests it
// shares with the menu screens and the scene holder.
#include "hub_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"

using namespace hk;

namespace {

// Runs the menu hub scene's guest routines by address over stubbed callees, then checks the call
// log and the scene's fields in guest memory. The fixture constructs a scene for each test, and
// its file stubs return keys derived from the name address, so a stored key tells which open
// filled it. Tests plant keys and a state, call a routine and compare the order of calls, clearing
// the log wherever a check should cover just the next step. The scene waits for its files in state
// 0, waits for the layer in state 1 and watches scripts in state 2.
class MenuTest : public HubTest {
protected:
    std::map<uint32_t, uint32_t> status; // FileManager status by key; absent = 1
    void SetUp() override {
        HubTest::SetUp();
        // The second argument is the key. A test holds one file back by planting 0 for its key and
        // lets it go by erasing the entry.
        g_fn[files_manager::STATUS_OR_READY] = [this](const rk::Call& c) {
            auto it = status.find(c.args[1]);
            return it == status.end() ? 1u : it->second;
        };
        // The low byte of the name address goes into the key: the name at 0xE6F38 gives 0x1038.
        // Plain files start from 0x2000, which keeps the two kinds apart.
        g_fn[files_manager::OPEN_ARCHIVE_IN_PLACE] = [](const rk::Call& c) { return 0x1000u + (c.args[1] & 0xFF); };
        g_fn[files_manager::OPEN_PLAIN_IN_PLACE] = [](const rk::Call& c) { return 0x2000u + (c.args[1] & 0xFF); };
        // Leaves the layer at step 1, so the hand-over has to wait until a test writes step 2.
        g_fn[N_LAYERED_START] = [](const rk::Call& c) {
            psp_write32(c.args[0] + MH_LAYER_STEP, 1);
            return 0u;
        };
        // Sets the first 40 bytes, the arena and the five request words and leaves the remaining
        // fields alone, so a test can see what the scene's own constructor writes.
        g_fn[N_LAYERED_CTOR] = [](const rk::Call& c) {
            kit::fill(c.args[0], 40, 0); // the Scene part in state 0
            psp_write16(c.args[0] + MH_ARENA, 0x8001);
            kit::fill(c.args[0] + MH_KEY0, 20, 0);
            return c.args[0];
        };
        // The pattern goes in before the constructor runs: a field that still reads 0xA5A5A5A5
        // afterwards was not initialised.
        kit::fill(kScene, 0x100, 0xA5);
        kit::fill(kScene + MH_WORD_C118, 8, 0xA5);
        rk::call(0x20994, {kScene});
        rk::g_log.clear();
    }
    void update() { rk::call(0x20BF0, {kScene}); }
    // The parameter order is the memory order of the five words from MH_KEY0, with the shared
    // request second. Zero means no request.
    void keys(uint32_t k0, uint32_t shared, uint32_t k2, uint32_t k3, uint32_t menu) {
        kit::plant32(kScene + MH_KEY0, {k0, shared, k2, k3, menu});
    }
};

// Flags 2 and 3 differ in bit 0 alone: with 2 just the base destructor runs, with 3 the heap also
// gets the object back.
TEST_F(MenuTest, ObjectOnTheLayeredScene) {
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6E28u);
    EXPECT_EQ(psp_read32(kScene + MH_WORD_C118), 0u);
    // The constructor leaves this word untouched; entering the scene fills it from script variable
    // 189.
    EXPECT_EQ(psp_read32(kScene + MH_LAST189), 0xA5A5A5A5u);
    rk::call(0x209D4, {kScene, 2});
    EXPECT_EQ(order(), std::vector<uint32_t>{N_LAYERED_DTOR});
    EXPECT_EQ(last(N_LAYERED_DTOR).args[1], 0u);
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6E28u);
    rk::call(0x209D4, {kScene, 3});
    EXPECT_EQ(last(sys::HEAP_DELETE).args[1], kScene);
    // A null object returns before the base destructor. The log was not cleared, so the count of 2
    // comes from the calls with flags 2 and 3.
    rk::call(0x209D4, {0, 3});
    EXPECT_EQ(count(N_LAYERED_DTOR), 2u);
    rk::call(0x20D98, {kScene});
    EXPECT_EQ(last(N_LAYERED_DRAW).args[0], kScene);
}

TEST_F(MenuTest, EnterOpensThreeFilesInTheArena) {
    psp_write32(sys::globals::PAD_FLAGS, 0xFF);
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 42);
    rk::call(0x20A34, {kScene});
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{data_progress::OPEN_NOTICE, sys::HEAP_ENTER_ARENA, files_manager::OPEN_ARCHIVE_IN_PLACE, files_manager::OPEN_ARCHIVE_IN_PLACE, files_manager::OPEN_ARCHIVE_IN_PLACE,
                                              sys::HEAP_LEAVE_ARENA}));
    // 0xFF becomes 0xFD: bit 1 is cleared and the other flags survive.
    EXPECT_EQ(psp_read32(sys::globals::PAD_FLAGS), 0xFDu);
    EXPECT_EQ(last(sys::HEAP_ENTER_ARENA).args[1], 0x8001u);
    const auto opens = rk::calls_to(files_manager::OPEN_ARCHIVE_IN_PLACE);
    EXPECT_EQ(opens[0].args[1], 0xE6F38u);
    EXPECT_EQ(opens[0].args[2], 0x8001u);
    EXPECT_EQ(opens[1].args[1], 0xE6F44u);
    EXPECT_EQ(opens[1].args[2], 0x8001u);
    EXPECT_EQ(opens[2].args[1], 0xE6F50u);
    EXPECT_EQ(opens[2].args[2], 0x8002u);
    EXPECT_EQ(opens[2].args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(psp_read32(kScene + MH_KEY3), 0x1000u + (MH_FILE_A & 0xFF));
    EXPECT_EQ(psp_read32(kScene + MH_KEY0), 0x1000u + (MH_FILE_B & 0xFF));
    EXPECT_EQ(psp_read32(kScene + MH_KEY2), 0x1000u + (MH_FILE_C & 0xFF));
    EXPECT_EQ(psp_read32(kScene + MH_LAST189), 42u);
    EXPECT_TRUE(rk::g_arenas.empty());

    rk::g_log.clear();
    // Arena 0xFFFF means none: the enter and leave are skipped, yet the first open still receives
    // 0xFFFF.
    psp_write16(kScene + MH_ARENA, 0xFFFF);
    rk::call(0x20A34, {kScene});
    EXPECT_EQ(count(sys::HEAP_ENTER_ARENA) + count(sys::HEAP_LEAVE_ARENA), 0u);
    EXPECT_EQ(rk::calls_to(files_manager::OPEN_ARCHIVE_IN_PLACE)[0].args[2], 0xFFFFu);
}

// One late file keeps the scene in state 0. The layer's update still runs in these frames, but its
// start does not.
TEST_F(MenuTest, FileWaitThenLayeredStartThenHandOver) {
    keys(0x48, 0x52, 0x56, 0x60, 0);
    status = {{0x56, 0}};
    update();
    update();
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(count(N_LAYERED_UPDATE), 2u);
    EXPECT_EQ(count(N_LAYERED_START), 0u);
    std::vector<uint32_t> asked;
    for (const rk::Call& c : rk::calls_to(files_manager::STATUS_OR_READY)) asked.push_back(c.args[1]);
    // The late key 0x56 is asked last, so both frames ask all four keys. The zero menu key is not
    // asked.
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x52, 0x60, 0x48, 0x56, 0x52, 0x60, 0x48, 0x56}));
    status.clear();
    rk::g_log.clear();
    update();
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{files_manager::STATUS_OR_READY, files_manager::STATUS_OR_READY, files_manager::STATUS_OR_READY, files_manager::STATUS_OR_READY, N_LAYERED_START,
                                              N_LAYERED_UPDATE}));
    EXPECT_EQ(state(), 1u);
    rk::g_log.clear();
    update();
    EXPECT_EQ(order(), std::vector<uint32_t>{N_LAYERED_UPDATE});
    // Step 2 triggers the hand-over. The script check of state 2 already runs in the same frame,
    // ahead of the layer's update.
    psp_write32(kScene + MH_LAYER_STEP, 2);
    rk::g_log.clear();
    update();
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{flow::CONTINUE_FROM_SCENE, sys::FADE_IN, data_progress::CLOSE_NOTICE, script::SCRIPT_RUNNING,
                                              N_LAYERED_UPDATE}));
    EXPECT_EQ(last(sys::FADE_IN).args[1], 0u);
    EXPECT_EQ(last(sys::FADE_IN).args[2], 0u);
    EXPECT_EQ(last(flow::CONTINUE_FROM_SCENE).args[0], flow::globals::FLOW_CONTROLLER);
    EXPECT_EQ(state(), 2u);
}

// A zero key is skipped without a status call, so the layer starts on the first frame.
TEST_F(MenuTest, NoFilesLeaveStateZeroAtOnce) {
    keys(0, 0, 0, 0, 0);
    update();
    EXPECT_EQ(order(), (std::vector<uint32_t>{N_LAYERED_START, N_LAYERED_UPDATE}));
    EXPECT_EQ(state(), 1u);
}

// Pressing Select starts the topic script, holding it does not. Separately, while the script runs,
// a variable 189 that differs from the remembered value sets variable 188 to 1 and is remembered
// in turn.
TEST_F(MenuTest, SelectAndTheScriptWatch) {
    set_state(2);
    psp_write32(kScene + MH_LAST189, 5);
    struct Row {
        uint32_t pressed, held, running, g189;
        bool context;
        uint32_t g188, last;
    };
    // The order of the rows matters, because MH_LAST189 is planted once and carried over: it stays
    // 5 through the third row, becomes 6 in the fourth and 9 in the fifth.
    const Row rows[] = {
        {BTN_SELECT, 0, 0, 6, true, 0, 5},
        {0, BTN_SELECT, 0, 6, false, 0, 5},
        {0, 0, 1, 5, false, 0, 5},
        {0, 0, 1, 6, false, 1, 6},
        {BTN_SELECT | BTN_START, 0, 1, 9, true, 1, 9},
    };
    for (const Row& row : rows) {
        psp_write32(sys::globals::PAD_PRESSED, row.pressed);
        psp_write32(sys::globals::PAD_HELD, row.held);
        g_v0[script::SCRIPT_RUNNING] = row.running;
        psp_write32(data_progress::globals::SCRIPT_VAR_189, row.g189);
        psp_write32(data_progress::globals::SCRIPT_VAR_188, 0);
        rk::g_log.clear();
        update();
        EXPECT_EQ(count(flow::START_TOPIC_SCRIPT), row.context ? 1u : 0u);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_188), row.g188);
        EXPECT_EQ(psp_read32(kScene + MH_LAST189), row.last);
        EXPECT_EQ(last(script::SCRIPT_RUNNING).args[0], script::globals::SCRIPT_HOLDER);
        EXPECT_EQ(last(script::SCRIPT_RUNNING).args[1], 0xBE80F97Eu);
        EXPECT_EQ(order().back(), 0x2ED18u);
        EXPECT_EQ(state(), 2u);
    }
}

// The layer is released before the files are closed. The zero request is skipped, and the shared
// key 0x52 stays open because it has a release routine of its own.
TEST_F(MenuTest, LeaveClosesItsOwnRequestsButNotTheSharedOne) {
    keys(0x48, 0x52, 0, 0x60, 0x64);
    rk::call(0x20B28, {kScene});
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{N_LAYERED_RELEASE, files_manager::CLOSE, files_manager::CLOSE, files_manager::CLOSE}));
    std::vector<uint32_t> closed;
    for (const rk::Call& c : rk::calls_to(files_manager::CLOSE)) closed.push_back(c.args[1]);
    EXPECT_EQ(closed, (std::vector<uint32_t>{0x60, 0x48, 0x64}));
    EXPECT_EQ(psp_read32(kScene + MH_KEY0), 0x48u);
}

// Index 0 defers to the byte at FLOW_LAYER, while a nonzero index is used directly. With selector
// 1, index 0 gives the shared 0x52 but index 3 still gives 0x60.
TEST_F(MenuTest, RequestByIndex) {
    keys(0x48, 0x52, 0x56, 0x60, 0x64);
    struct Row {
        uint32_t k, selector, key;
    };
    for (const Row& row : {Row{0, 0, 0x48}, Row{0, 1, 0x52}, Row{0, 4, 0x64}, Row{3, 1, 0x60}, Row{2, 0, 0x56},
                           Row{4, 2, 0x64}}) {
        psp_write8(flow::globals::FLOW_LAYER, row.selector);
        EXPECT_EQ(rk::call(0x20DB4, {kScene, row.k}), row.key) << row.k << " " << row.selector;
    }
}

// A nonzero key is stored and returned without a file call; zero makes the routine open the shared
// file itself.
TEST_F(MenuTest, AdoptAndReleaseTheSharedRequest) {
    keys(0, 0, 0, 0, 0);
    EXPECT_EQ(rk::call(0x20DE0, {kScene, 0x777}), 0x777u);
    EXPECT_EQ(psp_read32(kScene + MH_SHARED), 0x777u);
    EXPECT_TRUE(order().empty());
    const uint32_t opened = 0x2000u + (MH_FILE_SHARED & 0xFF);
    EXPECT_EQ(rk::call(0x20DE0, {kScene, 0}), opened);
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, files_manager::OPEN_PLAIN_IN_PLACE, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(last(files_manager::OPEN_PLAIN_IN_PLACE).args[1], 0xE6F5Cu);
    EXPECT_EQ(last(files_manager::OPEN_PLAIN_IN_PLACE).args[2], 0x8002u);
    EXPECT_TRUE(rk::g_arenas.empty());
    rk::g_log.clear();
    psp_write16(kScene + MH_ARENA, 0xFFFF);
    EXPECT_EQ(rk::call(0x20DE0, {kScene, 0}), opened);
    EXPECT_EQ(order(), std::vector<uint32_t>{files_manager::OPEN_PLAIN_IN_PLACE});
    rk::g_log.clear();
    // Release closes the request but leaves its key in MH_SHARED. Zeroing the field is what turns
    // the next release into a no-op.
    rk::call(0x20E64, {kScene});
    EXPECT_EQ(last(files_manager::CLOSE).args[1], opened);
    EXPECT_EQ(psp_read32(kScene + MH_SHARED), opened);
    psp_write32(kScene + MH_SHARED, 0);
    rk::call(0x20E64, {kScene});
    EXPECT_EQ(count(files_manager::CLOSE), 1u);
}

// The load closes the request in MH_KEY2, rebuilds items and rows, then opens the menu file. A
// nonzero MH_MENU marks it as done and makes a repeated load do nothing.
TEST_F(MenuTest, MenuScreenLoadOnceAndItsBusyTest) {
    keys(0x48, 0x52, 0x56, 0x60, 0);
    EXPECT_EQ(rk::call(0x20F54, {kScene}), 0u);
    EXPECT_TRUE(order().empty());
    rk::call(0x20E90, {kScene, 1});
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{files_manager::CLOSE, N_LAYERED_ITEMS, N_LAYERED_ROWS, sys::HEAP_ENTER_ARENA, files_manager::OPEN_PLAIN_IN_PLACE,
                                              sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(last(files_manager::CLOSE).args[1], 0x56u);
    EXPECT_EQ(psp_read32(kScene + MH_KEY2), 0u);
    EXPECT_EQ(last(N_LAYERED_ROWS).args[1], 1u);
    EXPECT_EQ(last(files_manager::OPEN_PLAIN_IN_PLACE).args[1], 0xE6F68u);
    const uint32_t menu = 0x2000u + (MH_FILE_MENU & 0xFF);
    EXPECT_EQ(psp_read32(kScene + MH_MENU), menu);
    // Status 0 counts as busy, while 2 is as good as the usual 1.
    status[menu] = 0;
    EXPECT_EQ(rk::call(0x20F54, {kScene}), 1u);
    status[menu] = 2;
    EXPECT_EQ(rk::call(0x20F54, {kScene}), 0u);
    rk::g_log.clear();
    rk::call(0x20E90, {kScene, 0});
    EXPECT_TRUE(order().empty());
    // Without the file +56 the load only rebuilds and opens.
    keys(0x48, 0x52, 0, 0x60, 0);
    rk::call(0x20E90, {kScene, 0});
    EXPECT_EQ(count(files_manager::CLOSE), 0u);
    EXPECT_EQ(last(N_LAYERED_ROWS).args[1], 0u);
}

} // namespace
