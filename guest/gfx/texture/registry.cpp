// The texture registry of the system object: numbered handles for named
// texture files, one texture object per handle, and one file record per
// distinct name, so that handles of one file share its request. The
// any-pending query also runs the load step of every object that still
// waits, which is what moves the objects on.
//
// Release all keeps the registry in s0 across a 16-byte frame (s0 at +0, ra
// at +4) that its shared epilogue 0xB02C pops. The other functions keep
// their values in host locals; their return points and continuation pieces
// cannot be resumed.
#include "guest/gfx/texture/texture.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kAllFrame = 16, kAllRa = 4;
// Marks a registry without an arena of its own: init then creates none, and entering and leaving
// do nothing.
constexpr uint32_t kNoArena = 0xFFFF;

// The arena the registry allocates in, when it has one of its own.
bool arena_enter(uint32_t reg, uint32_t ret) {
    // False means the nested call did not come back to this point, so the caller must return at
    // once without touching guest state. True covers both an entered arena and none needed.
    const uint32_t id = psp_read16(reg + REG_ARENA);
    if (id == kNoArena) return true;
    psp_set_args(sys::globals::HEAP, id);
    return !psp_call_ret(sys::HEAP_ENTER_ARENA, ret);
}
bool arena_leave(uint32_t reg, uint32_t ret) {
    // Tests the same field as arena_enter, so the two stay paired as long as REG_ARENA does not
    // change between them.
    if (psp_read16(reg + REG_ARENA) == kNoArena) return true;
    psp_set_args(sys::globals::HEAP);
    return !psp_call_ret(sys::HEAP_LEAVE_ARENA, ret);
}

void clear_words(uint32_t block, uint32_t n) {
    // The count is in words, not bytes: 6 clears 24 bytes from the block's start.
    for (uint32_t i = 0; i < n; ++i) psp_write32(block + 4 * i, 0);
}

} // namespace

// ---- constructor, deleting destructor, init -----------------------------------------------

void psp_func_0000AE1C() {
    const uint32_t reg = psp_cpu.gpr[PSP_A0];
    psp_write32(reg + REG_VTABLE, REG_CLASS);
    // Clears bytes 0 to 31 after the vtable word is written, so REG_VTABLE has to lie outside that
    // range to survive.
    clear_words(reg, 8);
    psp_cpu.gpr[PSP_V0] = reg;
    psp_return();
}

