// Playback of the playlist through the background stream (the play order
// from the cursor, shuffled in shuffle mode; the next song, over again in
// repeat mode) and the preview of the item page's header song.
//
// Start playback runs in a 32-byte frame (s0..s3 at +0, ra at +16): s0 the
// object, s1 the slot or draw count, s2 the next list position, s3 the
// first draw of a pair. The next-song routine's 16-byte frame (s0 at +0, ra
// at +4) is popped by the cursor move that ends it.
#include "guest/menus/screen9/screen9.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/params/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace ms9;

namespace {

constexpr uint32_t kPlayFrame = 32, kPlayRa = 16;
constexpr int kPlaySaved = 4;
// The preview's frame: the name buffer at +16, the bounded name copy at +288.
constexpr uint32_t kPreviewFrame = 352, kNameAt = 16, kCopyAt = 288;

uint32_t order_at(uint32_t obj, uint32_t i) { return obj + PLAY_ORDER + 2 * i; }

// Entry k of the play order, -1 past its 99 slots.
int32_t order_entry(uint32_t obj, int32_t position) {
    return slot_ok(position) ? i16_at(order_at(obj, (uint32_t)position)) : -1;
}

} // namespace

void psp_func_0005E0B8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kPlayFrame, kPlaySaved, 0, kPlayRa);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    psp_write16(obj + PLAY_START, psp_read32(obj + LIST_CURSOR) & 0xFFFF);
    psp_write16(obj + PLAY_POSITION, 0);
    r[PSP_S1] = 0;
    psp_func_0005E0F4();
}

// Slots s1..98 of the play order become -1.
void psp_func_0005E0F4() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < LIST_SLOTS) {
        psp_write16(order_at(r[PSP_S0], r[PSP_S1]), 0xFFFF);
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    r[PSP_S1] = 0;
    r[PSP_S2] = psp_read32(r[PSP_S0] + LIST_CURSOR);
    psp_func_0005E118();
}

// Order slot s1 takes list position s2, which wraps at the list's end.
void psp_func_0005E118() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    const int32_t count = i16_at(obj + LIST_COUNT);
    while ((int32_t)r[PSP_S1] < count) {
        if (!slot_ok((int32_t)r[PSP_S1])) {
            guard(G_LIST_SLOT, "a play order past its 99 slots");
            break;
        }
        psp_write16(order_at(obj, r[PSP_S1]), r[PSP_S2]);
        r[PSP_S2] += 1;
        if ((int32_t)r[PSP_S2] >= count) r[PSP_S2] = 0;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    if (count > 0) psp_write32(obj + LIST_CURSOR, r[PSP_S2]);
    psp_func_0005E140();
}

void psp_func_0005E140() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    r[PSP_S1] = 0;
    if (i16_at(obj + PLAY_MODE) == 1 && i16_at(obj + LIST_COUNT) >= 2) {
        psp_func_0005E16C();
        return;
    }
    psp_func_0005E1D0();
}

// Draw pair s1 of 2 * list_count: two positions from 1 to list_count - 1,
// exchanged when they differ.
void psp_func_0005E16C() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_S1] < 2 * i16_at(r[PSP_S0] + LIST_COUNT)) {
        const uint32_t high = (uint32_t)(i16_at(r[PSP_S0] + LIST_COUNT) - 1);
        psp_set_arg_list({sys::globals::RANDOM, 1, high});
        if (psp_call_site(sys::RANDOM_RANGE, F_PLAY_SHUFFLE, 1)) return;
        r[PSP_S3] = psp_v0();
        psp_set_arg_list({sys::globals::RANDOM, 1, high});
        if (psp_call_site(sys::RANDOM_RANGE, F_PLAY_SHUFFLE, 2)) return;
        const int32_t p = (int32_t)r[PSP_S3], q = (int32_t)psp_v0();
        if (p != q) {
            if (slot_ok(p) && slot_ok(q)) {
                const uint32_t obj = r[PSP_S0], a = order_at(obj, (uint32_t)p), b = order_at(obj, (uint32_t)q);
                const uint32_t t = psp_read16(a);
                psp_write16(a, psp_read16(b));
                psp_write16(b, t);
            } else {
                guard(G_LIST_SLOT, "an exchange past the play order's 99 slots");
            }
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_func_0005E1D0();
}

// The cursor back at its start, the entry view, the first song; the return.
void psp_func_0005E1D0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    PspCallSites c{F_PLAY_FIRST};
    psp_write32(obj + LIST_CURSOR, s16_at(obj + PLAY_START));
    if (psp_call_fn_next(psp_func_0005D990, c, {obj})) return;
    const int32_t k = order_entry(obj, i16_at(obj + PLAY_POSITION));
    const uint32_t song = psp_read16(r[PSP_S0] + LIST_IDS + 2 * (uint32_t)k);
    if (psp_call_next(play_params::MENU_SONG_START, c, {psp_read32(r[PSP_S0] + SOUND_EVENTS), song, 1})) return;
    psp_frame_leave(kPlayFrame, kPlaySaved, 0, kPlayRa);
    psp_return();
}

