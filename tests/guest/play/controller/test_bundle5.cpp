// The layer-5 bundle: the four files fetched by the song's row, the bundle
// re-created with its filter, and the binding over test-built packages.
#include "controller_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"

#include <cstring>

namespace {

using cc::call;

// Runs the guest code that fetches the layer-5 files, re-creates their bundle and binds package
// records to its slots, with the neighbours replaced by recording fakes. The fetch fills four file
// words in the object at kOv; the bind later reads those words and hands each matching record's
// file to BIND_SLOT. The two halves are tested apart, so bind_setup() plants the file words and
// the bundle slot itself. Two tests also enter a loop at its head, which needs the stack frame and
// registers built by hand.
constexpr uint32_t kOv = 0x09318000;
constexpr uint32_t kDb = 0x09540000;
constexpr uint32_t kRow = 0x09541000;
constexpr uint32_t kBundle = 0x09550000;
constexpr uint32_t kData = 0x09560000;
constexpr uint32_t kRecords = 0x09561000;

// Kind 2 takes the files' source from SECOND_SOURCE; kinds 1 and 0 ask PLAY_FILE_SLOT anew for
// each of the four files, so the expected call list is longer by four.
TEST(PlayControllerBundle5, FetchAndRecreate) {
    for (uint8_t kind : {2, 1, 0}) {
        for (uint32_t entry : {0x00079E50u, 0x00079E90u}) {
            cc::setup();
            kit::fill(kOv, OV_SIZE, 0);
            kit::fill(kDb, data_tables::game_database::SIZE, 0);
            kit::plant32(kDb + data_tables::game_database::QUERY_ROW, {kRow});
            kit::plant8(kDb + data_tables::game_database::QUERY_KIND, {kind});
            kit::plant32(kDb + data_tables::game_database::SECOND_SOURCE, {0xAAAA});
            kit::plant32(kRow + data_tables::song_row::FILES, {0x101, 0x202, 0x303, 0x404});
            cc::g_answer[data_tables::PLAY_FILE_SLOT] = 0xBBBB;
            // The returned address includes the hash, so a file stored in the wrong word would
            // show.
            cc::g_action[files_cache::GET_BY_HASH] = [] { psp_cpu.gpr[PSP_V0] = 0x09570000 + psp_cpu.gpr[PSP_A1]; };
            // The slot is filled only when the creation runs, so the filter reaches kBundle only
            // if the code reads the slot afterwards.
            cc::g_action[gfx_bundles::CREATE_BUNDLE] = [] { psp_write32(CTL_LAYER5_SLOT, kBundle); };
            kit::fill(kBundle, 32, 0);
            if (entry == 0x00079E90) {
                // The loop's head inside the 32-byte frame the fetch opened.
                uint32_t* r = psp_cpu.gpr;
                // The frame holds s0 to s6 in its first seven words and a return address of 0 at
                // +28. The markers must come back in the registers when the loop's function
                // returns.
                r[PSP_SP] -= 32;
                for (int i = 0; i < 7; ++i) psp_write32(r[PSP_SP] + 4 * i, 0x5A000010u + i);
                psp_write32(r[PSP_SP] + 28, 0);
                r[PSP_S0] = kDb;
                r[PSP_S1] = kOv;
                r[PSP_S3] = 0;
                r[PSP_S4] = files_cache::globals::FILE_CACHE;
                r[PSP_S5] = 2;
                r[PSP_S6] = 0;
                // cc::call() would overwrite s0 to s7 with its own markers, so the raw kit call is
                // used here.
                kit::call(entry);
                EXPECT_EQ(r[PSP_SP], kit::kStackTop);
                EXPECT_EQ(r[PSP_S0], 0x5A000010u);
                EXPECT_EQ(r[PSP_S6], 0x5A000016u);
            } else {
                call(entry, {kOv, kDb});
            }
            std::vector<uint32_t> want_fns;
            for (int k = 0; k < 4; ++k) {
                if (kind != 2) want_fns.push_back(data_tables::PLAY_FILE_SLOT);
                want_fns.push_back(files_cache::GET_BY_HASH);
            }
            want_fns.push_back(gfx_bundles::CREATE_BUNDLE);
            EXPECT_EQ(cc::seen_fns(), want_fns) << (int)kind;
            uint32_t k = 0;
            for (const cc::Seen& s : cc::g_seen) {
                if (s.fn == data_tables::PLAY_FILE_SLOT) {
                    EXPECT_EQ(s.a0, kDb);
                    EXPECT_EQ(s.a1, 7u);
                } else if (s.fn == files_cache::GET_BY_HASH) {
                    EXPECT_EQ(s.a0, files_cache::globals::FILE_CACHE);
                    EXPECT_EQ(s.a1, 0x101u * (k + 1));
                    EXPECT_EQ(s.a2, kind == 2 ? 0xAAAAu : 0xBBBBu);
                    ++k;
                } else {
                    EXPECT_EQ((std::vector<uint32_t>{s.a0, s.a1, s.a2}),
                              (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0xEC488, 5}));
                }
            }
            for (uint32_t j = 0; j < 4; ++j) {
                EXPECT_EQ(cc::w(kOv + OV_FILES + 4 * j), 0x09570000 + 0x101 * (j + 1));
            }
            // The bundle was zeroed before the call, so this is the address stored by the code;
            // EntryFilter runs the function found there.
            EXPECT_EQ(cc::w(kBundle + gfx_bundles::graphics_bundle::FILTER), 0x00079B3Cu);
        }
    }
}

