// The job machine as a transition table over scripted firmware handlers,
// whole connection runs through the per-frame step, and a connect over the
// system's own failing network and dialog handlers.
#include "adhoc_kit.h"
#include "runtime/hle/game_table.h"

#include <functional>

namespace {

using namespace ak;

class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        init_link();
    }
};

// The end of a frame as the system object runs it: a running dialog moves on.
void end_of_frame() {
    // The handlers are called directly, not through the job machine, so the registers are set by
    // hand for both. Tests that run a single transition skip this and write the dialog status
    // themselves.
    for (psp_fn update : {psp_import_sceUtilityNetconfUpdate, psp_import_sceUtilityMsgDialogUpdate}) {
        psp_cpu.gpr[PSP_A0] = 1;
        psp_cpu.gpr[PSP_RA] = 0x1000;
        psp_call_guest_fn(update, 0x1000);
    }
}

// Overwrites the whole event word, so bits that should stay set have to be passed in:
// error_event(0, 8) leaves 9, the error bit together with the bit that makes a scan read the
// state.
void error_event(uint32_t code, uint32_t more_bits = 0) {
    set(AL_EVENT_BITS, 1 | more_bits);
    set(AL_ERROR, code);
}

// One row is one run of the job machine: start in job, let given adjust the firmware and the link,
// then expect the job in then and exactly the listed calls.
struct JobCase {
    const char* name;
    int32_t job;
    std::function<void()> given;
    int32_t then;
    std::vector<uint32_t> calls; // firmware calls in order, those of interest
};

// Firmware calls outside this list are not compared, so a row says nothing about them. A call that
// ought to be pinned must be added here as well as to its rows.
const std::vector<uint32_t> kWatched = {CTL_SCAN, CTL_STATE, CTL_DISCONNECT, kNcInit, kNcStatus, kNcShutdown,
                                        kMsgInit, kMsgStatus, kMsgShutdown, kWlanNid, PDP_CREATE, M_INIT,
                                        M_CREATE, M_START, M_TERM};

// Keeps order and repeats, so a call made twice or too early fails the comparison.
std::vector<uint32_t> watched_calls() {
    std::vector<uint32_t> out;
    for (uint32_t a : order())
        if (std::find(kWatched.begin(), kWatched.end(), a) != kWatched.end()) out.push_back(a);
    return out;
}

