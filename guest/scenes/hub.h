// The party-map, start-up and menu scenes: the link set-up scene, the party
// map scene, the start-up save scene, the menu hub scene and the play set-up
// scene. Records, class offsets and every callee outside this group, reached
// by address.
#pragma once

#include "runtime/guest.h"
#include "guest/inline/exports.h"

// ---- the Scene base, shared by every class here -----------------------------
enum : uint32_t {
    HUB_STATE = 0, HUB_COUNTS = 20, HUB_VTABLE = 40,
    HUB_VT_SCENE = 0xF7540,
    HUB_TP_SIZE = 76, // TextPlacement
    TP_RES_KEY = 4, TP_TEXT_KEY = 8, TP_X = 16, TP_Y = 20, TP_SX = 40, TP_SY = 44, TP_PARAM = 72,
    HUB_COLOUR_CURSOR = 0xFFFFFF33, HUB_COLOUR_OTHER = 0xFF999999,
};

// ---- link set-up scene ----------------------------------------------------------
enum : uint32_t {
    LS_SIZE = 0x4F0, LS_ROWS = 44, LS_RES = 1260, LS_ROW_COUNT = 16,
    LS_VT = 0xF6D38, LS_JUMPS = 0xE6DC8, LS_JUMP_COUNT = 7,
    LS_CHOICE = 0xF3518, LS_MENU_TEXT0 = 0xE6D38, LS_MENU_TEXT1 = 0xE6D60,
    LS_FMT_EMPTY = 0xE6D8C, LS_FMT_HOST = 0xE6DA0,
    LS_TEXT_KEY0 = 0xA89C35EB,
    LS_ROW_BUF = 128,  // the row text buffer: 63 units and the terminator
    LS_ROW_UNITS = 63,
    // AdhocLink and the LinkRoster.
    AL_BASE = 0x196C00, AL_JOB = 0x196C00, AL_CURSOR = 0x196CA0, AL_OWN_SLOT = 0x196D0C,
    AL_HOSTS = 0x196D14, AL_HOST_SIZE = 160, AL_HOST_TEXT = 12, AL_HOST_N1 = 148, AL_HOST_N2 = 150,
    AL_HOST_TEXT_BYTES = 136, // the text runs up to the two numbers
    AL_JOB_IDLE = 0, AL_JOB_SEARCH = 10, AL_JOB_JOINED = 15, AL_JOB_HOSTING = 19,
    LINK_LAYER = 0x1991D8,
    ROSTER = 0x132A7C, ROSTER_SIZE = 0x534, ROSTER_ENTRY = 332, ROSTER_ENTRIES = 0x132A80,
    RE_PRESENT = 0, RE_SLOT = 1, RE_CHAR = 4, RE_X = 8, RE_Y = 10,
    LINK_HELLO = 80000001,
};

// ---- party map scene -------------------------------------------------------------
enum : uint32_t {
    PM_SIZE = 52, PM_MANAGER = 44, PM_DELAYED = 48, PM_WAIT = 49,
    PM_VT = 0xF6D88, PM_JUMPS = 0xE6E20, PM_STATE_COUNT = 23,
    PM_MGR_SIZE = 36, PM_MGR_MAP = 0, PM_MGR_EXIT = 16, PM_MGR_CONTROLLER = 24,
    PC_FLAGS = 32, PC_OBJECT = 88, MO_EVENTS = 10184, MO_AVATAR = 10204,
    PM_SCRIPT_A = 0xE6DE8, PM_SCRIPT_B = 0xE6E00, PM_MASK_LO = 0xE6E18, PM_MASK_HI = 0xE6E1C,
    PM_SAVE_BYTE = 0x14C3E8, PM_SAVE_MAP = 0x14C40C, PM_SAVE_COL = 0x14C40D, PM_SAVE_ROW = 0x14C40E,
    PM_GLOBAL54 = 0x187758, PM_GLOBAL57 = 0x187764, PM_GLOBAL184 = 0x187960,
    PM_FLAG_MOVE = 643, PM_FLAG_R = 1823, PM_FLAG_SQUARE = 1824,
    HOLDER_LEVEL = 0x1328B4, HOLDER_CURRENT = 0x132890, HOLDER_REQUESTED = 0x1328A0,
};

