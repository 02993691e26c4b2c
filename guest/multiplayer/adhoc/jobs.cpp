// The job machine that moves the link's connection on one step per frame,
// and the per-frame network step: the job, the dialog hook, the drain of
// the PDP socket and the link layer's update.
//
// Runner frame (16 bytes): s0 at +0, ra at +4; every job entry runs in it
// with s0 = the link and a1 = the job code. Step frame (64 bytes): the
// sender's address at +0, its port at +6, the length word at +8, s0-s7 and
// fp from +12, ra at +48; its later entries find s0 = the link.
#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kRunnerFrame = 16, kRunnerS0 = 0, kRunnerRa = 4;
constexpr uint32_t kStepFrame = 64, kStepSaved = 12, kStepRa = 48;
// The address takes 6 bytes and the port 2, so the length word starts at 8. The saved registers
// follow from 12: s7 lands at 40, fp at 44 and ra at 48.
constexpr uint32_t kSrcMac = 0, kSrcPort = 6, kLength = 8;
constexpr uint32_t kScanning = 2;
constexpr uint32_t kBitError = 1, kBitScanDone = 8;

uint32_t* regs() { return psp_cpu.gpr; }
uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }

// The returned bool is not success: true means the call did not come back here, and the caller
// must return at once without touching registers or the stack. The same holds for each
// psp_call_fn_ret below.
bool post(uint32_t link, uint32_t code, uint32_t ret) {
    return psp_call_fn_ret(psp_func_00019008, ret, {link, code, 0, 0, 0, 0, 0, 0});
}

// ---- the runner's common tail ----------------------------------------------------

void runner_finish() {
    // Undoes the frame pushed by psp_func_00019488. Each path out of the runner has to end here
    // exactly once, or s0, ra and sp stay wrong for the caller.
    uint32_t* r = regs();
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = 0;
    r[PSP_S0] = psp_read32(sp + kRunnerS0);
    r[PSP_RA] = psp_read32(sp + kRunnerRa);
    r[PSP_SP] = sp + kRunnerFrame;
    psp_return();
}

void runner_tail_with(int32_t job) {
    // Jobs below 10 skip the error check: the scan step collects its own errors, and job 9 is
    // already showing one. The return address 0x0001955C is also an entry that runs runner_finish,
    // so the remaining work can be resumed from there.
    if (job >= 10) {
        if (psp_call_fn_ret(psp_func_00019444, 0x0001955C, {regs()[PSP_S0], 0, 0, 0, 0, 0, 0, 0})) return;
    }
    runner_finish();
}

// Reads the job again instead of using the runner's copy, so the tail judges the code that is
// current after the step has run.
void runner_tail() { runner_tail_with(ah_s32(regs()[PSP_S0] + AL_JOB)); }

// A job entry: its step on the link, then the tail.
void job_entry(psp_fn step, uint32_t ret) {
    if (psp_call_fn_ret(step, ret, {regs()[PSP_S0], 0, 0, 0, 0, 0, 0, 0})) return;
    runner_tail();
}

// Clears the caller's result word, polls and reads it back.
bool poll(psp_fn poller, uint32_t word, uint32_t ret, int32_t* result) {
    // The dialog polls write the word only when the dialog is over, so without this clear stale
    // stack contents would pass for a result. Afterwards 0 means still running, 1 success and -1
    // failure.
    psp_write32(word, 0);
    if (psp_call_fn_ret(poller, ret, {NET_DIALOG, word, 0, 0, 0, 0, 0, 0})) return true;
    *result = ah_s32(word);
    return false;
}

// ---- the per-frame step's pieces ----------------------------------------------------

void step_finish() {
    uint32_t* r = regs();
    const uint32_t sp = r[PSP_SP];
    // Every register step_drain overwrites comes back from the frame, which is why the update and
    // the receive loop may use s0-s7 and fp freely.
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + kStepSaved + 4u * (uint32_t)i);
    r[PSP_FP] = psp_read32(sp + kStepSaved + 32);
    r[PSP_RA] = psp_read32(sp + kStepRa);
    r[PSP_SP] = sp + kStepFrame;
    psp_return();
}

