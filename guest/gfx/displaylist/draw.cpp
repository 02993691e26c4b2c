// Primitive drawing: the vertex format, the index and vertex addresses and
// the primitive words, then the stall-address update so that a list the GE
// is already running goes on up to the new words. The rectangle draw builds
// its two corner vertices inside the list behind a jump and leaves the stall
// address to the next draw.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

// Each draw is one body that can be entered at several guest addresses: the entry value selects a
// label, and values needed past a label stay in guest registers instead of C++ locals. A draw
// appends optional state words first and the primitive word last, because the GE reads the list in
// order. The plain, repeated and patch draws then call the stall update, which can unwind; in that
// case the body returns with its frame still in place and is entered again at its epilogue. The
// rectangle draw writes partly through the context's write pointer itself and tests that pointer
// before doing so.
constexpr uint32_t kStallUpdate = 0x000D848C;
constexpr uint32_t kIndexRestart = 0x04030001; // kind 3, one vertex: draws nothing
constexpr uint32_t kIndexBits = 0x1800;
constexpr uint32_t kRectVtype = 0x12800102;    // 16-bit u, v and x, y, z; not transformed
constexpr uint32_t kRectPrim = 0x04060002;     // rectangles, two vertices
constexpr uint32_t kRectSkip = 28;             // base, jump and the 20-byte block
// Rectangle vertex block: u, v, x, y, z as 16-bit fields, vertex 2 at +10.
constexpr uint32_t kU = 0, kV = 2, kX = 4, kY = 6, kZ = 8, kSecond = 10;

// The kind is cut to three bits but the count goes in as it is, so it has to fit the low 16 bits.
// Kind 6 with count 2 gives 0x00060002 below the command byte.
inline uint32_t prim_word(uint32_t kind, uint32_t count) { return (GE_PRIM << 24) | ((kind & 7) << 16) | count; }

// Base word then address word, as one pair.
inline void put_pair(uint32_t ctx, uint32_t base, uint32_t address) {
    // An address command holds only the low 24 bits and takes the upper ones from the last base
    // word, so the base has to come first.
    const uint32_t words[2] = {base, address};
    gfx_append_words(ctx, words, 2);
}

inline void swap16(uint32_t a, uint32_t b) {
    const uint32_t x = psp_read16(a);
    psp_write16(a, psp_read16(b));
    psp_write16(b, x);
}

// ret is the guest address at which the calling body goes on. It must be one of that body's own
// entry cases, since an unwound call comes back through it.
inline void stall_update(uint32_t ret) { psp_call_addr_at(kStallUpdate, ret); }

// The two patch draws: their patch command, labels, the registers their
// labels keep values in, and their frame (the 0x06 draw keeps s0 and s1).
struct PatchDraw {
    uint32_t cmd;
    // Guest addresses of the labels in patch_draw, compared with the entry value.
    uint32_t start, index_step, vertex_step, restart_step, patch_step, resume;
    // Register numbers, not values: the body reads and writes r[d.index] and so on. index_base2 is
    // a second copy of the index base, used by the restart step.
    int ctx, index, index_base, index_base2, index_addr, vertex, vertex_base, format, restart, patch;
    bool saves_s;
};
// The rows are filled by position, so their order must follow the fields above. Row 0 serves the
// entries from 0x000D62E4 and row 1 those from 0x000D6400.
const PatchDraw k_patch_draws[] = {
    {0x05, 0x000D62E4, 0x000D636C, 0x000D638C, 0x000D63B8, 0x000D63E0, 0x000D63F4, PSP_T3, PSP_T2, PSP_T4,
     PSP_T9, PSP_T1, PSP_T0, PSP_T5, PSP_T8, PSP_T6, PSP_A2, false},
    {0x06, 0x000D6400, 0x000D64A0, 0x000D64C0, 0x000D64EC, 0x000D6514, 0x000D6528, PSP_T5, PSP_T4, PSP_T6,
     PSP_S1, PSP_T3, PSP_T2, PSP_T7, PSP_S0, PSP_T8, PSP_T0, true},
};

