// Shared fixture of the grid movement tests: a grid owner whose cells the
// test lays out, the module's case tables planted as the game's module holds
// them, and helpers for points and register sentinels.
#pragma once

#include "guest_kit.h"
#include "guest/multiplayer/grid/grid.h"
#include "guest/register.h"

#include <cmath>

namespace gk {

constexpr uint32_t kOwner = 0x08A00000;
constexpr uint32_t kPts = 0x08A10000; // scratch points planted by tests

inline float rf(uint32_t a) { return psp_read_f32(a); }
inline uint32_t bits(float f) { return psp_f2u(f); }

inline void set_cell(int col, int row, int16_t v) {
    psp_write16(kOwner + multiplayer_view::record_board::GRID1 +
                    multiplayer_view::record_board::ROW_BYTES * (uint32_t)row + 2u * (uint32_t)col,
                (uint16_t)v);
}
inline void point(uint32_t a, float x, float y, float z = 0.0f) { kit::plant_f32(a, {x, y, z}); }

// The module's tables: the one-cell step's diagonal bodies, the probe cases
// and the corner comparisons, for the direction indices they serve.
inline void plant_tables() {
    // Index d at 0xF042C + 4d: 1 x+y-, 3 x+y+, 5 x-y+, 7 x-y-; the axis
    // directions take no diagonal step.
    kit::plant32(GRID_STEP_CASES + 4, {0xA80D4, 0xA811C, 0xA8080, 0xA811C, 0xA80AC, 0xA811C, 0xA80FC});
    kit::plant32(GRID_PROBE_CASES, {0xA973C, 0xA993C, 0xA98BC, 0xA99F8, 0xA97BC, 0xA9B70, 0xA983C, 0xA9AB4});
    kit::plant32(GRID_CORNER_CASES, {0xAB178, 0xAB1E4, 0xAB194, 0xAB1E4, 0xAB1CC, 0xAB1E4, 0xAB1B0});
}

struct GridTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_multiplayer_grid_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        kit::fill(kOwner, 0x800, 0);
        plant_tables();
    }
};

// Sentinels in every register except the ones listed (the inputs, which the
// call sets), and a check that they all survived a call.
struct Sentinels {
    uint32_t gpr[32];
    uint32_t fpr[32];
    bool input[32] = {};
    explicit Sentinels(std::initializer_list<int> skip_gpr, std::initializer_list<int> skip_fpr) {
        for (int i = 1; i < 32; ++i) {
            bool skip = i == PSP_SP || i == PSP_RA;
            for (int s : skip_gpr) skip |= s == i;
            input[i] = skip;
            if (!skip) psp_cpu.gpr[i] = 0x5E000000u + (uint32_t)i;
            gpr[i] = psp_cpu.gpr[i];
        }
        for (int i = 0; i < 32; ++i) {
            bool skip = false;
            for (int s : skip_fpr) skip |= s == i;
            if (!skip) psp_cpu.fpr[i] = psp_u2f(0x7F800000u | 0x400000u | (uint32_t)i); // quiet NaN tags
            fpr[i] = psp_f2u(psp_cpu.fpr[i]);
        }
    }
};
// gprs and fprs that a call may change.
inline void expect_kept(const Sentinels& s, std::initializer_list<int> may_gpr, std::initializer_list<int> may_fpr) {
    for (int i = 1; i < 32; ++i) {
        bool may = false;
        for (int m : may_gpr) may |= m == i;
        if (!may && !s.input[i]) { EXPECT_EQ(psp_cpu.gpr[i], s.gpr[i]) << psp_reg_names[i]; }
    }
    for (int i = 0; i < 32; ++i) {
        bool may = false;
        for (int m : may_fpr) may |= m == i;
        if (!may) { EXPECT_EQ(psp_f2u(psp_cpu.fpr[i]), s.fpr[i]) << "f" << i; }
    }
}

inline bool cc() { return (psp_cpu.fcr31 & PSP_FCR31_CC) != 0; }

} // namespace gk
