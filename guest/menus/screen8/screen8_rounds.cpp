// Steps 6 to 10 of the slot-8 screen: the standings update that ranks and
// slides the rows, the round hold, the final results, the exit wait and
// the message wait.
#include "guest/menus/screen8/screen8.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

using namespace ms8;

namespace {

// Ranks the rows and carries the screen from the pause between rounds to its exit. The round hold
// goes back to the tally step while rounds remain, then creates the final objects; the final step
// pins those to the banner until its animation ends, and the exit wait leaves directly or by way
// of the message dialog. The steps hand over through STEP and share FRAME_COUNT, which is zeroed
// before a step that counts on it begins. A helper that returns true has unwound, and its caller
// must return at once.
bool set_step(Sites& site, uint32_t s, uint32_t value) {
    psp_set_args6(s + STEP, 0, value);
    return site.call(inlined::STEP2_SET);
}

bool create(Sites& site, uint32_t s, uint32_t field, uint32_t sub, uint32_t level, uint32_t flags) {
    // The field's old value goes into the call and is then overwritten by the new object. For the
    // final objects the reset left 0 there.
    psp_set_args6(psp_read32(s + BUNDLE), psp_read32(s + field), sub, level);
    if (site.call(gfx_display::CREATE_OBJECT)) return true;
    const uint32_t o = psp_v0();
    psp_write32(s + field, o);
    psp_write16(o + gfx_display::display_object::VALUE, 40);
    psp_write16(o + gfx_display::display_object::FLAGS, flags);
    return false;
}

bool attach_part(Sites& site, uint32_t s, uint32_t obj, uint32_t part, uint32_t hash, uint32_t archive) {
    psp_set_args6(psp_read32(s + BUNDLE), obj, part, 0);
    if (site.call(gfx_display::FIND_CHILD_BY_PART)) return true;
    const uint32_t p = psp_v0();
    // A missing part is reported and skipped. The result is false because nothing unwound, so the
    // caller carries on without that picture.
    if (p == 0) {
        guard(GUARD_NO_CHILD, "picture without its part");
        return false;
    }
    // The texture is loaded into the sprite the part already has; no new object is made.
    psp_set_args6(psp_read32(p + gfx_display::child_element::SPRITE), hash, archive);
    return site.call(gfx_texture::TEXTURE_LOAD_BY_HASH);
}

// Step 9 and the screen's exit with code 1; the screen is gone after it.
bool leave(Sites& site, uint32_t s) {
    // The step has to be CLOSING before the exit call, because the release reads it to work out
    // how many round pictures were opened.
    if (set_step(site, s, CLOSING)) return true;
    psp_set_args6(psp_read32(s + ui_screens::menu_screen::PAGE), 1, 0);
    return site.call(ui_screens::SCREEN_EXIT);
}

} // namespace

