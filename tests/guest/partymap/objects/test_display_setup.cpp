// The display set-up of an event object: the release of every slot, the
// build by kind (part, selection, companions, the numbered script event's
// textured extra object), an exhausted pool, the rebuild that gives back
// the extra objects it replaces, and the entries that resume it.
#include "objects_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"

#include <vector>

using namespace pmo;
using namespace pmo::ds;
using ok::kEv;

namespace {

// One address per bundle, so the owner argument of a display call tells which bundle the set-up
// chose.
constexpr uint32_t kB0 = 0x09400000, kB1 = 0x09410000, kB2 = 0x09420000, kB3 = 0x09430000;
constexpr uint32_t kFirstObject = 0x09500000; // the fake pool hands out 512-byte records from here
constexpr uint32_t kChild = 0x09600000, kTexture = 0x09600400, kDbRecord = 0x09600800;
constexpr uint32_t kTextureFile = 0x7E57F11E, kHash = 0x0BADF00D;

// The fake display calls read these three while a test runs. SetUp resets them, because they
// outlive each test.
inline uint32_t g_next_object = kFirstObject;
inline bool g_pool_empty = false;
inline uint32_t g_child = kChild;

// Fixture for the whole set-up. The faked display, table and texture calls return values computed
// from their arguments, so a test can follow one call's result into the next call.
struct ObjLayoutSetup : ok::ObjectsTest {
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        g_next_object = kFirstObject;
        g_pool_empty = false;
        g_child = kChild;
        rk::answer(gfx_display::CREATE_OBJECT, [](const rk::Call&) {
            if (g_pool_empty) return 0u;
            const uint32_t o = g_next_object;
            g_next_object += 512;
            // The marker makes unwritten fields visible: a flags halfword the set-up leaves alone
            // reads 0xEEEE. It also wipes what an earlier row wrote when record() rewinds the
            // pool.
            kit::fill(o, 512, ok::kMarker);
            return o;
        });
        // A label maps to its distance from 0x1F0, so 0x204 gives part 20. The frame range below
        // then gives part 20 the frames 120 to 129.
        rk::answer(gfx_display::PART_INDEX_OF_LABEL, [](const rk::Call& c) { return c.args[2] - 0x1F0; });
        rk::answer(gfx_display::PART_FRAME_RANGE, [](const rk::Call& c) {
            kit::plant16(c.args[3], {(uint16_t)(c.args[2] + 100), (uint16_t)(c.args[2] + 109)});
            return 0u;
        });
        rk::answer(gfx_display::SET_FRAME_RANGE, [](const rk::Call&) { return 0u; });
        rk::answer(gfx_display::UPDATE_OBJECT, [](const rk::Call&) { return 0u; });
        rk::answer(gfx_display::FIND_CHILD_BY_LABEL, [](const rk::Call&) { return g_child; });
        // The record is delivered through the global, not through the return value. A test that
        // wants no record has to store 0 there.
        rk::answer(data_tables::QUERY_RECORD, [](const rk::Call&) {
            kit::plant32(data_tables::globals::Q_REC88, {kDbRecord});
            return 0x77u;
        });
        rk::answer(gfx_texture::TEXTURE_LOAD_BY_HASH, [](const rk::Call&) { return 0u; });
        // Element by kind: kinds 1, 2 and 23 take slot 0 with elements 8,
        // 9 and 4; kind 4 takes its slot from the byte tables (slot 2 for
        // parameter 7) and element 0; every other kind slot 0, element 14.
        for (uint32_t k = 0; k < 30; ++k) kit::plant32(ELEMENT_BRANCHES + 4 * k, {0x000A30E8});
        // The branch table is indexed by kind minus 1: entry 0 serves kind 1, entry 22 kind 23 and
        // entry 3 kind 4.
        kit::plant32(ELEMENT_BRANCHES + 4 * 0, {0x000A3034});
        kit::plant32(ELEMENT_BRANCHES + 4 * 1, {0x000A3048});
        kit::plant32(ELEMENT_BRANCHES + 4 * 22, {0x000A3020});
        kit::plant32(ELEMENT_BRANCHES + 4 * 3, {0x000A3084});
        // The two byte tables are chained: parameter 7 gives 5 in the first, and index 5 gives
        // slot 2 in the second.
        kit::plant8(SLOT_FIRST + 7, {5});
        kit::plant8(SLOT_SECOND + 5, {2});
        // Kind 23 has main element 4, and that element indexes this table, so its overlay must be
        // created with element 33.
        kit::plant32(OVERLAY_ELEMENTS + 4 * 4, {33});
        kit::plant32(kChild + gfx_display::child_element::SPRITE, {kTexture});
        kit::plant32(kDbRecord + data_tables::record88::TEXTURE_HASH, {kHash});
    }
    // A record as a map build leaves it: its bundles, the texture file.
    void record() {
        kit::fill(kEv, EV_SIZE, ok::kMarker);
        // Twelve words in a row: the anchor, the five companion slots and the two extra slots, all
        // empty, then the four bundles. The slot number and the main object are not among them and
        // keep the marker, so each test plants them itself.
        kit::plant32(kEv + EV_ANCHOR, {0x09700000, 0, 0, 0, 0, 0, 0, 0, kB0, kB1, kB2, kB3});
        kit::plant32(kEv + EV_TEXTURE, {kTextureFile, 0, 0});
        // Rewinding the pool makes the main object of each build kFirstObject, and the next object
        // created 512 bytes after it.
        g_next_object = kFirstObject;
        rk::g_log.clear();
    }
    // The extra high bits check the argument widths: the map is taken as a byte, and number, kind
    // and parameter as halfwords.
    void setup(uint32_t map, uint32_t number, uint32_t kind, uint32_t param) {
        rk::call(0x000A4540, {kEv, 0x100 | map, 0x10000 | number, 0x10000 | kind, 0x10000 | param});
    }
    uint32_t slot(uint32_t field) { return psp_read32(kEv + field); }
};