TEST_F(Jobs, OneRunnerCallPerTransition) {
    // Makes a setup step for a network dialog that has closed with the given result. It takes two
    // calls, as in ended(0)(): the first builds the step and the second runs it. The result is
    // captured by value because the step outlives the call that made it.
    const auto ended = [](uint32_t result) {
        return [result] {
            g_netconf.status = 0;
            psp_write32(kNd + 28, result);
        };
    };
    // Two error rules apply. A scan in job 2 shows negative codes only, so 5 passes and 0x80410001
    // opens the message, while jobs 10, 18, 19 and 25 show 7 too. Code 0 is not shown in either.
    // Starts that fail also differ: a message leaves the job where it was, as in 2 and 19, but a
    // network dialog drops it to 0, as in 4 and 6.
    const JobCase cases[] = {
        {"idle ignores a pending error", 0, [] { error_event(7); }, 0, {}},
        {"negative code does nothing", -1, [] { error_event(7); }, -1, {}},
        {"scan fails", 1, [] { script(CTL_SCAN, 0x80000001); }, 0, {CTL_SCAN}},
        {"scan starts", 1, [] { set(AL_EVENT_BITS, 0xF); }, 2, {CTL_SCAN}},
        {"scan still running", 2, [] {}, 2, {}},
        {"state read fails", 2, [] { set(AL_EVENT_BITS, 8); script_state(0, 0x80000001); }, 2, {CTL_STATE}},
        {"state still scanning", 2, [] { set(AL_EVENT_BITS, 8); script_state(2); }, 2, {CTL_STATE}},
        {"scan complete", 2, [] { set(AL_EVENT_BITS, 8); script_state(0); }, 3, {CTL_STATE}},
        {"scan error shown", 2, [] { error_event(0x80410001); script_state(0); }, 9, {CTL_STATE, kMsgInit}},
        {"scan error not shown", 2, [] { error_event(0x80410001); script_state(0); g_msg.start_v0 = -1; }, 2,
         {CTL_STATE, kMsgInit}},
        {"scan error code 0", 2, [] { error_event(0, 8); script_state(0); }, 3, {CTL_STATE}},
        {"scan positive error", 2, [] { error_event(5); script_state(0); }, 3, {CTL_STATE}},
        {"connect starts", 4, [] {}, 5, {kNcInit}},
        {"connect does not start", 4, [] { g_netconf.start_v0 = -2; }, 0, {kNcInit}},
        {"connect running", 5, [] { g_netconf.status = 2; }, 5, {kNcStatus}},
        {"connect ended, shut down", 5, [] { g_netconf.status = 3; }, 5, {kNcStatus, kNcShutdown}},
        {"connect failed", 5, ended(0x80110601), 0, {kNcStatus}},
        {"connect made, session fails", 5, [ended] { ended(0)(); script(PDP_CREATE, 0x80000001); }, 14,
         {kNcStatus, kWlanNid, PDP_CREATE, M_TERM}},
        {"connect made, guest", 5, [ended] { ended(0)(); script(PDP_CREATE, 3); }, 10,
         {kNcStatus, kWlanNid, PDP_CREATE, M_INIT, M_CREATE, M_START}},
        {"connect made, host", 5, [ended] { ended(0)(); script(PDP_CREATE, 3); set(AL_IS_HOST, 1); }, 18,
         {kNcStatus, kWlanNid, PDP_CREATE, M_INIT, M_CREATE, M_START}},
        {"create or join made", 7, ended(0), 20, {kNcStatus}},
        {"create or join failed", 7, ended(1), 0, {kNcStatus}},
        {"re-dial waits for the state", 6, [] { script_state(0, 0x80000001); }, 6, {CTL_STATE}},
        {"re-dial not yet disconnected", 6, [] { script_state(1); }, 6, {CTL_STATE}},
        {"re-dial creates as host", 6, [] { script_state(0); set(AL_IS_HOST, 1); }, 7, {CTL_STATE, kNcInit}},
        {"re-dial joins as guest", 6, [] { script_state(0); }, 7, {CTL_STATE, kNcInit}},
        {"re-dial dialog fails", 6, [] { script_state(0); g_netconf.start_v0 = -1; }, 0, {CTL_STATE, kNcInit}},
        {"leaving not yet disconnected", 8, [] { script_state(1); }, 8, {CTL_STATE}},
        {"left", 8, [] { script_state(0); }, 0, {CTL_STATE}},
        {"error message running", 9, [] { g_msg.status = 2; }, 9, {kMsgStatus}},
        {"error message closed", 9, [] { g_msg.status = 0; }, 14, {kMsgStatus}},
        {"leave and re-dial", 13, [] {}, 6, {M_TERM, CTL_DISCONNECT}},
        {"leave and re-dial, disconnect fails", 13, [] { script(CTL_DISCONNECT, 0x80000001); }, 13,
         {M_TERM, CTL_DISCONNECT}},
        {"leave", 14, [] {}, 8, {M_TERM, CTL_DISCONNECT}},
        {"leave, disconnect fails", 14, [] { script(CTL_DISCONNECT, 0x80000001); }, 14, {M_TERM, CTL_DISCONNECT}},
        {"host ready", 18, [] {}, 19, {}},
        {"host ready sees an error at once", 18, [] { error_event(7); }, 9, {kMsgInit}},
        {"finished scan ignores errors", 3, [] { error_event(7); }, 3, {}},
        {"collecting hosts shows an error", 10, [] { error_event(7); }, 9, {kMsgInit}},
        {"linked, error code 0", 15, [] { error_event(0); }, 15, {}},
        {"open session, message fails", 19, [] { error_event(7); g_msg.start_v0 = -1; }, 19, {kMsgInit}},
        {"unused codes still check errors", 25, [] { error_event(7); }, 9, {kMsgInit}},
    };
    for (const JobCase& c : cases) {
        // Rows script firmware answers and change dialog states, so both the kit and the link are
        // rebuilt before each one. The order of the rows does not matter.
        setup();
        init_link();
        set(AL_JOB, (uint32_t)c.job);
        // Runs after the job is set, so a row can override what the reset left. The log is cleared
        // next, which keeps calls made by the setup out of the comparison.
        c.given();
        g_log.clear();
        // The runner returns 0 for failing steps as well. What happened can be read from the job
        // word, not from the result.
        EXPECT_EQ(call(0x00019488, {kLink}), 0u) << c.name;
        EXPECT_EQ((int32_t)w(AL_JOB), c.then) << c.name;
        EXPECT_EQ(watched_calls(), c.calls) << c.name;
    }
}

