// The pad object over frames of faked controller samples: construction and
// initialisation images, stick folding, edge masks and auto-repeat timing.
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"

#include <set>
#include <vector>

namespace {

// Drives the guest's 224-byte pad object one frame at a time: a fake controller read delivers a
// sample, the guest's read routine turns it into masks, and the tests inspect the object. Buttons
// and stick directions have separate sets of masks for held, pressed, released and repeat, each
// with 18 repeat counters. Stick directions use the d-pad's bit values and can be folded into the
// buttons. Initialisation has to precede the reads, since it clears masks and counters and stores
// the delay, interval and folding choice.
constexpr uint32_t kPad = 0x106EF8;
constexpr uint32_t kCtor = 0x1134, kDtor = 0x1170, kInit = 0x11B8, kRead = 0x137C, kClear = 0x14C4;
constexpr uint32_t kStaticInit = 0x14F0;
constexpr uint32_t kReadNid = 0x1F803938, kModeNid = 0x1F4011E6, kMemsetNid = 0xA089ECA4;

// The defaults are a centred stick and no buttons, so a test names only what it moves.
struct Sample {
    uint32_t buttons = 0;
    uint8_t x = 128, y = 128;
};

class Pad : public ::testing::Test {
protected:
    Sample sample_;
    kit::Fake* mode_ = nullptr;
    kit::Fake* memset_ = nullptr;
    kit::Fake* store_ = nullptr;
    kit::Fake* heap_delete_ = nullptr;
    kit::Fake* register_dtor_ = nullptr;

    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        // The sample is read from the fixture at call time, so a test can change it between frames
        // without installing the fake again.
        kit::fake_nid(kReadNid, 1, [this] {
            const uint32_t a = psp_cpu.gpr[PSP_A0];
            kit::plant32(a, {0x1000, sample_.buttons});
            kit::plant8(a + 8, {sample_.x, sample_.y, 0, 0, 0, 0, 0, 0});
            psp_cpu.gpr[PSP_V0] = 1;
        });
        mode_ = &kit::fake_nid(kModeNid);
        // This fake has to do the real fill: initialisation clears both counter blocks through it,
        // and InitImage compares those bytes.
        memset_ = &kit::fake_nid(kMemsetNid, 0, [] {
            kit::fill(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A2], (uint8_t)psp_cpu.gpr[PSP_A1]);
            psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
        });
        // It performs the store as well as recording it, because the constructor clears the flags
        // word at 120 through this helper.
        store_ = &kit::fake(inlined::STORE_WORD, 0, [] {
            psp_write32(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
            psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
        });
        // a2 chooses the direction: non-zero sets the mask bits, zero clears them, and the other
        // bits stay as they were.
        kit::fake(inlined::SET_FLAGS32, 0, [] {
            const uint32_t w = psp_read32(psp_cpu.gpr[PSP_A0]), m = psp_cpu.gpr[PSP_A1];
            psp_write32(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A2] ? (w | m) : (w & ~m));
        });
        heap_delete_ = &kit::fake(0x534);
        register_dtor_ = &kit::fake(crt::REGISTER_STATIC_DTOR);
    }

    uint32_t word(uint32_t off) { return psp_read32(kPad + off); }
    void init(uint32_t delay = 30, uint32_t interval = 3, uint32_t fold = 1) {
        kit::call(kInit, {kPad, delay, interval, fold});
    }
    void read(const Sample& s) {
        sample_ = s;
        kit::call(kRead, {kPad});
    }
};

// Expected image of the object: the marker everywhere except the listed words.
std::vector<uint8_t> image(uint8_t marker, std::initializer_list<std::pair<uint32_t, uint32_t>> words,
                           std::initializer_list<std::pair<uint32_t, uint8_t>> bytes = {}) {
    // Words not listed keep the marker, so a comparison also catches writes to places the routine
    // should leave alone.
    std::vector<uint8_t> v(224, marker);
    for (auto [off, w] : words)
        for (int i = 0; i < 4; ++i) v[off + i] = (uint8_t)(w >> (8 * i));
    for (auto [off, b] : bytes) v[off] = b;
    return v;
}

