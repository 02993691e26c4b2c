// The game database: one plain 476-byte record of the game object holding
// the record tables read at boot, per play and from the numbered archives,
// and the routines that load and query them. Every routine reaches the
// record through a0 only, so a by-value copy answers like the original.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- the record (offsets from its start) ----------------------------------
enum : uint32_t {
    GAME_DATABASE_ADDR = 0x187C70,
    GAME_DATABASE_SIZE = 476,

    DB_T88 = 0, DB_T40 = 4, DB_T88_KEY = 8, DB_T40_KEY = 12, DB_T88_COUNT = 16, DB_T40_COUNT = 18,
    DB_Q_STATUS = 20, DB_Q_INDEX = 24, DB_Q_REC88 = 28, DB_Q_REC40 = 32,
    DB_T26 = 36, DB_T26_COUNT = 40, DB_T50 = 44, DB_T50_COUNT = 48, DB_SLOTS = 52,
    DB_T132_KEY = 84, DB_T132_DATA = 88, DB_T132 = 92, DB_T132_CUR = 96, DB_T132_COUNT = 100,
    DB_T212_KEY = 104, DB_T212_DATA = 108, DB_T212 = 112, DB_T212_CUR = 116, DB_T212_COUNT = 120,
    DB_GROUP = 124,
    DB_T60_KEY = 136, DB_T60_DATA = 140, DB_T60 = 144, DB_T60_CUR = 148, DB_T60_SECTIONS = 152,
    DB_T60_COUNT = 184,
    DB_ARCHIVE_KEY = 188,
    DB_T436_KEY = 192, DB_T436 = 196, DB_T436_COUNT = 200,
    DB_Q_SOURCE = 204,
    DB_SET_COUNT = 208, DB_SET_CURSOR = 212,
    DB_SLOT_KEYS = 216, DB_SLOT_IDS = 224,
    DB_REFS = 228, DB_REF_COUNT = 356,
    DB_SET_T88 = 360, DB_SET_T40 = 364, DB_SET_IDS = 368, DB_MEMBER1 = 372, DB_MEMBER2 = 376,
    DB_SET_STATE = 428, DB_MEMBER3 = 436, DB_SET_T88B = 440, DB_SET_T88B_COPY = 444,
    DB_SET_LOADED = 452, DB_SET_MASK = 456, DB_SET_LISTS = 460, DB_MEMBER4 = 464,
};

// ---- neighbours -----------------------------------------------------------
enum : uint32_t {
    DT_CURRENT_ARENA = 0xFFFF,
    DT_RESIDENT_ARENA = 0x600,
    DT_PLAY_ARENA = 0x8001,
    // FileManager byte: asked about a key it does not list

};

// ---- the game database's per-play file slots (k = 0, 1) -------------------
enum : uint32_t {
    DB_NAME_KEY = 0x17C, DB_PAIR_KEY = 0x184, DB_EXTRA_KEY = 0x18C,
    DB_NAME_DATA = 0x194, DB_NAME_COUNT = 0x19C, DB_PAIR_DATA = 0x1A0, DB_PAIR_COUNT = 0x1A8,
    DB_SET_RECORDS = 0x1BC, DB_SET_CHOSEN = 0x1C0, DB_SET_RECORD_COUNT = 0x1C4, DB_SET_ENTRIES = 0x1CC,
    DB_SET_ENTRY_COUNT = 0xD0,
};

