// The runner's constructor, initialisation, release and destructor, and the
// operand reader and variable writer.
#include "script_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace sk;

// The fixture only resets the environment. It does not construct a runner, so each test calls the
// constructor at 0x2F31C itself, directly or through fill_runner.
class Runner : public ::testing::Test {
protected:
    void SetUp() override { sk::setup(); }
};

TEST_F(Runner, ConstructionClearsEveryFieldAndSetsTheClassAndArena) {
    // The 0xCC fill makes a byte the constructor skips differ from one it clears. On zeroed memory
    // the two would look the same.
    kit::fill(kRunner, SR_BYTES, 0xCC);
    EXPECT_EQ(call(0x2F31C, {kRunner}), kRunner);
    std::vector<uint8_t> want(SR_BYTES, 0);
    // Untouched by the constructor: +96 and the pad bytes after +48, +90 and +300.
    want[50] = want[51] = 0xCC;
    for (uint32_t k = 0; k < 4; ++k) want[SR_W96 + k] = 0xCC;
    want[91] = 0xCC;
    for (uint32_t k : {301u, 302u, 303u}) want[k] = 0xCC;
    // A bundle entry takes 12 bytes: the byte at +0 and the words at +4 and +8 are cleared, while
    // the three bytes between keep the fill. For entry 2 those are SR_BUNDLES + 25 to + 27.
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t k = 1; k < 4; ++k) want[SR_BUNDLES + 12 * i + k] = 0xCC;
    // The arena halfword starts as 0xFFFF, not zero; initialisation later replaces it with the
    // arena it is given.
    want[SR_ARENA] = 0xFF;
    want[SR_ARENA + 1] = 0xFF;
    for (uint32_t k = 0; k < 4; ++k) want[SR_VTABLE + k] = (uint8_t)(SR_CLASS >> (8 * k));
    const auto got = kit::bytes(kRunner, SR_BYTES);
    for (uint32_t k = 0; k < SR_BYTES; ++k) EXPECT_EQ(got[k], want[k]) << "byte " << k;
    // The record and the resident-file keys are cleared through the firmware.
    const auto sets = calls_to(kMemsetNid);
    // The order is checked too: first the 28-byte thread record, then 16 bytes for the four
    // resident-file keys of 4 bytes each.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].args[0], kThread);
    EXPECT_EQ(sets[0].args[2], 28u);
    EXPECT_EQ(sets[1].args[0], kRunner + SR_CACHE_KEYS);
    EXPECT_EQ(sets[1].args[2], 16u);
}

TEST_F(Runner, InitAllocatesTheThreeTablesInTheGivenArena) {
    call(0x2F31C, {kRunner});
    // Stored before initialisation so that the check of pc() below can show that the call leaves
    // the program counter alone.
    psp_write32(kThread + ST_PC, 0x44);
    g_log.clear();
    // The arena argument has a bit above the low 16 set on purpose. Only the low halfword counts:
    // 0x12500 becomes 0x2500, both in the allocations and in SR_ARENA.
    call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x12500});
    const auto allocs = calls_to(sys::HEAP_ALLOC_IN);
    ASSERT_EQ(allocs.size(), 3u);
    // Byte sizes in allocation order. 0x7C is 31 words, which matches the local indexes 0 to 30
    // that the operand cases accept.
    const uint32_t sizes[3] = {0x7C, 0x40, 0x100};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(allocs[k].args[1], sizes[k]);
        EXPECT_EQ(allocs[k].args[2], 4u);
        EXPECT_EQ(allocs[k].args[3], 0x2500u);
        EXPECT_NE(rd(kThread + ST_LOCALS + 4 * k), 0u);
    }
    EXPECT_EQ(psp_read16(kRunner + SR_ARENA), 0x2500u);
    EXPECT_EQ(rd(kThread + ST_GLOBALS), data_progress::globals::SCRIPT_VAR_0);
    EXPECT_EQ(rd(kRunner + SR_RUN), 1u);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(pc(), 0x44u); // the loader sets it
    EXPECT_EQ(local(5), 0xA5A5A5A5u); // not cleared
    EXPECT_EQ(sc_refusals(SC_REFUSE_INIT_ALLOC), 0u);
}