TEST_F(Pad, ConstructorImage) {
    kit::fill(kPad, 224, 0xAB);
    EXPECT_EQ(kit::call(kCtor, {kPad}), kPad);
    // Only the flags word, the stick threshold byte and the last word are written; masks and
    // counters stay undefined until initialisation.
    EXPECT_EQ(kit::bytes(kPad, 224), image(0xAB, {{120, 0}, {220, 0xF6B68}}, {{124, 0x40}}));
    ASSERT_EQ(store_->calls.size(), 1u);
    EXPECT_EQ(store_->calls[0].args[0], kPad + 120);
    EXPECT_EQ(store_->calls[0].args[1], 0u);
}

TEST_F(Pad, StaticInitialiserConstructsAndRegistersTheDestructorRecord) {
    // Zeroed memory holds neither value checked below, so finding both proves that the constructor
    // ran on this object.
    kit::fill(kPad, 224, 0);
    const kit::Preserved before = kit::preserved();
    kit::call(kStaticInit);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(word(220), 0xF6B68u);
    EXPECT_EQ(psp_read8(kPad + 124), 0x40u);
    ASSERT_EQ(register_dtor_->calls.size(), 1u);
    EXPECT_EQ(register_dtor_->calls[0].args[0], 0xF33F0u);
    EXPECT_EQ(register_dtor_->calls[0].ra, 0x1510u);
}

TEST_F(Pad, InitImage) {
    kit::fill(kPad, 224, 0xCD);
    psp_cpu.gpr[PSP_S2] = 0x2222;
    const kit::Preserved before = kit::preserved();
    init(30, 3, 1);
    EXPECT_TRUE(kit::preserved() == before);
    // Offsets 16 and 128, the current button and stick masks, keep the marker: initialisation
    // leaves them for the first read to write. The word at 220 also stays as it was.
    std::vector<uint8_t> want = image(0xCD, {{20, 0}, {24, 0}, {28, 0}, {32, 0}, {36, 30}, {40, 3}, {120, 1},
                                             {132, 0}, {136, 0}, {140, 0}, {144, 0}},
                                      {{124, 0x40}});
    // 72 bytes make 18 counter words, one for each of the bits 0 to 17, at 44 for the buttons and
    // at 148 for the stick.
    for (uint32_t i = 0; i < 72; ++i) want[44 + i] = want[148 + i] = 0;
    EXPECT_EQ(kit::bytes(kPad, 224), want);
    ASSERT_EQ(mode_->calls.size(), 1u);
    EXPECT_EQ(mode_->calls[0].args[0], 1u);
    ASSERT_EQ(memset_->calls.size(), 2u);
    EXPECT_EQ(memset_->calls[0].args[0], kPad + 44);
    EXPECT_EQ(memset_->calls[1].args[0], kPad + 148);
    EXPECT_EQ(memset_->calls[1].args[2], 72u);

    // The second call has to replace the flags word, which the first one left at 1.
    init(30, 3, 0); // again, without folding
    EXPECT_EQ(word(120), 0u);
}

// One button (or stick direction) held over a run of frames: the frames in
// which it is in the repeat mask.
struct RepeatCase {
    const char* what;
    uint32_t delay, interval;
    uint32_t bit;     // a button bit, or a stick direction when stick is set
    bool stick;
    int down, up;     // held in frames down..up-1
    int frames;
    // Includes the frame of the press itself, which also counts as a repeat.
    std::set<int> repeats;
};

// The first repeat after a press comes delay frames later and the next ones interval + 1 apart: 30
// and 3 give 0, 30, 34, 38. That spacing still holds for interval = delay + 1 (30, 62, 94), but
// from delay + 2 the button repeats on every frame once the delay is over. Bit 17 is the last with
// a counter, so bit 18 appears only on its press.
const RepeatCase kRepeatCases[] = {
    {"cross, game values", 30, 3, 0x4000, false, 0, 40, 44, {0, 30, 34, 38}},
    {"press later", 30, 3, 0x2000, false, 5, 60, 60, {5, 35, 39, 43, 47, 51, 55, 59}},
    {"interval = delay + 1", 30, 31, 0x10, false, 0, 100, 100, {0, 30, 62, 94}},
    {"interval = delay + 2", 30, 32, 0x10, false, 0, 36, 36, {0, 30, 31, 32, 33, 34, 35}},
    {"delay 0", 0, 0, 0x1, false, 0, 4, 6, {0, 1, 2, 3}},
    {"bit 17 repeats", 2, 1, 0x20000, false, 0, 8, 8, {0, 2, 4, 6}},
    {"bit 18 only presses", 2, 1, 0x40000, false, 0, 8, 8, {0}},
    {"stick left", 30, 3, 0x80, true, 0, 36, 40, {0, 30, 34}},
    {"stick down", 4, 1, 0x40, true, 1, 12, 12, {1, 5, 7, 9, 11}},
};

