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

} // namespace gfx_texture
