// Probe points on the leading side or sides of the actor's 30-unit square:
// the switch over the direction index, one case per direction, the tail
// that builds the pull-back vector and the loop that moves every probe.
#include "guest/multiplayer/grid/grid.h"

namespace {

constexpr float kInset = 14.0f;
constexpr float kPullBack = -30.0f;

void write_point(uint32_t a, float x, float y, float z) {
    psp_write_f32(a, x);
    psp_write_f32(a + 4, y);
    psp_write_f32(a + 8, z);
}
float toward(float v, int sign, float by) { return sign > 0 ? v + by : v - by; }

// Three probes across one side: `on_x` for the x- and x+ sides.
struct SideCase {
    bool on_x;
    int sign;
};
void side_case(const SideCase& c) {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t P = r[PSP_A2], probes = r[PSP_T2];
    const float h = psp_cpu.fpr[12];
    psp_write32(r[PSP_T3], 3);
    const float x = psp_read_f32(P), y = psp_read_f32(P + 4), z = psp_read_f32(P + 8);
    if (c.on_x) {
        const float sx = toward(x, c.sign, h);
        write_point(probes, sx, y, z);
        write_point(probes + 12, sx, y - kInset, z);
        write_point(probes + 24, sx, y + kInset, z);
    } else {
        const float sy = toward(y, c.sign, h);
        write_point(probes, x, sy, z);
        write_point(probes + 12, x - kInset, sy, z);
        write_point(probes + 24, x + kInset, sy, z);
    }
    psp_func_000A9C28();
}

// Five probes from the leading corner: two back along the side parallel to
// x, two back along the side parallel to y, each from the one before.
struct CornerCase {
    int sx, sy;
};
void corner_case(const CornerCase& c) {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t P = r[PSP_A2], probes = r[PSP_T2];
    const float h = psp_cpu.fpr[12];
    psp_write32(r[PSP_T3], 5);
    const float x = psp_read_f32(P), y = psp_read_f32(P + 4), z = psp_read_f32(P + 8);
    const float x0 = toward(x, c.sx, h), y0 = toward(y, c.sy, h);
    const float x1 = toward(x0, -c.sx, h), x2 = toward(x1, -c.sx, h);
    const float y3 = toward(y0, -c.sy, h), y4 = toward(y3, -c.sy, h);
    write_point(probes, x0, y0, z);
    write_point(probes + 12, x1, y0, z);
    write_point(probes + 24, x2, y0, z);
    write_point(probes + 36, x0, y3, z);
    write_point(probes + 48, x0, y4, z);
    psp_func_000A9C28();
}

} // namespace

// a1 centre, a2 step, a3 direction vector, t0 direction index, t1 targets,
// t2 probes, t3 probe count. An index outside 0..7 writes no probe.
void psp_func_000A9700() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t centre = r[PSP_A1];
    r[PSP_A0] = r[PSP_A2];
    r[PSP_A1] = r[PSP_A3];
    r[PSP_A2] = centre;
    r[PSP_A3] = (uint32_t)(int32_t)(int8_t)r[PSP_T0];
    if (r[PSP_A3] >= 8) { psp_func_000A9C28(); return; }
    r[PSP_A3] *= 4;
    const uint32_t target = psp_read32(GRID_PROBE_CASES + r[PSP_A3]);
    psp_cpu.fpr[12] = 15.0f;
    psp_dispatch(target);
}

void psp_func_000A973C() { side_case({false, -1}); }
void psp_func_000A97BC() { side_case({false, +1}); }
void psp_func_000A983C() { side_case({true, -1}); }
void psp_func_000A98BC() { side_case({true, +1}); }
void psp_func_000A993C() { corner_case({+1, -1}); }
void psp_func_000A99F8() { corner_case({+1, +1}); }
void psp_func_000A9AB4() { corner_case({-1, -1}); }
void psp_func_000A9B70() { corner_case({-1, +1}); }

// a0 step, a1 direction vector, t1 targets, t2 probes, t3 probe count.
void psp_func_000A9C28() {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    const uint32_t V = r[PSP_A1];
    f[14] = psp_read_f32(V) * kPullBack;
    f[13] = psp_read_f32(V + 4) * kPullBack;
    f[12] = 0.0f * kPullBack;
    if ((int32_t)psp_read32(r[PSP_T3]) <= 0) { psp_return(); return; }
    r[PSP_A1] = 0;
    r[PSP_A2] = r[PSP_T2];
    r[PSP_A3] = r[PSP_T1];
    psp_func_000A9C64();
}

// a0 step, a1 index, a2 probe cursor, a3 target cursor, t3 probe count,
// f14/f13/f12 the pull-back vector.
void psp_func_000A9C64() {
    uint32_t* r = psp_cpu.gpr;
    const float* f = psp_cpu.fpr;
    for (;;) {
        const uint32_t S = r[PSP_A0], p = r[PSP_A2], t = r[PSP_A3];
        psp_write_f32(t, psp_read_f32(p) + psp_read_f32(S));
        psp_write_f32(t + 4, psp_read_f32(p + 4) + psp_read_f32(S + 4));
        psp_write_f32(t + 8, psp_read_f32(p + 8) + psp_read_f32(S + 8));
        psp_write_f32(p, psp_read_f32(p) + f[14]);
        psp_write_f32(p + 4, f[13] + psp_read_f32(p + 4));
        psp_write_f32(p + 8, f[12] + psp_read_f32(p + 8));
        r[PSP_A1] += 1;
        r[PSP_A2] += 12;
        r[PSP_A3] += 12;
        if ((int32_t)r[PSP_A1] >= (int32_t)psp_read32(r[PSP_T3])) break;
        psp_preempt_check();
    }
    psp_return();
}

void psp_func_000A9CD0() { psp_return(); }
