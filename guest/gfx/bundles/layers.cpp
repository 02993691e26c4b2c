// The layer table of the play screens: forty layers with at most one bundle
// each and the two pools of display objects and element instances; its
// walks over the layers, the event entry whose cases the game's data names,
// the placement of display objects on a layer, and the three factories
// that put a new bundle on a layer and start its load.
//
// Frames: construction pushes 16 bytes with s0 (the table) at sp+0 and ra
// at sp+4, which its slot-clearing tail pops. The layer walks (clear,
// update, draw, load step) keep s0 (table), s1 (layer) and s2 (busy, for the
// load step) at sp+0..sp+8 and ra at sp+12 in 16 bytes; their loop heads
// resume from them. The event dispatch pushes 16 bytes with ra at sp+12;
// every case leaves through an exit that pops it.
#include "guest/gfx/bundles/bundles.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

void psp_func_00069210(); void psp_func_00069298(); void psp_func_00069358(); void psp_func_000693B4();
void psp_func_00069A00(); void psp_func_000699DC();

// ---- construction and destruction ----------------------------------------------------

// layer_table_construct: v0 = a0.
void psp_func_000691C8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t table = r[PSP_S0];
    if (psp_call_ret(
            crt::ARRAY_CONSTRUCT, 0x000691CC,
            {table + LT_POOL_A, LT_POOL_A_COUNT, gfx_display::display_object::SIZE, inlined::DISPLAY_OBJECT_CTOR, 0}))
        return;
    psp_write32(table + LT_ROVER_A, 0);
    psp_write32(table + LT_ROVER_B, 0);
    psp_func_00069210();
}
void psp_func_00069210() {
    uint32_t* r = psp_cpu.gpr;
    for (uint32_t i = 0; i < LT_LAYERS; ++i) psp_write32(r[PSP_S0] + 4 * i, 0);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// layer_table_destroy: a0 table or 0, a1 flags.
void psp_func_00069240() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (r[PSP_A0] != 0 && (r[PSP_A1] & 1)) {
        if (psp_call_ret(sys::HEAP_DELETE, 0x00069244, {sys::globals::HEAP, r[PSP_A0]})) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

// layer_table_setup and layer_table_event_noop do nothing.
void psp_func_00069270() { psp_return(); }
void psp_func_00069334() { psp_return(); }

// ---- walks over the layers -----------------------------------------------------------

namespace {

enum class Walk { clear, update, draw, load };

struct LayerWalk {
    uint32_t start, loop;
    Walk kind;
};
constexpr LayerWalk k_clear = {0x00069278, 0x00069298, Walk::clear};
constexpr LayerWalk k_update = {0x0006933C, 0x00069358, Walk::update};
constexpr LayerWalk k_draw = {0x00069398, 0x000693B4, Walk::draw};
constexpr LayerWalk k_load = {0x000699DC, 0x00069A00, Walk::load};

// Layers 6 to 10 load without uploading their graphics.
constexpr uint32_t upload_flag(uint32_t layer) { return layer >= 6 && layer <= 10 ? 0 : 1; }

void walk(const LayerWalk& w, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == w.start) {
        psp_frame_enter(16, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
        r[PSP_S2] = 0;
    } else if (entry != w.loop) {
        psp_unresumable_entry(entry);
    }
    const uint32_t ret = w.loop + 4;
    while (r[PSP_S1] < LT_LAYERS) {
        const uint32_t slot = r[PSP_S0] + 4 * r[PSP_S1];
        const uint32_t b = psp_read32(slot);
        if (b != 0) {
            switch (w.kind) {
            case Walk::clear:
                if (psp_call_ret(gfx_display::CLEAR_LIST, ret, {b})) return;
                if (psp_call_fn_ret(psp_func_000644FC, ret + 4, {b})) return;
                if (psp_read32(slot) != 0) {
                    if (psp_call_fn_ret(psp_func_00063A98, ret + 8, {psp_read32(slot), 3})) return;
                }
                psp_write32(slot, 0);
                break;
            case Walk::update:
                if (psp_call_fn_ret(psp_func_000641C0, ret, {b})) return;
                break;
            case Walk::draw:
                if (psp_call_fn_ret(psp_func_000641DC, ret, {b})) return;
                break;
            case Walk::load: {
                const uint32_t flag = upload_flag(r[PSP_S1]);
                if (psp_call_fn_ret(psp_func_000641F8, ret, {b, flag, flag})) return;
                if (psp_v0() == 0) r[PSP_S2] = 1;
                break;
            }
            }
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_S2];
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

// A call of the layer walk and back.
void forward(psp_fn fn, uint32_t ret) {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_ret(fn, ret)) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

} // namespace

void psp_func_00069278() { walk(k_clear, 0x00069278); }
void psp_func_00069298() { walk(k_clear, 0x00069298); }
void psp_func_000692FC() { forward(psp_func_00069278, 0x00069300); }
void psp_func_00069318() { forward(psp_func_00069278, 0x0006931C); }
void psp_func_0006933C() { walk(k_update, 0x0006933C); }
void psp_func_00069358() { walk(k_update, 0x00069358); }
void psp_func_00069398() { walk(k_draw, 0x00069398); }
void psp_func_000693B4() { walk(k_draw, 0x000693B4); }
void psp_func_000699DC() { walk(k_load, 0x000699DC); }
void psp_func_00069A00() { walk(k_load, 0x00069A00); }

// ---- events --------------------------------------------------------------------------

// layer_table_event_dispatch: a0 table, a1 event; the game's event table
// names the case that runs.
void psp_func_000693F4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 12);
    if (r[PSP_A1] >= LT_EVENTS) {
        psp_func_00069464();
        return;
    }
    psp_dispatch(psp_read32(BD_EVENT_TABLE + 4 * r[PSP_A1]));
}

// The exits: ra back from the dispatch frame, which they pop.
void psp_func_00069428() {
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}
void psp_func_0006943C() { psp_func_00069428(); }
void psp_func_00069464() { psp_func_00069428(); }

// The cases.
void psp_func_00069420() {
    if (psp_call_fn_ret(psp_func_00069318, 0x00069428)) return;
    psp_func_00069428();
}
void psp_func_00069434() {
    if (psp_call_fn_ret(psp_func_00069334, 0x0006943C)) return;
    psp_func_0006943C();
}
void psp_func_00069448() {
    if (psp_call_fn_ret(psp_func_0006933C, 0x0006944C)) return;
    psp_func_00069428();
}
void psp_func_0006945C() {
    if (psp_call_fn_ret(psp_func_00069398, 0x00069464)) return;
    psp_func_00069464();
}

// layer_table_event: a0 table, a1 event.
void psp_func_00069470() { forward(psp_func_000693F4, 0x00069474); }

// ---- placement -----------------------------------------------------------------------

// layer_table_move: a0 table, a1 object or 0, a2 layer, a3 animation,
// t0 priority, t1 width scale, t2 height scale; v0 = the object now on the
// layer, 0 when none could be placed.
void psp_func_00069A78() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t table = r[PSP_A0], object = r[PSP_A1], layer = r[PSP_A2] & 0xFF;
    const uint32_t anim = r[PSP_A3], priority = r[PSP_T0], wscale = r[PSP_T1], hscale = r[PSP_T2];
    uint32_t bundle = 0;
    if (layer >= LT_LAYERS) bd_refuse(BD_REFUSE_LAYER, table, layer);
    else bundle = psp_read32(table + 4 * layer);
    uint32_t placed = 0;
    if (bundle == 0) {
        bd_refuse(BD_REFUSE_MOVE, table, layer);
    } else {
        if (object != 0) {
            const uint32_t from = psp_read32(table + 4 * psp_read8(object + gfx_display::display_object::LT_LAYER));
            if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x00069A7C, {from, object})) return;
        }
        if (psp_call_ret(gfx_display::CREATE_SCALED_OBJECT, 0x00069A80,
                         {bundle, object, anim, wscale, hscale, priority})) return;
        placed = psp_v0();
        if (placed == 0) bd_refuse(BD_REFUSE_MOVE, table, layer);
        else
            psp_write8(placed + gfx_display::display_object::LT_LAYER, (uint8_t)layer);
    }
    r[PSP_V0] = placed;
    r[PSP_RA] = ra;
    psp_return();
}

