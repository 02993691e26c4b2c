// Shared set-up of the list pages' tests: the pages' own table with the
// inline helpers and the run-time library real (its formatter recorded),
// memset and memcpy real
// behind recording fakes, a recording fake at every other neighbour
// answering from a per-case table, a pages object in guest memory and a
// current scene with an item-choice table whose entries the case plants.
#pragma once

#include "guest/menus/screen6/pages.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "guest/menus/menu_real_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace pk {

// The log stores these ids in the address field for the two firmware routines, which is how
// order() recognises and drops them.
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;
constexpr uint32_t kObj = 0x08800000;     // the pages object
constexpr uint32_t kMgr = 0x08810000;     // its UiLayerManager
constexpr uint32_t kScene = 0x08820000;   // the current scene
constexpr uint32_t kTable = 0x08830000;   // its item-choice table
constexpr uint32_t kEntries = 0x08840000; // planted choice entries, 16 bytes each
// The pool has 0x10000 bytes before the scene's vtable, so entry numbers must stay below 1024; a
// larger n would write a definition over kSceneVt.
constexpr uint32_t kDefs = 0x08850000;    // their definitions, 64 bytes each
constexpr uint32_t kSceneVt = 0x08860000;
// A call target, not a block of memory: setup() plants it in the scene's vtable, and its place in
// kNeighbours gives it a recording fake.
constexpr uint32_t kSceneEntry6 = 0x00001230; // the scene's entry 6, faked
constexpr uint32_t kElem = 0x0A000000;        // elements the fake creation makes

// Per-case answers by address: a fixed result here, or a function in g_fn when the result depends
// on the arguments. If an address is in both maps, g_fn wins.
inline std::map<uint32_t, uint32_t> g_v0;
inline std::map<uint32_t, std::function<uint32_t(const rk::Call&)>> g_fn;

constexpr uint32_t kNeighbours[] = {
    sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, files_manager::OPEN_PATH,
    files_manager::OPEN_MEMBER, scenes::CATALOG_COLUMN_SEARCH, scenes::CATALOG_FIND_ID,
    scenes::CATALOG_ENTRY_AT, scenes::CATALOG_ENTRY_AT_OR_NONE, ui_layers::SET_FLOW_KEY, ui_layers::LOAD_BUNDLE_FROM,
    ui_layers::LAYER_LOADING, ui_layers::CREATE_IN_LAYER, ui_layers::FOCUS,
    ui_layers::RESTART_CURRENT, ui_layers::SET_CURRENT_PRIORITY, ui_layers::SET_CURRENT_SHOWN,
    ui_layers::DESTROY_OBJECT, ui_layers::SET_CURRENT_OFFSET, ui_layers::CURRENT_POSITION, ui_layers::SET_CURRENT_SCALE,

    ui_layers::SET_LAYER_RECT, ui_layers::RESTART_CURRENT_ANIMATION_ID, ui_layers::RESTART_CURRENT_FRAME_GROUP,
    data_progress::PROGRESS_RECORD, multiplayer_view::BOARD_CONSTRUCT, multiplayer_view::BOARD_DELETE,
    multiplayer_view::BOARD_FILL, multiplayer_view::BOARD_ITEM_FACING, multiplayer_view::BOARD_ITEM_FACING_LARGE,
    multiplayer_view::BOARD_DRAW_ITEM18, multiplayer_view::BOARD_DRAW_ITEM19, multiplayer_view::BOARD_DRAW_ITEM20,
    multiplayer_view::BOARD_DRAW_ITEM21,
    multiplayer_view::BOARD_DRAW_ITEM22, multiplayer_view::BOARD_DRAW_ITEM24, multiplayer_view::BOARD_LOAD_STEP,
    multiplayer_view::BOARD_ID_LISTED, kSceneEntry6,
};

