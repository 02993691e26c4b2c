// The name-entry screen's construction, destruction and init, and the
// keyboard start by mode.
#include "name_entry_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace ne;

// Runs the screen's guest functions by address over planted memory, then compares the bytes they
// leave and the calls they log. The constructor 0x55174 has to run before init 0x55220, which
// copies script words 0 and 1 into the screen as mode and record; the keyboard start 0x5527C then
// works from those copies. The log g_log is shared by the calls of a test, so the counts hold for
// one step only when the log starts empty.
class NameEntryLifecycle : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

TEST_F(NameEntryLifecycle, ConstructorAndInitFillTheScreen) {
    kit::fill(kScreen, 0x38, 0xCC);
    EXPECT_EQ(call(0x55174, {kScreen}), kScreen);
    // The expected image starts as the same 0xCC filler, so a byte with no entry below, such as 30
    // or 36, must come through the constructor unchanged.
    std::vector<uint8_t> want(0x38, 0xCC);
    auto put32 = [&](uint32_t at, uint32_t v) { for (int i = 0; i < 4; ++i) want[at + i] = (uint8_t)(v >> (8 * i)); };
    // A 16-bit zero store in little-endian memory clears bytes 0 and 1 and leaves 0xCC in bytes 2
    // and 3.
    put32(0, 0xCCCC0000u); // 16-bit arena id
    put32(4, 0);
    // The two 8-byte clears cover bytes 8 to 23; bytes 24 to 27 must be zero as well, but no
    // logged clear accounts for them.
    for (uint32_t i = 8; i < 28; ++i) want[i] = 0;
    want[28] = want[29] = 0;
    put32(32, 0xF7138u);
    EXPECT_EQ(kit::bytes(kScreen, 0x38), want);
    // Both clears went through sceKernelMemset, 8 bytes each.
    const std::vector<Call> sets = calls_to(kNidMemset);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].args[0], kScreen + 8);
    EXPECT_EQ(sets[1].args[0], kScreen + 16);
    EXPECT_EQ(sets[0].args[2], 8u);

    psp_write32(data_progress::globals::SCRIPT_VAR_0, 3);
    psp_write32(data_progress::globals::SCRIPT_VAR_1, 7);
    psp_write32(kScreen + 8, 9); // init sets state 0 again
    kit::Untouched u(kScreen, 0x38, {{32, 4}});
    call(0x55220, {kScreen, 0x12345, kLm, kPage});
    // Bytes 2-3, 28-35 and 48-55 are outside these ranges and must survive init, among them the
    // vtable pointer at 32.
    EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {36, 12}}));
    // The argument 0x12345 is cut to the 16-bit field, which leaves 0x2345.
    EXPECT_EQ(psp_read16(kScreen + ui_screens::menu_screen::ARENA), 0x2345u);
    EXPECT_EQ(w(kScreen + ui_screens::menu_screen::LAYERS), kLm);
    EXPECT_EQ(w(kScreen + ui_screens::menu_screen::PAGE), kPage);
    EXPECT_EQ(w(kScreen + NES_COUNTDOWN), 0u);
    EXPECT_EQ(w(kScreen + NES_MODE), 3u);
    EXPECT_EQ(w(kScreen + NES_RECORD), 7u);
    EXPECT_EQ(state(), 0u);
    // Later script writes leave the open screen alone.
    psp_write32(data_progress::globals::SCRIPT_VAR_0, 0);
    psp_write32(data_progress::globals::SCRIPT_VAR_1, 1);
    call(0x5527C, {kScreen});
    ASSERT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START)[0].args[1], 3u);
}

TEST_F(NameEntryLifecycle, TheDestructorFreesOnlyWithBitZero) {
    struct Row { uint32_t self, flags; bool freed; };
    // Flags 3 has bit 0 set along with another bit and still frees once; a null self frees nothing
    // even with bit 0 set.
    for (const Row& r : {Row{kScreen, 1, true}, Row{kScreen, 3, true}, Row{kScreen, 0, false}, Row{0, 1, false}}) {
        SCOPED_TRACE(r.flags);
        g_log.clear();
        // The pointer is put back for each row because a run on a real screen changes it to
        // 0xF78B0; the null row can then show that it stayed 0xF7138.
        psp_write32(kScreen + ui_screens::menu_screen::VTABLE, NE_VTABLE);
        call(0x551E4, {r.self, r.flags});
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::VTABLE),
                  r.self ? 0xF78B0u : 0xF7138u);
        const std::vector<Call> frees = calls_to(sys::HEAP_DELETE);
        EXPECT_EQ(frees.size(), r.freed ? 1u : 0u);
        if (r.freed && !frees.empty()) {
            EXPECT_EQ(frees[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(frees[0].args[1], kScreen);
        }
    }
    g_log.clear();
    call(0x55274, {kScreen});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(NameEntryLifecycle, EachModeStartsTheKeyboardOnItsText) {
    kit::plant_str(NE_NAME_STRING, "NAME_DEFAULT");
    struct Row { uint32_t mode, record; bool started; uint32_t initial; };
    const Row rows[] = {
        {0, 0, true, kCacheText},
        {1, 0, false, 0},
        {2, 0, true, data_progress::globals::SAVE_NAME_FIELD},
        {3, 4, true, data_progress::globals::PROGRESS_RECORDS + 76 * 4},
        {4, 0, true, shell::globals::CODE_TEXT},
        {5, 0, false, 0},
        {0xFFFFFFFFu, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        make_screen(r.mode, r.record);
        // 0x77 is a marker: modes other than 4 must leave it in place, whether or not they start
        // the keyboard.
        psp_write32(data_progress::globals::SCRIPT_VAR_208, 0x77);
        call(0x5527C, {kScreen});
        const std::vector<Call> starts = calls_to(ui_dialogs::KEYBOARD_START);
        ASSERT_EQ(starts.size(), r.started ? 1u : 0u);
        if (r.started) {
            EXPECT_EQ(starts[0].args[0], ui_dialogs::globals::KEYBOARD);
            EXPECT_EQ(starts[0].args[1], r.mode);
            EXPECT_EQ(starts[0].args[2], r.initial);
        }
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_208), r.mode == 4 ? 3u : 0x77u);
        if (r.mode == 0) {
            ASSERT_EQ(calls_to(ui_dialogs::FIND_TEXT).size(), 1u);
            EXPECT_EQ(calls_to(ui_dialogs::FIND_TEXT)[0].args[0], ui_dialogs::globals::RESOURCE_CACHE);
            EXPECT_EQ(calls_to(ui_dialogs::FIND_TEXT)[0].args[2], kit::name_hash("NAME_DEFAULT"));
            EXPECT_EQ(calls_to(sys::NAME_HASH)[0].args[1], 0xFFFFFFFFu);
        }
        if (!r.started) {
            EXPECT_TRUE(g_log.empty());
        }
    }
}

TEST_F(NameEntryLifecycle, ModeFourMarksTheScriptWordOnlyAfterTheStart) {
    make_screen(4);
    psp_write32(data_progress::globals::SCRIPT_VAR_208, 0);
    // Starts at a value the script word never holds here, so the check below also fails if the
    // answer is never run.
    uint32_t seen = 0xFFFF;
    // The answer runs at the moment of the keyboard call, so it catches the script word before
    // mode 4 sets it to 3.
    answer(ui_dialogs::KEYBOARD_START, [&seen](const Call&) {
        seen = psp_read32(data_progress::globals::SCRIPT_VAR_208);
        return 0u;
    });
    call(0x5527C, {kScreen});
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_208), 3u);
}

} // namespace
