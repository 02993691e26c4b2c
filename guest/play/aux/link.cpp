// The play link handle and the linked-play messages: the handle's
// construction, init and exchange-record reset; the three senders of the
// 68-byte play messages, the receive callback with its override table, and
// the type dispatcher whose handler entries file what the other consoles
// report.
//
// The senders zero every payload byte they do not set (the bytes after the
// fifth word, the tail after a short block), so the digest and the packet
// carry no stale stack bytes; a block of more than 32 bytes is cut to 32.
// Results from a sender whose player id is not 0..3 set the arrival bit
// and file nothing, since the record holds copies for ids 0..3 only.
#include "guest/play/aux/aux.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"

namespace {

// The frame holds the 68-byte message from sp+0, which ends below the saved ra at sp+80.
constexpr uint32_t kSenderFrame = 96; // the message at sp+0, ra at sp+80
constexpr uint32_t kSenderRa = 80;
// These guest addresses do double duty: they name the call origin and serve as the position values
// that the dispatcher loop switches on.
constexpr uint32_t kDispatcher = 0x0008607C;
constexpr uint32_t kDispatcherFrame = 16; // s0 +0, s1 +4, ra +8
constexpr uint32_t kExit = 0x00086214;

// The first word of the handle is the link layer's address, put there by psp_func_00085FDC, so
// that function has to run before a send or a reset.
uint32_t link_of(uint32_t handle) { return psp_read32(handle); }

// Clears bytes from `from` up to but not including `to`; an empty or reversed range writes
// nothing.
void zero(uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; ++a) psp_write8(a, 0);
}

// Header and digest of the message in `b`; true on unwind.
bool seal(uint32_t link, uint32_t b, uint32_t type, uint32_t fn, uint32_t site) {
    // Call this once the payload is complete, because the digest is made from the payload bytes: a
    // later change to them would no longer match it.
    psp_set_arg_list({link, b, b + MSG_DIGEST, b + MSG_PAYLOAD, MSG_PAYLOAD_SIZE, type, 0, 0});
    return psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, fn, site);
}

// The words of a message of up to five words; the rest of the payload is 0.
void fill_words(uint32_t b, uint32_t type, const uint32_t* words, uint32_t n) {
    psp_write16(b + MSG_PAYLOAD, 0);
    psp_write32(b + 8, type);
    psp_write16(b + MSG_PAYLOAD + 2, 0);
    for (uint32_t i = 0; i < n; ++i) psp_write32(b + MSG_WORDS + 4 * i, words[i]);
    // Clears from the end of the last word given up to the digest, so a four-word message carries
    // its fifth word as 0.
    zero(b + MSG_WORDS + 4 * n, b + MSG_DIGEST);
}

// Lists the table targets that the loop below can run itself; other targets are handed to the
// general dispatch.
bool is_handler(uint32_t a) {
    return a == 0x860D4 || a == 0x860EC || a == 0x86104 || a == 0x86168 || a == 0x861C4 || a == 0x861F4 ||
           a == kExit;
}

// Adds the slot's bit and keeps the bits of the others: with 1 already stored, slot 2 gives 5. The
// field is one byte, which has room for slots 0..7.
void set_arrival(uint32_t at, uint32_t slot) {
    psp_write8(at, psp_read8(at) | (1u << (slot & 31)));
}

