// The start-up save scene: object, the failure dispatch of the read, every
// state for one frame, the volume settings and a first start on an empty
// memory stick.
#include "hub_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <algorithm>
#include <deque>

using namespace hk;

namespace {

// Handler addresses of the start-up states, indexed by state number and planted as the guest's
// jump table. State 13 has no handler; its zero must stay, or every later state would jump to its
// neighbour's code.
constexpr uint32_t kArms[31] = {
    0x1F820, 0x1F884, 0x1FAD0, 0x1FD30, 0x1FDEC, 0x1FAFC, 0x1FBA4, 0x1FC58, 0x1FC80, 0x1FE6C, 0x1FEB4,
    0x1FF70, 0x1FFD8, 0,       0x20080, 0x20148, 0x201A4, 0x20208, 0x207AC, 0x207D4, 0x20220, 0x202B0,
    0x203D0, 0x20484, 0x204CC, 0x204FC, 0x2065C, 0x206A8, 0x2070C, 0x20770, 0x208A0};

// Runs the start-up state machine one frame per update(), with each neighbouring function answered
// from tables. SetUp() plants the jump table and flag mask, then constructs and enters the scene,
// leaving it in state 0 with an empty call log. Tests either force a state and run a single frame,
// or script the answers and let the scene walk through its states by itself.
class StartupTest : public HubTest {
protected:
    // The answer of the memory stick query: its return value and the word it writes to the
    // caller's buffer. The defaults, 0 and 1, stand for a stick that is present.
    uint32_t devctl_v0 = 0, devctl_word = 1;
    std::map<uint32_t, std::deque<uint32_t>> script; // answers in turn, then g_v0
    void SetUp() override {
        HubTest::SetUp();
        for (uint32_t k = 0; k < 31; ++k) kit::plant32(SU_JUMPS + 4 * k, {kArms[k]});
        // The two halves of a 64-bit flag mask, low word first. They return as arguments 2 and 3
        // of the flag-word calls.
        kit::plant32(SU_MASK_LO, {0x300, 0x5});
        rk::answer_nid(kDevctlNid, [this](const rk::Call& c) {
            // The output buffer is the fifth argument; a null one is skipped so that nothing is
            // written to guest address 0.
            if (c.args[4] != 0) psp_write32(c.args[4], devctl_word);
            return devctl_v0;
        });
        for (uint32_t a : kNeighbours) {
            // Answers are looked up when the call happens, so a test may change them between
            // frames. A scripted queue is used up first, then the fixed value in g_v0, then 0.
            // With {1, 1, 0} queued and nothing in g_v0, the third and all later calls get 0.
            g_fn[a] = [this, a](const rk::Call&) {
                auto it = script.find(a);
                if (it != script.end() && !it->second.empty()) {
                    const uint32_t v = it->second.front();
                    it->second.pop_front();
                    return v;
                }
                auto d = g_v0.find(a);
                return d == g_v0.end() ? 0u : d->second;
            };
        }
        kit::fill(kScene, SU_SIZE, 0xA5);
        rk::call(0x1F70C, {kScene});
        rk::call(0x1F7B4, {kScene});
        rk::g_log.clear();
    }
    void update() { rk::call(0x1F7DC, {kScene}); }
};

TEST_F(StartupTest, ObjectEnterAndDestructor) {
    kit::fill(kScene, SU_SIZE, 0xA5);
    EXPECT_EQ(rk::call(0x1F70C, {kScene}), kScene);
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6DD8u);
    // The constructor clears the first 40 bytes, sets the table pointer and leaves the 16 bytes
    // from offset 44 as they were, which the 0xA5 fill makes visible.
    EXPECT_EQ(kit::bytes(kScene, 40), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(kit::bytes(kScene + 44, 16), std::vector<uint8_t>(16, 0xA5));
    rk::call(0x1F7B4, {kScene});
    // Entering stores the save version and size that state 1 later compares with the loaded block.
    EXPECT_EQ(psp_read32(kScene + SU_VERSION), 3u);
    EXPECT_EQ(psp_read32(kScene + SU_SAVE_SIZE), 0x53F38u);
    rk::call(0x1F7CC, {kScene});
    rk::call(0x1F7D4, {kScene});
    EXPECT_TRUE(order().empty());
    // As in the other scenes' destructors, bit 0 of the flags asks for the memory to be freed: 2
    // frees nothing, 3 frees the object, and a null object is ignored.
    rk::call(0x1F778, {kScene, 2});
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF7540u);
    EXPECT_EQ(count(sys::HEAP_DELETE), 0u);
    rk::call(0x1F778, {kScene, 3});
    rk::call(0x1F778, {0, 3});
    EXPECT_EQ(count(sys::HEAP_DELETE), 1u);
    // The table has 31 entries, so 31 is the first state past its end. Such states must make no
    // call at all; the single logged call is still the delete from above.
    for (uint32_t s : {31u, 40u}) {
        set_state(s);
        update();
    }
    EXPECT_EQ(count(sys::HEAP_DELETE), 1u);
    EXPECT_EQ(order().size(), 1u);
}

