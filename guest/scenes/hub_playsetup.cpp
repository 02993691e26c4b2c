// The play set-up scene: four option rows, each a label and a value text, a
// cursor over them, and on Circle the fixed play configuration with the four
// chosen values, then the request for the play scene.
#include "guest/scenes/hub.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Plain address arithmetic with no range check. The callers keep index below PS_TEXT_COUNT,
// because an address past the last record lands in other members of the scene.
uint32_t record(uint32_t scene, uint32_t index) { return scene + PS_TEXTS + ui_dialogs::text_placement::SIZE * index; }
// The row cursor is built like these steppers but lies apart at PS_CURSOR, so row here is 0 to 3
// and picks one option's value stepper.
uint32_t value_stepper(uint32_t scene, uint32_t row) { return scene + PS_VALUES + PS_STEPPER * row; }

// Each option row takes its value texts from the table at the same position here. The gaps between
// the tables are 704, 192 and 256 bytes, which is 64 bytes per entry for the first three counts
// below, 11, 3 and 4.
constexpr uint32_t k_value_tables[4] = {0xF3670, 0xF3930, 0xF39F0, 0xF3AF0};
// These become the stepper lengths in psp_func_00021420, and psp_func_00021280 turns a stepper's
// index straight into a table entry. A count larger than its table would therefore print whatever
// lies behind the table.
constexpr uint32_t k_value_counts[4] = {11, 3, 4, 4};

} // namespace

