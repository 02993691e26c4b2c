// A 200-unit text with colour tags, icons, a substitution and line breaks,
// composed and laid out by the text engine through the dispatcher, against
// a host-native loop doing the same parse, glyph lookup, wrap and element
// placement into a vector. The heap, the file cache, the sprite pool and
// the font's glyph lookup are plain host stand-ins at their addresses.
#include "guest/register.h"
#include "guest/ui/text/text.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times one string through two implementations that both wrap at kAreaW: the guest routine at
// 0x9C60, called on emulated memory and registers, and host_compose, which fills C++ vectors.
// guest_ready plants the font, text object, source and record in guest memory on its first call
// and registers the host functions above it as guest calls; those take arguments from psp_cpu
// registers and answer in V0. Both benchmarks start from source() and report an element count, so
// the two workloads can be compared. A change to the string, metrics or substitution has to be
// made on both sides.
constexpr uint32_t kFont = 0x08100000, kGlyphs = 0x08101000, kSub = 0x08102000;
constexpr uint32_t kText = 0x08200000, kSource = 0x08210000, kRecord = 0x08220000, kScale = 0x08220100;
constexpr uint32_t kHeap = 0x08800000, kSprite = 0x08500008;
constexpr float kAreaW = 480.0f;

uint32_t g_next = kHeap;

std::u16string source() {
    std::u16string s;
    const std::u16string part = u"Hello <CB>world</C>, <K3> score <I1> and <B9>!\nline ";
    while (s.size() < 200) s += part;
    // One part is 52 units, so the loop stops at 208 and the cut drops the last eight. The text
    // therefore ends in an unclosed "<B9", which the host loop draws as three ordinary glyphs.
    s.resize(200);
    return s;
}

void ret() { psp_return(); }
// Bump allocation: the start is rounded up to 16 bytes and the size in A1 is added as it is, so
// the next call does the rounding. With g_next at 0x08800014 the block starts at 0x08800020.
void heap_alloc() {
    const uint32_t b = (g_next + 15) & ~15u;
    g_next = b + psp_cpu.gpr[PSP_A1];
    psp_cpu.gpr[PSP_V0] = b;
    psp_return();
}
void file_data() {
    // The low four bits of A1 pick one of sixteen addresses 64 KiB apart; 3 gives 0x08A30000.
    psp_cpu.gpr[PSP_V0] = 0x08A00000 + 0x10000 * (psp_cpu.gpr[PSP_A1] & 0xF);
    psp_return();
}
void sprite_take() {
    psp_cpu.gpr[PSP_V0] = kSprite;
    psp_return();
}
// Records are 12 bytes, and units 32 to 122 map to records 0 to 90. Anything else shares record
// 91. 'A' (65) gives record 33, at kGlyphs + 396.
void glyph_lookup() {
    const uint32_t c = psp_cpu.gpr[PSP_A1] & 0xFFFF;
    psp_cpu.gpr[PSP_V0] = kGlyphs + 12 * (c >= 32 && c <= 122 ? c - 32 : 91);
    psp_return();
}
void substitution() {
    // Indices of 10 and above are clamped to 9, the last slot read.
    const uint32_t k = psp_cpu.gpr[PSP_A1] >= 10 ? 9 : psp_cpu.gpr[PSP_A1];
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + ui_dialogs::font_resource::SLOTS + 4 * k);
    psp_return();
}

