// The scene and game-object helpers: what the small virtual methods leave in
// v0, the deleting destructors over flags and null objects (table store,
// member destructors in order, the free), the two scene changes, the
// element constructors' byte images, the getters and the forwarders.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"
#include "guest/system/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/shell/exports.h"

#include <cstring>
#include <vector>

namespace {

// Runs small guest routines by address on planted memory and registers, then checks what they
// return, which bytes they change and which calls they make. A test usually fills a region with a
// marker byte, runs the routine and compares the region with an expected image built on the host,
// so a stray write fails as surely as a missing one. Routines that call others run against fakes
// that record arguments and return address, while a shared call log gives the order across fakes.
// Tests that loop over cases must clear those records between cases, since the fakes outlive one
// pass.
constexpr uint32_t kObj = 0x08800000;
// Nonzero filler: a byte that should stay untouched must still read 0xA5, which also tells it
// apart from a byte the routine set to zero.
constexpr uint8_t kMarker = 0xA5;

class SceneObject : public ::testing::Test {
protected:
    // f20 to f31 get the distinct values 20.5 to 31.5, so a register overwritten with another's
    // value can be told from one left intact.
    void SetUp() override {
        inline_kit::setup();
        kit::call_log().clear();
        inline_kit::mark_saved();
        for (int i = 0; i < 12; ++i) psp_cpu.fpr[20 + i] = 20.5f + (float)i;
    }
};

std::vector<uint8_t> marker_image(size_t n) { return std::vector<uint8_t>(n, kMarker); }

// Writes in host byte order, which matches the little-endian guest on a little-endian host. The
// offset is not checked, so at + 4 must not exceed the image size.
void put32(std::vector<uint8_t>& image, size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }

// ---- small virtual methods ----

struct SmallCase {
    uint32_t address;
    bool sets_v0;
    uint32_t v0; // when set; kA1 means "the value of a1"
};
// Passed as the second argument and also used as an expected v0, so the 0xDF040 row demands that
// the routine hand a1 back unchanged.
constexpr uint32_t kA1 = 0xA1A1A1A1;

TEST_F(SceneObject, SmallMethodsWriteOnlyWhatTheyReturn) {
    static const SmallCase cases[] = {
        {0xDE674, false, 0}, {0xDF028, false, 0}, {0xDF048, false, 0}, {0xDF10C, false, 0},
        {0xDF114, false, 0}, {0xDF180, false, 0}, {0xDF188, false, 0}, {0xDF030, true, 0},
        {0xDF038, true, 0},  {0xDF040, true, kA1}, {0xDF7EC, true, 38}, {0xDF8A0, true, 50},
    };
    for (const SmallCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address);
        // Starts at 1 because register 0 is hardwired to zero on MIPS. Each register gets its own
        // value, for example 0x2000 in register 2, so a copy between registers shows. The stack
        // pointer is overwritten too and has to be restored before the call.
        for (int r = 1; r < 32; ++r) psp_cpu.gpr[r] = 0x1000u * (uint32_t)r;
        psp_cpu.gpr[PSP_SP] = kit::kStackTop;
        psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
        kit::set_args({kObj, kA1, 3, 4});
        // Taken after set_args, so the snapshot already holds the arguments that the call passes
        // again; otherwise a0 to a3 would differ without the routine having touched them.
        PspCpu before = psp_cpu;
        kit::call(c.address, {kObj, kA1, 3, 4});
        before.gpr[PSP_RA] = 0; // what the kit's call sets
        if (c.sets_v0) before.gpr[PSP_V0] = c.v0;
        // Compares the whole general register file, so even a scratch register changed by the
        // routine fails the case.
        EXPECT_EQ(std::memcmp(before.gpr, psp_cpu.gpr, sizeof before.gpr), 0);
        EXPECT_EQ(kit::reg(PSP_V0), c.sets_v0 ? c.v0 : 0xDEADBEEFu);
    }
}

// ---- deleting destructors that store their class's table ----

struct TableDtorCase {
    // field is the byte offset in the object where the table address is stored, and ret is the
    // return address the call to the free must carry.
    uint32_t address, table, field, ret;
};

const TableDtorCase kTableDtors[] = {
    {0xDECD0, 0xF7520, 36, 0xDED00},  {0xDED0C, 0xF7530, 204, 0xDED3C},
    {0xDEFEC, 0xF7540, 40, 0xDF01C},  {0xDF078, 0xF7540, 40, 0xDF0A8},
    {0xDF11C, 0xF7540, 40, 0xDF14C},
};

