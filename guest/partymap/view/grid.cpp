// The tile window's cells: a cell is filled from its map cell through the
// tile-code tables (pictures of the first bundle, the event object on the
// tile, the resting animation), released, cleared after a move, and
// animated. Every call-return point is an entry that runs on from the
// saved registers and the frame.
#include "guest/partymap/view/view.h"
#include "guest/gfx/display/exports.h"

using namespace mv;

namespace {

// The fill's 48-byte frame: s0-s7 at +0, fp at +32, ra at +36.
constexpr uint32_t kFillFrame = 48;

// Fill: s0 the map object, s1 map column, s2 map row, s3 window column,
// s4 window row, s5 the grid record and then the tile code.
// 0x9FAF4 tests the row against the height, 0x9FAF8 and 0x9FB04 the
// column against 0 and the width, 0x9FB34 takes the tile code, 0x9FB58
// sets the table cursors; 0x9FAEC is the release's return.
void fill_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9FA40:
        psp_frame_enter(kFillFrame, 8, 0, 36);
        psp_write32(r[PSP_SP] + 32, r[PSP_FP]);
        r[PSP_S0] = r[PSP_A0], r[PSP_S1] = r[PSP_A1], r[PSP_S2] = r[PSP_A2], r[PSP_S3] = r[PSP_A3],
        r[PSP_S4] = r[PSP_T0];
        if ((int32_t)r[PSP_S2] < 0) goto release;
        [[fallthrough]];
    case 0x9FAF4:
        r[PSP_S5] = psp_read32(r[PSP_S0] + GRID);
        if ((int32_t)r[PSP_S2] >= (int32_t)psp_read16(r[PSP_S5] + GRID_HEIGHT)) goto release;
        [[fallthrough]];
    case 0x9FAF8:
        if ((int32_t)r[PSP_S1] < 0) goto release;
        [[fallthrough]];
    case 0x9FB04:
        if ((int32_t)r[PSP_S1] >= (int32_t)psp_read16(r[PSP_S5] + GRID_WIDTH)) goto release;
        // A map larger than the record's cells reads its cells past them as no tile.
        r[PSP_S5] = cell_at(r[PSP_S5], r[PSP_S1], r[PSP_S2]).tile & 0xFF;
        [[fallthrough]];
    case 0x9FB34:
        if (r[PSP_S5] == 0) goto release;
        if (r[PSP_S5] == 48) r[PSP_S5] = psp_read16(START_TILES + 2 * psp_read8(r[PSP_S0] + MAP_NUMBER));
        [[fallthrough]];
    case 0x9FB58:
        r[PSP_S6] = TILE_CODES, r[PSP_S7] = TILE_BASE, r[PSP_FP] = TILE_OVERLAY;
        psp_func_0009FB70();
        return;
    case 0x9FAEC: psp_func_0009FBAC(); return;
    default: psp_unresumable_entry(entry);
    }
release:
    psp_set_args(r[PSP_S0], r[PSP_S3], r[PSP_S4]);
    if (psp_call_fn_ret(psp_func_0009F5FC, 0x9FAEC)) return;
    psp_func_0009FBAC();
}

// The table walk: s5 the code, s6/s7/fp the cursors into the code, base
// and overlay tables. 0x9FB98 is the build's return, 0x9FB9C the step to
// the next entry.
void walk_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9FB70: break;
    case 0x9FB98:
    case 0x9FB9C: goto next;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        {
            const uint32_t code = psp_read16(r[PSP_S6]);
            if (code == 0) break;
            if (code == r[PSP_S5]) {
                psp_set_args(r[PSP_S0], r[PSP_S1], r[PSP_S2], r[PSP_S3]);
                r[PSP_T0] = r[PSP_S4];
                r[PSP_T1] = psp_s16(psp_read16(r[PSP_S7]));
                r[PSP_T2] = psp_s16(psp_read16(r[PSP_FP]));
                if (psp_call_fn_ret(psp_func_0009F800, 0x9FB98)) return;
            }
        }
    next:
        r[PSP_S6] += 2, r[PSP_S7] += 2, r[PSP_FP] += 2;
        if (psp_preempt_req) psp_preempt_point();
    }
    psp_func_0009FBAC();
}

// The build's 48-byte frame: s0-s7 at +0, ra at +32.
constexpr uint32_t kBuildFrame = 48;