// Each code with its own question is listed next to codes just below and above it, so a range that
// is one too wide would show. For example, 0x80110321 and 0x80110322 ask the state 3 question,
// while 0x80110320 and 0x80110323 get the general error message and state 2. The lowest and
// highest negative codes are listed too and also take the general path.
TEST_F(StartupTest, FailedReadDispatchByResultCode) {
    struct Row {
        uint32_t code, message, next;
    };
    const uint32_t E = ui_dialogs::MSG_DIALOG_ERROR_CODE;
    const Row rows[] = {
        {0x80000000, E, 2},           {0x80110305, E, 2},           {0x80110306, ui_dialogs::QUESTION_E5768, 5},
        {0x80110307, E, 2},           {0x80110320, E, 2},           {0x80110321, ui_dialogs::QUESTION_E57C4, 3},
        {0x80110322, ui_dialogs::QUESTION_E57C4, 3}, {0x80110323, E, 2},        {0x80110325, E, 2},
        {0x80110326, ui_dialogs::QUESTION_E5768, 5}, {0x80110327, ui_dialogs::QUESTION_E569C, 10}, {0x80110328, E, 2},
        {0x80110385, E, 2},           {0x80110386, ui_dialogs::QUESTION_E5768, 5}, {0x80110387, E, 2},
        {0x801103C5, E, 2},           {0x801103C6, ui_dialogs::QUESTION_E5768, 5}, {0x801103C7, E, 2},
        {0xFFFFFFFF, E, 2},
    };
    // A step result of -1 means that the read failed and the reason has to be fetched with
    // FIRMWARE_RESULT.
    g_v0[data_savedata::DRIVE_REQUEST] = 0xFFFFFFFF;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.code);
        set_state(1);
        // An arrival without a stick present must not count as a new stick, otherwise the scene
        // would ask about that instead of looking at the code. The arrival flag is expected to
        // survive this frame.
        psp_write32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL, 1); // inserted, but not present
        psp_write32(data_savedata::globals::INSTALL_MANAGER_STICK, 0);
        g_v0[data_savedata::FIRMWARE_RESULT] = row.code;
        rk::g_log.clear();
        update();
        EXPECT_EQ(order(),
                  (std::vector<uint32_t>{data_savedata::DRIVE_REQUEST, data_savedata::FIRMWARE_RESULT, row.message}));
        EXPECT_EQ(last(row.message).args[0], ui_dialogs::globals::MESSAGE_DIALOG);
        if (row.message == E) {
            EXPECT_EQ(last(E).args[1], row.code);
        }
        EXPECT_EQ(last(data_savedata::FIRMWARE_RESULT).args[0], data_savedata::globals::INSTALL_MANAGER);
        EXPECT_EQ(state(), row.next);
        EXPECT_EQ(psp_read32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL), 1u);
    }
}

// A positive step result ends the read, and 1 and 7 are treated alike. The block is then accepted
// only if both version and size match; a size of 0x53F37, one byte short, leads to the
// damaged-data question. The question about a new stick needs both the arrival and the present
// flag. The last two rows set just one of them, and since their code is not negative the scene
// starts over in state 0.
TEST_F(StartupTest, ReadResults) {
    struct Row {
        const char* what;
        uint32_t step, code, version, size, inserted, present;
        std::vector<uint32_t> calls;
        uint32_t next, loaded, inserted_after;
    };
    const Row rows[] = {
        {"running", 0, 0, 3, 0x53F38, 0, 0, {data_savedata::DRIVE_REQUEST}, 1, 0, 0},
        {"accepted", 1, 0, 3, 0x53F38, 1, 1, {data_savedata::DRIVE_REQUEST, data_progress::CLEAR_FLAG, ui_dialogs::NOTICE_E5870}, 14, 1, 1},
        {"other size", 1, 0, 3, 0x53F37, 0, 0, {data_savedata::DRIVE_REQUEST, ui_dialogs::QUESTION_E56F4}, 5, 0, 0},
        {"other version", 7, 0, 2, 0x53F38, 0, 0, {data_savedata::DRIVE_REQUEST, ui_dialogs::QUESTION_E56F4}, 5, 0, 0},
        {"stick inserted", 0xFFFFFFFE, 0, 0, 0, 1, 1, {data_savedata::DRIVE_REQUEST, ui_dialogs::QUESTION_E5C80}, 3, 0, 1},
        {"no code", 0xFFFFFFFF, 0, 0, 0, 1, 0, {data_savedata::DRIVE_REQUEST, data_savedata::FIRMWARE_RESULT}, 0, 0, 0},
        {"positive code", 0xFFFFFFFF, 5, 0, 0, 0, 1, {data_savedata::DRIVE_REQUEST, data_savedata::FIRMWARE_RESULT}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_state(1);
        // The loaded mark is cleared for each row, because the accepted row sets it and the scene
        // keeps it.
        psp_write8(kScene + SU_LOADED, 0);
        g_v0[data_savedata::DRIVE_REQUEST] = row.step;
        g_v0[data_savedata::FIRMWARE_RESULT] = row.code;
        psp_write32(data_progress::globals::SAVE_BLOCK_VERSION, row.version);
        psp_write32(data_progress::globals::SAVE_BLOCK_SIZE, row.size);
        psp_write32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL, row.inserted);
        psp_write32(data_savedata::globals::INSTALL_MANAGER_STICK, row.present);
        rk::g_log.clear();
        update();
        EXPECT_EQ(order(), row.calls);
        EXPECT_EQ(state(), row.next);
        EXPECT_EQ(psp_read8(kScene + SU_LOADED), row.loaded);
        // Going back to state 0 drops a recorded arrival, as the "no code" row shows with 1 before
        // and 0 after.
        EXPECT_EQ(psp_read32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL), row.inserted_after);
        EXPECT_EQ(last(data_savedata::DRIVE_REQUEST).args[1], 0u);
        if (row.loaded) {
            EXPECT_EQ(last(data_progress::CLEAR_FLAG).args[1], 0x287u);
        }
    }
}

