// The PCM channel library's mixer thread: two output buffers of 448 frames
// in turn, each mixed in 16 blocks of 28 frames; per block the eight
// software channels in order, each filled into the decode buffer and added
// frame by frame with its volumes and fade level, saturating to 16 bits.
// The walk lives in guest registers and the thread's frame, so each of its
// entries resumes from them:
//   fp = channel n, s2 = 64 n, s3 = s7 = current record n, s4 = the block,
//   t3/t5 = current/pending record, t7 = frame, t6 = next mono sample,
//   t9 = decode buffer, t2 = the frame's level, v0/v1 = the frame's left
//   and right addition, a2 = the record's flags at the frame step.
#include "guest/audio/sound/sound.h"

namespace {

constexpr uint32_t kFrame = 96;
// Layout of the thread's frame. F_COUNT is the number of channels filled in the current block,
// F_ACTIVITY gathers those counts over the buffer, and F_OFFSET is the byte offset of the block
// being mixed. The eight s registers take +48 to +79, directly below fp and ra.
enum : uint32_t {
    F_ARGS = 0, F_BUFFER = 4, F_ACTIVITY = 8, F_BLOCKS = 12, F_COUNT = 16, F_B8 = 28, F_OFFSET = 32,
    F_SAVES = 48, F_FP = 80, F_RA = 84,
};
// A frame is two 16-bit samples, so 28 frames take 112 bytes and 16 such blocks fill the 1792
// bytes of one buffer.
constexpr uint32_t kBlockFrames = 28, kBlockBytes = 112, kBufferBytes = 1792, kBlocks = 16;

void save_regs() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) psp_write32(sp + F_SAVES + 4 * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + F_FP, r[PSP_FP]);
    psp_write32(sp + F_RA, r[PSP_RA]);
}
// Reads relative to sp, so it must run before the frame is given up.
void restore_regs() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + F_SAVES + 4 * (uint32_t)i);
    r[PSP_FP] = psp_read32(sp + F_FP);
    r[PSP_RA] = psp_read32(sp + F_RA);
}

uint32_t frame_word(uint32_t off) { return psp_read32(psp_cpu.gpr[PSP_SP] + off); }
void set_frame_word(uint32_t off, uint32_t v) { psp_write32(psp_cpu.gpr[PSP_SP] + off, v); }
// The argument block's address is kept in the frame because a1 is overwritten by the calls in the
// loop.
uint32_t out_channel() { return psp_read32(frame_word(F_ARGS) + 4); }

// Saturates a signed 32-bit sum to the 16-bit range, so 40000 becomes 32767 instead of wrapping to
// a negative sample.
uint32_t clamp16(uint32_t sum) {
    int32_t s = (int32_t)sum;
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    return (uint32_t)s;
}

} // namespace

// Thread entry: a0 argument length, a1 argument block (word +4 = the
// hardware channel to output on).
void psp_func_000CC1F4() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= kFrame;
    save_regs();
    set_frame_word(F_ARGS, r[PSP_A1]);
    set_frame_word(F_BUFFER, 0);
    // A stop requested before the thread got to run skips the mixing and goes straight to the
    // exit.
    psp_body_000CC548(psp_read32(PCM_STOP) != 0 ? 0x000CC32C : 0x000CC234);
}