// The maps are searched at the time of the call, so a case can change an answer after setup() has
// run. An address in neither map answers 0. The choice lookups and the element creation already
// have a g_fn entry, so a case must replace or erase that entry; a value in g_v0 alone would not
// be reached.
inline void fake_neighbour(uint32_t addr) {
    rk::answer(addr, [addr](const rk::Call& c) -> uint32_t {
        if (auto it = g_fn.find(addr); it != g_fn.end()) return it->second(c);
        if (auto it = g_v0.find(addr); it != g_v0.end()) return it->second;
        return 0;
    });
}

// The calls a case made, without the firmware memory routines.
inline std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    for (const rk::Call& c : rk::g_log)
        if (c.addr != kMemsetNid && c.addr != kMemcpyNid) out.push_back(c.addr);
    return out;
}
// Unlike order(), these can also report memset and memcpy, when given their ids.
inline std::vector<rk::Call> calls(uint32_t addr) { return rk::calls_to(addr); }
inline size_t count(uint32_t addr) { return rk::calls_to(addr).size(); }

// ---- the choice table -------------------------------------------------------
// Entry n of the planted pool: definition with choice value `value`, no
// element, layer `layer`.
inline uint32_t entry(uint32_t n) { return kEntries + 16 * n; }
// plant_entry(2, 7) returns 0x08840020, whose first word points to a definition at 0x08850080
// holding 0, 7 and 1007. The third word differs from the second so that a search in the wrong
// column does not match by accident. Planting does not list the entry: the case must also push the
// returned address onto g_lists.
inline uint32_t plant_entry(uint32_t n, uint32_t value, uint32_t element = 0, uint32_t layer = 0) {
    const uint32_t e = entry(n), d = kDefs + 64 * n;
    kit::plant32(d, {0, value, value + 1000});
    kit::plant32(e, {d, element, 1});
    psp_write16(e + scenes::catalog_entry::LAYER, layer);
    return e;
}
// Lists of entries per item, answered by the fakes of the choice lookups.
inline std::vector<uint32_t> g_lists[7];
// Writes the count in the guest table, which is separate from the size of g_lists; neither follows
// the other, so a case that needs both must set both. The count is kept as 16 bits, so -1 is
// stored as 0xFFFF.
inline void set_count(uint32_t item, int32_t n) {
    psp_write16(kTable + scenes::item_catalog::LISTED + 2 * item, (uint32_t)n);
}

inline uint32_t choice_value(uint32_t e) { return psp_read32(psp_read32(e) + 4); }

// Fakes of the item-choice accessors over g_lists, as the layered scene
// answers them (no table: 0).
inline void fake_choices() {
    // Positions wrap both ways; the remainder is taken twice because % keeps the sign of a
    // negative position. With `none` the list gains one last position that answers 0. For two
    // entries, position -1 gives the second entry without `none`, but with it becomes 2 of 3 and
    // answers 0. An empty list returns before the division.
    auto wrap = [](uint32_t item, int32_t pos, bool none) -> uint32_t {
        if (pg_choice_table() == 0 || item >= 7) return 0;
        const int32_t n = (int32_t)g_lists[item].size() + (none ? 1 : 0);
        if (n == 0) return 0;
        pos = ((pos % n) + n) % n;
        if (none && pos == n - 1) return 0;
        return g_lists[item][(size_t)pos];
    };
    // The helper is captured by copy because the stored functions outlive this call.
    g_fn[scenes::CATALOG_ENTRY_AT] = [wrap](const rk::Call& c) { return wrap(c.args[1], (int32_t)c.args[2], false); };
    g_fn[scenes::CATALOG_ENTRY_AT_OR_NONE] = [wrap](const rk::Call& c) { return wrap(c.args[1], (int32_t)c.args[2], true); };
    // The column is a word index into the definition, so column 1 holds the choice value and
    // column 2 that value plus 1000. The result is a position, and a miss answers 0 just like a
    // match on the first entry.
    g_fn[scenes::CATALOG_COLUMN_SEARCH] = [](const rk::Call& c) -> uint32_t {
        if (pg_choice_table() == 0 || c.args[1] >= 7) return 0;
        const auto& l = g_lists[c.args[1]];
        for (size_t i = 0; i < l.size(); ++i)
            if (psp_read32(psp_read32(l[i]) + 4 * c.args[2]) == c.args[3]) return (uint32_t)i;
        return 0;
    };
    // Searches by the element word of the entry, with 0 meaning no element and never found. Items
    // 3 and 4 are searched as one pool, list 3 first, whichever of the two was asked for, so an
    // entry listed under 4 is also found through 3.
    g_fn[scenes::CATALOG_FIND_ID] = [](const rk::Call& c) -> uint32_t {
        if (c.args[2] == 0 || c.args[1] >= 7 || pg_choice_table() == 0) return 0;
        std::vector<uint32_t> items = {c.args[1]};
        if (c.args[1] == 3 || c.args[1] == 4) items = {3, 4};
        for (uint32_t it : items)
            for (uint32_t e : g_lists[it])
                if (psp_read32(e + 4) == c.args[2]) return e;
        return 0;
    };
}

