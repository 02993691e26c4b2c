// The graphics engine: the queue of display lists, the command interpreter
// and its register state, and the records handed to the render back-ends.
//
// All register state below is written only under the GE mutex (by the
// interpreter and the vertex pipeline); the statistics are atomic so that
// reports may read them from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Records that cross to the back-ends
// ---------------------------------------------------------------------------

// The GE's own field codes, stored as the commands deliver them; the
// back-ends interpret them.
struct GeDrawState {
    uint32_t clear_mode;    // CLEARMODE bit 0
    uint32_t clear_color;   // CLEARMODE bit 8
    uint32_t clear_alpha;   // CLEARMODE bit 9 (alpha/stencil)
    uint32_t clear_depth;   // CLEARMODE bit 10
    uint32_t shading;       // 1 = smooth
    uint32_t tex_enable;
    uint32_t tex_addr;      // guest address of level 0
    uint32_t tex_bufw;      // texels per stored row
    uint32_t tex_w;         // power of two
    uint32_t tex_h;         // power of two
    uint32_t tex_format;    // 0-10
    uint32_t swizzled;
    uint32_t clamp_u;
    uint32_t clamp_v;
    uint32_t filter;
    uint32_t tex_func;
    uint32_t tex_alpha;
    uint32_t color_double;
    uint32_t tex_env_color;
    const uint8_t* clut;    // host copy of the CLUT (g_clut)
    uint32_t clut_format;
    uint32_t clut_shift;
    uint32_t clut_mask;
    uint32_t clut_start;    // in units of 16 entries
    uint32_t blend_enable;
    uint32_t blend_src;
    uint32_t blend_dst;
    uint32_t blend_eq;
    uint32_t blend_fix_a;
    uint32_t blend_fix_b;
    uint32_t atest_enable;
    uint32_t atest_func;
    uint32_t atest_ref;
    uint32_t atest_mask;
    uint32_t ctest_enable;
    uint32_t ctest_func;
    uint32_t ctest_ref;
    uint32_t ctest_mask;
    uint32_t scissor_x1;
    uint32_t scissor_y1;
    uint32_t scissor_x2;    // inclusive
    uint32_t scissor_y2;    // inclusive
    uint32_t ztest_enable;
    uint32_t ztest_func;
    uint32_t zwrite;
    uint32_t zbuf_addr;
    uint32_t zbuf_width;
};

// Screen-space vertex.
struct GeVertex {
    int32_t x;       // pixels
    int32_t y;
    float fx;        // equal to x
    float fy;        // equal to y
    float z;         // after the viewport; through mode: the raw z
    uint32_t color;  // RGBA8, R in the low byte
    float u;         // texels
    float v;
    uint32_t culled; // 1 = behind the eye: drop every primitive using it
};
static_assert(sizeof(GeVertex) == 36, "the back-ends rely on the 36-byte vertex");

// ---------------------------------------------------------------------------
// Queue entries
// ---------------------------------------------------------------------------

struct GeListEntry {
    uint32_t id;
    uint32_t pc;     // next command word, bits 30-31 clear
    uint32_t stall;  // 0 = no stall
    uint32_t base;   // BASE / OFFSETADDR
    uint32_t queued; // holds a list that has not finished
    uint32_t done;   // reached END or FINISH
    int64_t order;   // lower runs first
};

constexpr int GE_QUEUE_SLOTS = 8;

// A list that runs this many commands in one interpreter call without
// reaching END, FINISH or its stall address has run away (no END, or a jump
// into memory that holds no list): the queue ends it. Every vertex a PRIM
// draws counts as one command more.
constexpr uint32_t GE_LIST_BUDGET = 4194304;

// Why psp_ge_run_list returned.
enum GeRunResult : int {
    GE_RUN_END = 0,    // END or FINISH: done = 1
    GE_RUN_STALL = 1,  // pc reached the stall address
    GE_RUN_BUDGET = 2, // GE_LIST_BUDGET commands without either
};

// ---------------------------------------------------------------------------
// Register, transform and lighting state (reset by psp_ge_init)
// ---------------------------------------------------------------------------

struct GeState {
    // Registers.
    uint32_t fbp;   // frame-buffer pointer: bits 0-23 FRAMEBUFPTR, 24-31 FRAMEBUFWIDTH 16-23
    uint32_t fbw;   // frame-buffer width in pixels
    uint32_t vtype; // VERTEXTYPE argument
    uint32_t vaddr; // next vertex
    uint32_t iaddr; // next index
    // Statistics.
    std::atomic<uint64_t> lists;
    std::atomic<uint64_t> commands;
    std::atomic<uint64_t> finishes;
    std::atomic<uint64_t> vertices;
    std::atomic<uint64_t> prims[8];
    std::atomic<uint64_t> undecoded;
    std::atomic<uint64_t> undecoded_op[256];
    std::atomic<uint32_t> undecoded_arg[256]; // last argument per opcode
};

