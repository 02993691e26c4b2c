// The voice player's sound banks: the list of loaded bank archives, the
// 2048 sound records that say which bank provides each sound id and where
// its waves lie, and the update that finishes a bank once its archive is
// in memory by copying the bank's sound table into the records.
#include "guest/audio/sound/sound.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Keeps a use-counted list of banks and fills the sound records from each bank's table. The load
// opens an archive and lists its key, the update polls the listed keys and runs the finish once
// per entry, and the release closes one request and drops one use. At the last use the release
// takes the bank back out of the records. The player's fields, list entries and records lie in
// guest memory, while s registers carry a walk's position across calls. Some functions enter a
// body midway and need those registers set and the frame already open.
constexpr uint32_t kNoArena = 0xFFFF;
// A sound table's walk ends when its wave total is reached; entries without
// waves do not count, so a table of nothing but those would never end.
constexpr uint32_t kMaxTableEntries = 0x10000;

// One counter per refusal kind, and also the switch for its log line: the text is printed only
// while the counter is still 0.
uint32_t g_refusals[SOUND_REFUSE_KINDS];

// Indexed by SoundRefusal, so the order must follow the enum. Each text consumes both values, a
// first and then b.
const char* const k_refusal_text[SOUND_REFUSE_KINDS] = {
    "sound: sound-table entry for id %u with %u waves skipped\n",
    "sound: no memory for the entry of bank 0x%08X (%u), bank not listed\n",
    "sound: steal of sound %u found no voice for wave %u, wave not played\n",
    "sound: song id %u past the song table (%u), ignored\n",
    "sound: request for bank key %u past the bank table (%u), ignored\n",
    "sound: mixer record 0x%08X position %d outside its data, block silent\n",
};

} // namespace

// A kind refused five times logs once and counts 5. Later values of a and b are dropped, so the
// log shows just the first case.
void sound_refuse(SoundRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}
uint32_t sound_refusals(SoundRefusal kind) { return g_refusals[kind]; }
// Clearing a counter also lets that kind log again at its next refusal.
void sound_refusals_reset() {
    for (uint32_t& n : g_refusals) n = 0;
}

// Constructor: a0 the voice player; v0 = a0. The records lie in
// zero-initialised data and are not touched.
void psp_func_00016A50() {
    uint32_t* r = psp_cpu.gpr;
    // The second argument matches the number of s registers the function uses, counted from s0: 1
    // here. The leave call must be given the same pair.
    psp_frame_enter_top(16, 1);
    const uint32_t p = r[PSP_S0] = r[PSP_A0];
    psp_write16(p + VP_ARENA, kNoArena);
    for (uint32_t off = 4; off <= 16; off += 4) psp_write32(p + off, 0);
    r[PSP_A0] = p + VP_MASK;
    // When a guest call answers true, the function returns at once and leaves its frame open. The
    // calls below follow the same pattern, so no cleanup may be added on that path.
    if (psp_call_ret(inlined::STORE_ZERO_WORD, 0x00016A54)) return;
    psp_write32(r[PSP_S0] + VP_LOAD_ERROR, 0);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(16, 1);
    psp_return();
}

// Deleting destructor: a0 the voice player, a1 flags. Listed banks are
// neither released nor freed.
void psp_func_00016A98() {
    uint32_t* r = psp_cpu.gpr;
    // Only bit 0 of the flags asks for the memory to be freed: flags 3 deletes the player, flags 2
    // does nothing. A null player is accepted and ignored.
    if (r[PSP_A0] != 0 && (r[PSP_A1] & 1)) {
        psp_frame_enter_top(16, 0);
        psp_set_arg_list({sys::globals::HEAP, r[PSP_A0]});
        if (psp_call_ret(sys::HEAP_DELETE, 0x00016A9C)) return;
        psp_frame_leave_top(16, 0);
        psp_return();
        return;
    }
    psp_return();
}

