// The picture parser: the image, palette and parameter-track chunks of one
// picture chunk become the object's blocks and records. Frame of 32 bytes:
// s0-s6 at +0 to +24, ra at +28. s0 = the object, s1 = the picture, s2 =
// the child, s3 = the end of the picture's children, s4 = the child's
// payload, s5 = its size, s6 = the block or record being filled; v1 holds
// the result on the way to the exit 0xC713C.
#include "guest/gfx/gdata/gdata.h"
#include "guest/crt/exports.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 32, kRa = 28;
constexpr uint32_t kMaxSide = 512, kMaxEntries = 256;

void fail() {
    r[PSP_V1] = 0;
    psp_func_000C713C();
}

// Copies the payload s4 (s5 bytes) into the new block s6; returns to ret.
void copy_payload(uint32_t ret) {
    r[PSP_A0] = r[PSP_S6];
    r[PSP_A1] = r[PSP_S4];
    r[PSP_A2] = r[PSP_S5];
    psp_call_addr_at(crt::MEMCPY, ret);
}

// Turns the level table of block s6 from offsets into addresses. A block
// with more than 8 levels, or whose table does not lie inside both the
// payload and the block's own size, is refused before anything is written.
bool relocate() {
    const uint32_t block = r[PSP_S6];
    const uint32_t levels = psp_read16(block + IB_LEVELS), frames = psp_read16(block + IB_FRAMES);
    if (levels > IB_MAX_LEVELS) {
        gd_refuse(GD_REFUSE_LEVELS, block, levels);
        return false;
    }
    const uint32_t index = psp_read32(block + IB_INDEX_OFFSET);
    const uint64_t table_end = (uint64_t)index + 4ull * levels * frames;
    if (table_end > r[PSP_S5] || table_end > psp_read32(block + IB_BLOCK_SIZE)) {
        gd_refuse(GD_REFUSE_LEVEL_TABLE, block, (uint32_t)table_end);
        return false;
    }
    for (uint32_t i = 0; i < levels * frames; ++i) {
        const uint32_t at = block + index + 4 * i;
        psp_write32(at, psp_read32(at) + block);
        psp_preempt_check();
    }
    return true;
}

} // namespace

// ---- set-up: a0 object, a1 picture chunk; v0 1 loaded, 0 failed ---------------

static void psp_body_000C7054(uint32_t entry) {
    switch (entry) {
    case 0xC7054: break;
    case 0xC7098: goto reset;
    case 0xC70A4: goto counted;
    case 0xC70B4: goto table;
    case 0xC70C4: goto walk;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A0] == 0 || r[PSP_A1] == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 7, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_call_fn_at(psp_func_000C72D0, 0xC7098);
    if (psp_cpu.unwind) return;
reset:
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = CH_RECORD;
    psp_call_fn_at(psp_func_000CA8D4, 0xC70A4);
    if (psp_cpu.unwind) return;
counted:
    if (r[PSP_V0] == 0) goto walk;
    r[PSP_A0] = r[PSP_V0] * 4;
    psp_call_fn_at(psp_func_000C6898, 0xC70B4);
    if (psp_cpu.unwind) return;
table:
    psp_write32(r[PSP_S0] + GD_RECORDS, r[PSP_V0]);
    if (r[PSP_V0] == 0) {
        fail();
        return;
    }
walk:
    r[PSP_S2] = r[PSP_S1] + psp_read32(r[PSP_S1] + CH_CHILD);
    r[PSP_S3] = r[PSP_S1] + psp_read32(r[PSP_S1] + CH_NEXT);
    psp_func_000C7124();
}
void psp_func_000C7054() { psp_body_000C7054(0xC7054); }
void psp_at_000C7098() { psp_body_000C7054(0xC7098); }
void psp_at_000C70A4() { psp_body_000C7054(0xC70A4); }
void psp_at_000C70B4() { psp_body_000C7054(0xC70B4); }
void psp_at_000C70C4() { psp_body_000C7054(0xC70C4); }

// ---- the walk over the picture's children ------------------------------------------
// Each child's pieces hand back how the child ended; the walk runs in one
// host loop, so a picture of many children does not grow the host stack.

