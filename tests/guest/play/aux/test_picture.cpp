// The play picture pair: init, loader, texture filter, binder, spawn and
// hold release.
#include "aux_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

using namespace ak;

namespace {

// The record is five words: play state, settings and element pool, then at 12 and 16 the files of
// picture 0 and picture 1, where 0 means no picture.
constexpr uint32_t kRec = 0x09140000;     // the PlayPicturePair
constexpr uint32_t kRows = 0x09150000;    // 88-byte records, 0x100 apart
constexpr uint32_t kPkg = 0x09160000;     // package data
constexpr uint32_t kEntries = 0x09170000; // its entry list

struct Match {
    uint32_t row;
    uint8_t pair;
};

// Queries answered from a map of (column, key) to a record row and pair;
// no match gives row 0 with pair 1, as the database does.
std::map<std::pair<uint32_t, uint32_t>, Match> g_matches;

// Stands in for the database query. The result goes into the object passed as argument 0: the row
// address at 28 and the pair number, 1 or 2, at 204. The loader reads both back from there.
void fake_query() {
    on(data_tables::QUERY_RECORD, [](const rk::Call& c) {
        Match m{0, 1};
        auto it = g_matches.find({c.args[1], c.args[2]});
        if (it != g_matches.end()) m = it->second;
        psp_write32(c.args[0] + 28, kRows + 0x100 * m.row);
        psp_write8(c.args[0] + 204, m.pair);
        return 0u;
    });
}

// Words 6 and 7 of a row, at offsets 24 and 28, are the two picture hashes that the loader chooses
// from.
void plant_row(uint32_t row, uint32_t word6, uint32_t word7) {
    kit::fill(kRows + 0x100 * row, 88, 0);
    kit::plant32(kRows + 0x100 * row + 24, {word6, word7});
}

struct PictureFixture : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        g_matches.clear();
        fake_query();
        // Fills the database with a changing pattern, so that a test can tell a copy from the
        // original and notice a write to the original.
        for (uint32_t i = 0; i < data_tables::game_database::SIZE; ++i)
            psp_write8(data_tables::globals::GAME_DATABASE + i, (uint8_t)(i * 7 + 1));
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT_KEYS,
                     {0xD0000216, 0xD0000220});
        kit::fill(kRec, 20, 0);
        kit::plant32(kRec, {kPsr, kSettings, kPool, 0, 0});
        kit::plant32(ax_layer_slot(36), {kBundle});
        kit::fill(kBundle, 64, 0);
        // Both fakes put their argument into the answer, so a result such as 0x7E001111 shows
        // which hash was requested and 0xC0000007 shows which kind of slot.
        on(data_tables::PLAY_FILE_SLOT, [](const rk::Call& c) { return 0xC0000000u + c.args[1]; });
        on(files_cache::GET_BY_HASH, [](const rk::Call& c) { return 0x7E000000u + (c.args[1] & 0xFFFF); });
    }
};

} // namespace

TEST_F(PictureFixture, InitLinksThePlay) {
    // The pool is read out of the sub-object table, while the two file words are cleared, so a
    // record that was never loaded has no pictures to bind.
    kit::plant32(play_scene::globals::SUBOBJECT_TABLE, {0x09ABC000});
    const kit::Untouched u(kRec, 20);
    rk::call(0x85A44, {kRec});
    EXPECT_TRUE(u.only({{0, 20}}));
    EXPECT_EQ(w(kRec + 0), kPsr);
    EXPECT_EQ(w(kRec + 4), kSettings);
    EXPECT_EQ(w(kRec + 8), 0x09ABC000u);
    EXPECT_EQ(w(kRec + 12), 0u);
    EXPECT_EQ(w(kRec + 16), 0u);
}

TEST_F(PictureFixture, FilterRefusesExactlyTwoHashes) {
    // The neighbours one above and one below the refused hashes are accepted, which shows that the
    // filter compares for equality and not by range.
    const struct { uint32_t hash, v0; } rows[] = {
        {0x65572950, 0}, {0x656540D1, 0}, {0, 1}, {0x65572951, 1}, {0x656540D0, 1}, {0xFFFFFFFF, 1}};
    for (const auto& r : rows) EXPECT_EQ(rk::call(0x85A18, {r.hash}), r.v0) << std::hex << r.hash;
}

