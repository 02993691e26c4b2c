// The PlayLink member over a fake link: construction, init, event update,
// start synchronisation, play-record exchange and link loss.
#include "flow_a_kit.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <set>

namespace {

using namespace fk;

// Gives the member the state the init routine leaves: six pointers, then the start wait and the
// link-end state at 0. Most tests below begin here instead of running init. The record is zeroed,
// so state 0, host slot 0 and own id 0 hold until a test plants others.
void plant_link() {
    kit::fill(kLink, 32, 0);
    kit::plant32(kLink, {multiplayer_adhoc::globals::LINK_LAYER, kMessages, kPsr, kLinkRec, kProgress, kSub6, 0, 0});
    kit::fill(kLinkRec, 196, 0);
}

// The messages sent, as (to host only, kind, values...).
std::vector<std::vector<uint32_t>> messages() {
    // Rebuilt from the start of the log at each call, so an index stays valid as frames are added.
    // The arguments are kept per function; the log gives the order across the two senders, and the
    // two counters pick the matching call of each.
    std::vector<std::vector<uint32_t>> out;
    size_t all = 0, host = 0;
    for (uint32_t a : kit::call_log()) {
        if (a == play_aux::LINK_SEND_ALL) {
            const auto& k = calls(play_aux::LINK_SEND_ALL)[all++].args;
            EXPECT_EQ(k[0], kMessages);
            out.push_back({0, k[1], k[2], k[3], k[4], k[5], k[6]});
        } else if (a == play_aux::LINK_SEND_HOST) {
            const auto& k = calls(play_aux::LINK_SEND_HOST)[host++].args;
            EXPECT_EQ(k[0], kMessages);
            out.push_back({1, k[1], k[2], k[3], k[4], k[5]});
        }
    }
    return out;
}
// Kind 1 to the host reads 101 and kind 2 to every slot reads 2, so one number shows both the kind
// and the receiver.
std::vector<uint32_t> kinds() {
    std::vector<uint32_t> out;
    for (const auto& m : messages()) out.push_back(m[0] ? 100 + m[1] : m[1]);
    return out;
}

TEST(PlayLinkMember, ConstructDestroyInit) {
    setup();
    EXPECT_EQ(call(0x0007D8F4, {kLink}), kLink);
    struct Case {
        uint32_t self, flags;
        bool frees;
    };
    // Bit 0 of the flags decides the release: 1 and 3 free the member, 0 and 2 do not. A null
    // member frees nothing even with the bit set.
    for (const Case& c : {Case{kLink, 2, false}, Case{kLink, 0, false}, Case{kLink, 1, true}, Case{kLink, 3, true},
                          Case{0, 1, false}}) {
        setup();
        call(0x0007D8FC, {c.self, c.flags});
        EXPECT_EQ(count(sys::HEAP_DELETE), c.frees ? 1u : 0u) << c.self << " " << c.flags;
        if (c.frees) {
            EXPECT_EQ(arg(sys::HEAP_DELETE, 0, 0), sys::globals::HEAP);
            EXPECT_EQ(arg(sys::HEAP_DELETE, 0, 1), kLink);
        }
    }
    setup();
    // Init is given just the member, so it has to find the message object and kSub6 through these
    // global slots.
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_12, {kMessages});
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_6, {kSub6});
    const kit::Untouched member(kLink, 32);
    call(0x0007D92C, {kLink});
    // The pointers and the start wait, and the link-end state at +28, which must read 0 when a linked play begins.
    member.expect_only({{0, 28}, {28, 4}});
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t want[8] = {
            multiplayer_adhoc::globals::LINK_LAYER, kMessages, kPsr, kLinkRec, kProgress, kSub6, 0, 0};
        EXPECT_EQ(psp_read32(kLink + 4 * i), want[i]) << i;
    }
    EXPECT_EQ(kit::call_log().size(), 0u);
}

