// Step 5 of the slot-8 screen, the tally step that draws a round's chart
// column by column, with the checkpoint labels and change marks, and the
// two passes that run after the handler in steps 5 to 7: the marker pass
// and the row label pass.
#include "guest/menus/screen8/screen8.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/dialogs/exports.h"

using namespace ms8;

namespace {

// Kinds 1 to 4 map to words 3 down to 0, while 5 and 6 map to words 5 and 4. A kind outside 1 to 6
// gets word 0, the same as kind 4.
uint32_t label_index(int32_t kind) {
    switch (kind) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    case 4: return 0;
    case 5: return 5;
    case 6: return 4;
    default: return 0;
    }
}
// A checkpoint entry is 8 bytes, starting 44 bytes into the player's result for the round; k = 3
// is at +68. Its first halfword is the kind given to label_key and its second is a signed change.
uint32_t checkpoint(uint32_t round, uint32_t i, uint32_t k) { return result(round, i) + 44 + 8 * k; }
// The key table has 332 bytes per player with the keys as words at its start. For player 2 and
// kind 5 the read is at 2 * 332 + 4 * 5 = 684 bytes into CARD_KEYS.
uint32_t label_key(uint32_t i, int32_t kind) {
    return psp_read32(data_tables::globals::CARD_KEYS + 332 * i + 4 * label_index(kind));
}

// The run-time library's comparison of two zero-ended byte strings.
bool same_text(uint32_t a, uint32_t b) {
    for (;; ++a, ++b) {
        const uint32_t x = psp_read8(a), y = psp_read8(b);
        if (x != y) return false;
        // Only equal bytes get this far, so a zero here ends both strings together. A string that
        // is just the beginning of the other has already failed above, where its zero meets a
        // non-zero byte.
        if (x == 0) return true;
        psp_preempt_check();
    }
}

// The labels and change marks of checkpoint k of the current round.
bool checkpoint_events(Sites& site, uint32_t s, uint32_t k, uint32_t buf) {
    // A true result means that a guest call unwound, and the caller must then return at once.
    // False covers the normal end, including a checkpoint that showed nothing.
    const uint32_t round = psp_read32(s + ROUND_INDEX), b = psp_read32(s + BUNDLE);
    for (uint32_t i = 0; players_below(i); ++i) {
        const uint32_t e = checkpoint(round, i, k);
        const uint32_t key = label_key(i, s16at(e));
        const uint32_t marker = s + MARKER_LABELS + ui_dialogs::text_placement::SIZE * i;
        // A zero key skips only the label part. The change mark further down is still handled for
        // this player.
        if (key != 0) {
            psp_set_args6(sys::globals::RESOURCE_CACHE, psp_read32(marker + ui_dialogs::text_placement::TABLE), key);
            if (site.call(ui_dialogs::FIND_TEXT)) return true;
            // The text found is still in v0 here, so it has to be compared before another guest
            // call replaces it. An entry equal to NO_LABEL_TEXT leaves the row and its labels as
            // they were.
            if (!same_text(psp_v0(), NO_LABEL_TEXT)) {
                const uint32_t row = psp_read32(s + ROW_OBJ + 4 * i);
                // The row switches to animation 0x381 while its marker label is up. The row label
                // pass waits for that range to reach its end and then puts the row back on 0x380.
                if (select_anim(site, b, row, 0x381, buf)) return true;
                psp_write_f32(marker + ui_dialogs::text_placement::POSITION,
                              (float)(s16at(row + gfx_display::display_object::PLACE) + 5));
                psp_write_f32(marker + ui_dialogs::text_placement::POSITION_Y,
                              (float)(s16at(row + gfx_display::display_object::PLACE_Y) + 4));
                psp_write_f32(marker + ui_dialogs::text_placement::POSITION_Z, 0.0f);
                // This flag hands the label over to the marker pass, which fills in its name and
                // draws it. The row label pass clears the flag again.
                psp_write8(s + MARKER_SHOWN + i, 1);
                // FIXED_TEXT takes the place of the player's name in the name label until the row
                // label pass draws the name again.
                psp_set_args6(sys::globals::RESOURCE_CACHE, s + NAME_LABELS + ui_dialogs::text_placement::SIZE * i,
                              FIXED_TEXT);
                if (site.call(ui_dialogs::PLACE_TEXT)) return true;
            }
        }
        const int32_t v = s16at(e + 2);
        // The count is read again for each player because the end of this loop raises it. Marks of
        // several players at one checkpoint thus get separate places in CHANGE_MARKS.
        const uint32_t n = psp_read32(s + MARK_COUNT);
        // No change means no mark, and a full array takes no more marks. The bound keeps n a valid
        // index for the write to CHANGE_MARKS below.
        if (v == 0 || n >= MAX_MARKS) continue;
        // A positive change uses sub-object 13 and a negative one 14. The word already in the
        // array is passed along as the object to be replaced, as the create helper of the loading
        // steps does.
        psp_set_args6(b, psp_read32(s + CHANGE_MARKS + 4 * n), v > 0 ? 13 : 14, 1984);
        if (site.call(gfx_display::CREATE_OBJECT)) return true;
        const uint32_t m = psp_v0();
        psp_write32(s + CHANGE_MARKS + 4 * n, m);
        psp_write16(m + gfx_display::display_object::VALUE, 40);
        psp_write16(m + gfx_display::display_object::FLAGS, 0x000B);
        // Without a tag the mark has no point to stand on, so it is left where it was created, but
        // it still counts towards MARK_COUNT.
        if (const uint32_t tag = psp_read32(s + CHART_TAG + 4 * i); tag == 0) {
            guard(GUARD_NO_TAG, "change mark without a chart tag");
        } else {
            // The mark goes 4 units left of and above the tag. chart_point has moved the tag to
            // the current column earlier in the same tick, so the order of the two calls decides
            // where the mark lands.
            psp_write16(m + gfx_display::display_object::PLACE,
                        (uint32_t)(s16at(tag + gfx_display::display_object::PLACE) - 4));
            psp_write16(m + gfx_display::display_object::PLACE_Y,
                        (uint32_t)(s16at(tag + gfx_display::display_object::PLACE_Y) - 4));
        }
        psp_write32(s + MARK_COUNT, n + 1);
    }
    return false;
}

