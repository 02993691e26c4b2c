// Procedures that export play and progress state into the script globals:
// the play selection, the record flags, the held-copy fields, the player
// slots and the stage participant results; the progress-flag clear of one
// command; and the key-layout serialisation's shared epilogue.
//
// Frames: play selection: name buffer at +0, s0..s5 at +20, ra at +44 (48
// bytes); record flags: s0 at +0, s1 at +4, ra at +8 (16); flag clear: ra
// at +0 (16); player slots: s0..s2 at +0, ra at +12 (16); participant
// results: status record at +0, ra at +44 (48).
#include "guest/data/commands/commands.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"

namespace {

// Copies play and progress state out of the save block, link data, player slots and step blocks
// into the numbered script globals, where the script started next can read it. The dispatcher runs
// these procedures with the flow controller in a0 before it queues or starts that script, so the
// globals must be complete on return. Most values are widened to a full word on the way. After a
// guest call that reports an unwind, a procedure returns at once and leaves its frame in place.
constexpr uint32_t kSelection = CM_SAVE_BLOCK + 0x688; // 0x1342F8
constexpr uint32_t kRecordWords = data_progress::globals::LINKED_PLAYERS + data_progress::linked_player::FLAGS;
constexpr uint32_t kExportA = 0x3A88C8AD;
constexpr uint32_t kLinkCount = data_progress::globals::LINK_SLOTS;
constexpr uint32_t kSlotArrays[3] = {data_progress::globals::SLOT_WORDS_A, data_progress::globals::SLOT_WORDS_B,
                                     data_progress::globals::SLOT_VALUES};
constexpr uint32_t kRanks = data_progress::globals::SLOT_RANKS;

// Sign-extends the halfword, so a stored 0xFFFF reaches a script global as 0xFFFFFFFF.
uint32_t sel16(uint32_t off) { return psp_s16(psp_read16(kSelection + off)); }

// Looks `key` up in column `column`; true when the database holds it.
bool lookup(uint32_t column, uint32_t key, bool* found, uint32_t site) {
    // An empty database counts as not found without a query. The return value reports only an
    // unwind, on which the caller must return; presence goes to *found, which stays untouched when
    // the query unwinds.
    if ((int32_t)psp_read32(CM_DB + DB_SET_ENTRY_COUNT) <= 0) {
        *found = false;
        return false;
    }
    if (psp_call_site(data_tables::QUERY_RECORD_SET, 0x00095228, site, {CM_DB, column, key, 0, 0})) return true;
    *found = (int32_t)psp_read32(CM_DB + DB_Q_STATUS) >= 0;
    return false;
}

} // namespace

// ---- play selection ------------------------------------------------------------

