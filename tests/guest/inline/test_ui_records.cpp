// The records that the UI layer, message windows, list widgets and list
// sources build in arrays (byte images over marker bytes), the 64-bit key
// search and the node-at-index walk over planted lists, the two accessors,
// the MenuScreen base functions against recording fakes, and the entries
// that resume a function after its call.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kRec = 0x08300000;
constexpr uint32_t kBlock = 0x08400000;
using inline_kit::kMemsetNid;
constexpr uint8_t kMarker = 0xA5;

struct Put {
    uint32_t off;
    uint32_t width; // 1, 2 or 4
    uint32_t value;
};

// n marker bytes with the puts laid over them.
std::vector<uint8_t> image(size_t n, const std::vector<Put>& puts) {
    std::vector<uint8_t> v(n, kMarker);
    for (const Put& p : puts)
        for (uint32_t i = 0; i < p.width; ++i) v[p.off + i] = (uint8_t)(p.value >> (8 * i));
    return v;
}

std::vector<Put> words(uint32_t from, uint32_t to, uint32_t value = 0) {
    std::vector<Put> v;
    for (uint32_t o = from; o <= to; o += 4) v.push_back({o, 4, value});
    return v;
}

std::vector<Put> operator+(std::vector<Put> a, const std::vector<Put>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The message window's 40-byte record at base: +16 = 1.0, +34..+35 untouched.
std::vector<Put> forty(uint32_t base) {
    std::vector<Put> v = words(base, base + 12) + std::vector<Put>{{base + 16, 4, 0x3F800000u}};
    for (uint32_t o = 20; o <= 32; o += 2) v.push_back({base + o, 2, 0});
    v.push_back({base + 36, 4, 0});
    return v;
}

class UiRecords : public ::testing::Test {
protected:
    kit::Fake* memset_ = nullptr;
    kit::Fake* new_ = nullptr;
    kit::Fake* heap_delete_ = nullptr;
    kit::Fake* construct_ = nullptr;

    void SetUp() override {
        inline_kit::setup();
        memset_ = &inline_kit::fake_memset();
        new_ = &kit::fake(shell::OPERATOR_NEW, kBlock);
        heap_delete_ = &kit::fake(sys::HEAP_DELETE);
        construct_ = &kit::fake_array_construct();
    }
};

struct CtorCase {
    const char* what;
    uint32_t fn;
    uint32_t size;
    std::vector<Put> puts;
    std::optional<float> f12; // what the constructor leaves in f12
};

const std::vector<CtorCase>& ctor_cases() {
    static const std::vector<CtorCase> cases = {
        {"12-byte", 0xE0988, 12, {{0, 4, 0}, {4, 4, 0}, {8, 2, 0}}, {}},
        {"32-byte buffer", 0xE1138, 32,
         {{8, 4, 0}, {12, 4, kBlock}, {16, 4, 0}, {20, 4, 1024}, {24, 4, 0}, {28, 1, 0}}, {}},
        {"32-byte floats and colour", 0xE14A8, 32, words(0, 24) + std::vector<Put>{{28, 4, 0xFF000000u}}, 0.0f},
        {"4-byte", 0xE16E8, 4, {{0, 2, 0}, {2, 2, 0}}, {}},
        {"40-byte", 0xE1754, 40, forty(0), 1.0f},
        {"92-byte", 0xE17A8, 92,
         std::vector<Put>{{0, 4, 0}} + forty(4) + forty(44) + std::vector<Put>{{84, 2, 0}, {86, 2, 0}, {88, 2, 0}},
         1.0f},
        {"48-byte", 0xE1990, 48, words(0, 16) + std::vector<Put>{{44, 1, 6}, {45, 1, 5}, {46, 1, 0}}, {}},
        {"12-byte row", 0xE19C0, 12, words(0, 8), {}},
        {"16-byte", 0xE1A58, 16, {{0, 4, 0}, {4, 2, 0}, {6, 2, 0}, {8, 4, 0}, {12, 4, 0}}, {}},
    };
    return cases;
}

TEST_F(UiRecords, ConstructorImages) {
    kit::fill(kBlock, 1024 + 16, kMarker);
    for (const CtorCase& c : ctor_cases()) {
        // Bytes past the record show any store outside it.
        kit::fill(kRec, c.size + 16, kMarker);
        psp_cpu.fpr[12] = 7.0f;
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(c.fn, {kRec}), kRec) << c.what;
        EXPECT_TRUE(kit::preserved() == before) << c.what;
        EXPECT_EQ(kit::bytes(kRec, c.size + 16), image(c.size + 16, c.puts)) << c.what;
        if (c.f12) {
            EXPECT_EQ(psp_cpu.fpr[12], *c.f12) << c.what;
        }
    }
    // The buffer record's block: 1024 zeros and nothing past them.
    std::vector<uint8_t> block(1024, 0);
    block.insert(block.end(), 16, kMarker);
    EXPECT_EQ(kit::bytes(kBlock, 1024 + 16), block);
}

