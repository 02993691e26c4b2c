// Display objects and their child elements: the pooled records of the
// running animations of a graphics bundle's package, their display lists
// and child lists, their update (matrix, screen rectangle, the child
// elements of the parts active at the current frame, keyframe tracks,
// element transform), the animation stepping and ranges, the lookups, and
// the drawing of the child elements through their Sprites.
#pragma once

#include "runtime/guest.h"
#include "runtime/memory.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/system/exports.h"

// ---- the neighbours these functions call by address ------------------------------------

constexpr uint32_t DP_OPACITY_SWITCH = 0x000F3D18;
constexpr uint32_t DP_TRACK_JUMPS = 0x000EB870;  // eight words by track type - 1

// Scratchpad work area shared by the object update and the element transform.
constexpr uint32_t WK_P = PSP_SCRATCH_BASE, WK_OUT = PSP_SCRATCH_BASE + 0x10, WK_S = PSP_SCRATCH_BASE + 0x40;
constexpr uint32_t WK_R = PSP_SCRATCH_BASE + 0x80, WK_T = PSP_SCRATCH_BASE + 0xC0, WK_I = PSP_SCRATCH_BASE + 0x100;
constexpr uint32_t WK_RA = PSP_SCRATCH_BASE + 0x140, WK_SP = PSP_SCRATCH_BASE + 0x180,
    WK_VEC = PSP_SCRATCH_BASE + 0x1C0;
constexpr uint32_t WK_CORNER = PSP_SCRATCH_BASE + 0x200;

// ---- GraphicsBundle fields -------------------------------------------------------------

// Package entry words.

// ---- DisplayObject (512 bytes, pool of 384) ----------------------------------------------

constexpr uint32_t DO_POOL = 0x001993B0, DO_COUNT = 384, DO_BYTES = 512, DO_SEARCH = 0x0020ADB0;
enum : uint32_t {
    DO_MATRIX = 0, DO_VALUE = 64, DO_ALPHA = 66, DO_OPACITY = 67, DO_TIME_SCALE = 68, DO_DEPTH = 70,
    DO_WORD72 = 72, DO_CORNERS = 76, DO_RECT_MODE = 92, DO_RECT = 94, DO_PARENT = 112, DO_LINK = 116,
    DO_SELF = 120, DO_FLAGS = 124, DO_MARKS = 128, DO_ENTRY = 384, DO_ANIM_REC = 388, DO_ANIM = 392,
    DO_LAYER = 396, DO_ELEM_BASE = 400, DO_PART_LIST = 404, DO_PARTS = 408, DO_CHILDREN = 412,
    DO_START = 428, DO_END = 432, DO_POS = 436, DO_SPEED = 440, DO_RECT1 = 444, DO_SCALE_PCT = 460,
    DO_SCALE = 468, DO_ROTATION = 476, DO_PIVOT = 480, DO_PLACE = 484, DO_BLEND = 492, DO_BINDING = 496,
    DO_HANDLER = 500, DO_CALLBACK = 504, DO_LT_LAYER = 508, DO_IN_USE = 509,
};
enum : uint32_t {
    DOF_SHOWN = 0x0001, DOF_PLAYING = 0x0002, DOF_CLAMP = 0x0004, DOF_LOOP = 0x0008, DOF_REVERSE = 0x0010,
    DOF_NO_CHILDREN = 0x0020, DOF_KEEP_OPACITY = 0x0040, DOF_HIDE_LABELLED = 0x0080, DOF_NESTED = 0x0100,
    DOF_MARK_LABELLED = 0x0200, DOF_NO_STEP = 0x0400, DOF_LEAVE_AT_END = 0x0800, DOF_START_HIDDEN = 0x1000,
    DOF_FINISHED = 0x2000, DOF_NEW = 0x4000, DOF_OFF = 0x8000,
};

// ---- child element (336 bytes, pool of 800) ----------------------------------------------

constexpr uint32_t CE_POOL = 0x001C93B0, CE_COUNT = 800, CE_BYTES = 336, CE_SEARCH = 0x0020ADB4;
enum : uint32_t {
    CE_MATRIX = 0, CE_VALUE = 64, CE_ALPHA = 66, CE_TIME_SCALE = 68, CE_DEPTH = 70, CE_RECT_MODE = 92,
    CE_COLOUR = 112, CE_MODE_BITS = 116, CE_CORNERS = 118, CE_TEXCOORDS = 134, CE_BOUND = 160,
    CE_PIVOT_SLOT = 164, CE_SCALE_SLOT = 176, CE_ROT_SLOT = 188, CE_POS_SLOT = 196, CE_OPAC_SLOT = 208,
    CE_PIVOT_X = 168, CE_PIVOT_Y = 170, CE_SCALE_X = 182, CE_SCALE_Y = 184, CE_ROTATION = 194,
    CE_POS_X = 200, CE_POS_Y = 202, CE_OPACITY = 214, CE_OPACITY_MODE = 216, CE_LINK = 220, CE_SELF = 224,
    CE_FLAGS = 228, CE_ENTRY = 232, CE_TRACKS = 236, CE_RECORD = 240, CE_TEXTURE = 244, CE_WORD246 = 246,
    CE_BASE_QUAD = 248, CE_QUAD = 264, CE_SIZE_X = 280, CE_SIZE_Y = 282, CE_BLEND = 284, CE_TINT = 288,
    CE_ANIM = 292, CE_PART = 294, CE_OFFSET = 296, CE_LAYER = 300, CE_NESTED = 304, CE_KIND = 308,
    CE_HANDLER = 312, CE_CALLBACK = 316, CE_SPRITE = 320, CE_IN_USE = 324,
};
enum : uint32_t { CEF_LABEL_MARK = 0x0001, CEF_HIDDEN = 0x0002, CEF_OFF = 0x0004, CEF_DRAWN_MARK = 0x4000 };