TEST_F(Runner, InitWithoutATableMarksTheRunnerEnded) {
    for (uint32_t failing : {0x7Cu, 0x40u, 0x100u}) {
        sk::setup();
        call(0x2F31C, {kRunner});
        // The three sizes differ, so refusing one size fails exactly one allocation. Whichever it
        // is, the run word becomes 2 instead of 1 and one refusal is counted.
        g_alloc_ok = [failing](uint32_t size) { return size != failing; };
        call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x500});
        EXPECT_EQ(rd(kRunner + SR_RUN), 2u) << failing;
        EXPECT_EQ(sc_refusals(SC_REFUSE_INIT_ALLOC), 1u);
    }
}

// A runner holding one of everything.
void fill_runner() {
    call(0x2F31C, {kRunner});
    call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x500});
    psp_write32(kRunner + SR_CODE, 0x09100000);
    psp_write32(kRunner + SR_PAGE, 0x09200000);
    psp_write32(kRunner + SR_WINDOW, 0x09210000);
    psp_write32(kRunner + SR_REC_BLOCK, 0x09220000);
    // The record block and the sprite record each hold a further pointer, at +12 and +0. Release
    // has to free that inner object as well as the block around it.
    psp_write32(0x09220000 + 12, 0x09230000);
    psp_write32(kRunner + SR_REC_SPRITE, 0x09240000);
    psp_write32(0x09240000, 0x09250000);
    psp_write32(kRunner + SR_UI, 0x09260000);
    psp_write32(kRunner + SR_BANK, 0x09270000);
    // The count covers entries 0 to 2, but four are filled. Entry 1 gets a null bundle and entry 3
    // lies past the count, so both must be skipped by release.
    psp_write8(kRunner + SR_BUNDLE_COUNT, 3);
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write32(kRunner + SR_BUNDLES + 12 * i + 4, i == 1 ? 0 : 0x09300000 + 0x100 * i);
        psp_write32(kRunner + SR_BUNDLES + 12 * i + 8, 0x09400000 + 0x100 * i);
    }
    for (uint32_t k = 0; k < 4; ++k) psp_write32(kRunner + SR_CACHE_KEYS + 4 * k, 0x100 + k);
    psp_write32(kRunner + SR_REQ_A, 0x200);
    psp_write32(kRunner + SR_REQ_B, 0x201);
    psp_write32(kRunner + SR_KEY, 0x777);
    psp_write32(kRunner + SR_FLAGS, 5);
    // Drops the calls made by construction and initialisation, so that the log starts with
    // whatever the test does next.
    g_log.clear();
}

