// ".qvtx" texture files (4x4 blocks of 16 bytes ready for the GPU) and the
// BC7 codec for the single BC7 mode these files use (mode 6: one subset,
// RGBA endpoints of 7 bits plus a p-bit each, 4-bit indices).
//
// Pixels are RGBA8: R in bits 0-7, G in 8-15, B in 16-23, A in 24-31 (bytes
// R, G, B, A in memory), rows top to bottom without gaps.
//
// Texture files come from outside the program: the reader refuses a width or
// height outside 1..PSP_QVTX_MAX_DIM, computes sizes in 64 bits, checks the
// payload against the file's length before allocating it and never reads
// past what it allocated. Every failure returns -1 and leaves nothing
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest width and height a file may declare.
constexpr int PSP_QVTX_MAX_DIM = 16384;

constexpr size_t PSP_QVTX_HEADER_SIZE = 16;
constexpr size_t PSP_QVTX_BLOCK_SIZE = 16;

enum PspQvtxFormat : uint8_t {
    PSP_QVTX_BC7 = 1,
    PSP_QVTX_ASTC4X4 = 2,
};

// The 16 header bytes, little-endian on disk.
struct QvtxHeader {
    char magic[4]; // "QVTX"
    uint8_t format;
    uint8_t reserved[3]; // written as 0, ignored on reading
    uint32_t width;
    uint32_t height;
};

// ((width + 3) / 4) x ((height + 3) / 4) x 16 bytes, in 64 bits so that any
// int dimensions fit; 0 when either dimension is below 1.
uint64_t psp_qvtx_payload_size(int width, int height);

// Checks the 16 header bytes: magic, format 1 or 2, both dimensions within
// 1..PSP_QVTX_MAX_DIM. 0 with *out filled, else -1. Reads at most `size`
// bytes, so a short buffer fails instead of being overrun.
int psp_qvtx_parse_header(const uint8_t* bytes, size_t size, QvtxHeader* out);

// Reads a whole file. On success returns 0 with the format, dimensions, a
// malloc'd payload of exactly psp_qvtx_payload_size(width, height) bytes that
// the caller releases with free(), and that byte count; bytes after the
// payload are ignored. On failure returns -1 with *data null and *size 0.
int psp_qvtx_read(const char* path, int* format, int* width, int* height, uint8_t** data,
                  size_t* size);

// One mode-6 block in unpacked form. Endpoint channels are the 7-bit stored
// values (R, G, B, A); the full 8-bit value is (e << 1) | p.
struct Bc7Mode6Block {
    uint8_t e0[4];
    uint8_t e1[4];
    uint8_t p0;
    uint8_t p1;
    uint8_t index[16]; // 0..15, texels in row order
};

// The interpolation weights of the 4-bit indices, out of 64.
extern const uint8_t k_w4[16];

// Splits 16 block bytes into fields. -1 when the block is not mode 6 (its
// low 7 bits are not 0b1000000), else 0.
int psp_bc7_unpack_mode6(const uint8_t bytes[16], Bc7Mode6Block* out);

// Packs a block. When texel 0's index is 8 or more the endpoints (with their
// p-bits) are swapped and every index i becomes 15 - i first, because the
// layout keeps only 3 bits for texel 0; the decoded colours do not change.
void psp_bc7_pack_mode6(const Bc7Mode6Block* block, uint8_t out[16]);

// Decodes a payload of psp_qvtx_payload_size(width, height) bytes into width
// x height pixels. 0 on success; -1 at the first block that is not mode 6
// (blocks before it are already stored); 0 without work when a dimension is
// below 1. Texels beyond the image's edge are dropped.
int psp_bc7_decode(const uint8_t* blocks, int width, int height, uint32_t* pixels);

// Encodes one 4x4 block of texels (row order) with at most `refine_passes`
// least-squares refinements; returns the block's total squared RGBA error
// against its own palette and fills *out (indices before the texel-0 swap).
uint32_t psp_bc7_encode_block(const uint32_t texels[16], int refine_passes, Bc7Mode6Block* out);

// Encodes width x height pixels into ceil(width / 4) x ceil(height / 4)
// mode-6 blocks, left to right, then top to bottom; texels beyond the image
// repeat its last column or row. Nothing happens when a dimension is below 1.
void psp_bc7_encode(const uint32_t* pixels, int width, int height, uint8_t* blocks);
