// The script holder: four runner slots, a private heap arena for the
// runners' blocks, and one queued name behind the script last started by a
// request. The loops keep their state in their frames: s0 = the holder,
// s1 = slot, s2 = the update's released marker. A fifth start, a runner
// that does not fit, a name too long for the queue and a slot index past
// the four are refused and leave the holder as it was.
#include "guest/script/script.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

uint32_t slot_word(uint32_t holder, uint32_t i) { return holder + SH_SLOTS + 4 * i; }

void clear_queue(uint32_t holder) {
    psp_write32(holder + SH_PENDING, 0);
    for (uint32_t k = 0; k < SH_QUEUED_BYTES; k += 4) psp_write32(holder + SH_QUEUED + k, 0);
}

// Whether a runner in the slots from `from` on is running: any runner, or
// one of the name hash.
uint32_t running(uint32_t holder, uint32_t from, uint32_t hash, bool any) {
    for (uint32_t i = from; i < SH_SLOT_COUNT; ++i) {
        const uint32_t R = psp_read32(slot_word(holder, i));
        if (R && (any || psp_read32(R + SR_KEY) == hash) && (psp_read32(R + SR_FLAGS) & 7)) return 1;
    }
    return 0;
}

// The start's last half and the request's and update's starts of a name:
// start(name), then the queue bypassed and the current hash the name's.
bool start_named(uint32_t holder, uint32_t name, uint32_t ret) {
    if (psp_call_fn_ret(psp_func_00047880, ret, {holder, name, 0, 0, 0, 0})) return true;
    psp_write32(holder + SH_PENDING, 0);
    if (psp_call_ret(sys::NAME_HASH, ret + 8, {name, 0xFFFFFFFF, 0, 0, 0, 0})) return true;
    psp_write32(holder + SH_HASH, psp_v0());
    clear_queue(holder);
    return false;
}

} // namespace

void psp_func_000476A0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 1);
    sc_s(0) = r[PSP_A0];
    psp_write16(sc_s(0) + SH_ARENA, SH_NO_ARENA);
    if (psp_call_fn_ret(psp_import_000E4838, 0x000476C8, {sc_s(0) + SH_SLOTS, 0, 16, 0, 0, 0})) return;
    r[PSP_V0] = sc_s(0);
    psp_frame_leave_packed(16, 1);
    psp_return();
}

void psp_func_000476DC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (r[PSP_A0] && (r[PSP_A1] & 1)) {
        if (psp_call_ret(sys::HEAP_DELETE, 0x00047700, {sys::globals::HEAP, r[PSP_A0], 0, 0, 0, 0})) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0004770C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 1);
    const uint32_t H = r[PSP_A0], id = r[PSP_A1] & 0xFFFF;
    sc_s(0) = H;
    if (id != SH_NO_ARENA) {
        psp_write16(H + SH_ARENA, id);
        if (psp_call_ret(sys::HEAP_CREATE_POOL_ARENA, 0x00047744, {sys::globals::HEAP, id, r[PSP_A2], 0, 0, 0})) return;
    }
    for (uint32_t i = 0; i < SH_SLOT_COUNT; ++i) psp_write32(slot_word(H, i), 0);
    clear_queue(H);
    psp_write32(H + SH_HASH, 0);
    psp_frame_leave_packed(16, 1);
    psp_return();
}

void psp_func_0004777C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t H = r[PSP_A0], i = r[PSP_A1];
    if (i >= SH_SLOT_COUNT) {
        sc_refuse(SC_REFUSE_SLOT_INDEX, i, H);
        psp_return();
        return;
    }
    const uint32_t R = psp_read32(slot_word(H, i));
    if (!R) {
        psp_return();
        return;
    }
    psp_frame_enter_packed(16, 3);
    sc_s(0) = H;
    sc_s(1) = i;
    sc_s(2) = R;
    if (psp_call_ret(inlined::SET_FLAGS32, 0x000477A8, {R + SR_FLAGS, SRF_ACTIVE, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_func_0003A738, 0x000477B0, {sc_s(2), 0, 0, 0, 0, 0})) return;
    const uint32_t slot = slot_word(sc_s(0), sc_s(1));
    if (psp_read32(slot) == sc_s(2)) {
        const uint32_t entry = psp_read32(sc_s(2) + SR_VTABLE) + 8;
        psp_set_arg_list({sc_s(2) + psp_s16(psp_read16(entry)), 3, 0, 0, 0, 0});
        if (psp_call_ret(psp_read32(entry + 4), 0x000477D8)) return;
    }
    psp_write32(slot_word(sc_s(0), sc_s(1)), 0);
    psp_frame_leave_packed(16, 3);
    psp_return();
}

