// The link layer: link messages (the writer, the control and peer-table
// senders, the receive dispatcher with its entries), the link object with
// its start and stop, event words and reply wait, the flag words, the peer
// table and its queries, and the per-frame keep-alive and time-out update.
//
// Dispatcher frame (16 bytes): s0 at +0, s1 at +4, s2 at +8, ra at +12; its
// entries find s0 = the message, s1 = the sender's slot, s2 = the link layer,
// a1 = the message and a3 = the received length. Update frame (48 bytes):
// s0-s7 at +0..+28, ra at +32.
#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

// Saves, restores and the header's register layout depend on these offsets, so they change
// together. The dispatcher stores three words at +0, +4 and +8 and ra at +12, which fills its 16
// bytes.
constexpr uint32_t kDispatchFrame = 16, kDispatchRa = 12;
constexpr uint32_t kUpdateFrame = 48, kUpdateRa = 32;
// Each frame holds one outgoing message: four header words at 0, the payload from 16, then the
// digest at 52 for a control message or at 100 for a peer table. That leaves 28 bytes for the
// digest in both, 80 - 52 and 128 - 100.
constexpr uint32_t kControlFrame = 80, kPeerTableFrame = 128;
// The countdown word of the peer at index 1, not of the host at index 0. The update on a console
// other than slot 0 borrows it as a second count for the host.
constexpr uint32_t kHostWatch = ADHOC_LINK + AL_PEERS + PEER_SIZE * 1 + PR_COUNTDOWN;
// What each entry reads of a message: the header, then word a, word b or the peer table.
constexpr uint32_t kNeedWordA = 24, kNeedWordB = 28, kNeedPeerTable = LINK_HEADER + 4 + PEER_SIZE * PEER_SLOTS;

uint32_t* regs() { return psp_cpu.gpr; }
uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }
uint32_t local_slot() { return psp_read32(ADHOC_LINK + AL_LOCAL_SLOT); }
// Does no bounds check, so an index that comes from a register or a message must pass flag_ok()
// first.
uint32_t flag_at(uint32_t layer, uint32_t idx) { return layer + LL_FLAGS + 4 * idx; }

// Words a and b go out as the first two of the four message words, and the other two are zero. A
// true result means that an unwind is passing, and the caller must then return at once without
// touching the registers or its frame.
bool control(uint32_t dest, uint32_t type, uint32_t a, uint32_t b, uint32_t ret) {
    return psp_call_fn_ret(psp_func_0001A1B4, ret, {LINK_LAYER, dest, type, a, b, 0, 0, 0});
}

// The compare is unsigned, so an index of -1 arrives as 0xFFFFFFFF and is refused like one that is
// too large. The caller chooses what a refused index returns.
bool flag_ok(uint32_t idx) {
    if (idx < FLAG_WORDS) return true;
    ah_guard(AH_GUARD_FLAG_INDEX, "a flag index other than 0 to 9");
    return false;
}
bool slot_ok(uint32_t slot) {
    if (slot < PEER_SLOTS) return true;
    ah_guard(AH_GUARD_SLOT, "a peer slot other than 0 to 3");
    return false;
}

// ---- the dispatcher's return and its entries' checks -----------------------------------

void dispatch_return() {
    uint32_t* r = regs();
    const uint32_t sp = r[PSP_SP];
    // The dispatcher's caller gets 0 whether the message was handled, had an unknown type or was
    // dropped as too short.
    r[PSP_V0] = 0;
    for (int i = 0; i < 3; ++i) r[PSP_S0 + i] = psp_read32(sp + 4u * (uint32_t)i);
    r[PSP_RA] = psp_read32(sp + kDispatchRa);
    r[PSP_SP] = sp + kDispatchFrame;
    psp_return();
}

// A received message that holds what its entry reads.
bool long_enough(uint32_t need) {
    // Relies on a3 still holding the received length, so an entry must ask this before it makes a
    // guest call. For example, 24 bytes are enough for word a at 20 to 23, while word b at 24 to
    // 27 needs 28.
    if (regs()[PSP_A3] >= need) return true;
    ah_guard(AH_GUARD_SHORT_MESSAGE, "a link message shorter than its entry reads");
    return false;
}
// The senders put two zero halfwords at 16, where the payload begins, so the first payload word
// lies at 20.
uint32_t word_a() { return psp_read32(regs()[PSP_S0] + 20); }
uint32_t word_b() { return psp_read32(regs()[PSP_S0] + 24); }

