// The play set-up scene: object, set-up of the steppers and the eight
// texts, the menu step, the colouring pass, and the record it applies.
#include "hub_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <string>

using namespace hk;

namespace {

// Base of the made-up text object addresses. The lookup answer turns a key into kTexts plus 16
// times its distance from PS_TEXT_KEY0, so the seventh key gives kTexts + 96, and the colouring
// check divides by 16 to get record 6 back.
constexpr uint32_t kTexts = 0x09300000;
// One table of value names per row, 64 bytes an entry, lying back to back. The counts below must
// agree with these addresses: 0xF3670 + 11 * 64 is 0xF3930, where row 1 begins, so a larger count
// would plant over the next row's names.
constexpr uint32_t kTables[4] = {0xF3670, 0xF3930, 0xF39F0, 0xF3AF0};
constexpr uint32_t kCounts[4] = {11, 3, 4, 4};

// Reads 16-bit characters up to the terminating zero. The limit of 256 keeps a string without a
// terminator from running on through guest memory.
std::u16string wstr(uint32_t at) {
    std::u16string s;
    for (uint32_t i = 0; i < 256; ++i) {
        const char16_t c = (char16_t)psp_read16(at + 2 * i);
        if (!c) break;
        s += c;
    }
    return s;
}
// The loop runs one step past the last character to write the terminating zero, which wstr() and
// the guest's formatting depend on.
void plant_wstr(uint32_t at, const std::u16string& s) {
    for (size_t i = 0; i <= s.size(); ++i) kit::plant16(at + 2 * (uint32_t)i, {i < s.size() ? (uint16_t)s[i] : (uint16_t)0});
}

// One recorded PLACE_TEXT call. The record is kept as an index worked out from its address, and
// the text is copied during the call, so a later reuse of the guest buffer cannot change what was
// seen.
struct Placed {
    uint32_t record;
    std::u16string text;
    float x, y;
};

// Drives the scene through its guest entry points while its neighbours are answered by small host
// functions. SetUp() constructs and enters the object. The first update() then sets up the
// steppers and places the texts, moving state 0 to 1, and later ones run the menu or the apply
// step. The step answers divide by counts that only the set-up call supplies, so a test that steps
// a value must call ready() first.
class PlaySetupTest : public HubTest {
protected:
    std::vector<Placed> placed;
    std::map<uint32_t, uint32_t> stepper_count; // by stepper address, from its set-up
    std::vector<uint32_t> ninth;                 // the set-up's argument at sp+0
    // Text records are 76 bytes each: 0 to 3 hold the row labels and 4 to 7 the values of the same
    // rows, so the value of row 2 is record 6.
    uint32_t rec(uint32_t i) { return kScene + PS_TEXTS + 76 * i; }
    uint32_t stepper(uint32_t row) { return kScene + PS_VALUES + 84 * row; }
    void SetUp() override {
        HubTest::SetUp();
        // A recognisable value, expected again in the font field of each placed record.
        psp_write32(shell::globals::BOOT_GROUP, 0x7E57);
        plant_wstr(PS_FMT, u"<%s>");
        for (uint32_t row = 0; row < 4; ++row) {
            plant_wstr(PS_LABELS + 68 * row, std::u16string(u"L") + (char16_t)(u'0' + row));
            // The word after the 64 bytes of label text is the row's starting index: 10 in row 0
            // and 1 elsewhere, so the first texts are "Ak", "Bb", "Cb" and "Db".
            kit::plant32(PS_LABELS + 68 * row + 64, {row == 0 ? 10u : 1u});
            for (uint32_t v = 0; v < kCounts[row]; ++v)
                plant_wstr(kTables[row] + 64 * v, std::u16string(1, (char16_t)(u'A' + row)) + (char16_t)(u'a' + v));
        }
        // This answer ends up in PS_RES and comes back as the first argument when a text is
        // discarded.
        g_v0[ui_dialogs::CACHE_FIND_FONT] = 0x09200000;
        g_fn[ui_dialogs::PLACE_TEXT] = [this](const rk::Call& c) {
            placed.push_back({(c.args[1] - kScene - PS_TEXTS) / 76, wstr(c.args[2]), c.fargs[0], c.fargs[1]});
            return 0u;
        };
        // Key 0 means no text, so it gets a null object rather than an address below kTexts.
        g_fn[ui_dialogs::FIND_TEXT_OBJECT] = [](const rk::Call& c) { return c.args[1] ? kTexts + (c.args[1] - PS_TEXT_KEY0) * 16 : 0u; };
        // The steppers as far as the scene reads them: channel 0's index at
        // +12 and channel 1's at +48, both wrapping.
        g_fn[sys::LIST_CURSOR_SETUP] = [this](const rk::Call& c) {
            // The row cursor moves on channel 1 and the value steppers on channel 0, so their
            // lengths arrive in different arguments. The cursor passes 1, 4, 1, 4 and its 4 is in
            // args[4]; row 0 passes 11, 1, 11, 1 and its 11 is in args[3].
            stepper_count[c.args[0]] = c.args[0] == kScene + PS_CURSOR ? c.args[4] : c.args[3];
            // The args array ends with the eighth argument, so the ninth has to be read from the
            // guest stack during the call.
            ninth.push_back(psp_read32(c.sp));
            return 0u;
        };
        g_fn[sys::LIST_CURSOR_SET] = [](const rk::Call& c) {
            psp_write32(c.args[0] + 12, c.args[2]);
            return 0u;
        };
        auto step = [this](uint32_t at, int d) {
            return [this, at, d](const rk::Call& c) {
                const uint32_t n = stepper_count[c.args[0]];
                // Adding n first keeps a backward step from 0 in range: 0 + 11 - 1 gives 10.
                // Without it the unsigned -1 would leave 3 as the remainder by 11. A count of
                // zero, from a stepper that was never set up, would divide by zero.
                psp_write32(c.args[0] + at, (psp_read32(c.args[0] + at) + n + (uint32_t)d) % n);
                return 0u;
            };
        };
        g_fn[sys::LIST_CURSOR_FORWARD0] = step(12, 1);
        g_fn[sys::LIST_CURSOR_BACK0] = step(12, -1);
        g_fn[sys::LIST_CURSOR_FORWARD1] = step(48, 1);
        g_fn[sys::LIST_CURSOR_BACK1] = step(48, -1);
        // The fill pattern makes a field that the constructor leaves alone stand out from one it
        // sets to zero.
        kit::fill(kScene, PS_SIZE, 0xA5);
        rk::call(0x20FA4, {kScene});
        // The answers above write channel 0's index but never set a start for channel 1, so
        // without this the row cursor would begin at the fill pattern. It has to come after the
        // constructor and before the first update.
        kit::fill(kScene + PS_CURSOR, 5 * 84, 0);
        rk::call(0x210D4, {kScene});
        rk::g_log.clear();
    }
    void update() { rk::call(0x219C0, {kScene}); }
    void ready() { // set-up done, in the menu
        update();
        rk::g_log.clear();
        placed.clear();
    }
};

TEST_F(PlaySetupTest, ObjectBuildsItsMembers) {
    kit::fill(kScene, PS_SIZE, 0xA5);
    EXPECT_EQ(rk::call(0x20FA4, {kScene}), kScene);
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6E78u);
    std::vector<uint32_t> built;
    for (const rk::Call& c : rk::calls_to(sys::LIST_CURSOR_CTOR)) built.push_back(c.args[0] - kScene);
    EXPECT_EQ(built, (std::vector<uint32_t>{44, 128, 212, 296, 380}));
    // The last record is checked because it shows that the constructor's loop reached all eight.
    // Entering the scene then clears the whole block, 8 * 76 = 608 bytes, including these two
    // values.
    EXPECT_EQ(psp_read32(rec(7) + 72), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read_f32(rec(7) + 40), 1.0f);
    rk::call(0x210D4, {kScene});
    EXPECT_EQ(kit::bytes(kScene + PS_TEXTS, 608), std::vector<uint8_t>(608, 0));
    EXPECT_EQ(state(), 0u);
    rk::g_log.clear();
    // The second argument is a set of flags. With 2 the members are destroyed in reverse order of
    // construction and the memory is kept; with bit 0 set the object is also freed. A null object
    // is accepted and frees nothing, so the delete count stays at 1.
    rk::call(0x21048, {kScene, 2});
    std::vector<std::pair<uint32_t, uint32_t>> gone;
    for (const rk::Call& c : rk::calls_to(sys::LIST_CURSOR_DTOR)) gone.push_back({c.args[0] - kScene, c.args[1]});
    EXPECT_EQ(gone, (std::vector<std::pair<uint32_t, uint32_t>>{{380, 2}, {296, 2}, {212, 2}, {128, 2}, {44, 2}}));
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF7540u);
    EXPECT_EQ(count(sys::HEAP_DELETE), 0u);
    rk::call(0x21048, {kScene, 1});
    EXPECT_EQ(last(sys::HEAP_DELETE).args[1], kScene);
    rk::call(0x21048, {0, 1});
    EXPECT_EQ(count(sys::HEAP_DELETE), 1u);
}

