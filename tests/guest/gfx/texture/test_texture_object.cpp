// Texture objects: create from texture image files of every format, the
// adopted CLUT, rejected headers and the refused short or unplaceable
// data, placement, the busy and ready tests, release and the load step
// over scripted file requests.
#include "tex_kit.h"
#include "guest/files/manager/exports.h"

using namespace tex_kit;

namespace {

// Follows texture objects from creation to release by calling the guest routines on records in
// guest memory, with scripted files and a tracked heap behind them. An object is opened into state
// 0 with the hash of its path as key, and the load step polls the request until it can create the
// texture, giving state 2, or fails, giving state 1. An object waiting on another's request sits
// in state 3 until the request is no longer listed, then moves to state 4. Release and reset lead
// back to state 5, where the constructor starts. The checks cover the fields, the live and freed
// blocks, and the number of polls and closes.
struct TextureObject : ::testing::Test {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(tex_kit::setup()); }
};

// One image and the values create must derive from it. bpp counts bytes per pixel, so the pixel
// data is w * h * bpp long.
struct FormatCase {
    uint8_t format;
    uint16_t w, h;
    uint32_t clut_size, clut_format, clut_blocks, tex_format, bpp;
};

// Joins the shared setup with a parameter, so each format runs as a test of its own on a fresh
// kit.
class CreateFormats : public TextureObject, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CreateFormats, CopiesClutPixelsAndScalesVertices) {
    const FormatCase& c = GetParam();
    // For the four rows this gives 2048, 128, 64 and 64 bytes.
    const uint32_t pixels = (uint32_t)c.w * c.h * c.bpp;
    File& f = file("pic", image_file(c.format, c.w, c.h, c.clut_size, pixels));
    construct(kObj);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0xA69C, {kObj, f.address, (uint32_t)f.data.size(), 0, 0, 0}), 1u);
    EXPECT_TRUE(before == kit::preserved());

    // The object begins with a copy of the file's 8-byte header.
    EXPECT_EQ(kit::bytes(kObj, 8), std::vector<uint8_t>(f.data.begin(), f.data.begin() + 8));
    EXPECT_EQ(u32(kObj + TO_CLUT_SIZE), c.clut_size);
    EXPECT_EQ(u32(kObj + TO_CLUT_FORMAT), c.clut_format);
    EXPECT_EQ(u32(kObj + TO_CLUT_BLOCKS), c.clut_blocks);
    EXPECT_EQ(u32(kObj + TO_TEX_FORMAT), c.tex_format);
    EXPECT_EQ(u32(kObj + TO_STATE), 2u);
    const uint32_t clut = u32(kObj + TO_CLUT), px = u32(kObj + TO_PIXELS);
    if (c.clut_size) {
        // Buffers that create allocates itself come from video memory, so a lower address would
        // mean a pointer into the file data was kept.
        ASSERT_GE(clut, kVramBase);
        EXPECT_EQ(kit::bytes(clut, c.clut_size),
                  std::vector<uint8_t>(f.data.begin() + 8, f.data.begin() + 8 + c.clut_size));
    } else {
        EXPECT_EQ(clut, 0u);
    }
    ASSERT_GE(px, kVramBase);
    EXPECT_EQ(u32(kObj + TO_PIXEL_SIZE), pixels);
    // Pixels start right behind the CLUT, at 8 + clut_size, and run to the end of the file.
    EXPECT_EQ(kit::bytes(px, pixels), std::vector<uint8_t>(f.data.begin() + 8 + c.clut_size, f.data.end()));
    // One live block for the pixels and one more when the format has a CLUT.
    EXPECT_EQ(st().heap.live.size(), c.clut_size ? 2u : 1u);

    // 0.015625 is 1/64, so a 64 by 32 picture scales the template by 1.0 across and 0.5 down. The
    // products are exact in binary, which allows comparison with ==.
    const float sx = (float)c.w * 0.015625f, sy = 0.015625f * (float)c.h;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t v = kObj + TO_VERTICES + 32 * i;
        for (uint32_t k = 0; k < 8; ++k) {
            // Of the eight floats in a vertex only 5 and 6 are scaled; the rest must equal the
            // template bit for value.
            const float want = k == 5 ? tmpl(i, k) * sx : k == 6 ? tmpl(i, k) * sy : tmpl(i, k);
            EXPECT_EQ(f32(v + 4 * k), want) << "vertex " << i << " field " << k;
        }
    }
    EXPECT_EQ(f32(kObj + TO_HALF_W), ((float)c.w * 0.5f) * 0.015625f);
    EXPECT_EQ(f32(kObj + TO_HALF_H), (0.5f * (float)c.h) * 0.015625f);
    EXPECT_EQ(log_of(kWritebackAllNid).size(), 1u);
    // Bytes the object does not use keep the marker.
    EXPECT_EQ(kit::bytes(kObj + 96, 32), std::vector<uint8_t>(32, kMarker));
    EXPECT_EQ(kit::bytes(kObj + 652, 116), std::vector<uint8_t>(116, kMarker));
}

