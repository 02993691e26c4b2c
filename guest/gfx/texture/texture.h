// Textures and the system font: texture objects loaded from texture image
// files and drawn as four textured strips, the system object's texture
// registry, texture sets with their command streams, and the system-font
// texts rendered into 4-bit colour layers and drawn every frame.
#pragma once

#include "runtime/guest.h"
#include "guest/system/exports.h"
#include "guest/inline/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"

// ---- the neighbours these functions call by address ---------------------------------

constexpr uint32_t TEX_REGISTRY = 0x001085D0;

// Linked lists: one find/append/remove trio per u32-keyed list of the
// registry and per u16-keyed list of a texture set.
struct TexListOps {
    uint32_t find, append, remove;
};
constexpr TexListOps TEX_LIST_HANDLES = {inlined::TEXTURE_HANDLE_LIST_FIND, inlined::TEXTURE_HANDLE_LIST_APPEND,
                                         inlined::TEXTURE_HANDLE_LIST_REMOVE};
constexpr TexListOps TEX_LIST_RECORDS = {inlined::TEXTURE_RECORD_LIST_FIND, inlined::TEXTURE_RECORD_LIST_APPEND,
                                         inlined::TEXTURE_RECORD_LIST_REMOVE};
constexpr TexListOps TEX_LIST_ENTRIES = {inlined::TEXTURE_SET_LIST_FIND, inlined::TEXTURE_SET_LIST_APPEND,
                                         inlined::TEXTURE_SET_LIST_REMOVE};
constexpr TexListOps TEX_LIST_ELEMENTS = {inlined::TEXTURE_SET_ELEMENT_LIST_FIND,
                                          inlined::TEXTURE_SET_ELEMENT_LIST_APPEND,
                                          inlined::TEXTURE_SET_ELEMENT_LIST_REMOVE};

constexpr uint32_t DL_STATE_ALPHA_TEST = 0, DL_STATE_DEPTH_TEST = 1, DL_STATE_SCISSOR = 2;
constexpr uint32_t DL_STATE_BLEND = 4, DL_STATE_TEXTURE = 9;

// ---- TextureObject (768 bytes) -----------------------------------------------------

enum : uint32_t {
    TO_HEADER = 0, TO_FORMAT = 2, TO_WIDTH = 4, TO_HEIGHT = 6,
    TO_CLUT = 8, TO_CLUT_SIZE = 12, TO_PIXELS = 16, TO_PIXEL_SIZE = 20,
    TO_CLUT_FORMAT = 24, TO_CLUT_BLOCKS = 28, TO_TEX_FORMAT = 32, TO_STATE = 36,
    TO_KEY = 40, TO_DRAW = 44, TO_SCREEN = 48, TO_TRANSLATE = 60, TO_ROTATE = 72,
    TO_SCALE = 84, TO_VERTICES = 128, TO_HALF_W = 640, TO_HALF_H = 644, TO_VTABLE = 648,
    TO_SIZE = 0x300,
};
constexpr uint32_t TO_CLASS = 0x000F6BD8;
constexpr uint32_t TO_TEMPLATE = 0x000E6308;
enum : uint32_t { TO_OPENED = 0, TO_FAILED = 1, TO_READY = 2, TO_SHARED = 3, TO_GONE = 4, TO_EMPTY = 5 };

// ---- TextureRegistry and its nodes -------------------------------------------------

enum : uint32_t {
    REG_HANDLES = 0, REG_RECORDS = 16, REG_ARENA = 32, REG_INITED = 36, REG_LAST_ID = 40, REG_VTABLE = 44,
};
constexpr uint32_t REG_CLASS = 0x000F6BE8;
enum : uint32_t { TH_ID = 4, TH_HASH = 8, TH_WORD = 12, TH_OBJECT = 16, TH_REQUESTED = 20, TH_SIZE = 24 };
enum : uint32_t { TR_HASH = 4, TR_KEY = 8, TR_SHARES = 32, TR_SIZE = 36 };