// One frame of the other states: the calls in order and the state after.
TEST_F(StartupTest, EveryStateForOneFrame) {
    // Short names for the three calls that the dialog states make in this order: status, power
    // event, button. A power event of 1 is acted on before the button is read, so it wins over a
    // yes, while the value 2 lets the answer through.
    const uint32_t S = ui_dialogs::MSG_DIALOG_STATUS, P = shell::POWER_EVENT, Q = ui_dialogs::MSG_DIALOG_BUTTON;
    // One frame from a forced state: the answers in v0 and the flags go in; the calls in order,
    // the next state and the arrival flag come out. A function not named in v0 answers 0, which
    // for the dialog status means closed, so most dialog rows go straight to the answer.
    struct Row {
        const char* what;
        uint32_t state;
        std::map<uint32_t, uint32_t> v0;
        uint32_t loaded, inserted, present, err1;
        std::vector<uint32_t> calls;
        uint32_t next, inserted_after;
    };
    // A button value of 1 is yes; 0, 2 and 3 are all used as no. Both archive states build a
    // default save block, but state 4 marks it unsaved with SET_FLAG while state 11 goes on to
    // write it. A failed write differs by code: -1 carries on to state 14 unsaved, -2 starts over
    // in state 0. In states 25 and 28 a non-zero load step means that the load is still running,
    // and the record set is released only when the step is 0 and the dialog is closed.
    const Row rows[] = {
        {"boot loading", 0, {{shell::BOOT_STEP, 1}}, 0, 0, 0, 0, {shell::BOOT_STEP}, 0, 0},
        {"start", 0, {}, 1, 0, 0, 0, {shell::BOOT_STEP, data_progress::CLEAR_FLAG, data_progress::UPDATE_FLAG_WORD64, data_savedata::START_LOAD}, 1, 0},
        {"error dialog open", 2, {{S, 3}}, 0, 0, 0, 0, {S}, 2, 0},
        {"error dialog closed", 2, {}, 0, 0, 0, 0, {S}, 0, 0},
        {"stick question, power", 3, {{P, 1}, {Q, 1}}, 0, 1, 1, 0, {S, P}, 0, 0},
        {"stick question, yes", 3, {{P, 2}, {Q, 1}}, 0, 1, 1, 0, {S, P, Q, files_manager::OPEN_PLAIN_IN_PLACE}, 4, 1},
        {"stick question, no", 3, {{Q, 2}}, 0, 0, 0, 0, {S, P, Q}, 0, 0},
        {"archive pending", 4, {}, 0, 0, 0, 0, {files_manager::STATUS}, 4, 0},
        {"unsaved block", 4, {{files_manager::STATUS, 2}}, 0, 0, 0, 0,
         {files_manager::STATUS, data_progress::RESET_SAVE_BLOCK, shell::COPY_PARTY_MAP_DEFAULTS,
          shell::WRITE_SAVE_DEFAULTS, data_progress::SET_FLAG, files_manager::CLOSE, ui_dialogs::NOTICE_E5870}, 14, 0},
        {"damaged, power", 5, {{P, 1}}, 0, 1, 0, 0, {S, P}, 0, 0},
        {"damaged, yes", 5, {{Q, 1}}, 0, 0, 0, 0, {S, P, Q}, 7, 0},
        {"damaged, no", 5, {{Q, 0}}, 0, 0, 0, 0, {S, P, Q, ui_dialogs::QUESTION_E5C80}, 6, 0},
        {"second question, power", 6, {{P, 1}}, 0, 1, 0, 0, {S, P, ui_dialogs::QUESTION_E5C80}, 6, 0},
        {"second question, yes", 6, {{Q, 1}}, 0, 0, 0, 0, {S, P, Q, files_manager::OPEN_PLAIN_IN_PLACE}, 4, 0},
        {"second question, no", 6, {}, 0, 0, 0, 0, {S, P, Q}, 0, 0},
        {"save flow", 7, {}, 0, 0, 0, 0, {data_savedata::START_DELETE}, 8, 0},
        {"save flow runs", 8, {}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST}, 8, 0},
        {"save flow failed", 8, {{data_savedata::DRIVE_REQUEST, 0xFFFFFFFE}}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST}, 0, 0},
        {"save flow, power", 8, {{data_savedata::DRIVE_REQUEST, 1}, {P, 1}}, 0, 1, 0, 0, {data_savedata::DRIVE_REQUEST, P}, 0, 0},
        {"save flow done", 8, {{data_savedata::DRIVE_REQUEST, 1}}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST, P, ui_dialogs::NOTICE_E5C28}, 9, 0},
        {"after the message", 9, {{P, 1}}, 0, 0, 0, 0, {S, files_manager::OPEN_PLAIN_IN_PLACE}, 11, 0},
        {"no data, power", 10, {{P, 1}}, 0, 1, 0, 0, {S, P}, 0, 0},
        {"no data, yes", 10, {{Q, 1}}, 0, 0, 0, 0, {S, P, Q, files_manager::OPEN_PLAIN_IN_PLACE}, 11, 0},
        {"no data, no", 10, {{Q, 3}}, 0, 0, 0, 0, {S, P, Q}, 0, 0},
        {"new block to write", 11, {{files_manager::STATUS, 1}}, 0, 0, 0, 0,
         {files_manager::STATUS, data_progress::RESET_SAVE_BLOCK, shell::COPY_PARTY_MAP_DEFAULTS,
          shell::WRITE_SAVE_DEFAULTS, files_manager::CLOSE, data_savedata::START_FRESH_SAVE}, 12, 0},
        {"writing", 12, {}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST}, 12, 0},
        {"written", 12, {{data_savedata::DRIVE_REQUEST, 1}}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST, data_progress::CLEAR_FLAG, ui_dialogs::NOTICE_E5870}, 14, 0},
        {"write -1", 12, {{data_savedata::DRIVE_REQUEST, 0xFFFFFFFF}}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST, data_progress::SET_FLAG, ui_dialogs::NOTICE_E5870}, 14, 0},
        {"write -2", 12, {{data_savedata::DRIVE_REQUEST, 0xFFFFFFFE}}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST}, 0, 0},
        {"closing, power", 14, {{P, 1}}, 1, 0, 0, 0, {S, P, ui_dialogs::NOTICE_E5870}, 14, 0},
        {"closing, loaded", 14, {}, 1, 0, 0, 0, {S, P}, 20, 0},
        {"closing, unsaved", 14, {{data_progress::TEST_FLAG, 1}}, 0, 0, 0, 0, {S, P, data_progress::TEST_FLAG}, 20, 0},
        {"closing, written", 14, {}, 0, 0, 0, 0, {S, P, data_progress::TEST_FLAG}, 15, 0},
        {"no game data", 15, {}, 0, 0, 0, 0, {files_manager::CHECK_DIRECTORY_PAIR, data_savedata::START_INSTALL}, 16, 0},
        {"game data", 15, {{files_manager::CHECK_DIRECTORY_PAIR, 1}}, 0, 0, 0, 0, {files_manager::CHECK_DIRECTORY_PAIR}, 17, 0},
        {"installing", 16, {}, 0, 0, 0, 0, {data_savedata::DRIVE_REQUEST}, 16, 0},
        {"then 20", 17, {}, 0, 0, 0, 0, {}, 20, 0},
        {"flag question", 18, {}, 0, 0, 0, 0, {ui_dialogs::QUESTION_E5A40}, 19, 0},
        {"flag question, power", 19, {{P, 1}}, 0, 0, 0, 0, {S, P, ui_dialogs::QUESTION_E5A40}, 19, 0},
        {"flag question, yes", 19, {{Q, 1}}, 0, 0, 0, 0, {S, P, Q, data_progress::UPDATE_FLAG_WORD64}, 30, 0},
        {"record set", 20, {{files_manager::CHECK_DIRECTORY, 1}}, 0, 0, 0, 0, {files_manager::CHECK_DIRECTORY, ui_dialogs::QUESTION_YES_E5FC4}, 21, 0},
        {"no record set, no flag", 20, {}, 0, 0, 0, 0, {files_manager::CHECK_DIRECTORY, data_progress::TEST_FLAG_WORD64}, 30, 0},
        {"no record set, a flag", 20, {{data_progress::TEST_FLAG_WORD64, 1}}, 0, 0, 0, 0, {files_manager::CHECK_DIRECTORY, data_progress::TEST_FLAG_WORD64}, 18, 0},
        {"offer, power", 21, {{P, 1}}, 0, 0, 0, 0, {S, P, ui_dialogs::QUESTION_YES_E5FC4}, 21, 0},
        {"offer, yes", 21, {{Q, 1}}, 0, 1, 0, 0, {S, P, Q, data_progress::OPEN_NOTICE}, 23, 1},
        {"offer, yes, new stick", 21, {{Q, 1}}, 0, 1, 1, 0, {S, P, Q, ui_dialogs::QUESTION_E5EA4}, 22, 1},
        {"offer, no", 21, {{data_progress::TEST_FLAG_WORD64, 1}}, 0, 1, 1, 0, {S, P, Q, data_progress::TEST_FLAG_WORD64}, 18, 1},
        {"confirm, power", 22, {{P, 1}}, 0, 0, 0, 0, {S, P, ui_dialogs::QUESTION_E5EA4}, 22, 0},
        {"confirm, yes", 22, {{Q, 1}}, 0, 0, 0, 0, {S, P, Q, data_progress::OPEN_NOTICE}, 23, 0},
        {"confirm, no", 22, {}, 0, 0, 0, 0, {S, P, Q, ui_dialogs::QUESTION_YES_E5FC4}, 21, 0},
        {"load start", 23, {}, 0, 0, 0, 1, {data_tables::PREPARE_RECORD_SET, ui_dialogs::NOTICE_E6028}, 24, 0},
        {"progress not yet", 24, {{S, 1}}, 0, 0, 0, 0, {S}, 24, 0},
        {"progress closed", 24, {}, 0, 0, 0, 0, {S}, 24, 0},
        {"progress runs", 24, {{S, 2}}, 0, 0, 0, 0, {S}, 25, 0},
        {"loading", 25, {{data_tables::LOAD_RECORD_SET_STEP, 1}, {S, 2}}, 0, 0, 0, 0, {data_tables::LOAD_RECORD_SET_STEP, S}, 25, 0},
        {"loaded, closing", 25, {{S, 3}}, 0, 0, 0, 0, {data_tables::LOAD_RECORD_SET_STEP, data_progress::CLOSE_NOTICE, ui_dialogs::MSG_DIALOG_ABORT, S}, 26, 0},
        {"file error survived", 25, {{data_tables::LOAD_RECORD_SET_STEP, 1}}, 0, 0, 0, 1, {data_tables::LOAD_RECORD_SET_STEP, S, ui_dialogs::NOTICE_E6028}, 25, 0},
        {"interrupted", 25, {{data_tables::LOAD_RECORD_SET_STEP, 1}}, 0, 0, 0, 0, {data_tables::LOAD_RECORD_SET_STEP, S, data_progress::CLOSE_NOTICE, ui_dialogs::NOTICE_E59D4}, 28, 0},
        {"loaded, closed at once", 25, {}, 0, 0, 0, 0,
         {data_tables::LOAD_RECORD_SET_STEP, data_progress::CLOSE_NOTICE, ui_dialogs::MSG_DIALOG_ABORT, S,
          data_progress::CLOSE_NOTICE, ui_dialogs::NOTICE_E59D4}, 28, 0},
        {"empty result", 26, {}, 0, 0, 0, 0, {S, data_tables::SECOND_RECORD_COUNT, ui_dialogs::NOTICE_E6150}, 27, 0},
        {"records", 26, {{data_tables::SECOND_RECORD_COUNT, 3}}, 0, 0, 0, 0, {S, data_tables::SECOND_RECORD_COUNT}, 27, 0},
        {"after the load", 27, {}, 0, 0, 0, 0, {S, data_progress::TEST_FLAG_WORD64}, 30, 0},
        {"winding down", 28, {{data_tables::LOAD_RECORD_SET_STEP, 1}}, 0, 0, 0, 0, {data_tables::LOAD_RECORD_SET_STEP, S}, 28, 0},
        {"wound down, dialog", 28, {{S, 2}}, 0, 0, 0, 0, {data_tables::LOAD_RECORD_SET_STEP, S}, 28, 0},
        {"wound down", 28, {}, 0, 0, 0, 0, {data_tables::LOAD_RECORD_SET_STEP, S, data_tables::RELEASE_RECORD_SET, ui_dialogs::QUESTION_YES_E5FC4}, 21, 0},
        {"no stick after", 29, {}, 0, 0, 0, 0, {S, ui_dialogs::NOTICE_E6118}, 28, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Answers of the previous row must not leak into this one, since a missing entry is meant
        // to read as 0.
        g_v0.clear();
        for (const auto& [a, v] : row.v0) g_v0[a] = v;
        set_state(row.state);
        psp_write8(kScene + SU_LOADED, row.loaded);
        psp_write32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL, row.inserted);
        psp_write32(data_savedata::globals::INSTALL_MANAGER_STICK, row.present);
        psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, row.err1);
        // Non-zero in every row, so it cannot be what separates "file error survived" from
        // "interrupted". Those two rows differ only in the other error flag, err1.
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 7);
        rk::g_log.clear();
        update();
        std::vector<uint32_t> calls;
        for (uint32_t a : order())
            if (a != kDevctlNid) calls.push_back(a);
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(state(), row.next);
        EXPECT_EQ(psp_read32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL), row.inserted_after);
    }
}

