// The load step, the shared part loading, the chart-file opening, the
// part-set choice and the controller quad's set-up.
#include "flow_a_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

#include <algorithm>

namespace {

using namespace fk;

// Runs the load step at 0x0007CB20 once per section mode and compares a filtered call log with the
// expected order. log_of keeps just the listed addresses, in call order and with repeats, so a
// call to an address outside the list goes unnoticed here. The has-key lookup is listed but
// missing from the expected order, so the comparison also proves that this play makes no such
// lookup.
TEST(FlowALoad, StepsInOrderLayer39AndChartFile) {
    for (uint32_t variant : {0u, 1u, 2u}) {
        setup();
        kit::plant32(kPsr + PSR_SECTION_MODE, {variant});
        kit::plant32(kSetup + play_context::play_config_record::PARTS_ON, {1});
        kit::call_log().clear();
        call(0x0007CB20, {kCtrl});
        EXPECT_EQ(psp_read32(kSound + 16), 1u);
        const std::vector<uint32_t> order = log_of({play_params::PLAY_HOOK, data_tables::RECORD_SET_HAS_KEY,
                                                    play_aux::THEME_LOAD, play_scene::LOAD_PACKAGES,
                                                    gfx_bundles::CREATE_BUNDLE, play_lanes::KEY_GUIDE_LOAD,
                                                    play_draw::RENDERER_LOAD, files_manager::OPEN_MEMBER_BY_HASH});
        std::vector<uint32_t> want = {play_params::PLAY_HOOK, play_aux::THEME_LOAD, play_scene::LOAD_PACKAGES,
                                      gfx_bundles::CREATE_BUNDLE, play_lanes::KEY_GUIDE_LOAD,
                                      play_draw::RENDERER_LOAD};
        // Section mode 1 creates a second bundle, and its place counts: after the renderer load
        // and before the chart file is opened. Modes 0 and 2 go straight from the renderer to the
        // file.
        if (variant == 1) want.push_back(gfx_bundles::CREATE_BUNDLE);
        want.push_back(files_manager::OPEN_MEMBER_BY_HASH);
        EXPECT_EQ(order, want) << variant;
        // arg(address, n, i) reads argument i of call n to that address, both counted from 0.
        // Argument 1 is the package name and argument 2 the layer.
        EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE, 0, 1), 0xEC4E0u); // the name of the layer-4 package
        EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE, 0, 2), 4u);
        if (variant == 1) {
            EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE, 1, 1), 0xEC4D0u); // the layer-39 package
            EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE, 1, 2), 39u);
        }
    }
}

// Opens the chart file of song 44 through 0x0007CA1C. A row's file list keeps its chart files from
// entry 3 on, so chart index 3 takes entry 6, 0xC3, and chart index 6 takes entry 9, 0xC6. The
// kind of the row picks the archive: kind 1 gives 0xA6 and kind 2 gives 0xA2.
TEST(FlowALoad, ChartFileByTableKindAndChartIndex) {
    struct Case {
        uint8_t kind;
        uint32_t chart, want_hash, want_archive;
    };
    const Case cases[] = {{1, 0, 0xC0, 0xA6}, {1, 3, 0xC3, 0xA6}, {2, 0, 0xC0, 0xA2}, {2, 6, 0xC6, 0xA2}};
    for (const Case& c : cases) {
        setup();
        // Song 44 sits behind song 1, whose file list is empty, so taking the first row instead of
        // the matching one could not give the expected hash.
        g_rows = {{{{1, 1}}, 1, {}}, {{{1, 44}}, c.kind, {0, 0, 0, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}}};
        plant_rows();
        // The 0x33 pattern makes a read from a wrong slot visible, because just two words of the
        // record get real archive keys.
        kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x33);
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT1_KEY, {0xA2});
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOTS + 4 * 6, {0xA6});
        kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {44, c.chart});
        // The fake returns the word at 52 + 4 * slot of the record it is given, so slot 6 reads
        // offset 76. The archive key for kind 1 therefore depends on both the record and the slot
        // the guest passes.
        g_action[data_tables::PLAY_FILE_SLOT] = [] { psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + 52 + 4 * psp_cpu.gpr[PSP_A1]); };
        g_answer[files_manager::OPEN_MEMBER_BY_HASH] = 0x4321;
        // Taken before the call because choosing an archive must leave the shared game record byte
        // for byte as it was. The query is also checked to work on an address other than this
        // record.
        const std::vector<uint8_t> before = kit::bytes(data_tables::globals::GAME_DATABASE,
                                                       data_tables::game_database::SIZE);
        call(0x0007CA1C, {kCtrl});
        ASSERT_EQ(count(files_manager::OPEN_MEMBER_BY_HASH), 1u);
        const auto& o = calls(files_manager::OPEN_MEMBER_BY_HASH)[0].args;
        EXPECT_EQ(
            (std::vector<uint32_t>(o.begin(), o.begin() + 6)),
            (std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, c.want_hash, c.want_archive, 0xFFFF, 0, 0}));
        // The handle from the open call lands in the controller's first word, the one the play
        // restart later hands to the file manager to get the chart's data.
        EXPECT_EQ(psp_read32(kCtrl), 0x4321u);
        EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE), before);
        EXPECT_NE(arg(data_tables::QUERY_RECORD, 0, 0), data_tables::globals::GAME_DATABASE);
        // The open has to fall between entering and leaving the arena, so the order of the three
        // calls is compared, not just their number.
        EXPECT_EQ(log_of({sys::HEAP_ENTER_ARENA, files_manager::OPEN_MEMBER_BY_HASH, sys::HEAP_LEAVE_ARENA}),
                  (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, files_manager::OPEN_MEMBER_BY_HASH,
                                         sys::HEAP_LEAVE_ARENA}));
        EXPECT_EQ(arg(sys::HEAP_ENTER_ARENA, 0, 1), 0x8001u);
        // Kind 2 gets its archive key without the slot helper, so a helper call there would mean
        // that the wrong branch was taken.
        EXPECT_EQ(count(data_tables::PLAY_FILE_SLOT), c.kind == 2 ? 0u : 1u);
    }
}