// ---- object ----------------------------------------------------------------------------------------
// Frame (16 bytes): s0 +0, ra +4.
void psp_func_00020FA4() {
    // The object is built base first, then cursor, steppers and text records. Each call helper
    // returns true when this function has to stop at once; the frame is then not left here, so
    // every call needs its own test.
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x20FA4;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    if (hub_scene_base(r[PSP_S0], f, 1)) return;
    // Written after the base set-up, so that PS_VT is the value that stands whatever the base
    // stored there.
    psp_write32(r[PSP_S0] + shell::scene::VTABLE, PS_VT);
    if (psp_call_site(sys::LIST_CURSOR_CTOR, f, 4, {r[PSP_S0] + PS_CURSOR, 0, 0, 0})) return;
    // The four steppers use the same constructor as the row cursor, placed PS_STEPPER bytes apart.
    psp_set_args(r[PSP_S0] + PS_VALUES, 4, PS_STEPPER, sys::LIST_CURSOR_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, f, 5)) return;
    psp_set_args(r[PSP_S0] + PS_TEXTS, PS_TEXT_COUNT, ui_dialogs::text_placement::SIZE,
                 inlined::LAYOUT_DRAW_PARAMS_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, f, 6)) return;
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Frame (16 bytes): s0 +0, s1 = flags +4, ra +8.
void psp_func_00021048() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x21048;
    // A null object returns before the frame is opened, so there is no frame to leave on this
    // path.
    if (r[PSP_A0] == 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + shell::scene::VTABLE, PS_VT);
    // The steppers go before the cursor, the reverse of the order in which they were built. The
    // text records get no destructor call here.
    psp_set_args(r[PSP_S0] + PS_VALUES, 4, PS_STEPPER, sys::LIST_CURSOR_DTOR);
    r[PSP_T0] = r[PSP_T1] = 0;
    if (psp_call_site(crt::ARRAY_DESTROY, f, 1)) return;
    // The 2 leaves bit 0 clear, the bit that asks for a heap delete in this destructor's own
    // flags; the cursor is a member and has no heap block of its own.
    if (psp_call_site(sys::LIST_CURSOR_DTOR, f, 2, {r[PSP_S0] + PS_CURSOR, 2, 0, 0})) return;
    psp_write32(r[PSP_S0] + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    // Bit 0 of the flags decides who frees the memory: 1 or 3 hands the object to the heap here, 0
    // or 2 leaves the storage to the caller.
    if (r[PSP_S1] & 1) {
        if (psp_call_site(sys::HEAP_DELETE, f, 3, {sys::globals::HEAP, r[PSP_S0], 0, 0})) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Frame (16 bytes): s0 +0, ra +4.
void psp_func_000210D4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // Zeroed records have key 0, which psp_func_00021234 reads as holding no text. The first value
    // placement relies on this, because it clears its record before anything was put there.
    if (psp_fw_memset(r[PSP_S0] + PS_TEXTS, 0, (uint32_t)PS_TEXT_COUNT * ui_dialogs::text_placement::SIZE,
                      0x210D4 + 4 * 1))
        return;
    if (psp_call_site(inlined::STEP5_RESET, 0x210D4, 2, {r[PSP_S0], 0, 0, 0})) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// The scene stays in a0 across this plain forward, so psp_func_0002110C clears the texts of the
// same object.
void psp_func_00021174() { psp_func_0002110C(); }

// ---- update -------------------------------------------------------------------------------------------
// Frame (16 bytes): s0 +0, ra +4.
void psp_func_000219C0() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x219C0;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // The state is read once per update, so a state set by one arm is acted on by a later update.
    // State 0 builds the rows, 1 runs the menu, 2 applies the choices, and other values only pass
    // through the frame.
    const int32_t state = (int32_t)psp_read32(r[PSP_S0] + shell::scene::STATE);
    if (state == 0) {
        if (psp_call_site(0x21420, f, 1, {r[PSP_S0], 0, 0, 0})) return;
        if (hub_set_state(r[PSP_S0], 0, 1, f, 2)) return;
    } else if (state == 1) {
        if (psp_call_site(0x215F0, f, 3, {r[PSP_S0], 0, 0, 0})) return;
    } else if (state == 2) {
        // The configuration is written before the scene request, so that it is complete by the
        // time the play scene is asked for.
        if (psp_call_site(0x21834, f, 4, {r[PSP_S0], 0, 0, 0})) return;
        if (psp_call_site(shell::REQUEST_SCENE, f, 5, {shell::globals::SCENE_HOLDER, 2, 0, 0})) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Set-up frame (32 bytes): the stepper set-up's ninth argument at +0, s0 =
// scene +16, s1 = row +20, ra +24.
static bool stepper_setup(uint32_t stepper, const uint32_t (&v)[8], uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    // The nine arguments are spread over a0 to a3, t0 to t3 and one stack word. v[0] goes to a1
    // and v[6] to t3, which leaves v[7] for the stack.
    psp_set_args(stepper, v[0], v[1], v[2]);
    r[PSP_T0] = v[3];
    r[PSP_T1] = v[4];
    r[PSP_T2] = v[5];
    r[PSP_T3] = v[6];
    // This needs a caller whose frame keeps its saved registers above +0. In the 16-byte frames of
    // this scene the same store would overwrite the saved s0.
    psp_write32(r[PSP_SP], v[7]);
    return psp_call_site(sys::LIST_CURSOR_SETUP, 0x21420, site);
}

void psp_func_00021420() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x21420;
    psp_frame_enter(32, 2, 16, 24);
    r[PSP_S0] = r[PSP_A0];
    // The cursor has its length of 4 on the second axis and the steppers have theirs on the first.
    // That is why the menu moves the cursor with the FORWARD1 and BACK1 calls and a stepper with
    // FORWARD0 and BACK0.
    if (stepper_setup(r[PSP_S0] + PS_CURSOR, {1, 4, 1, 4, 0, 0, 0, 1}, 1)) return;
    for (r[PSP_S1] = 0; r[PSP_S1] < 4; r[PSP_S1] += 1) {
        const uint32_t n = k_value_counts[r[PSP_S1]];
        if (stepper_setup(value_stepper(r[PSP_S0], r[PSP_S1]), {n, 1, n, 1, 0, 0, 1, 0}, 2)) return;
        psp_preempt_check();
    }
    // The starting choice of a row is stored in its label entry. It has to be set before the next
    // loop, which prints each value from its stepper's current index.
    for (r[PSP_S1] = 0; r[PSP_S1] < 4; r[PSP_S1] += 1) {
        psp_set_args(value_stepper(r[PSP_S0], r[PSP_S1]), 0,
                 psp_read32(PS_LABELS + PS_LABEL_ROW * r[PSP_S1] + PS_LABEL_INITIAL));
        if (psp_call_site(sys::LIST_CURSOR_SET, f, 3)) return;
        psp_preempt_check();
    }
    for (r[PSP_S1] = 0; r[PSP_S1] < 4; r[PSP_S1] += 1) {
        // Records 0 to 3 hold the labels and 4 to 7 the values. Rows lie 12 units apart from 6
        // down, so row 2 gets y = 2 * 12 + 6 = 30.
        psp_set_args(r[PSP_S0], r[PSP_S1], PS_LABELS + PS_LABEL_ROW * r[PSP_S1]);
        psp_cpu.fpr[12] = 6.0f;
        psp_cpu.fpr[13] = (float)(int32_t)r[PSP_S1] * 12.0f + 6.0f;
        if (psp_call_fn_site(psp_func_00021190, f, 4)) return;
        if (psp_call_site(0x21280, f, 5, {r[PSP_S0], r[PSP_S1], 0, 0})) return;
        psp_preempt_check();
    }
    psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, psp_read32(shell::globals::BOOT_GROUP));
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, f, 6)) return;
    // PS_RES is filled after the texts are placed. That order works because clearing an empty
    // record returns before PS_RES is read, and a zero here tells psp_func_0002110C that there is
    // nothing to clear.
    psp_write32(r[PSP_S0] + PS_RES, psp_v0());
    psp_frame_leave(32, 2, 16, 24);
    psp_return();
}

