// The two ready stages before a linked play: stage 1 numbers the players,
// fills the play set-up record and hands it to everyone; stage 2 opens the
// play once the whole group is ready, or goes back to the open field when
// everyone else has left. Sends are not checked: the caller runs the step
// again next frame and the stage test keeps announcing.
#include "guest/multiplayer/scene/linked.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/layers/exports.h"

using namespace linked;

namespace {

// One body serves three addresses: its start, the head of the player loop and the common return.
// kStage is also the owner passed with each psp_call_site, where the site number tells the calls
// apart.
constexpr uint32_t kStage = 0x250C8, kPlayers = 0x25188, kReturn = 0x25340;

// Copies byte by byte from the lowest address up, so neither side needs alignment. If the ranges
// overlapped with the target above the source, bytes already written would be read again.
void copy(uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write8(to + i, psp_read8(from + i));
}

// Like the other two helpers, this hands back the result of psp_call_site. On true the caller must
// return at once, without leaving the guest frame or setting v0.
bool control(uint32_t word1, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, LK_ALL_SLOTS, multiplayer_adhoc::msg::FLAG_MARK, word1);
    // These registers carry the fifth to seventh arguments, after the four that psp_set_args
    // fills.
    r[PSP_T0] = r[PSP_T1] = r[PSP_T2] = 0;
    return psp_call_site(multiplayer_adhoc::SEND_CONTROL, kStage, site);
}

// Uses up two site numbers, site and site + 1, so a caller has to leave the next one free: 5 here
// means 5 and 6, and the following call takes 7.
bool back_to_peer_state(uint32_t state, uint32_t site) {
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, state, 0);
    if (psp_call_site(multiplayer_adhoc::SET_PEER, kStage, site)) return true;
    return psp_call_site(multiplayer_adhoc::PUBLISH_HELLO, kStage, site + 1,
                         {multiplayer_adhoc::globals::ADHOC_LINK + multiplayer_adhoc::adhoc_link::MATCHING, 0, 0, 0});
}

// Takes the scene from s0 and not from a parameter, so it may run only after the body has loaded
// s0 from a0.
bool set_state(uint32_t value, uint32_t site) {
    psp_set_args(psp_cpu.gpr[PSP_S0], 0, value);
    return psp_call_site(inlined::STEP5_SET, kStage, site);
}

} // namespace

