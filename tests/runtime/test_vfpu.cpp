// The VFPU header comes first: it must compile on its own.
#include "runtime/vfpu.h"

#include "guest_kit.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

constexpr uint32_t kMem = 0x08010000;   // guest RAM the tests load from
constexpr uint32_t kMarker = 0x7FA5A5A5; // a NaN no helper produces
constexpr uint32_t kAnyNaN = 0xFFFFFFFF; // expected: some NaN, payload free

// Results of sinf/cosf at an angle of 1.0 quarter turn (pi/2 rounded up to
// a single): the sine rounds to 1 and the cosine is just below zero.
constexpr uint32_t kSinOne = 0x3F800000;
constexpr uint32_t kCosOne = 0xB33BBD2E;

uint32_t bits(uint32_t index) { return psp_f2u(psp_cpu.vfpu[index]); }
void put(uint32_t index, uint32_t b) { psp_cpu.vfpu[index] = psp_u2f(b); }
void putf(uint32_t index, float f) { psp_cpu.vfpu[index] = f; }
uint32_t fb(float f) { return psp_f2u(f); }

// Storage index by column, matrix and row, for writing expectations.
constexpr uint32_t at(uint32_t col, uint32_t mtx, uint32_t row) { return col * 32 + mtx * 4 + row; }

void mark_all() {
    for (uint32_t i = 0; i < 128; ++i) put(i, kMarker);
}

// Every listed register holds its bits (or any NaN) and every other one
// still holds the marker.
void expect_file(const std::map<uint32_t, uint32_t>& expected, const char* what) {
    for (uint32_t i = 0; i < 128; ++i) {
        const auto it = expected.find(i);
        const uint32_t want = it == expected.end() ? kMarker : it->second;
        if (want == kAnyNaN) {
            EXPECT_TRUE(std::isnan(psp_cpu.vfpu[i])) << what << " register index " << i;
        } else {
            EXPECT_EQ(bits(i), want) << what << " register index " << i << std::hex << " got 0x"
                                     << bits(i) << " want 0x" << want;
        }
    }
}

void expect_bits(uint32_t got, uint32_t want, const char* what) {
    if (want == kAnyNaN) {
        EXPECT_TRUE(std::isnan(psp_u2f(got))) << what << std::hex << " got 0x" << got;
    } else {
        EXPECT_EQ(got, want) << what << std::hex << " got 0x" << got << " want 0x" << want;
    }
}

class VfpuRegisters : public ::testing::Test {
protected:
    void SetUp() override { psp_cpu_reset(); }
};

class VfpuMemory : public ::testing::Test {
protected:
    void SetUp() override { kit::setup(); }
};

class VfpuOps : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        mark_all();
    }
};

// ---- register numbering --------------------------------------------------------

TEST_F(VfpuRegisters, SingleNumbersMapOneToOneOntoStorage) {
    struct Case {
        uint32_t q, index;
    };
    const Case cases[] = {
        {0x00, 0},   {0x01, 32}, {0x03, 96},  {0x04, 4},  {0x08, 8}, // column, then matrix
        {0x1C, 28},  {0x20, 1},  {0x60, 3},                          // row in bits 5-6
        {0x25, 37},  {0x7F, 127},
    };
    for (const auto& c : cases) EXPECT_EQ(psp_vfpu_reg(c.q), c.index) << "q 0x" << std::hex << c.q;

    std::set<uint32_t> seen;
    for (uint32_t q = 0; q < 128; ++q) {
        ASSERT_LT(psp_vfpu_reg(q), 128u);
        seen.insert(psp_vfpu_reg(q));
    }
    EXPECT_EQ(seen.size(), 128u);
}

