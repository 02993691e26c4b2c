// Vulkan texture cache and texture key.
//
// Every textured primitive asks resolve_texture for the slot whose image
// holds the current GE texture. A texture is known by where it lives
// (address, buffer width, size, format, swizzle, CLUT set-up) and by what it
// holds (data hash H, CLUT hash C). New content is staged into the current
// texture staging window and an upload record is queued; the flush copies
// the records into the images. Texture packs may replace a guest texture by
// a larger or compressed picture found under the texture's key.
#include "graphics/vk_internal.h"

#include "graphics/firmware_hooks.h"
#include "graphics/ge.h"
#include "graphics/qvtx.h"
#include "graphics/tex_dump.h"
#include "graphics/tex_pack.h"
#include "graphics/texture_fetch.h"
#include "runtime/guest.h"
#include "runtime/log.h"
#include "runtime/memory.h"

#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>

// Finds or fills the cache slot for the GE's current texture. resolve_texture hashes the guest
// data, probes the slots, asks the pack, and on a miss takes a slot, stages the texels and queues
// a record in g_tex_uploads; tex_decode shares large decodes with helper threads. Slots 0 and 1
// hold solid texels and are the fallback answers. A slot whose batch equals g_batch_id is in use
// by the current batch and keeps its content until vk_flush. Slots, upload list and staging offset
// have no lock here, so one thread must do all of this.
static_assert(std::endian::native == std::endian::little, "the hashes read guest words as host words");

VkTexSlot g_tex_cache[VK_TEX_SLOTS];
VkTexUpload g_tex_uploads[VK_MAX_UPLOADS];
int g_num_tex_uploads;
// First free byte of the staging window; alignment is applied when the next upload is placed.
VkDeviceSize g_tex_staging_off;
// Counts uses, not time. The slot with the smallest last_use is the least recently used one.
uint64_t g_use_tick;

namespace {

constexpr uint64_t FNV_BASIS = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;
constexpr uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
constexpr uint32_t ADDR_MASK = 0x3FFFFFFFu; // bits 30-31 are cache-control mirrors
// Searches and evictions start here, so the solid slots 0 and 1 are not given to guest textures.
constexpr int FIRST_GENERAL_SLOT = 2;
// Enough for a full chain from 8192 down to 1, which has 14 levels.
constexpr int MAX_MIPS = 14;

bool is_clut_format(uint32_t fmt) { return fmt >= PSP_TEX_CLUT4 && fmt <= PSP_TEX_CLUT32; }

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    // A copy, because p may have any alignment; reading through a cast pointer would be undefined.
    std::memcpy(&v, p, 8);
    return v;
}

// The wide hash before its final XOR with the length.
uint64_t wide_acc(const uint8_t* bytes, uint64_t n) {
    uint64_t acc = 0x1015368629CD5FB0ull;
    uint64_t i = 0;
    // Blocks of 32 bytes feed four independent lanes of 8 bytes each. For n = 70 two blocks cover
    // bytes 0 to 63, and the last six go through the byte loop below. Inputs under 32 bytes use
    // the byte loop alone.
    if (n >= 32) {
        uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                            0x082EFA98EC4E6C89ull};
        for (; i + 32 <= n; i += 32) {
            for (int k = 0; k < 4; ++k) {
                uint64_t l = (lane[k] ^ load64(bytes + i + 8 * k)) * GOLDEN;
                lane[k] = l ^ (l >> 29);
            }
        }
        // The different factors make the lanes' order count: swapping two lanes gives another
        // result in general.
        acc = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    }
    for (; i < n; ++i) {
        acc = (acc ^ bytes[i]) * GOLDEN;
        acc ^= acc >> 31;
    }
    return acc;
}

// Folds the 32-bit words at address + 0, 4, ... while the word starts below
// `limit` (whole_words: while all 4 bytes lie below it) through the accessors.
uint64_t fold_words(uint64_t hash, uint32_t address, uint64_t limit, bool whole_words) {
    // With a limit of 6, whole_words reads the word at 0 alone, while the other form also reads
    // the one at 4, which reaches past the limit.
    for (uint64_t off = 0; whole_words ? off + 4 <= limit : off < limit; off += 4)
        hash = (hash ^ psp_read32(address + (uint32_t)off)) * FNV_PRIME;
    return hash;
}

// ---- hash cache ------------------------------------------------------------

struct HashEntry {
    uint64_t stamp;
    uint64_t hash;
    uint32_t addr;
    uint32_t fmt;
    uint32_t bufw;
    uint32_t h;
    uint32_t swz;
};

