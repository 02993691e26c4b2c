// The actions that the sides fire at each other: the pool of 48 records, the
// small lookups, the action update with its random slot action, the chooser
// with the pending event code, and the list walk and removal.
//
// A side outside 0..3 (peer bytes reach the chooser through a reflect) is
// refused before it indexes a table: the chooser takes no record for it, the
// update frees the record it was handed and reports it used up.
#include "guest/play/flow_b/flow_b.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"

namespace {

// Fired actions travel as fixed-size records. The chooser takes one from the controller's pool,
// fills it, and either sends it over the link (play state 1) or hands it to the update of the
// target side. The update carries out commands, mirrors, splits or replaces the record, and
// appends what remains to that side's linked list, where the walk counts it down and the removal
// returns it to the pool. A record has one owner at a time, and whoever receives it must list it
// or free it. Chooser and update call each other for mirrored actions, so both must stand being
// re-entered.
constexpr uint32_t kChooserFrame = 48; // ra at +40

// Accepts 0 to 3 and reports anything else through fb_guard, so a refused side is noted once for
// each failed check. Callers pass sign-extended values, so -1 is refused as well.
bool side_ok(int32_t side) {
    if (side >= 0 && side <= 3) return true;
    fb_guard(FB_GUARD_SIDE, "a side outside 0..3");
    return false;
}

uint32_t drawing(uint32_t ctrl) { return fb_word(ctrl, play_controller::play_controller::RENDERER); }

// The mask words and the wide flag of an id into a record.
bool id_fields(uint32_t ctrl, uint32_t rec, uint32_t id, uint32_t fn, uint32_t site) {
    psp_set_args(drawing(ctrl), id);
    // Returns false when a call cut the routine short, the opposite sense to duration and
    // free_record below, where true means the caller must return. It uses three call positions,
    // site to site + 2, so callers must leave that gap.
    if (psp_call_site(play_draw::OPTION_IS_HIGH, fn, site)) return false;
    psp_write16(rec + PA_FLAG, (uint16_t)psp_v0());
    psp_set_args(drawing(ctrl), id, 0);
    if (psp_call_site(play_draw::OPTION_VALUE, fn, site + 1)) return false;
    psp_write32(rec + PA_MASK0, psp_v0());
    psp_set_args(drawing(ctrl), id, 1);
    if (psp_call_site(play_draw::OPTION_VALUE, fn, site + 2)) return false;
    psp_write32(rec + PA_MASK1, psp_v0());
    return true;
}

// duration(side, id) into v0.
bool duration(uint32_t ctrl, uint32_t side, uint32_t id, uint32_t fn, uint32_t site) {
    psp_set_args(ctrl, side, id);
    // The helper only reports whether to stop; the duration itself waits in v0 and must be read
    // before the next call.
    return psp_call_fn_site(psp_func_0007FE1C, fn, site);
}

bool free_record(uint32_t ctrl, uint32_t rec, uint32_t fn, uint32_t site) {
    psp_set_args(ctrl, rec);
    return psp_call_fn_site(psp_func_0007FFAC, fn, site);
}

} // namespace

void psp_func_0007FF04() { psp_return(); }
void psp_func_0007FF0C() { psp_return(); }

// Allocation: the first free record of the pool, 0 when all 48 are taken.
void psp_func_0007FF14() {
    constexpr uint32_t kFn = 0x0007FF14;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    if (psp_call_fn_site(psp_func_0007FF04, kFn, 1)) return;
    // Scans from the start each time, so the lowest free record is reused first. Only the used
    // mark is set here; a record that came back through psp_func_0007FFAC has all its other fields
    // at zero.
    for (uint32_t k = 0; k < FB_ACTION_COUNT; ++k) {
        const uint32_t rec = ctrl + FB_ACTIONS + FB_ACTION_SIZE * k;
        if (psp_read16(rec + PA_USED) == 0) {
            psp_write16(rec + PA_USED, 1);
            psp_cpu.gpr[PSP_V0] = rec;
            psp_return_to(ra);
            return;
        }
        psp_preempt_check();
    }
    if (psp_call_fn_site(psp_func_0007FF0C, kFn, 2)) return;
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_0007FFAC() {
    constexpr uint32_t kFn = 0x0007FFAC;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], rec = psp_cpu.gpr[PSP_A1];
    if (psp_call_fn_site(psp_func_0007FF04, kFn, 1)) return;
    // Zeroing the whole record also clears its used mark, and that is what makes it free. It wipes
    // the list links too, so a caller that still needs them must read them first.
    psp_set_args(rec, 0, FB_ACTION_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 2)) return;
    if (psp_call_fn_site(psp_func_0007FF0C, kFn, 3)) return;
    psp_return_to(ra);
}