TEST_F(SceneObject, TableDestructorsStoreTheTableAndFreeOnlyWithBitZero) {
    kit::Fake& heap_free = kit::fake(sys::HEAP_DELETE);
    // Covers the largest table offset in the list, 204, whose word ends at byte 208, and leaves
    // marker bytes after it.
    constexpr size_t kSize = 256;
    for (const TableDtorCase& d : kTableDtors) {
        // Values 2 and 3 show that bit 1 has no say: 2 must store the table without freeing, and 3
        // must free just as 1 does.
        for (uint32_t flags : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << std::hex << d.address << " flags " << flags);
            kit::fill(kObj, kSize, kMarker);
            heap_free.calls.clear();
            const kit::Preserved before = kit::preserved();
            kit::call(d.address, {kObj, flags});
            EXPECT_TRUE(kit::preserved() == before);
            std::vector<uint8_t> want = marker_image(kSize);
            put32(want, d.field, d.table);
            EXPECT_EQ(kit::bytes(kObj, kSize), want);
            // An ASSERT, because the lines below index calls[0] and would read past an empty
            // vector if the free had not happened.
            ASSERT_EQ(heap_free.calls.size(), (flags & 1) ? 1u : 0u);
            if (flags & 1) {
                EXPECT_EQ(heap_free.calls[0].args[0], sys::globals::HEAP);
                EXPECT_EQ(heap_free.calls[0].args[1], kObj);
                EXPECT_EQ(heap_free.calls[0].ra, d.ret);
            }
        }
        // A null object with the free bit set: the marker at address 0 spans the table offsets in
        // the list, so a store made before the null test would show, and no free may follow.
        kit::fill(0, 256, kMarker);
        heap_free.calls.clear();
        kit::call(d.address, {0, 3});
        EXPECT_TRUE(heap_free.calls.empty());
        EXPECT_EQ(kit::bytes(0, 256), marker_image(256));
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
    }
}

// ---- the SoundSystem's destructor ----

struct SoundCase {
    uint32_t flags;
    std::vector<uint32_t> calls;
};

TEST_F(SceneObject, SoundSystemDestroysStreamThenVoiceThenFreesWithBitZero) {
    kit::Fake& stream = kit::fake(audio_sound::STREAM_PLAYER_DESTROY);
    kit::Fake& voice = kit::fake(audio_sound::VOICE_PLAYER_DESTROY);
    kit::Fake& heap_free = kit::fake(sys::HEAP_DELETE);
    // The expected log holds the addresses of the routines called, in order: 0x15B2C is the stream
    // player's, 0x16A98 the voice player's, and the free comes last because the members lie inside
    // the block being freed.
    const SoundCase cases[] = {
        {2, {0x15B2C, 0x16A98}},
        {0, {0x15B2C, 0x16A98}},
        {1, {0x15B2C, 0x16A98, sys::HEAP_DELETE}},
        {3, {0x15B2C, 0x16A98, sys::HEAP_DELETE}},
    };
    constexpr uint32_t kField = 0xEAC8;
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.flags);
        // The window starts 8 bytes before the table word, so that word sits at offset 8 of the
        // image, with 8 guard bytes before it and 12 after.
        kit::fill(kObj + kField - 8, 24, kMarker);
        kit::call_log().clear();
        stream.calls.clear();
        voice.calls.clear();
        heap_free.calls.clear();
        const kit::Preserved before = kit::preserved();
        kit::call(0xDE720, {kObj, c.flags});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(kit::call_log(), c.calls);
        std::vector<uint8_t> want = marker_image(24);
        put32(want, 8, 0xF7510);
        EXPECT_EQ(kit::bytes(kObj + kField - 8, 24), want);
        EXPECT_EQ(stream.calls[0].args[0], kObj + 0xE980);
        // Flags 2 leave bit 0 clear, the bit that asks for a free in the destructors tested here;
        // the member is part of the larger object and has no heap block of its own.
        EXPECT_EQ(stream.calls[0].args[1], 2u);
        EXPECT_EQ(stream.calls[0].ra, 0xDE760u);
        EXPECT_EQ(voice.calls[0].args[0], kObj + 0x848);
        EXPECT_EQ(voice.calls[0].args[1], 2u);
        EXPECT_EQ(voice.calls[0].ra, 0xDE76Cu);
        if (c.flags & 1) {
            EXPECT_EQ(heap_free.calls[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(heap_free.calls[0].args[1], kObj);
            EXPECT_EQ(heap_free.calls[0].ra, 0xDE784u);
        }
    }
    // Address 0: nothing called, and no table stored at 0 + 0xEAC8.
    kit::call_log().clear();
    const kit::Untouched low(kField, 4);
    kit::call(0xDE720, {0, 3});
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_TRUE(low.only({}));
}

