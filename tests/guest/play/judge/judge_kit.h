// Shared set-up of the judgement tests: a PlayContext, JudgeContext and
// PlayController at fixed addresses, recording fakes at every neighbour
// reached by address (v0 from a per-address answer or action), flag tests
// and penalties that read the planted play flag words, the best-grade
// byte raised as the lane input does, and the kernel memset and memcpy real.
#pragma once

#include "guest/play/judge/judge.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/fake_calls.h"
#include "runtime/hle/game_handlers.h"

#include <functional>
#include <map>
#include <vector>

namespace jk {

constexpr uint32_t kPc = 0x09110000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kSetup = kPc + PC_CONFIG;
constexpr uint32_t kJ = 0x09100000;
constexpr uint32_t kCtrl = 0x09120000;
constexpr uint32_t kSub1 = 0x09130000, kSub6 = 0x09131000, kLanes = 0x09132000, kPool = 0x09133000,
                   kOverlay = 0x09134000, kCursor = 0x09135000, kObjects = 0x09136000, kParams = 0x09137000,
                   kExchange = 0x09138000, kElement = 0x09140000, kSimRecord = 0x09141000;
constexpr uint32_t kProgress = JG_PROGRESS;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

inline std::map<uint32_t, uint32_t> g_answer;
inline std::map<uint32_t, std::function<void()>> g_action;

inline const uint32_t k_fakes[] = {
    JX_RANDOM, JX_HASH, JX_FILE_LISTED, JX_FILE_CLOSE, JX_BANK_RELEASE, JX_BANKS_UPDATE, JX_VOICE_LEVEL,
    JX_KEY_OFF, JX_PRESENT, JX_POWER_FLAG, JX_POWER_CLEAR, JX_TRANSFORM, JX_ENTRY_POS, JX_UNLINK, JX_PRIORITY,
    JX_LAYER_EVENT, JX_LAYER_ADD, JX_POOL_B_FREE, JX_ELEMENT_FREE, JX_POOL_A_FREE, JX_POOL_EVENT,
    JX_POOL_COUNT_A, JX_POOL_COUNT_B, JX_WALK, JX_RUNNER_FREE, JX_CONTEXT_FLAG, JX_BIND_CHART, JX_STEP_RUNNER,
    JX_PLAY_UPDATE, JX_START_TIME, JX_SOUND_EVENT, JX_NOTE_TOTAL, JX_SUB6_FREE, JX_MASK_CLEAR, JX_DRAW_ON,
    JX_DRAW_OFF, JX_DRAW_BYTE, JX_MASK_ADD, JX_LANE_MAP, JX_LANE_CLEAR, JX_LANE_STEP,
    JX_LANE_RESET, JX_LANE_EFFECT, JX_EXTRA_BUTTONS, JX_LANE_INPUT, JX_CURSOR_FREE, JX_CURSOR_STEP,
    JX_CURSOR_SETUP, JX_NOTES_LEFT, JX_OVERLAY_FREE, JX_LABELS, JX_RESET_RUN, JX_SETUP, JX_DRAW, JX_END,
    JX_UPDATE_CORE, JX_SHARED_PARTS, JX_OPEN_DATA, JX_NUMBER_DISPLAY, JX_EVENT_STEP, JX_NAME_TEXT,
    JX_NAME_SWITCH, JX_STATUS_SHOW, JX_STATUS_REMOVE, JX_STATUS_PLACE, JX_CHAR_PREDICATE, JX_SLOT_TAKE,
    JX_CHAR_UPDATE, JX_NEXT_ACTION, JX_SEND, JX_CUE_LAYER, JX_CUE_ELEMENT, JX_SOUND_MEMBER, JX_SOUND_HOOK,
    JX_STREAM_STATE, JX_STREAM_PLAY, JX_SONG_START, JX_PLAY_VOICE, JX_PLAY_SOUND, JX_STREAM_STOP,
    JX_STREAM_SEEK, JX_QUERY, JX_SELECT, JX_FLAG_SET, JX_BGM_BANKS_FREE, JX_FORMAT, JX_ARRAY_CONSTRUCT,
};

// Play flag word k of the PlayStateRecord, as the play-flag routines read it.
inline uint32_t flag_word(uint32_t object, uint32_t k) { return psp_read32(psp_read32(object + 4) + JS_FLAG_WORDS + 4 * k); }

inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_answer.clear();
    g_action.clear();
    const GuestTable t = guest_play_judge_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { hle_KernelMemcpy(); });
    for (uint32_t a : k_fakes) {
        kit::fake(a, 0, [a] {
            auto act = g_action.find(a);
            if (act != g_action.end()) { act->second(); return; }
            auto it = g_answer.find(a);
            psp_cpu.gpr[PSP_V0] = it == g_answer.end() ? 0 : it->second;
        });
    }
    g_action[JX_FLAG_TEST] = [] {
        uint32_t* r = psp_cpu.gpr;
        r[PSP_V0] = (flag_word(r[PSP_A0], r[PSP_A1]) & r[PSP_A2]) != 0 ? 1u : 0u;
    };
    kit::fake(JX_FLAG_TEST, 0, [] { g_action[JX_FLAG_TEST](); });
    kit::fake(JX_PENALTY, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        uint32_t v = r[PSP_A1];
        if (flag_word(r[PSP_A0], 1) & 0x100000) v *= 3;
        if (flag_word(r[PSP_A0], 1) & 0x200000) v *= 9;
        r[PSP_V0] = v;
    });
    kit::fake(JX_BEST_GRADE, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t at = r[PSP_A0] + 174 + (r[PSP_A1] & 0xFF);
        if (psp_read8(at) < (r[PSP_A2] & 0xFF)) psp_write8(at, r[PSP_A2] & 0xFF);
    });
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kJ, 56, 0);
    kit::fill(kCtrl, 3840, 0);
    kit::fill(kProgress, 7000, 0);
    kit::fill(kSub6, 64, 0);
    kit::fill(kLanes, 256, 0);
    kit::plant32(kSub6 + 4, {kPsr});
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    kit::plant32(PLAY_CONTROLLER_PTR, {kCtrl});
    kit::plant32(kJ, {kPc, kPsr, kSetup, kProgress, kSub1, kSub6, kLanes, kPc, kPool, 2, 1});
    kit::plant32(kCtrl + JK_STATE, {kPsr, kSetup, kExchange, 0, kProgress, PLAY_SOUND_EVENTS, kSub1, 0, kPool,
                                    kLanes, kJ, kObjects, 0, 0, 0, kParams, kOverlay, kCursor, 0, 0, kSub6});
    kit::plant32(PLAY_SUBOBJECT_TABLE, {kPool, kSub1, 0, kLanes, kJ, kObjects, kSub6, 0, kOverlay, kCursor});
    kit::plant32(kOverlay + 4, {kPsr});
}

using fake_calls::calls;
using fake_calls::call;
using fake_calls::log_of;
using fake_calls::count;
using fake_calls::arg;
inline void clear_calls() {
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
    kit::call_log().clear();
}



// Player p's result field.
inline uint32_t res(uint32_t p, uint32_t field) { return js_result(kPsr, p) + field; }

class JudgeTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

} // namespace jk
