// The GE interpreter on command words in guest memory, and the list queue
// through its firmware calls, with a recording back-end installed.
#include "graphics/firmware_hooks.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "runtime/hle/ge.h"

#include "guest_kit.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Most lists here are planted at LIST and source data at SOURCE, 0x100000 bytes above it. The
// address commands carry only 24 bits, so the 0x08 on top has to come from a base or an upper-bits
// command, or from the entry's own pc.
constexpr uint32_t LIST = 0x08100000;
constexpr uint32_t SOURCE = 0x08200000;

constexpr uint32_t NID_ENQUEUE = 0xAB49E76A;
constexpr uint32_t NID_ENQUEUE_HEAD = 0x1C0D95A6;
constexpr uint32_t NID_UPDATE_STALL = 0xE0D68148;
constexpr uint32_t NID_LIST_SYNC = 0x03444EB4;
constexpr uint32_t NID_DRAW_SYNC = 0xB287BD61;

// What the two enqueue calls return when no slot is left, and what the stall update returns for an
// id that was not handed out. Both have the top bit set, so they cannot be taken for list ids such
// as 0x80000.
constexpr uint32_t ERR_QUEUE_FULL = 0x80020190;
constexpr uint32_t ERR_BAD_LIST_ID = 0x800201A2;

// Puts the opcode in the top byte and cuts the argument to 24 bits, so a whole guest address may
// be passed without spilling into the opcode: cmd(0x0A, 0x08100100) would give 0x0A100100. The
// 0x08 is lost and must reach the interpreter some other way.
constexpr uint32_t cmd(uint32_t op, uint32_t arg = 0) { return op << 24 | (arg & 0xFFFFFF); }
constexpr uint32_t END = cmd(0x0C);

// ---- recording back-end ------------------------------------------------------

std::mutex g_rec_m;
// Serves both directions of the gate: the test waits on it for g_gate_entered, the back-end for
// g_gate_open. Each side waits with a predicate, so a wake-up meant for the other side does no
// harm.
std::condition_variable g_rec_cv;
// Guarded by g_rec_m, because in the asynchronous mode the queue's worker appends while the test
// thread reads. Tests read it through events() and do not touch it directly.
std::vector<std::string> g_events;
uint32_t g_gate_addr = 0; // a target call with this address waits for the gate
bool g_gate_entered = false;
bool g_gate_open = true;

// Takes g_rec_m itself, and the mutex is not recursive, so a caller must not hold it already.
void note(const std::string& s) {
    std::lock_guard<std::mutex> lock(g_rec_m);
    g_events.push_back(s);
}

// The event is noted before the lock is taken, as note locks the same mutex, and before the gate,
// so a list held here has already left its mark. Waiting releases the mutex, which lets the test
// thread read events and open the gate. With g_gate_open at its default of true the wait returns
// at once.
void rec_target(uint32_t addr, uint32_t stride, uint32_t format) {
    char b[64];
    std::snprintf(b, sizeof b, "target %08X %u %u", addr, stride, format);
    note(b);
    std::unique_lock<std::mutex> lock(g_rec_m);
    if (addr != g_gate_addr) return;
    g_gate_entered = true;
    g_rec_cv.notify_all();
    g_rec_cv.wait(lock, [] { return g_gate_open; });
}
void rec_finish() { note("finish"); }
int rec_init(int, int) { return 0; }
void rec_noop() {}
// Keeps only the primitive type and the vertex count, for example "draw 6 x2". The vertices and
// the draw state are not recorded, so a test that needs them must look at the registers instead.
void rec_draw(int prim, const GeVertex*, int count, const GeDrawState*) {
    note("draw " + std::to_string(prim) + " x" + std::to_string(count));
}

// Filled by position, so the functions must stay in the order of RenderBackend's members. Only
// target, draw and finish leave events; init reports success and the no-op slots can be called
// without a trace.
const RenderBackend k_recorder = {"recorder", rec_init, rec_noop, rec_target,
                                  rec_draw,   rec_finish, rec_noop, nullptr};

// Returns a copy made under the lock, so a comparison cannot race with the worker. In the
// asynchronous mode the copy is complete only after a sync call.
std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(g_rec_m);
    return g_events;
}

// A target call naming a list (FRAMEBUFPTR marker).
std::string marker(uint32_t low) {
    // Keeps the low 21 bits and puts 0x04000000 on top, so marker(0x100) is "target 04000100 0 3".
    // Stride 0 and format 3 are the state right after psp_ge_init: a list that sets a buffer width
    // or a pixel format no longer matches its marker.
    char b[64];
    std::snprintf(b, sizeof b, "target %08X 0 3", 0x04000000u | (low & 0x1FFFFF));
    return b;
}

// ---- helpers -------------------------------------------------------------------

void fresh() {
    kit::setup();
    psp_ge_init();
    psp_ge_register();
    psp_render_use(&k_recorder);
    // The events are cleared last, so anything the setup calls recorded is dropped. The lock is
    // taken only here because the recorder's own functions take it too. The gate is left open with
    // address 0, so no list is held unless a test asks for it.
    std::lock_guard<std::mutex> lock(g_rec_m);
    g_events.clear();
    g_gate_addr = 0;
    g_gate_entered = false;
    g_gate_open = true;
}

// An entry as if just queued. A stall of 0 means that the list runs to its end, and the base stays
// 0, so a list that jumps or calls must set a base itself or have the test fill e.base.
GeListEntry entry_at(uint32_t pc, uint32_t stall = 0) {
    GeListEntry e{};
    e.id = 1;
    e.pc = pc;
    e.stall = stall;
    e.queued = 1;
    return e;
}

// Runs the words planted at LIST once; returns the entry afterwards.
GeListEntry run(std::initializer_list<uint32_t> words, GeRunResult* result = nullptr) {
    // Overwrites the words at LIST but resets nothing else: registers, counters and events of an
    // earlier run stay unless fresh is called in between. The entry is returned by value, so pc
    // and done can be checked after the run.
    kit::plant32(LIST, words);
    GeListEntry e = entry_at(LIST);
    psp_ge_lock();
    const GeRunResult r = psp_ge_run_list(&e);
    psp_ge_unlock();
    if (result) *result = r;
    return e;
}

// Goes through the NID dispatch as a guest call would: two arguments in, the result from V0. Calls
// that need no arguments simply get zeros.
uint32_t fw(uint32_t nid, uint32_t a0 = 0, uint32_t a1 = 0) {
    kit::set_args({a0, a1});
    psp_hle_call(nid);
    return kit::reg(PSP_V0);
}