TEST_F(StartupTest, ArgumentsOfTheStates) {
    // A marker that must be replaced by the handle from the next archive open.
    psp_write32(kScene + SU_ARCHIVE, 0xABCD);
    set_state(0);
    update();
    rk::Call c = last(data_progress::UPDATE_FLAG_WORD64);
    EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(c.args[2], 0x300u);
    EXPECT_EQ(c.args[3], 0x5u);
    // The last argument chooses between setting and clearing the masked flags. State 0 passes 1,
    // while answering no in state 19 passes 0 with the same mask.
    EXPECT_EQ(c.args[4], 1u);
    EXPECT_EQ(last(data_savedata::START_LOAD).args[0], shell::globals::GAME_APP);
    EXPECT_EQ(last(data_savedata::START_LOAD).args[1], 1u);
    EXPECT_EQ(last(data_progress::CLEAR_FLAG).args[1], 0x287u);
    g_v0[ui_dialogs::MSG_DIALOG_BUTTON] = 1;
    g_v0[files_manager::OPEN_PLAIN_IN_PLACE] = 0x5151;
    // With the dialog closed and yes as the answer, one frame opens the archive and moves on to
    // state 11. The returned 0x5151 is kept in the scene, and the following frame must hand that
    // same handle to the status, copy and close calls.
    set_state(10);
    update();
    c = last(files_manager::OPEN_PLAIN_IN_PLACE);
    EXPECT_EQ(c.args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(c.args[1], 0xE6E88u);
    EXPECT_EQ(c.args[2], 0xFFFFu);
    EXPECT_EQ(psp_read32(kScene + SU_ARCHIVE), 0x5151u);
    g_v0[files_manager::STATUS] = 1;
    update();
    EXPECT_EQ(last(files_manager::STATUS).args[1], 0x5151u);
    EXPECT_EQ(last(shell::COPY_PARTY_MAP_DEFAULTS).args[1], 0x5151u);
    EXPECT_EQ(last(files_manager::CLOSE).args[1], 0x5151u);
    EXPECT_EQ(last(data_progress::RESET_SAVE_BLOCK).args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(last(shell::WRITE_SAVE_DEFAULTS).args[0], shell::globals::GAME_APP);
    set_state(19);
    g_v0[ui_dialogs::MSG_DIALOG_BUTTON] = 2;
    update();
    EXPECT_EQ(last(data_progress::UPDATE_FLAG_WORD64).args[4], 0u);
    EXPECT_EQ(last(data_progress::UPDATE_FLAG_WORD64).args[2], 0x300u);
    // The install passes 1 to DRIVE_REQUEST where the first read passes 0. Its outcome is kept in
    // SCRIPT_VAR_133: 0 after success, 1 after a failure. A failed install does not stop the
    // start-up, which still goes on to state 17.
    set_state(16);
    g_v0[data_savedata::DRIVE_REQUEST] = 1;
    psp_write32(data_progress::globals::SCRIPT_VAR_133, 9);
    update();
    EXPECT_EQ(last(data_savedata::DRIVE_REQUEST).args[1], 1u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_133), 0u);
    set_state(16);
    g_v0[data_savedata::DRIVE_REQUEST] = 0xFFFFFFFE;
    update();
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_133), 1u);
    EXPECT_EQ(state(), 17u);
    // No directory answer has been given, so the check reports 0 and the install is started in the
    // same frame.
    set_state(15);
    update();
    EXPECT_EQ(last(files_manager::CHECK_DIRECTORY_PAIR).args[1], 0xE6E94u);
    EXPECT_EQ(last(files_manager::CHECK_DIRECTORY_PAIR).args[2], 0xE6EA0u);
    EXPECT_EQ(last(data_savedata::START_INSTALL).args[0], shell::globals::GAME_APP);
    set_state(20);
    update();
    EXPECT_EQ(last(files_manager::CHECK_DIRECTORY).args[1], 0xE6EA8u);
    EXPECT_EQ(last(data_progress::TEST_FLAG_WORD64).args[2], 0x300u);
    EXPECT_EQ(last(data_progress::TEST_FLAG_WORD64).args[3], 0x5u);
    set_state(23);
    // Both file error flags are set beforehand to show that starting the load clears them.
    // Otherwise an old error would be taken for one of the new load.
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 1);
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 1);
    update();
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG), 0u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG), 0u);
    EXPECT_EQ(last(ui_dialogs::NOTICE_E6028).args[1], 0u);
    EXPECT_EQ(last(data_tables::PREPARE_RECORD_SET).args[0], data_tables::globals::GAME_DATABASE);
    set_state(28);
    update();
    // The wind-down passes 1 to the load step, and "wound down" above shows that the release waits
    // for that step to return 0.
    EXPECT_EQ(last(data_tables::LOAD_RECORD_SET_STEP).args[1], 1u);
}

