// Primitive drawing: the optional state words, the address pairs, masked
// and unmasked arguments, the repeat and patch draws, the rectangle's vertex
// block with its flips and mirror modes, the stall-address update after all
// words are stored (and none for the rectangle), the further entries, the
// loop guard and the refusal without a list.
#include "list_kit.h"

namespace {

using namespace list_kit;

// Guest routine that the primitive and patch draws run last. Most tests here replace it with a
// probe; the immediate-list test lets it run.
constexpr uint32_t kStallUpdate = 0x000D848C;
// The two addresses differ in bits 24-27 (8 and 9) as well as below, so an exchanged index and
// vertex pointer shows in both words of a pair.
constexpr uint32_t kIndices = 0x08812340, kVertices = 0x09123456;
// An address takes two words: bits 24-27 move to bits 16-19 of the base word, and the low 24 bits
// go under the command. 0x08812340 therefore gives 0x10080000 and 0x02812340.
const Words kIndexPair = {0x10080000, 0x02812340};
constexpr uint32_t kVertexBase = 0x10090000, kVertexAddr = 0x01123456;

Words cat(std::initializer_list<Words> parts) {
    Words out;
    for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 48 bytes of a rectangle at kList: skip, the two vertices (u, v, x,
// y, z as 16-bit fields), vertex type, vertex pair and primitive.
struct Vertex {
    // Wider than the 16-bit fields in the list, so results can be written as plain numbers;
    // rect_words cuts them down.
    uint32_t u, v, x, y, z;
};
// The vertex block starts behind the two skip words, at list + 8. Two vertices of ten bytes take
// 20 bytes, so the commands resume at list + 28. Since a vertex is five halfwords, the third word
// holds the first vertex's z and the second's u.
Words rect_words(Vertex a, Vertex b, uint32_t list = kList) {
    auto pack = [](uint32_t lo, uint32_t hi) { return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16); };
    const uint32_t next = list + 28, block = list + 8;
    return {0x10000000 | (((next >> 24) & 0xF) << 16),
            0x08000000 | (next & 0xFFFFFF),
            pack(a.u, a.v),
            pack(a.x, a.y),
            pack(a.z, b.u),
            pack(b.v, b.x),
            pack(b.y, b.z),
            0x12800102,
            0x10000000 | (((block >> 24) & 0xF) << 16),
            0x01000000 | (block & 0xFFFFFF),
            0x04060002};
}

// The extents are added to the first corner to give the second: with x extent 64 and y extent 32,
// corner (100, 50) leads to (164, 82).
void set_extents(uint32_t eu, uint32_t ev, uint32_t ex, uint32_t ey) {
    kit::plant32(kCtx + GFX_CTX_RECT, {eu, ev, ex, ey});
}

// The stall update as a fake that notes where the write pointer stood.
struct StallProbe {
    kit::Fake* fake = nullptr;
    // Shared with the fake's callback, which can outlive the probe: the refusal test installs from
    // a temporary that is gone before the draws run.
    std::shared_ptr<std::vector<uint32_t>> seen = std::make_shared<std::vector<uint32_t>>();
    void install() {
        auto s = seen;
        fake = &kit::fake(kStallUpdate, 0, [s] {
            // Reads the pointer at the moment of the call, so an update made before the last word
            // was stored would record a smaller address.
            s->push_back(psp_read32(psp_read32(GFX_CURRENT_CONTEXT) + GFX_CTX_WRITE));
            // A recognisable result, so the tests can tell that a draw hands back what the stall
            // update returned.
            psp_cpu.gpr[PSP_V0] = 0x8000DEAD;
        });
    }
};

// The primitive word is 0x04000000 with the kind in bits 16-18 and the count below. Kind 9 is
// masked to 1, giving 0x04010002. The count is not masked: 0x10000 with kind 2 runs into the kind
// bits and gives 0x04030000. A zero vertex type or pointer leaves its words out, except that index
// bits in a patch's type force a one-vertex primitive and an index pair even for null indices.
std::vector<WriterCase> cases() {
    // Despite their names these are the u and v extents expected in the second vertex; the x and y
    // extents are 64 and 32.
    const uint32_t ex = 32, ey = 16;
    auto extents = [] { set_extents(32, 16, 64, 32); };
    // In the rectangle rows the last two arguments are flip bits and mirror mode. Flip bit 0
    // exchanges u between the vertices and bit 1 exchanges v. Mode 3 exchanges x, mode 1 y, mode 2
    // both, and other modes neither. The two are independent: flip 3 with mode 3 turns u 1/33, v
    // 2/18 and x 100/164 around but leaves y at 50/82.
    return {
        {"PlainPrimitiveOnly", 0x000D612C, {3, 0, 6, 0, 0}, {0x04030006}},
        {"PlainEveryPointer", 0x000D612C, {4, 0x0000011C, 4, kIndices, kVertices},
         cat({{0x1200011C}, kIndexPair, {kVertexBase, kVertexAddr, 0x04040004}})},
        {"PlainKindMasked", 0x000D612C, {9, 0, 2, 0, 0}, {0x04010002}},
        {"PlainVertexTypeMasked", 0x000D612C, {6, 0xFF800102, 2, 0, 0x08800000},
         {0x12800102, 0x10080000, 0x01800000, 0x04060002}},
        {"PlainCountNotMasked", 0x000D612C, {2, 0, 0x10000, 0, 0}, {0x04030000}},
        {"RepeatThree", 0x000D61FC, {3, 0x11C, 3, 3, 0, 0x08900000},
         {0x1200011C, 0x10080000, 0x01900000, 0x04030003, 0x04030003, 0x04030003}},
        {"RepeatWithIndices", 0x000D61FC, {12, 0, 5, 1, kIndices, 0}, cat({kIndexPair, {0x04040005}})},
        {"RepeatNone", 0x000D61FC, {3, 0x11C, 3, 0, 0, 0x08900000}, {0x1200011C, 0x10080000, 0x01900000}},
        {"RepeatNegative", 0x000D61FC, {3, 0, 3, 0xFFFFFFFFu, kIndices, 0}, kIndexPair},
        {"Patch5IndexBits", 0x000D62E4, {0x00001983, 4, 3, kIndices, kVertices},
         cat({{0x12001983}, kIndexPair, {kVertexBase, kVertexAddr, 0x04030001}, kIndexPair, {0x05000304}})},
        {"Patch5IndexBitsWithoutIndices", 0x000D62E4, {0x800, 4, 3, 0, 0},
         {0x12000800, 0x04030001, 0x10000000, 0x02000000, 0x05000304}},
        {"Patch5NoTypeNoIndexBits", 0x000D62E4, {0, 2, 5, 0, 0x08900000}, {0x10080000, 0x01900000, 0x05000502}},
        {"Patch6IndexBits", 0x000D6400, {0x1000, 4, 3, 2, 1, kIndices, kVertices},
         cat({{0x12001000}, kIndexPair, {kVertexBase, kVertexAddr, 0x04030001}, kIndexPair, {0x06060304}})},
        {"Patch6FlagsOnly", 0x000D6400, {0, 1, 1, 0, 3, 0, 0}, {0x060C0101}},
        {"RectNoExtents", 0x000D7870, {kCtx, 100, 50, 7, 3, 4, 0, 0}, rect_words({3, 4, 100, 50, 7}, {3, 4, 100, 50, 7})},
        {"RectMirrorX", 0x000D7870, {kCtx, 100, 50, 0, 0, 0, 0, 3},
         rect_words({0, 0, 164, 50, 0}, {ex, ey, 100, 82, 0}), extents},
        {"RectMirrorY", 0x000D7870, {kCtx, 100, 50, 0, 0, 0, 0, 1},
         rect_words({0, 0, 100, 82, 0}, {ex, ey, 164, 50, 0}), extents},
        {"RectMirrorXY", 0x000D7870, {kCtx, 100, 50, 0, 0, 0, 0, 2},
         rect_words({0, 0, 164, 82, 0}, {ex, ey, 100, 50, 0}), extents},
        {"RectOtherMirrorMode", 0x000D7870, {kCtx, 100, 50, 9, 1, 2, 0, 4},
         rect_words({1, 2, 100, 50, 9}, {33, 18, 164, 82, 9}), extents},
        {"RectFlipU", 0x000D7870, {kCtx, 100, 50, 9, 1, 2, 1, 0},
         rect_words({33, 2, 100, 50, 9}, {1, 18, 164, 82, 9}), extents},
        {"RectFlipV", 0x000D7870, {kCtx, 100, 50, 9, 1, 2, 2, 0},
         rect_words({1, 18, 100, 50, 9}, {33, 2, 164, 82, 9}), extents},
        {"RectFlipBothAndMirrorX", 0x000D7870, {kCtx, 100, 50, 9, 1, 2, 3, 3},
         rect_words({33, 18, 164, 50, 9}, {1, 2, 100, 82, 9}), extents},
        {"RectFieldsKeepLow16Bits", 0x000D7870, {kCtx, 0xFFFFFFFFu, 0x12345, 0x10007, 0, 0, 0, 0},
         rect_words({0, 0, 0xFFFF, 0x2345, 7}, {32, 16, 63, 0x2365, 7}), extents},
    };
}

class Draws : public Writers {
protected:
    StallProbe stall;
    // The test framework builds a new fixture for each row, so every draw starts with an empty
    // record; the fake goes in after the base set-up and before run_case.
    void SetUp() override {
        Writers::SetUp();
        stall.install();
    }
};

TEST_P(Draws, AppendsExactWordsThenMovesTheStallAddress) {
    run_case();
    const WriterCase& c = GetParam();
    if (c.address == 0x000D7870) {
        EXPECT_TRUE(stall.seen->empty()) << "the rectangle draw leaves the stall address";
    } else {
        // One update, after every word of the draw was stored.
        EXPECT_EQ(*stall.seen, Words{kList + 4 * (uint32_t)c.words.size()});
        // Holds only if the draw leaves v0 alone after the stall update returns.
        EXPECT_EQ(kit::reg(PSP_V0), 0x8000DEADu);
    }
}
INSTANTIATE_TEST_SUITE_P(All, Draws, ::testing::ValuesIn(cases()), case_name);

// With the immediate list current the real stall update hands the GE the
// write pointer behind the draw.
TEST(DrawStall, ImmediateListStallFollowsTheDraw) {
    setup_list();
    // Kind 0 marks the current list as the immediate one, and the id planted next is what the
    // update must pass on.
    psp_write32(GFX_CURRENT_KIND, 0);
    psp_write32(GFX_IMMEDIATE_ID, 0x80003);
    // Only the system call is faked, by its NID, so the guest's own stall routine decides whether
    // to call it and with what arguments.
    kit::Fake& update = kit::fake_nid(list_kit::kUpdateStall, 0);
    kit::call(0x000D612C, {3, 0x11C, 3, 0, kVertices});
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].args[0], 0x80003u);
    // Four words were stored, so the stall address is 16 bytes past the start.
    EXPECT_EQ(update.calls[0].args[1], kList + 16);
    EXPECT_EQ(list_kit::words(kList, 4), (Words{0x1200011C, kVertexBase, kVertexAddr, 0x04030003}));
}

