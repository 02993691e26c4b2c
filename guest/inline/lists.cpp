// The intrusive lists: init, append, remove and find on the LinkedList with
// its lookup cache (and append and remove on the singly linked CountedList),
// insert before on the LinkedList, and push front, push back and unlink on
// the doubly linked CountedList. Every copy differs only in its link offset,
// key and header; each operation is one definition, run with the parameters
// of its copy's line in lists.def. Also the refusal count of all copies.
#include "guest/inline/inline.h"
#include "guest/register.h"

namespace {

const char* const k_refusal_text[INLINE_REFUSE_KINDS] = {
    "inline: state record 0x%08X: level %d outside the record; refused\n",
    "inline: list 0x%08X: node 0 handed to 0x%08X; refused\n",
    "inline: list link store through a null node (link +%u, value 0x%08X); refused\n",
    "inline: counted array 0x%08X is full (%u elements); push refused\n",
    "inline: counted array 0x%08X holds %u elements; remove refused\n",
};
uint32_t s_refusals[INLINE_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : s_refusals) n = 0; });

constexpr uint32_t LIST_HEAD = 0, LIST_TAIL = 4, LIST_CACHE = 8;

uint32_t link_of(uint32_t node, uint32_t link) { return psp_read32(node + link); }

// A header whose head and tail disagree would send this store to the low
// words of the module.
void store_link(uint32_t node, uint32_t link, uint32_t value) {
    if (node == 0) {
        inline_copy_refuse(INLINE_REFUSE_NULL_LINK, link, value);
        return;
    }
    psp_write32(node + link, value);
}

// A node of 0 (an allocation nobody checked) is refused before anything is
// written.
bool refuse_null_node(uint32_t node, uint32_t list, uint32_t start) {
    if (node != 0) return false;
    inline_copy_refuse(INLINE_REFUSE_NULL_NODE, list, start);
    return true;
}

void list_init() {
    const uint32_t list = psp_cpu.gpr[PSP_A0];
    psp_write32(list + LIST_CACHE, 0);
    psp_write32(list + LIST_TAIL, 0);
    psp_write32(list + LIST_HEAD, 0);
    psp_write32(list + 12, 0);
    psp_return();
}

// a0 list, a1 node. Entries: +0x14 link the tail (a2 = tail), +0x18 end the
// node's link and count it.
void list_append(const ListAppendCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t count_at = list_count_at(c.header);
    switch (entry - c.start) {
    case 0x14: goto link_tail;
    case 0x18: goto link_node;
    default: break;
    }
    if (refuse_null_node(r[PSP_A1], r[PSP_A0], c.start)) {
        psp_return();
        return;
    }
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_HEAD);
    if (r[PSP_A2] == 0) {
        psp_write32(r[PSP_A0] + LIST_HEAD, r[PSP_A1]);
        goto link_node;
    }
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_TAIL);
link_tail:
    store_link(r[PSP_A2], c.link, r[PSP_A1]);
link_node:
    store_link(r[PSP_A1], c.link, 0);
    r[PSP_A2] = psp_read32(r[PSP_A0] + count_at);
    psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A1]);
    r[PSP_A1] = r[PSP_A2] + 1;
    psp_write32(r[PSP_A0] + count_at, r[PSP_A1]);
    psp_return();
}

// a0 list, a1 node. Entries: +0x28 head = the node's link, +0x30 count = a3,
// +0x38 the search from the head in a2, +0x44 the walk (a2 current, a3 its
// link), +0x68 count = a3, +0x70 the next candidate in a2, +0x78 return.
void list_remove(const ListRemoveCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t count_at = list_count_at(c.header);
    switch (entry - c.start) {
    case 0x28: goto unlink_head;
    case 0x30: goto store_head_count;
    case 0x38: goto search;
    case 0x44: goto walk;
    case 0x68: goto store_count;
    case 0x70: goto next_candidate;
    case 0x78: psp_return(); return;
    default: break;
    }
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_HEAD);
    if (c.header == LIST_LINKED) psp_write32(r[PSP_A0] + LIST_CACHE, 0);
    // Node 0 would match the empty list's head or the last node's link.
    if (refuse_null_node(r[PSP_A1], r[PSP_A0], c.start)) {
        psp_return();
        return;
    }
    if (r[PSP_A1] != r[PSP_A2]) goto search;
    r[PSP_A3] = psp_read32(r[PSP_A0] + count_at) - 1;
    r[PSP_T0] = psp_read32(r[PSP_A0] + LIST_TAIL);
    if (r[PSP_T0] == r[PSP_A2]) {
        psp_write32(r[PSP_A0] + LIST_TAIL, 0);
        psp_write32(r[PSP_A0] + LIST_HEAD, 0);
        goto store_head_count;
    }
