// The GE command interpreter: reads 32-bit command words from guest memory
// and applies them to the register state, which carries over from list to
// list exactly as the GE's registers do.
//
// Most commands only copy bit fields of their argument into registers; they
// are described by one table of fields per opcode and served by one handler,
// so that adding a register is a table row rather than a function.
#include "graphics/ge.h"
#include "graphics/render.h"

#include "runtime/guest.h"
#include "runtime/memory.h"

#include <array>
#include <cstring>

// Executes one display list per psp_ge_run_list call: the top byte of a command word picks a
// handler in k_ops, which gets the low 24 bits as its argument. Handlers keep what belongs to a
// single call (address, base, call stack) in GeRun and write the rest to the globals below, so the
// caller must hold the GE mutex. Drawing reads whatever state earlier commands left there; PRIM,
// the frame-buffer registers and END or FINISH also reach the render back-end. The dispatch tables
// are built at compile time from the field rows and float slots, with explicit entries laid over
// them. psp_ge_reset_state must run before the first list, because it is what points g_ds.clut at
// g_clut.
GeState g_ge;
GeDrawState g_ds;
GeTransform g_xf;
GeLighting g_lt;
uint32_t g_psm = 3;
uint32_t g_tbp;
uint32_t g_tbw;
uint32_t g_cbp;
uint32_t g_zbp;
uint32_t g_zbw;
uint32_t g_material = 0xFFFFFFFF;
uint8_t g_clut[1024];
std::atomic<uint64_t> g_unsupported{0};

