// The game object: construction as a byte image over a marker-filled object
// with its calls in order, destruction by flags, both initialisations, and
// the pre-update, update and draw sequences against recording fakes; entries
// that continue a body from the registers and the guest frame.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"

#include <array>
#include <vector>

namespace {

// The tests run the game object's guest functions at fixed addresses and compare both the memory
// they leave and the calls they make. Callees are replaced by fakes that append address, arguments
// and return address to g_log, and a few also imitate the callee's writes because the memory image
// depends on them. The log is shared by a whole test, so it has to be cleared before each further
// run. Expected calls are listed in order, with the return address tying each one to its place in
// the body.
constexpr uint32_t kApp = GAME_APP;
constexpr uint32_t kDb = kApp + GAME_DATABASE;
constexpr uint32_t kAppSize = 0x55854; // through the save request's argument word
constexpr uint8_t kMarker = 0xA5;
constexpr uint32_t kMemsetNid = 0xA089ECA4;

using shell_kit::g_log;
using shell_kit::Rec;
using shell_kit::record;
using shell_kit::clobber;

// A recording fake: `effect` runs with the call's registers, then v0 = result.
void recording(uint32_t addr, uint32_t result = 0, std::function<void()> effect = {}) {
    // The lambda captures by copy because it runs long after this function has returned. The
    // effect comes before clobber() since it reads its arguments from the registers, and v0 is set
    // last so that clobber() cannot disturb the result.
    kit::fake(addr, 0, [=] {
        record(addr);
        // Calling an empty std::function throws, and most fakes are installed without an effect.
        if (effect) effect();
        clobber();
        psp_cpu.gpr[PSP_V0] = result;
    });
}

// The argument list may be shorter than the real one: only the arguments given are compared, from
// a0 upwards.
struct Want {
    uint32_t addr;
    std::vector<uint32_t> args;
    uint32_t ret; // 0: not checked
};

// The size is checked first so that indexing stays in range, and a wrong address ends the
// comparison because later entries would be out of step. These fatal checks leave only this
// helper; the calling test goes on.
void expect_calls(const std::vector<Want>& want) {
    ASSERT_EQ(g_log.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " to 0x" << want[i].addr);
        ASSERT_EQ(g_log[i].addr, want[i].addr);
        for (size_t k = 0; k < want[i].args.size(); ++k) EXPECT_EQ(g_log[i].args[k], want[i].args[k]) << "arg " << k;
        if (want[i].ret) {
            EXPECT_EQ(g_log[i].ra, want[i].ret);
        }
    }
}

Want memset_call(uint32_t at, uint32_t n, uint32_t ret) { return {kMemsetNid, {at, 0, n}, ret}; }

// Every callee of the game object's functions.
const uint32_t kPlainCallees[] = {
    0x1D3A0, 0x476A0, 0x8FEE4, 0x91DE4, 0x9C164, 0x90F28,          // constructors
    0x91E90, 0x90010, 0x476DC, 0x1D4AC, 0x534,                     // destructors, heap delete
    0x1D638, 0x4770C, 0x91EE4, 0x6AC,                              // initialisations
    0x1DB54, 0x1DBC0, 0x47AC0, 0x91768, 0x1DBF8, 0x47B9C, 0x1B5D8, // per frame
};

