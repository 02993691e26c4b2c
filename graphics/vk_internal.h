// The Vulkan back-end's shared state and internal functions.
//
// The back-end is split by job: set-up and the objects made once
// (vk_setup.cpp), draw recording and pipelines (vk_draw.cpp), the texture
// cache (vk_texture.cpp), flush, submission and read-back (vk_flush.cpp).
// They share module-level state through this header. Everything here runs
// under the GE lock unless a comment says otherwise.
//
// Pixels are RGBA8 with red in the low byte throughout. The render target is
// always the guest's 480x272.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct GeVertex;
struct GeDrawState;

constexpr int VK_RT_W = 480;
constexpr int VK_RT_H = 272;

// ---------------------------------------------------------------------------
// Set-up and the objects made once (vk_setup.cpp)
// ---------------------------------------------------------------------------

extern VkInstance g_inst;
extern VkPhysicalDevice g_phys;
extern VkDevice g_dev;
extern VkQueue g_queue;
extern uint32_t g_qfam;
extern VkPhysicalDeviceMemoryProperties g_mem_props;

extern int g_vk_inited; // set once on success, never cleared
extern int g_vk_failed; // set once on failure, never cleared
extern const char* g_step;

// The device stopped answering (a submit failed, or a wait reported a lost
// device). Set once; from then on nothing is submitted or waited for and
// nothing is written back into guest memory.
extern std::atomic<int> g_vk_lost;

extern int g_direct_req; // direct present asked for
extern int g_direct_ok;  // possible on this device
extern int g_resident;   // direct-present resources made: the frame stays on the GPU
extern int g_pw_ok;      // present id / present wait enabled on the device

extern int g_precise_query;
extern int g_gpu_bc7;  // BC7 sampling enabled on the device (read by the pack loaders)
extern int g_gpu_astc; // ASTC 4x4 sampling enabled on the device
extern int g_pixel_query; // occlusion queries count drawn pixels (read at set-up)
extern uint32_t g_ts_bits;
extern float g_ts_period;

extern VkImage g_color_img;
extern VkDeviceMemory g_color_mem;
extern VkImageView g_color_view;
extern VkImage g_depth_img;
extern VkDeviceMemory g_depth_mem;
extern VkImageView g_depth_view;
extern VkRenderPass g_render_pass;
extern VkFramebuffer g_framebuffer;

extern VkCommandPool g_cmd_pool;
extern VkCommandBuffer g_cmd;
extern VkFence g_fence;
extern VkQueryPool g_query_pool;

// In-flight sets: submission s records into set s % g_nfl. Set 0 is the base
// command buffer, fence and query pool.
constexpr int VK_MAX_INFLIGHT = 3;
extern int g_nfl;
extern int g_inflight; // g_nfl > 1
extern VkCommandBuffer g_fl_cmd[VK_MAX_INFLIGHT];
extern VkFence g_fl_fence[VK_MAX_INFLIGHT];
extern VkQueryPool g_fl_query[VK_MAX_INFLIGHT];

// A frame-buffer staging slot: a host-visible 480x272x4 buffer and the guest
// rectangle it holds (see vk_flush.cpp for the validity rule).
struct VkFbStage {
    VkBuffer buf;
    VkDeviceMemory mem;
    uint32_t* ptr; // mapped: 480x272 words, rows of 480
    int coh;
    VkDeviceSize alloc;
    int valid;
    uint32_t addr;
    uint32_t stride;
    int x0, y0, x1, y1;
    uint64_t stamp;
    uint64_t last_use;
};
extern VkFbStage g_fbs[2];
extern int g_fb_nslots; // number of frame-buffer staging slots made: 1 or 2

extern VkBuffer g_zb_staging_buf;
extern VkDeviceMemory g_zb_staging_mem;
extern uint16_t* g_zb_staging_ptr; // 480x272 depth values, rows of 480
extern int g_zb_coh;
extern VkDeviceSize g_zb_alloc;

// The vertex buffer: one window of VK_VBO_WINDOW bytes per in-flight set.
constexpr VkDeviceSize VK_VBO_WINDOW = 0x600000;
constexpr uint32_t VK_VBO_MAX_VERTS = 0x40000;
extern VkBuffer g_vbo_buf;
extern VkDeviceMemory g_vbo_mem;
extern uint8_t* g_vbo_map;
extern int g_vbo_coh;
extern VkDeviceSize g_vbo_alloc;
extern struct VkVertex* g_vbo_ptr; // the current set's window
extern VkDeviceSize g_vbo_win_off;  // its byte offset in the buffer

