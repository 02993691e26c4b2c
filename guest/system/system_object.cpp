// The system object at 0x107A90: its members' construction and destruction,
// and system_init, which builds the display-list arena, allocates the two
// display lists and brings up the display-list and matrix-stack libraries.
#include "guest/system/system.h"
#include "guest/register.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"
#include "guest/inline/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/gdata/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// Construction, destruction and set-up of one object, with the first two driven by a shared member
// table that is walked forwards to build and backwards to destroy. system_init has to run after
// the constructor and before the first frame, because it supplies the list buffers, their size and
// the starting index that the frame code reads. It issues its graphics calls even when an
// allocation failed, leaving out those that need an open list. Missing buffers are counted and
// logged through sysobj_refuse, which the frame code also uses.
constexpr uint32_t kSystemClass = 0xF6B88;
// The create and enter calls must be given the same number, so that the list buffers are allocated
// in the arena just made for them.
constexpr uint32_t kListArena = 0x100;

// Callees (other files and directories, reached by address).
constexpr uint32_t kHeapDelete = 0x00000534;
constexpr uint32_t kCreateFplArena = 0x000006AC;
constexpr uint32_t kEnterArena = 0x000007DC;
constexpr uint32_t kLeaveArena = 0x000008CC;
constexpr uint32_t kHeapAlloc = 0x0000109C;
constexpr uint32_t kFaderSetup = 0x00002C6C;

// One member: where it lies, its constructor and its deleting destructor,
// and the return points of both calls. In address order.
struct Member {
    // Offset from the start of the system object; the members lie inside it and have no allocation
    // of their own.
    uint32_t offset;
    uint32_t ctor, ctor_ret;
    uint32_t dtor, dtor_ret;
};
// The order matters twice: it is the construction order, and reversed it is the destruction order.
// The destructor's loop starts at a fixed 7, so a change in the number of rows has to be made
// there too.
const Member kMembers[8] = {
    {SYS_TEXTURE, gfx_texture::REGISTRY_CTOR, 0x00002120, gfx_texture::REGISTRY_DESTROY, 0x0000220C},
    {SYS_TEXTURE_SET, gfx_texture::TEXTURE_SET_CTOR, 0x00002128, gfx_texture::TEXTURE_SET_DESTROY, 0x00002200},
    {SYS_RESOURCE_CACHE, ui_dialogs::CACHE_CTOR, 0x00002130, ui_dialogs::CACHE_DESTROY, 0x000021F4},
    {SYS_MESSAGE_DIALOG, ui_dialogs::MSG_DIALOG_CTOR, 0x00002138, ui_dialogs::MSG_DIALOG_DESTROY, 0x000021E8},
    {SYS_KEYBOARD_DIALOG, ui_dialogs::KEYBOARD_CTOR, 0x00002140, ui_dialogs::KEYBOARD_DESTROY, 0x000021DC},
    {SYS_FADER, 0x00002BE8, 0x00002148, 0x00002C24, 0x000021D0},
    {SYS_TEXT_LAYER, 0x00003050, 0x00002150, 0x000030B0, 0x000021C4},
    {SYS_SPRITE_POOL, files_cache::SPRITE_POOL_CTOR, 0x00002158, files_cache::SPRITE_POOL_DESTROY, 0x000021B8},
};

// The three allocator pairs of the chunked graphics data: installer,
// allocate, free, return point.
struct AllocatorPair {
    // The install call receives alloc in a0 and free in a1.
    uint32_t install, alloc, free, ret;
};
const AllocatorPair kAllocatorPairs[3] = {
    {gfx_gdata::INSTALL_ALLOCATOR_0, 0x000029E0, 0x00002A3C, 0x000023D0},
    {gfx_gdata::INSTALL_ALLOCATOR_1, 0x00002A64, 0x00002AD4, 0x000023E4},
    {gfx_gdata::INSTALL_ALLOCATOR_2, 0x00002B10, 0x00002B80, 0x000023F8},
};

// Indexed by refusal kind, so the texts must stand in the enum's order, and each has to accept two
// 32-bit values.
const char* const k_refusal_text[SYSOBJ_REFUSE_KINDS] = {
    "system: no display-list buffer (0x%08X, 0x%08X); that list is not started or handed over\n",
};
uint32_t g_refusals[SYSOBJ_REFUSE_KINDS];
// The callback zeroes the counters; after it has run, the next refusal of a kind is logged again.
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

