// The display build's order and the release steps: entries without an
// object keep their fields, the number records stay, a request no longer
// listed is not closed, and the data-file road leaves +96 alone.
#include "module_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using mk::kScene;

TEST(ModuleSceneBuild, OrderOfTheBuild) {
    mk::setup();
    mk::chart(mk::bars_chart(8));
    kit::plant16(kScene + MS_FIRST, {2, 5});
    kit::plant32(mk::kContext + PC_TEMPO, {0x8000}); // the tempo word, read as signed
    mk::g_answer[files_cache::SPRITE_ALLOC] = 0x09B00000;
    mk::g_answer[ui_dialogs::CACHE_FIND_FONT] = 0x09C00000;
    mk::g_answer[ui_dialogs::FIND_TEXT_OBJECT] = 0x09C10000;
    rk::call(0x0002A330, {kScene});
    std::vector<uint32_t> elements;
    for (const rk::Call& c : mk::calls(gfx_bundles::LAYER_TABLE_MOVE)) elements.push_back(c.args[3]);
    // The frame objects (+76 takes element 0 of the unplanted byte table), the
    // three labels' digits, +80, the mark, +88, then the sheet.
    const std::vector<uint32_t> head = {15, 13, 2, 14, 8, 6, 9, 7, 0, 0, 0, 0, 3, 3, 3, 4, 4, 4, 18, 20, 10};
    ASSERT_GE(elements.size(), head.size());
    EXPECT_EQ(std::vector<uint32_t>(elements.begin(), elements.begin() + (long)head.size()), head);
    // The tempo label first shows the context's tempo word (its lowest three
    // digits of 32768), then the sheet's refresh redraws the same record.
    EXPECT_EQ(mk::w(mk::object(9) + gfx_display::display_object::POS), 7u * 128);
    EXPECT_EQ(mk::w(mk::sw(MS_TEMPO_LABEL) + NR_VALUE), 0u);
    EXPECT_EQ(mk::count(play_scene::POOL_TAKE_GROUP), 3u);
    EXPECT_EQ(mk::w(mk::sw(MS_FIRST_LABEL) + NR_VALUE), 2u);
    EXPECT_EQ(mk::w(mk::sw(MS_LAST_LABEL) + NR_VALUE), 5u);
    EXPECT_GT(psp_read16(kScene + MS_ENTRY_COUNT), 0u);
    // The sprite last: textured by name, opaque white, bit 3, placed.
    EXPECT_EQ(mk::sw(MS_SPRITE), 0x09B00000u);
    const rk::Call tex = mk::calls(gfx_texture::SPRITE_SET_TEXTURE)[0];
    EXPECT_EQ(tex.args[1], kit::name_hash(""));
    EXPECT_EQ(mk::w(0x09B00000 + gfx_texture::sprite::COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(mk::w(0x09B00000) & 8, 8u);
    EXPECT_EQ(rk::g_log.back().addr, gfx_texture::SPRITE_SET_RECT);
}

TEST(ModuleSceneBuild, ReleaseSteps) {
    mk::setup();
    for (uint32_t k = 0; k < 3; ++k) kit::fill(mk::object(k), 0x200, 0);
    kit::plant8(mk::object(1) + gfx_display::display_object::LT_LAYER, {2});
    const uint32_t e0 = mod_entry(kScene, 0), e1 = mod_entry(kScene, 1), e499 = mod_entry(kScene, 499);
    kit::plant32(e0, {mk::object(0), 0x0A0B0C0D, 77});
    kit::plant32(e1, {0, 0x01020304, 88});
    kit::plant32(e499, {mk::object(1), 0x0A0B0C0D, 99});
    kit::plant16(kScene + MS_ENTRY_COUNT, {2});
    kit::plant32(kScene + MS_PLAIN_A, {mk::object(2)});
    kit::plant32(kScene + MS_TEMPO_LABEL, {0x1234, 0x5678, 0x9ABC});
    rk::call(0x0002A8CC, {kScene});
    rk::call(0x0002A3F0, {kScene});
    EXPECT_EQ(kit::bytes(e0, 12), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x0A, 77, 0, 0, 0}));
    EXPECT_EQ(kit::bytes(e1, 12), (std::vector<uint8_t>{0, 0, 0, 0, 4, 3, 2, 1, 88, 0, 0, 0}));
    EXPECT_EQ(mk::w(e499), 0u);
    EXPECT_EQ(psp_read16(kScene + MS_ENTRY_COUNT), 2u);
    EXPECT_EQ(mk::sw(MS_PLAIN_A), 0u);
    const auto unlinks = mk::calls(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(unlinks.size(), 3u);
    EXPECT_EQ(unlinks[1].args[0], mk::kBundles + 0x200);
    EXPECT_EQ((std::vector<uint32_t>{mk::sw(MS_TEMPO_LABEL), mk::sw(MS_FIRST_LABEL), mk::sw(MS_LAST_LABEL)}),
              (std::vector<uint32_t>{0x1234, 0x5678, 0x9ABC}));
    // Files: the chart request no longer listed is not closed; the data-file
    // road releases the database slots and leaves +96.
    for (bool data_file : {false, true}) {
        rk::g_log.clear();
        kit::plant32(kScene + MS_BARS, {0x09A10000});
        kit::plant32(kScene + MS_CHART_REQ, {0xC0DE});
        kit::plant32(kScene + MS_FILE2, {0xF2});
        kit::plant32(kScene + MS_DATA_FILE, {data_file ? 1u : 0u});
        mk::g_answer[files_manager::IS_LISTED] = data_file ? 1 : 0;
        rk::call(0x0002A830, {kScene});
        std::vector<uint32_t> want = {sys::HEAP_DELETE, files_manager::IS_LISTED};
        if (data_file) want.insert(want.end(), {files_manager::CLOSE, data_tables::CLOSE_ARCHIVE_SLOTS});
        else want.push_back(files_cache::DROP_HELD);
        EXPECT_EQ(rk::callees(), want);
        EXPECT_EQ(mk::sw(MS_BARS), 0u);
        EXPECT_EQ(mk::sw(MS_CHART_REQ), 0u);
        EXPECT_EQ(mk::sw(MS_FILE2), data_file ? 0xF2u : 0u);
    }
}

} // namespace
