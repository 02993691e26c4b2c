// The sprite pool's, the resident file cache's and the decoders' entries that the other directories call.
#pragma once

#include <cstdint>

namespace files_cache {

constexpr uint32_t SPRITE_POOL_CTOR = 0x0000E570;  // a0 = pool; v0 = a0
constexpr uint32_t SPRITE_POOL_DESTROY = 0x0000E5C4;  // a0 = pool or 0, a1 = flags (bit 0 frees)
constexpr uint32_t SPRITE_POOL_INIT = 0x0000E62C;  // a0 = pool
constexpr uint32_t SPRITE_POOL_FRAME_START = 0x0000E764;  // a0 = pool
constexpr uint32_t SPRITE_FREE = 0x0000E90C;  // a0 = pool, a1 = sprite
constexpr uint32_t SPRITE_POOL_DRAW = 0x0000E9B0;  // a0 = pool
constexpr uint32_t SPRITE_ALLOC = 0x0000EAE4;  // a0 = pool; v0 = sprite or 0
constexpr uint32_t SPRITE_ALLOC_BY_NAME = 0x0000EC08;  // a0 = pool, a1 = file name, a2 = archive key or 0; v0 = sprite or 0
constexpr uint32_t SPRITE_ALLOC_BY_HASH = 0x0000ECEC;  // a0 = pool, a1 = name hash, a2 = archive key or 0; v0 = sprite or 0
constexpr uint32_t FLUSH_HELD = 0x0000F000;  // a0 = cache: closes every held request
constexpr uint32_t HOLD_REQUEST = 0x0000F17C;  // a0 = cache, a1 = path, a2 = plain flag, a3 = arena; v0 = key
constexpr uint32_t HOLD_REQUEST_IN_ARCHIVE = 0x0000F30C;  // a0 = cache, a1 = archive key, a2 = name, a3 = plain flag, t0 = arena
constexpr uint32_t DROP_HELD = 0x0000F4B8;  // a0 = cache, a1 = key
constexpr uint32_t GET_BY_NAME = 0x0000F998;  // a0 = cache, a1 = name, a2 = archive key or 0; v0 = key
constexpr uint32_t GET_BY_HASH = 0x0000FA10;  // a0 = cache, a1 = name hash, a2 = archive key or 0; v0 = key
constexpr uint32_t RELEASE = 0x0000FBC4;  // a0 = cache, a1 = name hash
constexpr uint32_t RELEASE_BY_OBJECT = 0x0000FBFC;  // a0 = cache, a1 = object
constexpr uint32_t PURGE = 0x0000FC34;  // a0 = cache, a1 = mode
constexpr uint32_t SET_KEEP = 0x0000FC50;  // a0 = cache, a1 = name hash, a2 = value; v0 = entry or 0
constexpr uint32_t DATA = 0x0000FC98;  // a0 = cache, a1 = name hash; v0 = the entry's object or 0
constexpr uint32_t UPLOAD = 0x0000FCD4;  // a0 = cache, a1 = name hash
constexpr uint32_t FREE_UPLOAD = 0x0000FD6C;  // a0 = cache, a1 = name hash
constexpr uint32_t EXCHANGE = 0x0000FDDC;  // a0 = cache, a1 a2 = name hashes
constexpr uint32_t WIDTH = 0x000105D8;  // a0 = cache, a1 = name hash
constexpr uint32_t HEIGHT = 0x000105F8;  // a0 = cache, a1 = name hash
constexpr uint32_t TEXTURE_SIZE = 0x00010618;  // a0 = cache, a1 = two words for width and height, a2 = name hash
constexpr uint32_t INFLATE = 0x000BE974;  // a0 = output, a1 = capacity, a2 = stream, a3 = end-position word or 0
constexpr uint32_t GZIP_DECODE = 0x000CAED8;  // a0 = output, a1 = capacity, a2 = member, a3 = CRC word or 0
constexpr uint32_t ZLIB_DECODE = 0x000CB1D8;  // a0 = output, a1 = capacity, a2 = stream, a3 = checksum word or 0

// ---- the records other directories read and write ----

namespace file_cache {
constexpr uint32_t ENTRY_COUNT = 0x8100; // s32; the 24-byte entries start at +0
} // namespace file_cache

namespace file_cache_entry {
constexpr uint32_t SIZE = 0x18;
} // namespace file_cache_entry

namespace globals {
constexpr uint32_t SPRITE_POOL = 0x108C18;
constexpr uint32_t FILE_CACHE = 0x128570;
constexpr uint32_t FILE_CACHE_LOADS = 0x130878; // u32
constexpr uint32_t FILE_CACHE_LOAD_COUNT = 0x13287C; // s32
constexpr uint32_t LOAD_FLAGS = 0x132880; // u8
} // namespace globals

namespace sprite_pool {
constexpr uint32_t SLOT_SHOW_ONCE = 4; // u8
constexpr uint32_t SLOT_SPRITE = 8;
constexpr uint32_t SLOT_SIZE = 0xBC;
constexpr uint32_t USED_COUNT = 0x1E000; // s16
constexpr uint32_t FLAGS = 0x1E008; // u8
} // namespace sprite_pool

} // namespace files_cache