// ---- register state --------------------------------------------------------------

struct FieldCase {
    // One register check: the words to run, without an END, and the value a global register must
    // hold afterwards. The pointer is taken before the state is reset for the case, which works
    // because the registers are globals that stay where they are.
    const char* what;
    std::vector<uint32_t> words;
    const uint32_t* reg;
    uint32_t expect;
};

// Each test starts from a reset interpreter and an empty event list. Tests that loop over cases
// call fresh again for each case, so that no register carries over.
class GeInterp : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
};

TEST_F(GeInterp, CommandsSetRegistersWordExact) {
    // Each case sends few words and checks one field. CLUT format 0x1AFF0E splits into format 2
    // (bits 0-1), shift 3 (from bit 2), mask 0xFF (bits 8-15) and start 0x1A. The mask has its own
    // case with 0x7F, because 0xFF is also the reset value and an ignored command would pass.
    // Likewise "depth write enabled again" first disables it.
    const FieldCase cases[] = {
        {"lighting enable", {cmd(0x17, 0xFFFFFF)}, &g_lt.enable, 1},
        {"light enable 2", {cmd(0x1A, 1)}, &g_lt.light_enable[2], 1},
        {"texture enable, bit 0 only", {cmd(0x1E, 0xFFFFFE)}, &g_ds.tex_enable, 0},
        {"blend enable", {cmd(0x21, 1)}, &g_ds.blend_enable, 1},
        {"alpha test enable", {cmd(0x22, 1)}, &g_ds.atest_enable, 1},
        {"depth test enable", {cmd(0x23, 1)}, &g_ds.ztest_enable, 1},
        {"colour test enable", {cmd(0x27, 1)}, &g_ds.ctest_enable, 1},
        {"vertex type", {cmd(0x12, 0x80011E)}, &g_ge.vtype, 0x80011E},
        {"shading", {cmd(0x50, 1)}, &g_ds.shading, 1},
        {"reverse normal", {cmd(0x51, 1)}, &g_lt.reverse_normal, 1},
        {"material update", {cmd(0x53, 0xFF)}, &g_lt.mat_update, 7},
        {"emissive", {cmd(0x54, 0x123456)}, &g_lt.emissive, 0x123456},
        {"material ambient keeps alpha", {cmd(0x55, 0x112233)}, &g_material, 0xFF112233},
        {"material alpha keeps colour", {cmd(0x58, 0x7F)}, &g_material, 0x7FFFFFFF},
        {"material diffuse", {cmd(0x56, 0xABCDEF)}, &g_lt.diffuse, 0xABCDEF},
        {"material specular", {cmd(0x57, 0x010203)}, &g_lt.specular, 0x010203},
        {"ambient light then alpha", {cmd(0x5C, 0x445566), cmd(0x5D, 0x80)}, &g_lt.ambient, 0x80445566},
        {"light type 3: computation", {cmd(0x62, 0x0206)}, &g_lt.comp[3], 2},
        {"light type 3: type", {cmd(0x62, 0x0206)}, &g_lt.type[3], 2},
        {"light 1 diffuse colour", {cmd(0x93, 0x00FF80)}, &g_lt.color[1][1], 0x00FF80},
        {"light 3 specular colour", {cmd(0x9A, 0x0000FF)}, &g_lt.color[3][2], 0x0000FF},
        {"frame-buffer width", {cmd(0x9D, 0x0A0200)}, &g_ge.fbw, 512},
        {"frame-buffer pointer", {cmd(0x9C, 0x123456), cmd(0x9D, 0x0A0200)}, &g_ge.fbp, 0x0A123456},
        {"depth buffer address", {cmd(0x9E, 0xE88000)}, &g_ds.zbuf_addr, 0x04088000},
        {"depth buffer width after pointer", {cmd(0x9F, 0x010200), cmd(0x9E, 0x000000)},
         &g_ds.zbuf_width, 0x200},
        {"depth buffer address after width", {cmd(0x9E, 0x044000), cmd(0x9F, 0x000200)},
         &g_ds.zbuf_addr, 0x04044000},
        {"texture address", {cmd(0xA8, 0x090100), cmd(0xA0, 0x123450)}, &g_ds.tex_addr, 0x09123450},
        {"texture address, width last", {cmd(0xA0, 0x123450), cmd(0xA8, 0x090100)}, &g_ds.tex_addr,
         0x09123450},
        {"texture buffer width", {cmd(0xA8, 0x090100)}, &g_ds.tex_bufw, 0x100},
        {"CLUT address", {cmd(0xB1, 0x0F0000), cmd(0xB0, 0x654320)}, &g_cbp, 0x0F654320},
        {"CLUT upper keeps 4 bits", {cmd(0xB0, 0x000100), cmd(0xB1, 0xFF0000)}, &g_cbp, 0x0F000100},
        {"texture width", {cmd(0xB8, 0x0304)}, &g_ds.tex_w, 16},
        {"texture height", {cmd(0xB8, 0x0304)}, &g_ds.tex_h, 8},
        {"swizzled", {cmd(0xC2, 1)}, &g_ds.swizzled, 1},
        {"texture format", {cmd(0xC3, 0xFFFF5)}, &g_ds.tex_format, 5},
        {"CLUT format", {cmd(0xC5, 0x1AFF0E)}, &g_ds.clut_format, 2},
        {"CLUT shift", {cmd(0xC5, 0x1AFF0E)}, &g_ds.clut_shift, 3},
        {"CLUT mask", {cmd(0xC5, 0x1A7F0E)}, &g_ds.clut_mask, 0x7F},
        {"CLUT start", {cmd(0xC5, 0x1AFF0E)}, &g_ds.clut_start, 0x1A},
        {"filter", {cmd(0xC6, 0x000101)}, &g_ds.filter, 1},
        {"clamp u", {cmd(0xC7, 0x0001)}, &g_ds.clamp_u, 1},
        {"clamp v", {cmd(0xC7, 0x0100)}, &g_ds.clamp_v, 1},
        {"texture function", {cmd(0xC9, 0x010006)}, &g_ds.tex_func, 6},
        {"texture alpha", {cmd(0xC9, 0x010006)}, &g_ds.tex_alpha, 0},
        {"colour doubling", {cmd(0xC9, 0x010006)}, &g_ds.color_double, 1},
        {"environment colour", {cmd(0xCA, 0x808080)}, &g_ds.tex_env_color, 0x808080},
        {"pixel format", {cmd(0xD2, 0xFFFFF1)}, &g_psm, 1},
        {"clear mode", {cmd(0xD3, 0x000701)}, &g_ds.clear_mode, 1},
        {"clear colour", {cmd(0xD3, 0x000101)}, &g_ds.clear_color, 1},
        {"clear alpha", {cmd(0xD3, 0x000201)}, &g_ds.clear_alpha, 1},
        {"clear depth", {cmd(0xD3, 0x000401)}, &g_ds.clear_depth, 1},
        {"scissor x1", {cmd(0xD4, (20 << 10) | 10)}, &g_ds.scissor_x1, 10},
        {"scissor y1", {cmd(0xD4, (20 << 10) | 10)}, &g_ds.scissor_y1, 20},
        {"scissor x2", {cmd(0xD5, (200 << 10) | 300)}, &g_ds.scissor_x2, 300},
        {"scissor y2", {cmd(0xD5, (200 << 10) | 300)}, &g_ds.scissor_y2, 200},
        {"colour test function", {cmd(0xD8, 0xFE)}, &g_ds.ctest_func, 2},
        {"colour reference", {cmd(0xD9, 0xA1B2C3)}, &g_ds.ctest_ref, 0xA1B2C3},
        {"colour mask", {cmd(0xDA, 0x00FF00)}, &g_ds.ctest_mask, 0x00FF00},
        {"alpha test function", {cmd(0xDB, 0x7F4006)}, &g_ds.atest_func, 6},
        {"alpha reference", {cmd(0xDB, 0x7F4006)}, &g_ds.atest_ref, 0x40},
        {"alpha mask", {cmd(0xDB, 0x7F4006)}, &g_ds.atest_mask, 0x7F},
        {"depth test function", {cmd(0xDE, 0x0F)}, &g_ds.ztest_func, 7},
        {"blend source", {cmd(0xDF, 0x000A32)}, &g_ds.blend_src, 2},
        {"blend destination", {cmd(0xDF, 0x000A32)}, &g_ds.blend_dst, 3},
        {"blend equation", {cmd(0xDF, 0x000A32)}, &g_ds.blend_eq, 0xA},
        {"blend fixed A", {cmd(0xE0, 0x102030)}, &g_ds.blend_fix_a, 0x102030},
        {"blend fixed B", {cmd(0xE1, 0x405060)}, &g_ds.blend_fix_b, 0x405060},
        {"depth write disabled", {cmd(0xE7, 1)}, &g_ds.zwrite, 0},
        {"depth write enabled again", {cmd(0xE7, 1), cmd(0xE7, 0)}, &g_ds.zwrite, 1},
        {"vertex address from base", {cmd(0x13, 0x123456), cmd(0x01, 0x000010)}, &g_ge.vaddr,
         0x12345610},
        {"index address from base", {cmd(0x10, 0x090000), cmd(0x02, 0x001234)}, &g_ge.iaddr,
         0x09001234},
    };
    for (const FieldCase& c : cases) {
        fresh();
        std::vector<uint32_t> words = c.words;
        words.push_back(END);
        for (size_t i = 0; i < words.size(); ++i) kit::plant32(LIST + 4 * (uint32_t)i, {words[i]});
        GeListEntry e = entry_at(LIST);
        // Checking the result as well proves that the words were run up to the END; a register
        // that merely kept a fitting value would not show an early stop.
        EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_END) << c.what;
        EXPECT_EQ(*c.reg, c.expect) << c.what;
    }
}

