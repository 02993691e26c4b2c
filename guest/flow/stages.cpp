// The stage set-up of a run: the four step entries from the module's stage
// table or from the game database by key, and in the party modes the
// participant records of the game object.
#include "guest/flow/flow.h"
#include "guest/data/tables/exports.h"

namespace {

// Fills the step entries of a run, seven words each, from a stage table row or from a stage id
// with default picks. Mode 0 touches entry 0 alone. The other modes copy table rows when the first
// id is not negative; otherwise they use one key for all entries, a key per entry, or the stages
// already held in the step blocks. Database calls leave their answers in globals, which are read
// before the next call can replace them. A true result from a guest call means unwinding, so the
// code returns at once.
constexpr uint32_t fn = 0x00096AE8;

// NO_PICK gives 2, the same pairing default_fill writes. A pick of 0x24 also gives 2, while 0x25
// gives 1.
inline uint32_t variant(uint32_t pick) { return (pick == NO_PICK || pick < 0x25) ? 2 : 1; }

// Row `id` of the stage table into the entry; a row past the table's four
// (they end where the song names begin) keeps the entry, as a negative id.
void table_copy(uint32_t entry, int32_t id) {
    if (id < 0) return;
    if ((uint32_t)id >= FL_STAGE_ROWS) {
        fl_guard(FL_GUARD_STAGE_ROW, "a stage id past the stage table");
        return;
    }
    const uint32_t row = FL_STAGE_TABLE + FL_STAGE_ROW * (uint32_t)id;
    for (uint32_t w = 0; w < 7; ++w) psp_write32(entry + 4 * w, psp_read32(row + 4 * w));
}

void default_fill(uint32_t entry, uint32_t stage) {
    psp_write32(entry + ST_KEY, stage);
    psp_write32(entry + ST_WORD1, psp_read32(fl_global(87)));
    psp_write32(entry + ST_WORD2, 0);
    psp_write32(entry + ST_VARIANT0, 2);
    psp_write32(entry + ST_PICK0, NO_PICK);
    psp_write32(entry + ST_VARIANT1, 2);
    psp_write32(entry + ST_PICK1, NO_PICK);
}

// The stage id for a key: column 0x13, else column 0x14. True on unwind.
bool key_lookup(uint32_t key, uint32_t site, uint32_t* stage) {
    // Uses call sites `site` and, for the second query, `site + 1`, so callers must leave two
    // numbers free: 1 is followed by 3, 4 by 6, and 6 by 8.
    if (psp_call_site(data_tables::QUERY_RECORD, fn, site, {data_tables::globals::GAME_DATABASE, 0x13, key, 0, 0}))
        return true;
    if ((int32_t)psp_read32(data_tables::globals::Q_STATUS) < 0) {
        if (psp_call_site(data_tables::QUERY_RECORD, fn, site + 1,
                          {data_tables::globals::GAME_DATABASE, 0x14, key, 0, 0}))
            return true;
    }
    *stage = psp_read32(psp_read32(data_tables::globals::Q_REC88) + 4);
    return false;
}

} // namespace

