// Helpers of the end-to-end drawing tests: the real display-list library on
// the runtime's GE with the software back-end. The module data the library
// reads, the firmware it calls (everything but the GE, faked), the system
// layer's start-up, a frame's set-up and camera, and the frame buffer read
// back as a picture and compared with the one a test computes.
#pragma once

#include "graphics/ge.h"
#include "graphics/render.h"
#include "guest/gfx/displaylist/displaylist.h"
#include "guest/gfx/matrix/matrix.h"
#include "guest/register.h"
#include "ge_list.h"
#include "guest_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace scene_kit {

// ---- the library's entries ----------------------------------------------------------


// Firmware faked here: everything but the GE.
constexpr uint32_t kSuspendIntr = 0x092968F4, kResumeIntr = 0x5F10D406, kCreateFlag = 0x55C20A00,
                   kSetMode = 0x0E20F177, kSetFrameBuf = 0x289D82FE;

// ---- guest memory of the tests ------------------------------------------------------

constexpr uint32_t kImmediateArea = 0x08B00000;  // cached: the list start pads it
constexpr uint32_t kFrameArea = 0x08B40000;
constexpr uint32_t kListSize = 0x10000;
constexpr uint32_t kMatrixBuffer = 0x08B80000;  // 2,816 bytes for depths 4, 4, 32, 4
constexpr uint32_t kVectors = 0x08B90000;
constexpr uint32_t kVram = 0x04000000;
constexpr uint32_t kStride = 512;
constexpr int kWidth = 480, kHeight = 272;

// ---- module data ---------------------------------------------------------------------

// The render-state table in two numberings. The list tests' own: texture
// mapping is state 8. The one the game's drawing code uses: 0 alpha test,
// 1 depth test, 2 scissor test, 4 blending, 9 texture mapping.
using StateTable = std::array<uint32_t, 22>;
constexpr StateTable kListStates = {0x000D7424, 0x000D7440, 0x000D74E4, 0x000D74F0, 0x000D74FC, 0x000D7508,
                                    0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544, 0x000D7550,
                                    0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C, 0x000D7598,
                                    0x000D75A4, 0x000D75B0, 0x000D744C, 0x000D75BC};
constexpr StateTable kDrawingStates = {0x000D7424, 0x000D7440, 0x000D744C, 0x000D74E4, 0x000D74F0, 0x000D74FC,
                                       0x000D7508, 0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544,
                                       0x000D7550, 0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C,
                                       0x000D7598, 0x000D75A4, 0x000D75B0, 0x000D75BC};

// What the game's data image holds for the library and the matrix stack,
// as far as they read it: tables of entries and their constants.
inline void plant_module_data(const StateTable& states) {
    kit::plant32(0x000F2C34, {0x0F000000, 0x0C000000});  // initial list
    kit::plant_str(0x000F20FC, "gfx");                    // event flag name
    kit::plant32(GFX_CLOSE_TABLE, {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0});
    kit::plant32(GFX_SYNC_TABLE, {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C18});
    for (size_t i = 0; i < states.size(); ++i) kit::plant32(GFX_STATE_TABLE + 4 * (uint32_t)i, {states[i]});
    kit::fill(0x000F2FA0, 64, 0);                         // dither table
    kit::plant_f32(0x000F2FE0, {1.0f, 0.5f, -0.5f});      // tex scale, viewport
    kit::plant_f32(0x000F2FF4, {0.5f, 0.5f});             // depth factors
    kit::plant_f32(MTX_IDENTITY_ONE, {1.0f});
    kit::plant_f32(MTX_ORTHO_ONE, {1.0f, -2.0f});
    kit::plant_f32(MTX_VIEW_ONE, {1.0f});
}

// ---- set-up --------------------------------------------------------------------------

// Registers the game's tables; call through ASSERT_NO_FATAL_FAILURE.
inline void register_tables(std::initializer_list<GuestTable> tables) {
    for (GuestTable t : tables) ASSERT_EQ(psp_register_table(t.rows, t.count), 0) << t.directory;
}

// The runtime's GE drawing through the software back-end, and the other
// firmware the library calls faked.
inline void use_software_ge() {
    psp_ge_init();
    psp_ge_register();
    psp_render_use(&psp_render_software);
    kit::fake_nid(kSuspendIntr, 0x51);
    kit::fake_nid(kResumeIntr, 0);
    kit::fake_nid(kCreateFlag, 1);
    kit::fake_nid(kSetMode, 0);
    kit::fake_nid(kSetFrameBuf, 0);
}

inline uint32_t call(uint32_t fn, std::initializer_list<uint32_t> args = {}) { return kit::call(fn, args); }