// The last stage of the frame, reached both when there is no socket and when the receive loop runs
// dry.
void step_update() {
    if (psp_call_fn_ret(psp_func_0001A89C, 0x0001968C, {LINK_LAYER, 0, 0, 0, 0, 0, 0, 0})) return;
    step_finish();
}

void step_drain() {
    uint32_t* r = regs();
    const uint32_t link = r[PSP_S0];
    const int32_t socket = ah_s32(link + AL_PDP_SOCKET);
    // Without an open socket there is nothing to receive, but the link layer still gets its
    // update.
    if (socket <= 0) {
        step_update();
        return;
    }
    const uint32_t sp = r[PSP_SP];
    // The receive loop takes its constants and pointers from these registers alone, so all that it
    // reads must be set before it is entered. s6 = -1 is the value psp_func_00019570 returns for
    // an unknown sender.
    r[PSP_S1] = RECV_SIZE;
    r[PSP_S2] = sp + kSrcPort;
    r[PSP_S3] = link + AL_RECV;
    r[PSP_S4] = sp + kLength;
    r[PSP_S5] = NO_PACKET;
    r[PSP_S6] = (uint32_t)-1;
    r[PSP_S7] = PDP_PORT;
    r[PSP_FP] = LINK_LAYER;
    r[PSP_A0] = (uint32_t)socket;
    psp_func_0001965C();
}

void step_hook() {
    if (psp_call_fn_ret(psp_func_0001AD18, 0x0001962C, {regs()[PSP_S0] + AL_DIALOG, 0, 0, 0, 0, 0, 0, 0})) return;
    step_drain();
}

} // namespace

// ---- the runner and its entries ---------------------------------------------------------

