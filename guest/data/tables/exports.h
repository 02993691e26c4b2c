// The game database's entries (and the profile records kept beside it) that
// the other directories call. Unless noted, a0 = the game database at
// 0x187C70 or a by-value copy of it.
#pragma once

#include <cstdint>

namespace data_tables {

// ---- the boot pair and the record query ----
constexpr uint32_t OPEN_BOOT_PAIR = 0x0008B20C;       // a1 = archive key: opens the DataTable88/40 boot files
constexpr uint32_t FINISH_BOOT_PAIR = 0x0008B2B8;     // v0 = 1 while either file loads
constexpr uint32_t QUERY_RECORD = 0x0008B4BC;         // a1 = column, a2 = key: selects the DataTable88 record (+28)

// ---- per-play record files and cached files ----
constexpr uint32_t OPEN_PLAY_FILES = 0x0008B614;      // requests the DataTable26 and DataTable50 files
constexpr uint32_t FINISH_PLAY_FILES = 0x0008B6A0;    // v0 = 1 while either loads, then takes the tables
constexpr uint32_t RELEASE_PLAY_FILES = 0x0008B7A0;
constexpr uint32_t TABLE26_TEXT = 0x0008B84C;         // a1 = key: v0 = the record's text (record 0's when absent)
constexpr uint32_t TABLE50_HALF = 0x0008B8C0;         // a1 = key, a2 = 0 first half, else second: v0 = its address
constexpr uint32_t REQUEST_PLAY_CACHED_FILES = 0x0008B924; // a1 = play mode: fills play file slots 2 to 5
constexpr uint32_t POLL_PLAY_CACHED_FILES = 0x0008BA18;    // v0 = 1 while the cache holds play
constexpr uint32_t RELEASE_PLAY_CACHED_FILES = 0x0008BA3C; // slots 5, 2, 3 and 4
constexpr uint32_t REQUEST_SLOT7_FILE = 0x0008BAB4;
constexpr uint32_t POLL_SLOT7_FILE = 0x0008BAF4;      // v0 = 1 while the cache holds play
constexpr uint32_t RELEASE_SLOT7_FILE = 0x0008BB18;
constexpr uint32_t PLAY_FILE_SLOT = 0x0008BB4C;       // a1 = slot 0..7: v0 = its request or cache key
constexpr uint32_t REQUEST_SLOT6_FILE = 0x0008BB60;
constexpr uint32_t POLL_SLOT6_FILE = 0x0008BBA0;      // v0 = 1 while the cache holds play
constexpr uint32_t RELEASE_SLOT6_FILE = 0x0008BBC4;   // also cancels every pending cache load

// ---- boot record tables and their lookups ----
constexpr uint32_t OPEN_TABLE132 = 0x0008BBF4;
constexpr uint32_t FINISH_TABLE132 = 0x0008BC6C;      // v0 = 1 while the file loads
constexpr uint32_t TABLE132_RECORDS = 0x0008BD40;     // v0 = the first record (0 until loaded)
constexpr uint32_t TABLE132_COUNT = 0x0008BD48;       // v0 = the record count
constexpr uint32_t SELECT_TABLE132 = 0x0008BD50;      // a1 = column, a2 = key: v0 = index, record at +96
constexpr uint32_t OPEN_TABLE212 = 0x0008BDBC;
constexpr uint32_t FINISH_TABLE212 = 0x0008BE34;      // v0 = 1 while the file loads
constexpr uint32_t SELECT_TABLE212 = 0x0008BF20;      // a1 = column, a2 = key: v0 = index, record at +116
constexpr uint32_t SELECT_TABLE212_GROUP = 0x0008BF90; // a1 = group: its records at +124..+132
constexpr uint32_t OPEN_TABLE60 = 0x0008C04C;
constexpr uint32_t FINISH_TABLE60 = 0x0008C0C4;       // v0 = 1 while the file loads
constexpr uint32_t SELECT_TABLE60 = 0x0008C1EC;       // a1 = column, a2 = key: v0 = index, record at +148
constexpr uint32_t OPEN_TABLE436 = 0x0008C250;
constexpr uint32_t FINISH_TABLE436 = 0x0008C2C8;      // v0 = 1 while the file loads
constexpr uint32_t TABLE436_RECORD = 0x0008C3A0;      // a1 = index: v0 = the record's address
constexpr uint32_t ITEM_RECORD = 0x0008C820;          // a1 = item group 0..7, a2 = item: v0 = record 1..86, or 94
constexpr uint32_t PICTURE_NAME_KEY = 0x0008C9F8;     // a1 = picture key: v0 = the name hash of its file

// ---- numbered archives and the archive record set ----
constexpr uint32_t PREPARE_RECORD_SET = 0x0008CAC4;   // finds the archives' folders, makes the tables
constexpr uint32_t OPEN_ARCHIVE_SLOT = 0x0008CDF8;    // a1 = archive id, a2 = slot 0/1: v0 = request key
constexpr uint32_t ARCHIVE_SLOT_PENDING = 0x0008CF00; // a1 = key or 0 for the slot's, a2 = slot: v0 = 1 pending
constexpr uint32_t LOAD_RECORD_SET_STEP = 0x0008D584; // a1 = abort: v0 = 1 while loading goes on
constexpr uint32_t CLOSE_ARCHIVE_SLOTS = 0x0008D850;
constexpr uint32_t RELEASE_RECORD_SET = 0x0008D8B0;
constexpr uint32_t ACQUIRE_ARCHIVE = 0x0008DA2C;      // a1 = archive id: v0 = request key (counted reference)
constexpr uint32_t ARCHIVE_PENDING = 0x0008DB48;      // a1 = key, or 0 for any reference: v0 = 1 pending
constexpr uint32_t RELEASE_ARCHIVE = 0x0008DC28;      // a1 = key: the last reference closes it
constexpr uint32_t RELEASE_ALL_ARCHIVES = 0x0008DCCC;
constexpr uint32_t QUERY_RECORD_SET = 0x0008DE24;     // a1 = column, a2 = key: v0 = index, status at +20
constexpr uint32_t RECORD_SET_HAS_KEY = 0x0008DF04;   // a1 = column, a2 = key: v0 = 1 when a record has it

// ---- per-play data files and the record set's second table and entries ----
constexpr uint32_t OPEN_PLAY_NAME_FILES = 0x0008DF5C;    // a1 = archive key or 0, a2 = slot 0/1
constexpr uint32_t FINISH_PLAY_NAME_FILES = 0x0008E06C;  // a1 = slot: v0 = 1 while either loads
constexpr uint32_t RELEASE_PLAY_NAME_FILES = 0x0008E1A0; // both slots
constexpr uint32_t PLAY_NAME = 0x0008E284;            // a1 = slot, a2 = id: v0 = its name text
constexpr uint32_t PLAY_PAIR_NAME = 0x0008E2EC;       // a1 = slot, a2 = id, a3 = 0 first, else second name
constexpr uint32_t OPEN_PLAY_EXTRA_FILE = 0x0008E364; // a1 = archive key or 0, a2 = slot 0/1
constexpr uint32_t POLL_PLAY_EXTRA_FILE = 0x0008E408; // a1 = slot: v0 = 1 while it loads
constexpr uint32_t RELEASE_PLAY_EXTRA_FILES = 0x0008E454; // both slots
constexpr uint32_t SECOND_RECORDS = 0x0008E4EC;       // v0 = record 0 of the second 88-byte table
constexpr uint32_t SECOND_RECORD_COUNT = 0x0008E4F4;  // v0 = its record count
constexpr uint32_t SELECT_SECOND_RECORD = 0x0008E4FC; // a1 = column, a2 = key: v0 = index, record at +448
constexpr uint32_t ENTRY_TEXT = 0x0008E564;           // a1 = key, a2 = text 0..4: v0 = UTF-16 text, or 0
constexpr uint32_t ENTRY_TEXTS = 0x0008E5B0;          // a1 = key: v0 = the entry's text words, or 0
constexpr uint32_t ENTRY_TEXT_LENGTH = 0x0008E5F0;    // a1 = key, a2 = text 0..4: v0 = its length in units

// ---- profile records on the progress model (a0 = the progress model) ----
constexpr uint32_t PEER_RECORD_STATE = 0x0008E63C;    // v0 = the peer-record state byte
constexpr uint32_t SET_PEER_RECORD_STATE = 0x0008E644; // a1 = the byte
constexpr uint32_t CLEAR_RANK_LIST = 0x0008E650;
constexpr uint32_t RANK_PROFILES_BEFORE = 0x0008E84C; // a1 = group, a2 = entry: ranks before its change
constexpr uint32_t RANK_PROFILES_AFTER = 0x0008E9C0;  // a1 = group, a2 = entry: ranks after, marks the changes
constexpr uint32_t LINK_MESSAGE_HANDLER = 0x0008ED78; // the link layer's receiver: a0 = message, a1 = peer slot
constexpr uint32_t SET_PLAYER_KEYS = 0x0008EF18;      // a1 = player card, a2 = character: its six resource keys
constexpr uint32_t SET_DEFAULT_CARD_TEXTS = 0x0008F0D8; // the texts of all four player cards
constexpr uint32_t PLAYER_LINK_SLOT = 0x0008F2E0;     // a1 = player: v0 = its link slot in linked play, else a1
constexpr uint32_t LOCAL_PROFILE = 0x0008F32C;        // v0 = profile slot 0
constexpr uint32_t SEND_LOCAL_PROFILE = 0x0008F33C;   // to every linked console
constexpr uint32_t SET_DEFAULT_RECORDS = 0x0008F3C0;  // a0 = progress record 0: the new-game records
constexpr uint32_t SET_DEFAULT_KEY_LAYOUTS = 0x0008F514; // the default key layouts and option bytes

// ---- the records other directories read and write ----

namespace catalog_row {
constexpr uint32_t VALUE = 4; // u32
constexpr uint32_t NUMBER = 8; // u32
constexpr uint32_t SIZE = 0x3C;
} // namespace catalog_row

namespace game_database {
constexpr uint32_t SOURCE_ARCHIVE = 2;
constexpr uint32_t SOURCE_SECOND = 2;
constexpr uint32_t T88_COUNT = 0x10; // u16
constexpr uint32_t Q_STATUS = 0x14; // u32
constexpr uint32_t Q_INDEX = 0x18; // u32
constexpr uint32_t QUERY_ROW = 0x1C; // u32
constexpr uint32_t Q_REC88 = 0x1C; // u32
constexpr uint32_t Q_REC40 = 0x20; // u32
constexpr uint32_t SLOTS = 0x34; // u32 per file slot
constexpr uint32_t T132 = 0x5C; // u32
constexpr uint32_t T132_COUNT = 0x64; // s16
constexpr uint32_t T436 = 0xC4; // u32
constexpr uint32_t QUERY_KIND = 0xCC; // u8
constexpr uint32_t Q_SOURCE = 0xCC; // u8
constexpr uint32_t SET_COUNT = 0xD0; // u32
constexpr uint32_t SLOT_KEYS = 0xD8; // u32
constexpr uint32_t SECOND_SOURCE = 0xDC; // u32
constexpr uint32_t SLOT1_KEY = 0xDC;
constexpr uint32_t SET_IDS = 0x170; // u32
constexpr uint32_t FIGURE_SOURCES = 0x18C; // u32
constexpr uint32_t SET_RECORDS = 0x1BC; // u32
constexpr uint32_t SIZE = 0x1DC;
} // namespace game_database

namespace globals {
constexpr uint32_t CARD_KEYS = 0x132A90; // u32
constexpr uint32_t GAME_DATABASE = 0x187C70;
constexpr uint32_t Q_STATUS = 0x187C84; // s32
constexpr uint32_t DB_QUERY_INDEX = 0x187C88; // u32
constexpr uint32_t Q_REC88 = 0x187C8C; // u32
constexpr uint32_t T132_CUR = 0x187CD0; // u32
constexpr uint32_t DB_T212_CURRENT = 0x187CE4; // u32
constexpr uint32_t GROUP = 0x187CEC;
constexpr uint32_t GAME_DATABASE_T60 = 0x187D00;
constexpr uint32_t T60_CURRENT = 0x187D04; // u32
constexpr uint32_t GAME_DATABASE_T60_COUNT = 0x187D28; // u16
constexpr uint32_t T436_COUNT = 0x187D38; // u32
constexpr uint32_t Q_SOURCE = 0x187D3C; // u8
constexpr uint32_t DB_SET_COUNT = 0x187D40; // u32
constexpr uint32_t DB_SET_T88 = 0x187DD8; // u32
constexpr uint32_t DB_SET_IDS = 0x187DE0;
constexpr uint32_t SET_CHOSEN = 0x187E30; // u32
} // namespace globals

namespace player_card {
constexpr uint32_t SIZE = 0x14C;
} // namespace player_card

namespace record88 {
constexpr uint32_t FIRST_KEY = 0x44; // u32
constexpr uint32_t TEXTURE_HASH = 0x44; // u32
constexpr uint32_t SECOND_KEY = 0x48; // u32
constexpr uint32_t FIGURE = 0x4C; // u32
constexpr uint32_t SONG_BITS = 0x54; // u32
constexpr uint32_t SIZE = 0x58;
} // namespace record88

namespace song_row {
constexpr uint32_t FILES = 0x30; // u32
} // namespace song_row

namespace table212_record {
constexpr uint32_t KIND = 0x18; // u32
constexpr uint32_t NUMBER = 0x20; // u32
constexpr uint32_t BASE_ID = 0x58; // u32
constexpr uint32_t FIRST_GROUP = 0x5C; // u32
constexpr uint32_t SECOND_GROUP = 0xA0; // u32
constexpr uint32_t THIRD_GROUP = 0xB8; // u32
} // namespace table212_record

namespace table436_record {
constexpr uint32_t NAME = 4; // u32
constexpr uint32_t TITLE = 4; // u32
constexpr uint32_t NUMBER = 8; // u32
constexpr uint32_t NUMBER_TOGGLED = 12; // u32
constexpr uint32_t FORM = 0x10; // u32
constexpr uint32_t ELIGIBLE_OTHER = 0x14; // u32
constexpr uint32_t INFO = 0x18; // u32
constexpr uint32_t SECOND_TEXT = 0x18; // u32
constexpr uint32_t ELIGIBLE_BASE = 0x1C; // u32
constexpr uint32_t GROUP = 0x20; // s32
constexpr uint32_t NEEDS_UNLOCK = 0x28; // u32
constexpr uint32_t PAIRING = 0x34; // u32
constexpr uint32_t SIZE = 0x1B4;
} // namespace table436_record

} // namespace data_tables
