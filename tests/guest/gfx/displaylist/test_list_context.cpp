// List contexts against firmware fakes: the list start's addresses and
// padding by kind, the one-time default words and the draw-buffer words,
// the refusals (not initialised, busy, open, bad kind, failed queue), the
// nesting of contexts and their release, the closing variants, get memory,
// the write pointer, the list-control words, the one-word append and the
// state words that the first list receives.
#include "list_kit.h"

#include <string>
#include <vector>

namespace {

using namespace list_kit;
using Words = std::vector<uint32_t>;

constexpr uint32_t kMarker = 0xA5A5A5A5u;
constexpr uint32_t kArea = 0x08A00000, kArea2 = 0x08B00000;
// Larger than the marked memory: reset_state fills only the first 0x1000 bytes of each area, so
// marker checks have to stay within that range.
constexpr uint32_t kSize = 0x4000;
constexpr uint32_t kCallbackId = 0x77;
constexpr uint32_t kListId = 0x80000;

// Fixture for list starts and finishes against fakes. Each test begins in the default state with
// no list open, and with a queue and a stall update that succeed.
class ListContext : public ::testing::Test {
protected:
    Interrupts intr{};
    kit::Fake* enqueue = nullptr;
    kit::Fake* stall = nullptr;

    void SetUp() override {
        kit::setup();
        ASSERT_EQ(register_displaylist(), 0);
        intr = fake_interrupts();
        enqueue = &kit::fake_nid(kEnqueue, kListId);
        stall = &kit::fake_nid(kUpdateStall, 0);
        // A finish takes its closing variant from this table by the list's kind, so the table has
        // to be there before the first finish.
        plant_close_table();
        // Dither rows: (-4, 0, -3, 1), (7, -8, 2, 3), (0, 1, 2, 3), (-1, -1, -1, -1).
        kit::plant32(0x000F2FA0, {0xFFFFFFFCu, 0, 0xFFFFFFFDu, 1, 7, 0xFFFFFFF8u, 2, 3, 0, 1, 2, 3,
                                  0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
        // Low fraction bits set: the GE form truncates them.
        kit::plant32(0x000F2FE0, {0x3F8000FFu});
        reset_state();
    }

    // The library's default state, initialised, with the callback id set.
    static void reset_state() {
        kit::call(0x000D8380);
        // A list start refuses while this word is 0. The callback id set next is the one an
        // immediate list must be queued with.
        psp_write32(GFX_INITIALISED, 1);
        psp_write32(GFX_CALLBACK_ID, kCallbackId);
        kit::fill(kArea, 0x1000, 0xA5);
        kit::fill(kArea2, 0x1000, 0xA5);
    }
    // No default words and no draw-buffer words: only what a test looks at.
    static void quiet_start() {
        // Call this after reset_state, not before: the default state has a buffer width of 480,
        // which brings the draw-buffer words back.
        psp_write32(GFX_DEFAULTS_DONE, 1);
        psp_write32(GFX_FB_WIDTH, 0);
    }
    // Empties the recorded calls but keeps each fake's result, so a failure that a test has set
    // stays in force.
    void clear_calls() {
        for (kit::Fake* f : {intr.suspend, intr.resume, enqueue, stall}) f->calls.clear();
        kit::call_log().clear();
    }
    // A path that returned without resuming interrupts would leave the two counts unequal. Each
    // resume must also hand back the saved state and not some other value.
    void expect_resumes_match() {
        EXPECT_EQ(intr.suspend->calls.size(), intr.resume->calls.size());
        for (const kit::FakeCall& c : intr.resume->calls) EXPECT_EQ(c.args[0], kIntrState);
    }
    static uint32_t start(uint32_t kind, uint32_t area, uint32_t size = kSize) {
        return kit::call(0x000D4BD4, {kind, area, size});
    }
    // This entry takes no argument and its finish word carries 0. The one at 0x000D4E3C, used in
    // the closing tests, puts its argument into that word.
    static uint32_t finish() { return kit::call(0x000D58C4); }
};

TEST_F(ListContext, FirstImmediateListIsPaddedQueuedAndGetsDefaultAndDrawBufferWords) {
    psp_write32(GFX_SIGNAL_COUNT, 5);
    // The two draw-buffer words split this offset. Its low 24 bits give 0x9C088000, and its top
    // byte 01 joins the width 480, or 0x1E0, in 0x9D0101E0.
    psp_write32(GFX_DRAW_OFFSET, 0x01088000);
    clear_calls();
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.fpr[20] = 3.5f;
    const kit::Preserved before = kit::preserved();

    ASSERT_EQ(start(0, kArea + 0x28), 0u);
    const kit::Preserved after = kit::preserved();
    EXPECT_TRUE(before == after);

    // Immediate lists are written through the uncached alias, which is the same memory with
    // 0x40000000 added to the address.
    const uint32_t alias = 0x40000000u + kArea + 0x28;
    // Eighteen words in order: six of padding, nine defaults and three for the draw buffer. The
    // marker after them proves that the start wrote no more.
    const Words expected = {0, 0, 0, 0, 0, 0,                                  // padding
                            0xE2001D0Cu, 0xE3003287u, 0xE4003210u, 0xE500FFFFu, // dither
                            0x36001010u, 0x53000007u, 0x5B3F8000u, 0x483F8000u, 0x493F8000u,
                            0xD2000001u, 0x9D0101E0u, 0x9C088000u, kMarker};
    EXPECT_EQ(words(alias, (uint32_t)expected.size()), expected);
    EXPECT_EQ(ctx_word(0, GFX_CTX_START), alias);
    EXPECT_EQ(ctx_word(0, GFX_CTX_WRITE), alias + 4 * 18);
    EXPECT_EQ(ctx_word(0, GFX_CTX_SIZE), kSize);
    EXPECT_EQ(ctx_word(0, GFX_CTX_LINK), 0xFFFFFFFFu);
    EXPECT_EQ(ctx_word(0, GFX_CTX_FORMAT), 1u);
    EXPECT_EQ(ctx_word(0, GFX_CTX_DISPLAY_W), 480u);
    EXPECT_EQ(ctx_word(0, GFX_CTX_DISPLAY_H), 272u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), gfx_context_addr(0));
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0u);
    EXPECT_EQ(psp_read32(GFX_DEFAULTS_DONE), 1u);
    // The count was set to 5 above, so this shows that opening an immediate list resets it.
    EXPECT_EQ(psp_read32(GFX_SIGNAL_COUNT), 0u);
    EXPECT_EQ(psp_read32(GFX_IMMEDIATE_ID), kListId);

