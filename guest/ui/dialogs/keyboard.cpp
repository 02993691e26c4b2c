// The wrapper of the firmware's on-screen keyboard: one input field, its
// prompt found by name per input mode, and the entered length.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/system/exports.h"

namespace {

// Runs one session of the firmware keyboard through an object in guest memory that starts with the
// firmware's parameter block. psp_func_0000C4B4 fills the block and its single field from a row of
// kModes and starts the keyboard. psp_func_0000C76C is then called repeatedly, and at status 3 it
// measures the text and asks for the shutdown. KB_LENGTH joins the steps: it is -1 after the start
// and 0 or more once a result was taken, which psp_func_0000C834 tests together with the status.
struct Mode {
    uint32_t prompt_name; // guest address of the prompt's text name
    uint32_t max_length;
};
// The mode is the index. Modes 1 and 2 share a prompt and differ in length, 7 against 25, and the
// limits all stay below the 64 units of the text buffers.
constexpr Mode kModes[5] = {{0xE6510, 7}, {0xE6524, 7}, {0xE6524, 25}, {0xE6538, 11}, {0xE654C, 17}};

} // namespace

void psp_func_0000C45C() {
    psp_write32(psp_cpu.gpr[PSP_A0] + KB_VPTR, UI_OSK_VTABLE);
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

// Does nothing for a null object. Bit 0 of the second argument decides whether the memory goes
// back to the heap as well.
void psp_func_0000C470() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (obj == 0) { psp_return(); return; }
    psp_write32(obj + KB_VPTR, UI_OSK_VTABLE);
    if (psp_cpu.gpr[PSP_A1] & 1) {
        if (psp_call_site(sys::HEAP_DELETE, 0xC470, 1, {sys::globals::HEAP, obj, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_0000C4AC() { psp_return(); }
void psp_func_0000C764() { psp_return(); }

void psp_func_0000C4B4() {
    constexpr uint32_t fn = 0xC4B4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], mode = r[PSP_A1], initial = r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    const uint32_t field = obj + KB_FIELD;
    // These fills must come before the field writes below, which they would wipe out. They also
    // remove the text of an earlier session from the output buffer.
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {field, 0, OSKF_SIZE, 0, 0}) ||
        psp_call_fn_site(psp_import_000E4838, fn, 2, {obj + KB_OUTPUT, 0, KB_BUFFER_BYTES, 0, 0}) ||
        psp_call_fn_site(psp_import_000E4838, fn, 3, {obj + KB_PARAMS, 0, OSK_BLOCK_SIZE, 0, 0}))
        return;
    if (initial != 0) {
        if (psp_call_fn_site(psp_import_000E4840, fn, 4, {obj + KB_INITIAL, initial, KB_BUFFER_BYTES, 0, 0})) return;
    } else if (psp_call_fn_site(psp_import_000E4838, fn, 5, {obj + KB_INITIAL, 0, KB_BUFFER_BYTES, 0, 0})) {
        return;
    }
    psp_write32(obj + HDR_SIZE, OSK_BLOCK_SIZE);
    psp_write32(obj + HDR_LANGUAGE, 0);
    psp_write32(obj + HDR_BUTTON_SWAP, 0);
    psp_write32(obj + HDR_GRAPHICS, 0x11);
    psp_write32(obj + HDR_ACCESS, 0x13);
    psp_write32(obj + HDR_FONT, 0x12);
    psp_write32(obj + HDR_SOUND, 0x10);
    psp_write32(obj + 32, 0);
    psp_write32(obj + 36, 0);
    psp_write32(obj + OSK_FIELD_COUNT, 1);
    psp_write32(obj + OSK_FIELD_DATA, field);
    psp_write32(field + 0, 0);
    psp_write32(field + 4, 0);
    psp_write32(field + 12, 0);
    psp_write32(field + OSKF_LANGUAGE, mode == 4 ? 0 : 1);
    psp_write32(field + OSKF_MASK, mode == 4 ? 9 : 0x5D00);
    psp_write32(field + OSKF_PROMPT, 0);
    psp_write32(field + OSKF_INITIAL, obj + KB_INITIAL);
    psp_write32(field + OSKF_LINES, 4);
    psp_write32(field + OSKF_MAX, KB_BUFFER_UNITS);
    psp_write32(field + OSKF_OUTPUT, obj + KB_OUTPUT);
    // The mode is unsigned, so 5 and above, or a negative value, keep the defaults just written:
    // no prompt, 4 lines and 64 units. Mode 2 changes them to its prompt, 1 line and 25 units.
    if (mode < 5) {
        if (psp_call_site(sys::NAME_HASH, fn, 6, {kModes[mode].prompt_name, 0xFFFFFFFF, 0, 0, 0})) return;
        if (psp_call_fn_site(psp_func_0000791C, fn, 7, {UI_RESOURCE_CACHE, 0, psp_v0(), 0, 0})) return;
        psp_write32(field + OSKF_PROMPT, psp_v0());
        psp_write32(field + OSKF_LINES, 1);
        psp_write32(field + OSKF_MAX, kModes[mode].max_length);
    }
    if (psp_call_fn_site(psp_import_sceUtilityOskInitStart, fn, 8, {obj, 0, 0, 0, 0})) return;
    const uint32_t answer = psp_v0();
    // Written whatever the start answered, so a length from an earlier session cannot pass for a
    // result of this one.
    psp_write32(obj + KB_LENGTH, 0xFFFFFFFF);
    r[PSP_V0] = answer;
    psp_return_to(ra);
}

// The length count stops at the end of the output buffer's 64 units.
void psp_func_0000C76C() {
    constexpr uint32_t fn = 0xC76C;
    const uint32_t obj = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityOskGetStatus, fn, 1)) return;
    // For any status but 3 that status stays in V0 as the answer. At 3 the caller gets what the
    // shutdown call leaves there.
    if (psp_v0() != 3) {
        psp_return_to(ra);
        return;
    }
    const int32_t result = (int32_t)psp_read32(obj + KB_FIELD + OSKF_RESULT);
    // These two results bring no text to measure, and length 0 marks the session as over. A result
    // other than 0, 1 or 2 leaves the length at -1.
    if (result == 0 || result == 1) {
        psp_write32(obj + KB_LENGTH, 0);
    } else if (result == 2) {
        const uint32_t text = psp_read32(obj + KB_FIELD + OSKF_OUTPUT);
        psp_write32(obj + KB_LENGTH, 0);
        uint32_t n = 0;
        // The bound is tested before the read, so the unit after the buffer is not touched. The
        // units 'A', 'B', 0 give length 2.
        while (n < KB_BUFFER_UNITS && psp_read16(text + 2 * n) != 0) {
            psp_write32(obj + KB_LENGTH, ++n);
            psp_preempt_check();
        }
        if (n == KB_BUFFER_UNITS) ui_guard(UI_GUARD_KEYBOARD_COUNT, "an entered text without its end in the buffer");
    }
    if (psp_call_fn_site(psp_import_sceUtilityOskShutdownStart, fn, 2)) return;
    psp_return_to(ra);
}
UI_OSK_PIECES(UI_PIECE)

void psp_func_0000C834() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityOskGetStatus, 0xC834, 1)) return;
    // Both tests are needed: the length is already 0 or more while the shutdown still runs, and
    // the status alone does not show that a result was taken. A length of 0 also answers 1.
    psp_cpu.gpr[PSP_V0] = psp_v0() == 0 && (int32_t)psp_read32(obj + KB_LENGTH) >= 0 ? 1 : 0;
    psp_return_to(ra);
}

void psp_func_0000C884() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityOskGetStatus, 0xC884, 1)) return;
    psp_return_to(ra);
}