// The dispatcher and its handler entries, all in the dispatcher's frame:
// s0 = the PlayExchangeRecord, s1 = the packet, a0 = the sender's slot,
// a2 = the LinkLayer.
void dispatcher_body(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    // `at` acts as the program counter: a case either sets the next position and breaks, or
    // returns from the function.
    for (;;) {
        switch (at) {
        case kDispatcher: {
            const uint32_t packet = r[PSP_A0], slot = r[PSP_A1];
            // Only this case pushes the frame. The entries that start at a handler rely on their
            // caller having pushed it and set s0, s1, a0 and a2, since the exit pops it for them.
            r[PSP_SP] -= kDispatcherFrame;
            psp_write32(r[PSP_SP] + 0, r[PSP_S0]);
            psp_write32(r[PSP_SP] + 4, r[PSP_S1]);
            psp_write32(r[PSP_SP] + 8, r[PSP_RA]);
            r[PSP_S1] = packet;
            r[PSP_S0] = ax_context() + play_context::play_context::TAIL;
            r[PSP_A2] = multiplayer_adhoc::globals::LINK_LAYER;
            r[PSP_A0] = slot;
            // Subtracting 1 in unsigned arithmetic sends type 0 to a huge value, so a single test
            // rejects both 0 and types above 8. Type 3 reads the table word at +8.
            const uint32_t t = psp_read32(packet + 8) - 1;
            if (t >= 8) { at = kExit; break; }
            const uint32_t target = psp_read32(AX_MESSAGE_TABLE + 4 * t);
            // Control leaves this loop for good here, with the frame still pushed and the four
            // registers already set as the handlers expect them.
            if (!is_handler(target)) { psp_dispatch(target); return; }
            at = target;
            break;
        }
        // A pure signal: the sender's bit is the whole effect, and the payload is not read.
        case 0x860D4:
            set_arrival(r[PSP_S0] + EX_SIGNAL1, r[PSP_A0]);
            at = kExit;
            break;
        case 0x860EC:
            set_arrival(r[PSP_S0] + EX_SIGNAL2, r[PSP_A0]);
            at = kExit;
            break;
        case 0x86104:
        case 0x86168: {
            const bool figures = at == 0x86104;
            // The bit is set before the player lookup, because the lookup's arguments overwrite a0
            // and because the arrival counts even if the id is then refused. Both kinds of result
            // share this byte, so a set bit does not tell which of the two came.
            set_arrival(r[PSP_S0] + EX_RESULTS, r[PSP_A0]);
            psp_set_args(r[PSP_A2], r[PSP_A0]);
            if (psp_call_site(multiplayer_adhoc::PLAYER_OF_SLOT, kDispatcher, figures ? 1 : 2)) return;
            // The record and the packet are taken from s0 and s1, which the calling convention
            // preserves across the call, unlike a0 and a2.
            const uint32_t p = psp_v0(), e = r[PSP_S0], pk = r[PSP_S1];
            // The comparison is unsigned, so a negative id is refused along with ids of 4 and
            // above.
            if (p >= 4) {
                ax_guard(AX_GUARD_PLAYER_ID, "results from a sender without a player id 0..3");
            } else if (figures) {
                // The words do not keep their packet order: the first three go to +8, +4 and +0,
                // the fourth to +12. The fifth goes to a separate array with one word per player.
                // Player 2's copy starts 80 bytes into the copies.
                const uint32_t k = e + EX_COPIES + 40 * p;
                psp_write32(k + 8, psp_read32(pk + 20));
                psp_write32(k + 4, psp_read32(pk + 24));
                psp_write32(k + 0, psp_read32(pk + 28));
                psp_write32(k + 12, psp_read32(pk + 32));
                psp_write32(e + EX_WORD4 + 4 * p, psp_read32(pk + 36));
            } else {
                // These five values are stored as halfwords at +16..+25 of the same 40-byte copy,
                // clear of the words at +0..+15. The two kinds of result can thus arrive in either
                // order without overwriting each other.
                const uint32_t k = e + EX_COPIES + 40 * p;
                psp_write16(k + 24, psp_read32(pk + 20));
                psp_write16(k + 22, psp_read32(pk + 24));
                psp_write16(k + 20, psp_read32(pk + 28));
                psp_write16(k + 16, psp_read32(pk + 32));
                psp_write16(k + 18, psp_read32(pk + 36));
            }
            at = kExit;
            break;
        }
        case 0x861C4: {
            psp_set_args(r[PSP_A2], r[PSP_A0]);
            if (psp_call_site(multiplayer_adhoc::PLAYER_OF_SLOT, kDispatcher, 3)) return;
            const uint32_t p = psp_v0();
            // The player id is narrowed to a signed byte before it is passed on, so 0xFF reaches
            // the judge as -1. The event itself is the first payload word.
            psp_set_args(psp_read32(play_scene::globals::CONTROLLER_PTR), (uint32_t)(int32_t)(int8_t)p,
                         psp_read32(r[PSP_S1] + 20));
            if (psp_call_site(play_judge::RECEIVED_PLAYER_EVENT, kDispatcher, 4)) return;
            at = kExit;
            break;
        }
        case 0x861F4:
            // Passes the address of the payload inside the packet, not its first word, so the
            // receiver reads the action in place.
            psp_set_args(psp_read32(play_scene::globals::CONTROLLER_PTR), r[PSP_S1] + 20);
            if (psp_call_site(play_judge::RECEIVED_ACTION, kDispatcher, 5)) return;
            at = kExit;
            break;
        // Undoes the dispatcher's frame: s0, s1, ra and sp go back to the caller's values and v0
        // becomes 0. A handler that left without passing here would leave the stack 16 bytes low.
        default: { // the common exit
            const uint32_t sp = r[PSP_SP];
            r[PSP_S0] = psp_read32(sp + 0);
            r[PSP_S1] = psp_read32(sp + 4);
            r[PSP_RA] = psp_read32(sp + 8);
            r[PSP_SP] = sp + kDispatcherFrame;
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        }
    }
}

} // namespace

