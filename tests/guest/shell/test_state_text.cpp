// The game-state text formatter: one row per script key and selector case,
// from planted save-block values to the calls it makes (the number format,
// the text that is hashed, the drawing call and its argument), the bounds on
// the entry number and the record selector, and its return points resumed
// from its 128-byte frame.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"
#include "guest/recording_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Calls the guest formatter at 0x46E74 with its callees replaced by fakes that log each call and
// check arguments. SetUp plants the data shared by the rows; each row then plants its own entry,
// mode, rank and step, makes the call and compares the call log, the draw, the flag set and the
// save-block bytes. The second test skips the formatter's start: it builds the 128-byte frame and
// the saved registers by hand and enters the body at a return address. Both loops call reset()
// first, because the log and the fixture's vectors would otherwise carry over from the round
// before.
constexpr uint32_t kFormatter = 0x46E74;
constexpr uint32_t kMemsetNid = 0xA089ECA4;

// The key picks the formatter's branch. The two mode keys lead to the same one, so the rows share
// the cases between them: numbers 1 and 2 run under the first key, number 3 under the second.
constexpr uint32_t kKeyEntries = 0x67497648, kKeyMode1 = 0x2F690E3A, kKeyMode2 = 0x0F34ED35;
constexpr uint32_t kKeyFields = 0xF1AF14AF, kKeyTitle = 0xEED492D5, kKeyRecords = 0x8C63046D;

constexpr uint32_t kPage = 0x08B00000;
// The bit above the low half shows that the formatter cuts the argument to 16 bits and
// sign-extends it: 0x0001FFFE becomes 0xFFFE and reaches the draw as 0xFFFFFFFE.
constexpr uint32_t kItemArg = 0x0001FFFE; // low 16 bits: item -2
constexpr uint32_t kOperand1 = 0xABCD1234;
constexpr uint32_t kEntries = 0x133CC8;
constexpr uint32_t kRecords = 0x08C00000; // where the fake puts 436-byte records
constexpr uint32_t kSelected = 0x08C80000; // the record the selection leaves at 0x187CD0
constexpr uint32_t kLookupText = 0x08C90000;
// Base of the formatter's frame when it is entered with sp at kStackTop. The text buffer takes the
// first 32 bytes, the 16-byte block for the bind call lies at +32, the 34-byte copy of the record
// table at +48, the saved registers start at +84 and ra is at +112. The fakes compare pointers
// with this base, so another frame size would fail their checks.
constexpr uint32_t kFrame = kit::kStackTop - 128;

// Entries count from 1 and lie 76 bytes apart, so entry 4 is at 0x133CC8 + 228 = 0x133DAC. Number
// 0 would give an address before the table, so the tests use this for 1 to 19 only.
uint32_t entry_at(int n) { return kEntries + 76 * (uint32_t)(n - 1); }

uint32_t name_hash(const std::string& s) { return kit::name_hash(s); }

class StateText : public ::testing::Test {
protected:
    // Numbers of the flags that are set. The TEST_FLAG fake answers from this set and the SET_FLAG
    // fake adds to it, so a flag set by the formatter is seen by a later test of it.
    std::set<uint32_t> flags_;
    // Text given to each name-hash call, in order. A draw by key carries nothing but the hash, so
    // a wrong string can be read here and not there.
    std::vector<std::string> hashed_;
    // Guest addresses of the formats and not their text, so a row also fixes which string of the
    // image was used.
    std::vector<uint32_t> sprintf_formats_;

    // Puts the real guest function behind a fake, so that its call is logged like the others and
    // still computes its result. The lambda holds the function by value because it runs after this
    // method has returned.
    static void record_real(const GuestTable& table, uint32_t addr) {
        const psp_fn real = kit::real_fn(table, addr);
        kit::fake(addr, 0, [real] { real(); });
    }

