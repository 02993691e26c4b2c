// The record-group status export: the slots of the record group that
// variable 72 names, with states from two progress flags each; the count
// of a range of progress flags; fifteen name hashes; fourteen flag states;
// and the write-back of the held copy of save-block bytes.
//
// Frame (0x40 bytes, shared by both halves): s0..s7 at +0x10, fp at +0x30,
// ra at +0x34.
#include "guest/data/commands/commands.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"

namespace {

constexpr uint32_t kFrame = 0x40, kSaved = 0x10, kFp = 0x30, kRa = 0x34;
// Three record pointers, read after the group selection has run; a zero pointer means that the
// slot has no record.
constexpr uint32_t kGroupPtrs = CM_DB + 0x7C;
constexpr uint32_t kEmptyGroupFlag = 0x352;
constexpr uint32_t kMarkerTop = 0x1E539E71;
// The range runs from 0x7E2 to 0x837. Leaving out 0x81F makes 85 flags, and 85 minus the bias of
// 27 is 58, the total exported beside the count.
constexpr uint32_t kFirstCounted = 0x7E2, kCountedSpan = 86, kSkipped = 0x81F, kCountBias = 27;
constexpr uint32_t kCountWord = 167, kCountTotal = 58;

// Name address, destination variable. The destinations are not in sequence, and the last two rows
// hash the same name into 151 and 154.
constexpr uint32_t kNames[15][2] = {
    {0xEEFE4, 140}, {0xEEFF0, 141}, {0xEEFFC, 142}, {0xEF008, 144}, {0xEF014, 145},
    {0xEF020, 146}, {0xEF02C, 147}, {0xEF038, 148}, {0xEF044, 143}, {0xEF050, 149},
    {0xEF05C, 150}, {0xEF068, 153}, {0xEF074, 152}, {0xEF080, 151}, {0xEF080, 154},
};
// Flag, destination word; 0 marks test 3, kept for test 4.
constexpr uint32_t kFlagStates[15][2] = {
    {0x71F, 169}, {0x720, 170}, {0x721, 0}, {0x72C, 171}, {0x722, 173},
    {0x723, 174}, {0x724, 175}, {0x725, 176}, {0x726, 177}, {0x72C, 172},
    {0x727, 178}, {0x728, 179}, {0x729, 182}, {0x72A, 181}, {0x72B, 180},
};

// The flag's state is left in v0. A true return is not the state: it tells the caller to return at
// once.
bool test(uint32_t pm, uint32_t flag, uint32_t at, uint32_t site) {
    return psp_call_site(data_progress::TEST_FLAG, at, site, {pm, flag, 0, 0, 0});
}

} // namespace

// Exports the three slots, then hands its open frame and the s registers to the second half, which
// pops the frame. An early return between the two skips that pop.
void psp_func_00093B24() {
    constexpr uint32_t fn = 0x00093B24;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t fc = r[PSP_A0];
    psp_frame_enter(kFrame, 8, kSaved, kRa);
    // fp lies outside the eight s registers that the frame helper saves, so it is stored by hand
    // and reloaded by hand in the second half.
    psp_write32(r[PSP_SP] + kFp, r[PSP_FP]);
    const uint32_t n = cm_sg(72);
    if (psp_call_site(data_tables::SELECT_TABLE212_GROUP, fn, 1, {CM_DB, n, 0, 0, 0})) return;
    uint32_t rec[3];
    for (uint32_t k = 0; k < 3; ++k) rec[k] = psp_read32(kGroupPtrs + 4 * k);
    if (test(CM_PM, kEmptyGroupFlag, fn, 2)) return;
    // With this flag set the three slots are exported as empty, whatever the selection found.
    if (psp_v0() == 1) rec[0] = rec[1] = rec[2] = 0;
    uint32_t site = 3;
    for (uint32_t k = 0; k < 3; ++k) {
        if (k > 0) psp_preempt_check();
        // Cleared before the pointer test, so that an empty slot does not show the values of the
        // group exported before. Slot 1, for example, owns 159 to 162, 138, 4 and 5.
        for (uint32_t w : {155 + 4 * k, 156 + 4 * k, 137 + k, 2 + 2 * k, 3 + 2 * k, 158 + 4 * k, 157 + 4 * k})
            cm_set_sg(w, 0);
        const uint32_t p = rec[k];
        if (p == 0) continue;
        cm_set_sg(155 + 4 * k, n);
        cm_set_sg(156 + 4 * k, psp_read32(p + 0xC4));
        cm_set_sg(137 + k, psp_read32(p + 0xC8));
        cm_set_sg(2 + 2 * k, psp_read32(p + 0xCC));
        cm_set_sg(3 + 2 * k, psp_read32(p + 0xD0));
        const bool bank0 = psp_read32(p + 0x18) == 0;
        // The record's bank word picks both flag bases. In bank 0, a record with 3 at +0x1C and at
        // +0x20 tests flags 0x7A5 and 0x7C5; in another bank, 0x795 and 0x79D.
        const uint32_t base1 = bank0 ? 0x7A2 : 0x792, base2 = bank0 ? 0x7C2 : 0x79A;
        if (test(CM_PM, (psp_read32(p + 0x1C) + base1) & 0xFFFF, fn, site++)) return;
        if (psp_v0() == 0) {
            cm_set_sg(158 + 4 * k, 0);
            cm_set_sg(157 + 4 * k, 0);
            continue;
        }
        cm_set_sg(158 + 4 * k, 1);
        // State word: 0 when the first flag is clear, 1 when it alone is set, 2 when both are set.
        // The second flag is not tested unless the first is set.
        cm_set_sg(157 + 4 * k, 1);
        if (test(CM_PM, (psp_read32(p + 0x20) + base2) & 0xFFFF, fn, site++)) return;
        if (psp_v0() == 0) continue;
        cm_set_sg(157 + 4 * k, 2);
        // With both flags set, the word at 158 + 4k drops back to 0 if the state on top of the
        // flow stack is the marker.
        if (psp_read32(fc + flow::flow_controller::STACK + 4 * psp_read32(fc + flow::flow_controller::COUNT)) ==
            kMarkerTop)
            cm_set_sg(158 + 4 * k, 0);
    }
    cm_set_sg(168, kCountTotal);
    // The second half counts in this word directly, so it has to start from 0.
    cm_set_sg(kCountWord, 0);
    // s0 to s4 are the second half's inputs and must be loaded before the jump.
    r[PSP_S0] = data_progress::globals::SCRIPT_VAR_0;
    r[PSP_S1] = 0;
    r[PSP_S2] = CM_PM;
    r[PSP_S3] = kSkipped;
    r[PSP_S4] = cm_global(kCountWord);
    r[PSP_S5] = shell::globals::GAME_APP;
    r[PSP_S7] = 1;
    r[PSP_A0] = kFirstCounted;
    psp_func_00093EA0();
}