// The stick counts as present only if the query's result is not negative and the word it wrote is
// exactly 1. A result of 5 with word 1 continues to state 26, whereas result 0 with word 2, or -1
// with word 1, goes to state 29.
TEST_F(StartupTest, TheMemoryStickCheckDecidesAfterTheLoad) {
    struct Row {
        uint32_t v0, word, next;
    };
    for (const Row& row : {Row{0, 1, 26}, Row{5, 1, 26}, Row{0, 0, 29}, Row{0xFFFFFFFF, 1, 29}, Row{0, 2, 29}}) {
        set_state(25);
        // The load step answers 0 here, meaning done. A status other than 0 keeps the frame off
        // the path for a dialog that has already closed, which would end in state 28 instead.
        g_v0[ui_dialogs::MSG_DIALOG_STATUS] = 1; // still closing after the abort
        devctl_v0 = row.v0;
        devctl_word = row.word;
        rk::g_log.clear();
        update();
        EXPECT_EQ(state(), row.next) << row.v0 << " " << row.word;
        // No input buffer is passed, and the output size is the four bytes of the word that the
        // answer writes.
        const rk::Call c = last(kDevctlNid);
        EXPECT_EQ(c.args[0], 0xE6E80u);
        EXPECT_EQ(c.args[1], 0x02425823u);
        EXPECT_EQ(c.args[2], 0u);
        EXPECT_EQ(c.args[3], 0u);
        EXPECT_EQ(c.args[5], 4u);
    }
    // A file error with the stick gone ends the load.
    set_state(25);
    g_v0[ui_dialogs::MSG_DIALOG_STATUS] = 0;
    // The load is still running while the dialog is closed and the file error flag is set. With a
    // stick present this reopens the notice and stays in state 25. With the stick gone it ends in
    // state 28, and the error flag is left as it was.
    g_v0[data_tables::LOAD_RECORD_SET_STEP] = 1;
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 1);
    devctl_word = 0;
    devctl_v0 = 0;
    update();
    EXPECT_EQ(state(), 28u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG), 1u);
}

