// Texture sets: construction, readiness, the load request, the parse of
// the texture table through the registry, the draw of the elements, clear
// and the destructor, and the refused allocations and missing entries.
#include "set_kit.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/matrix/exports.h"

using namespace set_kit;

namespace {

// Calls the texture set's guest routines by address on the set at kSet, then checks guest memory,
// return values and what the fake heap, file manager and display list recorded. The usual path is
// table, then parse, which gives each table entry a handle and object from the shared registry,
// then load_stream and run, which turn placements into elements naming entries by index. Drawing
// needs state 3 as well. Clearing through 0xB594 undoes all of it, and an empty live map in the
// fake heap shows that nothing was left behind.
struct TextureSet : ::testing::Test {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(set_kit::setup()); }
};

TEST_F(TextureSet, ConstructionAndReadinessByState) {
    EXPECT_EQ(u32(kSet + TS_VTABLE), 0x000F6BF8u);
    for (uint32_t off = 0; off < 48; off += 4) EXPECT_EQ(u32(kSet + off), 0u);
    EXPECT_EQ(u32(kSet + TS_COMMANDS), 0u);
    EXPECT_EQ(u32(kSet + TS_STATE), 5u);
    // Still the marker pattern, so construction leaves the cursor unwritten and nothing may rely
    // on it before it is set.
    EXPECT_EQ(u32(kSet + TS_CURSOR), 0xA5A5A5A5u);
    for (uint32_t s = 0; s < 7; ++s) {
        psp_write32(kSet + TS_STATE, s);
        // The answer is inverted: 0 means ready, and of states 0 to 6 only 3 gives it.
        EXPECT_EQ(kit::call(0xB788, {kSet}), s == 3 ? 0u : 1u) << s;
    }
}

TEST_F(TextureSet, LoadRequestOpensTheFormattedName) {
    kit::plant_str(kData, "set1.bin");
    // Loop and running start at 1 so that the zeros checked at the end prove the request resets
    // them.
    psp_write32(kSet + TS_LOOP, 1);
    psp_write32(kSet + TS_RUNNING, 1);
    const kit::Preserved regs = kit::preserved();
    EXPECT_EQ(kit::call(0xB700, {kSet, kData, 0x55, kPrefix}), 1u);
    EXPECT_TRUE(regs == kit::preserved());
    ASSERT_EQ(calls_of(files_manager::OPEN_MEMBER).size(), 1u);
    const kit::FakeCall& open = calls_of(files_manager::OPEN_MEMBER)[0];
    EXPECT_EQ(kit::str(open.args[1]), "tex/set1.bin");
    EXPECT_EQ(open.args[2], 0x55u);
    EXPECT_EQ(open.args[3], 0xFFFFu);
    EXPECT_EQ(open.args[4], 0u);
    const kit::FakeCall& fmt = calls_of(crt::SNPRINTF)[0];
    EXPECT_EQ(fmt.args[1], 256u);
    EXPECT_EQ(fmt.args[2], 0x000E6508u); // the format text of the module data
    // The key is the hash of the full formatted name, prefix included; hashing "set1.bin" alone
    // would not match. The fake open answers this same hash.
    EXPECT_EQ(u32(kSet + TS_KEY), name_hash("tex/set1.bin"));
    EXPECT_EQ(u32(kSet + TS_PREFIX), kPrefix);
    EXPECT_EQ(u32(kSet + TS_PARAM), 0x55u);
    EXPECT_EQ(u32(kSet + TS_STATE), 0u);
    EXPECT_EQ(u32(kSet + TS_RUNNING), 0u);
    EXPECT_EQ(u32(kSet + TS_LOOP), 0u);
}

