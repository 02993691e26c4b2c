// Text surface: a paged 4-bit texture with one 16-entry 4444 palette per
// page, a 16-vertex mesh and a transform. The system font writes glyphs into
// its pages and the text layer draws it every frame.
//
// Frames: every calling function pushes `size` bytes with s0..s(n-1) from
// sp+0 and ra at sp+size-4 (psp_frame_enter_top). Returns into the middle of a
// calling function keep their state in those saved registers only, so they
// can be reached by a computed jump alone and end in the lost-entry report.
#include "guest/system/system.h"
#include "guest/register.h"

namespace {

// psp_func_00003898 writes this class address at construction, and psp_func_00003B44 writes it
// again before it releases the buffers.
constexpr uint32_t kClass = 0xF6BB8;
constexpr uint32_t kVertexTemplate = 0xE53B8;
constexpr uint32_t kHeapAlloc = 0x109C;
constexpr uint32_t kHeapDelete = 0x534;

// One counter per refusal kind, kept on the host side and read through text_surface_refusals.
// Setting a counter back to zero also makes the next refusal of that kind log again.
uint32_t g_refusals[TS_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

// Indexed by TextSurfaceRefusal, so the order must follow the enum. ts_refuse passes the same two
// values to each format: the surface for the %08X, then one number for the %u.
const char* const k_refusal_text[TS_REFUSE_KINDS] = {
    "system: text surface 0x%08X: no palette buffer (%u bytes), left without buffers\n",
    "system: text surface 0x%08X: pixel buffer of %u pages does not fit 32 bits, not allocated\n",
    "system: text surface 0x%08X: palette of page %u outside its palette buffer, not filled\n",
    "system: text surface 0x%08X: show flag of page %u outside the eight flags, not stored\n",
};

void ts_refuse(TextSurfaceRefusal kind, uint32_t surface, uint32_t value) {
    // The count is tested before it is raised, so the first refusal of a kind is logged and later
    // ones are counted silently. A refusal repeated every frame therefore cannot flood the log.
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], surface, value);
}

// div.s: a zero divisor gives the IEEE infinity or NaN, never a trap.
inline float div_s(float a, float b) { return a / b; }

// Mesh coordinates count 64 pixels as one unit: a width of 512 becomes 8.0, and half of it 4.0.
constexpr float kInv64 = 1.0f / 64.0f;

} // namespace

uint32_t text_surface_refusals(TextSurfaceRefusal kind) { return g_refusals[kind]; }

// ---- construct: frame 16, s0 = surface; continues at 0x38E8 -----------------

void psp_func_00003898() {
    uint32_t* const r = psp_cpu.gpr;
    psp_frame_enter_top(16, 1);
    // The surface also goes into s0 because the second half at 0x38E8 takes it from there, not
    // from a0.
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    psp_write32(s + TS_CLASS, kClass);
    psp_write16(s + TS_WIDTH, 512);
    psp_write16(s + TS_HEIGHT, 512);
    // Four bits per pixel: 512 * 512 / 2 = 0x20000 bytes for one page.
    psp_write32(s + TS_PAGE_BYTES, 0x20000);
    // The pointer must be null until psp_func_00003D28 allocates, since clear and release take any
    // other value for a live buffer. The palette pointer gets the same treatment at 0x38E8.
    psp_write32(s + TS_PIXELS, 0);
    psp_write32(s + 12, r[PSP_A1]);
    psp_write32(s + TS_FONT, r[PSP_A2]);
    // Copies 33 entries of 8 bytes, 264 bytes in all, from the table in a3. The surface keeps its
    // own copy and no pointer to the table.
    for (uint32_t i = 0; i < 33; ++i) {
        const uint32_t from = r[PSP_A3] + 8 * i, to = s + TS_METRICS + 8 * i;
        psp_write32(to, psp_read32(from));
        psp_write32(to + 4, psp_read32(from + 4));
        psp_preempt_check();
    }
    // Runs on in the frame pushed above; psp_func_000038E8 pops it and returns to the
    // constructor's caller.
    psp_func_000038E8();
}

