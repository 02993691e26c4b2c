// The set-up of the slot-8 screen (class-table entry 2): the bundle and the
// three files, the record keys, the tally of every round with the running
// totals and the leader, the chart scales, the nine labels, the outcome
// globals and the step machine at step 0.
#include "guest/menus/screen8/screen8.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

using namespace ms8;

namespace {

// The current scene's archive query: 0 when the files are read by path.
bool archive_query(Sites& site, uint32_t kind) {
    // The class table hangs at +40 of the scene, with a signed pointer adjustment at +48 and the
    // function at +52. The answer is left in v0 and must be read before the next call; the
    // returned bool only reports an unwind.
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE), vt = psp_read32(scene + 40);
    psp_set_args6(scene + psp_s16(psp_read16(vt + 48)), kind);
    return site.call(psp_read32(vt + 52));
}

// A tally step of player p in round r, or 0 when it lies past the block.
uint32_t step_at(uint32_t s, uint32_t p, uint32_t r, int32_t t) {
    // Checks only the step. Player and round must already be in range, which the callers ensure
    // with players_below and rounds_below.
    if (t < 0 || t >= (int32_t)COLUMNS) {
        guard(GUARD_UNIT, "tally step past the round block");
        return 0;
    }
    return cell(s + TALLY, p, r, (uint32_t)t);
}
void put(uint32_t s, uint32_t p, uint32_t r, int32_t t, uint32_t v) {
    // An address of 0 means out of range: the write is dropped here, and the matching read gives
    // 0.
    if (const uint32_t at = step_at(s, p, r, t)) psp_write32(at, v);
}
uint32_t get(uint32_t s, uint32_t p, uint32_t r, int32_t t) {
    const uint32_t at = step_at(s, p, r, t);
    return at ? psp_read32(at) : 0;
}

struct Label {
    uint32_t k, name;
};
// Label 0 is the leader's, 1 to 4 are the markers and 5 to 8 the names of players 0 to 3. They are
// rendered in the order listed, not by number.
constexpr Label k_labels[] = {{0, 0xEB6F4}, {5, 0xEB700}, {6, 0xEB70C}, {7, 0xEB718}, {8, 0xEB724},
                              {1, 0xEB730}, {2, 0xEB740}, {3, 0xEB750}, {4, 0xEB760}};

uint32_t label_at(uint32_t s, uint32_t k) {
    // Label 6 is the name of player 1 and label 2 the marker of the same player.
    return k == 0 ? s + LABELS
        : k >= 5  ? s + NAME_LABELS + ui_dialogs::text_placement::SIZE * (k - 5)
                  : s + MARKER_LABELS + ui_dialogs::text_placement::SIZE * (k - 1);
}

} // namespace