// a0 = controller, a1 = mode, a2, a3, t0, t1 = stage ids 0-3 (s16 each; a
// negative id means none).
void psp_func_00096AE8() {
    uint32_t* r = psp_cpu.gpr;
    // Saved before any guest call can change them; paths that made such calls return through this
    // ra.
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // Only the low 16 bits count, sign-extended: 0xFFFF becomes -1.
    const int32_t mode = (int16_t)r[PSP_A1];
    const int32_t ids[4] = {(int16_t)r[PSP_A2], (int16_t)r[PSP_A3], (int16_t)r[PSP_T0], (int16_t)r[PSP_T1]};
    uint32_t stage = 0;
    if (mode < 0 || mode > 3) return psp_return();
    if (mode == 0) {
        if (ids[0] >= 0) {
            table_copy(fl_step(fc, 0), ids[0]);
            return psp_return();
        }
        if (key_lookup(psp_read32(fl_global(55)), 1, &stage)) return;
        if (psp_call_site(data_tables::SELECT_TABLE132, fn, 3, {data_tables::globals::GAME_DATABASE, 1, stage, 0, 0}))
            return;
        const uint32_t rec = psp_read32(data_tables::globals::T132_CUR);
        const uint32_t a = psp_read32(rec + 0x64), b = psp_read32(rec + 0x68);
        const uint32_t e = fl_step(fc, 0);
        psp_write32(e + ST_KEY, stage);
        psp_write32(e + ST_WORD1, psp_read32(fl_global(87)));
        psp_write32(e + ST_WORD2, 0);
        psp_write32(e + ST_VARIANT0, variant(a));
        psp_write32(e + ST_PICK0, a);
        psp_write32(e + ST_VARIANT1, variant(b));
        psp_write32(e + ST_PICK1, b);
        return psp_return_to(ra);
    }
    // The first id alone picks this path. Ids 2, -1, 0, -1 copy rows 2 and 0 into entries 0 and 2
    // and leave entries 1 and 3 as they were.
    if (ids[0] >= 0) {
        for (uint32_t i = 0; i < FL_STEP_ENTRIES; ++i) table_copy(fl_step(fc, i), ids[i]);
        return psp_return();
    }
    if (mode == 1) {
        if (key_lookup(psp_read32(fl_global(55)), 4, &stage)) return;
        for (uint32_t i = 0; i < FL_STEP_ENTRIES; ++i) default_fill(fl_step(fc, i), stage);
        psp_write32(data_progress::globals::STAGE_RUNS, 0);
        return psp_return_to(ra);
    }
    if (mode == 2) {
        // Slot 0 is taken up front with value 0, so the count starts at 1 and participant keys
        // begin at halfword 1.
        psp_write32(data_progress::globals::LINK_SLOTS, 1);
        psp_write16(data_progress::globals::SLOT_VALUES, 0);
        for (uint32_t i = 0; i < FL_STEP_ENTRIES; ++i) {
            if (i > 0) psp_preempt_check();
            const uint32_t key = psp_read32(fc + FL_STAGE_KEYS + 4 * i);
            if (key_lookup(key, 6, &stage)) return;
            default_fill(fl_step(fc, i), stage);
            const uint32_t rec = data_progress::globals::STEP_BLOCKS +
                data_progress::progress_model::STEP_BLOCK_SIZE * i;
            psp_write32(rec + 0, stage);
            psp_write32(rec + 4, 0);
            // Here ids 1 and 2 serve only as flags for the second and third participants. Entry 3
            // gets a stage but is never registered. With id 1 set and id 2 negative, the count
            // ends at 3.
            if (i == 0 || (i == 1 && ids[1] >= 0) || (i == 2 && ids[2] >= 0)) {
                psp_write16(data_progress::globals::SLOT_VALUES + 2 + 2 * i, (uint16_t)key);
                if (psp_call_site(data_tables::SET_PLAYER_KEYS, fn, 8,
                                  {data_progress::globals::PROGRESS_MODEL, i + 1, key, 0, 0}))
                    return;
                psp_write32(data_progress::globals::LINK_SLOTS, psp_read32(data_progress::globals::LINK_SLOTS) + 1);
            }
        }
    } else {
        if (psp_call_site(data_tables::SET_DEFAULT_CARD_TEXTS, fn, 9,
                          {data_progress::globals::PROGRESS_MODEL, 0, 0, 0, 0}))
            return;
        // The count is read again on every pass and compared as signed, so zero or less fills
        // nothing.
        for (uint32_t i = 0; (int32_t)i < (int32_t)psp_read32(data_progress::globals::LINK_SLOTS); ++i) {
            if (i > 0) psp_preempt_check();
            // Must come before the fill, which would otherwise write beyond the last step entry.
            if (i >= FL_STEP_ENTRIES) {
                fl_guard(FL_GUARD_PARTICIPANTS, "a linked-play participant count past the step entries");
                break;
            }
            default_fill(
                fl_step(fc, i),
                psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::progress_model::STEP_BLOCK_SIZE * i));
            if (psp_call_site(data_tables::PLAYER_LINK_SLOT, fn, 10,
                              {data_progress::globals::PROGRESS_MODEL, i, 0, 0, 0}))
                return;
            // The slot just returned in v0 indexes halfwords: slot 3 reads offset 6. It has to be
            // used before the next call replaces v0.
            const uint32_t key = psp_read16(data_progress::globals::SLOT_VALUES + 2 * psp_v0());
            if (psp_call_site(data_tables::SET_PLAYER_KEYS, fn, 11,
                              {data_progress::globals::PROGRESS_MODEL, i, key, 0, 0}))
                return;
        }
    }
    // Reached only by modes 2 and 3 after their loops; the earlier modes return without clearing
    // these two words.
    psp_write32(data_progress::globals::PLAY_RECORD, 0);
    psp_write32(data_progress::globals::PARTICIPANT_MARK, 0);
    psp_return_to(ra);
}

FL_PIECE(00096D1C)
FL_PIECE(00096DD4)
FL_PIECE(00096F20)
FL_PIECE(00096F90)
FL_PIECE(00096FC0)