TEST_F(GeInterp, InitRestoresDefaults) {
    // First moves the registers away from their defaults, or the checks below would pass without a
    // reset. For example 0x0909 makes the texture 512 by 512, and 0x3A with 0x3B writes 0 over
    // world[0] and moves the index to 1.
    run({cmd(0xB8, 0x0909), cmd(0xC9, 0), cmd(0xDB, 0), cmd(0xD8, 0), cmd(0xDA, 0), cmd(0xD5, 0),
         cmd(0xC5, 0), cmd(0xE7, 1), cmd(0xD2, 0), cmd(0x55, 0), cmd(0x58, 0), cmd(0x48, 0),
         cmd(0x3A, 0), cmd(0x3B, 0), END});
    psp_ge_init();
    // The table copies the values when it is built, so it must come after psp_ge_init. The
    // scissor's far corner is inclusive: 479 and 271 are the last pixel of a 480 by 272 screen.
    const std::pair<uint32_t, uint32_t> defaults[] = {
        {g_ds.tex_w, 1},        {g_ds.tex_h, 1},          {g_ds.tex_alpha, 1},
        {g_ds.atest_func, 1},   {g_ds.atest_mask, 255},   {g_ds.ctest_func, 1},
        {g_ds.ctest_mask, 0xFFFFFF}, {g_ds.scissor_x2, 479}, {g_ds.scissor_y2, 271},
        {g_ds.clut_mask, 255},  {g_ds.zwrite, 1},         {g_psm, 3},
        {g_material, 0xFFFFFFFF},
    };
    for (size_t i = 0; i < std::size(defaults); ++i) EXPECT_EQ(defaults[i].first, defaults[i].second) << i;
    EXPECT_EQ(g_ds.clut, g_clut);
    EXPECT_EQ(g_xf.tex_su, 1.0f);
    EXPECT_EQ(g_xf.world[0], 1.0f);
    EXPECT_EQ(g_xf.world_i, 0);
    // The run above counted one list and 15 commands, so zeros here show that the reset covers the
    // statistics as well as the registers.
    EXPECT_EQ(g_ge.lists.load(), 0u);
    EXPECT_EQ(psp_ge_command_count(), 0u);
}

