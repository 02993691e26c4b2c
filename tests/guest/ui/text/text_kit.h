// Fixtures of the text-engine tests: a FontResource (16 cells per row, a
// glyph table with a few glyphs on two pages, ten page entries, an icon
// page, substitution strings) with fakes of its glyph lookup and
// substitution lookup, text objects built with their initial values, a
// game heap that can be told to fail, a recording file cache and a sprite
// pool that hands out marker-filled Sprites (or none when told it is full).
// The inline helpers, the wide length of the run-time library and the
// Sprite's rectangle and clip setters run for real.
#pragma once

#include "guest/register.h"
#include "guest/ui/text/text.h"
#include "guest_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace text_kit {

constexpr uint32_t kFont = 0x08100000;
constexpr uint32_t kGlyphs = 0x08101000;
constexpr uint32_t kStrings = 0x08102000;
constexpr uint32_t kText = 0x08200000;    // the text object
constexpr uint32_t kSource = 0x08210000;  // a text handed to the composition
constexpr uint32_t kRecord = 0x08220000;  // a text box record
constexpr uint32_t kScalePair = 0x08220100;
constexpr uint32_t kRecs = 0x08230000;    // pen, box, cell records for direct calls
constexpr uint32_t kHeapBase = 0x08800000;
constexpr uint32_t kSprites = 0x08500000;
constexpr uint32_t kPageData = 0x08A00000;
constexpr uint8_t kMarker = 0xA5;

constexpr uint32_t kFallbackGlyph = 91;  // the glyph record of 0xFFE1
constexpr uint32_t kPageFile = 0x1000;   // + page: file hash of a page
constexpr uint32_t kPageHash = 0x2000;   // + page: texture hash of a page
constexpr uint32_t kIconPage = 1;

// The colour targets the module's table names, letter B first.
constexpr uint32_t kColourTargets[9] = {0x81C4, 0x81D8, 0x81EC, 0x8200, 0x8214, 0x8228, 0x8238, 0x824C, 0x825C};
constexpr uint32_t kColours[8] = {0xFF6666FF, 0xFF66FF66, 0xFFFF6666, 0xFF66FFFF,
                                  0xFFFF66FF, 0xFFFFFF66, 0xFF333333, 0xFFFEFEFE};

struct Heap {
    uint32_t next = kHeapBase;
    int calls = 0;
    int fail_call = -1;                       // the allocation (from 0) that answers 0
    std::function<bool(uint32_t)> fail_size;  // sizes that answer 0
    std::map<uint32_t, uint32_t> live;
    std::vector<uint32_t> freed;
    std::vector<int32_t> arena; // enter: id, leave: -1
    int depth = 0;
};
struct Pool {
    uint32_t next = 0;
    bool full = false;
    std::vector<uint32_t> taken_hash, given, released;
};
struct State {
    Heap heap;
    Pool pool;
    std::vector<uint32_t> file_lookups;
    std::vector<std::string> log; // calls of interest, in order
};
inline State& st() {
    static State s;
    return s;
}

inline uint32_t glyph(uint32_t i) { return kGlyphs + 12 * i; }
// A glyph record: cell number, offset, width.
inline void plant_glyph(uint32_t i, uint32_t cell, int16_t dx = 0, int16_t w = 0) {
    kit::plant32(glyph(i), {cell});
    kit::plant16(glyph(i) + 4, {0x7777, (uint16_t)dx, (uint16_t)w, 0x7777});
}

inline void plant_u16(uint32_t a, const std::u16string& s, bool terminate = true) {
    for (char16_t c : s) {
        kit::plant16(a, {(uint16_t)c});
        a += 2;
    }
    if (terminate) kit::plant16(a, {0});
}
inline std::u16string read_u16(uint32_t a, uint32_t n) {
    std::u16string s;
    for (uint32_t i = 0; i < n; ++i) s += (char16_t)psp_read16(a + 2 * i);
    return s;
}

// Substitution string k at its place in the font (0 clears it).
inline void substitution(uint32_t k, const std::u16string* s) {
    if (!s) {
        kit::plant32(kFont + ui_dialogs::font_resource::SLOTS + 4 * k, {0});
        return;
    }
    const uint32_t a = kStrings + 0x100 * k;
    plant_u16(a, *s);
    kit::plant32(kFont + ui_dialogs::font_resource::SLOTS + 4 * k, {a});
}

