// The gameplay scene's PlayLink member: its construction, init, event update
// with its arms, the start action, and the frame action with the start
// synchronisation, the play-record exchange and the watch on the link.
//
// The init clears the link-end state (+28), which must read 0 when a linked
// play begins. An own player id outside 0..3 copies no own entry.
#include "guest/play/flow_a/flow_a.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <bit>

namespace {

// Runs one player's side of a linked play: it settles a common start, then trades results while
// watching the connection. The init stores the pointers that the other steps read from the
// PlayLink, so it has to come first. The update maps an event number through a guest table to the
// start action or the frame action. The frame action moves the play record's STATE from 0 to 1
// once the start is settled, and from then on counts down to its periodic messages. When a guest
// call unwinds, the code returns at once and leaves the guest stack frame as it stands.
constexpr uint32_t kUpdate = 0x0007E078;
constexpr uint32_t kUpdateFrame = 16; // ra at +0
constexpr uint32_t kFrameAction = 0x0007D9B4;
constexpr uint32_t kActionFrame = 32; // s0 (the PlayLink) at +0, ra at +16
constexpr uint32_t kExchange = 0x0007DCEC;
constexpr uint32_t kExchangeLoad = 0x0007DCE8;

bool is_update_arm(uint32_t a) { return a == 0x7E0A4 || a == 0x7E0AC || a == 0x7E0B8 || a == 0x7E0C0; }

void update_body(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (at) {
        case kUpdate: {
            const uint32_t e = r[PSP_A1];
            r[PSP_SP] -= kUpdateFrame;
            psp_write32(r[PSP_SP], r[PSP_RA]);
            // The compare is unsigned, so a negative event such as -1 (0xFFFFFFFF) also skips the
            // eight-word table and goes straight to the exit arm.
            if (e >= 8) { at = 0x7E0C0; break; }
            const uint32_t target = psp_read32(FA_LINK_EVENT_TABLE + 4 * e);
            // A target outside the four arms is dispatched with this frame still open and ra
            // stored at sp+0.
            if (!is_update_arm(target)) { psp_dispatch(target); return; }
            at = target;
            break;
        }
        case 0x7E0A4:
            psp_call_fn_at(psp_func_0007D984, 0x7E0AC);
            if (psp_cpu.unwind) return;
            at = 0x7E0AC;
            break;
        case 0x7E0B8:
            psp_call_fn_at(psp_func_0007D9B4, 0x7E0C0);
            if (psp_cpu.unwind) return;
            at = 0x7E0C0;
            break;
        default: // 0x7E0AC, 0x7E0C0
            r[PSP_RA] = psp_read32(r[PSP_SP]);
            r[PSP_SP] += kUpdateFrame;
            psp_return();
            return;
        }
    }
}

// Masks keep one bit per slot in the low byte; a higher bit, which `missing` can hold for a slot
// above 7, isn't counted.
uint32_t popcount8(uint32_t v) { return (uint32_t)std::popcount(v & 0xFF); }

// Sends a message of `kind` with five values to every slot; false on unwind.
bool send_all(uint32_t link, uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
              uint32_t site) {
    psp_set_arg_list({psp_read32(link + PL_MESSAGES), kind, a, b, c, d, e});
    return !psp_call_site(play_aux::LINK_SEND_ALL, kFrameAction, site);
}