TEST(PlayLinkMember, EventUpdateThroughItsTable) {
    const uint32_t arms[8] = {0x7E0A4, 0x7E0AC, 0x7E0AC, 0x7E0AC, 0x7E0B8, 0x7E0C0, 0x7E0C0, 0x7E0C0};
    struct Case {
        uint32_t event;
        size_t starts, frames;
    };
    // Events 0, 1, 4 and 5 reach the four different arms once each, as 1 to 3 share one and so do
    // 5 to 7. Event 8 and 0x80000000, negative as a signed number, must do nothing.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 0}, Case{4, 0, 1}, Case{5, 0, 0}, Case{8, 0, 0},
                          Case{0x80000000u, 0, 0}}) {
        setup();
        plant_link();
        for (uint32_t e = 0; e < 8; ++e) kit::plant32(FA_LINK_EVENT_TABLE + 4 * e, {arms[e]});
        kit::plant32(kLinkRec, {1}); // link state 1: the frame action goes to the exchange
        call(0x0007E078, {kLink, c.event});
        EXPECT_EQ(count(play_aux::LINK_EXCHANGE_RESET), c.starts) << c.event;
        EXPECT_EQ(count(play_aux::LINK_INSTALL_RECEIVE), c.starts) << c.event;
        if (c.starts) {
            EXPECT_EQ(arg(play_aux::LINK_EXCHANGE_RESET, 0, 0), kMessages);
            EXPECT_EQ(arg(play_aux::LINK_INSTALL_RECEIVE, 0, 0), kMessages);
        }
        EXPECT_EQ(count(play_aux::LINK_SEND_ALL), c.frames) << c.event; // the first exchange frame sends a result
    }
}

// One call of the frame action in the start phase. A host_slot of -1 makes this console the host.
// ready and results are masks with a bit per peer slot; where slots equal ids, 0x6 stands for ids
// 1 and 2. wait is the time gathered so far, which a waiting call raises by 32, as from 64 to 96.
struct StartCase {
    const char* name;
    int16_t host_slot;
    uint32_t own_id, players_at_reset, players_now, dropped;
    std::set<uint32_t> present;         // player ids the link reports present
    std::vector<uint32_t> slot_of;      // peer slot of each id
    uint32_t host_present;
    uint8_t ready, results, announced, flag;
    uint32_t wait;
    // expected
    uint16_t want_state;
    uint8_t want_flag;
    std::vector<uint32_t> want_kinds;   // 100 + kind for a message to the host only
    uint32_t want_wait;
    bool leaves;
};

