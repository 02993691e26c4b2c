// The link set-up scene: object, rows, the host-or-join menu, host wait,
// the host list with its cursor and join, the handshake and the roster.
#include "hub_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <string>

using namespace hk;

namespace {

// Base of the made-up text objects. The FIND_TEXT_OBJECT fake returns this base plus 16 bytes per
// row, taking the row from the key's distance to LS_TEXT_KEY0, so row 3 gives 0x09100030 and
// colours() can turn an address back into its row.
constexpr uint32_t kTextObjects = 0x09100000;

// Reads 16-bit units from guest memory up to the first zero. The limit ends the loop when a test
// plants text that has no end.
std::u16string wstr(uint32_t at, size_t limit = 512) {
    std::u16string s;
    for (size_t i = 0; i < limit; ++i) {
        const char16_t c = (char16_t)psp_read16(at + 2 * (uint32_t)i);
        if (!c) break;
        s += c;
    }
    return s;
}
void plant_wstr(uint32_t at, const std::u16string& s) {
    // The loop runs one step past the text, with i equal to s.size(), to write the closing zero.
    // Without it wstr and the scene would read on into whatever lies behind.
    for (size_t i = 0; i <= s.size(); ++i) kit::plant16(at + 2 * (uint32_t)i, {i < s.size() ? (uint16_t)s[i] : (uint16_t)0});
}

// One PLACE_TEXT call. The text is copied out of guest memory at the moment of the call, so later
// writes to the same buffer cannot change what a test compares.
struct Placed {
    uint32_t desc;
    std::u16string text;
};

// Each case starts from a scene that has been constructed and entered, with an empty call log.
// Cases then pick a state with set_state, plant the link word, the pad words and the host records,
// and run one frame with update(). Text placements and peer states are kept here because the fakes
// have to remember them between calls.
class LinkTest : public HubTest {
protected:
    std::vector<Placed> placed;
    // Read through operator[], so a slot that no test planted answers 0. SET_PEER writes into the
    // same map, which lets the scene's own change show up in a later PEER_STATE answer.
    std::map<uint32_t, uint32_t> peer; // peer slot states
    void SetUp() override {
        HubTest::SetUp();
        // The update's jump table has to be planted before the first update() call. It holds six
        // targets, as many as the states 0 to 5 that the cases below see acting.
        plant_jumps(LS_JUMPS, {0x1E8E8, 0x1E90C, 0x1E98C, 0x1E99C, 0x1E9AC, 0x1E9BC});
        psp_write32(shell::globals::BOOT_GROUP, 0x7E57);
        g_v0[ui_dialogs::CACHE_FIND_FONT] = 0x09200000;
        g_fn[ui_dialogs::FIND_TEXT_OBJECT] = [](const rk::Call& c) { return kTextObjects + (c.args[1] - LS_TEXT_KEY0) * 16; };
        g_fn[ui_dialogs::PLACE_TEXT] = [this](const rk::Call& c) {
            placed.push_back({c.args[1], wstr(c.args[2])});
            return 0u;
        };
        g_fn[multiplayer_adhoc::PEER_STATE] = [this](const rk::Call& c) { return peer[c.args[1]]; };
        g_fn[multiplayer_adhoc::SET_PEER] = [this](const rk::Call& c) {
            peer[c.args[1]] = c.args[2];
            return 0u;
        };
        // The marker goes in before the constructor, so a field that neither the constructor nor
        // the enter writes still reads 0xA5A5A5A5 instead of a zero that looks deliberate.
        kit::fill(kScene, LS_SIZE, 0xA5);
        rk::call(0x1DEC0, {kScene});
        rk::call(0x1DF80, {kScene});
        // Drops the calls made by the constructor and the enter. Otherwise counts and "last call"
        // checks would include them.
        rk::g_log.clear();
    }
    void update() { rk::call(0x1E8AC, {kScene}); }
    // The colour each row's text got in this case, by row; -1 = none.
    std::map<uint32_t, uint32_t> colours() {
        // Dividing by 16 undoes the spacing of the FIND_TEXT_OBJECT fake. A second colour for the
        // same row replaces the first, and a row that was never coloured has no entry, so the
        // tests check the map's size before they use at().
        std::map<uint32_t, uint32_t> out;
        for (const rk::Call& c : rk::calls_to(ui_text::SET_COLOUR)) out[(c.args[0] - kTextObjects) / 16] = c.args[1];
        return out;
    }
    // Row descriptors lie 76 bytes apart inside the scene, so desc(15) is the last of the sixteen.
    uint32_t desc(uint32_t row) { return kScene + LS_ROWS + 76 * row; }
};

TEST_F(LinkTest, ConstructorBuildsRowsAndEnterClearsThemAndTheRoster) {
    // SetUp has already built this scene, so the marker is laid down again to show what the
    // constructor alone writes. The roster gets a different marker because it lies outside the
    // scene and the enter has to clear it too.
    kit::fill(kScene, LS_SIZE, 0xA5);
    kit::fill(ROSTER, ROSTER_SIZE, 0x77);
    EXPECT_EQ(rk::call(0x1DEC0, {kScene}), kScene);
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6D38u);
    EXPECT_EQ(psp_read32(desc(15) + 72), 0xFFFFFFFFu); // the element constructor ran on all sixteen
    EXPECT_EQ(psp_read_f32(desc(15) + 24), 1.0f);
    // The constructor leaves this word alone. It gets its value later, when the menu build stores
    // the result of CACHE_FIND_FONT.
    EXPECT_EQ(psp_read32(kScene + LS_RES), 0xA5A5A5A5u);
    rk::call(0x1DF80, {kScene});
    EXPECT_EQ(kit::bytes(kScene + LS_ROWS, 16 * 76), std::vector<uint8_t>(16 * 76, 0));
    EXPECT_EQ(kit::bytes(ROSTER, ROSTER_SIZE), std::vector<uint8_t>(ROSTER_SIZE, 0));
    EXPECT_EQ(state(), 0u);
}

