// The text layer: the record after construction, destruction, node removal,
// the per-frame step's polling of the conversion tables and its walk, the
// draw, the arena bracket, surface creation and the memory and file
// callbacks, all against recording fakes; and the refusals on bad lists,
// failed allocations and missing result words.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

#include <array>
#include <vector>

namespace {

// Runs the text layer's guest routines by address and checks their calls, their writes to the
// layer record and nodes, and their refusal counters. Most callees are fakes made by logged(),
// which append to the shared g_log, so the order across different callees can be compared.
// plant_list builds a node list in guest memory, and real_list_helpers supplies fakes that truly
// change it for tests that depend on the result. Two tests leave the heap unfaked and run the
// memory callbacks on it. Tests that loop over cases set the kit up, clear the log and register
// the table again for each case.
constexpr uint32_t kLayer = TEXT_LAYER;
constexpr uint32_t kHeap = 0x105BC0;
// The step of 16 leaves a gap after each node, which takes 12 bytes: next link, a value and the
// surface address.
constexpr uint32_t kNodes = 0x08300000; // test nodes, 16 bytes apart
// Surfaces are spaced 0x500 apart, more than the 0x480 bytes that creation asks for.
constexpr uint32_t kSurfaces = 0x08310000;

// Callees.
constexpr uint32_t kHeapAlloc = 0x109C, kHeapDelete = 0x534, kEnter = 0x7DC, kLeave = 0x8CC;
constexpr uint32_t kSurfaceStep = 0x3F44, kSurfaceCtor = 0x3898;

// Firmware calls are faked by their import identifier (NID), not by a guest address.
constexpr uint32_t kNidOpen = 0x109F50BC, kNidClose = 0x810C4BC3, kNidRead = 0x6A638D83,
                   kNidLseek = 0x27EB27B8;

// Holds just the first four argument registers. Equality covers all five fields, so a test that
// has no expectation for a register copies the logged value into its expected Call.
struct Call {
    uint32_t fn, a0, a1, a2, a3;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_log;

// A fake that logs into the shared call order; `then` sets v0 or acts.
kit::Fake& logged(uint32_t fn, std::function<void()> then = {}, uint32_t v0 = 0) {
    return kit::fake(fn, 0, [fn, then, v0] {
        const uint32_t* r = psp_cpu.gpr;
        // Logged before `then` runs, because `then` may change registers or memory.
        g_log.push_back({fn, r[PSP_A0], r[PSP_A1], r[PSP_A2], r[PSP_A3]});
        // The default result is stored first so that a `then` which writes v0 has the last word.
        psp_cpu.gpr[PSP_V0] = v0;
        if (then) then();
    });
}

// Ignores a2 and a3, which may hold leftovers when the callee takes two arguments.
bool is(const Call& c, uint32_t fn, uint32_t a0, uint32_t a1) {
    return c.fn == fn && c.a0 == a0 && c.a1 == a1;
}

uint32_t node(int i) { return kNodes + 16u * (uint32_t)i; }
uint32_t surface(int i) { return kSurfaces + 0x500u * (uint32_t)i; }

class TextLayer : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        g_log.clear();
    }
    // Plants n linked nodes with surfaces 0..n-1 and a matching header.
    void plant_list(int n, uint32_t flags) {
        psp_write32(kLayer + TEXT_LAYER_FLAGS, flags);
        for (int i = 0; i < n; ++i)
            kit::plant32(node(i), {i + 1 < n ? node(i + 1) : 0, 0x100u + (uint32_t)i, surface(i)});
        // With n = 0 head and tail are both 0, the empty form that the append fake tests for.
        psp_write32(kLayer + TEXT_LAYER_HEAD, n ? node(0) : 0);
        psp_write32(kLayer + TEXT_LAYER_TAIL, n ? node(n - 1) : 0);
        psp_write32(kLayer + TEXT_LAYER_COUNT, (uint32_t)n);
    }
    // Fakes of the shared list helpers that behave as the real ones do.
    void real_list_helpers() {
        // `list` is the header inside the layer, at kLayer + 4: head at +0, tail at +4 and count
        // at +12. An empty list gets its head set; otherwise the old tail is linked to the new
        // node. The tail must therefore be updated after the link is written.
        logged(inlined::TEXT_NODE_LIST_APPEND, [] {
            const uint32_t list = psp_cpu.gpr[PSP_A0], n = psp_cpu.gpr[PSP_A1];
            psp_write32(n, 0);
            if (psp_read32(list) == 0) psp_write32(list, n);
            else psp_write32(psp_read32(list + 4) + TEXT_NODE_NEXT, n);
            psp_write32(list + 4, n);
            psp_write32(list + 12, psp_read32(list + 12) + 1);
        });
        logged(inlined::TEXT_NODE_LIST_REMOVE, [] { // removes the head, which is all remove-all asks of it
            const uint32_t list = psp_cpu.gpr[PSP_A0], n = psp_cpu.gpr[PSP_A1];
            // The head moves on to the node's next link. This is what lets the remove-all loop
            // advance; a node that is not the head would stay linked although the count still
            // drops.
            if (psp_read32(list) == n) psp_write32(list, psp_read32(n));
            if (psp_read32(list) == 0) psp_write32(list + 4, 0);
            psp_write32(list + 12, psp_read32(list + 12) - 1);
        });
    }
};

