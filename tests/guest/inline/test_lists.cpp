// The list operations, every scenario run over every copy's parameters with
// headers and nodes filled with marker bytes first: append, remove, find
// with its lookup cache and half-word keys, insert before (an empty list
// keeps its tail consistent), push front, push back and unlink, init; the
// exits reached by a jump in some copies; the further entries entered with
// the registers they continue from; the refusals of node 0 and of a link
// store through a broken header.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Every copy of lists.def as one row; the tests pick the rows of an operation.
enum Op { INIT, APPEND, REMOVE, FIND, INSERT, PUSH_FRONT, PUSH_BACK, UNLINK };
// One row per copy. Fields an operation does not use stay 0: link is 0 for init and the doubly
// linked operations, key and bits are set by find alone, and flags by remove and find.
struct Copy {
    Op op;
    uint32_t start, link;
    ListHeader header;
    uint32_t key, bits, flags;
    bool has78; // remove: the return at +0x78 is this copy's own
};
// Remove pastes its k78 word onto INL_HAS_, so func and at give true and none gives false. A word
// without a macro here stops the build instead of giving a wrong row.
#define INL_HAS_func true
#define INL_HAS_at true
#define INL_HAS_none false
// Each macro turns one line of lists.def into a row and drops the entry labels it has no field
// for. The start is pasted behind 0x, so the list must write it as bare hex digits.
const Copy kCopies[] = {
#define INL_LIST_INIT(start) {INIT, 0x##start, 0, LIST_LINKED, 0, 0, 0, false},
#define INL_LIST_APPEND(start, e14, e18, link, header) {APPEND, 0x##start, link, header, 0, 0, 0, false},
#define INL_LIST_REMOVE(start, e28, e30, e38, walk, e68, e70, k78, e78, link, header, flags)        \
    {REMOVE, 0x##start, link, header, 0, 0, flags, INL_HAS_##k78},
#define INL_LIST_FIND(start, e1c, walk, k3c, e3c, e44, e4c, link, key, bits, flags)                  \
    {FIND, 0x##start, link, LIST_LINKED, key, bits, flags, false},
#define INL_LIST_INSERT(start, e20, e28, walk, e54, link) {INSERT, 0x##start, link, LIST_LINKED, 0, 0, 0, false},
#define INL_LIST_PUSH_FRONT(start, e14, e18) {PUSH_FRONT, 0x##start, 0, LIST_COUNTED, 0, 0, 0, false},
#define INL_LIST_PUSH_BACK(start, e14, e1c) {PUSH_BACK, 0x##start, 0, LIST_COUNTED, 0, 0, 0, false},
#define INL_LIST_UNLINK(start, e1c, e28, e44) {UNLINK, 0x##start, 0, LIST_COUNTED, 0, 0, 0, false},
#include "guest/inline/lists.def"
};

// Returns the rows in table order, so a running count kept by a test matches the order of the
// calls.
std::vector<Copy> copies(Op op) {
    std::vector<Copy> out;
    for (const Copy& c : kCopies)
        if (c.op == op) out.push_back(c);
    return out;
}
// The one copy of each doubly linked operation.
uint32_t only(Op op) {
    // EXPECT is used because ASSERT cannot return from a function with a result. The 0 handed back
    // for an empty table only avoids indexing an empty vector; the size check has failed by then.
    const std::vector<Copy> c = copies(op);
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? 0 : c[0].start;
}

// The checked window is 48 bytes from kList - 16: 16 marker bytes, 16 bytes for the header, 16
// marker bytes behind it. A store just outside the header on either side shows up.
constexpr uint32_t kList = 0x08200010;    // header, 16 marker bytes before it
// Nodes lie 0x100 apart, which leaves room for link offsets such as 220. Node 3 is at 0x08210300.
constexpr uint32_t kNodes = 0x08210000;   // node i at kNodes + 0x100 * i
// Ten blocks cover the numbers 0 to 9, so N is in the last one; a higher node number needs a
// larger span.
constexpr uint32_t kNodeSpan = 0x100 * 10;
constexpr uint8_t kMarker = 0xA5;
// Neither 0 nor a node address, so a cleared cache, a stored hit and an untouched cache can be
// told apart.
constexpr uint32_t kStaleCache = 0x0BADCAC4;
// These are node numbers for node(), not addresses. They start at 1 because 0 means no node in the
// scenario and register tables.
enum : int { A = 1, B = 2, C = 3, X = 8, N = 9 }; // X is in no list, N is the new node

// node(0) is the address kNodes and not a null pointer, so a caller that wants null has to pass 0
// itself.
uint32_t node(int i) { return kNodes + 0x100 * (uint32_t)i; }

// Host copy of the header and node bytes; the expectations are written
// into it and compared with guest memory.
struct Mirror {
    // Order of use: build the list, take() the bytes, write the expected changes with w32, run the
    // guest code, then expect_same(). A take() after the run would compare the result with itself.
    std::vector<uint8_t> hdr, nodes;
    void take() {
        hdr = kit::bytes(kList - 16, 48);
        nodes = kit::bytes(kNodes, kNodeSpan);
    }
    // The address picks the buffer, which works because the nodes lie above the header. It must
    // fall inside one of the two windows, as the offset is used without a check.
    void w32(uint32_t address, uint32_t v) {
        uint8_t* p = address >= kNodes ? &nodes[address - kNodes] : &hdr[address - (kList - 16)];
        std::memcpy(p, &v, 4);
    }
    // Whole windows are compared, so a scenario lists only what changes and everything else,
    // markers included, must stay as it was.
    void expect_same(const char* what) const {
        EXPECT_EQ(kit::bytes(kList - 16, 48), hdr) << what << ": header";
        EXPECT_EQ(kit::bytes(kNodes, kNodeSpan), nodes) << what << ": nodes";
    }
};

// A singly linked list of the given nodes (in order) with the link at
// `link`; keys 0x1000 + i at `key` when key_bits is not 0.
struct Single {
    uint32_t link;
    ListHeader header;
    // key_bits is 0, 16 or 32; with 0 no keys are written and the key offset is ignored.
    uint32_t key = 0, key_bits = 0;
    uint32_t count_at() const { return list_count_at(header); }
    // Refills both windows first, so nothing is left over from the scenario before. Nodes outside
    // the order keep marker bytes in their link, which makes a missing store of 0 visible.
    void build(std::vector<int> order, uint32_t cache = kStaleCache) const {
        kit::fill(kList - 16, 48, kMarker);
        kit::fill(kNodes, kNodeSpan, kMarker);
        const uint32_t head = order.empty() ? 0 : node(order.front());
        const uint32_t tail = order.empty() ? 0 : node(order.back());
        psp_write32(kList + 0, head);
        psp_write32(kList + 4, tail);
        // Only this header has a cache word at +8. The counted header of the doubly linked lists
        // holds its count there.
        if (header == LIST_LINKED) psp_write32(kList + 8, cache);
        psp_write32(kList + count_at(), (uint32_t)order.size());
        // The last node gets link 0 and the others the address of their successor: {A, B, C} gives
        // A to B, B to C, C to 0.
        for (size_t i = 0; i < order.size(); ++i)
            psp_write32(node(order[i]) + link, i + 1 < order.size() ? node(order[i + 1]) : 0);
        // Nodes 1 to 9 get a key whether or not they are in the list. The half-word store leaves
        // the two bytes behind it alone, so a read that is too wide does not see the plain key.
        if (key_bits == 16)
            for (int i = 1; i <= N; ++i) psp_write16(node(i) + key, 0x1000 + (uint32_t)i);
        if (key_bits == 32)
            for (int i = 1; i <= N; ++i) psp_write32(node(i) + key, 0x1000 + (uint32_t)i);
    }
};

class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        inline_kit::setup();
        inline_kit::mark_saved();
    }
    // Runs fn and checks the preserved registers around it.
    static void run(uint32_t address, std::initializer_list<uint32_t> args) {
        // Cleared before the snapshot, so this store cannot appear as a difference between the two
        // register sets.
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        kit::call(address, args);
        EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    }
};

