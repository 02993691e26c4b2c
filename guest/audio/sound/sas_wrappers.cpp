// The SAS wrappers: one guest function per synthesiser call, each passing
// the game's one SAS core record, refusing the call while SAS is not
// initialised and checking the few arguments the firmware would take badly.
// Every wrapper keeps ra (and the reverb ones s0/s1) in a 16-byte frame, so
// the return point after its firmware call and its shared exits resume from
// the frame and v0 alone.
#include "guest/audio/sound/sound.h"

namespace {

constexpr uint32_t kFrame = 16;
// With the frame at sp, s0 sits at sp+0, s1 at sp+4 and ra at sp+12. Every entry after a firmware
// call relies on these offsets to restore the caller's registers.
constexpr uint32_t kSaveS0 = 0, kSaveS1 = 4, kSaveRa = 12;

// Every refusal code has its top bit set, so it reads as a negative number when v0 is taken as
// signed.
constexpr uint32_t kNotReady = 0x80420100;
constexpr uint32_t kAlreadyReady = 0x80420101;
constexpr uint32_t kBadBuffer = 0x80420005;
constexpr uint32_t kBadVoice = 0x80420010;
constexpr uint32_t kPitchZero = 0x80420012;
constexpr uint32_t kReverbMode = 0x80420024;

// The flag lives in guest memory: psp_body_000CCC08 sets it once the firmware accepts the core,
// and psp_body_000CD5B8 clears it.
bool sas_ready() { return psp_read32(SOUND_SAS_READY) != 0; }

// ---- forwarding wrappers: one definition, one row each ----

enum class Check { None, Buffer, Voice, Pitch };

struct Forward {
    uint32_t start;
    uint32_t ret;     // return point after the firmware call
    uint32_t exit;    // shared exit (pop the frame, return v0), 0 = none
    psp_fn import;
    // At most 6, because argument i lands in kArgRegs[i] and that table ends at index 6. Voice
    // rows don't use this count.
    int args;         // wrapper arguments a0.. passed on from a1
    Check check;
    // The two queries that take no argument answer 0 here instead of an error code, so their
    // callers see an empty result.
    uint32_t not_ready; // v0 while SAS is not initialised
};

constexpr Forward kForward[] = {
    {0x000CCB4C, 0x000CCB98, 0, psp_import_sceSasCore, 1, Check::Buffer, kNotReady},
    {0x000CCBA4, 0x000CCBFC, 0, psp_import_sceSasCoreWithMix, 3, Check::Buffer, kNotReady},
    {0x000CCD08, 0x000CCD38, 0, psp_import_sceSasSetKeyOn, 1, Check::None, kNotReady},
    {0x000CCD44, 0x000CCD74, 0, psp_import_sceSasSetKeyOff, 1, Check::None, kNotReady},
    {0x000CCD80, 0x000CCDCC, 0, psp_import_sceSasSetPause, 2, Check::Voice, kNotReady},
    {0x000CCE24, 0x000CCE50, 0x000CCE58, psp_import_sceSasGetPauseFlag, 0, Check::None, 0},
    {0x000CCE60, 0x000CCEB0, 0x000CCEB4, psp_import_sceSasSetVolume, 5, Check::None, kNotReady},
    {0x000CCEC4, 0x000CCF08, 0, psp_import_sceSasSetPitch, 2, Check::Pitch, kNotReady},
    {0x000CCF14, 0x000CCF5C, 0x000CCF60, psp_import_sceSasSetVoice, 4, Check::None, kNotReady},
    {0x000CCFCC, 0x000CD004, 0x000CD008, psp_import_sceSasSetNoise, 2, Check::None, kNotReady},
    {0x000CD018, 0x000CD070, 0x000CD074, psp_import_sceSasSetADSR, 6, Check::None, kNotReady},
    {0x000CD13C, 0x000CD17C, 0x000CD180, psp_import_sceSasSetSimpleADSR, 3, Check::None, kNotReady},
    {0x000CD190, 0x000CD1BC, 0x000CD1C4, psp_import_sceSasGetEndFlag, 0, Check::None, 0},
    {0x000CD1CC, 0x000CD1FC, 0, psp_import_sceSasGetEnvelopeHeight, 1, Check::None, kNotReady},
    {0x000CD208, 0x000CD238, 0, psp_import_sceSasGetAllEnvelopeHeights, 1, Check::None, kNotReady},
};

constexpr int kArgRegs[7] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2};

