// Element constructors and the MapEventObject destructor that the array
// routines call (byte images over marker bytes, calls against recording
// fakes), the record lookups by 16-bit id and the index lookup by key over
// planted tables, and the entries that resume or end these functions.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"
#include "guest/partymap/objects/exports.h"
#include "guest/system/exports.h"

#include <vector>

namespace {

constexpr uint32_t kRec = 0x08300000;
constexpr uint32_t kTable = 0x08400000;
using inline_kit::kMemsetNid;
constexpr uint8_t kMarker = 0xA5;

class DisplayTables : public ::testing::Test {
protected:
    kit::Fake* memset_ = nullptr;
    kit::Fake* event_ctor_ = nullptr;
    kit::Fake* event_dtor_ = nullptr;
    kit::Fake* heap_delete_ = nullptr;

    void SetUp() override {
        inline_kit::setup();
        memset_ = &inline_kit::fake_memset();
        // The MapEventObject constructor answers with something else than
        // the element, so the wrapper's own result shows.
        event_ctor_ = &kit::fake(partymap_objects::EVENT_CONSTRUCT, 0x1234);
        event_dtor_ = &kit::fake(partymap_objects::EVENT_DELETE);
        heap_delete_ = &kit::fake(sys::HEAP_DELETE);
    }
};

// n marker bytes with [from, to) set to zero.
std::vector<uint8_t> zeroed(size_t n, std::initializer_list<std::pair<size_t, size_t>> ranges) {
    std::vector<uint8_t> v(n, kMarker);
    for (auto [from, to] : ranges)
        for (size_t i = from; i < to; ++i) v[i] = 0;
    return v;
}

struct CtorCase {
    const char* what;
    uint32_t fn;
    std::vector<uint8_t> want; // the record and 16 bytes past it
    bool registers_kept;       // changes no register but v0
};

TEST_F(DisplayTables, ConstructorImages) {
    const CtorCase cases[] = {
        {"ProgressRecord", 0xE2540, zeroed(76 + 16, {{0, 76}}), false},
        {"twelve-byte", 0xE25DC, zeroed(12 + 16, {{0, 12}}), true},
        {"512-byte", 0xE2CB0, zeroed(512 + 16, {{412, 428}}), true},
        {"sixteen-byte", 0xE433C, zeroed(16 + 16, {{0, 14}}), true},
        {"MapEventObject", 0xE3FF0, zeroed(96 + 16, {}), false},
    };
    for (const CtorCase& c : cases) {
        kit::fill(kRec, c.want.size(), kMarker);
        kit::set_args({kRec, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        const PspCpu before = psp_cpu;
        const kit::Preserved saved = kit::preserved();
        EXPECT_EQ(kit::call(c.fn), kRec) << c.what;
        EXPECT_TRUE(kit::preserved() == saved) << c.what;
        EXPECT_EQ(kit::bytes(kRec, c.want.size()), c.want) << c.what;
        if (c.registers_kept) {
            for (int r = 0; r < 32; ++r) {
                if (r != PSP_V0) {
                    EXPECT_EQ(psp_cpu.gpr[r], before.gpr[r]) << c.what << " r" << r;
                }
            }
        }
    }
    ASSERT_EQ(event_ctor_->calls.size(), 1u);
    EXPECT_EQ(event_ctor_->calls[0].args[0], kRec);
    EXPECT_EQ(event_ctor_->calls[0].ra, 0xE4004u);
}

TEST_F(DisplayTables, ProgressRecordClearsItsRangesInOrder) {
    kit::call(0xE2540, {kRec});
    struct Clear {
        uint32_t at, length, ra;
    };
    const Clear want[] = {{kRec, 22, 0xE2560}, {kRec + 24, 34, 0xE2570}, {kRec + 58, 12, 0xE2580},
                          {kRec + 70, 6, 0xE2590}};
    ASSERT_EQ(memset_->calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(memset_->calls[i].args[0], want[i].at) << i;
        EXPECT_EQ(memset_->calls[i].args[1], 0u) << i;
        EXPECT_EQ(memset_->calls[i].args[2], want[i].length) << i;
        EXPECT_EQ(memset_->calls[i].ra, want[i].ra) << i;
        EXPECT_EQ(memset_->calls[i].sp, kit::kStackTop - 16) << i;
    }
}

// ---- MapEventObject element destructor ----------------------------------------------------

struct DtorCase {
    uint32_t element, flags;
    std::vector<uint32_t> calls;
};

TEST_F(DisplayTables, MapEventObjectDestructor) {
    const DtorCase cases[] = {
        {0, 3, {}},
        {kRec, 2, {0xA26E0}},
        {kRec, 0, {0xA26E0}},
        {kRec, 3, {0xA26E0, 0x534}},
        {kRec, 1, {0xA26E0, 0x534}},
    };
    for (const DtorCase& c : cases) {
        kit::call_log().clear();
        event_dtor_->calls.clear();
        heap_delete_->calls.clear();
        psp_cpu.gpr[PSP_S0] = 0x5050;
        psp_cpu.gpr[PSP_S1] = 0x5151;
        const kit::Preserved saved = kit::preserved();
        kit::call(0xE4018, {c.element, c.flags});
        EXPECT_TRUE(kit::preserved() == saved) << "flags " << c.flags;
        EXPECT_EQ(kit::call_log(), c.calls) << c.element << " flags " << c.flags;
        if (!event_dtor_->calls.empty()) {
            EXPECT_EQ(event_dtor_->calls[0].args[0], kRec);
            EXPECT_EQ(event_dtor_->calls[0].args[1], 2u) << "the element is destroyed, not freed";
            EXPECT_EQ(event_dtor_->calls[0].ra, 0xE4040u);
        }
        if (!heap_delete_->calls.empty()) {
            EXPECT_EQ(heap_delete_->calls[0].args[0], 0x105BC0u);
            EXPECT_EQ(heap_delete_->calls[0].args[1], kRec);
            EXPECT_EQ(heap_delete_->calls[0].ra, 0xE4058u);
        }
    }
}

// ---- record lookup by 16-bit id -----------------------------------------------------------

// Records of `stride` bytes with the given ids; the other bytes are markers.
void plant_ids(uint32_t stride, const std::vector<uint16_t>& ids) {
    kit::fill(kTable, stride * ids.size() + stride, kMarker);
    for (size_t i = 0; i < ids.size(); ++i) kit::plant16(kTable + stride * (uint32_t)i, {ids[i]});
}

struct IdCase {
    const char* what;
    std::vector<uint16_t> ids;
    uint32_t id;
    int found; // record index, -1 = none
};

std::vector<uint16_t> counting(uint16_t n, uint16_t last) {
    std::vector<uint16_t> v;
    for (uint16_t i = 1; i < n; ++i) v.push_back(i);
    v.push_back(last);
    return v;
}

TEST_F(DisplayTables, RecordLookupById) {
    const IdCase cases[] = {
        {"first record ends the table", {0, 7}, 7, -1},
        {"found", {3, 9, 7, 0}, 7, 2},
        {"first of two equal ids", {7, 7, 0}, 7, 0},
        {"missing before the end", {3, 9, 0, 7}, 7, -1},
        {"id 0 is never found", {5, 0, 0}, 0, -1},
        {"only the low 16 bits count", {1, 0x2345, 0}, 0x12345, 1},
        {"match in the 1000th record", counting(1000, 5000), 5000, 999},
        {"no end record: stops after 1000", counting(1001, 5000), 5000, -1},
    };
    struct Copy {
        uint32_t fn, stride;
    };
    for (const Copy& copy : {Copy{0xE2C10, 8}, Copy{0xE2C54, 20}}) {
        for (const IdCase& c : cases) {
            plant_ids(copy.stride, c.ids);
            const uint32_t want = c.found < 0 ? 0 : kTable + copy.stride * (uint32_t)c.found;
            EXPECT_EQ(kit::call(copy.fn, {kTable, c.id}), want) << c.what << ", stride " << copy.stride;
        }
    }
}

// ---- index lookup by key --------------------------------------------------------------

struct IndexCase {
    const char* what;
    uint32_t size;
    std::vector<std::pair<uint32_t, uint32_t>> keys; // entry, key
    uint32_t key;
    uint32_t want;
};

TEST_F(DisplayTables, IndexLookupByKey) {
    constexpr uint32_t kKey = 0xBEEF;
    const IndexCase cases[] = {
        {"first entry", 108, {{0, kKey}}, kKey, 0},
        {"entries 2 and 5: the first", 108, {{2, kKey}, {5, kKey}}, kKey, 2},
        {"only the ninth: never compared", 108, {{8, kKey}}, kKey, 8},
        {"no entry", 108, {}, kKey, 8},
        {"two entries, the second", 24, {{1, kKey}}, kKey, 1},
        {"size not a multiple of 12", 108 + 11, {{7, kKey}}, kKey, 7},
        {"one entry", 12, {}, kKey, 0},
        {"below one entry", 11, {{0, kKey}}, kKey, 0xFFFFFFFFu},
        {"size 0", 0, {{0, kKey}}, kKey, 0xFFFFFFFFu},
    };
    for (const IndexCase& c : cases) {
        kit::fill(kTable, 12 * 12, kMarker);
        for (auto [entry, key] : c.keys) kit::plant32(kTable + 12 * entry, {key});
        EXPECT_EQ(kit::call(0xE2CC8, {kTable, c.key, c.size}), c.want) << c.what;
    }
}

// ---- entries ------------------------------------------------------------------------------

// The return points of the two frame functions, entered with their frame
// (s0 at sp+0, then s1, then ra) and their saved registers as the function
// has them at that point.
struct ResumeCase {
    uint32_t entry;
    uint32_t saved; // registers saved below ra
    uint32_t s0, s1;
    std::vector<uint32_t> calls;
    bool returns_s0;
};

TEST_F(DisplayTables, ResumedEntries) {
    const ResumeCase cases[] = {
        {0xE2560, 1, kRec, 0, {kMemsetNid, kMemsetNid, kMemsetNid}, true},
        {0xE2590, 1, kRec, 0, {}, true},
        {0xE4004, 1, kRec, 0, {}, true},
        {0xE4040, 2, 3, kRec, {0x534}, false},
        {0xE4040, 2, 2, kRec, {}, false},
        {0xE4058, 2, 3, kRec, {}, false},
    };
    for (const ResumeCase& c : cases) {
        constexpr uint32_t kFrame = kit::kStackTop - 16;
        kit::plant32(kFrame, {0x5050, 0x5151, 0x5252});
        kit::fill(kRec, 76, kMarker);
        kit::call_log().clear();
        psp_cpu.gpr[PSP_SP] = kFrame;
        psp_cpu.gpr[PSP_S0] = c.s0;
        psp_cpu.gpr[PSP_S1] = c.s1;
        psp_cpu.gpr[PSP_V0] = 0x77;
        kit::call(c.entry);
        EXPECT_EQ(kit::call_log(), c.calls) << std::hex << c.entry;
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop) << std::hex << c.entry;
        EXPECT_EQ(kit::reg(PSP_S0), 0x5050u) << std::hex << c.entry;
        EXPECT_EQ(kit::reg(PSP_RA), c.saved == 1 ? 0x5151u : 0x5252u) << std::hex << c.entry;
        if (c.saved == 2) {
            EXPECT_EQ(kit::reg(PSP_S1), 0x5151u) << std::hex << c.entry;
        }
        if (c.returns_s0) {
            EXPECT_EQ(kit::reg(PSP_V0), kRec) << std::hex << c.entry;
        }
    }
    // From 0xE2560 on, only the last three ranges are cleared.
    EXPECT_EQ(memset_->calls.size(), 3u);
}

// The lookups' ends, host functions of their own: v0 from the registers the
// loops leave.
TEST_F(DisplayTables, LookupEnds) {
    struct End {
        uint32_t entry, want;
    };
    const End ends[] = {{0xE2C44, 0}, {0xE2C4C, 0x1000 + 0x28}, {0xE2C88, 0}, {0xE2C90, 0x1000 + 0x28},
                        {0xE2D04, 0x77}, {0xE2D0C, 0x28}};
    for (const End& e : ends) {
        psp_cpu.gpr[PSP_V0] = 0x77;
        EXPECT_EQ(kit::call(e.entry, {0x1000, 0, 0x28}), e.want) << std::hex << e.entry;
    }
    // The loop heads continue a search in progress: the 8-byte copy at its
    // third record (a3 = 2 looked at, a2 = 16), the index lookup at entry 1.
    plant_ids(8, {1, 2, 7, 0});
    psp_cpu.gpr[PSP_T0] = 7;
    EXPECT_EQ(kit::call(0xE2C20, {kTable, kTable + 16, 16, 2}), kTable + 16);
    kit::fill(kTable, 12 * 4, kMarker);
    kit::plant32(kTable + 12 * 2, {0xBEEF});
    psp_cpu.gpr[PSP_V0] = 3;
    EXPECT_EQ(kit::call(0xE2CE8, {kTable + 12, 0xBEEF, 1}), 2u);
}

} // namespace
