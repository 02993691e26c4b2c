// Movement of a player actor's square over the record board's cell grid and
// its collision with wall-coded cells. Everything lives in guest registers,
// guest memory and the actor step's 800-byte frame; nothing is kept between
// calls.
#pragma once

#include "runtime/guest.h"
#include "guest/multiplayer/view/exports.h"

// ---- the cell grid inside its owner -----------------------------------------

// ---- module data read at run time -------------------------------------------
constexpr uint32_t GRID_STEP_CASES = 0x000F042C;   // one-cell step, word per direction index
constexpr uint32_t GRID_PROBE_CASES = 0x000F0488;  // edge probes, 8 words
constexpr uint32_t GRID_CORNER_CASES = 0x000F04A8; // corner comparisons, index - 1
constexpr uint32_t GRID_RECORD0 = 0x000F0170;      // records handed out by index
constexpr uint32_t GRID_RECORD1 = 0x000F0178;

// ---- the actor step's frame (offsets from its sp) -------------------------------
constexpr uint32_t ST_FRAME = 800;
constexpr uint32_t ST_DIR_ADDR = 8;
constexpr uint32_t ST_POS = 36;
constexpr uint32_t ST_STEP = 48;
constexpr uint32_t ST_DIR = 60;
constexpr uint32_t ST_TARGETS = 80;
constexpr uint32_t ST_PROBES = 140;
constexpr uint32_t ST_COUNT = 200;
constexpr uint32_t ST_CELLS = 204;
constexpr uint32_t ST_FLAGS = 216;
constexpr uint32_t ST_LOOKUP = 236;
constexpr uint32_t ST_TWO_T = 248, ST_TWO_P = 260, ST_TWO_V = 272;
constexpr uint32_t ST_ONE_T = 280, ST_ONE_P = 292, ST_ONE_V = 304;
constexpr uint32_t ST_WALL_P = 312, ST_WALL_Q = 324;
constexpr uint32_t ST_CONTACTS = 396;
constexpr uint32_t ST_SCRATCH = 456; // +456 .. +583 of the crossing pass
constexpr uint32_t ST_PERP0 = 560, ST_PERP1 = 572;
constexpr uint32_t ST_SCAN = 632;
constexpr uint32_t ST_CORNER_IN = 644;
constexpr uint32_t ST_TL = 656, ST_TR = 668, ST_BL = 680, ST_BR = 692;
constexpr uint32_t ST_OWNER = 716;
constexpr uint32_t ST_HIT = 720;
constexpr uint32_t ST_DIR_INDEX = 724;
constexpr uint32_t ST_CTOR = 728;
constexpr uint32_t ST_OUT = 732;
constexpr uint32_t ST_SAVE_S6 = 736, ST_SAVE_S7 = 740;
constexpr uint32_t ST_SAVE_F = 744; // f20, f22, f24, f26
constexpr uint32_t ST_SAVE_S = 760; // s0-s7, fp, ra

// ---- float compares and conversions as the FPU does them -------------------------
// Every compare leaves its result in the condition flag of fcr31.
inline bool grid_cc(bool c) {
    if (c) psp_cpu.fcr31 |= PSP_FCR31_CC;
    else psp_cpu.fcr31 &= ~PSP_FCR31_CC;
    return c;
}
inline bool grid_lt(float a, float b) { return grid_cc(a < b); }
inline bool grid_le(float a, float b) { return grid_cc(a <= b); }
inline bool grid_eq(float a, float b) { return grid_cc(a == b); }

// Float to unsigned word as the compiled code does it: below 2^31 a plain
// truncation (negative values give negative words), otherwise 2^31 off,
// truncated, and the top bit put back. NaN takes the second path.
inline uint32_t grid_f2u(float x) {
    const float big = 2147483648.0f;
    if (grid_lt(x, big)) return psp_trunc_w_s(x);
    return psp_trunc_w_s(x - big) + 0x80000000u;
}
// Unsigned word to float: the signed conversion, plus 2^32 for a word with
// its top bit set.
inline float grid_u2f(uint32_t u) {
    float v = (float)(int32_t)u;
    if ((int32_t)u < 0) v = v + 4294967296.0f;
    return v;
}

inline void grid_copy_point(uint32_t dst, uint32_t src) {
    psp_write_f32(dst, psp_read_f32(src));
    psp_write_f32(dst + 4, psp_read_f32(src + 4));
    psp_write_f32(dst + 8, psp_read_f32(src + 8));
}
inline void grid_copy_pair(uint32_t dst, uint32_t src) {
    psp_write_f32(dst, psp_read_f32(src));
    psp_write_f32(dst + 4, psp_read_f32(src + 4));
}
inline void grid_zero_point(uint32_t p) {
    psp_write_f32(p, 0.0f);
    psp_write_f32(p + 4, 0.0f);
    psp_write_f32(p + 8, 0.0f);
}

