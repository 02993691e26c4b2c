// BMP row converters (raw rows of 4, 8, 16, 24 and 32 bits into GE rows,
// top row first on strides of 16 bytes), the header reader and its two
// field readers.
//
// Every converter runs one shape: a2 = the width, a3 = the stored height;
// t1 = the source row, t2 = the destination row, t3 = the rows left, t4 =
// the destination step, t5 = the source stride, t6 = the pixels of a row
// left, t7 and t8 = the source and destination pointers within a row; t0
// is the 32-bit converter's alpha.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

// Names the source layout. The 16-bit kinds differ in green width and in whether the top bit is
// alpha.
enum Kind { NIBBLES, BYTES, X1555, R565, BGR24, BGRA32 };

struct Converter {
    Kind kind;
    // The addresses at which a conversion can be entered, named for the step that starts there;
    // ret means nothing is left but to return.
    uint32_t start, top_down, row_test, row_head, pixels, row_step, ret;
};

// The wrappers below pick rows by number, so the order here must stay in step with them.
constexpr Converter k_conv[6] = {
    {NIBBLES, 0xC964C, 0xC96D8, 0xC9680, 0xC968C, 0xC969C, 0xC96C0, 0xC96D0},
    {BYTES, 0xC96E8, 0xC9758, 0xC970C, 0xC9718, 0xC9728, 0xC9740, 0xC9750},
    {X1555, 0xC9768, 0xC9804, 0xC9790, 0xC97A4, 0xC97B8, 0xC97EC, 0xC97FC},
    {R565, 0xC9814, 0xC98A8, 0xC983C, 0xC9850, 0xC9860, 0xC9890, 0xC98A0},
    {BGR24, 0xC98B8, 0xC994C, 0xC98E8, 0xC98F4, 0xC9908, 0xC9934, 0xC9944},
    {BGRA32, 0xC995C, 0xC99E4, 0xC997C, 0xC9988, 0xC9998, 0xC99CC, 0xC99DC},
};

// Units per row (pixels, or bytes for 4 bits), source stride, destination stride.
void strides(Kind k, uint32_t w, uint32_t* units, uint32_t* src, uint32_t* dst) {
    // Source rows are padded to 4 bytes as BMP requires, destination rows to 16. The results go
    // out through the pointers.
    switch (k) {
    case NIBBLES:
        // Here a unit is a byte holding two pixels: width 5 gives 3 units, a source stride of 4
        // and a destination stride of 16.
        psp_div(w + 1, 2);
        *units = psp_cpu.lo;
        *src = (*units + 3) & ~3u;
        *dst = (*units + 15) & ~15u;
        return;
    case BYTES: *units = w; *src = (w + 3) & ~3u; *dst = (w + 15) & ~15u; return;
    case X1555:
    // Rounding is done in pixels and then doubled: width 5 gives 12 source bytes and 16
    // destination bytes.
    case R565: *units = w; *src = 2 * ((w + 1) & ~1u); *dst = 2 * ((w + 7) & ~7u); return;
    // Adding 12 rather than 15 is enough, since 4 * w is already a multiple of 4. Width 5 gives a
    // source stride of 16 and a destination stride of 32.
    case BGR24: *units = w; *src = (3 * w + 3) & ~3u; *dst = (4 * w + 12) & ~15u; return;
    case BGRA32: *units = w; *src = 4 * w; *dst = (4 * w + 12) & ~15u; return;
    }
}