namespace {

constexpr int CALL_DEPTH = 8;
constexpr uint32_t CLUT_BYTES = 1024;
// ORed with a 21-bit offset, so frame and depth buffer addresses land in 0x04000000 to 0x041FFFFF
// whatever the upper register bits hold.
constexpr uint32_t VRAM_BASE = 0x04000000;

// One interpreter call. The call stack lives here, so every call starts with
// an empty one.
struct GeRun {
    GeListEntry* e;
    // Already points past the command being executed; jumps, calls and returns overwrite it.
    uint32_t pc;
    // Upper address bits for commands whose 24-bit argument cannot hold a full address; written
    // back to the list entry when the call returns.
    uint32_t base;
    // Number of stack slots in use, 0 to CALL_DEPTH; slots at or above it are uninitialised.
    int depth;
    bool ended;
    uint32_t vertices; // drawn since the last command, charged to the budget
    uint32_t stack[CALL_DEPTH];
};

using GeOp = void (*)(GeRun& r, uint32_t op, uint32_t arg);

// A register field: bits in..in+width of the argument replace bits
// out..out+width of *reg (XORed with flip first).
struct GeField {
    uint8_t op;
    uint8_t in;
    uint8_t out;
    uint8_t flip;
    // The field's width as a mask at bit 0, applied after shifting right by in, so it must not be
    // pre-shifted.
    uint32_t mask;
    uint32_t* reg;
};

// Helpers for the field rows.
constexpr GeField bit0(uint8_t op, uint32_t* reg) { return {op, 0, 0, 0, 1, reg}; }
constexpr GeField bits(uint8_t op, uint8_t in, uint32_t mask, uint32_t* reg) {
    return {op, in, 0, 0, mask, reg};
}
constexpr GeField arg24(uint8_t op, uint32_t* reg) { return {op, 0, 0, 0, 0xFFFFFF, reg}; }

// Rows that share an opcode must stay next to each other, because a span is only a first row and a
// count. An opcode may fill several registers: 0x9D with argument 0x040200 sets g_ge.fbw to 0x200
// (512) and the top byte of g_ge.fbp to 0x04.
constexpr GeField k_fields[] = {
    bit0(0x17, &g_lt.enable),
    bit0(0x18, &g_lt.light_enable[0]),
    bit0(0x19, &g_lt.light_enable[1]),
    bit0(0x1A, &g_lt.light_enable[2]),
    bit0(0x1B, &g_lt.light_enable[3]),
    bit0(0x1E, &g_ds.tex_enable),
    bit0(0x21, &g_ds.blend_enable),
    bit0(0x22, &g_ds.atest_enable),
    bit0(0x23, &g_ds.ztest_enable),
    bit0(0x27, &g_ds.ctest_enable),
    bit0(0x50, &g_ds.shading),
    bit0(0x51, &g_lt.reverse_normal),
    bits(0x53, 0, 7, &g_lt.mat_update),
    arg24(0x54, &g_lt.emissive),
    arg24(0x55, &g_material),                 // alpha kept
    arg24(0x56, &g_lt.diffuse),
    arg24(0x57, &g_lt.specular),
    {0x58, 0, 24, 0, 0xFF, &g_material},      // material alpha
    arg24(0x5C, &g_lt.ambient),               // alpha kept
    {0x5D, 0, 24, 0, 0xFF, &g_lt.ambient},    // ambient alpha
    bits(0x5F, 0, 3, &g_lt.comp[0]), bits(0x5F, 8, 3, &g_lt.type[0]),
    bits(0x60, 0, 3, &g_lt.comp[1]), bits(0x60, 8, 3, &g_lt.type[1]),
    bits(0x61, 0, 3, &g_lt.comp[2]), bits(0x61, 8, 3, &g_lt.type[2]),
    bits(0x62, 0, 3, &g_lt.comp[3]), bits(0x62, 8, 3, &g_lt.type[3]),
    arg24(0x8F, &g_lt.color[0][0]), arg24(0x90, &g_lt.color[0][1]), arg24(0x91, &g_lt.color[0][2]),
    arg24(0x92, &g_lt.color[1][0]), arg24(0x93, &g_lt.color[1][1]), arg24(0x94, &g_lt.color[1][2]),
    arg24(0x95, &g_lt.color[2][0]), arg24(0x96, &g_lt.color[2][1]), arg24(0x97, &g_lt.color[2][2]),
    arg24(0x98, &g_lt.color[3][0]), arg24(0x99, &g_lt.color[3][1]), arg24(0x9A, &g_lt.color[3][2]),
    arg24(0x9C, &g_ge.fbp),                   // top byte kept
    bits(0x9D, 0, 0xFFFF, &g_ge.fbw),
    {0x9D, 16, 24, 0, 0xFF, &g_ge.fbp},
    arg24(0x9E, &g_zbp),
    arg24(0x9F, &g_zbw),
    arg24(0xA0, &g_tbp),
    arg24(0xA8, &g_tbw),
    arg24(0xB0, &g_cbp),                      // top byte kept
    {0xB1, 16, 24, 0, 0xF, &g_cbp},
    bit0(0xC2, &g_ds.swizzled),
    bits(0xC3, 0, 0xF, &g_ds.tex_format),
    bits(0xC5, 0, 3, &g_ds.clut_format),
    bits(0xC5, 2, 0x1F, &g_ds.clut_shift),
    bits(0xC5, 8, 0xFF, &g_ds.clut_mask),
    bits(0xC5, 16, 0x1F, &g_ds.clut_start),
    bit0(0xC6, &g_ds.filter),
    bits(0xC7, 0, 1, &g_ds.clamp_u),
    bits(0xC7, 8, 1, &g_ds.clamp_v),
    bits(0xC9, 0, 7, &g_ds.tex_func),
    bits(0xC9, 8, 1, &g_ds.tex_alpha),
    bits(0xC9, 16, 1, &g_ds.color_double),
    arg24(0xCA, &g_ds.tex_env_color),
    bits(0xD2, 0, 3, &g_psm),
    bits(0xD3, 0, 1, &g_ds.clear_mode),
    bits(0xD3, 8, 1, &g_ds.clear_color),
    bits(0xD3, 9, 1, &g_ds.clear_alpha),
    bits(0xD3, 10, 1, &g_ds.clear_depth),
    bits(0xD4, 0, 0x3FF, &g_ds.scissor_x1),
    bits(0xD4, 10, 0x3FF, &g_ds.scissor_y1),
    bits(0xD5, 0, 0x3FF, &g_ds.scissor_x2),
    bits(0xD5, 10, 0x3FF, &g_ds.scissor_y2),
    bits(0xD8, 0, 3, &g_ds.ctest_func),
    arg24(0xD9, &g_ds.ctest_ref),
    arg24(0xDA, &g_ds.ctest_mask),
    bits(0xDB, 0, 7, &g_ds.atest_func),
    bits(0xDB, 8, 0xFF, &g_ds.atest_ref),
    bits(0xDB, 16, 0xFF, &g_ds.atest_mask),
    bits(0xDE, 0, 7, &g_ds.ztest_func),
    bits(0xDF, 0, 0xF, &g_ds.blend_src),
    bits(0xDF, 4, 0xF, &g_ds.blend_dst),
    bits(0xDF, 8, 0xF, &g_ds.blend_eq),
    arg24(0xE0, &g_ds.blend_fix_a),
    arg24(0xE1, &g_ds.blend_fix_b),
    {0xE7, 0, 0, 1, 1, &g_ds.zwrite},         // depth write = 1 - disable
};
constexpr int FIELD_COUNT = (int)(sizeof k_fields / sizeof k_fields[0]);

// Rows of each opcode, found once: first row and count.
struct FieldSpan {
    uint8_t first;
    uint8_t count;
};
static_assert(FIELD_COUNT < 256, "field spans index the rows with a byte");

constexpr std::array<FieldSpan, 256> make_spans() {
    std::array<FieldSpan, 256> s{};
    // Walking backwards leaves first at the lowest row of the opcode. Opcodes without rows keep
    // count 0, which make_ops uses to tell them apart.
    for (int i = FIELD_COUNT - 1; i >= 0; --i) {
        FieldSpan& span = s[k_fields[i].op];
        span.first = (uint8_t)i;
        span.count++;
    }
    return s;
}
constexpr std::array<FieldSpan, 256> k_spans = make_spans();

// Float registers: the argument's bits shifted left by 8.
constexpr std::array<float*, 256> make_floats() {
    std::array<float*, 256> f{};
    f[0x42] = &g_xf.vp_sx;
    f[0x43] = &g_xf.vp_sy;
    f[0x44] = &g_xf.vp_sz;
    f[0x45] = &g_xf.vp_cx;
    f[0x46] = &g_xf.vp_cy;
    f[0x47] = &g_xf.vp_cz;
    f[0x48] = &g_xf.tex_su;
    f[0x49] = &g_xf.tex_sv;
    f[0x4A] = &g_xf.tex_ou;
    f[0x4B] = &g_xf.tex_ov;
    f[0x4C] = &g_xf.off_x; // 12.4 fixed point, not a float
    f[0x4D] = &g_xf.off_y;
    f[0x5B] = &g_lt.spec_power;
    // Twelve consecutive opcodes cover four lights of three components: 0x67 is 0x63 + 4, so it
    // maps to pos[1][1].
    for (int i = 0; i < 12; ++i) {
        f[0x63 + i] = &g_lt.pos[i / 3][i % 3];
        f[0x6F + i] = &g_lt.dir[i / 3][i % 3];
        f[0x7B + i] = &g_lt.att[i / 3][i % 3];
    }
    for (int i = 0; i < 4; ++i) {
        f[0x87 + i] = &g_lt.spot_exp[i];
        f[0x8B + i] = &g_lt.spot_cut[i];
    }
    return f;
}
constexpr std::array<float*, 256> k_floats = make_floats();

// The three matrices by (opcode - 0x3A) / 2.
struct GeMatrixSlot {
    float* m;
    int32_t* index;
    int32_t size;
};
const GeMatrixSlot k_matrices[3] = {
    {g_xf.world, &g_xf.world_i, 12},
    {g_xf.view, &g_xf.view_i, 12},
    {g_xf.proj, &g_xf.proj_i, 16},
};

void set_fields(uint32_t op, uint32_t arg) {
    const FieldSpan s = k_spans[op];
    for (int i = s.first; i < s.first + s.count; ++i) {
        const GeField& f = k_fields[i];
        // The flip acts after masking, so it can only touch bits of the field: for 0xE7 an
        // argument of 1 gives zwrite 0, and 0 gives 1. The write below clears just the field's
        // bits, which is how the 24-bit colour rows preserve an alpha stored in the same word.
        const uint32_t v = ((arg >> f.in) & f.mask) ^ f.flip;
        *f.reg = (*f.reg & ~(f.mask << f.out)) | (v << f.out);
    }
}

void op_fields(GeRun&, uint32_t op, uint32_t arg) { set_fields(op, arg); }

void op_fields_target(GeRun&, uint32_t op, uint32_t arg) {
    set_fields(op, arg);
    // The back-end is told after each of the three opcodes routed here, so it also sees the mix of
    // new and old values while a list is still changing address, width and format one by one.
    psp_render_current()->target((g_ge.fbp & 0x1FFFFF) | VRAM_BASE, g_ge.fbw, g_psm);
}

void op_fields_zbuf(GeRun&, uint32_t op, uint32_t arg) {
    set_fields(op, arg);
    g_ds.zbuf_addr = (g_zbp & 0x1FFFFF) | VRAM_BASE;
    g_ds.zbuf_width = g_zbw & 0xFFFF;
}

void op_fields_tex(GeRun&, uint32_t op, uint32_t arg) {
    set_fields(op, arg);
    // The upper address byte travels in the buffer-width command, so both opcodes rebuild the
    // address and may come in either order. With g_tbw 0x080200 and g_tbp 0x900000 the address is
    // 0x08900000 and the row is 512 texels.
    g_ds.tex_addr = ((g_tbw >> 16) << 24) | g_tbp;
    g_ds.tex_bufw = g_tbw & 0xFFFF;
}

void op_nop(GeRun&, uint32_t, uint32_t) {}

// Counts the command and keeps its latest argument for the statistics; register state is untouched
// and the list runs on. op_ignored feeds only the census, and op_nop records nothing.
void op_undecoded(GeRun&, uint32_t op, uint32_t arg) {
    psp_ge_bump(g_ge.undecoded, 1);
    psp_ge_bump(g_ge.undecoded_op[op], 1);
    g_ge.undecoded_arg[op].store(arg, std::memory_order_relaxed);
    psp_ge_census_ignored(op, arg);
}

void op_ignored(GeRun&, uint32_t op, uint32_t arg) { psp_ge_census_ignored(op, arg); }

// Curve commands draw nothing here; they only show up in prims[3] and the census.
void op_curve(GeRun&, uint32_t op, uint32_t arg) {
    psp_ge_bump(g_ge.prims[3], 1);
    psp_ge_census_ignored(op, arg);
}

void op_addr(GeRun& r, uint32_t op, uint32_t arg) {
    uint32_t* reg = op == 0x01 ? &g_ge.vaddr : &g_ge.iaddr;
    *reg = (r.base & 0x3FFFFFFF) | arg;
}

void op_prim(GeRun& r, uint32_t, uint32_t arg) {
    // The low 16 bits are the vertex count. The run loop adds it to the spent budget once this
    // handler returns.
    r.vertices = arg & 0xFFFFu;
    psp_ge_draw_prim(arg);
}

void op_jump(GeRun& r, uint32_t, uint32_t arg) { r.pc = (r.base & 0x3FFFFFFF) | (arg & 0xFFFFFC); }

void op_call(GeRun& r, uint32_t op, uint32_t arg) {
    // r.pc is already past the call, so it is the return address. The depth test keeps the push
    // inside the array; the jump is taken either way.
    if (r.depth < CALL_DEPTH) r.stack[r.depth++] = r.pc;
    op_jump(r, op, arg);
}

void op_ret(GeRun& r, uint32_t, uint32_t) {
    // With an empty stack the command has no effect and the list continues with the next word.
    if (r.depth > 0) r.pc = r.stack[--r.depth];
}

// Serves both 0x0C and 0x0F; only 0x0F counts as a finish, but either one finishes the back-end's
// work, marks the entry done and stops the run loop.
void op_end(GeRun& r, uint32_t op, uint32_t) {
    if (op == 0x0F) psp_ge_bump(g_ge.finishes, 1);
    psp_render_current()->finish();
    r.e->done = 1;
    r.ended = true;
}

// Keeps only address bits 24 to 29: argument 0x080000 gives base 0x08000000, and a vertex address
// argument of 0x912340 then yields 0x08912340.
void op_base(GeRun& r, uint32_t, uint32_t arg) { r.base = (arg << 8) & 0x3F000000; }
void op_offsetaddr(GeRun& r, uint32_t, uint32_t arg) { r.base = (arg << 8) & 0x3FFFFF00; }
void op_vtype(GeRun&, uint32_t, uint32_t arg) { g_ge.vtype = arg; }

void op_matrix_number(GeRun&, uint32_t op, uint32_t arg) {
    *k_matrices[(op - 0x3A) >> 1].index = (int32_t)(arg & 0xF);
}

void op_matrix_data(GeRun&, uint32_t op, uint32_t arg) {
    const GeMatrixSlot& s = k_matrices[(op - 0x3A) >> 1];
    const int32_t i = *s.index;
    // The index command accepts 0 to 15 while world and view hold 12 floats, so this check
    // prevents writes past them. Once a matrix is full, further data is dropped until a new index
    // is set.
    if (i < 0 || i >= s.size) return;
    s.m[i] = psp_u2f(arg << 8);
    *s.index = i + 1;
}

// The argument is the upper 24 bits of an IEEE float, the lowest 8 mantissa bits being zero:
// 0x3F8000 becomes 0x3F800000, which is 1.0.
void op_float(GeRun&, uint32_t op, uint32_t arg) { *k_floats[op] = psp_u2f(arg << 8); }
void op_screen_offset(GeRun&, uint32_t op, uint32_t arg) {
    *k_floats[op] = (float)(arg & 0xFFFF) * 0.0625f;
}

void op_texsize(GeRun&, uint32_t, uint32_t arg) {
    // The arguments are exponents: 0x0908 gives a width of 256 and a height of 512. A size is
    // therefore never 0.
    g_ds.tex_w = 1u << (arg & 0xF);
    g_ds.tex_h = 1u << ((arg >> 8) & 0xF);
}

void op_loadclut(GeRun&, uint32_t, uint32_t arg) {
    // The count is in blocks of 32 bytes. Its maximum, 63, would be 2016 bytes, so it is capped at
    // the size of g_clut; a shorter load leaves the bytes after it as they were.
    uint32_t n = (arg & 0x3F) * 32;
    if (n > CLUT_BYTES) n = CLUT_BYTES;
    if (n == 0) return;
    if (const void* p = psp_mem_ptr(g_cbp, n)) {
        std::memcpy(g_clut, p, n);
        return;
    }
    // Used when no direct host pointer covers the whole range; it fetches the same bytes one at a
    // time through guest memory reads.
    for (uint32_t i = 0; i < n; ++i) g_clut[i] = (uint8_t)psp_read8(g_cbp + i);
}

constexpr std::array<GeOp, 256> make_ops() {
    std::array<GeOp, 256> t{};
    for (auto& h : t) h = op_undecoded;
    // Order matters: the defaults come first, then the table-driven handlers, then the explicit
    // entries. 0x4C, for instance, has a float slot and would be read as a float if
    // op_screen_offset did not replace op_float afterwards.
    for (int op = 0; op < 256; ++op) {
        if (k_spans[op].count) t[op] = op_fields;
        if (k_floats[op]) t[op] = op_float;
    }
    t[0x00] = op_nop;
    t[0x01] = t[0x02] = op_addr;
    t[0x04] = op_prim;
    t[0x05] = t[0x06] = op_curve;
    t[0x08] = op_jump;
    t[0x09] = t[0x0E] = t[0xC8] = op_ignored;
    t[0x0A] = op_call;
    t[0x0B] = op_ret;
    t[0x0C] = t[0x0F] = op_end;
    t[0x10] = op_base;
    t[0x12] = op_vtype;
    t[0x13] = op_offsetaddr;
    t[0x14] = op_nop; // ORIGIN
    t[0x3A] = t[0x3C] = t[0x3E] = op_matrix_number;
    t[0x3B] = t[0x3D] = t[0x3F] = op_matrix_data;
    t[0x4C] = t[0x4D] = op_screen_offset;
    t[0x9C] = t[0x9D] = t[0xD2] = op_fields_target;
    t[0x9E] = t[0x9F] = op_fields_zbuf;
    t[0xA0] = t[0xA8] = op_fields_tex;
    t[0xB8] = op_texsize;
    t[0xC4] = op_loadclut;
    t[0xCB] = op_nop; // TEXFLUSH
    return t;
}
constexpr std::array<GeOp, 256> k_ops = make_ops();

} // namespace

