// Opcodes 185 to 190 and 192 to 196: the runner's asset area. Two archives
// opened by name, up to sixteen graphics bundles each with the display
// object built from it, and four resident files held through the file
// cache. Slots outside the tables, and slots without the bundle or object a
// command works on, are left alone.
#include "guest/script/commands_ext.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"

namespace {

// These handlers run a small asset pipeline over fields of the runner. One opens the archives and
// keeps their handles, the next starts a bundle loading from the first archive, and the wait
// handler steps each load and builds the display object once it is done. The handlers for
// position, layer, frames, part texture and run flag need both bundle and object in the slot, so
// they do work only after that wait. Files for texturing come from the second archive through
// their own slots. Each handler returns without sc_finish when a call or operand read reports an
// unwind, and otherwise ends with a status.
uint32_t string_at(const ScCmd& c, uint32_t offset) { return psp_read32(c.R + SR_CODE) + (offset & 0xFFFF); }

// ---- opcode 185: the two archives and the number of bundle slots ---------------------------------
void open_archives() {
    ScCmd c = sc_cmd(0x0003670C);
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t offset = 0;
        // The two name offsets are the halfwords at +8 and +10, operands 0 and 1. An empty name
        // opens nothing and leaves that archive's handle field as it was.
        if (!sc_read(c, 8 + 2 * i, F_U16, i, &offset)) return;
        const uint32_t name = string_at(c, offset);
        if (psp_read8(name) != 0) {
            if (psp_call_ret(files_manager::OPEN_PLAIN, c.site(),
                             {files_manager::globals::FILE_MANAGER, name, 0xFFFF, 0, 0, 0}))
                return;
            psp_write32(c.R + (i == 0 ? SR_REQ_A : SR_REQ_B), psp_v0());
        }
    }
    uint32_t count = 0;
    if (!sc_read(c, 12, F_U8, 2, &count)) return;
    count &= 0xFF;
    // A larger count is logged and cut to the table size, so 20 becomes 16. The stored count
    // bounds only the loop of wait_assets; the other handlers check a slot against the whole
    // table.
    if (count > SR_BUNDLE_SLOTS) {
        sc_refuse(SC_REFUSE_SLOT_COUNT, count, c.R);
        count = SR_BUNDLE_SLOTS;
    }
    psp_write8(c.R + SR_BUNDLE_COUNT, count);
    sc_finish(c, SS_NEXT);
}

