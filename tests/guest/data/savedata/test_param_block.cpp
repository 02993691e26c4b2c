// The savedata parameter block: one golden image per starting operation,
// the side records the fill sets up, the texts, the mode setters, the
// install starter and the save steps' setters.
#include "savedata_kit.h"

#include <gtest/gtest.h>

namespace {

using namespace sk;

// Calls the guest routines that fill the savedata and install parameter blocks and compares guest
// memory with images built on the host. Areas are first filled with a marker such as 0xEE, 0xCC or
// 0x5A, so that a byte the guest skips and one it clears look different. golden() gives the full
// image for a starter from the texts of plant_texts() and the arguments listed in kOps. The
// remaining tests check the list records, the mode, text and file setters, the size query and the
// install block, each against its own expected bytes.
constexpr uint32_t kFileName = 0x08800000, kSaveNameAt = 0x08800040, kBuffer = 0x08900000;
// Both names are longer than their fields, so the cut shows in the image: FILENAME_IS_ and
// SAVENAME_LONGER_THA are what is left.
const std::string kLongFile = "FILENAME_IS_TOO_LONG";    // cut at 12
const std::string kLongSave = "SAVENAME_LONGER_THAN_19"; // cut at 19

std::string repeat(char c, size_t n) { return std::string(n, c); }

// Copies the host's byte order, so the image fits the guest's only on a little-endian host.
// Nothing checks the range: off + 4 must stay inside b.
void put32(std::vector<uint8_t>& b, uint32_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }
// Writes at most keep characters and no terminator. The byte behind the text must be zero already,
// as in golden(), or be cleared by the caller first, as the install test does.
void put_str(std::vector<uint8_t>& b, uint32_t off, const std::string& s, size_t keep) {
    std::memcpy(&b[off], s.data(), std::min(s.size(), keep));
}

// The block as the table of its fields gives it, for a fill with these names.
std::vector<uint8_t> golden(const std::string* save, const std::string* file, uint32_t buffer, uint32_t size,
                            uint32_t mode, uint32_t multi, uint32_t result) {
    // A field not set below must read 0 after the fill, and the terminators of the texts come from
    // here as well.
    std::vector<uint8_t> b(SB_SIZE, 0);
    const uint32_t header[7] = {0x600, 0, 0, 0x11, 0x13, 0x12, 0x10};
    for (uint32_t i = 0; i < 7; ++i) put32(b, 4 * i, header[i]);
    put32(b, 0x1C, result);
    put32(b, 0x30, mode);
    put32(b, 0x38, 1);
    put_str(b, 0x3C, kGameName, 12);
    if (save) put_str(b, 0x4C, *save, 19);
    // This and the later kIm values are guest addresses of side records inside the manager, so the
    // block is valid only as long as the manager stays where it is.
    put32(b, 0x60, kIm + 0x3C);
    if (file) put_str(b, 0x64, *file, 12);
    put32(b, 0x74, buffer);
    put32(b, 0x78, size);
    put32(b, 0x7C, size);
    // 127 characters and a zero fill 0x80 to 0xFF exactly, and the next text starts at 0x100. In
    // the same way 0x180 + 1023 + 1 = 0x580, where the next byte is set to 1; a copy one character
    // too long would lose its terminator.
    put_str(b, 0x80, repeat('T', 200), 127);
    put_str(b, 0x100, "Second", 127);
    put_str(b, 0x180, repeat('L', 1100), 1023);
    b[0x580] = 1;
    put32(b, 0x5C4, kIm + 0x13CC);
    put32(b, 0x5D0, kIm + 0x135C);
    put32(b, 0x5D4, kIm + 0x1370);
    put32(b, 0x5D8, kIm + 0x13B0);
    const std::vector<uint8_t> key = kit::bytes(SD_DEFAULT_KEY, 16);
    std::memcpy(&b[0x5DC], key.data(), 16);
    put32(b, 0x5F0, multi);
    put32(b, 0x5F4, kIm + 0x694);
    put32(b, 0x5F8, kIm + 0x6E8);
    put32(b, 0x5FC, kIm + 0x658);
    return b;
}

void plant_texts() {
    kit::plant_str(kIm + IM_TITLE, repeat('T', 127));
    // Has to come after the line above, whose 127 characters end just before this byte.
    psp_write8(kIm + IM_TITLE + 127, 'T'); // no terminator inside the field
    kit::plant_str(kIm + IM_SAVE_TITLE, "Second");
    kit::plant(kIm + IM_DETAIL, repeat('L', 1024).data(), 1024);
    kit::plant_str(kIm + IM_DETAIL + 1024, "overrun"); // behind the field
    kit::plant_str(kFileName, kLongFile);
    kit::plant_str(kSaveNameAt, kLongSave);
}

// One starter and what it must leave behind. The save name comes in the fifth argument register t0
// for reads and writes and in a1 for the delete, so at most one of the two save flags is set.
struct Op {
    const char* name;
    uint32_t fn;
    bool file, save_in_t0, save_in_a1, buffer;
    uint32_t mode;
    bool multi;     // block +0x5F0 = IM+0x24, else 0
    int question;   // IM+0x2C afterwards, -1: untouched
    uint32_t state;
};
// The two reads build the same block and differ only in the state they leave, 2 or 3. The two
// writes differ only in the question flag, which decides in step 6 whether a dialog is shown or
// the job goes straight to step 12.
const Op kOps[] = {
    {"read 2", 0x1535C, true, true, false, true, 15, false, -1, 2},
    {"read 3", 0x15400, true, true, false, true, 15, false, -1, 3},
    {"write asking", 0x154BC, true, true, false, true, 12, true, 0, 6},
    {"write at once", 0x15564, true, true, false, true, 12, true, 1, 6},
    {"delete", 0x15628, false, false, true, false, 21, true, -1, 4},
    {"sizes", 0x156C0, false, false, false, false, 7, true, -1, 5},
};

TEST(ParamBlock, EveryStarterBuildsItsGoldenBlock) {
    for (const Op& op : kOps) {
        // Both are finished states, but they give different multi-call values: 2 after state 20
        // and 1 after 21.
        for (uint32_t before : {21u, 20u}) {
            sk::setup();
            plant_texts();
            kit::fill(kBlock, SB_SIZE, 0xEE);
            psp_write32(kIm + IM_JOB_STATE, before);
            // 0x77 is neither 0 nor 1, so a starter that should leave the flag alone is caught if
            // it writes either.
            psp_write32(kIm + IM_QUESTION, 0x77);
            kit::fill(kIm + IM_USAGE_RECORD, 64, 0xCC);
            // The fake run stores this result in the block, which is why golden() takes the result
            // word as an argument.
            g_outcomes.push_back({0x12345678, 0, 0});
            uint32_t v0 = 0;
            if (op.save_in_t0) v0 = call(op.fn, {kIm, kFileName, kBuffer, 0x53F38, kSaveNameAt});
            else if (op.save_in_a1) v0 = call(op.fn, {kIm, kSaveNameAt, 0xBAD, 0xBAD, 0xBAD});
            else v0 = call(op.fn, {kIm, 0xBAD, 0xBAD, 0xBAD, 0xBAD});
            EXPECT_EQ(v0, 0u) << op.name;
            const uint32_t multi = before == 20 ? 2 : 1;
            const bool has_save = op.save_in_t0 || op.save_in_a1;
            const std::vector<uint8_t> want =
                golden(has_save ? &kLongSave : nullptr, op.file ? &kLongFile : nullptr, op.buffer ? kBuffer : 0,
                       op.buffer ? 0x53F38 : 0, op.mode, op.multi ? multi : 0, 0x12345678);
            EXPECT_EQ(kit::bytes(kBlock, SB_SIZE), want) << op.name << " after " << before;
            EXPECT_EQ(im(IM_MULTI_CALL), multi) << op.name;
            EXPECT_EQ(state(), op.state) << op.name;
            EXPECT_EQ(im(IM_QUESTION), op.question < 0 ? 0x77u : (uint32_t)op.question) << op.name;
            // The name copy record: the game name always, the save name only when given.
            std::vector<uint8_t> usage(64, 0xCC);
            put_str(usage, 0, kGameName, 12);
            // The name field is 13 bytes long, so bytes 13 to 15 keep 0xCC. kGameName may not be
            // longer than 13 characters, or this range would run backwards.
            std::fill(usage.begin() + (long)kGameName.size(), usage.begin() + 13, 0);
            if (has_save) {
                // The save name takes 20 bytes, 16 to 35: 19 characters and a zero. Without a save
                // name the old bytes stay, since the starter does not touch them.
                std::fill(usage.begin() + 16, usage.begin() + 36, 0);
                put_str(usage, 16, kLongSave, 19);
            }
            EXPECT_EQ(kit::bytes(kIm + IM_USAGE_RECORD, 64), usage) << op.name;
            // The clear, the fill, the mode, the start, in that order.
            const auto starts = calls_to(kSdInit);
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].args[0], kBlock);
            EXPECT_EQ(calls_to(kMemsetNid).at(0).args[0], kBlock);
            EXPECT_EQ(calls_to(kMemsetNid).at(0).args[2], 0x600u);
        }
    }
}