// The frame action's body. Its exchange entries run from a0 = the
// LinkPlayRecord (and a1 = its link state at 0x7DCEC) with s0 = the PlayLink
// in the frame action's frame.
void action_body(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    enum { kExchangeStep, kReturn } next = kExchangeStep;
    if (at == kFrameAction) {
        psp_frame_enter(kActionFrame, 1, 0, 16);
        const uint32_t link = r[PSP_A0];
        r[PSP_S0] = link;
        const uint32_t rec = psp_read32(link + PL_RECORD);
        const uint32_t progress = psp_read32(link + PL_PROGRESS);
        const uint32_t layer = psp_read32(link + PL_LAYER);
        auto announce = [&](uint32_t site) {
            // The flag goes up before the send and STATE changes after it, so an unwind in the
            // send leaves STATE at 0 and the synchronisation still pending.
            psp_write8(rec + play_aux::play_exchange_record::ANNOUNCE_FLAG, 1);
            if (!send_all(link, 2, 0, 0, 0, 0, 0, site)) return false;
            psp_write16(rec + play_aux::play_exchange_record::STATE, 1);
            return true;
        };
        auto wait_timed_out = [&] {
            // Each call adds the frame's step to PL_WAIT, so the wait grows just on the passes
            // that get as far as asking.
            const uint32_t w = psp_read32(link + PL_WAIT) + psp_read32(progress + 8);
            psp_write32(link + PL_WAIT, w);
            return (int32_t)w >= (int32_t)FA_START_TIMEOUT;
        };
        // STATE 0 means the start is still pending. It is worked on while the phase is 2; in
        // another phase the action returns without the exchange or the link watch.
        if (psp_read16(rec + play_aux::play_exchange_record::STATE) != 0) {
            next = kExchangeStep;
        } else if (psp_read32(psp_read32(link + PL_STATE) + PSR_PHASE) != 2) {
            next = kReturn;
        } else {
            psp_set_args(layer);
            if (psp_call_site(multiplayer_adhoc::DEPARTED_PLAYERS, kFrameAction, 1)) return;
            const uint32_t dropped = psp_v0();
            // Collects a bit per absent player, placed by slot and not by player id so that it can
            // be ORed with the record's masks. The own player is left out, which is why the tests
            // below add 1 to the count.
            uint32_t missing = 0;
            const int32_t own = (int16_t)psp_read16(rec + play_aux::play_exchange_record::OWN_ID);
            for (int32_t i = 0; i < (int32_t)psp_read32(rec + play_aux::play_exchange_record::PLAYERS); ++i) {
                if (i == own) continue;
                psp_set_args(layer, (uint32_t)i);
                if (psp_call_site(multiplayer_adhoc::PLAYER_PRESENT, kFrameAction, 2)) return;
                if (psp_v0() == 0) {
                    psp_set_args(layer, (uint32_t)i);
                    if (psp_call_site(multiplayer_adhoc::SLOT_OF_PLAYER, kFrameAction, 3)) return;
                    missing |= 1u << (psp_v0() & 31);
                }
                psp_preempt_check();
            }
            const int32_t players = (int32_t)psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT);
            // With nobody left to wait for, the play starts without a message: of 4 players, 3
            // departed gives 3 >= 3.
            if ((int32_t)dropped >= players - 1) {
                psp_write16(rec + play_aux::play_exchange_record::STATE, 1);
            } else if ((int16_t)psp_read16(rec + play_aux::play_exchange_record::HOST) == -1) {
                // READY_MASK 0b0010 with missing 0b1100 gives n = 3, and 3 + 1 >= 4 starts a
                // four-player game; the OR counts a slot once even if it is in both masks. Short
                // of that, a results bit or the timeout starts it too, unless the flag is already
                // up.
                const uint32_t n = popcount8(psp_read8(rec + play_aux::play_exchange_record::READY_MASK) | missing);
                if ((int32_t)n + 1 >= players) {
                    if (!announce(4)) return;
                } else if (psp_read8(rec + play_aux::play_exchange_record::ANNOUNCE_FLAG) != 0) {
                } else if (psp_read8(rec + play_aux::play_exchange_record::RESULTS_MASK) != 0) {
                    if (!announce(5)) return;
                } else if (wait_timed_out()) {
                    if (!announce(6)) return;
                }
            } else {
                psp_set_args(layer, (uint32_t)(int32_t)(int16_t)psp_read16(rec + play_aux::play_exchange_record::HOST));
                if (psp_call_site(multiplayer_adhoc::SLOT_PRESENT, kFrameAction, 7)) return;
                if (psp_v0() == 1) {
                    // Message 1 is repeated on each pass until a bit in either mask below moves
                    // STATE on. On timeout this side starts anyway and leaves the group.
                    psp_set_arg_list({psp_read32(link + PL_MESSAGES), 1, 0, 0, 0, 0, 0});
                    if (psp_call_site(play_aux::LINK_SEND_HOST, kFrameAction, 8)) return;
                    if (psp_read8(rec + play_aux::play_exchange_record::ANNOUNCED_MASK) != 0 ||
                        psp_read8(rec + play_aux::play_exchange_record::RESULTS_MASK) != 0) {
                        psp_write16(rec + play_aux::play_exchange_record::STATE, 1);
                    } else if (wait_timed_out()) {
                        psp_write16(rec + play_aux::play_exchange_record::STATE, 1);
                        psp_set_args(layer);
                        if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, kFrameAction, 9)) return;
                    }
                } else {
                    // The host's slot is not present, so this side sends a zeroed message 3 to all
                    // slots itself and makes the announcement once results and missing slots, plus
                    // itself, cover all players.
                    if (!send_all(link, 3, 0, 0, 0, 0, 0, 10)) return;
                    const uint32_t n = popcount8(psp_read8(rec + play_aux::play_exchange_record::RESULTS_MASK) |
                                                 missing);
                    if ((int32_t)n + 1 >= players && !announce(11)) return;
                }
            }
        }
        if (next == kReturn) {
            psp_frame_leave(kActionFrame, 1, 0, 16);
            psp_return();
            return;
        }
        // The exchange runs even if STATE is still 0: the countdowns are then skipped, but the own
        // entry is copied and the link watched.
        r[PSP_A0] = rec;
        at = kExchangeLoad;
    }
    if (at == kExchangeLoad) {
        r[PSP_A1] = (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_A0] + play_aux::play_exchange_record::STATE);
        at = kExchange;
    }
    // The exchange step.
    const uint32_t link = r[PSP_S0], rec = r[PSP_A0];
    const uint32_t q = psp_read32(link + PL_STATE) + play_context::play_state_record::PLAYER_RESULTS;
    const uint32_t step = psp_read32(psp_read32(link + PL_PROGRESS) + 8);
    if (r[PSP_A1] == 1) {
        // The 16-bit result is tested as signed, so stepping past zero counts as expired. With a
        // step of 32, 1920 gives message 3 every 60 passes; COUNT_DOWN starts at 960 and is
        // already reduced in the reload pass, so message 4 follows 29 passes later.
        uint16_t down = (uint16_t)(psp_read16(rec + play_aux::play_exchange_record::RESULT_DOWN) - step);
        psp_write16(rec + play_aux::play_exchange_record::RESULT_DOWN, down);
        if ((int16_t)down <= 0) {
            psp_set_args(psp_read32(link + PL_RENDERER));
            if (psp_call_site(play_draw::COUNT_SIGN, kFrameAction, 12)) return;
            const uint32_t v = psp_v0();
            if (!send_all(link, 3, psp_read32(q + 8), psp_read32(q + 4), psp_read32(q + 0), psp_read32(q + 12), v, 13))
                return;
            psp_write16(rec + play_aux::play_exchange_record::RESULT_DOWN, 1920);
            psp_write16(rec + play_aux::play_exchange_record::COUNT_DOWN, 960);
        }
        if (psp_read16(rec + play_aux::play_exchange_record::COUNT_DOWN) != 0) {
            const uint16_t count = (uint16_t)(psp_read16(rec + play_aux::play_exchange_record::COUNT_DOWN) - step);
            psp_write16(rec + play_aux::play_exchange_record::COUNT_DOWN, count);
            if ((int16_t)count <= 0) {
                // 0 means idle. An overshoot such as 10 - 32 = -22 would be nonzero on the next
                // pass and send message 4 again.
                psp_write16(rec + play_aux::play_exchange_record::COUNT_DOWN, 0);
                auto s16 = [&](uint32_t off) { return (uint32_t)(int32_t)(int16_t)psp_read16(q + off); };
                if (!send_all(link, 4, s16(24), s16(22), s16(20), s16(16), s16(18), 14)) return;
            }
        }
        if ((int16_t)psp_read16(rec + play_aux::play_exchange_record::HOST) == -1 &&
            psp_read8(rec + play_aux::play_exchange_record::ANNOUNCE_FLAG) != 0) {
            // Message 2 is repeated while the masks differ, as with ready 0b0110 and results
            // 0b0010; once they match the flag drops.
            if (psp_read8(rec + play_aux::play_exchange_record::READY_MASK) !=
                psp_read8(rec + play_aux::play_exchange_record::RESULTS_MASK)) {
                if (!send_all(link, 2, 0, 0, 0, 0, 0, 15)) return;
            } else {
                psp_write8(rec + play_aux::play_exchange_record::ANNOUNCE_FLAG, 0);
            }
        }
    }
    const int32_t id = (int16_t)psp_read16(rec + play_aux::play_exchange_record::OWN_ID);
    if (id >= 0 && id < 4) {
        // Id 2 lands at COPIES + 80. Bytes 0..25 of the 40-byte entry are written and the rest is
        // left alone.
        const uint32_t entry = rec + play_aux::play_exchange_record::COPIES + 40 * (uint32_t)id;
        for (uint32_t off : {0u, 4u, 8u, 12u}) psp_write32(entry + off, psp_read32(q + off));
        for (uint32_t off : {16u, 18u, 20u, 22u, 24u}) psp_write16(entry + off, psp_read16(q + off));
    } else {
        fa_guard(FA_GUARD_OWN_ID, "an own player id outside 0..3");
    }
    const uint32_t job = psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
    if (job == 12) {
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
        if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, kFrameAction, 16)) return;
        psp_write32(link + PL_END, 100);
        psp_set_args(sys::globals::MESSAGE_DIALOG, 0);
        if (psp_call_site(ui_dialogs::NOTICE_BY_NUMBER, kFrameAction, 17)) return;
    } else if (job == 9) {
        psp_write32(link + PL_END, 100);
    }
    // Stage 100 waits for a dialog status of 0, stage 200 for ADHOC_LINK to be 0 before the
    // shutdown. `end` is a copy, so the move to 200 takes effect on the next pass.
    const uint32_t end = psp_read32(link + PL_END);
    if (end == 100) {
        psp_set_args(sys::globals::MESSAGE_DIALOG);
        if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, kFrameAction, 18)) return;
        if (psp_v0() == 0) psp_write32(link + PL_END, 200);
    } else if (end == 200) {
        if (psp_read32(multiplayer_adhoc::globals::ADHOC_LINK) == 0) {
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::NET_SHUTDOWN, kFrameAction, 19)) return;
        }
    }
    psp_frame_leave(kActionFrame, 1, 0, 16);
    psp_return();
}

} // namespace

