// The sprite record: construction, reset, destruction and the pending-size
// step as byte images; the set-ups, binding and release with the file-cache
// calls a recording fake sees.
#include "sprite_kit.h"
#include "guest/files/cache/exports.h"

using namespace sprite_kit;

namespace {

class Sprite : public ::testing::Test {
protected:
    void SetUp() override { sprite_kit::setup(); }
};

// The record a constructor leaves, with the untouched byte +0xA9 and the
// slot header still marker bytes.
std::vector<uint8_t> constructed_image() {
    // The image starts 8 bytes before the record, so record offset n is at index 8 + n and the 180
    // bytes after the header cover the whole record. Bytes that are not written below stay marker
    // bytes, which also catches a write outside the fields expected here.
    std::vector<uint8_t> img(188, kMarker);
    auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(&img[8 + off], &v, 4); };
    auto putf = [&](uint32_t off, float v) { std::memcpy(&img[8 + off], &v, 4); };
    // Zeroes the 42 words below 0xA8. It has to come before the other puts, which would otherwise
    // be wiped where they fall into this range.
    for (uint32_t off = 0; off < 0xA8; off += 4) put32(off, 0);
    put32(SP_COLOUR, 0xFFFFFFFFu);
    putf(SP_SCALE, 1.0f);
    putf(SP_SCALE_X, 1.0f);
    putf(SP_SCALE_Y, 1.0f);
    putf((uint32_t)SP_QUAD + SQ_C0 + 8, 1.0f);
    img[8 + SP_BLEND] = 0;
    img[8 + SP_SLOT] = img[8 + SP_SLOT + 1] = 0;
    put32(SP_PARTS, 0);
    put32(SP_VTABLE, SP_CLASS);
    return img;
}

TEST_F(Sprite, ConstructGivesTheResetRecordWithSlotZeroAndTheClass) {
    construct();
    EXPECT_EQ(kit::bytes(kSprite - 8, 188), constructed_image());
    // The memset cleared the four texture words.
    ASSERT_EQ(calls_of(kMemsetNid).size(), 1u);
    EXPECT_EQ(calls_of(kMemsetNid)[0].args[0], kSprite + 4);
    EXPECT_EQ(calls_of(kMemsetNid)[0].args[2], 16u);
    EXPECT_EQ(kit::reg(PSP_V0), kSprite);
}

TEST_F(Sprite, ResetKeepsSlotIndexSpareByteAndClass) {
    construct();
    // Fills the record, so a field that reset fails to write shows up as 0x3C. The slot index and
    // class word are then given values of their own, because reset must leave both alone.
    kit::fill(kSprite, SP_SIZE, 0x3C);
    psp_write16(kSprite + SP_SLOT, 417);
    psp_write32(kSprite + SP_VTABLE, 0x12345678);
    const auto before = kit::preserved();
    kit::call(0xC8A0, {kSprite});
    std::vector<uint8_t> want = constructed_image();
    want[8 + 0xA9] = 0x3C;
    // 417 is 0x1A1, stored low byte first as 0xA1, 0x01.
    want[8 + SP_SLOT] = 417 & 0xFF;
    want[8 + SP_SLOT + 1] = 417 >> 8;
    const uint32_t vt = 0x12345678;
    std::memcpy(&want[8 + SP_VTABLE], &vt, 4);
    EXPECT_EQ(kit::bytes(kSprite - 8, 188), want);
    auto after = kit::preserved();
    after.gpr[11] = before.gpr[11]; // ra of the host call
    EXPECT_TRUE(after == before);
}

TEST_F(Sprite, DestroyRestoresTheClassAndFreesOnlyWithBitZero) {
    // Bit 0 alone decides about the free: flags 1 and 3 free the sprite, 0 and 2 leave it. Bit 1
    // changes nothing.
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(flags);
        st().heap.freed.clear();
        st().heap.live[kSprite] = SP_SIZE;
        // Clears the class word, so that the value read back after the call must have been written
        // by the destructor.
        psp_write32(kSprite + SP_VTABLE, 0);
        kit::call(0xCA68, {kSprite, flags});
        EXPECT_EQ(psp_read32(kSprite + SP_VTABLE), 0x000F6C28u);
        EXPECT_EQ(st().heap.freed.size(), (flags & 1) ? 1u : 0u);
        // For flags 0 and 2 the block is still listed as live; taking it out gives the next round
        // the same starting point.
        st().heap.live.erase(kSprite);
    }
    st().heap.freed.clear();
    // A null sprite is accepted even with the free bit set, and nothing reaches the heap.
    kit::call(0xCA68, {0, 1});
    EXPECT_TRUE(st().heap.freed.empty());
}