GeDrawState psp_ge_default_draw_state(const uint8_t* clut) {
    // Starts from all zeros, so only non-zero defaults are listed. The scissor ends are inclusive,
    // making the default area 480 x 272, and clut is stored as a pointer, so the table must
    // outlive the state.
    GeDrawState s{};
    s.tex_w = 1;
    s.tex_h = 1;
    s.tex_alpha = 1;
    s.clut = clut;
    s.clut_mask = 255;
    s.atest_func = 1;
    s.atest_mask = 255;
    s.ctest_func = 1;
    s.ctest_mask = 0xFFFFFF;
    s.scissor_x2 = 479;
    s.scissor_y2 = 271;
    s.zwrite = 1;
    return s;
}

void psp_ge_reset_state() {
    g_ge.fbp = g_ge.fbw = g_ge.vtype = g_ge.vaddr = g_ge.iaddr = 0;
    g_ds = psp_ge_default_draw_state(g_clut);

    // Reset member by member because the atomic counter in GeTransform rules out assigning a fresh
    // struct, as is done for g_lt below. World and view become identity with zero translation.
    std::memset(g_xf.world, 0, sizeof g_xf.world);
    std::memset(g_xf.view, 0, sizeof g_xf.view);
    std::memset(g_xf.proj, 0, sizeof g_xf.proj);
    g_xf.world[0] = g_xf.world[4] = g_xf.world[8] = 1.0f;
    g_xf.view[0] = g_xf.view[4] = g_xf.view[8] = 1.0f;
    g_xf.proj[0] = g_xf.proj[5] = g_xf.proj[10] = g_xf.proj[15] = 1.0f;
    g_xf.world_i = g_xf.view_i = g_xf.proj_i = 0;
    g_xf.vp_sx = g_xf.vp_sy = g_xf.vp_cx = g_xf.vp_cy = 0.0f;
    g_xf.off_x = g_xf.off_y = 0.0f;
    g_xf.tex_su = g_xf.tex_sv = 1.0f;
    g_xf.tex_ou = g_xf.tex_ov = 0.0f;
    g_xf.vp_sz = g_xf.vp_cz = 0.0f;
    g_xf.behind = 0;

    g_lt = GeLighting{};
    g_psm = 3;
    g_tbp = g_tbw = g_cbp = g_zbp = g_zbw = 0;
    g_material = 0xFFFFFFFF;
    std::memset(g_clut, 0, sizeof g_clut);
}

