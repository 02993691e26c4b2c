// The save-data machinery: the install manager with its one savedata
// parameter block, the job runner and its polled steps, the game-data
// install job, and the save requests of the game object with their driver.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- fixed objects ------------------------------------------------------------
enum : uint32_t {
    INSTALL_MANAGER_ADDR = 0x126C30,
    IM_VTABLE = 0xF6C58,
    IJ_VTABLE = 0xF6C48,
    IM_DTOR_RECORD = 0xF3460,
    SD_CURRENT_ARENA = 0xFFFF,
};

// ---- InstallManager fields ---------------------------------------------------------
enum : uint32_t {
    IM_KEY = 0x00, IM_NAME = 0x10, IM_JOB_STATE = 0x20, IM_MULTI_CALL = 0x24, IM_OVERWRITE = 0x28,
    IM_QUESTION = 0x2C, IM_STICK = 0x30, IM_ARRIVAL = 0x34, IM_ARCHIVE = 0x38, IM_NAME_LIST = 0x3C,
    IM_NAME_LIST_PTR = 0x50, IM_ARENA = 0x54, IM_BLOCK = 0x58, IM_SIZE_RECORD = 0x658,
    IM_ID_LIST = 0x694, IM_ID_ENTRIES = 0x6A0, IM_FILE_LIST = 0x6E8, IM_FILE_ENTRIES = 0x710,
    IM_SIZE_ENTRIES = 0x1070, IM_SINGLE_ENTRY = 0x1340, IM_ENTRY_COUNT = 0x1358, IM_FREE_RECORD = 0x135C,
    IM_USAGE_RECORD = 0x1370, IM_UTILITY_RECORD = 0x13B0, IM_NEW_DATA = 0x13CC, IM_TITLE = 0x13E0,
    IM_SAVE_TITLE = 0x1460, IM_DETAIL = 0x14E0, IM_JOB = 0x18E0, IM_VPTR = 0x18E4, IM_SIZE = 0x18E8,
    IM_SIZE_TEXT = IM_SIZE_RECORD + 0x28,
};

// ---- SavedataParamBlock (offsets from the block) -----------------------------------
enum : uint32_t {
    SB_SIZE = 0x600, SB_RESULT = 0x1C, SB_MODE = 0x30, SB_OVERWRITE = 0x38, SB_GAME = 0x3C, SB_SAVE = 0x4C,
    SB_NAME_LIST = 0x60, SB_FILE = 0x64, SB_BUFFER = 0x74, SB_BUFFER_SIZE = 0x78, SB_DATA_SIZE = 0x7C,
    SB_TITLE = 0x80, SB_SAVE_TITLE = 0x100, SB_DETAIL = 0x180, SB_PARENTAL = 0x580, SB_FILE1 = 0x584,
    SB_FILE2 = 0x594, SB_FILE3 = 0x5A4, SB_FILE4 = 0x5B4, SB_NEW_DATA = 0x5C4, SB_STATUS = 0x5CC,
    SB_FREE = 0x5D0, SB_USAGE = 0x5D4, SB_UTILITY = 0x5D8, SB_KEY = 0x5DC, SB_SECURE = 0x5EC,
    SB_MULTI_CALL = 0x5F0, SB_ID_LIST = 0x5F4, SB_FILE_LIST = 0x5F8, SB_SIZE_RECORD = 0x5FC,
};

// ---- job states ------------------------------------------------------------------
enum : uint32_t {
    JOB_STEPS = 18,
    JOB_FAILED = 18, JOB_FAILED_HARD = 19, JOB_DONE = 20, JOB_NONE = 21,
    JOB_STEP_TABLE = 0xE66B8,
    JOB_STEP_ENTRY0 = 0x14F0C,
};

