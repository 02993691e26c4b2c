// The texture set's step over scripted file requests and the real registry:
// the states, the waits, loops and placements frame by frame, the refused
// command streams; and the texture-set member's removal, clear and pending
// test.
#include "set_kit.h"
#include "guest/system/exports.h"

using namespace set_kit;

namespace {

constexpr uint32_t kName = kData + 0x100;

// A list file: header (count at 2, stream offset at 6), the texture rows,
// then the stream (at `offset` when given, else right after the rows).
std::vector<uint8_t> list_file(std::initializer_list<std::pair<uint16_t, std::string>> rows, const Stream& s,
                               int offset = -1) {
    std::vector<uint8_t> b = {0x11, 0x22, (uint8_t)rows.size(), (uint8_t)(rows.size() >> 8), 0x33, 0x44, 0, 0};
    for (const auto& [index, name] : rows) {
        b.push_back((uint8_t)index);
        b.push_back((uint8_t)(index >> 8));
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
    }
    const uint32_t at = offset < 0 ? (uint32_t)b.size() : (uint32_t)offset;
    b[6] = (uint8_t)at;
    b[7] = (uint8_t)(at >> 8);
    b.insert(b.end(), s.b.begin(), s.b.end());
    return b;
}

struct SetStep : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(set_kit::setup());
        kit::plant_str(kName, "set.bin");
    }
    File& list(std::vector<uint8_t> bytes, uint32_t pending = 0, uint32_t status = 1) {
        File& f = file("tex/set.bin", std::move(bytes), pending, status);
        EXPECT_EQ(kit::call(0xB700, {kSet, kName, 0x44, kPrefix}), 1u);
        return f;
    }
    void step() { kit::call(0xBD58, {kSet}); }
    uint32_t state() { return u32(kSet + TS_STATE); }
    // Every registered texture loaded, with a size and extents of its own.
    void load_all() {
        for (uint32_t n : nodes(kSet + TS_TABLE)) {
            const uint32_t o = u32(n + TE_OBJECT);
            psp_write32(o + TO_STATE, TO_READY);
            psp_write16(o + TO_WIDTH, 64);
            psp_write16(o + TO_HEIGHT, 32);
            psp_write_f32(o + TO_HALF_W, 2.0f);
            psp_write_f32(o + TO_HALF_H, 1.0f);
        }
    }
};