static void psp_body_000038E8(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t s = r[PSP_S0];
    if (entry != 0x38E8) psp_unresumable_entry(entry);
    // The value stays 2 until the reset at 0x3DFC has finished and writes 1.
    psp_write32(s + TS_STATE, 2);
    psp_write32(s + TS_TEXT, 0);
    psp_write32(s + TS_ADVANCE, 4);
    psp_write32(s + TS_LINE_SPACING, 0);
    psp_write8(s + TS_PAGE_COUNT, 1);
    psp_write8(s + TS_PAGE, 0);
    psp_write32(s + TS_PALETTES, 0);
    psp_write32(s + TS_CLIP + 0, 0);
    psp_write32(s + TS_CLIP + 4, 0);
    psp_write32(s + TS_CLIP + 8, 480);
    psp_write32(s + TS_CLIP + 12, 272);
    // 32 bytes are the eight four-byte show flags, so every page starts with its flag at 0. The
    // reset later sets them to 1.
    r[PSP_A0] = s + TS_SHOW;
    r[PSP_A1] = 0;
    r[PSP_A2] = 32;
    psp_call_fn_at(psp_import_000E4838, 0x395C);
    // With unwind set, the function leaves at once and touches neither registers nor frame. The
    // same test follows each guest call below and must stay directly after it.
    if (psp_cpu.unwind) return;
    for (uint32_t off = 0; off < 12; off += 4) psp_write_f32(s + TS_POSITION + off, 0.0f);
    // Covers six floats, the translation and the three that follow it. The scale below gets 1.0
    // instead, as zeros there would collapse the mesh.
    for (uint32_t off = 0; off < 24; off += 4) psp_write_f32(s + TS_TRANSLATION + off, 0.0f);
    for (uint32_t off = 0; off < 12; off += 4) psp_write_f32(s + TS_SCALE + off, 1.0f);
    const float w = (float)(int32_t)(int16_t)psp_read16(s + TS_WIDTH);
    const float h = (float)(int32_t)(int16_t)psp_read16(s + TS_HEIGHT);
    // For the initial 512 this gives 512 * 0.5 / 64 = 4.0. psp_func_00003BA0 relies on these
    // halves matching the stored width and height, so whoever changes the size must recompute
    // them.
    psp_write_f32(s + TS_HALF_W, w * 0.5f * kInv64);
    psp_write_f32(s + TS_HALF_H, h * 0.5f * kInv64);
    psp_write32(s + TS_PEN_X, 0);
    psp_write32(s + TS_PEN_Y, 0);
    psp_write8(s + TS_PEN_FLAG, 0);
    r[PSP_V0] = s;
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_func_000038E8() { psp_body_000038E8(0x38E8); }
void psp_at_0000395C() { psp_body_000038E8(0x395C); }

// ---- set pen values (leaf) --------------------------------------------------

void psp_func_00003A7C() {
    const uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_A0] + TS_PEN_X, r[PSP_A1]);
    psp_write32(r[PSP_A0] + TS_PEN_Y, r[PSP_A2]);
    psp_write8(r[PSP_A0] + TS_PEN_FLAG, r[PSP_A3] & 0xFF);
    psp_return();
}

// ---- clear: frame 16, s0 = surface; 0x3AC8 is the step after the pixels -----