// The pending-size step: which flags and table rows size the sprite.
TEST_F(Sprite, ResolveTextureSizeFollowsTheStateTable) {
    // Each table row pairs a hash with a ready byte. The scan stops at the first row with the
    // sprite's hash: not ready leaves the sprite untouched, ready sizes it. No matching row within
    // the count also sizes it, since nothing is then known to be loading.
    constexpr uint32_t kHash = 0xCAFE0001;
    struct Row {
        const char* what;
        uint32_t flags;
        std::vector<std::pair<uint32_t, uint8_t>> table;
        int32_t count; // the table's count word (-1: the rows' number)
        bool sized;
    };
    const Row rows[] = {
        {"not ready", 0x3, {{0x1, 1}, {kHash, 0}}, -1, false},
        {"ready", 0x3, {{kHash, 1}}, -1, true},
        {"no entry", 0x3, {{0x1, 0}}, -1, true},
        {"first of two decides (not ready)", 0x3, {{kHash, 0}, {kHash, 1}}, -1, false},
        {"first of two decides (ready)", 0x3, {{kHash, 1}, {kHash, 0}}, -1, true},
        {"count 0 scans nothing", 0x3, {{kHash, 0}}, 0, true},
        {"negative count scans nothing", 0x3, {{kHash, 0}}, -5, true},
        {"entry past the count", 0x3, {{0x1, 1}, {kHash, 0}}, 1, true},
        {"not in use", 0x2, {}, -1, false},
        {"not pending", 0x1, {}, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sprite_kit::setup();
        construct();
        // A held texture of 64 x 32 in every row, so whether the sprite gets a size depends on the
        // flags and the load table alone.
        cache().entries[kHash] = {0x1000, 64, 32};
        uint32_t i = 0;
        for (const auto& [h, ready] : row.table) {
            // Table rows are 8 bytes apart, with the hash at +0 and the ready byte at +4.
            kit::plant32(files_cache::globals::FILE_CACHE_LOADS + 8 * i, {h});
            kit::plant8(files_cache::globals::FILE_CACHE_LOADS + 8 * i + 4, {ready});
            ++i;
        }
        kit::plant32(files_cache::globals::FILE_CACHE_LOAD_COUNT, {row.count == -1 ? i : (uint32_t)row.count});
        // 0x800 plays no part in the decision; it shows that the step clears the pending bit and
        // keeps the rest. Flags 0x803 become 0x801.
        psp_write32(kSprite + SP_FLAGS, row.flags | 0x800);
        psp_write32(kSprite + SP_HASH, kHash);
        const auto before = kit::bytes(kSprite, SP_SIZE);
        kit::call(0xCAA4, {kSprite});
        if (row.sized) {
            EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 64u);
            EXPECT_EQ(psp_read32(kSprite + SP_TEX_H), 32u);
            EXPECT_EQ(flags(), (row.flags & ~0x2u) | 0x800);
            ASSERT_EQ(log_of(files_cache::TEXTURE_SIZE).size(), 1u);
            EXPECT_EQ(log_of(files_cache::TEXTURE_SIZE)[0].args[0], files_cache::globals::FILE_CACHE);
            EXPECT_EQ(log_of(files_cache::TEXTURE_SIZE)[0].args[2], kHash);
        } else {
            // An unsized sprite must be unchanged in all its bytes, and the cache must not even be
            // asked for the size.
            EXPECT_EQ(kit::bytes(kSprite, SP_SIZE), before);
            EXPECT_TRUE(log_of(files_cache::TEXTURE_SIZE).empty());
        }
    }
}

