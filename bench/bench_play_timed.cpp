// The per-frame walk of the timed objects over 256 live notes with every
// effect flag set (pulse, spin, sway, circling, bounce, lane shift), called
// through the dispatcher as the frame step calls it, and the frame step over
// the same list; against the same walk over a native struct. The counter
// frame_pct is the share of one 16.683 ms frame that one pass takes.
// Neighbours that are not built run as stand-ins, named in each row's label:
// most return at once, the maths entries give the real result, so the guest
// pays for the same fmod, sin and cos as the native walk.
#include "paired.h"
#include "guest/play/timed/timed.h"
#include "guest/register.h"
#include "runtime/memory.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/scene/exports.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNotes = 256;
constexpr uint32_t kContext = 0x08900000, kState = kContext + PC_STATE, kConfig = kContext + PC_CONFIG;
constexpr uint32_t kOwner = 0x08910000, kFlags = 0x08912000;
constexpr uint32_t kElements = 0x08920000, kObjects = 0x08940000;
constexpr uint32_t kEffects = TF_PULSE_X | TF_SPIN | TF_SWAY | TF_CIRCLE | TF_BOUNCE | TF_SHIFT;
constexpr double kFrameSeconds = 0.016683;
constexpr int16_t kColumns[9] = {120, 150, 180, 210, 240, 270, 300, 330, 360};

void stub() { psp_return(); }
void stub_f0() {
    psp_cpu.fpr[0] = 1.0f;
    psp_return();
}

// The library's float entries: arguments from f12 upward, the result in f0.
float fmod_of(float x, float y) { return std::fmod(x, y); }
float sin_of(float x, float) { return std::sin(x); }
float cos_of(float x, float) { return std::cos(x); }
template <float (*F)(float, float)>
void maths_entry() {
    psp_cpu.fpr[0] = F(psp_cpu.fpr[12], psp_cpu.fpr[13]);
    psp_return();
}

// The re-skin keeps the object it is given.
void stub_same() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1];
    psp_return();
}

uint32_t element(uint32_t i) { return kElements + 0x60 * i; }
uint32_t object(uint32_t i) { return kObjects + 0x200 * i; }

void plant_notes() {
    for (uint32_t i = 0; i < kNotes; ++i) {
        const uint32_t T = element(i), D = object(i);
        for (uint32_t b = 0; b < play_scene::play_element::SIZE; b += 4) psp_write32(T + b, 0);
        for (uint32_t b = 0; b < gfx_display::display_object::SIZE; b += 4) psp_write32(D + b, 0);
        psp_write8(T + play_scene::play_element::IN_USE, 1);
        psp_write32(T + play_scene::play_element::OBJECT, D);
        psp_write32(T + TO_NEXT, i + 1 < kNotes ? element(i + 1) : 0);
        psp_write32(T + TO_DUE, 1000000 + 10 * i);
        psp_write32(T + TO_FLAGS, kEffects);
        psp_write_f32(T + TO_SPEED, 1.5f);
        psp_write_f32(T + TO_MULT, 1.0f);
        psp_write_f32(T + TO_XSCALE, 1.0f);
        psp_write_f32(T + TO_YSCALE, 1.0f);
        psp_write16(T + TO_START, (uint16_t)(-200 + (int)(i % 300)));
        psp_write16(T + TO_SHIFT_X, 150);
        psp_write16(T + TO_X, 200);
        psp_write16(T + TO_SPAN, 100);
        psp_write16(T + TO_LOOK, 1);
        psp_write8(T + TO_COLUMN, (uint8_t)(i % 9));
        psp_write32(D + gfx_display::display_object::RECT1_W, 512);
        psp_write32(D + gfx_display::display_object::RECT1_H, 256);
        psp_write_f32(D + gfx_display::display_object::SCALE, 1.0f);
        psp_write_f32(D + gfx_display::display_object::SCALE_Y, 1.0f);
        psp_write16(T + TO_WIDTH, 512);
        psp_write16(T + TO_HEIGHT, 256);
    }
    psp_write32(kOwner + OW_LIST, element(0));
}