// An event object of this map object's slots (anything else in a cell's
// word 2 is not returned to the pool).
bool is_slot(uint32_t mo, uint32_t obj) {
    return obj >= mo + SLOTS && obj < mo + SLOTS + SLOT_COUNT * partymap_objects::map_event_object::SIZE &&
        (obj - mo - SLOTS) % partymap_objects::map_event_object::SIZE == 0;
}

// A new picture in a cell word: the tag, and the fields creation leaves
// as the window wants them.
void picture_made(uint32_t word) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_V0];
    psp_write32(r[PSP_S5] + 8 + word, obj);
    psp_write16(r[PSP_S5] + 8 + 12, r[PSP_S6]);
    if (obj != 0) {
        psp_write16(obj + 64, 40);
        psp_write16(obj + 124, 11);
    }
}

// Build: s0 the map object, s1 map row (the tile word in the resting
// step), s2 window column, s3 window row, s4 overlay element, s5 the
// cell less 8, s6 the position tag, s7 map column (4 x column from the
// overlay step on).
void build_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F800:
        psp_frame_enter(kBuildFrame, 8, 0, 32);
        r[PSP_S0] = r[PSP_A0], r[PSP_S7] = r[PSP_A1], r[PSP_S1] = r[PSP_A2], r[PSP_S2] = r[PSP_A3],
        r[PSP_S3] = r[PSP_T0], r[PSP_S4] = r[PSP_T2];
        r[PSP_S5] = r[PSP_S0] + 208 * r[PSP_S3] + 16 * r[PSP_S2];
        r[PSP_S6] = ((r[PSP_S1] << 8) | r[PSP_S7]) + 1;
        psp_set_args(psp_read32(r[PSP_S0] + MAP_ARC), psp_read32(r[PSP_S5] + 8 + 4), r[PSP_T1], 127);
        if (psp_call_ret(gfx_display::CREATE_OBJECT, 0x9F878)) return;
        [[fallthrough]];
    case 0x9F878:
        picture_made(4);
        [[fallthrough]];
    case 0x9F8AC:
        r[PSP_S7] <<= 2;
        if ((int32_t)r[PSP_S4] < 0) goto no_overlay;
        psp_set_args(psp_read32(r[PSP_S0] + MAP_ARC), psp_read32(r[PSP_S5] + 8), r[PSP_S4], 126);
        if (psp_call_ret(gfx_display::CREATE_OBJECT, 0x9F8C4)) return;
        [[fallthrough]];
    case 0x9F8C4:
        picture_made(0);
        goto event;
    case 0x9F8EC:
    no_overlay:
        psp_set_args(psp_read32(r[PSP_S0] + MAP_ARC), psp_read32(r[PSP_S5] + 8));
        if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x9F8F4)) return;
        [[fallthrough]];
    case 0x9F8F4:
        psp_write32(r[PSP_S5] + 8, 0);
        [[fallthrough]];
    case 0x9F8F8:
    event: {
        const uint32_t grid = psp_read32(r[PSP_S0] + GRID);
        const uint32_t code = cell_at(grid, r[PSP_S7] >> 2, r[PSP_S1]).code;
        if (code == 0) goto no_event;
        const uint32_t held = psp_read32(r[PSP_S5] + 8 + 8);
        if (held != 0 && is_slot(r[PSP_S0], held)) {
            // A second build of the cell: its object goes back first, so
            // the 80 slots do not run out.
            build_guard(BGUARD_EVENT_HELD, "a rebuilt cell's event object goes back to the pool first");
            psp_set_args(r[PSP_S0], held);
            if (psp_call_fn_ret(psp_func_0009F5B8, 0x9F800 + 4 * 4)) return;
            psp_write32(r[PSP_S5] + 8 + 8, 0);
        }
        psp_set_args(r[PSP_S0], code, psp_read32(r[PSP_S5] + 8 + 4));
        if (psp_call_fn_ret(psp_func_0009F688, 0x9F930)) return;
    }
        [[fallthrough]];
    case 0x9F930: {
        const uint32_t obj = r[PSP_V0];
        if (obj != 0) {
            psp_write_f32(obj + 0, (float)(int32_t)(r[PSP_S2] & 0xFFFF));
            psp_write_f32(obj + 4, (float)(int32_t)(r[PSP_S3] & 0xFFFF));
        }
        psp_write32(r[PSP_S5] + 8 + 8, obj);
        goto resting;
    }
    case 0x9F990:
    no_event:
        psp_set_args(r[PSP_S0], psp_read32(r[PSP_S5] + 8 + 8));
        if (psp_call_fn_ret(psp_func_0009F5B8, 0x9F99C)) return;
        [[fallthrough]];
    case 0x9F99C:
        psp_write32(r[PSP_S5] + 8 + 8, 0);
        [[fallthrough]];
    case 0x9F9D0:
    resting:
        r[PSP_S1] = cell_at(psp_read32(r[PSP_S0] + GRID), r[PSP_S7] >> 2, r[PSP_S1]).tile;
        if ((r[PSP_S1] & 0xFF) == 0) goto done;
        if (r[PSP_S1] & 0x8000) {
            psp_set_args(r[PSP_S0], r[PSP_S2], r[PSP_S3], 4);
            if (psp_call_fn_ret(psp_func_0009F72C, 0x9F9F4)) return;
            goto done;
        }
        [[fallthrough]];
    case 0x9F9FC:
        if (r[PSP_S1] & 0x4000) {
            psp_set_args(r[PSP_S0], r[PSP_S2], r[PSP_S3], 3);
            if (psp_call_fn_ret(psp_func_0009F72C, 0x9FA14)) return;
        }
        goto done;
    case 0x9F9F4:
    case 0x9FA14:
    done:
        psp_frame_leave(kBuildFrame, 8, 0, 32);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Release: s0 the map object, s1 the cell less 8; 16-byte frame, s0 +0,
