// The loading of the play screen's packages in the load state of a play
// flow: the common packages of the name table on layers 11 and up, the
// figures of the play with their two picture keys and their packages on
// layers 18 and up, and in linked plays one picture per player with the
// layer-17 package. The keys stay in the owner and in the player records
// for the prepare state, which installs them into the bundles' slots.
//
// Each routine is one body whose pieces are registered as functions: a
// piece runs from the routine's registers and frame, so the piece before it
// enters it by a jump.
#include "guest/play/scene/timed_owner.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/controller/exports.h"

namespace {

constexpr uint32_t kFigureIdsOther[2] = {0x65, 0x66};
constexpr uint32_t kRestrictedFigure = 0x44D;
constexpr uint32_t kUnrestricted[3] = {0x66, 0x44E, 0x65};

uint32_t play_state(uint32_t owner) {
    return psp_read8(psp_read32(owner + play_timed::timed_object_owner::STATE) + PSR_PLAY_STATE);
}
uint32_t play_sub_state(uint32_t owner) {
    return psp_read8(psp_read32(owner + play_timed::timed_object_owner::STATE) + PSR_SUB_STATE);
}
uint32_t config(uint32_t owner) { return psp_read32(owner + play_timed::timed_object_owner::CONFIG); }
uint32_t player(uint32_t owner, uint32_t j) {
    return config(owner) + play_context::play_config_record::PLAYERS +
        play_context::play_config_record::PLAYER_SIZE * j;
}
bool restricted_mode() {
    const uint32_t m = psp_read32(flow::globals::PLAY_MODE);
    return m == 2 || m == 3;
}
void mark_created(uint32_t row) {
    const uint32_t at = PACKAGE_FLAGS + 2 * row + 1;
    psp_write8(at, psp_read8(at) | 1);
}

// A private copy of the GameDatabase at d, so that the queries leave the
// global object's result fields as the last query on it left them.
void copy_database(uint32_t d) {
    for (uint32_t o = 0; o < data_tables::game_database::SIZE; o += 4) {
        psp_write32(d + o, psp_read32(data_tables::globals::GAME_DATABASE + o));
        psp_preempt_check();
    }
}

// A query of the copy d; true when an unwind passes.
bool query(uint32_t d, uint32_t column, uint32_t key, uint32_t fn, uint32_t site) {
    psp_set_args(d, column, key);
    return psp_call_site(data_tables::QUERY_RECORD, fn, site);
}

// The record the last query of d found, or 0 when no record has the key:
// a query of the first table that runs past its rows reports the row after
// the last, whose words are no picture keys.
uint32_t found_record(uint32_t d) {
    const uint32_t rec = psp_read32(d + data_tables::game_database::Q_REC88);
    const bool second = psp_read8(d + data_tables::game_database::Q_SOURCE) ==
        data_tables::game_database::SOURCE_SECOND;
    if (rec == 0 ||
        (!second &&
         psp_read32(d + data_tables::game_database::Q_INDEX) >=
             psp_read16(d + data_tables::game_database::T88_COUNT))) {
        ow_guard(OW_GUARD_NO_RECORD, "an id without a database record yields no picture");
        return 0;
    }
    return rec;
}
uint32_t record_word(uint32_t rec, uint32_t offset) { return rec != 0 ? psp_read32(rec + offset) : 0; }

// A bundle creation on a layer of the play's layer table; the record filter
// goes into the bundle it leaves there. True when an unwind passes.
bool create_bundle(uint32_t name, uint32_t layer, uint32_t filter, uint32_t fn, uint32_t site) {
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, name, layer & 0xFF);
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, fn, site)) return true;
    if (filter == 0) return false;
    const uint32_t bundle = psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * (layer & 0xFF));
    if (bundle == 0) {
        ow_guard(OW_GUARD_NO_BUNDLE, "a bundle creation left its layer empty; no record filter");
        return false;
    }
    psp_write32(bundle + gfx_bundles::graphics_bundle::FILTER, filter);
    return false;
}

