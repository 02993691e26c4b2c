// Shared set-up of the ad-hoc link tests: the run-time library and inline
// helpers real, firmware memset and memcpy real behind recorders, scripted
// network, WLAN and dialog handlers by NID, the module tables (jobs, event
// arms, message dispatch, MD5 step constants) planted, and fakes for the
// heap and the receivers other directories install.
#pragma once

#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ak {

constexpr uint32_t kLink = ADHOC_LINK, kLayer = LINK_LAYER, kMc = MATCHING_CONTEXT, kNd = NET_DIALOG;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A, kWlanNid = 0x0C622081;
constexpr uint32_t kLoadNid = 0x2A2B3DE0, kUnloadNid = 0xE49BFE92;
constexpr uint32_t kNcInit = 0x4DB1E739, kNcUpdate = 0x91E70E35, kNcStatus = 0x6332AA39, kNcShutdown = 0xF88155F6;
constexpr uint32_t kMsgInit = 0x2AD8E239, kMsgUpdate = 0x95FC253B, kMsgStatus = 0x9A1C91D7, kMsgShutdown = 0x67AF3428;

// The network library's NIDs, by the names the tests use.
enum : uint32_t {
    NET_INIT = 0x39AF39A6, NET_TERM = 0x281928A9, ADHOC_INIT = 0xE1D621D7, ADHOC_TERM = 0xA62C6F57,
    CTL_INIT = 0xE26F226E, CTL_TERM = 0x9D689E13, CTL_ADD = 0x20B317A0, CTL_DEL = 0x6402490B,
    CTL_SCAN = 0x08FFF7A0, CTL_STATE = 0x75ECD386, CTL_DISCONNECT = 0x34401D65,
    PDP_CREATE = 0x6F92741B, PDP_DELETE = 0x7F27BB5E, PDP_SEND = 0xABED3790, PDP_RECV = 0xDFE53E03,
    M_INIT = 0x2A2A1E07, M_TERM = 0x7945ECDA, M_CREATE = 0xCA5EDA6F, M_START = 0x93EF3843, M_STOP = 0x32B156B3,
    M_DELETE = 0xF16EAF4F, M_SELECT = 0x5E3D4B79, M_CANCEL = 0x8F58BEDF, M_HELLO = 0xB58E61B7,
    M_SEND = 0xF79472D7, NTOSTR = 0x89360950,
};
inline const std::vector<uint32_t>& net_nids() {
    static const std::vector<uint32_t> all = {
        NET_INIT, NET_TERM, ADHOC_INIT, ADHOC_TERM, CTL_INIT, CTL_TERM, CTL_ADD, CTL_DEL, CTL_SCAN, CTL_STATE,
        CTL_DISCONNECT, PDP_CREATE, PDP_DELETE, PDP_SEND, PDP_RECV, M_INIT, M_TERM, M_CREATE, M_START, M_STOP,
        M_DELETE, M_SELECT, M_CANCEL, M_HELLO, M_SEND, NTOSTR};
    return all;
}

constexpr std::array<uint8_t, 6> kOwnMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
inline std::array<uint8_t, 6> mac_of(uint8_t n) { return {0x02, 0, 0, 0, 0, n}; }

struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t sp;
    std::vector<uint8_t> bytes; // a sent message as it stood at the send
};

// One utility dialog as the firmware runs it: 2 after the start, 3 after an
// update, 4 after the shutdown, 0 once 4 is read.
struct Utility {
    uint32_t status = 0;
    uint32_t result = 0;   // written to the block's +28 by the start
    int32_t start_v0 = 0;  // the start's answer
};

inline std::vector<Call> g_log;
inline std::map<uint32_t, std::function<uint32_t(const Call&)>> g_net; // scripted network answers
inline Utility g_netconf, g_msg;