// The lookup masks the bucket with 63 and the way with 3, so changing either size means changing
// its mask too.
constexpr int HASH_BUCKETS = 64;
constexpr int HASH_WAYS = 4;
HashEntry g_hash_cache[HASH_BUCKETS][HASH_WAYS];
// The next way to overwrite in each bucket, round robin. The byte wraps at 256, a multiple of 4,
// so the order is not disturbed.
uint8_t g_hash_victim[HASH_BUCKETS];

// HASH_CHECK uses the cache but recomputes the hash on each hit and compares.
enum { HASH_OFF = 0, HASH_ON = 1, HASH_CHECK = 2 };
int g_hash_mode = -1;
unsigned long g_check_hits;
unsigned long g_check_stale;

// Reads the environment on the first call, while the mode is still -1. Switching the cache off
// wins over asking for the check.
int hash_mode() {
    if (g_hash_mode < 0) {
        const char* cache = std::getenv("QUORVANTIL_TEX_HASH_CACHE");
        if (cache && cache[0] == '0') g_hash_mode = HASH_OFF;
        else if (std::getenv("QUORVANTIL_TEX_HASH_CHECK")) g_hash_mode = HASH_CHECK;
        else g_hash_mode = HASH_ON;
    }
    return g_hash_mode;
}

// ---- trace -----------------------------------------------------------------

int g_tex_trace = -1;
constexpr int TRACE_PACK_KEYS = 256;
uint64_t g_trace_pack_keys[TRACE_PACK_KEYS];
int g_trace_pack_n;

// Any value switches the trace on, even an empty one or "0", as only the variable's presence is
// tested.
bool tex_trace() {
    if (g_tex_trace < 0) g_tex_trace = std::getenv("QUORVANTIL_TEX_TRACE") ? 1 : 0;
    return g_tex_trace == 1;
}

// The first pack hit of each key is logged; keys beyond the remembered ones
// are not logged at all.
void trace_pack_hit(uint64_t key) {
    for (int i = 0; i < g_trace_pack_n; ++i)
        if (g_trace_pack_keys[i] == key) return;
    if (g_trace_pack_n >= TRACE_PACK_KEYS) return;
    g_trace_pack_keys[g_trace_pack_n++] = key;
    psp_log("tex: pack hit key=%016llx scene=%u\n", (unsigned long long)key, gfx_firmware_scene());
}

// ---- decode helpers ----------------------------------------------------------

constexpr int DECODE_CHUNK_ROWS = 8;
// Smaller textures are decoded by the calling thread alone. At 0x8000 = 32768 texels, 256x128 is
// shared out and 128x128 is not.
constexpr int DECODE_MIN_TEXELS = 0x8000;
constexpr int DECODE_MAX_HELPERS = 7;

// The one job shared by tex_decode and its helpers. The fields are read and written under m; the
// texels are written without it, since each chunk covers rows of its own. gen goes up once per job
// and tells a waiting helper that there is new work. must_finish counts the helpers that have not
// yet left the current job.
struct DecodeJob {
    std::mutex m;
    std::condition_variable work;     // a new job was published
    std::condition_variable finished; // the last helper left the job
    const GeDrawState* state = nullptr;
    uint32_t* out = nullptr;
    int width = 0;
    int height = 0;
    int next_row = 0;
    int must_finish = 0;
    uint64_t gen = 0;
    int helpers = 0;
};

// The helpers are detached and outlive every static destructor, so the job
// they wait on is never destroyed.
DecodeJob& decode_job() {
    static DecodeJob* job = new DecodeJob;
    return *job;
}

int g_decode_want = -1;

// Read once and then kept. Unset or empty gives 3 helpers, "20" is cut to 7, and text that is no
// number becomes 0, which turns the helpers off.
int decode_helpers_wanted() {
    if (g_decode_want < 0) {
        const char* v = std::getenv("QUORVANTIL_TEX_THREADS");
        int n = 3;
        if (v && v[0]) {
            n = std::atoi(v);
            if (n < 0) n = 0;
            if (n > DECODE_MAX_HELPERS) n = DECODE_MAX_HELPERS;
        }
        g_decode_want = n;
    }
    return g_decode_want;
}

// Covers rows y0 up to but not including y1. Rows lie width texels apart in out, without padding.
void decode_rows(const GeDrawState& state, uint32_t* out, int width, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = out + (size_t)y * (size_t)width;
        for (int x = 0; x < width; ++x) row[x] = psp_tex_fetch(state, x, y);
    }
}