// Action table lookup: the value of the first of the 60 pairs with the key.
void psp_func_0007FF74() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    const int16_t key = (int16_t)psp_cpu.gpr[PSP_A1];
    const uint32_t table = fb_word(ctrl, FB_ACTION_TABLE);
    uint32_t v = 0;
    for (uint32_t k = 0; k < 60; ++k) {
        // Pairs are four bytes, key first and value at + 2, both signed 16-bit: pair 5 has its key
        // at + 20 and its value at + 22. A missing key gives 0, which looks the same as a stored
        // 0.
        if ((int16_t)psp_read16(table + 4 * k) == key) { v = psp_s16(psp_read16(table + 4 * k + 2)); break; }
        psp_preempt_check();
    }
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

// Slot action id of a side.
void psp_func_0007FDCC() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    const int32_t side = (int16_t)psp_cpu.gpr[PSP_A1], slot = (int16_t)psp_cpu.gpr[PSP_A2];
    uint32_t v = 0;
    if (side == 0) {
        // Side 0 keeps its slot ids in the setup record, the other sides in a shared table. Only
        // the side is checked; the slot is used as given, and the callers here pass 0 or 1.
        v = psp_s16(psp_read16(fb_word(ctrl, play_controller::play_controller::SETUP) +
                               play_context::play_config_record::SLOT_IDS + 2 * (uint32_t)slot));
    } else if (side_ok(side)) {
        // Three halfwords per side: side 2, slot 1 is read at 6 x 2 + 2 x 1 = 14 bytes into the
        // table. A refused side returns id 0.
        v = psp_s16(psp_read16(FB_SLOT_IDS + 6 * (uint32_t)side + 2 * (uint32_t)slot));
    }
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

// Duration of an action from the level of its id.
void psp_func_0007FE1C() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    const int32_t side = (int16_t)psp_cpu.gpr[PSP_A1], id = (int16_t)psp_cpu.gpr[PSP_A2];
    // Level 50 stands in for a side whose levels are not looked up, and gives 100 percent, so
    // 13440. Side 0, and any side in play state 1, reads a signed level byte for the id instead.
    int32_t level = 50;
    if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 1 || side == 0)
        level = (int8_t)psp_read8(fb_word(ctrl, play_controller::play_controller::PROGRESS) + 0x1950 + (uint32_t)id);
    // Levels outside the bands below keep 120 percent. Level 10 gives 13440 x 50 / 100 = 6720,
    // level 30 gives 9408, level 70 gives 14784 and level 80 gives 16128, all within a signed
    // halfword.
    int32_t pct = 120;
    if (level >= 0 && level <= 19) pct = 50;
    else if (level >= 21 && level <= 38) pct = 70;
    else if (level >= 41 && level <= 58) pct = 100;
    else if (level >= 61 && level <= 78) pct = 110;
    psp_cpu.gpr[PSP_V0] = psp_s16((uint32_t)psp_quot(13440 * pct, 100));
    psp_return();
}