static void psp_body_0000AE50(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xAE50) psp_unresumable_entry(entry);
    // Kept in a host local because the nested call below replaces ra with its own return point. It
    // is put back just before returning, and the other bodies here do the same.
    const uint32_t ra = r[PSP_RA];
    const uint32_t reg = r[PSP_A0], flags = r[PSP_A1];
    if (reg == 0) {
        psp_return();
        return;
    }
    psp_write32(reg + REG_VTABLE, REG_CLASS);
    // Bit 0 of the flags asks for the memory to be freed as well. The handle and record lists are
    // not walked here, so handles still linked have to be released beforehand through
    // psp_func_0000AFF8.
    if ((flags & 1) && !tex_heap_free(reg, 0xAE80)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000AE50() { psp_body_0000AE50(0xAE50); }
void psp_at_0000AE80() { psp_body_0000AE50(0xAE80); }

static void psp_body_0000AE8C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xAE8C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    // Only the low 16 bits of the id count, so 0xFFFFFFFF also becomes 0xFFFF and means no arena.
    const uint32_t reg = r[PSP_A0], id = r[PSP_A1] & 0xFFFF, size = r[PSP_A2];
    psp_write16(reg + REG_ARENA, id);
    if (id != kNoArena) {
        psp_set_args(sys::globals::HEAP, id, size, 0xFFFF);
        if (psp_call_ret(sys::HEAP_CREATE_POOL_ARENA, 0xAEC4)) return;
    }
    // Ids are handed out as last plus one, so the first successful request after init gets 1.
    psp_write32(reg + REG_LAST_ID, 0);
    psp_write32(reg + REG_INITED, 1);
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000AE8C() { psp_body_0000AE8C(0xAE8C); }
void psp_at_0000AEC4() { psp_body_0000AE8C(0xAEC4); }

// ---- release one handle: a0 registry, a1 handle ----------------------------------------------

static void psp_body_0000AEE0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xAEE0) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t reg = r[PSP_A0], handle = r[PSP_A1];
    if (handle == 0) {
        // A release by an id that no handle has finds nothing to release.
        tex_refuse(TEX_REFUSE_HANDLE, reg, 0);
        psp_return();
        return;
    }
    // Hash and object are read up front, while the handle is still intact; it is freed at the end
    // of this function.
    const uint32_t hash = psp_read32(handle + TH_HASH);
    const uint32_t object = psp_read32(handle + TH_OBJECT);
    uint32_t rec;
    if (!tex_list_call(TEX_LIST_RECORDS.find, reg + REG_RECORDS, hash, 0xAF10, &rec)) return;
    if (rec == 0) tex_refuse(TEX_REFUSE_RECORD, hash, 0);
    // Decides whether this handle is the last user of the file. With 2 shares the else branch runs
    // and leaves 1; the next release finds 1, takes this branch and frees the record. A missing
    // record counts as unshared, which is also the case after a request that could not allocate
    // one.
    if (rec == 0 || psp_read32(rec + TR_SHARES) < 2) {
        if (object != 0) {
            r[PSP_A0] = object;
            if (psp_call_fn_ret(psp_func_0000AA1C, 0xAF38)) return;
        }
        if (rec != 0) {
            // The record must leave the list before its memory is freed, or the list would still
            // lead to a freed node.
            if (!tex_list_call(TEX_LIST_RECORDS.remove, reg + REG_RECORDS, rec, 0xAF50)) return;
            if (!tex_heap_free(rec, 0xAF5C)) return;
        }
    } else {
        if (object != 0) {
            r[PSP_A0] = object;
            if (psp_call_fn_ret(psp_func_0000AA00, 0xAF6C)) return;
        }
        // The count is read again after the nested call rather than reused from the test above.
        psp_write32(rec + TR_SHARES, psp_read32(rec + TR_SHARES) - 1);
    }
    if (object != 0) {
        // The vtable entry at +8 holds a signed 16-bit adjustment of the object pointer, then the
        // function address at +4 of the entry. An adjustment of 0xFFF8, for example, is
        // sign-extended to -8 and calls the function with object - 8.
        const uint32_t slot = psp_read32(object + TO_VTABLE) + 8;
        r[PSP_A0] = object + (uint32_t)(int32_t)(int16_t)psp_read16(slot);
        r[PSP_A1] = 3;
        if (psp_call_ret(psp_read32(slot + 4), 0xAF9C)) return;
        psp_write32(handle + TH_OBJECT, 0);
    }
    // Unlinking comes before freeing here too. Release all also depends on it: its loop ends
    // because each release takes the head off this list.
    if (!tex_list_call(TEX_LIST_HANDLES.remove, reg + REG_HANDLES, handle, 0xAFB8)) return;
    if (!tex_heap_free(handle, 0xAFD4)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000AEE0() { psp_body_0000AEE0(0xAEE0); }
void psp_at_0000AF10() { psp_body_0000AEE0(0xAF10); }
void psp_func_0000AF24() { psp_body_0000AEE0(0xAF24); }
void psp_at_0000AF38() { psp_body_0000AEE0(0xAF38); }
void psp_func_0000AF3C() { psp_body_0000AEE0(0xAF3C); }
void psp_at_0000AF50() { psp_body_0000AEE0(0xAF50); }
void psp_at_0000AF5C() { psp_body_0000AEE0(0xAF5C); }
void psp_at_0000AF6C() { psp_body_0000AEE0(0xAF6C); }
void psp_at_0000AF9C() { psp_body_0000AEE0(0xAF9C); }
void psp_at_0000AFB8() { psp_body_0000AEE0(0xAFB8); }
void psp_at_0000AFD4() { psp_body_0000AEE0(0xAFD4); }

// ---- release all: a0 registry ---------------------------------------------------------------

static void psp_body_0000B018(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Both addresses are accepted because the loop needs nothing but the registry in s0, so
    // arriving after the call is the same as starting the next round.
    if (entry != 0xB018 && entry != 0xB020) psp_unresumable_entry(entry);
    for (;;) {
        // The head is read afresh each round. The release has just freed the previous node, so
        // following that node's link would read freed memory.
        const uint32_t head = psp_read32(r[PSP_S0] + REG_HANDLES + LIST_HEAD);
        if (head == 0) break;
        psp_set_args(r[PSP_S0], head);
        if (psp_call_fn_ret(psp_func_0000AEE0, 0xB020)) return;
        psp_preempt_check();
    }
    psp_func_0000B02C();
}

void psp_func_0000AFF8() {
    const uint32_t reg = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kAllFrame, 1, 0, kAllRa);
    // Must follow the frame entry, which saves the caller's s0 before it is overwritten here.
    psp_cpu.gpr[PSP_S0] = reg;
    psp_body_0000B018(0xB018);
}
void psp_func_0000B018() { psp_body_0000B018(0xB018); }
void psp_at_0000B020() { psp_body_0000B018(0xB020); }