GeRunResult psp_ge_run_list(GeListEntry* e, uint32_t budget) {
    psp_ge_bump(g_ge.lists, 1);
    psp_ge_trace_list_start();
    const bool trace = psp_ge_tracing();

    GeRun r;
    r.e = e;
    // Brought to the same 30-bit form as the stall address, since the two are compared for
    // equality.
    r.pc = e->pc & 0x3FFFFFFF;
    r.base = e->base;
    r.depth = 0;
    r.ended = false;

    // The stall address may move while the list runs; read once, it stops
    // the list at the old stall at worst, and the stall update that moved it
    // has already woken the worker to go on from there.
    const uint32_t stall = __atomic_load_n(&e->stall, __ATOMIC_RELAXED) & 0x3FFFFFFF;
    GeRunResult result = GE_RUN_BUDGET;
    uint32_t n = 0;
    // Each drawn vertex costs as much as a command: memory that holds no
    // list can be all PRIMs of 65535 vertices, and a budget of commands
    // alone would let it draw for minutes.
    uint64_t spent = 0;
    r.vertices = 0;
    for (; spent < budget; ++n, ++spent) {
        // Tested before the fetch, so the word at the stall address is neither read nor counted
        // and a later call resumes exactly there.
        if (stall != 0 && stall == r.pc) {
            result = GE_RUN_STALL;
            break;
        }
        const uint32_t at = r.pc;
        const uint32_t word = psp_read32(at);
        // Must precede the dispatch: a jump replaces this value and a call saves it.
        r.pc = (at + 4) & 0x3FFFFFFF;
        const uint32_t op = word >> 24;
        const uint32_t arg = word & 0xFFFFFF;
        if (trace) psp_ge_trace("GE @%08X %02X %06X\n", at, op, arg);
        k_ops[op](r, op, arg);
        // Charged after drawing, so the last PRIM may overshoot: with a budget of 100, one PRIM of
        // 300 vertices is still drawn whole and the loop then ends. Clearing the count keeps the
        // next command from paying for it again.
        spent += r.vertices;
        r.vertices = 0;
        if (r.ended) {
            // The break skips the loop's own increment, so the ending command is counted here.
            ++n;
            result = GE_RUN_END;
            break;
        }
    }
    psp_ge_bump(g_ge.commands, n);
    // Stored on all three outcomes, which lets a stalled list pick up where it stopped with the
    // same base.
    e->pc = r.pc;
    e->base = r.base;
    return result;
}
