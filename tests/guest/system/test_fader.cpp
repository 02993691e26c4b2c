// The screen fader: fade timelines frame by frame (cover alpha, flags word,
// the fading bit as scene code sees it), the cover's drawing calls, the
// alpha clamp, the start's step, the record images of the constructor, the
// initialisation and the reset, the cover's life with a held sprite or no
// sprite at all, and the return points that cannot be resumed.
#include "guest/register.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

#include <string>
#include <vector>

namespace {

// Runs the guest's fade functions by address on one record in emulated memory and compares the
// bytes they leave there. The fixture puts fakes behind the sprite pool, the rectangle and flag
// setters, the word clearer and the heap delete; they log arguments and return addresses, and some
// also act on memory so that later steps see a usable sprite. A test constructs the record,
// initialises it to set the enabled bit, starts a fade, then alternates update and end-draw. The
// update writes the cover from the current level and only then steps it, so a stepped level shows
// one frame later.
constexpr uint32_t kFader = 0x108ABC;
constexpr uint32_t kMasks = 0xE5348, kPresets = 0xE5350;
constexpr uint32_t kSprite = 0x08800000, kSpriteSize = 640;

constexpr uint32_t kCtor = 0x2BE8, kDtor = 0x2C24, kSetParam = 0x2C60, kInit = 0x2C6C;
constexpr uint32_t kClearParam = 0x2CA0, kReset = 0x2CA8, kUpdate = 0x2CC4, kEndDraw = 0x2E34;
constexpr uint32_t kStart = 0x2E8C, kFadeIn = 0x2FE0, kFadeOut = 0x3018;

// Colour 1 keeps only 7 bits of alpha; its colour bytes never show.
constexpr uint32_t kMask[2] = {0xFFFFFFFF, 0x7FABCDEF};
// Frame counts of presets 0..3.
constexpr uint32_t kPreset[4] = {4, 1, 0, 3};

// What the rectangle setter saw when it was called.
struct RectCall {
    // The depth is no argument of the call: the fake reads it out of the sprite at that moment, so
    // a depth stored only after the first call would still show the 0xCD marker.
    uint32_t sprite, colour, ra;
    float depth;
    float pos[3], size[2];
    uint32_t src[4];
};

// Record offsets the tests rely on: 0 flags (1 enabled, 2 fading, 4 hold), 4 a halfword parameter,
// 6 the colour index, 8 the level, 12 the frame count, 16 a counter the start clears, 20 the step,
// 24 the target, 28 the cover sprite, 32 a word set by constructor and destructor. The level
// carries ten fraction bits, so alpha 255 is 255 * 1024 = 0x3FC00.
class Fader : public ::testing::Test {
protected:
    kit::Fake* alloc_ = nullptr;
    kit::Fake* release_ = nullptr;
    kit::Fake* rect_ = nullptr;
    kit::Fake* flags_ = nullptr;
    kit::Fake* clear_ = nullptr;
    kit::Fake* heap_delete_ = nullptr;
    std::vector<RectCall> rects_;
    // Address the pool fake hands out next. It moves on one slot per call, while 0 stays 0 and
    // makes the pool look empty from then on.
    uint32_t next_sprite_ = kSprite;

    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        kit::plant32(kMasks, {kMask[0], kMask[1]});
        kit::plant32(kPresets, {kPreset[0], kPreset[1], kPreset[2], kPreset[3]});
        // Marker bytes in the pool's slots, so the depth store shows; the
        // flags word starts clear as the pool leaves it.
        kit::fill(kSprite, 8 * kSpriteSize, 0xCD);
        for (uint32_t i = 0; i < 8; ++i) kit::plant32(kSprite + i * kSpriteSize, {0});
        alloc_ = &kit::fake(files_cache::SPRITE_ALLOC, 0, [this] {
            psp_cpu.gpr[PSP_V0] = next_sprite_;
            if (next_sprite_) next_sprite_ += kSpriteSize;
        });
        release_ = &kit::fake(files_cache::SPRITE_FREE);
        rect_ = &kit::fake(gfx_texture::SPRITE_SET_RECT, 0, [this] {
            RectCall c{};
            const uint32_t* r = psp_cpu.gpr;
            c.sprite = r[PSP_A0];
            c.colour = psp_read32(c.sprite + 68);
            c.depth = psp_read_f32(c.sprite + 28);
            c.ra = r[PSP_RA];
            for (int i = 0; i < 3; ++i) c.pos[i] = psp_read_f32(r[PSP_A1] + 4 * i);
            for (int i = 0; i < 2; ++i) c.size[i] = psp_read_f32(r[PSP_A2] + 4 * i);
            c.src[0] = r[PSP_A3]; c.src[1] = r[PSP_T0]; c.src[2] = r[PSP_T1]; c.src[3] = r[PSP_T2];
            rects_.push_back(c);
        });
        // A non-zero third argument sets the mask bits and zero clears them. The write must really
        // happen, because drawn() takes bit 0x8 of the sprite's flags word as the sign that the
        // cover shows.
        flags_ = &kit::fake(inlined::SET_FLAGS32, 0, [] {
            const uint32_t* r = psp_cpu.gpr;
            const uint32_t w = psp_read32(r[PSP_A0]);
            psp_write32(r[PSP_A0], r[PSP_A2] ? (w | r[PSP_A1]) : (w & ~r[PSP_A1]));
        });
        clear_ = &kit::fake(inlined::STORE_ZERO_WORD, 0, [] {
            psp_write32(psp_cpu.gpr[PSP_A0], 0);
            psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
        });
        heap_delete_ = &kit::fake(0x534);
    }

