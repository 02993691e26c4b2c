// The playlist: the undo copy, append, clear, fill with every song item of
// the scene, removal at a position, undo, and the option labels of the
// item page's options panel.
#include "guest/menus/screen9/screen9.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

using namespace ms9;

namespace {

// The removal's 16-byte frame (s0 the object, s1 the shift position).
constexpr uint32_t kRemoveFrame = 16, kRemoveRa = 8;
constexpr int kRemoveSaved = 2;
// The fill's 32-byte frame: s0 the object, s1 the kept item index, s2 the
// first id, s3 the id to append next, s4 the items walked.
constexpr uint32_t kFillFrame = 32, kFillRa = 20;
constexpr int kFillSaved = 5;
// A directory holds at most 65535 items, so its first item recurs by then.
constexpr uint32_t kFillWalkLimit = 0x10000;

void set_id(uint32_t obj, int32_t n, uint32_t id) {
    if (!slot_ok(n)) {
        guard(G_LIST_SLOT, "a list position outside the 99 slots");
        return;
    }
    psp_write16(obj + LIST_IDS + 2 * (uint32_t)n, id);
}

// The record id of kind-1 item `index` of the current scene; false when the
// lookup yields no item or the item no record.
bool item_id(PspCallSites& c, uint32_t index, uint32_t* id, bool* ok) {
    if (psp_call_next(scenes::ITEM_LIST_AT, c, {psp_read32(shell::globals::CURRENT_SCENE), 1, psp_s16(index)}))
        return true;
    const uint32_t item = psp_v0();
    const uint32_t rec = item == 0 ? 0 : psp_read32(item + scenes::list_item::RECORD);
    *ok = rec != 0;
    *id = *ok ? psp_read32(rec + scenes::list_record::ID) : 0;
    return false;
}

// The end of the fill: the item index put back, copies taken again.
void fill_end() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    psp_write32(obj + ITEM_INDEX, r[PSP_S1]);
    psp_write32(obj + SNAPSHOT_OFF, 0);
    psp_frame_leave(kFillFrame, kFillSaved, 0, kFillRa);
    psp_return();
}

} // namespace

void psp_func_0005DBD4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    psp_write32(obj + SAVED_VALID, 1);
    psp_write16(obj + SAVED_COUNT, psp_read16(obj + LIST_COUNT));
    psp_write16(obj + SAVED_CURSOR, psp_read32(obj + LIST_CURSOR) & 0xFFFF);
    psp_write16(obj + SAVED_TOP, psp_read16(obj + LIST_TOP));
    psp_set_arg_list({obj + SAVED_IDS, obj + LIST_IDS, LIST_BYTES});
    if (psp_call_fn_site(psp_import_000E4840, F_SNAPSHOT, 1)) return;
    psp_return_to(ra);
}

void psp_func_0005DC18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], id = r[PSP_A1] & 0xFFFF;
    PspCallSites c{F_APPEND};
    const int32_t n = i16_at(obj + LIST_COUNT);
    if (n >= (int32_t)LIST_SLOTS) {
        psp_return();
        return;
    }
    if (n < 0) {
        guard(G_LIST_SLOT, "an append to a list of negative length");
        psp_return();
        return;
    }
    if (psp_read32(obj + SNAPSHOT_OFF) == 0 && psp_call_fn_next(psp_func_0005DBD4, c, {obj})) return;
    psp_write32(obj + LIST_CURSOR, (uint32_t)n);
    psp_write16(obj + LIST_COUNT, (uint32_t)(n + 1));
    psp_write16(obj + LIST_IDS + 2 * (uint32_t)n, id);
    const int32_t count = n + 1;
    if (count >= 10) {
        psp_write16(obj + LIST_TOP, (uint32_t)(count - 10));
        psp_write32(obj + LIST_CURSOR, (uint32_t)(count - 1));
    }
    if (psp_call_fn_next(psp_func_0005D990, c, {obj})) return;
    psp_return_to(ra);
}

void psp_func_0005DCA8() { psp_body_0005DCA8(F_REMOVE); }
void psp_at_0005DD20() { psp_body_0005DCA8(AT_REMOVE_TAIL); }

// From the start (a0 the object, a1 the position) or, at the tail, with s0
// the object in the removal's frame after the shift.
void psp_body_0005DCA8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == F_REMOVE) {
        const uint32_t obj = r[PSP_A0];
        const int32_t p = (int32_t)r[PSP_A1];
        if (i16_at(obj + LIST_COUNT) <= 0) {
            psp_return();
            return;
        }
        psp_frame_enter(kRemoveFrame, kRemoveSaved, 0, kRemoveRa);
        r[PSP_S0] = obj;
        r[PSP_S1] = (uint32_t)p;
        psp_set_arg_list({obj});
        if (psp_call_fn_site(psp_func_0005DBD4, F_REMOVE, 1)) return;
        set_id(obj, p, 0xFFFF);
        if (p < 98) {
            psp_func_0005DD00();
            return;
        }
    }
    PspCallSites c{AT_REMOVE_TAIL};
    const uint32_t obj = r[PSP_S0];
    psp_write16(obj + LIST_IDS + 2 * 98, 0xFFFF);
    const int32_t count = i16_at(obj + LIST_COUNT) - 1;
    psp_write16(obj + LIST_COUNT, (uint32_t)count);
    int32_t top = i16_at(obj + LIST_TOP) - 1;
    if (top < 0) top = 0;
    psp_write16(obj + LIST_TOP, (uint32_t)top);
    int32_t cursor = (int32_t)psp_read32(obj + LIST_CURSOR);
    if (cursor >= count) {
        cursor = count - 1;
        psp_write32(obj + LIST_CURSOR, (uint32_t)cursor);
    }
    if (cursor >= top + 10) psp_write16(obj + LIST_TOP, (uint32_t)(cursor - 9));
    if (psp_call_fn_next(psp_func_0005D990, c, {obj})) return;
    psp_frame_leave(kRemoveFrame, kRemoveSaved, 0, kRemoveRa);
    psp_return();
}

