// The glyph lookup over a font of 7,000 glyphs for 1M random codes: through
// the dispatcher as the text engine calls it, its body alone, and
// std::lower_bound over the same codes on the host.
#include "guest/register.h"
#include "guest/ui/dialogs/dialogs.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Runs the same million codes through three lookups: a full guest call, the function body called
// directly, and a binary search on the host. font_codes() defines the glyph set, from which
// guest_ready() builds the guest font and codes() draws its text. The gap between the first two
// shows what registers and dispatcher add. Each benchmark sums its results, so the compiler cannot
// drop the lookups.
constexpr uint32_t kFont = 0x08800000;
constexpr uint32_t kTable = 0x08900000;
constexpr uint32_t kGlyphs = 7000;
constexpr size_t kCodes = 1000000;

// ASCII, a symbol, hiragana, katakana, kanji from U+4E00, full-width forms
// and U+FFE1, ascending, 7,000 in all.
const std::vector<uint16_t>& font_codes() {
    static const std::vector<uint16_t> v = [] {
        std::vector<uint16_t> c;
        for (uint16_t u = 0x20; u <= 0x7E; ++u) c.push_back(u);
        c.push_back(0x3001);
        for (uint16_t u = 0x3041; u <= 0x3093; ++u) c.push_back(u);
        for (uint16_t u = 0x30A1; u <= 0x30F6; ++u) c.push_back(u);
        // Kanji fill what the other groups leave: 7000 - 265 - 90 - 1 = 6644. With a step of 3 the
        // last one is U+9BD9, below the full-width forms, so the list stays ascending, which
        // std::lower_bound relies on.
        const size_t kanji = kGlyphs - c.size() - 90 - 1;
        for (size_t i = 0; i < kanji; ++i) c.push_back((uint16_t)(0x4E00 + 3 * i));
        for (uint16_t u = 0xFF01; u <= 0xFF5A; ++u) c.push_back(u);
        c.push_back(0xFFE1);
        return c;
    }();
    return v;
}

// Codes of the font (as text uses them), or any 16-bit code.
const std::vector<uint16_t>& codes(bool present) {
    static const auto make = [](bool p) {
        std::mt19937 rng(44);
        std::vector<uint16_t> out(kCodes);
        const auto& fc = font_codes();
        // Of the 65,536 possible codes 7,000 are in the font, so about 11% of the arbitrary ones
        // hit.
        for (uint16_t& u : out) u = p ? fc[rng() % fc.size()] : (uint16_t)rng();
        return out;
    };
    // Both sets are built on the first call, whichever is asked for. Callers make that call before
    // their timed loop.
    static const std::vector<uint16_t> in_font = make(true), any = make(false);
    return present ? in_font : any;
}

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_recomp_register();
        const auto& c = font_codes();
        for (uint32_t i = 0; i < c.size(); ++i) {
            // Glyph i sits in record i, so an index into font_codes() is also an index into the
            // guest table.
            psp_write32(kTable + GLYPH_SIZE * i + GLYPH_INDEX, i);
            psp_write16(kTable + GLYPH_SIZE * i + GLYPH_CODE, c[i]);
        }
        // Gives a code's position, or 7000 if it is absent; the five codes asked for below are all
        // present. Hiragana starts at 96, katakana at 179, kanji at 265 and the full-width forms
        // at 6909.
        auto index_of = [&](uint16_t u) { return (uint32_t)(std::find(c.begin(), c.end(), u) - c.begin()); };
        psp_write32(kFont + FONT_GLYPH_COUNT, kGlyphs);
        psp_write32(kFont + FONT_GLYPH_TABLE, kTable);
        psp_write32(kFont + FONT_HIRAGANA, index_of(0x3041));
        psp_write32(kFont + FONT_KATAKANA, index_of(0x30A1));
        psp_write32(kFont + FONT_KANJI, index_of(0x4E00));
        psp_write32(kFont + FONT_FULLWIDTH, index_of(0xFF01));
        psp_write32(kFont + FONT_FALLBACK, index_of(0xFFE1));
        return true;
    }();
    return ready;
}

void BM_GlyphLookupGuestCall(benchmark::State& state) {
    if (!guest_ready()) { state.SkipWithError("no guest memory"); return; }
    const auto& cs = codes(state.range(0) != 0);
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint16_t u : cs) {
            // The argument registers are loaded for each lookup, as guest code is free to
            // overwrite them; this is part of the cost measured.
            psp_cpu.gpr[PSP_A0] = kFont;
            psp_cpu.gpr[PSP_A1] = u;
            psp_cpu.gpr[PSP_RA] = 0;
            psp_call_from_host(0x6B1C);
            sum += psp_cpu.gpr[PSP_V0];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed((int64_t)(state.iterations() * cs.size()));
}

void BM_GlyphLookupBody(benchmark::State& state) {
    if (!guest_ready()) { state.SkipWithError("no guest memory"); return; }
    const auto& cs = codes(state.range(0) != 0);
    uint32_t sum = 0;
    for (auto _ : state) {
        // The same lookup without register set-up or dispatch.
        for (uint16_t u : cs) sum += ui_glyph_lookup(kFont, u);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed((int64_t)(state.iterations() * cs.size()));
}

void BM_GlyphLookupLowerBound(benchmark::State& state) {
    const auto& fc = font_codes();
    const auto& cs = codes(state.range(0) != 0);
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint16_t u : cs) {
            const auto it = std::lower_bound(fc.begin(), fc.end(), u);
            // Yields the guest address of the glyph record, or 0 for a code the font lacks; the
            // fallback glyph is not used here.
            sum += it != fc.end() && *it == u ? kTable + GLYPH_SIZE * (uint32_t)(it - fc.begin()) : 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed((int64_t)(state.iterations() * cs.size()));
}

} // namespace

// Argument 1: codes the font has; 0: any 16-bit code.
BENCHMARK(BM_GlyphLookupGuestCall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// One iteration is a million lookups, so 1 ms reported means 1 ns per lookup.
BENCHMARK(BM_GlyphLookupBody)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphLookupLowerBound)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
