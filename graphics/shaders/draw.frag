#version 450
// The GE's per-pixel rules. Colour arithmetic is done on whole numbers
// 0..255 so that results match the hardware's integer combiner bit for bit;
// blending, depth and the write mask are pipeline state.

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv;

layout(location = 0) out vec4 o_color;

layout(push_constant) uniform PC {
    int tex_w;
    int tex_h;
    uint flags;
    uint tex_env;
    uint ctest_ref;
    uint ctest_mask;
} pc;

layout(set = 0, binding = 0) uniform sampler2D tex;

const uint F_CLEAR = 1u << 0;
const uint F_TEX = 1u << 1;
const uint F_CLAMP_U = 1u << 2;
const uint F_CLAMP_V = 1u << 3;
const uint F_TEX_ALPHA = 1u << 7;
const uint F_DOUBLE = 1u << 8;
const uint F_ATEST = 1u << 9;
const uint F_LINEAR = 1u << 13;
const uint F_HW_SAMPLE = 1u << 14;
const uint F_MIPS = 1u << 15;

ivec4 to_bytes(vec4 c) {
    return ivec4(clamp(c * 255.0 + 0.5, 0.0, 255.0));
}

int wrap_u(int x) {
    return (pc.flags & F_CLAMP_U) != 0u ? clamp(x, 0, pc.tex_w - 1) : (x & (pc.tex_w - 1));
}

int wrap_v(int y) {
    return (pc.flags & F_CLAMP_V) != 0u ? clamp(y, 0, pc.tex_h - 1) : (y & (pc.tex_h - 1));
}

ivec4 fetch(int x, int y) {
    return to_bytes(texelFetch(tex, ivec2(x, y), 0));
}

ivec4 hw_sample(vec2 uv) {
    vec2 size = vec2(float(pc.tex_w), float(pc.tex_h));
    if ((pc.flags & F_CLAMP_U) != 0u) uv.x = clamp(uv.x, 0.5, size.x - 0.5);
    if ((pc.flags & F_CLAMP_V) != 0u) uv.y = clamp(uv.y, 0.5, size.y - 0.5);
    return to_bytes(texture(tex, uv / size));
}

ivec4 bilinear(vec2 uv) {
    vec2 p = uv - 0.5;
    vec2 f0 = floor(p);
    vec2 f = p - f0;
    ivec2 i0 = ivec2(f0);
    int x0 = wrap_u(i0.x);
    int x1 = wrap_u(i0.x + 1);
    int y0 = wrap_v(i0.y);
    int y1 = wrap_v(i0.y + 1);
    vec4 c00 = vec4(fetch(x0, y0));
    vec4 c10 = vec4(fetch(x1, y0));
    vec4 c01 = vec4(fetch(x0, y1));
    vec4 c11 = vec4(fetch(x1, y1));
    vec4 top = floor(c00 + (c10 - c00) * f.x + 0.5);
    vec4 bottom = floor(c01 + (c11 - c01) * f.x + 0.5);
    return ivec4(floor(top + (bottom - top) * f.y + 0.5));
}

// Division by 255 with rounding, exact for the products used below.
ivec3 d3(ivec3 x) {
    return ((x + 1) + ((x + 1) >> 8)) >> 8;
}

int d1(int x) {
    return ((x + 1) + ((x + 1) >> 8)) >> 8;
}

ivec4 combine(ivec4 t, ivec4 c) {
    bool use_alpha = (pc.flags & F_TEX_ALPHA) != 0u;
    uint func = (pc.flags >> 4) & 7u;
    int mod_a = use_alpha ? d1(t.a * c.a + 127) : c.a;
    ivec3 rgb;
    int a;
    if (func == 0u) {
        rgb = d3(t.rgb * c.rgb + 127);
        a = mod_a;
    } else if (func == 1u) {
        rgb = use_alpha ? d3(t.rgb * t.a + c.rgb * (255 - t.a) + 127) : t.rgb;
        a = c.a;
    } else if (func == 2u) {
        ivec3 env = ivec3(int(pc.tex_env & 0xFFu), int((pc.tex_env >> 8) & 0xFFu),
                          int((pc.tex_env >> 16) & 0xFFu));
        rgb = d3(c.rgb * (255 - t.rgb) + env * t.rgb + 127);
        a = mod_a;
    } else if (func == 3u) {
        rgb = t.rgb;
        a = use_alpha ? t.a : c.a;
    } else {
        rgb = t.rgb + c.rgb;
        a = mod_a;
    }
    if ((pc.flags & F_DOUBLE) != 0u) rgb *= 2;
    return ivec4(rgb, a);
}

bool alpha_pass(int a, int r, uint func) {
    switch (func) {
    case 0u: return false;
    case 1u: return true;
    case 2u: return a == r;
    case 3u: return a != r;
    case 4u: return a < r;
    case 5u: return a <= r;
    case 6u: return a > r;
    default: return a >= r;
    }
}

void main() {
    ivec4 c = to_bytes(v_color);
    ivec4 outc = c;

    bool clear_mode = (pc.flags & F_CLEAR) != 0u;
    if (!clear_mode && (pc.flags & F_TEX) != 0u && pc.tex_w > 0 && pc.tex_h > 0) {
        ivec4 t;
        if ((pc.flags & F_MIPS) != 0u) {
            t = hw_sample(v_uv);
        } else if ((pc.flags & F_LINEAR) == 0u) {
            ivec2 i = ivec2(floor(v_uv));
            t = fetch(wrap_u(i.x), wrap_v(i.y));
        } else if ((pc.flags & F_HW_SAMPLE) != 0u) {
            t = hw_sample(v_uv);
        } else {
            t = bilinear(v_uv);
        }
        outc = clamp(combine(t, c), 0, 255);
    }

    if (!clear_mode && (pc.ctest_ref & 0x80000000u) != 0u) {
        uint rgb = uint(outc.r) | (uint(outc.g) << 8) | (uint(outc.b) << 16);
        uint mask = pc.ctest_mask & 0xFFFFFFu;
        uint lhs = rgb & mask;
        uint rhs = pc.ctest_ref & 0xFFFFFFu & mask;
        uint func = (pc.ctest_ref >> 24) & 3u;
        bool pass = func == 1u || (func == 2u && lhs == rhs) || (func == 3u && lhs != rhs);
        if (!pass) discard;
    }

    if ((pc.flags & F_ATEST) != 0u) {
        int mask = int((pc.flags >> 24) & 0xFFu);
        int a = outc.a & mask;
        int r = int((pc.flags >> 16) & 0xFFu) & mask;
        if (!alpha_pass(a, r, (pc.flags >> 10) & 7u)) discard;
    }

    o_color = vec4(outc) / 255.0;
}
