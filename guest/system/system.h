// The game system layer: heap, pad, random numbers, name hash, list cursor
// and the system object's services, at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- heap arena, heap object and arena stack, pool-backed arenas, frame-temporary blocks (heap*.cpp) ----

// Guest addresses the heap code names.
constexpr uint32_t HEAP_OBJECT = 0x105BC0;      // the game's one Heap
constexpr uint32_t HEAP_ARENAS = 1280;          // offset of the arena records
constexpr uint32_t HEAP_ARENA_SIZE = 56;
constexpr uint32_t HEAP_BACKING_SIZE = 20;
constexpr uint32_t HEAP_STACK = 4864;           // arena stack, 10 entries
constexpr uint32_t HEAP_STACK_ENTRIES = 10;
constexpr uint32_t HEAP_DEPTH = 4904;           // u8
constexpr uint32_t HEAP_COUNT = 4908;
constexpr uint32_t HEAP_MAX_ARENAS = 64;

// Refusals of requests that would corrupt the heap; each kind is logged once
// ("system: ...") and counted.
enum HeapRefusal {
    HEAP_REFUSE_SIZE_WRAPS,   // rounded request size wraps past 2^32
    HEAP_REFUSE_NO_FIT,       // no free block holds the request
    HEAP_REFUSE_NO_ARENA,     // operation on arena record 0 or a cleared arena
    HEAP_REFUSE_BAD_LIST,     // a list walk did not end (corrupt list, double free)
    HEAP_REFUSE_STACK_FULL,   // enter past the arena stack's depth
    HEAP_REFUSE_STACK_EMPTY,  // leave at depth 0
    HEAP_REFUSE_TABLE_FULL,   // a 65th arena
    HEAP_REFUSE_POOL,         // the firmware gave no pool block for an arena
    HEAP_REFUSE_KINDS,
};
void heap_refuse(HeapRefusal kind, uint32_t a, uint32_t b);
uint32_t heap_refusals(HeapRefusal kind);

// Guest stack frames of the heap's calling functions: s0..s(n-1) saved at
// sp + save_at + 4i, ra at sp + size - 4.
inline void heap_frame_enter(uint32_t size, uint32_t save_at, int n) {
    psp_cpu.gpr[PSP_SP] -= size;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    for (int i = 0; i < n; ++i) psp_write32(sp + save_at + 4u * (uint32_t)i, psp_cpu.gpr[PSP_S0 + i]);
    psp_write32(sp + size - 4, psp_cpu.gpr[PSP_RA]);
}
inline void heap_frame_leave(uint32_t size, uint32_t save_at, int n) {
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    for (int i = 0; i < n; ++i) psp_cpu.gpr[PSP_S0 + i] = psp_read32(sp + save_at + 4u * (uint32_t)i);
    psp_cpu.gpr[PSP_RA] = psp_read32(sp + size - 4);
    psp_cpu.gpr[PSP_SP] = sp + size;
}

// heap_arena.cpp
void psp_func_00000000(); void psp_func_00000010(); void psp_func_00000038(); void psp_func_00000064();
void psp_func_000000A0(); void psp_func_00000120(); void psp_func_00000234(); void psp_func_00000274();
void psp_func_00000308(); void psp_func_00000324(); void psp_func_0000034C(); void psp_func_00000410();
void psp_func_000004C8(); void psp_func_000004D0(); void psp_func_000004E0(); void psp_func_000004F0();
void psp_func_00000500(); void psp_func_0000050C();
void psp_at_00000058(); void psp_at_00000094(); void psp_at_000000F8(); void psp_at_00000108();
void psp_at_00000110(); void psp_at_00000260(); void psp_at_00000268(); void psp_at_000002AC();
void psp_at_000002CC(); void psp_at_000002E4(); void psp_at_000002FC(); void psp_at_00000300();
void psp_at_00000318(); void psp_at_00000378(); void psp_at_00000388(); void psp_at_0000038C();
void psp_at_00000394(); void psp_at_00000398(); void psp_at_000003E4(); void psp_at_000003E8();
void psp_at_000003F0(); void psp_at_00000524(); void psp_at_0000052C();
// heap.cpp
void psp_func_00000534(); void psp_func_0000057C(); void psp_func_000005D0(); void psp_func_000005F0();
void psp_func_00000638(); void psp_func_00000798(); void psp_func_000007B4(); void psp_func_000007DC();
void psp_func_00000814(); void psp_func_000008CC(); void psp_func_00000AF4(); void psp_func_00000B14();
void psp_func_0000109C(); void psp_func_000010CC(); void psp_func_00001108();
void psp_at_00000584(); void psp_at_00000598(); void psp_at_000005BC(); void psp_at_000005C4();
void psp_at_000005C8(); void psp_at_00000624(); void psp_at_00000680(); void psp_at_00000698();
void psp_at_000007CC(); void psp_at_000007D4(); void psp_at_000007F0(); void psp_at_0000084C();
void psp_at_0000085C(); void psp_at_00000888(); void psp_at_00000890(); void psp_at_000008AC();
void psp_at_00000B0C(); void psp_at_00000B40(); void psp_at_00000B48(); void psp_at_00000B50();
void psp_at_00000B54(); void psp_at_00000B60(); void psp_at_000010B4(); void psp_at_000010C0();
void psp_at_000010EC(); void psp_at_000010FC(); void psp_at_0000111C(); void psp_at_00001128();
// heap_pool.cpp
void psp_func_000006AC(); void psp_func_000006D4(); void psp_func_00000784(); void psp_func_00000948();
void psp_func_00000980(); void psp_func_0000099C(); void psp_func_00000A00(); void psp_func_00000AD4();
void psp_func_00000B6C(); void psp_func_00000B94(); void psp_func_00000C24(); void psp_func_00000E20();
void psp_func_00000E5C(); void psp_func_00000E78(); void psp_func_00000EA4(); void psp_func_00000F08();
void psp_func_00000FE0(); void psp_func_00000FE8(); void psp_func_00000FEC(); void psp_func_00000FFC();
void psp_at_000006EC(); void psp_at_00000740(); void psp_at_00000758(); void psp_at_00000774();
void psp_at_000009BC(); void psp_at_000009DC(); void psp_at_000009E4(); void psp_at_00000BAC();
void psp_at_00000BDC(); void psp_at_00000C14(); void psp_at_00000EBC(); void psp_at_00000EC4();
// heap_frame.cpp
void psp_func_00000418(); void psp_func_00000450(); void psp_func_00000478(); void psp_func_00001020();
void psp_func_00001054();
void psp_at_0000043C(); void psp_at_00000444(); void psp_at_00000448(); void psp_at_00000498();
void psp_at_000004A4(); void psp_at_000004B8(); void psp_at_0000105C(); void psp_at_0000106C();
void psp_at_00001080();