TEST_F(VfpuRegisters, VectorsRunDownColumnsOrAlongRowsAndWrap) {
    struct Case {
        uint32_t q, n;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {0x00, 4, {0, 1, 2, 3}},                           // column 0 of matrix 0
        {0x1D, 4, {at(1, 7, 0), at(1, 7, 1), at(1, 7, 2), at(1, 7, 3)}},
        {0x20, 4, {0, 32, 64, 96}},                        // row 0 of matrix 0
        {0x3E, 4, {at(0, 7, 2), at(1, 7, 2), at(2, 7, 2), at(3, 7, 2)}},
        {0x40, 4, {2, 3, 0, 1}},                           // starts at row 2 and wraps
        {0x60, 4, {64, 96, 0, 32}},                        // starts at column 2 and wraps
        {0x00, 3, {0, 1, 2}},
        {0x40, 3, {1, 2, 3}},                              // a triple starts at 1
        {0x21, 3, {at(0, 0, 1), at(1, 0, 1), at(2, 0, 1)}},
        {0x61, 3, {at(1, 0, 1), at(2, 0, 1), at(3, 0, 1)}},
        {0x45, 2, {at(1, 1, 2), at(1, 1, 3)}},
        {0x27, 2, {at(0, 1, 3), at(1, 1, 3)}},
        {0x67, 2, {at(2, 1, 3), at(3, 1, 3)}},
        {0x25, 1, {at(1, 1, 1)}},
        {0x7F, 1, {127}},
    };
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < c.n; ++i)
            EXPECT_EQ(psp_vfpu_vec(c.q, c.n, i), c.indices[i])
                << "q 0x" << std::hex << c.q << " size " << c.n << " element " << i;
    }
}

TEST_F(VfpuRegisters, MatricesAreColumnsOrRowsOfOneMatrix) {
    struct Case {
        uint32_t q, i, j, index;
    };
    const Case cases[] = {
        {0x04, 0, 0, at(0, 1, 0)}, {0x04, 1, 2, at(1, 1, 2)}, {0x04, 3, 1, at(3, 1, 1)},
        {0x24, 0, 0, at(0, 1, 0)}, {0x24, 1, 2, at(2, 1, 1)}, {0x24, 3, 1, at(1, 1, 3)},
        {0x5F, 1, 2, at(1, 7, 2)}, {0x7F, 1, 2, at(2, 7, 1)}, // other bits do not matter
    };
    for (const auto& c : cases)
        EXPECT_EQ(psp_vfpu_mtx(c.q, c.i, c.j), c.index) << "q 0x" << std::hex << c.q << " " << c.i << c.j;

    // X[i] is column vector i in column form and row vector i in row form.
    for (uint32_t m = 0; m < 8; ++m) {
        for (uint32_t i = 0; i < 4; ++i) {
            for (uint32_t j = 0; j < 4; ++j) {
                EXPECT_EQ(psp_vfpu_mtx(m * 4, i, j), psp_vfpu_vec(m * 4 + i, 4, j));
                EXPECT_EQ(psp_vfpu_mtx(0x20 + m * 4, i, j), psp_vfpu_vec(0x20 + m * 4 + i, 4, j));
            }
        }
    }
}

// ---- load, store and move ---------------------------------------------------------

TEST_F(VfpuMemory, SinglesDropTheLowAddressBitsAndCopyBits) {
    const uint32_t patterns[] = {
        0x3F800000, 0x7F800001, // signalling NaN
        0xFFC00123,             // negative quiet NaN with a payload
        0x80000000, 0x7F800000, 0x00000001,
    };
    for (uint32_t offset = 0; offset < 4; ++offset) {
        for (uint32_t p : patterns) {
            kit::fill(kMem, 16, 0xEE);
            kit::plant32(kMem + 4, {p});
            psp_lv_s(0x25, kMem + 4 + offset);
            EXPECT_EQ(bits(at(1, 1, 1)), p) << std::hex << p << " offset " << offset;
            psp_sv_s(0x25, kMem + 8 + offset);
            std::vector<uint8_t> want(16, 0xEE);
            std::memcpy(&want[4], &p, 4);
            std::memcpy(&want[8], &p, 4);
            EXPECT_EQ(kit::bytes(kMem, 16), want) << std::hex << p << " offset " << offset;
        }
    }
}