// Callees whose writes or results matter get their own fakes after the plain list. Without those
// effects the constructor image would keep marker bytes where the callees clear memory, and the
// boot state would never advance.
class GameApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(shell_kit::setup());
        g_log.clear();
        for (uint32_t a : kPlainCallees) recording(a);
        // The second initialisation stores this result in the object, where the test looks for it
        // again.
        recording(0x12964, kBootArchiveKey);
        recording(0xDC7B8, 0, [] { psp_write32(psp_cpu.gpr[PSP_A0], 0); });
        // The slot constructor of the database's array: u32 +0, u16 +4, u16 +6.
        recording(0xDEA50, 0, [] {
            const uint32_t e = psp_cpu.gpr[PSP_A0];
            psp_write32(e, 0);
            psp_write16(e + 4, 0);
            psp_write16(e + 6, 0);
        });
        // The one-level state setters, with their effect on the record.
        recording(0xDE8D8, 0, [] {
            const uint32_t rec = psp_cpu.gpr[PSP_A0];
            psp_write32(rec, psp_cpu.gpr[PSP_A2]);
            psp_write32(rec + 4, 0);
        });
        // Moves the record to the next state and restarts its second word: state 0 with count 9
        // becomes state 1 with count 0.
        recording(0xDE94C, 0, [] {
            const uint32_t rec = psp_cpu.gpr[PSP_A0];
            psp_write32(rec, psp_read32(rec) + 1);
            psp_write32(rec + 4, 0);
        });
        kit::Fake& array = kit::fake_array_construct();
        // The old action is copied into the lambda before the assignment replaces it. Recording
        // ahead of inner() puts the array call in the log before its sixteen element constructors.
        array.action = [inner = array.action] {
            record(0xBF9E0);
            inner();
        };
        // Has to fill guest memory for real, since much of the expected image is cleared through
        // this call, and it returns the destination as memset does.
        kit::fake_nid(kMemsetNid, 0, [] {
            record(kMemsetNid);
            const uint32_t at = psp_cpu.gpr[PSP_A0];
            for (uint32_t i = 0; i < psp_cpu.gpr[PSP_A2]; ++i) psp_write8(at + i, psp_cpu.gpr[PSP_A1]);
            psp_cpu.gpr[PSP_V0] = at;
        });
        // Distinct values in the saved registers let the before and after comparison notice one
        // that is lost or swapped.
        psp_cpu.gpr[PSP_S0] = 0x50505050;
        psp_cpu.gpr[PSP_S1] = 0x51515151;
        psp_cpu.gpr[PSP_S2] = 0x52525252;
    }
    static constexpr uint32_t kBootArchiveKey = 0x0A2C4E60;
};

// Zeroed ranges of the game database, relative to it.
struct Range {
    uint32_t at, n;
};
// The gaps matter as much as the ranges, because bytes outside them must keep the marker. For
// example 0x34 + 0x32 ends at 0x66, so the two bytes before 0x68 stay untouched.
const Range kDatabaseZeroes[] = {
    {0x00, 0x10}, {0x14, 0x14}, {0x2C, 4}, {0x34, 0x32}, {0x68, 0x12}, {0x7C, 0x1C},
    {0xB8, 2},    {0xBC, 0x0C}, {0xCC, 1}, {0xD0, 0xF6}, {0x1C8, 0x14},
};

