// The chunk walkers and the data loader on chunked files the tests build.
#include "gdata_kit.h"

namespace {

using namespace gd_kit;

// Runs the guest's chunk routines and data loader on files built and planted by the host. The
// fixture's helpers wrap the header check, the child counter and the two finders, whose answers
// are compared with chunk addresses in guest memory. GdataLoader builds on it with the tables the
// loaders look up and one object that is loaded repeatedly. Its tests tell from the image's format
// or width which loader or picture was taken, and from a tracked heap block whether the object was
// reset.
class GdataChunks : public ::testing::Test {
protected:
    void SetUp() override { gd_kit::setup(); }

    uint32_t check(uint32_t data, uint32_t size) { return kit::call(0xCA818, {data, size}); }
    uint32_t count(uint32_t chunk, uint32_t type) { return kit::call(0xCA8D4, {chunk, type}); }
    uint32_t find(uint32_t chunk, uint32_t type, uint32_t n) { return kit::call(0xCA92C, {chunk, type, n}); }
    uint32_t find_picture(uint32_t data, uint32_t n) { return kit::call(0xCA894, {data, 0x77, n}); }
};

TEST_F(GdataChunks, HeaderCheck) {
    const uint32_t file = plant_file(chunked_file(root({})));
    struct Row {
        const char* what;
        uint32_t patch_at;  // offset of a byte to change, or ~0
        uint8_t value;
        uint32_t size;
        uint32_t want;
    };
    // Size 0 means that no size is given and skips the size test; otherwise fewer than 32 bytes
    // are refused. The patches change one byte in each of the first three words, and the last row
    // shows that the fourth is free to differ.
    const Row rows[] = {
        {"well formed, no size", ~0u, 0, 0, 1},
        {"size 32", ~0u, 0, 32, 1},
        {"size 31", ~0u, 0, 31, 0},
        {"size 20", ~0u, 0, 20, 0},
        {"size 1", ~0u, 0, 1, 0},
        {"first word", 0, 'm', 0, 0},
        {"second word", 5, '1', 0, 0},
        {"third word", 8, 'X', 0, 0},
        {"byte after PSP", 11, ' ', 0, 0},
        {"fourth word is not read", 12, 0x00, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Planting the file again undoes the previous row's patch; without it later rows would
        // fail for the wrong reason.
        plant_file(chunked_file(root({})));
        if (row.patch_at != ~0u) kit::plant8(file + row.patch_at, {row.value});
        EXPECT_EQ(check(file, row.size), row.want);
    }
    EXPECT_EQ(check(0, 0), 0u);
    EXPECT_EQ(kit::call(0xCA8C8, {0}), 0u);
    EXPECT_EQ(kit::call(0xCA8C8, {file}), file + 16);
}

TEST_F(GdataChunks, CountAndFindDirectChildren) {
    // Root: picture, type 7 (with a picture inside), picture, image.
    const Chunk inner = picture({});
    const uint32_t file = plant_file(chunked_file(root({picture({record(1)}), Chunk{7, {9, 9}, {inner}},
                                                      picture({}), image({})})));
    const uint32_t rc = file + 16;
    std::vector<uint32_t> kids;
    // The host walks the children itself to get the expected addresses. Both offsets count from
    // the start of the chunk that holds them, and the parent's own next offset marks where its
    // children end.
    for (uint32_t c = rc + psp_read32(rc + CH_CHILD); c < rc + psp_read32(rc + CH_NEXT); c += psp_read32(c + CH_NEXT))
        kids.push_back(c);
    ASSERT_EQ(kids.size(), 4u);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(count(rc, 0), 4u);
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(count(rc, CH_PICTURE), 2u) << "the picture inside the type-7 chunk is not a direct child";
    EXPECT_EQ(count(rc, CH_IMAGE), 1u);
    EXPECT_EQ(count(rc, 5), 0u);
    EXPECT_EQ(count(0, 0), 0u);
    EXPECT_EQ(count(kids[2], 0), 0u) << "a chunk without children";
    struct Row {
        uint32_t type, index, want;
    };
    // Type 0 matches any child, and indexes start at 0 among the matches: picture 1 is the third
    // child because the type-7 chunk is passed over. Index 0xFFFFFFFF must find nothing instead of
    // wrapping round to a child.
    const Row rows[] = {
        {CH_PICTURE, 0, kids[0]}, {CH_PICTURE, 1, kids[2]}, {CH_PICTURE, 2, 0},
        {0, 1, kids[1]},          {0, 3, kids[3]},          {0, 4, 0},
        {CH_IMAGE, 0, kids[3]},   {CH_PICTURE, 0xFFFFFFFF, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(find(rc, row.type, row.index), row.want) << row.type << "/" << row.index;
    EXPECT_EQ(find(0, 0, 0), 0u);
    EXPECT_EQ(find(kids[2], 0, 0), 0u);
    EXPECT_EQ(find_picture(file, 1), kids[2]);
    EXPECT_EQ(find_picture(file, 2), 0u);
    EXPECT_TRUE(before == kit::preserved());
}

// A next-sibling offset of 0 or one that wraps ends the walk at that chunk
// (it is still counted); an offset that lands exactly on the parent's end
// ends it without a refusal.
TEST_F(GdataChunks, DamagedStepsEndTheWalk) {
    struct Row {
        const char* what;
        int64_t next;
        uint32_t counted;
        GdRefusal refusal;
    };
    // GD_REFUSE_KINDS is one past the last kind and means that no refusal is expected; a next of
    // -1 leaves the offset as built. The field is 64 bits wide so that -1 stays distinct from
    // 0xFFFFFF00.
    const Row rows[] = {
        {"offset 0", 0, 2, GD_REFUSE_STEP_ZERO},
        {"offset wraps", 0xFFFFFF00, 2, GD_REFUSE_STEP_WRAP},
        {"offset past the parent", 0x10000, 2, GD_REFUSE_KINDS},
        {"well formed", -1, 3, GD_REFUSE_KINDS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gd_kit::setup();
        Chunk bad = picture({});
        bad.next_override = row.next;
        const uint32_t file = plant_file(chunked_file(root({picture({}), bad, picture({})})));
        EXPECT_EQ(count(file + 16, 0), row.counted);
        EXPECT_EQ(find(file + 16, 0, 2) != 0, row.counted == 3);
        // Going through all kinds also catches a refusal counted under the wrong one.
        for (uint32_t k = 0; k < GD_REFUSE_KINDS; ++k)
            EXPECT_EQ(gd_refusals((GdRefusal)k), k == (uint32_t)row.refusal ? 2u : 0u) << k;  // count and find
    }
}

// The picture parser walks with the same steps: a child whose offset is 0
// is loaded and ends the walk.
TEST_F(GdataChunks, ParserEndsAtAZeroStep) {
    Chunk rec = record(1);
    rec.next_override = 0;
    const uint32_t file = plant_file(chunked_file(root({picture({image({}), rec, record(2)})})));
    const uint32_t o = kit::call(0xC6C78, {first_picture(file)});
    ASSERT_NE(o, 0u);
    // Counting and loading have to stop at the same chunk. If the loading walk went on to the
    // second record, it would store past a table of 4 bytes, one word per record.
    EXPECT_EQ(obj32(o, GD_RECORD_COUNT), 1u) << "the table has room for the one record counted";
    EXPECT_EQ(heap().live[obj32(o, GD_RECORDS)], 4u);
    EXPECT_NE(obj32(o, GD_IMAGE), 0u);
    EXPECT_GE(gd_refusals(GD_REFUSE_STEP_ZERO), 1u);
}

// ---- data loader ---------------------------------------------------------------

class GdataLoader : public GdataChunks {
protected:
    void SetUp() override {
        GdataChunks::SetUp();
        kit::plant32(0x000F2AC8 + 4 * 5, {5});        // TIM2 type 5: 8-bit indices
        kit::plant32(0x000F2AE0 + 4 * 5, {0xCA738});  // and its copy routine
        kit::plant32(0x000F2A54 + 4 * (24 - 4), {0xC9448});  // the BMP arm for 24 bits
        // A null chunk yields an empty object. It is kept for the whole test, so each load also
        // has to cope with what the previous one left on it.
        object_ = kit::call(0xC6C78, {0});
    }
    uint32_t load(uint32_t object, uint32_t data, uint32_t size, uint32_t index) {
        return kit::call(0xC6F58, {object, data, size, index});
    }
    uint32_t object_ = 0;
};

// One 1 x 1 picture of each kind; the loader that takes it shows in the
// image's format: 5 from the TIM2 loader, 3 from the BMP loader's 24-bit
// arm, 1 from the TGA loader's 16-bit pixels.
std::vector<uint8_t> tim2_file() {
    std::vector<uint8_t> f = {'T', 'I', 'M', '2', 4, 0, 1, 0};
    f.resize(0x10, 0);
    std::vector<uint8_t> p;
    // The picture's total size: its 0x40-byte header and one index byte.
    put32(p, 0x41);
    put32(p, 0);
    put32(p, 1);
    put16(p, 0x40);
    put16(p, 0);
    p.push_back(0);
    p.push_back(1);  // one level
    p.push_back(0);  // no colour table
    p.push_back(5);  // 8-bit indices
    put16(p, 1);
    put16(p, 1);
    p.resize(0x40, 0);
    p.push_back(0x5A);
    f.insert(f.end(), p.begin(), p.end());
    return f;
}
std::vector<uint8_t> bmp_file() {
    std::vector<uint8_t> f;
    put16(f, 0x4D42);
    // 54 bytes of headers and one row: three colour bytes padded to 4.
    put32(f, 58);
    put32(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, 1);
    put32(f, 1);
    put16(f, 1);
    put16(f, 24);
    for (int i = 0; i < 6; ++i) put32(f, 0);
    for (uint8_t b : {1, 2, 3, 0}) f.push_back(b);
    return f;
}
std::vector<uint8_t> tga_file() {
    // TGA has no signature at the front, which is why it serves as the fallback. Type 2 is
    // uncompressed true colour.
    std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(f, 1);
    put16(f, 1);
    f.push_back(16);
    f.push_back(0x20);
    f.push_back(0x1F);
    f.push_back(0);
    return f;
}

TEST_F(GdataLoader, ChoosesTheLoaderByTheFirstBytes) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t size;
        uint32_t format;  // 0xFF: refused before any loader
    };
    const std::vector<uint8_t> damaged = {'M', 'I', 'G', '.', '0', '0', '.', '2'};
    // A size of 1 or 3 is refused even for good files, while 4 is enough to choose a loader. The
    // 32-byte minimum belongs to chunked files, so a BMP passes with size 20. Data that begins
    // like a chunked file but fails the header check is refused and does not fall through to the
    // TGA loader.
    const Row rows[] = {
        {"TIM2", tim2_file(), 0, 5},         {"BM", bmp_file(), 0, 3},        {"BM with size 20", bmp_file(), 20, 3},
        {"anything else", tga_file(), 4, 1}, {"size 1", tim2_file(), 1, 0xFF}, {"size 3", bmp_file(), 3, 0xFF},
        {"damaged chunked header", damaged, 0, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what a longer file from the previous row left behind.
        kit::fill(kFile, 256, 0);
        kit::plant(kFile, row.file.data(), row.file.size());
        // A heap block hung on the object works as a witness: a loader that resets the object
        // frees it, a refusal leaves it in place.
        const uint32_t list = kit::call(GD_ALLOC1, {16});
        psp_write32(object_ + GD_LIST, list);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(load(object_, kFile, row.size, 0), row.format == 0xFF ? 0u : 1u);
        EXPECT_TRUE(before == kit::preserved());
        if (row.format == 0xFF) {
            EXPECT_EQ(obj32(object_, GD_LIST), list) << "refused before any loader touched the object";
            // Nothing freed the witness here, so the test detaches it first and then releases it;
            // the next row can attach its own without a leak.
            psp_write32(object_ + GD_LIST, 0);
            kit::call(GD_FREE1, {list});
            continue;
        }
        ASSERT_NE(obj32(object_, GD_IMAGE), 0u);
        EXPECT_EQ(psp_read16(obj32(object_, GD_IMAGE) + IB_FORMAT), row.format);
        EXPECT_FALSE(live(list)) << "the loader reset the object";
    }
    EXPECT_EQ(load(0, kFile, 0, 0), 0u);
    EXPECT_EQ(load(object_, 0, 0, 0), 0u);
}

TEST_F(GdataLoader, ChunkedFilesGoToThePictureParser) {
    BlockSpec second;
    second.width = 32;
    // The type-8 chunk between the pictures shows that the index counts pictures, not children:
    // index 1 has to reach the 32-wide image.
    const std::vector<uint8_t> file = chunked_file(root({picture({image({})}), Chunk{8, {}, {}},
                                                        picture({image(second)})}));
    plant_file(file);
    const uint32_t list = kit::call(GD_ALLOC1, {16});
    psp_write32(object_ + GD_LIST, list);
    EXPECT_EQ(load(object_, kFile, 20, 0), 0u) << "a size from 1 to 31 refuses a chunked file";
    EXPECT_EQ(load(object_, kFile, 0, 2), 0u) << "no third picture";
    EXPECT_EQ(obj32(object_, GD_LIST), list) << "a refused file leaves the object untouched";
    EXPECT_TRUE(live(list));
    // The real file size passes the same check that refused 20.
    EXPECT_EQ(load(object_, kFile, (uint32_t)file.size(), 1), 1u);
    EXPECT_EQ(psp_read16(obj32(object_, GD_IMAGE) + IB_WIDTH), 32u);
    EXPECT_EQ(load(object_, kFile, 0, 0), 1u);
    EXPECT_EQ(psp_read16(obj32(object_, GD_IMAGE) + IB_WIDTH), 4u);
    // Two live blocks after two successful loads mean that the list and the first load's image
    // were released, not leaked.
    EXPECT_EQ(live_count(), 2u);
}

} // namespace