TEST_F(UiRecords, ConstructorCalls) {
    kit::call(0xE1138, {kRec});
    ASSERT_EQ(new_->calls.size(), 1u);
    EXPECT_EQ(new_->calls[0].args[0], 1024u);
    EXPECT_EQ(new_->calls[0].ra, 0xE1168u);
    ASSERT_EQ(memset_->calls.size(), 1u);
    EXPECT_EQ(memset_->calls[0].args[0], kBlock);
    EXPECT_EQ(memset_->calls[0].args[1], 0u);
    EXPECT_EQ(memset_->calls[0].args[2], 1024u);
    EXPECT_EQ(memset_->calls[0].ra, 0xE117Cu);

    kit::call(0xE19C0, {kRec});
    ASSERT_EQ(memset_->calls.size(), 2u);
    EXPECT_EQ(memset_->calls[1].args[0], kRec);
    EXPECT_EQ(memset_->calls[1].args[2], 4u);
    EXPECT_EQ(memset_->calls[1].ra, 0xE19E4u);

    // The 92-byte record builds its two 40-byte records in place.
    kit::call(0xE17A8, {kRec});
    ASSERT_EQ(construct_->calls.size(), 1u);
    const kit::FakeCall& a = construct_->calls[0];
    EXPECT_EQ(a.args[0], kRec + 4);
    EXPECT_EQ(a.args[1], 2u);
    EXPECT_EQ(a.args[2], 40u);
    EXPECT_EQ(a.args[3], 0xE1754u);
    EXPECT_EQ(a.ra, 0xE17D4u);
    // Both 16-byte frames sit right below the caller's stack.
    EXPECT_EQ(a.sp, kit::kStackTop - 16);
}

TEST_F(UiRecords, BufferRecordWithoutBlockClearsNothing) {
    new_->result = 0;
    kit::fill(0, 1024, kMarker); // what a clear at address 0 would hit
    for (int i = 0; i < 2; ++i) {
        kit::fill(kRec, 48, kMarker);
        EXPECT_EQ(kit::call(0xE1138, {kRec}), kRec);
        EXPECT_EQ(kit::bytes(kRec, 48),
                  image(48, {{8, 4, 0}, {12, 4, 0}, {16, 4, 0}, {20, 4, 1024}, {24, 4, 0}, {28, 1, 0}}));
    }
    EXPECT_EQ(kit::bytes(0, 1024), std::vector<uint8_t>(1024, kMarker));
    EXPECT_TRUE(memset_->calls.empty());
    EXPECT_EQ(inline_unallocated_buffers(), 2u);
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
}

// ---- find by 64-bit key --------------------------------------------------------------

constexpr uint32_t kList = 0x08500000;
constexpr uint32_t kNodes = 0x08500100;

struct Key {
    uint32_t lo, hi;
};

