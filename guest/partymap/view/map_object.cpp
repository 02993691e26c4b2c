// The map object's lifecycle: construction of its event object slots, the
// release of its picture bundles and file requests, the deleting destructor,
// and the test for a pending one-tile move. Every call-return point is an
// entry of its own and runs on from the saved registers and the frame.
#include "guest/partymap/view/view.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace mv;

namespace {

// A call that returns to `ret`, an entry of the calling body.

// Constructor: s0 the map object.
void ctor_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F098:
        psp_frame_enter(FRAME, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        psp_write32(r[PSP_S0] + GRID, 0);
        psp_set_args(r[PSP_S0] + SLOTS, SLOT_COUNT, partymap_objects::map_event_object::SIZE,
                     inlined::MAP_EVENT_OBJECT_CTOR);
        if (psp_call_ret(crt::ARRAY_CONSTRUCT, 0x9F0C4)) return;
        [[fallthrough]];
    case 0x9F0C4:
        psp_set_args(r[PSP_S0] + FLAGS, 0);
        if (psp_call_ret(inlined::STORE_WORD, 0x9F0D0)) return;
        [[fallthrough]];
    case 0x9F0D0: {
        const uint32_t mo = r[PSP_S0];
        psp_write32(mo + MAP_ARC, 0);
        // The release reads every bundle word and both request words, and the
        // destructor may come before the loader has set them.
        for (uint32_t f : {BUNDLE2, BUNDLE3, BUNDLE4, OBJECT_REQUEST, TABLE_REQUEST}) psp_write32(mo + f, 0);
        psp_write8(mo + MAP_NUMBER, 0);
        r[PSP_V0] = mo;
        psp_frame_leave(FRAME, 1, 0, 4);
        psp_return();
        return;
    }
    default: psp_unresumable_entry(entry);
    }
}

// Release: s0 the map object, s1 the bundle word being released.
// Deleting the bundles: one call-return entry and one next-word entry each.
struct DeleteStep {
    uint32_t field, returned, next;
};
constexpr DeleteStep kDeletes[4] = {
    {MAP_ARC, 0x9F134, 0x9F13C}, {BUNDLE2, 0x9F14C, 0x9F154}, {BUNDLE3, 0x9F164, 0x9F16C}, {BUNDLE4, 0x9F17C, 0x9F184}};

void release_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    int k = 0;      // the bundle word being deleted
    uint32_t b = 0; // the bundle in the word at hand
    switch (entry) {
    case 0x9F0EC:
        psp_frame_enter(FRAME, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_S0] + MAP_ARC;
        goto loop_head;
    case 0x9F108:
        goto loop_head;
    case 0x9F110:
    case 0x9F118:
        goto next_word;
    case 0x9F120: k = 0; goto delete_word;
    case 0x9F134: k = 0; goto deleted;
    case 0x9F13C: k = 1; goto delete_word;
    case 0x9F14C: k = 1; goto deleted;
    case 0x9F154: k = 2; goto delete_word;
    case 0x9F164: k = 2; goto deleted;
    case 0x9F16C: k = 3; goto delete_word;
    case 0x9F17C: k = 3; goto deleted;
    case 0x9F184: goto close_objects;
    case 0x9F194: goto close_table;
    case 0x9F1A0: goto done;
    default: psp_unresumable_entry(entry);
    }
loop_head:
    while (r[PSP_S1] != r[PSP_S0] + AVATAR) {
        b = psp_read32(r[PSP_S1]);
        if (b != 0) {
            r[PSP_A0] = b;
            if (psp_call_ret(gfx_bundles::RELEASE, 0x9F110)) return;
        }
    next_word:
        r[PSP_S1] += 4;
        if (psp_preempt_req) psp_preempt_point();
    }
    k = 0;
delete_word:
    for (; k < 4; ++k) {
        b = psp_read32(r[PSP_S0] + kDeletes[k].field);
        if (b != 0) {
            psp_set_args(b, 3);
            if (psp_call_ret(gfx_bundles::DESTROY, kDeletes[k].returned)) return;
        deleted:
            psp_write32(r[PSP_S0] + kDeletes[k].field, 0);
        }
    }