// The second argument is a set of flags. With 0 the object is only torn down and its table word
// changes from 0xF6D38 to 0xF7540; with 3, bit 0 is set and the block is freed as well. A null
// object is not freed even with bit 0 set, so the count stays at 1.
TEST_F(LinkTest, DestructorFreesOnlyWithBitZero) {
    rk::call(0x1DF44, {kScene, 0});
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF7540u);
    EXPECT_EQ(count(sys::HEAP_DELETE), 0u);
    rk::call(0x1DF44, {kScene, 3});
    EXPECT_EQ(last(sys::HEAP_DELETE).args[1], kScene);
    rk::call(0x1DF44, {0, 3});
    EXPECT_EQ(count(sys::HEAP_DELETE), 1u);
}

TEST_F(LinkTest, StartUpThenMenuBuildPlacesTwoRows) {
    plant_wstr(LS_MENU_TEXT0, u"HOST");
    plant_wstr(LS_MENU_TEXT1, u"JOIN");
    // The first frame starts the network and moves from state 0 to 1. Rows are placed only by the
    // second frame, which ends in state 2.
    update();
    EXPECT_EQ(last(multiplayer_adhoc::NET_START).args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(state(), 1u);
    update();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].text, u"HOST");
    EXPECT_EQ(placed[1].text, u"JOIN");
    EXPECT_EQ(placed[1].desc, desc(1));
    EXPECT_EQ(last(ui_dialogs::PLACE_TEXT).args[0], ui_dialogs::globals::RESOURCE_CACHE);
    EXPECT_EQ(psp_read32(desc(1) + ui_dialogs::text_placement::FONT), 0x7E57u);
    EXPECT_EQ(psp_read32(desc(1) + ui_dialogs::text_placement::OBJECT), 0xA89C35EBu + 1);
    EXPECT_EQ(psp_read_f32(desc(1) + ui_dialogs::text_placement::POSITION), 6.0f);
    // Rows stand 12 apart starting from 6: row 1 gives 6 + 12 = 18, and row 15, checked in the
    // next case, gives 6 + 180 = 186.
    EXPECT_EQ(psp_read_f32(desc(1) + ui_dialogs::text_placement::POSITION_Y), 18.0f);
    EXPECT_EQ(psp_read_f32(desc(1) + ui_dialogs::text_placement::SCALE), 0.8f);
    EXPECT_EQ(psp_read_f32(desc(1) + ui_dialogs::text_placement::SCALE_Y), 0.8f);
    EXPECT_EQ(psp_read32(desc(1) + ui_dialogs::text_placement::COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read_f32(desc(1) + 24), 0.0f); // the enter's zero, not the constructor's 1.0
    EXPECT_EQ(last(ui_dialogs::CACHE_FIND_FONT).args[1], 0x7E57u);
    EXPECT_EQ(psp_read32(kScene + LS_RES), 0x09200000u);
    EXPECT_EQ(state(), 2u);
}

