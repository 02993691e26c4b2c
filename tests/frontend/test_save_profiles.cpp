// Save profiles on a temporary data folder, and the party maps seeded from a
// test-built MSICON.pak.
#include "frontend/controls_config.h"
#include "frontend/save_profiles.h"
#include "runtime/threadman.h"

#include "byte_builder.h"
#include "file_limit.h"
#include "msicon_writer.h"
#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

using namespace msicon_pak;

// Length of one whole save image in bytes. A profile file of a different length is treated as
// absent, and a game write of a different length leaves the profile alone.
constexpr size_t kImage = RIVO_SAVE_IMAGE_SIZE;
// Guest address of the live save block, which `live()` copies out and `kit::fill` overwrites to
// make later changes visible.
constexpr uint32_t kLive = 0x133C70;
// Offset of the party maps in an image. Map k begins at kMaps + kMapSize * k, and the bytes
// "MP\0\0" found here mark the maps as already seeded.
constexpr size_t kMaps = 1864;
// Start of the 300-byte unlock range, which ends before 343856. A profile counts as fully unlocked
// when the whole range holds 0xFF, so one lower byte clears the flag.
constexpr size_t kUnlock = 343556;

std::string as_text(const Bytes& b) {
    // Built from a range and not from a C string, so zero bytes inside an image survive the
    // conversion.
    return std::string(b.begin(), b.end());
}

uint32_t rd_size(const Bytes& b) {
    // Reads the little-endian size field at bytes 4 to 7 of a ZC file; 00 10 00 00 gives 4096. The
    // casts come before the shifts so that a top byte of 0x80 or more does not shift into the sign
    // bit of an int. The caller must supply at least 8 bytes.
    return (uint32_t)b[4] | (uint32_t)b[5] << 8 | (uint32_t)b[6] << 16 | (uint32_t)b[7] << 24;
}

Bytes as_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// An image that differs from every other one the tests make.
Bytes image_of(uint8_t tag) {
    // The zero fill leaves the name empty, the map marker absent and the unlock range clear, so
    // tests can switch on one property at a time.
    Bytes b(kImage, 0);
    b[0] = 3;
    // The tag sits near the start and in the very last byte, so a cut or mixed copy compares
    // unequal as well as a copy of the wrong image.
    b[100] = tag;
    b[kImage - 1] = tag;
    return b;
}

// Stores UTF-16 units low byte first from offset 8, so 0x3042 becomes 42 30. No terminator is
// written: a short name ends only because the image was zero beforehand.
void put_name(Bytes& image, const std::vector<uint16_t>& units) {
    size_t at = 8;
    for (uint16_t u : units) {
        image[at] = (uint8_t)u;
        image[at + 1] = (uint8_t)(u >> 8);
        at += 2;
    }
}

// ---- MSICON.pak: msicon_writer.h ------------------------------------------

fs::path pak_path(const fs::path& root) {
    // The path under a data root from which map seeding reads the disc file; writing a file here
    // is how a test makes the disc available.
    return root / "disc/PSP_GAME/USRDIR/MSICON.pak";
}

void write_bytes(const fs::path& p, const Bytes& b) {
    write_file(p, as_text(b));
}

Bytes read_bytes(const fs::path& p) {
    // An unreadable file comes back as an empty buffer, so comparing it with a full image simply
    // fails and no empty optional is dereferenced.
    const auto s = read_file(p);
    return s ? as_bytes(*s) : Bytes{};
}

// Every entry under the folder: files with their content, folders marked.
std::map<std::string, std::string> tree(const fs::path& root) {
    // The map sorts by relative path, so two snapshots compare equal whatever order the directory
    // iterator returned the entries in.
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // An entry that is no folder and cannot be read still appears, as "<other>", so its
        // creation or removal shows up in a comparison.
        t[rel] = e.is_directory() ? "<dir>" : read_file(e.path()).value_or("<other>");
    }
    return t;
}

// Fixture with its own temporary data root for each test. Its members are public because the
// `FailCase` callbacks receive a `SaveFolder&` and ask it for paths.
class SaveFolder : public ::testing::Test {
public:
    // Prepares the guest side only. Start-up is left to each test through `init`, since what
    // start-up does depends on the files already on disk.
    void SetUp() override { kit::setup(); }

    // Call this after arranging the files a start-up should find. It also sets the data root and
    // active number that the later profile calls work with.
    void init(int active) { rivo_save_init(root().c_str(), active); }
    const fs::path& root() const { return dir_.path(); }
    fs::path saves() const { return root() / "ms/PSP/SAVEDATA/QKTZ04183"; }
    fs::path main_file() const { return saves() / "RIV2DAT"; }
    // Profile 3, for example, is the file RIV2DAT_slot3 beside RIV2DAT in the same folder.
    fs::path slot_file(int n) const { return saves() / ("RIV2DAT_slot" + std::to_string(n)); }
    // Returns a copy of guest memory, so a result taken earlier does not follow later changes to
    // the live block.
    Bytes live() const { return kit::bytes(kLive, kImage); }
    SaveSlotInfo info(int n) const {
        SaveSlotInfo i{};
        // Expects success even for a profile without a file: a valid number returns 0 with
        // `exists` cleared, and only a number outside 1 to 5 or a null pointer fails.
        EXPECT_EQ(rivo_save_get_slot_info(n, &i), 0);
        return i;
    }

    TempDir dir_{"rivo2_save"};
};

// ---- the fresh image ---------------------------------------------------------

struct Row {
    // Position in the image where `bytes` is laid down; the row must end inside the image, as the
    // copy has no bounds check.
    size_t offset;
    Bytes bytes;
};

