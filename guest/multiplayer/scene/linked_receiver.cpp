// The scene's message receiver: profiles, positions, the host's slot
// states and roster, and the exchange of the 19 shared records. Peer
// messages are outside input: a sender slot outside the group or a message
// too short for what its type reads is dropped, and only the host (slot 0)
// may hand us a roster.
#include "guest/multiplayer/scene/linked.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/adhoc/exports.h"

using namespace linked;

namespace {

// Handles one message per call: the entry checks sender, type and length, takes a handler address
// from a guest table, and a loop then runs addresses as states until the common exit. The message
// pointer stays in S0, the sender slot in S1 and a loop index in S2, so an entry at an inner label
// can go on from the registers alone, provided the frame is already up. When a guest call reports
// an unwind, the body returns at once and leaves the frame standing. Player data lands in the play
// record, the link peers and the scene roster; shared records are sent on request and merged on
// reply.
constexpr uint32_t kRecv = 0x23590;
constexpr uint32_t kProfile = 0x235E8, kPosition = 0x2369C, kSlots = 0x236F4, kSlotsLoop = 0x23708;
constexpr uint32_t kRoster = 0x23774, kRosterLoop = 0x237BC, kNothing = 0x2376C, kRequest = 0x2380C;
constexpr uint32_t kReply = 0x2386C, kMerge = 0x23884, kExit = 0x2392C;

// Payload bytes each type 2..8 reads.
constexpr uint32_t kReads[7] = {92, 16, 36, 300, 0, 0, RECORDS_PAYLOAD};

// Moves whole words, so n has to be a multiple of 4: an n of 14 would write 16 bytes.
void copy(uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; i += 4) psp_write32(to + i, psp_read32(from + i));
}
// Stops at exactly n bytes, which the 14-byte name needs, since a word copy would also overwrite
// the two bytes after it.
void copy_bytes(uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write8(to + i, psp_read8(from + i));
}

// The call's result is dropped here, so callers must test psp_cpu.unwind afterwards and return
// when it is set.
void set_peer(uint32_t slot, uint32_t state, uint32_t site) {
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, slot, state, 0);
    psp_call_site(multiplayer_adhoc::SET_PEER, kRecv, site);
}

// k is not checked here: callers pass the sender slot, already held to 0..3, or a loop index below
// 4.
uint32_t roster_entry(uint32_t k) { return scenes::globals::ENTRIES + scenes::link_roster::ENTRY_SIZE * k; }

} // namespace

