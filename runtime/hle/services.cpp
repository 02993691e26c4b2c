/*
 * Called by main once guest memory and the module are loaded, before the game's own functions are
 * registered. Hooks are installed first; then each module's init runs directly before its register
 * call.
 */
#include "runtime/hle/services.h"

#include "graphics/firmware_hooks.h"
#include "graphics/ge.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/hle/ge.h"
#include "runtime/hle/io.h"
#include "runtime/hle/misc.h"
#include "runtime/hle/sas.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"

void psp_hle_init() {
    psp_hle_install_miss_context();
    psp_hle_set_trace_vblanks(psp_display_vblanks);
    FirmwareHooks lent{};
    lent.vblanks = psp_display_vblanks;
    // The function itself is lent, not its result: main calls psp_io_set_root only after
    // psp_hle_init has returned.
    lent.data_root = psp_io_root;
    lent.scene = psp_scene_now;
    gfx_firmware_hooks_install(lent);
    // Registration order is search order: the busiest modules (thread
    // manager, GE, IO) come early.
    psp_sysmem_init();
    psp_sysmem_register();
    psp_threadman_init();
    psp_threadman_register();
    psp_display_init();
    psp_display_register();
    psp_ge_init();
    psp_ge_register();
    psp_sas_init();
    psp_sas_register();
    psp_io_init();
    psp_io_register();
    psp_misc_init();
    psp_misc_register();
    psp_power_init();
    psp_power_register();
}
