// The PRIM command on the CPU: vertex decoding, per-vertex lighting and the
// world/view/projection/viewport transformation into GeVertex records for
// the current back-end.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "runtime/guest.h"

#include <cmath>

namespace {

// Bytes of one component (texture coordinate, normal, position, index) per
// format code, and of the colour per colour format code.
const uint32_t COMPONENT_SIZE[4] = {0, 1, 2, 4};
// Codes 1 to 3 have size 0 and are treated like a vertex without colour; 4 to 6 take two bytes and
// 7 takes four.
const uint32_t COLOUR_SIZE[8] = {0, 0, 0, 0, 2, 2, 2, 4};

// Integer formats outside through mode are fixed point with this scale.
const float FIXED_SCALE[3] = {1.0f, 0.0078125f, 3.0517578125e-05f};

// The vertex count of a PRIM is a 16-bit field, at most 65535, so any count fits the array without
// a check.
constexpr uint32_t MAX_PRIM_VERTICES = 65536;

// Reused by every primitive; the back-end may read it only during draw.
GeVertex draw_prim_v[MAX_PRIM_VERTICES];

struct VertexLayout {
    uint32_t tc_fmt, col_fmt, nrm_fmt, pos_fmt, idx_fmt;
    uint32_t tc_sz, col_sz, nrm_sz, pos_sz, idx_sz;
    // The colour and normal offsets mean something only if the matching size is not 0; otherwise
    // they stay 0.
    uint32_t col_off, nrm_off, pos_off; // texture coordinates sit at 0
    uint32_t stride;
    bool through;
};

struct Vec3 {
    float x, y, z;
};

// Works for any non-zero a, not just powers of two: align_up(5, 4) is 8. Callers must keep a from
// being 0, as it is a divisor.
uint32_t align_up(uint32_t x, uint32_t a) { return (x + a - 1) / a * a; }

// Each part is aligned to its own component size and the stride to the largest one. For vtype
// 0x11D (8-bit texture coordinates, 32-bit colour, 16-bit position) the coordinates take bytes
// 0-1, the colour starts at 4, the position at 8 and ends at 14, and the stride is padded to 16.
VertexLayout vertex_layout(uint32_t vtype) {
    VertexLayout l{};
    l.tc_fmt = vtype & 3u;
    l.col_fmt = (vtype >> 2) & 7u;
    l.nrm_fmt = (vtype >> 5) & 3u;
    l.pos_fmt = (vtype >> 7) & 3u;
    l.idx_fmt = (vtype >> 11) & 3u;
    l.through = (vtype >> 23) & 1u;
    l.tc_sz = COMPONENT_SIZE[l.tc_fmt];
    l.col_sz = COLOUR_SIZE[l.col_fmt];
    l.nrm_sz = COMPONENT_SIZE[l.nrm_fmt];
    l.pos_sz = COMPONENT_SIZE[l.pos_fmt];
    l.idx_sz = COMPONENT_SIZE[l.idx_fmt];

    uint32_t offset = 2 * l.tc_sz;
    // Starts at 1 so that the final align_up has a valid divisor even without texture coordinates.
    uint32_t largest = l.tc_sz ? l.tc_sz : 1;
    if (l.col_sz) {
        l.col_off = align_up(offset, l.col_sz);
        offset = l.col_off + l.col_sz;
        if (l.col_sz > largest) largest = l.col_sz;
    }
    if (l.nrm_sz) {
        l.nrm_off = align_up(offset, l.nrm_sz);
        offset = l.nrm_off + 3 * l.nrm_sz;
        if (l.nrm_sz > largest) largest = l.nrm_sz;
    }
    // Callers have refused a missing position; size 1 keeps the arithmetic sane.
    const uint32_t psz = l.pos_sz ? l.pos_sz : 1;
    l.pos_off = align_up(offset, psz);
    if (psz > largest) largest = psz;
    // Padding the end keeps the widest component of the next vertex aligned as well.
    l.stride = align_up(l.pos_off + 3 * psz, largest);
    return l;
}

// Screen coordinates leave float here: NaN and values beyond the int32 range
// would make a plain conversion undefined, so they saturate (NaN gives 0).
int32_t to_screen_int(float f) {
    // Only NaN differs from itself.
    if (!(f == f)) return 0;
    // 2147483520 is the largest float below 2^31, so every float under this limit converts without
    // overflow.
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return (int32_t)f;
}

// Format 0 means no index and is kept out by the caller; format 3 takes the 32-bit default.
uint32_t read_index(uint32_t address, uint32_t fmt) {
    switch (fmt) {
    case 1: return psp_read8(address);
    case 2: return psp_read16(address);
    default: return psp_read32(address);
    }
}

// Texture coordinates are read unsigned, unlike the signed normals and positions of psp_ge_read3.
// The scaling is left to the caller.
float read_tc(uint32_t address, uint32_t fmt) {
    switch (fmt) {
    case 1: return (float)psp_read8(address);
    case 2: return (float)psp_read16(address);
    default: return psp_read_f32(address);
    }
}

// 4x3 matrix (four groups of three, the last the translation) applied to p,
// with or without the translation.
Vec3 mul43(const float* m, const Vec3& p, bool translate) {
    // Each group of three is the image of one axis, so the x result gathers m[0], m[3] and m[6].
    Vec3 r{m[0] * p.x + m[3] * p.y + m[6] * p.z, m[1] * p.x + m[4] * p.y + m[7] * p.z,
           m[2] * p.x + m[5] * p.y + m[8] * p.z};
    if (translate) {
        r.x = r.x + m[9];
        r.y = r.y + m[10];
        r.z = r.z + m[11];
    }
    return r;
}

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 normalised(const Vec3& a) {
    const float len2 = dot(a, a);
    // A zero or NaN length returns the vector unchanged instead of dividing by it; a zero normal
    // then simply adds no diffuse light.
    if (!(len2 > 0.0f)) return a;
    const float len = std::sqrt(len2);
    return Vec3{a.x / len, a.y / len, a.z / len};
}

// Channel 0 is the lowest byte: channel 1 of 0xFF804020 is 0x40, or 64.
float chan(uint32_t rgba, int c) { return (float)((rgba >> (8 * c)) & 0xFFu); }

// A lit channel as an integer 0-255; NaN from degenerate light data reads 0.
uint32_t lit_channel(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 255.0f) return 255;
    return (uint32_t)c;
}

