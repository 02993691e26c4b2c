// Intersection of the line AB with the line PQ, and whether the point lies
// on both segments (a first segment that is axis-parallel gets 0.1 of slack
// across itself).
#include "guest/multiplayer/grid/grid.h"

namespace {

constexpr float kSlack = 0.1f;

struct Range {
    float lo, hi;
};
Range order(float a, float b) { return grid_lt(b, a) ? Range{b, a} : Range{a, b}; }
bool within(float lo, float v, float hi) { return grid_le(lo, v) && grid_le(v, hi); }

void answer(uint32_t v) {
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

} // namespace

// a1 A, a2 B, a3 P, t0 Q, t1 out (x, y). v0 = 1 when the point is on both.
void psp_body_000AA504(uint32_t entry) {
    const uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000AA854) { answer(0); return; }
    if (entry != 0x000AA504) psp_unresumable_entry(entry); // ordering steps: temporaries only in registers
    const uint32_t A = r[PSP_A1], B = r[PSP_A2], P = r[PSP_A3], Q = r[PSP_T0], out = r[PSP_T1];
    auto rd = [](uint32_t a) { return psp_read_f32(a); };
    const float den = (rd(Q + 4) - rd(P + 4)) * (rd(A) - rd(B)) - (rd(B + 4) - rd(A + 4)) * (rd(P) - rd(Q));
    if (grid_eq(den, 0.0f)) { answer(0); return; }
    {
        const float cab = rd(A) * rd(B + 4) - rd(A + 4) * rd(B);
        const float cpq = rd(P) * rd(Q + 4) - rd(P + 4) * rd(Q);
        psp_write_f32(out, ((rd(A) - rd(B)) * cpq - (rd(P) - rd(Q)) * cab) / den);
    }
    const float x = psp_read_f32(out);
    {
        const float cab = rd(A) * rd(B + 4) - rd(A + 4) * rd(B);
        const float cpq = rd(P) * rd(Q + 4) - rd(P + 4) * rd(Q);
        psp_write_f32(out + 4, (cab * (rd(Q + 4) - rd(P + 4)) - cpq * (rd(B + 4) - rd(A + 4))) / den);
    }
    const Range xab = order(rd(A), rd(B)), yab = order(rd(A + 4), rd(B + 4));
    const Range xpq = order(rd(P), rd(Q)), ypq = order(rd(P + 4), rd(Q + 4));
    const float y = psp_read_f32(out + 4);
    auto in_pq = [&] { return within(xpq.lo, x, xpq.hi) && within(ypq.lo, y, ypq.hi); };
    if (within(xab.lo, x, xab.hi) && within(yab.lo, y, yab.hi) && in_pq()) { answer(1); return; }
    if (grid_eq(xab.hi, xab.lo) && within(xab.lo - kSlack, x, xab.hi + kSlack) && within(yab.lo, y, yab.hi) &&
        in_pq()) {
        answer(1);
        return;
    }
    if (within(xab.lo, x, xab.hi) && grid_eq(yab.hi, yab.lo) && within(yab.lo - kSlack, y, yab.hi + kSlack) &&
        in_pq()) {
        answer(1);
        return;
    }
    answer(0);
}

void psp_func_000AA504() { psp_body_000AA504(0x000AA504); }
#define GRID_CROSS_AT(a) void psp_at_##a() { psp_body_000AA504(0x##a); }
GRID_CROSS_BRANCHES(GRID_CROSS_AT)
#undef GRID_CROSS_AT
void psp_at_000AA854() { psp_body_000AA504(0x000AA854); }
