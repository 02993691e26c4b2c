// The tempo map and the back span against a host reference that finds the
// segment by a sorted search, on charts of 1, 2 and 2,000 tempo changes; the
// refused inputs (tempo 0 and above 60000, an empty or missing map, times at
// or before the first sentinel); the chart summary's accessors.
#include "draw_kit.h"
#include "guest/system/exports.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using dk::kChart;
using dk::kTl;

struct Seg {
    int32_t start, beat;
    uint32_t tempo;
    float rate;
};

struct Ev {
    uint32_t time;
    uint8_t kind;
    uint16_t value;
};

// Plants the chart (ended by kind 6) and its tempo count, then builds the map.
void build(const std::vector<Ev>& events) {
    uint32_t tempos = 0, at = kChart;
    for (const Ev& e : events) {
        kit::plant32(at, {e.time});
        kit::plant8(at + PE_LANE, {0, e.kind});
        kit::plant16(at + PE_VALUE, {e.value});
        at += PLAY_EVENT_SIZE;
        tempos += e.kind == EV_TEMPO;
    }
    kit::plant32(at, {0xFFFFFFFF});
    kit::plant8(at + PE_LANE, {0, EV_END});
    psp_write32(kTl + CS_EVENTS, kChart);
    psp_write32(kTl + CS_TEMPO_EVENTS, tempos);
    dk::call(0x000710E0, {kTl});
}

std::vector<Ev> tempo_chart(const std::vector<std::pair<uint32_t, uint16_t>>& tempos) {
    std::vector<Ev> out;
    for (auto [t, v] : tempos) out.push_back({t, EV_TEMPO, v});
    return out;
}

// The map as the builder is meant to lay it out.
std::vector<Seg> reference_map(const std::vector<std::pair<uint32_t, uint16_t>>& tempos) {
    std::vector<Seg> s;
    for (auto [t, v] : tempos) {
        const int32_t beat = v == 0 ? 0 : 60000 / (int32_t)v;
        const float rate = v == 0 ? 0.0f : 400.0f / ((float)beat * 9.0f);
        s.push_back({(int32_t)t, beat, v, rate});
    }
    Seg first = s.front(), last = s.back();
    first.start = -600000;
    last.start += 600000;
    s.insert(s.begin(), first);
    s.push_back(last);
    return s;
}

// The back span with the segment found by a binary search over the starts.
uint32_t reference_span(const std::vector<Seg>& s, int32_t t) {
    const int32_t m = (int32_t)s.size();
    auto find = [&](int32_t fallback) {
        const auto it = std::lower_bound(s.begin(), s.end(), t, [](const Seg& a, int32_t v) { return a.start < v; });
        const int32_t j = (int32_t)(it - s.begin());
        return (j >= 1 && j <= m - 1) ? j - 1 : fallback;
    };
    float left = 9.0f;
    uint32_t total = 0;
    int32_t k = find(m - 2);
    for (;;) {
        const float fb = (float)s[k].beat;
        uint32_t d = t - s[k].beat < s[k].start ? (uint32_t)(t - s[k].start) : (uint32_t)s[k].beat;
        float beats = (float)(int32_t)d / fb;
        if (left - beats < 0.0f) {
            d = (uint32_t)std::trunc(fb * left);
            beats = left;
        }
        total += d;
        t -= (int32_t)d;
        left -= beats;
        if (left <= 0.0f) return total;
        k = find(k);
    }
}

uint32_t span(int32_t t) { return dk::call(0x000712D0, {kTl, (uint32_t)t, 0}); }

std::vector<Seg> guest_map() {
    std::vector<Seg> s;
    const uint32_t n = psp_read32(kTl + CT_SEGMENT_COUNT), map = psp_read32(kTl + CT_TEMPO_MAP);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t a = map + play_draw::tempo_segment::SIZE * j;
        s.push_back({(int32_t)psp_read32(a), (int32_t)psp_read32(a + 4), psp_read32(a + 8), psp_read_f32(a + 12)});
    }
    return s;
}