// Texture staging: one window per in-flight set (12 MiB with several sets,
// else a single 32 MiB window).
constexpr VkDeviceSize VK_TEX_WINDOW_SETS = 0xC00000;
constexpr VkDeviceSize VK_TEX_WINDOW_ONE = 0x2000000;
extern VkBuffer g_tex_staging_buf;
extern VkDeviceMemory g_tex_staging_mem;
extern uint8_t* g_tex_map;
extern int g_tex_coh;
extern VkDeviceSize g_tex_alloc;
extern uint8_t* g_tex_staging_ptr;   // the current set's window
extern VkDeviceSize g_tex_win_off;   // its byte offset in the buffer
extern VkDeviceSize g_tex_cap;       // the window's capacity in bytes

extern VkSampler g_sampler;        // nearest
extern VkSampler g_sampler_linear; // linear
extern VkDescriptorSetLayout g_desc_layout;
extern VkDescriptorPool g_desc_pool;
extern VkPipelineLayout g_pipe_layout;
extern VkShaderModule g_vert_mod;
extern VkShaderModule g_frag_mod;

// Direct-present objects (made by dp_init_resources, used by presentation).
extern VkImage g_front_img;
extern VkDeviceMemory g_front_mem;
extern VkImageView g_front_view;
extern VkImage g_ov_img;
extern VkDeviceMemory g_ov_mem;
extern VkImageView g_ov_view;
extern VkBuffer g_ov_buf;
extern VkDeviceMemory g_ov_buf_mem;
extern uint32_t* g_ov_buf_ptr;
extern int g_ov_buf_coh;
extern VkBuffer g_rb_buf;
extern VkDeviceMemory g_rb_mem;
extern uint32_t* g_rb_ptr;
extern int g_rb_coh;
extern VkCommandPool g_dp_pool;
extern VkCommandBuffer g_dp_cmd[2];
extern VkCommandBuffer g_rbk_cmd;
extern VkCommandPool g_pub_pool;
extern VkCommandBuffer g_pub_cmd;
extern VkFence g_dp_fence[2];
extern VkFence g_rbk_fence;
extern VkFence g_pub_fence;
extern VkQueryPool g_pub_ts;
extern VkQueryPool g_dp_ts[2];
extern VkSampler g_dp_sampler;
extern VkDescriptorSetLayout g_dp_desc_layout;
extern VkDescriptorPool g_dp_desc_pool;
extern VkDescriptorSet g_dp_desc_set;
extern VkPipelineLayout g_dp_pipe_layout;
extern VkShaderModule g_dp_vert_mod;
extern VkShaderModule g_dp_frag_mod;

// Every vkQueueSubmit on g_queue runs under this lock: the direct-present
// threads submit to the same queue.
extern std::mutex g_q_lock;

int vk_init(int width, int height);
void vk_shutdown();

int create_buffer(const char* name, VkDeviceSize size, VkBufferUsageFlags usage, int staging,
                  VkBuffer* out_buffer, VkDeviceMemory* out_memory, void** out_mapped,
                  int* out_coherent, VkDeviceSize* out_alloc);
int create_image_mips(int width, int height, int mips, VkFormat format, VkImageUsageFlags usage,
                      VkImageAspectFlags aspect, VkImage* out_image, VkDeviceMemory* out_memory,
                      VkImageView* out_view);
VkQueryPool ts_pool(uint32_t n);
int dp_make_cmd(VkCommandPool pool, VkCommandBuffer* out, uint32_t n);
int dp_make_fence(VkFence* out);
// vkQueueSubmit of one submit info under g_q_lock. A failure marks the
// device lost (vk_mark_lost) and is returned.
VkResult qsubmit(const VkSubmitInfo* info, VkFence fence);
const char* vk_res_name(VkResult result);
int dp_init_resources();

// Waits for a fence in steps of 2 s. A step that times out is logged and
// waited on again (a slow software device is not a lost one); any other
// failure marks the device lost and is returned. Returns at once with
// VK_ERROR_DEVICE_LOST when the device is already lost.
VkResult vk_wait_fence(VkFence fence);
// Marks the device lost and logs "where" with the result, the first time only.
void vk_mark_lost(const char* where, VkResult result);

// ---------------------------------------------------------------------------
// Draw recording and pipelines (vk_draw.cpp)
// ---------------------------------------------------------------------------

