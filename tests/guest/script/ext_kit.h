// Set-up of the tests of opcodes 179 to 238: the commands' fixture with
// recording fakes at every callee these handlers reach (scenes, bundles,
// display lists, file manager and cache, sprite pool, sound, flags, save
// driver, dialogs, flow), a multiplayer scene and a party-map scene with
// their object chains, and the names the callees were handed.
#pragma once

#include "commands_kit.h"
#include "guest/script/commands_ext.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/scene/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/list_sources/exports.h"

namespace xk {

using namespace ck;

constexpr uint32_t kMp = 0x08C00000;        // a multiplayer scene
constexpr uint32_t kMpMenu = 0x08BF0000;    // its map menu
constexpr uint32_t kParty = 0x08BE0000;     // a party-map scene
constexpr uint32_t kPartyManager = 0x08BE1000; // its PartyMapManager
constexpr uint32_t kController = 0x08BE2000;
constexpr uint32_t kMapObject = 0x08BE3000;
constexpr uint32_t kPartyMenu = 0x08BE4000;

// Callees that only record (v0 = 0 unless a test answers).
constexpr uint32_t kRecorded[] = {
    multiplayer_scene::SET_PLACEMENT, multiplayer_scene::PLACE_ACTORS, multiplayer_scene::ANIMATE_ACTORS,
    multiplayer_scene::WALK_ACTORS, partymap_control::SCRIPT_OBJECT_COMMAND, partymap_objects::RELOCATE_SCRIPT_EVENT,
    partymap_view::APPLY_CELL_CHANGE,
    partymap_objects::MENU_SET_VISIBLE, gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_STEP, gfx_display::CREATE_OBJECT,
    gfx_display::SET_PRIORITY, gfx_display::PART_INDEX_OF_LABEL,
    gfx_display::PART_FRAME_RANGE, gfx_display::SET_FRAME_RANGE, gfx_display::FIND_CHILD_BY_LABEL,
    gfx_texture::SPRITE_SET_TEXTURE, audio_sound::BGM_REQUEST_BANK, audio_sound::UPDATE_BANKS,
    audio_sound::PLAY_SYSTEM_SOUND, audio_sound::BGM_CHANGE_SONG, audio_sound::BGM_STOP, data_progress::SET_FLAG,
    data_progress::CLEAR_FLAG, data_progress::TEST_FLAG, files_manager::CHECK_DIRECTORY_PAIR,
    ui_dialogs::QUESTION_E5970, ui_dialogs::MSG_DIALOG_STATUS, ui_dialogs::MSG_DIALOG_BUTTON, shell::POWER_EVENT,
    data_savedata::START_INSTALL, data_savedata::START_SAVE,
    data_savedata::START_LOAD, data_savedata::DRIVE_REQUEST, data_savedata::JOB_RESULT, flow::START_TOPIC_SCRIPT,
    ui_list_sources::FILE_GROUP_LOAD_STEP, flow::STEP_LEVEL_VALUE,
    multiplayer_draw::ACTOR_HOLD_IDLE, audio_sound::ANY_VOICE_SOUNDING, data_tables::SET_DEFAULT_KEY_LAYOUTS,
    audio_sound::SET_VOLUME, SC_SCRIPT_RUNNING,
};
// Callees handed a name: address and the register that holds it.
constexpr std::pair<uint32_t, int> kNamedLate[] = {
    {gfx_bundles::LOAD_MEMBER, 2}, {files_cache::SPRITE_ALLOC_BY_NAME, 1}, {audio_sound::BGM_START, 1},
};

class Ext : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        for (uint32_t a : kRecorded) recorder(a);
        for (auto [addr, reg] : kNamedLate) {
            const int r = reg;
            answer(addr, [r](const Call& c) {
                g_names.push_back(kit::str(c.args[r]));
                return 0u;
            });
        }
        // The plain open hands back the request's handle, the cache the
        // file's key: both the name's hash.
        answer(files_manager::OPEN_PLAIN, [](const Call& c) {
            g_names.push_back(kit::str(c.args[1]));
            return open_request(c.args[1]);
        });
        answer(files_cache::GET_BY_NAME, [](const Call& c) {
            if (c.args[1] == 0) return 0u;
            g_names.push_back(kit::str(c.args[1]));
            return kit::name_hash(kit::str(c.args[1]));
        });
        psp_write32(kParty + partymap_control::party_map_scene::MANAGER, kPartyManager);
        psp_write32(kPartyManager + partymap_control::manager::CONTROLLER, kController);
        psp_write32(kPartyManager + partymap_control::manager::MENU, kPartyMenu);
        psp_write32(kController + partymap_control::party_controller::MAP, kMapObject);
        psp_write32(kMp + multiplayer_scene::multiplayer_scene::MAP_MENU, kMpMenu);
        in_scene(shell::scene_holder::ID_MULTIPLAYER);
    }
    // Makes the multiplayer (3) or party-map (5) scene current, or another
    // id with the multiplayer scene's object.
    void in_scene(uint32_t id) {
        psp_write32(shell::globals::CURRENT_SCENE_ID, id);
        psp_write32(shell::globals::CURRENT_SCENE, id == shell::scene_holder::ID_PARTY_MAP ? kParty : kMp);
    }
    static uint32_t refusals(ScRefusal k) { return sc_refusals(k); }
};

inline uint32_t f2u(float f) { return psp_f2u(f); }

} // namespace xk