// Further entries: each runs in its function's frame, built here as the
// description lays it out, and from the registers of its contract.
TEST(DrawEntries, FurtherEntriesContinueFromTheirRegisters) {
    uint32_t* const r = psp_cpu.gpr;
    struct Entry {
        uint32_t address;
        std::function<void()> regs;
        Words words;
        bool stall;       // the entry goes on to the stall update
        uint32_t frame_s; // the frame also holds s0 and s1 (ra at +8, or no ra)
    };
    // All three frames are 16 bytes. They differ in which saved registers the exit code reloads,
    // and a wrong layout would load a wrong s0, s1 or return address.
    enum { kRaOnly, kS0S1Ra, kS0S1 };
    const Entry entries[] = {
        {0x000D61DC, [r] { r[PSP_T1] = kCtx; r[PSP_A2] = 0x04030009; }, {0x04030009}, true, kRaOnly},
        {0x000D61B4, [r] { r[PSP_T1] = kCtx; r[PSP_A2] = 0x04030009; r[PSP_T0] = kVertices; r[PSP_T3] = kVertexBase; },
         {kVertexBase, kVertexAddr, 0x04030009}, true, kRaOnly},
        {0x000D62BC,
         [r] { r[PSP_T2] = kCtx; r[PSP_A1] = kList; r[PSP_V0] = 0x04050003; r[PSP_A3] = 2; },
         {0x04050003, 0x04050003}, true, kRaOnly},
        {0x000D62D0, [] {}, {}, true, kRaOnly},
        {0x000D62D8, [] {}, {}, false, kRaOnly},
        {0x000D63E0, [r] { r[PSP_T3] = kCtx; r[PSP_A2] = 0x05000102; }, {0x05000102}, true, kRaOnly},
        {0x000D63B8,
         [r] { r[PSP_T3] = kCtx; r[PSP_T2] = kIndices; r[PSP_T9] = 0x10080000; r[PSP_T8] = 0x800;
               // t6 is the one-vertex primitive, written first because t8 carries an index bit;
               // the index pair from t9 and t2 follows, then the patch word in a2.
               r[PSP_T6] = 0x04030001; r[PSP_A2] = 0x05000102; },
         cat({{0x04030001}, kIndexPair, {0x05000102}}), true, kRaOnly},
        {0x000D6514, [r] { r[PSP_T5] = kCtx; r[PSP_T0] = 0x06000203; }, {0x06000203}, true, kS0S1Ra},
        {0x000D6528, [] {}, {}, false, kS0S1Ra},
        {0x000D7958, [r] { r[PSP_T9] = kCtx; r[PSP_A0] = kList; r[PSP_S1] = 0x08C00010; },
         {0x12800102, 0x10080000, 0x01C00010, 0x04060002}, false, kS0S1},
        {0x000D7954, [r] { r[PSP_T9] = kCtx; r[PSP_S1] = 0; }, {0x12800102, 0x04060002}, false, kS0S1},
        {0x000D799C, [r] { r[PSP_T9] = kCtx; }, {0x04060002}, false, kS0S1},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(::testing::Message() << std::hex << e.address);
        // Run every round, and before the probe is installed, so that list, write pointer and call
        // count start afresh for each entry.
        setup_list();
        StallProbe stall;
        stall.install();
        const uint32_t sp = r[PSP_SP] - 16;
        // All four words are zero, so the saved return address reads as the host's. The other
        // layout puts distinct values in the s0 and s1 slots and keeps the word at +8 zero.
        if (e.frame_s == kRaOnly) kit::plant32(sp, {0, 0, 0, 0});
        else kit::plant32(sp, {0x5E000000, 0x5E000001, 0, 0});
        e.regs();
        r[PSP_SP] = sp;
        // Frames without a saved ra return through the register itself, so it too must hold the
        // host's 0.
        r[PSP_RA] = 0;
        psp_call_from_host(e.address);
        EXPECT_EQ(list_kit::words(kList, (uint32_t)e.words.size()), e.words);
        EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + 4 * (uint32_t)e.words.size());
        EXPECT_EQ(psp_read32(kList + 4 * (uint32_t)e.words.size()), kMarker);
        EXPECT_EQ(stall.seen->size(), e.stall ? 1u : 0u);
        // The entry is responsible for releasing the frame built here; a missing or doubled
        // release would leave the guest stack shifted for its caller.
        EXPECT_EQ(r[PSP_SP], sp + 16) << "frame released";
        if (e.frame_s != kRaOnly) {
            // Some entries use s1 as the vertex block pointer while they run, so seeing the
            // planted value again shows it was reloaded from the frame.
            EXPECT_EQ(r[PSP_S0], 0x5E000000u);
            EXPECT_EQ(r[PSP_S1], 0x5E000001u);
        }
    }
}

