// The resident file cache, the sprite pool and the DEFLATE decoder, at their guest addresses.
#pragma once

#include "runtime/guest.h"
#include "guest/files/manager/exports.h"

// ---- shared by the file cache and the sprite pool (cache_*.cpp, sprite_pool.cpp) ----

// The resident file cache (one global) and the file manager 88 bytes before it.
constexpr uint32_t FILE_CACHE = 0x128570;

// FileCache layout.
constexpr uint32_t FC_ENTRY_SIZE = 24;
constexpr uint32_t FC_MAX_ENTRIES = 1376;
constexpr uint32_t FC_ENTRY_COUNT = 0x8100;      // s32
constexpr uint32_t FC_LAST_INDEX = 0x8104;       // s32
constexpr uint32_t FC_HELD = 0x8108;             // PendingRecord[64]
constexpr uint32_t FC_LOADS = 0x8308;            // PendingRecord[1024]
constexpr uint32_t FC_HELD_COUNT = 0xA308;       // s32
constexpr uint32_t FC_LOAD_COUNT = 0xA30C;       // s32
constexpr uint32_t FC_FLAGS = 0xA310;            // u8
constexpr uint32_t FC_MAX_HELD = 64;
constexpr uint32_t FC_MAX_LOADS = 1024;
constexpr uint32_t FC_HELD_BUSY = 0x01;
constexpr uint32_t FC_LOADS_BUSY = 0x02;

// FileCacheEntry fields.
constexpr uint32_t FCE_HASH = 0;
constexpr uint32_t FCE_OBJECT = 4;
constexpr uint32_t FCE_ARCHIVE_KEY = 8;
constexpr uint32_t FCE_WIDTH = 12;
constexpr uint32_t FCE_HEIGHT = 16;
constexpr uint32_t FCE_KEEP = 20;

// PendingRecord: {key, done, 3 bytes unused}.
constexpr uint32_t PR_SIZE = 8;
constexpr uint32_t PR_KEY = 0;
constexpr uint32_t PR_DONE = 4;

// The sprite pool, a member of the system object.
constexpr uint32_t SPRITE_POOL = 0x108C18;
constexpr uint32_t SP_SLOT_SIZE = 188;
constexpr uint32_t SP_SLOTS = 640;
constexpr uint32_t SP_USED_SLOTS = 0x1D600;      // u32[640]
constexpr uint32_t SP_USED_COUNT = 0x1E000;      // s16
constexpr uint32_t SP_NEXT_SLOT = 0x1E004;       // s32
constexpr uint32_t SP_FLAGS = 0x1E008;           // u8, bit 0 active
constexpr uint32_t SLOT_SPRITE_PTR = 0;
constexpr uint32_t SLOT_SHOW_ONCE = 4;
constexpr uint32_t SLOT_SPRITE = 8;

// Steps refused because they would write outside their record or loop on bad
// data; each kind is logged once ("cache: ...") and counted.
enum CacheRefusal {
    CACHE_REFUSE_HELD_FULL,     // a 65th held record
    CACHE_REFUSE_LOADS_FULL,    // a 1025th load record
    CACHE_REFUSE_BAD_INDEX,     // removal at a last_index outside the table
    CACHE_REFUSE_NO_PATH,       // open by path without a name
    CACHE_REFUSE_USED_FULL,     // a 641st entry of the sprite table
    CACHE_REFUSE_BAD_COUNT,     // a sprite table count outside 0..640
    CACHE_REFUSE_KINDS,
};
void cache_refuse(CacheRefusal kind, uint32_t a, uint32_t b);
uint32_t cache_refusals(CacheRefusal kind);

// Frame of the cache's and the pool's calling functions: 32 bytes, s0-s5 at
// sp+0..sp+20, ra at sp+28 (psp_frame_enter_top(32, 6)). Entries inside a
// body find it pushed and their state in s0-s5.
// The deleting destructors of the cache and the pool: a0 object (0:
// nothing), a1 flags (bit 0 frees it); s0 the object, s1 the flags.
// `teardown` makes the call that empties the object, from the frame; the
// free returns to `free_ret`.
void cache_deleting_dtor(psp_fn teardown, uint32_t free_ret);