// Resuming after the StreamPlayer: s1 = object, s0 = flags, the caller's
// s0, s1, ra at sp+0, +4, +8.
TEST_F(SceneObject, SoundSystemResumesAfterTheStreamPlayer) {
    kit::fake(audio_sound::VOICE_PLAYER_DESTROY);
    kit::fake(sys::HEAP_DELETE);
    const uint32_t sp = kit::kStackTop - 16;
    // Builds the 16-byte frame that the skipped first half would have left. The saved ra is 0, the
    // same value kit::call puts in ra, so the return ends the call normally. The routine must
    // reload 0x90 and 0x91 into s0 and s1 and pop the frame, which brings sp back to the stack
    // top.
    kit::plant32(sp, {0x90, 0x91, 0});
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = 1;
    psp_cpu.gpr[PSP_S1] = kObj;
    kit::call(0xDE760);
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{0x16A98, sys::HEAP_DELETE}));
    EXPECT_EQ(kit::reg(PSP_S0), 0x90u);
    EXPECT_EQ(kit::reg(PSP_S1), 0x91u);
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
}

// ---- scene changes ----

TEST_F(SceneObject, LeavingForSceneThreeSavesOnlyAfterSceneFive) {
    kit::Fake& save = kit::fake(data_savedata::START_SAVE);
    kit::Fake& request = kit::fake(shell::REQUEST_SCENE);
    struct Case {
        uint32_t previous;
        // Expected value of the byte at 0x1880D6 afterwards: 1 when the previous scene was 5,
        // otherwise 0.
        uint8_t mode_byte;
        std::vector<uint32_t> calls;
    };
    const Case cases[] = {
        {5, 1, {0x1BEB4, 0x1D448}},
        {3, 0, {0x1D448}},
        {0xFFFFFFFF, 0, {0x1D448}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        kit::plant32(0x1328BC, {c.previous});
        kit::fill(0x1880D4, 4, kMarker);
        kit::call_log().clear();
        save.calls.clear();
        request.calls.clear();
        const kit::Preserved before = kit::preserved();
        kit::call(0xDF0B4);
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(kit::call_log(), c.calls);
        // Reads the whole word around the byte, so a store wider than one byte would destroy a
        // neighbouring marker and fail.
        EXPECT_EQ(kit::bytes(0x1880D4, 4), (std::vector<uint8_t>{kMarker, kMarker, c.mode_byte, kMarker}));
        if (!save.calls.empty()) {
            EXPECT_EQ(save.calls[0].args[0], 0x132888u);
            EXPECT_EQ(save.calls[0].args[1], 1u);
            EXPECT_EQ(save.calls[0].ra, 0xDF0F0u);
        }
        ASSERT_EQ(request.calls.size(), 1u);
        EXPECT_EQ(request.calls[0].args[0], 0x132890u);
        EXPECT_EQ(request.calls[0].args[1], 3u);
        EXPECT_EQ(request.calls[0].ra, 0xDF0FCu);
    }
}

TEST_F(SceneObject, ChangeToSceneFiveRequestsIt) {
    kit::Fake& request = kit::fake(shell::REQUEST_SCENE, 0x77);
    const kit::Preserved before = kit::preserved();
    // The arguments 1 and 2 are decoys: the request must still receive 0x132890 and scene 5,
    // whatever a0 and a1 held.
    kit::call(0xDF158, {1, 2});
    EXPECT_TRUE(kit::preserved() == before);
    ASSERT_EQ(request.calls.size(), 1u);
    EXPECT_EQ(request.calls[0].args[0], 0x132890u);
    EXPECT_EQ(request.calls[0].args[1], 5u);
    EXPECT_EQ(request.calls[0].ra, 0xDF174u);
}

// ---- element constructors ----

TEST_F(SceneObject, EightByteElementIsAllZero) {
    kit::fill(kObj, 16, kMarker);
    EXPECT_EQ(kit::call(0xDEA50, {kObj}), kObj);
    std::vector<uint8_t> want = marker_image(16);
    std::fill(want.begin(), want.begin() + 8, 0);
    EXPECT_EQ(kit::bytes(kObj, 16), want);
}

TEST_F(SceneObject, LayoutDrawParamsImageAndRegisters) {
    constexpr size_t kSize = 76;
    kit::fill(kObj, kSize + 8, kMarker);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0xDF1B0, {kObj}), kObj);
    EXPECT_TRUE(kit::preserved() == before);
    std::vector<uint8_t> want = marker_image(kSize + 8);
    // Zeroes the 19 words of the element first, then the next lines overwrite the exceptions: 1.0f
    // (0x3F800000) at 24, 40 and 44, and all ones at 72. The 8 bytes past the end keep the marker.
    for (size_t at = 0; at < kSize; at += 4) put32(want, at, 0);
    for (size_t at : {24u, 40u, 44u}) put32(want, at, 0x3F800000);
    put32(want, 72, 0xFFFFFFFF);
    EXPECT_EQ(kit::bytes(kObj, kSize + 8), want);
    // Values left behind in a1, f12 and f13 are pinned as well, so a change that keeps the memory
    // image but uses other registers still fails.
    EXPECT_EQ(kit::reg(PSP_A1), 0x3F800000u);
    EXPECT_EQ(psp_cpu.fpr[12], 0.0f);
    EXPECT_EQ(psp_cpu.fpr[13], 1.0f);
}