INSTANTIATE_TEST_SUITE_P(Formats, CreateFormats,
                         ::testing::Values(FormatCase{0, 64, 32, 512, 2, 16, 5, 1},
                                           FormatCase{1, 16, 8, 1024, 3, 32, 5, 1},
                                           FormatCase{2, 8, 4, 0, 0xFFFFFFFFu, 0, 2, 2},
                                           FormatCase{3, 4, 4, 0, 0xFFFFFFFFu, 0, 3, 4}));

// Uses literal results for the 64 by 32 picture, so a mistake shared by the formulas of the format
// test and the guest code would still show.
TEST_F(TextureObject, FirstFormatCaseMatchesTheNumbersOfItsPicture) {
    File& f = file("pic", image_file(0, 64, 32, 512, 2048));
    construct(kObj);
    ASSERT_EQ(kit::call(0xA69C, {kObj, f.address, 8 + 512 + 2048, 0, 0, 0}), 1u);
    EXPECT_EQ(f32(kObj + TO_HALF_W), 0.5f);
    EXPECT_EQ(f32(kObj + TO_HALF_H), 0.25f);
    // Screen position (0, 0): the placement that create ends with.
    EXPECT_EQ(f32(kObj + TO_TRANSLATE), -3.25f);
    EXPECT_EQ(f32(kObj + TO_TRANSLATE + 4), 1.875f);
}

TEST_F(TextureObject, AdoptedClutKeepsThePixelsBehindTheFormatsClut) {
    File& f = file("pic", image_file(1, 16, 8, 1024, 128));
    construct(kObj);
    // Passed as the fourth argument, this address replaces the file's own CLUT. The CLUT bytes in
    // the file are still stepped over, so the pixels are read from 8 + 1024.
    const uint32_t mine = 0x08500000;
    ASSERT_EQ(kit::call(0xA69C, {kObj, f.address, (uint32_t)f.data.size(), mine, 0, 0}), 1u);
    EXPECT_EQ(u32(kObj + TO_CLUT), mine);
    EXPECT_EQ(u32(kObj + TO_CLUT_SIZE), 1024u);
    EXPECT_EQ(st().heap.live.size(), 1u); // the pixels only
    EXPECT_EQ(kit::bytes(u32(kObj + TO_PIXELS), 128), std::vector<uint8_t>(f.data.begin() + 8 + 1024, f.data.end()));
}

TEST_F(TextureObject, CallerBuffersAreAdoptedWithoutCopies) {
    const uint32_t hdr = kData;
    // With no CLUT and no pixels this is the bare 8-byte header; the pixels are given by address,
    // and 64 is 8 * 4 * 2 bytes.
    const std::vector<uint8_t> d = image_file(2, 8, 4, 0, 0);
    kit::plant(hdr, d.data(), d.size());
    construct(kObj);
    EXPECT_EQ(kit::call(0xA9D8, {kObj, hdr, 0, 0x08510000, 64}), 1u);
    EXPECT_EQ(u32(kObj + TO_PIXELS), 0x08510000u);
    EXPECT_EQ(u32(kObj + TO_PIXEL_SIZE), 64u);
    EXPECT_EQ(u32(kObj + TO_CLUT), 0u);
    // Adopted buffers stay the caller's: nothing may be allocated on their behalf.
    EXPECT_TRUE(st().heap.live.empty());
}

// A file that create must refuse, with the point where it stops. fail_vram counts allocations from
// 0, so 1 lets the CLUT through and fails the pixels, and -1 fails none. vram_calls shows how far
// create got before giving up.
struct RejectCase {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t size; // 0: the data's own
    int fail_vram; // which video-memory allocation answers 0
    size_t vram_calls;
    uint32_t refusal; // TEX_REFUSE_KINDS: none
};

