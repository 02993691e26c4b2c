// Drawing texture objects: the whole GE state sequence with and without a
// CLUT, the filter by scale, the four strips and the skipped objects.
#include "tex_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

#include <cmath>

using namespace tex_kit;

namespace {

// Draws texture objects through the guest routine and compares the logged calls, with their
// arguments, against a sequence written out by hand. A helper plants an object in the state that
// create leaves, so no file or allocation is involved. Another trims the log to the arguments each
// target reads, and a third builds the expected list from the format and the filter pair. The log
// keeps growing across draws, so a test clears it or remembers where the next object's calls
// begin.
struct TextureDraw : ::testing::Test {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(tex_kit::setup()); }
};

using Call = std::pair<uint32_t, std::vector<uint32_t>>; // target, a0.. as far as it reads them

// Converts log records from index from onwards into pairs that compare with ==. Only the arguments
// a target reads are kept, because the other recorded values are leftovers that would make equal
// sequences differ.
std::vector<Call> calls(size_t from = 0) {
    std::vector<Call> out;
    for (size_t i = from; i < st().log.size(); ++i) {
        const Rec& r = st().log[i];
        size_t n = 0;
        switch (r.addr) {
        case gfx_matrix::PUSH: case gfx_matrix::LOAD_IDENTITY: case gfx_matrix::POP: n = 0; break;
        case gfx_displaylist::ENABLE: case gfx_displaylist::DISABLE: case gfx_displaylist::DEPTH_FUNC: case gfx_displaylist::SET_CLEAR_COLOUR: case gfx_displaylist::SET_CLEAR_DEPTH:
        case gfx_displaylist::SET_CLEAR_STENCIL: case gfx_displaylist::SET_COLOUR: case gfx_matrix::TRANSLATE: case gfx_matrix::ROTATE: case gfx_matrix::SCALE:
        case kWritebackAllNid: n = 1; break;
        case gfx_displaylist::TEX_FILTER: case gfx_displaylist::TEX_FUNC: case gfx_displaylist::TEX_WRAP: case gfx_displaylist::CLUT_LOAD: case kWritebackRangeNid: n = 2; break;
        case gfx_displaylist::ALPHA_FUNC: n = 3; break;
        case gfx_displaylist::SCISSOR: case gfx_displaylist::TEX_MODE: case gfx_displaylist::CLUT_MODE: n = 4; break;
        // Targets not named above keep five arguments, among them TEX_IMAGE, BLEND_FUNC and the
        // strip draw. A target that reads fewer needs its own case.
        default: n = 5; break;
        }
        out.push_back({r.addr, std::vector<uint32_t>(r.args.begin(), r.args.begin() + n)});
    }
    return out;
}

// A ready object of the format, as create leaves it, drawn when switched on.
void ready(uint32_t o, uint8_t format) {
    // Indexed by format. Formats 0 and 1 use a CLUT and share texture format 5; formats 2 and 3
    // have none, shown by all ones and zero blocks.
    static const uint32_t clut_format[4] = {2, 3, 0xFFFFFFFFu, 0xFFFFFFFFu};
    static const uint32_t blocks[4] = {16, 32, 0, 0};
    static const uint32_t tex[4] = {5, 5, 2, 3};
    construct(o);
    kit::plant16(o + TO_WIDTH, {64, 32});
    kit::plant32(o + TO_CLUT, {0x09812340});
    kit::plant32(o + TO_PIXELS, {0x09845600});
    // Fills six consecutive words, ending with the ready state, a zero key and the draw switch set
    // to 1.
    kit::plant32(o + TO_CLUT_FORMAT, {clut_format[format], blocks[format], tex[format], TO_READY, 0, 1});
}