// ---- TextureSet and its nodes --------------------------------------------------------

enum : uint32_t {
    TS_TABLE = 0, TS_ELEMENTS = 16, TS_RETIRED = 32, TS_HEADER = 48, TS_COUNT = 50,
    TS_COMMANDS = 72, TS_CURSOR = 76, TS_LOOP = 80, TS_RUNNING = 84, TS_WAIT = 88,
    TS_KEY = 108, TS_STATE = 112, TS_PREFIX = 124, TS_PARAM = 128, TS_VTABLE = 132,
};
constexpr uint32_t TS_CLASS = 0x000F6BF8;
constexpr uint32_t TS_NAME_FORMAT = 0x000E6508;
constexpr uint32_t TS_LOADED = 3;
enum : uint32_t { TE_INDEX = 4, TE_OBJECT = 8, TE_HANDLE = 12, TE_SIZE = 16 };
enum : uint32_t { EL_KEY = 4, EL_INDEX = 6, EL_POS = 8, EL_SIZE = 20 };
// List header words.
enum : uint32_t { LIST_HEAD = 0, LIST_TAIL = 4 };

// ---- Sprite (180 bytes in a 188-byte pool slot) ----------------------------------------

enum : uint32_t {
    SP_FLAGS = 0x00, SP_HASH = 0x04, SP_TEX_W = 0x08, SP_TEX_H = 0x0C, SP_DATA = 0x10,
    SP_POS = 0x14, SP_OFFSET = 0x20, SP_CLIP_ORIGIN = 0x2C, SP_CLIP_SIZE = 0x38, SP_COLOUR = 0x44,
    SP_ROTATION = 0x48, SP_SCALE = 0x4C, SP_SCALE_X = 0x50, SP_SCALE_Y = 0x54, SP_QUAD = 0x58,
    SP_SHIFT = 0xA0, SP_BLEND = 0xA8, SP_SLOT = 0xAA, SP_PARTS = 0xAC, SP_VTABLE = 0xB0, SP_SIZE = 0xB4,
};
// SpriteQuad, from the quad's own address.
enum : uint32_t {
    SQ_BASE = 0x00, SQ_C0 = 0x04, SQ_C1 = 0x10, SQ_C2 = 0x1C, SQ_C3 = 0x28, SQ_SIZE = 0x34,
    SQ_SPARE = 0x3C, SQ_SOURCE = 0x40, SQ_BYTES = 0x48,
};
enum : uint32_t {
    SPF_IN_USE = 0x1, SPF_PENDING = 0x2, SPF_CLIP = 0x4, SPF_VISIBLE = 0x8, SPF_UNTEXTURED = 0x10,
    SPF_BORROWED = 0x20, SPF_CORNERS = 0x40, SPF_CLIP_LOCAL = 0x80, SPF_FREE_AFTER = 0x100,
    SPF_SHARED = 0x200,
};
constexpr uint32_t SP_CLASS = 0x000F6C28;
constexpr uint32_t SP_VERTEX_TYPE = 0x00800103;

constexpr uint32_t CLIP_SWITCH = 0x00126C20;

// ---- TextureSetMember ------------------------------------------------------------------

enum : uint32_t { TM_LIST = 0x00, TM_ARENA = 0x10, TM_ON = 0x14, TM_WORD = 0x18, TM_VTABLE = 0x1C };
constexpr uint32_t TM_CLASS = 0x000F6C08;
constexpr uint32_t TSN_SET = 0x08;
enum : uint32_t { TS_STREAM_AT = 54, TS_OFFSET = 92, TS_VISIBLE = 104, TS_FILE_SIZE = 116, TS_FILE_DATA = 120 };

// ---- SystemFontText ------------------------------------------------------------------

// ---- refused steps --------------------------------------------------------------------

