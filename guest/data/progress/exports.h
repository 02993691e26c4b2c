// The progress model's, the flow controller set-up's and the notice panel's
// entries that the other directories call. Unless noted, a0 = the progress
// model at 0x132928.
#pragma once

#include <cstdint>

namespace data_progress {

// ---- flags, the 64-bit flag word, construction and reset ----
constexpr uint32_t UPDATE_FLAG_WORD64 = 0x0008F4C0;   // a2:a3 = mask, t0 != 0 sets, else clears its bits
constexpr uint32_t SET_FLAG = 0x0008F698;             // a1 = flag number
constexpr uint32_t TEST_FLAG = 0x0008FBB0;            // a1 = flag number: v0 = 0 or 1
constexpr uint32_t SEED_UNLOCKED_ITEM_VALUES = 0x0008FC14; // newly unlocked items get their starting value
constexpr uint32_t RESET_SAVE_BLOCK = 0x0008FC74;     // the save block of a new game
constexpr uint32_t CONSTRUCT = 0x0008FEE4;
constexpr uint32_t DESTRUCT = 0x00090010;             // a1 bit 0: free the model
constexpr uint32_t CLEAR_FLAG = 0x00090048;           // a1 = flag number
constexpr uint32_t TEST_FLAG_WORD64 = 0x000900B0;     // a2:a3 = mask: v0 = 1 when any of its bits is set

// ---- fields of the play being set up, the link mode and the progress records ----
constexpr uint32_t SET_SELECTION = 0x0009017C;        // a1 = the 16-bit selection
constexpr uint32_t SET_SELECTION_BYTE_0 = 0x00090184; // a1 = the byte
constexpr uint32_t SET_SELECTION_BYTE_1 = 0x0009018C; // a1 = the byte
constexpr uint32_t SET_SELECTION_BYTE_2 = 0x00090194; // a1 = the byte
constexpr uint32_t SET_SELECTION_PAIR = 0x0009019C;   // a1 = pair 0/1, a2 = item number, a3 = value
constexpr uint32_t PROGRESS_RECORD = 0x00090204;      // a1 = record number: v0 = its address
constexpr uint32_t RING_RECORD = 0x00090228;          // a1 = base, a2 = step: v0 = ring record (a1 + a2) mod 19
constexpr uint32_t CURRENT_RECORD_INDEX = 0x000902B0; // v0 = the current progress record's number
constexpr uint32_t SET_LINK_MODE = 0x00090304;        // a1 = the link-mode byte
constexpr uint32_t LINK_MODE = 0x00090310;            // v0 = the link-mode byte

// ---- profile slots ----
constexpr uint32_t RANK_COMPARE = 0x00090318;         // the rank list's comparator: higher best first
constexpr uint32_t PROFILE = 0x00090378;              // a1 = slot: v0 = its profile record
constexpr uint32_t LOCAL_ENTRY = 0x00090398;          // a1 = group, a2 = entry: v0 = the local profile's entry
constexpr uint32_t STORED_ENTRY = 0x000903D0;         // a1 = group, a2 = entry: v0 = the save block's entry
constexpr uint32_t PROFILE_COUNT = 0x000905B4;        // v0 = occupied slots among 1 to 30
constexpr uint32_t DELETE_PROFILE = 0x00090678;       // a1 = slot 1..30
constexpr uint32_t SORT_PROFILES = 0x000907C0;        // a1 = table, a2..a3 = index range, t0:t1 = group, entry
constexpr uint32_t FILE_LINKED_PLAYER = 0x000909D0;   // a1 = player record, a2 = network address: v0 = 1 filed

// ---- flow steps and the notice panel ----
constexpr uint32_t UPDATE_ITEM_VALUES = 0x00090C00;   // the item values after a flow step
constexpr uint32_t INSTALL_LINK_HANDLER = 0x00090E74; // the link layer's receiver of progress messages
constexpr uint32_t CONSTRUCT_NOTICE = 0x00090F28;     // a0 = the notice panel
constexpr uint32_t OPEN_NOTICE = 0x00090F40;          // a0 = the notice panel
constexpr uint32_t CLOSE_NOTICE = 0x00090FB4;         // a0 = the notice panel: frees its sprites
constexpr uint32_t UPDATE_NOTICE = 0x00091768;        // a0 = the notice panel, once a frame
constexpr uint32_t STEP_INDEX = 0x000917E4;           // v0 = the current step's index (0 before the first)
constexpr uint32_t FILL_STEP_SUMMARY = 0x00091804;    // a0 = summary, a1 = step score table, a2 = step
constexpr uint32_t FILL_STEP_STANDINGS = 0x00091980;  // a0 = standings, a1 = step score table, a2 = step
constexpr uint32_t CONVERT_STEP_SCORE = 0x00091D44;   // f12 = score: f0 = its rate
constexpr uint32_t ITEM_NUMBER_OF_HASH = 0x00091D78;  // a0 = name hash: v0 = item number 1..95, or 94

// ---- the flow controller's set-up (a0 = the flow controller) ----
constexpr uint32_t CONSTRUCT_FLOW = 0x00091DE4;
constexpr uint32_t DESTRUCT_FLOW = 0x00091E90;        // a1 bit 0: free the controller
constexpr uint32_t RESET_FLOW = 0x00091EE4;           // clears the state stack

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t PEER_NAME_UNITS = 0x10;
constexpr uint32_t PEER_NAME_SIZE = 0x20;
constexpr uint32_t PROGRESS_MODEL = 0x132928;
constexpr uint32_t FRAME_STEP = 0x132930; // s32
constexpr uint32_t TIME_FACTOR = 0x132934; // f32
constexpr uint32_t PM_BLOCK_10 = 0x132938; // u16
constexpr uint32_t PLAY_REQUEST = 0x132948;
constexpr uint32_t GAME_MODE = 0x13294C;
constexpr uint32_t PAIRS = 0x132960; // s16
constexpr uint32_t PAIR0_ITEM = 0x132962; // s16
constexpr uint32_t PAIR1_VALUE = 0x132964; // s16
constexpr uint32_t PAIR1_ITEM = 0x132966; // s16
constexpr uint32_t PLAY_READY = 0x13297C;
constexpr uint32_t SECTION_MARK = 0x132980; // u32
constexpr uint32_t SECTION_END = 0x132984; // u32
constexpr uint32_t SECTION_START = 0x132990; // u32
constexpr uint32_t STAGE_RUNS = 0x132998; // s32
constexpr uint32_t ONE_STAGE = 0x13299C; // u32
constexpr uint32_t LINK_MODE_BYTE = 0x132A2A; // u8
constexpr uint32_t PLAYER_CARDS = 0x132A7C;
constexpr uint32_t PLAYER_RECORDS = 0x132A90;
constexpr uint32_t PLAY_RECORD = 0x132FB0;
constexpr uint32_t LINK_SLOTS = 0x132FB4; // s32
constexpr uint32_t LOCAL_SLOT = 0x132FB8; // u32
constexpr uint32_t PARTICIPANT_MARK = 0x132FBC;
constexpr uint32_t SLOT_WORDS_A = 0x132FC0; // s16[4], one per player slot
constexpr uint32_t SLOT_WORDS_B = 0x132FC8; // s16[4], one per player slot
constexpr uint32_t SLOT_RANKS = 0x132FD0; // s16[4], the participants' ranks
constexpr uint32_t SLOT_VALUES = 0x132FD8;
constexpr uint32_t PEER_NAMES = 0x132FE8;
constexpr uint32_t STEP_BLOCKS = 0x133088;
constexpr uint32_t SAVE_BLOCK_VERSION = 0x133C70; // u32
constexpr uint32_t SAVE_BLOCK_SIZE = 0x133C74; // u32
constexpr uint32_t SAVE_PLAYER_NAME = 0x133C78; // u16
constexpr uint32_t SAVE_NAME_FIELD = 0x133C86;
constexpr uint32_t SAVE_SELECTED_ITEMS = 0x133CB8; // u16
constexpr uint32_t MODE0_MENU1 = 0x133CBE;
constexpr uint32_t MODE0_KEY = 0x133CC0; // u32
constexpr uint32_t SAVE_NUMBER_54 = 0x133CC4; // s16
constexpr uint32_t MODE0_LEVEL = 0x133CC6; // u16
constexpr uint32_t LINKED_PLAYERS = 0x133CC8;
constexpr uint32_t EARLIER_ITEMS = 0x134272; // u16
constexpr uint32_t SAVE_SETUP_B = 0x134274; // u16
constexpr uint32_t SAVE_SETUP_C = 0x134276; // u16
constexpr uint32_t ITEM_VALUES = 0x134278;
constexpr uint32_t MODE3_KEY = 0x1342F8;
constexpr uint32_t MODE3_MENU1 = 0x1342FC; // u16
constexpr uint32_t MODE3_LEVEL = 0x1342FE;
constexpr uint32_t MODE3_RESET = 0x134300;
constexpr uint32_t MODE3_CLEAR_A = 0x134304; // s16
constexpr uint32_t MODE3_CLEAR_B = 0x134306; // s16
constexpr uint32_t MODE3_PICKS = 0x134308;
constexpr uint32_t MODE3_VALUES = 0x134310;
constexpr uint32_t BYTE_6A6 = 0x134316; // u8
constexpr uint32_t BYTE_6A7 = 0x134317; // u8
constexpr uint32_t VOLUMES = 0x134318; // u8
constexpr uint32_t SAVE_VOLUME1 = 0x134319; // u8
constexpr uint32_t SYSTEM_VOLUME = 0x13431A; // u8
constexpr uint32_t KEY_LAYOUTS = 0x13431C; // u32
constexpr uint32_t KEY_LAYOUT_STYLE1 = 0x134340; // u32
constexpr uint32_t KEY_LAYOUT_STYLE0 = 0x134364; // u32
constexpr uint32_t KEY_OPTIONS = 0x134388;
constexpr uint32_t KEY_OPTION_BYTES = 0x1343B2;
constexpr uint32_t MAP_RECORDS = 0x1343B8;
constexpr uint32_t SAVE_PENDING_ROOM_SCRIPT = 0x14C3E8;
constexpr uint32_t SAVE_LAST_ROOM_SCRIPT = 0x14C3F8;
constexpr uint32_t SAVE_HANDOVER_ID = 0x14C408; // u32
constexpr uint32_t RESUME_MAP = 0x14C40C;
constexpr uint32_t RESUME_COL = 0x14C40D; // u8
constexpr uint32_t RESUME_ROW = 0x14C40E; // u8
constexpr uint32_t LEFT_COL = 0x14C40F; // u8
constexpr uint32_t LEFT_ROW = 0x14C410; // u8
constexpr uint32_t PROFILES = 0x14C414;
constexpr uint32_t EXTENDED_GROUPS_BASE = 0x1782C4;
constexpr uint32_t PROGRESS_RECORDS = 0x18708C;
constexpr uint32_t RECORD_INDEX = 0x18767C; // u8
constexpr uint32_t SCRIPT_VAR_0 = 0x187680; // u32
constexpr uint32_t SCRIPT_VAR_1 = 0x187684; // u32
constexpr uint32_t SCRIPT_VAR_2 = 0x187688; // u32
constexpr uint32_t SCRIPT_VAR_10 = 0x1876A8; // u32
constexpr uint32_t SCRIPT_VAR_49 = 0x187744; // s32
constexpr uint32_t SCRIPT_VAR_50 = 0x187748; // s32
constexpr uint32_t SCRIPT_VAR_51 = 0x18774C;
constexpr uint32_t SCRIPT_VAR_53 = 0x187754; // u32
constexpr uint32_t SCRIPT_VAR_54 = 0x187758;
constexpr uint32_t SCRIPT_VAR_55 = 0x18775C;
constexpr uint32_t SCRIPT_VAR_56 = 0x187760;
constexpr uint32_t SCRIPT_VAR_57 = 0x187764;
constexpr uint32_t SCRIPT_VAR_58 = 0x187768; // s32
constexpr uint32_t SCRIPT_VAR_63 = 0x18777C; // u32
constexpr uint32_t SCRIPT_VAR_72 = 0x1877A0; // s32
constexpr uint32_t SCRIPT_VAR_73 = 0x1877A4; // s32
constexpr uint32_t SCRIPT_VAR_74 = 0x1877A8; // s32
constexpr uint32_t SCRIPT_VAR_75 = 0x1877AC;
constexpr uint32_t SCRIPT_VAR_82 = 0x1877C8; // u32
constexpr uint32_t SCRIPT_VAR_84 = 0x1877D0; // u32
constexpr uint32_t SCRIPT_VAR_86 = 0x1877D8; // u32
constexpr uint32_t SCRIPT_VAR_87 = 0x1877DC; // u32
constexpr uint32_t SCRIPT_VAR_132 = 0x187890; // u32
constexpr uint32_t SCRIPT_VAR_133 = 0x187894;
constexpr uint32_t SCRIPT_VAR_134 = 0x187898;
constexpr uint32_t SCRIPT_VAR_135 = 0x18789C;
constexpr uint32_t SCRIPT_VAR_136 = 0x1878A0;
constexpr uint32_t SCRIPT_VAR_184 = 0x187960; // u32
constexpr uint32_t SCRIPT_VAR_186 = 0x187968;
constexpr uint32_t SCRIPT_VAR_188 = 0x187970; // u32
constexpr uint32_t SCRIPT_VAR_189 = 0x187974;
constexpr uint32_t SCRIPT_VAR_190 = 0x187978; // u32
constexpr uint32_t SCRIPT_VAR_191 = 0x18797C; // u32
constexpr uint32_t SCRIPT_VAR_192 = 0x187980; // u32
constexpr uint32_t SCRIPT_VAR_194 = 0x187988; // u32
constexpr uint32_t SCRIPT_VAR_196 = 0x187990; // u32
constexpr uint32_t SCRIPT_VAR_198 = 0x187998; // u32
constexpr uint32_t SCRIPT_VAR_208 = 0x1879C0; // u32
constexpr uint32_t SCRIPT_VAR_210 = 0x1879C8; // u32
constexpr uint32_t SCRIPT_VAR_211 = 0x1879CC; // s32
constexpr uint32_t SCRIPT_VAR_212 = 0x1879D0; // s32
constexpr uint32_t SCRIPT_VAR_213 = 0x1879D4; // s32
constexpr uint32_t SCRIPT_VAR_214 = 0x1879D8; // u32
constexpr uint32_t SCRIPT_VAR_215 = 0x1879DC; // u32
constexpr uint32_t SCRIPT_VAR_216 = 0x1879E0; // u32
constexpr uint32_t SCRIPT_VAR_217 = 0x1879E4; // u32
constexpr uint32_t MASK64 = 0x187BA0; // u32
constexpr uint32_t MASK64_HIGH = 0x187BA4; // u32
constexpr uint32_t CODE_TEXT = 0x187BA8;
constexpr uint32_t NOTICE_PANEL = 0x187FDC;
} // namespace globals