    void SetUp() override {
        // A fatal assertion inside a helper ends only that helper; the macro checks for it and
        // stops SetUp before it plants anything into a guest that is not ready.
        ASSERT_NO_FATAL_FAILURE(shell_kit::setup());
        kit::fake(ui_screens::ITEM_TEXT_BY_KEY);
        kit::fake(ui_screens::ITEM_TEXT_BY_STRING);
        // The name hash folds by the run-time library's case table; it runs
        // for real, the hashed text noted.
        rk::plant_case_table();
        const psp_fn hash = kit::real_fn(guest_system_table(), sys::NAME_HASH);
        kit::fake(sys::NAME_HASH, 0, [this, hash] {
            EXPECT_EQ(psp_cpu.gpr[PSP_A1], 0xFFFFFFFFu);
            hashed_.push_back(kit::str(psp_cpu.gpr[PSP_A0]));
            hash();
        });
        // The host's snprintf can do the work because the planted formats take a single int. The
        // signed cast matters: the halfword 0xFFFD must print as -3, not as a large positive
        // number.
        kit::fake(crt::SPRINTF, 0, [this] {
            const uint32_t* r = psp_cpu.gpr;
            char out[64];
            std::snprintf(out, sizeof out, kit::str(r[PSP_A1]).c_str(), (int)(int32_t)r[PSP_A2]);
            kit::plant_str(r[PSP_A0], out);
            sprintf_formats_.push_back(r[PSP_A1]);
            EXPECT_EQ(r[PSP_A0], kFrame);
        });
        // The formatter clears its text buffer through the firmware's memset, reached by NID and
        // not by address. The fake really writes the 32 bytes, since sprintf and the hash then
        // work on the same buffer.
        kit::fake_nid(kMemsetNid, 0, [] {
            uint32_t* r = psp_cpu.gpr;
            EXPECT_EQ(r[PSP_A0], kFrame);
            EXPECT_EQ(r[PSP_A2], 0x20u);
            for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, r[PSP_A1]);
        });
        kit::fake(crt::MEMCPY, 0, [] {
            uint32_t* r = psp_cpu.gpr;
            for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, psp_read8(r[PSP_A1] + i));
            r[PSP_V0] = r[PSP_A0];
        });
        kit::fake(ui_dialogs::BIND_TEXT_SLOT);
        kit::fake(data_progress::TEST_FLAG, 0, [this] {
            EXPECT_EQ(psp_cpu.gpr[PSP_A0], 0x132928u);
            psp_cpu.gpr[PSP_V0] = flags_.count(psp_cpu.gpr[PSP_A1]) ? 1 : 0;
        });
        kit::fake(data_progress::SET_FLAG, 0, [this] {
            EXPECT_EQ(psp_cpu.gpr[PSP_A0], 0x132928u);
            flags_.insert(psp_cpu.gpr[PSP_A1]);
        });
        // The record address, the link slot and the step key read only the
        // database's table pointer, the controller's word and its step
        // entry: the real entries run over planted state.
        record_real(guest_data_tables_table(), data_tables::TABLE436_RECORD);
        record_real(guest_data_tables_table(), data_tables::PLAYER_LINK_SLOT);
        record_real(guest_data_commands_table(), data_commands::CURRENT_STEP_KEY);
        // With this pointer in place the real TABLE436_RECORD finds record n at kRecords + 436 *
        // n, so record 5 is at 0x08C00000 + 2180 = 0x08C00884.
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::T436, {kRecords});
        // Only the effect the formatter relies on is reproduced: the selected record's address at
        // 0x187CD0. The word at +120 of that record, 0x7777, is then the key that is drawn.
        kit::fake(data_tables::SELECT_TABLE132, 0, [] { psp_write32(0x187CD0, kSelected); });
        kit::fake(data_tables::ENTRY_TEXT, kLookupText);

        // The formats start with different letters, so a drawn text tells which one made it: a7
        // comes from 0xE80A4 and could not come from 0xE80B4, which would give b07.
        kit::plant_str(0xE80A4, "a%d");
        kit::plant_str(0xE80B4, "b%02d");
        kit::plant_str(0xE80E8, "c%d");
        kit::plant_str(0xE80C4, "locked");
        kit::plant_str(0xE80D0, "rank low");
        kit::plant_str(0xE80DC, "rank high");
        kit::plant_str(0xE80F4, "unknown");
        kit::plant32(0x1880AC, {0x11110000});
        kit::plant32(0x1880B8, {0x22220000});
        kit::plant16(0x133CC4, {0xFFFD});
        // Field selectors 4, 3 and 2 read these halfwords, in that order. 0xFFFF is -1 and prints
        // as b-1, because the sign counts towards the width of %02d; 12 gives b12 and 4 gives b04.
        kit::plant16(0x133CB8, {0xFFFF, 12, 4});
        // Shown by mode selectors 1, 2 and 3. 0xFFFFFFFB is -5 and gives c-5, and 300 shows that
        // the value is not cut to a byte.
        kit::plant32(0x187F34, {11, 0xFFFFFFFB, 300});
        kit::plant32(kSelected + 120, {0x7777});
        // Record numbers: 5, none, 6, 7, ..., 9 at the last selector.
        std::vector<uint8_t> table(34, 0xF0);
        table[0] = 5, table[2] = 6, table[3] = 7, table[33] = 9;
        kit::plant(0xF3C28, table.data(), table.size());
        // A record opens only if its word at +40 is set as well as its flag. Records 5 and 9 get
        // the word; record 7 does not, so its row stays locked although flag 1119 is set.
        kit::plant32(kRecords + 436 * 5 + 40, {1});
        kit::plant32(kRecords + 436 * 9 + 40, {1});
    }

    // Between rows: no calls recorded, no flags, and the one draw made.
    void reset() {
        // This drops the recorded calls but leaves the fakes installed. Guest memory is not reset
        // either, which is why the loop plants mode, link count, rank and step again for each row,
        // zeros included.
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        kit::call_log().clear();
        hashed_.clear();
        sprintf_formats_.clear();
        flags_.clear();
    }
    // Collects the calls of both drawing functions, grouped by function and not by time; the call
    // log checks the order. Because both are counted, a size of 1 also rules out a second draw
    // through the other function.
    std::vector<kit::FakeCall> draws() const {
        std::vector<kit::FakeCall> out;
        for (const kit::Fake& f : kit::fakes())
            if (f.address == ui_screens::ITEM_TEXT_BY_KEY || f.address == ui_screens::ITEM_TEXT_BY_STRING) out.insert(out.end(), f.calls.begin(), f.calls.end());
        return out;
    }
};

