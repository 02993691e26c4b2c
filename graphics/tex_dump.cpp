// Texture dumps. A texture is written once it has shown up in three
// different batches: textures drawn for a moment only (transitions, loading
// screens drawn into a single batch) would otherwise flood the folder.
#include "graphics/tex_dump.h"

#include "graphics/firmware_hooks.h"
#include "graphics/ge.h"
#include "graphics/png.h"
#include "graphics/tex_pack.h"
#include "graphics/texture_fetch.h"
#include "graphics/vk_internal.h"
#include "runtime/log.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr int DUMP_SEEN = 8192;
constexpr int DUMP_SEEN_PROBE = 64;
constexpr int DUMP_WRITTEN = 2048;
constexpr int DUMP_WRITTEN_PROBE = 32;
constexpr uint8_t DUMP_AFTER_BATCHES = 3;

// Room for any folder name the system takes plus "/<16 digits>.qvtx".
constexpr size_t DUMP_PATH_MAX = 4096;

struct DumpSeen {
    uint32_t addr;
    uint64_t key;
    uint32_t last_batch;
    uint8_t count; // 0 = empty entry
};

int g_dump_on = -1;
int g_queue_mode;
char g_dump_dir[DUMP_PATH_MAX];
FILE* g_dump_index;
DumpSeen g_dump_seen[DUMP_SEEN];
uint64_t g_dump_written[DUMP_WRITTEN];
int g_dump_fail_logged;

// Formats into buf; false when the result does not fit, because a cut name
// would write or test some other file.
bool make_path(char* buf, size_t size, const char* dir, uint64_t key, const char* ext) {
    const int n = std::snprintf(buf, size, "%s/%016llx.%s", dir, (unsigned long long)key, ext);
    return n >= 0 && (size_t)n < size;
}

bool file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// A key whose file the pack already holds, or that an earlier run queued.
bool already_covered(uint64_t key) {
    static const char* const kExts[] = {"png", "qvtx"};
    const char* const dirs[] = {g_pack_dir, g_dump_dir};
    char path[DUMP_PATH_MAX];
    for (const char* dir : dirs) {
        if (!dir[0]) continue;
        for (const char* ext : kExts)
            if (make_path(path, sizeof path, dir, key, ext) && file_exists(path)) return true;
    }
    return false;
}

// Only the first failure is logged: a full disk would otherwise log once for
// every texture of the run.
void dump_failed(const char* what, const char* path) {
    if (g_dump_fail_logged) return;
    g_dump_fail_logged = 1;
    psp_log("tex dump: %s %s; later failures are not logged\n", what, path);
}

// false when the key was written (or tried) before; otherwise remembers it
// when the probe finds room.
bool claim_key(uint64_t key) {
    const uint32_t start = (uint32_t)(key >> 40) & (DUMP_WRITTEN - 1);
    for (int i = 0; i < DUMP_WRITTEN_PROBE; ++i) {
        uint64_t& e = g_dump_written[(start + (uint32_t)i) & (DUMP_WRITTEN - 1)];
        if (e == key) return false;
        if (e == 0) {
            e = key;
            return true;
        }
    }
    return true;
}

} // namespace

void tex_dump_reset_for_tests() {
    if (g_dump_index) std::fclose(g_dump_index);
    g_dump_index = nullptr;
    g_dump_on = -1;
    g_queue_mode = 0;
    g_dump_dir[0] = '\0';
    for (DumpSeen& e : g_dump_seen) e = DumpSeen{};
    for (uint64_t& k : g_dump_written) k = 0;
    g_dump_fail_logged = 0;
}