// Firmware result codes the steps and the driver compare with.
enum : uint32_t {
    SD_NO_DATA = 0x80110327,
    SD_SILENT1 = 0x80110306, SD_SILENT2 = 0x80110326, SD_SILENT3 = 0x80110386, SD_SILENT4 = 0x801103C6,
    SD_RETRY1 = 0x80110323, SD_RETRY2 = 0x80110383, SD_RETRY3 = 0x80111902,
    SD_INSTALL_REFUSED = 0x8011032A,
    SD_STICK_QUERY = 0x02425823,
};
inline bool sd_silent(uint32_t r) { return r == SD_SILENT1 || r == SD_SILENT2 || r == SD_SILENT3 || r == SD_SILENT4; }

// ---- module data -------------------------------------------------------------------
enum : uint32_t {
    SD_DEFAULT_KEY = 0xE6640, SD_STICK_DEVICE = 0xE6638, SD_ENTRY_NAME = 0xE6650, SD_ENTRY_SIZE = 0xE6658,
    SD_ARCHIVE_NAME = 0xE6660, SD_MEMBER1 = 0xE666C, SD_MEMBER2 = 0xE6680, SD_MEMBER3 = 0xE6694,
    SD_MEMBER4 = 0xE66A4,
    SR_INSTALL_DATA = 0xE6C2C, SR_TITLE = 0xE6C34, SR_SAVE_TITLE = 0xE6C4C, SR_FILE = 0xE6C58,
    SR_SAVE = 0xE6C60, SR_INSTALL_TITLE = 0xE6C64, SR_INSTALL_TEXT = 0xE6C84, SR_PROBE = 0xE6CB4,
    SR_ARM_TABLE = 0xE6CD8,
};

// ---- InstallJob ------------------------------------------------------------------
enum : uint32_t {
    IJ_STATE = 0, IJ_ARENA = 4, IJ_BLOCK = 8, IJ_RESULT = 8 + 0x1C, IJ_WORD588 = 8 + 0x588, IJ_VPTR = 0x5A0,
    IJ_SIZE = 0x5A8, IJ_BLOCK_SIZE = 0x598,
};

// ---- SaveRequest bytes of the GameApp ----------------------------------------------
enum : uint32_t {
    SR_STATUS = 0x5584C,
    SR_KIND = 0x5584D,
    SR_VARIANT = 0x5584F,
    SR_NOTIFY = 0x55850,
    SR_KIND_LOAD = 0,
    SR_KIND_SAVE = 1,
    SR_KIND_FRESH = 2,
    SR_KIND_INSTALL = 3,
    SR_KIND_DELETE = 4,
    SR_KIND_NONE = 5,
    SR_PROGRESS_FLAG = 0x283,
};

// ---- neighbours reached by address -----------------------------------------------

// ---- calls -------------------------------------------------------------------------
inline void sd_set_v0(uint32_t v) { psp_cpu.gpr[PSP_V0] = v; }
inline uint32_t sd_s8(uint32_t address) { return (uint32_t)(int32_t)(int8_t)psp_read8(address); }

// ---- the install manager (install_manager.cpp) ------------------------------------
void psp_func_000138CC(); // constructor
void psp_func_000138E0(); // deleting destructor
void psp_func_00013980(); // init
void psp_func_0001391C(); // reset of the size entries
void psp_func_00015038(); // per-frame step
void psp_func_000150EC(); // draw hook
void psp_func_000159A0(); // static initialiser
void psp_body_000159A0(uint32_t entry);
void psp_at_000159B4();
void psp_at_000159C0();
void psp_func_00015920(); // job result
void psp_body_00015920(uint32_t entry);
void psp_at_00015950();
void psp_at_00015958();
void psp_at_00015960();
void psp_func_00015918(); // firmware result

// ---- the install job (install_job.cpp) --------------------------------------------
void psp_func_000133F4(); // constructor
void psp_func_00013408(); // deleting destructor
void psp_func_00013444(); // reset
void psp_func_000134B4(); // arena release
void psp_func_000134E4(); // dialog pump
void psp_func_00013550(); // state 1
void psp_func_00013584(); // state 1 ends: 3
void psp_func_00013590(); // unreached piece
void psp_func_000135E8(); // state 1 ends: 5 or 6
void psp_body_000135E8(uint32_t entry);
void psp_at_00013604();
void psp_func_00013618(); // state 2
void psp_func_00013668(); // state dispatch
void psp_func_000136C4(); // per-frame step
void psp_func_000136F8(); // fill
void psp_func_000137E8(); // start
void psp_func_00013820(); // firmware result
void psp_func_00013828(); // job result
void psp_func_00013880(); // unreached