TEST(PlayLinkStart, Decisions) {
    const std::vector<uint32_t> slots = {0, 1, 2, 3};
    // The host can start once the peers that are ready or missing reach the number of others. In
    // the case that counts once, id 2 is both ready (0x4) and missing: the union is one player of
    // two, so the host waits, where a sum would have started. The time limit is 115200, which is
    // 3600 frames of 32: 115168 + 32 reaches it and 115167 + 32 does not.
    const StartCase cases[] = {
        {"all others dropped", -1, 0, 4, 4, 3, {}, slots, 1, 0, 0, 0, 0, 0, 1, 0, {}, 0, false},
        {"host: all ready", -1, 0, 3, 3, 0, {1, 2}, slots, 1, 0x6, 0, 0, 0, 0, 1, 1, {2, 2}, 0, false},
        {"host: a missing player counts", -1, 0, 3, 3, 0, {1}, slots, 1, 0x2, 0, 0, 0, 0, 1, 1, {2, 2}, 0, false},
        {"host: an id without slot is bit 4", -1, 0, 3, 3, 0, {1}, {0, 1, 4, 4}, 1, 0x2, 0, 0, 0, 0, 1, 1, {2, 2}, 0,
         false},
        {"host: a missing player that reported counts once", -1, 0, 3, 3, 0, {1}, slots, 1, 0x4, 0, 0, 0, 0, 0, 0, {},
         32, false},
        {"host: waiting", -1, 0, 3, 3, 0, {1, 2}, slots, 1, 0x2, 0, 0, 0, 64, 0, 0, {}, 96, false},
        {"host: already announced", -1, 0, 3, 3, 0, {1, 2}, slots, 1, 0x2, 0, 0, 1, 64, 0, 1, {}, 64, false},
        {"host: a result arrived", -1, 0, 3, 3, 0, {1, 2}, slots, 1, 0x2, 0x4, 0, 0, 64, 1, 1, {2, 2}, 64, false},
        {"host: one minute", -1, 0, 3, 3, 0, {1, 2}, slots, 1, 0x2, 0, 0, 0, 115168, 1, 1, {2, 2}, 115200, false},
        {"host: just short of a minute", -1, 0, 3, 3, 0, {1, 2}, slots, 1, 0x2, 0, 0, 0, 115167, 0, 0, {}, 115199,
         false},
        {"host: count read now", -1, 0, 3, 2, 0, {1, 2}, slots, 1, 0x2, 0, 0, 0, 0, 1, 1, {2, 2}, 0, false},
        {"guest: waits and reports", 0, 2, 3, 3, 0, {0, 1}, slots, 1, 0, 0, 0, 0, 0, 0, 0, {101}, 32, false},
        {"guest: announcement came", 0, 2, 3, 3, 0, {0, 1}, slots, 1, 0, 0, 0x1, 0, 0, 1, 0, {101}, 0, false},
        {"guest: a result came", 0, 2, 3, 3, 0, {0, 1}, slots, 1, 0, 0x2, 0, 0, 0, 1, 0, {101}, 0, false},
        {"guest: alone after a minute", 0, 2, 3, 3, 0, {0, 1}, slots, 1, 0, 0, 0, 0, 115168, 1, 0, {101}, 115200,
         true},
        {"host gone: zero results", 0, 2, 3, 3, 0, {1}, slots, 0, 0, 0, 0, 0, 0, 0, 0, {3}, 0, false},
        {"host gone: the rest agree", 0, 2, 3, 3, 0, {1}, slots, 0, 0, 0x2, 0, 0, 0, 1, 1, {3, 2}, 0, false},
    };
    for (const StartCase& c : cases) {
        setup();
        plant_link();
        kit::plant32(kPsr + PSR_PHASE, {2});
        kit::plant16(kLinkRec, {0, (uint16_t)c.host_slot});
        kit::plant8(kLinkRec + 4, {c.ready, c.results, c.announced, c.flag});
        kit::plant32(kLinkRec + 8, {c.players_at_reset, c.own_id});
        // The countdown is still running, so the exchange sends no kind 3 message in this call. At
        // 0 it would send one at once and mix it into the kinds of the start decision.
        kit::plant16(kLinkRec + play_aux::play_exchange_record::RESULT_DOWN, {1920, 0});
        kit::plant32(multiplayer_adhoc::globals::PLAYER_COUNT, {c.players_now});
        kit::plant32(kLink + PL_WAIT, {c.wait});
        g_answer[multiplayer_adhoc::DEPARTED_PLAYERS] = c.dropped;
        g_answer[multiplayer_adhoc::SLOT_PRESENT] = c.host_present;
        std::set<uint32_t> present = c.present;
        std::vector<uint32_t> slot_of = c.slot_of;
        // The answer depends on the player id in a1, so it is worked out per call and replaces the
        // fixed one.
        g_action[multiplayer_adhoc::PLAYER_PRESENT] = [present] { psp_cpu.gpr[PSP_V0] = present.count(psp_cpu.gpr[PSP_A1]); };
        g_action[multiplayer_adhoc::SLOT_OF_PLAYER] = [slot_of] { psp_cpu.gpr[PSP_V0] = slot_of[psp_cpu.gpr[PSP_A1]]; };
        call(0x0007D9B4, {kLink});
        EXPECT_EQ(psp_read16(kLinkRec), c.want_state) << c.name;
        EXPECT_EQ(psp_read8(kLinkRec + play_aux::play_exchange_record::ANNOUNCE_FLAG), c.want_flag) << c.name;
        // A host that announced repeats it in the exchange while the masks differ.
        EXPECT_EQ(kinds(), c.want_kinds) << c.name;
        // An announcement to every slot carries five values of 0.
        for (const auto& m : messages()) {
            if (m[0] == 0 && m[1] == 2) {
                EXPECT_EQ(std::vector<uint32_t>(m.begin() + 2, m.end()), std::vector<uint32_t>(5, 0u)) << c.name;
            }
        }
        EXPECT_EQ(psp_read32(kLink + PL_WAIT), c.want_wait) << c.name;
        EXPECT_EQ(count(multiplayer_adhoc::LEAVE_GROUP), c.leaves ? 1u : 0u) << c.name;
        // The own player is skipped, and the questions go by the number of players at the reset:
        // with 3 then and 2 now, two ids are still asked.
        for (const auto& p : calls(multiplayer_adhoc::PLAYER_PRESENT)) { EXPECT_NE(p.args[1], c.own_id) << c.name; }
        EXPECT_EQ(count(multiplayer_adhoc::PLAYER_PRESENT), c.players_at_reset - 1) << c.name;
        if (count(multiplayer_adhoc::SLOT_PRESENT)) {
            EXPECT_EQ(arg(multiplayer_adhoc::SLOT_PRESENT, 0, 1), (uint32_t)(int32_t)c.host_slot);
        }
    }
}

