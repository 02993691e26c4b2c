// The BMP loader: header, palette of an indexed picture, and one arm per
// bit count that builds the image and converts its rows. The arms and exits
// run in the loader's 96-byte frame: the header record at +0, s0-s3 at +64
// to +76, ra at +80. In the arms s0 = the stored height, s1 = the width,
// s2 = the object, s3 = the first pixel byte.
#include "guest/gfx/gdata/gdata.h"

namespace {

// Guest registers are the state that outlives a return from these functions. The C++ locals do
// not, so code after a return point rebuilds what it needs from r and the frame.
uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 96, kSave = 64, kRa = 80;
// Offsets into the record that psp_func_000C94F4 fills at sp. The record ends at 56, below the
// saved registers at kSave.
constexpr uint32_t kPixelOffset = 12, kWidth = 20, kHeight = 24, kBits = 30, kCompression = 32;
constexpr uint32_t kHeaderBytes = 54;

uint32_t header(uint32_t off) { return psp_read32(r[PSP_SP] + off); }

// The result travels in v1 because the shared exit copies v1 to v0 before it drops the frame: 1
// for a loaded picture, 0 for a refusal.
void leave_with(uint32_t v1) {
    r[PSP_V1] = v1;
    psp_func_000C9330();
}

// Counts the 4-byte entries between the 54 header bytes and the pixels. A pixel offset of 1078
// gives 1024 / 4 = 256, and 118 gives 16. The record must have been read first.
uint32_t palette_count() {
    psp_div(header(kPixelOffset) - kHeaderBytes, 4);
    return psp_cpu.lo;
}

} // namespace

// ---- loader: a0 object, a1 file ------------------------------------------------------

static void psp_body_000C91C8(uint32_t entry) {
    uint32_t count = 0, bits = 0;
    switch (entry) {
    case 0xC91C8: break;
    case 0xC91F8: goto reset;
    case 0xC9204: goto header_read;
    case 0xC925C: goto palette_made;
    case 0xC926C: goto palette_storage;
    case 0xC928C:
    case 0xC9290: goto arm_registers;
    case 0xC9298: goto depth;
    default: psp_unresumable_entry(entry);
    }
    // Tested before the frame exists, so this path returns directly and must not go through the
    // shared exit, which would pop a frame never pushed.
    if (r[PSP_A0] == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 4, kSave, kRa);
    // The two arguments move to saved registers because a0 and a1 are overwritten for the calls
    // below.
    r[PSP_S2] = r[PSP_A0];
    r[PSP_S3] = r[PSP_A1];
    psp_call_fn_at(psp_func_000C72D0, 0xC91F8);
    if (psp_cpu.unwind) return;
reset:
    r[PSP_A0] = r[PSP_S3];
    // The record goes to the bottom of the frame, which is where header() reads it.
    r[PSP_A1] = r[PSP_SP];
    psp_call_fn_at(psp_func_000C94F4, 0xC9204);
    if (psp_cpu.unwind) return;
header_read:
    count = palette_count();
    // A palette is built only for pictures under 16 bits that have at least one entry. Others skip
    // straight to the pixel set-up, even if bytes lie between header and pixels.
    if ((int32_t)count <= 0 || psp_read16(r[PSP_SP] + kBits) >= 16) goto arm_registers;
    r[PSP_A0] = r[PSP_S2];
    r[PSP_A1] = 3;
    // The block comes in two sizes: 2 entries in the file ask for 16, and 17 ask for 256.
    r[PSP_A2] = (int32_t)count <= 16 ? 16 : 256;
    r[PSP_A3] = 1;
    r[PSP_T0] = 1;
    r[PSP_T1] = 0;
    psp_call_fn_at(psp_func_000CACD8, 0xC925C);
    if (psp_cpu.unwind) return;
palette_made:
    r[PSP_A0] = r[PSP_S2];
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    psp_call_fn_at(psp_func_000C76FC, 0xC926C);
    if (psp_cpu.unwind) return;
palette_storage:
    if (r[PSP_V0] == 0) {
        leave_with(0);
        return;
    }
    // Counted again because an entry at 0xC926C arrives here with the local count still 0.
    count = palette_count();
    {
        // A file whose palette is longer than the block's 16 or 256 entries
        // converts only the entries the block has.
        const uint32_t pal = psp_read32(r[PSP_S2] + GD_PALETTE);
        // An object without a palette block has room 0, so the clamp below leaves nothing to
        // convert.
        const uint32_t room = pal ? psp_read16(pal + IB_WIDTH) : 0;
        if (count > room) {
            gd_refuse(GD_REFUSE_PALETTE_COUNT, r[PSP_S2], count);
            count = room;
        }
    }
    r[PSP_A0] = r[PSP_V0];
    // s3 is still the start of the file here. It becomes the pixel address only further down, so
    // the palette has to be converted first.
    r[PSP_A1] = r[PSP_S3] + kHeaderBytes;
    r[PSP_A2] = count;
    // The palette is treated as a 32-bit picture of count by 1 pixels. Height 1 gives a single
    // row, and t0 = 0xFF is ORed into the fourth byte, making the entries opaque.
    r[PSP_A3] = 1;
    r[PSP_T0] = 0xFF;
    psp_call_fn_at(psp_func_000C995C, 0xC928C);
    if (psp_cpu.unwind) return;
arm_registers:
    r[PSP_S0] = header(kHeight);
    r[PSP_S1] = header(kWidth);
    // This replaces the file start by the pixel start and so may run only once per load. The entry
    // at 0xC9298 lands after it for that reason.
    r[PSP_S3] = r[PSP_S3] + header(kPixelOffset);
depth:
    // a3 carries the height without its sign into the arm's image creation, while s0 keeps the
    // sign, which tells the converters the row order.
    r[PSP_A3] = (int32_t)r[PSP_S0] < 0 ? 0 - r[PSP_S0] : r[PSP_S0];
    bits = psp_read16(r[PSP_SP] + kBits);
    // The subtraction is unsigned, so bit counts below 4 wrap to huge values and one test admits
    // just 4 to 32.
    if (bits - 4 >= 29) {
        psp_func_000C9498();
        return;
    }
    // The guest table holds one 4-byte arm address per bit count from 4 up; 8 bits reads the word
    // at offset 16.
    psp_dispatch(psp_read32(GD_BMP_ARMS + 4 * (bits - 4)));
}
void psp_func_000C91C8() { psp_body_000C91C8(0xC91C8); }
void psp_at_000C91F8() { psp_body_000C91C8(0xC91F8); }
void psp_at_000C9204() { psp_body_000C91C8(0xC9204); }
void psp_at_000C925C() { psp_body_000C91C8(0xC925C); }
void psp_at_000C926C() { psp_body_000C91C8(0xC926C); }
void psp_at_000C928C() { psp_body_000C91C8(0xC928C); }
void psp_at_000C9290() { psp_body_000C91C8(0xC9290); }
void psp_at_000C9298() { psp_body_000C91C8(0xC9298); }

