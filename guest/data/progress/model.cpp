// The progress model's construction and destruction, the reset of its save
// block to a new game, the progress flags with the 64-bit flag word, and
// the starting values of newly unlocked items.
//
// Reset frame: the network address at +0, the profile buffer at +16, ra at
// +5976. Mask frame: the 64-bit value at +0, ra at +12.
#include "guest/data/progress/progress.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Builds, resets and frees the progress model and works on its flag bits and its 64-bit flag word.
// Construction clears the working fields and ends by calling the new-game reset, which zeroes the
// whole save block and then lays the defaults over it. Within the reset the default flags go in
// before the item values are seeded, because seeding tests those flags. Set, test and clear all
// find their word through flag_word(), which yields 0 for a refused number.
constexpr uint32_t kAddrBuf = 0, kProfileBuf = 16, kResetRa = kProfileBuf + data_progress::profile_record::SIZE,
                   kResetFrame = kResetRa + 8;
// The profile buffer starts at 16 and takes 5960 bytes, so ra lands at 5976 and the frame is 5984
// bytes, or 374 times 16.
static_assert(kResetFrame % 16 == 0);
constexpr uint32_t kMaskValue = 0, kMaskRa = 12, kMaskFrame = 16;

constexpr uint16_t kDefaultName[4] = {0x30EA, 0x30F4, 0x30A9, 0x30E9};

// The flags a new game starts with, in the order they are set.
constexpr uint16_t kDefaultFlags[] = {
    2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031, 2032, 2033, 2034,
    2048, 2049, 2050, 2058, 2059, 2069, 2087, 2088, 2089, 2090,
    385, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399, 400, 401,
    415, 416, 417, 425, 426, 436, 454, 455, 456, 457, 464,
    1315, 1327, 1351, 1363, 1399, 1509,
    1139, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149,
    1152, 1154, 1155, 1163, 1165, 1166, 1175, 1194, 1201,
    1167, 1168, 1169, 1170, 1181, 1183, 1184, 1187, 1188, 1189, 1199, 1200, 1202, 1203, 1204, 1205, 1206,
    1839,
};
// psp_func_0008F6F8 numbers its call sites by position in this list, so the length and order here
// decide sites 1 to 99.
static_assert(sizeof kDefaultFlags / sizeof kDefaultFlags[0] == 99);

// Item i is tied to flag 1112 + i, so items 37 to 95 use flags 1149 to 1207. Default flags 1139 to
// 1148 belong to lower numbers and get no starting value.
constexpr uint32_t kFirstValued = 37, kLastValued = 95, kItemFlagBase = 1112, kStartValue = 50;

// The word of flag n (its low 16 bits), or 0 past the flags.
uint32_t flag_word(uint32_t pm, uint32_t n) {
    // Only the low 16 bits count, so 65541 addresses flag 5.
    n &= 0xFFFF;
    if (n >= PROGRESS_FLAGS) {
        pg_guard(PG_GUARD_FLAG, "a flag number past the 2,400 flags");
        return 0;
    }
    // Dividing by 8 and dropping the low two bits gives the byte offset of a 32-bit word. Flag
    // 2018 gives offset 252, whose word starts at flag 2016, so the flag is bit 2 there.
    return pm + PM_FLAGS + ((n >> 3) & 0x1FFC);
}

} // namespace

// ---- construction, destruction, reset ---------------------------------------