std::vector<uint8_t> le32(uint32_t v) {
    return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}

// ---- record ---------------------------------------------------------------------

TEST_F(TextLayer, ConstructorImage) {
    // The fake has to perform the store, since the image below expects the flags word to be 0 and
    // the constructor writes it through this helper.
    logged(inlined::STORE_WORD, [] {
        psp_write32(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    });
    // Four bytes beyond the record are filled and compared too, so a write past its end is caught.
    kit::fill(kLayer, TEXT_LAYER_SIZE + 4, 0xAB);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x3050, {kLayer}), kLayer);
    EXPECT_TRUE(kit::preserved() == before);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_TRUE(is(g_log[0], inlined::STORE_WORD, kLayer, 0));

    std::vector<uint8_t> want(TEXT_LAYER_SIZE + 4, 0xAB);
    for (uint32_t i = 0; i < 20; ++i) want[i] = 0;        // flags, list header
    // This halfword is the arena index; 0xFFFF is the value for which the enter and leave routines
    // do nothing.
    want[20] = want[21] = 0xFF;                            // no arena; 22-23 untouched
    for (uint32_t i = 24; i < 36; ++i) want[i] = 0;        // reserved, parameter, font
    // Bytes 36 to 299 keep the filler. That is the table whose address, kLayer + 36, creation
    // hands to each surface constructor.
    for (uint32_t i = 300; i < 308; ++i) want[i] = 0;      // both keys; table untouched
    const std::vector<uint8_t> cls = le32(0xF6BA8);
    std::copy(cls.begin(), cls.end(), want.begin() + 308);
    EXPECT_EQ(kit::bytes(kLayer, TEXT_LAYER_SIZE + 4), want);
}

// Flags 1 and 3 free while 2 does not, so bit 0 alone decides. The class word is stamped in both
// situations, and a null layer gets neither the stamp nor the free.
TEST_F(TextLayer, DestructorFreesOnlyWithBitZero) {
    struct Case { uint32_t layer, flags; bool frees, stamps; };
    static const Case cases[] = {
        {kLayer, 2, false, true}, {kLayer, 3, true, true}, {kLayer, 1, true, true}, {0, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        kit::setup();
        g_log.clear();
        const GuestTable t = guest_system_table();
        psp_register_table(t.rows, t.count);
        logged(kHeapDelete);
        // A value unlike the class address, so that a missing stamp shows, and so does a stray one
        // in the null case.
        psp_write32(kLayer + TEXT_LAYER_CLASS, 0x12345678);
        const kit::Preserved before = kit::preserved();
        kit::call(0x30B0, {c.layer, c.flags});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(psp_read32(kLayer + TEXT_LAYER_CLASS), c.stamps ? 0xF6BA8u : 0x12345678u);
        ASSERT_EQ(g_log.size(), c.frees ? 1u : 0u);
        if (c.frees) { EXPECT_TRUE(is(g_log[0], kHeapDelete, kHeap, kLayer)); }
    }
}

// ---- node removal ----------------------------------------------------------------

TEST_F(TextLayer, RemoveDestroysSurfaceThroughItsTable) {
    logged(inlined::TEXT_NODE_LIST_REMOVE);
    logged(kHeapDelete);
    logged(0x00500000); // the surface's destructor
    plant_list(1, 1);
    // The surface holds its table's address at +1044. The table's halfword at +8 is a signed
    // adjustment to the object address, and the word at +12 is the destructor to call.
    const uint32_t table = 0x08320000;
    psp_write32(surface(0) + 1044, table);
    kit::plant16(table + 8, {0xFFF0});                    // this-adjustment -16
    kit::plant32(table + 12, {0x00500000});
    const kit::Preserved before = kit::preserved();
    kit::call(0x3204, {kLayer, node(0)});
    EXPECT_TRUE(kit::preserved() == before);
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[0].fn, 0x00500000u);
    // 0xFFF0 must be sign-extended to -16. Read as unsigned, it would move the address up by 65520
    // instead.
    EXPECT_EQ(g_log[0].a0, surface(0) - 16);
    EXPECT_EQ(g_log[0].a1, 3u);
    // The surface goes first, then the node is unlinked, then freed. The unlink needs the node's
    // memory, so it cannot come after the free.
    EXPECT_EQ(g_log[1].fn, inlined::TEXT_NODE_LIST_REMOVE);
    EXPECT_EQ(g_log[1].a0, kLayer + 4);
    EXPECT_EQ(g_log[1].a1, node(0));
    EXPECT_EQ(g_log[2].fn, kHeapDelete);
    EXPECT_EQ(g_log[2].a0, kHeap);
    EXPECT_EQ(g_log[2].a1, node(0));
    // The node is still readable because the faked free releases nothing. The surface link is
    // cleared so that the node no longer points at the destroyed surface.
    EXPECT_EQ(psp_read32(node(0) + TEXT_NODE_SURFACE), 0u);
}