TEST_F(SetStep, StatesFromListFileToRunning) {
    const Stream s = Stream().place(5, 1, 10, 20, 500).wait(1).place(6, 2, -4, 8, 0).end();
    File& f = list(list_file({{1, "a.pd"}, {2, "b.pd"}}, s), 2);
    // Frames 1-2: the list file is still loading.
    step();
    step();
    EXPECT_EQ(state(), 0u);
    EXPECT_TRUE(nodes(kSet + TS_TABLE).empty());
    // Frame 3: ready; the textures are registered and still loading.
    step();
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(nodes(kSet + TS_TABLE).size(), 2u);
    EXPECT_EQ(u32(kSet + TS_FILE_SIZE), (uint32_t)f.data.size());
    EXPECT_EQ(u32(kSet + TS_FILE_DATA), f.address);
    EXPECT_EQ(kit::bytes(kSet + TS_HEADER, 8), std::vector<uint8_t>(f.data.begin(), f.data.begin() + 8));
    EXPECT_EQ(f.closes, 0u);
    // Frame 4: still a texture loading.
    step();
    EXPECT_EQ(state(), 1u);
    // Frame 5: all loaded: the stream is copied and the request closed; the
    // running flag is still 0, so nothing runs.
    load_all();
    kit::fill(kSet + TS_OFFSET, 16, kMarker);
    step();
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(f.closes, 1u);
    const uint32_t copy = u32(kSet + TS_COMMANDS);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(kit::bytes(copy, s.b.size()), s.b);
    EXPECT_EQ(st().heap.live[copy], (uint32_t)s.b.size());
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(f32(kSet + TS_OFFSET + 4 * i), 0.0f);
    EXPECT_EQ(u32(kSet + TS_VISIBLE), 1u);
    EXPECT_EQ(cursor(), 0u);
    EXPECT_TRUE(elements().empty());

    // Running: frame 6 places 5 and meets the wait.
    psp_write32(kSet + TS_RUNNING, 1);
    step();
    EXPECT_EQ(elements(), (std::vector<El>{{5, 1, 10, 20, 500}}));
    const uint32_t a = entry_object(1), b = entry_object(2);
    EXPECT_EQ(f32(a + TO_SCREEN), 10.0f);
    EXPECT_EQ(f32(a + TO_SCREEN + 4), 20.0f);
    EXPECT_EQ(f32(a + TO_TRANSLATE + 8), 0.5f);
    EXPECT_EQ(u32(a + TO_DRAW), 1u);
    // Translation from the position: 2 x (2*10 + 64 - 480) / 64.
    EXPECT_EQ(f32(a + TO_TRANSLATE), 2.0f * (20.0f + 64.0f - 480.0f) / 64.0f);
    EXPECT_EQ(f32(a + TO_TRANSLATE + 4), -(1.0f * (40.0f + 32.0f - 272.0f) / 32.0f));
    EXPECT_EQ(u32(kSet + TS_WAIT), 1u);
    // Frame 7: the wait only counts down; the placements still apply.
    psp_write_f32(a + TO_SCREEN, 0.0f);
    step();
    EXPECT_EQ(u32(kSet + TS_WAIT), 0u);
    EXPECT_EQ(f32(a + TO_SCREEN), 10.0f);
    EXPECT_EQ(elements().size(), 1u);
    // Frame 8: the rest runs to the end, which stops the stream.
    step();
    EXPECT_EQ(elements(), (std::vector<El>{{5, 1, 10, 20, 500}, {6, 2, -4, 8, 0}}));
    EXPECT_EQ(u32(kSet + TS_RUNNING), 0u);
    EXPECT_EQ(f32(b + TO_SCREEN), -4.0f);
    // Frame 9: the set offset moves every placement; nothing runs.
    kit::plant_f32(kSet + TS_OFFSET, {100.0f, 50.0f, 1000.0f});
    psp_write32(kSet + TS_VISIBLE, 7);
    step();
    EXPECT_EQ(f32(a + TO_SCREEN), 110.0f);
    EXPECT_EQ(f32(b + TO_SCREEN + 4), 58.0f);
    EXPECT_EQ(f32(a + TO_TRANSLATE + 8), 1.5f);
    EXPECT_EQ(u32(b + TO_DRAW), 7u);
    EXPECT_EQ(cursor(), (uint32_t)s.b.size() - 1);
}

TEST_F(SetStep, AnEmptyListWithLoadedTexturesReachesStateThreeInOneStep) {
    list(list_file({}, Stream().end()));
    step();
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(u32(kSet + TS_RUNNING), 0u);
    EXPECT_EQ(cursor(), 0u);
}

TEST_F(SetStep, StatesThatDoNothingAndFailures) {
    // Status other than 0 and 1: failed.
    File& f = list(list_file({{1, "a.pd"}}, Stream().end()), 0, 2);
    step();
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(f.closes, 0u);
    // States 4, 5, -1 and 6: nothing at all.
    for (uint32_t s : {4u, 5u, 0xFFFFFFFFu, 6u}) {
        SCOPED_TRACE(s);
        psp_write32(kSet + TS_STATE, s);
        kit::call_log().clear();
        step();
        EXPECT_TRUE(kit::call_log().empty());
        EXPECT_EQ(state(), s);
    }
}

TEST_F(SetStep, AFailedTextureRegistrationClosesTheRequestAndStaysInStateZero) {
    File& f = list(list_file({{1, "a.pd"}}, Stream().end()));
    st().heap.fail_heap = st().heap.heap_calls; // the entry's block
    step();
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(f.closes, 1u);
}

