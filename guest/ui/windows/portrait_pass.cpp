// The last stage of the message window's update: the 22 portraits placed
// for their group's character, kept off unless addressed, their effects
// carried to the follow-up; then the layer update rule and the update's
// epilogue. They run in the update's frame with the window in s4.
#include "guest/ui/windows/windows.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// Walks the 22 portraits at the end of the message window's update, with even indices belonging to
// group A and odd ones to group B. Each is positioned, then hidden unless it is marked and is the
// one its group's slot names; for that one, a flag bit selects an effect row saying what happens
// when the element reaches its end. Control then runs straight on into the layer update rule and
// the epilogue. The stages share the update's registers and stack frame, so they cannot be called
// on their own.
struct Effect {
    uint32_t bit;
    uint32_t follow_up; // 0: switch the portrait off
    uint32_t portrait;
    int mask_reg;       // -1: the complement of the bit itself
};
// Rows are tried in order and only the first match is handled in one pass. With flags 0x28 the 0x8
// row is taken, and 0x20 stays set for a later update.
constexpr Effect kGroupA[3] = {{0x8, ui_layers::FIGURE_A_LOOP, 0, -1}, {0x10, 0, 0, -1},
                               {0x20, ui_layers::FIGURE_A_LOOP, 0, PSP_FP}};
// The masks of this group come from s7, s6 and s5, which must already hold them when the pass is
// entered; nothing here loads them.
constexpr Effect kGroupB[3] = {{0x40, ui_layers::FIGURE_B_LOOP, 1, PSP_S7}, {0x80, 0, 0, PSP_S6},
                               {0x100, ui_layers::FIGURE_B_LOOP, 1, PSP_S5}};

// Selects the node that the following SET_CURRENT calls act on, as they are given no node
// themselves. True means unwinding.
bool focus(uint32_t w, uint32_t node, uint32_t site) {
    return psp_call_site(ui_layers::FOCUS, 0x3FFDC, site, {w, node, 0, 0, 0, 0});
}

} // namespace

