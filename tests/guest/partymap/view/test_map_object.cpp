// The map object's constructor, release, deleting destructor and
// scroll-pending test, and the entries they resume at.
#include "view_kit.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <cmath>
#include <vector>

using namespace mv;
using vk::kMo;
using vk::u32;

namespace {

using MapObject = vk::ViewTest;

constexpr uint32_t B1 = 0x09100000, B2 = 0x09110000, B3 = 0x09120000, B4 = 0x09130000;

// Relies on the four bundle words lying side by side from MAP_ARC and the two request words from
// OBJECT_REQUEST. A 0 argument makes an empty bundle word. The request values differ so that the
// first close can be told from the second.
void plant_bundles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    kit::plant32(kMo + MAP_ARC, {a, b, c, d});
    kit::plant32(kMo + OBJECT_REQUEST, {0x1111, 0x2222});
}

TEST_F(MapObject, ConstructorSetsItsWordsAndBuildsTheSlotsInPlace) {
    // Made before the call, because only() below judges the block against this state.
    const kit::Untouched u(kMo, MO_SIZE);
    EXPECT_EQ(rk::call(0x9F098, {kMo}), kMo);
    // Only those words: the positions, the window cells and the rest keep
    // the block's bytes; the slots are the array construction's to build.
    EXPECT_TRUE(u.only({{GRID, 4}, {FLAGS, 20}, {OBJECT_REQUEST, 8}, {MAP_NUMBER, 1}}));
    // The 20 bytes allowed from FLAGS are the flags word and the four bundle words. They have to
    // be 0 because the release takes a nonzero bundle word for a held bundle.
    for (uint32_t f : {GRID, FLAGS, MAP_ARC, BUNDLE2, BUNDLE3, BUNDLE4, OBJECT_REQUEST, TABLE_REQUEST}) {
        EXPECT_EQ(u32(f), 0u) << f;
    }
    EXPECT_EQ(psp_read8(kMo + MAP_NUMBER), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{crt::ARRAY_CONSTRUCT, inlined::STORE_WORD}));
    const auto a = rk::calls_to(crt::ARRAY_CONSTRUCT)[0];
    // 80 slots of 96 bytes from offset 2504 end at 2504 + 7680 = 10184, which is the word the
    // store call below gets. The destructor must hand over the same start, count and size.
    EXPECT_EQ(a.args[0], kMo + 2504);
    EXPECT_EQ(a.args[1], 80u);
    EXPECT_EQ(a.args[2], 96u);
    EXPECT_EQ(a.args[3], 0xE3FF0u);
    EXPECT_EQ(rk::calls_to(inlined::STORE_WORD)[0].args[0], kMo + 10184);
}

// Each held bundle is released, then each deleted with flags 3 and its word
// cleared; both requests are closed in every case.
TEST_F(MapObject, ReleaseGivesBackHeldBundlesAndClosesBothRequests) {
    // The empty word sits between held ones, so a walk that stopped at the first 0 would miss B3
    // and B4.
    plant_bundles(B1, 0, B3, B4);
    rk::call(0x9F0EC, {kMo});
    // Two separate passes: the releases all come before the first delete, and the closes follow
    // only when the bundles are gone.
    std::vector<uint32_t> want = {gfx_bundles::RELEASE, gfx_bundles::RELEASE, gfx_bundles::RELEASE,
                                  gfx_bundles::DESTROY,
                                  gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE,
                                  files_manager::CLOSE};
    EXPECT_EQ(rk::callees(), want);
    std::vector<uint32_t> released, deleted;
    for (const auto& c : rk::calls_to(gfx_bundles::RELEASE)) released.push_back(c.args[0]);
    for (const auto& c : rk::calls_to(gfx_bundles::DESTROY)) {
        deleted.push_back(c.args[0]);
        EXPECT_EQ(c.args[1], 3u);
    }
    EXPECT_EQ(released, (std::vector<uint32_t>{B1, B3, B4}));
    EXPECT_EQ(deleted, (std::vector<uint32_t>{B1, B3, B4}));
    // The cleared words are what keeps the second release below from handing the same bundles back
    // again.
    for (uint32_t f : {MAP_ARC, BUNDLE2, BUNDLE3, BUNDLE4}) {
        EXPECT_EQ(u32(f), 0u) << f;
    }
    const auto closes = rk::calls_to(files_manager::CLOSE);
    EXPECT_EQ(closes[0].args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(closes[0].args[1], 0x1111u);
    EXPECT_EQ(closes[1].args[1], 0x2222u);
    EXPECT_EQ(u32(AVATAR), 0xEEEEEEEEu); // the word after the bundles is no bundle

    // Released a second time without planting anew: the bundle words are 0 now, but the request
    // words were not cleared, so both closes come again with the same values.
    rk::g_log.clear();
    rk::call(0x9F0EC, {kMo});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::CLOSE, files_manager::CLOSE}));
    EXPECT_EQ(rk::calls_to(files_manager::CLOSE)[1].args[1], 0x2222u);
}