TEST_F(PlaySetupTest, SetUpPlacesEightTexts) {
    update();
    EXPECT_EQ(state(), 1u);
    const auto setups = rk::calls_to(sys::LIST_CURSOR_SETUP);
    ASSERT_EQ(setups.size(), 5u);
    EXPECT_EQ(setups[0].args[0], kScene + PS_CURSOR);
    EXPECT_EQ((std::vector<uint32_t>(setups[0].args.begin() + 1, setups[0].args.end())),
              (std::vector<uint32_t>{1, 4, 1, 4, 0, 0, 0}));
    // Only the cursor's set-up passes 1 on the stack; the four value steppers pass 0.
    EXPECT_EQ(ninth, (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    for (uint32_t row = 0; row < 4; ++row) {
        const rk::Call& c = setups[1 + row];
        const uint32_t n = kCounts[row];
        EXPECT_EQ(c.args[0], stepper(row));
        EXPECT_EQ((std::vector<uint32_t>(c.args.begin() + 1, c.args.end())),
                  (std::vector<uint32_t>{n, 1, n, 1, 0, 0, 1})) << row;
    }
    const auto sets = rk::calls_to(sys::LIST_CURSOR_SET);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].args[1], 0u);
    EXPECT_EQ(sets[0].args[2], 10u);
    EXPECT_EQ(sets[3].args[2], 1u);
    ASSERT_EQ(placed.size(), 8u);
    // Labels and values are placed in turn, row by row. The low two bits of a record give its row,
    // so record 6 is in row 2 at y = 12 * 2 + 6 = 30, and records from 4 up use the right-hand
    // column at x = 150.
    const uint32_t order_records[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    const char16_t* texts[8] = {u"L0", u"<Ak>", u"L1", u"<Bb>", u"L2", u"<Cb>", u"L3", u"<Db>"};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(placed[i].record, order_records[i]);
        EXPECT_EQ(placed[i].text, texts[i]);
        EXPECT_EQ(placed[i].x, order_records[i] < 4 ? 6.0f : 150.0f);
        EXPECT_EQ(placed[i].y, 12.0f * (float)(order_records[i] & 3) + 6.0f);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(psp_read32(rec(i) + ui_dialogs::text_placement::OBJECT), 0x34F38DAEu + i);
        EXPECT_EQ(psp_read32(rec(i) + ui_dialogs::text_placement::FONT), 0x7E57u);
        EXPECT_EQ(psp_read_f32(rec(i) + ui_dialogs::text_placement::SCALE), 0.8f);
        EXPECT_EQ(psp_read_f32(rec(i) + ui_dialogs::text_placement::SCALE_Y), 0.8f);
        EXPECT_EQ(psp_read32(rec(i) + ui_dialogs::text_placement::COLOUR), 0xFFFFFFFFu);
    }
    EXPECT_EQ(psp_read32(kScene + PS_RES), 0x09200000u);
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 0u); // the value texts had no key yet
}