// ---- the link handle ----------------------------------------------------------------

void psp_func_00085FA4() {
    // Construction returns the address it was given and leaves the memory as it is; the link is
    // filled in later by psp_func_00085FDC.
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

void psp_func_00085FAC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    // The memory goes back to the heap only for a nonzero handle with bit 0 of a1 set; otherwise
    // nothing happens.
    if (self != 0 && (r[PSP_A1] & 1) != 0) {
        psp_set_args(sys::globals::HEAP, self);
        if (psp_call_site(sys::HEAP_DELETE, 0x00085FAC, 1)) return;
    }
    psp_return_to(ra);
}

void psp_func_00085FDC() {
    psp_write32(psp_cpu.gpr[PSP_A0], multiplayer_adhoc::globals::LINK_LAYER);
    psp_return();
}

// Clears the exchange record, then fills in the host's slot, the player count and this console's
// own id. The clearing has to come first, as these fields lie in the same record.
void psp_func_00085FEC() {
    constexpr uint32_t kFn = 0x00085FEC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], link = link_of(r[PSP_A0]);
    const uint32_t e = ax_context() + play_context::play_context::TAIL;
    psp_set_args(e, 0, EX_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 1)) return;
    // On the host itself the lookup is skipped and the halfword is stored as 0xFFFF; other
    // consoles store the host's slot.
    uint32_t host = 0xFFFFFFFFu;
    psp_set_args(link);
    if (psp_call_site(multiplayer_adhoc::IS_HOST, kFn, 2)) return;
    if (psp_v0() == 0) {
        psp_set_args(link);
        if (psp_call_site(multiplayer_adhoc::HOST_SLOT, kFn, 3)) return;
        host = psp_s16(psp_v0());
    }
    psp_write16(e + EX_HOST, host);
    psp_write32(e + EX_PLAYERS, psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT));
    psp_set_args(link);
    if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kFn, 4)) return;
    psp_write16(e + EX_OWN_ID, psp_v0());
    psp_return_to(ra);
}

// ---- sending ----------------------------------------------------------------------------

void psp_func_000864A0() {
    // Stores the address of psp_func_0008622C at +76 of the link layer, as its receive callback.
    // The handle must already hold the link.
    psp_write32(link_of(psp_cpu.gpr[PSP_A0]) + 76, 0x0008622C);
    psp_return();
}

// Sends five words, from a2, a3 and t0..t2, with 0xFFFFFFFF in place of a receiver's slot. The
// registers are copied to locals first because the calls reuse them. It returns 0 whatever the
// send answers.
void psp_func_000862C0() {
    constexpr uint32_t kFn = 0x000862C0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], link = link_of(r[PSP_A0]), type = r[PSP_A1];
    const uint32_t words[5] = {r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2]};
    psp_frame_enter(kSenderFrame, 0, 0, kSenderRa);
    const uint32_t b = r[PSP_SP];
    fill_words(b, type, words, 5);
    if (seal(link, b, type, kFn, 1)) return;
    psp_set_args(link, 0xFFFFFFFFu, b, MSG_SIZE);
    if (psp_call_site(multiplayer_adhoc::LINK_SEND, kFn, 2)) return;
    psp_frame_leave(kSenderFrame, 0, 0, kSenderRa);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Sends four words to the host. It builds the message like the five-word sender, then leaves the
