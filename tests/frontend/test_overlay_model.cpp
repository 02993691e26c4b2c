// The overlay menu's model, actions, input hook and visual offset, driven the
// way the window thread (input samples), the main thread (Escape) and the
// present thread (views) drive them.
#include "frontend/input.h"
#include "frontend/overlay.h"
#include "frontend/overlay_internal.h"
#include "frontend/window_internal.h"
#include "runtime/hle/audio_out.h"

#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Length of the key state handed to the hook, indexed by SDL scancode. keys() writes state[k]
// without a range check, so any code passed to it has to stay below 512.
constexpr int kKeyCount = 512;
// SDL scancodes, written as plain numbers. In the default controls C, F, V, B and N belong to
// slots 0, 1, 2, 4 and 6, so many tests can press a slot by its key.
constexpr int kB = 5, kC = 6, kF = 9, kN = 17, kV = 25;
constexpr int kReturn = 40, kEscape = 41, kBackspace = 42;
constexpr int kF9 = 66, kF11 = 68, kF12 = 69;
constexpr int kRight = 79, kLeft = 80, kDown = 81, kUp = 82;
constexpr int kLShift = 225;

// Profile folder relative to the data root given to rivo_save_init. slot_file() relies on the save
// code using this same path below that root.
const char* const kSlotDir = "ms/PSP/SAVEDATA/QKTZ04183";

// The std::string is built while the lock is held, so the caller gets a stable copy even if
// another thread sets a status right afterwards.
std::string status() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_status_msg;
}

// Takes a reference so that the copy into the return value happens under the lock; with a by-value
// parameter the shared variable would be read before the lock is taken. g_ov_lock is a plain
// std::mutex, so a caller that already holds it must read the variable directly.
template <class T>
T locked(const T& v) {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return v;
}

// A std::string copy made under the lock, for comparing the path before and after a second
// rivo_overlay_init.
std::string cfg_path_in_use() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_cfg_path;
}

// The menu's own copy of the settings, which the actions edit. Compare with live_cfg(), the copy
// the input layer works from; tests that check both prove that an edit was also passed on.
ControlsConfig cfg_copy() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_ov_cfg;
}

// Asks the input layer and not the menu, so a change shows up here only once it has been installed
// there.
ControlsConfig live_cfg() {
    ControlsConfig c;
    rivo_input_get_config(&c);
    return c;
}

// Splits a 64-bit button mask over the two 32-bit halves of the device state. Button 40, 1ull <<
// 40, gives buttons_lo 0 and buttons_hi 1 << 8.
HidDeviceState device(uint64_t buttons = 0, uint8_t hat = 0) {
    HidDeviceState d{};
    d.buttons_lo = (uint32_t)buttons;
    d.buttons_hi = (uint32_t)(buttons >> 32);
    d.hat = hat;
    return d;
}

// The menu as a fresh process has it, also when the tests share one.
void reset_menu() {
    // The atomics are reset without the lock; the fields below it are plain variables shared
    // between threads and need it.
    g_open.store(0);
    g_cfg_dirty.store(0);
    g_restart_req.store(0);
    g_closed.store(0);
    g_disp_mode.store(0);
    rivo_input_set_mode(0);
    std::lock_guard<std::mutex> lock(g_ov_lock);
    // -1 means that no capture is running. 0 would not do, because slot 0 is a real slot.
    g_capture_slot = -1;
    g_capture_hid = 0;
    g_save_sel_slot = 1;
    std::memset(g_save_info, 0, sizeof g_save_info);
    g_save_del_confirm = 0;
    g_status_msg[0] = '\0';
    g_live_9btn_mask = 0;
    // The previous sample is what new presses are measured against. Leftovers from an earlier test
    // would hide a press of the same key or button.
    std::memset(g_prev_ks, 0, sizeof g_prev_ks);
    g_prev_hid_btns = 0;
    g_prev_hid_hat = 0;
}

// An open menu over the default controls, writing controls.cfg and the
// profiles into a scratch folder; the first sample after opening has
// settled the edges.
class Overlay : public ::testing::Test {
protected:
    // The order matters: the default settings are installed before rivo_overlay_init, because init
    // takes the visual offset and the audio settings from the installed config. Escape then opens
    // the menu, which reset_menu left closed, and the empty sample gives the next press something
    // to be new against.
    void SetUp() override {
        kit::setup();
        reset_menu();
        data_ = dir_ / "data";
        rivo_save_init(data_.c_str(), 1);
        ControlsConfig cfg;
        rivo_input_default_config(&cfg);
        rivo_input_update_config(&cfg);
        cfg_path_ = (dir_ / "controls.cfg").string();
        rivo_overlay_init(cfg_path_.c_str());
        rivo_overlay_on_escape();
        keys({});
    }

    // One sample with the given keys held (and optional devices and pad bits).
    int keys(std::initializer_list<int> held, const std::vector<HidDeviceState>& hid = {}, uint32_t pad = 0) {
        // Builds a complete key state for each sample, so a key missing from the list counts as
        // released. A test holds a key by naming it in consecutive calls and releases it by
        // leaving it out. The result is the hook's own: 1 when the menu takes the input, 0 when it
        // is closed.
        std::vector<uint8_t> state(kKeyCount, 0);
        for (int k : held) state[k] = 1;
        return overlay_input_cb(state.data(), kKeyCount, hid.empty() ? nullptr : hid.data(), (int)hid.size(),
                                pad, 0);
    }
    int devices(const std::vector<HidDeviceState>& hid) { return keys({}, hid); }
    // Press and release.
    void tap(int key) {
        // The second, empty sample is needed for repeated taps: without a release in between, the
        // same key would count as held and not as pressed again.
        keys({key});
        keys({});
    }
    // Puts the menu straight on an item without key presses. The selection and scroll are written
    // after goto_page so that the page change cannot overwrite them.
    void select(uint32_t page, int32_t sel, int32_t scroll = 0) {
        goto_page(page);
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_sel = sel;
        g_scroll = scroll;
    }
    // Reads the file back from disk, so it shows what was really written and not what the menu
    // holds. A failed load is reported as a test failure here, but the test goes on.
    ControlsConfig saved_cfg() {
        ControlsConfig c;
        EXPECT_EQ(rivo_input_load_config(&c, cfg_path_.c_str(), 0), 0);
        return c;
    }

    TempDir dir_;
    fs::path data_;
    std::string cfg_path_;
};

// A save-data folder with the given profiles present (a zeroed image each)
// and profile 1 active.
class OverlayProfiles : public Overlay {
protected:
    // The base SetUp has to run first because it assigns data_. create_directories makes the whole
    // chain of folders, so make_profile can write straight into it.
    void SetUp() override {
        Overlay::SetUp();
        fs::create_directories(data_ / kSlotDir);
    }
    // Profiles are numbered from 1 in file names, item ids and g_save_sel_slot, while g_save_info
    // counts from 0: profile 2 is RIV2DAT_slot2 and g_save_info[1].
    fs::path slot_file(int n) const { return data_ / kSlotDir / ("RIV2DAT_slot" + std::to_string(n)); }
    // The count constructor gives the string its full length in zero bytes; a string made from a
    // literal "\0" would be empty.
    void make_profile(int n) { write_file(slot_file(n), std::string(RIVO_SAVE_IMAGE_SIZE, '\0')); }
    // Page 8 for profile n, through the list of page 7.
    void open_profile(int n) {
        goto_page(7);
        // The items of page 7 have ids 270 to 274 for profiles 1 to 5, hence 269 + n. Direction 0
        // means activate; left or right would not open the profile.
        activate_item(269 + (uint32_t)n, 0, false);
        // A failing ASSERT leaves only this helper, not the test that called it, so the checks
        // after the call still run.
        ASSERT_EQ(locked(g_page), 8u);
    }
};

// ---------------------------------------------------------------------------
// Escape, pages and items
// ---------------------------------------------------------------------------