// The module's jump tables, in the arm order of the pages.
inline void plant_tables() {
    const uint32_t commit[7] = {0xAD01C, 0xAD028, 0xAD034, 0xAD03C, 0xAD054, 0xAD06C, 0xAD074};
    for (uint32_t p = 0; p < 7; ++p) kit::plant32(0xF07A0u + 4 * p, {commit[p]});
    const uint32_t release[7] = {0xAC064, 0xAC070, 0xAC07C, 0xAC084, 0xAC09C, 0xAC0B4, 0xAC0BC};
    for (uint32_t p = 0; p < 7; ++p) kit::plant32(0xF0760u + 4 * p, {release[p]});
    const uint32_t display[7] = {0xACA60, 0xACA6C, 0xACA78, 0xACA84, 0xACA9C, 0xACAB4, 0xACAC0};
    for (uint32_t p = 0; p < 7; ++p) kit::plant32(0xF0780u + 4 * p, {display[p]});
    const uint32_t names[7] = {0xADAC4, 0xADAD0, 0xADADC, 0xADAE8, 0xADAF4, 0xADB00, 0xADB0C};
    for (uint32_t p = 0; p < 7; ++p) kit::plant32(0xF08C0u + 4 * p, {names[p]});
    const uint32_t formats[7] = {0xADE30, 0xADE48, 0xADE60, 0xADE78, 0xADE90, 0xADEA8, 0xADEC0};
    for (uint32_t p = 0; p < 7; ++p) kit::plant32(0xF0960u + 4 * p, {formats[p]});
    const uint32_t handlers[8] = {0xAE468, 0xAE440, 0xAE47C, 0xAE490, 0xAE4A4, 0xAE4D4, 0xAE454, 0xAE4B8};
    for (uint32_t i = 0; i < 8; ++i) kit::plant32(0xF0980u + 4 * i, {handlers[i]});
    // Rows: 0 item 5, 1..17 items 3/4, 18..24 flags, 25..30 item 6, 31 item 2.
    for (uint32_t i = 0; i < 32; ++i) {
        // These defaults serve rows 18 to 24, and the branches below replace them for the other
        // rows. The three tables are indexed by the same row number, so the arms of a row must be
        // changed together.
        uint32_t readback = 0xAD370, rebuild = 0xAD7BC, node = 0xADC70;
        if (i == 0) readback = 0xAD2A4, rebuild = 0xAD714, node = 0xADC24;
        else if (i <= 17) readback = 0xAD2D8, rebuild = 0xAD720, node = 0xADC30;
        else if (i >= 25 && i <= 30) {
            // The six rows of item 6 share their readback and node arms, but each has its own
            // rebuild arm: row 25 takes the first value and row 30 the last.
            static constexpr uint32_t k6[6] = {0xAD7A0, 0xAD790, 0xAD778, 0xAD760, 0xAD748, 0xAD73C};
            readback = 0xAD30C, rebuild = k6[i - 25], node = 0xADC4C;
        } else if (i == 31) readback = 0xAD340, rebuild = 0xAD7B0, node = 0xADC68;
        // Each of these tables takes 32 words, 0x80 bytes, and ends exactly where another planted
        // table begins, so one more row would overwrite its neighbour's first entry.
        kit::plant32(0xF07C0u + 4 * i, {readback});
        kit::plant32(0xF0840u + 4 * i, {rebuild});
        kit::plant32(0xF08E0u + 4 * i, {node});
    }
    // The base is the class address that setup() stores in the pages object, so the two must stay
    // equal for calls through the object's class to find this entry.
    kit::plant32(0xF72D0u + multiplayer_view::record_board::VT_PART_NAMES, {0, 0xADA9C});
}

