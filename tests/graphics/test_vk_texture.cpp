// The texture key, the two content hashes, the hash cache, the decode
// helpers, and the Vulkan texture cache on the software Vulkan device:
// probing, reuse in place, eviction, refusals and pack replacements.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/tex_pack.h"
#include "graphics/texture_fetch.h"
#include "graphics/vk_internal.h"
#include "runtime/memory.h"

#include "guest_kit.h"
#include "temp_dir.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TEX = 0x08100000;
constexpr uint32_t FB = 0x04000000;
constexpr uint32_t RAM_END = PSP_RAM_BASE + PSP_RAM_SIZE;
constexpr uint64_t FNV_BASIS = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

uint8_t g_clut[PSP_TEX_CLUT_BYTES];

GeDrawState tex_state(uint32_t addr, uint32_t w, uint32_t h, uint32_t fmt = 3, uint32_t bufw = 0) {
    GeDrawState s = psp_ge_default_draw_state(g_clut);
    s.tex_enable = 1;
    s.tex_addr = addr;
    s.tex_w = w;
    s.tex_h = h;
    s.tex_bufw = bufw ? bufw : w;
    s.tex_format = fmt;
    return s;
}

// Bytes whose value depends on position and seed, planted in guest memory.
void plant_pattern(uint32_t addr, uint32_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = (uint8_t)((i * 7 + 1 + seed * 131) ^ (i >> 8));
    kit::plant(addr, b.data(), n);
}

uint64_t fnv_words(uint64_t h, uint32_t addr, uint32_t n) {
    for (uint32_t off = 0; off + 4 <= n; off += 4) h = (h ^ psp_read32(addr + off)) * FNV_PRIME;
    return h;
}

class TexHash : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        std::memset(g_clut, 0, sizeof g_clut);
    }
};

// ---- key and hashes ----------------------------------------------------------

