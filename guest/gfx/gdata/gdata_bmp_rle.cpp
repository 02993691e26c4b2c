// BMP run-length decoders for 8-bit and 4-bit pictures. State for the whole
// call: s0 = the next stream byte, s1 = the rows, s2 = the step (the next
// row starts at row start - step), s3 = the row start, s4 = the width; a0 =
// x, a1 = the rows done, a2 = the write address; a3 = a run's pixel count,
// t0 = the pixel index within a run, t1 = an encoded run's value. Frame of
// 32 bytes: s0-s4 at +0 to +16, ra at +20.
#include "guest/gfx/gdata/gdata.h"
#include "guest/crt/exports.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 32, kRa = 20;

// The order is the index into Decoder::at, so a new role needs a matching slot in both tables.
// ROLES is the count and also stands for "no role found".
enum Role { SETUP, TOP_DOWN, CLEAR, STARTED, LOOP, DECODE, END_ROW, END_PICTURE, MOVE, ABSOLUTE, ENCODED, ENCODED_PIXELS,
            ENCODED_DONE, ENCODED_CLIPPED, ABSOLUTE_PIXELS, ABSOLUTE_ODD, ABSOLUTE_PAD, ABSOLUTE_CLIPPED, EXIT, ROLES };

struct Decoder {
    // True for two pixels per byte. It changes the row size, pixel packing and padding; the
    // control flow is shared.
    bool nibbles;
    uint32_t at[ROLES];  // entry address of each role, 0 where the decoder has none
};

// Roles: set-up, top-down, clear, after memset, loop test, decode, end of
// row, end of picture, displacement, absolute, encoded, encoded pixels,
// after an encoded run, clipped encoded, absolute pixels, odd absolute
// pixel, padding, clipped absolute, exit.
constexpr Decoder k_rle8 = {false, {0xC9BFC, 0xC9D60, 0xC9C48, 0xC9C50, 0xC9CA0, 0xC9C64, 0xC9CCC, 0xC9CF4, 0xC9CF8,
                                    0xC9D30, 0xC9D10, 0, 0, 0xC9D28, 0xC9D3C, 0, 0, 0xC9D58, 0xC9CAC}};
// The 4-bit decoder fills the four slots that are 0 in the 8-bit one, so it can be entered within
// a run and at the padding step.
constexpr Decoder k_rle4 = {true, {0xC99F4, 0xC9BE8, 0xC9A50, 0xC9A58, 0xC9AA8, 0xC9A6C, 0xC9AD4, 0xC9B08, 0xC9B0C,
                                   0xC9B70, 0xC9B20, 0xC9B44, 0xC9B54, 0xC9B5C, 0xC9B88, 0xC9B9C, 0xC9BAC, 0xC9BE0,
                                   0xC9AB4}};

// Reads at s0 and advances it, so the stream position survives a resume.
uint32_t next_byte() { return psp_read8(r[PSP_S0]++); }

// Destination rows are padded to 16 bytes. Width 17 takes 32 bytes at 8 bits; at 4 bits it is 9
// bytes, padded to 16.
uint32_t row_bytes(const Decoder& d, uint32_t w) {
    if (!d.nibbles) return (w + 15) & ~15u;
    psp_div(w + 1, 2);
    return (psp_cpu.lo + 15) & ~15u;
}

// Pixel value p at column x (a0), through the write address.
void put_pixel(const Decoder& d, uint32_t p) {
    if (!d.nibbles) {
        psp_write8(r[PSP_A2]++, p);
    } else if ((r[PSP_A0] & 1) == 0) {
        // The left pixel of a pair goes in the low nibble, and this write also zeroes the high
        // one.
        psp_write8(r[PSP_A2], p & 0xF);
    } else {
        // ORing works because the high nibble is 0 beforehand, from the even pixel's write or from
        // the initial clear when a displacement lands on an odd column. Pixels 0xA then 0xB give
        // 0xBA.
        psp_write8(r[PSP_A2], psp_read8(r[PSP_A2]) | ((p & 0xF) << 4));
        // Two pixels share a byte, so the address moves on only after the odd one.
        r[PSP_A2] += 1;
    }
    r[PSP_A0] += 1;
}

// Rebuilds the write address from row start and x. In the 4-bit case x = 5 lies in byte 2 of the
// row.
uint32_t write_at(const Decoder& d) {
    if (!d.nibbles) return r[PSP_S3] + r[PSP_A0];
    psp_div(r[PSP_A0], 2);
    return r[PSP_S3] + psp_cpu.lo;
}

