// The TGA loader: colour-mapped and true-colour pictures, raw or run-length,
// into an image (and palette) of the object. Frame of 96 bytes: the header
// record at +0, the source bytes per pixel at +32, the destination bytes per
// pixel at +36, the height at +40, s0-s7 at +48 to +76, fp at +80, ra at +84.
// The decode keeps s2 = the write address, s5 = the source, s6 = the width,
// s7 = the row step; raw rows s0 = rows left, s1 = the source row bytes; the
// run-length loop s3 = repeat, s1 = pixels left in the packet, s4 = x, fp =
// rows completed, s0 = the span.
#include "guest/gfx/gdata/gdata.h"

namespace {

// The register array carries the loader's state between functions. A body returns at once when
// psp_cpu.unwind is set after a call, and the psp_at_ functions enter bodies in the middle, so a
// value needed after a call must sit in a register or in the guest frame, not in a C++ local.
uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 96, kSave = 48, kFpAt = 80, kRa = 84;
// Offsets into the record that 0xCA0F0 fills at the stack pointer, not into the file, where the
// fields are packed without gaps.
constexpr uint32_t kIdLength = 0, kMapType = 1, kType = 2, kMapCount = 6, kMapBits = 8, kWidth = 14, kHeight = 16;
constexpr uint32_t kBits = 18, kDescriptor = 19;
constexpr uint32_t kSrcBpp = 32, kDstBpp = 36, kRows = 40;

// These three read relative to the current stack pointer, so they give header and frame values
// only while the loader's own frame is the top one.
uint32_t f8(uint32_t off) { return psp_read8(r[PSP_SP] + off); }
uint32_t f16(uint32_t off) { return psp_read16(r[PSP_SP] + off); }
uint32_t f32(uint32_t off) { return psp_read32(r[PSP_SP] + off); }

// Takes the common exit with result 0. It pops the loader's frame, so it may be used only after
// that frame has been entered, and the caller must return straight afterwards.
void fail() {
    r[PSP_V1] = 0;
    psp_func_000C9F20();
}

// Bytes per pixel in the file, bytes per pixel in the image, and the format number given to the
// image creation.
struct Depth {
    uint32_t src, dst, format;
};
// Rounds the depth up to the next supported pixel size. A 24-bit pixel grows from 3 to 4 bytes
// because the converter adds an alpha byte, so it shares format 3 with 32-bit pixels; 15 bits
// count as 16.
Depth depth_of(uint32_t bits) {
    if (bits <= 8) return {1, 1, 5};
    if (bits <= 16) return {2, 2, 1};
    if (bits <= 24) return {3, 4, 3};
    return {4, 4, 3};
}

// Span converter call: a0 = write, a1 = source, a2 = n, a3 = source bytes
// per pixel, t0 = repeat.
void span(uint32_t n, uint32_t repeat, uint32_t ret) {
    r[PSP_A0] = r[PSP_S2];
    r[PSP_A1] = r[PSP_S5];
    r[PSP_A2] = n;
    r[PSP_A3] = f32(kSrcBpp);
    r[PSP_T0] = repeat;
    psp_call_fn_at(psp_func_000CA1E4, ret);
}

} // namespace

// ---- loader: a0 object, a1 file -------------------------------------------------------