TEST_F(Overlay, EscapeOpensClosesAndReturnsToMain) {
    // The fixture has already opened the menu, so the first Escape of this test closes it.
    EXPECT_EQ(g_open.load(), 1);
    EXPECT_EQ(locked(g_page), 0u);
    EXPECT_EQ(locked(g_sel), 0);
    rivo_overlay_on_escape();
    EXPECT_EQ(g_open.load(), 0);

    // Reopening starts over at the first item of the main page.
    rivo_overlay_on_escape();
    // From a page below main, Escape goes up one level and leaves the menu open; only on the main
    // page does it close. The nonzero selection makes the return to item 0 visible.
    select(4, 2);
    rivo_overlay_on_escape();
    EXPECT_EQ(g_open.load(), 1);
    EXPECT_EQ(locked(g_page), 0u);
    select(6, 3);
    rivo_overlay_on_escape(); // page 6 -> main
    rivo_overlay_on_escape(); // main -> closed
    rivo_overlay_on_escape();
    EXPECT_EQ(locked(g_page), 0u);
    EXPECT_EQ(locked(g_sel), 0);
}

TEST_F(Overlay, EscapeCancelsARunningCapture) {
    // Item ids on page 2 are 100 plus the slot, so item 103 captures slot 3, the one selected
    // here. Escape must use itself up on the capture: the page, the selection and the open menu
    // stay as they were.
    select(2, 3);
    activate_item(103, 0, false);
    ASSERT_EQ(locked(g_capture_slot), 3);
    rivo_overlay_on_escape();
    EXPECT_EQ(locked(g_capture_slot), -1);
    EXPECT_EQ(locked(g_page), 2u);
    EXPECT_EQ(locked(g_sel), 3);
    EXPECT_EQ(g_open.load(), 1);
    EXPECT_EQ(status(), "Captura cancelada.");
}

TEST_F(Overlay, ClosingWritesControlsOnlyAfterAChange) {
    // The fixture leaves g_cfg_dirty at 0, so this close has nothing to write and the file must
    // not appear.
    rivo_overlay_on_escape();
    EXPECT_FALSE(fs::exists(cfg_path_)) << "closed without a change";

    rivo_overlay_on_escape();
    select(4, 0);
    // Two single steps of +1 from the default 0 give the 2 ms expected in the file later.
    activate_item(200, +1, false);
    activate_item(200, +1, false);
    EXPECT_FALSE(fs::exists(cfg_path_)) << "nothing is written while the menu stays open";
    // Two presses are needed: the first goes from page 4 to main, the second closes the menu and
    // writes the file.
    rivo_overlay_on_escape();
    rivo_overlay_on_escape();
    ASSERT_EQ(g_open.load(), 0);
    EXPECT_EQ(saved_cfg().audio_offset_ms, 2);
    EXPECT_EQ(g_cfg_dirty.load(), 0);

    // With the file removed, a second write would bring it back. This shows that closing cleared
    // the dirty flag, and that closing through an item follows the same rule as Escape.
    fs::remove(cfg_path_);
    rivo_overlay_on_escape();
    activate_item(1, 0, false); // Continuar
    EXPECT_EQ(g_open.load(), 0);
    EXPECT_FALSE(fs::exists(cfg_path_)) << "the change was written once";
}

TEST_F(Overlay, AFailedWriteKeepsTheChangesForTheNextClose) {
    // A directory standing under the file's name makes the write fail without depending on
    // permissions.
    fs::create_directories(cfg_path_); // a folder where the file goes
    select(4, 0);
    activate_item(201, +1, false);
    rivo_overlay_on_escape();
    rivo_overlay_on_escape();
    EXPECT_EQ(g_open.load(), 0);
    // The flag is cleared only after a successful write. Clearing it beforehand would lose the
    // change, since the next close would find nothing to save.
    EXPECT_EQ(g_cfg_dirty.load(), 1);

    // The directory is empty, so fs::remove can take it away. The next two Escapes open and close
    // the menu, and that close writes the visual offset of 1 that was kept.
    fs::remove(cfg_path_);
    rivo_overlay_on_escape();
    rivo_overlay_on_escape();
    EXPECT_EQ(saved_cfg().visual_offset_ms, 1);
}

// What a page should hold right after the fixture's SetUp. rows is the number of items visible at
// once, which can be smaller than count; the page then scrolls.
struct PageShape {
    uint32_t page;
    int count;
    uint32_t first_id, last_id;
    int rows;
    const char* title;
};

class PageItems : public Overlay, public ::testing::WithParamInterface<PageShape> {};

// The ids that show a value which left and right can change. The model marks them with flag 1, and
// sideways input acts on such items only.
bool is_value_id(uint32_t id) {
    static const uint32_t ids[] = {12, 13, 14, 200, 201, 202, 220, 221, 240, 241};
    for (uint32_t v : ids)
        if (v == id) return true;
    return false;
}

// Checks each page from the inside and at its edges, so a count that no longer matches the item
// table is caught from both sides.
TEST_P(PageItems, HoldTheirItemsAndNothingAround) {
    const PageShape& s = GetParam();
    EXPECT_EQ(page_item_count(s.page), s.count);
    EXPECT_EQ(page_rows(s.page), s.rows);
    char buf[48];
    EXPECT_STREQ(page_title(s.page, buf, sizeof buf), s.title);
    EXPECT_EQ(get_page_item(s.page, 0).id, s.first_id);
    EXPECT_EQ(get_page_item(s.page, s.count - 1).id, s.last_id);
    for (int i = 0; i < s.count; ++i) {
        const OverlayItem it = get_page_item(s.page, i);
        EXPECT_GT(std::strlen(it.label), 0u) << i;
        EXPECT_GE(std::strlen(it.help), 16u) << i;
        EXPECT_EQ(it.flags, is_value_id(it.id) ? 1u : 0u) << it.label;
    }
    // One before the first, one past the last, and the largest int. Each must give an item with
    // empty strings rather than null pointers, since EXPECT_STREQ tells the two apart, and with id
    // 0.
    for (int i : {-1, s.count, INT_MAX}) {
        const OverlayItem it = get_page_item(s.page, i);
        EXPECT_STREQ(it.label, "") << i;
        EXPECT_STREQ(it.help, "") << i;
        EXPECT_EQ(it.id, 0u) << i;
        EXPECT_EQ(it.flags, 0u) << i;
    }
}

// Page 0 shows 7 of its 9 items and pages 2 and 3 show 7 of 12, so these three scroll. Page 8 has
// 3 items starting at 281 because no profile file exists in the fixture, and its title says ATIVO
// because profile 1 is active. The lambda builds the test names, which googletest wants unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    AllPages, PageItems,
    ::testing::Values(PageShape{0, 9, 1, 9, 7, "RI'VO RECOMP - MENU PRINCIPAL"},
                      PageShape{1, 7, 10, 300, 8, "CONTROLES (KEY CONFIG)"},
                      PageShape{2, 12, 100, 300, 7, "KEY CONFIG - TECLADO ARCADE"},
                      PageShape{3, 12, 120, 300, 7, "KEY CONFIG - CONTROLE HID ARCADE"},
                      PageShape{4, 5, 200, 300, 8, "SINCRONIA / OFFSET (AUDIO & VISUAL)"},
                      PageShape{5, 3, 220, 300, 8, "CONFIGURACOES DE AUDIO"},
                      PageShape{6, 4, 240, 300, 8, "CONFIGURACOES DE VIDEO"},
                      PageShape{7, 6, 270, 300, 8, "GERENCIAR SAVES (5 PERFIS)"},
                      PageShape{8, 3, 281, 300, 8, "SAVE DATA - SLOT 1 (ATIVO)"},
                      PageShape{9, 3, 260, 300, 8, "EXTRAS E EXPANSOES"}),
    [](const ::testing::TestParamInfo<PageShape>& i) { return "page" + std::to_string(i.param.page); });

TEST_F(Overlay, GeneratedItemsCarryTheirSlotAndProfile) {
    // Ids are a base plus an index: 100 + 4 is slot 4 on the keyboard page, 120 + 10 is slot 10 on
    // the HID page, and 270 + 2 is the third profile. Labels count from 1, so slot 4 reads "5:".
    EXPECT_STREQ(get_page_item(2, 4).label, "5: Vermelho");
    EXPECT_EQ(get_page_item(2, 4).id, 104u);
    EXPECT_STREQ(get_page_item(3, 10).label, "Select");
    EXPECT_EQ(get_page_item(3, 10).id, 130u);
    EXPECT_STREQ(get_page_item(2, 11).help,
                 "Retorna ao menu de Controles (as teclas ja estao salvas em controls.cfg).");
    EXPECT_STREQ(get_page_item(7, 2).label, "Slot 3");
    EXPECT_EQ(get_page_item(7, 2).id, 272u);
    // 10 is the first number past the last page. It answers with no items and an empty title, so a
    // bad page number draws nothing.
    EXPECT_EQ(page_item_count(10), 0);
    EXPECT_EQ(get_page_item(10, 0).id, 0u);
    char buf[48];
    EXPECT_STREQ(page_title(10, buf, sizeof buf), "");
}