int dump_enabled() {
    if (g_dump_on >= 0) return g_dump_on;
    const char* dump = std::getenv("QUORVANTIL_TEX_DUMP");
    const char* queue = std::getenv("QUORVANTIL_TEX_QUEUE");
    const bool have_dump = dump && dump[0];
    const bool have_queue = queue && queue[0];
    g_dump_on = 0;
    if (!have_dump && !have_queue) return 0;

    const char* dir = have_dump ? dump : queue;
    const int n = std::snprintf(g_dump_dir, sizeof g_dump_dir, "%s", dir);
    if (n < 0 || (size_t)n >= sizeof g_dump_dir) {
        g_dump_dir[0] = '\0';
        psp_log("tex dump: cannot write to %s\n", dir);
        return 0;
    }
    if (!have_dump) {
        g_queue_mode = 1;
        g_dump_on = 1;
        return 1;
    }

    char path[DUMP_PATH_MAX];
    const int m = std::snprintf(path, sizeof path, "%s/index.txt", g_dump_dir);
    FILE* f = m >= 0 && (size_t)m < sizeof path ? std::fopen(path, "w") : nullptr;
    if (f && (std::fputs("# key addr fmt w h scene\n", f) < 0 || std::fflush(f) != 0)) {
        std::fclose(f);
        f = nullptr;
    }
    if (!f) {
        psp_log("tex dump: cannot write to %s\n", g_dump_dir);
        return 0;
    }
    g_dump_index = f;
    g_dump_on = 1;
    return 1;
}

void tex_dump_note(const GeDrawState& state, uint64_t data_hash, uint64_t clut_hash) {
    if (!dump_enabled()) return;
    const int w = (int)state.tex_w, h = (int)state.tex_h;
    if (w <= 0 || h <= 0) return;
    const uint32_t addr = state.tex_addr & 0x3FFFFFFFu;
    if (addr >= 0x04000000u && addr < 0x04200000u) return; // render targets change every frame

    const uint64_t key = texture_key(data_hash, clut_hash, state.tex_format, (uint32_t)w, (uint32_t)h);
    const uint32_t batch = (uint32_t)g_batch_id;
    const uint32_t start = (uint32_t)((key ^ ((uint64_t)addr * 0x1779B97F4A7C15ull)) >> 40) & (DUMP_SEEN - 1);
    for (int i = 0; i < DUMP_SEEN_PROBE; ++i) {
        DumpSeen& e = g_dump_seen[(start + (uint32_t)i) & (DUMP_SEEN - 1)];
        if (e.count == 0) {
            e = DumpSeen{addr, key, batch, 1};
            return;
        }
        if (e.addr != addr || e.key != key) continue;
        if (e.last_batch == batch) return;
        e.last_batch = batch;
        if (e.count >= DUMP_AFTER_BATCHES) return;
        if (++e.count == DUMP_AFTER_BATCHES) dump_write(key, addr, state, w, h);
        return;
    }
}

int dump_write(uint64_t key, uint32_t address, const GeDrawState& state, int width, int height) {
    // The writer refuses anything larger; no point decoding it first.
    if (!dump_enabled() || width <= 0 || height <= 0 || width > PSP_PNG_MAX_DIM || height > PSP_PNG_MAX_DIM)
        return -1;
    if (g_queue_mode) {
        pack_scan();
        if (already_covered(key)) return -1;
    }

    char path[DUMP_PATH_MAX];
    if (!make_path(path, sizeof path, g_dump_dir, key, "png")) {
        dump_failed("file name too long in", g_dump_dir);
        return -1;
    }
    if (!claim_key(key)) return -1;

    const size_t count = (size_t)width * (size_t)height;
    uint32_t* pixels = new (std::nothrow) uint32_t[count];
    if (!pixels) return -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[(size_t)y * (size_t)width + (size_t)x] = psp_tex_fetch(state, x, y);
    const int written = psp_tex_png_write(path, pixels, width, height);
    delete[] pixels;
    if (written != 0) {
        dump_failed("cannot write", path);
        return -1;
    }

    if (g_dump_index) {
        // Flushed at once: the process ends with an immediate exit that
        // would drop anything still buffered.
        const int n = std::fprintf(g_dump_index, "%016llx %08x %d %d %d %u\n", (unsigned long long)key,
                                   address & 0x3FFFFFFFu, (int)state.tex_format, width, height, gfx_firmware_scene());
        if (n < 0 || std::fflush(g_dump_index) != 0) {
            dump_failed("cannot write the index line for", path);
            return -1;
        }
    }
    return 0;
}
