// The PDP packet layer (the socket, sends to one slot or every other
// present slot over PDP or the matching data channel), the host list, and
// the session operations with the player numbering.
//
// Link-send frame (32 bytes): s0-s5 at +0..+20, ra at +24; its return
// sequence is an entry of its own.
#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/crt/exports.h"

namespace {

// Sends link messages, keeps a list of hosts keyed by MAC address and starts session operations by
// posting codes to the link. A send enters through the framed function, which takes one slot or
// loops over the others, and goes on to a per-slot send that picks the channel by message type.
// The matching sends look up their destination in the host list, so moving a host record changes
// whom a slot reaches. Player numbering works on the peer slots alone.
constexpr uint32_t kSendFrame = 32, kSendRa = 24;
constexpr uint32_t kLastRecord = HOST_RECORDS - 1;

uint32_t* regs() { return psp_cpu.gpr; }
uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }

bool post(uint32_t code, uint32_t ret) {
    return psp_call_fn_ret(psp_func_00019008, ret, {ADHOC_LINK, code, 0, 0, 0, 0, 0, 0});
}

bool is_matching_type(uint32_t type) {
    return type == multiplayer_adhoc::msg::PEERS_REQUEST || type == multiplayer_adhoc::msg::PEER_TABLE;
}

} // namespace

// ---- the PDP socket and the sends --------------------------------------------------

void psp_func_000198D8() {
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    psp_set_arg_list({link + AL_OWN_MAC, PDP_PORT, RECV_SIZE, 0, 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_import_sceNet_6F92741B, 0x000198D8 + 4)) return;
    // A negative result is an error and is not stored, so the field keeps its earlier value.
    if ((int32_t)psp_v0() >= 0) psp_write32(link + AL_PDP_SOCKET, psp_v0());
    psp_return_to(ra);
}

void psp_func_00019914() {
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0];
    const int32_t socket = ah_s32(link + AL_PDP_SOCKET);
    if (socket > 0) {
        psp_set_arg_list({(uint32_t)socket, 0, 0, 0, 0, 0, 0, 0});
        if (psp_call_fn_ret(psp_import_sceNet_7F27BB5E, 0x00019914 + 4)) return;
        // With 0 stored, a second close finds nothing to do; the result is 1 either way.
        psp_write32(link + AL_PDP_SOCKET, 0);
    }
    r[PSP_V0] = 1;
    psp_return_to(ra);
}

void psp_func_00019BBC() {
    constexpr uint32_t fn = 0x00019BBC;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0], slot = r[PSP_A1], message = r[PSP_A2], length = r[PSP_A3];
    // The type word sits 8 bytes into the message, so at least 12 bytes must be readable there.
    if (is_matching_type(psp_read32(message + 8))) {
        // Slot 0 is the host and slot n uses host record n - 1, so slot 3 takes its MAC from
        // record 2. The PDP branch indexes the peer table by the slot itself.
        const uint32_t dest = slot == 0 ? link + AL_HOST_MAC : link + AL_HOSTS + HR_MAC + HOST_SIZE * (slot - 1);
        psp_set_arg_list({psp_read32(link + AL_MATCHING_ID), dest, length, message, 0, 0, 0, 0});
        if (psp_call_fn_ret(psp_import_sceNet_F79472D7, fn + 4)) return;
        // The matching call's own result is replaced by 0, while the PDP branch leaves v0 as its
        // call set it.
        r[PSP_V0] = 0;
    } else {
        psp_set_arg_list({psp_read32(link + AL_PDP_SOCKET), link + AL_PEERS + PR_MAC + PEER_SIZE * slot, PDP_PORT,
                          message, length, 0, 1, 0});
        if (psp_call_fn_ret(psp_import_sceNet_ABED3790, fn + 8)) return;
    }
    psp_return_to(ra);
}

void psp_func_00019EB8() {
    constexpr uint32_t fn = 0x00019EB8;
    uint32_t* r = regs();
    // psp_func_00019F54 undoes this frame and finds it through sp alone, so offsets and size must
    // match there.
    const uint32_t sp = ah_push(kSendFrame);
    for (int i = 0; i < 6; ++i) psp_write32(sp + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kSendRa, r[PSP_RA]);
    const uint32_t slot = r[PSP_A1], message = r[PSP_A2], length = r[PSP_A3];
    // A single slot is sent to without a look at its state; -1 means the present slots other than
    // the local one.
    if (slot != (uint32_t)-1) {
        if (psp_call_fn_ret(psp_func_00019BBC, fn + 4, {ADHOC_LINK, slot, message, length, 0, 0, 0, 0})) return;
    } else {
        for (uint32_t i = 0; i < PEER_SLOTS; ++i) {
            if (ah_s32(al_peer(i) + PR_STATE) > 0 && i != psp_read32(ADHOC_LINK + AL_LOCAL_SLOT)) {
                if (psp_call_fn_ret(psp_func_00019BBC, fn + 8, {ADHOC_LINK, i, message, length, 0, 0, 0, 0})) return;
            }
            psp_preempt_check();
        }
    }
    psp_func_00019F54();
}

// Can be entered on its own, so it takes the frame from sp and no arguments. The 0 in v0 replaces
// the results of the single sends.
void psp_func_00019F54() {
    uint32_t* r = regs();
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = 0;
    for (int i = 0; i < 6; ++i) r[PSP_S0 + i] = psp_read32(sp + 4u * (uint32_t)i);
    r[PSP_RA] = psp_read32(sp + kSendRa);
    r[PSP_SP] = sp + kSendFrame;
    psp_return();
}

// ---- the host list -------------------------------------------------------------------------

