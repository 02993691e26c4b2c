// Menu screen 3's layout build: the base object and its fixed objects, the
// twelve row objects, the pick slots with their panels, the header and
// column elements, list row 0, the entry panel, the rows' objects and
// elements, and a first redraw. One method in one 80-byte frame, split at
// its loop heads; every block runs from the registers the one before leaves.
#include "guest/menus/screen3/screen3.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// The frame: the outgoing stack words of the list-row call at sp+0..12,
// the slot panel part name at sp+16, two part names at sp+20 and sp+24,
// s0..s7 from sp+28, fp at sp+60, ra at sp+64. s5 the screen throughout,
// fp the database.
constexpr uint32_t kFrame = 80, kPanelPartAt = 16, kPartAAt = 20, kPartBAt = 24, kSaveAt = 28, kFpAt = 60,
                   kRaAt = 64;
// Guest addresses at which the method can be entered. They serve as the case labels of the switch
// and also name the call sites of their block, so a changed value breaks both.
constexpr uint32_t kBuild = 0x56820, kRowObjects = 0x56984, kSlotObjects = 0x569E0, kColumns = 0x56AEC,
                   kSlotPanels = 0x56D10, kPanel = 0x56E2C, kPanelDone = 0x57170, kRows = 0x57180,
                   kRowAnims = 0x572BC, kDone = 0x57350;
// Part names (module data).
constexpr uint32_t kPartBase = 0xEAFC4, kPartColumns = 0xEAFD4, kPartRow = 0xEB060, kPartSlot = 0xEB070,
                   kPartOne = 0xEB07C, kPartList = 0xEB08C, kPartPanel3 = 0xEB0A0, kPartFour = 0xEB0B4,
                   kPartFive = 0xEB0C4, kPartRowA = 0xEB0DC;

// What the helpers share within one block: the screen, its layer manager, its page, and the call
// site counter k. A block makes a fresh one, so the counter starts again at 0 under that block's
// address.
struct B {
    uint32_t self, lm, page;
    PspCallSites k;
};

// Rebuilds the block's context from s5 alone, so it works at whichever block the method is
// entered. s5 must already hold the screen; the first block therefore sets it just before calling
// this.
B ctx(uint32_t fn) {
    const uint32_t self = psp_cpu.gpr[PSP_S5];
    return B{self,
             psp_read32(self + ui_screens::menu_screen::LAYERS),
             psp_read32(self + ui_screens::menu_screen::PAGE),
             {fn, 0}};
}
// Like the other helpers here, returns true when the caller must leave the method at once. In that
// case v0 is not stored; otherwise it goes to the screen field at offset `store`, from which later
// focus calls take the object.
bool create(B& b, uint32_t id, uint32_t part, uint32_t index, uint32_t store) {
    psp_set_args6(b.lm, id, part, index);
    if (psp_call_next(ui_layers::CREATE_ATTACHED, b.k)) return true;
    psp_write32(b.self + store, psp_v0());
    return false;
}
// `object_at` is the offset of a field in the screen, not the object itself, so the field must
// have been filled by create first.
bool current(B& b, uint32_t object_at) {
    psp_set_args6(b.lm, psp_read32(b.self + object_at));
    return psp_call_next(ui_layers::FOCUS, b.k);
}
bool priority(B& b, uint32_t p) {
    psp_set_args6(b.lm, p);
    return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, b.k);
}
// The order matters: the object is made current first, then the priority is set for it. If the
// first call asks to leave, the second is not made.
bool focus(B& b, uint32_t object_at, uint32_t p) { return current(b, object_at) || priority(b, p); }
// Element `e` kept at `store` and bound to the current object.
bool bind(B& b, uint32_t store, uint32_t e, uint32_t anim, uint32_t flag) {
    // The id is kept as 16 bits and read back sign-extended for the call. It is stored before the
    // call because restart, and the pick update for the slots, find the element through this
    // field.
    psp_write16(b.self + store, e);
    psp_set_args6(b.lm, psp_s16(psp_read16(b.self + store)), anim, flag, 1);
    return psp_call_next(ui_layers::BIND_ELEMENT, b.k);
}
// Takes the id from the field that bind filled, so bind must have run for the same `store`.
bool restart(B& b, uint32_t store) {
    psp_set_args6(b.lm, psp_s16(psp_read16(b.self + store)), 0);
    return psp_call_next(ui_layers::RESTART_ELEMENT, b.k);
}
// Names no object: it works on the current one, so a focus call has to come before it. The number
// is sign-extended from 16 bits, which turns 0xFFFF into -1.
bool animate(B& b, uint32_t anim) {
    psp_set_args6(b.lm, psp_s16(anim), 1, 0, 0);
    return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, b.k);
}
// Two calls for one text item: `value` goes to the anchor binding and `selector` to the
// attachment. Both work on the page, not on the layer manager.
bool text(B& b, uint32_t item, uint32_t value, uint32_t selector) {
    psp_set_args6(b.page, item, value);
    if (psp_call_next(ui_screens::BIND_ANCHOR, b.k)) return true;
    psp_set_args6(b.page, item, selector);
    return psp_call_next(ui_screens::ATTACH_ITEM, b.k);
}

} // namespace