// ---- depth arms ----------------------------------------------------------------------
// Each: create the image (return point `created`), fetch its storage
// (`stored`), convert (raw or run-length; at `rle` a0 = the storage), then
// the write-back exit. The conversion's return points go to that exit.

namespace {

// The addresses are those at which an arm can be entered or resumed. They have to match the
// psp_at_ and psp_func_ wrappers below, which pass them in.
struct Arm {
    uint32_t start, format, created, stored;
    // In the 16-bit arm the second converter is not a run-length decoder but the 5-6-5 row
    // converter.
    psp_fn raw, rle;                 // rle 0: always raw
    uint32_t raw_ret, rle_at, rle_ret;
    bool format0_when_rle;           // the 16-bit arm's 5-6-5 images
};

// Ordered by bit count: 4, 8, 16, 24, 32. The last two share format 3, since both converters write
// 4 bytes per pixel.
const Arm k_arms[5] = {
    {0xC92D4, 4, 0xC92F0, 0xC9300, psp_func_000C964C, psp_func_000C99F4, 0xC935C, 0xC9350, 0xC935C, false},
    {0xC9364, 5, 0xC9380, 0xC9390, psp_func_000C96E8, psp_func_000C9BFC, 0xC93B4, 0xC93BC, 0xC93C8, false},
    {0xC93D0, 1, 0xC93EC, 0xC93FC, psp_func_000C9768, psp_func_000C9814, 0xC9424, 0xC942C, 0xC9440, true},
    {0xC9448, 3, 0xC9464, 0xC9474, psp_func_000C98B8, nullptr, 0xC9490, 0, 0, false},
    {0xC94A0, 3, 0xC94BC, 0xC94CC, psp_func_000C995C, nullptr, 0xC94EC, 0, 0, false},
};

// Each stage runs if entry names it, then sets entry to the next stage, so a fresh start falls
// through the whole chain and a resumed one joins midway. A converter's return point matches no
// stage and drops to the exit at the end.
void arm(const Arm& a, uint32_t entry) {
    bool rle = false;
    if (entry == a.start) {
        r[PSP_A0] = r[PSP_S2];
        r[PSP_A1] = a.format;
        // a3 is not set here: it still holds the unsigned height from the loader's depth step.
        r[PSP_A2] = r[PSP_S1];
        r[PSP_T0] = 1;
        r[PSP_T1] = 1;
        r[PSP_T2] = 0;
        psp_call_fn_at(psp_func_000CA994, a.created);
        if (psp_cpu.unwind) return;
        entry = a.created;
    }
    if (entry == a.created) {
        r[PSP_A0] = r[PSP_S2];
        r[PSP_A1] = 0;
        r[PSP_A2] = 0;
        psp_call_fn_at(psp_func_000C7684, a.stored);
        if (psp_cpu.unwind) return;
        entry = a.stored;
    }
    if (entry == a.stored) {
        if (r[PSP_V0] == 0) {
            leave_with(0);
            return;
        }
        r[PSP_A0] = r[PSP_V0];
        // A nonzero compression field picks the second converter, whatever its value. Arms without
        // one never look at the field.
        rle = a.rle != nullptr && psp_read32(r[PSP_SP] + kCompression) != 0;
        if (!rle) {
            r[PSP_A1] = r[PSP_S3];
            r[PSP_A2] = r[PSP_S1];
            r[PSP_A3] = r[PSP_S0];
            // Zero leaves the alpha byte of a 32-bit picture as stored, because that converter ORs
            // t0 into it.
            r[PSP_T0] = 0;
            psp_call_fn_at(a.raw, a.raw_ret);
            if (psp_cpu.unwind) return;
            psp_func_000C9324();
            return;
        }
        entry = a.rle_at;
    }
    if (entry == a.rle_at && a.rle_at != 0) {
        // The image was created as format 1 and is relabelled before its rows are written as
        // 5-6-5. Both 16-bit converters use the same row stride, so the layout stays the same.
        if (a.format0_when_rle) psp_write16(psp_read32(r[PSP_S2] + GD_IMAGE) + IB_FORMAT, 0);
        r[PSP_A1] = r[PSP_S3];
        r[PSP_A2] = r[PSP_S1];
        // The signed height is passed, so a negative one still selects top-down order.
        r[PSP_A3] = r[PSP_S0];
        psp_call_fn_at(a.rle, a.rle_ret);
        if (psp_cpu.unwind) return;
    }
    psp_func_000C9324();
}

} // namespace

