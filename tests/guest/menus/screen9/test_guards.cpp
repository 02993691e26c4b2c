// The refused steps: each input that would write past the lists or walk a
// directory without end, next to the nearest input that takes the normal
// path.
#include "screen9_kit.h"
#include "guest/scenes/exports.h"

namespace s9 {
namespace {

TEST_F(Screen9, AnAppendToAListOfNegativeLengthWritesNothing) {
    set_list({}, 0, 0);
    psp_write16(kObj + LIST_COUNT, 0xFFFF);
    const auto before = kit::bytes(kObj, SIZE);
    rk::call(F_APPEND, {kObj, 7});
    EXPECT_EQ(kit::bytes(kObj, SIZE), before);
    EXPECT_EQ(guard_count(G_LIST_SLOT), 1u);
    // Length 0 appends.
    psp_write16(kObj + LIST_COUNT, 0);
    rk::call(F_APPEND, {kObj, 7});
    EXPECT_EQ(list_state(), (ListState{{7}, 1, 0, 0}));
    EXPECT_EQ(guard_count(G_LIST_SLOT), 1u);
}

TEST_F(Screen9, APlayOrderStopsAtItsNinetyNineSlots) {
    for (uint32_t count : {99u, 120u}) {
        setup();
        set_list_of(99, 0, 0);
        psp_write16(kObj + LIST_COUNT, count);
        const uint32_t after = kObj + PLAY_ORDER + 2 * LIST_SLOTS;
        kit::fill(after, 2, 0xC3);
        rk::call(F_PLAY, {kObj});
        EXPECT_EQ(psp_read16(after), 0xC3C3u);
        EXPECT_EQ(sh(kObj + PLAY_ORDER + 2 * 98), 98);
        EXPECT_EQ(guard_count(G_LIST_SLOT), count > 99 ? 1u : 0u);
    }
}

TEST_F(Screen9, AFillWhoseFirstItemNeverRecursEnds) {
    // Lookup k answers an item with id 1000 + k; the first id recurs at
    // lookup `recur` (0: never). A directory of 65535 items recurs at 65535.
    for (uint32_t recur : {0u, 65535u}) {
        setup();
        directory({1});
        uint32_t k = 0;
        answer(scenes::ITEM_LIST_AT, [&k, recur](const Call&) {
            const uint32_t id = (recur != 0 && k == recur) ? 1000 : 1000 + k;
            ++k;
            psp_write32(kItems + scenes::list_item::RECORD, record_of(id));
            psp_write32(record_of(id) + scenes::list_record::ID, id);
            return kItems;
        });
        rk::call(F_FILL, {kObj});
        EXPECT_EQ(sh(kObj + LIST_COUNT), 99);
        EXPECT_EQ(guard_count(G_ENDLESS_FILL), recur == 0 ? 1u : 0u);
        EXPECT_EQ(k, recur == 0 ? 65537u : 65536u);
        EXPECT_EQ(w(kObj + SNAPSHOT_OFF), 0u);
        EXPECT_EQ(w(kObj + ITEM_INDEX), 0u);
    }
}

} // namespace
} // namespace s9
