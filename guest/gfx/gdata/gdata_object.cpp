// Graphics-data objects: creation, release, reset and the copy's tail. The
// functions keep their state in s0 and s1 of a 16-byte frame (s0 at +0, s1
// at +4, ra at +8), the layout the copy's tail finds its caller's frame in.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 16, kRa = 8;

// The fields of a new object; +0x8C stays as the allocator left it.
void init_object(uint32_t o) {
    for (uint32_t off = 0; off < GD_OBJECT_SIZE - 4; off += 4) psp_write32(o + off, 0);
    psp_write32(o + GD_REFS, 1);
    psp_write32(o + GD_UV_SCALE, psp_read32(GD_NEW_SCALE));
    psp_write32(o + GD_UV_SCALE + 4, psp_read32(GD_NEW_SCALE));
    for (uint32_t i = 0; i < 3; ++i) psp_write32(o + GD_CLOCK + 4 * i, psp_read32(GD_NEW_CLOCK + 4 * i));
    psp_write32(o + GD_SELECTED, 0xFFFFFFFF);
    psp_write32(o + GD_CLUT_MASK, 255);
    psp_write32(o + GD_BLEND_PRESET, 1);
    psp_write32(o + GD_TEX_ALPHA, 1);
    psp_write32(o + GD_MAG_FILTER, 1);
    psp_write32(o + GD_MIN_FILTER, 7);
}

// Drops one u16 reference of a block or record; true when it reached 0.
bool drop_ref(uint32_t shared) {
    const uint32_t refs = (psp_read16(shared + IB_REFS) - 1) & 0xFFFF;
    psp_write16(shared + IB_REFS, refs);
    return refs == 0;
}

void add_ref(uint32_t shared) { psp_write16(shared + IB_REFS, psp_read16(shared + IB_REFS) + 1); }

} // namespace

// ---- create: a0 picture chunk or 0; v0 the object or 0 -------------------------
// s0 = the chunk, s1 = the object.

static void psp_body_000C6C78(uint32_t entry) {
    switch (entry) {
    case 0xC6C78: break;
    case 0xC6C94: goto allocated;
    case 0xC6D74: goto parsed;
    case 0xC6D7C: goto object;
    case 0xC6D94: goto release;
    case 0xC6D9C: goto released;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kFrame, 2, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = GD_OBJECT_SIZE;
    psp_call_fn_at(psp_func_000C6898, 0xC6C94);
    if (psp_cpu.unwind) return;
allocated:
    r[PSP_S1] = r[PSP_V0];
    if (r[PSP_S1] == 0) {
        r[PSP_V0] = 0;
        psp_func_000C6D80();
        return;
    }
    init_object(r[PSP_S1]);
    if (r[PSP_S0] == 0) goto object;
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = r[PSP_S0];
    psp_call_fn_at(psp_func_000C7054, 0xC6D74);
    if (psp_cpu.unwind) return;
parsed:
    if (r[PSP_V0] == 0) goto release;
object:
    r[PSP_V0] = r[PSP_S1];
    psp_func_000C6D80();
    return;
release:
    r[PSP_A0] = r[PSP_S1];
    psp_call_fn_at(psp_func_000C6DA4, 0xC6D9C);
    if (psp_cpu.unwind) return;
released:
    r[PSP_V0] = 0;
    psp_func_000C6D80();
}
void psp_func_000C6C78() { psp_body_000C6C78(0xC6C78); }
void psp_at_000C6C94() { psp_body_000C6C78(0xC6C94); }
void psp_at_000C6D74() { psp_body_000C6C78(0xC6D74); }
void psp_at_000C6D7C() { psp_body_000C6C78(0xC6D7C); }
void psp_at_000C6D94() { psp_body_000C6C78(0xC6D94); }
void psp_at_000C6D9C() { psp_body_000C6C78(0xC6D9C); }

void psp_func_000C6D80() {
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}

// ---- release: a0 object or 0 ------------------------------------------------------
// s0 = the object. A count already at 0 or below goes further down and
// nothing else happens.

static void psp_body_000C6DA4(uint32_t entry) {
    uint32_t refs = 0;
    switch (entry) {
    case 0xC6DA4: break;
    case 0xC6DC8: goto leave;
    case 0xC6DD8: goto reset;
    case 0xC6DE0: goto free;
    case 0xC6DE8: goto leave;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 2, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    refs = psp_read32(r[PSP_S0] + GD_REFS) - 1;
    psp_write32(r[PSP_S0] + GD_REFS, refs);
    if (refs != 0) goto leave;
reset:
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000C72D0, 0xC6DE0);
    if (psp_cpu.unwind) return;
free:
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000C6940, 0xC6DE8);
    if (psp_cpu.unwind) return;
leave:
    psp_func_000C6DCC();
}
void psp_func_000C6DA4() { psp_body_000C6DA4(0xC6DA4); }
void psp_at_000C6DC8() { psp_body_000C6DA4(0xC6DC8); }
void psp_at_000C6DD8() { psp_body_000C6DA4(0xC6DD8); }
void psp_at_000C6DE0() { psp_body_000C6DA4(0xC6DE0); }
void psp_at_000C6DE8() { psp_body_000C6DA4(0xC6DE8); }

