// The entry-list redraw of twelve rows around the row cursor.
#include "screen3_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

#include <map>

namespace {

using namespace m3;

// Checks the guest routine at 0x56460, which redraws twelve list rows around a cursor and a panel
// for the entry under it. The fixture plants row offsets, synthetic records, row objects and panel
// fields in guest memory and answers the entry lookup itself. Tests then go through redraw, which
// clears the call log first, so expectations see just the calls of the latest redraw and the words
// it left in the screen object.
constexpr int16_t kOffsets[12] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5};

class Screen3Redraw : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_screen();
        // Twelve signed halfwords. Row k shows the cursor plus offset k, so row 6, with offset 0,
        // sits on the cursor itself.
        for (uint32_t k = 0; k < 12; ++k) psp_write16(M3_ROW_OFFSETS + 2 * k, (uint16_t)kOffsets[k]);
        kit::plant_str(M3_NO_ENTRY_TEXT, "none");
        // Position p of a column is entry 30 + p unless the test says otherwise.
        answer(data_tables::ITEM_RECORD, [this](const Call& c) {
            // The map is read at call time, so a test may fill it after SetUp. With no override,
            // position 3 gives entry 33.
            auto it = entries.find((int32_t)c.args[2]);
            return it != entries.end() ? it->second : 30 + c.args[2];
        });
        // Each field has its own base plus the record index: record 30 has name 0x70001E, number
        // 40 and toggled number 80. A recorded value then tells both its field and its record.
        for (uint32_t i = 0; i < 100; ++i) {
            psp_write32(db_record(i) + data_tables::table436_record::NAME, 0x700000 + i);
            psp_write32(db_record(i) + data_tables::table436_record::NUMBER, 10 + i);
            psp_write32(db_record(i) + data_tables::table436_record::NUMBER_TOGGLED, 50 + i);
            psp_write32(db_record(i) + data_tables::table436_record::FORM, 0);
            psp_write32(db_record(i) + data_tables::table436_record::SECOND_TEXT, 0x710000 + i);
        }
        // Thresholds: none (every table entry always open) unless planted.
        for (uint32_t i = 0; i < 24; ++i) psp_write32(M3_THRESHOLD_TABLE + 4 * i, 0x5628C);
        // Rows are 52 bytes apart. Halfword +10 is the row's text item (2 to 13), word +16 the
        // object for the column animation and word +24 the object for the number.
        for (uint32_t k = 0; k < 12; ++k) {
            const uint32_t rk = kScreen + M3S_ROW0 + 52 * k;
            psp_write16(rk + 10, 2 + k);
            psp_write32(rk + 16, 0x0882A000 + k);
            psp_write32(rk + 24, 0x0882B000 + k);
        }
        psp_write16(kScreen + 680, 77);
        psp_write16(kScreen + 686, 0);
        psp_write16(kScreen + 688, 1);
        // The panel's own pair of objects: +692 takes the column animation and +700 the number.
        psp_write32(kScreen + 692, 0x0882C000);
        psp_write32(kScreen + 700, 0x0882D000);
        // Marking elements, of which a redraw restarts one: 39 with the toggle at 0, 37 with
        // toggle 1 and form 1, 38 with toggle 2.
        psp_write16(kScreen + 712, 37);
        psp_write16(kScreen + 714, 38);
        psp_write16(kScreen + 716, 39);
    }
    void redraw(uint32_t column, uint32_t cursor) {
        psp_write16(kScreen + M3S_COLUMN, column);
        // Raised beforehand so that the check after the call proves the redraw cleared it.
        psp_write8(kScreen + M3S_MOVED, 1);
        g_log.clear();
        call(0x56460, {kScreen, cursor});
        EXPECT_EQ(psp_read8(kScreen + M3S_MOVED), 0u);
    }
    std::vector<int32_t> positions() {
        std::vector<int32_t> out;
        for (const Call& c : calls_to(data_tables::ITEM_RECORD)) out.push_back((int32_t)c.args[2]);
        return out;
    }
    // Colour set on page text item `item` (the last one).
    uint32_t colour_of_item(uint32_t item) {
        uint32_t v = 0;
        for (const Call& c : calls_to(ui_screens::SET_ITEM_TINT))
            if (c.args[1] == item) v = c.args[2];
        return v;
    }
    std::map<int32_t, uint32_t> entries;
};

