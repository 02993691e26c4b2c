// The link object: its static initialisation, construction and destruction
// with its two sub-objects, the one-time init with the firmware network
// modules, the job post, the recorder of the ad-hoc control events, and the
// network start-up with its staged release.
#include "guest/multiplayer/adhoc/adhoc.h"

namespace {

constexpr uint32_t kNetModule = 0x100, kAdhocModule = 0x101;
constexpr uint32_t kControlHandler = 0x00018E1C;
constexpr uint32_t kSubDestroyFlags = 2;

uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }

// A sub-object's destructor: the virtual table again, and the memory only
// with bit 0 of the flags.
void sub_destroy(uint32_t fn, uint32_t vtable_at, uint32_t vtable) {
    const uint32_t ra = arg(PSP_RA), self = arg(PSP_A0), flags = arg(PSP_A1);
    if (self == 0) {
        psp_return();
        return;
    }
    psp_write32(self + vtable_at, vtable);
    if (flags & 1) {
        ah_args(AH_HEAP, self);
        if (ah_call(AH_FREE, fn + 4)) return;
    }
    psp_return_to(ra);
}

// The staged release of the network layers for one level.
bool release(uint32_t link, int32_t level, uint32_t fn) {
    if (level == 0 || level >= 3) {
        const int32_t handler = ah_s32(link + AL_HANDLER_ID);
        if (handler >= 0) {
            ah_args((uint32_t)handler);
            if (ah_fn(psp_import_sceNet_6402490B, fn + 4)) return true;
            psp_write32(link + AL_HANDLER_ID, (uint32_t)-1);
        }
        if (ah_fn(psp_import_sceNet_9D689E13, fn + 8)) return true;
    }
    if (level == 0 || level >= 2) {
        if (ah_fn(psp_import_sceNet_A62C6F57, fn + 12)) return true;
    }
    if (level >= 0) {
        if (ah_fn(psp_import_sceNet_281928A9, fn + 16)) return true;
    }
    return false;
}

} // namespace

// ---- static object, construction, destruction ---------------------------------

void psp_func_00019D30() {
    const uint32_t ra = arg(PSP_RA);
    ah_args(ADHOC_LINK);
    if (ah_fn(psp_func_00018E48, 0x00019D30 + 4)) return;
    ah_args(AH_LINK_DTOR_RECORD);
    if (ah_call(AH_REGISTER_DTOR, 0x00019D30 + 8)) return;
    psp_return_to(ra);
}

void psp_func_00018E48() {
    constexpr uint32_t fn = 0x00018E48;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    psp_write32(link + AL_VTABLE, AH_LINK_VTABLE);
    ah_args(link + AL_EVENT_BITS);
    if (ah_call(AH_STORE_ZERO, fn + 4)) return;
    ah_args(link + AL_DIALOG);
    if (ah_fn(psp_func_0001AB2C, fn + 8)) return;
    ah_args(link + AL_MATCHING);
    if (ah_fn(psp_func_000187C4, fn + 12)) return;
    psp_cpu.gpr[PSP_V0] = link;
    psp_return_to(ra);
}

void psp_func_00018E90() {
    constexpr uint32_t fn = 0x00018E90;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0), flags = arg(PSP_A1);
    if (link == 0) {
        psp_return();
        return;
    }
    psp_write32(link + AL_VTABLE, AH_LINK_VTABLE);
    ah_args(link + AL_MATCHING, kSubDestroyFlags);
    if (ah_fn(psp_func_000187D8, fn + 4)) return;
    ah_args(link + AL_DIALOG, kSubDestroyFlags);
    if (ah_fn(psp_func_0001AB40, fn + 8)) return;
    if (flags & 1) {
        ah_args(AH_HEAP, link);
        if (ah_call(AH_FREE, fn + 12)) return;
    }
    psp_return_to(ra);
}

void psp_func_000187C4() {
    const uint32_t self = arg(PSP_A0);
    psp_write32(self + MC_VTABLE, AH_MATCHING_VTABLE);
    psp_cpu.gpr[PSP_V0] = self;
    psp_return();
}

void psp_func_000187D8() { sub_destroy(0x000187D8, MC_VTABLE, AH_MATCHING_VTABLE); }

void psp_func_0001AB2C() {
    const uint32_t self = arg(PSP_A0);
    psp_write32(self + ND_VTABLE, AH_DIALOG_VTABLE);
    psp_cpu.gpr[PSP_V0] = self;
    psp_return();
}

void psp_func_0001AB40() { sub_destroy(0x0001AB40, ND_VTABLE, AH_DIALOG_VTABLE); }

// ---- init and the network modules -----------------------------------------------

void psp_func_00018FA4() {
    constexpr uint32_t fn = 0x00018FA4;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    ah_args(link);
    if (ah_fn(psp_func_00018F20, fn + 4)) return;
    psp_write32(link + AL_ADHOC_ID, 0);
    if (ah_memcpy(link + AL_ADHOC_ID + 4, AH_PRODUCT_CODE, 9, fn + 8)) return;
    psp_write32(link + AL_PDP_SOCKET, 0);
    psp_write32(link + AL_HANDLER_ID, (uint32_t)-1);
    psp_return_to(ra);
}

