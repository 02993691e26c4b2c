// Shared set-up of the gameplay scene's tests: the inline helpers real,
// firmware memset and memcpy real behind recording fakes, a small heap that
// knows its arenas (so a test can see what a play leaves behind), and a
// recording fake at every other neighbour the scene calls.
#pragma once

#include "frontend/overlay_internal.h"
#include "guest/play/scene/scene.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace sk {

// Runs the scene's routines through the dispatcher and logs the calls they make to their
// neighbours. setup empties the fakes, the log and the planted answers, registers the real tables,
// puts a logging fake at each address in kNeighbours and then installs the heap, whose fakes act
// on g_blocks and g_arenas. A test then plants a context or a scene, may fill g_answer and
// g_effect by address, makes its calls with call() and reads g_log through calls_to or order. All
// of this is global, so a test depends on setup having run before it.
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;
constexpr uint32_t kScene = 0x08800000;
constexpr uint32_t kHeapBase = 0x08A00000;

// One call to a fake as it stood on entry: eight argument registers, the float argument in f12 and
// the return address.
struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    float f12;
    uint32_t ra;
};

inline std::vector<Call> g_log;
inline std::map<uint32_t, uint32_t> g_answer;                // v0 of the fakes, by address
inline std::map<uint32_t, std::function<void(const Call&)>> g_effect; // side effects, by address

// The heap: blocks by address with their arena, and the arena stack.
struct Block {
    uint32_t size;
    uint32_t arena;
};
// A block stays here until it is deleted, so what is left after a play is what the play did not
// free.
inline std::map<uint32_t, Block> g_blocks;
inline std::vector<uint32_t> g_arenas;
inline uint32_t g_heap_next = kHeapBase;
inline int g_fail_alloc = -1; // the index of the allocation that returns 0, -1 = none
inline int g_allocs = 0;

// Returns copies in call order, so the result stays good when later calls grow g_log.
inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}
// Gives the called addresses in order, for comparing a whole sequence. The memset and memcpy calls
// are left out at every use, and skip names further addresses to leave out.
inline std::vector<uint32_t> order(std::initializer_list<uint32_t> skip = {}) {
    std::vector<uint32_t> out;
    for (const Call& c : g_log) {
        bool drop = c.addr == kMemsetNid || c.addr == kMemcpyNid;
        for (uint32_t s : skip) drop = drop || c.addr == s;
        if (!drop) out.push_back(c.addr);
    }
    return out;
}

// Has to run before clobber, which overwrites the argument registers read here.
inline void record(uint32_t addr) {
    Call c{addr, {}, psp_cpu.fpr[12], psp_cpu.gpr[PSP_RA]};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(c);
}

// Overwrites registers a callee need not keep with marked values whose low half is the register
// number, so code that counts on one of them surviving a call reads a recognisable wrong value. v0
// is left to the fakes.
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}

inline void answer(uint32_t addr) {
    kit::fake(addr, 0, [addr] {
        record(addr);
        // A copy, since an effect may add to g_log and so move its entries.
        const Call c = g_log.back();
        clobber();
        // The count comes first because indexing the map would add an empty entry, and calling an
        // empty std::function throws.
        if (g_effect.count(addr) && g_effect[addr]) g_effect[addr](c);
        // Read after the effect has run, so an effect can set the answer to its own call through
        // g_answer. The value stays for later calls until it is changed; without an entry the
        // answer is 0.
        psp_cpu.gpr[PSP_V0] = g_answer.count(addr) ? g_answer[addr] : 0;
    });
}