TEST_F(LinkTest, RowBuilderIgnoresRowsPastFifteenAndTakesTheLowByte) {
    rk::call(0x1E054, {kScene, 16, 0});
    // Only the low byte of the row number counts. 0x310 becomes 0x10, which is 16 and past the
    // end, while 0x10F becomes 15 and is built with the key 0xA89C35EB + 15 = 0xA89C35FA.
    rk::call(0x1E054, {kScene, 0x310, 0});
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT), 0u);
    rk::call(0x1E054, {kScene, 0x10F, 0});
    EXPECT_EQ(psp_read32(desc(15) + ui_dialogs::text_placement::OBJECT), 0xA89C35FAu);
    EXPECT_EQ(psp_read_f32(desc(15) + ui_dialogs::text_placement::POSITION_Y), 186.0f);
}

TEST_F(LinkTest, HostOrJoinMenu) {
    struct Row {
        uint8_t choice;
        uint32_t repeat, pressed;
        uint8_t choice_after;
        uint32_t call; // the link call made, 0 = none
        uint32_t state_after;
        bool coloured;
    };
    // Up and down both wrap between the two rows, and with both held the choice moves once. A move
    // uses up the frame, so circle pressed with it starts nothing. Any choice other than 0 acts as
    // join, as 5 shows, and down brings 7 back to 0. Circle is looked at before cross. Leaving
    // with cross keeps state 2 and still colours the rows, whereas starting a link skips the
    // colouring.
    const Row rows[] = {
        {0, BTN_UP, 0, 1, 0, 2, true},
        {1, BTN_DOWN, 0, 0, 0, 2, true},
        {0, BTN_UP | BTN_DOWN, 0, 1, 0, 2, true},
        {7, BTN_DOWN, 0, 0, 0, 2, true},
        {0, BTN_UP, BTN_CIRCLE, 1, 0, 2, true},
        {0, 0, BTN_CIRCLE, 0, multiplayer_adhoc::START_AS_HOST, 3, false},
        {1, 0, BTN_CIRCLE, 1, multiplayer_adhoc::START_AS_GUEST, 4, false},
        {5, 0, BTN_CIRCLE, 5, multiplayer_adhoc::START_AS_GUEST, 4, false},
        {1, 0, BTN_CIRCLE | BTN_CROSS, 1, multiplayer_adhoc::START_AS_GUEST, 4, false},
        {0, 0, BTN_CROSS, 0, multiplayer_adhoc::NET_SHUTDOWN, 2, true},
        {1, BTN_LEFT, BTN_SQUARE, 1, 0, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "choice " << (int)row.choice << " repeat " << row.repeat << " pressed "
                                          << row.pressed);
        // The scene, the choice byte and the pad words carry over from one table row to the next,
        // so each of them is planted again. The font handle is planted as well because these rows
        // never run the menu build that would store it.
        set_state(2);
        psp_write32(kScene + LS_RES, 0x09200000);
        psp_write8(LS_CHOICE, row.choice);
        psp_write32(sys::globals::PAD_REPEAT, row.repeat);
        psp_write32(sys::globals::PAD_PRESSED, row.pressed);
        rk::g_log.clear();
        update();
        EXPECT_EQ(psp_read8(LS_CHOICE), row.choice_after);
        EXPECT_EQ(state(), row.state_after);
        // The text and step calls are filtered out, so the list holds just the link calls and the
        // scene request, in the order they were made. Cross must shut the network down before it
        // asks for scene 23.
        const std::vector<uint32_t> link = order({ui_dialogs::FIND_TEXT_OBJECT, ui_text::SET_COLOUR, ui_text::APPLY,
                                                  inlined::STEP5_SET});
        if (row.call == 0) {
            EXPECT_TRUE(link.empty());
        } else if (row.call == multiplayer_adhoc::NET_SHUTDOWN) {
            EXPECT_EQ(link, (std::vector<uint32_t>{multiplayer_adhoc::NET_SHUTDOWN, shell::REQUEST_SCENE}));
            EXPECT_EQ(last(shell::REQUEST_SCENE).args[1], 23u);
        } else {
            EXPECT_EQ(link, std::vector<uint32_t>{row.call});
            EXPECT_EQ(last(row.call).args[0], multiplayer_adhoc::globals::LINK_LAYER);
        }
        if (row.coloured) {
            const auto c = colours();
            ASSERT_EQ(c.size(), 2u);
            EXPECT_EQ(c.at(0), row.choice_after == 0 ? 0xFFFFFF33u : 0xFF999999u);
            EXPECT_EQ(c.at(1), row.choice_after == 1 ? 0xFFFFFF33u : 0xFF999999u);
            EXPECT_EQ(count(ui_text::APPLY), 2u);
            EXPECT_EQ(last(ui_dialogs::FIND_TEXT_OBJECT).args[0], 0x09200000u);
        } else {
            EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
        }
    }
}

