// The slot-6 screen's two page builders: the layout of modes 2 and 3 (with
// the two number rows) and that of modes 0 and 1. Every node hangs off the
// root; a part missing from the bundle gives no node, and nothing is done
// through it.
#include "guest/menus/screen6/screen.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// A node made from a named part: id, part name, entry, field of the screen.
struct Part {
    // These are guest numbers: name is the address of the part's name, and field is the offset in
    // the screen at which the new node is stored.
    uint32_t id, name, entry, field;
};

// Keeps the call-site state and the screen together for a sequence of guest calls. A helper's true
// result means an unwind, and the page builder must return at once; a missing node is not an
// unwind and comes back as false.
struct Builder : PspCallSites {
    uint32_t s;
    uint32_t lm() const { return psp_read32(s + ui_screens::menu_screen::LAYERS); }
    uint32_t page() const { return psp_read32(s + ui_screens::menu_screen::PAGE); }

    bool root(uint32_t name, bool* made) {
        psp_set_args8(lm(), 0, name, 0, 1);
        if (psp_call_next(ui_layers::CREATE_IN_LAYER, *this)) return true;
        // Stored before the test, so S6_ROOT is 0 when the part is missing. The caller learns of
        // that from made and skips the rest of the page.
        psp_write32(s + S6_ROOT, psp_v0());
        *made = psp_v0() != 0;
        if (!*made) {
            ms6_guard(MS6_GUARD_NO_NODE, "a page without its root part");
            return false;
        }
        psp_set_args8(lm(), 3000);
        return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, *this);
    }
    bool child(const Part& p) {
        psp_set_args8(lm(), p.id, p.name, p.entry);
        if (psp_call_next(ui_layers::CREATE_ATTACHED, *this)) return true;
        // A missing part does not stop the build: the field holds 0, and focus() skips the node
        // later.
        psp_write32(s + p.field, psp_v0());
        if (psp_v0() == 0) ms6_guard(MS6_GUARD_NO_NODE, "a page part missing from the bundle");
        return false;
    }
    // The node of `field` current with priority p (true on unwind); *shown
    // tells whether there was a node.
    bool focus(uint32_t field, uint32_t p, bool* shown) {
        const uint32_t node = psp_read32(s + field);
        *shown = node != 0;
        if (!*shown) return false;
        psp_set_args8(lm(), node);
        if (psp_call_next(ui_layers::FOCUS, *this)) return true;
        psp_set_args8(lm(), p);
        return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, *this);
    }
    bool present(uint32_t field, uint32_t p, uint32_t z = 0, bool* shown_out = nullptr) {
        bool shown = false;
        if (focus(field, p, &shown)) return true;
        // Not reached on an unwind, so the caller's flag then keeps its starting value.
        if (shown_out) *shown_out = shown;
        if (!shown) return false;
        psp_set_args8(lm(), 1, 0, z);
        return psp_call_next(ui_layers::RESTART_CURRENT, *this);
    }
    // Text slot `slot` laid out at the node just presented.
    bool present_text(uint32_t field, uint32_t p, uint32_t slot) {
        bool shown = false;
        if (present(field, p, 0, &shown)) return true;
        if (!shown) return false;
        // This has to follow present(), which made the slot's node current. Slot 0 goes with
        // S6_SLOT0_NODE and slot i + 1 with entry i of S6_SLOT_NODES, the same pairing that the
        // item column uses when it fills the texts.
        psp_set_args8(page(), slot, 0);
        if (psp_call_next(ui_screens::BIND_ANCHOR, *this)) return true;
        psp_set_args8(page(), slot, slot);
        return psp_call_next(ui_screens::ATTACH_ITEM, *this);
    }
    bool number_text() {
        bool shown = false;
        if (present(S6_NUMBER_NODE, 15, 0, &shown)) return true;
        if (!shown) return false;
        // Slot 9 lies past the row slots, which reach 8 at most. psp_func_0004B8F8 rewrites the
        // text of this slot when the item changes.
        psp_set_args8(page(), 9, 0);
        if (psp_call_next(ui_screens::BIND_ANCHOR, *this)) return true;
        psp_set_args8(page(), 9, 9);
        if (psp_call_next(ui_screens::ATTACH_ITEM, *this)) return true;
        psp_set_args8(MS6_NUMBER_TEXT_NAME, 0xFFFFFFFF);
        if (psp_call_next(sys::NAME_HASH, *this)) return true;
        psp_set_args8(page(), 9, 2, psp_v0());
        return psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, *this);
    }
    // UI elements first..first+2 (or +3) bound to the current node, ids kept
    // at `field` on.
    bool bind(uint32_t first, uint32_t n, uint32_t field, uint32_t flag2) {
        for (uint32_t k = 0; k < n; ++k) {
            // Ids go into neighbouring halfwords: bind(4, 3, S6_EL4, 0) stores 4, 5 and 6 from
            // S6_EL4 on, so the fields of one group must stay adjacent and in order.
            psp_write16(s + field + 2 * k, (uint16_t)(first + k));
            psp_set_args8(lm(), first + k, k, k == 1 ? 1 : 0, flag2);
            if (psp_call_next(ui_layers::BIND_ELEMENT, *this)) return true;
        }
        return false;
    }
    bool record(uint32_t n, uint32_t a_field, uint32_t b_field) {
        psp_set_args8(page(), n, ms6_s16(s + a_field), 0, ms6_s16(s + b_field), 0);
        return psp_call_next(ui_windows::START_CUE, *this);
    }
};