// The standings update: ranks the players at the current cell and slides
// each row whose rank changed to its rank's height over seven frames.
void psp_func_00062320() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    r[PSP_SP] -= 32;
    const uint32_t ranks = r[PSP_SP];
    Sites site{0x62320};
    const int32_t n = s32at(data_progress::globals::PLAY_RECORD);
    int32_t round = s32at(s + ROUND_INDEX), t = s32at(s + STEP_INDEX);
    // Past the last round the ranking uses that round's last step. STEP_COUNT is 11 units plus 1,
    // so the index is 11 units, where set-up stores the running total.
    if (round >= n) {
        round = n - 1;
        t = s32at(s + STEP_COUNT) - 1;
    }
    // Keeps the cell inside the table. A record of 0 gives round -1 above, which is reported and
    // becomes 0.
    if (round < 0 || round >= (int32_t)MAX_ROUNDS || t < 0 || t >= (int32_t)COLUMNS) {
        guard(round < 0 || round >= (int32_t)MAX_ROUNDS ? GUARD_ROUNDS : GUARD_UNIT, "ranked cell outside the tally");
        round = round < 0 ? 0 : round >= (int32_t)MAX_ROUNDS ? (int32_t)MAX_ROUNDS - 1 : round;
        t = t < 0 ? 0 : t >= (int32_t)COLUMNS ? (int32_t)COLUMNS - 1 : t;
    }
    auto key = [&](uint32_t p) { return s32at(cell(s + TALLY, p, (uint32_t)round, (uint32_t)t)); };
    for (uint32_t i = 0; players_below(i); ++i) psp_write32(ranks + 4 * i, 0);
    // A rank is the number of players ahead, with ties going to the lower slot. Keys 500, 700,
    // 700, 100 give ranks 2, 0, 1, 3, so no two rows share a height.
    for (uint32_t i = 0; players_below(i); ++i)
        for (uint32_t j = 0; players_below(j); ++j)
            if (key(j) > key(i) || (key(j) == key(i) && j < i)) psp_write32(ranks + 4 * i, psp_read32(ranks + 4 * i) + 1);
    for (uint32_t i = 0; players_below(i); ++i) {
        psp_set_args6(psp_read32(s + BUNDLE), psp_read32(s + CHART_TAG + 4 * i), 1984);
        if (site.call(gfx_display::SET_PRIORITY)) return;
        const uint32_t row = psp_read32(s + ROW_OBJ + 4 * i), rank = psp_read32(ranks + 4 * i);
        if (psp_read32(s + SHOWN_RANK + 4 * i) != rank) {
            // Measured from where the row is now, so a rank that changes in mid-slide starts a new
            // seven-frame slide from that point.
            const int32_t d = s32at(s + RANK_Y + 4 * rank) - s16at(row + gfx_display::display_object::PLACE_Y);
            psp_write32(s + SHOWN_RANK + 4 * i, rank);
            psp_write32(s + SLIDE_LEFT + 4 * i, 7);
            // An eighth of the way per frame. From 40 to 80 the step is 5: six frames reach 70 and
            // the seventh sets 80 outright.
            psp_write_f32(s + SLIDE_STEP + 4 * i, (float)d * 0.125f);
        }
        const uint32_t left = psp_read32(s + SLIDE_LEFT + 4 * i);
        // A row at rest skips all that follows, including the label positions and the name
        // drawing.
        if (left == 0) continue;
        psp_write32(s + SLIDE_LEFT + 4 * i, left - 1);
        // The height is kept as a whole number, so each frame drops the fraction: a step of 1.5
        // from 40 gives 41, 42, 43. The last frame reads RANK_Y instead, which removes the error.
        const uint32_t y = left - 1 > 0 ? psp_trunc_w_s(psp_read_f32(s + SLIDE_STEP + 4 * i) +
                                                        (float)s16at(row + gfx_display::display_object::PLACE_Y))
                                        : psp_read32(s + RANK_Y + 4 * (psp_read32(s + SHOWN_RANK + 4 * i) & 3));
        psp_write16(row + gfx_display::display_object::PLACE_Y, y);
        // The seven cells of the row follow it, 34 below its new height.
        for (uint32_t k = 0; k < 7; ++k)
            psp_write16(psp_read32(s + ROW_CELLS + 28 * i + 4 * k) + gfx_display::display_object::PLACE_Y,
                        (uint32_t)(s16at(row + gfx_display::display_object::PLACE_Y) + 34));
        const int32_t x = s16at(row + gfx_display::display_object::PLACE),
                      yy = s16at(row + gfx_display::display_object::PLACE_Y);
        const bool marker = psp_read8(s + MARKER_SHOWN + i) != 0;
        if (marker) {
            const uint32_t m = s + MARKER_LABELS + ui_dialogs::text_placement::SIZE * i;
            psp_write_f32(m + ui_dialogs::text_placement::POSITION, (float)(x + 5));
            psp_write_f32(m + ui_dialogs::text_placement::POSITION_Y, (float)(yy + 4));
            psp_write_f32(m + ui_dialogs::text_placement::POSITION_Z, 0.0f);
        }
        const uint32_t name = s + NAME_LABELS + ui_dialogs::text_placement::SIZE * i;
        psp_write_f32(name + ui_dialogs::text_placement::POSITION, (float)(x + 16));
        psp_write_f32(name + ui_dialogs::text_placement::POSITION_Y, (float)(yy + 4));
        psp_write_f32(name + ui_dialogs::text_placement::POSITION_Z, 0.0f);
        // While the marker is shown the name is moved but not drawn, so its position is right once
        // the marker goes.
        if (!marker && draw_name_label(site, name, i)) return;
    }
    r[PSP_SP] += 32;
    psp_return_to(ra);
}