TEST_F(TextureSet, ParseRequestsEveryTextureAndSharesOneFile) {
    // Indices 1 and 0x1234 name the same file on purpose: three entries and three handles must
    // come out of only two opens.
    table({{1, "a.pd"}, {7, "b.pd"}, {0x1234, "a.pd"}});
    EXPECT_EQ(parse(), 1u);
    const std::vector<uint32_t> e = nodes(kSet + TS_TABLE);
    ASSERT_EQ(e.size(), 3u);
    const uint16_t index[3] = {1, 7, 0x1234};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(psp_read16(e[i] + TE_INDEX), index[i]);
        EXPECT_EQ(psp_read16(e[i] + 6), 0u);
        // Handles count up from 1 in a fresh registry, so the repeated name gets its own handle 3
        // instead of reusing 1. Zero is left to mean no handle.
        EXPECT_EQ(u32(e[i] + TE_HANDLE), i + 1);
        EXPECT_EQ(u32(e[i] + TE_OBJECT), kit::call(0xB384, {TEX_REGISTRY, i + 1}));
        EXPECT_NE(u32(e[i] + TE_OBJECT), 0u);
    }
    EXPECT_EQ(kit::str(calls_of(files_manager::OPEN_MEMBER)[0].args[1]), "tex/a.pd");
    EXPECT_EQ(calls_of(files_manager::OPEN_MEMBER).size(), 2u); // a.pd once, b.pd once
    EXPECT_EQ(calls_of(files_manager::OPEN_MEMBER)[0].args[2], 0x44u);
    EXPECT_EQ(u32(u32(e[2] + TE_OBJECT) + TO_STATE), 3u);
    // Count 0: nothing.
    kit::call(0xB594, {kSet});
    // The set was cleared just before, so the three earlier entries cannot hide what a parse of an
    // empty table does.
    table({});
    EXPECT_EQ(parse(), 1u);
    EXPECT_TRUE(nodes(kSet + TS_TABLE).empty());
}

TEST_F(TextureSet, ClearReleasesEveryHandleAndBlock) {
    kit::call(0xB594, {kSet}); // a fresh set: nothing
    EXPECT_TRUE(st().heap.freed.empty());
    table({{1, "a.pd"}, {2, "b.pd"}});
    ASSERT_EQ(parse(), 1u);
    // Id 5 is placed twice, so its first element moves to the retired list: two live elements and
    // one retired. The clear then has something to release in every list.
    load_stream(Stream().place(5, 1, 0, 0, 0).place(6, 2, 0, 0, 0).place(5, 2, 0, 0, 0).end());
    run();
    ASSERT_EQ(elements().size(), 2u);
    ASSERT_EQ(elements(kSet + TS_RETIRED).size(), 1u);
    // With no image data planted the registry answers 1 here, while the draw test plants both
    // images and gets 0. The clear must bring it back to 0.
    EXPECT_EQ(kit::call(0xB2F0, {TEX_REGISTRY}), 1u);
    kit::call(0xB594, {kSet});
    EXPECT_TRUE(nodes(kSet + TS_TABLE).empty());
    EXPECT_TRUE(nodes(kSet + TS_ELEMENTS).empty());
    EXPECT_TRUE(nodes(kSet + TS_RETIRED).empty());
    EXPECT_EQ(u32(kSet + TS_COMMANDS), 0u);
    EXPECT_EQ(u32(TEX_REGISTRY + REG_HANDLES + 12), 0u);
    EXPECT_EQ(kit::call(0xB2F0, {TEX_REGISTRY}), 0u);
    // Covers both arenas, including the command buffer whose pointer was zeroed. A block freed
    // twice would already have failed inside the fake heap.
    EXPECT_TRUE(st().heap.live.empty());
}

TEST_F(TextureSet, DestructorClearsAndFreesOnlyWithBitZero) {
    const uint32_t set = alloc_block(false, 160);
    // The block arrives filled with 0xCC, so it must be constructed before the destructor can walk
    // its lists.
    kit::call(0xB544, {set});
    const uint32_t buf = alloc_block(false, 16);
    psp_write32(set + TS_COMMANDS, buf);
    // Wiped so that the check after the call shows the destructor writing the vtable back.
    psp_write32(set + TS_VTABLE, 0);
    // Flag 2 has bit 0 clear: the command buffer goes, but the set's own block stays allocated and
    // can be destroyed again below.
    kit::call(0xB6A4, {set, 2});
    EXPECT_EQ(u32(set + TS_VTABLE), 0x000F6BF8u);
    EXPECT_EQ(st().heap.freed, std::vector<uint32_t>{buf});
    // The set is cleared first (its new command buffer freed), then freed.
    const uint32_t buf2 = alloc_block(false, 16);
    psp_write32(set + TS_COMMANDS, buf2);
    kit::call(0xB6A4, {set, 3});
    EXPECT_EQ(st().heap.freed, (std::vector<uint32_t>{buf, buf2, set}));
    // A null set is accepted even with bit 0 set, and nothing more is freed.
    kit::call(0xB6A4, {0, 3});
    EXPECT_EQ(st().heap.freed.size(), 3u);
}

