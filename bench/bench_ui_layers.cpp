// A menu screen on the interface layer manager at the size of the game's
// largest: 260 layers and 800 elements, objects made by name from packages
// of 300 parts (a quarter of them attached to the object before), built,
// then updated and drawn once per iteration, against a frame of 16.68 ms.
// The heap, the bundles and the display lists are small host stand-ins, so
// the figures are the manager's own work and the calls it makes.
#include "guest/register.h"
#include "guest/ui/layers/layers.h"
#include "runtime/memory.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kMgr = 0x08800000;
constexpr uint32_t kPackage = 0x08A00000, kParts = kPackage + 0x100, kPartSize = 32;
constexpr uint32_t kNames = 0x08B00000;
constexpr uint32_t kEntry = 0x08B80000;
constexpr uint32_t kPool = 0x09800000;
constexpr uint32_t kHeap = 0x09000000, kHeapEnd = 0x09800000;
constexpr uint32_t kLayers = 260, kElements = 800, kPartCount = 300;

uint32_t g_heap = kHeap;
std::vector<uint32_t> g_free_dos;

void ret(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}
uint32_t arg(int r) { return psp_cpu.gpr[r]; }

void fake_alloc() {
    const uint32_t size = (arg(PSP_A1) + 15) & ~15u;
    if (g_heap + size > kHeapEnd) { ret(0); return; }
    const uint32_t at = g_heap;
    g_heap += size;
    ret(at);
}
void fake_nothing() { ret(0); }
void fake_hash() {
    uint32_t h = 0;
    for (uint32_t a = arg(PSP_A0);; ++a) {
        uint32_t b = psp_read8(a);
        if (b == 0 || b == ' ') break;
        if (b >= 'a' && b <= 'z') b -= 32;
        h = h * 31 + (uint32_t)(int32_t)(int8_t)b;
    }
    ret(h);
}
void fake_package() { ret(kPackage); }
void fake_make() {
    if (g_free_dos.empty()) { ret(0); return; }
    const uint32_t d = g_free_dos.back();
    g_free_dos.pop_back();
    psp_write32(d + gfx_display::display_object::ANIM_REC, kParts + kPartSize * arg(PSP_A2));
    psp_write16(d + gfx_display::display_object::FLAGS, 0x4000);
    ret(d);
}
void fake_remove() {
    g_free_dos.push_back(arg(PSP_A1));
    ret(0);
}
void fake_find_entry() { ret(kEntry); }

bool ready() {
    static const bool ok = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_ui_layers_table()})
            if (psp_register_table(t.rows, t.count) != 0) return false;
        for (uint32_t a : {sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, gfx_bundles::CONSTRUCT,
                           gfx_bundles::DESTROY,
                           gfx_bundles::RELEASE, gfx_bundles::UPDATE, gfx_bundles::DRAW, gfx_display::UPDATE_OBJECT})
            psp_register(a, fake_nothing);
        psp_register(sys::HEAP_ALLOC, fake_alloc);
        psp_register(sys::NAME_HASH, fake_hash);
        psp_register(gfx_bundles::PACKAGE, fake_package);
        psp_register(gfx_display::CREATE_OBJECT, fake_make);
        psp_register(gfx_display::UNLINK_OBJECT, fake_remove);
        psp_register(gfx_display::FIND_CHILD_BY_LABEL, fake_find_entry);
        psp_write32(kPackage + 4, kPartCount);
        for (uint32_t i = 0; i < kPartCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "PART%03u", i);
            psp_mem_write_block(kParts + kPartSize * i, name, std::strlen(name) + 1);
            psp_mem_write_block(kNames + kPartSize * i, name, std::strlen(name) + 1);
        }
        for (uint32_t off = 0; off < 336; off += 4) psp_write32(kEntry + off, 0);
        return true;
    }();
    return ok;
}

uint32_t call(uint32_t address, std::initializer_list<uint32_t> args) {
    static constexpr int regs[6] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1};
    int i = 0;
    for (uint32_t a : args) psp_cpu.gpr[regs[i++]] = a;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(address);
    return psp_cpu.gpr[PSP_V0];
}

// The screen: tables, every layer marked loaded, 800 objects (every fourth
// attached under the one before) each bound to its element.
void build() {
    g_heap = kHeap;
    g_free_dos.clear();
    for (uint32_t k = 0; k < 384 * 4; ++k) g_free_dos.push_back(kPool + 512 * k);
    call(0x3A8E4, {kMgr});
    call(0x3AD84, {kMgr, kLayers, kElements});
    for (uint32_t i = 0; i < kLayers; ++i) psp_write32(psp_read32(kMgr + MGR_LAYERS + 4 * i), 0x1234);
    for (uint32_t j = 0; j < kElements; ++j) {
        const uint32_t part = (j * 37) % kPartCount;
        if (j % 4 == 3) call(0x3B7A0, {kMgr, 3, kNames + kPartSize * part, j});
        else call(0x3B708, {kMgr, j % kLayers, kNames + kPartSize * part, j, 0});
        call(0x3BB14, {kMgr, j, 0, 10, 1});
    }
}

void BM_ScreenBuildAndRelease(benchmark::State& state) {
    if (!ready()) { state.SkipWithError("guest memory"); return; }
    for (auto _ : state) {
        build();
        call(0x3AB04, {kMgr, 2});
    }
}
BENCHMARK(BM_ScreenBuildAndRelease)->Unit(benchmark::kMillisecond);

void BM_ScreenUpdateAndDraw(benchmark::State& state) {
    if (!ready()) { state.SkipWithError("guest memory"); return; }
    build();
    for (auto _ : state) {
        call(0x3AF34, {kMgr});
        call(0x3B118, {kMgr});
    }
    // Per cent of one frame at 59.94 Hz.
    state.counters["frame_pct"] = benchmark::Counter(
        (double)state.iterations() / 5994.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    call(0x3AB04, {kMgr, 2});
}
BENCHMARK(BM_ScreenUpdateAndDraw)->Unit(benchmark::kMicrosecond);

} // namespace
