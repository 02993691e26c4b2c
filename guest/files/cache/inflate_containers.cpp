// The gzip and zlib front ends of the DEFLATE decoder: each parses its own
// header, decodes the payload into the caller's whole buffer and reads the
// trailer at the input position the decoder reports. Checksums are handed
// on, never computed; gzip's size field is compared with the decoded size.
#include "guest/files/cache/cache.h"

namespace {

constexpr uint32_t kBadData = 0x80000108u;
constexpr uint32_t kUnsupported = 0x80000004u;
constexpr uint32_t kNullInput = 0x80000103u;

constexpr uint32_t kFhcrc = 0x02, kFextra = 0x04, kFname = 0x08, kFcomment = 0x10;
constexpr uint32_t kFdict = 0x20;

uint32_t* const g = psp_cpu.gpr;

// The byte after the first zero byte at or after p.
uint32_t skip_string(uint32_t p) {
    while (psp_read8(p) != 0) {
        ++p;
        psp_preempt_check();
    }
    return p + 1;
}

// Copies n bytes one at a time.
void copy_bytes(uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write8(dst + i, psp_read8(src + i));
}

inline void finish(uint32_t ra, uint32_t sp, uint32_t v0) {
    g[PSP_RA] = ra;
    g[PSP_SP] = sp;
    g[PSP_V0] = v0;
    psp_return();
}

} // namespace

// gzip member: a0 output buffer, a1 capacity, a2 the member, a3 a word for
// the stored CRC-32 (or 0).
void psp_func_000CAED8() {
    const uint32_t ra = g[PSP_RA], sp = g[PSP_SP];
    const uint32_t out = g[PSP_A0], cap = g[PSP_A1], member = g[PSP_A2], crc_word = g[PSP_A3];
    const uint32_t frame = sp - 64, pos_word = frame + 16, trailer = frame + 20;
    g[PSP_SP] = frame;
    psp_write32(frame + 60, ra);
    g[PSP_A0] = member;
    g[PSP_RA] = 0xCAEDC;
    psp_call_guest_fn(psp_func_000CB0FC, 0xCAEDC);
    if (psp_cpu.unwind) return;
    const uint32_t data = g[PSP_V0];
    if (data == 0) return finish(ra, sp, kBadData);
    if (psp_read8(member + 2) != 8) return finish(ra, sp, kUnsupported);
    g[PSP_A0] = out;
    g[PSP_A1] = cap;
    g[PSP_A2] = data;
    g[PSP_A3] = pos_word;
    g[PSP_RA] = 0xCAEE0;
    psp_call_guest_fn(psp_func_000BE974, 0xCAEE0);
    if (psp_cpu.unwind) return;
    const uint32_t r = g[PSP_V0];
    if ((int32_t)r < 0) return finish(ra, sp, r);
    copy_bytes(trailer, psp_read32(pos_word), 8);
    if (psp_read32(trailer + 4) != r) return finish(ra, sp, kBadData);
    if (crc_word) psp_write32(crc_word, psp_read32(trailer));
    finish(ra, sp, r);
}

// a0 a gzip member; v0 its compressed data, or 0 for a header that is not one.
void psp_func_000CB0FC() {
    const uint32_t ra = g[PSP_RA], sp = g[PSP_SP];
    const uint32_t frame = sp - 32, data_word = frame + 16;
    g[PSP_SP] = frame;
    psp_write32(frame + 28, ra);
    g[PSP_A1] = 0;
    g[PSP_A2] = 0;
    g[PSP_A3] = 0;
    g[PSP_T0] = 0;
    g[PSP_T1] = data_word;
    g[PSP_RA] = 0xCB100;
    psp_call_guest_fn(psp_func_000CAFB0, 0xCB100);
    if (psp_cpu.unwind) return;
    finish(ra, sp, (int32_t)g[PSP_V0] < 0 ? 0 : psp_read32(data_word));
}

