// Shared set-up of the slot-8 screen tests: a screen object in guest
// memory, round records and counts in the game data, and recording fakes
// at every callee, the display objects made by a fake that hands out fresh
// records, memset doing its work. The small entries that read only their
// arguments and planted globals (the range setter, the flag and step
// helpers, the name hash, the link slot of a player and the link layer's
// queries) run for real, recorded.
#pragma once

#include "guest/menus/screen8/screen8.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

#include <map>
#include <set>
#include <vector>

namespace s8 {

using namespace rk;
using namespace ms8;

constexpr uint32_t kScreen = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kScene = 0x08830000, kSceneVtable = 0x08830800, kSceneEntry6 = 0x00070000;
constexpr uint32_t kObjects = 0x08A00000, kObjectSize = 0x400; // made by the create fake
constexpr uint32_t kParts = 0x08C00000;                        // children: one per (object, id)
constexpr uint32_t kSprites = 0x08D00000, kSpriteVtable = 0x08CF0000, kSpriteDelete = 0x00071000;
constexpr uint32_t kTexts = 0x08E00000;
constexpr uint32_t kRecords = 0x08E80000; // database records by column and key
constexpr uint32_t kBundle = 0x08900000;
constexpr uint32_t kNidMemset = 0xA089ECA4;

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline int32_t sw(uint32_t at) { return (int32_t)psp_read32(at); }
inline int32_t sh(uint32_t at) { return (int16_t)psp_read16(at); }
inline float f(uint32_t at) { return psp_read_f32(at); }
inline uint32_t field(uint32_t o) { return w(kScreen + o); }
inline int32_t tally(uint32_t p, uint32_t r, uint32_t t) { return sw(cell(kScreen + TALLY, p, r, t)); }

// Answers of the fakes.
inline uint32_t g_next_object = 0;
inline std::set<uint64_t> g_missing; // (object << 16 | id) children that do not exist
inline uint32_t g_sprites_left = 1000, g_next_sprite = 0;
inline uint32_t g_alloc = kBundle;
inline uint32_t g_loaded = 1;
inline std::map<uint32_t, uint32_t> g_status; // request key -> status (default 1)
inline uint32_t g_query[2] = {0, 0};
inline uint32_t g_flag = 0, g_local_id = 0, g_link_down = 0, g_msg_status = 0;
inline int32_t g_link_offset = 0; // peer slot of player id i = (i + offset) & 3
inline std::map<uint32_t, uint32_t> g_texts;  // text key -> text address
inline uint32_t g_banner_step = 0;            // the banner's advance per bundle step

inline uint32_t part(uint32_t obj, uint32_t id) {
    return g_missing.count((uint64_t)obj << 16 | id) ? 0 : kParts + ((obj - kObjects) / kObjectSize) * 0x2000 + 0x100 * (id & 0x1F);
}
inline uint32_t db_record(uint32_t col, uint32_t key) { return kRecords + (col - 0x13) * 0x40000 + 0x60 * (key & 0xFFF); }
inline uint32_t record_word(uint32_t col, uint32_t key, uint32_t word) { return col << 24 | (key & 0xFFF) << 8 | word; }

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}
inline Call nth(uint32_t addr, int n) {
    const std::vector<Call> all = calls_to(addr);
    const int at = n < 0 ? (int)all.size() + n : n;
    if (at < 0 || at >= (int)all.size()) {
        ADD_FAILURE() << "no call " << n << " to 0x" << std::hex << addr;
        return Call{};
    }
    return all[(size_t)at];
}
inline size_t count(uint32_t addr) { return calls_to(addr).size(); }
inline std::vector<uint32_t> args_of(uint32_t addr, int k) {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(addr)) out.push_back(c.args[(size_t)k]);
    return out;
}

// The link the test describes, planted where the link layer's queries read
// it: player p in peer slot (p + g_link_offset) & 3 (the player-id word +12
// of the 20-byte peer records), the local slot's player word g_local_id,
// and a job word below 15 while the link is down.
inline void plant_link() {
    constexpr uint32_t kPeerSize = 20, kPeerPlayer = 12;
    auto player_at = [](uint32_t slot) {
        return multiplayer_adhoc::globals::LINK_PEERS + kPeerSize * slot + kPeerPlayer;
    };
    for (uint32_t slot = 0; slot < 4; ++slot)
        psp_write32(player_at(slot), (uint32_t)((int32_t)slot - g_link_offset) & 3);
    const uint32_t local = g_local_id < 4 ? (uint32_t)((int32_t)g_local_id + g_link_offset) & 3 : 0;
    psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, local);
    psp_write32(player_at(local), g_local_id);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, g_link_down ? 0 : multiplayer_adhoc::adhoc_link::JOB_JOINED);
}