// The default file source of the copy d, through the database's own word
// lookup; true when an unwind passes.
bool default_source(uint32_t d, uint32_t fn, uint32_t site) {
    psp_set_args(d, GDB_DEFAULT_SOURCE_INDEX);
    return psp_call_site(data_tables::PLAY_FILE_SLOT, fn, site);
}
// Takes the picture of a key from the file cache; v0 = what stands in its place.
bool take_picture(uint32_t key, uint32_t source, uint32_t fn, uint32_t site) {
    psp_set_args(files_cache::globals::FILE_CACHE, key, source);
    return psp_call_site(files_cache::GET_BY_HASH, fn, site);
}

} // namespace

// ---- state reset of the flag rows ---------------------------------------------------------
//
// The loop runs with a0 = the flag row, a1 = the first byte of its name
// and a2 = the name row.
void psp_func_0006B690() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = PACKAGE_FLAGS;
    r[PSP_A2] = PACKAGE_NAMES;
    r[PSP_A1] = psp_read8(PACKAGE_NAMES);
    psp_func_0006B6A4();
}

void psp_func_0006B6A4() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_A1] != 0) {
        if (r[PSP_A2] >= PACKAGE_NAMES + PACKAGE_NAME_SIZE * PACKAGE_ROWS) {
            ow_guard(OW_GUARD_NAME_ROWS, "the package name table has no empty row; the pass stops at its end");
            break;
        }
        psp_write8(r[PSP_A0] + 1, 0);
        r[PSP_A0] += 2;
        r[PSP_A2] += PACKAGE_NAME_SIZE;
        r[PSP_A1] = psp_read8(r[PSP_A2]);
        psp_preempt_check();
    }
    psp_return();
}

// ---- package pass: a0 owner -------------------------------------------------------------------
//
// Frame (16 bytes): s0 +0, s1 +4, ra +8; s0 = the owner, s1 = the name row
// of the common pass.
static void psp_body_0006BC00(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0006BC00;
    uint32_t rows = 0xFFFFFFFF; // every row up to the empty one
    switch (at) {
    case 0x6BC00:
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        if (psp_call_fn_site(psp_func_0006B690, fn, 1)) return;
        if (play_state(r[PSP_S0]) != 3) goto common;
        [[fallthrough]];
    case 0x6BC58:
        rows = 2;
        goto common;
    case 0x6BCD0:
    common:
        for (r[PSP_S1] = 0;; ++r[PSP_S1]) {
            const uint32_t k = r[PSP_S1];
            const uint32_t name = PACKAGE_NAMES + PACKAGE_NAME_SIZE * k;
            if (k >= rows) break;
            if (psp_read8(name) == 0) break;
            if (k >= PACKAGE_ROWS) {
                ow_guard(OW_GUARD_NAME_ROWS, "the package name table has no empty row; the pass stops at its end");
                break;
            }
            if (psp_read8(PACKAGE_FLAGS + 2 * k) & 1) {
                if (create_bundle(name, k + LAYER_COMMON, 0, fn, 2)) return;
                mark_created(r[PSP_S1]);
            }
            psp_preempt_check();
        }
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_fn_site(psp_func_0006B6C8, fn, 3)) return;
        mark_created(PACKAGE_FIGURE_ROW);
        [[fallthrough]];
    case 0x6BD34: {
        const uint32_t s = play_state(r[PSP_S0]);
        if (s == 1 || s == 2) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_fn_site(psp_func_0006BA3C, fn, 4)) return;
            mark_created(PACKAGE_PLAYER_ROW);
        }
        break;
    }
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

void psp_func_0006BC00() { psp_body_0006BC00(0x6BC00); }
void psp_func_0006BC58() { psp_body_0006BC00(0x6BC58); }
void psp_func_0006BCD0() { psp_body_0006BC00(0x6BCD0); }
void psp_func_0006BD34() { psp_body_0006BC00(0x6BD34); }

