// The end of frame (GE sync, vertical blank, dialog pumping, buffer swap,
// frame count), the display switch, the empty start-up hook and the static
// initialiser of the system object.
#include "guest/system/system.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/crt/exports.h"

// ---- end of frame -----------------------------------------------------------------

namespace {

constexpr uint32_t CORE_OBJECT = 0x107A90;     // the SystemCore
constexpr uint32_t CORE_DTOR_RECORD = 0xF3400; // its destructor record (module data)
constexpr uint32_t CORE_FRAME_COUNTER = 2848;  // u32, wraps
constexpr uint32_t DIALOG_VISIBLE = 2;

// One firmware dialog as the end of frame polls it, with the return points
// of its two call sites.
struct DialogPump {
    psp_fn get_status;
    uint32_t status_ret;
    psp_fn update;
    uint32_t update_ret;
};

// Polled in this order every frame, whatever any of them reports.
const DialogPump k_dialog_pumps[] = {
    {psp_import_sceUtilityMsgDialogGetStatus, 0x2824, psp_import_sceUtilityMsgDialogUpdate, 0x2838},
    {psp_import_sceUtilitySavedataGetStatus, 0x2840, psp_import_sceUtilitySavedataUpdate, 0x2850},
    {psp_import_sceUtilityGamedataInstallGetStatus, 0x2858, psp_import_sceUtilityGamedataInstallUpdate,
     0x2868},
    {psp_import_sceUtilityOskGetStatus, 0x2870, psp_import_sceUtilityOskUpdate, 0x2880},
    {psp_import_sceUtilityNetconfGetStatus, 0x2888, psp_import_sceUtilityNetconfUpdate, 0x2898},
};

} // namespace

static void psp_body_000027F4(uint32_t entry) {
    if (entry != 0x27F4) psp_unresumable_entry(entry);
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t core = r[PSP_A0];

    r[PSP_A0] = 0;
    r[PSP_A1] = 0;
    psp_call_addr_at(gfx_displaylist::SYNC, 0x2814);
    if (psp_cpu.unwind) return;

    psp_call_fn_at(psp_import_sceDisplayWaitVblankStartCB, 0x281C);
    if (psp_cpu.unwind) return;

    // A fixed walk over the five call sites of the straight-line code, not a
    // guest loop.
    for (const DialogPump& d : k_dialog_pumps) {
        psp_call_fn_at(d.get_status, d.status_ret);
        if (psp_cpu.unwind) return;
        if (r[PSP_V0] != DIALOG_VISIBLE) continue;
        r[PSP_A0] = 1;
        psp_call_fn_at(d.update, d.update_ret);
        if (psp_cpu.unwind) return;
    }

    psp_call_addr_at(gfx_displaylist::SWAP_BUFFERS, 0x28A0);
    if (psp_cpu.unwind) return;

    psp_write32(core + CORE_FRAME_COUNTER, psp_read32(core + CORE_FRAME_COUNTER) + 1);
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_000027F4() { psp_body_000027F4(0x27F4); }
void psp_at_00002814() { psp_body_000027F4(0x2814); }
void psp_at_0000281C() { psp_body_000027F4(0x281C); }
void psp_at_00002824() { psp_body_000027F4(0x2824); }
void psp_at_00002838() { psp_body_000027F4(0x2838); }
void psp_at_00002840() { psp_body_000027F4(0x2840); }
void psp_at_00002850() { psp_body_000027F4(0x2850); }
void psp_at_00002858() { psp_body_000027F4(0x2858); }
void psp_at_00002868() { psp_body_000027F4(0x2868); }
void psp_at_00002870() { psp_body_000027F4(0x2870); }
void psp_at_00002880() { psp_body_000027F4(0x2880); }
void psp_at_00002888() { psp_body_000027F4(0x2888); }
void psp_at_00002898() { psp_body_000027F4(0x2898); }
void psp_at_000028A0() { psp_body_000027F4(0x28A0); }

// ---- display switch -----------------------------------------------------------------

static void psp_body_000028C0(uint32_t entry) {
    if (entry != 0x28C0) psp_unresumable_entry(entry);
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A0] = r[PSP_A1] != 0 ? 1u : 0u;
    psp_call_addr_at(gfx_displaylist::SET_DISPLAY_ON, 0x28D0); // display-list library: display setting
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_000028C0() { psp_body_000028C0(0x28C0); }
void psp_at_000028D0() { psp_body_000028C0(0x28D0); }

// ---- start-up hook: nothing to do ---------------------------------------------------

void psp_func_000029D8() { psp_return(); }

// ---- static initialiser of the system object ----------------------------------------

static void psp_body_00002BBC(uint32_t entry) {
    if (entry != 0x2BBC) psp_unresumable_entry(entry);
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A0] = CORE_OBJECT;
    psp_call_addr_at(0x20F4, 0x2BD0); // SystemCore constructor
    if (psp_cpu.unwind) return;
    r[PSP_A0] = CORE_DTOR_RECORD;
    psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0x2BDC); // run-time library: register a static destructor
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_00002BBC() { psp_body_00002BBC(0x2BBC); }
void psp_at_00002BD0() { psp_body_00002BBC(0x2BD0); }
void psp_at_00002BDC() { psp_body_00002BBC(0x2BDC); }
