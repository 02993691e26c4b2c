// Shared set-up of the layered scene's tests: fresh memory with the scene's
// table registered, the module's jump tables and comparator records planted
// in address order, firmware memset and the step-state setters real, a fake
// heap, progress flags, and a fake layer manager whose loading and part
// flags the tests flip.
#pragma once

#include "guest/register.h"
#include "guest/scenes/layered.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace lk {

// The fake heap of the recording kit starts at 0x09000000 and does not check its end, so a case
// can allocate 0x100000 bytes before blocks would run into the scene.
constexpr uint32_t kScene = 0x09100000;
constexpr uint32_t kRecords = 0x09200000;
// Objects from the fake layer manager are only numbers counted up from here. The fakes write
// nothing at those addresses and keep each object's flags in g_part_flags.
constexpr uint32_t kObjects = 0x09400000;
constexpr uint32_t kMemsetNid = 0xA089ECA4;
// Text lookups answer this mark plus the id asked for, so id 7 gives 0x0A000007 and a test can
// tell from a stored pointer which id was looked up.
constexpr uint32_t kLookupMark = 0x0A000000;

// Answers of the neighbours a test sets (0 when absent).
inline std::map<uint32_t, std::function<uint32_t(const rk::Call&)>> g_v0;
// Ids are compared by their low 16 bits, so entries must be below 0x10000 to be found.
inline std::set<uint32_t> g_flags;                // progress flags set
// Keyed by the manager's guest address, as passed in a0; mgr_layout(i) and mgr_iface(i) give those
// keys.
inline std::set<uint32_t> g_loading;              // managers still loading
inline std::map<uint32_t, uint32_t> g_current;    // current object of each manager
// The fakes use bit 0x8 for a part that loops and 0x2000 for one that has played to its end; a
// restart also sets the low two bits.
inline std::map<uint32_t, uint32_t> g_part_flags; // display flags of each object
inline uint32_t g_next_object = kObjects;

inline uint32_t mgr_layout(uint32_t i) { return kScene + LAY_LAYOUT_MGR + ui_layers::ui_layer_manager::SIZE * i; }
inline uint32_t mgr_iface(uint32_t i) { return kScene + LAY_IFACE_MGR + ui_layers::ui_layer_manager::SIZE * i; }
// sw, sh and sb read a word, a halfword and a byte of the scene at kScene; a scene built elsewhere
// has to be read directly.
inline uint32_t sw(uint32_t off) { return psp_read32(kScene + off); }
inline uint32_t sh(uint32_t off) { return psp_read16(kScene + off); }
inline uint32_t sb(uint32_t off) { return psp_read8(kScene + off); }

// Unlike the other kits, g_v0 holds functions here, so even a fixed answer is given as a function
// returning it.
inline void neighbour(uint32_t a) {
    rk::answer(a, [a](const rk::Call& c) {
        auto it = g_v0.find(a);
        return it == g_v0.end() ? 0u : it->second(c);
    });
}

// Every neighbour reached by address.
constexpr uint32_t kNeighbours[] = {
    sys::HEAP_DELETE, inlined::LAYERED_SCENE_RECORD_CTOR, crt::ARRAY_DESTROY, ui_layers::INIT,
    ui_layers::DESTROY, ui_layers::RELEASE,
    ui_layers::ALLOC_TABLES, ui_layers::UPDATE, ui_layers::DRAW, ui_layers::LOAD_BUNDLE_FROM,
    ui_layers::RESTART_CURRENT, ui_layers::SET_CURRENT_PRIORITY, ui_layers::SET_CURRENT_OPACITY,
    audio_sound::UPDATE_BANKS, audio_sound::BGM_RELEASE_BANK_SLOTS, audio_sound::BGM_REQUEST_BANK,
    data_tables::FINISH_TABLE132,
};