TEST_F(GameApp, ConstructorImageAndCalls) {
    // Sixteen extra bytes on either side catch stores outside the object. This is why index i of
    // the image stands for object offset i - 16.
    kit::fill(kApp - 16, kAppSize + 32, kMarker);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x1AE34, {kApp}), kApp);
    EXPECT_TRUE(kit::preserved() == before);

    std::vector<uint8_t> want(kAppSize + 32, kMarker);
    auto zero = [&](uint32_t offset, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) want[16 + offset + i] = 0;
    };
    zero(GAME_BOOT_STATE, 8);
    for (const Range& r : kDatabaseZeroes) zero(GAME_DATABASE + r.at, r.n);
    // Set after the ranges, because offset 0x64 lies inside the one that runs from 0x34 to 0x65.
    want[16 + GAME_DATABASE + 0x64] = 0x57;
    zero(GAME_BOOT_HANDLES, 0x14); // the three handles, the group and the first file
    zero(GAME_BOOT_FILE2, 4);
    zero(GAME_SAVE_REQUEST, 3);
    // Overrides the middle one of the three bytes just zeroed, so the order of these two lines
    // matters.
    want[16 + GAME_SAVE_REQUEST + 1] = 5;
    const std::vector<uint8_t> got = kit::bytes(kApp - 16, kAppSize + 32);
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << std::hex << "first difference at GameApp+0x" << (long)i - 16 << ": 0x"
                          << (int)got[i] << ", want 0x" << (int)want[i];
            // Only the first difference is reported, as one misplaced block would otherwise fail
            // once for every byte.
            break;
        }

    std::vector<Want> calls = {
        memset_call(kApp + 0, 4, 0x1AE58),
        memset_call(kApp + 4, 4, 0x1AE68),
        {0x1D3A0, {kApp + 0x8}, 0x1AE70},
        {0x476A0, {kApp + 0x44}, 0x1AE78},
        {0x8FEE4, {kApp + 0xA0}, 0x1AE80},
        {0xBF9E0, {kDb + 0xE4, 16, 8, 0xDEA50}, 0x1AFE8},
    };
    // Slots are 8 bytes apart, so the last one sits at 0xE4 + 8 * 15 = 0x15C. The return address
    // is left unchecked because these calls come from the array helper and not from the
    // constructor's body.
    for (uint32_t i = 0; i < 16; ++i) calls.push_back({0xDEA50, {kDb + 0xE4 + 8 * i}, 0});
    const std::vector<Want> rest = {
        memset_call(kDb + 0x1AC, 4, 0x1B00C),
        memset_call(kDb + 0x1B0, 4, 0x1B024),
        {0xDC7B8, {kDb + 0x1C8}, 0x1B070},
        memset_call(kDb + 0x1D4, 4, 0x1B088),
        memset_call(kDb + 0x1D8, 4, 0x1B0A0),
        memset_call(kDb + 0x08, 8, 0x1B0D8),
        memset_call(kDb + 0x34, 0x20, 0x1B0F0),
        memset_call(kDb + 0xD8, 8, 0x1B12C),
        memset_call(kDb + 0xE0, 4, 0x1B144),
        memset_call(kDb + 0x174, 8, 0x1B180),
        memset_call(kDb + 0x17C, 0x18, 0x1B198),
        {0x91DE4, {kApp + 0x555C4}, 0x1B220},
        {0x9C164, {kApp + 0x5572C}, 0x1B230},
        {0x90F28, {kApp + 0x55754}, 0x1B240},
        memset_call(kApp + 0x55824, 12, 0x1B258),
        memset_call(kApp + 0x55830, 4, 0x1B270),
        memset_call(kApp + 0x55834, 4, 0x1B288),
        {0xDE8D8, {kApp, 0, 0}, 0x1B2CC},
    };
    calls.insert(calls.end(), rest.begin(), rest.end());
    expect_calls(calls);
}

// Bit 0 of the flags decides whether the object goes back to the heap, so 1 and 3 free it while 0
// and 2 only destroy it. A null object returns at once, without a call or a store, even with bit 0
// set.
TEST_F(GameApp, DestructorByFlags) {
    struct Case {
        uint32_t object, flags;
        bool freed;
    };
    const Case cases[] = {{kApp, 0, false}, {kApp, 2, false}, {kApp, 1, true}, {kApp, 3, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.object << " flags " << c.flags);
        g_log.clear();
        // Markers in the two words that the destructor rewrites, so that values from an earlier
        // case cannot pass for new stores.
        kit::fill(kApp + 0x55750, 4, kMarker);
        kit::fill(kApp + 0x55820, 4, kMarker);
        const kit::Preserved before = kit::preserved();
        kit::call(0x1B2E8, {c.object, c.flags});
        EXPECT_TRUE(kit::preserved() == before);
        if (c.object == 0) {
            expect_calls({});
            EXPECT_EQ(psp_read32(kApp + 0x55750), 0xA5A5A5A5u);
            continue;
        }
        EXPECT_EQ(psp_read32(kApp + 0x55820), 0xF7530u);
        EXPECT_EQ(psp_read32(kApp + 0x55750), 0xF7520u);
        // Members go in the reverse of their construction order. Each gets flags 2, with bit 0
        // clear, as their storage is part of the object that is freed afterwards.
        std::vector<Want> calls = {
            {0x91E90, {kApp + 0x555C4, 2}, 0x1B368},
            {0x90010, {kApp + 0xA0, 2}, 0x1B374},
            {0x476DC, {kApp + 0x44, 2}, 0x1B380},
            {0x1D4AC, {kApp + 0x8, 2}, 0x1B38C},
        };
        if (c.freed) calls.push_back({0x534, {0x105BC0, kApp}, 0x1B3A4});
        expect_calls(calls);
    }
}