TEST_F(Overlay, ProfilePageFollowsTheSelectedProfile) {
    {
        // The selected profile is set directly, without going through page 7. Profile 3 has no
        // file, so the page offers three items and Back sits at index 2.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_save_sel_slot = 3;
    }
    EXPECT_EQ(get_page_item(8, 2).id, 300u);
    EXPECT_EQ(get_page_item(8, 3).id, 0u) << "no fourth item without the profile";
    char buf[48];
    EXPECT_STREQ(page_title(8, buf, sizeof buf), "SAVE DATA - SLOT 3");

    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Index 2 is profile 3. Marking it as present switches the page to its four-item form,
        // whose first id is 280 instead of 281.
        g_save_info[2].exists = 1;
    }
    EXPECT_EQ(page_item_count(8), 4);
    EXPECT_EQ(get_page_item(8, 0).id, 280u);
    EXPECT_STREQ(get_page_item(8, 2).label, "Deletar este Save");
    EXPECT_EQ(get_page_item(8, 3).id, 300u);
    EXPECT_STREQ(get_page_item(8, 3).label, "Voltar");
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Arming the delete changes only the label of the item; its place and the item count stay
        // the same.
        g_save_del_confirm = 1;
    }
    EXPECT_STREQ(get_page_item(8, 2).label, "CONFIRMAR: DELETAR SAVE?");

    // The view gives the same answers as the model it was taken from.
    OverlayView v;
    // The view is a snapshot that the view_ functions work on alone. Clearing exists in the copy
    // below turns its page back to three items, which shows that they do not look at the shared
    // model.
    overlay_take_view(&v);
    EXPECT_EQ(view_page_item_count(v, 8), 4);
    EXPECT_STREQ(view_page_item(v, 8, 2).label, "CONFIRMAR: DELETAR SAVE?");
    v.save_info[2].exists = 0;
    EXPECT_EQ(view_page_item_count(v, 8), 3);
    EXPECT_EQ(view_page_item(v, 8, 0).id, 281u);
}

TEST_F(Overlay, GenerationHookTellsTheWindowWhenToRedraw) {
    // An open menu answers g_gen + 2, and opening it has already raised g_gen, hence at least 3.
    const uint64_t open_gen = overlay_gen_cb();
    EXPECT_GE(open_gen, 3u);
    set_status("x");
    EXPECT_GT(overlay_gen_cb(), open_gen);
    // With g_gen at 0 an open menu gives 2, while a closed one gives 1. The closed value therefore
    // differs from what an open menu reports, and the window sees the change on closing.
    g_gen.store(0);
    EXPECT_EQ(overlay_gen_cb(), 2u);
    rivo_overlay_on_escape();
    EXPECT_EQ(overlay_gen_cb(), 1u);
}

TEST_F(Overlay, StatusLineIsCutAndStamped) {
    // Read before the call, so the stamp set inside it cannot be smaller.
    const uint32_t before = SDL_GetTicks();
    set_status(std::string(200, 'a').c_str());
    // 95 characters are left of 200: the text is cut to fit and still ends in a terminator. A null
    // text clears the line instead of being read.
    EXPECT_EQ(status(), std::string(95, 'a'));
    EXPECT_GE(locked(g_status_ticks), before);
    set_status(nullptr);
    EXPECT_EQ(status(), "");
}