TEST_F(TextLayer, RemoveWithoutSurfaceOrNode) {
    logged(inlined::TEXT_NODE_LIST_REMOVE);
    logged(kHeapDelete);
    plant_list(1, 1);
    // With no surface there is no table to read, so the destructor call is skipped but the unlink
    // and the free still happen.
    psp_write32(node(0) + TEXT_NODE_SURFACE, 0);
    kit::call(0x3204, {kLayer, node(0)});
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].fn, inlined::TEXT_NODE_LIST_REMOVE);
    EXPECT_EQ(g_log[1].fn, kHeapDelete);

    // Node 0: nothing is written through it, nothing is called.
    g_log.clear();
    // Filling address 0 makes a write through the null node visible.
    kit::fill(0, 16, 0xCD);
    kit::call(0x3204, {kLayer, 0});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(0, 16), std::vector<uint8_t>(16, 0xCD));
    EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NULL_NODE), 1u);
}

TEST_F(TextLayer, RemoveAll) {
    struct Case { int nodes; bool unlink_works; size_t removed; uint64_t refused; };
    // The last case uses an unlink that changes nothing. The head is then the same after the first
    // removal, and the loop must give up with one node freed and one refusal instead of freeing
    // that node again.
    static const Case cases[] = {{0, true, 0, 0}, {3, true, 3, 0}, {2, false, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        kit::setup();
        g_log.clear();
        const GuestTable t = guest_system_table();
        psp_register_table(t.rows, t.count);
        if (c.unlink_works) real_list_helpers();
        else logged(inlined::TEXT_NODE_LIST_REMOVE);
        logged(kHeapDelete);
        plant_list(c.nodes, 1);
        // Without surfaces the removal makes no destructor call, so the log holds just unlinks and
        // frees.
        for (int i = 0; i < c.nodes; ++i) psp_write32(node(i) + TEXT_NODE_SURFACE, 0);
        const uint64_t refused = text_layer_refusals(TEXT_REFUSE_NO_PROGRESS);
        const kit::Preserved before = kit::preserved();
        kit::call(0x3280, {kLayer});
        EXPECT_TRUE(kit::preserved() == before);
        std::vector<uint32_t> freed;
        for (const Call& k : g_log)
            if (k.fn == kHeapDelete) freed.push_back(k.a1);
        ASSERT_EQ(freed.size(), c.removed);
        // Nodes are freed from the head onwards, in list order.
        for (size_t i = 0; i < freed.size(); ++i) EXPECT_EQ(freed[i], node((int)i));
        if (c.unlink_works) { EXPECT_EQ(psp_read32(kLayer + TEXT_LAYER_HEAD), 0u); }
        EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NO_PROGRESS) - refused, c.refused);
    }
}

// ---- per-frame step ---------------------------------------------------------------

constexpr uint32_t kKey1 = 0x1111, kKey2 = 0x2222, kData1 = 0x08400000, kData2 = 0x08500000;

// One frame of the step: the flags and keys planted before it, the status each key reports, and
// the calls and flags expected afterwards. Flag bit 0 makes the layer active; bit 1 records that
// the conversion tables are installed.
struct StepCase {
    const char* name;
    uint32_t flags, key1, key2, status1, status2;
    std::vector<uint32_t> calls; // callee order
    uint32_t flags_after;
};