// Fixed-pitch font: codes 32-122 are glyphs 0-90 in cells 32-122 of page
// 0, except 'Z', whose glyph lies on page 1; 0xFFE1 is glyph 91 in cell 1.
inline void plant_font(uint16_t arena = 0xFFFF, bool proportional = false) {
    kit::fill(kFont, 0x110, 0);
    kit::plant32(kFont + ui_dialogs::font_resource::FLAGS,
                 {proportional ? ui_dialogs::font_resource::FLAG_METRICS_FILE : 0u});
    kit::plant16(kFont + ui_dialogs::font_resource::ARENA, {arena});
    for (uint32_t p = 0; p < ui_dialogs::font_resource::MAX_PAGES; ++p) {
        kit::plant32(kFont + ui_dialogs::font_resource::PAGE_NAMES + 4 * p, {kPageHash + p});
        kit::plant32(kFont + ui_dialogs::font_resource::PAGES + 8 * p, {kPageFile + p, 0x5555});
    }
    kit::plant16(kFont + ui_dialogs::font_resource::CELLS, {16});
    kit::plant32(kFont + ui_dialogs::font_resource::GLYPH_TABLE, {kGlyphs});
    kit::plant32(kFont + ui_dialogs::font_resource::SYMBOL_PAGE, {kIconPage});
    kit::plant32(kFont + 184, {kFallbackGlyph + 1}); // the glyph count
    kit::plant32(kFont + 256, {kFallbackGlyph});
    for (uint32_t c = 32; c <= 122; ++c) plant_glyph(c - 32, c == 'Z' ? 300 : c, 1, 9);
    plant_glyph(kFallbackGlyph, 1, 0, 12);
}

// The text object as the resource code constructs it.
inline void plant_text(uint32_t t = kText, uint16_t arena = 0xFFFF) {
    kit::fill(t, TXO_SIZE, kMarker);
    kit::plant32(t, {0x1234, 0, 0});
    kit::plant16(t + TXO_ARENA, {arena});
    kit::plant32(t + TXO_FIRST, {0, 0, 0, 0});
    for (uint32_t off = TXO_POS; off < TXO_SCALE; off += 4) kit::plant_f32(t + off, {0.0f});
    kit::plant_f32(t + TXO_SCALE, {1.0f, 1.0f, 0.0f});
    kit::plant32(t + TXO_COLOUR, {0xFFFFFFFF});
    kit::plant_f32(t + TXO_GLYPH_SCALE, {1.0f, 1.0f});
    kit::plant8(t + TXO_PAGES, {1, 0});
    kit::plant16(t + TXO_SPEED, {0, 0, 0});
    kit::plant32(t + TXO_TEXT, {0, 0xFFFFFFFF});
    kit::plant16(t + TXO_CELL_W, {16, 16, 1, 0});
    for (uint32_t off = TXO_MEASURED_W; off < TXO_FONT; off += 4) kit::plant_f32(t + off, {0.0f});
    kit::plant32(t + TXO_FONT, {kFont});
    kit::plant32(t + TXO_HIDE, {0});
}

inline float f32(uint32_t a) { return psp_read_f32(a); }
inline uint32_t u32(uint32_t a) { return psp_read32(a); }
inline uint32_t flags(uint32_t t = kText) { return psp_read32(t + TXO_FLAGS); }
inline uint32_t count(uint32_t t = kText) { return psp_read32(t + TXO_COUNT); }
inline uint32_t pages(uint32_t t = kText) { return psp_read8(t + TXO_PAGES); }

