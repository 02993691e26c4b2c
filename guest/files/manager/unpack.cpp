// Turning a block that has just been read into the data callers receive:
// packed files (the 8-byte "ZC" header) are unpacked by their method,
// stored ones lose their header, plain ones stay as read; unless the request
// reads in place, the result moves out of the staging block into a block of
// the request's own arena.
#include "guest/files/manager/manager.h"
#include "guest/crt/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/system/exports.h"

namespace {


constexpr uint32_t kDataAlign = 64;
constexpr uint32_t kScratchSize = 0x100000; // the bare DEFLATE output bound
constexpr uint32_t kGzipSizeAt = 30;        // u32, not aligned

uint32_t* const r = psp_cpu.gpr;


// A block of n bytes in the request's arena, or 0.
uint32_t alloc_block(uint32_t req, uint32_t n, uint32_t ret) {
    r[PSP_A0] = sys::globals::HEAP;
    r[PSP_A1] = n;
    r[PSP_A2] = kDataAlign;
    r[PSP_A3] = psp_read16(req + REQ_ARENA_ID);
    psp_call_addr_at(sys::HEAP_ALLOC_IN, ret);
    return r[PSP_V0];
}

bool decoded_by_method(int32_t method) { return method >= 1 && method <= 3; }

// A load whose data cannot be produced (a corrupt bare DEFLATE stream, or no
// block for the result) ends as a packed file whose dispatch gave nothing:
// ready, with the block as read. Its size becomes the bytes read, so no
// caller reads past the block. The file is read once; a retry would only
// read and refuse it again every frame.
void keep_as_read(uint32_t req, uint32_t read, uint32_t code) {
    psp_write32(req + REQ_SIZE, read);
    char name[64];
    uint32_t n = 0;
    if (const uint32_t at = fm_field(req, REQ_NAME)) {
        for (; n + 1 < sizeof name; ++n) {
            const char c = (char)psp_read8(at + n);
            if (c == 0) break;
            name[n] = c;
        }
    }
    name[n] = 0;
    psp_log("files: \"%s\" (request 0x%08X) not unpacked (0x%08X); its %u bytes are kept as read\n", name,
            fm_field(req, REQ_NAME_HASH), code, read);
}

} // namespace

// ---- method dispatch --------------------------------------------------------------------
// a1 the request (`data` a packed file with a method other than 0, `size`
// the output size). v0 the new block or 0; v1 the code of a failed load, or
// 0. Frame 16: the decoders' scratch word at sp+0, ra at sp+12.

void psp_func_00010E00() {
    const uint32_t ra = r[PSP_RA];
    const uint32_t req = r[PSP_A1];
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 12, ra);
    auto leave = [&](uint32_t v0, uint32_t v1) {
        r[PSP_SP] = sp + 16;
        r[PSP_RA] = ra;
        r[PSP_V0] = v0;
        r[PSP_V1] = v1;
        psp_return();
    };
    auto no_memory = [&](uint32_t n) {
        fm_refuse(FM_REFUSE_NO_UNPACK, fm_field(req, REQ_NAME_HASH), n);
        leave(0, FM_ERR_NO_MEMORY);
    };
    uint32_t size = fm_field(req, REQ_SIZE);
    if (size == 0) return leave(0, 0);
    const uint32_t data = fm_field(req, REQ_DATA);
    const uint32_t payload = data + PACK_HEADER_SIZE;
    const int32_t method = (int8_t)psp_read8(data + PACK_METHOD);
    if (method == 1 || method == 2) {
        if (method == 2) {
            size = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                size |= psp_read8(data + kGzipSizeAt + i) << (8 * i);
                psp_preempt_check();
            }
            psp_write32(req + REQ_SIZE, size);
        }
        const uint32_t out = alloc_block(req, size, 0x10E04);
        if (psp_cpu.unwind) return;
        if (out == 0) return no_memory(size);
        // Whatever the decoder reports, the block is the data.
        r[PSP_A0] = out;
        r[PSP_A1] = size;
        r[PSP_A2] = payload;
        r[PSP_A3] = sp;
        psp_call_addr_at(method == 1 ? files_cache::ZLIB_DECODE : files_cache::GZIP_DECODE, 0x10E08);
        if (psp_cpu.unwind) return;
        return leave(out, 0);
    }
    if (method == 3) {
        const uint32_t scratch = alloc_block(req, kScratchSize, 0x10E0C);
        if (psp_cpu.unwind) return;
        if (scratch == 0) return no_memory(kScratchSize);
        r[PSP_A0] = scratch;
        r[PSP_A1] = kScratchSize;
        r[PSP_A2] = payload;
        r[PSP_A3] = sp;
        psp_call_addr_at(files_cache::INFLATE, 0x10E10);
        if (psp_cpu.unwind) return;
        const uint32_t n = r[PSP_V0];
        if ((int32_t)n < 0) {
            // An error code is no size: the load fails with it.
            fm_refuse(FM_REFUSE_BAD_STREAM, fm_field(req, REQ_NAME_HASH), n);
            fm_free(scratch, 0x10E14);
            if (psp_cpu.unwind) return;
            return leave(0, n);
        }
        psp_write32(req + REQ_SIZE, n);
        const uint32_t out = alloc_block(req, n, 0x10E18);
        if (psp_cpu.unwind) return;
        if (out == 0) {
            fm_free(scratch, 0x10E1C);
            if (psp_cpu.unwind) return;
            return no_memory(n);
        }
        if (psp_fw_memcpy(out, scratch, n, 0x10E20)) return;
        fm_free(scratch, 0x10E24);
        if (psp_cpu.unwind) return;
        return leave(out, 0);
    }
    if (fm_field(req, REQ_IN_PLACE) != 0) return leave(0, 0);
    const uint32_t out = alloc_block(req, size, 0x10E28);
    if (psp_cpu.unwind) return;
    if (out == 0) return no_memory(size);
    if (psp_fw_memcpy(out, data, size, 0x10E2C)) return;
    leave(out, 0);
}

