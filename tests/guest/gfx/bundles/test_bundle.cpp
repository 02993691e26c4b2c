// The bundle's construction, destruction, load operations, load-step
// states, slot binding and animation lookups.
#include "bundles_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/menus/screen8/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace bundles_kit;

using BundleOps = Fixture;

TEST_F(BundleOps, ConstructionSetsTheStepGlobalsTheCueHookAndEmptyFields) {
    // A value other than 32 is stored first, so the check below proves that construction writes
    // the global.
    psp_write32(BD_STEP_AMOUNT, 7);
    const uint32_t b = construct();
    EXPECT_EQ(b, kBundle);
    EXPECT_EQ(psp_read32(BD_STEP_AMOUNT), 32u);
    // As floats these two words are 32.0 and 1.0.
    EXPECT_EQ(psp_read32(BD_STEP_SCALE), 0x42000000u);
    EXPECT_EQ(psp_read32(BD_STEP_FACTOR), 0x3F800000u);
    EXPECT_EQ(psp_read32(BD_CUE_HOOK), menus_screen8::PLAY_SOUND_CUE);
    EXPECT_EQ(psp_read32(b + GB_FILTER), 0u);
    for (uint32_t off = GB_LIST; off <= GB_DESC; off += 4) EXPECT_EQ(psp_read32(b + off), 0u) << off;
    EXPECT_EQ(psp_read32(b + GB_ELEMENTS) | psp_read32(b + GB_INDEX), 0u);
    for (uint32_t s = 0; s < 512; ++s) ASSERT_EQ(slot_key(b, s) | slot_count(b, s), 0u);
    EXPECT_EQ(psp_read8(b + GB_UPLOAD), 0u);
    // Fields no step names keep the memory's content.
    EXPECT_EQ(psp_read32(b + 0), 0xCDCDCDCDu);
    // Construction leaves the state word alone. A load operation sets it to 0, so its value means
    // nothing before one has run.
    EXPECT_EQ(psp_read32(b + GB_STATE), 0xCDCDCDCDu);
    // A bundle without a package releases nothing.
    kit::call(0x000644FC, {b});
    EXPECT_TRUE(st().cache_releases.empty());
}

TEST_F(BundleOps, DestroyUnlinksTheObjectsAndFreesOnlyWithBitZero) {
    // The two values differ in bit 0 alone, which decides whether the memory is freed.
    for (uint32_t flags : {2u, 3u}) {
        SCOPED_TRACE(flags);
        // Each round starts from a fresh fixture, since the checks below expect exactly one
        // recorded call.
        setup();
        // The bundle comes from the heap here, so the number of live blocks shows the outcome: one
        // is left with flags 2, none with flags 3.
        const uint32_t b = heap_take(GB_SIZE, BD_ARENA_BUNDLES);
        construct(b);
        kit::call(0x00063A98, {b, flags});
        ASSERT_EQ(calls(gfx_display::DESTROY_BUNDLE_LEVEL).size(), 1u);
        EXPECT_EQ(calls(gfx_display::DESTROY_BUNDLE_LEVEL)[0].args[0], b);
        EXPECT_EQ(calls(gfx_display::DESTROY_BUNDLE_LEVEL)[0].args[1], 0u);
        EXPECT_EQ(live_blocks(), flags == 3 ? 0u : 1u);
    }
    // A null bundle is accepted and ignored, even with the free bit set. The call count stays at
    // the one from the last round.
    kit::call(0x00063A98, {0, 3});
    EXPECT_EQ(calls(gfx_display::DESTROY_BUNDLE_LEVEL).size(), 1u);
}

