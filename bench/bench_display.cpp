// One synthetic full frame of the display objects against the 16.683 ms of
// a frame at 59.94 Hz: 40 graphics bundles holding all 384 DisplayObjects,
// whose 800 child elements (640 images with a Sprite each, the whole pool,
// and 160 colour rectangles) follow five keyframe tracks of four keys; each
// frame every bundle steps its display list (object update, element
// update, tracks, transform) and then draws it (draw records, quads handed
// to the Sprites). The bundles' package accessors are host functions that
// read the package as the bundle lays it out. A second run adds the Sprite
// pool's per-frame draw into an open display list of the real display-list
// library (the GE commands built, not executed).
#include "graphics/ge.h"
#include "guest/gfx/display/display.h"
#include "guest/gfx/displaylist/displaylist.h"
#include "guest/register.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/ge.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "guest/gfx/bundles/exports.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Builds one package in guest memory, shares it among all the bundles, fills the object pool and
// then times whole frames through guest calls. frame_ready() must succeed before anything is
// called: it maps memory, registers the guest functions and host accessors, and plants tracks,
// elements and objects. list_ready() adds the display-list library on top of it. Both run once,
// and their guest state carries over from one benchmark to the next. The first frame runs outside
// the timing, because it creates the child elements that later frames only update.
constexpr uint32_t kBundles = 0x08400000, kBundleStride = 0x1000, kBundleCount = 40;
constexpr uint32_t kEntry = 0x08480000, kPartLists = 0x08481000, kElements = 0x08490000;
constexpr uint32_t kTracks = 0x084A0000;

// Calls a guest function with up to eight arguments, placed in $a0-$a3 and then $t0-$t3, and
// returns its $v0. More than eight would run past the register table.
uint32_t call(uint32_t address, std::initializer_list<uint32_t> args) {
    static constexpr int regs[8] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    int i = 0;
    for (uint32_t a : args) psp_cpu.gpr[regs[i++]] = a;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(address);
    return psp_cpu.gpr[PSP_V0];
}

// ---- the package accessors -----------------------------------------------------------------