void expect_map(const std::vector<Seg>& want) {
    const std::vector<Seg> got = guest_map();
    ASSERT_EQ(got.size(), want.size());
    for (size_t j = 0; j < want.size(); ++j) {
        EXPECT_EQ(got[j].start, want[j].start) << j;
        EXPECT_EQ(got[j].beat, want[j].beat) << j;
        EXPECT_EQ(got[j].tempo, want[j].tempo) << j;
        EXPECT_EQ(std::memcmp(&got[j].rate, &want[j].rate, 4), 0) << j << " " << got[j].rate;
    }
}

class TempoMap : public ::testing::Test {
protected:
    void SetUp() override { dk::setup(); }
};

TEST_F(TempoMap, ExamplesOfOneAndTwoTempos) {
    build(tempo_chart({{0, 120}}));
    expect_map({{-600000, 500, 120, 400.0f / 4500.0f}, {0, 500, 120, 400.0f / 4500.0f}, {600000, 500, 120, 400.0f / 4500.0f}});
    EXPECT_EQ(span(10000), 4500u);
    // The array is taken in the play arena, with room for the two sentinels.
    const auto alloc = dk::calls_to(sys::HEAP_ALLOC);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].args[1], 3u * 16u);
    EXPECT_EQ(alloc[0].args[2], 4u);
    EXPECT_EQ(dk::calls_to(sys::HEAP_ENTER_ARENA).at(0).args[1], 0x8001u);

    dk::setup();
    build(tempo_chart({{0, 150}, {2000, 100}}));
    EXPECT_EQ(span(3000), 3933u);
    // On a segment start the segment before it is used.
    EXPECT_EQ(span(2000), reference_span(guest_map(), 2000));
    EXPECT_EQ(span(2000), 9u * 400u);
}

TEST_F(TempoMap, BuilderSkipsOtherKindsAndStopsAtTheEnd) {
    build({{0, 1, 7}, {0, EV_TEMPO, 120}, {500, 10, 3}, {1000, EV_TEMPO, 240}, {1500, 2, 0}});
    expect_map(reference_map({{0, 120}, {1000, 240}}));
}

TEST_F(TempoMap, BackSpanMatchesTheSortedSearchOnManyCharts) {
    std::mt19937 rng(59);
    for (size_t n : {1u, 2u, 2000u}) {
        dk::setup();
        std::vector<std::pair<uint32_t, uint16_t>> tempos;
        uint32_t time = 0;
        for (size_t i = 0; i < n; ++i) {
            tempos.push_back({time, (uint16_t)(1 + rng() % (i % 7 == 3 ? 60000 : 300))});
            time += 1 + rng() % 4000;
        }
        build(tempo_chart(tempos));
        const std::vector<Seg> ref = reference_map(tempos);
        expect_map(ref);
        std::vector<int32_t> times = {-599999 + 9 * 60000, 0, 1, (int32_t)time + 600000, (int32_t)time + 600001, 0x7FFFFFFF};
        for (const auto& [t, v] : tempos) {
            times.push_back((int32_t)t);
            times.push_back((int32_t)t + 1);
            times.push_back((int32_t)t - 1);
        }
        for (int i = 0; i < 300; ++i) times.push_back((int32_t)(rng() % (time + 1000)));
        for (int32_t t : times) {
            EXPECT_EQ(span(t), reference_span(ref, t)) << "n=" << n << " t=" << t;
        }
        EXPECT_EQ(play_draw_guard_count(PD_GUARD_BACK_SPAN), 0u);
    }
}

struct OddTempo {
    uint16_t tempo;
    int32_t beat;
    bool zero_rate; // false: the rate is 400 / 0 (infinite)
    PdGuard guard;  // counted by the build (tempo 0) or by the span (beat 0)
};