// Takes the next chunk of rows of the current job; false when none is left.
// Called with the lock held.
bool take_rows(DecodeJob& job, int* y0, int* y1) {
    // A height of 20 is handed out as rows 0 to 8, 8 to 16 and 16 to 20, each end excluded.
    if (job.next_row >= job.height) return false;
    *y0 = job.next_row;
    *y1 = job.next_row + DECODE_CHUNK_ROWS < job.height ? job.next_row + DECODE_CHUNK_ROWS : job.height;
    job.next_row = *y1;
    return true;
}

// seen_gen is the job number at the thread's creation. tex_decode holds the lock from there until
// it has raised gen, so a new helper takes part in the very job it was started for.
void texdec_helper(uint64_t seen_gen) {
    pthread_setname_np(pthread_self(), "texdec"); // tells them apart in a debugger or top
    DecodeJob& job = decode_job();
    std::unique_lock<std::mutex> lock(job.m);
    for (;;) {
        job.work.wait(lock, [&] { return job.gen != seen_gen; });
        seen_gen = job.gen;
        int y0, y1;
        while (take_rows(job, &y0, &y1)) {
            // Copied while the lock is held, since the decoding below runs without it.
            const GeDrawState* state = job.state;
            uint32_t* out = job.out;
            const int width = job.width;
            lock.unlock();
            decode_rows(*state, out, width, y0, y1);
            lock.lock();
        }
        // Done once per helper and job, even by a helper that found no rows left. As tex_decode
        // waits for 0 before it returns, a helper cannot skip a job or meet the fields of the next
        // one halfway.
        if (--job.must_finish == 0) job.finished.notify_one();
    }
}

// ---- slots -----------------------------------------------------------------

// The guest's texture size is not checked by anything before us; an image
// beyond the device's limit must not be created at all.
uint32_t max_image_dim() {
    static uint32_t dim = 0;
    // Asked once. Until there is a physical device the limit stays 0, and alloc_tex_slot then
    // refuses every size.
    if (dim == 0 && g_phys) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(g_phys, &props);
        dim = props.limits.maxImageDimension2D;
    }
    return dim;
}

VkFormat slot_vk_format(int comp_fmt) {
    switch (comp_fmt) {
    case PACK_FMT_BC7: return VK_FORMAT_BC7_UNORM_BLOCK;
    case PACK_FMT_ASTC: return VK_FORMAT_ASTC_4x4_UNORM_BLOCK;
    default: return VK_FORMAT_R8G8B8A8_UNORM;
    }
}

// Does not wait for the GPU, so the caller must have made sure that no submitted work still uses
// the image. Handles are tested one by one, which lets it clean up a half-made image. The
// descriptor sets stay with the slot.
void destroy_slot_image(VkTexSlot& s) {
    if (s.view) vkDestroyImageView(g_dev, s.view, nullptr);
    if (s.img) vkDestroyImage(g_dev, s.img, nullptr);
    if (s.mem) vkFreeMemory(g_dev, s.mem, nullptr);
    s.view = VK_NULL_HANDLE;
    s.img = VK_NULL_HANDLE;
    s.mem = VK_NULL_HANDLE;
    s.in_use = 0;
}

// Upload records still queued for a slot whose image is being replaced would
// copy the old content (and the old size) into the new image.
void drop_uploads_of(int slot) {
    // Closes the gaps in place and keeps the order of the rest. The staging bytes of a dropped
    // record are not given back.
    int n = 0;
    for (int i = 0; i < g_num_tex_uploads; ++i)
        if (g_tex_uploads[i].slot != slot) g_tex_uploads[n++] = g_tex_uploads[i];
    g_num_tex_uploads = n;
}

// A slot that was taken but could not be filled must not match any later
// probe: no texture has a width of 0.
void forget_identity(VkTexSlot& s) {
    s.w = 0;
    s.h = 0;
}

// Bytes of an image's whole mip chain as the flush copies it.
uint64_t chain_bytes(int width, int height, int comp_fmt, int mips) {
    uint64_t total = 0;
    int w = width, h = height;
    for (int i = 0; i < mips; ++i) {
        // Any non-zero comp_fmt counts as block-compressed. An uncompressed 4x2 image with 3
        // levels needs 32 + 8 + 4 = 44 bytes.
        total += comp_fmt ? psp_qvtx_payload_size(w, h) : (uint64_t)w * (uint64_t)h * 4;
        // Halves rounding down but stops at 1, as Vulkan's mip sizes do: 5x1 is followed by 2x1
        // and 1x1.
        w = (w < 2 ? 2 : w) / 2;
        h = (h < 2 ? 2 : h) / 2;
    }
    return total;
}