// One scenario: the list before, the call's a1 (and a2), and the changes.
struct Scenario {
    // expect receives the mirror of the built list and writes only the changes. An empty body
    // therefore states that the call must leave the memory alone.
    const char* what;
    std::vector<int> before;
    // Node numbers, turned into addresses by the test. Append and remove take one node, so their
    // a2 is 0 and is not passed on.
    int a1, a2;
    std::function<void(Mirror&, const Single&)> expect;
};

TEST_F(Lists, AppendLinksTheNodeBehindTheTail) {
    const Scenario cases[] = {
        {"empty", {}, N, 0, [](Mirror& m, const Single& s) {
             // With no tail to link from, the new node becomes head and tail at once.
             m.w32(kList + 0, node(N)); m.w32(kList + 4, node(N)); m.w32(node(N) + s.link, 0);
             m.w32(kList + s.count_at(), 1); }},
        {"one node", {A}, N, 0, [](Mirror& m, const Single& s) {
             m.w32(node(A) + s.link, node(N)); m.w32(node(N) + s.link, 0); m.w32(kList + 4, node(N));
             m.w32(kList + s.count_at(), 2); }},
        {"three nodes", {A, B, C}, N, 0, [](Mirror& m, const Single& s) {
             // Only the old tail C, the new node, the tail word and the count change; the links of
             // A and B and the head must stay.
             m.w32(node(C) + s.link, node(N)); m.w32(node(N) + s.link, 0); m.w32(kList + 4, node(N));
             m.w32(kList + s.count_at(), 4); }},
    };
    for (const Copy& c : copies(APPEND))
        for (const Scenario& sc : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.start << " " << sc.what);
            const Single s{c.link, c.header};
            // The default cache value is used on purpose: the expected image keeps it, so an
            // append that touched the cache would fail.
            s.build(sc.before);
            Mirror m;
            m.take();
            sc.expect(m, s);
            run(c.start, {kList, node(sc.a1)});
            m.expect_same(sc.what);
        }
}