// The outer bytes fit 25.5 * (option + 1) cut to a whole number, and the middle one 13 * (option +
// 1). Options 1, 2, 3 give 51, 39 and 102; option 0 gives 25, 13 and 25. Nothing is clamped:
// option -3 gives -51, which is stored as 0xCD. Option 9 gives 255, the largest value a byte
// holds.
TEST_F(StartupTest, VolumesAndTheHandOver) {
    struct Row {
        int32_t o0, o1, o2;
        uint8_t v0, v1, v2;
    };
    const Row rows[] = {{0, 0, 0, 25, 13, 25},   {1, 2, 3, 51, 39, 102}, {4, 4, 4, 127, 65, 127},
                        {-1, -1, -1, 0, 0, 0},   {9, 9, 9, 255, 130, 255}, {-3, -2, -5, 0xCD, 0xF3, 0x9A}};
    for (const Row& row : rows) {
        // The three options are consecutive words starting at SCRIPT_VAR_134, in the same order as
        // the volume bytes.
        kit::plant32(data_progress::globals::SCRIPT_VAR_134, {(uint32_t)row.o0, (uint32_t)row.o1, (uint32_t)row.o2});
        set_state(30);
        update();
        EXPECT_EQ(kit::bytes(data_progress::globals::VOLUMES, 3), (std::vector<uint8_t>{row.v0, row.v1, row.v2}))
            << row.o0;
    }
    // State 30 never leaves by itself: two frames make the same three calls twice. With a save
    // loaded, flag 0 is set before the hand-over; without one it is cleared instead.
    rk::g_log.clear();
    psp_write8(kScene + SU_LOADED, 1);
    update();
    update();
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{data_progress::SET_FLAG, shell::SET_SAVE_NAMES, shell::REQUEST_SCENE, data_progress::SET_FLAG, shell::SET_SAVE_NAMES,
                                              shell::REQUEST_SCENE}));
    EXPECT_EQ(last(data_progress::SET_FLAG).args[1], 0u);
    EXPECT_EQ(last(shell::SET_SAVE_NAMES).args[0], shell::globals::GAME_APP);
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[0], shell::globals::SCENE_HOLDER);
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[1], 7u);
    EXPECT_EQ(state(), 30u);
    rk::g_log.clear();
    psp_write8(kScene + SU_LOADED, 0);
    update();
    EXPECT_EQ(order().front(), data_progress::CLEAR_FLAG);
    EXPECT_EQ(last(data_progress::CLEAR_FLAG).args[1], 0u);
}

