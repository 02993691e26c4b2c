// The inline helpers' out-of-line copies that the other directories call.
// Where several copies of one template are exported, each is named after
// the list or array it serves.
#pragma once

#include <cstdint>

namespace inlined {

// A flag setter sets the mask's bits when on != 0 and clears them otherwise.
// The step states take: set a0 = state, a1 = level, a2 = value; advance
// a0 = state, a1 = level; reset a0 = state.

constexpr uint32_t STORE_WORD = 0x000DC614;         // a0 = address, a1 = word; v0 = a0
constexpr uint32_t SET_FLAGS32 = 0x000DC620;        // a0 = word, a1 = mask, a2 = on
constexpr uint32_t SET_FLAGS8 = 0x000DC648;         // a0 = byte, a1 = mask, a2 = on
constexpr uint32_t FILE_REQUEST_FIND = 0x000DC67C;  // a0 = FileManager +0, a1 = name hash; v0 = request or 0
constexpr uint32_t STORE_ZERO_WORD = 0x000DC7B8;    // a0 = address; v0 = a0
constexpr uint32_t CLEAR_FLOAT3 = 0x000DC7F0;       // a0 = three floats set to 0.0; v0 = a0 (element constructor)
constexpr uint32_t TEXT_NODE_LIST_REMOVE = 0x000DC910; // a0 = text layer's node list, a1 = node
constexpr uint32_t TEXT_NODE_LIST_APPEND = 0x000DC998; // a0 = text layer's node list, a1 = node
constexpr uint32_t BYTE_SWAP32_A = 0x000DCAA8;      // v0 = a0 with its four bytes reversed
constexpr uint32_t BYTE_SWAP32_B = 0x000DCB0C;      // an identical copy of BYTE_SWAP32_A
constexpr uint32_t BYTE_SWAP16 = 0x000DCB70;        // v0 = the low half-word of a0, bytes exchanged
constexpr uint32_t FONT_PAGE_NAMES_CLEAR = 0x000DCBE4; // a0 = the font's page-name array: count (+40) = 0
constexpr uint32_t FONT_PAGES_CLEAR = 0x000DCBEC;   // a0 = the font's page array: count (+80) = 0
constexpr uint32_t FONT_TEXTS_REMOVE = 0x000DCC04;  // a0 = the font's text list, a1 = text object
constexpr uint32_t FONT_TEXTS_FIND = 0x000DCC84;    // a0 = the font's text list, a1 = key; v0 = text object or 0
constexpr uint32_t FONT_PAGE_NAMES_PUSH = 0x000DCCD8; // a0 = array, a1 = address of the word
constexpr uint32_t FONT_PAGES_PUSH = 0x000DCCF8;    // a0 = array, a1 = address of the two words
constexpr uint32_t FONT_TEXTS_INIT = 0x000DCD34;    // a0 = the font's text list
constexpr uint32_t FONT_TEXTS_APPEND = 0x000DCD48;  // a0 = the font's text list, a1 = text object
constexpr uint32_t CACHE_FONTS_REMOVE = 0x000DD018; // a0 = ResourceCache +20, a1 = font
constexpr uint32_t CACHE_TABLES_REMOVE = 0x000DD098; // a0 = ResourceCache +4, a1 = table node
constexpr uint32_t CACHE_TABLES_APPEND = 0x000DD154; // a0 = ResourceCache +4, a1 = table node
constexpr uint32_t CACHE_FONTS_APPEND = 0x000DD184; // a0 = ResourceCache +20, a1 = font
constexpr uint32_t CACHE_FONTS_FIND = 0x000DD1B4;   // a0 = ResourceCache +20, a1 = key; v0 = font or 0
constexpr uint32_t CACHE_TABLES_FIND = 0x000DD208;  // a0 = ResourceCache +4, a1 = key; v0 = table node or 0
constexpr uint32_t TEXT_OBJECT_LIST_INIT = 0x000DD2D8; // a0 = TextObject +16
constexpr uint32_t TEXT_OBJECT_LIST_APPEND = 0x000DD304; // a0 = TextObject +16, a1 = 36-byte record
constexpr uint32_t TEXTURE_HANDLE_LIST_FIND = 0x000DD5D0;  // a0 = the registry's handle list, a1 = key; v0 = node or 0
constexpr uint32_t TEXTURE_HANDLE_LIST_REMOVE = 0x000DD624;  // a0 = list, a1 = node
constexpr uint32_t TEXTURE_RECORD_LIST_REMOVE = 0x000DD6A4;  // a0 = the registry's record list, a1 = node
constexpr uint32_t TEXTURE_HANDLE_LIST_APPEND = 0x000DD724;  // a0 = list, a1 = node
constexpr uint32_t TEXTURE_RECORD_LIST_APPEND = 0x000DD754;  // a0 = list, a1 = node
constexpr uint32_t TEXTURE_RECORD_LIST_FIND = 0x000DD784;  // a0 = list, a1 = key; v0 = node or 0
constexpr uint32_t TEXTURE_SET_LIST_REMOVE = 0x000DD8B8; // a0 = a texture set's list, a1 = node
constexpr uint32_t TEXTURE_SET_ELEMENT_LIST_REMOVE = 0x000DD938;  // a0 = a texture set's element list, a1 = node
constexpr uint32_t TEXTURE_SET_LIST_FIND = 0x000DD9D8;  // a0 = a texture set's list, a1 = u16 key; v0 = node or 0
constexpr uint32_t TEXTURE_SET_LIST_APPEND = 0x000DDA48;  // a0 = list, a1 = node
constexpr uint32_t TEXTURE_SET_ELEMENT_LIST_FIND = 0x000DDA78;  // a0 = list, a1 = u16 key; v0 = node or 0
constexpr uint32_t TEXTURE_SET_ELEMENT_LIST_APPEND = 0x000DDACC;  // a0 = list, a1 = node
constexpr uint32_t SPRITE_SLOT_CTOR = 0x000DE028;   // a0 = slot; v0 = a0
constexpr uint32_t STORE_ZERO_BYTE = 0x000DE054;    // a0 = address; v0 = a0
constexpr uint32_t SPRITE_SLOT_DTOR = 0x000DE060;   // a0 = slot or 0, a1 = flags (bit 0 frees)
constexpr uint32_t CLEAR_WORDS_12_16 = 0x000DE1F8;  // a0 = record: words +16 and +12 = 0; v0 = a0

constexpr uint32_t FILE_REQUEST_REMOVE = 0x000DE288; // a0 = FileManager +0, a1 = request
constexpr uint32_t FILE_NAME_REMOVE = 0x000DE308;   // a0 = FileManager +16, a1 = entry
constexpr uint32_t FILE_NAME_FIND = 0x000DE388;     // a0 = FileManager +16, a1 = path hash; v0 = entry or 0
constexpr uint32_t FILE_NAME_APPEND = 0x000DE3DC;   // a0 = FileManager +16, a1 = entry
constexpr uint32_t FILE_REQUEST_APPEND = 0x000DE40C; // a0 = FileManager +0, a1 = request

constexpr uint32_t STEP2_SET = 0x000DE480;
constexpr uint32_t LAYER_LIST_INIT = 0x000DE4E4;    // a0 = UiLayer's counted list: three words = 0
constexpr uint32_t BANK_LIST_INIT = 0x000DE538;     // a0 = VoicePlayer's bank list
constexpr uint32_t BANK_LIST_FIND = 0x000DE568;     // a0 = list, a1 = name hash; v0 = entry or 0
constexpr uint32_t BANK_LIST_APPEND = 0x000DE5BC;   // a0 = list, a1 = entry
constexpr uint32_t BANK_LIST_REMOVE = 0x000DE5FC;   // a0 = list, a1 = entry
constexpr uint32_t STEP1_SET = 0x000DE8D8;
constexpr uint32_t STEP1_ADVANCE = 0x000DE94C;

constexpr uint32_t OPEN_FILE_RECORD_CTOR = 0x000DEA50; // element of the open-data-file array; v0 = a0
constexpr uint32_t STEP5_SET = 0x000DEE08;
constexpr uint32_t LAYOUT_DRAW_PARAMS_CTOR = 0x000DF1B0; // a0 = 76-byte record; v0 = a0
constexpr uint32_t STEP5_RESET = 0x000DF214;
constexpr uint32_t STEP5_ADVANCE = 0x000DF244;
constexpr uint32_t INDEXED_WORD = 0x000DF640;       // a0 = object, a1 = index; v0 = word index + 1 of the table at +44
constexpr uint32_t PLAYER_ACTORS_CLEAR = 0x000DF9A8; // a0 = array of 18 PlayerActors
constexpr uint32_t PLAYER_ACTORS_PUSH = 0x000DF9B8; // a0 = array, a1 = source PlayerActor

constexpr uint32_t LAYERED_SCENE_RECORD_CTOR = 0x000E0988; // 12-byte record; v0 = a0
constexpr uint32_t ZERO_WORD_CTOR = 0x000E112C;     // a0 = element: word = 0; v0 = a0
constexpr uint32_t BUFFER_RECORD_CTOR = 0x000E1138; // 32-byte record with a new 1024-byte block; v0 = a0

constexpr uint32_t STORE_HALF = 0x000E1310;         // a0 = address, a1 = half-word; v0 = a0
constexpr uint32_t SET_FLAGS16 = 0x000E1320;        // a0 = half-word, a1 = mask, a2 = on
constexpr uint32_t LAYER_LIST_FIND = 0x000E1354;    // a0 = UiLayer's list, a2:a3 = key low:high; v0 = node or 0
constexpr uint32_t LAYER_LIST_APPEND = 0x000E1398;  // a0 = list, a1 = node
constexpr uint32_t LAYER_LIST_REMOVE = 0x000E13F0;  // a0 = list, a1 = node

constexpr uint32_t POINTS_COLOUR_CTOR = 0x000E14A8; // 32-byte record: seven floats 0.0, colour 0xFF000000
constexpr uint32_t STEP2_ADVANCE = 0x000E16C0;
constexpr uint32_t WINDOW_RECORD4_CTOR = 0x000E16E8; // MessageWindow's 4-byte records
constexpr uint32_t WINDOW_RECORD92_CTOR = 0x000E17A8; // MessageWindow's 92-byte records
constexpr uint32_t MENU_PAGE_RECORD_CTOR = 0x000E1990; // MenuPage's 48-byte records
constexpr uint32_t LIST_ROW_CTOR = 0x000E19C0;      // the list widget's 12-byte row record
constexpr uint32_t LIST_ROWS_CLEAR = 0x000E1A50;    // a0 = the row array: count = 0
constexpr uint32_t LIST_SOURCE_RECORD_CTOR = 0x000E1A58; // the list source's 16-byte records

constexpr uint32_t COUNTED_LIST_INIT = 0x000E1F68;  // a0 = doubly linked list (previous +0, next +4)
constexpr uint32_t COUNTED_LIST_UNLINK = 0x000E2140; // a0 = list, a1 = node
constexpr uint32_t COUNTED_LIST_NODE_AT = 0x000E2194; // a0 = list, a1 = index; v0 = node
constexpr uint32_t STORE64 = 0x000E21F0;            // a0 = address, a2:a3 = low:high; v0 = a0
constexpr uint32_t SET_FLAGS64 = 0x000E2200;        // a0 = two words, a2:a3 = mask low:high, t0 = on
constexpr uint32_t COUNTED_LIST_PUSH_FRONT = 0x000E228C; // a0 = list, a1 = node
constexpr uint32_t COUNTED_LIST_PUSH_BACK = 0x000E22C4; // a0 = list, a1 = node

constexpr uint32_t PROGRESS_RECORD_CTOR = 0x000E2540; // a0 = 76-byte record; v0 = a0
constexpr uint32_t SCREEN11_RECORD_CTOR = 0x000E25DC; // 12-byte record: three words = 0; v0 = a0
constexpr uint32_t STEP3_SET = 0x000E27E8;
constexpr uint32_t STEP3_ADVANCE = 0x000E284C;

constexpr uint32_t DISPLAY_CHILDREN_APPEND = 0x000E2944; // a0 = display object's child list, a1 = element
constexpr uint32_t DISPLAY_CHILDREN_INSERT = 0x000E2974; // a0 = list, a1 = element to insert before, a2 = new element
constexpr uint32_t DISPLAY_CHILDREN_REMOVE = 0x000E29E4; // a0 = list, a1 = element
constexpr uint32_t DISPLAY_OBJECTS_REMOVE = 0x000E2A7C; // a0 = bundle's display-object list, a1 = object
constexpr uint32_t DISPLAY_OBJECTS_INSERT = 0x000E2AFC; // a0 = list, a1 = object to insert before, a2 = new object
constexpr uint32_t DISPLAY_OBJECTS_APPEND = 0x000E2B64; // a0 = list, a1 = object
constexpr uint32_t FIND_RECORD8_BY_ID = 0x000E2C10; // a0 = table of 8-byte records, a1 = u16 id; v0 = record or 0
constexpr uint32_t FIND_RECORD20_BY_ID = 0x000E2C54; // a0 = table of 20-byte records, a1 = u16 id; v0 = record or 0
constexpr uint32_t DISPLAY_OBJECT_CTOR = 0x000E2CB0; // a0 = 512-byte object: its list at +412 emptied; v0 = a0
constexpr uint32_t INDEX_BY_KEY = 0x000E2CC8;       // a0 = 12-byte entries, a1 = key, a2 = size; v0 = index, the last for no match

constexpr uint32_t PAIR_ARRAY_CLEAR = 0x000E3324;   // a0 = array of 16 pairs, count at +128
constexpr uint32_t PAIR_ARRAY_PUSH = 0x000E3358;    // a0 = array, a1 = address of the two words
constexpr uint32_t PAIR_ARRAY_REMOVE = 0x000E339C;  // a0 = array, a1 = index
constexpr uint32_t STORE_ZERO_HALF = 0x000E3710;    // a0 = address; v0 = a0

constexpr uint32_t MAP_EVENT_OBJECT_CTOR = 0x000E3FF0; // a0 = element; v0 = a0
constexpr uint32_t MAP_EVENT_OBJECT_DTOR = 0x000E4018; // a0 = element or 0, a1 = flags (bit 0 frees)
constexpr uint32_t PAGES_RECORD_CTOR = 0x000E433C;  // the slot-6 list pages' 16-byte records; v0 = a0

// ---- the records other directories read and write ----

namespace linked_list {
constexpr uint32_t HEAD = 0; // u32
constexpr uint32_t TAIL = 4; // u32
constexpr uint32_t CACHE = 8; // u32
constexpr uint32_t COUNT = 12; // s32
} // namespace linked_list

} // namespace inlined
