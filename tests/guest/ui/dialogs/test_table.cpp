// Every start and entry of the dialogs directory resolves; the pieces and
// return points that only their routine reaches end the run otherwise.
#include "dialogs_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

#include <cstdio>

namespace {

TEST(UiDialogsTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_ui_dialogs_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(UiDialogsTable, PiecesAndReturnPointsEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x5F40u, 0x6914u, 0x6E94u, 0x70E8u, 0x6C88u, 0x7768u, 0x79C4u, 0xC80Cu, 0x553Cu,
                       0x48F8u, 0x57C8u, 0x4C9Cu}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                dlg::setup();
                kit::call(e, {dlg::kCache});
            },
            want)
            << std::hex << e;
    }
}

// The destructor's loop and tail carry on from s0 (record), s1 (flags) and
// a1 (the next object) in its 16-byte frame.
TEST(UiDialogsTable, DestructorPiecesResumeFromTheirFrame) {
    dlg::setup();
    constexpr uint32_t F = 0x08800000;
    dlg::call(0x625C, {F});
    const uint32_t obj = dlg::call(0x69F8, {F, 1});
    const uint32_t sp = kit::kStackTop - 16;
    psp_write32(sp + 12, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = F;
    psp_cpu.gpr[PSP_S1] = 3;
    dlg::g_log.clear();
    kit::call(0x6380, {0, obj});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    const auto deletes = dlg::calls_to(ui_text::DESTROY);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args[0], obj);
    ASSERT_EQ(dlg::calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(dlg::calls_to(sys::HEAP_DELETE)[0].args[1], F);
}

} // namespace