// The stream's offset and copy: an offset past the file's end or no block
// fails the set without copying; an offset at the very end copies nothing.
TEST_F(SetStep, CommandStreamOffsetAndCopyGuards) {
    struct Row {
        const char* what;
        int offset;
        bool fail_alloc;
        uint32_t want_state;
    };
    const Row rows[] = {
        {"offset past the end", 0x400, false, 4},
        {"no block for the copy", -1, true, 4},
        {"offset at the end", -2, false, 3},
        {"ordinary", -1, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(set_kit::setup());
        kit::plant_str(kName, "set.bin");
        std::vector<uint8_t> bytes = list_file({}, Stream().wait(1).end(), row.offset == -2 ? 0 : row.offset);
        if (row.offset == -2) {
            bytes[6] = (uint8_t)bytes.size();
            bytes[7] = (uint8_t)(bytes.size() >> 8);
        }
        File& f = list(bytes);
        if (row.fail_alloc) st().heap.fail_heap = st().heap.heap_calls;
        const auto memcpys = calls_of(kMemcpyNid).size();
        psp_write32(kSet + TS_VISIBLE, 0xABCD);
        step();
        EXPECT_EQ(state(), row.want_state);
        EXPECT_EQ(f.closes, 1u);
        const bool failed = row.want_state == 4;
        // The header's copy only, when the stream is refused.
        EXPECT_EQ(calls_of(kMemcpyNid).size() - memcpys, failed ? 1u : 2u);
        EXPECT_EQ(tex_refusals(TEX_REFUSE_STREAM), failed ? 1u : 0u);
        if (failed) {
            EXPECT_EQ(u32(kSet + TS_COMMANDS), 0u);
            EXPECT_EQ(u32(kSet + TS_VISIBLE), 0xABCDu);
            kit::call_log().clear();
            step();
            EXPECT_TRUE(kit::call_log().empty());
        } else {
            EXPECT_EQ(st().heap.live[u32(kSet + TS_COMMANDS)], row.offset == -2 ? 0u : 5u);
        }
    }
}

TEST_F(SetStep, WaitCountsLoopsAndRetiredPlacements) {
    // wait 3: three steps only count down, the fourth runs; wait 0 runs on
    // the very next step; the loop rewinds.
    const Stream s = Stream().place(1, 1, 1, 0, 0).wait(3).place(1, 2, 2, 0, 0).wait(0).place(2, 1, 3, 0, 0).end();
    list(list_file({{1, "a.pd"}, {2, "b.pd"}}, s));
    step();
    load_all();
    step();
    ASSERT_EQ(state(), 3u);
    psp_write32(kSet + TS_RUNNING, 1);
    psp_write32(kSet + TS_LOOP, 1);
    std::vector<std::vector<El>> frames;
    std::vector<uint32_t> waits;
    std::vector<size_t> freed;
    for (int i = 0; i < 8; ++i) {
        step();
        frames.push_back(elements());
        waits.push_back(u32(kSet + TS_WAIT));
        freed.push_back(st().heap.freed.size());
        EXPECT_TRUE(nodes(kSet + TS_RETIRED).empty()) << i;
    }
    const std::vector<El> one = {{1, 1, 1, 0, 0}};
    const std::vector<El> two = {{1, 2, 2, 0, 0}};
    const std::vector<El> both = {{1, 2, 2, 0, 0}, {2, 1, 3, 0, 0}};
    const std::vector<El> again = {{2, 1, 3, 0, 0}, {1, 1, 1, 0, 0}};
    EXPECT_EQ(frames, (std::vector<std::vector<El>>{one, one, one, one, two, both, again, again}))
        << "1-4: place, three waits; 5: replace; 6: last place, end, rewind; 7: from the start";
    EXPECT_EQ(waits, (std::vector<uint32_t>{3, 2, 1, 0, 0, 0, 3, 2}));
    // The replaced placement was retired and freed in the step that replaced it.
    EXPECT_EQ(freed[4], freed[3] + 1);
    EXPECT_EQ(cursor(), 60u);
    // Frame 7 ran the stream from the start: its first place replaced
    // placement 1 again (retired, freed).
    EXPECT_GT(freed[6], freed[5]);
}

// A placement whose texture id has no entry, or whose entry has no texture
// object, is skipped; the others are applied.
TEST_F(SetStep, PlacementsWithoutATextureObjectAreSkipped) {
    list(list_file({{1, "a.pd"}, {2, "b.pd"}}, Stream().end()));
    step();
    load_all();
    step();
    ASSERT_EQ(state(), 3u);
    const uint32_t a = entry_object(1);
    const auto b_before = kit::bytes(entry_object(2), 0x60);
    // Placements: id 9 has no entry; entry 2 loses its object; id 1 is kept.
    auto add = [&](uint16_t key, uint16_t index, float x) {
        const uint32_t p = alloc_block(false, EL_SIZE);
        kit::plant32(p, {0});
        kit::plant16(p + EL_KEY, {key, index});
        kit::plant_f32(p + EL_POS, {x, 0, 0});
        kit::call(TEX_LIST_ELEMENTS.append, {kSet + TS_ELEMENTS, p});
    };
    add(1, 9, 1.0f);
    add(2, 2, 2.0f);
    add(3, 1, 3.0f);
    uint32_t obj2 = 0;
    for (uint32_t n : nodes(kSet + TS_TABLE))
        if (psp_read16(n + TE_INDEX) == 2) {
            obj2 = u32(n + TE_OBJECT);
            psp_write32(n + TE_OBJECT, 0);
        }
    step();
    EXPECT_EQ(f32(a + TO_SCREEN), 3.0f);
    EXPECT_EQ(kit::bytes(obj2, 0x60), b_before);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_PLACEMENT), 2u);
}