// Initialisation: a1 arena id. s0 = the voice player; the record loop
// behind it keeps s1 = the record number.
void psp_func_00016AC8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 2);
    const uint32_t p = r[PSP_S0] = r[PSP_A0];
    psp_write16(p + VP_ARENA, r[PSP_A1]);
    r[PSP_A0] = p + VP_LIST;
    if (psp_call_ret(inlined::BANK_LIST_INIT, 0x00016ACC)) return;
    psp_set_arg_list({r[PSP_S0] + VP_RECORDS, 0, SOUND_IDS * SOUND_RECORD_SIZE});
    if (psp_call_fn_ret(psp_import_000E4838, 0x00016AD0)) return;
    r[PSP_S1] = 0;
    // The record loop takes over this frame and leaves it, so nothing may follow this call.
    psp_func_00016B00();
}
// Not callable on its own: it needs s0 and s1 set and a frame of 16 bytes with 2 registers open,
// which it closes at the end.
void psp_func_00016B00() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < SOUND_IDS) {
        const uint32_t rec = sound_record(r[PSP_S0], r[PSP_S1]);
        psp_write32(rec + REC_WAVE, 0);
        psp_write32(rec + REC_WAVE + 4, 0);
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_write32(r[PSP_S0] + VP_LOAD_ERROR, 0);
    psp_frame_leave_top(16, 2);
    psp_return();
}
void psp_func_00016B34() { psp_return(); }

// Load: a1 name, a2 archive key (0: a1 is a path), a3 member hash (0: by
// name); v0 = the bank key. s0 = player, s1 = key, s2 = the arena id.
void psp_func_00016B3C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 3);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t name = r[PSP_A1], archive = r[PSP_A2], hash = r[PSP_A3];
    // The arena id is kept in s2 for the open calls. The value 0xFFFF means no arena, and then the
    // heap's arena is neither entered nor left.
    r[PSP_S2] = psp_read16(r[PSP_S0] + VP_ARENA);
    if (r[PSP_S2] != kNoArena) {
        psp_set_arg_list({sys::globals::HEAP, r[PSP_S2]});
        if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x00016B40)) return;
    }
    if (archive == 0) {
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, name, r[PSP_S2]});
        if (psp_call_ret(files_manager::OPEN_PLAIN_IN_PLACE, 0x00016B44)) return;
    } else if (hash == 0) {
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, name, archive, r[PSP_S2]});
        if (psp_call_ret(files_manager::OPEN_PLAIN_MEMBER_IN_PLACE, 0x00016B48)) return;
    } else {
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, hash, archive, r[PSP_S2]});
        if (psp_call_ret(files_manager::OPEN_PLAIN_MEMBER_BY_HASH_IN_PLACE, 0x00016B4C)) return;
    }
    r[PSP_S1] = r[PSP_V0];
    psp_set_arg_list({r[PSP_S0] + VP_LIST, r[PSP_S1]});
    // The archive is opened before the list is searched, so loading a listed bank again opens one
    // more request. The release closes one request per call, which keeps the two in step.
    if (psp_call_ret(inlined::BANK_LIST_FIND, 0x00016B50)) return;
    if (r[PSP_V0] != 0) {
        // A repeated load adds its use here. The first load leaves the count at 0, and its use is
        // added when the update finishes the bank. Two loads and one finish thus give 2.
        psp_write32(r[PSP_V0] + BANK_USES, psp_read32(r[PSP_V0] + BANK_USES) + 1);
    } else {
        psp_set_arg_list({sys::globals::HEAP, BANK_ENTRY_SIZE, 0});
        if (psp_call_ret(sys::HEAP_ALLOC, 0x00016B54)) return;
        const uint32_t e = r[PSP_V0];
        if (e == 0) {
            // Unlisted, the bank's release would never close the request
            // this load opened, so the load gives its use back now.
            sound_refuse(SOUND_REFUSE_BANK_ALLOC, r[PSP_S1], BANK_ENTRY_SIZE);
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_S1]});
            if (psp_call_ret(files_manager::CLOSE, 0x00016B58)) return;
        } else {
            // The zero fill matters: BANK_FINISHED at 0 makes the update finish the entry, and
            // BANK_USES at 0 tells the release that no record counts this bank yet.
            for (uint32_t off = 0; off < BANK_ENTRY_SIZE; off += 4) psp_write32(e + off, 0);
            psp_write32(e + BANK_KEY, r[PSP_S1]);
            psp_set_arg_list({r[PSP_S0] + VP_LIST, e});
            if (psp_call_ret(inlined::BANK_LIST_APPEND, 0x00016B5C)) return;
        }
    }
    // Pairs with the enter above but reads the field again, so VP_ARENA must keep its value for
    // the whole load.
    if (psp_read16(r[PSP_S0] + VP_ARENA) != kNoArena) {
        r[PSP_A0] = sys::globals::HEAP;
        if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x00016B60)) return;
    }
    // The key is returned on the failed allocation too, although the bank is then not listed.
    r[PSP_V0] = r[PSP_S1];
    psp_frame_leave_top(32, 3);
    psp_return();
}