// Singly linked nodes of 16 bytes: key low +0, key high +4, link +8.
void plant_keyed(const std::vector<Key>& keys) {
    kit::fill(kNodes, 16 * keys.size() + 16, kMarker);
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t n = kNodes + 16 * (uint32_t)i;
        const uint32_t next = i + 1 < keys.size() ? n + 16 : 0;
        kit::plant32(n, {keys[i].lo, keys[i].hi, next});
    }
    const uint32_t head = keys.empty() ? 0 : kNodes;
    const uint32_t tail = keys.empty() ? 0 : kNodes + 16 * (uint32_t)(keys.size() - 1);
    kit::plant32(kList, {head, tail, (uint32_t)keys.size()});
}

struct FindCase {
    const char* what;
    std::vector<Key> nodes;
    Key key;
    int found; // node index, -1 = none
};

const FindCase kFindCases[] = {
    {"empty list", {}, {1, 2}, -1},
    {"head", {{1, 2}, {3, 4}}, {1, 2}, 0},
    {"last of three", {{1, 2}, {3, 4}, {5, 6}}, {5, 6}, 2},
    {"low word alone is passed over", {{7, 1}, {7, 2}}, {7, 2}, 1},
    {"high word alone is passed over", {{1, 9}, {2, 9}}, {3, 9}, -1},
    {"equal keys: the one nearer the head", {{0, 0}, {8, 8}, {8, 8}}, {8, 8}, 1},
    {"key 0 on nodes of key 0", {{0, 0}}, {0, 0}, 0},
};

TEST_F(UiRecords, FindBy64BitKey) {
    for (const FindCase& c : kFindCases) {
        plant_keyed(c.nodes);
        const std::vector<uint8_t> before = kit::bytes(kList, 0x100 + 16 * c.nodes.size() + 16);
        const uint32_t want = c.found < 0 ? 0 : kNodes + 16 * (uint32_t)c.found;
        const kit::Preserved saved = kit::preserved();
        EXPECT_EQ(kit::call(0xE1354, {kList, 0xDEAD, c.key.lo, c.key.hi}), want) << c.what;
        EXPECT_TRUE(kit::preserved() == saved) << c.what;
        EXPECT_EQ(kit::bytes(kList, before.size()), before) << c.what << ": the search wrote";
    }
}

// ---- node at index -------------------------------------------------------------------

// Doubly linked nodes of 16 bytes: previous +0, next +4.
void plant_doubly(uint32_t n) {
    kit::fill(kNodes, 16 * n + 16, kMarker);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t node = kNodes + 16 * i;
        kit::plant32(node, {i ? node - 16 : 0, i + 1 < n ? node + 16 : 0});
    }
    kit::plant32(kList, {n ? kNodes : 0, n ? kNodes + 16 * (n - 1) : 0, n});
}

struct IndexCase {
    uint32_t nodes, index;
    uint32_t want; // guest address of the node, 0 = none
    uint32_t refused;
};

const IndexCase kIndexCases[] = {
    {3, 0, kNodes, 0},
    {3, 1, kNodes + 16, 0},
    {3, 2, kNodes + 32, 0},
    {3, 3, 0, 0},          // the walk ends on the last node's link of 0
    {0, 0, 0, 0},          // the head of an empty list
    {3, 5, 0, 1},          // past the end: refused at the link of 0
    {0, 1, 0, 1},
    {2, 0xFFFFFFFFu, 0, 1} // would otherwise walk module data for 2^32 steps
};

TEST_F(UiRecords, NodeAtIndex) {
    uint32_t refused = 0;
    for (const IndexCase& c : kIndexCases) {
        plant_doubly(c.nodes);
        EXPECT_EQ(kit::call(0xE2194, {kList, c.index}), c.want) << c.nodes << " nodes, index " << c.index;
        refused += c.refused;
        EXPECT_EQ(inline_short_index_walks(), refused) << c.nodes << " nodes, index " << c.index;
    }
}

// ---- accessors ----------------------------------------------------------------------------