// Four hashes answer 0 and the other values tried answer 1, among them 0x652C8FF9, just one above
// a listed hash.
TEST(PlayControllerBundle5, EntryFilter) {
    cc::setup();
    for (auto [h, want] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x652C8FF8, 0}, {0x653AA779, 0}, {0x6548BEFA, 0}, {0x6556D67B, 0},
             {0, 1}, {0x652C8FF9, 1}, {0xFFFFFFFF, 1}}) {
        EXPECT_EQ(call(0x00079B3C, {h}), want) << std::hex << h;
    }
}

// A record: kind, variant, trailing count; its +6 and +10 start as markers.
struct Rec { int16_t kind, variant, trail; };
// Lays the records out and returns each one's address.
std::vector<uint32_t> plant_package(const std::vector<Rec>& recs, uint32_t count) {
    // The count is given apart from the records, so a package can claim fewer than are laid out,
    // or a count that is out of range.
    kit::fill(kData, 32, 0);
    kit::plant32(kData + gfx_bundles::package_descriptor::RECORDS, {count});
    // The stored base lies two bytes before the first record, so the code must add 2 to reach it.
    kit::plant32(kData + gfx_bundles::package_descriptor::ELEMENT_BASE, {kRecords - 2});
    kit::fill(kRecords, 0x4000, 0x99);
    std::vector<uint32_t> at;
    uint32_t p = kRecords;
    for (const Rec& r : recs) {
        at.push_back(p);
        kit::plant16(p, {(uint16_t)r.kind, 0x1111, 0x2222, 0x3333, (uint16_t)r.variant, 0x4444});
        kit::plant16(p + PR_TRAIL, {(uint16_t)r.trail});
        // A record takes PR_HEAD bytes plus two for each trailing entry. A negative count is
        // planted as given but laid out as 0, so that the next record does not overlap this one.
        p += PR_HEAD + 2 * (uint32_t)(r.trail < 0 ? 0 : r.trail);
    }
    return at;
}

void bind_setup() {
    // cc::setup() clears the answers and zeroes memory, so it has to run before anything is
    // planted here.
    cc::setup();
    kit::fill(kOv, OV_SIZE, 0);
    kit::plant32(kOv + OV_FILES, {0xF0, 0xF1, 0xF2, 0xF3});
    kit::plant32(CTL_LAYER5_SLOT, {kBundle});
    cc::g_answer[gfx_bundles::PACKAGE] = kData;
}

// (slot, file) of every bundle slot set, in order.
std::vector<std::pair<uint32_t, uint32_t>> slot_sets() {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (const cc::Seen& s : cc::g_seen)
        if (s.fn == gfx_bundles::BIND_SLOT) {
            // Checked here so that each test using the list also confirms the bundle.
            EXPECT_EQ(s.a0, kBundle);
            v.push_back({s.a1, s.a2});
        }
    return v;
}

// A record of kind 1 with variant 2 to 5 is bound to slot variant - 2 with the file of the same
// index: variant 5 gives slot 3 and file 0xF3. The last row tries the nearest values outside,
// variants 1 and 6 and kinds 0 and 2, plus a negative variant.
TEST(PlayControllerBundle5, BindWalk) {
    struct Row {
        const char* name;
        std::vector<Rec> recs;
        uint32_t count;
        std::vector<std::pair<uint32_t, uint32_t>> want;
    };
    const Row rows[] = {
        {"one record", {{1, 2, 0}, {1, 3, 0}}, 1, {{0, 0xF0}}},
        {"three records of different lengths", {{1, 5, 3}, {1, 3, 0}, {1, 4, 7}, {1, 2, 0}}, 3,
         {{3, 0xF3}, {1, 0xF1}, {2, 0xF2}}},
        {"other kinds and variants", {{1, 6, 1}, {2, 2, 0}, {1, 1, 0}, {0, 3, 0}, {1, -1, 2}}, 5, {}},
    };
    for (const Row& c : rows) {
        bind_setup();
        const auto at = plant_package(c.recs, c.count);
        call(0x00079F48, {kOv});
        EXPECT_EQ(slot_sets(), c.want) << c.name;
        EXPECT_EQ(cc::g_seen.front().fn, gfx_bundles::PACKAGE);
        EXPECT_EQ(cc::g_seen.front().a0, kBundle);
        for (size_t i = 0; i < c.recs.size(); ++i) {
            const Rec& r = c.recs[i];
            // Records past the count must keep their markers too, as the second one in the first
            // row does.
            const bool bound = i < c.count && r.kind == 1 && r.variant >= 2 && r.variant <= 5;
            EXPECT_EQ(psp_read16(at[i] + PR_CLEARED), bound ? 0u : 0x3333u) << c.name << " " << i;
            EXPECT_EQ(psp_read16(at[i] + PR_SLOT), bound ? (uint32_t)(r.variant - 2) : 0x4444u) << c.name << " " << i;
        }
    }
}

