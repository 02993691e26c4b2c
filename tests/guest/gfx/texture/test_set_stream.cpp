// The texture set's command stream, run frame by frame: place, replace,
// remove, wait, loop and end, the skipped byte, a byte that is no command,
// scale and rotation of the placed texture, and the refused steps (no
// element block, no table entry, a cursor that wraps).
#include "set_kit.h"

using namespace set_kit;

namespace {

// Fixture for the stream tests. It fills the table with entries for indices 1 and 2, so any other
// index has no entry, and leaves the set in state 3 before a stream is loaded.
struct SetStream : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(set_kit::setup());
        table({{1, "a.pd"}, {2, "b.pd"}});
        ASSERT_EQ(parse(), 1u);
        psp_write32(kSet + TS_STATE, 3);
    }
    uint32_t running() { return u32(kSet + TS_RUNNING); }
    uint32_t wait() { return u32(kSet + TS_WAIT); }
};

TEST_F(SetStream, PlaceWaitEndFrameByFrame) {
    load_stream(Stream().place(5, 1, 10, -20, 3).wait(10).end());
    const kit::Preserved regs = kit::preserved();
    run();
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_EQ(elements(), (std::vector<El>{{5, 1, 10, -20, 3}}));
    EXPECT_EQ(wait(), 10u);
    // A placement takes 56 bytes and a wait 4, so the cursor rests on the end byte at 56 + 4 = 60.
    // The run stops after the wait instead of going on to the end in the same frame.
    EXPECT_EQ(cursor(), 60u);
    EXPECT_EQ(running(), 1u);
    psp_write32(kSet + TS_WAIT, 0); // the update counted the wait down
    run();
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(cursor(), 60u); // on the end byte
    run();
    // With the running flag down a further run does nothing: the cursor stays on the end byte and
    // no second element appears.
    EXPECT_EQ(cursor(), 60u);
    EXPECT_EQ(elements().size(), 1u);
}

TEST_F(SetStream, LoopingStreamRestartsOnTheNextRun) {
    load_stream(Stream().skip().place(5, 1, 1, 2, 3).skip().skip().end());
    psp_write32(kSet + TS_LOOP, 1);
    run();
    // The end byte sits at 1 + 56 + 2 = 59. With the loop word set, reaching it puts the cursor
    // back to 0 and leaves the stream running, and the run stops there rather than starting over
    // at once.
    EXPECT_EQ(cursor(), 0u);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(elements(), (std::vector<El>{{5, 1, 1, 2, 3}}));
    run();
    EXPECT_EQ(cursor(), 0u);
    // The second pass places key 5 with index 1 again, which reuses the element already there, so
    // looping does not pile up copies.
    EXPECT_EQ(elements().size(), 1u);
}

TEST_F(SetStream, ReplaceKeepsOrRetiresTheNode) {
    load_stream(Stream()
                    .place(5, 1, 1, 1, 1)
                    .place(6, 2, 2, 2, 2)
                    .wait(1)
                    .place(5, 1, 7, 8, 9) // same index: same node
                    .wait(1)
                    .place(5, 2, 3, 3, 3) // other index: retired, appended anew
                    .wait(1)
                    .place(5, 1, 4, 4, 4) // retired holds key 5: the node is freed
                    .end());
    run();
    const uint32_t first = nodes(kSet + TS_ELEMENTS)[0];
    psp_write32(kSet + TS_WAIT, 0);
    run();
    EXPECT_EQ(nodes(kSet + TS_ELEMENTS)[0], first);
    EXPECT_EQ(elements(), (std::vector<El>{{5, 1, 7, 8, 9}, {6, 2, 2, 2, 2}}));
    run();
    EXPECT_EQ(elements(), (std::vector<El>{{6, 2, 2, 2, 2}, {5, 2, 3, 3, 3}}));
    // The old node moves to the retired list instead of being freed, and the new one goes to the
    // end, which is why key 6 now comes first.
    EXPECT_EQ(nodes(kSet + TS_RETIRED), std::vector<uint32_t>{first});
    const uint32_t second = nodes(kSet + TS_ELEMENTS)[1];
    run();
    EXPECT_EQ(elements(), (std::vector<El>{{6, 2, 2, 2, 2}, {5, 1, 4, 4, 4}}));
    EXPECT_EQ(nodes(kSet + TS_RETIRED), std::vector<uint32_t>{first});
    // The retired list keeps one node for key 5, the first one. The second node was in the
    // elements when it was replaced, so it goes back to the heap and must not be used again.
    EXPECT_EQ(st().heap.live.count(second), 0u);
    EXPECT_EQ(running(), 0u);
}

TEST_F(SetStream, RemoveFreesTheElementAndGoesOn) {
    // Key 9 was not placed, so its removal is a step without effect. The single freed block
    // counted below belongs to key 5.
    load_stream(Stream().place(5, 1, 0, 0, 0).place(6, 2, 0, 0, 0).remove(9).remove(5).place(7, 1, 0, 0, 0).end());
    run();
    EXPECT_EQ(elements(), (std::vector<El>{{6, 2, 0, 0, 0}, {7, 1, 0, 0, 0}}));
    EXPECT_EQ(st().heap.freed.size(), 1u);
    EXPECT_EQ(running(), 0u);
}