// The drawing reads copies; a status written meanwhile is never seen half
// done.
TEST_F(Overlay, ViewsNeverSeeAHalfWrittenStatus) {
    // Both texts are 90 characters long, below the cut at 95, so a complete status equals one of
    // them exactly. Any mixture of A and B means the copy was taken in the middle of a write.
    const std::string a(90, 'A'), b(90, 'B');
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) set_status((i & 1 ? a : b).c_str());
        done.store(true);
    });
    int torn = 0;
    while (!done.load()) {
        OverlayView v;
        overlay_take_view(&v);
        const std::string s = v.status_msg;
        // Empty is accepted because the reader may take a view before the writer has set its first
        // status.
        if (!s.empty() && s != a && s != b) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

// Escape on the main thread while the window thread samples.
TEST_F(Overlay, EscapeAndSamplesRunSideBySide) {
    std::atomic<bool> done{false};
    std::thread window([&] {
        while (!done.load()) keys({kF});
    });
    // Each Escape on the main page toggles the menu once. From open, 400 toggles end at open
    // again; a lost or doubled toggle would make that number odd. This also needs the samples to
    // leave the page alone, because an Escape on another page would not toggle.
    for (int i = 0; i < 400; ++i) rivo_overlay_on_escape();
    done.store(true);
    window.join();
    EXPECT_EQ(g_open.load(), 1); // an even number of toggles
}

// One edge of the page graph. When open is 0 the move closes the menu, and to is not checked.
struct Move {
    uint32_t from;
    uint32_t id; // 0: Back
    uint32_t to;
    int open;
};

class PageGraph : public Overlay, public ::testing::WithParamInterface<Move> {};

TEST_P(PageGraph, LeadsWhereItShould) {
    const Move& m = GetParam();
    // Starts at item 2, so the selection of 0 expected afterwards has to come from the page change
    // itself.
    select(m.from, 2);
    if (m.id) activate_item(m.id, 0, false);
    else go_back();
    EXPECT_EQ(g_open.load(), m.open);
    if (m.open) {
        EXPECT_EQ(locked(g_page), m.to);
        EXPECT_EQ(locked(g_sel), 0) << "the new page opens at its first item";
        EXPECT_EQ(locked(g_scroll), 0);
    }
}

// Item 300, the Back entry, must lead to the same place as go_back(): from page 2 to 1, from 8 to
// 7, from 4 to 0. On the main page both go_back() and item 1 close the menu.
INSTANTIATE_TEST_SUITE_P(
    Moves, PageGraph,
    ::testing::Values(Move{0, 2, 1, 1}, Move{0, 3, 4, 1}, Move{0, 4, 5, 1}, Move{0, 5, 6, 1}, Move{0, 6, 7, 1},
                      Move{0, 7, 9, 1}, Move{1, 10, 2, 1}, Move{1, 11, 3, 1}, Move{7, 272, 8, 1},
                      Move{2, 0, 1, 1}, Move{3, 0, 1, 1}, Move{8, 0, 7, 1}, Move{1, 0, 0, 1}, Move{4, 0, 0, 1},
                      Move{5, 0, 0, 1}, Move{6, 0, 0, 1}, Move{7, 0, 0, 1}, Move{9, 0, 0, 1},
                      Move{0, 0, 0, 0}, Move{0, 1, 0, 0}, Move{2, 300, 1, 1}, Move{8, 300, 7, 1},
                      Move{4, 300, 0, 1}),
    [](const ::testing::TestParamInfo<Move>& i) {
        // The id is part of the name because several moves start from the same page, and test
        // names must not repeat.
        return "page" + std::to_string(i.param.from) + (i.param.id ? "_item" + std::to_string(i.param.id) : "_back");
    });

TEST_F(Overlay, ProfileItemChoosesTheProfileShown) {
    goto_page(7);
    // 274 - 269 = 5, the last profile.
    activate_item(274, 0, false);
    EXPECT_EQ(locked(g_save_sel_slot), 5);
    EXPECT_EQ(locked(g_page), 8u);
    goto_page(7);
    activate_item(271, +1, false); // left and right do not open a profile
    EXPECT_EQ(locked(g_page), 7u);
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

struct ActCase {
    // One row of the action table: the setting starts at start, item id is used once with dir (-1
    // left, 0 activate, +1 right) and with or without shift, and must end at expect.
    const char* name;
    uint32_t id;
    int dir;
    bool shift;
    // A pointer to member lets one test body read and write whichever setting the row names, in
    // the menu's copy and in the input layer's copy alike.
    int32_t ControlsConfig::*field;
    int32_t start, expect;
    int reported_mode; // the window's display mode before the action
    // Tells whether the action counts as a change and sets g_cfg_dirty. That also holds when the
    // value was already at its limit: audio at 150 stepped right stays 150 and is still marked.
    bool applied = true;
};

class Actions : public Overlay, public ::testing::WithParamInterface<ActCase> {};

TEST_P(Actions, ChangeTheSettingAndPutItIntoForce) {
    const ActCase& c = GetParam();
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_ov_cfg.*c.field = c.start;
    }
    // Puts the starting value into force first, so that the input and audio layers agree with the
    // menu before the action. The dirty flag is then cleared, so a 1 afterwards can only come from
    // the action.
    apply_cfg_live();
    g_cfg_dirty.store(0);
    g_disp_mode.store(c.reported_mode);

    activate_item(c.id, c.dir, c.shift);
    const ControlsConfig cfg = cfg_copy();
    EXPECT_EQ(cfg.*c.field, c.expect);
    // Checked in each place that keeps a value: the input layer, the audio output and the visual
    // offset. An action that edited only the menu's copy would fail here.
    EXPECT_EQ(live_cfg().*c.field, c.expect) << "the input layer has it at once";
    EXPECT_EQ(psp_audio_get_master_volume(), cfg.master_volume);
    EXPECT_EQ(psp_audio_get_bgm_offset_ms(), cfg.audio_offset_ms);
    EXPECT_EQ(g_visual_offset_ms.load(), cfg.visual_offset_ms);
    EXPECT_EQ(g_cfg_dirty.load(), c.applied ? 1 : 0);
}

// A plain step is 1 and shift makes it 5, held at the limits: -148 - 5 stops at -150, 48 + 5 at
// 50, 3 - 5 at 0. The buffer goes round 10, 16, 32, so 32 right gives 10 and 10 left gives 32; a
// value of 12 counts as 16 and goes on to 32. Display modes also go round: 0 left gives 2, 2 right
// gives 0. Switches toggle in either direction and on activate.
INSTANTIATE_TEST_SUITE_P(
    Table, Actions,
    ::testing::Values(
        ActCase{"audio_right_at_top", 200, +1, false, &ControlsConfig::audio_offset_ms, 150, 150, 0},
        ActCase{"audio_shift_left_to_bottom", 200, -1, true, &ControlsConfig::audio_offset_ms, -148, -150, 0},
        ActCase{"audio_shift_right", 200, +1, true, &ControlsConfig::audio_offset_ms, 0, 5, 0},
        ActCase{"audio_activate_nothing", 200, 0, false, &ControlsConfig::audio_offset_ms, 7, 7, 0, false},
        ActCase{"visual_left", 201, -1, false, &ControlsConfig::visual_offset_ms, 0, -1, 0},
        ActCase{"visual_left_at_bottom", 201, -1, true, &ControlsConfig::visual_offset_ms, -150, -150, 0},
        ActCase{"trim_shift_right_to_top", 202, +1, true, &ControlsConfig::key_trim_ms, 48, 50, 0},
        ActCase{"trim_left_at_zero", 202, -1, false, &ControlsConfig::key_trim_ms, 0, 0, 0},
        ActCase{"volume_right_at_top", 220, +1, false, &ControlsConfig::master_volume, 100, 100, 0},
        ActCase{"volume_left", 220, -1, false, &ControlsConfig::master_volume, 100, 99, 0},
        ActCase{"volume_shift_left_to_zero", 220, -1, true, &ControlsConfig::master_volume, 3, 0, 0},
        ActCase{"buffer_16_right", 221, +1, false, &ControlsConfig::audio_buf_ms, 16, 32, 0},
        ActCase{"buffer_32_right", 221, +1, false, &ControlsConfig::audio_buf_ms, 32, 10, 0},
        ActCase{"buffer_10_left", 221, -1, false, &ControlsConfig::audio_buf_ms, 10, 32, 0},
        ActCase{"buffer_12_counts_as_16", 221, +1, false, &ControlsConfig::audio_buf_ms, 12, 32, 0},
        ActCase{"buffer_activate_steps_on", 221, 0, false, &ControlsConfig::audio_buf_ms, 10, 16, 0},
        ActCase{"keyboard_layer_left_toggles", 13, -1, false, &ControlsConfig::arcade_keyboard, 1, 0, 0},
        ActCase{"hid_layer_right_toggles", 14, +1, false, &ControlsConfig::arcade_hid, 0, 1, 0},
        ActCase{"vsync_activate_toggles", 241, 0, false, &ControlsConfig::vsync, 1, 0, 0},
        ActCase{"display_activate_in_window", 240, 0, false, &ControlsConfig::display_mode, 0, 1, 0},
        ActCase{"display_left_in_window", 240, -1, false, &ControlsConfig::display_mode, 0, 2, 0},
        ActCase{"display_right_in_full_screen", 240, +1, false, &ControlsConfig::display_mode, 2, 0, 2}),
    [](const ::testing::TestParamInfo<ActCase>& i) { return std::string(i.param.name); });

TEST_F(Overlay, ArcadeModeStepsRoundAndStaysOutOfTheFile) {
    rivo_input_set_mode(0);
    const ControlsConfig before = cfg_copy();
    // Direction 0 steps forward like +1. From 0 the modes run 1, 2, round to 0, then backwards
    // round to 2, and 1.
    const struct { int dir, mode; } steps[] = {{+1, 1}, {0, 2}, {+1, 0}, {-1, 2}, {-1, 1}};
    for (const auto& s : steps) {
        activate_item(12, s.dir, false);
        EXPECT_EQ(rivo_input_get_mode(), s.mode) << s.dir;
    }
    const ControlsConfig after = cfg_copy();
    // The mode lives in the input layer and not in the settings, so the menu's copy must stay the
    // same byte for byte and no write becomes due.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(g_cfg_dirty.load(), 0);
}

TEST_F(Overlay, RestoreDefaultsResetsOnlyTheControls) {
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
            // 30 + k runs from 30 to 40 and differs from the default key in each slot, so a slot
            // that was not restored shows up. Hat bindings and zeroed menu buttons do the same for
            // the other two tables.
            g_ov_cfg.kbd_key[k] = 30 + k;
            g_ov_cfg.hid_bind[k] = {HID_BIND_HAT_UP, 0};
            g_ov_cfg.menu_btn[k] = 0;
        }
        g_ov_cfg.arcade_keyboard = 0;
        // These three lie outside the key bindings and arcade switches. They must survive the
        // reset, down to the device name filter.
        g_ov_cfg.audio_offset_ms = 7;
        g_ov_cfg.vsync = 0;
        std::strcpy(g_ov_cfg.arcade_device_match, "mine");
    }
    activate_item(15, 0, false);
    const ControlsConfig c = live_cfg();
    // The default keys by slot as scancodes: C, F, V, G, B, H, N, J, M, then Return for Start and
    // Backspace for Select.
    const int32_t keys[RIVO_SLOT_COUNT] = {6, 9, 25, 10, 5, 11, 17, 13, 16, 40, 42};
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        EXPECT_EQ(c.kbd_key[k], keys[k]) << k;
        EXPECT_EQ(c.hid_bind[k].kind, HID_BIND_BUTTON) << k;
        EXPECT_EQ(c.hid_bind[k].index, k) << k;
        EXPECT_EQ(c.menu_btn[k], k_controls_slots[k].menu_btn) << k;
    }
    EXPECT_EQ(c.arcade_keyboard, 1);
    EXPECT_EQ(c.audio_offset_ms, 7);
    EXPECT_EQ(c.vsync, 0);
    EXPECT_STREQ(c.arcade_device_match, "mine");
    EXPECT_EQ(status(), "Controles restaurados para o padrao Ri'vo!");
}