namespace link_player_block {
constexpr uint32_t SLOT_SIZE = 0x278;
} // namespace link_player_block

namespace linked_player {
constexpr uint32_t FLAG_IN_USE = 1; // u32
constexpr uint32_t FLAG_SHOWN = 1;
constexpr uint32_t FLAG_CHANGED = 2; // u32
constexpr uint32_t FLAG_NEW = 2;
constexpr uint32_t TEXT2 = 14;
constexpr uint32_t COUNT = 0x13;
constexpr uint32_t NUMBER = 0x40;
constexpr uint32_t FLAGS = 0x48;
constexpr uint32_t SIZE = 0x4C;
constexpr uint32_t TABLE_SIZE = 0x5A4;
} // namespace linked_player

namespace notice_panel {
constexpr uint32_t CLASS = 0x55820;
constexpr uint32_t CLASS_TABLE = 0xF7530;
} // namespace notice_panel

namespace play_request {
constexpr uint32_t EXIT_MODE = 0x4C; // u8
} // namespace play_request

namespace play_setup_record {
constexpr uint32_t LINK_SLOTS = 4; // s32
constexpr uint32_t LOCAL_SLOT = 8; // u32
constexpr uint32_t PARTICIPANT_MARK = 12;
constexpr uint32_t SLOT_WORDS_A = 0x10; // s16[4]
constexpr uint32_t SLOT_WORDS_B = 0x18; // s16[4]
constexpr uint32_t SLOT_RANKS = 0x20; // s16[4]
constexpr uint32_t SLOT_VALUES = 0x28; // s16[4]
constexpr uint32_t PEER_NAMES = 0x38; // 32 bytes per slot
constexpr uint32_t SLOT_KEYS = 0xB8; // u32[4]
constexpr uint32_t SLOT_LEVELS = 0xC8; // u32[4]
constexpr uint32_t STEP_BLOCKS = 0xD8; // one step block per PART
constexpr uint32_t PART = 0x278;
constexpr uint32_t SIZE = 0xAB8;
} // namespace play_setup_record