close_objects:
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + OBJECT_REQUEST));
    if (psp_call_ret(files_manager::CLOSE, 0x9F194)) return;
close_table:
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + TABLE_REQUEST));
    if (psp_call_ret(files_manager::CLOSE, 0x9F1A0)) return;
done:
    psp_frame_leave(FRAME, 2, 0, 8);
    psp_return();
}

// Deleting destructor: s0 the flags, s1 the map object.
void dtor_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F1B4:
        if (r[PSP_A0] == 0) {
            psp_return();
            return;
        }
        psp_frame_enter(FRAME, 2, 0, 8);
        r[PSP_S1] = r[PSP_A0];
        r[PSP_S0] = r[PSP_A1];
        r[PSP_A0] = r[PSP_S1];
        psp_call_fn_at(psp_func_0009F0EC, 0x9F1D8);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x9F1D8:
        psp_set_args(r[PSP_S1] + SLOTS, SLOT_COUNT, partymap_objects::map_event_object::SIZE,
                     inlined::MAP_EVENT_OBJECT_DTOR);
        r[PSP_T0] = 0;
        r[PSP_T1] = 0;
        if (psp_call_ret(crt::ARRAY_DESTROY, 0x9F1F8)) return;
        [[fallthrough]];
    case 0x9F1F8:
        if (r[PSP_S0] & 1) {
            psp_set_args(sys::globals::HEAP, r[PSP_S1]);
            if (psp_call_ret(sys::HEAP_DELETE, 0x9F210)) return;
        }
        [[fallthrough]];
    case 0x9F210:
        psp_frame_leave(FRAME, 2, 0, 8);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Scroll-pending test: 1 while `cam` differs from `org` (a NaN differs).
void pending_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F4D8: {
        const uint32_t mo = r[PSP_A0];
        const bool differs = !(psp_read_f32(mo + ORG_X) == psp_read_f32(mo + CAM_X)) ||
                             !(psp_read_f32(mo + ORG_Y) == psp_read_f32(mo + CAM_Y));
        r[PSP_V0] = differs ? 1 : 0;
        break;
    }
    case 0x9F510: r[PSP_V0] = 1; break;
    case 0x9F518: r[PSP_V0] = 0; break;
    default: psp_unresumable_entry(entry);
    }
    psp_return();
}

} // namespace

void psp_func_0009F098() { ctor_body(0x9F098); }
void psp_at_0009F0C4() { ctor_body(0x9F0C4); }
void psp_at_0009F0D0() { ctor_body(0x9F0D0); }

void psp_func_0009F0EC() { release_body(0x9F0EC); }
#define MV_RELEASE_AT(a) \
    void psp_at_##a() { release_body(0x##a); }
MV_RELEASE_AT(0009F108) MV_RELEASE_AT(0009F110) MV_RELEASE_AT(0009F118) MV_RELEASE_AT(0009F120)
MV_RELEASE_AT(0009F134) MV_RELEASE_AT(0009F13C) MV_RELEASE_AT(0009F14C) MV_RELEASE_AT(0009F154)
MV_RELEASE_AT(0009F164) MV_RELEASE_AT(0009F16C) MV_RELEASE_AT(0009F17C) MV_RELEASE_AT(0009F184)
MV_RELEASE_AT(0009F194) MV_RELEASE_AT(0009F1A0)
#undef MV_RELEASE_AT

void psp_func_0009F1B4() { dtor_body(0x9F1B4); }
void psp_at_0009F1D8() { dtor_body(0x9F1D8); }
void psp_at_0009F1F8() { dtor_body(0x9F1F8); }
void psp_at_0009F210() { dtor_body(0x9F210); }

void psp_body_0009F4D8(uint32_t entry) { pending_body(entry); }
void psp_func_0009F4D8() { pending_body(0x9F4D8); }
void psp_at_0009F510() { pending_body(0x9F510); }
void psp_at_0009F518() { pending_body(0x9F518); }
