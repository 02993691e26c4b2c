// The map menu's load and build step: waits for the menu's file, loads its
// package into layer 0, then builds the root, the three group frames, their
// animation bindings and the ten list rows once.
#include "guest/multiplayer/view/view.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

constexpr uint32_t F = 0xA57C0;
constexpr uint32_t MM_ROOT = 8, MM_ROOT_IDS = 12, MM_FRAME_A = 20, MM_VALUE_A = 24, MM_IDS_A = 28,
                   MM_FRAME_B = 36, MM_VALUE_B = 40, MM_IDS_B = 44, MM_FRAME_C = 48, MM_VALUE_C = 52,
                   MM_IDS_C = 56, MM_BITS = 68, MM_FILE = 76, MM_MANAGER = 84, MM_PAGE = 88;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Row {
    uint32_t value_word;
    int32_t ids[4]; // first id, t3, t2, t1
    uint32_t part;
    uint32_t group;
};
constexpr Row kRows[10] = {
    {MV_MENU_WORD_A, {0, -1, -1, -1}, MM_ROW_PART, 0},
    {MV_MENU_WORD_A, {1, -1, -1, -1}, MM_ROW_PART, 1},
    {MV_MENU_WORD_A, {2, -1, -1, -1}, MM_ROW_PART, 2},
    {MV_MENU_WORD_A, {3, -1, -1, -1}, MM_ROW_PART, 3},
    {MV_MENU_WORD_A, {10, -1, -1, -1}, MM_ROW_PART, 4},
    {MV_MENU_WORD_B, {10, 11, -1, -1}, MM_ROW_PART2, 0},
    {MV_MENU_WORD_B, {0, 1, -1, -1}, MM_ROW_PART2, 1},
    {MV_MENU_WORD_C, {20, 21, 22, 23}, MM_ROW_PART, 5},
    {MV_MENU_WORD_C, {10, 11, 12, 13}, MM_ROW_PART, 6},
    {MV_MENU_WORD_C, {0, 1, 2, 3}, MM_ROW_PART, 7},
};

// One animation binding: the id stored at `field`, then element play.
struct Bind {
    uint32_t field, id, anim, x, y;
};

bool play(uint32_t menu, const Bind& b, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_write16(menu + b.field, b.id);
    r[PSP_T0] = b.y;
    return psp_call_site(ui_layers::BIND_ELEMENT, F, site,
                         {psp_read32(menu + MM_MANAGER), psp_s16(psp_read16(menu + b.field)), b.anim, b.x});
}

bool add_rows(uint32_t menu, uint32_t first, uint32_t last) {
    uint32_t* r = psp_cpu.gpr;
    for (uint32_t row = first; row <= last; ++row) {
        const Row& w = kRows[row];
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, (uint32_t)w.ids[0]);
        psp_write32(sp + 4, w.part);
        psp_write32(sp + 8, w.group);
        psp_write32(sp + 12, 0);
        r[PSP_T0] = kNone;
        r[PSP_T1] = (uint32_t)w.ids[3];
        r[PSP_T2] = (uint32_t)w.ids[2];
        r[PSP_T3] = (uint32_t)w.ids[1];
        if (psp_call_site(ui_windows::COUNTER_BUILD, F, 60 + row,
                          {psp_read32(menu + MM_PAGE), row, psp_read32(w.value_word), kNone}))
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
    const uint32_t m = psp_read32(menu + MM_MANAGER);
    if (psp_call_site(ui_layers::FOCUS, F, site, {m, psp_read32(menu + frame), 0, 0})) return true;
    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, F, site + 1, {m, 20, 0, 0})) return true;
    for (uint32_t i = 0; i < n; ++i)
        if (play(menu, binds[i], site + 2 + i)) return true;
    (void)r;
    if (psp_call_site(ui_layers::RESTART_ELEMENT, F, site + 5,
                      {m, psp_s16(psp_read16(menu + binds[0].field)), 0, 0})) return true;
    psp_write32(menu + value_at, psp_read32(word));
    return add_rows(menu, first_row, last_row);
}

} // namespace

