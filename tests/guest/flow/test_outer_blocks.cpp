// The handler blocks held as bodies of their own: fixed successors, choices
// by argument with stack rebuilds, choices by progress words, and the last
// group with the return pseudo-state, each driven through the dispatcher.
#include "handler_rows.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"

namespace {

using namespace hk;

constexpr uint32_t kScene3 = 0xF805926E, kScene7 = 0xF80326F2, kList = 0xF8005D85;
// kInterlude is a pass-through state: a block stores the real successor in FL_FOLLOW and pushes
// this key, and the interlude's own block then puts the stored key on the stack.
constexpr uint32_t kInterlude = 0x720A6DBA, kSection49 = 0x14D6D503, kSection45 = 0x1E539E71;
constexpr uint32_t kStage = 0xEED492D5;
// The stack that replaces everything when an exit code leads back to the enter state, whatever
// stood below the tested key.
const std::vector<uint32_t> kEntered = {0x666DAAE8, 0x45F17FED, 0x27F106EC};
// The result of a plain pop: the tested key sat on top of kLow and kMid, and only those two
// remain.
const std::vector<uint32_t> kBack = {kLow, kMid};
// A rebuild rather than a pop: kLow and kMid are gone, which separates this result from kBack.
const std::vector<uint32_t> kSection49Stack = {kScene3, kSection49};
const Ev kCopyPlay = at(data_commands::SYNC_KEY_LAYOUTS);
// Listed twice in a row by section 47 and next play for codes 1, 3 and 5, ahead of run(). The code
// 4 row of section 47 has run() alone, so that exit skips the lookups.
const Ev kNumber = at(data_progress::ITEM_NUMBER_OF_HASH);
// The pre-step of 0x34C5D3B2. It precedes run() for codes 1 and 3, while the rows for codes 4 and
// 5 expect run() alone.
const std::vector<Ev> kChooseStep = {at(data_progress::TEST_FLAG), at(shell::SET_SAVE_NAMES),
                                     at(audio_sound::SET_VOLUME)};

// Takes its first list by value, so appending to kChooseStep leaves the shared constant as it was
// for the next row.
std::vector<Ev> cat(std::vector<Ev> a, const std::vector<Ev>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The stack after a forward push: the tested key stays in place below its successor, so a later
// pop returns to it.
std::vector<uint32_t> on_top(uint32_t key, uint32_t next) { return {kLow, kMid, key, next}; }

// One block with a fixed successor: code 0, 3 and a forward code.
struct Fixed {
    uint32_t key;
    // Calls expected for code 0, when the state is shown: its song first, then its focus.
    std::vector<Ev> present;
    std::vector<uint32_t> on3;     // stack after code 3
    std::vector<uint32_t> forward; // stack after code 5
    // The rows below leave this at its default, so a forward exit is expected to make the run()
    // call and nothing else.
    std::vector<Ev> forward_calls = {run()};
};

// Table test for blocks whose successor depends on the exit code alone. Each key goes through code
// 0 (present), 3, 4 and 5. Cases that also depend on the scene, the flags or the stack depth are
// kept in TheirEdges.
TEST(FlowFixedBlocks, EachStateByExitCode) {
    // Two shapes recur. Either code 3 pops and the forward code pushes a successor, as with
    // 0x8F2AE30F, or code 3 rebuilds the stack and the forward code pops, as with 0xA256C13A.
    // 0xAE62B0B4 rebuilds on 3 and pushes on forward, and 0x2F690E3A pops on 3 but replaces the
    // whole stack with kStage on forward.
    const Fixed rows[] = {
        {0x8F2AE30F, {song(6), focus(3, 3, 1, 0)}, kBack, on_top(0x8F2AE30F, 0xA256C13A)},
        {0xE201DC35, {song(30), focus(2, 1, 1, 0)}, kBack, on_top(0xE201DC35, kScene3)},
        {0xA256C13A, {song(6), focus(3, 3, 1, 0)}, kSection49Stack, kBack},
        {0x8C63046D, {song(6), focus(3, 0, 0, 0)}, kSection49Stack, kBack},
        {0xCD069924, {song(6), focus(3, 3, 0, 0)}, kSection49Stack, kBack},
        {0x639E4479, {song(3), focus(3, 2, 1, 0)}, kEntered, kBack},
        {0x785BA131, {song(30), focus(2, 1, 1, 0)}, kBack, on_top(0x785BA131, 0xF1AF14AF)},
        {0xAE62B0B4, {song(30), focus(8, 1, 1, 0)}, {kScene3, kSection45}, on_top(0xAE62B0B4, kScene3)},
        {0xF35763B1, {song(0), focus(3, 3, 0, 0)}, kSection49Stack, kBack},
        {0xD78B72F1, {song(2), focus(1, 0, 0, 0)}, kBack, on_top(0xD78B72F1, kScene3)},
        {0x2F690E3A, {song(2), focus(1, 1, 1, 0)}, kBack, {kStage}},
    };
    for (const Fixed& f : rows) {
        check({.what = "present", .key = f.key, .code = 0, .calls = f.present});
        // Code 3 on the copy state has the progress copied first; code 4 not.
        const std::vector<Ev> on3 = f.key == 0x639E4479 ? std::vector<Ev>{kCopyPlay, run()} : std::vector<Ev>{run()};
        check({.what = "code 3", .key = f.key, .code = 3, .want_stack = f.on3, .calls = on3});
        check({.what = "code 4 as 3", .key = f.key, .code = 4, .want_stack = f.on3, .calls = {run()}});
        // Code 5 reaches the same successor as code 1 but can skip the pre-step: 0x639E4479
        // expects run() alone here, and kCopyPlay before it for code 1 in TheirEdges.
        check({.what = "forward", .key = f.key, .code = 5, .want_stack = f.forward, .calls = f.forward_calls});
    }
}

// In scene 3 a code 3 does not rebuild the stack. The block pushes kScene7 over the tested key and
// records in FL_RETURN_KIND where to go: 7 for enter, 5 for section 49, 0 for section 45. The arms
// of the mode switch store the same numbers for the same destinations, so the two tests have to
// change together.
TEST(FlowFixedBlocks, TheirEdges) {
    // The count is the index of the top entry, so five entries mean count 4. Going to kStage at
    // that depth clears the slots above the bottom one only in part: +4 and +8 become 0,
    // 0xAABBCCDD at +12 keeps its top byte and becomes 0xAA000000, and +16 is untouched. On this
    // little-endian machine that is a clear of the 11 bytes from +4 to +14. Linked play (FL_FLAGS
    // 4) adds an item update before run(), and 0xAE62B0B4 zeroes global 50 on its way out.
    const Row rows[] = {
        {.what = "0x8F2AE30F pushes the a2 of the switch",
         .key = 0x8F2AE30F,
         .code = 1,
         .want_stack = on_top(0x8F2AE30F, 0xA256C13A),
         .calls = {run()}},
        {.what = "0x639E4479, 1: the copy first",
         .key = 0x639E4479,
         .code = 1,
         .want_stack = kBack,
         .calls = {kCopyPlay, run()}},
        {.what = "0x639E4479, 3 in scene 3",
         .key = 0x639E4479,
         .code = 3,
         .scene = 3,
         .want_stack = on_top(0x639E4479, kScene7),
         .calls = {kCopyPlay, run()},
         .want = {{fcw(FL_RETURN_KIND), 7}}},
        {.what = "0xD78B72F1 in linked play",
         .key = 0xD78B72F1,
         .code = 1,
         .preset = {{fcw(FL_FLAGS), 4}},
         .want_stack = on_top(0xD78B72F1, kScene3),
         .calls = {{data_progress::UPDATE_ITEM_VALUES, {data_progress::globals::PROGRESS_MODEL}}, run()}},
        {.what = "0x2F690E3A at count 4",
         .key = 0x2F690E3A,
         .code = 1,
         .preset = {{fcw(FL_STACK + 12), 0xAABBCCDD}},
         .stack = {1, 2, 3, 0xAABBCCDD, 0x2F690E3A},
         .want_stack = {kStage},
         .calls = {run()},
         .want = {{fcw(FL_STACK + 4), 0},
                  {fcw(FL_STACK + 8), 0},
                  {fcw(FL_STACK + 12), 0xAA000000},
                  {fcw(FL_STACK + 16), 0x2F690E3A}}},
        {.what = "0xA256C13A, 3 in scene 3",
         .key = 0xA256C13A,
         .code = 3,
         .scene = 3,
         .want_stack = on_top(0xA256C13A, kScene7),
         .calls = {run()},
         .want = {{fcw(FL_RETURN_KIND), 5}}},
        {.what = "0xAE62B0B4, 3 in scene 3",
         .key = 0xAE62B0B4,
         .code = 3,
         .globals = {{50, 9}},
         .scene = 3,
         .want_stack = on_top(0xAE62B0B4, kScene7),
         .calls = {run()},
         .want = {{glw(50), 0}, {fcw(FL_RETURN_KIND), 0}}},
    };
    for (const Row& row : rows) check(row);
}

TEST(FlowFixedBlocks, TheMarkStateSetsItsBitAfterSongAndFocus) {
    // Scene 7 makes the two presentation calls and scene 3 makes none, yet the mark must be set in
    // both, so it cannot hang on the song and focus step.
    for (uint32_t scene : {7u, 3u}) {
        setup();
        psp_write32(shell::globals::CURRENT_SCENE_ID, scene);
        // Starting from 0x01 shows that the bit is merged in: 0x01 with 0x04 added gives 0x05,
        // while a plain store would lose the low bit.
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x01);
        set_stack({kLow, 0xA256C13A});
        dispatch(0, 0);
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0x05u);
        EXPECT_EQ(fk::order().size(), scene == 7 ? 2u : 0u);
        setup();
        // 0x0B has bits 0, 1 and 3 set and bit 2 clear, so a mark made by mistake would turn it
        // into 0x0F.
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x0B);
        set_stack({kLow, 0xA256C13A});
        dispatch(5, 0); // no pre-step, and the block leaves the byte alone
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0x0Bu);
    }
}

