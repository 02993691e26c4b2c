// The animation clock, the parameter tracks and the parameter setter.
#include "gdata_kit.h"

namespace {

using namespace gd_kit;

// Each fixture piece gets its own 64 KiB or larger slot, so a record of 0x400 bytes cannot run
// into the table or the stream address after it.
constexpr uint32_t kObject = 0x08200000, kImage = 0x08210000;
constexpr uint32_t kRecord = 0x08240000, kTable = 0x08250000, kStream = 0x08260000;
constexpr float kAddend = 8388608.0f;  // 2^23: trunc(v + K) - 0x800000 is the floor of small v

// The handler of each parameter number as the tests' module maps them;
// the numbers past the list go to the common return.
constexpr uint32_t kHandlers[] = {0xC7F30, 0xC7F9C, 0xC7FD8, 0xC8014, 0xC7F84, 0xC7F90, 0xC7F74,
                                  0xC8050, 0xC8058, 0xC8060, 0xC8068, 0xC8070, 0xC8078, 0xC8080};

// Plants one object with its clock and drives the guest entry at 0xC7D10 on it. The track and
// setter fixtures below derive from this class, so a change to its planted tables reaches their
// tests too.
class GdataClock : public ::testing::Test {
protected:
    // The kit is set up before anything is planted. The object comes next, then the two module
    // tables that the step and the setter read.
    void SetUp() override {
        gd_kit::setup();
        plant_object(kObject);
        kit::plant_f32(GD_CLOCK_ADDEND, {kAddend, kAddend, kAddend});
        // Fills 40 handler slots: numbers 0 to 13 get their own handler, 14 to 39 the common
        // return. The setter test relies on 40 being the first number outside the table.
        for (uint32_t i = 0; i < 40; ++i)
            kit::plant32(GD_PARAM_HANDLERS + 4 * i, {i < std::size(kHandlers) ? kHandlers[i] : 0xC7F68u});
    }
    // Four consecutive floats form the clock, with the time last at +12. Flag 0x10 is what lets a
    // step act at all; adding 0x80 turns wrapping into clamping.
    void clock(float start, float end, float rate, float time, uint32_t flags = 0x10) {
        kit::plant_f32(kObject + GD_CLOCK, {start, end, rate, time});
        psp_write32(kObject + GD_FLAGS, flags);
    }
    // The time delta travels in float register 12 and the mode in the second argument. Mode bit 0
    // advances the time, bit 1 applies it, and 3 does both in that order.
    void step(uint32_t mode, float dt) {
        psp_cpu.fpr[12] = dt;
        kit::call(0xC7D10, {kObject, mode});
    }
    float time() { return psp_read_f32(kObject + GD_CLOCK + 12); }
    // A record with one track per (parameter, flags, stream) at kRecord.
    void record(std::initializer_list<std::pair<uint32_t, std::vector<int16_t>>> tracks) {
        // Clearing first keeps a longer earlier record from leaving old tracks or stream words
        // behind. Track entries start at 0x20 and streams at 0x100, which leaves room for 28
        // entries of 8 bytes.
        kit::fill(kRecord, 0x400, 0);
        kit::plant16(kRecord + 0x0E, {(uint16_t)tracks.size()});
        kit::plant32(kRecord + 0x14, {0x20});
        uint32_t i = 0, at = 0x100;
        for (const auto& [idflags, stream] : tracks) {
            // The low half of the key is the parameter number and the high half the flags: 10 | 1
            // << 16 is stored as the halfwords 10 and 1.
            kit::plant16(kRecord + 0x20 + 8 * i, {(uint16_t)(idflags & 0xFFFF), (uint16_t)(idflags >> 16)});
            // Streams are packed back to back, and each entry holds its stream's offset from the
            // record's start, not an address.
            kit::plant32(kRecord + 0x24 + 8 * i, {at});
            for (int16_t w : stream) {
                kit::plant16(kRecord + at, {(uint16_t)w});
                at += 2;
            }
            ++i;
        }
    }
};

// Only a step that meets or crosses a bound is corrected. 3.5 + 1 passes 4 and wraps to the start
// itself, not to the remainder 0.5; 3 + 1 lands on 4 and wraps as well. A time already outside,
// such as 6 going up or -2 going down, runs on to 7 or -3.
TEST_F(GdataClock, AdvanceWrapsOrClamps) {
    struct Row {
        float start, end, rate, time, dt;
        bool clamp;
        float want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {0, 4, 1, 3.5f, 1, false, 0},   {0, 4, 1, 3.5f, 1, true, 4},   {0, 4, 1, 4, 1, true, 4},
        {0, 4, -1, 0.5f, 1, false, 4},  {0, 4, -1, 0.5f, 1, true, 0},  {0, 4, 1, 3, 1, false, 0},
        {0, 4, 1, 3.5f, 0, false, 3.5f}, {0, 4, 1, 1, 0.5f, false, 1.5f}, {0, 4, 2, 1, 0.5f, false, 2},
        {0, 4, 1, 6, 1, false, 7},      {0, 4, -1, -2, 1, false, -3},  {0, 4, -1, 1, 1, false, 4},
        {0, 4, 1, nan, 1, false, nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        SCOPED_TRACE(row.dt);
        clock(row.start, row.end, row.rate, row.time, row.clamp ? 0x90 : 0x10);
        // 0x55 is a marker no time in these rows would produce, so a frame pair written by mode 1
        // would show.
        kit::plant32(kObject + GD_FRAMES, {0x55, 0x55});
        const kit::Preserved before = kit::preserved();
        step(1, row.dt);
        EXPECT_TRUE(before == kit::preserved());
        // NaN compares unequal to itself, so that row needs its own check.
        if (std::isnan(row.want)) {
            EXPECT_TRUE(std::isnan(time()));
        } else {
            EXPECT_EQ(time(), row.want);
        }
        EXPECT_EQ(obj32(kObject, GD_FRAMES), 0x55u) << "mode 1 does not apply";
    }
}

TEST_F(GdataClock, ApplyGivesTheFramePair) {
    struct Row {
        float time;
        int32_t k;
        float blend;
    };
    // The frame is the floor and the blend the rest: -1.5 + 2^23 is 8388606.5, which truncates to
    // 8388606 and gives -2, leaving a blend of 0.5. Time 7 lies past the end of 4 and is still
    // applied as it is.
    const Row rows[] = {{2.25f, 2, 0.25f}, {0, 0, 0}, {-1.5f, -2, 0.5f}, {7, 7, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        clock(0, 4, 1, row.time);
        step(2, 5);
        EXPECT_EQ(time(), row.time) << "mode 2 does not advance";
        EXPECT_EQ((int32_t)obj32(kObject, GD_FRAMES), row.k);
        EXPECT_EQ((int32_t)obj32(kObject, GD_FRAMES + 4), row.k + 1);
        EXPECT_EQ((int32_t)obj32(kObject, GD_FRAMES + 8), row.k);
        EXPECT_EQ((int32_t)obj32(kObject, GD_FRAMES + 12), row.k + 1);
        EXPECT_EQ(psp_read_f32(kObject + GD_BLEND), row.blend);
    }
    // 3.5 + 1 wraps to 0, so frame 0 proves the order; applying before advancing would have left
    // frame 3.
    clock(0, 4, 1, 3.5f);
    step(3, 1);
    EXPECT_EQ(obj32(kObject, GD_FRAMES), 0u) << "advanced first, then applied";
}

TEST_F(GdataClock, IgnoredWithoutTheAnimatedFlagOrMode) {
    for (uint32_t flags : {0x0u, 0x80u, 0x10u}) {
        clock(0, 4, 1, 2.5f, flags);
        kit::plant32(kObject + GD_FRAMES, {9, 9, 9, 9});
        // The first two flag values lack 0x10 and get a full mode 3. The last one has the flag, so
        // its mode has only the two low bits clear: higher mode bits must not count as a request.
        step(flags == 0x10 ? 0xFFFFFFFC : 3, 1);
        EXPECT_EQ(time(), 2.5f);
        EXPECT_EQ(obj32(kObject, GD_FRAMES), 9u);
    }
    step(3, 1);
    psp_cpu.fpr[12] = 1;
    // A null object leaves nothing to read back; the call just has to return.
    kit::call(0xC7D10, {0, 3});
}

// The tracks of the selected record set their parameters (through the real
// evaluation and setter); without a valid selection the frame pair is set.
TEST_F(GdataClock, SelectedRecordRunsItsTracks) {
    record({{10, {0, 4}}, {12, {0, 5}}, {13, {0, 6}}});
    // Slot 0 is null and slot 1 holds the record, so only selection 1 of the two is usable here.
    kit::plant32(kTable, {0, kRecord});
    psp_write32(kObject + GD_RECORDS, kTable);
    psp_write32(kObject + GD_RECORD_COUNT, 2);
    struct Row {
        int32_t selected;
        bool tracks;
    };
    // Selection 2 equals the count and is the first one out of range. -1 and 0x7FFFFFFF check both
    // ends of the signed range, where an unchecked index would read far from the table.
    for (const Row row : {Row{1, true}, Row{2, false}, Row{-1, false}, Row{0x7FFFFFFF, false}}) {
        SCOPED_TRACE(row.selected);
        clock(0, 4, 1, 1.75f);
        // Tracks and the frame pair exclude each other. With tracks the marker 9 survives; without
        // them time 1.75 writes its floor, 1.
        kit::plant32(kObject + GD_FRAMES, {9});
        kit::plant32(kObject + GD_MAG_FILTER, {0, 0, 0, 0});
        psp_write32(kObject + GD_SELECTED, (uint32_t)row.selected);
        const kit::Preserved before = kit::preserved();
        step(2, 0);
        EXPECT_TRUE(before == kit::preserved());
        EXPECT_EQ(obj32(kObject, GD_FRAMES), row.tracks ? 9u : 1u);
        EXPECT_EQ(obj32(kObject, GD_MAG_FILTER), row.tracks ? 4u : 0u);
        EXPECT_EQ(obj32(kObject, GD_WRAP_U), row.tracks ? 5u : 0u);
        EXPECT_EQ(obj32(kObject, GD_WRAP_V), row.tracks ? 6u : 0u);
    }
    // A record without tracks stops the step; the frames stay.
    kit::plant16(kRecord + 0x0E, {0});
    // The selection is valid again but the record's track count is now 0, which must not fall back
    // to setting the frame pair.
    psp_write32(kObject + GD_SELECTED, 1);
    kit::plant32(kObject + GD_FRAMES, {9});
    step(2, 0);
    EXPECT_EQ(obj32(kObject, GD_FRAMES), 9u);
}

TEST_F(GdataClock, SmallEntries) {
    psp_cpu.fpr[12] = 2.0f;
    psp_cpu.fpr[13] = 9.0f;
    kit::call(0xC787C, {kObject});
    EXPECT_EQ(psp_read_f32(kObject + GD_CLOCK), 2.0f);
    EXPECT_EQ(psp_read_f32(kObject + GD_CLOCK + 4), 9.0f);
    psp_cpu.fpr[12] = -0.5f;
    kit::call(0xC78A0, {kObject});
    EXPECT_EQ(psp_read_f32(kObject + GD_CLOCK + 8), -0.5f);
    psp_write32(kObject + GD_FLAGS, 0x13);
    // The argument works inverted: 0 sets the clamp flag 0x80 (0x13 becomes 0x93), and a nonzero
    // value clears it. The other bits stay.
    kit::call(0xC78C4, {kObject, 0});
    EXPECT_EQ(obj32(kObject, GD_FLAGS), 0x93u);
    kit::call(0xC78C4, {kObject, 7});
    EXPECT_EQ(obj32(kObject, GD_FLAGS), 0x13u);
    EXPECT_EQ(kit::call(0xC7864, {kObject}), 1u);
    // 0xEF has every bit of the low byte except 0x10, so the query must test that single bit and
    // not merely a nonzero word.
    psp_write32(kObject + GD_FLAGS, 0xEF);
    EXPECT_EQ(kit::call(0xC7864, {kObject}), 0u);
    EXPECT_EQ(kit::call(0xC7864, {0}), 0u);
    for (uint32_t f : {0xC787Cu, 0xC78A0u, 0xC78C4u}) kit::call(f, {0, 0});
}

// ---- tracks ------------------------------------------------------------------------

class GdataTracks : public GdataClock {
protected:
    void SetUp() override {
        GdataClock::SetUp();
        // A 1 x 1 image: the texel handlers store the value itself.
        BlockSpec s;
        // Texel handlers divide by the image size, and dividing by 1 lets the tests read a track's
        // value directly.
        s.width = s.height = 1;
        plant_block(kImage, s);
    }
    // Evaluates track (id | flags << 16) on the stream at time t; a plain
    // track of parameter 0 leaves its value at +0x20.
    float eval(uint32_t idflags, const std::vector<int16_t>& stream, float t) {
        // The image pointer is written on every call because tests replant the object between
        // rows, and parameter 0 changes nothing without an image.
        psp_write32(kObject + GD_IMAGE, kImage);
        // -99 marks the field as untouched. A track that writes elsewhere makes this helper return
        // -99, which the frame pair test uses as its check.
        kit::plant_f32(kObject + GD_UV_OFFSET, {-99.0f});
        record({{idflags, stream}});
        psp_cpu.fpr[12] = t;
        const kit::Preserved before = kit::preserved();
        kit::call(0xC80A8, {kObject, kRecord + 0x20, kRecord + 0x100});
        EXPECT_TRUE(before == kit::preserved());
        return psp_read_f32(kObject + GD_UV_OFFSET);
    }
};

TEST_F(GdataTracks, ValuesOfPlainTracks) {
    struct Row {
        std::vector<int16_t> stream;
        uint32_t flags;
        float t, want;
    };
    // A positive head word is a duration followed by one value; a negative one counts samples one
    // time unit apart; 0 introduces the final value. The ramp goes from 10 to 20 over 2 units, so
    // time 0.5 gives 10 + 10 * 0.25 = 12.5.
    const std::vector<int16_t> ramp = {2, 10, 0, 20}, samples = {-3, 1, 2, 3, 0, 9};
    // Flag bit 0 interpolates; without it the last key reached is held. The last sample of a run
    // blends into the next segment: at 2.25 the samples give 3 + (9 - 3) * 0.25 = 4.5. Times
    // before the stream give its first value, times after it the last.
    const Row rows[] = {
        {ramp, 1, 0.5f, 12.5f},    {ramp, 0, 0.5f, 10},     {ramp, 1, 2, 20},       {ramp, 0, 7, 20},
        {ramp, 2, 1.5f, 10},       {samples, 1, 1.5f, 2.5f}, {samples, 1, 2.25f, 4.5f}, {samples, 1, 3, 9},
        {samples, 1, -4, 1},       {samples, 0, 2.9f, 3},   {samples, 0x11, 0.5f, 1.5f},
        {{1, 4, -2, 6, 8, 0, 10}, 1, 1.5f, 7}, {{1, 4, -2, 6, 8, 0, 10}, 1, 2.5f, 9},
        {{0, -7}, 1, 100, -7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_EQ(eval(0 | row.flags << 16, row.stream, row.t), row.want);
    }
}

TEST_F(GdataTracks, FramePairTracks) {
    struct Row {
        uint32_t id, flags;
        std::vector<int16_t> stream;
        float t;
        int32_t a, b;
        float blend;
    };
    // With bit 0 the interpolated value is split: 0 to 4 at 0.75 of 2 gives 1.5, so frames 1 and 2
    // with blend 0.5. A falling track at 2.5 puts the upper frame first, 3 then 2. Without bit 0
    // the pair is the two keys, 0 and 4, and the blend is 0.75 / 2 = 0.375.
    const Row rows[] = {
        {3, 0x81, {2, 0, 0, 4}, 0.75f, 1, 2, 0.5f},  {3, 0x81, {2, 4, 0, 0}, 0.75f, 3, 2, 0.5f},
        {3, 0x80, {2, 0, 0, 4}, 0.75f, 0, 4, 0.375f}, {11, 0x81, {2, 0, 0, 4}, 0.75f, 1, 2, 0.5f},
        {3, 0x81, {0, 5}, 3, 5, 5, 0},               {3, 0x81, {2, -4, 0, 0}, 0.5f, -3, -2, 0},
        {3, 0x81, {2, -4, 0, 0}, 0.75f, -3, -2, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id * 100 + row.t * 10);
        plant_object(kObject);
        kit::plant32(kObject + GD_FRAMES, {0x77, 0x77, 0x77, 0x77});
        EXPECT_EQ(eval(row.id | row.flags << 16, row.stream, row.t), -99.0f);
        // Parameter 3 owns the first frame pair and 11 the second, while both share the one blend
        // field. The pair not addressed must keep its marker.
        const uint32_t pair = row.id == 3 ? GD_FRAMES : GD_FRAMES + 8, other = row.id == 3 ? GD_FRAMES + 8 : GD_FRAMES;
        EXPECT_EQ((int32_t)obj32(kObject, pair), row.a);
        EXPECT_EQ((int32_t)obj32(kObject, pair + 4), row.b);
        EXPECT_EQ(obj32(kObject, other), 0x77u);
        EXPECT_EQ(psp_read_f32(kObject + GD_BLEND), row.blend);
    }
    // Without bit 7, parameters 3 and 11 are plain parameters.
    plant_object(kObject);
    // The same stream value of 1.5 now goes through the setter: parameter 3 stores it as a float
    // scale, and 11 stores its floor, 1.
    eval(3 | 1u << 16, {2, 0, 0, 4}, 0.75f);
    EXPECT_EQ(psp_read_f32(kObject + GD_UV_SCALE + 4), 1.5f);
    eval(11 | 1u << 16, {2, 0, 0, 4}, 0.75f);
    EXPECT_EQ(obj32(kObject, GD_MIN_FILTER), 1u);
    EXPECT_EQ(obj32(kObject, GD_FRAMES), 0u);
}

// The clock, the track loop, the evaluation and the setter together: a
// later track of the same parameter wins.
TEST_F(GdataTracks, ClockDrivesParametersThroughTheSetter) {
    // At time 2 the first track gives 0 + 8 * 2 / 4 = 4 for parameter 10, then the third
    // overwrites it with 6. Seeing 4 at the end would mean the tracks ran in another order.
    record({{10 | 1u << 16, {4, 0, 0, 8}}, {12 | 0u << 16, {0, 3}}, {10, {0, 6}}});
    kit::plant32(kTable, {kRecord});
    psp_write32(kObject + GD_RECORDS, kTable);
    psp_write32(kObject + GD_RECORD_COUNT, 1);
    psp_write32(kObject + GD_SELECTED, 0);
    clock(0, 4, 1, 1);
    step(3, 1);
    EXPECT_EQ(time(), 2.0f);
    EXPECT_EQ(obj32(kObject, GD_MAG_FILTER), 6u);
    EXPECT_EQ(obj32(kObject, GD_WRAP_U), 3u);
}

// ---- setter ------------------------------------------------------------------------

class GdataParams : public GdataClock {
protected:
    void set(uint32_t number, float value) {
        psp_cpu.fpr[12] = value;
        const kit::Preserved before = kit::preserved();
        kit::call(0xC7EE0, {kObject, number});
        EXPECT_TRUE(before == kit::preserved());
    }
};

TEST_F(GdataParams, TexelHandlers) {
    struct Row {
        uint32_t number;
        float value;
        uint32_t field;
        float want;
    };
    // Values are divided by the size rounded up to a power of two: width 100 counts as 128 and
    // height 60 as 64. So 16 gives 0.125 across and 0.25 down.
    const Row rows[] = {{0, 16, GD_UV_OFFSET, 0.125f}, {2, 100, GD_UV_SCALE, 0.78125f},
                        {1, 16, GD_UV_OFFSET + 4, 0.25f}, {3, 60, GD_UV_SCALE + 4, 0.9375f},
                        {0, -32, GD_UV_OFFSET, -0.25f}};
    BlockSpec s;
    s.width = 100;
    s.height = 60;
    plant_block(kImage, s);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        plant_object(kObject);
        psp_write32(kObject + GD_FLAGS, 0x11);
        psp_write32(kObject + GD_IMAGE, kImage);
        set(row.number, row.value);
        EXPECT_EQ(psp_read_f32(kObject + row.field), row.want);
        // Flag 0x20 is raised with the value; the sampling commands use it to choose the object's
        // own UV values over the defaults.
        EXPECT_EQ(obj32(kObject, GD_FLAGS), 0x31u);
        // Without an image block nothing changes, not even the flags.
        plant_object(kObject);
        psp_write32(kObject + GD_FLAGS, 0x11);
        set(row.number, row.value);
        EXPECT_EQ(obj32(kObject, GD_FLAGS), 0x11u);
        EXPECT_EQ(obj32(kObject, row.field), 0u);
    }
}

TEST_F(GdataParams, IntegerHandlers) {
    struct Row {
        uint32_t number;
        uint32_t field, second;  // second: 0 none
    };
    const Row rows[] = {{4, GD_FRAMES, GD_FRAMES + 4},         {5, GD_FRAMES + 8, GD_FRAMES + 12},
                        {7, GD_BLEND_PRESET, 0},              {8, GD_TEX_FUNCTION, 0},
                        {9, GD_TEX_ALPHA, 0},                 {10, GD_MAG_FILTER, 0},
                        {11, GD_MIN_FILTER, 0},               {12, GD_WRAP_U, 0},
                        {13, GD_WRAP_V, 0}};
    for (const Row& row : rows) {
        for (float value : {2.75f, -1.5f}) {
            SCOPED_TRACE(row.number);
            SCOPED_TRACE(value);
            plant_object(kObject);
            kit::plant_f32(kObject + GD_BLEND, {0.25f});
            set(row.number, value);
            // Conversion rounds down, not toward zero: 2.75 becomes 2 and -1.5 becomes -2.
            const uint32_t k = value > 0 ? 2 : (uint32_t)-2;
            EXPECT_EQ(obj32(kObject, row.field), k);
            if (row.second) {
                EXPECT_EQ(obj32(kObject, row.second), k);
            }
            EXPECT_EQ(psp_read_f32(kObject + GD_BLEND), 0.25f);
            // Walks the object word by word to catch a handler that writes a neighbouring field.
            // The blend is skipped since it holds the planted 0.25.
            for (uint32_t off = GD_FLAGS; off < 0x8C; off += 4)
                if (off != row.field && off != row.second && off != GD_BLEND && off != GD_SELECTED &&
                    off != GD_CLUT_MASK && off != GD_REFS) {
                    EXPECT_EQ(obj32(kObject, off), 0u) << std::hex << off;
                }
        }
    }
}

TEST_F(GdataParams, PlaneHandlerAndNumbersOutsideTheTable) {
    BlockSpec s;
    s.plane_mask = 0xF0;
    plant_block(kImage, s);
    psp_write32(kObject + GD_IMAGE, kImage);
    set(6, 1.0f);
    EXPECT_EQ(obj32(kObject, GD_PLANE), 1u);
    EXPECT_EQ(obj32(kObject, GD_CLUT_SHIFT), 4u);
    const std::vector<uint8_t> before = kit::bytes(kObject, GD_OBJECT_SIZE);
    // 40 is the first number past the table, and 20 is inside it but maps to the common return.
    // 0x80000000 is negative when read as signed, and scaled by 4 it wraps to 0, so it would reach
    // handler 0 if the range check missed it.
    for (uint32_t n : {40u, 0xFFFFu, 0x80000000u, 20u}) set(n, 3.0f);
    EXPECT_EQ(kit::bytes(kObject, GD_OBJECT_SIZE), before);
}

} // namespace