void psp_func_00095228() {
    constexpr uint32_t fn = 0x00095228;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t fc = r[PSP_A0];
    psp_frame_enter(48, 6, 20, 44);
    // The 20-byte name buffer ends exactly where the saved s0 starts, so a larger name size needs
    // a larger frame and new save offsets.
    const uint32_t buf = r[PSP_SP];
    bool found = true;
    // Keys below LOCAL_KEYS are accepted without a lookup, which is why found starts out true.
    if (psp_read32(kSelection) >= LOCAL_KEYS && lookup(1, psp_read32(kSelection), &found, 1)) return;
    // A key the database lacks resets the selection to key 1 with no items. The fields at +0x06
    // and +0x18 to +0x1F keep their values and are still exported below.
    if (!found) {
        psp_write16(kSelection + 0x10, NO_ITEM);
        psp_write16(kSelection + 0x12, NO_ITEM);
        psp_write16(kSelection + 0x14, 2);
        psp_write16(kSelection + 0x16, 2);
        for (uint32_t n : {215u, 216u, 217u}) cm_set_sg(n, 0);
        psp_write32(kSelection + 0x08, 1);
        psp_write16(kSelection + 0x0C, 0);
        psp_write16(kSelection + 0x0E, 0);
        psp_write32(kSelection + 0x00, 1);
    }
    const int32_t id = (int32_t)sel16(0x04);
    found = true;
    // Ids 3001 to 4000 are looked up in column 0x13 and higher ones in 0x14; ids up to 3000 pass
    // unchecked. A missing id becomes 101.
    if (id > 3000 && lookup(id <= 4000 ? 0x13 : 0x14, (uint32_t)id, &found, 2)) return;
    if (!found) psp_write16(kSelection + 0x04, 101);

    cm_set_sg(0, sel16(0x0C));
    cm_set_sg(1, sel16(0x0E));
    const uint32_t hashed[5][2] = {{2, 0x18}, {3, 0x1A}, {4, 0x1C}, {7, 0x10}, {8, 0x12}};
    for (uint32_t j = 0; j < 5; ++j) {
        // Globals 5 and 6 are set between the third and fourth hash, which keeps the globals
        // filled in ascending order. Values of 3 or more are cut to 2; the test is signed, so
        // negative ones pass.
        if (j == 3) {
            cm_set_sg(5, sel16(0x14));
            cm_set_sg(6, sel16(0x16));
            for (uint32_t n : {5u, 6u})
                if ((int32_t)cm_sg(n) >= 3) cm_set_sg(n, 2);
        }
        // Each hash uses three call sites, so the numbers step by 3: 3, 6, 9, 12 and 15, after the
        // two lookups' 1 and 2.
        if (cm_format_hash(buf, CM_ITEM_FORMAT, fn, 3 + 3 * j, {sel16(hashed[j][1])})) return;
        cm_set_sg(hashed[j][0], psp_v0());
    }
    cm_set_sg(12, psp_read32(kSelection + 0x08) != 0 ? 1 : 0);
    cm_set_sg(14, psp_read32(kSelection + 0x00));
    cm_set_sg(15, sel16(0x06));
    cm_set_sg(16, (uint32_t)(int32_t)(int8_t)psp_read8(kSelection + 0x1E));
    cm_set_sg(17, (uint32_t)(int32_t)(int8_t)psp_read8(kSelection + 0x1F));
    cm_set_sg(18, sel16(0x04));
    const int32_t count = (int32_t)psp_read32(fc + flow::flow_controller::COUNT);
    // Global 21 tells the script whether the word at this count is the key 0x3A88C8AD, one of the
    // two commands that name this procedure. A count below 1 gives 0 without reading.
    cm_set_sg(21, count >= 1 && psp_read32(fc + 4 * (uint32_t)count) == kExportA ? 1 : 0);
    psp_frame_leave(48, 6, 20, 44);
    psp_return();
}

// ---- record flags --------------------------------------------------------------

void psp_func_0009552C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 2, 0, 8);
    for (uint32_t i = 0; i < LINKED_PLAYERS; ++i) {
        if (i > 0) psp_preempt_check();
        const uint32_t w = psp_read32(kRecordWords + LINKED_PLAYER_SIZE * i);
        cm_set_sg(11 + i, 0);
        // Bit 1 counts only when bit 0 is set: a word of 3 gives 1 in both globals, 1 gives 0 and
        // 1, and 2 gives 0 in both.
        if (w & 1) cm_set_sg(11 + i, (w >> 1) & 1);
        cm_set_sg(30 + i, 0);
        if (w & 1) cm_set_sg(30 + i, 1);
    }
    if (psp_call_site(multiplayer_adhoc::IS_HOST, 0x0009555C, 1, {multiplayer_adhoc::globals::LINK_LAYER, 0, 0, 0, 0}))
        return;
    cm_set_sg(4, r[PSP_V0] == 0 ? 1 : 0);
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// The tail of the record-flag procedure, from the host query on, already runs inline above; its
// address is registered only as an unresumable entry.
CM_EXPORT_PIECES(CM_PIECE)

// ---- serialisation epilogue, flag clear, held-copy fields ----------------------

void psp_func_00094FAC() {
    uint32_t* r = psp_cpu.gpr;
    // Pops a 16-byte frame that the code arriving here must have pushed, with s0 at +0 and ra at
    // +4.
    r[PSP_S0] = psp_read32(r[PSP_SP] + 0);
    r[PSP_RA] = psp_read32(r[PSP_SP] + 4);
    r[PSP_SP] += 16;
    psp_return();
}

void psp_func_00094FBC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(data_progress::CLEAR_FLAG, 0x00094FBC, 1, {CM_PM, 0x88E, 0, 0, 0})) return;
    psp_frame_leave(16, 0, 0, 0);
    (void)r;
    psp_return();
}

// Runs from the arm at 0x00095FC4 before its script is queued. The pending word is cleared once
// the three held fields are in the globals.
void psp_func_00094FE4() {
    cm_set_sg(0, psp_s16(psp_read16(CM_SAVE_BLOCK + 0x4E)));
    cm_set_sg(1, psp_read32(CM_SAVE_BLOCK + 0x50));
    cm_set_sg(2, psp_s16(psp_read16(CM_SAVE_BLOCK + 0x56)));
    psp_write32(CM_HELD_PENDING, 0);
    psp_return();
}