    // Queued with the stall address at the first real word.
    ASSERT_EQ(enqueue->calls.size(), 1u);
    const kit::FakeCall& q = enqueue->calls[0];
    EXPECT_EQ(q.args[0], alias);
    // The six padding words take 24 bytes. The GE may run those at once but must wait before the
    // state words, which are not written yet.
    EXPECT_EQ(q.args[1], alias + 24);
    EXPECT_EQ(q.args[2], kCallbackId);
    EXPECT_EQ(q.args[3], 0x000F2F84u);
    EXPECT_EQ(intr.suspend->calls.size(), 2u); // the switch and the padding
    expect_resumes_match();

    // The finish moves the stall address past finish and end and counts the padding.
    const uint32_t end = alias + 4 * 18;
    // The result is the list's length in bytes: six padding words, twelve state words, finish and
    // end make 20 words or 80 bytes.
    EXPECT_EQ(finish(), 4u * 20);
    EXPECT_EQ(words(end, 3), (Words{0x0F000000u, 0x0C000000u, kMarker}));
    ASSERT_EQ(stall->calls.size(), 1u);
    EXPECT_EQ(stall->calls[0].args[0], kListId);
    EXPECT_EQ(stall->calls[0].args[1], end + 8);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0xFFFFFFFFu);
    EXPECT_EQ(ctx_word(0, GFX_CTX_LINK), 0xFFFFFFFFu);
    EXPECT_TRUE(before == kit::preserved());

    // The default words come once: the next list only gets the draw-buffer words.
    ASSERT_EQ(start(0, 0x40000000u + kArea2), 0u);
    // This start address is uncached already, so no padding comes first and the draw-buffer words
    // begin at the very start of the area.
    EXPECT_EQ(words(0x40000000u + kArea2, 4), (Words{0xD2000001u, 0x9D0101E0u, 0x9C088000u, kMarker}));
    expect_resumes_match();
}

TEST_F(ListContext, DefaultWordsGoToWhicheverKindOpensFirst) {
    ASSERT_EQ(start(4, kArea), 0u);
    // A list of kind 4 gets the nine default words but no draw-buffer words, and it is not queued.
    // The marker in tenth place shows where the start stops.
    EXPECT_EQ(words(kArea, 10), (Words{0xE2001D0Cu, 0xE3003287u, 0xE4003210u, 0xE500FFFFu, 0x36001010u,
                                       0x53000007u, 0x5B3F8000u, 0x483F8000u, 0x493F8000u, kMarker}));
    EXPECT_TRUE(enqueue->calls.empty());
}