// A pack entry the cache can upload as it is: a known format, a sane level
// count, and at least the bytes its levels need.
bool pack_entry_usable(const PackEntry& e) {
    if (!e.data || e.width < 1 || e.height < 1) return false;
    if (e.format < PACK_FMT_RGBA8 || e.format > PACK_FMT_ASTC) return false;
    // A block format that the GPU lacks rejects the entry, and the guest's own texture is used
    // instead.
    if (e.format == PACK_FMT_BC7 && !g_gpu_bc7) return false;
    if (e.format == PACK_FMT_ASTC && !g_gpu_astc) return false;
    if (e.mips < 1 || e.mips > MAX_MIPS) return false;
    return e.size >= chain_bytes(e.width, e.height, e.format, e.mips);
}

// Packs the set-up into one comparable word: format in bits 0-1, shift in 2-6, mask in 8-15, start
// in 16-20. Format 3 with mask 255 and the rest 0 gives 0xFF03.
uint32_t clut_config(const GeDrawState& s) {
    return (s.clut_format & 3u) | ((s.clut_shift & 31u) << 2) | ((s.clut_mask & 255u) << 8) |
           ((s.clut_start & 31u) << 16);
}

// Rounds up to a multiple of a: 13 with 4 gives 16, and 16 stays 16.
VkDeviceSize align_up(VkDeviceSize v, VkDeviceSize a) { return (v + a - 1) / a * a; }

// Also false when the upload list is full or no staging window exists. The offset is tested before
// the subtraction, which would otherwise wrap around for an offset beyond the capacity.
bool staging_fits(VkDeviceSize offset, uint64_t size) {
    return g_num_tex_uploads < VK_MAX_UPLOADS && g_tex_staging_ptr && offset <= g_tex_cap &&
           size <= g_tex_cap - offset;
}

// Writes the guest texture's RGBA8 texels at dst (width x height, rows of
// width).
void stage_guest(const GeDrawState& s, uint8_t* dst, int width, int height) {
    // Linear RGBA8888 already has the output's layout and is copied row by row below; everything
    // else is decoded texel by texel.
    if (s.swizzled || s.tex_format != PSP_TEX_RGBA8888) {
        tex_decode(s, reinterpret_cast<uint32_t*>(dst), width, height);
        return;
    }
    const uint32_t row_bytes = (uint32_t)width * 4;
    // Guest rows are tex_bufw texels apart, which may differ from the width, so the texture cannot
    // be copied as one block.
    const uint32_t pitch = s.tex_bufw * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dst + (size_t)y * row_bytes;
        // A row that psp_mem_ptr cannot give as one host range is fetched texel by texel instead.
        if (const void* src = psp_mem_ptr(s.tex_addr + (uint32_t)y * pitch, row_bytes)) {
            std::memcpy(out, src, row_bytes);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uint32_t t = psp_tex_fetch(s, x, y);
            std::memcpy(out + (size_t)x * 4, &t, 4);
        }
    }
}

} // namespace

// Puts these switches back to unread, so the next use looks at the environment again, and empties
// the hash cache along with its counters. The helper count is not reset.
void vk_tex_switches_reset_for_tests() {
    g_hash_mode = -1;
    for (auto& bucket : g_hash_cache) {
        for (HashEntry& e : bucket) e = HashEntry{};
    }
    for (uint8_t& v : g_hash_victim) v = 0;
    g_check_hits = g_check_stale = 0;
    g_tex_trace = -1;
    g_trace_pack_n = 0;
}


// Pack entries are looked up by this value, so changing any constant or step would stop existing
// keys from matching. The width sits in the upper half of its word, which keeps 64x32 apart from
// 32x64.
uint64_t texture_key(uint64_t H, uint64_t C, uint32_t fmt, uint32_t w, uint32_t h) {
    const uint64_t k1 = (uint64_t)fmt * 0x100000001B3ull;
    const uint64_t k2 = (((uint64_t)w << 32) | h) * 0xC2B2AE3D27D4EB4Full;
    const uint64_t k3 = (H << 6) + (H >> 2) + C + 0x9E3779B97F4A7C15ull;
    return H ^ k1 ^ k2 ^ k3;
}