void psp_body_00056820(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case kBuild: {
        // The frame is opened and s0..s7, fp and ra are saved before s5 is overwritten with the
        // screen; the last block restores the caller's registers from these same words.
        r[PSP_SP] -= kFrame;
        const uint32_t sp = r[PSP_SP];
        for (int i = 0; i < 8; ++i) psp_write32(sp + kSaveAt + 4u * (uint32_t)i, r[PSP_S0 + i]);
        psp_write32(sp + kFpAt, r[PSP_FP]);
        psp_write32(sp + kRaAt, r[PSP_RA]);
        r[PSP_S5] = r[PSP_A0];
        B b = ctx(kBuild);
        psp_set_args6(flow::globals::FLOW_CONTROLLER, psp_read32(b.self + M3S_SELECTION));
        if (psp_call_next(data_commands::STEP_BEST_VALUE, b.k)) return;
        // This value has to survive in s0 through the next two blocks, since it is only used when
        // the column block builds the list row. Neither of them may use s0 for anything else.
        r[PSP_S0] = psp_v0();
        psp_set_args6(b.lm, 0, kPartBase, 0, 1);
        if (psp_call_next(ui_layers::CREATE_IN_LAYER, b.k)) return;
        psp_write32(b.self + M3S_BASE_OBJECT, psp_v0());
        if (priority(b, 50)) return;
        struct Fixed { uint32_t id, part, store; };
        // Object id, part name and the screen offset that receives the object. The offsets are the
        // ones later focus calls use, for example 840 for the columns and 676 for the entry panel.
        static constexpr Fixed kFixed[] = {{22, kPartColumns, 840}, {7, 0xEAFE8, 776}, {8, 0xEB000, 752},
                                           {9, 0xEB010, 728},      {24, 0xEB024, 736}, {25, 0xEB038, 744},
                                           {21, 0xEB04C, 676}};
        for (const Fixed& f : kFixed)
            if (create(b, f.id, f.part, 0, f.store)) return;
        // Kept in the frame because two later blocks create panels from this part and read the
        // name back from here.
        psp_write32(sp + kPanelPartAt, kPartPanel3);
        r[PSP_S3] = kPartRow;
        r[PSP_FP] = data_tables::globals::GAME_DATABASE;
        r[PSP_S6] = 23;
        r[PSP_S1] = 0;
        r[PSP_S2] = 1;
        r[PSP_S4] = b.self;
    }
        [[fallthrough]];
    case kRowObjects: {
        // s1 the row, s4 the screen plus 52 * row.
        B b = ctx(kRowObjects);
        for (; r[PSP_S1] < M3_ROWS; ++r[PSP_S1]) {
            // The same number is both object id and index. Row 0 takes 23, row 1 takes 10 and row
            // 11 takes 20, which keeps the rows clear of ids 21 and 22, already used by fixed
            // objects.
            const uint32_t k = r[PSP_S1], t = k == 0 ? 23 : 9 + k;
            if (create(b, t, kPartRow, t, M3S_ROW0 + M3_ROW_SIZE * k)) return;
            r[PSP_S4] = b.self + M3_ROW_SIZE * (k + 1);
            psp_preempt_check();
        }
        r[PSP_S1] = 5;
        r[PSP_S2] = 0;
        r[PSP_S4] = b.self;
        r[PSP_S3] = kPartSlot;
    }
        [[fallthrough]];
    case kSlotObjects: {
        B b = ctx(kSlotObjects);
        // Both slots use the same part with ids 5 and 6, told apart by index 0 and 1.
        for (uint32_t s = 0; s < 2; ++s)
            if (create(b, 5 + s, kPartSlot, s, M3S_SLOT0 + M3_SLOT_SIZE * s)) return;
        // The flag passed with elements 0..4; only element 1 gets 1. Their ids land in the
        // halfwords at 40, 42, 44, 46 and 48, and the cue below reads back the first two.
        static constexpr uint32_t kHeadFlags[5] = {0, 1, 0, 0, 0};
        for (uint32_t e = 0; e < 5; ++e)
            if (bind(b, 40 + 2 * e, e, e, kHeadFlags[e])) return;
        psp_set_args6(b.page, 0, psp_s16(psp_read16(b.self + 40)), 0, psp_s16(psp_read16(b.self + 42)), 0);
        if (psp_call_next(ui_windows::START_CUE, b.k)) return;
        // Makes the column object current for the loop in the next block, which binds its elements
        // without a focus call of its own.
        if (focus(b, 840, 45)) return;
        r[PSP_S4] = 5;
        r[PSP_S2] = 6;
        r[PSP_S1] = 0;
        r[PSP_S3] = b.self;
    }
        [[fallthrough]];
    case kColumns: {
        // s1 the column element index, s0 the list row's progress value.
        B b = ctx(kColumns);
        for (; r[PSP_S1] < 16; ++r[PSP_S1]) {
            const uint32_t i = r[PSP_S1];
            // Sixteen elements with ids 5..20, kept at 844..874. The flag is 1 for even i and 0
            // for odd i: i = 2 gives id 7 at 848 with flag 1.
            if (bind(b, 844 + 2 * i, 5 + i, i, (i & 1) == 0 ? 1 : 0)) return;
            r[PSP_S3] = b.self + 2 * (i + 1);
            psp_preempt_check();
        }
        if (restart(b, 844)) return;
        // The object at 768 is created here because the next statement focuses it.
        if (focus(b, 752, 45) || create(b, 1, kPartOne, 0, 768) || bind(b, 756, 21, 0, 1) || restart(b, 756))
            return;
        if (focus(b, 768, 40) || animate(b, psp_read16(data_progress::globals::SCRIPT_VAR_87))) return;
        if (focus(b, 776, 40) || bind(b, 780, 22, 0, 1) || restart(b, 780)) return;
        // The call takes twelve arguments: six through psp_set_args6, two in t2 and t3, and the
        // last four in the lowest words of the frame, which is why sp+0..12 must stay free for it.
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, 5);
        psp_write32(sp + 4, kPartList);
        psp_write32(sp + 8, 0);
        psp_write32(sp + 12, 0);
        psp_set_args6(b.page, 0, r[PSP_S0], 0, 1, 2);
        r[PSP_T2] = 3;
        r[PSP_T3] = 4;
        if (psp_call_next(ui_windows::COUNTER_BUILD, b.k)) return;
        if (focus(b, 728, 10)) return;
        psp_set_args6(b.lm, 0, 0, 0);
        if (psp_call_next(ui_layers::RESTART_CURRENT, b.k)) return;
        if (focus(b, 736, 10)) return;
        psp_set_args6(b.lm, 1, 0, 0);
        if (psp_call_next(ui_layers::RESTART_CURRENT, b.k)) return;
        r[PSP_S1] = b.self;
        // From here s0 counts slots; the list row's value it held is no longer needed.
        r[PSP_S0] = 0;
        r[PSP_S3] = 15;
        r[PSP_S4] = 23;
        r[PSP_S2] = 24;
        r[PSP_S6] = psp_read32(sp + kPanelPartAt);
    }
        [[fallthrough]];
    case kSlotPanels: {
        // s0 the slot.
        B b = ctx(kSlotPanels);
        for (; r[PSP_S0] < 2; ++r[PSP_S0]) {
            // Three elements per slot: slot 0 gets 23, 24 and 25, slot 1 gets 26, 27 and 28.
            const uint32_t s = r[PSP_S0], slot = M3S_SLOT0 + M3_SLOT_SIZE * s, a = 23 + 3 * s;
            if (focus(b, slot, 40)) return;
            if (create(b, 3, psp_read32(r[PSP_SP] + kPanelPartAt), s, slot + 16)) return;
            // The ids are not stored in offset order: the second goes to +8 and the third to +6.
            // The restart below therefore starts element 25 for slot 0 but 26 for slot 1.
            if (bind(b, slot + 4, a, 0, 1) || bind(b, slot + 8, a + 1, 1, 1) || bind(b, slot + 6, a + 2, 2, 1))
                return;
            if (restart(b, s == 0 ? slot + 6 : slot + 4)) return;
            if (text(b, 15 + s, 0, 15 + s)) return;
            // Text items 15 and 16. The number must be in the slot before the pick update runs in
            // the next block, since that draws the entry's name into this item.
            psp_write16(b.self + slot + M3P_TEXT, 15 + s);
            r[PSP_S1] = b.self + M3_SLOT_SIZE * (s + 1);
            psp_preempt_check();
        }
        // The next block goes over the two slots again, now for their panels, and takes its
        // counter from s0.
        r[PSP_S0] = 0;
        r[PSP_S1] = b.self;
    }
        [[fallthrough]];
    case kPanel: {
        B b = ctx(kPanel);
        for (; r[PSP_S0] < 2; ++r[PSP_S0]) {
            // Continues the element ids: 29..31 for the panel of slot 0 and 32..34 for that of
            // slot 1. The panel object at slot + 16 comes from the block before.
            const uint32_t s = r[PSP_S0], slot = M3S_SLOT0 + M3_SLOT_SIZE * s, d = 29 + 3 * s;
            if (focus(b, slot + 16, 40)) return;
            if (bind(b, slot + 20, d, 0, 1) || bind(b, slot + 22, d + 1, 1, 1) || bind(b, slot + 24, d + 2, 2, 1) ||
                restart(b, slot + 24))
                return;
            r[PSP_S1] = b.self + M3_SLOT_SIZE * (s + 1);
            psp_preempt_check();
        }
        // Fills both slots from the cursor position. This needs the text items and elements bound
        // above. With the row cursor at 0 the update writes NO_ITEM into the slot's pick pair and
        // restarts its plain form.
        for (uint32_t s = 0; s < 2; ++s) {
            psp_set_args6(b.self, s, psp_read16(b.self + M3S_COLUMN), psp_read16(b.self + M3S_ROW_CURSOR));
            if (psp_call_fn_next(psp_func_00055E64, b.k)) return;
        }
        if (focus(b, 676, 35)) return;
        if (create(b, 3, psp_read32(r[PSP_SP] + kPanelPartAt), 2, 708) || create(b, 4, kPartFour, 0, 700) ||
            create(b, 5, kPartFive, 0, 692))
            return;
        if (bind(b, 680, 35, 0, 1) || bind(b, 682, 36, 1, 0) || restart(b, 680)) return;
        psp_set_args6(data_tables::globals::GAME_DATABASE, 0);
        if (psp_call_next(data_tables::TABLE436_RECORD, b.k)) return;
        // Held in a local because the calls that follow replace v0, while the record is needed for
        // two texts: its name in item 0 and its second text in item 1.
        const uint32_t rec = psp_v0();
        if (text(b, 0, 0, 0)) return;
        psp_set_args6(b.page, 0, 5, psp_read32(rec + data_tables::table436_record::NAME));
        if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, b.k)) return;
        psp_write16(b.self + 686, 0);
        if (text(b, 1, 2, 1)) return;
        psp_set_args6(b.page, 1, 5, psp_read32(rec + data_tables::table436_record::SECOND_TEXT));
        if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, b.k)) return;
        psp_write16(b.self + 688, 1);
        if (focus(b, 708, 34) || bind(b, 712, 37, 0, 1) || bind(b, 714, 38, 1, 1) || bind(b, 716, 39, 2, 1) ||
            restart(b, 716))
            return;
        if (focus(b, 692, 34)) return;
        psp_write16(b.self + 696, 0);
        if (animate(b, psp_read16(b.self + 696))) return;
        if (focus(b, 700, 34)) return;
        psp_write16(b.self + 704, 0);
        // The same arguments as animate, written out because this call uses a fixed site in place
        // of the block's counter.
        psp_set_args6(b.lm, psp_s16(psp_read16(b.self + 704)), 1, 0, 0);
        if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, kPanelDone, 0)) return; // returns at 0x57170
        // First free numbers for the rows: text items 0 and 1 belong to the entry panel, and
        // element ids up to 39 are taken.
        r[PSP_S1] = 2;
        r[PSP_S2] = r[PSP_S4] = 40;
        r[PSP_S6] = kPartFour;
    }
        [[fallthrough]];
    case kPanelDone:
        r[PSP_S3] = 0;
        r[PSP_S0] = r[PSP_S5];
        r[PSP_S7] = kPartRowA;
        [[fallthrough]];
    case kRows: {
        // s3 the row, s0 its base, s2 its first element id, s1 its text item.
        B b = ctx(kRows);
        const uint32_t sp = r[PSP_SP];
        while (r[PSP_S3] < M3_ROWS) {
            // All loop state comes from registers. Row 0 uses elements 40..42 and text item 2, row
            // 1 uses 43..45 and item 3, and row 11 uses 73..75 and item 13, below the slots' items
            // 15 and 16.
            const uint32_t k = r[PSP_S3], base = M3_ROW_SIZE * k, e = r[PSP_S2] & 0xFFFF, t = r[PSP_S1];
            if (focus(b, 52 + base, 45)) return;
            psp_write32(sp + kPartAAt, r[PSP_S7]);
            if (create(b, 4, r[PSP_S7], k, 68 + base)) return;
            psp_write32(sp + kPartBAt, r[PSP_S6]);
            // The index is k + 1 because the entry panel already created this part with index 0.
            if (create(b, 3, r[PSP_S6], k + 1, 76 + base)) return;
            if (bind(b, 56 + base, e, 0, 1) || bind(b, 58 + base, e + 1, 1, 0) || bind(b, 60 + base, e + 2, 2, 0) ||
                restart(b, 56 + base))
                return;
            if (text(b, t, 0, t)) return;
            psp_write16(b.self + 62 + base, t);
            // The registers move on before the preempt check, so entering at this block again
            // would begin with the next row.
            r[PSP_S2] = r[PSP_S4] = e + 3;
            r[PSP_S1] = psp_s16(t + 1);
            r[PSP_S0] += M3_ROW_SIZE;
            r[PSP_S3] = k + 1;
            r[PSP_S7] = psp_read32(sp + kPartAAt);
            r[PSP_S6] = psp_read32(sp + kPartBAt);
            psp_preempt_check();
        }
        r[PSP_S0] = 0;
        r[PSP_S1] = b.self;
    }
        [[fallthrough]];
    case kRowAnims: {
        // s0 the row, s1 its base.
        B b = ctx(kRowAnims);
        while (r[PSP_S0] < M3_ROWS) {
            const uint32_t i = r[PSP_S0], base = M3_ROW_SIZE * i;
            psp_set_args6(data_tables::globals::GAME_DATABASE, i);
            if (psp_call_next(data_tables::TABLE436_RECORD, b.k)) return;
            const uint32_t rec = psp_v0();
            if (focus(b, 68 + base, 44)) return;
            psp_write16(b.self + 72 + base, 0);
            if (animate(b, 0)) return;
            if (focus(b, 76 + base, 44)) return;
            // The stored number counts from 1 and the frame group from 0: 3 becomes group 2. A
            // stored 0 wraps to 0xFFFF, which animate passes on as -1.
            psp_write16(b.self + 80 + base, (psp_read32(rec + data_tables::table436_record::NUMBER) - 1) & 0xFFFF);
            if (animate(b, psp_read16(b.self + 80 + base))) return;
            r[PSP_S0] = i + 1;
            r[PSP_S1] += M3_ROW_SIZE;
            psp_preempt_check();
        }
    }
        [[fallthrough]];
    case kDone: {
        // Read before the loop below restores the caller's s5 over it.
        const uint32_t self = r[PSP_S5];
        psp_set_args6(self, 0);
        if (psp_call_fn_site(psp_func_00056460, kDone, 1)) return;
        const uint32_t sp = r[PSP_SP];
        for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + kSaveAt + 4u * (uint32_t)i);
        r[PSP_FP] = psp_read32(sp + kFpAt);
        r[PSP_RA] = psp_read32(sp + kRaAt);
        r[PSP_SP] = sp + kFrame;
        psp_return();
        return;
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00056820() { psp_body_00056820(kBuild); }
#define M3_BUILD_STUB(a) void psp_func_##a() { psp_body_00056820(0x##a); }
// Expands to one entry function per listed address, which passes its own address to the body. An
// address without a case in the switch would end in the default branch.
M3_BUILD_PIECES(M3_BUILD_STUB)
#undef M3_BUILD_STUB
void psp_at_00057170() { psp_body_00056820(kPanelDone); }