// googletest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class TextLayerStep : public TextLayer, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TextLayerStep, PollsThenWalks) {
    const StepCase& c = GetParam();
    // One fake serves both polls and tells them apart by the key in a1.
    logged(files_manager::STATUS, [c] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == c.key1 ? c.status1 : c.status2; });
    logged(files_manager::DATA, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == kKey1 ? kData1 : kData2; });
    logged(crt::INSTALL_CONVERSION);
    // a2 chooses between setting and clearing the mask bits. The store must be real, because
    // flags_after is read from memory.
    logged(inlined::SET_FLAGS32, [] {
        const uint32_t w = psp_cpu.gpr[PSP_A0], m = psp_cpu.gpr[PSP_A1];
        psp_write32(w, psp_cpu.gpr[PSP_A2] ? psp_read32(w) | m : psp_read32(w) & ~m);
    });
    logged(kSurfaceStep);
    plant_list(2, c.flags);
    psp_write32(kLayer + TEXT_LAYER_KEY1, c.key1);
    psp_write32(kLayer + TEXT_LAYER_KEY2, c.key2);
    const kit::Preserved before = kit::preserved();
    kit::call(0x3384, {kLayer});
    EXPECT_TRUE(kit::preserved() == before);

    std::vector<uint32_t> order;
    for (const Call& k : g_log) order.push_back(k.fn);
    EXPECT_EQ(order, c.calls);
    EXPECT_EQ(psp_read32(kLayer + TEXT_LAYER_FLAGS), c.flags_after);
    std::vector<uint32_t> asked;
    for (const Call& k : g_log)
        if (k.fn == files_manager::STATUS) asked.push_back(k.a1);
    const std::vector<uint32_t> keys = {c.key1, c.key2};
    // The polled keys must be a prefix of {key1, key2}: the first key is asked before the second,
    // and a first status of 0 ends the polling.
    EXPECT_EQ(asked, std::vector<uint32_t>(keys.begin(), keys.begin() + (long)asked.size()));
    for (const Call& k : g_log) {
        if (k.fn == files_manager::STATUS || k.fn == files_manager::DATA) { EXPECT_EQ(k.a0, 0x128518u); }
        if (k.fn == crt::INSTALL_CONVERSION) { EXPECT_EQ(k,
                                                         (Call{crt::INSTALL_CONVERSION, kData1, kData2, k.a2, k.a3})); }
        if (k.fn == inlined::SET_FLAGS32) { EXPECT_EQ(k, (Call{inlined::SET_FLAGS32, kLayer, 2, 1, k.a3})); }
    }
    std::vector<uint32_t> stepped;
    for (const Call& k : g_log)
        if (k.fn == kSurfaceStep) stepped.push_back(k.a0);
    // Cases that expect a walk are already held to it by the call order above, so an empty list
    // here belongs to an inactive layer.
    if (!stepped.empty()) { EXPECT_EQ(stepped, (std::vector<uint32_t>{surface(0), surface(1)})); }
}

// Initials for the call orders below. {S, S, D, D, C, F, W, W} reads as both statuses, both data
// addresses, the installation, the flag, then two surface steps.
const uint32_t S = files_manager::STATUS, D = files_manager::DATA, C = crt::INSTALL_CONVERSION,
F = inlined::SET_FLAGS32, W = kSurfaceStep;

// Compare both_ready with already_installed: flags 1 go through polling and installation and end
// as 3, while flags 3 go straight to the walk. No polling outcome prevents the walk; only a clear
// bit 0 does. The lambda's names may contain just letters, digits and underscores, as googletest
// requires of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLayerStep,
    ::testing::Values(
        StepCase{"inactive", 0, kKey1, kKey2, 1, 1, {}, 0},
        StepCase{"inactive_installed", 2, kKey1, kKey2, 1, 1, {}, 2},
        StepCase{"first_not_ready", 1, kKey1, kKey2, 0, 1, {S, W, W}, 1},
        StepCase{"second_not_ready", 1, kKey1, kKey2, 1, 0, {S, S, W, W}, 1},
        StepCase{"both_ready", 1, kKey1, kKey2, 1, 1, {S, S, D, D, C, F, W, W}, 3},
        StepCase{"already_installed", 3, kKey1, kKey2, 1, 1, {W, W}, 3},
        StepCase{"keys_unset", 1, 0, 0, 1, 1, {W, W}, 1},
        StepCase{"first_key_unset", 1, 0, kKey2, 1, 1, {W, W}, 1},
        // The first status is asked every frame whatever the second key.
        StepCase{"second_key_unset", 1, kKey1, 0, 1, 1, {S, W, W}, 1},
        StepCase{"second_key_unset_first_not_ready", 1, kKey1, 0, 0, 1, {S, W, W}, 1}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

TEST_F(TextLayer, StepRefusesUnsetKeysOnceAndCountsEach) {
    // The status fake reports ready, so in the first three frames an unset key is the one thing
    // that can stop the polling.
    logged(files_manager::STATUS, {}, 1);
    logged(kSurfaceStep);
    plant_list(0, 1);
    kit::call(0x3384, {kLayer});
    kit::call(0x3384, {kLayer});
    EXPECT_TRUE(g_log.empty());
    // Both keys are unset, yet each frame counts one refusal, not two, because the step stops at
    // the first unset key without asking for a status.
    EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NO_KEY), 2u);
    // With the first key set, a frame whose first status is 0 never reaches
    // the second poll, so only ready frames count the second key's refusal.
    psp_write32(kLayer + TEXT_LAYER_KEY1, kKey1);
    kit::call(0x3384, {kLayer});
    EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NO_KEY), 3u);
    // Replaces the ready fake with one that returns 0 and records its own calls.
    kit::Fake& not_ready = kit::fake(files_manager::STATUS, 0);
    kit::call(0x3384, {kLayer});
    EXPECT_EQ(not_ready.calls.size(), 1u);
    EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NO_KEY), 3u);
}