// One unit from t7 to t8, both advanced.
void unit(Kind k) {
    const uint32_t s = r[PSP_T7], d = r[PSP_T8];
    switch (k) {
    case NIBBLES: {
        const uint32_t b = psp_read8(s);
        // BMP keeps the left pixel in the high nibble and the destination in the low one, so the
        // halves swap: 0xA3 becomes 0x3A. The run-length decoder packs pixels the same way.
        psp_write8(d, ((b & 0x0F) << 4) | (b >> 4));
        r[PSP_T7] += 1;
        r[PSP_T8] += 1;
        return;
    }
    case BYTES:
        psp_write8(d, psp_read8(s));
        r[PSP_T7] += 1;
        r[PSP_T8] += 1;
        return;
    case X1555: {
        const uint32_t v = psp_read16(s);
        // Swaps the outer 5-bit channels, leaves green in place and forces the top bit on: 0x7C00
        // becomes 0x801F.
        psp_write16(d, ((v & 0x1F) << 10) | ((v >> 10) & 0x1F) | (v & 0x3E0) | 0x8000);
        r[PSP_T7] += 2;
        r[PSP_T8] += 2;
        return;
    }
    case R565: {
        const uint32_t v = psp_read16(s);
        // Swaps the 5-bit ends around the 6-bit green: 0xF800 becomes 0x001F. There is no alpha
        // bit to set.
        psp_write16(d, ((v << 11) & 0xF800) | (v & 0x7E0) | (v >> 11));
        r[PSP_T7] += 2;
        r[PSP_T8] += 2;
        return;
    }
    case BGR24:
        // The file stores blue first and the destination red first, so the outer bytes trade
        // places. The missing alpha becomes 0xFF.
        psp_write8(d, psp_read8(s + 2));
        psp_write8(d + 1, psp_read8(s + 1));
        psp_write8(d + 2, psp_read8(s));
        psp_write8(d + 3, 0xFF);
        r[PSP_T7] += 3;
        r[PSP_T8] += 4;
        return;
    case BGRA32:
        psp_write8(d, psp_read8(s + 2));
        psp_write8(d + 1, psp_read8(s + 1));
        psp_write8(d + 2, psp_read8(s));
        // t0 = 0xFF forces an opaque pixel, as the palette conversion does; t0 = 0 keeps the
        // stored byte.
        psp_write8(d + 3, psp_read8(s + 3) | r[PSP_T0]);
        r[PSP_T7] += 4;
        r[PSP_T8] += 4;
        return;
    }
}

// Walks the steps by address, like the depth arms: each block runs if entry names it, then names
// the next. Rows and pixels left are in registers, so an entry in mid-row carries on from there.
void convert(const Converter& c, uint32_t entry) {
    uint32_t units = 0, src = 0, dst = 0;
    // Worked out on each entry from the width, so a2 must stay unchanged throughout a conversion.
    strides(c.kind, r[PSP_A2], &units, &src, &dst);
    if (entry == c.start) {
        const int32_t h = (int32_t)r[PSP_A3];
        // A height of 0 returns without touching the destination.
        if (h == 0) entry = c.ret;
        else if (h < 0) entry = c.top_down;
        else {
            // Bottom-up source: the first stored row goes to the last destination row. With height
            // 3 and a stride of 32 the rows land at +64, +32 and +0.
            r[PSP_T2] = r[PSP_A0] + ((uint32_t)h - 1) * dst;
            r[PSP_T4] = 0 - dst;
            r[PSP_T3] = (uint32_t)h;
            r[PSP_T1] = r[PSP_A1];
            entry = c.row_test;
        }
    }
    if (entry == c.top_down) {
        // A negative height means the file is already top row first, so both sides advance
        // together and the row count is the negated height.
        r[PSP_T2] = r[PSP_A0];
        r[PSP_T4] = dst;
        r[PSP_T3] = 0 - r[PSP_A3];
        r[PSP_T1] = r[PSP_A1];
        entry = c.row_test;
    }
    // A width or row count of zero or less ends here, before anything is read.
    if (entry == c.row_test) entry = ((int32_t)r[PSP_T3] <= 0 || (int32_t)units <= 0) ? c.ret : c.row_head;
    while (entry != c.ret) {
        if (entry == c.row_head) {
            // The row pointers are copied so that t1 and t2 keep the row starts, from which the
            // next row is found.
            r[PSP_T7] = r[PSP_T1];
            r[PSP_T8] = r[PSP_T2];
            r[PSP_T6] = units;
            entry = c.pixels;
        }
        if (entry == c.pixels) {
            while ((int32_t)r[PSP_T6] > 0) {
                unit(c.kind);
                r[PSP_T6] -= 1;
                psp_preempt_check();
            }
            entry = c.row_step;
        }
        if (entry == c.row_step) {
            // Stepping by the stride from the row start skips the padding, which t7 never crosses.
            r[PSP_T1] += src;
            r[PSP_T2] += r[PSP_T4];
            r[PSP_T3] -= 1;
            entry = (int32_t)r[PSP_T3] > 0 ? c.row_head : c.ret;
            psp_preempt_check();
        }
    }
    // The converters push no frame and save no registers, so returning is all that is left.
    psp_return();
}

// Header record fields in file order: offset in the record, 2 or 4 bytes.
struct Field {
    uint32_t offset, width, ret;
};
// The widths add up to the 54 bytes of the file header, but the record is longer: the second field
// is 2 bytes in the file's terms and offset 4 in the record, which keeps the 4-byte fields
// aligned.
constexpr Field k_fields[16] = {
    {0, 2, 0xC9508},  {4, 4, 0xC9514},  {8, 2, 0xC9520},  {10, 2, 0xC952C}, {12, 4, 0xC9538}, {16, 4, 0xC9544},
    {20, 4, 0xC9550}, {24, 4, 0xC955C}, {28, 2, 0xC9568}, {30, 2, 0xC9574}, {32, 4, 0xC9580}, {36, 4, 0xC958C},
    {40, 4, 0xC9598}, {44, 4, 0xC95A4}, {48, 4, 0xC95B0}, {52, 4, 0xC95C0},
};

} // namespace