TEST(PlayLinkStart, OutsideTheStartPhaseNothingHappens) {
    setup();
    plant_link();
    kit::plant32(kPsr + PSR_PHASE, {3});
    // A copy into the entries would carry 0x11 bytes, so zeros there show that the exchange did
    // not run.
    kit::fill(kPsr + play_context::play_state_record::PLAYER_RESULTS, 40, 0x11);
    call(0x0007D9B4, {kLink});
    EXPECT_EQ(kit::call_log().size(), 0u);
    EXPECT_EQ(psp_read32(kLinkRec + play_aux::play_exchange_record::COPIES), 0u); // no exchange step either
}

TEST(PlayLinkExchange, MessageTimingAndOwnEntry) {
    setup();
    plant_link();
    kit::plant16(kLinkRec, {1, 0xFFFF});
    kit::plant16(kLinkRec + play_aux::play_exchange_record::OWN_ID, {2});
    kit::plant32(kPsr + play_context::play_state_record::PLAYER_RESULTS, {0x100, 0x104, 0x108, 0x10C});
    // The halfwords at +18 to +24 hold their own offsets, so the message shows the order they are
    // sent in. 0xFFF0 checks the sign: it must leave as 0xFFFFFFF0.
    kit::plant16(kPsr + play_context::play_state_record::PLAYER_RESULTS + 16, {0xFFF0, 18, 20, 22, 24});
    g_answer[play_draw::COUNT_SIGN] = 0xFFFFFFFF;
    std::vector<std::pair<int, uint32_t>> sent;
    // 121 frames take in two whole periods of 60 and the first frame of the third. Kind 3 goes out
    // on frames 1, 61 and 121, kind 4 on frames 30 and 90.
    for (int f = 1; f <= 121; ++f) {
        const size_t before = messages().size();
        call(0x0007D9B4, {kLink});
        const auto m = messages();
        for (size_t i = before; i < m.size(); ++i) sent.push_back({f, m[i][1]});
    }
    EXPECT_EQ(sent, (std::vector<std::pair<int, uint32_t>>{{1, 3}, {30, 4}, {61, 3}, {90, 4}, {121, 3}}));
    const auto m = messages();
    EXPECT_EQ(m[0], (std::vector<uint32_t>{0, 3, 0x108, 0x104, 0x100, 0x10C, 0xFFFFFFFF}));
    EXPECT_EQ(m[1], (std::vector<uint32_t>{0, 4, 24, 22, 20, 0xFFFFFFF0, 18}));
    EXPECT_EQ(arg(play_draw::COUNT_SIGN, 0, 0), kSub6);
    // Own id 2 times 40 bytes per entry. Twenty-six bytes are compared because four words and five
    // halfwords were planted; the entries on both sides must stay 0.
    const uint32_t entry = kLinkRec + play_aux::play_exchange_record::COPIES + 80;
    EXPECT_EQ(kit::bytes(entry, 26), kit::bytes(kPsr + play_context::play_state_record::PLAYER_RESULTS, 26));
    EXPECT_EQ(psp_read32(kLinkRec + play_aux::play_exchange_record::COPIES + 40), 0u);
    EXPECT_EQ(psp_read32(kLinkRec + play_aux::play_exchange_record::COPIES + 120), 0u);
}