TEST_F(Lists, RemoveKeepsHeadTailAndCount) {
    const Scenario cases[] = {
        {"only node", {A}, A, 0, [](Mirror& m, const Single& s) {
             // The removed node's own link is not among the changes, so the call has to leave it
             // as it was.
             m.w32(kList + 0, 0); m.w32(kList + 4, 0); m.w32(kList + s.count_at(), 0); }},
        {"head", {A, B, C}, A, 0, [](Mirror& m, const Single& s) {
             m.w32(kList + 0, node(B)); m.w32(kList + s.count_at(), 2); }},
        {"middle", {A, B, C}, B, 0, [](Mirror& m, const Single& s) {
             m.w32(node(A) + s.link, node(C)); m.w32(kList + s.count_at(), 2); }},
        {"tail", {A, B, C}, C, 0, [](Mirror& m, const Single& s) {
             // The tail has no successor, so the predecessor B takes over link 0 and the tail word
             // moves back to B.
             m.w32(node(B) + s.link, 0); m.w32(kList + 4, node(B)); m.w32(kList + s.count_at(), 2); }},
        {"absent", {A, B, C}, X, 0, [](Mirror&, const Single&) {}},
        {"empty list", {}, A, 0, [](Mirror&, const Single&) {}},
    };
    for (const Copy& c : copies(REMOVE))
        for (const Scenario& sc : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.start << " " << sc.what);
            const Single s{c.link, c.header};
            s.build(sc.before);
            Mirror m;
            m.take();
            // This holds for the absent node and the empty list too, whose own expectations change
            // nothing.
            if (c.header == LIST_LINKED) m.w32(kList + 8, 0); // every remove clears the cache
            sc.expect(m, s);
            run(c.start, {kList, node(sc.a1)});
            m.expect_same(sc.what);
        }
}

// Emptying by the tail walks to the predecessor every time; by the head never.
TEST_F(Lists, RemoveEmptiesAListFromEitherEnd) {
    for (const Copy& c : copies(REMOVE))
        for (const bool from_tail : {true, false}) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.start << (from_tail ? " tail" : " head"));
            const Single s{c.link, c.header};
            s.build({A, B, C});
            // The node is read from the header anew on each turn: C, B, A from the tail and A, B,
            // C from the head. Removing C sets B's link to 0, and removing B then sets A's to 0.
            for (int i = 0; i < 3; ++i) run(c.start, {kList, psp_read32(kList + (from_tail ? 4 : 0))});
            EXPECT_EQ(psp_read32(kList + 0), 0u);
            EXPECT_EQ(psp_read32(kList + 4), 0u);
            EXPECT_EQ(psp_read32(kList + s.count_at()), 0u);
            // Removed nodes keep their links: from the head B and C, from the tail 0.
            EXPECT_EQ(psp_read32(node(A) + c.link), from_tail ? 0u : node(B));
            EXPECT_EQ(psp_read32(node(B) + c.link), from_tail ? 0u : node(C));
        }
}

