// The link set-up scene: the object, its sixteen text rows, the update with
// its six state arms (network start-up, menu build, host-or-join menu, host
// wait, guest search with the host list, host list with join and handshake)
// and the LinkRoster that the multiplayer scene starts from.
#include "guest/scenes/hub.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Takes the console from network start-up through a host-or-join menu to a running link, then
// requests scene 3. psp_func_0001E8AC picks an arm by the scene's state word, and the states run
// 0, 1, 2, then 3 for a host or 4 and 5 for a guest. Scene and row index travel in S0 and S1, and
// several functions end by entering a loop body that closes the frame they opened. When a call
// helper returns true, the caller returns at once and leaves its frame alone. The roster in guest
// memory is filled just before the scene request.
uint32_t row_desc(uint32_t scene, uint32_t row) { return scene + LS_ROWS + ui_dialogs::text_placement::SIZE * row; }

// Update frame (160 bytes): the menu build's two text buffers at +0 and +64,
// s0 = scene at +128, ra at +132; every arm runs in it.
constexpr uint32_t kUpdateFrame = 160;
// Closes the frame that psp_func_0001E8AC opened, not one of the arm's own. Size, saved-register
// count and offsets must match that psp_frame_enter call exactly, or S0 and the return address are
// restored from the wrong place.
void update_leave() {
    psp_frame_leave(kUpdateFrame, 1, 128, 132);
    psp_return();
}

// The colour of one row's text object, when the resource holds it.
bool colour_row(uint32_t scene, uint32_t row, bool cursor, uint32_t fn, uint32_t site) {
    // The key is rebuilt from the row number, so it must stay the same formula that
    // psp_func_0001E054 stores: row 2 gives 0xA89C35EB + 2 = 0xA89C35ED.
    psp_set_args(psp_read32(scene + LS_RES), LS_TEXT_KEY0 + row);
    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, fn, site)) return true;
    const uint32_t text = psp_v0();
    // A row without a text object is no error: false lets the caller's loop go on to the next row,
    // while true would make it return at once.
    if (text == 0) return false;
    psp_set_args(text, cursor ? HUB_COLOUR_CURSOR : HUB_COLOUR_OTHER);
    if (psp_call_site(ui_text::SET_COLOUR, fn, site + 1)) return true;
    psp_set_args(text);
    return psp_call_site(ui_text::APPLY, fn, site + 2);
}

} // namespace