// An event without the 0x8000 bit in its kind is only torn down: all eight slots are unlinked and
// cleared, the identity is stored, and nothing is built.
TEST_F(ObjLayoutSetup, ReleaseUnlinksEverySlotInOrder) {
    static constexpr uint32_t fields[8] = {EV_DISPLAY, EV_LABEL, EV_OVERLAY, EV_UNITS,
                                           EV_TENS,    EV_HUNDREDS, EV_EXTRA, EV_EXTRA2};
    // Not shown: cleared, and not enabled without parameter 135.
    struct Row { uint32_t number, kind, param; };
    for (const Row& row : {Row{0, 0, 0}, Row{25000, 0x0004, 7}, Row{5, 0x7FFF, 134}}) {
        record();
        for (uint32_t i = 0; i < 8; ++i) kit::plant32(kEv + fields[i], {0x09800000 + 0x200 * i});
        // The event starts on slot 2, and the fake unlink below changes it to 1. A set-up that
        // kept the first owner in a register would go on using kB2.
        kit::plant32(kEv + EV_SLOT, {2});
        // The owner is read again before each unlink; each slot is 0 before
        // the next is unlinked.
        std::vector<std::vector<uint32_t>> seen;
        rk::answer(gfx_display::UNLINK_OBJECT, [&seen](const rk::Call&) {
            std::vector<uint32_t> now;
            for (uint32_t f : fields) now.push_back(psp_read32(kEv + f));
            seen.push_back(now);
            psp_write32(kEv + EV_SLOT, 1);
            return 0u;
        });
        setup(3, row.number, row.kind, row.param);
        const auto calls = rk::calls_to(gfx_display::UNLINK_OBJECT);
        ASSERT_EQ(calls.size(), 8u);
        for (uint32_t i = 0; i < 8; ++i) {
            // The main object leaves through the bundle of slot 2, and the five companions through
            // that of slot 1, the value just written. The two extra objects belong to the fourth
            // bundle whatever the slot.
            EXPECT_EQ(calls[i].args[0], i == 0 ? kB2 : i < 6 ? kB1 : kB3) << i;
            EXPECT_EQ(calls[i].args[1], 0x09800000 + 0x200 * i) << i;
            // While call i runs, slots before i are already 0 and slot i still holds its object,
            // so clearing follows the unlink one slot at a time.
            for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(seen[i][j], j < i ? 0u : 0x09800000 + 0x200 * j) << i;
            EXPECT_EQ(slot(fields[i]), 0u);
        }
        EXPECT_EQ(rk::callees(), std::vector<uint32_t>(8, gfx_display::UNLINK_OBJECT)) << row.kind;
        EXPECT_EQ(psp_read8(kEv + EV_MAP), 3u);
        EXPECT_EQ(psp_read16(kEv + EV_NUMBER), row.number);
        EXPECT_EQ(psp_read16(kEv + EV_KIND), row.kind);
        EXPECT_EQ(psp_read16(kEv + EV_PARAM), row.param);
        EXPECT_EQ(psp_read32(kEv + EV_SELECTION), 0u); // selection and lean
        // The 1 comes from the fake unlink; the teardown itself leaves the slot number alone.
        EXPECT_EQ(slot(EV_SLOT), 1u);
    }
}