TEST_F(Lists, FindWalksOnceAndAnswersFromTheCache) {
    for (const Copy& c : copies(FIND)) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.start);
        const Single s{c.link, LIST_LINKED, c.key, c.bits};
        const uint32_t key_b = 0x1000 + B;
        // A hit stores the cache; the next find of that key is answered from it.
        s.build({A, B, C}, 0);
        Mirror m;
        m.take();
        // The mirror was taken with cache 0, so the stored address of B is the only change a hit
        // may make.
        m.w32(kList + 8, node(B));
        run(c.start, {kList, key_b});
        EXPECT_EQ(kit::reg(PSP_V0), node(B));
        m.expect_same("hit");
        // With the head gone a walk would find nothing, so getting B again proves the answer came
        // from the cache.
        psp_write32(kList + 0, 0);
        run(c.start, {kList, key_b});
        EXPECT_EQ(kit::reg(PSP_V0), node(B));
        // A cached node of another key sends the search to the head; it walks
        // past the head even when the head is that cached node.
        s.build({A, B, C}, node(A));
        run(c.start, {kList, 0x1000 + C});
        EXPECT_EQ(kit::reg(PSP_V0), node(C));
        EXPECT_EQ(psp_read32(kList + 8), node(C));
        // The cached node now has the wanted key, so A is the answer, unlike the search for C just
        // before.
        s.build({A, B, C}, node(A));
        run(c.start, {kList, 0x1000 + A});
        EXPECT_EQ(kit::reg(PSP_V0), node(A));
        // The wider key: a half-word key never matches upper bits, a word key
        // is not cut.
        const uint32_t wide = key_b | (c.bits == 16 ? 0x10000u : 0xA5A50000u);
        // For a half-word key wide is 0x11002, whose low half is B's key 0x1002; for a word key it
        // is 0xA5A51002. A compare of the low half alone would find B. The empty list uses the
        // plain key, since its miss has to come from the missing head.
        for (const std::vector<int>& order : {std::vector<int>{A, B, C}, std::vector<int>{}}) {
            s.build(order, 0);
            m.take();
            // A value other than 0 goes in first, so a 0 afterwards was put there by the call.
            psp_cpu.gpr[PSP_V0] = 0x1234;
            run(c.start, {kList, order.empty() ? key_b : wide});
            EXPECT_EQ(kit::reg(PSP_V0), 0u);
            // A miss must not store a cache either: the word stays at the 0 it was built with.
            m.expect_same("miss");
        }
    }
}

TEST_F(Lists, FindMissReachesItsExitThroughTheDispatcherOnlyWhereTheCopySaysSo) {
    for (const Copy& c : copies(FIND)) {
        // The fake at +0x3C records calls that reach this address through the dispatcher; an exit
        // taken inside the copy leaves its list empty.
        kit::Fake& exit = kit::fake(c.start + 0x3C);
        const Single s{c.link, LIST_LINKED, c.key, c.bits};
        s.build({A, B}, 0);
        // The keys run from 0x1001 to 0x1009, so 0x7777 matches none and the walk goes past the
        // last node.
        run(c.start, {kList, 0x7777});
        // Bit 1 of the flags marks the copies that leave by way of the dispatcher; there exactly
        // one call is expected, elsewhere none.
        EXPECT_EQ(exit.calls.size(), (c.flags & 2u) ? 1u : 0u) << std::hex << c.start;
        EXPECT_EQ(kit::reg(PSP_V0), 0u) << std::hex << c.start;
    }
}

TEST_F(Lists, InsertBeforeLinksInFrontOfTheReference) {
    const Scenario cases[] = {
        {"before the head", {A, B, C}, A, N, [](Mirror& m, const Single& s) {
             // The tail is not listed, since a node in front of the head cannot change it. The
             // count goes from 3 to 4.
             m.w32(node(N) + s.link, node(A)); m.w32(kList + 0, node(N)); m.w32(kList + 12, 4); }},
        {"before the middle", {A, B, C}, B, N, [](Mirror& m, const Single& s) {
             m.w32(node(A) + s.link, node(N)); m.w32(node(N) + s.link, node(B)); m.w32(kList + 12, 4); }},
        {"absent reference", {A, B, C}, X, N, [](Mirror&, const Single&) {}},
        {"empty list, reference 0", {}, 0, N, [](Mirror& m, const Single& s) {
             m.w32(node(N) + s.link, 0); m.w32(kList + 0, node(N)); m.w32(kList + 4, node(N));
             m.w32(kList + 12, 1); }},
        {"empty list, reference set", {}, A, N, [](Mirror&, const Single&) {}},
        // Linked behind the last node, the new node is the tail as well.
        {"reference 0 behind the last", {A, B, C}, 0, N, [](Mirror& m, const Single& s) {
             m.w32(node(C) + s.link, node(N)); m.w32(node(N) + s.link, 0); m.w32(kList + 4, node(N));
             m.w32(kList + 12, 4); }},
    };
    for (const Copy& c : copies(INSERT))
        for (const Scenario& sc : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.start << " " << sc.what);
            const Single s{c.link, LIST_LINKED};
            s.build(sc.before);
            Mirror m;
            m.take();
            sc.expect(m, s);
            // Reference 0 is passed as a real null, because node(0) would give the address kNodes.
            run(c.start, {kList, sc.a1 ? node(sc.a1) : 0, node(sc.a2)});
            m.expect_same(sc.what);
        }
}

