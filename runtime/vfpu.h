// VFPU helpers called by translated code for the vector unit's instructions.
// Register arguments are 7-bit VFPU register numbers exactly as the
// instruction encodes them; n is the operand size (1..4, 4 for whole
// matrices). Every helper reads all of its sources before it writes any
// destination element, so destinations may overlap sources.
#pragma once

#include <cstdint>

// ---- register addressing (storage indices into psp_cpu.vfpu) ---------------

// The single register q.
uint32_t psp_vfpu_reg(uint32_t q);
// Element i of the vector of size n named by q (column or row form by bit 5).
uint32_t psp_vfpu_vec(uint32_t q, uint32_t n, uint32_t i);
// Element X[i][j] of the 4x4 matrix named by q: X[i] is column i when bit 5
// of q is clear, row i when it is set.
uint32_t psp_vfpu_mtx(uint32_t q, uint32_t i, uint32_t j);

// ---- load, store and move ----------------------------------------------------

// Low address bits are dropped (2 for singles, 4 for quads); element 0 of a
// quad is at the lowest address.
void psp_lv_s(uint32_t q, uint32_t address);
void psp_sv_s(uint32_t q, uint32_t address);
void psp_lv_q(uint32_t q, uint32_t address);
void psp_sv_q(uint32_t q, uint32_t address);
// The single register q gets the bits of a general register.
void psp_mtv(uint32_t q, uint32_t value);

// ---- operations ------------------------------------------------------------------

void psp_vadd(uint32_t d, uint32_t s, uint32_t t, uint32_t n);
void psp_vmul(uint32_t d, uint32_t s, uint32_t t, uint32_t n);
// code 8: sine, code 9: cosine, of an angle in quarter turns.
void psp_vunary(uint32_t code, uint32_t d, uint32_t s, uint32_t n);
// Every element gets constant `index` of the unit's table (0 above 19).
void psp_vcst(uint32_t d, uint32_t index, uint32_t n);
// Cosine at code & 3, sine at (code >> 2) & 3, sine negated by code & 0x10.
void psp_vrot(uint32_t d, uint32_t s, uint32_t code, uint32_t n);
void psp_vidt(uint32_t d, uint32_t n);
void psp_vmidt(uint32_t d, uint32_t n);
void psp_vmmov(uint32_t d, uint32_t s, uint32_t n);
void psp_vmscl(uint32_t d, uint32_t s, uint32_t t, uint32_t n);
// D[a][b] = sum over k of S[b][k] * T[a][k].
void psp_vmmul(uint32_t d, uint32_t s, uint32_t t, uint32_t n);
// D[i] = sum over j of S[i][j] * T[j].
void psp_vtfm(uint32_t d, uint32_t s, uint32_t t, uint32_t n);

// The FPU's sqrt.s: a fixed 23-step Newton iteration, not the exact root.
float psp_fsqrt(float x);