// The rows hold several buttons at once to fix the order of the checks: down beats right, up beats
// left, left beats right, and a direction beats circle. Directions are taken from the repeat word
// and circle from the pressed word. Cross does nothing.
TEST_F(PlaySetupTest, MenuStep) {
    struct Row {
        const char* what;
        uint32_t repeat, pressed;
        uint32_t cursor, cursor_after;
        uint32_t call;
        uint32_t next;
    };
    const Row rows[] = {
        {"down", BTN_DOWN | BTN_RIGHT, BTN_CIRCLE, 3, 0, sys::LIST_CURSOR_FORWARD1, 1},
        {"up", BTN_UP | BTN_LEFT, 0, 0, 3, sys::LIST_CURSOR_BACK1, 1},
        {"left", BTN_LEFT | BTN_RIGHT, BTN_CIRCLE, 2, 2, sys::LIST_CURSOR_BACK0, 1},
        {"right", BTN_RIGHT, 0, 1, 1, sys::LIST_CURSOR_FORWARD0, 1},
        {"circle", BTN_SELECT, BTN_CIRCLE, 1, 1, 0, 2},
        {"nothing", 0, BTN_CROSS, 1, 1, 0, 1},
    };
    ready();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The circle row leaves the scene in state 2, so the menu state is restored before each
        // row.
        set_state(1);
        psp_write32(kScene + PS_CURSOR_INDEX, row.cursor);
        psp_write32(sys::globals::PAD_REPEAT, row.repeat);
        psp_write32(sys::globals::PAD_PRESSED, row.pressed);
        rk::g_log.clear();
        placed.clear();
        update();
        EXPECT_EQ(psp_read32(kScene + PS_CURSOR_INDEX), row.cursor_after);
        EXPECT_EQ(state(), row.next);
        std::vector<uint32_t> steps;
        for (uint32_t a : order())
            if (a >= sys::LIST_CURSOR_BACK1 && a <= sys::LIST_CURSOR_FORWARD0) steps.push_back(a);
        EXPECT_EQ(steps, row.call ? std::vector<uint32_t>{row.call} : std::vector<uint32_t>{});
        if (row.call == sys::LIST_CURSOR_BACK0 || row.call == sys::LIST_CURSOR_FORWARD0) {
            EXPECT_EQ(last(row.call).args[0], stepper(row.cursor));
            // The keys of the value texts start four after the first label's, so with the cursor
            // on row 2 the key is 0x34F38DB4 and the record placed again is 6. The label is left
            // alone.
            EXPECT_EQ(last(ui_dialogs::DISCARD_TEXT_OBJECT).args[1], 0x34F38DB2u + row.cursor);
            EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 1u);
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_EQ(placed[0].record, 4 + row.cursor);
        } else {
            EXPECT_TRUE(placed.empty());
        }
        // The colouring pass: label then value, rows in order.
        std::vector<std::pair<uint32_t, uint32_t>> coloured;
        for (const rk::Call& c : rk::calls_to(ui_text::SET_COLOUR)) coloured.push_back({(c.args[0] - kTexts) / 16, c.args[1]});
        ASSERT_EQ(coloured.size(), 8u);
        for (uint32_t i = 0; i < 8; ++i) {
            // Even calls are labels and odd ones values: call 5 is row 2, record 6. The highlight
            // is expected on the row where the cursor ends, so colouring must follow the move in
            // the same frame. It also runs in the frame that leaves the menu.
            const uint32_t r = i / 2, record = (i & 1) ? r + 4 : r;
            EXPECT_EQ(coloured[i].first, record);
            EXPECT_EQ(coloured[i].second, r == row.cursor_after ? 0xFFFFFF33u : 0xFF999999u);
        }
        EXPECT_EQ(count(ui_text::APPLY), 8u);
    }
}

