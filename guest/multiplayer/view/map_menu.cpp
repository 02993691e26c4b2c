// The map menu's load and build step: waits for the menu's file, loads its
// package into layer 0, then builds the root, the three group frames, their
// animation bindings and the ten list rows once.
#include "guest/multiplayer/view/view.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"
#include "guest/partymap/objects/exports.h"

namespace {

// Each guest call passes F with its own site number. The ranges stay apart: 1 to 13 for the main
// body, 20 to 25, 30 to 35 and 40 to 45 for the groups, 60 to 69 for the rows.
constexpr uint32_t F = 0xA57C0;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// value_word holds the guest address of a word, not its value; add_rows reads it when the row is
// built. Unused ids are -1.
struct Row {
    uint32_t value_word;
    int32_t ids[4]; // first id, t3, t2, t1
    uint32_t part;
    uint32_t group;
};
// The index is also the row number handed to COUNTER_BUILD, and the groups take fixed ranges (0 to
// 4, 5 to 6, 7 to 9), so moving an entry means changing the group calls too.
constexpr Row kRows[10] = {
    {data_progress::globals::SCRIPT_VAR_74, {0, -1, -1, -1}, MM_ROW_PART, 0},
    {data_progress::globals::SCRIPT_VAR_74, {1, -1, -1, -1}, MM_ROW_PART, 1},
    {data_progress::globals::SCRIPT_VAR_74, {2, -1, -1, -1}, MM_ROW_PART, 2},
    {data_progress::globals::SCRIPT_VAR_74, {3, -1, -1, -1}, MM_ROW_PART, 3},
    {data_progress::globals::SCRIPT_VAR_74, {10, -1, -1, -1}, MM_ROW_PART, 4},
    {data_progress::globals::SCRIPT_VAR_72, {10, 11, -1, -1}, MM_ROW_PART2, 0},
    {data_progress::globals::SCRIPT_VAR_72, {0, 1, -1, -1}, MM_ROW_PART2, 1},
    {data_progress::globals::SCRIPT_VAR_73, {20, 21, 22, 23}, MM_ROW_PART, 5},
    {data_progress::globals::SCRIPT_VAR_73, {10, 11, 12, 13}, MM_ROW_PART, 6},
    {data_progress::globals::SCRIPT_VAR_73, {0, 1, 2, 3}, MM_ROW_PART, 7},
};

// One animation binding: the id stored at `field`, then element play.
struct Bind {
    // field is a byte offset into the menu where the id is kept as a halfword; x travels in a3 and
    // y in t0.
    uint32_t field, id, anim, x, y;
};

// Returns true when the guest call unwinds; the caller must then return at once without touching
// registers or the stack.
bool play(uint32_t menu, const Bind& b, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_write16(menu + b.field, b.id);
    r[PSP_T0] = b.y;
    return psp_call_site(
        ui_layers::BIND_ELEMENT, F, site,
        {psp_read32(menu + partymap_objects::map_menu::LAYERS), psp_s16(psp_read16(menu + b.field)), b.anim, b.x});
}

// Builds rows first to last, both included; true means an unwind, as in play.
bool add_rows(uint32_t menu, uint32_t first, uint32_t last) {
    uint32_t* r = psp_cpu.gpr;
    for (uint32_t row = first; row <= last; ++row) {
        const Row& w = kRows[row];
        // The four words go into the 32 bytes psp_func_000A57C0 reserved, so this must run only
        // while that frame is open.
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, (uint32_t)w.ids[0]);
        psp_write32(sp + 4, w.part);
        psp_write32(sp + 8, w.group);
        psp_write32(sp + 12, 0);
        // Temporaries need not survive a guest call, so t0 to t3 are loaded afresh for each row.
        r[PSP_T0] = kNone;
        r[PSP_T1] = (uint32_t)w.ids[3];
        r[PSP_T2] = (uint32_t)w.ids[2];
        r[PSP_T3] = (uint32_t)w.ids[1];
        if (psp_call_site(ui_windows::COUNTER_BUILD, F, 60 + row,
                          {psp_read32(menu + partymap_objects::map_menu::PAGE), row, psp_read32(w.value_word), kNone}))
            return true;
        psp_preempt_check();
    }
    return false;
}