// A node inserted with reference 0 stays in the list through the next
// append: the walk from the head meets every node the count holds.
TEST_F(Lists, AppendAfterInsertAtTheEndKeepsEveryNode) {
    // Both functions of a pair have to use the same link offset, as they work on one list in turn.
    struct Pair { uint32_t insert, append, link; };
    for (const Pair& p : {Pair{0xE2974, 0xE2944, 220}, Pair{0xE2AFC, 0xE2B64, 116}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << p.insert);
        const Single s{p.link, LIST_LINKED};
        s.build({A, B});
        // This makes N the tail behind B. Were the tail still B, the append below would overwrite
        // B's link with C and N would drop out of the walk.
        run(p.insert, {kList, 0, node(N)});
        run(p.append, {kList, node(C)});
        std::vector<uint32_t> walked;
        // The limit of 8 ends the loop if the links form a ring; a correct list stops after 4
        // nodes.
        for (uint32_t n = psp_read32(kList + 0); n != 0 && walked.size() < 8; n = psp_read32(n + p.link))
            walked.push_back(n);
        EXPECT_EQ(walked, (std::vector<uint32_t>{node(A), node(B), node(N), node(C)}));
        EXPECT_EQ(psp_read32(kList + 4), node(C));
        EXPECT_EQ(psp_read32(kList + s.count_at()), 4u);
    }
}

// Doubly linked CountedList: previous at +0, next at +4, count at +8.
void build_double(std::vector<int> order) {
    kit::fill(kList - 16, 48, kMarker);
    kit::fill(kNodes, kNodeSpan, kMarker);
    psp_write32(kList + 0, order.empty() ? 0 : node(order.front()));
    psp_write32(kList + 4, order.empty() ? 0 : node(order.back()));
    psp_write32(kList + 8, (uint32_t)order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // The first node gets previous 0 and the last gets next 0, so both ends can be told from
        // the node alone.
        psp_write32(node(order[i]) + 0, i > 0 ? node(order[i - 1]) : 0);
        psp_write32(node(order[i]) + 4, i + 1 < order.size() ? node(order[i + 1]) : 0);
    }
}

TEST_F(Lists, DoublyLinkedPushAndUnlink) {
    struct DoubleCase {
        const char* what;
        // The start address, looked up through only() while the table is built.
        uint32_t fn;
        std::vector<int> before;
        int node;
        std::function<void(Mirror&)> expect;
    };
    const DoubleCase cases[] = {
        {"push front, empty", only(PUSH_FRONT), {}, N, [](Mirror& m) {
             m.w32(kList + 0, node(N)); m.w32(kList + 4, node(N)); m.w32(node(N) + 0, 0);
             m.w32(node(N) + 4, 0); m.w32(kList + 8, 1); }},
        {"push front", only(PUSH_FRONT), {A, B}, N, [](Mirror& m) {
             // The old head A now points back to N. The tail is not listed, because B stays last.
             m.w32(node(A) + 0, node(N)); m.w32(node(N) + 0, 0); m.w32(node(N) + 4, node(A));
             m.w32(kList + 0, node(N)); m.w32(kList + 8, 3); }},
        {"push back, empty", only(PUSH_BACK), {}, N, [](Mirror& m) {
             m.w32(kList + 0, node(N)); m.w32(kList + 4, node(N)); m.w32(node(N) + 0, 0);
             m.w32(node(N) + 4, 0); m.w32(kList + 8, 1); }},
        {"push back", only(PUSH_BACK), {A, B}, N, [](Mirror& m) {
             m.w32(node(B) + 4, node(N)); m.w32(node(N) + 0, node(B)); m.w32(node(N) + 4, 0);
             m.w32(kList + 4, node(N)); m.w32(kList + 8, 3); }},
        {"unlink only node", only(UNLINK), {A}, A, [](Mirror& m) {
             m.w32(kList + 0, 0); m.w32(kList + 4, 0); m.w32(kList + 8, 0); }},
        {"unlink head", only(UNLINK), {A, B, C}, A, [](Mirror& m) {
             // B becomes the head and loses its previous link. A is left with the links it had.
             m.w32(kList + 0, node(B)); m.w32(node(B) + 0, 0); m.w32(kList + 8, 2); }},
        {"unlink middle", only(UNLINK), {A, B, C}, B, [](Mirror& m) {
             m.w32(node(A) + 4, node(C)); m.w32(node(C) + 0, node(A)); m.w32(kList + 8, 2); }},
        {"unlink tail", only(UNLINK), {A, B, C}, C, [](Mirror& m) {
             m.w32(kList + 4, node(B)); m.w32(node(B) + 4, 0); m.w32(kList + 8, 2); }},
    };
    for (const DoubleCase& c : cases) {
        build_double(c.before);
        Mirror m;
        m.take();
        c.expect(m);
        run(c.fn, {kList, node(c.node)});
        m.expect_same(c.what);
    }
}

TEST_F(Lists, InitEmptiesTheHeader) {
    for (const Copy& init : copies(INIT)) {
        const uint32_t start = init.start;
        kit::fill(kList - 16, 48, kMarker);
        std::vector<uint8_t> want = kit::bytes(kList - 16, 48);
        // Bytes 16 to 31 of the window are the header's four words, which must all be 0. The 16
        // marker bytes on each side have to survive.
        std::fill(want.begin() + 16, want.begin() + 32, 0);
        run(start, {kList});
        EXPECT_EQ(kit::bytes(kList - 16, 48), want) << std::hex << start;
    }
}