// A list that loops back on itself: each walk stops after the count.
TEST_F(TextLayer, WalksStopAtTheCountOnACycle) {
    logged(kSurfaceStep);
    logged(gfx_texture::DRAW_FONT_TEXT);
    // Flags 3 mean active and installed, so the step skips the polling and the log holds just the
    // two walks.
    plant_list(2, 3);
    psp_write32(node(1) + TEXT_NODE_NEXT, node(0));
    kit::call(0x3384, {kLayer});
    kit::call(0x3448, {kLayer});
    std::vector<uint32_t> order;
    for (const Call& k : g_log) order.push_back(k.fn);
    EXPECT_EQ(order, (std::vector<uint32_t>{W, W, gfx_texture::DRAW_FONT_TEXT, gfx_texture::DRAW_FONT_TEXT}));
    // One refusal from the step and one from the draw: each visits two nodes and finds a further
    // link where the count says the list should end.
    EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_LONG_LIST), 2u);
}

// ---- draw, arena bracket, create ---------------------------------------------------

TEST_F(TextLayer, DrawInListOrderOnlyWhenActive) {
    struct Case { uint32_t flags; int nodes; size_t draws; };
    // Flags 2 draw nothing although the tables are installed: the draw tests bit 0 alone, and 1
    // and 3 behave alike.
    static const Case cases[] = {{0, 3, 0}, {2, 3, 0}, {1, 0, 0}, {1, 3, 3}, {3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 10 + (uint32_t)c.nodes);
        kit::setup();
        g_log.clear();
        const GuestTable t = guest_system_table();
        psp_register_table(t.rows, t.count);
        logged(gfx_texture::DRAW_FONT_TEXT);
        plant_list(c.nodes, c.flags);
        const kit::Preserved before = kit::preserved();
        kit::call(0x3448, {kLayer});
        EXPECT_TRUE(kit::preserved() == before);
        ASSERT_EQ(g_log.size(), c.draws);
        for (size_t i = 0; i < c.draws; ++i) EXPECT_EQ(g_log[i].a0, surface((int)i));
    }
}

TEST_F(TextLayer, EnterAndLeaveTheArena) {
    logged(kEnter);
    logged(kLeave);
    // 0xFFFF means the layer has no arena, so both routines must return without touching the
    // heap's arena stack.
    psp_write16(kLayer + TEXT_LAYER_ARENA, 0xFFFF);
    kit::call(0x3494, {kLayer});
    kit::call(0x34C4, {kLayer});
    EXPECT_TRUE(g_log.empty());
    psp_write16(kLayer + TEXT_LAYER_ARENA, 7);
    const kit::Preserved before = kit::preserved();
    kit::call(0x3494, {kLayer});
    kit::call(0x34C4, {kLayer});
    EXPECT_TRUE(kit::preserved() == before);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].fn, kEnter);
    EXPECT_EQ(g_log[0].a0, kHeap);
    // The arena index goes to the enter call. The leave call is checked for the heap address
    // alone.
    EXPECT_EQ(g_log[0].a1, 7u);
    EXPECT_EQ(g_log[1].fn, kLeave);
    EXPECT_EQ(g_log[1].a0, kHeap);
}