TEST_F(Overlay, ZeroOffsetsClearsAllThree) {
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Three different nonzero values, one of them negative. They are written to the menu's
        // copy only, so the zeros read back from the input layer have to be put there by item 203
        // itself.
        g_ov_cfg.audio_offset_ms = 5;
        g_ov_cfg.visual_offset_ms = -3;
        g_ov_cfg.key_trim_ms = 7;
    }
    activate_item(203, 0, false);
    const ControlsConfig c = live_cfg();
    EXPECT_EQ(c.audio_offset_ms, 0);
    EXPECT_EQ(c.visual_offset_ms, 0);
    EXPECT_EQ(c.key_trim_ms, 0);
    EXPECT_EQ(g_visual_offset_ms.load(), 0);
    EXPECT_EQ(status(), "Offsets zerados (0 ms).");
}

TEST_F(Overlay, CaptureItemsStartOnActivateOnly) {
    // Sideways input on a capture item does nothing. Otherwise moving left or right on these pages
    // would start waiting for a key.
    activate_item(103, +1, false);
    EXPECT_EQ(locked(g_capture_slot), -1);
    activate_item(103, 0, false);
    EXPECT_EQ(locked(g_capture_slot), 3);
    EXPECT_EQ(locked(g_capture_hid), 0);
    EXPECT_EQ(status(), "Pressione a nova tecla no teclado (ESC cancela)...");
    // 130 - 120 is slot 10 of the HID page. Starting it while the keyboard capture of slot 3 runs
    // replaces that capture: slot, kind and prompt all change.
    activate_item(130, 0, false);
    EXPECT_EQ(locked(g_capture_slot), 10);
    EXPECT_EQ(locked(g_capture_hid), 1);
    EXPECT_EQ(status(), "Pressione o botao no controle arcade HID (ESC cancela)...");
}

TEST_F(Overlay, RestartWritesTheFileAndAsksTheWindowToClose) {
    g_closed.store(0);
    activate_item(8, +1, false);
    EXPECT_EQ(rivo_overlay_restart_requested(), 0) << "left and right do not restart";
    // No setting was changed in this test, yet the file must exist afterwards. Restart writes it
    // regardless of the dirty flag, then closes both the menu and the window.
    activate_item(8, 0, false);
    EXPECT_EQ(rivo_overlay_restart_requested(), 1);
    EXPECT_EQ(g_open.load(), 0);
    EXPECT_EQ(psp_window_closed(), 1);
    EXPECT_TRUE(fs::exists(cfg_path_));
    EXPECT_EQ(g_cfg_dirty.load(), 0);
}

TEST_F(Overlay, QuitAlwaysWritesTheFile) {
    g_closed.store(0);
    // Like restart, quit writes the file even though nothing is marked as changed, but it must not
    // leave a restart request behind.
    activate_item(9, 0, false);
    EXPECT_EQ(g_open.load(), 0);
    EXPECT_EQ(psp_window_closed(), 1);
    EXPECT_EQ(rivo_overlay_restart_requested(), 0);
    EXPECT_EQ(saved_cfg().master_volume, 100);
}

TEST_F(OverlayProfiles, CreatingAProfileActivatesItAndRestarts) {
    g_closed.store(0);
    open_profile(3);
    // Three items mean that the page sees no file for profile 3 and offers to create one through
    // item 281.
    ASSERT_EQ(page_item_count(8), 3);
    activate_item(281, 0, false);
    EXPECT_EQ(rivo_save_get_active_slot(), 3);
    EXPECT_TRUE(fs::exists(slot_file(3)));
    // The new active profile has to arrive in three places: the save layer, controls.cfg and the
    // live settings. If the file still named profile 1, a start that reads it would pick the old
    // one.
    EXPECT_EQ(saved_cfg().active_slot, 3);
    EXPECT_EQ(live_cfg().active_slot, 3);
    EXPECT_EQ(g_open.load(), 0);
    EXPECT_EQ(psp_window_closed(), 1);
    EXPECT_EQ(rivo_overlay_restart_requested(), 1);
}

TEST_F(OverlayProfiles, AFailedProfileOperationStaysOnThePage) {
    // A file where the save folder goes: nothing can be written there.
    const fs::path not_a_folder = dir_ / "not_a_folder";
    write_file(not_a_folder, "");
    // Points the save layer away from the fixture's folder. The root is now an ordinary empty
    // file, so no profile path below it can be opened or created.
    rivo_save_init(not_a_folder.c_str(), 1);
    const struct { uint32_t id; const char* text; } cases[] = {
        {281, "Erro ao criar save neste slot."},
        {282, "Erro ao criar save neste slot."},
        {280, "Erro ao carregar este slot."},
        {283, "Erro ao aplicar Full Unlock."},
    };
    for (const auto& c : cases) {
        open_profile(2);
        // The ids are used directly, including 280 and 283, which the page does not offer for a
        // profile that is missing. Each has to report its own failure, keep the page open and
        // leave profile 1 active.
        activate_item(c.id, 0, false);
        EXPECT_EQ(status(), c.text) << c.id;
        EXPECT_EQ(g_open.load(), 1) << c.id;
        EXPECT_EQ(locked(g_page), 8u) << c.id;
        EXPECT_EQ(cfg_copy().active_slot, 1) << c.id;
    }
    EXPECT_EQ(rivo_overlay_restart_requested(), 0);
    EXPECT_EQ(rivo_save_get_active_slot(), 1);
}

TEST_F(OverlayProfiles, FullUnlockOfAnotherProfileStaysOpen) {
    make_profile(2);
    open_profile(2);
    ASSERT_EQ(page_item_count(8), 4);
    // Profile 1 is the active one, so unlocking profile 2 needs no restart. The page stays open
    // and g_save_info[1], the entry of profile 2, already shows the new state.
    activate_item(283, 0, false);
    EXPECT_EQ(status(), "Full Unlock (100%) aplicado no Slot 2!");
    EXPECT_EQ(locked(g_page), 8u);
    EXPECT_EQ(g_open.load(), 1);
    EXPECT_EQ(locked(g_save_info[1].full_unlock), 1);
    EXPECT_EQ(rivo_overlay_restart_requested(), 0);
}

TEST_F(OverlayProfiles, FullUnlockOfTheActiveProfileRestarts) {
    g_closed.store(0);
    make_profile(1);
    // The same item on the active profile closes the menu and asks for a restart, unlike the case
    // of another profile.
    open_profile(1);
    activate_item(283, 0, false);
    EXPECT_EQ(rivo_overlay_restart_requested(), 1);
    EXPECT_EQ(g_open.load(), 0);
}

TEST_F(OverlayProfiles, SelectingAProfileActivatesItAndRestarts) {
    make_profile(4);
    open_profile(4);
    // Item 280 leads when the profile exists, where 281 leads when it does not. Selecting writes
    // the new active profile to controls.cfg before the restart.
    activate_item(280, 0, false);
    EXPECT_EQ(rivo_save_get_active_slot(), 4);
    EXPECT_EQ(saved_cfg().active_slot, 4);
    EXPECT_EQ(rivo_overlay_restart_requested(), 1);
}

TEST_F(OverlayProfiles, DeleteWantsTwoPressesWithoutAnotherItemBetween) {
    make_profile(2);
    open_profile(2);
    // The page opens at item 0, so two steps down reach the delete item at index 2. The first
    // Return only arms it: the label and status change and the file stays.
    tap(kDown);
    tap(kDown);
    tap(kReturn);
    EXPECT_STREQ(get_page_item(8, 2).label, "CONFIRMAR: DELETAR SAVE?");
    EXPECT_EQ(status(), "Aperte confirmar novamente para DELETAR o slot!");
    EXPECT_TRUE(fs::exists(slot_file(2)));

    // Moving the selection away and back keeps it armed.
    tap(kUp);
    tap(kDown);
    tap(kReturn);
    // The second Return deletes. Without the file the page shrinks from four items to three, so
    // the selection goes back to 0, and the confirmation is cleared with it.
    EXPECT_FALSE(fs::exists(slot_file(2)));
    EXPECT_EQ(status(), "Slot 2 deletado.");
    EXPECT_EQ(page_item_count(8), 3);
    EXPECT_EQ(locked(g_sel), 0);
    EXPECT_EQ(locked(g_save_del_confirm), 0);
}

TEST_F(OverlayProfiles, ADeleteThatFailsIsNotReportedAsDone) {
    make_profile(2);
    open_profile(2);
    // Something that cannot be removed as a file stands where the profile was.
    fs::remove(slot_file(2));
    // The page was opened while the file still existed, so the delete item is armed by the first
    // call and tried by the second. The status must follow the result of the removal.
    fs::create_directory(slot_file(2));
    activate_item(284, 0, false);
    activate_item(284, 0, false);
    EXPECT_TRUE(fs::is_directory(slot_file(2)));
    EXPECT_EQ(status(), "Erro ao deletar este slot.");
}