// Returns the refusal code of the wrapper's own checks, 0 when they pass.
uint32_t check(Check c) {
    // Runs before any argument is moved, so a0 and a1 still hold the wrapper's own first and
    // second arguments.
    const uint32_t* r = psp_cpu.gpr;
    switch (c) {
    // The buffer must be non-null and 64-byte aligned: an address ending in 0x40 passes, one
    // ending in 0x20 is refused.
    case Check::Buffer: return (r[PSP_A0] == 0 || (r[PSP_A0] & 0x3F) != 0) ? kBadBuffer : 0;
    // The comparison is unsigned, so a negative voice number is refused along with 32 and above.
    // This also keeps the later shift within a 32-bit mask.
    case Check::Voice: return r[PSP_A0] >= 32 ? kBadVoice : 0;
    case Check::Pitch: return r[PSP_A1] == 0 ? kPitchZero : 0;
    case Check::None: return 0;
    }
    return 0;
}

// Entered at the start, it runs the whole wrapper. Entered at the return point or shared exit, it
// only pops the frame and hands back the v0 already in place.
void forward(const Forward& w, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == w.start) {
        psp_frame_enter(kFrame, 0, kSaveS0, kSaveRa);
        // Readiness is tested first, so a misaligned buffer passed before initialisation gives the
        // not-ready code, not kBadBuffer.
        if (!sas_ready()) {
            r[PSP_V0] = w.not_ready;
        } else if (const uint32_t bad = check(w.check)) {
            r[PSP_V0] = bad;
        } else {
            if (w.check == Check::Voice) {
                // The pause takes a voice mask and the pause value.
                r[PSP_A2] = r[PSP_A1];
                // a1 has to be copied to a2 before this line overwrites it. Voice 5 with pause
                // value 1 becomes a1 = 0x20, a2 = 1.
                r[PSP_A1] = psp_sll(1, r[PSP_A0]);
            } else {
                // Shifts the arguments up one register to free a0 for the core. It works from the
                // last down so that each register is read before it is overwritten: with three
                // arguments a2 goes to a3, a1 to a2, then a0 to a1. Going upwards would copy a0
                // into all of them.
                for (int i = w.args; i > 0; --i) r[kArgRegs[i]] = r[kArgRegs[i - 1]];
            }
            r[PSP_A0] = SOUND_SAS_CORE;
            psp_call_fn_at(w.import, w.ret);
            // On an unwind the frame stays on the guest stack; a later entry at w.ret pops it.
            if (psp_cpu.unwind) return;
        }
    } else if (entry != w.ret && entry != w.exit) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(kFrame, 0, kSaveS0, kSaveRa);
    psp_return();
}

// ---- reverb wrappers: the output mode decides whether the call is made ----

struct Reverb {
    uint32_t start;
    // Entering here skips both the ready test and the output-mode query, so the frame must already
    // exist and s0/s1 must be loaded.
    uint32_t call;      // the reverb call, s0 (and s1) holding the arguments
    uint32_t call_ret;  // after the reverb call
    uint32_t exit;      // restores s0/s1 and ra, returns v0
    uint32_t mode_ret;  // after the output-mode query
    uint32_t refuse;    // v0 := mode refusal, then the exit
    psp_fn import;
    int args;
};

