// The character base class shared by the party-map avatar and the player
// actor: construction, destruction, the 38 pose codes, the facing from the
// pad's direction bits and the resource names by character id.
#include "guest/multiplayer/draw/draw.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Maps a pose's offset from the base to its animation number. The first eight entries are in
// facing order, so facing 0 shows number 16. Each number appears once, which makes the reverse
// search in pose_index unambiguous; 33 to 40 don't occur.
constexpr uint8_t k_codes[38] = {16, 15, 13, 11, 9,  10, 12, 14, 8,  7,  5,  3,  1,
                                 2,  4,  6,  24, 23, 21, 19, 17, 18, 20, 22, 25, 26,
                                 27, 28, 29, 30, 31, 32, 41, 42, 43, 44, 45, 46};

// Kept as raw float bits so that the negative component is made by setting the sign bit alone.
// With this on both axes a diagonal vector is about 1.24 long, against 1 for a straight one.
constexpr uint32_t k_diag = 0x3F604817u; // 0.8761

// The facing once the bits are known; s0 = the actor, the bits at sp+0.
void face_from_frame() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP], self = r[PSP_S0];
    const uint32_t m = psp_read32(sp);
    const bool up = m & 0x10, right = m & 0x20, down = m & 0x40, left = m & 0x80;
    int index = -1;
    // Facings run clockwise from up at 0 to up-left at 7. Up wins over down and left over right,
    // so conflicting bits still give one result: up, down and left together give 7.
    if (up) index = left ? 7 : right ? 1 : 0;
    else if (down) index = left ? 5 : right ? 3 : 4;
    else if (left) index = 6;
    else if (right) index = 2;
    // With no direction held, the old facing is returned and the direction vector keeps its last
    // value.
    if (index < 0) {
        r[PSP_V0] = (uint32_t)(int32_t)(int8_t)psp_read8(self + MPA_FACING);
    } else {
        static constexpr int8_t sx[8] = {0, 1, 2, 1, 0, -1, -2, -1}; // 2 = straight
        static constexpr int8_t sy[8] = {-2, -1, 0, 1, 2, 1, 0, -1};
        // Index 3, down and right, gives 0.8761 on both axes; index 0 gives 0 and -1, as up is
        // negative y.
        auto comp = [](int8_t s) -> uint32_t {
            switch (s) {
            case 2: return psp_f2u(1.0f);
            case -2: return psp_f2u(-1.0f);
            case 1: return k_diag;
            case -1: return k_diag | 0x80000000u;
            default: return 0;
            }
        };
        psp_write32(self + MPA_DIR_X, comp(sx[index]));
        psp_write32(self + MPA_DIR_Y, comp(sy[index]));
        // Only the vector is stored. The new facing goes back in V0, and MPA_FACING is left for
        // the caller to update.
        r[PSP_V0] = (uint32_t)index;
    }
    // Undoes the prologue of psp_func_000B2F04, so the offsets 4 and 8 and the size 16 must match
    // it.
    r[PSP_S0] = psp_read32(sp + 4);
    r[PSP_RA] = psp_read32(sp + 8);
    r[PSP_SP] = sp + 16;
    psp_return();
}

// The two name switches: id past the table ends at the zero exit; the
// variant goes to the arm in a1.
void name_switch(uint32_t table, psp_fn zero_exit) {
    uint32_t* r = psp_cpu.gpr;
    // The id has to be taken first, because A1 is reused on the next line to pass the variant to
    // the arm.
    const uint32_t id = r[PSP_A1];
    r[PSP_A1] = r[PSP_A2] & 0xFF;
    if (id >= 23) { zero_exit(); return; }
    // The return address isn't touched, so the chosen arm returns straight to the caller of the
    // switch.
    psp_dispatch(psp_read32(table + 4 * id));
}