inline void install_fakes() {
    for (uint32_t a : {sys::HEAP_DELETE, ui_dialogs::DISCARD_TEXT_OBJECT, ui_dialogs::PLACE_TEXT_BY_NAME,
                       ui_dialogs::PLACE_TEXT, gfx_texture::TEXTURE_LOAD_BY_HASH, gfx_texture::TEXTURE_RELOAD_BY_HASH,
                       gfx_texture::SPRITE_SET_RECT, files_cache::SPRITE_FREE,
                       files_cache::RELEASE, files_manager::CLOSE, ui_screens::SCREEN_EXIT, gfx_bundles::CONSTRUCT,
                       gfx_bundles::DESTROY, gfx_bundles::LOAD,
                       gfx_bundles::LOAD_MEMBER, gfx_bundles::DRAW, gfx_bundles::RELEASE, gfx_display::UPDATE_OBJECT,
                       gfx_display::CLEAR_LIST, gfx_display::SET_PRIORITY, data_progress::SET_LINK_MODE,
                       data_commands::RESET_RUN_STATE, audio_sound::PLAY_SYSTEM_SOUND, ui_dialogs::NOTICE_BY_NUMBER,
                       kSpriteDelete})
        quiet(a);
    answer(sys::HEAP_ALLOC, [](const Call&) { return g_alloc; });
    answer(ui_dialogs::CACHE_FIND_FONT,
           [](const Call& c) { return c.args[1] ? 0x08CE0000u + (c.args[1] & 0xFF) * 0x10 : 0u; });
    answer(kSceneEntry6, [](const Call& c) { return g_query[c.args[1] & 1]; });
    answer(files_manager::OPEN_ARCHIVE, [](const Call& c) { return 0x5000u + (c.args[1] & 0xFFF); });
    answer(files_manager::OPEN_ARCHIVE_MEMBER, [](const Call& c) { return 0x6000u + (c.args[1] & 0xFFF); });
    answer(files_manager::STATUS, [](const Call& c) { return g_status.count(c.args[1]) ? g_status[c.args[1]] : 1u; });
    answer(files_manager::OPEN_MEMBER_BY_HASH, [](const Call& c) { return c.args[1]; });
    answer(data_tables::QUERY_RECORD, [](const Call& c) {
        const uint32_t rec = db_record(c.args[1], c.args[2]);
        for (uint32_t word = 0; word < 88; word += 4) psp_write32(rec + word, record_word(c.args[1], c.args[2], word));
        psp_write32(data_tables::globals::Q_REC88, rec);
        return 0u;
    });
    answer(gfx_bundles::LOAD_STEP, [](const Call&) { return g_loaded; });
    answer(gfx_display::CREATE_OBJECT, [](const Call&) {
        const uint32_t o = kObjects + kObjectSize * g_next_object++;
        kit::fill(o, kObjectSize, 0);
        return o;
    });
    answer(gfx_display::FIND_CHILD_BY_PART, [](const Call& c) { return part(c.args[1], c.args[2] & 0xFFFF); });
    answer(gfx_display::FIND_CHILD_BY_LABEL, [](const Call& c) { return part(c.args[1], 0x14); });
    answer(gfx_display::PART_INDEX_OF_LABEL, [](const Call& c) { return c.args[2]; });
    answer(gfx_display::PART_FRAME_RANGE, [](const Call& c) {
        psp_write16(c.args[3], (c.args[2] & 0xFFF) * 2);
        psp_write16(c.args[3] + 2, (c.args[2] & 0xFFF) * 2 + 64);
        return 0u;
    });
    record_real(guest_gfx_display_table(), gfx_display::SET_FRAME_RANGE);
    answer(gfx_bundles::UPDATE, [](const Call&) {
        const uint32_t banner = w(kScreen + BANNER);
        if (banner != 0)
            psp_write32(banner + gfx_display::display_object::POS,
                        w(banner + gfx_display::display_object::POS) + g_banner_step);
        return 0u;
    });
    answer(files_cache::WIDTH, [](const Call&) { return 64u; });
    answer(files_cache::HEIGHT, [](const Call&) { return 32u; });
    answer(files_cache::SPRITE_ALLOC, [](const Call&) {
        if (g_sprites_left == 0) return 0u;
        --g_sprites_left;
        const uint32_t sp = kSprites + 0x100 * g_next_sprite++;
        kit::fill(sp, 0x100, 0);
        psp_write32(sp + 176, kSpriteVtable);
        return sp;
    });
    answer(ui_dialogs::FIND_TEXT, [](const Call& c) { return g_texts.count(c.args[2]) ? g_texts[c.args[2]] : kTexts; });
    record_real(guest_data_tables_table(), data_tables::PLAYER_LINK_SLOT);
    // The link layer's queries run for real over the link as the test has
    // it at the call.
    for (uint32_t a : {multiplayer_adhoc::SLOT_OF_PLAYER, multiplayer_adhoc::LOCAL_PLAYER_ID,
                       multiplayer_adhoc::LINK_DOWN}) {
        const psp_fn real = kit::real_fn(guest_multiplayer_adhoc_table(), a);
        kit::fake(a, 0, [a, real] {
            record(a);
            plant_link();
            real();
        });
    }
    answer(ui_dialogs::MSG_DIALOG_STATUS, [](const Call&) { return g_msg_status; });
    answer(data_progress::TEST_FLAG, [](const Call&) { return g_flag; });
    record_real(guest_system_table(), sys::NAME_HASH);
    record_real(guest_inline_table(), inlined::SET_FLAGS32);
    record_real(guest_inline_table(), inlined::STEP2_SET);
    rk::fake_memset(kNidMemset);
}