void psp_body_000CC548(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // The label to run next. Cases either fall through to the following one or set this and go
    // round the loop, so any label can serve as a start or resume point.
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        // ---- buffers ----
        case 0x000CC234: {
            const uint32_t b = frame_word(F_BUFFER);
            set_frame_word(F_ACTIVITY, 0);
            set_frame_word(F_B8, 8 * b);
            // Buffer 1 starts 1792 bytes after buffer 0. The offset then grows by 112 with every
            // block, so the start of the buffer is worked out again from F_B8 at output time.
            set_frame_word(F_OFFSET, kBufferBytes * b);
            set_frame_word(F_BLOCKS, 0);
            at = 0x000CC258;
            break;
        }
        case 0x000CC258:
            r[PSP_S4] = PCM_OUTPUT + frame_word(F_OFFSET);
            // The channels are added onto what the block already holds, so it has to be silent
            // before the first one.
            psp_set_arg_list({r[PSP_S4], 0, kBlockBytes});
            if (psp_call_fn_ret(psp_import_000E4838, 0x000CC278)) return;
            [[fallthrough]];
        case 0x000CC278:
            set_frame_word(F_COUNT, 0);
            r[PSP_FP] = 0;
            r[PSP_S3] = r[PSP_S7] = PCM_CURRENT;
            [[fallthrough]];
        case 0x000CC28C:
            r[PSP_S2] = MIX_RECORD * r[PSP_FP];
            // The state is looked at only here, once per block. A channel that stops during a
            // block is still mixed to the block's end.
            if (psp_read32(PCM_CURRENT + r[PSP_S2] + MIX_STATE) == 0) {
                at = 0x000CC29C;
                break;
            }
            [[fallthrough]];
        case 0x000CC39C:
            // Counted before the fill, because the fill may clear the state when the data ends,
            // and those last samples must still count as activity.
            set_frame_word(F_COUNT, frame_word(F_COUNT) + 1);
            // A false result means that a guest call inside the fill did not return normally, so
            // the thread function has to leave too.
            if (!pcm_fill(r[PSP_S3])) return;
            [[fallthrough]];
        case 0x000CC3CC:
        case 0x000CC3D0:
            // t9 stays at the start of the decode buffer for stereo lookup by frame number, while
            // t6 steps through it one mono sample at a time.
            r[PSP_T9] = r[PSP_T6] = psp_read32(PCM_DECODE_PTR);
            r[PSP_T3] = PCM_CURRENT + r[PSP_S2];
            r[PSP_T5] = PCM_PENDING + r[PSP_S2];
            r[PSP_T7] = 0;
            r[PSP_S0] = 0x81020409u;
            r[PSP_S1] = PCM_CURRENT;
            r[PSP_T8] = MIXF_FADE;
            r[PSP_S5] = MIXF_TAKE_ALL;
            [[fallthrough]];
        // ---- one frame: fade step, volume step, mix ----
        case 0x000CC404: {
            const uint32_t rec = r[PSP_T3];
            r[PSP_A2] = psp_read32(rec + MIX_FLAGS);
            // Without a fade the level is reset to 127, which is full level in the scaling below.
            if (!(r[PSP_A2] & MIXF_FADE)) {
                r[PSP_T2] = 127;
                psp_write32(rec + MIX_LEVEL, 127);
                at = 0x000CC4A8;
                break;
            }
            const uint32_t len = psp_read32(rec + MIX_FADE_LEN), pos = psp_read32(rec + MIX_FADE_POS);
            // The level falls linearly from 127. With a length of 100 and position 25 it is 75 *
            // 127 / 100 = 95, rounded down. A position beyond the length gives a negative level,
            // which is raised to 0.
            psp_div((len - pos) * 127, len);
            r[PSP_T2] = psp_cpu.lo;
            at = (int32_t)r[PSP_T2] < 0 ? 0x000CC694 : 0x000CC69C;
            break;
        }
        case 0x000CC694:
            r[PSP_T2] = 0;
            [[fallthrough]];
        case 0x000CC69C:
            psp_write32(r[PSP_T3] + MIX_LEVEL, r[PSP_T2]);
            [[fallthrough]];
        case 0x000CC438: {
            const uint32_t rec = r[PSP_T3];
            const uint32_t next = psp_read32(rec + MIX_FADE_POS) + 1;
            psp_write32(rec + MIX_FADE_POS, next);
            // The position moves on after the level was taken, so a fade of 100 frames gives its
            // last level at position 99 and ends in that same frame.
            if ((int32_t)next < (int32_t)psp_read32(rec + MIX_FADE_LEN)) {
                at = 0x000CC4A8;
                break;
            }
            [[fallthrough]];
        }
        case 0x000CC440: {
            const uint32_t rec = r[PSP_T3], pend = r[PSP_T5];
            const uint32_t f = r[PSP_A2] & ~MIXF_FADE;
            psp_write32(rec + MIX_FLAGS, f);
            psp_write32(rec + MIX_FADE_POS, 0);
            // When a fade ends, at most one of three transfers from the pending record runs,
            // tested from the widest to the narrowest. This one also takes the volumes, which
            // already apply to the current frame, still at the last fade level.
            if (f & MIXF_TAKE_ALL) {
                psp_write16(rec + MIX_HIST1, psp_read16(pend + MIX_HIST1));
                psp_write16(rec + MIX_HIST2, psp_read16(pend + MIX_HIST2));
                for (uint32_t off : {MIX_STATE, MIX_POS, MIX_LEFT, MIX_RIGHT, MIX_W40, MIX_W44})
                    psp_write32(rec + off, psp_read32(pend + off));
                psp_write32(rec + MIX_FLAGS, f & ~MIXF_TAKE_ALL);
                at = 0x000CC4A8;
                break;
            }
            r[PSP_A2] = f;
            at = 0x000CC628;
            break;
        }
        case 0x000CC628: {
            const uint32_t rec = r[PSP_T3], pend = r[PSP_T5], f = r[PSP_A2];
            // This transfer replaces what is played and from where, but keeps the left and right
            // volumes. The stop function in the channel library asks for it.
            if (f & MIXF_TAKE_PLAY) {
                psp_write16(rec + MIX_HIST1, psp_read16(pend + MIX_HIST1));
                psp_write16(rec + MIX_HIST2, psp_read16(pend + MIX_HIST2));
                for (uint32_t off : {MIX_STATE, MIX_POS, MIX_W40, MIX_W44})
                    psp_write32(rec + off, psp_read32(pend + off));
                psp_write32(rec + MIX_FLAGS, f & ~MIXF_TAKE_PLAY);
                at = 0x000CC4A8;
                break;
            }
            [[fallthrough]];
        }
        case 0x000CC674: {
            const uint32_t rec = r[PSP_T3], pend = r[PSP_T5], f = r[PSP_A2];
            // The narrowest transfer changes the state alone, so position and history stay as they
            // were.
            if (f & MIXF_TAKE_STATE) {
                psp_write32(rec + MIX_STATE, psp_read32(pend + MIX_STATE));
                psp_write32(rec + MIX_FLAGS, f & ~MIXF_TAKE_STATE);
            }
            at = 0x000CC4A8;
            break;
        }
        case 0x000CC4A8:
            r[PSP_A0] = r[PSP_T3];
            [[fallthrough]];
        case 0x000CC4AC: {
            const uint32_t rec = r[PSP_A0];
            const uint32_t flags = psp_read32(rec + MIX_FLAGS);
            // Both flags must be set for interleaved samples. A stereo flag without the PCM flag
            // is treated as mono, since ADPCM decodes to a single channel.
            at = (flags & (MIXF_PCM | MIXF_STEREO)) == (MIXF_PCM | MIXF_STEREO) ? 0x000CC59C : 0x000CC4C8;
            break;
        }
        case 0x000CC4C8:
        case 0x000CC59C: {
            const uint32_t rec = r[PSP_A0];
            const uint32_t level = psp_read32(rec + MIX_LEVEL);
            uint32_t ls, rs;
            // Frame 3 of stereo data is read at bytes 12 and 14 of the decode buffer; the mono
            // sample of the same frame is at byte 6 and goes to both sides.
            if (at == 0x000CC59C) {
                ls = (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_T9] + 4 * r[PSP_T7]);
                rs = (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_T9] + 4 * r[PSP_T7] + 2);
            } else {
                ls = rs = (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_T6]);
            }
            // The fade level scales the volume first, and 4096 is unity volume. A sample of 10000
            // with volume 2048 adds 5000 at level 127; at level 95 the volume becomes 1531 and the
            // addition 3737.
            r[PSP_V0] = (uint32_t)psp_quot(ls * (uint32_t)psp_quot(psp_read32(rec + MIX_LEFT) * level, 127), 4096);
            r[PSP_V1] = (uint32_t)psp_quot(rs * (uint32_t)psp_quot(psp_read32(rec + MIX_RIGHT) * level, 127), 4096);
            [[fallthrough]];
        }
        case 0x000CC548: {
            const uint32_t frame = r[PSP_S4] + 4 * r[PSP_T7];
            // Saturation happens after every channel, so the order of the channels matters: 30000
            // + 10000 is cut to 32767, and a following -10000 gives 22767, not 30000.
            psp_write16(frame, clamp16((uint32_t)(int32_t)(int16_t)psp_read16(frame) + r[PSP_V0]));
            psp_write16(frame + 2, clamp16((uint32_t)(int32_t)(int16_t)psp_read16(frame + 2) + r[PSP_V1]));
            r[PSP_T7] += 1;
            r[PSP_T6] += 2;
            if (r[PSP_T7] < kBlockFrames) {
                // The position within the block is held entirely in guest registers, so another
                // thread may run between two frames.
                psp_preempt_check();
                at = 0x000CC404;
                break;
            }
            [[fallthrough]];
        }
        // ---- the next channel, the end of a block and of a buffer ----
        case 0x000CC29C:
            // The two record pointers move together with the channel number; s2 is computed afresh
            // from fp for the next channel.
            r[PSP_FP] += 1;
            r[PSP_S3] += MIX_RECORD;
            r[PSP_S7] += MIX_RECORD;
            if (r[PSP_FP] < 8) {
                psp_preempt_check();
                at = 0x000CC28C;
                break;
            }
            set_frame_word(F_BLOCKS, frame_word(F_BLOCKS) + 1);
            // The activity word stays 0 only if no channel was filled in any of the 16 blocks.
            set_frame_word(F_ACTIVITY, frame_word(F_COUNT) | frame_word(F_ACTIVITY));
            set_frame_word(F_OFFSET, frame_word(F_OFFSET) + kBlockBytes);
            if (frame_word(F_BLOCKS) < kBlocks) {
                psp_preempt_check();
                at = 0x000CC258;
                break;
            }
            if (frame_word(F_ACTIVITY) != 0) {
                at = 0x000CC2EC;
                break;
            }
            [[fallthrough]];
        case 0x000CC37C:
            // With nothing playing the thread sleeps until bit 0 of the event flag is set; mode
            // 0x20 clears the bit on waking, and there is no timeout. The stop word is not read
            // during this wait. After waking, the silent buffer just made is still output.
            psp_set_arg_list({psp_read32(PCM_IDLE_FLAG), 1, 0x20, 0, 0});
            if (psp_call_fn_ret(psp_import_sceKernelWaitEventFlag, 0x000CC394)) return;
            [[fallthrough]];
        case 0x000CC394:
        case 0x000CC2EC: {
            const uint32_t b8 = frame_word(F_B8);
            // The address comes from 8 times the buffer number: for buffer 1 this is 256 * (8 - 1)
            // = 1792. The volume 0x8000 is full, as the channels' own volumes are already mixed
            // in.
            psp_set_arg_list({out_channel(), 0x8000, PCM_OUTPUT + 256 * (b8 - b8 / 8)});
            if (psp_call_fn_ret(psp_import_sceAudioOutputBlocking, 0x000CC314)) return;
            [[fallthrough]];
        }
        case 0x000CC314:
            // The next mix goes to the other buffer, so it does not overwrite the one just handed
            // to the firmware.
            set_frame_word(F_BUFFER, frame_word(F_BUFFER) ^ 1);
            // A stop takes effect only between buffers, never in the middle of a mix.
            if (psp_read32(PCM_STOP) == 0) {
                psp_preempt_check();
                at = 0x000CC234;
                break;
            }
            [[fallthrough]];
        // ---- exit: one silent block, then the end of the thread ----
        case 0x000CC32C:
            psp_set_arg_list({out_channel(), 0, 0});
            if (psp_call_fn_ret(psp_import_sceAudioOutputBlocking, 0x000CC340)) return;
            [[fallthrough]];
        case 0x000CC340:
            r[PSP_A0] = 0;
            // The firmware call normally ends the thread here. Should it return, the frame is
            // undone and the function returns 0 like any other.
            if (psp_call_fn_ret(psp_import_sceKernelExitThread, 0x000CC348)) return;
            [[fallthrough]];
        case 0x000CC348:
            restore_regs();
            r[PSP_SP] += kFrame;
            r[PSP_V0] = 0;
            psp_return();
            return;
        case 0x000CC700:
            // The channel is marked as stopped, yet the mixing still follows so that the samples
            // already in the decode buffer are heard.
            psp_write32(r[PSP_S3] + MIX_STATE, 0);
            at = 0x000CC3D0;
            break;
        case 0x000CC774:
            // Entered with the new data position in v1, which is stored before the block is mixed.
            psp_write32(r[PSP_S3] + MIX_POS, r[PSP_V1]);
            at = 0x000CC3D0;
            break;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

