// The screen fader: one pool sprite over the whole screen whose alpha moves
// linearly from a start to an end value, one step per frame. The fader only
// colours, places and shows the sprite; the sprite pool draws it with all
// other pool sprites. Scene code polls bit 1 of the flags word to wait for
// the end of a fade.
#include "guest/system/system.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kFaderClass = 0xF6B98;
constexpr uint32_t kColourMasks = 0xE5348; // u32 per colour index
constexpr uint32_t kPresetFrames = 0xE5350; // u32 per preset number

constexpr uint32_t kHeapDelete = 0x00000534;

enum : uint32_t {
    FADER_FLAGS = 0,
    FADER_PARAM = 4,  // u16
    FADER_COLOUR = 6, // u8
    FADER_LEVEL = 8,  // alpha x 1024
    FADER_FRAMES = 12,
    FADER_ELAPSED = 16,
    FADER_STEP = 20,
    FADER_TARGET = 24,
    FADER_SPRITE = 28,
    FADER_CLASS = 32,
};

enum : uint32_t {
    FADE_ENABLED = 0x1,
    FADE_RUNNING = 0x2,
    FADE_HOLD = 0x4,
};

constexpr uint32_t kLevelFull = 0x3FC00; // 255 x 1024

// The guest stack buffer that the rectangle setter reads: position x, y, z
// at +0, width and height at +12.
constexpr uint32_t kFrameSize = 32;
constexpr uint32_t kFramePos = 0;
constexpr uint32_t kFrameDims = 12;

uint32_t alpha_word(int32_t level) {
    if (level < 0) return 0;
    if (level > (int32_t)kLevelFull) return 0xFF000000u;
    return ((uint32_t)level << 14) & 0xFF000000u;
}

// Colours, places and shows the cover with the current level. Runs in the
// caller's frame (sp already holds the float buffer). False when a call
// unwound past the caller.
bool cover_refresh(uint32_t fader, uint32_t ret_rect, uint32_t ret_flags) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sprite = psp_read32(fader + FADER_SPRITE);
    const uint32_t mask = psp_read32(kColourMasks + 4 * psp_read8(fader + FADER_COLOUR));
    psp_write32(sprite + gfx_texture::sprite::COLOUR, mask & alpha_word((int32_t)psp_read32(fader + FADER_LEVEL)));
    psp_write_f32(sprite + gfx_texture::sprite::POS_Z, 0.0f);

    const uint32_t sp = r[PSP_SP];
    psp_write_f32(sp + kFramePos + 0, 0.0f);
    psp_write_f32(sp + kFramePos + 4, 0.0f);
    psp_write_f32(sp + kFramePos + 8, 0.0f);
    psp_write_f32(sp + kFrameDims + 0, 480.0f);
    psp_write_f32(sp + kFrameDims + 4, 272.0f);
    r[PSP_A0] = sprite;
    r[PSP_A1] = sp + kFramePos;
    r[PSP_A2] = sp + kFrameDims;
    r[PSP_A3] = 0;
    r[PSP_T0] = 0;
    r[PSP_T1] = 480;
    r[PSP_T2] = 272;
    psp_call_addr_at(gfx_texture::SPRITE_SET_RECT, ret_rect);
    if (psp_cpu.unwind) return false;

    r[PSP_A0] = psp_read32(fader + FADER_SPRITE) + gfx_texture::sprite::FLAGS;
    r[PSP_A1] = gfx_texture::sprite::FLAG_VISIBLE;
    r[PSP_A2] = 1;
    psp_call_addr_at(inlined::SET_FLAGS32, ret_flags);
    return !psp_cpu.unwind;
}

// Hands the cover back to the pool and forgets it.
bool release_cover(uint32_t fader, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = files_cache::globals::SPRITE_POOL;
    r[PSP_A1] = psp_read32(fader + FADER_SPRITE);
    psp_call_addr_at(files_cache::SPRITE_FREE, ret);
    if (psp_cpu.unwind) return false;
    psp_write32(fader + FADER_SPRITE, 0);
    return true;
}

} // namespace

// Constructor: a0 fader; v0 = the fader.
void psp_body_00002BE8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002BE8) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t fader = r[PSP_A0];
    psp_write32(fader + FADER_CLASS, kFaderClass);
    r[PSP_A0] = fader + FADER_FLAGS;
    psp_call_addr_at(inlined::STORE_ZERO_WORD, 0x00002C08);
    if (psp_cpu.unwind) return;
    psp_write16(fader + FADER_PARAM, 0);
    psp_write32(fader + FADER_SPRITE, 0);
    psp_write32(fader + FADER_FLAGS, 0);
    r[PSP_V0] = fader;
    r[PSP_RA] = ra;
    psp_return();
}

