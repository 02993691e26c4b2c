// Callback objects and the power service's sixteen callback slots.
#include "runtime/threadman_internal.h"

#include "runtime/hle.h"

#include <cstring>

namespace {

constexpr int kCallbacks = 64;
constexpr int kPowerSlots = 16;
constexpr uint32_t PSP_ERR_POWER_SLOT = 0x800200D2;

struct GuestCallback {
    uint32_t uid;
    char name[32];
    uint32_t function;
    uint32_t argument;
    int32_t used;
};

GuestCallback g_cb[kCallbacks];
// Holds the uid of the registered callback; 0 marks the slot free.
uint32_t g_slot[kPowerSlots];

} // namespace

// The only place a used record becomes free again; the power slots are cleared separately, by
// psp_power_init.
void threadman_callbacks_reset() { std::memset(g_cb, 0, sizeof g_cb); }

int psp_callback_valid(uint32_t uid) {
    for (const GuestCallback& c : g_cb)
        if (c.used && c.uid == uid) return 1;
    return 0;
}

// Takes the first unused record, so a 65th creation without a reset finds none and returns
// PSP_ERR_NO_MEMORY.
void hle_CreateCallback() {
    for (GuestCallback& c : g_cb) {
        if (c.used) continue;
        std::memset(&c, 0, sizeof c);
        psp_str(psp_cpu.gpr[PSP_A0], c.name, sizeof c.name);
        c.function = psp_cpu.gpr[PSP_A1];
        c.argument = psp_cpu.gpr[PSP_A2];
        c.uid = threadman_next_uid();
        c.used = 1;
        psp_cpu.gpr[PSP_V0] = c.uid;
        return;
    }
    psp_cpu.gpr[PSP_V0] = PSP_ERR_NO_MEMORY;
}

void psp_power_init() { std::memset(g_slot, 0, sizeof g_slot); }

void hle_PowerRegisterCallback() {
    const uint32_t slot = psp_cpu.gpr[PSP_A0], uid = psp_cpu.gpr[PSP_A1];
    uint32_t& v0 = psp_cpu.gpr[PSP_V0];
    if (!psp_callback_valid(uid)) {
        v0 = PSP_ERR_UNKNOWN_UID;
    } else if (slot == 0xFFFFFFFFu) {
        // Stands unless the search below finds a free slot: with only slots 0 and 1 taken, v0
        // becomes 2.
        v0 = PSP_ERR_NO_MEMORY;
        for (uint32_t i = 0; i < kPowerSlots; ++i)
            if (g_slot[i] == 0) {
                g_slot[i] = uid;
                v0 = i;
                break;
            }
    } else if (slot >= kPowerSlots || g_slot[slot] != 0) {
        // Slots from 16 up are refused, and so is an occupied one, even for the uid it already
        // holds.
        v0 = PSP_ERR_POWER_SLOT;
    } else {
        g_slot[slot] = uid;
        // A slot named by the caller reports 0, whereas the search reports the index it chose.
        v0 = 0;
    }
}

void psp_power_register() {
    psp_hle_register(0x04B7766E, "scePower", "scePowerRegisterCallback", hle_PowerRegisterCallback);
}
