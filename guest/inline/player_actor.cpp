// The multiplayer scene's fixed array of 18 PlayerActor slots (3540 bytes
// each, the count right behind the last slot): clear, and push with the
// element's copy assignment written out member by member. The copy leaves
// the slot's own virtual table pointer at +104 and the padding between
// members alone; the three runs of pairs are loops in functions of their own.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/scene/exports.h"

namespace {

constexpr uint32_t kHigh = 0x10000;     // array + kHigh - kCountBack = count
constexpr uint32_t kCountBack = 0x718;

constexpr uint32_t kBytePairs = 16, kBytePairRows = 38;
constexpr uint32_t kWordPairs = 156, kWordPairRows = 396;
constexpr uint32_t kHalfPairs = 3332, kHalfPairRows = 12;

// A run of members of one width copied one after the other.
struct MemberRun {
    uint32_t offset;
    uint32_t width; // bytes: 1, 2 or 4 (floats move as their bits)
    uint32_t count;
};

// Between the byte pairs and the word pairs; +104 is the table pointer.
const MemberRun kMiddle[] = {
    {92, 1, 1}, {96, 4, 2}, {108, 4, 5}, {128, 2, 1}, {132, 4, 2}, {140, 4, 4},
};
// Between the word pairs and the halfword pairs.
const MemberRun kAfterWordPairs[] = {
    {3324, 4, 2},
};
// Behind the halfword pairs, to the end of the element.
const MemberRun kTail[] = {
    {3380, 2, 2}, {3384, 4, 6}, {3408, 2, 3}, {3416, 4, 1}, {3420, 1, 1},
    {3424, 4, 2}, {3432, 1, 1}, {3436, 4, 1}, {3440, 1, 2}, {3442, 2, 2},
    {3446, 1, 2}, {3448, 4, 1}, {3452, 2, 4}, {3460, 4, 12}, {3508, 2, 2},
    {3512, 4, 4}, {3528, 4, 3},
};

template <size_t N>
void copy_runs(const MemberRun (&runs)[N], uint32_t dst, uint32_t src) {
    for (const MemberRun& m : runs) {
        for (uint32_t i = 0; i < m.count; ++i) {
            const uint32_t at = m.offset + m.width * i;
            switch (m.width) {
            case 1: psp_write8(dst + at, psp_read8(src + at)); break;
            case 2: psp_write16(dst + at, psp_read16(src + at)); break;
            default: psp_write32(dst + at, psp_read32(src + at)); break;
            }
        }
    }
}

uint32_t g_refused;
const GuestHostState k_host_state([] { g_refused = 0; });

} // namespace

uint32_t inline_player_actor_refusals() { return g_refused; }

// clear: a0 array. Leaves a0 = array + 0x10000 and a1 = 0x10000.
void psp_func_000DF9A8() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A1] = kHigh;
    r[PSP_A0] = r[PSP_A0] + r[PSP_A1];
    psp_write32(r[PSP_A0] - kCountBack, 0);
    psp_return();
}

// push: a0 array, a1 source PlayerActor.
void psp_func_000DF9B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t array = r[PSP_A0], src = r[PSP_A1];
    r[PSP_A2] = array + kHigh;
    r[PSP_A3] = psp_read32(r[PSP_A2] - kCountBack);
    if (r[PSP_A3] >= multiplayer_scene::multiplayer_scene::ACTOR_SLOTS) {
        // The slot would be the count word and the scene behind the array.
        if (g_refused++ == 0)
            psp_log("inline: PlayerActor push into a full array at 0x%08X (count %u) refused\n", array,
                    r[PSP_A3]);
        psp_return();
        return;
    }
    r[PSP_T0] = multiplayer_draw::player_actor::SIZE;
    psp_multu(r[PSP_A3], r[PSP_T0]);
    r[PSP_A3] = psp_read32(src + 0);
    r[PSP_T0] = psp_read32(src + 4);
    r[PSP_T1] = psp_read32(src + 8);
    r[PSP_T2] = psp_read32(src + 12);
    r[PSP_T3] = psp_cpu.lo;
    r[PSP_A0] = array + r[PSP_T3];
    psp_write32(r[PSP_A0] + 0, r[PSP_A3]);
    psp_write32(r[PSP_A0] + 4, r[PSP_T0]);
    psp_write32(r[PSP_A0] + 8, r[PSP_T1]);
    psp_write32(r[PSP_A0] + 12, r[PSP_T2]);
    r[PSP_T1] = 0;
    r[PSP_A3] = r[PSP_A0];
    r[PSP_T0] = src;
    psp_func_000DFA00();
}