// The reverb-type row must stay first, because psp_sas_reverb sends that wrapper's two extra
// entries to kReverb[0].
constexpr Reverb kReverb[] = {
    {0x000CD484, 0x000CD4BC, 0x000CD4E0, 0x000CD4E4, 0x000CD4F8, 0x000CD500, psp_import_sceSasRevType, 1},
    {0x000CD508, 0x000CD548, 0x000CD570, 0x000CD574, 0x000CD58C, 0x000CD594, psp_import_sceSasRevParam, 2},
    {0x000CD3F0, 0x000CD430, 0x000CD458, 0x000CD45C, 0x000CD474, 0x000CD47C, psp_import_sceSasRevEVOL, 2},
    {0x000CD35C, 0x000CD39C, 0x000CD3C4, 0x000CD3C8, 0x000CD3E0, 0x000CD3E8, psp_import_sceSasRevVON, 2},
};

// The reverb-type wrapper's entries that fall through into its start.
constexpr uint32_t kRevTypeFlagRead = 0x000CD488;
// An entry here skips the stack adjustment and the ra save, so sp must already be lowered by 16
// with ra stored at sp+12.
constexpr uint32_t kRevTypeSaves = 0x000CD494;

void reverb(const Reverb& w, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // The step picks where the switch below is joined; steps 0 to 3 then fall through in order, so
    // a resumed call finishes the same way as an uninterrupted one.
    int step;
    if (entry == w.start || entry == kRevTypeFlagRead) step = 0;
    else if (entry == kRevTypeSaves) step = 1;
    else if (entry == w.mode_ret) step = 2;
    else if (entry == w.call) step = 3;
    else if (entry == w.refuse) step = 4;
    else if (entry == w.call_ret || entry == w.exit) step = 5;
    else psp_unresumable_entry(entry);
    switch (step) {
    case 0:
        r[PSP_SP] -= kFrame;
        psp_write32(r[PSP_SP] + kSaveRa, r[PSP_RA]);
        [[fallthrough]];
    case 1:
        // Both registers are saved before the ready test because the common exit reloads them on
        // every path, the refusal included.
        psp_write32(r[PSP_SP] + kSaveS0, r[PSP_S0]);
        psp_write32(r[PSP_SP] + kSaveS1, r[PSP_S1]);
        if (!sas_ready()) {
            r[PSP_V0] = kNotReady;
            break;
        }
        // The arguments move to s0/s1 since a0 is needed for the query, and the code resumed at
        // w.mode_ret or w.call reads them from there.
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_A0] = SOUND_SAS_CORE;
        psp_call_fn_at(psp_import_sceSasGetOutputmode, w.mode_ret);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 2:
        // v0 is the query's result, so an entry at w.mode_ret must arrive with it intact. Only
        // mode 1 refuses; any other value goes on to the reverb call.
        if (r[PSP_V0] == 1) {
            r[PSP_V0] = kReverbMode;
            break;
        }
        [[fallthrough]];
    case 3:
        r[PSP_A0] = SOUND_SAS_CORE;
        r[PSP_A1] = r[PSP_S0];
        if (w.args > 1) r[PSP_A2] = r[PSP_S1];
        psp_call_fn_at(w.import, w.call_ret);
        if (psp_cpu.unwind) return;
        break;
    case 4:
        r[PSP_V0] = kReverbMode;
        break;
    default:
        break;
    }
    psp_frame_leave(kFrame, 2, kSaveS0, kSaveRa);
    psp_return();
}

} // namespace

