// Save-block defaults as byte images over marker-filled memory: the six
// party maps copied from fake archive entries (each by its size, bounded by
// its block), the header and option words, the save-name table by option,
// and entries that continue the copy from its guest frame.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/data/progress/exports.h"

#include <array>
#include <vector>

namespace {

constexpr uint32_t kApp = GAME_APP;
// kCallerArchive is what the test passes in, and must reach the plain-member open unchanged.
// kMapArchive is what that open answers, and must then be the archive of the six member opens and
// of the last close. Different values show a mix-up in the call log.
constexpr uint32_t kCallerArchive = 0x0C0FFEE0, kMapArchive = 0x3333;
constexpr uint32_t kMemcpyNid = 0x1839852A;
constexpr uint8_t kMarker = 0xA5;
// Map m's data starts at kSource + 0x8000 * m, so map 2 reads from 0x09010000. The spacing is
// wider than the 0x4008 bytes a copy may take, so a bounded copy stays inside its own map's
// pattern.
constexpr uint32_t kSource = 0x09000000;  // planted entry data, 0x8000 bytes per map

// In map order. The fake open compares these addresses with a1 and doesn't read the strings behind
// them.
const uint32_t kNames[data_progress::save_block::PARTY_MAP_COUNT] = {0xE6B80, 0xE6B8C, 0xE6B9C,
                                                                     0xE6BAC, 0xE6BB8, 0xE6BC4};
// Return points per map: open, data, size, copy, close.
const uint32_t kRets[data_progress::save_block::PARTY_MAP_COUNT][5] = {
    {0x1B9CC, 0x1BA88, 0x1BA98, 0x1BAA8, 0x1BC0C}, {0x1B9EC, 0x1BAB8, 0x1BAC8, 0x1BAD8, 0x1BC00},
    {0x1BA0C, 0x1BAEC, 0x1BAFC, 0x1BB0C, 0x1BBF4}, {0x1BA2C, 0x1BB20, 0x1BB30, 0x1BB40, 0x1BBE8},
    {0x1BA4C, 0x1BB54, 0x1BB64, 0x1BB74, 0x1BBDC}, {0x1BA70, 0x1BB88, 0x1BB98, 0x1BBA8, 0x1BBD0},
};

using shell_kit::g_log;
using shell_kit::Rec;
using shell_kit::record;
// What the DATA and SIZE fakes answer for each map. A test changes them before it starts the copy;
// a data address of 0 stands for an entry without data.
std::array<uint32_t, data_progress::save_block::PARTY_MAP_COUNT> g_data, g_size;

// Map 3 gets key 0x703, and map_of_key turns it back into 3. The result indexes g_data and g_size
// directly, so only keys made here may reach the DATA and SIZE fakes.
uint32_t key_of(uint32_t map) { return 0x700 + map; }
uint32_t map_of_key(uint32_t key) { return key - 0x700; }
// Depends on both the map and the offset, cut to one byte: map 2, byte 3 gives 98 + 21 + 1 = 120.
// The same offset in the next map differs by 0x31, so data from the wrong map or shifted by one
// byte doesn't match.
uint8_t pattern(uint32_t map, uint32_t i) { return (uint8_t)(map * 0x31 + i * 7 + 1); }

// One body for all the file manager fakes. The call is recorded and a1 read before clobber() runs,
// and v0 is set after it, so the log holds the real arguments and the answer survives. Calls with
// nothing to answer, such as CLOSE, return 0, as does an open of an unknown name.
void answer(uint32_t addr) {
    record(addr);
    const uint32_t a1 = psp_cpu.gpr[PSP_A1];
    uint32_t v0 = 0;
    if (addr == files_manager::OPEN_PLAIN_MEMBER) v0 = kMapArchive;
    if (addr == files_manager::OPEN_MEMBER)
        for (uint32_t i = 0; i < data_progress::save_block::PARTY_MAP_COUNT; ++i)
            if (kNames[i] == a1) v0 = key_of(i);
    if (addr == files_manager::DATA) v0 = g_data[map_of_key(a1)];
    if (addr == files_manager::SIZE) v0 = g_size[map_of_key(a1)];
    shell_kit::clobber();
    psp_cpu.gpr[PSP_V0] = v0;
}

class SaveDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(shell_kit::setup());
        g_log.clear();
        for (uint32_t a : {files_manager::OPEN_PLAIN_MEMBER, files_manager::OPEN_MEMBER, files_manager::DATA,
                           files_manager::SIZE, files_manager::CLOSE,
                           files_manager::SET_INSTALL_NAMES}) kit::fake(a, 0, [a] { answer(a); });
        // This fake really copies, so that the image checks see what the guest's lengths and
        // addresses do to memory. A length of 0 writes nothing but is still logged as a call.
        kit::fake_nid(kMemcpyNid, 0, [] {
            record(kMemcpyNid);
            const uint32_t* r = psp_cpu.gpr;
            for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, psp_read8(r[PSP_A1] + i));
            psp_cpu.gpr[PSP_V0] = r[PSP_A0];
        });
        for (uint32_t m = 0; m < data_progress::save_block::PARTY_MAP_COUNT; ++m) {
            std::vector<uint8_t> b(0x8000);
            for (uint32_t i = 0; i < b.size(); ++i) b[i] = pattern(m, i);
            kit::plant(kSource + 0x8000 * m, b.data(), b.size());
            g_data[m] = kSource + 0x8000 * m;
        }
        kit::fill(kImageStart, kImageEnd - kImageStart, kMarker);
        shell_kit::mark_saved();
        psp_cpu.gpr[PSP_FP] = 0x5F5F5F5F;
    }

    // The maps' blocks and the trailer bytes, 16 marker bytes either side.
    static constexpr uint32_t kImageStart = data_progress::globals::MAP_RECORDS - 16;
    // Exclusive end. The 3 covers the RESUME bytes that image() sets, which puts the closing
    // markers directly behind them.
    static constexpr uint32_t kImageEnd = data_progress::globals::RESUME_MAP + 3 + 16;

    // Copy length per map (0 for none) -> the expected image.
    static std::vector<uint8_t> image(const std::array<uint32_t, data_progress::save_block::PARTY_MAP_COUNT>& copied,
                                      bool trailer = true) {
        // Everything starts as marker, and only the first copied[m] bytes of each block are
        // replaced, so the tail of a short map is expected untouched. Byte 0 of map 1 lands at
        // index 16 + PARTY_MAP_SIZE. A length above PARTY_MAP_SIZE would spill into the next map's
        // expected bytes, so callers pass the bounded length.
        std::vector<uint8_t> want(kImageEnd - kImageStart, kMarker);
        for (uint32_t m = 0; m < data_progress::save_block::PARTY_MAP_COUNT; ++m)
            for (uint32_t i = 0; i < copied[m]; ++i)
                want[data_progress::globals::MAP_RECORDS + m * data_progress::save_block::PARTY_MAP_SIZE + i -
                     kImageStart] = pattern(m, i);
        // Left out for entries that start after the guest code has already stored these bytes.
        if (trailer) {
            want[data_progress::globals::RESUME_MAP - kImageStart] = 0;
            want[data_progress::globals::RESUME_COL - kImageStart] = 0xFF;
            want[data_progress::globals::RESUME_ROW - kImageStart] = 0xFF;
        }
        return want;
    }

    // Stops at the first difference, since one misplaced copy could otherwise report thousands of
    // bytes.
    static void expect_image(const std::vector<uint8_t>& want) {
        const std::vector<uint8_t> got = kit::bytes(kImageStart, want.size());
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << std::hex << "first difference at 0x" << kImageStart + i << ": 0x" << (int)got[i]
                              << ", want 0x" << (int)want[i];
                return;
            }
    }

    static void copy_party_maps() {
        const kit::Preserved before = kit::preserved();
        kit::call(0x1B95C, {kApp, kCallerArchive});
        EXPECT_TRUE(kit::preserved() == before);
    }
};