// A map object destroyed before its loader ran hands the release only
// cleared words: no bundle call, and the requests it closes are hash 0.
TEST_F(MapObject, DestroyedBeforeLoadingTouchesNoBundle) {
    rk::call(0x9F098, {kMo});
    // Drops the constructor's own calls, so the list below holds the destructor's alone.
    rk::g_log.clear();
    rk::call(0x9F1B4, {kMo, 3});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::CLOSE, files_manager::CLOSE, crt::ARRAY_DESTROY, sys::HEAP_DELETE}));
    for (const auto& c : rk::calls_to(files_manager::CLOSE)) {
        EXPECT_EQ(c.args[1], 0u);
    }
}

// Bit 0 of the flags alone decides the heap delete: 3 and 1 free the block, 2 and 0 leave it, and
// bit 1 changes nothing here. The delete comes last because the steps before it still work on the
// block.
TEST_F(MapObject, DestructorFreesTheBlockOnlyWithBitZero) {
    struct Row {
        uint32_t flags;
        bool frees;
    };
    for (Row row : {Row{3, true}, Row{2, false}, Row{1, true}, Row{0, false}}) {
        rk::g_log.clear();
        // Planted for each row, since the destructor's release clears the bundle words and the
        // next row would otherwise see no bundle calls.
        plant_bundles(B1, B2, 0, 0);
        rk::call(0x9F1B4, {kMo, row.flags});
        std::vector<uint32_t> want = {gfx_bundles::RELEASE, gfx_bundles::RELEASE, gfx_bundles::DESTROY,
                                      gfx_bundles::DESTROY,
                                      files_manager::CLOSE,       files_manager::CLOSE,       crt::ARRAY_DESTROY};
        if (row.frees) want.push_back(sys::HEAP_DELETE);
        EXPECT_EQ(rk::callees(), want) << row.flags;
        const auto d = rk::calls_to(crt::ARRAY_DESTROY)[0];
        // The whole argument array is compared. The last two entries are matched with themselves,
        // which leaves them open; the fifth and sixth must be 0.
        EXPECT_EQ(d.args, (std::array<uint32_t, 8>{kMo + 2504, 80, 96, 0xE4018, 0, 0, d.args[6], d.args[7]}));
        if (row.frees) {
            EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kMo);
        }
    }
    rk::g_log.clear();
    // A null object ends the destructor at once, even with bit 0 set: no release, no array
    // destruction and no heap delete.
    rk::call(0x9F1B4, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
}

// The test is a float comparison, not one of bytes: 0.0 and -0.0 count as equal and give 0, while
// a NaN differs even from itself and gives 1. A difference on one axis is enough.
TEST_F(MapObject, ScrollPendingWhileCamAndOrgDiffer) {
    const float nan = std::nanf("");
    struct Row {
        float cx, cy, ox, oy;
        uint32_t want;
    };
    const Row rows[] = {
        {3, 4, 3, 4, 0},       {3, 4, 3.5f, 4, 1}, {3, 4, 3, 5, 1},   {0.0f, -0.0f, -0.0f, 0.0f, 0},
        {nan, 4, nan, 4, 1},   {3, nan, 3, nan, 1}, {3, 4, 2, 9, 1},
    };
    for (const Row& r : rows) {
        kit::plant_f32(kMo + CAM_X, {r.cx, r.cy});
        kit::plant_f32(kMo + ORG_X, {r.ox, r.oy});
        EXPECT_EQ(rk::call(0x9F4D8, {kMo}), r.want) << r.cx << "," << r.cy << " " << r.ox << "," << r.oy;
    }
    // These two entries give fixed results. The last row's differing positions are still planted,
    // yet the second one returns 0.
    EXPECT_EQ(rk::call(0x9F510, {kMo}), 1u);
    EXPECT_EQ(rk::call(0x9F518, {kMo}), 0u);
}