class CreateRejects : public TextureObject, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(CreateRejects, FailsWithNothingLeftAllocated) {
    const RejectCase& c = GetParam();
    const uint32_t a = kData;
    kit::plant(a, c.data.data(), c.data.size());
    construct(kObj);
    // Taken after construction and before the call, so it holds the values a refused create has to
    // leave in place.
    const std::vector<uint8_t> before = kit::bytes(kObj, TO_SIZE);
    st().heap.fail_vram = c.fail_vram;
    const kit::Preserved regs = kit::preserved();
    EXPECT_EQ(kit::call(0xA69C, {kObj, a, c.size ? c.size : (uint32_t)c.data.size(), 0, 0, 0}), 0u) << c.what;
    EXPECT_TRUE(regs == kit::preserved());
    // The header is copied before the checks, so it is present even in a refused object.
    EXPECT_EQ(kit::bytes(kObj, 8), std::vector<uint8_t>(c.data.begin(), c.data.begin() + 8));
    const std::vector<uint8_t> after = kit::bytes(kObj, TO_SIZE);
    // Buffers, state and key as they were; the header's fields may be set.
    for (uint32_t off : {TO_CLUT, TO_PIXELS, TO_PIXEL_SIZE, TO_STATE, TO_KEY, TO_DRAW})
        EXPECT_EQ(std::vector<uint8_t>(after.begin() + off, after.begin() + off + 4),
                  std::vector<uint8_t>(before.begin() + off, before.begin() + off + 4))
            << c.what << " +" << off;
    // From +48 on nothing may change, so a refused object keeps its placement, scale and vertex
    // bytes.
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 48, after.end()), std::vector<uint8_t>(before.begin() + 48, before.end()));
    // When the pixels find no room, the CLUT is already allocated and has to be given back.
    EXPECT_TRUE(st().heap.live.empty()) << c.what;
    EXPECT_EQ((size_t)st().heap.vram_calls, c.vram_calls) << c.what;
    // A refusal raises its own counter by one and no other. Rows holding TEX_REFUSE_KINDS match no
    // index, so they expect zero throughout: a bad header is refused without being counted.
    for (uint32_t k = 0; k < TEX_REFUSE_KINDS; ++k)
        EXPECT_EQ(tex_refusals((TexRefusal)k), k == c.refusal ? 1u : 0u) << c.what << " kind " << k;
}

// The short row states 519 bytes, one less than header and CLUT need, and must stop before any
// allocation.
INSTANTIATE_TEST_SUITE_P(
    Headers, CreateRejects,
    ::testing::Values(RejectCase{"format 4", image_file(4, 8, 8, 0, 64), 0, -1, 0, TEX_REFUSE_KINDS},
                      RejectCase{"first byte 0x70", image_file(0, 8, 8, 512, 64, 0x70), 0, -1, 0, TEX_REFUSE_KINDS},
                      RejectCase{"shorter than header and CLUT", image_file(0, 8, 8, 512, 0), 8 + 511, -1, 0,
                                 TEX_REFUSE_SHORT},
                      RejectCase{"no room for the CLUT", image_file(0, 8, 8, 512, 64), 0, 0, 1, TEX_REFUSE_VRAM},
                      RejectCase{"no room for the pixels", image_file(1, 8, 8, 1024, 64), 0, 1, 2, TEX_REFUSE_VRAM},
                      RejectCase{"no room for direct pixels", image_file(3, 2, 2, 0, 16), 0, 0, 1,
                                 TEX_REFUSE_VRAM}));

TEST_F(TextureObject, DataOfExactlyHeaderAndClutStillCreates) {
    // The nearest edge to the refused short data: an empty pixel buffer.
    File& f = file("pic", image_file(0, 8, 8, 512, 0));
    construct(kObj);
    // 520 bytes are the header and the CLUT and leave 520 - 520 = 0 for pixels. The call must
    // still succeed and end in the ready state.
    EXPECT_EQ(kit::call(0xA69C, {kObj, f.address, 8 + 512, 0, 0, 0}), 1u);
    EXPECT_EQ(u32(kObj + TO_PIXEL_SIZE), 0u);
    EXPECT_EQ(u32(kObj + TO_STATE), 2u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_SHORT), 0u);
}