template <size_t I>
void patch_draw(uint32_t entry) {
    const PatchDraw& d = k_patch_draws[I];
    uint32_t* const r = psp_cpu.gpr;
    // The label addresses differ by row, so they are compared one at a time. The start address
    // matches no label and falls into the set-up block.
    if (entry == d.index_step) goto index_step;
    if (entry == d.vertex_step) goto vertex_step;
    if (entry == d.restart_step) goto restart_step;
    if (entry == d.patch_step) goto patch_step;
    if (entry == d.resume) goto epilogue;
    if (entry != d.start) psp_unresumable_entry(entry);
    {
        // The arguments are gathered in locals before the label registers are filled, because the
        // two sets overlap: the 0x06 row puts its patch word in t0, where flag v arrived.
        uint32_t index, vertex, patch;
        if (d.saves_s) {
            // Frame size, number of s registers, their offset and the offset of ra; the epilogue
            // has to pass the same four values. The save comes first because this row later
            // overwrites s0 and s1.
            psp_frame_enter(16, 2, 0, 8);
            // a0 type, a1 count u, a2 count v, a3 flag u, t0 flag v, t1 indices, t2 vertices
            index = r[PSP_T1];
            vertex = r[PSP_T2];
            // Counts u 5 and v 6 with flags u 1 and v 2 give 0x06090605: the flags make the 09,
            // the counts the low two bytes.
            patch = (d.cmd << 24) | (r[PSP_T0] << 18) | (r[PSP_A3] << 16) | (r[PSP_A2] << 8) | r[PSP_A1];
        } else {
            psp_frame_enter(16, 0, 0, 0);
            // a0 type, a1 count u, a2 count v, a3 indices, t0 vertices
            index = r[PSP_A3];
            vertex = r[PSP_T0];
            patch = (d.cmd << 24) | (r[PSP_A2] << 8) | r[PSP_A1];
        }
        const uint32_t vtype = r[PSP_A0];
        r[d.ctx] = psp_read32(GFX_CURRENT_CONTEXT);
        r[d.index] = index;
        r[d.index_base] = gfx_base_word(index);
        r[d.index_base2] = r[d.index_base];
        r[d.index_addr] = gfx_address_word(GE_IADDR, index);
        r[d.vertex] = vertex;
        r[d.vertex_base] = gfx_base_word(vertex);
        // Only the index-format bits are kept. Zero means the vertices are not indexed, and the
        // restart step is then left out.
        r[d.format] = vtype & kIndexBits;
        r[d.restart] = kIndexRestart;
        r[d.patch] = patch;
        // A vertex type of 0 adds no word, so the type set earlier in the list stays in force.
        if (vtype != 0) gfx_append_word(r[d.ctx], (GE_VTYPE << 24) | (vtype & 0xFFFFFF));
    }
index_step:
    if (r[d.index] != 0) put_pair(r[d.ctx], r[d.index_base], r[d.index_addr]);
vertex_step:
    if (r[d.vertex] != 0) put_pair(r[d.ctx], r[d.vertex_base], gfx_address_word(GE_VADDR, r[d.vertex]));
restart_step:
    // The GE moves its index address on as it draws indexed primitives. The address pair is
    // therefore sent again after the restart word, so that the patch begins at the first index.
    if (r[d.format] != 0) {
        gfx_append_word(r[d.ctx], r[d.restart]);
        put_pair(r[d.ctx], r[d.index_base2], gfx_address_word(GE_IADDR, r[d.index]));
    }
patch_step:
    gfx_append_word(r[d.ctx], r[d.patch]);
    stall_update(d.resume);
    // The frame must not be released here, because the epilogue does that when the body is entered
    // again at the resume address.
    if (psp_cpu.unwind) return;
epilogue:
    if (d.saves_s) psp_frame_leave(16, 2, 0, 8);
    else psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

} // namespace

// Reports the refusals made by the repeated draw when its loop is entered with a count of zero or
// less.
uint32_t gfx_draw_loop_refusals() { return gfx_refusals(GFX_REFUSE_DRAW_LOOP); }

// ---- plain draw: a0 kind, a1 vertex type, a2 count, a3 indices, t0 vertices ------