struct CreateCase {
    const char* name;
    // Needs one entry for each allocation the case reaches, because the fake indexes it without a
    // bound check. node_failed has a single entry since creation stops after the first 0.
    std::vector<uint32_t> blocks; // heap_alloc results in order
    uint32_t result;
    std::vector<uint32_t> calls;
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class TextLayerCreate : public TextLayer, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(TextLayerCreate, BuildsAndAppendsTheNode) {
    const CreateCase& c = GetParam();
    std::vector<uint32_t> blocks = c.blocks;
    size_t next = 0;
    // The fake holds references to locals of this test, so it may be called only until the test
    // returns.
    logged(kHeapAlloc, [&blocks, &next] { psp_cpu.gpr[PSP_V0] = blocks[next++]; });
    logged(kSurfaceCtor, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0]; });
    real_list_helpers();
    // Address 0 is marked because a failed allocation returns 0, and neither the node fields nor
    // the surface may then be written there.
    kit::fill(0, 16, 0xCD);
    kit::fill(node(0), 12, 0xAB);
    plant_list(0, 1);
    psp_write32(kLayer + TEXT_LAYER_PARAM, 0x5A5A);
    psp_write32(kLayer + TEXT_LAYER_FONT, 0xF0F0);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x34F0, {kLayer, 0x77}), c.result);
    EXPECT_TRUE(kit::preserved() == before);

    std::vector<uint32_t> order;
    for (const Call& k : g_log) order.push_back(k.fn);
    EXPECT_EQ(order, c.calls);
    EXPECT_EQ(kit::bytes(0, 16), std::vector<uint8_t>(16, 0xCD));
    for (const Call& k : g_log) {
        if (k.fn == kHeapAlloc) { EXPECT_EQ(k.a0, kHeap); }
        if (k.fn == kHeapAlloc) { EXPECT_EQ(k.a2, 0u); }
        if (k.fn == kSurfaceCtor) { EXPECT_EQ(k, (Call{kSurfaceCtor, surface(0), 0x5A5A, 0xF0F0, kLayer + 36})); }
    }
    // With a node available the result is the same shape whether or not the surface was allocated:
    // next link 0, the value 0x77, then the surface address or 0. The node is appended in both
    // cases.
    if (c.blocks[0] != 0) {
        EXPECT_EQ(g_log[0].a1, 12u);
        EXPECT_EQ(g_log[1].a1, 0x480u);
        std::vector<uint8_t> want = le32(0);
        for (uint32_t w : {0x77u, c.result}) {
            const std::vector<uint8_t> b = le32(w);
            want.insert(want.end(), b.begin(), b.end());
        }
        EXPECT_EQ(kit::bytes(node(0), 12), want);
        EXPECT_EQ(psp_read32(kLayer + TEXT_LAYER_HEAD), node(0));
        EXPECT_EQ(psp_read32(kLayer + TEXT_LAYER_COUNT), 1u);
    } else {
        EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NO_NODE), 1u);
    }
}

// surface_failed returns 0 but leaves a node without a surface in the list, the state that
// RemoveWithoutSurfaceOrNode shows removal can handle.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLayerCreate,
    ::testing::Values(
        CreateCase{"both_allocated", {node(0), surface(0)}, surface(0), {kHeapAlloc, kHeapAlloc, kSurfaceCtor, inlined::TEXT_NODE_LIST_APPEND}},
        CreateCase{"surface_failed", {node(0), 0}, 0, {kHeapAlloc, kHeapAlloc, inlined::TEXT_NODE_LIST_APPEND}},
        CreateCase{"node_failed", {0}, 0, {kHeapAlloc}}),
    [](const ::testing::TestParamInfo<CreateCase>& i) { return std::string(i.param.name); });

// ---- memory callbacks -----------------------------------------------------------------

TEST_F(TextLayer, AllocateCarriesItsSizeAndFreeFindsTheBlock) {
    struct Case { uint16_t arena; uint32_t block; uint32_t size; uint32_t result; std::vector<uint32_t> calls; };
    // Ten bytes become a request for 14: a size word in front, and the caller gets block + 4. For
    // 0xFFFFFFFE adding 4 would wrap to 2, so the request is refused before the arena is entered.
    // When the heap returns 0 the arena is still left again.
    const Case cases[] = {
        {0xFFFF, 0x08600000, 10, 0x08600004, {kHeapAlloc}},
        {7, 0x08600000, 10, 0x08600004, {kEnter, kHeapAlloc, kLeave}},
        {7, 0, 10, 0, {kEnter, kHeapAlloc, kLeave}},          // no room: 0, nothing written
        {7, 0x08600000, 0xFFFFFFFE, 0, {}},                    // size word would wrap
    };
    uint64_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + c.arena + c.block);
        kit::setup();
        g_log.clear();
        const GuestTable t = guest_system_table();
        psp_register_table(t.rows, t.count);
        logged(kEnter);
        logged(kLeave);
        logged(kHeapAlloc, {}, c.block);
        kit::fill(0, 8, 0xCD);
        kit::fill(0x08600000, 8, 0xAB);
        psp_write16(kLayer + TEXT_LAYER_ARENA, c.arena);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(0x3694, {0x1234, c.size}), c.result);
        EXPECT_TRUE(kit::preserved() == before);
        std::vector<uint32_t> order;
        for (const Call& k : g_log) order.push_back(k.fn);
        EXPECT_EQ(order, c.calls);
        for (const Call& k : g_log)
            if (k.fn == kHeapAlloc) { EXPECT_EQ(k, (Call{kHeapAlloc, kHeap, 14, 0, k.a3})); }
        EXPECT_EQ(kit::bytes(0, 8), std::vector<uint8_t>(8, 0xCD));
        if (c.result) { EXPECT_EQ(psp_read32(c.block), c.size); }
        // Each setup has to start the counter at zero. The two failing cases then add one each; a
        // running count would give 0 + 0 + 1 + 2 = 3.
        refused += text_layer_refusals(TEXT_REFUSE_ALLOC);
    }
    EXPECT_EQ(refused, 2u);

    g_log.clear();
    logged(kHeapDelete);
    // The free steps back over the size word, so 0x08600004 must reach the heap as 0x08600000, the
    // address it handed out.
    kit::call(0x36F8, {0x1234, 0x08600004});
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_TRUE(is(g_log[0], kHeapDelete, kHeap, 0x08600000));
}