// Column col of player i: the tag at the chart point, the cells showing
// the value, and a dot left there.
bool chart_point(Sites& site, uint32_t s, uint32_t i, uint32_t col, uint32_t frame) {
    const uint32_t round = psp_read32(s + ROUND_INDEX), tag = psp_read32(s + CHART_TAG + 4 * i);
    if (tag == 0) {
        guard(GUARD_NO_TAG, "chart point without a chart tag");
        return false;
    }
    // The origins are a table of four words per PLAY_RECORD value, one for each round. The caller
    // checks the round against MAX_ROUNDS first, which keeps this read inside its row.
    const int32_t x0 = s32at(CHART_ORIGIN + 16 * psp_read32(data_progress::globals::PLAY_RECORD) + 4 * round);
    const float dx = psp_read_f32(s + CHART_X_STEP), dy = psp_read_f32(s + CHART_Y_SCALE);
    // The column number is scaled and added to the round's origin, then cut to a whole unit. With
    // an origin of 20, a step of 1.5 and column 10, the tag goes to x = 35.
    psp_write16(tag + gfx_display::display_object::PLACE, psp_trunc_w_s((float)x0 + dx * (float)(int32_t)col));
    int32_t v = s32at(cell(s + TALLY, i, round, col));
    // The value 0 lies on y = 236, where step 4 first puts the tag, and larger values go up the
    // screen. With a scale of 0.5 a value of 100 gives y = 186.
    psp_write16(tag + gfx_display::display_object::PLACE_Y, psp_trunc_w_s(236.0f - dy * (float)v));
    // The full value must be stored before the digit loop, which divides v down.
    psp_write32(s + SLOT_VALUES + 4 * i, (uint32_t)v);
    // Cell 6 is the rightmost, so the digits are taken from the units upwards. 1234 is shown as
    // 0001234, and digits beyond the seventh are dropped.
    for (int k = 6; k >= 0; --k) {
        const int32_t d = v % 10;
        v /= 10;
        const uint32_t o = psp_read32(s + ROW_CELLS + 28 * i + 4 * (uint32_t)k);
        // Each digit owns a stretch of 64 frames, with starts 128 apart. The digit 7 gives start
        // 896 and end 960, and setting the position to the start shows it at once.
        psp_write32(o + gfx_display::display_object::START, (uint32_t)(128 * d));
        psp_write32(o + gfx_display::display_object::POS, (uint32_t)(128 * d));
        psp_write32(o + gfx_display::display_object::END, (uint32_t)(128 * d + 64));
    }
    // There is one sprite word per player, round and column. A sprite already in it is used again,
    // so drawing the same column twice allocates only once.
    const uint32_t slot = cell(s + SPRITES, i, round, col);
    uint32_t sp = psp_read32(slot);
    if (sp == 0) {
        psp_set_args6(sys::globals::SPRITE_POOL);
        if (site.call(files_cache::SPRITE_ALLOC)) return true;
        sp = psp_v0();
        // An empty pool costs only this dot: the tag and the cells are already up to date, and
        // false lets the caller go on to the next player.
        if (sp == 0) {
            guard(GUARD_NO_SPRITE, "no sprite for a chart dot");
            return false;
        }
        psp_write32(slot, sp);
    }
    const uint32_t c = SLOT_COLOURS + 16 * i;
    // The four colour words are cut to a byte each and packed with the first in the lowest byte.
    // The words 255, 128, 0, 255 become 0xFF0080FF.
    psp_write32(sp + 68, (psp_read32(c) & 0xFF) | (psp_read32(c + 4) & 0xFF) << 8 |
                             (psp_read32(c + 8) & 0xFF) << 16 | (psp_read32(c + 12) & 0xFF) << 24);
    psp_set_args6(psp_read32(s + BUNDLE), tag, 0, 0);
    if (site.call(gfx_display::FIND_CHILD_BY_PART)) return true;
    if (const uint32_t q = psp_v0(); q == 0) {
        guard(GUARD_NO_CHILD, "chart tag without its part 0");
    } else {
        const uint32_t t = psp_read32(q + gfx_display::child_element::SPRITE);
        // The dot's own float at +40 is cleared just below, so its sum of +28 and +40 ends up 8
        // above the sum of the tag's sprite.
        psp_write_f32(sp + 28, (psp_read_f32(t + 40) + psp_read_f32(t + 28)) + 8.0f);
    }
    psp_write_f32(sp + 40, 0.0f);
    // The caller's 32-byte stack frame serves as scratch: a position of three floats at +0 and a
    // pair of 4.0 at +16. The dot's position is taken from the tag, so the tag must have been
    // moved first.
    psp_write_f32(frame + 0, (float)(s16at(tag + gfx_display::display_object::PLACE) + 4));
    psp_write_f32(frame + 4, (float)(s16at(tag + gfx_display::display_object::PLACE_Y) + 4));
    psp_write_f32(frame + 8, 0.0f);
    psp_write_f32(frame + 16, 4.0f);
    psp_write_f32(frame + 20, 4.0f);
    psp_set_args6(sp, frame, frame + 16, 0, 0, 4);
    // The call takes seven arguments. psp_set_args6 fills the first six registers, and the seventh
    // goes into t2.
    psp_cpu.gpr[PSP_T2] = 4;
    if (site.call(gfx_texture::SPRITE_SET_RECT)) return true;
    psp_set_args6(sp, 0x08, 1);
    return site.call(inlined::SET_FLAGS32);
}

} // namespace