// Here start is the address that the context must hold, and pads is the number of zero words
// before the first free place.
struct AddressCase {
    uint32_t kind, area, start, pads;
};

TEST_F(ListContext, AddressesAndPaddingByKind) {
    // Kinds 0 to 2 use the uncached alias, and a start given as a cached address is padded to the
    // next multiple of 0x40, the size of a PSP data cache line. From offset 0x04 that takes 0x3C
    // bytes, or 15 words. Kinds 3 and 4 drop the alias bits and are not padded.
    static const AddressCase cases[] = {
        {0, kArea + 0x28, 0x48A00028u, 6},     // cached: six words up to 0x40
        {0, 0x48A00028u, 0x48A00028u, 0},      // uncached already: no padding
        {1, kArea + 0x04, 0x48A00004u, 15},
        {2, 0x88A00040u, 0x48A00040u, 0},      // on a boundary
        {3, 0x48A00028u, 0x08A00028u, 0},      // deferred kinds keep the cached address
        {4, 0x88A00010u, 0x08A00010u, 0},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.area);
        reset_state();
        quiet_start();
        clear_calls();
        ASSERT_EQ(start(c.kind, c.area, 0x800), 0u);
        EXPECT_EQ(ctx_word(c.kind, GFX_CTX_START), c.start);
        EXPECT_EQ(ctx_word(c.kind, GFX_CTX_WRITE), c.start + 4 * c.pads);
        EXPECT_EQ(ctx_word(c.kind, GFX_CTX_SIZE), 0x800u);
        // Reads one word more than the padding. That last word must still be the marker, and the
        // loop below checks that the ones before it are zero.
        EXPECT_EQ(words(c.start, c.pads + 1).back(), kMarker);
        for (uint32_t w : words(c.start, c.pads)) EXPECT_EQ(w, 0u);
        EXPECT_EQ(enqueue->calls.size(), c.kind == 0 ? 1u : 0u);
        // The second suspend depends on the kind and the address bit, not on the number of words.
        // The kind 2 case on a boundary writes no padding and still suspends twice.
        const bool padded = c.kind <= 2 && !(c.area & 0x40000000u);
        EXPECT_EQ(intr.suspend->calls.size(), padded ? 2u : 1u);
        expect_resumes_match();
        // The length counts the padding plus the closing words, which are none for kind 3, one for
        // kind 2 and two for the others. Kind 1 with 15 padding words gives 60 + 8 = 68.
        EXPECT_EQ(finish(), 4 * c.pads + (c.kind == 3 ? 0u : c.kind == 2 ? 4u : 8u));
    }
}

struct RefusalCase {
    const char* name;
    std::vector<uint32_t> open; // kinds opened before, in order
    uint32_t kind;
    uint32_t result;
    GfxRefusal refusal; // GFX_REFUSE_KINDS: the busy test refuses, no log
};