// The rectangle's labels work on the vertex block in s1.
TEST(DrawEntries, RectangleMirrorLabelsExchangeFields) {
    uint32_t* const r = psp_cpu.gpr;
    struct Entry {
        uint32_t address;
        // The labels fall through to one another: 0x000D7918 first exchanges v, then meets the
        // mode test and exchanges y, which is why its row differs from 0x000D7930 only in v.
        Vertex a, b; // after the step, from (1, 2, 10, 20, 5) and (3, 4, 30, 40, 5)
    };
    const Entry entries[] = {
        {0x000D79F8, {1, 2, 10, 40, 5}, {3, 4, 30, 20, 5}},
        {0x000D79D4, {1, 2, 30, 40, 5}, {3, 4, 10, 20, 5}},
        {0x000D79C4, {1, 2, 30, 20, 5}, {3, 4, 99, 40, 5}}, // vertex 1's x as loaded in v1: 99
        {0x000D7930, {1, 2, 10, 40, 5}, {3, 4, 30, 20, 5}},  // a3 = 1 = mode
        {0x000D7918, {1, 4, 10, 40, 5}, {3, 2, 30, 20, 5}},  // t2 = 2, then mode 1
    };
    // Outside the list, so the block's own words and the four command words appended behind the
    // exchange can be checked separately.
    constexpr uint32_t kBlock = 0x08C00000;
    for (const Entry& e : entries) {
        SCOPED_TRACE(::testing::Message() << std::hex << e.address);
        setup_list();
        // Planted again each round because the exchange is done in place.
        kit::plant16(kBlock, {1, 2, 10, 20, 5, 3, 4, 30, 40, 5});
        const uint32_t sp = r[PSP_SP] - 16;
        kit::plant32(sp, {0x5E000000, 0x5E000001});
        r[PSP_SP] = sp;
        r[PSP_S1] = kBlock;
        r[PSP_T9] = kCtx;
        // A value found nowhere in the block, so 99 in vertex 1's x can only have come from v1.
        // Entering at 0x000D79D4 stores 10 there instead.
        r[PSP_V1] = 99;
        r[PSP_A3] = 1;
        r[PSP_T3] = 1;
        r[PSP_T2] = 2;
        r[PSP_RA] = 0;
        psp_call_from_host(e.address);
        const Words got = list_kit::words(kBlock, 5);
        const auto pack = [](uint32_t lo, uint32_t hi) { return lo | (hi << 16); };
        EXPECT_EQ(got, (Words{pack(e.a.u, e.a.v), pack(e.a.x, e.a.y), pack(e.a.z, e.b.u), pack(e.b.v, e.b.x),
                              pack(e.b.y, e.b.z)}));
        // Then the tail: vertex type, the block's pair and the primitive.
        EXPECT_EQ(list_kit::words(kList, 4), (Words{0x12800102, 0x10080000, 0x01C00000, 0x04060002}));
    }
}