// Step 6, the round hold: 60 frames, or until Cross; then the coming
// round's header and the tally step, or after the last round the final
// objects and step 7.
void psp_func_00061FF4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    r[PSP_SP] -= 16;
    const uint32_t buf = r[PSP_SP];
    Sites site{0x61FF4};
    // The test uses the count before the increment. Starting from 0, the 61st call is the first to
    // see 60 and move on without Cross.
    const int32_t old = s32at(s + FRAME_COUNT);
    psp_write32(s + FRAME_COUNT, (uint32_t)(old + 1));
    const uint32_t b = psp_read32(s + BUNDLE);
    if (old >= 60 || (psp_read32(sys::globals::PAD_HELD) & PAD_CROSS) != 0) {
        psp_write16(psp_read32(s + ROUND_BADGE) + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
        psp_write32(s + FRAME_COUNT, 0);
        const int32_t rd = s32at(s + ROUND_INDEX), n = s32at(data_progress::globals::PLAY_RECORD);
        // ROUND_INDEX names the coming round here, so a value equal to the record means that there
        // is none left.
        bool header = rd < n;
        if (header && rd >= (int32_t)MAX_ROUNDS) {
            guard(GUARD_ROUNDS, "round count above 4");
            // A round past the table of four takes the final branch, which keeps ROUND_HASH from
            // being read beyond its end.
            header = false;
        }
        if (header) {
            // The last round always uses title 3, whatever its number. With three rounds the
            // titles are 0, 1 and 3, the last running from 2880 to 3808.
            const uint32_t k = rd == n - 1 ? 3 : (uint32_t)rd;
            const uint32_t title = psp_read32(s + ROUND_TITLE), mark = psp_read32(s + ROUND_MARK);
            psp_write32(title + gfx_display::display_object::START, 960 * k);
            psp_write32(title + gfx_display::display_object::POS, 960 * k);
            psp_write32(title + gfx_display::display_object::END, 960 * k + 928);
            const uint32_t v = psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::step_block::LEVEL +
                                          data_progress::step_block::SIZE * (uint32_t)rd);
            // Each level has 128 units of the mark's timeline and uses the first 64: level 2 runs
            // from 256 to 320. The OR works as an addition because the shift leaves the low bits
            // clear.
            psp_write32(mark + gfx_display::display_object::START, v << 7);
            psp_write32(mark + gfx_display::display_object::POS, v << 7);
            psp_write32(mark + gfx_display::display_object::END, (v << 7) | 64);
            if (attach_part(site, s, psp_read32(s + PICTURE), 0, psp_read32(s + ROUND_HASH + 4 * (uint32_t)rd),
                            psp_read32(s + ROUND_ARCHIVE)))
                return;
            if (set_step(site, s, TALLY_STEP)) return;
        } else {
            // The call needs room for a frame pair in buf; nothing here reads it back.
            if (select_anim(site, b, psp_read32(s + BANNER), 898, buf)) return;
            for (uint32_t i = 0; players_below(i); ++i)
                if (create(site, s, FINAL_PLAYER + 4 * i, 3 + i, 1936, 0x100B)) return;
            if (create(site, s, FINAL_IMAGE, 17, 1968, 0x100B)) return;
            const uint32_t img = psp_read32(s + FINAL_IMAGE);
            // Kept out of sight until the final step pins it to the banner. The mark below is
            // treated the same way.
            psp_write16(img + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
            psp_set_args6(b, img, 0);
            if (site.call(gfx_display::UPDATE_OBJECT)) return;
            // Parts 0 and 1 take the two FINAL_HASH files, the same two keys that the release
            // gives back.
            for (uint32_t k = 0; k < 2; ++k)
                if (attach_part(site, s, img, k, psp_read32(s + FINAL_HASH + 4 * k), psp_read32(s + FINAL_ARCHIVE)))
                    return;
            if (create(site, s, FINAL_MARK, 2, 1967, 0x000B)) return;
            psp_write16(psp_read32(s + FINAL_MARK) + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
            if (set_step(site, s, FINAL)) return;
        }
    }
    // Runs on the waiting frames too, so the bundle keeps being updated during the hold, and once
    // more on the frame that changes the step.
    psp_set_args6(b);
    if (site.call(gfx_bundles::UPDATE)) return;
    r[PSP_SP] += 16;
    psp_return_to(ra);
}

namespace {

// Step 7 in its frame: the frame pair at +0, s0..s4 at +8, ra at +28.
void final_body(uint32_t entry) {
    // Can be entered at any of the five addresses below. What must survive between them is
    // therefore kept in the guest's s registers and stack frame, not in C++ locals, and each case
    // either returns or names the next address.
    uint32_t* r = psp_cpu.gpr;
    Sites site{0x62700};
    for (;;) {
        switch (entry) {
        case 0x62700: {
            // Both ways out must undo this frame with the same sizes: the early return while the
            // banner runs, and the end of the step.
            psp_frame_enter(32, 5, 8, 28);
            const uint32_t s = r[PSP_S0] = r[PSP_A0];
            // The final image follows part 5 of the banner and the mark part 4. This is repeated
            // on each frame of the step, so they move with the banner.
            const uint32_t pins[][2] = {{FINAL_IMAGE, 5}, {FINAL_MARK, 4}};
            for (const auto& p : pins) {
                psp_set_args6(psp_read32(s + BUNDLE), psp_read32(s + BANNER), p[1], 0);
                if (site.call(gfx_display::FIND_CHILD_BY_PART)) return;
                pin(psp_read32(s + p[0]), psp_v0(), 0, 0);
            }
            r[PSP_S2] = HIDDEN_Y;
            r[PSP_S3] = 0;
            // s4 starts at the screen and moves 4 bytes per player, so FINAL_PLAYER read from it
            // gives that player's object. s3 is the player index.
            r[PSP_S4] = s;
            entry = 0x62804;
            break;
        }
        case 0x62804: {
            // The loop has its own site base, so its call numbering is the same whether it is
            // reached from above or entered directly.
            Sites ls{0x62804};
            while (players_below(r[PSP_S3])) {
                // Banner parts 6 to 9 belong to players 0 to 3.
                psp_set_args6(psp_read32(r[PSP_S0] + BUNDLE), psp_read32(r[PSP_S0] + BANNER), 6 + r[PSP_S3], 0);
                if (ls.call(gfx_display::FIND_CHILD_BY_PART)) return;
                const uint32_t obj = psp_read32(r[PSP_S4] + FINAL_PLAYER), p = psp_v0();
                // Without its part on this frame the object is moved out of sight; otherwise it
                // sits at the part with an offset of -12 and -8.
                if (p == 0)
                    psp_write16(obj + gfx_display::display_object::PLACE_Y, r[PSP_S2]);
                else
                    pin(obj, p, -12, -8);
                r[PSP_S3] += 1;
                r[PSP_S4] += 4;
                // Index and pointer have already moved on, so resuming at the loop head continues
                // with the next player and repeats none.
                psp_preempt_check();
            }
            entry = 0x6287C;
            break;
        }
        case 0x6287C: {
            const uint32_t s = r[PSP_S0], b = psp_read32(s + BUNDLE), banner = psp_read32(s + BANNER);
            psp_set_args6(b);
            if (site.call(gfx_bundles::UPDATE)) return;
            // The banner is still running: leave the step unchanged, and the next frame starts
            // again from the pinning. What follows happens once, when its position reaches the
            // end.
            if (s32at(banner + gfx_display::display_object::POS) < s32at(banner + gfx_display::display_object::END)) {
                psp_frame_leave(32, 5, 8, 28);
                psp_return();
                return;
            }
            psp_set_args6(audio_sound::globals::BGM, 1012);
            if (site.call(audio_sound::PLAY_SYSTEM_SOUND)) return;
            // Leaves the frame pair of animation 899 at the bottom of the stack frame, where the
            // loop below reads it.
            if (select_anim(site, b, banner, 899, r[PSP_SP])) return;
            r[PSP_S1] = shell::globals::GAME_APP;
            // s2 and s3 change their use here: s2 was the hidden height and is now the player
            // index, s3 was the index and is now the moving base.
            r[PSP_S2] = 0;
            r[PSP_S3] = s;
            entry = 0x62904;
            break;
        }
        case 0x62904: {
            Sites ls{0x62904};
            while (below(r[PSP_S2], r[PSP_S1] + 1836, MAX_SLOTS, GUARD_PLAYERS)) {
                const uint32_t sp = r[PSP_SP];
                // The two signed halfwords give each player's object the same frame range as the
                // banner.
                psp_set_args6(psp_read32(r[PSP_S0] + BUNDLE), psp_read32(r[PSP_S3] + FINAL_PLAYER),
                              psp_s16(psp_read16(sp)),
                     psp_s16(psp_read16(sp + 2)));
                if (ls.call(gfx_display::SET_FRAME_RANGE)) return;
                r[PSP_S2] += 1;
                r[PSP_S3] += 4;
                psp_preempt_check();
            }
            entry = 0x6292C;
            break;
        }
        case 0x6292C: {
            const uint32_t s = r[PSP_S0];
            Sites es{0x6292C};
            // In a linked game the leader's name comes from the peer in that slot; otherwise the
            // text id that set-up stored in the label is used.
            if (linked()) {
                psp_set_args6(multiplayer_adhoc::globals::LINK_LAYER, psp_read32(s + LEADER));
                if (es.call(multiplayer_adhoc::SLOT_OF_PLAYER)) return;
                if (draw_peer_name(es, s + LABELS, psp_v0())) return;
            } else {
                psp_set_args6(sys::globals::RESOURCE_CACHE, s + LABELS);
                if (es.call(ui_dialogs::PLACE_TEXT_BY_NAME)) return;
            }
            psp_write32(s + FRAME_COUNT, 0);
            if (set_step(es, s, EXIT_WAIT)) return;
            psp_frame_leave(32, 5, 8, 28);
            psp_return();
            return;
        }
        default: psp_unresumable_entry(entry);
        }
    }
}

} // namespace

// Only this entry builds the stack frame. The other four continue inside it and expect the s
// registers to be filled.
void psp_func_00062700() { final_body(0x62700); }
void psp_func_00062804() { final_body(0x62804); }
void psp_at_0006287C() { final_body(0x6287C); }
void psp_func_00062904() { final_body(0x62904); }
void psp_at_0006292C() { final_body(0x6292C); }

// Step 8: 180 frames or Cross, then the round count back down and the exit,
// or the message dialog first while the link is down.
void psp_func_000629B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    Sites site{0x629B4};
    const int32_t k = s32at(s + FRAME_COUNT) + 1;
    psp_write32(s + FRAME_COUNT, (uint32_t)k);
    // Counting from 0, the first 180 calls wait and the 181st goes on; Cross ends the wait early.
    if (k < 181 && (psp_read32(sys::globals::PAD_HELD) & PAD_CROSS) == 0) {
        psp_return();
        return;
    }
    // Takes back the one that set-up added. It runs once, because both paths below change the
    // step.
    psp_write32(data_progress::globals::PLAY_RECORD, psp_read32(data_progress::globals::PLAY_RECORD) - 1);
    bool message = psp_read32(data_progress::globals::SCRIPT_VAR_0 + 4 * 49) == 0 &&
        psp_read32(data_progress::globals::SCRIPT_VAR_0 + 4 * 50) == 0 &&
        psp_read32(data_progress::globals::SCRIPT_VAR_0 + 4 * 51) == 1;
    // The link is asked about only when the three script variables match, and the dialog comes up
    // only if that answer is non-zero as well.
    if (message) {
        psp_set_args6(multiplayer_adhoc::globals::LINK_LAYER);
        if (site.call(multiplayer_adhoc::LINK_DOWN)) return;
        message = psp_v0() != 0;
    }
    if (!message) {
        if (leave(site, s)) return;
        psp_return_to(ra);
        return;
    }
    psp_set_args6(sys::globals::MESSAGE_DIALOG, 1);
    if (site.call(ui_dialogs::NOTICE_BY_NUMBER)) return;
    if (set_step(site, s, MESSAGE_WAIT)) return;
    psp_return_to(ra);
}

// Step 10: waits for the dialog to go, then the exit.
void psp_func_00062AB0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    Sites site{0x62AB0};
    psp_set_args6(sys::globals::MESSAGE_DIALOG);
    if (site.call(ui_dialogs::MSG_DIALOG_STATUS)) return;
    // Any other status returns with the step unchanged, so the dialog is asked again on the next
    // call.
    if (psp_v0() == 0) {
        // The link mode has to be cleared before leaving, as nothing may follow the exit.
        psp_set_args6(data_progress::globals::PROGRESS_MODEL, 0);
        if (site.call(data_progress::SET_LINK_MODE)) return;
        if (leave(site, s)) return;
    }
    psp_return_to(ra);
}
