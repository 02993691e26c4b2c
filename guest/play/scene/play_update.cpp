// The scene's per-frame update with its state table, the event update that
// chooses play flow A, B or C, the readiness test of the per-play data
// files and the load, finish and release of the per-play files.
#include "guest/play/scene/scene.h"
#include "guest/data/tables/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/params/exports.h"
#include "guest/system/exports.h"

// ---- update: a0 scene ---------------------------------------------------------------
//
// Frame (32 bytes): s0-s5 at +0..+20, ra at +24; every state routine is
// entered with it in place and s0 = scene, and leaves through 0x27DFC.
void psp_func_00027924() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 6, 0, 24);
    // Set only once the frame is in place, because s0 belongs to the caller until psp_frame_enter
    // has stored it. The state routines then find the scene here.
    r[PSP_S0] = r[PSP_A0];
    const uint32_t state = psp_read32(r[PSP_S0] + shell::scene::STEP_STATE);
    // The table holds entries for states 0 to 6. The value is unsigned, so 7 and everything above
    // it, including a negative number stored as a word, skips the dispatch and just pops the
    // frame.
    if (state >= 7) {
        psp_func_00027DFC();
        return;
    }
    // Entries are four bytes wide, so state 3 is read from 0xE7210 + 12 = 0xE721C. The frame stays
    // open across the dispatch, and the state routine must end through psp_func_00027DFC to close
    // it.
    psp_dispatch(psp_read32(SC_STATE_TABLE + 4 * state));
}

void psp_func_00027DFC() {
    // The arguments must match those of psp_frame_enter in psp_func_00027924, or the saved
    // registers and ra would be read from the wrong places.
    psp_frame_leave(32, 6, 0, 24);
    psp_return();
}