// A state machine whose working state sits in guest registers, so it can start at any role in the
// table. Roles hand over by setting role and looping.
void decode(const Decoder& d, uint32_t entry) {
    Role role = ROLES;
    for (uint32_t i = 0; i < ROLES; ++i)
        if (d.at[i] == entry) role = (Role)i;
    if (role == ROLES) psp_unresumable_entry(entry);
    uint32_t c = 0;
    for (;;) {
        switch (role) {
        case SETUP: {
            psp_frame_enter(kFrame, 5, 0, kRa);
            // The arguments move out of a0 to a2 because those registers become x, the row counter
            // and the write address.
            r[PSP_S0] = r[PSP_A1];
            r[PSP_S4] = r[PSP_A2];
            const uint32_t rows = row_bytes(d, r[PSP_S4]);
            if ((int32_t)r[PSP_A3] < 0) {
                role = TOP_DOWN;
                continue;
            }
            // A positive height is bottom-up: decoding starts at the last buffer row. With 4 rows
            // of 16 bytes that is buffer + 48. Height 0 also comes this way, clears nothing and
            // leaves at the first loop test.
            r[PSP_S3] = r[PSP_A0] + (r[PSP_A3] - 1) * rows;
            r[PSP_S1] = r[PSP_A3];
            r[PSP_S2] = rows;
            role = CLEAR;
            continue;
        }
        case TOP_DOWN:
            r[PSP_S3] = r[PSP_A0];
            r[PSP_S1] = 0 - r[PSP_A3];
            // The step is subtracted at each row end, so a negative one makes a top-down picture
            // move forward in memory.
            r[PSP_S2] = 0 - row_bytes(d, r[PSP_S4]);
            role = CLEAR;
            continue;
        case CLEAR: {
            // a0 = the buffer: the first row in the buffer is the last decoded
            // row of a bottom-up picture.
            const uint32_t rows = row_bytes(d, r[PSP_S4]);
            // Works back to the lowest address whichever way the rows run: for 4 rows of 16 bytes,
            // the row start at +48 less 3 * 16 is +0.
            r[PSP_A0] = (int32_t)r[PSP_S2] > 0 ? r[PSP_S3] - (r[PSP_S1] - 1) * rows : r[PSP_S3];
            r[PSP_A1] = 0;
            // The whole buffer is cleared because displacements and early row ends leave pixels
            // unwritten, and 4-bit odd pixels are ORed in.
            r[PSP_A2] = r[PSP_S1] * rows;
            psp_call_addr_at(crt::MEMSET, d.at[STARTED]);
            if (psp_cpu.unwind) return;
            role = STARTED;
            continue;
        }
        case STARTED:
            // x, row count and write address are set only now, since a0-a2 carried the memset
            // arguments.
            r[PSP_A0] = 0;
            r[PSP_A1] = 0;
            r[PSP_A2] = r[PSP_S3];
            role = LOOP;
            continue;
        case LOOP:
            // Reaching the row count ends decoding even if the stream has no end-of-picture code.
            role = (int32_t)r[PSP_A1] < (int32_t)r[PSP_S1] ? DECODE : EXIT;
            psp_preempt_check();
            continue;
        case DECODE:
            c = next_byte();
            // A nonzero first byte is a run length. Its value byte stays unread so that the
            // clipped and unclipped paths can both step past it in one place.
            if (c != 0) {
                r[PSP_A3] = c;
                role = ENCODED;
                continue;
            }
            c = next_byte();
            // After a zero byte, 0 to 2 are control codes and 3 to 255 are a count of literal
            // pixels.
            role = c == 0 ? END_ROW : c == 1 ? END_PICTURE : c == 2 ? MOVE : ABSOLUTE;
            r[PSP_A3] = c;
            continue;
        case END_ROW:
            // The new row start depends only on the old one, so a row that ended short needs no
            // filling.
            r[PSP_S3] -= r[PSP_S2];
            r[PSP_A2] = r[PSP_S3];
            r[PSP_A1] += 1;
            r[PSP_A0] = 0;
            role = LOOP;
            continue;
        case END_PICTURE:
        case EXIT:
            psp_frame_leave(kFrame, 5, 0, kRa);
            psp_return();
            return;
        case MOVE: {
            // Separate declarators are evaluated in order, so dx takes the first byte and dy the
            // second.
            const uint32_t dx = next_byte(), dy = next_byte();
            r[PSP_A0] += dx;
            r[PSP_A1] += dy;
            // Moves dy rows in decoding order, whichever direction that is. x is kept, so the
            // write address must be recomputed from it.
            r[PSP_S3] -= dy * r[PSP_S2];
            r[PSP_A2] = write_at(d);
            role = LOOP;
            continue;
        }
        case ENCODED: {
            // Runs are cut at the right edge: width 10 with x = 7 and a run of 5 writes 3 pixels.
            // The comparison is signed because x can already be past the width after a
            // displacement.
            const int32_t room = (int32_t)(r[PSP_S4] - r[PSP_A0]);
            if ((int32_t)r[PSP_A3] > room) r[PSP_A3] = (uint32_t)room;
            if ((int32_t)r[PSP_A3] <= 0) {
                role = ENCODED_CLIPPED;
                continue;
            }
            r[PSP_T1] = psp_read8(r[PSP_S0]);
            r[PSP_T0] = 0;
            role = ENCODED_PIXELS;
            continue;
        }
        case ENCODED_PIXELS:
            for (; r[PSP_T0] < r[PSP_A3]; ++r[PSP_T0]) {
                const uint32_t v = r[PSP_T1];
                // A 4-bit run alternates the two nibbles by position in the run, not by column:
                // 0xA3 gives A, 3, A, starting with A even on an odd column.
                put_pixel(d, !d.nibbles ? v : (r[PSP_T0] & 1) == 0 ? v >> 4 : v & 0xF);
                psp_preempt_check();
            }
            role = ENCODED_DONE;
            continue;
        case ENCODED_DONE:
        case ENCODED_CLIPPED:
            r[PSP_S0] += 1;  // past the value byte
            role = LOOP;
            continue;
        case ABSOLUTE: {
            const int32_t room = (int32_t)(r[PSP_S4] - r[PSP_A0]);
            if ((int32_t)r[PSP_A3] > room) r[PSP_A3] = (uint32_t)room;
            r[PSP_T0] = 0;
            role = (int32_t)r[PSP_A3] <= 0 ? ABSOLUTE_CLIPPED : ABSOLUTE_PIXELS;
            continue;
        }
        case ABSOLUTE_PIXELS:
            while ((int32_t)r[PSP_T0] < (int32_t)r[PSP_A3]) {
                if (!d.nibbles) {
                    put_pixel(d, next_byte());
                } else if ((r[PSP_T0] & 1) == 0) {
                    // The high nibble comes first, and s0 stays put because the next pixel is in
                    // the same byte.
                    put_pixel(d, psp_read8(r[PSP_S0]) >> 4);
                } else {
                    put_pixel(d, psp_read8(r[PSP_S0]) & 0xF);
                    r[PSP_S0] += 1;
                }
                r[PSP_T0] += 1;
                psp_preempt_check();
            }
            role = ABSOLUTE_PAD;
            continue;
        // No other role leads here; it is an entry point only. It finishes the low nibble of a
        // half-read byte, then rejoins the loop at an even index.
        case ABSOLUTE_ODD:
            put_pixel(d, psp_read8(r[PSP_S0]) & 0xF);
            r[PSP_S0] += 1;
            r[PSP_T0] += 1;
            role = ABSOLUTE_PIXELS;
            continue;
        case ABSOLUTE_PAD:
        case ABSOLUTE_CLIPPED: {
            const int32_t n = (int32_t)r[PSP_A3];
            if (!d.nibbles) {
                // Literal data is padded to an even number of bytes: an uncut run of 3 pixels
                // skips one more byte.
                r[PSP_S0] += (uint32_t)n & 1;
            } else {
                psp_div((uint32_t)(n + 1), 2);
                // The first term steps past a half-used last byte, the second adds the padding. An
                // uncut run of 5 has advanced 2 bytes; 1 for the half byte and 1 because 3 bytes
                // is odd bring it to 4.
                r[PSP_S0] += ((uint32_t)n & 1) + (psp_cpu.lo & 1);
            }
            role = LOOP;
            continue;
        }
        case ROLES: psp_unresumable_entry(entry);
        }
    }
}

} // namespace

