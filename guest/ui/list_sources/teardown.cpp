// The releases of a page's six list sources: pictures exchanged back and
// dropped, shared files and file requests given back, blocks freed and the
// page's slots and flags cleared, so that a second release does nothing.
#include "guest/ui/list_sources/list_sources.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

// Gives back what the list sources hold, in the order pictures, shared files, file requests and,
// for sources 1 to 5, the block itself. Sources 1 to 4 share one routine split into start, loop
// and epilogue, which pass their state through guest registers and are described by a table row
// each. Sources 0 and 5 have their own routines, because their pictures were exchanged with others
// and must be swapped back before they are dropped. Cleared slots and flags make a repeated
// release skip the work already done.
constexpr uint32_t kFrame = 0x20, kSaved = 5, kSaveAt = 0x00, kRaAt = 0x14;

// One release of sources 1 to 4: its loop entry runs in the release's frame
// with the registers below and leaves through the release's epilogue.
struct Release {
    // `loop` is also the address under which release_loop makes its guest calls. `entries` and
    // `paired` must match the block that creation built, since the loop finds the pictures from
    // them.
    uint32_t fn, loop, epilogue, slot, entries;
    bool paired;
};
constexpr Release kReleases[4] = {
    {0x40BDC, 0x40C1C, 0x40CCC, ui_windows::menu_page::SOURCE1, 4, true},
    {0x40CEC, 0x40D2C, 0x40DB8, ui_windows::menu_page::SOURCE2, 10, false},
    {0x40DD8, 0x40E18, 0x40EA4, ui_windows::menu_page::SOURCE3, 4, false},
    {0x40EC4, 0x40F04, 0x40F90, ui_windows::menu_page::SOURCE4, 18, false},
};
// Source 1 keeps the index in s1, the picture offset (16i) in s2, the
// FileCache in s3 and the GameDatabase in s4; the others the index in s4,
// the offset (4i) in s3, the FileCache in s2 and the GameDatabase in s1.
int index_reg(const Release& k) { return k.paired ? PSP_S1 : PSP_S4; }
int offset_reg(const Release& k) { return k.paired ? PSP_S2 : PSP_S3; }

// An empty slot returns before the frame is entered, so nothing has to be restored. Otherwise the
// frame comes first, because it saves the caller's s registers that are overwritten next: five
// words fill 0x00 to 0x13, and ra follows at 0x14.
void release_start(const Release& k, psp_fn loop) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0];
    const uint32_t s = psp_read32(page + k.slot);
    if (s == 0) { psp_return(); return; }
    psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
    r[PSP_S0] = page;
    r[PSP_A0] = s;
    r[index_reg(k)] = 0;
    r[offset_reg(k)] = 0;
    r[k.paired ? PSP_S3 : PSP_S2] = files_cache::globals::FILE_CACHE;
    r[k.paired ? PSP_S4 : PSP_S1] = data_tables::globals::GAME_DATABASE;
    loop();
}

// Index and offset stay in guest registers, so the loop can continue from the values it finds
// there. The block address is copied out of a0 at the start, because the guest calls below load a0
// with their own first argument.
void release_loop(const Release& k, psp_fn epilogue) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_S0], s = r[PSP_A0];
    const uint32_t pictures = k.paired ? LS_ENTRIES + PE_PICTURE_A : ls_pictures(k.entries);
    while ((int32_t)psp_s16(r[index_reg(k)]) < (int32_t)k.entries) {
        const uint32_t i = psp_s16(r[index_reg(k)]);
        // The offset moves in step with the index: entry 3 of source 1 lies at 3 * 16 = 48 and has
        // two pictures, entry 17 of source 4 at 17 * 4 = 68 with one.
        const uint32_t at = s + pictures + r[offset_reg(k)];
        for (uint32_t p = 0; p < (k.paired ? 2u : 1u); ++p) {
            const uint32_t h = psp_read32(at + 4 * p);
            if (h == 0) continue;
            if (psp_call_site(files_cache::RELEASE, k.loop, 1 + p, {files_cache::globals::FILE_CACHE, h, 0, 0, 0, 0}))
                return;
        }
        // LS_LOADED marks entries that hold a shared file; for the others LS_ARCHIVE is not passed
        // on.
        if (psp_read32(s + LS_LOADED + 4 * i) != 0) {
            psp_set_arg_list({data_tables::globals::GAME_DATABASE, psp_read32(s + LS_ARCHIVE + 4 * i), 0, 0, 0, 0});
            if (psp_call_site(data_tables::RELEASE_ARCHIVE, k.loop, 3)) return;
        }
        r[index_reg(k)] = i + 1;
        r[offset_reg(k)] += k.paired ? PE_SIZE : 4;
        psp_preempt_check();
    }
    if (psp_read32(s + LS_FILE) != 0) {
        if (psp_call_site(files_manager::CLOSE, k.loop, 4,
                          {files_manager::globals::FILE_MANAGER, psp_read32(s + LS_FILE), 0, 0, 0, 0}))
            return;
        psp_write32(s + LS_FILE, 0);
    }
    // The block goes last because the loop and the file request are read from it. Clearing the
    // slot afterwards makes the next release return in release_start.
    if (psp_call_site(sys::HEAP_DELETE, k.loop, 5, {sys::globals::HEAP, s, 0, 0, 0, 0})) return;
    psp_write32(page + k.slot, 0);
    epilogue();
}