// The five load operations: opener, file manager operation, arguments and
// the fields they leave.
TEST_F(BundleOps, TheLoadOperationsOpenThroughTheirOwnFileManagerCall) {
    struct Case {
        uint32_t op;
        bool member;
        uint32_t fm_call;
        uint32_t kind; // word the new request got
        uint32_t req, block, arena;
    };
    // The in-place operations pass 0xFFFF as block arena yet expect 0x400, the request's arena, in
    // the bundle. The other rows expect the block arena cut to 16 bits: 0x28001 becomes 0x8001.
    const Case cases[] = {
        {0x00063AEC, false, files_manager::OPEN_PLAIN, 0, 0x10400, 0x8001, 0x8001},
        {0x00063F74, false, files_manager::OPEN_PLAIN_IN_PLACE, 0, 0x400, 0xFFFF, 0x400},
        {0x00063BF0, true, files_manager::OPEN_PLAIN_MEMBER, 0, 0x400, 0x28001, 0x8001},
        {0x00063E34, true, files_manager::OPEN_MEMBER_SECOND_FORM, 2, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x00064078, true, files_manager::OPEN_PLAIN_MEMBER_IN_PLACE, 0, 0x400, 0xFFFF, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        setup();
        const uint32_t b = construct();
        // The upload flag is set beforehand, so the check at the end of the loop proves that the
        // load clears it.
        psp_write8(b + GB_UPLOAD, 1);
        const uint32_t name = str("pkg/p.pkg");
        const uint32_t archive = 0xA4C41FE0;
        // Member operations take the archive key before the name, which moves the later arguments
        // up by one. The file manager gets the two the other way round, name first.
        const uint32_t d = c.member ? kit::call(c.op, {b, archive, name, 0x30007, c.req, c.block})
                                    : kit::call(c.op, {b, name, 0x30007, c.req, c.block});
        ASSERT_EQ(calls(c.fm_call).size(), 1u);
        const kit::FakeCall& fc = calls(c.fm_call)[0];
        EXPECT_EQ(fc.args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(fc.args[1], name);
        if (c.member) {
            EXPECT_EQ(fc.args[2], archive);
            EXPECT_EQ(fc.args[3], c.req & 0xFFFF);
            EXPECT_EQ(request(name_hash("pkg/p.pkg"))->parent, archive);
        } else {
            EXPECT_EQ(fc.args[2], c.req & 0xFFFF);
        }
        if (c.fm_call == files_manager::OPEN_MEMBER_SECOND_FORM) {
            EXPECT_EQ(fc.args[4], 0u); // mode 0
        }
        EXPECT_EQ(request(name_hash("pkg/p.pkg"))->kind, c.kind);
        EXPECT_TRUE(request(name_hash("pkg/p.pkg"))->detached);
        EXPECT_EQ(psp_read32(b + GB_KEY), name_hash("pkg/p.pkg"));
        EXPECT_EQ(psp_read16(b + GB_REQ_ARENA), c.req & 0xFFFF);
        EXPECT_EQ(psp_read16(b + GB_BLOCK_ARENA), c.arena);
        EXPECT_EQ(psp_read16(b + GB_ARENA), c.arena);
        EXPECT_EQ(d, desc(b));
        // An arena of 0xFFFF stands for the current arena when the descriptor's block is
        // allocated, while the bundle's field keeps 0xFFFF itself.
        EXPECT_EQ(st().blocks.at(d).arena, c.arena == 0xFFFF ? current_arena() : c.arena);
        EXPECT_EQ(st().blocks.at(d).size, 0x28u);
        EXPECT_EQ(calls(sys::HEAP_ALLOC_IN)[0].args[2], 4u);
        EXPECT_EQ(psp_read32(b + GB_STATE), 0u);
        // The depth was passed as 0x30007, and its low 16 bits are stored.
        EXPECT_EQ(psp_read32(b + GB_DEPTH), 7u);
        EXPECT_EQ(psp_read8(b + GB_UPLOAD), 0u);
    }
}

// A member load with archive key 0 is a plain load of the name as a path
// in the current arenas.
TEST_F(BundleOps, AMemberLoadWithoutArchiveIsAPlainLoad) {
    // All three operations end in the same plain open. The arenas passed, 0x400 and 0x8001, are
    // dropped: both the open and the bundle get 0xFFFF.
    for (uint32_t op : {0x00063BF0u, 0x00063E34u, 0x00064078u}) {
        SCOPED_TRACE(op);
        setup();
        const uint32_t b = construct();
        const uint32_t name = str("pkg/q.pkg");
        kit::call(op, {b, 0, name, 3, 0x400, 0x8001});
        ASSERT_EQ(calls(files_manager::OPEN_PLAIN).size(), 1u);
        EXPECT_EQ(calls(files_manager::OPEN_PLAIN)[0].args[1], name);
        EXPECT_EQ(calls(files_manager::OPEN_PLAIN)[0].args[2], 0xFFFFu);
        EXPECT_EQ(psp_read16(b + GB_ARENA), 0xFFFFu);
        EXPECT_EQ(psp_read32(b + GB_DEPTH), 3u);
    }
}

// Two bundles opening one package share its request.
TEST_F(BundleOps, TwoBundlesShareOneRequest) {
    const uint32_t a = construct(kBundle), b = construct(kBundle + GB_SIZE);
    kit::call(0x00063AEC, {a, str("pkg/s.pkg"), 0, 0x400, 0xFFFF});
    kit::call(0x00063AEC, {b, str("pkg/s.pkg"), 0, 0x400, 0xFFFF});
    EXPECT_EQ(psp_read32(a + GB_KEY), psp_read32(b + GB_KEY));
    // The second open finds the request of the first and raises its open count instead of adding
    // another entry.
    EXPECT_EQ(request(psp_read32(a + GB_KEY))->opens, 2u);
    EXPECT_EQ(st().requests.size(), 1u);
}

TEST_F(BundleOps, TheLoadStepKeepsOutOfRangeStatesAndHonoursTheHoldBit) {
    Package pkg;
    pkg.elements.assign(60, Element{});
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    st().files["pkg/h.pkg"] = pkg.archive_bytes(graphics(1));
    const uint32_t b = construct();
    kit::call(0x00063AEC, {b, str("pkg/h.pkg"), 0, 0x400, 0xFFFF});
    // State 3 lies outside the states the step handles: it returns 0 and leaves the word as it is.
    // The same holds for 0xFFFFFFFF below.
    psp_write32(b + GB_STATE, 3);
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(psp_read32(b + GB_STATE), 3u);
    psp_write32(b + GB_STATE, 0xFFFFFFFFu);
    EXPECT_EQ(load_step(b), 0u);
    // The state goes back to opening, because the step would otherwise keep refusing the invalid
    // value and never get on with the load.
    psp_write32(b + GB_STATE, GB_OPENING);
    fm_frame();
    psp_write8(shell::globals::HOLD_FLAGS, 0x02); // opening is not held
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(state(b), 1u);
    // The hold bit is still set and the state is now 1, so this step returns without handling
    // more, and the count must stay the same.
    const uint32_t handled = psp_read32(b + GB_HANDLED);
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(psp_read32(b + GB_HANDLED), handled);
    // 0xFD sets all bits but bit 1, so the load goes on and finishes.
    psp_write8(shell::globals::HOLD_FLAGS, 0xFD); // only bit 1 holds
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(psp_read32(b + GB_FINISHED), 1u);
    // Upload flag 0x100: only the low 8 bits count.
    EXPECT_EQ(load_step(b, 0x100), 1u);
    EXPECT_EQ(psp_read8(b + GB_UPLOAD), 0u);
    EXPECT_TRUE(st().uploads.empty());
    // Nothing was uploaded, so the release has no upload to free, but it must still give back the
    // references taken during the load.
    kit::call(0x000644FC, {b});
    EXPECT_TRUE(st().free_uploads.empty());
    EXPECT_EQ(live_refs(), 0);
}

// Binding: the second key stays, the count is 2, a release gives the key
// back twice; a slot outside 0..511 is refused, 511 is the last that binds.
TEST_F(BundleOps, BindingASlotCountsEachReference) {
    const uint32_t b = construct();
    kit::call(0x00063AEC, {b, str("pkg/none.pkg"), 0, 0x400, 0xFFFF});
    // Slot 0x10003 is cut to 16 bits and binds slot 3, so the next call is a second binding of the
    // same slot.
    kit::call(0x0006455C, {b, 0x10003, 0x111});
    // Only slot word 3 (+0x18 + 4 x 3) and count 3 (+0x818 + 2 x 3) change.
    const kit::Untouched u(b, GB_SIZE, {{0, GB_SIZE}});
    kit::call(0x0006455C, {b, 3, 0x222});
    EXPECT_TRUE(u.only({{0x24, 4}, {0x81E, 2}}));
    kit::call(0x0006455C, {b, 511, 0x333});
    EXPECT_EQ(slot_key(b, 3), 0x222u);
    EXPECT_EQ(slot_count(b, 3), 2u);
    EXPECT_EQ(slot_count(b, 511), 1u);
    // A snapshot of the fields from GB_CURSOR on, compared after the two refused bindings to catch
    // a write past the slot tables.
    const std::vector<uint8_t> after = kit::bytes(b + GB_CURSOR, 0x48);
    const uint32_t before = bd_refusals(BD_REFUSE_SLOT);
    kit::call(0x0006455C, {b, 512, 0x444});
    // Taken as a signed halfword, 0xFFFF is -1. Its count would fall at +0x816, inside the key of
    // slot 511, which is why that key is checked again below.
    kit::call(0x0006455C, {b, 0xFFFF, 0x444});
    EXPECT_EQ(bd_refusals(BD_REFUSE_SLOT), before + 2);
    EXPECT_EQ(kit::bytes(b + GB_CURSOR, 0x48), after);
    EXPECT_EQ(psp_read32(b + GB_FILTER), 0u);
    EXPECT_EQ(slot_key(b, 511), 0x333u);
    // The key of a slot 512 would fall at +0x18 + 4 x 512 = +0x818, on top of counts 0 and 1, so
    // both must still be 0.
    EXPECT_EQ(slot_count(b, 0) | slot_count(b, 1), 0u);
    // The cache's reference counts are set by hand to match the bindings: two for slot 3 and one
    // for slot 511.
    st().refs[0x222] = 2;
    st().refs[0x333] = 1;
    kit::call(0x000644FC, {b});
    // Slots are released in rising order, each key as often as its count says. The key 0x111 was
    // replaced by the second binding, so 0x222 is given back for both.
    EXPECT_EQ(st().cache_releases, (std::vector<uint32_t>{0x222, 0x222, 0x333}));
}

// Animation lookups of a loaded package: names folded at parse, the lower
// index of two equal names, case-sensitive comparison, the length.
TEST_F(BundleOps, AnimationsAreFoundByTheirFoldedNames) {
    Package pkg;
    Element e1, e2;
    e1.end = 20;
    e2.end = 35;
    pkg.elements = {e1, e2};
    // "idle" and "IDLE" fold to the same name, so the lower index must win. The last animation has
    // an empty name and no elements.
    pkg.animations = {{"Title_Win", 1, 1, {0, 1, -1}}, {"idle", 1, 1, {0, -1}}, {"IDLE", 1, 1, {1, -1}}, {"", 1, 1, {-1}}};
    st().files["pkg/n.pkg"] = pkg.archive_bytes(graphics(1));
    const uint32_t b = construct();
    kit::call(0x00063AEC, {b, str("pkg/n.pkg"), 0, 0x400, 0xFFFF});
    fm_frame();
    load_step(b);
    struct Case {
        const char* name;
        uint32_t index;
    };
    // Folding applies to the stored names, not to the name searched for: "title_win" is found and
    // "Title_Win" is not. An empty name is compared like the others and matches index 3.
    for (const Case& c : {Case{"title_win", 0}, Case{"Title_Win", 0xFFFFFFFF}, Case{"idle", 1},
                          Case{"IDLE", 0xFFFFFFFF}, Case{"", 3}, Case{"walk", 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::call(0x00064434, {b, str(c.name)}), c.index);
    }
    // Animation 0 holds both elements, with ends 20 and 35. The larger one gives 32 * (35 - 1).
    EXPECT_EQ(kit::call(0x000644DC, {b, 0}), 32u * 34);
    EXPECT_EQ(kit::call(0x000644DC, {b, 3}), 0u);
    EXPECT_EQ(kit::call(0x000643B8, {b}), desc(b));
    // A package of 0 animations compares nothing.
    psp_write32(desc(b) + PD_ANIMS, 0);
    // The names are still in memory, so the failed search shows that the count alone bounds it.
    EXPECT_EQ(kit::call(0x00064434, {b, str("title_win")}), 0xFFFFFFFFu);
}

} // namespace