// Status poll: a1 bank key; v0 = the request's status, -1 when none.
// A read error raises the load-error flag; the next ready or vanished
// request reports it to the file manager.
void psp_func_00016CBC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_S1]});
    if (psp_call_ret(files_manager::LOAD_RESULT, 0x00016CC0)) return;
    const int32_t progress = (int32_t)r[PSP_V0];
    // Results 0 and -1 settle the flag, -2 leaves it alone, and others raise it. With results 5,
    // -2, 0 the flag goes 1, 1, 0, and the last step sets the file manager's MISSING_FLAG.
    if (progress == 0 || progress == -1) {
        if (psp_read32(r[PSP_S0] + VP_LOAD_ERROR) != 0)
            psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 1);
        psp_write32(r[PSP_S0] + VP_LOAD_ERROR, 0);
    } else if (progress != -2) {
        psp_write32(r[PSP_S0] + VP_LOAD_ERROR, 1);
    }
    // This call comes last because its v0 is the poll's answer; the load result above serves only
    // the error flag.
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_S1]});
    if (psp_call_ret(files_manager::STATUS_OR_NONE, 0x00016CC4)) return;
    psp_frame_leave_top(16, 2);
    psp_return();
}

// Release: a1 bank key. s0 = player, s1 = key, s2 = the entry walked.
void psp_body_00016D5C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00016D5C:
        psp_frame_enter_top(32, 4);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_S2] = psp_read32(r[PSP_S0] + VP_LIST);
        [[fallthrough]];
    case 0x00016D88:
        for (;;) {
            if (r[PSP_S2] == 0) {
                psp_frame_leave_top(32, 4);
                psp_return();
                return;
            }
            if (psp_read32(r[PSP_S2] + BANK_KEY) == r[PSP_S1]) break;
            [[fallthrough]];
    case 0x00016E6C:
            r[PSP_S2] = psp_read32(r[PSP_S2] + BANK_NEXT);
            psp_preempt_check();
        }
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_S1]});
        if (psp_call_ret(files_manager::IS_LISTED, 0x00016D60)) return;
        // The update also releases banks whose request has vanished, so the close is made only for
        // a request that is still listed.
        if (r[PSP_V0] == 1) {
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S2] + BANK_KEY)});
            if (psp_call_ret(files_manager::CLOSE, 0x00016D64)) return;
        }
        {
            const uint32_t uses = psp_read32(r[PSP_S2] + BANK_USES);
            if (uses != 0) {
                psp_write32(r[PSP_S2] + BANK_USES, uses - 1);
                // Other loads still use the bank, so its entry and records stay. With 2 uses the
                // first release stops here and the second goes on to clear the records.
                if (uses - 1 != 0) {
                    psp_frame_leave_top(32, 4);
                    psp_return();
                    return;
                }
                // Enters this body again at the record sweep, which goes on to unlink the entry
                // and leave the frame opened here. The return must follow directly.
                psp_func_00016DFC();
                return;
            }
        }
        // A count of 0 means the bank was never finished, since finishing adds a use. No record
        // counts it, so the sweep is skipped.
        r[PSP_S3] = 0;
        goto unlink;
    case 0x00016DFC: {
        const uint32_t key = psp_read32(r[PSP_S2] + BANK_KEY);
        for (uint32_t n = 0; n < SOUND_IDS; ++n) {
            const uint32_t rec = sound_record(r[PSP_S0], n);
            // Only records whose current key is this bank's are touched. At count 0 the key is
            // cleared, while the wave addresses and sizes keep their old values.
            if (psp_read32(rec + REC_KEY) != key) continue;
            const uint32_t count = psp_read32(rec + REC_BANKS) - 1;
            psp_write32(rec + REC_BANKS, count);
            if (count == 0) psp_write32(rec + REC_KEY, 0);
        }
    }
    unlink:
        // Unlinked before it is deleted, so the list never points at freed memory.
        psp_set_arg_list({r[PSP_S0] + VP_LIST, r[PSP_S2]});
        if (psp_call_ret(inlined::BANK_LIST_REMOVE, 0x00016D68)) return;
        psp_set_arg_list({sys::globals::HEAP, r[PSP_S2]});
        if (psp_call_ret(sys::HEAP_DELETE, 0x00016D6C)) return;
        [[fallthrough]];
    case 0x00016E4C:
    case 0x00016E50:
    case 0x00016E5C:
    case 0x00016E84:
    case 0x00016E8C:
        // The rest of the list holds no second entry of the key.
        psp_frame_leave_top(32, 4);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Finish: a1 the bank entry. s0 = player, s1 = entry, s2 = arena id,
