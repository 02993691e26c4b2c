// Set-up of the tests of opcodes 179 to 238: the commands' fixture with
// recording fakes at every callee these handlers reach (scenes, bundles,
// display lists, file manager and cache, sprite pool, sound, flags, save
// driver, dialogs, flow), a multiplayer scene and a party-map scene with
// their object chains, and the names the callees were handed.
#pragma once

#include "commands_kit.h"
#include "guest/script/commands_ext.h"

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
    SC_MP_SLOT, SC_MP_PLACE, SC_MP_CODE, SC_MP_MOVE, SC_PM_APPLY, SC_PM_MOVE, SC_PM_VIEW,
    SC_MENU_SHOW, SC_BUNDLE_INIT, SC_BUNDLE_LOADED, SC_OBJECT_NEW, SC_OBJECT_LAYER, SC_ANIM_FIND,
    SC_ANIM_RANGE, SC_OBJECT_FRAMES, SC_PART_FIND, SC_SPRITE_TEXTURE, SC_BANK_LOAD, SC_BANKS_STEP,
    SC_EFFECT, SC_SONG, SC_SONG_STOP, SC_FLAG_ON, SC_FLAG_OFF, SC_FLAG_TEST, SC_DIR_CHECK,
    SC_QUESTION, SC_DIALOG_STATUS, SC_DIALOG_BUTTON, SC_POWER_EVENT, SC_INSTALL_FLOW, SC_SAVE_FLOW,
    SC_LOAD_FLOW, SC_FLOW_STEP, SC_INSTALL_RESULT, SC_NEXT_SCRIPT, SC_LIST_STEP, SC_PICK_VALUE,
    SC_ACTOR_RESELECT, SC_VOICES_SOUNDING, SC_DEFAULTS, SC_LEVEL, SC_SCRIPT_RUNNING,
};
// Callees handed a name: address and the register that holds it.
constexpr std::pair<uint32_t, int> kNamedLate[] = {
    {SC_FM_OPEN, 1}, {SC_BUNDLE_LOAD, 2}, {SC_CACHE_GET, 1}, {SC_SPRITE_NEW, 1}, {SC_SONG_FILE, 1},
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
        psp_write32(kParty + PM_MANAGER, kPartyManager);
        psp_write32(kPartyManager + PMM_CONTROLLER, kController);
        psp_write32(kPartyManager + PMM_MENU, kPartyMenu);
        psp_write32(kController + PC_MAP, kMapObject);
        psp_write32(kMp + MP_MENU, kMpMenu);
        in_scene(SCENE_MULTIPLAYER);
    }
    // Makes the multiplayer (3) or party-map (5) scene current, or another
    // id with the multiplayer scene's object.
    void in_scene(uint32_t id) {
        psp_write32(SC_SCENE_ID, id);
        psp_write32(SC_CURRENT_SCENE, id == SCENE_PARTY_MAP ? kParty : kMp);
    }
    static uint32_t refusals(ScRefusal k) { return sc_refusals(k); }
};

inline uint32_t f2u(float f) { return psp_f2u(f); }

} // namespace xk
