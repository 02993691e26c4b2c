// The screen's element build, run once when loading is done: the root and
// its child objects, the element slots in binding order, the list cursors
// and rows, then the ten display rows, the entry-step, count or text-box
// elements and the closing node. One guest routine in a 64-byte frame
// (s0..s7 at +16, fp +48, ra +52); its pieces continue from s0..s7.
#include "guest/menus/screen1/screen1.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Creates the screen's objects, stores their handles in screen fields and numbers the element
// slots in binding order. Control passes through kBuild, kRows and kRest inside one loop; s1
// carries the screen and s6 the next slot, and each piece rebuilds its Ctx from screen memory. A
// Ctx helper returning true means the body must return at once. The mode and the second-list flag
// must be set beforehand, since they decide which children exist and how far the slot numbers run.
constexpr uint32_t kBuild = 0x495E4, kRows = 0x49CDC, kRest = 0x49E6C;
constexpr uint32_t kFrame = 64, kSaveS = 16, kSaveFp = 48, kSaveRa = 52;
constexpr uint32_t kRowHashes[M1_ROWS] = {0x4B071AC2, 0x4B153243, 0x4B2349C4, 0x4B316145, 0x4B3F78C6,
                                          0x4B4D9047, 0x4B5BA7C8, 0x4B69BF49, 0x4B77D6CA, 0x4B071AC2};

struct Ctx {
    PspCallSites s;
    uint32_t screen, lm, page;
    bool child(uint32_t tag, uint32_t part, uint32_t opt, uint32_t field) {
        psp_set_args8(lm, tag, part, opt);
        if (psp_call_next(ui_layers::CREATE_ATTACHED, s)) return true;
        // The handle is read from v0 straight after the call, before another call can replace it.
        // Field 0 means the handle is not kept.
        if (field != 0) psp_write32(screen + field, psp_v0());
        return false;
    }
    // SET_CURRENT_PRIORITY receives no node, so the FOCUS call has to come first; otherwise the
    // priority would go to whichever node was current before.
    bool focus(uint32_t node, uint32_t priority) {
        psp_set_args8(lm, node);
        if (psp_call_next(ui_layers::FOCUS, s)) return true;
        psp_set_args8(lm, priority);
        return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, s);
    }
    bool focus_field(uint32_t field, uint32_t priority) { return focus(psp_read32(screen + field), priority); }
    // Slot number `slot` into the s16 `field`, bound to part/animation `part`.
    bool bind(uint32_t field, uint32_t slot, uint32_t part, uint32_t f1, uint32_t f2) {
        // The slot number is stored in the screen because select and restart read it back from the
        // field, so a group must be bound before it is selected or restarted.
        psp_write16(screen + field, slot);
        psp_set_args8(lm, slot, part, f1, f2);
        return psp_call_next(ui_layers::BIND_ELEMENT, s);
    }
    // Sign-extends the halfword that bind wrote; it also serves as a plain signed halfword reader
    // for the pick counts.
    uint32_t slot(uint32_t field) { return psp_s16(psp_read16(screen + field)); }
    bool restart(uint32_t field) {
        psp_set_args8(lm, slot(field), 0);
        return psp_call_next(ui_layers::RESTART_ELEMENT, s);
    }
    bool show() {
        psp_set_args8(lm, 1, 0, 1);
        return psp_call_next(ui_layers::RESTART_CURRENT, s);
    }
    bool select(uint32_t k, uint32_t a, uint32_t flag, uint32_t b) {
        psp_set_args8(page, k, slot(a), flag, slot(b), 0);
        return psp_call_next(ui_windows::START_CUE, s);
    }
    // A list row: five tags in a3..t3, the rest on the stack.
    bool list_row(uint32_t row, uint32_t value, const int32_t (&tags)[6], uint32_t part, uint32_t variant,
                  uint32_t mode) {
        psp_set_args8(page, row, value, (uint32_t)tags[0], (uint32_t)tags[1], (uint32_t)tags[2], (uint32_t)tags[3],
                (uint32_t)tags[4]);
        // Four words at sp+0 to sp+12 fill exactly the gap under the saved registers at +16; a
        // fifth stack argument would overwrite the saved s0.
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        psp_write32(sp + 0, (uint32_t)tags[5]);
        psp_write32(sp + 4, part);
        psp_write32(sp + 8, variant);
        psp_write32(sp + 12, mode);
        return psp_call_next(ui_windows::COUNTER_BUILD, s);
    }
};

} // namespace