// Start-up: a0 grain. 32 voices, output mode 0, 44100 Hz; then every voice
// gets unity pitch, the default envelope and silence. s0 counts the voices.
void psp_body_000CCC08(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000CCC08:
        psp_frame_enter(kFrame, 1, kSaveS0, kSaveRa);
        // A second start-up is refused before the firmware call, leaving the voices and the flag
        // as they are.
        if (sas_ready()) {
            r[PSP_V0] = kAlreadyReady;
            break;
        }
        psp_set_arg_list({SOUND_SAS_CORE, r[PSP_A0], 32, 0, 44100});
        psp_call_fn_at(psp_import_sceSasInit, 0x000CCC50);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000CCC50:
        // A firmware error is returned unchanged in v0, with the flag still clear and no voice
        // touched.
        if (r[PSP_V0] != 0) break;
        // Must be set before the loop, since the pitch, envelope and volume calls below are
        // wrappers that refuse while the flag is 0.
        psp_write32(SOUND_SAS_READY, 1);
        r[PSP_S0] = 0;
        [[fallthrough]];
    case 0x000CCC64:
    case 0x000CCCB0:
        // Several case labels lie inside this loop body, so a resumed entry lands mid-iteration
        // and carries on with the voice number in s0. Resuming at 0x000CCCB8 with s0 = 5 sets
        // voice 5's envelope and volume, then moves on to voice 6. The wrappers' results are not
        // tested.
        for (;;) {
            psp_set_arg_list({r[PSP_S0], 0x1000});
            psp_call_fn_at(psp_func_000CCEC4, 0x000CCCB8);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
    case 0x000CCCB8:
            psp_set_arg_list({r[PSP_S0], 0x000F, 0x5FC0});
            psp_call_fn_at(psp_func_000CD13C, 0x000CCCD8);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
    case 0x000CCCD8:
            psp_set_arg_list({r[PSP_S0], 0, 0, 0, 0});
            psp_call_fn_at(psp_func_000CCE60, 0x000CCD00);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
    case 0x000CCD00:
    case 0x000CCC74:
            r[PSP_S0] += 1;
            [[fallthrough]];
    case 0x000CCC7C:
            // This break leaves the for loop, not the switch, so v0 is then set to 0. After voice
            // 31, s0 becomes 32 and the loop ends.
            if ((int32_t)r[PSP_S0] >= 32) break;
            psp_preempt_check();
        }
        r[PSP_V0] = 0;
        break;
    case 0x000CCC90:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(kFrame, 1, kSaveS0, kSaveRa);
    psp_return();
}

// Shut-down: back to not initialised without a firmware call.
void psp_body_000CD5B8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Only the flag changes; the core record is left alone. A second shut-down returns kNotReady,
    // and a later start-up initialises the core again.
    if (entry == 0x000CD5B8 && sas_ready()) {
        psp_write32(SOUND_SAS_READY, 0);
        r[PSP_V0] = 0;
    } else if (entry == 0x000CD5B8 || entry == 0x000CD5D8) {
        r[PSP_V0] = kNotReady;
    } else {
        psp_unresumable_entry(entry);
    }
    psp_return();
}

static void psp_sas_forward(uint32_t entry) {
    for (const Forward& w : kForward) {
        // The w.exit test keeps rows without a shared exit, stored as 0, from matching an entry of
        // 0.
        if (entry == w.start || entry == w.ret || (w.exit && entry == w.exit)) return forward(w, entry);
    }
    psp_unresumable_entry(entry);
}
static void psp_sas_reverb(uint32_t entry) {
    for (const Reverb& w : kReverb) {
        if (entry == w.start || entry == w.call || entry == w.call_ret || entry == w.exit ||
            entry == w.mode_ret || entry == w.refuse)
            return reverb(w, entry);
    }
    if (entry == kRevTypeFlagRead || entry == kRevTypeSaves) return reverb(kReverb[0], entry);
    psp_unresumable_entry(entry);
}

// The macros paste the bare address into both the function name and the entry value:
// SAS_FWD_AT(000CCB98) defines psp_at_000CCB98, which passes 0x000CCB98.
#define SAS_FWD_FUNC(a) void psp_func_##a() { psp_sas_forward(0x##a); }
#define SAS_FWD_AT(a) void psp_at_##a() { psp_sas_forward(0x##a); }
#define SAS_REV_FUNC(a) void psp_func_##a() { psp_sas_reverb(0x##a); }
#define SAS_REV_AT(a) void psp_at_##a() { psp_sas_reverb(0x##a); }
#define SAS_INIT_FUNC(a) void psp_func_##a() { psp_body_000CCC08(0x##a); }
#define SAS_INIT_AT(a) void psp_at_##a() { psp_body_000CCC08(0x##a); }

