// The sprite pool: construction through the array construction, the three
// allocations, free and release-all, the begin-frame step (cache step
// first) and the depth-ordered draw with its after-draw rules.
#include "cache_test_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <random>

using namespace cache_kit;

namespace {

// Guest address of the pool. The slot and table addresses below are offsets from it, and it is the
// first argument of the pool calls except the null case of the destructor.
constexpr uint32_t P = SPRITE_POOL;

// The slots start at the pool's own address, so slot 0 and the pool share one address.
uint32_t slot(uint32_t i) { return P + SP_SLOT_SIZE * i; }
uint32_t sprite(uint32_t i) { return slot(i) + SLOT_SPRITE; }
uint32_t sprite_flags(uint32_t i) { return psp_read32(sprite(i)); }
// The count is a signed halfword in guest memory, so a stored 0xFFFF would read as -1.
int32_t used() { return (int32_t)(int16_t)psp_read16(P + SP_USED_COUNT); }
// There is no check against the count, so a test can also read the stale entries that a free
// leaves above it.
uint32_t used_at(uint32_t k) { return psp_read32(P + SP_USED_SLOTS + 4 * k); }
uint32_t next_slot() { return psp_read32(P + SP_NEXT_SLOT); }

// The sprite operations the pool calls, reduced to the flag bits it reads.
void fake_sprites() {
    // Builds a fake initialiser that ORs its bits into the sprite's flag word and stores the slot
    // index from the second argument at offset 170, where the allocation tests read it back. Both
    // bit sets contain 0x01, the mark that a slot is taken; without it the next search would hand
    // out the same slot again.
    auto set_up = [](uint32_t bits) {
        return [bits] {
            const uint32_t s = psp_cpu.gpr[PSP_A0];
            psp_write32(s, psp_read32(s) | bits);
            psp_write16(s + 170, psp_cpu.gpr[PSP_A1]);
        };
    };
    kit::fake(gfx_texture::SPRITE_SLOT_INIT, 0, set_up(0x11));
    kit::fake(gfx_texture::SPRITE_SLOT_INIT_BY_NAME, 0, set_up(0x03));
    kit::fake(gfx_texture::SPRITE_SLOT_INIT_BY_HASH, 0, set_up(0x03));
    // Only bit 0 is cleared. That frees the slot for a later search, while bits such as 0x08 or
    // 0x100 stay in the word.
    kit::fake(gfx_texture::SPRITE_RELEASE_TEXTURE, 0, [] {
        const uint32_t s = psp_cpu.gpr[PSP_A0];
        psp_write32(s, psp_read32(s) & ~1u);
    });
    kit::fake(gfx_texture::SPRITE_RESOLVE_TEXTURE_SIZE);
    kit::fake(gfx_texture::SPRITE_DRAW);
    // A nonzero third argument sets the mask and zero clears it: 0x109 with mask 0x08 and zero
    // becomes 0x101.
    kit::fake(inlined::SET_FLAGS32, 0, [] {
        const uint32_t* r = psp_cpu.gpr;
        const uint32_t w = psp_read32(r[PSP_A0]);
        psp_write32(r[PSP_A0], r[PSP_A2] ? (w | r[PSP_A1]) : (w & ~r[PSP_A1]));
    });
    kit::fake(inlined::STORE_ZERO_BYTE, 0, [] {
        psp_write8(psp_cpu.gpr[PSP_A0], 0);
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    });
}

void pool_setup(bool active = true) {
    setup();
    fake_sprites();
    // Bit 0 activates the pool. The whole byte is written, so no other flag is set.
    kit::plant8(P + SP_FLAGS, {(uint8_t)(active ? 1 : 0)});
}

// Slots in use, in table order, with their sort depths (position z + offset z).
void plant_in_use(std::initializer_list<std::pair<uint32_t, float>> slots, uint32_t extra_flags = 0x08) {
    uint32_t k = 0;
    for (auto [i, z] : slots) {
        kit::plant32(sprite(i), {0x01 | extra_flags});
        // The depth is split into two parts that add up to z, such as 0.5 and 1.5 for 2. The small
        // whole depths used here split exactly, so equal depths stay equal after the addition.
        kit::plant_f32(sprite(i) + 28, {z * 0.25f});
        kit::plant_f32(sprite(i) + 40, {z * 0.75f});
        kit::plant32(P + SP_USED_SLOTS + 4 * k++, {slot(i)});
    }
    kit::plant16(P + SP_USED_COUNT, {(uint16_t)k});
}

// First arguments of the calls to one address, in call order within each fake. If an address has
// been faked more than once, the lists are joined in registration order.
std::vector<uint32_t> args0_of(uint32_t address) {
    std::vector<uint32_t> out;
    for (const kit::Fake& f : kit::fakes())
        if (f.address == address)
            for (const kit::FakeCall& c : f.calls) out.push_back(c.args[0]);
    return out;
}
// The log across all functions and the calls kept in each fake are separate records, so both are
// emptied. The fakes stay registered.
void clear_calls() {
    kit::call_log().clear();
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
}

// ---- construction and lifecycle -------------------------------------------------------

TEST(SpritePoolLifecycle, ConstructsEverySlotInPlace) {
    pool_setup(false);
    kit::fake_array_construct();
    kit::fake(inlined::SPRITE_SLOT_CTOR, 0, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0]; });
    // The fake slot constructor writes nothing, so the 0xEE bytes in the first slot and in the
    // used table survive only if the pool constructor leaves both alone.
    kit::fill(slot(0), 8, 0xEE);
    kit::fill(P + SP_USED_SLOTS, 8, 0xEE);
    // Construction does not reset the search position: 77 must still be there afterwards, while
    // the flags and the count go to 0.
    kit::plant32(P + SP_NEXT_SLOT, {77});
    kit::plant8(P + SP_FLAGS, {0xFF});
    kit::plant16(P + SP_USED_COUNT, {9});
    EXPECT_EQ(kit::call(0xE570, {P}), P);
    const std::vector<uint32_t> slots = args0_of(0xDE028);
    ASSERT_EQ(slots.size(), 640u);
    for (uint32_t i = 0; i < SP_SLOTS; ++i) ASSERT_EQ(slots[i], slot(i));
    EXPECT_EQ(psp_read8(P + SP_FLAGS), 0u);
    EXPECT_EQ(used(), 0);
    EXPECT_EQ(next_slot(), 77u);
    EXPECT_EQ(kit::bytes(slot(0), 8), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(kit::bytes(P + SP_USED_SLOTS, 8), std::vector<uint8_t>(8, 0xEE));
}