TEST_F(GeInterp, FloatRegistersTakeTheArgumentShiftedBy8) {
    struct FloatCase {
        uint32_t word;
        const float* reg;
        float expect;
    };
    // A float command carries the upper 24 bits of a single-precision value: 0x43F000 shifted left
    // by 8 is 0x43F00000, which is 480. Commands 0x4C and 0x4D are fixed point instead: 0x8010 is
    // 32784, and divided by 16 gives 2049. All the values are exact in a float, so plain equality
    // is enough.
    const FloatCase cases[] = {
        {cmd(0x42, 0x43F000), &g_xf.vp_sx, 480.0f},
        {cmd(0x43, 0xC38800), &g_xf.vp_sy, -272.0f},
        {cmd(0x44, 0x3F8000), &g_xf.vp_sz, 1.0f},
        {cmd(0x45, 0x450000), &g_xf.vp_cx, 2048.0f},
        {cmd(0x47, 0x3F0000), &g_xf.vp_cz, 0.5f},
        {cmd(0x48, 0x400000), &g_xf.tex_su, 2.0f},
        {cmd(0x4B, 0x3E8000), &g_xf.tex_ov, 0.25f},
        {cmd(0x4C, 0x006000), &g_xf.off_x, 1536.0f},
        {cmd(0x4D, 0xFF8010), &g_xf.off_y, 2049.0f}, // only the low 16 bits, 12.4 fixed
        {cmd(0x5B, 0x410000), &g_lt.spec_power, 8.0f},
        {cmd(0x66, 0x3F8000), &g_lt.pos[1][0], 1.0f},
        {cmd(0x7A, 0xBF8000), &g_lt.dir[3][2], -1.0f},
        {cmd(0x7F, 0x400000), &g_lt.att[1][1], 2.0f},
        {cmd(0x89, 0x404000), &g_lt.spot_exp[2], 3.0f},
        {cmd(0x8E, 0x3F0000), &g_lt.spot_cut[3], 0.5f},
    };
    for (const FloatCase& c : cases) {
        fresh();
        run({c.word, END});
        EXPECT_EQ(*c.reg, c.expect) << std::hex << c.word;
    }
}

TEST_F(GeInterp, MatrixUploadStopsAtTheLastElement) {
    // number_op sets the element index and the opcode after it uploads one element and moves the
    // index on. size is 12 for the world and view matrices and 16 for the projection.
    struct MatrixCase {
        uint32_t number_op;
        const float* m;
        const int32_t* index;
        int size;
    };
    const MatrixCase cases[] = {
        {0x3A, g_xf.world, &g_xf.world_i, 12},
        {0x3C, g_xf.view, &g_xf.view_i, 12},
        {0x3E, g_xf.proj, &g_xf.proj_i, 16},
    };
    for (const MatrixCase& c : cases) {
        fresh();
        std::vector<uint32_t> words = {cmd(c.number_op, 0xF0)}; // index 0: only bits 0-3 count
        // Runs to c.size inclusive, so one word more is sent than the matrix has elements; it must
        // neither be stored nor move the index. The values are small whole numbers, which lose
        // nothing when the low 8 bits of the float are cut off.
        for (int i = 0; i <= c.size; ++i) {
            words.push_back(cmd(c.number_op + 1, psp_f2u((float)(i + 1)) >> 8));
        }
        words.push_back(END);
        for (size_t i = 0; i < words.size(); ++i) kit::plant32(LIST + 4 * (uint32_t)i, {words[i]});
        GeListEntry e = entry_at(LIST);
        psp_ge_run_list(&e);
        for (int i = 0; i < c.size; ++i) EXPECT_EQ(c.m[i], (float)(i + 1)) << c.number_op << " " << i;
        EXPECT_EQ(*c.index, c.size) << c.number_op; // the extra word went nowhere
    }
    fresh();
    // An upload may start in the middle: index 5 takes 32 and index 6 takes 64, leaving the index
    // at 7. Element 4 lies on the diagonal of the reset matrix, so its 1 shows that nothing before
    // the start was written.
    run({cmd(0x3C, 5), cmd(0x3D, 0x420000), cmd(0x3D, 0x428000), END});
    EXPECT_EQ(g_xf.view[5], 32.0f);
    EXPECT_EQ(g_xf.view[6], 64.0f);
    EXPECT_EQ(g_xf.view[4], 1.0f);
    EXPECT_EQ(g_xf.view_i, 7);
}

TEST_F(GeInterp, EndAndFinishStopTheListAfterTheirWord) {
    const uint32_t ops[] = {0x0C, 0x0F};
    for (uint32_t op : ops) {
        fresh();
        GeRunResult r;
        // The second marker must not show up, because the list stops right after its second word,
        // at LIST + 8. The trailing END only bounds the run should the tested command fail to stop
        // it.
        GeListEntry e = run({cmd(0x9C, 0x000100), cmd(op), cmd(0x9C, 0x000200), END}, &r);
        EXPECT_EQ(r, GE_RUN_END);
        EXPECT_EQ(e.done, 1u);
        EXPECT_EQ(e.pc, LIST + 8);
        EXPECT_EQ(events(), (std::vector<std::string>{marker(0x100), "finish"}));
        // Both commands end the list and call the back-end's finish, but only 0x0F raises the
        // finish counter.
        EXPECT_EQ(g_ge.finishes.load(), op == 0x0F ? 1u : 0u);
        EXPECT_EQ(psp_ge_command_count(), 2u);
        EXPECT_EQ(g_ge.lists.load(), 1u);
    }
}

TEST_F(GeInterp, FrameBufferCommandsCallTargetEvenWithoutChange) {
    // Four commands give four target calls, each with the state known at that moment: the width is
    // still 0 in the first and the format still 3 in the first two. The second 0xD2 changes
    // nothing and is reported all the same. The 0x0A in the width word does not reach the target
    // address.
    run({cmd(0x9C, 0x123456), cmd(0x9D, 0x0A0200), cmd(0xD2, 0x000000), cmd(0xD2, 0x000000), END});
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "target 04123456 0 3",
                            "target 04123456 512 3",
                            "target 04123456 512 0",
                            "target 04123456 512 0",
                            "finish",
                        }));
}

TEST_F(GeInterp, BaseAndJump) {
    // BASE 0x0F0000 + JUMP 0x001000 lands on 0x0F001000; a stall there
    // shows where the list went without executing anything from it.
    kit::plant32(LIST, {cmd(0x10, 0x0F0000), cmd(0x08, 0x001003)});
    // The jump's argument 0x001003 loses its two low bits, and the base argument is shifted up by
    // 8, giving 0x0F000000 and 0x001000. The stall address is compared before a word is run, so
    // the list halts exactly at the jump's goal.
    GeListEntry e = entry_at(LIST, 0x0F001000);
    psp_ge_lock();
    EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_STALL);
    psp_ge_unlock();
    EXPECT_EQ(e.pc, 0x0F001000u);
    EXPECT_EQ(e.base, 0x0F000000u);
    EXPECT_EQ(e.done, 0u);
}

