// The party-map, start-up and menu scenes: the link set-up scene, the party
// map scene, the start-up save scene, the menu hub scene and the play set-up
// scene. Records, class offsets and every callee outside this group, reached
// by address.
#pragma once

#include "runtime/guest.h"
#include "guest/inline/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- the Scene base, shared by every class here -----------------------------
enum : uint32_t {
    // TextPlacement
    HUB_COLOUR_CURSOR = 0xFFFFFF33,
    HUB_COLOUR_OTHER = 0xFF999999,
};

// ---- link set-up scene ----------------------------------------------------------
enum : uint32_t {
    LS_SIZE = 0x4F0,
    LS_ROWS = 44,
    LS_RES = 1260,
    LS_ROW_COUNT = 16,
    LS_VT = 0xF6D38,
    LS_JUMPS = 0xE6DC8,
    LS_JUMP_COUNT = 7,
    LS_CHOICE = 0xF3518,
    LS_MENU_TEXT0 = 0xE6D38,
    LS_MENU_TEXT1 = 0xE6D60,
    LS_FMT_EMPTY = 0xE6D8C,
    LS_FMT_HOST = 0xE6DA0,
    LS_TEXT_KEY0 = 0xA89C35EB,
    LS_ROW_BUF = 128, // the row text buffer: 63 units and the terminator
    LS_ROW_UNITS = 63,
    // AdhocLink and the LinkRoster.
    // the text runs up to the two numbers
    ROSTER = 0x132A7C,
    ROSTER_SIZE = 0x534,
    ROSTER_ENTRY = 332,
    ROSTER_ENTRIES = 0x132A80,
    RE_PRESENT = 0,
    RE_SLOT = 1,
    RE_CHAR = 4,
    RE_X = 8,
    RE_Y = 10,
};

// ---- party map scene -------------------------------------------------------------
enum : uint32_t {
    PM_SIZE = 52,
    PM_MANAGER = 44,
    PM_DELAYED = 48,
    PM_WAIT = 49,
    PM_VT = 0xF6D88,
    PM_JUMPS = 0xE6E20,
    PM_STATE_COUNT = 23,
    PM_SCRIPT_A = 0xE6DE8,
    PM_SCRIPT_B = 0xE6E00,
    PM_MASK_LO = 0xE6E18,
    PM_MASK_HI = 0xE6E1C,
    PM_FLAG_MOVE = 643,
    PM_FLAG_R = 1823,
    PM_FLAG_SQUARE = 1824,
};

// ---- start-up save scene -------------------------------------------------------------
enum : uint32_t {
    SU_SIZE = 60,
    SU_ARCHIVE = 44,
    SU_LOADED = 48,
    SU_VERSION = 52,
    SU_SAVE_SIZE = 56,
    SU_VT = 0xF6DD8,
    SU_JUMPS = 0xE6EB8,
    SU_STATE_COUNT = 31,
    SU_MASK_LO = 0xE6EB0,
    SU_MASK_HI = 0xE6EB4,
    SU_DEVICE = 0xE6E80,
    SU_ARCHIVE_NAME = 0xE6E88,
    SU_DATA_DIR_A = 0xE6E94,
    SU_DATA_DIR_B = 0xE6EA0,
    SU_RECORD_DIR = 0xE6EA8,
    SU_DEVCTL_CMD = 0x02425823,
    FLAG_UNSAVED = 0x287,
    FLAG_LOADED = 0,
};

// ---- menu hub scene -----------------------------------------------------------------
enum : uint32_t {
    MH_SIZE = 0xC120,
    MH_ARENA = 44,
    MH_KEY0 = 48,
    MH_SHARED = 52,
    MH_KEY2 = 56,
    MH_KEY3 = 60,
    MH_MENU = 64,
    MH_LAYER_STEP = 84,
    MH_WORD_C118 = 0xC118,
    MH_LAST189 = 0xC11C,
    MH_VT = 0xF6E28,
    MH_FILE_A = 0xE6F38,
    MH_FILE_B = 0xE6F44,
    MH_FILE_C = 0xE6F50,
    MH_FILE_SHARED = 0xE6F5C,
    MH_FILE_MENU = 0xE6F68,
    MH_DATA_ARENA = 0x8002,
    MH_NO_ARENA = 0xFFFF,
    MH_SCRIPT = 0xBE80F97E,
};