static void psp_body_000C9D74(uint32_t entry) {
    switch (entry) {
    case 0xC9D74: break;
    case 0xC9DB8: goto reset;
    case 0xC9DC4: goto header_read;
    case 0xCA010: goto palette;
    case 0xCA02C: goto palette_made;
    case 0xCA03C: goto palette_storage;
    case 0xCA0A8: goto three_bytes;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kFrame, 8, kSave, kRa);
    // The run-length loop counts rows in fp, so the caller's value is stored apart from s0-s7 and
    // put back at 0xC9F20.
    psp_write32(r[PSP_SP] + kFpAt, r[PSP_FP]);
    // Result for a null object. The frame is already in place at this point because the exit at
    // 0xC9F20 pops it.
    r[PSP_V1] = 0;
    if (r[PSP_A0] == 0) {
        psp_func_000C9F20();
        return;
    }
    // Object and file move to saved registers because the calls below reuse a0 and a1.
    r[PSP_S1] = r[PSP_A0];
    r[PSP_S2] = r[PSP_A1];
    psp_call_fn_at(psp_func_000C72D0, 0xC9DB8);
    if (psp_cpu.unwind) return;
reset:
    r[PSP_A0] = r[PSP_S2];
    r[PSP_A1] = r[PSP_SP];
    psp_call_fn_at(psp_func_000CA0F0, 0xC9DC4);
    if (psp_cpu.unwind) return;
header_read:
    // The header reader returns the address after the header and the identification field: the
    // colour map if there is one, otherwise the first pixel.
    r[PSP_S0] = r[PSP_V0];
    // Masking with 0xF7 drops bit 3, the run-length flag, so types 1, 2, 9 and 10 pass. For
    // example 10 is 0x0A and becomes 2, while type 3 stays 3 and is refused.
    if ((f8(kType) & 0xF7) != 1 && (f8(kType) & 0xF7) != 2) {
        fail();
        return;
    }
    // The test is on the map flag and not on the picture type, so a true-colour file that carries
    // a map has it converted as well, which also moves s0 past it to the pixels.
    if (f8(kMapType) == 0) {
        psp_func_000C9DEC();
        return;
    }
palette:
    r[PSP_A0] = r[PSP_S1];
    // Format 3 holds four bytes per entry, the size both map converters write.
    r[PSP_A1] = 3;
    r[PSP_A2] = f16(kMapCount);
    r[PSP_A3] = 1;
    r[PSP_T0] = 1;
    r[PSP_T1] = 0;
    psp_call_fn_at(psp_func_000CACD8, 0xCA02C);
    if (psp_cpu.unwind) return;
palette_made:
    // Asks for level 0 of frame 0 of the palette. The lookup gives 0 when the object has no
    // palette block, and the test below turns that into a failed load.
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    psp_call_fn_at(psp_func_000C76FC, 0xCA03C);
    if (psp_cpu.unwind) return;
palette_storage:
    if (r[PSP_V0] == 0) {
        fail();
        return;
    }
    // Both converters take these three registers and leave a3 just past the last map entry.
    r[PSP_A2] = f16(kMapCount);
    r[PSP_A3] = r[PSP_S0];
    r[PSP_T0] = r[PSP_V0];
    if (f8(kMapBits) != 24) {
        psp_func_000CA064();
        return;
    }
three_bytes:
    // The opaque alpha byte, which the 3-byte converter ORs into each entry.
    r[PSP_A1] = 0xFF000000;
    psp_func_000CA0B4();
}
void psp_func_000C9D74() { psp_body_000C9D74(0xC9D74); }
void psp_at_000C9DB8() { psp_body_000C9D74(0xC9DB8); }
void psp_at_000C9DC4() { psp_body_000C9D74(0xC9DC4); }
void psp_at_000CA010() { psp_body_000C9D74(0xCA010); }
void psp_at_000CA02C() { psp_body_000C9D74(0xCA02C); }
void psp_at_000CA03C() { psp_body_000C9D74(0xCA03C); }
void psp_at_000CA0A8() { psp_body_000C9D74(0xCA0A8); }

// ---- colour-map converters: a2 count, a3 source, t0 palette ---------------------------
// 16-bit entries are read as 4-byte entries too, as the game does.

