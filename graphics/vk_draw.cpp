// Vulkan draw recording and pipelines.
//
// vk_draw does not draw: it expands each GE primitive into triangles in the
// host-visible vertex window, works out the pipeline key and the fragment
// shader's push constants from the draw state, and queues one command (or
// lengthens the previous one) for vk_flush to record. Pipelines are made on
// first use of a key and kept for the rest of the run.
#include "graphics/vk_internal.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/tex_pack.h"

#include <cstring>

uint32_t g_fb_addr;
uint32_t g_fb_stride;
uint32_t g_fb_fmt;
uint32_t g_vbo_count;
int g_num_cmds;
VkDrawCmd g_cmds[VK_MAX_CMDS];
int g_batch_has_z;
int g_batch_zwrite;
uint32_t g_batch_zaddr;
uint32_t g_batch_zbw;
int g_dirty_x0 = VK_RT_W, g_dirty_y0 = VK_RT_H, g_dirty_x1, g_dirty_y1;
uint64_t g_batch_id;
int g_uv_scale = 1;
int g_num_pipelines;

// ---------------------------------------------------------------------------
// Pipeline key, blend constant and push constants
// ---------------------------------------------------------------------------

// GE depth function (never, always, equal, not equal, less, less or equal,
// greater, greater or equal) -> VkCompareOp.
static const uint8_t ZFUNC_MAP[8] = {
    VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_ALWAYS,          VK_COMPARE_OP_EQUAL,
    VK_COMPARE_OP_NOT_EQUAL,     VK_COMPARE_OP_LESS,            VK_COMPARE_OP_LESS_OR_EQUAL,
    VK_COMPARE_OP_GREATER,       VK_COMPARE_OP_GREATER_OR_EQUAL,
};

// GE blend source function 0..9 -> VkBlendFactor. The doubled functions 6-9
// have no Vulkan counterpart and are drawn as their plain forms.
static const uint8_t BLEND_SRC_MAP[10] = {
    VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
};

// GE blend destination function 0..9 -> VkBlendFactor.
static const uint8_t BLEND_DST_MAP[10] = {
    VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
};

constexpr uint32_t GE_BLEND_FIXED_FIRST = 10; // functions above 9 use a fixed colour

constexpr uint64_t VKPK_MASK_RGB = (uint64_t)(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                              VK_COLOR_COMPONENT_B_BIT)
                                   << VKPK_MASK_SHIFT;
constexpr uint64_t VKPK_MASK_A = (uint64_t)VK_COLOR_COMPONENT_A_BIT << VKPK_MASK_SHIFT;

// A fixed blend colour as a factor: black and white need no constant.
static uint32_t fixed_factor(uint32_t color) {
    color &= 0xFFFFFF;
    if (color == 0) return VK_BLEND_FACTOR_ZERO;
    if (color == 0xFFFFFF) return VK_BLEND_FACTOR_ONE;
    return VK_BLEND_FACTOR_CONSTANT_COLOR;
}

