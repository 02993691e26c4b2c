// A graphics bundle loading a synthetic package over several frames: the
// archive with its directory, stored and zlib-packed member frames, element,
// attribute and colour records and the header and list tables, read through
// scripted file requests with the 50-record budget and a member filter; and
// the balance of file-cache references and heap blocks after a release, in
// every load state.
#include "bundles_kit.h"

namespace {

using namespace bundles_kit;

struct BundleLoad : Fixture {
    Package pkg;
    uint32_t b = 0;

    // 120 textured records over members 2..11 between records of the other
    // kinds, one with three attributes.
    void make_package() {
        for (int i = 0; i < 120; ++i) {
            Element e;
            e.arg = (int16_t)(2 + i % 10);
            e.id = (int16_t)i;
            pkg.elements.push_back(e);
            if (i % 40 == 0) {
                Element other;
                other.kind = (int16_t)(2 + (i / 40) % 3);
                other.arg = 0x77;
                other.slot = 0x1234;
                other.attrs = {1, 2, 3};
                pkg.elements.push_back(other);
            }
        }
        pkg.animations = {{"Title_Win", 64, 32, {0, 1, -1}}, {"idle", 16, 16, {2, -1}}};
    }

    void install(const std::string& path, const std::vector<Member>& gfx, bool pack = true) {
        st().files[path] = pkg.archive_bytes(gfx, pack);
    }