// The out pair is zeroed before the query: a texture the cache does not
// hold sizes as 0 x 0 whatever the stack held.
TEST_F(Sprite, SizeOfATextureTheCacheDoesNotHoldIsZero) {
    construct();
    kit::fill(kit::kStackTop - 0x100, 0x100, 0x77);
    psp_write32(kSprite + SP_FLAGS, 0x3);
    psp_write32(kSprite + SP_HASH, 0xDEAD);
    psp_write32(kSprite + SP_TEX_W, 5);
    psp_write32(kSprite + SP_TEX_H, 6);
    kit::call(0xCAA4, {kSprite});
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 0u);
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_H), 0u);
    // Pending is cleared even though the size came out as 0 x 0, so the step does not ask again
    // for this texture.
    EXPECT_EQ(flags(), 0x1u);
    // The same through the loader, whose pair also lives on the stack.
    kit::fill(kit::kStackTop - 0x100, 0x100, 0x77);
    psp_write32(kSprite + SP_TEX_W, 5);
    // 0xBEEF is not in the cache yet at this point; the entry is added below and the same call is
    // then repeated.
    kit::call(0xDEE8, {kSprite, 0xBEEF, 0});
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 0u);
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_H), 0u);
    // A held texture still sizes from the cache's entry.
    cache().entries[0xBEEF] = {0x2000, 128, 16};
    kit::call(0xDEE8, {kSprite, 0xBEEF, 0});
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 128u);
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_H), 16u);
}

TEST_F(Sprite, ColourAccessor) {
    construct();
    psp_write32(kSprite + SP_COLOUR, 0x80402010);
    EXPECT_EQ(kit::call(0xCB74, {kSprite}), 0x80402010u);
}

// ---- set-ups ------------------------------------------------------------------------------------

TEST_F(Sprite, UntexturedSetUpGivesFlags11AndTheSlotIndex) {
    construct();
    // A colour left from earlier use: the image expected below has the reset colour, so the set-up
    // must reset the record before it writes flags and slot.
    psp_write32(kSprite + SP_COLOUR, 0x1234);
    // The slot index is stored as 16 bits, so 0x10000 + 639 is kept as 639, bytes 0x7F and 0x02.
    kit::call(0xE4B0, {kSprite, 0x10000 + 639});
    std::vector<uint8_t> want = constructed_image();
    // In use (0x1) and untextured (0x10). The second bit later keeps release from dropping a
    // reference that was never taken.
    want[8] = 0x11;
    want[8 + SP_SLOT] = 639 & 0xFF;
    want[8 + SP_SLOT + 1] = 639 >> 8;
    EXPECT_EQ(kit::bytes(kSprite - 8, 188), want);
    EXPECT_TRUE(st().log.empty() || log_of(files_cache::GET_BY_HASH).empty());
}

TEST_F(Sprite, TexturedSetUpsByNameAndByHash) {
    const uint32_t kName = kArgs + 0x100;
    kit::plant_str(kName, "tex/a.tm2");
    const uint32_t named = name_hash("tex/a.tm2");
    cache().entries[named] = {0x0A000000, 32, 32};
    cache().entries[0x4444] = {0x0B000000, 16, 8};
    // The main set-up takes sprite, slot, name, hash and archive, and prefers the name when it is
    // not null. The two wrappers take a name or a hash in third place and the archive in fourth.
    // The remaining columns are what the cache should be asked and what the sprite should hold
    // afterwards.
    struct Row {
        const char* what;
        uint32_t fn;
        std::vector<uint32_t> args;
        uint32_t get, key, archive, hash, data;
        uint16_t slot;
    };
    const Row rows[] = {
        {"by name ignores the hash", 0xDBB4, {kSprite, 7, kName, 0x4444, 0x99}, files_cache::GET_BY_NAME, kName, 0x99, named,
         0x0A000000, 7},
        {"by hash", 0xDBB4, {kSprite, 8, 0, 0x4444, 0x98}, files_cache::GET_BY_HASH, 0x4444, 0x98, 0x4444, 0x0B000000, 8},
        {"wrapper by name", 0xDC78, {kSprite, 0xFFFF0005, kName, 0x97}, files_cache::GET_BY_NAME, kName, 0x97, named, 0x0A000000,
         5},
        {"wrapper by hash", 0xDCA0, {kSprite, 0x20003, 0x4444, 0}, files_cache::GET_BY_HASH, 0x4444, 0, 0x4444, 0x0B000000, 3},
        {"hash the cache cannot hold", 0xDCA0, {kSprite, 1, 0x5555, 0}, files_cache::GET_BY_HASH, 0x5555, 0, 0x5555, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        st().log.clear();
        construct();
        // All low 16 flag bits are set beforehand, so the 0x3 expected below proves that old flags
        // do not survive a set-up.
        psp_write32(kSprite + SP_FLAGS, 0xFFFF);
        kit::set_args({});
        std::vector<uint32_t> a = row.args;
        // Pads the shorter wrapper calls with zeros to the five arguments passed below.
        a.resize(5, 0);
        kit::call(row.fn, {a[0], a[1], a[2], a[3], a[4]});
        EXPECT_EQ(flags(), 0x3u);
        EXPECT_EQ(psp_read32(kSprite + SP_HASH), row.hash);
        EXPECT_EQ(psp_read32(kSprite + SP_DATA), row.data);
        EXPECT_EQ(psp_read16(kSprite + SP_SLOT), row.slot);
        // A set-up stores no size. It leaves the sprite in use and pending, and the pending-size
        // step fills in width and height later.
        EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 0u);
        ASSERT_EQ(st().log.size() >= 2, true);
        // The order matters: the reference is taken first, then the data address is looked up by
        // hash. In the by-name rows that second key is the hash of the name, not the 0x4444 passed
        // along.
        const Rec& get = st().log[0];
        EXPECT_EQ(get.addr, row.get);
        EXPECT_EQ(get.args[0], files_cache::globals::FILE_CACHE);
        EXPECT_EQ(get.args[1], row.key);
        EXPECT_EQ(get.args[2], row.archive);
        EXPECT_EQ(st().log[1].addr, files_cache::DATA);
        EXPECT_EQ(st().log[1].args[1], row.hash);
    }
}

