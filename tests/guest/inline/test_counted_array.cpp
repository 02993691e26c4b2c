// Counted arrays over every copy's parameters, with the array filled with
// marker bytes first: clear whatever a1 holds, push of words and pairs (the
// element is copied, a full array refuses), remove with the last element
// filling the hole and its edge indices, drop last, the remove's entries,
// and the refusal of a remove from an empty array.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"

#include <cstring>
#include <vector>

namespace {

// Every copy of counted_array.def as one row; the tests pick the rows of an
// operation.
enum Op { CLEAR, PUSH, DROP_LAST, REMOVE };
struct Copy {
    Op op;
    uint32_t start, element, count_at;
    uint32_t e38, e40; // remove's entries
};
const Copy kCopies[] = {
#define INL_ARRAY_CLEAR(start, count_at) {CLEAR, 0x##start, 0, count_at, 0, 0},
#define INL_ARRAY_PUSH(start, element, count_at) {PUSH, 0x##start, element, count_at, 0, 0},
#define INL_ARRAY_DROP_LAST(start, count_at) {DROP_LAST, 0x##start, 8, count_at, 0, 0},
#define INL_ARRAY_REMOVE(start, e38, e40, count_at, drop_last) {REMOVE, 0x##start, 8, count_at, 0x##e38, 0x##e40},
#include "guest/inline/counted_array.def"
};

std::vector<Copy> copies(Op op) {
    std::vector<Copy> out;
    for (const Copy& c : kCopies)
        if (c.op == op) out.push_back(c);
    return out;
}

constexpr uint32_t kArray = 0x08200010; // 16 marker bytes before it, 16 after the count
constexpr uint32_t kSource = 0x08300000;
constexpr uint8_t kMarker = 0xA5;

class CountedArray : public ::testing::Test {
protected:
    void SetUp() override {
        inline_kit::setup();
        inline_kit::mark_saved();
    }
    static uint32_t span(uint32_t count_at) { return count_at + 4 + 32; }
    static std::vector<uint8_t> marked(uint32_t count_at, uint32_t count) {
        kit::fill(kArray - 16, span(count_at), kMarker);
        psp_write32(kArray + count_at, count);
        return image(count_at);
    }
    static std::vector<uint8_t> image(uint32_t count_at) { return kit::bytes(kArray - 16, span(count_at)); }
    static void put(std::vector<uint8_t>& img, uint32_t off, uint32_t v) { std::memcpy(&img[16 + off], &v, 4); }
    static void call_checked(uint32_t address, std::initializer_list<uint32_t> args) {
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        kit::call(address, args);
        EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    }
};

TEST_F(CountedArray, ClearZeroesOnlyTheCount) {
    for (const Copy& c : copies(CLEAR)) {
        std::vector<uint8_t> want = marked(c.count_at, 7);
        put(want, c.count_at, 0);
        call_checked(c.start, {kArray, 0x12345678});
        EXPECT_EQ(image(c.count_at), want) << std::hex << c.start;
    }
}

TEST_F(CountedArray, PushCopiesTheElementBehindTheLast) {
    for (const Copy& p : copies(PUSH)) {
        SCOPED_TRACE(::testing::Message() << std::hex << p.start);
        const uint32_t capacity = p.count_at / p.element;
        std::vector<uint8_t> want = marked(p.count_at, 0);
        // Fill to the last slot; each element is read, not referenced.
        for (uint32_t i = 0; i < capacity; ++i) {
            kit::plant32(kSource, {0x1000 + i, 0x2000 + i});
            call_checked(p.start, {kArray, kSource});
            kit::plant32(kSource, {0xDEAD, 0xDEAD});
            put(want, p.element * i, 0x1000 + i);
            if (p.element == 8) put(want, 8 * i + 4, 0x2000 + i);
            put(want, p.count_at, i + 1);
            EXPECT_EQ(image(p.count_at), want) << "push " << i;
        }
        EXPECT_EQ(kit::reg(p.element == 4 ? PSP_A2 : PSP_A1), capacity); // the new count
        // A full array refuses: neither the count word nor what follows changes.
        const uint32_t refused = inline_copy_refusals(INLINE_REFUSE_ARRAY_FULL);
        call_checked(p.start, {kArray, kSource});
        EXPECT_EQ(image(p.count_at), want);
        EXPECT_EQ(inline_copy_refusals(INLINE_REFUSE_ARRAY_FULL), refused + 1);
    }
}

TEST_F(CountedArray, RemoveFillsTheHoleWithTheLastElement) {
    struct Case {
        const char* what;
        uint32_t index;
        std::vector<uint32_t> after; // the first words of the elements left
    };
    const Case cases[] = {
        {"first", 0, {3, 2}},        {"middle", 1, {1, 3}},          {"last", 2, {1, 2}},
        {"past the count", 5, {1, 2}}, {"negative", 0xFFFFFFFF, {1, 2}},
    };
    for (const Copy& r : copies(REMOVE))
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << r.start << " " << c.what);
            marked(r.count_at, 3);
            for (uint32_t i = 0; i < 3; ++i) kit::plant32(kArray + 8 * i, {1 + i, 0x100 + i});
            std::vector<uint8_t> want = image(r.count_at);
            for (size_t i = 0; i < c.after.size(); ++i) {
                put(want, 8 * (uint32_t)i, c.after[i]);
                put(want, 8 * (uint32_t)i + 4, 0x100 + c.after[i] - 1);
            }
            put(want, r.count_at, 2);
            call_checked(r.start, {kArray, c.index});
            EXPECT_EQ(image(r.count_at), want);
        }
}

TEST_F(CountedArray, DropLastAndTheRemoveEntries) {
    for (const Copy& d : copies(DROP_LAST)) {
        std::vector<uint8_t> want = marked(d.count_at, 5);
        put(want, d.count_at, 4);
        call_checked(d.start, {kArray});
        EXPECT_EQ(image(d.count_at), want) << std::hex << d.start;
    }
    for (const Copy& r : copies(REMOVE)) {
        // +0x38 drops the last element and leaves through the frame.
        std::vector<uint8_t> want = marked(r.count_at, 5);
        put(want, r.count_at, 4);
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
        kit::plant32(kit::kStackTop - 16, {0x6666});
        kit::call(r.e38, {kArray});
        EXPECT_EQ(image(r.count_at), want);
        EXPECT_EQ(kit::reg(PSP_RA), 0x6666u);
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
        // +0x40 only leaves.
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
        kit::plant32(kit::kStackTop - 16, {0x7777});
        kit::call(r.e40, {kArray});
        EXPECT_EQ(image(r.count_at), want);
        EXPECT_EQ(kit::reg(PSP_RA), 0x7777u);
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
    }
}

TEST_F(CountedArray, RemoveFromAnEmptyOrOvercountedArrayIsRefused) {
    uint32_t refused = 0;
    for (const Copy& r : copies(REMOVE))
        for (const uint32_t count : {0u, r.count_at / 8 + 1}) {
            const std::vector<uint8_t> want = marked(r.count_at, count);
            call_checked(r.start, {kArray, 20});
            EXPECT_EQ(image(r.count_at), want) << std::hex << r.start << " count " << count;
            EXPECT_EQ(inline_copy_refusals(INLINE_REFUSE_ARRAY_COUNT), ++refused);
        }
}

} // namespace