// The part-set choice: a song table with keys of columns 19 and 20, and the
// resulting ids X and Y, the layers created and the files fetched.
struct PartCase {
    const char* name;
    // Two bytes planted side by side at kPsr. The state decides where the lookup key comes from; a
    // sub of 1 in state 0 gives X 12 and Y 11 whatever the song and resets the chart index.
    uint8_t state, sub;
    // alt_on is planted as the RESET_OPTIONS word and progress as the word at kProgress + 32. In
    // state 1 the low half of progress also goes to kProgress + 5014.
    uint32_t mode, alt_on, progress, song, parts_on;
    // Read back as signed halfwords; 0 means that no layer is created for that id.
    int16_t want_x, want_y;
    // Two fetches are expected only in the sub-state with a known song. The other cases expect
    // one, even with the part sets off.
    uint32_t fetches;
    // LOOKUP_KEY starts as 9, so a 9 here means that the choice left it alone, as it does in the
    // series modes and with the alternative key.
    int16_t want_key;
};

TEST(FlowAPartSets, ChoiceByStateModeAndSong) {
    // Rows: column 19/20 keys with their part-set columns 2 and 3; song rows by column 1.
    auto rows = [] {
        // The part-set values that are not 0 are all different, so an id names the row it came
        // from: 18 means key 77 and 21 means song 50. Key 55 stands in both key columns. Its
        // column 19 row holds 0, so the search goes on to column 20 and takes 17 from column 3.
        g_rows = {
            {{{1, 1}, {2, 0}}, 1, {}},               // row 0: song 1 (also the fallback)
            {{{19, 101}, {2, 11}}, 1, {}},
            {{{19, 102}, {2, 12}}, 1, {}},
            {{{20, 1102}, {2, 13}}, 1, {}},
            {{{20, 1101}, {2, 14}}, 1, {}},
            {{{19, 70}, {2, 15}}, 1, {}},
            {{{19, 52}, {2, 16}}, 1, {}},
            {{{19, 55}, {2, 0}}, 1, {}},
            {{{20, 55}, {3, 17}}, 1, {}},
            {{{1, 50}, {2, 21}}, 1, {}},             // song 50 with its part set
            {{{1, 106}, {2, 0}}, 1, {}},             // song 106 without one
            {{{19, 77}, {2, 18}}, 1, {}},
            {{{1, 300}, {2, 22}}, 2, {}},            // song 300 in the second table
        };
        plant_rows();
    };
    // In series modes progress 1102 leads to X 13, 102 to 12 and 101 to 11, while another value
    // such as 5 falls to key 1101 and X 14. Song 106 has part set 0, so Y repeats X. Song 107 has
    // no row and switches to keys 70 and 52, giving X 15 and Y 16, although the lookup key still
    // becomes 77.
    const PartCase cases[] = {
        {"plain, key from progress", 0, 0, 0, 0, 77, 50, 1, 18, 21, 1, 77},
        {"plain, key 0 becomes 101", 0, 0, 0, 0, 0, 50, 1, 11, 21, 1, 101},
        {"column 19 empty falls to column 20", 0, 0, 0, 0, 55, 50, 1, 17, 21, 1, 55},
        {"series 1102", 0, 0, 3, 0, 1102, 50, 1, 13, 21, 1, 9},
        {"series 102", 0, 0, 2, 0, 102, 50, 1, 12, 21, 1, 9},
        {"series 101", 0, 0, 4, 0, 101, 50, 1, 11, 21, 1, 9},
        {"series other", 0, 0, 3, 0, 5, 50, 1, 14, 21, 1, 9},
        {"alternative key", 0, 0, 0, 1, 0, 50, 1, 18, 21, 1, 9},
        {"song 106 takes X for Y", 0, 0, 0, 0, 77, 106, 1, 18, 18, 1, 77},
        {"song 107 unknown", 0, 0, 0, 0, 77, 107, 1, 15, 16, 1, 77},
        {"song 300 of the second table", 0, 0, 0, 0, 77, 300, 1, 18, 22, 1, 77},
        {"sub-state", 0, 1, 0, 0, 77, 50, 1, 12, 11, 2, 77},
        {"sub-state, unknown song", 0, 1, 0, 0, 77, 107, 1, 12, 11, 1, 77},
        {"state 1 from the save block", 1, 0, 0, 0, 77, 50, 1, 18, 0, 1, 77},
        {"state 1, save-block key 0 becomes 101", 1, 0, 0, 0, 0, 50, 1, 11, 0, 1, 101},
        {"state 2 from +208", 2, 0, 0, 0, 0, 50, 1, 17, 0, 1, 55},
        {"no part sets", 0, 0, 0, 0, 77, 50, 0, 0, 0, 1, 77},
    };
    for (const PartCase& c : cases) {
        setup();
        rows();
        kit::plant8(kPsr, {c.state, c.sub});
        kit::plant32(flow::globals::PLAY_MODE, {c.mode});
        kit::plant32(kSetup + play_context::play_config_record::RESET_OPTIONS, {c.alt_on});
        kit::plant16(kSetup + play_context::play_config_record::ALT_KEY, {77});
        kit::plant16(kSetup + play_context::play_config_record::LOOKUP_KEY, {9});
        // The high half is set on purpose: a read of the whole word would give 65591 and miss key
        // 55.
        kit::plant32(kSetup + play_context::play_config_record::PLAYERS, {0x10037}); // low half 55
        // Outside state 1 this halfword holds 77, which would lead to X 18. The plain case with
        // progress 0 expects 11, so a read from here instead of kProgress + 32 would show.
        kit::plant16(kProgress + 5014, {(uint16_t)(c.state == 1 ? c.progress : 77)}); // state 1 reads no +32
        kit::plant32(kProgress + 32, {c.progress});
        // Two consecutive words, the song id and chart index 4. The CHART_INDEX check wants the 4
        // back unless the sub-state has reset it.
        kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {c.song, 4});
        kit::plant32(kSetup + play_context::play_config_record::PARTS_ON, {c.parts_on});
        // Key 300 alone is reported as present, which sends that song to the second table. The
        // column lookup below hands back its second argument, so a looked-up value passes through
        // unchanged.
        g_action[data_tables::RECORD_SET_HAS_KEY] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A2] == 300; };
        g_action[play_controller::RECORD_COLUMN_LOOKUP] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1]; };
        call(0x0007C44C, {kCtrl});
        // A known song is fetched by its own number, in the sub-state too.
        if (c.state == 0 && ((c.song >= 1 && c.song <= 106) || c.song == 300)) {
            const auto song_query =
                std::find_if(g_queries.begin(), g_queries.end(), [](const auto& q) { return q.first == 1; });
            ASSERT_NE(song_query, g_queries.end()) << c.name;
            EXPECT_EQ(song_query->second, c.song) << c.name;
        }
        EXPECT_EQ((int16_t)psp_read16(kPc + 1624), c.want_x) << c.name;
        EXPECT_EQ((int16_t)psp_read16(kPc + 1626), c.want_y) << c.name;
        EXPECT_EQ(count(play_controller::LAYER5_FILES_FETCH), c.fetches) << c.name;
        EXPECT_EQ((int16_t)psp_read16(kSetup + play_context::play_config_record::LOOKUP_KEY), c.want_key) << c.name;
        EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::CHART_INDEX), c.sub ? 0u : 4u) << c.name;
        // Each bundle made by key is reduced to its id and layer. X goes to layer 6 before Y goes
        // to layer 7, and an id of 0 makes none, so the first state 1 case expects just {18, 6}.
        std::vector<std::pair<uint32_t, uint32_t>> made;
        for (const auto& k : calls(gfx_bundles::CREATE_BUNDLE_BY_KEY)) made.push_back({k.args[1], k.args[2]});
        std::vector<std::pair<uint32_t, uint32_t>> want;
        if (c.want_x) want.push_back({(uint32_t)c.want_x, 6});
        if (c.want_y) want.push_back({(uint32_t)c.want_y, 7});
        EXPECT_EQ(made, want) << c.name;
        EXPECT_EQ(count(play_aux::PICTURE_PAIR_LOAD), c.parts_on ? 1u : 0u) << c.name;
        if (c.parts_on) {
            EXPECT_EQ(arg(play_aux::PICTURE_PAIR_LOAD, 0, 1), (uint32_t)(int32_t)c.want_x);
        }
        // With RESET_OPTIONS set the options are saved once here; the play-frame step restores
        // them when its countdown ends.
        EXPECT_EQ(count(play_aux::OPTION_SNAPSHOT_TAKE), c.alt_on ? 1u : 0u) << c.name;
        if (c.sub == 0 && c.state == 0) {
            EXPECT_EQ(arg(play_controller::RECORD_COLUMN_LOOKUP, 0, 2), 2u);
            EXPECT_EQ(arg(play_controller::RECORD_COLUMN_LOOKUP, 0, 3),
                      c.mode >= 2 && c.mode <= 4 && !c.alt_on ? 1u : 0u) << c.name;
        }
    }
}

