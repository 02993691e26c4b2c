// The parser's descriptor and name folding, the request test and the
// release of the package data, on blocks the tests plant directly.
#include "bundles_kit.h"
#include "guest/system/exports.h"

namespace {

using namespace bundles_kit;

struct BundlePackage : Fixture {
    uint32_t b = 0, d = 0, eb = 0x00D00000, ib = 0x00D80000;

    void plant_package(const std::vector<std::string>& names, int32_t count) {
        b = construct();
        d = heap_take(PD_SIZE, 0x400);
        psp_write32(b + GB_ELEMENTS, eb);
        psp_write32(b + GB_INDEX, ib);
        psp_write32(b + GB_KEY, 0x5151);
        kit::fill(ib, 0x200, 0x41); // 'A' everywhere the entries do not cover
        kit::plant32(ib, {0x99, (uint32_t)count, 9, 0x10, 0x20, 0x30, 0x99, 0x28, 0x40, 0xFFFFFFF0u});
        for (size_t i = 0; i < names.size(); ++i) {
            kit::fill(ib + 0x40 + 24 * (uint32_t)i, 24, 0);
            for (size_t c = 0; c < names[i].size(); ++c) psp_write8(ib + 0x40 + 24 * (uint32_t)i + (uint32_t)c, (uint8_t)names[i][c]);
        }
        for (uint32_t s = 0; s < 512; ++s) {
            psp_write32(b + GB_SLOTS + 4 * s, 0x1000 + s);
            psp_write16(b + GB_COUNTS + 2 * s, 3);
        }
    }
    void parse() { kit::call(0x00067070, {b, d, ib}); }
    std::string entry(uint32_t i, size_t n = 24) {
        const std::vector<uint8_t> v = kit::bytes(ib + 0x40 + 24 * i, n);
        return std::string(v.begin(), v.end());
    }
};

TEST_F(BundlePackage, TheDescriptorComesFromTheHeaderAndTheSlotsAreCleared) {
    plant_package({"Title_Win", "", "Aa\xC0z"}, 3);
    parse();
    const uint32_t words[10] = {eb, 3, 9, ib + 0x28, eb + 0x10, eb + 0x20, ib + 0x40, ib + 0xFFFFFFF0u, eb + 0x30, 0x5151};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(psp_read32(d + 4 * i), words[i]) << i;
    for (uint32_t s = 0; s < 512; ++s) ASSERT_EQ(slot_key(b, s) | slot_count(b, s), 0u);
    EXPECT_EQ(entry(0, 10), std::string("title_win\0", 10));
    EXPECT_EQ(entry(1, 1), std::string(1, '\0'));
    EXPECT_EQ(entry(2, 5), std::string("aa\xE0z\0", 5));
}

// Counts of 0 and below fold nothing.
TEST_F(BundlePackage, NoNameIsFoldedForACountOfZeroOrLess) {
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        setup();
        plant_package({"Idle"}, count);
        parse();
        EXPECT_EQ(entry(0, 5), std::string("Idle\0", 5));
        EXPECT_EQ(psp_read32(d + PD_ANIMS), (uint32_t)count);
    }
}

// A name with no terminator in its 24 bytes is folded within them; the
// size entries after it keep their bytes. A name of 23 bytes is folded whole.
TEST_F(BundlePackage, FoldingStaysInsideEachEntry) {
    plant_package({"Idle", std::string(23, 'B')}, 3);
    // Entry 2 fills its 24 bytes; the 'A' bytes after it are the size table.
    for (uint32_t c = 0; c < 24; ++c) psp_write8(ib + 0x40 + 48 + c, 'C');
    const uint32_t before = bd_refusals(BD_REFUSE_NAME);
    parse();
    EXPECT_EQ(entry(0, 5), std::string("idle\0", 5));
    EXPECT_EQ(entry(1), std::string(23, 'b') + '\0');
    EXPECT_EQ(entry(2), std::string(24, 'c'));
    EXPECT_EQ(kit::bytes(ib + 0x40 + 72, 8), std::vector<uint8_t>(8, 'A'));
    EXPECT_EQ(bd_refusals(BD_REFUSE_NAME), before + 1);
}

TEST_F(BundlePackage, TheRequestTestSetsTheFlagOnlyForAMissingRequest) {
    const uint32_t b = construct();
    psp_write32(b + GB_KEY, 0x777);
    for (uint32_t status : {0u, 1u, 0xFFFFFFFEu}) {
        st().requests[0x777].status = status;
        EXPECT_EQ(kit::call(0x000679D4, {b}), 0u);
        EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG), 0u);
    }
    st().requests.clear();
    EXPECT_EQ(kit::call(0x000679D4, {b}), 1u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG), 1u);
}

