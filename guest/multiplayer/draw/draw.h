// The multiplayer scene's walking characters: the character base class, the
// player actor (poses, placement, behaviours, per-frame update) and the
// ActorCompanion each actor embeds (its own bundle, two follower elements
// and an effect sequence). Everything lives in guest memory and registers.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/scene/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- globals and module data ------------------------------------------------------

constexpr uint32_t MPD_ACTOR_CLASS = 0x000F7300;
constexpr uint32_t MPD_CHAR_CLASS = 0x000F7318;
// Mode -1 picks arm 0 and mode 12 picks arm 13, the last. Fourteen words take 56 bytes, which ends
// the table exactly at MPD_NAME_UI.
constexpr uint32_t MPD_MODE_TABLE = 0x000F09A0;   // 14 behaviour arms, mode + 1
constexpr uint32_t MPD_PATTERN_GUARD = 0x000F84E8;
// A row is 36 bytes, so row 2 starts at byte 72 and the whole table covers 180 bytes.
constexpr uint32_t MPD_PATTERNS = 0x000F84EC;     // 5 rows of 9 words
constexpr uint32_t MPD_NAME_UI = 0x000F09D8;
constexpr uint32_t MPD_NAME_DATA = 0x000F09F8;
constexpr uint32_t MPD_NAME_PACKAGE = 0x000F0A14;
constexpr uint32_t MPD_NAME_FOLLOWER_A = 0x000F0A38;
constexpr uint32_t MPD_NAME_FOLLOWER_B = 0x000F0A48;
// Twenty-three words end at 0x000F107C, just short of the part table that follows.
constexpr uint32_t MPD_BUNDLE_NAMES = 0x000F1020;  // 23 arms by character id
constexpr uint32_t MPD_PART_NAMES = 0x000F1080;

// ---- CharacterActor / PlayerActor fields ----------------------------------------------
constexpr uint32_t MPA_STATE = 0, MPA_POSES = 16, MPA_FACING = 92, MPA_DIR_X = 96, MPA_DIR_Y = 100;
constexpr uint32_t MPA_CLASS = 104, MPA_MGR = 116, MPA_BOARD = 120, MPA_ELEMENT = 124;
// The companion is embedded, not pointed to: 128 plus MAC_SIZE (3308) is 3436, where MPA_ID
// begins. A change to the companion's size would shift every later actor field.
constexpr uint32_t MPA_COMPANION = 128;
constexpr uint32_t MPA_ID = 3436, MPA_WANTED = 3440, MPA_KIND = 3441, MPA_BASE = 3442, MPA_LAYER = 3444;
constexpr uint32_t MPA_VARIANT = 3446, MPA_CONTROL = 3447, MPA_MOVING = 3448;
constexpr uint32_t MPA_MODE = 3452, MPA_HOME = 3454, MPA_SHOWN = 3456, MPA_QUEUED = 3458;
constexpr uint32_t MPA_SCALE = 3460, MPA_TARGET = 3472, MPA_3480 = 3480, MPA_ORIGIN = 3484;
constexpr uint32_t MPA_POS = 3496, MPA_3508 = 3508, MPA_3510 = 3510, MPA_3512 = 3512;
constexpr uint32_t MPA_TIMER = 3516, MPA_STEP = 3520, MPA_LAST = 3524, MPA_DEST = 3528;
// MPA_DEST at 3528 leaves 12 bytes up to the end, room for three floats.
constexpr uint32_t MPA_SIZE = 3540;

// ---- ActorCompanion fields ---------------------------------------------------------
constexpr uint32_t MAC_ARENA = 0, MAC_FLAGS = 4, MAC_MGR = 8, MAC_STATE = 12, MAC_BUNDLE = 28;
// A handle of 0 means the follower's element could not be created. The pairs are 12 entries of 4
// bytes, 3204 to 3251, and so run right up to MAC_LAYER.
constexpr uint32_t MAC_HANDLE_A = 3196, MAC_HANDLE_B = 3200, MAC_PAIRS = 3204;
// Layer and base are signed halfwords; each position is three floats, which is why the two are 12
// bytes apart.
constexpr uint32_t MAC_LAYER = 3252, MAC_BASE = 3254, MAC_POS_A = 3256, MAC_POS_B = 3268;
constexpr uint32_t MAC_INDEX_A = 3280, MAC_OFFSET_B = 3282, MAC_INDEX_B = 3284;
// The database key is read as a single byte. MAC_FOLLOWING and MAC_PINNED hold effect objects,
// with 0 for one that does not exist, and are cleared when the effect ends.
constexpr uint32_t MAC_REQUEST = 3288, MAC_DB_KEY = 3292, MAC_FOLLOWING = 3296, MAC_PINNED = 3300;
// A byte holding the effect step: 1 to 5 select a step in the tail, other values leave the effect
// alone.
constexpr uint32_t MAC_EFFECT = 3304;
constexpr uint32_t MAC_SIZE = 3308;