// Every map lands in its own block, exactly as long as its entry; every
// request opened is closed again, maps 5 to 0 and then the map archive.
TEST_F(SaveDefaults, PartyMapsCopiedByEntrySize) {
    // The edges of the accepted range: a full block, one byte less, a single byte and an empty
    // entry, with an odd length between. None is refused, so both counters must stay at 0.
    g_size = {0x4008, 0x10, 0, 0x3001, 0x4007, 1};
    copy_party_maps();
    expect_image(image(g_size));

    struct Want {
        uint32_t addr;
        std::vector<uint32_t> args;
        uint32_t ret;
    };
    std::vector<Want> want = {{files_manager::OPEN_PLAIN_MEMBER,
                               {files_manager::globals::FILE_MANAGER, 0xE6B6C, kCallerArchive, 0xFFFF},
                               0x1B9AC}};
    // All six members are opened before the first one is read, which is why opens and copies are
    // expected in separate loops.
    for (uint32_t m = 0; m < data_progress::save_block::PARTY_MAP_COUNT; ++m)
        want.push_back({files_manager::OPEN_MEMBER,
                        {files_manager::globals::FILE_MANAGER, kNames[m], kMapArchive, 0xFFFF, 0},
                        kRets[m][0]});
    for (uint32_t m = 0; m < data_progress::save_block::PARTY_MAP_COUNT; ++m) {
        want.push_back({files_manager::DATA, {files_manager::globals::FILE_MANAGER, key_of(m)}, kRets[m][1]});
        want.push_back({files_manager::SIZE, {files_manager::globals::FILE_MANAGER, key_of(m)}, kRets[m][2]});
        // Expected for the empty map 2 as well: a size of 0 still makes the call, with length 0.
        want.push_back({kMemcpyNid,
                        {data_progress::globals::MAP_RECORDS + m * data_progress::save_block::PARTY_MAP_SIZE, g_data[m],
                         g_size[m]},
                        kRets[m][3]});
    }
    // The test runs before the decrement takes effect in the body, so m goes from 5 down to 0 and
    // the unsigned counter ends the loop without another pass.
    for (uint32_t m = data_progress::save_block::PARTY_MAP_COUNT; m-- > 0;)
        want.push_back({files_manager::CLOSE, {files_manager::globals::FILE_MANAGER, key_of(m)}, kRets[m][4]});
    want.push_back({files_manager::CLOSE, {files_manager::globals::FILE_MANAGER, kMapArchive}, 0x1BC18});
    // Must be fatal: the loop below indexes g_log by the positions in want.
    ASSERT_EQ(g_log.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        EXPECT_EQ(g_log[i].addr, want[i].addr);
        for (size_t k = 0; k < want[i].args.size(); ++k) EXPECT_EQ(g_log[i].args[k], want[i].args[k]) << k;
        EXPECT_EQ(g_log[i].ra, want[i].ret);
    }
    EXPECT_EQ(save_defaults_refusals(SAVE_REFUSE_MAP_TOO_LONG), 0u);
    EXPECT_EQ(save_defaults_refusals(SAVE_REFUSE_MAP_NO_DATA), 0u);
}

