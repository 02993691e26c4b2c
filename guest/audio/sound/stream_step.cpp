// The stream player's per-frame step: a state machine over the record's
// state word that loads a song's head into the ATRAC decoder (with a second
// buffer when the decoder asks for one), waits out fades, applies a
// deferred request, starts an autoplay song and releases a failed request;
// then the play-position clock that every path but the deferred open runs.
#include "guest/audio/sound/stream.h"
#include "guest/files/manager/exports.h"

namespace {

constexpr uint32_t kStates = 0xE6738; // module data: one arm per state 0-7
// Only this exact result from the second-buffer query lets a song finish loading after its head.
// Any other result starts a second read and moves the state word to 3.
constexpr uint32_t kNoSecondBuffer = 0x80630022;

// The step's frame: the date-time record at +0, this frame's tick at +0x10,
// the second-buffer query's offset and size at +0x18 and +0x1C, s0-s2 and
// ra from +0x20.
constexpr uint32_t kFrame = 48;
constexpr uint32_t kClock = 0, kTick = 0x10, kSecondOffset = 0x18, kSecondSize = 0x1C;

// 735 samples is 44100 / 60, one 60 Hz frame. Such a frame lasts about 16.7 ms, which truncates to
// 16, so 17 whole milliseconds is the first count taken as late.
constexpr uint32_t kSamplesPerFrame = 735, kLateMs = 17;

// Calls from the arms, each with its own return point inside the step.
bool status(uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    // The arms read the result in v0 three ways: 0 keeps the state so the next step asks again, 1
    // goes on, and anything else is a failure.
    psp_set_arg_list({r[PSP_S0], psp_read32(r[PSP_S0] + STR_REQUEST)});
    // As in the other bool helpers here, false means the guest call unwound. The caller must then
    // return at once, without touching the frame or the record.
    return !psp_call_fn_ret(psp_func_00015F44, ret);
}
bool fm(uint32_t target, uint32_t ret, std::initializer_list<uint32_t> rest = {}) {
    uint32_t* r = psp_cpu.gpr;
    // The request hash always takes a1, so extra arguments begin at a2. The table has room for
    // three, and a longer list would index past its end.
    static constexpr int regs[] = {PSP_A2, PSP_A3, PSP_T0};
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + STR_REQUEST);
    int i = 0;
    for (uint32_t x : rest) r[regs[i++]] = x;
    return !psp_call_ret(target, ret);
}
void store_tick() {
    uint32_t* r = psp_cpu.gpr;
    // Rebases the clock on the tick this step has already read, so time spent loading or waiting
    // out a fade is not measured as a late frame. It needs the step's frame open and its tick
    // filled in.
    psp_write32(r[PSP_S0] + STR_TICK_LO, psp_read32(r[PSP_SP] + kTick));
    psp_write32(r[PSP_S0] + STR_TICK_HI, psp_read32(r[PSP_SP] + kTick + 4));
}
// Loading complete (states 2 and 3); false when the call unwound.
bool loaded(uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_arg_list({r[PSP_S0], STRB_LOADED});
    if (psp_call_fn_ret(psp_func_00017EF0, ret)) return false;
    // The state word goes back to 0 and the mode becomes 2. That mode is what the autoplay test
    // looks for and the lowest one the play-position clock accepts.
    psp_write32(r[PSP_S0] + STR_STATE, 0);
    store_tick();
    psp_write8(r[PSP_S0] + STR_MODE, 2);
    psp_write32(r[PSP_S0] + STR_LATE, 0);
    return true;
}
bool samples_and_loop(uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_S0];
    // The decoder writes the end sample, loop start and loop end straight into the record through
    // these three pointers.
    psp_set_arg_list({psp_read32(p + STR_ATRAC), p + STR_END, p + STR_LOOP_START, p + STR_LOOP_END});
    if (psp_call_fn_ret(psp_import_sceAtracGetSoundSample, ret)) return false;
    return true;
}
bool loop_forever(uint32_t ret) {
    // A loop count of -1 makes the decoder repeat the song without end, as the seek also sets it.
    psp_set_arg_list({psp_read32(psp_cpu.gpr[PSP_S0] + STR_ATRAC), 0xFFFFFFFFu});
    return !psp_call_fn_ret(psp_import_sceAtracSetLoopNum, ret);
}

