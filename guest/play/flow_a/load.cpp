// The load step with the shared part loading and the chart-file opening, the
// choice of the two part sets, and the controller quad's set-up.
#include "guest/play/flow_a/flow_a.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

namespace {

// Loads what a play needs: the shared parts, the two part sets, the chart file and the
// controller's quad. The load step runs the shared loading, which picks the part sets first, and
// then opens the chart file. Database queries go through a copy on the guest stack, whose cursor
// stays on the last row found, so a column has to be read before the next query. The chosen part
// numbers are also kept in the play context. When a call unwinds, a routine returns at once
// without giving its stack frame back.
constexpr uint32_t kCopyFrame = 496; // the GameDatabase copy at sp + 16
constexpr uint32_t kCopyAt = 16;

uint32_t ctrl_word(uint32_t ctrl, uint32_t off) { return psp_read32(ctrl + off); }

// Positions the copy on row(column, key); false when an unwind passes.
bool query(uint32_t copy, uint32_t column, uint32_t key, uint32_t fn, uint32_t site) {
    psp_set_args(copy, column, key);
    return !psp_call_site(data_tables::QUERY_RECORD, fn, site);
}
// Word n of the row the copy is positioned on, so it is meaningful after a successful query: n = 2
// reads byte 8 of the row.
uint32_t cursor_column(uint32_t copy, uint32_t n) { return psp_read32(psp_read32(copy + 28) + 4 * n); }

} // namespace

// ---- event 2: load ----------------------------------------------------------------------
void psp_func_0007CB20() {
    constexpr uint32_t kFn = 0x0007CB20;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t sound = ctrl_word(ctrl, play_controller::play_controller::SOUND_EVENTS);
    psp_write32(sound + 16, 1);
    psp_set_args(sound);
    if (psp_call_site(play_params::PLAY_HOOK, kFn, 1)) return;
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007C9C0, kFn, 2)) return;
    if (psp_read32(ctrl_word(ctrl, play_controller::play_controller::STATE) + PSR_SECTION_MODE) == 1) {
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, FA_PACKAGE_39, 39);
        if (psp_call_site(gfx_bundles::CREATE_BUNDLE, kFn, 3)) return;
    }
    // The chart opening comes after the shared loading because the part-set choice there can
    // rewrite PLAY_ID and CHART_INDEX, which this step reads.
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007CA1C, kFn, 4)) return;
    psp_return_to(ra);
}

void psp_func_0007C9C0() {
    constexpr uint32_t kFn = 0x0007C9C0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    // The part sets are chosen before the other loaders run, so those already see the corrected
    // play id and the part numbers in the play context.
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007C44C, kFn, 1)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::PARAMETERS));
    if (psp_call_site(play_aux::THEME_LOAD, kFn, 2)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::OWNER));
    if (psp_call_site(play_scene::LOAD_PACKAGES, kFn, 3)) return;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, FA_PACKAGE_4, 4);
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, kFn, 4)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_LOAD, kFn, 5)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::RENDERER));
    if (psp_call_site(play_draw::RENDERER_LOAD, kFn, 6)) return;
    psp_return_to(ra);
}