TEST_F(ListContext, StartsThatCannotOpenAreRefused) {
    // A nested list's link names the kind beneath it, while the list opened first keeps
    // 0xFFFFFFFF, just like a closed one. The busy test refuses the nested list without a log
    // entry; a list with no link is refused as an open list and counted.
    const RefusalCase cases[] = {
        {"kind 5", {}, 5, GFX_ERR_KIND, GFX_REFUSE_KIND},
        {"kind -1", {4}, 0xFFFFFFFFu, GFX_ERR_KIND, GFX_REFUSE_KIND},
        {"open immediate list", {0}, 0, GFX_ERR_BUSY, GFX_REFUSE_OPEN_LIST},
        {"nested open list", {4, 0}, 0, GFX_ERR_BUSY, GFX_REFUSE_KINDS},
        {"open beneath the current", {4, 0}, 4, GFX_ERR_BUSY, GFX_REFUSE_OPEN_LIST},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        quiet_start();
        kit::plant32(GFX_HOOK_PRE_SWAP, {kMarker, kMarker, kMarker, kMarker});
        // Filled at the cached address and read back below through 0x48C00000, which is the same
        // memory.
        kit::fill(0x08C00000u, 0x40, 0xA5);
        uint32_t area = kArea;
        for (uint32_t k : c.open) {
            // Each list gets its own 0x100 bytes, so lists opened one after another do not
            // overlap.
            ASSERT_EQ(start(k, area, 0x100), 0u);
            area += 0x100;
        }
        const uint32_t kind_before = psp_read32(GFX_CURRENT_KIND);
        // The extra 16 bytes lie just past the fifth context, where a store would land if kind 5
        // were used as an index.
        const std::vector<uint8_t> contexts = kit::bytes(GFX_CONTEXTS, GFX_CONTEXT_SIZE * 5 + 16);
        const uint32_t refused = c.refusal == GFX_REFUSE_KINDS ? 0 : gfx_refusals(c.refusal);
        clear_calls();

        EXPECT_EQ(start(c.kind, 0x48C00000u), c.result);
        // A refused start still clears the current context while the current kind stays.
        // FinishRefusals relies on this state, in which a kind is current but no list can be
        // written.
        EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
        EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), kind_before);
        EXPECT_EQ(kit::bytes(GFX_CONTEXTS, GFX_CONTEXT_SIZE * 5 + 16), contexts);
        EXPECT_TRUE(enqueue->calls.empty());
        EXPECT_EQ(psp_read32(0x48C00000u), kMarker);
        expect_resumes_match();
        if (c.refusal != GFX_REFUSE_KINDS) {
            // Compared as a difference, so refusals counted in earlier cases do not matter.
            EXPECT_EQ(gfx_refusals(c.refusal), refused + 1);
        }
    }
}

TEST_F(ListContext, NotInitialisedStartClearsTheCurrentListOnly) {
    ASSERT_EQ(start(4, kArea), 0u);
    // Clears the initialised word while a list of kind 4 is open. The start drops the current
    // context but keeps the kind, and it returns before it suspends interrupts.
    psp_write32(GFX_INITIALISED, 0);
    clear_calls();
    const std::vector<uint8_t> contexts = kit::bytes(GFX_CONTEXTS, GFX_CONTEXT_SIZE * 5);
    EXPECT_EQ(start(0, kArea2), 0x80000001u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 4u);
    EXPECT_EQ(kit::bytes(GFX_CONTEXTS, GFX_CONTEXT_SIZE * 5), contexts);
    EXPECT_TRUE(intr.suspend->calls.empty());
}

TEST_F(ListContext, FailedQueueLeavesTheListOpenWithoutDefaultWords) {
    enqueue->result = 0x80020190u;
    // A known id, to show that the failed queue call's error code is not stored in its place.
    psp_write32(GFX_IMMEDIATE_ID, 0x1234);
    EXPECT_EQ(start(0, 0x40000000u + kArea), 0x80020190u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), gfx_context_addr(0));
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0u);
    EXPECT_EQ(psp_read32(GFX_IMMEDIATE_ID), 0x1234u);
    // The default words stay pending after the failure. The word must be 0 for a later list to
    // receive them.
    EXPECT_EQ(psp_read32(GFX_DEFAULTS_DONE), 0u);
    EXPECT_EQ(ctx_word(0, GFX_CTX_WRITE), 0x40000000u + kArea);
    EXPECT_EQ(psp_read32(kArea), kMarker);
}

TEST_F(ListContext, NestedListReturnsToThePreviousOneOnFinish) {
    quiet_start();
    ASSERT_EQ(start(4, kArea), 0u);
    // Appends one word by hand and then moves the write pointer. The outer list's position now
    // differs from its start, so a return to the wrong place would show.
    psp_write32(ctx_word(4, GFX_CTX_WRITE), 0x12000000u); // a word of the frame's list
    psp_write32(gfx_context_addr(4) + GFX_CTX_WRITE, kArea + 4);
    ASSERT_EQ(start(0, 0x40000000u + kArea2), 0u);
    // The link holds the kind that was current before. The finish uses it to go back to that list.
    EXPECT_EQ(ctx_word(0, GFX_CTX_LINK), 4u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), gfx_context_addr(0));

    EXPECT_EQ(finish(), 8u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 4u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), gfx_context_addr(4));
    EXPECT_EQ(ctx_word(4, GFX_CTX_WRITE), kArea + 4);
    EXPECT_EQ(ctx_word(0, GFX_CTX_LINK), 0xFFFFFFFFu);

    // The outer list goes on where it stopped: the hand-written word, then finish and end, make 12
    // bytes.
    EXPECT_EQ(finish(), 12u);
    EXPECT_EQ(words(kArea, 4), (Words{0x12000000u, 0x0F000000u, 0x0C000000u, kMarker}));
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
    EXPECT_EQ(stall->calls.size(), 1u); // only the immediate list moves its stall address
    expect_resumes_match();
}

