// The record value maps (group bytes of a result record to an animation
// number, through the module's jump tables and their return arms), the
// byte accessors, the preview track start, the group record arrays and the
// row-0 animation test.
#include "guest/menus/screen0/screen0.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

#include <array>
#include <utility>

namespace {

// Reduces byte 7 of an 8-byte group to a digit from 0 to 2, so a stored 5 counts as 2. The clamp
// keeps the table index within what the maps expect.
uint32_t digit(uint32_t record, uint32_t g) {
    const uint32_t b = psp_read8(record + 8 * g + 7);
    return b >= 2 ? 2 : b;
}

// v0 = 2 and, for the two-digit columns, a2 = 1 are the presets that the
// arms which write nothing return; the arm reached returns to our caller.
void value_map(uint32_t tables) {
    // Expects a1 to point at a word holding the record address and a2 to hold the column. Column 2
    // uses groups 4, 5 and 6, column 1 uses groups 2 and 3, and any other column uses groups 0 and
    // 1.
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = 2;
    const uint32_t record = psp_read32(r[PSP_A1]);
    uint32_t table, index;
    if ((int32_t)r[PSP_A2] == 2) {
        const uint32_t key = 100 * digit(record, 4) + 10 * digit(record, 5) + digit(record, 6);
        // Each hundreds digit has its own block of 0x60 bytes, or 24 entries, enough for the
        // highest index, 22. Digits 1, 2, 0 give key 120, block 1 and index 20, so the entry is at
        // tables + 0xB0.
        table = tables + 0x60 * (key / 100);
        index = key % 100;
    } else {
        const uint32_t g = (int32_t)r[PSP_A2] == 1 ? 2 : 0;
        // Overwrites the column, so g has to be worked out first. Arm 1 of the two-digit set
        // returns this 1 from a2.
        r[PSP_A2] = 1;
        // The two-digit table follows the three blocks of 0x60 bytes. Digits 1 and 2 give index
        // 12, the entry at tables + 0x150.
        table = tables + 0x120;
        index = 10 * digit(record, g) + digit(record, g + 1);
    }
    psp_dispatch(psp_read32(table + 4 * index));
}

// One return arm per K. Most return K itself; K = 2 writes nothing and leaves the preset 2 in v0,
// and the last special cases, 9 for two digits and 27 for three, return 0.
template <bool TwoDigit, uint32_t K>
void arm() {
    uint32_t* r = psp_cpu.gpr;
    if constexpr (TwoDigit) {
        if constexpr (K == 0 || K == 9) r[PSP_V0] = 0;
        else if constexpr (K == 1) r[PSP_V0] = r[PSP_A2];
        else if constexpr (K >= 3) r[PSP_V0] = K;
    } else {
        if constexpr (K == 27) r[PSP_V0] = 0;
        else if constexpr (K != 2) r[PSP_V0] = K;
    }
    psp_return();
}

// Expands to one arm per index, in order, so the array position equals K and sc0_arm_fn can index
// by it.
template <bool TwoDigit, size_t... K>
constexpr auto arm_fns(std::index_sequence<K...>) {
    return std::array<psp_fn, sizeof...(K)>{&arm<TwoDigit, (uint32_t)K>...};
}
constexpr auto k_arms3 = arm_fns<false>(std::make_index_sequence<SC0_ARMS3_COUNT>{});
constexpr auto k_arms2 = arm_fns<true>(std::make_index_sequence<SC0_ARMS2_COUNT>{});

// Returns the byte of group a2 as stored, without the clamp to 2 that digit applies.
void group_byte() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read8(psp_read32(r[PSP_A1]) + 8 * r[PSP_A2] + 7);
    psp_return();
}

} // namespace

// k must be below SC0_ARMS2_COUNT or SC0_ARMS3_COUNT, whichever fits the chosen set.
psp_fn sc0_arm_fn(bool two_digit, uint32_t k) { return two_digit ? k_arms2[k] : k_arms3[k]; }

void psp_func_000519A8() { value_map(SC0_MAP_A); }
void psp_func_00051C48() { value_map(SC0_MAP_B); }
void psp_func_00051EE8() { group_byte(); }
void psp_func_00051F08() { group_byte(); }