// ---- DisplayObject fields ------------------------------------------------------------

// ---- shared small helpers ---------------------------------------------------------
// A call through an 8-byte class-table entry {s16 this adjustment, s16, u32 fn}.
inline void mpd_call_entry(uint32_t table, uint32_t offset, uint32_t self, uint32_t ret) {
    // The adjustment is signed and is added to the object before the call, so the callee gets the
    // address of the part it expects. Other arguments must already be in their registers; a0 is
    // the one set here.
    psp_cpu.gpr[PSP_A0] = self + psp_s16(psp_read16(table + offset));
    psp_call_addr_at(psp_read32(table + offset + 4), ret);
}
// The current scene's file-source query (class-table entry at byte 48).
inline void mpd_scene_source(uint32_t selector, uint32_t ret) {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // Setting a1 first is fine because mpd_call_entry writes a0 and leaves a1 as it is. Byte 48 is
    // entry 6 of the 8-byte entries.
    psp_cpu.gpr[PSP_A1] = selector;
    mpd_call_entry(psp_read32(scene + 40), 48, scene, ret);
}
// A scene change is pending while current and requested state differ at the level.
inline bool mpd_scene_change_pending() {
    // The level indexes both word arrays, so at level 2 the words at byte 8 of each are compared.
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    return psp_read32(shell::globals::SCENE_HOLDER + 4 * level) !=
           psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level);
}
// Copies upward one word at a time, so a destination that overlaps the source from above would
// read words already overwritten.
inline void mpd_copy_f32(uint32_t dst, uint32_t src, int n) {
    for (int i = 0; i < n; ++i) psp_write_f32(dst + 4u * (uint32_t)i, psp_read_f32(src + 4u * (uint32_t)i));
}
// Truncates toward zero and then keeps the low 16 bits with their sign: 47.9 gives 47, -3.7 gives
// -3, and 40000.0 wraps to -25536.
inline uint32_t mpd_trunc16(float f) { return psp_s16(psp_trunc_w_s(f)); }

// ---- functions and entries ---------------------------------------------------------
// character.cpp
void psp_func_000B2AA0(); void psp_func_000B2B18(); void psp_func_000B28A8();
void psp_func_000B2F04(); void psp_at_000B2F18();
void psp_func_000B2B54(); void psp_func_000B2CC4();
void psp_at_000B2CBC(); void psp_at_000B2E2C();
void psp_at_000B2B94(); void psp_at_000B2BB4(); void psp_at_000B2D04(); void psp_at_000B2D24();
// The 23 arms match the 23 words of MPD_BUNDLE_NAMES; MPD_PART_ARMS below has the same number.
#define MPD_BUNDLE_ARMS(X) X(000B2B80) X(000B2BA0) X(000B2BC0) X(000B2BCC) X(000B2BD8) X(000B2BE4) \
    X(000B2BF0) X(000B2BFC) X(000B2C08) X(000B2C14) X(000B2C20) X(000B2C2C) X(000B2C38) X(000B2C44) \
    X(000B2C50) X(000B2C5C) X(000B2C68) X(000B2C74) X(000B2C80) X(000B2C8C) X(000B2C98) X(000B2CA4) \
    X(000B2CB0)
#define MPD_PART_ARMS(X) X(000B2CF0) X(000B2D10) X(000B2D30) X(000B2D3C) X(000B2D48) X(000B2D54) \
    X(000B2D60) X(000B2D6C) X(000B2D78) X(000B2D84) X(000B2D90) X(000B2D9C) X(000B2DA8) X(000B2DB4) \
    X(000B2DC0) X(000B2DCC) X(000B2DD8) X(000B2DE4) X(000B2DF0) X(000B2DFC) X(000B2E08) X(000B2E14) \
    X(000B2E20)
// Passed to the lists as X, so one list yields both the declarations here and, with another macro,
// the definitions in a source file.
#define MPD_DECL_FN(a) void psp_func_##a();
#define MPD_DECL_AT(a) void psp_at_##a();
MPD_BUNDLE_ARMS(MPD_DECL_FN)
MPD_PART_ARMS(MPD_DECL_FN)
// actor.cpp
void psp_func_000AE614(); void psp_func_000AE6F4(); void psp_func_000AE760(); void psp_func_000AE7A0();
void psp_func_000AE90C(); void psp_func_000AE96C(); void psp_func_000AEA04(); void psp_func_000AEAD8();
void psp_func_000AEB68(); void psp_func_000AEBAC(); void psp_func_000AEC88(); void psp_func_000AED04();
// behaviour.cpp
void psp_body_000AF2C4(uint32_t entry); void psp_func_000AF2C4();
// Fourteen arms, as many as MPD_MODE_TABLE has entries.
#define MPD_INPUT_ARMS(X) X(000AF380) X(000AF398) X(000AF494) X(000AF49C) X(000AF4D4) X(000AF50C) \
    X(000AF544) X(000AF578) X(000AF580) X(000AF59C) X(000AF5B8) X(000AF5D4) X(000AF5F0) X(000AF608)
