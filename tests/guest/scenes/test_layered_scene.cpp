// The layered scene's object: construction, destruction, start, release,
// draw and the item catalog's release.
#include "layered_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

using lk::kScene;
using lk::sb;
using lk::sh;
using lk::sw;

struct LayeredScene : lk::Fixture {};

TEST_F(LayeredScene, ConstructorLaysOutTheObject) {
    // A non-zero pattern beforehand separates bytes the constructor clears from bytes it never
    // writes.
    kit::fill(kScene, LAY_SIZE, 0xA5);
    EXPECT_EQ(rk::call(0x2AE60, {kScene}), kScene);
    EXPECT_EQ(sw(shell::scene::VTABLE), 0xF6FB8u);
    EXPECT_EQ(sh(LAY_ARENA), 0x8001u);
    // Bytes 40 to 47 are left out of the zero checks.
    for (uint32_t off = 0; off < 40; ++off) EXPECT_EQ(sb(off), 0u) << off;
    for (uint32_t off = 48; off < 100; ++off) EXPECT_EQ(sb(off), 0u) << off;
    for (uint32_t off = LAY_IFACE_FRONT; off < LAY_PEND_LAYER; ++off) EXPECT_EQ(sb(off), 0u) << off;
    for (uint32_t off = LAY_LISTS; off < LAY_COMPARATOR; ++off) EXPECT_EQ(sb(off), 0u) << off;
    EXPECT_EQ(sw(LAY_COMPARATOR), 0x00050003u);
    EXPECT_EQ(sw(LAY_COMPARATOR + 4), 0x2E05Cu);
    // The pending fields wait for the start.
    EXPECT_EQ(sb(LAY_PEND_LAYER), 0xA5u);
    const auto arrays = rk::calls_to(crt::ARRAY_CONSTRUCT);
    ASSERT_EQ(arrays.size(), 3u);
    // Arguments of each array construction: first element, element count, element size and element
    // constructor.
    const uint32_t expect[3][4] = {{kScene + LAY_FOCUS, 2, 12, inlined::LAYERED_SCENE_RECORD_CTOR},
                                   {kScene + LAY_IFACE_MGR, 2, ui_layers::ui_layer_manager::SIZE, ui_layers::INIT},
                                   {kScene + LAY_LAYOUT_MGR, 2, ui_layers::ui_layer_manager::SIZE, ui_layers::INIT}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t a = 0; a < 4; ++a) EXPECT_EQ(arrays[i].args[a], expect[i][a]) << i << " " << a;
    // Two manager pairs with two elements each, so the element constructor runs four times.
    EXPECT_EQ(rk::calls_to(ui_layers::INIT).size(), 4u);
    const auto five = rk::calls_to(inlined::STEP5_SET);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].args[0], kScene);
    std::vector<uint32_t> records;
    // Subtracting the scene's address leaves field offsets, which also pins the order in which the
    // three state records are set up.
    for (const rk::Call& c : rk::calls_to(inlined::STEP1_SET)) records.push_back(c.args[0] - kScene);
    EXPECT_EQ(records, (std::vector<uint32_t>{LAY_IFACE_STATE, LAY_LAYOUT_STATE, LAY_BANK_STATE}));
}