unlink_head:
    r[PSP_A1] = link_of(r[PSP_A1], c.link);
    psp_write32(r[PSP_A0] + LIST_HEAD, r[PSP_A1]);
store_head_count:
    psp_write32(r[PSP_A0] + count_at, r[PSP_A3]);
    psp_return();
    return;
search:
    if (r[PSP_A2] == 0) {
        if (c.flags & LIST_EMPTY_EXIT_JUMPS) {
            c.return78();
            return;
        }
        psp_return();
        return;
    }
    r[PSP_A3] = link_of(r[PSP_A2], c.link);
    c.walk();
    return;
walk:
    if (r[PSP_A3] == r[PSP_A1]) goto found;
    r[PSP_A2] = r[PSP_A3];
next_candidate:
    if (r[PSP_A2] == 0) {
        psp_return();
        return;
    }
    r[PSP_A3] = link_of(r[PSP_A2], c.link);
    psp_preempt_check();
    goto walk;
found:
    r[PSP_A3] = link_of(r[PSP_A1], c.link);
    psp_write32(r[PSP_A2] + c.link, r[PSP_A3]);
    r[PSP_A3] = psp_read32(r[PSP_A0] + count_at) - 1;
    r[PSP_T0] = psp_read32(r[PSP_A0] + LIST_TAIL);
    if (r[PSP_T0] == r[PSP_A1]) psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A2]);
store_count:
    psp_write32(r[PSP_A0] + count_at, r[PSP_A3]);
    psp_return();
}

uint32_t key_of(const ListFindCopy& c, uint32_t node) {
    return c.key_bits == 16 ? psp_read16(node + c.key) : psp_read32(node + c.key);
}

void list_find_none() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// a0 list, a1 key; v0 the node or 0. Entries: +0x1C the search from the head
// in v0, +0x28 the walk (v0 current, a2 its key), +0x3C v0 = 0, +0x44 cache
// the node in v0, +0x4C return.
void list_find(const ListFindCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry - c.start) {
    case 0x1C: goto from_head;
    case 0x28: goto walk;
    case 0x3C: list_find_none(); return;
    case 0x44: goto hit;
    case 0x4C: psp_return(); return;
    default: break;
    }
    r[PSP_V0] = psp_read32(r[PSP_A0] + LIST_CACHE);
    if (r[PSP_V0] != 0) {
        r[PSP_A2] = key_of(c, r[PSP_V0]);
        if (r[PSP_A2] == r[PSP_A1]) {
            psp_return();
            return;
        }
    }
    r[PSP_V0] = psp_read32(r[PSP_A0] + LIST_HEAD);
from_head:
    if (r[PSP_V0] == 0) {
        psp_return();
        return;
    }
    r[PSP_A2] = key_of(c, r[PSP_V0]);
    c.walk();
    return;
walk:
    if (r[PSP_A2] == r[PSP_A1]) goto hit;
    r[PSP_V0] = link_of(r[PSP_V0], c.link);
    if (r[PSP_V0] == 0) {
        if (c.flags & LIST_NOT_FOUND_DISPATCH) {
            psp_dispatch(c.start + 0x3C);
            return;
        }
        list_find_none();
        return;
    }
    r[PSP_A2] = key_of(c, r[PSP_V0]);
    psp_preempt_check();
    goto walk;
hit:
    psp_write32(r[PSP_A0] + LIST_CACHE, r[PSP_V0]);
    psp_return();
}

