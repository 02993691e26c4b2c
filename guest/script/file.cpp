// Opening a runner's script file (by path, or as a member of the current
// scene's script archive) and releasing the runner's copy of it.
#include "guest/script/script.h"

void psp_func_0003A77C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0003A77C;
    sc_enter(2);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    sc_args(sc_s(0));
    if (sc_call_fn(psp_func_0003A738, fn + 4)) return;
    const uint32_t scene = psp_read32(SC_CURRENT_SCENE);
    const uint32_t entry = psp_read32(scene + SCENE_VTABLE) + SCENE_ARCHIVE_ENTRY;
    sc_args(scene + psp_s16(psp_read16(entry)), SC_RESOURCE_SCRIPTS);
    if (sc_call(psp_read32(entry + 4), fn + 8)) return;
    const uint32_t archive = psp_v0();
    if (archive == 0) {
        sc_args(SC_FILE_MANAGER, sc_s(1), SC_CURRENT_ARENA, 0);
        if (sc_call(SC_FM_OPEN_PATH, fn + 12)) return;
    } else {
        sc_args(SC_FILE_MANAGER, sc_s(1), archive, SC_CURRENT_ARENA, 0);
        if (sc_call(SC_FM_OPEN_MEMBER, fn + 16)) return;
    }
    psp_write32(sc_s(0) + SR_KEY, psp_v0());
    sc_args(sc_s(0) + SR_FLAGS, SRF_LOADED, 0);
    if (sc_call(SC_FLAG_SET, fn + 20)) return;
    sc_args(sc_s(0) + SR_FLAGS, SRF_LOADING, 1);
    if (sc_call(SC_FLAG_SET, fn + 24)) return;
    sc_leave(2);
    psp_return();
}

void psp_func_0003A738() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], R = r[PSP_A0];
    if (const uint32_t code = psp_read32(R + SR_CODE)) {
        sc_args(SC_HEAP, code);
        if (sc_call(SC_FREE, 0x0003A738 + 4)) return;
        psp_write32(R + SR_CODE, 0);
    }
    psp_write32(R + SR_CODE_COPY, 0);
    psp_write32(R + SR_SIZE, 0);
    r[PSP_RA] = ra;
    psp_return();
}