namespace player_slot_record {
constexpr uint32_t SIZE = 0x14C;
} // namespace player_slot_record

namespace profile_entry {
constexpr uint32_t BEST = 0; // u32
constexpr uint32_t COUNT = 4; // u16
constexpr uint32_t LEVEL = 7; // u8
constexpr uint32_t SIZE = 8;
} // namespace profile_entry

namespace profile_record {
constexpr uint32_t NAME = 0; // u16
constexpr uint32_t ADDRESS_SIZE = 6;
constexpr uint32_t ADDRESS = 14;
constexpr uint32_t WORD = 0x14; // u32
constexpr uint32_t GROUPS = 0x18;
constexpr uint32_t SLOTS = 0x1F;
constexpr uint32_t GROUP_SIZE = 0x38;
constexpr uint32_t SIZE = 0x1748;
} // namespace profile_record

namespace progress_flags {
constexpr uint32_t FLAG_REBUILD = 0x88E;
} // namespace progress_flags

namespace progress_model {
constexpr uint32_t PAIR_VALUE_NONE = 2;
constexpr uint32_t SAVE_BLOCK_VERSION = 3;
constexpr uint32_t PARTY_MAP_COUNT = 6;
constexpr uint32_t FRAME_STEP = 8; // s32
constexpr uint32_t LINKED_PLAYERS_COUNT = 0x13;
constexpr uint32_t PLAY_REQUEST = 0x20; // u32
constexpr uint32_t SELECTION = 0x40; // u16
constexpr uint32_t SELECTION_BYTES = 0x42; // u8[3]
constexpr uint32_t LINKED_PLAYER_SIZE = 0x4C;
constexpr uint32_t LOCAL_KEYS = 0x57;
constexpr uint32_t SECTION_MARK = 0x58; // u32
constexpr uint32_t NO_ITEM = 0x5E;
constexpr uint32_t SECTION_START = 0x68; // u32
constexpr uint32_t PEER_RECORD = 0x104;
constexpr uint32_t ONE_STAGE = 0x114; // u32
constexpr uint32_t PLAYER_RECORD_SIZE = 0x14C;
constexpr uint32_t PEER_STORED_BASE = 0x1BA; // u16
constexpr uint32_t PEER_STORED_FIRST = 0x1BC; // u16
constexpr uint32_t PEER_STORED_SECOND = 0x1DE; // u16
constexpr uint32_t PEER_STORED_THIRD = 0x1EA; // u16
constexpr uint32_t STEP_BLOCK_SIZE = 0x278;
constexpr uint32_t PLAYER_CARDS_SIZE = 0x534;
constexpr uint32_t STEP_BLOCK_INDEX = 0x688; // u32
constexpr uint32_t STEP_WORDS = 0x750; // u32
constexpr uint32_t PARTY_MAP_CELLS = 0x1000;
constexpr uint32_t RANK_LIST = 0x1140;
constexpr uint32_t KEY_LAYOUTS = 0x19F4; // u32
constexpr uint32_t KEY_OPTIONS = 0x1A60;
constexpr uint32_t PARTY_MAP_SIZE = 0x4008;
constexpr uint32_t PROFILES = 0x19AEC;
constexpr uint32_t SAVE_BLOCK_SIZE = 0x53F38;
constexpr uint32_t RECORDS = 0x54764;
constexpr uint32_t RECORD_INDEX = 0x54D54; // u8
} // namespace progress_model

