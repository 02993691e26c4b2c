// The linked field's two per-frame link duties: the failure check, which
// ends the field with a network message when the link has failed, and
// otherwise mirrors the other players' presence, positions and animation
// selections from the link roster into the scene; and the broadcast of all
// four actors to the other consoles in one type-4 message.
#include "guest/multiplayer/scene/linked.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/ui/dialogs/exports.h"

using namespace linked;

namespace {

// For each of the two bodies, the start address and the head of its slot loop. The start also
// serves as owner of the body's call sites.
constexpr uint32_t kWatch = 0x24B20, kWatchLoop = 0x24D08, kCast = 0x24FDC, kCastLoop = 0x25024;

// Puts the scene into the link-lost state and, if asked, opens a notice with the given text
// number. With a dialog it uses site and site + 1, which is why the calls below are numbered 2, 4,
// 5 and 7. True means the caller must return at once.
bool lost(bool dialog, uint32_t text, uint32_t site) {
    psp_set_args(psp_cpu.gpr[PSP_S0], 0, SCENE_LINK_LOST);
    if (psp_call_site(inlined::STEP5_SET, kWatch, site)) return true;
    if (!dialog) return false;
    psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG, text);
    return psp_call_site(ui_dialogs::NOTICE_BY_NUMBER, kWatch, site + 1);
}

} // namespace

// failure check and peer slot watch (a0 scene); the slot loop keeps the
// scene in s0 and the slot in s1.
void psp_body_00024B20(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // An entry at the loop head skips the link checks as well as the frame set-up, so a resumed
    // pass does not judge the link again.
    if (entry == kWatch) {
        psp_frame_enter(WATCH_FRAME, 2, WATCH_S0, WATCH_RA);
        r[PSP_S0] = r[PSP_A0];
        // Read once and compared with three values that end the field. With any other job the
        // function goes on to the time-out test and the slot loop.
        const uint32_t job = psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
        if (job == multiplayer_adhoc::adhoc_link::JOB_FAILED) {
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            // Only this case leaves the group itself, and it does so before the scene changes
            // state.
            if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, kWatch, 1)) return;
            if (lost(true, 0, 2)) return;
            psp_frame_leave(WATCH_FRAME, 2, WATCH_S0, WATCH_RA);
            psp_return();
            return;
        }
        if (job == multiplayer_adhoc::adhoc_link::JOB_ERROR_WAIT) {
            // The state changes without a notice here, so just one site number is used.
            if (lost(false, 0, 4)) return;
            psp_frame_leave(WATCH_FRAME, 2, WATCH_S0, WATCH_RA);
            psp_return();
            return;
        }
        if (job == multiplayer_adhoc::adhoc_link::JOB_IDLE) {
            // Shows the same text number as a timed-out local slot does further down.
            if (lost(true, 1, 5)) return;
            psp_frame_leave(WATCH_FRAME, 2, WATCH_S0, WATCH_RA);
            psp_return();
            return;
        }
        const uint32_t local = psp_read32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT);
        // The slot indexes four peer records, so a larger value would read past them. The
        // comparison is unsigned, so a stored -1 is caught too. The slot loop still runs
        // afterwards.
        if (local > 3) {
            linked_refuse(R_LINK_SLOT, "link's own slot outside 0..3, time-out not read");
        } else if (psp_read32(multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::SIZE * local) ==
                   multiplayer_adhoc::peer_record::STATE_TIMED_OUT) {
            if (lost(true, 1, 7)) return;
            psp_frame_leave(WATCH_FRAME, 2, WATCH_S0, WATCH_RA);
            psp_return();
            return;
        }
        r[PSP_S1] = 0;
    }
    while (r[PSP_S1] < 4) {
        const uint32_t i = r[PSP_S1], s = r[PSP_S0];
        const uint32_t pm = psp_read32(s + SC_PROGRESS);
        // The local player is skipped, so the link never overwrites its placement here. The slot
        // number comes from the scene's own roster, not from LINK_LOCAL_SLOT.
        if (psp_read8(pm + scenes::link_roster::OWN_SLOT) != i) {
            const uint32_t e = pm + scenes::link_roster::ENTRIES + scenes::link_roster::ENTRY_SIZE * i;
            const uint32_t present = psp_read8(e + scenes::link_roster_entry::PRESENT);
            // Any other presence value leaves the slot's roster entry, placement and actor
            // untouched.
            if (present == 0 || present == scenes::link_roster_entry::PRESENT_SHOWN) {
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, i);
                if (psp_call_site(multiplayer_adhoc::PEER_STATE, kWatch, 9)) return;
                const uint32_t peer = psp_v0();
                // The scene, slot and roster pointer are fetched again after the call, while
                // present keeps the value read before it.
                const uint32_t s2 = r[PSP_S0], j = r[PSP_S1];
                const uint32_t e2 = psp_read32(s2 + SC_PROGRESS) + scenes::link_roster::ENTRIES +
                    scenes::link_roster::ENTRY_SIZE * j;
                const uint32_t p = placement(s2, j);
                if (present == 0) {
                    // Appearing needs peer state 2 exactly. The start position goes into the
                    // roster first and from there into the placement, so both agree; from the next
                    // pass on, the placement follows whatever the roster holds.
                    if (peer == 2) {
                        psp_write16(e2 + scenes::link_roster_entry::X, SHOWN_X);
                        psp_write16(e2 + scenes::link_roster_entry::Y, SHOWN_Y);
                        psp_write16(p + PL_X, psp_read16(e2 + scenes::link_roster_entry::X));
                        psp_write16(p + PL_Y, psp_read16(e2 + scenes::link_roster_entry::Y));
                        psp_write8(e2 + scenes::link_roster_entry::PRESENT, scenes::link_roster_entry::PRESENT_SHOWN);
                    } else {
                        // Repeated on each pass while the player is absent; the roster entry
                        // itself is left alone.
                        psp_write16(p + PL_X, HIDDEN_X);
                        psp_write16(p + PL_Y, HIDDEN_Y);
                    }
                } else if (peer == 0) {
                    // Only the presence mark is cleared now. The placement moves to the hidden
                    // position on the next pass, through the branch above, unless the peer is back
                    // in state 2 by then.
                    psp_write8(e2 + scenes::link_roster_entry::PRESENT, 0);
                } else {
                    // Staying visible needs only a non-zero peer state. State 1, for example,
                    // keeps a shown player on screen but does not bring in an absent one.
                    psp_write16(p + PL_X, psp_read16(e2 + scenes::link_roster_entry::X));
                    psp_write16(p + PL_Y, psp_read16(e2 + scenes::link_roster_entry::Y));
                    // Sign-extended so that a negative selection, such as 0xFFFF read as -1, means
                    // no change of pose.
                    const uint32_t sel = psp_s16(psp_read16(e2 + scenes::link_roster_entry::SELECTION));
                    const uint32_t a = s2 + SC_ACTORS + multiplayer_draw::player_actor::SIZE * j;
                    // The pose call is made only when the selection differs from the one shown, so
                    // an unchanged selection does not set the pose again every frame.
                    if ((int32_t)sel >= 0 && sel != psp_read16(a + multiplayer_draw::player_actor::SHOWN)) {
                        psp_set_args(a, sel, CODE_IDLE);
                        if (psp_call_site(multiplayer_draw::ACTOR_SHOW_POSE_ELEMENT, kWatch, 10)) return;
                    }
                }
            }
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(WATCH_FRAME, 2, WATCH_S0, WATCH_RA);
    psp_return();
}