// The walk entered at its head, in the frame the bind opened.
TEST(PlayControllerBundle5, WalkEnteredAtItsHead) {
    bind_setup();
    plant_package({{1, 4, 0}, {1, 5, 0}}, 2);
    uint32_t* r = psp_cpu.gpr;
    // This frame is 48 bytes: s0 to s7, then fp at +32 and the return address at +36. fp has a
    // marker of its own because it is saved apart from the s registers.
    r[PSP_SP] -= 48;
    for (int i = 0; i < 8; ++i) psp_write32(r[PSP_SP] + 4 * i, 0x5A000010u + i);
    psp_write32(r[PSP_SP] + 32, 0x5A0000FF);
    psp_write32(r[PSP_SP] + 36, 0);
    // The registers hold what the loop expects on entry: the record address in s0 and s3, the
    // object with the file words in s2, the package in s5, and small constants in the others.
    // Variants 4 and 5 then give slots 2 and 3.
    r[PSP_S0] = kRecords;
    r[PSP_S1] = gfx_bundles::globals::LAYER_TABLE;
    r[PSP_S2] = kOv;
    r[PSP_S3] = kRecords;
    r[PSP_S4] = 1;
    r[PSP_S5] = kData;
    r[PSP_S6] = 5;
    r[PSP_S7] = 4;
    r[PSP_FP] = 3;
    r[PSP_A0] = 1;
    kit::call(0x00079FAC);
    EXPECT_EQ(slot_sets(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0xF2}, {3, 0xF3}}));
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
    EXPECT_EQ(r[PSP_S7], 0x5A000017u);
    EXPECT_EQ(r[PSP_FP], 0x5A0000FFu);
}

// Packages the walk refuses, and the nearest ones it takes.
TEST(PlayControllerBundle5, BindGuards) {
    struct Row {
        const char* name;
        bool data;
        std::vector<Rec> recs;
        uint32_t count;
        size_t want_sets;
        CtlGuard guard;
        uint32_t want_refusals;
    };
    // Forty equal records bind slot 0 forty times; repeats are not filtered out.
    std::vector<Rec> many(40, Rec{1, 2, 0});
    // A bad count is refused before any record is bound; 32768 is one more than a signed 16-bit
    // number holds. A length is examined only when another record follows, so -1 passes with a
    // count of 1. With two records, -13 stops the walk after the first is bound.
    const Row rows[] = {
        {"no package data", false, {{1, 2, 0}}, 1, 0, CTL_GUARD_NO_PACKAGE, 1},
        {"count 0", true, {{1, 2, 0}}, 0, 0, CTL_GUARD_RECORD_COUNT, 1},
        {"negative count", true, {{1, 2, 0}}, 0xFFFFFFFF, 0, CTL_GUARD_RECORD_COUNT, 1},
        {"count past the ordinal", true, {{1, 2, 0}}, 32768, 0, CTL_GUARD_RECORD_COUNT, 1},
        {"count 1", true, {{1, 2, -1}}, 1, 1, CTL_GUARD_RECORD_LENGTH, 0},
        {"negative length", true, {{1, 2, -13}, {1, 3, 0}}, 2, 1, CTL_GUARD_RECORD_LENGTH, 1},
        {"length 0 advances", true, {{1, 2, 0}, {1, 3, 0}}, 2, 2, CTL_GUARD_RECORD_LENGTH, 0},
        {"forty records", true, many, 40, 40, CTL_GUARD_RECORD_COUNT, 0},
    };
    for (const Row& c : rows) {
        bind_setup();
        // This must follow bind_setup(), which sets the answer to kData.
        if (!c.data) cc::g_answer[gfx_bundles::PACKAGE] = 0;
        plant_package(c.recs, c.count);
        call(0x00079F48, {kOv});
        EXPECT_EQ(slot_sets().size(), c.want_sets) << c.name;
        EXPECT_EQ(play_controller_guard_count(c.guard), c.want_refusals) << c.name;
        // With a null package a stray write would land near address 0, so the first 64 bytes must
        // still be zero.
        EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0)) << c.name;
    }
}

} // namespace