TEST_F(TextureObject, ConstructorAndDestructor) {
    // The marker makes each byte the constructor writes stand out from those it leaves alone.
    kit::fill(kObj, TO_SIZE, kMarker);
    // Nothing but +8, +16, +36, +44, +48 to +95 and the table pointer +648.
    const kit::Untouched u(kObj, 768);
    EXPECT_EQ(kit::call(0xA4E4, {kObj}), kObj);
    EXPECT_TRUE(u.only({{8, 4}, {16, 4}, {36, 4}, {44, 4}, {48, 48}, {648, 4}}));
    EXPECT_EQ(u32(kObj + TO_VTABLE), 0x000F6BD8u);
    EXPECT_EQ(u32(kObj + TO_STATE), 5u);
    for (uint32_t off : {TO_CLUT, TO_PIXELS, TO_DRAW}) EXPECT_EQ(u32(kObj + off), 0u);
    // Nine zero floats and three ones make up the 48 bytes from +48 to +95.
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(f32(kObj + TO_SCREEN + 4 * i), 0.0f);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(f32(kObj + TO_SCALE + 4 * i), 1.0f);

    // The destructor may free its object, so it gets a real heap block whose release can be
    // recorded.
    const uint32_t block = alloc_block(false, TO_SIZE);
    // Bit 0 of the flags decides whether the block is freed: 2 only destroys, 3 also frees. The
    // table pointer is cleared first, because the destructor must write it again either way.
    for (uint32_t flags : {2u, 3u}) {
        psp_write32(block + TO_VTABLE, 0);
        kit::call(0xA58C, {block, flags});
        EXPECT_EQ(u32(block + TO_VTABLE), 0x000F6BD8u);
        EXPECT_EQ(st().heap.freed.size(), flags & 1) << flags;
    }
    // A null object is accepted even with the free bit set, and the count stays at 1.
    kit::call(0xA58C, {0, 3});
    EXPECT_EQ(st().heap.freed.size(), 1u);
}

// A picture size and screen position in pixels, with the translation expected from them.
struct PlaceCase {
    uint16_t w, h;
    float px, py, x, y;
};

TEST_F(TextureObject, PlacementRows) {
    // x is half_w * (2 * px + w - 480) / w, and y the same with 272 and the sign turned. For 16 by
    // 16 at 472, 264 that is 0.125 * 480 / 16 = 3.75 and -0.125 * 272 / 16 = -2.125. A centred
    // picture gives zero.
    static const PlaceCase rows[] = {
        {64, 32, 0, 0, -3.25f, 1.875f},
        {64, 32, 208, 120, 0.0f, 0.0f},
        {480, 272, 0, 0, 0.0f, 0.0f},
        {16, 16, 472, 264, 3.75f, -2.125f}, // bottom-right corner
        {600, 300, -10, 5, (600.0f * 0.5f * 0.015625f) * (120.0f + -20.0f) / 600.0f,
         (0.5f * 300.0f * 0.015625f) * -(10.0f + 28.0f) / 300.0f},
    };
    for (const PlaceCase& c : rows) {
        kit::fill(kObj, TO_SIZE, kMarker);
        kit::plant16(kObj + TO_WIDTH, {c.w, c.h});
        kit::plant_f32(kObj + TO_SCREEN, {c.px, c.py});
        // Placement reads the stored half sizes, so they are planted here as create would have set
        // them.
        kit::plant_f32(kObj + TO_HALF_W, {(c.w * 0.5f) * 0.015625f, (0.5f * c.h) * 0.015625f});
        kit::call(0xA624, {kObj});
        EXPECT_EQ(f32(kObj + TO_TRANSLATE), c.x) << c.w << "x" << c.h << " at " << c.px;
        EXPECT_EQ(f32(kObj + TO_TRANSLATE + 4), c.y) << c.w << "x" << c.h << " at " << c.py;
        // The marker must survive in z: placement moves the object in x and y only.
        EXPECT_EQ(u32(kObj + TO_TRANSLATE + 8), 0xA5A5A5A5u);
    }
}

TEST_F(TextureObject, BusyAndReadyTestsByState) {
    for (uint32_t s = 0; s < 7; ++s) {
        psp_write32(kObj + TO_STATE, s);
        // Busy means state 0, its own request under way, or state 3, waiting on another's. Ready
        // is state 2 alone, so the two answers are never both 1.
        EXPECT_EQ(kit::call(0xAA7C, {kObj}), s == 0 || s == 3 ? 1u : 0u) << s;
        EXPECT_EQ(kit::call(0xAAA0, {kObj}), s == 2 ? 1u : 0u) << s;
    }
    psp_write32(kObj + TO_STATE, 0xFFFFFFFFu);
    EXPECT_EQ(kit::call(0xAA7C, {kObj}), 0u);
}