// ---- unpacking step after a read ------------------------------------------------------
// a0 the file manager, a1 the request. Frame 32: s0-s2 at sp+0..8, ra at
// sp+28. s0 the file manager, s1 the request, s2 the new block that 0x11170
// stores in place of the old one; 0x11190 is the common return.

static void psp_body_0001100C(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& req = r[PSP_S1];
    uint32_t& block = r[PSP_S2];
    uint32_t at = entry;
    if (at == 0x0001100C) {
        psp_frame_enter_top(32, 3);
        fm = r[PSP_A0];
        req = r[PSP_A1];
        at = 0x00011190;
        const uint32_t kind = fm_field(req, REQ_KIND);
        const uint32_t data = fm_field(req, REQ_DATA);
        const uint32_t read = fm_field(req, REQ_SIZE);
        if (kind == KIND_KEEP_OPEN || kind == KIND_WINDOW) {
            // the data stays as read
        } else if (read >= PACK_HEADER_SIZE && files_is_packed_header(data)) {
            const int32_t method = (int8_t)psp_read8(data + PACK_METHOD);
            uint32_t size = psp_read32(data + PACK_UNPACKED_SIZE);
            // Copies of stored bytes stay inside the bytes that were read.
            const uint32_t held = method == 0 ? read - PACK_HEADER_SIZE : read;
            if (!decoded_by_method(method) && size > held) {
                fm_refuse(FM_REFUSE_SHORT_FILE, fm_field(req, REQ_NAME_HASH), held);
                size = held;
            }
            psp_write32(req + REQ_SIZE, size);
            if (method != 0) {
                r[PSP_A0] = fm;
                r[PSP_A1] = req;
                psp_call_fn_at(psp_func_00010E00, 0x11010);
                if (psp_cpu.unwind) return;
                if (r[PSP_V1] != 0) {
                    keep_as_read(req, read, r[PSP_V1]);
                } else if (r[PSP_V0] != 0) {
                    block = r[PSP_V0];
                    at = 0x00011170;
                }
            } else if (fm_field(req, REQ_IN_PLACE) != 0) {
                r[PSP_A0] = data;
                r[PSP_A1] = data + PACK_HEADER_SIZE;
                r[PSP_A2] = size;
                psp_call_addr_at(crt::MEMMOVE, 0x11018);
                if (psp_cpu.unwind) return;
            } else {
                block = alloc_block(req, size, 0x1101C);
                if (psp_cpu.unwind) return;
                if (block == 0) {
                    fm_refuse(FM_REFUSE_NO_UNPACK, fm_field(req, REQ_NAME_HASH), size);
                    keep_as_read(req, read, FM_ERR_NO_MEMORY);
                } else {
                    if (psp_fw_memcpy(block, data + PACK_HEADER_SIZE, size, 0x11024)) return;
                    at = 0x00011170;
                }
            }
        } else if (fm_field(req, REQ_IN_PLACE) == 0) {
            block = alloc_block(req, read, 0x11028);
            if (psp_cpu.unwind) return;
            if (block == 0) {
                fm_refuse(FM_REFUSE_NO_UNPACK, fm_field(req, REQ_NAME_HASH), read);
                keep_as_read(req, read, FM_ERR_NO_MEMORY);
            } else {
                if (psp_fw_memcpy(block, data, read, 0x11030)) return;
                at = 0x00011170;
            }
        }
    }
    if (at == 0x00011170) {
        if (const uint32_t old = fm_field(req, REQ_DATA)) {
            fm_free(old, 0x11174);
            if (psp_cpu.unwind) return;
        }
        psp_write32(req + REQ_DATA, block);
        at = 0x00011190;
    }
    if (at == 0x00011190) {
        psp_frame_leave_top(32, 3);
        psp_return();
    }
}

void psp_func_0001100C() { psp_body_0001100C(0x0001100C); }
void psp_func_00011170() { psp_body_0001100C(0x00011170); }
void psp_func_00011190() { psp_body_0001100C(0x00011190); }
