// The entries of the message dialog, the canned dialogs, the resource cache
// and the on-screen keyboard that the other directories call.
#pragma once

#include <cstdint>

namespace ui_dialogs {

// Message dialog (a0 = the MessageDialog, 0x108644).
constexpr uint32_t MSG_DIALOG_CTOR = 0x000045EC;  // v0 = a0
constexpr uint32_t MSG_DIALOG_DESTROY = 0x00004600;  // a0 = dialog or 0, a1 = flags: bit 0 frees it
constexpr uint32_t MSG_DIALOG_INIT = 0x0000463C;  // a1 = arena id (0xFFFF = none), a2 = arena size
constexpr uint32_t MSG_DIALOG_BEGIN_FRAME = 0x000046A8;  // shuts a finished dialog down
constexpr uint32_t MSG_DIALOG_END_DRAW = 0x00004708;  // reads the status once, so a shut-down dialog turns idle
constexpr uint32_t MSG_DIALOG_ABORT = 0x00004754;  // v0 = the firmware answer
constexpr uint32_t MSG_DIALOG_STATUS = 0x00004770;  // v0 = 0 idle, 2 running, 3 finished, 4 shutting down
constexpr uint32_t MSG_DIALOG_ERROR_CODE = 0x000047BC;  // a1 = firmware error code, shown by the firmware; v0 = 0

// Canned dialogs: a0 = the MessageDialog; each shows the module text at the address in its name; v0 = 0.
// a1 = 0: 0xE55C0, cursor on yes; 1: 0xE55F4, cursor on no; other: 0xE55F4, cursor on yes
constexpr uint32_t QUESTION_BY_CHOICE = 0x00004848;
constexpr uint32_t QUESTION_E569C = 0x000048F4;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E56F4 = 0x0000498C;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5768 = 0x00004A24;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E57C4 = 0x00004ABC;  // yes/no, cursor on no
constexpr uint32_t NOTICE_E5870 = 0x00004B54;  // one button
constexpr uint32_t QUESTION_E5970 = 0x00004BE4;  // yes/no, cursor on no
// a1 = 2: format 0xE5630 filled with text a2; 4: 0xE59D4; other: firmware error code a1
constexpr uint32_t NOTICE_BY_CODE = 0x00004C88;
constexpr uint32_t NOTICE_BY_KIND = 0x00004D88;  // a1 = 5: 0xE59F8, otherwise 0xE5A1C
constexpr uint32_t QUESTION_E5A40 = 0x00004E28;  // yes/no, cursor on no
constexpr uint32_t NOTICE_E5ABC = 0x00004EC0;  // one button
constexpr uint32_t NOTICE_E5C28 = 0x00004FE0;  // one button
constexpr uint32_t QUESTION_E5C4C = 0x00005070;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5C80 = 0x00005108;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5CB4 = 0x000051A0;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5CE0 = 0x00005238;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5D50 = 0x000052D0;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5DC0 = 0x00005368;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5E38 = 0x00005400;  // yes/no, cursor on no
constexpr uint32_t QUESTION_E5EA4 = 0x00005498;  // yes/no, cursor on no
constexpr uint32_t NOTICE_BY_NUMBER = 0x00005560;  // a1 = 1: 0xE5F58, otherwise 0xE5F24
constexpr uint32_t NOTICE_E5F7C = 0x000055F0;  // one button
constexpr uint32_t QUESTION_YES_E5FA0 = 0x00005680;  // yes/no, cursor on yes
constexpr uint32_t QUESTION_YES_E5FC4 = 0x00005718;  // yes/no, cursor on yes
constexpr uint32_t NOTICE_E6028 = 0x000057B0;  // one button, second line 0xE55B8
constexpr uint32_t NOTICE_E59D4 = 0x000058DC;  // one button
constexpr uint32_t NOTICE_E6118 = 0x0000596C;  // one button
constexpr uint32_t NOTICE_E6150 = 0x000059FC;  // one button
constexpr uint32_t NOTICE_E61A8 = 0x00005A8C;  // one button
constexpr uint32_t NOTICE_E61EC = 0x00005B1C;  // one button

// The message dialog's answer.
constexpr uint32_t MSG_DIALOG_BUTTON = 0x00005C28;  // v0 = the pressed button: 1 yes, 2 no

// Fonts (a0 = FontResource).
constexpr uint32_t FIND_TEXT_OBJECT = 0x0000642C;  // a1 = key: v0 = the text object, or 0
constexpr uint32_t DISCARD_TEXT_OBJECT = 0x00006448;  // a1 = key
constexpr uint32_t FONT_TEXT_SLOT = 0x00006B00;  // a1 = slot k: v0 = its text (slot 9 for k >= 10)
constexpr uint32_t FONT_GLYPH = 0x00006CEC;  // a1 = character: v0 = its GlyphEntry, else U+FFE1's

// Resource cache (a0 = the ResourceCache, 0x108620).
constexpr uint32_t CACHE_CTOR = 0x00007240;  // v0 = a0
constexpr uint32_t CACHE_DESTROY = 0x00007270;  // a1 = flags: bit 0 frees it
constexpr uint32_t CACHE_INIT = 0x000072A0;  // does nothing
constexpr uint32_t CACHE_FRAME_START = 0x00007380;  // steps every font's text objects
constexpr uint32_t CACHE_END_DRAW = 0x000073BC;  // does nothing
constexpr uint32_t CACHE_LOAD_TEXT_TABLE = 0x000073C4;  // a1 = file name, a2 = archive hash or 0: v0 = table key
// a1 = glyph-page file, a2 = glyph-table file, a3 = metrics file, t0 = archive hash or 0: v0 = font key
constexpr uint32_t CACHE_LOAD_FONT = 0x000074B4;
constexpr uint32_t CACHE_FIND_FONT = 0x000075FC;  // a1 = font key: v0 = the FontResource, or 0
// a1 = font key, a2 = glyph-page file, a3 = archive hash or 0: v0 = page index
constexpr uint32_t CACHE_ADD_FONT_PAGE = 0x00007648;
constexpr uint32_t CACHE_ADD_SYMBOL_PAGE = 0x00007674;  // as CACHE_ADD_FONT_PAGE, for a symbol page
constexpr uint32_t CACHE_LOADING = 0x0000774C;  // v0 = 1 while an entry still loads
// a1 = preferred table key or 0, a2 = name hash: v0 = text, 0xE6290 when not found
constexpr uint32_t FIND_TEXT = 0x0000791C;
constexpr uint32_t PLACE_TEXT_BY_NAME = 0x000079DC;  // a1 = TextPlacement: places the text it names
constexpr uint32_t PLACE_TEXT = 0x00007B34;  // a1 = TextPlacement, a2 = UTF-16 text or 0
constexpr uint32_t BIND_TEXT_SLOT_BY_NAME = 0x00007C78;  // a1 = TextSlotRequest: v0 = the text bound
constexpr uint32_t BIND_TEXT_SLOT = 0x00007CD4;  // a1 = TextSlotRequest, a2 = text: v0 = the font

// On-screen keyboard (a0 = the keyboard, 0x108940).
constexpr uint32_t KEYBOARD_CTOR = 0x0000C45C;  // v0 = a0
constexpr uint32_t KEYBOARD_DESTROY = 0x0000C470;  // a1 = flags: bit 0 frees it
constexpr uint32_t KEYBOARD_INIT = 0x0000C4AC;  // does nothing
constexpr uint32_t KEYBOARD_START = 0x0000C4B4;  // a1 = input mode, a2 = initial UTF-16 text or 0
constexpr uint32_t KEYBOARD_BEGIN_FRAME = 0x0000C764;  // does nothing
constexpr uint32_t KEYBOARD_END_DRAW = 0x0000C76C;
constexpr uint32_t KEYBOARD_DONE = 0x0000C834;  // v0 = 1 once shut down with an entered length of 0 or more
constexpr uint32_t KEYBOARD_STATUS = 0x0000C884;  // v0 = firmware status

// ---- the records other directories read and write ----

namespace font_resource {
constexpr uint32_t FLAG_METRICS_FILE = 1;
constexpr uint32_t FLAGS = 8; // u32
constexpr uint32_t MAX_PAGES = 10;
constexpr uint32_t ARENA = 12; // u16
constexpr uint32_t TEXTS = 0x10;
constexpr uint32_t PAGE_NAMES = 0x20; // u32
constexpr uint32_t PAGES = 0x4C; // u32
constexpr uint32_t CELLS = 0xBC;
constexpr uint32_t GLYPH_TABLE = 0xC0; // u32
constexpr uint32_t SYMBOL_PAGE = 0xC4;
constexpr uint32_t SLOTS = 0xC8;
} // namespace font_resource

namespace globals {
constexpr uint32_t RESOURCE_CACHE = 0x108620;
constexpr uint32_t MESSAGE_DIALOG = 0x108644;
constexpr uint32_t KEYBOARD = 0x108940;
constexpr uint32_t KEYBOARD_OUTPUT = 0x1089B4; // u16
constexpr uint32_t KEYBOARD_LENGTH = 0x108AB4; // s32
} // namespace globals

namespace text_placement {
constexpr uint32_t TABLE = 0; // u32
constexpr uint32_t FONT = 4; // u32
constexpr uint32_t OBJECT = 8; // u32
constexpr uint32_t NAME = 12; // u32
constexpr uint32_t POSITION = 0x10;
constexpr uint32_t POSITION_Y = 0x14;
constexpr uint32_t POSITION_Z = 0x18; // f32
constexpr uint32_t OFFSET = 0x1C;
constexpr uint32_t OFFSET_Y = 0x20;
constexpr uint32_t SCALE = 0x28; // f32
constexpr uint32_t SCALE_Y = 0x2C; // f32
constexpr uint32_t BOX = 0x40;
constexpr uint32_t BOX_H = 0x44;
constexpr uint32_t BOX_HEIGHT = 0x44; // f32
constexpr uint32_t COLOUR = 0x48; // u32
constexpr uint32_t SIZE = 0x4C;
} // namespace text_placement

} // namespace ui_dialogs