static void psp_body_000C964C(uint32_t e) { convert(k_conv[0], e); }
void psp_func_000C964C() { psp_body_000C964C(0x0C964C); }
void psp_at_000C96D8() { psp_body_000C964C(0x0C96D8); }
void psp_func_000C9680() { psp_body_000C964C(0x0C9680); }
void psp_func_000C968C() { psp_body_000C964C(0x0C968C); }
void psp_func_000C969C() { psp_body_000C964C(0x0C969C); }
void psp_func_000C96C0() { psp_body_000C964C(0x0C96C0); }
void psp_func_000C96D0() { psp_body_000C964C(0x0C96D0); }
static void psp_body_000C96E8(uint32_t e) { convert(k_conv[1], e); }
void psp_func_000C96E8() { psp_body_000C96E8(0x0C96E8); }
void psp_at_000C9758() { psp_body_000C96E8(0x0C9758); }
void psp_func_000C970C() { psp_body_000C96E8(0x0C970C); }
void psp_func_000C9718() { psp_body_000C96E8(0x0C9718); }
void psp_func_000C9728() { psp_body_000C96E8(0x0C9728); }
void psp_func_000C9740() { psp_body_000C96E8(0x0C9740); }
void psp_func_000C9750() { psp_body_000C96E8(0x0C9750); }
static void psp_body_000C9768(uint32_t e) { convert(k_conv[2], e); }
void psp_func_000C9768() { psp_body_000C9768(0x0C9768); }
void psp_at_000C9804() { psp_body_000C9768(0x0C9804); }
void psp_func_000C9790() { psp_body_000C9768(0x0C9790); }
void psp_func_000C97A4() { psp_body_000C9768(0x0C97A4); }
void psp_func_000C97B8() { psp_body_000C9768(0x0C97B8); }
void psp_func_000C97EC() { psp_body_000C9768(0x0C97EC); }
void psp_func_000C97FC() { psp_body_000C9768(0x0C97FC); }
static void psp_body_000C9814(uint32_t e) { convert(k_conv[3], e); }
void psp_func_000C9814() { psp_body_000C9814(0x0C9814); }
void psp_at_000C98A8() { psp_body_000C9814(0x0C98A8); }
void psp_func_000C983C() { psp_body_000C9814(0x0C983C); }
void psp_func_000C9850() { psp_body_000C9814(0x0C9850); }
void psp_func_000C9860() { psp_body_000C9814(0x0C9860); }
void psp_func_000C9890() { psp_body_000C9814(0x0C9890); }
void psp_func_000C98A0() { psp_body_000C9814(0x0C98A0); }
static void psp_body_000C98B8(uint32_t e) { convert(k_conv[4], e); }
void psp_func_000C98B8() { psp_body_000C98B8(0x0C98B8); }
void psp_at_000C994C() { psp_body_000C98B8(0x0C994C); }
void psp_func_000C98E8() { psp_body_000C98B8(0x0C98E8); }
void psp_func_000C98F4() { psp_body_000C98B8(0x0C98F4); }
void psp_func_000C9908() { psp_body_000C98B8(0x0C9908); }
void psp_func_000C9934() { psp_body_000C98B8(0x0C9934); }
void psp_func_000C9944() { psp_body_000C98B8(0x0C9944); }
static void psp_body_000C995C(uint32_t e) { convert(k_conv[5], e); }
void psp_func_000C995C() { psp_body_000C995C(0x0C995C); }
void psp_at_000C99E4() { psp_body_000C995C(0x0C99E4); }
void psp_func_000C997C() { psp_body_000C995C(0x0C997C); }
void psp_func_000C9988() { psp_body_000C995C(0x0C9988); }
void psp_func_000C9998() { psp_body_000C995C(0x0C9998); }
void psp_func_000C99CC() { psp_body_000C995C(0x0C99CC); }
void psp_func_000C99DC() { psp_body_000C995C(0x0C99DC); }

// ---- header reader: a0 file, a1 record; v0 = file + 54 -------------------------
// Frame of 16 bytes: s0 at +0 (the record), ra at +4. Each return point
// goes on with the next field, a0 = the reader's result.