// Sums emissive, ambient and the enabled lights as floats on a 0-255 scale, and clamps only at the
// end, so intermediate sums may exceed 255. The normal goes through the world matrix without
// translation and is normalised afterwards, which removes the effect of uniform scaling.
uint32_t light_vertex(uint32_t vcolor, const Vec3& world_pos, const Vec3& normal_in) {
    const GeLighting& lt = g_lt;
    Vec3 n = mul43(g_xf.world, normal_in, false);
    if (lt.reverse_normal) n = Vec3{-n.x, -n.y, -n.z};
    n = normalised(n);

    // Bits 0, 1 and 2 of mat_update choose the vertex colour instead of the fixed material for
    // ambient, diffuse and specular.
    const uint32_t ma = (lt.mat_update & 1u) ? vcolor : g_material;
    const uint32_t md = (lt.mat_update & 2u) ? vcolor : lt.diffuse;
    const uint32_t ms = (lt.mat_update & 4u) ? vcolor : lt.specular;

    float c[3];
    for (int ch = 0; ch < 3; ++ch) c[ch] = chan(lt.emissive, ch) + chan(lt.ambient, ch) * chan(ma, ch) / 255.0f;

    for (int k = 0; k < 4; ++k) {
        if (!lt.light_enable[k]) continue;
        const Vec3 lpos{lt.pos[k][0], lt.pos[k][1], lt.pos[k][2]};
        Vec3 l;
        float a = 1.0f;
        // For type 0 the position serves as a direction, and the attenuation stays 1. Other types
        // point from the vertex to the light and fade with distance.
        if (lt.type[k] == 0) {
            l = normalised(lpos);
        } else {
            l = Vec3{lpos.x - world_pos.x, lpos.y - world_pos.y, lpos.z - world_pos.z};
            const float d2 = dot(l, l);
            const float d = std::sqrt(d2);
            const float denom = lt.att[k][0] + lt.att[k][1] * d + lt.att[k][2] * d2;
            // With factors 1, 0.25 and 0 at distance 4 the denominator is 2 and the light is
            // halved. A denominator of 0 or less leaves the factor at 1, and the line below stops
            // a small one from brightening the light.
            if (denom > 0.0f) a = 1.0f / denom;
            if (a > 1.0f) a = 1.0f;
            // A vertex exactly at the light keeps a zero vector, which avoids dividing by a zero
            // distance.
            if (d2 > 0.0f) l = Vec3{l.x / d, l.y / d, l.z / d};
        }
        if (lt.type[k] == 2) {
            const Vec3 dir = normalised(Vec3{lt.dir[k][0], lt.dir[k][1], lt.dir[k][2]});
            // The spot direction leads away from the light while l leads towards it, so the sign
            // is turned to give 1 on the axis of the cone.
            const float s = -dot(dir, l);
            if (s > lt.spot_cut[k]) a = a * powf(s, lt.spot_exp[k]);
            else a = 0.0f;
        }
        float diffuse = dot(n, l);
        // Clamped before powf is used below, since a negative base with a fractional exponent
        // would give NaN.
        if (diffuse < 0.0f) diffuse = 0.0f;
        float specular = 0.0f;
        if (lt.comp[k] == 2) {
            diffuse = powf(diffuse, lt.spec_power);
        } else if (lt.comp[k] == 1 && diffuse > 0.0f) {
            // The half vector assumes a viewer along +z at (0, 0, 1) for every vertex, so no eye
            // position is needed.
            const Vec3 h = normalised(Vec3{l.x, l.y, l.z + 1.0f});
            const float t = dot(n, h);
            if (t > 0.0f) specular = powf(t, lt.spec_power);
        }
        for (int ch = 0; ch < 3; ++ch) {
            const float sum = chan(lt.color[k][0], ch) * chan(ma, ch) +
                              chan(lt.color[k][1], ch) * chan(md, ch) * diffuse +
                              chan(lt.color[k][2], ch) * chan(ms, ch) * specular;
            // Each term multiplies two 0-255 channels, so one division by 255 restores the scale:
            // light 200 on material 128 with diffuse 0.5 adds about 50.
            c[ch] = c[ch] + a * sum / 255.0f;
        }
    }
    // Alpha comes straight from the ambient material colour; the lights do not change it.
    return (ma & 0xFF000000u) | lit_channel(c[0]) | (lit_channel(c[1]) << 8) | (lit_channel(c[2]) << 16);
}