// ---- preview track -------------------------------------------------------------------------
// Frame (288 bytes): the name buffer at sp+0 (264 bytes), s0 +264, s1 +268, ra +272.
void psp_func_00051F28() {
    // Returns 1 in v0 when the track start was called, and 0 when the play files are not finished
    // or, with the group list shown, when the page reports a load error.
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x51F28;
    constexpr uint32_t kBuffer = 264;
    psp_frame_enter(288, 2, 264, 272);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    if (psp_call_site(data_tables::FINISH_PLAY_FILES, f, 1, {data_tables::globals::GAME_DATABASE})) return;
    uint32_t result = 0;
    if (psp_v0() == 0) {
        const uint32_t buffer = r[PSP_SP];
        if (psp_call_fn_site(psp_import_000E4838, f, 2, {buffer, 0, kBuffer})) return;
        const uint32_t s = r[PSP_S0];
        bool start = true;
        // The name is formatted with the buffer's bound: a record's name
        // field need not hold its terminator.
        if (psp_read32(s + SC0_GROUP_ON) == 0) {
            if (psp_call_site(data_tables::TABLE50_HALF, f, 3, {data_tables::globals::GAME_DATABASE, r[PSP_S1], 0}))
                return;
            if (psp_call_site(crt::SNPRINTF, f, 4, {r[PSP_SP], kBuffer, SC0_FMT_NAME, psp_v0()})) return;
        } else if (psp_read32(psp_read32(s + ui_screens::menu_screen::PAGE) + ui_windows::menu_page::LOAD_ERROR) != 0) {
            start = false;
        } else {
            if (psp_call_site(data_tables::QUERY_RECORD_SET, f, 5, {data_tables::globals::GAME_DATABASE, 1, r[PSP_S1]}))
                return;
            // The query leaves its result as an index, so this read must come after it. Index 3
            // reads the 16-bit id at byte 6 of the id array.
            const uint32_t v = psp_read16(psp_read32(data_tables::globals::DB_SET_IDS) +
                                          2 * psp_read32(data_tables::globals::DB_QUERY_INDEX));
            if (psp_call_site(crt::SNPRINTF, f, 6, {r[PSP_SP], kBuffer, SC0_FMT_GROUP, v})) return;
        }
        if (start) {
            if (psp_call_site(
                    audio_sound::BGM_START, f, 7,
                    {audio_sound::globals::BGM, r[PSP_SP], 1, psp_read8(data_progress::globals::SYSTEM_VOLUME),
                     psp_read8(data_progress::globals::SYSTEM_VOLUME), 5, 0, psp_read32(r[PSP_S0] + SC0_GROUP_ON)}))
                return;
            result = 1;
        }
    }
    // Set last, because the calls above leave their own results in v0.
    r[PSP_V0] = result;
    psp_frame_leave(288, 2, 264, 272);
    psp_return();
}

// ---- group record arrays -------------------------------------------------------------------
// Frame (16 bytes): s0 +0, ra +4.
void psp_func_00052070() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t ok = psp_read32(s + SC0_GROUP_OK);
    // The frame is opened only on this path, so without group lists there is nothing to undo and
    // the return is immediate.
    if (ok != 0) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = s;
        if (psp_call_site(scenes::GROUPED_BUILD, 0x52070, 1, {psp_read32(shell::globals::CURRENT_SCENE), ok})) return;
        psp_write16(r[PSP_S0] + SC0_GRP + LIST_TABS, psp_v0());
        psp_frame_leave(16, 1, 0, 4);
    }
    // Both paths report 0, which the loading chain takes as done.
    r[PSP_V0] = 0;
    psp_return();
}

// ---- row-0 animation test -------------------------------------------------------------------
// Frame (16 bytes): ra +0.
void psp_func_000518E0() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], r[PSP_RA]);
    const uint32_t s = r[PSP_A0];
    // SC0_ROW0_ELEM holds a pointer; the element id is the signed halfword it points to.
    const uint32_t id = psp_s16(psp_read32(s + SC0_ROW0_ELEM));
    if (psp_call_site(ui_layers::ELEMENT_PAST_FIRST_FRAME, 0x518E0, 1,
                      {psp_read32(s + ui_screens::menu_screen::LAYERS), id, id}))
        return;
    // The answer is inverted: a nonzero test result gives 0 through psp_func_00051950, and a zero
    // result gives 1 here.
    if (psp_v0() != 0) {
        psp_func_00051950();
        return;
    }
    r[PSP_V0] = 1;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}

// Runs inside the 16-byte frame that psp_func_000518E0 opened. It restores ra from it and releases
// it, so it must not be entered without that frame.
void psp_func_00051950() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = 0;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}
