// The file cache over a fake file manager: gets and releases with their
// reference counts, held requests, the per-frame load step across frames,
// image loads, and the whole-cache operations (construction, reset,
// flushes, release of everything).
#include "cache_test_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/gdata/exports.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace cache_kit;

namespace {

constexpr uint32_t C = FILE_CACHE;

// Writes the name into guest memory and gets it by address. Tests with several names use a
// different slot for each, so that one does not overwrite another. The answer is the hash of the
// name.
uint32_t get_by_name(const std::string& name, uint32_t archive = 0, uint32_t slot = 0) {
    return kit::call(0xF998, {C, plant_name(slot, name), archive});
}
uint32_t get_by_hash(uint32_t hash, uint32_t archive = 0) { return kit::call(0xFA10, {C, hash, archive}); }
void frame_step() { kit::call(0xFB7C, {C}); }
// A byte of the file manager, not of the cache. The cache raises it when a request it waits for is
// not known there.
uint32_t missing_flag() {
    return psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG);
}

// Walks the table from the host side, so unlike the guest's own search it leaves the remembered
// index alone. The answer is -1 when the hash has no entry.
int32_t index_of(uint32_t hash) {
    for (int32_t i = 0; i < entry_count(); ++i)
        if (entry((uint32_t)i).hash == hash) return i;
    return -1;
}

// ---- get and release ---------------------------------------------------------------

TEST(CacheGet, FirstGetOpensAndInsertsLaterGetsOnlyReference) {
    setup();
    const uint32_t key = name_hash("ui/a.gim");
    // The second argument is the number of polls that still answer pending. With 5 the request
    // stays open through the test, so no image is loaded.
    script(key, 5);
    kit::call_log().clear();
    EXPECT_EQ(get_by_name("ui/a.gim"), key);
    EXPECT_EQ(opens(key), 1u);
    ASSERT_EQ(entry_count(), 1);
    const Entry e = entry(0);
    EXPECT_EQ(e.hash, key);
    EXPECT_EQ(e.archive, 0u);
    EXPECT_EQ(e.keep, 0u);
    EXPECT_EQ(refs(e.object), 1);
    EXPECT_EQ(load_count(), 1);
    EXPECT_EQ(load_key(0), key);
    EXPECT_EQ(load_done(0), 0u);
    // 0x02 is the busy bit of the load list; 0x01 belongs to the held requests.
    EXPECT_EQ(flags(), 0x02u);
    EXPECT_EQ(calls_to(gfx_gdata::LOAD_DATA), 0u);

    EXPECT_EQ(get_by_hash(key), key);
    // Upper and lower case give the same key, so this counts as a third get of the same file.
    EXPECT_EQ(get_by_name("UI/A.GIM"), key);
    EXPECT_EQ(opens(key), 1u);
    // One reference from the first get and one from each of the two later ones; the load record is
    // not doubled.
    EXPECT_EQ(refs(e.object), 3);
    EXPECT_EQ(load_count(), 1);

    // Releases count down, the last one removes the entry.
    kit::call(0xFBC4, {C, key});
    // The second way to release, by object instead of by key. Both take one reference: 3 - 2 = 1.
    kit::call(0xFBFC, {C, e.object});
    EXPECT_EQ(refs(e.object), 1);
    kit::call(0xFBC4, {C, key});
    EXPECT_EQ(entry_count(), 0);
    EXPECT_TRUE(destroyed(e.object));
    EXPECT_EQ(last_index(), -1);
    // Key and object are gone from the table by now, and releasing them again must change nothing.
    kit::call(0xFBC4, {C, key});
    kit::call(0xFBFC, {C, e.object});
    EXPECT_EQ(entry_count(), 0);
}

// With no pending polls the first get opens, loads the image, stores its size, marks the record
// done and closes the request, without a frame step.
TEST(CacheGet, ReadyRequestLoadsTheImageWithinTheGet) {
    setup();
    const uint32_t key = name_hash("held.gim");
    script(key, 0);
    lib().width = 64;
    lib().height = 32;
    EXPECT_EQ(get_by_name("held.gim"), key);
    EXPECT_EQ(kit::call(0x105D8, {C, key}), 64u);
    EXPECT_EQ(kit::call(0x105F8, {C, key}), 32u);
    EXPECT_EQ(load_done(0), 1u);
    EXPECT_EQ(closes(key), 1u);
    const kit::Fake* load = nullptr;
    // Searches the installed fakes for the one at the image loader's address, to look at the
    // arguments it recorded.
    for (const kit::Fake& f : kit::fakes())
        if (f.address == gfx_gdata::LOAD_DATA) load = &f;
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load->calls.size(), 1u);
    EXPECT_EQ(load->calls[0].args[0], entry(0).object);
    EXPECT_EQ(load->calls[0].args[1], kData);
    EXPECT_EQ(load->calls[0].args[2], 0u);
    EXPECT_EQ(load->calls[0].args[3], 0u);
}