TEST_F(VfpuMemory, QuadsUseTheirSixteenByteBlockInElementOrder) {
    const uint32_t words[4] = {0x3F800000, 0x7F800001, 0x80000000, 0xC0400000};
    kit::plant32(kMem, {words[0], words[1], words[2], words[3]});
    for (uint32_t offset : {0u, 4u, 8u, 12u, 15u}) {
        psp_cpu_reset();
        psp_lv_q(0x40, kMem + offset); // column 0 of matrix 0 from row 2
        EXPECT_EQ(bits(2), words[0]) << offset;
        EXPECT_EQ(bits(3), words[1]) << offset;
        EXPECT_EQ(bits(0), words[2]) << offset;
        EXPECT_EQ(bits(1), words[3]) << offset;
    }

    // Stored from a row vector into another block, surrounded by markers.
    kit::fill(kMem + 0x40, 48, 0xEE);
    psp_lv_q(0x3E, kMem); // row 2 of matrix 7
    psp_sv_q(0x3E, kMem + 0x58);
    std::vector<uint8_t> want(48, 0xEE);
    std::memcpy(&want[16], words, 16);
    EXPECT_EQ(kit::bytes(kMem + 0x40, 48), want);
}

TEST_F(VfpuMemory, QuadLoadsOfFourColumnsFillAMatrix) {
    for (uint32_t k = 0; k < 16; ++k) kit::plant32(kMem + 4 * k, {0x41000000u + k});
    for (uint32_t c = 0; c < 4; ++c) psp_lv_q(4 + c, kMem + 16 * c);
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(bits(psp_vfpu_mtx(0x04, i, j)), psp_read32(kMem + 16 * i + 4 * j));
            EXPECT_EQ(bits(psp_vfpu_mtx(0x24, i, j)), psp_read32(kMem + 16 * j + 4 * i));
        }
    }
}

TEST_F(VfpuMemory, MoveFromAGeneralRegisterCopiesBits) {
    psp_mtv(8, 0x3F800000);
    EXPECT_EQ(psp_cpu.vfpu[at(0, 2, 0)], 1.0f);
    psp_sv_s(8, kMem);
    EXPECT_EQ(psp_read32(kMem), 0x3F800000u);

    psp_mtv(0x7F, 0x7F800001);
    EXPECT_EQ(bits(127), 0x7F800001u);
}

TEST_F(VfpuMemory, BadAddressesAreCountedAndWritesDropped) {
    constexpr uint32_t kBad = 0x0C000010; // just past the end of RAM
    for (uint32_t i = 0; i < 128; ++i) put(i, 0x3F800000);
    const uint64_t before = psp_mem_bad_access;
    psp_lv_s(0, kBad);
    psp_lv_q(0x24, kBad);
    psp_sv_s(0, kBad);
    psp_sv_q(0x24, kBad);
    EXPECT_EQ(psp_mem_bad_access - before, 10u);
    EXPECT_EQ(bits(0), 0u); // a bad read yields zero
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(bits(psp_vfpu_vec(0x24, 4, j)), 0u);
}

TEST_F(VfpuMemory, StoresAreCountedOnWatchedPages) {
    const uint64_t start = psp_mem_stamp(kMem, 16);
    psp_sv_q(0, kMem);
    EXPECT_EQ(psp_mem_stamp(kMem, 16), start + 4);
    psp_sv_s(0, kMem);
    EXPECT_EQ(psp_mem_stamp(kMem, 16), start + 5);
}

// ---- element-wise arithmetic ----------------------------------------------------

TEST_F(VfpuOps, AddAndMultiplyRoundEachResultToSingle) {
    struct Case {
        bool mul;
        uint32_t a, b, want;
    };
    const Case cases[] = {
        {false, 0x3F800000, 0x40000000, 0x40400000}, // 1 + 2
        {false, 0x3F800000, 0x33800000, 0x3F800000}, // half an ulp: ties to even, down
        {false, 0x3F800001, 0x33800000, 0x3F800002}, // ties to even, up
        {false, 0x80000000, 0x80000000, 0x80000000}, // -0 + -0
        {false, 0x80000000, 0x00000000, 0x00000000}, // -0 + +0
        {false, 0x3F800000, 0xBF800000, 0x00000000}, // exact cancellation is +0
        {false, 0x7F800000, 0xFF800000, kAnyNaN},
        {false, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F800000}, // overflow
        {false, 0x00000001, 0x00000001, 0x00000002}, // subnormals are not flushed
        {false, 0x7FC00000, 0x3F800000, kAnyNaN},
        {true, 0x40000000, 0x40400000, 0x40C00000},  // 2 * 3
        {true, 0x80000000, 0x40A00000, 0x80000000},  // -0 * 5
        {true, 0x7F800000, 0x00000000, kAnyNaN},
        {true, 0x7F7FFFFF, 0x40000000, 0x7F800000},
        {true, 0x00800000, 0x3F000000, 0x00400000},  // into the subnormals
        {true, 0x3F800800, 0x3F800800, 0x3F801000},  // (1 + 2^-12)^2 rounded
        {true, 0xC0000000, 0xFFC00001, kAnyNaN},
    };
    for (const auto& c : cases) {
        put(at(0, 1, 0), c.a);
        put(at(0, 2, 0), c.b);
        if (c.mul) psp_vmul(0, 4, 8, 1);
        else psp_vadd(0, 4, 8, 1);
        expect_bits(bits(0), c.want, c.mul ? "vmul" : "vadd");
    }
}