static void psp_body_000C94F4(uint32_t entry) {
    // The index of the next field to read. It is not kept in a register, so a resumed call
    // recovers it from its return address.
    uint32_t i = 0;
    if (entry == 0xC94F4) {
        psp_frame_enter(16, 1, 0, 4);
        // The record address needs a saved register because a1 is set anew for each field.
        r[PSP_S0] = r[PSP_A1];
    } else {
        while (i < 16 && k_fields[i].ret != entry) ++i;
        if (i == 16) psp_unresumable_entry(entry);
        // The field reader returned the address of the byte after its field, which is where the
        // next one starts. The field that just returned is done, so the index moves past it.
        r[PSP_A0] = r[PSP_V0];
        ++i;
    }
    for (; i < 16; ++i) {
        r[PSP_A1] = r[PSP_S0] + k_fields[i].offset;
        // Each call has its own return address, which is what makes the lookup above possible.
        psp_call_fn_at(k_fields[i].width == 2 ? psp_func_000C95D0 : psp_func_000C9600, k_fields[i].ret);
        if (psp_cpu.unwind) return;
        r[PSP_A0] = r[PSP_V0];
    }
    // v0 still holds the last reader's result, the address just past the 54 header bytes, and
    // becomes this function's result.
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000C94F4() { psp_body_000C94F4(0xC94F4); }
void psp_at_000C9508() { psp_body_000C94F4(0x0C9508); }
void psp_at_000C9514() { psp_body_000C94F4(0x0C9514); }
void psp_at_000C9520() { psp_body_000C94F4(0x0C9520); }
void psp_at_000C952C() { psp_body_000C94F4(0x0C952C); }
void psp_at_000C9538() { psp_body_000C94F4(0x0C9538); }
void psp_at_000C9544() { psp_body_000C94F4(0x0C9544); }
void psp_at_000C9550() { psp_body_000C94F4(0x0C9550); }
void psp_at_000C955C() { psp_body_000C94F4(0x0C955C); }
void psp_at_000C9568() { psp_body_000C94F4(0x0C9568); }
void psp_at_000C9574() { psp_body_000C94F4(0x0C9574); }
void psp_at_000C9580() { psp_body_000C94F4(0x0C9580); }
void psp_at_000C958C() { psp_body_000C94F4(0x0C958C); }
void psp_at_000C9598() { psp_body_000C94F4(0x0C9598); }
void psp_at_000C95A4() { psp_body_000C94F4(0x0C95A4); }
void psp_at_000C95B0() { psp_body_000C94F4(0x0C95B0); }
void psp_at_000C95C0() { psp_body_000C94F4(0x0C95C0); }

// ---- field readers: a0 source, a1 destination; t0 the value at the store --------

static void psp_body_000C95D0(uint32_t entry) {
    // Assembled low byte first from single bytes, so the source may be at any address: 0x42, 0x4D
    // gives 0x4D42. An entry at 0xC95F8 skips the load and expects the value in t0 already.
    if (entry == 0xC95D0) r[PSP_T0] = psp_read8(r[PSP_A0]) | (psp_read8(r[PSP_A0] + 1) << 8);
    psp_write16(r[PSP_A1], r[PSP_T0]);
    psp_func_000C95F0();
}
void psp_func_000C95D0() { psp_body_000C95D0(0xC95D0); }
void psp_at_000C95F8() { psp_body_000C95D0(0xC95F8); }
// Returns the advanced source address, which the header reader feeds into the next field.
void psp_func_000C95F0() {
    r[PSP_V0] = r[PSP_A0] + 2;
    psp_return();
}

static void psp_body_000C9600(uint32_t entry) {
    if (entry == 0xC9600) {
        const uint32_t a = r[PSP_A0];
        // Read by bytes because the 4-byte header fields are not 4-byte aligned in the file; the
        // first one is at offset 2. The bytes 36 04 00 00 in hexadecimal give 0x436, or 1078.
        r[PSP_T0] = psp_read8(a) | psp_read8(a + 1) << 8 | psp_read8(a + 2) << 16 | psp_read8(a + 3) << 24;
    } else {
        // The other entry, 0xC9644, fetches the word in one read and then joins the same store.
        r[PSP_T0] = psp_read32(r[PSP_A0]);
    }
    psp_func_000C9638();
}
void psp_func_000C9600() { psp_body_000C9600(0xC9600); }
void psp_at_000C9644() { psp_body_000C9600(0xC9644); }
// Store and advance are shared by both ways of loading t0; a1 is the field's slot in the record.
void psp_func_000C9638() {
    psp_write32(r[PSP_A1], r[PSP_T0]);
    r[PSP_V0] = r[PSP_A0] + 4;
    psp_return();
}