struct RouteCase {
    const char* name;
    bool by_name;
    uint32_t archive;
    uint32_t open;                   // 0: no open
    std::array<uint32_t, 6> args;    // a1..t1 the open must see (kName = the planted name)
    // Only this many arguments are compared, since the open routines differ in how many they take.
    size_t nargs;
};
// The address of the planted name is not known when the table is built, so this marker stands in
// its place and is swapped for the address when the arguments are compared.
constexpr uint32_t kName = 0xFFFF0001;
constexpr uint32_t kHash = 0x1234ABCD;

class CacheGetRoute : public ::testing::TestWithParam<RouteCase> {};

// The route depends on two things: whether the get has a name or just a hash, and whether an
// archive key is given. Each case also checks that the other open routines are not called.
TEST_P(CacheGetRoute, OpensThroughThePathOrTheArchive) {
    const RouteCase& c = GetParam();
    setup();
    const uint32_t name = plant_name(0, "m.gim");
    const uint32_t key = c.by_name ? name_hash("m.gim") : kHash;
    kit::call_log().clear();
    const uint32_t got = c.by_name ? kit::call(0xF998, {C, name, c.archive}) : get_by_hash(kHash, c.archive);
    EXPECT_EQ(got, key);
    EXPECT_EQ(entry(0).hash, key);
    EXPECT_EQ(entry(0).archive, c.archive);
    EXPECT_EQ(load_key(0), key);
    for (uint32_t a : {files_manager::OPEN_PATH, files_manager::OPEN_MEMBER, files_manager::OPEN_MEMBER_BY_HASH}) {
        const kit::Fake* f = nullptr;
        for (const kit::Fake& x : kit::fakes())
            if (x.address == a) f = &x;
        ASSERT_NE(f, nullptr);
        // An open routine other than the expected one must not have been called. When open is 0
        // this holds for all three.
        if (a != c.open) {
            EXPECT_TRUE(f->calls.empty()) << std::hex << a;
            continue;
        }
        ASSERT_EQ(f->calls.size(), 1u);
        // The file manager is the first argument, so the table's arguments are compared from index
        // 1 on.
        EXPECT_EQ(f->calls[0].args[0], files_manager::globals::FILE_MANAGER);
        for (size_t i = 0; i < c.nargs; ++i)
            EXPECT_EQ(f->calls[0].args[1 + i], c.args[i] == kName ? name : c.args[i]) << "arg " << i + 1;
    }
    if (c.open == 0) {
        // No path to open: the load goes on as for a missing request.
        EXPECT_EQ(cache_refusals(CACHE_REFUSE_NO_PATH), 1u);
        // The poll within the get already raises the flag, but the record is marked done only by
        // the next frame step.
        EXPECT_EQ(missing_flag(), 1u);
        EXPECT_EQ(load_done(0), 0u);
        frame_step();
        EXPECT_EQ(load_done(0), 1u);
    }
}