static void psp_body_000D612C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D612C: break;
    case 0x000D618C: goto index_step;
    case 0x000D61B4: goto vertex_step;
    case 0x000D61DC: goto prim_step;
    case 0x000D61F0: goto epilogue;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    // a2 changes from the vertex count to the finished primitive word here, before the first
    // label, because an entry at prim_step expects the whole word in it.
    r[PSP_A2] = prim_word(r[PSP_A0], r[PSP_A2]);
    r[PSP_T2] = gfx_base_word(r[PSP_A3]);
    r[PSP_T3] = gfx_base_word(r[PSP_T0]);
    r[PSP_T1] = psp_read32(GFX_CURRENT_CONTEXT);
    if (r[PSP_A1] != 0) gfx_append_word(r[PSP_T1], (GE_VTYPE << 24) | (r[PSP_A1] & 0xFFFFFF));
index_step:
    // A null index or vertex pointer adds no words, so the draw goes on from the address the GE
    // already holds.
    if (r[PSP_A3] != 0) put_pair(r[PSP_T1], r[PSP_T2], gfx_address_word(GE_IADDR, r[PSP_A3]));
vertex_step:
    if (r[PSP_T0] != 0) put_pair(r[PSP_T1], r[PSP_T3], gfx_address_word(GE_VADDR, r[PSP_T0]));
prim_step:
    gfx_append_word(r[PSP_T1], r[PSP_A2]);
    stall_update(0x000D61F0);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Each wrapper passes its own guest address, which the switch in the body must list. A new entry
// point therefore needs both a case and a wrapper.
void psp_func_000D612C() { psp_body_000D612C(0x000D612C); }
void psp_at_000D618C() { psp_body_000D612C(0x000D618C); }
void psp_at_000D61B4() { psp_body_000D612C(0x000D61B4); }
void psp_at_000D61DC() { psp_body_000D612C(0x000D61DC); }
void psp_at_000D61F0() { psp_body_000D612C(0x000D61F0); }

// ---- repeated draw: a0 kind, a1 vertex type, a2 count, a3 repeats (signed), -------
// ---- t0 indices, t1 vertices ------------------------------------------------------

static void psp_body_000D61FC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D61FC: break;
    case 0x000D6230: goto index_step;
    case 0x000D6268: goto vertex_step;
    case 0x000D62A0: goto prim_step;
    case 0x000D62BC: goto loop;
    case 0x000D62D0: goto tail;
    case 0x000D62D8: goto epilogue;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    r[PSP_T2] = psp_read32(GFX_CURRENT_CONTEXT);
    r[PSP_T3] = r[PSP_A0];
    if (r[PSP_A1] != 0) gfx_append_word(r[PSP_T2], (GE_VTYPE << 24) | (r[PSP_A1] & 0xFFFFFF));
index_step:
    if (r[PSP_T0] != 0) put_pair(r[PSP_T2], gfx_base_word(r[PSP_T0]), gfx_address_word(GE_IADDR, r[PSP_T0]));
vertex_step:
    if (r[PSP_T1] != 0) put_pair(r[PSP_T2], gfx_base_word(r[PSP_T1]), gfx_address_word(GE_VADDR, r[PSP_T1]));
prim_step:
    // The count is signed. Zero or less adds no primitive, but the vertex type and addresses are
    // already in the list and the stall address is still updated.
    if ((int32_t)r[PSP_A3] <= 0) goto tail;
    r[PSP_V0] = prim_word(r[PSP_T3], r[PSP_A2]);
    // The context address itself is tested before the write pointer is read from it; the loop then
    // tests that pointer.
    if (!gfx_list_writable(r[PSP_T2], r[PSP_T2])) goto tail;
    // a1 has delivered the vertex type by now and becomes the write cursor.
    r[PSP_A1] = psp_read32(r[PSP_T2] + GFX_CTX_WRITE);
