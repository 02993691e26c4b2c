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

// ---- system_object.cpp ----

constexpr uint32_t SYSTEM_OBJECT = 0x107A90; // the game's one SystemCore

// Member and field offsets of the system object.
enum : uint32_t {
    SYS_LIST_BUFFERS = 0,      // two u32 display-list buffers
    SYS_LIST_SIZE = 8,
    SYS_LIST_CLOSED = 12,      // size of the list closed last
    SYS_LIST_INDEX = 16,       // s32, -1 before the first frame
    SYS_MATRICES = 32,
    SYS_FRAME_COUNTER = 2848,
    SYS_TEXTURE = 2880,
    SYS_TEXTURE_SET = 2928,
    SYS_RESOURCE_CACHE = 2960,
    SYS_MESSAGE_DIALOG = 2996,
    SYS_KEYBOARD_DIALOG = 3760,
    SYS_FADER = 4140,
    SYS_TEXT_LAYER = 4176,
    SYS_SPRITE_POOL = 4488,
    SYS_FRAME_FLAGS = 127380,  // bit 0: the frame's list is open
    SYS_CLASS = 127384,
    SYS_OBJECT_SIZE = 127388,
};

// Refused steps of the system object and its frame sequence; each kind is
// logged once ("system: ...") and counted.
enum SysobjRefusal {
    SYSOBJ_REFUSE_NO_LIST_BUFFER, // a display list at address 0 (failed allocation)
    SYSOBJ_REFUSE_KINDS,
};
void sysobj_refuse(SysobjRefusal kind, uint32_t a, uint32_t b);
uint32_t sysobj_refusals(SysobjRefusal kind);


void psp_func_000020F4(); void psp_func_0000217C(); void psp_func_00002238();
void psp_at_00002120(); void psp_at_00002128(); void psp_at_00002130(); void psp_at_00002138();
void psp_at_00002140(); void psp_at_00002148(); void psp_at_00002150(); void psp_at_00002158();
void psp_at_00002168(); void psp_at_000021B8(); void psp_at_000021C4(); void psp_at_000021D0();
void psp_at_000021DC(); void psp_at_000021E8(); void psp_at_000021F4(); void psp_at_00002200();
void psp_at_0000220C(); void psp_at_00002224(); void psp_at_000022A4(); void psp_at_000022B0();
void psp_at_000022C0(); void psp_at_000022D4(); void psp_at_0000231C(); void psp_at_00002324();
void psp_at_00002334(); void psp_at_00002344(); void psp_at_0000235C(); void psp_at_0000236C();
void psp_at_00002378(); void psp_at_00002380(); void psp_at_0000238C(); void psp_at_000023A4();
void psp_at_000023B0(); void psp_at_000023D0(); void psp_at_000023E4(); void psp_at_000023F8();

// ---- system_frame.cpp ----
void psp_func_00002490(); void psp_func_000024E0(); void psp_func_00002730(); void psp_func_0000279C();
void psp_at_000024A8(); void psp_at_000024B0(); void psp_at_000024B8(); void psp_at_000024C0();
void psp_at_000024C8(); void psp_at_000024D0(); void psp_at_00002520(); void psp_at_00002528();
void psp_at_00002544(); void psp_at_00002560(); void psp_at_00002570(); void psp_at_00002584();
void psp_at_00002590(); void psp_at_00002598(); void psp_at_000025AC(); void psp_at_000025B4();
void psp_at_000025BC(); void psp_at_000025C4(); void psp_at_000025CC(); void psp_at_000025D4();
void psp_at_000025DC(); void psp_at_00002624(); void psp_at_0000262C(); void psp_at_00002634();
void psp_at_00002670(); void psp_at_00002678(); void psp_at_00002680(); void psp_at_00002688();
void psp_at_00002694(); void psp_at_000026A0(); void psp_at_000026A8(); void psp_at_000026B0();
void psp_at_000026B8(); void psp_at_000026C0(); void psp_at_000026D8(); void psp_at_000026E4();
void psp_at_000026F0(); void psp_at_000026FC(); void psp_at_00002708(); void psp_at_00002748();
void psp_at_00002750(); void psp_at_00002758(); void psp_at_00002760(); void psp_at_00002768();
void psp_at_00002770(); void psp_at_00002778(); void psp_at_00002780(); void psp_at_0000278C();
void psp_at_000027C8(); void psp_at_000027E4();

// ---- end_frame.cpp ----
void psp_func_000027F4(); void psp_func_000028C0(); void psp_func_000029D8(); void psp_func_00002BBC();
void psp_at_00002814(); void psp_at_0000281C(); void psp_at_00002824(); void psp_at_00002838();
void psp_at_00002840(); void psp_at_00002850(); void psp_at_00002858(); void psp_at_00002868();
void psp_at_00002870(); void psp_at_00002880(); void psp_at_00002888(); void psp_at_00002898();
void psp_at_000028A0(); void psp_at_000028D0(); void psp_at_00002BD0(); void psp_at_00002BDC();