    uint32_t start(const std::string& path, uint32_t depth = 5, uint32_t req = 0x400, uint32_t block = 0xFFFF) {
        b = construct();
        return kit::call(0x00063AEC, {b, str(path), depth, req, block});
    }
};

TEST_F(BundleLoad, APackageLoadsOverSeveralFramesWithinTheBudgetAndReleasesEverything) {
    make_package();
    install("pkg/a.pkg", graphics(10));
    const uint32_t refused = graphics_key(5);
    kit::fake(kFilter, 0, [refused] {
        st().refused_keys.push_back(arg(PSP_A0));
        psp_cpu.gpr[PSP_V0] = arg(PSP_A0) == refused ? 0 : 1;
    });

    const uint32_t sys_before = used(BD_ARENA_SYSTEM), arena_before = used(0x400);
    const uint32_t d = start("pkg/a.pkg");
    psp_write32(b + GB_FILTER, kFilter);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(desc(b), d);
    EXPECT_EQ(st().blocks.at(d).arena, 0x400u); // block arena 0xFFFF: the request arena
    EXPECT_EQ(psp_read32(b + GB_KEY), name_hash("pkg/a.pkg"));
    EXPECT_TRUE(request(name_hash("pkg/a.pkg"))->detached);
    EXPECT_EQ(psp_read32(b + GB_DEPTH), 5u);
    EXPECT_EQ(psp_read16(b + GB_ARENA), 0x400u);

    // Frame 1: not in memory yet.
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(state(b), 0u);
    EXPECT_EQ(psp_read32(b + GB_INDEX), 0u);

    // Frame 2: blocks fetched, parsed, the first 50 textured records read.
    fm_frame();
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(state(b), 1u);
    const uint32_t eb = psp_read32(b + GB_ELEMENTS), ib = psp_read32(b + GB_INDEX);
    EXPECT_EQ(st().blocks.at(eb).arena, 0x400u);
    EXPECT_EQ(kit::bytes(ib + 0x28, 8), std::vector<uint8_t>(pkg.index_block.begin() + 0x28, pkg.index_block.begin() + 0x30));
    EXPECT_EQ(psp_read32(b + GB_HANDLED), 52u); // 50 textured and two others
    EXPECT_EQ(st().cache_gets.size() + std::count(st().refused_keys.begin(), st().refused_keys.end(), refused), 50u);
    // Descriptor filled from the header.
    const uint32_t words[10] = {eb, 2, 123, ib + 0x28, eb + 0x10, eb + 0x08, ib + 0x30, ib + 0x60, eb + 0x0C,
                                name_hash("pkg/a.pkg")};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(psp_read32(d + 4 * i), words[i]) << i;
    EXPECT_EQ(kit::str(ib + 0x30), "title_win");

    EXPECT_EQ(load_step(b), 0u); // 50 more
    EXPECT_EQ(psp_read32(b + GB_FINISHED), 0u);
    EXPECT_EQ(load_step(b), 0u); // the last 20: finished
    EXPECT_EQ(psp_read32(b + GB_FINISHED), 1u);
    EXPECT_EQ(psp_read32(b + GB_HANDLED), 123u);
    EXPECT_TRUE(st().uploads.empty());
    EXPECT_EQ(load_step(b), 1u); // completes
    EXPECT_EQ(state(b), 2u);
    EXPECT_EQ(load_step(b), 1u);

    // Slots: member m in slot m - 2, 12 references each, the refused member none.
    for (uint32_t m = 2; m < 12; ++m) {
        SCOPED_TRACE(m);
        const uint32_t k = graphics_key(m);
        EXPECT_EQ(slot_key(b, m - 2), k == refused ? 0u : k);
        EXPECT_EQ(slot_count(b, m - 2), k == refused ? 0u : 12u);
        EXPECT_EQ(st().refs.count(k) ? st().refs[k] : 0, k == refused ? 0 : 12);
    }
    EXPECT_EQ(slot_key(b, 10), 0u);
    // Slot fields: textured records hold m - 2, refused ones and the others keep theirs.
    uint32_t rec = eb + 0x12;
    for (const Element& e : pkg.elements) {
        const int16_t slot = (int16_t)psp_read16(rec + ER_SLOT);
        if (e.kind == 1) EXPECT_EQ(slot, graphics_key((uint32_t)e.arg) == refused ? -1 : e.arg - 2);
        else EXPECT_EQ(slot, 0x1234);
        rec += ER_BYTES + 2 * (uint32_t)e.attrs.size();
    }
    // Upload of every filled slot, the request closed, the costs measured.
    EXPECT_EQ(st().uploads.size(), 9u);
    EXPECT_EQ(psp_read8(b + GB_UPLOAD), 1u);
    EXPECT_EQ(request(name_hash("pkg/a.pkg")), nullptr);
    EXPECT_EQ(psp_read32(b + GB_SYS_COST), used(BD_ARENA_SYSTEM) - sys_before);
    EXPECT_EQ(psp_read32(b + GB_ARENA_COST), used(0x400) - arena_before - 0x28u); // measured after the descriptor
    EXPECT_GT(psp_read32(b + GB_ARENA_COST), pkg.element_block.size());

    kit::call(0x000644FC, {b});
    EXPECT_EQ(st().free_uploads, st().uploads);
    EXPECT_EQ(live_refs(), 0);
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_EQ(desc(b), 0u);
    // What the load took is emptied with it.
    for (uint32_t s = 0; s < 512; ++s) ASSERT_EQ(slot_key(b, s) | slot_count(b, s), 0u);
    EXPECT_EQ(psp_read8(b + GB_UPLOAD), 0u);
    EXPECT_EQ(load_step(b), 1u); // the state stays loaded
    kit::call(0x000644FC, {b});
    EXPECT_EQ(st().cache_releases.size(), 108u);
}

// A release in each load state, and after a load that follows a release,
// gives back exactly what that load took.
TEST_F(BundleLoad, AReleaseInEveryLoadStateBalancesReferencesAndBlocks) {
    make_package();
    install("pkg/a.pkg", graphics(10));
    struct Case {
        const char* name;
        int steps; // load steps after the file is in memory (-1: not in memory)
    };
    const Case cases[] = {{"opening", -1}, {"reading", 1}, {"reading, two steps", 2}, {"read finished", 3},
                          {"loaded", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) { // the second load follows a release
            SCOPED_TRACE(round);
            if (round == 0) start("pkg/a.pkg");
            else kit::call(0x00063AEC, {b, str("pkg/a.pkg"), 0, 0x400, 0xFFFF});
            if (c.steps >= 0) {
                fm_frame();
                for (int i = 0; i < c.steps; ++i) load_step(b);
            }
            kit::call(0x000644FC, {b});
            EXPECT_EQ(live_refs(), 0);
            EXPECT_EQ(live_blocks(), 0u);
            EXPECT_EQ(st().free_uploads, st().uploads);
            kit::call(0x000644FC, {b}); // a second release does nothing
            EXPECT_EQ(live_refs(), 0);
        }
        st().requests.clear();
    }
}

TEST_F(BundleLoad, AMissingRequestEndsTheLoadAsAnEmptyPackage) {
    make_package();
    install("pkg/a.pkg", graphics(10));
    start("pkg/a.pkg");
    st().requests.clear(); // closed behind the bundle's back
    psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 0);
    const uint32_t sys = psp_read32(b + GB_SYS_COST);
    EXPECT_EQ(load_step(b), 1u);
    EXPECT_EQ(state(b), 2u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG), 1u);
    EXPECT_EQ(psp_read32(b + GB_SYS_COST), sys);
    for (uint32_t s = 0; s < 512; ++s) ASSERT_EQ(slot_key(b, s) | slot_count(b, s), 0u);
    // The descriptor reads as 0 animations and 0 records.
    const uint32_t d = desc(b);
    EXPECT_EQ(psp_read32(d + PD_ANIMS), 0u);
    EXPECT_EQ(psp_read32(d + PD_RECORDS), 0u);
    EXPECT_EQ(psp_read32(d + PD_KEY), name_hash("pkg/a.pkg"));
    EXPECT_EQ(kit::call(0x00064434, {b, str("idle")}), 0xFFFFFFFFu);
    kit::call(0x000644FC, {b});
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_TRUE(st().cache_releases.empty());
}