// Two placements of one texture: the later one in the list wins; a record
// not yet loaded gets position, depth and visibility, no translation.
TEST_F(SetStep, ApplyOrderAndRecordsNotLoaded) {
    list(list_file({{1, "a.pd"}}, Stream().place(1, 1, 5, 6, 100).place(2, 1, 7, 8, 200).end()));
    step();
    load_all();
    step();
    const uint32_t a = entry_object(1);
    psp_write32(a + TO_STATE, TO_OPENED);
    kit::fill(a + TO_TRANSLATE, 8, kMarker);
    psp_write32(kSet + TS_RUNNING, 1);
    step();
    EXPECT_EQ(f32(a + TO_SCREEN), 7.0f);
    EXPECT_EQ(f32(a + TO_SCREEN + 4), 8.0f);
    EXPECT_EQ(f32(a + TO_TRANSLATE + 8), 0.2f);
    EXPECT_EQ(kit::bytes(a + TO_TRANSLATE, 8), std::vector<uint8_t>(8, kMarker));
    psp_write32(a + TO_STATE, TO_READY);
    step();
    EXPECT_NE(kit::bytes(a + TO_TRANSLATE, 8), std::vector<uint8_t>(8, kMarker));
}

// The pieces of the step run from the registers and frame they describe.
TEST_F(SetStep, PiecesResumeFromTheirFrames) {
    list(list_file({{1, "a.pd"}}, Stream().place(1, 1, 5, 6, 0).end()));
    step();
    load_all();
    step();
    psp_write32(kSet + TS_RUNNING, 1);
    step();
    // A retired placement left for the freeing loop.
    const uint32_t p = alloc_block(false, EL_SIZE);
    kit::plant32(p, {0});
    kit::call(TEX_LIST_ELEMENTS.append, {kSet + TS_RETIRED, p});
    const uint32_t a = entry_object(1);
    psp_write_f32(a + TO_SCREEN, 0.0f);
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 32;
    kit::plant32(kit::kStackTop - 32, {0x80, 0x81, 0x82, 0x83, 0});
    psp_cpu.gpr[PSP_S0] = kSet;
    psp_cpu.gpr[PSP_S1] = psp_cpu.gpr[PSP_A0] = kSet + TS_RETIRED;
    psp_cpu.gpr[PSP_S2] = p;
    psp_cpu.gpr[PSP_S3] = sys::globals::HEAP;
    kit::call(0xBF3C, {kSet + TS_RETIRED});
    EXPECT_TRUE(nodes(kSet + TS_RETIRED).empty());
    EXPECT_EQ(st().heap.live.count(p), 0u);
    EXPECT_EQ(f32(a + TO_SCREEN), 5.0f);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S2], 0x82u);
    // The placement loop's head inside its own frame.
    psp_write_f32(a + TO_SCREEN, 0.0f);
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 32;
    kit::plant32(kit::kStackTop - 32, {0x3F800000, 0x90, 0x91, 0x92, 0x93, 0});
    psp_cpu.gpr[PSP_S0] = kSet;
    psp_cpu.gpr[PSP_S1] = 2;
    psp_cpu.gpr[PSP_S3] = u32(kSet + TS_ELEMENTS);
    psp_cpu.fpr[20] = 1000.0f;
    kit::call(0xBCC8, {0, 1});
    EXPECT_EQ(f32(a + TO_SCREEN), 5.0f);
    EXPECT_EQ(psp_cpu.fpr[20], 1.0f);
    EXPECT_EQ(psp_cpu.gpr[PSP_S3], 0x93u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
}