    // Calls a fader function and checks that it gives the saved registers back.
    uint32_t run(uint32_t fn, std::initializer_list<uint32_t> args) {
        const kit::Preserved before = kit::preserved();
        const uint32_t v0 = kit::call(fn, args);
        // ASSERT cannot be used in a function that returns a value, so a lost register is reported
        // with the function's address and the test goes on.
        EXPECT_TRUE(kit::preserved() == before) << std::hex << fn;
        return v0;
    }
    // The zero fill matters because the constructor leaves offsets 6 to 27 alone. The
    // initialisation then sets the enabled bit, without which the update does not step a fade and
    // the end-draw releases nothing.
    void constructed_and_enabled() {
        kit::fill(kFader, 36, 0);
        run(kCtor, {kFader});
        run(kInit, {kFader, 0x100});
    }
    uint32_t at(uint32_t off) { return psp_read32(kFader + off); }
    uint32_t sprite() { return at(28); }
    // Alpha byte of the cover as the pool draws it this frame, -1 for none.
    int drawn() {
        const uint32_t s = sprite();
        if (s == 0 || !(psp_read32(s) & 0x8)) return -1;
        // The shift works on the unsigned word, so a full alpha comes out as 255 and cannot be
        // confused with the -1 that means no cover.
        return (int)(psp_read32(s + 68) >> 24);
    }
    // Rectangle and flag calls are paired by index, which holds only while each rectangle call has
    // exactly one flag call. The counts are therefore asserted equal before the second loop
    // indexes both lists. The expected rectangle covers 480 by 272 at the origin, with the same
    // size as its source.
    void expect_drawing_calls(size_t from) {
        for (size_t i = from; i < rects_.size(); ++i) {
            const RectCall& c = rects_[i];
            EXPECT_EQ(c.depth, 0.0f);
            EXPECT_EQ(c.pos[0], 0.0f); EXPECT_EQ(c.pos[1], 0.0f); EXPECT_EQ(c.pos[2], 0.0f);
            EXPECT_EQ(c.size[0], 480.0f); EXPECT_EQ(c.size[1], 272.0f);
            EXPECT_EQ(c.src[0], 0u); EXPECT_EQ(c.src[1], 0u);
            EXPECT_EQ(c.src[2], 480u); EXPECT_EQ(c.src[3], 272u);
        }
        ASSERT_EQ(flags_->calls.size(), rects_.size());
        for (size_t i = from; i < flags_->calls.size(); ++i) {
            const kit::FakeCall& f = flags_->calls[i];
            EXPECT_EQ(f.args[0], rects_[i].sprite);
            EXPECT_EQ(f.args[1], 0x8u);
            EXPECT_EQ(f.args[2], 1u);
            // The cover is drawn from two places. In the start the rectangle call returns to
            // 0x2FC0 and its flag call to 0x2FD0; in the update the two return to 0x2D98 and
            // 0x2DA8.
            EXPECT_EQ(f.ra, rects_[i].ra == 0x2FC0 ? 0x2FD0u : 0x2DA8u);
        }
    }
};

