// The flow dispatcher: the registers and frame each handler block finds,
// the pre-step, the step back of exit code 2, and the common end.
#include "handler_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"

namespace {

using hk::kFc;

// Placeholders, not expected values: the lambda want in the first test replaces them with what
// this run must give, so a row can name a register that depends on the call. It is applied to a1,
// a2 and s2; a marker put in a3, t0, t1 or s3 would be compared literally and fail.
constexpr uint32_t A = 0xA0000001; // the argument marker: s2 = the argument
constexpr uint32_t C = 0xA0000002; // the count
constexpr uint32_t T = 0xA0000003; // controller + 4 * count

// One row per top-of-stack key. The registers are what the search for the key leaves behind, so
// they depend on which comparisons were made on the way. A block of 0 means that the key is known
// to the search but runs no block.
struct HandRow {
    uint32_t key, block, a1, a2, a3, t0, t1, s2, s3;
};
// Rows ascend by key. A register value with an empty low half is the upper half of a neighbouring
// key, loaded for a comparison and rounded up when the key's low half is 0x8000 or more, because
// the MIPS immediate added to it is signed. For 0x1067D82E, a1 is 0x0F350000, the first step
// towards 0x0F34ED35; 0x1E584D39 has a small low half and so shows up as 0x1E580000.
const HandRow kHand[] = {
    {0x0F34ED35, 0x9A210, 0xF3570000, 0x319C4155, 0, 0xE61A1AEA, 0, A, 1},
    {0x1067D82E, 0x9B684, 0x0F350000, 0x319C4155, 0, 0xE61A1AEA, 0, A, 1},
    {0x14D6D503, 0x9A33C, 0x10680000, 0x319C4155, 0, 0xE61A1AEA, 0, A, 1},
    {0x1E539E71, 0x9A25C, 0x1E539E71, 0x1E584D39, 1, 0xE61A1AEA, 0, A, 1},
    {0x1E584D39, 0x9A478, 0x22DDEEFA, 0x1E584D39, 1, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x22DDEEFA, 0x99D38, 0x22DDEEFA, 0x1E580000, 1, 0xE61A1AEA, 0, A, 1},
    {0x27F106EC, 0x99A30, 0x22DE0000, 0x319C4155, 1, 0xE61A1AEA, 0, A, 1},
    {0x2F690E3A, 0x9B228, 0x27F10000, 0x319C4155, 1, 0xE61A1AEA, 0, A, 1},
    {0x319C4155, 0, 0x2F690000, 0x319C4155, 1, 0xE61A1AEA, 0, A, 1},
    {0x34C5D3B2, 0x9AA28, 0x639E4479, 0x34C5D3B2, 4, 0, 1, A, 0x3A96E02E},
    {0x3A88C8AD, 0x9B290, 0x639E4479, 0x34C60000, 4, 0, 1, A, 0x3A96E02E},
    {0x3A96E02E, 0x9B3C4, 0x639E4479, 0x3A890000, 4, 0, 1, A, 0x3A96E02E},
    {0x45F17FED, 0x999C4, 0x639E4479, 0x45F17FED, 4, 0, 1, A, 0x3A970000},
    {0x639E4479, 0x9A9C0, 0x639E4479, 0x45F10000, 4, 0, 1, A, 1},
    {0x666DAAE8, 0x99958, 0x639E0000, 0x666DAAE8, 4, 0, 1, A, 1},
    {0x67497648, 0x9B564, 0x67497648, 0x720A6DBA, 4, 1, 1, A, 1},
    {0x720A6DBA, 0x9B6DC, C, 0x720A6DBA, 4, 1, 1, A, 1},
    {0x744105B7, 0x9A830, C, 0x720A0000, 4, 1, 1, A, 1},
    {0x74808859, 0x9B4C8, C, 0x74410000, 4, 1, 1, A, 1},
    {0x785BA131, 0x9AD74, C, 0x74810000, 4, 1, 1, A, 1},
    {0x7F0F7D25, 0x9B728, C, 0x785C0000, 4, 1, 1, A, 1},
    {0x8C1BCB4A, 0x9B5E0, 0x8C1BCB4A, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x8C63046D, 0x9A760, 0x8C1C0000, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x8F2AE30F, 0x9A5F8, 0x8C630000, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x91AEB1CE, 0x9AEEC, 0x91AEB1CE, 0xA256C13A, 0, 0xE61A1AEA, 0, 0x00180000, 1},
    {0x9F31F884, 0x9A104, 0x91AF0000, 0xA256C13A, 0, 0xE61A1AEA, 0, A, 1},
    {0xA256C13A, 0x9A6E4, 0x9F320000, 0xA256C13A, 0, 0xE61A1AEA, 0, A, 1},
    {0xAA455C87, 0x9A1C4, 0xAA455C87, 0xB4CA1B25, 1, 0xE61A1AEA, 0, A, 1},
    {0xAE62B0B4, 0x9B0EC, 0xAA450000, 0xB4CA1B25, 1, 0xE61A1AEA, 0, A, 1},
    {0xB1200B41, 0x9A908, 0xAE630000, 0xB4CA1B25, 1, 0xE61A1AEA, 0, A, 1},
    {0xB4CA1B25, 0x9AAB0, 0xB4E64A27, 0xB4CA1B25, 1, 0xE61A1AEA, 0, A, 1},
    {0xB4D832A6, 0x9AB6C, 0xB4E64A27, 0xB4CA0000, 1, 0xE61A1AEA, 0, A, 1},
    {0xB4E64A27, 0x9AC70, 0xB4E64A27, 0xB4D80000, 1, 0xE61A1AEA, 0, A, 1},
    {0xBD997FF8, 0x9B638, 0xBD997FF8, T, 4, 0xE61A1AEA, 0, A, 1},
    {0xC581DB6D, 0x9A0DC, 0xBD990000, T, 4, 0xE61A1AEA, 0, A, 1},
    {0xC58FF2EE, 0x9A0DC, 0xC5820000, T, 4, 0xE61A1AEA, 0, A, 1},
    {0xC59E0A6F, 0, 0xC5900000, T, 4, 0xE61A1AEA, 0, A, 1},
    {0xC93FBEFC, 0x9B594, 0xC59E0000, T, 4, 0xE61A1AEA, 0, A, 1},
    {0xCD069924, 0x9A7C8, 0xC9400000, T, 4, 0xE61A1AEA, 0, A, 1},
    {0xD45E255B, 0x998F0, 0xD45E255B, T, 4, 0xE61A1AEA, 1, A, 1},
    {0xD4FDEADB, 0x9A068, 0xD45E0000, T, 4, 0xE61A1AEA, 1, A, 1},
    {0xD78B72F1, 0x9B1C0, 0xD4FE0000, T, 4, 0xE61A1AEA, 1, A, 1},
    {0xE201DC35, 0x9A66C, 0xD78B0000, T, 4, 0xE61A1AEA, 1, A, 1},
    {0xE3D4AAE5, 0x9ADEC, 0xE2020000, T, 4, 0xE61A1AEA, 1, A, 1},
    {0xE61A1AEA, 0x99B90, 0xE3D50000, T, 4, 0xE61A1AEA, 1, A, 1},
    {0xEED492D5, 0x99EEC, 0xEED492D5, 0x319C4155, 0, 0xE61A1AEA, 0, A, 1},
    {0xF1AF14AF, 0x9AFDC, 0xEED50000, 0x319C4155, 0, 0xE61A1AEA, 0, A, 1},
    {0xF35763B1, 0x9B158, 0xF1AF0000, 0x319C4155, 0, 0xE61A1AEA, 0, A, 1},
};

// Snapshot taken on entry to a faked block. The values have to be copied there, since the common
// end reloads s0-s4 and moves sp before the test gets control back.
struct Seen {
    bool entered = false;
    std::array<uint32_t, 32> gpr{};
    // Order is s0 to s4, then ra. With the 48-byte frame, sp+16 to sp+36 is the caller's sp-32 to
    // sp-12, the same slots the common-end test plants.
    std::array<uint32_t, 6> frame{}; // sp+16 .. sp+36
};

// A block fake that records what it finds and leaves by the common end.
void fake_block(uint32_t block, Seen& seen) {
    // The lambda keeps a reference to seen, so the Seen object must outlive the dispatch that
    // triggers the fake.
    kit::fake(block, 0, [&seen, block] {
        // Logs the block's own address among the calls, which lets the pre-step test demand that
        // the block comes last.
        fk::record(block);
        seen.entered = true;
        for (int i = 0; i < 32; ++i) seen.gpr[(size_t)i] = psp_cpu.gpr[i];
        for (uint32_t i = 0; i < 6; ++i) seen.frame[i] = psp_read32(psp_cpu.gpr[PSP_SP] + 16 + 4 * i);
        // The dispatcher's frame is still open here. Leaving through the common end closes it; a
        // plain return would leave sp 48 bytes low and the s registers changed.
        psp_dispatch(FL_DISPATCH_END);
    });
}

TEST(FlowDispatcher, EveryStateReachesItsBlockWithTheRegistersItsSwitchLeaves) {
    // Each row must hold for all three codes. Code 1 also runs the pre-step on some keys, so this
    // shows as well that the pre-step does not disturb the registers handed to the block.
    for (uint32_t code : {1u, 4u, 0xFFFFu}) {
        for (const HandRow& row : kHand) {
            hk::setup();
            Seen seen;
            if (row.block) fake_block(row.block, seen);
            // The count is the index of the top entry, not the number of entries: three words give
            // count 2.
            hk::set_stack({0x11111111, 0x22222222, row.key}); // count 2
            const uint32_t sp0 = psp_cpu.gpr[PSP_SP];
            // Matches the pattern that the frame check below expects for s1, 0x5A000000 plus
            // register number 17.
            psp_cpu.gpr[PSP_S1] = 0x5A000011;
            // Bit 16 is set on purpose. It must be dropped before the sign extension, giving
            // 0xFFFFFFFE rather than 0x1FFFE.
            hk::dispatch(code, 0x1FFFE); // the argument as a signed halfword: -2
            // Checked ahead of the branch, so the stack pointer must balance for keys without a
            // block too.
            EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp0);
            if (!row.block) {
                EXPECT_TRUE(fk::order().empty()) << std::hex << row.key;
                continue;
            }
            // Stops here if the block was not reached; the comparisons below would otherwise run
            // against a zeroed snapshot.
            ASSERT_TRUE(seen.entered) << std::hex << row.key;
            const auto& g = seen.gpr;
            // With count 2, T becomes the controller plus 4 * 2, hence kFc + 8.
            auto want = [&](uint32_t v) { return v == A ? 0xFFFFFFFEu : v == C ? 2u : v == T ? kFc + 8 : v; };
            EXPECT_EQ(g[PSP_A0], row.key);
            EXPECT_EQ(g[PSP_A1], want(row.a1)) << std::hex << row.key;
            EXPECT_EQ(g[PSP_A2], want(row.a2)) << std::hex << row.key;
            EXPECT_EQ(g[PSP_A3], row.a3) << std::hex << row.key;
            EXPECT_EQ(g[PSP_T0], row.t0) << std::hex << row.key;
            EXPECT_EQ(g[PSP_T1], row.t1) << std::hex << row.key;
            EXPECT_EQ(g[PSP_S2], want(row.s2)) << std::hex << row.key;
            EXPECT_EQ(g[PSP_S3], row.s3) << std::hex << row.key;
            EXPECT_EQ(g[PSP_S0], kFc);
            // Code 4 reaches the block as 3, and 0xFFFF is sign extended to -1. The pre-step table
            // below has no calls for code 4 where code 3 has some, so the pre-step must be decided
            // on the code as it was passed in.
            EXPECT_EQ(g[PSP_S1], code == 4 ? 3u : code == 1 ? 1u : 0xFFFFFFFFu);
            EXPECT_EQ(g[PSP_S4], 2u);
            // The block runs inside the dispatcher's 48-byte frame and shares it; it has no frame
            // of its own at this point.
            EXPECT_EQ(g[PSP_SP], sp0 - 48);
            // The caller's s0-s4 and ra as the common end reloads them.
            EXPECT_EQ(seen.frame[0], 0x5A000000u + PSP_S0);
            EXPECT_EQ(seen.frame[1], 0x5A000000u + PSP_S1);
            EXPECT_EQ(seen.frame[4], 0x5A000000u + PSP_S4);
            EXPECT_EQ(seen.frame[5], 0u); // ra of the host caller
        }
    }
}