void psp_func_000CA064() {
    for (uint32_t i = 0; i < r[PSP_A2]; ++i) {
        const uint32_t s = r[PSP_A3], d = r[PSP_T0];
        psp_write8(d, psp_read8(s + 2));
        psp_write8(d + 1, psp_read8(s + 1));
        psp_write8(d + 2, psp_read8(s));
        psp_write8(d + 3, psp_read8(s + 3));
        r[PSP_A3] += 4;
        r[PSP_T0] += 4;
        psp_preempt_check();
    }
    psp_func_000CA0A0();
}
// Builds each entry as one word from three bytes: source bytes 10 20 30 (hex) with a1 = 0xFF000000
// give 0xFF102030, stored little-endian as 30 20 10 FF.
void psp_func_000CA0B4() {
    for (uint32_t i = 0; i < r[PSP_A2]; ++i) {
        const uint32_t s = r[PSP_A3];
        psp_write32(r[PSP_T0], psp_read8(s + 2) | psp_read8(s + 1) << 8 | psp_read8(s) << 16 | r[PSP_A1]);
        r[PSP_A3] += 3;
        r[PSP_T0] += 4;
        psp_preempt_check();
    }
    psp_func_000CA0A0();
}
// The pixels follow the map directly, so the advanced source pointer becomes the s0 that the
// decode expects.
void psp_func_000CA0A0() {
    r[PSP_S0] = r[PSP_A3];
    psp_func_000C9DEC();
}

// ---- image decode: s0 the first pixel byte, s1 the object ----------------------------------
// 0xC9E40: the image creation; 0xC9ED0: the choice of loop; 0xC9F54: the
// run-length loop's start.

static void psp_body_000C9DEC(uint32_t entry) {
    Depth dp{};
    uint32_t d = 0;
    switch (entry) {
    case 0xC9DEC: break;
    case 0xC9E40: goto create;
    case 0xC9E68: goto created;
    case 0xC9E78: goto stored;
    case 0xC9ED0: goto choose;
    case 0xC9F54: goto run_length;
    default: psp_unresumable_entry(entry);
    }
    dp = depth_of(f8(kBits));
    // The sizes go into the frame because the span calls and the run-length steps read them again
    // after possible resumes.
    psp_write32(r[PSP_SP] + kSrcBpp, dp.src);
    psp_write32(r[PSP_SP] + kDstBpp, dp.dst);
    psp_write32(r[PSP_SP] + kRows, f16(kHeight));
create:
    r[PSP_A0] = r[PSP_S1];
    // Worked out again from the header instead of taken from dp, which is still zero when the body
    // is entered at 0xC9E40.
    r[PSP_A1] = depth_of(f8(kBits)).format;
    r[PSP_A2] = f16(kWidth);
    r[PSP_A3] = f16(kHeight);
    r[PSP_T0] = 1;
    r[PSP_T1] = 1;
    r[PSP_T2] = 0;
    psp_call_fn_at(psp_func_000CA994, 0xC9E68);
    if (psp_cpu.unwind) return;
created:
    // Level 0 of frame 0 of the new image is the write target; 0 means there is no image block to
    // write to.
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    psp_call_fn_at(psp_func_000C7684, 0xC9E78);
    if (psp_cpu.unwind) return;
stored:
    if (r[PSP_V0] == 0) {
        fail();
        return;
    }
    // Image rows are padded to a multiple of 16 bytes while file rows are packed. A 24-bit picture
    // 10 pixels wide has d = (40 + 15) & ~15 = 48 and s1 = 30. From here on s1 no longer holds the
    // object.
    r[PSP_S6] = f16(kWidth);
    d = (f32(kDstBpp) * r[PSP_S6] + 15) & ~15u;
    r[PSP_S1] = f32(kSrcBpp) * r[PSP_S6];
    r[PSP_S5] = r[PSP_S0];
    // Descriptor bit 5 marks rows stored from top to bottom. Without it the file begins with the
    // bottom row, so writing starts at the last row and steps backwards: with 4 rows of 48 bytes
    // the rows go to offsets 144, 96, 48 and 0.
    if (f8(kDescriptor) & 0x20) {
        r[PSP_S2] = r[PSP_V0];
        r[PSP_S7] = d;
    } else {
        r[PSP_S2] = r[PSP_V0] + (f32(kRows) - 1) * d;
        r[PSP_S7] = 0 - d;
    }
choose:
    // Bit 3 of the type selects run-length data. s5 already holds the source address, so s0 is
    // free to become the row counter.
    if ((f8(kType) & 8) == 0) {
        r[PSP_S0] = f32(kRows);
        psp_func_000C9EEC();
        return;
    }
run_length:
    // Both loop counters start at zero here; the packet state in s0, s1 and s3 is set by the loop
    // before it is read.
    r[PSP_S4] = 0;
    r[PSP_FP] = 0;
    psp_func_000C9F60();
}
void psp_func_000C9DEC() { psp_body_000C9DEC(0xC9DEC); }
void psp_at_000C9E40() { psp_body_000C9DEC(0xC9E40); }
void psp_at_000C9E68() { psp_body_000C9DEC(0xC9E68); }
void psp_at_000C9E78() { psp_body_000C9DEC(0xC9E78); }
void psp_at_000C9ED0() { psp_body_000C9DEC(0xC9ED0); }
void psp_at_000C9F54() { psp_body_000C9DEC(0xC9F54); }

