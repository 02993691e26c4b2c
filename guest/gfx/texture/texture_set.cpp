// Texture sets: a texture table of indexed texture files, each entry
// holding a registry handle and its texture object, and the elements that
// the command stream places; the set is loaded through one file request,
// reports its readiness and draws its elements in list order.
//
// The draw keeps the set in s0 and the element in hand in s1 across a
// 16-byte frame (s0 at +0, s1 at +4, ra at +8) that its epilogue 0xB7E4
// pops; the parse keeps its 256-byte name buffer at sp+0 of a 272-byte
// frame (ra at +256). Clear, the destructor, the load request and the
// parse keep their values in host locals; their return points and loop
// pieces cannot be resumed.
#include "guest/gfx/texture/texture.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"

namespace {

constexpr uint32_t kDrawFrame = 16, kDrawRa = 8;
constexpr uint32_t kNameFrame = 272, kNameRa = 256, kNameSize = 256;

// The set's file-name format: prefix word, then the name.
bool format_name(uint32_t buf, uint32_t prefix, uint32_t name, uint32_t ret) {
    psp_set_args(buf, kNameSize, TS_NAME_FORMAT, prefix);
    psp_cpu.gpr[PSP_T0] = name;
    return !psp_call_ret(crt::SNPRINTF, ret);
}

// Empties a list from its tail, freeing every node.
bool empty_list(uint32_t list, uint32_t remove, uint32_t remove_ret, uint32_t free_ret) {
    for (;;) {
        const uint32_t tail = psp_read32(list + LIST_TAIL);
        if (tail == 0) return true;
        if (!tex_list_call(remove, list, tail, remove_ret)) return false;
        if (!tex_heap_free(tail, free_ret)) return false;
        psp_preempt_check();
    }
}

} // namespace

// ---- constructor, clear, deleting destructor ---------------------------------------------

void psp_func_0000B544() {
    const uint32_t set = psp_cpu.gpr[PSP_A0];
    psp_write32(set + TS_VTABLE, TS_CLASS);
    for (uint32_t off = 0; off < 48; off += 4) psp_write32(set + off, 0);
    psp_write32(set + TS_COMMANDS, 0);
    psp_write32(set + TS_STATE, 5);
    psp_cpu.gpr[PSP_V0] = set;
    psp_return();
}

