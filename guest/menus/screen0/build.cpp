// The element build: the screen's layer objects, element ids, list records
// and rows, created once when the screen's files are loaded. One method in
// three blocks (and a loop head) over one 80-byte frame: s0-s7 at sp+28,
// fp at sp+60, ra at sp+64; sp+0..12 are outgoing stack arguments and
// sp+16..24 hold part names for the last block.
#include "guest/menus/screen0/screen0.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

enum : uint32_t {
    // The eight saved registers fill 28 to 59, so fp follows at 60 and ra at 64. Moving one of
    // these offsets means moving the others. The PART_ values are guest addresses of part names.
    FRAME = 80, SAVE_AT = 28, FP_AT = 60, RA_AT = 64,
    PART_ROOT = 0xE86B8, PART_23 = 0xE86C8, PART_27 = 0xE86D8, PART_24 = 0xE86E0, PART_25 = 0xE86F4,
    PART_26 = 0xE8704, PART_30 = 0xE8718, PART_RECORD = 0xE872C, PART_5 = 0xE873C, PART_6 = 0xE874C,
    PART_HEADER = 0xE8758, PART_32 = 0xE8760, PART_34 = 0xE8770, PART_33 = 0xE877C,
    PART_LIST_ROW = 0xE878C, PART_PANEL = 0xE879C, PART_MARK1 = 0xE87A8, PART_MARK2 = 0xE87B8,
    PART_SIX0 = 0xE87C8, PART_SIX1 = 0xE87D4, PART_SIX2 = 0xE87E0, PART_SIX3 = 0xE87EC,
    PART_SIX4 = 0xE87F8, PART_SIX5 = 0xE8810, PART_REC5 = 0xE8820,
};

uint32_t mgr(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::LAYERS); }
uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }

bool focus(PspCallSites& c, uint32_t s, uint32_t object, uint32_t priority) {
    // The priority call names no object and acts on the current one, so focus has to come first.
    // If it unwinds, the second call is skipped and the caller gets true.
    return psp_call_next(ui_layers::FOCUS, c,
                         {mgr(s), object}) || psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {mgr(s), priority});
}
// An id stored, then its element attached and started.
bool attach(PspCallSites& c, uint32_t s, uint32_t at, uint32_t id, uint32_t anim, uint32_t flag1, uint32_t flag2) {
    // The id goes to the screen as a halfword before the call. The bind names no object, so
    // callers must have made the right one current.
    psp_write16(s + at, id);
    return psp_call_next(ui_layers::BIND_ELEMENT, c, {mgr(s), psp_s16(id), anim, flag1, flag2});
}
bool create(PspCallSites& c, uint32_t s, uint32_t id, uint32_t part, uint32_t index, uint32_t at) {
    if (psp_call_next(ui_layers::CREATE_ATTACHED, c, {mgr(s), id, part, index})) return true;
    // v0 holds the new object until the next call, so it is stored right away. After an unwound
    // call the field is left as it was.
    psp_write32(s + at, psp_v0());
    return false;
}

bool have_records() {
    // A scene without a list set and a set with an empty second list both count as having no
    // records.
    const uint32_t set = psp_read32(psp_read32(shell::globals::CURRENT_SCENE) + scenes::layered_scene::LISTS);
    return set != 0 && psp_read16(set + scenes::item_list_set::COUNT_LIST2) != 0;
}

} // namespace

void psp_func_000520B0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(FRAME, 8, SAVE_AT, RA_AT);
    // fp lies outside the eight registers saved by the frame entry, so it is stored by hand and
    // loaded again by the last block. The later blocks expect the screen in s2.
    psp_write32(r[PSP_SP] + FP_AT, r[PSP_FP]);
    const uint32_t s = r[PSP_S2] = r[PSP_A0];
    PspCallSites c{0x520B0, 0};
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c, {mgr(s), 0, PART_ROOT, 0, 1})) return;
    psp_write32(s + SC0_ROOT, psp_v0());
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {mgr(s), 100})) return;
    // Rows of object id, part name and the screen offset that receives the object. They are made
    // after the root has been created and given priority 100.
    static constexpr uint32_t k_first[][3] = {{23, PART_23, 56},  {27, PART_27, 88},  {24, PART_24, 108},
                                              {25, PART_25, 188}, {26, PART_26, 200}, {30, PART_30, 212}};
    for (const auto& e : k_first)
        if (create(c, s, e[0], e[1], 0, e[2])) return;
    r[PSP_S5] = 0;
    psp_func_000521D0();
}