// a0 list, a1 reference node, a2 new node. Entries: +0x20 return, +0x28 the
// search from the head in a3, +0x34 the walk (a3 current, t0 its link),
// +0x54 link the predecessor in a3 to the new node.
void list_insert_before(const ListInsertCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    constexpr uint32_t count_at = list_count_at(LIST_LINKED);
    switch (entry - c.start) {
    case 0x20: psp_return(); return;
    case 0x28: goto search;
    case 0x34: goto walk;
    case 0x54: goto link_pred;
    default: break;
    }
    if (refuse_null_node(r[PSP_A2], r[PSP_A0], c.start)) {
        psp_return();
        return;
    }
    r[PSP_A3] = psp_read32(r[PSP_A0] + LIST_HEAD);
    if (r[PSP_A3] == r[PSP_A1]) {
        store_link(r[PSP_A2], c.link, r[PSP_A3]);
        r[PSP_A1] = psp_read32(r[PSP_A0] + count_at);
        psp_write32(r[PSP_A0] + LIST_HEAD, r[PSP_A2]);
        psp_write32(r[PSP_A0] + count_at, r[PSP_A1] + 1);
        // The first node of an empty list is its tail as well; without it
        // the next append would link through a tail of 0.
        if (r[PSP_A3] == 0) psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A2]);
        psp_return();
        return;
    }
search:
    if (r[PSP_A3] == 0) {
        psp_return();
        return;
    }
    r[PSP_T0] = link_of(r[PSP_A3], c.link);
    c.walk();
    return;
walk:
    if (r[PSP_T0] == r[PSP_A1]) {
        store_link(r[PSP_A2], c.link, r[PSP_T0]);
        goto link_pred;
    }
    r[PSP_A3] = r[PSP_T0];
    if (r[PSP_A3] == 0) {
        psp_return();
        return;
    }
    r[PSP_T0] = link_of(r[PSP_A3], c.link);
    psp_preempt_check();
    goto walk;
link_pred:
    store_link(r[PSP_A3], c.link, r[PSP_A2]);
    // A reference of 0 links the new node after the last one: it is the
    // tail now, or the next append would link past it and lose it.
    if (r[PSP_A1] == 0) psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A2]);
    r[PSP_A1] = psp_read32(r[PSP_A0] + count_at) + 1;
    psp_write32(r[PSP_A0] + count_at, r[PSP_A1]);
    psp_return();
}

// Doubly linked CountedList: previous node at +0, next at +4, count at +8.
constexpr uint32_t NODE_PREV = 0, NODE_NEXT = 4, DLIST_COUNT = 8;

// a0 list, a1 node. Entries: +0x14 the old head in a2 points back to the
// node, +0x18 the node's own links.
void list_push_front(const ListDoubleCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry - c.start) {
    case 0x14: goto link_head;
    case 0x18: goto link_node;
    default: break;
    }
    if (refuse_null_node(r[PSP_A1], r[PSP_A0], c.start)) {
        psp_return();
        return;
    }
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_TAIL);
    if (r[PSP_A2] == 0) {
        psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A1]);
        goto link_node;
    }
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_HEAD);
link_head:
    store_link(r[PSP_A2], NODE_PREV, r[PSP_A1]);
link_node:
    psp_write32(r[PSP_A1] + NODE_PREV, 0);
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_HEAD);
    psp_write32(r[PSP_A1] + NODE_NEXT, r[PSP_A2]);
    r[PSP_A2] = psp_read32(r[PSP_A0] + DLIST_COUNT);
    psp_write32(r[PSP_A0] + LIST_HEAD, r[PSP_A1]);
    psp_write32(r[PSP_A0] + DLIST_COUNT, r[PSP_A2] + 1);
    psp_return();
}

// a0 list, a1 node. Entries: +0x14 the old tail in a2 points on to the node,
// +0x1C the node's own links with the old tail in a2.
void list_push_back(const ListDoubleCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry - c.start) {
    case 0x14: goto link_tail;
    case 0x1C: goto link_node;
    default: break;
    }
    if (refuse_null_node(r[PSP_A1], r[PSP_A0], c.start)) {
        psp_return();
        return;
    }
    r[PSP_A3] = psp_read32(r[PSP_A0] + LIST_HEAD);
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_TAIL);
    if (r[PSP_A3] == 0) {
        psp_write32(r[PSP_A0] + LIST_HEAD, r[PSP_A1]);
        goto link_node;
    }
link_tail:
    store_link(r[PSP_A2], NODE_NEXT, r[PSP_A1]);
    r[PSP_A2] = psp_read32(r[PSP_A0] + LIST_TAIL);