// ---- opcode 186: a bundle in a slot, its package loading -----------------------------------------
void create_bundle() {
    ScCmd c = sc_cmd(0x0003680C);
    uint32_t s = 0, offset = 0;
    if (!sc_read(c, 8, F_U8, 0, &s)) return;
    if (!sc_read(c, 10, F_U16, 1, &offset)) return;
    // No object is asked for here, since a slot that is about to be filled may still be empty.
    if (const uint32_t slot = sc_bundle_slot(c, s & 0xFF, false)) {
        if (psp_call_ret(sys::HEAP_ALLOC, c.site(),
                         {sys::globals::HEAP, gfx_bundles::graphics_bundle::SIZE, 0, 0, 0, 0}))
            return;
        const uint32_t bundle = psp_v0();
        if (bundle == 0) {
            sc_refuse(SC_REFUSE_BUNDLE_ALLOC, s & 0xFF, c.R);
            psp_write32(slot + SB_BUNDLE, 0);
        } else {
            if (psp_call_ret(gfx_bundles::CONSTRUCT, c.site(), {bundle, 0, 0, 0, 0, 0})) return;
            // The slot takes the bundle before loading starts, so wait_assets can find it and step
            // it. The load's own answer is not looked at here; progress is polled there.
            psp_write32(slot + SB_BUNDLE, bundle);
            psp_set_arg_list({bundle, psp_read32(c.R + SR_REQ_A), string_at(c, offset), 0, 0xFFFF, 0xFFFF});
            if (psp_call_ret(gfx_bundles::LOAD_MEMBER, c.site())) return;
        }
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 187: wait for the archive and every slot's package -------------------------------------
void wait_assets() {
    ScCmd c = sc_cmd(0x000368F0);
    const uint32_t archive = psp_read32(c.R + SR_REQ_A);
    // A handle of 0 means there is no archive to wait for, and the slots are still gone through.
    if (archive != 0) {
        if (psp_call_ret(files_manager::STATUS, c.site(), {files_manager::globals::FILE_MANAGER, archive, 0, 0, 0, 0}))
            return;
        if (psp_v0() == 0) return sc_finish(c, SS_WAIT);
    }
    uint32_t count = psp_read8(c.R + SR_BUNDLE_COUNT);
    // The byte comes back from guest memory, so it is bounded again before it is used to address
    // slots.
    if (count > SR_BUNDLE_SLOTS) count = SR_BUNDLE_SLOTS;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t slot = c.R + SR_BUNDLES + SR_BUNDLE_STRIDE * n;
        const uint32_t bundle = psp_read32(slot + SB_BUNDLE);
        if (bundle != 0) {
            if (psp_call_ret(gfx_bundles::LOAD_STEP, c.site(), {bundle, 0, 0, 0, 0, 0})) return;
            if (psp_v0() == 0) return sc_finish(c, SS_WAIT);
            // An object already in the slot is kept. Without this test a later pass, made while
            // another slot is loading, would build a second one.
            if (psp_read32(slot + SB_OBJECT) == 0) {
                if (psp_call_ret(gfx_display::CREATE_OBJECT, c.site(),
                                 {bundle, 0, psp_read8(slot + SB_BYTE), 0, 0, 0})) return;
                const uint32_t object = psp_v0();
                psp_write32(slot + SB_OBJECT, object);
                if (object != 0) {
                    // Starting values are written once, at creation, so a repeated wait does not
                    // undo a position or flag set since. The object starts at opacity 0.
                    psp_write16(object + gfx_display::display_object::VALUE, 40);
                    psp_write8(object + gfx_display::display_object::OPACITY, 0);
                    psp_write16(object + gfx_display::display_object::FLAGS, gfx_display::display_object::FLAGS_START);
                } else {
                    // A failed creation is logged but does not hold the script: the loop goes on
                    // and the slot keeps object 0, which the handlers that need an object then
                    // refuse.
                    sc_refuse(SC_REFUSE_NEW_OBJECT, bundle, n);
                }
            }
        }
        psp_preempt_check();
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 188 to 190: position, layer and animation of a slot's object ---------------------------
void place_object() {
    ScCmd c = sc_cmd(0x00036A2C);
    uint32_t s = 0, x = 0, y = 0;
    if (!sc_read(c, 8, F_U8, 0, &s)) return;
    if (!sc_read(c, 10, F_U16, 1, &x)) return;
    if (!sc_read(c, 12, F_U16, 2, &y)) return;
    if (const uint32_t slot = sc_bundle_slot(c, s & 0xFF, true)) {
        const uint32_t object = psp_read32(slot + SB_OBJECT);
        // Only the low 16 bits are stored, so a negative coordinate needs no sign extension: -16
        // is written as 0xFFF0.
        psp_write16(object + gfx_display::display_object::PLACE, x & 0xFFFF);
        psp_write16(object + gfx_display::display_object::PLACE_Y, y & 0xFFFF);
    }
    sc_finish(c, SS_NEXT);
}

void layer_object() {
    ScCmd c = sc_cmd(0x00036AC8);
    uint32_t s = 0, layer = 0;
    if (!sc_read(c, 8, F_U8, 0, &s)) return;
    if (!sc_read(c, 10, F_U16, 1, &layer)) return;
    if (const uint32_t slot = sc_bundle_slot(c, s & 0xFF, true)) {
        psp_set_arg_list({psp_read32(slot + SB_BUNDLE), psp_read32(slot + SB_OBJECT), layer & 0xFFFF, 0, 0, 0});
        if (psp_call_ret(gfx_display::SET_PRIORITY, c.site())) return;
    }
    sc_finish(c, SS_NEXT);
}

void animate_object() {
    ScCmd c = sc_cmd(0x00036B40);
    uint32_t* r = psp_cpu.gpr;
    // The stack pointer goes down before the first call, so that the frames of the callees lie
    // below the record and cannot overwrite it.
    r[PSP_SP] -= 16; // the frame-range record, passed by address
    const uint32_t record = r[PSP_SP];
    uint32_t s = 0, number = 0;
    if (!sc_read(c, 8, F_U8, 0, &s)) return;
    if (!sc_read(c, 10, F_U16, 1, &number)) return;
    if (const uint32_t slot = sc_bundle_slot(c, s & 0xFF, true)) {
        const uint32_t bundle = psp_read32(slot + SB_BUNDLE), object = psp_read32(slot + SB_OBJECT);
        if (psp_call_ret(gfx_display::PART_INDEX_OF_LABEL, c.site(),
                         {bundle, object, number & 0xFFFF, 0, 0, 0})) return;
        const uint32_t index = psp_v0();
        // All ones is the answer for a label that was not found. It is logged and the object's
        // frame range stays as it was.
        if (index == 0xFFFFFFFFu) {
            sc_refuse(SC_REFUSE_ANIMATION, number & 0xFFFF, s & 0xFF);
        } else {
            if (psp_call_ret(gfx_display::PART_FRAME_RANGE, c.site(), {bundle, object, index, record, 0, 0})) return;
            // The record holds two signed halfwords, at +0 and +2, widened here so that 0xFFFF is
            // passed as -1. They must be read before the stack space is given back.
            psp_set_arg_list({bundle, object, psp_s16(psp_read16(record)), psp_s16(psp_read16(record + 2)), 0, 0});
            if (psp_call_ret(gfx_display::SET_FRAME_RANGE, c.site())) return;
        }
    }
    r[PSP_SP] += 16;
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 192 and 193: resident files of the second archive -------------------------------------
void get_file() {
    ScCmd c = sc_cmd(0x00036BF0);
    uint32_t t = 0, offset = 0;
    if (!sc_read(c, 8, F_U8, 0, &t)) return;
    if (!sc_read(c, 10, F_U16, 1, &offset)) return;
    if (const uint32_t word = sc_file_slot(c, t & 0xFF)) {
        psp_set_arg_list({files_cache::globals::FILE_CACHE, string_at(c, offset), psp_read32(c.R + SR_REQ_B), 0, 0, 0});
        if (psp_call_ret(files_cache::GET_BY_NAME, c.site())) return;
        // The word keeps the cache's answer as it came; release_file hands the same value back,
        // and texture_part passes it on as the texture.
        psp_write32(word, psp_v0());
    }
    sc_finish(c, SS_NEXT);
}

void release_file() {
    ScCmd c = sc_cmd(0x00036C80);
    uint32_t t = 0;
    if (!sc_read(c, 8, F_U8, 0, &t)) return;
    if (const uint32_t word = sc_file_slot(c, t & 0xFF)) {
        if (psp_call_ret(files_cache::RELEASE, c.site(),
                         {files_cache::globals::FILE_CACHE, psp_read32(word), 0, 0, 0, 0}))
            return;
        // Cleared after the release, so the slot no longer names a file it has given up.
        psp_write32(word, 0);
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 194: a part of a slot's object textured from a file slot --------------------------------
void texture_part() {
    // While this hold bit is set the command waits before reading operands or changing anything.
    // No call has been made yet, so the return address is still the caller's and sc_ret is enough.
    if (psp_read8(shell::globals::HOLD_FLAGS) & 2) return sc_ret(SS_WAIT);
    ScCmd c = sc_cmd(0x00036CCC);
    uint32_t s = 0, part = 0, t = 0;
    if (!sc_read(c, 8, F_S8, 0, &s)) return;
    if (!sc_read(c, 10, F_S16, 1, &part)) return;
    if (!sc_read(c, 12, F_S8, 2, &t)) return;
    const uint32_t slot = sc_bundle_slot(c, s & 0xFF, true);
    // The file slot is looked up only when the bundle slot passed, so a command with both wrong
    // logs one refusal. The operands are signed bytes masked to 8 bits: -1 becomes 255 and falls
    // outside the table.
    const uint32_t word = slot != 0 ? sc_file_slot(c, t & 0xFF) : 0;
    if (word != 0) {
        psp_set_arg_list({psp_read32(slot + SB_BUNDLE), psp_read32(slot + SB_OBJECT), psp_s16(part), 0, 0, 0});
        if (psp_call_ret(gfx_display::FIND_CHILD_BY_LABEL, c.site())) return;
        const uint32_t found = psp_v0();
        // A label without a child ends the work silently, while a child without a sprite is logged
        // by sc_link.
        const uint32_t sprite = found != 0 ? sc_link(c, found, gfx_display::child_element::SPRITE) : 0;
        if (sprite != 0) {
            if (psp_call_ret(gfx_texture::SPRITE_SET_TEXTURE, c.site(), {sprite, psp_read32(word), 0, 0, 0, 0})) return;
        }
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 195: suspend (run flag 0) or resume a slot's object -------------------------------------
void step_object() {
    ScCmd c = sc_cmd(0x00036DD4);
    uint32_t s = 0, run = 0;
    if (!sc_read(c, 8, F_S8, 0, &s)) return;
    if (!sc_read(c, 9, F_S8, 1, &run)) return;
    if (const uint32_t slot = sc_bundle_slot(c, s & 0xFF, true)) {
        const uint32_t object = psp_read32(slot + SB_OBJECT);
        const uint32_t flags = psp_read16(object + gfx_display::display_object::FLAGS);
        // Resuming clears bit 15 and keeps the other flags, so 0x8005 becomes 0x0005.
        psp_write16(object + gfx_display::display_object::FLAGS,
                    (run & 0xFF) == 0 ? flags | gfx_display::display_object::FLAG_OFF : flags & 0x7FFF);
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 196: the slot's object off its list, the bundle released ---------------------------------
void release_slot() {
    ScCmd c = sc_cmd(0x00036E7C);
    uint32_t s = 0;
    if (!sc_read(c, 8, F_S8, 0, &s)) return;
    // The object is not required, so a bundle whose object was never built can still be released.
    const uint32_t slot = sc_bundle_slot(c, s & 0xFF, false);
    const uint32_t bundle = slot != 0 ? psp_read32(slot + SB_BUNDLE) : 0;
    if (bundle != 0) {
        if (const uint32_t object = psp_read32(slot + SB_OBJECT)) {
            // The object comes off first, because unlinking still takes the bundle as an argument.
            if (psp_call_ret(gfx_display::UNLINK_OBJECT, c.site(), {bundle, object, 0, 0, 0, 0})) return;
            psp_write32(slot + SB_OBJECT, 0);
        }
        if (psp_call_ret(gfx_bundles::RELEASE, c.site(), {bundle, 0, 0, 0, 0, 0})) return;
        psp_write32(slot + SB_BUNDLE, 0);
    } else if (slot != 0) {
        // Logs only an empty slot; a number outside the table was already logged by
        // sc_bundle_slot.
        sc_refuse(SC_REFUSE_BUNDLE_SLOT, sc_opcode(c), s & 0xFF);
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

// The address in each name must equal the one its body gives to sc_cmd, as the return addresses of
// the calls are counted from it.
void psp_func_0003670C() { open_archives(); }
void psp_func_0003680C() { create_bundle(); }
void psp_func_000368F0() { wait_assets(); }
void psp_func_00036A2C() { place_object(); }
void psp_func_00036AC8() { layer_object(); }
void psp_func_00036B40() { animate_object(); }
void psp_func_00036BF0() { get_file(); }
void psp_func_00036C80() { release_file(); }
void psp_func_00036CCC() { texture_part(); }
void psp_func_00036DD4() { step_object(); }
void psp_func_00036E7C() { release_slot(); }