// Id 0 is raised to 1, and the chart index planted with it drops from 5 to 0 in the same call, so
// the two words change together.
TEST(FlowAPartSets, SongKeyZeroBecomesOneWithChartZero) {
    setup();
    kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {0, 5});
    call(0x0007C44C, {kCtrl});
    EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PLAY_ID), 1u);
    EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::CHART_INDEX), 0u);
}

// Builds the quad through 0x0007CB90, once with a sprite and once with an allocation that returns
// 0. The rest of the record must come out the same; the 0 is simply stored, and the end-of-frame
// step then skips its sprite work.
TEST(FlowAQuad, StartingForm) {
    for (uint32_t sprite : {0x09500000u, 0u}) {
        setup();
        g_answer[files_cache::SPRITE_ALLOC] = sprite;
        const kit::Untouched quad(kCtrl + 44, 168);
        call(0x0007CB90, {kCtrl});
        quad.expect_only({{0, 168}}); // the whole record, and not a byte past either end
        EXPECT_EQ(psp_read32(kCtrl + 44), 0u);
        EXPECT_EQ(psp_read32(kCtrl + 48), 0xFF000000u);
        EXPECT_EQ(psp_read16(kCtrl + 52), 481u);
        EXPECT_EQ(psp_read16(kCtrl + 54), 0xFFFFu);
        EXPECT_EQ(psp_read32(kCtrl + 56), 42u);
        EXPECT_EQ(psp_read32(kCtrl + 60), 0u);
        // Four corners as x, y pairs in sixteenths of a pixel: 4224 / 16 = 264 wide and 3552 / 16
        // = 222 high. Both halfword lists start with the same values.
        const std::vector<uint16_t> corners = {0, 0, 0, 3552, 4224, 3552, 4224, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(psp_read16(kCtrl + 64 + 2 * i), corners[i]);
            EXPECT_EQ(psp_read16(kCtrl + 80 + 2 * i), corners[i]);
        }
        EXPECT_EQ(kit::bytes(kCtrl + 96, 16), std::vector<uint8_t>(16, 0));
        EXPECT_EQ(psp_read32(kCtrl + 112), sprite);
        EXPECT_EQ(arg(files_cache::SPRITE_ALLOC, 0, 0), sys::globals::SPRITE_POOL);
        // The same rectangle moved by (1728, 256) and in the same corner order: 1728 + 4224 = 5952
        // and 256 + 3552 = 3808.
        const float v[4][2] = {{1728, 256}, {1728, 3808}, {5952, 3808}, {5952, 256}};
        for (uint32_t j = 0; j < 4; ++j) {
            // Each point takes three words, hence the step of 12 bytes, with 0 as the third. The
            // two lists start equal; the end-of-frame step reads the source list and writes the
            // moved one.
            for (uint32_t list : {FA_QUAD_SOURCE, FA_QUAD_MOVED}) {
                EXPECT_EQ(psp_read_f32(kCtrl + list + 12 * j), v[j][0]);
                EXPECT_EQ(psp_read_f32(kCtrl + list + 12 * j + 4), v[j][1]);
                EXPECT_EQ(psp_read32(kCtrl + list + 12 * j + 8), 0u);
            }
        }
    }
}

} // namespace