// Both macros enter the loop at the given label and set up nothing. The registers in the list at
// the top and the thread's frame must already hold the state that label expects.
#define MIX_FUNC(a) void psp_func_##a() { psp_body_000CC548(0x##a); }
#define MIX_AT(a) void psp_at_##a() { psp_body_000CC548(0x##a); }
MIX_AT(000CC234) MIX_FUNC(000CC2EC) MIX_AT(000CC314) MIX_FUNC(000CC32C) MIX_AT(000CC340) MIX_AT(000CC348)
MIX_AT(000CC258) MIX_AT(000CC278) MIX_AT(000CC28C) MIX_AT(000CC29C) MIX_AT(000CC37C) MIX_AT(000CC394)
MIX_AT(000CC39C) MIX_AT(000CC404) MIX_AT(000CC69C) MIX_AT(000CC694) MIX_FUNC(000CC548)
MIX_FUNC(000CC3CC) MIX_FUNC(000CC3D0) MIX_FUNC(000CC438) MIX_AT(000CC440) MIX_AT(000CC628) MIX_AT(000CC674)
MIX_FUNC(000CC4A8) MIX_FUNC(000CC4AC) MIX_AT(000CC4C8) MIX_AT(000CC59C)
MIX_FUNC(000CC700) MIX_FUNC(000CC774)