uint32_t a(int i) {
    static constexpr int regs[5] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0};
    return psp_cpu.gpr[regs[i]];
}
int32_t s16(uint32_t at) { return (int16_t)psp_read16(at); }
// Finds the element list of animation n: the bundle's index pointer plus word n of the offset
// table at entry + 12. The bundle is taken from $a0 and not from a parameter, so this works only
// inside an accessor whose first argument is the bundle.
uint32_t part_list(uint32_t entry, uint32_t n) {
    return psp_read32(a(0) + gfx_bundles::graphics_bundle::INDEX) + psp_read32(psp_read32(entry + 12) + 4 * n);
}
// List entries count halfwords from the element base, hence the factor 2: entry 0x20 leads to the
// record at kElements + 0x40.
uint32_t record(uint32_t entry, uint32_t n, uint32_t k) {
    return psp_read32(entry + 16) + 2 * (uint32_t)s16(part_list(entry, n) + 2 * k);
}
// Ends an accessor: the result goes to $v0 and psp_return() finishes the guest call. The stubs
// given to psp_hle_register further down set $v0 only.
void answer(uint32_t v) {
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}
void elem_base() { answer(psp_read32(a(1) + 16)); }
void track_data() { answer(psp_read32(a(1) + 20)); }
void tex_hash() { answer(psp_read32(a(0) + gfx_bundles::graphics_bundle::SLOTS + 4 * (uint32_t)(int16_t)a(1))); }
void anim_rec() { answer(psp_read32(a(1) + 24) + 24 * a(2)); }
void list_of() { answer(part_list(a(1), a(2))); }
// The index counts halfwords: the rectangle's 0x100 gives byte offset 0x200, where frame_ready()
// puts the colour record.
void colour() { answer(psp_read32(a(1) + 32) + 2 * a(2)); }
// Counts entries up to the negative terminator; {0x20, 0x20, 0x20, -1} gives 3. The limit of 1000
// keeps a list without a terminator from looping forever.
void part_count() {
    uint32_t n = 0;
    while (n < 1000 && s16(part_list(a(1), a(2)) + 2 * n) >= 0) ++n;
    answer(n);
}
// Takes the latest last frame of the animation's elements and returns it in 1/32 frames. END is
// exclusive, so an END of 60 gives 59 << 5 = 1888; an empty list gives 0.
void last_frame() {
    int32_t t = 0;
    for (uint32_t k = 0; k < 1000 && s16(part_list(a(1), a(2)) + 2 * k) >= 0; ++k)
        t = std::max(t, s16(record(a(1), a(2), k) + gfx_bundles::element_record::END) - 1);
    answer((uint32_t)t << 5);
}
// The range is half open: with FIRST 0 and END 60, frame 59 is active and frame 60 is not. The
// frame number is cut to a signed 16-bit value before the comparison.
void part_active() {
    const uint32_t rec = record(a(1), a(2), a(3));
    const int32_t f = (int16_t)a(4);
    answer(s16(rec + gfx_bundles::element_record::FIRST) <= f && f < s16(rec + gfx_bundles::element_record::END) ? 1
                                                                                                                 : 0);
}
// Returns the raw list entry, a halfword offset, and not the address that record() makes of it.
void part_offset() { answer((uint32_t)s16(part_list(a(1), a(2)) + 2 * a(3))); }
// Serves both the width and the height query.
void anim_size() { answer(0); }
// Writes a 4 x 4 identity matrix: indices 0, 5, 10 and 15 are the multiples of 5 and form the
// diagonal.
void matrix_reset() {
    for (uint32_t i = 0; i < 16; ++i) psp_write_f32(a(0) + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    psp_return();
}

// ---- the frame -------------------------------------------------------------------------------

void put16(uint32_t at, std::initializer_list<int16_t> v) {
    for (int16_t x : v) {
        psp_write16(at, (uint16_t)x);
        at += 2;
    }
}

bool frame_ready() {
    // The result is kept for the whole process, so a failed set-up is not tried again.
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_hle_init();
        rivo2_hle_register();
        psp_recomp_register();
        const std::pair<uint32_t, psp_fn> accessors[] = {
            {gfx_bundles::PACKAGE_ELEMENT_BASE,
             elem_base}, {gfx_bundles::PACKAGE_ATTRIBUTE_BASE, track_data},    {gfx_bundles::SLOT_HASH, tex_hash},
            {gfx_bundles::PACKAGE_ANIMATION_ENTRY,
             anim_rec},   {gfx_bundles::PACKAGE_ELEMENT_LIST, list_of},    {gfx_bundles::PACKAGE_COLOUR_RECORD, colour},
            {gfx_bundles::ANIMATION_ELEMENT_COUNT,
             part_count}, {gfx_bundles::PACKAGE_ANIMATION_LENGTH, last_frame}, {gfx_bundles::ANIMATION_ELEMENT_ACTIVE, part_active},
            {gfx_bundles::ANIMATION_ELEMENT_OFFSET,
             part_offset}, {gfx_bundles::PACKAGE_ANIMATION_WIDTH, anim_size},  {gfx_bundles::PACKAGE_ANIMATION_HEIGHT, anim_size},
            {gfx_bundles::TRANSFORM_RESET, matrix_reset},
        };
        for (const auto& [at, fn] : accessors) psp_register(at, fn);
        // Positions count 32 units to a frame, as in last_frame() and in the start positions
        // below, so this step moves an object by one frame.
        psp_write32(gfx_bundles::globals::STEP_AMOUNT, 32);
        psp_write32(DP_OPACITY_SWITCH, 1);
        psp_write32(gfx_bundles::globals::CUE_HOOK, 0);
        // Track types 1-8 to the binding's case bodies.
        const uint32_t arms[8] = {0x64AC8, 0x64AD0, 0x64AD8, 0x64AE0, 0x64AE8, 0x64AE8, 0x64AE8, 0x64AE8};
        for (uint32_t i = 0; i < 8; ++i) psp_write32(DP_TRACK_JUMPS + 4 * i, arms[i]);
        // Five tracks of four keys over 60 frames: pivot, scale, rotation,
        // position, opacity.
        put16(kTracks, {1, 4, 0, 0, 0, 20, 2, 1, 40, 4, 2, 60, 0, 0});
        put16(kTracks + 0x40, {2, 4, 0, 100, 100, 20, 120, 90, 40, 80, 110, 60, 100, 100});
        put16(kTracks + 0x80, {3, 4, 0, 0, 20, 30, 40, -30, 60, 0});
        put16(kTracks + 0xC0, {4, 4, 0, 0, 0, 20, 40, 10, 40, 20, 30, 60, 0, 0});
        put16(kTracks + 0x100, {5, 4, 0, 100, 20, 60, 40, 90, 60, 100});
        // Element records: an image 24 x 16 and a colour rectangle, both
        // over frames 0..59 with the five tracks; one colour record.
        const std::initializer_list<int16_t> tracks = {5, 0, 0x20, 0x40, 0x60, 0x80};
        put16(kElements, {1, 24, 16, 0, 0, -1, 0, 0, 0, 100, 0, 60});
        // The track list follows the record's twelve halfwords, hence byte offset 24.
        put16(kElements + 24, tracks);
        put16(kElements + 0x40, {4, 0, 0, 0, 0x100, -1, 0, 0, 0, 100, 0, 60});
        put16(kElements + 0x40 + 24, tracks);
        put16(kElements + 0x200, {12, 8, 0x20, 0x40, 0x60});
        // Animations: 0 two images, 1 two rectangles, 2 three rectangles.
        const uint32_t offsets = kEntry + 0x100, names = kEntry + 0x400;
        // The accessors read these words by byte offset: 12 the list offsets, 16 the elements, 20
        // the tracks, 24 the animation entries and 32 the colour base. The order here must match
        // theirs.
        const uint32_t words[9] = {0, 3, 0, offsets, kElements, kTracks, names, kEntry + 0x300, kElements};
        for (uint32_t i = 0; i < 9; ++i) psp_write32(kEntry + 4 * i, words[i]);
        put16(kPartLists, {0, 0, -1});
        put16(kPartLists + 0x100, {0x20, 0x20, -1});
        put16(kPartLists + 0x200, {0x20, 0x20, 0x20, -1});
        // Byte offsets of the three lists, which stand 0x100 apart from kPartLists on.
        for (uint32_t i = 0; i < 3; ++i) psp_write32(offsets + 4 * i, 0x100 * i);
        for (uint32_t b = 0; b < kBundleCount; ++b) {
            const uint32_t bundle = kBundles + kBundleStride * b;
            psp_write32(bundle + gfx_bundles::graphics_bundle::INDEX, kPartLists);
            psp_write32(bundle + gfx_bundles::graphics_bundle::DESC, kEntry);
        }
        // 384 objects over the 40 bundles: 320 of two images (the 640
        // Sprites), 32 of two rectangles, 32 of three.
        for (uint32_t i = 0; i < DO_COUNT; ++i) {
            // Objects are dealt out in turn: 384 over 40 bundles puts ten in each of the first 24
            // and nine in each of the other 16.
            const uint32_t bundle = kBundles + kBundleStride * (i % kBundleCount);
            const uint32_t anim = i < 320 ? 0 : i < 352 ? 1 : 2;
            const uint32_t o = call(0x67FD8, {bundle, 0, anim, i % 4});
            if (o == 0) return false;
            // A grid of 24 columns and 16 rows, with origins up to (460, 255), inside the 480 x
            // 272 screen. Object 25 lands at (20, 17).
            put16(o + DO_PLACE, {(int16_t)(i % 24 * 20), (int16_t)(i / 24 * 17)});
            call(0x6677C, {bundle, o});
            psp_write16(o + DO_FLAGS, DOF_SHOWN | DOF_PLAYING | DOF_LOOP);
            // Start positions are spread over the 60 frames, so the objects do not all cross the
            // same keys at once. Object 61 starts at 32, which is frame 1.
            psp_write32(o + DO_POS, 32 * (i % 60));
        }
        return true;
    }();
    return ready;
}