// ---- gdata_alloc.cpp ----
void psp_func_000029E0(); void psp_func_00002A3C(); void psp_func_00002A64(); void psp_func_00002AD4();
void psp_func_00002B10(); void psp_func_00002B80();
void psp_at_00002A08(); void psp_at_00002A18(); void psp_at_00002A24(); void psp_at_00002A58();
void psp_at_00002A8C(); void psp_at_00002AB0(); void psp_at_00002ABC(); void psp_at_00002AF4();
void psp_at_00002B00(); void psp_at_00002B38(); void psp_at_00002B5C(); void psp_at_00002B68();
void psp_at_00002BA0(); void psp_at_00002BAC();
// Deferred frees refused because their arena was missing.
uint32_t gdata_missing_arena_frees();

// ---- fader.cpp ----
void psp_func_00002BE8(); void psp_func_00002C24(); void psp_func_00002C60(); void psp_func_00002C6C();
void psp_func_00002CA0(); void psp_func_00002CA8(); void psp_func_00002CC4(); void psp_func_00002E34();
void psp_func_00002E8C(); void psp_func_00002FE0(); void psp_func_00003018();
void psp_body_00002BE8(uint32_t entry); void psp_body_00002C24(uint32_t entry);
void psp_body_00002C6C(uint32_t entry); void psp_body_00002CA8(uint32_t entry);
void psp_body_00002CC4(uint32_t entry); void psp_body_00002E34(uint32_t entry);
void psp_body_00002E8C(uint32_t entry); void psp_body_00002FE0(uint32_t entry);
void psp_body_00003018(uint32_t entry);
void psp_at_00002C08(); void psp_at_00002C54(); void psp_at_00002C80(); void psp_at_00002CB8();
void psp_at_00002D40(); void psp_at_00002D98(); void psp_at_00002DA8(); void psp_at_00002DB0();
void psp_at_00002E10(); void psp_at_00002E18(); void psp_at_00002E24(); void psp_at_00002E78();
void psp_at_00002E7C(); void psp_at_00002F10(); void psp_at_00002F14(); void psp_at_00002F64();
void psp_at_00002FC0(); void psp_at_00002FD0(); void psp_at_0000300C(); void psp_at_00003044();

// ---- text_layer.cpp ----

constexpr uint32_t TEXT_LAYER = 0x108AE0; // the system object's text layer
enum : uint32_t {
    TEXT_LAYER_FLAGS = 0,   // bit 0 active, bit 1 conversion tables installed
    TEXT_LAYER_HEAD = 4,    // LinkedList header: head, tail, lookup cache, count
    TEXT_LAYER_TAIL = 8,
    TEXT_LAYER_CACHE = 12,
    TEXT_LAYER_COUNT = 16,
    TEXT_LAYER_ARENA = 20,  // u16, 0xFFFF = none
    TEXT_LAYER_PARAM = 28,
    TEXT_LAYER_FONT = 32,
    TEXT_LAYER_TABLE = 36,  // 33 entries of 8 bytes
    TEXT_LAYER_KEY1 = 300,
    TEXT_LAYER_KEY2 = 304,
    TEXT_LAYER_CLASS = 308,
    TEXT_LAYER_SIZE = 312,
    TEXT_NODE_NEXT = 0,     // TextLayerNode, 12 bytes
    TEXT_NODE_KEY = 4,
    TEXT_NODE_SURFACE = 8,
};

// Steps of the text layer refused on bad data; each kind is logged once
// ("system: ...") and counted.
enum TextLayerRefusal {
    TEXT_REFUSE_NULL_NODE,    // removal of node 0
    TEXT_REFUSE_NO_PROGRESS,  // remove-all: the head survived its removal
    TEXT_REFUSE_LONG_LIST,    // a walk met more nodes than the count says
    TEXT_REFUSE_NO_KEY,       // step: a conversion table key is still 0
    TEXT_REFUSE_NO_NODE,      // create: the node allocation failed
    TEXT_REFUSE_ALLOC,        // allocate callback: size wraps or no room
    TEXT_REFUSE_NULL_RESULT,  // file callback: result code address 0
    TEXT_REFUSE_KINDS,
};
void text_layer_refuse(TextLayerRefusal kind, uint32_t a, uint32_t b);
uint64_t text_layer_refusals(TextLayerRefusal kind);

void psp_func_00003050(); void psp_func_000030B0(); void psp_func_00003204(); void psp_func_00003280();
void psp_func_000032A0(); void psp_func_000032B4(); void psp_func_00003384(); void psp_func_00003420();
void psp_at_00003074(); void psp_at_000030E0(); void psp_at_00003240(); void psp_at_00003244();
void psp_at_00003250(); void psp_at_00003264(); void psp_at_000032A8(); void psp_at_000033C0();
void psp_at_000033D4(); void psp_at_000033E8(); void psp_at_000033F8(); void psp_at_00003404();
void psp_at_00003414(); void psp_at_00003418(); void psp_at_00003434(); void psp_at_00003428();