// ---- cache_get.cpp ----
void psp_func_0000F760(); void psp_func_0000F8AC(); void psp_func_0000F998(); void psp_func_0000FA10();
void psp_func_0000FBC4(); void psp_func_0000FBFC(); void psp_func_0000F70C(); void psp_func_0000F730();
void psp_func_0000F17C(); void psp_func_0000F218(); void psp_func_0000F260();
void psp_func_0000F30C(); void psp_func_0000F3B4(); void psp_func_0000F400();
void psp_func_0000F4B8(); void psp_func_0000F514(); void psp_func_0000F534(); void psp_func_0000F5A0();
void psp_func_0000F5C0(); void psp_func_0000F678(); void psp_func_0000FA34(); void psp_func_0000FAA0();
void psp_func_0000FB7C();

// ---- cache_entries.cpp ----
void psp_func_0000FF54(); void psp_func_0000FF78(); void psp_func_0000FFE8(); void psp_func_00010008();
void psp_func_0000FC98(); void psp_func_0000FC50(); void psp_func_000105C8(); void psp_func_000105D8();
void psp_func_000105F8(); void psp_func_00010618(); void psp_func_0000FDDC(); void psp_func_000106B8();
void psp_func_00010378(); void psp_func_00010478(); void psp_func_000104C4();
void psp_func_00010040(); void psp_func_00010080(); void psp_func_000100C0(); void psp_func_000100C4();
void psp_func_00010100(); void psp_func_0001012C();
void psp_func_0000FC34(); void psp_func_000101D8(); void psp_func_00010234(); void psp_func_0001025C();
void psp_func_000102BC(); void psp_func_000102E8(); void psp_func_00010304(); void psp_func_0001032C();
void psp_func_0000FEAC(); void psp_func_0000FEF0(); void psp_func_0000FF24();
void psp_func_0000FE8C(); void psp_func_0000FE24(); void psp_func_0000FE5C();

// ---- cache_image.cpp ----
void psp_func_00010550(); void psp_func_0000FCD4(); void psp_func_00010648(); void psp_func_0000FD6C();
void psp_func_00010688();

// ---- sprite_pool.cpp ----
void psp_func_0000E570(); void psp_func_0000E5C4(); void psp_func_0000E62C(); void psp_func_0000E764();
void psp_func_0000E7BC(); void psp_func_0000E9B0(); void psp_func_0000EA0C(); void psp_func_0000EAE4();
void psp_func_0000EB1C(); void psp_func_0000EC08(); void psp_func_0000EC38(); void psp_func_0000ECEC();
void psp_func_0000ED1C(); void psp_func_0000E90C(); void psp_func_0000E948(); void psp_func_0000E994();
void psp_func_0000E688(); void psp_func_0000E6BC(); void psp_func_0000E6F0(); void psp_func_0000E8D8();
void psp_func_0000E7F4(); void psp_func_0000E808(); void psp_at_0000E81C(); void psp_func_0000E82C();
void psp_func_0000E83C(); void psp_func_0000E84C(); void psp_func_0000E8C0();

// ---- cache_setup.cpp ----
void psp_func_0000EF30(); void psp_func_0000EF70(); void psp_func_0000EFC4(); void psp_func_0000F000();
void psp_func_0000F054(); void psp_func_0000F0A8(); void psp_func_0000F0E8(); void psp_func_0000F13C();
void psp_func_0000FDF8();

// ---- inflate.cpp, inflate_bits.cpp, inflate_containers.cpp ----
// The DEFLATE decoder and its gzip and zlib front ends.
void psp_func_000BE974();
void psp_func_000CAED8(); void psp_func_000CB0FC(); void psp_func_000CAFB0();
void psp_func_000CB1D8(); void psp_func_000CB2C0();
// Pieces of those routines that only the routine itself enters, with its
// state in registers no description records: reached any other way, they
// report like an unregistered address and end the run.
template <uint32_t Address>
void psp_inflate_piece() { psp_unresumable_entry(Address); }