TEST(PlayLinkExchange, HostRepeatsItsAnnouncementUntilTheMasksAgree) {
    for (int16_t host : {(int16_t)-1, (int16_t)0}) {
        setup();
        plant_link();
        kit::plant16(kLinkRec, {1, (uint16_t)host});
        // The ready mask 0x6 and the result mask 0x2 differ in one peer, so the host announces
        // again. Once the result mask is 0x6 as well, the flag drops and nothing more is sent. A
        // guest keeps the flag as it is and announces nothing.
        kit::plant8(kLinkRec + 4, {0x6, 0x2, 0, 1});
        kit::plant16(kLinkRec + play_aux::play_exchange_record::RESULT_DOWN, {1920, 0});
        call(0x0007D9B4, {kLink});
        EXPECT_EQ(kinds(), host == -1 ? std::vector<uint32_t>{2} : std::vector<uint32_t>{}) << host;
        kit::plant8(kLinkRec + 5, {0x6});
        call(0x0007D9B4, {kLink});
        EXPECT_EQ(psp_read8(kLinkRec + play_aux::play_exchange_record::ANNOUNCE_FLAG), host == -1 ? 0u : 1u) << host;
        EXPECT_EQ(kinds().size(), host == -1 ? 1u : 0u);
    }
}

TEST(PlayLinkExchange, WhileStartingOnlyTheEntryAndTheLinkAreWatched) {
    setup();
    plant_link();
    kit::plant32(kPsr + PSR_PHASE, {2});
    // State 0 in phase 2 is a guest still starting. The result countdown is 0, yet no kind 3 goes
    // out: there is just the report to the host, the copy into entry 1 and the link check, where
    // job code 9 gives end state 200.
    kit::plant16(kLinkRec, {0, 0});
    kit::plant32(kLinkRec + play_aux::play_exchange_record::PLAYERS, {2, 1});
    kit::plant32(multiplayer_adhoc::globals::PLAYER_COUNT, {2});
    g_answer[multiplayer_adhoc::PLAYER_PRESENT] = 1;
    g_answer[multiplayer_adhoc::SLOT_PRESENT] = 1;
    kit::plant32(kPsr + play_context::play_state_record::PLAYER_RESULTS, {0x55});
    kit::plant32(multiplayer_adhoc::globals::ADHOC_LINK, {9});
    call(0x0007D9B4, {kLink});
    EXPECT_EQ(kinds(), std::vector<uint32_t>{101});
    EXPECT_EQ(psp_read32(kLinkRec + play_aux::play_exchange_record::COPIES + 40), 0x55u);
    EXPECT_EQ(psp_read32(kLink + PL_END), 200u);
}

TEST(PlayLinkExchange, OwnIdOutsideTheFourEntries) {
    // Ids -1 and 4 lie just outside the entries, 0 and 3 are the first and last valid ones. An id
    // outside is counted by the guard and copies nothing.
    for (int16_t id : {(int16_t)-1, (int16_t)4, (int16_t)3, (int16_t)0}) {
        setup();
        plant_link();
        kit::fill(kLinkRec, 196, 0xEE);
        kit::plant16(kLinkRec, {1, 0});
        kit::plant16(kLinkRec + play_aux::play_exchange_record::OWN_ID, {(uint16_t)id});
        // These bytes follow the 196 of the record, so a copy that runs past its end would show.
        kit::fill(kLinkRec + 196, 8, 0xDD);
        kit::fill(kPsr + play_context::play_state_record::PLAYER_RESULTS, 40, 0x11);
        call(0x0007D9B4, {kLink});
        const bool ok = id >= 0 && id < 4;
        EXPECT_EQ(flow_a_guard_count(FA_GUARD_OWN_ID), ok ? 0u : 1u) << id;
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(psp_read32(kLinkRec + play_aux::play_exchange_record::COPIES + 40 * i),
                      (int16_t)i == id ? 0x11111111u : 0xEEEEEEEEu)
                << id << " " << i;
        }
        EXPECT_EQ(psp_read32(kLinkRec + 196), 0xDDDDDDDDu);
        EXPECT_EQ(psp_read32(kLinkRec + 176), 0xEEEEEEEEu);
    }
}

