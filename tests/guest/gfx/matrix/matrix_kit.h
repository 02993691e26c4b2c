// Pieces the matrix-stack library's tests share: registration, the module
// constants the operations read, matrices in guest memory and the bit-exact
// comparison.
#pragma once

#include "guest/gfx/matrix/matrix.h"
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace mtx_kit {

using Mat = std::array<float, 16>;

constexpr Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

constexpr uint32_t kStackBuffer = 0x08A00000;  // the initialisation's buffer
constexpr uint32_t kMatrix = 0x08A10000;       // a current matrix planted by a test
constexpr uint32_t kVector = 0x08A20000;       // operands
constexpr uint32_t kMarker = 0xA5A5A5A5;

// Guest memory, the library registered and its module constants as the game
// image has them.
inline void setup() {
    kit::setup();
    const GuestTable t = guest_gfx_matrix_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::plant_f32(MTX_IDENTITY_ONE, {1.0f});
    kit::plant_f32(MTX_ORTHO_ONE, {1.0f, -2.0f});
    kit::plant_f32(MTX_VIEW_ONE, {1.0f});
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    for (int i = 20; i < 32; ++i) psp_cpu.fpr[i] = 100.0f + (float)i;
    psp_cpu.gpr[PSP_RA] = 0; // as kit::call leaves it
    // The stack below sp holds what earlier calls left, not zeros: a frame
    // word saved narrower than it is restored shows.
    kit::fill(kit::kStackTop - 0x4000, 0x4000, 0xA5);
}

inline Mat read_mat(uint32_t address) {
    Mat m{};
    for (uint32_t e = 0; e < 16; ++e) m[e] = psp_read_f32(address + 4 * e);
    return m;
}
inline void write_mat(uint32_t address, const Mat& m) { kit::plant(address, m.data(), sizeof m); }

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Bit for bit, the sign of zero included. Any NaN matches any NaN: which
// operand's payload survives depends on how the compiler orders a
// commutative operation, on the host as on the guest.
inline void expect_same(const Mat& got, const Mat& want) {
    for (size_t e = 0; e < 16; ++e) {
        if (std::isnan(got[e]) && std::isnan(want[e])) continue;
        EXPECT_EQ(bits(got[e]), bits(want[e])) << "element " << e << ": " << got[e] << " vs " << want[e];
    }
}

// The current matrix at kMatrix in `mode`, all four flags clear.
inline void make_current(const Mat& m, uint32_t mode = 2) {
    write_mat(kMatrix, m);
    psp_write32(MTX_CURRENT, kMatrix);
    psp_write32(MTX_CURRENT_MODE, mode);
    for (uint32_t k = 0; k < MTX_MODES; ++k) psp_write32(mtx_changed_addr(k), 0);
}

inline std::array<uint32_t, 4> flags() {
    std::array<uint32_t, 4> f{};
    for (uint32_t k = 0; k < 4; ++k) f[k] = psp_read32(mtx_changed_addr(k));
    return f;
}

inline void plant_vec(uint32_t address, float x, float y, float z) { kit::plant_f32(address, {x, y, z}); }

// The registers every guest function gives back, and the stack pointer's
// way back to where it was.
// The callee-saved registers are marked first, each with a value whose
// halves differ, so a save or restore of the wrong width shows.
inline kit::Preserved marked_preserved() {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + 0x10001u * (uint32_t)r;
    return kit::preserved();
}
struct Restores {
    kit::Preserved before = marked_preserved();
    void check() const { EXPECT_TRUE(before == kit::preserved()); }
};

} // namespace mtx_kit