TEST_F(PictureFixture, LoaderLooksBothKeysUpAndRequestsTheirFiles) {
    plant_row(1, 0x1111, 0x9999);   // key 5, column 2: word 6 taken, word 7 ignored
    plant_row(2, 0, 0x9998);        // key -2, column 2: word 6 is 0
    plant_row(3, 0, 0x2222);        // key -2, column 3: word 7, second pair
    g_matches[{2, 5}] = {1, 1};
    g_matches[{2, 0xFFFFFFFE}] = {2, 1};
    g_matches[{3, 0xFFFFFFFE}] = {3, 2};
    const std::vector<uint8_t> db = kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // The keys count as signed halfwords: 0xABCD0005 is 5 and 0x1234FFFE is -2.
    rk::call(0x85A78, {kRec, 0xABCD0005, 0x1234FFFE});
    EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE), db);
    const auto q = rk::calls_to(data_tables::QUERY_RECORD);
    ASSERT_EQ(q.size(), 3u);
    const uint32_t copy = q[0].args[0];
    // The loader queries a copy in its own stack frame. The query writes its result into the
    // object it is given, so using the shared database would change it; the comparison above
    // checks that it did not.
    EXPECT_EQ(copy, sp - 528);
    for (const auto& c : q) EXPECT_EQ(c.args[0], copy);
    // Column 2 is asked first and its word 6 is used when it is not zero. Key 5 is settled that
    // way with 0x1111. Key -2 finds 0 there, so column 3 is asked and its word 7, 0x2222, is used:
    // three queries in all.
    EXPECT_EQ(q[0].args[1], 2u);
    EXPECT_EQ(q[0].args[2], 5u);
    EXPECT_EQ(q[1].args[1], 2u);
    EXPECT_EQ(q[1].args[2], 0xFFFFFFFEu);
    EXPECT_EQ(q[2].args[1], 3u);
    EXPECT_EQ(q[2].args[2], 0xFFFFFFFEu);
    // The copy starts as the database's head (its table words are the same).
    EXPECT_EQ(kit::bytes(copy + 216, 8),
              kit::bytes(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT_KEYS, 8));
    // Picture 0 from the first pair takes the kind-7 selector; picture 1
    // from the second pair its own selector word.
    const auto files = rk::calls_to(files_cache::GET_BY_HASH);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].args[0], files_cache::globals::FILE_CACHE);
    EXPECT_EQ(files[0].args[1], 0x1111u);
    EXPECT_EQ(files[0].args[2], 0xC0000007u);
    EXPECT_EQ(files[1].args[1], 0x2222u);
    EXPECT_EQ(files[1].args[2], 0xD0000220u);
    EXPECT_EQ(w(kRec + 12), 0x7E001111u);
    EXPECT_EQ(w(kRec + 16), 0x7E002222u);
    // The file requests happen inside the play arena.
    const std::vector<uint32_t> order = rk::callees();
    // The queries are finished before the arena is entered, and the arena is left before the
    // bundle is created, so just the file requests fall inside it.
    const std::vector<uint32_t> want = {data_tables::QUERY_RECORD, data_tables::QUERY_RECORD, data_tables::QUERY_RECORD,
                                        sys::HEAP_ENTER_ARENA,
                                        data_tables::PLAY_FILE_SLOT, files_cache::GET_BY_HASH, files_cache::GET_BY_HASH,
                                        sys::HEAP_LEAVE_ARENA,
                                        gfx_bundles::CREATE_BUNDLE};
    EXPECT_EQ(order, want);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ENTER_ARENA)[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ENTER_ARENA)[0].args[1], 0x8001u);
    // Offset 20 of the bundle receives the address of the filter tested above.
    EXPECT_EQ(w(kBundle + 20), 0x85A18u);
}

TEST_F(PictureFixture, LoaderWithoutKeyZeroLooksNothingUp) {
    // Row 0 has pictures here, so a lookup made in spite of the zero first key would lead to a
    // file request. The second key, 7, is not looked up either.
    plant_row(0, 0x5555, 0x6666);
    rk::call(0x85A78, {kRec, 0, 7});
    EXPECT_TRUE(rk::calls_to(data_tables::QUERY_RECORD).empty());
    EXPECT_TRUE(rk::calls_to(files_cache::GET_BY_HASH).empty());
    EXPECT_EQ(w(kRec + 12), 0u);
    EXPECT_EQ(w(kRec + 16), 0u);
    EXPECT_EQ(rk::calls_to(gfx_bundles::CREATE_BUNDLE).size(), 1u);
    EXPECT_EQ(w(kBundle + 20), 0x85A18u);
}