// One closing of an empty list: its kind, the variant put into the table, the call flag, the words
// expected and whether the stall address moves.
struct CloseCase {
    uint32_t kind, variant, call_flag;
    Words words;
    bool stall;
};

TEST_F(ListContext, ClosingVariantsByTheClosingTable) {
    // The argument is 0x12345 and the finish word keeps its low 16 bits, hence 0x0F002345. For a
    // called list only flag value 1 gives the signal and end pair; 0 and 2 both give the single
    // word 0x0B000000.
    const CloseCase cases[] = {
        {0, kCloseStall, 0, {0x0F002345u, 0x0C000000u}, true},
        {1, kCloseStall, 0, {0x0F002345u, 0x0C000000u}, false}, // deferred: no stall update
        {1, kCloseFinish, 0, {0x0F002345u, 0x0C000000u}, false},
        {2, kCloseCalled, 0, {0x0B000000u}, false},
        {2, kCloseCalled, 1, {0x0E120000u, 0x0C000000u}, false},
        {2, kCloseCalled, 2, {0x0B000000u}, false},
        {3, kCloseNothing, 0, {}, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.variant);
        SCOPED_TRACE(c.call_flag);
        reset_state();
        quiet_start();
        // Replaces the table entry for this kind, one word per kind, so a variant can be tried on
        // a kind that does not normally use it.
        psp_write32(GFX_CLOSE_TABLE + 4 * c.kind, c.variant);
        psp_write32(GFX_CALL_CLOSE_FLAG, c.call_flag);
        // An uncached start for kinds 0 to 2 avoids padding, so the closing words are the first
        // ones in the area.
        const uint32_t area = c.kind < 3 ? 0x40000000u + kArea : kArea;
        ASSERT_EQ(start(c.kind, area), 0u);
        clear_calls();
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(0x000D4E3C, {0x12345}), 4u * c.words.size());
        EXPECT_TRUE(before == kit::preserved());
        Words expected = c.words;
        expected.push_back(kMarker);
        EXPECT_EQ(words(area, (uint32_t)expected.size()), expected);
        EXPECT_EQ(stall->calls.size(), c.stall ? 1u : 0u);
        EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
        EXPECT_EQ(ctx_word(c.kind, GFX_CTX_LINK), 0xFFFFFFFFu);
        // The one suspend belongs to the release of the context, as the start's calls were cleared
        // before.
        EXPECT_EQ(intr.suspend->calls.size(), 1u);
        expect_resumes_match();
    }
}

TEST_F(ListContext, FinishRefusals) {
    quiet_start();
    // Hold word set: nothing written, still open.
    ASSERT_EQ(start(0, 0x40000000u + kArea), 0u);
    // With the hold word set the finish refuses before it writes anything. It is set back to 0 so
    // that the next finish gets as far as the stall update.
    psp_write32(gfx_context_addr(0) + GFX_CTX_HOLD, 1);
    EXPECT_EQ(finish(), 0x80000021u);
    EXPECT_EQ(psp_read32(0x40000000u + kArea), kMarker);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), gfx_context_addr(0));
    psp_write32(gfx_context_addr(0) + GFX_CTX_HOLD, 0);

    // A failed stall update: the words stay written, the list open.
    stall->result = 0x800201A2u;
    // The update comes after the closing words are written and before the release, so its error
    // leaves both the words and the open list behind.
    EXPECT_EQ(finish(), 0x800201A2u);
    EXPECT_EQ(words(0x40000000u + kArea, 2), (Words{0x0F000000u, 0x0C000000u}));
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), gfx_context_addr(0));
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0u);

    // The refused second start leaves kind 0 current without a context:
    // the finish writes nothing anywhere.
    const uint32_t low = psp_read32(8);
    // Address 8 was read just before because a store through a null context would land in low
    // memory. It must be unchanged after the finish.
    EXPECT_EQ(start(0, kArea2), 0x80000021u);
    const uint32_t refused = gfx_refusals(GFX_REFUSE_NULL_LIST);
    EXPECT_EQ(finish(), 0x80000107u);
    EXPECT_EQ(gfx_refusals(GFX_REFUSE_NULL_LIST), refused + 1);
    EXPECT_EQ(psp_read32(8), low);

    // No list open at all.
    reset_state();
    EXPECT_EQ(finish(), 0x80000107u);
}

