// The renderer's construction, initialisation, load and release, the count
// panel's setters, the play-flag test and the flag-scaled amount.
#include "draw_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/system/exports.h"

namespace {

using dk::kRd;
using dk::kState;

// Each test drives guest functions by address with dk::call and checks what they leave in guest
// memory at kRd or in the call log, so every test starts from a fresh dk::setup().
class Renderer : public ::testing::Test {
protected:
    void SetUp() override { dk::setup(); }
};

TEST_F(Renderer, InitialiserFillsTheRecordsAndClearsTheState) {
    // The 0xCC fill makes untouched memory recognisable: a word the initialiser writes as zero can
    // be told from one it never wrote.
    kit::fill(kRd, PSR_RENDERER_SIZE, 0xCC);
    // Three different pointers, so a swapped copy shows. Slots 1, 7 and 2 must land at offsets 16,
    // 20 and 24, in that order and not by slot number.
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_1, {0x09200000});
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_7, {0x09200100});
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_2, {0x09200200});
    dk::call(0x0007188C, {kRd});
    EXPECT_EQ(psp_read32(kRd + 0), dk::kPc);
    EXPECT_EQ(psp_read32(kRd + 4), dk::kPc + 736);
    EXPECT_EQ(psp_read32(kRd + 8), dk::kPc + 200);
    EXPECT_EQ(psp_read32(kRd + 12), 0x132928u);
    EXPECT_EQ(psp_read32(kRd + 16), 0x09200000u);
    EXPECT_EQ(psp_read32(kRd + 20), 0x09200100u);
    EXPECT_EQ(psp_read32(kRd + 24), 0x09200200u);
    // The zero run covers offsets 28 to 191 and stops just before the word at 192, which starts as
    // all ones.
    EXPECT_EQ(kit::bytes(kRd + 28, 164), std::vector<uint8_t>(164, 0));
    EXPECT_EQ(psp_read32(kRd + 192), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(kRd + 196), 0u);
    // The band's sprite words are cleared; the rest of the band area is not.
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(psp_read32(kRd + 336 + 72 * k), 0u) << k;
    }
    EXPECT_EQ(psp_read32(kRd + 200), 0xCCCCCCCCu);
    // Offset 340 directly follows the first band sprite word at 336, so clearing whole 72-byte
    // band entries instead of their sprite words would fail here.
    EXPECT_EQ(psp_read32(kRd + 340), 0xCCCCCCCCu);
    EXPECT_EQ(psp_read32(kRd + 800), 0xCCCCCCCCu);
    // So a release before the band ever ran frees no sprite.
    dk::call(0x0007192C, {kRd});
    // Had the sprite words kept the 0xCC fill, release would have taken them for sprites and
    // passed them to SPRITE_FREE.
    EXPECT_TRUE(dk::calls_to(files_cache::SPRITE_FREE).empty());
}