// Column 2 has 11 rows, so cursor 0 with offset -6 wraps to 5, and cursor 10 with offset 5 reaches
// 15 and wraps to 4. A column shorter than twelve shows some positions twice.
TEST_F(Screen3Redraw, TheRowsWrapAtBothEndsOfTheColumn) {
    redraw(2, 0); // column 2: 11 rows
    EXPECT_EQ(positions(), (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5}));
    redraw(2, 10);
    EXPECT_EQ(positions(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4}));
    redraw(7, 0x10003); // column 7: 6 rows; the cursor's high half is not read
    EXPECT_EQ(positions(), (std::vector<int32_t>{3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2}));
    const std::vector<Call> cols = calls_to(data_tables::ITEM_RECORD);
    EXPECT_EQ(cols[0].args[0], data_tables::globals::GAME_DATABASE);
    EXPECT_EQ(cols[0].args[1], 7u);
    // The cursor is offset by the module's table.
    psp_write16(M3_ROW_OFFSETS + 12, 2);
    redraw(0, 0);
    EXPECT_EQ(positions()[6], 2);
}

TEST_F(Screen3Redraw, EachRowShowsItsEntryAndRowSixFillsThePanel) {
    psp_write8(kScreen + M3S_TOGGLE, 0);
    redraw(1, 0); // column 1: 9 rows; row 6 is position 0, entry 30
    const std::vector<Call> texts = calls_to(ui_screens::ITEM_TEXT_BY_KEY);
    // Twelve row names and two panel texts. The panel is drawn straight after row 6, so indexes 7
    // and 8 are the panel's and row 7 continues at 9.
    ASSERT_EQ(texts.size(), 14u);
    EXPECT_EQ(texts[0].args[1], 2u);
    EXPECT_EQ(texts[0].args[2], 7u);
    EXPECT_EQ(texts[0].args[3], 0x700000u + 33); // position 3
    // Row 6 then the panel's name and second text.
    EXPECT_EQ(texts[6].args[3], 0x700000u + 30);
    EXPECT_EQ(texts[7].args[1], 0u);
    EXPECT_EQ(texts[7].args[2], 9u);
    EXPECT_EQ(texts[7].args[3], 0x700000u + 30);
    EXPECT_EQ(texts[8].args[1], 1u);
    EXPECT_EQ(texts[8].args[3], 0x710000u + 30);
    EXPECT_EQ(w(kScreen + 720), db_record(30));
    EXPECT_EQ(h(kScreen + 724), 30u);
    EXPECT_EQ(h(kScreen + 704), 39u); // word +8 minus 1
    EXPECT_EQ(h(kScreen + M3S_ROW0 + 52 * 6 + 28), 39u);
    // Number, then column animations on each row's objects; the panel's too.
    const std::vector<Call> cur = calls_to(ui_layers::FOCUS);
    const std::vector<Call> anim = calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP);
    // Two calls for each of the twelve rows and two for the panel. Rows 0 to 6 take indexes 0 to
    // 13, which puts the panel's pair at 14 and 15.
    ASSERT_EQ(cur.size(), 26u);
    ASSERT_EQ(anim.size(), 26u);
    EXPECT_EQ(cur[0].args[1], 0x0882B000u);
    // Row 0 shows entry 33, whose number is 43; the animation gets it less 1.
    EXPECT_EQ(anim[0].args[1], 42u);
    EXPECT_EQ(anim[0].args[2], 1u);
    EXPECT_EQ(cur[1].args[1], 0x0882A000u);
    EXPECT_EQ(anim[1].args[1], 1u);
    EXPECT_EQ(cur[14].args[1], 0x0882D000u);
    EXPECT_EQ(cur[15].args[1], 0x0882C000u);
    const std::vector<Call> restarts = calls_to(ui_layers::RESTART_ELEMENT);
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_EQ(restarts[0].args[1], 77u);
    EXPECT_EQ(restarts[1].args[1], 39u);
    // With the toggle, the toggled number and the marking element by form.
    psp_write8(kScreen + M3S_TOGGLE, 1);
    psp_write32(db_record(30) + data_tables::table436_record::FORM, 1);
    redraw(1, 0);
    // Record 30's toggled number is 80, stored less 1. Toggle 2 below goes back to the plain
    // number, 40, hence 39.
    EXPECT_EQ(h(kScreen + 704), 79u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[1].args[1], 37u);
    psp_write8(kScreen + M3S_TOGGLE, 2);
    redraw(1, 0);
    EXPECT_EQ(h(kScreen + 704), 39u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[1].args[1], 38u);
}