void psp_func_0000B02C() {
    psp_frame_leave(kAllFrame, 1, 0, kAllRa);
    psp_return();
}

// ---- request: a0 registry, a1 name, a2 request parameter, a3 requester's word; v0 = id ----------

static void psp_body_0000B094(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB094) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    // All four arguments are copied first, since the nested calls reload the argument registers.
    const uint32_t reg = r[PSP_A0], name = r[PSP_A1], param = r[PSP_A2], word = r[PSP_A3];
    // Entered before the first allocation, so that handle, object and file record are all
    // allocated between entering and leaving the arena.
    if (!arena_enter(reg, 0xB0F8)) return;
    uint32_t handle, object = 0, id = 0;
    if (!tex_heap_alloc(TH_SIZE, 0xB10C, &handle)) return;
    // A failed allocation does not return early: handle stays 0, the registration block is
    // skipped, the arena is still left, and the caller gets id 0.
    if (handle == 0) {
        tex_refuse(TEX_REFUSE_HANDLE, reg, TH_SIZE);
    } else {
        clear_words(handle, 6);
        if (!tex_heap_alloc(TO_SIZE, 0xB138, &object)) return;
        if (object == 0) {
            // No object to load the texture: the request fails as a whole.
            tex_refuse(TEX_REFUSE_HANDLE, reg, TO_SIZE);
            if (!tex_heap_free(handle, 0xB0A4)) return;
            handle = 0;
        }
    }
    if (handle != 0) {
        r[PSP_A0] = object;
        if (psp_call_fn_ret(psp_func_0000A4E4, 0xB148)) return;
        psp_write32(handle, 0);
        id = psp_read32(reg + REG_LAST_ID) + 1;
        // Id 0 is the failure result, so the counter skips it when it wraps: after 0xFFFFFFFF the
        // next id is 1.
        if (id == 0) id = 1;
        psp_write32(handle + TH_ID, id);
        psp_set_args(name, 0xFFFFFFFFu);
        if (psp_call_ret(sys::NAME_HASH, 0xB184)) return;
        const uint32_t hash = r[PSP_V0];
        // Kept in the handle so that release can find the file record under the same key. Sharing
        // is decided by this hash.
        psp_write32(handle + TH_HASH, hash);
        psp_write32(handle + TH_WORD, word);
        // Set before the handle is appended, because the pending query takes the object from any
        // handle it finds in the list.
        psp_write32(handle + TH_OBJECT, object);
        if (!tex_list_call(TEX_LIST_HANDLES.append, reg + REG_HANDLES, handle, 0xB1A0)) return;
        uint32_t rec;
        if (!tex_list_call(TEX_LIST_RECORDS.find, reg + REG_RECORDS, hash, 0xB1B4, &rec)) return;
        if (rec != 0) {
            // A later request for a known file opens nothing: the object takes over the record's
            // key and is marked as shared. Three requests for one name bring the record to 1, 2
            // and then 3 shares.
            psp_write32(object + TO_STATE, TO_SHARED);
            psp_write32(object + TO_KEY, psp_read32(rec + TR_KEY));
            psp_write32(rec + TR_SHARES, psp_read32(rec + TR_SHARES) + 1);
        } else {
            psp_set_args(object, name, param);
            // Has to run before the record is filled in, because the record takes its key from the
            // object afterwards.
            if (psp_call_fn_ret(psp_func_0000A5C8, 0xB1F0)) return;
            if (!tex_heap_alloc(TR_SIZE, 0xB210, &rec)) return;
            if (rec == 0) {
                // Unshared: the next request of this name opens the file again.
                tex_refuse(TEX_REFUSE_RECORD, hash, TR_SIZE);
            } else {
                clear_words(rec, 9);
                psp_write32(rec + TR_HASH, hash);
                psp_write32(rec + TR_KEY, psp_read32(object + TO_KEY));
                // Counts the handle being registered now, so a release with no further requests
                // finds 1 and drops the record.
                psp_write32(rec + TR_SHARES, 1);
                if (!tex_list_call(TEX_LIST_RECORDS.append, reg + REG_RECORDS, rec, 0xB254)) return;
            }
        }
        psp_write32(handle + TH_REQUESTED, 1);
    }
    if (!arena_leave(reg, 0xB274)) return;
    // Stored only on success, so a failed request uses up no id: with 4 as the last id, a failure
    // returns 0 and the next success still gets 5.
    if (handle != 0) psp_write32(reg + REG_LAST_ID, id);
    r[PSP_V0] = id;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B094() { psp_body_0000B094(0xB094); }