namespace {

enum Outcome { NEXT, FAILED, UNWOUND };

// The step to the next sibling (0xC7110, 0xC7114); a refused step ends the walk.
Outcome step() {
    if (!gd_step_child(&r[PSP_S2], r[PSP_S3])) r[PSP_S2] = r[PSP_S3];
    return NEXT;
}

Outcome image_test() {
    if (psp_read16(r[PSP_S6] + IB_WIDTH) > kMaxSide || psp_read16(r[PSP_S6] + IB_HEIGHT) > kMaxSide) return FAILED;
    return step();
}
Outcome palette_test() {
    if (psp_read16(r[PSP_S6] + IB_WIDTH) > kMaxEntries) return FAILED;
    return step();
}
Outcome image_block() { return relocate() ? image_test() : FAILED; }
Outcome palette_block() { return relocate() ? palette_test() : FAILED; }

Outcome child(uint32_t entry) {
    uint32_t o = r[PSP_S0], count = 0;
    switch (entry) {
    case 0xC70E0: break;
    case 0xC7164: goto image_allocated;
    case 0xC7174: goto image_copied;
    case 0xC7194: goto palette;
    case 0xC71F8: goto palette_allocated;
    case 0xC7208: goto palette_copied;
    case 0xC7240: goto record;
    case 0xC7248: goto record_allocated;
    case 0xC725C: goto record_copied;
    case 0xC727C: return step();
    default: psp_unresumable_entry(entry);
    }
    r[PSP_S4] = r[PSP_S2] + psp_read32(r[PSP_S2] + CH_PAYLOAD);
    r[PSP_S5] = psp_read32(r[PSP_S2] + CH_CHILD) - psp_read32(r[PSP_S2] + CH_PAYLOAD);
    switch (psp_read16(r[PSP_S2] + CH_TYPE)) {
    case CH_IMAGE: break;
    case CH_PALETTE: goto palette;
    case CH_RECORD: goto record;
    default: return step();
    }
    if (psp_read32(o + GD_IMAGE) != 0) return step();
    r[PSP_A0] = r[PSP_S5];
    psp_call_fn_at(psp_func_000C68D0, 0xC7164);
    if (psp_cpu.unwind) return UNWOUND;
image_allocated:
    r[PSP_S6] = r[PSP_V0];
    if (r[PSP_S6] == 0) return FAILED;
    psp_write32(r[PSP_S0] + GD_IMAGE, r[PSP_S6]);
    copy_payload(0xC7174);
    if (psp_cpu.unwind) return UNWOUND;
image_copied:
    psp_write16(r[PSP_S6] + IB_REFS, 1);
    return image_block();
palette:
    if (psp_read32(r[PSP_S0] + GD_PALETTE) != 0) return step();
    r[PSP_A0] = r[PSP_S5];
    psp_call_fn_at(psp_func_000C68D0, 0xC71F8);
    if (psp_cpu.unwind) return UNWOUND;
palette_allocated:
    r[PSP_S6] = r[PSP_V0];
    if (r[PSP_S6] == 0) return FAILED;
    psp_write32(r[PSP_S0] + GD_PALETTE, r[PSP_S6]);
    copy_payload(0xC7208);
    if (psp_cpu.unwind) return UNWOUND;
palette_copied:
    psp_write16(r[PSP_S6] + IB_REFS, 1);
    return palette_block();
record:
    r[PSP_A0] = r[PSP_S5];
    psp_call_fn_at(psp_func_000C6898, 0xC7248);
    if (psp_cpu.unwind) return UNWOUND;
record_allocated:
    r[PSP_S6] = r[PSP_V0];
    if (r[PSP_S6] == 0) return FAILED;
    o = r[PSP_S0];
    count = psp_read32(o + GD_RECORD_COUNT);
    psp_write32(psp_read32(o + GD_RECORDS) + 4 * count, r[PSP_S6]);
    psp_write32(o + GD_RECORD_COUNT, count + 1);
    copy_payload(0xC725C);
    if (psp_cpu.unwind) return UNWOUND;
record_copied:
    psp_write16(r[PSP_S6] + IB_REFS, 1);
    return step();
}

void end_of_walk(uint32_t entry);

// Continues the walk after a child ended with `o`: the end test 0xC7124
// and the next child, until the walk leaves the picture.
void walk(Outcome o) {
    for (;;) {
        if (o == UNWOUND) return;
        if (o == FAILED) {
            fail();
            return;
        }
        if (r[PSP_S2] >= r[PSP_S3]) break;
        o = child(0xC70E0);
        psp_preempt_check();
    }
    end_of_walk(0xC712C);
}

void end_of_walk(uint32_t entry) {
    if (entry == 0xC712C) {
        psp_call_fn_at(psp_import_000E46A0, 0xC7134);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000C73D0, 0xC7138);
    if (psp_cpu.unwind) return;
    psp_func_000C7138();
}

} // namespace

static void psp_body_000C70E0(uint32_t entry) { walk(child(entry)); }
void psp_func_000C70E0() { psp_body_000C70E0(0xC70E0); }
void psp_at_000C7164() { psp_body_000C70E0(0xC7164); }
void psp_at_000C7174() { psp_body_000C70E0(0xC7174); }
void psp_at_000C7194() { psp_body_000C70E0(0xC7194); }
void psp_at_000C71F8() { psp_body_000C70E0(0xC71F8); }
void psp_at_000C7208() { psp_body_000C70E0(0xC7208); }
void psp_at_000C7240() { psp_body_000C70E0(0xC7240); }
void psp_at_000C7248() { psp_body_000C70E0(0xC7248); }
void psp_at_000C725C() { psp_body_000C70E0(0xC725C); }
void psp_at_000C727C() { psp_body_000C70E0(0xC727C); }

static void psp_body_000C71B4(uint32_t) { walk(image_block()); }
static void psp_body_000C71D0(uint32_t) { walk(image_test()); }
static void psp_body_000C729C(uint32_t) { walk(palette_block()); }
static void psp_body_000C72B8(uint32_t) { walk(palette_test()); }
void psp_func_000C71B4() { psp_body_000C71B4(0xC71B4); }
void psp_func_000C71D0() { psp_body_000C71D0(0xC71D0); }
void psp_func_000C729C() { psp_body_000C729C(0xC729C); }
void psp_func_000C72B8() { psp_body_000C72B8(0xC72B8); }

static void psp_body_000C7110(uint32_t) { walk(step()); }
static void psp_body_000C7114(uint32_t) { walk(step()); }
void psp_func_000C7110() { psp_body_000C7110(0xC7110); }
void psp_func_000C7114() { psp_body_000C7114(0xC7114); }

static void psp_body_000C7124(uint32_t entry) {
    if (entry == 0xC7124) walk(NEXT);
    else end_of_walk(entry);
}
void psp_func_000C7124() { psp_body_000C7124(0xC7124); }
void psp_at_000C712C() { psp_body_000C7124(0xC712C); }
void psp_at_000C7134() { psp_body_000C7124(0xC7134); }

// Return point after the state is derived: the load succeeded.
void psp_func_000C7138() {
    r[PSP_V1] = 1;
    psp_func_000C713C();
}
void psp_func_000C713C() {
    r[PSP_V0] = r[PSP_V1];
    psp_frame_leave(kFrame, 7, 0, kRa);
    psp_return();
}