float u32_to_float(uint32_t v) {
    // The signed conversion turns values with the top bit set negative, so 2^32 is added back:
    // 0x80000000 becomes -2147483648, then 2147483648.
    float f = (float)(int32_t)v;
    if ((int32_t)v < 0) f += 4294967296.0f;
    return f;
}

} // namespace

// a0 = the player. Every arm runs in this frame with s0 = the player.
void psp_body_000164C4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Each pass runs the block named by `entry`. An arm branches by setting a new entry and
    // continuing, and the arms meet at 0x000168AC, which leads into the clock.
    for (;;) {
        switch (entry) {
        case 0x000164C4: {
            psp_frame_enter(kFrame, 3, 0x20, 0x2C);
            r[PSP_S0] = r[PSP_A0];
            // The date-time is read first and then converted to a tick in microseconds. The whole
            // step uses this one tick, both for rebasing and for the clock.
            psp_set_arg_list({r[PSP_SP] + kClock, 0});
            if (psp_call_fn_ret(psp_import_sceRtcGetCurrentClock, 0x000164C8)) return;
            psp_set_arg_list({r[PSP_SP] + kClock, r[PSP_SP] + kTick});
            if (psp_call_fn_ret(psp_import_sceRtcGetTick, 0x000164CC)) return;
            const uint32_t state = psp_read32(r[PSP_S0] + STR_STATE);
            if (state >= 8) {
                // An out-of-range state runs no arm and enters the clock at 0x000168B0, past the
                // load of the mode byte, so a2 has to be loaded here.
                r[PSP_A2] = psp_read8(r[PSP_S0] + STR_MODE);
                entry = 0x000168B0;
                continue;
            }
            const uint32_t arm = psp_read32(kStates + 4 * state);
            switch (arm) {
            case 0x0001651C: case 0x00016570: case 0x00016670: case 0x00016714:
            case 0x0001673C: case 0x00016794: case 0x0001687C: case 0x000168AC: case 0x000168B0:
                entry = arm;
                continue;
            default:
                // A table entry that is not a block of this body goes to the general dispatcher
                // with the step's frame still open.
                psp_dispatch(arm);
                return;
            }
        }

        case 0x0001651C: // waiting for the request to open
            if (!status(0x000164D0)) return;
            if (r[PSP_V0] == 1) {
                const uint32_t p = r[PSP_S0];
                // The read has to be under way before the state becomes 2, because the next arm
                // polls the same request and takes status 1 to mean the head is in the buffer.
                if (!fm(files_manager::RESTART_READ_WINDOW, 0x000164D4,
                        {psp_read32(p + STR_BUF), psp_read32(p + STR_BUF_SIZE), 0xFFFFFFFFu}))
                    return;
                psp_write32(r[PSP_S0] + STR_STATE, 2);
            } else if (r[PSP_V0] != 0) {
                // A failed open is recorded as state 6, while a failed read of either buffer is
                // recorded as state 7.
                psp_write32(r[PSP_S0] + STR_STATE, 6);
            }
            entry = 0x000168AC;
            continue;

        case 0x00016570: { // the file head
            if (!status(0x000164D8)) return;
            if (r[PSP_V0] == 0) { entry = 0x000168AC; continue; }
            if (r[PSP_V0] != 1) {
                psp_write32(r[PSP_S0] + STR_STATE, 7);
                entry = 0x000168AC;
                continue;
            }
            // The decoder is given the number of bytes actually read, not the buffer's capacity,
            // so a song shorter than the buffer is described correctly.
            if (!fm(files_manager::SIZE, 0x000164DC)) return;
            psp_set_arg_list({psp_read32(r[PSP_S0] + STR_BUF), r[PSP_V0]});
            if (psp_call_fn_ret(psp_import_sceAtracSetDataAndGetID, 0x000164E0)) return;
            psp_write32(r[PSP_S0] + STR_ATRAC, r[PSP_V0]);
            psp_set_arg_list({r[PSP_V0], r[PSP_SP] + kSecondOffset, r[PSP_SP] + kSecondSize});
            if (psp_call_fn_ret(psp_import_sceAtracGetSecondBufferInfo, 0x000164E4)) return;
            if (r[PSP_V0] != kNoSecondBuffer) {
                const uint32_t p = r[PSP_S0];
                // The query has just written the file offset of the second part into the frame,
                // and this read starts there. State 3 then waits for it.
                if (!fm(files_manager::RESTART_READ_WINDOW, 0x000164E8,
                        {psp_read32(p + STR_BUF2), psp_read32(p + STR_BUF2_SIZE), psp_read32(r[PSP_SP] + kSecondOffset)}))
                    return;
                psp_write32(r[PSP_S0] + STR_STATE, 3);
                entry = 0x000168AC;
                continue;
            }
            if (!samples_and_loop(0x000164EC)) return;
            const uint32_t p = r[PSP_S0];
            // Length in seconds at 44100 samples per second: an end sample of 4410000 gives 100.0.
            psp_write_f32(p + STR_LENGTH, (float)(int32_t)psp_read32(p + STR_END) / 44100.0f);
            if (!loop_forever(0x000164F0)) return;
            // This comes last because start refuses to run until the loaded bit is set, so the
            // decoder must be fully set up before that.
            if (!loaded(0x000164F4)) return;
            entry = 0x000168AC;
            continue;
        }

        case 0x00016670: // the second buffer
            if (!status(0x000164F8)) return;
            if (r[PSP_V0] == 0) { entry = 0x000168AC; continue; }
            if (r[PSP_V0] != 1) {
                psp_write32(r[PSP_S0] + STR_STATE, 7);
                entry = 0x000168AC;
                continue;
            }
            if (!fm(files_manager::SIZE, 0x000164FC)) return;
            psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), psp_read32(r[PSP_S0] + STR_BUF2), r[PSP_V0]});
            if (psp_call_fn_ret(psp_import_sceAtracSetSecondBuffer, 0x00016500)) return;
            if (!samples_and_loop(0x00016504)) return;
            if (!loop_forever(0x00016508)) return;
            if (!loaded(0x0001650C)) return;
            entry = 0x000168AC;
            continue;

        case 0x00016714: // fade-in wait
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_fn_ret(psp_func_00017F8C, 0x00016510)) return;
            // A non-zero result means the fade is still running; the state is left alone and the
            // test repeats next step.
            if (r[PSP_V0] == 0) {
                psp_write32(r[PSP_S0] + STR_STATE, 0);
                store_tick();
            }
            entry = 0x000168AC;
            continue;

        case 0x0001673C: // fade-out wait: a pause holds the thread, a stop ends it
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_fn_ret(psp_func_00017F8C, 0x00016514)) return;
            if (r[PSP_V0] != 0) { entry = 0x000168AC; continue; }
            psp_set_arg_list({r[PSP_S0], STRB_STARTED});
            if (psp_call_fn_ret(psp_func_00017F54, 0x00016518)) return;
            // Stop clears the started bit before it begins its fade and pause leaves it set, so
            // this bit tells which of the two asked for the fade-out.
            if (r[PSP_V0] != 0) {
                psp_set_arg_list({r[PSP_S0], STRB_PAUSED});
                if (psp_call_fn_ret(psp_func_00017EF0, 0x00016740)) return;
            } else {
                // The zero timeout pointer means no limit: the step blocks here until the decode
                // thread has ended.
                psp_set_arg_list({psp_read32(r[PSP_S0] + STR_THREAD), 0});
                if (psp_call_fn_ret(psp_import_sceKernelWaitThreadEnd, 0x00016744)) return;
            }
            psp_write32(r[PSP_S0] + STR_STATE, 0);
            store_tick();
            entry = 0x000168AC;
            continue;

        case 0x00016794: { // idle
            // Stop and release clears this word. It is set again only once the file manager no
            // longer lists the old request, which lets a held-back play request through.
            if (psp_read32(r[PSP_S0] + STR_SOURCE_FREE) == 0) {
                if (!fm(files_manager::IS_LISTED, 0x00016798)) return;
                if (r[PSP_V0] != 1) psp_write32(r[PSP_S0] + STR_SOURCE_FREE, 1);
            }
            const uint32_t p = r[PSP_S0];
            // Both words are needed: if the source were not free, psp_func_0001646C would just
            // store the request as deferred again.
            if (psp_read32(p + STR_DEFERRED) != 0 && psp_read32(p + STR_SOURCE_FREE) != 0) {
                psp_write32(p + STR_DEFERRED, 0);
                psp_set_arg_list({p, psp_read8(p + STR_D_AUTOPLAY), psp_read32(p + STR_D_WORD),
                                  psp_read32(p + STR_D_VOLUME), psp_read32(p + STR_D_FADE),
                                  psp_read32(p + STR_D_CALLBACK), psp_read32(p + STR_D_VARIANT)});
                if (psp_call_fn_ret(psp_func_0001646C, 0x0001679C)) return;
                // The name and channel were saved by the open that found a request pending. They
                // are passed in the order open takes them.
                psp_set_arg_list({r[PSP_S0], r[PSP_S0] + STR_D_NAME, psp_read32(r[PSP_S0] + STR_D_CHANNEL)});
                if (!snd_vcall(0x10, 0x000167A0)) return;
                psp_frame_leave(kFrame, 3, 0x20, 0x2C);
                psp_return();
                return;
            }
            // Mode 2 means loaded but not started. Writing mode 4 after the call makes this test
            // fail on later steps, so autoplay starts a song once.
            if (psp_read8(p + STR_MODE) == 2 && psp_read8(p + STR_AUTOPLAY) == 1) {
                psp_set_arg_list({p, psp_read32(p + STR_FADE)});
                if (!snd_vcall(0x28, 0x000167A4)) return;
                psp_write8(r[PSP_S0] + STR_MODE, 4);
            }
            entry = 0x000168AC;
            continue;
        }

        case 0x0001687C: { // error release; the state word stays
            const uint32_t p = r[PSP_S0];
            // Because the state word stays, this arm can run on every step. Clearing the error
            // word first time round means the missing flag is raised once per error.
            if (psp_read32(p + STR_FILE_ERROR) != 0) {
                psp_write32(p + STR_FILE_ERROR, 0);
                psp_write8(FM_MISSING_FLAG, 1);
            }
            // With the source free and nothing deferred, the next play request and open are
            // carried out directly instead of being held back.
            psp_write32(p + STR_SOURCE_FREE, 1);
            psp_write32(p + STR_DEFERRED, 0);
            psp_write32(p + STR_REQUEST, 0);
            entry = 0x000168AC;
            continue;
        }

        case 0x000168AC:
            // The mode is read after the arm has run, since an arm may just have changed it.
            r[PSP_A2] = psp_read8(r[PSP_S0] + STR_MODE);
            [[fallthrough]];
        case 0x000168B0: { // the play-position clock; a2 = the mode byte
            const uint32_t p = r[PSP_S0];
            const uint32_t mode = r[PSP_A2];
            if (mode < 2 || psp_read32(p + STR_CALLBACK) == 0) {
                psp_frame_leave(kFrame, 3, 0x20, 0x2C);
                psp_return();
                return;
            }
            const uint32_t tick_lo = psp_read32(r[PSP_SP] + kTick);
            // Microseconds become milliseconds. Only the low words are subtracted, and unsigned
            // arithmetic keeps the difference right when the low word wraps between two steps.
            const uint32_t ms = (tick_lo - psp_read32(p + STR_TICK_LO)) / 1000u;
            float f = 32.0f;
            if (ms < kLateMs) {
                psp_write32(p + STR_LATE, 0);
            } else {
                const uint32_t late = psp_read32(p + STR_LATE) + 1;
                psp_write32(p + STR_LATE, late);
                // One late frame alone keeps the value 32. From the second in a row it grows by 2
                // per millisecond over 16: 33 ms gives 17 * 32 / 16 + 32 = 66.
                if ((int32_t)late >= 2) f = u32_to_float(ms - 16) * 32.0f / 16.0f + 32.0f;
            }
            const uint32_t old = psp_read32(p + STR_POS);
            psp_write32(p + STR_PREV_POS, old);
            psp_write32(p + STR_TICK_LO, tick_lo);
            psp_write32(p + STR_TICK_HI, psp_read32(r[PSP_SP] + kTick + 4));
            // The position moves one nominal frame per step however long the step took; the
            // measured time affects only the frame-time value.
            uint32_t pos = old + kSamplesPerFrame;
            psp_write32(p + STR_POS, pos);
            psp_write_f32(p + STR_FRAME_TIME, f);
            if (mode == 4) {
                uint32_t base = psp_read32(p + STR_BASE);
                const uint32_t seen = psp_read32(p + STR_SEEN), decoded = psp_read32(p + STR_DECODED);
                // Zero means not yet set. The first step in mode 4 fixes the position from which
                // decoded samples are counted.
                if (base == 0) {
                    base = pos;
                    psp_write32(p + STR_BASE, base);
                }
                if (seen != decoded) {
                    // The target uses the count seen before this change. With base 735, seen 2048,
                    // decoded 4096 and an old position of 1470, pos is 2205 and the target 2783,
                    // so pos jumps to 2783 and the step becomes 2048 / 3 = 682.
                    const uint32_t target = base + seen;
                    psp_write32(p + STR_STEP, 0);
                    psp_write8(p + STR_INDEX, 0);
                    // The position is only ever pulled forward. When it is already at or past the
                    // target it stands, and the zero step turns off the corrections below.
                    if (pos < target) {
                        pos = target;
                        psp_write32(p + STR_POS, target);
                        psp_write8(p + STR_INDEX, 1);
                        psp_div(decoded - seen, 3);
                        psp_write32(p + STR_STEP, psp_cpu.lo);
                    }
                    psp_write32(p + STR_SEEN, decoded);
                } else {
                    const uint32_t step = psp_read32(p + STR_STEP);
                    if ((int32_t)step > 0) {
                        const uint32_t index = psp_read8(p + STR_INDEX);
                        // While the decoded count stays the same, the floor under the position
                        // rises by one step each frame. With base 735, seen 4096, index 1 and step
                        // 682 it is 5513.
                        const uint32_t target = base + seen + index * step;
                        if (pos < target) {
                            pos = target;
                            psp_write32(p + STR_POS, target);
                        }
                        psp_write8(p + STR_INDEX, (uint8_t)(index + 1));
                    }
                    psp_write32(p + STR_SEEN, decoded);
                }
            }
            // The callback receives the samples moved since the last step: 735 normally, more
            // after a catch-up, such as 2783 - 1470 = 1313.
            psp_set_arg_list({pos - psp_read32(p + STR_PREV_POS), 1});
            if (psp_call_ret(psp_read32(p + STR_CALLBACK), 0x000168B4)) return;
            psp_frame_leave(kFrame, 3, 0x20, 0x2C);
            psp_return();
            return;
        }

        default:
            psp_unresumable_entry(entry);
        }
    }
}

// Gives each block its own guest-callable function. Those past the first skip the prologue, so
// they expect the frame open, s0 holding the player and the tick stored; 0x000168B0 also expects
// the mode in a2.
#define STREAM_FN(a) void psp_func_##a() { psp_body_000164C4(0x##a); }
STREAM_FN(000164C4) STREAM_FN(0001651C) STREAM_FN(00016570) STREAM_FN(00016670) STREAM_FN(00016714)
STREAM_FN(0001673C) STREAM_FN(00016794) STREAM_FN(0001687C) STREAM_FN(000168AC) STREAM_FN(000168B0)
#undef STREAM_FN
