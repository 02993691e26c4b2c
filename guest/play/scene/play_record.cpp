// The play record of a new song play: mode, sub-mode, options and selection
// from the progress data, the linked-play slots, and the requests of the
// per-play numbered data files.
#include "guest/play/scene/scene.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/system/exports.h"

namespace {

// Option limits in the progress model, in the order they are applied.
struct OptionLimit {
    uint32_t offset;
    // The test is signed and inclusive, and only the stored replacement counts, not a clamp to the
    // limit: with {0x3A, 97, 94} a value of 100 becomes 94, while 95 and 96 stay as they are.
    int32_t from;
    uint32_t to;
};
constexpr OptionLimit kLimits[4] = {{0x3A, 97, 94}, {0x38, 3, 2}, {0x3E, 97, 94}, {0x3C, 3, 2}};

// The option copy: PlayContext offset, progress offset, width.
struct OptionCopy {
    uint32_t to, from, width;
};
// Each row keeps the same distance, to = from + 178, so the bytes 0x38 to 0x44 of the progress
// model land in the same order at 234 to 246 of the PlayContext. The results hand-over in
// psp_func_000274F0 reads 236 and 240 again at the end of the play.
constexpr OptionCopy kCopies[8] = {{236, 0x3A, 2}, {234, 0x38, 2}, {240, 0x3E, 2}, {238, 0x3C, 2},
                                   {242, 0x40, 2}, {244, 0x42, 1}, {245, 0x43, 1}, {246, 0x44, 1}};

} // namespace

// ---- play record set-up: a0 scene ---------------------------------------------------
//
// Frame (32 bytes): s0-s4 at +0..+16, ra at +20.
void psp_func_000268A4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 5, 0, 20);
    const uint32_t scene = r[PSP_A0];
    const uint32_t P = sc_context(), R = P + play_context::play_context::STATE,
                   M = data_progress::globals::PROGRESS_MODEL;
    r[PSP_S0] = scene;
    r[PSP_S1] = P;
    if (psp_call_fn_ret(psp_import_000E4838, 0x268F0, {R, 0, play_context::play_state_record::CLEAR_BYTES, 0})) return;
    // The mode is written after the clearing call because it lies in the record that call is
    // given. Everything below, and the state routines later, read the mode from here and not from
    // the progress model.
    psp_write8(R + play_context::play_state_record::PLAY_STATE, psp_read8(M + 0x24));
    // The limits are written back into the progress model itself and must run before the copy
    // below, so that the model and the PlayContext hold the same limited values.
    for (const OptionLimit& l : kLimits)
        if ((int32_t)(int16_t)psp_read16(M + l.offset) >= l.from) psp_write16(M + l.offset, l.to);
    for (const OptionCopy& c : kCopies) {
        if (c.width == 2) psp_write16(P + c.to, psp_read16(M + c.from));
        else psp_write8(P + c.to, psp_read8(M + c.from));
    }
    const uint32_t mode = psp_read8(R + play_context::play_state_record::PLAY_STATE);
    // Modes 1 and 2 fill the linked-play slots, and that routine stores the controller's selection
    // from the own slot. In the other modes the selection comes straight from the progress model.
    if (mode == 1 || mode == 2) {
        psp_set_args(scene);
        if (psp_call_fn_ret(psp_func_000264F8, 0x269AC)) return;
    } else {
        psp_set_args(scene + GS_CONTROLLER, psp_read32(M + 0x2C), psp_read32(M + 0x28));
        if (psp_call_ret(play_controller::SETTINGS_STORE, 0x269C4)) return;
        // These three fields start at zero and keep it when the byte at M + 0x6C is set; otherwise
        // they are filled just below.
        psp_write32(R + play_context::play_state_record::SECTION_MODE, 0);
        psp_write8(R + play_context::play_state_record::BYTE884, 0);
        psp_write8(R + play_context::play_state_record::BYTE885, 0);
        if (psp_read8(M + 0x6C) == 0) {
            psp_write32(R + play_context::play_state_record::SECTION_MODE, psp_read32(M + 0x64));
            psp_write8(R + play_context::play_state_record::BYTE884, psp_read8(data_progress::globals::BYTE_6A6));
            psp_write8(R + play_context::play_state_record::BYTE885, psp_read8(data_progress::globals::BYTE_6A7));
            // Three script variables replace fields of the progress model. The word at M + 0x64 is
            // not among them, so the test of it further down still sees the value copied to
            // SECTION_MODE.
            psp_write32(M + 0x58, psp_read32(data_progress::globals::SCRIPT_VAR_215));
            psp_write32(M + 0x5C, psp_read32(data_progress::globals::SCRIPT_VAR_216));
            psp_write32(M + 0x68, psp_read32(data_progress::globals::SCRIPT_VAR_217));
        }
        psp_write8(R + play_context::play_state_record::SUB_STATE, 0);
        // The sub-state is nonzero only when the word at M + 0x64 is 0 and the byte at M + 0x6C is
        // not. With 0 and 2 it becomes 2; with 1 and 2 it stays 0.
        if (psp_read32(M + 0x64) == 0) psp_write8(R + play_context::play_state_record::SUB_STATE, psp_read8(M + 0x6C));
    }
    const bool sub = psp_read8(R + play_context::play_state_record::SUB_STATE) != 0;
    // A play with a sub-state leaves CONFIG_WORD0 untouched here.
    if (!sub) psp_write32(P + play_context::play_context::CONFIG_WORD0, psp_read32(M + 0x34));
    psp_set_args(sc_slot(3));
    // Both branches make the same call, but each has its own return address, so the address must
    // follow the sub-state.
    if (psp_call_ret(play_lanes::INSTALL_KEY_LAYOUTS, sub ? 0x26A40 : 0x26A58)) return;
    // The record pointer has to be in the scene before the file requests, since psp_func_00026700
    // reads the play mode through it.
    psp_write32(scene + GS_RECORD, R);
    psp_set_args(scene);
    if (psp_call_fn_ret(psp_func_00026700, 0x26A64)) return;
    if (psp_read8(R + play_context::play_state_record::SUB_STATE) == 0) {
        // The flag was set by the request routine just called: 1 means the selection's file was
        // opened, so the entry is looked up as a stored one. In the linked modes that routine
        // returns early with the flag at 0, which leads to the local lookup.
        const bool stored = psp_read32(scene + GS_SELECTION_FILE) == 1;
        psp_set_args(M, psp_read32(P + play_context::play_context::CONFIG_RECORD_KEY),
                     psp_read32(P + play_context::play_context::CONFIG_SELECTION_VARIANT));
        if (psp_call_ret(stored ? data_progress::STORED_ENTRY : data_progress::LOCAL_ENTRY,
                         stored ? 0x26A94 : 0x26AAC)) return;
        // The call returns an address, and it is the word found there that is kept, not the
        // address itself.
        psp_write32(P + play_context::play_context::CONFIG_ENTRY, psp_read32(psp_v0()));
    }
    psp_write32(M + 0x74, 0);
    psp_frame_leave(32, 5, 0, 20);
    psp_return();
}