// ---- the update's pieces ----------------------------------------------------------------

bool keepalive(uint32_t layer, uint32_t ret) {
    // The old value is tested, not the lowered one. After a reload of N, the next N calls only
    // count down and the call that finds 0 sends, which makes one keep-alive in N + 1 calls. A
    // counter of 0 sends at once.
    const int32_t old = ah_s32(layer + LL_KEEPALIVE);
    psp_write32(layer + LL_KEEPALIVE, (uint32_t)(old - 1));
    if (old > 0) return false;
    psp_write32(layer + LL_KEEPALIVE, KEEPALIVE_RELOAD);
    return control((uint32_t)-1, multiplayer_adhoc::msg::KEEPALIVE, 0, 0, ret);
}

bool leave(uint32_t ret) {
    return psp_call_fn_ret(psp_func_00019E28, ret, {LINK_LAYER, 0, 0, 0, 0, 0, 0, 0});
}

// Marks slot 0 timed out and asks to leave.
bool host_lost(uint32_t ret) {
    // Both words are written before the guest call, so a later update finds PEER_TIMED_OUT in slot
    // 0 and does not ask to leave a second time.
    psp_write32(al_peer(0) + PR_COUNTDOWN, 0);
    psp_write32(al_peer(0) + PR_STATE, PEER_TIMED_OUT);
    return leave(ret);
}

// Job 0: the network down, the link stopped, peers marked (every one, or
// only the numbered ones).
bool shut_down(uint32_t layer, bool numbered_only, uint32_t ret) {
    // The wrapper called here hands on a release level of 0, which takes down all stages of the
    // network. The link layer is stopped after that.
    if (psp_call_fn_ret(psp_func_00019E4C, ret, {LINK_LAYER, 0, 0, 0, 0, 0, 0, 0})) return true;
    // Uses a second return address, ret + 4, so a caller that passes fn + 24 has fn + 28 taken as
    // well.
    if (psp_call_fn_ret(psp_func_0001A6AC, ret + 4, {layer, 0, 0, 0, 0, 0, 0, 0})) return true;
    for (uint32_t i = 0; i < PEER_SLOTS; ++i) {
        // Stopping the link clears the countdowns but leaves the states alone, so they are marked
        // here. With numbered_only, a slot in another state keeps it.
        if (!numbered_only || psp_read32(al_peer(i) + PR_STATE) == PEER_NUMBERED)
            psp_write32(al_peer(i) + PR_STATE, PEER_TIMED_OUT);
        psp_preempt_check();
    }
    return false;
}

} // namespace

// ---- link messages -----------------------------------------------------------------------