TEST_F(OverlayProfiles, AnythingElseDisarmsTheDelete) {
    make_profile(2);
    open_profile(2);
    activate_item(284, 0, false);
    // Leaving the page disarms as well; otherwise one press after coming back would delete the
    // profile.
    go_back();
    EXPECT_EQ(locked(g_save_del_confirm), 0);

    // Opens the page of profile 2 again from page 7: 271 - 269 = 2.
    activate_item(271, 0, false);
    activate_item(284, 0, false);
    activate_item(242, 0, false); // an item without an action still counts
    EXPECT_STREQ(get_page_item(8, 2).label, "Deletar este Save");
    activate_item(284, 0, false);
    EXPECT_TRUE(fs::exists(slot_file(2))) << "the first press only arms it again";
}

// ---------------------------------------------------------------------------
// Visual offset
// ---------------------------------------------------------------------------

struct OffsetCase {
    // offset is the user's setting, t the song time handed in, and expect the shifted time.
    int32_t offset;
    int t, expect;
};

class VisualOffset : public ::testing::TestWithParam<OffsetCase> {};

// Uses only the atomic offset, so it needs no menu. The offset left behind does no harm to the
// Overlay tests, because their SetUp takes it anew from the default settings.
TEST_P(VisualOffset, ShiftsSongTimeWithTheBase) {
    const OffsetCase& c = GetParam();
    g_visual_offset_ms.store(c.offset);
    EXPECT_EQ(rivo_overlay_apply_visual_offset(c.t), c.expect);
}