// The vertex-buffer format.
struct VkVertex {
    float x, y, z;  // guest pixels; z in the GE's 16-bit range
    uint32_t color; // RGBA8, red in the low byte
    float u, v;     // texels x g_uv_scale
};
static_assert(sizeof(VkVertex) == 24, "the vertex input layout is 24 bytes");

// The fragment shader's push constants.
struct VkPushConsts {
    int32_t tex_w;
    int32_t tex_h;
    uint32_t flags;
    uint32_t tex_env;
    uint32_t ctest_ref;
    uint32_t ctest_mask;
};
static_assert(sizeof(VkPushConsts) == 24, "the push-constant block is 24 bytes");

// flags bits of VkPushConsts.
enum : uint32_t {
    VKPC_CLEAR = 1u << 0,
    VKPC_TEX = 1u << 1,
    VKPC_CLAMP_U = 1u << 2,
    VKPC_CLAMP_V = 1u << 3,
    VKPC_FUNC_SHIFT = 4,        // bits 4-6
    VKPC_TEX_ALPHA = 1u << 7,
    VKPC_DOUBLE = 1u << 8,
    VKPC_ATEST = 1u << 9,
    VKPC_AFUNC_SHIFT = 10,      // bits 10-12
    VKPC_LINEAR = 1u << 13,
    VKPC_HW_SAMPLE = 1u << 14,
    VKPC_MIPS = 1u << 15,
    VKPC_AREF_SHIFT = 16,       // bits 16-23
    VKPC_AMASK_SHIFT = 24,      // bits 24-31
};

// Pipeline key bits (only bits 0-27 are used).
enum : uint64_t {
    VKPK_ZTEST = 1u << 0,
    VKPK_ZWRITE = 1u << 1,
    VKPK_ZOP_SHIFT = 2,     // bits 2-5: VkCompareOp
    VKPK_BLEND = 1u << 6,
    VKPK_SRC_SHIFT = 8,     // bits 8-13: VkBlendFactor
    VKPK_DST_SHIFT = 14,    // bits 14-19: VkBlendFactor
    VKPK_OP_SHIFT = 20,     // bits 20-23: VkBlendOp
    VKPK_MASK_SHIFT = 24,   // bits 24-27: R, G, B, A write mask
};

struct VkDrawCmd {
    uint32_t first;
    uint32_t count;
    uint64_t key;
    int32_t slot;
    int32_t linear;
    int32_t sx, sy, sw, sh; // scissor: left, top, width, height
    float blend[4];
    VkPushConsts pc;
    int32_t writes_color;
};

constexpr int VK_MAX_CMDS = 0x4000;

extern uint32_t g_fb_addr;   // target address (bit 26 set: video memory)
extern uint32_t g_fb_stride; // in pixels
extern uint32_t g_fb_fmt;    // 0 565, 1 5551, 2 4444, 3 8888
extern uint32_t g_vbo_count;
extern int g_num_cmds;
extern VkDrawCmd g_cmds[VK_MAX_CMDS];
extern int g_batch_has_z;
extern int g_batch_zwrite;
extern uint32_t g_batch_zaddr;
extern uint32_t g_batch_zbw;
extern int g_dirty_x0, g_dirty_y0, g_dirty_x1, g_dirty_y1; // x1, y1 exclusive
extern uint64_t g_batch_id;
extern int g_uv_scale;

// The key, blend constant, push constants and writes-colour flag that a
// primitive with this state records; uses_depth is the primitive's depth use
// (vk_draw step 3), slot_mips the mip count of its texture slot and
// slot_scale that slot's scale. Pure: no Vulkan, no batch state.
struct VkDrawKey {
    uint64_t key;
    float blend[4];
    VkPushConsts pc;
    int32_t writes_color;
};
VkDrawKey vk_draw_key(const GeDrawState& state, int uses_depth, int slot_mips, int slot_scale);
// Whether a primitive with this state uses the depth buffer.
int vk_uses_depth(const GeDrawState& state);

void vk_set_target(uint32_t address, uint32_t stride, uint32_t format);
void vk_draw(int prim, const GeVertex* vertices, int count, const GeDrawState* state);
void emit_tri(const GeVertex& a, const GeVertex& b, const GeVertex& c, int gouraud);
// Writes the primitive's triangles at g_vbo_ptr[g_vbo_count..] and returns
// the number of vertices added (vk_draw step 7).
uint32_t vk_expand(int prim, const GeVertex* vertices, int count, const GeDrawState& state);
VkPipeline get_pipeline(uint64_t key);
extern int g_num_pipelines;

