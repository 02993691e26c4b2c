// Diagnostics of the direct present, all off by default: the present-wait
// thread (when each present reached the screen), the phase log (one line per
// present and per shown present) and screenshots of the swapchain image that
// was actually handed to the screen.
#include "graphics/vk_present_internal.h"

#include "platform/file_replace.h"
#include "runtime/log.h"
#include "runtime/threadman.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

std::atomic<uint64_t> g_pw_sent{0};
int g_pw_started;
std::mutex g_pw_wait_m;
FILE* g_phl;
const char* g_dp_reason = "";
uint64_t g_dp_acq_us;
char g_dp_shot_file[1100];

namespace {

// A host-visible buffer a copy lands in.
struct ShotBuf {
    VkBuffer buf;
    VkDeviceMemory mem;
    void* map;
    int coh;
    VkDeviceSize size;
};

// One capture of the "both" mode.
struct PairRec {
    uint64_t vb;     // the frame's vertical blank
    uint64_t raw_vb; // g_front_vb just before the submission
    uint32_t ext_w, ext_h;
    DpRect pic;
};

constexpr int PAIRS = 3;
constexpr VkDeviceSize RAW_BYTES = (VkDeviceSize)VK_RT_W * VK_RT_H * 4;

struct ShotState {
    int mode = -1; // -1 until the list and the mode were read
    DpShotList list;
    int next;
    // The present being built.
    int due;
    uint64_t due_vb;
    // Normal mode: the copy of the present recorded last, until it is written.
    int pending;
    ShotBuf one;
    uint32_t one_w, one_h;
    // "both" mode.
    ShotBuf shown[PAIRS], raw[PAIRS];
    PairRec rec[PAIRS];
    int pairs;    // captures submitted
    int recorded; // capture recorded by the present being built, or -1
};
ShotState s_shot;

void free_buf(ShotBuf* b) {
    if (b->mem) {
        if (b->map) vkUnmapMemory(g_dev, b->mem);
        vkFreeMemory(g_dev, b->mem, nullptr);
    }
    if (b->buf) vkDestroyBuffer(g_dev, b->buf, nullptr);
    *b = ShotBuf{};
}

int make_buf(ShotBuf* b, VkDeviceSize size) {
    *b = ShotBuf{};
    if (create_buffer("present-shot", size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 0, &b->buf, &b->mem,
                      &b->map, &b->coh, nullptr) != 0 ||
        !b->map) {
        free_buf(b);
        return -1;
    }
    b->size = size;
    return 0;
}

// Host reads of a buffer the GPU wrote, after its fence.
void invalidate(const ShotBuf& b) {
    if (b.coh) return;
    VkMappedMemoryRange r{};
    r.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    r.memory = b.mem;
    r.size = VK_WHOLE_SIZE;
    vkInvalidateMappedMemoryRanges(g_dev, 1, &r);
}

VkDeviceSize ext_bytes() { return (VkDeviceSize)g_dp_ext_w * g_dp_ext_h * 4; }

// The acquired image out into a buffer, and back to PRESENT_SRC_KHR for the
// present that follows.
void record_image_copy(VkCommandBuffer cmd, VkImage image, const ShotBuf& b) {
    vk_image_barrier(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_MEMORY_READ_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy c{};
    c.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    c.imageSubresource.layerCount = 1;
    c.imageExtent = {g_dp_ext_w, g_dp_ext_h, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, b.buf, 1, &c);
    vk_image_barrier(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_READ_BIT, 0,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    VkMemoryBarrier mb{};
    mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb,
                         0, nullptr, 0, nullptr);
}

// The front image (left in TRANSFER_SRC_OPTIMAL by every frame copy) into a
// buffer.
void record_front_copy(VkCommandBuffer cmd, const ShotBuf& b) {
    VkBufferImageCopy c{};
    c.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    c.imageSubresource.layerCount = 1;
    c.imageExtent = {(uint32_t)VK_RT_W, (uint32_t)VK_RT_H, 1};
    vkCmdCopyImageToBuffer(cmd, g_front_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, b.buf, 1, &c);
}

void read_settings() {
    dp_shot_parse(std::getenv("QUORVANTIL_VK_PRESENT_SHOT"), &s_shot.list);
    s_shot.mode = dp_shot_mode(std::getenv("QUORVANTIL_HFPS_SHOT_EXTRA"));
    s_shot.recorded = -1;
}

// A copy whose present never reached its after-step (the submission
// failed): its buffer is let go once nothing can still write it.
void drop_stale_copy() {
    if (!s_shot.pending) return;
    vk_wait_fence(g_dp_fence[0]);
    vk_wait_fence(g_dp_fence[1]);
    free_buf(&s_shot.one);
    s_shot.pending = 0;
}

// The pair buffers from capture s_shot.pairs on; a presented-image buffer
// made for a smaller extent is made again (it was never submitted).
void make_pair_buffers() {
    for (int c = s_shot.pairs; c < PAIRS; ++c) {
        if (s_shot.shown[c].buf && s_shot.shown[c].size < ext_bytes()) free_buf(&s_shot.shown[c]);
        if (!s_shot.shown[c].buf) make_buf(&s_shot.shown[c], ext_bytes());
        if (!s_shot.raw[c].buf) make_buf(&s_shot.raw[c], RAW_BYTES);
    }
}

void after_normal(int slot, const DpRect& pic) {
    const VkResult w = vk_wait_fence(g_dp_fence[slot]);
    if (w == VK_SUCCESS) {
        invalidate(s_shot.one);
        const DpShotList& l = s_shot.list;
        if (l.n == 1 && std::strstr(l.path, ".ppm"))
            std::snprintf(g_dp_shot_file, sizeof g_dp_shot_file, "%s", l.path);
        else
            std::snprintf(g_dp_shot_file, sizeof g_dp_shot_file, "%s_%llu.ppm", l.path,
                          (unsigned long long)s_shot.due_vb);
        const int r = dp_write_shot_cut(static_cast<const uint32_t*>(s_shot.one.map), s_shot.one_w,
                                        s_shot.one_h, pic.ox, pic.oy, pic.w, pic.h,
                                        g_dp_fmt == VK_FORMAT_B8G8R8A8_UNORM);
        s_shot.next++;
        if (r == 0)
            psp_log("vulkan: direct present: captured the swapchain image of vblank %llu to %s\n",
                    (unsigned long long)s_shot.due_vb, g_dp_shot_file);
        else
            psp_log("vulkan: direct present: could not write the swapchain image of vblank %llu "
                    "to %s (%s)\n",
                    (unsigned long long)s_shot.due_vb, g_dp_shot_file, std::strerror(errno));
    }
    free_buf(&s_shot.one);
    s_shot.pending = 0;
}

int write_named(const char* suffix, int n, const uint32_t* px, uint32_t w, uint32_t h, const DpRect* pic) {
    std::snprintf(g_dp_shot_file, sizeof g_dp_shot_file, "%s_%d_%s.ppm", s_shot.list.path, n, suffix);
    const int r = pic ? dp_write_shot_cut(px, w, h, pic->ox, pic->oy, pic->w, pic->h,
                                          g_dp_fmt == VK_FORMAT_B8G8R8A8_UNORM)
                      : dp_write_shot(px, w, h, 0);
    if (r != 0)
        psp_log("vulkan: direct present: shot %d: could not write %s (%s)\n", n, g_dp_shot_file,
                std::strerror(errno));
    return r;
}

// After the present that made the last capture of the "both" mode. Each
// capture is written with its own extent: the swapchain may have changed
// size between them.
void after_pairs() {
    if (vk_wait_fence(g_dp_fence[0]) != VK_SUCCESS || vk_wait_fence(g_dp_fence[1]) != VK_SUCCESS)
        return;
    for (int n = 0; n < PAIRS; ++n) {
        const PairRec& r = s_shot.rec[n];
        invalidate(s_shot.shown[n]);
        invalidate(s_shot.raw[n]);
        const int a = write_named("shown", n, static_cast<const uint32_t*>(s_shot.shown[n].map),
                                  r.ext_w, r.ext_h, &r.pic);
        const int b = write_named("raw", n, static_cast<const uint32_t*>(s_shot.raw[n].map),
                                  VK_RT_W, VK_RT_H, nullptr);
        if (a == 0 && b == 0)
            psp_log("vulkan: direct present: shot %d: guest vblank %llu, raw vblank %llu, journal "
                    "%llu, phase %.4f, effects at %.4f, shown at %dx%d (picture %dx%d at %d,%d)\n",
                    n, (unsigned long long)r.vb, (unsigned long long)r.raw_vb, 0ull, -1.0, 0.0,
                    (int)r.ext_w, (int)r.ext_h, r.pic.w, r.pic.h, r.pic.ox, r.pic.oy);
    }
    s_shot.next++;
}

} // namespace

// ---------------------------------------------------------------------------
// Shot list and files
// ---------------------------------------------------------------------------

void dp_shot_parse(const char* text, DpShotList* out) {
    *out = DpShotList{};
    if (!text) return;
    const char* colon = std::strrchr(text, ':');
    if (!colon) return;
    size_t len = (size_t)(colon - text);
    if (len > sizeof out->path - 1) len = sizeof out->path - 1;
    std::memcpy(out->path, text, len);
    out->path[len] = '\0';
    const char* p = colon + 1;
    while (*p && out->n < DP_SHOT_MAX) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(p, &end, 0);
        out->vb[out->n++] = end == p ? 0 : v;
        if (*end != ',') break;
        p = end + 1;
    }
}