TEST_F(PictureFixture, LoaderRequestsNothingForARecordWithoutPictures) {
    plant_row(0, 0, 0); // no match: record 0 of the first pair
    rk::call(0x85A78, {kRec, 9, 0});
    // Key 9 is tried in columns 2 and 3 and both words are 0; the second key is 0 and adds no
    // query.
    EXPECT_EQ(rk::calls_to(data_tables::QUERY_RECORD).size(), 2u);
    EXPECT_TRUE(rk::calls_to(files_cache::GET_BY_HASH).empty());
    EXPECT_EQ(w(kRec + 12), 0u);
}

TEST_F(PictureFixture, LoaderChoosesThePackageRow) {
    // Kinds 0 and 3 take the settings number as the row if it is below 16; the other cases fall
    // back to row 0. A row is 32 bytes, so number 3 gives the package at offset 96.
    const struct { uint8_t kind; uint32_t n, row; } rows[] = {
        {0, 3, 3}, {3, 15, 15}, {1, 3, 0}, {2, 15, 0}, {0, 16, 0}, {4, 0xFFFFFFFF, 0}};
    for (const auto& r : rows) {
        rk::g_log.clear();
        psp_write8(kPsr, r.kind);
        kit::plant32(kSettings + 4, {r.n});
        rk::call(0x85A78, {kRec, 0, 0});
        const auto c = rk::calls_to(gfx_bundles::CREATE_BUNDLE);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].args[0], gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(c[0].args[1], AX_PICTURE_PACKAGES + 32 * r.row) << (int)r.kind << " " << r.n;
        EXPECT_EQ(c[0].args[2], 36u);
    }
}

TEST_F(PictureFixture, LoaderWithoutABundleLeavesTheFilterOut) {
    kit::plant32(ax_layer_slot(36), {0});
    // Address 0 is cleared so that word 20 would reveal the filter being stored through a null
    // bundle.
    kit::fill(0, 64, 0);
    rk::call(0x85A78, {kRec, 0, 0});
    EXPECT_EQ(w(20), 0u);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_NO_BUNDLE), 1u);
}

namespace {

struct Entry {
    int16_t kind, code, n;
};

// Lays the entries out back to back from kEntries + 2 with +6 and +10 at
// marker values; returns their addresses.
std::vector<uint32_t> plant_entries(const std::vector<Entry>& es, uint32_t count) {
    kit::plant32(kPkg, {0, 0, count, 0, kEntries});
    std::vector<uint32_t> at;
    uint32_t e = kEntries + 2;
    for (const Entry& x : es) {
        kit::fill(e, 26 + 2 * (uint32_t)std::max<int16_t>(x.n, 0), 0);
        kit::plant16(e, {(uint16_t)x.kind});
        kit::plant16(e + 6, {0x7777, (uint16_t)x.code, 0x6666});
        kit::plant16(e + 24, {(uint16_t)x.n});
        at.push_back(e);
        e += 26 + 2 * (uint32_t)std::max<int16_t>(x.n, 0);
    }
    return at;
}

// Returns the slot and file pairs in call order, so a test checks the sequence as well as the
// values.
std::vector<std::pair<uint32_t, uint32_t>> binds() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& c : rk::calls_to(gfx_bundles::BIND_SLOT)) {
        EXPECT_EQ(c.args[0], kBundle);
        out.push_back({c.args[1], c.args[2]});
    }
    return out;
}

using Binds = std::vector<std::pair<uint32_t, uint32_t>>;

} // namespace