static void psp_body_000C9BFC(uint32_t e) { decode(k_rle8, e); }
static void psp_body_000C9C48(uint32_t e) { decode(k_rle8, e); }
static void psp_body_000C9C64(uint32_t e) { decode(k_rle8, e); }
void psp_func_000C9BFC() { psp_body_000C9BFC(0xC9BFC); }
void psp_at_000C9D60() { psp_body_000C9BFC(0xC9D60); }
void psp_func_000C9C48() { psp_body_000C9C48(0xC9C48); }
void psp_at_000C9C50() { psp_body_000C9C48(0xC9C50); }
void psp_func_000C9C64() { psp_body_000C9C64(0xC9C64); }
void psp_at_000C9CCC() { psp_body_000C9C64(0xC9CCC); }
void psp_at_000C9CF4() { psp_body_000C9C64(0xC9CF4); }
void psp_at_000C9CF8() { psp_body_000C9C64(0xC9CF8); }
void psp_at_000C9D30() { psp_body_000C9C64(0xC9D30); }
void psp_func_000C9CA0() { decode(k_rle8, 0xC9CA0); }
void psp_func_000C9CAC() { decode(k_rle8, 0xC9CAC); }
// 0xC9CB0 has no slot in the table and would be rejected, so it is mapped to the exit role.
void psp_func_000C9CB0() { decode(k_rle8, 0xC9CAC); }
void psp_func_000C9D10() { decode(k_rle8, 0xC9D10); }
void psp_func_000C9D28() { decode(k_rle8, 0xC9D28); }
void psp_func_000C9D3C() { decode(k_rle8, 0xC9D3C); }
void psp_func_000C9D58() { decode(k_rle8, 0xC9D58); }

