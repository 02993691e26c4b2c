// The pictures of list rows: the picture key of a row's record and the
// show that releases a row's old picture, stores the new key and has the
// layer manager put the picture from the row's archive on its element.
#include "guest/ui/list_sources/list_sources.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// One row member; index 0 is source 1 (paired rows), 1..3 sources 2..4.
struct RowMember {
    // key_fn and show_fn are guest addresses that name the calling function at each call site;
    // they are not called through this table.
    uint32_t slot, key_fn, show_fn;
    // Source 1 leaves these at 0 because its keys and parts lie in blocks of PE_SIZE bytes, one
    // per row.
    uint32_t object, part, key; // per-row arrays of sources 2 to 4
    // Source 1 uses the named word and the one after it: 32 and 36 for id 4000, 40 and 44 for id
    // 4001.
    uint32_t low_word, high_word; // key words for ids below / from 4001
    bool column1;                 // source 4 selects by column 1, every id
};
// The same offset serves two layouts: source 1 keeps its row blocks there, sources 2 to 4 an array
// of archive words.
constexpr uint32_t kInUse = 404, kPairedRows = 404;
constexpr RowMember kRows[4] = {
    {ui_windows::menu_page::SOURCE1, 0x4560C, 0x44DC8, 0, 0, 0, 32, 40, false},
    {ui_windows::menu_page::SOURCE2, 0x45698, 0x45060, 444, 484, 504, 68, 72, false},
    {ui_windows::menu_page::SOURCE3, 0x45708, 0x45254, 420, 436, 444, 24, 28, false},
    {ui_windows::menu_page::SOURCE4, 0x45778, 0x45448, 476, 548, 584, 64, 64, true},
};

// Selects the record of row i's loading id; *word = the key word offset.
bool select(const RowMember& m, uint32_t src, uint32_t i, uint32_t fn, uint32_t site, uint32_t* word) {
    // The id comes from LOADING, so this works only between the start of a load and the end of its
    // show.
    const uint32_t id = psp_read32(src + LS_LOADING + 4 * i);
    const bool low = id < 4001;
    psp_set_arg_list({data_tables::globals::GAME_DATABASE, m.column1 ? 1u : (low ? 0x13u : 0x14u), id, 0, 0, 0});
    *word = m.column1 || low ? m.low_word : m.high_word;
    return psp_call_site(data_tables::QUERY_RECORD_SET, fn, site);
}

// Answers in v0 with the picture key of row i. Only source 1 uses the third argument: for id 4001
// and k = 1 it reads word 40 + 4 = 44.
void key_lookup(uint32_t which) {
    const RowMember& m = kRows[which];
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], i = r[PSP_A1], k = r[PSP_A2];
    const uint32_t src = psp_read32(page + m.slot);
    uint32_t word = 0;
    if (select(m, src, i, m.key_fn, 1, &word)) return;
    ls_result(ls_record_word(word + (which == 0 ? 4 * k : 0)), ra);
}

// True on unwind. The row's archive word is left as it is, so a caller that wants the row free
// again must zero it.
bool give_up(uint32_t hash, uint32_t fn, uint32_t site) {
    return psp_call_site(data_tables::RELEASE_ARCHIVE, fn, site,
                         {data_tables::globals::GAME_DATABASE, hash, 0, 0, 0, 0});
}

// Drops the FileCache reference of an old key unless it is still loading.
bool drop_unless_pending(uint32_t h, uint32_t fn, uint32_t site) {
    // A key that is still loading is skipped, and the false answer lets the caller go on as after
    // a release.
    if (ls_pending(h)) return false;
    return psp_call_site(files_cache::RELEASE, fn, site, {files_cache::globals::FILE_CACHE, h, 0, 0, 0, 0});
}

void show_row(uint32_t which) {
    const RowMember& m = kRows[which];
    const uint32_t fn = m.show_fn;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], i = r[PSP_A1];
    const uint32_t src = psp_read32(page + m.slot);
    const uint32_t archive = src + LS_ARCHIVE + 4 * i;
    // With loading stopped only the archive is given up. Zeroing its word lets image_loader see
    // the row as idle once LOADING is zero too; the old picture keys stay.
    if (psp_read32(page + ui_windows::menu_page::STOP_LOADING) != 0) {
        if (psp_read32(archive) != 0) {
            if (give_up(psp_read32(archive), fn, 1)) return;
            psp_write32(archive, 0);
        }
        psp_return_to(ra);
        return;
    }
    const bool paired = which == 0;
    const uint32_t block = src + kPairedRows + PE_SIZE * i;
    const uint32_t key = paired ? block + PE_PICTURE_A : src + m.key + 4 * i;
    // The second key is read four bytes after the first, so the two picture words of a block must
    // stay adjacent.
    const uint32_t old_a = psp_read32(key), old_b = paired ? psp_read32(key + 4) : 0;
    const bool release_archive = paired ? old_b != 0 : old_a != 0;
    if (old_a != 0 && drop_unless_pending(old_a, fn, 2)) return;
    if (old_b != 0 && drop_unless_pending(old_b, fn, 3)) return;
    if (release_archive && psp_read32(src + LS_LOADED + 4 * i) != 0) {
        if (give_up(psp_read32(archive), fn, 4)) return;
        psp_write32(archive, 0);
    }
    uint32_t word = 0;
    // The ls_record_word reads below take their values from the record selected here, so no other
    // query may come between.
    if (select(m, src, i, fn, 5, &word)) return;
    const uint32_t mgr = psp_read32(page + ui_windows::menu_page::MANAGER);
    if (paired) {
        psp_write32(src + LS_LOADED + 4 * i, 1);
        psp_write32(block + PE_PICTURE_A, ls_record_word(word));
        psp_write32(block + PE_PICTURE_B, ls_record_word(word + 4));
        if (psp_call_site(ui_layers::FOCUS, fn, 6, {mgr, psp_read32(block + PE_ELEMENT), 0, 0, 0, 0})) return;
        psp_set_arg_list({mgr, 2, block + PE_PART_A, block + PE_PICTURE_A, psp_read32(archive), 0});
        if (psp_call_site(ui_layers::SET_ROW_PICTURES, fn, 7)) return;
        if (give_up(psp_read32(archive), fn, 8)) return;
        psp_return_to(ra);
        return;
    }
    const uint32_t in_use = src + kInUse + 4 * i;
    // SET_OBJECT_ROW_PICTURES gets the addresses of the key and the archive word, not their
    // values, so both must be in memory before the call.
    psp_write32(in_use, psp_read32(archive));
    psp_write32(key, ls_record_word(word));
    psp_write32(src + LS_LOADED + 4 * i, 1);
    if (psp_call_site(ui_layers::SET_OBJECT_ROW_PICTURES, fn, 6,
                      {mgr, 1, src + m.object + 4 * i, src + m.part + 2 * i, key, in_use})) return;
    if (give_up(psp_read32(in_use), fn, 7)) return;
    psp_return_to(ra);
}

} // namespace

// The argument is an index into kRows, one less than the source number. psp_func_00045708, which
// the loader uses for source 3, therefore passes 2.
void psp_func_0004560C() { key_lookup(0); }
void psp_func_00045698() { key_lookup(1); }
void psp_func_00045708() { key_lookup(2); }
void psp_func_00045778() { key_lookup(3); }
void psp_func_00044DC8() { show_row(0); }
void psp_func_00045060() { show_row(1); }
void psp_func_00045254() { show_row(2); }
void psp_func_00045448() { show_row(3); }