// A frame as the prologues lay it out: s0 (and s1) at +0, ra at +ra_at.
void frame(uint32_t s0, uint32_t s1, uint32_t ra_at) {
    // The ra word is written after the two saved registers because it may share a place with one:
    // with ra_at 4 it replaces the saved s1.
    const uint32_t sp = kit::kStackTop - 16;
    kit::plant32(sp, {0x5A000010, 0x5A000011});
    psp_write32(sp + ra_at, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = s0;
    psp_cpu.gpr[PSP_S1] = s1;
}
// The saved values differ from the live s0 that frame() sets, so finding them here shows that the
// epilogue loaded them from the frame. The stack pointer must also have gone up by the frame's 16
// bytes.
void expect_frame_left() {
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5A000011u);
}

// The call-return entries carry on from s0, s1 and the frame.
TEST_F(MapObject, EntriesResumeFromTheirRegistersAndFrame) {
    // s1 is the release loop's place in the bundle words; the rows that enter after the loop give
    // 0.
    struct Row {
        uint32_t entry, s1;
        std::vector<uint32_t> calls;
    };
    // Each later entry has less left to do. With s1 at the third word, 0x9F108 still releases B3
    // and B4, while 0x9F110 comes after B3's release and does only B4. 0x9F118 with s1 at the
    // fourth word has none left and goes on to the deletes.
    const std::vector<Row> rows = {
        // release loop: s1 at the third bundle word
        {0x9F108, kMo + BUNDLE3,
         {gfx_bundles::RELEASE, gfx_bundles::RELEASE, gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY,
                                  gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F110, kMo + BUNDLE3,
         {gfx_bundles::RELEASE, gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY,
                                  files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F118, kMo + BUNDLE4,
         {gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F120, 0,
         {gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F134, 0,
         {gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F13C, 0,
         {gfx_bundles::DESTROY, gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F14C, 0, {gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F154, 0, {gfx_bundles::DESTROY, gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F164, 0, {gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F16C, 0, {gfx_bundles::DESTROY, files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F17C, 0, {files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F184, 0, {files_manager::CLOSE, files_manager::CLOSE}},
        {0x9F194, 0, {files_manager::CLOSE}},
        {0x9F1A0, 0, {}},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        // Planted for each entry because the one before may have deleted bundles and cleared their
        // words.
        plant_bundles(B1, B2, B3, B4);
        frame(kMo, row.s1, 8);
        kit::call(row.entry);
        EXPECT_EQ(rk::callees(), row.calls) << std::hex << row.entry;
        expect_frame_left();
        // Clearing the word belongs to the part after the delete returns, so an entry at that
        // point must still do it.
        if (row.entry == 0x9F134) {
            EXPECT_EQ(u32(MAP_ARC), 0u); // the word of the bundle just deleted
        }
        // Wherever the release is entered, its last close is the second request's. The final entry
        // makes no calls, and back() needs a list that is not empty.
        if (!row.calls.empty()) {
            EXPECT_EQ(rk::calls_to(files_manager::CLOSE).back().args[1], 0x2222u) << std::hex << row.entry;
        }
    }
    // The destructor's: s0 the flags, s1 the map object.
    const std::vector<Row> dtor = {
        {0x9F1D8, 0, {crt::ARRAY_DESTROY, sys::HEAP_DELETE}}, {0x9F1F8, 0, {sys::HEAP_DELETE}}, {0x9F210, 0, {}}};
    // The entries lie after the release, after the array destruction and after the heap delete.
    // The s1 field of these rows is not used; frame() gets the map object instead. Flags 3 has bit
    // 0 set, so the first two still free the block.
    for (const Row& row : dtor) {
        rk::g_log.clear();
        frame(3, kMo, 8);
        kit::call(row.entry);
        EXPECT_EQ(rk::callees(), row.calls) << std::hex << row.entry;
        expect_frame_left();
        if (row.entry != 0x9F210) {
            EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kMo);
        }
    }
    // The constructor's: s0 the map object, ra at +4.
    for (uint32_t entry : {0x9F0C4u, 0x9F0D0u}) {
        rk::g_log.clear();
        // A nonzero mark shows which entry clears the flags: 0x9F0C4 comes before that store and
        // leaves 0, 0x9F0D0 comes after it and leaves 0xFF.
        kit::plant32(kMo + FLAGS, {0xFF});
        frame(kMo, 0x5A000011, 4);
        // The constructor's result comes from s0, so both entries must still return the map
        // object.
        EXPECT_EQ(kit::call(entry), kMo);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
        EXPECT_EQ(u32(BUNDLE4), 0u);
        EXPECT_EQ(u32(FLAGS), entry == 0x9F0C4 ? 0u : 0xFFu);
    }
}

} // namespace