// The same pair on the real heap: the block comes from the default arena,
// 16-aligned, and the free gives every byte back.
TEST_F(TextLayer, AllocateAndFreeOnTheRealHeap) {
    // The heap routines stay unfaked here; only the array helper, the destructor registration and
    // the firmware calls beneath them are replaced. 0x1108 runs before 0x814, which sets up the
    // arenas used below.
    kit::fake_array_construct();
    kit::fake(crt::REGISTER_STATIC_DTOR);
    kit::fake_nid(0xC07BB470, 0x100);                 // one pool
    kit::fake_nid(0xD979E9BF, 0, [] {
        psp_write32(psp_cpu.gpr[PSP_A1], 0x09000000);
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(0xE47E40E4, 0x04000000);
    kit::fake_nid(0x1F6752AD, 0x200000);
    kit::call(0x1108);
    kit::call(0x814, {kHeap, 0x100000, 0xCC000, 0x400});
    const uint32_t default_arena = kHeap + HEAP_ARENAS, used_at = default_arena + 36;
    const uint32_t used = psp_read32(used_at);

    psp_write16(kLayer + TEXT_LAYER_ARENA, 0xFFFF);
    const uint32_t p = kit::call(0x3694, {0, 10});
    ASSERT_NE(p, 0u);
    // A 16-aligned block plus the 4-byte size word puts the caller's pointer at 4 modulo 16.
    EXPECT_EQ(p % 16, 4u);
    EXPECT_EQ(psp_read32(p - 4), 10u);
    EXPECT_GT(psp_read32(used_at), used);
    kit::call(0x36F8, {0, p});
    // Usage returns to the exact earlier value only if the free finds the true start of the block.
    EXPECT_EQ(psp_read32(used_at), used);
}

// The callback's enter and leave are a pair: with the stack one short of
// full its enter is the tenth entry, with the stack full the enter and its
// leave are both refused; either way the current arena afterwards is the
// one before the call, and the block comes from the arena that was current
// inside the pair.
TEST_F(TextLayer, AllocationThroughTheArenaPairKeepsTheCurrentArena) {
    kit::fake_array_construct();
    kit::fake(crt::REGISTER_STATIC_DTOR);
    kit::fake_nid(0xC07BB470, 0x100);
    kit::fake_nid(0xD979E9BF, 0, [] {
        psp_write32(psp_cpu.gpr[PSP_A1], 0x09000000);
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(0xE47E40E4, 0x04000000);
    kit::fake_nid(0x1F6752AD, 0x200000);
    kit::call(0x1108);
    const uint32_t pool = kHeap + HEAP_ARENAS;
    for (uint32_t depth : {9u, 10u}) {
        SCOPED_TRACE(depth);
        // Starts the stack afresh for each depth, at depth 1; depth - 1 further entries follow, so
        // 8 of them reach 9.
        kit::call(0x814, {kHeap, 0x100000, 0xCC000, 0x400});
        for (uint32_t d = 1; d < depth; ++d) kit::call(kEnter, {kHeap, 1});
        ASSERT_EQ(psp_read8(kHeap + HEAP_DEPTH), depth);
        psp_write16(kLayer + TEXT_LAYER_ARENA, 0); // video memory
        const uint32_t p = kit::call(0x3694, {0, 32});
        ASSERT_NE(p, 0u);
        // At depth 10 the enter is refused, so its leave must be refused as well; otherwise it
        // would pop an entry that belongs to the caller and leave 9.
        EXPECT_EQ(psp_read8(kHeap + HEAP_DEPTH), depth);
        EXPECT_EQ(kit::call(0xAF4, {kHeap}), pool);
        // The range is the faked video memory, 0x200000 bytes from 0x04000000. At depth 9 the
        // enter succeeds and the block lies inside it; at depth 10 the block comes from the arena
        // that was already current.
        EXPECT_EQ(p >= 0x04000000 && p < 0x04200000, depth < 10) << std::hex << p;
    }
}

// ---- file callbacks -------------------------------------------------------------------

constexpr uint32_t kCode = 0x08700000, kName = 0x08700100, kBuf = 0x08700200;

TEST_F(TextLayer, OpenAndClose) {
    struct Case { uint32_t fw, v0, code; };
    // A handle of 0 is a success, so v0 alone cannot tell it from a failure; the code word does.
    // Only a negative firmware result gives v0 = 0 with the error code.
    static const Case opens[] = {{5, 5, 0}, {0, 0, 0}, {0x80010002, 0, 0x80460005}};
    for (const Case& c : opens) {
        SCOPED_TRACE(c.fw);
        kit::Fake& fw = kit::fake_nid(kNidOpen, c.fw);
        // Prefilled so that the code must be written as 0 on success as well.
        psp_write32(kCode, 0xDEAD);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(0x371C, {0, kName, kCode}), c.v0);
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(psp_read32(kCode), c.code);
        ASSERT_EQ(fw.calls.size(), 1u);
        EXPECT_EQ(fw.calls[0].args[0], kName);
        EXPECT_EQ(fw.calls[0].args[1], 1u);
        EXPECT_EQ(fw.calls[0].args[2], 0u);
    }
    // Close takes no code word and returns its error in v0, so the third column is unused here.
    static const Case closes[] = {{0, 0, 0}, {0x80010009, 0x80460006, 0}};
    for (const Case& c : closes) {
        SCOPED_TRACE(c.fw);
        kit::Fake& fw = kit::fake_nid(kNidClose, c.fw);
        EXPECT_EQ(kit::call(0x3774, {0, 9}), c.v0);
        ASSERT_EQ(fw.calls.size(), 1u);
        EXPECT_EQ(fw.calls[0].args[0], 9u);
    }
}

TEST_F(TextLayer, ReadCountsWholeElements) {
    // All or nothing: 11 of 12 bytes hold two whole elements of 4, yet the result is 0 with an
    // error code. A full read returns the bytes divided by the element size, 12 / 4 = 3.
    struct Case { uint32_t size, count, fw, v0, code, asked; };
    static const Case cases[] = {
        {4, 3, 12, 3, 0, 12},
        {4, 3, 11, 0, 0x80460007, 12},
        {4, 3, 0xFFFFFFFF, 0x3FFFFFFF, 0, 12},  // a negative result passes the unsigned test
        {3, 5, 14, 0, 0x80460007, 15},
        {0, 5, 0, 0xFFFFFFFF, 0, 0},           // element size 0: the division helper's quotient
        {0xFFFFFFFF, 2, 0, 0, 0x80460007, 0xFFFFFFFE}, // signed product, low word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size * 100 + c.fw);
        kit::Fake& fw = kit::fake_nid(kNidRead, c.fw);
        psp_write32(kCode, 0xDEAD);
        const kit::Preserved before = kit::preserved();
        // The code address is the sixth argument, so it travels in a register beyond a3.
        EXPECT_EQ(kit::call(0x37C4, {0, 4, kBuf, c.size, c.count, kCode}), c.v0);
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(psp_read32(kCode), c.code);
        ASSERT_EQ(fw.calls.size(), 1u);
        EXPECT_EQ(fw.calls[0].args[0], 4u);
        EXPECT_EQ(fw.calls[0].args[1], kBuf);
        EXPECT_EQ(fw.calls[0].args[2], c.asked);
    }
}

TEST_F(TextLayer, SeekFromTheStart) {
    struct Case { uint32_t offset, fw, v0; };
    // Success returns 0, not the new position: seeking to 16 gives 0. Only a negative firmware
    // result becomes the error value.
    static const Case cases[] = {{0x80000000, 0x80000000, 0x80460008}, {0x80000000, 0, 0}, {16, 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fw);
        kit::Fake& fw = kit::fake_nid(kNidLseek, c.fw);
        // Junk in the registers for the upper offset word and the seek origin, so the zeros
        // checked below must be written by the routine itself.
        psp_cpu.gpr[PSP_A3] = 0x55;
        psp_cpu.gpr[PSP_T0] = 0x66;
        EXPECT_EQ(kit::call(0x3854, {0, 3, c.offset}), c.v0);
        ASSERT_EQ(fw.calls.size(), 1u);
        EXPECT_EQ(fw.calls[0].args[0], 3u);
        EXPECT_EQ(fw.calls[0].args[2], c.offset);
        // The offset is 64 bits wide in a2 and a3. For 0x80000000 the upper word must be 0, so it
        // is extended as unsigned; sign extension would give 0xFFFFFFFF.
        EXPECT_EQ(fw.calls[0].args[3], 0u);
        EXPECT_EQ(fw.calls[0].args[4], 0u);
    }
}

// Both calls are made to fail, the open by a negative result and the read by 1 byte out of 4, so
// both have a code to report. With a null code address they still return 0 and each counts one
// refusal.
TEST_F(TextLayer, MissingResultWordIsNotWritten) {
    kit::fake_nid(kNidOpen, 0x80010002);
    kit::fake_nid(kNidRead, 1);
    kit::fill(0, 8, 0xCD);
    EXPECT_EQ(kit::call(0x371C, {0, kName, 0}), 0u);
    EXPECT_EQ(kit::call(0x37C4, {0, 4, kBuf, 4, 1, 0}), 0u);
    EXPECT_EQ(kit::bytes(0, 8), std::vector<uint8_t>(8, 0xCD));
    EXPECT_EQ(text_layer_refusals(TEXT_REFUSE_NULL_RESULT), 2u);
}

} // namespace