// s3 = wave total, s4 = waves handled, s5 = table entry, s6 = wave j,
// s7 = the record; the frame's +32 counts the entries walked.
void psp_body_00016EA4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t kFrame = 48, kWalked = 32;
    switch (entry) {
    case 0x00016EA4:
        psp_frame_enter_top(kFrame, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_S2] = psp_read16(r[PSP_S0] + VP_ARENA);
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S1] + BANK_KEY), 0});
        if (psp_call_ret(files_manager::MEMBER_HASH, 0x00016EA8)) return;
        psp_set_arg_list(
            {files_manager::globals::FILE_MANAGER, r[PSP_V0], psp_read32(r[PSP_S1] + BANK_KEY), r[PSP_S2], 0, 0});
        if (psp_call_ret(files_manager::OPEN_MEMBER_BY_HASH, 0x00016EAC)) return;
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_V0]});
        if (psp_call_ret(files_manager::DATA, 0x00016EB0)) return;
        // The table starts with a four-byte header whose second halfword is the wave total,
        // followed by eight-byte entries. A total of 0 walks no entry.
        r[PSP_S3] = psp_read16(r[PSP_V0] + 2);
        r[PSP_S4] = 0;
        r[PSP_S5] = r[PSP_V0] + 4;
        psp_write32(r[PSP_SP] + kWalked, 0);
        if (r[PSP_S3] == 0) break;
        [[fallthrough]];
    case 0x00016F30:
        for (;;) {
            {
                const uint32_t x = r[PSP_S5];
                const uint32_t id = psp_read16(x);
                // The wave count is signed: a byte of 255 reads as -1, so the record is claimed
                // but no wave is opened and the total does not advance.
                const int32_t waves = (int32_t)(int8_t)psp_read8(x + 7);
                const uint32_t walked = psp_read32(r[PSP_SP] + kWalked) + 1;
                psp_write32(r[PSP_SP] + kWalked, walked);
                if (walked > kMaxTableEntries) {
                    sound_refuse(SOUND_REFUSE_TABLE_ENTRY, id, (uint32_t)waves);
                    break;
                }
                // A record has two wave slots, so a third wave would be written past them.
                if (id >= SOUND_IDS || waves > 2) {
                    // Counted as the table counts it, written nowhere.
                    sound_refuse(SOUND_REFUSE_TABLE_ENTRY, id, (uint32_t)waves);
                    // Without this the count would stay below the table's total and the walk would
                    // run on past the last entry.
                    if (waves > 0) r[PSP_S4] += (uint32_t)waves;
                    goto next_entry;
                }
                const uint32_t rec = r[PSP_S7] = sound_record(r[PSP_S0], id);
                psp_write32(rec + REC_BANKS, psp_read32(rec + REC_BANKS) + 1);
                psp_write32(rec + REC_KEY, psp_read32(r[PSP_S1] + BANK_KEY));
                // Copies bytes 4 to 7 of the entry, so byte 3 of the record holds the wave count.
                for (uint32_t i = 0; i < 4; ++i) psp_write8(rec + i, psp_read8(x + 4 + i));
                r[PSP_S6] = 0;
            }
            [[fallthrough]];
    case 0x00016FF0:
            while ((int32_t)r[PSP_S6] < (int32_t)(int8_t)psp_read8(r[PSP_S5] + 7)) {
                const uint32_t key = psp_read32(r[PSP_S1] + BANK_KEY);
                // An entry's waves are consecutive members: first member 5 with 2 waves reads
                // members 5 and 6 into slots 0 and 1.
                psp_set_arg_list({files_manager::globals::FILE_MANAGER, key, psp_read16(r[PSP_S5] + 2) + r[PSP_S6]});
                if (psp_call_ret(files_manager::MEMBER_HASH, 0x00016FF4)) return;
                psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_V0], psp_read32(r[PSP_S1] + BANK_KEY),
                                  r[PSP_S2], 0, 0});
                if (psp_call_ret(files_manager::OPEN_MEMBER_BY_HASH, 0x00016FF8)) return;
                // The wave's handle is kept in the frame because DATA and SIZE overwrite v0, and
                // the size query and the close still need it.
                psp_write32(r[PSP_SP] + kWalked + 4, r[PSP_V0]);
                psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_V0]});
                if (psp_call_ret(files_manager::DATA, 0x00016FFC)) return;
                psp_write32(r[PSP_S7] + REC_WAVE + 4 * r[PSP_S6], r[PSP_V0]);
                psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_SP] + kWalked + 4)});
                if (psp_call_ret(files_manager::SIZE, 0x00017000)) return;
                psp_write32(r[PSP_S7] + REC_SIZE + 4 * r[PSP_S6], r[PSP_V0]);
                psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_SP] + kWalked + 4)});
                if (psp_call_ret(files_manager::CLOSE, 0x00017004)) return;
                r[PSP_S4] += 1;
                r[PSP_S6] += 1;
                psp_preempt_check();
            }
            [[fallthrough]];
    case 0x00017098:
        next_entry:
            r[PSP_S5] += 8;
            // Checked after each entry: with a total of 3 and entries of 2, 0 and 1 waves, the
            // count goes 2, 2, 3 and the walk ends after the third.
            if ((int32_t)r[PSP_S4] >= (int32_t)r[PSP_S3]) break;
            psp_preempt_check();
        }
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_top(kFrame, 8);
    psp_return();
}