// The first function only passes on to three members. The second sets up the heap, opens the boot
// archive, keeps the handle it gets and moves the boot state from 0 to 1.
TEST_F(GameApp, Initialisations) {
    const kit::Preserved before = kit::preserved();
    kit::call(0x1B3B8, {kApp});
    EXPECT_TRUE(kit::preserved() == before);
    expect_calls({
        {0x1D638, {kApp + 0x8}, 0x1B3D0},
        {0x4770C, {kApp + 0x44, 0x500, 0x46000}, 0x1B3E4},
        {0x91EE4, {kApp + 0x555C4}, 0x1B3F4},
    });

    g_log.clear();
    psp_write32(kApp + GAME_BOOT_STATE, 0);
    // A non-zero count makes its reset visible.
    psp_write32(kApp + GAME_BOOT_COUNT, 9);
    kit::fill(0x108620, 4, kMarker);
    const kit::Untouched app(kApp, kAppSize, {{GAME_BOOT_STATE, 8}});
    kit::call(0x1B55C, {kApp});
    EXPECT_TRUE(kit::preserved() == before);
    // Apart from the boot state pair and the archive handle, no byte of the object may change.
    EXPECT_TRUE(app.only({{GAME_BOOT_STATE, 8}, {GAME_BOOT_ARCHIVE, 4}}));
    expect_calls({
        {0x6AC, {0x105BC0, 0x600, 0x200000}, 0x1B588},
        {0x12964, {0x128518, 0xE6A60, 0x600}, 0x1B5AC},
        {0xDE94C, {kApp, 0}, 0x1B5C4},
    });
    EXPECT_EQ(psp_read16(0x108620), 0x600u);
    // The upper half still holds the marker, which shows that 0x600 is stored as 16 bits and not
    // as a full word.
    EXPECT_EQ(psp_read16(0x108622), 0xA5A5u);
    EXPECT_EQ(psp_read32(kApp + GAME_BOOT_ARCHIVE), kBootArchiveKey);
    EXPECT_EQ(psp_read32(kApp + GAME_BOOT_STATE), 1u);
    EXPECT_EQ(psp_read32(kApp + GAME_BOOT_COUNT), 0u);
}

// The boot step runs while the boot state is below 3 (signed); the members
// always update in the same order; the counter skips 0xFFFFFFFF.
TEST_F(GameApp, UpdateSequenceAndFrameCounter) {
    struct Case {
        uint32_t boot_state;
        bool boot_step;
        uint32_t counter, next;
    };
    // 0xFFFFFFFE + 1 would be 0xFFFFFFFF, so the counter goes to 0 instead, and 0xFFFFFFFF itself
    // wraps to 0. Boot state 0x80000000 is negative when read as signed, hence below 3, and still
    // takes the boot step.
    const Case cases[] = {
        {0, true, 0xFFFFFFFD, 0xFFFFFFFE}, {1, true, 0xFFFFFFFE, 0},
        {2, true, 0, 1},                   {3, false, 0xFFFFFFFF, 0},
        {4, false, 41, 42},                {0x80000000, true, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "boot state " << c.boot_state << " counter " << c.counter);
        g_log.clear();
        psp_write32(kApp + GAME_BOOT_STATE, c.boot_state);
        psp_write32(kApp + GAME_FRAME_COUNTER, c.counter);
        // The snapshot has to follow the two writes above, or they would count as changes made by
        // the update.
        const kit::Untouched app(kApp, kAppSize, {{GAME_BOOT_STATE, 4}, {GAME_FRAME_COUNTER, 4}});
        const kit::Preserved before = kit::preserved();
        kit::call(0x1BD28, {kApp});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_TRUE(app.only({{GAME_FRAME_COUNTER, 4}}));
        std::vector<Want> calls;
        // The boot step is expected first, ahead of the member updates, and its absence does not
        // alter the rest of the sequence.
        if (c.boot_step) calls.push_back({0x1B5D8, {kApp}, 0x1BD50});
        calls.push_back({0x1DBC0, {kApp + 0x8}, 0x1BD58});
        calls.push_back({0x47AC0, {kApp + 0x44}, 0x1BD60});
        calls.push_back({0x91768, {kApp + 0x55754}, 0x1BD70});
        expect_calls(calls);
        EXPECT_EQ(psp_read32(kApp + GAME_FRAME_COUNTER), c.next);
    }
}

