// The title panel: the name rule as a table, the panel record the set-up
// writes, the database text with its cut, and a text set the cache lacks.
#include "module_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <cstdio>

namespace {

using mk::kScene;

constexpr uint32_t kSet = 0x09C00000, kText = 0x09C10000, kDbText = 0x09C20000;
// What the fakes saw: each formatted song name, and each text as it stood when it was placed.
std::vector<std::string> g_names;
std::vector<std::vector<uint16_t>> g_rendered;

// Prepares the panel's inputs. The song goes into the play request, data_file picks the database
// text over the text table, and units is the length the database reports, whatever is planted at
// kDbText.
void title_scene(uint32_t song, bool data_file, uint32_t units = 0) {
    mk::setup();
    g_names.clear();
    g_rendered.clear();
    kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_SONG, {song});
    kit::plant32(kScene + MS_DATA_FILE, {data_file ? 1u : 0u});
    kit::plant32(shell::globals::BOOT_HANDLES, {0xAB});
    kit::plant32(shell::globals::BOOT_GROUP, {0xCD});
    kit::plant_str(MOD_TITLE_FORMAT, "SONG%03d");
    const uint32_t frame = mk::object(7);
    kit::plant32(kScene + MS_FRAME, {frame});
    // The panel sits 8 above its locator, so (120, 50) must give (120, 42) in the record.
    mk::g_locators[{frame, 0x198}] = {120, 50};
    // Every unit differs, so the last one rendered tells where the copy stopped: after 263 units
    // it is 0x4100 + 262.
    for (uint32_t u = 0; u < 300; ++u) kit::plant16(kDbText + 2 * u, {(uint16_t)(0x4100 + u)});
    mk::g_action[crt::SPRINTF] = [](const rk::Call& c) {
        char out[32];
        std::snprintf(out, sizeof out, kit::str(c.args[1]).c_str(), (int)c.args[2]);
        g_names.push_back(out);
        kit::plant_str(c.args[0], out);
        return 0u;
    };
    mk::g_action[data_tables::ENTRY_TEXT_LENGTH] = [units](const rk::Call&) { return units; };
    mk::g_answer[data_tables::ENTRY_TEXT] = kDbText;
    // Reads the text during the call, because the caller's buffer need not outlive it. The limit
    // of 300 lies above the cut at 263, so a text left uncut would show up as too long.
    mk::g_action[ui_dialogs::PLACE_TEXT] = [](const rk::Call& c) {
        std::vector<uint16_t> t;
        for (uint32_t p = c.args[2]; psp_read16(p) != 0 && t.size() < 300; p += 2) t.push_back((uint16_t)psp_read16(p));
        g_rendered.push_back(t);
        return 0u;
    };
    // Only the key 0xCD finds a set. Planting another value in BOOT_GROUP is therefore enough to
    // play a cache without it.
    mk::g_action[ui_dialogs::CACHE_FIND_FONT] = [](const rk::Call& c) { return c.args[1] == 0xCD ? kSet : 0u; };
    mk::g_answer[ui_dialogs::FIND_TEXT_OBJECT] = kText;
}

// The number is the low 16 bits taken as signed: 0x10041 becomes 0x41 = 65, and 0x8001 is
// negative. Anything below 1 gives 001 and anything above 106 gives 085. An unsigned reading would
// turn 0x8001 into 32769 and give 085 instead.
TEST(ModuleSceneTitle, NameRule) {
    struct Case { uint32_t song; const char* name; };
    for (const Case& c : {Case{(uint32_t)-5, "SONG001"}, Case{0, "SONG001"}, Case{1, "SONG001"}, Case{106, "SONG106"},
                          Case{107, "SONG085"}, Case{200, "SONG085"}, Case{0x10041, "SONG065"}, Case{0x8001, "SONG001"}}) {
        title_scene(0, false);
        EXPECT_EQ(rk::call(0x0002A000, {kScene, c.song}), kit::name_hash(c.name)) << c.song;
        ASSERT_EQ(g_names.size(), 1u);
        EXPECT_EQ(g_names[0], c.name);
        EXPECT_EQ(mk::calls(sys::NAME_HASH)[0].args[1], 0xFFFFFFFFu);
        // The buffer lies in the function's own 16-byte aligned frame.
        const rk::Call f = mk::calls(crt::SPRINTF)[0];
        // Lowest edge at or above the stack pointer, and all 32 bytes below the stack top. The
        // hash must then read the very buffer that was formatted.
        EXPECT_EQ(f.sp % 16, 0u);
        EXPECT_GE(f.args[0], f.sp);
        EXPECT_LE(f.args[0] + 32, kit::kStackTop);
        EXPECT_EQ(mk::calls(sys::NAME_HASH)[0].args[0], f.args[0]);
    }
}