// choice of slot to psp_func_000863DC.
void psp_func_00086434() {
    constexpr uint32_t kFn = 0x00086434;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], handle = r[PSP_A0], type = r[PSP_A1];
    const uint32_t words[4] = {r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1]};
    psp_frame_enter(kSenderFrame, 0, 0, kSenderRa);
    const uint32_t b = r[PSP_SP];
    fill_words(b, type, words, 4);
    if (seal(link_of(handle), b, type, kFn, 1)) return;
    // The handle is passed here, not the link, because the callee reads the link out of it itself.
    psp_set_args(handle, b, MSG_SIZE);
    if (psp_call_fn_site(psp_func_000863DC, kFn, 2)) return;
    psp_frame_leave(kSenderFrame, 0, 0, kSenderRa);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Sends ready-made bytes to the host, asking for the host's slot on each call instead of using the
// one kept in the exchange record. Returns 0 whatever the send answers.
void psp_func_000863DC() {
    constexpr uint32_t kFn = 0x000863DC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], link = link_of(r[PSP_A0]), data = r[PSP_A1], count = r[PSP_A2];
    psp_set_args(link);
    if (psp_call_site(multiplayer_adhoc::HOST_SLOT, kFn, 1)) return;
    psp_set_args(link, psp_v0(), data, count);
    if (psp_call_site(multiplayer_adhoc::LINK_SEND, kFn, 2)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Sends a block of bytes to the one player whose id is in a1, after turning the id into a slot.
void psp_func_00086334() {
    constexpr uint32_t kFn = 0x00086334;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], link = link_of(r[PSP_A0]), id = r[PSP_A1], type = r[PSP_A2];
    const uint32_t block = r[PSP_A3];
    uint32_t count = r[PSP_T0];
    // The cut comes before the tail is cleared and the block copied, since both use the count. A
    // count of 40 is logged and sent as 32.
    if (count > MSG_BLOCK_MAX) {
        ax_guard(AX_GUARD_BLOCK_SIZE, "a message block of more than 32 bytes");
        count = MSG_BLOCK_MAX;
    }
    psp_frame_enter(kSenderFrame, 0, 0, kSenderRa);
    const uint32_t b = r[PSP_SP];
    psp_set_args(link, id);
    if (psp_call_site(multiplayer_adhoc::SLOT_OF_PLAYER, kFn, 1)) return;
    const uint32_t slot = psp_v0();
    psp_write16(b + MSG_PAYLOAD, 0);
    psp_write16(b + MSG_PAYLOAD + 2, 0);
    psp_write32(b + 8, type);
    // Clears the tail behind the block; the copy below fills the part before it. Both must be done
    // before the message is sealed.
    zero(b + MSG_WORDS + count, b + MSG_DIGEST);
    psp_set_args(b + MSG_WORDS, block, count);
    if (psp_call_fn_site(psp_import_000E4840, kFn, 2)) return;
    if (seal(link, b, type, kFn, 3)) return;
    psp_set_args(link, slot, b, MSG_SIZE);
    if (psp_call_site(multiplayer_adhoc::LINK_SEND, kFn, 4)) return;
    psp_frame_leave(kSenderFrame, 0, 0, kSenderRa);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// ---- receiving ----------------------------------------------------------------------------

void psp_func_0008622C() {
    constexpr uint32_t kFn = 0x0008622C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], packet = r[PSP_A0], slot = r[PSP_A1];
    const uint32_t t = psp_read32(packet + 8);
    uint32_t result = 0;
    if (t != 0 && t < 9) {
        const uint32_t over = psp_read32(AX_MESSAGE_OVERRIDES + 4 * (t - 1));
        psp_set_args(packet, slot);
        if (over != 0) {
            if (psp_call_site(over, kFn, 1)) return;
            result = psp_v0();
        } else {
            if (psp_call_fn_site(psp_func_0008607C, kFn, 2)) return;
        }
    }
    r[PSP_V0] = result;
    psp_return_to(ra);
}

void psp_func_0008607C() { dispatcher_body(kDispatcher); }
// This and the entries after it start in the middle of the dispatcher, for guest code that jumps
// straight to a handler with the dispatcher's frame already in place.
void psp_func_000860D4() { dispatcher_body(0x860D4); }
void psp_func_000860EC() { dispatcher_body(0x860EC); }
void psp_func_00086104() { dispatcher_body(0x86104); }
void psp_func_00086168() { dispatcher_body(0x86168); }
void psp_func_000861C4() { dispatcher_body(0x861C4); }
void psp_func_000861F4() { dispatcher_body(0x861F4); }
void psp_func_00086214() { dispatcher_body(kExit); }