// The neighbours that run as stand-ins in this build, for the rows' labels.
std::string g_stand_ins;

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_recomp_register();
        struct StandIn {
            uint32_t address;
            psp_fn fn;
            const char* name;
        };
        const StandIn stand_ins[] = {
            {play_scene::POSITION_FADE, stub, "position_fade"}, {play_scene::SIZE_RESTORE, stub, "size_restore"},
            {play_judge::KEY_EVENT, stub, "key_event"}, {play_scene::LANE_COUNTDOWN, stub, "lane_countdown"},
            {play_draw::FLAGS_TEST, stub, "flag_test"}, {gfx_display::UPDATE_OBJECT, stub, "transform"}, {play_scene::SIZE_SAVE, stub, "size_save"},
            {play_scene::RESKIN, stub_same, "reskin"}, {play_scene::SCROLL_RATE, stub_f0, "scroll_rate"},
            {play_context::BEAT_FLASH_TIMER, stub_f0, "play_timer_of"}, {crt::FMODF, maths_entry<fmod_of>, "fmodf"},
            {gfx_displaylist::SIN, maths_entry<sin_of>, "sin"}, {gfx_displaylist::COS, maths_entry<cos_of>, "cos"},
        };
        for (const StandIn& s : stand_ins)
            if (psp_lookup(s.address) == nullptr) {
                psp_register(s.address, s.fn);
                g_stand_ins += std::string(g_stand_ins.empty() ? "" : " ") + s.name;
            }
        psp_write32(PLAY_CONTEXT_PTR, kContext);
        const uint32_t words[][2] = {{OW_CONTEXT, kContext}, {OW_STATE, kState}, {OW_CONFIG, kConfig},
                                     {OW_FLAGS_OBJECT, kFlags}, {OW_CONTEXT2, kContext}, {OW_LEAD, 2}};
        for (const auto& w : words) psp_write32(kOwner + w[0], w[1]);
        psp_write32(kFlags + 4, kState);
        psp_write32(kContext + 180, 150);
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 1);
        psp_write16(kContext + play_context::play_context::STATE_SCALED_FIELD, 201);
        psp_write32(kContext + play_context::play_context::STATE_GAUGE, 4096);
        psp_write8(kState + play_context::play_state_record::RUN_STATE, 1);
        psp_write32(kState + TP_CLOCK, 5000);
        psp_write_f32(audio_sound::globals::STREAM_CLOCK_STEP, 1.0f);
        for (uint32_t c = 0; c < 9; ++c) psp_write16(kOwner + OW_COLUMN_X + 2 * c, (uint16_t)kColumns[c]);
        plant_notes();
        return true;
    }();
    return ready;
}