// Takes the scene in a0 and the stage in a1. The variable at steers the flow: a fresh start picks
// either the player loop or the return, while a resumed entry goes straight to its own part with
// the frame already built.
void psp_body_000250C8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    if (at == kStage) {
        psp_frame_enter(STAGE_FRAME, 2, STAGE_S0, STAGE_RA);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t stage = r[PSP_A1];
        // The return is the default, and only stage 1 with an agreement result of 0 replaces it.
        // Any other stage number therefore changes nothing and still leaves the frame properly.
        at = kReturn;
        if (stage == 1) {
            if (psp_call_site(multiplayer_adhoc::FLAG_AGREEMENT_STEP, kStage, 1,
                              {multiplayer_adhoc::globals::LINK_LAYER, 1, 0, 0}))
                return;
            if (psp_v0() == 0) {
                // Numbering comes before the record is filled, because the loop below looks up
                // slots by player number.
                if (psp_call_site(multiplayer_adhoc::NUMBER_PLAYERS, kStage, 2,
                                  {multiplayer_adhoc::globals::ADHOC_LINK, 0, 0, 0}))
                    return;
                // This PLAY_RECORD is the one in scenes::globals, the start of the block copied
                // into the roster message. The writes after it use the constant of the same name
                // in data_progress::globals.
                psp_write32(scenes::globals::PLAY_RECORD, 0);
                psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS,
                            psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT));
                if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kStage, 3,
                                  {multiplayer_adhoc::globals::LINK_LAYER, 0, 0, 0}))
                    return;
                psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LOCAL_SLOT,
                            psp_v0());
                psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::PARTICIPANT_MARK,
                            0);
                for (uint32_t k = 0; k < 4; ++k)
                    psp_write16(
                        data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS + 2 * k, 0);
                // The loop index lives in guest register s1, not in a host variable, so that an
                // entry at kPlayers finds the player it had reached.
                r[PSP_S1] = 0;
                at = kPlayers;
            }
        } else if (stage == 2) {
            // Asks about flag 2, which stage 1 sets as it finishes. A result of 2 goes back, 0
            // goes on to the play, and any other value changes nothing this time.
            if (psp_call_site(multiplayer_adhoc::FLAG_AGREEMENT_STEP, kStage, 4,
                              {multiplayer_adhoc::globals::LINK_LAYER, 2, 0, 0}))
                return;
            const uint32_t v = psp_v0();
            if (v == 2) {
                if (back_to_peer_state(2, 5)) return;
                // The mask has all 32 bits set, so the flags of both stages are covered. Both ways
                // out of stage 2 do this before they change the scene's state.
                if (psp_call_site(multiplayer_adhoc::FLAG_CLEAR, kStage, 7,
                                  {multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFFu, 0, 0}))
                    return;
                if (set_state(4, 8)) return;
            } else if (v == 0) {
                // The word sent equals the stage number: stage 1 sends 1 in the same way.
                if (control(2, 9)) return;
                if (psp_call_site(multiplayer_adhoc::FLAG_CLEAR, kStage, 10,
                                  {multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFFu, 0, 0}))
                    return;
                if (set_state(5, 11)) return;
            }
        }
    }
    if (at == kPlayers) {
        // Runs for all four player numbers, whatever the player count is. It needs only s0, s1 and
        // the stack pointer from before.
        while (r[PSP_S1] < 4) {
            const uint32_t p = r[PSP_S1];
            if (psp_call_site(multiplayer_adhoc::SLOT_OF_PLAYER, kStage, 12,
                              {multiplayer_adhoc::globals::LINK_LAYER, p, 0, 0}))
                return;
            const uint32_t q = psp_v0();
            // The source is indexed by link slot q and the target by player number p. If player 2
            // sits in slot 1, the key at SLOT_KEYS + 4 goes to STEP_BLOCKS + 1264.
            psp_write32(
                data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS + 632 * p,
                psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_KEYS + 4 * q));
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                            data_progress::step_block::LEVEL + 632 * p,
                        psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_LEVELS +
                                   4 * q));
            // Advanced before the preemption check, so a resume at the loop head takes the next
            // player and does not repeat this one.
            r[PSP_S1] = p + 1;
            psp_preempt_check();
        }
        // The message is built on the guest stack: 16 bytes of header space at sp, then the
        // payload. Two zero halfwords, 216 bytes at +4 and 80 bytes at +220 follow each other
        // without a gap and end at +300.
        const uint32_t msg = r[PSP_SP], pl = msg + 16;
        psp_write16(pl, 0);
        psp_write16(pl + 2, 0);
        copy(pl + 4, scenes::globals::PLAY_RECORD, 216);
        copy(pl + 220, multiplayer_adhoc::globals::LINK_PEERS, 80);
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, msg, pl + ROSTER_PAYLOAD, pl);
        r[PSP_T0] = ROSTER_PAYLOAD;
        r[PSP_T1] = MSG_ROSTER;
        if (psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, kStage, 13)) return;
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, LK_ALL_SLOTS, r[PSP_SP], ROSTER_TOTAL);
        if (psp_call_site(multiplayer_adhoc::LINK_SEND, kStage, 14)) return;
        if (control(1, 15)) return;
        // Flag 2 is what stage 2 asks agreement on. Setting it after the roster and the control
        // message means this console does not report ready before it has handed them to the link.
        if (psp_call_site(multiplayer_adhoc::FLAG_SET, kStage, 16, {multiplayer_adhoc::globals::LINK_LAYER, 2, 0, 0}))
            return;
        if (set_state(10, 17)) return;
        // A missing window is only reported; the stage still goes on to change the peer state.
        const uint32_t window = psp_read32(r[PSP_S0] + SC_MESSAGE_WINDOW);
        if (window != 0) {
            if (psp_call_site(ui_layers::WINDOW_CLOSE, kStage, 18, {window, 0, 0, 0})) return;
        } else {
            linked_refuse(R_NO_WINDOW, "no message window to close");
        }
        if (back_to_peer_state(4, 19)) return;
    }
    // The result is 0 on every path that gets here, so it does not tell the caller whether the
    // stage moved on.
    r[PSP_V0] = 0;
    psp_frame_leave(STAGE_FRAME, 2, STAGE_S0, STAGE_RA);
    psp_return();
}

void psp_func_000250C8() { psp_body_000250C8(kStage); }
// This entry and the next build no frame: they expect the one made at kStage, with s0 and s1 still
// loaded.
void psp_at_00025188() { psp_body_000250C8(kPlayers); }
void psp_at_00025340() { psp_body_000250C8(kReturn); }

// own-profile copy: the host's own entry of the play set-up record, then
// the local shared record's halfwords.
void psp_func_00024F50() {
    // Every write to the play set-up record here goes to the first element of its array, which is
    // slot 0.
    psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES,
                psp_read16(data_progress::globals::MODE0_MENU1));
    copy(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::PEER_NAMES,
         data_progress::globals::SAVE_PLAYER_NAME, 14);
    // The level is a halfword at the source and a word in the record, so it is sign-extended:
    // 0xFFFF is stored as -1, not 65535.
    psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_LEVELS,
                psp_s16(psp_read16(data_progress::globals::MODE0_LEVEL)));
    psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_KEYS,
                psp_read32(data_progress::globals::MODE0_KEY));
    // The script variable is read as a word but only its low halfword is kept; 0x12345 would be
    // stored as 0x2345.
    psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_WORDS_A,
                psp_read32(data_progress::globals::SCRIPT_VAR_212));
    psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_WORDS_B,
                psp_read32(data_progress::globals::SCRIPT_VAR_213));
    for (uint32_t k = 0; k < 3; ++k)
        psp_write16(data_progress::globals::EARLIER_ITEMS + 2 * k,
                    psp_read16(data_progress::globals::SAVE_SELECTED_ITEMS + 2 * k));
    psp_return();
}