TEST_F(TextureObject, ReleaseFreesOwnBuffersAndResets) {
    File& f = file("pic", image_file(0, 8, 8, 512, 64));
    construct(kObj);
    ASSERT_EQ(kit::call(0xA69C, {kObj, f.address, (uint32_t)f.data.size(), 0, 0, 0}), 1u);
    const uint32_t clut = u32(kObj + TO_CLUT), px = u32(kObj + TO_PIXELS);
    kit::call(0xAA1C, {kObj});
    // The pixels go first and the CLUT second, the reverse of the order in which create allocates
    // them.
    EXPECT_EQ(st().heap.freed, (std::vector<uint32_t>{px, clut}));
    EXPECT_TRUE(st().heap.live.empty());
    for (uint32_t off : {TO_CLUT, TO_CLUT_SIZE, TO_PIXELS, TO_PIXEL_SIZE}) EXPECT_EQ(u32(kObj + off), 0u);
    EXPECT_EQ(u32(kObj + TO_STATE), 5u);

    // Without buffers: no free, the reset still runs.
    psp_write32(kObj + TO_STATE, TO_READY);
    // The first release left both pointers at zero, so this one frees nothing and the count stays
    // at 2.
    kit::call(0xAA1C, {kObj});
    EXPECT_EQ(st().heap.freed.size(), 2u);
    EXPECT_EQ(u32(kObj + TO_STATE), 5u);

    // Reset alone frees nothing.
    kit::plant32(kObj + TO_CLUT, {0x1234, 512, 0x5678, 64});
    psp_write32(kObj + TO_STATE, TO_READY);
    kit::call(0xAA00, {kObj});
    for (uint32_t off : {TO_CLUT, TO_CLUT_SIZE, TO_PIXELS, TO_PIXEL_SIZE}) EXPECT_EQ(u32(kObj + off), 0u);
    EXPECT_EQ(u32(kObj + TO_STATE), 5u);
    EXPECT_EQ(st().heap.freed.size(), 2u);
}

TEST_F(TextureObject, OpenStoresKeyAndStateAndAnswersByStatus) {
    for (uint32_t status : {0u, 1u, 0xFFFFFFFFu}) {
        // Drops the previous pass's script so that each status starts with a new file entry.
        st().files.clear();
        file("tex/a.pd", image_file(2, 2, 2, 0, 8), 0, status);
        kit::plant_str(kData, "tex/a.pd");
        construct(kObj);
        // Only a status of all ones makes open answer 0. The key and state 0 are stored in each
        // case, so a caller has to look at the return value.
        EXPECT_EQ(kit::call(0xA5C8, {kObj, kData, 0x77}), status == 0xFFFFFFFFu ? 0u : 1u);
        EXPECT_EQ(u32(kObj + TO_KEY), name_hash("tex/a.pd"));
        EXPECT_EQ(u32(kObj + TO_STATE), 0u);
    }
    // The three passes add up in the call log, and the arguments of the last one are checked. The
    // third argument of open is handed on as 0x77.
    ASSERT_EQ(calls_of(files_manager::OPEN_MEMBER).size(), 3u);
    const kit::FakeCall& open = calls_of(files_manager::OPEN_MEMBER).back();
    EXPECT_EQ(open.args[2], 0x77u);
    EXPECT_EQ(open.args[3], 0xFFFFu);
    EXPECT_EQ(open.args[4], 0u);
}

// The load step, frame by frame, over a scripted request.
TEST_F(TextureObject, LoadStepBringsAnOpenedObjectToReadyAndClosesTheRequest) {
    // The 2 keeps the request pending for two polls. Open uses the first and the first step the
    // second, so the next step is the one that finds the data.
    File& f = file("a.pd", image_file(3, 2, 2, 0, 16), 2);
    kit::plant_str(kData, "a.pd");
    construct(kObj);
    kit::call(0xA5C8, {kObj, kData, 0}); // one status poll used up
    kit::call(0xAAB0, {kObj});
    EXPECT_EQ(u32(kObj + TO_STATE), 0u);
    EXPECT_EQ(f.status_polls, 2u);
    EXPECT_EQ(f.closes, 0u);
    const kit::Preserved regs = kit::preserved();
    kit::call(0xAAB0, {kObj});
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_EQ(u32(kObj + TO_STATE), 2u);
    // Once the data is copied the key is cleared and the request closed exactly once, so the
    // object no longer refers to the file.
    EXPECT_EQ(u32(kObj + TO_KEY), 0u);
    EXPECT_EQ(f.closes, 1u);
    EXPECT_EQ(kit::bytes(u32(kObj + TO_PIXELS), 16), std::vector<uint8_t>(f.data.begin() + 8, f.data.end()));
    // Ready: later steps do nothing.
    kit::call(0xAAB0, {kObj});
    // Still three polls: a ready object returns before asking for the status.
    EXPECT_EQ(f.status_polls, 3u);
}