TEST_F(VfpuOps, VectorResultsOverlappingSourcesUseTheOldValues) {
    // The destination is column 0 from row 2: its first element lands on
    // the source's third.
    for (uint32_t r = 0; r < 4; ++r) {
        putf(at(0, 0, r), 1.0f + r);
        putf(at(0, 1, r), 10.0f * (1 + r));
    }
    psp_vadd(0x40, 0, 4, 4);
    std::map<uint32_t, uint32_t> want = {
        {at(0, 0, 2), fb(11)}, {at(0, 0, 3), fb(22)}, {at(0, 0, 0), fb(33)}, {at(0, 0, 1), fb(44)},
        {at(0, 1, 0), fb(10)}, {at(0, 1, 1), fb(20)}, {at(0, 1, 2), fb(30)}, {at(0, 1, 3), fb(40)},
    };
    expect_file(want, "vadd");

    // A triple multiplied in place writes rows 1-3 and leaves row 0 alone.
    psp_vmul(0x44, 0x44, 0x44, 3);
    want[at(0, 1, 1)] = fb(400);
    want[at(0, 1, 2)] = fb(900);
    want[at(0, 1, 3)] = fb(1600);
    expect_file(want, "vmul");
}

TEST_F(VfpuOps, SizesOutsideOneToFourAndUnknownCodesChangeNothing) {
    const std::function<void(uint32_t)> calls[] = {
        [](uint32_t n) { psp_vadd(0x40, 0, 4, n); },
        [](uint32_t n) { psp_vmul(0x40, 0, 4, n); },
        [](uint32_t n) { psp_vunary(8, 0x40, 0, n); },
        [](uint32_t n) { psp_vcst(0x40, 8, n); },
        [](uint32_t n) { psp_vrot(0x40, 0, 4, n); },
        [](uint32_t n) { psp_vidt(0x40, n); },
        [](uint32_t n) { psp_vmidt(0x20, n); },
        [](uint32_t n) { psp_vmmov(0x20, 0, n); },
        [](uint32_t n) { psp_vmscl(0x20, 0, 4, n); },
        [](uint32_t n) { psp_vmmul(0x20, 0, 4, n); },
        [](uint32_t n) { psp_vtfm(0x40, 0, 4, n); },
        [](uint32_t n) { psp_vunary(n == 0 ? 7 : 10, 0x40, 0, 4); },
    };
    for (uint32_t n : {0u, 5u, 0xFFFFFFFFu}) {
        for (const auto& call : calls) {
            call(n);
            expect_file({}, "refused call");
        }
    }
}

// ---- sine, cosine, constants, rotation, identity ---------------------------------

TEST_F(VfpuOps, SineAndCosineTakeQuarterTurns) {
    struct Case {
        uint32_t code, x, want;
    };
    const Case cases[] = {
        {8, 0x00000000, 0x00000000}, {8, 0x80000000, 0x80000000}, // the sign of zero survives
        {8, 0x3F800000, kSinOne},    {8, 0xBF800000, 0xBF800000},
        {8, 0x40000000, 0xB3BBBD2E}, // sin of pi rounded up: just below zero
        {8, 0x3F000000, 0x3F3504F3}, {8, 0x7F800000, kAnyNaN},
        {9, 0x00000000, 0x3F800000}, {9, 0x3F800000, kCosOne}, // not 0, not positive
        {9, 0x40000000, 0xBF800000}, {9, 0x40800000, 0x3F800000},
        {9, 0x7FC00000, kAnyNaN},
    };
    for (const auto& c : cases) {
        put(at(1, 5, 1), c.x);
        psp_vunary(c.code, 0x35, 0x35, 1);
        expect_bits(bits(at(1, 5, 1)), c.want, c.code == 8 ? "sin" : "cos");
    }

    // A whole vector in place.
    const float in[4] = {0.0f, 1.0f, 2.0f, 4.0f};
    for (uint32_t j = 0; j < 4; ++j) putf(at(j, 6, 2), in[j]);
    psp_vunary(9, 0x38 | 0x20 | 2, 0x38 | 0x20 | 2, 4); // row 2 of matrix 6
    EXPECT_EQ(bits(at(0, 6, 2)), 0x3F800000u);
    EXPECT_EQ(bits(at(1, 6, 2)), kCosOne);
    EXPECT_EQ(bits(at(2, 6, 2)), 0xBF800000u);
    EXPECT_EQ(bits(at(3, 6, 2)), 0x3F800000u);
}