void report(benchmark::State& state) {
    state.counters["frame_pct"] =
        benchmark::Counter((double)state.iterations() * kFrameSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The notes planted afresh, so each row walks them from the start the native
// notes have, whichever rows ran before it.
bool fresh_guest(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return false;
    }
    plant_notes();
    return true;
}

void label_stand_ins(benchmark::State& state) {
    state.SetLabel("stand-ins: " + (g_stand_ins.empty() ? std::string("none") : g_stand_ins));
}

void guest_walk() {
    for (uint32_t i = 0; i < kNotes; ++i) {
        psp_cpu.gpr[PSP_A0] = kOwner;
        psp_cpu.gpr[PSP_A1] = element(i);
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(TM_WALK);
    }
}

void BM_TimedWalk256(benchmark::State& state) {
    if (!fresh_guest(state)) return;
    for (auto _ : state) guest_walk();
    report(state);
    label_stand_ins(state);
}
BENCHMARK(BM_TimedWalk256);

void BM_TimedFrameStep256(benchmark::State& state) {
    if (!fresh_guest(state)) return;
    for (auto _ : state) {
        psp_cpu.gpr[PSP_A0] = kOwner;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(TM_FRAME_STEP);
    }
    report(state);
    label_stand_ins(state);
}
BENCHMARK(BM_TimedFrameStep256);

// The same walk over a native struct: time test, scroll with the line clamp,
// the lane shift, the effects, the pulse and the crop.
struct Native {
    int32_t due, span;
    float distance, speed, xs, ys;
    int16_t start, x0, x1, column;
    uint32_t flags;
    int16_t x, y;
    float sx, sy, rot;
    int32_t width, height, left, top;
};

void native_walk(Native& n, int32_t now, const int16_t* columns, float rate, float timer) {
    const int32_t line = 200;
    const bool active = now >= n.due && now < n.due + n.span;
    if (!active && now < n.due) n.distance += rate * n.speed * 0.03125f;
    int32_t y = n.start + (int32_t)n.distance;
    if (line < y) {
        y = line;
        n.distance = (float)(line - n.start);
    }
    float d = (float)line - (float)y;
    if (!(d > 0.0f)) d = 0.0f;
    const int32_t yb = n.start + (int32_t)n.distance;
    n.x = yb < 70 ? n.x0 : yb >= 141 ? n.x1 : (int16_t)(n.x0 + (int32_t)((float)(n.x1 - n.x0) * ((float)(yb - 70) / 70.0f)));
    constexpr float pi2 = 6.2831855f;
    if (n.flags & TF_SPIN) n.rot = -std::fmod(d * 0.1f, pi2);
    const float colx = (float)columns[n.column];
    if (n.flags & TF_SWAY) {
        const float a = std::fmod(d * 0.125f, pi2);
        n.x = (int16_t)(colx + 12.8f * std::sin(a));
        const float e = 0.5f * (1.0f - std::cos(a));
        n.sx = n.xs + e;
        n.sy = n.ys + e;
    }
    if (n.flags & TF_CIRCLE) {
        const float a = std::fmod(d * 0.125f, pi2);
        n.x = (int16_t)(colx + 12.8f * std::sin(a));
        y += (int32_t)(12.8f * std::cos(a) - 12.8f);
    }
    if (n.flags & TF_BOUNCE) y -= (int32_t)std::fabs(38.4f * std::sin(std::fmod(d * 0.05f, pi2)));
    n.y = (int16_t)y;
    const float k = 0.25f * timer;
    n.sx = 5.0f * k * n.xs + n.xs;
    n.sy = k * n.ys + n.ys;
    const float hw = n.sx * (float)n.width * 0.5f, e = (float)n.x * 16.0f - hw;
    n.left = 1728.0f > e ? (int32_t)((1728.0f - e) / n.sx) : 0;
    const float hh = (float)n.height * n.sy * 0.5f, t = (float)n.y * 16.0f - hh;
    n.top = t < 256.0f ? (int32_t)((256.0f - t) / n.sy) : 0;
}

std::vector<Native> native_notes() {
    std::vector<Native> notes(kNotes);
    for (uint32_t i = 0; i < kNotes; ++i)
        notes[i] = Native{1000000 + 10 * (int32_t)i, 100, 0.0f, 1.5f, 1.0f, 1.0f, (int16_t)(-200 + (int)(i % 300)), 150, 200,
                          (int16_t)(i % 9), kEffects, 0, 0, 1.0f, 1.0f, 0.0f, 512, 256, 0, 0};
    return notes;
}

void native_walk_all(std::vector<Native>& notes) {
    for (Native& n : notes) native_walk(n, 5000, kColumns, 1.0f, 1.0f);
    benchmark::ClobberMemory();
}

void BM_NativeWalk256(benchmark::State& state) {
    std::vector<Native> notes = native_notes();
    for (auto _ : state) native_walk_all(notes);
    report(state);
}
BENCHMARK(BM_NativeWalk256);

// The guest walk and the native walk in one benchmark, alternating; their
// ratio (guest / native, per note) holds while the machine's load changes.
void BM_TimedWalkVsNative256(benchmark::State& state) {
    if (!fresh_guest(state)) return;
    std::vector<Native> notes = native_notes();
    paired::run(state, (double)kNotes, guest_walk, [&] { native_walk_all(notes); });
    label_stand_ins(state);
}
BENCHMARK(BM_TimedWalkVsNative256);

} // namespace
