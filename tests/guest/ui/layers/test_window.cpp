// The message window: initialisation, reset, load, the still-loading test
// and the destructor; opening in a frame style, the close request and the
// state tests; the figure requests and their tests.
#include "layers_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace lk;

// Exercises a message window built on the layer manager, from initialisation through loading,
// opening and closing to destruction. Initialisation 0x3D744 comes first, then reset 0x3D9B0,
// which makes the layers and elements, then load 0x3DA04. Requests to open, close or change a
// figure take effect once the load step is 2, and they work by restarting numbered elements, which
// set the flags and start of the display behind them. The tests therefore compare three things:
// the window's own fields, the displays, and the log of faked calls.
constexpr uint32_t kW = kMgr;
constexpr uint32_t kScene = 0x08C40000, kVtable = 0x08C40100, kSourceFn = 0x00E00000;

// Address of frame-style record k; the window holds three of them, for styles 0 to 2.
uint32_t style(uint32_t k) { return kW + MW_STYLES + MW_STYLE_SIZE * k; }

// Fixture with a fake scene whose virtual call answers the source archive, and with ready(), which
// brings a window to the loaded state without running the load.
class LayersWindow : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        kit::fake_array_construct();
        kit::plant_str(LM_WINDOW_PACKAGE0, "window.pak");
        kit::plant_str(LM_WINDOW_PACKAGE1, "frames.pak");
        kit::plant_str(LM_WINDOW_PICTURES, "faces.arc");
        psp_write32(shell::globals::CURRENT_SCENE, kScene);
        psp_write32(kScene + 40, kVtable);
        // The virtual entry is a pair: a halfword added to the object's address, here 8, and the
        // function at +0x34. The load test therefore expects kScene + 8 as the first argument.
        psp_write16(kVtable + 0x30, 8);
        psp_write32(kVtable + 0x34, kSourceFn);
        // The lambda reads the member at call time, so a test can change source after SetUp.
        answer(kSourceFn, [this](const Call&) { return source; });
    }
    // A window that the per-frame update has set up: objects, elements and
    // the frame-style records filled, load step 2.
    void ready() {
        // Initialisation has to precede reset, because reset keeps the window's own fields and
        // would leave them unset.
        call(0x3D744, {kW});
        call(0x3D9B0, {kW, 0x500});
        loaded(0);
        loaded(1);
        parts({"FRAME", "CHOICE", "FIGURE"});
        for (uint32_t k = 0; k < 3; ++k) {
            frame[k] = call(0x3B708, {kW, 0, plant_name("FRAME"), k, 0});
            // The element call names no object, so it has to follow the creation of the object it
            // belongs to. Style k gets elements 13k and 13k + 1, starting at frames 100k and 100k
            // + 50; for style 1 these are 13 and 14, at 100 and 150.
            call(0x3BB14, {kW, 13 * k, 100 * k, 3, 0});
            call(0x3BB14, {kW, 13 * k + 1, 100 * k + 50, 3, 0});
            choice[k][0] = call(0x3B708, {kW, 0, plant_name("CHOICE"), 10 + k, 0});
            call(0x3BB14, {kW, 34 + 2 * k, 200, 3, 0});
            choice[k][1] = call(0x3B708, {kW, 0, plant_name("CHOICE"), 20 + k, 0});
            call(0x3BB14, {kW, 35 + 2 * k, 300, 3, 0});
            kit::plant32(style(k) + STYLE_FRAME, {frame[k]});
            kit::plant32(style(k) + STYLE_CHOICE_A, {choice[k][0]});
            kit::plant32(style(k) + STYLE_CHOICE_B, {choice[k][1]});
            // Two halfwords side by side: the element for opening a closed window at +84, and the
            // one for opening while already open at +86.
            kit::plant16(style(k) + STYLE_ELEMENT, {(uint16_t)(13 * k), (uint16_t)(13 * k + 1)});
        }
        for (uint32_t i = 0; i < 22; ++i) {
            figures[i] = call(0x3B708, {kW, 1, plant_name("FIGURE"), i, 0});
            // Figure i uses element 39 + i and starts at frame 4i, so the last one, 21, has
            // element 60 and frame 84.
            call(0x3BB14, {kW, 39 + i, 4 * i, 3, 0});
            psp_write32(kW + MW_FIGURES + 4 * i, figures[i]);
        }
        // Step 2 means loaded. With any other step used in these tests, the open, close and figure
        // requests do nothing.
        psp_write32(kW + MW_LOAD_STEP, 2);
        g_log.clear();
    }
    uint32_t flags_of(uint32_t obj) { return h(display_of(obj) + gfx_display::display_object::FLAGS); }
    // Display positions count 1/32 frames, so frame 100 reads back as 3200.
    uint32_t start_of(uint32_t obj) { return w(display_of(obj) + gfx_display::display_object::START); }
    uint32_t source = 0;
    uint32_t frame[3] = {}, choice[3][2] = {}, figures[22] = {};
};

