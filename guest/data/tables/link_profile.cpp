// Linked play: the game's handler of received link messages (progress
// record request and answer, profile), the merge of a received profile into
// the profile slots, and the local profile with the message that sends it.
//
// Handler frame: the 112-byte answer at +0, ra at +124.
// Send frame: the 5,996-byte message at +0, ra at +6000.
#include "guest/data/tables/tables.h"

namespace {

constexpr uint32_t kCurrentIndex = 0x18767C, kRecords = 0x18708C;
constexpr uint32_t kAskRecord = 102, kRecordAnswer = 103, kProfile = 104;
constexpr uint32_t kAnswerSize = 112, kProfileMessageSize = 5996;
constexpr uint32_t kHandlerRa = 124, kHandlerFrame = 128;
constexpr uint32_t kSendRa = 6000, kSendFrame = 6016;
constexpr uint32_t kBody = 20, kPayload = 16;
constexpr uint32_t kMergedGroups = 86, kEntriesPerGroup = 7;

void enter(uint32_t frame, uint32_t ra_at) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= frame;
    psp_write32(r[PSP_SP] + ra_at, r[PSP_RA]);
}
void leave(uint32_t frame, uint32_t ra_at) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_RA] = psp_read32(r[PSP_SP] + ra_at);
    r[PSP_SP] += frame;
    psp_return();
}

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
    enter(kHandlerFrame, kHandlerRa);
    const uint32_t sp = r[PSP_SP];
    if (kind == (int32_t)kAskRecord) {
        if (psp_read32(LINK_PEER_STATE) == 2) {
            psp_write16(sp + kPayload, 0);
            psp_write16(sp + kPayload + 2, 0);
            dt_args(sp + kBody, 0, RECORD_SIZE);
            if (psp_call_fn_site(psp_import_000E4838, fn, 1)) return;
            dt_args(sp + kBody, kRecords + RECORD_SIZE * psp_read8(kCurrentIndex), RECORD_SIZE);
            if (psp_call_fn_site(psp_import_000E4840, fn, 2)) return;
            dt_args(LINK_LAYER_ADDR, sp, sp + kAnswerSize - 16, sp + kPayload, RECORD_SIZE + 4);
            r[PSP_T1] = kRecordAnswer;
            if (psp_call_site(DT_LINK_HEADER, fn, 3)) return;
            dt_args(LINK_LAYER_ADDR, peer, sp, kAnswerSize);
            if (psp_call_site(DT_LINK_SEND, fn, 4)) return;
        }
    } else if (kind == (int32_t)kRecordAnswer) {
        if (!short_message(msg, kAnswerSize)) {
            dt_args(PROGRESS_MODEL_ADDR);
            if (psp_call_fn_site(psp_func_0008E63C, fn, 5)) return;
            if (psp_v0() != 2) {
                dt_args(PROGRESS_MODEL_ADDR + PM_PEER_RECORD, msg + kBody, RECORD_SIZE);
                if (psp_call_fn_site(psp_import_000E4840, fn, 6)) return;
                dt_args(PROGRESS_MODEL_ADDR, 2);
                if (psp_call_fn_site(psp_func_0008E644, fn, 7)) return;
            }
        }
    } else if (kind == (int32_t)kProfile) {
        if (!short_message(msg, kProfileMessageSize)) {
            dt_args(PROGRESS_MODEL_ADDR, msg + kBody);
            if (psp_call_fn_site(psp_func_0008EBA8, fn, 8)) return;
        }
    }
    r[PSP_V0] = 0;
    leave(kHandlerFrame, kHandlerRa);
}

// Merges the received profile a1 into the slot with its network address,
// else the lowest slot with an empty name; dropped when there is neither.
// Every entry whose value differs is copied between the two rankings.
void psp_func_0008EBA8() {
    constexpr uint32_t fn = 0x0008EBA8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], rec = r[PSP_A1];
    int32_t free = -1, target = -1;
    for (uint32_t s = 1; s < PROFILE_SLOTS; ++s) {
        const uint32_t slot = profile_slot(pm, s);
        if (free < 0) {
            dt_args(slot);
            if (psp_call_site(DT_WSTRLEN, fn, 1)) return;
            if (psp_v0() == 0) free = (int32_t)s;
        }
        dt_args(slot + PROFILE_ADDRESS, rec + PROFILE_ADDRESS, 6);
        if (psp_call_site(DT_MEMCMP, fn, 2)) return;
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
                dt_args(pm, g, e);
                if (psp_call_fn_site(psp_func_0008E84C, fn, 3)) return;
                dt_args(mine, theirs, 8);
                if (psp_call_fn_site(psp_import_000E4840, fn, 4)) return;
                dt_args(pm, g, e);
                if (psp_call_fn_site(psp_func_0008E9C0, fn, 5)) return;
            }
            psp_preempt_check();
        }
    }
    dt_args(slot, rec, 14);
    if (psp_call_fn_site(psp_import_000E4840, fn, 6)) return;
    dt_args(slot + PROFILE_ADDRESS, rec + PROFILE_ADDRESS, 6);
    if (psp_call_fn_site(psp_import_000E4840, fn, 7)) return;
    psp_write32(slot + PROFILE_WORD, psp_read32(rec + PROFILE_WORD));
    psp_return_to(ra);
}

// The local profile: slot 0.
void psp_func_0008F32C() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0] + PM_PROFILES;
    psp_return();
}

// Sends the local profile to every linked console as a kind-104 message.
void psp_func_0008F33C() {
    constexpr uint32_t fn = 0x0008F33C;
    uint32_t* r = psp_cpu.gpr;
    enter(kSendFrame, kSendRa);
    const uint32_t sp = r[PSP_SP];
    psp_write16(sp + kPayload, 0);
    psp_write16(sp + kPayload + 2, 0);
    psp_write32(sp + 8, kProfile);
    dt_args(PROGRESS_MODEL_ADDR);
    if (psp_call_fn_site(psp_func_0008F32C, fn, 1)) return;
    dt_args(sp + kBody, psp_v0(), PROFILE_SIZE);
    if (psp_call_fn_site(psp_import_000E4840, fn, 2)) return;
    dt_args(LINK_LAYER_ADDR, sp, sp + kProfileMessageSize - 16, sp + kPayload, PROFILE_SIZE + 4);
    r[PSP_T1] = psp_read32(sp + 8);
    if (psp_call_site(DT_LINK_HEADER, fn, 3)) return;
    dt_args(LINK_LAYER_ADDR, 0xFFFFFFFFu, sp, kProfileMessageSize);
    if (psp_call_site(DT_LINK_SEND, fn, 4)) return;
    leave(kSendFrame, kSendRa);
}

// Player number a1 to its link slot while linked play is on.
void psp_func_0008F2E0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], player = r[PSP_A1];
    if ((psp_read32(FLOW_CONTROLLER_ADDR) & 4) == 0) {
        r[PSP_V0] = player;
        return psp_return();
    }
    dt_args(LINK_LAYER_ADDR, player);
    if (psp_call_site(DT_LINK_PEER_SLOT, 0x0008F2E0, 1)) return;
    psp_return_to(ra);
}

DT_LINK_PIECES(DT_PIECE)