static void psp_body_00003A90(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    // An alias of the saved register, not a copy: the assignment in the first case sets s0 itself,
    // and an entry at 0x3AC8 finds the surface there with the frame already pushed.
    uint32_t& s = r[PSP_S0];
    switch (entry) {
    case 0x3A90:
        psp_frame_enter_top(16, 1);
        s = r[PSP_A0];
        // A surface has no pixels before allocation, after release or after a refused size. The
        // pen values are still reset then.
        if (psp_read32(s + TS_PIXELS) != 0) {
            r[PSP_A0] = psp_read32(s + TS_PIXELS);
            r[PSP_A1] = 0;
            // Clears all pages in one go: two pages of 0x20000 bytes make 0x40000. The product
            // cannot wrap for an allocated buffer, because psp_func_00003D28 refuses sizes beyond
            // 32 bits.
            r[PSP_A2] = psp_read32(s + TS_PAGE_BYTES) * psp_read8(s + TS_PAGE_COUNT);
            psp_call_fn_at(psp_import_000E4838, 0x3AC4);
            if (psp_cpu.unwind) return;
        }
        [[fallthrough]];
    case 0x3AC8:
        r[PSP_A0] = s;
        r[PSP_A1] = 0;
        r[PSP_A2] = 0;
        r[PSP_A3] = 0;
        psp_call_fn_at(psp_func_00003A7C, 0x3AD8);
        if (psp_cpu.unwind) return;
        psp_frame_leave_top(16, 1);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void psp_func_00003A90() { psp_body_00003A90(0x3A90); }
void psp_at_00003AC4() { psp_body_00003A90(0x3AC4); }
void psp_at_00003AC8() { psp_body_00003A90(0x3AC8); }
void psp_at_00003AD8() { psp_body_00003A90(0x3AD8); }

// ---- release: frame 16, s0 = surface; 0x3B18 frees the pixels, 0x3B34 leaves -

static void psp_body_00003AE8(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& s = r[PSP_S0];
    switch (entry) {
    case 0x3AE8:
        psp_frame_enter_top(16, 1);
        s = r[PSP_A0];
        // The clear writes through the pixel pointer, so it has to come before the buffers are
        // freed.
        psp_call_fn_at(psp_func_00003A90, 0x3AFC);
        if (psp_cpu.unwind) return;
        if (psp_read32(s + TS_PALETTES) != 0) {
            r[PSP_A0] = HEAP_OBJECT;
            r[PSP_A1] = psp_read32(s + TS_PALETTES);
            psp_call_addr_at(kHeapDelete, 0x3B14);
            if (psp_cpu.unwind) return;
            // A null pointer makes a second release skip the delete, and makes psp_func_00003C18
            // refuse to fill. The page count keeps its old value, so it alone would not stop a
            // fill.
            psp_write32(s + TS_PALETTES, 0);
        }
        [[fallthrough]];
    case 0x3B18:
        if (psp_read32(s + TS_PIXELS) != 0) {
            r[PSP_A0] = HEAP_OBJECT;
            r[PSP_A1] = psp_read32(s + TS_PIXELS);
            psp_call_addr_at(kHeapDelete, 0x3B30);
            if (psp_cpu.unwind) return;
            // Nulled for the same reason as the palettes: a later clear or release then passes
            // over the freed buffer.
            psp_write32(s + TS_PIXELS, 0);
        }
        [[fallthrough]];
    case 0x3B34:
        psp_frame_leave_top(16, 1);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void psp_func_00003AE8() { psp_body_00003AE8(0x3AE8); }
void psp_at_00003AFC() { psp_body_00003AE8(0x3AFC); }
void psp_at_00003B14() { psp_body_00003AE8(0x3B14); }
void psp_at_00003B18() { psp_body_00003AE8(0x3B18); }
void psp_at_00003B30() { psp_body_00003AE8(0x3B30); }
void psp_at_00003B34() { psp_body_00003AE8(0x3B34); }

// ---- destroy: frame 16, s0 = surface, s1 = flags; 0x3B8C leaves --------------

static void psp_body_00003B44(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& s = r[PSP_S0];
    switch (entry) {
    case 0x3B44:
        psp_frame_enter_top(16, 2);
        s = r[PSP_A0];
        // The flags move to s1 because a1 is overwritten by the calls below, and they are needed
        // after the release.
        r[PSP_S1] = r[PSP_A1];
        if (s != 0) {
            psp_write32(s + TS_CLASS, kClass);
            r[PSP_A0] = s;
            // The buffer pointers live inside the surface, so the buffers must go before the
            // surface's own memory does.
            psp_call_fn_at(psp_func_00003AE8, 0x3B74);
            if (psp_cpu.unwind) return;
            // Bit 0 asks for the surface's memory to be freed as well. Without it the buffers are
            // gone but the memory stays with the caller.
            if (r[PSP_S1] & 1) {
                r[PSP_A0] = HEAP_OBJECT;
                r[PSP_A1] = s;
                psp_call_addr_at(kHeapDelete, 0x3B8C);
                if (psp_cpu.unwind) return;
            }
        }
        [[fallthrough]];
    case 0x3B8C:
        psp_frame_leave_top(16, 2);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void psp_func_00003B44() { psp_body_00003B44(0x3B44); }
void psp_at_00003B74() { psp_body_00003B44(0x3B74); }
void psp_at_00003B8C() { psp_body_00003B44(0x3B8C); }

// ---- place (leaf) -------------------------------------------------------------

void psp_func_00003BA0() {
    const uint32_t s = psp_cpu.gpr[PSP_A0];
    const int32_t w = (int16_t)psp_read16(s + TS_WIDTH);
    const int32_t h = (int16_t)psp_read16(s + TS_HEIGHT);
    const float x = psp_read_f32(s + TS_POSITION), y = psp_read_f32(s + TS_POSITION + 4);
    // Twice the distance in pixels from the centre of the 480 by 272 screen to the centre of the
    // surface. With x = 0 and width 512 that is 512 - 480 = 32.
    const float nx = 2.0f * x + (float)(int32_t)((uint32_t)w - 480);
    // Negated because the position counts downwards and the translation upwards. With y = 0 and
    // height 512 the result is -(512 - 272) = -240.
    const float ny = -(2.0f * y + (float)(int32_t)((uint32_t)h - 272));
    // Half width over width brings the doubled pixel distance to mesh units: 4.0 * 32 / 512 =
    // 0.25, which is 16 pixels. The y above gives 4.0 * -240 / 512 = -1.875. The third translation
    // component is not written here.
    psp_write_f32(s + TS_TRANSLATION, div_s(psp_read_f32(s + TS_HALF_W) * nx, (float)w));
    psp_write_f32(s + TS_TRANSLATION + 4, div_s(psp_read_f32(s + TS_HALF_H) * ny, (float)h));
    psp_return();
}

// ---- fill one page's palette (leaf); the loop at 0x3C3C takes t0 = the
// page's first entry, t1 = the alpha step, t2 = rgb and t3 = the multiplier i.

void psp_func_00003C18() {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], page = r[PSP_A1] & 0xFF, col = r[PSP_A2] & 0xFFFF;
    const uint32_t palettes = psp_read32(s + TS_PALETTES);
    // Either case would write outside the palette buffer. The page must be below the current page
    // count, since the buffer holds exactly that many palettes.
    if (palettes == 0 || page >= psp_read8(s + TS_PAGE_COUNT)) {
        ts_refuse(TS_REFUSE_PALETTE_PAGE, s, page);
        psp_return();
        return;
    }
    // A palette takes 32 bytes, 16 entries of two bytes, so page 2 starts at +64.
    r[PSP_T0] = palettes + 32 * page;
    // Moves the colour's alpha from bits 12..15 to bits 8..11, one sixteenth of its value.
    // Multiplying by i and keeping the top four bits then gives a ramp that ends at the full alpha
    // when i is 16.
    r[PSP_T1] = (col >> 4) & 0x0F00;
    r[PSP_T2] = col & 0x0FFF;
    r[PSP_T3] = 1;
    psp_func_00003C3C();
}

void psp_func_00003C3C() {
    uint32_t* const r = psp_cpu.gpr;
    // The multiplier runs 1..16; anything else ends the loop at once.
    while (r[PSP_T3] - 1 < 16) {
        // For colour 0xFFFF the step is 0x0F00: i = 1 gives alpha 0, i = 8 gives 0x7800 and so
        // alpha 7, i = 16 gives alpha 15. The first entry is transparent for every colour, and the
        // rgb part is the same in all sixteen.
        psp_write16(r[PSP_T0] + 2 * (r[PSP_T3] - 1), ((r[PSP_T1] * r[PSP_T3]) & 0xF000) | r[PSP_T2]);
        r[PSP_T3] += 1;
        psp_preempt_check();
    }
    psp_return();
}

// ---- set colour of all pages: frame 16, s0 = surface, s1 = colour, s2 = page;
// 0x3C94 is the loop head, 0x3CB4 the exit.

static void psp_body_00003C70(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3C70:
        psp_frame_enter_top(16, 3);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1] & 0xFFFF;
        r[PSP_S2] = 0;
        // The loop runs in this frame and ends through psp_at_00003CB4, which pops it.
        psp_func_00003C94();
        return;
    case 0x3CB4:
        psp_frame_leave_top(16, 3);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

static void psp_body_00003C94(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry != 0x3C94) psp_unresumable_entry(entry);
    // The count is read afresh for each page, and a count of 0 goes straight to the exit. Without
    // a palette buffer each page is refused in turn and the loop still finishes.
    while (r[PSP_S2] < psp_read8(r[PSP_S0] + TS_PAGE_COUNT)) {
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_S2];
        r[PSP_A2] = r[PSP_S1];
        psp_call_fn_at(psp_func_00003C18, 0x3CA0);
        if (psp_cpu.unwind) return;
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    psp_at_00003CB4();
}

void psp_func_00003C70() { psp_body_00003C70(0x3C70); }
void psp_at_00003CB4() { psp_body_00003C70(0x3CB4); }
void psp_func_00003C94() { psp_body_00003C94(0x3C94); }
void psp_at_00003CA0() { psp_body_00003C94(0x3CA0); }

// ---- show flags --------------------------------------------------------------

void psp_func_00003CC0() {
    const uint32_t* r = psp_cpu.gpr;
    // Only the low byte counts, so 256 addresses page 0 and passes the test below, while 8 is
    // refused because its word would lie past the flags.
    const uint32_t page = r[PSP_A1] & 0xFF;
    if (page >= 8) ts_refuse(TS_REFUSE_SHOW_PAGE, r[PSP_A0], page);
    else psp_write32(r[PSP_A0] + TS_SHOW + 4 * page, r[PSP_A2]);
    psp_return();
}

// Frame 16, s0 = surface, s1 = value, s2 = page; the loop (and the epilogue)
// is at 0x3CEC.
void psp_func_00003CD4() {
    uint32_t* const r = psp_cpu.gpr;
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = 0;
    psp_func_00003CEC();
}

static void psp_body_00003CEC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry != 0x3CEC) psp_unresumable_entry(entry);
    // Sets all eight flags whatever the page count, so the index never reaches the refusal in
    // psp_func_00003CC0.
    while (r[PSP_S2] < 8) {
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_S2];
        r[PSP_A2] = r[PSP_S1];
        psp_call_fn_at(psp_func_00003CC0, 0x3CF8);
        if (psp_cpu.unwind) return;
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    psp_frame_leave_top(16, 3);
    psp_return();
}

void psp_func_00003CEC() { psp_body_00003CEC(0x3CEC); }
void psp_at_00003CF8() { psp_body_00003CEC(0x3CF8); }

// ---- set clip rectangle (leaf) -------------------------------------------------

void psp_func_00003D14() {
    const uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_A0] + TS_CLIP + 0, r[PSP_A1]);
    psp_write32(r[PSP_A0] + TS_CLIP + 4, r[PSP_A2]);
    psp_write32(r[PSP_A0] + TS_CLIP + 8, r[PSP_A3]);
    // The fifth argument arrives in t0, following a0..a3.
    psp_write32(r[PSP_A0] + TS_CLIP + 12, r[PSP_T0]);
    psp_return();
}

