// The name buffer through which commands hand a script string to another
// part of the game, the bounded copy into the scene name buffer, the
// current scene's virtual queries and the runner's UI layer manager.
#include "guest/script/commands.h"
#include "guest/crt/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

// Length of the string at s when below `limit`, else `limit`.
uint32_t length_below(uint32_t s, uint32_t limit) {
    // The scan reads at most `limit` bytes, so a source with no terminator cannot carry it
    // further. A result equal to `limit` means that no zero byte was found in that range.
    uint32_t n = 0;
    while (n < limit && psp_read8(s + n) != 0) {
        ++n;
        psp_preempt_check();
    }
    return n;
}

} // namespace

// False means only that an unwind passes. A failed allocation is refused but still returns true
// with *buffer at 0, so a caller has to test both the result and the buffer.
bool sc_name_alloc(ScCmd& c, uint32_t* buffer) {
    *buffer = 0;
    if (psp_call_ret(shell::OPERATOR_NEW, c.site(), {SC_NAME_BYTES, 0, 0, 0, 0, 0})) return false;
    *buffer = psp_v0();
    if (*buffer == 0) sc_refuse(SC_REFUSE_NAME_ALLOC, sc_opcode(c), c.R);
    return true;
}

bool sc_name_fill(ScCmd& c, uint32_t buffer, uint32_t offset) {
    // Clearing the whole block first makes it an empty string, which lets the append below act as
    // a copy and leaves a zero behind whatever is written.
    if (psp_call_fn_ret(psp_import_000E4838, c.site(), {buffer, 0, SC_NAME_BYTES, 0, 0, 0})) return false;
    // The operand is an offset into the script image, so the image's base address is added to get
    // a guest address.
    const uint32_t source = psp_read32(c.R + SR_CODE) + offset;
    // A string of SC_NAME_BYTES - 1 characters still passes, because its terminator takes the last
    // byte. One character more gives the limit itself and goes to the cut copy.
    if (length_below(source, SC_NAME_BYTES) < SC_NAME_BYTES) {
        return !psp_call_ret(crt::STRCAT, c.site(), {buffer, source, 0, 0, 0, 0});
    }
    // The last byte of the cleared block stays its terminator.
    sc_refuse(SC_REFUSE_LONG_STRING, source, sc_opcode(c));
    return !psp_call_ret(crt::STRNCPY, c.site(), {buffer, source, SC_NAME_MAX, 0, 0, 0});
}

// A true result with *buffer at 0 is the refused allocation, in which case the fill is skipped.
bool sc_name_take(ScCmd& c, uint32_t offset, uint32_t* buffer) {
    if (!sc_name_alloc(c, buffer)) return false;
    return *buffer == 0 || sc_name_fill(c, *buffer, offset);
}

// The fill clears the buffer again, so one buffer can serve several keys in turn. *key is written
// only when both steps return without an unwind.
bool sc_name_key(ScCmd& c, uint32_t buffer, uint32_t offset, uint32_t* key) {
    if (!sc_name_fill(c, buffer, offset)) return false;
    if (psp_call_ret(sys::NAME_HASH, c.site(), {buffer, 0xFFFFFFFF, 0, 0, 0, 0})) return false;
    *key = psp_v0();
    return true;
}

// Accepts the 0 that a refused allocation leaves, so callers can free without a test of their own.
bool sc_name_free(ScCmd& c, uint32_t buffer) {
    if (buffer == 0) return true;
    return !psp_call_ret(sys::HEAP_DELETE, c.site(), {sys::globals::HEAP, buffer, 0, 0, 0, 0});
}

bool sc_scene_name_copy(ScCmd& c, uint32_t source) {
    // The limit is one above the maximum to tell a full name from a long one. With a maximum of
    // 15, a 15-character name gives 15 and is copied whole, while 16 or more gives 16 and is cut.
    if (length_below(source, SC_SCENE_NAME_MAX + 1) <= SC_SCENE_NAME_MAX) {
        return !psp_call_ret(crt::STRCPY, c.site(),
                             {data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, source, 0, 0, 0, 0});
    }
    sc_refuse(SC_REFUSE_SCENE_NAME, source, sc_opcode(c));
    if (psp_call_ret(crt::STRNCPY, c.site(),
                     {data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, source, SC_SCENE_NAME_MAX, 0, 0, 0}))
        return false;
    // strncpy writes no terminator when the source fills the count, so the byte behind the last
    // copied character is set here.
    psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT + SC_SCENE_NAME_MAX, 0);
    return true;
}

bool sc_scene_query(ScCmd& c, uint32_t entry, uint32_t a1, uint32_t* out) {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // A table entry holds a signed halfword at +0, which is added to the scene's address to form
    // the object pointer, and the function's address at +4.
    const uint32_t at = psp_read32(scene + shell::scene::VTABLE) + entry;
    psp_set_arg_list({scene + psp_s16(psp_read16(at)), a1, 0, 0, 0, 0});
    if (psp_call_ret(psp_read32(at + 4), c.site())) return false;
    *out = psp_v0();
    return true;
}

// The refusal only records the case. The caller still gets 0 and must test it before using the
// manager.
uint32_t sc_manager(const ScCmd& c) {
    const uint32_t m = psp_read32(c.R + SR_UI);
    if (m == 0) sc_refuse(SC_REFUSE_NO_UI, sc_opcode(c), c.R);
    return m;
}