TEST_F(SetStream, ScaleAndRotationGoToTheEntrysTexture) {
    const uint32_t o = entry_object(1);
    load_stream(Stream()
                    .place(5, 1, 0, 0, 0, true, 2.0f, 0.5f)
                    .wait(1)
                    .place(6, 1, 0, 0, 0, false, 9, 9, true, 0.25f, -1.5f)
                    .wait(1)
                    .place(7, 1, 0, 0, 0)
                    .end());
    // Values that no placement in the stream carries, so a component that was not written can be
    // told from one that was.
    kit::plant_f32(o + TO_SCALE, {4, 4, 4, 8, 8, 8});
    kit::plant_f32(o + TO_ROTATE, {3, 3, 3});
    run();
    EXPECT_EQ(f32(o + TO_SCALE), 2.0f);
    EXPECT_EQ(f32(o + TO_SCALE + 4), 0.5f);
    // A placement with scale gives two factors; the third component is set to 1, replacing the
    // planted 4.
    EXPECT_EQ(f32(o + TO_SCALE + 8), 1.0f);
    EXPECT_EQ(f32(o + TO_ROTATE), 3.0f);
    psp_write32(kSet + TS_WAIT, 0);
    run();
    // The two rotation values land in swapped order: 0.25 then -1.5 in the stream become -1.5 at
    // +0 and 0.25 at +4, with 0 at +8.
    EXPECT_EQ(f32(o + TO_ROTATE), -1.5f);
    EXPECT_EQ(f32(o + TO_ROTATE + 4), 0.25f);
    EXPECT_EQ(f32(o + TO_ROTATE + 8), 0.0f);
    // The second placement carries 9, 9 with its scale switch off, so the scale of the first one
    // stays.
    EXPECT_EQ(f32(o + TO_SCALE), 2.0f);
    run();
    EXPECT_EQ(f32(o + TO_SCALE), 2.0f);
    EXPECT_EQ(f32(o + TO_ROTATE), -1.5f);
    EXPECT_EQ(f32(entry_object(2) + TO_SCALE), 1.0f);
}

TEST_F(SetStream, AByteThatIsNoCommandStopsTheStreamWhereItIs) {
    load_stream(Stream().place(5, 1, 0, 0, 0).byte(0x04).place(6, 1, 0, 0, 0).end());
    run();
    EXPECT_EQ(cursor(), 56u);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(elements().size(), 1u);
    run();
    EXPECT_EQ(cursor(), 56u);
}

TEST_F(SetStream, ALongRunStaysInOneLoop) {
    Stream s;
    for (int i = 0; i < 5000; ++i) s.remove((uint16_t)i);
    s.place(5, 1, 0, 0, 0).end();
    load_stream(s);
    run();
    EXPECT_EQ(elements().size(), 1u);
    EXPECT_EQ(running(), 0u);
    // 5000 removals of 4 bytes and one placement of 56 put the end byte at 20056, all passed in a
    // single run.
    EXPECT_EQ(cursor(), 5000u * 4 + 56);
}

TEST_F(SetStream, ACursorThatWrapsEndsTheRun) {
    Stream s;
    // One skip per byte: after 0x10000 of them the 16-bit cursor is back at 0 without having met
    // an end byte. The run has to stop there, or it would go round forever.
    for (int i = 0; i < 0x10000; ++i) s.skip();
    load_stream(s, 0x10000 + 64);
    run();
    EXPECT_EQ(cursor(), 0u);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_WRAP), 1u);
    // The nearest edge: an end byte at the last offset ends normally.
    tex_reset_refusals();
    Stream t;
    for (int i = 0; i < 0xFFFF; ++i) t.skip();
    t.end();
    load_stream(t);
    run();
    EXPECT_EQ(cursor(), 0xFFFFu);
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_WRAP), 0u);
}

TEST_F(SetStream, NoElementBlockSkipsThePlacementOnly) {
    const uint32_t o = entry_object(1);
    load_stream(Stream().place(5, 1, 0, 0, 0, true, 3.0f, 3.0f).place(6, 1, 1, 1, 1).end());
    // The heap call number about to be used is the one that fails, so the first placement gets no
    // block and the second one does.
    st().heap.fail_heap = st().heap.heap_calls;
    run();
    EXPECT_EQ(elements(), (std::vector<El>{{6, 1, 1, 1, 1}}));
    EXPECT_EQ(f32(o + TO_SCALE), 3.0f);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_ELEMENT), 1u);
    EXPECT_EQ(running(), 0u);
}

TEST_F(SetStream, AnIndexWithoutEntryPlacesButCannotScale) {
    load_stream(Stream().place(5, 9, 1, 2, 3).place(6, 9, 4, 5, 6, true, 2, 2, true).end());
    run();
    EXPECT_EQ(elements(), (std::vector<El>{{5, 9, 1, 2, 3}, {6, 9, 4, 5, 6}}));
    // The first placement asks for no scale or rotation and is not refused. The second asks for
    // both and still counts as one refusal.
    EXPECT_EQ(tex_refusals(TEX_REFUSE_ENTRY), 1u);
    EXPECT_EQ(f32(entry_object(1) + TO_SCALE), 1.0f);
    EXPECT_EQ(running(), 0u);
}

TEST_F(SetStream, StopClearsTheRunningFlagOnly) {
    psp_write32(kSet + TS_RUNNING, 1);
    psp_write32(kSet + TS_LOOP, 1);
    kit::call(0xBB64, {kSet});
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(u32(kSet + TS_LOOP), 1u);
}

} // namespace