// ---- text_layer_ops.cpp ----
void psp_func_00003448(); void psp_func_00003470(); void psp_func_00003494(); void psp_func_000034C4();
void psp_func_000034F0(); void psp_func_00003694(); void psp_func_000036F8(); void psp_func_0000371C();
void psp_func_00003774(); void psp_func_000037C4(); void psp_func_00003854();
void psp_at_00003484(); void psp_at_00003478(); void psp_at_000034B8(); void psp_at_000034E4();
void psp_at_00003528(); void psp_at_00003544(); void psp_at_00003560(); void psp_at_00003580();
void psp_at_00003584(); void psp_at_00003594(); void psp_at_000036BC(); void psp_at_000036D0();
void psp_at_000036DC(); void psp_at_00003710(); void psp_at_0000373C(); void psp_at_00003760();
void psp_at_00003784(); void psp_at_000037A4(); void psp_at_000037B4(); void psp_at_000037F8();
void psp_at_00003830(); void psp_at_0000386C(); void psp_at_00003888();

// ---- text_surface.cpp ----

// TextSurface record (1152 bytes) offsets.
constexpr uint32_t TS_SIZE = 1152;
constexpr uint32_t TS_WIDTH = 0;           // s16
constexpr uint32_t TS_HEIGHT = 2;          // s16
constexpr uint32_t TS_PAGE_BYTES = 4;
constexpr uint32_t TS_PIXELS = 8;
constexpr uint32_t TS_FONT = 16;
constexpr uint32_t TS_GLYPH = 20;          // glyph image record, 24 bytes
constexpr uint32_t TS_METRICS = 44;        // 33 entries of 8 bytes
constexpr uint32_t TS_STATE = 308;         // 2 constructed, 1 buffers allocated
constexpr uint32_t TS_SHOW = 312;          // u32[8]
constexpr uint32_t TS_TEXT = 344;
constexpr uint32_t TS_ADVANCE = 348;
constexpr uint32_t TS_LINE_SPACING = 352;
constexpr uint32_t TS_PAGE_COUNT = 356;    // u8
constexpr uint32_t TS_PAGE = 357;          // u8, the page the font writes into
constexpr uint32_t TS_PALETTES = 360;
constexpr uint32_t TS_CLIP = 364;          // s32 x, y, width, height
constexpr uint32_t TS_POSITION = 380;      // f32[3]
constexpr uint32_t TS_TRANSLATION = 392;   // f32[3], then rotation f32[3] at 404
constexpr uint32_t TS_SCALE = 416;         // f32[3]
constexpr uint32_t TS_VERTICES = 512;      // 16 vertices of 32 bytes
constexpr uint32_t TS_HALF_W = 1024;       // f32
constexpr uint32_t TS_HALF_H = 1028;       // f32
constexpr uint32_t TS_PEN_X = 1032;
constexpr uint32_t TS_PEN_Y = 1036;
constexpr uint32_t TS_PEN_FLAG = 1040;     // u8
constexpr uint32_t TS_CLASS = 1044;

// Steps a text surface refuses instead of writing outside its buffers; each
// kind is logged once ("system: ...") and counted.
enum TextSurfaceRefusal {
    TS_REFUSE_NO_PALETTES,   // allocate got no palette buffer
    TS_REFUSE_PIXEL_SIZE,    // pages x bytes per page past 32 bits
    TS_REFUSE_PALETTE_PAGE,  // palette fill without a buffer or past the page count
    TS_REFUSE_SHOW_PAGE,     // show flag of a page from 8 up
    TS_REFUSE_KINDS,
};
uint32_t text_surface_refusals(TextSurfaceRefusal kind);

void psp_func_00003898(); void psp_func_000038E8(); void psp_func_00003A7C(); void psp_func_00003A90();
void psp_func_00003AE8(); void psp_func_00003B44(); void psp_func_00003BA0(); void psp_func_00003C18();
void psp_func_00003C3C(); void psp_func_00003C70(); void psp_func_00003C94(); void psp_func_00003CC0();
void psp_func_00003CD4(); void psp_func_00003CEC(); void psp_func_00003D14(); void psp_func_00003D28();
void psp_func_00003DFC(); void psp_func_00003F44();
void psp_at_0000395C(); void psp_at_00003AC4(); void psp_at_00003AC8(); void psp_at_00003AD8();
void psp_at_00003AFC(); void psp_at_00003B14(); void psp_at_00003B18(); void psp_at_00003B30();
void psp_at_00003B34(); void psp_at_00003B74(); void psp_at_00003B8C(); void psp_at_00003CB4();
void psp_at_00003CA0(); void psp_at_00003CF8(); void psp_at_00003D9C(); void psp_at_00003DB4();
void psp_at_00003DCC(); void psp_at_00003E54(); void psp_at_00003EC4(); void psp_at_00003ED0();
void psp_at_00003EE0(); void psp_at_00003EEC(); void psp_at_00003EFC(); void psp_at_00003F10();
void psp_at_00003F28();
