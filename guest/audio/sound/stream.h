// The background-song stream player's record, shared by its control
// operations, its decode thread and its per-frame step.
#pragma once

#include "guest/audio/sound/sound.h"

enum : uint32_t {
    STR_STATE = 0x20, STR_THREAD = 0x24, STR_BUF = 0x28, STR_BUF_SIZE = 0x2C, STR_BUF2 = 0x30,
    STR_BUF2_SIZE = 0x34, STR_ATRAC = 0x38, STR_REQUEST = 0x3C, STR_END = 0x40, STR_LOOP_START = 0x44,
    STR_LOOP_END = 0x48, STR_LENGTH = 0x4C, STR_FILE_ERROR = 0x50, STR_CALLBACK = 0x54, STR_MODE = 0x58,
    STR_AUTOPLAY = 0x59, STR_WORD = 0x5C, STR_VOLUME = 0x60, STR_FADE = 0x64, STR_VARIANT = 0x68,
    STR_SOURCE_FREE = 0x6C, STR_DEFERRED = 0x70, STR_D_AUTOPLAY = 0x75, STR_D_WORD = 0x78,
    STR_D_VOLUME = 0x7C, STR_D_FADE = 0x80, STR_D_CALLBACK = 0x84, STR_D_VARIANT = 0x88,
    STR_D_CHANNEL = 0x8C, STR_D_NAME = 0x90, STR_FRAME_TIME = 0x110, STR_LATE = 0x114,
    STR_POS = 0x118, STR_PREV_POS = 0x11C, STR_BASE = 0x120, STR_DECODED = 0x124, STR_SEEN = 0x128,
    STR_STEP = 0x12C, STR_SPARE = 0x130, STR_INDEX = 0x134, STR_TICK_LO = 0x138, STR_TICK_HI = 0x13C,
    STR_SIZE = 0x148,
};

// Event-flag bits of the record's first word.
enum : uint32_t {
    STRB_OPENED = 0x01, STRB_LOADED = 0x02, STRB_STARTED = 0x04, STRB_PAUSED = 0x08,
    STRB_FADING_IN = 0x10, STRB_FADING_OUT = 0x20,
};

constexpr uint32_t STREAM_VTABLE = 0xF6C68;

// The file manager's song-request calls, by address.
constexpr uint32_t FM_MISSING_FLAG = files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG;

// A call through the record's class table: the entry at `slot` holds a
// signed 16-bit this-adjustment and the function; a0 = the record on entry.
inline bool snd_vcall(uint32_t slot, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t vt = psp_read32(r[PSP_A0] + EFM_VTABLE);
    r[PSP_A0] += (uint32_t)(int32_t)(int16_t)psp_read16(vt + slot);
    return !psp_call_ret(psp_read32(vt + slot + 4), ret);
}