// The two lists: the id list's clear covers the file list's record, which
// is set up after it and so stands.
TEST(ParamBlock, FillSetsUpTheListRecords) {
    sk::setup();
    // Runs from the id list to 64 bytes past the file list: 84 + 36 + 2400 + 64 = 2584 bytes.
    kit::fill(kIm + IM_ID_LIST, 0x6E8 - 0x694 + 36 + 2400 + 64, 0x5A);
    // The switch is 1 after the manager's start-up; 0 here shows that the fill copies it instead
    // of storing a fixed 1.
    psp_write32(kIm + IM_OVERWRITE, 0);
    call(0x156C0, {kIm});
    std::vector<uint8_t> id(12 + 1440, 0);
    put32(id, 0, 20);
    put32(id, 8, kIm + IM_ID_ENTRIES);
    std::vector<uint8_t> file(36 + 2400, 0);
    put32(file, 0, 30);
    put32(file, 24, kIm + IM_FILE_ENTRIES);
    // Only the 12-byte head can be compared with id. The 1440 cleared bytes start at 0x6A0 and run
    // past 0x6E8, where the file list's record is written afterwards.
    EXPECT_EQ(kit::bytes(kIm + IM_ID_LIST, 12), std::vector<uint8_t>(id.begin(), id.begin() + 12));
    EXPECT_EQ(kit::bytes(kIm + IM_FILE_LIST, 36 + 2400), file);
    // The 72 bytes between the id list's head and the file list's record are the part of the clear
    // that nothing overwrites.
    EXPECT_EQ(kit::bytes(kIm + IM_ID_ENTRIES, 0x6E8 - 0x6A0), std::vector<uint8_t>(0x6E8 - 0x6A0, 0));
    EXPECT_EQ(psp_read8(kIm + IM_FILE_ENTRIES + 2400), 0x5Au); // past both areas
    EXPECT_EQ(blk(SB_OVERWRITE), 0u); // follows the switch at the moment of the fill
}