void psp_func_00019F7C() {
    uint32_t* r = regs();
    // The arguments and ra go into locals first, because the call below loads its own argument
    // registers.
    const uint32_t ra = r[PSP_RA], msg = r[PSP_A1], digest = r[PSP_A2], payload = r[PSP_A3];
    const uint32_t n = r[PSP_T0], type = r[PSP_T1];
    psp_write32(msg + 0, LINK_MAGIC);
    // The recorded length covers the whole message: 16 bytes of header words, n of payload and 16
    // more for the digest. A payload of 36 bytes is recorded as 68.
    psp_write32(msg + 4, n + 32);
    psp_write32(msg + 8, type);
    psp_write32(msg + 12, 0);
    // Works over the finished payload and is given the digest's address, so a sender must fill the
    // payload completely before it calls this writer.
    if (psp_call_fn_ret(psp_func_000D49AC, 0x00019F7C + 4, {payload, n, digest, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Builds the message on the guest stack in the order the writer needs: the payload first, then
// header and digest, then the send. On an unwind it returns without popping the frame or going
// back to ra.
void psp_func_0001A1B4() {
    constexpr uint32_t fn = 0x0001A1B4;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], dest = r[PSP_A1], type = r[PSP_A2];
    const uint32_t words[4] = {r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2]};
    const uint32_t sp = ah_push(kControlFrame);
    psp_write16(sp + 16, 0);
    psp_write16(sp + 18, 0);
    for (uint32_t i = 0; i < 4; ++i) psp_write32(sp + 20 + 4 * i, words[i]);
    // Clears the last 16 payload bytes, 36 to 51. They lie in the payload area in front of the
    // digest, and without this they would hold whatever the stack held before.
    for (uint32_t off = 36; off < 52; off += 4) psp_write32(sp + off, 0);
    psp_set_arg_list({LINK_LAYER, sp, sp + 52, sp + 16, CONTROL_PAYLOAD, type, 0, 0});
    if (psp_call_fn_ret(psp_func_00019F7C, fn + 4)) return;
    if (psp_call_fn_ret(psp_func_00019EB8, fn + 8, {LINK_LAYER, dest, sp, CONTROL_SIZE, 0, 0, 0, 0})) return;
    ah_pop(kControlFrame);
    psp_return_to(ra);
}

// Sends the peer records whole, copied behind the two zero halfwords at sp + 20. The receiving
// entry copies them back from the same offset, so the two must agree on it.
void psp_func_00019FB8() {
    constexpr uint32_t fn = 0x00019FB8;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], dest = r[PSP_A1];
    const uint32_t sp = ah_push(kPeerTableFrame);
    psp_write16(sp + 16, 0);
    psp_write16(sp + 18, 0);
    if (psp_call_fn_ret(psp_import_000E4840, fn + 4,
                        {sp + 20, al_peer(0), PEER_SIZE * PEER_SLOTS, 0, 0, 0, 0, 0}))
        return;
    psp_set_arg_list({LINK_LAYER, sp, sp + 100, sp + 16, PEER_TABLE_PAYLOAD, multiplayer_adhoc::msg::PEER_TABLE, 0, 0});
    if (psp_call_fn_ret(psp_func_00019F7C, fn + 8)) return;
    if (psp_call_fn_ret(psp_func_00019EB8, fn + 12, {LINK_LAYER, dest, sp, PEER_TABLE_SIZE, 0, 0, 0, 0})) return;
    ah_pop(kPeerTableFrame);
    // The send's own result is dropped, and a normal return reports 0.
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// The receive dispatcher. A message too short for its header is dropped
// before its type is read.
void psp_func_0001A044() {
    uint32_t* r = regs();
    const uint32_t sp = ah_push(kDispatchFrame);
    // The caller's s0 to s2 must be saved before the lines below reuse them for the message, the
    // slot and the layer.
    for (int i = 0; i < 3; ++i) psp_write32(sp + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kDispatchRa, r[PSP_RA]);
    r[PSP_S2] = r[PSP_A0];
    // Must come before a1 is overwritten with the message two lines down, or the sender's slot
    // would be lost.
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S0] = r[PSP_A2];
    r[PSP_A1] = r[PSP_A2];
    if (!long_enough(LINK_HEADER)) {
        dispatch_return();
        return;
    }
    // The subtraction is unsigned, so a type below PEERS_REQUEST wraps to a huge k and reaches the
    // default entry, just as a type past the last row does.
    const uint32_t k = psp_read32(r[PSP_S0] + 8) - multiplayer_adhoc::msg::PEERS_REQUEST;
    if (k < AH_MESSAGE_ROWS) {
        // The frame is still pushed when an entry starts, so each entry has to finish through
        // dispatch_return().
        psp_dispatch(psp_read32(AH_MESSAGE_TABLE + 4 * k));
        return;
    }
    psp_func_0001A16C();
}

// Answers the sender alone: the peer table goes to the slot kept in s1.
void psp_func_0001A098() {
    if (psp_call_fn_ret(psp_func_00019FB8, 0x0001A0A4, {LINK_LAYER, regs()[PSP_S1], 0, 0, 0, 0, 0, 0})) return;
    dispatch_return();
}

// Replaces this console's whole table with the received one. Nothing is merged, so states,
// addresses, player ids and countdowns all become the sender's.
void psp_func_0001A0B0() {
    if (long_enough(kNeedPeerTable)) {
        if (psp_call_fn_ret(psp_import_000E4840, 0x0001A0C8,
                            {al_peer(0), regs()[PSP_S0] + 20, PEER_SIZE * PEER_SLOTS, 0, 0, 0, 0, 0}))
            return;
    }
    dispatch_return();
}

// Word a is the flag index and word b the complete new value, the layout in which the FLAG_SET
// senders pass them. The value replaces the old bits and is not added to them.
void psp_func_0001A0E4() {
    if (long_enough(kNeedWordB) && flag_ok(word_a())) psp_write32(flag_at(regs()[PSP_S2], word_a()), word_b());
    dispatch_return();
}

// Adds the sender's bit and keeps the others: with a word of 1, a message from slot 2 gives 1 | 4
// = 5.
void psp_func_0001A0FC() {
    uint32_t* r = regs();
    if (long_enough(kNeedWordA) && flag_ok(word_a())) {
        const uint32_t at = flag_at(r[PSP_S2], word_a());
        psp_write32(at, psp_read32(at) | psp_sll(1, r[PSP_S1]));
    }
    dispatch_return();
}

// An incoming event word also clears the outgoing one, so 0001A518 sends 0 from then on until a
// new outgoing word is set.
void psp_func_0001A120() {
    uint32_t* r = regs();
    if (long_enough(kNeedWordA)) {
        psp_write32(r[PSP_S2] + LL_EVENT_OUT, 0);
        psp_write32(r[PSP_S2] + LL_EVENT_IN, word_a());
    }
    dispatch_return();
}

// The mark takes the place of the collected bits, and 0001A4A8 then reports the flag as 2.
void psp_func_0001A130() {
    if (long_enough(kNeedWordA) && flag_ok(word_a())) psp_write32(flag_at(regs()[PSP_S2], word_a()), FLAG_MARKED);
    dispatch_return();
}

// The receiving half of the time-out: refilling the sender's countdown keeps the update from
// counting it down to 0. The slot is checked because the dispatchers in the matching code derive
// it from a host record index, which is not limited to 3.
void psp_func_0001A148() {
    const uint32_t slot = regs()[PSP_S1];
    if (slot_ok(slot)) psp_write32(al_peer(slot) + PR_COUNTDOWN, COUNTDOWN_RELOAD);
    dispatch_return();
}

// Default entry: offers the message to receiver B and then to receiver A, and drops it if neither
// is set. The arguments are loaded again for A because B's code may have changed them, and A's
// address is read only after B has returned.
void psp_func_0001A16C() {
    uint32_t* r = regs();
    const uint32_t receiver_b = psp_read32(r[PSP_S2] + LL_RECEIVER_B);
    if (receiver_b != 0) {
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_S1];
        if (psp_call_ret(receiver_b, 0x0001A17C)) return;
    }
    const uint32_t receiver_a = psp_read32(r[PSP_S2] + LL_RECEIVER_A);
    if (receiver_a != 0) {
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_S1];
        if (psp_call_ret(receiver_a, 0x0001A190)) return;
    }
    dispatch_return();
}