inline void setup() {
    kit::setup();
    kit::retire_fakes();
    rk::g_log.clear();
    // These maps live as long as the test program, so answers left by one case would reach the
    // next. Clearing has to come before the choice and creation fakes are installed below, as it
    // would remove them too.
    g_v0.clear();
    g_fn.clear();
    for (auto& l : g_lists) l.clear();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_menus_screen6_pages_table()}) {
        // A failed assertion leaves setup() early, and because it runs inside the fixture's SetUp,
        // the test body is then skipped rather than run on a half-built guest.
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }
    for (uint32_t a : kNeighbours) fake_neighbour(a);
    mrk::real_formatters();
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    rk::real_nid(kMemcpyNid, hle_KernelMemcpy);
    fake_choices();
    // Element creation hands out fresh elements.
    g_fn[ui_layers::CREATE_IN_LAYER] = [n = 0u](const rk::Call&) mutable { return kElem + 0x100 * ++n; };
    kit::plant32(shell::globals::CURRENT_SCENE, {kScene});
    kit::plant32(kScene + shell::scene::VTABLE, {kSceneVt});
    kit::plant32(kSceneVt + shell::scene::VT_PACKAGE, {0, kSceneEntry6});
    kit::plant32(kScene + scenes::layered_scene::CATALOG, {kTable});
    plant_tables();
    // The object is zeroed before its fields are written; the other way round would wipe the
    // manager, the class and the scales.
    kit::fill(kObj, PG_SIZE, 0);
    psp_write32(kObj + multiplayer_view::record_board::MANAGER, kMgr);
    psp_write32(kObj + multiplayer_view::record_board::CLASS, 0xF72D0u);
    psp_write16(kMgr + ui_layers::ui_layer_manager::LAYER_COUNT, 260);
    // The zero fill leaves both scales at 0, so they are set to 1 to keep scaled values unchanged.
    psp_write_f32(kObj + multiplayer_view::record_board::SCALE_X, 1.0f);
    psp_write_f32(kObj + multiplayer_view::record_board::SCALE_Y, 1.0f);
}

inline uint32_t rd(uint32_t off) { return psp_read32(kObj + off); }
inline void wr(uint32_t off, uint32_t v) { psp_write32(kObj + off, v); }
inline uint32_t row_slot(uint32_t i) { return rd(multiplayer_view::record_board::HANDLES + 4 * i); }
inline uint32_t col_slot(uint32_t k) { return rd(multiplayer_view::record_board::ROOTS + 4 * k); }
// Gives an offset inside the pages object, as line6() does, so callers add kObj; board_row() below
// already returns a full guest address.
inline uint32_t line34(uint32_t j) { return PG_LINES34 + RB_SIZE * j; }
inline uint32_t line6(uint32_t j) { return PG_LINES6 + RB_SIZE * j; }
inline uint32_t board_row(uint32_t i) {
    return kObj + multiplayer_view::record_board::ITEMS + multiplayer_view::board_item::SIZE * i;
}
inline void bind_lines() {
    for (uint32_t j = 0; j < 17; ++j) psp_write16(kObj + line34(j) + RB_SLOT, j + 1);
    for (uint32_t j = 0; j < 6; ++j) psp_write16(kObj + line6(j) + RB_SLOT, 25 + j);
    psp_write16(kObj + PG_BIND_P0 + RB_SLOT, 1);
    psp_write16(kObj + PG_BIND_P1 + RB_SLOT, 0);
    psp_write16(kObj + PG_BIND_P2 + RB_SLOT, 31);
    psp_write16(kObj + PG_BIND_P5 + RB_SLOT, 0);
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

} // namespace pk