void psp_func_0007D8F4() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

// Bit 0 of a1 asks for the memory to be released too; a null object skips that. The object's
// address is the result with or without the release.
void psp_func_0007D8FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], flags = r[PSP_A1];
    if (self != 0 && (flags & 1) != 0) {
        psp_set_args(sys::globals::HEAP, self);
        if (psp_call_site(sys::HEAP_DELETE, 0x0007D8FC, 1)) return;
    }
    r[PSP_V0] = self;
    psp_return_to(ra);
}

// The context pointer and both subobject slots are read here once, so they must be filled before
// this runs.
void psp_func_0007D92C() {
    const uint32_t link = psp_cpu.gpr[PSP_A0];
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    psp_write32(link + PL_LAYER, multiplayer_adhoc::globals::LINK_LAYER);
    psp_write32(link + PL_MESSAGES, psp_read32(play_scene::globals::SUBOBJECT_SLOT_12));
    psp_write32(link + PL_STATE, pc + PC_STATE);
    psp_write32(link + PL_RECORD, pc + PC_TAIL);
    psp_write32(link + PL_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(link + PL_RENDERER, psp_read32(play_scene::globals::SUBOBJECT_SLOT_6));
    psp_write32(link + PL_WAIT, 0);
    psp_write32(link + PL_END, 0);
    psp_return();
}

void psp_func_0007D984() {
    constexpr uint32_t kFn = 0x0007D984;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0];
    psp_set_args(psp_read32(link + PL_MESSAGES));
    if (psp_call_site(play_aux::LINK_EXCHANGE_RESET, kFn, 1)) return;
    psp_set_args(psp_read32(link + PL_MESSAGES));
    if (psp_call_site(play_aux::LINK_INSTALL_RECEIVE, kFn, 2)) return;
    psp_return_to(ra);
}

void psp_func_0007E078() { update_body(kUpdate); }
// These four entries join the update inside its frame: 16 bytes must already be open with ra at
// sp+0, because the exit arm pops them.
void psp_at_0007E0A4() { update_body(0x7E0A4); }
void psp_at_0007E0AC() { update_body(0x7E0AC); }
void psp_at_0007E0B8() { update_body(0x7E0B8); }
void psp_at_0007E0C0() { update_body(0x7E0C0); }
void psp_func_0007D9B4() { action_body(kFrameAction); }
// Loads a1 from the record's STATE first, while the entry after it takes a1 as the caller left it.
void psp_at_0007DCE8() { action_body(kExchangeLoad); }
void psp_at_0007DCEC() { action_body(kExchange); }