// s1 +4, ra +8.
void release_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F5FC:
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A0] + 208 * r[PSP_A2] + 16 * r[PSP_A1];
        psp_set_args(psp_read32(r[PSP_S0] + MAP_ARC), psp_read32(r[PSP_S1] + 12));
        if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x9F640)) return;
        [[fallthrough]];
    case 0x9F640:
        psp_write32(r[PSP_S1] + 12, 0);
        psp_set_args(psp_read32(r[PSP_S0] + MAP_ARC), psp_read32(r[PSP_S1] + 8));
        if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x9F650)) return;
        [[fallthrough]];
    case 0x9F650:
        psp_write32(r[PSP_S1] + 8, 0);
        psp_set_args(r[PSP_S0], psp_read32(r[PSP_S1] + 16));
        if (psp_call_fn_ret(psp_func_0009F5B8, 0x9F660)) return;
        [[fallthrough]];
    case 0x9F660:
        psp_write32(r[PSP_S1] + 16, 0);
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Start cell animation: 32-byte frame, the two i16 bounds at +0 and +2,
// s0 (512 + n's n) at +4, s1 (the map object) at +8, s2 (the cell less 8)
// at +12, ra at +16. Each picture: look-up, frame range, start.
struct AnimReturns {
    uint32_t word, found, ranged, started;
};
constexpr AnimReturns kAnim[2] = {{4, 0x9F780, 0x9F794, 0x9F7A8}, {0, 0x9F7C0, 0x9F7D4, 0x9F7E8}};

void anim_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    int k = 0, step = 0;
    if (entry == 0x9F72C) {
        psp_frame_enter(32, 3, 4, 16);
        r[PSP_S0] = r[PSP_A3];
        r[PSP_S1] = r[PSP_A0];
        r[PSP_S2] = r[PSP_A0] + 208 * r[PSP_A2] + 16 * r[PSP_A1];
    } else {
        for (k = 0; k < 2; ++k) {
            if (entry == kAnim[k].found) { step = 1; break; }
            if (entry == kAnim[k].ranged) { step = 2; break; }
            if (entry == kAnim[k].started) { step = 3; break; }
        }
        if (k == 2) psp_unresumable_entry(entry);
    }
    for (; k < 2; ++k, step = 0) {
        const uint32_t pic = psp_read32(r[PSP_S2] + 8 + kAnim[k].word);
        const uint32_t bundle = psp_read32(r[PSP_S1] + MAP_ARC);
        switch (step) {
        case 0:
            if (pic == 0) continue;
            psp_set_args(bundle, pic, 512 + r[PSP_S0]);
            if (psp_call_ret(gfx_display::PART_INDEX_OF_LABEL, kAnim[k].found)) return;
            [[fallthrough]];
        case 1:
            psp_set_args(bundle, pic, r[PSP_V0], r[PSP_SP]);
            if (psp_call_ret(gfx_display::PART_FRAME_RANGE, kAnim[k].ranged)) return;
            [[fallthrough]];
        case 2:
            psp_set_args(bundle, pic, psp_s16(psp_read16(r[PSP_SP])), psp_s16(psp_read16(r[PSP_SP] + 2)));
            if (psp_call_ret(gfx_display::SET_FRAME_RANGE, kAnim[k].started)) return;
            [[fallthrough]];
        default: break;
        }
    }
    psp_frame_leave(32, 3, 4, 16);
    psp_return();
}