// A group: focus its frame, sub-priority 20, its bindings, restart of its
// first element, the save word kept, its rows.
bool group(uint32_t menu, uint32_t frame, const Bind* binds, uint32_t n, uint32_t value_at, uint32_t word,
           uint32_t first_row, uint32_t last_row, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = psp_read32(menu + partymap_objects::map_menu::LAYERS);
    // The priority call takes no element handle, so it depends on this focus having selected the
    // frame.
    if (psp_call_site(ui_layers::FOCUS, F, site, {m, psp_read32(menu + frame), 0, 0})) return true;
    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, F, site + 1, {m, 20, 0, 0})) return true;
    // Sites leave room for three bindings: with site 20 they use 22 to 24, and a fourth would
    // collide with the restart at 25.
    for (uint32_t i = 0; i < n; ++i)
        if (play(menu, binds[i], site + 2 + i)) return true;
    (void)r;
    // Reads back the id that play stored for binds[0], so the bindings must come first.
    if (psp_call_site(ui_layers::RESTART_ELEMENT, F, site + 5,
                      {m, psp_s16(psp_read16(menu + binds[0].field)), 0, 0})) return true;
    // Keeps the word's value as of the build, beside the rows that show it.
    psp_write32(menu + value_at, psp_read32(word));
    return add_rows(menu, first_row, last_row);
}

} // namespace