// ---- the reference rule -------------------------------------------------------------------------------

// Release by flag combination: what the file cache sees.
TEST_F(Sprite, ReleaseDropsAReferenceOnlyWithoutUntexturedBorrowedOrShared) {
    struct Row {
        uint32_t flags;
        bool released;
    };
    // A reference is dropped when 0x1 is set and 0x10, 0x20 and 0x200 are all clear. So 0x1C9
    // releases, because its other bits (0x8, 0x40, 0x80, 0x100) do not count, while 0x230 does
    // not, having no in-use bit as well as all three blockers.
    const Row rows[] = {
        {0x001, true},  {0x009, true},  {0x003, true},  {0x011, false}, {0x021, false}, {0x201, false},
        {0x231, false}, {0x000, false}, {0x230, false}, {0x1C9, true},  {0x101, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        st().log.clear();
        construct();
        psp_write32(kSprite + SP_FLAGS, row.flags);
        psp_write32(kSprite + SP_HASH, 0x7777);
        psp_write32(kSprite + SP_DATA, 0x0C000000);
        psp_write32(kSprite + SP_TEX_W, 12);
        kit::call(0xDB40, {kSprite});
        const auto rel = log_of(files_cache::RELEASE);
        EXPECT_EQ(rel.size(), row.released ? 1u : 0u);
        if (row.released) {
            EXPECT_EQ(rel[0].args[0], files_cache::globals::FILE_CACHE);
            EXPECT_EQ(rel[0].args[1], 0x7777u);
        }
        // The data address is cleared together with the reference. A sprite that owned none keeps
        // its address.
        EXPECT_EQ(psp_read32(kSprite + SP_DATA), row.released ? 0u : 0x0C000000u);
        // The in-use bit goes in either case, which is what makes a second release harmless to the
        // reference count. Hash and width stay as they were.
        EXPECT_EQ(flags(), row.flags & ~0x1u);
        EXPECT_EQ(psp_read32(kSprite + SP_HASH), 0x7777u);
        EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 12u);
    }
}

