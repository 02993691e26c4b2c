// The texture, sprite and system-font entries that the other directories call.
#pragma once

#include <cstdint>

namespace gfx_texture {

constexpr uint32_t DRAW_FONT_TEXT = 0x00003F4C;  // a0 = system-font text
constexpr uint32_t RENDER_FONT_TEXT = 0x000041B4;  // a0 = text, a1 = string, a2 = x, a3 = y, in the current layer
constexpr uint32_t REGISTRY_CTOR = 0x0000AE1C;  // a0 = registry; v0 = a0
constexpr uint32_t REGISTRY_DESTROY = 0x0000AE50;  // a0 = registry or 0, a1 = flags (bit 0 frees)
constexpr uint32_t REGISTRY_INIT = 0x0000AE8C;  // a0 = registry, a1 = arena id
constexpr uint32_t TEXTURE_SET_CTOR = 0x0000BFA0;  // a0 = texture set; v0 = a0
constexpr uint32_t TEXTURE_SET_DESTROY = 0x0000BFC4;  // a0 = texture set or 0, a1 = flags (bit 0 frees)
constexpr uint32_t TEXTURE_SET_INIT = 0x0000C000;  // a0 = texture set, a1 = arena id
constexpr uint32_t SPRITE_CONSTRUCT = 0x0000C988;  // a0 = sprite; v0 = a0
constexpr uint32_t SPRITE_DESTROY = 0x0000CA68;  // a0 = sprite or 0, a1 = flags (bit 0 frees)
constexpr uint32_t SPRITE_RESOLVE_TEXTURE_SIZE = 0x0000CAA4;  // a0 = sprite
constexpr uint32_t SPRITE_DRAW = 0x0000DACC;  // a0 = sprite
constexpr uint32_t SPRITE_RELEASE_TEXTURE = 0x0000DB40;  // a0 = sprite
constexpr uint32_t SPRITE_SLOT_INIT_BY_NAME = 0x0000DC78;  // a0 = sprite, a1 = slot, a2 = file name, a3 = archive
constexpr uint32_t SPRITE_SLOT_INIT_BY_HASH = 0x0000DCA0;  // a0 = sprite, a1 = slot, a2 = name hash, a3 = archive
constexpr uint32_t TEXTURE_LOAD_BY_HASH = 0x0000DDEC;  // a0 = sprite, a1 = name hash, a2 = archive
constexpr uint32_t TEXTURE_RELOAD_BY_HASH = 0x0000DEE8;  // a0 = sprite, a1 = name hash, a2 = archive
constexpr uint32_t SPRITE_SET_RECT = 0x0000DFCC;  // a0 = sprite, a1 = x y z, a2 = width height, a3-t2 = source rectangle
constexpr uint32_t SPRITE_SET_QUAD = 0x0000E13C;  // a0 = sprite, a1 = four corners, a2-t1 = source rectangle
constexpr uint32_t SPRITE_SET_CLIP = 0x0000E22C;  // a0 = sprite, a1 = x y, a2 = width height
constexpr uint32_t SPRITE_SLOT_INIT = 0x0000E4B0;  // a0 = sprite, a1 = slot
constexpr uint32_t SPRITE_SET_TEXTURE = 0x0000E504;  // a0 = sprite, a1 = name hash, a2 = owned (0 = borrowed)

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t CLIP_SWITCH_BIT = 4;
constexpr uint32_t REGISTRY = 0x1085D0;
constexpr uint32_t TEXTURE_SET = 0x108600;
constexpr uint32_t CLIP_SWITCH = 0x126C20; // u8
} // namespace globals

namespace sprite {
constexpr uint32_t FLAGS = 0; // u32
constexpr uint32_t FLAG_IN_USE = 1;
constexpr uint32_t HASH = 4; // u32
constexpr uint32_t FLAG_VISIBLE = 8;
constexpr uint32_t DATA = 0x10; // u32
constexpr uint32_t POS = 0x14; // f32
constexpr uint32_t DEPTH = 0x1C; // f32
constexpr uint32_t POS_Z = 0x1C; // f32
constexpr uint32_t OFFSET = 0x20; // f32
constexpr uint32_t COLOUR = 0x44; // u32
constexpr uint32_t ROTATION = 0x48; // f32
constexpr uint32_t SCALE = 0x4C; // f32
constexpr uint32_t SCALE_X = 0x50; // f32
constexpr uint32_t SCALE_Y = 0x54; // f32
constexpr uint32_t FLAG_CLIP_LOCAL = 0x80;
constexpr uint32_t SHIFT = 0xA0;
constexpr uint32_t BLEND = 0xA8;
constexpr uint32_t SLOT = 0xAA; // s16
constexpr uint32_t PARTS = 0xAC;
constexpr uint32_t FLAG_FREE_AFTER = 0x100;
} // namespace sprite

} // namespace gfx_texture