TEST_F(TempoMap, TemposOutsideTheRangeGiveNoBeatAndEndTheSpan) {
    for (const OddTempo& c : {OddTempo{0, 0, true, PD_GUARD_TEMPO_ZERO}, OddTempo{60001, 0, false, PD_GUARD_BEAT_LENGTH},
                              OddTempo{60000, 1, false, PD_GUARD_COUNT}}) {
        SCOPED_TRACE(c.tempo);
        dk::setup();
        build(tempo_chart({{0, 120}, {1000, c.tempo}, {2000, 120}}));
        const Seg s = guest_map().at(2);
        EXPECT_EQ(s.beat, c.beat);
        EXPECT_EQ(s.tempo, c.tempo);
        if (c.zero_rate) {
            EXPECT_EQ(s.rate, 0.0f);
        } else if (c.beat == 0) {
            EXPECT_TRUE(std::isinf(s.rate));
        }
        // Inside the odd segment: the step loop ends at once with what it has.
        const uint32_t got = span(1500);
        if (c.beat == 0) {
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(play_draw_guard_count(PD_GUARD_BEAT_LENGTH), 1u);
        } else {
            EXPECT_EQ(got, 9u);
        }
        if (c.guard == PD_GUARD_TEMPO_ZERO) {
            EXPECT_EQ(play_draw_guard_count(PD_GUARD_TEMPO_ZERO), 1u);
        }
        // Before the odd segment, the ordinary tempo still answers in full.
        EXPECT_EQ(span(900), reference_span(guest_map(), 900));
        // A span that reaches back into it ends there with the total so far.
        if (c.beat == 0) {
            EXPECT_EQ(span(2250), 250u);
        }
    }
}

TEST_F(TempoMap, MapsWithoutTemposAnswerZero) {
    // No tempo event: the one reserved segment, no sentinels.
    build({{0, 1, 0}});
    EXPECT_EQ(psp_read32(kTl + CT_SEGMENT_COUNT), 1u);
    EXPECT_NE(psp_read32(kTl + CT_TEMPO_MAP), 0u);
    EXPECT_EQ(span(1000), 0u);
    // No chart at all.
    dk::setup();
    psp_write32(kTl + CS_TEMPO_EVENTS, 0);
    dk::call(0x000710E0, {kTl});
    EXPECT_EQ(psp_read32(kTl + CT_SEGMENT_COUNT), 1u);
    EXPECT_EQ(span(0), 0u);
    // An array that cannot be allocated: an empty map, and the arena left.
    dk::setup();
    psp_write32(kTl + CT_SEGMENT_COUNT, 7);
    psp_write32(kTl + CT_TEMPO_MAP, 0x1234);
    dk::g_alloc_fails = true;
    build(tempo_chart({{0, 120}}));
    EXPECT_EQ(psp_read32(kTl + CT_SEGMENT_COUNT), 0u);
    EXPECT_EQ(psp_read32(kTl + CT_TEMPO_MAP), 0u);
    EXPECT_EQ(dk::calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_TEMPO_ARRAY), 1u);
    EXPECT_EQ(span(10000), 0u);
}

TEST_F(TempoMap, TimesAtTheFirstSentinel) {
    build(tempo_chart({{0, 120}}));
    EXPECT_EQ(span(-600000), 0u);
    EXPECT_EQ(span(-700000), 0u);
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_BACK_SPAN), 2u);
    // Just above it the first segment is walked back to its start and the
    // walk ends there instead of looking below the array.
    EXPECT_EQ(span(-599999), 1u);
    EXPECT_EQ(span(-600000 + 4500), 4500u);
    EXPECT_EQ(span(-600000 + 4501), 4500u);
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_BACK_SPAN), 3u);
}

TEST_F(TempoMap, SummaryAccessors) {
    struct Row { uint32_t fn, off, word, want; };
    for (const Row& c : {Row{0x00071098, CS_MARKERS, 0, 0xFFFFFFFF}, Row{0x00071098, CS_MARKERS, 0x18000, 0xFFFF8000},
                         Row{0x00071098, CS_MARKERS, 5, 5}, Row{0x000710B4, CS_MARKERS_AT_LAST_NOTE, 0, 0xFFFFFFFF},
                         Row{0x000710B4, CS_MARKERS_AT_LAST_NOTE, 0x10007, 7}, Row{0x000710D0, CS_LAST_NOTE_TIME, 0, 0},
                         Row{0x000710D0, CS_LAST_NOTE_TIME, 0x80001234, 0x80001234},
                         Row{0x000710D8, CS_END_TIME, 0x89ABCDEF, 0x89ABCDEF}}) {
        dk::setup();
        psp_write32(kTl + c.off, c.word);
        EXPECT_EQ(dk::call(c.fn, {kTl}), c.want) << std::hex << c.fn << " " << c.word;
    }
}

} // namespace