// Chart-file opening: every query on a stack copy of the GameDatabase.
void psp_func_0007CA1C() {
    constexpr uint32_t kFn = 0x0007CA1C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    r[PSP_SP] -= kCopyFrame;
    const uint32_t copy = r[PSP_SP] + kCopyAt;
    fa_copy_database(copy);
    const uint32_t setup = ctrl_word(ctrl, play_controller::play_controller::SETUP);
    if (!query(copy, 1, psp_read32(setup + play_context::play_config_record::PLAY_ID), kFn, 1)) return;
    uint32_t archive = 0;
    // A record whose byte at +204 is 2 carries its archive at +220; for other records the archive
    // comes from PLAY_FILE_SLOT. The sound set-up picks its list in the same way.
    if (psp_read8(copy + 204) == 2) {
        archive = psp_read32(copy + 220);
    } else {
        psp_set_args(copy, 6);
        if (psp_call_site(data_tables::PLAY_FILE_SLOT, kFn, 2)) return;
        archive = psp_v0();
    }
    // The file is opened between entering and leaving PLAY_ARENA. The two calls have to stay
    // paired, or later heap use would go on with the arena still entered.
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, kFn, 3)) return;
    // The chart hashes start at byte 12 of the record's second block, one word per chart: index 2
    // reads byte 20.
    const uint32_t hash = psp_read32(psp_read32(copy + 32) + 12 +
                                     4 *
                                         psp_read32(ctrl_word(ctrl, play_controller::play_controller::SETUP) +
                                                    play_context::play_config_record::CHART_INDEX));
    if (psp_call_site(files_manager::OPEN_MEMBER_BY_HASH, kFn, 4,
                      {files_manager::globals::FILE_MANAGER, hash, archive, 0xFFFF, 0, 0, 0}))
        return;
    // The restart reads this handle to get at the chart data, so it must be stored before a
    // restart.
    psp_write32(ctrl + play_controller::play_controller::HANDLES, psp_v0());
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kFn, 5)) return;
    r[PSP_SP] += kCopyFrame;
    psp_return_to(ra);
}

