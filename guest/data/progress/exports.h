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

} // namespace data_progress