// Destructor: a0 fader (0: nothing), a1 flags; bit 0 frees the object. The
// cover sprite stays with the pool, which is destroyed beside the fader.
void psp_body_00002C24(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002C24) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t fader = r[PSP_A0];
    if (fader != 0) {
        psp_write32(fader + FADER_CLASS, kFaderClass);
        if (r[PSP_A1] & 1) {
            r[PSP_A0] = HEAP_OBJECT;
            r[PSP_A1] = fader;
            psp_call_addr_at(kHeapDelete, 0x00002C54);
            if (psp_cpu.unwind) return;
        }
    }
    r[PSP_RA] = ra;
    psp_return();
}

// a0 fader, a1 16-bit value.
void psp_func_00002C60() {
    psp_write16(psp_cpu.gpr[PSP_A0] + FADER_PARAM, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Initialisation: a0 fader, a1 16-bit parameter. Enables the fader with no
// fade running; elapsed, step, target and the sprite stay.
void psp_body_00002C6C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002C6C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t fader = r[PSP_A0];
    psp_call_fn_at(psp_func_00002C60, 0x00002C80);
    if (psp_cpu.unwind) return;
    psp_write8(fader + FADER_COLOUR, 0);
    psp_write32(fader + FADER_LEVEL, 0);
    psp_write32(fader + FADER_FRAMES, 0);
    psp_write32(fader + FADER_FLAGS, FADE_ENABLED);
    r[PSP_RA] = ra;
    psp_return();
}

// a0 fader.
void psp_func_00002CA0() {
    psp_write16(psp_cpu.gpr[PSP_A0] + FADER_PARAM, 0);
    psp_return();
}

// Reset: a0 fader. Disabled, parameter cleared; the sprite stays.
void psp_body_00002CA8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002CA8) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    psp_write32(r[PSP_A0] + FADER_FLAGS, 0);
    psp_call_fn_at(psp_func_00002CA0, 0x00002CB8);
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

// Per-frame update: a0 fader. The cover shows the level before this
// frame's step; the step that reaches the frame count ends the fade, and a
// fade that ends at alpha 0 gives its cover back at once.
void psp_body_00002CC4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002CC4) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t fader = r[PSP_A0];
    if (psp_read32(fader + FADER_FLAGS) & FADE_ENABLED) {
        r[PSP_SP] -= kFrameSize;
        if (psp_read32(fader + FADER_SPRITE) != 0) {
            if (!cover_refresh(fader, 0x00002D98, 0x00002DA8)) return;
        }
        if (psp_read32(fader + FADER_FLAGS) & FADE_RUNNING) {
            psp_write32(fader + FADER_LEVEL, psp_read32(fader + FADER_LEVEL) + psp_read32(fader + FADER_STEP));
            const uint32_t elapsed = psp_read32(fader + FADER_ELAPSED) + 1;
            psp_write32(fader + FADER_ELAPSED, elapsed);
            if (!(elapsed < psp_read32(fader + FADER_FRAMES))) {
                const uint32_t target = psp_read32(fader + FADER_TARGET);
                psp_write32(fader + FADER_LEVEL, target);
                if ((int32_t)target <= 0) {
                    psp_write32(fader + FADER_FLAGS, psp_read32(fader + FADER_FLAGS) & ~FADE_HOLD);
                    if (!release_cover(fader, 0x00002E10)) return;
                }
                psp_write32(fader + FADER_FLAGS, psp_read32(fader + FADER_FLAGS) & ~FADE_RUNNING);
            }
        }
        r[PSP_SP] += kFrameSize;
    }
    r[PSP_RA] = ra;
    psp_return();
}