TEST_F(LayersWindow, InitialisationLaysOutTheWindow) {
    // The pattern makes skipped fields visible: whatever still reads 0xCC below was not written by
    // initialisation.
    kit::fill(kW, MW_SIZE, 0xCC);
    EXPECT_EQ(call(0x3D744, {kW}), kW);
    EXPECT_EQ(h(kW + MGR_ARENA), 0xFFFFu);
    for (uint32_t off = MW_FLAGS; off < MW_LINES; off += 4) EXPECT_EQ(w(kW + off), 0u) << std::hex << off;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t line = kW + MW_LINES + MW_LINE_SIZE * i;
        EXPECT_EQ(w(line + 72), 0xFFFFFFFFu);
        EXPECT_EQ(psp_read_f32(line + 24), 1.0f);
        EXPECT_EQ(w(line + MW_LINE_CONTAINER), 0u);
    }
    for (uint32_t off = MW_LINE_ENTRIES; off < MW_FRAME_ELEMENT; off += 4) EXPECT_EQ(w(kW + off), 0u);
    EXPECT_EQ(h(kW + MW_FRAME_ELEMENT), 0u);
    EXPECT_EQ(w(kW + MW_NAME_OBJECT), 0u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(w(style(k)), 0u);
        EXPECT_EQ(psp_read_f32(style(k) + STYLE_CHOICE_B + 16), 1.0f);
        // One word read covers both element halfwords of the style.
        EXPECT_EQ(w(style(k) + STYLE_ELEMENT), 0u);
        EXPECT_EQ(h(style(k) + 88), 0u);
    }
    EXPECT_EQ(psp_read_f32(kW + MW_UNUSED_F32), 34.0f);
    for (uint32_t off = MW_FIGURES; off < MW_STYLE; off += 4) EXPECT_EQ(w(kW + off), 0u) << std::hex << off;
    EXPECT_EQ(w(kW + MW_STYLE), 2u);
    EXPECT_EQ(w(kW + MW_PREVIOUS), 0u);
    // The picture request, the slot elements and indexes, the answer and the key base are not set
    // here, so code that reads them depends on a later step having written them.
    EXPECT_EQ(w(kW + MW_PICTURES), 0xCCCCCCCCu);
    EXPECT_EQ(w(kW + MW_SLOT_ELEMENT), 0xCCCCCCCCu);
    EXPECT_EQ(w(kW + MW_SLOT_INDEX), 0xCCCCCCCCu);
    // Both slots begin with record 1, which a figure request uses when no record has been given
    // for its slot yet.
    EXPECT_EQ(h(kW + MW_SLOT_RECORD), 1u);
    EXPECT_EQ(h(kW + MW_SLOT_RECORD + 2), 1u);
    EXPECT_EQ(w(kW + MW_ANSWER), 0xCCCCCCCCu);
    EXPECT_EQ(w(kW + MW_KEY_BASE), 0xCCCCCCCCu);
}