// Here the 16-bit argument that comes with the exit code picks the successor, with 0xFFFF standing
// for -1. Codes 3 and 4 take their fixed way out, so those rows give no argument.
TEST(FlowArgumentBlocks, EachStateByExitCodeAndArgument) {
    // The group states swap places without growing the stack: from 0xB4D832A6, argument 1 rebuilds
    // it as kScene3, 0xB4CA1B25, 0xB4E64A27, and 0xB4E64A27 does the mirror image. The row at
    // count 5 shows that six entries shrink to the same three. Section 47 has successors for
    // arguments 0 to 3; 4 and -1 still make both number lookups and run() but name no successor.
    // Its argument 0 also sets play mode 5 and zeroes global 88 and the stage count.
    const Row rows[] = {
        // 0x34C5D3B2
        {.what = "choose, present", .key = 0x34C5D3B2, .code = 0, .calls = {song(3), focus(3, 3, 0, 0)}},
        {.what = "choose, 3: enter", .key = 0x34C5D3B2, .code = 3, .want_stack = kEntered,
         .calls = cat(kChooseStep, {run()})},
        {.what = "choose, 4: enter without the pre-step", .key = 0x34C5D3B2, .code = 4, .want_stack = kEntered,
         .calls = {run()}},
        {.what = "choose, argument 0", .key = 0x34C5D3B2, .code = 1, .arg = 0,
         .want_stack = on_top(0x34C5D3B2, 0x639E4479), .calls = cat(kChooseStep, {run()})},
        {.what = "choose, argument -1", .key = 0x34C5D3B2, .code = 5, .arg = 0xFFFF,
         .want_stack = on_top(0x34C5D3B2, FS_BACKLOG), .calls = {run()}},
        // 0xB4CA1B25
        {.what = "group base, present", .key = 0xB4CA1B25, .code = 0, .calls = {song(27), focus(2, 0, 0, 0)}},
        {.what = "group base, 3", .key = 0xB4CA1B25, .code = 3, .want_stack = kBack, .calls = {run()}},
        {.what = "group base, argument 1", .key = 0xB4CA1B25, .code = 1, .arg = 1,
         .want_stack = on_top(0xB4CA1B25, 0xB4E64A27), .calls = {run()}},
        {.what = "group base, argument 0", .key = 0xB4CA1B25, .code = 1, .arg = 0,
         .want_stack = {0, kInterlude}, .calls = {run()}, .want = {{fcw(FL_FOLLOW), kScene3}}},
        // 0xB4D832A6, 0xB4E64A27
        {.what = "group pair, present", .key = 0xB4D832A6, .code = 0, .calls = {song(27), focus(2, 0, 0, 0)}},
        {.what = "group pair, 3", .key = 0xB4D832A6, .code = 3, .want_stack = kBack, .calls = {run()}},
        {.what = "group pair, argument 1 at count 5", .key = 0xB4D832A6, .code = 1, .arg = 1,
         .stack = {1, 2, 3, 4, 5, 0xB4D832A6}, .want_stack = {kScene3, 0xB4CA1B25, 0xB4E64A27}, .calls = {run()}},
        {.what = "group pair, argument 2", .key = 0xB4D832A6, .code = 1, .arg = 2,
         .want_stack = on_top(0xB4D832A6, 0xBD997FF8), .calls = {run()}},
        {.what = "group other, present", .key = 0xB4E64A27, .code = 0, .calls = {song(27), focus(2, 0, 0, 0)}},
        {.what = "group other, 3", .key = 0xB4E64A27, .code = 3, .want_stack = kBack, .calls = {run()}},
        {.what = "group other, argument 1", .key = 0xB4E64A27, .code = 1, .arg = 1,
         .want_stack = {kScene3, 0xB4CA1B25, 0xB4D832A6}, .calls = {run()}},
        {.what = "group other, argument 0", .key = 0xB4E64A27, .code = 1, .arg = 0,
         .want_stack = on_top(0xB4E64A27, 0xBD997FF8), .calls = {run()}},
        // 0x744105B7
        {.what = "sub-flow 6, present", .key = 0x744105B7, .code = 0, .calls = {song(6), focus(3, 0, 0, 0)}},
        {.what = "sub-flow 6, 3", .key = 0x744105B7, .code = 3, .want_stack = {kScene3, kInterlude},
         .calls = {run()}, .want = {{fcw(FL_FOLLOW), kSection49}}},
        {.what = "sub-flow 6, argument -1", .key = 0x744105B7, .code = 1, .arg = 0xFFFF,
         .preset = {{fcw(FL_HUB_COUNTER), 0xAAAA0000}}, .want_stack = on_top(0x744105B7, kList),
         .calls = {run()}, .want = {{fcw(FL_PLAY_MODE), 6}, {fcw(FL_HUB_COUNTER), 0xAAAAFFFF}}},
        // 0xB1200B41
        {.what = "sub-flow 5, present", .key = 0xB1200B41, .code = 0, .calls = {song(6), focus(3, 3, 0, 2002)}},
        {.what = "sub-flow 5, 3", .key = 0xB1200B41, .code = 3, .want_stack = kSection49Stack, .calls = {run()}},
        {.what = "sub-flow 5, forward", .key = 0xB1200B41, .code = 1, .want_stack = {kScene3, kInterlude},
         .calls = {run()}, .want = {{fcw(FL_FOLLOW), kSection49}}},
        // 0x3A88C8AD
        {.what = "section 47, present", .key = FS_SECTION47, .code = 0, .calls = {song(2), focus(3, 1, 0, 0)}},
        {.what = "section 47, 3", .key = FS_SECTION47, .code = 3, .want_stack = {0, kScene3},
         .calls = {kNumber, kNumber, run()}},
        {.what = "section 47, 4", .key = FS_SECTION47, .code = 4, .want_stack = {0, kScene3}, .calls = {run()}},
        {.what = "section 47, argument 0", .key = FS_SECTION47, .code = 1, .arg = 0, .globals = {{88, 5}},
         .preset = {{fcw(FL_STAGE_COUNT), 3}}, .want_stack = on_top(FS_SECTION47, kStage),
         .calls = {kNumber, kNumber, run()},
         .want = {{fcw(FL_PLAY_MODE), 5}, {glw(88), 0}, {fcw(FL_STAGE_COUNT), 0}}},
        {.what = "section 47, argument 1", .key = FS_SECTION47, .code = 1, .arg = 1,
         .want_stack = on_top(FS_SECTION47, 0x22DDEEFA), .calls = {kNumber, kNumber, run()}},
        {.what = "section 47, argument 2", .key = FS_SECTION47, .code = 1, .arg = 2,
         .want_stack = on_top(FS_SECTION47, 0x1E584D39), .calls = {kNumber, kNumber, run()}},
        {.what = "section 47, argument 3", .key = FS_SECTION47, .code = 1, .arg = 3,
         .want_stack = on_top(FS_SECTION47, 0x3A96E02E), .calls = {kNumber, kNumber, run()}},
        {.what = "section 47, argument 4", .key = FS_SECTION47, .code = 1, .arg = 4,
         .calls = {kNumber, kNumber, run()}},
        {.what = "section 47, argument -1", .key = FS_SECTION47, .code = 1, .arg = 0xFFFF,
         .calls = {kNumber, kNumber, run()}},
    };
    // Sub-flow 6 with argument -1 writes 0xFFFF to the low half of the hub counter and keeps the
    // upper half, so 0xAAAA0000 becomes 0xAAAAFFFF. The counter arm of the mode switch then steps
    // that -1 to 0, which its negative row covers.
    for (const Row& row : rows) check(row);
}