static void psp_body_0000B594(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB594) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t set = r[PSP_A0];
    if (!empty_list(set + TS_RETIRED, TEX_LIST_ELEMENTS.remove, 0xB5D0, 0xB5DC)) return;
    if (!empty_list(set + TS_ELEMENTS, TEX_LIST_ELEMENTS.remove, 0xB608, 0xB614)) return;
    const uint32_t commands = psp_read32(set + TS_COMMANDS);
    if (commands != 0) {
        if (!tex_heap_free(commands, 0xB638)) return;
        psp_write32(set + TS_COMMANDS, 0);
    }
    for (;;) {
        const uint32_t tail = psp_read32(set + TS_TABLE + LIST_TAIL);
        if (tail == 0) break;
        psp_set_args(TEX_REGISTRY, psp_read32(tail + TE_HANDLE));
        if (psp_call_fn_ret(psp_func_0000B35C, 0xB664)) return;
        if (!tex_list_call(TEX_LIST_ENTRIES.remove, set + TS_TABLE, tail, 0xB670)) return;
        if (!tex_heap_free(tail, 0xB67C)) return;
        psp_preempt_check();
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B594() { psp_body_0000B594(0xB594); }
void psp_func_0000B5C8() { psp_body_0000B594(0xB5C8); }
void psp_at_0000B5D0() { psp_body_0000B594(0xB5D0); }
void psp_at_0000B5DC() { psp_body_0000B594(0xB5DC); }
void psp_at_0000B5E8() { psp_body_0000B594(0xB5E8); }
void psp_func_0000B600() { psp_body_0000B594(0xB600); }
void psp_at_0000B608() { psp_body_0000B594(0xB608); }
void psp_at_0000B614() { psp_body_0000B594(0xB614); }
void psp_at_0000B620() { psp_body_0000B594(0xB620); }
void psp_at_0000B638() { psp_body_0000B594(0xB638); }
void psp_at_0000B63C() { psp_body_0000B594(0xB63C); }
void psp_func_0000B65C() { psp_body_0000B594(0xB65C); }
void psp_at_0000B664() { psp_body_0000B594(0xB664); }
void psp_at_0000B670() { psp_body_0000B594(0xB670); }
void psp_at_0000B67C() { psp_body_0000B594(0xB67C); }
void psp_at_0000B688() { psp_body_0000B594(0xB688); }

static void psp_body_0000B6A4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB6A4) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t set = r[PSP_A0], flags = r[PSP_A1];
    if (set == 0) {
        psp_return();
        return;
    }
    psp_write32(set + TS_VTABLE, TS_CLASS);
    r[PSP_A0] = set;
    if (psp_call_fn_ret(psp_func_0000B594, 0xB6D4)) return;
    if ((flags & 1) && !tex_heap_free(set, 0xB6EC)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B6A4() { psp_body_0000B6A4(0xB6A4); }
void psp_at_0000B6D4() { psp_body_0000B6A4(0xB6D4); }
void psp_at_0000B6EC() { psp_body_0000B6A4(0xB6EC); }

// ---- load request: a0 set, a1 name, a2 request parameter, a3 prefix word; v0 = 1 ---------------

static void psp_body_0000B700(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB700) psp_unresumable_entry(entry);
    const uint32_t set = r[PSP_A0], name = r[PSP_A1], param = r[PSP_A2], prefix = r[PSP_A3];
    psp_frame_enter(kNameFrame, 0, 0, kNameRa);
    const uint32_t buf = r[PSP_SP];
    if (!format_name(buf, prefix, name, 0xB738)) return;
    psp_set_args(files_manager::globals::FILE_MANAGER, buf, param, 0xFFFF);
    r[PSP_T0] = 0;
    if (psp_call_ret(files_manager::OPEN_MEMBER, 0xB754)) return;
    psp_write32(set + TS_KEY, r[PSP_V0]);
    psp_write32(set + TS_PREFIX, prefix);
    psp_write32(set + TS_PARAM, param);
    psp_write32(set + TS_STATE, 0);
    psp_write32(set + TS_RUNNING, 0);
    psp_write32(set + TS_LOOP, 0);
    r[PSP_V0] = 1;
    psp_frame_leave(kNameFrame, 0, 0, kNameRa);
    psp_return();
}

void psp_func_0000B700() { psp_body_0000B700(0xB700); }
void psp_at_0000B738() { psp_body_0000B700(0xB738); }
void psp_at_0000B754() { psp_body_0000B700(0xB754); }

// ---- readiness: v0 = 0 only once loaded ------------------------------------------------------

void psp_func_0000B788() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + TS_STATE) != TS_LOADED ? 1 : 0;
    psp_return();
}

// ---- draw: a0 set -------------------------------------------------------------------------------

static void psp_body_0000B7C8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xB7D8:
        r[PSP_S1] = psp_read32(r[PSP_S1]);
        [[fallthrough]];
    case 0xB7C8:
        while (r[PSP_S1] != 0) {
            psp_set_args(r[PSP_S0] + TS_TABLE, psp_read16(r[PSP_S1] + EL_INDEX));
            if (psp_call_ret(TEX_LIST_ENTRIES.find, 0xB7D0)) return;
            [[fallthrough]];
    case 0xB7D0:
            if (r[PSP_V0] == 0) {
                tex_refuse(TEX_REFUSE_ENTRY, r[PSP_S0], psp_read16(r[PSP_S1] + EL_INDEX));
            } else {
                r[PSP_A0] = psp_read32(r[PSP_V0] + TE_OBJECT);
                if (psp_call_fn_ret(psp_func_0000ABC8, 0xB7D8)) return;
            }
            r[PSP_S1] = psp_read32(r[PSP_S1]);
            psp_preempt_check();
        }
        psp_func_0000B7E4();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0000B798() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t set = r[PSP_A0];
    if (psp_read32(set + TS_STATE) != TS_LOADED) {
        psp_return();
        return;
    }
    psp_frame_enter(kDrawFrame, 2, 0, kDrawRa);
    r[PSP_S0] = set;
    r[PSP_S1] = psp_read32(set + TS_ELEMENTS + LIST_HEAD);
    psp_body_0000B7C8(0xB7C8);
}
void psp_func_0000B7C8() { psp_body_0000B7C8(0xB7C8); }
void psp_at_0000B7D0() { psp_body_0000B7C8(0xB7D0); }
void psp_at_0000B7D8() { psp_body_0000B7C8(0xB7D8); }

