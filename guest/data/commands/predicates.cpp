// The predicates on the play mode, the flow-state stack and the step count,
// the progress-mask pattern test, the step key and the step best value,
// and the step table's clear test and state reset.
//
// Frames of the pattern test and the state reset: the 8-byte value at +0,
// ra at +12 (16 bytes).
#include "guest/data/commands/commands.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kPattern = 0x000EE830, kPatternMask = 0x000EE838;
constexpr uint32_t kResetMask = 0x000EE820;
constexpr uint32_t kValueFrame = 16, kValueRa = 12;
constexpr uint32_t kSavedKey = CM_SAVE_BLOCK + 0x688, kSavedEntry = CM_SAVE_BLOCK + 0x68E;
constexpr uint32_t kExtendedEnd = LOCAL_KEYS + EXTENDED_KEYS; // 1087

void answer(bool yes) {
    psp_cpu.gpr[PSP_V0] = yes ? 1 : 0;
    psp_return();
}

// Variable 49 == 0, variable 50 == `second` and variable `n` == `third`;
// a later word is read only when the earlier tests hold.
bool mode_is(uint32_t second, uint32_t n, uint32_t third) {
    if (cm_sg(49) != 0) return false;
    if (cm_sg(50) != second) return false;
    return cm_sg(n) == third;
}

} // namespace

// ---- predicates ------------------------------------------------------------------

void psp_func_00091F20() {
    const uint32_t fc = psp_cpu.gpr[PSP_A0];
    const int32_t count = (int32_t)psp_read32(fc + flow::flow_controller::COUNT);
    answer(count > 0 && psp_read32(fc + 4 * (uint32_t)count) != 0);
}

void psp_func_00091F50() {
    const uint32_t fc = psp_cpu.gpr[PSP_A0];
    answer((int32_t)cm_sg(88) >= (int32_t)psp_read32(fc + flow::flow_controller::STAGE_COUNT));
}

void psp_func_00091F7C() { answer(cm_sg(49) == 1); }
void psp_func_00092144() { answer(mode_is(0, 51, 0)); }
void psp_func_00091FE4() { answer(mode_is(0, 51, 1)); }
void psp_func_00091FA4() { answer(mode_is(0, 51, 2)); }
void psp_func_00092024() { answer(mode_is(0, 51, 3)); }
void psp_func_00092098() { answer(mode_is(3, 53, 1)); }

// Variable 1 = 0 when the masked progress mask equals the module's pattern.
void psp_func_000925AC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_SP] -= kValueFrame;
    const uint32_t value = r[PSP_SP];
    psp_write32(value + kValueRa, ra);
    const uint32_t high = psp_read32(data_progress::globals::MASK64_HIGH),
                   low = psp_read32(data_progress::globals::MASK64);
    if (psp_call_site(inlined::STORE64, 0x000925AC, 1, {value, 0, low, high, 0})) return;
    const uint32_t vh = psp_read32(value + 4), vl = psp_read32(value);
    const uint32_t mh = psp_read32(kPatternMask + 4), ml = psp_read32(kPatternMask);
    const uint32_t ph = psp_read32(kPattern + 4), pl = psp_read32(kPattern);
    cm_set_sg(1, ((vl & ml) == pl && (vh & mh) == ph) ? 0 : 1);
    r[PSP_SP] += kValueFrame;
    psp_return_to(ra);
}

// ---- step values -------------------------------------------------------------------

// The record key of the current step, or of the saved selection in its
// mode; never 0.
void psp_func_0009262C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    const uint32_t i = cm_step_index();
    if (psp_call_fn_site(psp_func_00092098, 0x0009262C, 1)) return;
    uint32_t key;
    if (psp_v0() == 1) {
        key = psp_read32(kSavedKey);
        if (key == 0) key = 1;
    } else {
        key = psp_read32(fc + flow::flow_controller::STEPS + flow::flow_controller::STEP_SIZE * i);
        if ((int32_t)key <= 0) key = 1;
    }
    r[PSP_V0] = key;
    psp_return_to(ra);
}

// a1 = entry number 0..6, or anything else for the current one.
void psp_func_000926B8() {
    constexpr uint32_t fn = 0x000926B8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    int32_t e = (int32_t)r[PSP_A1];
    if (e < 0 || e >= (int32_t)GROUP_ENTRIES) {
        if (psp_call_fn_site(psp_func_00092098, fn, 1)) return;
        e = psp_v0() == 1 ? (int16_t)psp_read16(kSavedEntry) : (int32_t)cm_sg(87);
    }
    if (e < 0) e = 0;
    if (e >= (int32_t)GROUP_ENTRIES) e = GROUP_ENTRIES - 1;
    if (psp_call_fn_site(psp_func_0009262C, fn, 2, {fc, 0, 0, 0, 0})) return;
    const uint32_t k = psp_v0();
    if (k >= kExtendedEnd) {
        // No group holds that key: nothing is read behind the table.
        cm_guard(CM_GUARD_KEY, "a step best value for a key past the extended groups");
        r[PSP_V0] = 0;
        return psp_return_to(ra);
    }
    psp_set_arg_list({CM_PM, k, (uint32_t)e, 0, 0});
    if (psp_call_site(k < LOCAL_KEYS ? data_progress::LOCAL_ENTRY : data_progress::STORED_ENTRY, fn, 3)) return;
    r[PSP_V0] = psp_read32(psp_v0());
    psp_return_to(ra);
}

// ---- clear test and state reset ----------------------------------------------------

void psp_func_00092BE0() {
    const uint32_t fc = psp_cpu.gpr[PSP_A0];
    const uint32_t entry = fc + flow::flow_controller::STEPS + flow::flow_controller::STEP_SIZE * cm_step_index();
    if ((int32_t)cm_sg(98) < 17) return answer(false);
    if (cm_sg(49) == 1) return answer(true);
    const uint32_t a = psp_read32(entry + 0x10), b = psp_read32(entry + 0x18);
    if (b != NO_ITEM && cm_sg(91) == 0) return answer(false);
    if (a != NO_ITEM && cm_sg(90) == 0) return answer(false);
    if (b == NO_ITEM) cm_set_sg(91, 1);
    if (psp_read32(entry + 0x10) == NO_ITEM) cm_set_sg(90, 1);
    answer(true);
}

void psp_func_00092E9C() {
    constexpr uint32_t fn = 0x00092E9C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    r[PSP_SP] -= kValueFrame;
    const uint32_t value = r[PSP_SP];
    psp_write32(value + kValueRa, ra);
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {CM_PM + 0x10, 0, 16, 0, 0})) return;
    for (uint32_t off : {0x100u, 0x104u, 0x108u}) psp_write32(fc + off, 0);
    const uint32_t high = psp_read32(data_progress::globals::MASK64_HIGH),
                   low = psp_read32(data_progress::globals::MASK64);
    cm_set_sg(211, 0);
    if (psp_call_site(inlined::STORE64, fn, 2, {value, 0, low, high, 0})) return;
    if (psp_call_site(inlined::SET_FLAGS64, fn, 3,
                      {value, 0, psp_read32(kResetMask), psp_read32(kResetMask + 4), 0})) return;
    psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(value + 4));
    psp_write32(data_progress::globals::MASK64, psp_read32(value));
    r[PSP_SP] += kValueFrame;
    psp_return_to(ra);
}

CM_PREDICATE_PIECES(CM_PIECE)