// ---- the texture-set member ----------------------------------------------------------------------

constexpr uint32_t kMember = 0x08380000;
constexpr uint32_t kDtor = 0x000FFF00; // a recording deleting destructor, at no entry of the game
constexpr uint32_t kOtherClass = 0x0001F100;

struct SetMember : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(set_kit::setup());
        kit::plant32(TS_CLASS + 8, {0, 0xB6A4});
        kit::fill(kMember, 32, kMarker);
        kit::call(0xBFA0, {kMember});
    }
    // A node holding a fresh set (or none), appended to the member's list.
    uint32_t add(bool with_set = true) {
        const uint32_t node = alloc_block(false, 12);
        uint32_t set = 0;
        if (with_set) {
            set = alloc_block(false, 160);
            kit::call(0xB544, {set});
        }
        kit::plant32(node, {0, 0, set});
        kit::call(TEX_LIST_ENTRIES.append, {kMember + TM_LIST, node});
        return node;
    }
};

TEST_F(SetMember, ConstructDeleteAndInit) {
    std::vector<uint8_t> want(32, kMarker);
    std::memset(want.data(), 0, 16);
    const uint32_t vt = TM_CLASS;
    std::memcpy(&want[28], &vt, 4);
    EXPECT_EQ(kit::bytes(kMember, 32), want);
    EXPECT_EQ(kit::reg(PSP_V0), kMember);
    // Delete with flags 2 only rewrites the class; the list stays.
    add();
    const auto list = kit::bytes(kMember, 16);
    psp_write32(kMember + TM_VTABLE, 0);
    kit::call(0xBFC4, {kMember, 2});
    EXPECT_EQ(u32(kMember + TM_VTABLE), 0x000F6C08u);
    EXPECT_EQ(kit::bytes(kMember, 16), list);
    EXPECT_TRUE(st().heap.freed.empty());
    kit::call(0xBFC4, {0, 1});
    EXPECT_TRUE(st().heap.freed.empty());
    // Init: an arena only for an id other than 0xFFFF, once per call.
    for (uint32_t id : {0xFFFFu, 0x10FFFFu, 0x300u}) {
        SCOPED_TRACE(id);
        const size_t pools = calls_of(sys::HEAP_CREATE_POOL_ARENA).size();
        psp_write32(kMember + TM_ON, 9);
        psp_write32(kMember + TM_WORD, 9);
        kit::call(0xC000, {kMember, id, 0x2000});
        EXPECT_EQ(psp_read16(kMember + TM_ARENA), id & 0xFFFF);
        EXPECT_EQ(u32(kMember + TM_ON), 1u);
        EXPECT_EQ(u32(kMember + TM_WORD), 0u);
        const bool made = (id & 0xFFFF) != 0xFFFF;
        ASSERT_EQ(calls_of(sys::HEAP_CREATE_POOL_ARENA).size(), pools + (made ? 1 : 0));
        if (made) {
            const kit::FakeCall& c = calls_of(sys::HEAP_CREATE_POOL_ARENA).back();
            EXPECT_EQ(c.args[0], sys::globals::HEAP);
            EXPECT_EQ(c.args[1], 0x300u);
            EXPECT_EQ(c.args[2], 0x2000u);
        }
    }
}