TEST(TexKey, MatchesHandComputedValues) {
    struct Case {
        uint64_t H, C;
        uint32_t fmt, w, h;
        uint64_t key;
    };
    static const Case cases[] = {
        {0, 0, 0, 0, 0, 0x9E3779B97F4A7C15ull}, // only the golden constant
        {1, 0, 0, 0, 0, 0x9E3779B97F4A7C54ull},
        {0, 0, 1, 0, 0, 0x9E3778B97F4A7DA6ull},
        {0, 0, 0, 1, 0, 0xB9E392F67F4A7C15ull},
        {0, 0, 0, 0, 1, 0x5C85D784589E975Aull},
        {0x123456789ABCDEF0ull, 0xFEDCBA9876543210ull, 5, 64, 32, 0x7712200AABA41E8Eull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture_key(c.H, c.C, c.fmt, c.w, c.h), c.key) << std::hex << c.H << " " << c.fmt;
}

TEST(TexKey, WideHashVectors) {
    // Computed by a separate implementation of the hash.
    struct Case {
        uint64_t n;
        uint64_t hash;
    };
    static const Case cases[] = {
        {0, 0x1015368629CD5FB0ull}, {1, 0xFE573D019CF2EF84ull},  {3, 0x73D35DA8FF3B0CE0ull},
        {32, 0x2A00CD1F0851597Cull}, {45, 0x0561B22E8A08B317ull}, {64, 0x98FF600D9279C4D0ull},
    };
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = (uint8_t)(i * 7 + 1);
    for (const Case& c : cases) EXPECT_EQ(tex_wide_hash(bytes, c.n), c.hash) << "n=" << c.n;
}

TEST_F(TexHash, ClutHashOnlyForPaletteFormatsWithATable) {
    uint64_t ref = FNV_BASIS;
    for (uint32_t i = 0; i < PSP_TEX_CLUT_BYTES; ++i) {
        g_clut[i] = (uint8_t)(i * 13 + 5);
        ref = (ref ^ g_clut[i]) * FNV_PRIME;
    }
    for (uint32_t fmt = 0; fmt <= 11; ++fmt) {
        GeDrawState s = tex_state(TEX, 8, 8, fmt);
        EXPECT_EQ(tex_clut_hash(s), fmt >= 4 && fmt <= 7 ? ref : 0u) << "format " << fmt;
    }
    GeDrawState none = tex_state(TEX, 8, 8, 5);
    none.clut = nullptr;
    EXPECT_EQ(tex_clut_hash(none), 0u);
    std::memset(g_clut, 0, sizeof g_clut);
    EXPECT_EQ(tex_clut_hash(tex_state(TEX, 8, 8, 7)), 0x51D88627DF287325ull); // 1024 zero bytes
}

TEST_F(TexHash, ByteSizeOfEveryLayout) {
    struct Case {
        uint32_t fmt, bufw, h, swz;
        uint64_t size;
    };
    static const Case cases[] = {
        {3, 64, 32, 0, 64 * 4 * 32},
        {0, 16, 5, 0, 16 * 2 * 5},
        {4, 16, 8, 0, 8 * 8},
        {4, 1, 8, 0, 0},        // half a byte per row rounds down to nothing
        {4, 16, 4, 1, 16 * 8},  // 64-bit rows stored as 16-byte block rows, 8 rows high
        {5, 32, 9, 1, 32 * 16}, // height rounded up to 16
        {3, 32, 8, 1, 128 * 8},
        {8, 2, 2, 0, 8},        // one DXT1 block at least
        {8, 16, 8, 1, 4 * 2 * 8},
        {9, 16, 8, 0, 4 * 2 * 16},
        {10, 7, 7, 0, 1 * 1 * 16},
        {11, 16, 16, 0, 0},
    };
    for (const Case& c : cases) {
        GeDrawState s = tex_state(TEX, c.bufw, c.h, c.fmt, c.bufw);
        s.swizzled = c.swz;
        EXPECT_EQ(tex_byte_size(s), c.size) << "fmt " << c.fmt << " bw " << c.bufw << " h " << c.h << " swz " << c.swz;
    }
}

TEST_F(TexHash, UncachedHashOfReachableAndUnreachableMemory) {
    // Whole range mapped: the wide hash of exactly the texture's bytes.
    plant_pattern(TEX, 64 * 4 * 16, 1);
    GeDrawState s = tex_state(TEX, 64, 16, 3);
    const uint8_t* p = static_cast<const uint8_t*>(psp_mem_ptr(TEX, 64 * 4 * 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(hash_texture_data_uncached(s), tex_wide_hash(p, 64 * 4 * 16));

    // The last two rows leave RAM: row hashes for the reachable rows, words
    // through the accessors for the others.
    const uint32_t row = 32 * 2;
    const uint32_t at = RAM_END - 2 * row;
    plant_pattern(at, 2 * row, 2);
    GeDrawState edge = tex_state(at, 32, 4, 1);
    uint64_t ref = FNV_BASIS;
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t a = at + y * row;
        if (const void* rp = psp_mem_ptr(a, row))
            ref = (row ^ ref ^ tex_wide_hash(static_cast<const uint8_t*>(rp), row) ^ row) * FNV_PRIME;
        else
            ref = fnv_words(ref, a, row);
    }
    EXPECT_EQ(hash_texture_data_uncached(edge), ref);

    // DXT data leaving RAM: every word of the whole size, one by one.
    const uint32_t dxt_at = RAM_END - 16;
    plant_pattern(dxt_at, 16, 3);
    GeDrawState dxt = tex_state(dxt_at, 8, 8, 8);
    EXPECT_EQ(hash_texture_data_uncached(dxt), fnv_words(FNV_BASIS, dxt_at, 32));

    EXPECT_EQ(hash_texture_data_uncached(tex_state(TEX, 8, 8, 11)), 0u);
}

// A write straight into host memory bypasses the stamps, so only a cached
// hash stays at the old value.
void write_unseen(uint32_t addr, uint8_t value) { *static_cast<uint8_t*>(psp_mem_ptr(addr, 1)) ^= value; }

struct CacheModeCase {
    const char* label;
    const char* name;
    const char* value;
    bool keeps_old_hash;
};

void PrintTo(const CacheModeCase& c, std::ostream* os) { *os << c.label; }

class TexHashCache : public TexHash, public ::testing::WithParamInterface<CacheModeCase> {};

TEST_P(TexHashCache, UnseenWriteShowsWhetherTheEntryIsUsed) {
    const CacheModeCase& c = GetParam();
    if (c.name) setenv(c.name, c.value, 1);
    plant_pattern(TEX, 32 * 4 * 32, 4);
    GeDrawState s = tex_state(TEX, 32, 32, 3);
    const uint64_t first = hash_texture_data(s);
    EXPECT_EQ(first, hash_texture_data_uncached(s));
    write_unseen(TEX + 100, 0x5A);
    const uint64_t fresh = hash_texture_data_uncached(s);
    ASSERT_NE(fresh, first);
    EXPECT_EQ(hash_texture_data(s), c.keeps_old_hash ? first : fresh);
}

INSTANTIATE_TEST_SUITE_P(Modes, TexHashCache,
                         ::testing::Values(CacheModeCase{"Default", nullptr, nullptr, true},
                                           CacheModeCase{"Off", "QUORVANTIL_TEX_HASH_CACHE", "0", false},
                                           CacheModeCase{"On", "QUORVANTIL_TEX_HASH_CACHE", "1", true},
                                           // check mode answers with the fresh hash
                                           CacheModeCase{"Check", "QUORVANTIL_TEX_HASH_CHECK", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TexHash, CacheEntryFollowsTheStampAndIgnoresTheWidth) {
    plant_pattern(TEX, 64 * 4 * 8, 5);
    GeDrawState wide = tex_state(TEX, 64, 8, 3, 64);
    GeDrawState narrow = tex_state(TEX, 16, 8, 3, 64);
    const uint64_t h0 = hash_texture_data(wide);
    write_unseen(TEX + 8, 0x11);
    // Same range, other width: the same entry.
    EXPECT_EQ(hash_texture_data(narrow), h0);
    // A guest write inside the range changes the stamp.
    psp_write32(TEX + 64 * 4 * 7, 0xDEADBEEF);
    const uint64_t h1 = hash_texture_data(wide);
    EXPECT_EQ(h1, hash_texture_data_uncached(wide));
    EXPECT_NE(h1, h0);
    // A range leaving memory cannot be tracked: it is hashed every time.
    GeDrawState edge = tex_state(RAM_END - 64, 16, 8, 3);
    plant_pattern(RAM_END - 64, 64, 6);
    const uint64_t e0 = hash_texture_data(edge);
    write_unseen(RAM_END - 60, 0x33);
    EXPECT_NE(hash_texture_data(edge), e0);
}

// ---- decode --------------------------------------------------------------------

// Decode helper threads running in this process, by their name.
int helper_threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char comm[64] = {};
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
            if (FILE* f = std::fopen(path.c_str(), "r")) {
                n += std::fgets(comm, sizeof comm, f) && std::strcmp(comm, "texdec\n") == 0;
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return n;
}

struct DecodeCase {
    const char* label;
    const char* threads; // QUORVANTIL_TEX_THREADS, null = unset
    int w, h;
    int new_threads;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class TexDecode : public TexHash, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(TexDecode, SameTexelsAsTheFetchOnEveryThreadCount) {
    const DecodeCase& c = GetParam();
    if (c.threads) setenv("QUORVANTIL_TEX_THREADS", c.threads, 1);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t col = 0xFF000000u | (i * 0x010305u);
        std::memcpy(g_clut + 4 * i, &col, 4);
    }
    // A swizzled 8-bit palette texture whose buffer is wider than the image.
    const uint32_t bufw = 512;
    plant_pattern(TEX, bufw * ((uint32_t)c.h + 8), 7);
    GeDrawState s = tex_state(TEX, (uint32_t)c.w, (uint32_t)c.h, 5, bufw);
    s.swizzled = 1;
    s.clut_format = 3;
    std::vector<uint32_t> out((size_t)c.w * c.h, 0x12345678u);
    for (int round = 0; round < 2; ++round) { // the helpers take a second job too
        tex_decode(s, out.data(), c.w, c.h);
        int bad = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) bad += out[(size_t)y * c.w + x] != psp_tex_fetch(s, x, y);
        EXPECT_EQ(bad, 0) << "round " << round;
        s.clut_start = 1; // other colours, same indices
    }
    EXPECT_EQ(helper_threads(), c.new_threads);
}

INSTANTIATE_TEST_SUITE_P(Threads, TexDecode,
                         ::testing::Values(DecodeCase{"NoHelpers", "0", 256, 256, 0},
                                           DecodeCase{"UnsetPartialChunk", nullptr, 300, 129, 3},
                                           DecodeCase{"Empty", "", 256, 128, 3},
                                           DecodeCase{"Seven", "7", 512, 64, 7},
                                           DecodeCase{"Clamped", "99", 256, 128, 7},
                                           DecodeCase{"TooSmall", "7", 181, 181, 0}, // 32761 texels
                                           DecodeCase{"One", "1", 128, 256, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- the cache on the device -------------------------------------------------------

// Pack entries a test placed over its own static pictures; taken out of the
// table again when the test ends.
std::vector<PackEntry*> g_placed;

class VkTex : public ::testing::Test {
protected:
    void TearDown() override {
        for (PackEntry* e : g_placed) {
            e->occupied.store(0, std::memory_order_release);
            e->data = nullptr;
        }
        g_placed.clear();
    }
    void SetUp() override {
        setenv("QUORVANTIL_TEX_PACK", (pack_dir.path() / "none").c_str(), 1);
        kit::setup();
        std::memset(g_clut, 0, sizeof g_clut);
        ASSERT_EQ(vk_init(480, 272), 0);
        vk_set_target(FB, 512, 3);
    }
    // Draws a small textured sprite through the back-end.
    static void draw(const GeDrawState& s) {
        const GeVertex v[2] = {{0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0}, {4, 4, 4, 4, 0, 0xFFFFFFFF, 4, 4, 0}};
        vk_draw(6, v, 2, &s);
    }
    // Ends the set-up's batch with a real submission, so that the staging
    // window and the upload list start empty.
    static void submit_batch() {
        GeDrawState plain = psp_ge_default_draw_state(g_clut);
        const GeVertex v[2] = {{0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0}, {4, 4, 4, 4, 0, 0xFFFFFFFF, 0, 0, 0}};
        vk_draw(6, v, 2, &plain);
        vk_flush();
        ASSERT_EQ(g_num_tex_uploads, 0);
        ASSERT_EQ(g_tex_staging_off, 0u);
    }
    static const uint8_t* staged(int upload) { return g_tex_staging_ptr + g_tex_uploads[upload].offset; }
    // Whether the newest upload holds exactly the state's decoded texels.
    static bool last_upload_is(const GeDrawState& s) {
        const uint8_t* p = staged(g_num_tex_uploads - 1);
        for (uint32_t y = 0; y < s.tex_h; ++y)
            for (uint32_t x = 0; x < s.tex_w; ++x) {
                uint32_t t;
                std::memcpy(&t, p + 4 * (y * s.tex_w + x), 4);
                if (t != psp_tex_fetch(s, (int)x, (int)y)) return false;
            }
        return true;
    }
    TempDir pack_dir;
};

TEST_F(VkTex, SolidSlotsAreQueuedAtSetUp) {
    struct Want {
        int slot;
        uint32_t rgba;
    };
    static const Want want[] = {{0, 0xFFFFFFFFu}, {1, 0xFFFF00FFu}};
    ASSERT_GE(g_num_tex_uploads, 2);
    for (const Want& w : want) {
        const VkTexSlot& s = g_tex_cache[w.slot];
        EXPECT_TRUE(s.in_use);
        EXPECT_NE(s.ds_nearest, VK_NULL_HANDLE);
        EXPECT_NE(s.ds_linear, VK_NULL_HANDLE);
        int found = 0;
        for (int i = 0; i < g_num_tex_uploads; ++i)
            if (g_tex_uploads[i].slot == w.slot) {
                uint32_t t;
                std::memcpy(&t, staged(i), 4);
                EXPECT_EQ(t, w.rgba);
                EXPECT_EQ(g_tex_uploads[i].width, 1);
                ++found;
            }
        EXPECT_EQ(found, 1) << "slot " << w.slot;
    }
}

// The log is switched on before set-up decides it, with the texture trace.
class VkTexTrace : public VkTex {
protected:
    void SetUp() override {
        setenv("QUORVANTIL_LOG", "1", 1);
        setenv("QUORVANTIL_TEX_TRACE", "1", 1);
        VkTex::SetUp();
    }
};

// Occurrences of text in what was written to stderr.
int count_in(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

char g_line[128];

TEST_F(VkTexTrace, SecondUseInOneBatchTakesTheFastProbe) {
    plant_pattern(TEX, 16 * 16 * 4, 1);
    GeDrawState s = tex_state(TEX, 16, 16);
    const int uploads = g_num_tex_uploads;
    ::testing::internal::CaptureStderr();
    const int slot = resolve_texture(s);
    ASSERT_GE(slot, 2);
    EXPECT_EQ(g_num_tex_uploads, uploads + 1);
    EXPECT_TRUE(last_upload_is(s));
    EXPECT_EQ(g_tex_uploads[g_num_tex_uploads - 1].slot, slot);
    const uint64_t use = g_tex_cache[slot].last_use;
    // The bits 30-31 mirror names the same texture.
    GeDrawState mirror = s;
    mirror.tex_addr |= 0x40000000u;
    EXPECT_EQ(resolve_texture(mirror), slot);
    EXPECT_EQ(g_num_tex_uploads, uploads + 1);
    EXPECT_GT(g_tex_cache[slot].last_use, use);
    EXPECT_EQ(g_tex_cache[slot].batch, g_batch_id);
    // Only the first resolution got past the fast probe to the key.
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::snprintf(g_line, sizeof g_line, "tex: scene=0 addr=%08x fmt=3 16x16 key=%016llx\n", TEX,
                  (unsigned long long)texture_key(hash_texture_data(s), 0, 3, 16, 16));
    EXPECT_EQ(count_in(log, g_line), 1) << log;
    EXPECT_EQ(count_in(log, "tex: "), 1) << log;
}

TEST_F(VkTex, ChangedTexelsInALaterBatchReuseTheSlotInPlace) {
    plant_pattern(TEX, 32 * 32 * 4, 2);
    GeDrawState s = tex_state(TEX, 32, 32);
    const int slot = resolve_texture(s);
    ASSERT_GE(slot, 2);
    const VkImage img = g_tex_cache[slot].img;
    // Unchanged content in the next batch: a hit, no upload.
    vk_flush();
    int uploads = g_num_tex_uploads;
    EXPECT_EQ(resolve_texture(s), slot);
    EXPECT_EQ(g_num_tex_uploads, uploads);
    EXPECT_EQ(g_tex_cache[slot].batch, g_batch_id);

    vk_flush();
    psp_write32(TEX + 4 * 33, 0xFF00FF00u);
    uploads = g_num_tex_uploads;
    EXPECT_EQ(resolve_texture(s), slot);
    EXPECT_EQ(g_tex_cache[slot].img, img);
    EXPECT_EQ(g_num_tex_uploads, uploads + 1);
    EXPECT_TRUE(last_upload_is(s));
    EXPECT_EQ(g_tex_cache[slot].data_hash, hash_texture_data_uncached(s));
}

TEST_F(VkTex, ChangedClutGivesAnotherKeyAndContent) {
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = 0xFF000000u | i;
        std::memcpy(g_clut + 4 * i, &c, 4);
    }
    plant_pattern(TEX, 16 * 16, 3);
    GeDrawState s = tex_state(TEX, 16, 16, 5);
    s.clut_format = 3;
    const int a = resolve_texture(s);
    ASSERT_GE(a, 2);
    const uint64_t c1 = g_tex_cache[a].clut_hash, h1 = g_tex_cache[a].data_hash;
    g_clut[4 * 7 + 1] = 0x77;
    // Same batch: the first slot is drawn from, so the new content takes another.
    const int b = resolve_texture(s);
    ASSERT_GE(b, 2);
    EXPECT_NE(b, a);
    EXPECT_TRUE(last_upload_is(s));
    EXPECT_EQ(g_tex_cache[b].data_hash, h1);
    EXPECT_NE(g_tex_cache[b].clut_hash, c1);
    EXPECT_NE(texture_key(h1, g_tex_cache[b].clut_hash, 5, 16, 16), texture_key(h1, c1, 5, 16, 16));
    // The CLUT set-up is part of the identity too.
    s.clut_shift = 4;
    const int c = resolve_texture(s);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(g_tex_cache[c].clut_cfg, (3u | (4u << 2) | (255u << 8)));
}

TEST_F(VkTex, BadTexturesDrawMagentaWithoutUpload) {
    struct Case {
        uint32_t fmt, w, h, bufw;
    };
    static const Case cases[] = {{11, 16, 16, 16}, {3, 0, 16, 16}, {3, 16, 0, 16}, {3, 16, 16, 0}, {3, 0x80000000u, 16, 16}};
    for (const Case& c : cases) {
        GeDrawState s = tex_state(TEX, c.w, c.h, c.fmt, 1);
        s.tex_bufw = c.bufw;
        const int uploads = g_num_tex_uploads;
        const VkDeviceSize off = g_tex_staging_off;
        const uint64_t bad = psp_render_unsupported_texels();
        g_tex_cache[1].batch = 0;
        EXPECT_EQ(resolve_texture(s), 1) << "fmt " << c.fmt << " " << c.w << "x" << c.h;
        EXPECT_EQ(g_tex_cache[1].batch, g_batch_id);
        EXPECT_EQ(psp_render_unsupported_texels(), bad + 1); // reported once
        EXPECT_EQ(g_num_tex_uploads, uploads);
        EXPECT_EQ(g_tex_staging_off, off);
    }
}

TEST_F(VkTex, TextureLargerThanTheStagingWindowIsRefused) {
    struct Case {
        uint32_t w, h;
        bool fits;
    };
    // The buffer width stays 1 so that the guest data stays small.
    const uint32_t cap_texels = (uint32_t)(g_tex_cap / 4);
    const Case cases[] = {
        {4096, cap_texels / 4096 * 2, false},
        {65536, 65536, false}, // 2^34 bytes: zero in 32 bits
        {4096, cap_texels / 4096, true},
    };
    plant_pattern(TEX, 1 << 16, 4);
    submit_batch();
    for (const Case& c : cases) {
        GeDrawState s = tex_state(TEX, c.w, c.h, 3, 1);
        const int uploads = g_num_tex_uploads;
        const int slot = resolve_texture(s);
        if (c.fits) {
            EXPECT_GE(slot, 2);
            EXPECT_EQ(g_num_tex_uploads, uploads + 1);
        } else {
            EXPECT_EQ(slot, 1) << c.w << "x" << c.h;
            EXPECT_EQ(g_num_tex_uploads, uploads);
        }
    }
}

TEST_F(VkTex, ImageBeyondTheDeviceLimitDrawsWhite) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(g_phys, &props);
    const uint32_t too_wide = props.limits.maxImageDimension2D * 2;
    ASSERT_LE((uint64_t)too_wide * 4, g_tex_cap);
    plant_pattern(TEX, too_wide * 4, 12);
    const GeDrawState s = tex_state(TEX, too_wide, 1, 3, 1);
    const int uploads = g_num_tex_uploads;
    const VkDeviceSize off = g_tex_staging_off;
    EXPECT_EQ(resolve_texture(s), 0);
    EXPECT_EQ(g_num_tex_uploads, uploads);
    EXPECT_EQ(g_tex_staging_off, off);
    for (int i = 2; i < VK_TEX_SLOTS; ++i) EXPECT_FALSE(g_tex_cache[i].in_use) << i;
}

TEST_F(VkTex, FullStagingFlushesFirst) {
    // Two textures fill the window exactly; a third starts a new batch.
    const uint32_t h = (uint32_t)(g_tex_cap / 2 / (2048 * 4)) - 1;
    plant_pattern(TEX, 1 << 16, 5);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint64_t batch = g_batch_id;
        GeDrawState s = tex_state(TEX + 64 * i, 2048, h, 3, 1);
        draw(s);
        const VkTexUpload& up = g_tex_uploads[g_num_tex_uploads - 1];
        EXPECT_EQ(up.width, 2048);
        EXPECT_LE(up.offset + (uint64_t)2048 * h * 4, g_tex_cap);
        if (i == 2) {
            EXPECT_GT(g_batch_id, batch);
            EXPECT_EQ(up.offset, 0u);
        } else {
            EXPECT_EQ(g_batch_id, batch);
        }
    }
}

TEST_F(VkTex, EvictionTakesTheLeastRecentlyUsedSlot) {
    constexpr int GENERAL = VK_TEX_SLOTS - 2;
    plant_pattern(TEX, (GENERAL + 2) * 64, 6);
    auto tex = [](int i) { return tex_state(TEX + 64u * (uint32_t)i, 4, 4); };
    std::vector<int> slot_of(GENERAL + 2);
    for (int i = 0; i < GENERAL; ++i) {
        draw(tex(i)); // the upload list fills up and is flushed on the way
        slot_of[i] = resolve_texture(tex(i));
    }
    for (int i = 2; i < VK_TEX_SLOTS; ++i) ASSERT_TRUE(g_tex_cache[i].in_use) << i;
    vk_flush();

    // Not used in this batch: the oldest goes first.
    EXPECT_EQ(resolve_texture(tex(0)), slot_of[0]); // refreshed
    const int n1 = resolve_texture(tex(GENERAL));
    EXPECT_EQ(n1, slot_of[1]);
    EXPECT_EQ(g_tex_cache[n1].addr, TEX + 64u * GENERAL);

    // Every slot drawn from in this batch: the batch is flushed, then the
    // least recently used of all is taken.
    vk_flush();
    for (int i = 0; i < GENERAL; ++i) {
        const int k = i == 1 ? GENERAL : i;
        EXPECT_EQ(resolve_texture(tex(k)), k == GENERAL ? n1 : slot_of[k]);
    }
    const uint64_t batch = g_batch_id;
    const int uploads = g_num_tex_uploads;
    const int n2 = resolve_texture(tex(GENERAL + 1));
    EXPECT_GT(g_batch_id, batch);
    EXPECT_EQ(n2, slot_of[0]);
    EXPECT_EQ(g_tex_cache[n2].batch, g_batch_id);
    EXPECT_LE(g_num_tex_uploads, uploads + 1);
    EXPECT_TRUE(last_upload_is(tex(GENERAL + 1)));
}

TEST_F(VkTex, DrawnTexelsMatchTheFetch) {
    // A swizzled palette texture and a plain 8888 one, each drawn 1:1 with
    // nearest sampling: the frame holds exactly the fetched texels.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = 0xFF000000u | (i * 0x00030507u);
        std::memcpy(g_clut + 4 * i, &c, 4);
    }
    plant_pattern(TEX, 64 * 32 * 4, 8);
    GeDrawState pal = tex_state(TEX, 32, 16, 5, 64);
    pal.swizzled = 1;
    pal.clut_format = 3;
    GeDrawState rgba = tex_state(TEX + 0x4000, 16, 16, 3, 32);
    struct Placed {
        const GeDrawState* s;
        int x, y;
    };
    const Placed placed[] = {{&pal, 8, 8}, {&rgba, 100, 40}};
    for (const Placed& p : placed) {
        const int w = (int)p.s->tex_w, h = (int)p.s->tex_h;
        const GeVertex v[2] = {{p.x, p.y, (float)p.x, (float)p.y, 0, 0xFFFFFFFF, 0, 0, 0},
                               {p.x + w, p.y + h, (float)(p.x + w), (float)(p.y + h), 0, 0xFFFFFFFF, (float)w, (float)h, 0}};
        vk_draw(6, v, 2, p.s);
    }
    vk_flush();
    for (const Placed& p : placed) {
        int bad = 0;
        for (int y = 0; y < (int)p.s->tex_h; ++y)
            for (int x = 0; x < (int)p.s->tex_w; ++x)
                bad += psp_read32(FB + (uint32_t)((p.y + y) * 512 + p.x + x) * 4) != psp_tex_fetch(*p.s, x, y);
        EXPECT_EQ(bad, 0) << "texture at " << std::hex << p.s->tex_addr;
    }
}

// Places a picture for key in the pack table where the lookup finds it.
PackEntry& put_pack(uint64_t key, uint8_t* data, int w, int h, int32_t fmt, uint64_t size, int32_t mips) {
    PackEntry& e = g_pack[(key >> 40) & (PACK_TABLE - 1)];
    e.key = key;
    e.data = data;
    e.width = w;
    e.height = h;
    e.format = fmt;
    e.from_pack = 1;
    e.size = size;
    e.mips = mips;
    e.occupied.store(1, std::memory_order_release);
    g_placed.push_back(&e);
    return e;
}

TEST_F(VkTexTrace, PackPictureTwiceTheSizeIsDrawnWithScaleTwo) {
    plant_pattern(TEX, 8 * 8 * 4, 7);
    GeDrawState s = tex_state(TEX, 8, 8);
    const uint64_t key = texture_key(hash_texture_data(s), 0, 3, 8, 8);
    static uint8_t pixels[16 * 16 * 4];
    for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = (uint8_t)(i * 3);
    const PackEntry& e = put_pack(key, pixels, 16, 16, PACK_FMT_RGBA8, sizeof pixels, 1);
    if (pack_lookup(key, 8, 8) != &e) GTEST_SKIP() << "pack lookup not available";

    ::testing::internal::CaptureStderr();
    const int slot = resolve_texture(s);
    vk_flush();
    EXPECT_EQ(resolve_texture(s), slot); // a hit in the next batch, not logged again
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::snprintf(g_line, sizeof g_line, "tex: pack hit key=%016llx scene=0\n", (unsigned long long)key);
    EXPECT_EQ(count_in(log, g_line), 1) << log;
    ASSERT_GE(slot, 2);
    const VkTexSlot& t = g_tex_cache[slot];
    EXPECT_EQ(t.scale, 2);
    EXPECT_EQ(t.from_pack, 1);
    EXPECT_EQ(t.img_w, 16);
    EXPECT_EQ(t.img_h, 16);
    int up = -1;
    for (int i = 0; i < g_num_tex_uploads; ++i)
        if (g_tex_uploads[i].slot == slot) up = i;
    ASSERT_GE(up, 0);
    EXPECT_EQ(g_tex_uploads[up].width, 16);
    EXPECT_EQ(std::memcmp(staged(up), pixels, sizeof pixels), 0);
}

TEST_F(VkTex, CompressedPackPictureIsStagedOnABlockBoundary) {
    if (!g_gpu_bc7) GTEST_SKIP() << "no BC7 sampling on this device";
    plant_pattern(TEX, 8 * 8 * 4, 11);
    GeDrawState s = tex_state(TEX, 8, 8);
    const uint64_t key = texture_key(hash_texture_data(s), 0, 3, 8, 8);
    static uint8_t blocks[16 * 16];
    for (size_t i = 0; i < sizeof blocks; ++i) blocks[i] = (uint8_t)(i * 5);
    const PackEntry& e = put_pack(key, blocks, 16, 16, PACK_FMT_BC7, sizeof blocks, 1);
    if (pack_lookup(key, 8, 8) != &e) GTEST_SKIP() << "pack lookup not available";
    if (g_tex_staging_off % 16 == 0) resolve_texture(tex_state(TEX + 0x1000, 1, 1)); // 4 more bytes
    ASSERT_NE(g_tex_staging_off % 16, 0u);
    draw(s);
    const VkTexUpload& up = g_tex_uploads[g_num_tex_uploads - 1];
    ASSERT_GE(up.slot, 2);
    EXPECT_EQ(up.offset % 16, 0u);
    EXPECT_EQ(g_tex_cache[up.slot].comp_fmt, PACK_FMT_BC7);
    EXPECT_EQ(g_tex_cache[up.slot].scale, 2);
    EXPECT_EQ(std::memcmp(staged(g_num_tex_uploads - 1), blocks, sizeof blocks), 0);
    vk_flush();
    EXPECT_EQ(g_vk_lost.load(), 0);
    EXPECT_EQ(g_tex_cache[up.slot].uploaded, 1);
}

TEST_F(VkTex, UnfitPackPicturesFallBackToTheGuestTexture) {
    static uint8_t pixels[16 * 16 * 4];
    struct Case {
        const char* what;
        int32_t fmt;
        uint64_t size;
        int32_t mips;
    };
    const Case cases[] = {
        {"larger than the staging window", PACK_FMT_RGBA8, g_tex_cap + 16, 1},
        {"too short for its levels", PACK_FMT_RGBA8, sizeof pixels, 3},
        {"unknown format", 7, sizeof pixels, 1},
    };
    GeDrawState s = tex_state(TEX, 8, 8);
    uint32_t seed = 20;
    for (const Case& c : cases) {
        plant_pattern(TEX, 8 * 8 * 4, seed++); // a new key for each case
        const uint64_t key = texture_key(hash_texture_data(s), 0, 3, 8, 8);
        const PackEntry& e = put_pack(key, pixels, 16, 16, c.fmt, c.size, c.mips);
        if (pack_lookup(key, 8, 8) != &e) GTEST_SKIP() << "pack lookup not available";
        const int slot = resolve_texture(s);
        ASSERT_GE(slot, 2) << c.what;
        EXPECT_EQ(g_tex_cache[slot].from_pack, 0) << c.what;
        EXPECT_EQ(g_tex_cache[slot].img_w, 8) << c.what;
        EXPECT_TRUE(last_upload_is(s)) << c.what;
    }
}

TEST_F(VkTex, NoRoomAfterAnEmptyFlushDrawsWhiteWithoutStaging) {
    // Without a draw command the flush keeps its queued uploads, so a full
    // upload list stays full: the next new texture cannot be staged.
    plant_pattern(TEX, 300 * 64, 9);
    auto tex = [](int i) { return tex_state(TEX + 64u * (uint32_t)i, 4, 4); };
    int i = 0;
    while (g_num_tex_uploads < VK_MAX_UPLOADS) ASSERT_GE(resolve_texture(tex(i++)), 2);
    const VkDeviceSize off = g_tex_staging_off;
    EXPECT_EQ(resolve_texture(tex(i)), 0);
    EXPECT_EQ(g_num_tex_uploads, VK_MAX_UPLOADS);
    EXPECT_EQ(g_tex_staging_off, off);
    // Once a real submission has emptied the list, the texture is staged.
    draw(tex(0));
    vk_flush();
    EXPECT_GE(resolve_texture(tex(i)), 2);
    EXPECT_TRUE(last_upload_is(tex(i)));
}

} // namespace