void psp_func_0008FEE4() {
    constexpr uint32_t fn = 0x0008FEE4;
    uint32_t* r = psp_cpu.gpr;
    // No guest frame is entered here, so the return address is kept in a local while the calls
    // below reuse the register.
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    psp_write16(pm + 0x00, 0);
    psp_write8(pm + 0x02, 0);
    psp_write32(pm + 0x04, 0);
    psp_write32(pm + 0x08, 32);
    // The peer record, built like a progress record.
    psp_write16(pm + data_progress::progress_model::PEER_RECORD + 0x16, 0);
    psp_write_f32(pm + PM_TIME_FACTOR, 1.0f);
    // Four clears and the halfword written at +0x16 cover the 76-byte record: 22 + 2 + 34 + 12 +
    // 6.
    if (psp_call_fn_site(psp_import_000E4838, fn, 1,
                         {pm + data_progress::progress_model::PEER_RECORD + 0x00, 0, 22, 0, 0}))
        return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 2,
                         {pm + data_progress::progress_model::PEER_RECORD + 0x18, 0, 34, 0, 0}))
        return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 3,
                         {pm + data_progress::progress_model::PEER_RECORD + 0x3A, 0, 12, 0, 0}))
        return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 4,
                         {pm + data_progress::progress_model::PEER_RECORD + 0x46, 0, 6, 0, 0}))
        return;
    psp_set_arg_list({pm + data_progress::progress_model::RECORDS, PROGRESS_RECORDS,
                      data_progress::progress_record::SIZE, inlined::PROGRESS_RECORD_CTOR, 0});
    if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, 5)) return;
    if (psp_call_site(data_tables::SET_DEFAULT_RECORDS, fn, 6,
                      {pm + data_progress::progress_model::RECORDS, 0, 0, 0, 0}))
        return;
    if (psp_call_site(inlined::STORE_ZERO_HALF, fn, 7, {pm + PM_SELECTION_FLAGS, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 8, {pm + 0x10, 0, 16, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 9, {pm + 0x102, 0, 80, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 10, {pm + 0x154, 0, 1332, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 11, {pm + PM_PLAY_REQUEST, 0, 88, 0, 0})) return;
    // This flag lies inside the 88 bytes just cleared, at 0x54 in a range that starts at 0x20, so
    // setting it any earlier would be undone.
    psp_write32(pm + PM_PLAY_READY, 1);
    // The rank list with its capacity word: the capacity stays 0.
    if (psp_call_fn_site(psp_import_000E4838, fn, 12, {pm + data_progress::progress_model::RANK_LIST, 0, 520, 0, 0}))
        return;
    // The reset clears the progress records again and refills them, since they lie inside the save
    // block.
    if (psp_call_fn_site(psp_func_0008FC74, fn, 13, {pm, 0, 0, 0, 0})) return;
    r[PSP_V0] = pm;
    psp_return_to(ra);
}

void psp_func_00090010() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    // A null model or a clear bit 0 in a1 frees nothing and simply returns.
    if (pm != 0 && (r[PSP_A1] & 1)) {
        if (psp_call_site(sys::HEAP_DELETE, 0x00090010, 1, {sys::globals::HEAP, pm, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_0008FC74() {
    constexpr uint32_t fn = 0x0008FC74;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0];
    psp_frame_enter(kResetFrame, 0, 0, kResetRa);
    const uint32_t sp = r[PSP_SP];
    // The block reaches from the version word to the end of the 64-bit flag word and contains the
    // records and profiles too, so every default below has to be written after this clear.
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {pm + PM_SAVE_BLOCK, 0, SAVE_BLOCK_SIZE, 0, 0})) return;
    // The flag word is zero at this point, so setting bits leaves exactly the mask read from guest
    // memory.
    psp_set_arg_list({pm, 0, psp_read32(PG_MASK_LOW), psp_read32(PG_MASK_HIGH), 1});
    if (psp_call_fn_site(psp_func_0008F4C0, fn, 2)) return;
    psp_write8(pm + sb(0x1879C), 0);
    psp_write8(pm + sb(0x1879D), 0xFF);
    psp_write8(pm + sb(0x1879E), 0xFF);
    psp_write8(pm + sb(0x6A8), 127);
    psp_write8(pm + sb(0x6A9), 64);
    psp_write8(pm + sb(0x6AA), 127);
    if (psp_call_fn_site(psp_import_000E4838, fn, 3, {pm + sb(0x8), 0, 14, 0, 0})) return;
    // The four units fill 8 of the 14 bytes, and the clear before them leaves three zero units
    // behind the name.
    for (uint32_t u = 0; u < 4; ++u) psp_write16(pm + sb(0x8) + 2 * u, kDefaultName[u]);
    if (psp_call_fn_site(psp_import_000E4838, fn, 4, {pm + sb(0x16), 0, 50, 0, 0})) return;
    // NO_ITEM is not zero, so the clear of the block does not give an empty pick and each such
    // field needs its own write.
    psp_write16(pm + sb(0x48), NO_ITEM);
    psp_write16(pm + sb(0x4A), NO_ITEM);
    psp_write16(pm + sb(0x4C), NO_ITEM);
    psp_write16(pm + sb(0x4E), 101);
    psp_write16(pm + sb(0x54), 199);
    psp_write32(pm + sb(0x50), 1);
    psp_write16(pm + sb(0x56), 0);
    psp_write16(pm + sb(0x694), 0);
    psp_write16(pm + sb(0x696), 0);
    psp_write16(pm + sb(0x698), NO_ITEM);
    psp_write16(pm + sb(0x69C), 2);
    psp_write16(pm + sb(0x69A), NO_ITEM);
    psp_write16(pm + sb(0x69E), 2);
    psp_write16(pm + sb(0x6A0), NO_ITEM);
    psp_write16(pm + sb(0x6A2), NO_ITEM);
    psp_write16(pm + sb(0x6A4), NO_ITEM);
    psp_write32(pm + sb(0x688), 1);
    psp_write16(pm + sb(0x68C), 101);
    psp_write16(pm + sb(0x68E), 0);
    psp_write32(pm + sb(0x690), 1);
    psp_write8(pm + sb(0x6A6), 0);
    psp_write8(pm + sb(0x6A7), 0);
    for (uint32_t k = 0; k < 3; ++k) psp_write32(pm + sb(0x53D6C) + 4 * k, 0);
    if (psp_call_site(data_tables::SET_DEFAULT_RECORDS, fn, 5,
                      {pm + data_progress::progress_model::RECORDS, 0, 0, 0, 0}))
        return;
    // The local profile: name and network address, the rest zero.
    if (psp_call_fn_site(psp_import_000E4588, fn, 6, {sp + kAddrBuf, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 7, {sp + kProfileBuf, 0, data_progress::profile_record::SIZE, 0, 0}))
        return;
    if (psp_call_site(crt::MEMCPY, fn, 8, {sp + kProfileBuf, pm + sb(0x8), 14, 0, 0})) return;
    if (psp_call_site(crt::MEMCPY, fn, 9,
                      {sp + kProfileBuf + data_progress::profile_record::ADDRESS, sp + kAddrBuf, 6, 0, 0}))
        return;
    if (psp_call_fn_site(psp_import_000E4840, fn, 10,
                         {pm + data_progress::progress_model::PROFILES, sp + kProfileBuf,
                          data_progress::profile_record::SIZE, 0, 0}))
        return;
    if (psp_call_site(data_tables::SET_DEFAULT_KEY_LAYOUTS, fn, 11, {pm, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0008F6F8, fn, 12, {pm, 0, 0, 0, 0})) return;
    // 0xFF reads as -1 in the signed test of psp_func_0008FC14 and marks an item without a value.
    // Filling after the seeding would wipe the starting values.
    for (uint32_t i = 0; i < ITEM_VALUES; ++i) psp_write8(pm + PM_ITEM_VALUES + i, 0xFF);
    if (psp_call_fn_site(psp_func_0008FC14, fn, 13, {pm, 0, 0, 0, 0})) return;
    psp_write32(pm + sb(0x0), SAVE_BLOCK_VERSION);
    psp_write32(pm + sb(0x4), SAVE_BLOCK_SIZE);
    if (psp_call_site(crt::PRINTF, fn, 14, {PG_RESET_FORMAT, SAVE_BLOCK_SIZE, 0, 0, 0})) return;
    psp_frame_leave(kResetFrame, 0, 0, kResetRa);
    psp_return();
}

PG_MODEL_PIECES(PG_PIECE)

void psp_func_00090040() { psp_return(); }

// ---- flags ---------------------------------------------------------------------

void psp_func_0008F698() {
    const uint32_t n = psp_cpu.gpr[PSP_A1], word = flag_word(psp_cpu.gpr[PSP_A0], n);
    // The full flag number goes to the shift, which uses only its low five bits as the MIPS
    // instruction does. A refused number changes nothing.
    if (word != 0) psp_write32(word, psp_read32(word) | psp_sll(1, n));
    psp_return();
}

void psp_func_0008FBB0() {
    const uint32_t n = psp_cpu.gpr[PSP_A1], word = flag_word(psp_cpu.gpr[PSP_A0], n);
    // A refused number tests as 0, the same answer as for a flag that is not set.
    psp_cpu.gpr[PSP_V0] = word != 0 ? psp_srl(psp_read32(word), n) & 1 : 0;
    psp_return();
}

void psp_func_00090048() {
    const uint32_t n = psp_cpu.gpr[PSP_A1], word = flag_word(psp_cpu.gpr[PSP_A0], n);
    if (word != 0) psp_write32(word, psp_read32(word) & ~psp_sll(1, n));
    psp_return();
}

void psp_func_0008F6F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    uint32_t site = 1;
    for (uint16_t flag : kDefaultFlags) {
        if (psp_call_fn_site(psp_func_0008F698, 0x0008F6F8, site++, {pm, flag, 0, 0, 0})) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0008FC14() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    for (uint32_t i = kFirstValued; i <= kLastValued; ++i) {
        if (psp_call_fn_site(psp_func_0008FBB0, 0x0008FC34, 1, {pm, kItemFlagBase + i, 0, 0, 0})) return;
        const uint32_t at = pm + PM_ITEM_VALUES + i;
        // Only a negative byte is replaced, so a value from 0 to 127 survives repeated calls.
        // After a reset, item 37 has flag 1149 set and goes from 0xFF to 50, while items whose
        // flag is clear keep 0xFF.
        if (psp_v0() == 1 && (int8_t)psp_read8(at) < 0) psp_write8(at, kStartValue);
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Set (t0 != 0) or clear the bits of a2:a3 in the 64-bit flag word.
void psp_func_0008F4C0() {
    constexpr uint32_t fn = 0x0008F4C0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0], low = r[PSP_A2], high = r[PSP_A3], on = r[PSP_T0];
    psp_frame_enter(kMaskFrame, 0, 0, kMaskRa);
    const uint32_t value = r[PSP_SP] + kMaskValue;
    // Both halves are copied to the frame, changed there through a pointer and stored back only
    // after both helper calls, so an early exit leaves the model's word as it was.
    const uint32_t word_high = psp_read32(pm + PM_MASK64 + 4), word_low = psp_read32(pm + PM_MASK64);
    // The second argument is a filler: a 64-bit value travels in an even-aligned register pair,
    // here a2 and a3.
    if (psp_call_site(inlined::STORE64, fn, 1, {value, 0, word_low, word_high, 0})) return;
    if (psp_call_site(inlined::SET_FLAGS64, fn, 2, {value, 0, low, high, on})) return;
    psp_write32(pm + PM_MASK64 + 4, psp_read32(value + 4));
    psp_write32(pm + PM_MASK64, psp_read32(value));
    psp_frame_leave(kMaskFrame, 0, 0, kMaskRa);
    psp_return();
}

void psp_func_000900B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0];
    const uint32_t high = psp_read32(pm + PM_MASK64 + 4), low = psp_read32(pm + PM_MASK64);
    // One shared bit in either half is enough. A low word of 6 tested with mask 12 gives 1 through
    // bit 2, and an empty mask gives 0.
    r[PSP_V0] = ((high & r[PSP_A3]) | (low & r[PSP_A2])) != 0 ? 1 : 0;
    psp_return();
}