// A bare hash can be opened inside an archive, because members are also found by hash. Without an
// archive there is no path to be had from it, so the last case expects no open.
INSTANTIATE_TEST_SUITE_P(
    Routes, CacheGetRoute,
    ::testing::Values(RouteCase{"name_by_path", true, 0, files_manager::OPEN_PATH, {kName, 0xFFFF, 0}, 3},
                      RouteCase{"name_in_archive", true, 0x77, files_manager::OPEN_MEMBER, {kName, 0x77, 0xFFFF, 0}, 4},
                      RouteCase{"hash_in_archive", false, 0x77, files_manager::OPEN_MEMBER_BY_HASH, {kHash, 0x77, 0xFFFF, 0, 0}, 5},
                      RouteCase{"hash_without_path", false, 0, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The null check comes before any other work: the answer is 0, no call is made, no record is added
// and no busy bit is set.
TEST(CacheGet, NullNameDoesNothing) {
    setup();
    kit::call_log().clear();
    EXPECT_EQ(kit::call(0xF998, {C, 0, 0}), 0u);
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(load_count(), 0);
    EXPECT_EQ(flags(), 0u);
}

TEST(CacheGet, ReleaseBeforeTheDataThenGetAgainThroughTheLoadRecord) {
    setup();
    const uint32_t key = name_hash("late.gim");
    // Two pending polls, and the get uses up the first, so the request is still open when the
    // entry is released.
    script(key, 2);
    get_by_name("late.gim");
    const uint32_t first = entry(0).object;
    kit::call(0xFBC4, {C, key});
    EXPECT_EQ(entry_count(), 0);
    EXPECT_TRUE(destroyed(first));

    // The record is still listed: a new get references (inserts) an entry of
    // that key without opening again.
    EXPECT_EQ(get_by_hash(key, 0x55), key);
    EXPECT_EQ(opens(key), 1u);
    ASSERT_EQ(entry_count(), 1);
    // An entry made through the load record gets archive key 0, not the 0x55 passed to this get.
    EXPECT_EQ(entry(0).archive, 0u);
    EXPECT_EQ(load_count(), 1);
    frame_step();
    frame_step();
    EXPECT_EQ(load_done(0), 1u);
    // The image goes into the new entry, because the finished load looks the entry up by its key
    // and not by the first, destroyed object.
    EXPECT_EQ(entry(0).width, 64u);
    EXPECT_EQ(closes(key), 1u);

    // Released before its data and not asked for again: the load only closes.
    const uint32_t other = name_hash("gone.gim");
    // The get's own poll takes the one pending answer, so the next frame step finds the data
    // ready.
    script(other, 1);
    get_by_name("gone.gim", 0, 1);
    kit::call(0xFBC4, {C, other});
    EXPECT_EQ(index_of(other), -1);
    frame_step();
    EXPECT_EQ(index_of(other), -1);
    EXPECT_EQ(closes(other), 1u);
}

// The get still answers the key and lists a load, though no entry could be made. The frame step
// then finds no entry for the key, skips the image and closes the request, so it does not stay
// open in the file manager.
TEST(CacheGet, FullCacheStillLoadsAndClosesWithoutEntry) {
    setup();
    for (uint32_t i = 0; i < FC_MAX_ENTRIES; ++i) kit::plant32(entry_addr(i), {i + 1, make_object(1)});
    kit::plant32(C + FC_ENTRY_COUNT, {FC_MAX_ENTRIES});
    const uint32_t key = name_hash("extra.gim");
    script(key, 1);
    EXPECT_EQ(get_by_name("extra.gim"), key);
    EXPECT_EQ(index_of(key), -1);
    EXPECT_EQ(load_count(), 1);
    // Cleared so that the count of image loads below covers the frame step alone.
    kit::call_log().clear();
    frame_step();
    EXPECT_EQ(calls_to(gfx_gdata::LOAD_DATA), 0u);
    EXPECT_EQ(load_done(0), 1u);
    EXPECT_EQ(closes(key), 1u);
}

TEST(CacheGet, FullLoadListRefusesTheRecordInsteadOfTheWordsBehindIt) {
    setup();
    kit::plant32(C + FC_LOAD_COUNT, {FC_MAX_LOADS});
    kit::plant8(C + FC_LOADS + 8 * (FC_MAX_LOADS - 1) + 4, {0});
    // A value to watch: a record written past the end of the full load list must not change the
    // held count.
    kit::plant32(C + FC_HELD_COUNT, {3});
    const uint32_t key = name_hash("over.gim");
    // Ready at once, so the image has to be loaded within the get; no record exists for a later
    // frame step to find.
    script(key, 0);
    EXPECT_EQ(get_by_name("over.gim"), key);
    EXPECT_EQ(psp_read32(C + FC_HELD_COUNT), 3u);
    EXPECT_EQ(load_count(), 1024);
    // The request finishes without a record of its own, and the last one listed must not be marked
    // done in its place.
    EXPECT_EQ(load_done(FC_MAX_LOADS - 1), 0u) << "another file's record";
    EXPECT_EQ(cache_refusals(CACHE_REFUSE_LOADS_FULL), 1u);
    // The refused record does not stop the load: the image arrives and the request is closed as
    // usual.
    EXPECT_EQ(entry(0).width, 64u);
    EXPECT_EQ(closes(key), 1u);
}

// A failed image load costs the object one reference. With one holder that is the last, and the
// entry is removed too; with two the count goes from 2 to 1 and the entry stays with size 0 x 0.
TEST(CacheGet, FailedImageLoadNeverLeavesADestroyedObject) {
    setup();
    lib().load_fails = true;
    const uint32_t only = name_hash("bad1.gim"), shared = name_hash("bad2.gim");
    script(only, 1);
    script(shared, 1);
    get_by_name("bad1.gim", 0, 0);
    get_by_name("bad2.gim", 0, 1);
    // The second get of the same name adds the reference that keeps this object alive through the
    // failure.
    get_by_name("bad2.gim", 0, 1);
    // The objects are noted before the frame step, since afterwards one of the entries can no
    // longer be looked up.
    const uint32_t shared_object = entry((uint32_t)index_of(shared)).object;
    const uint32_t only_object = entry((uint32_t)index_of(only)).object;
    frame_step();
    // One holder: the object is gone and so is the entry.
    EXPECT_TRUE(destroyed(only_object));
    EXPECT_EQ(index_of(only), -1);
    EXPECT_EQ(kit::call(0xFC98, {C, only}), 0u);
    // Two holders: the entry keeps one reference to an object without image.
    ASSERT_NE(index_of(shared), -1);
    const Entry e = entry((uint32_t)index_of(shared));
    EXPECT_EQ(e.object, shared_object);
    EXPECT_EQ(refs(shared_object), 1);
    EXPECT_EQ(e.width, 0u);
    EXPECT_EQ(e.height, 0u);
    // The first release takes the last reference and removes the entry. The second one, and the
    // one for the file that failed alone, find nothing and must be harmless.
    kit::call(0xFBC4, {C, shared});
    kit::call(0xFBC4, {C, shared});
    kit::call(0xFBC4, {C, only});
    EXPECT_EQ(entry_count(), 0);
}

// ---- image load, upload and preparation ---------------------------------------------

TEST(CacheImage, StoresTheImageSizeZeroExtended) {
    // Sizes above 32767 have the top bit of their 16 bits set. Read with sign extension, 40000
    // would be stored as 0xFFFF9C40.
    static const std::pair<uint16_t, uint16_t> sizes[] = {{64, 32}, {40000, 65535}, {1, 32768}};
    setup();
    plant_entries({0x10, 0x20});
    for (auto [w, h] : sizes) {
        lib().width = w;
        lib().height = h;
        kit::call(0x10550, {C, kData, 0x20});
        EXPECT_EQ(kit::call(0x105D8, {C, 0x20}), (uint32_t)w);
        EXPECT_EQ(kit::call(0x105F8, {C, 0x20}), (uint32_t)h);
        // Loading an image again into the same entry does not change the reference count.
        EXPECT_EQ(refs(entry(1).object), 1);
    }
}

TEST(CacheImage, NoBytesOrUncachedHashChangesNothing) {
    setup();
    plant_entries({0x10});
    const std::vector<uint8_t> before = kit::bytes(C, 2 * FC_ENTRY_SIZE);
    kit::call_log().clear();
    // Null data for a cached hash, then real data for a hash that is not cached. Both must return
    // before the image loader is called.
    kit::call(0x10550, {C, 0, 0x10});
    kit::call(0x10550, {C, kData, 0x11});
    EXPECT_EQ(kit::bytes(C, 2 * FC_ENTRY_SIZE), before);
    EXPECT_EQ(calls_to(gfx_gdata::LOAD_DATA), 0u);
}

TEST(CacheImage, UploadAndPreparationRunOnTheObjectOfTheHash) {
    setup();
    std::vector<uint32_t> o = plant_entries({0x10, 0x20});
    // Gives three situations for the calls below: a hash with an object, a hash whose object is
    // null and a hash that is not in the table.
    kit::plant32(entry_addr(1) + FCE_OBJECT, {0});
    // The upload answers 1 once every step is done, 0 when an allocation
    // failed; the release gives nothing back.
    kit::Fake& upload = kit::fake(gfx_gdata::UPLOAD, 1);
    kit::Fake& prepare = kit::fake(gfx_gdata::RELEASE_COPIES);
    // The answer of the upload is passed on. Without an object the upload is not called and the
    // answer is 0.
    EXPECT_EQ(kit::call(0xFCD4, {C, 0x10}), 1u);
    EXPECT_EQ(kit::call(0xFCD4, {C, 0x20}), 0u);
    EXPECT_EQ(kit::call(0xFCD4, {C, 0x30}), 0u);
    // Now the upload itself fails, and its 0 reaches the caller.
    upload.result = 0;
    EXPECT_EQ(kit::call(0xFCD4, {C, 0x10}), 0u);
    // Both calls recorded so far were made for 0x10. Dropping the second leaves one, so the check
    // for a single record below also proves that 0x20 and 0x30 reached no upload.
    upload.calls.erase(upload.calls.begin() + 1);
    kit::call(0xFD6C, {C, 0x10});
    kit::call(0xFD6C, {C, 0x20});
    kit::call(0xFD6C, {C, 0x30});
    ASSERT_EQ(upload.calls.size(), 1u);
    EXPECT_EQ(upload.calls[0].args[0], o[0]);
    ASSERT_EQ(prepare.calls.size(), 1u);
    EXPECT_EQ(prepare.calls[0].args[0], o[0]);
}

// ---- held requests --------------------------------------------------------------------

struct HeldRoute {
    const char* name;
    bool in_archive;
    // Chooses the kind of open: 0 opens the file as an archive, any case with 1 as a plain file.
    uint32_t plain;
    uint32_t open;
};

class CacheHeldRoute : public ::testing::TestWithParam<HeldRoute> {};

// The second request for the same name finds the record of the first and answers the key without
// another open or record.
TEST_P(CacheHeldRoute, OpensOnceAndHoldsOneRecord) {
    const HeldRoute& c = GetParam();
    setup();
    const uint32_t name = plant_name(0, "data/arc.bin");
    const uint32_t key = name_hash("data/arc.bin");
    // The two entry points take their arguments in a different order: with an archive its key
    // comes before the name. Yet the open routine gets the name first, as the list below shows.
    auto request = [&] {
        return c.in_archive ? kit::call(0xF30C, {C, 0x66, name, c.plain, 0x1FFFF})
                            : kit::call(0xF17C, {C, name, c.plain, 0x1FFFF});
    };
    EXPECT_EQ(request(), key);
    EXPECT_EQ(request(), key);
    EXPECT_EQ(opens(key), 1u);
    EXPECT_EQ(held_count(), 1);
    EXPECT_EQ(held_key(0), key);
    EXPECT_EQ(held_done(0), 0u);
    EXPECT_EQ(flags(), 0x01u);
    EXPECT_EQ(entry_count(), 0) << "held requests make no entries";
    const kit::Fake* f = nullptr;
    for (const kit::Fake& x : kit::fakes())
        if (x.address == c.open) f = &x;
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->calls.size(), 1u);
    // The last argument is cut to 16 bits on its way to the open: 0x1FFFF arrives as 0xFFFF.
    const std::vector<uint32_t> want = c.in_archive
        ? std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, name, 0x66, 0xFFFF}
        : std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, name, 0xFFFF};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f->calls[0].args[i], want[i]) << "arg " << i;
}

