// The one savedata parameter block: its common fill, the mode setters, the
// job starters that clear, fill and hand it to the savedata utility, the
// texts it takes, the install starter, and the setters that the save steps
// use to prepare the follow-up runs on the same block.
#include "guest/crt/crt.h"
#include "guest/data/savedata/savedata.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kBlockAt = IM_BLOCK;

// The fill's frame: s0..s7 from +0x0C, ra at +0x2C.
constexpr uint32_t kFillFrame = 48, kFillSaved = 0x0C, kFillRa = 0x2C;
// The starters' 32-byte frame: s0..s5 from +0, ra at +0x18; the small
// starters' 16-byte frame: s0 at +0, ra at +4.
constexpr uint32_t kBigFrame = 32, kBigSaved = 6, kBigRa = 0x18;
constexpr uint32_t kSmallFrame = 16, kSmallSaved = 1, kSmallRa = 4;

// True means an unwind passed through the call, and the caller must return at once without
// touching its frame. The copy adds no zero when the source has n characters or more, so the
// callers store the terminator themselves.
bool strncpy_at(uint32_t dst, uint32_t src, uint32_t n, uint32_t fn, uint32_t site) {
    return psp_call_site(crt::STRNCPY, fn, site, {dst, src, n, 0, 0, 0});
}

// The one size goes into both words after the address. Only the address is kept, not a copy, so
// the data must stay in place until the utility run that uses it has ended.
void write_record(uint32_t at, uint32_t data, uint32_t size) {
    psp_write32(at, data);
    psp_write32(at + 4, size);
    psp_write32(at + 8, size);
}

// The mode setters: mode into block +0x30, a1 into block +0x5F0.
void set_mode(uint32_t mode) {
    // a0 is the manager, not the block. Nothing but these two words changes, so a follow-up run
    // keeps the names, key and buffers of the starter's fill.
    const uint32_t block = psp_cpu.gpr[PSP_A0] + kBlockAt;
    psp_write32(block + SB_MODE, mode);
    psp_write32(block + SB_MULTI_CALL, psp_cpu.gpr[PSP_A1]);
    sd_set_v0(0);
    psp_return();
}

// A savedata starter: which names and buffer the fill gets, the mode
// setter with its value, the question flag and the first step.
enum class Args { named, save_only, none };
struct Starter {
    uint32_t fn;
    Args args;
    psp_fn mode_setter;
    bool multi_call;   // the fill's status word, else 0
    int question;      // the value for +0x2C, or -1 for none
    uint32_t state;
    bool big;          // the 32-byte frame
};

// The entry functions pick rows by index, so the order matters. Rows 2 and 3 differ only in the
// question value: with 1, step 6 goes straight to state 12 when a save exists, and step 13 ends
// without its notice.
constexpr Starter kStarters[] = {
    {0x0001535C, Args::named, psp_func_00015344, false, -1, 2, true},
    {0x00015400, Args::named, psp_func_00015344, false, -1, 3, true},
    {0x000154BC, Args::named, psp_func_000154A4, true, 0, 6, true},
    {0x00015564, Args::named, psp_func_000154A4, true, 1, 6, true},
    {0x00015628, Args::save_only, psp_func_00015610, true, -1, 4, false},
    {0x000156C0, Args::none, psp_func_000156A8, true, -1, 5, false},
};

