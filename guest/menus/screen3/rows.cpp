// The list-row refresh, the entry colour and the entry threshold test.
#include "guest/menus/screen3/screen3.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// The refresh's 32-byte frame: s0..s3 from sp+0, ra at sp+16; s0 the flag,
// s1 and s2 the screen.
constexpr uint32_t kRefreshFrame = 32, kRefreshSave = 0, kRefreshRa = 16, kRefreshSaved = 4;
constexpr uint32_t kRefresh = 0x56068, kRefreshLoop = 0x560AC;
// The colour's 16-byte frame: s0, s1 from sp+0, ra at sp+8.
constexpr uint32_t kColourFrame = 16, kColourSave = 0, kColourRa = 8;

} // namespace

// List-row refresh: a0 the screen, a1 the restart flag. List row 0 takes
// the panel's pair, list rows 1..12 row records 0..11.
void psp_body_00056068(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kRefresh) {
        const uint32_t self = r[PSP_A0], flag = r[PSP_A1];
        psp_frame_enter(kRefreshFrame, kRefreshSaved, kRefreshSave, kRefreshRa);
        r[PSP_S0] = flag;
        r[PSP_S1] = self;
        psp_set_args6(psp_read32(self + ui_screens::menu_screen::PAGE), 0,
                      psp_s16(psp_read16(self + M3S_PANEL + M3R_ELEMENT_B)), flag,
                      psp_s16(psp_read16(self + M3S_PANEL + M3R_ELEMENT_A)), 0);
        if (psp_call_site(ui_windows::START_DYNAMIC_CUE, kRefresh, 1)) return;
        r[PSP_S2] = r[PSP_S1];
        r[PSP_A0] = 0;
    }
    // The loop: s2 the screen, s0 the flag, a0 the rows done.
    const uint32_t self = r[PSP_S2];
    for (uint32_t j = r[PSP_A0] + 1; j <= M3_ROWS; ++j) {
        const uint32_t rec = self + M3S_ROW0 + M3_ROW_SIZE * (j - 1);
        psp_set_args6(psp_read32(self + ui_screens::menu_screen::PAGE), j, psp_s16(psp_read16(rec + M3R_ELEMENT_B)),
                      r[PSP_S0], psp_s16(psp_read16(rec + M3R_ELEMENT_A)), 0);
        if (psp_call_site(ui_windows::START_DYNAMIC_CUE, kRefreshLoop, 1)) return;
        psp_preempt_check();
    }
    psp_frame_leave(kRefreshFrame, kRefreshSaved, kRefreshSave, kRefreshRa);
    psp_return();
}

void psp_func_00056068() { psp_body_00056068(kRefresh); }
void psp_func_000560AC() { psp_body_00056068(kRefreshLoop); }

// Entry colour: a0 the screen, a1 the entry id; v0 the colour word.
void psp_func_00056100() {
    constexpr uint32_t fn = 0x56100;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kColourFrame, 2, kColourSave, kColourRa);
    const uint32_t self = r[PSP_A0], id = psp_s16(r[PSP_A1]);
    r[PSP_S0] = self;
    r[PSP_S1] = id;
    psp_set_args6(data_tables::globals::GAME_DATABASE, id);
    if (psp_call_site(data_tables::TABLE436_RECORD, fn, 1)) return;
    const uint32_t rec = psp_v0();
    const bool toggled = psp_read8(self + M3S_TOGGLE) == 1 && psp_read32(rec + data_tables::table436_record::FORM) == 1;
    bool open = (int8_t)psp_read8(self + M3S_PICK_STAGE) != 1;
    if (!open) {
        const uint32_t first = psp_read32(self + M3S_SLOT0 + M3P_RECORD);
        open = psp_read32(first + data_tables::table436_record::PAIRING + 4 * id) != 0;
    }
    const uint32_t word = open ? (toggled ? 908u : 900u) : (toggled ? 912u : 904u);
    r[PSP_V0] = psp_read32(self + word);
    psp_frame_leave(kColourFrame, 2, kColourSave, kColourRa);
    psp_return();
}

namespace {


// Arm results: threshold INT32_MIN is always 1, INT32_MAX always 0.
void threshold_arm(int32_t threshold) {
    uint32_t* r = psp_cpu.gpr;
    const int32_t count = (int32_t)r[PSP_A0];
    if (threshold == INT32_MIN) r[PSP_V0] = 1;
    else if (threshold == INT32_MAX) r[PSP_V0] = 0;
    else r[PSP_V0] = count >= threshold ? 1 : 0;
    psp_return();
}

struct Arm {
    uint32_t address;
    int32_t threshold;
};
#define M3_ARM_ROW(a, n) {0x##a, n},
constexpr Arm kArms[] = {M3_THRESHOLD_ARMS(M3_ARM_ROW)};
#undef M3_ARM_ROW

} // namespace

// Threshold test: a0 the screen, a1 the entry id; v0 1 unlocked, 0 locked.
// Frameless: the arm the table names returns to the caller.
void psp_func_00056258() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t i = r[PSP_A1];
    if (i - 1 >= M3_THRESHOLD_IDS) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    r[PSP_A0] = psp_read32(r[PSP_A0] + M3S_COUNT);
    const uint32_t target = psp_read32(M3_THRESHOLD_TABLE + 4 * (i - 1));
    for (const Arm& a : kArms)
        if (a.address == target) {
            threshold_arm(a.threshold);
            return;
        }
    psp_dispatch(target);
}

#define M3_ARM_STUB(a, n) void psp_func_##a() { threshold_arm(n); }
M3_THRESHOLD_ARMS(M3_ARM_STUB)
#undef M3_ARM_STUB
