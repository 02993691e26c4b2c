// The dispatcher's script-starting arms, run in a frame built as the
// dispatcher lays it out (caller's s0 at +0, ra at +4 of 16 bytes, s0 = the
// controller): layer byte, procedure, script call, and the epilogue that
// pops the frame.
#include "flow_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/script/exports.h"

namespace {

using fk::kFc;

struct ArmRow {
    uint32_t arm;
    int layer; // -1: not written
    uint32_t procedure;
    uint32_t script_call;
    uint32_t name;
};

constexpr ArmRow kRows[] = {
    {0x96030, 3, data_commands::EXPORT_PLAYER_SLOTS, script::QUEUE_SCRIPT, 0xEEE4C},
    {0x9605C, 0, data_commands::EXPORT_PLAY_SELECTION, script::QUEUE_SCRIPT, 0xEEE60},
    {0x96088, 0, data_commands::EXPORT_PLAY_SELECTION, script::QUEUE_SCRIPT, 0xEEE78},
    {0x960B4, 2, 0, script::QUEUE_SCRIPT, 0xEEE90},
    {0x960D4, 0, data_commands::EXPORT_RECORD_FLAGS, script::START_SCRIPT, 0xEEEA8},
    {0x96100, 0, 0, script::START_SCRIPT, 0xEEEBC},
    {0x96120, 0, 0, script::START_SCRIPT, 0xEEED4},
    {0x96140, 0, 0, script::START_SCRIPT, 0xEEEFC},
    {0x96160, 0, 0, script::START_SCRIPT, 0xEEF10},
    {0x96180, -1, 0, script::START_SCRIPT, 0xEEF24},
    {0x9619C, -1, 0, script::START_SCRIPT, 0xEEF34},
};

TEST(FlowArms, EachArmStoresItsLayerRunsItsProcedureThenItsScriptAndLeavesThroughTheEpilogue) {
    for (const ArmRow& row : kRows) {
        fk::setup();
        psp_write8(kFc + FL_LAYER, 0xEE);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        r[PSP_SP] = top - 16;
        psp_write32(top - 16, fk::kCallerS0);
        psp_write32(top - 12, 0); // the dispatcher's caller: the host
        r[PSP_S0] = kFc;
        // What the dispatcher's comparisons left for the procedure.
        r[PSP_A2] = 0x2F2F;
        r[PSP_A3] = 0;
        r[PSP_T0] = 0x77;
        kit::call(row.arm, {0x130000, 0x1067D82E});
        EXPECT_EQ(psp_cpu.unwind, 0u);
        EXPECT_EQ(r[PSP_SP], top) << std::hex << row.arm;
        EXPECT_EQ(r[PSP_S0], fk::kCallerS0);
        const uint8_t want_layer = row.layer < 0 ? 0xEE : (uint8_t)row.layer;
        EXPECT_EQ(psp_read8(kFc + FL_LAYER), want_layer) << std::hex << row.arm;
        std::vector<uint32_t> want;
        if (row.procedure) want.push_back(row.procedure);
        want.insert(want.end(), {row.script_call, data_commands::DISPATCH_EPILOGUE});
        ASSERT_EQ(fk::order(), want) << std::hex << row.arm;
        size_t i = 0;
        if (row.procedure) {
            const fk::Call& p = fk::g_log[i++];
            EXPECT_EQ(p.args[0], kFc);
            EXPECT_EQ(p.args[1], 0x1067D82Eu); // as the dispatcher left them
            EXPECT_EQ(p.args[2], 0x2F2Fu);
            EXPECT_EQ(p.args[4], 0x77u);
            EXPECT_EQ(p.layer, want_layer); // stored before the procedure runs
            EXPECT_EQ(p.sp, top - 16);
        }
        const fk::Call& s = fk::g_log[i];
        EXPECT_EQ(s.args[0], shell::globals::SCRIPT_HOLDER);
        EXPECT_EQ(s.args[1], row.name);
        EXPECT_EQ(s.layer, want_layer);
        EXPECT_EQ(fk::g_log.back().sp, top - 16); // the epilogue finds the frame
    }
}

} // namespace
