// Linked play: the game's handler of received link messages (progress
// record request and answer, profile), the merge of a received profile into
// the profile slots, and the local profile with the message that sends it.
//
// Handler frame: the 112-byte answer at +0, ra at +124.
// Send frame: the 5,996-byte message at +0, ra at +6000.
#include "guest/data/tables/tables.h"
#include "guest/crt/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kAskRecord = 102, kRecordAnswer = 103, kProfile = 104;
constexpr uint32_t kAnswerSize = 112, kProfileMessageSize = 5996;
constexpr uint32_t kHandlerRa = 124, kHandlerFrame = 128;
constexpr uint32_t kSendRa = 6000, kSendFrame = 6016;
constexpr uint32_t kBody = 20, kPayload = 16;
constexpr uint32_t kMergedGroups = 86, kEntriesPerGroup = 7;

// Peers are outside input: a message shorter than its kind's body is
// dropped rather than merged with whatever lies behind it.
bool short_message(uint32_t msg, uint32_t size) {
    if (psp_read32(msg + 4) >= size) return false;
    dt_guard(DT_GUARD_SHORT_MESSAGE, "a linked-play message shorter than its kind");
    return true;
}

} // namespace

// a0 = the received message, a1 = the peer slot it came from; v0 = 0.
void psp_func_0008ED78() {
    constexpr uint32_t fn = 0x0008ED78;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t msg = r[PSP_A0], peer = r[PSP_A1];
    const int32_t kind = (int32_t)psp_read32(msg + 8);
    psp_frame_enter(kHandlerFrame, 0, 0, kHandlerRa);
    const uint32_t sp = r[PSP_SP];
    if (kind == (int32_t)kAskRecord) {
        if (psp_read32(multiplayer_adhoc::globals::LINK_PEERS) == 2) {
            psp_write16(sp + kPayload, 0);
            psp_write16(sp + kPayload + 2, 0);
            if (psp_call_fn_site(psp_import_000E4838, fn, 1,
                                 {sp + kBody, 0, data_progress::progress_record::SIZE, 0, 0}))
                return;
            psp_set_arg_list(
                {sp + kBody,
                 data_progress::globals::PROGRESS_RECORDS +
                     data_progress::progress_record::SIZE * psp_read8(data_progress::globals::RECORD_INDEX),
                 data_progress::progress_record::SIZE, 0, 0});
            if (psp_call_fn_site(psp_import_000E4840, fn, 2)) return;
            psp_set_arg_list({multiplayer_adhoc::globals::LINK_LAYER, sp, sp + kAnswerSize - 16, sp + kPayload,
                              data_progress::progress_record::SIZE + 4});
            r[PSP_T1] = kRecordAnswer;
            if (psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, fn, 3)) return;
            if (psp_call_site(multiplayer_adhoc::LINK_SEND, fn, 4,
                              {multiplayer_adhoc::globals::LINK_LAYER, peer, sp, kAnswerSize, 0}))
                return;
        }
    } else if (kind == (int32_t)kRecordAnswer) {
        if (!short_message(msg, kAnswerSize)) {
            if (psp_call_fn_site(psp_func_0008E63C, fn, 5, {data_progress::globals::PROGRESS_MODEL, 0, 0, 0, 0}))
                return;
            if (psp_v0() != 2) {
                psp_set_arg_list({data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::PEER_RECORD,
                                  msg + kBody, data_progress::progress_record::SIZE, 0, 0});
                if (psp_call_fn_site(psp_import_000E4840, fn, 6)) return;
                if (psp_call_fn_site(psp_func_0008E644, fn, 7, {data_progress::globals::PROGRESS_MODEL, 2, 0, 0, 0}))
                    return;
            }
        }
    } else if (kind == (int32_t)kProfile) {
        if (!short_message(msg, kProfileMessageSize)) {
            if (psp_call_fn_site(psp_func_0008EBA8, fn, 8,
                                 {data_progress::globals::PROGRESS_MODEL, msg + kBody, 0, 0, 0}))
                return;
        }
    }
    r[PSP_V0] = 0;
    psp_frame_leave(kHandlerFrame, 0, 0, kHandlerRa);
    psp_return();
}