void psp_func_00019AC0() {
    constexpr uint32_t fn = 0x00019AC0;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0], mac = r[PSP_A1];
    const auto record = [link](uint32_t j) { return link + AL_HOSTS + HOST_SIZE * j; };
    // The whole list is searched first, so a MAC already there gives its index and is neither
    // stored twice nor counted again.
    for (uint32_t j = 0; j < HOST_RECORDS; ++j) {
        if (psp_call_ret(crt::MEMCMP, fn + 4, {record(j) + HR_MAC, mac, 6, 0, 0, 0, 0, 0})) return;
        if (psp_v0() == 0) {
            r[PSP_V0] = j;
            psp_return_to(ra);
            return;
        }
        psp_preempt_check();
    }
    // Takes the lowest free record. When none is free the result is -1 and the count stays.
    for (uint32_t j = 0; j < HOST_RECORDS; ++j) {
        if (psp_read32(record(j) + HR_STATE) == 0) {
            psp_write32(record(j) + HR_STATE, 1);
            if (psp_call_fn_ret(psp_import_000E4840, fn + 8, {record(j) + HR_MAC, mac, 6, 0, 0, 0, 0, 0})) return;
            psp_write32(link + AL_HOST_COUNT, psp_read32(link + AL_HOST_COUNT) + 1);
            r[PSP_V0] = j;
            psp_return_to(ra);
            return;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = (uint32_t)-1;
    psp_return_to(ra);
}

void psp_func_000199D8() {
    constexpr uint32_t fn = 0x000199D8;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0], index = r[PSP_A1], compact = r[PSP_A2];
    const auto record = [link](uint32_t j) { return link + AL_HOSTS + HOST_SIZE * j; };
    // The index is unsigned, so the -1 that a full list gives is caught here too.
    if (index >= HOST_RECORDS) {
        // Nothing freed, so nothing is counted off either.
        ah_guard(AH_GUARD_HOST_INDEX, "a removal of a host record other than 0 to 15");
    } else {
        // Without compaction only the state word is cleared, and the other records keep their
        // index.
        if (compact == 0) {
            if (psp_call_fn_ret(psp_import_000E4838, fn + 4, {record(index) + HR_STATE, 0, 4, 0, 0, 0, 0, 0})) return;
        } else {
            // The order must ascend, so that record i + 1 is copied down before it is overwritten.
            // Removing 13 moves 14 to 13 and 15 to 14; removing 15 moves nothing.
            for (uint32_t i = index; i < kLastRecord; ++i) {
                if (psp_call_fn_ret(psp_import_000E4840, fn + 8,
                                    {record(i), record(i + 1), HOST_SIZE, 0, 0, 0, 0, 0}))
                    return;
                psp_preempt_check();
            }
            // The last record still holds what was just moved down, so its state goes to 0 to make
            // it free.
            if (psp_call_fn_ret(psp_import_000E4838, fn + 12,
                                {record(kLastRecord) + HR_STATE, 0, 4, 0, 0, 0, 0, 0}))
                return;
        }
        psp_write32(link + AL_HOST_COUNT, psp_read32(link + AL_HOST_COUNT) - 1);
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_00019A98() {
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    psp_write32(link + AL_HOST_COUNT, 0);
    if (psp_call_fn_ret(psp_import_000E4838, 0x00019A98 + 4,
                        {link + AL_HOSTS, 0, HOST_SIZE * HOST_RECORDS, 0, 0, 0, 0, 0}))
        return;
    psp_return_to(ra);
}

// ---- session operations and the player numbering ------------------------------------------

void psp_func_00019DD4() {
    const uint32_t ra = arg(PSP_RA);
    // psp_func_00019E00 posts the same code 4 and differs only in this flag, so the flag is set
    // before the post.
    psp_write32(ADHOC_LINK + AL_IS_HOST, 1);
    if (post(4, 0x00019DD4 + 4)) return;
    psp_return_to(ra);
}

void psp_func_00019E00() {
    const uint32_t ra = arg(PSP_RA);
    psp_write32(ADHOC_LINK + AL_IS_HOST, 0);
    if (post(4, 0x00019E00 + 4)) return;
    psp_return_to(ra);
}

void psp_func_00019E70() {
    uint32_t* r = regs();
    // Read before the post, whose own arguments replace a1. A bad index returns -1 with nothing
    // posted.
    const uint32_t ra = r[PSP_RA], index = r[PSP_A1];
    if (index >= HOST_RECORDS) {
        ah_guard(AH_GUARD_HOST_INDEX, "a join of a host record other than 0 to 15");
        r[PSP_V0] = (uint32_t)-1;
        psp_return();
        return;
    }
    if (post(11, 0x00019E70 + 4)) return;
    if (psp_call_fn_ret(psp_func_00018C60, 0x00019E70 + 8, {MATCHING_CONTEXT, index, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_00019E28() {
    const uint32_t ra = arg(PSP_RA);
    if (post(14, 0x00019E28 + 4)) return;
    psp_return_to(ra);
}

void psp_func_00019CCC() {
    const uint32_t link = arg(PSP_A0);
    uint32_t next = 0;
    for (uint32_t i = 0; i < PEER_SLOTS; ++i) {
        const uint32_t p = link + AL_PEERS + PEER_SIZE * i;
        // Players are numbered in slot order without gaps: with slots 0, 2 and 3 present they
        // become 0, 1 and 2, and the count is 3.
        if (ah_s32(p + PR_STATE) > 0) {
            psp_write32(p + PR_PLAYER, next);
            psp_write32(p + PR_STATE, PEER_NUMBERED);
            ++next;
        } else {
            // A negative state is brought to 0 as well.
            psp_write32(p + PR_STATE, 0);
            psp_write32(p + PR_PLAYER, (uint32_t)-1);
        }
        psp_preempt_check();
    }
    psp_write32(link + AL_PLAYER_COUNT, next);
    psp_return();
}