TEST_F(ListContext, GetMemoryReservesABlockTheGeJumpsOver) {
    struct Case {
        uint32_t size, reserved;
    };
    // Sizes round up to a multiple of four: 5 reserves 8 bytes and 0x1003 reserves 0x1004. A size
    // of 0 still writes the two jump words.
    static const Case cases[] = {{0, 0}, {5, 8}, {8, 8}, {0x1003, 0x1004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        reset_state();
        quiet_start();
        ASSERT_EQ(start(4, 0x89A00100u), 0u);
        const uint32_t p = 0x09A00100u;
        // The block follows the two jump words, so for size 5 the end is 0x09A00110. The base word
        // carries the upper address bits as 0x10090000 and the jump word the low 24 bits as
        // 0x08A00110.
        const uint32_t e = p + 8 + c.reserved;
        EXPECT_EQ(kit::call(0x000D58E0, {c.size}), p + 8);
        EXPECT_EQ(words(p, 2), (Words{0x10090000u, 0x08000000u | (e & 0xFFFFFF)}));
        EXPECT_EQ(ctx_word(4, GFX_CTX_WRITE), e);
    }
    // No current list: no block, nothing written.
    reset_state();
    const uint32_t refused = gfx_refusals(GFX_REFUSE_NULL_LIST);
    const uint32_t low = psp_read32(8);
    // The refusal returns 0, so a caller can tell that it has no block.
    EXPECT_EQ(kit::call(0x000D58E0, {16}), 0u);
    EXPECT_EQ(psp_read32(8), low);
    EXPECT_EQ(gfx_refusals(GFX_REFUSE_NULL_LIST), refused + 1);
}

TEST_F(ListContext, WritePointerQueryAndSet) {
    quiet_start();
    ASSERT_EQ(start(4, kArea, 0x40), 0u);
    constexpr uint32_t kRoom = 0x08C00000;
    // The room pointer may be null: the query then only returns the write pointer.
    EXPECT_EQ(kit::call(0x000D59A0, {0}), kArea);
    EXPECT_EQ(kit::call(0x000D59A0, {kRoom}), kArea);
    EXPECT_EQ(psp_read32(kRoom), 0x40u);
    kit::call(0x000D59DC, {kArea + 0x30});
    EXPECT_EQ(kit::call(0x000D59A0, {kRoom}), kArea + 0x30);
    EXPECT_EQ(psp_read32(kRoom), 0x10u);
    // The set call takes an address past the end of the list. With a size of 0x40 and 0x48 used,
    // the query then reports a negative room.
    kit::call(0x000D59DC, {kArea + 0x48});
    kit::call(0x000D59A0, {kRoom});
    EXPECT_EQ((int32_t)psp_read32(kRoom), -8); // run past the size

    // Without a current list: no place to write and no room.
    reset_state();
    const uint32_t low = psp_read32(8);
    // The room is still stored without a list, as 0, so a caller never reads an old value there.
    EXPECT_EQ(kit::call(0x000D59A0, {kRoom}), 0u);
    EXPECT_EQ(psp_read32(kRoom), 0u);
    kit::call(0x000D59DC, {kArea});
    EXPECT_EQ(psp_read32(8), low);
}

TEST(ListControlWords, SignalAndEndWordsByControlKind) {
    kit::setup();
    ASSERT_EQ(register_displaylist(), 0);
    // These words go to the context passed in, so no list has to be started. The test only sets
    // that context's write pointer.
    const uint32_t ctx = gfx_context_addr(2);
    struct Case {
        uint32_t kind;
        Words words;
    };
    // The kind goes into bits 16 and up of the signal word and the value keeps its low 16 bits:
    // kind 2 with 0x12345 gives 0x0E022345. Kind 3 adds a finish and end pair. Kinds 0 and 4 write
    // nothing and leave the write pointer alone.
    const Case cases[] = {
        {1, {0x0E012345u, 0x0C000000u}},
        {2, {0x0E022345u, 0x0C000000u}},
        {3, {0x0E032345u, 0x0C000000u, 0x0F000000u, 0x0C000000u}},
        {0, {}},
        {4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        kit::fill(kArea, 0x40, 0xA5);
        psp_write32(ctx + GFX_CTX_WRITE, kArea);
        kit::call(0x000D7340, {ctx, c.kind, 0x12345});
        Words expected = c.words;
        expected.push_back(kMarker);
        EXPECT_EQ(words(kArea, (uint32_t)expected.size()), expected);
        EXPECT_EQ(psp_read32(ctx + GFX_CTX_WRITE), kArea + 4 * (uint32_t)c.words.size());
    }
    const uint32_t low = psp_read32(8);
    kit::call(0x000D7340, {0, 1, 0});
    EXPECT_EQ(psp_read32(8), low);
    EXPECT_EQ(gfx_refusals(GFX_REFUSE_NULL_LIST), 1u);
}

TEST(OneWordAppend, StoresUnmaskedWordAndLeavesTheRegistersCallersUse) {
    kit::setup();
    ASSERT_EQ(register_displaylist(), 0);
    const uint32_t ctx = gfx_context_addr(4);
    kit::fill(kArea, 16, 0xA5);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T0] = ctx;
    // The routine takes its write address from v1 and not from the context, whose write pointer is
    // not set here. v0 brings the command and a2 the argument.
    r[PSP_V1] = kArea + 4;
    r[PSP_V0] = 0x17000000u;
    kit::call(0x000D742C, {0, 0, 0x01FFFFFFu, 0, ctx}); // the argument spills into the command
    EXPECT_EQ(words(kArea, 3), (Words{kMarker, 0x17FFFFFFu, kMarker}));
    EXPECT_EQ(psp_read32(ctx + GFX_CTX_WRITE), kArea + 8);
    // Callers go on using these registers after the call: a2 holds the advanced write pointer and
    // t1 the word that was stored.
    EXPECT_EQ(r[PSP_A2], kArea + 8);
    EXPECT_EQ(r[PSP_T1], 0x17FFFFFFu);

    // No context: neither the word nor the write pointer is stored.
    const uint32_t low = psp_read32(8);
    r[PSP_V1] = psp_read32(8);
    r[PSP_V0] = 0x17000000u;
    kit::call(0x000D742C, {0, 0, 1, 0, 0});
    EXPECT_EQ(psp_read32(8), low);
    EXPECT_EQ(gfx_refusals(GFX_REFUSE_NULL_LIST), 1u);
}

// The float arguments are given as raw bits, so a case can fix the exact low bits that the GE form
// cuts off.
struct StateCase {
    const char* name;
    uint32_t fn;
    std::vector<uint32_t> args;
    std::vector<uint32_t> float_bits; // f12, f13
    Words words;
};

TEST(StateWords, WordsAndWritePointer) {
    kit::setup();
    ASSERT_EQ(register_displaylist(), 0);
    constexpr uint32_t kDither = 0x08C00000;
    kit::plant32(kDither, {0xFFFFFFFCu, 0, 0xFFFFFFFDu, 1, 0x10, 0x21, 0x32, 0x43, 8, 9, 10, 11, 12, 13,
                           14, 15});
    // Dither entries keep four bits, so 0x10, 0x21, 0x32, 0x43 give 0x3210. The patch word joins
    // its values without a mask: 0x1FF | 2 << 8 is 0x3FF. The material mask keeps three bits, so
    // 0xF becomes 7. Floats lose their low eight bits: 0x3F8000FF gives 0x3F8000 under the command
    // byte.
    const StateCase cases[] = {
        {"dither", 0x000D5554, {kDither}, {}, {0xE2001D0Cu, 0xE3003210u, 0xE400BA98u, 0xE500FEDCu}},
        {"patch", 0x000D571C, {16, 16}, {}, {0x36001010u}},
        {"patch unmasked", 0x000D571C, {0x1FF, 2}, {}, {0x360003FFu}},
        {"material mask", 0x000D5748, {0xF}, {}, {0x53000007u}},
        {"specular 1.0", 0x000D5770, {}, {0x3F800000u}, {0x5B3F8000u}},
        {"specular truncated", 0x000D5770, {}, {0x3F8000FFu}, {0x5B3F8000u}},
        {"specular negative", 0x000D5770, {}, {0xC0000000u}, {0x5BC00000u}},
        {"texture scale", 0x000D579C, {}, {0x3F800000u, 0xBF000000u}, {0x483F8000u, 0x49BF0000u}},
    };
    const uint32_t ctx = gfx_context_addr(4);
    psp_write32(GFX_CURRENT_CONTEXT, ctx);
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fill(kArea, 0x40, 0xA5);
        // Starts two words into the area, so the markers before the write pointer are guarded as
        // well as the one after the last word.
        psp_write32(ctx + GFX_CTX_WRITE, kArea + 8);
        for (size_t i = 0; i < c.float_bits.size(); ++i) psp_cpu.fpr[12 + i] = psp_u2f(c.float_bits[i]);
        kit::set_args({});
        for (size_t i = 0; i < c.args.size(); ++i) psp_cpu.gpr[kit::kArgRegs[i]] = c.args[i];
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(c.fn);
        Words expected = {kMarker, kMarker};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        expected.push_back(kMarker);
        EXPECT_EQ(words(kArea, (uint32_t)expected.size()), expected);
        EXPECT_EQ(psp_read32(ctx + GFX_CTX_WRITE), kArea + 8 + 4 * (uint32_t)c.words.size());
    }
    // No current list: the writers store nothing.
    psp_write32(GFX_CURRENT_CONTEXT, 0);
    // The fields of a null context would lie in these first 64 bytes, so a writer that missed the
    // check would change them.
    const std::vector<uint8_t> low = kit::bytes(0, 64);
    for (const StateCase& c : cases) psp_call_from_host(c.fn);
    EXPECT_EQ(kit::bytes(0, 64), low);
}

} // namespace