// Loop head of the record objects: s2 = screen, s5 = record index; the
// rest of the first block follows.
void psp_func_000521D0() {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{0x521D0, 0};
    while (r[PSP_S5] < SC0_RECORD_COUNT) {
        // The index lives in s5 and is advanced before the preempt check, so the loop can be taken
        // up at its head from the registers alone. Record 2 gets object id 12 and part index 2.
        const uint32_t s = r[PSP_S2], i = r[PSP_S5];
        if (create(c, s, 10 + i, PART_RECORD, i, SC0_RECORDS + SC0_RECORD_SIZE * i)) return;
        // Back to 0 so that each pass makes its call under the same site number.
        c.site = 0;
        r[PSP_S5] = i + 1;
        psp_preempt_check();
    }
    // The loop's create took site 1, so the calls after it are numbered from 2, however many
    // passes ran.
    c.site = 1;
    const uint32_t s = r[PSP_S2];
    for (uint32_t k = 0; k < 5; ++k)
        if (attach(c, s, SC0_IDS0 + 2 * k, k, k, 0, 1)) return;
    if (psp_call_next(ui_windows::START_CUE, c, {page(s), 0, sc0_s16(s + 44), 0, sc0_s16(s + 46), 0})) return;
    if (focus(c, s, psp_read32(s + SC0_OBJ23), 90)) return;
    if (create(c, s, 5, PART_5, 0, SC0_OBJ5)) return;
    // Element ids run on through the whole build: 0 to 4 above, 5 to 8 here, and the tabs from 9.
    if (attach(c, s, 60, 5, 0, 1, 1) || attach(c, s, 62, 6, 1, 0, 1) || attach(c, s, 64, 7, 2, 1, 1) ||
        attach(c, s, 66, 8, 3, 0, 1))
        return;
    // This header and the group header further down start in opposite states: with the group off,
    // cue 2 runs here and the other gets a plain restart; with it on, cue 4 runs there instead.
    if (psp_read32(s + SC0_GROUP_ON) != 0) {
        if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), sc0_s16(s + 60), 0})) return;
    } else {
        if (psp_call_next(ui_windows::START_CUE, c, {page(s), 2, sc0_s16(s + 62), 0, sc0_s16(s + 64), 0})) return;
    }
    if (focus(c, s, psp_read32(s + SC0_OBJ5), 80)) return;
    // The category tabs: three with item records, two (other animations) without.
    const bool three = have_records();
    // With records, three tabs take ids 9 to 14 and animations 0 to 5; without, two tabs take ids
    // 9 to 12 and animations 10 to 13. Two ids per tab make the next free one 15 or 13, which is n
    // below.
    const uint32_t tabs = three ? 3 : 2, anim0 = three ? 0 : 10;
    for (uint32_t k = 0; k < tabs; ++k) {
        if (attach(c, s, SC0_TAB_VALUE + 2 * k, 9 + 2 * k, anim0 + 2 * k, 1, 1)) return;
        if (attach(c, s, SC0_TAB_ELEM + 2 * k, 10 + 2 * k, anim0 + 2 * k + 1, 0, 1)) return;
    }
    psp_write16(s + SC0_CAT + LIST_TABS, tabs);
    const uint32_t n = three ? 15 : 13;
    // The list's tab is used as an index into the value ids just stored, so it has to lie below
    // the tab count.
    const uint32_t tab = sc0_s16(s + SC0_CAT + LIST_TAB);
    if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), sc0_s16(s + SC0_TAB_VALUE + 2 * tab), 0})) return;
    // The object exists when SC0_GROUP_OK is set; otherwise SC0_OBJ6 is not written here.
    if (psp_read32(s + SC0_GROUP_OK) != 0) {
        if (psp_call_next(ui_layers::CREATE_ATTACHED, c, {mgr(s), 6, PART_6, 0})) return;
        const uint32_t o = psp_v0();
        psp_write32(s + SC0_OBJ6, o);
        if (focus(c, s, o, 60) || psp_call_next(ui_layers::RESTART_CURRENT, c, {mgr(s), 1, 0, 0})) return;
    }
    if (focus(c, s, psp_read32(s + SC0_OBJ27), 90)) return;
    if (create(c, s, 5, PART_HEADER, 0, SC0_GROUP_HEADER)) return;
    if (attach(c, s, 92, n, 0, 1, 1) || attach(c, s, 94, n + 1, 1, 0, 1) || attach(c, s, 96, n + 2, 2, 1, 1) ||
        attach(c, s, 98, n + 3, 3, 0, 1))
        return;
    if (psp_read32(s + SC0_GROUP_ON) != 0) {
        if (psp_call_next(ui_windows::START_CUE, c, {page(s), 4, sc0_s16(s + 94), 0, sc0_s16(s + 96), 0})) return;
    } else {
        if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), sc0_s16(s + 92), 0})) return;
    }
    if (focus(c, s, psp_read32(s + SC0_GROUP_HEADER), 80)) return;
    if (create(c, s, 32, PART_32, 0, SC0_OBJ32)) return;
    if (psp_call_next(ui_layers::CREATE_ATTACHED, c, {mgr(s), 34, PART_34, 0})) return;
    // Both values must stay in s0 and s1 until the focus loop below has used them, as no screen
    // field holds them.
    r[PSP_S0] = psp_v0(); // o34 and o33 live only in registers
    if (psp_call_next(ui_layers::CREATE_ATTACHED, c, {mgr(s), 33, PART_33, 0})) return;
    r[PSP_S1] = psp_v0();
    if (psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c, {mgr(s), 2, 1, 0, 1})) return;
    const uint32_t sp = r[PSP_SP];
    // The call takes twelve arguments: eight in registers and the last four from the bottom of the
    // frame, which must be filled before it.
    psp_write32(sp + 0, 31);
    psp_write32(sp + 4, PART_LIST_ROW);
    psp_write32(sp + 8, 5);
    psp_write32(sp + 12, 0);
    if (psp_call_next(ui_windows::COUNTER_BUILD, c,
                      {page(s), 5, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 30})) return;
    if (psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c, {mgr(s), 0, 1, 0, 1})) return;
    for (int k = 0; k < 3; ++k) {
        // The three objects are taken from different places: the first from the screen, the other
        // two from s0 and s1.
        const uint32_t o = k == 0 ? psp_read32(s + SC0_OBJ32) : r[k == 1 ? PSP_S0 : PSP_S1];
        if (focus(c, s, o, 60) || psp_call_next(ui_layers::RESTART_CURRENT, c, {mgr(s), 1, 0, 0})) return;
    }
    if (focus(c, s, psp_read32(s + SC0_OBJ24), 10)) return;
    // The panel starts closed, which is the state that the Start button's toggle in the browse
    // actions expects to find at 0.
    psp_write32(s + SC0_PANEL_OPEN, 0);
    for (uint32_t k = 0; k < 5; ++k)
        if (create(c, s, 10 + k, PART_PANEL, k, SC0_ROW_OBJ + 4 * k)) return;
    // The header took n to n + 3, so the panel's three elements start at n + 4: ids 19 to 21 with
    // three tabs, 17 to 19 with two.
    const uint32_t m = n + 4;
    if (attach(c, s, 116, m, 0, 0, 1) || attach(c, s, 118, m + 1, 1, 1, 1) || attach(c, s, 120, m + 2, 2, 1, 1))
        return;
    if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), sc0_s16(s + 120), 1})) return;
    // Hands the row loop its state: both cursors start at the screen, and the next free id is n +
    // 7, so 22 or 20. The values in s0 and s1 become stack arguments of each row's counter.
    r[PSP_S6] = r[PSP_S7] = s;
    r[PSP_S5] = 0;
    r[PSP_FP] = mgr(s);
    r[PSP_S4] = n + 7;
    r[PSP_S3] = psp_s16(n + 8);
    r[PSP_S0] = 10;
    r[PSP_S1] = PART_LIST_ROW;
    psp_func_00052984();
}

