// The board's resource set-up: one bundle per board slot, named from the
// slot's item number, into the slot's own layer; then the three data files
// are requested and the loader's first state is set.
#include "guest/multiplayer/view/view.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

// Turns the board's record into resource requests. Each of the 34 slots gets a bundle name, either
// fixed or formatted from the item id, and is loaded into the layer at first layer plus slot. The
// scene supplies one key that both the bundles and the three data files use. The file keys are
// kept in the block for the release to close, and the loader's step is set last, when the requests
// are in place.
MV_SETUP_PIECES(MV_UNRESUMABLE)

namespace {

constexpr uint32_t kSetup = 0xA86F8;

// Format of each formatted slot (0 = a fixed name from MV_SPOT_NAMES).
uint32_t slot_format(uint32_t k, uint32_t id) {
    // Slot 0 has its own format, 1 to 17 choose by id (137 takes the first, 138 the large one), 18
    // to 24 are fixed names, 25 to 30 share one format, and 31 to 33 have one each. The slot must
    // not pass 33, the end of the last table.
    if (k == 0) return MV_FMT_BASE;
    if (k <= 17) return id < 138 ? MV_FMT_FIRST : MV_FMT_FIRST_LARGE;
    if (k <= 24) return 0;
    if (k <= 30) return MV_FMT_SECOND;
    static constexpr uint32_t third[3] = {MV_FMT_THIRD0, MV_FMT_THIRD1, MV_FMT_THIRD2};
    return third[k - 31];
}

bool load_slot(uint32_t b, uint32_t k, uint32_t key) {
    uint32_t* r = psp_cpu.gpr;
    // Four sites per slot: slot 0 uses 3 to 6 and slot 33 uses 135 to 138, which stays below the
    // file sites at 200.
    const uint32_t site = 3 + 4 * k;
    const uint32_t id = psp_read16(b + RB_RECORD + 2 * k);
    const uint32_t fmt = slot_format(k, id);
    uint32_t name = k >= 18 && k <= 24 ? MV_SPOT_NAMES[k - 18] : b + RB_NAME_BUF;
    if (fmt != 0) {
        // The name buffer is shared by the formatted slots, so its 40 bytes are cleared before
        // each new name.
        psp_set_args(b + RB_NAME_BUF, 0, 40);
        if (psp_call_fn_site(psp_import_000E4838, kSetup, site)) return false;
        psp_set_args(b, id);
        if (psp_call_fn_site(psp_func_000A8628, kSetup, site + 1)) return false;
        if (psp_call_site(crt::SPRINTF, kSetup, site + 2, {b + RB_NAME_BUF, fmt, psp_v0(), 0})) return false;
    }
    // The fifth and sixth arguments travel in t0 and t1, beyond the four in the call list.
    r[PSP_T0] = 0;
    r[PSP_T1] = 0;
    // The element build relies on this numbering: item i is created in first layer + i, and the
    // two roots in + 33 and + 32.
    const uint32_t layer = psp_s16(psp_read16(b + RB_FIRST_LAYER) + k);
    return !psp_call_site(ui_layers::LOAD_BUNDLE_FROM, kSetup, site + 3,
                          {psp_read32(b + RB_MANAGER), key, layer, name});
}

} // namespace

// record_board_item_number(a0 unused, a1 item id): v0 = the id's number.
void psp_func_000A8628() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], id = r[PSP_A1] & 0xFFFF;
    // Id 0 is an empty slot and gives 0 without a table lookup.
    if (id == 0) { r[PSP_V0] = 0; psp_return(); return; }
    if (psp_call_site(data_tables::SELECT_TABLE60, 0xA8628, 1, {data_tables::globals::GAME_DATABASE, 1, id, 0})) return;
    // The select call above makes the id's row current, so it must come first. The row's word at
    // offset 8 counts from 1: a stored 5 gives 4.
    r[PSP_V0] = psp_read32(psp_read32(data_tables::globals::T60_CURRENT) + 8) - 1;
    psp_return_to(ra);
}

// record_board_resource_setup(a0 board, a1 s16 first layer, a2 s16).
void psp_func_000A86F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0];
    psp_write16(b + RB_FIRST_LAYER, r[PSP_A1]);
    psp_write16(b + RB_SECOND_ARG, r[PSP_A2]);
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // A virtual call: the entry holds a signed halfword to add to the object pointer, and the
    // function address 4 bytes further on.
    const uint32_t entry = psp_read32(scene + shell::scene::VTABLE) + shell::scene::VT_FILE_SOURCE;
    const uint32_t index = psp_read32(shell::globals::CURRENT_SCENE_ID) == 3 ? 3 : 4;
    if (psp_call_site(psp_read32(entry + 4), kSetup, 1, {scene + psp_s16(psp_read16(entry)), index, 0, 0})) return;
    const uint32_t key = psp_v0();
    for (uint32_t k = 0; k < 34; ++k) {
        if (!load_slot(b, k, key)) return;
        psp_preempt_check();
    }
    static constexpr uint32_t kFiles[3] = {MV_FILE_GRID, MV_FILE_FOOT, MV_FILE_ITEMS};
    for (uint32_t f = 0; f < 3; ++f) {
        const uint32_t site = 200 + 4 * f;
        // The arena is entered and left around each single open, and only if the board has one, so
        // the two calls stay paired.
        if (psp_read16(b + RB_ARENA) != 0xFFFF) {
            if (psp_call_site(sys::HEAP_ENTER_ARENA, kSetup, site,
                              {sys::globals::HEAP, psp_read16(b + RB_ARENA), 0, 0}))
                return;
        }
        // Without a key the file is opened by its path; otherwise it is opened as a member under
        // that key.
        if (key == 0) {
            if (psp_call_site(files_manager::OPEN_PATH, kSetup, site + 1,
                              {files_manager::globals::FILE_MANAGER, kFiles[f], 0xFFFF, 0}))
                return;
        } else {
            r[PSP_T0] = 0;
            if (psp_call_site(files_manager::OPEN_MEMBER, kSetup, site + 2,
                              {files_manager::globals::FILE_MANAGER, kFiles[f], key, 0xFFFF}))
                return;
        }
        // The result is stored before leaving the arena, because that call may overwrite v0.
        psp_write32(b + RB_FILE_KEYS + 4 * f, psp_v0());
        if (psp_read16(b + RB_ARENA) != 0xFFFF) {
            if (psp_call_site(sys::HEAP_LEAVE_ARENA, kSetup, site + 3, {sys::globals::HEAP, 0, 0, 0})) return;
        }
    }
    // Set after the three keys are stored, so the loader does not start on a request that is still
    // to be made.
    if (psp_call_site(inlined::STEP3_SET, kSetup, 220, {b + RB_STEP, 0, 1, 0})) return;
    psp_return_to(ra);
}
