// The named-command dispatcher: turns a command's name hash into its row
// of actions (selection byte, fade, procedure, then a script queued or
// started, or a scene change), its own arms, and the shared epilogue in
// which it and every arm end.
//
// Frame (16 bytes, shared with every arm): s0 at +0, ra at +4; s0 holds
// the flow controller for the whole dispatch.
#include "guest/data/commands/commands.h"
#include "guest/flow/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <array>

namespace {

constexpr uint32_t fn = 0x000955CC;
constexpr uint32_t kFrame = 16;
constexpr uint32_t kRegsKey = 0xF800070E; // left in t2 by the key comparisons
constexpr uint32_t kNoFlags = 0xFFFFFFFF;   // a2: what the flag clear left there

enum Action : uint8_t { REQUEST, START, SCENE, SCENE_FADED };
constexpr int NONE = -1;

struct Row {
    uint32_t key;
    int byte;          // selection byte, or NONE
    uint32_t proc;     // procedure run with a0 = flow controller, or 0
    uint32_t a1, a2;   // what the procedure finds there (a2 kNoFlags: the flag word)
    Action action;
    uint32_t arg;      // script name or scene id
    uint32_t arm;      // the piece that performs the row, or 0
};

constexpr uint32_t F = kNoFlags;
constexpr uint32_t K1 = 0x1067D82E, K2 = 0xAA455C87;

constexpr std::array<Row, 55> kRows = {{
    {0x0F34ED35, 3, 0x00093844, K1, 0, REQUEST, 0xEEC38, 0},
    {0x1067D82E, 0, 0, 0, 0, START, 0xEEF10, flow::ARM_SCRIPT_1067D82E},
    {0x12C11D80, NONE, 0x000921B4, K1, 1, SCENE, 2, 0},
    {0x14D6D503, 0, 0, 0, 0, REQUEST, 0xEEC78, 0},
    {0x1E539E71, 0, 0x00093B24, K1, 1, REQUEST, 0xEEC48, 0},
    {0x1E584D39, 0, 0, 0, 0, REQUEST, 0xEEC8C, 0},
    {0x22DDEEFA, 0, 0, 0, 0, REQUEST, 0xEEB90, 0},
    {0x27F106EC, 0, 0, 0, 0, REQUEST, 0xEEB64, 0},
    {0x2F690E3A, 3, 0x00095018, K1, 1, REQUEST, 0xEEE4C, flow::ARM_PLAYERS_SCRIPT},
    {0x319C4155, NONE, 0x00093B24, 0, F, START, 0xEEC5C, 0},
    {0x34C5D3B2, 0, 0x00094FBC, 0, F, REQUEST, 0xEED50, 0},
    {0x365AC168, 0, 0, 0, 0, START, 0xEEED4, flow::ARM_SCRIPT_365AC168},
    {0x3A88C8AD, 0, 0x00095228, 0, F, REQUEST, 0xEEE60, flow::ARM_SECTION47_SCRIPT},
    {0x3A96E02E, 0, 0x00095228, 0, F, REQUEST, 0xEEE78, flow::ARM_NEXT_PLAY_SCRIPT},
    {0x45F17FED, 0, 0, 0, 0, REQUEST, 0xEEB50, 0},
    {0x639E4479, 0, 0x000941A0, 1, 0, REQUEST, 0xEED3C, 0},
    {0x666DAAE8, 0, 0, 0, 0, REQUEST, 0xEEB40, 0},
    {0x67497648, 0, 0x0009552C, 1, F, START, 0xEEEA8, flow::ARM_RECORDS_SCRIPT},
    {0x720A6DBA, NONE, 0, 0, 0, START, 0xEEF24, flow::ARM_INTERLUDE_SCRIPT},
    {0x744105B7, 0, 0, 0, 0, REQUEST, 0xEED10, 0},
    {0x74808859, 2, 0, 0, 0, REQUEST, 0xEEE90, flow::ARM_SPECIAL_SCRIPT},
    {0x785BA131, 0, 0, 0, 0, REQUEST, 0xEEDB8, 0x00095F64},
    {0x7F0F7D25, NONE, 0, 0, 0, START, 0xEEF34, flow::ARM_SCRIPT_7F0F7D25},
    {0x8C1BCB4A, 0, 0, 0, 0, START, 0xEEEE8, 0},
    {0x8C63046D, 2, 0, 0, 0, REQUEST, 0xEECE8, 0},
    {0x8F2AE30F, 0, 0, 0, 0, REQUEST, 0xEECA4, 0},
    {0x91AEB1CE, 0, 0, 0, 0, REQUEST, 0xEEDE8, 0x00095FA4},
    {0x9F31F884, 3, 0x00092F28, K2, 0, REQUEST, 0xEEC08, 0},
    {0xA256C13A, 0, 0, 0, 0, REQUEST, 0xEECD4, 0},
    {0xAA455C87, 3, 0x000932EC, K2, 0, REQUEST, 0xEEC20, 0},
    {0xAE62B0B4, 3, 0, 0, 0, REQUEST, 0xEEE10, 0},
    {0xB1200B41, 2, 0, 0, 0, REQUEST, 0xEED28, 0},
    {0xB4CA1B25, 0, 0, 0, 0, REQUEST, 0xEED64, 0},
    {0xB4D832A6, 0, 0, 0, 0, REQUEST, 0xEED80, 0},
    {0xB4E64A27, 0, 0, 0, 0, REQUEST, 0xEED9C, 0},
    {0xBD997FF8, 0, 0, 0, 0, START, 0xEEEFC, flow::ARM_SCRIPT_BD997FF8},
    {0xC581DB6D, NONE, 0x00092974, K2, 1, START, 0xEEBCC, 0},
    {0xC58FF2EE, NONE, 0x00092974, 0, F, START, 0xEEBE0, 0},
    {0xC59E0A6F, NONE, 0x00092C80, 0, F, START, 0xEEBF4, 0},
    {0xC93FBEFC, 0, 0, 0, 0, START, 0xEEEBC, flow::ARM_RESTART_OTHER_SCRIPT},
    {0xCD069924, 0, 0, 0, 0, REQUEST, 0xEECFC, 0},
    {0xD45E255B, 0, 0x000925AC, 0, F, REQUEST, 0xEEB2C, 0},
    {0xD4FDEADB, 0, 0, 0, 0, REQUEST, 0xEEBB8, 0},
    {0xD78B72F1, 0, 0, 0, 0, REQUEST, 0xEEE38, 0x00096010},
    {0xE201DC35, 0, 0, 0, 0, REQUEST, 0xEECBC, 0},
    {0xE3D4AAE5, 0, 0, 0, 0, REQUEST, 0xEEDD4, 0x00095F84},
    {0xE61A1AEA, 3, 0, 0, 0, REQUEST, 0xEEB78, 0},
    {0xEED492D5, 3, 0x0009276C, 1, F, REQUEST, 0xEEBA4, 0},
    {0xF1AF14AF, 0, 0x00094FE4, 1, F, REQUEST, 0xEEDFC, 0x00095FC4},
    {0xF35763B1, 0, 0, 0, 0, REQUEST, 0xEEE24, 0x00095FF0},
    {0xF800070E, NONE, 0, 0, 0, SCENE_FADED, 5, 0},
    {0xF8005D85, NONE, 0x000921B4, 0, 0, SCENE_FADED, 2, 0},
    {0xF80326F2, 0, 0, 0, 0, SCENE_FADED, 7, 0},
    {0xF805926E, NONE, 0, 0, 0, SCENE_FADED, 3, 0},
    {0xF80684B9, NONE, 0, 0, 0, SCENE_FADED, 8, 0},
}};

// The registers a procedure (or the arm that runs it) finds, as the key
// comparisons and the flag clear leave them.
void row_registers(const Row& row, uint32_t key) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A1] = row.a1;
    if (row.a2 != kNoFlags) r[PSP_A2] = row.a2;
    r[PSP_A3] = 0;
    r[PSP_T0] = row.proc == 0x000941A0 ? 0 : key;
    r[PSP_T1] = 2;
    r[PSP_T2] = kRegsKey;
}