TEST_F(Runner, ReleaseFreesEverythingInOrderAndClearsItsHandles) {
    fill_runner();
    // Read before the call, because release zeroes these three pointers and the expected list
    // needs their old values.
    const uint32_t locals = rd(kThread + ST_LOCALS), args = rd(kThread + ST_ARGS), stack = rd(kThread + ST_STACK);
    call(0x2F3F8, {kRunner});
    // Inner objects come before the blocks that hold their pointers: 0x09230000 goes before
    // 0x09220000, and 0x09250000 before 0x09240000. Each bundle is likewise unlinked from its
    // display object before it is released.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> want = {
        {sys::HEAP_DELETE, {sys::globals::HEAP, locals}},
        {sys::HEAP_DELETE, {sys::globals::HEAP, args}},
        {sys::HEAP_DELETE, {sys::globals::HEAP, stack}},
        {sys::HEAP_DELETE, {sys::globals::HEAP, 0x09100000}},
        {ui_windows::PAGE_DESTROY, {0x09200000, 3}},
        {ui_layers::WINDOW_DESTROY, {0x09210000, 3}},
        {sys::HEAP_DELETE, {sys::globals::HEAP, 0x09230000}},
        {sys::HEAP_DELETE, {sys::globals::HEAP, 0x09220000}},
        {files_cache::SPRITE_FREE, {files_cache::globals::SPRITE_POOL, 0x09250000}},
        {sys::HEAP_DELETE, {sys::globals::HEAP, 0x09240000}},
        {ui_layers::DESTROY, {0x09260000, 3}},
        {audio_sound::RELEASE_BANK, {audio_sound::globals::VOICE_PLAYER, 0x09270000}},
        {gfx_display::UNLINK_OBJECT, {0x09300000, 0x09400000}},
        {gfx_bundles::RELEASE, {0x09300000}},
        {gfx_display::UNLINK_OBJECT, {0x09300200, 0x09400200}},
        {gfx_bundles::RELEASE, {0x09300200}},
        {files_cache::RELEASE, {files_cache::globals::FILE_CACHE, 0x100}},
        {files_cache::RELEASE, {files_cache::globals::FILE_CACHE, 0x101}},
        {files_cache::RELEASE, {files_cache::globals::FILE_CACHE, 0x102}},
        {files_cache::RELEASE, {files_cache::globals::FILE_CACHE, 0x103}},
        {files_manager::CLOSE, {files_manager::globals::FILE_MANAGER, 0x200}},
        {files_manager::CLOSE, {files_manager::globals::FILE_MANAGER, 0x201}},
    };
    ASSERT_EQ(g_log.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g_log[i].addr, want[i].first) << i;
        for (size_t k = 0; k < want[i].second.size(); ++k) EXPECT_EQ(g_log[i].args[k], want[i].second[k]) << i;
    }
    for (uint32_t f : {SR_THREAD + ST_LOCALS, SR_THREAD + ST_ARGS, SR_THREAD + ST_STACK, SR_CODE, SR_PAGE,
                       SR_WINDOW, SR_REC_BLOCK, SR_REC_SPRITE, SR_UI, SR_BANK, SR_REQ_A, SR_REQ_B})
        EXPECT_EQ(rd(kRunner + f), 0u) << f;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rd(kRunner + SR_CACHE_KEYS + 4 * k), 0u);
    // The inner pointers are zeroed inside their blocks too, not just the runner's own fields.
    EXPECT_EQ(rd(0x09220000 + 12), 0u);
    EXPECT_EQ(rd(0x09240000), 0u);
    // Entry 1 had no bundle: its object word stays; entry 3 is past the count.
    EXPECT_EQ(rd(kRunner + SR_BUNDLES + 12 + 8), 0x09400100u);
    EXPECT_EQ(rd(kRunner + SR_BUNDLES + 36 + 4), 0x09300300u);
    // The count stays 3, so it cannot be what keeps the second release quiet. A bundle pointer
    // left set in entry 0 or 2 would show up there as another unlink and release.
    EXPECT_EQ(psp_read8(kRunner + SR_BUNDLE_COUNT), 3u);
    EXPECT_EQ(rd(kRunner + SR_KEY), 0x777u);
    EXPECT_EQ(rd(kRunner + SR_FLAGS), 5u);
    EXPECT_EQ(rd(kRunner + SR_RUN), 1u);
    // A second release finds nothing left.
    g_log.clear();
    call(0x2F3F8, {kRunner});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Runner, DestructorReleasesAndFreesTheRunnerOnlyWithFlagBitZero) {
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        sk::setup();
        fill_runner();
        // Zeroed so that the check below proves the destructor stores the class word itself,
        // rather than finding the constructor's.
        psp_write32(kRunner + SR_VTABLE, 0);
        call(0x2F644, {kRunner, flags});
        EXPECT_EQ(rd(kRunner + SR_VTABLE), 0xF7008u);
        EXPECT_EQ(rd(kRunner + SR_PAGE), 0u);
        const auto frees = calls_to(sys::HEAP_DELETE);
        ASSERT_FALSE(frees.empty());
        // Freeing the runner must be the last heap delete, after its contents. With flags 0 or 2
        // the last one is the sprite record at 0x09240000; with 1 or 3 it is the runner.
        EXPECT_EQ(frees.back().args[1] == kRunner, (flags & 1) != 0) << flags;
    }
    sk::setup();
    // A null runner is ignored even with bit 0 set: nothing is released and nothing is freed.
    call(0x2F644, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

// ---- operand reader and variable writer --------------------------------------------

struct OperandCase {
    uint32_t kind, raw, ordinal;
    uint32_t reads;       // what the reader returns
    uint32_t stored_word; // global (0x100 +) or local index the writer stores to, ~0 = none
};
// Adding 0x100 keeps global indexes apart from local ones in the same field: global 7 is 0x107,
// local 7 is 7.
constexpr uint32_t G = 0x100, NONE = ~0u;
// Kinds 0 and 3 yield the raw word and store nowhere; kind 1 is a global and kind 2 a local,
// indexed by the low byte of raw. So 0x11E selects local 0x1E = 30, the last one. Locals 31 and
// 255 read as 0 and drop the store.
const OperandCase k_operands[] = {
    {0, 0x1FF, 0, 0x1FF, NONE},
    {3, 0xFFFFFFFF, 0, 0xFFFFFFFF, NONE},
    {1, 0x1FF, 0, 1000 + 255, G + 255},
    {1, 0x7, 5, 1000 + 7, G + 7},
    {2, 3, 0, 2000 + 3, 3},
    {2, 0x11E, 15, 2000 + 30, 30},
    {2, 31, 1, 0, NONE},
    {2, 255, 2, 0, NONE},
};

TEST_F(Runner, OperandsReadAndStoreByKindAndLowByte) {
    for (const OperandCase& c : k_operands) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " raw " << c.raw << " ordinal " << c.ordinal);
        sk::setup();
        call(0x2F31C, {kRunner});
        call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x500});
        const uint32_t locals = rd(kThread + ST_LOCALS);
        // Globals hold 1000 to 1255 and locals 2000 to 2030, so a value read back shows both its
        // table and its index.
        for (uint32_t i = 0; i < 256; ++i) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * i, 1000 + i);
        for (uint32_t i = 0; i < 31; ++i) psp_write32(locals + 4 * i, 2000 + i);
        kit::fill(locals + LOCAL_BYTES, 12, 0xEE); // the gap behind the table
        // The kind at the ordinal, the other fields the opposite kinds.
        const uint32_t kinds = (0xAAAAAAAAu & ~(3u << (2 * c.ordinal))) | (c.kind << (2 * c.ordinal));
        // Each operand has a two-bit kind at bit 2 * ordinal, and the unused fields hold kind 2.
        // For kind 1 at ordinal 5, bits 10 and 11 change and kinds is 0xAAAAA6AA, so a reader
        // using the wrong field would take a local.
        EXPECT_EQ(call(0x2F7A4, {kRunner, kThread, c.raw, kinds, c.ordinal}), c.reads);
        // The writer has no result: a recognisable v0 must come through the call unchanged.
        psp_cpu.gpr[PSP_V0] = 0x5150;
        call(0x2F988, {kRunner, kThread, c.raw, kinds, c.ordinal, 0xBEEF});
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x5150u);
        // All globals and locals are compared, not just the target, so a store to a wrong index or
        // table shows as well.
        for (uint32_t i = 0; i < 256; ++i)
            EXPECT_EQ(global(i), c.stored_word == G + i ? 0xBEEFu : 1000 + i) << i;
        for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(local(i), c.stored_word == i ? 0xBEEFu : 2000 + i) << i;
        EXPECT_EQ(kit::bytes(locals + LOCAL_BYTES, 12), std::vector<uint8_t>(12, 0xEE));
        // An out-of-range local is refused twice, once by the reader and once by the writer.
        EXPECT_EQ(sc_refusals(SC_REFUSE_LOCAL), c.kind == 2 && (c.raw & 0xFF) >= 31 ? 2u : 0u);
    }
}

} // namespace
