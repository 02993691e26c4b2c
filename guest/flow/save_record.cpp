// The copy of the chosen play's progress words into the save record at
// 0x1342F8, and the choice of the play variant with its name.
#include "guest/flow/handler.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"

namespace {

// The offset counts bytes, not words: word(20) is the sixth word from SCRIPT_VAR_0.
inline uint32_t word(uint32_t offset) { return psp_read32(data_progress::globals::SCRIPT_VAR_0 + offset); }
constexpr uint32_t kNoNumber = 94;

// Returns of the two name-number lookups.
constexpr uint32_t kAfterFirst = 0x98F34, kAfterSecond = 0x98F40;

} // namespace

void psp_body_00098ECC(uint32_t entry) {
    // The body can be entered at its start; another address is passed to psp_unresumable_entry.
    if (entry != 0x98ECC) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Fields written as halfwords or bytes keep the low bits of their progress word. The record is
    // filled in place, so an unwind in a lookup leaves the fields written before it.
    psp_write16(0x134304, word(0));
    psp_write16(0x134306, word(4));
    for (uint32_t a : {0x134310u, 0x134312u, 0x134314u}) psp_write16(a, kNoNumber);
    psp_write16(0x13430C, word(20));
    psp_write16(0x13430E, word(24));
    // The two hashes are stored as item numbers. These calls use fixed guest return addresses and
    // report an unwind through psp_cpu.unwind, which must be checked before v0 is used.
    r[PSP_A0] = word(28);
    psp_call_addr_at(data_progress::ITEM_NUMBER_OF_HASH, kAfterFirst);
    if (psp_cpu.unwind) return;
    psp_write16(0x134308, psp_v0());
    r[PSP_A0] = word(32);
    psp_call_addr_at(data_progress::ITEM_NUMBER_OF_HASH, kAfterSecond);
    if (psp_cpu.unwind) return;
    psp_write16(0x13430A, psp_v0());
    // Reduced to a flag: a progress word of 7 is stored as 1.
    psp_write32(0x134300, word(48) != 0 ? 1 : 0);
    psp_write32(0x1342F8, word(56));
    psp_write16(0x1342FE, word(60));
    psp_write8(0x134316, word(64));
    psp_write8(0x134317, word(68));
    psp_write16(0x1342FC, word(72));
    psp_return_to(ra);
}

// ---- the play variant ----------------------------------------------------------------

