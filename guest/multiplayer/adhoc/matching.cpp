// The matching session (host and client starts, target selection, hello
// updates, stop and terminate) and the events the matching service reports
// through the callback: a dispatcher per side that finds the console's host
// record and jumps through the module's event table to its handler.
//
// Host dispatcher frame (48 bytes): sp+0 free for the handler, s0 at +4,
// s1-s7 at +8..+32, ra at +36; its handlers find s0 = the matching context,
// s1 = s5 = the link, s2 = the MAC, s3 = the option length, s4 = the option
// data, s6 = the record index, s7 = the record. Client dispatcher frame (32
// bytes): s0-s6 at +0..+24, ra at +28; its handlers find s0 = s4 = the link,
// s1 = the MAC, s2 = the length, s3 = the data, s5 = the index, s6 = the
// record.
#include "guest/multiplayer/adhoc/adhoc.h"

namespace {

// The guest address of psp_func_000186F0 below, which the matching service calls with its events.
constexpr uint32_t kCallback = 0x000186F0;
constexpr uint32_t kHostFrame = 48, kHostSaved = 4, kHostRa = 36;
constexpr uint32_t kClientFrame = 32, kClientRa = 28;
// Eight bytes with no closing zero, so copies must go by the count of 8 and not look for an end.
constexpr uint8_t kSessionName[8] = {'M', 'V', 'R', 'B', '2', '6', '2', '6'};
constexpr uint32_t kModeHost = 1, kModeClient = 2;
constexpr uint32_t kRefuseReason = 2, kNoLossState = 6;
// Host records with a peer slot: index k plays in slot k + 1.
constexpr uint32_t kMemberRecords = PEER_SLOTS - 1;

uint32_t* regs() { return psp_cpu.gpr; }
uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }
uint32_t matching_id() { return psp_read32(ADHOC_LINK + AL_MATCHING_ID); }

bool post(uint32_t code, uint32_t ret) {
    return psp_call_fn_ret(psp_func_00019008, ret, {ADHOC_LINK, code, 0, 0, 0, 0, 0, 0});
}
bool set_slot(uint32_t slot, uint32_t state, uint32_t mac, uint32_t ret) {
    return psp_call_fn_ret(psp_func_0001A230, ret, {LINK_LAYER, slot, state, mac, 0, 0, 0, 0});
}
bool remove_host(uint32_t index, uint32_t compact, uint32_t ret) {
    return psp_call_fn_ret(psp_func_000199D8, ret, {ADHOC_LINK, index, compact, 0, 0, 0, 0, 0});
}
// The hello data is a stretch of the link object itself, so a field in it has to be written before
// this call to reach the other consoles. The client dispatcher reads AL_IS_HOST out of the same
// block.
bool hello_update(uint32_t ret) {
    psp_set_arg_list({matching_id(), HELLO_SIZE, ADHOC_LINK + AL_HELLO, 0, 0, 0, 0, 0});
    return psp_call_fn_ret(psp_import_sceNet_B58E61B7, ret);
}
bool stop_delete(uint32_t self, uint32_t ret) {
    return psp_call_fn_ret(psp_func_00018814, ret, {self, 0, 0, 0, 0, 0, 0, 0});
}

// Creates a matching session of the mode (the ninth argument, the callback,
// on the stack); true when an unwind passes.
bool create(uint32_t mode, uint32_t ret) {
    const uint32_t sp = ah_push(16);
    psp_write32(sp, kCallback);
    // The limit is a signed halfword, set to 4 by the network start-up, and is widened to a full
    // register here.
    psp_set_arg_list({mode, (uint32_t)(int32_t)(int16_t)psp_read16(ADHOC_LINK + AL_MEMBER_LIMIT), 1, 1024, 1000000,
                      1000000, 60, 1000000});
    if (psp_call_fn_ret(psp_import_sceNet_CA5EDA6F, ret)) return true;
    ah_pop(16);
    return false;
}
bool start(uint32_t id, uint32_t ret) {
    psp_set_arg_list({id, 0x36, 0x2000, 0x36, 0x2000, HELLO_SIZE, ADHOC_LINK + AL_HELLO, 0});
    return psp_call_fn_ret(psp_import_sceNet_93EF3843, ret);
}

} // namespace