// The 0x8000 bit shows an event, and kind 4 with parameter 135 is shown even without it. An extra
// object needs kind 4, a parameter other than 135 and a number from 20001 to 29999; both 20000 and
// 30000 fall outside.
TEST_F(ObjLayoutSetup, BuildsByKind) {
    struct Row {
        uint32_t kind, param, number;
        uint32_t owner, element, part;
        uint16_t selection;
        bool extra;
        uint32_t companions; // objects the counter set-ups create
    };
    const Row rows[] = {
        {0x8002, 0, 5, kB0, 9, 0x204, 0, false, 0},
        {0x8009, 3, 25000, kB0, 14, 0x204, 0, false, 0},
        {0x0004, 135, 25000, kB0, 5, 0x204, 0, false, 0},
        {0x8004, 135, 25000, kB0, 5, 0x204, 0, false, 0},
        {0x8004, 7, 25000, kB2, 0, 0x209, 9, true, 0},
        {0x8004, 7, 20001, kB2, 0, 0x209, 9, true, 0},
        {0x8004, 7, 29999, kB2, 0, 0x209, 9, true, 0},
        {0x8004, 7, 20000, kB2, 0, 0x209, 9, false, 0},
        {0x8004, 7, 30000, kB2, 0, 0x209, 9, false, 0},
        {0x8001, 0x0105, 7, kB0, 8, 0x204, 0, false, 3},
        {0x8017, 0x0500, 7, kB0, 4, 0x204, 0, false, 2},
    };
    for (const Row& row : rows) {
        record();
        kit::plant32(kEv + EV_SLOT, {0, 0x09900000});
        // Of the first 24 bytes only the identity fields, the selection and the lean.
        const kit::Untouched ident(kEv, 24, {}, 0);
        setup(1, row.number, row.kind, row.param);
        // Offset 8 is the map byte, 10 to 15 hold number, kind and parameter, and 20 to 23 hold
        // selection and lean. Any other change in the first 24 bytes fails.
        EXPECT_TRUE(ident.only({{8, 1}, {10, 6}, {20, 4}}));
        const std::string what = std::to_string(row.kind) + "/" + std::to_string(row.number);
        const auto creates = rk::calls_to(gfx_display::CREATE_OBJECT);
        // One main object, plus the companions. Kind 1 makes a label and two digits, so three;
        // kind 23 with 0x0500 makes an overlay and the single digit 5, so two.
        ASSERT_EQ(creates.size(), 1 + row.companions + (row.extra ? 1 : 0)) << what;
        // The main object replaces the old one, element by kind, layer 0.
        EXPECT_EQ(creates[0].args[0], row.owner) << what;
        EXPECT_EQ(creates[0].args[1], 0x09900000u) << what;
        EXPECT_EQ(creates[0].args[2], row.element) << what;
        EXPECT_EQ(creates[0].args[3], 0u) << what;
        const uint32_t m = kFirstObject;
        EXPECT_EQ(slot(EV_DISPLAY), m) << what;
        const auto part = rk::calls_to(gfx_display::PART_INDEX_OF_LABEL)[0];
        EXPECT_EQ(part.args[0], row.owner);
        EXPECT_EQ(part.args[1], m);
        EXPECT_EQ(part.args[2], row.part) << what;
        const auto range = rk::calls_to(gfx_display::PART_FRAME_RANGE)[0];
        // The index answered by the label lookup must be handed on: label 0x209 gives 25, and the
        // animation then runs from frame 125 to 134.
        EXPECT_EQ(range.args[2], row.part - 0x1F0) << what;
        const auto anim = rk::calls_to(gfx_display::SET_FRAME_RANGE)[0];
        EXPECT_EQ(anim.args[1], m);
        EXPECT_EQ(anim.args[2], row.part - 0x1F0 + 100) << what;
        EXPECT_EQ(anim.args[3], row.part - 0x1F0 + 109) << what;
        EXPECT_EQ(psp_read16(m + gfx_display::display_object::VALUE), 40u);
        EXPECT_EQ(psp_read16(m + gfx_display::display_object::PLACE_Y), 300u);
        const bool counter = row.companions != 0;
        // Counter kinds set bit 0x1000 on the main object, turning the marker 0xEEEE into 0xFEEE.
        // The other bits survive, so it is an OR and not a store.
        EXPECT_EQ(psp_read16(m + gfx_display::display_object::FLAGS), counter ? 0xFEEEu : 0xEEEEu) << what;
        EXPECT_EQ(psp_read16(kEv + EV_SELECTION), row.selection) << what;
        EXPECT_EQ(psp_read16(kEv + EV_LEAN), 0u);
        // The extra object is created last, so its address follows from the number of creates:
        // with two, it is kFirstObject + 512.
        EXPECT_EQ(slot(EV_EXTRA), row.extra ? kFirstObject + 512 * (uint32_t)(creates.size() - 1) : 0u) << what;
        if (row.extra) {
            EXPECT_EQ(creates.back().args[0], kB3) << what;
        }
        EXPECT_EQ(slot(EV_EXTRA2), 0u) << what;
        // The kind proper is the low 12 bits: 0x8017 masks to 23.
        if ((row.kind & 0xFFF) == 23) {
            // The flag block's overlay by the main object's element.
            EXPECT_EQ(creates[1].args[2], 33u) << what;
        }
    }
}