loop:
    if (!gfx_list_writable(r[PSP_T2], r[PSP_A1])) goto tail;
    // Coming from prim_step the count is above zero, so this test matters for a direct entry at
    // the loop's own address.
    if ((int32_t)r[PSP_A3] <= 0) {
        // Counting down from zero would write over all of memory.
        gfx_refuse(GFX_REFUSE_DRAW_LOOP, r[PSP_A3], 0);
        goto tail;
    }
    // The same word can be repeated because the GE moves on through the vertices after each
    // primitive. With a3 = 3 and the cursor at 0x1000, words go to 0x1000, 0x1004 and 0x1008, and
    // the write pointer becomes 0x100C. Cursor and remaining count stay in registers across the
    // preemption check.
    for (;;) {
        psp_write32(r[PSP_A1], r[PSP_V0]);
        r[PSP_A1] += 4;
        if (--r[PSP_A3] == 0) break;
        psp_preempt_check();
    }
    psp_write32(r[PSP_T2] + GFX_CTX_WRITE, r[PSP_A1]);
tail:
    stall_update(0x000D62D8);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000D61FC() { psp_body_000D61FC(0x000D61FC); }
void psp_at_000D6230() { psp_body_000D61FC(0x000D6230); }
void psp_at_000D6268() { psp_body_000D61FC(0x000D6268); }
void psp_at_000D62A0() { psp_body_000D61FC(0x000D62A0); }
void psp_func_000D62BC() { psp_body_000D61FC(0x000D62BC); }
void psp_func_000D62D0() { psp_body_000D61FC(0x000D62D0); }
void psp_at_000D62D8() { psp_body_000D61FC(0x000D62D8); }

// ---- patch draws -----------------------------------------------------------------

void psp_func_000D62E4() { patch_draw<0>(0x000D62E4); }
void psp_at_000D636C() { patch_draw<0>(0x000D636C); }
void psp_at_000D638C() { patch_draw<0>(0x000D638C); }
void psp_at_000D63B8() { patch_draw<0>(0x000D63B8); }
void psp_at_000D63E0() { patch_draw<0>(0x000D63E0); }
void psp_at_000D63F4() { patch_draw<0>(0x000D63F4); }
void psp_func_000D6400() { patch_draw<1>(0x000D6400); }
void psp_at_000D64A0() { patch_draw<1>(0x000D64A0); }
void psp_at_000D64C0() { patch_draw<1>(0x000D64C0); }
void psp_at_000D64EC() { patch_draw<1>(0x000D64EC); }
void psp_at_000D6514() { patch_draw<1>(0x000D6514); }
void psp_at_000D6528() { patch_draw<1>(0x000D6528); }

// ---- rectangle draw: a0 context, a1 x, a2 y, a3 z, t0 u, t1 v, t2 flips, ----------
// ---- t3 mirror mode ---------------------------------------------------------------

static void psp_body_000D7870(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D7870: break;
    case 0x000D7918: goto v_flip;
    case 0x000D7930: goto mirror;
    case 0x000D79C4: goto mirror_x_loaded;
    case 0x000D79D4: goto mirror_xy;
    case 0x000D79F8: goto mirror_y;
    case 0x000D7954: goto reload;
    case 0x000D7958: goto tail;
    case 0x000D799C: goto prim_step;
    default: psp_unresumable_entry(entry);
    }
    // The frame is built by hand and holds only s0 and s1. ra needs no slot, as no guest routine
    // is called from here.
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], r[PSP_S0]);
    psp_write32(r[PSP_SP] + 4, r[PSP_S1]);
    // The context moves to t9 because a0 later carries the write pointer.
    r[PSP_T9] = r[PSP_A0];
    {
        const uint32_t ctx = r[PSP_T9];
        const uint32_t p = ctx ? psp_read32(ctx + GFX_CTX_WRITE) : 0;
        // Leaving here adds nothing to the list, and the epilogue can still restore the registers
        // because they were saved above.
        if (!gfx_list_writable(ctx, p)) goto epilogue;
        // These four context words are the extents in u, v, x and y that lead from the first
        // corner to the second.
        const uint32_t eu = psp_read32(ctx + GFX_CTX_RECT), ev = psp_read32(ctx + GFX_CTX_RECT + 4);
        const uint32_t ex = psp_read32(ctx + GFX_CTX_RECT + 8), ey = psp_read32(ctx + GFX_CTX_RECT + 12);
        // With p at 0x1000 the block starts at 0x1008, its second vertex at 0x1012, and the list
        // goes on at 0x101C. The jump keeps the GE from reading vertex data as commands.
        const uint32_t next = p + kRectSkip;
        psp_write32(p, gfx_base_word(next));
        psp_write32(p + 4, gfx_address_word(GE_JUMP, next));
        psp_write32(ctx + GFX_CTX_WRITE, next);
        r[PSP_S1] = p + 8;
        const uint32_t b = r[PSP_S1];
        const uint32_t first[5] = {r[PSP_T0], r[PSP_T1], r[PSP_A1], r[PSP_A2], r[PSP_A3]};
        // With x 10 and an x extent of 32 the second corner gets x 42. Both corners share z, and
        // the store keeps the low 16 bits of each sum.
        const uint32_t second[5] = {r[PSP_T0] + eu, r[PSP_T1] + ev, r[PSP_A1] + ex, r[PSP_A2] + ey, r[PSP_A3]};
        for (uint32_t i = 0; i < 5; ++i) {
            psp_write16(b + 2 * i, first[i]);
            psp_write16(b + kSecond + 2 * i, second[i]);
        }
        if (r[PSP_T2] & 1) swap16(b + kU, b + kSecond + kU);
        // Bit 0 has been dealt with, so only the v flip is left for the next label to test against
        // zero. Flips of 3 swap u here and leave 2.
        r[PSP_T2] &= 2;
    }