TEST_F(SetMember, ClearReleasesAndDestroysEverySetInListOrder) {
    kit::call(0xC0DC, {kMember}); // empty: nothing
    EXPECT_TRUE(st().heap.freed.empty());
    // Sets of a class whose destructor records its calls, one with an
    // adjusted this.
    kit::plant32(kOtherClass + 8, {0xFFFC, kDtor});
    std::vector<std::pair<uint32_t, uint32_t>> dtor;
    kit::fake(kDtor, 0, [&] { dtor.push_back({psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]}); });
    const uint32_t n[3] = {add(), add(), add()};
    uint32_t sets[3];
    for (int i = 0; i < 3; ++i) {
        sets[i] = u32(n[i] + TSN_SET);
        psp_write32(sets[i] + TS_VTABLE, kOtherClass);
    }
    // Give the second set a texture-table entry so its release is seen.
    const uint32_t e = alloc_block(false, TE_SIZE);
    kit::plant32(e, {0, 0, 0, 0});
    kit::call(TEX_LIST_ENTRIES.append, {sets[1] + TS_TABLE, e});
    const auto before = kit::preserved();
    kit::call(0xC0DC, {kMember});
    EXPECT_EQ(dtor, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {sets[0] - 4, 3}, {sets[1] - 4, 3}, {sets[2] - 4, 3}}));
    EXPECT_EQ(kit::bytes(kMember, 16), std::vector<uint8_t>(16, 0));
    for (uint32_t node : n) EXPECT_EQ(st().heap.live.count(node), 0u);
    EXPECT_EQ(st().heap.live.count(e), 0u); // released before the destructor
    auto after = kit::preserved();
    after.gpr[11] = before.gpr[11];
    EXPECT_TRUE(after == before);
}

TEST_F(SetMember, RemoveWithTheSetsOwnDestructorFreesTheSet) {
    const uint32_t a = add(), b = add();
    const uint32_t set = u32(a + TSN_SET);
    kit::call(0xC054, {kMember, a});
    EXPECT_EQ(st().heap.live.count(set), 0u);
    EXPECT_EQ(st().heap.live.count(a), 0u);
    EXPECT_EQ(u32(kMember + LIST_HEAD), b);
    EXPECT_EQ(u32(kMember + 12), 1u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_NO_SET), 0u);
}

// A node without a set is unlinked and freed with no release through 0.
TEST_F(SetMember, RemoveOfANodeWithoutASet) {
    const uint32_t a = add(false), b = add();
    kit::call_log().clear();
    kit::call(0xC054, {kMember, a});
    EXPECT_EQ(tex_refusals(TEX_REFUSE_NO_SET), 1u);
    EXPECT_EQ(st().heap.live.count(a), 0u);
    EXPECT_EQ(u32(kMember + LIST_HEAD), b);
    // Clear still empties a list that holds such a node.
    add(false);
    kit::call(0xC0DC, {kMember});
    EXPECT_EQ(kit::bytes(kMember, 16), std::vector<uint8_t>(16, 0));
}

TEST_F(SetMember, PendingByState) {
    const uint32_t n = add();
    const uint32_t set = u32(n + TSN_SET);
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 5u}) {
        psp_write32(set + TS_STATE, s);
        EXPECT_EQ(kit::call(0xC2B8, {0xDEAD, n}), s == 3 ? 0u : 1u) << s;
    }
}

// The clear loop's head and epilogue run from the frame.
TEST_F(SetMember, ClearLoopResumesFromItsFrame) {
    const uint32_t n = add();
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
    kit::plant32(kit::kStackTop - 16, {0x55, 0});
    psp_cpu.gpr[PSP_S0] = kMember;
    kit::call(0xC0FC, {0, n});
    EXPECT_EQ(u32(kMember + LIST_HEAD), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x55u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
}

} // namespace