// The fresh image as documented for the save block, row by row.
Bytes expected_fresh(int slot, bool full) {
    // Only bytes that differ from zero need a row, because the rows are laid over a zeroed image.
    // The unlock range is absent here since its content depends on `full`.
    static const std::vector<Row> kRows = {
        {0, {0x03, 0x00, 0x00, 0x00}},
        {4, {0x38, 0x3F, 0x05, 0x00}},
        {72, {0x5E, 0x00, 0x5E, 0x00, 0x5E, 0x00, 0x65, 0x00}},
        {80, {0x01, 0x00, 0x00, 0x00}},
        {84, {0xC7, 0x00}},
        {1672, {0x01, 0x00, 0x00, 0x00}},
        {1680, {0x01, 0x00, 0x00, 0x00}},
        {1704, {0x7F, 0x40, 0x7F}},
        {1716, {0xC0, 0x00, 0xC0, 0x00, 0x10, 0x01, 0x10, 0x00, 0x20, 0x80, 0x20, 0x00, 0x00, 0x12, 0x00, 0x00}},
        {1732, {0x00, 0x60, 0x00, 0x00}},
        {1748, {0x00, 0x01, 0x00, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0x10, 0x00, 0x10, 0x00, 0x20, 0x80, 0x20, 0x00}},
        {1764, {0x00, 0x10, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00}},
        {1772, {0x00, 0x02, 0x00, 0x00}},
        {1780, {0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0x10, 0x00, 0x10, 0x00}},
        {1796, {0x20, 0x80, 0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
        {1812, {0x00, 0x20, 0x00, 0x00}},
        {100232, {0x4B, 0x30, 0x31, 0x30, 0x31, 0x30, 0x31}},
        {100253, {0xFF, 0xFF}},
        {342744, {0x01, 0x00, 0x00, 0x00}},
        {342832, {0x01, 0x00, 0x00, 0x00}},
        {342844, {0x01, 0x00, 0x00, 0x00}},
        {343296, {0x01}},
        {343857, {0x01}},
    };
    // Unlock range of a profile created without the full unlock. Its rows all lie between 343556
    // and 343855, the bytes a full unlock sets to 0xFF.
    static const std::vector<Row> kDefaultUnlock = {
        {343556, {0x01}},
        {343603, {0x18, 0xFE, 0xFF, 0x03, 0x80, 0x03, 0x06, 0x10, 0x00, 0xC0, 0x03, 0x01}},
        {343698, {0xF8, 0x3F, 0x0D, 0xE8, 0x87, 0xA0, 0x39, 0x84, 0x7F}},
        {343720, {0x08, 0x80}},
        {343724, {0x80, 0x00, 0x08}},
        {343730, {0x80}},
        {343744, {0x20}},
        {343785, {0x80}},
        {343808, {0xFC, 0xFF, 0x07, 0x00, 0x07, 0x0C, 0x20, 0x00, 0x80, 0x07}},
    };
    Bytes b(kImage, 0);
    auto put = [&b](const std::vector<Row>& rows) {
        for (const Row& r : rows) std::copy(r.bytes.begin(), r.bytes.end(), b.begin() + r.offset);
    };
    put(kRows);
    // Both ends are included, which makes 126 bytes of 0xFF.
    for (size_t i = 1544; i <= 1669; ++i) b[i] = 0xFF;
    // The default name carries the profile number. For slot 5, 'R' goes to byte 8, 'I' to 10 and
    // '5' to 16, while the high byte of each unit stays zero from the initial fill.
    const std::string name = "RIVO" + std::to_string(slot);
    for (size_t i = 0; i < name.size(); ++i) b[8 + 2 * i] = (uint8_t)name[i];
    // Covers 343556 to 343855 and stops short of the separate 0x01 at 343857, which both variants
    // share.
    if (full) std::fill(b.begin() + 343556, b.begin() + 343856, 0xFF);
    else put(kDefaultUnlock);
    return b;
}

// The parameter says whether the profile is created with the full unlock.
class FreshImage : public SaveFolder, public ::testing::WithParamInterface<bool> {};

TEST_P(FreshImage, CreatedProfileMatchesTheTemplateInBothFiles) {
    const bool full = GetParam();
    // Start with profile 1 active, so that the later check for 5 proves that creation itself
    // switches the active profile.
    init(1);
    ASSERT_EQ(rivo_save_create_slot(5, full ? 1 : 0), 0);
    const Bytes want = expected_fresh(5, full);
    // Creation must leave the same image in three places: the profile file, RIV2DAT and the live
    // block. Comparing whole images also catches stray bytes that no row mentions.
    EXPECT_TRUE(read_bytes(slot_file(5)) == want);
    EXPECT_TRUE(read_bytes(main_file()) == want);
    EXPECT_TRUE(live() == want);
    EXPECT_EQ(rivo_save_get_active_slot(), 5);
    const SaveSlotInfo i = info(5);
    EXPECT_EQ(i.exists, 1);
    EXPECT_EQ(i.active, 1);
    EXPECT_EQ(i.full_unlock, full ? 1 : 0);
    // No disc file was placed under the root, so creation succeeds with the maps left unseeded.
    EXPECT_EQ(i.party_maps, 0);
    EXPECT_STREQ(i.name, "RIVO5");
}

// Runs the test for both false and true.
INSTANTIATE_TEST_SUITE_P(Unlock, FreshImage, ::testing::Bool());

// ---- profile operations ----------------------------------------------------

TEST_F(SaveFolder, SelectUnlockAndDeleteKeepFilesAndLiveBlockInStep) {
    init(1);
    // Each creation also activates the new profile, so after 2 and then 4 the active number is 4.
    ASSERT_EQ(rivo_save_create_slot(2, 0), 0);
    ASSERT_EQ(rivo_save_create_slot(4, 0), 0);
    ASSERT_EQ(rivo_save_get_active_slot(), 4);

    // Selecting 2 puts its image in RIV2DAT and the live block.
    ASSERT_EQ(rivo_save_select_slot(2), 0);
    EXPECT_EQ(rivo_save_get_active_slot(), 2);
    EXPECT_TRUE(read_bytes(main_file()) == expected_fresh(2, false));
    EXPECT_TRUE(live() == expected_fresh(2, false));
    EXPECT_EQ(info(2).active, 1);
    EXPECT_EQ(info(4).active, 0);

    // Unlocking another profile leaves RIV2DAT, the live block and the
    // active profile alone.
    ASSERT_EQ(rivo_save_apply_full_unlock(4), 0);
    // Read back from the file of profile 4, which shows the unlock was stored although that
    // profile is not active.
    EXPECT_EQ(info(4).full_unlock, 1);
    EXPECT_TRUE(read_bytes(main_file()) == expected_fresh(2, false));
    EXPECT_EQ(rivo_save_get_active_slot(), 2);

    // Unlocking the active one reaches RIV2DAT and the live block.
    ASSERT_EQ(rivo_save_apply_full_unlock(2), 0);
    EXPECT_TRUE(read_bytes(main_file()) == expected_fresh(2, true));
    EXPECT_TRUE(live() == expected_fresh(2, true));

    // Deleting a profile that is not active keeps RIV2DAT.
    ASSERT_EQ(rivo_save_delete_slot(4), 0);
    EXPECT_FALSE(fs::exists(slot_file(4)));
    EXPECT_TRUE(fs::exists(main_file()));
    // Selecting a profile without a file fails, and the active number is left at 2 for the steps
    // that follow.
    EXPECT_EQ(rivo_save_select_slot(4), -1);

    // Deleting the active one takes RIV2DAT with it; the number stays and
    // the game's next save writes the profile again.
    ASSERT_EQ(rivo_save_delete_slot(2), 0);
    EXPECT_FALSE(fs::exists(slot_file(2)));
    EXPECT_FALSE(fs::exists(main_file()));
    EXPECT_EQ(rivo_save_get_active_slot(), 2);
    EXPECT_EQ(info(2).exists, 0);
    // The `active` flag follows the stored number and not the file, so a deleted profile can be
    // active without existing.
    EXPECT_EQ(info(2).active, 1);
    EXPECT_EQ(rivo_save_delete_slot(2), 0);  // already gone: no failure

    // The live block is not consulted here: the profile is rebuilt from the buffer handed over,
    // and with no disc file that buffer is stored unchanged.
    Bytes game = image_of(7);
    EXPECT_EQ(rivo_save_on_game_write(game.data(), game.size()), 0);
    EXPECT_TRUE(read_bytes(slot_file(2)) == game);
}

TEST_F(SaveFolder, BadProfileNumbersAreRefused) {
    init(1);
    SaveSlotInfo i{};
    // 0 and 6 lie directly outside the valid range of 1 to 5; -1 and 100 cover a negative number
    // and one far too large.
    for (int slot : {0, 6, -1, 100}) {
        EXPECT_EQ(rivo_save_get_slot_info(slot, &i), -1) << slot;
        EXPECT_EQ(rivo_save_select_slot(slot), -1) << slot;
        EXPECT_EQ(rivo_save_create_slot(slot, 1), -1) << slot;
        EXPECT_EQ(rivo_save_apply_full_unlock(slot), -1) << slot;
        EXPECT_EQ(rivo_save_delete_slot(slot), -1) << slot;
    }
    EXPECT_EQ(rivo_save_get_slot_info(1, nullptr), -1);
    // Checks that neither the start on an empty root nor a refused call creates the save folders
    // as a side effect.
    EXPECT_FALSE(fs::exists(root() / "ms"));
}

struct NameCase {
    const char* what;
    // Raw UTF-16 units as stored in the image, at most eight.
    std::vector<uint16_t> units;
    // The plain ASCII name that `rivo_save_get_slot_info` must report for those units.
    const char* want;
};

TEST_F(SaveFolder, SlotInfoNamesAndFlags) {
    static const NameCase kCases[] = {
        {"ascii", {'A', 'b', '1', ' ', '~'}, "Ab1 ~"},
        {"full-width", {0xFF21, 0xFF42, 0xFF11, 0xFF19, 0xFF01, 0xFF5E}, "Ab19!~"},
        {"four Japanese characters", {0x30EA, 0x30F4, 0x30A9, 0x3042}, "RIVO"},
        {"empty", {}, "RIVO"},
        {"eight units, no terminator", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"},
        {"mixed", {'K', 0x3042, 0x7F, 'Z'}, "K??Z"},
        {"five unknown", {0x3042, 0x3042, 0x3042, 0x3042, 0x3042}, "?????"},
    };
    init(1);
    for (const NameCase& c : kCases) {
        // A new image for each case, because `put_name` does not clear units that a longer earlier
        // name left behind.
        Bytes image = image_of(1);
        put_name(image, c.units);
        // A ninth unit is never part of the name.
        image[24] = 'X';
        // The file is rewritten behind the profile code's back without a new `init`, so the info
        // has to come from the file on each call.
        write_bytes(slot_file(3), image);
        EXPECT_STREQ(info(3).name, c.want) << c.what;
    }

    Bytes flagged = image_of(2);
    // Copied with an explicit length because the marker contains zero bytes.
    std::memcpy(flagged.data() + kMaps, "MP\0\0", 4);
    std::fill(flagged.begin() + kUnlock, flagged.begin() + kUnlock + 300, 0xFF);
    write_bytes(slot_file(3), flagged);
    SaveSlotInfo i = info(3);
    EXPECT_EQ(i.party_maps, 1);
    EXPECT_EQ(i.full_unlock, 1);
    // Clears a single bit in the last of the 300 bytes. A check that stopped one byte early, or
    // that sampled only the start of the range, would still report a full unlock.
    flagged[kUnlock + 299] = 0xFE;
    write_bytes(slot_file(3), flagged);
    EXPECT_EQ(info(3).full_unlock, 0);
}

TEST_F(SaveFolder, WrongSizedFilesCountAsMissing) {
    init(1);
    // One byte short, one byte long and empty: the length must match exactly, not merely be large
    // enough.
    for (size_t size : {kImage - 1, kImage + 1, (size_t)0}) {
        write_file(slot_file(2), std::string(size, 'x'));
        const SaveSlotInfo i = info(2);
        EXPECT_EQ(i.exists, 0) << size;
        EXPECT_EQ(rivo_save_select_slot(2), -1) << size;
        EXPECT_EQ(rivo_save_apply_full_unlock(2), -1) << size;
        // A file of the wrong length is ignored but not deleted, cut or overwritten by the refused
        // calls.
        EXPECT_EQ(read_file(slot_file(2))->size(), size);
        EXPECT_FALSE(fs::exists(main_file()));
    }
    // The failed selections of profile 2 must not have moved the active number.
    EXPECT_EQ(rivo_save_get_active_slot(), 1);
}

TEST_F(SaveFolder, GameWriteSizeRules) {
    init(3);
    // A null buffer is told apart by the result 1, where a stored or disregarded write gives 0.
    EXPECT_EQ(rivo_save_on_game_write(nullptr, kImage), 1);
    Bytes small(1000, 5);
    // Writes shorter than a full image are accepted with 0 but do not reach the profile, even when
    // just one byte is missing.
    EXPECT_EQ(rivo_save_on_game_write(small.data(), small.size()), 0);
    Bytes one_short(kImage - 1, 5);
    EXPECT_EQ(rivo_save_on_game_write(one_short.data(), one_short.size()), 0);
    // Neither the null buffer nor the short ones may have created a file or folder.
    EXPECT_FALSE(fs::exists(root() / "ms"));

    Bytes game = image_of(9);
    EXPECT_EQ(rivo_save_on_game_write(game.data(), game.size()), 0);
    EXPECT_TRUE(read_bytes(slot_file(3)) == game);
    EXPECT_FALSE(fs::exists(main_file()));  // the firmware writes that one

    // With the disc at hand the game's buffer gets its maps too.
    write_bytes(pak_path(root()), msicon());
    // The call edits the caller's buffer in place before storing it, so from here on `game` itself
    // holds the maps and is what the file is compared with.
    EXPECT_EQ(rivo_save_on_game_write(game.data(), game.size()), 0);
    EXPECT_EQ(std::memcmp(game.data() + kMaps, "MP\0\0", 4), 0);
    EXPECT_TRUE(read_bytes(slot_file(3)) == game);
}

// ---- start-up ----------------------------------------------------------------

struct InitCase {
    const char* what;
    // Whether RIV2DAT exists before the start.
    bool main_present;
    int slot_present;  // 0: none
    // Number handed to start-up. A value outside 1 to 5 falls back to 1, so 9 behaves like 1.
    int active;
    bool disc;
};

// Lets GoogleTest show the case's name in a failure message in place of a dump of the struct's
// bytes.
void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.what;
}

class InitCases : public SaveFolder, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitCases, RecreatesTheMissingSide) {
    const InitCase& c = GetParam();
    // Different tags reveal which of the two files an image found after the start was copied from.
    const Bytes main_image = image_of(1), slot_image = image_of(2);
    // The files must be in place before `init`, since recreating the missing side happens during
    // that call.
    if (c.main_present) write_bytes(main_file(), main_image);
    if (c.slot_present) write_bytes(slot_file(c.slot_present), slot_image);
    if (c.disc) write_bytes(pak_path(root()), msicon());
    init(c.active);
    // Repeats the fallback rule for numbers out of range, so the paths below point at the profile
    // that start-up really uses.
    const int active = c.active >= 1 && c.active <= 5 ? c.active : 1;
    EXPECT_EQ(rivo_save_get_active_slot(), active);

    Bytes want;
    // RIV2DAT is the first source. A profile file counts only if it belongs to the active number:
    // with slot 3 present and 2 active there is no source and nothing is created.
    if (c.main_present) want = main_image;
    else if (c.slot_present == active) want = slot_image;
    // An empty `want` means there was no source, so start-up must not invent either file.
    if (want.empty()) {
        EXPECT_FALSE(fs::exists(main_file()));
        EXPECT_FALSE(fs::exists(slot_file(active)));
        return;
    }
    // A profile file that RIV2DAT is made from stays as it was.
    const Bytes want_slot = c.main_present ? Bytes{} : want;
    if (c.disc) {
        // Seeds the expected image with the same routine, which must return 1 as the image had no
        // marker. `want_slot` was copied before this step, so for a start from a profile file it
        // keeps the image without maps.
        ASSERT_EQ(rivo_save_ensure_party_maps(want.data(), want.size(), root().c_str()), 1);
    }
    EXPECT_TRUE(read_bytes(main_file()) == want);
    // With RIV2DAT as the source, the new profile file gets the image with its maps, hence the
    // comparison with `want`.
    EXPECT_TRUE(read_bytes(slot_file(active)) == (want_slot.empty() ? want : want_slot));
}

INSTANTIATE_TEST_SUITE_P(
    Start, InitCases,
    ::testing::Values(InitCase{"only RIV2DAT", true, 0, 1, false},
                      InitCase{"only RIV2DAT, disc seeds it", true, 0, 4, true},
                      InitCase{"only slot3, active 3", false, 3, 3, false},
                      InitCase{"only slot3, active 3, disc seeds it", false, 3, 3, true},
                      InitCase{"only slot3, active 2", false, 3, 2, false},
                      InitCase{"nothing, active out of range", false, 0, 9, false}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or commas in a parameter name, so they become
        // underscores: "only slot3, active 2" turns into only_slot3__active_2. The names must stay
        // distinct after this replacement.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST_F(SaveFolder, InitKeepsAnExistingProfileFile) {
    // Both files exist with different content. Start-up must not copy either over the other, even
    // though RIV2DAT then differs from the active profile.
    write_bytes(main_file(), image_of(1));
    write_bytes(slot_file(2), image_of(2));
    init(2);
    EXPECT_TRUE(read_bytes(slot_file(2)) == image_of(2));
    EXPECT_TRUE(read_bytes(main_file()) == image_of(1));
}

// The start-up's own writes on a full disk (files cannot grow past a
// limit): each failed one is said on standard error, as a failed save is,
// and every file stays as it was.
TEST_F(SaveFolder, StartUpWritesThatFailAreSaidAndChangeNothing) {
    // Kept inside the root so that the `tree` snapshots cover the settings file along with the
    // save files.
    const fs::path cfg_path = root() / "controls.cfg";
    const struct {
        const char* what;
        std::function<void()> arrange;
        // Largest size a file may reach during the start. 64 KiB is less than one save image, so
        // writing an image fails. The settings case needs 256, below the length of the settings
        // text to be written.
        rlim_t limit;
        // The one file that the error message must name.
        fs::path unwritten;
    } kCases[] = {
        {"RIV2DAT copied into the missing profile file", [&] { write_bytes(main_file(), image_of(1)); }, 64 * 1024,
         slot_file(1)},
        {"RIV2DAT completed from the disc",
         [&] {
             // Both files are already present, so no missing side has to be copied and the only
             // write left is adding the maps to RIV2DAT.
             write_bytes(main_file(), image_of(1));
             write_bytes(slot_file(1), image_of(1));
             write_bytes(pak_path(root()), msicon());
         },
         64 * 1024, main_file()},
        {"RIV2DAT made from the profile file", [&] { write_bytes(slot_file(1), image_of(2)); }, 64 * 1024,
         main_file()},
        // An interrupted switch to profile 2 whose files are all in place:
        // only controls.cfg is still to take the profile's number.
        {"controls.cfg of an interrupted profile switch",
         [&] {
             // Profile and RIV2DAT already agree, which leaves no image to write when the record
             // is completed.
             write_bytes(slot_file(2), image_of(2));
             write_bytes(main_file(), image_of(2));
             // The record names profile 2 while controls.cfg still says 1, and that difference is
             // what makes the start write the settings file.
             write_file(saves() / "RIV2DAT.rivo2.update", "rivo2 profile update\nactive 2\n");
         },
         256, cfg_path},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the whole root is emptied to keep files of an earlier
        // case from changing what start-up does.
        fs::remove_all(root());
        fs::create_directories(root());
        write_file(cfg_path, "[save]\nactive_slot = 1\n");
        c.arrange();
        // Taken after the case's own files are written and before the limit applies, so each later
        // difference comes from the start.
        const auto before = tree(root());
        testing::internal::CaptureStderr();
        const int rc = with_file_size_limit(c.limit, [&] {
            ControlsConfig cfg;
            rivo_input_default_config(&cfg);
            rivo_save_start(root().c_str(), &cfg, cfg_path.c_str());
            // Passed back as `rc`: a failed write is reported but does not stop the start from
            // running to its end.
            return 0;
        });
        // Compared as a whole, so a second message or a repeated one fails the case too. EFBIG is
        // the error a write gets when it would exceed the file size limit.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "profiles: could not write " + c.unwritten.string() + ": " + std::strerror(EFBIG) + "\n");
        EXPECT_EQ(rc, 0);
        // Also catches a partly written temporary file left beside the target.
        EXPECT_EQ(tree(root()), before);
    }
}

// Something other than a record file under the update record's name: the
// start does not wait on it, says it is ignored, leaves it, and goes on as
// with no record, so RIV2DAT stays as the user left it.
TEST_F(SaveFolder, RecordNameThatIsNoRegularFileIsNoRecord) {
    const fs::path record = saves() / "RIV2DAT.rivo2.update";
    const struct {
        const char* what;
        std::function<void()> make;
        // Kind of entry that must still be there under the record's name after the start.
        fs::file_type type;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(record.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"folder", [&] { fs::create_directory(record); }, fs::file_type::directory},
        {"link to a FIFO",
         [&] {
             // This FIFO lies outside the save folder and is not removed by the clean-up at the
             // top of each round, so a leftover is removed first; otherwise `mkfifo` would fail
             // because the name exists.
             const fs::path target = saves().parent_path() / "elsewhere.fifo";
             fs::remove(target);
             ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
             fs::create_symlink(target, record);
         },
         fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the entry made under the record's name by the previous case along with the save
        // files.
        fs::remove_all(saves());
        write_bytes(slot_file(1), image_of(1));
        write_bytes(slot_file(2), image_of(2));
        // RIV2DAT holds image 1 while the start is made with profile 2, so a start that copied the
        // profile over it would be noticed.
        write_bytes(main_file(), image_of(1));
        c.make();
        // A start that opened the FIFO blocking would wait for a writer for
        // ever: one comes after the time limit, so the case fails instead.
        std::atomic<bool> done{false};
        // Rescue thread for a start that blocks. It polls `done` every 10 ms, and only once 10
        // seconds have passed does it open the FIFO for writing, which releases a reader stuck in
        // `open`.
        std::thread writer([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!done) {
                // With O_NONBLOCK the open fails at once when nobody is reading, so the helper
                // cannot get stuck itself. It is retried until `done`, since the start might open
                // the record more than once.
                const int fd = open(record.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        init(2);
        const auto took = std::chrono::steady_clock::now() - started;
        // Must be set before the join, as both loops of the thread end only on `done` or, for the
        // first, on the deadline.
        done = true;
        writer.join();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(took, std::chrono::seconds(10)) << "the start waited on the record";
        // Searched for and not compared whole, so other messages of the start do not matter here.
        EXPECT_NE(err.find("rivo2: " + record.string() + " is not a regular file; update record ignored\n"),
                  std::string::npos)
            << err;
        // `symlink_status` does not follow links, so in the last case the link itself is checked
        // and not the FIFO it points to.
        EXPECT_EQ(fs::symlink_status(record).type(), c.type) << "left as it was";
        EXPECT_EQ(rivo_save_get_active_slot(), 2);
        // An ignored entry must not leave a profile switch waiting to be completed.
        EXPECT_EQ(rivo_save_switch_pending(), 0);
        EXPECT_TRUE(read_bytes(main_file()) == image_of(1));
        EXPECT_TRUE(read_bytes(slot_file(2)) == image_of(2));
    }
}

// ---- failures leave every file as it was ---------------------------------------

struct FailCase {
    const char* what;
    // Puts the obstacle in place after start-up, using the fixture for the paths.
    std::function<void(SaveFolder&)> arrange;
    // The call that must fail. It needs no fixture, because the profile functions work on the root
    // and active number set by `init`.
    std::function<int()> act;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.what;
}

class Failures : public SaveFolder, public ::testing::WithParamInterface<FailCase> {};

// Obstacles that stop root as well: a folder where a file must be replaced
// (rename and unlink refuse it) or a file where a folder must be.
TEST_P(Failures, LeaveEveryFileAsItWas) {
    const FailCase& c = GetParam();
    write_bytes(slot_file(1), image_of(1));
    write_bytes(slot_file(2), image_of(2));
    write_bytes(main_file(), image_of(1));
    // Runs while the files are still intact, so start-up itself meets no obstacle and the failure
    // belongs to the tested call alone.
    init(1);
    c.arrange(*this);
    const int active = rivo_save_get_active_slot();
    // Fills the live block with a value that none of the images consists of, so even a partial
    // update before the failure becomes visible.
    kit::fill(kLive, kImage, 0x5A);
    const auto before = tree(root());
    EXPECT_EQ(c.act(), -1);
    // Covers rollback as well: if a profile was replaced before RIV2DAT failed, its former content
    // must be back, and a newly made one must be gone.
    EXPECT_EQ(tree(root()), before);
    EXPECT_EQ(rivo_save_get_active_slot(), active);
    EXPECT_TRUE(live() == Bytes(kImage, 0x5A));
}

// Replaces a file, or nothing, with a folder that cannot be overwritten or removed by the code
// under test.
void make_dir_at(const fs::path& p) {
    fs::remove(p);
    // The child keeps the folder from being empty. An empty one could be deleted by a plain
    // `remove`, and the obstacle would disappear.
    fs::create_directories(p / "inside");
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, Failures,
    ::testing::Values(
        FailCase{"create_RIV2DAT_is_a_folder_old_profile_put_back",
                 [](SaveFolder& f) { make_dir_at(f.main_file()); }, [] { return rivo_save_create_slot(2, 1); }},
        FailCase{"create_RIV2DAT_is_a_folder_new_profile_removed",
                 [](SaveFolder& f) { make_dir_at(f.main_file()); }, [] { return rivo_save_create_slot(3, 0); }},
        FailCase{"create_profile_is_a_folder", [](SaveFolder& f) { make_dir_at(f.slot_file(3)); },
                 [] { return rivo_save_create_slot(3, 0); }},
        FailCase{"select_with_seeding_RIV2DAT_is_a_folder",
                 [](SaveFolder& f) {
                     // With the disc present, selecting profile 2 has maps to add, yet the
                     // snapshot demands that its file still lacks them once the step for RIV2DAT
                     // has failed.
                     write_bytes(pak_path(f.root()), msicon());
                     make_dir_at(f.main_file());
                 },
                 [] { return rivo_save_select_slot(2); }},
        FailCase{"select_RIV2DAT_is_a_folder", [](SaveFolder& f) { make_dir_at(f.main_file()); },
                 [] { return rivo_save_select_slot(2); }},
        FailCase{"game_write_profile_is_a_folder", [](SaveFolder& f) { make_dir_at(f.slot_file(1)); },
                 [] {
                     // The call may edit its buffer, so each run gets one of its own.
                     Bytes game = image_of(8);
                     return rivo_save_on_game_write(game.data(), game.size());
                 }},
        FailCase{"delete_profile_is_a_folder", [](SaveFolder& f) { make_dir_at(f.slot_file(1)); },
                 [] { return rivo_save_delete_slot(1); }},
        FailCase{"delete_RIV2DAT_is_a_folder", [](SaveFolder& f) { make_dir_at(f.main_file()); },
                 [] { return rivo_save_delete_slot(1); }},
        FailCase{"create_save_folder_is_a_file",
                 [](SaveFolder& f) {
                     // A plain file takes the place of a parent folder, so the save folder below
                     // it cannot be created. The existing profiles are removed with it, before the
                     // snapshot is taken.
                     fs::remove_all(f.root() / "ms");
                     write_file(f.root() / "ms/PSP/SAVEDATA", "a file");
                 },
                 [] { return rivo_save_create_slot(4, 1); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SaveFolder, WriteEntireFileReplacesWholeOrNotAtAll) {
    // None of the parent folders exist yet; the write has to create them.
    const fs::path deep = root() / "a/b/c/file.bin";
    EXPECT_EQ(write_entire_file(deep.c_str(), "new", 3), 0);
    EXPECT_EQ(read_file(deep), "new");
    EXPECT_EQ(write_entire_file(deep.c_str(), "second", 6), 0);
    EXPECT_EQ(read_file(deep), "second");
    // Zero bytes are a valid content to write and leave an empty file, whereas `read_entire_file`
    // treats an empty file as a failure.
    EXPECT_EQ(write_entire_file(deep.c_str(), "", 0), 0);
    EXPECT_EQ(read_file(deep), "");

    make_dir_at(root() / "a/b/c/taken");
    // Used below as if it were a folder, to make the creation of a parent fail.
    write_file(root() / "plain", "keep");
    const auto before = tree(root());
    EXPECT_EQ(write_entire_file((root() / "a/b/c/taken").c_str(), "x", 1), -1);
    EXPECT_EQ(write_entire_file((root() / "plain/under").c_str(), "x", 1), -1);
    EXPECT_EQ(tree(root()), before);  // no temporary file stays behind
}

TEST(ReadEntireFile, WholeFileOrNothing) {
    TempDir dir;
    // An address that no allocation can return, used only for comparison. Together with the size
    // 77 it shows that failed reads leave both outputs alone.
    uint8_t* data = (uint8_t*)&dir;
    size_t size = 77;
    EXPECT_EQ(read_entire_file((dir / "missing").c_str(), &data, &size), -1);
    write_file(dir / "empty", "");
    EXPECT_EQ(read_entire_file((dir / "empty").c_str(), &data, &size), -1);
    EXPECT_EQ(read_entire_file(dir.path().c_str(), &data, &size), -1);  // a folder
    EXPECT_EQ(data, (uint8_t*)&dir);
    EXPECT_EQ(size, 77u);
    // The length is given because the text contains a zero byte; without it the string would end
    // after "ab".
    write_file(dir / "five", std::string("ab\0cd", 5));
    ASSERT_EQ(read_entire_file((dir / "five").c_str(), &data, &size), 0);
    EXPECT_EQ(std::string((char*)data, size), std::string("ab\0cd", 5));
    // A successful read hands the buffer to the caller, who releases it with `free`.
    std::free(data);
}

// ---- threads -------------------------------------------------------------------

TEST_F(SaveFolder, GameSavesAndProfileWritesNeverMixImages) {
    init(1);
    ASSERT_EQ(rivo_save_create_slot(1, 0), 0);
    // The complete set of legal contents is these two images and `game`; a read that matches none
    // of them caught a mixture or a gap.
    const Bytes fresh = expected_fresh(1, false), fresh_full = expected_fresh(1, true);
    const Bytes game = image_of(3);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread saver([&] {
        // A private copy, since the save call takes a buffer it may modify. With no disc file
        // there are no maps to add, so it stays equal to `game`.
        Bytes buffer = game;
        while (!stop) rivo_save_on_game_write(buffer.data(), buffer.size());
    });
    std::thread reader([&] {
        while (!stop) {
            // A file that is missing for a moment reads as empty and counts as bad, so replacement
            // must not pass through a state without the file.
            const Bytes b = read_bytes(slot_file(1));
            if (b != game && b != fresh && b != fresh_full) ++bad;
        }
    });
    // Odd rounds create with the full unlock. The last round is i = 19, so the final creation
    // writes `fresh_full`.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(rivo_save_create_slot(1, i & 1), 0);
    stop = true;
    saver.join();
    reader.join();
    EXPECT_EQ(bad, 0);
    const Bytes last = read_bytes(slot_file(1));
    // A game save may still land after the last creation, so both results are valid for the
    // profile file.
    EXPECT_TRUE(last == game || last == fresh_full);
    // Game saves do not touch RIV2DAT, so it must hold the image of the last creation.
    EXPECT_TRUE(read_bytes(main_file()) == fresh_full);
}

// Guest code reading the live block while the baton is held must see it
// whole: a selection on another thread waits for the baton.
TEST_F(SaveFolder, LiveBlockChangesOnlyWhileNoGuestCodeRuns) {
    init(1);
    ASSERT_EQ(rivo_save_create_slot(2, 0), 0);
    // Profile 2 is already active, so this fill is what makes a second selection visible: it must
    // rewrite the block even without a change of number.
    kit::fill(kLive, kImage, 0x5A);
    // Carries state through the `void*` argument, since a lambda passed as a plain function
    // pointer cannot capture.
    struct Guest {
        std::atomic<bool> inside{false};
        std::atomic<int> changed{0};
    } guest;
    std::thread runner([&guest] {
        psp_threadman_run_exclusive(
            [](void* p) {
                Guest* g = (Guest*)p;
                // Set once the function is running with the baton held. The main thread waits for
                // it, so the selection surely starts while guest code is active.
                g->inside = true;
                // Holds the baton for at least 50 ms, giving the selection ample time to write too
                // early if it did not wait.
                for (int i = 0; i < 50; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const uint8_t* live = (const uint8_t*)psp_mem_ptr(kLive, kImage);
                    // Looks at both ends of the block; the first byte of a created image is 0x03,
                    // so a copy that has begun shows at once.
                    if (live[0] != 0x5A || live[kImage - 1] != 0x5A) ++g->changed;
                }
            },
            &guest);
    });
    while (!guest.inside) std::this_thread::yield();
    // Returns after the baton is free again, and the check after the join confirms that the block
    // was then updated.
    EXPECT_EQ(rivo_save_select_slot(2), 0);
    runner.join();
    EXPECT_EQ(guest.changed, 0);
    EXPECT_TRUE(live() == expected_fresh(2, false));
}

TEST_F(SaveFolder, QuiesceStopsEveryLaterWrite) {
    init(1);
    std::atomic<bool> stop{false};
    std::atomic<int> after{0};
    std::atomic<bool> quiesced{false};
    std::atomic<int> written{0};
    std::thread saver([&] {
        Bytes buffer = image_of(4);
        while (!stop) {
            // Read before the call on purpose. A save that began before the quiesce returned may
            // still succeed; only one that began afterwards must be refused with -1.
            const bool late = quiesced;
            const int r = rivo_save_on_game_write(buffer.data(), buffer.size());
            if (r == 0) ++written;
            if (late && r != -1) ++after;
        }
    });
    while (written < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // By now at least two saves have been stored, so the call meets a thread that is really
    // writing.
    rivo_save_quiesce();
    quiesced = true;
    // Taken right after the quiesce returned, when no write may still be under way.
    const auto frozen = tree(root());
    // Leaves the saver time for further attempts, which must all be refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    saver.join();
    EXPECT_EQ(after, 0);
    EXPECT_EQ(rivo_save_create_slot(2, 0), -1);
    EXPECT_EQ(rivo_save_delete_slot(1), -1);
    EXPECT_EQ(tree(root()), frozen);
    // The last accepted save must be complete, not cut off by the quiesce.
    EXPECT_TRUE(read_bytes(slot_file(1)) == image_of(4));
}

// ---- party maps ------------------------------------------------------------------

class PartyMaps : public ::testing::Test {
protected:
    // Restores an image without a marker. One test calls it again midway to start over with a
    // clean image.
    void SetUp() override { image_ = image_of(6); }
    // Writes the disc file and seeds `image_` from it. The result is 1 when all six maps were
    // filled, 0 when the marker was already there and -1 otherwise.
    int seed(const Bytes& pak) {
        write_bytes(pak_path(dir_.path()), pak);
        return rivo_save_ensure_party_maps(image_.data(), image_.size(), dir_.path().c_str());
    }
    Bytes map(int k) const {
        // Copies out map k, counted from 0; map 5 ends just before kMaps + 6 * kMapSize.
        return Bytes(image_.begin() + kMaps + kMapSize * k, image_.begin() + kMaps + kMapSize * (k + 1));
    }
    TempDir dir_{"rivo2_maps"};
    Bytes image_;
};

struct GoodPak {
    const char* what;
    PakShape shape;
};

void PrintTo(const GoodPak& c, std::ostream* os) {
    *os << c.what;
}

class GoodPaks : public PartyMaps, public ::testing::WithParamInterface<GoodPak> {};

TEST_P(GoodPaks, SeedAllSixMaps) {
    EXPECT_EQ(seed(msicon(GetParam().shape)), 1);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(map(k) == map_content(k)) << k;
    // The bytes directly before and after the six maps were zero and must stay so, which would
    // expose a copy that starts early or runs over.
    EXPECT_EQ(image_[kMaps - 1], 0);
    EXPECT_EQ(image_[kMaps + 6 * kMapSize], 0);
    // Seeded once: the marker now stops the next call before the disc.
    fs::remove(pak_path(dir_.path()));
    // The marker is the start of the first map's own data. With the file gone, 0 proves the disc
    // was not consulted, as a missing file gives -1.
    EXPECT_EQ(rivo_save_ensure_party_maps(image_.data(), image_.size(), dir_.path().c_str()), 0);
}

// The archive with eight maps relies on the check of the byte behind map 5: copying a seventh map
// would overwrite it.
INSTANTIATE_TEST_SUITE_P(Shapes, GoodPaks,
                         ::testing::Values(GoodPak{"deflated", {}}, GoodPak{"all_stored", {0, 0, 0, 6, 0}},
                                           GoodPak{"key_third", {1, 1, 1, 6, 2}},
                                           GoodPak{"stored_map_init", {1, 0, 1, 6, 1}},
                                           GoodPak{"eight_maps_first_six_used", {1, 1, 0, 8, 0}}),
                         [](const auto& info) { return std::string(info.param.what); });

// Overwrites four bytes in place, lowest first, so 0x20 is stored as 20 00 00 00. The buffer does
// not grow: at + 3 must already be inside it.
void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A stored outer container so that the archive's fields can be edited.
Bytes stored_outer(const Bytes& archive) {
    return zc(0, archive);
}

Bytes outer_with_map_init(const Bytes& map_init) {
    // Puts arbitrary MapInit bytes into an otherwise valid outer archive, so a refusal is due to
    // the inner part.
    return stored_outer(outer_archive({}, map_init));
}

struct BadPak {
    const char* what;
    // A function and not a finished buffer, so the archive is built only when its case runs.
    std::function<Bytes()> make;
};

void PrintTo(const BadPak& c, std::ostream* os) {
    *os << c.what;
}

class BadPaks : public PartyMaps, public ::testing::WithParamInterface<BadPak> {};

TEST_P(BadPaks, AreRefusedWithTheImageUntouched) {
    // Damage found before single maps are unpacked must leave the whole image alone, unlike a
    // fault in one map, which still lets the others be written.
    const Bytes before = image_;
    EXPECT_EQ(seed(GetParam().make()), -1);
    EXPECT_TRUE(image_ == before);
}

// Offsets of the outer archive's first entry (MapInit.arc) inside the
// stored outer file: 8 bytes of ZC header, 8 of AC header.
constexpr size_t kEntry0 = 8 + 8;

// An archive entry is 12 bytes: key at +0, offset at +4, length at +8. The wrapping cases need
// sums wider than 32 bits: offset 0xFFFFFFF0 plus length 0x20 comes out as 0x10 and would look as
// if it lay inside. The size cases sit just past their limits, 4194305 being 4 MiB plus one and
// 1048577 being 1 MiB plus one.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BadPaks,
    ::testing::Values(
        BadPak{"bad_outer_magic", [] { Bytes b = msicon(); b[1] = 'X'; return b; }},
        BadPak{"file_under_16_bytes", [] { return Bytes{'Z', 'C', 0, 0, 8, 0, 0, 0, 'A', 'C', 1, 0, 0, 0, 0}; }},
        BadPak{"outer_size_under_32", [] { return zc(0, ac({{kMapInitKey, Bytes(2, 0)}})); }},
        BadPak{"outer_size_over_4MiB", [] { Bytes b = msicon(); set32(b, 4, 4194305); return b; }},
        BadPak{"outer_size_4GiB", [] { Bytes b = msicon(); set32(b, 4, 0xFFFFFFFF); return b; }},
        BadPak{"outer_method_2", [] { Bytes b = msicon(); b[2] = 2; return b; }},
        BadPak{"stored_outer_short", [] { Bytes b = msicon({0, 0, 0, 6, 0}); b.pop_back(); return b; }},
        BadPak{"deflated_outer_wrong_size", [] { Bytes b = msicon(); set32(b, 4, rd_size(b) + 1); return b; }},
        BadPak{"outer_archive_magic", [] { Bytes b = msicon({0, 0, 0, 6, 0}); b[8] = 'X'; return b; }},
        BadPak{"outer_archive_no_entries", [] { Bytes b = msicon({0, 0, 0, 6, 0}); b[10] = b[11] = 0; return b; }},
        BadPak{"key_missing", [] { Bytes b = msicon({0, 0, 0, 6, 0}); set32(b, kEntry0, 0x4A690AA1); return b; }},
        BadPak{"key_in_entry_cut_by_archive_end",
               [] {
                   // Three entries claimed, 40 bytes held: the third, with
                   // the key, is not wholly inside.
                   Bytes a{'A', 'C', 3, 0, 0, 0, 0, 0};
                   // 8 bytes of header plus two whole entries of 12 make 32, so the third entry
                   // begins exactly at the end of this block.
                   a.resize(32, 0);
                   // Adds the key, 0x4A690AA0 with its low byte first, and an offset, but no
                   // length. A search that compared keys before checking that the entry fits would
                   // accept it and read past the end.
                   for (uint8_t x : {0xA0, 0x0A, 0x69, 0x4A, 0, 0, 0, 0}) a.push_back(x);
                   return stored_outer(a);
               }},
        BadPak{"map_init_past_end", [] { Bytes b = msicon({0, 0, 0, 6, 0}); set32(b, kEntry0 + 8, 0x7FFFFFFF); return b; }},
        BadPak{"map_init_offset_wraps_32_bits",
               [] { Bytes b = msicon({0, 0, 0, 6, 0}); set32(b, kEntry0 + 4, 0xFFFFFFF0); set32(b, kEntry0 + 8, 0x20);
                    return b; }},
        BadPak{"map_init_length_wraps_32_bits",
               [] { Bytes b = msicon({0, 0, 0, 6, 0}); set32(b, kEntry0 + 8, 0xFFFFFFF0); return b; }},
        BadPak{"map_init_under_16_bytes", [] { return outer_with_map_init(zc(0, Bytes(4, 0))); }},
        BadPak{"map_init_magic", [] { Bytes m = zc(0, inner_archive({})); m[0] = 'Q'; return outer_with_map_init(m); }},
        BadPak{"map_init_over_1MiB",
               [] { Bytes inner = inner_archive({}); inner.resize(1048577); return outer_with_map_init(zc(1, inner)); }},
        BadPak{"map_init_stored_short", [] { Bytes m = zc(0, inner_archive({})); m.pop_back(); return outer_with_map_init(m); }},
        BadPak{"map_init_method_3", [] { Bytes m = zc(1, inner_archive({})); m[2] = 3; return outer_with_map_init(m); }},
        BadPak{"inner_magic", [] { Bytes i = inner_archive({}); i[1] = 'Z'; return outer_with_map_init(zc(1, i)); }},
        BadPak{"inner_no_entries", [] { Bytes i = inner_archive({}); i[2] = 0; return outer_with_map_init(zc(1, i)); }},
        BadPak{"inner_under_16_bytes", [] { return outer_with_map_init(zc(1, Bytes{'A', 'C', 1, 0, 0, 0, 0, 0})); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PartyMaps, MissingDiscFileAndWrongSizes) {
    const Bytes before = image_;
    // Without a marker the disc file is needed, so its absence is a failure.
    EXPECT_EQ(rivo_save_ensure_party_maps(image_.data(), image_.size(), dir_.path().c_str()), -1);
    Bytes short_image(kImage - 1, 0);
    // The disc file is valid from here on, so the next refusals come from the image argument
    // alone.
    write_bytes(pak_path(dir_.path()), msicon());
    EXPECT_EQ(rivo_save_ensure_party_maps(short_image.data(), short_image.size(), dir_.path().c_str()), -1);
    EXPECT_EQ(rivo_save_ensure_party_maps(nullptr, kImage, dir_.path().c_str()), -1);
    EXPECT_TRUE(image_ == before);
}

TEST_F(PartyMaps, MarkerPresentDoesNotTouchTheDisc) {
    // A folder where the disc file would be: any read would fail.
    fs::create_directories(pak_path(dir_.path()));
    // Only the marker is set and the rest of the maps stay zero: these four bytes are enough to
    // count as seeded.
    std::memcpy(image_.data() + kMaps, "MP\0\0", 4);
    const Bytes before = image_;
    EXPECT_EQ(rivo_save_ensure_party_maps(image_.data(), image_.size(), dir_.path().c_str()), 0);
    EXPECT_TRUE(image_ == before);
}

TEST_F(PartyMaps, NullRootMeansTheProfilesDataFolder) {
    write_bytes(pak_path(dir_.path()), msicon());
    // Supplies the root that the null argument below falls back to.
    rivo_save_init(dir_.path().c_str(), 1);
    EXPECT_EQ(rivo_save_ensure_party_maps(image_.data(), image_.size(), nullptr), 1);
    EXPECT_TRUE(map(5) == map_content(5));
}

// Inner archives built member by member: what each map gets.
Bytes pak_with_maps(const std::vector<Bytes>& members) {
    std::vector<Member> m;
    // Each map's key in the inner archive is its index, so the first member is map 0.
    for (size_t k = 0; k < members.size(); ++k) m.push_back({(uint32_t)k, members[k]});
    return outer_with_map_init(zc(1, ac(m)));
}

// Every map is packed in a container of its own, which lets a test swap or damage one and leave
// the other five intact.
std::vector<Bytes> six_maps() {
    std::vector<Bytes> m;
    for (int k = 0; k < 6; ++k) m.push_back(zc(1, map_content(k)));
    return m;
}

TEST_F(PartyMaps, FiveEntriesSeedFiveAndLeaveTheSixth) {
    // 0xAA tells an untouched area from one cleared to zero, and it is not the marker, so seeding
    // still goes ahead.
    std::fill(image_.begin() + kMaps, image_.begin() + kMaps + 6 * kMapSize, 0xAA);
    std::vector<Bytes> m = six_maps();
    m.pop_back();
    // Five good maps do not make a success: the result stays -1, though the maps that were found
    // have been written.
    EXPECT_EQ(seed(pak_with_maps(m)), -1);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(map(k) == map_content(k)) << k;
    EXPECT_TRUE(map(5) == Bytes(kMapSize, 0xAA));
}

TEST_F(PartyMaps, OversizedOrOutOfRangeMapLeavesItsAreaUntouched) {
    std::fill(image_.begin() + kMaps, image_.begin() + kMaps + 6 * kMapSize, 0xAA);
    std::vector<Bytes> m = six_maps();
    // A stored map of 16393 bytes is too large for its area. It must be skipped whole, not cut to
    // fit.
    m[2] = zc(0, Bytes(16393, 1));
    EXPECT_EQ(seed(pak_with_maps(m)), -1);
    EXPECT_TRUE(map(1) == map_content(1));
    EXPECT_TRUE(map(2) == Bytes(kMapSize, 0xAA));
    // Shows that seeding carries on with the maps behind the refused one.
    EXPECT_TRUE(map(3) == map_content(3));

    // An entry whose offset wraps in 32 bits is skipped the same way.
    PartyMaps::SetUp();
    std::fill(image_.begin() + kMaps, image_.begin() + kMaps + 6 * kMapSize, 0xAA);
    Bytes inner = ac({{0, zc(1, map_content(0))}, {1, zc(1, map_content(1))}});
    // The second entry begins at 8 + 12 = 20, so its offset field is at 24 and its length field at
    // 28. 0xFFFFFFFC plus 0x10 wraps to 0x0C, which a 32-bit check would take for a valid end.
    set32(inner, 8 + 12 + 4, 0xFFFFFFFC);
    set32(inner, 8 + 12 + 8, 0x10);
    EXPECT_EQ(seed(outer_with_map_init(zc(1, inner))), -1);
    EXPECT_TRUE(map(0) == map_content(0));
    EXPECT_TRUE(map(1) == Bytes(kMapSize, 0xAA));
}

TEST_F(PartyMaps, ShortStoredMapZeroFillsTheRest) {
    std::fill(image_.begin() + kMaps, image_.begin() + kMaps + 6 * kMapSize, 0xAA);
    std::vector<Bytes> m = six_maps();
    m[1] = zc(0, map_content(1, 1000));
    // A map shorter than its area still counts, so all six are seeded and the result is 1.
    EXPECT_EQ(seed(pak_with_maps(m)), 1);
    Bytes want = map_content(1, 1000);
    // The tail must become zero and not keep the 0xAA that was there before.
    want.resize(kMapSize, 0);
    EXPECT_TRUE(map(1) == want);

    // A broken stream clears its map and is not counted.
    m[1] = zc(1, map_content(1));
    // Cuts the end off the compressed data, so unpacking starts normally and then fails.
    m[1].resize(m[1].size() - 20);
    // Needed again because the first seeding left its marker in the image; without the refill the
    // next call would return 0 at once.
    std::fill(image_.begin() + kMaps, image_.begin() + kMaps + 6 * kMapSize, 0xAA);
    EXPECT_EQ(seed(pak_with_maps(m)), -1);
    // Unlike an oversized map, which leaves its area alone, one that fails while unpacking leaves
    // zeros and no partial data.
    EXPECT_TRUE(map(1) == Bytes(kMapSize, 0));
    EXPECT_TRUE(map(2) == map_content(2));
}

// ---- built-in checks -------------------------------------------------------------

TEST(SaveSelfTests, PassInAScratchWorkingDirectory) {
    TempDir dir;
    // The self-tests use paths relative to the working directory, so they are run from a temporary
    // one.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kit::setup();
    // A root and number unlike those of the self-tests, to check afterwards that both are put
    // back.
    rivo_save_init("elsewhere", 3);
    EXPECT_EQ(rivo_save_run_self_tests(), 0);
    // With the disc file the seeding checks run too.
    write_bytes(dir / "work/data/disc/PSP_GAME/USRDIR/MSICON.pak", msicon());
    EXPECT_EQ(rivo_save_run_self_tests(), 0);
    EXPECT_STREQ(rivo_save_data_root(), "elsewhere");
    EXPECT_EQ(rivo_save_get_active_slot(), 3);
    // The configured root must not have been created or written by the self-tests.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    // The scratch folder itself may stay, but the self-tests must have removed the save files they
    // made in it.
    EXPECT_TRUE(fs::is_empty(dir / "work/_test_save_tmp/ms/PSP/SAVEDATA/QKTZ04183"));
}

} // namespace