// Follows the extra object from creation to texture. Calls 0 to 3 build the main object and calls
// 4 to 11 the extra one, so the indexes into the log below depend on this exact order.
TEST_F(ObjLayoutSetup, ExtraObjectTakesTheTextureOfItsRecord) {
    record();
    kit::plant32(kEv + EV_SLOT, {0, 0});
    setup(0, 25000, 0x8004, 7);
    const uint32_t x = kFirstObject + 512;
    const std::vector<uint32_t> order = {gfx_display::CREATE_OBJECT, gfx_display::PART_INDEX_OF_LABEL,
                                         gfx_display::PART_FRAME_RANGE,
                                         gfx_display::SET_FRAME_RANGE, gfx_display::CREATE_OBJECT,
                                         gfx_display::PART_INDEX_OF_LABEL, gfx_display::PART_FRAME_RANGE,
                                         gfx_display::SET_FRAME_RANGE, gfx_display::UPDATE_OBJECT,
                                         gfx_display::FIND_CHILD_BY_LABEL, data_tables::QUERY_RECORD,
                                         gfx_texture::TEXTURE_LOAD_BY_HASH};
    EXPECT_EQ(rk::callees(), order);
    const auto c = rk::g_log;
    EXPECT_EQ((std::array<uint32_t, 4>{c[4].args[0], c[4].args[1], c[4].args[2], c[4].args[3]}),
              (std::array<uint32_t, 4>{kB3, 0, 0, 0}));
    EXPECT_EQ((std::array<uint32_t, 3>{c[5].args[0], c[5].args[1], c[5].args[2]}),
              (std::array<uint32_t, 3>{kB3, x, 0x200}));
    // Label 0x200 gives part 0x10, and so frames 116 to 125 in the animation call after it.
    EXPECT_EQ(c[6].args[2], 0x10u);
    // Both objects share one buffer. The main object's animation must be set before this query,
    // which overwrites its range.
    EXPECT_EQ(c[6].args[3], c[2].args[3]); // the same frame buffer
    EXPECT_EQ(c[7].args[2], 0x10u + 100);
    EXPECT_EQ(c[7].args[3], 0x10u + 109);
    EXPECT_EQ((std::array<uint32_t, 3>{c[8].args[0], c[8].args[1], c[8].args[2]}),
              (std::array<uint32_t, 3>{kB3, x, 0xEEEEEEEE}));
    EXPECT_EQ((std::array<uint32_t, 4>{c[9].args[0], c[9].args[1], c[9].args[2], c[9].args[3]}),
              (std::array<uint32_t, 4>{kB3, x, 0x20A, 0}));
    // The last argument is the event's parameter, 7, so the parameter picks the database record.
    EXPECT_EQ((std::array<uint32_t, 3>{c[10].args[0], c[10].args[1], c[10].args[2]}),
              (std::array<uint32_t, 3>{data_tables::globals::GAME_DATABASE, 19, 7}));
    // Three sources meet here: the texture of the child found by label, the hash in the database
    // record, and the texture file kept in the event record.
    EXPECT_EQ((std::array<uint32_t, 3>{c[11].args[0], c[11].args[1], c[11].args[2]}),
              (std::array<uint32_t, 3>{kTexture, kHash, kTextureFile}));
    EXPECT_EQ(slot(EV_EXTRA), x);
    EXPECT_EQ(psp_read16(x + gfx_display::display_object::VALUE), 40u);
    EXPECT_EQ(psp_read16(x + gfx_display::display_object::PLACE_Y), 300u);

    // No child 0x20A, a child without texture, no database record: no
    // texture, the object still at y 300.
    struct Row { uint32_t child, texture, db; size_t calls; };
    // The chain stops at the first missing piece. Without a child or its texture it ends after the
    // child lookup, 10 calls in; without a record it ends after the query, 11 calls in.
    for (const Row& row : {Row{0, kTexture, kDbRecord, 10}, Row{kChild, 0, kDbRecord, 10},
                           Row{kChild, kTexture, 0, 11}}) {
        record();
        kit::plant32(kEv + EV_SLOT, {0, 0});
        g_child = row.child;
        kit::plant32(kChild + gfx_display::child_element::SPRITE, {row.texture});
        rk::answer(data_tables::QUERY_RECORD, [db = row.db](const rk::Call&) {
            kit::plant32(data_tables::globals::Q_REC88, {db});
            return 0u;
        });
        setup(0, 25000, 0x8004, 7);
        EXPECT_EQ(rk::g_log.size(), row.calls) << row.child << " " << row.texture << " " << row.db;
        EXPECT_TRUE(rk::calls_to(gfx_texture::TEXTURE_LOAD_BY_HASH).empty());
        // The pool hands out the same address for every row but refills it with the marker, so
        // this 300 was written by the build just run.
        EXPECT_EQ(psp_read16(x + gfx_display::display_object::PLACE_Y), 300u);
    }
    // Only the missing database record is counted. A missing child or texture ends the chain
    // without touching this guard.
    EXPECT_EQ(ds::guard_count(ds::GUARD_NO_DB_RECORD), 1u);
}

