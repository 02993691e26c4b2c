// A small world around the linked modes' drivers: the state setters, the
// word store, the heap, the actor array and the name hash behave as their
// owners do; the link layer's status words and the handshake byte live in
// guest memory, so a test (or a scripted peer) drives the drivers by
// writing them; every other callee records its call and answers from a
// table of results (0 unless a test says otherwise).
#pragma once

#include "linked_kit.h"

#include <map>

namespace lk {

constexpr uint32_t kWindow = 0x08C00000;
constexpr uint32_t kHeapAt = 0x09000000;
constexpr uint32_t kProgressSpan = 0x700;
constexpr uint32_t kHostFlag = LK_HOST_FLAG;

inline uint32_t roster(uint32_t i) { return kProgressModel + PM_ROSTER_ENTRIES + LK_ROSTER_ENTRY * i; }
inline uint32_t placement(uint32_t i) { return kScene + SCN_PLACEMENT_BASE + SCN_PLACEMENT * i; }
inline uint32_t status_word(uint32_t k) { return LK_LINK + 4 * k; }

struct LinkedDriveTest : LinkedTest {
    std::map<uint32_t, uint32_t> result; // v0 of the plain fakes by address
    bool alloc_ok = true;
    uint32_t heap_next = kHeapAt;

    uint32_t v0_of(uint32_t a) const {
        const auto it = result.find(a);
        return it == result.end() ? 0u : it->second;
    }