// Release all: s0 the map object, s1 window column, s2 window row; 16-byte
// frame, s0-s2 at +0, ra at +12.
void release_all_columns(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA125C: break;
    case 0xA1268: goto next;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        psp_set_args(r[PSP_S0], r[PSP_S1], r[PSP_S2]);
        if (psp_call_fn_ret(psp_func_0009F5FC, 0xA1268)) return;
    next:
        r[PSP_S1] += 1;
        if ((int32_t)r[PSP_S1] >= 13) {
            // The next row starts as 0xA1258 does.
            r[PSP_S2] += 1;
            if ((int32_t)r[PSP_S2] >= 12) break;
            r[PSP_A0] = r[PSP_S0];
            r[PSP_S1] = 0;
        }
        if (psp_preempt_req) psp_preempt_point();
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

} // namespace

void psp_body_0009FA40(uint32_t entry) { fill_body(entry); }
void psp_func_0009FA40() { fill_body(0x9FA40); }
#define MV_FILL_AT(a) \
    void psp_at_##a() { fill_body(0x##a); }
MV_FILL_AT(0009FAEC) MV_FILL_AT(0009FAF4) MV_FILL_AT(0009FAF8) MV_FILL_AT(0009FB04) MV_FILL_AT(0009FB34)
MV_FILL_AT(0009FB58)
#undef MV_FILL_AT

void psp_body_0009FB70(uint32_t entry) { walk_body(entry); }
void psp_func_0009FB70() { walk_body(0x9FB70); }
void psp_at_0009FB98() { walk_body(0x9FB98); }
void psp_at_0009FB9C() { walk_body(0x9FB9C); }

void psp_body_0009F800(uint32_t entry) { build_body(entry); }
void psp_func_0009F800() { build_body(0x9F800); }
#define MV_BUILD_AT(a) \
    void psp_at_##a() { build_body(0x##a); }
MV_BUILD_AT(0009F878) MV_BUILD_AT(0009F8AC) MV_BUILD_AT(0009F8C4) MV_BUILD_AT(0009F8EC) MV_BUILD_AT(0009F8F4)
MV_BUILD_AT(0009F8F8) MV_BUILD_AT(0009F930) MV_BUILD_AT(0009F990) MV_BUILD_AT(0009F99C) MV_BUILD_AT(0009F9D0)
MV_BUILD_AT(0009F9F4) MV_BUILD_AT(0009F9FC) MV_BUILD_AT(0009FA14)
#undef MV_BUILD_AT

void psp_body_0009F5FC(uint32_t entry) { release_body(entry); }
void psp_func_0009F5FC() { release_body(0x9F5FC); }
void psp_at_0009F640() { release_body(0x9F640); }
void psp_at_0009F650() { release_body(0x9F650); }
void psp_at_0009F660() { release_body(0x9F660); }

// Clear: the cell's words were copied elsewhere; a leaf that keeps a0.
void psp_func_0009F678() {
    const uint32_t cell = psp_cpu.gpr[PSP_A1];
    psp_write32(cell + 4, 0);
    psp_write32(cell + 0, 0);
    psp_write32(cell + 8, 0);
    psp_return();
}

void psp_body_0009F72C(uint32_t entry) { anim_body(entry); }
void psp_func_0009F72C() { anim_body(0x9F72C); }
#define MV_ANIM_AT(a) \
    void psp_at_##a() { anim_body(0x##a); }
MV_ANIM_AT(0009F780) MV_ANIM_AT(0009F794) MV_ANIM_AT(0009F7A8) MV_ANIM_AT(0009F7C0) MV_ANIM_AT(0009F7D4)
MV_ANIM_AT(0009F7E8)
#undef MV_ANIM_AT

void psp_func_000A1238() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 3, 0, 12);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S2] = 0;
    r[PSP_S1] = 0;
    psp_func_000A1258();
}
// The start of a row.
void psp_func_000A1258() {
    psp_cpu.gpr[PSP_A0] = psp_cpu.gpr[PSP_S0];
    psp_cpu.gpr[PSP_S1] = 0;
    psp_func_000A125C();
}
void psp_body_000A125C(uint32_t entry) { release_all_columns(entry); }
void psp_func_000A125C() { release_all_columns(0xA125C); }
void psp_at_000A1268() { release_all_columns(0xA1268); }