TEST_F(LayeredScene, DestructorDestroysLayoutsFirstAndFreesOnFlag) {
    for (uint32_t flags : {0u, 1u}) {
        rk::g_log.clear();
        // Planted again in each round, so the vtable found afterwards must have been stored by
        // this destructor call.
        psp_write32(kScene + shell::scene::VTABLE, LAY_VT_HUB);
        rk::call(0x2B0AC, {kScene, flags});
        const auto d = rk::calls_to(crt::ARRAY_DESTROY);
        // Three arrays are constructed but two are destroyed: the focus records get no destructor
        // call. The managers go in the reverse of their construction order.
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0].args[0], kScene + LAY_LAYOUT_MGR);
        EXPECT_EQ(d[1].args[0], kScene + LAY_IFACE_MGR);
        for (const rk::Call& c : d) {
            EXPECT_EQ(c.args[1], 2u);
            EXPECT_EQ(c.args[2], 0x301Cu);
            EXPECT_EQ(c.args[3], ui_layers::DESTROY);
        }
        EXPECT_EQ(sw(shell::scene::VTABLE), 0xF7540u);
        const auto f = rk::calls_to(sys::HEAP_DELETE);
        // The flag values 0 and 1 double as the expected number of deletes: the object's memory is
        // given back just when the flag is 1.
        ASSERT_EQ(f.size(), flags);
        if (flags) {
            EXPECT_EQ(f[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(f[0].args[1], kScene);
        }
    }
    rk::g_log.clear();
    // A null object must be left alone even when the flag asks for a delete.
    rk::call(0x2B0AC, {0, 1});
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(LayeredScene, StartSettlesAnEmptyLayoutAndArmsTheWaits) {
    // One round with an arena handle and one with 0xFFFF, for which the bank request must run
    // without an enter or leave call.
    for (uint32_t arena : {0x8001u, 0xFFFFu}) {
        rk::g_log.clear();
        psp_write16(kScene + LAY_ARENA, arena);
        // Stale values go into the missing flags, the front and back bytes, the fade and the
        // priority, so the zeros expected later prove that the start resets them.
        kit::plant8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, {1, 1});
        for (uint32_t off = LAY_IFACE_FRONT; off <= LAY_LAYOUT_BACK; ++off) psp_write8(kScene + off, 1);
        psp_write16(kScene + LAY_FADE, 9);
        psp_write16(kScene + LAY_PEND_PRIORITY, 9);
        rk::call(0x2D1B8, {kScene});
        EXPECT_EQ(psp_read16(files_manager::globals::FILE_MANAGER_MISSING_FLAG), 0u);
        for (uint32_t off = LAY_IFACE_FRONT; off <= LAY_LAYOUT_BACK; ++off) EXPECT_EQ(sb(off), 0u);
        EXPECT_EQ(sh(LAY_FADE), 0u);
        // The layout goes straight to state 3, as there is no bundle to load for it, while the
        // interface, bank and list states begin at 1.
        EXPECT_EQ(sw(LAY_LAYOUT_STATE), 3u);
        EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);
        EXPECT_EQ(sw(LAY_BANK_STATE), 1u);
        EXPECT_EQ(sw(LAY_LIST_STATE), 1u);
        // 0xFFFF marks a pending field as holding no request. Zero would not do, and the priority,
        // which does rest at 0, differs from the other three.
        EXPECT_EQ(sh(LAY_PEND_SET), 0xFFFFu);
        EXPECT_EQ(sh(LAY_PEND_LAYER), 0xFFFFu);
        EXPECT_EQ(sh(LAY_PEND_SELECTOR), 0xFFFFu);
        EXPECT_EQ(sh(LAY_PEND_PRIORITY), 0u);
        EXPECT_EQ(sh(LAY_AT_ONCE), 0u);
        EXPECT_TRUE(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
        const auto bank = rk::calls_to(audio_sound::BGM_REQUEST_BANK);
        ASSERT_EQ(bank.size(), 1u);
        EXPECT_EQ(bank[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(bank[0].args[1], 1u);
        const std::vector<uint32_t> arena_calls =
            arena == 0xFFFF ? std::vector<uint32_t>{audio_sound::BGM_REQUEST_BANK}
                            : std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, audio_sound::BGM_REQUEST_BANK,
                                                    sys::HEAP_LEAVE_ARENA};
        // The bank request has to fall between entering and leaving the arena; the order is
        // compared, not just the number of calls.
        EXPECT_EQ(lk::seen({sys::HEAP_ENTER_ARENA, audio_sound::BGM_REQUEST_BANK, sys::HEAP_LEAVE_ARENA}), arena_calls);
        if (arena != 0xFFFF) {
            EXPECT_EQ(rk::calls_to(sys::HEAP_ENTER_ARENA)[0].args[1], arena);
        }
        // Layout first, then the interface, each emptied and hidden.
        std::vector<uint32_t> hidden;
        // Just the front manager of each pair, index 0 after the reset, gets this call.
        for (const rk::Call& c : rk::calls_to(ui_layers::SET_FLOW_KEY)) hidden.push_back(c.args[0]);
        EXPECT_EQ(hidden, (std::vector<uint32_t>{lk::mgr_layout(0), lk::mgr_iface(0)}));
    }
}

TEST_F(LayeredScene, ReleaseGivesBackBanksTablesAndManagers) {
    rk::call(0x2D44C, {kScene});
    // HEAP_DELETE is watched although none is expected: this scene has no lists or tables planted,
    // so the release must cope with their absence.
    EXPECT_EQ(lk::seen({audio_sound::BGM_RELEASE_BANK_SLOTS, ui_layers::RELEASE, sys::HEAP_DELETE}),
              (std::vector<uint32_t>{audio_sound::BGM_RELEASE_BANK_SLOTS, ui_layers::RELEASE, ui_layers::RELEASE,
                                     ui_layers::RELEASE, ui_layers::RELEASE}));
    EXPECT_EQ(rk::calls_to(audio_sound::BGM_RELEASE_BANK_SLOTS)[0].args[1], 0u);
    std::vector<uint32_t> cleared;
    for (const rk::Call& c : rk::calls_to(ui_layers::RELEASE)) cleared.push_back(c.args[0]);
    EXPECT_EQ(cleared, (std::vector<uint32_t>{lk::mgr_layout(0), lk::mgr_layout(1), lk::mgr_iface(0),
                                              lk::mgr_iface(1)}));
}

TEST_F(LayeredScene, CatalogReleaseFreesOccupiedSlotsThenTheRecord) {
    constexpr uint32_t kCat = 0x09300000;
    kit::fill(kCat, IC_SIZE, 0);
    uint32_t blocks = 0;
    for (uint32_t g = 0; g < IC_GROUPS; ++g)
        for (uint32_t s = 0; s < IC_SLOTS[g]; s += 2) {
            // Every second slot is filled, so the release has to skip the empty ones between. The
            // blocks' addresses differ by 16.
            psp_write32(kCat + IC_FIRST[g] + 4 * s, 0x09310000 + 16 * blocks);
            ++blocks;
        }
    psp_write32(kScene + LAY_CATALOG, kCat);
    rk::call(0x2D378, {kScene});
    // One delete for each block and one for the catalog record, which must come last because the
    // block pointers are read from it.
    EXPECT_EQ(lk::frees(), blocks + 1);
    EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE).back().args[1], kCat);
    for (uint32_t off = 0; off < IC_LISTED; off += 4) EXPECT_EQ(psp_read32(kCat + off), 0u) << off;
    // The cleared pointer is what makes the second release below a no-op; left in place, it would
    // lead to a double free.
    EXPECT_EQ(sw(LAY_CATALOG), 0u);
    rk::g_log.clear();
    rk::call(0x2D378, {kScene});
    EXPECT_TRUE(rk::g_log.empty());
    // A pointer array of no slots reads nothing.
    rk::call(0x2D300, {kScene, 0, 0});
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(LayeredScene, DrawPutsLayoutsUnderInterfacesFrontFirst) {
    struct Case { uint8_t lf, lb, f, b; std::vector<uint32_t> drawn; };
    // The front index picks the manager drawn first; the other one follows when the back index
    // differs from it. In the last case layout front 1 and back 0 draw 1 and then 0, while
    // interface front and back are both 1 and draw a single manager.
    const Case cases[] = {
        {0, 0, 0, 0, {lk::mgr_layout(0), lk::mgr_iface(0)}},
        {0, 1, 0, 1, {lk::mgr_layout(0), lk::mgr_layout(1), lk::mgr_iface(0), lk::mgr_iface(1)}},
        {1, 0, 1, 1, {lk::mgr_layout(1), lk::mgr_layout(0), lk::mgr_iface(1)}},
    };
    for (const Case& c : cases) {
        rk::g_log.clear();
        // The bytes lie in memory as interface front, interface back, layout front, layout back,
        // which is not the order of the fields in Case.
        kit::plant8(kScene + LAY_IFACE_FRONT, {c.f, c.b, c.lf, c.lb});
        rk::call(0x2D4B0, {kScene});
        std::vector<uint32_t> drawn;
        for (const rk::Call& d : rk::calls_to(ui_layers::DRAW)) drawn.push_back(d.args[0]);
        EXPECT_EQ(drawn, c.drawn);
    }
}

} // namespace