bool guest_ready() {
    // The static initialiser runs once per process, so a failed setup is remembered and later
    // calls return false without a retry.
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        size_t n = 0;
        const GuestTable* t = guest_tables(&n);
        for (size_t i = 0; i < n; ++i) {
            const std::string d = t[i].directory;
            if (d == "ui/text" || d == "inline" || d == "crt" || d == "gfx/texture")
                psp_register_table(t[i].rows, t[i].count);
        }
        psp_register(sys::HEAP_ALLOC, heap_alloc);
        for (uint32_t a : {sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, files_cache::SPRITE_FREE,
                           gfx_texture::SPRITE_RELEASE_TEXTURE})
            psp_register(a, ret);
        psp_register(files_cache::DATA, file_data);
        psp_register(files_cache::SPRITE_ALLOC_BY_HASH, sprite_take);
        psp_register(ui_dialogs::FONT_GLYPH, glyph_lookup);
        psp_register(ui_dialogs::FONT_TEXT_SLOT, substitution);
        for (uint32_t i = 0; i < 24; ++i) psp_write32(TXT_COLOUR_TABLE + 4 * i, i == 0 ? 0x81C4 : 0x825C);
        // The font block is zeroed before its fields are written; the other way round, this loop
        // would wipe them.
        for (uint32_t off = 0; off < 0x110; off += 4) psp_write32(kFont + off, 0);
        for (uint32_t p = 0; p < ui_dialogs::font_resource::MAX_PAGES; ++p)
            psp_write32(kFont + ui_dialogs::font_resource::PAGES + 8 * p, p);
        psp_write16(kFont + ui_dialogs::font_resource::CELLS, 16);
        psp_write32(kFont + ui_dialogs::font_resource::GLYPH_TABLE, kGlyphs);
        psp_write32(kFont + ui_dialogs::font_resource::SYMBOL_PAGE, 1);
        // Record g holds g + 32, so the fallback record 91 holds 123, the same cell host_compose
        // uses for units out of range.
        for (uint32_t g = 0; g < 92; ++g) psp_write32(kGlyphs + 12 * g, g + 32);
        psp_write16(kSub, '4');
        psp_write16(kSub + 2, '2');
        psp_write16(kSub + 4, 0);
        // Slot 1 points at "42", the same digits the host benchmark passes as sub.
        psp_write32(kFont + ui_dialogs::font_resource::SLOTS + 4, kSub);
        // The text object as constructed.
        for (uint32_t off = 0; off < TXO_SIZE; off += 4) psp_write32(kText + off, 0);
        psp_write16(kText + TXO_ARENA, 0xFFFF);
        psp_write_f32(kText + TXO_SCALE, 1.0f);
        psp_write_f32(kText + TXO_SCALE + 4, 1.0f);
        psp_write32(kText + TXO_COLOUR, 0xFFFFFFFF);
        psp_write32(kText + TXO_BASE_COLOUR, 0xFFFFFFFF);
        psp_write_f32(kText + TXO_GLYPH_SCALE, 1.0f);
        psp_write_f32(kText + TXO_GLYPH_SCALE + 4, 1.0f);
        psp_write16(kText + TXO_CELL_W, 16);
        psp_write16(kText + TXO_CELL_H, 16);
        psp_write16(kText + TXO_CHAR_SPACING, 1);
        psp_write32(kText + TXO_FONT, kFont);
        const std::u16string s = source();
        // The bound is inclusive so that a zero unit is written after the last character.
        for (size_t i = 0; i <= s.size(); ++i) psp_write16(kSource + 2 * (uint32_t)i, i < s.size() ? s[i] : 0);
        for (uint32_t off = 0; off < 64; off += 4) psp_write32(kRecord + off, 0);
        psp_write_f32(kRecord + 40, kAreaW);
        psp_write_f32(kRecord + 48, 1.0f);
        psp_write_f32(kRecord + 52, 1.0f);
        psp_write32(kRecord + 60, 0xFFFFFFFF);
        psp_write_f32(kScale, 1.0f);
        psp_write_f32(kScale + 4, 1.0f);
        return true;
    }();
    return ready;
}

void BM_TextComposeGuest(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory unavailable");
        return;
    }
    for (auto _ : state) {
        // The registered delete does nothing, so this reset is what reclaims memory. Without it
        // the allocator would climb further on each of the 10000 passes.
        g_next = kHeap; // the last pass's blocks are freed by this one
        // Argument registers are loaded again on every pass because the call is free to overwrite
        // them.
        psp_cpu.gpr[PSP_A0] = kText;
        psp_cpu.gpr[PSP_A1] = kSource;
        psp_cpu.gpr[PSP_A2] = kRecord;
        psp_cpu.gpr[PSP_A3] = kScale;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0x9C60);
        benchmark::DoNotOptimize(psp_read32(kText + TXO_COUNT));
    }
    // One item is one whole text, not one character; the host benchmark counts the same way.
    state.SetItemsProcessed(state.iterations());
    state.counters["elements"] = psp_read32(kText + TXO_COUNT);
}
BENCHMARK(BM_TextComposeGuest)->Iterations(10000);

// ---- the same work on the host ----

struct Element {
    int16_t x, y, w, h;
    uint16_t cx, cy;
    uint32_t colour, flags;
};