// ---- timelines ------------------------------------------------------------

struct Timeline {
    const char* what; // test name
    // The preset is an index into the planted table and not a frame count: preset 2 is the fade of
    // zero frames.
    uint32_t fn, preset, colour;
    std::vector<int> drawn;       // cover alpha drawn in frame 1, 2, ... (-1: none)
    std::vector<int> fading;      // bit 1 as scene code sees it before the update
    std::vector<uint32_t> flags;  // flags word after the frame's end-draw step
};

// Out4 steps by 261120 / 4 = 65280, so its levels 0, 65280, 130560, 195840 and 261120 shift down
// to 0, 63, 127, 191 and 255. In4 would draw 63 in frame 4, but that update releases the cover.
// In3Colour1 reaches 174080, alpha 170, which the 7-bit mask cuts to 42. Out0 has step 0 and still
// shows 255 in frame 2, because the end of a fade puts the level on its target.
const Timeline kTimelines[] = {
    {"Out4", kFadeOut, 0, 0, {0, 63, 127, 191, 255, 255}, {1, 1, 1, 1, 0, 0}, {7, 7, 7, 5, 5, 5}},
    {"In4", kFadeIn, 0, 0, {255, 191, 127, -1, -1}, {1, 1, 1, 1, 0}, {7, 7, 7, 1, 1}},
    {"Out1Colour1", kFadeOut, 1, 1, {0, 127, 127}, {1, 0, 0}, {5, 5, 5}},
    {"In3Colour1", kFadeIn, 3, 1, {127, 42, -1, -1}, {1, 1, 1, 0}, {7, 7, 1, 1}},
    {"In0", kFadeIn, 2, 0, {-1, -1}, {1, 0}, {1, 1}},
    {"Out0", kFadeOut, 2, 0, {0, 255}, {1, 0}, {5, 5}},
};

class FaderTimeline : public Fader, public ::testing::WithParamInterface<Timeline> {};