TEST(SpritePoolLifecycle, DestructorAndInitialisation) {
    pool_setup(false);
    kit::Fake& destroy = kit::fake(crt::ARRAY_DESTROY);
    kit::Fake& free = kit::fake(sys::HEAP_DELETE);
    // A null pool is ignored, even with the delete bit set.
    kit::call(0xE5C4, {0, 1});
    EXPECT_TRUE(destroy.calls.empty());
    // Only bit 0 of the second argument asks for the memory to be freed. The value 2 destroys the
    // slots but keeps the block, which a plain nonzero test would not do.
    kit::call(0xE5C4, {P, 2});
    ASSERT_EQ(destroy.calls.size(), 1u);
    EXPECT_EQ(destroy.calls[0].args[0], P);
    EXPECT_EQ(destroy.calls[0].args[1], 640u);
    EXPECT_EQ(destroy.calls[0].args[2], 188u);
    EXPECT_EQ(destroy.calls[0].args[3], 0xDE060u);
    EXPECT_TRUE(free.calls.empty());
    kit::call(0xE5C4, {P, 1});
    ASSERT_EQ(free.calls.size(), 1u);
    EXPECT_EQ(free.calls[0].args[1], P);

    // The initialisation resets the cache and activates the pool.
    plant_entries({1, 2});
    kit::plant32(FILE_CACHE + FC_LOAD_COUNT, {4});
    kit::plant8(FILE_CACHE + FC_FLAGS, {3});
    // The flag byte is replaced, not merged: 0x04 goes in and exactly 0x01 comes out. The search
    // position 12 is left as it was.
    kit::plant8(P + SP_FLAGS, {0x04});
    kit::plant16(P + SP_USED_COUNT, {3});
    kit::plant32(P + SP_NEXT_SLOT, {12});
    kit::call(0xE62C, {P});
    EXPECT_EQ(entry_count(), 0);
    EXPECT_EQ(last_index(), -1);
    EXPECT_EQ(load_count(), 0);
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(psp_read8(P + SP_FLAGS), 0x01u);
    EXPECT_EQ(used(), 0);
    EXPECT_EQ(next_slot(), 12u);
}

