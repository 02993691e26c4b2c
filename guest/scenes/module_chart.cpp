// Chart loading: the optional database data file, the chart file of the
// requested variant, the chart handed to the play objects with the bar
// range it starts with, and the table of bar start times.
#include "guest/scenes/module.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/system/exports.h"

namespace {
// Brings the requested chart from the database and file manager into the scene, in steps that have
// to run in order. psp_func_0002A980 opens the song's data file if the database has one, and
// psp_func_0002AA38 tells when it is ready. psp_func_0002A510 then requests the chart file and
// psp_func_0002A610 polls it. Once it has loaded, psp_func_0002A718 sets up the play objects and
// the bar range and calls psp_func_0002A654 for the bar times. The steps hand over through the
// scene's data file flag, chart request and chart member.
constexpr uint32_t kDataFile = 0x0002A980, kDataReady = 0x0002AA38, kOpen = 0x0002A510;
constexpr uint32_t kLoading = 0x0002A610, kInstall = 0x0002A718, kBars = 0x0002A654;
// The open's frame: the copy of the game database at +16.
constexpr uint32_t kOpenFrame = 496, kCopyAt = 16;

uint32_t request(uint32_t scene) { return psp_read32(scene + MS_REQUEST); }
} // namespace

void psp_func_0002A980() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    // Reset first, so that a song without a data file leaves 0 and the later steps use the second
    // resident file.
    psp_write32(scene + MS_DATA_FILE, 0);
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, kDataFile, 1)) return;
    const uint32_t song = psp_read32(request(scene) + RQ_SONG);
    psp_set_args(data_tables::globals::GAME_DATABASE, 1, song);
    if (psp_call_site(data_tables::RECORD_SET_HAS_KEY, kDataFile, 2)) return;
    if (psp_v0() != 0) {
        psp_set_args(data_tables::globals::GAME_DATABASE, 1, song);
        if (psp_call_site(data_tables::QUERY_RECORD_SET, kDataFile, 3)) return;
        const uint32_t db = data_tables::globals::GAME_DATABASE;
        // The ids are 16 bits wide, hence the factor 2: a query index of 3 reads the halfword 6
        // bytes into the table. The index is read after the query has run.
        const uint32_t number = psp_read16(psp_read32(db + data_tables::game_database::SET_IDS) +
                                           2 * psp_read32(db + data_tables::game_database::Q_INDEX));
        psp_set_args(db, number, 1);
        if (psp_call_site(data_tables::OPEN_ARCHIVE_SLOT, kDataFile, 4)) return;
        psp_write32(scene + MS_DATA_FILE, 1);
    }
    // Outside the branch, so that the arena entered above is left on both paths.
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kDataFile, 5)) return;
    psp_return_to(ra);
}

void psp_func_0002AA38() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    uint32_t ready = 1;
    if (psp_read32(scene + MS_DATA_FILE) != 0) {
        psp_set_args(data_tables::globals::GAME_DATABASE, 0, 1);
        if (psp_call_site(data_tables::ARCHIVE_SLOT_PENDING, kDataReady, 1)) return;
        // A pending result of 1 gives 0, and other results give 1. Without a data file the answer
        // is 1 at once.
        ready = psp_v0() == 1 ? 0 : 1;
    }
    r[PSP_V0] = ready;
    psp_return_to(ra);
}

void psp_func_0002A510() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], rec = request(scene);
    r[PSP_SP] -= kOpenFrame;
    const uint32_t copy = r[PSP_SP] + kCopyAt;
    // The query below is given this copy on the guest stack, and its record is read from there,
    // not from the shared database. The copy starts 16 bytes into a 496-byte frame, so the
    // database may take up to 480 bytes before it would run into the caller's stack.
    for (uint32_t k = 0; k < data_tables::game_database::SIZE; k += 4)
        psp_write32(copy + k, psp_read32(data_tables::globals::GAME_DATABASE + k));
    uint32_t key = psp_read32(rec + RQ_SONG);
    // A song number of 0 or below falls back to record 1.
    if ((int32_t)key <= 0) key = 1;
    psp_set_args(copy, 1, key);
    if (psp_call_site(data_tables::QUERY_RECORD, kOpen, 1)) return;
    // The slot key comes from the copy made above, so the data file must have been opened before
    // this function is called.
    const uint32_t archive = psp_read32(scene + MS_DATA_FILE) != 0
        ? psp_read32(copy + data_tables::game_database::SLOT1_KEY)
        : psp_read32(scene + MS_FILE2);
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, kOpen, 2)) return;
    // The record holds one chart hash per variant, starting at byte 12: variant 0 reads +12 and
    // variant 2 reads +20.
    const uint32_t hash = psp_read32(psp_read32(copy + data_tables::game_database::Q_REC40) + 12 +
                                     4 * psp_read32(rec + RQ_VARIANT));
    psp_set_args(files_manager::globals::FILE_MANAGER, hash, archive, 0xFFFF);
    // These two registers carry the fifth and sixth arguments in the PSP calling convention.
    r[PSP_T0] = 0;
    r[PSP_T1] = 0;
    if (psp_call_site(files_manager::OPEN_MEMBER_BY_HASH, kOpen, 3)) return;
    psp_write32(scene + MS_CHART_REQ, psp_v0());
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kOpen, 4)) return;
    r[PSP_SP] += kOpenFrame;
    psp_return_to(ra);
}