TEST_F(PictureFixture, BinderWritesThePictureSlots) {
    on(gfx_bundles::PACKAGE, [](const rk::Call&) { return kPkg; });
    kit::plant32(kRec + 12, {0xAA, 0xBB});
    // An entry is taken when its kind is 1 and its code is 2 (picture 0, slot 0) or 5 (picture 1,
    // slot 3). Entry 2 has the right code but the wrong kind, and codes 3 and 4 belong to no
    // picture.
    const auto at = plant_entries({{1, 2, 0}, {1, 5, 3}, {2, 2, 1}, {1, 3, 0}, {1, 4, 0}}, 5);
    rk::call(0x85D0C, {kRec});
    EXPECT_EQ(rk::calls_to(gfx_bundles::PACKAGE)[0].args[0], kBundle);
    EXPECT_EQ(binds(), (Binds{{0, 0xAA}, {3, 0xBB}}));
    // A bound entry gets 0 at offset 6 and its slot number at 10; the others keep their marker
    // values.
    EXPECT_EQ(h(at[0] + 6), 0u);
    EXPECT_EQ(h(at[0] + 10), 0u);
    EXPECT_EQ(h(at[1] + 6), 0u);
    EXPECT_EQ(h(at[1] + 10), 3u);
    for (size_t i : {2u, 3u, 4u}) {
        EXPECT_EQ(h(at[i] + 6), 0x7777u);
        EXPECT_EQ(h(at[i] + 10), 0x6666u);
    }
}

TEST_F(PictureFixture, BinderSkipsAPictureWithoutKeyAndVisitsCountEntries) {
    on(gfx_bundles::PACKAGE, [](const rk::Call&) { return kPkg; });
    kit::plant32(kRec + 12, {0, 0xBB});
    // Four entries are laid out but the count is 2. Picture 0 has no file and is skipped, and the
    // two further entries with code 5 must not bind again.
    plant_entries({{1, 2, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}}, 2);
    rk::call(0x85D0C, {kRec});
    EXPECT_EQ(binds(), (Binds{{3, 0xBB}}));
    rk::g_log.clear();
    plant_entries({{1, 2, 0}, {1, 5, 0}}, 1); // the first entry alone
    kit::plant32(kRec + 12, {0xAA, 0xBB});
    rk::call(0x85D0C, {kRec});
    EXPECT_EQ(binds(), (Binds{{0, 0xAA}}));
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_ENTRY_COUNT), 0u);
}

TEST_F(PictureFixture, BinderWithoutPackageDataWalksNothing) {
    kit::plant32(kRec + 12, {0xAA, 0xBB});
    kit::fill(0, 64, 0);
    // Looks like a matching entry at address 2, where a walk over a null list would begin. Its
    // marker at address 8 would then be overwritten.
    kit::plant16(2, {1, 0, 0, 0x7777, 2});
    rk::call(0x85D0C, {kRec});
    EXPECT_TRUE(binds().empty());
    EXPECT_EQ(h(8), 0x7777u);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_NO_PACKAGE), 1u);
}

TEST_F(PictureFixture, BinderBoundsItsWalk) {
    on(gfx_bundles::PACKAGE, [](const rk::Call&) { return kPkg; });
    kit::plant32(kRec + 12, {0xAA, 0xBB});
    // A count of 0 visits the first entry only.
    plant_entries({{1, 2, 0}, {1, 5, 0}}, 0);
    rk::call(0x85D0C, {kRec});
    EXPECT_EQ(binds(), (Binds{{0, 0xAA}}));
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_ENTRY_COUNT), 1u);
    // A negative length ends the walk after its entry.
    rk::g_log.clear();
    plant_entries({{1, 2, -1}, {1, 5, 0}}, 2);
    rk::call(0x85D0C, {kRec});
    EXPECT_EQ(binds(), (Binds{{0, 0xAA}}));
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_ENTRY_LENGTH), 1u);
    // A count above 32767 visits 32767 entries; 32767 itself is honoured.
    for (uint32_t count : {0x10000u, 32767u}) {
        rk::g_log.clear();
        std::vector<Entry> es(32768, Entry{0, 0, 0});
        es[32766] = {1, 2, 0};
        es[32767] = {1, 5, 0};
        plant_entries(es, count);
        rk::call(0x85D0C, {kRec});
        EXPECT_EQ(binds(), (Binds{{0, 0xAA}})) << count;
    }
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_ENTRY_COUNT), 2u);
}