void psp_func_000477EC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = 0;
    psp_func_00047808();
}

// Shut down's loop over the slots, then the arena.
void psp_func_00047808() {
    while (sc_s(1) < SH_SLOT_COUNT) {
        if (psp_call_fn_ret(psp_func_0004777C, 0x00047810, {sc_s(0), sc_s(1), 0, 0, 0, 0})) return;
        ++sc_s(1);
        psp_preempt_check();
    }
    const uint32_t id = psp_read16(sc_s(0) + SH_ARENA);
    if (id != SH_NO_ARENA) {
        if (psp_call_ret(sys::HEAP_DELETE_POOL_ARENA, 0x0004783C, {sys::globals::HEAP, id, 0, 0, 0, 0})) return;
    }
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_00047850() {
    psp_cpu.gpr[PSP_T0] = 0;
    psp_func_00047854();
}

// Find free slot's loop: a0 = the holder, t0 = the slot looked at.
void psp_func_00047854() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_T0] < SH_SLOT_COUNT && psp_read32(slot_word(r[PSP_A0], r[PSP_T0])) != 0) {
        ++r[PSP_T0];
        psp_preempt_check();
    }
    sc_ret(r[PSP_T0]);
}

void psp_func_00047880() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 3);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    if (psp_call_fn_ret(psp_func_00047850, 0x000478B8, {sc_s(0), 0, 0, 0, 0, 0})) return;
    sc_s(2) = psp_v0();
    if (sc_s(2) >= SH_SLOT_COUNT) {
        sc_refuse(SC_REFUSE_SLOTS, sc_s(1), sc_s(2));
        r[PSP_V0] = SH_SLOT_COUNT;
        psp_frame_leave_packed(16, 3);
        psp_return();
        return;
    }
    if (psp_call_ret(sys::HEAP_ALLOC, 0x000478D8, {sys::globals::HEAP, SR_BYTES, 0, 0, 0, 0})) return;
    const uint32_t R = psp_v0();
    if (R == 0) {
        sc_refuse(SC_REFUSE_RUNNER_ALLOC, sc_s(1), sc_s(2));
        r[PSP_V0] = SH_SLOT_COUNT;
        psp_frame_leave_packed(16, 3);
        psp_return();
        return;
    }
    if (psp_call_fn_ret(psp_func_0002F31C, 0x000478EC, {R, 0, 0, 0, 0, 0})) return;
    const uint32_t runner = psp_v0();
    psp_write32(slot_word(sc_s(0), sc_s(2)), runner);
    psp_set_arg_list({runner, data_progress::globals::SCRIPT_VAR_0, psp_read16(sc_s(0) + SH_ARENA), 0, 0, 0});
    if (psp_call_fn_ret(psp_func_0002F6A0, 0x00047918)) return;
    psp_set_arg_list({psp_read32(slot_word(sc_s(0), sc_s(2))), sc_s(1), 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_func_0003A77C, 0x00047924)) return;
    psp_set_arg_list({psp_read32(slot_word(sc_s(0), sc_s(2))) + SR_FLAGS, SRF_ACTIVE, 1, 0, 0, 0});
    if (psp_call_ret(inlined::SET_FLAGS32, 0x00047938)) return;
    r[PSP_V0] = sc_s(2);
    psp_frame_leave_packed(16, 3);
    psp_return();
}

