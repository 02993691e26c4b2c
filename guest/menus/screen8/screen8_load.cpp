// Steps 0 to 4 of the slot-8 screen: the load start and poll, the display
// set-up, the row cells after the entry wait, and the anchor placement
// with the row set-up.
#include "guest/menus/screen8/screen8.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

using namespace ms8;

namespace {

bool set_step(Sites& site, uint32_t s, uint32_t value) {
    psp_set_args6(s + STEP, 0, value);
    return site.call(inlined::STEP2_SET);
}

// The record of player slot k in the database: column 0x13 with its key,
// or 0x14 with the key plus 1000 for an alternative record.
bool choose_record(Sites& site, uint32_t s, uint32_t k) {
    // open_entry reads the hash through Q_REC88 at the time of its own call, so the record must be
    // chosen before the entries that belong to it are opened.
    const uint32_t id = psp_read32(s + PLAYER_RECORD + 4 * k);
    if (psp_read32(s + PLAYER_RECORD_ALT + 4 * k) == 0)
        psp_set_args6(data_tables::globals::GAME_DATABASE, 0x13, id);
    else
        psp_set_args6(data_tables::globals::GAME_DATABASE, 0x14, id + 1000);
    return site.call(data_tables::QUERY_RECORD);
}

// word is a byte offset into the queried record, where the hash of the wanted archive member lies.
// What the open returns goes to store, and step 1 polls that value.
bool open_entry(Sites& site, uint32_t archive, uint32_t word, uint32_t store) {
    psp_set_args6(files_manager::globals::FILE_MANAGER, psp_read32(psp_read32(data_tables::globals::Q_REC88) + word),
                  archive, ANY_ARENA, 0, 0);
    if (site.call(files_manager::OPEN_MEMBER_BY_HASH)) return true;
    psp_write32(store, psp_v0());
    return false;
}

// 0 = not ready, 1 = ready, 2 = unwound.
int ready(Sites& site, uint32_t key) {
    psp_set_args6(files_manager::globals::FILE_MANAGER, key);
    if (site.call(files_manager::STATUS)) return 2;
    return psp_v0() != 0 ? 1 : 0;
}

// A display object made for a field: the old one replaced.
bool create(Sites& site, uint32_t s, uint32_t field, uint32_t sub, uint32_t level, uint32_t flags) {
    // The field's old value goes in as the object to replace and the new object is written back to
    // the same field. Pointers to the old object that were read earlier must be read again after
    // this call.
    psp_set_args6(psp_read32(s + BUNDLE), psp_read32(s + field), sub, level);
    if (site.call(gfx_display::CREATE_OBJECT)) return true;
    const uint32_t o = psp_v0();
    psp_write32(s + field, o);
    psp_write16(o + gfx_display::display_object::VALUE, 40);
    psp_write16(o + gfx_display::display_object::FLAGS, flags);
    return false;
}

// Setting the position to the first frame restarts the object in its new range, instead of leaving
// it at a position from the old one.
void frames(uint32_t o, uint32_t first, uint32_t last) {
    psp_write32(o + gfx_display::display_object::START, first);
    psp_write32(o + gfx_display::display_object::POS, first);
    psp_write32(o + gfx_display::display_object::END, last);
}

} // namespace