TEST(ParamBlock, ModeSettersStoreModeAndValue) {
    sk::setup();
    const std::pair<uint32_t, uint32_t> setters[] = {{0x15344, 15}, {0x154A4, 12}, {0x15610, 21}, {0x156A8, 7},
                                                     {0x157B0, 11}, {0x1456C, 13}, {0x147BC, 17}};
    for (auto [fn, mode] : setters) {
        kit::fill(kBlock, SB_SIZE, 0xEE);
        const kit::Untouched u(kBlock, SB_SIZE, {{0, SB_SIZE}});
        // Adding the mode gives each setter a value of its own, for example 0x1234 + 15 = 0x1243,
        // so mode and value cannot be mixed up unnoticed.
        EXPECT_EQ(call(fn, {kIm, 0x1234 + mode}), 0u);
        EXPECT_TRUE(u.only({{0x30, 4}, {0x5F0, 4}})) << std::hex << fn;
        std::vector<uint8_t> want(SB_SIZE, 0xEE);
        put32(want, SB_MODE, mode);
        put32(want, SB_MULTI_CALL, 0x1234 + mode);
        EXPECT_EQ(kit::bytes(kBlock, SB_SIZE), want) << std::hex << fn;
    }
}

TEST(ParamBlock, TextSetterKeeps127And1023Characters) {
    sk::setup();
    kit::plant_str(0x08800000, repeat('a', 130));
    kit::plant_str(0x08800100, "b");
    kit::plant_str(0x08801000, repeat('c', 1030));
    kit::fill(kIm + IM_TITLE, 128 + 128 + 1024, 0xEE);
    // The new-data record before the texts and the job's address after them stay.
    const kit::Untouched u(kIm + 0x13E0, 128 + 128 + 1024, {{0, 128 + 128 + 1024}});
    call(0x158A0, {kIm, 0x08800000, 0x08800100, 0x08801000});
    EXPECT_TRUE(u.only({{0, 128 + 128 + 1024}}));
    EXPECT_EQ(kit::str(kIm + IM_TITLE), repeat('a', 127));
    // All 127 bytes after the 'b' must change from 0xEE to 0: the setter pads the whole field and
    // does not just end the text.
    std::vector<uint8_t> second(128, 0);
    second[0] = 'b';
    EXPECT_EQ(kit::bytes(kIm + IM_SAVE_TITLE, 128), second);
    EXPECT_EQ(kit::str(kIm + IM_DETAIL), repeat('c', 1023));
}