enum TexRefusal : uint32_t {
    TEX_REFUSE_VRAM,        // create: the video-memory arena had no room
    TEX_REFUSE_SHORT,       // create: data shorter than header and CLUT
    TEX_REFUSE_WORK_COPY,   // font rendering: no working copy
    TEX_REFUSE_HANDLE,      // registry request: no handle or no object
    TEX_REFUSE_RECORD,      // registry: no file record to share or to release
    TEX_REFUSE_ENTRY,       // texture set: no table entry allocated or found
    TEX_REFUSE_ELEMENT,     // texture set: no element allocated
    TEX_REFUSE_WRAP,        // command stream: the cursor wrapped
    TEX_REFUSE_STREAM,      // set step: stream offset past the file or no copy
    TEX_REFUSE_PLACEMENT,   // set step: placement without entry or texture object
    TEX_REFUSE_NO_SET,      // set member: node without a set
    TEX_REFUSE_KINDS,
};
void tex_refuse(TexRefusal kind, uint32_t a, uint32_t b);
uint32_t tex_refusals(TexRefusal kind);
void tex_reset_refusals();

// ---- call helpers ---------------------------------------------------------------------

inline bool tex_heap_free(uint32_t block, uint32_t ret) {
    psp_set_args(sys::globals::HEAP, block);
    return !psp_call_ret(sys::HEAP_DELETE, ret);
}
inline bool tex_heap_alloc(uint32_t size, uint32_t ret, uint32_t* block) {
    psp_set_args(sys::globals::HEAP, size, 0);
    if (psp_call_ret(sys::HEAP_ALLOC, ret)) return false;
    *block = psp_cpu.gpr[PSP_V0];
    return true;
}
// A call on a list: a0 = the list, a1 = arg, a2 and a3 cleared; *v0 = its
// result when asked.
inline bool tex_list_call(uint32_t target, uint32_t list, uint32_t arg, uint32_t ret, uint32_t* v0 = nullptr) {
    psp_set_args(list, arg);
    if (psp_call_ret(target, ret)) return false;
    if (v0) *v0 = psp_cpu.gpr[PSP_V0];
    return true;
}
inline bool tex_fm(uint32_t target, uint32_t key, uint32_t ret, uint32_t* v0) {
    psp_set_args(files_manager::globals::FILE_MANAGER, key);
    if (psp_call_ret(target, ret)) return false;
    *v0 = psp_cpu.gpr[PSP_V0];
    return true;
}

// ---- texture_object.cpp ----
void psp_func_0000A4E4(); void psp_func_0000A58C(); void psp_at_0000A5BC();
void psp_func_0000A5C8(); void psp_at_0000A5F4(); void psp_at_0000A604();
void psp_func_0000A624();
void psp_func_0000A69C(); void psp_at_0000A6F0(); void psp_at_0000A774(); void psp_at_0000A7C4();
void psp_at_0000A7E4(); void psp_at_0000A824(); void psp_at_0000A860(); void psp_at_0000A870();
void psp_at_0000A894(); void psp_at_0000A8A8(); void psp_at_0000A8B0(); void psp_at_0000A8C4();
void psp_at_0000A8E8(); void psp_at_0000A904(); void psp_at_0000A90C(); void psp_at_0000A91C();
void psp_func_0000A944(); void psp_at_0000A990(); void psp_at_0000A998();
void psp_func_0000A9D8(); void psp_at_0000A9F4();
void psp_func_0000AA00();
void psp_func_0000AA1C(); void psp_at_0000AA44(); void psp_at_0000AA48(); void psp_at_0000AA60();
void psp_at_0000AA64(); void psp_at_0000AA6C();
void psp_func_0000AA7C(); void psp_at_0000AA94(); void psp_at_0000AA98();
void psp_func_0000AAA0();
void psp_func_0000AAB0(); void psp_at_0000AAEC(); void psp_at_0000AB08(); void psp_at_0000AB18();
void psp_at_0000AB3C(); void psp_at_0000AB4C(); void psp_at_0000AB68(); void psp_at_0000AB74();
void psp_at_0000AB7C(); void psp_at_0000AB98(); void psp_at_0000ABA4(); void psp_func_0000ABB0();