struct Row {
    const char* name;
    uint32_t key;
    int16_t selector;
    int16_t entry = 0;
    // Planted at +0x48 of the entry. With bit 0 clear the entry is hidden and the text at 0xE80A0
    // is drawn in its place. Bit 1 marks a number not yet shown: drawing the number turns 3 into
    // 1, while a hidden entry keeps its 2.
    uint32_t entry_flags = 0;
    std::set<uint32_t> flags_before = {};
    uint32_t mode = 0, link_count = 0, rank = 0, progress = 0;
    std::vector<uint32_t> log = {};
    // Compared with the fourth argument of the draw, so it can also hold a key that is drawn
    // without hashing, as 0x7777 does in the title of record 86. Zero means that the row expects
    // no such draw.
    uint32_t text = 0;              // a draw of this text's address
    const char* drawn_name = nullptr; // a draw of this name's hash
    std::vector<uint32_t> formats = {};
    std::set<uint32_t> flags_after = {}; // empty: as before
    uint32_t entry_flags_after = 0xFFFFFFFF; // all ones: unchanged
    // Growth of the two refusal counters during the call. An entry number outside 1 to 19 ends the
    // call with nothing drawn or bound; a record selector outside 0 to 33 still draws the text at
    // 0xE80B0.
    uint32_t refused_entries = 0, refused_selectors = 0;
};