// End-draw step: a0 fader. A cover without the hold bit is given back after
// the pool has drawn it.
void psp_body_00002E34(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002E34) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t fader = r[PSP_A0];
    const uint32_t flags = psp_read32(fader + FADER_FLAGS);
    if ((flags & FADE_ENABLED) && !(flags & FADE_HOLD) && psp_read32(fader + FADER_SPRITE) != 0) {
        if (!release_cover(fader, 0x00002E78)) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

// Start a fade: a0 fader, a1 start alpha, a2 end alpha (low bytes), a3
// frames, t0 colour index (low byte). The enabled bit is not looked at.
void psp_body_00002E8C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x00002E8C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t fader = r[PSP_A0];
    const uint32_t from = r[PSP_A1] & 0xFF, to = r[PSP_A2] & 0xFF;
    const uint32_t frames = r[PSP_A3], colour = r[PSP_T0] & 0xFF;

    // A fade of 0 frames has no step: its first update jumps to the target.
    uint32_t step = 0;
    if (frames != 0) {
        psp_div((to - from) * 1024u, frames);
        step = psp_cpu.lo;
    }
    psp_write8(fader + FADER_COLOUR, colour);
    psp_write32(fader + FADER_FRAMES, frames);
    psp_write32(fader + FADER_LEVEL, from * 1024u);
    psp_write32(fader + FADER_ELAPSED, 0);
    psp_write32(fader + FADER_TARGET, to * 1024u);
    psp_write32(fader + FADER_STEP, step);
    psp_write32(fader + FADER_FLAGS, psp_read32(fader + FADER_FLAGS) | FADE_RUNNING | FADE_HOLD);

    r[PSP_SP] -= kFrameSize;
    if (psp_read32(fader + FADER_SPRITE) == 0) {
        r[PSP_A0] = files_cache::globals::SPRITE_POOL;
        psp_call_addr_at(files_cache::SPRITE_ALLOC, 0x00002F10);
        if (psp_cpu.unwind) return;
        psp_write32(fader + FADER_SPRITE, r[PSP_V0]);
    }
    // The pool may have had no sprite: the fade then runs without a cover.
    if (psp_read32(fader + FADER_SPRITE) != 0) {
        if (!cover_refresh(fader, 0x00002FC0, 0x00002FD0)) return;
    }
    r[PSP_SP] += kFrameSize;
    r[PSP_RA] = ra;
    psp_return();
}

namespace {

// Fade in and fade out: a0 fader, a1 preset number, a2 colour index. The
// preset table's word is the frame count as it stands.
struct FadePreset {
    uint32_t start; // guest address of the function
    uint32_t ret;   // return point of its call of the start
    uint32_t from, to;
};
const FadePreset kFadeIn = {0x00002FE0, 0x0000300C, 255, 0};
const FadePreset kFadeOut = {0x00003018, 0x00003044, 0, 255};

void fade_preset(const FadePreset& p, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != p.start) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t ret = p.ret;
    r[PSP_A3] = psp_read32(kPresetFrames + 4 * r[PSP_A1]);
    r[PSP_T0] = r[PSP_A2] & 0xFF;
    r[PSP_A1] = p.from;
    r[PSP_A2] = p.to;
    psp_call_fn_at(psp_func_00002E8C, ret);
    if (psp_cpu.unwind) return;
    r[PSP_RA] = ra;
    psp_return();
}

} // namespace

void psp_body_00002FE0(uint32_t entry) { fade_preset(kFadeIn, entry); }
void psp_body_00003018(uint32_t entry) { fade_preset(kFadeOut, entry); }

void psp_func_00002BE8() { psp_body_00002BE8(0x00002BE8); }
void psp_at_00002C08() { psp_body_00002BE8(0x00002C08); }
void psp_func_00002C24() { psp_body_00002C24(0x00002C24); }
void psp_at_00002C54() { psp_body_00002C24(0x00002C54); }
void psp_func_00002C6C() { psp_body_00002C6C(0x00002C6C); }
void psp_at_00002C80() { psp_body_00002C6C(0x00002C80); }
void psp_func_00002CA8() { psp_body_00002CA8(0x00002CA8); }
void psp_at_00002CB8() { psp_body_00002CA8(0x00002CB8); }
void psp_func_00002CC4() { psp_body_00002CC4(0x00002CC4); }
void psp_at_00002D40() { psp_body_00002CC4(0x00002D40); }
void psp_at_00002D98() { psp_body_00002CC4(0x00002D98); }
void psp_at_00002DA8() { psp_body_00002CC4(0x00002DA8); }
void psp_at_00002DB0() { psp_body_00002CC4(0x00002DB0); }
void psp_at_00002E10() { psp_body_00002CC4(0x00002E10); }
void psp_at_00002E18() { psp_body_00002CC4(0x00002E18); }
void psp_at_00002E24() { psp_body_00002CC4(0x00002E24); }
void psp_func_00002E34() { psp_body_00002E34(0x00002E34); }
void psp_at_00002E78() { psp_body_00002E34(0x00002E78); }
void psp_at_00002E7C() { psp_body_00002E34(0x00002E7C); }
void psp_func_00002E8C() { psp_body_00002E8C(0x00002E8C); }
void psp_at_00002F10() { psp_body_00002E8C(0x00002F10); }
void psp_at_00002F14() { psp_body_00002E8C(0x00002F14); }
void psp_at_00002F64() { psp_body_00002E8C(0x00002F64); }
void psp_at_00002FC0() { psp_body_00002E8C(0x00002FC0); }
void psp_at_00002FD0() { psp_body_00002E8C(0x00002FD0); }
void psp_func_00002FE0() { psp_body_00002FE0(0x00002FE0); }
void psp_at_0000300C() { psp_body_00002FE0(0x0000300C); }
void psp_func_00003018() { psp_body_00003018(0x00003018); }
void psp_at_00003044() { psp_body_00003018(0x00003044); }