void psp_func_000C6DCC() {
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}

// ---- reset: a0 object or 0 --------------------------------------------------------
// s0 = the object, s1 = the record index. 0xC73B0, 0xC73B8 and 0xC73C0 are
// the steps after a block or record that is still held elsewhere.

static void psp_body_000C72D0(uint32_t entry) {
    uint32_t block = 0;
    switch (entry) {
    case 0xC72D0: break;
    case 0xC72F0: goto image;
    case 0xC7318:
    case 0xC73B0: goto image_done;
    case 0xC7314: goto palette;
    case 0xC733C:
    case 0xC73B8: goto palette_done;
    case 0xC7338: goto records;
    case 0xC737C: goto table;
    case 0xC7384:
    case 0xC738C: goto leave;
    case 0xC73C8: psp_return(); return;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 2, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A1] = 0xFFFF;
    psp_call_fn_at(psp_func_000C8474, 0xC72F0);
    if (psp_cpu.unwind) return;
image:
    block = psp_read32(r[PSP_S0] + GD_IMAGE);
    if (block != 0 && drop_ref(block)) {
        r[PSP_A0] = block;
        psp_call_fn_at(psp_func_000C696C, 0xC7318);
        if (psp_cpu.unwind) return;
    }
image_done:
palette:
    psp_write32(r[PSP_S0] + GD_IMAGE, 0);
    block = psp_read32(r[PSP_S0] + GD_PALETTE);
    if (block != 0 && drop_ref(block)) {
        r[PSP_A0] = block;
        psp_call_fn_at(psp_func_000C696C, 0xC733C);
        if (psp_cpu.unwind) return;
    }
palette_done:
records:
    psp_write32(r[PSP_S0] + GD_PALETTE, 0);
    r[PSP_S1] = 0;
    psp_func_000C7370();
    return;
table:
    r[PSP_A0] = psp_read32(r[PSP_S0] + GD_RECORDS);
    psp_call_fn_at(psp_func_000C6940, 0xC7384);
    if (psp_cpu.unwind) return;
    psp_write32(r[PSP_S0] + GD_RECORD_COUNT, 0);
    psp_write32(r[PSP_S0] + GD_RECORDS, 0);
leave:
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}
void psp_func_000C72D0() { psp_body_000C72D0(0xC72D0); }
void psp_at_000C72F0() { psp_body_000C72D0(0xC72F0); }
void psp_at_000C7318() { psp_body_000C72D0(0xC7318); }
void psp_at_000C733C() { psp_body_000C72D0(0xC733C); }
void psp_at_000C737C() { psp_body_000C72D0(0xC737C); }
void psp_at_000C7384() { psp_body_000C72D0(0xC7384); }
void psp_at_000C738C() { psp_body_000C72D0(0xC738C); }
void psp_at_000C73B0() { psp_body_000C72D0(0xC73B0); }
void psp_at_000C73B8() { psp_body_000C72D0(0xC73B8); }
void psp_at_000C73C8() { psp_body_000C72D0(0xC73C8); }
void psp_func_000C7314() { psp_body_000C72D0(0xC7314); }
void psp_func_000C7338() { psp_body_000C72D0(0xC7338); }

// One record (s1 its index): drop its reference, free it at 0, go on with
// the next one; the count is read again at every test. False on an unwind.
static bool drop_record() {
    const uint32_t rec = psp_read32(psp_read32(r[PSP_S0] + GD_RECORDS) + 4 * r[PSP_S1]);
    if (drop_ref(rec)) {
        r[PSP_A0] = rec;
        psp_call_fn_at(psp_func_000C6940, 0xC73A0);
        if (psp_cpu.unwind) return false;
    }
    return true;
}

// The loop test. A count without a table would read the records from
// address 0 on, so those records are skipped.
static void record_loop(uint32_t entry) {
    for (;;) {
        if (entry == 0xC7348 && !drop_record()) return;
        if (entry != 0xC7370) r[PSP_S1] += 1;
        entry = 0xC7348;
        const int32_t count = (int32_t)psp_read32(r[PSP_S0] + GD_RECORD_COUNT);
        if ((int32_t)r[PSP_S1] >= count) break;
        if (psp_read32(r[PSP_S0] + GD_RECORDS) == 0) {
            gd_refuse(GD_REFUSE_NO_TABLE, r[PSP_S0], (uint32_t)count);
            break;
        }
        psp_preempt_check();
    }
    psp_at_000C737C();
}
static void psp_body_000C7348(uint32_t entry) { record_loop(entry); }
static void psp_body_000C7370(uint32_t entry) { record_loop(entry); }
void psp_func_000C7348() { psp_body_000C7348(0xC7348); }
void psp_at_000C73A0() { psp_body_000C7348(0xC73A0); }
void psp_at_000C73A8() { psp_body_000C7348(0xC73A8); }
void psp_at_000C73C0() { psp_body_000C7348(0xC73C0); }
void psp_func_000C7370() { psp_body_000C7370(0xC7370); }