// The five menu rows and the fixed elements: s2 = screen, s4 = next free
// id, s5 = row, s6 / s7 = screen + 4 / 2 per row, s0 and s1 the list row's
// first two stack arguments.
void psp_func_00052984() {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{0x52984, 0};
    do {
        const uint32_t s = r[PSP_S2], row = r[PSP_S5], id = r[PSP_S4];
        c.site = 0;
        // fp holds the layer manager read before this pass; the end of the loop reads it again for
        // the next one.
        if (psp_call_next(ui_layers::FOCUS, c, {r[PSP_FP], psp_read32(r[PSP_S6] + SC0_ROW_OBJ)})) return;
        if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {mgr(s), 5})) return;
        const uint32_t r2 = r[PSP_S7] - s; // 2 * row
        // Four ids per row: with three tabs row 0 takes 22 to 25 and row 4 takes 38 to 41, leaving
        // 42 as the next free id.
        if (attach(c, s, SC0_ROW_ID0 + r2, id, 0, 1, 1) || attach(c, s, SC0_ROW_ID1 + r2, id + 1, 1, 1, 1) ||
            attach(c, s, SC0_ROW_ID2 + r2, id + 2, 2, 1, 1) || attach(c, s, SC0_ROW_ID3 + r2, id + 3, 3, 1, 1))
            return;
        if (psp_call_next(ui_layers::RESTART_CURRENT, c, {mgr(s), 1, 0, 1})) return;
        // The rows use anchors 16 to 20, above 13 to 15 for the fixed elements and the low numbers
        // for the entry records.
        if (psp_call_next(ui_screens::BIND_ANCHOR, c, {page(s), row + 16, 0})) return;
        if (psp_call_next(ui_screens::ATTACH_ITEM, c, {page(s), row + 16, 0xFFFFFFFFu})) return;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, r[PSP_S0]);
        psp_write32(sp + 4, r[PSP_S1]);
        psp_write32(sp + 8, row);
        psp_write32(sp + 12, 0);
        if (psp_call_next(ui_windows::COUNTER_BUILD, c, {page(s), psp_s16(row), 0, 15, 14, 13, 12, 11})) return;
        if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), sc0_s16(r[PSP_S7] + SC0_ROW_ID3), 0})) return;
        // All loop state is brought up to date in registers before the preempt check; s6 moves by
        // a word for the object array and s7 by a halfword for the id arrays.
        r[PSP_S4] = psp_s16(id + 4);
        r[PSP_S3] = psp_s16(id + 5);
        r[PSP_S5] = row + 1;
        r[PSP_S6] += 4;
        r[PSP_S7] += 2;
        r[PSP_FP] = mgr(s);
        psp_preempt_check();
    } while (r[PSP_S5] < 5);
    // A pass uses eleven call sites, so numbering on from 20 keeps the calls below apart from the
    // loop's.
    c.site = 20;
    const uint32_t s = r[PSP_S2], n = r[PSP_S4];
    // The marker pair.
    if (focus(c, s, psp_read32(s + SC0_MARK_PARENT), 90)) return;
    if (create(c, s, 1, PART_MARK1, 0, SC0_MARK1) || create(c, s, 2, PART_MARK2, 0, SC0_MARK2)) return;
    if (psp_call_next(ui_list_sources::SOURCE4_BIND, c, {page(s), 0, 0})) return;
    if (psp_call_next(ui_layers::RESTART_CURRENT, c,
                      {mgr(s), 1, 0, 1}) || psp_call_next(ui_screens::BIND_ANCHOR, c, {page(s), 15, 0}) ||
        psp_call_next(ui_screens::ATTACH_ITEM, c, {page(s), 15, 15}))
        return;
    if (focus(c, s, psp_read32(s + SC0_MARK1), 60)) return;
    // The first marker's frame group follows the view, so it must be built after SC0_VIEW has its
    // starting value. The second marker is prepared but set to not shown.
    if (psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c, {mgr(s), sc0_s16(s + SC0_VIEW), 1, 0, 0})) return;
    if (focus(c, s, psp_read32(s + SC0_MARK2), 60) || psp_call_next(ui_layers::RESTART_CURRENT, c, {mgr(s), 1, 0, 0}) ||
        psp_call_next(ui_layers::SET_CURRENT_SHOWN, c, {mgr(s), 0}))
        return;
    // The selection group.
    if (focus(c, s, psp_read32(s + SC0_SEL_PARENT), 50)) return;
    // Ids 42 to 44 with three tabs. The last flag is 0 here, where the other attach calls pass 1.
    if (attach(c, s, 204, n, 0, 0, 0) || attach(c, s, 206, n + 1, 1, 1, 0) || attach(c, s, 208, n + 2, 2, 0, 0))
        return;
    if (psp_call_next(ui_windows::START_CUE, c, {page(s), 6, sc0_s16(s + 204), 0, sc0_s16(s + 206), 0})) return;
    // The six-element group.
    if (focus(c, s, psp_read32(s + SC0_SIX_PARENT), 60)) return;
    struct Six {
        uint32_t id, part, priority;
    };
    static constexpr Six k_six[6] = {{10, PART_SIX0, 58}, {11, PART_SIX1, 58}, {12, PART_SIX2, 58},
                                     {16, PART_SIX3, 58}, {5, PART_SIX4, 59},  {2, PART_SIX5, 58}};
    // The first name is parked in the frame because the record block reads it from sp + 16 on each
    // pass.
    psp_write32(r[PSP_SP] + 16, PART_SIX0);
    for (uint32_t k = 0; k < 6; ++k)
        if (create(c, s, k_six[k].id, k_six[k].part, 100, SC0_SIX_OBJ + 4 * k)) return;
    // These two ids are stored as whole words, so the attach helper, which writes halfwords, is
    // not used. They are n + 3 and n + 4, leaving n + 5 for the records: 47 with three tabs.
    psp_write32(s + SC0_ROW0_VALUE, n + 3);
    if (psp_call_next(ui_layers::BIND_ELEMENT, c, {mgr(s), psp_s16(n + 3), 0, 1, 1})) return;
    psp_write32(s + SC0_ROW0_ELEM, n + 4);
    if (psp_call_next(ui_layers::BIND_ELEMENT, c, {mgr(s), psp_s16(n + 4), 1, 0, 1})) return;
    r[PSP_S3] = r[PSP_S4] = psp_s16(n + 5);
    if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), psp_s16(psp_read32(s + SC0_ROW0_VALUE)), 0})) return;
    if (psp_call_next(ui_screens::BIND_ANCHOR, c,
                      {page(s), 13, 0}) || psp_call_next(ui_screens::ATTACH_ITEM, c, {page(s), 13, 13}) ||
        psp_call_next(ui_screens::BIND_ANCHOR, c,
                      {page(s), 14, 2}) || psp_call_next(ui_screens::ATTACH_ITEM, c, {page(s), 14, 14}))
        return;
    for (uint32_t k = 0; k < 6; ++k)
        if (focus(c, s, psp_read32(s + SC0_SIX_OBJ + 4 * k), k_six[k].priority) ||
            psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c, {mgr(s), 0, 1, 0, 0}))
            return;
    // Five names travel in registers and frame slots. The fifth record part is PART_REC5, not the
    // PART_SIX4 used for the group above.
    r[PSP_FP] = PART_SIX1;
    r[PSP_S7] = PART_SIX2;
    r[PSP_S6] = PART_SIX3;
    r[PSP_S5] = PART_SIX5;
    r[PSP_S1] = 0;
    r[PSP_S0] = s;
    r[PSP_A0] = PART_REC5;
    psp_write32(r[PSP_SP] + 20, PART_REC5);
    psp_func_00052F38();
}

