// Opening a runner's script file (by path, or as a member of the current
// scene's script archive) and releasing the runner's copy of it.
#include "guest/script/script.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

// Any earlier copy is released first, then the current scene is asked for its script archive
// through a virtual call. A null archive means the name is opened as a path, otherwise as a member
// of that archive. This only starts the request: the frame cycle polls it later through SR_KEY and
// copies the data.
void psp_func_0003A77C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0003A77C;
    psp_frame_enter_packed(16, 2);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    if (psp_call_fn_ret(psp_func_0003A738, fn + 4, {sc_s(0), 0, 0, 0, 0, 0})) return;
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // The entry holds a signed 16-bit offset added to the scene pointer, with the function address
    // 4 bytes on.
    const uint32_t entry = psp_read32(scene + shell::scene::VTABLE) + shell::scene::VSLOT_ARCHIVE;
    psp_set_arg_list({scene + psp_s16(psp_read16(entry)), SC_RESOURCE_SCRIPTS, 0, 0, 0, 0});
    if (psp_call_ret(psp_read32(entry + 4), fn + 8)) return;
    const uint32_t archive = psp_v0();
    if (archive == 0) {
        if (psp_call_ret(files_manager::OPEN_PATH, fn + 12,
                         {files_manager::globals::FILE_MANAGER, sc_s(1), SC_CURRENT_ARENA, 0, 0, 0}))
            return;
    } else {
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, sc_s(1), archive, SC_CURRENT_ARENA, 0, 0});
        if (psp_call_ret(files_manager::OPEN_MEMBER, fn + 16)) return;
    }
    psp_write32(sc_s(0) + SR_KEY, psp_v0());
    // SRF_LOADED is cleared until the frame cycle has made the copy, so the runner cannot execute
    // in between.
    if (psp_call_ret(inlined::SET_FLAGS32, fn + 20, {sc_s(0) + SR_FLAGS, SRF_LOADED, 0, 0, 0, 0})) return;
    if (psp_call_ret(inlined::SET_FLAGS32, fn + 24, {sc_s(0) + SR_FLAGS, SRF_LOADING, 1, 0, 0, 0})) return;
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_0003A738() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], R = r[PSP_A0];
    // A runner without a copy skips the delete, so a repeated release frees nothing twice.
    if (const uint32_t code = psp_read32(R + SR_CODE)) {
        if (psp_call_ret(sys::HEAP_DELETE, 0x0003A738 + 4, {sys::globals::HEAP, code, 0, 0, 0, 0})) return;
        psp_write32(R + SR_CODE, 0);
    }
    psp_write32(R + SR_CODE_COPY, 0);
    psp_write32(R + SR_SIZE, 0);
    r[PSP_RA] = ra;
    psp_return();
}