// ---- the parameter block (param_block.cpp) ------------------------------------------
void psp_func_000150F4(); // common fill
void psp_func_00015344(); // mode 15
void psp_func_000154A4(); // mode 12
void psp_func_00015610(); // mode 21
void psp_func_000156A8(); // mode 7
void psp_func_000157B0(); // mode 11
void psp_func_0001456C(); // mode 13
void psp_func_000147BC(); // mode 17
void psp_func_0001535C(); // read, step 2
void psp_func_00015400(); // read, step 3
void psp_func_0001547C(); // exit of 0x15400
void psp_func_0001549C(); // its last step
void psp_func_000154BC(); // write, question asked
void psp_func_00015564(); // write, no question
void psp_func_00015628(); // mode 21 on a save
void psp_func_000156C0(); // mode 7
void psp_func_00015858(); // game-data install
void psp_func_000158A0(); // texts
void psp_func_00014234(); // file record 1 and the new-data record
void psp_func_00014278(); // file record 2
void psp_func_0001428C(); // file record 3
void psp_func_000142A0(); // file record 4
void psp_func_000142B4(); // size query

// ---- the job runner and its steps (job_runner.cpp, job_steps.cpp) ------------------
void psp_func_00013B7C(); // utility shutdown poll
void psp_func_00014ED4(); // step dispatch
void psp_func_00015028(); // its exit
#define SD_STEP_ENTRIES(X) \
    X(00014F0C) X(00014F1C) X(00014F2C) X(00014F3C) X(00014F4C) X(00014F5C) X(00014F6C) X(00014F7C) \
    X(00014F8C) X(00014F9C) X(00014FAC) X(00014FBC) X(00014FCC) X(00014FDC) X(00014FEC) X(00014FFC) \
    X(0001500C) X(0001501C)
#define SD_STEP_FUNCS(X) \
    X(00013BDC) X(00013C88) X(00013D34) X(00013DE4) X(00013E6C) X(00013F18) X(00013FC4) X(00014148) \
    X(00014364) X(00014584) X(000147D4) X(00014980) X(00014A68) X(00014BEC) X(00014D58) X(00014DE4) \
    X(00014E34) X(00014E84)
#define SD_DECLARE(a) void psp_func_##a();
SD_STEP_ENTRIES(SD_DECLARE)
SD_STEP_FUNCS(SD_DECLARE)
#undef SD_DECLARE
void psp_func_00014048(); // step 6: question A
void psp_func_00014094(); // step 6: result triage
void psp_func_000147A0(); // step 9: shared exit

// ---- save requests and their driver (save_request.cpp, save_driver.cpp) -----------
void psp_func_0001BFF8(); // load
void psp_func_0001BEB4(); // save
void psp_func_0001BDCC(); // fresh save
void psp_func_0001C128(); // install
void psp_func_0001C1C4(); // delete
void psp_func_0001C200(); // its second half
void psp_func_0001C25C(); // restart
void psp_func_0001C31C(); // error question of the kind
void psp_func_0001CA1C(); // driver
void psp_body_0001CA1C(uint32_t entry);
#define SD_DRIVER_ARMS(X) \
    X(0001CAD0) X(0001CB20) X(0001CC60) X(0001CEB4) X(0001CF94) X(0001D0B4) X(0001D1BC) X(0001D2D8)
#define SD_DECLARE(a) void psp_func_##a();
SD_DRIVER_ARMS(SD_DECLARE)
#undef SD_DECLARE
void psp_at_0001CEB0();
void psp_at_0001CF3C();
void psp_at_0001CF58();

// The driver's frame: the interactive word at +0, the caller's s0..s7, fp
// and ra from +0x10.
enum : uint32_t { DRV_FRAME = 64, DRV_INTERACTIVE = 0, DRV_SAVED = 0x10, DRV_FP = 0x30, DRV_RA = 0x34 };