namespace {

// A guest frame as the routine's prologue leaves it: saved words at their
// offsets, the registers that the entry contract names, sp at the frame.
void enter_frame(uint32_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> saved) {
    // The frame ends at the stack top, so a routine whose epilogue gives back the full size leaves
    // sp at kStackTop. Words that the caller does not list read as 0.
    const uint32_t sp = kit::kStackTop - size;
    kit::fill(sp, size, 0);
    for (const auto& [off, v] : saved) psp_write32(sp + off, v);
    psp_cpu.gpr[PSP_SP] = sp;
}

TEST_F(ListContext, ResumePointsContinueFromTheirRegistersAndFrame) {
    // The list start after its queue call: the id is kept, the default words
    // follow, and the epilogue restores s0-s4 and f20 from the frame.
    psp_write32(GFX_FB_WIDTH, 0);
    // The width was set to 0 above, so only the default words follow. The start, write and size
    // words are planted as the first half of the list start would have left them.
    const uint32_t ctx = gfx_context_addr(0), alias = 0x40000000u + kArea;
    psp_write32(GFX_CURRENT_KIND, 0);
    psp_write32(GFX_CURRENT_CONTEXT, ctx);
    kit::plant32(ctx + GFX_CTX_START, {alias, alias, kSize});
    enter_frame(48, {{0, 0x5E000000u}, {4, 0x5E000001u}, {8, 0x5E000002u}, {12, 0x5E000003u},
                     {16, 0x5E000004u}, {20, 0}, {32, psp_f2u(3.5f)}});
    // From here on come the registers that the resumed code expects. They differ from the values
    // saved in the frame, so s0 and s3 can only match below if the epilogue reloads them.
    psp_cpu.gpr[PSP_S0] = GFX_INITIALISED;
    psp_cpu.gpr[PSP_S3] = 0x00100000;
    // The result of the queue call. It differs from kListId, so the id stored below must have come
    // from v0.
    psp_cpu.gpr[PSP_V0] = 0x80009;
    EXPECT_EQ(kit::call(0x000D4DA8), 0u);
    EXPECT_EQ(psp_read32(GFX_IMMEDIATE_ID), 0x80009u);
    EXPECT_EQ(words(alias, 2), (Words{0xE2001D0Cu, 0xE3003287u}));
    // Nine default words of four bytes each make 36.
    EXPECT_EQ(ctx_word(0, GFX_CTX_WRITE), alias + 36);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5E000000u + i);
    EXPECT_EQ(psp_cpu.fpr[20], 3.5f);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);

    // The stall-address closing variant after a failed update returns the
    // error; after a good one it releases the list.
    for (const uint32_t v0 : {0x800201A2u, 0u}) {
        // The failing pass has to come first, because it keeps the list open for the good pass to
        // release. That one returns 36, the bytes between the start and the write pointer that the
        // first part of this test left.
        enter_frame(16, {{0, 0x5E000000u}, {4, 0x5E000001u}, {8, 0}});
        psp_cpu.gpr[PSP_V0] = v0;
        EXPECT_EQ(kit::call(0x000D4ECC), v0 ? v0 : 36u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5E000000u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5E000001u);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), v0 ? ctx : 0u);
    }
    expect_resumes_match();
}

} // namespace