TEST_F(PlaySetupTest, ValuesWrapAndTheirTextsFollow) {
    ready();
    psp_write32(sys::globals::PAD_PRESSED, 0);
    psp_write32(sys::globals::PAD_REPEAT, BTN_RIGHT);
    update(); // row 0: 10 -> 0
    EXPECT_EQ(psp_read32(stepper(0) + 12), 0u);
    EXPECT_EQ(placed.back().text, u"<Aa>");
    psp_write32(sys::globals::PAD_REPEAT, BTN_LEFT);
    update();
    EXPECT_EQ(placed.back().text, u"<Ak>"); // the entry at 0xF3670 + 640
    // Row 2 still holds its starting index 1 and left is still down, so the next frame takes it to
    // 0.
    psp_write32(kScene + PS_CURSOR_INDEX, 2);
    rk::g_log.clear();
    update();
    EXPECT_EQ(psp_read32(stepper(2) + 12), 0u);
    EXPECT_EQ(placed.back().text, u"<Ca>");
    EXPECT_EQ(placed.back().y, 30.0f);
    // The functions passed to order() are left out of its result, here those of the colouring
    // pass. What remains shows the sequence: step the value, discard the old text, place the new
    // one.
    EXPECT_EQ(order({ui_dialogs::FIND_TEXT_OBJECT, ui_text::SET_COLOUR, ui_text::APPLY}),
              (std::vector<uint32_t>{sys::LIST_CURSOR_BACK0, ui_dialogs::DISCARD_TEXT_OBJECT, ui_dialogs::PLACE_TEXT}));
    EXPECT_EQ(last(ui_dialogs::DISCARD_TEXT_OBJECT).args[1], 0x34F38DB4u);
    EXPECT_EQ(last(ui_dialogs::DISCARD_TEXT_OBJECT).args[0], 0x09200000u);
}

