// A font's text objects: initial state, get-or-create, find, discard, step.
#include "dialogs_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using namespace dlg;

// Runs a font's list of text objects through its life: an object is initialised, created on first
// request for a key, found again, discarded and stepped. The list in the font record and the
// allocation log are the shared state the checks read. The font record at this address is
// constructed before each test, since creating an object links it into that record and takes the
// arena from it.
constexpr uint32_t F = 0x08800000;
constexpr uint32_t O = 0x08810000;

class TextObjects : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        call(0x625C, {F});
    }
};

TEST_F(TextObjects, InitialiserWritesEveryFieldOfTheInitialState) {
    kit::fill(O, ui_text::text_object::SIZE, 0xCC);
    EXPECT_EQ(call(0x7D78, {O, F, 0x12345}), O);
    // Starts from the same 0xCC fill as the object, so the final comparison also proves which
    // bytes stay unwritten, such as +104 and +105.
    std::vector<uint8_t> want(ui_text::text_object::SIZE, 0xCC);
    auto put = [&](uint32_t off, uint32_t v, int n) { for (int i = 0; i < n; ++i) want[off + i] = (uint8_t)(v >> (8 * i)); };
    for (uint32_t off : {0u, 4u, 8u}) put(off, 0, 4);
    // The arena is stored as a halfword: 0x12345 is cut to 0x2345, and the two bytes after it keep
    // their fill.
    put(12, 0x2345, 2);
    for (uint32_t off = 16; off <= 88; off += 4) put(off, 0, 4);
    // These two words lie inside the range just cleared and must be set after it; 0x3F800000 is
    // 1.0 as a float.
    put(80, 0x3F800000, 4); put(84, 0x3F800000, 4);
    put(92, 0xFFFFFFFF, 4);
    put(96, 0x3F800000, 4); put(100, 0x3F800000, 4);
    put(106, 1, 1); put(107, 0, 1); put(108, 0, 2); put(110, 0, 2); put(112, 0, 2);
    put(116, 0, 4); put(120, 0xFFFFFFFF, 4); put(124, 16, 2); put(126, 16, 2); put(128, 1, 2); put(130, 0, 2);
    for (uint32_t off = 132; off <= 156; off += 4) put(off, 0, 4);
    put(160, F, 4);
    put(176, 0, 4);
    EXPECT_EQ(kit::bytes(O, ui_text::text_object::SIZE), want);
}

TEST_F(TextObjects, InitialiserResumesAfterItsStoreWordCall) {
    // The return point carries on from s0-s2 and the 16-byte frame.
    kit::fill(O, ui_text::text_object::SIZE, 0xCC);
    // The frame is taken as already open, so the stack pointer starts 16 below the top and must be
    // back at the top when the routine returns.
    const uint32_t sp = kit::kStackTop - 16;
    psp_write32(sp + 12, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = O;
    psp_cpu.gpr[PSP_S1] = F;
    psp_cpu.gpr[PSP_S2] = 7;
    psp_call_from_host(0x7DA0);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], O);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    // The values come from the registers alone: s2 becomes the arena, s1 the font, and s0 is the
    // object returned.
    EXPECT_EQ(h(O + ui_text::text_object::ARENA), 7u);
    EXPECT_EQ(w(O + ui_text::text_object::FONT), F);
    EXPECT_EQ(w(O + 92), 0xFFFFFFFFu);
}

TEST_F(TextObjects, GetOrCreateMakesOneObjectPerKeyInTheFontsArena) {
    const uint32_t a = call(0x69F8, {F, 0x10});
    // The second entry point shares the same list, so asking it for an existing key gives the
    // first object and allocates nothing.
    EXPECT_EQ(call(0x6AD4, {F, 0x10}), a);
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::COUNT), 1u);
    EXPECT_EQ(w(a + ui_text::text_object::KEY), 0x10u);
    EXPECT_EQ(w(a + ui_text::text_object::FONT), F);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC)[0].args[1], 180u);
    // The font has no arena yet, so the allocation is made without entering one.
    EXPECT_TRUE(calls_to(sys::HEAP_ENTER_ARENA).empty());
    psp_write16(F + FONT_ARENA, 0x33);
    const uint32_t b = call(0x6AD4, {F, 0x20});
    EXPECT_NE(b, a);
    EXPECT_EQ(g_alloc_arenas.back(), 0x33u);
    EXPECT_EQ(h(b + ui_text::text_object::ARENA), 0x33u);
    // The arena entered for the allocation has been left again, so later allocations aren't caught
    // in it.
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(w(a + ui_text::text_object::NEXT), b);
    EXPECT_EQ(call(0x642C, {F, 0x20}), b);
    EXPECT_EQ(call(0x642C, {F, 0x30}), 0u);
    // Discard: unlinked and deleted with flags 3; a later get makes a fresh one.
    g_log.clear();
    call(0x6448, {F, 0x10});
    ASSERT_EQ(calls_to(ui_text::DESTROY).size(), 1u);
    EXPECT_EQ(calls_to(ui_text::DESTROY)[0].args[0], a);
    EXPECT_EQ(calls_to(ui_text::DESTROY)[0].args[1], 3u);
    EXPECT_EQ(call(0x642C, {F, 0x10}), 0u);
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::COUNT), 1u);
    g_log.clear();
    call(0x6448, {F, 0x99});
    EXPECT_TRUE(calls_to(ui_text::DESTROY).empty());
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::COUNT), 1u);
    const uint32_t c = call(0x69F8, {F, 0x10});
    // The new object goes to the end of the list, behind b, and doesn't take the place the
    // discarded one had.
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::TAIL), c);
}

TEST_F(TextObjects, WithoutHeapRoomOrFontThereIsNoObject) {
    psp_write16(F + FONT_ARENA, 0x33);
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(call(0x69F8, {F, 0x10}), 0u);
    // A failed allocation must leave the list as it was, with no count raised and no empty link.
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::COUNT), 0u);
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::HEAD), 0u);
    EXPECT_TRUE(g_arenas.empty()); // entered and left
    EXPECT_EQ(calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
    g_log.clear();
    EXPECT_EQ(call(0x69F8, {0, 0x10}), 0u);
    EXPECT_TRUE(g_log.empty());
    // One for the refused allocation and one for the null font, which is turned away before any
    // logged call.
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_NO_TEXT_OBJECT), 2u);
    // Once the heap has room again the key gets its object.
    g_alloc_ok = nullptr;
    EXPECT_NE(call(0x69F8, {F, 0x10}), 0u);
    EXPECT_EQ(w(F + FONT_TEXTS + inlined::linked_list::COUNT), 1u);
}

TEST_F(TextObjects, StepVisitsEveryObjectInOrder) {
    g_log.clear();
    // An empty list is stepped without any call.
    call(0x6470, {F});
    EXPECT_TRUE(g_log.empty());
    std::vector<uint32_t> objs;
    for (uint32_t k = 1; k <= 3; ++k) objs.push_back(call(0x69F8, {F, k}));
    g_log.clear();
    call(0x6470, {F});
    const auto steps = calls_to(ui_text::UPDATE);
    ASSERT_EQ(steps.size(), 3u);
    // Objects are visited in the order they were created, because new ones are appended.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(steps[i].args[0], objs[i]);
}

} // namespace