// Merges the received profile a1 into the slot with its network address,
// else the lowest slot with an empty name; dropped when there is neither.
// Every entry whose value differs is copied between the two rankings.
void psp_func_0008EBA8() {
    constexpr uint32_t fn = 0x0008EBA8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], rec = r[PSP_A1];
    int32_t free = -1, target = -1;
    for (uint32_t s = 1; s < data_progress::profile_record::SLOTS; ++s) {
        const uint32_t slot = profile_slot(pm, s);
        if (free < 0) {
            if (psp_call_site(crt::WIDE_STRLEN, fn, 1, {slot, 0, 0, 0, 0})) return;
            if (psp_v0() == 0) free = (int32_t)s;
        }
        if (psp_call_site(
                crt::MEMCMP, fn, 2,
                {slot + data_progress::profile_record::ADDRESS, rec + data_progress::profile_record::ADDRESS, 6, 0, 0}))
            return;
        if (psp_v0() == 0) {
            target = (int32_t)s;
            break;
        }
        psp_preempt_check();
    }
    if (target < 0) target = free;
    if (target < 0) return psp_return_to(ra);
    const uint32_t slot = profile_slot(pm, (uint32_t)target);
    for (uint32_t g = 0; g < kMergedGroups; ++g) {
        for (uint32_t e = 0; e < kEntriesPerGroup; ++e) {
            const uint32_t mine = profile_entry(slot, g, e), theirs = profile_entry(rec, g, e);
            if (psp_read32(mine) != psp_read32(theirs)) {
                if (psp_call_fn_site(psp_func_0008E84C, fn, 3, {pm, g, e, 0, 0})) return;
                if (psp_call_fn_site(psp_import_000E4840, fn, 4, {mine, theirs, 8, 0, 0})) return;
                if (psp_call_fn_site(psp_func_0008E9C0, fn, 5, {pm, g, e, 0, 0})) return;
            }
            psp_preempt_check();
        }
    }
    if (psp_call_fn_site(psp_import_000E4840, fn, 6, {slot, rec, 14, 0, 0})) return;
    if (psp_call_fn_site(
            psp_import_000E4840, fn, 7,
            {slot + data_progress::profile_record::ADDRESS, rec + data_progress::profile_record::ADDRESS, 6, 0, 0}))
        return;
    psp_write32(slot + data_progress::profile_record::WORD, psp_read32(rec + data_progress::profile_record::WORD));
    psp_return_to(ra);
}

// The local profile: slot 0.
void psp_func_0008F32C() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0] + data_progress::progress_model::PROFILES;
    psp_return();
}

// Sends the local profile to every linked console as a kind-104 message.
void psp_func_0008F33C() {
    constexpr uint32_t fn = 0x0008F33C;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSendFrame, 0, 0, kSendRa);
    const uint32_t sp = r[PSP_SP];
    psp_write16(sp + kPayload, 0);
    psp_write16(sp + kPayload + 2, 0);
    psp_write32(sp + 8, kProfile);
    if (psp_call_fn_site(psp_func_0008F32C, fn, 1, {data_progress::globals::PROGRESS_MODEL, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4840, fn, 2, {sp + kBody, psp_v0(), data_progress::profile_record::SIZE, 0, 0}))
        return;
    psp_set_arg_list({multiplayer_adhoc::globals::LINK_LAYER, sp, sp + kProfileMessageSize - 16, sp + kPayload,
                      data_progress::profile_record::SIZE + 4});
    r[PSP_T1] = psp_read32(sp + 8);
    if (psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, fn, 3)) return;
    if (psp_call_site(multiplayer_adhoc::LINK_SEND, fn, 4,
                      {multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFFu, sp, kProfileMessageSize, 0}))
        return;
    psp_frame_leave(kSendFrame, 0, 0, kSendRa);
    psp_return();
}

// Player number a1 to its link slot while linked play is on.
void psp_func_0008F2E0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], player = r[PSP_A1];
    if ((psp_read32(flow::globals::FLOW_CONTROLLER) & 4) == 0) {
        r[PSP_V0] = player;
        return psp_return();
    }
    if (psp_call_site(multiplayer_adhoc::SLOT_OF_PLAYER, 0x0008F2E0, 1,
                      {multiplayer_adhoc::globals::LINK_LAYER, player, 0, 0, 0}))
        return;
    psp_return_to(ra);
}

DT_LINK_PIECES(DT_PIECE)