void arm(uint32_t name) {
    psp_cpu.gpr[PSP_V0] = name;
    psp_return();
}
// A two-way arm: the second name's high half, then its own entry.
void arm2(uint32_t first, psp_fn second) {
    // Variant 0 takes the first name and any other value the second. The second entry expects the
    // high half already in V0: 0xF0000 plus 0xC18 gives 0xF0C18.
    if (psp_cpu.gpr[PSP_A1] == 0) { arm(first); return; }
    psp_cpu.gpr[PSP_V0] = 0x000F0000;
    second();
}
void arm2_low(uint32_t low) {
    psp_cpu.gpr[PSP_V0] += low;
    psp_return();
}

} // namespace

// Base constructor. It saves S0 and the return address by hand in a 16-byte frame, clears the
// facing and direction, fills the pose table and returns the object in V0. A derived constructor
// must write its own class pointer afterwards.
void psp_func_000B2AA0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], ra = r[PSP_RA], s0 = r[PSP_S0];
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP] + 0, s0);
    psp_write32(r[PSP_SP] + 4, ra);
    r[PSP_S0] = self;
    psp_write32(self + MPA_CLASS, MPD_CHAR_CLASS);
    psp_write8(self + MPA_FACING, 0);
    psp_write_f32(self + MPA_DIR_Y, 0.0f);
    psp_write_f32(self + MPA_DIR_X, 0.0f);
    psp_set_args(self, 0, 0);
    if (psp_call_site(inlined::STEP2_SET, 0x000B2AA0, 1)) return;
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000B28A8, 0x000B2AA0 + 8);
    if (psp_cpu.unwind) return;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = r[PSP_S0];
    r[PSP_S0] = psp_read32(sp + 0);
    r[PSP_SP] = sp + 16;
    psp_return_to(psp_read32(sp + 4));
}

void psp_func_000B28A8() {
    const uint32_t self = psp_cpu.gpr[PSP_A0];
    for (uint32_t i = 0; i < 38; ++i) {
        // Each two-byte entry gets the number first, then a 1. Searches by number read only the
        // first byte.
        psp_write8(self + MPA_POSES + 2 * i, k_codes[i]);
        psp_write8(self + MPA_POSES + 2 * i + 1, 1);
    }
    psp_return();
}

void psp_func_000B2B18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0];
    if (self == 0) { psp_return(); return; }
    psp_write32(self + MPA_CLASS, MPD_CHAR_CLASS);
    // Without bit 0 the memory stays with the caller. The actor's destructor relies on this, since
    // it passes 0 and does its own delete.
    if ((r[PSP_A1] & 1) == 0) { psp_return(); return; }
    // No guest frame is opened here, so the return address is held in a local while the delete
    // runs.
    const uint32_t ra = r[PSP_RA];
    psp_set_args(sys::globals::HEAP, self);
    if (psp_call_site(sys::HEAP_DELETE, 0x000B2B18, 1)) return;
    psp_return_to(ra);
}

// a0 actor, a1 direction bits: v0 the facing index; +96/+100 the vector.
void psp_func_000B2F04() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], bits = r[PSP_A1];
    // The frame holds the direction bits at +0, the old S0 at +4 and the return address at +8. The
    // shared tail reads all three.
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 4, r[PSP_S0]);
    psp_write32(sp + 8, r[PSP_RA]);
    r[PSP_S0] = self;
    psp_set_args(sp, bits);
    psp_call_addr_at(inlined::STORE_WORD, 0x000B2F18);
    if (psp_cpu.unwind) return;
    face_from_frame();
}
// The second half as an entry of its own, at the return address of the store call. It needs the
// 16-byte frame still open and S0 holding the actor.
void psp_at_000B2F18() { face_from_frame(); }