// ---- allocations ----------------------------------------------------------------------------

struct PlainCase {
    const char* name;
    // Slot index the search starts from.
    uint32_t next;
    std::vector<uint32_t> taken;
    uint32_t expect; // slot index, or SP_SLOTS for none
    // One past the slot that was handed out, wrapping from 639 to 0; unchanged when the search
    // fails.
    uint32_t next_after;
};

class SpritePoolPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(SpritePoolPlain, SearchesFromNextSlot) {
    const PlainCase& c = GetParam();
    pool_setup();
    for (uint32_t i : c.taken) kit::plant32(sprite(i), {0x01});
    // The count is 2 whatever the case marks as taken, which shows that the search goes by bit 0
    // of each sprite and not by the count. The new entry therefore lands at table position 2.
    kit::plant16(P + SP_USED_COUNT, {2});
    kit::plant32(P + SP_NEXT_SLOT, {c.next});
    const uint32_t got = kit::call(0xEAE4, {P});
    EXPECT_EQ(next_slot(), c.next_after);
    // A failed search returns 0 and changes neither the count nor the search position.
    if (c.expect == SP_SLOTS) {
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(used(), 2);
        return;
    }
    EXPECT_EQ(got, sprite(c.expect));
    EXPECT_EQ(psp_read32(slot(c.expect) + SLOT_SPRITE_PTR), sprite(c.expect));
    EXPECT_EQ(used(), 3);
    EXPECT_EQ(used_at(2), slot(c.expect));
    EXPECT_EQ(psp_read16(sprite(c.expect) + 170), c.expect);
}

// Every slot index in ascending order except the listed ones, used to fill the pool down to a few
// free slots.
std::vector<uint32_t> all_but(std::initializer_list<uint32_t> free) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < SP_SLOTS; ++i)
        if (std::find(free.begin(), free.end(), i) == free.end()) v.push_back(i);
    return v;
}