v_flip:
    if (r[PSP_T2] != 0) swap16(r[PSP_S1] + kV, r[PSP_S1] + kSecond + kV);
    r[PSP_A3] = 1;
mirror:
    // Mode 1 swaps y, 2 swaps x and y, 3 swaps x, and other values swap nothing. a3 is free to
    // hold the 1 because z is already in the block.
    if (r[PSP_T3] == r[PSP_A3]) goto mirror_y;
    if (r[PSP_T3] == 2) goto mirror_xy;
    if (r[PSP_T3] != 3) goto reload;
    r[PSP_V1] = psp_read16(r[PSP_S1] + kX);
mirror_x_loaded:
    psp_write16(r[PSP_S1] + kX, psp_read16(r[PSP_S1] + kSecond + kX));
    psp_write16(r[PSP_S1] + kSecond + kX, r[PSP_V1]);
    goto reload;
mirror_xy:
    // Falls through into the y swap, which completes mode 2.
    swap16(r[PSP_S1] + kX, r[PSP_S1] + kSecond + kX);
mirror_y:
    swap16(r[PSP_S1] + kY, r[PSP_S1] + kSecond + kY);
reload:
    // The pointer is read afresh from the context, where it was moved past the vertex block.
    r[PSP_A0] = r[PSP_T9] ? psp_read32(r[PSP_T9] + GFX_CTX_WRITE) : 0;
tail:
    if (gfx_list_writable(r[PSP_T9], r[PSP_A0])) {
        // This constant already contains its command byte. The context's pointer is moved on
        // before put_pair, which appends at that pointer.
        psp_write32(r[PSP_A0], kRectVtype);
        psp_write32(r[PSP_T9] + GFX_CTX_WRITE, r[PSP_A0] + 4);
        if (r[PSP_S1] != 0) put_pair(r[PSP_T9], gfx_base_word(r[PSP_S1]), gfx_address_word(GE_VADDR, r[PSP_S1]));
    }
prim_step:
    gfx_append_word(r[PSP_T9], kRectPrim);
epilogue:
    r[PSP_S1] = psp_read32(r[PSP_SP] + 4);
    r[PSP_S0] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}

void psp_func_000D7870() { psp_body_000D7870(0x000D7870); }
void psp_at_000D7918() { psp_body_000D7870(0x000D7918); }
void psp_at_000D7930() { psp_body_000D7870(0x000D7930); }
void psp_at_000D79C4() { psp_body_000D7870(0x000D79C4); }
void psp_at_000D79D4() { psp_body_000D7870(0x000D79D4); }
void psp_at_000D79F8() { psp_body_000D7870(0x000D79F8); }
void psp_func_000D7954() { psp_body_000D7870(0x000D7954); }
void psp_func_000D7958() { psp_body_000D7870(0x000D7958); }
void psp_at_000D799C() { psp_body_000D7870(0x000D799C); }