// ---- pad input object (pad.cpp) ----
void psp_func_00001134(); void psp_func_00001170(); void psp_func_000011AC(); void psp_func_000011B8();
void psp_func_0000127C(); void psp_func_00001324(); void psp_func_0000137C(); void psp_func_00001454();
void psp_func_000014C4(); void psp_func_000014F0();
void psp_at_00001158(); void psp_at_000011A0(); void psp_at_00001208(); void psp_at_00001218();
void psp_at_00001228(); void psp_at_00001238(); void psp_at_00001258(); void psp_at_000012B4();
void psp_at_000012CC(); void psp_at_000012E0(); void psp_at_000012F4(); void psp_at_0000133C();
void psp_at_00001360(); void psp_at_0000139C(); void psp_at_000013C8(); void psp_at_000013F0();
void psp_at_00001404(); void psp_at_00001414(); void psp_at_00001424(); void psp_at_00001428();
void psp_at_0000146C(); void psp_at_00001490(); void psp_at_000014B0(); void psp_at_00001504();
void psp_at_00001510();

// ---- random numbers (random.cpp) ----
void psp_func_0000151C(); void psp_func_000015A0(); void psp_func_00001600(); void psp_func_00001654();
void psp_func_000016EC(); void psp_func_00001740(); void psp_func_0000179C();
void psp_at_00001538(); void psp_at_00001548(); void psp_at_000015B8(); void psp_at_0000163C();
void psp_at_0000166C(); void psp_at_0000167C(); void psp_at_0000168C(); void psp_at_0000169C();
void psp_at_000016A4(); void psp_at_000016AC(); void psp_at_0000175C(); void psp_at_000017A4();
void psp_at_000017BC(); void psp_at_000017D4(); void psp_at_000017E8();

// ---- name hash (name_hash.cpp) ----
void psp_func_0000200C(); void psp_func_00002028(); void psp_func_00002050(); void psp_func_0000206C();
void psp_func_00002080(); void psp_func_0000209C(); void psp_func_000020E8();
void psp_body_00002028(uint32_t entry); void psp_body_0000209C(uint32_t entry);
void psp_at_0000204C(); void psp_at_000020C0();

// ---- list cursor (list_cursor.cpp) ----
void psp_func_00001840(); void psp_func_00001854(); void psp_func_00001868(); void psp_func_000018A4();
void psp_func_000018D0(); void psp_func_00001900(); void psp_func_000019BC(); void psp_func_00001A7C();
void psp_func_00001B38(); void psp_func_00001BF8();
void psp_at_00001898(); void psp_at_00001930(); void psp_at_00001948(); void psp_at_00001970();
void psp_at_0000198C(); void psp_at_00001994(); void psp_at_00001998(); void psp_at_000019F8();
void psp_at_000019FC(); void psp_at_00001A14(); void psp_at_00001A20(); void psp_at_00001A3C();
void psp_at_00001A54(); void psp_at_00001A58(); void psp_at_00001AAC(); void psp_at_00001AC4();
void psp_at_00001AEC(); void psp_at_00001B08(); void psp_at_00001B10(); void psp_at_00001B14();
void psp_at_00001B74(); void psp_at_00001B78(); void psp_at_00001B90(); void psp_at_00001B9C();
void psp_at_00001BB8(); void psp_at_00001BD0(); void psp_at_00001BD4(); void psp_at_00001C60();
void psp_at_00001C68(); void psp_at_00001C9C();