TEST_F(VfpuOps, ConstantsAreTheNearestSinglesOfTheirValues) {
    const double pi = 3.14159265358979323846, e = 2.71828182845904523536;
    const double values[20] = {
        0.0, FLT_MAX, std::sqrt(2.0), std::sqrt(0.5), 2 / std::sqrt(pi), 2 / pi,
        1 / pi, pi / 4, pi / 2, pi, e, std::log2(e), std::log10(e), std::log(2.0),
        std::log(10.0), 2 * pi, pi / 6, std::log10(2.0), std::log2(10.0), std::sqrt(3.0) / 2,
    };
    for (uint32_t k = 0; k < 20; ++k) {
        // 1/pi is kept one ulp above its nearest single, as the unit has it.
        const uint32_t want = k == 6 ? 0x3EA2F984u : fb((float)values[k]);
        psp_vcst(0x35, k, 1);
        EXPECT_EQ(bits(at(1, 5, 1)), want) << "constant " << k;
    }
    EXPECT_EQ(fb((float)(1 / pi)) + 1, 0x3EA2F984u);
    for (uint32_t k : {20u, 21u, 0xFFFFFFFFu}) {
        put(at(1, 5, 1), kMarker);
        psp_vcst(0x35, k, 1);
        EXPECT_EQ(bits(at(1, 5, 1)), 0u) << "index " << k;
    }

    psp_vcst(0x20, 8, 4);
    psp_vcst(0x48, 9, 3);
    std::map<uint32_t, uint32_t> want = {{0, 0x3FC90FDB}, {32, 0x3FC90FDB}, {64, 0x3FC90FDB},
                                         {96, 0x3FC90FDB}, {at(0, 2, 1), 0x40490FDB},
                                         {at(0, 2, 2), 0x40490FDB}, {at(0, 2, 3), 0x40490FDB}};
    want[at(1, 5, 1)] = 0;
    expect_file(want, "vcst");
}

TEST_F(VfpuOps, RotationPlacesCosineAndSine) {
    constexpr uint32_t M = kMarker, S = kSinOne, C = kCosOne, NS = 0xBF800000;
    struct Case {
        uint32_t angle, code, n;
        uint32_t want[4]; // column 0 of matrix 0
    };
    const Case cases[] = {
        {0x3F800000, 4, 4, {C, S, 0, 0}},
        {0x3F800000, 0x11, 4, {NS, C, 0, 0}},
        {0x3F800000, 0x00, 4, {C, S, S, S}},   // same position: sine everywhere else
        {0x3F800000, 0x1A, 4, {NS, NS, C, NS}},
        {0x3F800000, 0x0B, 3, {0, 0, S, M}},   // cosine position beyond the size
        {0x3F800000, 0x0E, 2, {0, 0, M, M}},
        {0x3F800000, 0x01, 1, {S, M, M, M}},
        {0x00000000, 0x14, 4, {0x3F800000, 0x80000000, 0, 0}}, // the sign bit of +0 flips
    };
    for (const auto& c : cases) {
        mark_all();
        put(127, c.angle);
        psp_vrot(0, 0x7F, c.code, c.n);
        std::map<uint32_t, uint32_t> want = {{127, c.angle}};
        for (uint32_t r = 0; r < 4; ++r)
            if (c.want[r] != M) want[r] = c.want[r];
        expect_file(want, "vrot");
    }

    // The angle may sit in the destination.
    mark_all();
    putf(0, 1.0f);
    psp_vrot(0, 0, 4, 4);
    expect_file({{0, C}, {1, S}, {2, 0}, {3, 0}}, "vrot in place");
}