// Runs pieces until the last one returns. Returns taken on a true helper result leave the frame
// open and the saved registers unrestored; only the end of the last piece undoes them. Later
// pieces depend on registers and screen memory, not on C++ locals of earlier ones.
void psp_body_000495E4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (entry == kBuild) {
            r[PSP_SP] -= kFrame;
            const uint32_t sp = r[PSP_SP];
            for (int i = 0; i < 8; ++i) psp_write32(sp + kSaveS + 4 * (uint32_t)i, r[PSP_S0 + i]);
            psp_write32(sp + kSaveFp, r[PSP_FP]);
            psp_write32(sp + kSaveRa, r[PSP_RA]);
            const uint32_t screen = r[PSP_A0];
            Ctx c{{kBuild},
                  screen,
                  psp_read32(screen + ui_screens::menu_screen::LAYERS),
                  psp_read32(screen + ui_screens::menu_screen::PAGE)};
            const int32_t mode = (int32_t)psp_read32(screen + S1_MODE);
            // init.cpp sets S1_HAS_B in MODE_SINGLE only, so the multi additions and the indicator
            // pair do not both add to the slot count.
            const bool multi = mode == MODE_MULTI, two = psp_read32(screen + S1_HAS_B) != 0;
            psp_set_args8(c.lm, 0, M1_PART_ROOT, 0, 1);
            if (psp_call_next(ui_layers::CREATE_IN_LAYER, c.s)) return;
            psp_write32(screen + S1_ROOT, psp_v0());
            psp_set_args8(c.lm, 90);
            if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c.s)) return;
            if (multi && c.child(4, M1_PART_MARKS, 0, S1_MARKS)) return;
            if (mode == MODE_SCRIPT && c.child(5, M1_PART_MARKER, 0, S1_MARKER)) return;
            if (multi && c.child(6, M1_PART_COUNTER, 0, S1_COUNTER)) return;
            if (two && c.child(15, M1_PART_INDICATOR, 0, S1_INDICATOR)) return;
            if (c.child(7, M1_PART_SOURCE3, 0, S1_SOURCE3)) return;
            // Both variants store into S1_CURSOR, so the later focus needs no mode test. The boxes
            // further down go to separate fields, and the last piece has to test the mode again.
            if (multi ? c.child(8, M1_PART_CURSOR_MULTI, 0, S1_CURSOR) : c.child(9, M1_PART_CURSOR, 0, S1_CURSOR))
                return;
            if (c.child(10, M1_PART_ROWS, 0, S1_ROWS_NODE)) return;
            if (multi ? c.child(11, M1_PART_MULTI_BOX, 0, S1_MULTI_BOX)
                      : c.child(12, M1_PART_TEXT_BOX, 0, S1_TEXT_BOX))
                return;
            if (c.child(13, M1_PART_CLOSING, 0, S1_CLOSING)) return;
            // These binds follow no focus call, so they act on the node that is current after the
            // creations above. Slots 0 to 3 are taken in all modes, which is why counting starts
            // at 4.
            if (c.bind(S1_SLOT0, 0, 0, 0, 1) || c.bind(S1_SLOT1, 1, 1, 1, 1) || c.bind(S1_SLOT2, 2, 2, 0, 1) ||
                c.bind(S1_SLOT3, 3, 3, 0, 1))
                return;
            uint32_t e = 4;
            if (c.select(0, S1_SLOT0, 0, S1_SLOT1)) return;
            if (multi) {
                if (c.focus_field(S1_MARKS, 20)) return;
                if (c.bind(S1_SLOT4, 4, 10, 1, 1) || c.bind(S1_SLOT5, 5, 11, 0, 1) || c.bind(S1_SLOT6, 6, 12, 0, 1))
                    return;
                if (c.restart(S1_SLOT4)) return;
                static constexpr int32_t kTags[3][6] = {
                    {20, 21, 22, 23, -1, -1}, {10, 11, 12, 13, -1, -1}, {0, 1, 2, 3, -1, -1}};
                for (uint32_t row = 0; row < 3; ++row)
                    if (c.list_row(row, psp_read32(data_progress::globals::SCRIPT_VAR_73), kTags[row], M1_PART_LIST_ROW,
                                   row, 0))
                        return;
                e = 7;
            }
            if (mode == MODE_SCRIPT && (c.focus_field(S1_MARKER, 20) || c.show())) return;
            if (multi) {
                // Both passes write S1_COUNTER_SLOT, so slots 7 and 8 are both taken and the field
                // ends as 8. Dropping a pass would shift each slot number bound afterwards.
                for (int pass = 0; pass < 2; ++pass, ++e)
                    if (c.focus_field(S1_COUNTER, 20) || c.bind(S1_COUNTER_SLOT, e, 1, 1, 1) ||
                        c.restart(S1_COUNTER_SLOT))
                        return;
            }
            if (two) {
                if (c.focus_field(S1_INDICATOR, 20) || c.bind(S1_IND_A, e, 0, 1, 1) ||
                    c.bind(S1_IND_B, e + 1, 1, 1, 1))
                    return;
                e += 2;
                if (c.restart(psp_read32(screen + S1_ON_B) != 0 ? S1_IND_B : S1_IND_A)) return;
            }
            if (c.focus_field(S1_SOURCE3, 20)) return;
            psp_set_args8(c.page, 0, 0);
            if (psp_call_next(ui_list_sources::SOURCE3_BIND, c.s)) return;
            if (c.show()) return;
            if (c.focus_field(S1_CURSOR, 20) || c.bind(S1_CURSOR_A, e, 0, 0, 0) ||
                c.bind(S1_CURSOR_B, e + 1, 1, 1, 0))
                return;
            // e becomes the first slot of the last piece: 4 + 2 = 6 in script mode or plain single
            // mode, 8 with the indicator, and 7 + 2 + 2 = 11 in multi mode.
            e += 2;
            if (c.select(1, S1_CURSOR_A, 0, S1_CURSOR_B)) return;
            if (c.focus_field(S1_ROWS_NODE, 50)) return;
            for (uint32_t k = 0; k < M1_ROWS; ++k) {
                psp_set_args8(c.page, k, 30 + k);
                if (psp_call_next(ui_list_sources::SOURCE2_BIND, c.s)) return;
            }
            r[PSP_S1] = r[PSP_S2] = screen;
            r[PSP_S0] = 0;
            r[PSP_S6] = e;
            r[PSP_S7] = (e + 1) & 0xFFFF;
            r[PSP_S5] = M1_PART_ROW_NEW;
            r[PSP_S4] = M1_PART_ROW_MARK;
            r[PSP_S3] = M1_PART_ROW_SLOT;
            r[PSP_A0] = c.lm;
            entry = kRows;
        } else if (entry == kRows) {
            // s0 the row, s1 the screen, s3..s5 the part names, s6 the next slot.
            const uint32_t screen = r[PSP_S1];
            Ctx c{{kRows},
                  screen,
                  psp_read32(screen + ui_screens::menu_screen::LAYERS),
                  psp_read32(screen + ui_screens::menu_screen::PAGE)};
            // The index lives in s0 rather than in a local, so entering at kRows continues with
            // the row held there instead of starting over.
            for (; r[PSP_S0] < M1_ROWS; ++r[PSP_S0]) {
                const uint32_t k = r[PSP_S0], row = S1_ROWS + ROW_SIZE * k;
                if (c.child(10 + k, r[PSP_S5], k, row + ROW_NEW) || c.child(20 + k, r[PSP_S4], k, row + ROW_MARK) ||
                    c.child(40 + k, r[PSP_S3], k, row + ROW_SLOT))
                    return;
                psp_preempt_check();
            }
            for (uint32_t k = 0; k < M1_ROWS; ++k) psp_write32(screen + S1_ROWS + ROW_SIZE * k + ROW_HASH, kRowHashes[k]);
            entry = kRest;
        } else {
            // s1 the screen, s6 the next free slot.
            const uint32_t screen = r[PSP_S1], n = r[PSP_S6];
            Ctx c{{kRest},
                  screen,
                  psp_read32(screen + ui_screens::menu_screen::LAYERS),
                  psp_read32(screen + ui_screens::menu_screen::PAGE)};
            if (c.bind(S1_STEP_SLOT0, n, 0, 0, 1) || c.bind(S1_STEP_SLOT1, n + 1, 1, 1, 1) ||
                c.bind(S1_STEP_SLOT2, n + 2, 2, 0, 1) || c.bind(S1_STEP_SLOT3, n + 3, 3, 0, 1))
                return;
            if (c.select(2, S1_STEP_SLOT0, 0, S1_STEP_SLOT1)) return;
            for (uint32_t k = 0; k < M1_ROWS; ++k) {
                const uint32_t row = S1_ROWS + ROW_SIZE * k;
                if (c.focus_field(row + ROW_NEW, 40) || c.focus_field(row + ROW_MARK, 40) ||
                    c.focus_field(row + ROW_SLOT, 50))
                    return;
            }
            psp_write32(screen + S1_RING, 4);
            uint32_t m = 0;
            if ((int32_t)psp_read32(screen + S1_MODE) == MODE_MULTI) {
                if (c.focus_field(S1_MULTI_BOX, 70) || c.bind(S1_MULTI_A, n + 4, 10, 0, 1) ||
                    c.bind(S1_MULTI_B, n + 5, 11, 1, 1) || c.select(5, S1_MULTI_A, 0, S1_MULTI_B))
                    return;
                static constexpr int32_t kFirst[2][6] = {{-1, -1, -1, -1, -1, 0}, {-1, -1, -1, -1, -1, 1}};
                // Rows 3 and 4 continue after list rows 0 to 2 of the first piece. Their five
                // register tags are all -1; the sixth tag, passed on the stack, and the variant
                // tell them apart.
                if (c.list_row(3, c.slot(S1_PICKS_LEFT), kFirst[0], M1_PART_COUNT_ROW, 0, 0) ||
                    c.list_row(4, c.slot(S1_PICKS_MAX), kFirst[1], M1_PART_COUNT_ROW, 1, 0))
                    return;
                m = n + 6;
            } else {
                if (c.focus_field(S1_TEXT_BOX, 70) || c.bind(S1_TEXT_S0, n + 4, 0, 0, 1) ||
                    c.bind(S1_TOP, n + 5, 3, 1, 1) || c.bind(S1_MIDDLE, n + 6, 2, 1, 1) ||
                    c.bind(S1_BOTTOM, n + 7, 1, 1, 1) || c.select(3, S1_TEXT_S0, 0, S1_TOP))
                    return;
                // The detail panel code in choice.cpp uses this word as the page item index, so it
                // has to name the item bound and attached just below, item 0.
                psp_write16(screen + S1_TEXT_SLOT, 0);
                psp_set_args8(c.page, 0, 0);
                if (psp_call_next(ui_screens::BIND_ANCHOR, c.s)) return;
                psp_set_args8(c.page, 0, 0);
                if (psp_call_next(ui_screens::ATTACH_ITEM, c.s)) return;
                m = n + 8;
            }
            if (c.focus_field(S1_CLOSING, 80)) return;
            psp_set_args8(c.lm, 10, M1_PART_CLOSE_NODE, 0);
            if (psp_call_next(ui_layers::CREATE_ATTACHED, c.s)) return;
            // This handle has no screen field; s0 holds it until the focus call below, and the
            // register restore then discards it.
            r[PSP_S0] = psp_v0();
            // m is 14 for n = 6, and 17 for n = 11 in multi mode. The short-circuit order matters:
            // binds first, then the cue that reads their slots, then the focus on the new node.
            if (c.bind(S1_CLOSE_A, m, 0, 0, 1) || c.bind(S1_CLOSE_B, m + 1, 1, 1, 1) ||
                c.select(4, S1_CLOSE_A, 0, S1_CLOSE_B) || c.focus(r[PSP_S0], 79) || c.show())
                return;
            psp_set_args8(c.page, 0, 0, 1);
            if (psp_call_next(ui_list_sources::SOURCE1_BIND, c.s)) return;
            // s0 to s7 are reloaded only now because s0, s1 and s6 served as working state up to
            // here; ra must be back in place before psp_return.
            const uint32_t sp = r[PSP_SP];
            for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + kSaveS + 4 * (uint32_t)i);
            r[PSP_FP] = psp_read32(sp + kSaveFp);
            r[PSP_RA] = psp_read32(sp + kSaveRa);
            r[PSP_SP] = sp + kFrame;
            psp_return();
            return;
        }
    }
}

// Each address in M1_BUILD_FUNCS gets a function that enters the shared body with that address. An
// address other than kBuild or kRows reaches the last piece.
#define M1_BUILD_STUB(a) void psp_func_##a() { psp_body_000495E4(0x##a); }
M1_BUILD_FUNCS(M1_BUILD_STUB)
#undef M1_BUILD_STUB