inline void install_heap() {
    kit::fake(sys::HEAP_ALLOC, 0, [] {
        record(sys::HEAP_ALLOC);
        const uint32_t size = psp_cpu.gpr[PSP_A1];
        clobber();
        // Counts from 0 and includes the failing call: with g_fail_alloc at 0 the first allocation
        // fails, and -1 matches none. A failed call is logged but makes no block.
        if (g_allocs++ == g_fail_alloc) {
            psp_cpu.gpr[PSP_V0] = 0;
            return;
        }
        const uint32_t p = g_heap_next;
        // The next block starts on a 32-byte boundary at least 32 bytes past the end of this one:
        // a size of 0x20 advances by 0x40, 0x21 by 0x60. Addresses are not reused after a delete,
        // so deleting a block twice fails the check in the delete fake.
        g_heap_next += (size + 0x3F) & ~0x1Fu;
        // The fill is not 0, so a field that the code leaves unset does not pass for a cleared
        // one.
        kit::fill(p, size, 0xA5);
        // The block belongs to the arena on top of the stack at this moment, or to 0 if the stack
        // is empty, wherever it is deleted later.
        g_blocks[p] = {size, g_arenas.empty() ? 0 : g_arenas.back()};
        psp_cpu.gpr[PSP_V0] = p;
    });
    kit::fake(sys::HEAP_DELETE, 0, [] {
        record(sys::HEAP_DELETE);
        const uint32_t p = psp_cpu.gpr[PSP_A1];
        if (p != 0) {
            EXPECT_EQ(g_blocks.erase(p), 1u) << "a block the heap did not give: " << std::hex << p;
        }
        clobber();
    });
    kit::fake(sys::HEAP_ENTER_ARENA, 0, [] {
        record(sys::HEAP_ENTER_ARENA);
        g_arenas.push_back(psp_cpu.gpr[PSP_A1] & 0xFFFF);
        clobber();
    });
    kit::fake(sys::HEAP_LEAVE_ARENA, 0, [] {
        record(sys::HEAP_LEAVE_ARENA);
        EXPECT_FALSE(g_arenas.empty());
        // EXPECT does not stop here, and popping an empty vector is undefined, so the stack is
        // looked at again.
        if (!g_arenas.empty()) g_arenas.pop_back();
        clobber();
    });
}

// Blocks still allocated in an arena.
inline size_t live_blocks(uint32_t arena) {
    size_t n = 0;
    for (const auto& [p, b] : g_blocks) n += b.arena == arena ? 1 : 0;
    return n;
}

// Every neighbour the scene reaches by address, as a recording fake.
constexpr uint32_t kNeighbours[] = {
    sys::RANDOM_RANGE, sys::RANDOM_RANGE_FLOAT, sys::FADE_IN, sys::FADE_OUT, ui_dialogs::MSG_DIALOG_STATUS,
    files_cache::PURGE,
    files_manager::STATUS_NOTE_MISSING, files_manager::IS_LISTED, audio_sound::SONG_FADE_OUT_STOP,
    multiplayer_adhoc::PLAYER_PRESENT, shell::CLEAR_POWER_EVENT, shell::REQUEST_SCENE,
    gfx_display::UNLINK_OBJECT, gfx_bundles::LAYER_TABLE_SETUP, gfx_bundles::LAYER_TABLE_RELEASE_ALL,
    gfx_bundles::LAYER_TABLE_LOAD_STEP, gfx_bundles::LAYER_TABLE_MOVE, SC_TIMING_INIT,
    play_context::TIMELINE_CTOR, play_context::TIMELINE_DELETE, play_draw::RENDERER_CTOR, play_draw::RENDERER_DELETE,
    play_draw::RENDERER_INIT, play_lanes::INIT,
    play_lanes::INSTALL_KEY_LAYOUTS, play_controller::OVERLAY_INIT, play_controller::SETTINGS_STORE,
    play_controller::CTOR, play_controller::DELETE, play_controller::INIT, play_flow_a::DRIVER,
    play_flow_a::LINK_CTOR, play_flow_a::LINK_DELETE, play_flow_a::LINK_INIT, play_flow_a::LINK_EVENT_UPDATE,
    play_flow_b::DRIVER, play_judge::SET_PLAYER_NAME_KEY, play_judge::FLOW_C_DRIVER,
    play_judge::JUDGE_CONTEXT_INIT, play_aux::PICTURE_PAIR_INIT, play_aux::LINK_HANDLE_CTOR,
    play_aux::LINK_HANDLE_DELETE, play_aux::LINK_HANDLE_INIT, play_aux::NUMBER_CONTEXT_INIT,
    play_aux::THEME_INIT, play_params::EXIT_MENU_CTOR, play_params::EXIT_MENU_DELETE, play_params::EXIT_MENU_INIT,
    play_params::EXIT_MENU_UPDATE, data_tables::OPEN_PLAY_FILES,
    data_tables::FINISH_PLAY_FILES, data_tables::RELEASE_PLAY_FILES, data_tables::REQUEST_PLAY_CACHED_FILES,
    data_tables::POLL_PLAY_CACHED_FILES, data_tables::RELEASE_PLAY_CACHED_FILES, data_tables::REQUEST_SLOT7_FILE,
    data_tables::POLL_SLOT7_FILE, data_tables::RELEASE_SLOT7_FILE, data_tables::REQUEST_SLOT6_FILE,
    data_tables::POLL_SLOT6_FILE, data_tables::RELEASE_SLOT6_FILE,
    data_tables::OPEN_ARCHIVE_SLOT, data_tables::ARCHIVE_SLOT_PENDING, data_tables::CLOSE_ARCHIVE_SLOTS,
    data_tables::QUERY_RECORD_SET, data_tables::RECORD_SET_HAS_KEY, data_tables::OPEN_PLAY_NAME_FILES,
    data_tables::FINISH_PLAY_NAME_FILES, data_tables::RELEASE_PLAY_NAME_FILES, data_tables::OPEN_PLAY_EXTRA_FILE,
    data_tables::POLL_PLAY_EXTRA_FILE, data_tables::RELEASE_PLAY_EXTRA_FILES, data_tables::SET_PLAYER_KEYS,
    data_tables::PLAYER_LINK_SLOT, data_progress::CLEAR_FLAG, data_progress::LOCAL_ENTRY, data_progress::STORED_ENTRY,
    data_progress::OPEN_NOTICE, data_progress::CLOSE_NOTICE,
};