namespace {

constexpr uint32_t kFn = 0x99188;
// From sp: the three variant record addresses at 0 to 11, s0 to s3 at 16 to 31, ra at 32, and the
// 8-byte flag copy at 40 to 47, which ends exactly at the frame's size. A larger field needs a
// larger frame.
constexpr uint32_t kFrame = 48, kVariants = 0, kFlagCopy = 40, kSaveS = 16, kSaveRa = 32;

inline uint32_t g(uint32_t k) { return psp_read32(fl_global(k)); }

// Source and target use the same offsets, and each field keeps its width: halfwords around one
// 32-bit key. Both branches that call this also set HELD_PENDING.
void copy_mode_record() {
    for (uint32_t o : {0u, 2u, 4u, 6u})
        psp_write16(shell::globals::HELD_COPY + o, psp_read16(data_progress::globals::SAVE_SELECTED_ITEMS + o));
    psp_write32(shell::globals::HELD_COPY + data_progress::selected_items::KEY,
                psp_read32(data_progress::globals::SAVE_SELECTED_ITEMS + data_progress::selected_items::KEY));
    for (uint32_t o : {12u, 14u})
        psp_write16(shell::globals::HELD_COPY + o, psp_read16(data_progress::globals::SAVE_SELECTED_ITEMS + o));
}

// A record word, or 0 with no record to read it from.
uint32_t field(uint32_t rec, uint32_t offset) { return rec != 0 ? psp_read32(rec + offset) : 0; }

// The name into the 16-byte buffer: the library copy for a name that
// fits, 15 characters and the NUL for a longer one.
bool copy_name(uint32_t name, uint32_t site) {
    // A missing name leaves the buffer as it was. False here means no unwind, so the choice
    // carries on without a new name.
    if (name == 0) {
        fl_guard(FL_GUARD_NAME, "a play variant without a name");
        return false;
    }
    // The count stops at the NUL or at the buffer size, so a long name is not scanned further. A
    // name of 15 characters still leaves room for its NUL and goes to the library copy; one of 16
    // takes the truncating path.
    uint32_t n = 0;
    while (n < script::globals::SCENE_NAME_SIZE && psp_read8(name + n) != 0) ++n;
    if (n < script::globals::SCENE_NAME_SIZE) {
        return psp_call_site(crt::STRCPY, kFn, site, {script::globals::SCENE_NAME, name, 0, 0, 0});
    }
    fl_guard(FL_GUARD_NAME_LENGTH, "a play variant name longer than its buffer");
    for (uint32_t i = 0; i + 1 < script::globals::SCENE_NAME_SIZE; ++i)
        psp_write8(script::globals::SCENE_NAME + i, psp_read8(name + i));
    psp_write8(script::globals::SCENE_NAME + script::globals::SCENE_NAME_SIZE - 1, 0);
    return false;
}

// Returns true on an unwind, which tells the caller to leave the frame alone. Selections 0 to 2
// name a variant record of the kind in global 72, 3 is the linked choice and 4 the held one.
// Global 51 records which: 2 for a variant, 1 for linked, 0 for held.
bool choose(uint32_t fc, uint32_t sp) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t kind = g(72);
    if (psp_call_site(data_tables::SELECT_TABLE212_GROUP, kFn, 1, {data_tables::globals::GAME_DATABASE, kind, 0, 0, 0}))
        return true;
    for (uint32_t i = 0; i < 3; ++i)
        psp_write32(sp + kVariants + 4 * i, psp_read32(data_tables::globals::GROUP + 4 * i));
    // The selection is the sign-extended low half of s3, held unsigned, so -1 becomes 0xFFFFFFFF
    // and the single comparison rejects negative values too. A rejected selection pushes and
    // dispatches nothing.
    const uint32_t a = psp_s16(r[PSP_S3]);
    if (a >= 5) return false;
    // Stays in force for selection 4 and for a linked choice whose flags match; the other paths
    // replace it.
    uint32_t next = FS_COURSE_C;
    if (a == 3) {
        psp_write32(fl_global(51), 1);
        if (psp_call_site(inlined::SET_FLAGS32, kFn, 2, {fc, FL_BIT_LINKED, 1, 0, 0})) return true;
        // The flag word is copied for testing and is not written back.
        const uint32_t copy = sp + kFlagCopy;
        psp_set_arg_list(
            {copy, 0, psp_read32(data_progress::globals::MASK64), psp_read32(data_progress::globals::MASK64_HIGH), 0});
        if (psp_call_site(inlined::STORE64, kFn, 3)) return true;
        const bool match = (psp_read32(copy) & psp_read32(FL_MASK_LINKED)) == psp_read32(FL_EXPECTED_RESTART) &&
                           (psp_read32(copy + 4) & psp_read32(FL_MASK_LINKED + 4)) ==
                               psp_read32(FL_EXPECTED_RESTART + 4);
        // A match marks the selected items as held and goes on to the course state. Otherwise the
        // linked state is pushed and the held copy is left alone.
        if (match) {
            psp_write32(shell::globals::HELD_PENDING, 1);
            copy_mode_record();
        } else {
            next = FS_LINKED;
        }
    } else if (a == 4) {
        psp_write32(shell::globals::HELD_PENDING, 1);
        psp_write32(fl_global(51), 0);
        copy_mode_record();
    } else {
        const uint32_t rec = psp_read32(sp + kVariants + 4 * a);
        // The guard reports the missing record but does not stop: field then yields 0 for each
        // word, and the variant state is still pushed.
        if (rec == 0) fl_guard(FL_GUARD_VARIANT, "a play variant the kind lacks");
        psp_write32(fc + FL_PLAY_WORD0, field(rec, 0));
        psp_write32(fc + FL_PLAY_WORD1, field(rec, 32));
        psp_write32(fc + FL_PLAY_WORD2, field(rec, 24));
        psp_write32(fl_global(211), psp_read32(fc + FL_PLAY_WORD0));
        psp_write32(fl_global(51), 2);
        // The four keys come from offsets 44, 48, 52 and 56 of the record.
        for (uint32_t i = 0; i < 4; ++i) psp_write32(fc + FL_STAGE_KEYS + 4 * i, field(rec, 44 + 4 * i));
        // The lookup takes the kind in a1 and the selection in a2 and returns the name's address
        // in v0, or 0 for none, which copy_name handles.
        if (psp_call_fn_site(psp_func_00098F98, kFn, 4, {fc, kind, a, 0, 0})) return true;
        if (copy_name(psp_v0(), 5)) return true;
        next = FS_VARIANT;
    }
    // A push refused on a full stack returns like a completed one, so the dispatch follows in both
    // cases.
    if (psp_call_fn_site(psp_func_000962A8, kFn, 6, {fc, next, 0, 0, 0})) return true;
    return fl_dispatch(fc, kFn, 7);
}

} // namespace