inline std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    for (const Call& c : g_log) out.push_back(c.addr);
    return out;
}
inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}
inline Call& record(uint32_t addr) {
    Call c{addr, {}, psp_cpu.gpr[PSP_SP], {}};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(c);
    return g_log.back();
}
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}
inline void answer(uint32_t addr, std::function<uint32_t(const Call&)> fn) {
    kit::fake(addr, 0, [addr, fn] {
        const Call c = record(addr);
        const uint32_t v0 = fn(c);
        clobber();
        psp_cpu.gpr[PSP_V0] = v0;
    });
}
inline void script(uint32_t nid, uint32_t v0) {
    g_net[nid] = [v0](const Call&) { return v0; };
}
inline void script(uint32_t nid, std::function<uint32_t(const Call&)> fn) { g_net[nid] = std::move(fn); }

// Plants the state word GetState reports, with its answer.
inline void script_state(uint32_t state, uint32_t v0 = 0) {
    script(CTL_STATE, [state, v0](const Call& c) {
        if ((int32_t)v0 >= 0) psp_write32(c.args[0], state);
        return v0;
    });
}

inline void install_utility(Utility* u, uint32_t init, uint32_t update, uint32_t status, uint32_t shutdown) {
    kit::fake_nid(init, 0, [u, init] {
        record(init);
        const uint32_t block = psp_cpu.gpr[PSP_A0];
        if (u->start_v0 >= 0) {
            psp_write32(block + 28, u->result);
            u->status = 2;
        }
        psp_cpu.gpr[PSP_V0] = (uint32_t)u->start_v0;
    });
    kit::fake_nid(update, 0, [u, update] {
        record(update);
        if (u->status == 2) u->status = 3;
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(status, 0, [u, status] {
        record(status);
        const uint32_t v = u->status;
        if (v == 4) u->status = 0;
        psp_cpu.gpr[PSP_V0] = v;
    });
    kit::fake_nid(shutdown, 0, [u, shutdown] {
        record(shutdown);
        u->status = 4;
        psp_cpu.gpr[PSP_V0] = 0;
    });
}

// The module's job table as the game has it: each code's step entry.
inline uint32_t job_entry(uint32_t code) {
    switch (code) {
    case 1: return 0x194C4;
    case 2: return 0x194D4;
    case 4: return 0x194E4;
    case 5: case 7: return 0x194F4;
    case 6: case 8: return 0x19514;
    case 9: return 0x19528;
    case 13: case 14: return 0x19504;
    case 18: return 0x19538;
    default: return 0x19548;
    }
}
// The event tables as these tests choose them (event k at row k - 1).
constexpr std::array<uint32_t, 13> kHostArms = {0x183F4, 0x18238, 0x18384, 0x183F4, 0x18344, 0x183F4, 0x182F8,
                                                0x18384, 0x18384, 0x18384, 0x183FC, 0x183F4, 0x18414};
constexpr std::array<uint32_t, 13> kClientArms = {0x184F4, 0x18574, 0x18650, 0x18538, 0x18538, 0x186C8, 0x185D0,
                                                  0x18604, 0x18604, 0x18650, 0x186B0, 0x186C8, 0x186C8};
// The message dispatch table: types 80000001..80000009.
constexpr std::array<uint32_t, 9> kMessageArms = {0x1A098, 0x1A0B0, 0x1A16C, 0x1A148, 0x1A16C,
                                                  0x1A0E4, 0x1A0FC, 0x1A120, 0x1A130};

inline void plant_module_data() {
    for (uint32_t k = 1; k <= AH_JOB_ROWS; ++k) kit::plant32(AH_JOB_TABLE + 4 * (k - 1), {job_entry(k)});
    for (uint32_t k = 0; k < 13; ++k) {
        kit::plant32(AH_HOST_EVENTS + 4 * k, {kHostArms[k]});
        kit::plant32(AH_CLIENT_EVENTS + 4 * k, {kClientArms[k]});
    }
    for (uint32_t k = 0; k < 9; ++k) kit::plant32(AH_MESSAGE_TABLE + 4 * k, {kMessageArms[k]});
    // RFC 1321's T[i] = floor(2^32 * |sin(i)|).
    for (uint32_t i = 0; i < 64; ++i)
        kit::plant32(AH_MD5_STEPS + 4 * i, {(uint32_t)(uint64_t)std::floor(4294967296.0 * std::fabs(std::sin((double)(i + 1))))});
    kit::plant(AH_PRODUCT_CODE, "QKTZ04183", 9);
}

inline void install_fakes() {
    for (uint32_t nid : net_nids()) {
        kit::fake_nid(nid, 0, [nid] {
            Call& c = record(nid);
            if (nid == PDP_SEND) c.bytes = kit::bytes(c.args[3], c.args[4]);
            if (nid == M_SEND) c.bytes = kit::bytes(c.args[3], c.args[2]);
            const auto it = g_net.find(nid);
            const Call copy = c;
            psp_cpu.gpr[PSP_V0] = it != g_net.end() ? it->second(copy) : nid == PDP_RECV ? NO_PACKET : 0;
        });
    }
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { record(kMemcpyNid); hle_KernelMemcpy(); });
    kit::fake_nid(kWlanNid, 0, [] {
        record(kWlanNid);
        if (psp_cpu.gpr[PSP_A0] != 0) kit::plant(psp_cpu.gpr[PSP_A0], kOwnMac.data(), 6);
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(kLoadNid, 0, [] { record(kLoadNid); psp_cpu.gpr[PSP_V0] = g_net.count(kLoadNid) ? g_net[kLoadNid](g_log.back()) : 0; });
    kit::fake_nid(kUnloadNid, 0, [] { record(kUnloadNid); psp_cpu.gpr[PSP_V0] = 0; });
    install_utility(&g_netconf, kNcInit, kNcUpdate, kNcStatus, kNcShutdown);
    install_utility(&g_msg, kMsgInit, kMsgUpdate, kMsgStatus, kMsgShutdown);
    answer(sys::HEAP_DELETE, [](const Call&) { return 0u; });
    answer(crt::REGISTER_STATIC_DTOR, [](const Call&) { return 0u; });
}

// Fresh memory, the tables registered, every fake and script back to the start.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_log.clear();
    g_net.clear();
    g_netconf = {};
    g_msg = {};
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_multiplayer_adhoc_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    // Entries too, over any fake an earlier case put at one of them.
    const GuestTable own = guest_multiplayer_adhoc_table();
    for (size_t i = 0; i < own.count; ++i) psp_register(own.rows[i].address, own.rows[i].fn);
    plant_module_data();
    install_fakes();
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5A00001Eu;
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    const kit::Preserved after = kit::preserved();
    EXPECT_TRUE(after == before) << std::hex << address << [&] { std::string s; for (int i = 0; i < 12; ++i) if (after.gpr[i] != before.gpr[i]) s += " reg" + std::to_string(i) + "=" + std::to_string(after.gpr[i]); return s; }();
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

inline uint32_t w(uint32_t off) { return psp_read32(kLink + off); }
inline void set(uint32_t off, uint32_t v) { psp_write32(kLink + off, v); }
inline uint32_t lw(uint32_t off) { return psp_read32(kLayer + off); }
inline void lset(uint32_t off, uint32_t v) { psp_write32(kLayer + off, v); }
inline uint32_t peer(uint32_t slot, uint32_t field) { return psp_read32(al_peer(slot) + field); }
inline void set_peer(uint32_t slot, uint32_t state, uint8_t mac = 0) {
    psp_write32(al_peer(slot) + PR_STATE, state);
    if (mac) kit::plant(al_peer(slot) + PR_MAC, mac_of(mac).data(), 6);
}
inline void plant_mac(uint32_t at, uint8_t n) { kit::plant(at, mac_of(n).data(), 6); }

// The link object as the game's start-up leaves it.
inline void init_link() {
    call(0x00019D30);
    call(0x0001AB00);
    call(0x00018FA4, {kLink});
    g_log.clear();
}

} // namespace ak