void psp_func_0000B7E4() {
    psp_frame_leave(kDrawFrame, 2, 0, kDrawRa);
    psp_return();
}

// ---- texture-table parse: a0 set, a1 table, a2 request parameter, a3 prefix; v0 = 1 or 0 ----------

static void psp_body_0000B7F8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0xB938) {
        r[PSP_V0] = 1;
        psp_frame_leave(kNameFrame, 0, 0, kNameRa);
        psp_return();
        return;
    }
    if (entry != 0xB7F8) psp_unresumable_entry(entry);
    const uint32_t set = r[PSP_A0], param = r[PSP_A2], prefix = r[PSP_A3];
    uint32_t p = r[PSP_A1];
    psp_frame_enter(kNameFrame, 0, 0, kNameRa);
    const uint32_t buf = r[PSP_SP];
    uint32_t result = 1;
    for (uint32_t i = 0; i < psp_read16(set + TS_COUNT); ++i) {
        const uint32_t index = psp_read16(p);
        const uint32_t name = p + 2;
        uint32_t n = name;
        while (psp_read8(n) != 0) {
            ++n;
            psp_preempt_check();
        }
        p = n + 1;
        uint32_t e;
        if (!tex_heap_alloc(TE_SIZE, 0xB884, &e)) return;
        if (e == 0) {
            // The parse fails as it does for a texture without a handle.
            tex_refuse(TEX_REFUSE_ENTRY, set, index);
            result = 0;
            break;
        }
        for (uint32_t w = 0; w < 4; ++w) psp_write32(e + 4 * w, 0);
        psp_write16(e + TE_INDEX, index);
        if (!tex_list_call(TEX_LIST_ENTRIES.append, set + TS_TABLE, e, 0xB8B0)) return;
        if (!format_name(buf, prefix, name, 0xB8F0)) return;
        psp_set_args(TEX_REGISTRY, buf, param, 0);
        if (psp_call_fn_ret(psp_func_0000B094, 0xB90C)) return;
        const uint32_t id = r[PSP_V0];
        psp_write32(e + TE_HANDLE, id);
        if (id == 0) {
            result = 0;
            break;
        }
        psp_set_args(TEX_REGISTRY, id);
        if (psp_call_fn_ret(psp_func_0000B384, 0xB96C)) return;
        psp_write32(e + TE_OBJECT, r[PSP_V0]);
        psp_preempt_check();
    }
    r[PSP_V0] = result;
    psp_frame_leave(kNameFrame, 0, 0, kNameRa);
    psp_return();
}

void psp_func_0000B7F8() { psp_body_0000B7F8(0xB7F8); }
void psp_func_0000B864() { psp_body_0000B7F8(0xB864); }
void psp_at_0000B884() { psp_body_0000B7F8(0xB884); }
void psp_at_0000B8B0() { psp_body_0000B7F8(0xB8B0); }
void psp_at_0000B8F0() { psp_body_0000B7F8(0xB8F0); }
void psp_at_0000B90C() { psp_body_0000B7F8(0xB90C); }
void psp_at_0000B938() { psp_body_0000B7F8(0xB938); }
void psp_at_0000B96C() { psp_body_0000B7F8(0xB96C); }