void transform_vertex(GeVertex& out, const Vec3& p, const Vec3& w, bool tracing) {
    const GeTransform& xf = g_xf;
    const Vec3 v = mul43(xf.view, w, true);
    const float* P = xf.proj;
    const float cx = P[0] * v.x + P[4] * v.y + P[8] * v.z + P[12];
    const float cy = P[1] * v.x + P[5] * v.y + P[9] * v.z + P[13];
    const float cz = P[2] * v.x + P[6] * v.y + P[10] * v.z + P[14];
    const float cw = P[3] * v.x + P[7] * v.y + P[11] * v.z + P[15];
    if (tracing) {
        psp_ge_trace("  xf: p=(%.2f,%.2f,%.2f) w=(%.2f,%.2f,%.2f) v=(%.2f,%.2f,%.2f) "
                     "c=(%.2f,%.2f,%.2f,%.2f) xscale=%.2f xpos=%.2f offx=%.2f yscale=%.2f "
                     "ypos=%.2f offy=%.2f\n",
                     p.x, p.y, p.z, w.x, w.y, w.z, v.x, v.y, v.z, cx, cy, cz, cw, xf.vp_sx,
                     xf.vp_cx, xf.off_x, xf.vp_sy, xf.vp_cy, xf.off_y);
    }
    // No clipping: the back-ends drop every primitive touching such a vertex.
    if (cw <= 0.0f) {
        // Returns before the division by cw. The screen position keeps the zeros from the caller's
        // reset, so only the culled flag may be relied on for this vertex.
        out.culled = 1;
        psp_ge_bump(g_xf.behind, 1);
        return;
    }
    // With centre 2048, scale 240, offset 1808 and cx / cw of 0.5, the result is 2048 + 120 - 1808
    // = 360.
    const float sx = xf.vp_cx + xf.vp_sx * (cx / cw) - xf.off_x;
    const float sy = xf.vp_cy + xf.vp_sy * (cy / cw) - xf.off_y;
    // floor(x + 0.5) rounds halves upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A
    // cast alone would pull negative values towards zero.
    out.x = to_screen_int(std::floor(sx + 0.5f));
    out.y = to_screen_int(std::floor(sy + 0.5f));
    // Taken from the rounded integer, so the float and integer positions agree exactly.
    out.fx = (float)out.x;
    out.fy = (float)out.y;
    out.z = (cz / cw) * xf.vp_sz + xf.vp_cz;
}

} // namespace