// ---- the session -----------------------------------------------------------------------

void psp_func_00018B14() {
    constexpr uint32_t fn = 0x00018B14;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00019A98, fn + 4, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    for (uint32_t slot = 0; slot < PEER_SLOTS; ++slot) {
        if (set_slot(slot, 0, 0, fn + 8)) return;
        psp_preempt_check();
    }
    // Each step runs only if the one before gave 0 or more, so code ends up holding the first
    // failure. That value is kept across the cleanup and returned, while a success of any value
    // becomes 0.
    uint32_t code = 0;
    if (psp_call_fn_ret(psp_func_000198D8, fn + 12, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    code = psp_v0();
    if ((int32_t)code >= 0) {
        if (psp_call_fn_ret(psp_import_sceNet_2A2A1E07, fn + 16, {0x8000, 0, 0, 0, 0, 0, 0, 0})) return;
        code = psp_v0();
    }
    if ((int32_t)code >= 0) {
        psp_set_arg_list({self, 0, 0, 0, 0, 0, 0, 0});
        // The side is chosen by what the link already says, so AL_IS_HOST must be set before this
        // method is called.
        const bool host = psp_read32(ADHOC_LINK + AL_IS_HOST) != 0;
        if (psp_call_fn_ret(host ? psp_func_000189D8 : psp_func_000188B0, host ? fn + 20 : fn + 24)) return;
        code = psp_v0();
    }
    if ((int32_t)code < 0) {
        if (psp_call_fn_ret(psp_func_00018860, fn + 28, {self, 0, 0, 0, 0, 0, 0, 0})) return;
    } else {
        code = 0;
    }
    r[PSP_V0] = code;
    psp_return_to(ra);
}

AH_PIECE(00018B50)

void psp_func_000189D8() {
    constexpr uint32_t fn = 0x000189D8;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    // Drops a session left over from before, so a new id does not overwrite one that is still in
    // use.
    if (stop_delete(self, fn + 4)) return;
    psp_write32(ADHOC_LINK + AL_IS_HOST, 1);
    if (psp_call_fn_ret(psp_func_0001899C, fn + 8, {self, ADHOC_LINK + AL_SESSION_NAME, 0, 0, 0, 0, 0, 0})) return;
    if (create(kModeHost, fn + 12)) return;
    uint32_t code = psp_v0();
    if ((int32_t)code >= 0) {
        const uint32_t id = code;
        // The host takes slot 0 itself, which is why its guests are given slots from 1 up.
        if (set_slot(0, PEER_MEMBER, ADHOC_LINK + AL_OWN_MAC, fn + 16)) return;
        // The id and the counts are in place before start(), because the handlers read the id and
        // change the member count as soon as events come in.
        psp_write32(ADHOC_LINK + AL_MATCHING_ID, id);
        psp_write16(ADHOC_LINK + AL_MEMBER_COUNT, 1);
        psp_write32(ADHOC_LINK + AL_PLAYER_COUNT, 0);
        if (start(id, fn + 20)) return;
        code = (int32_t)psp_v0() < 0 ? psp_v0() : 0;
    }
    // If creating failed, the stored id is still 0 or below and this call finds nothing to stop.
    // If starting failed, it removes the session just created.
    if ((int32_t)code < 0 && stop_delete(self, fn + 24)) return;
    r[PSP_V0] = code;
    psp_return_to(ra);
}

// Unlike the host start, this neither stops an earlier session nor fills a peer slot. This
// console's slot arrives later with the host's select option.
void psp_func_000188B0() {
    constexpr uint32_t fn = 0x000188B0;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    psp_write32(ADHOC_LINK + AL_IS_HOST, 0);
    if (create(kModeClient, fn + 4)) return;
    uint32_t code = psp_v0();
    if ((int32_t)code >= 0) {
        psp_write32(ADHOC_LINK + AL_MATCHING_ID, code);
        if (start(code, fn + 8)) return;
        code = (int32_t)psp_v0() < 0 ? psp_v0() : 0;
    }
    if ((int32_t)code < 0 && stop_delete(self, fn + 12)) return;
    r[PSP_V0] = code;
    psp_return_to(ra);
}

// An id of 0 or below means no session, and -1 is stored at the end, so a second call does
// nothing. The failure paths rely on that and call this without checking first.
void psp_func_00018814() {
    constexpr uint32_t fn = 0x00018814;
    const uint32_t ra = arg(PSP_RA);
    const uint32_t id = matching_id();
    if ((int32_t)id <= 0) {
        psp_return();
        return;
    }
    if (psp_call_fn_ret(psp_import_sceNet_32B156B3, fn + 4, {id, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_import_sceNet_F16EAF4F, fn + 8, {matching_id(), 0, 0, 0, 0, 0, 0, 0})) return;
    psp_write32(ADHOC_LINK + AL_MATCHING_ID, (uint32_t)-1);
    psp_return_to(ra);
}

void psp_func_00018860() {
    constexpr uint32_t fn = 0x00018860;
    const uint32_t ra = arg(PSP_RA), self = arg(PSP_A0);
    if (psp_call_fn_ret(psp_func_00019914, fn + 4, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    // The session is stopped and deleted before the next call terminates the matching service it
    // belongs to.
    if (stop_delete(self, fn + 8)) return;
    if (psp_call_fn_ret(psp_import_sceNet_7945ECDA, fn + 12)) return;
    if (psp_call_fn_ret(psp_func_00019A98, fn + 16, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_00018C60() {
    constexpr uint32_t fn = 0x00018C60;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], index = r[PSP_A1];
    // Checked before al_host() is used. The compare is unsigned, so a negative index is refused
    // too, and the caller gets -1.
    if (index >= HOST_RECORDS) {
        ah_guard(AH_GUARD_HOST_INDEX, "a target selection of a host record other than 0 to 15");
        r[PSP_V0] = (uint32_t)-1;
        psp_return();
        return;
    }
    const uint32_t record = al_host(index);
    if (psp_call_fn_ret(psp_import_sceNet_5E3D4B79, fn + 4, {matching_id(), record + HR_MAC, 0, 0, 0, 0, 0, 0})) return;
    const uint32_t code = psp_v0();
    if ((int32_t)code >= 0) {
        // Only a record in state 2, the state a received hello gives it, moves on to 4 and becomes
        // the selected one. The client handlers compare AL_SELECTED with an event's record to tell
        // whether the event concerns this attempt.
        if (psp_read32(record + HR_STATE) == 2) {
            psp_write32(record + HR_STATE, 4);
            psp_write32(ADHOC_LINK + AL_SELECTED, index);
        }
        r[PSP_V0] = 0;
    }
    // After a failed selection v0 still holds the service's negative code, and the caller receives
    // that.
    psp_return_to(ra);
}

// Takes the option in a0 and the address in a1, and leaves the service's result in v0. The host's
// join handler uses it to accept a guest and tell it its slot.
void psp_func_00018170() {
    const uint32_t ra = arg(PSP_RA), option = arg(PSP_A0), mac = arg(PSP_A1);
    psp_set_arg_list({matching_id(), mac, SELECT_OPTION_SIZE, option, 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_import_sceNet_5E3D4B79, 0x00018170 + 4)) return;
    psp_return_to(ra);
}

void psp_func_00018D7C() {
    const uint32_t ra = arg(PSP_RA);
    if (hello_update(0x00018D7C + 4)) return;
    psp_return_to(ra);
}

void psp_func_0001899C() {
    const uint32_t dest = arg(PSP_A1);
    for (uint32_t i = 0; i < 8; ++i) psp_write8(dest + i, kSessionName[i]);
    psp_return();
}

// ---- the event callback and the dispatchers ---------------------------------------------

void psp_func_000186F0() {
    constexpr uint32_t fn = 0x000186F0, frame = 64;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], id = r[PSP_A0], event = r[PSP_A1], mac = r[PSP_A2];
    const uint32_t length = r[PSP_A3], data = r[PSP_T0];
    const uint32_t sp = ah_push(frame);
    if (event != 11 && event != 12) {
        if (psp_call_fn_ret(psp_import_sceNet_89360950, fn + 4, {mac, sp, 0, 0, 0, 0, 0, 0})) return;
    }
    const bool host = psp_read32(ADHOC_LINK + AL_IS_HOST) == 1;
    // Putting the context in front fixes where the dispatchers look: the event in a2, the address
    // in a3, the length in t0 and the data in t1.
    psp_set_arg_list({MATCHING_CONTEXT, id, event, mac, length, data, 0, 0});
    if (psp_call_fn_ret(host ? psp_func_0001819C : psp_func_00018440, host ? fn + 8 : fn + 12)) return;
    ah_pop(frame);
    psp_return_to(ra);
}

void psp_func_0001819C() {
    uint32_t* r = regs();
    const uint32_t sp = ah_push(kHostFrame);
    for (int i = 0; i < 8; ++i) psp_write32(sp + kHostSaved + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kHostRa, r[PSP_RA]);
    // Kept in a local because the record lookup below loads its own arguments over a2.
    const uint32_t event = r[PSP_A2];
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_S5] = ADHOC_LINK;
    r[PSP_S2] = r[PSP_A3];
    r[PSP_S3] = r[PSP_T0];
    r[PSP_S4] = r[PSP_T1];
    if (psp_call_fn_ret(psp_func_00019AC0, 0x0001819C + 4, {ADHOC_LINK, r[PSP_S2], 0, 0, 0, 0, 0, 0})) return;
    const uint32_t index = psp_v0();
    // Without a record for this address the event is dropped before any handler runs.
    if ((int32_t)index < 0) {
        psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
        psp_return();
        return;
    }
    r[PSP_S6] = index;
    r[PSP_S7] = al_host(index);
    // Event 1 uses row 0. Event 0 wraps to 0xFFFFFFFF and is dropped along with events past the
    // last row.
    if (event - 1 < AH_EVENT_ROWS) {
        // The frame stays pushed for the handler, which has to restore it with the same four
        // values as the exits here.
        psp_dispatch(psp_read32(AH_HOST_EVENTS + 4 * (event - 1)));
        return;
    }
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

void psp_func_00018440() {
    uint32_t* r = regs();
    const uint32_t sp = ah_push(kClientFrame);
    for (int i = 0; i < 7; ++i) psp_write32(sp + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kClientRa, r[PSP_RA]);
    const uint32_t event = r[PSP_A2];
    r[PSP_S0] = r[PSP_S4] = ADHOC_LINK;
    r[PSP_S1] = r[PSP_A3];
    r[PSP_S2] = r[PSP_T0];
    r[PSP_S3] = r[PSP_T1];
    // A hello from a console that is not a host is dropped before the record lookup. The data is
    // the sender's hello block, so the field lies at its offset from AL_HELLO, and the length is
    // tested first so that the read stays inside the data.
    if (event == 1 && r[PSP_S2] == HELLO_SIZE && psp_read32(r[PSP_S3] + AL_IS_HOST - AL_HELLO) != 1) {
        psp_frame_leave(kClientFrame, 7, 0, kClientRa);
        psp_return();
        return;
    }
    if (psp_call_fn_ret(psp_func_00019AC0, 0x00018440 + 4, {ADHOC_LINK, r[PSP_S1], 0, 0, 0, 0, 0, 0})) return;
    const uint32_t index = psp_v0();
    if ((int32_t)index < 0) {
        psp_frame_leave(kClientFrame, 7, 0, kClientRa);
        psp_return();
        return;
    }
    r[PSP_S5] = index;
    r[PSP_S6] = al_host(index);
    if (event - 1 < AH_EVENT_ROWS) {
        psp_dispatch(psp_read32(AH_CLIENT_EVENTS + 4 * (event - 1)));
        return;
    }
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

// ---- host handlers --------------------------------------------------------------------------

// Join request: accepted while the session is open and the record has a
// peer slot to give; refused with reason 2 otherwise.
void psp_func_00018238() {
    constexpr uint32_t fn = 0x00018238;
    uint32_t* r = regs();
    if (psp_call_fn_ret(psp_func_0001A2D4, fn + 4, {LINK_LAYER, 0, 0, 0, 0, 0, 0, 0})) return;
    const uint32_t host_state = psp_v0();
    const uint32_t index = r[PSP_S6], record = r[PSP_S7];
    // Job 19 together with slot 0 waiting is what counts as an open session.
    bool accept = psp_read32(ADHOC_LINK + AL_JOB) == 19 && host_state == PEER_WAITING;
    // Indices 0 to 2 lead to slots 1 to 3. Index 3 would need slot 4, which does not exist, so
    // that join is refused.
    if (accept && index >= kMemberRecords) {
        ah_guard(AH_GUARD_MEMBER_SLOT, "a join whose host record has no peer slot");
        accept = false;
    }
    if (accept) {
        if (psp_call_fn_ret(psp_import_000E4840, fn + 8, {record + HR_MAC, r[PSP_S2], 6, 0, 0, 0, 0, 0})) return;
        for (uint32_t i = 0; i < 8; ++i)
            psp_write8(r[PSP_S0] + MC_OPTION_NAME + i, psp_read8(ADHOC_LINK + AL_SESSION_NAME + i));
        // The guest takes this number as its own slot, so it must match the slot that 000182F8
        // fills for the same record.
        psp_write32(r[PSP_S0] + MC_OPTION_SLOT, index + 1);
        if (psp_call_fn_ret(psp_func_00018170, fn + 12, {r[PSP_S0], r[PSP_S2], 0, 0, 0, 0, 0, 0})) return;
        // State 3 stands for accepted but not yet established. 00018344 relies on it to undo the
        // join without touching the member count.
        psp_write32(r[PSP_S7] + HR_STATE, 3);
    } else {
        // The reason is passed by address in the word at sp + 0, which the dispatcher's frame
        // leaves free for this.
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp, kRefuseReason);
        psp_set_arg_list({matching_id(), record + HR_MAC, 4, sp, 0, 0, 0, 0});
        if (psp_call_fn_ret(psp_import_sceNet_8F58BEDF, fn + 16)) return;
    }
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

void psp_func_000182F8() {
    constexpr uint32_t fn = 0x000182F8;
    uint32_t* r = regs();
    const uint32_t index = r[PSP_S6];
    // The record's index decides the peer slot, so index 1 fills slot 2. An index without a slot
    // is reported, but its record still becomes established and is counted.
    if (index < kMemberRecords) {
        if (set_slot(index + 1, PEER_MEMBER, r[PSP_S7] + HR_MAC, fn + 4)) return;
    } else {
        ah_guard(AH_GUARD_MEMBER_SLOT, "an established member whose host record has no peer slot");
    }
    psp_write32(ADHOC_LINK + AL_SESSION_HELLO, ADHOC_LINK + AL_HELLO);
    psp_write32(r[PSP_S7] + HR_STATE, 5);
    // Raised before the hello update that follows it; 0001838C lowers it again when a record in
    // state 5 is lost.
    psp_write16(ADHOC_LINK + AL_MEMBER_COUNT, psp_read16(ADHOC_LINK + AL_MEMBER_COUNT) + 1);
    if (hello_update(fn + 8)) return;
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

void psp_func_00018344() {
    constexpr uint32_t fn = 0x00018344;
    uint32_t* r = regs();
    const uint32_t state = psp_read32(r[PSP_S7] + HR_STATE);
    if (state != 3) {
        // From here on s7 holds the record's state and no longer its address, which is the form
        // 0001838C expects, with the state to ignore in a0.
        r[PSP_S7] = state;
        r[PSP_A0] = kNoLossState;
        psp_func_0001838C();
        return;
    }
    const uint32_t index = r[PSP_S6];
    // The guest was accepted but never established, so the member count was not raised and is not
    // lowered here.
    if (remove_host(index, 0, fn + 4)) return;
    if (index < kMemberRecords && set_slot(index + 1, 0, 0, fn + 8)) return;
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

// Goes to the shared loss path whatever the state. A record in state 3 is then removed as well,
// and the peer table is sent out after it.
void psp_func_00018384() {
    uint32_t* r = regs();
    r[PSP_S7] = psp_read32(r[PSP_S7] + HR_STATE);
    r[PSP_A0] = kNoLossState;
    psp_func_0001838C();
}

void psp_func_0001838C() {
    constexpr uint32_t fn = 0x0001838C;
    uint32_t* r = regs();
    const uint32_t state = r[PSP_S7], index = r[PSP_S6];
    if (state == r[PSP_A0]) {
        psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
        psp_return();
        return;
    }
    // Only an established member was counted, so only state 5 lowers the count and renews the
    // hello.
    if (state == 5) {
        psp_write16(ADHOC_LINK + AL_MEMBER_COUNT, psp_read16(ADHOC_LINK + AL_MEMBER_COUNT) - 1);
        if (hello_update(fn + 4)) return;
    }
    // The host side passes 0 as the last argument where the client side passes 1. On the host a
    // record's index fixes its guest's slot, so the other records' indices matter.
    if (remove_host(index, 0, fn + 8)) return;
    if (index < kMemberRecords && set_slot(index + 1, 0, 0, fn + 12)) return;
    // Sent after the slot has been emptied, so the table that goes out no longer shows the lost
    // guest.
    if (psp_call_fn_ret(psp_func_00019FB8, fn + 16, {LINK_LAYER, (uint32_t)-1, 0, 0, 0, 0, 0, 0})) return;
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

void psp_func_000183FC() {
    uint32_t* r = regs();
    // The sender's slot is the record index plus 1. It is not range-checked here; the entries that
    // use it to address the peer table do that themselves.
    psp_set_arg_list({LINK_LAYER, r[PSP_S6] + 1, r[PSP_S4], r[PSP_S3], 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_func_0001A044, 0x000183FC + 4)) return;
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

void psp_func_000183F4() { psp_func_00018414(); }
void psp_func_00018414() {
    psp_frame_leave(kHostFrame, 8, kHostSaved, kHostRa);
    psp_return();
}

// ---- client handlers --------------------------------------------------------------------------

void psp_func_000184F4() {
    constexpr uint32_t fn = 0x000184F4;
    uint32_t* r = regs();
    const uint32_t record = r[PSP_S6];
    // A record in state 5 belongs to the established host, and a further hello must not set it
    // back to 2.
    if (psp_read32(record + HR_STATE) != 5) {
        psp_write32(record + HR_STATE, 2);
        if (psp_call_fn_ret(psp_import_000E4840, fn + 4, {record + HR_MAC, r[PSP_S1], 6, 0, 0, 0, 0, 0})) return;
        // The hello is stored only at its exact length. With another length the record still gets
        // its state and address, but its hello area stays as it was.
        if (r[PSP_S2] == HELLO_SIZE && psp_call_fn_ret(psp_import_000E4840, fn + 8,
                                                       {r[PSP_S6] + HR_HELLO, r[PSP_S3], HELLO_SIZE, 0, 0, 0, 0, 0}))
            return;
    }
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

void psp_func_00018538() {
    constexpr uint32_t fn = 0x00018538;
    uint32_t* r = regs();
    // Reacts only while job 11 is running and the event concerns the selected host. The record is
    // removed first, and then job 12 is posted.
    if (psp_read32(ADHOC_LINK + AL_JOB) == 11 && psp_read32(ADHOC_LINK + AL_SELECTED) == r[PSP_S5]) {
        if (remove_host(r[PSP_S5], 1, fn + 4)) return;
        if (post(12, fn + 8)) return;
    }
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

// The select option: the session name and this console's slot, taken only
// when it has the option's length and names a guest's slot.
void psp_func_00018574() {
    uint32_t* r = regs();
    const uint32_t data = r[PSP_S3];
    if (r[PSP_S2] == SELECT_OPTION_SIZE) {
        const uint32_t slot = psp_read32(data + MC_OPTION_SLOT);
        // The subtraction is unsigned, so slot 0 wraps and is refused along with 4 and above. Name
        // and slot are stored together or not at all.
        if (slot - 1 < kMemberRecords) {
            for (uint32_t i = 0; i < 8; ++i) psp_write8(ADHOC_LINK + AL_SESSION_NAME + i, psp_read8(data + i));
            psp_write32(ADHOC_LINK + AL_LOCAL_SLOT, slot);
        } else {
            ah_guard(AH_GUARD_SELECT_OPTION, "a select option naming a slot other than 1 to 3");
        }
    }
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

void psp_func_000185D0() {
    constexpr uint32_t fn = 0x000185D0;
    uint32_t* r = regs();
    if (psp_call_fn_ret(psp_import_000E4840, fn + 4, {ADHOC_LINK + AL_HOST_MAC, r[PSP_S1], 6, 0, 0, 0, 0, 0})) return;
    // Points into the host's record and not at a copy, so the session data follows whatever that
    // record holds. On the host side the same word points at its own hello block.
    psp_write32(ADHOC_LINK + AL_SESSION_HELLO, r[PSP_S6] + HR_HELLO);
    psp_write32(r[PSP_S6] + HR_STATE, 5);
    if (post(15, fn + 8)) return;
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

void psp_func_00018604() {
    constexpr uint32_t fn = 0x00018604;
    uint32_t* r = regs();
    // Losing the selected host during job 15 leads back to job 12. This test comes before the one
    // for state 5 because the record is normally in state 5 by then and would otherwise be
    // skipped.
    if (psp_read32(ADHOC_LINK + AL_JOB) == 15 && psp_read32(ADHOC_LINK + AL_SELECTED) == r[PSP_S5]) {
        if (remove_host(r[PSP_S5], 1, fn + 4)) return;
        if (post(12, fn + 8)) return;
        psp_frame_leave(kClientFrame, 7, 0, kClientRa);
        psp_return();
        return;
    }
    // Outside that case an established record is kept, and the remaining ones go on to the removal
    // in 00018650.
    if (psp_read32(r[PSP_S6] + HR_STATE) == 5) {
        psp_frame_leave(kClientFrame, 7, 0, kClientRa);
        psp_return();
        return;
    }
    psp_func_00018650();
}

void psp_func_00018650() {
    constexpr uint32_t fn = 0x00018650;
    uint32_t* r = regs();
    if (remove_host(r[PSP_S5], 1, fn + 4)) return;
    const uint32_t job = psp_read32(ADHOC_LINK + AL_JOB);
    // The job is read after the removal. Job 12 is posted only if this was the selected host and a
    // join was in progress, at job 11 or 15; otherwise the record just disappears.
    if (psp_read32(ADHOC_LINK + AL_SELECTED) == r[PSP_S5] && (job == 11 || job == 15)) {
        r[PSP_A0] = ADHOC_LINK;
        psp_func_000186A0();
        return;
    }
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

// Expects the link in a0 from its caller and adds the job code itself.
void psp_func_000186A0() {
    uint32_t* r = regs();
    r[PSP_A1] = 12;
    if (psp_call_fn_ret(psp_func_00019008, 0x000186A8)) return;
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

void psp_func_000186B0() {
    uint32_t* r = regs();
    // Passes the record index unchanged as the sender's slot, while the host side adds 1. A host
    // found at index 0 therefore counts as slot 0, the slot it gives itself.
    psp_set_arg_list({LINK_LAYER, r[PSP_S5], r[PSP_S3], r[PSP_S2], 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_func_0001A044, 0x000186B0 + 4)) return;
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}

void psp_func_000186C8() {
    psp_frame_leave(kClientFrame, 7, 0, kClientRa);
    psp_return();
}
