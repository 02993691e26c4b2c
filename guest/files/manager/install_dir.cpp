// The install directory: its two name parts and the list of the name hashes
// of the files it holds, rebuilt in one go from an install table (20-byte
// items whose first word names a file; a null name ends the table).
#include "guest/files/manager/manager.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {


constexpr uint32_t kGameNameSize = 13;
constexpr uint32_t kSaveNameSize = 20;
constexpr uint32_t kItemSize = 20;

uint32_t* const r = psp_cpu.gpr;

// A name cut to its field and always terminated (call site ret); false
// when an unwind cut it short.
bool copy_name(uint32_t field, uint32_t name, uint32_t size, uint32_t ret) {
    r[PSP_A0] = field;
    r[PSP_A1] = name;
    r[PSP_A2] = size;
    psp_call_addr_at(crt::STRNCPY, ret);
    if (psp_cpu.unwind) return false;
    psp_write8(field + size - 1, 0);
    return true;
}

} // namespace

// a0 the file manager, a1 game name, a2 save name, a3 install table.
// Frame 32: s0-s2 at sp+0..8, ra at sp+28. s0 the file manager, s1 the
// table item, s2 the entry in hand. 0x1205C (free the old entries, s1 the
// table) and 0x12090 (build from item s1) run on that frame.
static void psp_body_00011FE0(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& item = r[PSP_S1];
    uint32_t& e = r[PSP_S2];
    switch (entry) {
    case 0x00011FE0: {
        psp_frame_enter_top(32, 3);
        fm = r[PSP_A0];
        item = r[PSP_A3];
        const uint32_t game = r[PSP_A1], save = r[PSP_A2];
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A1] = psp_read16(fm + MGR_ARENA_ID);
        psp_call_addr_at(sys::HEAP_ENTER_ARENA, 0x11FE4);
        if (psp_cpu.unwind) return;
        if (!copy_name(fm + MGR_INSTALL_GAME_NAME, game, kGameNameSize, 0x11FE8)) return;
        if (!copy_name(fm + MGR_INSTALL_SAVE_NAME, save, kSaveNameSize, 0x11FEC)) return;
    }
        [[fallthrough]];
    case 0x0001205C:
        e = psp_read32(fm + MGR_INSTALL_ENTRIES + LIST_HEAD);
        while (e != 0) {
            const uint32_t next = psp_read32(e + INSTALL_NEXT);
            r[PSP_A0] = fm + MGR_INSTALL_ENTRIES;
            r[PSP_A1] = e;
            psp_call_addr_at(inlined::FILE_NAME_REMOVE, 0x12060);
            if (psp_cpu.unwind) return;
            fm_free(e, 0x12064);
            if (psp_cpu.unwind) return;
            e = next;
            psp_preempt_check();
        }
        [[fallthrough]];
    case 0x00012090:
        while (psp_read32(item) != 0) {
            r[PSP_A0] = sys::globals::HEAP;
            r[PSP_A1] = INSTALL_RECORD_SIZE;
            r[PSP_A2] = 0;
            psp_call_addr_at(sys::HEAP_ALLOC, 0x12094);
            if (psp_cpu.unwind) return;
            e = r[PSP_V0];
            if (e == 0) {
                fm_refuse(FM_REFUSE_NO_ENTRY, psp_read32(item), 0);
            } else {
                for (uint32_t i = 0; i < INSTALL_RECORD_SIZE; i += 4) {
                    psp_write32(e + i, 0);
                    psp_preempt_check();
                }
                r[PSP_A0] = psp_read32(item);
                r[PSP_A1] = 0xFFFFFFFFu;
                psp_call_addr_at(sys::NAME_HASH, 0x12098);
                if (psp_cpu.unwind) return;
                psp_write32(e + INSTALL_NAME_HASH, r[PSP_V0]);
                r[PSP_A0] = fm + MGR_INSTALL_ENTRIES;
                r[PSP_A1] = e;
                psp_call_addr_at(inlined::FILE_NAME_APPEND, 0x1209C);
                if (psp_cpu.unwind) return;
            }
            item += kItemSize;
            psp_preempt_check();
        }
        r[PSP_A0] = sys::globals::HEAP;
        psp_call_addr_at(sys::HEAP_LEAVE_ARENA, 0x120A0);
        if (psp_cpu.unwind) return;
        psp_frame_leave_top(32, 3);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00011FE0() { psp_body_00011FE0(0x00011FE0); }
void psp_func_0001205C() { psp_body_00011FE0(0x0001205C); }
void psp_func_00012090() { psp_body_00011FE0(0x00012090); }
