// Loading a party map: the loader creates the four picture bundles, opens
// the object and event table files and resets the tile window; the build
// step keeps the loads going once per frame and, when everything is in,
// points the map object at its grid record, finds the start tile, fetches
// the event table and sets up the event object slots.
#include "guest/partymap/view/view.h"
#include "guest/register.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/system/exports.h"

using namespace mv;

namespace {

uint32_t g_refused[BGUARD_COUNT];
uint32_t g_table, g_table_length; // the event table the build fetched, and its file's length
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
    g_table = g_table_length = 0;
});

// The party map number as an index of the six grid records.
uint32_t map_number(uint32_t n) {
    if (n < MAP_COUNT) return n;
    build_guard(BGUARD_MAP_NUMBER, "a map number past the six maps counts as map 0");
    return 0;
}

// ---- the loader ---------------------------------------------------------------
// 64-byte frame: s0-s5 at +32, ra at +56. s0 the map object, s1 the block
// of the bundle at hand, s4 the scene's archive.
constexpr uint32_t kLoaderFrame = 64;

struct BundleLoad {
    uint32_t field, name;
    uint32_t allocated, constructed, store, started; // the entries of its steps
};
constexpr BundleLoad kLoads[4] = {
    {MAP_ARC, NAME_MAP_ARC, 0x9F2AC, 0x9F2C8, 0x9F2CC, 0x9F2EC},
    {BUNDLE2, NAME_BUNDLE2, 0x9F330, 0x9F344, 0x9F348, 0x9F368},
    {BUNDLE3, NAME_BUNDLE3, 0x9F380, 0x9F394, 0x9F398, 0x9F3B8},
    {BUNDLE4, NAME_BUNDLE4, 0x9F3D0, 0x9F3E4, 0x9F3E8, 0x9F408},
};
constexpr uint32_t kSceneAsked = 0x9F314, kObjectsOpened = 0x9F428, kTableOpened = 0x9F448;

// One bundle from the step at hand on; true when an unwind passes.
bool load_bundle(int k, int step) {
    uint32_t* r = psp_cpu.gpr;
    const BundleLoad& b = kLoads[k];
    switch (step) {
    case 0:
        psp_set_args(sys::globals::HEAP, gfx_bundles::graphics_bundle::SIZE, 0);
        if (psp_call_ret(sys::HEAP_ALLOC, b.allocated)) return true;
        [[fallthrough]];
    case 1:
        r[PSP_S1] = r[PSP_V0];
        if (r[PSP_S1] != 0) {
            r[PSP_A0] = r[PSP_S1];
            if (psp_call_ret(gfx_bundles::CONSTRUCT, b.constructed)) return true;
        }
        [[fallthrough]];
    case 2:
        psp_write32(r[PSP_S0] + b.field, r[PSP_S1]);
        if (r[PSP_S1] == 0) {
            // Nothing to load into: the slot stays empty and the build
            // step answers 0 for it.
            build_guard(BGUARD_NO_BUNDLE, "a picture bundle the heap could not supply is not loaded");
            return false;
        }
        // The first bundle reads from the controller's archive, the others
        // from the scene's.
        psp_set_args(r[PSP_S1], k == 0 ? psp_read32(r[PSP_S0] + ARCHIVE) : r[PSP_S4], b.name, 300);
        r[PSP_T0] = 0x8001;
        r[PSP_T1] = 0xFFFF;
        if (psp_call_ret(gfx_bundles::LOAD_MEMBER, b.started)) return true;
        [[fallthrough]];
    default: return false;
    }
}

void loader_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    int k = 0, step = 0;
    bool asked = false;
    switch (entry) {
    case 0x9F224: {
        psp_frame_enter(kLoaderFrame, 6, 32, 56);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t mo = r[PSP_S0];
        const float x = psp_read_f32(r[PSP_A2]), y = psp_read_f32(r[PSP_A2] + 4);
        psp_write8(mo + MAP_NUMBER, map_number(r[PSP_A1] & 0xFF));
        psp_write_f32(mo + CAM_X, x);
        psp_write_f32(mo + CAM_Y, y);
        psp_write32(mo + ARCHIVE, r[PSP_A3]);
        psp_write32(mo + AVATAR, r[PSP_T0]);
        break;
    }
    case kSceneAsked: k = 1, asked = true; break;
    case kObjectsOpened: goto objects_opened;
    case kTableOpened: goto table_opened;
    default:
        for (k = 0; k < 4; ++k) {
            const BundleLoad& b = kLoads[k];
            if (entry == b.allocated) { step = 1; break; }
            if (entry == b.constructed || entry == b.store) { step = 2; break; }
            if (entry == b.started) { step = 3; break; }
        }
        if (k == 4) psp_unresumable_entry(entry);
    }
    for (; k < 4; ++k, step = 0) {
        if (k == 1 && step == 0) {
            if (!asked) {
                // The scene's archive: its virtual function at +48, a1 = 1.
                const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
                const uint32_t vt = psp_read32(scene + 40);
                psp_set_args(scene + psp_s16(psp_read16(vt + 48)), 1);
                if (psp_call_ret(psp_read32(vt + 52), kSceneAsked)) return;
            }
            r[PSP_S4] = r[PSP_V0];
        }
        if (load_bundle(k, step)) return;
    }
    psp_set_args(files_manager::globals::FILE_MANAGER, NAME_OBJECTS, r[PSP_S4], 0xFFFF);
    if (psp_call_ret(files_manager::OPEN_PLAIN_MEMBER, kObjectsOpened)) return;