// R64 with the signed division towards zero of the original.
inline uint32_t round64(uint32_t x) { return (uint32_t)((int32_t)(x + 63) / 64) * 64; }

// Constructor: a0 object; v0 = a0.
void psp_body_000020F4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x000020F4) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t object = r[PSP_A0];
    // Only the class word, the members and the flag word are set up here. The list fields have no
    // values until system_init.
    psp_write32(object + SYS_CLASS, kSystemClass);
    for (const Member& m : kMembers) {
        // a0 is loaded afresh for each member, as the previous constructor may have changed it.
        r[PSP_A0] = object + m.offset;
        psp_call_addr_at(m.ctor, m.ctor_ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = object + SYS_FRAME_FLAGS;
    psp_call_addr_at(inlined::STORE_ZERO_WORD, 0x00002168);
    if (psp_cpu.unwind) return;
    // v0 is set after the last call, since any of the calls could overwrite it.
    r[PSP_V0] = object;
    r[PSP_RA] = ra;
    psp_return();
}

// Deleting destructor: a0 object (0: nothing), a1 flags.
void psp_body_0000217C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0000217C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t object = r[PSP_A0];
    // Saved now because the loop below reuses a1 for the members' own flags.
    const uint32_t flags = r[PSP_A1];
    // No call has been made yet, so ra is still the caller's and needs no restoring.
    if (object == 0) {
        psp_return();
        return;
    }
    psp_write32(object + SYS_CLASS, kSystemClass);
    // Last built, first destroyed: the sprite pool goes first and the texture registry last.
    for (int i = 7; i >= 0; --i) {
        r[PSP_A0] = object + kMembers[i].offset;
        // Bit 0 is the one that frees the memory, as tested below, and 2 leaves it clear. The
        // members are part of this object's block and must not be freed one by one.
        r[PSP_A1] = 2;
        psp_call_addr_at(kMembers[i].dtor, kMembers[i].dtor_ret);
        if (psp_cpu.unwind) return;
    }
    // The block is released only after every member destructor has used it. Flags of 2 would
    // destroy the object but keep its memory.
    if (flags & 1) {
        r[PSP_A0] = HEAP_OBJECT;
        r[PSP_A1] = object;
        psp_call_addr_at(kHeapDelete, 0x00002224);
        if (psp_cpu.unwind) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

// system_init: a0 object, a1 list size, a2 graphics-data size.
void psp_body_00002238(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002238) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t object = r[PSP_A0];
    // The size is rounded up to units of 64: 1 and 64 both give n = 1, 65 gives 2, and 0 gives 0.
    const uint32_t n = (uint32_t)((int32_t)(r[PSP_A1] + 63) / 64);
    // The frames start and write back lists of n x 64 bytes, so the buffers
    // get that size too (the same as the request for every multiple of 64).
    const uint32_t list_size = n * 64;

    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = kListArena;
    // n * 128 is room for two lists of n * 64 bytes, with 256 bytes on top. A list size of 1000
    // and a data size of 100 give n = 16 and 128 + 2048 + 256 = 2432.
    r[PSP_A2] = round64(r[PSP_A2]) + n * 128 + 256;
    psp_call_addr_at(kCreateFplArena, 0x000022A4);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = kListArena;
    psp_call_addr_at(kEnterArena, 0x000022B0);
    if (psp_cpu.unwind) return;
    static const uint32_t alloc_ret[2] = {0x000022C0, 0x000022D4};
    for (uint32_t i = 0; i < 2; ++i) {
        r[PSP_A0] = HEAP_OBJECT;
        r[PSP_A1] = list_size;
        r[PSP_A2] = 64;
        psp_call_addr_at(kHeapAlloc, alloc_ret[i]);
        if (psp_cpu.unwind) return;
        // A null result is stored as it is and judged only after the arena has been left, so a
        // failed allocation doesn't skip the leave call.
        psp_write32(object + SYS_LIST_BUFFERS + 4 * i, r[PSP_V0]);
    }
    psp_write32(object + SYS_LIST_SIZE, list_size);
    // This marks that no list has been filled, which keeps the first frame from handing over an
    // empty buffer.
    psp_write32(object + SYS_LIST_INDEX, 0xFFFFFFFFu);
    psp_write32(object + SYS_LIST_CLOSED, 0);
    psp_write32(object + SYS_FRAME_COUNTER, 0);
    psp_write_f32(object + 2852, 0.0f);
    psp_write32(object + 2856, 0xFFFFFFFFu);
    psp_write32(object + 2860, 1);
    // The end is exclusive: four words are cleared, at 2864, 2868, 2872 and 2876.
    for (uint32_t off = 2864; off < 2880; off += 4) psp_write32(object + off, 0);
    r[PSP_A0] = HEAP_OBJECT;
    psp_call_addr_at(kLeaveArena, 0x0000231C);
    if (psp_cpu.unwind) return;

    const uint32_t buffer0 = psp_read32(object + SYS_LIST_BUFFERS);
    const uint32_t buffer1 = psp_read32(object + SYS_LIST_BUFFERS + 4);
    // Without buffer 0 the set-up list would be written through address 0.
    const bool have_list = buffer0 != 0;
    // Either missing buffer is reported, but only buffer 0 decides whether the set-up list is
    // built, since buffer 1 isn't used in this function. The frame code tests each buffer again on
    // its turn.
    if (buffer0 == 0 || buffer1 == 0) sysobj_refuse(SYSOBJ_REFUSE_NO_LIST_BUFFER, buffer0, buffer1);

    psp_call_addr_at(gfx_displaylist::START_UP, 0x00002324);
    if (psp_cpu.unwind) return;
    // The list work is split into two guarded blocks because the display buffer call between them
    // is made with or without a list, and the order of the calls has to stay the same.
    if (have_list) {
        r[PSP_A0] = 0;
        r[PSP_A1] = buffer0;
        r[PSP_A2] = psp_read32(object + SYS_LIST_SIZE);
        psp_call_addr_at(gfx_displaylist::LIST_START, 0x00002334);
        if (psp_cpu.unwind) return;
        r[PSP_A0] = 1;
        r[PSP_A1] = 0;
        r[PSP_A2] = 512;
        psp_call_addr_at(gfx_displaylist::SET_DRAW_BUFFER, 0x00002344);
        if (psp_cpu.unwind) return;
    }
    // The offsets are evenly spaced: the draw buffer was given 0, this one is 0x44000, and the
    // depth buffer gets 0x88000. All three share the width 512.
    r[PSP_A0] = 480;
    r[PSP_A1] = 272;
    r[PSP_A2] = 0x44000;
    r[PSP_A3] = 512;
    psp_call_addr_at(gfx_displaylist::SET_DISPLAY_BUFFER, 0x0000235C);
    if (psp_cpu.unwind) return;
    if (have_list) {
        r[PSP_A0] = 0x88000;
        r[PSP_A1] = 512;
        psp_call_addr_at(gfx_displaylist::SET_DEPTH_BUFFER, 0x0000236C);
        if (psp_cpu.unwind) return;
        // Half of 480 by 272 is taken from 2048, giving 1808 and 1912. That centres the screen on
        // the point 2048, 2048 that the frame's viewport uses.
        r[PSP_A0] = 2048 - 240;
        r[PSP_A1] = 2048 - 136;
        psp_call_addr_at(gfx_displaylist::SCREEN_OFFSET, 0x00002378);
        if (psp_cpu.unwind) return;
        // Closed under the same condition as it was started, so LIST_FINISH is never called here
        // without a list.
        psp_call_addr_at(gfx_displaylist::LIST_FINISH, 0x00002380);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = 0;
    r[PSP_A1] = 0;
    psp_call_addr_at(gfx_displaylist::SYNC, 0x0000238C);
    if (psp_cpu.unwind) return;

    // The matrix stacks have to exist before the first frame set-up selects a mode and loads an
    // identity.
    r[PSP_A0] = object + SYS_MATRICES;
    r[PSP_A1] = 4;
    r[PSP_A2] = 4;
    r[PSP_A3] = 32;
    r[PSP_T0] = 4;
    psp_call_addr_at(gfx_matrix::INIT, 0x000023A4);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = object + SYS_FADER;
    r[PSP_A1] = 0x100;
    psp_call_addr_at(kFaderSetup, 0x000023B0);
    if (psp_cpu.unwind) return;
    // Bit 0 starts out clear and stays so until a frame set-up completes.
    psp_write32(object + SYS_FRAME_FLAGS, 0);
    for (const AllocatorPair& p : kAllocatorPairs) {
        r[PSP_A0] = p.alloc;
        r[PSP_A1] = p.free;
        psp_call_addr_at(p.install, p.ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

} // namespace

// Every refusal is counted but only the first of each kind is logged, so a buffer missing in every
// second frame doesn't flood the log. The kind is used as an index without a check and must be
// below SYSOBJ_REFUSE_KINDS.
void sysobj_refuse(SysobjRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}

// Includes the refusals that were not logged, counted since the last reset.
uint32_t sysobj_refusals(SysobjRefusal kind) { return g_refusals[kind]; }

// Each function passes its own address to the body, which accepts only the start; the others match
// the return points of the calls inside.
void psp_func_000020F4() { psp_body_000020F4(0x000020F4); }
void psp_at_00002120() { psp_body_000020F4(0x00002120); }
void psp_at_00002128() { psp_body_000020F4(0x00002128); }
void psp_at_00002130() { psp_body_000020F4(0x00002130); }
void psp_at_00002138() { psp_body_000020F4(0x00002138); }
void psp_at_00002140() { psp_body_000020F4(0x00002140); }
void psp_at_00002148() { psp_body_000020F4(0x00002148); }
void psp_at_00002150() { psp_body_000020F4(0x00002150); }
void psp_at_00002158() { psp_body_000020F4(0x00002158); }
void psp_at_00002168() { psp_body_000020F4(0x00002168); }

// The return points rise in the order of destruction, from the sprite pool's 0x21B8 to the texture
// registry's 0x220C, followed by that of the heap delete.
void psp_func_0000217C() { psp_body_0000217C(0x0000217C); }
void psp_at_000021B8() { psp_body_0000217C(0x000021B8); }
void psp_at_000021C4() { psp_body_0000217C(0x000021C4); }
void psp_at_000021D0() { psp_body_0000217C(0x000021D0); }
void psp_at_000021DC() { psp_body_0000217C(0x000021DC); }
void psp_at_000021E8() { psp_body_0000217C(0x000021E8); }
void psp_at_000021F4() { psp_body_0000217C(0x000021F4); }
void psp_at_00002200() { psp_body_0000217C(0x00002200); }
void psp_at_0000220C() { psp_body_0000217C(0x0000220C); }
void psp_at_00002224() { psp_body_0000217C(0x00002224); }

// The entries at 0x22C0 and 0x22D4 belong to the two turns of the allocation loop, and the last
// three to the allocator pairs.
void psp_func_00002238() { psp_body_00002238(0x00002238); }
void psp_at_000022A4() { psp_body_00002238(0x000022A4); }
void psp_at_000022B0() { psp_body_00002238(0x000022B0); }
void psp_at_000022C0() { psp_body_00002238(0x000022C0); }
void psp_at_000022D4() { psp_body_00002238(0x000022D4); }
void psp_at_0000231C() { psp_body_00002238(0x0000231C); }
void psp_at_00002324() { psp_body_00002238(0x00002324); }
void psp_at_00002334() { psp_body_00002238(0x00002334); }
void psp_at_00002344() { psp_body_00002238(0x00002344); }
void psp_at_0000235C() { psp_body_00002238(0x0000235C); }
void psp_at_0000236C() { psp_body_00002238(0x0000236C); }
void psp_at_00002378() { psp_body_00002238(0x00002378); }
void psp_at_00002380() { psp_body_00002238(0x00002380); }
void psp_at_0000238C() { psp_body_00002238(0x0000238C); }
void psp_at_000023A4() { psp_body_00002238(0x000023A4); }
void psp_at_000023B0() { psp_body_00002238(0x000023B0); }
void psp_at_000023D0() { psp_body_00002238(0x000023D0); }
void psp_at_000023E4() { psp_body_00002238(0x000023E4); }
void psp_at_000023F8() { psp_body_00002238(0x000023F8); }