TEST_F(GeInterp, NinthCallJumpsAndNinthRetIsIgnored) {
    // Block i at LIST + 0x100 i: CALL block i+1, RET. Block 9: RET.
    for (uint32_t i = 0; i < 9; ++i) {
        // Eight return addresses fit. The CALL in block 8 is the ninth: it jumps but saves
        // nothing, so the RET in block 9 goes back to block 7, and seven more lead down to block
        // 0. There the stack is empty, so the RET at LIST + 4 does nothing and the marker at LIST
        // + 8 runs.
        kit::plant32(LIST + 0x100 * i, {cmd(0x0A, (LIST + 0x100 * (i + 1)) & 0xFFFFFF), cmd(0x0B)});
    }
    kit::plant32(LIST + 0x900, {cmd(0x0B)});
    // Back in block 0 the RET finds the stack empty and falls through.
    kit::plant32(LIST + 8, {cmd(0x9C, 0x0000AA), END});
    // Must be planted after the loop, as it replaces the RET of block 8.
    kit::plant32(LIST + 0x800 + 4, {cmd(0x9C, 0x0000BB), END}); // only reached by a ninth push
    GeListEntry e = entry_at(LIST);
    // CALL targets have only 24 bits, so the base has to supply the 0x08000000 of LIST.
    e.base = LIST & 0x3F000000;
    psp_ge_run_list(&e);
    EXPECT_EQ(events(), (std::vector<std::string>{marker(0xAA), "finish"}));
    // 9 CALLs, 8 returning RETs, the ignored RET, the marker and END.
    EXPECT_EQ(psp_ge_command_count(), 20u);
}

TEST_F(GeInterp, StallAddressPausesAndResumes) {
    kit::plant32(LIST, {cmd(0x9C, 0x000001), cmd(0x9C, 0x000002), cmd(0x9C, 0x000003), END});
    GeListEntry e = entry_at(LIST, (LIST + 8) | 0xC0000000); // top bits do not count
    // The word at the stall address itself is not run: with the stall at LIST + 8 only the first
    // two markers appear. The same entry is then passed again, since it holds all that is needed
    // to go on.
    EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_STALL);
    EXPECT_EQ(e.pc, LIST + 8);
    EXPECT_EQ(e.done, 0u);
    EXPECT_EQ(events().size(), 2u);
    EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_STALL); // still there: nothing runs
    EXPECT_EQ(events().size(), 2u);
    e.stall = LIST + 0x100;
    EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_END);
    EXPECT_EQ(events(), (std::vector<std::string>{marker(1), marker(2), marker(3), "finish"}));
}

TEST_F(GeInterp, RunawayListReturnsAfterTheBudgetAndGoesOnFromThere) {
    // Fresh memory reads as NOPs: GE_LIST_BUDGET of them, then the END.
    const uint32_t start = 0x08000000;
    // The END lies one word beyond what a single run may take, so the first run stops just before
    // it with done still 0, and the second run has only this word left.
    kit::plant32(start + 4 * GE_LIST_BUDGET, {END});
    GeListEntry e = entry_at(start);
    EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_BUDGET);
    EXPECT_EQ(e.done, 0u);
    EXPECT_EQ(e.pc, start + 4 * GE_LIST_BUDGET);
    EXPECT_EQ(psp_ge_command_count(), (uint64_t)GE_LIST_BUDGET);
    EXPECT_EQ(psp_ge_run_list(&e), GE_RUN_END);
    EXPECT_EQ(e.done, 1u);

    // A smaller budget stops it as soon, and the run goes on from there.
    fresh();
    kit::plant32(start + 4 * 150, {END});
    e = entry_at(start);
    // Of the 150 NOPs the first run takes 100. The second takes the other 50 and the END, 51
    // commands and so within its budget, and leaves pc just past word 150.
    EXPECT_EQ(psp_ge_run_list(&e, 100), GE_RUN_BUDGET);
    EXPECT_EQ(e.pc, start + 4 * 100);
    EXPECT_EQ(psp_ge_run_list(&e, 100), GE_RUN_END);
    EXPECT_EQ(e.pc, start + 4 * 151);
}

// Memory that holds no list can be all PRIMs of many vertices: each drawn
// vertex costs as much as a command, so such a run ends as soon.
TEST_F(GeInterp, DrawnVerticesCountAgainstTheBudget) {
    const uint32_t start = 0x08000000, verts = 0x08100000;
    // BASE, VADDR, VERTEXTYPE (through mode, 16-bit positions), then triangles.
    const uint32_t vtype = 2u | (7u << 2) | (2u << 7) | (1u << 23);
    std::vector<uint32_t> words = {0x10u << 24 | ((verts >> 8) & 0xFF0000), 0x01u << 24 | (verts & 0xFFFFFF),
                                   0x12u << 24 | vtype};
    // Each PRIM draws 999 vertices as triangles (type 3). The budget is checked between commands
    // and not inside one, so a run can overshoot: after four PRIMs the cost is 4003, still below
    // 5000, and the fifth takes it to 5003.
    for (int i = 0; i < 20; ++i) words.push_back(0x04u << 24 | 3u << 16 | 999u);
    kit::plant(start, words.data(), words.size() * 4);
    GeListEntry e = entry_at(start);
    // 3 commands, then 1 + 999 per PRIM: the fifth PRIM reaches 5003.
    EXPECT_EQ(psp_ge_run_list(&e, 5000), GE_RUN_BUDGET);
    EXPECT_EQ(e.pc, start + 4 * 8);
    // Vertices count towards the budget only; the command count still holds 3 set-up words and 5
    // PRIMs.
    EXPECT_EQ(psp_ge_command_count(), 8u);
}

TEST_F(GeInterp, LoadClutCopiesWholeBlocksUpTo1024Bytes) {
    // The argument counts blocks of 32 bytes in its low 6 bits. 0x20 fills the 1024 bytes exactly,
    // 0x3F asks for 2016 and is cut to 1024, and 0x40 leaves a count of 0. The source is 2048
    // bytes long, so even the uncut request lies inside planted data.
    const std::pair<uint32_t, uint32_t> cases[] = {{0x20, 1024}, {0x3F, 1024}, {0x01, 32}, {0x40, 0}};
    std::vector<uint8_t> src(2048);
    for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)(i * 7 + 1);
    for (const auto& [arg, n] : cases) {
        fresh();
        kit::plant(SOURCE, src.data(), src.size());
        run({cmd(0xB0, SOURCE & 0xFFFFFF), cmd(0xB1, (SOURCE >> 8) & 0xFF0000), cmd(0xC4, arg), END});
        ASSERT_EQ(g_cbp, SOURCE);
        for (uint32_t i = 0; i < 1024; ++i) {
            // Bytes past the copied part must be 0, which also relies on fresh clearing the table:
            // the 32-byte case comes right after a case that filled it.
            ASSERT_EQ(g_clut[i], i < n ? src[i] : 0) << std::hex << arg << " byte " << i;
        }
    }
}