// In search_wraps, 638 and 639 are taken, so the search goes on at 0 and leaves 1 as the next
// position. In only_one_behind it starts at 300 and reaches 299 as the very last candidate, so a
// search that stopped one slot early would miss it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePoolPlain,
    ::testing::Values(PlainCase{"free_at_next", 4, {}, 4, 5},
                      PlainCase{"skips_taken", 5, {5, 6}, 7, 8},
                      PlainCase{"last_slot_wraps_next", 639, {}, 639, 0},
                      PlainCase{"search_wraps", 638, {638, 639}, 0, 1},
                      PlainCase{"none_free", 123, all_but({}), SP_SLOTS, 123},
                      PlainCase{"only_one_behind", 300, all_but({299}), 299, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpritePoolAlloc, SixHundredFortyFirstPlainAllocationFails) {
    pool_setup();
    // Starting at 17 makes the run cross the end of the slots: at k = 623 the expected index is
    // 640 % 640 = 0. After 640 allocations the position is back at 17.
    kit::plant32(P + SP_NEXT_SLOT, {17});
    for (uint32_t k = 0; k < SP_SLOTS; ++k) {
        const uint32_t i = (17 + k) % SP_SLOTS;
        ASSERT_EQ(kit::call(0xEAE4, {P}), sprite(i)) << k;
    }
    EXPECT_EQ(used(), 640);
    EXPECT_EQ(next_slot(), 17u);
    EXPECT_EQ(kit::call(0xEAE4, {P}), 0u);
    EXPECT_EQ(next_slot(), 17u);
    EXPECT_EQ(used(), 640);
}

TEST(SpritePoolAlloc, FileAllocationsTakeTheLowestFreeSlot) {
    struct Case {
        uint32_t start, set_up, file;
    };
    static const Case cases[] = {{0xEC08, gfx_texture::SPRITE_SLOT_INIT_BY_NAME, 0x280000},
                                 {0xECEC, gfx_texture::SPRITE_SLOT_INIT_BY_HASH, 0xCAFE0123}};
    for (const Case& c : cases) {
        pool_setup();
        kit::plant32(sprite(0), {0x01});
        kit::plant32(sprite(2), {0x01});
        kit::plant16(P + SP_USED_COUNT, {2});
        // The file allocations neither read nor move the search position. With slots 0 and 2 taken
        // they return slot 1, although a search from 200 would have found 200.
        kit::plant32(P + SP_NEXT_SLOT, {200});
        EXPECT_EQ(kit::call(c.start, {P, c.file, 0x44}), sprite(1));
        EXPECT_EQ(next_slot(), 200u);
        EXPECT_EQ(used(), 3);
        EXPECT_EQ(used_at(2), slot(1));
        EXPECT_EQ(psp_read32(slot(1)), sprite(1));
        // The fakes are set up again for each case, so the scan keeps the last registration of
        // this address that has recorded calls.
        const kit::Fake* f = nullptr;
        for (const kit::Fake& x : kit::fakes())
            if (x.address == c.set_up && !x.calls.empty()) f = &x;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->calls.back().args[0], sprite(1));
        EXPECT_EQ(f->calls.back().args[1], 1u);
        EXPECT_EQ(f->calls.back().args[2], c.file);
        EXPECT_EQ(f->calls.back().args[3], 0x44u);

        // Only the flag bits are filled in and the count stays 3, so the failure comes from
        // finding no free sprite, not from a full table.
        for (uint32_t i = 0; i < SP_SLOTS; ++i) kit::plant32(sprite(i), {0x01});
        EXPECT_EQ(kit::call(c.start, {P, c.file, 0}), 0u);
        EXPECT_EQ(used(), 3);
    }
}

// ---- free and release-all ---------------------------------------------------------------------

TEST(SpritePoolFree, LastEntryMovesIntoTheHole) {
    pool_setup();
    plant_in_use({{10, 1}, {20, 2}, {30, 3}});
    clear_calls();
    // The free looks the sprite up in the used table and fills its position with the last entry,
    // so table order is not kept: 10, 20, 30 becomes 30, 20.
    kit::call(0xE90C, {P, sprite(10)});
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_RELEASE_TEXTURE), std::vector<uint32_t>{sprite(10)});
    EXPECT_EQ(used(), 2);
    EXPECT_EQ(used_at(0), slot(30));
    EXPECT_EQ(used_at(1), slot(20));
    EXPECT_EQ(used_at(2), slot(30)) << "the entry above the count is not cleared";

    // Not in the table: nothing happens.
    clear_calls();
    // Sprite 10 has just left the table and 40 was never in it.
    kit::call(0xE90C, {P, sprite(10)});
    kit::call(0xE90C, {P, sprite(40)});
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(used(), 2);
    // The last position is copied onto itself.
    kit::call(0xE90C, {P, sprite(20)});
    EXPECT_EQ(used(), 1);
    EXPECT_EQ(used_at(0), slot(30));
    kit::call(0xE90C, {P, sprite(30)});
    // Position 0 still holds this slot above the count of 0, so the lookup must stop at the count.
    // Otherwise the second free would release the sprite again and take the count below zero.
    kit::call(0xE90C, {P, sprite(30)});
    EXPECT_EQ(used(), 0);
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_RELEASE_TEXTURE).size(), 2u);
}