// ---- the progress model's profile data ---------------------------------------
enum : uint32_t {
    PM_PEER_STATE = 0x150,
    PM_CARD_KEYS = 0x168,
    PM_CARD_TEXTS = 0x184,
    PM_CARD_SHORT = 0x28C,
    PM_CARD_STRIDE = 332,
    PM_RANK_CAPACITY = 0x1340,
    PM_RANK_COUNT = 0x1344,
    PM_RANK_A = 0x552C4,
    PM_RANK_B = 0x55302,
    RANK_LIST_ENTRIES = 128,
    // The game never stores a capacity: the construction clears the word
    // and it stays 0, so every append is refused and the saves' rankings
    // and marks are what this leaves.
    RANK_LIST_CAPACITY = 0,
};
inline uint32_t profile_slot(uint32_t pm, uint32_t s) {
    return pm + data_progress::progress_model::PROFILES + data_progress::profile_record::SIZE * s;
}
inline uint32_t profile_entry(uint32_t slot, uint32_t g, uint32_t e) {
    return slot + data_progress::profile_record::GROUPS + 56 * g + 8 * e;
}

// A piece that the code before it falls into, whose register state only
// that code knows: reached otherwise, it is reported and the run ends.
#define DT_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- refused steps ---------------------------------------------------------
enum DtGuard : int {
    DT_GUARD_NO_TABLE,       // a finder or lookup whose table is not there
    DT_GUARD_EMPTY_REQUEST,  // a request that finished without data
    DT_GUARD_HEADER_COUNT,   // a header count past the records of its file
    DT_GUARD_GROUP,          // a record group past the table
    DT_GUARD_NAME_INDEX,     // a record without a name entry
    DT_GUARD_REFS_FULL,      // a 17th shared reference
    DT_GUARD_SLOT,           // an archive slot other than 0 and 1
    DT_GUARD_SETUP_ALLOC,    // the record set's tables did not fit
    DT_GUARD_LIST_ALLOC,     // a record's list block did not fit
    DT_GUARD_SHORT_MEMBER,   // a member file shorter than its record
    DT_GUARD_PLAY_SLOT,      // a per-play file slot other than 0 and 1
    DT_GUARD_RANK_FULL,      // an append past the rank list's 128 entries
    DT_GUARD_RANK_SORT,      // a comparator that walks past the sorted range
    DT_GUARD_RANK_STORE,     // a rank store past the 31 elements of its table
    DT_GUARD_SHORT_MESSAGE,  // a linked-play message shorter than its kind
    DT_GUARD_PLAYER,         // a player card other than 0 to 3
    DT_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void dt_guard(DtGuard kind, const char* what);
uint32_t data_tables_guard_count(DtGuard kind);
// Back to no refusals (tests).
void data_tables_reset();

// ---- boot pair and record query ---------------------------------------------
void psp_func_0008B20C(); // boot start
void psp_func_0008B2B8(); // boot finish
void psp_func_0008B398(); // boot release
void psp_func_0008B414(); // DataTable88 boot finder
void psp_func_0008B468(); // DataTable40 boot finder
void psp_func_0008B4BC(); // record query

// ---- per-play record files and cached files -------------------------------
void psp_func_0008B614();
void psp_func_0008B6A0();
void psp_func_0008B7A0();
void psp_func_0008B84C();
void psp_func_0008B8C0();
void psp_func_0008B924();
void psp_func_0008BAB4();
void psp_func_0008BB60();
void psp_func_0008BA18();
void psp_func_0008BAF4();
void psp_func_0008BBA0();
void psp_func_0008BA3C();
void psp_func_0008BB18();
void psp_func_0008BBC4();
void psp_func_0008BB4C();

// ---- boot record tables and lookups ---------------------------------------
void psp_func_0008BBF4();
void psp_func_0008BC6C();
void psp_func_0008BCF0();
void psp_func_0008BDBC();
void psp_func_0008BE34();
void psp_func_0008BEC0();
void psp_func_0008C04C();
void psp_func_0008C0C4();
void psp_func_0008C19C();
void psp_func_0008C250();
void psp_func_0008C2C8();
void psp_func_0008C350();
void psp_func_0008BD50();
void psp_func_0008BF20();
void psp_func_0008C1EC();
void psp_func_0008BF90();
void psp_func_0008BD40();
void psp_func_0008BD48();
void psp_func_0008C3A0();

// ---- item-to-record mapping (item_map.cpp; its entries in item_map.def) ----
#define DT_ITEM_GROUP(fn, n, table, first, base) void psp_func_##fn(); void psp_body_##fn(uint32_t entry);
#define DT_ITEM_CASE(fn, at) void psp_at_##at();
#define DT_GROUP_CASE(at) void psp_at_##at();
#include "guest/data/tables/item_map.def"
#undef DT_ITEM_GROUP
#undef DT_ITEM_CASE
#undef DT_GROUP_CASE
void psp_func_0008C7B8();
void psp_func_0008C820();
void psp_body_0008C820(uint32_t entry);

// ---- record file-name builder ---------------------------------------------
void psp_func_0008C9F8();

// ---- archive slots and shared references ------------------------------------
void psp_func_0008CDF8();
void psp_func_0008CF00();
void psp_func_0008CF50();
void psp_func_0008D850();
void psp_func_0008D9EC();
void psp_func_0008DA2C();
void psp_func_0008DB48();
void psp_func_0008DC28();
void psp_func_0008DCCC();

// ---- archive record set ---------------------------------------------------
void psp_func_0008CAC4();
void psp_func_0008D584();
void psp_func_0008D8B0();
void psp_func_0008CFE4();
void psp_func_0008D210();
void psp_func_0008D144();
void psp_func_0008DD5C();
void psp_func_0008DDC0();
void psp_func_0008DE24();
void psp_func_0008DF04();

// ---- per-play data files and record-set lookups (play_data.cpp) ------------
#define DT_PLAY_DATA_FUNCS(X) X(0008DF5C) X(0008E364) X(0008E06C) X(0008E408) X(0008E1A0) X(0008E454) \
    X(0008E284) X(0008E2EC) X(0008E4EC) X(0008E4F4) X(0008E4FC) X(0008E564) X(0008E5F0) X(0008E5B0)
#define DT_PLAY_DATA_PIECES(X) X(0008E1E0) X(0008E1EC) X(0008E2B0) X(0008E2DC) X(0008E318) X(0008E35C) \
    X(0008E488) X(0008E524) X(0008E544) X(0008E580) X(0008E598) X(0008E5C8) X(0008E5E0) X(0008E60C) X(0008E624)
// ---- rank list and profile ranks (ranks.cpp) -------------------------------
#define DT_RANK_FUNCS(X) X(0008E63C) X(0008E644) X(0008E650) X(0008E678) X(0008E80C) X(0008E6AC) \
    X(0008E84C) X(0008E9C0)
#define DT_RANK_PIECES(X) X(0008E6F4) X(0008E738) X(0008E73C) X(0008E758) X(0008E7B0) X(0008E8D0) \
    X(0008E960) X(0008E990) X(0008EA48) X(0008EAD8) X(0008EB08) X(0008EB40)
// ---- link records and the local profile (link_profile.cpp) ------------------
#define DT_LINK_FUNCS(X) X(0008ED78) X(0008EBA8) X(0008F32C) X(0008F33C) X(0008F2E0)
#define DT_LINK_PIECES(X) X(0008EC08) X(0008EC74) X(0008EC94) X(0008ED48)
// ---- player cards and new-game defaults (defaults.cpp) ----------------------
#define DT_DEFAULT_FUNCS(X) X(0008EF18) X(0008F0D8) X(0008F514) X(0008F3C0)
#define DT_DEFAULT_PIECES(X) X(0008EFC0) X(0008F1D4) X(0008F228) X(0008F440)

#define DT_DECLARE(a) void psp_func_##a();
DT_PLAY_DATA_FUNCS(DT_DECLARE) DT_PLAY_DATA_PIECES(DT_DECLARE)
DT_RANK_FUNCS(DT_DECLARE) DT_RANK_PIECES(DT_DECLARE)
DT_LINK_FUNCS(DT_DECLARE) DT_LINK_PIECES(DT_DECLARE)
DT_DEFAULT_FUNCS(DT_DECLARE) DT_DEFAULT_PIECES(DT_DECLARE)
#undef DT_DECLARE