// Two edges of the lookup: a stack with one entry, where the top is entry 0, and a top key that
// the search does not know.
TEST(FlowDispatcher, TheRootIsTheTopAtCountZeroAndAnUnknownKeyEndsAtOnce) {
    hk::setup();
    Seen seen;
    fake_block(0x9A104, seen);
    hk::set_stack({0x9F31F884});
    hk::dispatch(1, 0);
    EXPECT_TRUE(seen.entered);
    EXPECT_EQ(seen.gpr[PSP_A0], 0x9F31F884u);

    hk::setup();
    // The known key lies below the unknown one. The dispatcher must not fall back to it: nothing
    // is called and the count stays 1.
    hk::set_stack({0x9F31F884, 0x12345678});
    hk::dispatch(1, 0);
    EXPECT_TRUE(fk::order().empty());
    EXPECT_EQ(fk::fw(FL_COUNT), 1u);
}

// Pre-step by top key and code, with the block itself faked away.
struct PreRow {
    // The block is needed although it is faked, since its address closes the expected call order.
    uint32_t key, block, code;
    std::vector<uint32_t> calls; // before the block
};
// Codes 1 and 3 differ by state: 0x639E4479 and 0x34C5D3B2 do their calls for both, while
// 0x3A96E02E and 0x3A88C8AD do them for 3 but not for 1. An empty list means no logged call, not
// necessarily no effect: 0xA256C13A changes a flag byte instead.
const PreRow kPre[] = {
    {0x639E4479, 0x9A9C0, 1, {data_commands::SYNC_KEY_LAYOUTS}},
    {0x639E4479, 0x9A9C0, 3, {data_commands::SYNC_KEY_LAYOUTS}},
    {0x639E4479, 0x9A9C0, 4, {}},
    {0x639E4479, 0x9A9C0, 0, {}},
    {0x639E4479, 0x9A9C0, 5, {}},
    {0x3A96E02E, 0x9B3C4, 1, {}},
    {0x3A96E02E, 0x9B3C4, 3, {data_progress::ITEM_NUMBER_OF_HASH, data_progress::ITEM_NUMBER_OF_HASH}},
    {0x3A96E02E, 0x9B3C4, 4, {}},
    {0x3A88C8AD, 0x9B290, 3, {data_progress::ITEM_NUMBER_OF_HASH, data_progress::ITEM_NUMBER_OF_HASH}},
    {0x3A88C8AD, 0x9B290, 1, {}},
    {0x34C5D3B2, 0x9AA28, 1, {data_progress::TEST_FLAG, shell::SET_SAVE_NAMES, audio_sound::SET_VOLUME}},
    {0x34C5D3B2, 0x9AA28, 3, {data_progress::TEST_FLAG, shell::SET_SAVE_NAMES, audio_sound::SET_VOLUME}},
    {0x34C5D3B2, 0x9AA28, 4, {}},
    {0xA256C13A, 0x9A6E4, 1, {}},
    {0xEED492D5, 0x99EEC, 3, {}},
};

