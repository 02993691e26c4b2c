// The game object's static initialiser and the global operator new and
// delete, which take their memory from the game heap: new allocates in the
// heap's current arena, delete frees in whichever arena holds the block.
#include "guest/shell/shell.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kGameAppCtor = 0x1AE34;
constexpr uint32_t kGameAppDtorRecord = 0xF3500;

} // namespace

// Static initialiser: constructs the GameApp and has its destructor run at
// exit.
void psp_body_0001D374(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001D374:
        psp_frame_enter_packed(16, 0);
        r[PSP_A0] = GAME_APP;
        psp_call_addr_at(kGameAppCtor, 0x0001D388);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001D388:
        r[PSP_A0] = kGameAppDtorRecord;
        psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0x0001D394);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001D394:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

// operator new: a0 = size; v0 = the block, 0 when the current arena has no
// room. Nothing is thrown or retried.
void psp_body_0001DC30(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001DC30:
        psp_frame_enter_packed(16, 0);
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A2] = 0; // default alignment
        psp_call_addr_at(sys::HEAP_ALLOC, 0x0001DC4C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001DC4C:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

// operator delete: a0 = block or 0; the heap ignores 0.
void psp_body_0001DC58(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001DC58:
        psp_frame_enter_packed(16, 0);
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = sys::globals::HEAP;
        psp_call_addr_at(sys::HEAP_DELETE, 0x0001DC70);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001DC70:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

void psp_func_0001D374() { psp_body_0001D374(0x0001D374); }
void psp_at_0001D388() { psp_body_0001D374(0x0001D388); }
void psp_at_0001D394() { psp_body_0001D374(0x0001D394); }
void psp_func_0001DC30() { psp_body_0001DC30(0x0001DC30); }
void psp_at_0001DC4C() { psp_body_0001DC30(0x0001DC4C); }
void psp_func_0001DC58() { psp_body_0001DC58(0x0001DC58); }
void psp_at_0001DC70() { psp_body_0001DC58(0x0001DC70); }