TEST_F(Renderer, ConstructorAndDeletingDestructor) {
    EXPECT_EQ(dk::call(0x00071854, {kRd}), kRd);
    struct Row { uint32_t self, flags; bool deletes; };
    // Bit 0 of the flags alone decides the delete: 1 and 3 free the object, 2 does not. A null
    // object is not freed even with the bit set.
    for (const Row& c : {Row{kRd, 1, true}, Row{kRd, 3, true}, Row{kRd, 2, false}, Row{0, 1, false}}) {
        dk::g_log.clear();
        dk::call(0x0007185C, {c.self, c.flags});
        const auto del = dk::calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(del.size(), c.deletes ? 1u : 0u) << c.flags;
        if (c.deletes) {
            EXPECT_EQ(del[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(del[0].args[1], kRd);
        }
    }
}

TEST_F(Renderer, LoadMakesTheBundlesAndTakesTheTextureFile) {
    // States 1 and 2 create two bundles more than states 0 and 3, 14 against 12. Setup is repeated
    // per state so the counts below do not add up.
    for (uint8_t state : {0, 1, 2, 3}) {
        SCOPED_TRACE(state);
        dk::setup();
        psp_write8(kState + PSR_PLAY_STATE, state);
        // Each database word holds 0x70000000 plus its own byte offset, so a value seen later
        // tells where it was read: the 0x70000040 expected below belongs to offset 0x40.
        for (uint32_t i = 0; i < data_tables::game_database::SIZE; i += 4)
            psp_write32(data_tables::globals::GAME_DATABASE + i, 0x70000000u + i);
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        dk::call(0x00071CE4, {kRd});
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        const auto bundles = dk::calls_to(gfx_bundles::CREATE_BUNDLE);
        const bool linked = state == 1 || state == 2;
        ASSERT_EQ(bundles.size(), linked ? 14u : 12u);
        for (uint32_t k = 0; k < bundles.size(); ++k) {
            EXPECT_EQ(bundles[k].args[0], gfx_bundles::globals::LAYER_TABLE);
            // Both arguments advance with the index, so the two extra bundles simply continue the
            // run: k = 13 expects address 0xEC2C0 and id 0x23.
            EXPECT_EQ(bundles[k].args[1], 0xEC120u + 32 * k) << k;
            EXPECT_EQ(bundles[k].args[2], 0x16u + k) << k;
        }
        // The database word of kind 3 comes from the copy on the stack.
        const auto word = dk::calls_to(data_tables::PLAY_FILE_SLOT);
        ASSERT_EQ(word.size(), 1u);
        EXPECT_EQ(word[0].args[1], 3u);
        // The stack grows downwards, so an address below the caller's stack pointer lies in the
        // loader's own frame, not in the global database.
        EXPECT_LT(word[0].args[0], sp);
        const auto get = dk::calls_to(files_cache::GET_BY_NAME);
        ASSERT_EQ(get.size(), 1u);
        EXPECT_EQ(get[0].args[0], files_cache::globals::FILE_CACHE);
        EXPECT_EQ(get[0].args[1], 0xEC2E0u);
        EXPECT_EQ(get[0].args[2], 0x70000040u);
        EXPECT_EQ(dk::calls_to(files_cache::DATA).at(0).args[1], dk::kFileKey);
        EXPECT_EQ(psp_read32(kRd + 800), dk::kFileKey);
        EXPECT_EQ(psp_read32(kRd + 804), dk::kFileData);
        // The file is taken inside the play arena.
        std::vector<uint32_t> order;
        // Bundle calls are left out because their number depends on the state; this check
        // therefore does not fix where they fall relative to the arena calls.
        for (const dk::Call& c : dk::g_log)
            if (c.addr != gfx_bundles::CREATE_BUNDLE) order.push_back(c.addr);
        EXPECT_EQ(order,
                  (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, data_tables::PLAY_FILE_SLOT, files_cache::GET_BY_NAME, files_cache::DATA, sys::HEAP_LEAVE_ARENA}));
        EXPECT_EQ(dk::calls_to(sys::HEAP_ENTER_ARENA).at(0).args[1], 0x8001u);
    }
}

TEST_F(Renderer, ReleaseFreesEachSpriteOnce) {
    psp_write32(kRd + 196, 0x09500000);
    // Entries 1 and 4 are empty, to show that release skips a zero word and carries on with the
    // entries after it.
    const uint32_t band[6] = {0x09500100, 0, 0x09500300, 0x09500400, 0, 0x09500600};
    for (uint32_t k = 0; k < 6; ++k) psp_write32(kRd + 336 + 72 * k, band[k]);
    psp_write32(kRd + 804, dk::kFileData);
    dk::call(0x0007192C, {kRd});
    std::vector<uint32_t> freed;
    for (const dk::Call& c : dk::calls_to(files_cache::SPRITE_FREE)) {
        EXPECT_EQ(c.args[0], sys::globals::SPRITE_POOL);
        freed.push_back(c.args[1]);
    }
    // The sprite at offset 196 goes first, then the band in index order.
    EXPECT_EQ(freed, (std::vector<uint32_t>{0x09500000, 0x09500100, 0x09500300, 0x09500400, 0x09500600}));
    // Zeroed words are skipped by release, so a band sprite is not freed again by a later call.
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(psp_read32(kRd + 336 + 72 * k), 0u);
    }
    EXPECT_EQ(psp_read32(kRd + 196), 0x09500000u);
    const auto rel = dk::calls_to(files_cache::RELEASE_BY_OBJECT);
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_EQ(rel[0].args[1], dk::kFileData);
    EXPECT_EQ(psp_read32(kRd + 804), dk::kFileData);
}