void psp_body_00023590(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    if (at == kRecv) {
        psp_frame_enter(RECV_FRAME, 3, RECV_S0, RECV_RA);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        // The subtraction is unsigned, so types 0 and 1 wrap to huge values and fail t < 7 just as
        // types above 8 do; they go to the exit without a report.
        const uint32_t t = psp_read32(r[PSP_S0] + 8) - 2;
        at = kExit;
        if (r[PSP_S1] > 3) {
            linked_refuse(R_SENDER, "message from a slot outside 0..3 dropped");
        } else if (t < 7) {
            // The total counts 32 bytes beyond the payload. Type 2 reads 92 bytes and so needs a
            // total of at least 124; testing total < 32 first keeps the subtraction from wrapping.
            // Types with a 0 in kReads skip the length test.
            const uint32_t total = psp_read32(r[PSP_S0] + 4);
            if (kReads[t] != 0 && (total < 32 || total - 32 < kReads[t])) {
                linked_refuse(R_SHORT, "message shorter than its type reads dropped");
            } else if (t == 3 && r[PSP_S1] != 0) {
                linked_refuse(R_ROSTER, "roster from a console other than the host dropped");
            } else {
                // t is below 7 here, so the lookup stays within the first seven words of the
                // table. The value is a guest code address, which the switch below matches against
                // its labels.
                at = psp_read32(LK_TYPE_TABLE + 4 * t);
            }
        }
    }
    for (;;) {
        // Taken from the registers on every pass, because an entry at an inner label has no
        // earlier C++ locals to rely on.
        const uint32_t m = r[PSP_S0], s = r[PSP_S1], p = m + 16;
        switch (at) {
        case kProfile: {
            psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES + 2 * s,
                        psp_read16(p + 74));
            copy_bytes(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::PEER_NAMES + 32 * s,
                       p + 4, 14);
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_LEVELS + 4 * s,
                        psp_s16(psp_read16(p + 82)));
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_KEYS + 4 * s,
                        psp_read32(p + 76));
            psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_WORDS_A + 2 * s,
                        psp_read32(p + 84));
            psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_WORDS_B + 2 * s,
                        psp_read32(p + 88));
            set_peer(s, 2, 1);
            if (psp_cpu.unwind) return;
            // The name at message + 20 is the same p + 4 copied above; the hardware address comes
            // from our own peer table by sender slot, not from the message.
            psp_set_args(data_progress::globals::PROGRESS_MODEL, r[PSP_S0] + 20,
                         multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::MAC +
                             multiplayer_adhoc::peer_record::SIZE * r[PSP_S1]);
            if (psp_call_site(data_progress::FILE_LINKED_PLAYER, kRecv, 2)) return;
            psp_set_args(audio_sound::globals::BGM, LK_CUE_PROFILE);
            if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kRecv, 3)) return;
            at = kExit;
            break;
        }
        case kPosition:
            // The payload holds three 32-bit words, but the roster keeps halfwords, so only the
            // low 16 bits of each survive.
            for (uint32_t w = 0; w < 3; ++w) psp_write16(roster_entry(s) + 8 + 2 * w, psp_read32(p + 4 + 4 * w));
            at = kExit;
            break;
        case kSlots:
            r[PSP_S2] = 0;
            at = kSlotsLoop;
            break;
        case kSlotsLoop: {
            const uint32_t k = r[PSP_S2];
            if (k >= 4) { at = kExit; break; }
            // The entry for our own slot is skipped, so the message cannot replace the local
            // player's state or position.
            if (k != psp_read8(scenes::globals::OWN_SLOT)) {
                // Each slot takes 8 bytes: a signed state, then three position halfwords. For k =
                // 2 the state is at p + 20 and the position at p + 22, 24 and 26.
                set_peer(k, psp_s16(psp_read16(p + 4 + 8 * k)), 4);
                if (psp_cpu.unwind) return;
                const uint32_t e = r[PSP_S0] + 16 + 4 + 8 * k;
                for (uint32_t w = 0; w < 3; ++w) psp_write16(roster_entry(k) + 8 + 2 * w, psp_read16(e + 2 + 2 * w));
            }
            // The index is stored before the preempt check, so the loop label always finds the
            // next slot in S2.
            r[PSP_S2] = k + 1;
            psp_preempt_check();
            break;
        }
        case kRoster:
            // The peer table is replaced before the two id lookups below, so they run with the
            // received table in place. It starts at payload byte 220, which leaves 80 of the 300
            // bytes required for this type.
            copy(multiplayer_adhoc::globals::LINK_PEERS, p + 220, 4 * multiplayer_adhoc::peer_record::SIZE);
            copy(scenes::globals::PLAY_RECORD, p + 4, 216);
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kRecv, 5)) return;
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LOCAL_SLOT, psp_v0());
            r[PSP_S2] = 0;
            at = kRosterLoop;
            break;
        case kRosterLoop: {
            const uint32_t id = r[PSP_S2];
            if (id >= 4) {
                // Reached once all four ids are done; the count is taken from the play record only
                // now, after the received data has been stored.
                psp_write32(
                    multiplayer_adhoc::globals::PLAYER_COUNT,
                    psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS));
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 2);
                if (psp_call_site(multiplayer_adhoc::FLAG_READY_REQUEST, kRecv, 6)) return;
                at = kExit;
                break;
            }
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, id);
            if (psp_call_site(multiplayer_adhoc::SLOT_OF_PLAYER, kRecv, 7)) return;
            const uint32_t q = psp_v0(), pl = r[PSP_S0] + 16;
            // The destination goes by player id and the source by link slot q, so the two orders
            // may differ. With id 1 in slot 3, the block at 632 is filled from payload words 200
            // and 216.
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS + 632 * id,
                        psp_read32(pl + 188 + 4 * q));
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                            data_progress::step_block::LEVEL + 632 * id,
                        psp_read32(pl + 204 + 4 * q));
            r[PSP_S2] = id + 1;
            psp_preempt_check();
            break;
        }
        case kRequest: {
            // The answer is built in this call's own stack frame: 16 header bytes, two zero
            // halfwords, then the records. It therefore has to be sent before the frame is left.
            const uint32_t msg = r[PSP_SP], pl = msg + 16;
            psp_write16(pl, 0);
            psp_write16(pl + 2, 0);
            copy(pl + 4, data_progress::globals::LINKED_PLAYERS,
                 data_progress::linked_player::COUNT * data_progress::linked_player::SIZE);
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, msg, pl + RECORDS_PAYLOAD, pl);
            r[PSP_T0] = RECORDS_PAYLOAD;
            r[PSP_T1] = MSG_RECORDS;
            if (psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, kRecv, 8)) return;
            // Only the sender of the request gets the answer, since S1 still holds its slot.
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, r[PSP_S1], r[PSP_SP], RECORDS_TOTAL);
            if (psp_call_site(multiplayer_adhoc::LINK_SEND, kRecv, 9)) return;
            at = kExit;
            break;
        }
        case kReply:
            r[PSP_S2] = 0;
            at = kMerge;
            break;
        case kMerge: {
            const uint32_t i = r[PSP_S2];
            if (i >= data_progress::linked_player::COUNT) {
                // Set only after the last record is merged, so whoever reads it does not see a
                // half-merged table as finished.
                psp_write32(multiplayer_adhoc::globals::REPLY_WAIT, 1);
                at = kExit;
                break;
            }
            const uint32_t L = data_progress::globals::LINKED_PLAYERS + data_progress::linked_player::SIZE * i,
                           R = m + 0x14 + data_progress::linked_player::SIZE * i;
            // The changed bit is bookkeeping and must not count as a difference, so the local
            // record borrows the remote bit for the comparison and its own is kept in saved.
            const uint32_t flags = psp_read32(L + 72), saved = flags & data_progress::linked_player::FLAG_CHANGED;
            psp_write32(L + 72,
                        (flags & ~data_progress::linked_player::FLAG_CHANGED) |
                            (psp_read32(R + 72) & data_progress::linked_player::FLAG_CHANGED));
            psp_set_args(L, R, data_progress::linked_player::SIZE);
            if (psp_call_site(crt::MEMCMP, kRecv, 10)) return;
            const uint32_t L2 = data_progress::globals::LINKED_PLAYERS + data_progress::linked_player::SIZE * r[PSP_S2];
            const uint32_t R2 = r[PSP_S0] + 0x14 + data_progress::linked_player::SIZE * r[PSP_S2];
            // A real difference takes the whole remote record and marks it changed. With equal
            // data, a local bit of 1 against a remote 0 is compared as 0 and then put back to 1.
            if (psp_v0() != 0) {
                copy(L2, R2, data_progress::linked_player::SIZE);
                psp_write32(L2 + 72, psp_read32(L2 + 72) | data_progress::linked_player::FLAG_CHANGED);
            } else {
                psp_write32(L2 + 72, (psp_read32(L2 + 72) & ~data_progress::linked_player::FLAG_CHANGED) | saved);
            }
            // A record not in use never keeps the changed mark, not even one that the copy above
            // has just set.
            if ((psp_read32(L2 + 72) & data_progress::linked_player::FLAG_IN_USE) == 0)
                psp_write32(L2 + 72, psp_read32(L2 + 72) & ~data_progress::linked_player::FLAG_CHANGED);
            r[PSP_S2] += 1;
            psp_preempt_check();
            break;
        }
        case kNothing:
        case kExit:
            r[PSP_V0] = 0;
            psp_frame_leave(RECV_FRAME, 3, RECV_S0, RECV_RA);
            psp_return();
            return;
        default:
            // A table address without a case here goes to the general dispatcher with the frame
            // still up.
            psp_dispatch(at);
            return;
        }
    }
}

void psp_func_00023590() { psp_body_00023590(kRecv); }
#define LK_DEFINE_AT(a) void psp_at_##a() { psp_body_00023590(0x##a); }
LK_RECEIVER_ENTRIES(LK_DEFINE_AT)
