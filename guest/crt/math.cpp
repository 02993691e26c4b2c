// Single-precision maths routines and the soft-double helpers. Results are
// the host maths library's, which rounds as the guest library's callers need.
#include "guest/crt/crt.h"

namespace {

void unary_f(float (*f)(float)) {
    psp_cpu.fpr[0] = f(psp_cpu.fpr[12]);
    psp_return();
}

float host_cosf(float x) { return std::cos(x); }
float host_sinf(float x) { return std::sin(x); }
float host_sqrtf(float x) { return std::sqrt(x); }

// A double passed as two words: low in the first register, high in the next.
double pair_to_double(uint32_t low, uint32_t high) {
    return std::bit_cast<double>(((uint64_t)high << 32) | low);
}

} // namespace

// cosf: f12 -> f0.
void psp_func_000C1D7C() { unary_f(host_cosf); }
// sinf: f12 -> f0.
void psp_func_000C1E8C() { unary_f(host_sinf); }
// sqrtf: f12 -> f0; its callers reach it only for +inf and NaN.
void psp_func_000C2140() { unary_f(host_sqrtf); }

// fmodf: f12 x, f13 y -> f0, the exact remainder with the sign of x.
void psp_func_000C1FA0() {
    psp_cpu.fpr[0] = std::fmod(psp_cpu.fpr[12], psp_cpu.fpr[13]);
    psp_return();
}

// float -> double: f12 -> v0 (low word) / v1 (high word).
void psp_func_000C4388() {
    const uint64_t bits = std::bit_cast<uint64_t>((double)psp_cpu.fpr[12]);
    psp_cpu.gpr[PSP_V0] = (uint32_t)bits;
    psp_cpu.gpr[PSP_V1] = (uint32_t)(bits >> 32);
    psp_return();
}

// fabs of a double: a0 (low) / a1 (high) -> v0 / v1 with bit 63 clear.
void psp_func_000C1D44() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_V1] = psp_cpu.gpr[PSP_A1] & 0x7FFFFFFFu;
    psp_return();
}

// compare doubles: (a0:a1) against (a2:a3) -> v0 = -1, 0 or 1. An unordered
// pair answers 1, so a caller testing "below" sees false, as IEEE has it.
void psp_func_000C4D94() {
    const double x = pair_to_double(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
    const double y = pair_to_double(psp_cpu.gpr[PSP_A2], psp_cpu.gpr[PSP_A3]);
    psp_cpu.gpr[PSP_V0] = x < y ? 0xFFFFFFFFu : x == y ? 0u : 1u;
    psp_return();
}