void psp_ge_read3(uint32_t address, uint32_t format, int through, float out[3]) {
    if (format == 1 || format == 2) {
        // Outside through mode 8-bit values are divided by 128 and 16-bit values by 32768, so an
        // 8-bit -64 becomes -0.5. Through mode keeps the raw number.
        const float scale = through ? 1.0f : FIXED_SCALE[format];
        for (uint32_t i = 0; i < 3; ++i) {
            const float raw = format == 1 ? (float)(int8_t)psp_read8(address + i)
                                          : (float)(int16_t)psp_read16(address + 2 * i);
            out[i] = raw * scale;
        }
        return;
    }
    // Any format other than 1 and 2 is read as three floats, so the caller has to rule out format
    // 0 for a missing component.
    for (uint32_t i = 0; i < 3; ++i) out[i] = psp_read_f32(address + 4 * i);
}

// Decodes the vertices into draw_prim_v, lights and transforms them unless they are in through
// mode, moves the guest address on, and hands the array to the back-end in one call.
void psp_ge_draw_prim(uint32_t arg) {
    const uint32_t n = arg & 0xFFFFu;
    const uint32_t type = (arg >> 16) & 7u;
    psp_ge_bump(g_ge.prims[type], 1);
    psp_ge_bump(g_ge.vertices, n);

    const bool tracing = psp_ge_tracing();
    const GeDrawState& ds = g_ds;
    if (tracing) {
        psp_ge_trace("GE prim %u x%u vtype %06X vaddr %08X tex %d fmt %d %dx%d bw %d at %08X sw %d "
                     "func %d clut fmt %d blend %d atest %d clear %d z %d/%d/%d\n",
                     type, n, g_ge.vtype, g_ge.vaddr, (int)ds.tex_enable, (int)ds.tex_format,
                     (int)ds.tex_w, (int)ds.tex_h, (int)ds.tex_bufw, ds.tex_addr, (int)ds.swizzled,
                     (int)ds.tex_func, (int)ds.clut_format, (int)ds.blend_enable,
                     (int)ds.atest_enable, (int)ds.clear_mode, (int)ds.ztest_enable,
                     (int)ds.ztest_func, (int)ds.zwrite);
    }

    const uint32_t vtype = g_ge.vtype;
    const VertexLayout l = vertex_layout(vtype);
    const uint32_t weight_fmt = (vtype >> 9) & 3u;
    // vertex_layout leaves no room for weights, so weighted vertices would be read at wrong
    // offsets; they are counted and skipped. This return leaves the vertex and index addresses
    // where they were.
    if (g_ge.vaddr == 0 || weight_fmt != 0 || l.pos_fmt == 0 || (l.idx_fmt != 0 && g_ge.iaddr == 0)) {
        psp_ge_bump(g_unsupported, n);
        return;
    }

    const bool lighting = g_lt.enable && !l.through;
    // FIXED_SCALE has three entries, so the float format 3 must not index it and uses 1.
    const float tc_scale = l.tc_fmt < 3 ? FIXED_SCALE[l.tc_fmt] : 1.0f;
    const float tex_w = (float)ds.tex_w, tex_h = (float)ds.tex_h;
    const uint32_t vbase = g_ge.vaddr, ibase = g_ge.iaddr;

    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = l.idx_fmt ? read_index(ibase + i * l.idx_sz, l.idx_fmt) : i;
        const uint32_t at = vbase + index * l.stride;
        GeVertex& out = draw_prim_v[i];
        // The array is reused, so a culled flag or texture coordinate from an earlier primitive
        // would remain without this reset.
        out = GeVertex{};

        // Vertices without a colour of their own take the material colour.
        uint32_t color = g_material;
        if (l.col_fmt == 7) color = psp_read32(at + l.col_off);
        else if (l.col_sz) color = psp_color_expand(psp_read16(at + l.col_off), l.col_fmt - 4);

        if (l.tc_fmt) {
            const float ru = read_tc(at, l.tc_fmt), rv = read_tc(at + l.tc_sz, l.tc_fmt);
            if (l.through) {
                out.u = ru;
                out.v = rv;
            } else {
                // Scale and offset apply to normalised coordinates, and the texture size then
                // turns them into texels: an 8-bit 64 is 0.5, which with scale 1, offset 0 and
                // width 256 gives 128. Through-mode coordinates are already in texels.
                out.u = (ru * tc_scale * g_xf.tex_su + g_xf.tex_ou) * tex_w;
                out.v = (rv * tc_scale * g_xf.tex_sv + g_xf.tex_ov) * tex_h;
            }
        }

        float pr[3];
        const uint32_t pos_at = at + l.pos_off;
        psp_ge_read3(pos_at, l.pos_fmt, l.through, pr);
        const Vec3 p{pr[0], pr[1], pr[2]};

        // Through-mode positions are already screen coordinates, so they skip the matrices,
        // lighting and the test for vertices behind the eye.
        if (l.through) {
            out.x = to_screen_int(p.x);
            out.y = to_screen_int(p.y);
            out.fx = (float)out.x;
            out.fy = (float)out.y;
            // Through-mode depth is unsigned, unlike the signed x and y.
            out.z = l.pos_fmt == 2 ? (float)psp_read16(pos_at + 4) : p.z;
            out.color = color;
            continue;
        }

        const Vec3 w = mul43(g_xf.world, p, true);
        if (lighting) {
            // Stands in when the vertex format has no normal, so lighting still has a direction to
            // work with.
            Vec3 nrm{0.0f, 0.0f, 1.0f};
            if (l.nrm_fmt) {
                float nr[3];
                psp_ge_read3(at + l.nrm_off, l.nrm_fmt, 0, nr);
                nrm = Vec3{nr[0], nr[1], nr[2]};
            }
            color = light_vertex(color, w, nrm);
        }
        out.color = color;
        transform_vertex(out, p, w, tracing);
    }

    // Moves past the data just used, so a following PRIM can continue without setting an address.
    // Indexed primitives advance only the index address, because their indices stay relative to
    // the same vertex base.
    if (l.idx_fmt) g_ge.iaddr = ibase + n * l.idx_sz;
    else g_ge.vaddr = vbase + n * l.stride;

    if (tracing) {
        psp_ge_trace("  mat %08X cbp %08X lt %d tex0 %08X\n", g_material, g_cbp, (int)g_lt.enable,
                     psp_read32(ds.tex_addr));
        // Only the first 16 vertices are printed, to keep large primitives from flooding the
        // trace.
        const uint32_t shown = n < 16 ? n : 16;
        for (uint32_t i = 0; i < shown; ++i) {
            const GeVertex& v = draw_prim_v[i];
            psp_ge_trace("  v%u (%d,%d,%.0f) rgba %08X uv %.1f %.1f texel %08X\n", i, v.x, v.y,
                         v.z, v.color, v.u, v.v,
                         psp_tex_fetch(ds, to_screen_int(v.u), to_screen_int(v.v)));
        }
    }

    // An empty primitive still counts in the statistics but does not reach the back-end.
    if (n == 0) return;
    const RenderBackend* backend = psp_render_current();
    if (backend && backend->draw) backend->draw((int)type, draw_prim_v, (int)n, &ds);
}