// Counts by buffer width, since that is what the rows occupy in memory. At 4 bits a texel, width
// 16 and height 10 take 8 * 10 = 80 bytes when linear. Swizzled data comes in blocks of 16 bytes
// by 8 rows, so the same texture takes 16 * 16 = 256.
uint64_t tex_byte_size(const GeDrawState& s) {
    const uint64_t fmt = s.tex_format;
    const uint64_t bw = s.tex_bufw, h = s.tex_h;
    if (fmt <= PSP_TEX_CLUT32) {
        const uint64_t bits = bw * PSP_TEX_BPP[fmt];
        if (!s.swizzled) return bits / 8 * h;
        const uint64_t row = bits < 128 ? 16 : bits / 8;
        return row * ((h + 7) / 8 * 8);
    }
    if (fmt <= PSP_TEX_DXT5) {
        // Block formats store 4x4 texels in 8 or 16 bytes; a side shorter than 4 still takes one
        // block. 16x16 in DXT1 gives 4 * 4 * 8 = 128 bytes.
        const uint64_t block = fmt == PSP_TEX_DXT1 ? 8 : 16;
        return ((bw < 4 ? 4 : bw) / 4) * ((h < 4 ? 4 : h) / 4) * block;
    }
    return 0;
}

uint64_t tex_wide_hash(const uint8_t* bytes, uint64_t n) { return wide_acc(bytes, n) ^ n; }

// Covers all PSP_TEX_CLUT_BYTES, so a change in an entry the texture does not use also counts as
// new content. Formats without a CLUT give 0.
uint64_t tex_clut_hash(const GeDrawState& s) {
    if (!is_clut_format(s.tex_format) || !s.clut) return 0;
    uint64_t hash = FNV_BASIS;
    for (uint32_t i = 0; i < PSP_TEX_CLUT_BYTES; ++i) hash = (hash ^ s.clut[i]) * FNV_PRIME;
    return hash;
}

uint64_t hash_texture_data_uncached(const GeDrawState& s) {
    const uint64_t size = tex_byte_size(s);
    if (size == 0) return 0;
    // The usual case: the whole texture is one host range. What follows handles ranges that
    // psp_mem_ptr cannot give in one piece.
    if (const void* p = psp_mem_ptr(s.tex_addr, size)) return tex_wide_hash(static_cast<const uint8_t*>(p), size);
    uint64_t hash = FNV_BASIS;
    if (s.tex_format <= PSP_TEX_CLUT32) {
        const uint64_t bits = (uint64_t)s.tex_bufw * PSP_TEX_BPP[s.tex_format];
        // Rows shorter than a byte, such as one 4-bit texel, have no row size to step by and go to
        // the word loop at the end, as do the DXT formats.
        if (bits >= 8) {
            // Rows are taken unswizzled whatever the layout: the set of bytes
            // is what matters, not their order.
            const uint64_t row = bits / 8;
            for (uint32_t y = 0; y < s.tex_h; ++y) {
                const uint32_t at = s.tex_addr + (uint32_t)(y * row);
                if (const void* p = psp_mem_ptr(at, row))
                    hash = (row ^ hash ^ wide_acc(static_cast<const uint8_t*>(p), row)) * FNV_PRIME;
                else
                    hash = fold_words(hash, at, row, false);
            }
            return hash;
        }
    }
    return fold_words(hash, s.tex_addr, size, true);
}

// Gives the same value as hash_texture_data_uncached but skips reading the texels when the
// memory's stamp is unchanged. Unknown formats and sizes of 0 bypass the cache.
uint64_t hash_texture_data(const GeDrawState& s) {
    const int mode = hash_mode();
    if (mode == HASH_OFF || s.tex_format > PSP_TEX_DXT5) return hash_texture_data_uncached(s);
    const uint64_t size = tex_byte_size(s);
    if (size == 0) return hash_texture_data_uncached(s);
    const uint64_t stamp = psp_mem_stamp(s.tex_addr, size);
    // UINT64_MAX means there is no stamp to rely on, so the data is hashed every time.
    if (stamp == UINT64_MAX) return hash_texture_data_uncached(s);

    const uint32_t addr = s.tex_addr & ADDR_MASK;
    // Different textures may share a bucket, which is why the loop below compares every field.
    const uint32_t bucket =
        ((((addr >> 4) * 6577u) ^ (s.tex_h * 7735u) ^ (s.tex_bufw * 1781u) ^ (s.tex_format * 31u)) >> 7) & 63u;
    HashEntry* ways = g_hash_cache[bucket];
    for (int i = 0; i < HASH_WAYS; ++i) {
        HashEntry& e = ways[i];
        if (e.stamp != stamp || e.addr != addr || e.fmt != s.tex_format || e.bufw != s.tex_bufw ||
            e.h != s.tex_h || e.swz != s.swizzled)
            continue;
        if (mode == HASH_CHECK) {
            const uint64_t fresh = hash_texture_data_uncached(s);
            ++g_check_hits;
            if (fresh != e.hash) {
                // A stale entry would draw the wrong texture; the check has
                // the right answer at hand, so it is the one used.
                ++g_check_stale;
                e.hash = fresh;
            }
            if (g_check_hits % 5000 == 0)
                psp_log("tex-hash-check: hits=%lu stale=%lu\n", g_check_hits, g_check_stale);
        }
        return e.hash;
    }
    // An entry for the same texture with an older stamp is not updated in place. It can no longer
    // match while the stamp differs, and is overwritten when its turn comes.
    const uint64_t hash = hash_texture_data_uncached(s);
    const uint8_t way = g_hash_victim[bucket] & 3u;
    ways[way] = HashEntry{stamp, hash, addr, s.tex_format, s.tex_bufw, s.tex_h, s.swizzled};
    ++g_hash_victim[bucket];
    return hash;
}