// Short names that let a log read as a sequence: M, SP, HS, DH clears the buffer, formats, hashes
// and draws by key, while DT draws a text by its address.
constexpr uint32_t M = kMemsetNid, SP = crt::SPRINTF, HS = sys::NAME_HASH, DH = ui_screens::ITEM_TEXT_BY_KEY,
DT = ui_screens::ITEM_TEXT_BY_STRING, B = ui_dialogs::BIND_TEXT_SLOT;
constexpr uint32_t FT = data_progress::TEST_FLAG, FS = data_progress::SET_FLAG, MC = crt::MEMCPY,
RA = data_tables::TABLE436_RECORD;

// Traced for entry 4 with flags 3 and selector 2: the number 7 becomes a7, which is hashed and
// drawn; flag 1317 is tested and found clear, so 1317 and 1573, 256 higher, are set; bit 1 of the
// entry is cleared and the slot is bound. With 1317 set beforehand the two SET_FLAG calls drop
// out. In the record rows the flag is 1112 plus the record number, 1117 for record 5. The number
// is formatted before the flag is tested, so locked rows list 0xE80B4 too.
const Row k_rows[] = {
    // Save-block entries.
    {.name = "entry 1 text", .key = kKeyEntries, .selector = 0, .entry = 1, .entry_flags = 1, .log = {DT, B},
     .text = entry_at(1)},
    {.name = "entry 19 text", .key = kKeyEntries, .selector = 0, .entry = 19, .entry_flags = 1, .log = {DT, B},
     .text = entry_at(19)},
    {.name = "hidden entry text", .key = kKeyEntries, .selector = 0, .entry = 4, .log = {DT, B}, .text = 0xE80A0},
    {.name = "entry second text", .key = kKeyEntries, .selector = 1, .entry = 4, .entry_flags = 1, .log = {DT, B},
     .text = entry_at(4) + 0x0E},
    {.name = "hidden entry second text", .key = kKeyEntries, .selector = 1, .entry = 4, .log = {DT, B},
     .text = 0xE80A0},
    {.name = "entry number shown first", .key = kKeyEntries, .selector = 2, .entry = 4, .entry_flags = 3,
     .log = {M, SP, HS, DH, FT, FS, FS, B}, .drawn_name = "a7", .formats = {0xE80A4}, .flags_after = {1317, 1573},
     .entry_flags_after = 1},
    {.name = "entry number seen before", .key = kKeyEntries, .selector = 2, .entry = 4, .entry_flags = 3,
     .flags_before = {1317}, .log = {M, SP, HS, DH, FT, B}, .drawn_name = "a7", .formats = {0xE80A4},
     .entry_flags_after = 1},
    {.name = "hidden entry number", .key = kKeyEntries, .selector = 2, .entry = 4, .entry_flags = 2,
     .log = {DT, B}, .text = 0xE80A0},
    {.name = "entry, negative selector", .key = kKeyEntries, .selector = -1, .entry = 4, .entry_flags = 3,
     .log = {B}},
    {.name = "entry, selector 3", .key = kKeyEntries, .selector = 3, .entry = 4, .entry_flags = 3, .log = {B}},
    {.name = "entry number 0", .key = kKeyEntries, .selector = 0, .entry = 0, .refused_entries = 1},
    {.name = "entry number 20", .key = kKeyEntries, .selector = 2, .entry = 20, .refused_entries = 1},
    // Mode branch.
    {.name = "link slot text", .key = kKeyMode1, .selector = 2, .mode = 1, .link_count = 3,
     .log = {data_tables::PLAYER_LINK_SLOT, DT}, .text = 0x132FE8 + 32 * 2},
    {.name = "link slot past the count", .key = kKeyMode2, .selector = 2, .mode = 1, .link_count = 2,
     .log = {DT}, .text = 0xE80A0},
    {.name = "rank below 2", .key = kKeyMode1, .selector = 0, .rank = 1, .log = {HS, DH},
     .drawn_name = "rank low"},
    {.name = "rank 2", .key = kKeyMode2, .selector = 0, .rank = 2, .log = {HS, DH}, .drawn_name = "rank high"},
    {.name = "mode number 1", .key = kKeyMode1, .selector = 1, .log = {M, SP, HS, DH}, .drawn_name = "c11",
     .formats = {0xE80E8}},
    {.name = "mode number 2", .key = kKeyMode1, .selector = 2, .log = {M, SP, HS, DH}, .drawn_name = "c-5",
     .formats = {0xE80E8}},
    {.name = "mode number 3", .key = kKeyMode2, .selector = 3, .log = {M, SP, HS, DH}, .drawn_name = "c300",
     .formats = {0xE80E8}},
    {.name = "mode selector 4", .key = kKeyMode1, .selector = 4},
    {.name = "mode selector -1", .key = kKeyMode1, .selector = -1},
    // Save-block fields.
    {.name = "field 0", .key = kKeyFields, .selector = 0, .log = {M, SP, HS, DH}, .drawn_name = "a-3",
     .formats = {0xE80A4}},
    {.name = "field 1", .key = kKeyFields, .selector = 1, .log = {DT}, .text = 0x133C86},
    {.name = "field 2", .key = kKeyFields, .selector = 2, .log = {M, SP, HS, DH}, .drawn_name = "b04",
     .formats = {0xE80B4}},
    {.name = "field 3", .key = kKeyFields, .selector = 3, .log = {M, SP, HS, DH}, .drawn_name = "b12",
     .formats = {0xE80B4}},
    {.name = "field 4", .key = kKeyFields, .selector = 4, .log = {M, SP, HS, DH}, .drawn_name = "b-1",
     .formats = {0xE80B4}},
    {.name = "field 5: the player name", .key = kKeyFields, .selector = 5, .log = {DT}, .text = 0x133C78},
    {.name = "field 6", .key = kKeyFields, .selector = 6},
    {.name = "field -1", .key = kKeyFields, .selector = -1},
    // Progress title.
    {.name = "title of record 86", .key = kKeyTitle, .selector = 3, .progress = 86, .log = {data_commands::CURRENT_STEP_KEY, data_tables::SELECT_TABLE132, DH},
     .text = 0x7777},
    {.name = "title from entry 87", .key = kKeyTitle, .selector = 3, .progress = 87,
     .log = {data_commands::CURRENT_STEP_KEY, data_tables::ENTRY_TEXT, DT}, .text = kLookupText},
    // Record table.
    {.name = "record 5 open", .key = kKeyRecords, .selector = 0, .flags_before = {1117},
     .log = {MC, RA, M, SP, FT, HS, DH}, .drawn_name = "b05", .formats = {0xE80B4}},
    {.name = "no record", .key = kKeyRecords, .selector = 1, .log = {MC, DT}, .text = 0xE80B0},
    {.name = "record 6 locked", .key = kKeyRecords, .selector = 2, .log = {MC, RA, M, SP, FT, HS, DH},
     .drawn_name = "locked", .formats = {0xE80B4}},
    {.name = "record 7 without data", .key = kKeyRecords, .selector = 3, .flags_before = {1119},
     .log = {MC, RA, M, SP, FT, HS, DH}, .drawn_name = "locked", .formats = {0xE80B4}},
    {.name = "record 9 at the last selector", .key = kKeyRecords, .selector = 33, .flags_before = {1121},
     .log = {MC, RA, M, SP, FT, HS, DH}, .drawn_name = "b09", .formats = {0xE80B4}},
    {.name = "selector 34 past the table", .key = kKeyRecords, .selector = 34, .log = {MC, DT}, .text = 0xE80B0,
     .refused_selectors = 1},
    {.name = "selector -1 before the table", .key = kKeyRecords, .selector = -1, .log = {MC, DT},
     .text = 0xE80B0, .refused_selectors = 1},
    // Any other script.
    {.name = "other script", .key = 0x12345678, .selector = 2, .log = {HS, DH}, .drawn_name = "unknown"},
};