void psp_func_0004797C() {
    psp_cpu.gpr[PSP_T0] = 0;
    psp_func_00047980();
}

// Is running's loop: a0 = the holder, a1 = the hash, t0 = the slot.
void psp_func_00047980() {
    uint32_t* r = psp_cpu.gpr;
    sc_ret(running(r[PSP_A0], r[PSP_T0], r[PSP_A1], false));
}

void psp_func_000479C8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    const uint32_t H = r[PSP_A0];
    sc_s(0) = H;
    sc_s(1) = r[PSP_A1];
    const uint32_t hash = psp_read32(H + SH_HASH);
    if (hash != 0) {
        if (psp_call_fn_ret(psp_func_0004797C, 0x000479FC, {H, hash, 0, 0, 0, 0})) return;
        if (psp_v0() == 1) {
            uint32_t n = 0;
            while (n < SH_QUEUED_BYTES && psp_read8(sc_s(1) + n) != 0) ++n;
            if (n >= SH_QUEUED_BYTES) {
                sc_refuse(SC_REFUSE_LONG_NAME, sc_s(1), n);
            } else {
                clear_queue(sc_s(0));
                psp_write32(sc_s(0) + SH_PENDING, 1);
                if (psp_call_ret(crt::STRCAT, 0x00047A20, {sc_s(0) + SH_QUEUED, sc_s(1), 0, 0, 0, 0})) return;
            }
            r[PSP_V0] = psp_read32(sc_s(0) + SH_HASH);
            psp_frame_leave_packed(16, 2);
            psp_return();
            return;
        }
    }
    if (start_named(sc_s(0), sc_s(1), 0x00047A34)) return;
    r[PSP_V0] = psp_read32(sc_s(0) + SH_HASH);
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_00047A78() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = 0;
    psp_func_00047A94();
}

// Stop all's loop.
void psp_func_00047A94() {
    while (sc_s(1) < SH_SLOT_COUNT) {
        if (psp_call_fn_ret(psp_func_0004777C, 0x00047A9C, {sc_s(0), sc_s(1), 0, 0, 0, 0})) return;
        ++sc_s(1);
        psp_preempt_check();
    }
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_00047AC0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 3);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = 0;
    sc_s(2) = 0;
    psp_func_00047AE8();
}

// The update's loop over the slots, then the queued start.
void psp_func_00047AE8() {
    while (sc_s(1) < SH_SLOT_COUNT) {
        if (const uint32_t R = psp_read32(slot_word(sc_s(0), sc_s(1)))) {
            if (psp_call_fn_ret(psp_func_0003A464, 0x00047AFC, {R, 0, 0, 0, 0, 0})) return;
            // The frame cycle may have emptied the slot (a command stopped
            // it): then there is no run state to read.
            const uint32_t now = psp_read32(slot_word(sc_s(0), sc_s(1)));
            if (now && psp_read32(now + SR_RUN) == RUN_IDLE) {
                if (psp_call_fn_ret(psp_func_0004777C, 0x00047B14, {sc_s(0), sc_s(1), 0, 0, 0, 0})) return;
                sc_s(2) = 1;
            }
        }
        ++sc_s(1);
        psp_preempt_check();
    }
    const uint32_t H = sc_s(0);
    if (sc_s(2) && psp_read32(H + SH_PENDING) != 0) {
        if (psp_call_fn_ret(psp_func_0004797C, 0x00047B48, {H, psp_read32(H + SH_HASH), 0, 0, 0, 0})) return;
        if (psp_v0() == 0 && start_named(sc_s(0), sc_s(0) + SH_QUEUED, 0x00047B5C)) return;
    }
    psp_frame_leave_packed(16, 3);
    psp_return();
}

void psp_func_00047BEC() {
    psp_cpu.gpr[PSP_T0] = 0;
    psp_func_00047BF0();
}

// Any running's loop: a0 = the holder, t0 = the slot.
void psp_func_00047BF0() {
    uint32_t* r = psp_cpu.gpr;
    sc_ret(running(r[PSP_A0], r[PSP_T0], 0, true));
}