TEST_F(Pad, RepeatTiming) {
    for (const RepeatCase& c : kRepeatCases) {
        // Initialising again also clears the counters and held masks, so no case inherits a press
        // from the one before.
        init(c.delay, c.interval, 0); // no folding: the stick stays out of the buttons
        std::set<int> repeats, presses, releases;
        for (int f = 0; f < c.frames; ++f) {
            Sample s;
            const bool down = f >= c.down && f < c.up;
            if (down && !c.stick) s.buttons = c.bit;
            if (down && c.stick) {
                if (c.bit == 0x80) s.x = 0;
                if (c.bit == 0x40) s.y = 255;
            }
            read(s);
            // The stick's masks have their own offsets and a different order from the buttons':
            // pressed, released, held, repeat at 132 to 144, against held, pressed, released,
            // repeat at 20 to 32.
            const uint32_t held = c.stick ? 140 : 20, pressed = c.stick ? 132 : 24;
            const uint32_t released = c.stick ? 136 : 28, repeat = c.stick ? 144 : 32;
            EXPECT_EQ(word(held), down ? c.bit : 0u) << c.what << " frame " << f;
            if (word(repeat) & c.bit) repeats.insert(f);
            if (word(pressed) & c.bit) presses.insert(f);
            if (word(released) & c.bit) releases.insert(f);
            if (c.stick) {
                EXPECT_EQ(word(20), 0u) << c.what;
            }
        }
        EXPECT_EQ(repeats, c.repeats) << c.what;
        EXPECT_EQ(presses, std::set<int>{c.down}) << c.what;
        // A button still held in the last frame has no release, so the expected set is then empty.
        EXPECT_EQ(releases, c.up < c.frames ? std::set<int>{c.up} : std::set<int>{}) << c.what;
    }
}

TEST_F(Pad, ReleaseResetsTheCounterAndANewPressStartsOver) {
    init();
    std::set<int> repeats;
    for (int f = 0; f < 80; ++f) {
        read({f < 33 || f >= 40 ? 0x8000u : 0u});
        if (word(32) & 0x8000) repeats.insert(f);
    }
    // The release at frame 33 cancels the repeat due at 34. The press at 40 waits the full delay
    // again: 40 + 30 = 70, then 74 and 78.
    EXPECT_EQ(repeats, (std::set<int>{0, 30, 40, 70, 74, 78}));
}

struct FoldCase {
    uint32_t flags, threshold;
    uint8_t x, y;
    uint32_t sample;
    uint32_t buttons_now, stick_now;
};

// A direction counts only when the stick is strictly beyond 128 minus or plus the threshold: with
// 64, x = 63 is left and 64 is not, 193 is right and 192 is not. A threshold of 128 or more can't
// be passed, since 0 < 0 and 255 > 256 both fail. Flag bit 0 turns folding on; bit 1 blocks it
// while a d-pad button is down.
const FoldCase kFoldCases[] = {
    {1, 64, 128, 128, 0, 0, 0},
    {1, 64, 63, 128, 0, 0x80, 0x80},
    {1, 64, 64, 128, 0, 0, 0},
    {1, 64, 193, 128, 0, 0x20, 0x20},
    {1, 64, 192, 128, 0, 0, 0},
    {1, 64, 128, 63, 0, 0x10, 0x10},
    {1, 64, 128, 64, 0, 0, 0},
    {1, 64, 128, 193, 0, 0x40, 0x40},
    {1, 64, 128, 192, 0, 0, 0},
    {1, 64, 0, 0, 0, 0x90, 0x90},
    {1, 64, 255, 255, 0x4000, 0x4060, 0x60},
    {1, 64, 255, 128, 0x10, 0x30, 0x20},   // d-pad priority off
    {3, 64, 255, 128, 0x10, 0x10, 0x20},   // d-pad priority on: no fold
    {3, 64, 255, 128, 0x4000, 0x4020, 0x20}, // priority only sees d-pad bits
    {1, 64, 255, 128, 0x80, 0xA0, 0x20},   // the fold never clears a bit
    {0, 64, 0, 0, 0, 0, 0x90},             // no folding: stick masks only
    {2, 64, 0, 0, 0, 0, 0x90},
    {1, 128, 0, 255, 0, 0, 0},
    {1, 200, 0, 255, 0, 0, 0},
    {1, 0, 127, 129, 0, 0xC0, 0xC0},
};