// Returns when every row is written, so state and out need to live no longer than the call. There
// is one job object, so two threads must not call this at the same time.
void tex_decode(const GeDrawState& state, uint32_t* out, int width, int height) {
    if (width < 1 || height < 1) return;
    const int want = decode_helpers_wanted();
    // Widened to 64 bits before multiplying, so a large width and height cannot overflow an int.
    if (want == 0 || (int64_t)width * height < DECODE_MIN_TEXELS) {
        decode_rows(state, out, width, 0, height);
        return;
    }
    DecodeJob& job = decode_job();
    std::unique_lock<std::mutex> lock(job.m);
    // Helpers are started at the first large decode and then stay, waiting between jobs.
    while (job.helpers < want) {
        try {
            std::thread(texdec_helper, job.gen).detach();
        } catch (...) {
            break; // run with the helpers there are
        }
        ++job.helpers;
    }
    job.state = &state;
    job.out = out;
    job.width = width;
    job.height = height;
    job.next_row = 0;
    // Counts every helper, including those that will wake too late to find a row.
    job.must_finish = job.helpers;
    // Raised after the fields are filled in, with the lock still held, so a woken helper sees a
    // complete job.
    ++job.gen;
    job.work.notify_all();
    int y0, y1;
    while (take_rows(job, &y0, &y1)) {
        // The caller decodes chunks too, so the job gets done even when no helper could be
        // started.
        lock.unlock();
        decode_rows(state, out, width, y0, y1);
        lock.lock();
    }
    // No rows left to take does not mean all are written: a helper may still be in its last chunk.
    // With no helpers the count is already 0 and this returns at once.
    job.finished.wait(lock, [&] { return job.must_finish == 0; });
    job.state = nullptr;
    job.out = nullptr;
}

// Points the slot's two sets at its current view, one with each sampler. The sets must not be in
// use by submitted work while they are rewritten. Returns -1 for a bad index or when the pool has
// no room.
int tex_desc_write(int slot) {
    if (slot < 0 || slot >= VK_TEX_SLOTS) return -1;
    VkTexSlot& s = g_tex_cache[slot];
    // Allocated once and then reused for each later image of the slot, so a slot takes two sets
    // from the pool.
    if (!s.ds_nearest || !s.ds_linear) {
        const VkDescriptorSetLayout layouts[2] = {g_desc_layout, g_desc_layout};
        VkDescriptorSetAllocateInfo ai{};
        ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        ai.descriptorPool = g_desc_pool;
        ai.descriptorSetCount = 2;
        ai.pSetLayouts = layouts;
        VkDescriptorSet sets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
        if (vkAllocateDescriptorSets(g_dev, &ai, sets) != VK_SUCCESS) return -1;
        s.ds_nearest = sets[0];
        s.ds_linear = sets[1];
    }
    VkDescriptorImageInfo info[2]{};
    VkWriteDescriptorSet writes[2]{};
    const VkSampler samplers[2] = {g_sampler, g_sampler_linear};
    const VkDescriptorSet sets[2] = {s.ds_nearest, s.ds_linear};
    for (int i = 0; i < 2; ++i) {
        info[i].sampler = samplers[i];
        info[i].imageView = s.view;
        info[i].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = sets[i];
        writes[i].dstBinding = 0;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &info[i];
    }
    vkUpdateDescriptorSets(g_dev, 2, writes, 0, nullptr);
    return 0;
}