// ---- object ------------------------------------------------------------------------------
// Frame (16 bytes): s0 +0, ra +4.
void psp_func_0001DEC0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = r[PSP_A0];
    r[PSP_S0] = self;
    // hub_scene_base uses up call sites 1, 2 and 3 (two clears and the state setter), which is why
    // the array construction below is site 4.
    if (hub_scene_base(self, 0x1DEC0, 1)) return;
    // Has to follow hub_scene_base, which stores the base class table in the same word; in the
    // other order the scene would keep the base methods.
    psp_write32(self + shell::scene::VTABLE, LS_VT);
    psp_set_args(self + LS_ROWS, LS_ROW_COUNT, ui_dialogs::text_placement::SIZE, inlined::LAYOUT_DRAW_PARAMS_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, 0x1DEC0, 4)) return;
    // Set after the last call, because the calls before it may leave their own result in V0.
    r[PSP_V0] = self;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_0001DF44() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], flags = r[PSP_A1];
    // Deleting a null scene returns before a frame is opened, so there is nothing to close on this
    // path.
    if (self == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(self + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    // Bit 0 of the flags decides whether the storage goes back to the heap: 1 or 3 frees it, 0 or
    // 2 only puts the base class table back.
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, self);
        if (psp_call_site(sys::HEAP_DELETE, 0x1DF44, 1)) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_0001DF80() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // Zeroed descriptors have object key 0, which the row release loop reads as "no text here", so
    // a release before the rows are built discards nothing.
    if (psp_fw_memset(r[PSP_S0] + LS_ROWS, 0, (uint32_t)LS_ROW_COUNT * ui_dialogs::text_placement::SIZE,
                      0x1DF80 + 4 * 1))
        return;
    // The size covers a 4-byte header and four entries of 332 bytes: 4 + 4 * 332 = 1332 = 0x534.
    // Slots that the later roster code skips therefore stay zero.
    if (psp_fw_memset(ROSTER, 0, ROSTER_SIZE, 0x1DF80 + 4 * 2)) return;
    psp_set_args(r[PSP_S0]);
    if (psp_call_site(inlined::STEP5_RESET, 0x1DF80, 3)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_0001E038() {
    psp_func_0001DFD0();
}

// ---- rows -------------------------------------------------------------------------------
// Row release frame (16 bytes): s0 = scene +0, s1 = row +4, ra +8; the loop
// body 0x1DFF8 runs in it.
void psp_func_0001DFD0() {
    uint32_t* r = psp_cpu.gpr;
    // Without a text resource there is nothing to discard from, so the rows are left untouched and
    // no frame is opened.
    if (psp_read32(r[PSP_A0] + LS_RES) == 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 0;
    // The loop body takes over the frame and closes it, so nothing may follow this call.
    psp_func_0001DFF8();
}

void psp_func_0001DFF8() {
    uint32_t* r = psp_cpu.gpr;
    // Expects the scene in S0, the first row in S1 and the caller's 16-byte frame already open.
    while (r[PSP_S1] < LS_ROW_COUNT) {
        const uint32_t d = row_desc(r[PSP_S0], r[PSP_S1]);
        const uint32_t key = psp_read32(d + ui_dialogs::text_placement::OBJECT);
        if (key != 0) {
            psp_set_args(psp_read32(r[PSP_S0] + LS_RES), key);
            if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, 0x1DFF8, 1)) return;
            // Clearing the key keeps a second release from discarding the same object again. The
            // descriptor address is worked out afresh from S0 and S1 after the call.
            psp_write32(row_desc(r[PSP_S0], r[PSP_S1]) + ui_dialogs::text_placement::OBJECT, 0);
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// a0 scene, a1 row (low byte), a2 text. Frame (16 bytes): ra +0.
void psp_func_0001E054() {
    uint32_t* r = psp_cpu.gpr;
    // Only the low byte counts, so 0x102 means row 2. Rows from 16 up are dropped before any
    // write, which keeps the store inside the scene's descriptor array.
    const uint32_t row = r[PSP_A1] & 0xFF;
    if (row >= LS_ROW_COUNT) return psp_return();
    const uint32_t d = row_desc(r[PSP_A0], row), text = r[PSP_A2];
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(d + ui_dialogs::text_placement::COLOUR, 0xFFFFFFFFu);
    psp_write32(d + ui_dialogs::text_placement::FONT, psp_read32(shell::globals::BOOT_GROUP));
    // This key ties the descriptor to its text object: colour_row looks the object up by it and
    // the release loop discards by it.
    psp_write32(d + ui_dialogs::text_placement::OBJECT, LS_TEXT_KEY0 + row);
    psp_write_f32(d + ui_dialogs::text_placement::POSITION, 6.0f);
    // Rows are 12 units apart below a margin of 6: row 0 sits at 6, row 1 at 18 and row 15 at 186.
    psp_write_f32(d + ui_dialogs::text_placement::POSITION_Y, (float)(int32_t)row * 12.0f + 6.0f);
    psp_write_f32(d + ui_dialogs::text_placement::SCALE, 0.8f);
    psp_write_f32(d + ui_dialogs::text_placement::SCALE_Y, 0.8f);
    psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, d, text);
    if (psp_call_site(ui_dialogs::PLACE_TEXT, 0x1E054, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- update and its arms -------------------------------------------------------------------
void psp_func_0001E8AC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kUpdateFrame, 1, 128, 132);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t state = psp_read32(r[PSP_S0] + shell::scene::STATE);
    // The jump table has seven entries, so a state of 7 or more leaves without reading past its
    // end.
    if (state >= LS_JUMP_COUNT) return update_leave();
    r[PSP_A0] = r[PSP_S0];
    // State 2, for example, reads the arm's address from 0xE6DC8 + 8 = 0xE6DD0. The arm inherits
    // this frame and S0, and has to finish through update_leave.
    psp_dispatch(psp_read32(LS_JUMPS + 4 * state));
}

// State 0: network start-up, once.
void psp_func_0001E8E8() {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
    if (psp_call_site(multiplayer_adhoc::NET_START, 0x1E8E8, 1)) return;
    // Moving to state 1 is what makes the start-up happen once; the menu is built on a later
    // update.
    if (hub_set_state(r[PSP_S0], 0, 1, 0x1E8E8, 2)) return;
    update_leave();
}

// State 1: the two menu rows and the text resource, once.
void psp_func_0001E90C() {
    uint32_t* r = psp_cpu.gpr;
    // The frame's first 128 bytes hold both texts: 38 bytes at +0, and 44 at +64 that end at +108,
    // short of the saved S0 at +128. A longer menu text has to respect these bounds.
    const uint32_t sp = r[PSP_SP];
    psp_set_args(sp, LS_MENU_TEXT0, 38);
    if (psp_call_site(crt::MEMCPY, 0x1E90C, 1)) return;
    psp_set_args(r[PSP_SP] + 64, LS_MENU_TEXT1, 44);
    if (psp_call_site(crt::MEMCPY, 0x1E90C, 2)) return;
    psp_set_args(r[PSP_S0], 0, r[PSP_SP]);
    if (psp_call_fn_site(psp_func_0001E054, 0x1E90C, 3)) return;
    psp_set_args(r[PSP_S0], 1, r[PSP_SP] + 64);
    if (psp_call_fn_site(psp_func_0001E054, 0x1E90C, 4)) return;
    // Looks up the resource of the same font group the rows were placed with. colour_row and the
    // row release both work through the stored result; while it is 0, the release does nothing.
    psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, psp_read32(shell::globals::BOOT_GROUP));
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, 0x1E90C, 5)) return;
    psp_write32(r[PSP_S0] + LS_RES, psp_v0());
    // States 4 and 5 come back to state 1 after releasing their rows, so this arm must be able to
    // build the menu again from scratch.
    if (hub_set_state(r[PSP_S0], 0, 2, 0x1E90C, 6)) return;
    update_leave();
}

// Each generated arm passes the scene from S0 to a handler that opens and closes its own smaller
// frame, then closes the update frame. The arm's digits are pasted twice, as the function name and
// as the address given for the call site.
#define LS_ARM(arm, handler)                                        \
    void psp_func_##arm() {                                         \
        psp_set_args(psp_cpu.gpr[PSP_S0]);                              \
        if (psp_call_fn_site(psp_func_##handler, 0x##arm, 1)) return;    \
        update_leave();                                             \
    }
// In order, the handlers are the host-or-join menu, the host wait, the guest search and the host
// list, for states 2 to 5.
LS_ARM(0001E98C, 0001E10C)
LS_ARM(0001E99C, 0001E304)
LS_ARM(0001E9AC, 0001E378)
LS_ARM(0001E9BC, 0001E5A8)
#undef LS_ARM

// ---- state 2: host-or-join menu ---------------------------------------------------------------
// Frame (32 bytes): s0 = scene +0, s1 = row +4, ra +8, the repeat word +16,
// the pressed word +20; the colouring loop 0x1E24C runs in it.
void psp_func_0001E10C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    psp_set_args(r[PSP_SP] + 16, psp_read32(sys::globals::PAD_REPEAT));
    if (psp_call_site(inlined::STORE_WORD, 0x1E10C, 1)) return;
    psp_set_args(r[PSP_SP] + 20, psp_read32(sys::globals::PAD_PRESSED));
    if (psp_call_site(inlined::STORE_WORD, 0x1E10C, 2)) return;
    const uint32_t repeat = psp_read32(r[PSP_SP] + 16), pressed = psp_read32(r[PSP_SP] + 20);
    // Direction is tested first, so a confirm or cancel that arrives together with up or down is
    // ignored on that update. With two rows, either direction simply flips the choice.
    if (repeat & (BTN_UP | BTN_DOWN)) {
        psp_write8(LS_CHOICE, psp_read8(LS_CHOICE) == 0 ? 1 : 0);
    } else if (pressed & BTN_CIRCLE) {
        // Choice 0 is the host row and anything else the guest row. The host path uses call sites
        // 3 and 4 and goes to state 3; the guest path uses 5 and 6 and goes to state 4.
        const bool host = psp_read8(LS_CHOICE) == 0;
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
        if (psp_call_site(host ? multiplayer_adhoc::START_AS_HOST : multiplayer_adhoc::START_AS_GUEST, 0x1E10C,
                          host ? 3 : 5)) return;
        if (hub_set_state(r[PSP_S0], 0, host ? 3 : 4, 0x1E10C, host ? 4 : 6)) return;
        // The frame is closed here because this path skips the colouring loop, which would
        // otherwise do it.
        psp_frame_leave(32, 2, 0, 8);
        return psp_return();
    } else if (pressed & BTN_CROSS) {
        // Cancel shuts the network down and asks for scene 23, but the state stays 2 and the rows
        // are still coloured on this update.
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
        if (psp_call_site(multiplayer_adhoc::NET_SHUTDOWN, 0x1E10C, 7)) return;
        psp_set_args(shell::globals::SCENE_HOLDER, 23);
        if (psp_call_site(shell::REQUEST_SCENE, 0x1E10C, 8)) return;
    }
    r[PSP_S1] = 0;
    psp_func_0001E24C();
}

void psp_func_0001E24C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < 2) {
        // Both rows are recoloured on each pass, so the row that lost the cursor goes back to the
        // plain colour without anyone remembering which it was.
        if (colour_row(r[PSP_S0], r[PSP_S1], r[PSP_S1] == psp_read8(LS_CHOICE), 0x1E24C, 1)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(32, 2, 0, 8);
    psp_return();
}

// ---- state 3: host wait ------------------------------------------------------------------------
// Frame (16 bytes): s0 = scene +0, ra +4.
void psp_func_0001E304() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // The link's job decides the outcome; any job other than hosting or idle just means waiting
    // for another update.
    const uint32_t job = psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
    if (job == multiplayer_adhoc::adhoc_link::JOB_HOSTING) {
        // The roster and link mode 1 are written before scene 3 is requested, since that scene
        // starts from them. A guest goes through the same three steps with mode 2.
        if (psp_call_fn_site(psp_func_0001E2C8, 0x1E304, 1)) return;
        psp_set_args(data_progress::globals::PROGRESS_MODEL, 1);
        if (psp_call_site(data_progress::SET_LINK_MODE, 0x1E304, 2)) return;
        psp_set_args(shell::globals::SCENE_HOLDER, 3);
        if (psp_call_site(shell::REQUEST_SCENE, 0x1E304, 3)) return;
    } else if (job == multiplayer_adhoc::adhoc_link::JOB_IDLE) {
        // Returns to state 2 rather than 1, because the two menu rows were never released on the
        // way here.
        if (hub_set_state(r[PSP_S0], 0, 2, 0x1E304, 4)) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// The roster of a host alone: own slot 0, entry 0 only.
void psp_func_0001E2C8() {
    // Places the host at (272, 128) in entry 0. The other three entries are not written and keep
    // the zeros from the scene's start.
    psp_write8(ROSTER, 1);
    psp_write8(ROSTER + 1, 0);
    psp_write8(ROSTER_ENTRIES + RE_PRESENT, 2);
    psp_write8(ROSTER_ENTRIES + RE_SLOT, 0);
    psp_write32(ROSTER_ENTRIES + RE_CHAR, 0);
    psp_write16(ROSTER_ENTRIES + RE_X, 0x110);
    psp_write16(ROSTER_ENTRIES + RE_Y, 0x80);
    psp_return();
}

// ---- state 4: guest search and the host list -------------------------------------------------------
// Frame (528 bytes): the row buffer +0 (128), the formatter's output +128
// (256), the bounded copy of a host's text +384 (128), s0 = scene +512, s1 =
// row +516, ra +520; the row loop 0x1E400 runs in it.
constexpr uint32_t kListFrame = 528, kListOut = 128, kListText = 384;

void psp_func_0001E378() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kListFrame, 2, 512, 520);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t job = psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
    if (job == multiplayer_adhoc::adhoc_link::JOB_SEARCH) {
        psp_set_args(r[PSP_S0]);
        // The menu rows, or the rows of an earlier list, are discarded first, because the loop
        // places new texts under the same keys. The loop then closes this 528-byte frame.
        if (psp_call_fn_site(psp_func_0001DFD0, 0x1E378, 1)) return;
        r[PSP_S1] = 0;
        psp_func_0001E400();
        return;
    }
    if (job == multiplayer_adhoc::adhoc_link::JOB_IDLE) {
        // The link fell idle during the search: the list rows go away and state 1 rebuilds the
        // menu in their place.
        psp_set_args(r[PSP_S0]);
        if (psp_call_fn_site(psp_func_0001DFD0, 0x1E378, 2)) return;
        if (hub_set_state(r[PSP_S0], 0, 1, 0x1E378, 3)) return;
    }
    psp_frame_leave(kListFrame, 2, 512, 520);
    psp_return();
}