// ---- texture_draw.cpp ----
void psp_func_0000ABC8(); void psp_func_0000AD64(); void psp_at_0000AD7C(); void psp_at_0000AD94();
void psp_at_0000AC04(); void psp_at_0000AC0C(); void psp_at_0000AC20(); void psp_at_0000AC5C();
void psp_at_0000AC68(); void psp_at_0000AC70(); void psp_at_0000AC74(); void psp_at_0000AC7C();
void psp_at_0000AC88(); void psp_at_0000ACA0(); void psp_at_0000ACB8(); void psp_at_0000ACC4();
void psp_at_0000ACCC(); void psp_at_0000ACDC(); void psp_at_0000ACE4(); void psp_at_0000ACFC();
void psp_at_0000AD04(); void psp_at_0000AD0C(); void psp_at_0000AD14(); void psp_at_0000AD1C();
void psp_at_0000AD24(); void psp_at_0000AD2C(); void psp_at_0000AD34(); void psp_at_0000AD3C();
void psp_at_0000AD44(); void psp_at_0000AD4C(); void psp_at_0000AD54(); void psp_at_0000AD5C();

// ---- registry.cpp ----
void psp_func_0000AE1C(); void psp_func_0000AE50(); void psp_func_0000AE8C(); void psp_func_0000AEE0();
void psp_func_0000AF24(); void psp_func_0000AF3C(); void psp_func_0000AFF8(); void psp_func_0000B018();
void psp_func_0000B02C(); void psp_func_0000B094(); void psp_func_0000B2A8(); void psp_func_0000B2F0();
void psp_func_0000B310(); void psp_func_0000B35C(); void psp_func_0000B384();

// ---- texture_set.cpp, set_stream.cpp ----
void psp_func_0000B544(); void psp_func_0000B594(); void psp_func_0000B6A4(); void psp_func_0000B700();
void psp_func_0000B788(); void psp_func_0000B798(); void psp_func_0000B7E4(); void psp_func_0000B7F8();
void psp_func_0000B9A0(); void psp_func_0000BB64(); void psp_func_0000BB6C(); void psp_func_0000BC7C();

// ---- sprite.cpp, sprite_setters.cpp, sprite_draw.cpp, set_step.cpp ----
void psp_func_0000C8A0(); void psp_func_0000C988(); void psp_func_0000CA68(); void psp_func_0000CAA4();
void psp_func_0000CB74(); void psp_func_0000DB40(); void psp_func_0000DBB4(); void psp_func_0000DC78();
void psp_func_0000DCA0(); void psp_func_0000DDEC(); void psp_func_0000DE5C(); void psp_func_0000DEA0();
void psp_func_0000DED4(); void psp_func_0000DEE8(); void psp_func_0000DF40(); void psp_func_0000DF84();
void psp_func_0000E4B0(); void psp_func_0000E504();
void psp_func_0000DACC(); void psp_func_0000DFCC(); void psp_func_0000E13C(); void psp_func_0000E22C();
void psp_func_0000E36C();
void psp_func_0000CB7C(); void psp_func_0000CEB4(); void psp_func_0000D154(); void psp_func_0000D170();
void psp_func_0000D230(); void psp_func_0000D294(); void psp_func_0000D4A4(); void psp_func_0000D588();
void psp_func_0000D5A8();
void psp_func_0000BC90(); void psp_func_0000BCC8(); void psp_func_0000BD58(); void psp_func_0000BF3C();
void psp_func_0000BF5C(); void psp_func_0000BF64();
void psp_func_0000BFA0(); void psp_func_0000BFC4(); void psp_func_0000C000(); void psp_func_0000C054();
void psp_func_0000C0DC(); void psp_func_0000C0FC(); void psp_func_0000C110(); void psp_func_0000C2B8();

// ---- font_draw.cpp, font_render.cpp ----
void psp_func_00003F4C(); void psp_func_000041B4(); void psp_func_00004530();