// Raw rows: s0 rows left.
static void psp_body_000C9EEC(uint32_t entry) {
    for (;;) {
        if (entry == 0xC9EEC) {
            if ((int32_t)r[PSP_S0] <= 0) break;
            span(r[PSP_S6], 0, 0xC9F08);
            if (psp_cpu.unwind) return;
        }
        entry = 0xC9EEC;
        // Source and destination advance by different amounts: the packed file row on one side,
        // the padded and possibly negative row step on the other.
        r[PSP_S5] += r[PSP_S1];
        r[PSP_S2] += r[PSP_S7];
        r[PSP_S0] -= 1;
        psp_preempt_check();
    }
    psp_func_000C9F14();
}
void psp_func_000C9EEC() { psp_body_000C9EEC(0xC9EEC); }
void psp_at_000C9F08() { psp_body_000C9EEC(0xC9F08); }

// ---- the run-length loop ------------------------------------------------------------------
// 0xC9F60 reads a packet header, 0xC9F7C converts one span of it, 0xC9F98
// advances past the span, 0xC9FC0 ends a row, 0xC9FE8 tests for pixels
// left, 0xC9FF0 ends the packet. The loop ends once the rows completed
// reach the height, also inside a packet that runs on past the last row.

static void run_length(uint32_t entry) {
    for (;;) {
        switch (entry) {
        case 0xC9F60: {
            const uint32_t p = psp_read8(r[PSP_S5]);
            r[PSP_S5] += 1;
            // The top bit marks a repeated pixel and the low seven bits hold the count less one:
            // 0x83 is one pixel repeated 4 times, 0x02 is 3 separate pixels.
            r[PSP_S3] = p >> 7;
            r[PSP_S1] = (p & 0x7F) + 1;
            entry = 0xC9F7C;
            continue;
        }
        case 0xC9F7C: {
            // A packet may cross row ends, so a span is cut at the end of the row. With width 10
            // and x = 8, a packet of 5 becomes spans of 2 and 3. s4 is below the width here
            // because the row end resets it.
            const uint32_t room = r[PSP_S6] - r[PSP_S4];
            r[PSP_S0] = r[PSP_S1] < room ? r[PSP_S1] : room;
            span(r[PSP_S0], r[PSP_S3], 0xC9F98);
            if (psp_cpu.unwind) return;
            entry = 0xC9F98;
            continue;
        }
        case 0xC9F98:
            r[PSP_S4] += r[PSP_S0];
            r[PSP_S2] += f32(kDstBpp) * r[PSP_S0];
            // A repeated pixel must stay under s5 for the rest of the packet, which may need more
            // spans in the next row; it is skipped once, when the packet ends.
            if (r[PSP_S3] == 0) r[PSP_S5] += f32(kSrcBpp) * r[PSP_S0];
            r[PSP_S1] -= r[PSP_S0];
            entry = 0xC9FC0;
            continue;
        case 0xC9FC0:
            if (r[PSP_S4] >= r[PSP_S6]) {
                r[PSP_FP] += 1;
                // s2 stands just past the row's last pixel. Going back by the unpadded row length
                // gives the row's start, and the row step then leads to the next one: at width 10,
                // 4 bytes per pixel and step -48, s2 moves by -88.
                r[PSP_S2] = r[PSP_S2] - f32(kDstBpp) * r[PSP_S6] + r[PSP_S7];
                r[PSP_S4] = 0;
                // Leaving here, before the rest of the packet is used, keeps a packet that is too
                // long from writing beyond the last row.
                if (r[PSP_FP] >= f32(kRows)) {
                    psp_func_000C9F14();
                    return;
                }
            }
            entry = 0xC9FE8;
            continue;
        case 0xC9FE8:
            entry = (int32_t)r[PSP_S1] > 0 ? 0xC9F7C : 0xC9FF0;
            psp_preempt_check();
            continue;
        case 0xC9FF0:
            // Steps over the single stored pixel of a repeat packet; the pixels of other packets
            // were passed span by span.
            if (r[PSP_S3] != 0) r[PSP_S5] += f32(kSrcBpp);
            if (r[PSP_FP] >= f32(kRows)) {
                psp_func_000C9F14();
                return;
            }
            entry = 0xC9F60;
            continue;
        default: psp_unresumable_entry(entry);
        }
    }
}
void psp_func_000C9F60() { run_length(0xC9F60); }
static void psp_body_000C9F7C(uint32_t entry) { run_length(entry); }
void psp_func_000C9F7C() { psp_body_000C9F7C(0xC9F7C); }
void psp_at_000C9F98() { psp_body_000C9F7C(0xC9F98); }
void psp_at_000C9FC0() { psp_body_000C9F7C(0xC9FC0); }
void psp_at_000C9FE8() { psp_body_000C9F7C(0xC9FE8); }
void psp_func_000C9FF0() { run_length(0xC9FF0); }