// ---- figure step: a0 owner ----------------------------------------------------------------------
//
// Frame (544 bytes): the database copy at +16, the figure ids at +496 (four
// u32), s0-s3 at +512..+524, ra +528. s0 = the owner, s1 = the chosen
// figure (before the id list stands) or the figure index, s2 = the second
// figure, s3 = 1 when the flow mode restricts the player's figure.
namespace {

constexpr uint32_t kFigureFrame = 544, kFigureCopy = 16, kFigureIds = 496;
constexpr uint32_t kFigureSaved = 512, kFigureRa = 528;

uint32_t figure_count_bounded(uint32_t owner, uint32_t i) {
    const int32_t n = (int32_t)psp_read32(owner + play_timed::timed_object_owner::FIGURE_COUNT);
    if ((int32_t)i < n && i >= play_timed::timed_object_owner::MAX_FIGURES) {
        ow_guard(OW_GUARD_PLAYERS, "more figures than the four key pairs; the rest are left out");
        return 0;
    }
    return (int32_t)i < n ? 1 : 0;
}

} // namespace

static void psp_body_0006B6C8(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0006B6C8;
    uint32_t sp = r[PSP_SP];
    const auto copy = [&sp] { return sp + kFigureCopy; };
    const auto id_at = [&sp](uint32_t i) { return sp + kFigureIds + 4 * i; };
    switch (at) {
    case 0x6B6C8:
        psp_frame_enter(kFigureFrame, 4, kFigureSaved, kFigureRa);
        sp = r[PSP_SP];
        r[PSP_S0] = r[PSP_A0];
        [[fallthrough]];
    case 0x6B728: {
        copy_database(copy());
        if (query(copy(), COL_RECORD_KEY, psp_read32(config(r[PSP_S0]) + play_context::play_config_record::RECORD_KEY),
                  fn, 1))
            return;
        const uint32_t v = psp_read32(psp_read32(copy() + data_tables::game_database::Q_REC88) +
                                      data_tables::record88::FIGURE);
        r[PSP_S3] = restricted_mode() ? 1 : 0;
        psp_set_args(psp_read32(play_scene::globals::CONTROLLER_PTR), v, COL_FIGURE, r[PSP_S3]);
        if (psp_call_site(play_controller::RECORD_COLUMN_LOOKUP, fn, 2)) return;
        r[PSP_S2] = psp_v0();
        psp_write32(r[PSP_S0] + play_timed::timed_object_owner::FIGURE_COUNT, 2);
        r[PSP_S1] = psp_read32(psp_read32(r[PSP_S0] + play_timed::timed_object_owner::PROGRESS) +
                               data_progress::progress_model::PLAY_REQUEST);
        const uint32_t s = play_state(r[PSP_S0]);
        if (s == 1 || s == 2) goto players;
        if (s != 3) goto other;
        psp_write32(id_at(0), r[PSP_S1]);
        psp_write32(id_at(1), r[PSP_S2]);
        goto clear;
    }
    case 0x6B7F8:
    players: {
        int32_t n = (int32_t)psp_read32(config(r[PSP_S0]) + PCR_PLAYER_COUNT);
        if (n > (int32_t)play_timed::timed_object_owner::MAX_FIGURES) {
            ow_guard(OW_GUARD_PLAYERS, "a player count above four; the play shows four figures");
            n = (int32_t)play_timed::timed_object_owner::MAX_FIGURES;
        }
        psp_write32(r[PSP_S0] + play_timed::timed_object_owner::FIGURE_COUNT, (uint32_t)n);
        for (int32_t j = 0; j < n; ++j) {
            psp_write32(id_at((uint32_t)j),
                        psp_read32(player(r[PSP_S0], (uint32_t)j) + play_context::play_player_record::FIGURE));
            psp_preempt_check();
        }
        goto clear;
    }
    case 0x6B820:
    other:
        if (play_sub_state(r[PSP_S0]) != 0) {
            psp_write32(id_at(0), kFigureIdsOther[0]);
            psp_write32(id_at(1), kFigureIdsOther[1]);
            goto clear;
        }
        if (r[PSP_S3] != 0) {
            bool keep = false;
            for (uint32_t id : kUnrestricted) keep = keep || r[PSP_S1] == id;
            if (!keep) r[PSP_S1] = kRestrictedFigure;
        }
        psp_write32(id_at(0), r[PSP_S1]);
        psp_write32(id_at(1), r[PSP_S2]);
        [[fallthrough]];
    case 0x6B878:
    clear:
        if (psp_call_fn_site(psp_import_000E4838, fn, 3,
                             {r[PSP_S0] + play_timed::timed_object_owner::FIGURE_KEYS, 0,
                              play_timed::timed_object_owner::FIGURE_KEYS_BYTES, 0}))
            return;
        [[fallthrough]];
    case 0x6B87C:
        r[PSP_S1] = 0;
    figure_test:
        if (!figure_count_bounded(r[PSP_S0], r[PSP_S1])) goto packages;
        [[fallthrough]];
    case 0x6B8B0: {
        const uint32_t i = r[PSP_S1];
        const uint32_t id = psp_read32(id_at(i));
        if (query(copy(), COL_FIGURE, id, fn, 4)) return;
        uint32_t rec = found_record(copy());
        if (record_word(rec, data_tables::record88::FIRST_KEY) == 0) {
            if (query(copy(), COL_ALTERNATE, psp_read32(id_at(r[PSP_S1])), fn, 5)) return;
            rec = found_record(copy());
        }
        const uint32_t pair = r[PSP_S0] + play_timed::timed_object_owner::FIGURE_KEYS + 8 * r[PSP_S1];
        psp_write32(pair, record_word(rec, data_tables::record88::FIRST_KEY));
        psp_write32(pair + 4, record_word(rec, data_tables::record88::SECOND_KEY));
    }
        [[fallthrough]];
    case 0x6B910:
        for (uint32_t half = 0; half < 2; ++half) {
            const uint32_t slot = r[PSP_S0] + play_timed::timed_object_owner::FIGURE_KEYS + 8 * r[PSP_S1] + 4 * half;
            const uint32_t key = psp_read32(slot);
            if (key == 0) continue;
            uint32_t source = 0;
            if (psp_read8(copy() + data_tables::game_database::Q_SOURCE) == data_tables::game_database::SOURCE_SECOND) {
                source = psp_read32(copy() + data_tables::game_database::FIGURE_SOURCES + 4 * r[PSP_S1]);
            } else {
                if (default_source(copy(), fn, 6)) return;
                source = psp_v0();
            }
            if (take_picture(key, source, fn, 7)) return;
            psp_write32(r[PSP_S0] + play_timed::timed_object_owner::FIGURE_KEYS + 8 * r[PSP_S1] + 4 * half, psp_v0());
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
        goto figure_test;
    case 0x6B99C:
    packages:
        r[PSP_S1] = 0;
    package_test:
        if (!figure_count_bounded(r[PSP_S0], r[PSP_S1])) goto done;
        [[fallthrough]];
    case 0x6B9CC: {
        const uint32_t k = r[PSP_S1];
        const uint32_t name = PACKAGE_NAMES + PACKAGE_NAME_SIZE * (PACKAGE_FIGURE_ROW + k);
        if (create_bundle(name, LAYER_FIGURES + k, TO_FIGURE_FILTER, fn, 8)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
        goto package_test;
    }
    case 0x6BA0C:
    done:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(kFigureFrame, 4, kFigureSaved, kFigureRa);
    psp_return();
}

void psp_func_0006B6C8() { psp_body_0006B6C8(0x6B6C8); }
void psp_func_0006B728() { psp_body_0006B6C8(0x6B728); }
void psp_func_0006B7F8() { psp_body_0006B6C8(0x6B7F8); }
void psp_func_0006B820() { psp_body_0006B6C8(0x6B820); }
void psp_func_0006B878() { psp_body_0006B6C8(0x6B878); }
void psp_func_0006B87C() { psp_body_0006B6C8(0x6B87C); }
void psp_func_0006B8B0() { psp_body_0006B6C8(0x6B8B0); }
void psp_func_0006B910() { psp_body_0006B6C8(0x6B910); }
void psp_func_0006B99C() { psp_body_0006B6C8(0x6B99C); }
void psp_func_0006B9CC() { psp_body_0006B6C8(0x6B9CC); }
void psp_func_0006BA0C() { psp_body_0006B6C8(0x6BA0C); }

// ---- player step: a0 owner ----------------------------------------------------------------------
//
// Frame (512 bytes): the database copy at +16, s0 +496, s1 +500, ra +504;
// s0 = the owner, s1 = the player.
namespace {
constexpr uint32_t kPlayerFrame = 512, kPlayerCopy = 16, kPlayerSaved = 496, kPlayerRa = 504;
}

static void psp_body_0006BA3C(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0006BA3C;
    uint32_t sp = r[PSP_SP];
    const auto copy = [&sp] { return sp + kPlayerCopy; };
    const auto key_at = [r] { return r[PSP_S0] + play_timed::timed_object_owner::PLAYER_KEYS + 4 * r[PSP_S1]; };
    switch (at) {
    case 0x6BA3C:
        psp_frame_enter(kPlayerFrame, 2, kPlayerSaved, kPlayerRa);
        sp = r[PSP_SP];
        r[PSP_S0] = r[PSP_A0];
        [[fallthrough]];
    case 0x6BA78:
        copy_database(copy());
        [[fallthrough]];
    case 0x6BAB0:
        for (r[PSP_S1] = 0; r[PSP_S1] < play_timed::timed_object_owner::MAX_FIGURES; ++r[PSP_S1]) {
            psp_write32(key_at(), 0);
            const uint32_t id = psp_read32(player(r[PSP_S0], r[PSP_S1]) + play_context::play_player_record::FIGURE);
            if (id == 0) continue;
            if (query(copy(), COL_FIGURE, id, fn, 1)) return;
            uint32_t rec = found_record(copy());
            uint32_t key = 0;
            if (rec != 0 && psp_read32(copy() + data_tables::game_database::Q_STATUS) == 0) {
                key = psp_read32(rec + data_tables::record88::FIRST_KEY);
            } else {
                if (query(copy(), COL_ALTERNATE,
                          psp_read32(player(r[PSP_S0], r[PSP_S1]) + play_context::play_player_record::FIGURE), fn, 2))
                    return;
                key = record_word(found_record(copy()), data_tables::record88::SECOND_KEY);
            }
            psp_write32(key_at(), key);
            psp_preempt_check();
        }
        [[fallthrough]];
    case 0x6BB38:
        for (r[PSP_S1] = 0; r[PSP_S1] < play_timed::timed_object_owner::MAX_FIGURES; ++r[PSP_S1]) {
            const uint32_t key = psp_read32(key_at());
            if (key == 0) continue;
            if (default_source(copy(), fn, 3)) return;
            if (take_picture(key, psp_v0(), fn, 4)) return;
            psp_write32(key_at(), psp_v0());
            psp_set_args(copy(), psp_read32(key_at()));
            if (psp_call_site(data_tables::PICTURE_NAME_KEY, fn, 5)) return;
            const uint32_t second = psp_v0();
            if (default_source(copy(), fn, 6)) return;
            if (take_picture(second, psp_v0(), fn, 7)) return;
            psp_write32(player(r[PSP_S0], r[PSP_S1]) + play_context::play_player_record::SECOND_KEY, psp_v0());
            psp_preempt_check();
        }
        if (create_bundle(PACKAGE_NAMES + PACKAGE_NAME_SIZE * PACKAGE_PLAYER_ROW, LAYER_PLAYERS, TO_PLAYER_FILTER,
                          fn, 8))
            return;
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(kPlayerFrame, 2, kPlayerSaved, kPlayerRa);
    psp_return();
}

void psp_func_0006BA3C() { psp_body_0006BA3C(0x6BA3C); }
void psp_func_0006BA78() { psp_body_0006BA3C(0x6BA78); }
void psp_func_0006BAB0() { psp_body_0006BA3C(0x6BAB0); }
void psp_func_0006BB38() { psp_body_0006BA3C(0x6BB38); }