INSTANTIATE_TEST_SUITE_P(Opens, CacheHeldRoute,
                         ::testing::Values(HeldRoute{"path_archive", false, 0, files_manager::OPEN_ARCHIVE},
                                           HeldRoute{"path_plain", false, 1, files_manager::OPEN_PLAIN},
                                           HeldRoute{"in_archive_archive", true, 0, files_manager::OPEN_ARCHIVE_MEMBER},
                                           HeldRoute{"in_archive_plain", true, 1, files_manager::OPEN_PLAIN_MEMBER}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CacheHeld, NullNameChangesNothing) {
    setup();
    // Covers the first two record slots, so a record written before the null check would be seen
    // even with the count at 0.
    kit::fill(C + FC_HELD, 16, 0xEE);
    kit::call_log().clear();
    EXPECT_EQ(kit::call(0xF17C, {C, 0, 0, 0xFFFF}), 0u);
    EXPECT_EQ(kit::call(0xF30C, {C, 0x66, 0, 0, 0xFFFF}), 0u);
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(held_count(), 0);
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(kit::bytes(C + FC_HELD, 16), std::vector<uint8_t>(16, 0xEE));
}

// The pass that finishes the last request still answers 1 and leaves the busy bit set. The pass
// after it finds nothing open, clears the bit and answers 0.
TEST(CacheHeld, PollAnswersOneOnTheFinishingPassThenZero) {
    setup();
    const uint32_t a = name_hash("a.arc"), b = name_hash("b.arc");
    // A is pending for one poll and B is ready at once, so the first pass finishes B and the
    // second A.
    script(a, 1);
    script(b, 0);
    kit::call(0xF17C, {C, plant_name(0, "a.arc"), 0, 0xFFFF});
    kit::call(0xF17C, {C, plant_name(1, "b.arc"), 0, 0xFFFF});
    // Drops are ignored while held requests load.
    kit::call(0xF4B8, {C, a});
    // The busy bit is set, so the drop of A neither closes the request nor removes its record.
    EXPECT_EQ(held_count(), 2);
    EXPECT_EQ(closes(a), 0u);

    EXPECT_EQ(kit::call(0xF5C0, {C}), 1u);
    EXPECT_EQ(held_done(0), 0u);
    EXPECT_EQ(held_done(1), 1u);
    EXPECT_EQ(kit::call(0xF5C0, {C}), 1u);
    EXPECT_EQ(held_done(0), 1u);
    EXPECT_EQ(flags() & 0x01u, 0x01u);
    EXPECT_EQ(kit::call(0xF5C0, {C}), 0u);
    EXPECT_EQ(flags() & 0x01u, 0u);

    // Now the drop closes A and moves B's record into slot 0.
    kit::plant8(C + FC_HELD + 8 + 5, {0x31, 0x32, 0x33});
    // The three bytes behind B's done byte were just given values, so the comparison below shows
    // that the record moves as a whole 8 bytes.
    kit::call(0xF4B8, {C, a});
    EXPECT_EQ(closes(a), 1u);
    EXPECT_EQ(held_count(), 1);
    // The move is a copy: slot 1 keeps its old contents and is cut off only by the count.
    EXPECT_EQ(kit::bytes(C + FC_HELD, 8), kit::bytes(C + FC_HELD + 8, 8));
    EXPECT_EQ(held_key(0), b);
    // A is no longer listed. The repeated drop must not take B's record out or close A again.
    kit::call(0xF4B8, {C, a});
    EXPECT_EQ(held_count(), 1);
    EXPECT_EQ(closes(a), 1u);
    kit::call(0xF4B8, {C, b});
    EXPECT_EQ(held_count(), 0);
    EXPECT_EQ(closes(b), 1u);
    // B's record still lies in slot 0, past the count: it is not found again.
    kit::call(0xF4B8, {C, b});
    EXPECT_EQ(held_count(), 0);
    EXPECT_EQ(closes(b), 1u);
}

TEST(CacheHeld, MissingRequestCountsAsFinishedAndRaisesTheFlag) {
    setup();
    // Lists a record for a key that was not opened, so the file manager has no request to answer
    // for.
    plant_records(FC_HELD, FC_HELD_COUNT, {{0xDEAD, 0}});
    kit::plant8(C + FC_FLAGS, {FC_HELD_BUSY});
    // If a missing request counted as pending, the poll would answer 1 forever and the loads would
    // not get their turn.
    EXPECT_EQ(kit::call(0xF5C0, {C}), 1u);
    EXPECT_EQ(held_done(0), 1u);
    EXPECT_EQ(missing_flag(), 1u);
    EXPECT_EQ(kit::call(0xF5C0, {C}), 0u);
    // A drop of a request that is no longer listed closes nothing.
    kit::call(0xF4B8, {C, 0xDEAD});
    // The record is taken off the list even though there is no request to close.
    EXPECT_EQ(held_count(), 0);
    EXPECT_EQ(calls_to(files_manager::CLOSE), 0u);
}

TEST(CacheHeld, FullHeldListRefusesTheRecordInsteadOfTheWordsBehindIt) {
    setup();
    kit::plant32(C + FC_HELD_COUNT, {FC_MAX_HELD});
    // The words at the start of the load list must stay untouched when a 65th held record is
    // refused.
    kit::fill(C + FC_LOADS, 8, 0xEE);
    const uint32_t key = name_hash("one.more");
    // The caller still gets the key, so the answer alone does not tell that the record was
    // refused.
    EXPECT_EQ(kit::call(0xF17C, {C, plant_name(0, "one.more"), 0, 0xFFFF}), key);
    EXPECT_EQ(held_count(), 64);
    EXPECT_EQ(kit::bytes(C + FC_LOADS, 8), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(cache_refusals(CACHE_REFUSE_HELD_FULL), 1u);
}

// ---- the per-frame step across frames ---------------------------------------------------

TEST(CacheFrameStep, LoadsWaitForHeldRequestsThenFinishAcrossFrames) {
    setup();
    const uint32_t h = name_hash("h.arc"), a = name_hash("a.gim"), b = name_hash("b.gim"),
                   c = name_hash("c.gim");
    script(h, 1);
    script(a, 3);    // the get's own poll takes one
    script(b, 1, 2); // then a failure status
    script(c, 1);
    kit::call(0xF17C, {C, plant_name(0, "h.arc"), 0, 0xFFFF});
    get_by_name("a.gim", 0, 1);
    get_by_name("b.gim", 0, 2);
    get_by_name("c.gim", 0, 3);
    // The cache still has a record for this key, but the file manager will answer that there is no
    // such request.
    fm().requests[c].listed = false; // closed behind the cache's back
    ASSERT_EQ(load_count(), 3);
    EXPECT_EQ(flags(), 0x01u | 0x02u);

    struct Frame {
        // Counts polls of the load list alone; records already done are not polled again.
        uint32_t status_polls;     // load status polls this frame
        std::array<uint32_t, 3> done;
        uint32_t a_width;
        int32_t load_count;
        uint32_t flags;
    };
    // File a has three pending answers: the get takes one, frames 2 and 3 take the others, and
    // frame 4 finds it ready. Frames 0 and 1 poll no loads because the held poll answers 1 in
    // both.
    static const Frame frames[] = {
        {0, {0, 0, 0}, 0, 3, FC_HELD_BUSY | FC_LOADS_BUSY}, // held request still loading
        {0, {0, 0, 0}, 0, 3, FC_HELD_BUSY | FC_LOADS_BUSY}, // it finishes: the poll still answers 1
        {3, {0, 1, 1}, 0, 3, FC_LOADS_BUSY},                // a pending, b failed, c missing
        {1, {0, 1, 1}, 0, 3, FC_LOADS_BUSY},
        {1, {1, 1, 1}, 64, 3, FC_LOADS_BUSY},               // a ready: image loaded
        {0, {1, 1, 1}, 64, 0, 0},                           // nothing open: the list is cleared
        {0, {1, 1, 1}, 64, 0, 0},
    };
    // Taken once before the loop. The frames add and remove no entries, so the index stays valid
    // even when the load list is cleared.
    const uint32_t a_index = (uint32_t)index_of(a);
    for (size_t f = 0; f < std::size(frames); ++f) {
        const Frame& want = frames[f];
        // Emptied before each step, so the poll count is that of a single frame.
        kit::call_log().clear();
        frame_step();
        EXPECT_EQ(calls_to(files_manager::STATUS_OR_NONE), want.status_polls) << "frame " << f;
        // Once the list is cleared its records are stale, so the done bytes are compared only
        // while it has entries.
        if (want.load_count > 0) {
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load_done(i), want.done[i]) << "frame " << f << " record " << i;
        }
        EXPECT_EQ(entry(a_index).width, want.a_width) << "frame " << f;
        EXPECT_EQ(load_count(), want.load_count) << "frame " << f;
        EXPECT_EQ(flags(), want.flags) << "frame " << f;
    }
    // File a is closed when its image is loaded and not again by the list clear. File c is not
    // closed at all, since the file manager no longer has it.
    EXPECT_EQ(closes(a), 1u);
    EXPECT_EQ(closes(b), 1u) << "the list clear closes the failed request";
    EXPECT_EQ(closes(c), 0u);
    EXPECT_NE(entry((uint32_t)index_of(b)).object, 0u) << "a failed request leaves the entry empty";
}

TEST(CacheFrameStep, EmptyLoadListClearsItsBusyBit) {
    setup();
    kit::call_log().clear();
    // With no busy bit set the step returns without asking the file manager anything.
    frame_step();
    EXPECT_TRUE(kit::call_log().empty()) << "both bits clear: nothing to do";
    // A busy bit without any record can arise when the list is emptied elsewhere. The step must
    // clear it, or it would stay set for good.
    kit::plant8(C + FC_FLAGS, {FC_LOADS_BUSY});
    kit::plant32(C + FC_LOAD_COUNT, {0});
    frame_step();
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(load_count(), 0);
}

// ---- construction, reset, flushes ---------------------------------------------------------

TEST(CacheSetup, StaticInitialisationConstructsAndRegistersTheDestructor) {
    setup();
    kit::Fake& construct = kit::fake_array_construct();
    kit::fake(inlined::CLEAR_WORDS_12_16, 0, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0]; });
    kit::Fake& reg = kit::fake(crt::REGISTER_STATIC_DTOR);
    // Garbage in the flags and the held count, so the zeros checked below must come from the
    // construction.
    kit::plant8(C + FC_FLAGS, {0xFF});
    kit::plant32(C + FC_HELD_COUNT, {9});
    // Takes no arguments: the initialiser knows the address of the global cache itself.
    kit::call(0xFDF8);
    ASSERT_EQ(construct.calls.size(), 1u);
    EXPECT_EQ(construct.calls[0].args[0], C);
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(held_count(), 0);
    ASSERT_EQ(reg.calls.size(), 1u);
    EXPECT_EQ(reg.calls[0].args[0], 0xF3440u);
    // The constructor can also be called on its own and returns the address it was given.
    EXPECT_EQ(kit::call(0xEF30, {C}), C);
}