// The scene's code jumps through these tables in guest memory, so each entry must be the exact
// address of an arm in that code. Arms of equal length are computed: layout 0 goes to 0x2BD3C and
// layout 1 to 0x2BD78.
inline void plant_module() {
    for (uint32_t j = 0; j < LAY_LAYOUTS; ++j) {
        kit::plant32(LAY_LAYOUT_JUMPS + 4 * j, {0x2BD3C + 0x3C * j});
        kit::plant32(LAY_READY_JUMPS + 4 * j, {0x2D5FC + 0x34 * j});
    }
    const uint32_t sort_arms[7] = {0x2CD54, 0x2CD5C, 0x2CD64, 0x2CD6C, 0x2CD74, 0x2CD7C, 0x2CD84};
    const uint32_t column_arms[7] = {0x2CE04, 0x2CE0C, 0x2CE14, 0x2CE1C, 0x2CE24, 0x2CE2C, 0x2CE34};
    // These need a written list because their spacing is uneven: the first arm is 8 bytes long and
    // the following ones 12.
    const uint32_t id_arms[7] = {0x2CEC8, 0x2CED0, 0x2CEDC, 0x2CEE8, 0x2CEF4, 0x2CF00, 0x2CF0C};
    for (uint32_t g = 0; g < 7; ++g) {
        kit::plant32(LAY_KIND_JUMPS + 4 * g, {0x2C828 + 0x10 * g});
        kit::plant32(LAY_CAT_SORT_JUMPS + 4 * g, {sort_arms[g]});
        kit::plant32(LAY_CAT_COLUMN_JUMPS + 4 * g, {column_arms[g]});
        kit::plant32(LAY_CAT_ID_JUMPS + 4 * g, {id_arms[g]});
        kit::plant32(LAY_CAT_CURSOR_JUMPS + 4 * g, {0x2D070 + 8 * g});
        kit::plant32(LAY_CAT_CURSOR_END_JUMPS + 4 * g, {0x2D170 + 8 * g});
        // All seven kinds share one arm here.
        kit::plant32(LAY_KIND_CMP_JUMPS + 4 * g, {0x2E1B8});
    }
    // Mode 10 breaks ties; the others compare one word.
    for (uint32_t m = 0; m < 12; ++m) kit::plant32(LAY_MODE_JUMPS + 4 * m, {m == 4 ? 0x2E0B8u : 0x2E0BCu});
    // Each comparator record is two words with a code address in the second. The lists and the
    // initial record name the same address and differ in the first word.
    kit::plant32(LAY_CMP_LISTS, {0, 0x2E05C});
    kit::plant32(LAY_CMP_TABLE, {0, 0x2E160});
    kit::plant32(LAY_CMP_CATALOG, {0, 0x2E288});
    kit::plant32(LAY_CMP_INITIAL, {0x00050003, 0x2E05C});
}

inline void install_fakes() {
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    for (uint32_t a : kNeighbours) neighbour(a);
    // The gap is 0, so a 20-byte request advances the heap by 32. An allocation made outside any
    // arena is noted as 0xFFFF, which cannot be confused with the scene's own arena, 0x8001.
    rk::fake_heap({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, 0, 0xFFFF});
    // The step-state setters as they are, recorded.
    for (uint32_t a : {inlined::STEP1_SET, inlined::STEP5_SET}) {
        // The real function is fetched from the table before the fake takes its address; calling
        // through the address from inside the fake would enter the fake again.
        const psp_fn fn = kit::real_fn(guest_inline_table(), a);
        kit::fake(a, 0, [a, fn] {
            rk::record(a);
            fn();
        });
    }
    // Array construction: the element constructor once per element.
    kit::fake(crt::ARRAY_CONSTRUCT, 0, [] {
        rk::record(crt::ARRAY_CONSTRUCT);
        uint32_t* r = psp_cpu.gpr;
        // All arguments and ra are copied out first, because the constructor calls in the loop are
        // free to change those registers.
        const uint32_t base = r[PSP_A0], n = r[PSP_A1], size = r[PSP_A2], ctor = r[PSP_A3], ra = r[PSP_RA];
        // Elements are built in ascending order: base 0x1000, size 0x20 and count 3 construct
        // 0x1000, 0x1020 and 0x1040. A count of 0 constructs nothing and still returns the base.
        for (uint32_t i = 0; i < n; ++i) {
            r[PSP_A0] = base + size * i;
            psp_call_addr_at(ctor, 0xBFA40);
        }
        // The constructor calls overwrite ra, so the caller's value is put back before returning.
        r[PSP_RA] = ra;
        r[PSP_V0] = base;
    });
    // The first argument is ignored, and the id is cut to 16 bits: 0x10005 tests flag 5.
    rk::answer(data_progress::TEST_FLAG, [](const rk::Call& c) { return g_flags.count(c.args[1] & 0xFFFF) ? 1u : 0u; });
    rk::answer(data_progress::CLEAR_FLAG, [](const rk::Call& c) { g_flags.erase(c.args[1] & 0xFFFF); return 0u; });
    // Computes an address without reading memory. With a1 = 1 and a2 = 2 the entry lies 24 + 56 +
    // 16 = 96 bytes past a0 + 0x19AEC.
    rk::answer(data_progress::LOCAL_ENTRY,
               [](const rk::Call& c) { return c.args[0] + 0x19AEC + 24 + 56 * c.args[1] + 8 * c.args[2]; });
    // The table fakes read the database fields at each call, so a test may plant its records after
    // setup().
    rk::answer(data_tables::TABLE132_RECORDS, [](const rk::Call &) {
        return psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::T132);
    });
    // The count is a signed halfword, so a stored 0xFFFF is answered as -1.
    rk::answer(data_tables::TABLE132_COUNT, [](const rk::Call &) {
        return psp_s16(psp_read16(data_tables::globals::GAME_DATABASE + data_tables::game_database::T132_COUNT));
    });
    rk::answer(data_tables::SECOND_RECORDS, [](const rk::Call &) {
        return psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_RECORDS);
    });
    rk::answer(data_tables::ENTRY_TEXTS, [](const rk::Call& c) { return kLookupMark + c.args[1]; });
    // The layer manager: loading as the test says, objects with part flags.
    rk::answer(ui_layers::LOADING, [](const rk::Call& c) { return g_loading.count(c.args[0]) ? 1u : 0u; });
    // The new object becomes the manager's current one at once, replacing any other. Its flags
    // start at 0, so it is neither settled nor looping until a test or a restart changes them.
    rk::answer(ui_layers::CREATE_IN_LAYER, [](const rk::Call& c) {
        const uint32_t obj = g_next_object;
        g_next_object += 0x100;
        g_current[c.args[0]] = obj;
        g_part_flags[obj] = 0;
        return obj;
    });
    // Focusing object 0 leaves the manager with no current object, which then counts as settled.
    rk::answer(ui_layers::FOCUS, [](const rk::Call& c) { g_current[c.args[0]] = c.args[1]; return 0u; });
    // With no current object the manager answers done, not looping.
    rk::answer(ui_layers::CURRENT_SETTLED, [](const rk::Call& c) {
        const auto it = g_current.find(c.args[0]);
        // The conditional applies to the whole chain of ors. Flags 3 answer 0, while 0xB (looping)
        // and 0x2003 (ended) both answer 1.
        return it == g_current.end() || it->second == 0 || (g_part_flags[it->second] & 0x2008) ? 1u : 0u;
    });
    rk::answer(ui_layers::CURRENT_LOOPING, [](const rk::Call& c) {
        const auto it = g_current.find(c.args[0]);
        return it != g_current.end() && (g_part_flags[it->second] & 0x8) ? 1u : 0u;
    });
    // The flags are replaced, not added to, so an earlier 0x2000 is lost and a finished part
    // counts as playing again. A non-zero a2 asks for looping and gives 0xB, otherwise 3.
    rk::answer(ui_layers::RESTART_CURRENT_ANIMATION_ID, [](const rk::Call& c) {
        g_part_flags[g_current[c.args[0]]] = 3 | (c.args[2] ? 0x8 : 0);
        return 0u;
    });
    // The key is stored in the manager's guest memory, so a direct read of the field sees it.
    rk::answer(ui_layers::SET_FLOW_KEY, [](const rk::Call& c) {
        psp_write32(c.args[0] + ui_layers::ui_layer_manager::FLOW_KEY, c.args[1]);
        return 0u;
    });
}