// ---- start-up save scene -------------------------------------------------------------
enum : uint32_t {
    SU_SIZE = 60, SU_ARCHIVE = 44, SU_LOADED = 48, SU_VERSION = 52, SU_SAVE_SIZE = 56,
    SU_VT = 0xF6DD8, SU_JUMPS = 0xE6EB8, SU_STATE_COUNT = 31,
    SU_EXPECT_VERSION = 3, SU_EXPECT_SIZE = 0x53F38,
    SU_MASK_LO = 0xE6EB0, SU_MASK_HI = 0xE6EB4,
    SU_DEVICE = 0xE6E80, SU_ARCHIVE_NAME = 0xE6E88, SU_DATA_DIR_A = 0xE6E94, SU_DATA_DIR_B = 0xE6EA0,
    SU_RECORD_DIR = 0xE6EA8,
    SU_DEVCTL_CMD = 0x02425823,
    SAVE_VERSION = 0x133C70, SAVE_SIZE = 0x133C74,
    IM_BASE = 0x126C30, IM_PRESENT = 0x126C60, IM_INSERTED = 0x126C64,
    FM_ERR0 = 0x128568, FM_ERR1 = 0x128569,
    OPT_INSTALL = 0x187894, OPT_VOL0 = 0x187898, OPT_VOL1 = 0x18789C, OPT_VOL2 = 0x1878A0,
    VOL0 = 0x134318, VOL1 = 0x134319, VOL2 = 0x13431A,
    FLAG_UNSAVED = 0x287, FLAG_LOADED = 0,
    GAME_DB = 0x187C70,
};

// ---- menu hub scene -----------------------------------------------------------------
enum : uint32_t {
    MH_SIZE = 0xC120, MH_ARENA = 44, MH_KEY0 = 48, MH_SHARED = 52, MH_KEY2 = 56, MH_KEY3 = 60,
    MH_MENU = 64, MH_LAYER_STEP = 84, MH_WORD_C118 = 0xC118, MH_LAST189 = 0xC11C,
    MH_VT = 0xF6E28,
    MH_FILE_A = 0xE6F38, MH_FILE_B = 0xE6F44, MH_FILE_C = 0xE6F50, MH_FILE_SHARED = 0xE6F5C,
    MH_FILE_MENU = 0xE6F68,
    MH_DATA_ARENA = 0x8002, MH_NO_ARENA = 0xFFFF,
    MH_GLOBAL188 = 0x187970, MH_GLOBAL189 = 0x187974, MH_SELECTOR = 0x187F5C,
    MH_SCRIPT = 0xBE80F97E,
    PAD_OPTIONS = 0x106F70,
};

// ---- play set-up scene ----------------------------------------------------------------
enum : uint32_t {
    PS_SIZE = 0x434, PS_CURSOR = 44, PS_CURSOR_INDEX = 92, PS_VALUES = 128, PS_STEPPER = 84,
    PS_STEPPER_INDEX = 12, PS_TEXTS = 464, PS_RES = 1072, PS_TEXT_COUNT = 8,
    PS_VT = 0xF6E78,
    PS_LABELS = 0xF3520, PS_LABEL_ROW = 68, PS_LABEL_INITIAL = 64, PS_VALUE_ENTRY = 64,
    PS_FMT = 0xE6F78, PS_TEXT_KEY0 = 0x34F38DAE,
    PLAY_RECORD = 0x132FB0, PLAY_RECORD_SIZE = 0xAB8, PLAY_PART = 632,
    PS_SAVE_A = 0x134272, PS_SAVE_B = 0x134274, PS_SAVE_C = 0x134276,
};

// ---- the game's globals -------------------------------------------------------------------
enum : uint32_t {
    HEAP = 0x105BC0,
    PAD_HELD = 0x106F0C, PAD_PRESSED = 0x106F10, PAD_REPEAT = 0x106F18,
    BTN_SELECT = 0x1, BTN_START = 0x8, BTN_UP = 0x10, BTN_RIGHT = 0x20, BTN_DOWN = 0x40, BTN_LEFT = 0x80,
    BTN_R = 0x200, BTN_TRIANGLE = 0x1000, BTN_CIRCLE = 0x2000, BTN_CROSS = 0x4000, BTN_SQUARE = 0x8000,
    FADER = 0x108ABC, FADER_RUNNING = 2,
    DIALOG = 0x108644, RES_CACHE = 0x108620, TEXT_RES_KEY = 0x1880B8,
    GAME_APP = 0x132888, HOLDER = 0x132890, PROGRESS = 0x132928, SCRIPTS = 0x1328CC,
    FILE_MANAGER = 0x128518, FILE_CACHE = 0x128570,
    FLOW = 0x187E4C, BGM = 0x187FB4, NOTICE = 0x187FDC, VOICE = 0x188948,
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
    psp_write32(scene + HUB_VTABLE, HUB_VT_SCENE);
    if (psp_fw_memset(scene + HUB_STATE, 0, 20, fn + 4 * first_site)) return true;
    if (psp_fw_memset(scene + HUB_COUNTS, 0, 20, fn + 4 * (first_site + 1))) return true;
    return hub_set_state(scene, 0, 0, fn, first_site + 2);
}

// ---- the functions of this group ------------------------------------------------------------
#define HUB_FUNC(a) void psp_func_##a();
#define HUB_AT(a) void psp_at_##a();
#include "guest/scenes/hub_entries.def"
#undef HUB_FUNC
#undef HUB_AT