SAS_INIT_FUNC(000CCC08) SAS_INIT_FUNC(000CCC64) SAS_INIT_FUNC(000CCC74) SAS_INIT_FUNC(000CCC7C)
SAS_INIT_AT(000CCC50) SAS_INIT_AT(000CCC90) SAS_INIT_AT(000CCCB0) SAS_INIT_AT(000CCCB8)
SAS_INIT_AT(000CCCD8) SAS_INIT_AT(000CCD00)
void psp_func_000CD5B8() { psp_body_000CD5B8(0x000CD5B8); }
void psp_at_000CD5D8() { psp_body_000CD5B8(0x000CD5D8); }
SAS_FWD_FUNC(000CCB4C) SAS_FWD_AT(000CCB98) SAS_FWD_FUNC(000CCBA4) SAS_FWD_AT(000CCBFC)
SAS_FWD_FUNC(000CCD08) SAS_FWD_AT(000CCD38) SAS_FWD_FUNC(000CCD44) SAS_FWD_AT(000CCD74)
SAS_FWD_FUNC(000CCD80) SAS_FWD_AT(000CCDCC)
SAS_FWD_FUNC(000CCE24) SAS_FWD_AT(000CCE50) SAS_FWD_AT(000CCE58)
SAS_FWD_FUNC(000CCE60) SAS_FWD_AT(000CCEB0) SAS_FWD_AT(000CCEB4)
SAS_FWD_FUNC(000CCEC4) SAS_FWD_AT(000CCF08)
SAS_FWD_FUNC(000CCF14) SAS_FWD_AT(000CCF5C) SAS_FWD_AT(000CCF60)
SAS_FWD_FUNC(000CCFCC) SAS_FWD_AT(000CD004) SAS_FWD_AT(000CD008)
SAS_FWD_FUNC(000CD018) SAS_FWD_AT(000CD070) SAS_FWD_AT(000CD074)
SAS_FWD_FUNC(000CD13C) SAS_FWD_AT(000CD17C) SAS_FWD_AT(000CD180)
SAS_FWD_FUNC(000CD190) SAS_FWD_AT(000CD1BC) SAS_FWD_AT(000CD1C4)
SAS_FWD_FUNC(000CD1CC) SAS_FWD_AT(000CD1FC) SAS_FWD_FUNC(000CD208) SAS_FWD_AT(000CD238)
SAS_REV_FUNC(000CD484) SAS_REV_FUNC(000CD488) SAS_REV_FUNC(000CD494) SAS_REV_FUNC(000CD4BC)
SAS_REV_FUNC(000CD4E4) SAS_REV_AT(000CD4E0) SAS_REV_AT(000CD4F8) SAS_REV_AT(000CD500)
SAS_REV_FUNC(000CD508) SAS_REV_FUNC(000CD548) SAS_REV_FUNC(000CD574) SAS_REV_AT(000CD570)
SAS_REV_AT(000CD58C) SAS_REV_AT(000CD594)
SAS_REV_FUNC(000CD3F0) SAS_REV_FUNC(000CD430) SAS_REV_FUNC(000CD45C) SAS_REV_AT(000CD458)
SAS_REV_AT(000CD474) SAS_REV_AT(000CD47C)
SAS_REV_FUNC(000CD35C) SAS_REV_FUNC(000CD39C) SAS_REV_FUNC(000CD3C8) SAS_REV_AT(000CD3C4)
SAS_REV_AT(000CD3E0) SAS_REV_AT(000CD3E8)

// The two mask queries' frame-only exits.
void psp_func_000CCE48() { psp_sas_forward(0x000CCE58); }
// Goes in at the shared exit address, so there is no ready test or firmware call: ra is reloaded,
// 16 bytes are popped and v0 is returned as it stands.
void psp_func_000CD1B4() { psp_sas_forward(0x000CD1C4); }