// ---- linked-play slot set-up: a0 scene ------------------------------------------------
//
// Frame (48 bytes): s0-s7 at +0..+28, fp at +32, ra at +36. The loop head
// 0x26578 runs with s0 = scene, s1 = the PlayController, s2 = PlayContext,
// s3 = the slot counter and the frame in place.
void psp_func_000264F8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(48, 8, 0, 36);
    // The frame helper is told of eight s registers and ra only, so fp is saved by hand and must
    // be restored by hand at the loop's end.
    psp_write32(r[PSP_SP] + 32, r[PSP_FP]);
    const uint32_t scene = r[PSP_A0], P = sc_context();
    r[PSP_S0] = scene;
    r[PSP_S1] = scene + GS_CONTROLLER;
    r[PSP_S2] = P;
    r[PSP_S3] = 0;
    psp_write32(P + play_context::play_context::CONFIG_LINK_WORD,
                psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS));
    psp_write32(P + play_context::play_context::CONFIG_OWN_SLOT, psp_read32(data_progress::globals::PLAY_RECORD));
    psp_func_00026578();
}

// Fills the four player slots, gives slot 0 a fallback value, copies the unit values, stores the
// own selection and closes the frame opened by psp_func_000264F8. The loop's state stays in the s
// registers, not in locals, because the routine is also an entry with these registers already set.
void psp_func_00026578() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t P = r[PSP_S2], Q = r[PSP_S1];
    const uint32_t mode = psp_read8(P + play_context::play_context::STATE +
                                    play_context::play_state_record::PLAY_STATE);
    // All four slots are visited whatever the link word says; the counter is used as 8 bits.
    while ((r[PSP_S3] & 0xFF) < 4) {
        const uint32_t i = r[PSP_S3] & 0xFF,
                       slot = P + play_context::play_context::CONFIG_PLAYERS +
            play_context::play_context::CONFIG_PLAYER_SIZE * i;
        psp_set_args(data_progress::globals::PROGRESS_MODEL, i);
        if (psp_call_ret(data_tables::PLAYER_LINK_SLOT, 0x26580)) return;
        const uint32_t m = psp_v0();
        // The answer is used as an index into four halfwords, so it is tested first: an answer of
        // 3 reads at SLOT_VALUES + 6, and 4 or more takes the guarded path.
        if (m < 4) {
            psp_write32(slot, psp_s16(psp_read16(data_progress::globals::PLAY_RECORD +
                                                 data_progress::play_setup_record::SLOT_VALUES + 2 * m)));
        } else {
            // No peer slot: the table has only four entries, and 0 is "no value".
            sc_guard(SC_GUARD_PEER_SLOT, "a linked player without a peer slot; slot value 0");
            psp_write32(slot, 0);
        }
        psp_write32(slot + 8,
                    psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                               data_progress::step_block::LEVEL + data_progress::link_player_block::SLOT_SIZE * i));
        if (psp_call_fn_ret(
                psp_import_000E4840, 0x265EC,
                {slot + 48, data_progress::globals::PLAYER_RECORDS + data_progress::player_slot_record::SIZE * i, 24,
                 0}))
            return;
        // Only mode 2 passes the slot value on as the name key; mode 1 passes 0. The two cases
        // also have separate return addresses.
        const uint32_t v = mode == 2 ? psp_read32(slot) : 0;
        psp_set_args(Q, i, v);
        if (psp_call_ret(play_judge::SET_PLAYER_NAME_KEY, mode == 2 ? 0x26608 : 0x26620)) return;
        // The counter moves on before the preemption check, so the player just finished is not
        // counted twice.
        r[PSP_S3] = (r[PSP_S3] + 1) & 0xFF;
        psp_preempt_check();
    }
    const uint32_t slot0 = P + play_context::play_context::CONFIG_PLAYERS;
    // A value of 0 in the first slot means none was found, so the value from the menu setting
    // takes its place.
    if (psp_read32(slot0) == 0) {
        const uint32_t v = psp_s16(psp_read16(data_progress::globals::MODE0_MENU1));
        psp_write32(slot0, v);
        psp_set_args(data_progress::globals::PROGRESS_MODEL, 0, v);
        if (psp_call_ret(data_tables::SET_PLAYER_KEYS, 0x26658)) return;
        // The block is taken from the player records a second time because the copy made in the
        // loop was earlier than the SET_PLAYER_KEYS call.
        if (psp_call_fn_ret(psp_import_000E4840, 0x26668, {slot0 + 48, data_progress::globals::PLAYER_RECORDS, 24, 0}))
            return;
        // In mode 1 the key 0 set in the loop stays valid, so only mode 2 has to set it again from
        // the new value.
        if (mode == 2) {
            psp_set_args(Q, 0, psp_read32(slot0));
            if (psp_call_ret(play_judge::SET_PLAYER_NAME_KEY, 0x26684)) return;
        }
    }
    for (uint32_t k = 0; k < 3; ++k)
        psp_write16(P + play_context::play_context::CONFIG_UNIT_VALUES + 2 * k,
                    psp_read16(data_progress::globals::EARLIER_ITEMS + 2 * k));
    const uint32_t own = psp_read32(P + play_context::play_context::CONFIG_OWN_SLOT);
    if (own < 4) {
        const uint32_t b = data_progress::globals::PLAY_RECORD + data_progress::link_player_block::SLOT_SIZE * own;
        // 0xD8 and 0xDC are the offsets 216 and 220 that psp_func_000275E0 writes, the record key
        // and the selection variant, so both routines must keep the same layout.
        psp_set_args(Q, psp_read32(b + 0xD8), psp_read32(b + 0xDC));
        if (psp_call_ret(play_controller::SETTINGS_STORE, 0x266D0)) return;
    } else {
        sc_guard(SC_GUARD_OWN_SLOT, "an own linked-play slot past slot 3; no selection stored");
    }
    // fp is read relative to sp, so this has to come before the frame is left.
    psp_cpu.gpr[PSP_FP] = psp_read32(r[PSP_SP] + 32);
    psp_frame_leave(48, 8, 0, 36);
    psp_return();
}