// Step 0: once the package and the three files are in, open the entries.
void psp_func_00060654() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    Sites site{0x60654};
    // Without a bundle the step value stays unchanged, so the screen remains in step 0 and the
    // refusal is counted on each update.
    if (psp_read32(s + BUNDLE) == 0) {
        guard(GUARD_NO_BUNDLE, "no bundle to load");
        psp_return();
        return;
    }
    psp_set_args6(psp_read32(s + BUNDLE), 0);
    if (site.call(gfx_bundles::LOAD_STEP)) return;
    if (psp_v0() == 0) {
        psp_return_to(ra);
        return;
    }
    // Nothing is opened until the bundle and these three archives are in. An early return
    // therefore leaves no half-done work, and the next update can start again from the top without
    // opening an entry twice.
    for (uint32_t key : {FINAL_ARCHIVE, PLAYER_ARCHIVE, ROUND_ARCHIVE}) {
        const int k = ready(site, psp_read32(s + key));
        if (k == 2) return;
        if (k == 0) {
            psp_return_to(ra);
            return;
        }
    }
    // The mask keeps the player index within 0 to 3; a stored 5 would select 1.
    const uint32_t local = psp_read32(s + LEADER) & 3;
    const bool alt = psp_read32(s + PLAYER_RECORD_ALT + 4 * local) != 0;
    const uint32_t archive_a = psp_read32(s + FINAL_ARCHIVE);
    if (choose_record(site, s, local)) return;
    // The leader's record gives two members of the final archive, at offsets 32 and 36, or 40 and
    // 44 for an alternative record. Both opens use the one query above.
    if (open_entry(site, archive_a, alt ? 40 : 32, s + FINAL_HASH)) return;
    if (open_entry(site, archive_a, alt ? 44 : 36, s + FINAL_HASH + 4)) return;
    // Each player needs a query of their own, because the record behind Q_REC88 is shared by these
    // opens.
    for (uint32_t k = 0; players_below(k); ++k) {
        if (choose_record(site, s, k)) return;
        const uint32_t word = psp_read32(s + PLAYER_RECORD_ALT + 4 * k) != 0 ? 72 : 68;
        if (open_entry(site, psp_read32(s + PLAYER_ARCHIVE), word, s + PLAYER_HASH + 4 * k)) return;
    }
    // The first word of each round's step block is the record id, looked up in column 0x13. Offset
    // 64 of that record names the round's member.
    for (uint32_t k = 0; rounds_below(k); ++k) {
        psp_set_args6(data_tables::globals::GAME_DATABASE, 0x13,
                      psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::step_block::SIZE * k));
        if (site.call(data_tables::QUERY_RECORD)) return;
        if (open_entry(site, psp_read32(s + ROUND_ARCHIVE), 64, s + ROUND_HASH + 4 * k)) return;
    }
    // The step moves on only after the last open, so step 1 finds the handle words for the current
    // players and rounds filled in.
    if (set_step(site, s, LOAD_POLL)) return;
    psp_return_to(ra);
}

// Step 1: waits for every entry opened in step 0.
void psp_func_0006090C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    Sites site{0x6090C};
    // True tells the caller to stop, either because the entry is not ready or because the call
    // unwound. Only the first case goes back to the guest caller here; after an unwind no return
    // may be made.
    auto wait = [&](uint32_t key) {
        const int k = ready(site, key);
        if (k == 0) psp_return_to(ra);
        return k != 1;
    };
    // The first entry that is not ready ends the poll for this frame. The next update begins again
    // with the first entry, so no progress has to be stored.
    if (wait(psp_read32(s + FINAL_HASH)) || wait(psp_read32(s + FINAL_HASH + 4))) return;
    for (uint32_t k = 0; players_below(k); ++k)
        if (wait(psp_read32(s + PLAYER_HASH + 4 * k))) return;
    for (uint32_t k = 0; rounds_below(k); ++k)
        if (wait(psp_read32(s + ROUND_HASH + 4 * k))) return;
    if (set_step(site, s, DISPLAY)) return;
    psp_return_to(ra);
}