void psp_func_0001A198() { dispatch_return(); }

// ---- the link layer object -----------------------------------------------------------------

void psp_func_00019D5C() {
    uint32_t* r = regs();
    const uint32_t self = r[PSP_A0];
    // The constructor sets only the virtual table and the two receivers. The active word, the mode
    // and the flag words are left as they are until other methods write them.
    psp_write32(self + LL_VTABLE, AH_LAYER_VTABLE);
    psp_write32(self + LL_RECEIVER_A, 0);
    psp_write32(self + LL_RECEIVER_B, 0);
    r[PSP_V0] = self;
    psp_return();
}

// A null object is accepted and ignored. The memory goes back to the heap only with bit 0 of the
// flags: 1 or 3 frees it, 2 does not.
void psp_func_00019D78() {
    const uint32_t ra = arg(PSP_RA), self = arg(PSP_A0), flags = arg(PSP_A1);
    if (self == 0) {
        psp_return();
        return;
    }
    psp_write32(self + LL_VTABLE, AH_LAYER_VTABLE);
    if (flags & 1) {
        if (psp_call_ret(sys::HEAP_DELETE, 0x00019D78 + 4, {sys::globals::HEAP, self, 0, 0, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

// Builds the layer in place first and then registers the destructor record, so the record is only
// registered for a constructed object.
void psp_func_0001AB00() {
    const uint32_t ra = arg(PSP_RA);
    if (psp_call_fn_ret(psp_func_00019D5C, 0x0001AB00 + 4, {LINK_LAYER, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_ret(crt::REGISTER_STATIC_DTOR, 0x0001AB00 + 8, {AH_LAYER_DTOR_RECORD, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Takes the mode in a1. A keep-alive count of 0 lets the first update that sends do so at once,
// and full countdowns keep the peers from being timed out straight away.
void psp_func_0001A670() {
    const uint32_t self = arg(PSP_A0);
    psp_write32(self + LL_ACTIVE, 1);
    psp_write32(self + LL_MODE, arg(PSP_A1));
    psp_write32(self + LL_KEEPALIVE, 0);
    for (uint32_t i = 0; i < PEER_SLOTS; ++i) psp_write32(al_peer(i) + PR_COUNTDOWN, COUNTDOWN_RELOAD);
    psp_return();
}

// With the active word at 0 the update returns before it does anything. Peer states are not
// changed here.
void psp_func_0001A6AC() {
    psp_write32(arg(PSP_A0) + LL_ACTIVE, 0);
    for (uint32_t i = 0; i < PEER_SLOTS; ++i) psp_write32(al_peer(i) + PR_COUNTDOWN, 0);
    psp_return();
}

AH_PIECE(0001A690)
AH_PIECE(0001A6BC)

void psp_func_0001A518() {
    const uint32_t ra = arg(PSP_RA), self = arg(PSP_A0);
    // The count is tested before it grows: calls that find 0 to 29 only count, and the 31st finds
    // 30, resets it and sends.
    const uint32_t old = psp_read32(self + LL_EVENT_COUNTER);
    psp_write32(self + LL_EVENT_COUNTER, old + 1);
    if (old < 30) {
        psp_return();
        return;
    }
    psp_write32(self + LL_EVENT_COUNTER, 0);
    const uint32_t dest = local_slot() == 0 ? (uint32_t)-1 : 0;
    if (control(dest, multiplayer_adhoc::msg::EVENT_WORD, psp_read32(self + LL_EVENT_OUT), 0, 0x0001A518 + 4)) return;
    psp_return_to(ra);
}

// Sends the request to slot 0 and then starts the wait at 100, the lowest value that 0001A614
// treats as waiting.
void psp_func_0001A5C8() {
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA];
    if (control(0, r[PSP_A1], 0, 0, 0x0001A5C8 + 4)) return;
    psp_write32(LINK_LAYER + LL_REPLY_WAIT, 100);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Returns 1 while a reply is awaited and advances the count with each such call. From 100 on, the
// 302nd call finds 401 and stores -1 but still returns 1; the next finds -1 and returns 0.
void psp_func_0001A614() {
    const int32_t w = ah_s32(LINK_LAYER + LL_REPLY_WAIT);
    uint32_t v0 = 0;
    if (w >= 100) {
        psp_write32(LINK_LAYER + LL_REPLY_WAIT, (uint32_t)(w + 1));
        if (w >= 401) psp_write32(LINK_LAYER + LL_REPLY_WAIT, (uint32_t)-1);
        v0 = 1;
    }
    regs()[PSP_V0] = v0;
    psp_return();
}

// Ends the wait early, since 0 is below the 100 at which waiting starts.
void psp_func_0001A660() {
    psp_write32(LINK_LAYER + LL_REPLY_WAIT, 0);
    psp_return();
}

// ---- flag words ------------------------------------------------------------------------------

void psp_func_0001A2F4() {
    const uint32_t ra = arg(PSP_RA), self = arg(PSP_A0), idx = arg(PSP_A1);
    if (!flag_ok(idx)) {
        psp_return();
        return;
    }
    // The value 1 is slot 0's bit alone, so bits collected earlier are dropped here and, through
    // the message, in the receivers' copies.
    psp_write32(flag_at(self, idx), 1);
    if (control((uint32_t)-1, multiplayer_adhoc::msg::FLAG_SET, idx, 1, 0x0001A2F4 + 4)) return;
    psp_return_to(ra);
}

// Refused indices report a missing peer, so no caller goes on to mark them.
void psp_func_0001A33C() {
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], idx = r[PSP_A1];
    if (!flag_ok(idx)) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    const uint32_t at = flag_at(self, idx), own = local_slot();
    uint32_t ready = 0, missing = 0;
    // The word is read afresh for each slot because an earlier turn may have stored a new value in
    // it.
    for (uint32_t i = 0; i < PEER_SLOTS; ++i) {
        const uint32_t w = psp_read32(at), bit = 1u << i;
        if (i == own) {
            psp_write32(at, w | bit);
            ++ready;
        } else if (ah_s32(al_peer(i) + PR_STATE) <= 0) {
            // A slot without a peer loses its bit, so a peer that joins there later is not counted
            // as ready on the strength of an old one.
            psp_write32(at, w & ~bit);
        } else if (w & bit) {
            ++ready;
        } else {
            ++missing;
        }
        psp_preempt_check();
    }
    // 1 means a present peer has not reported, 2 that only this console counts, 0 that all present
    // are ready. With own slot 0 and only peer 1 present, a word of 1 gives 1 and a word of 3
    // gives 0; with no peer present the result is 2.
    const uint32_t result = missing != 0 ? 1 : ready == 1 ? 2 : 0;
    // One counter serves all the flags of the layer, so polling two of them shares the pace. Calls
    // that find 0 to 60 only count, and the 62nd finds 61 and sends the current word.
    const uint32_t n = psp_read32(self + LL_FLAG_COUNTER);
    psp_write32(self + LL_FLAG_COUNTER, n + 1);
    if (n >= 61) {
        psp_write32(self + LL_FLAG_COUNTER, 0);
        if (control((uint32_t)-1, multiplayer_adhoc::msg::FLAG_SET, idx, psp_read32(at), 0x0001A33C + 4)) return;
    }
    r[PSP_V0] = result;
    psp_return_to(ra);
}

AH_PIECE(0001A370)

void psp_func_0001A440() {
    const uint32_t ra = arg(PSP_RA), self = arg(PSP_A0), idx = arg(PSP_A1);
    if (!flag_ok(idx)) {
        psp_return();
        return;
    }
    // Sends again on each call until this console's bit shows up in its own copy. Nothing here
    // sets that bit, so it has to arrive by another path, such as a received flag word. Slot 2
    // tests for 4.
    if ((psp_read32(flag_at(self, idx)) & psp_sll(1, local_slot())) == 0) {
        if (control(0, multiplayer_adhoc::msg::FLAG_READY, idx, 0, 0x0001A440 + 4)) return;
    }
    psp_return_to(ra);
}

void psp_func_0001A4A8() {
    uint32_t* r = regs();
    const uint32_t idx = r[PSP_A1];
    uint32_t v0 = 0;
    if (flag_ok(idx)) {
        const uint32_t v = psp_read32(flag_at(r[PSP_A0], idx));
        // The mark is compared first so that its sign does not matter. Any other negative word
        // gives 0, as an empty flag or a refused index does.
        v0 = v == FLAG_MARKED ? 2 : (int32_t)v > 0 ? 1 : 0;
    }
    r[PSP_V0] = v0;
    psp_return();
}

void psp_func_0001A4E0() {
    const uint32_t self = arg(PSP_A0), idx = arg(PSP_A1);
    // A negative index clears all the words. The sign has to be tested before flag_ok(), which
    // would refuse such an index as too large.
    if ((int32_t)idx < 0) {
        for (uint32_t i = 0; i < FLAG_WORDS; ++i) psp_write32(flag_at(self, i), 0);
    } else if (flag_ok(idx)) {
        psp_write32(flag_at(self, idx), 0);
    }
    psp_return();
}

AH_PIECE(0001A4EC)

// ---- the peer table and its queries -------------------------------------------------------

void psp_func_0001A230() {
    constexpr uint32_t fn = 0x0001A230;
    const uint32_t ra = arg(PSP_RA), slot = arg(PSP_A1), state = arg(PSP_A2), mac = arg(PSP_A3);
    if (!slot_ok(slot)) {
        psp_return();
        return;
    }
    const uint32_t p = al_peer(slot);
    psp_write32(p + PR_STATE, state);
    // State 0 wipes the 6 address bytes, while another state with a null address keeps those
    // already stored. The player id is left alone, which lets the departed count still find it
    // after the state has dropped to 0.
    if (state == 0) {
        if (psp_call_fn_ret(psp_import_000E4838, fn + 4, {p + PR_MAC, 0, 6, 0, 0, 0, 0, 0})) return;
    } else if (mac != 0) {
        if (psp_call_fn_ret(psp_import_000E4840, fn + 8, {p + PR_MAC, mac, 6, 0, 0, 0, 0, 0})) return;
    }
    // The mirror follows slot 0 only through this setter. Code that writes the state directly,
    // such as host_lost(), leaves it unchanged.
    if (slot == 0 && psp_read32(ADHOC_LINK + AL_IS_HOST) == 1) psp_write32(ADHOC_LINK + AL_HOST_MIRROR, state);
    psp_return_to(ra);
}

// A refused slot reads as 0, the state of an emptied slot, so callers that test for a value above
// 0 take it as absent.
void psp_func_0001A2D4() {
    const uint32_t slot = arg(PSP_A1);
    regs()[PSP_V0] = slot_ok(slot) ? psp_read32(al_peer(slot) + PR_STATE) : 0;
    psp_return();
}

void psp_func_0001A6FC() {
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA];
    if (psp_call_fn_ret(psp_func_0001A2D4, 0x0001A6FC + 4, {LINK_LAYER, r[PSP_A1], 0, 0, 0, 0, 0, 0})) return;
    r[PSP_V0] = (int32_t)psp_v0() > 0 ? 1 : 0;
    psp_return_to(ra);
}

void psp_func_0001A6D8() {
    regs()[PSP_V0] = local_slot() == 0 ? 1 : 0;
    psp_return();
}

void psp_func_0001A7A0() {
    const uint32_t slot = local_slot();
    regs()[PSP_V0] = slot_ok(slot) ? psp_read32(al_peer(slot) + PR_PLAYER) : (uint32_t)-1;
    psp_return();
}

void psp_func_0001A780() {
    const uint32_t slot = arg(PSP_A1);
    regs()[PSP_V0] = slot_ok(slot) ? psp_read32(al_peer(slot) + PR_PLAYER) : (uint32_t)-1;
    psp_return();
}

// Loads the start values and runs straight into the loop, which returns to this method's caller.
// The player id stays in a1 throughout.
void psp_func_0001A748() {
    uint32_t* r = regs();
    r[PSP_V0] = 0;
    r[PSP_A0] = ADHOC_LINK;
    psp_func_0001A754();
}

// The loop of the slot of player: v0 = the slot to look at, a0 = the link,
// a1 = the player id.
void psp_func_0001A754() {
    uint32_t* r = regs();
    for (uint32_t i = r[PSP_V0]; i < PEER_SLOTS; ++i) {
        if (psp_read32(r[PSP_A0] + AL_PEERS + PR_PLAYER + PEER_SIZE * i) == r[PSP_A1]) {
            r[PSP_V0] = i;
            psp_return();
            return;
        }
        psp_preempt_check();
    }
    // An id that is not in the table gives 0, the same value as a match in slot 0, so the result
    // alone does not prove that the id was found.
    r[PSP_V0] = 0;
    psp_return();
}

// The job is compared as signed, so negative codes also give 1. Job 15, which the client posts
// once its host is established, is the first to give 0.
void psp_func_0001A7C4() {
    regs()[PSP_V0] = ah_s32(ADHOC_LINK + AL_JOB) < 15 ? 1 : 0;
    psp_return();
}

// Presence is only looked up once the job has reached 15; before that the answer is 0. Then the id
// is turned into a slot, and a state above 0 counts as present.
void psp_func_0001A7E8() {
    constexpr uint32_t fn = 0x0001A7E8;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], id = r[PSP_A1];
    if (psp_call_fn_ret(psp_func_0001A7C4, fn + 4)) return;
    uint32_t present = 0;
    if (psp_v0() == 0) {
        if (psp_call_fn_ret(psp_func_0001A748, fn + 8, {LINK_LAYER, id, 0, 0, 0, 0, 0, 0})) return;
        if (psp_call_fn_ret(psp_func_0001A2D4, fn + 12, {LINK_LAYER, psp_v0(), 0, 0, 0, 0, 0, 0})) return;
        present = (int32_t)psp_v0() > 0 ? 1 : 0;
    }
    r[PSP_V0] = present;
    psp_return_to(ra);
}

void psp_func_0001A850() {
    uint32_t* r = regs();
    r[PSP_V0] = 0;
    r[PSP_A0] = ADHOC_LINK;
    r[PSP_A1] = 0;
    psp_func_0001A860();
}

// The loop of the departed count: v0 = the count, a0 = the link, a1 = the slot.
void psp_func_0001A860() {
    uint32_t* r = regs();
    for (; r[PSP_A1] < PEER_SLOTS; ++r[PSP_A1]) {
        const uint32_t p = r[PSP_A0] + AL_PEERS + PEER_SIZE * r[PSP_A1];
        // Counts slots whose state is 0 or below but which still carry a player id. States 2, 0,
        // 0, 0 with ids 0, 1, -1, -1 give 1.
        if (ah_s32(p + PR_STATE) <= 0 && ah_s32(p + PR_PLAYER) >= 0) ++r[PSP_V0];
        psp_preempt_check();
    }
    psp_return();
}

void psp_func_0001A738() {
    regs()[PSP_V0] = 0;
    psp_return();
}
void psp_func_0001A894() { psp_return(); }
void psp_func_0001A510() { psp_return(); }

// ---- keep-alive and time-outs ------------------------------------------------------------------

void psp_func_0001A89C() {
    constexpr uint32_t fn = 0x0001A89C;
    uint32_t* r = regs();
    const uint32_t self = r[PSP_A0];
    // Must stay ahead of the push: this path returns with no frame to undo.
    if (psp_read32(self + LL_ACTIVE) == 0) {
        psp_return();
        return;
    }
    const uint32_t sp = ah_push(kUpdateFrame);
    for (int i = 0; i < 8; ++i) psp_write32(sp + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kUpdateRa, r[PSP_RA]);
    const uint32_t own = local_slot();
    // Slot 0 outside mode 1 is the one case that does not react to job 0 below.
    const bool job_zero_checked = psp_read32(self + LL_MODE) == 1 || own != 0;
    if (psp_read32(self + LL_MODE) == 1) {
        if (keepalive(self, fn + 4)) return;
        // In mode 1 each console watches all numbered peers but itself. A peer whose countdown is
        // at 1 is marked in this very call, and only the loss of slot 0 makes this console leave.
        for (uint32_t i = 0; i < PEER_SLOTS; ++i) {
            const uint32_t p = al_peer(i);
            if (psp_read32(p + PR_STATE) == PEER_NUMBERED && i != own) {
                const int32_t left = ah_s32(p + PR_COUNTDOWN) - 1;
                psp_write32(p + PR_COUNTDOWN, (uint32_t)left);
                if (left <= 0) {
                    psp_write32(p + PR_COUNTDOWN, 0);
                    psp_write32(p + PR_STATE, PEER_TIMED_OUT);
                    if (i == 0 && leave(fn + 8)) return;
                }
            }
            psp_preempt_check();
        }
    } else if (own == 0) {
        if (keepalive(self, fn + 12)) return;
    } else {
        const uint32_t host = al_peer(0);
        const uint32_t state = psp_read32(host + PR_STATE);
        // While slot 0 is waiting, its own countdown runs and the second count is kept full, so
        // the second one starts from its full value when the waiting ends. A host already timed
        // out runs neither.
        if (state == PEER_WAITING) {
            const int32_t left = ah_s32(host + PR_COUNTDOWN) - 1;
            psp_write32(host + PR_COUNTDOWN, (uint32_t)left);
            if (left <= 0 && host_lost(fn + 16)) return;
            psp_write32(kHostWatch, COUNTDOWN_RELOAD);
        } else if (state != PEER_TIMED_OUT) {
            const int32_t left = ah_s32(kHostWatch) - 1;
            psp_write32(kHostWatch, (uint32_t)left);
            if (left <= 0 && host_lost(fn + 20)) return;
        }
    }
    if (job_zero_checked && psp_read32(ADHOC_LINK + AL_JOB) == 0) {
        if (shut_down(self, psp_read32(self + LL_MODE) == 1, fn + 24)) return;
    }
    // The one way out once the frame is pushed, apart from an unwind.
    psp_func_0001AAD4();
}

AH_PIECE(0001A940)
AH_PIECE(0001A9AC)
AH_PIECE(0001AAC0)

void psp_func_0001AAD4() {
    psp_frame_leave(kUpdateFrame, 8, 0, kUpdateRa);
    psp_return();
}