void psp_func_00019488() {
    uint32_t* r = regs();
    const uint32_t sp = ah_push(kRunnerFrame);
    psp_write32(sp + kRunnerS0, r[PSP_S0]);
    psp_write32(sp + kRunnerRa, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t job = psp_read32(r[PSP_S0] + AL_JOB);
    r[PSP_A1] = job;
    // The subtraction is unsigned: job 0 becomes 0xFFFFFFFF and falls outside the table, while job
    // 1 picks row 0. The entry dispatched to inherits this frame and must pop it through the tail.
    if (job - 1 < AH_JOB_ROWS) {
        psp_dispatch(psp_read32(AH_JOB_TABLE + 4 * (job - 1)));
        return;
    }
    runner_tail_with((int32_t)job);
}

// Each entry expects the runner's frame and the link in s0. The steps move the connection by
// posting codes: 2, 3 and 5 lead through scan and connect, then 10 for a guest or 18 for a host;
// 13 leads through 6 and 7 to 20, and 14 through 8 back to 0.
void psp_func_000194C4() { job_entry(psp_func_00019010, 0x000194CC); }
void psp_func_000194D4() { job_entry(psp_func_000190A4, 0x000194DC); }
void psp_func_000194E4() { job_entry(psp_func_00019158, 0x000194EC); }
void psp_func_000194F4() { job_entry(psp_func_000191A8, 0x000194FC); }
void psp_func_00019504() { job_entry(psp_func_000192BC, 0x0001950C); }
void psp_func_00019514() { job_entry(psp_func_00019334, 0x00019520); }
void psp_func_00019528() { job_entry(psp_func_000193FC, 0x00019530); }
void psp_func_00019538() {
    if (post(regs()[PSP_S0], 19, 0x00019544)) return;
    runner_tail();
}
void psp_func_00019548() { runner_tail(); }
void psp_func_00019520() { runner_tail(); }
void psp_func_00019530() { runner_tail(); }
void psp_func_00019544() { runner_tail(); }
// The tail with the code the runner read still in a1.
void psp_func_0001954C() { runner_tail_with((int32_t)regs()[PSP_A1]); }
void psp_func_0001955C() { runner_finish(); }

// ---- the steps ---------------------------------------------------------------------------

void psp_func_0001907C() {
    uint32_t* r = regs();
    const uint32_t link = r[PSP_A0];
    // Takes a pending error once: bits 9 become 8, the scan-done bit survives, and a second call
    // returns 0 until the error bit is set again.
    const uint32_t bits = psp_read32(link + AL_EVENT_BITS);
    if ((bits & kBitError) == 0) {
        psp_func_0001909C();
        return;
    }
    psp_write32(link + AL_EVENT_BITS, bits & 0xFFFFFFFEu);
    r[PSP_V0] = psp_read32(link + AL_ERROR);
    psp_return();
}

void psp_func_0001909C() {
    regs()[PSP_V0] = 0;
    psp_return();
}

// Shows a pending error and moves to job 9 only if the message dialog started. Any nonzero code
// counts here, whereas the scan step reacts only to negative ones.
void psp_func_00019444() {
    constexpr uint32_t fn = 0x00019444;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    if (psp_call_fn_ret(psp_func_0001907C, fn + 4, {link, 0, 0, 0, 0, 0, 0, 0})) return;
    const uint32_t e = psp_v0();
    if (e != 0) {
        if (psp_call_fn_ret(psp_func_0001AD20, fn + 8, {link + AL_DIALOG, e, 0, 0, 0, 0, 0, 0})) return;
        if ((int32_t)psp_v0() >= 0 && post(link, 9, fn + 12)) return;
    }
    psp_return_to(ra);
}

// Starts a scan. A refused start drops to job 0; a good one moves job 1 on to 2.
void psp_func_00019010() {
    constexpr uint32_t fn = 0x00019010;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    // Cleared before the scan starts, because a bit left from earlier would end the wait in
    // psp_func_000190A4 at once.
    psp_write32(link + AL_EVENT_BITS, 0);
    if (psp_call_fn_ret(psp_import_sceNet_08FFF7A0, fn + 4)) return;
    if ((int32_t)psp_v0() < 0) {
        if (post(link, 0, fn + 8)) return;
    } else if (psp_read32(link + AL_JOB) == 1) {
        if (post(link, 2, fn + 12)) return;
    }
    psp_return_to(ra);
}

// Waits for the scan to finish. Until a scan-done or error bit appears it returns before pushing
// its frame, so that path has nothing to pop.
void psp_func_000190A4() {
    constexpr uint32_t fn = 0x000190A4, frame = 16;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    if ((psp_read32(link + AL_EVENT_BITS) & (kBitScanDone | kBitError)) == 0) {
        psp_return();
        return;
    }
    const uint32_t sp = ah_push(frame);
    if (psp_call_fn_ret(psp_import_sceNet_75ECD386, fn + 4, {sp, 0, 0, 0, 0, 0, 0, 0})) return;
    const int32_t got = (int32_t)psp_v0();
    const uint32_t state = psp_read32(sp);
    // Even with a bit set, a failed state query or a state still at 2 posts nothing; the bits stay
    // set and the next run asks again.
    if (got >= 0 && state != kScanning) {
        if (psp_call_fn_ret(psp_func_0001907C, fn + 8, {link, 0, 0, 0, 0, 0, 0, 0})) return;
        const uint32_t e = psp_v0();
        if ((int32_t)e < 0) {
            if (psp_call_fn_ret(psp_func_0001AD20, fn + 12, {link + AL_DIALOG, e, 0, 0, 0, 0, 0, 0})) return;
            if ((int32_t)psp_v0() >= 0 && post(link, 9, fn + 16)) return;
        } else if (post(link, 3, fn + 20)) {
            return;
        }
    }
    ah_pop(frame);
    psp_return_to(ra);
}

// Opens the connect dialog with no group name and posts 5, whose result psp_func_000191A8 then
// polls, or 0 if the dialog would not start.
void psp_func_00019158() {
    constexpr uint32_t fn = 0x00019158;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    if (psp_call_fn_ret(psp_func_0001AC3C, fn + 4, {link + AL_DIALOG, 0, 0, 0, 0, 0, 0, 0})) return;
    if (post(link, (int32_t)psp_v0() < 0 ? 0 : 5, fn + 8)) return;
    psp_return_to(ra);
}

// Polls the network dialog for two jobs: 5, the first connect, and 7, the create or join. A result
// of 0 changes nothing, and a negative one ends in job 0 for either.
void psp_func_000191A8() {
    constexpr uint32_t fn = 0x000191A8, frame = 16, kResult = 0, kMac = 4;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0];
    const uint32_t sp = ah_push(frame);
    int32_t result = 0;
    if (poll(psp_func_0001AC9C, sp + kResult, fn + 4, &result)) return;
    uint32_t v0 = 0;
    if (result < 0) {
        if (post(link, 0, fn + 8)) return;
    } else if (result > 0) {
        const uint32_t job = psp_read32(link + AL_JOB);
        if (job == 5) {
            if (psp_call_fn_ret(psp_import_000E4588, fn + 12, {sp + kMac, 0, 0, 0, 0, 0, 0, 0})) return;
            if (psp_call_fn_ret(psp_import_000E4840, fn + 16, {link + AL_OWN_MAC, sp + kMac, 6, 0, 0, 0, 0, 0})) return;
            if (psp_call_fn_ret(psp_func_00018B14, fn + 20, {link + AL_MATCHING, 0, 0, 0, 0, 0, 0, 0})) return;
            v0 = psp_v0();
            // A failed matching start goes to 14, which disconnects again; otherwise is-host 0
            // goes to 10 and nonzero to 18.
            const uint32_t next = (int32_t)v0 < 0 ? 14 : psp_read32(link + AL_IS_HOST) == 0 ? 10 : 18;
            if (post(link, next, fn + 24)) return;
        } else if (job == 7) {
            if (post(link, 20, fn + 28)) return;
            v0 = 1;
        }
    }
    ah_pop(frame);
    r[PSP_V0] = v0;
    psp_return_to(ra);
}