TEST_F(VfpuOps, IdentityVectorsMarkOneElement) {
    constexpr uint32_t one = 0x3F800000;
    struct Case {
        uint32_t d, n;
        std::map<uint32_t, uint32_t> want;
    };
    const Case cases[] = {
        {0x00, 4, {{0, one}, {1, 0}, {2, 0}, {3, 0}}},
        {0x02, 4, {{64, 0}, {65, 0}, {66, one}, {67, 0}}},
        {0x21, 4, {{1, 0}, {33, one}, {65, 0}, {97, 0}}},     // row 1
        {0x03, 2, {{96, 0}, {97, one}}},                       // d & 1 for pairs
        {0x43, 2, {{98, 0}, {99, one}}},
        {0x03, 3, {{96, 0}, {97, 0}, {98, 0}}},                // d & 3 = 3 lies outside a triple
        {0x41, 3, {{33, 0}, {34, one}, {35, 0}}},
        {0x00, 1, {{0, one}}},
        {0x01, 1, {{32, 0}}},
    };
    for (const auto& c : cases) {
        mark_all();
        psp_vidt(c.d, c.n);
        expect_file(c.want, "vidt");
    }
}

TEST_F(VfpuOps, RotationAndIdentityColumnsBuildA2DRotation) {
    putf(127, 1.0f);
    psp_vrot(0, 0x7F, 4, 4);
    psp_vrot(1, 0x7F, 17, 4);
    psp_vidt(2, 4);
    psp_vidt(3, 4);
    const uint32_t columns[4][4] = {
        {kCosOne, kSinOne, 0, 0}, {0xBF800000, kCosOne, 0, 0},
        {0, 0, 0x3F800000, 0},    {0, 0, 0, 0x3F800000},
    };
    std::map<uint32_t, uint32_t> want = {{127, 0x3F800000}};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t r = 0; r < 4; ++r) want[at(c, 0, r)] = columns[c][r];
    expect_file(want, "rotation matrix");
}

// ---- matrices ------------------------------------------------------------------------

// Plants rows of a matrix in guest memory and loads them as row vectors.
void load_rows(uint32_t matrix, const float rows[4][4]) {
    for (uint32_t i = 0; i < 4; ++i) {
        kit::plant_f32(kMem + 16 * i, {rows[i][0], rows[i][1], rows[i][2], rows[i][3]});
        psp_lv_q(0x20 + matrix * 4 + i, kMem + 16 * i);
    }
}
std::map<uint32_t, uint32_t> rows_of(uint32_t matrix, const float rows[4][4]) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) m[at(j, matrix, i)] = fb(rows[i][j]);
    return m;
}
std::map<uint32_t, uint32_t> merged(std::map<uint32_t, uint32_t> a, const std::map<uint32_t, uint32_t>& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
}

const float kRowsA[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
const float kRowsB[4][4] = {{2, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 3, 0}, {0, 0, 0, -1}};
const float kAxB[4][4] = {{5, 2, 9, -3}, {17, 6, 21, -3}, {29, 10, 33, -3}, {41, 14, 45, -3}};
const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

TEST_F(VfpuOps, MatrixIdentityInEitherForm) {
    for (uint32_t d : {0x20u, 0x00u, 0x7Cu}) {
        mark_all();
        psp_vmidt(d, 4);
        expect_file(rows_of((d >> 2) & 7, kIdentity), "vmidt");
    }
}

TEST_F(VfpuOps, MatrixMoveCopiesBitsOrTransposes) {
    float rows[4][4];
    std::memcpy(rows, kRowsA, sizeof rows);
    load_rows(0, rows);
    put(at(1, 0, 2), 0x7F800001); // a signalling NaN must survive the copy
    put(at(2, 0, 1), 0x80000000);
    std::map<uint32_t, uint32_t> m0 = rows_of(0, rows);
    m0[at(1, 0, 2)] = 0x7F800001;
    m0[at(2, 0, 1)] = 0x80000000;

    std::map<uint32_t, uint32_t> copy, transposed;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            copy[at(j, 2, i)] = m0[at(j, 0, i)];
            transposed[at(j, 2, i)] = m0[at(i, 0, j)];
        }
    }
    psp_vmmov(0x28, 0x20, 4);
    expect_file(merged(m0, copy), "copy");
    psp_vmmov(0x28, 0x00, 4);
    expect_file(merged(m0, transposed), "transpose");
    psp_vmmov(0x20, 0x20, 4);
    expect_file(merged(m0, transposed), "self");

    // In place between the two forms: a transpose of matrix 0 itself.
    std::map<uint32_t, uint32_t> self_t;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) self_t[at(j, 0, i)] = m0[at(i, 0, j)];
    psp_vmmov(0x00, 0x20, 4);
    expect_file(merged(self_t, transposed), "transpose in place");
}

