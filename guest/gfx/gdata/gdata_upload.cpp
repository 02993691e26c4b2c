// The upload: copies of an object's image and palette blocks in one
// allocator-2 block (the TextureUpload), and its texture and palette
// commands cached as a ready-made command list ending in RET.
//
// The upload by mask runs in a 208-byte frame: the list buffer at +0
// (140 bytes, its end the emitter's limit), the write-pointer word at +0x90,
// s0-s7 and fp at +0xA0 to +0xC0, ra at +0xC4. s0 = the object, s1 = the
// mask, s2 = the result, s3 = the new block, s4 = the image block's size,
// s5 = the block's total size (or the list's length in the list step).
#include "guest/gfx/gdata/gdata.h"
#include "guest/crt/exports.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 208, kSaveAt = 0xA0, kRaAt = 0xC4, kFpAt = 0xC0;
constexpr uint32_t kBuffer = 140, kWriteWord = 0x90;
constexpr uint32_t kUncached = 0x40000000;
constexpr uint32_t kRet = 0x0B000000;
constexpr uint32_t kAnimated = 0x10;

void frame_in() {
    psp_frame_enter(kFrame, 8, kSaveAt, kRaAt);
    psp_write32(r[PSP_SP] + kFpAt, r[PSP_FP]);
}

uint32_t block_size(uint32_t block) { return block ? psp_read32(block + IB_BLOCK_SIZE) : 0; }

// One block copy into the new block: a0 = destination, a1 = block or 0.
void copy_block(uint32_t dst, uint32_t block, uint32_t ret) {
    r[PSP_A0] = dst;
    r[PSP_A1] = block;
    psp_call_fn_at(psp_func_000C9040, ret);
}

void writeback(uint32_t start, uint32_t n, uint32_t ret) {
    r[PSP_A0] = start;
    r[PSP_A1] = n;
    psp_call_fn_at(psp_import_000E46C0, ret);
}

} // namespace

// ---- upload: a0 object; v0 the upload's result ------------------------------------

