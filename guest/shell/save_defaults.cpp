// Defaults of a fresh save block: the six party maps copied out of a game
// archive, the header and the option words; and the save-data names that
// the file manager's save jobs use.
#include "guest/shell/shell.h"
#include "guest/register.h"
#include "guest/files/manager/exports.h"

namespace {

constexpr uint32_t kCurrentArena = 0xFFFF;
constexpr uint32_t kMapArchiveName = 0xE6B6C;
constexpr uint32_t kShortSaveName = 0xE6C20; // up to 13 characters
constexpr uint32_t kLongSaveName = 0xE6C2C;  // up to 20 characters
constexpr uint32_t kSaveFilesA = 0xE6BE0;    // the file table while the option is 0
constexpr uint32_t kSaveFilesB = 0xE6C08;

// One party map: its entry's name, the register that keeps its key and the
// return points of its open and of its data, size and copy calls.
struct PartyMap {
    uint32_t name;
    int key_reg;
    uint32_t open_ret, data_ret, size_ret, copy_ret, close_ret;
};
const PartyMap kMaps[data_progress::save_block::PARTY_MAP_COUNT] = {
    {0xE6B80, PSP_S3, 0x0001B9CC, 0x0001BA88, 0x0001BA98, 0x0001BAA8, 0x0001BC0C},
    {0xE6B8C, PSP_S4, 0x0001B9EC, 0x0001BAB8, 0x0001BAC8, 0x0001BAD8, 0x0001BC00},
    {0xE6B9C, PSP_S5, 0x0001BA0C, 0x0001BAEC, 0x0001BAFC, 0x0001BB0C, 0x0001BBF4},
    {0xE6BAC, PSP_S6, 0x0001BA2C, 0x0001BB20, 0x0001BB30, 0x0001BB40, 0x0001BBE8},
    {0xE6BB8, PSP_S7, 0x0001BA4C, 0x0001BB54, 0x0001BB64, 0x0001BB74, 0x0001BBDC},
    {0xE6BC4, PSP_S0, 0x0001BA70, 0x0001BB88, 0x0001BB98, 0x0001BBA8, 0x0001BBD0},
};
constexpr uint32_t kArchiveOpenRet = 0x0001B9AC;
constexpr uint32_t kArchiveCloseRet = 0x0001BC18;

// 48-byte frame: the map archive's key at sp+0, s0-s7 at sp+4..32, fp at
// sp+36, ra at sp+40.
constexpr uint32_t kFrame = 48;
constexpr int kSaved[10] = {PSP_S0, PSP_S1, PSP_S2, PSP_S3, PSP_S4, PSP_S5, PSP_S6, PSP_S7, PSP_FP, PSP_RA};

const char* const k_refusal_text[SAVE_REFUSE_KINDS] = {
    "shell: party map %u is 0x%08X bytes, longer than its block; only the block is filled\n",
    "shell: party map %u has no data (0x%08X bytes); its block is left as it was\n",
};
uint32_t g_refusals[SAVE_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

void refuse(SaveDefaultsRefusal kind, uint32_t map, uint32_t size) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], map, size);
}

// The map whose call returns to `ret` through the given field; 6 when none.
uint32_t map_of(uint32_t PartyMap::*field, uint32_t ret) {
    uint32_t i = 0;
    while (i < data_progress::save_block::PARTY_MAP_COUNT && kMaps[i].*field != ret) ++i;
    return i;
}

} // namespace

uint32_t save_defaults_refusals(SaveDefaultsRefusal kind) { return g_refusals[kind]; }

// Party-map defaults: a0 the game object (not read), a1 the key of a ready
// archive. s1 = the current map's data, s2 = its block, fp = the file manager.
void psp_body_0001B95C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t i = 0;
    // Closes run from map 5 down to map 0, then the map archive.
    uint32_t close = data_progress::save_block::PARTY_MAP_COUNT;
    if (entry == 0x0001B95C) {
        // fall through to the start
    } else if (entry == kArchiveOpenRet) {
        goto after_archive;
    } else if ((i = map_of(&PartyMap::open_ret, entry)) < data_progress::save_block::PARTY_MAP_COUNT) {
        goto after_open;
    } else if ((i = map_of(&PartyMap::data_ret, entry)) < data_progress::save_block::PARTY_MAP_COUNT) {
        goto after_data;
    } else if ((i = map_of(&PartyMap::size_ret, entry)) < data_progress::save_block::PARTY_MAP_COUNT) {
        goto after_size;
    } else if ((i = map_of(&PartyMap::copy_ret, entry)) < data_progress::save_block::PARTY_MAP_COUNT) {
        ++i;
        goto copies;
    } else if ((close = map_of(&PartyMap::close_ret, entry)) < data_progress::save_block::PARTY_MAP_COUNT) {
        goto closes;
    } else if (entry == kArchiveCloseRet) {
        goto leave;
    } else {
        psp_unresumable_entry(entry);
    }

    r[PSP_SP] -= kFrame;
    for (int k = 0; k < 10; ++k) psp_write32(r[PSP_SP] + 4 + 4u * (uint32_t)k, r[kSaved[k]]);
    r[PSP_FP] = files_manager::globals::FILE_MANAGER;
    r[PSP_A2] = r[PSP_A1];
    r[PSP_A0] = r[PSP_FP];
    r[PSP_A1] = kMapArchiveName;
    r[PSP_A3] = kCurrentArena;
    psp_call_addr_at(files_manager::OPEN_PLAIN_MEMBER, kArchiveOpenRet);
    if (psp_cpu.unwind) return;