void psp_at_0000B0F8() { psp_body_0000B094(0xB0F8); }
void psp_at_0000B10C() { psp_body_0000B094(0xB10C); }
void psp_at_0000B138() { psp_body_0000B094(0xB138); }
void psp_at_0000B148() { psp_body_0000B094(0xB148); }
void psp_at_0000B184() { psp_body_0000B094(0xB184); }
void psp_at_0000B1A0() { psp_body_0000B094(0xB1A0); }
void psp_at_0000B1B4() { psp_body_0000B094(0xB1B4); }
void psp_at_0000B1F0() { psp_body_0000B094(0xB1F0); }
void psp_at_0000B210() { psp_body_0000B094(0xB210); }
void psp_at_0000B254() { psp_body_0000B094(0xB254); }
void psp_at_0000B274() { psp_body_0000B094(0xB274); }

// ---- pending: a1 handle; v0 = 1 while its object is not ready ------------------------------------
// An object that still waits on a request takes its load step first.

static void psp_body_0000B2A8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB2A8) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    // The handle must not be 0 here; unlike release, this query does not test it.
    const uint32_t object = psp_read32(r[PSP_A1] + TH_OBJECT);
    r[PSP_A0] = object;
    if (psp_call_fn_ret(psp_func_0000AA7C, 0xB2AC)) return;
    if (r[PSP_V0] != 0) {
        r[PSP_A0] = object;
        if (psp_call_fn_ret(psp_func_0000AAB0, 0xB2B0)) return;
    }
    r[PSP_A0] = object;
    // Asked after the load step, so an object that becomes ready in that step is reported as not
    // pending in the same call.
    if (psp_call_fn_ret(psp_func_0000AAA0, 0xB2B8)) return;
    r[PSP_V0] = r[PSP_V0] == 0 ? 1 : 0;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B2A8() { psp_body_0000B2A8(0xB2A8); }
void psp_at_0000B2B8() { psp_body_0000B2A8(0xB2B8); }

// ---- any pending: a0 registry; v0 = 1 at the first handle not ready -----------------------------

static void psp_body_0000B2F0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB2F0) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t reg = r[PSP_A0];
    uint32_t pending = 0;
    // The first word of a handle links to the next one. An empty list skips the loop and returns
    // 0.
    for (uint32_t h = psp_read32(reg + REG_HANDLES + LIST_HEAD); h != 0; h = psp_read32(h)) {
        psp_set_args(reg, h);
        if (psp_call_fn_ret(psp_func_0000B2A8, 0xB318)) return;
        if (r[PSP_V0] != 0) {
            pending = 1;
            // Stopping here means handles further down the list get no load step in this call.
            // With A ready, B waiting and C behind it, C is not reached until B is ready.
            break;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = pending;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B2F0() { psp_body_0000B2F0(0xB2F0); }
void psp_func_0000B310() { psp_body_0000B2F0(0xB310); }
void psp_at_0000B318() { psp_body_0000B2F0(0xB318); }
void psp_at_0000B32C() { psp_body_0000B2F0(0xB32C); }
void psp_at_0000B344() { psp_body_0000B2F0(0xB344); }

// ---- release by id and lookup: a0 registry, a1 id ---------------------------------------------

static void psp_body_0000B35C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB35C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t reg = r[PSP_A0];
    uint32_t handle;
    if (!tex_list_call(TEX_LIST_HANDLES.find, reg + REG_HANDLES, r[PSP_A1], 0xB36C, &handle)) return;
    // An unknown id gives handle 0, which is passed on as it is: the release counts a refusal and
    // leaves both lists unchanged.
    psp_set_args(reg, handle);
    if (psp_call_fn_ret(psp_func_0000AEE0, 0xB378)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B35C() { psp_body_0000B35C(0xB35C); }
void psp_at_0000B36C() { psp_body_0000B35C(0xB36C); }
void psp_at_0000B378() { psp_body_0000B35C(0xB378); }

static void psp_body_0000B384(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB384) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    uint32_t handle;
    if (!tex_list_call(TEX_LIST_HANDLES.find, r[PSP_A0] + REG_HANDLES, r[PSP_A1], 0xB394, &handle)) return;
    // Returns 0 for an unknown id. The share count is not raised, so the pointer is good only
    // until the handle is released.
    r[PSP_V0] = handle != 0 ? psp_read32(handle + TH_OBJECT) : 0;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B384() { psp_body_0000B384(0xB384); }
void psp_at_0000B394() { psp_body_0000B384(0xB394); }
void psp_at_0000B3B0() { psp_body_0000B384(0xB3B0); }