// layer_table_static_init
void psp_func_00069C10() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (psp_call_fn_ret(psp_func_000691C8, 0x00069C14, {LT_TABLE})) return;
    if (psp_call_ret(crt::REGISTER_STATIC_DTOR, 0x00069C18, {BD_LAYER_DTOR_RECORD})) return;
    r[PSP_RA] = ra;
    psp_return();
}

// ---- factories -----------------------------------------------------------------------

namespace {

// The bundle on the layer is released and deleted and a new one takes its
// place; false when an unwind passed through. *bundle = 0 when the heap
// had no room.
bool replace_bundle(uint32_t table, uint32_t layer, uint32_t ret, uint32_t* bundle) {
    if (layer >= LT_LAYERS) {
        // The slot would lie in the display-object pool.
        bd_refuse(BD_REFUSE_LAYER, table, layer);
        *bundle = 0;
        return true;
    }
    const uint32_t slot = table + 4 * layer;
    const uint32_t old = psp_read32(slot);
    if (old != 0) {
        if (psp_call_ret(gfx_display::CLEAR_LIST, ret, {old})) return false;
        if (psp_call_fn_ret(psp_func_000644FC, ret + 4, {old})) return false;
        if (psp_read32(slot) != 0) {
            if (psp_call_fn_ret(psp_func_00063A98, ret + 8, {psp_read32(slot), 3})) return false;
        }
        psp_write32(slot, 0);
    }
    if (psp_call_ret(sys::HEAP_ENTER_ARENA, ret + 12, {sys::globals::HEAP, BD_ARENA_BUNDLES})) return false;
    if (psp_call_ret(sys::HEAP_ALLOC, ret + 16, {sys::globals::HEAP, GB_SIZE, 0})) return false;
    const uint32_t block = psp_v0();
    if (block != 0) {
        if (psp_call_fn_ret(psp_func_00063A30, ret + 20, {block})) return false;
    } else {
        bd_refuse(BD_REFUSE_BUNDLE, table, layer);
    }
    psp_write32(slot, block);
    if (psp_call_ret(sys::HEAP_LEAVE_ARENA, ret + 24, {sys::globals::HEAP})) return false;
    *bundle = block;
    return true;
}

void finish(uint32_t ra, uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// Archive group of bundle_create's layers.
uint32_t create_group(uint32_t layer) {
    if (layer <= 3 || (layer >= 37 && layer <= 39)) return 2;
    if (layer == 4 || layer == 5 || (layer >= 11 && layer <= 36)) return 3;
    if (layer >= 6 && layer <= 10) return 4;
    return 0;
}

} // namespace

// bundle_create_pair: a1 name, a2 layer, a3 archive key or 0.
void psp_func_0006948C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t name = r[PSP_A1], layer = r[PSP_A2] & 0xFF, archive = r[PSP_A3];
    uint32_t b = 0;
    if (!replace_bundle(r[PSP_A0], layer, 0x00069490, &b)) return;
    if (b == 0) { finish(ra, 0); return; }
    if (archive != 0) {
        if (psp_call_fn_ret(psp_func_00063BF0, 0x000694AC,
                            {b, archive, name, 0, BD_ARENA_CURRENT, BD_ARENA_CURRENT}))
            return;
    } else {
        if (psp_call_fn_ret(psp_func_00063AEC, 0x000694B0, {b, name, 0, BD_ARENA_CURRENT, BD_ARENA_CURRENT})) return;
    }
    finish(ra, psp_v0());
}