static void set_blend_constant(float out[4], uint32_t color) {
    out[0] = (float)(color & 0xFF) / 255.0f;
    out[1] = (float)((color >> 8) & 0xFF) / 255.0f;
    out[2] = (float)((color >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

int vk_uses_depth(const GeDrawState& s) {
    if (s.zbuf_addr == 0 || s.zbuf_width == 0) return 0;
    return s.clear_mode ? (s.clear_depth != 0) : (s.ztest_enable != 0);
}

VkDrawKey vk_draw_key(const GeDrawState& s, int uses_depth, int slot_mips, int slot_scale) {
    VkDrawKey out{};
    out.blend[3] = 1.0f;
    uint64_t key = 0;

    if (s.clear_mode) {
        if (s.clear_color) key |= VKPK_MASK_RGB;
        if (s.clear_alpha) key |= VKPK_MASK_A;
        if (uses_depth) key |= VKPK_ZTEST | VKPK_ZWRITE;
        key |= (uint64_t)VK_COMPARE_OP_ALWAYS << VKPK_ZOP_SHIFT;
    } else {
        key |= VKPK_MASK_RGB | VKPK_MASK_A;
        if (uses_depth) {
            key |= VKPK_ZTEST;
            if (s.zwrite) key |= VKPK_ZWRITE;
            key |= (uint64_t)ZFUNC_MAP[s.ztest_func & 7] << VKPK_ZOP_SHIFT;
        } else {
            key |= (uint64_t)VK_COMPARE_OP_ALWAYS << VKPK_ZOP_SHIFT;
        }
    }

    uint32_t src = VK_BLEND_FACTOR_ONE, dst = VK_BLEND_FACTOR_ZERO, op = VK_BLEND_OP_ADD;
    if (!s.clear_mode && s.blend_enable) {
        key |= VKPK_BLEND;
        bool constant = false;
        if (s.blend_src < GE_BLEND_FIXED_FIRST) {
            src = BLEND_SRC_MAP[s.blend_src];
        } else {
            src = fixed_factor(s.blend_fix_a);
            if (src == VK_BLEND_FACTOR_CONSTANT_COLOR) {
                set_blend_constant(out.blend, s.blend_fix_a);
                constant = true;
            }
        }
        if (s.blend_dst < GE_BLEND_FIXED_FIRST) {
            dst = BLEND_DST_MAP[s.blend_dst];
        } else {
            dst = fixed_factor(s.blend_fix_b);
            // One constant serves both factors: when the source already
            // took fixed A, the destination shares it.
            if (dst == VK_BLEND_FACTOR_CONSTANT_COLOR && !constant)
                set_blend_constant(out.blend, s.blend_fix_b);
        }
        if (s.blend_eq >= 1 && s.blend_eq <= 4) op = s.blend_eq; // subtract, reverse, min, max
    }
    key |= (uint64_t)src << VKPK_SRC_SHIFT;
    key |= (uint64_t)dst << VKPK_DST_SHIFT;
    key |= (uint64_t)op << VKPK_OP_SHIFT;
    out.key = key;

    const uint32_t scale = slot_scale > 1 ? (uint32_t)slot_scale : 1u;
    VkPushConsts& pc = out.pc;
    pc.tex_w = (int32_t)(s.tex_w * scale);
    pc.tex_h = (int32_t)(s.tex_h * scale);
    uint32_t f = 0;
    if (s.clear_mode) f |= VKPC_CLEAR;
    if (s.tex_enable) f |= VKPC_TEX;
    if (s.clamp_u) f |= VKPC_CLAMP_U;
    if (s.clamp_v) f |= VKPC_CLAMP_V;
    f |= (s.tex_func & 7) << VKPC_FUNC_SHIFT;
    if (s.tex_alpha) f |= VKPC_TEX_ALPHA;
    if (s.color_double) f |= VKPC_DOUBLE;
    if (s.atest_enable) f |= VKPC_ATEST;
    f |= (s.atest_func & 7) << VKPC_AFUNC_SHIFT;
    if (s.filter) f |= VKPC_LINEAR;
    if (slot_mips > 1) f |= VKPC_MIPS;
    f |= (s.atest_ref & 0xFF) << VKPC_AREF_SHIFT;
    f |= (s.atest_mask & 0xFF) << VKPC_AMASK_SHIFT;
    pc.flags = f;
    pc.tex_env = s.tex_env_color & 0xFFFFFF;
    if (!s.clear_mode && s.ctest_enable) {
        pc.ctest_ref = 0x80000000u | (s.ctest_func & 3) << 24 | (s.ctest_ref & 0xFFFFFF);
        pc.ctest_mask = s.ctest_mask & 0xFFFFFF;
    }

    out.writes_color = !(s.clear_mode && !s.clear_color && !s.clear_alpha);
    return out;
}

// ---------------------------------------------------------------------------
// Primitive expansion
// ---------------------------------------------------------------------------

static inline void put_vertex(float x, float y, float z, uint32_t color, float u, float v) {
    const float scale = (float)g_uv_scale;
    g_vbo_ptr[g_vbo_count++] = VkVertex{x, y, z, color, u * scale, v * scale};
}

void emit_tri(const GeVertex& a, const GeVertex& b, const GeVertex& c, int gouraud) {
    if (a.culled || b.culled || c.culled) return;
    // Integer screen positions in 64 bits: the products of two differences
    // of arbitrary 32-bit coordinates do not fit 32.
    const int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y, x2 = c.x, y2 = c.y;
    if ((x0 - x2) * (y1 - y0) == (y0 - y2) * (x1 - x0)) return;
    const GeVertex* v[3] = {&a, &b, &c};
    for (const GeVertex* p : v)
        put_vertex(p->fx, p->fy, p->z, gouraud ? p->color : c.color, p->u, p->v);
}

// One sprite: the two corners of a screen-aligned rectangle. Depth and
// colour are the second corner's.
static void emit_sprite(const GeVertex& a, const GeVertex& b) {
    if (a.x == b.x || a.y == b.y) return;
    const GeVertex& l = a.x < b.x ? a : b;
    const GeVertex& r = a.x < b.x ? b : a;
    const GeVertex& t = a.y < b.y ? a : b;
    const GeVertex& bo = a.y < b.y ? b : a;
    const float z = b.z;
    const uint32_t col = b.color;
    put_vertex(l.fx, t.fy, z, col, l.u, t.v);
    put_vertex(r.fx, t.fy, z, col, r.u, t.v);
    put_vertex(l.fx, bo.fy, z, col, l.u, bo.v);
    put_vertex(r.fx, t.fy, z, col, r.u, t.v);
    put_vertex(r.fx, bo.fy, z, col, r.u, bo.v);
    put_vertex(l.fx, bo.fy, z, col, l.u, bo.v);
}

enum : int { GE_PRIM_TRIANGLES = 3, GE_PRIM_STRIP = 4, GE_PRIM_FAN = 5, GE_PRIM_SPRITES = 6 };

uint32_t vk_expand(int prim, const GeVertex* v, int count, const GeDrawState& state) {
    const uint32_t start = g_vbo_count;
    const int gouraud = state.shading != 0;
    switch (prim) {
    case GE_PRIM_TRIANGLES:
        for (int i = 0; count - i >= 3; i += 3) emit_tri(v[i], v[i + 1], v[i + 2], gouraud);
        break;
    case GE_PRIM_STRIP:
        // The winding is left as it comes: culling is off in every pipeline.
        for (int i = 0; count - i >= 3; ++i) emit_tri(v[i], v[i + 1], v[i + 2], gouraud);
        break;
    case GE_PRIM_FAN:
        for (int i = 1; count - i >= 2; ++i) emit_tri(v[0], v[i], v[i + 1], gouraud);
        break;
    case GE_PRIM_SPRITES:
        for (int i = 0; count - i >= 2; i += 2) emit_sprite(v[i], v[i + 1]);
        break;
    default: // points, lines and line strips are not drawn
        break;
    }
    return g_vbo_count - start;
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

void vk_set_target(uint32_t address, uint32_t stride, uint32_t format) {
    // The queued work was drawn for the old target.
    if (g_num_cmds > 0 && (address != g_fb_addr || stride != g_fb_stride || format != g_fb_fmt))
        vk_flush();
    g_fb_addr = address;
    g_fb_stride = stride;
    g_fb_fmt = format;
}

// A float position truncated to a whole pixel and kept in [lo, hi]; lo is
// never negative, so clamping below lo before truncating gives the same
// result and keeps NaN and huge values out of the conversion.
static inline int clamp_trunc(float f, int lo, int hi) {
    if (!(f > (float)lo)) return lo;
    if (f >= (float)hi) return hi;
    return (int)f;
}

static bool same_draw(const VkDrawCmd& c, const VkDrawCmd& n) {
    return c.key == n.key && c.slot == n.slot && c.linear == n.linear && c.sx == n.sx && c.sy == n.sy &&
           c.sw == n.sw && c.sh == n.sh && c.writes_color == n.writes_color &&
           std::memcmp(c.blend, n.blend, sizeof c.blend) == 0 && std::memcmp(&c.pc, &n.pc, sizeof c.pc) == 0;
}

// Room in the vertex window and the command array for a primitive of count
// input vertices (at most 3 output vertices each).
static inline bool batch_has_room(int count) {
    return (uint64_t)3 * (uint64_t)count + g_vbo_count <= VK_VBO_MAX_VERTS && g_num_cmds < VK_MAX_CMDS;
}

void vk_draw(int prim, const GeVertex* vertices, int count, const GeDrawState* state) {
    if (!g_vk_inited && vk_init(VK_RT_W, VK_RT_H) != 0) {
        // Without a device the software back-end draws; it keeps its own
        // target, so it is handed ours with every primitive.
        psp_render_software.target(g_fb_addr, g_fb_stride, g_fb_fmt);
        psp_render_software.draw(prim, vertices, count, state);
        return;
    }
    if (count <= 0 || !vertices || !state || !g_vbo_ptr) return;
    if (g_fb_addr == 0 || g_fb_stride == 0) return;
    const GeDrawState& s = *state;

    const int left = (int)(s.scissor_x1 < (uint32_t)VK_RT_W ? s.scissor_x1 : (uint32_t)VK_RT_W);
    const int top = (int)(s.scissor_y1 < (uint32_t)VK_RT_H ? s.scissor_y1 : (uint32_t)VK_RT_H);
    const int right = (int)(s.scissor_x2 < (uint32_t)(VK_RT_W - 1) ? s.scissor_x2 : (uint32_t)(VK_RT_W - 1));
    const int bottom = (int)(s.scissor_y2 < (uint32_t)(VK_RT_H - 1) ? s.scissor_y2 : (uint32_t)(VK_RT_H - 1));
    if (right < left || bottom < top) return;

    const int uses_depth = vk_uses_depth(s);
    if (uses_depth && g_batch_has_z && (g_batch_zaddr != s.zbuf_addr || g_batch_zbw != s.zbuf_width))
        vk_flush();
    if (!batch_has_room(count)) {
        vk_flush();
        // A primitive larger than the whole window (the GE never sends one)
        // is dropped rather than written past the window.
        if (!batch_has_room(count)) return;
    }

    pack_watch_check();
    int slot = 0;
    if (s.tex_enable && !s.clear_mode) slot = resolve_texture(s);
    if (slot < 0 || slot >= VK_TEX_SLOTS) slot = 0;
    const VkTexSlot& ts = g_tex_cache[slot];
    g_uv_scale = ts.scale > 1 ? ts.scale : 1;

    if (uses_depth) {
        if (s.clear_mode ? s.clear_depth != 0 : (s.ztest_enable && s.zwrite)) g_batch_zwrite = 1;
        g_batch_has_z = 1;
        g_batch_zaddr = s.zbuf_addr;
        g_batch_zbw = s.zbuf_width;
    }

    const uint32_t first = g_vbo_count;
    const uint32_t added = vk_expand(prim, vertices, count, s);
    if (added == 0) return;

    for (uint32_t i = first; i < first + added; ++i) {
        const int x = clamp_trunc(g_vbo_ptr[i].x, left, right);
        const int y = clamp_trunc(g_vbo_ptr[i].y, top, bottom);
        if (x < g_dirty_x0) g_dirty_x0 = x;
        if (y < g_dirty_y0) g_dirty_y0 = y;
        if (x + 1 > g_dirty_x1) g_dirty_x1 = x + 1;
        if (y + 1 > g_dirty_y1) g_dirty_y1 = y + 1;
    }

    const VkDrawKey dk = vk_draw_key(s, uses_depth, ts.mips, ts.scale);
    VkDrawCmd cmd{};
    cmd.first = first;
    cmd.count = added;
    cmd.key = dk.key;
    cmd.slot = slot;
    cmd.linear = s.filter ? 1 : 0;
    cmd.sx = left;
    cmd.sy = top;
    cmd.sw = right - left + 1;
    cmd.sh = bottom - top + 1;
    std::memcpy(cmd.blend, dk.blend, sizeof cmd.blend);
    cmd.pc = dk.pc;
    cmd.writes_color = dk.writes_color;

    if (g_num_cmds > 0) {
        VkDrawCmd& last = g_cmds[g_num_cmds - 1];
        if (last.first + last.count == first && same_draw(last, cmd)) {
            last.count += added;
            return;
        }
    }
    g_cmds[g_num_cmds++] = cmd;
}

// ---------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------

constexpr int VK_PIPE_CACHE = 128;
// Keys beyond the first 128 are kept here instead of being made anew (and
// leaked) at every flush. vk_draw_key can produce fewer than 7,000 distinct
// keys (17 depth states x 406 blend states, plus 8 clear variants), so this
// table holds every key a run can meet.
constexpr int VK_PIPE_EXTRA = 8192;

struct VkPipeEntry {
    uint64_t key;
    VkPipeline pipeline;
};

static VkPipeEntry g_pipelines[VK_PIPE_CACHE];
static VkPipeEntry g_pipe_extra[VK_PIPE_EXTRA];
static int g_num_pipe_extra;

static VkPipeline make_pipeline(uint64_t key) {
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = g_vert_mod;
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = g_frag_mod;
    stages[1].pName = "main";

    VkVertexInputBindingDescription binding{0, sizeof(VkVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attrs[3] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(VkVertex, x)},
        {1, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(VkVertex, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(VkVertex, u)},
    };
    VkPipelineVertexInputStateCreateInfo vin{};
    vin.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vin.vertexBindingDescriptionCount = 1;
    vin.pVertexBindingDescriptions = &binding;
    vin.vertexAttributeDescriptionCount = 3;
    vin.pVertexAttributeDescriptions = attrs;

    VkPipelineInputAssemblyStateCreateInfo ia{};
    ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    ia.primitiveRestartEnable = VK_FALSE;

    VkPipelineViewportStateCreateInfo vp{};
    vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    vp.viewportCount = 1;
    vp.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo rs{};
    rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rs.depthClampEnable = VK_FALSE;
    rs.rasterizerDiscardEnable = VK_FALSE;
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_CLOCKWISE;
    rs.depthBiasEnable = VK_FALSE;
    rs.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo ms{};
    ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineDepthStencilStateCreateInfo ds{};
    ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    ds.depthTestEnable = (key & VKPK_ZTEST) ? VK_TRUE : VK_FALSE;
    ds.depthWriteEnable = (key & VKPK_ZWRITE) ? VK_TRUE : VK_FALSE;
    ds.depthCompareOp = (VkCompareOp)((key >> VKPK_ZOP_SHIFT) & 0xF);
    ds.depthBoundsTestEnable = VK_FALSE;
    ds.stencilTestEnable = VK_FALSE;

    VkPipelineColorBlendAttachmentState att{};
    att.blendEnable = (key & VKPK_BLEND) ? VK_TRUE : VK_FALSE;
    att.srcColorBlendFactor = (VkBlendFactor)((key >> VKPK_SRC_SHIFT) & 0x3F);
    att.dstColorBlendFactor = (VkBlendFactor)((key >> VKPK_DST_SHIFT) & 0x3F);
    att.colorBlendOp = (VkBlendOp)((key >> VKPK_OP_SHIFT) & 0xF);
    att.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    att.alphaBlendOp = VK_BLEND_OP_ADD;
    att.colorWriteMask = (VkColorComponentFlags)((key >> VKPK_MASK_SHIFT) & 0xF);

    VkPipelineColorBlendStateCreateInfo cb{};
    cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    cb.logicOpEnable = VK_FALSE;
    cb.attachmentCount = 1;
    cb.pAttachments = &att;

    static const VkDynamicState DYNAMIC[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                              VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dyn{};
    dyn.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dyn.dynamicStateCount = 3;
    dyn.pDynamicStates = DYNAMIC;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vin;
    info.pInputAssemblyState = &ia;
    info.pViewportState = &vp;
    info.pRasterizationState = &rs;
    info.pMultisampleState = &ms;
    info.pDepthStencilState = &ds;
    info.pColorBlendState = &cb;
    info.pDynamicState = &dyn;
    info.layout = g_pipe_layout;
    info.renderPass = g_render_pass;
    info.subpass = 0;

    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(g_dev, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

VkPipeline get_pipeline(uint64_t key) {
    for (int i = 0; i < g_num_pipelines; ++i)
        if (g_pipelines[i].key == key) return g_pipelines[i].pipeline;
    for (int i = 0; i < g_num_pipe_extra; ++i)
        if (g_pipe_extra[i].key == key) return g_pipe_extra[i].pipeline;
    if (g_dev == VK_NULL_HANDLE) return VK_NULL_HANDLE;

    const VkPipeline pipeline = make_pipeline(key);
    if (pipeline == VK_NULL_HANDLE) return VK_NULL_HANDLE;
    if (g_num_pipelines < VK_PIPE_CACHE)
        g_pipelines[g_num_pipelines++] = VkPipeEntry{key, pipeline};
    else if (g_num_pipe_extra < VK_PIPE_EXTRA)
        g_pipe_extra[g_num_pipe_extra++] = VkPipeEntry{key, pipeline};
    return pipeline;
}