static void psp_body_000C99F4(uint32_t e) { decode(k_rle4, e); }
static void psp_body_000C9A50(uint32_t e) { decode(k_rle4, e); }
static void psp_body_000C9A6C(uint32_t e) { decode(k_rle4, e); }
static void psp_body_000C9AA8(uint32_t e) { decode(k_rle4, e); }
static void psp_body_000C9B20(uint32_t e) { decode(k_rle4, e); }
static void psp_body_000C9B88(uint32_t e) { decode(k_rle4, e); }
static void psp_body_000C9B9C(uint32_t e) { decode(k_rle4, e); }
void psp_func_000C99F4() { psp_body_000C99F4(0xC99F4); }
void psp_at_000C9BE8() { psp_body_000C99F4(0xC9BE8); }
void psp_func_000C9A50() { psp_body_000C9A50(0xC9A50); }
void psp_at_000C9A58() { psp_body_000C9A50(0xC9A58); }
void psp_func_000C9A6C() { psp_body_000C9A6C(0xC9A6C); }
void psp_at_000C9AD4() { psp_body_000C9A6C(0xC9AD4); }
void psp_at_000C9B08() { psp_body_000C9A6C(0xC9B08); }
void psp_at_000C9B0C() { psp_body_000C9A6C(0xC9B0C); }
void psp_at_000C9B70() { psp_body_000C9A6C(0xC9B70); }
void psp_func_000C9AA8() { psp_body_000C9AA8(0xC9AA8); }
void psp_func_000C9AB4() { decode(k_rle4, 0xC9AB4); }
void psp_func_000C9AB8() { decode(k_rle4, 0xC9AB4); }
void psp_func_000C9B20() { psp_body_000C9B20(0xC9B20); }
void psp_at_000C9B5C() { psp_body_000C9B20(0xC9B5C); }
void psp_func_000C9B44() { decode(k_rle4, 0xC9B44); }
void psp_func_000C9B54() { decode(k_rle4, 0xC9B54); }
// Mapped to the start of the absolute role. The pixel index restarts at 0, and clipping the same
// count at the same x again changes nothing.
void psp_func_000C9B78() { decode(k_rle4, 0xC9B70); }
void psp_at_000C9BE0() { decode(k_rle4, 0xC9BE0); }
void psp_func_000C9B88() { psp_body_000C9B88(0xC9B88); }
// Continues at the padding role, as the table knows no 0xC9BCC.
void psp_at_000C9BCC() { psp_body_000C9B88(0xC9BAC); }
void psp_func_000C9B9C() { psp_body_000C9B9C(0xC9B9C); }
void psp_func_000C9BAC() { decode(k_rle4, 0xC9BAC); }