// The front-end's visual-offset setting, put back after each case.
inline int32_t g_saved_offset = 0;

// Fresh memory, every fake and host-side state back to the start.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_answer.clear();
    g_effect.clear();
    g_blocks.clear();
    g_arenas.clear();
    g_heap_next = kHeapBase;
    g_fail_alloc = -1;
    g_allocs = 0;
    for (GuestTable t : {guest_inline_table(), guest_play_scene_table()}) {
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }
    for (uint32_t a : kNeighbours) answer(a);
    install_heap();
    kit::fake_array_construct();
    // The real routine takes its arguments from the registers, so this fake and the next one do
    // not clobber them.
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { record(kMemcpyNid); hle_KernelMemcpy(); });
    // Taken anew on each run of setup, so a test that changes the offset must not run setup again
    // before teardown, or the changed value would be the one put back.
    g_saved_offset = g_visual_offset_ms.load();
}
inline void teardown() { g_visual_offset_ms.store(g_saved_offset); }

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    // Distinct values, so a routine that swaps two of these registers or loses one fails the
    // comparison below. The snapshot must come after them.
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

// A derived SetUp has to call this one first, because it empties the fakes, answers and effects.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
    void TearDown() override { teardown(); }
};

// A PlayContext with its record, published at 0x199230.
constexpr uint32_t kContext = 0x08900000;
inline uint32_t record_addr() { return kContext + play_context::play_context::STATE; }
inline void publish_context() {
    kit::fill(kContext, play_context::play_context::SIZE, 0);
    psp_write32(play_context::globals::PLAY_CONTEXT_PTR, kContext);
}
// A scene whose record pointer names the published context's record.
inline void plant_scene(uint8_t mode = 0, uint8_t sub_mode = 0) {
    publish_context();
    kit::fill(kScene, GS_SIZE, 0);
    // The record lies inside the context, so its bytes are written after publish_context has
    // zeroed them.
    psp_write32(kScene + GS_RECORD, record_addr());
    psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, mode);
    psp_write8(record_addr() + play_context::play_state_record::SUB_STATE, sub_mode);
}

} // namespace sk