// A request that exists but failed keeps the bundle opening, the flag alone.
TEST_F(BundleLoad, AFailedRequestKeepsTheBundleOpening) {
    start("pkg/none.pkg"); // no such file: the request never becomes ready
    fm_frame();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(state(b), 0u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG), 0u);
}

// No room for the descriptor or a block: the load ends as a missing package
// and a release has nothing left to give back. The nearest edge, the last
// allocation succeeding, loads.
TEST_F(BundleLoad, NoRoomForTheDescriptorOrABlockEndsTheLoadEmpty) {
    make_package();
    install("pkg/a.pkg", graphics(10), false);
    struct Case {
        const char* name;
        uint32_t size; // allocation refused
        BdRefusal kind;
    };
    pkg.build();
    const Case cases[] = {{"descriptor", PD_SIZE, BD_REFUSE_DESCRIPTOR},
                          {"element block", (uint32_t)pkg.element_block.size(), BD_REFUSE_BLOCK},
                          {"index block", (uint32_t)pkg.index_block.size(), BD_REFUSE_BLOCK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup();
        install("pkg/a.pkg", graphics(10), false);
        st().refuse_size[c.size] = 1;
        const uint32_t before = bd_refusals(c.kind);
        start("pkg/a.pkg");
        fm_frame();
        EXPECT_EQ(load_step(b), 1u);
        EXPECT_EQ(state(b), 2u);
        EXPECT_EQ(bd_refusals(c.kind), before + 1);
        EXPECT_EQ(load_step(b), 1u);
        const uint32_t d = desc(b);
        if (c.kind == BD_REFUSE_DESCRIPTOR) {
            EXPECT_EQ(d, 0u);
            EXPECT_EQ(live_blocks(), 0u);
        } else {
            // The descriptor reads as an empty package; only it is held.
            ASSERT_NE(d, 0u);
            EXPECT_EQ(psp_read32(d + PD_ANIMS) | psp_read32(d + PD_RECORDS), 0u);
            EXPECT_EQ(live_blocks(), 1u);
        }
        EXPECT_EQ(psp_read32(b + GB_ELEMENTS) | psp_read32(b + GB_INDEX), 0u);
        EXPECT_EQ(kit::call(0x00064434, {b, str("idle")}), 0xFFFFFFFFu);
        EXPECT_EQ(kit::call(0x000644DC, {b, 0}), 0u);
        kit::call(0x000644FC, {b});
        EXPECT_EQ(live_refs(), 0);
        EXPECT_EQ(live_blocks(), 0u);
    }
    setup();
    install("pkg/a.pkg", graphics(10), false);
    start("pkg/a.pkg");
    fm_frame();
    int frames = 1;
    while (load_step(b) == 0 && frames < 10) ++frames;
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(kit::call(0x00064434, {b, str("idle")}), 1u);
}

// Records the data model excludes: member indexes outside 2..513 or past
// the archive's members are passed over (counted against the budget); 2 and
// 513 are the edges that load. A record count of 0 or less ends the read.
TEST_F(BundleLoad, MemberIndexesOutsideTheSlotsOrTheArchiveArePassedOver) {
    for (int16_t m : {0, 1, 514, -3, 600, 2, 513, 300}) {
        Element e;
        e.arg = m;
        pkg.elements.push_back(e);
    }
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    install("pkg/m.pkg", graphics(350)); // members 2..351
    const uint32_t before = bd_refusals(BD_REFUSE_MEMBER);
    start("pkg/m.pkg");
    fm_frame();
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(load_step(b), 1u);
    EXPECT_EQ(bd_refusals(BD_REFUSE_MEMBER), before + 6); // 0, 1, 514, -3, 600 and 513 (past the archive)
    EXPECT_EQ(slot_key(b, 0), graphics_key(2));
    EXPECT_EQ(slot_key(b, 298), graphics_key(300));
    EXPECT_EQ(slot_key(b, 511), 0u);
    EXPECT_EQ(st().cache_gets.size(), 2u);
    EXPECT_EQ(live_refs(), 2);
    kit::call(0x000644FC, {b});
    EXPECT_EQ(live_refs(), 0);
    // Bytes past the counts (the read cursor's field) untouched by the
    // refused records.
    EXPECT_EQ(psp_read32(b + GB_FINISHED), 1u);
}

// With an archive of 515 members, 513 loads into the last slot and 514,
// which the archive has, would land in the first reference count.
TEST_F(BundleLoad, MemberIndex513LoadsIntoTheLastSlotAnd514IsRefused) {
    for (int16_t m : {513, 514}) {
        Element e;
        e.arg = m;
        pkg.elements.push_back(e);
    }
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    install("pkg/m.pkg", graphics(513));
    start("pkg/m.pkg");
    fm_frame();
    load_step(b);
    EXPECT_EQ(load_step(b), 1u);
    EXPECT_EQ(slot_key(b, 511), graphics_key(513));
    EXPECT_EQ(slot_count(b, 511), 1u);
    EXPECT_EQ(slot_count(b, 0) | slot_count(b, 1), 0u);
    EXPECT_EQ(bd_refusals(BD_REFUSE_MEMBER), 1u);
    EXPECT_EQ(st().cache_gets.size(), 1u);
}

TEST_F(BundleLoad, ARecordCountOfZeroOrLessEndsTheReadAtOnce) {
    for (int32_t count : {0, -5, 1}) {
        SCOPED_TRACE(count);
        setup();
        pkg = Package{};
        pkg.elements.assign(3, Element{});
        pkg.record_count = count;
        install("pkg/z.pkg", graphics(2));
        start("pkg/z.pkg");
        fm_frame();
        EXPECT_EQ(load_step(b), 0u);
        EXPECT_EQ(psp_read32(b + GB_FINISHED), 1u);
        EXPECT_EQ(st().cache_gets.size(), count == 1 ? 1u : 0u);
        EXPECT_EQ(load_step(b), 1u);
    }
}

// A package whose records hold no textured record finishes inside the
// first step; the records of other kinds are passed over without limit.
TEST_F(BundleLoad, RecordsOfOtherKindsDoNotCountAgainstTheBudget) {
    for (int i = 0; i < 200; ++i) {
        Element e;
        e.kind = (int16_t)(2 + i % 3);
        pkg.elements.push_back(e);
    }
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    install("pkg/o.pkg", graphics(1));
    start("pkg/o.pkg");
    fm_frame();
    EXPECT_EQ(load_step(b), 0u);
    EXPECT_EQ(psp_read32(b + GB_FINISHED), 1u);
    EXPECT_EQ(psp_read32(b + GB_HANDLED), 200u);
    EXPECT_EQ(load_step(b), 1u);
}

} // namespace
