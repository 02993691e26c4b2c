// Opcodes 57 to 65: the runner's own UI layer manager, the bundles of its
// layers (loaded by name or taken from the current scene), the wait for
// their loading, the nodes built from named parts, and the flow key that
// holds back the manager's drawing. A runner without a manager (none made,
// or none fitted) runs these as nothing.
#include "guest/script/commands.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// ---- opcode 57: a new manager in place of the runner's ---------------------------------------------
void new_manager() {
    ScCmd c = sc_cmd(0x0003108C);
    uint32_t layers = 0, elements = 0;
    if (!sc_read(c, 8, F_S16, 0, &layers)) return;
    psp_write16(c.R + SR_H84, layers);
    if (!sc_read(c, 10, F_S16, 1, &elements)) return;
    psp_write16(c.R + SR_H86, elements);
    if (const uint32_t old = psp_read32(c.R + SR_UI)) {
        if (psp_call_ret(ui_layers::DESTROY, c.site(), {old, 3, 0, 0, 0, 0})) return;
        psp_write32(c.R + SR_UI, 0);
    }
    if (psp_call_ret(sys::HEAP_ALLOC, c.site(), {sys::globals::HEAP, ui_layers::ui_layer_manager::SIZE, 0, 0, 0, 0}))
        return;
    const uint32_t m = psp_v0();
    if (m != 0) {
        if (psp_call_ret(ui_layers::INIT, c.site(), {m, 0, 0, 0, 0, 0})) return;
    }
    psp_write32(c.R + SR_UI, m);
    if (m == 0) {
        sc_refuse(SC_REFUSE_UI_ALLOC, ui_layers::ui_layer_manager::SIZE, c.R);
        sc_finish(c, SS_NEXT);
        return;
    }
    psp_write32(m + ui_layers::ui_layer_manager::FLOW_HASH, psp_read32(c.R + SR_KEY));
    psp_set_arg_list({m, psp_s16(psp_read16(c.R + SR_H84)), psp_s16(psp_read16(c.R + SR_H86)), 0, 0, 0});
    if (psp_call_ret(ui_layers::ALLOC_TABLES, c.site())) return;
    if (psp_call_ret(ui_layers::SET_FLOW_KEY, c.site(), {m, 1, 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 58, 59, 60: load a named bundle into a layer-------------------------------------
struct LoadCmd {
    uint32_t handler, family;
    bool kind_operand; // opcode 60: the file-source kind is operand 1 and the fields move by 2
};
constexpr LoadCmd k_load[3] = {
    {0x00031168, 0, false}, {0x00031298, 1, false}, {0x000313C8, 0, true},
};

void load_bundle(const LoadCmd& l) {
    ScCmd c = sc_cmd(l.handler);
    const uint32_t m = sc_manager(c);
    if (m == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    const uint32_t shift = l.kind_operand ? 2 : 0, ord = l.kind_operand ? 1 : 0;
    uint32_t slot = 0, kind = 0, offset = 0, arena = 0, buffer = 0, source = 0;
    if (!sc_read(c, 8, F_S16, 0, &slot)) return;
    if (l.kind_operand && !sc_read(c, 10, F_S16, 1, &kind)) return;
    if (!sc_read(c, 10 + shift, F_U16, 1 + ord, &offset)) return;
    if (!sc_read(c, 12 + shift, F_S16, 2 + ord, &arena)) return;
    if (!sc_name_take(c, offset & 0xFFFF, &buffer)) return;
    if (!sc_scene_query(c, shell::scene::VSLOT_SOURCE, psp_s16(kind), &source)) return;
    if (buffer != 0) {
        psp_set_arg_list({psp_read32(c.R + SR_UI), source, psp_s16(slot), buffer, arena & 0xFFFF, l.family});
        if (psp_call_ret(ui_layers::LOAD_BUNDLE_FROM, c.site())) return;
    }
    if (!sc_name_free(c, buffer)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 61: the layer shows the scene's bundle; drawing held back ---------------------------------
void scene_bundle() {
    ScCmd c = sc_cmd(0x00031524);
    const uint32_t m = sc_manager(c);
    uint32_t slot = 0, ignored = 0, bundle = 0;
    if (m != 0) {
        if (!sc_read(c, 8, F_S16, 0, &slot)) return;
        if (!sc_scene_query(c, shell::scene::VSLOT_SOURCE, 1, &ignored)) return;
        if (!sc_scene_query(c, shell::scene::VSLOT_BUNDLE, 0, &bundle)) return;
        if (psp_call_ret(ui_layers::SET_LAYER_BUNDLE, c.site(), {m, psp_s16(slot), bundle, 0, 0, 0})) return;
        if (psp_call_ret(ui_layers::SET_FLOW_KEY, c.site(), {m, 1, 0, 0, 0, 0})) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 62: step every loading layer; jump while any still loads -------------------------
void jump_while_loading() {
    ScCmd c = sc_cmd(0x000315D8);
    if (const uint32_t m = sc_manager(c)) {
        if (psp_call_ret(ui_layers::LOADING, c.site(), {m, 0, 0, 0, 0, 0})) return;
        if (psp_v0() != 0 && !sc_jump(c, 8, 0)) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 63, 64: a node from a named part---------------------------------------------------
struct NodeCmd {
    uint32_t handler;
    bool current; // opcode 64: in the current layer, under its current node; the first operand a word
};
constexpr NodeCmd k_node[2] = {{0x00031638, false}, {0x0003173C, true}};

void make_node(const NodeCmd& n) {
    ScCmd c = sc_cmd(n.handler);
    const uint32_t m = sc_manager(c);
    if (m == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    const uint32_t shift = n.current ? 2 : 0;
    uint32_t first = 0, offset = 0, argument = 0, buffer = 0;
    if (!sc_read(c, 8, n.current ? F_W32 : F_S16, 0, &first)) return;
    if (!sc_read(c, 10 + shift, F_U16, 1, &offset)) return;
    if (!sc_read(c, 12 + shift, F_S16, 2, &argument)) return;
    if (!sc_name_take(c, offset & 0xFFFF, &buffer)) return;
    if (buffer != 0) {
        if (n.current) psp_set_arg_list({m, first, buffer, psp_s16(argument), 0, 0});
        else psp_set_arg_list({m, psp_s16(first), buffer, psp_s16(argument), 1, 0});
        if (psp_call_ret(n.current ? ui_layers::CREATE_ATTACHED : ui_layers::CREATE_IN_LAYER, c.site())) return;
    }
    if (!sc_name_free(c, buffer)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 65: flow key 0, so the manager draws and the flow controller hears of it ----------
void let_draw() {
    ScCmd c = sc_cmd(0x00031838);
    if (const uint32_t m = sc_manager(c)) {
        if (psp_call_ret(ui_layers::SET_FLOW_KEY, c.site(), {m, 0, 0, 0, 0, 0})) return;
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_0003108C() { new_manager(); }
void psp_func_00031168() { load_bundle(k_load[0]); }
void psp_func_00031298() { load_bundle(k_load[1]); }
void psp_func_000313C8() { load_bundle(k_load[2]); }
void psp_func_00031524() { scene_bundle(); }
void psp_func_000315D8() { jump_while_loading(); }
void psp_func_00031638() { make_node(k_node[0]); }
void psp_func_0003173C() { make_node(k_node[1]); }
void psp_func_00031838() { let_draw(); }