// ---- further entries, with the registers the steps name ----

struct EntryCase {
    const char* what;
    // Counted from the start of the copy, so one table serves each copy of an operation.
    uint32_t offset;
    std::vector<int> before;
    std::vector<std::pair<int, uint32_t>> regs; // register, value (below 16: a node number)
    std::function<void(Mirror&, const Single&)> expect;
    int v0; // expected v0 as a node number, -1 when not checked
};

// Turns 1 to 15 into node addresses and passes 0 and larger numbers through: 3 gives 0x08210300,
// 0x21 stays 0x21. Raw counts in the tables are therefore 16 or more.
uint32_t value_of(uint32_t v) { return v > 0 && v < 16 ? node((int)v) : v; }

// Enters each copy at start plus offset with the registers the skipped steps would have set.
// Unlike run(), it does not compare the preserved registers.
void run_entries(uint32_t start, const Single& s, const std::vector<EntryCase>& cases) {
    for (const EntryCase& e : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << start << " +0x" << e.offset << " " << e.what);
        s.build(e.before);
        Mirror m;
        m.take();
        e.expect(m, s);
        psp_cpu.gpr[PSP_A0] = kList;
        // Applied after a0, so a case could replace the list address as well.
        for (const auto& [r, v] : e.regs) psp_cpu.gpr[r] = value_of(v);
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(start + e.offset);
        m.expect_same(e.what);
        if (e.v0 >= 0) {
            EXPECT_EQ(kit::reg(PSP_V0), value_of((uint32_t)e.v0));
        }
    }
}

TEST_F(Lists, AppendAndRemoveEntries) {
    const std::vector<EntryCase> append = {
        {"link the tail", 0x14, {A}, {{PSP_A1, N}, {PSP_A2, A}}, [](Mirror& m, const Single& s) {
             // a2 carries the old tail, here A, whose link receives the new node.
             m.w32(node(A) + s.link, node(N)); m.w32(node(N) + s.link, 0); m.w32(kList + 4, node(N));
             m.w32(kList + s.count_at(), 2); }, -1},
        {"end the node", 0x18, {}, {{PSP_A1, N}}, [](Mirror& m, const Single& s) {
             // This entry lies behind the store of the head, so on an empty list the head stays 0
             // while tail and count are set.
             m.w32(node(N) + s.link, 0); m.w32(kList + 4, node(N)); m.w32(kList + s.count_at(), 1); }, -1},
    };
    for (const Copy& c : copies(APPEND)) run_entries(c.start, Single{c.link, c.header}, append);

    // Shared by the entries that end in removing C from {A, B, C}. The cache is not cleared here:
    // these entries start behind that step, so the stale value must remain.
    const auto c_removed = [](Mirror& m, const Single& s) {
        m.w32(node(B) + s.link, 0); m.w32(kList + 4, node(B)); m.w32(kList + s.count_at(), 2);
    };
    const auto nothing = [](Mirror&, const Single&) {};
    const std::vector<EntryCase> remove = {
        {"head = link", 0x28, {A, B}, {{PSP_A1, A}, {PSP_A3, 0x21}}, [](Mirror& m, const Single& s) {
             // The head takes A's link, which is B, and the count becomes a3 as it stands: 0x21,
             // not 2 - 1.
             m.w32(kList + 0, node(B)); m.w32(kList + s.count_at(), 0x21); }, -1},
        {"count = a3", 0x30, {A, B}, {{PSP_A3, 0x27}}, [](Mirror& m, const Single& s) {
             m.w32(kList + s.count_at(), 0x27); }, -1},
        {"search from a2", 0x38, {A, B, C}, {{PSP_A1, C}, {PSP_A2, A}}, c_removed, -1},
        {"search, empty", 0x38, {}, {{PSP_A1, C}, {PSP_A2, 0}}, nothing, -1},
        {"walk", 0x44, {A, B, C}, {{PSP_A1, C}, {PSP_A2, A}, {PSP_A3, B}}, c_removed, -1},
        {"walk to the end", 0x44, {A, B, C}, {{PSP_A1, X}, {PSP_A2, A}, {PSP_A3, B}}, nothing, -1},
        {"count = a3 after the walk", 0x68, {A}, {{PSP_A3, 0x29}}, [](Mirror& m, const Single& s) {
             m.w32(kList + s.count_at(), 0x29); }, -1},
        {"next candidate", 0x70, {A, B, C}, {{PSP_A1, C}, {PSP_A2, B}}, c_removed, -1},
        {"no next candidate", 0x70, {A, B, C}, {{PSP_A1, C}, {PSP_A2, 0}}, nothing, -1},
    };
    for (const Copy& c : copies(REMOVE)) {
        run_entries(c.start, Single{c.link, c.header}, remove);
        // The other copies have no return of their own at +0x78, so entering there is tested only
        // where the row says so.
        if (c.has78) run_entries(c.start, Single{c.link, c.header}, {{"return", 0x78, {A}, {}, nothing, -1}});
    }
}

