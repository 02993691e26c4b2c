// Vulkan flush, submission and read-back.
//
// On the copy path guest video memory is the master copy of the frame buffer
// and the depth buffer: a flush uploads the part of them that the batch
// covers into the GPU targets, draws, and writes the same part back in the
// guest's pixel format, so that the game, the display and the software paths
// always see what was drawn. When the frame is resident on the GPU (direct
// present) nothing is staged, and up to three command sets are in flight.
//
// Unchanged rectangles of 8888 frame buffers are not uploaded again: a
// staging slot remembers the guest rectangle it holds and the memory stamp of
// that rectangle after its write-back, and as long as the stamp is the same
// the staged pixels are still the guest's.
//
// A device that fails (a submit, a wait, a recording call) is marked lost;
// from then on a flush only empties the batch: nothing is submitted, nothing
// is waited for and nothing is written back into guest memory.
#include "graphics/vk_internal.h"
#include "graphics/qvtx.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "graphics/vk_present.h"
#include "runtime/log.h"
#include "runtime/memory.h"

#include <cstdlib>
#include <cstring>

uint64_t g_seq;
uint64_t g_done_seq;
int g_cur;
uint64_t g_fb_clock;
VkZStage g_stg_z;

namespace {

constexpr uint64_t STAMP_NONE = UINT64_MAX; // psp_mem_stamp: range not trackable
constexpr VkDeviceSize MAP_ALIGN = 256;     // multiple of every nonCoherentAtomSize
constexpr int MAX_REGION_MIPS = 14;         // 8192 texels down to 1

// Whether each set's last submission ran the pixel query.
bool g_query_used[VK_MAX_INFLIGHT];
// The last submission whose vertices and texels came from each set's
// windows. Set-up hands out window 0 before the first submission, which by
// number belongs to set 1 when several sets exist, so a window is released by
// what actually used it rather than by its number alone.
uint64_t g_win_seq[VK_MAX_INFLIGHT];

int set_count() { return g_nfl >= 1 && g_nfl <= VK_MAX_INFLIGHT ? g_nfl : 1; }

// The set whose windows the current batch fills.
int window_set() {
    const VkDeviceSize w = g_vbo_win_off / VK_VBO_WINDOW;
    return w < (VkDeviceSize)VK_MAX_INFLIGHT ? (int)w : 0;
}

struct Rect {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const Rect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

struct SkipEnv {
    bool skip;  // QUORVANTIL_UPLOAD_SKIP: on unless it begins with '0'
    bool check; // QUORVANTIL_UPLOAD_CHECK: on when set, non-empty and not '0...'
};

const SkipEnv& skip_env() {
    static const SkipEnv env = [] {
        SkipEnv e{};
        const char* s = std::getenv("QUORVANTIL_UPLOAD_SKIP");
        e.skip = !(s && s[0] == '0');
        const char* c = std::getenv("QUORVANTIL_UPLOAD_CHECK");
        e.check = c && c[0] && c[0] != '0';
        return e;
    }();
    return env;
}

// The batch's dirty rectangle inside the target; an empty one is 0 x 0 at
// the origin.
Rect dirty_rect() {
    Rect r{g_dirty_x0 < 0 ? 0 : g_dirty_x0, g_dirty_y0 < 0 ? 0 : g_dirty_y0,
           g_dirty_x1 > VK_RT_W ? VK_RT_W : g_dirty_x1, g_dirty_y1 > VK_RT_H ? VK_RT_H : g_dirty_y1};
    if (r.empty()) r = Rect{0, 0, 0, 0};
    return r;
}

// Guest address of pixel (x, y) of a buffer; guest addresses wrap at 32 bits.
inline uint32_t pixel_addr(uint32_t base, uint32_t stride, uint32_t bpp, int x, int y) {
    return base + ((uint32_t)y * stride + (uint32_t)x) * bpp;
}

// Memory stamp of a rectangle of a buffer: from its first pixel to its last.
uint64_t rect_stamp(uint32_t base, uint32_t stride, uint32_t bpp, const Rect& r) {
    const uint64_t len = ((uint64_t)(r.x1 - r.x0) + (uint64_t)(r.y1 - r.y0 - 1) * stride) * bpp;
    return psp_mem_stamp(pixel_addr(base, stride, bpp, r.x0, r.y0), len);
}

// The mapped range of a staging buffer (rows of 480 values of b bytes) that
// covers a rectangle, in whole 256-byte units.
VkMappedMemoryRange staging_range(VkDeviceMemory mem, VkDeviceSize alloc, const Rect& r, VkDeviceSize b) {
    VkMappedMemoryRange m{};
    m.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    m.memory = mem;
    m.offset = ((VkDeviceSize)r.y0 * VK_RT_W + (VkDeviceSize)r.x0) * b / MAP_ALIGN * MAP_ALIGN;
    const VkDeviceSize end =
        (((VkDeviceSize)(r.y1 - 1) * VK_RT_W + (VkDeviceSize)r.x1) * b + MAP_ALIGN - 1) / MAP_ALIGN * MAP_ALIGN;
    m.size = end > alloc ? VK_WHOLE_SIZE : end - m.offset;
    return m;
}

// The first bytes of a buffer window written by the host, for memory that is
// not coherent.
VkMappedMemoryRange window_range(VkDeviceMemory mem, VkDeviceSize alloc, VkDeviceSize off, VkDeviceSize bytes) {
    VkMappedMemoryRange m{};
    m.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    m.memory = mem;
    m.offset = off / MAP_ALIGN * MAP_ALIGN;
    const VkDeviceSize end = (off + bytes + MAP_ALIGN - 1) / MAP_ALIGN * MAP_ALIGN;
    m.size = end > alloc ? VK_WHOLE_SIZE : end - m.offset;
    return m;
}

// A failed call leaves the flush's result unknown: the device is treated as
// lost and the caller stops.
bool vk_ok(const char* where, VkResult r) {
    if (r == VK_SUCCESS) return true;
    vk_mark_lost(where, r);
    return false;
}

bool lost() { return g_vk_lost.load() != 0; }

void memory_barrier(VkCommandBuffer cmd, VkAccessFlags src_access, VkAccessFlags dst_access,
                    VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 1, &b, 0, nullptr, 0, nullptr);
}

// One copy of the whole 480x272 target to or from a staging buffer.
VkBufferImageCopy whole_target(VkImageAspectFlags aspect) {
    VkBufferImageCopy c{};
    c.imageSubresource = {aspect, 0, 0, 1};
    c.imageExtent = {(uint32_t)VK_RT_W, (uint32_t)VK_RT_H, 1};
    return c;
}

// ---------------------------------------------------------------------------
// Staging: guest memory to the staging buffers and back
// ---------------------------------------------------------------------------

// Bytes per guest pixel and whether the format is one of the 16-bit ones.
inline bool fmt16(uint32_t fmt) { return fmt < 3; }
inline uint32_t fmt_bpp(uint32_t fmt) { return fmt16(fmt) ? 2 : 4; }

void upload_color(VkFbStage& st, uint32_t fmt, const Rect& r) {
    const uint32_t bpp = fmt_bpp(fmt);
    const uint32_t w = (uint32_t)(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y) {
        uint32_t* dst = st.ptr + (size_t)y * VK_RT_W + r.x0;
        const uint32_t row = pixel_addr(g_fb_addr, g_fb_stride, bpp, r.x0, y);
        if (const void* src = psp_mem_ptr(row, (uint64_t)w * bpp)) {
            psp_color_expand_row(src, dst, w, fmt);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x)
            dst[x] = fmt16(fmt) ? psp_color_expand(psp_read16(row + x * 2), fmt) : psp_read32(row + x * 4);
    }
}

void upload_depth(const Rect& r) {
    const uint32_t w = (uint32_t)(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y) {
        uint16_t* dst = g_zb_staging_ptr + (size_t)y * VK_RT_W + r.x0;
        const uint32_t row = pixel_addr(g_batch_zaddr, g_batch_zbw, 2, r.x0, y);
        if (const void* src = psp_mem_ptr(row, (uint64_t)w * 2)) {
            std::memcpy(dst, src, (size_t)w * 2);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) dst[x] = (uint16_t)psp_read16(row + x * 2);
    }
}

void write_back_color(const VkFbStage& st, uint32_t fmt, const Rect& r) {
    const uint32_t bpp = fmt_bpp(fmt);
    const uint32_t w = (uint32_t)(r.x1 - r.x0);
    uint16_t packed[VK_RT_W];
    for (int y = r.y0; y < r.y1; ++y) {
        const uint32_t* src = st.ptr + (size_t)y * VK_RT_W + r.x0;
        const uint32_t row = pixel_addr(g_fb_addr, g_fb_stride, bpp, r.x0, y);
        if (!fmt16(fmt)) {
            if (void* dst = psp_mem_ptr(row, (uint64_t)w * 4)) {
                std::memcpy(dst, src, (size_t)w * 4);
                psp_mem_note_write(row, (uint64_t)w * 4);
            } else {
                for (uint32_t x = 0; x < w; ++x) psp_write32(row + x * 4, src[x]);
            }
            continue;
        }
        // A whole row through the block writer counts the writes like the
        // accessors do; a row that leaves its region goes pixel by pixel.
        psp_color_pack_row(src, packed, w, fmt);
        if (psp_mem_write_block(row, packed, (uint64_t)w * 2) != 0)
            for (uint32_t x = 0; x < w; ++x) psp_write16(row + x * 2, packed[x]);
    }
}

void write_back_depth(const Rect& r) {
    const uint32_t w = (uint32_t)(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y) {
        const uint16_t* src = g_zb_staging_ptr + (size_t)y * VK_RT_W + r.x0;
        const uint32_t row = pixel_addr(g_batch_zaddr, g_batch_zbw, 2, r.x0, y);
        if (void* dst = psp_mem_ptr(row, (uint64_t)w * 2)) {
            std::memcpy(dst, src, (size_t)w * 2);
            psp_mem_note_write(row, (uint64_t)w * 2);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) psp_write16(row + x * 2, src[x]);
    }
}

// The frame-buffer staging slot for this flush: with two slots, one that
// already holds the rectangle unchanged, else the one used least recently.
int choose_fb_slot(bool skip_ok, const Rect& r, uint64_t stamp) {
    int pick = 0;
    if (g_fb_nslots >= 2) {
        pick = -1;
        if (skip_ok && stamp != STAMP_NONE) {
            for (int i = 0; i < 2 && pick < 0; ++i) {
                const VkFbStage& s = g_fbs[i];
                if (s.valid && s.addr == g_fb_addr && s.stride == g_fb_stride && Rect{s.x0, s.y0, s.x1, s.y1} == r &&
                    s.stamp == stamp)
                    pick = i;
            }
        }
        if (pick < 0) {
            pick = g_fbs[1].last_use < g_fbs[0].last_use ? 1 : 0;
            g_fbs[pick].valid = 0;
        }
    }
    g_fbs[pick].last_use = ++g_fb_clock;
    return pick;
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

void record_texture_uploads(VkCommandBuffer cmd) {
    for (int i = 0; i < g_num_tex_uploads; ++i) {
        const VkTexUpload& u = g_tex_uploads[i];
        if (u.slot < 0 || u.slot >= VK_TEX_SLOTS) continue;
        VkTexSlot& s = g_tex_cache[u.slot];
        // A record that no longer fits its slot's image would copy outside it.
        if (!s.in_use || s.img == VK_NULL_HANDLE || u.width != s.img_w || u.height != s.img_h || u.width < 1 ||
            u.height < 1)
            continue;
        const uint32_t levels = s.mips >= 1 ? (uint32_t)s.mips : 1;
        const uint32_t regions = levels >= 2 && levels <= MAX_REGION_MIPS ? levels : 1;

        VkBufferImageCopy copies[MAX_REGION_MIPS];
        uint64_t off = u.offset;
        int w = u.width, h = u.height;
        for (uint32_t l = 0; l < regions; ++l) {
            VkBufferImageCopy& c = copies[l];
            c = VkBufferImageCopy{};
            c.bufferOffset = g_tex_win_off + off;
            c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, l, 0, 1};
            c.imageExtent = {(uint32_t)w, (uint32_t)h, 1};
            off += s.comp_fmt ? psp_qvtx_payload_size(w, h) : (uint64_t)w * (uint64_t)h * 4;
            w = (w < 2 ? 2 : w) / 2;
            h = (h < 2 ? 2 : h) / 2;
        }
        // Staged bytes must lie inside this set's window.
        if (off > g_tex_cap) continue;

        vk_image_barrier(cmd, s.img, VK_IMAGE_ASPECT_COLOR_BIT, levels, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT);
        vkCmdCopyBufferToImage(cmd, g_tex_staging_buf, s.img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, regions, copies);
        vk_image_barrier(cmd, s.img, VK_IMAGE_ASPECT_COLOR_BIT, levels, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        s.uploaded = 1;
    }
}

// Copy path: the staged rectangle(s) into the targets before drawing.
void record_target_upload(VkCommandBuffer cmd, const VkFbStage& st, bool with_depth) {
    vk_image_barrier(cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    vk_image_barrier(cmd, g_depth_img, VK_IMAGE_ASPECT_DEPTH_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkBufferImageCopy color = whole_target(VK_IMAGE_ASPECT_COLOR_BIT);
    vkCmdCopyBufferToImage(cmd, st.buf, g_color_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &color);
    if (with_depth) {
        const VkBufferImageCopy depth = whole_target(VK_IMAGE_ASPECT_DEPTH_BIT);
        vkCmdCopyBufferToImage(cmd, g_zb_staging_buf, g_depth_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &depth);
    }
    const VkPipelineStageFlags dst_stages =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    vk_image_barrier(cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, dst_stages);
    vk_image_barrier(cmd, g_depth_img, VK_IMAGE_ASPECT_DEPTH_BIT, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, dst_stages);
}

// Copy path: the targets back into the staging buffers after drawing.
void record_target_readback(VkCommandBuffer cmd, const VkFbStage& st, bool with_depth) {
    const VkPipelineStageFlags src_stages =
        VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    vk_image_barrier(cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_ACCESS_TRANSFER_READ_BIT, src_stages, VK_PIPELINE_STAGE_TRANSFER_BIT);
    vk_image_barrier(cmd, g_depth_img, VK_IMAGE_ASPECT_DEPTH_BIT, 1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_ACCESS_TRANSFER_READ_BIT, src_stages, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkBufferImageCopy color = whole_target(VK_IMAGE_ASPECT_COLOR_BIT);
    vkCmdCopyImageToBuffer(cmd, g_color_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st.buf, 1, &color);
    if (with_depth) {
        const VkBufferImageCopy depth = whole_target(VK_IMAGE_ASPECT_DEPTH_BIT);
        vkCmdCopyImageToBuffer(cmd, g_depth_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, g_zb_staging_buf, 1, &depth);
    }
    memory_barrier(cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_PIPELINE_STAGE_HOST_BIT);
}

// The render pass over the batch's commands; returns whether the pixel query
// was begun.
bool record_draws(VkCommandBuffer cmd, VkQueryPool query) {
    VkRenderPassBeginInfo rp{};
    rp.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rp.renderPass = g_render_pass;
    rp.framebuffer = g_framebuffer;
    rp.renderArea = {{0, 0}, {(uint32_t)VK_RT_W, (uint32_t)VK_RT_H}};
    vkCmdBeginRenderPass(cmd, &rp, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport vp{0.0f, 0.0f, (float)VK_RT_W, (float)VK_RT_H, 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    const VkDeviceSize vbo_off = g_vbo_win_off;
    vkCmdBindVertexBuffers(cmd, 0, 1, &g_vbo_buf, &vbo_off);

    bool query_begun = false, query_active = false;
    bool have_key = false, have_set = false, have_scissor = false;
    uint64_t bound_key = 0;
    int bound_slot = -1, bound_linear = -1;
    VkRect2D bound_scissor{};

    const int ncmds = g_num_cmds < VK_MAX_CMDS ? g_num_cmds : VK_MAX_CMDS;
    for (int i = 0; i < ncmds; ++i) {
        const VkDrawCmd& c = g_cmds[i];
        if (query) {
            if (c.writes_color && !query_begun) {
                vkCmdBeginQuery(cmd, query, 0, g_precise_query ? VK_QUERY_CONTROL_PRECISE_BIT : 0);
                query_begun = query_active = true;
            } else if (!c.writes_color && query_active) {
                vkCmdEndQuery(cmd, query, 0);
                query_active = false;
            }
        }
        // Vertices outside what this batch wrote are not drawn.
        if (c.count == 0 || c.first > g_vbo_count || c.count > g_vbo_count - c.first) continue;

        if (!have_key || c.key != bound_key) {
            const VkPipeline p = get_pipeline(c.key);
            if (p == VK_NULL_HANDLE) continue;
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
            bound_key = c.key;
            have_key = true;
        }
        if (!have_set || c.slot != bound_slot || c.linear != bound_linear) {
            // A slot without descriptor sets (it could not be made) samples
            // the white texture instead.
            const VkTexSlot* s = c.slot >= 0 && c.slot < VK_TEX_SLOTS ? &g_tex_cache[c.slot] : nullptr;
            VkDescriptorSet set = s ? (c.linear ? s->ds_linear : s->ds_nearest) : VK_NULL_HANDLE;
            if (set == VK_NULL_HANDLE) set = c.linear ? g_tex_cache[0].ds_linear : g_tex_cache[0].ds_nearest;
            if (set == VK_NULL_HANDLE) continue;
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_pipe_layout, 0, 1, &set, 0, nullptr);
            bound_slot = c.slot;
            bound_linear = c.linear;
            have_set = true;
        }
        const int64_t left = c.sx > 0 ? c.sx : 0, top = c.sy > 0 ? c.sy : 0;
        const int64_t right = (int64_t)c.sx + c.sw < VK_RT_W ? (int64_t)c.sx + c.sw : VK_RT_W;
        const int64_t bottom = (int64_t)c.sy + c.sh < VK_RT_H ? (int64_t)c.sy + c.sh : VK_RT_H;
        const VkRect2D sc{{(int32_t)left, (int32_t)top},
                          {(uint32_t)(right > left ? right - left : 0), (uint32_t)(bottom > top ? bottom - top : 0)}};
        if (!have_scissor || std::memcmp(&sc, &bound_scissor, sizeof sc) != 0) {
            vkCmdSetScissor(cmd, 0, 1, &sc);
            bound_scissor = sc;
            have_scissor = true;
        }
        vkCmdSetBlendConstants(cmd, c.blend);
        vkCmdPushConstants(cmd, g_pipe_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(VkPushConsts), &c.pc);
        vkCmdDraw(cmd, c.count, 1, c.first, 0);
    }
    if (query_active) vkCmdEndQuery(cmd, query, 0);
    vkCmdEndRenderPass(cmd);
    return query_begun;
}

// Host writes to buffers whose memory is not coherent must reach the device
// before the submission reads them.
bool flush_host_writes(bool color_written, const VkFbStage& st, bool depth_written, const Rect& r) {
    VkMappedMemoryRange ranges[4];
    uint32_t n = 0;
    if (color_written && !st.coh) ranges[n++] = staging_range(st.mem, st.alloc, r, 4);
    if (depth_written && !g_zb_coh) ranges[n++] = staging_range(g_zb_staging_mem, g_zb_alloc, r, 2);
    if (!g_vbo_coh && g_vbo_count > 0)
        ranges[n++] = window_range(g_vbo_mem, g_vbo_alloc, g_vbo_win_off, (VkDeviceSize)g_vbo_count * sizeof(VkVertex));
    if (!g_tex_coh && g_tex_staging_off > 0)
        ranges[n++] = window_range(g_tex_staging_mem, g_tex_alloc, g_tex_win_off, g_tex_staging_off);
    if (n == 0) return true;
    return vk_ok("vkFlushMappedMemoryRanges", vkFlushMappedMemoryRanges(g_dev, n, ranges));
}

bool invalidate_readback(const VkFbStage& st, bool depth_read, const Rect& r) {
    VkMappedMemoryRange ranges[2];
    uint32_t n = 0;
    if (!st.coh) ranges[n++] = staging_range(st.mem, st.alloc, r, 4);
    if (depth_read && !g_zb_coh) ranges[n++] = staging_range(g_zb_staging_mem, g_zb_alloc, r, 2);
    if (n == 0) return true;
    return vk_ok("vkInvalidateMappedMemoryRanges", vkInvalidateMappedMemoryRanges(g_dev, n, ranges));
}

void set_fb_valid(VkFbStage& st, const Rect& r) {
    st.addr = g_fb_addr;
    st.stride = g_fb_stride;
    st.x0 = r.x0;
    st.y0 = r.y0;
    st.x1 = r.x1;
    st.y1 = r.y1;
    st.stamp = rect_stamp(g_fb_addr, g_fb_stride, 4, r);
    st.valid = st.stamp != STAMP_NONE;
}

void set_z_valid(const Rect& r) {
    g_stg_z.addr = g_batch_zaddr;
    g_stg_z.width = g_batch_zbw;
    g_stg_z.x0 = r.x0;
    g_stg_z.y0 = r.y0;
    g_stg_z.x1 = r.x1;
    g_stg_z.y1 = r.y1;
    g_stg_z.stamp = rect_stamp(g_batch_zaddr, g_batch_zbw, 2, r);
    g_stg_z.valid = g_stg_z.stamp != STAMP_NONE;
}

} // namespace

void vk_image_barrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, uint32_t levels,
                   VkImageLayout from, VkImageLayout to, VkAccessFlags src_access, VkAccessFlags dst_access,
                   VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {aspect, 0, levels, 0, 1};
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// ---------------------------------------------------------------------------
// The flush
// ---------------------------------------------------------------------------

void vk_flush() {
    if (lost()) {
        vk_batch_reset(0);
        return;
    }
    if (!g_vk_inited || g_fb_addr == 0 || g_fb_stride == 0 || g_num_cmds == 0 || !g_fl_cmd[0] ||
        (!g_resident && (!g_fbs[0].ptr || !g_zb_staging_ptr))) {
        // Uploads queued before an empty flush wait for the next one.
        vk_batch_reset(g_num_tex_uploads > 0);
        return;
    }

    const SkipEnv& env = skip_env();
    const Rect r = dirty_rect();
    const bool copy_path = !g_resident;
    const uint32_t fmt = g_fb_fmt < 3 ? g_fb_fmt : 3;
    const bool has_zbuf = g_batch_zaddr != 0 && g_batch_zbw > 0;
    const bool use_z = g_batch_has_z != 0;
    const bool write_z = use_z && g_batch_zwrite != 0;
    const bool skip_ok = env.skip && !r.empty();

    int fb_slot = 0;
    bool color_written = false, depth_written = false;
    if (copy_path) {
        const uint64_t stamp = skip_ok && fmt == 3 ? rect_stamp(g_fb_addr, g_fb_stride, 4, r) : STAMP_NONE;
        fb_slot = choose_fb_slot(skip_ok && fmt == 3, r, stamp);
        VkFbStage& st = g_fbs[fb_slot];
        const bool same = skip_ok && fmt == 3 && st.valid && st.addr == g_fb_addr && st.stride == g_fb_stride &&
                          Rect{st.x0, st.y0, st.x1, st.y1} == r && stamp != STAMP_NONE && st.stamp == stamp;
        if (same) {
            if (env.check) stg_verify("fb", st.ptr, 4, g_fb_addr, g_fb_stride, r.x0, r.y0, r.x1, r.y1);
        } else if (!r.empty()) {
            st.valid = 0;
            upload_color(st, fmt, r);
            color_written = true;
        }

        if (use_z && has_zbuf) {
            const Rect z{g_stg_z.x0, g_stg_z.y0, g_stg_z.x1, g_stg_z.y1};
            const bool zsame = skip_ok && g_stg_z.valid && g_stg_z.addr == g_batch_zaddr &&
                               g_stg_z.width == g_batch_zbw && z == r &&
                               rect_stamp(g_batch_zaddr, g_batch_zbw, 2, r) == g_stg_z.stamp;
            if (zsame) {
                if (env.check)
                    stg_verify("z", g_zb_staging_ptr, 2, g_batch_zaddr, g_batch_zbw, r.x0, r.y0, r.x1, r.y1);
            } else if (!r.empty()) {
                g_stg_z.valid = 0;
                upload_depth(r);
                depth_written = true;
            }
        }
    }
    VkFbStage& st = g_fbs[fb_slot];

    if (!flush_host_writes(color_written, st, depth_written, r)) {
        vk_batch_reset(0);
        return;
    }

    // Submission s records into set s modulo the number of sets, which is
    // how fl_retire finds its fence.
    const int set = (int)((g_seq + 1) % (uint64_t)set_count());
    const VkCommandBuffer cmd = g_fl_cmd[set];
    const VkFence fence = g_fl_fence[set];
    const VkQueryPool query = g_pixel_query ? g_fl_query[set] : VK_NULL_HANDLE;

    if (!vk_ok("vkResetCommandBuffer", vkResetCommandBuffer(cmd, 0))) {
        vk_batch_reset(0);
        return;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!vk_ok("vkBeginCommandBuffer", vkBeginCommandBuffer(cmd, &begin))) {
        vk_batch_reset(0);
        return;
    }
    if (query) vkCmdResetQueryPool(cmd, query, 0, 1);

    record_texture_uploads(cmd);
    if (copy_path) {
        record_target_upload(cmd, st, use_z);
    } else {
        memory_barrier(cmd,
                       VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                       VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                       VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                           VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                           VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                           VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
    const bool query_used = record_draws(cmd, query);
    if (copy_path) record_target_readback(cmd, st, write_z);

    if (!vk_ok("vkEndCommandBuffer", vkEndCommandBuffer(cmd)) ||
        !vk_ok("vkResetFences", vkResetFences(g_dev, 1, &fence))) {
        vk_batch_reset(0);
        return;
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    // qsubmit marks the device lost itself when the submission fails.
    if (qsubmit(&submit, fence) != VK_SUCCESS) {
        g_fbs[fb_slot].valid = 0;
        g_stg_z.valid = 0;
        vk_batch_reset(0);
        return;
    }
    ++g_seq;
    g_query_used[set] = query_used;
    g_win_seq[window_set()] = g_seq;
    for (VkTexSlot& s : g_tex_cache)
        if (s.batch == g_batch_id) s.retire_seq = g_seq;
    // The copy path writes back below, so it always waits for this
    // submission, whatever the number of sets.
    if (g_nfl <= 1 || copy_path) fl_retire(g_seq);

    if (copy_path) {
        // The staged pixels are only the drawn ones when the submission
        // finished; a lost device leaves guest memory as it was.
        if (lost() || (!r.empty() && !invalidate_readback(st, write_z, r))) {
            st.valid = 0;
            g_stg_z.valid = 0;
            vk_batch_reset(0);
            return;
        }
        if (!r.empty()) {
            write_back_color(st, fmt, r);
            if (write_z && has_zbuf) write_back_depth(r);
        }
        if (fmt == 3 && !r.empty()) set_fb_valid(st, r);
        else st.valid = 0;
    }
    if (use_z) {
        if (has_zbuf && !r.empty() && copy_path) set_z_valid(r);
        else g_stg_z.valid = 0;
    }
    vk_batch_reset(0);
}

void vk_finish() { vk_flush(); }

void vk_batch_reset(int keep_uploads) {
    g_num_cmds = 0;
    g_vbo_count = 0;
    if (!keep_uploads) {
        g_num_tex_uploads = 0;
        g_tex_staging_off = 0;
    }
    g_batch_has_z = 0;
    g_batch_zwrite = 0;
    g_batch_zaddr = 0;
    g_batch_zbw = 0;
    ++g_batch_id;
    g_dirty_x0 = VK_RT_W;
    g_dirty_y0 = VK_RT_H;
    g_dirty_x1 = 0;
    g_dirty_y1 = 0;

    // The set follows the submission count, so a flush that submitted
    // nothing stays on its set and kept uploads keep their staging window.
    const uint64_t nfl = (uint64_t)set_count();
    g_cur = (int)((g_seq + 1) % nfl);
    uint64_t wait = g_seq + 1 > nfl ? g_seq + 1 - nfl : 0;
    if (g_win_seq[g_cur] > wait) wait = g_win_seq[g_cur];
    if (wait > 0) fl_retire(wait);
    if (g_vbo_map) {
        g_vbo_win_off = (VkDeviceSize)g_cur * VK_VBO_WINDOW;
        g_vbo_ptr = reinterpret_cast<VkVertex*>(g_vbo_map + g_vbo_win_off);
    }
    if (g_tex_map) {
        g_tex_win_off = (VkDeviceSize)g_cur * g_tex_cap;
        g_tex_staging_ptr = g_tex_map + g_tex_win_off;
    }
}

void fl_retire(uint64_t s) {
    if (lost()) return;
    // Only submissions that were made can be waited for.
    if (s > g_seq) s = g_seq;
    for (uint64_t a = g_done_seq + 1; a <= s; ++a) {
        const int set = (int)(a % (uint64_t)set_count());
        if (vk_wait_fence(g_fl_fence[set]) != VK_SUCCESS) return;
        if (g_query_used[set]) {
            uint64_t pixels = 0;
            const VkResult r = vkGetQueryPoolResults(g_dev, g_fl_query[set], 0, 1, sizeof pixels, &pixels,
                                                     sizeof pixels, VK_QUERY_RESULT_64_BIT);
            if (r == VK_SUCCESS) psp_render_add_pixels(pixels);
            else if (r == VK_ERROR_DEVICE_LOST) vk_mark_lost("vkGetQueryPoolResults", r);
            // VK_NOT_READY: no pixels are counted for that submission.
            g_query_used[set] = false;
        }
        g_done_seq = a;
    }
}

// ---------------------------------------------------------------------------
// Read-backs of the resident frame
// ---------------------------------------------------------------------------

void vk_copy_frame() {
    if (!g_vk_inited || !g_resident || lost()) return;
    fl_retire(g_seq);
    if (lost()) return;
    VkFbStage& st = g_fbs[0];
    st.valid = 0;
    if (!vk_ok("vkResetCommandBuffer", vkResetCommandBuffer(g_cmd, 0))) return;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!vk_ok("vkBeginCommandBuffer", vkBeginCommandBuffer(g_cmd, &begin))) return;
    vk_image_barrier(g_cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkBufferImageCopy copy = whole_target(VK_IMAGE_ASPECT_COLOR_BIT);
    vkCmdCopyImageToBuffer(g_cmd, g_color_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st.buf, 1, &copy);
    vk_image_barrier(g_cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    memory_barrier(g_cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_PIPELINE_STAGE_HOST_BIT);
    if (!vk_ok("vkEndCommandBuffer", vkEndCommandBuffer(g_cmd)) ||
        !vk_ok("vkResetFences", vkResetFences(g_dev, 1, &g_fence)))
        return;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &g_cmd;
    if (qsubmit(&submit, g_fence) != VK_SUCCESS) return;
    if (vk_wait_fence(g_fence) != VK_SUCCESS) return;
    if (!st.coh) {
        VkMappedMemoryRange m{};
        m.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        m.memory = st.mem;
        const VkDeviceSize bytes =
            ((VkDeviceSize)VK_RT_W * VK_RT_H * 4 + MAP_ALIGN - 1) / MAP_ALIGN * MAP_ALIGN;
        m.size = bytes > st.alloc ? VK_WHOLE_SIZE : bytes;
        vk_ok("vkInvalidateMappedMemoryRanges", vkInvalidateMappedMemoryRanges(g_dev, 1, &m));
    }
}

int vk_frame(const uint32_t** pixels, int* width, int* height) {
    if (!g_vk_inited || !g_resident || lost()) return -1;
    if (psp_render_direct_live()) vk_copy_frame();
    if (lost() || !g_fbs[0].ptr) return -1;
    if (pixels) *pixels = g_fbs[0].ptr;
    if (width) *width = VK_RT_W;
    if (height) *height = VK_RT_H;
    return 0;
}

// ---------------------------------------------------------------------------
// Diagnostics and pixel formats
// ---------------------------------------------------------------------------

int stg_verify(const char* name, const void* staging, int bytes_per_pixel, uint32_t address, uint32_t stride,
               int x0, int y0, int x1, int y1) {
    const uint32_t bpp = bytes_per_pixel == 4 ? 4 : 2;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t at = pixel_addr(address, stride, bpp, x, y);
            const size_t i = (size_t)y * VK_RT_W + (size_t)x;
            uint32_t guest, staged;
            if (bpp == 4) {
                guest = psp_read32(at);
                staged = static_cast<const uint32_t*>(staging)[i];
            } else {
                guest = psp_read16(at);
                staged = static_cast<const uint16_t*>(staging)[i];
            }
            if (guest != staged) {
                psp_report("upload-check: %s staging differs from guest at (%d,%d) addr 0x%08X: guest 0x%x "
                           "staging 0x%x\n",
                           name, x, y, at, guest, staged);
                return -1;
            }
        }
    }
    return 0;
}

uint16_t vk_pack16(uint32_t p, uint32_t format) {
    switch (format) {
    case 0: return (uint16_t)psp_color_pack_as<0>(p);
    case 1: return (uint16_t)psp_color_pack_as<1>(p);
    case 2: return (uint16_t)psp_color_pack_as<2>(p);
    default: return (uint16_t)p;
    }
}