// Runs starter k up to its last store; false when an unwind passed.
bool start(const Starter& s) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t im = r[PSP_A0];
    uint32_t save = 0, file = 0, buffer = 0, size = 0;
    if (s.args == Args::named) {
        // The arguments are read before the first call can overwrite the registers. The save name
        // comes last here, in t0, but the fill takes it ahead of the file name.
        file = r[PSP_A1], buffer = r[PSP_A2], size = r[PSP_A3], save = r[PSP_T0];
    } else if (s.args == Args::save_only) {
        save = r[PSP_A1];
    }
    if (s.big) psp_frame_enter(kBigFrame, kBigSaved, 0, kBigRa);
    else psp_frame_enter(kSmallFrame, kSmallSaved, 0, kSmallRa);
    // The clear has to come before the fill, which skips the save and file names when their
    // pointers are 0. Without it the block would keep the names of the run before.
    if (psp_call_fn_site(psp_import_000E4838, s.fn, 1, {im + kBlockAt, 0, SB_SIZE, 0, 0, 0})) return false;
    if (psp_call_fn_site(psp_func_000150F4, s.fn, 2, {im, save, file, buffer, size, 0})) return false;
    // Read only after the fill, which has just set this word to 1 or 2. The value travels in a1 to
    // the mode setter, which stores it in the block.
    psp_set_arg_list({im, s.multi_call ? psp_read32(im + IM_MULTI_CALL) : 0, 0, 0, 0, 0});
    if (psp_call_fn_site(s.mode_setter, s.fn, 3)) return false;
    if (psp_call_fn_site(psp_import_000E4928, s.fn, 4, {im + kBlockAt, 0, 0, 0, 0, 0})) return false;
    if (s.question >= 0) psp_write32(im + IM_QUESTION, (uint32_t)s.question);
    // This store must follow the fill, which still needs the previous job's state. After an unwind
    // in any of the calls above, the old state stands.
    psp_write32(im + IM_JOB_STATE, s.state);
    return true;
}

void start_and_leave(const Starter& s) {
    if (!start(s)) return;
    sd_set_v0(0);
    if (s.big) psp_frame_leave(kBigFrame, kBigSaved, 0, kBigRa);
    else psp_frame_leave(kSmallFrame, kSmallSaved, 0, kSmallRa);
    psp_return();
}

} // namespace