// Step 5, the tally step: a chart column per tick, every fifth frame, or
// every second one while Cross is held; the round's end after the last.
void psp_func_00061478() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    r[PSP_SP] -= 32;
    const uint32_t frame = r[PSP_SP];
    Sites site{0x61478};
    const int32_t n = s32at(s + FRAME_COUNT);
    psp_write32(s + FRAME_COUNT, (uint32_t)(n + 1));
    // n is the count before this frame. Without Cross the calls see 0, 1, 2, 3, 4 and the fifth
    // one ticks; with Cross held the second one does, at n = 1.
    const bool tick = n >= 4 || (n + 1 >= 2 && (psp_read32(sys::globals::PAD_HELD) & PAD_CROSS) != 0);
    if (tick) {
        psp_write32(s + FRAME_COUNT, 0);
        const uint32_t col = psp_read32(s + STEP_INDEX), round = psp_read32(s + ROUND_INDEX);
        if (s32at(s + STEP_INDEX) < s32at(s + STEP_COUNT)) {
            // The round and column index the tally and sprite blocks, so both are checked before
            // chart_point. A refused column still advances STEP_INDEX below, which lets the round
            // reach its end.
            if (round >= MAX_ROUNDS) {
                guard(GUARD_ROUNDS, "round count above 4");
            } else if (col >= COLUMNS) {
                guard(GUARD_UNIT, "tally step past the round block");
            } else {
                for (uint32_t i = 0; players_below(i); ++i)
                    if (chart_point(site, s, i, col, frame)) return;
            }
            const uint32_t next = col + 1, unit = psp_read32(s + ROUND_UNIT);
            psp_write32(s + STEP_INDEX, next);
            // The division leaves the quotient in lo and the remainder in hi. With a unit of 10,
            // next = 30 gives remainder 0 and checkpoint 3, while 31 gives remainder 1 and no
            // events.
            psp_div(next, unit);
            if (psp_cpu.hi == 0 && s32at(data_progress::globals::LINK_SLOTS) > 0)
                if (checkpoint_events(site, s, psp_cpu.lo, frame)) return;
        } else {
            // The first player whose result word at +24 is zero gets the badge. If there is none,
            // player 0 keeps it.
            uint32_t pick = 0;
            for (uint32_t i = 0; players_below(i); ++i)
                if (psp_read32(result(round, i) + 24) == 0) {
                    pick = i;
                    break;
                }
            psp_set_args6(audio_sound::globals::BGM, 1017);
            if (site.call(audio_sound::PLAY_SYSTEM_SOUND)) return;
            const uint32_t tag = psp_read32(s + CHART_TAG + 4 * pick), badge = psp_read32(s + ROUND_BADGE);
            if (tag == 0) {
                guard(GUARD_NO_TAG, "round end without a chart tag");
            } else {
                // The badge goes 48 units left of and 54 above the chosen player's tag: a tag at
                // (300, 120) gives (252, 66).
                psp_write16(badge + gfx_display::display_object::PLACE,
                            (uint32_t)(s16at(tag + gfx_display::display_object::PLACE) - 48));
                psp_write16(badge + gfx_display::display_object::PLACE_Y,
                            (uint32_t)(s16at(tag + gfx_display::display_object::PLACE_Y) - 54));
            }
            // The column restarts at 0 and the round moves on before the step changes to HOLD.
            // Code that runs after this point sees the next round's index, so round-end work that
            // needs the old one belongs above.
            psp_write32(s + STEP_INDEX, 0);
            psp_write32(s + ROUND_INDEX, round + 1);
            psp_set_args6(s + STEP, 0, HOLD);
            if (site.call(inlined::STEP2_SET)) return;
        }
    }
    // The bundle is updated on frames without a tick too, so animations keep running between
    // columns.
    psp_set_args6(psp_read32(s + BUNDLE));
    psp_call_addr_at(gfx_bundles::UPDATE, 0x61CBC);
    if (psp_cpu.unwind) return;
    r[PSP_SP] += 32;
    psp_return_to(ra);
}