// Action update: commands, reflect, the split of a double action, id 89, and
// the append to the side's list. v0 = 1 when the record landed.
void psp_func_0007FFE8() {
    constexpr uint32_t kFn = 0x0007FFE8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], rec = r[PSP_A1];
    const int32_t side = (int16_t)r[PSP_A2];
    auto done = [&](uint32_t v) { r[PSP_V0] = v; psp_return_to(ra); };
    // The record is already owned here, so even a refused side has to free it or the pool would
    // lose one of its records.
    if (!side_ok(side)) {
        if (free_record(ctrl, rec, kFn, 1)) return;
        done(0);
        return;
    }
    const uint32_t list = fb_action_list(ctrl, side);
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    int32_t id = fb_s16(rec + PA_ID);
    // Ids from 96 up act on the side's meter at once and are never listed. 96 and 98 go through
    // GAUGE_UPDATE with -1024 and +1024, while 97 and 99 write 0 and 3072 directly. A higher id
    // does nothing but free its record.
    if (id >= 96) {
        const uint32_t meter = psr + play_context::play_state_record::GAUGE + 4 * (uint32_t)side;
        if (id == 96 || id == 98) {
            psp_set_args(fb_word(ctrl, play_controller::play_controller::SCORE), id == 96 ? (uint32_t)-1024 : 1024u,
                         (uint32_t)side, 0);
            if (psp_call_site(play_judge::GAUGE_UPDATE, kFn, 2)) return;
        } else if (id == 97) {
            psp_write32(meter, 0);
        } else if (id == 99) {
            psp_write32(meter, 3072);
        }
        if (free_record(ctrl, rec, kFn, 3)) return;
        done(0);
        return;
    }
    const uint32_t f1 = psr + FBS_REFLECT1 + (uint32_t)side, f2 = psr + FBS_REFLECT2 + (uint32_t)side;
    if (psp_read8(f1) != 0 || psp_read8(f2) != 0) {
        // Source and target trade places: an action fired by side 2 at side 0 goes back out with
        // source 0 and target 2.
        const uint32_t from = psp_s16((int8_t)psp_read8(rec + PA_TARGET)), to = psp_s16((int8_t)psp_read8(rec + PA_SOURCE));
        if (id != 90) {
            if (duration(ctrl, (uint32_t)side, (uint32_t)id, kFn, 4)) return;
            if (psp_call_fn_site(psp_func_00080560, kFn, 5, {ctrl, (uint32_t)id, psp_v0(), from, to, 0, 0})) return;
        } else {
            uint32_t p[2];
            // A double action is mirrored as its two parts, so both part ids are needed. Play
            // state 1 takes them from the local setup, the other states from the slots of the side
            // that is mirroring.
            if (psp_read8(psr + PSR_PLAY_STATE) == 1) {
                const uint32_t roster = fb_word(ctrl, play_controller::play_controller::SETUP);
                p[0] = psp_s16(psp_read16(roster + play_context::play_config_record::SLOT_IDS));
                p[1] = psp_s16(psp_read16(roster + play_context::play_config_record::SLOT_IDS + 2));
            } else {
                for (uint32_t s = 0; s < 2; ++s) {
                    psp_set_args(ctrl, from, s);
                    if (psp_call_fn_site(psp_func_0007FDCC, kFn, 6)) return;
                    p[s] = psp_v0();
                }
            }
            for (uint32_t s = 0; s < 2; ++s) {
                // Part ids of 87 and above are not mirrored; the other part still goes out.
                if ((int32_t)p[s] >= 87) continue;
                if (duration(ctrl, (uint32_t)side, p[s], kFn, 7)) return;
                if (psp_call_fn_site(psp_func_00080560, kFn, 8, {ctrl, p[s], psp_v0(), from, to, 0, 0})) return;
            }
        }
        // The first kind of reflect is used up by one action but does not stop it: the record goes
        // on below and still lands on this side. The second kind frees the record, so the action
        // only goes back.
        if (psp_read8(f1) != 0) {
            if (side == 0) {
                psp_set_args(drawing(ctrl));
                if (psp_call_site(play_draw::CHARACTER_A_ACTION, kFn, 9)) return;
            }
            psp_write8(f1, 0);
        }
        if (psp_read8(f2) != 0) {
            if (side == 0) {
                psp_set_args(drawing(ctrl));
                if (psp_call_site(play_draw::CHARACTER_B_ACTION, kFn, 10)) return;
            }
            psp_write8(f2, 0);
            if (free_record(ctrl, rec, kFn, 11)) return;
            done(0);
            return;
        }
        id = fb_s16(rec + PA_ID);
    }
    if (id == 90) {
        psp_set_args(ctrl);
        // If the pool is full the second part is dropped and the first carries on alone.
        if (psp_call_fn_site(psp_func_0007FF14, kFn, 12)) return;
        const uint32_t n = psp_v0();
        if (n != 0) {
            psp_write8(n + PA_SOURCE, psp_read8(rec + PA_SOURCE));
            psp_write8(n + PA_TARGET, psp_read8(rec + PA_TARGET));
            const uint32_t second = psp_s16(psp_read16(rec + PA_SECOND_ID));
            psp_write16(n + PA_ID, (uint16_t)second);
            psp_write16(n + PA_TIME, psp_read16(rec + PA_SECOND_TIME));
            psp_write16(n + PA_VALUE, psp_read16(rec + PA_SECOND_VALUE));
            if (!id_fields(ctrl, n, second, kFn, 13)) return;
            psp_set_args(ctrl, n, (uint32_t)side);
            // The second part passes through this same routine before the first is appended, so it
            // stands ahead of the first in the list. It is also open to the id 89 replacement.
            if (psp_call_fn_site(psp_func_0007FFE8, kFn, 16)) return;
        }
        // Changing the id is enough: for id 90 the chooser filled time, value, flag and masks from
        // the first part.
        psp_write16(rec + PA_ID, psp_read16(rec + PA_FIRST_ID));
        id = fb_s16(rec + PA_ID);
    }
    if (id == 89) {
        if (side != 0) {
            // With both masks at zero the record overlaps nothing, so the list walk never holds it
            // back and it holds back no other. Its time and value stay as they came.
            psp_write16(rec + PA_ID, 37);
            psp_write16(rec + PA_FLAG, 0);
            psp_write32(rec + PA_MASK0, 0);
            psp_write32(rec + PA_MASK1, 0);
        } else {
            // The random slot action: one of side 0's slot ids that is none
            // of the special ones.
            const uint32_t roster = fb_word(ctrl, play_controller::play_controller::SETUP);
            // Ids that pass are packed to the front: slots 12, 87, 30 give candidates 12 and 30
            // with a count of 2. With none left the record is freed, as count - 1 would wrap below
            // zero.
            uint32_t cand[3], count = 0;
            for (uint32_t s = 0; s < 3; ++s) {
                const int32_t v = fb_s16(roster + play_context::play_config_record::SLOT_IDS + 2 * s);
                if (v == 87 || v == 88 || v == 89 || v == 90 || v == 91 || v == 94) continue;
                cand[count++] = (uint32_t)v;
            }
            if (count == 0) {
                if (free_record(ctrl, rec, kFn, 17)) return;
                done(0);
                return;
            }
            psp_set_args(sys::globals::RANDOM, 0, count - 1);
            if (psp_call_site(sys::RANDOM_RANGE, kFn, 18)) return;
            // A draw outside the candidates falls back to the first, so the index stays inside
            // what was filled.
            const uint32_t pick = cand[psp_v0() < count ? psp_v0() : 0];
            psp_write16(rec + PA_ID, (uint16_t)pick);
            if (duration(ctrl, 0, pick, kFn, 19)) return;
            psp_write16(rec + PA_TIME, (uint16_t)psp_v0());
            if (!id_fields(ctrl, rec, pick, kFn, 20)) return;
        }
    }
    // Appends at the tail, so the list runs from oldest to newest; the walk depends on this, as
    // earlier records claim their masks first. A zero AL_FIRST alone marks the list as empty.
    psp_write32(rec + PA_NEXT, 0);
    const uint32_t last = psp_read32(list + AL_LAST);
    if (psp_read32(list + AL_FIRST) == 0) {
        psp_write32(list + AL_FIRST, rec);
        psp_write32(list + AL_LAST, rec);
        psp_write32(rec + PA_PREV, 0);
    } else {
        psp_write32(rec + PA_PREV, last);
        psp_write32(last + PA_NEXT, rec);
        psp_write32(list + AL_LAST, rec);
    }
    psp_write16(list + AL_COUNT, (uint16_t)(psp_read16(list + AL_COUNT) + 1));
    done(1);
}