TEST_F(LayersWindow, ResetEmptiesTheManagerAndKeepsTheWindow) {
    ready();
    psp_write32(kW + MW_STATE, 3);
    call(0x3D9B0, {kW, 0x777});
    EXPECT_EQ(w(kW + MW_KEY_BASE), 0x777u);
    EXPECT_EQ(sh(kW + MGR_LAYER_COUNT), 2);
    // The elements are numbered 0 to 60, the last one belonging to figure 21.
    EXPECT_EQ(sh(kW + MGR_ELEMENT_COUNT), 61);
    // Reset holds the draw by setting the flow key to 1, which sends no release signal.
    EXPECT_EQ(w(kW + MGR_FLOW_KEY), 1u);
    EXPECT_TRUE(calls_to(flow::RELEASE_INTERFACE).empty());
    EXPECT_EQ(w(kW + MW_LOAD_STEP), 0u);
    EXPECT_EQ(w(kW + MW_LOAD_COUNT), 0u);
    // The style records and the state belong to the window and are left as they were, although the
    // object behind this address went with its layer.
    EXPECT_EQ(w(style(1) + STYLE_FRAME), frame[1]);
    EXPECT_EQ(w(kW + MW_STATE), 3u);
    EXPECT_EQ(g_live.size(), 2u + 61u); // the objects went with the old layers
}

TEST_F(LayersWindow, LoadOpensFromTheScenesArchiveOrOnItsOwn) {
    // A nonzero source opens the packages as members of that archive; 0 opens them as files of
    // their own.
    for (uint32_t src : {0x5150u, 0u}) {
        call(0x3D744, {kW});
        call(0x3D9B0, {kW, 0});
        source = src;
        g_log.clear();
        // The depth base is cut to 16 bits: 0x1FFFF becomes 0xFFFF for the first layer and for the
        // picture file, and one more gives 0 for the second layer.
        call(0x3DA04, {kW, 0x1FFFF});
        ASSERT_EQ(calls_to(kSourceFn).size(), 1u);
        EXPECT_EQ(calls_to(kSourceFn)[0].args[0], kScene + 8);
        EXPECT_EQ(calls_to(kSourceFn)[0].args[1], 1u);
        const uint32_t loader = src ? gfx_bundles::LOAD_MEMBER : gfx_bundles::LOAD;
        const auto loads = calls_to(loader);
        ASSERT_EQ(loads.size(), 2u);
        const uint32_t at = src ? 1 : 0; // the source word comes first when there is one
        if (src) {
            EXPECT_EQ(loads[0].args[1], src);
        }
        EXPECT_EQ(loads[0].args[0], layer(0) + 4);
        EXPECT_EQ(loads[0].args[1 + at], 0x000E7B80u);
        EXPECT_EQ(loads[0].args[2 + at], 0xFFFFu);
        EXPECT_EQ(loads[1].args[0], layer(1) + 4);
        EXPECT_EQ(loads[1].args[1 + at], 0x000E7B9Cu);
        EXPECT_EQ(loads[1].args[2 + at], 0u); // the second depth base wraps
        const auto open = calls_to(src ? files_manager::OPEN_PLAIN_MEMBER_IN_PLACE : files_manager::OPEN_PLAIN_IN_PLACE);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].args[1], 0x000E7BB8u);
        // The member form takes the archive before this argument, which moves it from place 2 to
        // place 3.
        EXPECT_EQ(open[0].args[src ? 3 : 2], 0xFFFFu);
        if (src) {
            EXPECT_EQ(open[0].args[2], src);
        }
        // The request key is the hash of the picture file's name, the same with and without an
        // archive.
        EXPECT_EQ(w(kW + MW_PICTURES), kit::name_hash("faces.arc"));
        EXPECT_EQ(w(kW + MW_LOAD_STEP), 1u);
        // Still loading whatever the file says while the step is 1.
        g_requests[w(kW + MW_PICTURES)].status = 1;
        EXPECT_EQ(call(0x3DB60, {kW}), 1u);
    }
    // Both conditions are needed for an answer of 0: load step 2 and a picture file that reports
    // ready.
    psp_write32(kW + MW_LOAD_STEP, 2);
    g_requests[w(kW + MW_PICTURES)].status = 0;
    EXPECT_EQ(call(0x3DB60, {kW}), 1u);
    g_requests[w(kW + MW_PICTURES)].status = 1;
    EXPECT_EQ(call(0x3DB60, {kW}), 0u);
}

TEST_F(LayersWindow, WithoutASceneThePackagesOpenOnTheirOwn) {
    psp_write32(shell::globals::CURRENT_SCENE, 0);
    call(0x3D744, {kW});
    call(0x3D9B0, {kW, 0});
    call(0x3DA04, {kW, 0});
    EXPECT_EQ(calls_to(gfx_bundles::LOAD).size(), 2u);
    // A missing scene is counted by the guard, and the load goes on as if the source were 0.
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_NO_SCENE), 1u);
}

