// The script-starting arms of the named-command dispatcher. Each runs in the
// dispatcher's 16-byte frame (caller's s0 at +0, ra at +4) with s0 = the
// flow controller, leaves every other register as the dispatcher left it
// for the procedure it runs, and ends in the dispatcher's shared epilogue.
#include "guest/flow/flow.h"
#include "guest/data/commands/exports.h"
#include "guest/script/exports.h"

namespace {

constexpr int kNoLayer = -1;

struct Arm {
    uint32_t fn;
    int layer;         // byte stored at +272, or kNoLayer
    uint32_t procedure; // run first with a0 = the controller, or 0
    bool queue;        // queue the script, or start it at once
    uint32_t name;     // guest address of the script's name
};

constexpr Arm kArms[] = {
    {0x00096030, 3, data_commands::EXPORT_PLAYER_SLOTS, true, 0xEEE4C},
    {0x0009605C, 0, data_commands::EXPORT_PLAY_SELECTION, true, 0xEEE60},
    {0x00096088, 0, data_commands::EXPORT_PLAY_SELECTION, true, 0xEEE78},
    {0x000960B4, 2, 0, true, 0xEEE90},
    {0x000960D4, 0, data_commands::EXPORT_RECORD_FLAGS, false, 0xEEEA8},
    {0x00096100, 0, 0, false, 0xEEEBC},
    {0x00096120, 0, 0, false, 0xEEED4},
    {0x00096140, 0, 0, false, 0xEEEFC},
    {0x00096160, 0, 0, false, 0xEEF10},
    {0x00096180, kNoLayer, 0, false, 0xEEF24},
    {0x0009619C, kNoLayer, 0, false, 0xEEF34},
};

void run_arm(const Arm& a) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t site = 0;
    if (a.layer != kNoLayer) psp_write8(r[PSP_S0] + FL_LAYER, (uint8_t)a.layer);
    if (a.procedure != 0) {
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_site(a.procedure, a.fn, ++site)) return;
    }
    r[PSP_A0] = shell::globals::SCRIPT_HOLDER;
    r[PSP_A1] = a.name;
    if (psp_call_site(a.queue ? script::QUEUE_SCRIPT : script::START_SCRIPT, a.fn, ++site)) return;
    psp_dispatch(data_commands::DISPATCH_EPILOGUE);
}

const Arm& arm_of(uint32_t fn) {
    size_t i = 0;
    while (kArms[i].fn != fn) ++i;
    return kArms[i];
}

} // namespace

#define FL_ARM(a) void psp_func_##a() { run_arm(arm_of(0x##a)); }
FL_ARM_FUNCS(FL_ARM)
#undef FL_ARM