// ---- allocate and reset: frame 32, s0 = surface, s1 = width, s2 = height,
// s3 = pages; continues at 0x3DFC with the buffers in place.

static void psp_body_00003D28(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& s = r[PSP_S0];
    if (entry != 0x3D28) psp_unresumable_entry(entry);
    psp_frame_enter_top(32, 4);
    s = r[PSP_A0];
    // The arguments come as pages, width, height, an order different from that of the saved
    // registers. The page count is cut to a byte, matching its field, so 256 would become 0.
    r[PSP_S3] = r[PSP_A1] & 0xFF;
    r[PSP_S1] = (uint32_t)(int32_t)(int16_t)r[PSP_A2];
    r[PSP_S2] = (uint32_t)(int32_t)(int16_t)r[PSP_A3];
    psp_write8(s + TS_PAGE_COUNT, r[PSP_S3]);
    psp_write16(s + TS_WIDTH, r[PSP_S1]);
    psp_write16(s + TS_HEIGHT, r[PSP_S2]);
    const uint32_t page_bytes = (uint32_t)((int32_t)(r[PSP_S1] * r[PSP_S2]) / 2);
    psp_write32(s + TS_PAGE_BYTES, page_bytes);
    // Multiplied in 64 bits so that an overflow shows. At 32767 by 32767 a page takes 536838144
    // bytes: eight pages still fit 32 bits, nine do not.
    const uint64_t pixel_bytes = (uint64_t)r[PSP_S3] * page_bytes;
    if (pixel_bytes > 0xFFFFFFFFu) {
        // A wrapped size would buy a buffer smaller than its pages.
        ts_refuse(TS_REFUSE_PIXEL_SIZE, s, r[PSP_S3]);
        // Stands in for the allocator's result, so the store below records that there are no
        // pixels. The palettes are still allocated and the reset still runs.
        r[PSP_V0] = 0;
    } else {
        r[PSP_A0] = HEAP_OBJECT;
        r[PSP_A1] = (uint32_t)pixel_bytes;
        r[PSP_A2] = 16;
        psp_call_addr_at(kHeapAlloc, 0x3D9C);
        if (psp_cpu.unwind) return;
    }
    // A null result is stored like any other, and clear copes with it. An earlier pointer is
    // replaced here, not freed; freeing is the work of psp_func_00003AE8.
    psp_write32(s + TS_PIXELS, r[PSP_V0]);
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = r[PSP_S3] * 32;
    r[PSP_A2] = 16;
    psp_call_addr_at(kHeapAlloc, 0x3DB4);
    if (psp_cpu.unwind) return;
    psp_write32(s + TS_PALETTES, r[PSP_V0]);
    if (r[PSP_V0] == 0) {
        // The reset's palette fills would write from address 0: give the
        // pixels back and keep the surface without buffers, so it is not drawn.
        ts_refuse(TS_REFUSE_NO_PALETTES, s, r[PSP_S3] * 32);
        if (psp_read32(s + TS_PIXELS) != 0) {
            r[PSP_A0] = HEAP_OBJECT;
            r[PSP_A1] = psp_read32(s + TS_PIXELS);
            psp_call_addr_at(kHeapDelete, 0x3D28 + 4 * 3);
            if (psp_cpu.unwind) return;
            psp_write32(s + TS_PIXELS, 0);
        }
        // Leaves before the reset, so TS_STATE is not set to 1: a newly constructed surface stays
        // at 2.
        psp_frame_leave_top(32, 4);
        psp_return();
        return;
    }
    // 512 bytes are 16 vertices of 32 bytes. The mesh has to be taken from the template each time
    // because the reset scales it in place; scaling an already scaled mesh would multiply the
    // sizes together.
    r[PSP_A0] = s + TS_VERTICES;
    r[PSP_A1] = kVertexTemplate;
    r[PSP_A2] = 512;
    psp_call_fn_at(psp_import_000E4840, 0x3DCC);
    if (psp_cpu.unwind) return;
    psp_func_00003DFC();
}