// The marker pass: every shown marker label takes the text of the last
// checkpoint reached and is drawn.
void psp_func_00061D04() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    Sites site{0x61D64};
    for (uint32_t i = 0; players_below(i); ++i) {
        if (psp_read8(s + MARKER_SHOWN + i) == 0) continue;
        // Here the remainder is ignored, so between checkpoints the quotient stays at the last one
        // reached. With a unit of 10, step 37 still reads checkpoint 3.
        psp_div(psp_read32(s + STEP_INDEX), psp_read32(s + ROUND_UNIT));
        const uint32_t e = checkpoint(psp_read32(s + ROUND_INDEX), i, psp_cpu.lo);
        const uint32_t marker = s + MARKER_LABELS + ui_dialogs::text_placement::SIZE * i;
        // The label stores a key, not a text, and the call below draws by that key. It is written
        // again on each pass, so a label follows the checkpoint without being set up anew.
        psp_write32(marker + ui_dialogs::text_placement::NAME, label_key(i, s16at(e)));
        psp_set_args6(sys::globals::RESOURCE_CACHE, marker);
        if (site.call(ui_dialogs::PLACE_TEXT_BY_NAME)) return;
    }
    psp_return_to(ra);
}

// The row label pass: the frame of its player loop.
void psp_func_00061E80() {
    uint32_t* r = psp_cpu.gpr;
    // With no link slots the pass ends before it opens its frame, hence the plain return.
    // checkpoint_events, which puts the marker labels up, is held back by the same condition.
    if (s32at(data_progress::globals::LINK_SLOTS) <= 0) {
        psp_return();
        return;
    }
    const uint32_t s = r[PSP_A0];
    // The 48-byte frame keeps s0 to s7 from +8, fp at +40 and ra at +44. The first word is the
    // buffer for select_anim and the word at +4 holds FIXED_TEXT for the loop.
    psp_frame_enter(48, 8, 8, 44);
    psp_write32(r[PSP_SP] + 40, r[PSP_FP]);
    psp_write32(r[PSP_SP] + 4, FIXED_TEXT);
    // s0, s2 and s4 walk along the row objects, name labels and marker labels while s1 counts
    // players. s3 stays on the screen itself, for fields that are not reached by the walk.
    r[PSP_S0] = s;
    r[PSP_S1] = 0;
    r[PSP_S2] = s + NAME_LABELS;
    r[PSP_S3] = s;
    r[PSP_S4] = s + MARKER_LABELS;
    r[PSP_S5] = sys::globals::RESOURCE_CACHE;
    r[PSP_S6] = shell::globals::GAME_APP;
    r[PSP_S7] = data_progress::globals::PEER_NAMES;
    r[PSP_FP] = multiplayer_adhoc::globals::LINK_LAYER;
    psp_func_00061EF8();
}