int dp_shot_mode(const char* value) {
    if (!value) return 0;
    if (std::strcmp(value, "both") == 0) return 2;
    return value[0] && value[0] != '0' ? 1 : 0;
}

int dp_write_shot(const uint32_t* pixels, uint32_t width, uint32_t height, int bgra) {
    // A fresh file renamed over the old one once whole: a cut-off picture
    // would pass for the real one, and a failure removes only what this
    // call created.
    RivoReplace out;
    if (rivo_replace_open(&out, g_dp_shot_file, 0) != 0) return -1;
    FILE* f = rivo_replace_stream(&out);
    int err = 0; // the first failure's errno
    errno = 0;
    uint8_t* row = f ? static_cast<uint8_t*>(std::malloc((size_t)width * 3 + 1)) : nullptr;
    if (!row || std::fprintf(f, "P6\n%u %u\n255\n", width, height) < 0) err = errno ? errno : EIO;
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    for (uint32_t y = 0; !err && y < height; ++y) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels + (size_t)y * width);
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3 + 0] = src[x * 4 + r];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + b];
        }
        if (std::fwrite(row, 3, width, f) != width) err = errno ? errno : EIO;
    }
    std::free(row);
    if (err) {
        rivo_replace_abort(&out);
        errno = err;
        return -1;
    }
    return rivo_replace_commit(&out);
}