// Frame f: scene code (which starts the fade in frame 1) polls the fading
// bit, then the system's begin-frame update, the pool's drawing and the
// end-draw step.
TEST_P(FaderTimeline, FrameByFrame) {
    const Timeline& t = GetParam();
    constructed_and_enabled();
    // The bits above the low byte are set on purpose: 0x301 must still choose colour 1.
    run(t.fn, {kFader, t.preset, 0x300 | t.colour});
    ASSERT_EQ(alloc_->calls.size(), 1u);
    EXPECT_EQ(alloc_->calls[0].args[0], files_cache::globals::SPRITE_POOL);
    EXPECT_EQ(alloc_->calls[0].ra, 0x2F10u);
    ASSERT_EQ(rects_.size(), 1u);
    EXPECT_EQ(rects_[0].ra, 0x2FC0u);
    EXPECT_EQ(at(12), kPreset[t.preset]);

    for (size_t f = 0; f < t.drawn.size(); ++f) {
        SCOPED_TRACE(f + 1);
        EXPECT_EQ((psp_read32(kFader) >> 1) & 1, (uint32_t)t.fading[f]);
        const size_t rects = rects_.size();
        // Taken before the update, because the update that ends a fade-in still sets the rectangle
        // once and then releases the cover. Frame 4 of In4 therefore adds one rectangle call
        // although no cover is left to draw.
        const bool covered = sprite() != 0;
        run(kUpdate, {kFader});
        EXPECT_EQ(rects_.size(), rects + (covered ? 1 : 0));
        if (covered) {
            EXPECT_EQ(rects_.back().ra, 0x2D98u);
        }
        const int alpha = drawn();
        EXPECT_EQ(alpha, t.drawn[f]);
        if (alpha >= 0) {
            // Rebuilds the whole word from its alpha byte, so colour bytes leaking out of the mask
            // would fail: full alpha with colour 1 must read 0x7F000000 and not 0x7FABCDEF.
            EXPECT_EQ(psp_read32(sprite() + 68), kMask[t.colour] & ((uint32_t)alpha << 24));
        }
        run(kEndDraw, {kFader});
        EXPECT_EQ(psp_read32(kFader), t.flags[f]);
    }
    expect_drawing_calls(0);
    // A fade-in gives its cover back in the update that ends it; nothing else
    // ever releases one.
    if (t.fn == kFadeIn) {
        ASSERT_EQ(release_->calls.size(), 1u);
        EXPECT_EQ(release_->calls[0].args[0], files_cache::globals::SPRITE_POOL);
        EXPECT_EQ(release_->calls[0].args[1], kSprite);
        EXPECT_EQ(release_->calls[0].ra, 0x2E10u);
    } else {
        EXPECT_TRUE(release_->calls.empty());
        EXPECT_EQ(sprite(), kSprite);
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, FaderTimeline, ::testing::ValuesIn(kTimelines),
                         [](const ::testing::TestParamInfo<Timeline>& i) { return std::string(i.param.what); });

// ---- alpha from level -------------------------------------------------------

struct LevelCase {
    int32_t level;
    uint32_t colour;
    uint32_t word;
};
// Alpha is the level shifted right by ten, held within 0 to 255, then masked by the colour.
// 0x3FBFF is one below 255 * 1024 and gives 254; 0x7FFFFFFF is held at 255 and negative levels at
// 0. In the last case the level gives 128, whose only bit the mask of colour 1 removes.
const LevelCase kLevels[] = {
    {0x3FC00, 0, 0xFF000000}, {0x3FBFF, 0, 0xFE000000}, {0x3FC01, 0, 0xFF000000},
    {0x7FFFFFFF, 0, 0xFF000000}, {0, 0, 0}, {0x3FF, 0, 0}, {0x400, 0, 0x01000000},
    {-1, 0, 0}, {INT32_MIN, 0, 0}, {0x3FC00, 1, 0x7F000000}, {0x20000, 1, 0},
};

TEST_F(Fader, CoverAlphaFollowsTheClampedLevel) {
    constructed_and_enabled();
    // The cover is planted directly instead of through a start, so the fading bit stays clear and
    // the update draws the given level without stepping it.
    psp_write32(kFader + 28, kSprite);
    for (const LevelCase& c : kLevels) {
        SCOPED_TRACE(c.level);
        psp_write8(kFader + 6, c.colour);
        psp_write32(kFader + 8, (uint32_t)c.level);
        run(kUpdate, {kFader});
        EXPECT_EQ(psp_read32(kSprite + 68), c.word);
        EXPECT_EQ(at(8), (uint32_t)c.level); // not fading: no step
    }
}

// ---- start ----------------------------------------------------------------

struct StartCase {
    const char* what;
    uint32_t from, to, frames, colour; // a1, a2, a3, t0 as passed
    uint32_t level, target, step;
    uint8_t colour_byte;
};
// Only the low byte of both ends and of the colour counts: 0x1FF is 255, 0x300 is 0 and 0x102 is
// 2. The step is target minus level divided by the frames, signed and truncated toward zero, so
// -261120 / 7 becomes -37302. Zero frames give step 0 instead of a division, and 0x80000000 is
// -2^31, which brings 10240 down to 0.
const StartCase kStarts[] = {
    {"fade out", 0, 255, 4, 0, 0, 0x3FC00, 65280, 0},
    {"fade in", 255, 0, 3, 1, 0x3FC00, 0, (uint32_t)-87040, 1},
    {"zero frames: no step", 0, 255, 0, 0, 0, 0x3FC00, 0, 0},
    {"frames taken as signed", 0, 255, 0xFFFFFFFF, 0, 0, 0x3FC00, (uint32_t)-261120, 0},
    {"low bytes only, truncated", 0x1FF, 0x300, 7, 0x102, 0x3FC00, 0, (uint32_t)-37302, 2},
    {"huge divisor", 10, 20, 0x80000000, 0, 10240, 20480, 0, 0},
};

TEST_F(Fader, StartRecordImage) {
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.what);
        // The marker shows which bytes the start leaves alone: 4, 5, 7 and those from 32 on. The
        // sprite word is zeroed afterwards, since a non-zero one counts as a held cover and the
        // pool would not be asked.
        kit::fill(kFader, 40, 0xAB);
        psp_write32(kFader + 28, 0);
        run(kStart, {kFader, c.from, c.to, c.frames, c.colour});
        std::vector<uint8_t> want(40, 0xAB);
        auto put = [&](uint32_t off, uint32_t v) {
            for (int i = 0; i < 4; ++i) want[off + i] = (uint8_t)(v >> (8 * i));
        };
        // The marker byte 0xAB already has bits 1 and 2 set but not 4. Setting fading and hold
        // turns it into 0xAF and must keep the other bits of the word.
        put(0, 0xABABABAF);
        want[6] = c.colour_byte;
        put(8, c.level); put(12, c.frames); put(16, 0); put(20, c.step); put(24, c.target);
        // The address is copied from the record, because the pool fake hands out another slot in
        // each round; the last check makes sure that it is not 0.
        put(28, psp_read32(kFader + 28));
        EXPECT_EQ(kit::bytes(kFader, 40), want);
        EXPECT_NE(psp_read32(kFader + 28), 0u);
    }
}