void psp_func_0005E22C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= NF_SIZE;
    psp_write32(r[PSP_SP] + NF_S0, r[PSP_S0]);
    psp_write32(r[PSP_SP] + NF_RA, r[PSP_RA]);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    PspCallSites c{F_NEXT};
    const int32_t position = i16_at(obj + PLAY_POSITION) + 1;
    psp_write16(obj + PLAY_POSITION, (uint32_t)position);
    if (psp_call_next(play_params::STREAM_STOP, c, {psp_read32(obj + SOUND_EVENTS), 0})) return;
    int32_t k = order_entry(r[PSP_S0], i16_at(r[PSP_S0] + PLAY_POSITION));
    const int32_t mode = i16_at(r[PSP_S0] + PLAY_MODE);
    if (k == -1) {
        if (mode == 0 || mode == 1) {
            psp_write16(r[PSP_S0] + PLAYBACK, 0);
            if (psp_call_next(
                    ui_layers::RESTART_ELEMENT, c,
                    {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS), s16_at(r[PSP_S0] + PLAYBACK_ICONS), 0}))
                return;
            const uint32_t sp = r[PSP_SP];
            r[PSP_S0] = psp_read32(sp + NF_S0);
            r[PSP_RA] = psp_read32(sp + NF_RA);
            r[PSP_SP] = sp + NF_SIZE;
            psp_return();
            return;
        }
        psp_write16(r[PSP_S0] + PLAY_POSITION, 0);
        k = i16_at(r[PSP_S0] + PLAY_ORDER);
    }
    r[PSP_A0] = (uint32_t)k;
    psp_func_0005E27C();
}

void psp_func_0005E27C() {
    psp_cpu.gpr[PSP_A0] <<= 1;
    psp_func_0005E280();
}

// s0 the object, a0 twice the list position to play, in the next-song frame.
void psp_func_0005E280() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    psp_set_arg_list({psp_read32(obj + SOUND_EVENTS), psp_read16(obj + LIST_IDS + r[PSP_A0]), 1});
    if (psp_call_site(play_params::MENU_SONG_START, F_PLAY_ENTRY_AT, 1)) return;
    const int32_t t = order_entry(r[PSP_S0], i16_at(r[PSP_S0] + PLAY_POSITION));
    const int32_t cursor = (int32_t)psp_read32(r[PSP_S0] + LIST_CURSOR);
    r[PSP_A0] = (uint32_t)t;
    r[PSP_A1] = (uint32_t)(cursor > t ? t - 1 : t - 8) & 0xFFFF;
    psp_func_0005E36C();
}

void psp_func_0005E36C() {
    psp_cpu.gpr[PSP_A1] = psp_s16(psp_cpu.gpr[PSP_A1]);
    psp_func_0005E374();
}

// s0 the object, a0 the new cursor, a1 the new first row; pops the
// next-song frame.
void psp_func_0005E374() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    PspCallSites c{F_MOVE_CURSOR_TAIL};
    psp_write16(obj + LIST_TOP, r[PSP_A1]);
    psp_write32(obj + LIST_CURSOR, r[PSP_A0]);
    if (i16_at(obj + LIST_TOP) < 0) psp_write16(obj + LIST_TOP, 0);
    if (psp_call_fn_next(psp_func_0005D9F4, c, {obj})) return;
    if (psp_call_fn_next(psp_func_0005D990, c, {r[PSP_S0]})) return;
    const uint32_t sp = r[PSP_SP];
    r[PSP_S0] = psp_read32(sp + NF_S0);
    r[PSP_RA] = psp_read32(sp + NF_RA);
    r[PSP_SP] = sp + NF_SIZE;
    psp_return();
}

void psp_func_0005E544() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], id = r[PSP_A1];
    PspCallSites c{F_PREVIEW};
    if (psp_call_next(data_tables::FINISH_PLAY_FILES, c, {data_tables::globals::GAME_DATABASE})) return;
    if (psp_v0() != 0) {
        psp_return_to(ra);
        return;
    }
    if (psp_call_next(data_tables::QUERY_RECORD, c, {data_tables::globals::GAME_DATABASE, 1, id})) return;
    r[PSP_SP] -= kPreviewFrame;
    const uint32_t sp = r[PSP_SP], name = sp + kNameAt;
    auto leave = [&] {
        r[PSP_SP] = sp + kPreviewFrame;
        psp_return_to(ra);
    };
    psp_set_arg_list({name, 0, NAME_BUFFER});
    if (psp_call_fn_site(psp_import_000E4838, F_PREVIEW, ++c.site)) return;
    if (psp_read8(data_tables::globals::Q_SOURCE) == 2) {
        const uint32_t v = psp_read16(psp_read32(data_tables::globals::DB_SET_IDS) +
                                      2 * psp_read32(data_tables::globals::DB_QUERY_INDEX));
        if (psp_call_next(crt::SNPRINTF, c, {name, NAME_BUFFER, FMT_SECOND_SET, v, v})) return;
    } else {
        if (psp_call_next(data_tables::TABLE50_HALF, c, {data_tables::globals::GAME_DATABASE, id, 0})) return;
        const uint32_t song = psp_v0();
        if (song == 0) {
            guard(G_NO_SONG, "a preview of a record id without a song record");
            leave();
            return;
        }
        // The record's name need not end inside its 50 bytes: format a
        // terminated copy of it.
        const uint32_t copy = sp + kCopyAt;
        for (uint32_t i = 0; i < SONG_RECORD; ++i) psp_write8(copy + i, psp_read8(song + i));
        psp_write8(copy + SONG_RECORD, 0);
        if (psp_call_next(crt::SNPRINTF, c, {name, NAME_BUFFER, FMT_SONG, copy})) return;
    }
    const uint32_t level = psp_read8(data_progress::globals::SYSTEM_VOLUME);
    if (psp_call_next(audio_sound::BGM_START, c, {audio_sound::globals::BGM, name, 1, level, level, 5, 0, 0})) return;
    leave();
}
