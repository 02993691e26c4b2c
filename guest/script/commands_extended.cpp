// Opcode 238: operand 0 picks a routine from the module's table of sixteen
// at 0xE7788, which runs in the handler's 16-byte frame (s0 = thread,
// s1 = runner; ra at +8) and returns the command's status itself or through
// the common exit. The actor routines act only in the multiplayer scene and
// for its slots; the map-menu and list routines need their object.
#include "guest/script/commands_ext.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/ui/list_sources/exports.h"

namespace {

constexpr int kSaved = 2;

// A routine's view of the command: runner and thread from s1 and s0.
ScCmd routine(uint32_t fn) {
    return ScCmd{fn, 0, sc_s(1), sc_s(0), psp_read32(sc_s(0) + ST_INSN), 0};
}
void leave(uint32_t status) {
    psp_frame_leave_packed(16, kSaved);
    sc_ret(status);
}
uint32_t scene() { return psp_read32(shell::globals::CURRENT_SCENE); }
// Operand 1 or 2 of the routine: its 32-bit slot at +8 + 4 x index.
bool operand(ScCmd& c, uint32_t index, uint32_t* out) { return sc_read(c, 8 + 4 * index, F_W32, index, out); }
// A slot number of the multiplayer scene, lowest..18.
bool actor_slot(const ScCmd& c, uint32_t s, uint32_t lowest) {
    if (!sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) return false;
    if (s >= lowest && s <= multiplayer_scene::multiplayer_scene::ACTOR_COUNT) return true;
    sc_refuse(SC_REFUSE_ACTOR, sc_opcode(c), s);
    return false;
}

void extended() {
    const uint32_t runner = psp_cpu.gpr[PSP_A0], thread = psp_cpu.gpr[PSP_A1];
    psp_frame_enter_packed(16, kSaved);
    sc_s(0) = thread;
    sc_s(1) = runner;
    ScCmd c = routine(0x000385BC);
    uint32_t selector = 0;
    if (!sc_read(c, 8, F_W32, 0, &selector)) return;
    if (selector >= SC_EXT_COUNT) {
        psp_func_000389D4();
        return;
    }
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = selector;
    r[PSP_A0] = 4 * selector;
    r[PSP_A1] = 1;
    psp_dispatch(psp_read32(SC_EXT_TABLE + 4 * selector));
}

// ---- the list source of the runner's menu page ----------------------------------------------------
void list_step() {
    ScCmd c = routine(0x00038614);
    const uint32_t page = psp_read32(c.R + SR_PAGE);
    if (page == 0) {
        sc_refuse(SC_REFUSE_MENU_PAGE, c.R, 0);
    } else {
        if (psp_call_ret(ui_list_sources::FILE_GROUP_LOAD_STEP, c.site(), {page, 0, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) return leave(SS_WAIT);
    }
    psp_func_000389D4();
}

// ---- byte +0xD68 of a slot's actor -------------------------------------------------------------------
struct Stance {
    uint32_t fn, value;
};
constexpr Stance k_stances[] = {{0x0003863C, 1}, {0x0003869C, 4}};

void stance(const Stance& st) {
    ScCmd c = routine(st.fn);
    uint32_t s = 0;
    if (!operand(c, 1, &s)) return;
    if (actor_slot(c, s, 1))
        psp_write8(scene() + multiplayer_scene::multiplayer_scene::ACTORS +
                       multiplayer_scene::multiplayer_scene::ACTOR_SIZE * (s - 1) +
                       multiplayer_draw::player_actor::STANCE,
                   st.value);
    psp_func_000389D4();
}

// ---- a slot's resolved actor id into a variable --------------------------------------------------------
void slot_id() {
    ScCmd c = routine(0x000386FC);
    uint32_t s = 0;
    if (!operand(c, 1, &s)) return;
    if (actor_slot(c, s, 0)) {
        if (!sc_write(c, 16, 2,
                      psp_read8(scene() + multiplayer_scene::multiplayer_scene::SLOT_SIZE * s +
                                multiplayer_scene::multiplayer_scene::SLOTS)))
            return;
    }
    psp_func_00038764();
}

void pick_value() {
    ScCmd c = routine(0x000387BC);
    if (psp_call_ret(flow::STEP_LEVEL_VALUE, c.site(), {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
    if (!sc_write(c, 12, 1, psp_v0())) return;
    psp_func_000389D4();
}

void reselect_actors() {
    ScCmd c = routine(0x00038800);
    if (sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) {
        const uint32_t s = scene();
        if (psp_call_ret(multiplayer_draw::ACTOR_HOLD_IDLE, c.site(),
                         {s + multiplayer_scene::multiplayer_scene::ACTORS, 0, 0, 0, 0, 0}))
            return;
        if (psp_call_ret(
                multiplayer_draw::ACTOR_HOLD_IDLE, c.site(),
                {s + multiplayer_scene::multiplayer_scene::ACTORS + multiplayer_scene::multiplayer_scene::ACTOR_SIZE, 0,
                 0, 0, 0, 0}))
            return;
    }
    psp_func_000389D4();
}

// The voice argument is the a1 = 1 the handler left.
void wait_voices() {
    ScCmd c = routine(0x00038834);
    psp_cpu.gpr[PSP_A0] = audio_sound::globals::VOICE_PLAYER;
    if (psp_call_ret(audio_sound::ANY_VOICE_SOUNDING, c.site())) return;
    if (psp_v0() != 0) return leave(SS_WAIT);
    psp_func_000389D4();
}

// ---- jumps of the script: always, or only in linked play ------------------------------------------------
void jump_to(bool linked_only, uint32_t fn) {
    ScCmd c = routine(fn);
    if (!linked_only || (psp_read32(flow::globals::FLOW_CONTROLLER) & 4)) {
        uint32_t target = 0;
        if (!operand(c, 1, &target)) return;
        psp_write32(c.T + ST_PC, target);
    }
    psp_func_000389D4();
}

void defaults() {
    ScCmd c = routine(0x0003889C);
    if (psp_call_ret(data_tables::SET_DEFAULT_KEY_LAYOUTS, c.site(),
                     {data_progress::globals::PROGRESS_MODEL, 0, 0, 0, 0, 0}))
        return;
    for (uint32_t i = 0; i < 3; ++i) psp_write8(data_progress::globals::KEY_OPTION_BYTES + i, 0);
    psp_func_000389D4();
}

// ---- leave for another executable: the firmware call, then idle for good ---------------------------------
void leave_game() {
    if (psp_call_fn_ret(psp_import_000E4828, 0x000388E0, {SC_EXEC_PATH, 0, 0, 0, 0, 0})) return;
    psp_func_000388E0();
}

void idle() {
    for (;;) psp_preempt_check();
}

void silence_track() {
    ScCmd c = routine(0x000388E8);
    if (psp_call_ret(audio_sound::SET_VOLUME, c.site(), {audio_sound::globals::STREAM_PLAYER, 0, 0, 0, 0, 0})) return;
    psp_func_000389D4();
}

// Event word 61 into cell (48, 40) of party map 0 as its row width places it.
void mark_cell() {
    ScCmd c = routine(0x0003892C);
    if (const uint32_t at = sc_cell(c, 0, 48, 40)) psp_write16(at, 0x3D);
    psp_func_000389D4();
}

void clear_menu_flag() {
    ScCmd c = routine(0x0003896C);
    if (sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) {
        if (const uint32_t menu = psp_read32(scene() + multiplayer_scene::multiplayer_scene::MAP_MENU)) {
            psp_write8(menu + partymap_objects::map_menu::FLAG_40, 0);
        } else {
            sc_refuse(SC_REFUSE_MAP_MENU, sc_opcode(c), scene());
        }
    }
    psp_func_000389D4();
}

} // namespace

void psp_func_000385BC() { extended(); }
void psp_func_00038614() { list_step(); }
void psp_func_0003863C() { stance(k_stances[0]); }
void psp_func_0003869C() { stance(k_stances[1]); }
void psp_func_000386FC() { slot_id(); }
void psp_func_00038764() { psp_func_000389D4(); }
void psp_func_0003876C() { psp_func_000389D4(); }
void psp_func_000387BC() { pick_value(); }
void psp_func_00038800() { reselect_actors(); }
void psp_func_00038834() { wait_voices(); }
void psp_func_00038864() { jump_to(false, 0x00038864); }
void psp_func_0003889C() { defaults(); }
void psp_func_000388D0() { leave_game(); }
void psp_func_000388E0() { idle(); }
void psp_func_000388E8() { silence_track(); }
void psp_func_0003892C() { mark_cell(); }
void psp_func_0003896C() { clear_menu_flag(); }
void psp_func_000389A0() { jump_to(true, 0x000389A0); }
void psp_func_000389D4() { leave(SS_NEXT); }