TEST_F(Pad, StickFolding) {
    for (const FoldCase& c : kFoldCases) {
        init();
        // Initialisation sets its own threshold and takes only the folding choice, so both values
        // are written afterwards, straight into the object.
        psp_write32(kPad + 120, c.flags);
        psp_write8(kPad + 124, c.threshold);
        read({c.sample, c.x, c.y});
        EXPECT_EQ(word(16), c.buttons_now) << c.flags << " " << c.threshold << " " << +c.x << "," << +c.y;
        // On the first read after initialisation nothing was held before, so the current, held and
        // pressed masks have to agree.
        EXPECT_EQ(word(20), c.buttons_now) << +c.x << "," << +c.y;
        EXPECT_EQ(word(24), c.buttons_now) << +c.x << "," << +c.y;
        EXPECT_EQ(word(128), c.stick_now) << +c.x << "," << +c.y;
        EXPECT_EQ(word(140), c.stick_now) << +c.x << "," << +c.y;
    }
}

TEST_F(Pad, ReadKeepsCallerRegistersAndTheSettings) {
    init();
    psp_cpu.gpr[PSP_S0] = 0x1111;
    psp_cpu.gpr[PSP_S1] = 0x2222;
    const kit::Preserved before = kit::preserved();
    read({0x2000, 0, 128});
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(word(36), 30u);
    EXPECT_EQ(word(40), 3u);
    EXPECT_EQ(word(120), 1u);
    // The raw sample keeps just the button, while the repeat mask also holds the folded left
    // direction: 0x2000 | 0x80.
    EXPECT_EQ(word(4), 0x2000u);
    EXPECT_EQ(word(32), 0x2080u);
}

TEST_F(Pad, ClearMakesHeldButtonsNewAgainAndKeepsTheSchedule) {
    init();
    std::set<int> presses, repeats;
    for (int f = 0; f < 36; ++f) {
        read({0x1000, 0, 128});
        if (word(24) & 0x1000) presses.insert(f);
        if (word(32) & 0x1000) repeats.insert(f);
        // The clear comes after frame 10's read, so frame 11 sees the held button as a new press.
        if (f == 10) {
            kit::call(kClear, {kPad});
            for (uint32_t off : {16u, 20u, 24u, 28u, 32u, 128u, 132u, 136u, 140u, 144u})
                EXPECT_EQ(word(off), 0u) << off;
            // 0x1000 is bit 12, and frames 0 to 10 counted it eleven times. As the count survives,
            // the repeats still fall on 30 and 34 instead of moving to 41.
            EXPECT_EQ(word(44 + 4 * 12), 11u); // the counters stay
        }
    }
    EXPECT_EQ(presses, (std::set<int>{0, 11}));
    EXPECT_EQ(repeats, (std::set<int>{0, 11, 30, 34}));
    EXPECT_EQ(word(132), 0u); // the stick was pressed again at frame 11, not since
}

TEST_F(Pad, DeletingDestructor) {
    // Flags 2 stores but does not free, so bit 0 alone decides between these cases; a null object
    // is left alone even with that bit set.
    static const struct { uint32_t object, flags; bool stores, frees; } cases[] = {
        {kPad, 1, true, true}, {kPad, 2, true, false}, {0, 1, false, false},
    };
    for (const auto& c : cases) {
        kit::fill(kPad, 224, 0xEE);
        heap_delete_->calls.clear();
        kit::call(kDtor, {c.object, c.flags});
        EXPECT_EQ(word(220), c.stores ? 0xF6B68u : 0xEEEEEEEEu);
        ASSERT_EQ(heap_delete_->calls.size(), c.frees ? 1u : 0u);
        if (c.frees) {
            EXPECT_EQ(heap_delete_->calls[0].args[0], 0x105BC0u);
            EXPECT_EQ(heap_delete_->calls[0].args[1], kPad);
        }
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
    }
}

} // namespace