// Entered from the first half with its frame and s0 = script globals,
// s1 = loop index, s2 = progress model, s3 = the skipped flag, s4 = the
// count word.
void psp_func_00093EA0() {
    constexpr uint32_t fn = 0x00093EA0;
    uint32_t* r = psp_cpu.gpr;
    // The index is kept as a 16-bit value in s1, hence the sign extension here and the mask at the
    // increment.
    while ((int32_t)(int16_t)r[PSP_S1] < (int32_t)kCountedSpan) {
        const uint32_t f = kFirstCounted + r[PSP_S1];
        if (f != r[PSP_S3]) {
            if (test(r[PSP_S2], f, fn, 1)) return;
            if (psp_v0() == 1) psp_write32(r[PSP_S4], psp_read32(r[PSP_S4]) + 1);
        }
        r[PSP_S1] = (r[PSP_S1] + 1) & 0xFFFF;
        psp_preempt_check();
    }
    // Applied once, after the loop: 30 set flags leave 3, and all 85 leave 58.
    psp_write32(r[PSP_S4], psp_read32(r[PSP_S4]) - kCountBias);
    const uint32_t globals = r[PSP_S0];
    auto set = [globals](uint32_t n, uint32_t v) { psp_write32(globals + 4 * n, v); };
    for (uint32_t j = 0; j < 15; ++j) {
        if (psp_call_site(CM_NAME_HASH, fn, 2 + j, {kNames[j][0], 0xFFFFFFFFu, 0, 0, 0})) return;
        set(kNames[j][1], psp_v0());
    }
    // Flag 0x721 has no word of its own; it is merged into 171. With 0x721 set and 0x72C clear,
    // 171 becomes 1 while 172, which takes 0x72C alone, becomes 0.
    uint32_t kept = 0;
    for (uint32_t j = 0; j < 15; ++j) {
        if (test(r[PSP_S2], kFlagStates[j][0], fn, 17 + j)) return;
        const uint32_t v = psp_v0() == 1 ? 1 : 0;
        if (kFlagStates[j][1] == 0) kept = v;
        else set(kFlagStates[j][1], kFlagStates[j][1] == 171 ? (kept | v) : v);
    }
    set(183, 0);
    if (psp_read32(CM_HELD_PENDING) == 1) {
        // Clearing the request makes the write-back happen once; later exports leave the save
        // block alone until it is raised again. The copy spans 16 bytes, in the field sizes 2, 2,
        // 2, 2, 4, 2, 2.
        psp_write32(CM_HELD_PENDING, 0);
        for (uint32_t off : {0u, 2u, 4u, 6u}) psp_write16(CM_HELD_SOURCE + off, psp_read16(CM_HELD_COPY + off));
        psp_write32(CM_HELD_SOURCE + 8, psp_read32(CM_HELD_COPY + 8));
        for (uint32_t off : {12u, 14u}) psp_write16(CM_HELD_SOURCE + off, psp_read16(CM_HELD_COPY + off));
    }
    // Has to come before the frame is popped, since the slot is addressed from the current sp.
    r[PSP_FP] = psp_read32(r[PSP_SP] + kFp);
    psp_frame_leave(kFrame, 8, kSaved, kRa);
    psp_return();
}