TEST_F(VfpuOps, MatrixScaleReadsTheFactorFirst) {
    load_rows(0, kRowsA);
    putf(at(1, 0, 0), -2.0f); // the factor is element X[1][0] of the destination
    psp_vmscl(0x00, 0x00, 0x01, 4);
    std::map<uint32_t, uint32_t> want;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) want[at(j, 0, i)] = fb(kRowsA[i][j] * -2.0f);
    want[at(1, 0, 0)] = fb(4.0f);
    expect_file(want, "vmscl");

    // Zero times infinity, and signed zeros.
    psp_vmidt(0x04, 4);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) want[at(i, 1, j)] = i == j ? 0x3F800000 : 0;
    struct Scale {
        uint32_t factor, diagonal, off_diagonal;
    };
    const Scale scales[] = {{0x7F800000, 0x7F800000, kAnyNaN}, {0xBF800000, 0xBF800000, 0x80000000}};
    for (const auto& sc : scales) {
        put(at(0, 3, 0), sc.factor);
        psp_vmscl(0x08, 0x04, 0x0C, 4);
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j) want[at(i, 2, j)] = i == j ? sc.diagonal : sc.off_diagonal;
        want[at(0, 3, 0)] = sc.factor;
        expect_file(want, "vmscl of the identity");
    }
}

TEST_F(VfpuOps, MatrixProductAsTheGameUsesIt) {
    // d = 0x20, s = 8, t = 0x24: matrix 0 = matrix 1 x matrix 2, row by row.
    load_rows(1, kRowsA);
    load_rows(2, kRowsB);
    const auto sources = merged(rows_of(1, kRowsA), rows_of(2, kRowsB));
    psp_vmmul(0x20, 0x08, 0x24, 4);
    expect_file(merged(sources, rows_of(0, kAxB)), "product");

    // The destination may be either source.
    mark_all();
    load_rows(1, kRowsA);
    load_rows(2, kRowsB);
    psp_vmmul(0x28, 0x08, 0x24, 4);
    expect_file(merged(rows_of(1, kRowsA), rows_of(2, kAxB)), "into the right source");
    mark_all();
    load_rows(1, kRowsA);
    load_rows(2, kRowsB);
    psp_vmmul(0x24, 0x08, 0x24, 4);
    expect_file(merged(rows_of(1, kAxB), rows_of(2, kRowsB)), "into the left source");
}

TEST_F(VfpuOps, MatrixTimesVector) {
    load_rows(1, kRowsA);
    const auto a = rows_of(1, kRowsA);
    const float v[4] = {1, 0, -1, 2};
    for (uint32_t j = 0; j < 4; ++j) putf(at(0, 7, j), v[j]);
    psp_vtfm(0x1C, 0x24, 0x1C, 4); // in place, as transforms usually are
    expect_file(merged(a, {{at(0, 7, 0), fb(6)}, {at(0, 7, 1), fb(14)}, {at(0, 7, 2), fb(22)},
                           {at(0, 7, 3), fb(30)}}),
                "vtfm 4");

    // A triple: the top-left 3x3 block, size-3 vectors (t from row 1).
    for (uint32_t r = 1; r < 4; ++r) putf(at(0, 2, r), (float)r);
    put(at(0, 7, 3), kMarker);
    psp_vtfm(0x1C, 0x24, 0x48, 3);
    expect_file(merged(a, {{at(0, 2, 1), fb(1)}, {at(0, 2, 2), fb(2)}, {at(0, 2, 3), fb(3)},
                           {at(0, 7, 0), fb(14)}, {at(0, 7, 1), fb(38)}, {at(0, 7, 2), fb(62)}}),
                "vtfm 3");
}