// Raises the pending event code of a side's event slot.
void psp_func_00080528() {
    const int32_t side = (int8_t)psp_cpu.gpr[PSP_A1];
    const int32_t code = (int16_t)psp_cpu.gpr[PSP_A2];
    if (side_ok(side)) {
        const uint32_t slot = FB_EVENT_SLOTS + 8 * (uint32_t)side;
        // The code only rises: a pending 6 survives a new 4, while a pending 2 becomes 4. Slots
        // are 8 bytes apart, and the code is the first byte.
        if (code > (int32_t)psp_read8(slot)) psp_write8(slot, (uint8_t)code);
    }
    psp_return();
}

// Action chooser: side `source` fires action `id` at side `target`.
void psp_func_00080560() {
    constexpr uint32_t kFn = 0x00080560;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const int32_t id = (int16_t)r[PSP_A1], time = (int16_t)r[PSP_A2];
    const int32_t source = (int16_t)r[PSP_A3], target = (int16_t)r[PSP_T0];
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    const uint8_t mode = psp_read8(psr + PSR_PLAY_STATE);
    // Each finished path must leave through here, because sp was lowered by 48 on entry. The
    // result is 0, or -1 when the pool had no record.
    auto leave = [&](uint32_t v) {
        r[PSP_SP] += kChooserFrame;
        r[PSP_V0] = v;
        psp_return_to(ra);
    };
    r[PSP_SP] -= kChooserFrame;
    psp_write32(r[PSP_SP] + 40, ra);
    if (id == 87 || id == 88) {
        const uint32_t show = id == 87 ? play_draw::CHARACTER_A_REST : play_draw::CHARACTER_B_REST;
        // Ids 87 and 88 raise a reflect flag for the firing side and take no record. The update
        // clears the flag when the next action below 96 reaches that side. Play state 1 has only
        // the local side's flag here, so it uses index 0 whatever the source.
        const uint32_t flags = psr + (id == 87 ? FBS_REFLECT1 : FBS_REFLECT2);
        if (mode != 1 && !side_ok(source)) { leave(0); return; }
        if (mode == 1 || source == 0) {
            psp_set_args(drawing(ctrl));
            if (psp_call_site(show, kFn, 1)) return;
        }
        psp_write8(flags + (mode == 1 ? 0u : (uint32_t)source), 1);
        leave(0);
        return;
    }
    // The source indexes the event slots in every state. In play state 1 the target is only a
    // player number for the link, so its range is left unchecked there.
    if (!side_ok(source) || (mode != 1 && !side_ok(target))) { leave(0); return; }
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007FF14, kFn, 2)) return;
    const uint32_t rec = psp_v0();
    if (rec == 0) { leave((uint32_t)-1); return; }
    psp_write8(rec + PA_SOURCE, (uint8_t)source);
    psp_write8(rec + PA_TARGET, (uint8_t)target);
    // Fields of an id: its id, time, value, wide flag and masks.
    auto fill = [&](uint32_t at, uint32_t x, bool with_masks, uint32_t site) -> bool {
        // Writes the value at the given offset and, if asked, the flag and masks. The id and time
        // are the caller's to write. It may use up to four call positions, site to site + 3.
        psp_set_args(ctrl, x);
        if (psp_call_fn_site(psp_func_0007FF74, kFn, site)) return false;
        psp_write16(rec + at, (uint16_t)psp_v0());
        if (with_masks && !id_fields(ctrl, rec, x, kFn, site + 1)) return false;
        return true;
    };
    if (id == 90) {
        uint32_t a, b;
        // In play state 2 the other sides use their own slot ids; otherwise both parts come from
        // the local setup.
        if (mode == 2 && source != 0) {
            psp_set_args(ctrl, (uint32_t)source, 0);
            if (psp_call_fn_site(psp_func_0007FDCC, kFn, 3)) return;
            a = psp_v0();
            psp_set_args(ctrl, (uint32_t)source, 1);
            if (psp_call_fn_site(psp_func_0007FDCC, kFn, 4)) return;
            b = psp_v0();
        } else {
            const uint32_t roster = fb_word(ctrl, play_controller::play_controller::SETUP);
            a = psp_s16(psp_read16(roster + play_context::play_config_record::SLOT_IDS));
            b = psp_s16(psp_read16(roster + play_context::play_config_record::SLOT_IDS + 2));
        }
        psp_write16(rec + PA_ID, 90);
        psp_write16(rec + PA_FIRST_ID, (uint16_t)a);
        psp_write16(rec + PA_SECOND_ID, (uint16_t)b);
        // The time passed in is not used for ids 90 and 91; durations are worked out from the ids
        // the action turns into.
        if (duration(ctrl, (uint32_t)source, a, kFn, 5)) return;
        psp_write16(rec + PA_TIME, (uint16_t)psp_v0());
        if (duration(ctrl, (uint32_t)source, b, kFn, 6)) return;
        psp_write16(rec + PA_SECOND_TIME, (uint16_t)psp_v0());
        if (!fill(PA_VALUE, a, false, 7)) return;
        if (!fill(PA_SECOND_VALUE, b, false, 8)) return;
        // Flag and masks describe the first part only; the update fetches those of the second when
        // it splits the record.
        if (!id_fields(ctrl, rec, a, kFn, 9)) return;
    } else if (id == 91) {
        // Id 91 has an effect only in play state 1, so elsewhere the record just taken goes
        // straight back.
        if (mode != 1) {
            if (free_record(ctrl, rec, kFn, 12)) return;
            leave(0);
            return;
        }
        psp_set_args(sys::globals::RANDOM, 0, 99);
        if (psp_call_site(sys::RANDOM_RANGE, kFn, 13)) return;
        // A draw below 20 out of 0 to 99 turns the action into one of the commands 96 to 99, fired
        // at every participant but the local one.
        if ((int32_t)psp_v0() < 20) {
            psp_set_args(sys::globals::RANDOM, 96, 99);
            if (psp_call_site(sys::RANDOM_RANGE, kFn, 14)) return;
            const uint32_t n = psp_v0();
            for (int32_t i = 0; i < (int32_t)psp_read32(fb_context() + FBC_PARTICIPANTS); ++i) {
                const uint32_t own = psp_read32(fb_context() + FBC_LOCAL);
                if ((uint32_t)i != own) {
                    // Each nested call takes, sends and frees a record of its own and raises the
                    // event code itself. That is why the outer record is freed unused and this
                    // path leaves early.
                    psp_set_arg_list({ctrl, n, 10, psp_s16(own), psp_s16((uint32_t)i), 0, 0});
                    if (psp_call_fn_site(psp_func_00080560, kFn, 15)) return;
                }
                psp_preempt_check();
            }
            if (free_record(ctrl, rec, kFn, 16)) return;
            leave(0);
            return;
        }
        // An empty candidate list ends here; otherwise the upper bound m - 1 below would be -1.
        const int32_t m = fb_s16(ctrl + FB_CANDIDATE_COUNT);
        if (m == 0) {
            if (free_record(ctrl, rec, kFn, 17)) return;
            leave(0);
            return;
        }
        psp_set_args(sys::globals::RANDOM, 0, (uint32_t)(m - 1));
        if (psp_call_site(sys::RANDOM_RANGE, kFn, 18)) return;
        const uint32_t p = psp_s16(psp_read16(ctrl + FB_CANDIDATES + 2 * psp_v0()));
        psp_write16(rec + PA_ID, (uint16_t)p);
        if (duration(ctrl, (uint32_t)source, p, kFn, 19)) return;
        psp_write16(rec + PA_TIME, (uint16_t)psp_v0());
        if (!fill(PA_VALUE, p, true, 20)) return;
    } else {
        psp_write16(rec + PA_ID, (uint16_t)id);
        psp_write16(rec + PA_TIME, (uint16_t)time);
        if (!fill(PA_VALUE, (uint32_t)id, true, 24)) return;
    }
    if (mode == 1) {
        // Sends 28 bytes of the record, starting at its first mask word. The local copy is then
        // freed, as nothing here lists it; in the other states the update takes over the record
        // instead.
        psp_set_arg_list(
            {psp_read32(play_scene::globals::SUBOBJECT_SLOT_12), (uint32_t)target, 6, rec + PA_MASK0, 28, 0, 0});
        if (psp_call_site(play_aux::LINK_SEND_TO_PLAYER, kFn, 28)) return;
        if (free_record(ctrl, rec, kFn, 29)) return;
    } else {
        psp_set_args(ctrl, rec, (uint32_t)target);
        if (psp_call_fn_site(psp_func_0007FFE8, kFn, 30)) return;
    }
    psp_set_args(ctrl, (uint32_t)source, 4);
    if (psp_call_fn_site(psp_func_00080528, kFn, 31)) return;
    leave(0);
}