objects_opened:
    psp_write32(r[PSP_S0] + OBJECT_REQUEST, r[PSP_V0]);
    psp_set_args(files_manager::globals::FILE_MANAGER, NAME_EVENTS, psp_read32(r[PSP_S0] + ARCHIVE), 0xFFFF);
    r[PSP_T0] = 0;
    if (psp_call_ret(files_manager::OPEN_MEMBER, kTableOpened)) return;
table_opened:
    psp_write32(r[PSP_S0] + TABLE_REQUEST, r[PSP_V0]);
    r[PSP_S2] = 0;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A2] = WINDOW_TEMPLATE;
    r[PSP_A3] = 0;
    r[PSP_T0] = r[PSP_S0] + WINDOW;
    psp_func_0009F45C();
}

// The window fill: s2 the row, a0 the row base (map object + 208 row),
// a2 the template, a3 the column, t0 the destination. 0x9F45C starts a
// row, 0x9F464 goes on with the row's columns.
void fill_window(bool row_start) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (row_start) {
            r[PSP_A3] = 0;
            r[PSP_T0] = r[PSP_A0] + WINDOW;
        }
        row_start = true;
        while ((int32_t)r[PSP_A3] < 13) {
            for (uint32_t w = 0; w < 16; w += 4) psp_write32(r[PSP_T0] + w, psp_read32(r[PSP_A2] + w));
            r[PSP_T0] += 16;
            r[PSP_A3] += 1;
            if (psp_preempt_req) psp_preempt_point();
        }
        r[PSP_A0] += 208;
        r[PSP_S2] += 1;
        if ((int32_t)r[PSP_S2] >= 12) break;
    }
    psp_set_args(r[PSP_S0] + FLAGS, 1, 1);
    if (psp_call_ret(inlined::SET_FLAGS32, 0x9F4B4)) return;
    psp_at_0009F4B4();
}

// ---- the build step -------------------------------------------------------------
// 32-byte frame: f20 at +0, s0-s4 at +4, ra at +24. s0 the map object.
constexpr uint32_t kBuildFrame = 32;
constexpr uint32_t kStepped[4] = {0xA12D0, 0xA12E4, 0xA12F8, 0xA130C};
constexpr uint32_t kBundleFields[4] = {MAP_ARC, BUNDLE2, BUNDLE3, BUNDLE4};
constexpr uint32_t kObjectsAsked = 0xA1324, kTableAsked = 0xA1338, kBuild = 0xA13A4, kAnswer1 = 0xA13CC,
                   kAnswer0 = 0xA13F4;

void build_leave(uint32_t v0) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = v0;
    psp_cpu.fpr[20] = psp_read_f32(r[PSP_SP]);
    psp_frame_leave(kBuildFrame, 5, 4, 24);
    psp_return();
}

void step_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    int k = 0;
    switch (entry) {
    case 0xA12A0:
        psp_frame_enter(kBuildFrame, 5, 4, 24);
        psp_write_f32(r[PSP_SP], psp_cpu.fpr[20]);
        r[PSP_S0] = r[PSP_A0];
        break;
    case kObjectsAsked: goto objects_asked;
    case kTableAsked: goto table_asked;
    case kBuild: goto build;
    case kAnswer1: build_leave(1); return;
    case kAnswer0: build_leave(0); return;
    default:
        for (k = 0; k < 4 && kStepped[k] != entry; ++k) {}
        if (k == 4) psp_unresumable_entry(entry);
        goto stepped;
    }
    for (k = 0; k < 4; ++k) {
        {
            const uint32_t b = psp_read32(r[PSP_S0] + kBundleFields[k]);
            if (b == 0) {
                build_guard(BGUARD_NO_BUNDLE, "a picture bundle the heap could not supply is not loaded");
                build_leave(0);
                return;
            }
            psp_set_args(b, 0);
            if (psp_call_ret(gfx_bundles::LOAD_STEP, kStepped[k])) return;
        }
    stepped:
        if (r[PSP_V0] == 0) {
            build_leave(0);
            return;
        }
    }
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + OBJECT_REQUEST));
    if (psp_call_ret(files_manager::STATUS, kObjectsAsked)) return;