TEST_F(LayersWindow, TheDestructorReleasesEverythingItHolds) {
    // Bit 0 of the flags decides whether the window's own memory is freed: 2 destroys it in place,
    // 3 also gives the block back.
    for (uint32_t flags : {2u, 3u}) {
        SCOPED_TRACE(flags);
        const uint32_t win = kit::call(sys::HEAP_ALLOC, {sys::globals::HEAP, MW_SIZE, 0});
        call(0x3D744, {win});
        call(0x3D9B0, {win, 0});
        call(0x3DA04, {win, 0});
        const uint32_t key = w(win + MW_PICTURES);
        // The 0 ends the member list, so 0x33 behind it is never released.
        g_requests[key].members = {0x11, 0x22, 0, 0x33};
        g_container = 0xC0C0;
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write32(win + MW_LINES + MW_LINE_SIZE * i + MW_LINE_CONTAINER, 0x4000);
            psp_write32(win + MW_LINES + MW_LINE_SIZE * i + MW_LINE_ENTRY, 0x100 + i);
        }
        kit::plant32(win + MW_LINE_ENTRIES, {1, 0, 1, 0});
        g_log.clear();
        call(0x3D884, {win, flags});
        EXPECT_EQ(calls_to(ui_dialogs::CACHE_FIND_FONT)[0].args[1], 0x4000u);
        const auto removed = calls_to(ui_dialogs::DISCARD_TEXT_OBJECT);
        ASSERT_EQ(removed.size(), 2u);
        // The container comes from the font lookup: the line's 0x4000 is looked up, and the answer
        // 0xC0C0 is what the discard receives.
        EXPECT_EQ(removed[0].args[0], 0xC0C0u);
        EXPECT_EQ(removed[0].args[1], 0x100u);
        EXPECT_EQ(removed[1].args[1], 0x102u);
        const auto dropped = calls_to(files_cache::RELEASE);
        ASSERT_EQ(dropped.size(), 2u); // up to the first empty member
        EXPECT_EQ(dropped[1].args[1], 0x22u);
        EXPECT_EQ(calls_to(files_manager::CLOSE)[0].args[1], key);
        EXPECT_EQ(g_live.count(win), flags == 2 ? 1u : 0u);
        // With flags 2 the window block is the one allocation left, so the layers and elements
        // were freed in both rounds.
        EXPECT_EQ(g_live.size(), flags == 2 ? 1u : 0u);
        // Forgets the block that flags 2 leaves behind, so that it is not counted in the next
        // round.
        g_live.clear();
    }
    // A picture file whose data never came: no member is asked for; the
    // request is still closed.
    call(0x3D744, {kW});
    call(0x3D9B0, {kW, 0});
    call(0x3DA04, {kW, 0});
    // Status 0 stands for data that has not arrived, so there is no member list to walk.
    g_requests[w(kW + MW_PICTURES)].status = 0;
    g_log.clear();
    call(0x3D884, {kW, 2});
    EXPECT_TRUE(calls_to(files_manager::MEMBER_HASH).empty());
    EXPECT_EQ(calls_to(files_manager::CLOSE).size(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::DISCARD_TEXT_OBJECT).size(), 0u);
    g_log.clear();
    // A null window returns at once, even with the delete bit set.
    call(0x3D884, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(LayersWindow, OpeningInAFrameStyle) {
    ready();
    call(0x3DBC0, {kW, 1});
    EXPECT_EQ(w(kW + MW_PREVIOUS), 0u);
    EXPECT_EQ(w(kW + MW_STYLE), 1u);
    // The window was closed, so style 1 uses its first element, 13.
    EXPECT_EQ(h(kW + MW_FRAME_ELEMENT), 13u);
    EXPECT_EQ(w(kW + MW_STATE), 1u);
    EXPECT_EQ(w(kW + MW_SUBSTATE), 0u);
    // The choice rows of the new style are hidden on opening; they are not part of the plain
    // frame.
    for (uint32_t c : choice[1]) {
        EXPECT_TRUE(flags_of(c) & gfx_display::display_object::FLAG_NO_CHILDREN);
        EXPECT_EQ(w(c + OBJ_SHOWN), 0u);
    }
    EXPECT_EQ(flags_of(frame[1]), 3u);           // switched on and restarted
    EXPECT_EQ(start_of(frame[1]), 100u * 32);    // the +84 element
    EXPECT_EQ(w(layer(0) + LAYER_CURRENT), frame[1]);
    // Again in the same style while open: the +86 element.
    psp_write32(kW + MW_STATE, 3);
    // State 3 is an open window. The second element restarts the same frame from 150 instead of
    // 100, and no previous frame is recorded because the style did not change.
    call(0x3DBC0, {kW, 1});
    EXPECT_EQ(h(kW + MW_FRAME_ELEMENT), 14u);
    EXPECT_EQ(start_of(frame[1]), 150u * 32);
    EXPECT_EQ(w(kW + MW_PREVIOUS), 0u);
    EXPECT_EQ(w(kW + MW_STATE), 1u);
    // Another style while open: the old frame is remembered and left on.
    call(0x3DBC0, {kW, 2});
    EXPECT_EQ(w(kW + MW_PREVIOUS), frame[1]);
    // State 1, left by the call before, already counts as open, so style 2 also takes its second
    // element: 13 * 2 + 1 = 27.
    EXPECT_EQ(h(kW + MW_FRAME_ELEMENT), 27u);
    EXPECT_FALSE(flags_of(frame[1]) & gfx_display::display_object::FLAG_NO_CHILDREN);
    // Not loaded, or a style past the table: nothing.
    for (auto [step, s] : {std::pair{0u, 0u}, {0xFFFFFFFFu, 0u}, {2u, 3u}}) {
        psp_write32(kW + MW_LOAD_STEP, step);
        // The comparison starts at the window's own fields and leaves out the manager in front of
        // them; the empty log covers the calls.
        const std::vector<uint8_t> before = kit::bytes(kW + MW_FLAGS, MW_SIZE - MW_FLAGS);
        g_log.clear();
        call(0x3DBC0, {kW, s});
        EXPECT_EQ(kit::bytes(kW + MW_FLAGS, MW_SIZE - MW_FLAGS), before);
        EXPECT_TRUE(g_log.empty());
    }
    // One count for three refused calls: an unloaded window returns without touching the style
    // guard.
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_STYLE), 1u);
}