// ---- exits --------------------------------------------------------------------------------

void psp_func_000C9F14() {
    psp_call_fn_at(psp_import_000E46A0, 0xC9F1C);
    if (psp_cpu.unwind) return;
    psp_at_000C9F1C();
}
void psp_at_000C9F1C() {
    r[PSP_V1] = 1;
    psp_func_000C9F20();
}
// Common exit for success, failure and a null object, with the result in v1. fp has to be read
// before the frame is left, as its slot is relative to the stack pointer.
void psp_func_000C9F20() {
    r[PSP_V0] = r[PSP_V1];
    r[PSP_FP] = psp_read32(r[PSP_SP] + kFpAt);
    psp_frame_leave(kFrame, 8, kSave, kRa);
    psp_return();
}

// ---- header reader: a0 file, a1 record --------------------------------------------------
// Frame of 16 bytes: s0 at +0 (the record), ra at +4.

namespace {

// Where a header field goes in the record, its size in bytes, and the return address of the call
// that reads it, which also identifies the field on a resume.
struct Field {
    uint32_t offset, width, ret;
};
// The order is that of the file; the offsets place the 2-byte fields at even addresses. The 18
// header bytes therefore spread over 20 bytes of record: the field at file offset 3 lands at 4,
// and the width at file offset 12 lands at 14.
constexpr Field k_fields[12] = {
    {0, 1, 0xCA104},  {1, 1, 0xCA110},  {2, 1, 0xCA11C},  {4, 2, 0xCA128},  {6, 2, 0xCA134},  {8, 1, 0xCA140},
    {10, 2, 0xCA14C}, {12, 2, 0xCA158}, {14, 2, 0xCA164}, {16, 2, 0xCA170}, {18, 1, 0xCA17C}, {19, 1, 0xCA188},
};

} // namespace

