// The play restart and the play's sound set-up.
//
// The stream's name text is formatted bounded into its 32 bytes at the
// controller's +364 (a longer one is cut and logged): flow B's set-up keeps
// pointers in the words right after it.
#include "guest/play/flow_a/flow_a.h"
#include "guest/crt/crt.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"

namespace {

// Prepares a play from an already opened chart file and then sets up its sound. The restart
// fetches the chart data through the handle stored by the load step, hands it to the timeline,
// rebuilds what depends on it, and finishes with the sound set-up. That second routine looks the
// song up in a stack copy of the database and loads its bank. The record's kind byte then decides
// between preparing a stream name and starting the song stream.
uint32_t ctrl_word(uint32_t ctrl, uint32_t off) { return psp_read32(ctrl + off); }

} // namespace

void psp_func_0007D86C() {
    constexpr uint32_t kFn = 0x0007D86C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(files_manager::globals::FILE_MANAGER, ctrl_word(ctrl, play_controller::play_controller::HANDLES));
    if (psp_call_site(files_manager::DATA, kFn, 1)) return;
    // Kept in a local because v0 is overwritten by the calls that follow, and two of them need the
    // data.
    const uint32_t data = psp_v0();
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE), data);
    if (psp_call_site(play_context::SET_CHART, kFn, 2)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE), data);
    if (psp_call_site(play_context::SUMMARY_BUILD, kFn, 3)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_context::CHART_EVENTS, kFn, 4)) return;
    // The result goes into the play state before the next call replaces v0.
    psp_write32(ctrl_word(ctrl, play_controller::play_controller::STATE) + PSR_SAVED_CHART, psp_v0());
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_draw::TEMPO_MAP_BUILD, kFn, 5)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE), 0);
    if (psp_call_site(play_context::TIMELINE_RESET, kFn, 6)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::PLAY_UPDATE, kFn, 7)) return;
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007D640, kFn, 8)) return;
    psp_return_to(ra);
}

void psp_func_0007D640() {
    constexpr uint32_t kFn = 0x0007D640;
    constexpr uint32_t kFrame = 496, kCopyAt = 16;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    r[PSP_SP] -= kFrame;
    const uint32_t copy = r[PSP_SP] + kCopyAt;
    fa_copy_database(copy);
    psp_set_args(audio_sound::globals::BGM, 4);
    if (psp_call_site(audio_sound::BGM_REQUEST_BANK, kFn, 1)) return;
    psp_write32(ctrl + play_controller::play_controller::HANDLE_1, psp_v0());
    const uint32_t setup = ctrl_word(ctrl, play_controller::play_controller::SETUP);
    const uint32_t play = psp_read32(setup + play_context::play_config_record::PLAY_ID),
                   chart = psp_read32(setup + play_context::play_config_record::CHART_INDEX);
    psp_set_args(copy, 1, play);
    if (psp_call_site(data_tables::QUERY_RECORD, kFn, 2)) return;
    uint32_t list = 0;
    if (psp_read8(copy + 204) == 2) {
        list = psp_read32(copy + 220);
    } else {
        psp_set_args(copy, 6);
        if (psp_call_site(data_tables::PLAY_FILE_SLOT, kFn, 3)) return;
        list = psp_v0();
    }
    // Each chart has one bit in the row's word at +84; chart 2 tests bit value 4. A set bit
    // selects the bank at +8 of the second block, a clear one the bank at +4.
    const uint32_t bit = 1u << (chart & 31);
    const bool alternative = (psp_read32(psp_read32(copy + 28) + 84) & bit) != 0;
    const uint32_t bank = psp_read32(psp_read32(copy + 32) + (alternative ? 8 : 4));
    psp_set_args(audio_sound::globals::VOICE_PLAYER, 0, list, bank);
    if (psp_call_site(audio_sound::LOAD_BANK, kFn, 4)) return;
    psp_write32(ctrl + play_controller::play_controller::HANDLE_2, psp_v0());
    const uint8_t kind = psp_read8(copy + 204);
    if (kind == 2) {
        psp_set_args(copy, 1, play);
        if (psp_call_site(data_tables::QUERY_RECORD, kFn, 5)) return;
        // The same chart bit, read again after the fresh query, tells PLAY_PAIR_NAME which of the
        // pair to name.
        const uint32_t f = (psp_read32(psp_read32(copy + 28) + 84) & bit) != 0 ? 1 : 0;
        psp_set_args(ctrl + FA_STREAM_NAME, 0, FA_STREAM_NAME_SIZE);
        if (psp_call_fn_site(psp_import_000E4838, kFn, 6)) return;
        psp_set_args(copy, 1, play, f);
        if (psp_call_site(data_tables::PLAY_PAIR_NAME, kFn, 7)) return;
        const uint32_t text = psp_v0();
        psp_set_args(ctrl + FA_STREAM_NAME, FA_STREAM_NAME_SIZE, FA_NAME_FORMAT, text);
        if (psp_call_site(crt::SNPRINTF, kFn, 8)) return;
        // snprintf returns the length the full text would have, without the terminator. A
        // 32-character name therefore returns 32 and is cut to 31, while 31 characters still fit.
        if ((int32_t)psp_v0() >= (int32_t)FA_STREAM_NAME_SIZE)
            fa_guard(FA_GUARD_NAME_CUT, "a stream name longer than its 32 bytes was cut");
    } else if (kind == 1) {
        psp_set_arg_list({ctrl_word(ctrl, play_controller::play_controller::SOUND_EVENTS), play & 0xFFFF, 0,
                          play_controller::SONG_CALLBACK, 0, 0, 0});
        if (psp_call_site(play_params::SONG_STREAM_START, kFn, 9)) return;
        // Phase 1 is set after the stream start has returned without unwinding. The linked play's
        // start synchronisation waits for phase 2.
        psp_write32(ctrl_word(ctrl, play_controller::play_controller::STATE) + PSR_PHASE, 1);
    }
    // Reached for each kind, including those that are neither 1 nor 2 and so get no stream name or
    // song stream here.
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SOUND_EVENTS));
    if (psp_call_site(play_params::VOLUME_UPDATE, kFn, 10)) return;
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}