// Set-up, binding and release in sequence, with the references the cache
// counts after each step.
TEST_F(Sprite, ReferencesThroughSetUpBindingAndRelease) {
    cache().entries[0x10] = {0x0D000000, 8, 8};
    cache().entries[0x20] = {0x0E000000, 16, 16};
    construct();
    // Untextured, then borrowed: no reference, nothing released.
    kit::call(0xE4B0, {kSprite, 2});
    // The third argument selects ownership. With 0 the sprite borrows: untextured (0x10) is
    // exchanged for borrowed (0x20), giving 0x21.
    kit::call(0xE504, {kSprite, 0x10, 0});
    EXPECT_EQ(flags(), 0x21u);
    EXPECT_EQ(psp_read32(kSprite + SP_DATA), 0x0D000000u);
    kit::call(0xDB40, {kSprite});
    EXPECT_TRUE(log_of(files_cache::RELEASE).empty());
    kit::call(0xDB40, {kSprite}); // not in use any more: nothing
    EXPECT_TRUE(log_of(files_cache::RELEASE).empty());

    // Owned binding takes over the caller's reference: one release.
    kit::call(0xE4B0, {kSprite, 2});
    // Sets borrowed and pending on top of the set-up's 0x11, so the owned binding has something to
    // clear and something to keep.
    psp_write32(kSprite + SP_FLAGS, flags() | SPF_BORROWED | SPF_PENDING);
    kit::call(0xE504, {kSprite, 0x20, 1});
    EXPECT_EQ(flags(), 0x3u); // untextured and borrowed clear, pending kept
    // Binding does not ask the cache for a reference of its own. The caller must already hold one,
    // and passing 1 hands it over to the sprite.
    EXPECT_TRUE(log_of(files_cache::GET_BY_HASH).empty());
    kit::call(0xDB40, {kSprite});
    kit::call(0xDB40, {kSprite});
    // The log covers the whole test: of the four releases called, just the first one after the
    // owned binding reached the cache.
    EXPECT_EQ(log_of(files_cache::RELEASE).size(), 1u);

    // A hash the cache does not hold binds no data.
    kit::call(0xE504, {kSprite, 0x30, 0});
    EXPECT_EQ(psp_read32(kSprite + SP_DATA), 0u);
}

// Load takes one reference per new hash, reload one per call; neither
// drops the reference of the hash it replaces.
TEST_F(Sprite, LoadAndReloadByHashReferences) {
    cache().entries[0x10] = {0x0D000000, 8, 4};
    cache().entries[0x20] = {0x0E000000, 16, 2};
    construct();
    kit::call(0xE4B0, {kSprite, 1});
    kit::call(0xDDEC, {kSprite, 0x10, 0x55});
    kit::call(0xDDEC, {kSprite, 0x10, 0x55});
    // The second load finds its hash already in the sprite and returns without taking another
    // reference.
    EXPECT_EQ(cache().refs[0x10], 1);
    EXPECT_EQ(log_of(files_cache::GET_BY_HASH)[0].args[2], 0x55u);
    kit::call(0xDDEC, {kSprite, 0x20, 0});
    // The count for 0x10 is still 1 although the sprite now shows 0x20. A caller that switches
    // textures this way has to release the old one itself.
    EXPECT_EQ(cache().refs[0x10], 1);
    EXPECT_EQ(cache().refs[0x20], 1);
    EXPECT_TRUE(log_of(files_cache::RELEASE).empty());
    kit::call(0xDEE8, {kSprite, 0x20, 0});
    kit::call(0xDEE8, {kSprite, 0x20, 0});
    // One reference from the load and one from each of the two reloads: reload does not compare
    // the hash first.
    EXPECT_EQ(cache().refs[0x20], 3);
    EXPECT_EQ(flags(), 0x11u); // untextured and borrowed keep their values
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), 16u);
    EXPECT_EQ(psp_read32(kSprite + SP_TEX_H), 2u);
    EXPECT_EQ(psp_read32(kSprite + SP_DATA), 0x0E000000u);

    // Hash 0 on a freshly reset sprite: nothing at all.
    construct();
    st().log.clear();
    // The reset record's hash is 0, so loading hash 0 counts as no change and the cache is not
    // called.
    kit::call(0xDDEC, {kSprite, 0, 0});
    EXPECT_TRUE(st().log.empty());
}