namespace progress_record {
constexpr uint32_t RING_RECORDS = 0x13;
constexpr uint32_t COUNT = 0x14;
constexpr uint32_t NAME_SIZE = 0x16;
constexpr uint32_t STORED_BOARD = 0x16; // u16
constexpr uint32_t VALUE = 0x16; // u16
constexpr uint32_t BLOCK1 = 0x18;
constexpr uint32_t BLOCK2 = 0x3A;
constexpr uint32_t VALUES3 = 0x46; // u16
constexpr uint32_t SIZE = 0x4C;
} // namespace progress_record

namespace save_block {
constexpr uint32_t PARTY_MAP_COUNT = 6;
constexpr uint32_t PLAYER_NAME_SIZE = 14; // u16
constexpr uint32_t NAME_FIELD_SIZE = 0x32;
constexpr uint32_t PLAYER_NAME = 0x13F0; // u16
constexpr uint32_t VOLUMES = 0x1A8E; // s8
constexpr uint32_t PARTY_MAP_SIZE = 0x4008;
constexpr uint32_t SIZE = 0x53F38;
} // namespace save_block

namespace selected_items {
constexpr uint32_t KEY = 8; // u32
constexpr uint32_t LEVEL = 0xE; // u16
} // namespace selected_items

namespace step_block {
constexpr uint32_t KEY = 0; // u32
constexpr uint32_t LEVEL = 4; // u32
constexpr uint32_t RESULT_SIZE = 0x9C;
constexpr uint32_t SIZE = 0x278;
} // namespace step_block

} // namespace data_progress