TEST_F(ObjLayoutSetup, ExhaustedPoolLeavesTheSlotsEmpty) {
    record();
    kit::plant32(kEv + EV_SLOT, {0, 0x09900000});
    g_pool_empty = true;
    setup(0, 25000, 0x8004, 7);
    // No part, frames or position for the missing main object; the extra
    // object is still asked for and stays 0.
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_display::CREATE_OBJECT, gfx_display::CREATE_OBJECT}));
    // The old main object was passed to the create call, and its address must not stay behind when
    // that call answers 0.
    EXPECT_EQ(slot(EV_DISPLAY), 0u);
    EXPECT_EQ(slot(EV_EXTRA), 0u);
    EXPECT_EQ(slot(EV_EXTRA2), 0u);
    // This event would get selection 9 if its main object existed.
    EXPECT_EQ(psp_read16(kEv + EV_SELECTION), 0u);
    EXPECT_EQ(pmo::guard_count(GUARD_NO_OBJECT), 2u);
}

// A shown event replaces its main object through the create call, but the extra objects have no
// such path, so they are unlinked first. Otherwise the new extra object would overwrite the only
// reference to the old one.
TEST_F(ObjLayoutSetup, RebuildGivesBackTheExtraObjectsItReplaces) {
    record();
    kit::plant32(kEv + EV_EXTRA, {0x09A00000, 0x09A00200, kB0, kB1, kB2, kB3});
    kit::plant32(kEv + EV_SLOT, {0, 0x09900000});
    setup(0, 25000, 0x8004, 7);
    const auto unlinks = rk::calls_to(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(unlinks.size(), 2u);
    // Both extra objects go back to the fourth bundle, the one the new extra object is created
    // from.
    EXPECT_EQ(unlinks[0].args[0], kB3);
    EXPECT_EQ(unlinks[0].args[1], 0x09A00000u);
    EXPECT_EQ(unlinks[1].args[0], kB3);
    EXPECT_EQ(unlinks[1].args[1], 0x09A00200u);
    EXPECT_EQ(slot(EV_EXTRA), kFirstObject + 512); // the new extra object
    EXPECT_EQ(slot(EV_EXTRA2), 0u);
    // Only the second slot held one.
    record();
    kit::plant32(kEv + EV_EXTRA, {0, 0x09A00200});
    kit::plant32(kEv + EV_SLOT, {0, 0});
    setup(0, 5, 0x8002, 0);
    // An empty extra slot is skipped here, and the second is released even though kind 2 builds no
    // extra object to replace it.
    ASSERT_EQ(rk::calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
    EXPECT_EQ(rk::calls_to(gfx_display::UNLINK_OBJECT)[0].args[1], 0x09A00200u);
    EXPECT_EQ(slot(EV_EXTRA2), 0u);
}

// Each entry resumes from s0-s3, v0 and the frame the set-up opened: the
// first callee it reaches and the calls it makes tell where.
TEST_F(ObjLayoutSetup, EntriesResumeFromTheFrame) {
    constexpr uint32_t kObj = 0x09B00000, kX = 0x09B00200;
    struct Row {
        uint32_t entry, kind, param, number, v0, s1, s2, s3;
        uint32_t first; // first callee, 0 = none
        size_t calls;
    };
    // v0 stands for the result of the call just returned from: an element, an object, a part index
    // or a child. Where a row has 0 for an object or a child, that branch ends at once. The
    // release rows count down from 7 because every slot after the entry is still unlinked, even an
    // empty one.
    const Row rows[] = {
        {0x000A459C, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 7},
        {0x000A45B4, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 6},
        {0x000A45D0, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 5},
        {0x000A45E8, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 4},
        {0x000A4600, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 3},
        {0x000A4618, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 2},
        {0x000A4628, 0, 0, 0, 0, 0, 0, 0, gfx_display::UNLINK_OBJECT, 1},
        {0x000A4638, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x000A4640, 0x8002, 0, 5, 0, 0, 0, 0, gfx_display::CREATE_OBJECT, 4},
        {0x000A4654, 0x8002, 0, 5, 9, 0, 0, 0, gfx_display::CREATE_OBJECT, 4},
        {0x000A467C, 0x8002, 0, 5, kObj, 0, 0, 0, gfx_display::PART_INDEX_OF_LABEL, 3},
        {0x000A467C, 0x8002, 0, 5, 0, 0, 0, 0, 0, 0},
        {0x000A46A4, 0x8002, 0, 5, 0, 0, 0, 0, gfx_display::PART_INDEX_OF_LABEL, 3},
        {0x000A46B0, 0x8002, 0, 5, 0, 0, 0x205, 0, gfx_display::PART_INDEX_OF_LABEL, 3},
        {0x000A46CC, 0x8002, 0, 5, 3, 0, 0, 0, gfx_display::PART_FRAME_RANGE, 2},
        {0x000A46EC, 0x8002, 0, 5, 0, 0, 0, 0, gfx_display::SET_FRAME_RANGE, 1},
        {0x000A470C, 0x8002, 0, 5, 0, 0, 0, 0, 0, 0},
        {0x000A470C, 0x8001, 0x0105, 5, 0, 0, 0, 0, gfx_display::CREATE_OBJECT, 5},
        {0x000A4728, 0x8001, 0, 5, 0, 0, 0, 0, 0, 0},
        {0x000A4734, 0x8001, 0x0105, 5, 0, 0, 0, 0, gfx_display::CREATE_OBJECT, 5},
        {0x000A4750, 0x8001, 0x0105, 5, 0, 0, 0, 0, 0, 0},
        {0x000A475C, 0x8017, 0x0500, 5, 0, 4, 0, 0, gfx_display::CREATE_OBJECT, 3},
        {0x000A4778, 0x8017, 0x0500, 5, 0, 4, 0, 0, 0, 0},
        {0x000A4784, 0x8004, 7, 25000, 0, 0, 0, 0, gfx_display::CREATE_OBJECT, 8},
        {0x000A4784, 0x8004, 7, 2500, 0, 0, 0, 0, 0, 0},
        {0x000A47C8, 0x8004, 7, 25000, kX, 0, 0, 0, gfx_display::PART_INDEX_OF_LABEL, 7},
        {0x000A47C8, 0x8004, 7, 25000, 0, 0, 0, 0, 0, 0},
        {0x000A47EC, 0x8004, 7, 25000, 3, 0, kX, 0, gfx_display::PART_FRAME_RANGE, 6},
        {0x000A4800, 0x8004, 7, 25000, 0, 0, kX, 0, gfx_display::SET_FRAME_RANGE, 5},
        {0x000A4818, 0x8004, 7, 25000, 0, 0, kX, 0, gfx_display::UPDATE_OBJECT, 4},
        {0x000A4828, 0x8004, 7, 25000, 0, 0, kX, 0, gfx_display::FIND_CHILD_BY_LABEL, 3},
        {0x000A4840, 0x8004, 7, 25000, kChild, 0, kX, 0, data_tables::QUERY_RECORD, 2},
        {0x000A4840, 0x8004, 7, 25000, 0, 0, kX, 0, 0, 0},
        {0x000A4868, 0x8004, 7, 25000, 0, 0, kX, kTexture, gfx_texture::TEXTURE_LOAD_BY_HASH, 1},
        {0x000A4884, 0x8004, 7, 25000, 0, 0, kX, 0, 0, 0},
        {0x000A4890, 0x8004, 7, 25000, 0, 0, kX, 0, 0, 0},
        {0x000A489C, 0x8004, 7, 25000, 0, 0, kX, 0, 0, 0},
    };
    for (const Row& row : rows) {
        record();
        kit::plant16(kEv + EV_NUMBER, {(uint16_t)row.number, (uint16_t)row.kind, (uint16_t)row.param});
        kit::plant32(kEv + EV_LABEL, {0, 0, 0, 0, 0, 0, 0});
        // Entries past the main create find the object through its slot and not through v0, so it
        // has to be in place beforehand.
        kit::plant32(kEv + EV_SLOT, {0, kObj});
        kit::plant32(kDbRecord + data_tables::record88::TEXTURE_HASH, {kHash});
        // The entry after the query never runs the fake that fills this global, so the record has
        // to be there already.
        kit::plant32(data_tables::globals::Q_REC88, {kDbRecord});
        // Both objects lie outside the pool's range, so they can't coincide with one created
        // during the run.
        for (uint32_t o : {kObj, kX}) kit::fill(o, 512, ok::kMarker);
        const uint32_t sp = kit::kStackTop - SETUP_FRAME;
        // The first word is the frame-range buffer, two halfwords reading 0 and 16. The next four
        // are the saved s0 to s3; s0 and s3 are checked on return.
        kit::plant32(sp, {0x00100000, 0x5A5A0001, 0x5A5A0002, 0x5A5A0003, 0x5A5A0004, 0});
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] = sp;
        r[PSP_S0] = kEv;
        r[PSP_S1] = row.s1;
        r[PSP_S2] = row.s2;
        r[PSP_S3] = row.s3;
        r[PSP_V0] = row.v0;
        kit::call(row.entry);
        const std::string what = "entry " + std::to_string(row.entry - 0x000A4540);
        ASSERT_EQ(rk::g_log.size(), row.calls) << what;
        if (row.calls) {
            EXPECT_EQ(rk::g_log[0].addr, row.first) << what;
        }
        EXPECT_EQ(r[PSP_SP], kit::kStackTop) << what;
        EXPECT_EQ(r[PSP_S0], 0x5A5A0001u) << what;
        EXPECT_EQ(r[PSP_S3], 0x5A5A0004u) << what;
    }
    // The frame-range buffer is read where the frame keeps it.
    record();
    // Kind and number keep the marker, which matches neither a counter nor a numbered script
    // event, so exactly one animation call is expected.
    kit::plant32(kEv + EV_SLOT, {0, kObj});
    const uint32_t sp = kit::kStackTop - SETUP_FRAME;
    // The first and last frame lie at the bottom of the frame as halfwords. 21 and 37 differ from
    // anything the fake range query produces here, so they can only have come from the stack.
    kit::plant16(sp, {21, 37});
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = kEv;
    kit::call(0x000A46EC);
    ASSERT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE).size(), 1u);
    EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE)[0].args[2], 21u);
    EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE)[0].args[3], 37u);
}

} // namespace
