// The link object: its static initialisation, construction and destruction
// with its two sub-objects, the one-time init with the firmware network
// modules, the job post, the recorder of the ad-hoc control events, and the
// network start-up with its staged release.
#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kNetModule = 0x100, kAdhocModule = 0x101;
// The guest address of psp_func_00018E1C below, which start-up registers as the handler of the
// control events.
constexpr uint32_t kControlHandler = 0x00018E1C;
// Bit 0 is clear because the sub-objects lie inside the link, and their memory must not be handed
// to the heap on its own.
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
        if (psp_call_ret(sys::HEAP_DELETE, fn + 4, {sys::globals::HEAP, self, 0, 0, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

// The staged release of the network layers for one level.
bool release(uint32_t link, int32_t level, uint32_t fn) {
    // Undoes the stages from the newest to the oldest. Level 0 or 3 and above runs all of them, 2
    // skips the handler and the call after it, 1 makes only the last call, and a negative level
    // does nothing.
    if (level == 0 || level >= 3) {
        const int32_t handler = ah_s32(link + AL_HANDLER_ID);
        if (handler >= 0) {
            psp_set_arg_list({(uint32_t)handler, 0, 0, 0, 0, 0, 0, 0});
            if (psp_call_fn_ret(psp_import_sceNet_6402490B, fn + 4)) return true;
            // Marks the handler as gone, so a second release does not try to remove it again.
            psp_write32(link + AL_HANDLER_ID, (uint32_t)-1);
        }
        if (psp_call_fn_ret(psp_import_sceNet_9D689E13, fn + 8)) return true;
    }
    if (level == 0 || level >= 2) {
        if (psp_call_fn_ret(psp_import_sceNet_A62C6F57, fn + 12)) return true;
    }
    if (level >= 0) {
        if (psp_call_fn_ret(psp_import_sceNet_281928A9, fn + 16)) return true;
    }
    return false;
}

} // namespace

// ---- static object, construction, destruction ---------------------------------

void psp_func_00019D30() {
    const uint32_t ra = arg(PSP_RA);
    if (psp_call_fn_ret(psp_func_00018E48, 0x00019D30 + 4, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_ret(crt::REGISTER_STATIC_DTOR, 0x00019D30 + 8, {AH_LINK_DTOR_RECORD, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_00018E48() {
    constexpr uint32_t fn = 0x00018E48;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    psp_write32(link + AL_VTABLE, AH_LINK_VTABLE);
    if (psp_call_ret(inlined::STORE_ZERO_WORD, fn + 4, {link + AL_EVENT_BITS, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_func_0001AB2C, fn + 8, {link + AL_DIALOG, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_func_000187C4, fn + 12, {link + AL_MATCHING, 0, 0, 0, 0, 0, 0, 0})) return;
    // Set after the calls, because each of them leaves its own result in v0.
    psp_cpu.gpr[PSP_V0] = link;
    psp_return_to(ra);
}

// Tears down in the reverse order of construction. The link's memory is freed last, since both
// sub-objects lie in it and are still written to by their destructors.
void psp_func_00018E90() {
    constexpr uint32_t fn = 0x00018E90;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0), flags = arg(PSP_A1);
    if (link == 0) {
        psp_return();
        return;
    }
    psp_write32(link + AL_VTABLE, AH_LINK_VTABLE);
    if (psp_call_fn_ret(psp_func_000187D8, fn + 4, {link + AL_MATCHING, kSubDestroyFlags, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_func_0001AB40, fn + 8, {link + AL_DIALOG, kSubDestroyFlags, 0, 0, 0, 0, 0, 0})) return;
    if (flags & 1) {
        if (psp_call_ret(sys::HEAP_DELETE, fn + 12, {sys::globals::HEAP, link, 0, 0, 0, 0, 0, 0})) return;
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
    if (psp_call_fn_ret(psp_func_00018F20, fn + 4, {link, 0, 0, 0, 0, 0, 0, 0})) return;
    // The id is a zero word followed by nine bytes of product code. It is built once here and
    // handed to the firmware at each network start-up.
    psp_write32(link + AL_ADHOC_ID, 0);
    if (psp_call_fn_ret(psp_import_000E4840, fn + 8,
                        {link + AL_ADHOC_ID + 4, AH_PRODUCT_CODE, 9, 0, 0, 0, 0, 0}))
        return;
    psp_write32(link + AL_PDP_SOCKET, 0);
    // A negative id means that no handler is registered. Start-up refuses to run while the id is 0
    // or above, so this has to be set before the first start.
    psp_write32(link + AL_HANDLER_ID, (uint32_t)-1);
    psp_return_to(ra);
}

void psp_func_00018F20() {
    constexpr uint32_t fn = 0x00018F20;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    uint32_t site = 1;
    // The net module is loaded before the ad-hoc one. The site counter gives each call its own
    // return address: loads use fn + 4 and fn + 12, and the unloads after a failure fn + 8 and fn
    // + 16.
    for (uint32_t module : {kNetModule, kAdhocModule}) {
        if (psp_call_fn_ret(psp_import_sceUtilityLoadModule, fn + 4 * site++, {module, 0, 0, 0, 0, 0, 0, 0})) return;
        // The error is kept in a local because unloading overwrites v0. After a failure both
        // modules are unloaded, whichever load failed.
        const uint32_t r = psp_v0();
        if ((int32_t)r < 0) {
            if (psp_call_fn_ret(psp_func_00018EFC, fn + 4 * site, {link, 0, 0, 0, 0, 0, 0, 0})) return;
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
    if (psp_call_fn_ret(psp_import_sceUtilityUnloadModule, fn + 4, {kAdhocModule, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_import_sceUtilityUnloadModule, fn + 8, {kNetModule, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// There is one word and no queue, so a second post replaces a job that has not been acted on yet.
void psp_func_00019008() {
    psp_write32(arg(PSP_A0) + AL_JOB, arg(PSP_A1));
    psp_return();
}

// ---- ad-hoc control events ---------------------------------------------------------

void psp_func_00018E1C() {
    const uint32_t ra = arg(PSP_RA);
    // Moves the firmware's three arguments up by one place to put the link in front.
    psp_set_arg_list({ADHOC_LINK, arg(PSP_A0), arg(PSP_A1), arg(PSP_A2), 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_func_00018DA8, 0x00018E1C + 4)) return;
    psp_return_to(ra);
}

void psp_func_00018DA8() {
    const uint32_t link = arg(PSP_A0), event = arg(PSP_A1), error = arg(PSP_A2);
    // Events 0 to 3 set bits 1, 2, 4 and 8, which add up until 00019788 clears them; higher events
    // are ignored. The error is kept for event 0 only, and a later event of another kind clears it
    // while bit 0 stays set.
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
    if (psp_call_fn_ret(psp_func_00019794, 0x00019DB4 + 4, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// The zero in a1 is the release level, so this wrapper takes down all stages.
void psp_func_00019E4C() {
    const uint32_t ra = arg(PSP_RA);
    if (psp_call_fn_ret(psp_func_00019700, 0x00019E4C + 4, {ADHOC_LINK, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_00019794() {
    constexpr uint32_t fn = 0x00019794;
    const uint32_t ra = arg(PSP_RA), link = arg(PSP_A0);
    uint32_t* r = psp_cpu.gpr;
    // The level says how far start-up got: 1 undoes the first stage, 2 the first two, and -1
    // undoes nothing because nothing is up yet. The caller gets -1 whatever the firmware's code
    // was.
    const auto fail = [&](int32_t level, uint32_t site) {
        if (level != -1) {
            if (psp_call_fn_ret(psp_func_00019700, fn + 4 * site, {link, (uint32_t)level, 0, 0, 0, 0, 0, 0})) return;
        }
        r[PSP_V0] = (uint32_t)-1;
        psp_return_to(ra);
    };
    // The cleared stretch must end before the handler id and the ad-hoc id, since both are read
    // below with the values set earlier.
    if (psp_call_fn_ret(psp_import_000E4838, fn + 4, {link, 0, AL_SESSION_FIELDS, 0, 0, 0, 0, 0})) return;
    psp_write16(link + AL_MEMBER_LIMIT, 4);
    psp_write32(link + AL_MATCHING_ID, (uint32_t)-1);
    // A handler still registered means that the network is already up. The call then releases
    // everything and fails instead of starting a second time.
    if (ah_s32(link + AL_HANDLER_ID) >= 0) return fail(0, 2);
    if (psp_call_fn_ret(psp_import_sceNet_39AF39A6, fn + 12, {0x20000, 40, 0, 40, 0, 0, 0, 0})) return;
    if ((int32_t)psp_v0() < 0) return fail(-1, 0);
    if (psp_call_fn_ret(psp_import_sceNet_E1D621D7, fn + 16)) return;
    if ((int32_t)psp_v0() < 0) return fail(1, 5);
    if (psp_call_fn_ret(psp_import_sceNet_E26F226E, fn + 24, {0x2000, 48, link + AL_ADHOC_ID, 0, 0, 0, 0, 0})) return;
    if ((int32_t)psp_v0() < 0) return fail(2, 7);
    // The event bits are cleared before the handler is registered, so an event that arrives
    // straight after registration is not wiped.
    if (psp_call_fn_ret(psp_func_00019788, fn + 32, {link, 0, 0, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_import_sceNet_20B317A0, fn + 36, {kControlHandler, 0, 0, 0, 0, 0, 0, 0})) return;
    const uint32_t id = psp_v0();
    if ((int32_t)id < 0) return fail(3, 10);
    // Stored only after the sign check, so a failed registration leaves -1 and the release at
    // level 3 skips removing a handler.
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