TEST_F(VfpuOps, SumsStartWithTheFirstProductAndRoundEveryStepInOrder) {
    const float big = 16777216.0f; // 2^24: adding 1 is lost to rounding
    const float nz = -0.0f;
    struct Case {
        const char* what;
        uint32_t n;
        float s[4], t[4];
        uint32_t want;
    };
    const Case cases[] = {
        {"products in order", 4, {1, 2, 3, 4}, {5, 6, 7, 8}, 0x428C0000}, // 70
        {"any other order gives 1 or 2", 4, {big, 1, 1, -big}, {1, 1, 1, 1}, 0x00000000},
        // (1 + 2^-12)^2 rounds to 1 + 2^-11 before the add; fused it would leave 2^-24.
        {"each product rounded", 4, {psp_u2f(0x3F800800), psp_u2f(0x3F801000), 0, 0}, {psp_u2f(0x3F800800), -1, 0, 0},
         0},
        // Zero sums keep the sign the unit gives them: -0 only when every term is -0.
        {"four negative zeros", 4, {-1, -2, -3, -4}, {0, 0, 0, 0}, 0x80000000},
        {"three negative zeros", 3, {nz, 2, nz, 9}, {1, nz, 3, 1}, 0x80000000},
        {"one negative zero", 1, {-5, 7, 7, 7}, {0, 7, 7, 7}, 0x80000000},
        {"negative then positive zero", 4, {nz, 0, nz, nz}, {1, 1, 1, 1}, 0x00000000},
        {"positive then negative zeros", 4, {0, nz, nz, nz}, {1, 1, 1, 1}, 0x00000000},
        {"opposite zeros in pairs", 2, {nz, nz, 5, 5}, {1, nz, 5, 5}, 0x00000000},
        {"negative zero after a cancelling pair", 3, {1, -1, nz}, {1, 1, 1}, 0x00000000},
    };
    for (const auto& c : cases) {
        // s is column 0 of matrix 1 and t column 0 of matrix 2, so that
        // vtfm's row S[0] and vmmul's S[0] and T[0] are the same numbers.
        for (uint32_t k = 0; k < 4; ++k) {
            putf(at(0, 1, k), c.s[k]);
            putf(at(0, 2, k), c.t[k]);
        }
        SCOPED_TRACE(c.what);
        psp_vtfm(0x1C, 0x04, 0x08, c.n);
        expect_bits(bits(at(0, 7, 0)), c.want, "vtfm");
        psp_vmmul(0x00, 0x04, 0x08, c.n);
        expect_bits(bits(at(0, 0, 0)), c.want, "vmmul");
    }
}

// ---- square root ------------------------------------------------------------------------

TEST(VfpuSqrt, FixedNewtonIteration) {
    struct Case {
        uint32_t x, want;
    };
    const Case cases[] = {
        {0x40800000, 0x40000000}, // 4 -> 2 exactly
        {0x41100000, 0x40400000}, // 9 -> 3
        {0x40000000, 0x3FB504F3}, // 2 -> sqrt(2)
        {0x40400000, 0x3FDDB3D8}, // 3 -> one ulp above the nearest root 0x3FDDB3D7
        {0x7149F2CA, 0x6549F2CA}, // 1e30 -> 5.96e22: 23 halvings, far from 1e15
        {0x0DA24260, 0x33800000}, // 1e-30 -> 2^-24, far above 1e-15
        {0x7F7FFFFF, 0x737FFFFF},
        {0x00000001, 0x33800000},
        {0x00000000, 0x00000000},
        {0x80000000, 0x00000000}, // -0 gives +0
        {0xBF800000, 0x00000000},
        {0x80000001, 0x00000000},
        {0xFF800000, 0x00000000},
        {0x7F800000, kAnyNaN},
        {0x7FC00000, kAnyNaN},
        {0xFFC00000, kAnyNaN},    // a NaN with the sign set is not below zero
        {0x7F800001, kAnyNaN},
    };
    for (const auto& c : cases) {
        std::ostringstream what;
        what << "sqrt 0x" << std::hex << c.x;
        expect_bits(psp_f2u(psp_fsqrt(psp_u2f(c.x))), c.want, what.str().c_str());
    }
}

} // namespace