// The shift: s0 the object, s1 the position i; ids i + 1 .. 98 move down one.
void psp_func_0005DD00() {
    uint32_t* r = psp_cpu.gpr;
    if ((int32_t)r[PSP_S1] < 0) {
        guard(G_LIST_SLOT, "a list position outside the 99 slots");
        r[PSP_S1] = 0;
    }
    while ((int32_t)r[PSP_S1] < 98) {
        const uint32_t at = r[PSP_S0] + LIST_IDS + 2 * r[PSP_S1];
        psp_write16(at, psp_read16(at + 2));
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_at_0005DD20();
}

void psp_func_0005DD8C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], open = r[PSP_A1];
    PspCallSites c{F_LABELS};
    static constexpr uint32_t kGroups[2] = {OPTION_LABELS_A, OPTION_LABELS_B};
    static constexpr uint32_t kNames[3] = {LABEL_0, LABEL_1, LABEL_2};
    for (uint32_t group : kGroups) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t element = s16_at(obj + group + 2 * k);
            if (open == 1) {
                if (psp_call_next(sys::NAME_HASH, c, {kNames[k], 0xFFFFFFFFu})) return;
                if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c,
                                  {psp_read32(obj + ui_screens::menu_screen::PAGE), element, 5, psp_v0()}))
                    return;
            } else {
                if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, c,
                                  {psp_read32(obj + ui_screens::menu_screen::PAGE), element, 5, BLANK_TEXT}))
                    return;
            }
        }
    }
    psp_return_to(ra);
}

void psp_func_0005DF6C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A2] = 0xFFFFFFFFu;
    r[PSP_A3] = 0;
    psp_func_0005DF78();
}

// a0 the object, a1 the slot's object-relative base, a2 the fill, a3 the slot.
void psp_func_0005DF78() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_A3] < LIST_SLOTS) {
        psp_write16(r[PSP_A1] + LIST_IDS, r[PSP_A2]);
        r[PSP_A1] += 2;
        r[PSP_A3] += 1;
        psp_preempt_check();
    }
    const uint32_t obj = r[PSP_A0];
    psp_write16(obj + LIST_TOP, 0);
    psp_write32(obj + LIST_CURSOR, 0);
    psp_write16(obj + LIST_COUNT, 0);
    psp_return();
}

void psp_func_0005DF9C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFillFrame, kFillSaved, 0, kFillRa);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    PspCallSites c{F_FILL};
    if (psp_call_fn_next(psp_func_0005DBD4, c, {obj})) return;
    if (psp_call_fn_next(psp_func_0005DF6C, c, {obj})) return;
    r[PSP_S1] = psp_read32(obj + ITEM_INDEX);
    psp_write32(obj + SNAPSHOT_OFF, 1);
    if (item_count() == 0) {
        guard(G_NO_DIRECTORY, "a fill over a scene without song items");
        fill_end();
        return;
    }
    uint32_t id = 0;
    bool ok = false;
    if (item_id(c, psp_read32(obj + ITEM_INDEX), &id, &ok)) return;
    if (!ok) {
        guard(G_NO_ITEM, "a fill over an item without a record");
        fill_end();
        return;
    }
    r[PSP_S2] = r[PSP_S3] = id;
    r[PSP_S4] = 0;
    psp_func_0005DFFC();
}

// s3 appended, the next item read; ends where the first id (s2) recurs.
void psp_func_0005DFFC() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        PspCallSites c{F_FILL_LOOP};
        const uint32_t obj = r[PSP_S0];
        if (psp_call_fn_next(psp_func_0005DC18, c, {obj, r[PSP_S3]})) return;
        const uint32_t index = psp_read32(obj + ITEM_INDEX) + 1;
        psp_write32(obj + ITEM_INDEX, index);
        uint32_t id = 0;
        bool ok = false;
        if (item_id(c, index, &id, &ok)) return;
        if (!ok) {
            guard(G_NO_ITEM, "a fill over an item without a record");
            break;
        }
        if (id == r[PSP_S2]) break;
        if (++r[PSP_S4] >= kFillWalkLimit) {
            guard(G_ENDLESS_FILL, "a fill whose first item never recurs");
            break;
        }
        r[PSP_S3] = id;
        psp_preempt_check();
    }
    fill_end();
}

void psp_func_0005E058() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    if (psp_read32(obj + SAVED_VALID) != 1) {
        psp_return();
        return;
    }
    PspCallSites c{F_UNDO};
    psp_write16(obj + LIST_COUNT, psp_read16(obj + SAVED_COUNT));
    psp_write32(obj + SAVED_VALID, 0);
    psp_write32(obj + LIST_CURSOR, s16_at(obj + SAVED_CURSOR));
    psp_write16(obj + LIST_TOP, psp_read16(obj + SAVED_TOP));
    psp_set_arg_list({obj + LIST_IDS, obj + SAVED_IDS, LIST_BYTES});
    if (psp_call_fn_site(psp_import_000E4840, F_UNDO, ++c.site)) return;
    if (psp_call_fn_next(psp_func_0005D990, c, {obj})) return;
    psp_return_to(ra);
}