// An entry longer than its block fills only the block (the next map and
// the rest of the save block stay as they were); one without data is not
// copied. Each refusal is counted and the copy goes on with the next map.
TEST_F(SaveDefaults, FaultyEntriesStayInTheirBlock) {
    struct Case {
        const char* what;
        uint32_t map, size;
        bool no_data;
        uint32_t copied; // bytes that reach the block
        SaveDefaultsRefusal kind;
    };
    // Size -1 fails the bound only if it is compared unsigned; as a signed number it would look
    // short. The last row fits both refusals and must count as missing data, so that check decides
    // before the length does.
    const Case cases[] = {
        {"one byte too long, middle map", 2, data_progress::save_block::PARTY_MAP_SIZE + 1, false,
         data_progress::save_block::PARTY_MAP_SIZE, SAVE_REFUSE_MAP_TOO_LONG},
        {"far too long, last map", 5, 0x60000, false, data_progress::save_block::PARTY_MAP_SIZE,
         SAVE_REFUSE_MAP_TOO_LONG},
        {"size -1, first map", 0, 0xFFFFFFFF, false, data_progress::save_block::PARTY_MAP_SIZE,
         SAVE_REFUSE_MAP_TOO_LONG},
        {"no data", 1, 0x100, true, 0, SAVE_REFUSE_MAP_NO_DATA},
        {"no data and too long", 3, 0x9000, true, 0, SAVE_REFUSE_MAP_NO_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        kit::fill(kImageStart, kImageEnd - kImageStart, kMarker);
        kit::fill(kImageEnd, 0x80, kMarker); // what an overrun of the last map would reach
        // The other five maps get a small valid size, so their 0x20 bytes prove that the copy went
        // on after the refusal.
        g_size.fill(0x20);
        g_size[c.map] = c.size;
        // Restores the address that an earlier no-data case set to 0.
        for (uint32_t m = 0; m < data_progress::save_block::PARTY_MAP_COUNT; ++m) g_data[m] = kSource + 0x8000 * m;
        if (c.no_data) g_data[c.map] = 0;
        // Taken as a baseline because several cases raise the same counter.
        const uint32_t refused = save_defaults_refusals(c.kind);
        copy_party_maps();
        std::array<uint32_t, data_progress::save_block::PARTY_MAP_COUNT> copied;
        copied.fill(0x20);
        copied[c.map] = c.copied;
        expect_image(image(copied));
        // image() ends at kImageEnd, so the bytes behind it need their own check.
        EXPECT_EQ(kit::bytes(kImageEnd, 0x80), std::vector<uint8_t>(0x80, kMarker));
        EXPECT_EQ(save_defaults_refusals(c.kind), refused + 1);
        size_t copies = 0, closes = 0;
        for (const Rec& r : g_log) {
            if (r.addr == kMemcpyNid) {
                ++copies;
                EXPECT_LE(r.args[2], 0x4008u);
            }
            closes += r.addr == files_manager::CLOSE;
        }
        // A missing entry skips its copy, leaving 5, while one that is too long is still copied at
        // the bounded length. Closes stay at 7 either way: six members and the archive.
        EXPECT_EQ(copies, c.no_data ? 5 : 6);
        EXPECT_EQ(closes, 7);
    }
}

TEST_F(SaveDefaults, HeaderAndOptions) {
    kit::fill(SAVE_BLOCK - 4, 16, kMarker);
    kit::fill(0x187890 - 4, 28, kMarker);
    // The routine returns nothing of its own, so the v0 it was entered with must come back.
    psp_cpu.gpr[PSP_V0] = 0x5EED;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x1BC48, {kApp}), 0x5EEDu);
    EXPECT_TRUE(kit::preserved() == before);
    // Four marker bytes on each side of two little-endian words, 3 and 0x00053F38.
    const std::vector<uint8_t> head = {0xA5, 0xA5, 0xA5, 0xA5, 3, 0, 0, 0, 0x38, 0x3F, 0x05, 0, 0xA5, 0xA5, 0xA5, 0xA5};
    EXPECT_EQ(kit::bytes(SAVE_BLOCK - 4, 16), head);
    // Five words from 0x187890 between markers. The second, at 0x187894, is the option that picks
    // the save-name table, so its default of 1 selects the table at 0xE6C08.
    std::vector<uint8_t> options(28, kMarker);
    const uint32_t words[5] = {1, 1, 2, 2, 2};
    for (int i = 0; i < 5; ++i) std::memcpy(&options[4 + 4 * i], &words[i], 4);
    EXPECT_EQ(kit::bytes(0x187890 - 4, 28), options);
}

