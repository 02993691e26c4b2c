// The exit menu's two choice panels, twins of one state machine: open,
// show the entries, let Up/Down move the highlight and Circle confirm,
// close, then hand the exit code to the flow controller.
#include "guest/play/params/params.h"
#include "guest/audio/sound/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

namespace {

// Runs one state of a panel per call, chosen by the byte at EM_PANEL_STATE, which goes from 1 to 7
// in order. A const Panel row holds what differs between the twins, and Step carries that row, the
// menu address and the call sites through the helpers. Calls that return true make the step return
// at once, so the state byte keeps its value, since each case writes it after its calls. The panel
// object placed in state 1 is kept in the menu and dropped in state 6, and the states between work
// without one.
struct Panel {
    uint32_t fn;            // the step function
    psp_fn element;         // panel element for the mode byte
    uint32_t field;         // the panel object's field in the menu
    uint32_t entries;
    // Offset of the cursor record in the menu; the STEPPER_ offsets count from it. For the
    // three-row panel the row is at 120 + 48 = 168 and the changed flag at 120 + 72 = 192.
    uint32_t cursor;
    uint32_t codes[3];      // exit code per confirmed row; 0 = none
    // When set, conclude also raises SCRIPT_VAR_214 to the menu's mode.
    bool raises_highest;
};
// Rows 0, 1 and 2 give exit codes 8, 7 and 6. The two-row panel below gives 7 and 6, and its third
// code is 0 because it has no such row.
const Panel k_three = {0x00089394, psp_func_00088E90, EM_PANEL3, 3, EM_CURSOR3, {8, 7, 6}, true};
const Panel k_two = {0x000897D4, psp_func_00089788, EM_PANEL2, 2, EM_CURSOR2, {7, 6, 0}, false};

constexpr uint32_t PART_OPEN = 0x380, PART_IDLE = 0x381, PART_CLOSE = 0x382;
constexpr uint32_t CUE_CONFIRM = 1001, CUE_MOVED = 1004;

void element_for_mode(const uint32_t (&by_mode)[5]) {
    const uint32_t m = pp_mode(psp_cpu.gpr[PSP_A0]);
    // The subtraction is unsigned, so mode 0 wraps to a huge value and fails the test like any
    // mode above 5; both give 0xFFFFFFFF. Mode 2 reads by_mode[1].
    psp_cpu.gpr[PSP_V0] = m - 1 < 5 ? by_mode[m - 1] : 0xFFFFFFFF;
    psp_return();
}

struct Step {
    const Panel& p;
    uint32_t menu;
    PspCallSites sites;
};

// The helpers turn the call's result round: true means go on, false means the caller must return
// without touching anything more.
bool start_part(Step& k, uint32_t obj, uint32_t part) {
    return !psp_call_next(gfx_display::SHOW_LABELLED_PART, k.sites, {psp_read32(PP_MENU_BUNDLE), obj, part});
}
bool transform(Step& k, uint32_t obj) {
    return !psp_call_next(gfx_display::UPDATE_OBJECT, k.sites,
                          {psp_read32(PP_MENU_BUNDLE), obj, psp_read32(obj + gfx_display::display_object::PARENT)});
}
// Reached with or without a panel object, so the callee is also called for rows whose entry word
// state 2 left at 0.
bool release_entries(Step& k) {
    for (uint32_t i = 0; i < k.p.entries; ++i) {
        if (psp_call_fn_next(psp_func_00089328, k.sites, {k.menu, i})) return false;
    }
    return true;
}

// The panel has closed (or never had an object): the exit code of the
// confirmed row, the highest mode reached, and the play marked as over.
void conclude(Step& k) {
    const uint32_t menu = k.menu;
    // The switch has no case for 7, so later steps do nothing and the ending is not repeated.
    psp_write8(menu + EM_PANEL_STATE, 7);
    const uint32_t row = psp_read32(menu + k.p.cursor + STEPPER_ROW);
    // The row test keeps the index inside codes, and a 0 code leaves PLAY_MODE as it was. Row 1 of
    // the two-row panel writes 6.
    if (row < 3 && k.p.codes[row] != 0) psp_write32(flow::globals::PLAY_MODE, k.p.codes[row]);
    if (k.p.raises_highest) {
        const uint32_t mode = pp_mode(menu);
        // Written only when the new mode is greater, so a lower mode never takes the value down.
        if ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_214) < (int32_t)mode)
            psp_write32(data_progress::globals::SCRIPT_VAR_214, mode);
    }
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    if (pc == 0) pp_guard(PP_GUARD_NO_CONTEXT, "the exit menu closed with no play context");
    else psp_write8(pc + PC_STATE + PSR_RUN_STATE, 7);
}