// The list rows' stack arguments and frame.
constexpr uint32_t kRowFrame = 32, kRowRaAt = 28;

bool number_row(Builder& b, uint32_t row, uint32_t value, uint32_t mode, uint32_t first_part, uint32_t name) {
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // Eight arguments travel in registers and these four in the lowest 16 bytes of the caller's
    // frame, so the caller must have entered its 32-byte frame first. The return address at offset
    // 28 lies clear of them.
    psp_write32(sp + 0, first_part);
    psp_write32(sp + 4, name);
    psp_write32(sp + 8, 0);
    psp_write32(sp + 12, 0);
    psp_set_args8(b.page(), row, value, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, mode);
    return psp_call_next(ui_windows::COUNTER_BUILD, b);
}

} // namespace

// Page builder of modes 2 and 3.
void psp_func_0004C16C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    Builder b{{0x4C16C, 0}, r[PSP_A0]};
    const uint32_t s = b.s, m = psp_read32(s + S6_MODE);
    psp_frame_enter(kRowFrame, 0, 0, kRowRaAt);
    bool made = false;
    if (b.root(0xE83A8, &made)) return;
    if (made) {
        const Part fixed[] = {{4, 0xE83BC, 0, S6_NODE192}, {5, 0xE83BC, 1, S6_NODE196},
                              {6, 0xE83C4, 0, S6_NUMBER_NODE}, {7, 0xE83D8, 0, S6_SLOT0_NODE}};
        for (const Part& p : fixed)
            if (b.child(p)) return;
        for (uint32_t i = 0; i < 5; ++i)
            if (b.child({8 + i, 0xE83E8, i, S6_SLOT_NODES + 4 * i})) return;
        if (b.child({13, 0xE83F8, 0, S6_NODE13})) return;
        // S6_NODE220 is made in mode 2 only, which is why the presenting step below tests the mode
        // again.
        if (m == 2) {
            if (b.child({20, 0xE8408, 0, S6_MODE_NODE}) || b.child({30, 0xE841C, 0, S6_NODE220})) return;
        } else if (b.child({14, 0xE842C, 0, S6_MODE_NODE})) {
            return;
        }
        if (b.child({15, 0xE843C, 0, S6_NODE184})) return;
        // Binding works on the current node, so it must come before the first focus(), which
        // changes that node. record() then reads the ids that bind() has just stored.
        if (b.bind(0, 4, S6_EL0, 1) || b.record(0, S6_EL0, S6_EL1)) return;
        if (b.present(S6_MODE_NODE, 0)) return;
        if (m == 2 && b.present(S6_NODE220, 0)) return;
        if (b.number_text()) return;
        if (b.present(S6_NODE192, 10) || b.present(S6_NODE196, 10) || b.present_text(S6_SLOT0_NODE, 10, 0)) return;
        for (uint32_t i = 0; i < 5; ++i)
            if (b.present_text(S6_SLOT_NODES + 4 * i, 15, i + 1)) return;
        bool rows = false;
        // Presenting node 13 also makes it current for the rows built next. If it is missing, rows
        // stays false and neither row is built.
        if (b.present(S6_NODE13, 5, 1, &rows)) return;
        if (rows) { // the rows hang off node 13
            const uint32_t i = ms6_s16(s + S6_ITEM);
            // Row 0 takes the item's S6_SECONDS entry and row 1 its total from the scene's
            // choices. psp_func_0004B8F8 later updates both rows from these same sources.
            if (number_row(b, 0, ms6_s16(s + S6_SECONDS + 2 * i), 0, 1, 0xE844C)) return;
            uint32_t third = 0;
            if (const uint32_t t = ms6_choices())
                third = ms6_s16(t + scenes::item_catalog::TOTAL + 2 * i);
            else ms6_guard(MS6_GUARD_NO_CHOICES, "a number row without the scene's item choices");
            if (number_row(b, 1, third, 3, 4, 0xE8458)) return;
        }
        if (b.present(S6_NODE184, 0)) return;
    }
    psp_frame_leave(kRowFrame, 0, 0, kRowRaAt);
    psp_return_to(ra);
}