MPD_INPUT_ARMS(MPD_DECL_FN)
void psp_func_000AEE2C(); void psp_func_000AEF9C();
// update.cpp
void psp_body_000AF620(uint32_t entry); void psp_func_000AF620(); void psp_func_000AF700();
void psp_func_000AF814(); void psp_func_000AFCF8();
// companion.cpp
void psp_func_000AFD24(); void psp_func_000AFE70(); void psp_func_000AFEC4(); void psp_func_000AFEEC();
void psp_func_000B00E0(); void psp_func_000B012C(); void psp_func_000B0158();
// followers.cpp
void psp_func_000B0368();
// companion_update.cpp
void psp_func_000B07A0();
void psp_body_000B0874(uint32_t entry); void psp_func_000B0874();
// Resume addresses of psp_body_000B0874: nine for each of the three picture elements plus eight
// others. A new address needs a matching stage in that body as well, or it ends in
// psp_unresumable_entry. The start address 0xB0874 is left out because it has its own function.
#define MPD_SETUP_A_ENTRIES(X) X(000B08B0) X(000B08E0) X(000B0910) X(000B0914) X(000B0924) X(000B0938) \
    X(000B0960) X(000B0978) X(000B097C) X(000B0984) X(000B09A4) X(000B09D4) X(000B09D8) X(000B09F0) \
    X(000B0A04) X(000B0A2C) X(000B0A44) X(000B0A48) X(000B0A50) X(000B0A70) X(000B0AA0) X(000B0AA4) \
    X(000B0ABC) X(000B0AD0) X(000B0AF8) X(000B0B10) X(000B0B14) X(000B0B1C) X(000B0B64) X(000B0B84) \
    X(000B0B88) X(000B0BC8) X(000B0BD8) X(000B0BF4) X(000B0C04)
// These five must agree with the case labels of psp_body_000B0C0C apart from its start address.
#define MPD_SETUP_B_ENTRIES(X) X(000B0C3C) X(000B0C94) X(000B0C98) X(000B0CE0) X(000B0CF0)
MPD_SETUP_A_ENTRIES(MPD_DECL_AT)
void psp_body_000B0C0C(uint32_t entry); void psp_func_000B0C0C();
MPD_SETUP_B_ENTRIES(MPD_DECL_AT)
void psp_func_000B0CFC();
// effects.cpp
void psp_body_000B0D00(uint32_t entry); void psp_func_000B0D00();
// Each address here has a case label in psp_body_000B0D00.
#define MPD_TAIL_ENTRIES(X) X(000B0D44) X(000B0D88) X(000B0DA0) X(000B0DC8) X(000B0DE0) X(000B0DF4) \
    X(000B0E1C) X(000B0E3C) X(000B0E50) X(000B0E64) X(000B0E70) X(000B0E88) X(000B0EA0) X(000B0EC8) \
    X(000B0EE0) X(000B0EF4) X(000B0F04) X(000B0F18) X(000B0F2C) X(000B0F34) X(000B0F38) X(000B0F40) \
    X(000B0F58) X(000B0F68) X(000B0F78) X(000B0F8C) X(000B0FA0) X(000B0FAC) X(000B0FC4) X(000B0FDC) \
    X(000B0FE8) X(000B1000) X(000B102C) X(000B103C) X(000B1044) X(000B104C)
MPD_TAIL_ENTRIES(MPD_DECL_AT)

// The companion update's 80-byte frame, opened by 0xB07A0 and closed by the tail.
constexpr uint32_t MCU_FRAME = 80, MCU_TARGET = 8, MCU_DIR = 20, MCU_RANGE = 28;
// The frame is packed: target 8 to 19, direction 20 to 27, range 28 to 31, three floats from 32,
// seven registers from 44 and the return address at 72. Enlarging one area means moving those
// after it, in both the opening and the closing code.
constexpr uint32_t MCU_SAVE_F = 32, MCU_SAVE_S = 44, MCU_SAVE_RA = 72;

// Guard counters (faults refused rather than written through address 0).
uint32_t mpd_guard_count();
// Counts every call but logs just the first, so later faults show up in mpd_guard_count alone.
void mpd_guard(const char* what);