// ---- event update: a0 scene, a1 event code -------------------------------------------
//
// Frame (16 bytes): s0 +0, s1 +4, s2 +8, ra +12; s0 = code, s1 = scene, s2
// = the PlayController. Every further entry resumes with them in place.
static void psp_body_00027418(uint32_t at) {
    // The switch runs over guest addresses. Where psp_call_ret returns true the body stops at
    // once, and the psp_at entry for the return address given to it later re-enters at the case of
    // the same number. Where it returns false, control simply carries on below. What is needed
    // after a call must therefore sit in guest registers or memory, not in C++ locals.
    uint32_t* r = psp_cpu.gpr;
    // A local is lost between entries, so the cases that can be entered directly and test m read
    // it from the record again first.
    uint32_t m = 0;
    switch (at) {
    case 0x27418:
        psp_frame_enter(16, 3, 0, 12);
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A0];
        // This is an address inside the scene, scene + 44, with nothing loaded from memory.
        // GS_RECORD, in contrast, holds a pointer that has to be read before its fields can be
        // reached.
        r[PSP_S2] = r[PSP_A0] + GS_CONTROLLER;
        // A nonzero sub-state takes the event away from the normal play flow: the exit menu update
        // gets it first, then the flow C driver, and PLAY_STATE is not looked at.
        if (psp_read8(psp_read32(r[PSP_S1] + GS_RECORD) + play_context::play_state_record::SUB_STATE) == 0) goto mode;
        psp_set_args(r[PSP_S1] + GS_SOUND_EVENTS, r[PSP_S0]);
        if (psp_call_ret(play_params::EXIT_MENU_UPDATE, 0x27450)) return;
        [[fallthrough]];
    case 0x27450:
        psp_set_args(r[PSP_S2], r[PSP_S0]);
        if (psp_call_ret(play_judge::FLOW_C_DRIVER, 0x2745C)) return;
        break;
    case 0x27464:
    mode:
        m = psp_read8(psp_read32(r[PSP_S1] + GS_RECORD) + play_context::play_state_record::PLAY_STATE);
        // PLAY_STATE picks the driver: 0 runs flow A, 1 runs flow B followed by the link event
        // update, 2 runs flow B alone, and 3 or more runs flow A again.
        if (m != 0) goto below2;
        psp_set_args(r[PSP_S2], r[PSP_S0]);
        if (psp_call_ret(play_flow_a::DRIVER, 0x27484)) return;
        break;
    case 0x2748C:
        m = psp_read8(psp_read32(r[PSP_S1] + GS_RECORD) + play_context::play_state_record::PLAY_STATE);
    below2:
        // On the path from the mode test m is at least 1 here, so only state 1 falls through to
        // the flow B call that is followed by the link update.
        if (m >= 2) goto below3;
        [[fallthrough]];
    case 0x274B0:
        psp_set_args(r[PSP_S2], r[PSP_S0]);
        if (psp_call_ret(play_flow_b::DRIVER, 0x274BC)) return;
        [[fallthrough]];
    case 0x274BC:
        // The link update receives the same event code as the driver before it. The code is taken
        // from s0 again because the argument registers need not survive a call.
        psp_set_args(r[PSP_S1] + GS_LINK, r[PSP_S0]);
        if (psp_call_ret(play_flow_a::LINK_EVENT_UPDATE, 0x274C8)) return;
        break;
    case 0x274D0:
        m = psp_read8(psp_read32(r[PSP_S1] + GS_RECORD) + play_context::play_state_record::PLAY_STATE);
    below3:
        // Both drivers take the same arguments, so they are set before the choice. Coming from
        // below2, m is 2 or more, and m < 3 then means exactly 2.
        psp_set_args(r[PSP_S2], r[PSP_S0]);
        if (m < 3) {
            if (psp_call_ret(play_flow_b::DRIVER, 0x274A8)) return;
        } else {
            if (psp_call_ret(play_flow_a::DRIVER, 0x274D8)) return;
        }
        break;
    // These are the return points of the last call on each path. Only the frame is left to pop, so
    // they share one exit.
    case 0x2745C:
    case 0x27484:
    case 0x274A8:
    case 0x274C8:
    case 0x274D8:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

void psp_func_00027418() { psp_body_00027418(0x27418); }
// The eight-digit address is pasted into both the function name and the hex literal, so 0x00027450
// selects case 0x27450. A new resume point needs a case in the body as well as an entry here.
#define SC_EVENT_AT(a) \
    void psp_at_##a() { psp_body_00027418(0x##a); }
SC_EVENT_AT(00027450) SC_EVENT_AT(0002745C) SC_EVENT_AT(00027464) SC_EVENT_AT(00027484)
SC_EVENT_AT(0002748C) SC_EVENT_AT(000274A8) SC_EVENT_AT(000274B0) SC_EVENT_AT(000274BC)
SC_EVENT_AT(000274C8) SC_EVENT_AT(000274D0) SC_EVENT_AT(000274D8)
#undef SC_EVENT_AT

// ---- per-play data readiness: a0 scene; v0 = 1 ready, 0 pending -------------------------
//
// Frame (16 bytes): s0 = scene +0, ra +4; the further entries resume with it
// in place (v0 = the poll's result after a poll).
static void psp_body_00027148(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    switch (at) {
    case 0x27148:
        // With neither file set there is nothing to wait for. This exit comes before
        // psp_frame_enter, so it returns directly and must not go through the frame pop at the
        // end.
        if (psp_read32(r[PSP_A0] + GS_PRIMARY_FILE) == 0 && psp_read32(r[PSP_A0] + GS_SELECTION_FILE) == 0) {
            r[PSP_V0] = 1;
            return psp_return();
        }
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        [[fallthrough]];
    case 0x27174:
        // The primary file is polled as index 0 and the selection file as index 1. An unset file
        // is skipped, so a scene with only a selection file makes just the second poll.
        if (psp_read32(r[PSP_S0] + GS_PRIMARY_FILE) == 0) goto selection;
        psp_set_args(data_tables::globals::GAME_DATABASE, 0, 0);
        if (psp_call_ret(data_tables::ARCHIVE_SLOT_PENDING, 0x2718C)) return;
        [[fallthrough]];
    case 0x2718C:
        // Only the value 1 counts as pending; any other result lets the test go on. A pending
        // primary file answers 0 straight away, without polling the selection file.
        if (psp_v0() == 1) goto pending;
        [[fallthrough]];
    case 0x27194:
    selection:
        if (psp_read32(r[PSP_S0] + GS_SELECTION_FILE) == 0) goto ready;
        psp_set_args(data_tables::globals::GAME_DATABASE, 0, 1);
        if (psp_call_ret(data_tables::ARCHIVE_SLOT_PENDING, 0x271B0)) return;
        [[fallthrough]];
    case 0x271B0:
        if (psp_v0() == 1) goto pending;
        [[fallthrough]];
    case 0x271B8:
    ready:
        r[PSP_V0] = 1;
        break;
    case 0x271D0:
    pending:
        r[PSP_V0] = 0;
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Each entry hands its own address to the shared body. The first opens the frame, while the others
// expect it to be open already with s0 = scene.
void psp_func_00027148() { psp_body_00027148(0x27148); }
void psp_at_00027174() { psp_body_00027148(0x27174); }
void psp_at_0002718C() { psp_body_00027148(0x2718C); }
void psp_at_00027194() { psp_body_00027148(0x27194); }
void psp_at_000271B0() { psp_body_00027148(0x271B0); }
void psp_at_000271B8() { psp_body_00027148(0x271B8); }
void psp_at_000271D0() { psp_body_00027148(0x271D0); }

// ---- per-play files: a0 scene ----------------------------------------------------------
//
// Load and finish frame (16 bytes): s0 +0, s1 +4, s2 +8, ra +12; s0 =
// scene. Release frame (16 bytes): s0 +0, s1 +4, ra +8. The further entries
// resume with the frame in place and s0 = scene (v0 = a poll's result).
namespace {

// Puts the game database in a0 for every file call and passes on the result of psp_call_ret, so a
// true result obliges the caller to return at once.
bool db_call(uint32_t target, uint32_t ret, uint32_t a1 = 0, uint32_t a2 = 0) {
    psp_set_args(data_tables::globals::GAME_DATABASE, a1, a2);
    return psp_call_ret(target, ret);
}
// Both helpers read through s0, so they are valid only after the routine has put the scene there.
// Reading the field at each use also keeps them correct after a re-entry.
uint32_t primary() { return psp_read32(psp_cpu.gpr[PSP_S0] + GS_PRIMARY_FILE); }
uint32_t selection() { return psp_read32(psp_cpu.gpr[PSP_S0] + GS_SELECTION_FILE); }

} // namespace

static void psp_body_000271E8(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    switch (at) {
    case 0x271E8:
        psp_frame_enter(16, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        // The arena is entered before the first file call and left after the last one. Every path
        // through the load meets at the leave label, so the two heap calls stay paired.
        psp_set_args(sys::globals::HEAP, SC_PLAY_ARENA);
        if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x27214)) return;
        [[fallthrough]];
    case 0x27214:
        if (db_call(data_tables::OPEN_PLAY_FILES, 0x27224)) return;
        [[fallthrough]];
    case 0x27224:
        // The play state byte goes along as a1. It is read from the record at this point, after
        // the earlier calls have returned.
        if (db_call(data_tables::REQUEST_PLAY_CACHED_FILES, 0x27234,
                    psp_read8(psp_read32(r[PSP_S0] + GS_RECORD) + play_context::play_state_record::PLAY_STATE)))
            return;
        [[fallthrough]];
    case 0x27234:
        if (db_call(data_tables::REQUEST_SLOT7_FILE, 0x2723C)) return;
        [[fallthrough]];
    case 0x2723C:
        if (primary() == 0) goto set1;
        // The file index travels in a2 here, 0 for primary and 1 for selection, with a1 left at 0.
        // The finish routine passes the same index in a1 instead.
        if (db_call(data_tables::OPEN_PLAY_NAME_FILES, 0x27254, 0, 0)) return;
        [[fallthrough]];
    case 0x27254:
        if (db_call(data_tables::OPEN_PLAY_EXTRA_FILE, 0x27264, 0, 0)) return;
        [[fallthrough]];
    case 0x27264:
    set1:
        // The slot 6 file is requested only when no selection file is set, whatever the primary
        // file is. With primary set and selection 0, the index 0 files are opened and slot 6 is
        // requested too.
        if (selection() == 0) goto file76;
        if (db_call(data_tables::OPEN_PLAY_NAME_FILES, 0x2727C, 0, 1)) return;
        [[fallthrough]];
    case 0x2727C:
        if (db_call(data_tables::OPEN_PLAY_EXTRA_FILE, 0x2728C, 0, 1)) return;
        goto leave;
    case 0x27294:
    file76:
        if (db_call(data_tables::REQUEST_SLOT6_FILE, 0x2729C)) return;
        [[fallthrough]];
    case 0x2728C:
    case 0x2729C:
    leave:
        psp_set_args(sys::globals::HEAP);
        if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x272A4)) return;
        [[fallthrough]];
    case 0x272A4:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

static void psp_body_000272BC(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    switch (at) {
    case 0x272BC:
        psp_frame_enter(16, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        // The polls follow the order of the load and test the same fields, so those fields should
        // not change between load and finish. No progress is kept here: after a busy answer the
        // next call starts again from this first poll.
        if (db_call(data_tables::FINISH_PLAY_FILES, 0x272E4)) return;
        [[fallthrough]];
    case 0x272E4:
        // v0 must be tested before the next call, which overwrites it. The value 1 means still
        // busy and ends the routine with v0 = 0.
        if (psp_v0() == 1) goto busy;
        if (db_call(data_tables::POLL_PLAY_CACHED_FILES, 0x272F8)) return;
        [[fallthrough]];
    case 0x272F8:
        if (psp_v0() == 1) goto busy;
        if (db_call(data_tables::POLL_SLOT7_FILE, 0x27308)) return;
        [[fallthrough]];
    case 0x27308:
        if (psp_v0() == 1) goto busy;
        if (primary() == 0) goto set1;
        if (db_call(data_tables::FINISH_PLAY_NAME_FILES, 0x27324, 0)) return;
        [[fallthrough]];
    case 0x27324:
        if (psp_v0() == 1) goto busy;
        if (db_call(data_tables::POLL_PLAY_EXTRA_FILE, 0x27334, 0)) return;
        [[fallthrough]];
    case 0x27334:
        if (psp_v0() == 1) goto busy;
        [[fallthrough]];
    case 0x2733C:
    set1:
        if (selection() == 0) goto file76;
        if (db_call(data_tables::FINISH_PLAY_NAME_FILES, 0x27350, 1)) return;
        [[fallthrough]];
    case 0x27350:
        if (psp_v0() == 1) goto busy;
        if (db_call(data_tables::POLL_PLAY_EXTRA_FILE, 0x27360, 1)) return;
        [[fallthrough]];
    case 0x27360:
        if (psp_v0() == 1) goto busy;
        // psp_func_00027368 sets the result and pops this frame itself. Hence the plain return: a
        // break would reach the pop below and release the frame a second time.
        psp_func_00027368();
        return;
    case 0x27384:
    file76:
        if (db_call(data_tables::POLL_SLOT6_FILE, 0x2738C)) return;
        [[fallthrough]];
    case 0x2738C:
        if (psp_v0() == 1) goto busy;
        psp_func_00027368();
        return;
    case 0x27394:
    busy:
        // All busy polls meet here, and the caller gets 0 to tell it to ask again.
        r[PSP_V0] = 0;
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

// The finish routine's frame in place: v0 = 1, popped.
void psp_func_00027368() {
    psp_cpu.gpr[PSP_V0] = 1;
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

static void psp_body_000273B0(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    switch (at) {
    case 0x273B0:
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        if (db_call(data_tables::RELEASE_PLAY_FILES, 0x273D4)) return;
        [[fallthrough]];
    case 0x273D4:
        if (db_call(data_tables::RELEASE_SLOT7_FILE, 0x273DC)) return;
        [[fallthrough]];
    case 0x273DC:
        // One set file is enough to go on, since the two release calls below take no index and are
        // made once for both. With neither set, the name and extra files were not opened by the
        // load.
        if (primary() == 0 && selection() == 0) break;
        [[fallthrough]];
    case 0x273F4:
        if (db_call(data_tables::RELEASE_PLAY_NAME_FILES, 0x273FC)) return;
        [[fallthrough]];
    case 0x273FC:
        if (db_call(data_tables::RELEASE_PLAY_EXTRA_FILES, 0x27404)) return;
        [[fallthrough]];
    case 0x27404:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// The first argument names the body and the second the resume address, so one macro serves the
// load, finish and release routines. An address must be paired with the body that has its case,
// because the three switches do not share any.
#define SC_FILES_AT(body, a) \
    void psp_at_##a() { psp_body_##body(0x##a); }
void psp_func_000271E8() { psp_body_000271E8(0x271E8); }
SC_FILES_AT(000271E8, 00027214) SC_FILES_AT(000271E8, 00027224) SC_FILES_AT(000271E8, 00027234)
SC_FILES_AT(000271E8, 0002723C) SC_FILES_AT(000271E8, 00027254) SC_FILES_AT(000271E8, 00027264)
SC_FILES_AT(000271E8, 0002727C) SC_FILES_AT(000271E8, 0002728C) SC_FILES_AT(000271E8, 00027294)
SC_FILES_AT(000271E8, 0002729C) SC_FILES_AT(000271E8, 000272A4)
void psp_func_000272BC() { psp_body_000272BC(0x272BC); }
SC_FILES_AT(000272BC, 000272E4) SC_FILES_AT(000272BC, 000272F8) SC_FILES_AT(000272BC, 00027308)
SC_FILES_AT(000272BC, 00027324) SC_FILES_AT(000272BC, 00027334) SC_FILES_AT(000272BC, 0002733C)
SC_FILES_AT(000272BC, 00027350) SC_FILES_AT(000272BC, 00027360) SC_FILES_AT(000272BC, 00027384)
SC_FILES_AT(000272BC, 0002738C) SC_FILES_AT(000272BC, 00027394)
void psp_func_000273B0() { psp_body_000273B0(0x273B0); }
SC_FILES_AT(000273B0, 000273D4) SC_FILES_AT(000273B0, 000273DC) SC_FILES_AT(000273B0, 000273F4)
SC_FILES_AT(000273B0, 000273FC) SC_FILES_AT(000273B0, 00027404)
#undef SC_FILES_AT