after_archive:
    psp_write32(r[PSP_SP] + 0, r[PSP_V0]);

    for (i = 0; i < data_progress::save_block::PARTY_MAP_COUNT; ++i) {
        r[PSP_A0] = r[PSP_FP];
        r[PSP_A1] = kMaps[i].name;
        r[PSP_A2] = psp_read32(r[PSP_SP] + 0);
        r[PSP_A3] = kCurrentArena;
        r[PSP_T0] = 0;
        psp_call_addr_at(files_manager::OPEN_MEMBER, kMaps[i].open_ret);
        if (psp_cpu.unwind) return;
    after_open:
        r[kMaps[i].key_reg] = r[PSP_V0];
    }

    // The archive is ready, so its entries are ready as soon as they open.
    i = 0;
copies:
    for (; i < data_progress::save_block::PARTY_MAP_COUNT; ++i) {
        r[PSP_A0] = r[PSP_FP];
        r[PSP_A1] = r[kMaps[i].key_reg];
        psp_call_addr_at(files_manager::DATA, kMaps[i].data_ret);
        if (psp_cpu.unwind) return;
    after_data:
        r[PSP_S1] = r[PSP_V0];
        r[PSP_A0] = r[PSP_FP];
        r[PSP_A1] = r[kMaps[i].key_reg];
        psp_call_addr_at(files_manager::SIZE, kMaps[i].size_ret);
        if (psp_cpu.unwind) return;
    after_size:
        r[PSP_S2] = SAVE_PARTY_MAPS + i * data_progress::save_block::PARTY_MAP_SIZE;
        r[PSP_A2] = r[PSP_V0];
        // A longer entry would run on into the next map and past the save
        // block; a missing one would be read from address 0.
        if (r[PSP_A2] > data_progress::save_block::PARTY_MAP_SIZE) {
            refuse(SAVE_REFUSE_MAP_TOO_LONG, i, r[PSP_A2]);
            r[PSP_A2] = data_progress::save_block::PARTY_MAP_SIZE;
        }
        if (r[PSP_S1] == 0 && r[PSP_A2] != 0) {
            refuse(SAVE_REFUSE_MAP_NO_DATA, i, r[PSP_A2]);
            continue;
        }
        r[PSP_A0] = r[PSP_S2];
        r[PSP_A1] = r[PSP_S1];
        psp_call_fn_at(psp_import_000E4840, kMaps[i].copy_ret);
        if (psp_cpu.unwind) return;
    }

    psp_write8(SAVE_BLOCK + 0x1879C, 0);
    psp_write8(SAVE_BLOCK + 0x1879D, 0xFF);
    psp_write8(SAVE_BLOCK + 0x1879E, 0xFF);

    close = data_progress::save_block::PARTY_MAP_COUNT;