TEST_F(StateText, EveryBranchShowsItsValue) {
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.name);
        reset();
        flags_ = row.flags_before;
        // Not linked play; the current step entry (the first) holds the key.
        kit::plant32(flow::globals::FLOW_CONTROLLER, {0});
        kit::plant32(flow::globals::FLOW_CONTROLLER + flow::flow_controller::STEPS, {row.progress});
        // The pattern covers 20 records, one more than the table has, so a write for the refused
        // entry 20 would change a byte that is compared below.
        kit::fill(kEntries, 76 * 20, 0x5A);
        if (row.entry >= 1 && row.entry <= 19) {
            kit::plant32(entry_at(row.entry) + 0x48, {row.entry_flags});
            // The number to show is a halfword at +0x40. It is 7 and not the entry's own number,
            // so a7 cannot come from the index.
            kit::plant16(entry_at(row.entry) + 0x40, {7});
        }
        // From the save block's start to one record past the entry table.
        const auto entries_before = kit::bytes(SAVE_BLOCK, kEntries - SAVE_BLOCK + 76 * 20);
        kit::plant32(0x18774C, {row.mode});
        kit::plant32(0x132FB4, {row.link_count});
        kit::plant32(0x18777C, {row.rank});
        // The counters keep their counts from earlier rows, so only the difference over this call
        // is compared.
        const uint32_t bad_entries = state_text_bad_entries(), bad_selectors = state_text_bad_selectors();
        const kit::Preserved before = kit::preserved();
        // Entry and selector go in as zero-extended halfwords: selector -1 arrives as 0x0000FFFF,
        // and the formatter has to take it as a 16-bit value.
        kit::call(kFormatter, {kPage, row.key, kItemArg, kOperand1, 0xDDDD, (uint32_t)(uint16_t)row.entry,
                               (uint32_t)(uint16_t)row.selector});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(kit::call_log(), row.log);
        EXPECT_EQ(sprintf_formats_, row.formats);

        const std::vector<kit::FakeCall> draws = this->draws();
        // Whichever branch draws, the first three arguments must be the page, the sign-extended
        // item and the operand; only the fourth depends on the branch.
        if (row.text || row.drawn_name) {
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].args[0], kPage);
            EXPECT_EQ(draws[0].args[1], 0xFFFFFFFEu);
            EXPECT_EQ(draws[0].args[2], kOperand1);
            EXPECT_EQ(draws[0].args[3], row.drawn_name ? name_hash(row.drawn_name) : row.text);
            if (row.drawn_name) {
                EXPECT_EQ(hashed_.back(), row.drawn_name);
            }
        } else {
            EXPECT_TRUE(draws.empty());
        }

        EXPECT_EQ(flags_, row.flags_after.empty() ? row.flags_before : row.flags_after);
        if (row.entry >= 1 && row.entry <= 19) {
            const uint32_t want = row.entry_flags_after != 0xFFFFFFFF ? row.entry_flags_after : row.entry_flags;
            EXPECT_EQ(psp_read32(entry_at(row.entry) + 0x48), want);
            // The bind call is examined after the formatter has returned. Its frame is popped by
            // then, but the bytes below the stack top are still as it left them: the words planted
            // at 0x1880AC and 0x1880B8, then two zeros.
            for (const kit::Fake& f : kit::fakes()) {
                if (f.address != ui_dialogs::BIND_TEXT_SLOT || f.calls.empty()) continue;
                const kit::FakeCall& b = f.calls[0];
                EXPECT_EQ(b.args[0], 0x108620u);
                EXPECT_EQ(b.args[2], entry_at(row.entry));
                EXPECT_EQ(kit::bytes(b.args[1], 16), kit::bytes(kFrame + 32, 16));
                EXPECT_EQ(psp_read32(kFrame + 32), 0x11110000u);
                EXPECT_EQ(psp_read32(kFrame + 36), 0x22220000u);
                EXPECT_EQ(psp_read32(kFrame + 40), 0u);
                EXPECT_EQ(psp_read32(kFrame + 44), 0u);
                EXPECT_EQ(b.args[1], kFrame + 32);
            }
        } else {
            EXPECT_EQ(kit::bytes(SAVE_BLOCK, kEntries - SAVE_BLOCK + 76 * 20), entries_before);
        }
        EXPECT_EQ(state_text_bad_entries() - bad_entries, row.refused_entries);
        EXPECT_EQ(state_text_bad_selectors() - bad_selectors, row.refused_selectors);
    }
}