TEST_F(Screen3Redraw, EntryNinetyFourShowsTheModuleString) {
    // Position 0 appears once among the twelve rows of column 1, so a single row and the panel
    // show entry 94. Its names still go by key; just the panel's second text changes call, leaving
    // 13 of the usual 14.
    entries[0] = 94;
    redraw(1, 0);
    ASSERT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_STRING).size(), 1u);
    const Call s = calls_to(ui_screens::ITEM_TEXT_BY_STRING)[0];
    EXPECT_EQ(s.args[1], 1u);
    EXPECT_EQ(s.args[2], 9u);
    EXPECT_EQ(s.args[3], 0xEB0F0u);
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_KEY).size(), 13u);
}

TEST_F(Screen3Redraw, RowAndPanelColours) {
    constexpr uint32_t kFirst = 0x08A00000;
    psp_write32(kScreen + M3S_SLOT0 + M3P_RECORD, kFirst);
    // `locked` selects the threshold arm, and `pairing` is the word for this entry in the first
    // pick's record. A locked entry gets the same grey even when paired and whatever the toggle,
    // and row and panel colours differ only while the entry is open and undimmed.
    struct Row { uint32_t entry; bool locked; uint32_t stage, toggle, form, pairing; uint32_t row, panel; };
    const Row rows[] = {
        {5, false, 0, 0, 0, 0, 0xFFFF0000u, 0xFFFFDFBAu},
        {5, false, 0, 1, 1, 0, 0xFF0000FFu, 0xFFFFC8F8u},
        {5, false, 1, 0, 0, 0, 0xFF7F7F7Fu, 0xFF7F7F7Fu},
        {5, false, 1, 1, 1, 0, 0x7F00007Fu, 0x7F00007Fu},
        {5, true, 0, 0, 0, 1, 0xFF7F7F7Fu, 0xFF7F7F7Fu},
        {5, true, 0, 1, 1, 1, 0xFF7F7F7Fu, 0xFF7F7F7Fu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.locked << r.stage << r.toggle << r.form);
        entries[0] = r.entry;
        // Ids start at 1, so entry 5 uses word 4 of the table. These two arms answer the same for
        // any count, so no count has to be planted.
        psp_write32(M3_THRESHOLD_TABLE + 4 * (r.entry - 1), r.locked ? 0x56458 : 0x5628C);
        psp_write8(kScreen + M3S_PICK_STAGE, r.stage);
        psp_write8(kScreen + M3S_TOGGLE, r.toggle);
        psp_write32(db_record(r.entry) + data_tables::table436_record::FORM, r.form);
        psp_write32(kFirst + 52 + 4 * r.entry, r.pairing);
        redraw(1, 0);
        EXPECT_EQ(colour_of_item(2 + 6), r.row);
        EXPECT_EQ(colour_of_item(0), r.panel);
    }
}

} // namespace