// ---- the two part sets --------------------------------------------------------------------
void psp_func_0007C44C() {
    // Chooses x and y, the keys of two bundles, in stages: x from the play state, y from the
    // song's row, then overrides for an unknown song, a nonzero sub state and parts switched off.
    // A stage may replace what an earlier one chose, so their order decides the outcome. `site`
    // numbers the calls in the order they are reached, and so depends on the path taken.
    constexpr uint32_t kFn = 0x0007C44C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    r[PSP_SP] -= kCopyFrame;
    const uint32_t copy = r[PSP_SP] + kCopyAt;
    fa_copy_database(copy);
    const uint32_t setup = ctrl_word(ctrl, play_controller::play_controller::SETUP),
                   psr = ctrl_word(ctrl, play_controller::play_controller::STATE);
    const uint32_t progress = ctrl_word(ctrl, play_controller::play_controller::PROGRESS);
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    uint32_t site = 0;
    int16_t x = 0, y = 0;
    // Values are cut to signed 16 bits and written through to the play context at once, so the
    // context follows each override below and not just the final choice.
    auto set_x = [&](uint32_t v) { x = (int16_t)v; psp_write16(pc + 1624, (uint16_t)x); };
    auto set_y = [&](uint32_t v) { y = (int16_t)v; psp_write16(pc + 1626, (uint16_t)y); };
    // Column n of row(column, key); false when an unwind passes.
    auto lookup = [&](uint32_t column, int32_t key, uint32_t n, uint32_t* out) {
        if (!query(copy, column, (uint32_t)key, kFn, ++site)) return false;
        *out = cursor_column(copy, n);
        return true;
    };
    auto key = [&] { return (int32_t)(int16_t)psp_read16(setup + play_context::play_config_record::LOOKUP_KEY); };
    uint32_t v = 0;
    uint32_t flag = 0;
    // Play id 0 is replaced by song 1 with its first chart, in the setup itself, so later readers
    // get the same song.
    if (psp_read32(setup + play_context::play_config_record::PLAY_ID) == 0) {
        psp_write32(setup + play_context::play_config_record::PLAY_ID, 1);
        psp_write32(setup + play_context::play_config_record::CHART_INDEX, 0);
    }
    const uint8_t state = psp_read8(psr + PSR_PLAY_STATE);
    if (state == 0) {
        const uint32_t m = psp_read32(flow::globals::PLAY_MODE);
        if (psp_read32(setup + play_context::play_config_record::RESET_OPTIONS) != 0) {
            if (!lookup(19, (int16_t)psp_read16(setup + play_context::play_config_record::ALT_KEY), 2, &v)) return;
            set_x(v);
            psp_set_args(ctrl_word(ctrl, play_controller::play_controller::LANE_ROWS), setup);
            if (psp_call_site(play_aux::OPTION_SNAPSHOT_TAKE, kFn, ++site)) return;
        } else if (m == 2 || m == 3 || m == 4) {
            // Keys 101 and 102 are looked up in table 19, 1102 in table 20, and a different value
            // falls back to 1101 in table 20. The flag set here is passed on to
            // RECORD_COLUMN_LOOKUP further down.
            const uint32_t p = psp_read32(progress + 32);
            bool ok = p == 102   ? lookup(19, 102, 2, &v)
                      : p == 1102 ? lookup(20, 1102, 2, &v)
                      : p == 101  ? lookup(19, 101, 2, &v)
                                  : lookup(20, 1101, 2, &v);
            if (!ok) return;
            set_x(v);
            flag = 1;
        } else {
            // Key 0 becomes 101, and the key is stored so that the second try below, through
            // key(), uses the same one.
            int16_t k = (int16_t)psp_read32(progress + 32);
            if (k == 0) k = 101;
            psp_write16(setup + play_context::play_config_record::LOOKUP_KEY, (uint16_t)k);
            if (!lookup(19, k, 2, &v)) return;
            set_x(v);
        }
        // A zero in table 19 means no part there, so column 3 of table 20 is tried with the stored
        // key.
        if (x == 0) {
            if (!lookup(20, key(), 3, &v)) return;
            set_x(v);
        }
    }
    if (state == 1 || state == 2) {
        // State 2 takes the key from the setup's PLAYERS field and state 1 from the progress data.
        // In a state above 2, x stays 0 until the 101 default further down.
        int16_t k = state == 2 ? (int16_t)psp_read32(setup + play_context::play_config_record::PLAYERS)
                               : (int16_t)psp_read16(progress + 5014);
        if (k == 0) k = 101;
        psp_write16(setup + play_context::play_config_record::LOOKUP_KEY, (uint16_t)k);
        if (!lookup(19, k, 2, &v)) return;
        set_x(v);
        if (x == 0) {
            if (!lookup(20, k, 3, &v)) return;
            set_x(v);
        }
    }
    const uint8_t sub = psp_read8(psr + PSR_SUB_STATE);
    const int32_t s = (int16_t)psp_read32(setup + play_context::play_config_record::PLAY_ID);
    // Ids 1..106 are accepted without asking the database; an id such as 107 or -1 counts as known
    // if the record set has that key.
    bool song_known = s >= 1 && s <= 106;
    if (!song_known) {
        psp_set_args(data_tables::globals::GAME_DATABASE, 1, (uint32_t)s);
        if (psp_call_site(data_tables::RECORD_SET_HAS_KEY, kFn, ++site)) return;
        song_known = psp_v0() != 0;
    }
    // Positions the copy on the song's row and hands it to the overlay's file fetch.
    auto fetch = [&](int32_t song) {
        if (!query(copy, 1, (uint32_t)song, kFn, ++site)) return false;
        psp_set_args(ctrl_word(ctrl, play_controller::play_controller::OVERLAY), copy);
        return !psp_call_site(play_controller::LAYER5_FILES_FETCH, kFn, ++site);
    };
    if (song_known) {
        if (!fetch(s)) return;
    } else if (sub == 0) {
        if (!fetch(1)) return;
    }
    if (song_known) {
        // This reads the row that fetch has just selected, so no lookup may come between them. A
        // zero column makes y follow x.
        set_y(cursor_column(copy, 2));
        if (y == 0) set_y((uint32_t)(int32_t)x);
    } else {
        // An unknown song uses fixed rows, 70 for x and 52 for y, and drops the x chosen by state.
        if (!lookup(19, 70, 2, &v)) return;
        set_x(v);
        if (!lookup(19, 52, 2, &v)) return;
        set_y(v);
    }
    if (x == 0) {
        if (!lookup(19, 101, 2, &v)) return;
        set_x(v);
    }
    if (sub != 0) {
        // A nonzero sub state overrides all of the above with rows 102 and 101 and the first
        // chart, then fetches the files again for the setup's full play id.
        if (!lookup(19, 102, 2, &v)) return;
        set_x(v);
        if (!lookup(19, 101, 2, &v)) return;
        set_y(v);
        psp_write32(setup + play_context::play_config_record::CHART_INDEX, 0);
        if (!fetch((int32_t)psp_read32(setup + play_context::play_config_record::PLAY_ID))) return;
    } else {
        psp_set_args(ctrl, (uint32_t)(int32_t)y, 2, flag);
        if (psp_call_site(play_controller::RECORD_COLUMN_LOOKUP, kFn, ++site)) return;
        set_y(psp_v0());
    }
    // With parts off, both numbers in the context become 0 and no bundle is made, but the queries,
    // file fetches and setup changes above have already taken place.
    if (psp_read32(setup + play_context::play_config_record::PARTS_ON) == 0) {
        set_x(0);
        set_y(0);
        r[PSP_SP] += kCopyFrame;
        psp_return_to(ra);
        return;
    }
    // Outside state 0 just the x bundle is created, and the picture pair below gets 0 for y.
    if (state != 0) set_y(0);
    if (x != 0) {
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, (uint32_t)(int32_t)x, 6);
        if (psp_call_site(gfx_bundles::CREATE_BUNDLE_BY_KEY, kFn, ++site)) return;
    }
    if (y != 0) {
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, (uint32_t)(int32_t)y, 7);
        if (psp_call_site(gfx_bundles::CREATE_BUNDLE_BY_KEY, kFn, ++site)) return;
    }
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SUB11), (uint32_t)(int32_t)x, (uint32_t)(int32_t)y);
    if (psp_call_site(play_aux::PICTURE_PAIR_LOAD, kFn, ++site)) return;
    r[PSP_SP] += kCopyFrame;
    psp_return_to(ra);
}