// A first start on an empty memory stick, with every answer scripted.
TEST_F(StartupTest, FirstStartOnAnEmptyMemoryStick) {
    // Two frames of waiting, then done. Each queue below is shared by all the states that call the
    // function, so the order of answers follows the path of the whole run.
    script[shell::BOOT_STEP] = {1, 1, 0};
    // Read in pairs of running and finished: the read fails with -1, the fresh save is written,
    // and the install succeeds. An extra call anywhere would shift the later answers to the wrong
    // state.
    script[data_savedata::DRIVE_REQUEST] = {0, 0xFFFFFFFF, 0, 1, 0, 1};
    // The first three answers keep the question of state 10 open for two frames and then close it;
    // the last two do the same for the closing message of state 14.
    script[ui_dialogs::MSG_DIALOG_STATUS] = {2, 2, 0, 2, 0};
    script[files_manager::STATUS] = {0, 1};
    // The code that leads to the no-data question and state 10. The fixed button answer of 1 then
    // accepts creating a new save.
    g_v0[data_savedata::FIRMWARE_RESULT] = 0x80110327;
    g_v0[ui_dialogs::MSG_DIALOG_BUTTON] = 1;
    g_v0[shell::POWER_EVENT] = 0;
    kit::plant32(data_progress::globals::SCRIPT_VAR_134, {2, 2, 2});
    std::vector<uint32_t> states;
    // With these answers the scene reaches state 30 after 19 frames. The limit of 40 turns a state
    // that never advances into a failed comparison instead of an endless loop.
    for (int frame = 0; frame < 40 && state() != 30; ++frame) {
        update();
        // Waiting frames are folded together, so only changes of state are listed.
        if (states.empty() || states.back() != state()) states.push_back(state());
    }
    // The loop stops on arrival in state 30. This extra frame runs that state, which sets the
    // volumes and requests the next scene.
    update();
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1, 10, 11, 12, 14, 15, 16, 17, 20, 30}));
    const std::vector<uint32_t> expect = {ui_dialogs::QUESTION_E569C, files_manager::OPEN_PLAIN_IN_PLACE,
                                          data_progress::RESET_SAVE_BLOCK, shell::COPY_PARTY_MAP_DEFAULTS,
                                          shell::WRITE_SAVE_DEFAULTS,
                                          files_manager::CLOSE, data_savedata::START_FRESH_SAVE,
                                          ui_dialogs::NOTICE_E5870, data_savedata::START_INSTALL,
                                          files_manager::CHECK_DIRECTORY,
                                          data_progress::TEST_FLAG_WORD64, shell::SET_SAVE_NAMES, shell::REQUEST_SCENE};
    std::vector<uint32_t> seen;
    // Keeps the calls of interest and folds direct repeats, so polling and flag calls in between
    // do not affect the comparison.
    for (uint32_t a : order())
        if (std::find(expect.begin(), expect.end(), a) != expect.end() && (seen.empty() || seen.back() != a))
            seen.push_back(a);
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(psp_read8(kScene + SU_LOADED), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_133), 0u);
    // Option 2 gives 3 * 25.5 = 76.5, cut to 76, and 3 * 13 = 39.
    EXPECT_EQ(kit::bytes(data_progress::globals::VOLUMES, 3), (std::vector<uint8_t>{76, 39, 76}));
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[1], 7u);
    EXPECT_EQ(count(data_progress::SET_FLAG), 0u); // the block was written: not unsaved, not loaded
}

} // namespace