// Menu step frame (16 bytes): s0 = scene +0, s1 = text +4, ra +8.
void psp_func_000215F0() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x215F0;
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t repeat = psp_read32(sys::globals::PAD_REPEAT), pressed = psp_read32(sys::globals::PAD_PRESSED);
    const uint32_t row = psp_read32(r[PSP_S0] + PS_CURSOR_INDEX);
    // The chain allows one action per update: Down wins over Up, both win over Left and Right, and
    // Circle counts only when the repeat word holds none of the four directions.
    if (repeat & BTN_DOWN) {
        if (psp_call_site(sys::LIST_CURSOR_FORWARD1, f, 1, {r[PSP_S0] + PS_CURSOR, 0, 0, 0})) return;
    } else if (repeat & BTN_UP) {
        if (psp_call_site(sys::LIST_CURSOR_BACK1, f, 2, {r[PSP_S0] + PS_CURSOR, 0, 0, 0})) return;
    } else if (repeat & (BTN_LEFT | BTN_RIGHT)) {
        // Left wins when both are held. The two directions also use different site numbers, 3 and
        // 4 against 5 and 6, for the same pair of calls.
        const bool back = (repeat & BTN_LEFT) != 0;
        const uint32_t step = back ? sys::LIST_CURSOR_BACK0 : sys::LIST_CURSOR_FORWARD0;
        if (psp_call_site(step, f, back ? 3 : 5, {value_stepper(r[PSP_S0], row), 0, 0, 0})) return;
        // The printed value is a separate text object, so it has to be built again after the
        // stepper's index has moved.
        if (psp_call_site(0x21280, f, back ? 4 : 6, {r[PSP_S0], row, 0, 0})) return;
    } else if (pressed & BTN_CIRCLE) {
        if (hub_set_state(r[PSP_S0], 0, 2, f, 7)) return;
    }
    // Label (record i), then value (record i + 4), rows in order.
    for (r[PSP_S1] = 0; r[PSP_S1] < PS_TEXT_COUNT; r[PSP_S1] += 1) {
        // Pass i = 4 gives record 2, the label of row 2, and i = 5 gives record 2 + 4 = 6, its
        // value; both have text_row 2 and so share one colour.
        const uint32_t i = r[PSP_S1], rec = (i & 1) ? (i >> 1) + 4 : i >> 1, text_row = i >> 1;
        psp_set_args(psp_read32(r[PSP_S0] + PS_RES),
                     psp_read32(record(r[PSP_S0], rec) + ui_dialogs::text_placement::OBJECT));
        if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, f, 8)) return;
        const uint32_t text = psp_v0();
        if (text != 0) {
            // The cursor index is read again instead of using row, since Down or Up may have moved
            // it earlier in this same update.
            const bool cursor = text_row == psp_read32(r[PSP_S0] + PS_CURSOR_INDEX);
            if (psp_call_site(ui_text::SET_COLOUR, f, 9,
                              {text, cursor ? HUB_COLOUR_CURSOR : HUB_COLOUR_OTHER, 0, 0})) return;
            if (psp_call_site(ui_text::APPLY, f, 10, {text, 0, 0, 0})) return;
        }
        psp_preempt_check();
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Apply frame (16 bytes): s0 = scene +0, s1 = participant +4, ra +8.
void psp_func_00021834() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x21834;
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    uint32_t c[4];
    // The four stepper indices count from 0 and are collected before any of the play configuration
    // is written.
    for (uint32_t i = 0; i < 4; ++i) c[i] = psp_read32(value_stepper(r[PSP_S0], i) + PS_STEPPER_INDEX);
    psp_write8(data_progress::globals::PROGRESS_MODEL + 36, 1);
    psp_write32(data_progress::globals::PROGRESS_MODEL + 44, 1);
    psp_write32(data_progress::globals::PROGRESS_MODEL + 48, 2);
    psp_write16(data_progress::globals::PAIRS, 2);
    psp_write16(data_progress::globals::PAIR0_ITEM, 94);
    psp_write16(data_progress::globals::PAIR1_VALUE, 2);
    psp_write16(data_progress::globals::PAIR1_ITEM, 94);
    // The first option is stored counting from 1, so its 11 choices become 1 to 11. The other
    // three are stored as plain indices, one byte each.
    psp_write16(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::SELECTION, c[0] + 1);
    psp_write8(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::SELECTION_BYTES, c[1]);
    psp_write8(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::SELECTION_BYTES + 1, c[2]);
    psp_write8(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::SELECTION_BYTES + 2, c[3]);
    // The clear has to come before the stores below, or it would wipe the slot values and kinds
    // they set.
    if (psp_fw_memset(data_progress::globals::PLAY_RECORD, 0, data_progress::play_setup_record::SIZE, f + 4 * 1))
        return;
    // One list feeds both the slot values of the play record and the SET_PLAYER_KEYS calls further
    // down, so the two agree for each participant.
    static constexpr uint32_t k_ids[4] = {101, 102, 4, 5};
    static constexpr uint32_t k_kinds[4] = {1, 2, 3, 1};
    psp_write32(data_progress::globals::PLAY_RECORD, 0);
    psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS, 2);
    psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LOCAL_SLOT, 0);
    psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::PARTICIPANT_MARK, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS + 2 * p, 0);
        psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES + 2 * p,
                    k_ids[p]);
        // Zeroing the first byte of the 32-byte name entry is enough to make it an empty string.
        psp_write8(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::PEER_NAMES + 32 * p, 0);
        psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                        data_progress::play_setup_record::PART * p,
                    k_kinds[p]);
        psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                        data_progress::step_block::LEVEL + data_progress::play_setup_record::PART * p,
                    0);
    }
    psp_write16(data_progress::globals::EARLIER_ITEMS, 64);
    psp_write16(data_progress::globals::SAVE_SETUP_B, 42);
    psp_write16(data_progress::globals::SAVE_SETUP_C, 60);
    // The arguments are set anew on each pass because a call may change the argument registers,
    // while the counter in s1 is kept across it.
    for (r[PSP_S1] = 0; r[PSP_S1] < 4; r[PSP_S1] += 1) {
        psp_set_args(data_progress::globals::PROGRESS_MODEL, r[PSP_S1], k_ids[r[PSP_S1]]);
        if (psp_call_site(data_tables::SET_PLAYER_KEYS, f, 2)) return;
        psp_preempt_check();
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// ---- texts -----------------------------------------------------------------------------------------------
// a0 scene, a1 record (low byte), a2 string, f12 x, f13 y. Frame (16
// bytes): ra +0.
void psp_func_00021190() {
    uint32_t* r = psp_cpu.gpr;
    // Only the low byte counts, so 0x104 selects record 4. An index of 8 or more returns with no
    // text placed.
    const uint32_t index = r[PSP_A1] & 0xFF;
    if (index >= PS_TEXT_COUNT) return psp_return();
    // The record address and string are taken out of a0 to a2 before psp_set_args reuses those
    // registers for PLACE_TEXT.
    const uint32_t rec = record(r[PSP_A0], index), text = r[PSP_A2];
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(rec + ui_dialogs::text_placement::COLOUR, 0xFFFFFFFFu);
    psp_write32(rec + ui_dialogs::text_placement::FONT, psp_read32(shell::globals::BOOT_GROUP));
    // The key depends on the record alone, so a new text in a record has the same key as the one
    // before it. It must not be 0, which marks an empty record.
    psp_write32(rec + ui_dialogs::text_placement::OBJECT, PS_TEXT_KEY0 + index);
    psp_write_f32(rec + ui_dialogs::text_placement::POSITION, psp_cpu.fpr[12]);
    psp_write_f32(rec + ui_dialogs::text_placement::POSITION_Y, psp_cpu.fpr[13]);
    psp_write_f32(rec + ui_dialogs::text_placement::SCALE, 0.8f);
    psp_write_f32(rec + ui_dialogs::text_placement::SCALE_Y, 0.8f);
    // PLACE_TEXT gets the record itself, so all its fields are filled before this call.
    psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, rec, text);
    if (psp_call_site(ui_dialogs::PLACE_TEXT, 0x21190, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// a0 scene, a1 record. Frame (16 bytes): s0 = record +0, ra +4.
void psp_func_00021234() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A1] >= PS_TEXT_COUNT) {
        // Past the eight records lie the scene's other members.
        hub_guard(HUB_GUARD_TEXT_INDEX, "a text record past the eight was not cleared");
        return psp_return();
    }
    const uint32_t rec = record(r[PSP_A0], r[PSP_A1]);
    const uint32_t key = psp_read32(rec + ui_dialogs::text_placement::OBJECT);
    // Key 0 means the record holds no text, so clearing it twice does nothing the second time.
    if (key == 0) return psp_return();
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = rec;
    if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, 0x21234, 1, {psp_read32(r[PSP_A0] + PS_RES), key, 0, 0})) return;
    // Dropping the key after the discard stops a later clear from discarding the same object
    // again.
    psp_write32(r[PSP_S0] + ui_dialogs::text_placement::OBJECT, 0);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Frame (16 bytes): s0 = scene +0, s1 = record +4, ra +8.