// ---- cover life -------------------------------------------------------------

TEST_F(Fader, FadeOutThenFadeInReusesTheHeldCover) {
    constructed_and_enabled();
    // Preset 1 lasts one frame, so a single update ends the fade and leaves enabled plus hold, 1 +
    // 4 = 5.
    run(kFadeOut, {kFader, 1, 0});
    run(kUpdate, {kFader});
    run(kEndDraw, {kFader});
    EXPECT_EQ(at(0), 5u);
    for (int f = 0; f < 3; ++f) {
        run(kUpdate, {kFader});
        run(kEndDraw, {kFader}); // the hold bit keeps the cover
    }
    EXPECT_TRUE(release_->calls.empty());
    EXPECT_EQ(drawn(), 255);

    // The start finds the held sprite and does not ask the pool again. It also draws the cover at
    // its first level itself, so the alpha is 255 before any update has run.
    run(kFadeIn, {kFader, 1, 0});
    EXPECT_EQ(alloc_->calls.size(), 1u);
    EXPECT_EQ(sprite(), kSprite);
    EXPECT_EQ(drawn(), 255);
    run(kUpdate, {kFader});
    EXPECT_EQ(sprite(), 0u);
    EXPECT_EQ(at(0), 1u);
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].args[1], kSprite);
    expect_drawing_calls(0);
}

TEST_F(Fader, RestartWhileFadingStartsAgainWithTheSameSprite) {
    constructed_and_enabled();
    run(kFadeOut, {kFader, 0, 0});
    run(kUpdate, {kFader});
    run(kUpdate, {kFader});
    // Two updates have brought the level to 2 * 65280. The new start drops that value and begins
    // at its own first level, with the counter back at 0.
    run(kFadeIn, {kFader, 3, 1});
    EXPECT_EQ(alloc_->calls.size(), 1u);
    EXPECT_EQ(psp_read32(kSprite + 68), 0x7F000000u); // alpha 255 at once
    EXPECT_EQ(at(16), 0u);
    EXPECT_EQ(at(0), 7u);
}