// The ten entry records, then the method's return: s0 = record cursor, s1 =
// record index, s2 = screen, s3 = s4 = next free id, fp / s7 / s6 / s5 and
// sp+16 / sp+20 the six part names.
void psp_func_00052F38() {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{0x52F38, 0};
    do {
        const uint32_t s = r[PSP_S2], k = r[PSP_S1], n = r[PSP_S4], sp = r[PSP_SP];
        // s0 starts at the screen and moves by one record size per pass, so taking the screen away
        // leaves the byte distance to record k.
        const uint32_t rec = r[PSP_S0] + SC0_RECORDS - s; // offset of record k in the screen
        c.site = 0;
        // The record's base object was made by the loop in psp_func_000521D0, so that block must
        // have run first. Focusing it makes it the target of the creates and binds below.
        if (focus(c, s, psp_read32(s + rec + REC_BASE), 80)) return;
        // The last slot is a filler: the sixth part comes from s5 and is created after the loop
        // over the first five.
        const uint32_t parts[6] = {psp_read32(sp + 16), r[PSP_FP], r[PSP_S7], r[PSP_S6], psp_read32(sp + 20), 0};
        static constexpr uint32_t k_ids[6] = {10, 11, 12, 16, 5, 2};
        for (uint32_t j = 0; j < 5; ++j)
            if (create(c, s, k_ids[j], parts[j], k, rec + REC_OBJ + 4 * j)) return;
        psp_write32(sp + 24, r[PSP_S5]);
        if (create(c, s, 2, r[PSP_S5], k, rec + REC_OBJ + 20)) return;
        // Two ids per record: from 47, record 0 takes 47 and 48, and record 9 takes 65 and 66.
        if (attach(c, s, rec + REC_ID0, n, 0, 1, 1) || attach(c, s, rec + REC_ID1, n + 1, 1, 0, 1)) return;
        r[PSP_S3] = r[PSP_S4] = psp_s16(n + 2);
        if (psp_call_next(ui_layers::RESTART_ELEMENT, c, {mgr(s), sc0_s16(s + rec + REC_ID0), 0})) return;
        // Anchor and item numbers both equal the record index, which is also stored in the record.
        if (psp_call_next(ui_screens::BIND_ANCHOR, c,
                          {page(s), k, 0}) || psp_call_next(ui_screens::ATTACH_ITEM, c, {page(s), k, k})) return;
        psp_write16(s + rec + REC_INDEX, k);
        // Runs after all six objects exist. The fifth gets priority 79 and the rest 78, one step
        // apart as in the six-element group.
        for (uint32_t j = 0; j < 6; ++j)
            if (focus(c, s, psp_read32(s + rec + REC_OBJ + 4 * j), j == 4 ? 79 : 78) ||
                psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c, {mgr(s), 0, 1, 0, 0}))
                return;
        r[PSP_S5] = psp_read32(r[PSP_SP] + 24);
        r[PSP_S0] += SC0_RECORD_SIZE;
        r[PSP_S1] = k + 1;
        psp_preempt_check();
    } while (r[PSP_S1] < SC0_RECORD_COUNT);
    // fp must be read before the frame is left, since its slot is found through the sp that
    // leaving the frame moves.
    r[PSP_FP] = psp_read32(r[PSP_SP] + FP_AT);
    psp_frame_leave(FRAME, 8, SAVE_AT, RA_AT);
    psp_return();
}
