// The start of a song's background stream: the file name is formed from
// the song id on a private copy of the GameDatabase and handed with the
// stream volume to the background track controller.
#include "guest/play/params/params.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/context/exports.h"

namespace {

// Frame: the GameDatabase copy at +0, the name buffer at +480.
constexpr uint32_t k_copy = 0, k_name = 480, k_frame = 608;

// Formats the name (bounded to what the stream player takes); false when
// it did not fit, which is logged and starts nothing.
bool format_name(PspCallSites& k, uint32_t sp, uint32_t format, uint32_t v1, uint32_t v2, bool* unwound) {
    *unwound = psp_call_next(crt::SNPRINTF, k, {sp + k_name, PP_STREAM_NAME_SIZE, format, v1, v2});
    if (*unwound) return false;
    if (psp_v0() >= PP_STREAM_NAME_SIZE) {
        pp_guard(PP_GUARD_LONG_NAME, "a song stream name too long for the stream player");
        return false;
    }
    return true;
}

// Steps shared by both starts up to the cleared name buffer.
bool begin(PspCallSites& k, uint32_t sc, uint32_t id, uint32_t sp, uint32_t* handle) {
    if (psp_call_fn_next(psp_func_0008A69C, k, {sc, id})) return false;
    *handle = psp_v0();
    return !psp_call_next(crt::MEMCPY, k,
                          {sp + k_copy, data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE});
}
bool clear_name(PspCallSites& k, uint32_t sp) {
    return !psp_call_fn_next(psp_import_000E4838, k, {sp + k_name, 0, PP_STREAM_NAME_SIZE});
}

// bgm_start when the name was formed, then the handles; v0 = the handle.
void finish(PspCallSites& k, uint32_t sc, uint32_t sp, bool named, uint32_t byte, uint32_t callback,
            uint32_t flag, uint32_t handle, uint32_t ra) {
    if (named) {
        const uint32_t v = psp_read8(data_progress::globals::VOLUMES);
        if (psp_call_next(audio_sound::BGM_START, k,
                          {audio_sound::globals::BGM, sp + k_name, byte, v, v, 0, callback, flag}))
            return;
    }
    psp_write32(sc + SC_HANDLE, handle);
    psp_write32(sc + SC_HANDLE2, 0xFFFFFFFF);
    psp_cpu.gpr[PSP_SP] += k_frame;
    psp_cpu.gpr[PSP_V0] = handle;
    psp_return_to(ra);
}

} // namespace

void psp_func_0008AB1C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t sc = r[PSP_A0], id = r[PSP_A1] & 0xFFFF, byte = r[PSP_A2] & 0xFF;
    const uint32_t callback = r[PSP_A3], text = r[PSP_T0];
    r[PSP_SP] -= k_frame;
    const uint32_t sp = r[PSP_SP];
    PspCallSites k{0x0008AB1C, 0};
    uint32_t handle = 0;
    if (!begin(k, sc, id, sp, &handle)) return;
    if (psp_call_next(data_tables::QUERY_RECORD, k, {sp + k_copy, 1, id})) return;
    const uint32_t bits = psp_read32(psp_read32(sp + k_copy + data_tables::game_database::Q_REC88) +
                                     data_tables::record88::SONG_BITS);
    const uint32_t k_bit = psp_read32(psp_read32(PLAY_CONTEXT_PTR) +
                                      play_context::play_context::CONFIG_SELECTION_VARIANT) &
        31;
    const uint32_t alt = (bits >> k_bit) & 1;
    if (!clear_name(k, sp)) return;
    bool named = false, unwound = false;
    uint32_t flag = 0;
    if (psp_read8(sp + k_copy + data_tables::game_database::Q_SOURCE) == data_tables::game_database::SOURCE_ARCHIVE) {
        const uint32_t ids = psp_read32(sp + k_copy + data_tables::game_database::SET_IDS);
        const uint32_t n = psp_read16(ids + 2 * psp_read32(sp + k_copy + data_tables::game_database::Q_INDEX));
        named = format_name(k, sp, PP_ARCHIVE_SONG_FORMAT, n, text, &unwound);
        flag = 1;
    } else {
        if (psp_call_next(data_tables::TABLE50_HALF, k, {sp + k_copy, id, alt})) return;
        named = format_name(k, sp, PP_SONG_FORMAT, psp_v0(), 0, &unwound);
    }
    if (unwound) return;
    finish(k, sc, sp, named, byte, callback, flag, handle, ra);
}

void psp_func_0008ACE0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A1] &= 0xFFFF;
    r[PSP_A2] &= 0xFF;
    r[PSP_A3] = 0;
    r[PSP_T0] = 0;
    if (psp_call_fn_site(psp_func_0008AB1C, 0x0008ACE0, 1)) return;
    psp_return_to(ra);
}

void psp_func_0008B07C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t sc = r[PSP_A0], id = r[PSP_A1] & 0xFFFF, byte = r[PSP_A2] & 0xFF;
    r[PSP_SP] -= k_frame;
    const uint32_t sp = r[PSP_SP];
    PspCallSites k{0x0008B07C, 0};
    uint32_t handle = 0;
    if (!begin(k, sc, id, sp, &handle)) return;
    if (!clear_name(k, sp)) return;
    if (psp_call_next(data_tables::TABLE50_HALF, k, {sp + k_copy, id, 0})) return;
    bool unwound = false;
    const bool named = format_name(k, sp, PP_MENU_SONG_FORMAT, psp_v0(), 0, &unwound);
    if (unwound) return;
    finish(k, sc, sp, named, byte, 0, 0, handle, ra);
}