// map_menu_build_step(a0 MapMenu): v0 = 1 when built and nothing loads.
void psp_func_000A57C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], menu = r[PSP_A0];
    r[PSP_SP] -= 32; // outgoing arguments of the row calls
    if (psp_call_site(files_manager::STATUS_OR_READY, F, 1,
                      {MV_FILE_MANAGER, psp_read32(menu + MM_FILE), 0, 0})) return;
    if (psp_v0() == 0) { r[PSP_SP] += 32; r[PSP_V0] = 0; psp_return_to(ra); return; }
    const uint32_t m = psp_read32(menu + MM_MANAGER);
    if (psp_read32(menu + MM_BITS) & 1) {
        r[PSP_T0] = 200;
        r[PSP_T1] = 0;
        if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, F, 2, {m, psp_read32(menu + MM_FILE), 0, MM_PACKAGE})) return;
        psp_write32(menu + MM_BITS, psp_read32(menu + MM_BITS) & ~1u);
        if (psp_call_site(inlined::SET_FLAGS32, F, 3, {menu + MM_BITS, 2, 1, 0})) return;
    }
    if (psp_call_site(ui_layers::LOADING, F, 4, {m, 0, 0, 0})) return;
    if (psp_v0() != 0) { r[PSP_SP] += 32; r[PSP_V0] = 0; psp_return_to(ra); return; }
    if ((psp_read32(menu + MM_BITS) & 2) == 0) { r[PSP_SP] += 32; r[PSP_V0] = 1; psp_return_to(ra); return; }
    psp_write32(menu + MM_BITS, psp_read32(menu + MM_BITS) & ~2u);

    r[PSP_T0] = 1;
    if (psp_call_site(ui_layers::CREATE_IN_LAYER, F, 5, {m, 0, MM_ROOT_PART, 0})) return;
    psp_write32(menu + MM_ROOT, psp_v0());
    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, F, 6, {m, 10, 0, 0})) return;
    const uint32_t frames[3][3] = {{MM_FRAME_A, 3, MM_FRAME1}, {MM_FRAME_B, 4, MM_FRAME2}, {MM_FRAME_C, 5, MM_FRAME3}};
    for (uint32_t k = 0; k < 3; ++k) {
        if (psp_call_site(ui_layers::CREATE_ATTACHED, F, 7 + k, {m, frames[k][1], frames[k][2], 0})) return;
        psp_write32(menu + frames[k][0], psp_v0());
    }
    const Bind root[3] = {{MM_ROOT_IDS, 0, 0, 0, 1}, {MM_ROOT_IDS + 2, 1, 1, 1, 1}, {MM_ROOT_IDS + 4, 2, 11, 1, 1}};
    for (uint32_t i = 0; i < 3; ++i)
        if (play(menu, root[i], 10 + i)) return;
    r[PSP_T0] = psp_s16(psp_read16(menu + MM_ROOT_IDS + 2));
    r[PSP_T1] = 0;
    if (psp_call_site(ui_windows::START_CUE, F, 13,
                      {psp_read32(menu + MM_PAGE), 0, psp_s16(psp_read16(menu + MM_ROOT_IDS)), 0}))
        return;
    const Bind a[3] = {{MM_IDS_A, 3, 0, 1, 1}, {MM_IDS_A + 2, 4, 1, 0, 1}, {MM_IDS_A + 4, 5, 2, 0, 1}};
    if (group(menu, MM_FRAME_A, a, 3, MM_VALUE_A, MV_MENU_WORD_A, 0, 4, 20)) return;
    const Bind b[2] = {{MM_IDS_B, 6, 10, 1, 1}, {MM_IDS_B + 2, 7, 11, 0, 1}};
    if (group(menu, MM_FRAME_B, b, 2, MM_VALUE_B, MV_MENU_WORD_B, 5, 6, 30)) return;
    const Bind c[3] = {{MM_IDS_C, 8, 10, 1, 1}, {MM_IDS_C + 2, 9, 11, 0, 1}, {MM_IDS_C + 4, 10, 12, 0, 1}};
    if (group(menu, MM_FRAME_C, c, 3, MM_VALUE_C, MV_MENU_WORD_C, 7, 9, 40)) return;
    r[PSP_SP] += 32;
    r[PSP_V0] = 1;
    psp_return_to(ra);
}