TEST_F(LayersWindow, CloseRestartsTheFrameOrEndsTheChoice) {
    ready();
    psp_write32(kW + MW_STYLE, 1);
    kit::plant32(kW + MW_STATE, {0, 7, 9, 9});
    for (int k = 0; k < 2; ++k) { // a second close restarts again
        call(0x3DE24, {kW});
        EXPECT_EQ(h(kW + MW_FRAME_ELEMENT), 13u);
        // The closing run uses the same element 13 as opening, with 0x10 added to the usual flags
        // 3 to play it in reverse.
        EXPECT_EQ(flags_of(frame[1]), 0x13u); // backwards
        EXPECT_EQ(w(kW + MW_STATE), 5u);
        for (uint32_t off : {4u, 8u, 12u}) EXPECT_EQ(w(kW + MW_STATE + off), 0u);
        // Dirties the third state word, so the second round shows that it is cleared again.
        psp_write32(kW + MW_STATE + 8, 4);
    }
    // Choice mode: the answer 3, the rows' elements, the sub-state only.
    psp_write32(kW + MW_FLAGS, MWF_CHOICE);
    kit::plant32(kW + MW_STATE, {3, 0, 6, 6});
    const uint32_t a = style(1) + STYLE_CHOICE_A, b = style(1) + STYLE_CHOICE_B;
    // The selector picks one of the two row elements: selector 1 takes 36 from the first pair and
    // selector 0 takes 37 from the second. These are the two choice elements of style 1, 34 + 2
    // and 35 + 2.
    kit::plant16(a + CHOICE_ROW, {0, 36});
    psp_write32(a + CHOICE_SELECTOR, 1);
    kit::plant16(b + CHOICE_ROW, {37, 0});
    psp_write32(b + CHOICE_SELECTOR, 0);
    psp_write16(display_of(choice[1][0]) + gfx_display::display_object::FLAGS, 0x23);
    call(0x3DE24, {kW});
    EXPECT_EQ(w(kW + MW_ANSWER), 3u);
    EXPECT_EQ(h(a + CHOICE_SHOWN), 36u);
    EXPECT_EQ(h(b + CHOICE_SHOWN), 37u);
    // The flags were 0x23; restarting the row's element clears the hidden bit 0x20.
    EXPECT_EQ(flags_of(choice[1][0]), 3u);
    // In choice mode the window does not start to close. The state stays at 3 and the sub-state
    // moves to 3, so the test for a state past 3 still answers 0.
    EXPECT_EQ(w(kW + MW_STATE), 3u);
    EXPECT_EQ(w(kW + MW_SUBSTATE), 3u);
    EXPECT_EQ(w(kW + MW_STATE + 8), 6u);
    EXPECT_EQ(w(kW + MW_STATE + 12), 0u);
    EXPECT_EQ(call(0x3DF40, {kW}), 0u);
    // Not loaded or a style past the table: ignored.
    for (auto [step, s] : {std::pair{0u, 1u}, {2u, 5u}}) {
        psp_write32(kW + MW_LOAD_STEP, step);
        psp_write32(kW + MW_STYLE, s);
        const std::vector<uint8_t> before = kit::bytes(kW + MW_FLAGS, MW_SIZE - MW_FLAGS);
        call(0x3DE24, {kW});
        EXPECT_EQ(kit::bytes(kW + MW_FLAGS, MW_SIZE - MW_FLAGS), before);
    }
}

