// The copies of the four small inline templates (state setters, lists, flag
// setters with stores and byte swaps, counted arrays). Each template has one
// parameterised definition; every copy is one line of its .def list, which
// declares, defines and registers the copy's host functions and feeds the
// tests the same parameters.
#pragma once

#include "runtime/guest.h"

// ---- refused steps ----------------------------------------------------------

// Each kind is logged once ("inline: ...") and counted.
enum InlineCopyRefusal {
    INLINE_REFUSE_LEVEL,       // state setter level outside its record
    INLINE_REFUSE_NULL_NODE,   // list operation handed node 0
    INLINE_REFUSE_NULL_LINK,   // link store through a null neighbour of a broken header
    INLINE_REFUSE_ARRAY_FULL,  // push into a counted array that is full
    INLINE_REFUSE_ARRAY_COUNT, // remove from an empty array or one counted past its room
    INLINE_REFUSE_KINDS,
};
void inline_copy_refuse(InlineCopyRefusal kind, uint32_t a, uint32_t b);
uint32_t inline_copy_refusals(InlineCopyRefusal kind);

// ---- parameters of the copies -------------------------------------------------

// StepState with `levels` levels: state[i] at +4i, count[i] at +4*levels + 4i.
struct StepSetCopy {
    uint32_t start;
    int32_t levels;
    psp_fn func;      // the copy itself, for its recursion
    psp_fn loop_head; // +0x34
    psp_fn epilogue;  // +0x50
};
// advance (state[level] + 1) and reset (level 0, step 0): a frame around set.
struct StepCallCopy {
    uint32_t start;
    int32_t levels;
    bool advance;
    psp_fn set;
};

// The two list headers: LinkedList {head, tail, lookup cache, count} and
// CountedList {head, tail, count}.
enum ListHeader : uint8_t { LIST_LINKED, LIST_COUNTED };
constexpr uint32_t list_count_at(ListHeader h) { return h == LIST_LINKED ? 12 : 8; }

// Per-copy differences in how an exit is reached.
enum : uint32_t {
    LIST_PLAIN = 0,
    LIST_EMPTY_EXIT_JUMPS = 1,    // remove: the empty-list exit jumps to the return at +0x78
    LIST_NOT_FOUND_DISPATCH = 2,  // find: the walk's miss jumps to +0x3C through the dispatcher
};

struct ListAppendCopy {
    uint32_t start;
    uint32_t link;
    ListHeader header;
};
struct ListRemoveCopy {
    uint32_t start;
    uint32_t link;
    ListHeader header;
    uint32_t flags;
    psp_fn walk;      // +0x44
    psp_fn return78;  // +0x78, nullptr where that address belongs to other code
};
struct ListFindCopy {
    uint32_t start;
    uint32_t link;
    uint32_t key;
    uint32_t key_bits; // 32, or 16 for a zero-extended half-word
    uint32_t flags;
    psp_fn walk;       // +0x28
};
struct ListInsertCopy {
    uint32_t start;
    uint32_t link;
    psp_fn walk; // +0x34
};
// push front, push back and unlink of the doubly linked CountedList.
struct ListDoubleCopy {
    uint32_t start;
};

struct FlagSetterCopy {
    uint32_t start;
    uint32_t bits; // 8, 16, 32 or 64
};
enum StoreSource : uint8_t { STORE_ZERO, STORE_A1 };
struct StoreCopy {
    uint32_t start;
    uint32_t bits; // 8, 16 or 32
    StoreSource source;
};
struct ByteReverseCopy {
    uint32_t start;
    uint32_t bytes; // 4 or 2
    psp_fn loop;    // +0x18
};
struct ByteSwapCopy {
    uint32_t start;
    uint32_t bytes;
    uint32_t ret; // return point of the reversal call
    psp_fn reverse;
};

struct ArrayCopy {
    uint32_t start;
    uint32_t element; // element size in bytes
    uint32_t count_at;
    psp_fn drop_last; // remove only
};

// ---- the host functions of every copy -----------------------------------------

// Exits that exist as a function, as an entry of a body, or not at all
// (their address belongs to other code).
#define INL_EXIT_DECL_func(a) void psp_func_##a();
#define INL_EXIT_DECL_at(a) void psp_at_##a();
#define INL_EXIT_DECL_none(a)

#define INL_STEP_SET(n, start, loop, ret, epi)                                                       \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_func_##loop();        \
    void psp_at_##ret(); void psp_at_##epi();
#define INL_STEP_CALL(n, advance, start, ret, set)                                                  \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##ret();
#include "guest/inline/step_state.def"

#define INL_LIST_INIT(start) void psp_func_##start();
#define INL_LIST_APPEND(start, e14, e18, link, header)                                              \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e14();           \
    void psp_at_##e18();
#define INL_LIST_REMOVE(start, e28, e30, e38, walk, e68, e70, k78, e78, link, header, flags)        \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e28();           \
    void psp_at_##e30(); void psp_at_##e38(); void psp_body_##walk(uint32_t entry);                \
    void psp_func_##walk(); void psp_at_##e68(); void psp_at_##e70(); INL_EXIT_DECL_##k78(e78)
#define INL_LIST_FIND(start, e1c, walk, k3c, e3c, e44, e4c, link, key, bits, flags)                  \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e1c();           \
    void psp_body_##walk(uint32_t entry); void psp_func_##walk(); INL_EXIT_DECL_##k3c(e3c)        \
    void psp_at_##e44(); void psp_at_##e4c();
#define INL_LIST_INSERT(start, e20, e28, walk, e54, link)                                           \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_func_##e20();         \
    void psp_at_##e28(); void psp_body_##walk(uint32_t entry); void psp_func_##walk();             \
    void psp_at_##e54();
#define INL_LIST_PUSH_FRONT(start, e14, e18)                                                        \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e14();           \
    void psp_at_##e18();
#define INL_LIST_PUSH_BACK(start, e14, e1c)                                                         \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e14();           \
    void psp_at_##e1c();
#define INL_LIST_UNLINK(start, e1c, e28, e44)                                                       \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e1c();           \
    void psp_at_##e28(); void psp_at_##e44();
#include "guest/inline/lists.def"

#define INL_FLAG_SETTER(bits, start, clear)                                                         \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##clear();
#define INL_STORE(start, bits, source) void psp_func_##start();
#define INL_STORE64(start) void psp_func_##start();
#define INL_CLEAR3(start) void psp_func_##start();
#define INL_FLOAT_CLEAR3(start) void psp_func_##start();
#define INL_BYTE_REVERSE(start, bytes, loop, done)                                                  \
    void psp_func_##start(); void psp_body_##loop(uint32_t entry); void psp_func_##loop();         \
    void psp_at_##done();
#define INL_BYTE_SWAP(start, bytes, ret, reverse)                                                   \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##ret();
#include "guest/inline/flags.def"

#define INL_ARRAY_CLEAR(start, count_at) void psp_func_##start();
#define INL_ARRAY_PUSH(start, element, count_at) void psp_func_##start();
#define INL_ARRAY_DROP_LAST(start, count_at) void psp_func_##start();
#define INL_ARRAY_REMOVE(start, e38, e40, count_at, drop_last)                                      \
    void psp_body_##start(uint32_t entry); void psp_func_##start(); void psp_at_##e38();           \
    void psp_at_##e40();
#include "guest/inline/counted_array.def"