// bundle_create: a1 member name, a2 layer.
void psp_func_000695A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t table = r[PSP_A0], name = r[PSP_A1], layer = r[PSP_A2] & 0xFF;
    if (psp_call_ret(data_tables::PLAY_FILE_SLOT, 0x000695A8,
                     {data_tables::globals::GAME_DATABASE, create_group(layer)}))
        return;
    const uint32_t archive = psp_v0();
    uint32_t b = 0;
    if (!replace_bundle(table, layer, 0x000695AC, &b)) return;
    if (b == 0) { finish(ra, 0); return; }
    if (psp_call_fn_ret(psp_func_00063BF0, 0x000695C8,
                        {b, archive, name, 0, BD_ARENA_REQUESTS, BD_ARENA_BUNDLES}))
        return;
    finish(ra, psp_v0());
}

namespace {

// 1 when the key stands in column 2 or 3 of the database's records.
bool special_key(uint32_t key, uint32_t ret, bool* special) {
    if (psp_call_ret(data_tables::RECORD_SET_HAS_KEY, ret, {data_tables::globals::GAME_DATABASE, 2, key})) return false;
    if (psp_v0() == 0) {
        if (psp_call_ret(data_tables::RECORD_SET_HAS_KEY, ret + 4, {data_tables::globals::GAME_DATABASE, 3, key}))
            return false;
    }
    *special = psp_v0() != 0;
    return true;
}

} // namespace

// bundle_create_by_key: a1 data key, a2 layer.
void psp_func_00069728() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t table = r[PSP_A0], key = r[PSP_A1], layer = r[PSP_A2] & 0xFF;
    const uint32_t group = layer >= 6 && layer <= 10 ? 4 : 0;
    bool special = false;
    if (!special_key(key, 0x0006972C, &special)) return;
    uint32_t archive = 0, name = 0;
    if (!special) {
        if (psp_call_ret(data_tables::PLAY_FILE_SLOT, 0x00069734, {data_tables::globals::GAME_DATABASE, group})) return;
        archive = psp_v0();
        if (psp_call_ret(data_tables::TABLE26_TEXT, 0x00069738, {data_tables::globals::GAME_DATABASE, key})) return;
        name = psp_v0();
    }
    uint32_t b = 0;
    if (!replace_bundle(table, layer, 0x0006973C, &b)) return;
    if (b == 0) { finish(ra, 0); return; }
    if (layer == 6 || layer == 7) {
        bool again = false;
        if (!special_key(key, 0x00069758, &again)) return;
        if (again) {
            archive = psp_read32(
                data_tables::globals::GAME_DATABASE +
                (layer == 6 ? data_tables::game_database::SLOT_KEYS : data_tables::game_database::SLOT1_KEY));
            if (psp_call_ret(data_tables::PLAY_NAME, 0x00069760,
                             {data_tables::globals::GAME_DATABASE, layer == 6 ? 0u : 1u, key}))
                return;
            name = psp_v0();
            if (psp_call_fn_ret(psp_func_00063E34, 0x00069764,
                                {b, archive, name, 0, BD_ARENA_REQUESTS, BD_ARENA_BUNDLES}))
                return;
            finish(ra, psp_v0());
            return;
        }
    }
    // A special key on another layer has neither archive nor name: the load
    // opens nothing and ends as a missing package.
    if (psp_call_fn_ret(psp_func_00063BF0, 0x00069768, {b, archive, name, 0, BD_ARENA_REQUESTS, BD_ARENA_BUNDLES}))
        return;
    finish(ra, psp_v0());
}