// map_menu_build_step(a0 MapMenu): v0 = 1 when built and nothing loads.
void psp_func_000A57C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], menu = r[PSP_A0];
    // Each normal return below adds the 32 back; returns after an unwinding call leave sp alone.
    r[PSP_SP] -= 32; // outgoing arguments of the row calls
    if (psp_call_site(
            files_manager::STATUS_OR_READY, F, 1,
            {files_manager::globals::FILE_MANAGER, psp_read32(menu + partymap_objects::map_menu::PACKAGE), 0, 0}))
        return;
    if (psp_v0() == 0) { r[PSP_SP] += 32; r[PSP_V0] = 0; psp_return_to(ra); return; }
    const uint32_t m = psp_read32(menu + partymap_objects::map_menu::LAYERS);
    // Bit 0 asks for the package load and bit 1 for the element build. Starting from 1, the word
    // goes to 0, then 2 once the load is requested, and back to 0 when building starts.
    if (psp_read32(menu + partymap_objects::map_menu::LOAD_FLAGS) & 1) {
        r[PSP_T0] = 200;
        r[PSP_T1] = 0;
        if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, F, 2,
                          {m, psp_read32(menu + partymap_objects::map_menu::PACKAGE), 0, MM_PACKAGE}))
            return;
        psp_write32(menu + partymap_objects::map_menu::LOAD_FLAGS,
                    psp_read32(menu + partymap_objects::map_menu::LOAD_FLAGS) & ~1u);
        if (psp_call_site(inlined::SET_FLAGS32, F, 3, {menu + partymap_objects::map_menu::LOAD_FLAGS, 2, 1, 0})) return;
    }
    // Checked on every call, even right after the load request; while it reports nonzero the step
    // returns 0 and bit 1 waits for a later call.
    if (psp_call_site(ui_layers::LOADING, F, 4, {m, 0, 0, 0})) return;
    if (psp_v0() != 0) { r[PSP_SP] += 32; r[PSP_V0] = 0; psp_return_to(ra); return; }
    // Already built: later calls end here with 1 and create nothing again.
    if ((psp_read32(menu + partymap_objects::map_menu::LOAD_FLAGS) & 2) == 0) {
        r[PSP_SP] += 32;
        r[PSP_V0] = 1;
        psp_return_to(ra);
        return;
    }
    psp_write32(menu + partymap_objects::map_menu::LOAD_FLAGS,
                psp_read32(menu + partymap_objects::map_menu::LOAD_FLAGS) & ~2u);

    r[PSP_T0] = 1;
    if (psp_call_site(ui_layers::CREATE_IN_LAYER, F, 5, {m, 0, MM_ROOT_PART, 0})) return;
    psp_write32(menu + partymap_objects::map_menu::ROOT, psp_v0());
    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, F, 6, {m, 10, 0, 0})) return;
    // Each entry is the menu field for the handle, the number passed to CREATE_ATTACHED, and the
    // part name.
    const uint32_t frames[3][3] = {{partymap_objects::map_menu::FRAME_A, 3, MM_FRAME1},
                                   {partymap_objects::map_menu::FRAME_B, 4, MM_FRAME2},
                                   {partymap_objects::map_menu::FRAME_C, 5, MM_FRAME3}};
    for (uint32_t k = 0; k < 3; ++k) {
        if (psp_call_site(ui_layers::CREATE_ATTACHED, F, 7 + k, {m, frames[k][1], frames[k][2], 0})) return;
        psp_write32(menu + frames[k][0], psp_v0());
    }
    // Ids run on across the whole menu: 0 to 2 here, 3 to 5, 6 to 7 and 8 to 10 in the groups.
    const Bind root[3] = {{partymap_objects::map_menu::ROOT_IDS, 0, 0, 0, 1},
                          {partymap_objects::map_menu::ROOT_IDS + 2, 1, 1, 1, 1},
                          {partymap_objects::map_menu::ROOT_IDS + 4, 2, 11, 1, 1}};
    for (uint32_t i = 0; i < 3; ++i)
        if (play(menu, root[i], 10 + i)) return;
    // The cue takes the first two root ids from the menu, so it must follow the root bindings.
    r[PSP_T0] = psp_s16(psp_read16(menu + partymap_objects::map_menu::ROOT_IDS + 2));
    r[PSP_T1] = 0;
    if (psp_call_site(ui_windows::START_CUE, F, 13,
                      {psp_read32(menu + partymap_objects::map_menu::PAGE), 0,
                       psp_s16(psp_read16(menu + partymap_objects::map_menu::ROOT_IDS)), 0}))
        return;
    const Bind a[3] = {{partymap_objects::map_menu::KEY_IDS, 3, 0, 1, 1},
                       {partymap_objects::map_menu::KEY_IDS + 2, 4, 1, 0, 1},
                       {partymap_objects::map_menu::KEY_IDS + 4, 5, 2, 0, 1}};
    if (group(menu, partymap_objects::map_menu::FRAME_A, a, 3, partymap_objects::map_menu::KEY_SHOWN,
              data_progress::globals::SCRIPT_VAR_74, 0, 4, 20))
        return;
    // The only group with two bindings; its site 34 stays unused.
    const Bind b[2] = {{partymap_objects::map_menu::GATE_IDS, 6, 10, 1, 1},
                       {partymap_objects::map_menu::GATE_IDS + 2, 7, 11, 0, 1}};
    if (group(menu, partymap_objects::map_menu::FRAME_B, b, 2, partymap_objects::map_menu::GATE_SHOWN,
              data_progress::globals::SCRIPT_VAR_72, 5, 6, 30))
        return;
    const Bind c[3] = {{partymap_objects::map_menu::POINT_IDS, 8, 10, 1, 1},
                       {partymap_objects::map_menu::POINT_IDS + 2, 9, 11, 0, 1},
                       {partymap_objects::map_menu::POINT_IDS + 4, 10, 12, 0, 1}};
    if (group(menu, partymap_objects::map_menu::FRAME_C, c, 3, partymap_objects::map_menu::POINT_SHOWN,
              data_progress::globals::SCRIPT_VAR_73, 7, 9, 40))
        return;
    r[PSP_SP] += 32;
    r[PSP_V0] = 1;
    psp_return_to(ra);
}