// Set-up: a0 = the screen, a1 = arena id, a2 = the page's word +4, a3 = the page.
void psp_func_00062C88() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    // The arguments are stored before the first guest call, which reuses the same registers.
    psp_write16(s + ui_screens::menu_screen::ARENA, r[PSP_A1] & 0xFFFF);
    psp_write32(s + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
    psp_write32(s + ui_screens::menu_screen::PAGE, r[PSP_A3]);
    psp_write32(s + PAGE_COPY, r[PSP_A3]);
    Sites site{0x62C88};
    psp_set_args6(sys::globals::HEAP, 3168, 0);
    if (site.call(sys::HEAP_ALLOC)) return;
    const uint32_t b = psp_v0();
    if (b != 0) {
        psp_set_args6(b);
        if (site.call(gfx_bundles::CONSTRUCT)) return;
    }
    psp_write32(s + BUNDLE, b);
    if (b == 0) {
        guard(GUARD_NO_BUNDLE, "no room for the bundle");
    } else {
        if (archive_query(site, 0)) return;
        if (psp_v0() == 0) {
            psp_set_args6(b, PACKAGE_NAME, 0, ANY_ARENA, ANY_ARENA);
            if (site.call(gfx_bundles::LOAD)) return;
        } else {
            // The query is made again because its answer is now passed on as the archive to load
            // from.
            if (archive_query(site, 0)) return;
            psp_set_args6(b, psp_v0(), PACKAGE_NAME, 0, ANY_ARENA, ANY_ARENA);
            if (site.call(gfx_bundles::LOAD_MEMBER)) return;
        }
    }
    if (archive_query(site, 1)) return;
    const bool by_path = psp_v0() == 0;
    const uint32_t files[][2] = {{FINAL_ARCHIVE, FINAL_FILE}, {PLAYER_ARCHIVE, PLAYER_FILE},
                                 {ROUND_ARCHIVE, ROUND_FILE}};
    // Path or archive is decided once for all three files, but the archive itself is queried anew
    // for each. The handles stored here are what the release closes.
    for (const auto& f : files) {
        if (by_path) {
            psp_set_args6(files_manager::globals::FILE_MANAGER, f[1], ANY_ARENA);
            if (site.call(files_manager::OPEN_ARCHIVE)) return;
        } else {
            if (archive_query(site, 1)) return;
            psp_set_args6(files_manager::globals::FILE_MANAGER, f[1], psp_v0(), ANY_ARENA);
            if (site.call(files_manager::OPEN_ARCHIVE_MEMBER)) return;
        }
        psp_write32(s + f[0], psp_v0());
    }
    psp_set_args6(s);
    psp_call_fn_at(psp_func_000601BC, 0x62C88 + 4 * ++site.k);
    if (psp_cpu.unwind) return;
    for (uint32_t i = 0; i < MAX_SLOTS; ++i) {
        psp_set_args6(data_progress::globals::PROGRESS_MODEL, i);
        if (site.call(data_tables::PLAYER_LINK_SLOT)) return;
        // A key of 0 becomes record 1, and keys from 1001 up lose 1000 and set the alternate mark:
        // 1005 gives record 5 with the mark at 1, while 5 gives record 5 with 0.
        int32_t v = s16at(RECORD_KEYS + 2 * psp_v0());
        psp_write32(s + PLAYER_RECORD + 4 * i, (uint32_t)v);
        psp_write32(s + PLAYER_RECORD_ALT + 4 * i, v >= 1001 ? 1 : 0);
        if (v == 0) psp_write32(s + PLAYER_RECORD + 4 * i, 1);
        if (v >= 1001) psp_write32(s + PLAYER_RECORD + 4 * i, (uint32_t)(v - 1000));
    }
    // The count stays one higher while the screen runs; step 8 lowers it again, and the release
    // allows for that.
    const int32_t n = s32at(data_progress::globals::PLAY_RECORD) + 1;
    psp_write32(data_progress::globals::PLAY_RECORD, (uint32_t)n);
    int32_t table_n = n;
    if (n < 1 || n > (int32_t)MAX_ROUNDS) {
        // The unit table has four entries: the nearest one stands in.
        guard(GUARD_ROUNDS, "round count outside 1..4");
        table_n = n < 1 ? 1 : (int32_t)MAX_ROUNDS;
    }
    // Indexed by the count itself, from 1, so the word at index 0 is not used.
    const int32_t u = s32at(UNIT_TABLE + 4 * (uint32_t)table_n);
    psp_write32(s + ROUND_UNIT, (uint32_t)u);
    // Eleven stretches of u steps and the end point: a unit of 4 gives 45 steps, 0 to 44.
    psp_write32(s + STEP_COUNT, (uint32_t)(11 * u + 1));
    psp_set_args6(s + TALLY, 0, 0x1200);
    psp_call_fn_at(psp_import_000E4838, 0x62C88 + 4 * ++site.k);
    if (psp_cpu.unwind) return;
    for (uint32_t p = 0; players_below(p); ++p) {
        psp_write32(s + TOTALS + 4 * p, 0);
        for (uint32_t rd = 0; rounds_below(rd); ++rd) {
            const uint32_t res = result(rd, p);
            // Twelve values, 8 bytes apart from +48 in the result, go to steps 0, u, 2u and so on
            // up to 11u. The steps between them are filled in later.
            for (int32_t k = 0; k < 12; ++k) put(s, p, rd, k * u, psp_read32(res + 48 + 8 * (uint32_t)k));
            uint32_t t = psp_read32(res);
            // Example: a first word of 3000, a zero at +24 and 500 at +12 make 5500. The sum
            // replaces the twelfth value at step 11u and is added to the player's total.
            if (psp_read32(res + 24) == 0) t += 2000;
            t += psp_read32(res + 12);
            put(s, p, rd, 11 * u, t);
            psp_write32(s + TOTALS + 4 * p, psp_read32(s + TOTALS + 4 * p) + t);
        }
    }
    for (uint32_t p = 0; players_below(p); ++p)
        for (uint32_t rd = 1; rounds_below(rd); ++rd) {
            // Rounds go upwards, so the previous round's end already contains all before it: round
            // sums 100, 50 and 25 end at 100, 150 and 175. This has to precede the filling in
            // below, which works from the raised values.
            const uint32_t before = get(s, p, rd - 1, 11 * u);
            for (int32_t k = 0; k < 12; ++k) put(s, p, rd, k * u, get(s, p, rd, k * u) + before);
        }
    for (uint32_t p = 0; players_below(p); ++p)
        for (uint32_t rd = 0; rounds_below(rd); ++rd) {
            for (int32_t k = 0; k < 11; ++k) {
                const uint32_t a = get(s, p, rd, k * u), bb = get(s, p, rd, (k + 1) * u);
                // Whole-number division, so the remainder shows up only in the last step of a
                // stretch. From 100 to 163 with a unit of 4 the steps are 115, 130, 145 and then
                // 163.
                psp_div(bb - a, (uint32_t)u);
                const uint32_t d = psp_cpu.lo;
                uint32_t v = a;
                for (int32_t m = 1; m < u; ++m) {
                    v += d;
                    put(s, p, rd, k * u + m, v);
                }
            }
            put(s, p, rd, 12 * u - 1, get(s, p, rd, 12 * u - 2));
        }
    uint32_t leader = 0;
    int32_t best = 0;
    for (uint32_t p = 0; players_below(p); ++p)
        if (best < s32at(s + TOTALS + 4 * p)) {
            best = s32at(s + TOTALS + 4 * p);
            leader = p;
        }
    psp_write32(s + LEADER, leader);

    // Chart scales.
    const int32_t w = s32at(s + TOTALS + 4 * leader), rounds = s32at(data_progress::globals::PLAY_RECORD);
    // The leader's total is scaled to 160 with four rounds and 15 less for each round fewer, so
    // 115 with one. A total of 0 would divide by zero and gets scale 0.
    psp_write_f32(s + CHART_Y_SCALE, w != 0 ? (float)(160 - 15 * (4 - rounds)) / (float)w : 0.0f);
    // A width of 28 is shared among all steps of all rounds: unit 4 and two rounds give 3.5 per
    // step.
    float xs = 28.0f / (float)s32at(s + ROUND_UNIT);
    if (rounds != 0) xs = xs / (float)rounds;
    psp_write_f32(s + CHART_X_STEP, xs);

    // The nine labels, each rendered once with the fixed text.
    for (const Label& l : k_labels) {
        const uint32_t e = label_at(s, l.k);
        psp_write32(e + ui_dialogs::text_placement::TABLE, psp_read32(shell::globals::BOOT_HANDLES));
        psp_write32(e + ui_dialogs::text_placement::FONT, psp_read32(shell::globals::BOOT_GROUP));
        psp_set_args6(l.name, 0xFFFFFFFFu);
        if (site.call(sys::NAME_HASH)) return;
        // The release passes this same word back to discard the text object, so it must stay
        // unchanged until then.
        psp_write32(e + ui_dialogs::text_placement::OBJECT, psp_v0());
        if (l.k == 0)
            psp_write32(e + ui_dialogs::text_placement::NAME,
                        psp_read32(NAME_TEXT_IDS + data_tables::player_card::SIZE * leader));
        if (l.k >= 5)
            psp_write32(e + ui_dialogs::text_placement::NAME,
                        psp_read32(NAME_TEXT_IDS + data_tables::player_card::SIZE * (l.k - 5)));
        // Only the leader's label has a fixed place. The standings update writes the positions of
        // the others as their rows slide.
        psp_write_f32(e + ui_dialogs::text_placement::POSITION, l.k == 0 ? 170.0f : 0.0f);
        psp_write_f32(e + ui_dialogs::text_placement::POSITION_Y, l.k == 0 ? 78.0f : 0.0f);
        psp_write_f32(e + ui_dialogs::text_placement::POSITION_Z, 0.0f);
        psp_write_f32(e + ui_dialogs::text_placement::BOX, l.k == 0 ? 128.0f : 112.0f);
        psp_write_f32(e + ui_dialogs::text_placement::BOX_HEIGHT, 0.0f);
        psp_write32(e + ui_dialogs::text_placement::COLOUR, l.k >= 5 ? 0xFFFFFFFFu : 0xFF000000u);
        // Comes after the fields above, since the element is handed over to be placed with them.
        psp_set_args6(sys::globals::RESOURCE_CACHE, e, FIXED_TEXT);
        if (site.call(ui_dialogs::PLACE_TEXT)) return;
        // Labels 8, 1, 2 and 3 together clear bytes 0 to 3. The byte index here is not the player
        // whose label is being built.
        if (l.k == 8) psp_write8(s + MARKER_SHOWN, 0);
        if (l.k >= 1 && l.k <= 3) psp_write8(s + MARKER_SHOWN + l.k, 0);
    }

    // Slot 0's outcome.
    uint32_t ahead = 0;
    for (uint32_t i = 0; players_below(i); ++i)
        if (s32at(s + TOTALS + 4 * i) > s32at(s + TOTALS)) ++ahead;
    psp_set_args6(data_progress::globals::PROGRESS_MODEL, 2192);
    if (site.call(data_progress::TEST_FLAG)) return;
    // Fewer than two players strictly ahead means slot 0 is first or second, ties counting in its
    // favour. A set flag 2192 gives outcome 0 whatever the place.
    if (psp_v0() == 0 && ahead < 2) {
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 57, 1);
    } else {
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 57, 0);
        psp_set_args6(flow::globals::FLOW_CONTROLLER);
        if (site.call(data_commands::RESET_RUN_STATE)) return;
    }
    if (linked()) {
        uint32_t behind = 0;
        bool known = true;
        for (uint32_t i = 0; players_below(i); ++i) {
            psp_set_args6(multiplayer_adhoc::globals::LINK_LAYER);
            if (site.call(multiplayer_adhoc::LOCAL_PLAYER_ID)) return;
            const uint32_t me = psp_v0();
            if (me >= MAX_SLOTS) {
                guard(GUARD_LOCAL_ID, "local player id outside 0..3");
                // With an unusable id the place cannot be told, so neither counter below is
                // raised.
                known = false;
                break;
            }
            if (s32at(s + TOTALS + 4 * i) > s32at(s + TOTALS + 4 * me)) ++behind;
        }
        if (known) {
            // Variable 212 counts games in which no total beats the local player's, a shared first
            // place included; 213 counts the rest.
            const uint32_t g = data_progress::globals::SCRIPT_VAR_0 + 4 * (behind == 0 ? 212 : 213);
            psp_write32(g, psp_read32(g) + 1);
        }
    }
    // Set last, so the step machine starts only when the tally, scales and labels are complete.
    psp_set_args6(s + STEP, 0, LOAD_START);
    if (site.call(inlined::STEP2_SET)) return;
    psp_return_to(ra);
}

// The screen's sound-effect function: a0 = the effect.
void psp_func_00063A04() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // The effect arrives in a0 but has to go out in a1, behind the sound object.
    psp_set_args6(audio_sound::globals::BGM, r[PSP_A0]);
    psp_call_addr_at(audio_sound::PLAY_SYSTEM_SOUND, 0x63A04 + 4);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}
