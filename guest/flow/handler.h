// The flow dispatcher and its handler blocks: the frame they share, the
// operations every block is made of, and the bodies with their entries.
//
// Dispatcher frame (0x9945C, popped by 0x9B7A8), 48 bytes: s0-s4 at +16 to
// +32, ra at +36; +8 to +15 are a block's scratch words. Handler blocks are
// entered by jump with s0 = the controller, s1 = the exit code (4 already
// turned into 3), s2 = the argument, s4 = 2 and the hand-off registers the
// state switch leaves, and end by jumping to 0x9B7A8.
#pragma once

#include "guest/flow/flow.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"

enum : uint32_t {
    FL_DISPATCHER = 0x0009945C,
    FL_DISPATCH_END = 0x0009B7A8,
    FL_DISPATCH_FRAME = 48,
    FL_SCRATCH = 8,

    // neighbours reached by address

    // guest data
    FL_MASK_CLEAR = 0xEE820,
    FL_MASK_LINKED = 0xEE8B0,
    FL_MASK_SCENE5 = 0xEE8A8,
    FL_VARIANT_NAMES = 0xEF200,
    FL_PUSH_TABLE = 0xEF238,
    FL_MODE_TABLE = 0xEF258,
    FL_MODE_TABLE_A = 0xEF278,
    FL_MODE_TABLE_B = 0xEF2A0,
    FL_TOPIC_SCRIPT = 0xEEB1C,
    FL_TOPIC_BLOCKER = 0xBE80F97E,

    // controller fields used here
    FL_PLAY_WORD0 = 256,
    FL_PLAY_WORD1 = 260,
    FL_PLAY_WORD2 = 264,
    FL_HUB_COUNTER = 274,
    FL_BIT_TOPICS = 2,
};

// ---- flow states these blocks name ------------------------------------------------
enum : uint32_t {
    FS_CHOOSE = 0x34C5D3B2, FS_COPY_PLAY = 0x639E4479, FS_VARIANT = 0xE201DC35,
    FS_LINKED = 0xF1AF14AF, FS_HUB_NAMED = 0x12C11D80, FS_REBUILD = 0x7F0F7D25,
    FS_LIST = 0xF8005D85, FS_MARK = 0xA256C13A, FS_BACKLOG = 0x1067D82E,
};

// ---- one block's calls ----------------------------------------------------------------
// Call sites are numbered from the block's start; every operation takes
// a0 = the controller (s0) unless it says otherwise and is true when an
// unwind passes.
struct FlBlock : PspCallSites {
    explicit FlBlock(uint32_t start) : PspCallSites{start} {}

    static uint32_t fc() { return psp_cpu.gpr[PSP_S0]; }
    static int32_t code() { return (int32_t)psp_cpu.gpr[PSP_S1]; }
    static int32_t arg() { return (int32_t)psp_cpu.gpr[PSP_S2]; }

    bool call(uint32_t target) { return psp_call_next(target, *this, {fc()}); }
    bool call(psp_fn target) { return psp_call_fn_next(target, *this, {fc()}); }
    bool song(uint32_t n) {
        psp_cpu.gpr[PSP_A1] = n;
        return call(psp_func_000987D8);
    }
    bool focus(int32_t p, int32_t q, int32_t r, uint32_t v) {
        uint32_t* g = psp_cpu.gpr;
        g[PSP_A1] = (uint32_t)p;
        g[PSP_A2] = (uint32_t)q;
        g[PSP_A3] = (uint32_t)r;
        g[PSP_T0] = v;
        return call(psp_func_0009877C);
    }
    bool voice(uint32_t n) {
        return psp_call_next(audio_sound::BGM_REQUEST_BANK, *this, {audio_sound::globals::BGM, n});
    }
    bool keep(uint32_t n) {
        psp_cpu.gpr[PSP_A1] = n;
        return call(psp_func_00098820);
    }
    bool push(uint32_t key) {
        psp_cpu.gpr[PSP_A1] = key;
        return call(psp_func_000962A8);
    }
    bool drop() { return call(psp_func_00098808); }
    bool run() {
        psp_cpu.gpr[PSP_A1] = 0;
        return call(data_commands::DISPATCH_COMMAND);
    }
    bool reset() { return fl_reset(fc(), fn, ++site); }
    bool drop_run() { return drop() || run(); }
    bool push_run(uint32_t key) { return push(key) || run(); }
};