std::vector<Call> expected(uint32_t o, uint8_t format, uint32_t min, uint32_t mag) {
    std::vector<Call> w = {
        {gfx_displaylist::SCISSOR, {0, 0, 480, 272}},
        {gfx_displaylist::ENABLE, {2}},
        {gfx_displaylist::TEX_MODE, {format < 2 ? 5u : format, 0, 0, 0}},
        {gfx_displaylist::TEX_FILTER, {min, mag}},
        {gfx_displaylist::TEX_FUNC, {0, 1}},
        {gfx_displaylist::TEX_WRAP, {1, 1}},
        {gfx_displaylist::TEX_IMAGE, {0, 64, 32, 64, 0x09845600}},
    };
    // Formats below 2 load their CLUT after the texture image and before the shared tail. The
    // block count is the CLUT size over 32: 512 bytes give 16 and 1024 give 32.
    if (format < 2) {
        w.push_back({gfx_displaylist::CLUT_MODE, {format == 0 ? 2u : 3u, 0, 0xFF, 0}});
        w.push_back({gfx_displaylist::CLUT_LOAD, {format == 0 ? 16u : 32u, 0x09812340}});
    }
    // This part is the same for every format. Only the three transform pointers depend on the
    // object, each 12 bytes after the last, one vector of three floats apiece.
    const std::vector<Call> tail = {
        {gfx_displaylist::ENABLE,
         {9}}, {gfx_displaylist::ALPHA_FUNC, {6, 0, 0xFF}}, {gfx_displaylist::ENABLE, {0}}, {gfx_displaylist::BLEND_FUNC, {0, 2, 3, 0, 0}},
        {gfx_displaylist::ENABLE,
         {4}}, {gfx_displaylist::DEPTH_FUNC, {6}}, {gfx_displaylist::ENABLE, {1}}, {gfx_displaylist::SET_CLEAR_COLOUR, {0}},
        {gfx_displaylist::SET_CLEAR_DEPTH,
         {0}}, {gfx_displaylist::SET_CLEAR_STENCIL, {0}}, {gfx_displaylist::SET_COLOUR, {0xFFFFFFFFu}}, {gfx_matrix::PUSH, {}},
        {gfx_matrix::LOAD_IDENTITY,
         {}}, {gfx_matrix::TRANSLATE, {o + 60}}, {gfx_matrix::ROTATE, {o + 72}}, {gfx_matrix::SCALE, {o + 84}},
    };
    w.insert(w.end(), tail.begin(), tail.end());
    // Four strips of four vertices at 32 bytes each, so the strips start 128 bytes apart, at o +
    // 128, 256, 384 and 512.
    for (uint32_t i = 0; i < 4; ++i) w.push_back({gfx_matrix::DRAW, {4, 0x1E3, 4, 0, o + 128 + 128 * i}});
    w.push_back({gfx_matrix::POP, {}});
    return w;
}

TEST_F(TextureDraw, EveryFormatEmitsItsWholeSequence) {
    for (uint8_t format = 0; format < 4; ++format) {
        // Needed for each format, since calls() starts at the first log entry.
        st().log.clear();
        ready(kObj, format);
        const kit::Preserved regs = kit::preserved();
        kit::call(0xABC8, {kObj});
        EXPECT_TRUE(regs == kit::preserved());
        EXPECT_EQ(calls(), expected(kObj, format, 4, 0)) << "format " << (int)format;
    }
}

TEST_F(TextureDraw, FilterFollowsTheScaleOfXAndY) {
    struct Row {
        float x, y, z;
        bool nearest;
    };
    // Only x and y both exactly 1 give the filter pair 4, 0. 0.999 or NaN in either gives 7, 1,
    // and z is ignored even when it is NaN.
    static const Row rows[] = {
        {1, 1, 3, true}, {1, 1, NAN, true}, {2, 1, 1, false}, {1, NAN, 1, false}, {1, 0.999f, 1, false},
    };
    for (const Row& row : rows) {
        st().log.clear();
        ready(kObj, 2);
        kit::plant_f32(kObj + TO_SCALE, {row.x, row.y, row.z});
        kit::call(0xABC8, {kObj});
        const auto filter = log_of(gfx_displaylist::TEX_FILTER);
        ASSERT_EQ(filter.size(), 1u);
        EXPECT_EQ(filter[0].args[0], row.nearest ? 4u : 7u) << row.x << " " << row.y;
        EXPECT_EQ(filter[0].args[1], row.nearest ? 0u : 1u) << row.x << " " << row.y;
    }
}

TEST_F(TextureDraw, ObjectsNotReadyOrSwitchedOffDrawNothing) {
    // Every state from 0 to 5 except the ready state 2. The log is not cleared between passes, so
    // the single check at the end covers all these calls and the switched-off one.
    for (uint32_t s : {0u, 1u, 3u, 4u, 5u}) {
        ready(kObj, 0);
        psp_write32(kObj + TO_STATE, s);
        kit::call(0xABC8, {kObj});
    }
    ready(kObj, 0);
    psp_write32(kObj + TO_DRAW, 0);
    const kit::Preserved regs = kit::preserved();
    kit::call(0xABC8, {kObj});
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_TRUE(st().log.empty());
}

TEST_F(TextureDraw, TwoObjectsEachEmitTheirOwnSequence) {
    ready(kObj, 0);
    // Placed 0x400 bytes on, past the end of the first object, so the two records do not overlap.
    ready(kObj + 0x400, 3);
    kit::call(0xABC8, {kObj});
    // The log length after the first draw marks where the second object's calls start.
    const size_t first = st().log.size();
    kit::call(0xABC8, {kObj + 0x400});
    std::vector<Call> all = calls();
    EXPECT_EQ(std::vector<Call>(all.begin(), all.begin() + first), expected(kObj, 0, 4, 0));
    EXPECT_EQ(calls(first), expected(kObj + 0x400, 3, 4, 0));
}

} // namespace
