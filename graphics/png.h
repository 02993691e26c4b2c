// PNG files for texture dumps and texture packs: an uncompressed writer and a
// reader with its own inflater, both on RGBA8 pixels (bytes R, G, B, A in
// memory, rows top to bottom, no gap between rows).
//
// Files read here come from outside the program, so the reader refuses a
// width or height above PSP_PNG_MAX_DIM and never reads or writes outside
// its buffers; every failure returns -1 and leaves nothing allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Largest width and height either side accepts.
constexpr int PSP_PNG_MAX_DIM = 16384;

// Largest file the reader loads (256 MiB).
constexpr uint64_t PSP_PNG_MAX_FILE = 268435456;

// Writes an 8-bit RGBA PNG with stored DEFLATE blocks. 0 on success, -1 on
// failure (also for a path that names something other than a regular file),
// in which case the old file stays and no partial file remains.
int psp_tex_png_write(const char* path, const uint32_t* pixels, int width, int height);

// Reads an 8-bit, non-interlaced PNG of colour type 0, 2, 3, 4 or 6 as RGBA8.
// On success returns 0 and a malloc'd array of width x height pixels that the
// caller releases with free(); on failure returns -1 with *pixels null.
int psp_tex_png_read(const char* path, uint32_t** pixels, int* width, int* height);

// The width and height psp_tex_png_read would decode, from the chunk headers
// alone (the same IHDR the reader takes, nothing inflated or allocated), so a
// caller can weigh the picture's size before reading it. 0 with both set;
// -1 when the file is one the reader refuses on its size, signature, header
// fields or missing image data.
int psp_tex_png_info(const char* path, int* width, int* height);

// Decodes one zlib stream into exactly out_len bytes; 0 on success, -1 when
// the stream is malformed or does not fill the buffer exactly. The Adler-32
// trailer is not checked.
int inflate_zlib(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len);

// Writes one chunk: length, type, data and CRC-32 over type and data. 0 or -1.
int put_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length);

// CRC-32 with the PNG polynomial, continuing from crc (0 to start).
uint32_t psp_png_crc32(uint32_t crc, const uint8_t* data, size_t length);

// Adler-32, continuing from adler (1 to start).
uint32_t psp_png_adler32(uint32_t adler, const uint8_t* data, size_t length);