static void psp_body_000CA0F0(uint32_t entry) {
    uint32_t i = 0;
    if (entry == 0xCA0F0) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A1];
    } else {
        while (i < 12 && k_fields[i].ret != entry) ++i;
        // On a resume the return address tells which field was just read. Its v0 is the next file
        // position, so it is taken over as in the loop, and reading goes on with the following
        // field.
        if (i == 12) psp_unresumable_entry(entry);
        r[PSP_A0] = r[PSP_V0];
        ++i;
    }
    for (; i < 12; ++i) {
        r[PSP_A1] = r[PSP_S0] + k_fields[i].offset;
        psp_call_fn_at(k_fields[i].width == 1 ? psp_func_000CA1A4 : psp_func_000CA1B4, k_fields[i].ret);
        if (psp_cpu.unwind) return;
        r[PSP_A0] = r[PSP_V0];
    }
    // Skips the identification field, whose length is the first header byte: with length 5 the
    // result is the file address plus 18 plus 5.
    r[PSP_V0] = r[PSP_A0] + psp_read8(r[PSP_S0] + kIdLength);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000CA0F0() { psp_body_000CA0F0(0xCA0F0); }
void psp_at_000CA104() { psp_body_000CA0F0(0xCA104); }
void psp_at_000CA110() { psp_body_000CA0F0(0xCA110); }
void psp_at_000CA11C() { psp_body_000CA0F0(0xCA11C); }
void psp_at_000CA128() { psp_body_000CA0F0(0xCA128); }
void psp_at_000CA134() { psp_body_000CA0F0(0xCA134); }
void psp_at_000CA140() { psp_body_000CA0F0(0xCA140); }
void psp_at_000CA14C() { psp_body_000CA0F0(0xCA14C); }
void psp_at_000CA158() { psp_body_000CA0F0(0xCA158); }
void psp_at_000CA164() { psp_body_000CA0F0(0xCA164); }
void psp_at_000CA170() { psp_body_000CA0F0(0xCA170); }
void psp_at_000CA17C() { psp_body_000CA0F0(0xCA17C); }
void psp_at_000CA188() { psp_body_000CA0F0(0xCA188); }

// Copies one byte and returns the advanced file address in v0, which the header reader feeds into
// the next call.
void psp_func_000CA1A4() {
    psp_write8(r[PSP_A1], psp_read8(r[PSP_A0]));
    r[PSP_V0] = r[PSP_A0] + 1;
    psp_return();
}

static void psp_body_000CA1B4(uint32_t entry) {
    // Put together from single bytes because 2-byte fields can lie at odd file addresses; bytes 34
    // 12 (hex) give 0x1234. An entry at 0xCA1DC skips the read and stores the t0 it finds.
    if (entry == 0xCA1B4) r[PSP_T0] = psp_read8(r[PSP_A0]) | (psp_read8(r[PSP_A0] + 1) << 8);
    psp_write16(r[PSP_A1], r[PSP_T0]);
    psp_func_000CA1D4();
}
void psp_func_000CA1B4() { psp_body_000CA1B4(0xCA1B4); }
void psp_at_000CA1DC() { psp_body_000CA1B4(0xCA1DC); }
void psp_func_000CA1D4() {
    r[PSP_V0] = r[PSP_A0] + 2;
    psp_return();
}

// ---- span converter: a0 destination, a1 source, a2 count, a3 source bytes per
// pixel, t0 repeat --------------------------------------------------------------------------