// Both functions only forward to members: the pre-update to the one at 0x8, the draw to that one
// and then to the one at 0x44.
TEST_F(GameApp, PreUpdateAndDraw) {
    const kit::Preserved before = kit::preserved();
    kit::call(0x1BD0C, {kApp});
    EXPECT_TRUE(kit::preserved() == before);
    expect_calls({{0x1DB54, {kApp + 0x8}, 0x1BD1C}});

    g_log.clear();
    kit::call(0x1BD9C, {kApp});
    EXPECT_TRUE(kit::preserved() == before);
    expect_calls({{0x1DBF8, {kApp + 0x8}, 0x1BDB4}, {0x47B9C, {kApp + 0x44}, 0x1BDBC}});
}

// Entries inside the bodies continue from the live registers and the guest
// frame that the body's start laid out, and leave through its epilogue.
TEST_F(GameApp, EntriesContinueTheirBody) {
    struct Case {
        const char* what;
        uint32_t entry;
        std::vector<uint32_t> frame;             // saved words from sp, ra last
        std::vector<std::pair<int, uint32_t>> live; // registers at the entry
        std::vector<uint32_t> callees;
    };
    // The live registers stand for what the skipped part would have computed. In the destructor s1
    // holds the flags, so 1 still ends in the heap delete and 2 does not. At the counter store a1
    // already holds the next value, and after the open v0 holds the archive handle.
    const Case cases[] = {
        {"constructor after the flow controller", 0x1B220, {0x5000, 0x5001, 0x5002, 0xCAFE0},
         {{PSP_S0, kApp}}, {0x9C164, 0x90F28, kMemsetNid, kMemsetNid, kMemsetNid, 0xDE8D8}},
        {"constructor's second half after the setter", 0x1B2CC, {0x5000, 0x5001, 0x5002, 0xCAFE0},
         {{PSP_S0, kApp}}, {}},
        {"destructor at the second class store", 0x1B330, {0x5000, 0x5001, 0xCAFE0},
         {{PSP_S0, kApp}, {PSP_S1, 1}}, {0x91E90, 0x90010, 0x476DC, 0x1D4AC, 0x534}},
        {"destructor after the script holder", 0x1B380, {0x5000, 0x5001, 0xCAFE0},
         {{PSP_S0, kApp}, {PSP_S1, 2}}, {0x1D4AC}},
        {"update after the boot step", 0x1BD50, {0x5000, 0xCAFE0}, {{PSP_S0, kApp}},
         {0x1DBC0, 0x47AC0, 0x91768}},
        {"update's counter store", 0x1BD88, {0x5000, 0xCAFE0}, {{PSP_S0, kApp}, {PSP_A1, 0x77}}, {}},
        {"second initialisation after the open", 0x1B5AC, {0x5000, 0x5001, 0xCAFE0},
         {{PSP_S0, kApp}, {PSP_S1, 0x600}, {PSP_V0, 0x1234}}, {0xDE94C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        kit::fill(kApp + 0x55750, 4, kMarker);
        kit::fill(kApp + 0x55820, 4, kMarker);
        // Every body tested here uses a 16-byte frame, so its epilogue must bring sp back to
        // kStackTop whichever registers it saved.
        const uint32_t sp = kit::kStackTop - 16;
        for (size_t i = 0; i < c.frame.size(); ++i) psp_write32(sp + 4 * (uint32_t)i, c.frame[i]);
        psp_cpu.gpr[PSP_SP] = sp;
        for (const auto& [reg, v] : c.live) psp_cpu.gpr[reg] = v;
        // A wrong value on purpose: the 0xCAFE0 expected at the end can then only have been loaded
        // from the frame.
        psp_cpu.gpr[PSP_RA] = 0x0BAD0BAD;
        psp_call_from_host(c.entry);
        std::vector<uint32_t> got;
        for (const Rec& r : g_log) got.push_back(r.addr);
        EXPECT_EQ(got, c.callees);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_RA], 0xCAFE0u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5000u);
        // Frames of two words save just s0 and ra, so there is no s1 to compare.
        if (c.frame.size() > 2) {
            EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5001u);
        }
    }
    // These values were left by the last two cases, the counter store and the entry after the
    // open; checking after the loop works because no later case overwrites them.
    EXPECT_EQ(psp_read32(kApp + GAME_FRAME_COUNTER), 0x77u);
    EXPECT_EQ(psp_read32(kApp + GAME_BOOT_ARCHIVE), 0x1234u);
}

} // namespace