// Picks an unused slot first, then the least recently used one outside the current batch, and
// flushes only if there is neither. Returns -1 for an image the device cannot make. The caller
// must fill in the slot's identity or clear it.
int alloc_tex_slot(int width, int height, int comp_fmt, int mips) {
    int pick = -1;
    for (int i = FIRST_GENERAL_SLOT; i < VK_TEX_SLOTS && pick < 0; ++i)
        if (!g_tex_cache[i].in_use) pick = i;
    if (pick < 0) {
        for (int i = FIRST_GENERAL_SLOT; i < VK_TEX_SLOTS; ++i) {
            const VkTexSlot& s = g_tex_cache[i];
            if (s.batch != g_batch_id && (pick < 0 || s.last_use < g_tex_cache[pick].last_use)) pick = i;
        }
    }
    if (pick < 0) {
        // Every slot is drawn from in this batch: submit it, then any slot
        // may take new content.
        vk_flush();
        pick = FIRST_GENERAL_SLOT;
        for (int i = FIRST_GENERAL_SLOT + 1; i < VK_TEX_SLOTS; ++i)
            if (g_tex_cache[i].last_use < g_tex_cache[pick].last_use) pick = i;
    }
    VkTexSlot& s = g_tex_cache[pick];
    if ((uint32_t)width > max_image_dim() || (uint32_t)height > max_image_dim()) return -1;
    // An image of the same size, format and level count is reused with its descriptor sets, and
    // just its content is replaced.
    const bool keep = s.in_use && s.img_w == width && s.img_h == height && s.comp_fmt == comp_fmt && s.mips == mips;
    if (!keep) {
        if (s.in_use) {
            // Comes before the destruction, since Vulkan forbids destroying an image that
            // submitted work still uses.
            fl_retire(s.retire_seq);
            destroy_slot_image(s);
            drop_uploads_of(pick);
        }
        // Done before the creation, so that no way out of it leaves the old identity behind.
        forget_identity(s);
        if (create_image_mips(width, height, mips, slot_vk_format(comp_fmt),
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                              &s.img, &s.mem, &s.view) != 0) {
            destroy_slot_image(s);
            return -1;
        }
        if (tex_desc_write(pick) != 0) {
            destroy_slot_image(s);
            return -1;
        }
        s.in_use = 1;
        s.uploaded = 0;
    }
    s.img_w = width;
    s.img_h = height;
    s.comp_fmt = comp_fmt;
    s.mips = mips;
    return pick;
}

