// The stage results tally: each stage's result value, base value and
// column, its rate and points, the capped totals of three or four stages
// and the running total of points, all into the script globals.
//
// Frame (48 bytes): f20, f22, f24 at +0, +4, +8 (the rates of stages 0 to
// 2 between the calls), s0..s5 at +12, ra at +36.
#include "guest/data/commands/commands.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"

namespace {

// Walks four step blocks in turn, storing each one's result, base value and column as a triple in
// globals 3i to 3i+2 and having the result converted to a rate. When the last stage that counts is
// done, totals() turns bases and rates into points in globals 24 on and writes the capped sums to
// 12 and 13. Global 13 is then added to the running total in 73, so the totals must come first.
constexpr uint32_t fn = 0x000932EC;
constexpr uint32_t kChosen88 = CM_DB + DB_SET_CHOSEN;
constexpr uint32_t kChosen132 = CM_DB + DB_T132_CUR;
constexpr int32_t kResultCap = 999999, kPointsCap = 9999, kPointsLimit = 10000;
constexpr int kRateRegs[3] = {20, 22, 24};

int32_t sg(uint32_t n) { return (int32_t)cm_sg(n); }
// Truncates per stage, before the sum: a base of 1001 at rate 0.5 gives 500, and two such stages
// give 1000, not 1001.
uint32_t points(uint32_t base_word, float rate) { return psp_trunc_w_s((float)sg(base_word) * rate); }

void cap(uint32_t n, int32_t limit, int32_t to) {
    // The compare is signed and the replacement is one below the limit, so 10000 points become
    // 9999.
    if (sg(n) >= limit) cm_set_sg(n, (uint32_t)to);
}

void totals(uint32_t stages, const float* rate) {
    uint32_t sum = cm_sg(3) + cm_sg(0) + cm_sg(6);
    if (stages == 4) sum = cm_sg(6) + (cm_sg(3) + cm_sg(0)) + cm_sg(9);
    cm_set_sg(12, sum);
    cap(12, kResultCap + 1, kResultCap);
    for (uint32_t i = 0; i < 3; ++i) cm_set_sg(24 + i, points(1 + 3 * i, rate[i]));
    if (stages == 4) cm_set_sg(27, psp_trunc_w_s(rate[3] * (float)sg(10)));
    uint32_t p = cm_sg(24) + cm_sg(25) + cm_sg(26);
    if (stages == 4) p = cm_sg(26) + cm_sg(24) + cm_sg(25) + cm_sg(27);
    cm_set_sg(13, p);
    cap(13, kPointsLimit, kPointsCap);
}

} // namespace

void psp_func_000932EC() {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    const uint32_t fc = r[PSP_A0];
    psp_frame_enter(48, 6, 12, 36);
    const uint32_t sp = r[PSP_SP];
    for (uint32_t j = 0; j < 3; ++j) psp_write_f32(sp + 4 * j, f[kRateRegs[j]]);
    const uint32_t stages = psp_read32(fc + flow::flow_controller::STAGE_COUNT);
    cm_set_sg(15, stages);
    float rate[4] = {};
    uint32_t site = 1;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i > 0) psp_preempt_check();
        const uint32_t s = cm_step_block(i);
        cm_set_sg(3 * i, psp_read32(s + 8));
        cm_set_sg(3 * i + 2, psp_read32(s + 4));
        cm_set_sg(16 + i, psp_read32(s + 0));
        cm_set_sg(20 + i, psp_read32(fc + 116 + 36 * i) != 0 ? 1 : 0);
        if (psp_call_site(data_tables::RECORD_SET_HAS_KEY, fn, site++, {CM_DB, 1, psp_read32(s + 0), 0, 0})) return;
        uint32_t base;
        // Each branch reads its chosen pointer only after its select call. The columns start at
        // different offsets in the two record kinds: column 2 is at +40 in the first and at +52 in
        // the second.
        if (psp_v0() != 0) {
            if (psp_call_site(data_tables::SELECT_SECOND_RECORD, fn, site++,
                              {CM_DB, 1, psp_read32(s + 0), 0, 0})) return;
            base = psp_read32(psp_read32(kChosen88) + 32 + 4 * psp_read32(s + 4));
        } else {
            if (psp_call_site(data_tables::SELECT_TABLE132, fn, site++, {CM_DB, 1, psp_read32(s + 0), 0, 0})) return;
            base = psp_read32(psp_read32(kChosen132) + 44 + 4 * psp_read32(s + 4));
        }
        cm_set_sg(3 * i + 1, base);
        // The converter takes the score in f12 and leaves the rate in f0, which has to be read
        // before another call can replace it.
        f[12] = (float)sg(3 * i);
        r[PSP_A0] = fc + flow::flow_controller::STEP_SCORES;
        if (psp_call_site(data_progress::CONVERT_STEP_SCORE, fn, site++)) return;
        rate[i] = f[0];
        if (i < 3) f[kRateRegs[i]] = rate[i];
        // With three stages the fourth block is still stored afterwards, but it stays out of both
        // totals.
        if (i == 2 && stages == 3) totals(3, rate);
        if (i == 3 && stages == 4) totals(4, rate);
    }
    uint32_t running = cm_sg(73) + cm_sg(13);
    cm_set_sg(73, running);
    cap(73, kPointsLimit, kPointsCap);
    for (uint32_t j = 0; j < 3; ++j) f[kRateRegs[j]] = psp_read_f32(sp + 4 * j);
    psp_frame_leave(48, 6, 12, 36);
    psp_return();
}