TEST_F(Lists, FindAndInsertEntries) {
    // The lists are built with the stale cache value, so a hit must replace it and a miss must
    // leave it.
    const auto cache_b = [](Mirror& m, const Single&) { m.w32(kList + 8, node(B)); };
    const auto cache_c = [](Mirror& m, const Single&) { m.w32(kList + 8, node(C)); };
    const auto nothing = [](Mirror&, const Single&) {};
    for (const Copy& c : copies(FIND)) {
        // v0 holds the node being looked at and a2 its key. The value 0x4321 separates the last
        // entries: +0x3C must turn it into 0, +0x4C must return it unchanged.
        const std::vector<EntryCase> find = {
            {"from the head", 0x1C, {A, B, C}, {{PSP_V0, A}, {PSP_A1, 0x1000 + B}}, cache_b, B},
            {"from an empty head", 0x1C, {}, {{PSP_V0, 0}, {PSP_A1, 0x1000 + B}}, nothing, 0},
            {"walk", 0x28, {A, B, C}, {{PSP_V0, A}, {PSP_A2, 0x1000 + A}, {PSP_A1, 0x1000 + C}}, cache_c, C},
            {"v0 = 0", 0x3C, {A}, {{PSP_V0, 0x4321}}, nothing, 0},
            {"cache the node", 0x44, {A, B, C}, {{PSP_V0, B}}, cache_b, B},
            {"return", 0x4C, {A}, {{PSP_V0, 0x4321}}, nothing, 0x4321},
        };
        run_entries(c.start, Single{c.link, LIST_LINKED, c.key, c.bits}, find);
    }
    // Expected where the search stops at C with B as predecessor: B to N, N to C, and the count
    // from 3 to 4.
    const auto n_before_c = [](Mirror& m, const Single& s) {
        m.w32(node(B) + s.link, node(N)); m.w32(node(N) + s.link, node(C)); m.w32(kList + 12, 4);
    };
    const std::vector<EntryCase> insert = {
        {"return", 0x20, {A, B, C}, {{PSP_A1, C}, {PSP_A2, N}}, nothing, -1},
        {"search from a3", 0x28, {A, B, C}, {{PSP_A1, C}, {PSP_A2, N}, {PSP_A3, A}}, n_before_c, -1},
        {"search, empty", 0x28, {}, {{PSP_A1, C}, {PSP_A2, N}, {PSP_A3, 0}}, nothing, -1},
        {"walk", 0x34, {A, B, C}, {{PSP_A1, C}, {PSP_A2, N}, {PSP_A3, A}, {PSP_T0, B}}, n_before_c, -1},
        {"link the predecessor", 0x54, {A, B, C}, {{PSP_A2, N}, {PSP_A3, B}}, [](Mirror& m, const Single& s) {
             // N's own link is stored before this entry, so here it keeps its marker bytes and
             // only B's link and the count change.
             m.w32(node(B) + s.link, node(N)); m.w32(kList + 12, 4); }, -1},
    };
    for (const Copy& c : copies(INSERT)) run_entries(c.start, Single{c.link, LIST_LINKED}, insert);
}