// Removal of a record from a list; the record goes back to the pool.
void psp_func_00080A5C() {
    constexpr uint32_t kFn = 0x00080A5C;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    const uint32_t list = psp_cpu.gpr[PSP_A1], rec = psp_cpu.gpr[PSP_A2];
    // Both links are read before anything changes, because freeing the record zeroes them.
    const uint32_t p = psp_read32(rec + PA_PREV), n = psp_read32(rec + PA_NEXT);
    // No neighbours means the record is the only one, so both ends are cleared. The record must
    // really be in this list: a loose one with zero links would empty it.
    if (p == 0 && n == 0) {
        psp_write32(list + AL_FIRST, 0);
        psp_write32(list + AL_LAST, 0);
    } else {
        // Taking B out of A, B, C points A's next at C and C's previous at A. At either end the
        // list's own first or last word moves in place of the missing neighbour.
        if (p == 0) psp_write32(list + AL_FIRST, n);
        if (n == 0) psp_write32(list + AL_LAST, p);
        if (n != 0) psp_write32(n + PA_PREV, p);
        if (p != 0) psp_write32(p + PA_NEXT, n);
    }
    if (free_record(ctrl, rec, kFn, 1)) return;
    psp_write16(list + AL_COUNT, (uint16_t)(psp_read16(list + AL_COUNT) - 1));
    psp_return_to(ra);
}

