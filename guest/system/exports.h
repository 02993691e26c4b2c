// The game system layer's entries that the other directories call.
#pragma once

#include <cstdint>

namespace sys {

// Heap (a0 = the heap, 0x105BC0); arena ids use their low 16 bits
constexpr uint32_t ARENA_BYTES_USED = 0x000004F0;   // a0 = arena record; v0 = bytes in use
constexpr uint32_t HEAP_DELETE = 0x00000534;        // a1 = block or 0
constexpr uint32_t HEAP_CREATE_POOL_ARENA = 0x000006AC; // a1 = id, a2 = size
constexpr uint32_t HEAP_FIND_ARENA = 0x00000798;    // a1 = id; v0 = arena record or 0
constexpr uint32_t HEAP_ENTER_ARENA = 0x000007DC;   // a1 = id; v0 = the record pushed
constexpr uint32_t HEAP_INIT = 0x00000814;  // a1 = default size, a2 = video offset, a3 = fourth argument
constexpr uint32_t HEAP_LEAVE_ARENA = 0x000008CC;   // pops the arena stack
constexpr uint32_t HEAP_DELETE_POOL_ARENA = 0x00000948; // a1 = id
constexpr uint32_t HEAP_CURRENT_ARENA = 0x00000AF4; // v0 = top of the arena stack or 0
constexpr uint32_t HEAP_ALLOC_IN = 0x00000B14;      // a1 = size, a2 = alignment, a3 = id (0xFFFF current); v0 = block
constexpr uint32_t HEAP_CREATE_SUB_ARENA = 0x00000B6C; // a1 = parent id (0xFFFF current), a2 = id, a3 = size
constexpr uint32_t HEAP_DELETE_SUB_ARENAS = 0x00000E20; // a1 = parent id
constexpr uint32_t HEAP_CHECK = 0x00001020;         // a1 = age: releases aged frame-temporary blocks
constexpr uint32_t HEAP_ALLOC = 0x0000109C;         // a1 = size, a2 = alignment; v0 = block in the current arena
constexpr uint32_t HEAP_ALLOC_VRAM = 0x000010CC;    // a1 = size, a2 = alignment; v0 = block in arena 0

// Pad input object
constexpr uint32_t PAD_INIT = 0x000011B8;  // a0 = pad object, a1 = delay, a2 = interval, a3 = fold switch
constexpr uint32_t PAD_READ = 0x0000137C;           // a0 = pad object; the per-frame read
constexpr uint32_t PAD_CLEAR = 0x000014C4;          // a0 = pad object; the button and stick masks = 0

// Random numbers (a0 = generator)
constexpr uint32_t RANDOM_NEXT = 0x000015A0;        // v0 = the new state
constexpr uint32_t RANDOM_RANGE = 0x00001600;       // a1 = lo, a2 = hi; v0 in lo..hi
constexpr uint32_t RANDOM_RANGE_FLOAT = 0x000016EC; // a1 = decimal places, f12 = lo, f13 = hi; f0

// List cursor over two axes (a0 = cursor)
constexpr uint32_t LIST_CURSOR_CTOR = 0x00001854;   // v0 = a0
constexpr uint32_t LIST_CURSOR_DTOR = 0x00001868;   // a1 = flags (bit 0 frees)
constexpr uint32_t LIST_CURSOR_SETUP = 0x000018A4;  // a1/a2 = windows, a3/t0 = totals, t1/t2 = owner values, t3/stack = wrap
constexpr uint32_t LIST_CURSOR_BACK1 = 0x00001900;  // step back on axis 1
constexpr uint32_t LIST_CURSOR_FORWARD1 = 0x000019BC; // step forward on axis 1
constexpr uint32_t LIST_CURSOR_BACK0 = 0x00001A7C;  // step back on axis 0
constexpr uint32_t LIST_CURSOR_FORWARD0 = 0x00001B38; // step forward on axis 0
constexpr uint32_t LIST_CURSOR_SET = 0x00001BF8;    // a1 = axis, a2 = cursor, clamped

constexpr uint32_t NAME_HASH = 0x0000200C;          // a0 = name, a1 = byte limit (-1 = none); v0 = hash

// System object (a0 = the system object)
constexpr uint32_t SYSTEM_INIT = 0x00002238;  // a0 = system object, a1 = list size, a2 = graphics-data size
constexpr uint32_t SYSTEM_BEGIN_FRAME = 0x00002490;  // a0 = system object
constexpr uint32_t SYSTEM_FRAME_SETUP = 0x000024E0;  // a0 = system object
constexpr uint32_t SYSTEM_END_DRAW = 0x00002730;  // a0 = system object
constexpr uint32_t SYSTEM_FLUSH = 0x0000279C;  // a0 = system object
constexpr uint32_t SYSTEM_END_FRAME = 0x000027F4;  // a0 = system object: GE sync, vertical blank, dialogs, swap
constexpr uint32_t SYSTEM_DISPLAY_SWITCH = 0x000028C0;  // a0 = system object, a1 = on
constexpr uint32_t SYSTEM_START_UP_HOOK = 0x000029D8;  // nothing to do

// Screen fader (a0 = fader)
constexpr uint32_t FADE_IN = 0x00002FE0;            // a1 = preset, a2 = colour index
constexpr uint32_t FADE_OUT = 0x00003018;           // a1 = preset, a2 = colour index

constexpr uint32_t TEXT_SURFACE_SET_PEN = 0x00003A7C; // a0 = text surface, a1 = x, a2 = y, a3 = flag

// ---- the records other directories read and write ----

namespace fader {
constexpr uint32_t FLAG_RUNNING = 2;
constexpr uint32_t RUNNING = 2;
constexpr uint32_t STATE_RUNNING = 2;
} // namespace fader

namespace globals {
constexpr uint32_t HEAP = 0x105BC0;
constexpr uint32_t PAD = 0x106EF8;
constexpr uint32_t PAD_HELD = 0x106F0C; // u32
constexpr uint32_t PAD_PRESSED = 0x106F10; // u32
constexpr uint32_t PAD_REPEAT = 0x106F18; // u32
constexpr uint32_t PAD_FLAGS = 0x106F70; // u32
constexpr uint32_t PAD_STICK_PRESSED = 0x106F7C; // u32
constexpr uint32_t PAD_STICK_HELD = 0x106F84; // u32
constexpr uint32_t RANDOM = 0x106FD8;
constexpr uint32_t SYSTEM_OBJECT = 0x107A90;
constexpr uint32_t RESOURCE_CACHE = 0x108620;
constexpr uint32_t MESSAGE_DIALOG = 0x108644;
constexpr uint32_t FADER = 0x108ABC;
constexpr uint32_t SPRITE_POOL = 0x108C18;
} // namespace globals

namespace heap_arena {
constexpr uint32_t ID = 0x2E; // u16
} // namespace heap_arena

namespace pad_input {
constexpr uint32_t HELD = 0x14; // u32
constexpr uint32_t PRESSED = 0x18; // u32
constexpr uint32_t RELEASED = 0x1C; // u32
constexpr uint32_t REPEAT = 0x20; // u32
} // namespace pad_input

namespace text_surface {
constexpr uint32_t WIDTH = 0; // s16
constexpr uint32_t HEIGHT = 2; // s16
constexpr uint32_t PAGE_BYTES = 4; // u32
constexpr uint32_t PIXELS = 8; // u32
constexpr uint32_t FONT = 0x10; // u32
constexpr uint32_t GLYPH = 0x14;
constexpr uint32_t GLYPH_X = 0x18; // s32
constexpr uint32_t GLYPH_Y = 0x1C; // s32
constexpr uint32_t GLYPH_BUF_W = 0x20; // u16
constexpr uint32_t GLYPH_BUF_H = 0x22; // u16
constexpr uint32_t GLYPH_BUF_LINE = 0x24; // u16
constexpr uint32_t GLYPH_PAD = 0x26; // u16
constexpr uint32_t GLYPH_BUF = 0x28; // u32
constexpr uint32_t ASCENDER = 0x34; // s32
constexpr uint32_t STATE = 0x134; // u32
constexpr uint32_t SHOW = 0x138; // u32
constexpr uint32_t TEXT = 0x158; // u32
constexpr uint32_t ADVANCE = 0x15C; // s32
constexpr uint32_t LINE_SPACING = 0x160; // s32
constexpr uint32_t PAGE_COUNT = 0x164; // u8
constexpr uint32_t PAGE = 0x165; // u8
constexpr uint32_t PALETTES = 0x168; // u32
constexpr uint32_t CLIP = 0x16C; // s32
constexpr uint32_t TRANSLATION = 0x188; // f32
constexpr uint32_t ROTATION = 0x194; // f32
constexpr uint32_t SCALE = 0x1A0; // f32
constexpr uint32_t VERTICES = 0x200;
} // namespace text_surface

} // namespace sys