void psp_func_00024B20() { psp_body_00024B20(kWatch); }
// Needs the frame built at kWatch, with the scene in s0 and the slot in s1.
void psp_at_00024D08() { psp_body_00024B20(kWatchLoop); }

// position broadcast (a0 scene): the 68-byte type-4 message in the frame,
// sent to every other present player; the slot loop keeps the scene in s0
// and the slot in s1.
void psp_body_00024FDC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kCast) {
        psp_frame_enter(CAST_FRAME, 2, CAST_S0, CAST_RA);
        r[PSP_S0] = r[PSP_A0];
        // The payload starts 16 bytes into the frame, behind the header space: two zero halfwords,
        // then four 8-byte entries, 36 bytes together.
        const uint32_t pl = r[PSP_SP] + 16;
        psp_write16(pl, 0);
        psp_write16(pl + 2, 0);
        psp_write32(r[PSP_SP] + 8, MSG_ALL_SLOTS);
        r[PSP_S1] = 0;
    }
    while (r[PSP_S1] < 4) {
        const uint32_t i = r[PSP_S1];
        const uint32_t a = r[PSP_S0] + SC_ACTORS + multiplayer_draw::player_actor::SIZE * i;
        // Truncation drops the fraction towards zero, so 100.9 is sent as 100. The message holds
        // the low halfword of the result.
        const uint32_t x = psp_trunc_w_s(psp_read_f32(a + multiplayer_draw::player_actor::POS_X));
        const uint32_t y = psp_trunc_w_s(psp_read_f32(a + multiplayer_draw::player_actor::POS_Y));
        const uint32_t sel = psp_read16(a + multiplayer_draw::player_actor::SHOWN);
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, i);
        if (psp_call_site(multiplayer_adhoc::PEER_STATE, kCast, 1)) return;
        // Each entry holds peer state, x, y and selection as halfwords. Slot 3 lies at sp + 44,
        // from 16 + 4 + 24. Absent slots and the own slot are filled in as well, so an entry's
        // place gives its slot number.
        const uint32_t entry_at = r[PSP_SP] + 16 + 4 + 8 * r[PSP_S1];
        psp_write16(entry_at, psp_v0());
        psp_write16(entry_at + 2, x);
        psp_write16(entry_at + 4, y);
        psp_write16(entry_at + 6, sel);
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    const uint32_t msg = r[PSP_SP], pl = msg + 16;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, msg, pl + ALL_SLOTS_PAYLOAD, pl);
    r[PSP_T0] = ALL_SLOTS_PAYLOAD;
    r[PSP_T1] = MSG_ALL_SLOTS;
    if (psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, kCast, 2)) return;
    // One send addressed to all slots replaces a send per player.
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, LK_ALL_SLOTS, r[PSP_SP], ALL_SLOTS_TOTAL);
    if (psp_call_site(multiplayer_adhoc::LINK_SEND, kCast, 3)) return;
    psp_frame_leave(CAST_FRAME, 2, CAST_S0, CAST_RA);
    psp_return();
}

void psp_func_00024FDC() { psp_body_00024FDC(kCast); }
void psp_at_00025024() { psp_body_00024FDC(kCastLoop); }
