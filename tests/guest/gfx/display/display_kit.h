// Display objects for the display tests: a graphics bundle over a package
// the test builds in guest memory (animations with their part lists,
// element records, track data, colour records), the bundle's package
// accessors (the bundle's own, recorded), the real lists, matrix
// helpers, Sprite pool and Sprite setters, a file cache holding the
// textures a test names, and recording fakes for memset/memcpy, the heap,
// the sound hook and the callbacks.
#pragma once

// Element and package records are written with designated initializers
// that name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "guest/gfx/display/display.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/system/exports.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace display_kit {

constexpr uint32_t kBundle = 0x08700000;
constexpr uint32_t kEntry = 0x08710000;   // package entry and its tables
constexpr uint32_t kPartLists = 0x08711000;
constexpr uint32_t kElements = 0x08720000;
constexpr uint32_t kTrackData = 0x08730000;
constexpr uint32_t kColours = 0x08738000;
constexpr uint32_t kArgs = 0x08740000;     // argument records a test plants
constexpr uint32_t kRecord = 0x08741000;   // a draw record
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;
constexpr uint32_t kHookFn = 0x0009C000, kCallbackFn = 0x0009C100;
constexpr uint32_t kCreateFn = 0x0009C200, kDrawFn = 0x0009C300;

inline uint32_t object(uint32_t i) { return DO_POOL + DO_BYTES * i; }
inline uint32_t element(uint32_t i) { return CE_POOL + CE_BYTES * i; }

// ---- the package ---------------------------------------------------------------------------

struct Element {
    int16_t kind = 1, w = 0, h = 0, label = 0, value = 0, texture = -1, offset = 0;
    int16_t time_scale = 100, first = 0, end = 1;
    std::vector<uint16_t> tracks; // halfword offsets into the track data
};
struct Animation {
    std::string name;
    int16_t w = 0, h = 0;
    std::vector<int16_t> parts; // element offsets in halfwords
};
struct Package {
    std::vector<Animation> anims;
};

// An element record at halfword offset `off` of the element base.
inline void plant_element(uint32_t off, const Element& e) {
    std::vector<uint16_t> v = {(uint16_t)e.kind, (uint16_t)e.w, (uint16_t)e.h, (uint16_t)e.label,
                               (uint16_t)e.value, (uint16_t)e.texture, (uint16_t)e.offset, 0, 0,
                               (uint16_t)e.time_scale, (uint16_t)e.first, (uint16_t)e.end,
                               (uint16_t)e.tracks.size()};
    v.insert(v.end(), e.tracks.begin(), e.tracks.end());
    kit::plant(kElements + 2 * off, v.data(), 2 * v.size());
}

// The entry's tables and the bundle's package word; the bundle's part-list
// base is kPartLists, animation i's list at +0x100 * i.
inline void plant_package(const Package& p) {
    const uint32_t offsets = kEntry + 0x100, names = kEntry + 0x400, sizes = kEntry + 0x300;
    kit::plant32(kEntry, {0, (uint32_t)p.anims.size(), 0, offsets, kElements, kTrackData, names, sizes, kColours});
    for (uint32_t i = 0; i < p.anims.size(); ++i) {
        const Animation& a = p.anims[i];
        kit::plant32(offsets + 4 * i, {0x100 * i});
        std::vector<int16_t> list = a.parts;
        list.push_back(-1);
        kit::plant(kPartLists + 0x100 * i, list.data(), 2 * list.size());
        kit::fill(names + 24 * i, 24, 0);
        kit::plant_str(names + 24 * i, a.name);
        kit::plant16(sizes + 4 * i, {(uint16_t)a.w, (uint16_t)a.h});
    }
    psp_write32(kBundle + gfx_bundles::graphics_bundle::INDEX, kPartLists);
    psp_write32(kBundle + gfx_bundles::graphics_bundle::DESC, kEntry);
}

// Track data: a track of `type` with keys of (time, x, y) or (time, v) at
// halfword offset `off`.
inline void plant_track(uint32_t off, int16_t type, const std::vector<std::vector<int16_t>>& keys) {
    std::vector<int16_t> v = {type, (int16_t)keys.size()};
    for (const auto& k : keys) v.insert(v.end(), k.begin(), k.end());
    kit::plant(kTrackData + 2 * off, v.data(), 2 * v.size());
}

// ---- the package accessors: the bundle's own, run over the planted package ----------------

inline int32_t s16(uint32_t a) { return (int16_t)psp_read16(a); }
inline uint32_t arg(int i) { return psp_cpu.gpr[kit::kArgRegs[(size_t)i]]; }
inline void v0(uint32_t v) { psp_cpu.gpr[PSP_V0] = v; }