TEST_F(SaveDefaults, SaveNamesFollowTheOption) {
    struct Case {
        uint32_t option, table, ret;
    };
    // Only 0 selects the first table. 0x80000000 is negative when signed, so it catches a test for
    // greater than zero in place of nonzero. Each branch makes its own call, hence the two return
    // points.
    const Case cases[] = {{0, 0xE6BE0, 0x1BCDC}, {1, 0xE6C08, 0x1BD00}, {0x80000000, 0xE6C08, 0x1BD00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option);
        g_log.clear();
        psp_write32(0x187894, c.option);
        const kit::Preserved before = kit::preserved();
        kit::call(0x1BC98, {kApp});
        EXPECT_TRUE(kit::preserved() == before);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].addr, files_manager::SET_INSTALL_NAMES);
        EXPECT_EQ(g_log[0].args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(g_log[0].args[1], 0xE6C20u);
        EXPECT_EQ(g_log[0].args[2], 0xE6C2Cu);
        EXPECT_EQ(g_log[0].args[3], c.table);
        EXPECT_EQ(g_log[0].ra, c.ret);
    }
}

// Entries continue from the live registers (the keys in s3-s7 and s0, the
// data in s1, the file manager in fp) and the 48-byte frame (the map
// archive's key at sp+0, s0-s7 at sp+4, fp at sp+36, ra at sp+40).
TEST_F(SaveDefaults, EntriesContinueTheirBody) {
    // frame_size also tells the routines apart: 48 is the map copy, 16 the save names. v0 is what
    // the call before the entry point would have returned.
    struct Case {
        const char* what;
        uint32_t entry, frame_size, v0;
        std::vector<uint32_t> calls;
        std::array<uint32_t, data_progress::save_block::PARTY_MAP_COUNT> copied;
        bool trailer;
    };
    const uint32_t C = files_manager::CLOSE;
    // At 0x1BB64 v0 is map 4's size: that copy of 0x10 bytes runs, then map 5 is read and copied
    // in full, then come seven closes. The trailer is stored between 0x1BBA8 and 0x1BC0C, so the
    // third case must leave it as marker.
    const Case cases[] = {
        {"after the last copy", 0x1BBA8, 48, 0, {C, C, C, C, C, C, C}, {}, true},
        {"after map 4's size", 0x1BB64, 48, 0x10, {kMemcpyNid, files_manager::DATA, files_manager::SIZE, kMemcpyNid, C, C, C, C, C, C, C},
         {0, 0, 0, 0, 0x10, 0x10}, true},
        {"after closing map 0", 0x1BC0C, 48, 0, {C}, {}, false},
        {"names, second table", 0x1BCE8, 16, 0, {files_manager::SET_INSTALL_NAMES}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        g_size.fill(0x10);
        kit::fill(kImageStart, kImageEnd - kImageStart, kMarker);
        const bool copy = c.frame_size == 48;
        const uint32_t sp = kit::kStackTop - c.frame_size;
        // Each slot holds its own number, so a restored register shows where it was loaded from:
        // s0 from sp+4 gives 0x5001, fp from sp+36 gives 0x5009.
        for (uint32_t i = 0; i < c.frame_size / 4; ++i) psp_write32(sp + 4 * i, 0x5000 + i);
        // Written after the fill, which would overwrite it. The names frame keeps ra at sp+0,
        // where the copy's frame keeps the archive key.
        psp_write32(copy ? sp + 40 : sp, 0xCAFE0);
        if (copy) psp_write32(sp, kMapArchive);
        psp_cpu.gpr[PSP_SP] = sp;
        const int keys[data_progress::save_block::PARTY_MAP_COUNT] = {PSP_S3, PSP_S4, PSP_S5, PSP_S6, PSP_S7, PSP_S0};
        for (uint32_t m = 0; m < data_progress::save_block::PARTY_MAP_COUNT; ++m) psp_cpu.gpr[keys[m]] = key_of(m);
        // Needed by the entry after map 4's size, which copies from s1 without asking for the data
        // again.
        psp_cpu.gpr[PSP_S1] = g_data[4];
        psp_cpu.gpr[PSP_FP] = files_manager::globals::FILE_MANAGER;
        psp_cpu.gpr[PSP_V0] = c.v0;
        psp_call_from_host(c.entry);
        std::vector<uint32_t> got;
        for (const Rec& r : g_log) got.push_back(r.addr);
        EXPECT_EQ(got, c.calls);
        // The entry must pop exactly the frame built above.
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_RA], 0xCAFE0u);
        // The checks below rely on the 48-byte layout and on the map blocks, which the names
        // routine has no part in.
        if (!copy) continue;
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5001u);
        EXPECT_EQ(psp_cpu.gpr[PSP_FP], 0x5009u);
        // The last close takes its key from the word planted at sp+0.
        EXPECT_EQ(g_log.back().args[1], kMapArchive);
        expect_image(image(c.copied, c.trailer));
    }
}

} // namespace