// As with the table's own destructor, bit 0 asks for the free and a null address is ignored.
// Objects and requests still held are neither released nor closed.
TEST(CacheSetup, DestructorFreesOnlyWhenAsked) {
    setup();
    kit::Fake& free = kit::fake(sys::HEAP_DELETE);
    plant_entries({1});
    kit::call(0xEF70, {0, 1});
    kit::call(0xEF70, {C, 2});
    EXPECT_TRUE(free.calls.empty());
    kit::call(0xEF70, {C, 1});
    ASSERT_EQ(free.calls.size(), 1u);
    EXPECT_EQ(free.calls[0].args[1], C);
    EXPECT_TRUE(lib().destroyed.empty());
    EXPECT_EQ(calls_to(files_manager::CLOSE), 0u);
}

// The reset empties the entry table and the load list and clears both busy bits, yet the held
// records stay, even one that is not done. Their requests can therefore still be flushed or
// dropped later.
TEST(CacheSetup, ResetKeepsHeldRecords) {
    setup();
    plant_entries({1, 2});
    plant_records(FC_HELD, FC_HELD_COUNT, {{0x11, 0}, {0x22, 1}});
    plant_records(FC_LOADS, FC_LOAD_COUNT, {{0x33, 0}});
    kit::plant8(C + FC_FLAGS, {3});
    const std::vector<uint8_t> held = kit::bytes(C + FC_HELD, 16);
    kit::call_log().clear();
    kit::call(0xEFC4, {C});
    EXPECT_EQ(entry_count(), 0);
    EXPECT_EQ(last_index(), -1);
    EXPECT_EQ(load_count(), 0);
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(held_count(), 2);
    EXPECT_EQ(kit::bytes(C + FC_HELD, 16), held);
    EXPECT_TRUE(kit::call_log().empty()) << "no request closed, no object released";
}