// Takes the manager, save name, file name, buffer and size in a0 to a3 and t0. A save or file name
// of 0 leaves its fields as they are.
void psp_func_000150F4() {
    constexpr uint32_t fn = 0x000150F4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], save = r[PSP_A1], file = r[PSP_A2], buffer = r[PSP_A3], size = r[PSP_T0];
    const uint32_t b = m + kBlockAt;
    psp_frame_enter(kFillFrame, 8, kFillSaved, kFillRa);
    // A text of 127 characters or more fills bytes 0 to 126 and gets its zero at 127, so the field
    // takes 128 bytes in all.
    if (strncpy_at(b + SB_TITLE, m + IM_TITLE, 127, fn, 1)) return;
    psp_write8(b + SB_TITLE + 127, 0);
    if (strncpy_at(b + SB_SAVE_TITLE, m + IM_SAVE_TITLE, 127, fn, 2)) return;
    psp_write8(b + SB_SAVE_TITLE + 127, 0);
    if (strncpy_at(b + SB_DETAIL, m + IM_DETAIL, 1023, fn, 3)) return;
    psp_write8(b + SB_DETAIL + 1023, 0);
    psp_write8(b + SB_PARENTAL, 1);
    constexpr uint32_t kHeader[7] = {SB_SIZE, 0, 0, 0x11, 0x13, 0x12, 0x10};
    for (uint32_t i = 0; i < 7; ++i) psp_write32(b + 4 * i, kHeader[i]);
    // These are addresses of records inside the manager, so it must not move while the utility
    // works on the block.
    psp_write32(b + SB_FREE, m + IM_FREE_RECORD);
    psp_write32(b + SB_USAGE, m + IM_USAGE_RECORD);
    psp_write32(b + SB_UTILITY, m + IM_UTILITY_RECORD);
    // The id list's entry area runs over the file list's record and most of
    // its entries, so the id list comes first and the file list's values stand.
    if (psp_call_fn_site(psp_import_000E4838, fn, 4, {m + IM_ID_LIST, 0, 12, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 5, {m + IM_ID_ENTRIES, 0, 20 * 72, 0, 0, 0})) return;
    psp_write32(b + SB_ID_LIST, m + IM_ID_LIST);
    // The list's first word is its entry count and the word at +8 points to the entries: 20 of 72
    // bytes, the 1440 bytes cleared above.
    psp_write32(m + IM_ID_LIST + 8, m + IM_ID_ENTRIES);
    psp_write32(m + IM_ID_LIST, 20);
    if (psp_call_fn_site(psp_import_000E4838, fn, 6, {m + IM_FILE_LIST, 0, 36, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 7, {m + IM_FILE_ENTRIES, 0, 30 * 80, 0, 0, 0})) return;
    psp_write32(b + SB_FILE_LIST, m + IM_FILE_LIST);
    psp_write32(m + IM_FILE_LIST, 30);
    psp_write32(m + IM_FILE_LIST + 24, m + IM_FILE_ENTRIES);
    if (psp_call_fn_site(psp_import_000E4840, fn, 8, {b + SB_KEY, m + IM_KEY, 16, 0, 0, 0})) return;
    if (strncpy_at(b + SB_GAME, m + IM_NAME, 12, fn, 9)) return;
    psp_write8(b + SB_GAME + 12, 0);
    // This reads back the usage record's address stored above. The name with its zero takes bytes
    // 0 to 12 there, and the save name starts at +16 and ends with its zero at +35.
    const uint32_t usage = psp_read32(b + SB_USAGE);
    if (strncpy_at(usage, m + IM_NAME, 12, fn, 10)) return;
    psp_write8(usage + 12, 0);
    if (save != 0) {
        if (strncpy_at(b + SB_SAVE, save, 19, fn, 11)) return;
        psp_write8(b + SB_SAVE + 19, 0);
        if (strncpy_at(m + IM_USAGE_RECORD + 16, save, 19, fn, 12)) return;
        psp_write8(m + IM_USAGE_RECORD + 35, 0);
    }
    if (file != 0) {
        if (strncpy_at(b + SB_FILE, file, 12, fn, 13)) return;
        psp_write8(b + SB_FILE + 12, 0);
    }
    psp_write32(b + SB_BUFFER, buffer);
    psp_write32(b + SB_BUFFER_SIZE, size);
    // The data size starts equal to the buffer size. The single-file size query later takes its
    // entry's size from this word.
    psp_write32(b + SB_DATA_SIZE, size);
    psp_write32(b + SB_NAME_LIST, psp_read32(m + IM_NAME_LIST_PTR));
    psp_write32(b + SB_NEW_DATA, m + IM_NEW_DATA);
    psp_write32(b + SB_SIZE_RECORD, m + IM_SIZE_RECORD);
    psp_write32(b + SB_SECURE, 0);
    // Any value other than 0 becomes 1.
    psp_write32(b + SB_OVERWRITE, psp_read32(m + IM_OVERWRITE) != 0 ? 1 : 0);
    psp_write32(m + IM_MULTI_CALL, 1);
    // The state is still that of the job before: if it ended in JOB_DONE, the word becomes 2,
    // otherwise it stays 1.
    if (psp_read32(m + IM_JOB_STATE) == JOB_DONE) psp_write32(m + IM_MULTI_CALL, 2);
    psp_frame_leave(kFillFrame, 8, kFillSaved, kFillRa);
    psp_return();
}

void psp_func_00015344() { set_mode(15); }
void psp_func_000154A4() { set_mode(12); }
void psp_func_00015610() { set_mode(21); }
void psp_func_000156A8() { set_mode(7); }
void psp_func_000157B0() { set_mode(11); }
void psp_func_0001456C() { set_mode(13); }
void psp_func_000147BC() { set_mode(17); }

void psp_func_0001535C() { start_and_leave(kStarters[0]); }
// Does the same as start_and_leave, but its exit is split into two functions that can be entered
// on their own while the frame is still up.
void psp_func_00015400() {
    if (!start(kStarters[1])) return;
    psp_func_0001547C();
}
// Entered in 0x15400's frame.
void psp_func_0001547C() {
    // A frame size of 0 restores s0 to s5 and ra but leaves sp alone; the next function adds the
    // 32 bytes.
    psp_frame_leave(0, kBigSaved, 0, kBigRa);
    sd_set_v0(0);
    psp_func_0001549C();
}
void psp_func_0001549C() {
    psp_cpu.gpr[PSP_SP] += kBigFrame;
    psp_return();
}
void psp_func_000154BC() { start_and_leave(kStarters[2]); }
void psp_func_00015564() { start_and_leave(kStarters[3]); }
void psp_func_00015628() { start_and_leave(kStarters[4]); }
void psp_func_000156C0() { start_and_leave(kStarters[5]); }

// The caller's a1 to t0 move up by one place to make room for the job and the name. State 14 then
// makes the dispatch run the install step on the same job.
void psp_func_00015858() {
    constexpr uint32_t fn = 0x00015858;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    psp_set_arg_list({psp_read32(m + IM_JOB), m + IM_NAME, r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0]});
    if (psp_call_fn_site(psp_func_000137E8, fn, 1)) return;
    psp_write32(m + IM_JOB_STATE, 14);
    sd_set_v0(0);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Stores the texts in the manager only; they reach the block at the next fill.
void psp_func_000158A0() {
    constexpr uint32_t fn = 0x000158A0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0];
    const uint32_t src[3] = {r[PSP_A1], r[PSP_A2], r[PSP_A3]};
    constexpr uint32_t kAt[3] = {IM_TITLE, IM_SAVE_TITLE, IM_DETAIL}, kBytes[3] = {128, 128, 1024};
    psp_frame_enter(16, 0, 0, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        if (strncpy_at(m + kAt[i], src[i], kBytes[i], fn, 1 + i)) return;
        // strncpy returns its destination, so v0 is the start of the field. The copy may fill the
        // whole field, and the last byte is then overwritten: for the detail text, 1024 bytes are
        // copied and byte 1023 becomes 0.
        psp_write8(psp_v0() + kBytes[i] - 1, 0);
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- the save steps' setters ----------------------------------------------------

void psp_func_00014234() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], b = m + kBlockAt;
    write_record(b + SB_FILE1, r[PSP_A1], r[PSP_A2]);
    const uint32_t nd = m + IM_NEW_DATA;
    // With a3 not 0, the new-data record gets its own data, size and title address from a3, t0 and
    // t1. Step 8 passes 0, so the record shares the first file's data and the block's title.
    if (r[PSP_A3] != 0) {
        write_record(nd, r[PSP_A3], r[PSP_T0]);
        psp_write32(nd + 16, r[PSP_T1]);
    } else {
        write_record(nd, r[PSP_A1], r[PSP_A2]);
        psp_write32(nd + 16, b + SB_TITLE);
    }
    psp_return();
}