// The result is t + offset - 9: 1000 with offset 0 gives 991, with 20 it gives 1011. An offset of
// 9 makes the shift zero and t comes back untouched, even -5. Otherwise a result below 0 becomes
// 0, as with 100 - 159, and the extreme times must not wrap: INT_MIN gives 0 and INT_MAX stays
// INT_MAX.
INSTANTIATE_TEST_SUITE_P(Table, VisualOffset,
                         ::testing::Values(OffsetCase{0, 1000, 991}, OffsetCase{-1, 1000, 990},
                                           OffsetCase{-1, 0, 0}, OffsetCase{20, 1000, 1011},
                                           OffsetCase{9, -5, -5}, OffsetCase{9, 1000, 1000},
                                           OffsetCase{-150, 100, 0}, OffsetCase{0, INT_MIN, 0},
                                           OffsetCase{150, INT_MAX, INT_MAX}),
                         [](const ::testing::TestParamInfo<OffsetCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(Overlay, InitTakesTheOffsetAndAudioFromTheInstalledConfig) {
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    cfg.visual_offset_ms = 12;
    cfg.audio_offset_ms = -4;
    cfg.master_volume = 55;
    // Must come before rivo_overlay_init, which reads the installed settings and passes them on to
    // the visual offset and the audio output.
    rivo_input_update_config(&cfg);
    rivo_overlay_init(nullptr);
    EXPECT_EQ(g_visual_offset_ms.load(), 12);
    EXPECT_EQ(psp_audio_get_bgm_offset_ms(), -4);
    EXPECT_EQ(psp_audio_get_master_volume(), 55);
    EXPECT_EQ(cfg_path_in_use(), cfg_path_) << "a null path keeps the one in use";

    // Exactly as many characters as the buffer size, which leaves no room for the terminator. The
    // path is refused as a whole, since a shortened one would name some other file.
    const std::string too_long(OV_CFG_PATH_SIZE, 'x');
    rivo_overlay_init(too_long.c_str());
    EXPECT_EQ(cfg_path_in_use(), cfg_path_) << "a path that does not fit is never cut";
}

// ---------------------------------------------------------------------------
// Input hook
// ---------------------------------------------------------------------------

TEST_F(Overlay, ClosedMenuTakesNothing) {
    rivo_overlay_on_escape();
    const uint64_t gen = g_gen.load();
    // Result 0 leaves the input to the game. The held C is a play key, yet the mask stays empty
    // and g_gen does not move, so a closed menu causes no redraws.
    EXPECT_EQ(keys({kC, kDown}), 0);
    EXPECT_EQ(locked(g_live_9btn_mask), 0u);
    EXPECT_EQ(g_gen.load(), gen);
}

TEST_F(Overlay, OpenMenuGivesTheGameANeutralPad) {
    rivo_input_set_mode(2);
    // Each output starts at a value that is not neutral, so one that the hook forgot to write
    // would show. Neutral is 128 for the stick axes and 0 for the rest.
    uint32_t buttons = 0xFFFF;
    uint8_t sx = 0, sy = 255;
    int32_t trig = 3, moved = 1;
    cb_input_hook(nullptr, 0, 0, nullptr, 0, PSP_BTN_L, 0, &buttons, &sx, &sy, &trig, &moved);
    EXPECT_EQ(buttons, 0u);
    EXPECT_EQ(sx, 128);
    EXPECT_EQ(sy, 128);
    EXPECT_EQ(trig, 0);
    EXPECT_EQ(moved, 0);

    rivo_overlay_on_escape();
    cb_input_hook(nullptr, 0, 0, nullptr, 0, PSP_BTN_L, 0, &buttons, &sx, &sy, &trig, &moved);
    // Closed, the same pad bit passes through unchanged, which shows that the zeros above came
    // from the open menu and not from the arcade mode.
    EXPECT_EQ(buttons, PSP_BTN_L);
}

TEST_F(Overlay, NineButtonMaskFollowsKeysAndDevices) {
    select(4, 0);
    uint64_t gen = g_gen.load();
    // F is slot 1, M slot 8 and device button 4 slot 4; keys and devices are joined into one mask.
    // Return also confirms the selected item, but item 200 does nothing on activate, so g_gen can
    // stay put.
    keys({kF, 16 /* M */, kReturn}, {device(1ull << 4 | 1ull << 9)});
    EXPECT_EQ(locked(g_live_9btn_mask), 1u << 1 | 1u << 8 | 1u << 4) << "start and select are not play buttons";
    EXPECT_EQ(g_gen.load(), gen) << "only the key pages show the mask";

    select(3, 0);
    gen = g_gen.load();
    keys({}, {device(1ull << 1)});
    EXPECT_EQ(locked(g_live_9btn_mask), 1u << 1);
    EXPECT_GT(g_gen.load(), gen);
    gen = g_gen.load();
    keys({}, {device(1ull << 1)});
    EXPECT_EQ(g_gen.load(), gen) << "an unchanged mask draws nothing";

    // A short key state and bindings out of reach count for nothing.
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // 64 is one past the last bit of the 64-bit button mask and -1 lies before the first. Both
        // must be skipped, not used as shift counts.
        g_ov_cfg.hid_bind[2] = {HID_BIND_BUTTON, 64};
        g_ov_cfg.hid_bind[3] = {HID_BIND_BUTTON, -1};
    }
    // Nine entries, scancodes 0 to 8, all held. Reading F at index 9 would already be past the end
    // of the vector.
    std::vector<uint8_t> few(kF, 1);
    overlay_input_cb(few.data(), (int)few.size(), nullptr, 0, 0, 0);
    EXPECT_EQ(locked(g_live_9btn_mask), 1u << 0 | 1u << 4) << "C (6) and B (5) are below the key count, F (9) is not";
    const HidDeviceState all = device(~0ull);
    overlay_input_cb(nullptr, 0, &all, 1, 0, 0);
    // With all 64 buttons held the nine play slots would give 0x1FF. Slots 2 and 3, bound out of
    // reach above, are missing: 0x1FF - 0x4 - 0x8 = 0x1F3.
    EXPECT_EQ(locked(g_live_9btn_mask), 0x1F3u);
}

struct KeyCapture {
    // One capture on slot 2, whose default key is V. Where the capture does not take a key, key is
    // therefore V, and the status and still_running tell the cases apart.
    const char* name;
    std::vector<int> before; // held when the capture starts
    std::vector<int> during;
    bool still_running;
    int32_t key;
    const char* status;
};

class KeyCaptures : public Overlay, public ::testing::WithParamInterface<KeyCapture> {};

const char kKeyPrompt[] = "Pressione a nova tecla no teclado (ESC cancela)...";

TEST_P(KeyCaptures, TakeTheFirstNewKey) {
    const KeyCapture& c = GetParam();
    std::vector<uint8_t> state(kKeyCount, 0);
    for (int k : c.before) state[k] = 1;
    select(2, 2);
    // Records the keys already held before the capture starts, so they are not new in the next
    // sample. They stay held in it, because during is added to the same state.
    overlay_input_cb(state.data(), kKeyCount, nullptr, 0, 0, 0);
    activate_item(102, 0, false);
    for (int k : c.during) state[k] = 1;
    // The hook claims the input whether the capture ends in this sample or keeps waiting.
    EXPECT_EQ(overlay_input_cb(state.data(), kKeyCount, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(locked(g_capture_slot) >= 0, c.still_running);
    EXPECT_EQ(cfg_copy().kbd_key[2], c.key);
    EXPECT_EQ(live_cfg().kbd_key[2], c.key);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(locked(g_page), 2u);
}

// The search runs upwards from scancode 4, so with Escape (41), N (17) and V (25) all new in one
// sample N is taken and Escape does not cancel. F9, F11 and F12 are passed over and leave the
// capture running, as does a key that was held before.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyCaptures,
    ::testing::Values(KeyCapture{"V", {}, {kV}, false, kV, "Tecla salva em controls.cfg!"},
                      KeyCapture{"F12_ignored", {}, {kF12}, true, kV, kKeyPrompt},
                      KeyCapture{"F11_ignored", {}, {kF11}, true, kV, kKeyPrompt},
                      KeyCapture{"F9_ignored", {}, {kF9}, true, kV, kKeyPrompt},
                      KeyCapture{"Escape_cancels", {}, {kEscape}, false, kV, "Captura cancelada."},
                      KeyCapture{"lowest_new_key", {}, {kEscape, kN, kV}, false, kN, "Tecla salva em controls.cfg!"},
                      KeyCapture{"no_scancodes_0_to_3", {}, {0, 1, 2, 3}, true, kV, kKeyPrompt},
                      KeyCapture{"held_before_not_taken", {kB, kReturn}, {}, true, kV, kKeyPrompt},
                      KeyCapture{"new_beside_held", {kB}, {kN}, false, kN, "Tecla salva em controls.cfg!"}),
    [](const ::testing::TestParamInfo<KeyCapture>& i) { return std::string(i.param.name); });

// The window counts the same Escape press for the main thread: whichever of
// the two sees it first cancels the capture, and the press acts only once.
TEST_F(Overlay, EscapeCancelsACaptureOnceWhoeverSeesItFirst) {
    select(2, 4);
    activate_item(104, 0, false);
    // The capture ends here in the hook. The main thread then reports the same press, which must
    // not also leave page 2.
    keys({kEscape}); // the hook first
    EXPECT_EQ(locked(g_capture_slot), -1);
    rivo_overlay_on_escape();
    EXPECT_EQ(locked(g_page), 2u);
    EXPECT_EQ(g_open.load(), 1);
    keys({});
    rivo_overlay_on_escape(); // the next press goes back
    EXPECT_EQ(locked(g_page), 1u);

    select(2, 4);
    activate_item(104, 0, false);
    rivo_overlay_on_escape(); // the main thread first
    // The other order: the capture is already cancelled when the hook sees Escape held, so the
    // sample changes neither the page nor the status.
    keys({kEscape});
    EXPECT_EQ(locked(g_page), 2u);
    EXPECT_EQ(status(), "Captura cancelada.");
    rivo_overlay_on_escape();
    EXPECT_EQ(locked(g_page), 1u);
}

TEST_F(Overlay, ReturnThatStartedACaptureIsTakenOnlyWhenPressedAgain) {
    select(2, 9); // Start
    tap(kDown);   // settle on Select
    // This press activates the item and starts the capture. The next sample still holds Return,
    // which is not new, so the capture goes on waiting.
    keys({kReturn});
    ASSERT_EQ(locked(g_capture_slot), 10);
    keys({kReturn});
    EXPECT_EQ(locked(g_capture_slot), 10);
    keys({});
    // Only after a release does Return count as new. It may be bound to Select although Start uses
    // it by default.
    keys({kReturn});
    EXPECT_EQ(locked(g_capture_slot), -1);
    EXPECT_EQ(cfg_copy().kbd_key[10], kReturn);
}

struct HidCapture {
    // One capture on slot 6, whose default is button 6. bind is the binding expected afterwards,
    // so the cases without usable input list button 6 again.
    const char* name;
    uint64_t buttons;
    uint8_t hat;
    bool still_running;
    HidBind bind;
    const char* status;
};

class HidCaptures : public Overlay, public ::testing::WithParamInterface<HidCapture> {};

const char kHidPrompt[] = "Pressione o botao no controle arcade HID (ESC cancela)...";

TEST_P(HidCaptures, TakeTheLowestNewInput) {
    const HidCapture& c = GetParam();
    select(3, 6);
    activate_item(126, 0, false);
    // Two devices: the sample is their union.
    devices({device(c.buttons & 0xFFFF, c.hat & 0x33), device(c.buttons & ~0xFFFFull, c.hat & 0xCC)});
    EXPECT_EQ(locked(g_capture_slot) >= 0, c.still_running);
    const HidBind got = cfg_copy().hid_bind[6];
    EXPECT_EQ(got.kind, c.bind.kind);
    EXPECT_EQ(got.index, c.bind.index);
    EXPECT_EQ(status(), c.status);
}

// A button wins over the hat, and the lowest button wins among several: 3 before 7. Hat bits are 1
// up, 2 right, 4 down and 8 left, tried in the order up, down, left, right, so 4 | 2 gives down
// and 8 | 2 gives left, which is not the order of the bit values. Bits above these four are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, HidCaptures,
    ::testing::Values(
        HidCapture{"buttons_3_and_7", 1u << 3 | 1u << 7, 0, false, {HID_BIND_BUTTON, 3}, "Botao HID salvo em controls.cfg!"},
        HidCapture{"high_button", 1ull << 40, 0, false, {HID_BIND_BUTTON, 40}, "Botao HID salvo em controls.cfg!"},
        HidCapture{"button_beats_hat", 1ull << 20, 1, false, {HID_BIND_BUTTON, 20}, "Botao HID salvo em controls.cfg!"},
        HidCapture{"hat_up_and_left", 0, 1 | 8, false, {HID_BIND_HAT_UP, 0}, "Hat HID salvo em controls.cfg!"},
        HidCapture{"hat_down_and_right", 0, 4 | 2, false, {HID_BIND_HAT_DOWN, 0}, "Hat HID salvo em controls.cfg!"},
        HidCapture{"hat_left_and_right", 0, 8 | 2, false, {HID_BIND_HAT_LEFT, 0}, "Hat HID salvo em controls.cfg!"},
        HidCapture{"hat_right", 0, 2, false, {HID_BIND_HAT_RIGHT, 0}, "Hat HID salvo em controls.cfg!"},
        HidCapture{"other_hat_bits", 0, 0x30, true, {HID_BIND_BUTTON, 6}, kHidPrompt},
        HidCapture{"nothing", 0, 0, true, {HID_BIND_BUTTON, 6}, kHidPrompt}),
    [](const ::testing::TestParamInfo<HidCapture>& i) { return std::string(i.param.name); });

TEST_F(Overlay, HidCaptureRemembersThePreviousCapture) {
    select(3, 0);
    activate_item(120, 0, false);
    devices({}); // no devices: nothing happens
    EXPECT_EQ(locked(g_capture_slot), 0);
    devices({device(1u << 5)});
    ASSERT_EQ(locked(g_capture_slot), -1);
    ASSERT_EQ(cfg_copy().hid_bind[0].index, 5);

    // Button 5 is still held: not new against the end of the last capture.
    activate_item(121, 0, false);
    devices({device(1u << 5)});
    EXPECT_EQ(locked(g_capture_slot), 1);
    // Button 5 is lower but was already held, so the search goes on to the new button 7.
    devices({device(1u << 5 | 1u << 7)});
    EXPECT_EQ(cfg_copy().hid_bind[1].index, 7);

    // The red button (4, circle in menus) that starts the next capture was
    // not held when the last one ended, so it is taken at once.
    devices({device(0)});
    select(3, 3);
    // This press only activates the item and starts the capture. The next sample, with the button
    // still held, completes it, unlike Return on the keyboard page, which has to be released
    // first.
    devices({device(1u << 4)});
    ASSERT_EQ(locked(g_capture_slot), 3);
    devices({device(1u << 4)});
    EXPECT_EQ(locked(g_capture_slot), -1);
    EXPECT_EQ(cfg_copy().hid_bind[3].index, 4);
}

TEST_F(Overlay, HeldButtonActsOncePerPress) {
    select(1, 3); // "Teclado Arcade Ativo"
    keys({kB});   // red: circle in menus
    EXPECT_EQ(cfg_copy().arcade_keyboard, 0);
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Moves the repeat time into the past, so a repeat would fire in the next sample if the
        // button were one that repeats.
        g_repeat_ticks = SDL_GetTicks() - 1000; // a repeat would be due
    }
    keys({kB});
    keys({kB});
    EXPECT_EQ(cfg_copy().arcade_keyboard, 0);
    keys({});
    // The second press follows a release and toggles the setting back to 1.
    keys({kB});
    EXPECT_EQ(cfg_copy().arcade_keyboard, 1);
}