void psp_body_00099188(uint32_t entry) {
    if (entry != kFn) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    // Must come before s0 to s3 are loaded, since it saves the caller's values. choose reads the
    // selection from s3, so that register has to be set before the call.
    psp_frame_enter(kFrame, 4, kSaveS, kSaveRa);
    const uint32_t sp = r[PSP_SP];
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = data_progress::globals::SCRIPT_VAR_0;
    r[PSP_S2] = g(72);
    r[PSP_S3] = r[PSP_A1];
    if (choose(r[PSP_S0], sp)) return;
    psp_frame_leave(kFrame, 4, kSaveS, kSaveRa);
    psp_return();
}

// ---- names of the variants ---------------------------------------------------------------

namespace {

// One name routine by its guest address, with the name addresses for selections 0 to 2; 0 marks a
// selection without a name. In the row of 0x98FE0 selection 2 gives 0xEEF5C, while in that of
// 0x98FC8 selection 1 gives 0.
struct NameRoutine {
    uint32_t start;
    uint32_t names[3];
};
constexpr NameRoutine kNames[] = {
    {0x98FC8, {0xEEF44, 0, 0}},       {0x98FE0, {0xEEF4C, 0xEEF54, 0xEEF5C}},
    {0x9901C, {0xEEF64, 0, 0}},       {0x99034, {0xEEF6C, 0xEEF74, 0}},
    {0x9905C, {0xEEF7C, 0, 0}},       {0x99074, {0xEEF84, 0xEEF8C, 0xEEF94}},
    {0x990B0, {0xEEF9C, 0, 0}},       {0x990C8, {0xEEFA4, 0xEEFAC, 0}},
    {0x990F0, {0xEEFB4, 0, 0}},       {0x99108, {0xEEFBC, 0, 0}},
    {0x99120, {0xEEFC4, 0, 0}},       {0x99138, {0xEEFCC, 0, 0}},
    {0x99150, {0xEEFD4, 0, 0}},       {0x99168, {0xEEFDC, 0, 0}},
};

// A leaf entered by the jump of 0x98F98 with the index in a2.
void name_of(uint32_t start, uint32_t entry) {
    if (entry != start) psp_unresumable_entry(entry);
    // Read as signed so that a negative index fails the range test and yields 0 instead of
    // reaching outside the names array.
    const int32_t index = (int32_t)psp_s16(psp_cpu.gpr[PSP_A2]);
    uint32_t v = 0;
    for (const NameRoutine& n : kNames)
        if (n.start == start && index >= 0 && index < 3) v = n.names[index];
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

} // namespace

// Kinds 1 to 14 pick a row of the jump table: kind 1 reads its first word, kind 14 the one at
// offset 52. Kind 0 wraps to 0xFFFFFFFF and takes the no-name exit with the kinds above 14. ra is
// untouched, so the routine jumped to returns straight to this one's caller.
void psp_func_00098F98() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A2] = psp_s16(r[PSP_A2]);
    const uint32_t row = r[PSP_A1] - 1;
    if (row >= 14) return psp_func_00099180();
    psp_dispatch(psp_read32(FL_VARIANT_NAMES + 4 * row));
}

void psp_func_00099180() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

void psp_func_00098FC8() { name_of(0x98FC8, 0x98FC8); }
// The psp_body forms pass on the address they were entered at, which name_of checks against the
// start; the psp_func forms pass the start twice, so their check holds.
void psp_body_00098FE0(uint32_t e) { name_of(0x98FE0, e); }
void psp_func_0009901C() { name_of(0x9901C, 0x9901C); }
void psp_body_00099034(uint32_t e) { name_of(0x99034, e); }
void psp_func_0009905C() { name_of(0x9905C, 0x9905C); }
void psp_body_00099074(uint32_t e) { name_of(0x99074, e); }
void psp_func_000990B0() { name_of(0x990B0, 0x990B0); }
void psp_body_000990C8(uint32_t e) { name_of(0x990C8, e); }
void psp_func_000990F0() { name_of(0x990F0, 0x990F0); }
void psp_func_00099108() { name_of(0x99108, 0x99108); }
void psp_func_00099120() { name_of(0x99120, 0x99120); }
void psp_func_00099138() { name_of(0x99138, 0x99138); }
void psp_func_00099150() { name_of(0x99150, 0x99150); }
void psp_func_00099168() { name_of(0x99168, 0x99168); }