TEST_F(Jobs, StepsLeaveTheFieldsTheyOwn) {
    // The scan start clears every event bit; the error take clears bit 0 only.
    set(AL_JOB, 1);
    set(AL_EVENT_BITS, 0xF);
    call(0x00019488, {kLink});
    EXPECT_EQ(w(AL_EVENT_BITS), 0u);
    // All four low bits are set. Taking the error must leave 0xE, or other events that arrived in
    // the same frame would be lost.
    error_event(0x80410001, 0xE);
    set(AL_JOB, 2);
    script_state(0);
    call(0x00019488, {kLink});
    EXPECT_EQ(w(AL_EVENT_BITS), 0xEu);
    // The message block starts at offset 80 and holds the code at 56, so the code from the link
    // has reached the dialog unchanged.
    EXPECT_EQ(psp_read32(kNd + 80 + 56), 0x80410001u);
    EXPECT_EQ(psp_read32(kNd + 80), 708u);
    // A guest's link start copies the console's address; create and join get the session name.
    kit::plant(kLink + AL_SESSION_NAME, "MVRB2626", 8);
    set(AL_JOB, 6);
    // The state scripted above still reads as disconnected, so the re-dial goes ahead at once. The
    // host word is not set here, which makes it a join with action 5 where a host would create
    // with 4.
    call(0x00019488, {kLink});
    EXPECT_EQ(psp_read32(kNd + 48), 5u);
    EXPECT_EQ(kit::bytes(kNd + 68, 8), kit::bytes(kLink + AL_SESSION_NAME, 8));
    set(AL_JOB, 5);
    // A closed dialog with result 0 counts as a connection. The step then reads the console's
    // address and opens the socket, and the 3 scripted for the create call has to end up in the
    // link.
    g_netconf.status = 0;
    psp_write32(kNd + 28, 0);
    script(PDP_CREATE, 3);
    call(0x00019488, {kLink});
    EXPECT_EQ(kit::bytes(kLink + AL_OWN_MAC, 6), std::vector<uint8_t>(kOwnMac.begin(), kOwnMac.end()));
    EXPECT_EQ(w(AL_PDP_SOCKET), 3u);
}

TEST_F(Jobs, DialogWaitOutsideItsCodesPostsNothing) {
    // A table row that gives code 12 the dialog step: a finished dialog changes nothing.
    kit::plant32(AH_JOB_TABLE + 4 * 11, {0x194F4});
    set(AL_JOB, 12);
    // Table entries start at code 1, so entry 11 belongs to code 12. The dialog step acts on a
    // finished dialog by the job code it runs under, and 12 is not one of its codes: the job stays
    // put and no address is read.
    g_netconf.status = 0;
    call(0x00019488, {kLink});
    EXPECT_EQ(w(AL_JOB), 12u);
    EXPECT_EQ(calls_to(kWlanNid).size(), 0u);
    EXPECT_EQ(kit::bytes(kLink + AL_OWN_MAC, 6), std::vector<uint8_t>(6, 0));
}