TEST_F(Sprite, LoadByHashSetsPendingOnlyForATextureStillLoading) {
    constexpr uint32_t kHash = 0x4321;
    cache().entries[kHash] = {0x0D000000, 40, 30};
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, uint8_t>> table;
        bool pending;
    };
    const Row rows[] = {
        {"loading", {{0x1, 1}, {kHash, 0}}, true},
        {"ready", {{kHash, 1}}, false},
        {"no entry", {}, false},
        {"first of two", {{kHash, 0}, {kHash, 1}}, true},
    };
    for (uint32_t fn : {0xDDECu, 0xDEE8u}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (fn == 0xDDEC ? " load" : " reload"));
            // Also resets the stored hash, without which the load at 0xDDEC would see the same
            // hash again from the second row on and return early.
            construct();
            psp_write32(kSprite + SP_FLAGS, 0x1);
            psp_write32(kSprite + SP_TEX_W, 9);
            psp_write32(kSprite + SP_TEX_H, 9);
            uint32_t i = 0;
            for (const auto& [h, ready] : row.table) {
                kit::plant32(files_cache::globals::FILE_CACHE_LOADS + 8 * i, {h});
                kit::plant8(files_cache::globals::FILE_CACHE_LOADS + 8 * i + 4, {ready});
                ++i;
            }
            // Rows written by an earlier case stay in memory behind the count. For "no entry" the
            // count is 0, so those leftovers are not scanned.
            kit::plant32(files_cache::globals::FILE_CACHE_LOAD_COUNT, {i});
            const auto before = kit::preserved();
            kit::call(fn, {kSprite, kHash, 0});
            EXPECT_EQ(flags(), row.pending ? 0x3u : 0x1u);
            // While the texture is loading the old 9 x 9 stays and pending is set for the later
            // step; otherwise the size is taken at once, 40 x 30.
            EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), row.pending ? 9u : 40u);
            EXPECT_EQ(psp_read32(kSprite + SP_TEX_H), row.pending ? 9u : 30u);
            auto after = kit::preserved();
            // The call itself changes ra, so that one register is left out of the comparison.
            after.gpr[11] = before.gpr[11];
            EXPECT_TRUE(after == before);
        }
    }
}

// The pieces the loaders continue in run from the frame and registers they
// are entered with.
TEST_F(Sprite, LoaderPiecesResumeFromTheirFrame) {
    constexpr uint32_t kHash = 0x4321;
    cache().entries[kHash] = {0x0D000000, 40, 30};
    // The sprite's hash is in the second row, not ready; the third row belongs to another hash and
    // is ready. Pieces that search and pieces that trust s3 therefore come to different results.
    state_table({{0x1, 1}, {kHash, 0}, {0x2, 1}});
    for (uint32_t piece : {0xDE5Cu, 0xDF40u, 0xDEA0u, 0xDF84u}) {
        SCOPED_TRACE(piece);
        construct();
        psp_write32(kSprite + SP_FLAGS, 0x1);
        // The frame as the start leaves it: saved s0-s3 and ra.
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x20;
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        // The saved words start at sp + 8. Their values differ from what s0 to s3 hold on entry,
        // so the checks below show that the registers were restored from the frame.
        kit::plant32(sp + 8, {0x5A0, 0x5A1, 0x5A2, 0x5A3, 0});
        psp_cpu.gpr[PSP_S0] = kSprite;
        psp_cpu.gpr[PSP_S1] = kHash;
        psp_cpu.gpr[PSP_S2] = 0;
        // The step piece takes the entry found in s3: the ready one here.
        psp_cpu.gpr[PSP_S3] = files_cache::globals::FILE_CACHE_LOADS + 16;
        kit::call(piece, {});
        // The pieces at 0xDE5C and 0xDF40 run the table search again, ignore s3 and find the row
        // that is not ready: pending is set and the width stays 0. The other two start after the
        // search, accept the ready row in s3 and size the sprite to 40.
        const bool search = piece == 0xDE5C || piece == 0xDF40;
        EXPECT_EQ(flags(), search ? 0x3u : 0x1u);
        EXPECT_EQ(psp_read32(kSprite + SP_TEX_W), search ? 0u : 40u);
        // The pieces pop the 0x20-byte frame themselves, so they must be entered with it already
        // in place.
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A0u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S3], 0x5A3u);
    }
    // The epilogue alone pops the frame.
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x20;
    kit::plant32(kit::kStackTop - 0x20 + 8, {0x6A0, 0x6A1, 0x6A2, 0x6A3, 0});
    // Entered directly, it needs nothing but sp: it reloads the saved registers and adds 0x20
    // back.
    kit::call(0xDED4, {});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S2], 0x6A2u);
}

} // namespace