inline void reset_answers() {
    g_next_object = 0;
    g_missing.clear();
    g_sprites_left = 1000;
    g_next_sprite = 0;
    g_alloc = kBundle;
    g_loaded = 1;
    g_status.clear();
    g_query[0] = g_query[1] = 0;
    g_flag = g_local_id = g_link_down = g_msg_status = 0;
    g_link_offset = 0;
    g_texts.clear();
    g_banner_step = 0;
}

// A screen as the constructor leaves it; `players` and `rounds` in the
// game data (the round count before the set-up's +1).
inline void setup(int32_t players = 2, int32_t rounds = 1) {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    reset_answers();
    if (guest_reset_host_state) guest_reset_host_state();
    for (GuestTable t : {guest_inline_table(), guest_menus_screen8_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    rk::plant_case_table();
    kit::fill(kScreen, SIZE, 0);
    psp_write32(kScreen + ui_screens::menu_screen::VTABLE, VTABLE);
    psp_write32(kScreen + ui_screens::menu_screen::PAGE, kPage);
    psp_write32(data_progress::globals::LINK_SLOTS, (uint32_t)players);
    psp_write32(data_progress::globals::PLAY_RECORD, (uint32_t)rounds);
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneVtable);
    kit::plant32(kSceneVtable + 48, {0, kSceneEntry6});
    kit::plant32(UNIT_TABLE + 4, {1, 2, 3, 4}); // U by round count 1..4
    kit::plant32(kSpriteVtable + 8, {0, kSpriteDelete});
    kit::plant_str(NO_LABEL_TEXT, "-");
    kit::plant32(UPDATE_TABLE, {0x62B50, 0x62B60, 0x62B70, 0x62B80, 0x62B90, 0x62BA0, 0x62BC0, 0x62BE8, 0x62C10,
                                0x62C18, 0x62C20});
    // The draw arms: the bundle is drawn from step 2 on.
    kit::plant32(DRAW_TABLE, {0x62C68, 0x62C68, 0x62C74, 0x62C74, 0x62C74, 0x62C74, 0x62C74, 0x62C74, 0x62C74,
                              0x62C68, 0x62C74});
    kit::plant16(kTexts, {'L', 'V', 0});
}

inline uint32_t run(uint32_t addr, std::initializer_list<uint32_t> a = {kScreen}) { return call(addr, a); }

// Player p's result of round r: base, added, flag word and 12 chart points.
inline void result_of(uint32_t r, uint32_t p, int32_t base, int32_t added, uint32_t flag,
                      std::initializer_list<int32_t> points = {}) {
    const uint32_t at = result(r, p);
    psp_write32(at, (uint32_t)base);
    psp_write32(at + 12, (uint32_t)added);
    psp_write32(at + 24, flag);
    uint32_t k = 0;
    for (int32_t v : points) psp_write32(at + 48 + 8 * k++, (uint32_t)v);
}

} // namespace s8