TEST_F(UiRecords, WordArrayElement) {
    constexpr uint32_t kObj = 0x08600000;
    kit::plant32(kObj + 0xE4, {0x11, 0x22, 0x33});
    EXPECT_EQ(kit::call(0xDFCE4, {kObj, 2}), 0x33u);
    EXPECT_EQ(kit::reg(PSP_A1), 8u);
    EXPECT_EQ(kit::reg(PSP_A0), kObj + 8);
    EXPECT_EQ(kit::call(0xDFCE4, {kObj, 0}), 0x11u);
}

TEST_F(UiRecords, BundleOfLayerZero) {
    constexpr uint32_t kOwner = 0x08600000, kMenu = 0x08700000, kManager = 0x08710000;
    constexpr uint32_t kLayer = 0x08720000, kLoaded = 0x08730000;
    kit::plant32(kOwner + 0x15470, {kMenu});
    kit::plant32(kMenu + 0x54, {kManager});
    kit::plant32(kManager + 4, {kLayer, 0x0BADBAD0});
    for (uint32_t loaded : {kLoaded, 0u}) {
        kit::plant32(kLayer + 0xC64, {loaded});
        const uint32_t want = loaded ? loaded : kLayer + 4;
        EXPECT_EQ(kit::call(0xDFCF4, {kOwner}), want) << std::hex << loaded;
        EXPECT_EQ(kit::reg(PSP_A0), loaded);
        EXPECT_EQ(kit::reg(PSP_A1), kLayer);
    }
}

// ---- MenuScreen base -------------------------------------------------------------------------

struct DtorCase {
    uint32_t object, flags;
    bool stores_class, frees;
};

const DtorCase kDtorCases[] = {
    {0, 3, false, false},
    {kRec, 0, true, false},
    {kRec, 2, true, false},
    {kRec, 3, true, true},
    {kRec, 1, true, true},
};

TEST_F(UiRecords, MenuScreenDestructor) {
    uint32_t class_at_free = 0;
    heap_delete_->action = [&] { class_at_free = psp_read32(kRec + 32); };
    for (const DtorCase& c : kDtorCases) {
        kit::fill(0, 64, kMarker);
        kit::fill(kRec, 64, kMarker);
        heap_delete_->calls.clear();
        class_at_free = 0;
        const kit::Preserved before = kit::preserved();
        kit::call(0xE2058, {c.object, c.flags});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(kit::bytes(0, 64), image(64, {})) << "object 0 is left alone";
        EXPECT_EQ(kit::bytes(kRec, 64), image(64, c.stores_class ? std::vector<Put>{{32, 4, 0xF78B0}}
                                                                   : std::vector<Put>{}))
            << c.object << " flags " << c.flags;
        ASSERT_EQ(heap_delete_->calls.size(), c.frees ? 1u : 0u) << "flags " << c.flags;
        if (c.frees) {
            EXPECT_EQ(heap_delete_->calls[0].args[0], 0x105BC0u);
            EXPECT_EQ(heap_delete_->calls[0].args[1], kRec);
            EXPECT_EQ(heap_delete_->calls[0].ra, 0xE2088u);
            EXPECT_EQ(class_at_free, 0xF78B0u) << "the base class's table is in place before the free";
        }
    }
}

TEST_F(UiRecords, MenuScreenInitAndEmptyFunction) {
    kit::fill(kRec, 40, kMarker);
    kit::call(0xE2094, {kRec, 0x12345, 0xCAFEF00D, 0x08123450});
    EXPECT_EQ(kit::bytes(kRec, 40), image(40, {{0, 2, 0x2345}, {4, 4, 0xCAFEF00D}, {24, 4, 0x08123450}}));

    kit::set_args({1, 2, 3, 4, 5, 6, 7, 8});
    psp_cpu.gpr[PSP_V0] = 0x99;
    const PspCpu before = psp_cpu;
    kit::call(0xE20A8);
    EXPECT_EQ(std::memcmp(psp_cpu.gpr, before.gpr, sizeof before.gpr), 0);
}

// ---- entries that resume a function after its call ------------------------------------------