// These blocks choose by progress words, written here as global index and value, so {50, 3} sets
// global 50 to 3. Words a row does not list keep what the setup gave them. The same words can
// steer both the presentation on code 0 and the successor on a forward code, so a change to one
// test may touch both.
TEST(FlowProgressBlocks, EachStateByExitCodeAndProgressWords) {
    // For 0x1E584D39, global 49 is looked at before global 50: with 49 at 1 and 50 at 3 the block
    // pushes 0x22DDEEFA, while 50 at 3 alone pops. The row with 0x101 guards the width of that
    // test: a byte load would see 1 and push, but the full word is not 1, so the block falls
    // through to global 50 and pops. 0xE3D4AAE5 asks MODE_IS_0_3_1 on a forward code but reads
    // global 50 itself for code 3.
    const Row rows[] = {
        // 0x1E584D39
        {.what = "course D, present, w49 1",
         .key = 0x1E584D39,
         .code = 0,
         .globals = {{49, 1}, {50, 3}},
         .calls = {song(2), focus(1, 1, 1, 0), voice(1073)},
         .want = {{fcw(FL_PENDING_CUE), 1073}}},
        {.what = "course D, present, w50 1",
         .key = 0x1E584D39,
         .code = 0,
         .globals = {{50, 1}},
         .calls = {song(30), focus(2, 1, 1, 0), voice(1073)}},
        {.what = "course D, present, w50 3, w53 1",
         .key = 0x1E584D39,
         .code = 0,
         .globals = {{50, 3}, {53, 1}},
         .calls = {song(2), focus(3, 1, 1, 0), voice(1073)},
         .want = {{fcw(FL_PENDING_CUE), 1073}}},
        {.what = "course D, present, w50 3",
         .key = 0x1E584D39,
         .code = 0,
         .globals = {{50, 3}},
         .calls = {song(2), focus(1, 1, 1, 0), voice(1073)}},
        {.what = "course D, 4, w49 1",
         .key = 0x1E584D39,
         .code = 4,
         .globals = {{49, 1}},
         .want_stack = kEntered,
         .calls = {run()}},
        {.what = "course D, 3", .key = 0x1E584D39, .code = 3, .want_stack = kBack, .calls = {run()}},
        {.what = "course D, w49 1",
         .key = 0x1E584D39,
         .code = 1,
         .globals = {{49, 1}, {50, 3}},
         .want_stack = on_top(0x1E584D39, 0x22DDEEFA),
         .calls = {run()}},
        {.what = "course D, w50 3",
         .key = 0x1E584D39,
         .code = 1,
         .globals = {{50, 3}},
         .want_stack = kBack,
         .calls = {run()}},
        {.what = "course D, w50 7",
         .key = 0x1E584D39,
         .code = 1,
         .globals = {{50, 7}},
         .want_stack = on_top(0x1E584D39, 0x22DDEEFA),
         .calls = {run()}},
        {.what = "course D, w49 0x101",
         .key = 0x1E584D39,
         .code = 1,
         .globals = {{49, 0x101}, {50, 3}},
         .want_stack = kBack,
         .calls = {run()}},
        // 0xE3D4AAE5
        {.what = "mode, present, w50 3",
         .key = 0xE3D4AAE5,
         .code = 0,
         .globals = {{50, 3}},
         .calls = {song(2), focus(3, 1, 0, 0)}},
        {.what = "mode, present", .key = 0xE3D4AAE5, .code = 0, .calls = {song(30), focus(2, 1, 0, 0)}},
        {.what = "mode, 3, w50 3",
         .key = 0xE3D4AAE5,
         .code = 3,
         .globals = {{50, 3}},
         .want_stack = kBack,
         .calls = {run()}},
        {.what = "mode, 3, w50 0", .key = 0xE3D4AAE5, .code = 3, .want_stack = {kScene3, kSection45}, .calls = {run()}},
        {.what = "mode, predicate 1",
         .key = 0xE3D4AAE5,
         .code = 1,
         .globals = {{50, 3}, {53, 1}},
         .want_stack = kBack,
         .calls = {at(data_commands::MODE_IS_0_3_1), run()}},
        {.what = "mode, predicate 0",
         .key = 0xE3D4AAE5,
         .code = 1,
         .want_stack = on_top(0xE3D4AAE5, 0x785BA131),
         .calls = {at(data_commands::MODE_IS_0_3_1), run()}},
        // 0x91AEB1CE
        {.what = "course next, present, w49 1",
         .key = 0x91AEB1CE,
         .code = 0,
         .globals = {{49, 1}},
         .calls = {song(2), focus(1, 1, 0, 0), voice(1071)}},
        {.what = "course next, present, w49 2",
         .key = 0x91AEB1CE,
         .code = 0,
         .globals = {{49, 2}},
         .calls = {song(2), focus(3, 1, 0, 0), voice(1071)},
         .want = {{fcw(FL_PENDING_CUE), 1071}}},
        {.what = "course next, 3, w49 1",
         .key = 0x91AEB1CE,
         .code = 3,
         .globals = {{49, 1}},
         .want_stack = kEntered,
         .calls = {run()}},
        {.what = "course next, 3", .key = 0x91AEB1CE, .code = 3, .want_stack = kBack, .calls = {run()}},
        {.what = "course next, w49 1",
         .key = 0x91AEB1CE,
         .code = 1,
         .globals = {{49, 1}},
         .want_stack = on_top(0x91AEB1CE, kStage),
         .calls = {run()}},
        {.what = "course next, w49 0", .key = 0x91AEB1CE, .code = 1, .want_stack = kBack, .calls = {run()}},
        // 0xF1AF14AF
        {.what = "linked, present", .key = 0xF1AF14AF, .code = 0, .calls = {song(30), focus(2, 1, 0, 0)}},
        {.what = "linked, 3",
         .key = 0xF1AF14AF,
         .code = 3,
         .preset = {{data_progress::globals::MASK64, 0}, {FL_MASK_LINKED, 3}},
         .want_stack = on_top(0xF1AF14AF, 0x8C1BCB4A),
         .calls = {run()},
         .want = {{data_progress::globals::MASK64, 0}}},
        {.what = "linked, pattern met, w51 1",
         .key = 0xF1AF14AF,
         .code = 1,
         .globals = {{51, 1}},
         .preset = {{FL_MASK_LINKED, 3}, {FL_MASK_LINKED + 4, 0x30}, {data_progress::globals::MASK64_HIGH, 0x100}},
         .want_stack = on_top(0xF1AF14AF, kInterlude),
         .calls = {run()},
         .want = {{data_progress::globals::MASK64, 3},
                  {data_progress::globals::MASK64_HIGH, 0x130},
                  {fcw(FL_FOLLOW), 0xAE62B0B4}}},
        {.what = "linked, pattern not met",
         .key = 0xF1AF14AF,
         .code = 1,
         .preset = {{FL_MASK_LINKED, 3}, {FL_EXPECTED_RESTART, 1}},
         .want_stack = on_top(0xF1AF14AF, kInterlude),
         .calls = {run()},
         .want = {{data_progress::globals::MASK64, 0}, {fcw(FL_FOLLOW), kSection45}}},
        {.what = "linked, high half not met",
         .key = 0xF1AF14AF,
         .code = 1,
         .globals = {{51, 1}},
         .preset = {{FL_MASK_LINKED + 4, 3}, {FL_EXPECTED_RESTART + 4, 2}},
         .want_stack = on_top(0xF1AF14AF, kInterlude),
         .calls = {run()},
         .want = {{data_progress::globals::MASK64_HIGH, 0}, {fcw(FL_FOLLOW), 0xAE62B0B4}}},
    };
    // The linked rows check two independent choices. The mask is merged only when both halves of
    // the expected pattern are met: 0 with 3 gives 3, and 0x100 with 0x30 gives 0x130; a mismatch
    // in either half leaves the mask as it was. The key stored in FL_FOLLOW depends on global 51
    // alone, 0xAE62B0B4 for 1 and section 45 for 0, even when the pattern fails.
    for (const Row& row : rows) check(row);
}