TEST_F(Lists, DoublyLinkedEntries) {
    struct DoubleEntry {
        const char* what;
        uint32_t address;
        std::vector<std::pair<int, uint32_t>> regs;
        std::function<void(Mirror&)> expect;
    };
    const DoubleEntry cases[] = {
        {"push front, old head points back", only(PUSH_FRONT) + 0x14, {{PSP_A1, N}, {PSP_A2, A}}, [](Mirror& m) {
             m.w32(node(A) + 0, node(N)); m.w32(node(N) + 0, 0); m.w32(node(N) + 4, node(A));
             m.w32(kList + 0, node(N)); m.w32(kList + 8, 4); }},
        {"push front, node links", only(PUSH_FRONT) + 0x18, {{PSP_A1, N}}, [](Mirror& m) {
             // A's previous link stays 0, since the store that points it back to N lies before
             // this entry.
             m.w32(node(N) + 0, 0); m.w32(node(N) + 4, node(A)); m.w32(kList + 0, node(N));
             m.w32(kList + 8, 4); }},
        {"push back, old tail points on", only(PUSH_BACK) + 0x14, {{PSP_A1, N}, {PSP_A2, C}}, [](Mirror& m) {
             m.w32(node(C) + 4, node(N)); m.w32(node(N) + 0, node(C)); m.w32(node(N) + 4, 0);
             m.w32(kList + 4, node(N)); m.w32(kList + 8, 4); }},
        {"push back, node links", only(PUSH_BACK) + 0x1C, {{PSP_A1, N}, {PSP_A2, C}}, [](Mirror& m) {
             m.w32(node(N) + 0, node(C)); m.w32(node(N) + 4, 0); m.w32(kList + 4, node(N));
             m.w32(kList + 8, 4); }},
        {"unlink, head = a2", only(UNLINK) + 0x1C, {{PSP_A1, A}, {PSP_A2, B}}, [](Mirror& m) {
             m.w32(kList + 0, node(B)); m.w32(node(B) + 0, 0); m.w32(kList + 8, 2); }},
        {"unlink, next points back", only(UNLINK) + 0x28, {{PSP_A2, C}, {PSP_A3, A}}, [](Mirror& m) {
             // Only C's back link and the count change; A's next still names B, as that store
             // comes earlier.
             m.w32(node(C) + 0, node(A)); m.w32(kList + 8, 2); }},
        {"unlink, tail = a3", only(UNLINK) + 0x44, {{PSP_A1, 0x20}, {PSP_A3, B}}, [](Mirror& m) {
             // a1 holds the count at this point: 0x20 becomes 0x1F, whatever the header's own 3
             // says.
             m.w32(kList + 4, node(B)); m.w32(kList + 8, 0x1F); }},
    };
    for (const DoubleEntry& c : cases) {
        build_double({A, B, C});
        Mirror m;
        m.take();
        c.expect(m);
        psp_cpu.gpr[PSP_A0] = kList;
        for (const auto& [r, v] : c.regs) psp_cpu.gpr[r] = value_of(v);
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(c.address);
        m.expect_same(c.what);
    }
}

// ---- refusals ----

TEST_F(Lists, NodeZeroAndBrokenHeadersAreRefused) {
    kit::fill(0, 0x100, 0x5A); // the module's first words, which a null link would hit
    const std::vector<uint8_t> low = kit::bytes(0, 0x100);
    // The refusal counter runs on through the whole test, so each call has to raise it by exactly
    // one.
    uint32_t refused = 0;
    const auto expect_refused = [&](uint32_t fn, std::initializer_list<uint32_t> args, const Mirror& m) {
        run(fn, args);
        m.expect_same("refused");
        EXPECT_EQ(inline_copy_refusals(INLINE_REFUSE_NULL_NODE), ++refused) << std::hex << fn;
    };
    for (const Copy& c : copies(APPEND)) {
        const Single s{c.link, c.header};
        s.build({A});
        Mirror m;
        m.take();
        expect_refused(c.start, {kList, 0}, m);
    }
    for (const Copy& c : copies(REMOVE)) {
        const Single s{c.link, c.header};
        // The list is empty because its head is 0 as well, so node 0 compares equal to the head.
        // Taking it for a match would lower the count below 0.
        s.build({});
        Mirror m;
        m.take();
        // The cache is cleared even when the node is refused.
        if (c.header == LIST_LINKED) m.w32(kList + 8, 0);
        expect_refused(c.start, {kList, 0}, m); // the count stays 0
    }
    for (const Copy& c : copies(INSERT)) {
        const Single s{c.link, LIST_LINKED};
        s.build({A});
        Mirror m;
        m.take();
        // The reference A is in the list, so the refusal can only come from the new node being 0.
        expect_refused(c.start, {kList, node(A), 0}, m);
    }
    for (const uint32_t fn : {only(PUSH_FRONT), only(PUSH_BACK), only(UNLINK)}) {
        build_double({A});
        Mirror m;
        m.take();
        expect_refused(fn, {kList, 0}, m);
    }
    // A head without a tail: the append links nothing through address 0.
    uint32_t broken = 0;
    for (const Copy& c : copies(APPEND)) {
        const Single s{c.link, c.header};
        s.build({A});
        // The head still names A, so the append does not take the empty-list path and meets a tail
        // of 0.
        psp_write32(kList + 4, 0);
        run(c.start, {kList, node(N)});
        // Only the store through the missing tail is dropped: the append goes on and N becomes the
        // tail. This refusal has a counter of its own.
        EXPECT_EQ(psp_read32(kList + 4), node(N)) << std::hex << c.start;
        EXPECT_EQ(inline_copy_refusals(INLINE_REFUSE_NULL_LINK), ++broken) << std::hex << c.start;
    }
    // Checked once at the end, so it covers the node 0 calls and the broken headers together.
    EXPECT_EQ(kit::bytes(0, 0x100), low);
}

} // namespace