// A flush closes each listed request that the file manager still knows, then sets the count to 0.
// It does nothing while the held requests are busy.
TEST(CacheSetup, FlushesCloseWhatIsStillListed) {
    setup();
    const uint32_t keys[3] = {0x101, 0x202, 0x303};
    // The middle key is left unopened, so the flush meets a record whose request does not exist.
    for (uint32_t k : {keys[0], keys[2]}) open_key(k);
    plant_records(FC_HELD, FC_HELD_COUNT, {{keys[0], 1}, {keys[1], 0}, {keys[2], 0}});
    const std::vector<uint8_t> records = kit::bytes(C + FC_HELD, 24);

    kit::plant8(C + FC_FLAGS, {FC_HELD_BUSY});
    kit::call(0xF000, {C});
    EXPECT_EQ(held_count(), 3);
    EXPECT_EQ(calls_to(files_manager::CLOSE), 0u);

    kit::plant8(C + FC_FLAGS, {0});
    kit::call(0xF000, {C});
    EXPECT_EQ(closes(keys[0]), 1u);
    EXPECT_EQ(closes(keys[2]), 1u);
    // Two closes for three records: the unknown 0x202 is skipped without ending the loop, for
    // 0x303 behind it is closed.
    EXPECT_EQ(calls_to(files_manager::CLOSE), 2u);
    EXPECT_EQ(held_count(), 0);
    // The records themselves are not wiped; the count alone says that the list is empty.
    EXPECT_EQ(kit::bytes(C + FC_HELD, 24), records);

    kit::call_log().clear();
    kit::plant32(C + FC_LOAD_COUNT, {0});
    kit::plant8(C + FC_FLAGS, {FC_HELD_BUSY});
    // An empty load list needs no call to the file manager, whatever the busy bit of the held
    // requests says.
    kit::call(0xF0A8, {C});
    EXPECT_EQ(load_count(), 0);
    EXPECT_TRUE(kit::call_log().empty());
}