// ---- the display list the Sprite pool draws into ---------------------------------------------

constexpr uint32_t kImmediate = 0x08B00000, kFrameList = 0x08B40000, kListBytes = 0x40000;

void answer_zero() { psp_cpu.gpr[PSP_V0] = 0; }
void answer_one() { psp_cpu.gpr[PSP_V0] = 1; }

bool list_ready() {
    static const bool ready = [] {
        // The objects and registered functions must exist before the library is set up on top of
        // them.
        if (!frame_ready()) return false;
        psp_ge_init();
        psp_ge_register();
        psp_hle_register(0x092968F4, "bench", "suspend", answer_zero);
        psp_hle_register(0x5F10D406, "bench", "resume", answer_zero);
        psp_hle_register(0x55C20A00, "bench", "flag", answer_one);
        psp_hle_register(0x0E20F177, "bench", "mode", answer_zero);
        psp_hle_register(0x289D82FE, "bench", "framebuf", answer_zero);
        psp_write32(0x000F2C34, 0x0F000000);
        psp_write32(0x000F2C38, 0x0C000000);
        // The library reaches these code addresses through tables in guest memory, so the entries
        // are planted before its first call. Some cases share a target, such as entries 0 and 4 of
        // the sync table.
        const uint32_t close[5] = {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0};
        const uint32_t sync[5] = {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C18};
        for (uint32_t i = 0; i < 5; ++i) psp_write32(GFX_CLOSE_TABLE + 4 * i, close[i]);
        for (uint32_t i = 0; i < 5; ++i) psp_write32(GFX_SYNC_TABLE + 4 * i, sync[i]);
        const uint32_t states[22] = {0x000D7424, 0x000D7440, 0x000D744C, 0x000D74E4, 0x000D74F0, 0x000D74FC,
                                     0x000D7508, 0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544,
                                     0x000D7550, 0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C,
                                     0x000D7598, 0x000D75A4, 0x000D75B0, 0x000D75BC};
        for (uint32_t i = 0; i < 22; ++i) psp_write32(GFX_STATE_TABLE + 4 * i, states[i]);
        psp_write8(files_cache::globals::SPRITE_POOL + 0x1E008, 1); // the pool's frame steps run
        if (call(0x000D4A98, {}) != 0) return false;
        // Opens a set-up list at kImmediate; the calls after it fill the list, and 0xD58C4 closes
        // it. The timed frames use the separate buffer at kFrameList.
        if (call(0x000D4BD4, {0, kImmediate, 0x10000}) != 0) return false;
        call(0x000D5390, {1, 0, 512});
        call(0x000D5CE4, {480, 272, 0x44000, 512});
        call(0x000D5E60, {0x88000, 512});
        call(0x000D58C4, {});
        call(0x000D5BEC, {0, 0});
        return true;
    }();
    return ready;
}

