// A system-font text for the font tests and a fake font service that
// paints each glyph as a 4 x 6 box of one 4-bit colour into the buffer of
// the glyph record, cut at the clip rectangle, so the layers show where and
// into which layer every character went.
#pragma once

#include "tex_kit.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace font_kit {

using namespace tex_kit;

constexpr uint32_t kText = 0x08340000;   // the SystemFontText
constexpr uint32_t kImages = 0x08350000; // its layer images
constexpr uint32_t kPalettes = 0x08360000;
constexpr uint32_t kString = 0x08370000;
constexpr uint32_t kFont = 0xF0A7;
constexpr uint16_t kW = 64, kH = 32;
constexpr uint32_t kLayerBytes = kW * kH / 2;
constexpr int32_t kAscender = 10, kGap = 4, kCharGap = 1;
constexpr int32_t kGlyphW = 4, kGlyphH = 6, kLeft = 1, kTop = 6, kAdvance = 5;

inline uint8_t colour(uint32_t ch) { return (uint8_t)(ch % 15 + 1); }

// Paints one glyph with its top-left at (gx, gy) into a 4-bit image.
template <typename Get, typename Set>
void paint(int32_t gx, int32_t gy, uint32_t ch, int32_t clip_w, int32_t clip_h, int32_t line, Get get, Set set) {
    for (int32_t v = 0; v < kGlyphH; ++v)
        for (int32_t u = 0; u < kGlyphW; ++u) {
            const int32_t x = gx + u, y = gy + v;
            if (x < 0 || y < 0 || x >= clip_w || y >= clip_h) continue;
            const uint32_t at = (uint32_t)(y * line + x / 2);
            const uint8_t b = get(at);
            set(at, (x & 1) ? (uint8_t)((b & 0x0F) | (colour(ch) << 4)) : (uint8_t)((b & 0xF0) | colour(ch)));
        }
}

struct Glyph {
    uint32_t ch, buffer;
    int32_t x, y; // 26.6, as the record held them
};
inline std::vector<Glyph>& glyphs() {
    static std::vector<Glyph> g;
    return g;
}

inline void fake_font() {
    glyphs().clear();
    kit::fake_nid(kCharInfoNid, 0, [] {
        const uint32_t info = psp_cpu.gpr[PSP_A2];
        kit::fill(info, 60, 0);
        kit::plant32(info, {(uint32_t)kGlyphW, (uint32_t)kGlyphH, (uint32_t)kLeft, (uint32_t)kTop});
        kit::plant32(info + 48, {(uint32_t)(kAdvance * 64)});
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(kGlyphNid, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t g = r[PSP_A2];
        const uint32_t buf = u32(g + 20);
        const int32_t x = (int32_t)u32(g + 4), y = (int32_t)u32(g + 8);
        if (u32(g) != 0) ADD_FAILURE() << "glyphs are 4 bits per pixel";
        if (r[PSP_A0] != kFont) ADD_FAILURE() << "not the text's font";
        if (r[PSP_A3] != 0 || r[PSP_T0] != 0) ADD_FAILURE() << "the clip starts at 0, 0";
        if (psp_read16(g + 12) != kW || psp_read16(g + 14) != kH || psp_read16(g + 16) != kW / 2 ||
            psp_read16(g + 18) != 0)
            ADD_FAILURE() << "glyph buffer geometry";
        glyphs().push_back({r[PSP_A1], buf, x, y});
        paint(x >> 6, y >> 6, r[PSP_A1], (int32_t)r[PSP_T1], (int32_t)r[PSP_T2], kW / 2,
              [buf](uint32_t at) { return (uint8_t)psp_read8(buf + at); },
              [buf](uint32_t at, uint8_t v) { psp_write8(buf + at, v); });
        r[PSP_V0] = 0;
    });
    // The run-time library's own CP932 count and conversion, recorded.
    for (uint32_t f : {crt::MB_CHAR_COUNT, crt::MB_TO_WIDE}) {
        const psp_fn real = kit::real_fn(guest_crt_table(), f);
        kit::fake(f, 0, [real] { real(); });
    }
    logged(sys::TEXT_SURFACE_SET_PEN);
}

// A text ready to render and draw: `layers` colour layers, all enabled.
inline void make_text(uint32_t layers) {
    kit::fill(kText, 1152, kMarker);
    kit::plant16(kText + sys::text_surface::WIDTH, {kW, kH});
    kit::plant32(kText + sys::text_surface::PAGE_BYTES, {kLayerBytes, kImages, 0x12, kFont});
    kit::plant32(kText + sys::text_surface::ASCENDER, {(uint32_t)(kAscender * 64)});
    kit::plant32(kText + sys::text_surface::STATE, {1});
    for (uint32_t i = 0; i < 8; ++i) kit::plant32(kText + sys::text_surface::SHOW + 4 * i, {i < layers ? 1u : 0u});
    kit::plant32(kText + sys::text_surface::TEXT, {0, (uint32_t)kGap, (uint32_t)kCharGap});
    kit::plant8(kText + sys::text_surface::PAGE_COUNT, {(uint8_t)layers, 0});
    kit::plant32(kText + sys::text_surface::PALETTES, {kPalettes, 0, 0, 480, 272});
    kit::plant_f32(kText + sys::text_surface::TRANSLATION, {0, 0, 0, 0, 0, 0, 1, 1, 1});
    kit::fill(kImages, 8 * kLayerBytes, 0);
}

} // namespace font_kit