// List walk of a computer side: count down what may run, rebuild the masks
// and the value sum, remove what has run out.
void psp_func_00080B04() {
    constexpr uint32_t kFn = 0x00080B04;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0], b = psp_cpu.gpr[PSP_A1];
    // Masks and sum are rebuilt from zero on each walk, so a record that has run out stops
    // counting without being subtracted.
    psp_write32(b + OB_MASK0, 0);
    psp_write32(b + OB_MASK1, 0);
    psp_write16(b + OB_SUM, 0);
    uint32_t rec = psp_read32(b + OB_LIST + AL_FIRST);
    while (rec != 0) {
        // Must be read before the removal below, which zeroes the record and its link with it.
        const uint32_t next = psp_read32(rec + PA_NEXT);
        int32_t t = fb_s16(rec + PA_TIME);
        // A record runs only if no earlier running record holds one of its mask bits; otherwise
        // its time stands still. Two records with mask 1, times 10 and 20 and a step of 4: the
        // first goes 6, 2, -2 while the second waits at 20.
        if ((psp_read32(b + OB_MASK0) & psp_read32(rec + PA_MASK0)) == 0 &&
            (psp_read32(b + OB_MASK1) & psp_read32(rec + PA_MASK1)) == 0) {
            const uint32_t step = psp_read32(fb_word(ctrl, play_controller::play_controller::PROGRESS) + 8);
            psp_write16(rec + PA_TIME, (uint16_t)((uint32_t)t - step));
            t = fb_s16(rec + PA_TIME);
            // Only a record with time left claims its bits. In the example, the first claims
            // nothing in the walk where it reaches -2, so the second already drops to 16 in that
            // same walk.
            if (t > 0) {
                psp_write32(b + OB_MASK0, psp_read32(b + OB_MASK0) | psp_read32(rec + PA_MASK0));
                psp_write32(b + OB_MASK1, psp_read32(b + OB_MASK1) | psp_read32(rec + PA_MASK1));
                psp_write16(b + OB_SUM, (uint16_t)(psp_read16(b + OB_SUM) + psp_read16(rec + PA_VALUE)));
            }
        }
        // Outside the mask test, so a record that arrives with no time left is removed even while
        // its bits are held by another.
        if (t <= 0) {
            psp_set_args(ctrl, b + OB_LIST, rec);
            if (psp_call_fn_site(psp_func_00080A5C, kFn, 1)) return;
        }
        rec = next;
        psp_preempt_check();
    }
    psp_return_to(ra);
}