void psp_func_0001E400() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < LS_ROW_COUNT) {
        const uint32_t i = r[PSP_S1],
                       rec = multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * i,
                       sp = r[PSP_SP];
        // A zero first word marks an empty host record, which still gets a numbered row. Numbers
        // start at 1, so record 0 shows as 1.
        if (psp_read32(rec) == 0) {
            psp_set_args(sp, LS_FMT_EMPTY, i + 1);
            if (psp_call_site(crt::SPRINTF_WIDE, 0x1E400, 1)) return;
        } else {
            // A peer's announcement need not end within its record: the
            // formatter gets a copy of at most one row's worth of its text,
            // and the row keeps what fits its buffer.
            bool cut = true;
            uint32_t n = 0;
            // Stops at the terminator, at 63 units or at the end of the record's text bytes,
            // whichever comes first; cut is cleared only when the terminator was found.
            for (; n < LS_ROW_UNITS && 2 * n < multiplayer_adhoc::host_record::HELLO_TEXT_BYTES; ++n) {
                const uint32_t u = psp_read16(rec + multiplayer_adhoc::host_record::HELLO + 2 * n);
                if (u == 0) {
                    cut = false;
                    break;
                }
                psp_write16(sp + kListText + 2 * n, u);
                psp_preempt_check();
            }
            // At the limit n is 63, so the terminator lands at 384 + 126 = 510, the last unit
            // before the saved S0 at +512.
            psp_write16(sp + kListText + 2 * n, 0);
            psp_set_args(sp + kListOut, LS_FMT_HOST, i + 1, psp_read16(rec + multiplayer_adhoc::host_record::HELLO_N1));
            // The formatter's fifth and sixth arguments travel in T0 and T1, after the four that
            // psp_set_args places.
            r[PSP_T0] = psp_read16(rec + multiplayer_adhoc::host_record::HELLO_N2);
            r[PSP_T1] = sp + kListText;
            if (psp_call_site(crt::SPRINTF_WIDE, 0x1E400, 2)) return;
            const uint32_t sp2 = r[PSP_SP];
            uint32_t k = 0;
            // The formatted line can be longer than the row buffer, as the numbers and fixed text
            // come on top of the host's text. At most 63 units are copied down to the buffer at
            // +0.
            for (; k < LS_ROW_UNITS; ++k) {
                const uint32_t u = psp_read16(sp2 + kListOut + 2 * k);
                if (u == 0) break;
                psp_write16(sp2 + 2 * k, u);
                psp_preempt_check();
            }
            // After a full copy, the next output unit tells whether the line ended there: zero
            // means it fitted exactly, anything else means its tail was dropped.
            if (k == LS_ROW_UNITS && psp_read16(sp2 + kListOut + 2 * k) != 0) cut = true;
            psp_write16(sp2 + 2 * k, 0);
            if (cut) hub_guard(HUB_GUARD_HOST_TEXT, "a host row longer than its buffer was cut");
        }
        psp_set_args(r[PSP_S0], r[PSP_S1], r[PSP_SP]);
        if (psp_call_fn_site(psp_func_0001E054, 0x1E400, 3)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    // Reached after all sixteen rows are placed, so state 5 can colour any row of a complete list.
    if (hub_set_state(r[PSP_S0], 0, 5, 0x1E400, 4)) return;
    psp_frame_leave(kListFrame, 2, 512, 520);
    psp_return();
}

// ---- state 5: host list, join and handshake -----------------------------------------------------
// Frame (16 bytes): s0 = scene +0, s1 = row +4, ra +8; the colouring loop
// 0x1E774 and the shared return 0x1E888 run in it.
void psp_func_0001E5A8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t job = psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
    if (job == multiplayer_adhoc::adhoc_link::JOB_JOINED) {
        // The word after the state is the handshake step, one level below it: 0 asks for the peer
        // list, 1 waits for slot 0, 2 hands over to the next scene.
        const uint32_t step = psp_read32(r[PSP_S0] + shell::scene::STATE + 4);
        if (step == 0) {
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, multiplayer_adhoc::msg::PEERS_REQUEST, 0);
            r[PSP_T0] = r[PSP_T1] = r[PSP_T2] = 0;
            if (psp_call_site(multiplayer_adhoc::SEND_CONTROL, 0x1E5A8, 1)) return;
            psp_set_args(r[PSP_S0], 1);
            if (psp_call_site(inlined::STEP5_ADVANCE, 0x1E5A8, 2)) return;
        } else if (step == 1) {
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0);
            if (psp_call_site(multiplayer_adhoc::PEER_STATE, 0x1E5A8, 3)) return;
            // Slot 0 is polled once per update; while its state is 0 the step stays at 1 and
            // nothing else happens.
            if (psp_v0() != 0) {
                psp_set_args(r[PSP_S0], 1);
                if (psp_call_site(inlined::STEP5_ADVANCE, 0x1E5A8, 4)) return;
            }
        } else if (step == 2) {
            // The roster must be complete and link mode 2 set before scene 3 is requested, as that
            // scene starts from them.
            if (psp_call_fn_site(psp_func_0001E4A0, 0x1E5A8, 5)) return;
            psp_set_args(data_progress::globals::PROGRESS_MODEL, 2);
            if (psp_call_site(data_progress::SET_LINK_MODE, 0x1E5A8, 6)) return;
            psp_set_args(shell::globals::SCENE_HOLDER, 3);
            if (psp_call_site(shell::REQUEST_SCENE, 0x1E5A8, 7)) return;
        }
        return psp_func_0001E888();
    }
    if (job == multiplayer_adhoc::adhoc_link::JOB_SEARCH) {
        const uint32_t repeat = psp_read32(sys::globals::PAD_REPEAT), pressed = psp_read32(sys::globals::PAD_PRESSED);
        // Read as signed so that stepping up from 0 gives -1, which the test below turns into 15.
        // Stepping down from 15 gives 16 and wraps to 0.
        const int32_t cursor = (int32_t)psp_read32(multiplayer_adhoc::globals::ADHOC_LINK_CURSOR);
        if (repeat & BTN_UP) {
            psp_write32(multiplayer_adhoc::globals::ADHOC_LINK_CURSOR, cursor - 1 < 0 ? 15u : (uint32_t)(cursor - 1));
        } else if (repeat & BTN_DOWN) {
            psp_write32(multiplayer_adhoc::globals::ADHOC_LINK_CURSOR, cursor + 1 >= 16 ? 0u : (uint32_t)(cursor + 1));
        } else if (pressed & BTN_CIRCLE) {
            // Joining needs a host record whose first word is 2; on any other row the button does
            // nothing and the list is just recoloured.
            if (psp_read32(multiplayer_adhoc::globals::LINK_HOSTS +
                           multiplayer_adhoc::host_record::SIZE * (uint32_t)cursor) == 2) {
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, (uint32_t)cursor);
                if (psp_call_site(multiplayer_adhoc::JOIN_HOST, 0x1E5A8, 8)) return;
            }
        } else if (pressed & BTN_CROSS) {
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, 0x1E5A8, 9)) return;
            // The state is left at 5: the rows are released and the menu rebuilt by the idle
            // branch, once the link's job reads idle.
            return psp_func_0001E888();
        } else {
            // Counts updates on which none of the handled buttons is active. Starting from 0, the
            // 181st such update goes back to state 4, which lists the hosts anew.
            const uint32_t idle = psp_read32(r[PSP_S0] + shell::scene::COUNTS + 4) + 1;
            psp_write32(r[PSP_S0] + shell::scene::COUNTS + 4, idle);
            if ((int32_t)idle >= 181) {
                if (hub_set_state(r[PSP_S0], 0, 4, 0x1E5A8, 10)) return;
            }
        }
        r[PSP_S1] = 0;
        return psp_func_0001E774();
    }
    if (job == multiplayer_adhoc::adhoc_link::JOB_IDLE) {
        // Rows are released before the state changes, because state 1 reuses keys 0 and 1 for the
        // menu texts.
        psp_set_args(r[PSP_S0]);
        if (psp_call_fn_site(psp_func_0001DFD0, 0x1E5A8, 11)) return;
        if (hub_set_state(r[PSP_S0], 0, 1, 0x1E5A8, 12)) return;
    }
    psp_func_0001E888();
}