TEST_F(LinkTest, AMissingRowTextIsSkipped) {
    set_state(2);
    // Row 0 has no text object and row 1 has one. The null must be skipped without a colour or an
    // apply call, and the loop must still go on to row 1.
    g_fn[ui_dialogs::FIND_TEXT_OBJECT] = [](const rk::Call& c) { return c.args[1] == LS_TEXT_KEY0 ? 0u : kTextObjects + 16; };
    update();
    EXPECT_EQ(count(ui_text::SET_COLOUR), 1u);
    EXPECT_EQ(count(ui_text::APPLY), 1u);
}

TEST_F(LinkTest, IdleStatesAndStateSevenDoNothing) {
    // 0x80000000 checks that a state with its top bit set is not taken for a small negative number
    // and used as an index into the jump table.
    for (uint32_t s : {7u, 8u, 0x80000000u}) {
        set_state(s);
        update();
        EXPECT_TRUE(rk::g_log.empty()) << s;
    }
}

TEST_F(LinkTest, HostWait) {
    set_state(3);
    // A link word that is neither hosting nor idle means the wait goes on: the state stays at 3
    // and no call is made.
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 7);
    update();
    EXPECT_EQ(state(), 3u);
    EXPECT_TRUE(order().empty());
    kit::fill(ROSTER_ENTRIES + ROSTER_ENTRY, 3 * ROSTER_ENTRY, 0);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_HOSTING);
    update();
    EXPECT_EQ(order(), (std::vector<uint32_t>{data_progress::SET_LINK_MODE, shell::REQUEST_SCENE}));
    EXPECT_EQ(last(data_progress::SET_LINK_MODE).args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(last(data_progress::SET_LINK_MODE).args[1], 1u);
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[0], shell::globals::SCENE_HOLDER);
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[1], 3u);
    // The host fills only the roster's head and its own entry 0. The last twelve bytes here equal
    // the entry 0 that the guest case expects, and entries 1 to 3 stay zero.
    const std::vector<uint8_t> head = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x10, 1, 0x80, 0};
    EXPECT_EQ(kit::bytes(ROSTER, 16), head);
    EXPECT_EQ(kit::bytes(ROSTER_ENTRIES + ROSTER_ENTRY, 3 * ROSTER_ENTRY), std::vector<uint8_t>(3 * ROSTER_ENTRY, 0));
    EXPECT_EQ(state(), 3u);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_IDLE);
    update();
    // An idle link returns to state 2, not 1. The host wait has not removed the menu rows, so they
    // need no rebuilding, unlike in the search and list states below.
    EXPECT_EQ(state(), 2u);
}

TEST_F(LinkTest, GuestSearchBuildsSixteenHostRows) {
    plant_wstr(LS_FMT_EMPTY, u"%d -");
    plant_wstr(LS_FMT_HOST, u"%d %d/%d %s");
    kit::fill(multiplayer_adhoc::globals::LINK_HOSTS, 16 * multiplayer_adhoc::host_record::SIZE, 0);
    // Only record 3 is in state 2, so only row 3 uses the host format. Its number is the index
    // plus one, followed by the two numbers and the name: "4 7/9 ROOM". The other rows use the
    // empty format, such as "1 -".
    psp_write32(multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * 3, 2);
    plant_wstr(multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * 3 +
                   multiplayer_adhoc::host_record::HELLO,
               u"ROOM");
    kit::plant16(multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * 3 +
                     multiplayer_adhoc::host_record::HELLO_N1,
                 {7, 9});
    psp_write32(kScene + LS_RES, 0x09200000);
    // Gives row 0 a placed object, so that the discard before the rebuild has something to remove.
    psp_write32(desc(0) + ui_dialogs::text_placement::OBJECT, LS_TEXT_KEY0);
    set_state(4);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 4);
    update();
    EXPECT_EQ(state(), 4u);
    EXPECT_TRUE(placed.empty());
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_SEARCH);
    update();
    EXPECT_EQ(last(ui_dialogs::DISCARD_TEXT_OBJECT).args[1], 0xA89C35EBu); // the rows go first
    ASSERT_EQ(placed.size(), 16u);
    EXPECT_EQ(placed[0].text, u"1 -");
    EXPECT_EQ(placed[3].text, u"4 7/9 ROOM");
    EXPECT_EQ(placed[15].text, u"16 -");
    EXPECT_EQ(placed[15].desc, desc(15));
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(hub_guard_count(HUB_GUARD_HOST_TEXT), 0u);
}