// Page builder of modes 0 and 1 (and any mode past 3).
void psp_func_0004C6A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // No guest frame is entered in this builder: it makes no number rows, so it needs no room for
    // stack arguments.
    Builder b{{0x4C6A4, 0}, r[PSP_A0]};
    const uint32_t s = b.s, m = psp_read32(s + S6_MODE);
    bool made = false;
    if (b.root(0xE82DC, &made)) return;
    if (made) {
        if (b.child({4, 0xE8304, 0, S6_NODE4})) return;
        if (m == 1 && b.child({8, 0xE8318, 0, S6_MODE_NODE})) return;
        if (b.child({9, 0xE8324, 0, S6_SLOT0_NODE})) return;
        // Eight slots here against five in the other builder. The item column makes the same split
        // by mode and shows a node for each slot, so the two counts must change together.
        for (uint32_t i = 0; i < 8; ++i)
            if (b.child({10 + i, 0xE8330, i, S6_SLOT_NODES + 4 * i})) return;
        // Only this builder makes S6_ANCHOR_NODE; in modes 2 and 3 the row refresh uses the root
        // in its place.
        if (b.child({19, 0xE833C, 0, S6_ANCHOR_NODE}) || b.child({20, 0xE834C, 0, S6_NODE184})) return;
        if (m == 1) {
            const Part parts[] = {{23, 0xE835C, 0, S6_NUMBER_NODE}, {21, 0xE8370, 0, S6_NODE192},
                                  {22, 0xE8370, 1, S6_NODE196}};
            for (const Part& p : parts)
                if (b.child(p)) return;
        }
        // A mode past 3 takes neither this branch nor the one for mode 1 and gets just the shared
        // parts.
        if (m == 0) {
            const Part parts[] = {{24, 0xE8378, 0, S6_TOGGLE_A}, {25, 0xE8384, 0, S6_TOGGLE_B},
                                  {30, 0xE8390, 0, S6_NODE30}};
            for (const Part& p : parts)
                if (b.child(p)) return;
        }
        if (b.bind(0, 4, S6_EL0, 1) || b.record(0, S6_EL0, S6_EL1)) return;
        bool node4 = false;
        // Makes node 4 current so that elements 4 to 6 are bound to it and not to the node that
        // took elements 0 to 3.
        if (b.focus(S6_NODE4, 0, &node4)) return;
        if (node4 ? b.bind(4, 3, S6_EL4, 0) : false) return;
        if (!node4) { // the ids are kept for the record even without the node
            for (uint32_t k = 0; k < 3; ++k) psp_write16(s + S6_EL4 + 2 * k, (uint16_t)(4 + k));
        }
        if (b.record(1, S6_EL4, S6_EL5)) return;
        if (m == 1 && b.present(S6_MODE_NODE, 0)) return;
        if (b.present_text(S6_SLOT0_NODE, 10, 0)) return;
        for (uint32_t i = 0; i < 8; ++i)
            if (b.present_text(S6_SLOT_NODES + 4 * i, 15, i + 1)) return;
        if (b.present(S6_ANCHOR_NODE, 2500) || b.present(S6_NODE184, 0)) return;
        if (m == 1) {
            if (b.number_text() || b.present(S6_NODE192, 10) || b.present(S6_NODE196, 10)) return;
        }
        if (m == 0) {
            // This is the pairing psp_func_0004B828 gives for a toggle of 0, the value set by the
            // constructor: group 1 on the first node and group 0 on the second.
            const uint32_t pair[][2] = {{S6_TOGGLE_A, 1}, {S6_TOGGLE_B, 0}};
            for (const auto& p : pair) {
                bool shown = false;
                if (b.focus(p[0], 10, &shown)) return;
                if (shown) {
                    psp_set_args8(b.lm(), p[1], 1, 0, 0);
                    if (psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, b)) return;
                }
            }
            if (b.present(S6_NODE30, 30)) return;
        }
    }
    psp_return_to(ra);
}