// Stops matching and then asks the firmware to disconnect. If that fails the job keeps its code;
// on success 13 becomes 6, to enter a new group, and 14 becomes 8, to end at 0.
void psp_func_000192BC() {
    constexpr uint32_t fn = 0x000192BC;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00018860, fn + 4, {link + AL_MATCHING, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_import_sceNet_34401D65, fn + 8)) return;
    if ((int32_t)psp_v0() >= 0) {
        const uint32_t job = psp_read32(link + AL_JOB);
        if (job == 13 && post(link, 6, fn + 12)) return;
        if (job == 14 && post(link, 8, fn + 16)) return;
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Waits until the firmware reports state 0 before going on, so a group is not created or joined
// while the old connection is still closing.
void psp_func_00019334() {
    constexpr uint32_t fn = 0x00019334, frame = 16;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    const uint32_t sp = ah_push(frame);
    if (psp_call_fn_ret(psp_import_sceNet_75ECD386, fn + 4, {sp, 0, 0, 0, 0, 0, 0, 0})) return;
    if ((int32_t)psp_v0() >= 0 && psp_read32(sp) == 0) {
        const uint32_t job = psp_read32(link + AL_JOB);
        if (job == 8) {
            if (post(link, 0, fn + 8)) return;
        } else if (job == 6) {
            const bool host = psp_read32(link + AL_IS_HOST) == 1;
            // Arguments are set apart from the call because create and join take the same ones;
            // only the callee and return address differ.
            psp_set_arg_list({link + AL_DIALOG, link + AL_SESSION_NAME, 0, 0, 0, 0, 0, 0});
            if (psp_call_fn_ret(host ? psp_func_0001AC5C : psp_func_0001AC7C, host ? fn + 12 : fn + 16)) return;
            if (post(link, (int32_t)psp_v0() < 0 ? 0 : 7, fn + 20)) return;
        }
    }
    ah_pop(frame);
    psp_return_to(ra);
}

// Waits for the error message to close. Unlike the network dialog, 1 and -1 both count as closed,
// and 14 then takes the link down.
void psp_func_000193FC() {
    constexpr uint32_t fn = 0x000193FC, frame = 16;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0];
    const uint32_t sp = ah_push(frame);
    int32_t result = 0;
    if (poll(psp_func_0001ADB8, sp, fn + 4, &result)) return;
    if (result != 0 && post(link, 14, fn + 8)) return;
    ah_pop(frame);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// ---- the per-frame network step ------------------------------------------------------------

void psp_func_000195F0() {
    uint32_t* r = regs();
    const uint32_t sp = ah_push(kStepFrame);
    // Saved before the job runs, since s0 is replaced just below and step_drain later reuses s1-s7
    // and fp.
    for (int i = 0; i < 8; ++i) psp_write32(sp + kStepSaved + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kStepSaved + 32, r[PSP_FP]);
    psp_write32(sp + kStepRa, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00019488, 0x00019624, {r[PSP_S0], 0, 0, 0, 0, 0, 0, 0})) return;
    step_hook();
}