TEST_F(LinkTest, ALongHostTextIsCutToItsRowAndStillShows) {
    plant_wstr(LS_FMT_EMPTY, u"%d -");
    plant_wstr(LS_FMT_HOST, u"%d %d/%d %s");
    kit::fill(multiplayer_adhoc::globals::LINK_HOSTS, 16 * multiplayer_adhoc::host_record::SIZE, 0);
    // 200 units without an end, over the records that follow.
    psp_write32(multiplayer_adhoc::globals::LINK_HOSTS, 2);
    for (uint32_t i = 0; i < 200; ++i)
        psp_write16(multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::HELLO + 2 * i,
                    'a' + i % 26);
    // The long text may run into later records, so records 3 to 15 are put back to state 0. Row 3
    // can then be expected to read "4 -".
    for (uint32_t i = 3; i < 16; ++i)
        psp_write32(multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * i, 0);
    set_state(4);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_SEARCH);
    update();
    ASSERT_EQ(placed.size(), 16u);
    // A row holds 64 units, 63 of text and the closing zero. The numbers 113 and 114 are the
    // letters q and r, because the planted run also covers the record's two number words.
    EXPECT_EQ(placed[0].text.size(), 63u);
    EXPECT_EQ(placed[0].text.substr(0, 12), u"1 113/114 ab");
    EXPECT_EQ(placed[3].text, u"4 -");
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(hub_guard_count(HUB_GUARD_HOST_TEXT), 2u);

    // The nearest edge: a row that fills its buffer exactly is not cut.
    placed.clear();
    // Enters the scene again to clear the row descriptors, so the second build starts without
    // objects from the first. The link word still says search, so one update in state 4 is enough.
    rk::call(0x1DF80, {kScene});
    kit::fill(multiplayer_adhoc::globals::LINK_HOSTS, 16 * multiplayer_adhoc::host_record::SIZE, 0);
    psp_write32(multiplayer_adhoc::globals::LINK_HOSTS, 2);
    // The prefix "1 0/0 " takes 6 units, and 6 + 57 = 63 plus the closing zero fills the 64-unit
    // buffer. The guard count therefore stays at the 2 reached by the first build.
    const std::u16string text(57, u'x');
    plant_wstr(multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::HELLO, text);
    set_state(4);
    update();
    EXPECT_EQ(placed[0].text, u"1 0/0 " + text);
    EXPECT_EQ(hub_guard_count(HUB_GUARD_HOST_TEXT), 2u);
}