// Return points entered with the frame that the body leaves: s0 item, s1
// selector, s2 operand 1, s3 the record, s5 page, s6 the entry; saved
// registers from +84, ra at +112.
TEST_F(StateText, ReturnPointsResumeFromTheFrame) {
    // A return address in the formatter's body and the state on arrival. v0 is the result of the
    // call that would just have returned: a hash at 0x4705C, link slot 2 at 0x47448, step key 90
    // at 0x475EC.
    struct Resume {
        uint32_t entry, s1, v0;
        std::vector<uint32_t> log;
        uint32_t drawn; // a3 of the draw, 0: none
    };
    const uint32_t hash7 = name_hash("a7");
    // Each log is the tail of a whole run from that point on. At 0x47038 sprintf is still to come;
    // at 0x4705C the hash is ready and the draw follows. Since reset() empties the flag set,
    // 0x47180 ends with the locked text, while 0x471C4 hashes the b05 already in the buffer. At
    // 0x47678 only the frame is left to unwind.
    const std::vector<Resume> rows = {
        {0x4705C, 2, hash7, {DH, FT, FS, FS, B}, hash7},
        {0x47038, 2, 0, {SP, HS, DH, FT, FS, FS, B}, hash7},
        {0x470B0, 2, 0, {B}, 0},
        {0x473B8, 4, name_hash("b-1"), {DH}, name_hash("b-1")},
        {0x47180, 0, 0, {SP, FT, HS, DH}, name_hash("locked")},
        {0x471C4, 0, 0, {HS, DH}, name_hash("b05")},
        {0x4712C, 34, 0, {DT}, 0xE80B0},
        {0x47448, 0, 2, {DT}, 0x132FE8 + 64},
        {0x47634, 0, 0, {DH}, 0x7777},
        {0x475EC, 0, 90, {data_tables::ENTRY_TEXT, DT}, kLookupText},
        {0x47678, 0, 0, {}, 0},
    };
    uint32_t* r = psp_cpu.gpr;
    for (const Resume& row : rows) {
        SCOPED_TRACE(std::to_string(row.entry));
        reset();
        // Entering at 0x47634 skips the selection whose fake would write this pointer, so it is
        // planted by hand.
        kit::plant32(0x187CD0, {kSelected});
        kit::plant32(entry_at(4) + 0x48, {3});
        kit::plant16(entry_at(4) + 0x40, {7});
        kit::plant_str(kFrame, "b05"); // the buffer as sprintf left it
        kit::fill(kFrame + 48, 34, 0);
        kit::plant8(kFrame + 48, {5});
        // s0 to s6 fill +84 to +108 and the zero at +112 is ra. The values differ, so a register
        // restored from the wrong slot is noticed.
        kit::plant32(kFrame + 84, {0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0});
        r[PSP_SP] = kFrame;
        r[PSP_S0] = 0xFFFFFFFE;
        r[PSP_S1] = row.s1;
        r[PSP_S2] = kOperand1;
        r[PSP_S3] = kRecords + 436 * 5;
        r[PSP_S5] = kPage;
        r[PSP_S6] = entry_at(4);
        r[PSP_V0] = row.v0;
        kit::call(row.entry);
        EXPECT_EQ(kit::call_log(), row.log);
        const std::vector<kit::FakeCall> draws = this->draws();
        ASSERT_EQ(draws.size(), row.drawn ? 1u : 0u);
        if (row.drawn) {
            EXPECT_EQ(draws[0].args[0], kPage);
            EXPECT_EQ(draws[0].args[3], row.drawn);
        }
        EXPECT_EQ(r[PSP_SP], kit::kStackTop);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x5000u + (uint32_t)i);
        EXPECT_EQ(r[PSP_RA], 0u);
    }
}

} // namespace