// Whole runs, one per-frame step and end of frame per frame.
std::vector<int32_t> run_frames(int frames) {
    std::vector<int32_t> jobs;
    for (int f = 0; f < frames; ++f) {
        // The step comes before the dialogs move on, so a dialog that closes at the end of one
        // frame is noticed by the step of the next. Swapping the two would shift the expected job
        // lists.
        call(0x000195F0, {kLink});
        end_of_frame();
        jobs.push_back((int32_t)w(AL_JOB));
    }
    return jobs;
}

TEST_F(Jobs, HostAndGuestRunsFrameByFrame) {
    script(PDP_CREATE, 3);
    // Posts the connect as host. Frame 1 starts the dialog, frames 2 and 3 find it still busy,
    // frame 4 sees it closed and brings up the session as 18, and frame 5 turns that into 19,
    // where the job stays.
    call(0x00019DD4);
    EXPECT_EQ(w(AL_IS_HOST), 1u);
    // The host's slot 0 waits, as the lobby sets it.
    EXPECT_EQ(run_frames(6), (std::vector<int32_t>{5, 5, 5, 18, 19, 19}));
    EXPECT_EQ(calls_to(kNcInit).size(), 1u);
    // Action 2 is the plain connect. A single dialog start over six frames shows that job 5 polls
    // and does not start again.
    EXPECT_EQ(psp_read32(kNd + 48), 2u);
    EXPECT_EQ(peer(0, PR_STATE), 1u);
    EXPECT_EQ(w(AL_HOST_MIRROR), 1u);

    setup();
    init_link();
    script(PDP_CREATE, 3);
    // The guest takes the same path to the session but lands in 10, and stays there while it
    // collects hosts.
    call(0x00019E00);
    EXPECT_EQ(run_frames(5), (std::vector<int32_t>{5, 5, 5, 10, 10}));
    EXPECT_EQ(w(AL_IS_HOST), 0u);
    // Leaving: 14, then 8 while the group is left, then 0.
    call(0x00019E28);
    // State 1 means the group is not left yet, so the first frame goes from 14 to 8 and the second
    // stays at 8. State 0 then lets the third frame reach 0.
    script_state(1);
    EXPECT_EQ(run_frames(2), (std::vector<int32_t>{8, 8}));
    script_state(0);
    EXPECT_EQ(run_frames(1), (std::vector<int32_t>{0}));
}

TEST_F(Jobs, OverTheSystemsOwnHandlersAConnectFallsBackToIdle) {
    // From here the system's own handlers answer in place of the scripted ones, so what follows
    // depends on how those fail.
    rivo2_hle_register();
    EXPECT_EQ(call(0x00019DB4), (uint32_t)-1);
    EXPECT_EQ(w(AL_MATCHING_ID), (uint32_t)-1);
    call(0x00019DD4);
    // Only the first and last of the eight frames are checked, so the number of frames the
    // system's dialog takes is left open.
    std::vector<int32_t> jobs = run_frames(8);
    EXPECT_EQ(jobs.front(), 5);
    EXPECT_EQ(jobs.back(), 0);
    // The dialog's "no connection" answer is what ended it; nothing else came up.
    EXPECT_EQ(psp_read32(kNd + 28), 0x80110601u);
    EXPECT_EQ(w(AL_PDP_SOCKET), 0u);
    EXPECT_EQ(w(AL_HANDLER_ID), (uint32_t)-1);
    EXPECT_EQ(lw(LL_ACTIVE), 0u);
    // Over the failing network a dialog that succeeds leaves the session to fail: 14 for good.
    set(AL_JOB, 14);
    // The disconnect fails too, and a failed disconnect keeps job 14, as the transition table
    // shows. The leave is tried again in the next frame and the job does not get to 8.
    EXPECT_EQ(run_frames(3), (std::vector<int32_t>{14, 14, 14}));
}

} // namespace