// Matrices as uploaded: world and view 4x3 (four groups of three, the last
// the translation), projection 4x4 (four groups of four).
struct GeTransform {
    float world[12];
    float view[12];
    float proj[16];
    int32_t world_i; // upload indices
    int32_t view_i;
    int32_t proj_i;
    float vp_sx, vp_sy;  // viewport x, y scale
    float vp_cx, vp_cy;  // viewport x, y centre
    float off_x, off_y;  // screen offset
    float tex_su, tex_sv;
    float tex_ou, tex_ov;
    float vp_sz, vp_cz;  // viewport z scale, centre
    std::atomic<uint64_t> behind; // vertices behind the eye
};

struct GeLighting {
    uint32_t enable;
    uint32_t light_enable[4];
    uint32_t type[4];        // 0 directional, 1 point, 2 spot
    uint32_t comp[4];        // 0 ambient+diffuse, 1 with specular, 2 powered diffuse
    uint32_t mat_update;     // 3 bits: ambient, diffuse, specular from the vertex
    uint32_t reverse_normal;
    uint32_t emissive;       // RGB
    uint32_t diffuse;        // RGB
    uint32_t specular;       // RGB
    uint32_t ambient;        // ambient light: RGB, alpha in the top byte
    float spec_power;
    float pos[4][3];
    float dir[4][3];
    float att[4][3];         // constant, linear, quadratic
    float spot_exp[4];
    float spot_cut[4];
    uint32_t color[4][3];    // ambient, diffuse, specular; RGB, R low
};

// All defined with the interpreter (ge_interp.cpp).
extern GeState g_ge;
extern GeDrawState g_ds;
// The draw state as psp_ge_init leaves it, with the given CLUT.
GeDrawState psp_ge_default_draw_state(const uint8_t* clut);
extern GeTransform g_xf;
extern GeLighting g_lt;
extern uint32_t g_psm;      // frame-buffer pixel format (0 565, 1 5551, 2 4444, 3 8888)
extern uint32_t g_tbp;      // last TEXADDR0 argument
extern uint32_t g_tbw;      // last TEXBUFWIDTH0 argument
extern uint32_t g_cbp;      // CLUT address
extern uint32_t g_zbp;      // last ZBUFPTR argument
extern uint32_t g_zbw;      // last ZBUFWIDTH argument
extern uint32_t g_material; // material ambient, RGBA8
extern uint8_t g_clut[1024];
extern std::atomic<uint64_t> g_unsupported; // vertices in an unsupported format

// Counter bump for the single writer (the GE mutex holder): no locked
// read-modify-write on the hot path, still safe to read from anywhere.
inline void psp_ge_bump(std::atomic<uint64_t>& counter, uint64_t n) {
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Clears the queue and the statistics and resets every register to its
// default; the first list id becomes 0x80000.
void psp_ge_init();
// Whether lists may run on the worker thread (decided at the first list).
void psp_ge_set_async(int flag);
// For tests: stops the worker thread, forgets the decided mode and the trace
// and census switches read from the environment, closes the trace files and
// clears the queue as psp_ge_init does, so the next list decides afresh.
void psp_ge_reset_for_tests();
void psp_ge_lock();
void psp_ge_unlock();
// Waits until the worker has nothing left it can run; at once when lists
// run synchronously.
void psp_ge_drain();
uint64_t psp_ge_command_count();
uint64_t psp_ge_vertex_count();
void psp_ge_dump_stats(FILE* file);
// Traces the next interpreter call into path.
void psp_ge_trace_next_frame(const char* path);

// The queue as the game's firmware calls drive it, on the calling guest
// thread. Addresses are guest addresses; their top two bits are dropped.
// Queues the list at list, ahead of every queued list when head, to run up
// to stall (0: no stall); returns its id, or 0x80020190 when all slots hold
// unfinished lists. Synchronously the list runs before this returns.
uint32_t psp_ge_enqueue(uint32_t list, uint32_t stall, bool head);
// Moves the stall address of list id and lets it run on; returns 0, or
// 0x800201A2 for an id the queue never handed out.
uint32_t psp_ge_update_stall(uint32_t id, uint32_t stall);
// Waits until no queued list can run any further and the back-end has
// finished its drawing.
void psp_ge_sync();

// ---------------------------------------------------------------------------
// Inside the GE (interpreter, vertex pipeline, queue)
// ---------------------------------------------------------------------------

// Runs the list from entry->pc with the GE mutex held, for at most budget
// commands and drawn vertices.
GeRunResult psp_ge_run_list(GeListEntry* entry, uint32_t budget = GE_LIST_BUDGET);
// Resets the register, transform, lighting and draw state (psp_ge_init).
void psp_ge_reset_state();

// The PRIM command: decodes, lights and transforms the vertices and hands
// them to the back-end's draw.
void psp_ge_draw_prim(uint32_t arg);
// Three components at address: format 1 signed bytes, 2 signed 16-bit,
// else floats; outside through mode the integers are normalised.
void psp_ge_read3(uint32_t address, uint32_t format, int through, float out[3]);

// Tracing during the current interpreter call; lines go to the trace file.
bool psp_ge_tracing();
void psp_ge_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Counts a command the interpreter ignores into the census.
void psp_ge_census_ignored(uint32_t op, uint32_t arg);
// Advances the one-shot trace and counts the census list at the start of an
// interpreter call.
void psp_ge_trace_list_start();
