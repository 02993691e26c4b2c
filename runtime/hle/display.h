// The display controller: the flip (frame-buffer set), the vertical-blank
// wait and counter, the snapshot the front-end's present thread draws from,
// PPM captures, screenshots and the display's diagnostic switches.
//
// RGBA8 pixels throughout: R in bits 0-7, G 8-15, B 16-23, A 24-31.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PSP_DISPLAY_WIDTH = 480;
constexpr int PSP_DISPLAY_HEIGHT = 272;
constexpr size_t PSP_DISPLAY_PIXELS = (size_t)PSP_DISPLAY_WIDTH * PSP_DISPLAY_HEIGHT;

// Start values: no frame buffer, width 512, format 3, no vertical blank, a
// zero-filled 480x272 snapshot with sequence 0; switches read afresh.
void psp_display_init();
// Registers sceDisplaySetMode, sceDisplaySetFrameBuf and
// sceDisplayWaitVblankStartCB under "sceDisplay".
void psp_display_register();

// Vertical blanks since start-up (any thread).
uint64_t psp_display_vblanks();
// Guest address of the frame buffer named by the last flip; 0 = none yet.
uint32_t psp_display_framebuffer();

// Decodes the top-left 480x272 pixels of the current frame buffer into dst
// (PSP_DISPLAY_PIXELS entries). Rows that do not lie in guest memory read
// as 0. -1 when no frame buffer was set yet, else 0.
int psp_display_read(uint32_t* dst);

// Writes the current frame (the back-end's, else the decoded frame buffer)
// as a binary PPM. The file is written beside path and renamed over it, so
// a reader never sees half a file and a symbolic link at path is replaced,
// not followed. 0 on success; -1 when there is no frame yet or any part of
// the file could not be written. Safe from any thread.
int psp_display_capture(const char* path);

// TEMP when set and not empty, else "/tmp".
const char* psp_host_temp_dir();

// ---- snapshot: one writer (the flip), any number of readers ----

// Odd while the pixels are being written, even when they are complete.
uint32_t psp_display_seq();
// Host monotonic time of the last publication.
uint64_t psp_display_snap_us();
void psp_display_size(int* width, int* height);
// Copies the snapshot into dst when its sequence is even and differs from
// *seq; then stores the sequence in *seq and returns 1. Returns 0 when the
// sequence equals *seq, is odd, or there is no snapshot; -1 without copying
// when the snapshot holds more than capacity pixels (ask psp_display_size
// again).
int psp_display_snapshot(uint32_t* dst, size_t capacity, uint32_t* seq);
// Copies the latest complete snapshot whatever *seq holds and stores its
// sequence in *seq. Copies nothing when there is no snapshot or it holds
// more than capacity pixels.
void psp_display_copy_latest(uint32_t* dst, size_t capacity, uint32_t* seq);
// Sleeps until a publication changes the sequence from seq, the timeout
// passes or psp_display_wake is called; the caller rechecks the sequence.
void psp_display_wait_snapshot_us(uint32_t seq, uint64_t timeout_us);
void psp_display_wait_snapshot(uint32_t seq, uint32_t timeout_ms);
// Wakes every snapshot waiter (the window is closing).
void psp_display_wake();

// Test hook: called at every publication of the display snapshot that
// carries pixels (not while the Vulkan renderer keeps the frame on the GPU),
// with the vertical-blank count at that moment and the w x h frame just
// published. It runs on the flipping thread with the GE mutex held and the
// baton released, so it must not enter the guest or take the GE mutex.
// Null, the start-up value, is none; psp_display_init leaves it as it is.
using PspDisplayFrameHook = void (*)(uint64_t vblank, const uint32_t* pixels, int width, int height);
void psp_display_frame_hook_for_tests(PspDisplayFrameHook hook);

// Test hook: called by the vertical-blank wait each time it counts a
// vertical blank, with the new count, on the waiting guest thread, which
// holds the baton: guest memory is as the game left it, and no other guest
// thread runs until the hook returns. Null, the start-up value, is none.
using PspDisplayVblankHook = void (*)(uint64_t vblank);
void psp_display_vblank_hook_for_tests(PspDisplayVblankHook hook);

// Firmware handlers.
void hle_SetMode();
void hle_SetFrameBuf();
void hle_WaitVblank();
// The game's own table: sceDisplayWaitVblankStart runs as the CB variant
// through the call table; sceDisplayGetVcount answers the low 32 bits of
// the counter.
void hle_DisplayWaitVblankStart();
void hle_DisplayGetVcount();