// Update: v0 = 1 while a listed bank is still being read. s0 = player,
// s1 = the entry, s2 = its successor (taken before the entry is released).
void psp_body_000170D8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000170D8:
        psp_frame_enter_top(16, 3);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = psp_read32(r[PSP_S0] + VP_LIST);
        [[fallthrough]];
    case 0x00017114:
        for (; r[PSP_S1] != 0; r[PSP_S1] = r[PSP_S2]) {
            r[PSP_S2] = psp_read32(r[PSP_S1] + BANK_NEXT);
            psp_set_arg_list({r[PSP_S0], psp_read32(r[PSP_S1] + BANK_KEY)});
            if (psp_call_fn_ret(psp_func_00016CBC, 0x000170DC)) return;
            const uint32_t status = r[PSP_V0];
            // The request is gone, so one use is dropped. An entry with further uses stays listed,
            // and the walk goes on with the saved successor.
            if (status == 0xFFFFFFFFu) {
                psp_set_arg_list({r[PSP_S0], psp_read32(r[PSP_S1] + BANK_KEY)});
                if (psp_call_fn_ret(psp_func_00016D5C, 0x000170E0)) return;
                psp_preempt_check();
                continue;
            }
            // The walk stops at the first bank still being read; entries behind it are neither
            // polled nor finished in this call.
            if (status == 0) {
                r[PSP_V0] = 1;
                psp_frame_leave_top(16, 3);
                psp_return();
                return;
            }
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S1] + BANK_KEY)});
            if (psp_call_ret(files_manager::STATUS, 0x000170E4)) return;
            if (r[PSP_V0] == 0) {
                r[PSP_V0] = 1;
                psp_frame_leave_top(16, 3);
                psp_return();
                return;
            }
            if (psp_read32(r[PSP_S1] + BANK_FINISHED) == 0) {
                // Set once and not cleared here, so later updates do not count the bank's sounds a
                // second time. The added use stands for the first load.
                psp_write32(r[PSP_S1] + BANK_FINISHED, 1);
                psp_write32(r[PSP_S1] + BANK_USES, psp_read32(r[PSP_S1] + BANK_USES) + 1);
                psp_set_arg_list({r[PSP_S0], r[PSP_S1]});
                if (psp_call_fn_ret(psp_func_00016EA4, 0x000170E8)) return;
            }
            psp_preempt_check();
        }
        r[PSP_V0] = 0;
        psp_frame_leave_top(16, 3);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// One function per entry address of the three bodies. Only 0x00016D5C, 0x00016EA4 and 0x000170D8
// open a frame; the others continue in one already open. A new case label needs its own function
// here.
void psp_func_00016D5C() { psp_body_00016D5C(0x00016D5C); }
void psp_func_00016D88() { psp_body_00016D5C(0x00016D88); }
void psp_func_00016E6C() { psp_body_00016D5C(0x00016E6C); }
void psp_func_00016DFC() { psp_body_00016D5C(0x00016DFC); }
void psp_func_00016E4C() { psp_body_00016D5C(0x00016E4C); }
void psp_func_00016E50() { psp_body_00016D5C(0x00016E50); }
void psp_func_00016E5C() { psp_body_00016D5C(0x00016E5C); }
void psp_func_00016E84() { psp_body_00016D5C(0x00016E84); }
void psp_func_00016E8C() { psp_body_00016D5C(0x00016E8C); }
void psp_func_00016EA4() { psp_body_00016EA4(0x00016EA4); }
void psp_func_00016F30() { psp_body_00016EA4(0x00016F30); }
void psp_func_00016FF0() { psp_body_00016EA4(0x00016FF0); }
void psp_func_00017098() { psp_body_00016EA4(0x00017098); }
void psp_func_000170D8() { psp_body_000170D8(0x000170D8); }
void psp_func_00017114() { psp_body_000170D8(0x00017114); }