int dp_write_shot_cut(const uint32_t* pixels, uint32_t ext_w, uint32_t ext_h, int ox, int oy,
                      int pic_w, int pic_h, int bgra) {
    if (pic_w > 0 && pic_h > 0 && pic_w % VK_RT_W == 0 && pic_h % VK_RT_H == 0) {
        const int g = pic_w / VK_RT_W;
        // Only a picture that lies inside the image is sampled.
        const bool inside = ox >= 0 && oy >= 0 &&
                            (int64_t)ox + (int64_t)g * (VK_RT_W - 1) < (int64_t)ext_w &&
                            (int64_t)oy + (int64_t)g * (VK_RT_H - 1) < (int64_t)ext_h;
        if (inside) {
            uint32_t* out = static_cast<uint32_t*>(std::malloc(RAW_BYTES));
            if (!out) return -1;
            for (int y = 0; y < VK_RT_H; ++y) {
                const uint32_t* src = pixels + (size_t)(oy + g * y) * ext_w + ox;
                for (int x = 0; x < VK_RT_W; ++x) out[y * VK_RT_W + x] = src[(size_t)g * x];
            }
            const int r = dp_write_shot(out, VK_RT_W, VK_RT_H, bgra);
            std::free(out);
            return r;
        }
    }
    return dp_write_shot(pixels, ext_w, ext_h, bgra);
}

// ---------------------------------------------------------------------------
// Screenshot hooks of the present
// ---------------------------------------------------------------------------

void dp_shot_reset_for_tests() {
    s_shot.mode = -1;
    s_shot.next = 0;
}

int dp_shot_due(uint64_t frame_vb) {
    if (s_shot.mode < 0) read_settings();
    drop_stale_copy();
    s_shot.due = 0;
    s_shot.recorded = -1;
    if (!g_dp_shot_ok || s_shot.next >= s_shot.list.n) return 0;
    const uint64_t entry = s_shot.list.vb[s_shot.next];
    if (s_shot.mode == 0) {
        s_shot.due = frame_vb >= entry;
    } else if (s_shot.mode == 2 && s_shot.pairs < PAIRS) {
        if (frame_vb >= entry || entry - frame_vb <= 90) make_pair_buffers();
        const int c = s_shot.pairs;
        s_shot.due = frame_vb >= entry && s_shot.shown[c].buf && s_shot.raw[c].buf;
    }
    s_shot.due_vb = frame_vb;
    return s_shot.due;
}

void dp_shot_record(VkCommandBuffer cmd, VkImage image) {
    if (!s_shot.due) return;
    s_shot.due = 0;
    if (s_shot.mode == 0) {
        if (make_buf(&s_shot.one, ext_bytes()) != 0) return;
        s_shot.one_w = g_dp_ext_w;
        s_shot.one_h = g_dp_ext_h;
        record_image_copy(cmd, image, s_shot.one);
        s_shot.pending = 1;
        return;
    }
    const int c = s_shot.pairs;
    PairRec& r = s_shot.rec[c];
    r.vb = s_shot.due_vb;
    r.ext_w = g_dp_ext_w;
    r.ext_h = g_dp_ext_h;
    record_front_copy(cmd, s_shot.raw[c]);
    record_image_copy(cmd, image, s_shot.shown[c]);
    s_shot.recorded = c;
}