// ---- per-play data-file requests: a0 scene -------------------------------------------
//
// Frame (32 bytes): s0-s5 at +0..+20, ra at +24; s0 = scene. The further
// entries resume with the frame in place (v0 = a test's result); the keys
// are read again from the progress model and the PlayContext.
namespace {

// Picks a 16-bit id from the database's id array by its current query index; index 5 reads 10
// bytes in. Both uses come after a QUERY_RECORD_SET call, so the number belongs to the latest
// query and must be read before the next one.
uint32_t file_number() {
    return psp_read16(psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_IDS) +
                      2 * psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_INDEX));
}
// The bool only says that the caller must return at once. The database's answer is in v0.
bool db(uint32_t target, uint32_t ret, uint32_t a1, uint32_t a2) {
    psp_set_args(data_tables::globals::GAME_DATABASE, a1, a2);
    return psp_call_ret(target, ret);
}
uint32_t primary_key() { return psp_read32(data_progress::globals::PLAY_REQUEST); }
uint32_t selection_key() { return psp_read32(sc_context() + play_context::play_context::CONFIG_RECORD_KEY); }

} // namespace

// One body serves the first entry and each resume address: the switch jumps to the wanted step and
// the cases fall through from there. No local survives a call, so each step takes the scene from
// s0.
static void psp_body_00026700(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    switch (at) {
    case 0x26700: {
        const uint32_t scene = r[PSP_A0];
        // Both flags are cleared before any test, so each early return below leaves the scene with
        // no file marked as requested.
        psp_write32(scene + GS_PRIMARY_FILE, 0);
        psp_write32(scene + GS_SELECTION_FILE, 0);
        if (psp_read8(psp_read32(scene + GS_RECORD) + play_context::play_state_record::PLAY_STATE) != 0)
            return psp_return();
        // Files are requested only in play mode 0 and with flow 0, 4 or 5. These returns happen
        // before the frame is entered and so need no epilogue.
        const uint32_t flow = psp_read32(flow::globals::PLAY_MODE);
        if (flow != 0 && flow != 4 && flow != 5) return psp_return();
        psp_frame_enter(32, 6, 0, 24);
        r[PSP_S0] = scene;
    }
        [[fallthrough]];
    case 0x26770:
        // Each path from here on ends at the leave label, which leaves the arena again; a new exit
        // has to go through it too.
        psp_set_args(sys::globals::HEAP, SC_PLAY_ARENA);
        if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x2678C)) return;
        [[fallthrough]];
    case 0x2678C:
        // The primary key is looked for in column 0x13 first. Column 0x14 is tried only when 0x13
        // does not have it.
        if (db(data_tables::RECORD_SET_HAS_KEY, 0x267A4, 0x13, primary_key())) return;
        [[fallthrough]];
    case 0x267A4:
        if (psp_v0() == 0) goto column14;
        if (db(data_tables::QUERY_RECORD_SET, 0x267C0, 0x13, primary_key())) return;
        [[fallthrough]];
    case 0x267C0:
        psp_write32(r[PSP_S0] + GS_PRIMARY_FILE, 1);
        goto primary;
    case 0x267C8:
    column14:
        if (db(data_tables::RECORD_SET_HAS_KEY, 0x267D8, 0x14, primary_key())) return;
        [[fallthrough]];
    case 0x267D8:
        if (psp_v0() == 0) goto primary;
        if (db(data_tables::QUERY_RECORD_SET, 0x267F0, 0x14, primary_key())) return;
        [[fallthrough]];
    case 0x267F0:
        psp_write32(r[PSP_S0] + GS_PRIMARY_FILE, 1);
        [[fallthrough]];
    case 0x267F4:
    case 0x267F8:
    primary:
        if (psp_read32(r[PSP_S0] + GS_PRIMARY_FILE) != 1) goto selection;
        // The primary file goes to archive slot 0 and the selection's file to slot 1.
        if (db(data_tables::OPEN_ARCHIVE_SLOT, 0x26824, file_number(), 0)) return;
        [[fallthrough]];
    case 0x26824:
    selection:
        if (db(data_tables::RECORD_SET_HAS_KEY, 0x26834, 1, selection_key())) return;
        [[fallthrough]];
    case 0x26834:
        // Without a record for the selection key the flag stays 0, and psp_func_000268A4 then uses
        // the local lookup.
        if (psp_v0() == 0) goto leave;
        if (db(data_tables::QUERY_RECORD_SET, 0x2684C, 1, selection_key())) return;
        [[fallthrough]];
    case 0x2684C:
        if (db(data_tables::OPEN_ARCHIVE_SLOT, 0x26874, file_number(), 1)) return;
        [[fallthrough]];
    case 0x26874:
        psp_write32(r[PSP_S0] + GS_SELECTION_FILE, 1);
        [[fallthrough]];
    case 0x26878:
    leave:
        psp_set_args(sys::globals::HEAP);
        if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x26880)) return;
        [[fallthrough]];
    case 0x26880:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(32, 6, 0, 24);
    psp_return();
}

void psp_func_00026700() { psp_body_00026700(0x26700); }
// The pasted literal keeps its leading zeros, which do not change its value: 0x00026770 matches
// case 0x26770.
#define SC_REQUEST_AT(a) \
    void psp_at_##a() { psp_body_00026700(0x##a); }
SC_REQUEST_AT(00026770) SC_REQUEST_AT(0002678C) SC_REQUEST_AT(000267A4) SC_REQUEST_AT(000267C0)
SC_REQUEST_AT(000267C8) SC_REQUEST_AT(000267D8) SC_REQUEST_AT(000267F0) SC_REQUEST_AT(000267F4)
SC_REQUEST_AT(000267F8) SC_REQUEST_AT(00026824) SC_REQUEST_AT(00026834) SC_REQUEST_AT(0002684C)
SC_REQUEST_AT(00026874) SC_REQUEST_AT(00026878) SC_REQUEST_AT(00026880)
#undef SC_REQUEST_AT