// ---- object copy, from the allocation's return: v0 the new block, s1 the
// source; the caller's frame holds s0 and s1 ------------------------------------------
// s0 = the copy; t0 = the record index in the table loop.

void psp_at_000C6E50() {
    if (r[PSP_V0] == 0) {
        r[PSP_V1] = 0;
        psp_func_000C6E30();
        return;
    }
    r[PSP_S0] = r[PSP_V0];
    for (uint32_t off = 0; off < GD_OBJECT_SIZE; off += 16) {
        const uint32_t w0 = psp_read32(r[PSP_S1] + off), w1 = psp_read32(r[PSP_S1] + off + 4);
        const uint32_t w2 = psp_read32(r[PSP_S1] + off + 8), w3 = psp_read32(r[PSP_S1] + off + 12);
        psp_write32(r[PSP_S0] + off, w0);
        psp_write32(r[PSP_S0] + off + 4, w1);
        psp_write32(r[PSP_S0] + off + 8, w2);
        psp_write32(r[PSP_S0] + off + 12, w3);
    }
    psp_func_000C6E68();
}

static void psp_body_000C6E68(uint32_t entry) {
    uint32_t copy = r[PSP_S0], block = 0;
    switch (entry) {
    case 0xC6E68: break;
    case 0xC6EB0: goto table;
    case 0xC6ECC: goto no_table;
    case 0xC6EE0: goto released;
    case 0xC6F30: psp_func_000C6EFC(); return;
    case 0xC6F3C: psp_func_000C6F28(); return;
    default: psp_unresumable_entry(entry);
    }
    psp_write32(copy + GD_REFS, 1);
    block = psp_read32(copy + GD_IMAGE);
    if (block != 0) add_ref(block);
    block = psp_read32(copy + GD_PALETTE);
    if (block != 0) add_ref(block);
    psp_write32(copy + GD_LIST, 0);
    psp_write32(copy + GD_UPLOAD, 0);
    if ((int32_t)psp_read32(copy + GD_RECORD_COUNT) <= 0) {
        psp_func_000C6F28();
        return;
    }
    r[PSP_A0] = psp_read32(copy + GD_RECORD_COUNT) * 4;
    psp_call_fn_at(psp_func_000C6898, 0xC6EB0);
    if (psp_cpu.unwind) return;
table:
    // The copy's table word takes the result before the test: a copy that
    // got no table must not keep the source's, or its release would free it.
    copy = r[PSP_S0];
    psp_write32(copy + GD_RECORDS, r[PSP_V0]);
    if (r[PSP_V0] != 0) {
        r[PSP_T0] = 0;
        psp_func_000C6EFC();
        return;
    }
no_table:
    psp_write32(r[PSP_S0] + GD_RECORD_COUNT, 0);
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000C6DA4, 0xC6EE0);
    if (psp_cpu.unwind) return;
released:
    r[PSP_V1] = 0;
    psp_func_000C6E30();
}
void psp_func_000C6E68() { psp_body_000C6E68(0xC6E68); }
void psp_at_000C6EB0() { psp_body_000C6E68(0xC6EB0); }
void psp_at_000C6ECC() { psp_body_000C6E68(0xC6ECC); }
void psp_at_000C6EE0() { psp_body_000C6E68(0xC6EE0); }
void psp_at_000C6F30() { psp_body_000C6E68(0xC6F30); }
void psp_at_000C6F3C() { psp_body_000C6E68(0xC6F3C); }

// Table copy loop: t0 = the index; each record gains the copy's reference.
void psp_func_000C6EFC() {
    const uint32_t copy = r[PSP_S0], src = psp_read32(r[PSP_S1] + GD_RECORDS);
    const uint32_t dst = psp_read32(copy + GD_RECORDS);
    while ((int32_t)r[PSP_T0] < (int32_t)psp_read32(copy + GD_RECORD_COUNT)) {
        const uint32_t rec = psp_read32(src + 4 * r[PSP_T0]);
        psp_write32(dst + 4 * r[PSP_T0], rec);
        add_ref(rec);
        r[PSP_T0] += 1;
        psp_preempt_check();
    }
    psp_func_000C6F28();
}

void psp_func_000C6F28() {
    r[PSP_V1] = r[PSP_S0];
    psp_func_000C6E30();
}

void psp_func_000C6E30() {
    r[PSP_V0] = r[PSP_V1];
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}