TEST_F(PlaySetupTest, ApplyWritesTheRecordAndRequestsThePlay) {
    ready();
    kit::plant32(stepper(0) + 12, {4});
    kit::plant32(stepper(1) + 12, {2});
    kit::plant32(stepper(2) + 12, {3});
    kit::plant32(stepper(3) + 12, {0});
    // Each target is filled with 0xEE so that bytes the scene does not write can be told from
    // bytes it sets to zero.
    kit::fill(data_progress::globals::PROGRESS_MODEL, 80, 0xEE);
    kit::fill(data_progress::globals::PLAY_RECORD, data_progress::play_setup_record::SIZE, 0xEE);
    kit::fill(data_progress::globals::EARLIER_ITEMS, 8, 0xEE);
    set_state(2);
    update();
    std::vector<uint8_t> pm(80, 0xEE);
    pm[36] = 1;
    // Builds the expected bytes in the guest's little-endian order: 2 at offset 48 becomes 2, 0,
    // 0, 0.
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
    };
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        v[at] = (uint8_t)x;
        v[at + 1] = (uint8_t)(x >> 8);
    };
    put32(pm, 44, 1);
    put32(pm, 48, 2);
    put16(pm, 56, 2);
    put16(pm, 58, 94);
    put16(pm, 60, 2);
    put16(pm, 62, 94);
    // Row 0 was planted with index 4 and is expected as 5, while the other rows appear unchanged
    // as 2, 3 and 0 in the three bytes that follow.
    put16(pm, 64, 5);
    pm[66] = 2;
    pm[67] = 3;
    pm[68] = 0;
    EXPECT_EQ(kit::bytes(data_progress::globals::PROGRESS_MODEL, 80), pm);
    // Starts from zero rather than 0xEE, because the scene must clear the whole play record before
    // filling it. In this scope the name hides the fixture's rec() helper.
    std::vector<uint8_t> rec(data_progress::play_setup_record::SIZE, 0);
    put32(rec, 4, 2);
    const uint32_t ids[4] = {101, 102, 4, 5}, kinds[4] = {1, 2, 3, 1};
    for (uint32_t p = 0; p < 4; ++p) {
        put16(rec, 40 + 2 * p, ids[p]);
        // The per-player blocks are 632 bytes apart, so player 3's kind is at 216 + 3 * 632 =
        // 2112.
        put32(rec, 216 + 632 * p, kinds[p]);
    }
    EXPECT_EQ(kit::bytes(data_progress::globals::PLAY_RECORD, data_progress::play_setup_record::SIZE), rec);
    // Three half-words are written; the last two bytes must keep the fill.
    EXPECT_EQ(kit::bytes(data_progress::globals::EARLIER_ITEMS, 8),
              (std::vector<uint8_t>{64, 0, 42, 0, 60, 0, 0xEE, 0xEE}));
    std::vector<std::pair<uint32_t, uint32_t>> fills;
    for (const rk::Call& c : rk::calls_to(data_tables::SET_PLAYER_KEYS)) {
        EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
        fills.push_back({c.args[1], c.args[2]});
    }
    EXPECT_EQ(fills, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 101}, {1, 102}, {2, 4}, {3, 5}}));
    EXPECT_EQ(order({data_tables::SET_PLAYER_KEYS}), std::vector<uint32_t>{shell::REQUEST_SCENE});
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[1], 2u);
    EXPECT_EQ(state(), 2u);
    // The state stays at 2, so every further frame asks for the scene again.
    update();
    EXPECT_EQ(count(shell::REQUEST_SCENE), 2u);
    for (uint32_t s : {3u, 0xFFFFFFFFu}) {
        rk::g_log.clear();
        set_state(s);
        update();
        EXPECT_TRUE(order().empty()) << s;
    }
}