TEST_F(LinkTest, HostListCursorAndButtons) {
    struct Row {
        int32_t cursor;
        uint32_t repeat, pressed, host_state;
        int32_t cursor_after;
        uint32_t call;
        bool coloured;
    };
    // The cursor wraps at both ends, 0 up to 15 and 15 down to 0, and up wins when both are held.
    // Circle joins only a host in state 2; states 4 and 0 are refused. When circle and cross come
    // together, circle is taken even though it joins nothing, so the group is not left. Cross
    // alone leaves the group and skips the colouring. The state stays at 5 in every row.
    const Row rows[] = {
        {0, BTN_UP, 0, 0, 15, 0, true},
        {15, BTN_DOWN, 0, 0, 0, 0, true},
        {4, BTN_UP | BTN_DOWN, BTN_CIRCLE, 2, 3, 0, true},
        {4, BTN_DOWN, 0, 0, 5, 0, true},
        {6, 0, BTN_CIRCLE, 2, 6, multiplayer_adhoc::JOIN_HOST, true},
        {6, 0, BTN_CIRCLE, 4, 6, 0, true},
        {6, 0, BTN_CIRCLE | BTN_CROSS, 0, 6, 0, true},
        {6, 0, BTN_CROSS, 2, 6, multiplayer_adhoc::LEAVE_GROUP, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cursor);
        set_state(5);
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_SEARCH);
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK_CURSOR, (uint32_t)row.cursor);
        kit::fill(multiplayer_adhoc::globals::LINK_HOSTS, 16 * multiplayer_adhoc::host_record::SIZE, 0);
        psp_write32(
            multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * (uint32_t)row.cursor,
            row.host_state);
        psp_write32(sys::globals::PAD_REPEAT, row.repeat);
        psp_write32(sys::globals::PAD_PRESSED, row.pressed);
        // The idle counter starts at zero, so the check after the update shows that a frame with a
        // button does not count as idle.
        psp_write32(kScene + shell::scene::COUNTS + 4, 0);
        rk::g_log.clear();
        update();
        EXPECT_EQ((int32_t)psp_read32(multiplayer_adhoc::globals::ADHOC_LINK_CURSOR), row.cursor_after);
        EXPECT_EQ(psp_read32(kScene + shell::scene::COUNTS + 4), 0u); // not an idle frame
        const auto link = order({ui_dialogs::FIND_TEXT_OBJECT, ui_text::SET_COLOUR, ui_text::APPLY});
        EXPECT_EQ(link, row.call ? std::vector<uint32_t>{row.call} : std::vector<uint32_t>{});
        if (row.call == multiplayer_adhoc::JOIN_HOST) {
            EXPECT_EQ(last(multiplayer_adhoc::JOIN_HOST).args[1], (uint32_t)row.cursor);
        }
        if (row.coloured) {
            const auto c = colours();
            ASSERT_EQ(c.size(), 16u);
            for (uint32_t i = 0; i < 16; ++i)
                EXPECT_EQ(c.at(i), (int32_t)i == row.cursor_after ? 0xFFFFFF33u : 0xFF999999u) << i;
        } else {
            EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
        }
        EXPECT_EQ(state(), 5u);
    }
}

TEST_F(LinkTest, TheListIsRebuiltAfter181IdleFrames) {
    set_state(5);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_SEARCH);
    psp_write32(sys::globals::PAD_REPEAT, 0);
    psp_write32(sys::globals::PAD_PRESSED, 0);
    for (int i = 0; i < 180; ++i) update();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(psp_read32(kScene + shell::scene::COUNTS + 4), 180u);
    psp_write32(sys::globals::PAD_REPEAT, BTN_DOWN); // counted frames neither count nor reset
    update();
    EXPECT_EQ(psp_read32(kScene + shell::scene::COUNTS + 4), 180u);
    // The counter stands at 180 and the button frame left it there, so the next frame without
    // input is the 181st idle one. It sends the list back to state 4 for a new build and sets the
    // counter to zero.
    psp_write32(sys::globals::PAD_REPEAT, 0);
    update();
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(psp_read32(kScene + shell::scene::COUNTS + 4), 0u);
}