objects_asked:
    if (r[PSP_V0] == 0) {
        build_leave(0);
        return;
    }
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + TABLE_REQUEST));
    if (psp_call_ret(files_manager::STATUS, kTableAsked)) return;
table_asked:
    if (r[PSP_V0] == 0) {
        build_leave(0);
        return;
    }
    if ((psp_read32(r[PSP_S0] + FLAGS) & 1) == 0) {
        build_leave(1);
        return;
    }
build: {
    const uint32_t mo = r[PSP_S0];
    psp_write32(mo + FLAGS, psp_read32(mo + FLAGS) & 0xFFFFFFFEu);
    psp_write32(mo + GRID, GRIDS + GRID_RECORD * map_number(psp_read8(mo + MAP_NUMBER)));
    psp_cpu.fpr[20] = 0.0f;
    if (0.0f > psp_read_f32(mo + CAM_X)) {
        psp_func_000A1418();
        return;
    }
    psp_func_000A149C();
}
}

// The start-tile search: a1 the grid record, a2 the row, t0 the column,
// t1 the width, a3 the height, t2 48, f12 float(row); s0 the map object.
// It ends at the record's last cell.
void search(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA1418:
        r[PSP_A1] = psp_read32(r[PSP_S0] + GRID);
        r[PSP_A3] = psp_read16(r[PSP_A1] + GRID_HEIGHT);
        r[PSP_T1] = psp_read16(r[PSP_A1] + GRID_WIDTH);
        r[PSP_T2] = 48;
        r[PSP_A2] = 0;
        break;
    case 0xA142C: goto row;
    case 0xA1470: goto next_column;
    case 0xA1484: goto next_row;
    default: psp_unresumable_entry(entry);
    }
    while ((int32_t)r[PSP_A2] < (int32_t)r[PSP_A3]) {
    row:
        r[PSP_T0] = 0;
        psp_cpu.fpr[12] = (float)(int32_t)r[PSP_A2];
        while ((int32_t)r[PSP_T0] < (int32_t)r[PSP_T1]) {
            {
                const uint32_t index = r[PSP_A2] * r[PSP_T1] + r[PSP_T0];
                if (index >= GRID_MAX_CELLS) {
                    guard(GUARD_CELL_OUTSIDE, "a cell outside the map reads as a stop tile");
                    goto done;
                }
                if ((psp_read16(r[PSP_A1] + GRID_CELLS + 4 * index) & 0xFF) == r[PSP_T2]) {
                    const uint32_t mo = r[PSP_S0];
                    const float column = (float)(int32_t)r[PSP_T0];
                    psp_write_f32(mo + CAM_X, column);
                    psp_write_f32(mo + ORG_X, column);
                    psp_write_f32(mo + CAM_Y, psp_cpu.fpr[12]);
                    psp_write_f32(mo + ORG_Y, psp_cpu.fpr[12]);
                }
            }
        next_column:
            r[PSP_T0] += 1;
            if (psp_preempt_req) psp_preempt_point();
        }
    next_row:
        r[PSP_A2] += 1;
    }
done:
    // No start tile: the target follows the position the loader kept.
    if (0.0f > psp_read_f32(r[PSP_S0] + CAM_X)) {
        build_guard(BGUARD_NO_START_TILE, "a map without a start tile takes the loader's position as its target");
        psp_func_000A149C();
        return;
    }
    psp_func_000A14BC();
}

} // namespace

void mv::build_guard(BuildGuard g, const char* what) {
    if (g_refused[g]++ == 0) psp_log("partymap view: %s\n", what);
}
uint32_t mv::build_guard_count(BuildGuard g) { return g_refused[g]; }

void mv::note_event_table(uint32_t table, uint32_t length) {
    g_table = table;
    g_table_length = length;
}
bool mv::event_record_fits(uint32_t table, uint32_t offset) {
    if (table != g_table || table == 0 || (uint64_t)offset + EVENT_RECORD <= g_table_length) return true;
    build_guard(BGUARD_TABLE_END, "an event record past the table file's data reads as zeros");
    return false;
}

void psp_func_0009F224() { loader_body(0x9F224); }
#define MV_LOADER_AT(a) \
    void psp_at_##a() { loader_body(0x##a); }