TEST(ParamBlock, InstallStarterFillsTheJobBlock) {
    sk::setup();
    const uint32_t t[4] = {0x08800000, 0x08800100, 0x08800200, 0x08800800};
    kit::plant_str(t[0], repeat('d', 25));
    kit::plant_str(t[1], repeat('g', 200));
    kit::plant_str(t[2], "data title");
    kit::plant_str(t[3], repeat('x', 1500));
    kit::fill(kJob + IJ_BLOCK, IJ_BLOCK_SIZE, 0xEE);
    EXPECT_EQ(call(0x15858, {kIm, t[0], t[1], t[2], t[3]}), 0u);
    // Starts from the marker and not from zeros, because this starter does not clear its block:
    // what it does not write has to stay 0xEE.
    std::vector<uint8_t> want(IJ_BLOCK_SIZE, 0xEE);
    // The same words as in the savedata block's header except the first, which is this block's own
    // size, 0x598.
    const uint32_t header[7] = {0x598, 0, 0, 0x11, 0x13, 0x12, 0x10};
    for (uint32_t i = 0; i < 7; ++i) put32(want, 4 * i, header[i]);
    put32(want, 0x30, 1);
    struct F {
        uint32_t at;
        size_t chars;
        std::string text;
    };
    const F fields[5] = {{0x34, 12, kGameName}, {0x44, 19, repeat('d', 25)}, {0x58, 127, repeat('g', 200)},
                         {0xD8, 127, "data title"}, {0x158, 1023, repeat('x', 1500)}};
    for (const F& f : fields) {
        // Each field is cleared for its characters and one terminator. The first covers 0x34 to
        // 0x40, so 0x41 to 0x43 keep the marker before the next field at 0x44.
        std::fill(want.begin() + f.at, want.begin() + f.at + (long)f.chars + 1, 0);
        put_str(want, f.at, f.text, f.chars);
    }
    want[0x558] = 1;
    put32(want, 0x1C, 0); // the fake firmware's result and status word
    put32(want, 0x588, 0);
    EXPECT_EQ(kit::bytes(kJob + IJ_BLOCK, IJ_BLOCK_SIZE), want);
    ASSERT_EQ(calls_to(kGiInit).size(), 1u);
    EXPECT_EQ(calls_to(kGiInit)[0].args[0], kJob + IJ_BLOCK);
    // Job state 1 and manager state 14 must be set together, as step 14 is the one that follows
    // the install job from here on.
    EXPECT_EQ(psp_read32(kJob + IJ_STATE), 1u);
    EXPECT_EQ(state(), 14u);
}