// ---------------------------------------------------------------------------
// Texture cache and texture key (vk_texture.cpp)
// ---------------------------------------------------------------------------

struct VkTexSlot {
    int32_t in_use;
    uint32_t addr;
    int32_t bufw;
    int32_t w, h;
    int32_t fmt;
    int32_t swz;
    uint32_t clut_cfg;
    uint64_t clut_hash;
    uint64_t data_hash;
    uint64_t last_use;
    uint64_t batch;
    uint64_t retire_seq;
    VkImage img;
    VkDeviceMemory mem;
    VkImageView view;
    VkDescriptorSet ds_nearest;
    VkDescriptorSet ds_linear;
    int32_t uploaded;
    int32_t scale;
    int32_t comp_fmt; // 0 RGBA8, 1 BC7, 2 ASTC 4x4
    int32_t from_pack;
    int32_t img_w, img_h;
    int32_t mips;
};

constexpr int VK_TEX_SLOTS = 512;
constexpr int VK_MAX_UPLOADS = 256;

struct VkTexUpload {
    int32_t slot;
    uint32_t offset; // in the current staging window
    int32_t width;
    int32_t height;
};

extern VkTexSlot g_tex_cache[VK_TEX_SLOTS];
extern VkTexUpload g_tex_uploads[VK_MAX_UPLOADS];
extern int g_num_tex_uploads;
extern VkDeviceSize g_tex_staging_off;
extern uint64_t g_use_tick;

// The 64-bit name of a guest texture (file names of packs and dumps).
uint64_t texture_key(uint64_t data_hash, uint64_t clut_hash, uint32_t format, uint32_t width,
                     uint32_t height);
// Byte size of the state's texture as both hashes cover it (0 for a format
// above 10).
uint64_t tex_byte_size(const GeDrawState& state);
// The wide hash of n bytes, including its final XOR with n.
uint64_t tex_wide_hash(const uint8_t* bytes, uint64_t n);
// FNV-1a 64 over the 1024 CLUT bytes; 0 for non-CLUT formats or no CLUT.
uint64_t tex_clut_hash(const GeDrawState& state);
uint64_t hash_texture_data(const GeDrawState& state);
uint64_t hash_texture_data_uncached(const GeDrawState& state);

// The slot holding the state's texture (uploading it when needed): 0 white
// when the slot cannot be made, 1 magenta for a bad texture.
int resolve_texture(const GeDrawState& state);
int alloc_tex_slot(int width, int height, int comp_fmt, int mips);
void tex_decode(const GeDrawState& state, uint32_t* out, int width, int height);
int tex_desc_write(int slot);
// Makes slot (0 or 1) a 1x1 texture of one colour and queues its upload.
void queue_solid_texture(int slot, uint32_t rgba);

// ---------------------------------------------------------------------------
// Flush, submission and read-back (vk_flush.cpp)
// ---------------------------------------------------------------------------

extern uint64_t g_seq;      // last submission (the first is 1)
extern uint64_t g_done_seq; // every submission up to it has finished
extern int g_cur;           // set that records next
extern uint64_t g_fb_clock;
struct VkZStage {
    int valid;
    uint32_t addr;
    uint32_t width;
    int x0, y0, x1, y1;
    uint64_t stamp;
};
extern VkZStage g_stg_z;

void vk_flush();
void vk_finish();
void vk_present();
void fl_retire(uint64_t s);
void vk_copy_frame();
int vk_frame(const uint32_t** pixels, int* width, int* height);
// Empties the batch and moves to the next in-flight set (vk_flush's last
// steps); keeps queued texture uploads when keep_uploads is set.
void vk_batch_reset(int keep_uploads);
// For tests: the hash cache emptied and its switches and the texture trace
// read from the environment again.
void vk_tex_switches_reset_for_tests();
// Compares staging with guest memory over [x0, x1) x [y0, y1); 0 when equal,
// else logs the first difference and returns -1.
int stg_verify(const char* name, const void* staging, int bytes_per_pixel, uint32_t address,
               uint32_t stride, int x0, int y0, int x1, int y1);
// Records one image barrier over mip levels 0..levels-1 of layer 0.
void vk_image_barrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, uint32_t levels,
                      VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
                      VkAccessFlags dst_access, VkPipelineStageFlags src_stage,
                      VkPipelineStageFlags dst_stage);
// The 16-bit guest pixel of an RGBA8 value in format 0, 1 or 2.
uint16_t vk_pack16(uint32_t rgba, uint32_t format);
