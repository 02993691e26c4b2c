// The matrix-stack library, at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- shared records ----

// MatrixStackState: the library's globals (zero before initialisation).
constexpr uint32_t MTX_CURRENT_MODE = 0x00105B54;  // u32, 0 to 3
constexpr uint32_t MTX_CURRENT = 0x00105B58;       // guest address of the current top matrix
constexpr uint32_t MTX_RECORDS = 0x00105B5C;       // MatrixModeRecord per mode
constexpr uint32_t MTX_RECORD_SIZE = 12;
constexpr uint32_t MTX_CHANGED = 0x00105B8C;       // u32 changed flag per mode
constexpr uint32_t MTX_MODES = 4;
constexpr uint32_t MTX_GLOBALS_HIGH = 0x00100000;  // upper half of the globals' addresses

// MatrixModeRecord: byte offsets of its three guest addresses.
constexpr uint32_t MTX_REC_BASE = 0;   // slot 0
constexpr uint32_t MTX_REC_END = 4;    // first byte after the last slot
constexpr uint32_t MTX_REC_SAVED = 8;  // top while another mode is current

constexpr uint32_t MTX_MATRIX_SIZE = 64;  // 16 single-precision floats, column by column

constexpr uint32_t mtx_record_addr(uint32_t mode) { return MTX_RECORDS + MTX_RECORD_SIZE * mode; }
constexpr uint32_t mtx_changed_addr(uint32_t mode) { return MTX_CHANGED + 4 * mode; }

// Module data the library reads (single-precision constants, 1.0 expected,
// and the depth factor -2.0 of the orthographic projection).
constexpr uint32_t MTX_IDENTITY_ONE = 0x000F3398;
constexpr uint32_t MTX_ORTHO_ONE = 0x000F33B0;
constexpr uint32_t MTX_ORTHO_DEPTH = 0x000F33B4;
constexpr uint32_t MTX_VIEW_ONE = 0x000F33B8;

// Refused steps of the library; each kind is logged once ("gfx: ...") and
// counted.
enum MtxRefusal {
    MTX_REFUSE_NO_MATRIX,  // a write through a current matrix pointer of 0
    MTX_REFUSE_MODE,       // mode selection outside the four records
    MTX_REFUSE_COPY,       // a block copy that would not end at its stop address
    MTX_REFUSE_KINDS,
};
void mtx_refuse(MtxRefusal kind, uint32_t a, uint32_t b);
uint32_t mtx_refusals(MtxRefusal kind);
// The 16-byte block copy of the push and the operations' tails: from src
// until src reaches src_end, at least one block. False (refused) when the
// span is not a positive multiple of 16 or dst is 0.
bool mtx_copy_blocks(uint32_t src, uint32_t dst, uint32_t src_end);
// Saves or restores f20 to f31 at consecutive words from address.
void mtx_save_f20_f31(uint32_t address);
void mtx_restore_f20_f31(uint32_t address);

// ---- matrix_stack.cpp ----
void psp_func_000D89E0(); void psp_func_000D8A48(); void psp_func_000D8A64(); void psp_func_000D8A80();
void psp_func_000D8A9C(); void psp_func_000D8BDC(); void psp_func_000D8BEC(); void psp_func_000DC1A0();
void psp_func_000DC1F8(); void psp_func_000DC240(); void psp_func_000DC26C(); void psp_func_000DC274();
void psp_func_000DC370(); void psp_func_000DC550(); void psp_func_000DC590(); void psp_func_000DC5CC();
void psp_func_000DC5D0();
void psp_at_000D8B84(); void psp_at_000D8BCC(); void psp_at_000D8B3C(); void psp_at_000D8B74();
void psp_at_000D8AFC(); void psp_at_000D8B34(); void psp_at_000D8ACC(); void psp_at_000D8AF4();
void psp_at_000DC1F0(); void psp_at_000DC2C4(); void psp_at_000DC3A4(); void psp_at_000DC3BC();
void psp_at_000DC604(); void psp_at_000DC60C();

// ---- matrix_ops.cpp ----
void psp_func_000DB90C(); void psp_func_000DBA0C(); void psp_func_000D8C38(); void psp_func_000D8FD8();
void psp_at_000D8C80(); void psp_at_000D8C8C(); void psp_at_000D8C98(); void psp_at_000D8CA4();
void psp_at_000D8CB0(); void psp_at_000D8CBC();

// ---- projection.cpp ----
void psp_func_000D97DC(); void psp_func_000D9AF8(); void psp_func_000D9B7C(); void psp_func_000D9C28();
void psp_func_000D9D10(); void psp_func_000D9D84(); void psp_func_000DA070();
void psp_at_000DA21C(); void psp_at_000DA224(); void psp_at_000D9C6C(); void psp_at_000DA204();
void psp_at_000DA210(); void psp_at_000D9D4C(); void psp_at_000DA1E8(); void psp_at_000DA1F0();
void psp_at_000D9DB4();