// ---- player slots ----------------------------------------------------------------

void psp_func_00095018() {
    constexpr uint32_t fn = 0x00095018;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t fc = r[PSP_A0];
    psp_frame_enter(16, 3, 0, 12);
    if (cm_sg(51) == 2) {
        cm_set_sg(0, 3);
        for (uint32_t n = 1; n <= 12; ++n) cm_set_sg(n, 0);
        for (uint32_t p = 0; p < 4; ++p) cm_set_sg(20 + p, psp_read32(fc + 232 + 4 * p));
    } else {
        cm_set_sg(0, psp_read32(kLinkCount));
        cm_set_sg(1, 0);
        uint32_t site = 1;
        auto slot_value = [&](uint32_t p, uint32_t array, uint32_t* out) {
            // Maps the player to a link slot, then reads that slot's halfword: slot 2 reads array
            // + 4. Sites count up from 1 to 12 in call order, so reordering the calls renumbers
            // them.
            if (psp_call_site(data_tables::PLAYER_LINK_SLOT, fn, site++, {CM_PM, p, 0, 0, 0})) return true;
            *out = psp_s16(psp_read16(array + 2 * psp_v0()));
            return false;
        };
        uint32_t v;
        for (uint32_t p = 0; p < 4; ++p) {
            if (slot_value(p, kSlotArrays[0], &v)) return;
            cm_set_sg(2 + 3 * p, v);
            if (slot_value(p, kSlotArrays[1], &v)) return;
            // Players fill globals in threes: player 0 has 2 to 4, player 1 has 5 to 7. The last
            // player has only 11 and 12, so global 13 is left alone.
            if (p < 3) cm_set_sg(4 + 3 * p, 0);
            cm_set_sg(3 + 3 * p, v);
        }
        for (uint32_t p = 0; p < 4; ++p) {
            if (slot_value(p, kSlotArrays[2], &v)) return;
            cm_set_sg(20 + p, v);
        }
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

// ---- stage participant results ----------------------------------------------------

void psp_func_00093844() {
    constexpr uint32_t fn = 0x00093844;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t fc = r[PSP_A0];
    psp_frame_enter(48, 0, 0, 44);
    const uint32_t status = r[PSP_SP];
    if (psp_call_site(data_progress::STEP_INDEX, fn, 1)) return;
    const uint32_t i = psp_v0();
    // Fills the record at the frame's base, of which ten words are read below; the last ends at
    // +40, short of the saved ra at +44.
    if (psp_call_site(data_progress::FILL_STEP_STANDINGS, fn, 2, {status, 0, i, 0, 0})) return;
    const uint32_t word_of[6][2] = {{12, 0}, {13, 1}, {8, 2}, {9, 3}, {10, 4}, {11, 5}};
    for (const auto& m : word_of) cm_set_sg(m[0], psp_read32(status + 4 * m[1]));
    for (uint32_t j = 0; j < 4; ++j) {
        // Participant j owns the eight globals from 100 + 8 * j, so the four of them cover 100 to
        // 131.
        const uint32_t e = cm_step_block(i) + 8 + STEP_RESULT_SIZE * j, b = 100 + 8 * j;
        cm_set_sg(b + 0, psp_read32(e + 0));
        cm_set_sg(b + 1, psp_read32(e + 4));
        cm_set_sg(b + 2, psp_read32(e + 8));
        cm_set_sg(b + 3, psp_read32(status + 4 * (6 + j)));
        cm_set_sg(b + 4, psp_read32(e + 28));
        cm_set_sg(b + 5, psp_read32(e + 32));
        // The word at +36 takes precedence: 1 if it is set, else 2 if the one at +40 is, else 0.
        cm_set_sg(b + 6, psp_read32(e + 36) != 0 ? 1 : psp_read32(e + 40) != 0 ? 2 : 0);
        cm_set_sg(b + 7, 0);
    }
    for (uint32_t j = 0; j < 4; ++j) cm_set_sg(j, psp_s16(psp_read16(kRanks + 2 * j)));
    const uint32_t n = cm_sg(88);
    if (n == 0) {
        cm_set_sg(17, 0);
    } else {
        if (psp_call_fn_site(psp_func_00091F50, fn, 3, {fc, 0, 0, 0, 0})) return;
        // A nonzero predicate result replaces the step number by 4; otherwise step 2, say, is
        // exported as 2.
        cm_set_sg(17, psp_v0() != 0 ? 4 : n);
    }
    psp_frame_leave(48, 0, 0, 44);
    psp_return();
}