void step(const Panel& p) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    Step k{p, r[PSP_A0], {p.fn}};
    const uint32_t menu = k.menu;
    // Read before the switch, so state 1, which places the object, works with its own result
    // instead.
    const uint32_t obj = psp_read32(menu + p.field);
    switch (psp_read8(menu + EM_PANEL_STATE)) {
    case 1: {
        // Takes no argument list: the element function reads the menu from a0, which still holds
        // it because no call has been made yet.
        if (psp_call_fn_next(p.element, k.sites)) return;
        if (psp_call_next(gfx_bundles::LAYER_TABLE_MOVE, k.sites,
                          {gfx_bundles::globals::LAYER_TABLE, 0, PP_MENU_LAYER, psp_v0(), 18, 0, 0}))
            return;
        const uint32_t placed = psp_v0();
        // On a zero result the menu's field is not written but the state still advances; the later
        // states each test the field for 0.
        if (placed != 0) {
            if (!start_part(k, placed, PART_OPEN)) return;
            pp_flags_or(placed, gfx_display::display_object::FLAG_PLAYING);
            psp_write16(placed + gfx_display::display_object::VALUE, 90);
            psp_write32(menu + p.field, placed);
        }
        psp_write8(menu + EM_PANEL_STATE, 2);
        break;
    }
    case 2:
        // With no panel object there is no opening to wait for.
        if (obj == 0 ||
            (psp_read16(obj + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_FINISHED) != 0) {
            // Clears just this panel's entry words, before state 3 calls the entry function for
            // each row.
            for (uint32_t i = 0; i < p.entries; ++i) psp_write32(menu + EM_ENTRIES + 4 * i, 0);
            psp_write8(menu + EM_PANEL_STATE, 3);
        }
        break;
    case 3:
        if (obj != 0) {
            if (!start_part(k, obj, PART_IDLE)) return;
            // The idle part loops while the player chooses; state 5 takes the loop flag off again.
            pp_flags_or(obj, gfx_display::display_object::FLAG_PLAYING | gfx_display::display_object::FLAG_LOOP);
            if (!transform(k, obj)) return;
            for (uint32_t i = 0; i < p.entries; ++i) {
                if (psp_call_fn_next(psp_func_00089198, k.sites, {menu, obj, i})) return;
            }
        }
        psp_write8(menu + EM_PANEL_STATE, 4);
        break;
    case 4: {
        const uint32_t pressed = psp_read32(sys::globals::PAD_PRESSED), repeat = psp_read32(sys::globals::PAD_REPEAT);
        const uint32_t cursor = menu + p.cursor;
        // Circle needs a fresh press, while Up and Down also follow the pad's repeat. Circle is
        // tested first, so a step that confirms does not move the cursor and the highlighted row
        // is the one taken.
        if (pressed & PP_PAD_CIRCLE) {
            if (psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, k.sites, {audio_sound::globals::BGM, CUE_CONFIRM}))
                return;
            psp_write8(menu + EM_PANEL_STATE, 5);
        } else if (repeat & PP_PAD_DOWN) {
            if (psp_call_next(sys::LIST_CURSOR_FORWARD1, k.sites, {cursor})) return;
        } else if (repeat & PP_PAD_UP) {
            if (psp_call_next(sys::LIST_CURSOR_BACK1, k.sites, {cursor})) return;
        }
        // Tested whichever button was handled. Clearing the flag before the calls makes one change
        // give one sound and one repaint.
        if (psp_read32(cursor + STEPPER_CHANGED) == 1) {
            psp_write32(cursor + STEPPER_CHANGED, 0);
            if (psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, k.sites, {audio_sound::globals::BGM, CUE_MOVED})) return;
            for (uint32_t i = 0; i < p.entries; ++i) {
                // Every row is repainted, so the old highlight goes out as the new one lights.
                // With row 1 of three, the rows get 0, 1, 0 and black, white, black.
                const bool lit = i == psp_read32(cursor + STEPPER_ROW);
                psp_set_arg_list({menu, psp_read32(menu + EM_ENTRIES + 4 * i), lit ? 1u : 0u});
                if (psp_call_fn_next(psp_func_00088F28, k.sites)) return;
                if (psp_call_fn_next(psp_func_00089124, k.sites, {menu, i, lit ? PP_WHITE : PP_BLACK})) return;
            }
        }
        break;
    }
    case 5:
        if (obj != 0) {
            if (!start_part(k, obj, PART_CLOSE)) return;
            // Written out because pp_flags_or can only set bits: playing goes on, looping comes
            // off and the other flags stay. State 6 waits for the finished flag.
            psp_write16(
                obj + gfx_display::display_object::FLAGS,
                (psp_read16(obj + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_PLAYING) &
                    ~gfx_display::display_object::FLAG_LOOP);
            if (!transform(k, obj)) return;
        }
        if (!release_entries(k)) return;
        psp_write8(menu + EM_PANEL_STATE, 6);
        break;
    case 6:
        // With no panel object there is no closing to wait for.
        if (obj == 0) {
            conclude(k);
        } else if ((psp_read16(obj + gfx_display::display_object::FLAGS) &
                    gfx_display::display_object::FLAG_FINISHED) != 0) {
            // The object is unlinked while its address is still at hand, then the field is zeroed
            // so that no later step uses it. Until the finished flag appears, state 6 just waits.
            if (psp_call_next(gfx_display::UNLINK_OBJECT, k.sites, {psp_read32(PP_MENU_BUNDLE), obj})) return;
            psp_write32(menu + p.field, 0);
            conclude(k);
        }
        break;
    default:
        break;
    }
    psp_return_to(ra);
}

} // namespace

void psp_func_00089394() { step(k_three); }
void psp_func_000897D4() { step(k_two); }
void psp_func_00088E90() { element_for_mode({4, 1, 4, 2, 4}); }
void psp_func_00089788() { element_for_mode({3, 0, 3, 1, 3}); }