// Called with the actor, id and variant, and answers the address of a bundle name in V0. Ids from
// 23 up give 0. The next function does the same with the table of part names.
void psp_func_000B2B54() { name_switch(MPD_BUNDLE_NAMES, psp_at_000B2CBC); }
void psp_func_000B2CC4() { name_switch(MPD_PART_NAMES, psp_at_000B2E2C); }
void psp_at_000B2CBC() { arm(0); }
void psp_at_000B2E2C() { arm(0); }
// These four finish the two-way arms and are only valid with the high half in V0, since they add
// to it.
void psp_at_000B2B94() { arm2_low(0xC18); }
void psp_at_000B2BB4() { arm2_low(0xC4C); }
void psp_at_000B2D04() { arm2_low(0xEB8); }
void psp_at_000B2D24() { arm2_low(0xEDC); }

void psp_func_000B2B80() { arm2(0x000F0C00, psp_at_000B2B94); }
void psp_func_000B2BA0() { arm2(0x000F0C30, psp_at_000B2BB4); }
void psp_func_000B2CF0() { arm2(0x000F0EA8, psp_at_000B2D04); }
void psp_func_000B2D10() { arm2(0x000F0EC8, psp_at_000B2D24); }

// These arms ignore the variant. Each only loads a fixed name address, and two of them share
// 0xF0FDC.
#define MPD_ONE_ARM(fn, name) void psp_func_##fn() { arm(name); }
MPD_ONE_ARM(000B2BC0, 0xF0C68) MPD_ONE_ARM(000B2BCC, 0xF0C80) MPD_ONE_ARM(000B2BD8, 0xF0C98)
MPD_ONE_ARM(000B2BE4, 0xF0CB0) MPD_ONE_ARM(000B2BF0, 0xF0CC8) MPD_ONE_ARM(000B2BFC, 0xF0CE4)
MPD_ONE_ARM(000B2C08, 0xF0D00) MPD_ONE_ARM(000B2C14, 0xF0D1C) MPD_ONE_ARM(000B2C20, 0xF0D34)
MPD_ONE_ARM(000B2C2C, 0xF0D4C) MPD_ONE_ARM(000B2C38, 0xF0D68) MPD_ONE_ARM(000B2C44, 0xF0D84)
MPD_ONE_ARM(000B2C50, 0xF0DA0) MPD_ONE_ARM(000B2C5C, 0xF0DBC) MPD_ONE_ARM(000B2C68, 0xF0DDC)
MPD_ONE_ARM(000B2C74, 0xF0DFC) MPD_ONE_ARM(000B2C80, 0xF0E1C) MPD_ONE_ARM(000B2C8C, 0xF0E38)
MPD_ONE_ARM(000B2C98, 0xF0E54) MPD_ONE_ARM(000B2CA4, 0xF0E70) MPD_ONE_ARM(000B2CB0, 0xF0E8C)
MPD_ONE_ARM(000B2D30, 0xF0EF0) MPD_ONE_ARM(000B2D3C, 0xF0F00) MPD_ONE_ARM(000B2D48, 0xF0F10)
MPD_ONE_ARM(000B2D54, 0xF0F20) MPD_ONE_ARM(000B2D60, 0xF0F30) MPD_ONE_ARM(000B2D6C, 0xF0F44)
MPD_ONE_ARM(000B2D78, 0xF0F58) MPD_ONE_ARM(000B2D84, 0xF0F6C) MPD_ONE_ARM(000B2D90, 0xF0F7C)
MPD_ONE_ARM(000B2D9C, 0xF0F8C) MPD_ONE_ARM(000B2DA8, 0xF0FA0) MPD_ONE_ARM(000B2DB4, 0xF0FB4)
MPD_ONE_ARM(000B2DC0, 0xF0FC8) MPD_ONE_ARM(000B2DCC, 0xF0FD4) MPD_ONE_ARM(000B2DD8, 0xF0FDC)
MPD_ONE_ARM(000B2DE4, 0xF0FDC) MPD_ONE_ARM(000B2DF0, 0xF0FE4) MPD_ONE_ARM(000B2DFC, 0xF0FF0)
MPD_ONE_ARM(000B2E08, 0xF0FFC) MPD_ONE_ARM(000B2E14, 0xF1008) MPD_ONE_ARM(000B2E20, 0xF1014)
#undef MPD_ONE_ARM