void dp_shot_pre_submit() {
    // The flip's copy stores g_front_vb from the guest thread.
    if (s_shot.recorded >= 0)
        s_shot.rec[s_shot.recorded].raw_vb =
            std::atomic_ref<uint64_t>(g_front_vb).load(std::memory_order_relaxed);
}

void dp_shot_after(int slot, const DpRect& pic) {
    if (slot < 0 || slot > 1) return;
    if (s_shot.pending) {
        after_normal(slot, pic);
        return;
    }
    // A capture counts once its present was submitted; one whose present
    // stopped before that is made again by the next present.
    if (s_shot.recorded < 0) return;
    s_shot.rec[s_shot.recorded].pic = pic;
    s_shot.recorded = -1;
    if (++s_shot.pairs == PAIRS) after_pairs();
}

// ---------------------------------------------------------------------------
// Phase log and present wait
// ---------------------------------------------------------------------------

void dp_phase_open() {
    if (g_phl) return;
    const char* name = std::getenv("QUORVANTIL_PHASE_LOG");
    if (!name || !*name) return;
    FILE* f = std::fopen(name, "w");
    if (!f) return;
    std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    // The present-wait thread reads the log under this lock.
    std::lock_guard<std::mutex> lock(g_pw_wait_m);
    g_phl = f;
}

void dp_phase_present(uint64_t frame_vb) {
    if (!g_phl) return;
    const uint64_t id = g_pw_ok ? g_pw_sent.load() : (uint64_t)g_dp_frame;
    const char* reason = g_dp_reason && *g_dp_reason ? g_dp_reason : "-";
    std::fprintf(g_phl, "P %llu %llu %llu %.4f %llu %s %llu\n", (unsigned long long)id,
                 (unsigned long long)g_dp_acq_us, 0ull, -1.0, 0ull, reason,
                 (unsigned long long)frame_vb);
}

void* dp_pw_thread(void*) {
    const auto wait_present =
        reinterpret_cast<PFN_vkWaitForPresentKHR>(vkGetDeviceProcAddr(g_dev, "vkWaitForPresentKHR"));
    if (!wait_present) return nullptr;
    const auto nap = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    uint64_t a = 1;
    uint64_t gen = 0;
    int timeouts = 0;
    for (;;) {
        if (g_pw_retiring.load()) {
            nap();
            continue;
        }
        std::unique_lock<std::mutex> lock(g_pw_wait_m);
        if (!std::atomic_ref<int>(g_direct_live).load(std::memory_order_relaxed)) return nullptr;
        const uint64_t cur = g_dp_sc_gen.load();
        if (cur != gen) {
            a = g_pw_sent.load() + 1;
            timeouts = 0;
            gen = cur;
        }
        // The identifier is checked before the swapchain is looked at: a
        // present that carried it was made after the swapchain was.
        if (!g_pw_retiring.load() && g_pw_sent.load() >= a && g_dp_sc != VK_NULL_HANDLE) {
            FILE* phl = g_phl;
            const VkResult r = wait_present(g_dev, g_dp_sc, a, 20000000ull);
            lock.unlock();
            // A teardown that began during the wait: its answer is not
            // reported, but the present it was for is not waited for again.
            if (g_pw_retiring.load()) {
                if (r != VK_TIMEOUT) {
                    ++a;
                    timeouts = 0;
                }
                continue;
            }
            if (r == VK_TIMEOUT) {
                if (timeouts <= 23) {
                    ++timeouts;
                    continue;
                }
                a = g_pw_sent.load();
            } else if (r != VK_SUCCESS) {
                a = g_pw_sent.load();
            } else if (phl) {
                std::fprintf(phl, "S %llu %llu\n", (unsigned long long)a,
                             (unsigned long long)psp_host_mono_us());
            }
            ++a;
            timeouts = 0;
            continue;
        }
        lock.unlock();
        nap();
    }
}

void dp_pw_start() {
    if (!g_pw_ok || g_pw_started) return;
    pthread_t t;
    if (pthread_create(&t, nullptr, dp_pw_thread, nullptr) != 0) return;
    pthread_detach(t);
    g_pw_started = 1;
    psp_report("vulkan: present_wait on: perf-shown lines give the screen's own intervals\n");
}