void psp_func_00014278() {
    write_record(psp_cpu.gpr[PSP_A0] + kBlockAt + SB_FILE2, psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]);
    psp_return();
}
void psp_func_0001428C() {
    write_record(psp_cpu.gpr[PSP_A0] + kBlockAt + SB_FILE3, psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]);
    psp_return();
}
void psp_func_000142A0() {
    write_record(psp_cpu.gpr[PSP_A0] + kBlockAt + SB_FILE4, psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]);
    psp_return();
}

// Prepares a size query: a1 goes into the multi-call word and a2 chooses the entries. Step 8
// passes 1 for the manager's prepared list of a new save, step 11 passes 0 for the one file of an
// existing save.
void psp_func_000142B4() {
    constexpr uint32_t fn = 0x000142B4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], value = r[PSP_A1], list = r[PSP_A2];
    const uint32_t b = m + kBlockAt, rec = m + IM_SIZE_RECORD;
    psp_frame_enter(32, 2, 0x10, 0x18);
    psp_write32(b + SB_MULTI_CALL, value);
    psp_write32(b + SB_MODE, 22);
    // The clear covers the word at +0x24, which the size check reads after the run, so no answer
    // from an earlier query remains.
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {rec, 0, 0x3C, 0, 0, 0})) return;
    if (list == 0) {
        psp_write32(rec, 1);
        const uint32_t entry = m + IM_SINGLE_ENTRY;
        // The entry holds the size at +0, a zero word at +4 and the file name from +8, whose 12
        // characters end with the zero at +20.
        if (strncpy_at(entry + 8, b + SB_FILE, 12, fn, 2)) return;
        psp_write8(entry + 20, 0);
        psp_write32(entry + 4, 0);
        psp_write32(entry, psp_read32(b + SB_DATA_SIZE));
        psp_write32(rec + 8, entry);
    } else {
        // Both branches leave the entry count at +0 and the entries' address at +8; here the count
        // comes from the manager.
        psp_write32(rec, psp_read32(m + IM_ENTRY_COUNT));
        psp_write32(rec + 8, m + IM_SIZE_ENTRIES);
    }
    sd_set_v0(0);
    psp_frame_leave(32, 2, 0x10, 0x18);
    psp_return();
}