void psp_func_00003D28() { psp_body_00003D28(0x3D28); }
void psp_at_00003D9C() { psp_body_00003D28(0x3D9C); }
void psp_at_00003DB4() { psp_body_00003D28(0x3DB4); }
void psp_at_00003DCC() { psp_body_00003D28(0x3DCC); }

namespace {

// The reset's closing calls: a0 = the surface, a1..t0 as given.
struct ResetCall {
    // Called with the return address in ret; args go to a1, a2, a3 and t0 in that order, and a
    // callee with fewer parameters ignores the rest.
    psp_fn fn;
    uint32_t ret;
    uint32_t args[4];
};

// The colour call needs the palette buffer, which psp_func_00003D28 has secured before the reset
// starts. Colour 0xFFFF gives each page white entries whose alpha equals their index.
const ResetCall k_reset_tail[] = {
    {psp_func_00003C70, 0x3EEC, {0xFFFF, 0, 0, 0}},  // set colour
    {psp_func_00003CD4, 0x3EFC, {1, 0, 0, 0}},       // show every page
    {psp_func_00003A7C, 0x3F10, {0, 0, 0, 0}},       // pen values
    {psp_func_00003D14, 0x3F28, {0, 0, 480, 272}},   // clip rectangle
};

} // namespace

static void psp_body_00003DFC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t s = r[PSP_S0];
    if (entry != 0x3DFC) psp_unresumable_entry(entry);
    const float sx = (float)(int32_t)r[PSP_S1] * kInv64;
    const float sy = (float)(int32_t)r[PSP_S2] * kInv64;
    for (uint32_t v = 0; v < 16; ++v) {
        // The two floats at +20 and +24 of each vertex are its x and y, scaled by width and
        // height; the other fields keep the template's values.
        const uint32_t p = s + TS_VERTICES + 32 * v + 20;
        psp_write_f32(p, psp_read_f32(p) * sx);
        psp_write_f32(p + 4, psp_read_f32(p + 4) * sy);
        psp_preempt_check();
    }
    // Replaces the halves for the constructor's 512 by 512, and must precede the place call below,
    // which divides them by the new width and height.
    psp_write_f32(s + TS_HALF_W, (float)(int32_t)r[PSP_S1] * 0.5f * kInv64);
    psp_write_f32(s + TS_HALF_H, 0.5f * (float)(int32_t)r[PSP_S2] * kInv64);
    psp_call_fn_at(psp_import_000E46A0, 0x3E54);
    if (psp_cpu.unwind) return;

    for (uint32_t off = 0; off < 24; off += 4) psp_write_f32(s + TS_TRANSLATION + off, 0.0f);
    for (uint32_t off = 0; off < 12; off += 4) psp_write_f32(s + TS_SCALE + off, 1.0f);
    psp_write_f32(s + TS_POSITION, 0.0f);
    psp_write_f32(s + TS_POSITION + 4, 0.0f);
    r[PSP_A0] = s;
    psp_call_fn_at(psp_func_00003BA0, 0x3EC4);
    if (psp_cpu.unwind) return;
    // The place call writes x and y only, so the third component is set separately.
    psp_write_f32(s + TS_TRANSLATION + 8, 0.0f);
    r[PSP_A0] = s;
    // Zeroes the new pixel buffer, whose contents are otherwise whatever the heap returned.
    psp_call_fn_at(psp_func_00003A90, 0x3ED0);
    if (psp_cpu.unwind) return;
    psp_write_f32(s + TS_POSITION, 0.0f);
    psp_write_f32(s + TS_POSITION + 4, 0.0f);
    r[PSP_A0] = s;
    // The position is zero again and the size has not changed, so this yields the same translation
    // as the first place call.
    psp_call_fn_at(psp_func_00003BA0, 0x3EE0);
    if (psp_cpu.unwind) return;
    for (const ResetCall& c : k_reset_tail) {
        r[PSP_A0] = s;
        r[PSP_A1] = c.args[0];
        r[PSP_A2] = c.args[1];
        r[PSP_A3] = c.args[2];
        r[PSP_T0] = c.args[3];
        psp_call_fn_at(c.fn, c.ret);
        if (psp_cpu.unwind) return;
    }
    // Written last, so a reset that unwinds partway never marks the surface as ready.
    psp_write32(s + TS_STATE, 1);
    // Pops the frame that psp_func_00003D28 pushed; size and register count must match the ones
    // given there.
    psp_frame_leave_top(32, 4);
    psp_return();
}

void psp_func_00003DFC() { psp_body_00003DFC(0x3DFC); }
// From here down each entry passes an address other than 0x3DFC, so it ends in
// psp_unresumable_entry and does not resume the reset.
void psp_at_00003E54() { psp_body_00003DFC(0x3E54); }
void psp_at_00003EC4() { psp_body_00003DFC(0x3EC4); }
void psp_at_00003ED0() { psp_body_00003DFC(0x3ED0); }
void psp_at_00003EE0() { psp_body_00003DFC(0x3EE0); }
void psp_at_00003EEC() { psp_body_00003DFC(0x3EEC); }
void psp_at_00003EFC() { psp_body_00003DFC(0x3EFC); }
void psp_at_00003F10() { psp_body_00003DFC(0x3F10); }
void psp_at_00003F28() { psp_body_00003DFC(0x3F28); }

// ---- per-frame update -------------------------------------------------------------

void psp_func_00003F44() { psp_return(); }