inline uint32_t vec(uint32_t slot, const float v[3]) {
    const uint32_t a = kVectors + 16 * slot;
    kit::plant_f32(a, {v[0], v[1], v[2]});
    return a;
}

// The system layer's start-up: library, immediate list with the three
// buffers and the screen offset, synchronisation. Call through
// ASSERT_NO_FATAL_FAILURE.
inline void start_up() {
    ASSERT_EQ(call(gfx_displaylist::START_UP), 0u);
    ASSERT_EQ(call(gfx_displaylist::LIST_START, {0, kImmediateArea, kListSize}), 0u);
    call(gfx_displaylist::SET_DRAW_BUFFER, {1, 0, kStride});
    call(gfx_displaylist::SET_DISPLAY_BUFFER, {480, 272, 0x44000, kStride});
    call(gfx_displaylist::SET_DEPTH_BUFFER, {0x88000, kStride});
    call(gfx_displaylist::SCREEN_OFFSET, {1808, 1912});
    ASSERT_LT((int32_t)call(gfx_displaylist::LIST_FINISH), 0x1000);
    call(gfx_displaylist::SYNC, {0, 0});
}

inline void clear(uint32_t rgb, uint32_t stencil, uint32_t flags) {
    call(gfx_displaylist::SET_CLEAR_COLOUR, {0xFF000000u | rgb});
    call(gfx_displaylist::SET_CLEAR_STENCIL, {stencil});
    call(gfx_displaylist::SET_CLEAR_DEPTH, {0});
    call(gfx_displaylist::CLEAR, {flags});
}

// The frame set-up in the open list: draw-buffer words, viewport, depth
// range and the clear.
inline void frame_set_up(uint32_t clear_rgb, uint32_t stencil) {
    call(gfx_displaylist::DRAW_BUFFER_COMMANDS, {1, 0, kStride});
    call(gfx_displaylist::VIEWPORT, {2048, 2048, 480, 272});
    call(gfx_displaylist::DEPTH_RANGE, {65535, 0});
    clear(clear_rgb, stencil, 0x17);
}

// The game's camera: the view from (0, 0, 5) at the origin and the given
// orthographic box (left, right, bottom, top, near, far), leaving mode 2
// selected.
inline void camera(const float ortho[6]) {
    static const float eye[3] = {0, 0, 5}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    call(gfx_matrix::SELECT_MODE, {1});
    call(gfx_matrix::LOAD_IDENTITY);
    call(gfx_matrix::LOOK_AT, {vec(0, eye), vec(1, centre), vec(2, up)});
    call(gfx_matrix::SELECT_MODE, {0});
    call(gfx_matrix::LOAD_IDENTITY);
    for (int i = 0; i < 6; ++i) psp_cpu.fpr[12 + i] = ortho[i];
    call(gfx_matrix::ORTHO);
    call(gfx_matrix::SELECT_MODE, {2});
}

// Two through-mode corners in a block of the list.
inline void sprite(int x0, int y0, int x1, int y1, uint32_t colour, int u1, int v1) {
    const ge_list::ListVertex v[2] = {ge_list::lv((int16_t)x0, (int16_t)y0, colour, 0, 0, 0),
                                      ge_list::lv((int16_t)x1, (int16_t)y1, colour, 0, (uint16_t)u1,
                                                  (uint16_t)v1)};
    const uint32_t block = call(gfx_displaylist::GET_MEMORY, {sizeof v});
    kit::plant(block, v, sizeof v);
    call(gfx_displaylist::DRAW, {6, ge_list::LIST_VTYPE, 2, 0, block});
}

// ---- the picture -----------------------------------------------------------------------

// The game's frame-buffer format 1: 5-5-5-1, packed by truncation.
inline uint16_t pack5551(uint32_t rgba) {
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >> 7) << 15);
}

struct Picture {
    std::vector<uint16_t> px = std::vector<uint16_t>((size_t)kWidth * kHeight, 0);
    void fill(int x0, int y0, int x1, int y1, uint16_t v) {
        for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) px[(size_t)y * kWidth + x] = v;
    }
    uint16_t& at(int x, int y) { return px[(size_t)y * kWidth + x]; }
};

inline Picture frame_buffer(uint32_t offset = 0) {
    Picture p;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p.at(x, y) = (uint16_t)psp_read16(kVram + offset + 2 * (uint32_t)(x + y * (int)kStride));
    return p;
}

// Every pixel must match; the first eight that do not are named.
inline void expect_picture(const Picture& want, uint32_t offset = 0) {
    const Picture got = frame_buffer(offset);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = (size_t)y * kWidth + x;
            if (got.px[i] == want.px[i]) continue;
            if (++wrong <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): 0x" << std::hex << got.px[i] << " instead of 0x"
                              << want.px[i];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace scene_kit