// ---- the controller quad ------------------------------------------------------------------
void psp_func_0007CB90() {
    constexpr uint32_t kFn = 0x0007CB90;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(ctrl + FA_QUAD, 0, FA_QUAD_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 1)) return;
    // Four x, y pairs going round the rectangle: (0, 0), (0, 3552), (4224, 3552), (4224, 0).
    static constexpr int16_t kCorners[8] = {0, 0, 0, 3552, 4224, 3552, 4224, 0};
    for (uint32_t k = 0; k < 1; ++k) {
        const uint32_t e = ctrl + FA_QUAD_ELEMENT + FA_QUAD_ELEMENT_SIZE * k;
        psp_write32(e + 8, 42);
        psp_write16(e + 4, 481);
        psp_write32(e + 0, 0xFF000000u);
        psp_write16(e + 6, 0xFFFF);
        for (uint32_t i = 0; i < 8; ++i) {
            // Both corner sets of the element start out equal and keep these values; the shift
            // further down applies to the float lists.
            psp_write16(e + 16 + 2 * i, (uint16_t)kCorners[i]);
            psp_write16(e + 32 + 2 * i, (uint16_t)kCorners[i]);
        }
        psp_set_args(sys::globals::SPRITE_POOL);
        if (psp_call_site(files_cache::SPRITE_ALLOC, kFn, 2)) return;
        psp_write32(ctrl + FA_QUAD_SPRITE + FA_QUAD_ELEMENT_SIZE * k, psp_v0());
        psp_preempt_check();
    }
    for (uint32_t j = 0; j < 4; ++j) {
        const float x = (float)kCorners[2 * j], y = (float)kCorners[2 * j + 1];
        // Entries are 12 bytes apart, and x and y fill the first 8 of them.
        for (uint32_t list : {FA_QUAD_SOURCE, FA_QUAD_MOVED}) {
            psp_write_f32(ctrl + list + 12 * j, x);
            psp_write_f32(ctrl + list + 12 * j + 4, y);
        }
    }
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t src = ctrl + FA_QUAD_SOURCE + 12 * j, dst = ctrl + FA_QUAD_MOVED + 12 * j;
        // Shifts the rectangle by (1728, 256), so its corners run from (1728, 256) to (5952,
        // 3808). Both lists are written from the source values, so they start out identical.
        const float x = psp_read_f32(src) + 1728.0f, y = psp_read_f32(src + 4) + 256.0f;
        psp_write_f32(src, x);
        psp_write_f32(src + 4, y);
        psp_write_f32(dst, x);
        psp_write_f32(dst + 4, y);
        psp_preempt_check();
    }
    psp_return_to(ra);
}