// Each is entered with the state the function has at that point: its frame
// (s0 at sp+0, ra at sp+4, or ra at sp+0) and s0 = the record.
struct ResumeCase {
    uint32_t entry;
    uint32_t saved; // registers saved below ra
    uint32_t v0;    // v0 on entry
    std::vector<Put> puts;
    bool returns_record;
};

TEST_F(UiRecords, ResumedEntries) {
    const ResumeCase cases[] = {
        {0xE1168, 1, kBlock, {{12, 4, kBlock}}, true},
        {0xE117C, 1, 0, {}, true},
        {0xE17D4, 1, 0, {{84, 2, 0}, {86, 2, 0}, {88, 2, 0}}, true},
        {0xE19E4, 1, 0, {}, true},
        {0xE2088, 0, 0x77, {}, false},
    };
    kit::fill(kBlock, 1024, kMarker);
    for (const ResumeCase& c : cases) {
        kit::fill(kRec, 96, kMarker);
        kit::plant32(kRec + 20, {1024});
        constexpr uint32_t kFrame = kit::kStackTop - 16;
        kit::plant32(kFrame, {0x5050, 0x6060});
        psp_cpu.gpr[PSP_SP] = kFrame;
        psp_cpu.gpr[PSP_S0] = kRec;
        psp_cpu.gpr[PSP_V0] = c.v0;
        kit::call(c.entry);
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop) << std::hex << c.entry;
        EXPECT_EQ(kit::reg(PSP_RA), c.saved ? 0x6060u : 0x5050u) << std::hex << c.entry;
        if (c.saved) {
            EXPECT_EQ(kit::reg(PSP_S0), 0x5050u) << std::hex << c.entry;
        }
        EXPECT_EQ(kit::reg(PSP_V0), c.returns_record ? kRec : c.v0) << std::hex << c.entry;
        std::vector<Put> puts = c.puts;
        puts.push_back({20, 4, 1024});
        EXPECT_EQ(kit::bytes(kRec, 96), image(96, puts)) << std::hex << c.entry;
    }
    // The clear after the allocation ran on the block handed over in v0.
    EXPECT_EQ(kit::bytes(kBlock, 1024), std::vector<uint8_t>(1024, 0));
}

// The loop heads and return stubs continue from the registers the function
// has at that point.
TEST_F(UiRecords, LoopAndReturnEntries) {
    for (uint32_t stub : {0xE1390u, 0xE21A8u, 0xDFD1Cu}) {
        psp_cpu.gpr[PSP_V0] = 0x77;
        EXPECT_EQ(kit::call(stub), 0x77u) << std::hex << stub;
    }
    psp_cpu.gpr[PSP_V0] = 0x77;
    EXPECT_EQ(kit::call(0xE1388), 0u);

    // Find by key at step 4 (a1 = the node's high word) and at step 5.
    plant_keyed({{1, 2}, {3, 4}, {5, 6}});
    psp_cpu.gpr[PSP_T0] = 3;
    psp_cpu.gpr[PSP_T1] = 4;
    psp_cpu.gpr[PSP_V0] = kNodes + 16;
    EXPECT_EQ(kit::call(0xE1368, {0, 4}), kNodes + 16);
    psp_cpu.gpr[PSP_T0] = 5;
    psp_cpu.gpr[PSP_T1] = 6;
    psp_cpu.gpr[PSP_V0] = kNodes;
    EXPECT_EQ(kit::call(0xE137C), kNodes + 32);

    // Node at index with two steps left from the head.
    plant_doubly(3);
    psp_cpu.gpr[PSP_V0] = kNodes;
    EXPECT_EQ(kit::call(0xE219C, {kList, 2}), kNodes + 32);

    // The 40-byte record's second pass alone.
    kit::fill(kRec, 40, kMarker);
    EXPECT_EQ(kit::call(0xE1784, {kRec, kRec + 2, 1}), kRec);
    EXPECT_EQ(kit::bytes(kRec, 40), image(40, {{24, 2, 0}, {28, 2, 0}, {32, 2, 0}}));
}

} // namespace