// Step 2: the fixed objects and one textured row object per player.
void psp_func_00060A0C() {
    // These are the return addresses of the 20 calls in the order they are made: one for a create,
    // three for a select_anim. Adding, removing or moving a call means changing the list to match.
    static const uint32_t rets[] = {0x60A50, 0x60A7C, 0x60A90, 0x60AA4, 0x60AB8, 0x60AE4, 0x60AF8,
                                    0x60B68, 0x60BB4, 0x60BE4, 0x60C10, 0x60C24, 0x60C38, 0x60C4C,
                                    0x60C78, 0x60C8C, 0x60CA0, 0x60CB0, 0x60CC4, 0x60CD4};
    static const uint32_t loop_rets[] = {0x60D08, 0x60D3C, 0x60D50, 0x60D64, 0x60D74,
                                         0x60D88, 0x60D9C, 0x60DB0, 0x60DC4};
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    r[PSP_SP] -= 16;
    const uint32_t buf = r[PSP_SP];
    Sites site{0x60A0C, rets, 20};
    const uint32_t b = psp_read32(s + BUNDLE);
    if (create(site, s, BANNER, 0, 2000, 0x100B)) return;
    if (select_anim(site, b, psp_read32(s + BANNER), 0x380, buf)) return;
    if (create(site, s, BASE_COPY, 16, 1999, 0x000B)) return;
    // buf still holds the range that select_anim read for the banner, so BASE_COPY plays the same
    // frames without a lookup. No call that writes to buf may come between.
    psp_set_args6(b, psp_read32(s + BASE_COPY), psp_s16(psp_read16(buf)), psp_s16(psp_read16(buf + 2)));
    if (site.call(gfx_display::SET_FRAME_RANGE)) return;
    if (create(site, s, ROUND_MARK, 1, 1998, 0x000B)) return;
    uint32_t o = psp_read32(s + ROUND_MARK);
    // The object stays hidden until step 4 finds its anchor on the banner and pins it there.
    psp_write16(o + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
    const uint32_t v = psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::step_block::LEVEL);
    // The level picks a stretch of 64 frames, with starts 128 apart: level 3 gives 384 to 448.
    frames(o, v * 128, v * 128 + 64);
    if (create(site, s, ROUND_TITLE, 12, 1997, 0x000B)) return;
    o = psp_read32(s + ROUND_TITLE);
    frames(o, 0, 928);
    psp_write16(o + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
    if (create(site, s, ROUND_BADGE, 30, 1935, 0x000B)) return;
    psp_write16(psp_read32(s + ROUND_BADGE) + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
    if (create(site, s, ROUND_COUNT_OBJ, 7, 1999, 0x000B)) return;
    // The label comes from PLAY_RECORD by adding 510 and setting the bits of 0x180. The values 0
    // and 1 give 0x1FE and 0x1FF, and 2 and 3 give 0x380 and 0x381.
    if (select_anim(site, b, psp_read32(s + ROUND_COUNT_OBJ),
                    (psp_read32(data_progress::globals::PLAY_RECORD) + 510) | 0x180, buf))
        return;
    if (create(site, s, PICTURE, 18, 1998, 0x000B)) return;
    o = psp_read32(s + PICTURE);
    psp_write16(o + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
    if (select_anim(site, b, o, 0x380, buf)) return;
    // The object is updated once after its animation is chosen and before its part is looked up;
    // keep that order, as the rows below do.
    psp_set_args6(b, o, 0);
    if (site.call(gfx_display::UPDATE_OBJECT)) return;
    psp_set_args6(b, o, 0, 0);
    if (site.call(gfx_display::FIND_CHILD_BY_PART)) return;
    if (const uint32_t q = psp_v0(); q == 0) {
        guard(GUARD_NO_CHILD, "picture object without its part 0");
        // The skipped texture load would have used one return address, so the counter is moved on
        // by hand to stay in line with the list.
        site.k++;
    } else {
        psp_set_args6(psp_read32(q + gfx_display::child_element::SPRITE), psp_read32(s + ROUND_HASH),
                      psp_read32(s + ROUND_ARCHIVE));
        if (site.call(gfx_texture::TEXTURE_LOAD_BY_HASH)) return;
    }
    for (uint32_t i = 0; players_below(i); ++i) {
        // A new Sites for each row starts the list of nine addresses from its beginning again.
        Sites ls{0x60CF4, loop_rets, 9};
        // Row 2 uses sub-object 10 and level 1983. Step 3 gives its cells 1982, one below the row,
        // and the distance of 8 keeps the levels of neighbouring rows apart.
        if (create(ls, s, ROW_OBJ + 4 * i, i + 8, 1967 + 8 * i, 0x100B)) return;
        o = psp_read32(s + ROW_OBJ + 4 * i);
        psp_write16(o + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
        if (select_anim(ls, b, o, 0x380, buf)) return;
        psp_set_args6(b, o, 0);
        if (ls.call(gfx_display::UPDATE_OBJECT)) return;
        psp_set_args6(b, o, 0x394, 0);
        if (ls.call(gfx_display::FIND_CHILD_BY_LABEL)) return;
        const uint32_t p = psp_v0();
        if (p == 0) {
            guard(GUARD_NO_CHILD, "row object without its picture part");
            // A row without this part keeps its object but gets no player picture; the remaining
            // rows are still built.
            continue;
        }
        const uint32_t t = psp_read32(p + gfx_display::child_element::SPRITE);
        psp_set_args6(t, psp_read32(s + PLAYER_HASH + 4 * i), psp_read32(s + PLAYER_ARCHIVE));
        if (ls.call(gfx_texture::TEXTURE_RELOAD_BY_HASH)) return;
        // The hash is read from the sprite after the reload, so the width and height asked for
        // below are those of the texture now in place.
        const uint32_t hash = psp_read32(t + 4);
        psp_set_args6(files_cache::globals::FILE_CACHE, hash);
        if (ls.call(files_cache::WIDTH)) return;
        const int32_t w = (int16_t)psp_v0();
        psp_set_args6(files_cache::globals::FILE_CACHE, hash);
        if (ls.call(files_cache::HEIGHT)) return;
        const int32_t h = (int16_t)psp_v0();
        // The width goes into four halfwords of the part in sixteenths of a unit, and the height
        // into four others in the same way. A texture 64 wide stores 1024.
        for (uint32_t f : {256u, 260u, 272u, 276u}) psp_write16(p + f, (uint32_t)(16 * w));
        for (uint32_t f : {254u, 258u, 270u, 274u}) psp_write16(p + f, (uint32_t)(16 * h));
    }
    // Step 3 counts its waiting frames in this field, so it has to start from zero.
    psp_write32(s + FRAME_COUNT, 0);
    psp_set_args6(s + STEP, 0, DIGITS);
    psp_call_addr_at(inlined::STEP2_SET, 0x60E2C);
    if (psp_cpu.unwind) return;
    r[PSP_SP] += 16;
    psp_return_to(ra);
}

// Step 3: after 30 frames, seven cells per row.
void psp_func_00060E5C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    const int32_t n = s32at(s + FRAME_COUNT) + 1;
    psp_write32(s + FRAME_COUNT, (uint32_t)n);
    // The count starts at 0 and is raised before the test, so 30 calls return here and the
    // thirty-first builds the cells.
    if (n < 31) {
        psp_return();
        return;
    }
    for (uint32_t j = 0; players_below(j); ++j) {
        for (uint32_t k = 0; k < 7; ++k) {
            static const uint32_t ret[] = {0x60EF8};
            Sites cs{0x60EE4, ret, 1};
            // A row's seven cell words take 28 bytes, so cell 2 of row 1 is 28 + 8 = 36 bytes into
            // ROW_CELLS. The tally step uses the same layout.
            const uint32_t field = ROW_CELLS + 28 * j + 4 * k;
            if (create(cs, s, field, 19, 1966 + 8 * j, 0x000B)) return;
            const uint32_t o = psp_read32(s + field);
            // The range 0 to 64 is that of the digit 0, so a new row reads as seven zeros, in line
            // with the value cleared below.
            frames(o, 0, 64);
            psp_write16(o + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
        }
        psp_write32(s + SLOT_VALUES + 4 * j, 0);
    }
    psp_set_args6(s + STEP, 0, PLACE);
    psp_call_addr_at(inlined::STEP2_SET, 0x60F7C);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

// Step 4: pins the objects to the banner's anchors while it plays; at its
// end the row set-up, and the tally step.
void psp_func_00060FAC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    r[PSP_SP] -= 16;
    const uint32_t buf = r[PSP_SP];
    Sites site{0x60FAC};
    const uint32_t b = psp_read32(s + BUNDLE), banner = psp_read32(s + BANNER);
    // Each pair is a screen field and the number of the banner part that carries its object.
    const uint32_t fixed[][2] = {{ROUND_COUNT_OBJ, 18}, {PICTURE, 17}, {ROUND_MARK, 16}, {ROUND_TITLE, 15}};
    for (const auto& f : fixed) {
        psp_set_args6(b, banner, f[1], 0);
        if (site.call(gfx_display::FIND_CHILD_BY_PART)) return;
        pin(psp_read32(s + f[0]), psp_v0(), 0, 0);
    }
    for (uint32_t i = 0; players_below(i); ++i) {
        psp_set_args6(b, banner, 11 + i, 0);
        if (site.call(gfx_display::FIND_CHILD_BY_PART)) return;
        const uint32_t q = psp_v0(), row = psp_read32(s + ROW_OBJ + 4 * i);
        pin(row, q, 0, 0);
        const int32_t x = s16at(row + gfx_display::display_object::PLACE),
                      y = s16at(row + gfx_display::display_object::PLACE_Y);
        for (uint32_t k = 0; k < 7; ++k) {
            const uint32_t c = psp_read32(s + ROW_CELLS + 28 * i + 4 * k);
            // pin has hidden the row by its y alone, so positions worked out from the row would
            // mean nothing; the cells are hidden in the same way instead.
            if (q == 0) {
                psp_write16(c + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
                continue;
            }
            // The cells stand 10 units apart, starting 44 right of and 34 below the row's place.
            // For a row at (100, 50), cell 6 goes to (204, 84).
            psp_write16(c + gfx_display::display_object::PLACE, (uint32_t)(x + 44 + 10 * (int32_t)k));
            psp_write16(c + gfx_display::display_object::PLACE_Y, (uint32_t)(y + 34));
        }
    }
    psp_set_args6(b);
    if (site.call(gfx_bundles::UPDATE)) return;
    // While the banner plays, the step value stays the same and the objects are pinned again on
    // the next update. The stack must be given back on this path too.
    if (s32at(banner + gfx_display::display_object::POS) < s32at(banner + gfx_display::display_object::END)) {
        r[PSP_SP] += 16;
        psp_return_to(ra);
        return;
    }
    if (select_anim(site, b, banner, 0x381, buf)) return;
    // BASE_COPY follows the banner into the range of 0x381, again from the values left in buf.
    psp_set_args6(b, psp_read32(s + BASE_COPY), psp_s16(psp_read16(buf)), psp_s16(psp_read16(buf + 2)));
    if (site.call(gfx_display::SET_FRAME_RANGE)) return;
    for (uint32_t i = 0; players_below(i); ++i) {
        const uint32_t row = psp_read32(s + ROW_OBJ + 4 * i),
                       label = s + NAME_LABELS + ui_dialogs::text_placement::SIZE * i;
        const int32_t x = s16at(row + gfx_display::display_object::PLACE),
                      y = s16at(row + gfx_display::display_object::PLACE_Y);
        psp_write_f32(label + ui_dialogs::text_placement::POSITION, (float)(x + 16));
        psp_write_f32(label + ui_dialogs::text_placement::POSITION_Y, (float)(y + 4));
        psp_write_f32(label + ui_dialogs::text_placement::POSITION_Z, 0.0f);
        // The position must be in the label before this call, which places the text as well as
        // choosing whose name it is.
        if (draw_name_label(site, label, i)) return;
        if (create(site, s, CHART_TAG + 4 * i, 20 + i, 1984, 0x100B)) return;
        const uint32_t tag = psp_read32(s + CHART_TAG + 4 * i);
        // The tag waits at x = 20 on y = 236, the height the tally step gives to a value of 0.
        psp_write16(tag + gfx_display::display_object::PLACE, 20);
        psp_write16(tag + gfx_display::display_object::PLACE_Y, 236);
        // The ranking starts in player order: each player holds the rank of their own index, that
        // rank's y is the row's present y, and no slide is pending.
        psp_write32(s + SHOWN_RANK + 4 * i, i);
        psp_write32(s + RANK_Y + 4 * i, (uint32_t)y);
        psp_write32(s + SLIDE_LEFT + 4 * i, 0);
        psp_write_f32(s + SLIDE_STEP + 4 * i, 0.0f);
    }
    // The tally step begins with these three at zero: a full wait before the first tick, then
    // round 0 and column 0.
    psp_write32(s + FRAME_COUNT, 0);
    psp_write32(s + ROUND_INDEX, 0);
    psp_write32(s + STEP_INDEX, 0);
    if (set_step(site, s, TALLY_STEP)) return;
    r[PSP_SP] += 16;
    psp_return_to(ra);
}