// gzip header: a0 the member; a1, a2, a3 words for the extra field, the name
// and the comment; t0 a halfword for the header CRC; t1 a word for the data.
void psp_func_000CAFB0() {
    const uint32_t sp = g[PSP_SP], ra = g[PSP_RA];
    const uint32_t member = g[PSP_A0], extra = g[PSP_A1], name = g[PSP_A2], comment = g[PSP_A3];
    const uint32_t hcrc = g[PSP_T0], data = g[PSP_T1];
    if (extra) psp_write32(extra, 0);
    if (name) psp_write32(name, 0);
    if (comment) psp_write32(comment, 0);
    if (data) psp_write32(data, 0);
    if (hcrc) psp_write16(hcrc, 0);
    if (member == 0) return finish(ra, sp, kNullInput);
    const uint32_t fixed = sp - 16;
    g[PSP_SP] = fixed;
    copy_bytes(fixed, member, 10);
    if (psp_read8(fixed) != 0x1F || psp_read8(fixed + 1) != 0x8B) return finish(ra, sp, kBadData);
    const uint32_t flags = psp_read8(fixed + 3);
    uint32_t p = member + 10;
    if (flags & kFextra) {
        // The field ends XLEN bytes after the first byte of XLEN itself.
        if (extra) psp_write32(extra, p);
        p += psp_read16(p);
    }
    if (flags & kFname) {
        if (name) psp_write32(name, p);
        p = skip_string(p);
    }
    if (flags & kFcomment) {
        if (comment) psp_write32(comment, p);
        p = skip_string(p);
    }
    if (flags & kFhcrc) {
        if (hcrc) psp_write16(hcrc, psp_read16(p));
        p += 2;
    }
    if (data) psp_write32(data, p);
    finish(ra, sp, 0);
}

// zlib stream: a0 output buffer, a1 capacity, a2 the stream, a3 a word for
// the stored Adler-32 bytes (or 0).
void psp_func_000CB1D8() {
    const uint32_t ra = g[PSP_RA], sp = g[PSP_SP];
    const uint32_t out = g[PSP_A0], cap = g[PSP_A1], stream = g[PSP_A2], adler_word = g[PSP_A3];
    const uint32_t frame = sp - 32, cmf = frame + 16, flg = frame + 17, data_word = frame + 20;
    const uint32_t pos_word = frame + 24, trailer = frame + 28;
    g[PSP_SP] = frame;
    psp_write32(frame + 12, ra);
    g[PSP_A0] = stream;
    g[PSP_A1] = cmf;
    g[PSP_A2] = flg;
    g[PSP_A3] = 0;
    g[PSP_T0] = data_word;
    g[PSP_RA] = 0xCB1DC;
    psp_call_guest_fn(psp_func_000CB2C0, 0xCB1DC);
    if (psp_cpu.unwind) return;
    if ((int32_t)g[PSP_V0] < 0) return finish(ra, sp, kBadData);
    if ((psp_read8(cmf) & 15) != 8 || (psp_read8(flg) & kFdict)) return finish(ra, sp, kUnsupported);
    g[PSP_A0] = out;
    g[PSP_A1] = cap;
    g[PSP_A2] = psp_read32(data_word);
    g[PSP_A3] = pos_word;
    g[PSP_RA] = 0xCB1E0;
    psp_call_guest_fn(psp_func_000BE974, 0xCB1E0);
    if (psp_cpu.unwind) return;
    const uint32_t r = g[PSP_V0];
    if ((int32_t)r < 0) return finish(ra, sp, r);
    copy_bytes(trailer, psp_read32(pos_word), 4);
    if (adler_word) psp_write32(adler_word, psp_read32(trailer));
    finish(ra, sp, r);
}

// zlib header: a0 the stream; a1 and a2 bytes for CMF and FLG; a3 a word for
// DICTID; t0 a word for the data.
void psp_func_000CB2C0() {
    const uint32_t stream = g[PSP_A0];
    const uint32_t cmf = psp_read8(stream), flg = psp_read8(stream + 1);
    if ((cmf * 256 + flg) % 31 != 0) {
        g[PSP_V0] = kBadData;
        psp_return();
        return;
    }
    if (g[PSP_A1]) psp_write8(g[PSP_A1], cmf);
    if (g[PSP_A2]) psp_write8(g[PSP_A2], flg);
    uint32_t data = stream + 2;
    if (flg & kFdict) {
        if (g[PSP_A3]) {
            const uint32_t id = (psp_read8(stream + 2) << 24) | (psp_read8(stream + 3) << 16) |
                                (psp_read8(stream + 4) << 8) | psp_read8(stream + 5);
            psp_write32(g[PSP_A3], id);
        }
        data = stream + 6;
    }
    if (g[PSP_T0]) psp_write32(g[PSP_T0], data);
    g[PSP_V0] = 0;
    psp_return();
}
