// Opcodes 179 to 184, 197, 198 and 230 to 232: the actors of the
// multiplayer scene, the party avatar and map events, the cells of the
// saved party maps, the multiplayer camera and the map menus. Each acts
// only in the scene it is meant for.
#include "guest/script/commands_ext.h"
#include "guest/multiplayer/scene/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"

namespace {

// Script handlers that all take the same path: build the command from the handler's address, read
// the operands, act on the current scene or party map, then finish with SS_NEXT. Operands are read
// before the scene is tested, so in another scene a command still consumes them and the script
// simply moves on. When an operand read or write reports false, or a guest call reports true, the
// handler returns at once and does not reach sc_finish. The scene pointer is fetched from guest
// memory at each use, never kept between commands.
uint32_t scene() { return psp_read32(shell::globals::CURRENT_SCENE); }

// ---- opcode 179: an actor slot of the multiplayer scene --------------------------------------
void actor_slot() {
    ScCmd c = sc_cmd(0x000362F8);
    uint32_t v[5] = {};
    if (!sc_read(c, 8, F_U8, 0, &v[0])) return;
    // The halfwords lie at 10, 12, 14 and 16, since 8 + 2 * i starts from i = 1; the byte at 9 is
    // not read.
    for (uint32_t i = 1; i < 5; ++i)
        if (!sc_read(c, 8 + 2 * i, F_U16, i, &v[i])) return;
    if (sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) {
        // The argument registers are loaded here because the call below passes no list of its own,
        // so nothing may touch them in between.
        psp_set_arg_list({scene(), v[0] & 0xFF, v[1] & 0xFFFF, v[2] & 0xFFFF, v[3] & 0xFFFF, v[4] & 0xFFFF});
        if (psp_call_ret(multiplayer_scene::SET_PLACEMENT, c.site())) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 180 to 182: the actors that carry an id ------------------------------------------
struct ActorCall {
    uint32_t fn, callee;
    bool signed_values; // x/y or code/second cut to s16, else to u16
    bool optional_third; // opcode 181: -1 unless the operand count reaches 3
};
// The entry points at the end pick rows by position, and fn must match the address in the entry's
// name, so the order of the rows is fixed.
constexpr ActorCall k_actor_calls[] = {
    {0x000363D4, multiplayer_scene::PLACE_ACTORS, true, false},
    {0x00036474, multiplayer_scene::ANIMATE_ACTORS, true, true},
    {0x00036524, multiplayer_scene::WALK_ACTORS, false, false},
};

void actor_call(const ActorCall& a) {
    ScCmd c = sc_cmd(a.fn);
    // q starts as -1 so that a command without its third operand still passes a defined value.
    uint32_t id = 0, p = 0, q = 0xFFFFFFFFu;
    const ScField f = a.signed_values ? F_S16 : F_U16;
    if (!sc_read(c, 8, F_U16, 0, &id)) return;
    if (!sc_read(c, 10, f, 1, &p)) return;
    // The byte at insn + 3 holds the operand count. Opcode 181 with two operands skips this read
    // and keeps q at 0xFFFFFFFF; the other rows read the third operand whatever the count.
    if (!a.optional_third || psp_read8(c.insn + 3) >= 3) {
        if (!sc_read(c, 12, f, 2, &q)) return;
    }
    // A raw 0xFFF6 goes out as -10 in the signed rows and as 65526 in the unsigned one. The
    // default -1 relies on the signed cut, as the unsigned one would turn it into 65535.
    auto cut = [&](uint32_t x) { return a.signed_values ? psp_s16(x) : x & 0xFFFF; };
    if (sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) {
        if (psp_call_ret(a.callee, c.site(), {scene(), id & 0xFFFF, cut(p), cut(q), 0, 0})) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 183 and 184: the party avatar, the map events --------------------------------------
void party_apply() {
    ScCmd c = sc_cmd(0x000365B8);
    uint32_t key = 0, value = 0;
    if (!sc_read(c, 8, F_U16, 0, &key)) return;
    if (!sc_read(c, 10, F_S16, 1, &value)) return;
    // A zero controller means there is no party map to act on; the command is then skipped and the
    // script goes on.
    if (const uint32_t controller = sc_party_controller(c)) {
        if (psp_call_ret(partymap_control::SCRIPT_OBJECT_COMMAND, c.site(),
                         {controller, key & 0xFFFF, psp_s16(value), 0, 0, 0})) return;
    }
    sc_finish(c, SS_NEXT);
}

void party_move() {
    ScCmd c = sc_cmd(0x0003664C);
    uint32_t v[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
        if (!sc_read(c, 8 + 2 * i, F_U16, i, &v[i])) return;
    const uint32_t controller = sc_party_controller(c);
    // The map hangs off the controller, so the link is followed only from a nonzero controller,
    // and a zero at either step skips the move.
    if (const uint32_t map = controller != 0 ? sc_link(c, controller, partymap_control::party_controller::MAP) : 0) {
        if (psp_call_ret(partymap_objects::RELOCATE_SCRIPT_EVENT, c.site(),
                         {map, v[0] & 0xFFFF, v[1] & 0xFFFF, v[2] & 0xFFFF, 0, 0})) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 197 and 198: a cell of a saved party map -------------------------------------------
void cell_read() {
    ScCmd c = sc_cmd(0x00036EE4);
    uint32_t v[3] = {};
    // Operands 1 to 3 are the bytes at 9, 10 and 11; operand 0, at 8, is the destination written
    // below.
    for (uint32_t i = 0; i < 3; ++i)
        if (!sc_read(c, 9 + i, F_S8, i + 1, &v[i])) return;
    // The bytes are read as signed, so the masks bring them back to 0 to 255: -1 becomes 255.
    const uint32_t at = sc_cell(c, v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF);
    // A cell that cannot be found yields 0, which the script cannot tell from a cell that holds 0.
    if (!sc_write(c, 8, 0, at != 0 ? psp_read16(at) : 0)) return;
    sc_finish(c, SS_NEXT);
}

void cell_write() {
    ScCmd c = sc_cmd(0x00036FC0);
    uint32_t word = 0, v[3] = {};
    if (!sc_read(c, 8, F_S16, 0, &word)) return;
    for (uint32_t i = 0; i < 3; ++i)
        if (!sc_read(c, 10 + i, F_S8, i + 1, &v[i])) return;
    const uint32_t m = v[0] & 0xFF, x = v[1] & 0xFF, y = v[2] & 0xFF;
    if (const uint32_t at = sc_cell(c, m, x, y)) {
        // The old word must be taken before the store below, because APPLY_CELL_CHANGE receives
        // both the new and the old one.
        const uint32_t before = psp_read16(at);
        psp_write16(at, word & 0xFFFF);
        // Only a change to the map named by RESUME_MAP is passed on to the map object; for another
        // map number just the saved word changes.
        if (m == psp_read8(data_progress::globals::RESUME_MAP)) {
            const uint32_t controller = sc_party_controller(c);
            if (const uint32_t map = controller != 0 ? sc_link(c, controller, partymap_control::party_controller::MAP)
                                                     : 0) {
                if (psp_call_ret(partymap_view::APPLY_CELL_CHANGE, c.site(),
                                 {map, x, y, word & 0xFFFF, before, 0})) return;
            }
        }
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 230 and 231: the multiplayer camera ---------------------------------------------------
void camera_follow() {
    ScCmd c = sc_cmd(0x00037E00);
    uint32_t n = 0;
    if (!sc_read(c, 8, F_U16, 0, &n)) return;
    n &= 0xFFFF;
    if (sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) {
        // Scripts count actors from 1 while the scene stores them from 0, so n = 1 selects slot 0.
        // The lower bound keeps n = 0 from being stored as 255, and ACTOR_COUNT itself is still
        // valid.
        if (n >= 1 && n <= multiplayer_scene::multiplayer_scene::ACTOR_COUNT) {
            psp_write8(scene() + multiplayer_scene::multiplayer_scene::CAMERA_MODE, 0);
            psp_write8(scene() + multiplayer_scene::multiplayer_scene::CAMERA_ACTOR, n - 1);
        } else {
            sc_refuse(SC_REFUSE_ACTOR, sc_opcode(c), n);
        }
    }
    sc_finish(c, SS_NEXT);
}

void camera_point() {
    ScCmd c = sc_cmd(0x00037E6C);
    uint32_t x = 0, y = 0;
    if (!sc_read(c, 8, F_S16, 0, &x)) return;
    if (!sc_read(c, 10, F_S16, 1, &y)) return;
    if (sc_in_scene(c, shell::scene_holder::ID_MULTIPLAYER)) {
        const uint32_t s = scene();
        // Mode 1 goes with the point written below, mode 0 in camera_follow with an actor slot;
        // each handler leaves the other's fields as they were.
        psp_write8(s + multiplayer_scene::multiplayer_scene::CAMERA_MODE, 1);
        // The cut to 16 bits comes before the conversion, so a raw 0xFFF6 gives -10.0 and not
        // 65526.0.
        psp_write_f32(s + multiplayer_scene::multiplayer_scene::POINT_X, (float)(int16_t)x);
        psp_write_f32(s + multiplayer_scene::multiplayer_scene::POINT_Y, (float)(int16_t)y);
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 232: show or hide the map menu ---------------------------------------------------------
void map_menu() {
    ScCmd c = sc_cmd(0x00037F24);
    uint32_t v = 0;
    if (!sc_read(c, 8, F_S8, 0, &v)) return;
    // The id decides which layout s is read with, so both are fetched together, before any guest
    // call.
    const uint32_t id = psp_read32(shell::globals::CURRENT_SCENE_ID), s = scene();
    uint32_t menu = 0;
    if (id == shell::scene_holder::ID_MULTIPLAYER) {
        menu = psp_read32(s + multiplayer_scene::multiplayer_scene::MAP_MENU);
    } else if (id == shell::scene_holder::ID_PARTY_MAP) {
        // On the party map the menu is one step further away, behind a manager that may still be
        // zero.
        const uint32_t manager = psp_read32(s + partymap_control::party_map_scene::MANAGER);
        menu = manager != 0 ? psp_read32(manager + partymap_control::manager::MENU) : 0;
    }
    // A missing menu is refused only in the two scenes that have one; in other scenes the command
    // passes silently.
    if (id == shell::scene_holder::ID_MULTIPLAYER || id == shell::scene_holder::ID_PARTY_MAP) {
        if (menu != 0) {
            // Any nonzero low byte becomes exactly 1, so an operand of -1 shows the menu just as 1
            // does.
            if (psp_call_ret(partymap_objects::MENU_SET_VISIBLE, c.site(),
                             {menu, (v & 0xFF) != 0 ? 1u : 0u, 0, 0, 0, 0})) return;
        } else {
            sc_refuse(SC_REFUSE_MAP_MENU, sc_opcode(c), s);
        }
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

// Each entry point's name carries the same address that its handler gives to sc_cmd, directly or
// through its table row.
void psp_func_000362F8() { actor_slot(); }
void psp_func_000363D4() { actor_call(k_actor_calls[0]); }
void psp_func_00036474() { actor_call(k_actor_calls[1]); }
void psp_func_00036524() { actor_call(k_actor_calls[2]); }
void psp_func_000365B8() { party_apply(); }
void psp_func_0003664C() { party_move(); }
void psp_func_00036EE4() { cell_read(); }
void psp_func_00036FC0() { cell_write(); }
void psp_func_00037E00() { camera_follow(); }
void psp_func_00037E6C() { camera_point(); }
void psp_func_00037F24() { map_menu(); }