link_node:
    psp_write32(r[PSP_A1] + NODE_PREV, r[PSP_A2]);
    psp_write32(r[PSP_A1] + NODE_NEXT, 0);
    r[PSP_A2] = psp_read32(r[PSP_A0] + DLIST_COUNT);
    psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A1]);
    psp_write32(r[PSP_A0] + DLIST_COUNT, r[PSP_A2] + 1);
    psp_return();
}

// a0 list, a1 node. Entries: +0x1C head = a2, +0x28 the next node in a2
// points back to a3, +0x44 tail = a3 with the count in a1.
void list_unlink(const ListDoubleCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry - c.start) {
    case 0x1C: goto new_head;
    case 0x28: goto relink_next;
    case 0x44: goto new_tail;
    default: break;
    }
    // Node 0 would take its neighbours from the module's first words.
    if (refuse_null_node(r[PSP_A1], r[PSP_A0], c.start)) {
        psp_return();
        return;
    }
    r[PSP_A3] = psp_read32(r[PSP_A1] + NODE_PREV);
    r[PSP_A2] = psp_read32(r[PSP_A1] + NODE_NEXT);
    if (r[PSP_A3] != 0) {
        psp_write32(r[PSP_A3] + NODE_NEXT, r[PSP_A2]);
        goto reload;
    }
new_head:
    psp_write32(r[PSP_A0] + LIST_HEAD, r[PSP_A2]);
reload:
    r[PSP_A3] = psp_read32(r[PSP_A1] + NODE_PREV);
    r[PSP_A2] = psp_read32(r[PSP_A1] + NODE_NEXT);
relink_next:
    if (r[PSP_A2] != 0) {
        psp_write32(r[PSP_A2] + NODE_PREV, r[PSP_A3]);
        r[PSP_A3] = psp_read32(r[PSP_A0] + DLIST_COUNT) - 1;
        psp_write32(r[PSP_A0] + DLIST_COUNT, r[PSP_A3]);
        psp_return();
        return;
    }
    r[PSP_A1] = psp_read32(r[PSP_A0] + DLIST_COUNT);
new_tail:
    psp_write32(r[PSP_A0] + LIST_TAIL, r[PSP_A3]);
    r[PSP_A3] = r[PSP_A1] - 1;
    psp_write32(r[PSP_A0] + DLIST_COUNT, r[PSP_A3]);
    psp_return();
}

} // namespace