    void SetUp() override {
        LinkedTest::SetUp();
        using rk::answer;
        for (uint32_t a :
             {LK_FILE_STATUS, LK_SONG, LK_SOUND_BY_ID, LK_BANK_STEP, LK_ROOM_SCRIPT_START, LK_UI_TABLES,
              LK_UI_FLOW_KEY, LK_BOARD_REBUILD, LK_WINDOW_DELETE, LK_WINDOW_INIT, LK_WINDOW_RESET, LK_WINDOW_LOAD,
              LK_BOARD_PAGE, LK_ACTOR_CONSTRUCT, LK_ACTOR_LOAD, LK_ACTOR_DELETE, LK_UI_LOADING,
              LK_WINDOW_LOADING, LK_STEP_SET2, LK_FLAG_SET, LK_MARKER_ROW, LK_FLAG_CLEAR, LK_FADE_IN,
              LK_NOTICE_CLOSE, LK_LOCAL_ID, LK_SHARED_UPDATE, LK_PEER_SET, LK_HELLO_PUBLISH, LK_PLAY_SOUND,
              LK_DISCONNECT, LK_WINDOW_IDLE, LK_ACTOR_UPDATE, LK_CURSOR_STEP, LK_SELECT_CODE, LK_PERIODIC,
              LK_SCRIPT_START, LK_REQUEST_REPLY, LK_FADE_OUT, LK_LINK_ON, LK_FLOW_OPEN, LK_LINK_OFF, LK_NET_DOWN,
              LK_SET_LINK_MODE, LK_SCENE_REQUEST, LK_REPLY_POLL, LK_REPLY_CLEAR, LK_NAMED_COMMAND,
              LK_SCRIPT_RUNNING, LK_DIALOG_STATUS, LK_STAGE_ACK, LK_WINDOW_CLOSE, LK_WINDOW_OPEN, LK_WINDOW_TEXT,
              LK_WINDOW_CHOICES, LK_BOARD_DRAW, LK_UI_UPDATE, LK_WINDOW_UPDATE, LK_NET_DIALOG, LK_SELECT_NUMBER,
              LK_SAVE_WRITE, LK_SAVE_END, LK_READY_ANNOUNCE, LK_STAGE_TEST, LK_NUMBER_PLAYERS, LK_SLOT_OF_ID,
              LK_SEND_CONTROL, LK_LINK_BUILD, LK_LINK_SEND})
            answer(a, [this, a](const rk::Call&) { return v0_of(a); });
        answer(LK_STEP_SET, [](const rk::Call& c) {
            for (uint32_t level = c.args[1]; level < 5; ++level) {
                psp_write32(c.args[0] + 4 * level, level == c.args[1] ? c.args[2] : 0);
                psp_write32(c.args[0] + 20 + 4 * level, 0);
            }
            return 0u;
        });
        answer(LK_STEP_ADVANCE, [](const rk::Call& c) {
            const uint32_t at = c.args[0] + 4 * c.args[1];
            psp_write32(at, psp_read32(at) + 1);
            psp_write32(at + 20, 0);
            return 0u;
        });
        // A reset actor is not loaded: its step state is 0.
        answer(LK_ACTOR_RESET, [](const rk::Call& c) { psp_write32(c.args[0], 0); return 0u; });
        answer(LK_STORE_WORD, [](const rk::Call& c) { psp_write32(c.args[0], c.args[1]); return 0u; });
        answer(LK_ALLOC, [this](const rk::Call& c) {
            if (!alloc_ok) return 0u;
            const uint32_t at = heap_next;
            heap_next += (c.args[1] + 15) & ~15u;
            return at;
        });
        answer(LK_ACTORS_CLEAR, [](const rk::Call& c) { psp_write32(c.args[0] + 0xF8E8, 0); return 0u; });
        answer(LK_ACTORS_APPEND, [](const rk::Call& c) {
            const uint32_t n = psp_read32(c.args[0] + 0xF8E8);
            for (uint32_t i = 0; i < SCN_ACTOR_SIZE; ++i)
                psp_write8(c.args[0] + SCN_ACTOR_SIZE * n + i, psp_read8(c.args[1] + i));
            psp_write32(c.args[0] + 0xF8E8, n + 1);
            return 0u;
        });
        answer(LK_NAME_HASH, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[0])); });
        answer(LK_STATUS_QUERY, [](const rk::Call& c) {
            const uint32_t w = psp_read32(status_word(c.args[1]));
            return w == 0xFFFF ? 2u : (int32_t)w > 0 ? 1u : 0u;
        });
        answer(LK_STATUS_CLEAR, [](const rk::Call& c) {
            if ((int32_t)c.args[1] >= 0) psp_write32(status_word(c.args[1]), 0);
            else for (uint32_t k = 0; k < 10; ++k) psp_write32(status_word(k), 0);
            return 0u;
        });
        answer(LK_PROGRESS_BYTE, [](const rk::Call&) { return psp_read8(kProgressModel + 336); });
        answer(LK_PROGRESS_SET_BYTE, [](const rk::Call& c) { psp_write8(kProgressModel + 336, c.args[1]); return 0u; });

        // Module strings whose keys the drivers hand on.
        kit::plant_str(LK_PROMPT_TEXT_1, "ASK_READY");
        kit::plant_str(LK_PROMPT_TEXT_2, "WAIT_OTHERS");
        kit::plant_str(LK_PROMPT_TEXT_10, "HOST_ASKS");
        kit::plant_str(LK_CHOICE_FIRST, "YES");
        kit::plant_str(LK_CHOICE_SECOND, "NO");
        kit::plant_str(LK_EXPLAIN_SCRIPT, "EXPLAIN");
        kit::plant_str(LK_WINDOW_LAYOUT, "WINDOW_LAYOUT");
        kit::fill(kProgressModel, kProgressSpan, 0xEE);
        set_slot(1);
        kit::fill(LK_LINK, 0x60, 0);
        kit::fill(LK_ADHOC, 0x120, 0);
        psp_write32(LK_JOB, 19); // the link is open
        psp_write32(LK_LOCAL_SLOT, 1);
        psp_write32(LK_PEER_RECORDS + LK_PEER_RECORD, 4);
        psp_write32(LK_ANSWER, 0);
        psp_write32(kScene + SCN_MESSAGE_WINDOW, kWindow);
        psp_write32(kScene + SCN_ACTOR_COUNT, 0);
        psp_write32(kScene + SCN_LINK_WORD_A, HS_SETTLED);
        psp_write32(kScene + SCN_LINK_FRAMES, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write_f32(actor(i) + ACT_X, 200.0f);
            psp_write_f32(actor(i) + ACT_Y, 150.0f);
        }
        psp_write_f32(kScene + SCN_VIEW, 0.0f);
        psp_write_f32(kScene + SCN_VIEW + 4, 0.0f);
        psp_write_f32(kScene + SCN_VIEW + 8, 0.0f);
        set_state(4);
    }
    void set_state(uint32_t s) {
        for (uint32_t k = 0; k < 10; ++k) psp_write32(kScene + 4 * k, 0);
        psp_write32(kScene + SCN_STATE, s);
    }
    uint32_t state() const { return psp_read32(kScene + SCN_STATE); }
    // The control messages sent so far: their types.
    static std::vector<uint32_t> control_types() {
        std::vector<uint32_t> out;
        for (const rk::Call& c : calls_to(LK_SEND_CONTROL)) out.push_back(c.args[2]);
        return out;
    }
    static bool called(uint32_t a) { return !calls_to(a).empty(); }
};

} // namespace lk