TEST_F(GeInterp, UndecodedAndIgnoredCommandsAreCounted) {
    run({cmd(0xE8, 0x000001), cmd(0xE8, 0x000005), cmd(0x1D, 0x000001), cmd(0x05, 0x000100),
         cmd(0x06), cmd(0x09, 0x000001), cmd(0x0E), cmd(0xC8), cmd(0x14, 0x123), cmd(0xCB), END});
    // The two 0xE8 and the 0x1D make the three. The other words are known commands without effect
    // here and count only as commands, with 0x05 and 0x06 also counted as primitives though they
    // submit no vertices. For a repeated opcode the last argument is kept, here 5.
    EXPECT_EQ(g_ge.undecoded.load(), 3u);
    EXPECT_EQ(g_ge.undecoded_op[0xE8].load(), 2u);
    EXPECT_EQ(g_ge.undecoded_arg[0xE8].load(), 5u);
    EXPECT_EQ(g_ge.undecoded_op[0x1D].load(), 1u);
    EXPECT_EQ(g_ge.prims[3].load(), 2u); // BEZIER and SPLINE
    EXPECT_EQ(g_ge.vertices.load(), 0u);
    EXPECT_EQ(psp_ge_command_count(), 11u);
}

TEST_F(GeInterp, StatisticsReportWithCensus) {
    setenv("CORVANDEL_GE_CENSUS", "1", 1);
    // The arguments are chosen to tell the report's numbers apart: 0x09 comes three times with two
    // distinct values, which are listed once each, and 0xE8 comes once with 7 and once with 0,
    // giving 2 / 1, a last argument of 0 and only 7 in the argument list.
    run({cmd(0x9C, 0x088000), cmd(0x9D, 0x000200), cmd(0x12, 0x00011E), cmd(0xE8, 0x000007),
         cmd(0xE8, 0), cmd(0x09, 0x000002), cmd(0x09, 0x000003), cmd(0x09, 0x000002), cmd(0x0F)});
    psp_render_add_pixels(42);
    TempDir dir;
    const std::string path = (dir / "stats.txt").string();
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    psp_ge_dump_stats(f);
    std::fclose(f);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "GE: 1 lists, 9 commands, 1 finishes\n"
              "    framebuffer 0x00088000 stride 512, vertex type 0x00011E\n"
              "    vertices submitted: 0\n"
              "    2 commands not individually decoded:\n"
              "      0xE8 x2        last arg 0x000000\n"
              "    GE census by scene (ignored command: total / with a non-zero argument):\n"
              "      scene 0: 1 lists\n"
              "        scene 0 cmd 0x09 3 / 3\n"
              "        scene 0 cmd 0xE8 2 / 1\n"
              "        args 0x09: 0x000002 0x000003\n"
              "        args 0xE8: 0x000007\n"
              "    pixels written: 42\n");
}

TEST_F(GeInterp, TraceFileCoversTheChosenVblanks) {
    TempDir dir;
    const std::string path = (dir / "ge.txt").string();
    setenv("CORVANDEL_TRACE_GE", "0-3", 1); // the vblank count stays 0 here
    setenv("CORVANDEL_TRACE_GE_FILE", path.c_str(), 1);
    // This run goes straight to the interpreter and logs only command words. The enqueue after it
    // adds the line for the firmware call, which carries the first id, 0x00080000.
    run({cmd(0x9C, 0x000010), END});
    fw(NID_ENQUEUE, LIST, 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    EXPECT_NE(t.find("GE @08100000 9C 000010\nGE @08100004 0C 000000\n"), std::string::npos) << t;
    EXPECT_NE(t.find("sceGeListEnQueue list=0x08100000 stall=0x00000000 id=0x00080000 vb=0\n"),
              std::string::npos)
        << t;
}

// The trace's range is in the vblanks the firmware lends; until it lends
// them the count is 0.
TEST_F(GeInterp, TraceRangeFollowsTheLentVblankCount) {
    // Static because the lent function is a lambda without captures and so can read only variables
    // that outlive it.
    static uint64_t s_vb;
    const struct {
        bool lent;
        uint64_t vb;
        // The range is the single vblank 5. Without a lent count the trace sees 0 and, like 6,
        // that is outside the range.
        bool traced;
    } cases[] = {{false, 0, false}, {true, 5, true}, {true, 6, false}};
    TempDir dir;
    const std::string path = (dir / "ge.txt").string();
    setenv("CORVANDEL_TRACE_GE", "5", 1);
    setenv("CORVANDEL_TRACE_GE_FILE", path.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lent ? "vblank " + std::to_string(c.vb) : std::string("not lent"));
        // Removing the old file keeps one case's output from passing for the next one's. If
        // nothing is traced the file may not exist, and the text read below is then simply empty.
        std::filesystem::remove(path);
        psp_ge_reset_for_tests();
        fresh();
        s_vb = c.vb;
        FirmwareHooks firmware{};
        if (c.lent) firmware.vblanks = []() -> uint64_t { return s_vb; };
        gfx_firmware_hooks_install(firmware);
        kit::plant32(LIST, {cmd(0x9C, 0x000010), END});
        fw(NID_ENQUEUE, LIST, 0);
        psp_ge_reset_for_tests(); // closes the trace file
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("sceGeListEnQueue list=0x08100000 stall=0x00000000 id=0x00080000 vb=5\n") !=
                      std::string::npos,
                  c.traced)
            << text.str();
    }
    // Puts back what outlives this test in the process: the lent hook and the trace settings.
    gfx_firmware_hooks_install({});
    unsetenv("CORVANDEL_TRACE_GE");
    unsetenv("CORVANDEL_TRACE_GE_FILE");
}

TEST_F(GeInterp, OneShotTraceCoversExactlyTheNextList) {
    TempDir dir;
    const std::string path = (dir / "f9.txt").string();
    // The request is used up by one list: the first run is logged up to its END, and the second
    // leaves nothing in the file.
    psp_ge_trace_next_frame(path.c_str());
    run({cmd(0x9C, 0x000011), END});
    run({cmd(0x9C, 0x000022), END});
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "GE @08100000 9C 000011\nGE @08100004 0C 000000\n");
}

// ---- back-end selection -----------------------------------------------------------