TEST(FlowDispatcher, PreStepRunsForCodesOneToThreeOnItsFourStates) {
    for (const PreRow& row : kPre) {
        hk::setup();
        Seen seen;
        fake_block(row.block, seen);
        // All four low bits are set so that the check below shows exactly one being cleared.
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x0F);
        hk::set_stack({0x11111111, row.key});
        hk::dispatch(row.code, 0);
        std::vector<uint32_t> want = row.calls;
        // The pre-step has to finish before the block starts, so the block is the last entry in
        // the order.
        want.push_back(row.block);
        EXPECT_EQ(fk::order(), want) << std::hex << row.key << " code " << row.code;
        // Entry 0 of the log is the pre-step's call only when the row expects one; otherwise it
        // would be the block.
        if (row.key == FS_COPY_PLAY && !row.calls.empty()) {
            const fk::Call& c = fk::g_log[0];
            EXPECT_EQ(c.args[0], kFc);
            for (size_t i = 1; i <= 4; ++i) {
                EXPECT_EQ(c.args[i], 0u);
            }
        }
        // In this state the pre-step also sets progress word 49 to 2. Where the row expects no
        // calls it must still be 0, which shows that the whole step was skipped.
        if (row.key == FS_CHOOSE) {
            EXPECT_EQ(fk::gl(49), row.calls.empty() ? 0u : 2u);
        }
        // The mark bit is cleared for the mark state only.
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), row.key == 0xA256C13A ? 0x0Bu : 0x0Fu)
            << std::hex << row.key;
    }
    // Code 2 on the mark state clears the bit before stepping back.
    hk::setup();
    psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x04);
    hk::set_stack({0x11111111, FS_MARK});
    hk::dispatch(2, 0);
    EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0u);
    // Two entries give count 1, and stepping back lowers it to 0.
    EXPECT_EQ(fk::fw(FL_COUNT), 0u);
}

