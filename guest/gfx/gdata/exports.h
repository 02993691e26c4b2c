// The chunked graphics-data library's entries that the other directories call.
#pragma once

#include <cstdint>

namespace gfx_gdata {

constexpr uint32_t INSTALL_ALLOCATOR_0 = 0x000C672C;  // a0 = allocator or 0: the first allocator pair
constexpr uint32_t INSTALL_ALLOCATOR_1 = 0x000C6770;  // a0 = allocator or 0: the second pair
constexpr uint32_t INSTALL_ALLOCATOR_2 = 0x000C67A4;  // a0 = allocator or 0: the third pair
constexpr uint32_t CREATE = 0x000C6C78;  // a0 = picture chunk or 0; v0 = new object or 0
constexpr uint32_t RELEASE = 0x000C6DA4;  // a0 = object or 0: drops one reference
constexpr uint32_t LOAD_DATA = 0x000C6F58;  // a0 = object, a1 = data, a2 = size or 0, a3 = picture index; v0 = 1 or 0
constexpr uint32_t IMAGE_BLOCK = 0x000C765C;  // a0 = object or 0; v0 = its image block
constexpr uint32_t IMAGE_LEVEL_ADDRESS = 0x000C7684;  // a0 = object, a1 = level, a2 = frame; v0 = address or 0
constexpr uint32_t UPLOAD = 0x000C82A8;  // a0 = object: copies to video memory, builds its command list
constexpr uint32_t RELEASE_COPIES = 0x000C8474;  // a0 = object: frees the upload and the prebuilt list
constexpr uint32_t DRAW = 0x000C90D8;  // a0 = object; v0 = 1 when its commands were appended
constexpr uint32_t CREATE_IMAGE = 0x000CA994;  // a0 = object, a1 = format, a2 = width, a3 = height, t0.. levels

} // namespace gfx_gdata