// request N / start N / scene S, with the holder's address in a0.
bool final_action(Action action, uint32_t holder, uint32_t arg, uint32_t at, uint32_t site) {
    psp_set_arg_list({holder, arg, 0, 0, 0});
    const uint32_t target = action == REQUEST ? script::QUEUE_SCRIPT : action == START ? script::START_SCRIPT : shell::REQUEST_SCENE;
    return psp_call_site(target, at, site);
}

// One of the dispatcher's own arms: selection byte 0, an optional
// procedure, then the script queued; entered with s0 = flow controller and
// a0 = the base from which the script holder's address is formed.
void own_arm(uint32_t at, uint32_t name, uint32_t proc) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t holder = r[PSP_A0] + 0x2888 + 0x44;
    psp_write8(r[PSP_S0] + flow::flow_controller::LAYER, 0);
    if (proc != 0) {
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_site(proc, at, 1)) return;
    }
    if (final_action(REQUEST, holder, name, at, 2)) return;
    psp_func_000961B0();
}

} // namespace

void psp_func_000955CC() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= kFrame;
    psp_write32(r[PSP_SP] + 0, r[PSP_S0]);
    psp_write32(r[PSP_SP] + 4, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t fc = r[PSP_S0];
    uint32_t key = r[PSP_A1];
    if (key == 0)
        key = psp_read32(fc + flow::flow_controller::STACK + 4 * psp_read32(fc + flow::flow_controller::COUNT));
    cm_set_sg(188, 1);
    cm_set_sg(189, 0);
    if (psp_call_site(CM_FLAGS32, fn, 1, {fc, 2, 0, 0, 0})) return;

    size_t n = 0;
    while (n < kRows.size() && kRows[n].key != key) ++n;
    if (n == kRows.size()) return psp_func_000961B0();
    const Row& row = kRows[n];
    const uint32_t site = 4 + 3 * (uint32_t)n;

    if (row.arm != 0) {
        row_registers(row, key);
        r[PSP_A0] = row.arm == flow::ARM_PLAYERS_SCRIPT ? 3 : CM_ARM_BASE;
        psp_dispatch(row.arm);
        return;
    }
    if (row.byte != NONE) psp_write8(fc + flow::flow_controller::LAYER, (uint32_t)row.byte);
    if (row.action == SCENE_FADED) {
        if (psp_call_site(sys::FADE_OUT, fn, site, {sys::globals::FADER, 0, 0, 0, 0})) return;
    }
    if (row.proc != 0) {
        if (row.action != SCENE_FADED) row_registers(row, key);
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_site(row.proc, fn, site + 1)) return;
    }
    const uint32_t holder = row.action == REQUEST || row.action == START ? script::globals::SCRIPT_HOLDER
                                                                         : shell::globals::SCENE_HOLDER;
    if (final_action(row.action, holder, row.arg, fn, site + 2)) return;
    psp_func_000961B0();
}

void psp_func_00095F64() { own_arm(0x00095F64, 0xEEDB8, 0); }
void psp_func_00095F84() { own_arm(0x00095F84, 0xEEDD4, 0); }
void psp_func_00095FA4() { own_arm(0x00095FA4, 0xEEDE8, 0); }
void psp_func_00095FC4() { own_arm(0x00095FC4, 0xEEDFC, 0x00094FE4); }
void psp_func_00095FF0() { own_arm(0x00095FF0, 0xEEE24, 0); }
void psp_func_00096010() { own_arm(0x00096010, 0xEEE38, 0); }

void psp_func_000961B0() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = psp_read32(r[PSP_SP] + 0);
    r[PSP_RA] = psp_read32(r[PSP_SP] + 4);
    r[PSP_SP] += kFrame;
    psp_return();
}