MV_LOADER_AT(0009F2AC) MV_LOADER_AT(0009F2C8) MV_LOADER_AT(0009F2CC) MV_LOADER_AT(0009F2EC)
MV_LOADER_AT(0009F314) MV_LOADER_AT(0009F330) MV_LOADER_AT(0009F344) MV_LOADER_AT(0009F348)
MV_LOADER_AT(0009F368) MV_LOADER_AT(0009F380) MV_LOADER_AT(0009F394) MV_LOADER_AT(0009F398)
MV_LOADER_AT(0009F3B8) MV_LOADER_AT(0009F3D0) MV_LOADER_AT(0009F3E4) MV_LOADER_AT(0009F3E8)
MV_LOADER_AT(0009F408) MV_LOADER_AT(0009F428) MV_LOADER_AT(0009F448)
#undef MV_LOADER_AT
void psp_func_0009F45C() { fill_window(true); }
void psp_func_0009F464() { fill_window(false); }
void psp_at_0009F4B4() {
    psp_frame_leave(kLoaderFrame, 6, 32, 56);
    psp_return();
}

void psp_func_000A12A0() { step_body(0xA12A0); }
#define MV_STEP_AT(a) \
    void psp_at_##a() { step_body(0x##a); }
MV_STEP_AT(000A12D0) MV_STEP_AT(000A12E4) MV_STEP_AT(000A12F8) MV_STEP_AT(000A130C) MV_STEP_AT(000A1324)
MV_STEP_AT(000A1338) MV_STEP_AT(000A13A4) MV_STEP_AT(000A13CC) MV_STEP_AT(000A13F4)
#undef MV_STEP_AT

void psp_func_000A1418() { search(0xA1418); }
void psp_func_000A142C() { search(0xA142C); }
void psp_at_000A1470() { search(0xA1470); }
void psp_func_000A1484() { search(0xA1484); }

// The position the loader was given is also the target.
void psp_func_000A149C() {
    const uint32_t mo = psp_cpu.gpr[PSP_S0];
    psp_write_f32(mo + ORG_X, psp_read_f32(mo + CAM_X));
    psp_write_f32(mo + ORG_Y, psp_read_f32(mo + CAM_Y));
    psp_func_000A14BC();
}

void psp_func_000A14BC() { psp_func_000A14C0(); }

// The event table: the data of its request, and the file's length so that
// no record is read past it.
void psp_func_000A14C0() {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + TABLE_REQUEST));
    if (psp_call_ret(files_manager::DATA, 0xA14C8)) return;
    psp_at_000A14C8();
}
void psp_at_000A14C8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t table = r[PSP_V0];
    psp_write32(r[PSP_S0] + EVENT_TABLE, table);
    if (table != 0) {
        psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + TABLE_REQUEST));
        if (psp_call_ret(files_manager::SIZE, 0xA12A0 + 4 * 7)) return;
        note_event_table(table, r[PSP_V0]);
    }
    r[PSP_S3] = r[PSP_S0];
    r[PSP_S1] = 0;
    r[PSP_S4] = r[PSP_S0] + SLOTS;
    r[PSP_S2] = 1;
    psp_cpu.fpr[20] = 0.0f;
    psp_func_000A14D8();
}

// Slot set-up: s0 the map object, s1 the slot index, s3 the map object +
// 96 i, s4 the slot, s2 the answer 1, f20 0.0; in the build step's frame.
void psp_body_000A14D8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0xA14F8) goto set_up;
    if (entry != 0xA14D8) psp_unresumable_entry(entry);
    while ((int32_t)r[PSP_S1] < (int32_t)SLOT_COUNT) {
        {
            const uint32_t mo = r[PSP_S0];
            psp_set_args(r[PSP_S4], psp_read8(mo + MAP_NUMBER), psp_read32(mo + MAP_ARC), psp_read32(mo + BUNDLE2));
            r[PSP_T0] = psp_read32(mo + BUNDLE3);
            r[PSP_T1] = psp_read32(mo + BUNDLE4);
            r[PSP_T2] = psp_read32(mo + OBJECT_REQUEST);
            if (psp_call_ret(partymap_objects::EVENT_SETUP, 0xA14F8)) return;
        }
    set_up:
        psp_write32(r[PSP_S4] + 72, psp_read32(r[PSP_S0] + AVATAR));
        psp_write8(r[PSP_S4] + partymap_objects::map_event_object::IN_USE, 0);
        r[PSP_S1] += 1;
        r[PSP_S3] += partymap_objects::map_event_object::SIZE;
        r[PSP_S4] += partymap_objects::map_event_object::SIZE;
        if (psp_preempt_req) psp_preempt_point();
    }
    const uint32_t mo = r[PSP_S0];
    for (uint32_t field : {OBJ_OFF_X, OBJ_OFF_Y, SCROLL_X, SCROLL_Y}) psp_write_f32(mo + field, psp_cpu.fpr[20]);
    psp_write32(mo + SCROLL_FRAMES, 0);
    build_leave(r[PSP_S2]);
}
void psp_func_000A14D8() { psp_body_000A14D8(0xA14D8); }
void psp_at_000A14F8() { psp_body_000A14D8(0xA14F8); }