TEST_F(PlaySetupTest, TextsComeAndGoByKey) {
    rk::call(0x21174, {kScene}); // after enter: no resource, no keys
    psp_write32(kScene + PS_RES, 0x09200000);
    rk::call(0x21174, {kScene});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 0u);
    rk::call(0x21190, {kScene, 0x108, 0}); // index 8 by its low byte: ignored
    EXPECT_TRUE(placed.empty());
    ready();
    // All eight are discarded in record order and their keys set to 0. The zero keys make the
    // second call do nothing, so the count stays at 8.
    rk::call(0x21174, {kScene});
    ASSERT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 8u);
    EXPECT_EQ(rk::calls_to(ui_dialogs::DISCARD_TEXT_OBJECT)[7].args[1], 0x34F38DB5u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_read32(rec(i) + ui_dialogs::text_placement::OBJECT), 0u);
    rk::call(0x21174, {kScene});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 8u);
}

TEST_F(PlaySetupTest, DeletingPastTheEightRecordsIsRefused) {
    // The resource and a non-zero key are both supplied, so that the refusal can only come from
    // the index. The planted key must survive, and the guard count must rise once for index 8 and
    // not for 7.
    psp_write32(kScene + PS_RES, 0x09200000);
    psp_write32(rec(8) + ui_dialogs::text_placement::OBJECT, 0x1234); // past the object's end
    rk::call(0x21234, {kScene, 8});
    EXPECT_EQ(psp_read32(rec(8) + ui_dialogs::text_placement::OBJECT), 0x1234u);
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 0u);
    EXPECT_EQ(hub_guard_count(HUB_GUARD_TEXT_INDEX), 1u);
    // The last record is still deleted.
    psp_write32(rec(7) + ui_dialogs::text_placement::OBJECT, 0x34F38DB5);
    rk::call(0x21234, {kScene, 7});
    EXPECT_EQ(psp_read32(rec(7) + ui_dialogs::text_placement::OBJECT), 0u);
    EXPECT_EQ(last(ui_dialogs::DISCARD_TEXT_OBJECT).args[1], 0x34F38DB5u);
    EXPECT_EQ(hub_guard_count(HUB_GUARD_TEXT_INDEX), 1u);
}

} // namespace