// Must use the same four frame constants as release_start, or the wrong registers and return
// address would be restored.
void release_end() {
    psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
    psp_return();
}

// Returns true on unwind, like close_request below, and the caller must then return at once.
bool drop(uint32_t hash, uint32_t fn, uint32_t site) {
    return psp_call_site(files_cache::RELEASE, fn, site, {files_cache::globals::FILE_CACHE, hash, 0, 0, 0, 0});
}

bool close_request(uint32_t hash, uint32_t fn, uint32_t site) {
    return psp_call_site(files_manager::CLOSE, fn, site, {files_manager::globals::FILE_MANAGER, hash, 0, 0, 0, 0});
}

} // namespace

// Source 0: a0 = page.
void psp_func_00040968() {
    constexpr uint32_t fn = 0x40968;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    if (psp_read32(page + ui_windows::menu_page::S0_PICTURES_HELD) != 0) {
        // Cleared before the first guest call, so another release finds the flag already down and
        // does not drop the pictures twice.
        psp_write32(page + ui_windows::menu_page::S0_PICTURES_HELD, 0);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t partner = psp_read32(page + ui_windows::menu_page::S0_PARTNERS + 4 * k);
            if (partner == 0) continue;
            if (ls_exchange(psp_read32(page + ui_windows::menu_page::S0_PICTURES + 4 * k), partner, fn, 1 + k)) return;
        }
        // Starts only after all exchanges are done, so each picture is still held while it is
        // swapped. All three are dropped, including those without a partner.
        for (uint32_t k = 0; k < 3; ++k)
            if (drop(psp_read32(page + ui_windows::menu_page::S0_PICTURES + 4 * k), fn, 4 + k)) return;
    }
    if (psp_read32(page + ui_windows::menu_page::SOURCES) != 0) {
        psp_write32(page + ui_windows::menu_page::SOURCES, 0);
        if (close_request(psp_read32(page + ui_windows::menu_page::S0_FILE_KEYS), fn, 7)) return;
        if (close_request(psp_read32(page + ui_windows::menu_page::S0_FILE_KEY_B), fn, 8)) return;
        if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 9, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0}))
            return;
        // The shared file is given back only for step keys from 87 up: 86 releases nothing, 87
        // does.
        if (psp_v0() >= 87) {
            if (psp_call_site(data_tables::RELEASE_ARCHIVE, fn, 10,
                              {data_tables::globals::GAME_DATABASE,
                               psp_read32(page + ui_windows::menu_page::S0_SHARED_FILE), 0, 0, 0, 0}))
                return;
        }
    }
    psp_return_to(ra);
}

// Source 5: a0 = page.
void psp_func_00040A60() {
    constexpr uint32_t fn = 0x40A60;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    const uint32_t s = psp_read32(page + ui_windows::menu_page::SOURCE5);
    if (s == 0) { psp_return(); return; }
    if (psp_read32(s + S5_FILES) != 0) {
        uint32_t site = 1;
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t h = psp_read32(s + S5_PICTURES + 4 * j);
            // Equal hashes are exchanged once, as in the load step, since a second swap would act
            // on a picture already put back. With pictures A, B, A, C, the exchanges run for
            // positions 0, 1 and 3.
            bool first = true;
            for (uint32_t e = 0; e < j; ++e)
                if (psp_read32(s + S5_PICTURES + 4 * e) == h) first = false;
            if (first && ls_exchange(h, psp_read32(s + S5_REPLACED + 4 * j), fn, site)) return;
            // Counts skipped duplicates too, so the exchanges always own sites 1 to 4, the drops 5
            // to 8 and the close 9, just below the fixed 10.
            ++site;
        }
        // Duplicates are dropped as well, because the load step fetched each of the four positions
        // separately from the FileCache.
        for (uint32_t j = 0; j < 4; ++j)
            if (drop(psp_read32(s + S5_PICTURES + 4 * j), fn, site++)) return;
        if (close_request(psp_read32(s + S5_FILES), fn, site)) return;
        psp_write32(s + S5_FILES, 0);
    }
    // Counterpart of the OPEN_PLAY_FILES call in the creation of source 5, made whether or not the
    // replacement files were opened.
    if (psp_call_site(data_tables::RELEASE_PLAY_FILES, fn, 10, {data_tables::globals::GAME_DATABASE, 0, 0, 0, 0, 0}))
        return;
    if (close_request(psp_read32(s + S5_BUNDLE), fn, 11)) return;
    if (psp_call_site(sys::HEAP_DELETE, fn, 12, {sys::globals::HEAP, s, 0, 0, 0, 0})) return;
    psp_write32(page + ui_windows::menu_page::SOURCE5, 0);
    psp_return_to(ra);
}

// Start calls the loop and the loop calls the epilogue, each as a function with its own address.
// An unwind inside the loop returns without reaching the epilogue, leaving the frame in place.
#define LS_RELEASE(n, f, loop, end)                                      \
    void psp_func_##f() { release_start(kReleases[n], psp_func_##loop); } \
    void psp_func_##loop() { release_loop(kReleases[n], psp_at_##end); }  \
    void psp_at_##end() { release_end(); }
LS_RELEASE(0, 00040BDC, 00040C1C, 00040CCC)
LS_RELEASE(1, 00040CEC, 00040D2C, 00040DB8)
LS_RELEASE(2, 00040DD8, 00040E18, 00040EA4)
LS_RELEASE(3, 00040EC4, 00040F04, 00040F90)
#undef LS_RELEASE