TEST_F(LinkTest, AnIdleLinkTakesTheListAndSearchBackToTheMenu) {
    for (uint32_t s : {4u, 5u}) {
        set_state(s);
        psp_write32(kScene + LS_RES, 0x09200000);
        // One placed row in each round shows that the way back discards it and clears its object
        // word. State 1 then builds the menu rows afresh, since the host list had replaced them.
        psp_write32(desc(2) + ui_dialogs::text_placement::OBJECT, LS_TEXT_KEY0 + 2);
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_IDLE);
        rk::g_log.clear();
        update();
        EXPECT_EQ(state(), 1u) << s;
        EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 1u);
        EXPECT_EQ(psp_read32(desc(2) + ui_dialogs::text_placement::OBJECT), 0u);
    }
    set_state(5);
    // In state 5 a link word the list does not handle ends the frame early: no colouring, no state
    // change, no call of any kind.
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 12);
    rk::g_log.clear();
    update();
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(LinkTest, HandshakeAndGuestRoster) {
    set_state(5);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_JOINED);
    update();
    const rk::Call send = last(multiplayer_adhoc::SEND_CONTROL);
    EXPECT_EQ(send.args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(send.args[1], 0u);
    EXPECT_EQ(send.args[2], 80000001u);
    for (int i = 3; i < 7; ++i) EXPECT_EQ(send.args[i], 0u) << i;
    EXPECT_EQ(state(kScene, 1), 1u);
    EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
    // The scene sends its control message once and then asks for the state of slot 0 on each
    // frame. The fake answers 0 until peer is planted, so the second-level step stays at 1.
    for (int i = 0; i < 3; ++i) update(); // slot 0 not present yet
    EXPECT_EQ(state(kScene, 1), 1u);
    EXPECT_EQ(last(multiplayer_adhoc::PEER_STATE).args[1], 0u);
    // Slot 0 is present with state 2, while slot 1 with state 4 and slot 3 with state 0 must get
    // no roster entry. Slot 2 is left out on purpose: it is the local slot, which the scene itself
    // sets to 2 through SET_PEER.
    peer = {{0, 2}, {1, 4}, {3, 0}};
    // Only the low byte is the slot: 0x302 gives 2, the number expected in the SET_PEER call and
    // in the roster's second byte.
    psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, 0x302);
    update();
    EXPECT_EQ(state(kScene, 1), 2u);
    rk::g_log.clear();
    update();
    EXPECT_EQ(last(multiplayer_adhoc::SET_PEER).args[1], 2u);
    EXPECT_EQ(last(multiplayer_adhoc::SET_PEER).args[2], 2u);
    EXPECT_EQ(last(multiplayer_adhoc::SET_PEER).args[3], 0u);
    EXPECT_EQ(psp_read8(ROSTER), 1u);
    EXPECT_EQ(psp_read8(ROSTER + 1), 2u);
    const std::vector<uint8_t> e0 = {2, 0, 0, 0, 0, 0, 0, 0, 0x10, 1, 0x80, 0};
    // Differs from entry 0 in the slot byte and in the word at offset 8, which is 0x008001C0 here
    // and 0x00800110 for slot 0.
    const std::vector<uint8_t> e2 = {2, 2, 0, 0, 0, 0, 0, 0, 0xC0, 1, 0x80, 0};
    EXPECT_EQ(kit::bytes(ROSTER_ENTRIES, 12), e0);
    EXPECT_EQ(kit::bytes(ROSTER_ENTRIES + 2 * ROSTER_ENTRY, 12), e2);
    EXPECT_EQ(kit::bytes(ROSTER_ENTRIES + ROSTER_ENTRY, ROSTER_ENTRY), std::vector<uint8_t>(ROSTER_ENTRY, 0));
    EXPECT_EQ(kit::bytes(ROSTER_ENTRIES + 3 * ROSTER_ENTRY, ROSTER_ENTRY), std::vector<uint8_t>(ROSTER_ENTRY, 0));
    EXPECT_EQ(last(data_progress::SET_LINK_MODE).args[1], 2u);
    EXPECT_EQ(last(shell::REQUEST_SCENE).args[1], 3u);
    psp_write32(kScene + 4, 3); // past the handshake: nothing
    rk::g_log.clear();
    update();
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(LinkTest, LeaveRemovesEveryPlacedRowOnce) {
    psp_write32(kScene + LS_RES, 0x09200000);
    // Three rows with gaps between them show that the leave walks all sixteen in ascending order
    // and skips those whose object word is zero. The second discard is therefore row 5's, with key
    // 0x105.
    for (uint32_t r : {0u, 5u, 15u}) psp_write32(desc(r) + ui_dialogs::text_placement::OBJECT, 0x100 + r);
    rk::call(0x1E038, {kScene});
    ASSERT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 3u);
    EXPECT_EQ(rk::calls_to(ui_dialogs::DISCARD_TEXT_OBJECT)[1].args[1], 0x105u);
    EXPECT_EQ(rk::calls_to(ui_dialogs::DISCARD_TEXT_OBJECT)[1].args[0], 0x09200000u);
    for (uint32_t r : {0u, 5u, 15u}) EXPECT_EQ(psp_read32(desc(r) + ui_dialogs::text_placement::OBJECT), 0u);
    // The first leave cleared the object words, so a second one finds nothing to discard.
    rk::call(0x1E038, {kScene});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 3u);
    // Without a stored handle the leave makes no discard call, even though row 1 still has an
    // object word.
    psp_write32(kScene + LS_RES, 0);
    psp_write32(desc(1) + ui_dialogs::text_placement::OBJECT, 9);
    rk::call(0x1E038, {kScene});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 3u);
}

} // namespace