TEST(SpritePoolFree, ReleaseAllReleasesSpritesAndTheCache) {
    pool_setup();
    plant_in_use({{1, 1}, {2, 2}, {3, 3}});
    // This slot is listed but its in-use bit is clear, so release-all skips it and still empties
    // the table.
    kit::plant32(sprite(2), {0});
    std::vector<uint32_t> o = plant_entries({5, 6}, {1, 9});
    clear_calls();
    kit::call(0xE688, {P});
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_RELEASE_TEXTURE), (std::vector<uint32_t>{sprite(1), sprite(3)}));
    EXPECT_EQ(used(), 0);
    EXPECT_TRUE(destroyed(o[0]));
    EXPECT_TRUE(destroyed(o[1]));
    EXPECT_EQ(entry_count(), 0);
}

// ---- begin-frame step and draw --------------------------------------------------------------

TEST(SpritePoolFrame, BeginFrameRunsTheCacheStepFirst) {
    for (bool active : {false, true}) {
        pool_setup(active);
        plant_in_use({{4, 0}, {9, 0}});
        // An open held request makes the cache's frame step visible as a status poll.
        plant_records(FC_HELD, FC_HELD_COUNT, {{0x77, 0}});
        kit::plant8(FILE_CACHE + FC_FLAGS, {FC_HELD_BUSY});
        clear_calls();
        kit::call(0xE764, {P});
        // An inactive pool returns before the cache step, so the held request is not polled
        // either.
        if (!active) {
            EXPECT_TRUE(kit::call_log().empty());
            continue;
        }
        // The shared log is compared because the order between different functions matters here;
        // the per-fake records cannot show it.
        EXPECT_EQ(kit::call_log(),
                  (std::vector<uint32_t>{files_manager::STATUS_NOTE_MISSING, gfx_texture::SPRITE_RESOLVE_TEXTURE_SIZE, gfx_texture::SPRITE_RESOLVE_TEXTURE_SIZE}));
        EXPECT_EQ(args0_of(gfx_texture::SPRITE_RESOLVE_TEXTURE_SIZE), (std::vector<uint32_t>{sprite(4), sprite(9)}));
    }
}

struct DepthCase {
    const char* name;
    std::vector<float> depths;      // of slots 0, 1, ... in table order
    std::vector<uint32_t> drawn;    // slot indexes in draw order
};

class SpritePoolDraw : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SpritePoolDraw, DrawsDeeperSpritesFirst) {
    const DepthCase& c = GetParam();
    pool_setup();
    for (uint32_t i = 0; i < c.depths.size(); ++i) {
        // 0x01 marks the sprite as in use and 0x08 as shown.
        kit::plant32(sprite(i), {0x09});
        kit::plant_f32(sprite(i) + 28, {c.depths[i] - 1.0f});
        kit::plant_f32(sprite(i) + 40, {1.0f});
        kit::plant32(P + SP_USED_SLOTS + 4 * i, {slot(i)});
    }
    kit::plant16(P + SP_USED_COUNT, {(uint16_t)c.depths.size()});
    clear_calls();
    kit::call(0xE9B0, {P});
    std::vector<uint32_t> want;
    for (uint32_t i : c.drawn) want.push_back(sprite(i));
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_DRAW), want);
}