// Element record (package data, s16 fields).

// Element draw record (68 bytes).
enum : uint32_t {
    DR_MINUS1 = 0, DR_FLAGS = 4, DR_TEXTURE = 6, DR_VALUE = 8, DR_CORNERS = 16, DR_TEXCOORDS = 32,
    DR_COLOURS = 48, DR_SPRITE = 64, DR_BYTES = 68,
};

// ---- refused steps ---------------------------------------------------------------------------

enum DispRefusal : uint32_t {
    DISP_REFUSE_OBJECT_POOL,  // insert: every DisplayObject record taken
    DISP_REFUSE_ELEMENT_POOL, // creation: every child element record taken
    DISP_REFUSE_PART_INDEX,   // update: a part index beyond the 256 marks
    DISP_REFUSE_ANIMATION,    // an animation index outside the package's animations
    DISP_REFUSE_NO_SPRITE,    // set-up or drawing: an image element without a Sprite
    DISP_REFUSE_NO_TEXTURE,   // set-up: an image's texture not in the file cache
    DISP_REFUSE_SEARCH_START, // take: a pool's search-start word beyond the pool
    DISP_REFUSE_KINDS,
};
void disp_refuse(DispRefusal kind, uint32_t a, uint32_t b);
uint32_t disp_refusals(DispRefusal kind);

// ---- call helpers ---------------------------------------------------------------------------

inline int32_t s16_at(uint32_t a) { return (int32_t)(int16_t)psp_read16(a); }
// The animation index lies among the package entry's animations.
inline bool dp_anim_known(uint32_t entry, int32_t n) {
    return n >= 0 && (uint32_t)n < psp_read32(entry + gfx_bundles::package_descriptor::ANIMS);
}

// ---- functions of this directory called by host calls -------------------------------------

// display_list.cpp
void psp_func_00067C54(); void psp_func_00067D28(); void psp_func_00067FD8(); void psp_func_00067F7C();
void psp_func_00067B60(); void psp_func_00067BB4(); void psp_func_00067BF8(); void psp_func_00068098();
void psp_func_000645B0();
// elements.cpp
void psp_func_000682B8(); void psp_func_0006839C(); void psp_func_00067A68(); void psp_func_00067B10();
void psp_func_00068190(); void psp_func_000681F4(); void psp_func_0006827C(); void psp_func_00068478();
void psp_func_000689CC(); void psp_func_00068A3C(); void psp_func_000689BC();
// object_update.cpp
void psp_func_000653EC(); void psp_func_000650B0();
// stepping.cpp
void psp_func_00065C08(); void psp_func_00065A4C();
void psp_func_000667B4(); void psp_func_0006677C(); void psp_func_00066750(); void psp_func_000667F4();
void psp_func_0006681C(); void psp_func_000668BC(); void psp_func_0006693C();
// element_draw.cpp
void psp_func_00065C50(); void psp_func_000661A0(); void psp_func_000660A0(); void psp_func_00065E2C();
void psp_func_000662FC(); void psp_func_000662B0(); void psp_func_00066358();
void psp_func_00068A98(); void psp_func_00068CF0(); void psp_func_00068DA0(); void psp_func_000688C4();
void psp_func_00068948(); void psp_func_00068998(); void psp_func_00068DF0();
// lookups.cpp
void psp_func_000663D4(); void psp_func_000666B8(); void psp_func_00066614(); void psp_func_000664E4();
void psp_func_000665DC();
// element_setup.cpp, tracks.cpp, element_transform.cpp
void psp_func_000684E8();
void psp_func_00064604(); void psp_func_00064A34(); void psp_func_00064648(); void psp_func_00064808();
void psp_func_00064940();
void psp_func_00064C04();

// Further entries whose register state no description records: reached only
// by a computed jump that ordinary play never makes.
#define DP_NO_RESUME(kind, addr) \
    void psp_##kind##_##addr() { psp_unresumable_entry(0x##addr); }

// The two record pools: next-fit take from the search-start word.
struct DpPool {
    uint32_t base, count, bytes, search, in_use;
};
constexpr DpPool DP_OBJECTS = {DO_POOL, DO_COUNT, DO_BYTES, DO_SEARCH, DO_IN_USE};
constexpr DpPool DP_ELEMENTS = {CE_POOL, CE_COUNT, CE_BYTES, CE_SEARCH, CE_IN_USE};
void dp_take_record(const DpPool& pool, uint32_t ret);