void psp_func_0002A610() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(scene + MS_CHART_REQ));
    if (psp_call_site(files_manager::STATUS_NOTE_MISSING, kLoading, 1)) return;
    // Gives 1 while the chart is not yet loaded and 0 once its status is 1. This is the opposite
    // sense to psp_func_0002AA38, where 1 means ready.
    r[PSP_V0] = psp_v0() == 1 ? 0 : 1;
    psp_return_to(ra);
}

void psp_func_0002A718() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], rec = request(scene), m = scene + MS_CHART;
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(scene + MS_CHART_REQ));
    if (psp_call_site(files_manager::DATA, kInstall, 1)) return;
    const uint32_t data = psp_v0();
    // The chart is attached first because the tempo map, the timeline and the bar count are given
    // just the play object and not the file data.
    psp_set_args(m, data);
    if (psp_call_site(play_context::SET_CHART, kInstall, 2)) return;
    psp_set_args(m, data);
    if (psp_call_site(play_context::SUMMARY_BUILD, kInstall, 3)) return;
    psp_set_args(m);
    if (psp_call_site(play_draw::TEMPO_MAP_BUILD, kInstall, 4)) return;
    psp_set_args(m, 1);
    if (psp_call_site(play_context::TIMELINE_RESET, kInstall, 5)) return;
    psp_set_args(m);
    if (psp_call_site(play_draw::BAR_COUNT, kInstall, 6)) return;
    int32_t n = (int32_t)psp_v0();
    const int32_t first = mod_s16(rec + RQ_FIRST);
    // The first bar must lie between 1 and n - 1. With n = 20, a requested 5 is kept, while 0 or
    // 20 becomes 1.
    psp_write16(scene + MS_FIRST, (uint32_t)(first > 0 && first < n ? first : 1));
    psp_set_args(m);
    if (psp_call_site(play_draw::BAR_COUNT, kInstall, 7)) return;
    n = (int32_t)psp_v0();
    const int32_t last = mod_s16(rec + RQ_LAST);
    // A last bar of n or more, or a request for the whole chart, gives n. With n = 20, a requested
    // 12 is kept and 25 becomes 20.
    psp_write16(scene + MS_LAST, (uint32_t)(last < n && psp_read32(rec + RQ_WHOLE) == 0 ? last : n));
    psp_set_args(scene);
    if (psp_call_fn_site(psp_func_0002A654, kInstall, 8)) return;
    psp_return_to(ra);
}

// A bar line numbered past the table's n words is skipped, and the walk
// stops at the chart's counted events as well as at its end.
void psp_func_0002A654() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, kBars, 1)) return;
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_draw::BAR_COUNT, kBars, 2)) return;
    const int32_t n = (int32_t)psp_v0();
    // One 4-byte time per bar, indexed by bar number: 20 bars take 80 bytes, for bars 0 to 19.
    psp_set_args(sys::globals::HEAP, 4 * (uint32_t)n, 0);
    if (psp_call_site(sys::HEAP_ALLOC, kBars, 3)) return;
    const uint32_t table = psp_v0();
    // Stored even when the allocation gave 0, which the walk below and the release in
    // psp_func_0002A830 both test for.
    psp_write32(scene + MS_BARS, table);
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kBars, 4)) return;
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_context::CHART_EVENTS, kBars, 5)) return;
    const uint32_t events = psp_v0();
    if (events != 0) {
        // The walk takes its bound from the chart summary, which psp_func_0002A718 builds before
        // calling here.
        ModWalk walk(scene);
        for (uint32_t ev = events;; ev += PLAY_EVENT_SIZE) {
            if (!walk.next(ev)) break;
            const uint32_t kind = psp_read8(ev + PE_KIND);
            if (kind == EV_MARKER) {
                const int32_t bar = (int32_t)psp_read8(ev + PE_VALUE);
                // The bar number is one unsigned byte, so it cannot be negative. With n = 20, bar
                // 19 is written at byte 76 and bar 20 is refused. If two markers carry the same
                // number, the later one's time stays.
                if (bar >= n || table == 0) mod_guard(MOD_GUARD_BAR_NUMBER, "a bar line numbered past the bar table");
                else psp_write32(table + 4 * (uint32_t)bar, psp_read32(ev + PE_TIME));
            } else if (kind == EV_END) {
                break;
            }
            psp_preempt_check();
        }
    }
    psp_return_to(ra);
}