// Link-end states over frames: the job code and the dialog status of each
// frame, and what each frame leaves.
TEST(PlayLinkExchange, LinkLossStates) {
    struct Frame {
        uint32_t job, dialog;
        uint32_t want_end;
        size_t leaves, dialogs, shutdowns; // calls in this frame
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    // In the lost connection case, job 12 leaves the group and raises the notice once, and the end
    // state is 100 while the dialog is open. When the dialog status falls to 0 the state becomes
    // 200 and stays there. Job 0 then brings the shutdown call, again on the next frame. Job 9
    // neither leaves the group nor raises a notice. Job 14 without a loss before it changes
    // nothing.
    const Case cases[] = {
        {"no loss", {{0, 0, 0, 0, 0, 0}, {14, 0, 0, 0, 0, 0}}},
        {"lost connection",
         {{12, 1, 100, 1, 1, 0}, {14, 1, 100, 0, 0, 0}, {14, 0, 200, 0, 0, 0}, {14, 0, 200, 0, 0, 0},
          {0, 0, 200, 0, 0, 1}, {0, 0, 200, 0, 0, 1}}},
        {"lost connection, no dialog left", {{12, 0, 200, 1, 1, 0}, {0, 0, 200, 0, 0, 1}}},
        {"network error", {{9, 0, 200, 0, 0, 0}, {9, 0, 200, 0, 0, 0}, {0, 0, 200, 0, 0, 1}}},
        {"network error behind a dialog", {{9, 1, 100, 0, 0, 0}, {9, 0, 200, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        setup();
        plant_link();
        kit::plant16(kLinkRec, {1, 0});
        kit::plant16(kLinkRec + play_aux::play_exchange_record::OWN_ID, {1});
        int n = 0;
        for (const Frame& f : c.frames) {
            // The call counts run over the whole case, so the values before the frame are
            // subtracted to get the calls of this frame.
            const size_t leaves = count(multiplayer_adhoc::LEAVE_GROUP), dialogs = count(ui_dialogs::NOTICE_BY_NUMBER),
            downs = count(multiplayer_adhoc::NET_SHUTDOWN);
            kit::plant32(multiplayer_adhoc::globals::ADHOC_LINK, {f.job});
            g_answer[ui_dialogs::MSG_DIALOG_STATUS] = f.dialog;
            call(0x0007D9B4, {kLink});
            ++n;
            EXPECT_EQ(psp_read32(kLink + PL_END), f.want_end) << c.name << " frame " << n;
            EXPECT_EQ(count(multiplayer_adhoc::LEAVE_GROUP) - leaves, f.leaves) << c.name << " frame " << n;
            EXPECT_EQ(count(ui_dialogs::NOTICE_BY_NUMBER) - dialogs, f.dialogs) << c.name << " frame " << n;
            EXPECT_EQ(count(multiplayer_adhoc::NET_SHUTDOWN) - downs, f.shutdowns) << c.name << " frame " << n;
        }
        for (const auto& k : calls(ui_dialogs::NOTICE_BY_NUMBER)) {
            EXPECT_EQ(k.args[0], sys::globals::MESSAGE_DIALOG);
            EXPECT_EQ(k.args[1], 0u);
        }
        for (const auto& k : calls(multiplayer_adhoc::LEAVE_GROUP)) {
            EXPECT_EQ(k.args[0], multiplayer_adhoc::globals::LINK_LAYER);
        }
    }
}

// The exchange entries resume from a0 = the record (a1 = its state) with the
// frame action's frame and s0 = the PlayLink.
TEST(PlayLinkExchange, ExchangeEntriesResumeInTheFrameActionsFrame) {
    for (uint32_t entry : {0x0007DCE8u, 0x0007DCECu}) {
        setup();
        plant_link();
        kit::plant16(kLinkRec, {1, 0});
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        // Builds by hand the 32-byte frame that the frame action would have opened, with the saved
        // s0 at +0 and the return address at +16. The entries close it themselves, so sp and s0
        // must come back from it.
        r[PSP_SP] = sp - 32;
        psp_write32(sp - 32, 0x5A000010u);
        psp_write32(sp - 32 + 16, 0);
        r[PSP_S0] = kLink;
        r[PSP_A0] = kLinkRec;
        // At 0x7DCE8 the state is read from the record, which holds 1, and the 0xDEAD in a1 must
        // be ignored. At 0x7DCEC the 0 in a1 replaces that 1, so nothing is sent.
        r[PSP_A1] = entry == 0x0007DCECu ? 0 : 0xDEAD; // at 0x7DCEC the state given wins
        r[PSP_RA] = 0;
        psp_call_from_host(entry);
        EXPECT_EQ(count(play_aux::LINK_SEND_ALL), entry == 0x0007DCE8u ? 1u : 0u) << std::hex << entry;
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x5A000010u);
    }
}

} // namespace