TEST(ParamBlock, FileRecordSettersStoreTheSizeTwice) {
    sk::setup();
    kit::fill(kBlock + SB_FILE1, 64, 0xEE);
    kit::fill(kIm + IM_NEW_DATA, 20, 0xEE);
    // Each setter writes its own record's three words in the block; the
    // new-data record's +12 is never written.
    const kit::Untouched fresh(kIm + IM_NEW_DATA, 20, {{0, 20}});
    // The records lie 16 bytes apart, and 12 of those are written: the address, then the size
    // twice.
    const std::pair<uint32_t, uint32_t> setters[] = {{0x14234, 0x584}, {0x14278, 0x594}, {0x1428C, 0x5A4},
                                                     {0x142A0, 0x5B4}};
    for (uint32_t i = 0; i < 4; ++i) {
        // Taken anew in each round, so the check below sees the writes of this setter alone.
        const kit::Untouched block(kBlock, SB_SIZE, {{0, SB_SIZE}});
        // The values grow with the index, so a swapped record shows: the third setter gets 0x3000
        // and 0x30.
        call(setters[i].first, {kIm, 0x1000 * (i + 1), 0x10 * (i + 1), 0, 0, 0});
        EXPECT_TRUE(block.only({{setters[i].second, 12}})) << std::hex << setters[i].first;
    }
    // Checked after all four setters, so it also shows that none of them writes +12 of the
    // new-data record.
    EXPECT_TRUE(fresh.only({{0, 12}, {16, 4}}));
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t rec = kBlock + SB_FILE1 + 16 * i;
        EXPECT_EQ(psp_read32(rec), 0x1000 * (i + 1));
        EXPECT_EQ(psp_read32(rec + 4), 0x10 * (i + 1));
        EXPECT_EQ(psp_read32(rec + 8), 0x10 * (i + 1));
        EXPECT_EQ(psp_read32(rec + 12), 0xEEEEEEEEu);
    }
    // Without a second buffer the new-data record repeats file 1 with the block's title.
    EXPECT_EQ(kit::bytes(kIm + IM_NEW_DATA, 20),
              std::vector<uint8_t>({0, 0x10, 0, 0, 0x10, 0, 0, 0, 0x10, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE,
                                    (uint8_t)(kBlock + SB_TITLE), (uint8_t)((kBlock + SB_TITLE) >> 8),
                                    (uint8_t)((kBlock + SB_TITLE) >> 16), 0}));
    // With a second buffer the new-data record takes that buffer, its size and the given title
    // instead of repeating file 1.
    call(0x14234, {kIm, 0x1000, 0x10, 0x7000, 0x70, 0x08800000});
    EXPECT_EQ(psp_read32(kIm + IM_NEW_DATA), 0x7000u);
    EXPECT_EQ(psp_read32(kIm + IM_NEW_DATA + 4), 0x70u);
    EXPECT_EQ(psp_read32(kIm + IM_NEW_DATA + 8), 0x70u);
    EXPECT_EQ(psp_read32(kIm + IM_NEW_DATA + 16), 0x08800000u);
}

TEST(ParamBlock, SizeQueryOverOneFileOrTheList) {
    struct Case {
        const char* file;
        uint32_t list, count;
        std::vector<uint8_t> name; // the single entry's 16 bytes from +8
    };
    // The name takes 13 bytes of the entry: TWELVE_CHARS fills 12 and ends with a zero, and the
    // last three bytes keep 0xEE. In list mode the block's file name has no effect, so name stays
    // empty.
    const Case cases[] = {
        {"SHORT", 0, 0, {'S', 'H', 'O', 'R', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE}},
        {"TWELVE_CHARS", 0, 0, {'T', 'W', 'E', 'L', 'V', 'E', '_', 'C', 'H', 'A', 'R', 'S', 0, 0xEE, 0xEE, 0xEE}},
        {"x", 1, 3, {}},
        {"x", 1, 0, {}},
    };
    for (const Case& c : cases) {
        sk::setup();
        kit::fill(kIm + IM_SIZE_RECORD, 0x3C, 0xEE);
        kit::fill(kIm + IM_SINGLE_ENTRY, 24, 0xEE);
        kit::fill(kBlock + SB_FILE, 13, 0);
        kit::plant_str(kBlock + SB_FILE, c.file);
        psp_write32(kBlock + SB_DATA_SIZE, 0x53F38);
        psp_write32(kIm + IM_ENTRY_COUNT, c.count);
        EXPECT_EQ(call(0x142B4, {kIm, 2, c.list}), 0u);
        EXPECT_EQ(blk(SB_MODE), 22u);
        EXPECT_EQ(blk(SB_MULTI_CALL), 2u);
        std::vector<uint8_t> rec(0x3C, 0);
        // With the list the manager's count is used as it is, even 0. Without it the count is 1,
        // although IM_ENTRY_COUNT holds 0 in those cases.
        put32(rec, 0, c.list ? c.count : 1);
        put32(rec, 8, kIm + (c.list ? IM_SIZE_ENTRIES : IM_SINGLE_ENTRY));
        EXPECT_EQ(kit::bytes(kIm + IM_SIZE_RECORD, 0x3C), rec) << c.file;
        if (!c.list) {
            EXPECT_EQ(im(IM_SINGLE_ENTRY), 0x53F38u);
            EXPECT_EQ(im(IM_SINGLE_ENTRY + 4), 0u);
            EXPECT_EQ(kit::bytes(kIm + IM_SINGLE_ENTRY + 8, 16), c.name) << c.file;
        } else {
            // In list mode the single entry must not be written, so the marker is still there.
            EXPECT_EQ(im(IM_SINGLE_ENTRY), 0xEEEEEEEEu);
        }
    }
}

} // namespace