// Returns a general slot on success, 1 for a texture that is invalid or larger than the staging
// window, and 0 when no slot or staging room could be had. May flush the current batch on the way.
int resolve_texture(const GeDrawState& state) {
    const int32_t w = (int32_t)state.tex_w, h = (int32_t)state.tex_h;
    const uint32_t fmt = state.tex_format;
    // The casts to signed also reject sizes of 2^31 and more.
    if (fmt > PSP_TEX_DXT5 || (int32_t)state.tex_bufw < 1 || w < 1 || h < 1) {
        psp_tex_fetch(state, 0, 0); // reports the bad texture
        g_tex_cache[1].batch = g_batch_id;
        return 1;
    }
    const uint32_t addr = state.tex_addr & ADDR_MASK;
    const int32_t bufw = (int32_t)state.tex_bufw;
    const int32_t swz = state.swizzled ? 1 : 0;
    const uint64_t H = hash_texture_data(state);
    // Both stay 0 for formats without a CLUT, so a CLUT change does not cause a new upload of such
    // a texture.
    uint32_t cfg = 0;
    uint64_t C = 0;
    if (is_clut_format(fmt)) {
        cfg = clut_config(state);
        C = tex_clut_hash(state);
    }
    auto same_place = [&](const VkTexSlot& s) {
        return s.in_use && s.addr == addr && s.bufw == bufw && s.w == w && s.h == h && s.fmt == (int32_t)fmt &&
               s.swz == swz;
    };
    auto same_content = [&](const VkTexSlot& s) {
        return s.clut_cfg == cfg && s.clut_hash == C && s.data_hash == H;
    };

    // Quick probe for a texture already used in this batch. A hit skips the dump, the key and the
    // pack lookup.
    for (int i = FIRST_GENERAL_SLOT; i < VK_TEX_SLOTS; ++i) {
        VkTexSlot& s = g_tex_cache[i];
        if (s.batch == g_batch_id && same_place(s) && same_content(s)) {
            s.last_use = ++g_use_tick;
            return i;
        }
    }

    tex_dump_note(state, H, C);
    const uint64_t key = texture_key(H, C, fmt, (uint32_t)w, (uint32_t)h);
    if (tex_trace())
        psp_log("tex: scene=%u addr=%08x fmt=%d %dx%d key=%016llx\n", gfx_firmware_scene(), addr, (int)fmt, w, h,
                (unsigned long long)key);

    const PackEntry* pack = pack_lookup(key, w, h);
    if (pack && tex_trace()) trace_pack_hit(key);
    // An entry that cannot be staged in one piece or uploaded as it is gets ignored, and the
    // guest's texels are used.
    if (pack && (pack->size > g_tex_cap || !pack_entry_usable(*pack))) pack = nullptr;

    int img_w = w, img_h = h, comp = PACK_FMT_RGBA8, mips = 1, scale = 1, from_pack = 0;
    uint64_t size = (uint64_t)w * (uint64_t)h * 4;
    if (pack) {
        img_w = pack->width;
        img_h = pack->height;
        comp = pack->format;
        mips = pack->mips;
        // How many times larger the pack picture is, in whole numbers: 256 for a guest width of 64
        // gives 4.
        scale = pack->width / w;
        from_pack = 1;
        size = pack->size;
    } else if (size > g_tex_cap) {
        // It could never be staged in one piece.
        g_tex_cache[1].batch = g_batch_id;
        return 1;
    }

    int candidate = -1;
    for (int i = FIRST_GENERAL_SLOT; i < VK_TEX_SLOTS; ++i) {
        VkTexSlot& s = g_tex_cache[i];
        // A slot filled from the guest does not match once a pack entry is found, nor the other
        // way round, so the picture changes over when the pack does.
        if (!same_place(s) || s.scale != scale || s.from_pack != from_pack) continue;
        if (same_content(s)) {
            s.last_use = ++g_use_tick;
            s.batch = g_batch_id;
            return i;
        }
        // Same place and image shape but other content, as with an animated texture: it can be
        // refilled without taking another slot. Slots used in this batch are left out, because
        // earlier draws still need the old content.
        if (s.batch != g_batch_id && s.img_w == img_w && s.img_h == img_h && s.comp_fmt == comp && s.mips == mips)
            candidate = i;
    }

    // Vulkan wants a copy's buffer offset to be a multiple of the texel block size: 16 bytes for
    // BC7 and ASTC 4x4, 4 for RGBA8.
    const VkDeviceSize align = comp ? 16 : 4;
    if (!staging_fits(align_up(g_tex_staging_off, align), size)) vk_flush();

    const int slot = candidate >= 0 ? candidate : alloc_tex_slot(img_w, img_h, comp, mips);
    if (slot < 0) return 0;
    VkTexSlot& s = g_tex_cache[slot];

    // The slot's allocation may have flushed; the offset is taken afterwards.
    const VkDeviceSize offset = align_up(g_tex_staging_off, align);
    if (!staging_fits(offset, size)) {
        // Only uploads that an empty flush kept can leave no room here.
        forget_identity(s);
        return 0;
    }
    uint8_t* dst = g_tex_staging_ptr + offset;
    if (pack) std::memcpy(dst, pack->data, size);
    else stage_guest(state, dst, w, h);

    g_tex_staging_off = offset + size;
    g_tex_uploads[g_num_tex_uploads++] = VkTexUpload{slot, (uint32_t)offset, img_w, img_h};
    // The identity is written after the texels are staged and the record is queued, so a slot does
    // not claim content it was not given.
    s.addr = addr;
    s.bufw = bufw;
    s.w = w;
    s.h = h;
    s.fmt = (int32_t)fmt;
    s.swz = swz;
    s.clut_cfg = cfg;
    s.clut_hash = C;
    s.data_hash = H;
    s.last_use = ++g_use_tick;
    s.batch = g_batch_id;
    s.scale = scale;
    s.from_pack = from_pack;
    return slot;
}

// Handles slots 0 and 1 and ignores other indices. The image is made on the first call; later
// calls only queue a new texel.
void queue_solid_texture(int slot, uint32_t rgba) {
    if (slot < 0 || slot >= FIRST_GENERAL_SLOT) return;
    VkTexSlot& s = g_tex_cache[slot];
    if (!s.in_use) {
        if (create_image_mips(1, 1, 1, VK_FORMAT_R8G8B8A8_UNORM,
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                              &s.img, &s.mem, &s.view) != 0 ||
            tex_desc_write(slot) != 0) {
            // Leaves in_use at 0, so the next call tries to create the image again.
            destroy_slot_image(s);
            return;
        }
        s.in_use = 1;
        s.w = s.h = 1;
        s.img_w = s.img_h = 1;
        s.mips = 1;
        s.scale = 1;
        s.uploaded = 0;
    }
    const VkDeviceSize offset = align_up(g_tex_staging_off, 4);
    // Does not flush to make room: without space for 4 bytes the slot keeps its present content.
    if (!staging_fits(offset, 4)) return;
    std::memcpy(g_tex_staging_ptr + offset, &rgba, 4);
    g_tex_staging_off = offset + 4;
    g_tex_uploads[g_num_tex_uploads++] = VkTexUpload{slot, (uint32_t)offset, 1, 1};
    s.batch = g_batch_id;
}