// The elements of a text, in list order.
inline std::vector<uint32_t> elements(uint32_t t = kText) {
    std::vector<uint32_t> out;
    for (uint32_t e = psp_read32(t + TXO_FIRST); e != 0 && out.size() < 2000; e = psp_read32(e + TXE_NEXT))
        out.push_back(e);
    return out;
}
struct Placed {
    int16_t x, y, w, h;
    uint16_t cx, cy;
    bool operator==(const Placed&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Placed& p) {
    return o << "{" << p.x << "," << p.y << " " << p.w << "x" << p.h << " @" << p.cx << "," << p.cy << "}";
}
inline Placed placed(uint32_t e) {
    return {(int16_t)psp_read16(e + TXE_X), (int16_t)psp_read16(e + TXE_Y), (int16_t)psp_read16(e + TXE_W),
            (int16_t)psp_read16(e + TXE_H), (uint16_t)psp_read16(e + TXE_CELL_X), (uint16_t)psp_read16(e + TXE_CELL_Y)};
}

inline uint32_t sprite(uint32_t i) { return kSprites + 188 * i + 8; }

inline void fake_heap() {
    kit::fake(sys::HEAP_ALLOC, 0, [] {
        Heap& h = st().heap;
        const uint32_t size = psp_cpu.gpr[PSP_A1];
        st().log.push_back("alloc " + std::to_string(size));
        if (psp_cpu.gpr[PSP_A2] != 0) ADD_FAILURE() << "the text engine allocates with the default alignment";
        const bool fail = h.calls++ == h.fail_call || (h.fail_size && h.fail_size(size));
        if (fail) {
            psp_cpu.gpr[PSP_V0] = 0;
            return;
        }
        const uint32_t b = (h.next + 15) & ~15u;
        h.next = b + ((size + 15) & ~15u) + 16;
        h.live[b] = size;
        kit::fill(b, size, 0xCC);
        psp_cpu.gpr[PSP_V0] = b;
    });
    kit::fake(sys::HEAP_DELETE, 0, [] {
        Heap& h = st().heap;
        if (psp_cpu.gpr[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "free outside the game heap";
        const uint32_t b = psp_cpu.gpr[PSP_A1];
        st().log.push_back("free");
        if (b == 0) return;
        if (!h.live.erase(b)) ADD_FAILURE() << "free of a block not allocated: " << std::hex << b;
        h.freed.push_back(b);
    });
    kit::fake(sys::HEAP_ENTER_ARENA, 0, [] {
        st().heap.arena.push_back((int32_t)(psp_cpu.gpr[PSP_A1] & 0xFFFF));
        st().heap.depth++;
    });
    kit::fake(sys::HEAP_LEAVE_ARENA, 0, [] {
        st().heap.arena.push_back(-1);
        st().heap.depth--;
    });
}

inline void fake_cache_and_pool() {
    kit::fake(files_cache::DATA, 0, [] {
        const uint32_t h = psp_cpu.gpr[PSP_A1];
        if (psp_cpu.gpr[PSP_A0] != files_cache::globals::FILE_CACHE) ADD_FAILURE() << "not the file cache";
        st().file_lookups.push_back(h);
        // Pages 0-7 are resident; 8 and 9 are not.
        psp_cpu.gpr[PSP_V0] = h >= kPageFile && h < kPageFile + 8 ? kPageData + 0x10000 * (h - kPageFile) : 0;
    });
    kit::fake(files_cache::SPRITE_ALLOC_BY_HASH, 0, [] {
        Pool& p = st().pool;
        if (psp_cpu.gpr[PSP_A0] != files_cache::globals::SPRITE_POOL || psp_cpu.gpr[PSP_A2] != 0)
            ADD_FAILURE() << "sprite pool args";
        st().log.push_back("take sprite");
        if (p.full) {
            psp_cpu.gpr[PSP_V0] = 0;
            return;
        }
        p.taken_hash.push_back(psp_cpu.gpr[PSP_A1]);
        const uint32_t s = sprite(p.next++);
        kit::fill(s, 180, kMarker);
        kit::plant32(s, {0x3});
        psp_cpu.gpr[PSP_V0] = s;
    });
    kit::fake(files_cache::SPRITE_FREE, 0, [] {
        if (psp_cpu.gpr[PSP_A0] != files_cache::globals::SPRITE_POOL) ADD_FAILURE() << "not the sprite pool";
        st().log.push_back("give sprite");
        st().pool.given.push_back(psp_cpu.gpr[PSP_A1]);
    });
    kit::fake(gfx_texture::SPRITE_RELEASE_TEXTURE, 0, [] {
        st().log.push_back("release texture");
        st().pool.released.push_back(psp_cpu.gpr[PSP_A0]);
    });
}

// The font's lookups are the resource code's own: they read only the font
// record and its glyph table. Each call is recorded.
inline void fake_font() {
    for (uint32_t f : {ui_dialogs::FONT_GLYPH, ui_dialogs::FONT_TEXT_SLOT}) {
        const psp_fn real = kit::real_fn(guest_ui_dialogs_table(), f);
        kit::fake(f, 0, [real] { real(); });
    }
}

inline void plant_colour_table() {
    for (uint32_t i = 0; i < 24; ++i) kit::plant32(TXT_COLOUR_TABLE + 4 * i, {kColourTargets[i < 9 ? i : 8]});
}

inline void setup(uint16_t arena = 0xFFFF) {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    st() = State{};
    for (const GuestTable& t : {guest_ui_text_table(), guest_inline_table(), guest_crt_table(), guest_gfx_texture_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    fake_heap();
    fake_cache_and_pool();
    fake_font();
    plant_colour_table();
    plant_font(arena);
    plant_text(kText, arena);
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.gpr[PSP_FP] = 0x5F000000u;
    // The stack below sp holds what earlier calls left, not zeros: a frame
    // word the code must set first shows when it is not set in full.
    kit::fill(kit::kStackTop - 0x10000, 0x10000, 0xA5);
}

// ---- composition ----

struct Box {
    float area_w = 0.0f, area_h = 0.0f;
    uint32_t colour = 0xFFFFFFFF;
    float gx = 1.0f, gy = 1.0f;
};
inline void compose(const std::u16string* text, const Box& b = {}, uint32_t t = kText) {
    kit::fill(kRecord, 64, 0);
    kit::plant_f32(kRecord + 40, {b.area_w, b.area_h, 1.0f, 1.0f, 0.0f});
    kit::plant32(kRecord + 60, {b.colour});
    kit::plant_f32(kScalePair, {b.gx, b.gy});
    uint32_t src = 0;
    if (text) {
        plant_u16(kSource, *text);
        src = kSource;
    }
    kit::call(0x9C60, {t, src, kRecord, kScalePair});
}
inline std::u16string composed(uint32_t t = kText) {
    return read_u16(psp_read32(t + TXO_TEXT), psp_read16(t + TXO_LENGTH));
}

struct TextTest : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace text_kit