// Equal depths keep their table order: in five, the two nines are drawn as slots 1 and 3. A
// comparison with NaN is false, so slot 0 stays in front while the 2 and the 8 behind it change
// places.
INSTANTIATE_TEST_SUITE_P(Orders, SpritePoolDraw,
                         ::testing::Values(DepthCase{"one", {3}, {0}},
                                           DepthCase{"in_order", {5, 2}, {0, 1}},
                                           DepthCase{"exchanged", {2, 5}, {1, 0}},
                                           DepthCase{"equal_keep_order", {4, 4}, {0, 1}},
                                           DepthCase{"five", {1, 9, 3, 9, 7}, {1, 3, 4, 2, 0}},
                                           DepthCase{"nan_never_moves", {NAN, 2, 8}, {0, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpritePoolDrawSort, ManyDepthsEndDescending) {
    pool_setup();
    // The fixed seed gives the same sequence of generator values on each run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    constexpr uint32_t n = 300;
    for (uint32_t i = 0; i < n; ++i) {
        kit::plant32(sprite(i), {0x09});
        kit::plant_f32(sprite(i) + 28, {d(rng)});
        kit::plant_f32(sprite(i) + 40, {d(rng)});
        kit::plant32(P + SP_USED_SLOTS + 4 * i, {slot(i)});
    }
    kit::plant16(P + SP_USED_COUNT, {(uint16_t)n});
    // Calls the sort by itself, without drawing, so the table can be checked directly.
    kit::call(0xE8D8, {P});
    float prev = INFINITY;
    std::vector<uint32_t> seen;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t s = used_at(k) + SLOT_SPRITE;
        const float z = psp_read_f32(s + 28) + psp_read_f32(s + 40);
        EXPECT_LE(z, prev) << k;
        prev = z;
        seen.push_back(used_at(k));
    }
    // Descending order alone would also hold if the sort had overwritten one entry with another.
    // Sorting the slot addresses and looking for neighbours that match rules out such duplicates.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(SpritePoolDraw, AfterDrawRules) {
    pool_setup();
    // Table order a(0), b(1), c(2), all the same depth.
    plant_in_use({{0, 1}, {1, 1}, {2, 1}});
    kit::plant32(sprite(0), {0x109}); // free after draw
    // 0x100 is the free-after-draw bit. The show-once byte takes precedence over it for one frame,
    // so this word goes from 0x109 to 0x101 and the slot stays in the table.
    kit::plant32(sprite(1), {0x109}); // show once and free after draw
    kit::plant8(slot(1) + SLOT_SHOW_ONCE, {1});
    clear_calls();
    kit::call(0xE9B0, {P});
    // a is drawn and freed; c moves into position 0 and waits; b loses shown.
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_DRAW), (std::vector<uint32_t>{sprite(0), sprite(1)}));
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_RELEASE_TEXTURE), std::vector<uint32_t>{sprite(0)});
    EXPECT_EQ(used(), 2);
    // The draw moves on to position 1 after freeing position 0, so the entry moved into the hole
    // is not drawn until the next frame.
    EXPECT_EQ(used_at(0), slot(2));
    EXPECT_EQ(sprite_flags(1) & 0x08, 0u);
    EXPECT_EQ(psp_read8(slot(1) + SLOT_SHOW_ONCE), 0u);
    EXPECT_EQ(sprite_flags(1) & 1, 1u) << "not freed in the frame it was shown once";

    clear_calls();
    kit::call(0xE9B0, {P});
    // Slot 1 is still passed to the draw call with its shown bit clear, so the pool does not
    // filter on that bit. Its show-once byte is now 0, and this time free after draw takes effect.
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_DRAW), (std::vector<uint32_t>{sprite(2), sprite(1)}));
    EXPECT_EQ(args0_of(gfx_texture::SPRITE_RELEASE_TEXTURE), std::vector<uint32_t>{sprite(1)});
    EXPECT_EQ(used(), 1);
}

TEST(SpritePoolDraw, InactivePoolDrawsNothing) {
    pool_setup(false);
    plant_in_use({{0, 1}, {1, 2}});
    clear_calls();
    kit::call(0xE9B0, {P});
    EXPECT_TRUE(kit::call_log().empty());
    // The depths 1 and 2 are in ascending order, so a sort would have exchanged them. Slot 0 still
    // in front shows that an inactive pool skips the sort too.
    EXPECT_EQ(used_at(0), slot(0));
}

} // namespace