TEST_F(LayersWindow, StateTests) {
    struct Row {
        uint32_t state, closed, past2, past3;
    };
    // State 0, closed, satisfies all three tests. Otherwise the second needs a state above 2 and
    // the third one above 3, so state 3 passes the second and fails the third.
    const Row rows[] = {{0, 1, 1, 1}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 1, 0}, {4, 0, 1, 1}, {5, 0, 1, 1}};
    psp_write32(kW + MW_LOAD_STEP, 0); // not read by the tests
    for (const Row& row : rows) {
        psp_write32(kW + MW_STATE, row.state);
        EXPECT_EQ(call(0x3DF34, {kW}), row.closed) << row.state;
        EXPECT_EQ(call(0x3DDFC, {kW}), row.past2) << row.state;
        EXPECT_EQ(call(0x3DF40, {kW}), row.past3) << row.state;
    }
}

TEST_F(LayersWindow, FigureRequestsRestartApplyPicturesAndMark) {
    ready();
    const uint32_t record = plant_block(88);
    // The two picture hashes are the words at +32 and +36 of the record.
    kit::plant32(record + 32, {0xFACE0, 0xFACE1});
    g_figure_record = record;
    psp_write32(kW + MW_PICTURES, 0xA4C);
    // Each figure's object nests a picture object with two sprites.
    uint32_t sprites[22][2];
    for (uint32_t i = 0; i < 22; ++i) {
        // The sprites are reached in two steps: entry 0 of the figure's display leads to the
        // nested display, whose entries 0 and 1 hold them.
        const uint32_t nested = display(i);
        g_entries_by_index[{display_of(figures[i]), 0}] = entry(nested);
        for (uint32_t p = 0; p < 2; ++p) {
            sprites[i][p] = plant_block(32);
            g_entries_by_index[{nested, p}] = entry(0, sprites[i][p]);
        }
    }
    struct Row {
        uint32_t fn, a1, a2, index, slot, bit, record;
    };
    // The order of the rows matters, because the functions with a single argument reuse the record
    // last given to their slot. Record 7 from the second row serves the next two, and 9 from the
    // fifth serves the last. An index is cut to 16 bits, so 0x10002 means figure 2.
    const Row rows[] = {
        {0x3E388, 5, 0, 5, 1, 0x80, 1},     // a leave before any enter uses record 1
        {0x3DFD0, 7, 0x10002, 2, 0, 0x8, 7},
        {0x3E0C0, 4, 0, 4, 0, 0x10, 7},
        {0x3E1AC, 0, 0, 0, 0, 0x20, 7},
        {0x3E298, 9, 21, 21, 1, 0x40, 9},
        {0x3E474, 1, 0, 1, 1, 0x100, 9},
    };
    uint32_t flags = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fn);
        g_log.clear();
        // Starts from a hidden figure, so the flags 3 and the shown word 1 below have to come from
        // the request.
        psp_write16(display_of(figures[row.index]) + gfx_display::display_object::FLAGS, 0x23);
        psp_write32(figures[row.index] + OBJ_SHOWN, 0);
        call(row.fn, {kW, row.a1, row.a2});
        flags |= row.bit;
        // Request bits add up; a new request leaves the earlier ones pending.
        EXPECT_EQ(w(kW + MW_FLAGS), flags);
        EXPECT_EQ(h(kW + MW_SLOT_INDEX + 2 * row.slot), row.index);
        EXPECT_EQ(h(kW + MW_SLOT_ELEMENT + 2 * row.slot), row.index + 39);
        EXPECT_EQ(h(kW + MW_SLOT_RECORD + 2 * row.slot), row.record);
        EXPECT_EQ(h(kW + MW_MARKS + 2 * row.index), 1u);
        EXPECT_EQ(w(figures[row.index] + OBJ_SHOWN), 1u);
        EXPECT_EQ(flags_of(figures[row.index]), 3u);
        EXPECT_EQ(start_of(figures[row.index]), 4u * row.index * 32);
        ASSERT_EQ(calls_to(data_tables::QUERY_RECORD).size(), 1u);
        EXPECT_EQ(calls_to(data_tables::QUERY_RECORD)[0].args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(calls_to(data_tables::QUERY_RECORD)[0].args[1], 19u);
        EXPECT_EQ(calls_to(data_tables::QUERY_RECORD)[0].args[2], row.record);
        const auto pics = calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH);
        ASSERT_EQ(pics.size(), 2u);
        for (uint32_t p = 0; p < 2; ++p) {
            EXPECT_EQ(pics[p].args[0], sprites[row.index][p]);
            EXPECT_EQ(pics[p].args[1], 0xFACE0 + p);
            // The pictures are looked up in the window's picture file, whose request key is passed
            // along with the hash.
            EXPECT_EQ(pics[p].args[2], 0xA4Cu);
        }
        EXPECT_EQ(w(layer(1) + LAYER_CURRENT), figures[row.index]);
    }
    // An answer of 1 means that nothing is pending. Bits 0x20 and 0x100 hold back neither test,
    // while 0x8 holds back 0x3E5A0 but not 0x3E560.
    EXPECT_EQ(call(0x3E5A0, {kW}), 0u);
    EXPECT_EQ(call(0x3E560, {kW}), 0u);
    psp_write32(kW + MW_FLAGS, 0x8 | 0x20 | 0x100);
    EXPECT_EQ(call(0x3E560, {kW}), 1u);
    EXPECT_EQ(call(0x3E5A0, {kW}), 0u);
    psp_write32(kW + MW_FLAGS, 0x20 | 0x100);
    EXPECT_EQ(call(0x3E5A0, {kW}), 1u);
    // Indexes outside the table or of the other slot, and an unloaded
    // window, change nothing; the tests then report nothing pending.
    const std::vector<uint8_t> before = kit::bytes(kW + MW_FLAGS, MW_SIZE - MW_FLAGS);
    g_log.clear();
    // 22 is the first index past the table. Figure 3 is refused by a function of slot 0 and figure
    // 4 by one of slot 1; in the accepted rows slot 0 has even indexes and slot 1 odd ones.
    call(0x3DFD0, {kW, 3, 22});
    call(0x3DFD0, {kW, 3, 0xFFFF});
    call(0x3E0C0, {kW, 3});
    call(0x3E388, {kW, 4});
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_FIGURE), 4u);
    psp_write32(kW + MW_FLAGS, 0x8 | 0x10);
    psp_write32(kW + MW_LOAD_STEP, 0);
    // Figure 1 fits this slot, so the load step alone is what stops the call.
    call(0x3E298, {kW, 3, 1});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(call(0x3E5A0, {kW}), 1u);
    EXPECT_EQ(call(0x3E560, {kW}), 1u);
    // Puts back the two words the test itself changed, so that the comparison shows just what the
    // refused calls did.
    psp_write32(kW + MW_FLAGS, 0x20 | 0x100);
    psp_write32(kW + MW_LOAD_STEP, 2);
    EXPECT_EQ(kit::bytes(kW + MW_FLAGS, MW_SIZE - MW_FLAGS), before);
}

} // namespace