TEST_F(SceneObject, ConstructorsRefuseAddressZero) {
    kit::fill(0, 80, kMarker);
    EXPECT_EQ(kit::call(0xDEA50, {0}), 0u);
    EXPECT_EQ(kit::call(0xDF1B0, {0}), 0u);
    EXPECT_EQ(kit::bytes(0, 80), marker_image(80));
    // One refusal per constructor call above; the exact count relies on the counter standing at 0
    // when the test starts.
    EXPECT_EQ(inline_scene_object_refusals(), 2u);
}

// ---- getters and forwarders ----

TEST_F(SceneObject, PointerChainGetterPrefersTheWordAtPlus3172) {
    // Follows four loads: object + 44 gives p1, p1 + 28 gives p2, p2 + 84 gives p3, and p3 + 4
    // gives q. The word at q + 3172 is returned if nonzero; if it is 0 the result is the address q
    // + 4, here 0x08813004.
    constexpr uint32_t p1 = 0x08810000, p2 = 0x08811000, p3 = 0x08812000, q = 0x08813000;
    kit::plant32(kObj + 44, {p1});
    kit::plant32(p1 + 28, {p2});
    kit::plant32(p2 + 84, {p3});
    kit::plant32(p3 + 4, {q});
    for (uint32_t w : {0u, 0x0881ABCDu}) {
        kit::plant32(q + 3172, {w});
        EXPECT_EQ(kit::call(0xDF614, {kObj}), w ? w : q + 4);
        EXPECT_EQ(kit::reg(PSP_A1), q);
        EXPECT_EQ(kit::reg(PSP_A0), w);
    }
    // The return-only entry leaves v0 alone.
    psp_cpu.gpr[PSP_V0] = 0x1234;
    EXPECT_EQ(kit::call(0xDF638), 0x1234u);
}

TEST_F(SceneObject, IndexedGetterReadsThePointerTable) {
    constexpr uint32_t base = 0x08810000;
    kit::plant32(kObj + 44, {base});
    kit::plant32(base, {0x10, 0x11, 0x12, 0x13});
    // Index 2 scales to 8, left in a1, and base + 8 is left in a0. The load is at a further 4
    // bytes, so it reads base + 12, which is 0x13 and not 0x12: entries start one word into the
    // table.
    EXPECT_EQ(kit::call(0xDF640, {kObj, 2}), 0x13u);
    EXPECT_EQ(kit::reg(PSP_A1), 8u);
    EXPECT_EQ(kit::reg(PSP_A0), base + 8);
}

TEST_F(SceneObject, ForwardersPassTheObjectAtPlus44) {
    struct Case {
        uint32_t address, target, ret;
    };
    static const Case cases[] = {{0xDF654, 0x9CEB8, 0xDF664}, {0xDF670, 0x9CF04, 0xDF680}};
    constexpr uint32_t holder = 0x08810000;
    kit::plant32(kObj + 44, {holder});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address);
        kit::Fake& target = kit::fake(c.target, 0x4321);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(c.address, {kObj, 0x2222, 0x3333, 0x4444}), 0x4321u);
        EXPECT_TRUE(kit::preserved() == before);
        ASSERT_EQ(target.calls.size(), 1u);
        // Just a0 is replaced, by the word read from object + 44. The other three arguments must
        // arrive as given, and the target's result, 0x4321, must come back to the caller.
        EXPECT_EQ(target.calls[0].args[0], holder);
        EXPECT_EQ(target.calls[0].args[1], 0x2222u);
        EXPECT_EQ(target.calls[0].args[2], 0x3333u);
        EXPECT_EQ(target.calls[0].args[3], 0x4444u);
        EXPECT_EQ(target.calls[0].ra, c.ret);
        // The forwarder opens a 16-byte frame before calling, so the target sees sp 16 below the
        // stack top.
        EXPECT_EQ(target.calls[0].sp, kit::kStackTop - 16);
    }
}

} // namespace