// A request that ends badly, with the state and the number of closes it must lead to.
struct StepCase {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t status;
    uint32_t state_after;
    uint32_t closes;
};

class LoadStepFailures : public TextureObject, public ::testing::WithParamInterface<StepCase> {};

TEST_P(LoadStepFailures, EndInStateOne) {
    const StepCase& c = GetParam();
    File& f = file("a.pd", c.data, 0, c.status);
    kit::plant_str(kData, "a.pd");
    construct(kObj);
    kit::call(0xA5C8, {kObj, kData, 0});
    // One step is enough, since the script keeps nothing pending.
    kit::call(0xAAB0, {kObj});
    EXPECT_EQ(u32(kObj + TO_STATE), c.state_after) << c.what;
    EXPECT_EQ(f.closes, c.closes) << c.what;
    // Whether the request or the data was at fault, no buffer may stay behind.
    EXPECT_TRUE(st().heap.live.empty()) << c.what;
    // A failed object stays failed.
    const uint32_t polls = f.status_polls;
    // State 1 is final for the load step: another call must not poll again.
    kit::call(0xAAB0, {kObj});
    EXPECT_EQ(f.status_polls, polls);
}

// A failed request is not closed, while one that delivered unusable data is closed once. The short
// file has 8 + 1000 bytes, less than the 8 + 1024 that format 1 needs.
INSTANTIATE_TEST_SUITE_P(Files, LoadStepFailures,
                         ::testing::Values(StepCase{"request failed", image_file(3, 2, 2, 0, 16), 2, TO_FAILED, 0},
                                           StepCase{"bad magic", image_file(3, 2, 2, 0, 16, 0x51), 1, TO_FAILED, 1},
                                           StepCase{"short data", image_file(1, 2, 2, 1000, 0), 1, TO_FAILED, 1}));

TEST_F(TextureObject, LoadStepOfAWaitingObject) {
    // Five pending polls keep the first object's request open while the second one waits on it.
    file("a.pd", image_file(3, 2, 2, 0, 16), 5);
    kit::plant_str(kData, "a.pd");
    construct(kObj);
    kit::call(0xA5C8, {kObj, kData, 0});
    construct(kObj + 0x400);
    // State and key are neighbouring words, so this makes the second object wait on the request
    // opened by the first.
    kit::plant32(kObj + 0x400 + TO_STATE, {TO_SHARED, u32(kObj + TO_KEY)});
    kit::call(0xAAB0, {kObj + 0x400});
    EXPECT_EQ(u32(kObj + 0x400 + TO_STATE), 3u);
    // Taking the request off the list is what ends the wait: state 3 holds while it is listed and
    // becomes 4 afterwards.
    st().files[name_hash("a.pd")].listed = false;
    kit::call(0xAAB0, {kObj + 0x400});
    EXPECT_EQ(u32(kObj + 0x400 + TO_STATE), 4u);
    // Listing it again must not bring the wait back; state 4 stays.
    st().files[name_hash("a.pd")].listed = true;
    kit::call(0xAAB0, {kObj + 0x400});
    EXPECT_EQ(u32(kObj + 0x400 + TO_STATE), 4u);
    // States 1, 2, 4, 5 take no file-manager step.
    for (uint32_t s : {1u, 2u, 4u, 5u, 9u}) {
        st().log.clear();
        // The object still holds the key from its open call, so an unchanged call count shows that
        // the state alone stops the step. The value 9 covers a state outside the known ones.
        const size_t calls = kit::call_log().size();
        psp_write32(kObj + TO_STATE, s);
        kit::call(0xAAB0, {kObj});
        EXPECT_EQ(kit::call_log().size(), calls) << s;
        EXPECT_EQ(u32(kObj + TO_STATE), s);
    }
}

} // namespace
