// Reveal and paging, frame by frame: the per-frame update with its reveal
// steps, advance requests and page turns, and the steering operations.
#include "text_kit.h"

namespace {

using namespace text_kit;

void update() { kit::call(0x8D1C, {kText}); }
uint32_t visible() {
    uint32_t n = 0;
    for (uint32_t e : elements()) n += (u32(e + TXE_FLAGS) & TXE_VISIBLE) ? 1 : 0;
    return n;
}
bool sprite_shown() { return (u32(sprite(0)) & gfx_texture::sprite::FLAG_VISIBLE) != 0; }
uint32_t revealing() { return kit::call(0x8F94, {kText}); }
uint32_t last_page() { return kit::call(0x8FEC, {kText}); }

// The message windows' reveal: speed 2, ten elements.
TEST_F(TextTest, RevealFrameByFrameEndsInUpdateTwentyOne) {
    const std::u16string text = u"abcdefghij";
    compose(&text);
    kit::call(0x8EEC, {kText, 2});
    EXPECT_EQ(visible(), 0u);
    EXPECT_EQ(flags() & (0x1u | 0x4u), 0u);
    EXPECT_EQ(psp_read16(kText + TXO_SPEED), 2u);
    kit::call(0x8F70, {kText});
    EXPECT_EQ(revealing(), 0u);
    for (uint32_t k = 1; k <= 22; ++k) {
        SCOPED_TRACE(k);
        update();
        // Element i appears in update 2i + 1.
        EXPECT_EQ(visible(), std::min<uint32_t>(10, (k + 1) / 2));
        EXPECT_EQ(sprite_shown(), true);
        const bool ended = k >= 21;
        EXPECT_EQ((flags() & 0x4u) != 0, !ended);
        EXPECT_EQ(psp_read16(kText + TXO_COUNTER), ended ? 0u : k);
        EXPECT_EQ(revealing(), ended ? 0u : 1u);
    }
}

TEST_F(TextTest, AdvanceFinishesTheRevealThenTurnsThePage) {
    const std::u16string text = u"abcd<PS>ef";
    compose(&text);
    kit::call(0x8EEC, {kText, 3});
    kit::call(0x8F70, {kText});
    update();
    EXPECT_EQ(visible(), 1u);
    EXPECT_EQ(last_page(), 0u);
    kit::call(0x8FC8, {kText});
    update();
    EXPECT_EQ(visible(), 4u);
    EXPECT_EQ(psp_read16(kText + TXO_COUNTER), 0u);
    EXPECT_EQ(flags(), 0x1u);
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 0u);
    // The second request turns the page and restarts the reveal, hidden.
    kit::call(0x8FC8, {kText});
    update();
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 1u);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(visible(), 0u);
    EXPECT_FALSE((u32(sprite(1)) & gfx_texture::sprite::FLAG_VISIBLE) != 0);
    EXPECT_EQ(flags(), 0x1u | 0x4u);
    EXPECT_EQ(last_page(), 1u);
    for (int k = 0; k < 4; ++k) update();
    EXPECT_EQ(visible(), 2u);
    EXPECT_EQ(flags(), 0x1u | 0x4u);
    update();
    update();
    EXPECT_EQ(flags(), 0x1u | 0x4u);
    update(); // update 3 x 2 + 1 ends it
    EXPECT_EQ(flags(), 0x1u);
    // On the last page a request is only consumed.
    kit::call(0x8FC8, {kText});
    update();
    EXPECT_EQ(flags(), 0x1u);
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 1u);
}

TEST_F(TextTest, ImmediateTextsTurnPagesAtOnce) {
    const std::u16string text = u"ab<PS>c<PS>d";
    compose(&text);
    // A speed whose low 16 bits are 0 is speed 0.
    kit::call(0x8EEC, {kText, 0x10000});
    EXPECT_EQ(flags(), 0x1u);
    EXPECT_EQ(visible(), 2u);
    update();
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 0u);
    kit::call(0x8FC8, {kText});
    update();
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 1u);
    EXPECT_EQ(visible(), 1u);
    EXPECT_EQ(flags(), 0x1u);
    // The revealing bit has no effect at speed 0.
    kit::call(0x8F70, {kText});
    kit::call(0x8FC8, {kText});
    update();
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 2u);
    EXPECT_EQ(visible(), 1u);
}

TEST_F(TextTest, RequestsWaitWhileDisabledAndSinglePagesConsumeThem) {
    const std::u16string text = u"ab";
    compose(&text);
    kit::call(0x8FC8, {kText});
    update();
    EXPECT_EQ(flags(), 0x2u);
    kit::call(0x8EEC, {kText, 0});
    update();
    EXPECT_EQ(flags(), 0x1u);
    EXPECT_EQ(count(), 2u);
}

TEST_F(TextTest, HideMarkerHoldsForOneUpdate) {
    const std::u16string text = u"abc";
    compose(&text);
    kit::call(0x8EEC, {kText, 0});
    kit::call(0x8FA0, {kText});
    EXPECT_EQ(visible(), 0u);
    EXPECT_EQ(u32(kText + TXO_HIDE), 1u);
    kit::call(0x7FB4, {kText, 1}); // something shows them meanwhile ...
    kit::plant32(kText + TXO_HIDE, {1});
    update();                      // ... the update hides them again
    EXPECT_EQ(visible(), 0u);
    EXPECT_FALSE(sprite_shown());
    EXPECT_EQ(u32(kText + TXO_HIDE), 0u);
    // Unless its reveal step shows them.
    kit::call(0x8EEC, {kText, 1});
    kit::call(0x8F70, {kText});
    kit::call(0x8FA0, {kText});
    update();
    EXPECT_EQ(visible(), 1u);
}

TEST_F(TextTest, RevealEdgeCases) {
    // No elements: the reveal ends in the first update.
    const std::u16string none = u"";
    compose(&none);
    kit::call(0x8EEC, {kText, 2});
    kit::call(0x8F70, {kText});
    update();
    EXPECT_EQ(flags(), 0x1u);
    // A new speed mid-reveal hides all but keeps the counter.
    const std::u16string text = u"abcd";
    compose(&text);
    kit::call(0x8EEC, {kText, 1});
    kit::call(0x8F70, {kText});
    update();
    update();
    update();
    EXPECT_EQ(visible(), 3u);
    kit::call(0x8EEC, {kText, 1});
    EXPECT_EQ(visible(), 0u);
    EXPECT_EQ(psp_read16(kText + TXO_COUNTER), 3u);
    kit::call(0x8F70, {kText});
    update();
    EXPECT_EQ(visible(), 4u);
    // A negative speed is stored as its 16 bits and read unsigned.
    kit::call(0x8EEC, {kText, 0xFFFF});
    EXPECT_EQ(psp_read16(kText + TXO_SPEED), 0xFFFFu);
    EXPECT_EQ(flags() & 0x1u, 0u);
}

TEST_F(TextTest, RevealWalkStopsAtTheEndOfAShortList) {
    const std::u16string text = u"ab";
    compose(&text);
    kit::call(0x8EEC, {kText, 1});
    kit::call(0x8F70, {kText});
    kit::plant32(kText + TXO_COUNT, {5});
    for (int k = 0; k < 3; ++k) update();
    EXPECT_EQ(visible(), 2u);
    EXPECT_EQ(txt_refusals(TXT_REFUSE_SHORT_LIST), 3u); // one per update
    // With the count right, the walk stops at the count.
    kit::plant32(kText + TXO_COUNT, {2});
    update();
    EXPECT_EQ(txt_refusals(TXT_REFUSE_SHORT_LIST), 3u);
}

} // namespace