TEST_F(Fader, EndDrawReleasesOnlyAnUnheldCoverOfAnEnabledFader) {
    struct Case {
        uint32_t flags, sprite;
        bool released;
    };
    // A release needs the enabled bit set, the hold bit clear and a sprite present. The fading bit
    // plays no part: 3 is released in mid-fade, and 7 is kept only because of the hold bit.
    const Case cases[] = {
        {1, kSprite, true}, {5, kSprite, false}, {7, kSprite, false},
        {3, kSprite, true}, {0, kSprite, false}, {4, kSprite, false}, {1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        release_->calls.clear();
        psp_write32(kFader, c.flags);
        psp_write32(kFader + 28, c.sprite);
        run(kEndDraw, {kFader});
        EXPECT_EQ(release_->calls.size(), c.released ? 1u : 0u);
        EXPECT_EQ(sprite(), c.released ? 0u : c.sprite);
        if (c.released) {
            EXPECT_EQ(release_->calls[0].args[0], files_cache::globals::SPRITE_POOL);
            EXPECT_EQ(release_->calls[0].args[1], kSprite);
            EXPECT_EQ(release_->calls[0].ra, 0x2E78u);
        }
        EXPECT_EQ(psp_read32(kFader), c.flags);
    }
}

TEST_F(Fader, AfterResetNeitherStepTouchesTheCover) {
    constructed_and_enabled();
    run(kFadeOut, {kFader, 0, 0});
    run(kUpdate, {kFader});
    // A non-zero parameter, so that the clearing done by the reset can be seen.
    psp_write16(kFader + 4, 0x1234);
    run(kReset, {kFader});
    EXPECT_EQ(at(0), 0u);
    EXPECT_EQ(psp_read16(kFader + 4), 0u);
    // The reset gives nothing back to the pool and leaves the cover's address in the record. With
    // the flags at 0, the frames that follow must change neither the record nor the sprite.
    const std::vector<uint8_t> record = kit::bytes(kFader, 36);
    const std::vector<uint8_t> cover = kit::bytes(kSprite, kSpriteSize);
    const size_t rects = rects_.size();
    for (int f = 0; f < 3; ++f) {
        run(kUpdate, {kFader});
        run(kEndDraw, {kFader});
    }
    EXPECT_EQ(kit::bytes(kFader, 36), record);
    EXPECT_EQ(kit::bytes(kSprite, kSpriteSize), cover);
    EXPECT_EQ(rects_.size(), rects);
    EXPECT_TRUE(release_->calls.empty());
}

TEST_F(Fader, StartWhileDisabledKeepsItsFirstColourUntilInitialised) {
    kit::fill(kFader, 36, 0);
    run(kCtor, {kFader});
    run(kFadeIn, {kFader, 0, 0});
    EXPECT_EQ(at(0), 6u);
    // The flags hold fading and hold without enabled, so these updates do not advance the counter.
    // The alpha of 255 read below is the one the start wrote.
    for (int f = 0; f < 5; ++f) run(kUpdate, {kFader});
    EXPECT_EQ(at(16), 0u);
    EXPECT_EQ(drawn(), 255);
    run(kInit, {kFader, 0x100});
    EXPECT_EQ(at(0), 1u); // the fade is cancelled, the cover stays
    EXPECT_EQ(sprite(), kSprite);
}

// The pool has no sprite: the fade runs its course without writing a cover
// anywhere (the module's first bytes stand for whatever lies at address 0).
TEST_F(Fader, NoSpriteFromThePool) {
    for (uint32_t fn : {kFadeOut, kFadeIn}) {
        SCOPED_TRACE(fn);
        constructed_and_enabled();
        next_sprite_ = 0;
        kit::fill(0, 0x100, 0x5A);
        const size_t rects = rects_.size(), releases = release_->calls.size();
        run(fn, {kFader, 0, 0});
        std::vector<int> fading;
        for (int f = 0; f < 5; ++f) {
            fading.push_back((int)((psp_read32(kFader) >> 1) & 1));
            run(kUpdate, {kFader});
            run(kEndDraw, {kFader});
        }
        EXPECT_EQ(fading, (std::vector<int>{1, 1, 1, 1, 0}));
        EXPECT_EQ(kit::bytes(0, 0x100), std::vector<uint8_t>(0x100, 0x5A));
        EXPECT_EQ(rects_.size(), rects);
        EXPECT_EQ(sprite(), 0u);
        // The level still arrives at its target, so stepping must not depend on there being a
        // sprite to draw.
        EXPECT_EQ(at(8), fn == kFadeOut ? 0x3FC00u : 0u);
        // The end of a fade-in hands the pool its (absent) cover, which the
        // pool ignores.
        EXPECT_EQ(release_->calls.size() - releases, fn == kFadeIn ? 1u : 0u);
    }
}

// ---- construction, initialisation, destruction ------------------------------

std::vector<uint8_t> image(std::initializer_list<std::pair<uint32_t, uint32_t>> words, uint8_t marker) {
    // Lays the listed words over a field of marker bytes, low byte first as the guest stores them,
    // so bytes not listed are expected untouched.
    std::vector<uint8_t> v(40, marker);
    for (auto [off, w] : words)
        for (int i = 0; i < 4; ++i) v[off + i] = (uint8_t)(w >> (8 * i));
    return v;
}

TEST_F(Fader, ConstructorImage) {
    kit::fill(kFader, 40, 0xAB);
    EXPECT_EQ(run(kCtor, {kFader}), kFader);
    ASSERT_EQ(clear_->calls.size(), 1u);
    EXPECT_EQ(clear_->calls[0].args[0], kFader);
    EXPECT_EQ(clear_->calls[0].ra, 0x2C08u);
    // Bytes 6 to 27 keep the marker: colour, level, frame count, counter, step and target hold
    // whatever was there until an initialisation or a start writes them.
    std::vector<uint8_t> want = image({{0, 0}, {28, 0}, {32, 0xF6B98}}, 0xAB);
    want[4] = want[5] = 0;
    EXPECT_EQ(kit::bytes(kFader, 40), want);
}

TEST_F(Fader, InitResetAndParameterImages) {
    kit::fill(kFader, 40, 0xAB);
    // Only the low halfword of the argument is stored, as bytes 02 01. Offsets 16 to 35 stay
    // marked, so the initialisation does not drop a cover held from before.
    run(kInit, {kFader, 0xCAFE0102});
    std::vector<uint8_t> want = image({{0, 1}, {8, 0}, {12, 0}}, 0xAB);
    want[4] = 0x02; want[5] = 0x01; want[6] = 0;
    EXPECT_EQ(kit::bytes(kFader, 40), want);

    run(kSetParam, {kFader, 0x7777BEEF});
    want[4] = 0xEF; want[5] = 0xBE;
    EXPECT_EQ(kit::bytes(kFader, 40), want);
    run(kClearParam, {kFader});
    want[4] = want[5] = 0;
    EXPECT_EQ(kit::bytes(kFader, 40), want);

    // The parameter has just been cleared, so it is set again to let the reset's own clearing
    // show.
    run(kSetParam, {kFader, 0x100});
    run(kReset, {kFader});
    want[0] = 0;
    EXPECT_EQ(kit::bytes(kFader, 40), want);
}

TEST_F(Fader, Destructor) {
    struct Case {
        uint32_t object, flags;
        bool stores, frees;
    };
    // Bit 0 of the flags asks for the memory to be freed, so 1 and 3 free it and 2 does not. A
    // null object stores and frees nothing even with that bit set.
    const Case cases[] = {
        {kFader, 0, true, false}, {kFader, 2, true, false}, {kFader, 1, true, true},
        {kFader, 3, true, true}, {0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        heap_delete_->calls.clear();
        kit::fill(kFader, 40, 0xAB);
        // Address 0 is marked as well: a store to offset 32 of a null object would land inside
        // these 40 bytes.
        kit::fill(0, 40, 0x5A);
        run(kDtor, {c.object, c.flags});
        EXPECT_EQ(psp_read32(kFader + 32), c.stores ? 0xF6B98u : 0xABABABABu);
        EXPECT_EQ(kit::bytes(0, 40), std::vector<uint8_t>(40, 0x5A));
        ASSERT_EQ(heap_delete_->calls.size(), c.frees ? 1u : 0u);
        if (c.frees) {
            EXPECT_EQ(heap_delete_->calls[0].args[0], 0x105BC0u);
            EXPECT_EQ(heap_delete_->calls[0].args[1], kFader);
            EXPECT_EQ(heap_delete_->calls[0].ra, 0x2C54u);
        }
        // The sprite word holds the non-zero marker here, so this shows that the destructor gives
        // no cover back.
        EXPECT_TRUE(release_->calls.empty());
    }
}

// ---- return points ------------------------------------------------------------

// Every further entry is a return point or a join inside a function whose
// registers and frame at that point nothing describes: reaching one by a jump
// ends the run with the dispatcher's report.
TEST_F(Fader, FurtherEntriesEndTheRunWithTheMissReport) {
    system_kit::expect_unresumable({0x2C08, 0x2C54, 0x2C80, 0x2CB8, 0x2D40, 0x2D98, 0x2DA8, 0x2DB0, 0x2E10, 0x2E18,
                                    0x2E24, 0x2E78, 0x2E7C, 0x2F10, 0x2F14, 0x2F64, 0x2FC0, 0x2FD0, 0x300C, 0x3044},
                                   kFader);
}

} // namespace