struct BackRow {
    const char* what;
    std::vector<uint32_t> stack;
    uint32_t scene;
    std::vector<uint32_t> want_stack;
    std::vector<hk::Ev> calls;
};

// Code 2 first asks HAS_PREVIOUS_STATE in each row. If there is an entry below and it is not 0,
// the top is dropped and the new top is run. Otherwise the stack stays as it is, and the party map
// step is called only when the scene is 5 and the top is FS_RUN_ONE or FS_RUN_FOUR; the rows
// change one of these conditions at a time.
TEST(FlowDispatcher, CodeTwoStepsBackOrRunsThePartyMapStep) {
    const BackRow rows[] = {
        {"previous state", {FS_STAGE, 0x22222222, 0x9F31F884}, 7, {FS_STAGE, 0x22222222},
         {hk::at(data_commands::HAS_PREVIOUS_STATE), hk::run()}},
        {"root below", {FS_STAGE, 0x9F31F884}, 7, {FS_STAGE}, {hk::at(data_commands::HAS_PREVIOUS_STATE), hk::run()}},
        {"entry below is 0", {0, 0x9F31F884}, 5, {0, 0x9F31F884}, {hk::at(data_commands::HAS_PREVIOUS_STATE)}},
        {"count 0, scene 5, run four", {FS_RUN_FOUR}, 5, {FS_RUN_FOUR},
         {hk::at(data_commands::HAS_PREVIOUS_STATE), {scenes::PARTY_MAP_FLOW_STEP, {hk::kScenePtr}}}},
        {"count 0, scene 5, run one", {FS_RUN_ONE}, 5, {FS_RUN_ONE},
         {hk::at(data_commands::HAS_PREVIOUS_STATE), {scenes::PARTY_MAP_FLOW_STEP, {hk::kScenePtr}}}},
        {"count 0, scene 7, run one", {FS_RUN_ONE}, 7, {FS_RUN_ONE}, {hk::at(data_commands::HAS_PREVIOUS_STATE)}},
        {"count 0, scene 5, other", {FS_MAP}, 5, {FS_MAP}, {hk::at(data_commands::HAS_PREVIOUS_STATE)}},
        {"entry below 0, scene 5, run four", {0, FS_RUN_FOUR}, 5, {0, FS_RUN_FOUR},
         {hk::at(data_commands::HAS_PREVIOUS_STATE), {scenes::PARTY_MAP_FLOW_STEP, {hk::kScenePtr}}}},
    };
    for (const BackRow& row : rows) {
        hk::setup();
        psp_write32(shell::globals::CURRENT_SCENE_ID, row.scene);
        hk::set_stack(row.stack);
        hk::dispatch(2, 7);
        EXPECT_EQ(hk::stack(), row.want_stack) << row.what;
        const auto got = hk::events(row.calls);
        EXPECT_EQ(got, row.calls) << row.what << ": " << hk::show(got);
    }
}

// Enters the common end directly with a hand-made frame, which pins the layout that the blocks
// rely on without running the dispatcher's entry.
TEST(FlowDispatcher, CommonEndReloadsTheFrameAndKeepsV0) {
    hk::setup();
    uint32_t* r = psp_cpu.gpr;
    const uint32_t top = r[PSP_SP];
    r[PSP_SP] = top - 48;
    // Six words from top-32 reach top-12, the ra slot. The next line must come after this loop,
    // because it replaces the sixth word with the 0 that stands for the host caller.
    for (uint32_t i = 0; i < 6; ++i) psp_write32(top - 32 + 4 * i, 0x70000000 + i);
    psp_write32(top - 12, 0); // ra: the host
    r[PSP_V0] = 0x1234;
    kit::call(FL_DISPATCH_END);
    EXPECT_EQ(r[PSP_SP], top);
    // Five registers, not six: the last slot belongs to ra.
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r[PSP_S0 + (int)i], 0x70000000 + i);
    }
    // Blocks leave their result in v0, so the common end may not use it as scratch.
    EXPECT_EQ(r[PSP_V0], 0x1234u);
}

} // namespace