// ---- play set-up scene ----------------------------------------------------------------
enum : uint32_t {
    PS_SIZE = 0x434,
    PS_CURSOR = 44,
    PS_CURSOR_INDEX = 92,
    PS_VALUES = 128,
    PS_STEPPER = 84,
    PS_STEPPER_INDEX = 12,
    PS_TEXTS = 464,
    PS_RES = 1072,
    PS_TEXT_COUNT = 8,
    PS_VT = 0xF6E78,
    PS_LABELS = 0xF3520,
    PS_LABEL_ROW = 68,
    PS_LABEL_INITIAL = 64,
    PS_VALUE_ENTRY = 64,
    PS_FMT = 0xE6F78,
    PS_TEXT_KEY0 = 0x34F38DAE,
};

// ---- the game's globals -------------------------------------------------------------------
enum : uint32_t {
    BTN_SELECT = 0x1,
    BTN_START = 0x8,
    BTN_UP = 0x10,
    BTN_RIGHT = 0x20,
    BTN_DOWN = 0x40,
    BTN_LEFT = 0x80,
    BTN_R = 0x200,
    BTN_TRIANGLE = 0x1000,
    BTN_CIRCLE = 0x2000,
    BTN_CROSS = 0x4000,
    BTN_SQUARE = 0x8000,
};

// ---- neighbours reached by address ----------------------------------------------------------
enum : uint32_t {
    N_LAYERED_CTOR = 0x0002AE60, N_LAYERED_DTOR = 0x0002B0AC, N_LAYERED_START = 0x0002D1B8,
    N_LAYERED_RELEASE = 0x0002D44C, N_LAYERED_DRAW = 0x0002D4B0, N_LAYERED_ITEMS = 0x0002D840,
    N_LAYERED_ROWS = 0x0002DEAC, N_LAYERED_UPDATE = 0x0002ED18,
    };

// ---- refused steps -----------------------------------------------------------------------
enum HubGuard : int {
    HUB_GUARD_HOST_TEXT,  // a host row longer than its 128-byte buffer, cut
    HUB_GUARD_NO_MANAGER, // a party map scene whose manager allocation failed
    HUB_GUARD_TEXT_INDEX, // a play set-up text past its eight records
    HUB_GUARD_COUNT
};
void hub_guard(HubGuard kind, const char* what);
uint32_t hub_guard_count(HubGuard kind);

// ---- call helpers -------------------------------------------------------------------------
// The state setter of the scene's StepState at a level.
inline bool hub_set_state(uint32_t scene, uint32_t level, uint32_t value, uint32_t fn, uint32_t site) {
    psp_set_args(scene, level, value);
    return psp_call_site(inlined::STEP5_SET, fn, site);
}
// The Scene part that the constructors build inline.
inline bool hub_scene_base(uint32_t scene, uint32_t fn, uint32_t first_site) {
    psp_write32(scene + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if (psp_fw_memset(scene + shell::scene::STATE, 0, 20, fn + 4 * first_site)) return true;
    if (psp_fw_memset(scene + shell::scene::COUNTS, 0, 20, fn + 4 * (first_site + 1))) return true;
    return hub_set_state(scene, 0, 0, fn, first_site + 2);
}

// ---- the functions of this group ------------------------------------------------------------
#define HUB_FUNC(a) void psp_func_##a();
#define HUB_AT(a) void psp_at_##a();
#include "guest/scenes/hub_entries.def"
#undef HUB_FUNC
#undef HUB_AT