// Byte-pair row head: t0 source row, a3 destination row, t1 row.
void psp_func_000DFA00() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T2] = 0;
    r[PSP_T3] = r[PSP_T0];
    psp_func_000DFA08();
}

// Byte-pair body: t2 column, t3 source row + column. Runs the remaining
// rows, the members up to +152, and hands over to the word pairs.
void psp_func_000DFA08() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        psp_write8(r[PSP_A3] + r[PSP_T2] + kBytePairs, psp_read8(r[PSP_T3] + kBytePairs));
        r[PSP_T2] += 1;
        r[PSP_T3] += 1;
        if (psp_slt(r[PSP_T2], 2)) {
            psp_preempt_check();
            continue;
        }
        r[PSP_T1] += 1;
        r[PSP_T0] += 2;
        r[PSP_A3] += 2;
        if (!psp_slt(r[PSP_T1], kBytePairRows)) break;
        r[PSP_T2] = 0;
        r[PSP_T3] = r[PSP_T0];
        psp_preempt_check();
    }
    const uint32_t dst = r[PSP_A0], src = r[PSP_A1];
    copy_runs(kMiddle, dst, src);
    r[PSP_T1] = src + kWordPairs;
    r[PSP_T2] = dst + kWordPairs;
    r[PSP_T0] = 0;
    r[PSP_A3] = kWordPairRows;
    psp_func_000DFAD0();
}

// Word pairs: t0 byte offset, t1 source + 156, t2 destination + 156, a3
// pairs left.
void psp_func_000DFAD0() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        psp_write32(r[PSP_T2] + r[PSP_T0], psp_read32(r[PSP_T1] + r[PSP_T0]));
        psp_write32(r[PSP_T2] + r[PSP_T0] + 4, psp_read32(r[PSP_T1] + r[PSP_T0] + 4));
        r[PSP_A3] -= 1;
        r[PSP_T0] += 8;
        if (r[PSP_A3] == 0) break;
        psp_preempt_check();
    }
    const uint32_t dst = r[PSP_A0], src = r[PSP_A1];
    copy_runs(kAfterWordPairs, dst, src);
    r[PSP_V0] = 0;
    r[PSP_T2] = src;
    r[PSP_T0] = dst;
    r[PSP_T3] = 0;
    r[PSP_T1] = r[PSP_T2];
    r[PSP_A3] = dst;
    psp_func_000DFB1C();
}

// Halfword-pair row head: t2 source row, t0 destination row, v0 row.
void psp_func_000DFB10() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T3] = 0;
    r[PSP_T1] = r[PSP_T2];
    r[PSP_A3] = r[PSP_T0];
    psp_func_000DFB1C();
}

// Halfword-pair body: t1 source row + column, a3 destination row + column,
// t3 column. Runs the remaining rows, the tail members and the count.
void psp_func_000DFB1C() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        psp_write16(r[PSP_A3] + kHalfPairs, psp_read16(r[PSP_T1] + kHalfPairs));
        r[PSP_T1] += 2;
        r[PSP_A3] += 2;
        r[PSP_T3] += 1;
        if (psp_slt(r[PSP_T3], 2)) {
            psp_preempt_check();
            continue;
        }
        r[PSP_V0] += 1;
        r[PSP_T2] += 4;
        r[PSP_T0] += 4;
        if (!psp_slt(r[PSP_V0], kHalfPairRows)) break;
        r[PSP_T3] = 0;
        r[PSP_T1] = r[PSP_T2];
        r[PSP_A3] = r[PSP_T0];
        psp_preempt_check();
    }
    copy_runs(kTail, r[PSP_A0], r[PSP_A1]);
    const uint32_t count_at = r[PSP_A2] - kCountBack;
    psp_write32(count_at, psp_read32(count_at) + 1);
    psp_return();
}