TEST_F(Renderer, CountPanelSetters) {
    psp_write32(kRd + 36, 5);
    // Two calls still leave 1 at offset 32, so repeated requests do not add up. The call that
    // follows moves the word at 36 a single step, from 5 to 6, and clears the request.
    dk::call(0x00071A10, {kRd});
    dk::call(0x00071A10, {kRd});
    EXPECT_EQ(psp_read32(kRd + 32), 1u);
    EXPECT_EQ(dk::call(0x00071CC8, {kRd}), 0u);
    EXPECT_EQ(psp_read32(kRd + 36), 6u);
    EXPECT_EQ(psp_read32(kRd + 32), 0u);
    // A nonzero value is planted again so that the reset is seen to clear both words, 32 as well
    // as 36.
    psp_write32(kRd + 32, 4);
    dk::call(0x00071A1C, {kRd});
    EXPECT_EQ(psp_read32(kRd + 36), 0u);
    EXPECT_EQ(psp_read32(kRd + 32), 0u);
    dk::call(0x00071AAC, {kRd});
    EXPECT_EQ(psp_read8(kRd + 116), 1u);
    for (uint8_t phase : {0, 1, 2, 3, 4}) {
        psp_write8(kRd + 189, phase);
        EXPECT_EQ(dk::call(0x00071AC0, {kRd}), phase == 3 ? 1u : 0u) << (int)phase;
    }
}

TEST_F(Renderer, PlayFlagTestAndScaledAmount) {
    psp_write32(kState + 636, 0x80000001);
    psp_write32(kState + 640, 0x00300000);
    // With every bit set here, reading one word too low for k = 0 would answer 1 for mask 2, where
    // 0 is expected.
    psp_write32(kState + 632, 0xFFFFFFFF); // the option id is not a flag word
    struct Row { uint32_t k, mask, want; };
    // Word k is read at 636 + 4 * k. One shared bit is enough, as the full mask against 0x00300000
    // shows, and the answer is 1 rather than the masked value. An empty mask gives 0.
    for (const Row& c : {Row{0, 1, 1}, Row{0, 0x80000000, 1}, Row{0, 2, 0}, Row{0, 0, 0}, Row{1, 0x100000, 1},
                         Row{1, 0x400000, 0}, Row{1, 0xFFFFFFFF, 1}}) {
        EXPECT_EQ(dk::call(0x00071A28, {kRd, c.k, c.mask}), c.want) << c.k << " " << std::hex << c.mask;
    }
    struct Scale { uint32_t word1, n, want; };
    // Bit 0x100000 multiplies by 3 and bit 0x200000 by 9, so both give 27. Negative amounts keep
    // their sign: 0xFFFFFFCD is -51, and -51 * 27 = -1377 is 0xFFFFFA9F. Large products wrap to 32
    // bits, the last row to 0xC0000000.
    for (const Scale& c : {Scale{0, 7, 7}, Scale{0x100000, 7, 21}, Scale{0x200000, 7, 63}, Scale{0x300000, 0xFFFFFFCD, 0xFFFFFA9F},
                           Scale{0x300000, 0x40000000, 0x40000000u * 27u}}) {
        psp_write32(kState + 640, c.word1);
        EXPECT_EQ(dk::call(0x00071A54, {kRd, c.n}), c.want) << std::hex << c.word1;
    }
}

} // namespace