#include "runtime/hle/dialogs.h"

namespace {

// The same start with the message dialog's own code and the firmware's
// dialog, which answers every question with its first button at once.
TEST_F(StartupTest, FirstStartWithTheRealMessageDialogWritesASaveBlock) {
    const GuestTable dialogs = guest_ui_dialogs_table();
    // Registering the table puts the guest's own dialog functions in place of the recorded
    // answers. If it failed, the run would continue with those answers and prove nothing about the
    // dialog, so the test stops here.
    ASSERT_EQ(psp_register_table(dialogs.rows, dialogs.count), 0);
    rk::real_nid(0x2AD8E239, hle_MsgDialogInitStart);
    rk::real_nid(0x95FC253B, hle_MsgDialogUpdate);
    rk::real_nid(0x67AF3428, hle_MsgDialogShutdownStart);
    rk::real_nid(0x9A1C91D7, hle_MsgDialogGetStatus);
    rk::real_nid(0x4928BD96, hle_MsgDialogAbort);
    // Run before and after the scene, because the dialog's state lives outside the fixture and
    // would otherwise carry over from one test to the next.
    auto settle = [] { // no dialog left over from elsewhere
        hle_MsgDialogShutdownStart();
        hle_MsgDialogGetStatus();
    };
    settle();
    g_v0[data_savedata::DRIVE_REQUEST] = 1;
    // Only the first request fails, which is the read. After that the queue is empty and the fixed
    // 1 lets the save and the install finish on their first call.
    script[data_savedata::DRIVE_REQUEST] = {0xFFFFFFFF};
    g_v0[data_savedata::FIRMWARE_RESULT] = 0x80110327;
    g_v0[files_manager::STATUS] = 1;
    kit::plant32(data_progress::globals::SCRIPT_VAR_134, {0, 0, 0});
    std::vector<uint32_t> states;
    for (int frame = 0; frame < 60 && state() != 30; ++frame) {
        update();
        if (states.empty() || states.back() != state()) states.push_back(state());
        // The end of the frame: the dialog steps, and a finished one is shut down.
        hle_MsgDialogUpdate();
        // States 10 and 14 wait until the dialog reports closed, so without these two steps in
        // each frame the scene would stay in state 10 until the limit of 60 is reached.
        rk::call(0x46A8);
    }
    // State 0 is absent because the boot step answers 0 at once, so the first frame already ends
    // in state 1.
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 10, 11, 12, 14, 15, 16, 17, 20, 30}));
    EXPECT_EQ(count(data_savedata::START_FRESH_SAVE), 1u);
    EXPECT_EQ(last(data_savedata::START_FRESH_SAVE).args[0], shell::globals::GAME_APP);
    EXPECT_EQ(count(ui_dialogs::QUESTION_E569C) + count(ui_dialogs::NOTICE_E5870) + count(ui_dialogs::MSG_DIALOG_BUTTON),
              0u); // the real wrappers ran
    EXPECT_EQ(count(0x2AD8E239), 2u); // the question and the closing message
    // The button field of the dialog object, holding 1 for the first button. It is the same value
    // that the other tests return for yes, here written by the real dialog code.
    EXPECT_EQ(psp_read32(ui_dialogs::globals::MESSAGE_DIALOG + 52 + 576), 1u);
    settle();
}

} // namespace