TEST(GeRender, SelectionByExactName) {
    // Depends on no earlier call in the process having chosen a back-end, so it must come before
    // the first select.
    EXPECT_EQ(psp_render_current(), &psp_render_software); // nothing selected yet
    EXPECT_EQ(psp_render_select("null"), 0);
    EXPECT_EQ(psp_render_current(), &psp_render_null);
    // Names must match in case and length, down to a trailing blank, and a null pointer is refused
    // too. A refused name keeps the selection made before it, which is why the null back-end is
    // checked again after each one.
    const char* refused[] = {nullptr, "Vulkan", "VULKAN", "Software", "NULL", "", "software "};
    for (const char* name : refused) {
        EXPECT_EQ(psp_render_select(name), -1) << (name ? name : "(null)");
        EXPECT_EQ(psp_render_current(), &psp_render_null);
    }
    EXPECT_EQ(psp_render_select("vulkan"), 0); // selection only: nothing is initialised
    EXPECT_EQ(psp_render_current(), &psp_render_vulkan);
    EXPECT_EQ(psp_render_select("software"), 0);
    EXPECT_EQ(psp_render_current(), &psp_render_software);
}

TEST(GeRender, FrameWithoutReadBackLeavesOutputsAlone) {
    const char* names[] = {"software", "null"};
    for (const char* name : names) {
        ASSERT_EQ(psp_render_select(name), 0);
        const uint32_t marker_pixel = 0;
        // The outputs start with a known address and odd negative sizes, so a failing call that
        // writes even one of them is noticed.
        const uint32_t* pixels = &marker_pixel;
        int w = -7, h = -9;
        EXPECT_EQ(psp_render_frame(&pixels, &w, &h), -1) << name;
        EXPECT_EQ(pixels, &marker_pixel);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -9);
    }
}

TEST(GeRender, ResetClearsBothCounters) {
    psp_render_add_pixels(5);
    psp_render_add_pixels(6);
    psp_render_add_unsupported_texels(3);
    EXPECT_EQ(psp_render_pixels(), 11u);
    EXPECT_EQ(psp_render_unsupported_texels(), 3u);
    // One call resets both counters, the unsupported texels as well as the pixels.
    psp_render_reset_pixels();
    EXPECT_EQ(psp_render_pixels(), 0u);
    EXPECT_EQ(psp_render_unsupported_texels(), 0u);
}

// ---- firmware calls ------------------------------------------------------------------

TEST_F(GeInterp, SmallFirmwareCalls) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0xE47E40E4, 0x04000000}, // EdramGetAddr
        {0x1F6752AD, 0x00200000}, // EdramGetSize
        {0xA4FC06A4, 0},          // SetCallback
        {0x05DB22CE, 0},          // UnsetCallback
    };
    for (const auto& [nid, v0] : cases) {
        // A stale value goes into V0 first, so that a call which forgets to set its result cannot
        // pass, above all for the two calls that return 0.
        psp_cpu.gpr[PSP_V0] = 0xDEAD;
        EXPECT_EQ(fw(nid, 0x08000000, 1), v0) << std::hex << nid;
    }
}

TEST_F(GeInterp, AsyncSwitchOffRunsListsInsideTheCall) {
    setenv("QUORVANTIL_GE_ASYNC", "0", 1);
    psp_ge_set_async(1);
    kit::plant32(LIST, {cmd(0x9C, 0x000001), END});
    EXPECT_EQ(fw(NID_ENQUEUE, LIST, 0), 0x80000u);
    // No sync call comes before this check, so the events can be there reliably only if the
    // enqueue ran the list before it returned, although asynchronous mode was asked for just
    // above.
    EXPECT_EQ(events(), (std::vector<std::string>{marker(1), "finish"}));
    psp_ge_drain();
}

// ---- the queue in both modes -------------------------------------------------------

class GeQueue : public ::testing::TestWithParam<bool> {
protected:
    // The mode is set after fresh so that the reset cannot undo it. Every GeQueue test must hold
    // in both modes, so it has to sync before it looks at events that the worker may still be
    // producing.
    void SetUp() override {
        fresh();
        psp_ge_set_async(GetParam() ? 1 : 0);
    }
};

TEST_P(GeQueue, GrowingListsGiveTheSameResult) {
    const uint32_t a = LIST, b = LIST + 0x1000;
    kit::plant32(a, {cmd(0x9C, 0x0000A1), cmd(0x9C, 0x0000A2)});
    // The low two bits and the top bits of the address are dropped, so the list starts at a. With
    // the stall equal to that start, none of its words may run yet.
    const uint32_t id_a = fw(NID_ENQUEUE, a | 0x40000003, a); // stalled at its start
    EXPECT_EQ(id_a, 0x80000u);
    EXPECT_EQ(fw(NID_LIST_SYNC), 0u); // returns although the list is stalled
    EXPECT_EQ(fw(NID_UPDATE_STALL, id_a, a + 8), 0u);
    // Waits until the worker has reached the stall at a + 8. The sync calls record a "finish" of
    // their own, so the expected list has more of them than there are ENDs.
    EXPECT_EQ(fw(NID_DRAW_SYNC), 0u);
    // The new words must be in memory before the stall is lifted, since the worker may read them
    // as soon as the update call is made.
    kit::plant32(a + 8, {cmd(0x9C, 0x0000A3), END});
    EXPECT_EQ(fw(NID_UPDATE_STALL, id_a, 0), 0u);
    // Each vertex is five 16-bit values: u, v, x, y and z, as type 0x800102 asks for. That is 10
    // bytes, so after the two-vertex PRIM the vertex address has moved on by 20.
    kit::plant16(SOURCE, {0, 0, 10, 20, 0, 16, 16, 30, 40, 0}); // two through-mode vertices
    kit::plant32(b, {cmd(0x9C, 0x0000B1), cmd(0x12, 0x800102), cmd(0x10, SOURCE >> 8),
                     cmd(0x01, SOURCE & 0xFFFFFF), cmd(0x04, 0x060002), END});
    const uint32_t id_b = fw(NID_ENQUEUE, b, 0);
    EXPECT_EQ(id_b, 0x80001u);
    EXPECT_EQ(fw(NID_LIST_SYNC), 0u);
    EXPECT_EQ(events(), (std::vector<std::string>{"finish", marker(0xA1), marker(0xA2), "finish",
                                                  marker(0xA3), "finish", marker(0xB1), "draw 6 x2",
                                                  "finish", "finish"}));
    EXPECT_EQ(psp_ge_command_count(), 10u);
    EXPECT_EQ(g_ge.vaddr, SOURCE + 20);
    // Both finished: their ids are still accepted.
    EXPECT_EQ(fw(NID_UPDATE_STALL, id_a, 0), 0u);
    EXPECT_EQ(fw(NID_UPDATE_STALL, id_b, 0), 0u);
}