// Every bundle is stepped before the first one is drawn, so the frame is two passes over the
// bundles and not a step and draw for each.
void one_frame() {
    for (uint32_t b = 0; b < kBundleCount; ++b) call(0x65C08, {kBundles + kBundleStride * b});
    for (uint32_t b = 0; b < kBundleCount; ++b) call(0x662FC, {kBundles + kBundleStride * b});
}

// Adds up the in-use bytes, which gives the number of live elements as long as each byte is 0 or
// 1.
uint32_t elements_live() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < CE_COUNT; ++i) n += psp_read8(CE_POOL + CE_BYTES * i + CE_IN_USE);
    return n;
}

void BM_DisplayFrame(benchmark::State& state) {
    if (!frame_ready()) return state.SkipWithError("guest memory unavailable");
    one_frame(); // the children and their Sprites are made in the first frame
    // With fewer live elements the timing would cover less than the full load, so the run is
    // refused.
    if (elements_live() != CE_COUNT) return state.SkipWithError("the frame did not fill the element pool");
    for (auto _ : state) one_frame();
    state.SetLabel("of a 16.683 ms frame");
}
BENCHMARK(BM_DisplayFrame)->Unit(benchmark::kMillisecond);

void BM_DisplayFrameAndSpritePool(benchmark::State& state) {
    if (!list_ready()) return state.SkipWithError("the display-list library did not start");
    one_frame();
    if (elements_live() != CE_COUNT) return state.SkipWithError("the frame did not fill the element pool");
    uint32_t bytes = 0;
    for (auto _ : state) {
        // Each iteration reopens the list at the start of the same buffer, so its size does not
        // grow from frame to frame. Opening and closing it are part of the measured time.
        call(0x000D4BD4, {4, kFrameList, kListBytes});
        one_frame();
        call(0x0000E9B0, {files_cache::globals::SPRITE_POOL});
        bytes = call(0x000D58C4, {});
    }
    // Checks the size returned by the last close only. The signed test also catches a negative
    // result.
    if ((int32_t)bytes <= 0 || bytes >= kListBytes) return state.SkipWithError("the frame list overflowed");
    state.counters["list_bytes"] = bytes;
    state.SetLabel("of a 16.683 ms frame");
}
BENCHMARK(BM_DisplayFrameAndSpritePool)->Unit(benchmark::kMillisecond);

} // namespace