void psp_body_0003FFDC(uint32_t entry) {
    constexpr uint32_t fn = 0x3FFDC;
    if (entry != fn) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_S4];
    // s1 is the index, s2 advances 4 bytes per portrait through the node words and s0 2 bytes
    // through the marks; s3 is the base of the character table. The three counters must move
    // together.
    while ((int32_t)r[PSP_S1] < (int32_t)ui_layers::message_window::FIGURE_COUNT) {
        const uint32_t i = r[PSP_S1];
        const bool odd = (i & 1) != 0;
        const uint32_t node_at = r[PSP_S2] + ui_layers::message_window::FIGURES,
                       pending_at = r[PSP_S0] + ui_layers::message_window::MARKS;
        if (focus(w, psp_read32(node_at), 1)) return;
        // Place the portrait for its group's character.
        const int32_t key = s16(
            psp_read16(w + (odd ? ui_layers::message_window::SLOT_RECORD_B : ui_layers::message_window::SLOT_RECORD)));
        uint32_t y = 0;
        if (key <= 0) {
            mw_guard(MW_GUARD_KEY, "portrait character key of 0 or below");
        } else if (key < 0x81) {
            // Keys 1 to 0x80 index the table from 0, and its words count from 1 in rows of 20: a
            // word of 3 gives 20 * (3 - 1) = 40. Larger keys keep the offset 0 without a log
            // entry.
            y = psp_s16(20u * (psp_read32(r[PSP_S3] + 4u * (uint32_t)(key - 1)) - 1));
        }
        if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, fn, 2, {w, 0, y, 0, 0, 0})) return;
        const uint32_t element = psp_s16(psp_read16(
            w + (odd ? ui_layers::message_window::SLOT_ELEMENT_B : ui_layers::message_window::SLOT_ELEMENT)));
        if (psp_read16(pending_at) == 0) {
            if (focus(w, psp_read32(node_at), 3)) return;
            if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, fn, 4, {w, 0, 0, 0, 0, 0})) return;
        } else {
            // Any marked portrait sets this word in the update's frame, which makes the update
            // rule run the layers even when the window is otherwise idle.
            psp_write32(r[PSP_SP] + UF_ACTIVITY, 1);
            // The subtraction is unsigned, so an element below the base becomes a huge number and
            // matches no portrait. A marked portrait that is not the addressed one loses its mark
            // and is hidden.
            if (i != element - ui_layers::message_window::FIGURE_ELEMENT_BASE) {
                psp_write16(pending_at, 0);
                if (focus(w, psp_read32(node_at), 5)) return;
                if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, fn, 6, {w, 0, 0, 0, 0, 0})) return;
            } else {
                if (focus(w, psp_read32(node_at), 7)) return;
                const uint32_t flags = psp_read32(w + ui_layers::message_window::FLAGS);
                const Effect* effect = nullptr;
                for (const Effect& e : odd ? kGroupB : kGroupA) {
                    if (flags & e.bit) { effect = &e; break; }
                }
                if (effect != nullptr) {
                    // Until the element has reached its end, the mark and the flag both stay, and
                    // the same test is made on the next update.
                    if (psp_call_site(ui_layers::ELEMENT_AT_END, fn, 8, {w, element, 0, 0, 0, 0})) return;
                    if (psp_v0() != 0) {
                        psp_write16(pending_at, 0);
                        if (effect->follow_up != 0) {
                            if (psp_call_site(effect->follow_up, fn, 9, {w, effect->portrait, 0, 0, 0, 0})) return;
                        } else {
                            if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, fn, 10, {w, 0, 0, 0, 0, 0})) return;
                        }
                        const uint32_t mask = effect->mask_reg < 0 ? ~effect->bit : r[effect->mask_reg];
                        // The flags are read again instead of using the earlier copy, so bits
                        // changed by the calls in between are not lost.
                        psp_write32(w + ui_layers::message_window::FLAGS,
                                    psp_read32(w + ui_layers::message_window::FLAGS) & mask);
                    }
                }
            }
        }
        r[PSP_S1] += 1;
        r[PSP_S2] += 4;
        r[PSP_S0] += 2;
        psp_preempt_check();
    }
    // The update rule takes the flags from a0, so they are loaded fresh after the loop may have
    // cleared some.
    r[PSP_A0] = psp_read32(w + ui_layers::message_window::FLAGS);
    psp_func_000402F8();
}

void psp_func_0003FFDC() { psp_body_0003FFDC(0x3FFDC); }

// The first update of a window always runs the layers and sets the updated flag. After that they
// run only while the state, the substate or the activity word is nonzero, so an idle window is
// left alone.
void psp_body_000402F8(uint32_t entry) {
    constexpr uint32_t fn = 0x402F8;
    if (entry != fn) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_S4], flags = r[PSP_A0];
    if (!(flags & ui_layers::message_window::FLAG_UPDATED)) {
        if (psp_call_site(ui_layers::UPDATE, fn, 1, {w, 0, 0, 0, 0, 0})) return;
        if (psp_call_site(inlined::SET_FLAGS32, fn, 2,
                          {w + ui_layers::message_window::FLAGS, ui_layers::message_window::FLAG_UPDATED, 1, 0, 0, 0}))
            return;
    } else if (psp_read32(w + ui_layers::message_window::STATE) != 0 ||
               psp_read32(w + ui_layers::message_window::SUBSTATE) != 0 || psp_read32(r[PSP_SP] + UF_ACTIVITY) != 0) {
        if (psp_call_site(ui_layers::UPDATE, fn, 3, {w, 0, 0, 0, 0, 0})) return;
    }
    psp_func_00040350();
}

void psp_func_000402F8() { psp_body_000402F8(0x402F8); }

// Restores the registers saved in the update's frame and returns to the update's caller, not to
// the portrait pass.
void psp_func_00040350() {
    mw_frame_leave(UF_SIZE, UF_SAVED);
    psp_return();
}