TEST_P(GeQueue, UnknownListIds) {
    kit::plant32(LIST, {END});
    const uint32_t id = fw(NID_ENQUEUE, LIST, 0);
    fw(NID_LIST_SYNC);
    // Tries an id just below the first one, one not handed out yet, zero, and the list that was
    // just run. Only the last is known, and it stays accepted although the list has ended.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x7FFFF, ERR_BAD_LIST_ID}, {id + 1, ERR_BAD_LIST_ID}, {0, ERR_BAD_LIST_ID}, {id, 0}};
    for (const auto& [ask, v0] : cases) EXPECT_EQ(fw(NID_UPDATE_STALL, ask, 0), v0) << std::hex << ask;
}

TEST_P(GeQueue, NinthListFindsTheQueueFull) {
    for (uint32_t i = 0; i < GE_QUEUE_SLOTS; ++i) {
        const uint32_t at = LIST + 0x100 * i;
        // The stall at its own start keeps each list in its slot in both modes, as it can neither
        // run nor finish.
        EXPECT_EQ(fw(NID_ENQUEUE, at, at), 0x80000u + i); // each stalled at its start
    }
    EXPECT_EQ(fw(NID_ENQUEUE, LIST + 0x1000, 0), ERR_QUEUE_FULL);
    EXPECT_EQ(fw(NID_ENQUEUE_HEAD, LIST + 0x1000, 0), ERR_QUEUE_FULL);
    // Finishing the first frees its slot (the worker runs lists in order, so
    // only the first can move).
    kit::plant32(LIST, {END});
    EXPECT_EQ(fw(NID_UPDATE_STALL, 0x80000, 0), 0u);
    fw(NID_LIST_SYNC);
    // The id is 0x80008, directly after the eight accepted lists, so the two refused calls used up
    // no number.
    EXPECT_EQ(fw(NID_ENQUEUE, LIST + 0x1000, LIST + 0x1000), 0x80008u);
}

TEST_P(GeQueue, RunawayListIsEndedAndFreesItsSlot) {
    // No END anywhere: fresh memory is NOPs for more than the budget.
    const uint32_t id = fw(NID_ENQUEUE, 0x08000000, 0);
    EXPECT_EQ(id, 0x80000u);
    EXPECT_EQ(fw(NID_LIST_SYNC), 0u); // the queue does not stay busy
    // One finish comes from the forced end of the list and one from the sync call. The later stall
    // update adds none, as the list is no longer queued.
    EXPECT_EQ(events(), (std::vector<std::string>{"finish", "finish"}));
    EXPECT_EQ(psp_ge_command_count(), (uint64_t)GE_LIST_BUDGET);
    EXPECT_EQ(fw(NID_UPDATE_STALL, id, 0), 0u); // finished, not queued any more
    EXPECT_EQ(events().size(), 2u);
    // Filling every slot again proves that the ended list gave its slot back; one still in use
    // would make the last enqueue return the queue-full error.
    for (uint32_t i = 0; i < GE_QUEUE_SLOTS; ++i) {
        EXPECT_EQ(fw(NID_ENQUEUE, LIST, LIST), 0x80001u + i) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GeQueue, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Async" : "Sync"; });

// Head insertion only orders lists on the worker; a list held inside the
// back-end keeps the worker busy while the others are queued.
TEST(GeQueueAsync, HeadListsRunFirstNewestFirst) {
    fresh();
    // Needs the worker: run synchronously, the enqueue itself would wait at the shut gate and the
    // test thread would never get to open it.
    psp_ge_set_async(1);
    const uint32_t gate = 0x0000FF;
    {
        // The gate is shut after fresh, which opens it, and before the first enqueue, as the
        // worker may reach the target call at once.
        std::lock_guard<std::mutex> lock(g_rec_m);
        g_gate_addr = 0x04000000 | gate;
        g_gate_open = false;
    }
    const uint32_t g = LIST, blocker = LIST + 0x100, t1 = LIST + 0x200, t2 = LIST + 0x300,
                   t3 = LIST + 0x400, h1 = LIST + 0x500, h2 = LIST + 0x600;
    kit::plant32(g, {cmd(0x9C, gate), END});
    const std::pair<uint32_t, uint32_t> lists[] = {{blocker, 0xB0}, {t1, 0x71}, {t2, 0x72},
                                                   {t3, 0x73},      {h1, 0x81}, {h2, 0x82}};
    for (const auto& [at, m] : lists) kit::plant32(at, {cmd(0x9C, m), END});

    fw(NID_ENQUEUE, g, 0);
    {
        std::unique_lock<std::mutex> lock(g_rec_m);
        // Going on only when the worker is inside the back-end makes the order certain: otherwise
        // it could take one of the tail lists before the head lists are queued.
        g_rec_cv.wait(lock, [] { return g_gate_entered; });
    }
    // Stalled at its start and first among the tail lists, so t1 to t3 cannot pass it, while the
    // head lists are put in front of it.
    const uint32_t id_blocker = fw(NID_ENQUEUE, blocker, blocker);
    fw(NID_ENQUEUE, t1, 0);
    fw(NID_ENQUEUE, t2, 0);
    fw(NID_ENQUEUE, t3, 0);
    fw(NID_ENQUEUE_HEAD, h1, 0);
    fw(NID_ENQUEUE_HEAD, h2, 0);
    {
        std::lock_guard<std::mutex> lock(g_rec_m);
        g_gate_open = true;
        g_rec_cv.notify_all();
    }
    fw(NID_LIST_SYNC); // the stalled blocker holds the tail lists back
    // h2 was queued at the head last and runs before h1. The blocker then stops the queue without
    // an event, and the closing "finish" belongs to the sync call.
    EXPECT_EQ(events(), (std::vector<std::string>{marker(gate), "finish", marker(0x82), "finish",
                                                  marker(0x81), "finish", "finish"}));
    // Lifting the stall lets the blocker run, followed by t1, t2 and t3 in the order they were
    // queued.
    fw(NID_UPDATE_STALL, id_blocker, 0);
    fw(NID_LIST_SYNC);
    EXPECT_EQ(events(), (std::vector<std::string>{marker(gate), "finish", marker(0x82), "finish",
                                                  marker(0x81), "finish", "finish", marker(0xB0),
                                                  "finish", marker(0x71), "finish", marker(0x72),
                                                  "finish", marker(0x73), "finish", "finish"}));
}

} // namespace