void psp_func_0001E774() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < LS_ROW_COUNT) {
        // The cursor is read again for each row, so a change made earlier in this same update
        // already shows.
        if (colour_row(r[PSP_S0], r[PSP_S1], r[PSP_S1] == psp_read32(multiplayer_adhoc::globals::ADHOC_LINK_CURSOR),
                       0x1E774, 1))
            return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_func_0001E888();
}

void psp_func_0001E888() {
    // Common exit of state 5, for the paths that skip the colouring as well as the loop's end; it
    // closes the frame that psp_func_0001E5A8 opened.
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// ---- the roster of a console that joined -----------------------------------------------------------
// Frame (16 bytes): s0 = own slot +0, s1 = slot +4, ra +8; the slot loop
// 0x1E52C runs in it.
void psp_func_0001E4A0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t own = psp_read32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT) & 0xFF;
    r[PSP_S0] = own;
    psp_write8(ROSTER, 1);
    psp_write8(ROSTER + 1, own);
    // Sets the console's own slot to 2, the value the loop below looks for, so this has to come
    // before the loop if the own slot is to be entered too.
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, own, 2, 0);
    if (psp_call_site(multiplayer_adhoc::SET_PEER, 0x1E4A0, 1)) return;
    r[PSP_S1] = 0;
    psp_func_0001E52C();
}

void psp_func_0001E52C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < 4) {
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, r[PSP_S1]);
        if (psp_call_site(multiplayer_adhoc::PEER_STATE, 0x1E52C, 1)) return;
        // Slots in any other state are skipped and keep the zeros written when the scene started.
        if (psp_v0() == 2) {
            // Entries are indexed by slot, with no packing: slot 2 is always at 0x132A80 + 2 * 332
            // = 0x132D18, even if slot 1 is absent.
            const uint32_t s = r[PSP_S1], e = ROSTER_ENTRIES + ROSTER_ENTRY * s;
            psp_write8(e + RE_PRESENT, 2);
            psp_write8(e + RE_SLOT, s);
            psp_write32(e + RE_CHAR, 0);
            // The own slot starts at x = 448 and each other present slot at 272, the place a host
            // gives itself in psp_func_0001E2C8.
            psp_write16(e + RE_X, s == r[PSP_S0] ? 0x1C0 : 0x110);
            psp_write16(e + RE_Y, 0x80);
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