// ---- blocks that differ only in their values -------------------------------------------
enum class FlStep : uint8_t {
    None,
    DropRun,
    Drop,          // no run
    PushRun,       // push `key`, run
    PushA2Run,     // push the value the switch left in a2, run
    Routine,       // a flow routine with a0 = the controller
    RoutinePushRun // the routine, then push `key`, run
};
struct FlAction {
    FlStep step;
    uint32_t key;
    psp_fn routine;
};
struct FlSimpleBlock {
    uint32_t start;
    int32_t song; // -1: the block presents nothing on code 0
    int16_t focus[3];
    uint16_t value;
    uint32_t voice; // 0: none
    bool mark;      // sets bit 4 of the byte at 0x126C20 after song and focus
    FlAction on3, forward;
};
// Runs one block (code 0, code 3, any other code), then the epilogue.
void fl_simple_block(const FlSimpleBlock& b);
// Code 0 of a simple block; true when an unwind passes.
bool fl_present(FlBlock& k, const FlSimpleBlock& b);
// Runs the block of the table whose start is `entry`; a further entry of
// such a body has no recorded state.
void fl_simple_entry(const FlSimpleBlock* rows, size_t n, uint32_t body, uint32_t entry);

// The jump to the dispatcher's common end.
void psp_func_0009B7A8();
inline void fl_block_end() { psp_func_0009B7A8(); }

// The body of the dispatcher's own blocks (the in-body handler labels, the
// push blocks' run and end).
void fl_inner_block(uint32_t label);

void psp_func_00098ECC();
void psp_func_00098F98();
void psp_func_00099188();
void psp_func_00099180();

// ---- registration lists ---------------------------------------------------------
// Bodies (start stubs psp_func_X) and plain functions of the handler files.
#define FL_HANDLER_BODIES(X) X(0009945C) X(0009A5F8) X(0009A66C) X(0009A6E4) X(0009A760) X(0009A7C8) \
    X(0009A9C0) X(0009AD74) X(0009B0EC) X(0009B158) X(0009B1C0) X(0009B228) X(0009AA28) X(0009AAB0) \
    X(0009AB6C) X(0009AC70) X(0009A830) X(0009A908) X(0009B290) X(0009A478) X(0009ADEC) X(0009AEEC) \
    X(0009AFDC) X(0009B3C4) X(0009B4C8) X(0009B594) X(0009B5E0) X(0009B638) X(0009B684) X(0009B6DC) \
    X(0009B728) X(0009B564) X(00098ECC) X(00099188) X(00098FE0) X(00099034) X(00099074) X(000990C8) \
    X(0009B838) X(0009B880) X(0009B89C) X(0009B8B4) X(0009B8E0) X(0009B918) X(0009B928) X(0009B93C) \
    X(0009B94C) X(0009B95C) X(0009B96C) X(0009B97C) X(0009B9B0) X(0009B9C0) X(0009B9F0) X(0009BA50) \
    X(0009C12C)
#define FL_HANDLER_FUNCS(X) X(0009B7A8) X(0009A3C4) X(0009A3DC) X(0009A3F4) X(0009A40C) X(0009A424) \
    X(0009A43C) X(0009A454) X(0009A468) X(00098F98) X(00099180) X(00098FC8) X(0009901C) X(0009905C) \
    X(000990B0) X(000990F0) X(00099108) X(00099120) X(00099138) X(00099150) X(00099168) \
    X(0009B7C8) X(0009B810) X(0009B8F0) X(0009BA38) X(0009BA40) X(0009C0CC) X(0009C128)

#define FL_DECLARE_BODY(a) void psp_func_##a(); void psp_body_##a(uint32_t entry);
#define FL_DECLARE_FN(a) void psp_func_##a();
FL_HANDLER_BODIES(FL_DECLARE_BODY)
FL_HANDLER_FUNCS(FL_DECLARE_FN)
#undef FL_DECLARE_BODY
#undef FL_DECLARE_FN
#define FL_AT(b, a) void psp_at_##a();
#include "guest/flow/handler_entries.def"
#undef FL_AT