namespace {

// The player loop of the row label pass, entered at its head, at the
// linked name draw or at the step to the next player, with its registers.
void row_label_loop(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    Sites site{0x61EF8};
    for (;;) {
        if (entry == 0x61EF8) {
            if (!below(r[PSP_S1], r[PSP_S6] + 1836, MAX_SLOTS, GUARD_PLAYERS)) {
                psp_at_00061FC4();
                return;
            }
            const uint32_t o = psp_read32(r[PSP_S0] + ROW_OBJ), b = psp_read32(r[PSP_S3] + BUNDLE);
            // The step to the next player is the default from here on. Only a linked game, after
            // the marker label is done, sends control through the name draw instead.
            entry = 0x61FB0;
            // A row is touched only when it exists and its current animation has run to its end.
            if (o != 0 && s32at(o + gfx_display::display_object::POS) >= s32at(o + gfx_display::display_object::END)) {
                if (select_anim(site, b, o, 0x380, r[PSP_SP])) return;
                psp_set_args6(r[PSP_S5], r[PSP_S4], psp_read32(r[PSP_SP] + 4));
                if (site.call(ui_dialogs::PLACE_TEXT)) return;
                // Clearing the flag stops the marker pass from drawing this player's marker label
                // on later frames.
                psp_write8(r[PSP_S3] + MARKER_SHOWN + r[PSP_S1], 0);
                if (linked()) {
                    entry = 0x61F8C;
                } else {
                    psp_set_args6(r[PSP_S5], r[PSP_S2]);
                    if (site.call(ui_dialogs::PLACE_TEXT_BY_NAME)) return;
                }
            }
        }
        if (entry == 0x61F8C) {
            psp_set_args6(r[PSP_FP], r[PSP_S1]);
            if (site.call(multiplayer_adhoc::SLOT_OF_PLAYER)) return;
            if (draw_peer_name(site, r[PSP_S2], psp_v0())) return;
        }
        // The three walking registers and the index must advance together: s0 by one word, s2 and
        // s4 by one label. If one were left out, a row would be paired with another player's
        // labels.
        r[PSP_S0] += 4;
        r[PSP_S1] += 1;
        r[PSP_S2] += ui_dialogs::text_placement::SIZE;
        r[PSP_S4] += ui_dialogs::text_placement::SIZE;
        entry = 0x61EF8;
        psp_preempt_check();
    }
}

} // namespace

// These three entries share one body and differ only in where they join it. The last two expect
// the frame and the registers s0 to fp as the row label pass set them.
void psp_func_00061EF8() { row_label_loop(0x61EF8); }
void psp_at_00061F8C() { row_label_loop(0x61F8C); }
void psp_at_00061FB0() { row_label_loop(0x61FB0); }

// The row label pass's epilogue.
void psp_at_00061FC4() {
    uint32_t* r = psp_cpu.gpr;
    // fp was saved by hand outside the block of s registers, so it is restored by hand, before the
    // frame goes.
    r[PSP_FP] = psp_read32(r[PSP_SP] + 40);
    psp_frame_leave(48, 8, 8, 44);
    psp_return();
}