closes:
    while (close > 0) {
        --close;
        r[PSP_A0] = r[PSP_FP];
        r[PSP_A1] = r[kMaps[close].key_reg];
        psp_call_addr_at(files_manager::CLOSE, kMaps[close].close_ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = r[PSP_FP];
    r[PSP_A1] = psp_read32(r[PSP_SP] + 0);
    psp_call_addr_at(files_manager::CLOSE, kArchiveCloseRet);
    if (psp_cpu.unwind) return;
leave:
    for (int k = 0; k < 10; ++k) r[kSaved[k]] = psp_read32(r[PSP_SP] + 4 + 4u * (uint32_t)k);
    r[PSP_SP] += kFrame;
    psp_return();
}

// Header and option defaults: a leaf; v0 stays as it was.
void psp_func_0001BC48() {
    psp_write32(SAVE_BLOCK + 0x0, 3);
    psp_write32(SAVE_BLOCK + 0x4, data_progress::save_block::SIZE);
    psp_write32(SAVE_OPTIONS + 8, 2);
    psp_write32(SAVE_OPTIONS + 12, 2);
    psp_write32(SAVE_OPTIONS + 16, 2);
    psp_write32(SAVE_OPTIONS + 0, 1);
    psp_write32(SAVE_OPTIONS + 4, 1);
    psp_return();
}

// Save-data names: a0 the game object (not read). Frame of 16 bytes, ra at sp+0.
void psp_body_0001BC98(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001BC98: break;
    case 0x0001BCE8: goto second_table;
    case 0x0001BCDC: case 0x0001BD00: goto leave;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    if (psp_read32(SAVE_NAME_TABLE_OPTION) != 0) goto second_table;
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = kShortSaveName;
    r[PSP_A2] = kLongSaveName;
    r[PSP_A3] = kSaveFilesA;
    psp_call_addr_at(files_manager::SET_INSTALL_NAMES, 0x0001BCDC);
    if (psp_cpu.unwind) return;
    goto leave;
second_table:
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = kShortSaveName;
    r[PSP_A2] = kLongSaveName;
    r[PSP_A3] = kSaveFilesB;
    psp_call_addr_at(files_manager::SET_INSTALL_NAMES, 0x0001BD00);
    if (psp_cpu.unwind) return;
leave:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_0001B95C() { psp_body_0001B95C(0x0001B95C); }
void psp_at_0001B9AC() { psp_body_0001B95C(0x0001B9AC); }
void psp_at_0001B9CC() { psp_body_0001B95C(0x0001B9CC); }
void psp_at_0001B9EC() { psp_body_0001B95C(0x0001B9EC); }
void psp_at_0001BA0C() { psp_body_0001B95C(0x0001BA0C); }
void psp_at_0001BA2C() { psp_body_0001B95C(0x0001BA2C); }
void psp_at_0001BA4C() { psp_body_0001B95C(0x0001BA4C); }
void psp_at_0001BA70() { psp_body_0001B95C(0x0001BA70); }
void psp_at_0001BA88() { psp_body_0001B95C(0x0001BA88); }
void psp_at_0001BA98() { psp_body_0001B95C(0x0001BA98); }
void psp_at_0001BAA8() { psp_body_0001B95C(0x0001BAA8); }
void psp_at_0001BAB8() { psp_body_0001B95C(0x0001BAB8); }
void psp_at_0001BAC8() { psp_body_0001B95C(0x0001BAC8); }
void psp_at_0001BAD8() { psp_body_0001B95C(0x0001BAD8); }
void psp_at_0001BAEC() { psp_body_0001B95C(0x0001BAEC); }
void psp_at_0001BAFC() { psp_body_0001B95C(0x0001BAFC); }
void psp_at_0001BB0C() { psp_body_0001B95C(0x0001BB0C); }
void psp_at_0001BB20() { psp_body_0001B95C(0x0001BB20); }
void psp_at_0001BB30() { psp_body_0001B95C(0x0001BB30); }
void psp_at_0001BB40() { psp_body_0001B95C(0x0001BB40); }
void psp_at_0001BB54() { psp_body_0001B95C(0x0001BB54); }
void psp_at_0001BB64() { psp_body_0001B95C(0x0001BB64); }
void psp_at_0001BB74() { psp_body_0001B95C(0x0001BB74); }
void psp_at_0001BB88() { psp_body_0001B95C(0x0001BB88); }
void psp_at_0001BB98() { psp_body_0001B95C(0x0001BB98); }
void psp_at_0001BBA8() { psp_body_0001B95C(0x0001BBA8); }
void psp_at_0001BBD0() { psp_body_0001B95C(0x0001BBD0); }
void psp_at_0001BBDC() { psp_body_0001B95C(0x0001BBDC); }
void psp_at_0001BBE8() { psp_body_0001B95C(0x0001BBE8); }
void psp_at_0001BBF4() { psp_body_0001B95C(0x0001BBF4); }
void psp_at_0001BC00() { psp_body_0001B95C(0x0001BC00); }
void psp_at_0001BC0C() { psp_body_0001B95C(0x0001BC0C); }
void psp_at_0001BC18() { psp_body_0001B95C(0x0001BC18); }

void psp_func_0001BC98() { psp_body_0001BC98(0x0001BC98); }
void psp_at_0001BCDC() { psp_body_0001BC98(0x0001BCDC); }
void psp_at_0001BCE8() { psp_body_0001BC98(0x0001BCE8); }
void psp_at_0001BD00() { psp_body_0001BC98(0x0001BD00); }