void psp_func_0002110C() {
    uint32_t* r = psp_cpu.gpr;
    // A zero PS_RES means the set-up has not reached its font lookup, and the discard calls would
    // have no resource to work on.
    if (psp_read32(r[PSP_A0] + PS_RES) == 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    for (r[PSP_S1] = 0; r[PSP_S1] < PS_TEXT_COUNT; r[PSP_S1] += 1) {
        psp_set_args(r[PSP_S0], r[PSP_S1]);
        if (psp_call_fn_site(psp_func_00021234, 0x2110C, 1)) return;
        psp_preempt_check();
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// a0 scene, a1 row (low byte). Frame (144 bytes): the 128-byte text buffer
// +0, s0 = scene +128, s1 = row +132, ra +136.
void psp_func_00021280() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x21280;
    psp_frame_enter(144, 2, 128, 136);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1] & 0xFF;
    // The mask keeps the read inside the four-entry table list.
    const uint32_t row = r[PSP_S1] & 3;
    const uint32_t index = psp_read32(value_stepper(r[PSP_S0], r[PSP_S1]) + PS_STEPPER_INDEX);
    // The entry address is the row's table plus index entries: row 1 with index 2 reads at 0xF3930
    // + 2 * PS_VALUE_ENTRY. The result goes into the buffer at the bottom of this frame.
    psp_set_args(r[PSP_SP], PS_FMT, k_value_tables[row] + PS_VALUE_ENTRY * index);
    if (psp_call_site(crt::SPRINTF_WIDE, f, 1)) return;
    // The old value text goes first because the new one takes the same record and key; otherwise
    // the old object could no longer be told from the new one.
    if (psp_call_site(0x21234, f, 2, {r[PSP_S0], r[PSP_S1] + 4, 0, 0})) return;
    psp_set_args(r[PSP_S0], r[PSP_S1] + 4, r[PSP_SP]);
    psp_cpu.fpr[12] = 150.0f;
    // The same formula as for the label puts the value on its label's line, with x = 150 instead
    // of 6.
    psp_cpu.fpr[13] = (float)(int32_t)r[PSP_S1] * 12.0f + 6.0f;
    if (psp_call_fn_site(psp_func_00021190, f, 3)) return;
    psp_frame_leave(144, 2, 128, 136);
    psp_return();
}