// The accessors read only the bundle and descriptor the caller hands them
// (and the name search compares with the run-time library's strcmp), so the
// real ones run, each call recorded like a fake's. The reader's destructor
// level is real too: with flags 0 it frees nothing.
inline void fake_accessors() {
    for (uint32_t a : {gfx_bundles::PACKAGE_ELEMENT_BASE, gfx_bundles::PACKAGE_ATTRIBUTE_BASE, gfx_bundles::SLOT_HASH,
                       gfx_bundles::PACKAGE_ANIMATION_ENTRY, gfx_bundles::PACKAGE_ELEMENT_LIST,
                       gfx_bundles::PACKAGE_COLOUR_RECORD, gfx_bundles::ANIMATION_ELEMENT_COUNT,
                       gfx_bundles::PACKAGE_ANIMATION_LENGTH, gfx_bundles::ANIMATION_ELEMENT_ACTIVE,
                       gfx_bundles::ANIMATION_ELEMENT_OFFSET, gfx_bundles::ANIMATION_ELEMENT_FRAMES,
                       gfx_bundles::PACKAGE_ANIMATION_WIDTH, gfx_bundles::PACKAGE_ANIMATION_HEIGHT,
                       gfx_bundles::ANIMATION_FIND_ELEMENT, gfx_bundles::PACKAGE_FIND_ANIMATION,
                       gfx_bundles::TRANSFORM_RESET, gfx_bundles::PACKAGE_READER_DESTROY}) {
        const psp_fn real = kit::real_fn(guest_gfx_bundles_table(), a);
        kit::fake(a, 0, [real] { real(); });
    }
}

// ---- the file cache: textures by name hash (data, width, height) ----------------------------

struct Texture {
    uint32_t data, w, h;
};
// The real cache's entries, sorted by hash, as the cache's search reads them.
inline void plant_textures(const std::map<uint32_t, Texture>& t) {
    uint32_t i = 0;
    for (const auto& [hash, tex] : t)
        kit::plant32(files_cache::globals::FILE_CACHE + 24 * i++, {hash, tex.data, 0, tex.w, tex.h, 0});
    kit::plant32(files_cache::globals::FILE_CACHE + 0x8100, {i});
}

inline void fake_firmware() {
    kit::fake_nid(kMemcpyNid, 0, [] {
        const uint32_t d = arg(0), s = arg(1), n = arg(2);
        std::vector<uint8_t> b = kit::bytes(s, n);
        if (n) kit::plant(d, b.data(), n);
        v0(d);
    });
    kit::fake_nid(kMemsetNid, 0, [] {
        if (arg(2)) kit::fill(arg(0), arg(2), (uint8_t)arg(1));
        v0(arg(0));
    });
}

// ---- the fixture ------------------------------------------------------------------------------

struct Calls {
    std::vector<std::string> log; // hook, callback and handler calls in order
};
inline Calls& calls() {
    static Calls c;
    return c;
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        kit::fakes().clear();
        kit::call_log().clear();
        ASSERT_NO_FATAL_FAILURE(install());
    }
    // Everything but the fresh memory: the tables, fakes and module words.
    static void install() {
        calls() = Calls{};
        for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_gfx_displaylist_table(),
                             guest_files_cache_table(), guest_gfx_texture_table(), guest_gfx_display_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0) << t.directory;
        fake_firmware();
        fake_accessors();
        kit::fake(files_cache::RELEASE);
        kit::fake(sys::HEAP_DELETE);
        kit::plant32(gfx_bundles::globals::STEP_AMOUNT, {32});
        kit::plant32(DP_OPACITY_SWITCH, {1});
    }
    // Each call with the callee-saved registers marked (s0-s7 and f20-f31,
    // values whose halves differ): they must all come back.
    static uint32_t call(uint32_t fn, std::initializer_list<uint32_t> args = {}) {
        for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + 0x10001u * (uint32_t)r;
        for (int f = 20; f < 32; ++f) psp_cpu.fpr[f] = 1000.5f + (float)f;
        const kit::Preserved before = kit::preserved();
        const uint32_t v0 = kit::call(fn, args);
        EXPECT_TRUE(kit::preserved() == before) << std::hex << fn;
        return v0;
    }

    // A new object of animation n on the bundle at `layer`, its flags set.
    static uint32_t make(uint32_t n, uint32_t layer = 0, uint32_t flags = 0x4003) {
        const uint32_t o = call(0x67FD8, {kBundle, 0, n, layer});
        if (o != 0) psp_write16(o + DO_FLAGS, flags);
        return o;
    }
    static std::vector<uint32_t> display_list() {
        std::vector<uint32_t> v;
        for (uint32_t o = psp_read32(kBundle + gfx_bundles::graphics_bundle::LIST); o != 0 && v.size() < 400;
             o = psp_read32(o + DO_LINK))
            v.push_back(o);
        return v;
    }
    static std::vector<uint32_t> children(uint32_t o) {
        std::vector<uint32_t> v;
        for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0 && v.size() < 900; e = psp_read32(e + CE_LINK))
            v.push_back(e);
        return v;
    }
    static float f32(uint32_t a) { return psp_read_f32(a); }
    static uint32_t u32(uint32_t a) { return psp_read32(a); }
    static uint32_t u16(uint32_t a) { return psp_read16(a); }
    static uint32_t u8(uint32_t a) { return psp_read8(a); }
};

// A recording guest function at `at` that logs "name(a0,a1)" and returns v.
inline void fake_logged(uint32_t at, const std::string& name, uint32_t v = 0) {
    kit::fake(at, 0, [name, v] {
        calls().log.push_back(name + "(" + std::to_string(arg(0)) + "," + std::to_string(arg(1)) + ")");
        v0(v);
    });
}

} // namespace display_kit