static void psp_body_000CA1E4(uint32_t entry) {
    switch (entry) {
    case 0xCA1E4: break;
    case 0xCA21C: goto one;
    case 0xCA244: goto three_or_four;
    case 0xCA25C: goto four;
    case 0xCA29C: goto three;
    case 0xCA2D8: goto two;
    default: psp_unresumable_entry(entry);
    }
    // Turns the repeat flag into the source step: 0 reads the same pixel for every output pixel,
    // otherwise the step is the pixel size. The later entry points expect t0 to hold this step
    // already.
    r[PSP_T0] = (r[PSP_T0] & 0xFF) != 0 ? 0 : r[PSP_A3];
    switch (r[PSP_A3]) {
    case 1: goto one;
    case 2: goto two;
    case 3:
    case 4: goto three_or_four;
    default: psp_func_000CA214(); return;
    }
one:
    // The loops count down and stop only at exactly 0, so a negative count has to be turned away
    // before they start. The same test guards each pixel size.
    if ((int32_t)r[PSP_A2] <= 0) {
        psp_func_000CA214();
        return;
    }
    psp_func_000CA224();
    return;
three_or_four:
    if (r[PSP_A3] == 3) goto three;
four:
    if ((int32_t)r[PSP_A2] <= 0) {
        psp_func_000CA214();
        return;
    }
    psp_func_000CA264();
    return;
three:
    if ((int32_t)r[PSP_A2] <= 0) {
        psp_func_000CA214();
        return;
    }
    // The pixel size is no longer needed, so a3 is reused; its low byte is the alpha value 255 for
    // each pixel.
    r[PSP_A3] = 0xFFFFFFFF;
    psp_func_000CA2A4();
    return;
two:
    if ((int32_t)r[PSP_A2] <= 0) {
        psp_func_000CA214();
        return;
    }
    // The 2-byte loop writes through a3 and leaves a0 alone. t1 sets bit 15, the opaque bit; t2
    // keeps the five green bits in place.
    r[PSP_A3] = r[PSP_A0];
    r[PSP_T1] = 0xFFFF8000;
    r[PSP_T2] = 0xFFFF83E0;
    psp_func_000CA2E8();
}
void psp_func_000CA1E4() { psp_body_000CA1E4(0xCA1E4); }
void psp_at_000CA21C() { psp_body_000CA1E4(0xCA21C); }
void psp_at_000CA244() { psp_body_000CA1E4(0xCA244); }
void psp_at_000CA25C() { psp_body_000CA1E4(0xCA25C); }
void psp_at_000CA29C() { psp_body_000CA1E4(0xCA29C); }
void psp_at_000CA2D8() { psp_body_000CA1E4(0xCA2D8); }

void psp_func_000CA214() { psp_return(); }

// Single-byte pixels are copied unchanged, as there are no colour channels to reorder.
void psp_func_000CA224() {
    while (r[PSP_A2] != 0) {
        psp_write8(r[PSP_A0], psp_read8(r[PSP_A1]));
        r[PSP_A0] += 1;
        r[PSP_A1] += r[PSP_T0];
        r[PSP_A2] -= 1;
        psp_preempt_check();
    }
    psp_return();
}

// ---- span loops ---------------------------------------------------------------------------

void psp_func_000CA264() {
    while (r[PSP_A2] != 0) {
        const uint32_t s = r[PSP_A1], d = r[PSP_A0];
        psp_write8(d, psp_read8(s + 2));
        psp_write8(d + 1, psp_read8(s + 1));
        psp_write8(d + 2, psp_read8(s));
        psp_write8(d + 3, psp_read8(s + 3));
        r[PSP_A0] += 4;
        r[PSP_A1] += r[PSP_T0];
        r[PSP_A2] -= 1;
        psp_preempt_check();
    }
    psp_return();
}
void psp_func_000CA2A4() {
    while (r[PSP_A2] != 0) {
        const uint32_t s = r[PSP_A1], d = r[PSP_A0];
        psp_write8(d, psp_read8(s + 2));
        psp_write8(d + 1, psp_read8(s + 1));
        psp_write8(d + 2, psp_read8(s));
        psp_write8(d + 3, r[PSP_A3] & 0xFF);
        r[PSP_A0] += 4;
        r[PSP_A1] += r[PSP_T0];
        r[PSP_A2] -= 1;
        psp_preempt_check();
    }
    psp_return();
}
void psp_func_000CA2E8() {
    while (r[PSP_A2] != 0) {
        const uint32_t v = psp_read8(r[PSP_A1]) | psp_read8(r[PSP_A1] + 1) << 8;
        // Swaps the two outer 5-bit fields around green and forces bit 15: pure red 0x7C00 becomes
        // 0x801F. The high halves of t1 and t2 do not matter because only 16 bits are stored.
        psp_write16(r[PSP_A3], ((v & 0x1F) << 10) | ((v >> 10) & 0x1F) | (v & r[PSP_T2]) | r[PSP_T1]);
        r[PSP_A3] += 2;
        r[PSP_A1] += r[PSP_T0];
        r[PSP_A2] -= 1;
        psp_preempt_check();
    }
    psp_return();
}
void psp_func_000CA328() { psp_return(); }
