// Texture packs: a folder of replacement pictures named by the TextureKey of
// the guest texture they replace ("%016llx.png" or ".qvtx"), loaded into
// memory by background threads while the game runs and looked up by the
// Vulkan texture cache.
//
// The lists, the table and the counters change only under g_pack_m. The
// drawing thread's pack_lookup reads the table without that lock: an
// entry's fields are written before its occupied flag, which is stored with
// release and read with acquire ordering.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr int PACK_MAX_JOBS = 1024;  // scanned and added files together
constexpr int PACK_MAX_ADDED = 512;  // files added while the game runs
constexpr int PACK_TABLE = 1024;
constexpr int PACK_PROBE = 64;

enum : uint32_t { PACK_KIND_PNG = 0, PACK_KIND_QVTX = 1 };
enum : uint32_t { PACK_WAITING = 0, PACK_TAKEN = 1, PACK_DONE = 2 };
enum : int32_t { PACK_FMT_RGBA8 = 0, PACK_FMT_BC7 = 1, PACK_FMT_ASTC = 2 };

// One file to load. The file is opened under the name the folder listing
// gave, so a key written in upper-case digits still finds its file on a
// file system that tells case apart.
struct PackJob {
    uint64_t key;
    uint32_t kind;
    uint32_t state;
    std::atomic<uint32_t> wanted; // the game asked for this key
    uint32_t spare;
    char name[24];
};

// One loaded picture: level 0 followed by the smaller levels.
struct PackEntry {
    uint64_t key;
    uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t from_pack;
    uint64_t size;
    int32_t mips;
    std::atomic<int32_t> occupied;
};

struct PackMark {
    uint64_t mtime_ns;
    uint64_t size;
};

extern char g_pack_dir[512];
extern uint64_t g_pack_limit;
extern PackJob g_pj[PACK_MAX_JOBS];
extern int g_pj_n;
extern PackJob g_pa[PACK_MAX_ADDED];
extern int g_pa_n;
extern int g_pj_pending;
extern int g_pack_want_threads;
extern uint64_t g_pack_t0;
extern std::mutex& g_pack_m;
extern std::condition_variable& g_pack_cv;
extern PackMark g_pack_mark;
extern PackEntry g_pack[PACK_TABLE];

// Scans the folder and starts the loaders; only the first call does anything.
void pack_scan();
// The body of a loader thread.
void pack_worker();
// For tests: stops the loaders at their next pick and waits for them, frees
// the table and forgets the scan, the variables it read and the watch, so
// the next pack_scan starts as the first one does.
void pack_reset_for_tests();
// Sort order of the scanned list: key ascending, ".qvtx" before ".png".
bool pack_job_cmp(const PackJob& a, const PackJob& b);
// The replacement for a guest texture of width x height, or null.
const PackEntry* pack_lookup(uint64_t key, int width, int height);
// 1 with the key and kind when name is 16 hex digits and ".png" or ".qvtx".
int pack_name_key(const char* name, uint64_t* key, uint32_t* kind);
// The pack's memory accounting: the budget, the bytes the table holds, the
// bytes decodes under way have reserved, and the largest sum of the two so
// far (never above the budget).
struct PackMemory {
    uint64_t limit;
    uint64_t held;
    uint64_t reserved;
    uint64_t peak;
};
PackMemory pack_memory();
// The folder watch, at the start of every Vulkan draw: on a scene change,
// picks up the files added since the ".added" marker last changed.
void pack_watch_check();