// ---- functions and entries -----------------------------------------------------
// cells.cpp
void psp_func_000A7E10(); void psp_func_000A837C(); void psp_func_000A8434();
void psp_func_000A7CDC(); void psp_func_000A85F4(); void psp_func_000A8610();
// grid_step.cpp
void psp_func_000A81F0(); void psp_body_000A7EF0(uint32_t entry); void psp_func_000A7EF0();
void psp_at_000A8120();
void psp_func_000A8080(); void psp_func_000A80AC(); void psp_func_000A80D4();
void psp_func_000A80FC(); void psp_func_000A811C();
// probes.cpp
void psp_func_000A9700(); void psp_func_000A973C(); void psp_func_000A97BC();
void psp_func_000A983C(); void psp_func_000A98BC(); void psp_func_000A993C();
void psp_func_000A99F8(); void psp_func_000A9AB4(); void psp_func_000A9B70();
void psp_func_000A9C28(); void psp_func_000A9C64(); void psp_func_000A9CD0();
// wall_segment.cpp
void psp_body_000A9CD8(uint32_t entry); void psp_func_000A9CD8();
#define GRID_WALL_RETURNS(X) X(000A9D4C) X(000A9DD4) X(000A9E48) X(000AA134) X(000AA16C) \
    X(000AA1D4) X(000AA20C) X(000AA280) X(000AA2B8) X(000AA320) X(000AA358)
#define GRID_WALL_BRANCHES(X) X(000A9DDC) X(000A9E6C) X(000A9E70) X(000A9EC0) X(000A9ED4) \
    X(000A9F00) X(000A9F14) X(000A9F3C) X(000A9F50) X(000A9F6C) X(000A9F70) X(000A9FB0) \
    X(000A9FC4) X(000A9FF4) X(000AA024) X(000AA034) X(000AA050) X(000AA064) X(000AA094) \
    X(000AA0C4) X(000AA0CC) X(000AA1B8) X(000AA258) X(000AA304) X(000AA3A0) X(000AA3F8) \
    X(000AA410) X(000AA434) X(000AA43C) X(000AA45C) X(000AA460) X(000AA4B8)
#define GRID_DECL_AT(a) void psp_at_##a();
GRID_WALL_RETURNS(GRID_DECL_AT)
GRID_WALL_BRANCHES(GRID_DECL_AT)
// intersect.cpp
void psp_body_000AA504(uint32_t entry); void psp_func_000AA504();
#define GRID_CROSS_BRANCHES(X) X(000AA610) X(000AA630) X(000AA650) X(000AA670) X(000AA6FC) X(000AA7A8)
GRID_CROSS_BRANCHES(GRID_DECL_AT)
void psp_at_000AA854();
// actor_step.cpp
void psp_body_000AA85C(uint32_t entry); void psp_func_000AA85C();
#define GRID_STEP_ENTRIES(X) X(000AA938) X(000AA950) X(000AA9AC) X(000AAB64) X(000AABA0) \
    X(000AABB4) X(000AAEDC) X(000AAF64) X(000AAF8C) X(000AB014) X(000AB080) X(000AB0C8) \
    X(000AB12C)
GRID_STEP_ENTRIES(GRID_DECL_AT)
void psp_at_000AB0B0();
// passes.cpp
void psp_body_000AA9EC(uint32_t entry); void psp_func_000AA9EC();
#define GRID_PROBE_PASS_ENTRIES(X) X(000AAA18) X(000AAA8C) X(000AAA98) X(000AAB00) X(000AAB18) \
    X(000AAB1C) X(000AAB30) X(000AAB44) X(000AAB48)
GRID_PROBE_PASS_ENTRIES(GRID_DECL_AT)
void psp_body_000AABF8(uint32_t entry); void psp_func_000AABF8();
#define GRID_CROSS_PASS_ENTRIES(X) X(000AAC7C) X(000AAD10) X(000AADA4) X(000AAE20) X(000AAE98) \
    X(000AAEB4) X(000AAEB8)
GRID_CROSS_PASS_ENTRIES(GRID_DECL_AT)
void psp_body_000AAF10(uint32_t entry); void psp_func_000AAF10(); void psp_at_000AAF50();
void psp_body_000AAFB0(uint32_t entry); void psp_func_000AAFB0(); void psp_at_000AAFD4();
void psp_at_000AB000();
// clamp.cpp
void psp_body_000AB0E8(uint32_t entry); void psp_func_000AB0E8();
void psp_at_000AB108(); void psp_at_000AB11C(); void psp_at_000AB120();
void psp_func_000AB178(); void psp_func_000AB194(); void psp_func_000AB1B0();
void psp_func_000AB1CC(); void psp_func_000AB1E4();
void psp_body_000AB1FC(uint32_t entry); void psp_func_000AB1FC();
#define GRID_CLAMP_ENTRIES(X) X(000AB240) X(000AB25C) X(000AB260) X(000AB2AC)
GRID_CLAMP_ENTRIES(GRID_DECL_AT)
void psp_func_000AB2C8();
#undef GRID_DECL_AT