// These entries sit at the return addresses the stages above pass, and each continues with the
// stage that follows. They rely on the step frame still being at sp and s0 still holding the link.
void psp_func_00019624() { step_hook(); }
void psp_func_0001962C() { step_drain(); }
void psp_func_00019684() { step_update(); }
void psp_func_0001968C() { step_finish(); }

// The receive loop, in the step's frame with the registers step_drain sets.
// Any negative result ends it: a receive that kept failing otherwise would
// keep the frame from ending.
void psp_func_0001965C() {
    uint32_t* r = regs();
    for (;;) {
        const uint32_t sp = r[PSP_SP];
        // Reset on each pass: the word holds the buffer size going in and the packet's length
        // coming out, so a short packet would otherwise shrink the room for the next one.
        psp_write32(r[PSP_S4], r[PSP_S1]);
        psp_set_arg_list({r[PSP_A0], sp + kSrcMac, r[PSP_S2], r[PSP_S3], r[PSP_S4], 0, 1, 0});
        if (psp_call_fn_ret(psp_import_sceNet_DFE53E03, 0x0001966C)) return;
        if ((int32_t)psp_v0() < 0) {
            psp_dispatch(0x00019684);
            return;
        }
        if (psp_call_fn_ret(psp_func_00019570, 0x00019670, {r[PSP_S0], sp + kSrcMac, 0, 0, 0, 0, 0, 0})) return;
        const uint32_t slot = psp_v0();
        // Passes on a packet only if its address is in the peer table, it is not from the local
        // slot, and it came from the expected port. Others are dropped and the loop goes on to the
        // next.
        if (slot != r[PSP_S6] && slot != psp_read32(r[PSP_S0] + AL_LOCAL_SLOT) && psp_read16(r[PSP_S2]) == r[PSP_S7]) {
            psp_set_arg_list({r[PSP_FP], slot, r[PSP_S3], psp_read32(r[PSP_S4]), 0, 0, 0, 0});
            if (psp_call_fn_ret(psp_func_0001A044, 0x00019678)) return;
        }
        // a0 was overwritten by the calls above, so the socket is loaded afresh from the link for
        // the next receive.
        r[PSP_A0] = psp_read32(r[PSP_S0] + AL_PDP_SOCKET);
        psp_preempt_check();
    }
}

// Finds the slot whose 6-byte address equals the one at a1, or -1. The first match wins and the
// slot's state is not looked at, so callers needing a live peer must check that themselves.
void psp_func_00019570() {
    constexpr uint32_t fn = 0x00019570;
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], link = r[PSP_A0], mac = r[PSP_A1];
    uint32_t found = (uint32_t)-1;
    for (uint32_t i = 0; i < PEER_SLOTS; ++i) {
        if (psp_call_ret(crt::MEMCMP, fn + 4,
                         {link + AL_PEERS + PR_MAC + PEER_SIZE * i, mac, 6, 0, 0, 0, 0, 0})) return;
        if (psp_v0() == 0) {
            found = i;
            break;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = found;
    psp_return_to(ra);
}

AH_PIECE(00019590)
AH_PIECE(000195A0)
AH_PIECE(000195D4)