// A part that does not repeat plays to its end.
inline void end_part(uint32_t obj) { g_part_flags[obj] |= 0x2000; }

// The maps are emptied and the object counter rewound before the fakes go in, so object addresses
// repeat from test to test, with the first object at kObjects.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    rk::g_log.clear();
    rk::heap_reset();
    g_v0.clear();
    g_flags.clear();
    g_loading.clear();
    g_current.clear();
    g_part_flags.clear();
    g_next_object = kObjects;
    const GuestTable t = register_scenes_layered_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    plant_module();
    // The arena and vtable writes must follow this fill, which would otherwise erase them.
    kit::fill(kScene, LAY_SIZE, 0);
    psp_write16(kScene + LAY_ARENA, 0x8001);
    psp_write32(kScene + shell::scene::VTABLE, LAY_VT_HUB);
}

// A fake over one of the directory's own functions, for one case.
inline void fake_own(uint32_t a) { neighbour(a); }

// Keeps log order and repeats: a log of A, B, A, C with A and C asked for gives A, A, C. List each
// address once, since a duplicate would add its calls twice.
inline std::vector<uint32_t> seen(std::initializer_list<uint32_t> only) {
    std::vector<uint32_t> out;
    for (const rk::Call& c : rk::g_log)
        for (uint32_t a : only)
            if (c.addr == a) out.push_back(c.addr);
    return out;
}
// A delete of a null pointer is logged but releases nothing, so only calls with a non-zero a1
// count.
inline size_t frees() {
    size_t n = 0;
    for (const rk::Call& c : rk::calls_to(sys::HEAP_DELETE)) n += c.args[1] != 0;
    return n;
}
// Requests are recorded before g_alloc_ok can refuse them, so refused ones count too. The size of
// rk::g_alloc_arenas gives the number granted, which is the one to compare with frees().
inline size_t allocs() { return rk::calls_to(sys::HEAP_ALLOC).size(); }

struct Fixture : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace lk