struct HostText {
    std::vector<uint16_t> composed;
    std::vector<Element> elements;
    float measured_w = 0.0f, measured_h = 0.0f;
};

// Wraps before placing, and only when the right edge would pass the limit; an exact fit stays on
// the line. From x = 0 with a step of 17, 28 elements end at 476 and the 29th would reach 493, so
// it moves to x = 0 one line down. px is not advanced here: the caller adds adv afterwards.
void place(HostText& t, float& px, float& py, float adv, float line, uint16_t cx, uint16_t cy, uint32_t colour,
           uint32_t flags) {
    if (px + adv > kAreaW) {
        px = 0.0f;
        py += line;
    }
    if (px + adv > t.measured_w) t.measured_w = px + adv;
    if (py + line > t.measured_h) t.measured_h = py + line;
    t.elements.push_back({(int16_t)px, (int16_t)py, (int16_t)adv, (int16_t)line, cx, cy, colour, flags});
}

void host_compose(HostText& t, const std::u16string& s, const std::u16string& sub) {
    // clear() keeps the vectors' capacity, so passes after the first reuse the storage already
    // grown.
    t.composed.clear();
    t.elements.clear();
    t.measured_w = t.measured_h = 0.0f;
    const float line = 16.0f;
    float px = 0.0f, py = 0.0f, adv = 17.0f;
    uint32_t colour = 0xFFFFFFFF;
    const uint32_t base = 0xFFFFFFFF;
    auto glyph = [&](uint16_t c) {
        // The cell number is split into a column and row of a 16 by 16 grid of 16-pixel cells: 'A'
        // (65) lands at cx 16, cy 64.
        const uint32_t cell = c >= 32 && c <= 122 ? c : 123;
        const uint32_t rest = cell % 256;
        place(t, px, py, adv, line, (uint16_t)(rest % 16 * 16), (uint16_t)(rest / 16 * 16), colour,
              colour != base ? 1u : 0u);
        t.composed.push_back(c);
        px += adv;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const uint16_t c = s[i];
        if (c == '\n' || c == '\r') {
            px = 0.0f;
            py += line;
            t.composed.push_back(c);
            continue;
        }
        // A tag is exactly four units with '>' in the last. The length test keeps s[i + 3] in
        // range, and i += 3 plus the loop's own increment steps over the tag. Unknown letters fall
        // through and are drawn as text.
        if (c == '<' && i + 3 < s.size() && s[i + 3] == '>') {
            const uint16_t l = s[i + 1], a = s[i + 2];
            if (l == 'I') {
                // The substituted units go straight to glyph, so they are not parsed for tags, and
                // composed receives them in place of the tag.
                for (uint16_t u : sub) glyph(u);
                i += 3;
                continue;
            }
            if (l == 'C') {
                colour = a == 'B' ? 0xFF6666FF : colour;
                // Colour tags place no element but are still copied into composed.
                t.composed.insert(t.composed.end(), {'<', 'C', a, '>'});
                i += 3;
                continue;
            }
            if (l == '/' && a == 'C') {
                colour = base;
                t.composed.insert(t.composed.end(), {'<', '/', 'C', '>'});
                i += 3;
                continue;
            }
            if (l == 'K' || l == 'B') {
                const uint32_t n = a - 0x30;
                const bool wide = l != 'K' && n >= 7;
                adv = wide ? 33.0f : 17.0f;
                // K3 gives cx 48 and B2 gives 144, both in the top row with a step of 17. B9 is
                // wide: 9 * 32 - 224 = 64, in the row at 16, with a step of 33.
                place(t, px, py, adv, line, (uint16_t)(l == 'K' ? n * 16 : wide ? n * 32 - 224 : 112 + n * 16),
                      wide ? 16 : 0, 0xFFFEFEFE, 1);
                t.composed.insert(t.composed.end(), {'<', l, a, '>'});
                px += adv;
                i += 3;
                continue;
            }
        }
        glyph(c);
    }
}

void BM_TextComposeHost(benchmark::State& state) {
    const std::u16string s = source(), sub = u"42";
    // Kept outside the loop so its buffers survive between passes and the timing is not dominated
    // by allocation.
    HostText t;
    for (auto _ : state) {
        host_compose(t, s, sub);
        benchmark::DoNotOptimize(t.elements.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["elements"] = (double)t.elements.size();
}
BENCHMARK(BM_TextComposeHost)->Iterations(10000);

} // namespace