TEST(ModuleSceneTitle, PanelRecordFromTheTextTable) {
    title_scene(0x10041, false);
    rk::call(0x0002A06C, {kScene});
    EXPECT_EQ(mk::sw(TP_TEXT_TABLE), 0xABu);
    EXPECT_EQ(mk::sw(TP_TEXT_SET), 0xCDu);
    // The text object's name. The destroy step passes the same value to DISCARD_TEXT_OBJECT, so
    // the two must stay equal.
    EXPECT_EQ(mk::sw(TP_OBJECT), 0x3C7343CAu);
    EXPECT_EQ(mk::sw(TP_STRING), kit::name_hash("SONG065"));
    EXPECT_EQ(mk::sw(TP_COLOUR), 0xFF00FFFFu);
    // Pairs of scene offset and value. The vertical position 42 appears twice, at 440 and 472, and
    // the list steps over 456, which is checked on its own below. All values are small whole
    // numbers, so comparing floats exactly is sound.
    const std::pair<uint32_t, float> floats[] = {{436, 120}, {440, 42}, {444, 2560}, {448, -100}, {452, 0}, {460, 1},
                                                 {464, 1}, {468, 20}, {472, 42}, {476, 200}, {480, 20}, {484, 0}, {488, 0}};
    for (const auto& [off, v] : floats) {
        EXPECT_EQ(psp_read_f32(kScene + off), v) << off;
    }
    EXPECT_EQ(mk::sw(456), 0u); // not written
    // The full call order. The name is formatted and hashed before the text is placed by it, and
    // the text object is looked up only after its set is found, then scaled, scrolled and applied.
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{mk::kMemsetNid, crt::SPRINTF, sys::NAME_HASH, gfx_display::LABELLED_CHILD_POSITION,
                                                    ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::CACHE_FIND_FONT,
                                                    ui_dialogs::FIND_TEXT_OBJECT, ui_text::SET_SCALE,
                                                    ui_text::SCROLL_CENTRED, ui_text::APPLY}));
    EXPECT_EQ(mk::calls(ui_dialogs::PLACE_TEXT_BY_NAME)[0].args[1], kScene + 420);
    const rk::Call pair = mk::calls(ui_text::SET_SCALE)[0];
    EXPECT_EQ(pair.args[0], kText);
    EXPECT_EQ(mk::calls(gfx_display::LABELLED_CHILD_POSITION)[0].args[4], 1u);
    // A missing locator puts the panel at (0, -8).
    title_scene(3, false);
    // Cleared after title_scene(), which plants the locator again each time.
    mk::g_locators.clear();
    rk::call(0x0002A06C, {kScene});
    EXPECT_EQ(psp_read_f32(kScene + 436), 0.0f);
    EXPECT_EQ(psp_read_f32(kScene + 440), -8.0f);
}

// The guard: a text of 300 units is cut to 263; the nearest edge, 263
// units, is copied whole and stays zero-terminated.
TEST(ModuleSceneTitle, DatabaseTextAndItsCut) {
    // No text, a short one, the longest that fits, and one that is too long.
    for (uint32_t units : {0u, 5u, 263u, 300u}) {
        title_scene(0x10041, true, units);
        rk::call(0x0002A06C, {kScene});
        // The name's hash is stored on this road too, although the text itself comes from the
        // database and is not placed by name.
        EXPECT_EQ(mk::sw(TP_STRING), kit::name_hash("SONG065"));
        EXPECT_EQ(mk::count(ui_dialogs::PLACE_TEXT_BY_NAME), 0u);
        // The database is asked with the same low 16 bits as the name rule uses: 0x10041 gives key
        // 0x41.
        EXPECT_EQ(mk::calls(data_tables::ENTRY_TEXT_LENGTH)[0].args[1], 0x41u);
        EXPECT_EQ(mk::calls(data_tables::ENTRY_TEXT_LENGTH)[0].args[2], 1u);
        ASSERT_EQ(g_rendered.size(), 1u);
        const uint32_t want = units > 263 ? 263 : units;
        ASSERT_EQ(g_rendered[0].size(), want);
        // An empty text has no last unit, and back() on an empty vector is undefined.
        if (want) {
            EXPECT_EQ(g_rendered[0].back(), 0x4100 + want - 1);
        }
        EXPECT_EQ(module_scene_guard_count(MOD_GUARD_LONG_TEXT), units > 263 ? 1u : 0u);
    }
}

// The set-up, the step and the destroy each look for the set, find none, and stop before touching
// a text object. Each adds one to the guard, which makes the 3 below.
TEST(ModuleSceneTitle, TextSetMissingSkipsTheTextSteps) {
    title_scene(5, false);
    kit::plant32(shell::globals::BOOT_GROUP, {0xEE});
    rk::call(0x0002A06C, {kScene});
    EXPECT_EQ(mk::count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
    EXPECT_EQ(mk::count(ui_text::SET_SCALE), 0u);
    EXPECT_EQ(mk::count(ui_text::APPLY), 0u);
    rk::g_log.clear();
    rk::call(0x000297C0, {kScene});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_dialogs::CACHE_FIND_FONT}));
    rk::g_log.clear();
    rk::call(0x0002A4C8, {kScene});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_dialogs::CACHE_FIND_FONT}));
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_NO_TEXT_SET), 3u);
    // With the set: the step and the destroy reach the text object.
    kit::plant32(kScene + TP_TEXT_SET, {0xCD});
    rk::g_log.clear();
    rk::call(0x000297C0, {kScene});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT, ui_text::SCROLL_CENTRED, ui_text::APPLY}));
    EXPECT_EQ(mk::calls(ui_text::APPLY)[0].args[0], kText);
    rk::call(0x0002A4C8, {kScene});
    const rk::Call d = mk::calls(ui_dialogs::DISCARD_TEXT_OBJECT)[0];
    EXPECT_EQ((std::vector<uint32_t>{d.args[0], d.args[1]}), (std::vector<uint32_t>{kSet, 0x3C7343CA}));
    // Before the set-up the step is idle.
    kit::plant32(kScene + TP_OBJECT, {0});
    rk::g_log.clear();
    rk::call(0x000297C0, {kScene});
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