TEST_F(PictureFixture, SpawnPlacesAndHoldsEachPicture) {
    // The pivot is the size divided by 32 and cut toward zero: -33 gives -1, where a plain shift
    // would give -2, and 100 gives 3.
    g_size = [](size_t) { return std::pair<int32_t, int32_t>{-33, 100}; };
    // The index is used as a halfword, so 0xFFFF0000 counts as 0 and selects the first picture.
    // Other values, such as 5, select the second.
    const struct { uint32_t index, element, x; } rows[] = {{0, 2, 54}, {0xFFFF0000, 2, 54}, {1, 3, 425}, {5, 3, 425}};
    for (const auto& r : rows) {
        rk::g_log.clear();
        g_placed.clear();
        const uint32_t el = rk::call(0x85F14, {kRec, r.index, r.index});
        ASSERT_NE(el, 0u);
        EXPECT_EQ(rk::calls_to(play_scene::POOL_TAKE_ELEMENT)[0].args[0], kPool);
        const auto p = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].args[0], gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(p[0].args[1], 0u);
        EXPECT_EQ(p[0].args[2], 36u);
        EXPECT_EQ(p[0].args[3], r.element);
        EXPECT_EQ(p[0].args[4], 49u);
        EXPECT_EQ(p[0].args[5], 0u);
        EXPECT_EQ(p[0].args[6], 0u);
        const uint32_t d = g_placed[0];
        EXPECT_EQ(w(el + 4), d);
        EXPECT_EQ(w(el + 8), 0x859F0u);
        // Bit 0x400 is the hold bit. The callback stored at offset 8 is the release routine that
        // clears it later.
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x407u);
        EXPECT_EQ(sh(d + gfx_display::display_object::PIVOT), -1);
        EXPECT_EQ(sh(d + gfx_display::display_object::PIVOT_Y), 3);
        EXPECT_EQ(h(d + gfx_display::display_object::PLACE), r.x);
        EXPECT_EQ(h(d + gfx_display::display_object::PLACE_Y), 31u);
        EXPECT_EQ(h(d + gfx_display::display_object::VALUE), 62u);
    }
}

// With play kind 3 no callback is stored, so the release routine is not attached and the hold bit
// stays set.
TEST_F(PictureFixture, SpawnInTheThreeLaneKindStaysHeld) {
    psp_write8(kPsr, 3);
    const uint32_t el = rk::call(0x85F14, {kRec, 0, 0});
    EXPECT_EQ(w(el + 4), g_placed[0]);
    EXPECT_EQ(w(el + 8), 0u);
    EXPECT_EQ(h(g_placed[0] + gfx_display::display_object::FLAGS), 0x407u);
}

TEST_F(PictureFixture, SpawnWithoutElementOrObject) {
    g_free = 0;
    EXPECT_EQ(rk::call(0x85F14, {kRec, 0, 0}), 0u);
    EXPECT_TRUE(rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).empty());
    g_free = 1;
    // When the object cannot be placed, the element is still returned with its callback and a zero
    // object word. The release routine must therefore accept an element without an object.
    g_place_ok = [](size_t) { return false; };
    const uint32_t el = rk::call(0x85F14, {kRec, 1, 1});
    ASSERT_NE(el, 0u);
    EXPECT_EQ(w(el + 4), 0u);
    EXPECT_EQ(w(el + 8), 0x859F0u);
}

TEST_F(PictureFixture, HoldReleaseFollowsTheFaderAndTheEndFlag) {
    // With fader 0 or 1 the hold bit follows bit 0x2000: when that is clear, 0x0407 becomes
    // 0x0007, and when it is set, 0x2007 becomes 0x2407. With fader 2 the flags stay as they are.
    const struct { uint32_t fader; uint16_t flags, after; } rows[] = {
        {0, 0x0407, 0x0007}, {0, 0x2407, 0x2407}, {0, 0x2007, 0x2407}, {2, 0x0407, 0x0407},
        {2, 0x2007, 0x2007}, {1, 0x0407, 0x0007}};
    const uint32_t el = kElements, d = object(0);
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_11, {kRec});
    for (const auto& r : rows) {
        kit::plant32(sys::globals::FADER, {r.fader});
        kit::fill(el, 84, 0);
        kit::plant32(el + 4, {d});
        kit::plant16(d + gfx_display::display_object::FLAGS, {r.flags});
        rk::call(0x859F0, {el});
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), r.after) << r.fader << " " << std::hex << r.flags;
    }
    kit::plant32(sys::globals::FADER, {0});
    kit::plant32(el + 4, {0});
    rk::call(0x859F0, {el}); // no object: nothing to release
}