// The interlude takes its successor from FL_FOLLOW, so that word must be written before the key is
// pushed. With entries below, it is replaced by the successor: kLow, kMid, 0x55555555. At count 0
// there is nothing to fall back to, so it stays and the successor goes on top. Section 45 as
// successor rebuilds the stack as kScene3, kSection45 instead.
TEST(FlowLastBlocks, EachStateByExitCode) {
    // Next play has successors for arguments 4, 5 and 6, and the rows for 3, 7 and -1 probe both
    // sides of that range. The records state changes the stack without a run() call, so its rows
    // list a result but no calls. 0x74808859 splits on global 50: 4 pops, 3 pushes kScene3.
    const Row rows[] = {
        // 0x3A96E02E
        {.what = "next play, present", .key = FS_NEXT_PLAY, .code = 0, .calls = {song(2), focus(3, 1, 0, 0)}},
        {.what = "next play, 3", .key = FS_NEXT_PLAY, .code = 3, .want_stack = {0, kScene3},
         .calls = {kNumber, kNumber, run()}},
        {.what = "next play, argument 4", .key = FS_NEXT_PLAY, .code = 1, .arg = 4,
         .want_stack = on_top(FS_NEXT_PLAY, 0xF80684B9), .calls = {kNumber, kNumber, run()}},
        {.what = "next play, argument 5", .key = FS_NEXT_PLAY, .code = 5, .arg = 5,
         .want_stack = on_top(FS_NEXT_PLAY, 0xE3D4AAE5), .calls = {kNumber, kNumber, run()}},
        {.what = "next play, argument 6", .key = FS_NEXT_PLAY, .code = 1, .arg = 6,
         .want_stack = on_top(FS_NEXT_PLAY, 0x91AEB1CE), .calls = {kNumber, kNumber, run()}},
        {.what = "next play, argument 3", .key = FS_NEXT_PLAY, .code = 1, .arg = 3,
         .calls = {kNumber, kNumber, run()}},
        {.what = "next play, argument 7", .key = FS_NEXT_PLAY, .code = 1, .arg = 7,
         .calls = {kNumber, kNumber, run()}},
        {.what = "next play, argument -1", .key = FS_NEXT_PLAY, .code = 1, .arg = 0xFFFF,
         .calls = {kNumber, kNumber, run()}},
        // 0x74808859
        {.what = "special, present", .key = 0x74808859, .code = 0, .calls = {song(4), focus(4, 0, 0, 0)}},
        {.what = "special, 3", .key = 0x74808859, .code = 3, .want_stack = kBack, .calls = {run()}},
        {.what = "special, w50 4", .key = 0x74808859, .code = 1, .globals = {{50, 4}}, .want_stack = kBack,
         .calls = {run()}},
        {.what = "special, w50 3", .key = 0x74808859, .code = 1, .globals = {{50, 3}},
         .want_stack = on_top(0x74808859, kScene3), .calls = {run()}},
        // 0x67497648
        {.what = "records, present", .key = FS_RECORDS, .code = 0},
        {.what = "records, 3", .key = FS_RECORDS, .code = 3, .want_stack = kBack},
        {.what = "records, 1", .key = FS_RECORDS, .code = 1, .want_stack = kBack},
        // 0xC93FBEFC
        {.what = "restart other, present", .key = 0xC93FBEFC, .code = 0, .calls = {song(0), focus(9, 0, 0, 0)}},
        {.what = "restart other, 3", .key = 0xC93FBEFC, .code = 3},
        {.what = "restart other, 1", .key = 0xC93FBEFC, .code = 1, .want_stack = {0xD45E255B}, .calls = {run()}},
        // 0x8C1BCB4A
        {.what = "linked back, present", .key = 0x8C1BCB4A, .code = 0, .calls = {song(30), focus(2, 1, 0, 0)}},
        {.what = "linked back, 3", .key = 0x8C1BCB4A, .code = 3},
        {.what = "linked back, 1", .key = 0x8C1BCB4A, .code = 1, .want_stack = kBack, .calls = {run()}},
        // 0xBD997FF8
        {.what = "group end, present", .key = 0xBD997FF8, .code = 0, .calls = {song(27), focus(2, 0, 0, 0)}},
        {.what = "group end, 3", .key = 0xBD997FF8, .code = 3},
        {.what = "group end, 1", .key = 0xBD997FF8, .code = 1, .want_stack = {kScene3, 0xB4CA1B25},
         .calls = {run()}},
        // 0x1067D82E
        {.what = "backlog, present", .key = FS_BACKLOG, .code = 0, .calls = {song(2), focus(3, 3, 0, 0)}},
        {.what = "backlog, 3", .key = FS_BACKLOG, .code = 3},
        {.what = "backlog, 1", .key = FS_BACKLOG, .code = 1, .want_stack = kBack, .calls = {run()}},
        // 0x720A6DBA
        {.what = "interlude, 0", .key = kInterlude, .code = 0, .preset = {{fcw(FL_FOLLOW), 0x55555555}},
         .want_stack = {kLow, kMid, 0x55555555}, .calls = {run()}},
        {.what = "interlude, 3 at count 0", .key = kInterlude, .code = 3, .preset = {{fcw(FL_FOLLOW), 0x55555555}},
         .stack = {kInterlude}, .want_stack = {kInterlude, 0x55555555}, .calls = {run()}},
        {.what = "interlude to section 45", .key = kInterlude, .code = 1, .preset = {{fcw(FL_FOLLOW), kSection45}},
         .want_stack = {kScene3, kSection45}, .calls = {run()}},
        // 0x7F0F7D25
        {.what = "rebuild, 1", .key = FS_REBUILD, .code = 1, .want_stack = {kScene3, FS_SECTION47, kList},
         .calls = {run()}},
        {.what = "rebuild, 0", .key = FS_REBUILD, .code = 0},
        {.what = "rebuild, 3", .key = FS_REBUILD, .code = 3},
        {.what = "rebuild, 4", .key = FS_REBUILD, .code = 4},
        {.what = "rebuild, 5", .key = FS_REBUILD, .code = 5},
    };
    // The rebuild state acts on code 1 alone, replacing the stack with kScene3, FS_SECTION47 and
    // kList. Its rows for 0, 3, 4 and 5 list neither calls nor a new stack, which keeps a broader
    // test of the code from going unnoticed.
    for (const Row& row : rows) check(row);
}

} // namespace