static void psp_body_000C82A8(uint32_t entry) {
    if (entry == 0xC82A8) {
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_A1] = 0xFFFF;
        psp_call_fn_at(psp_func_000C82C4, 0xC82B8);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000C82A8() { psp_body_000C82A8(0xC82A8); }
void psp_at_000C82B8() { psp_body_000C82A8(0xC82B8); }

// ---- upload by mask: a0 object, a1 mask; the copy step ------------------------------
// 0xC8458: copy step skipped; 0xC8464: no room for the copies; 0xC8374: the
// new block is stored; 0xC846C: a block with bit 30 set needs no write-back.

static void psp_body_000C82C4(uint32_t entry) {
    uint64_t total = 0;
    switch (entry) {
    case 0xC82C4: break;
    case 0xC832C: goto allocated;
    case 0xC8338: goto image_copied;
    case 0xC8348: goto palette_copied;
    case 0xC8360:
    case 0xC846C:
    case 0xC8374: goto store;
    case 0xC8458: goto skipped;
    case 0xC8464: goto no_room;
    default: psp_unresumable_entry(entry);
    }
    r[PSP_V0] = 0;
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    frame_in();
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = 1;
    if ((r[PSP_S1] & 2) == 0 || psp_read32(r[PSP_S0] + GD_UPLOAD) != 0) goto skipped;
    r[PSP_S4] = block_size(psp_read32(r[PSP_S0] + GD_IMAGE));
    total = (uint64_t)r[PSP_S4] + block_size(psp_read32(r[PSP_S0] + GD_PALETTE)) + 16;
    if (total > 0xFFFFFFFFull) {
        // Sizes whose sum wraps would copy past a block of the wrapped size.
        gd_refuse(GD_REFUSE_UPLOAD_SIZE, r[PSP_S0], (uint32_t)total);
        goto no_room;
    }
    r[PSP_S5] = (uint32_t)total;
    r[PSP_A0] = r[PSP_S5];
    psp_call_fn_at(psp_func_000C6908, 0xC832C);
    if (psp_cpu.unwind) return;
allocated:
    r[PSP_S3] = r[PSP_V0];
    if (r[PSP_S3] == 0) goto no_room;
    copy_block(r[PSP_S3] + 16, psp_read32(r[PSP_S0] + GD_IMAGE), 0xC8338);
    if (psp_cpu.unwind) return;
image_copied:
    psp_write32(r[PSP_S3] + 0, r[PSP_V0]);
    copy_block(r[PSP_S3] + 16 + r[PSP_S4], psp_read32(r[PSP_S0] + GD_PALETTE), 0xC8348);
    if (psp_cpu.unwind) return;
palette_copied:
    psp_write32(r[PSP_S3] + 4, r[PSP_V0]);
    if ((r[PSP_S3] & kUncached) == 0) {
        writeback(r[PSP_S3], r[PSP_S5], 0xC8360);
        if (psp_cpu.unwind) return;
    }
store:
    psp_write32(r[PSP_S0] + GD_UPLOAD, r[PSP_S3]);
    goto skipped;
no_room:
    r[PSP_S2] = 0;
skipped:
    psp_func_000C8384();
}
void psp_func_000C82C4() { psp_body_000C82C4(0xC82C4); }
void psp_at_000C832C() { psp_body_000C82C4(0xC832C); }
void psp_at_000C8338() { psp_body_000C82C4(0xC8338); }
void psp_at_000C8348() { psp_body_000C82C4(0xC8348); }
void psp_at_000C8360() { psp_body_000C82C4(0xC8360); }
void psp_at_000C8374() { psp_body_000C82C4(0xC8374); }
void psp_at_000C8458() { psp_body_000C82C4(0xC8458); }
void psp_at_000C8464() { psp_body_000C82C4(0xC8464); }
void psp_at_000C846C() { psp_body_000C82C4(0xC846C); }

void psp_func_000C8384() {
    r[PSP_V0] = r[PSP_S1] & 1;
    psp_func_000C8388();
}

// ---- the list step: v0 = mask bit 0 ---------------------------------------------------
// 0xC8440: step skipped; 0xC8448: no room for the list; 0xC8450: the list is stored.

static void psp_body_000C8388(uint32_t entry) {
    uint32_t sp = r[PSP_SP], wp = 0;
    switch (entry) {
    case 0xC8388: break;
    case 0xC83E0: goto emitted;
    case 0xC83F4: goto allocated;
    case 0xC8414: goto copied;
    case 0xC842C:
    case 0xC8450: goto store;
    case 0xC8440: goto skipped;
    case 0xC8448: goto no_room;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_V0] == 0 || psp_read32(r[PSP_S0] + GD_LIST) != 0 ||
        (psp_read32(r[PSP_S0] + GD_FLAGS) & kAnimated) != 0)
        goto skipped;
    psp_write32(sp + kWriteWord, sp);
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = sp + kWriteWord;
    r[PSP_A2] = sp + kBuffer;
    r[PSP_A3] = 0xFFFF;
    psp_call_fn_at(psp_func_000C8724, 0xC83E0);
    if (psp_cpu.unwind) return;
emitted:
    sp = r[PSP_SP];
    wp = psp_read32(sp + kWriteWord);
    psp_write32(wp, kRet);
    psp_write32(sp + kWriteWord, wp + 4);
    r[PSP_S5] = wp + 4 - sp;
    r[PSP_A0] = r[PSP_S5];
    psp_call_fn_at(psp_func_000C68D0, 0xC83F4);
    if (psp_cpu.unwind) return;
allocated:
    r[PSP_S3] = r[PSP_V0];
    if (r[PSP_S3] == 0) goto no_room;
    r[PSP_A0] = r[PSP_S3];
    r[PSP_A1] = r[PSP_SP];
    r[PSP_A2] = r[PSP_S5];
    psp_call_addr_at(crt::MEMCPY, 0xC8414);
    if (psp_cpu.unwind) return;
copied:
    if ((r[PSP_S3] & kUncached) == 0) {
        writeback(r[PSP_S3], r[PSP_S5], 0xC842C);
        if (psp_cpu.unwind) return;
    }
store:
    psp_write32(r[PSP_S0] + GD_LIST, r[PSP_S3]);
skipped:
    r[PSP_V1] = r[PSP_S2];
    psp_func_000C83AC();
    return;
no_room:
    r[PSP_V1] = 0;
    psp_func_000C83AC();
}
void psp_func_000C8388() { psp_body_000C8388(0xC8388); }
void psp_at_000C83E0() { psp_body_000C8388(0xC83E0); }
void psp_at_000C83F4() { psp_body_000C8388(0xC83F4); }
void psp_at_000C8414() { psp_body_000C8388(0xC8414); }
void psp_at_000C842C() { psp_body_000C8388(0xC842C); }
void psp_at_000C8440() { psp_body_000C8388(0xC8440); }
void psp_at_000C8448() { psp_body_000C8388(0xC8448); }
void psp_at_000C8450() { psp_body_000C8388(0xC8450); }

// v1 = the result.
void psp_func_000C83AC() {
    r[PSP_V0] = r[PSP_V1];
    psp_func_000C83B0();
}
void psp_func_000C83B0() {
    r[PSP_FP] = psp_read32(r[PSP_SP] + kFpAt);
    psp_frame_leave(kFrame, 8, kSaveAt, kRaAt);
    psp_return();
}