TEST_F(Overlay, ButtonsHeldWhenTheMenuOpensDoNotAct) {
    keys({kDown});
    keys({});
    rivo_overlay_on_escape();
    {
        // The last repeat of the previous opening is long past.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_repeat_ticks = SDL_GetTicks() - 10000;
    }
    rivo_overlay_on_escape();
    const uint32_t opened = SDL_GetTicks();
    // Both keys are already down in the first sample after opening. It only records them, and the
    // second sample sees nothing new in them.
    keys({kDown, kReturn});
    keys({kDown, kReturn});
    // On a slow machine the held direction could come due for a repeat, so the selection is
    // checked only while the 350 ms cannot have passed.
    if (SDL_GetTicks() - opened < 349) {
        EXPECT_EQ(locked(g_sel), 0);
    }
    EXPECT_EQ(g_open.load(), 1) << "Return held across the opening does not close it";
    keys({});
    // After a release the same key acts normally, so the menu does not stay deaf to it.
    keys({kDown});
    EXPECT_EQ(locked(g_sel), 1);
}

TEST_F(Overlay, HeldDirectionRepeatsAfterADelay) {
    // The two clock readings enclose the one made inside the hook, so the due time must lie
    // between t0 + 350 and t1 + 350 however slow the machine is.
    const uint32_t t0 = SDL_GetTicks();
    keys({kDown});
    const uint32_t t1 = SDL_GetTicks();
    EXPECT_EQ(locked(g_sel), 1);
    const uint32_t due = locked(g_repeat_ticks);
    EXPECT_GE(due, t0 + 350);
    EXPECT_LE(due, t1 + 350);
    keys({kDown});
    if (SDL_GetTicks() - t0 < 349) {
        EXPECT_EQ(locked(g_sel), 1) << "no repeat before 350 ms";
    }

    // Once due, each repeat waits 110 ms.
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Makes the repeat due now instead of sleeping. The sample after it must move one item and
        // set the next due time 110 ms ahead, not 350.
        g_repeat_ticks = SDL_GetTicks();
    }
    const uint32_t t2 = SDL_GetTicks();
    keys({kDown});
    EXPECT_EQ(locked(g_sel), 2);
    EXPECT_GE(locked(g_repeat_ticks), t2 + 110);
    EXPECT_LE(locked(g_repeat_ticks), SDL_GetTicks() + 110);

    // And on the real clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(115));
    // 115 ms is just past the repeat interval of 110, so the selection moves on from 2 to 3.
    keys({kDown});
    EXPECT_EQ(locked(g_sel), 3);
}

TEST_F(Overlay, HeldDirectionRepeatsOnTheRealClock) {
    keys({kDown});
    // Just past the first delay of 350 ms. The press moves to item 1 and the repeat to item 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(355));
    keys({kDown});
    EXPECT_EQ(locked(g_sel), 2);
}

TEST_F(Overlay, HeldConfirmDoesNotRepeat) {
    select(1, 3);
    keys({kReturn});
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // A repeat would be due, but only directions repeat. A second toggle would put
        // arcade_keyboard back to 1.
        g_repeat_ticks = SDL_GetTicks() - 1000;
    }
    keys({kReturn});
    EXPECT_EQ(cfg_copy().arcade_keyboard, 0) << "toggled once";
}

struct Nav {
    // The menu is set to sel and scroll on the page, one key is tapped, and the want_ fields are
    // the position expected after it.
    uint32_t page;
    int32_t sel, scroll;
    int key;
    int32_t want_sel, want_scroll;
};

class Navigation : public Overlay, public ::testing::WithParamInterface<Nav> {};

TEST_P(Navigation, WrapsAndScrolls) {
    const Nav& n = GetParam();
    select(n.page, n.sel, n.scroll);
    // Each move must raise g_gen; otherwise the window would not know that the selection has to be
    // drawn again.
    const uint64_t gen = g_gen.load();
    tap(n.key);
    EXPECT_EQ(locked(g_sel), n.want_sel);
    EXPECT_EQ(locked(g_scroll), n.want_scroll);
    EXPECT_GT(g_gen.load(), gen);
}

// Scrolling moves just far enough to show the selection. Page 0 shows 7 of 9 items: from 6 down to
// 7 the top row becomes 1, and up from 0 wraps to 8 with top row 8 - 7 + 1 = 2. Going from 7 up to
// 6 keeps top row 1, as 6 is still visible. Page 2 wraps to 11 with top row 5. Pages 4 and 7 fit
// whole and stay at 0.
INSTANTIATE_TEST_SUITE_P(Table, Navigation,
                         ::testing::Values(Nav{0, 6, 0, kDown, 7, 1}, Nav{0, 0, 0, kUp, 8, 2},
                                           Nav{0, 8, 2, kDown, 0, 0}, Nav{0, 2, 2, kUp, 1, 1},
                                           Nav{0, 7, 1, kUp, 6, 1}, Nav{4, 4, 0, kDown, 0, 0},
                                           Nav{4, 0, 0, kUp, 4, 0}, Nav{2, 0, 0, kUp, 11, 5},
                                           Nav{7, 5, 0, kDown, 0, 0}),
                         [](const ::testing::TestParamInfo<Nav>& i) {
                             // Page, start and direction together make the name, so two rows may
                             // not share all three, even with a different scroll.
                             return "page" + std::to_string(i.param.page) + "_from" + std::to_string(i.param.sel) +
                                    (i.param.key == kUp ? "_up" : "_down");
                         });

TEST_F(Overlay, SidewaysActsOnValueItemsOnly) {
    const uint64_t gen = g_gen.load();
    // The first item of the main page has no value, so left is dropped completely: the menu stays
    // open, and nothing is redrawn or marked for saving.
    tap(kLeft); // "Continuar"
    EXPECT_EQ(g_open.load(), 1);
    EXPECT_EQ(g_gen.load(), gen);
    EXPECT_EQ(g_cfg_dirty.load(), 0);

    select(4, 0);
    // Shift is read from the same sample and makes the step 5. The plain tap afterwards adds 1,
    // giving 6, and the pad's left takes it back to 5.
    keys({kLShift, kRight});
    EXPECT_EQ(cfg_copy().audio_offset_ms, 5);
    keys({});
    tap(kRight);
    EXPECT_EQ(cfg_copy().audio_offset_ms, 6);
    keys({}, {}, PSP_BTN_LEFT); // a controller's d-pad
    EXPECT_EQ(cfg_copy().audio_offset_ms, 5);
}

TEST_F(Overlay, CrossGoesBack) {
    select(4, 1);
    // Backspace, the default key of Select, goes back one page. The cross button in the pad bits
    // does the same below, without any key held.
    tap(kBackspace);
    EXPECT_EQ(locked(g_page), 0u);
    select(5, 0);
    keys({}, {}, PSP_BTN_CROSS);
    EXPECT_EQ(locked(g_page), 0u);
}

} // namespace