TEST(CacheSetup, ReleaseOfEverythingWhileHeldRequestsLoad) {
    setup();
    std::vector<uint32_t> o = plant_entries({1, 2, 3}, {1, 2, 7});
    // The keep field and the counts 1, 2 and 7 must not save any object here.
    kit::plant32(entry_addr(0) + FCE_KEEP, {1});
    open_key(0x11);
    open_key(0x22);
    plant_records(FC_HELD, FC_HELD_COUNT, {{0x11, 0}});
    plant_records(FC_LOADS, FC_LOAD_COUNT, {{0x22, 0}});
    kit::plant8(C + FC_FLAGS, {FC_HELD_BUSY | FC_LOADS_BUSY});
    // Releases the entries and closes the loads. The held record survives because its busy bit is
    // still set when its flush runs; the flags are cleared afterwards.
    kit::call(0xF13C, {C});
    for (uint32_t x : o) EXPECT_TRUE(destroyed(x));
    EXPECT_EQ(entry_count(), 0);
    EXPECT_EQ(load_count(), 0);
    EXPECT_EQ(closes(0x22), 1u);
    EXPECT_EQ(held_count(), 1);
    EXPECT_EQ(closes(0x11), 0u);
    EXPECT_EQ(flags(), 0u);
    // Now that the busy bit is clear, the same flush closes the held request that was left over.
    kit::call(0xF000, {C});
    EXPECT_EQ(closes(0x11), 1u);
    EXPECT_EQ(held_count(), 0);
}

} // namespace