static void psp_body_000C92D4(uint32_t e) { arm(k_arms[0], e); }
void psp_func_000C92D4() { psp_body_000C92D4(0xC92D4); }
void psp_at_000C92F0() { psp_body_000C92D4(0xC92F0); }
void psp_at_000C9300() { psp_body_000C92D4(0xC9300); }
void psp_at_000C9350() { psp_body_000C92D4(0xC9350); }
void psp_at_000C935C() { psp_body_000C92D4(0xC935C); }
static void psp_body_000C9364(uint32_t e) { arm(k_arms[1], e); }
void psp_func_000C9364() { psp_body_000C9364(0xC9364); }
void psp_at_000C9380() { psp_body_000C9364(0xC9380); }
void psp_at_000C9390() { psp_body_000C9364(0xC9390); }
void psp_at_000C93B4() { psp_body_000C9364(0xC93B4); }
void psp_at_000C93BC() { psp_body_000C9364(0xC93BC); }
void psp_at_000C93C8() { psp_body_000C9364(0xC93C8); }
static void psp_body_000C93D0(uint32_t e) { arm(k_arms[2], e); }
void psp_func_000C93D0() { psp_body_000C93D0(0xC93D0); }
void psp_at_000C93EC() { psp_body_000C93D0(0xC93EC); }
void psp_at_000C93FC() { psp_body_000C93D0(0xC93FC); }
void psp_at_000C9424() { psp_body_000C93D0(0xC9424); }
void psp_at_000C942C() { psp_body_000C93D0(0xC942C); }
void psp_at_000C9440() { psp_body_000C93D0(0xC9440); }
static void psp_body_000C9448(uint32_t e) { arm(k_arms[3], e); }
void psp_func_000C9448() { psp_body_000C9448(0xC9448); }
void psp_at_000C9464() { psp_body_000C9448(0xC9464); }
void psp_at_000C9474() { psp_body_000C9448(0xC9474); }
void psp_at_000C9490() { psp_body_000C9448(0xC9490); }
static void psp_body_000C94A0(uint32_t e) { arm(k_arms[4], e); }
void psp_func_000C94A0() { psp_body_000C94A0(0xC94A0); }
void psp_at_000C94BC() { psp_body_000C94A0(0xC94BC); }
void psp_at_000C94CC() { psp_body_000C94A0(0xC94CC); }
void psp_at_000C94EC() { psp_body_000C94A0(0xC94EC); }

// ---- exits -------------------------------------------------------------------------

void psp_func_000C9498() { leave_with(0); }

// Reached with the loader's frame still in place. Success is reported only after the imported call
// has returned.
void psp_func_000C9324() {
    psp_call_fn_at(psp_import_000E46A0, 0xC932C);
    if (psp_cpu.unwind) return;
    psp_at_000C932C();
}
void psp_at_000C932C() { leave_with(1); }

// Register count and offsets must mirror the loader's psp_frame_enter, or the caller's s0-s3 and
// ra come back wrong.
void psp_func_000C9330() {
    r[PSP_V0] = r[PSP_V1];
    psp_frame_leave(kFrame, 4, kSave, kRa);
    psp_return();
}