void psp_func_00018F20() {
    constexpr uint32_t fn = 0x00018F20;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    uint32_t site = 1;
    for (uint32_t module : {kNetModule, kAdhocModule}) {
        ah_args(module);
        if (ah_fn(psp_import_sceUtilityLoadModule, fn + 4 * site++)) return;
        const uint32_t r = psp_v0();
        if ((int32_t)r < 0) {
            ah_args(link);
            if (ah_fn(psp_func_00018EFC, fn + 4 * site)) return;
            psp_cpu.gpr[PSP_V0] = r;
            psp_return_to(ra);
            return;
        }
        ++site;
    }
    psp_return_to(ra);
}

void psp_func_00018EFC() {
    constexpr uint32_t fn = 0x00018EFC;
    const uint32_t ra = arg(PSP_RA);
    ah_args(kAdhocModule);
    if (ah_fn(psp_import_sceUtilityUnloadModule, fn + 4)) return;
    ah_args(kNetModule);
    if (ah_fn(psp_import_sceUtilityUnloadModule, fn + 8)) return;
    psp_return_to(ra);
}

void psp_func_00019008() {
    psp_write32(arg(PSP_A0) + AL_JOB, arg(PSP_A1));
    psp_return();
}

// ---- ad-hoc control events ---------------------------------------------------------

void psp_func_00018E1C() {
    const uint32_t ra = arg(PSP_RA);
    ah_args(ADHOC_LINK, arg(PSP_A0), arg(PSP_A1), arg(PSP_A2));
    if (ah_fn(psp_func_00018DA8, 0x00018E1C + 4)) return;
    psp_return_to(ra);
}

void psp_func_00018DA8() {
    const uint32_t link = arg(PSP_A0), event = arg(PSP_A1), error = arg(PSP_A2);
    if (event <= 3) {
        const uint32_t bits = psp_read32(link + AL_EVENT_BITS);
        psp_write32(link + AL_ERROR, event == 0 ? error : 0);
        psp_write32(link + AL_EVENT_BITS, bits | (1u << event));
    }
    psp_return();
}

// ---- network start-up and shutdown --------------------------------------------------

void psp_func_00019DB4() {
    const uint32_t ra = arg(PSP_RA);
    ah_args(ADHOC_LINK);
    if (ah_fn(psp_func_00019794, 0x00019DB4 + 4)) return;
    psp_return_to(ra);
}

void psp_func_00019E4C() {
    const uint32_t ra = arg(PSP_RA);
    ah_args(ADHOC_LINK, 0);
    if (ah_fn(psp_func_00019700, 0x00019E4C + 4)) return;
    psp_return_to(ra);
}

void psp_func_00019794() {
    constexpr uint32_t fn = 0x00019794;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    uint32_t* r = psp_cpu.gpr;
    const auto fail = [&](int32_t level, uint32_t site) {
        if (level != -1) {
            ah_args(link, (uint32_t)level);
            if (ah_fn(psp_func_00019700, fn + 4 * site)) return;
        }
        r[PSP_V0] = (uint32_t)-1;
        psp_return_to(ra);
    };
    if (ah_memset(link, 0, AL_SESSION_FIELDS, fn + 4)) return;
    psp_write16(link + AL_MEMBER_LIMIT, 4);
    psp_write32(link + AL_MATCHING_ID, (uint32_t)-1);
    if (ah_s32(link + AL_HANDLER_ID) >= 0) return fail(0, 2);
    ah_args(0x20000, 40, 0, 40, 0);
    if (ah_fn(psp_import_sceNet_39AF39A6, fn + 12)) return;
    if ((int32_t)psp_v0() < 0) return fail(-1, 0);
    if (ah_fn(psp_import_sceNet_E1D621D7, fn + 16)) return;
    if ((int32_t)psp_v0() < 0) return fail(1, 5);
    ah_args(0x2000, 48, link + AL_ADHOC_ID);
    if (ah_fn(psp_import_sceNet_E26F226E, fn + 24)) return;
    if ((int32_t)psp_v0() < 0) return fail(2, 7);
    ah_args(link);
    if (ah_fn(psp_func_00019788, fn + 32)) return;
    ah_args(kControlHandler, 0);
    if (ah_fn(psp_import_sceNet_20B317A0, fn + 36)) return;
    const uint32_t id = psp_v0();
    if ((int32_t)id < 0) return fail(3, 10);
    psp_write32(link + AL_HANDLER_ID, id);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_00019700() {
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    if (release(link, (int32_t)arg(PSP_A1), 0x00019700)) return;
    psp_return_to(ra);
}

void psp_func_00019788() {
    const uint32_t link = arg(PSP_A0);
    psp_write32(link + AL_EVENT_BITS, 0);
    psp_write32(link + AL_ERROR, 0);
    psp_return();
}