TEST_F(TextureSet, DrawShowsEveryElementInListOrderOnlyWhenLoaded) {
    // Each object drawn shows as its first strip, at its vertices.
    auto drawn_objects = [] {
        std::vector<uint32_t> out;
        const std::vector<Rec> strips = log_of(gfx_matrix::DRAW);
        // One object draws four strips, so eight strips yield two objects, taken from strips 0 and
        // 4. Subtracting TO_VERTICES from the vertex address gives back the object's address. The
        // log is emptied on each read, so every check sees only the draws since the previous one.
        for (size_t i = 0; i < strips.size(); i += 4) out.push_back(strips[i].args[4] - TO_VERTICES);
        st().log.clear();
        return out;
    };
    file("tex/a.pd", image_file(3, 2, 2, 0, 16));
    file("tex/b.pd", image_file(2, 2, 2, 0, 8));
    table({{1, "a.pd"}, {2, "b.pd"}});
    ASSERT_EQ(parse(), 1u);
    ASSERT_EQ(kit::call(0xB2F0, {TEX_REGISTRY}), 0u);
    for (uint16_t i : {1, 2}) psp_write32(entry_object(i) + TO_DRAW, 1);
    kit::call(0xB798, {kSet});
    psp_write32(kSet + TS_STATE, 3);
    kit::call(0xB798, {kSet}); // no elements
    // One check covers both draws above, since the log is emptied only when read.
    EXPECT_TRUE(drawn_objects().empty());
    // Ids 9, 3, 4 are out of order to tell list order from id order: the draw must give textures
    // 2, 1, 2, where sorting by id would give 1, 2, 2.
    load_stream(Stream().place(9, 2, 0, 0, 0).place(3, 1, 0, 0, 0).place(4, 2, 0, 0, 0).end());
    run();
    // The elements now exist, so drawing nothing here can only come from the state.
    psp_write32(kSet + TS_STATE, 2);
    kit::call(0xB798, {kSet});
    EXPECT_TRUE(drawn_objects().empty());
    psp_write32(kSet + TS_STATE, 3);
    const kit::Preserved regs = kit::preserved();
    kit::call(0xB798, {kSet});
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_EQ(drawn_objects(), (std::vector<uint32_t>{entry_object(2), entry_object(1), entry_object(2)}));
    // An element whose index has no entry is skipped, the rest still drawn.
    psp_write16(nodes(kSet + TS_ELEMENTS)[1] + EL_INDEX, 77);
    kit::call(0xB798, {kSet});
    EXPECT_EQ(drawn_objects(), (std::vector<uint32_t>{entry_object(2), entry_object(2)}));
    // The count is exactly 1, so the earlier complete draws refused nothing.
    EXPECT_EQ(tex_refusals(TEX_REFUSE_ENTRY), 1u);
}

TEST_F(TextureSet, ParseStopsAtARequestWithoutHandle) {
    table({{1, "a.pd"}, {2, "b.pd"}, {3, "c.pd"}});
    // Calls count from 0: 0 to 3 serve a.pd, 4 is b.pd's entry and 5 its handle. An allocation
    // added before the parse would shift which one fails.
    st().heap.fail_heap = 5; // entry, handle, object, record; entry, then the second handle
    EXPECT_EQ(parse(), 0u);
    const std::vector<uint32_t> e = nodes(kSet + TS_TABLE);
    // The entry is linked before its handle is requested, so b.pd stays in the table with handle
    // and object 0, and c.pd is never reached.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(u32(e[1] + TE_HANDLE), 0u);
    EXPECT_EQ(u32(e[1] + TE_OBJECT), 0u);
    EXPECT_EQ(u32(TEX_REGISTRY + REG_HANDLES + 12), 1u);
    // Clear still releases the handle it has; the one without is refused quietly.
    kit::call(0xB594, {kSet});
    EXPECT_TRUE(st().heap.live.empty());
}

TEST_F(TextureSet, ParseFailsWhenAnEntryCannotBeAllocated) {
    table({{1, "a.pd"}, {2, "b.pd"}});
    st().heap.fail_heap = 4; // entry, handle, object, record; then the second entry
    EXPECT_EQ(parse(), 0u);
    // Unlike a failed handle, a failed entry leaves nothing in the table; only a.pd's remains. It
    // is counted under the same refusal as a draw that finds no entry.
    EXPECT_EQ(nodes(kSet + TS_TABLE).size(), 1u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_ENTRY), 1u);
    kit::call(0xB594, {kSet});
    EXPECT_TRUE(st().heap.live.empty());
}

} // namespace