// Every slot gives its key back as often as its count; the blocks go, the
// keys and counts stay.
TEST_F(BundlePackage, ReleaseOfThePackageDataGivesBackEachCountedReference) {
    const uint32_t b = construct();
    const uint32_t e = heap_take(64, 0x400), i = heap_take(64, 0x400);
    psp_write32(b + GB_ELEMENTS, e);
    psp_write32(b + GB_INDEX, i);
    psp_write32(b + GB_SLOTS + 4 * 0, 0xA);
    psp_write16(b + GB_COUNTS + 2 * 0, 3);
    psp_write32(b + GB_SLOTS + 4 * 7, 0xB); // count 0: nothing
    psp_write32(b + GB_SLOTS + 4 * 511, 0xC);
    psp_write16(b + GB_COUNTS + 2 * 511, 1);
    psp_write16(b + GB_COUNTS + 2 * 9, 2); // key 0 given back as it is
    st().refs[0xA] = 3;
    st().refs[0xC] = 1;
    st().refs[0] = 2;
    kit::call(0x000678F8, {b});
    EXPECT_EQ(st().cache_releases, (std::vector<uint32_t>{0xA, 0xA, 0xA, 0, 0, 0xC}));
    EXPECT_EQ(psp_read32(b + GB_ELEMENTS) | psp_read32(b + GB_INDEX), 0u);
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_EQ(slot_key(b, 0), 0xAu);
    EXPECT_EQ(slot_count(b, 0), 3u);
    st().refs[0xA] = 3;
    st().refs[0xC] = 1;
    st().refs[0] = 2;
    kit::call(0x000678F8, {b}); // null blocks are skipped; the counts are given back again
    EXPECT_EQ(st().cache_releases.size(), 12u);
}

TEST_F(BundlePackage, TheFetchWaitsForTheRequestThenCopiesBothMembers) {
    Package pkg;
    pkg.elements.assign(2, Element{});
    pkg.animations = {{"a", 1, 1, {0, -1}}};
    st().files["pkg/f.pkg"] = pkg.archive_bytes(graphics(1));
    const uint32_t b = construct();
    kit::call(0x00063AEC, {b, str("pkg/f.pkg"), 0, 0x400, 0x8001});
    EXPECT_EQ(kit::call(0x00066EBC, {b}), 0u);
    EXPECT_EQ(live_blocks(), 1u);
    fm_frame();
    const uint32_t index = kit::call(0x00066EBC, {b});
    EXPECT_EQ(index, psp_read32(b + GB_INDEX));
    EXPECT_EQ(kit::bytes(index, pkg.index_block.size()), pkg.index_block);
    EXPECT_EQ(kit::bytes(psp_read32(b + GB_ELEMENTS), pkg.element_block.size()), pkg.element_block); // inflated
    EXPECT_EQ(st().blocks.at(index).arena, 0x8001u);
    EXPECT_EQ(calls(sys::HEAP_ALLOC_IN)[1].args[2], 4u);
    EXPECT_EQ(st().requests.size(), 3u); // the package and its two members stay open
}

TEST_F(BundlePackage, TheReaderPartsConstructorAndDestructor) {
    kit::fill(kBundle, GB_SIZE, 0xEE);
    EXPECT_EQ(kit::call(0x00066C2C, {kBundle}), kBundle);
    EXPECT_EQ(psp_read32(kBundle + GB_FILTER), 0u);
    EXPECT_EQ(psp_read32(kBundle + GB_REQ_ARENA), 0xEEEEEEEEu);
    // bundle_package_init: the list header and descriptor, nothing else.
    kit::fill(kBundle, GB_SIZE, 0xEE);
    EXPECT_EQ(kit::call(0x00067A2C, {kBundle}), kBundle);
    std::vector<uint8_t> expect(GB_SIZE, 0xEE);
    for (uint32_t i = 0; i < 4; ++i) expect[GB_FILTER + i] = 0;
    for (uint32_t i = GB_LIST; i < GB_DESC + 4; ++i) expect[i] = 0;
    EXPECT_EQ(kit::bytes(kBundle, GB_SIZE), expect);
    const uint32_t blk = heap_take(16, 0x400);
    kit::call(0x00066C38, {blk, 0});
    kit::call(0x00066C38, {0, 1});
    EXPECT_EQ(live_blocks(), 1u);
    kit::call(0x00066C38, {blk, 1});
    EXPECT_EQ(live_blocks(), 0u);
}

} // namespace