void inline_copy_refuse(InlineCopyRefusal kind, uint32_t a, uint32_t b) {
    if (s_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}
uint32_t inline_copy_refusals(InlineCopyRefusal kind) { return s_refusals[kind]; }

#define INL_EXIT_DEF_func(a, body, work) void psp_func_##a() { work; }
#define INL_EXIT_DEF_at(a, body, work) void psp_at_##a() { psp_body_##body(0x##a); }
#define INL_EXIT_DEF_none(a, body, work)
#define INL_EXIT_FN_func(a) psp_func_##a
#define INL_EXIT_FN_at(a) psp_at_##a
#define INL_EXIT_FN_none(a) nullptr

#define INL_LIST_INIT(start) void psp_func_##start() { list_init(); }
#define INL_LIST_APPEND(start, e14, e18, link, header)                                              \
    static_assert(0x##e14 - 0x##start == 0x14 && 0x##e18 - 0x##start == 0x18);                     \
    static const ListAppendCopy k_append_##start = {0x##start, link, header};                      \
    void psp_body_##start(uint32_t entry) { list_append(k_append_##start, entry); }                \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##e14() { psp_body_##start(0x##e14); }                                             \
    void psp_at_##e18() { psp_body_##start(0x##e18); }
#define INL_LIST_REMOVE(start, e28, e30, e38, walk, e68, e70, k78, e78, link, header, flags)        \
    static_assert(0x##e28 - 0x##start == 0x28 && 0x##e30 - 0x##start == 0x30 &&                    \
                  0x##e38 - 0x##start == 0x38 && 0x##walk - 0x##start == 0x44 &&                   \
                  0x##e68 - 0x##start == 0x68 && 0x##e70 - 0x##start == 0x70 &&                    \
                  0x##e78 - 0x##start == 0x78);                                                    \
    static const ListRemoveCopy k_remove_##start = {0x##start, link, header, flags, psp_func_##walk,\
                                                    INL_EXIT_FN_##k78(e78)};                      \
    void psp_body_##start(uint32_t entry) { list_remove(k_remove_##start, entry); }                \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##e28() { psp_body_##start(0x##e28); }                                             \
    void psp_at_##e30() { psp_body_##start(0x##e30); }                                             \
    void psp_at_##e38() { psp_body_##start(0x##e38); }                                             \
    void psp_body_##walk(uint32_t entry) { list_remove(k_remove_##start, entry); }                 \
    void psp_func_##walk() { psp_body_##walk(0x##walk); }                                          \
    void psp_at_##e68() { psp_body_##walk(0x##e68); }                                              \
    void psp_at_##e70() { psp_body_##walk(0x##e70); }                                              \
    INL_EXIT_DEF_##k78(e78, walk, psp_return())
#define INL_LIST_FIND(start, e1c, walk, k3c, e3c, e44, e4c, link, key, bits, flags)                  \
    static_assert(0x##e1c - 0x##start == 0x1C && 0x##walk - 0x##start == 0x28 &&                   \
                  0x##e3c - 0x##start == 0x3C && 0x##e44 - 0x##start == 0x44 &&                    \
                  0x##e4c - 0x##start == 0x4C);                                                    \
    static const ListFindCopy k_find_##start = {0x##start, link, key, bits, flags, psp_func_##walk};\
    void psp_body_##start(uint32_t entry) { list_find(k_find_##start, entry); }                    \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##e1c() { psp_body_##start(0x##e1c); }                                             \
    void psp_body_##walk(uint32_t entry) { list_find(k_find_##start, entry); }                     \
    void psp_func_##walk() { psp_body_##walk(0x##walk); }                                          \
    INL_EXIT_DEF_##k3c(e3c, start, list_find_none())                                              \
    void psp_at_##e44() { psp_body_##walk(0x##e44); }                                              \
    void psp_at_##e4c() { psp_body_##start(0x##e4c); }
#define INL_LIST_INSERT(start, e20, e28, walk, e54, link)                                           \
    static_assert(0x##e20 - 0x##start == 0x20 && 0x##e28 - 0x##start == 0x28 &&                   \
                  0x##walk - 0x##start == 0x34 && 0x##e54 - 0x##start == 0x54);                    \
    static const ListInsertCopy k_insert_##start = {0x##start, link, psp_func_##walk};             \
    void psp_body_##start(uint32_t entry) { list_insert_before(k_insert_##start, entry); }         \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_func_##e20() { psp_return(); }                                                        \
    void psp_at_##e28() { psp_body_##start(0x##e28); }                                             \
    void psp_body_##walk(uint32_t entry) { list_insert_before(k_insert_##start, entry); }          \
    void psp_func_##walk() { psp_body_##walk(0x##walk); }                                          \
    void psp_at_##e54() { psp_body_##walk(0x##e54); }
#define INL_LIST_DOUBLE(op, start, ea, eb)                                                          \
    static const ListDoubleCopy k_double_##start = {0x##start};                                    \
    void psp_body_##start(uint32_t entry) { op(k_double_##start, entry); }                         \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##ea() { psp_body_##start(0x##ea); }                                               \
    void psp_at_##eb() { psp_body_##start(0x##eb); }
#define INL_LIST_PUSH_FRONT(start, e14, e18)                                                        \
    static_assert(0x##e14 - 0x##start == 0x14 && 0x##e18 - 0x##start == 0x18);                     \
    INL_LIST_DOUBLE(list_push_front, start, e14, e18)
#define INL_LIST_PUSH_BACK(start, e14, e1c)                                                         \
    static_assert(0x##e14 - 0x##start == 0x14 && 0x##e1c - 0x##start == 0x1C);                     \
    INL_LIST_DOUBLE(list_push_back, start, e14, e1c)
#define INL_LIST_UNLINK(start, e1c, e28, e44)                                                       \
    static_assert(0x##e1c - 0x##start == 0x1C && 0x##e28 - 0x##start == 0x28 &&                    \
                  0x##e44 - 0x##start == 0x44);                                                    \
    INL_LIST_DOUBLE(list_unlink, start, e1c, e28)                                                  \
    void psp_at_##e44() { psp_body_##start(0x##e44); }
#include "guest/inline/lists.def"
#undef INL_LIST_DOUBLE