TEST(DrawEntries, RepeatLoopWithNoCountLeftIsRefused) {
    setup_list();
    StallProbe stall;
    stall.install();
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP] - 16;
    kit::plant32(sp, {0});
    r[PSP_SP] = sp;
    r[PSP_T2] = kCtx;
    r[PSP_A1] = kList;
    r[PSP_V0] = 0x04030003;
    // The count still to draw. With 2 here the same entry appends two primitives; with 0 it must
    // append none and count one refusal.
    r[PSP_A3] = 0;
    // Compared as a difference, so refusals counted earlier do not matter.
    const uint32_t before = gfx_draw_loop_refusals();
    r[PSP_RA] = 0;
    psp_call_from_host(0x000D62BC);
    EXPECT_EQ(gfx_draw_loop_refusals(), before + 1);
    EXPECT_EQ(list_kit::words(kList, 1), Words{kMarker});
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList);
    EXPECT_EQ(stall.seen->size(), 1u) << "goes on to the stall update as a draw without repeats";
}

TEST(DrawEntries, RefusedWithoutAList) {
    // Only the rectangle takes its context as an argument, hence its leading 0; the other four
    // find the current context themselves, and their first argument is the kind or the vertex
    // type.
    expect_all_refused_without_list({
        {0x000D612C, {3, 0x11C, 3, kIndices, kVertices}},
        {0x000D61FC, {3, 0x11C, 3, 2, kIndices, kVertices}},
        {0x000D62E4, {0x1800, 2, 2, kIndices, kVertices}},
        {0x000D6400, {0x1800, 2, 2, 1, 1, kIndices, kVertices}},
        {0x000D7870, {0, 1, 2, 3, 4, 5, 3, 2}},
    }, [] { StallProbe().install(); });
}

} // namespace
