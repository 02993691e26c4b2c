// The copy of the progress words into the save record, the play variant by
// argument and mode, and the variant names through the module's table.
#include "handler_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"

namespace {

using hk::kFc;

TEST(FlowSaveRecord, ProgressWordsFillTheRecordAndItsNumbers) {
    hk::setup();
    // 40 bytes cover the 32-byte record and one guard word on each side, which are checked at the
    // end for writes outside it.
    kit::fill(data_progress::globals::MODE3_KEY - 4, 40, 0xEE);
    // Each global gets its own value in both halves, such as 0x000F010E for 14, so a swapped
    // source shows, and a field that takes the whole word can be told from one that takes its low
    // half.
    for (uint32_t k = 0; k < 20; ++k) fk::set_gl(k, 0x10000 * (k + 1) + 0x100 + k);
    fk::set_gl(0, 0x12345678);
    fk::set_gl(12, 0xFFFFFFFB); // +48: any non-zero value counts
    fk::set_gl(7, kit::name_hash(hk::item_name(95)));
    fk::set_gl(8, kit::name_hash(hk::item_name(96))); // past the last item: no number
    psp_cpu.gpr[PSP_S4] = 0x5A000014;
    fk::call(0x98ECC, {0});
    // The two lookups in order, with their hashes.
    ASSERT_EQ(fk::order(),
              (std::vector<uint32_t>{data_progress::ITEM_NUMBER_OF_HASH, data_progress::ITEM_NUMBER_OF_HASH}));
    EXPECT_EQ(fk::g_log[0].args[0], fk::gl(7));
    // The return addresses tie each lookup to its own place in the routine, so the two cannot
    // trade places unnoticed.
    EXPECT_EQ(fk::g_log[0].ra, 0x98F34u);
    EXPECT_EQ(fk::g_log[1].args[0], fk::gl(8));
    EXPECT_EQ(fk::g_log[1].ra, 0x98F40u);
    auto lo = [](uint32_t k) { return fk::gl(k) & 0xFFFF; };
    EXPECT_EQ(psp_read32(0x1342F8), fk::gl(14));
    EXPECT_EQ(psp_read16(0x1342FC), lo(18));
    EXPECT_EQ(psp_read16(0x1342FE), lo(15));
    EXPECT_EQ(psp_read32(0x134300), 1u);
    EXPECT_EQ(psp_read16(0x134304), 0x5678u);
    EXPECT_EQ(psp_read16(0x134306), lo(1));
    EXPECT_EQ(psp_read16(0x134308), 95u);
    EXPECT_EQ(psp_read16(0x13430A), 94u);
    EXPECT_EQ(psp_read16(0x13430C), lo(5));
    EXPECT_EQ(psp_read16(0x13430E), lo(6));
    // These three slots get 94, the same number an unknown hash gives, but without a lookup: the
    // log holds just the two calls above.
    for (uint32_t a : {0x134310u, 0x134312u, 0x134314u}) {
        EXPECT_EQ(psp_read16(a), 94u);
    }
    EXPECT_EQ(psp_read8(0x134316), fk::gl(16) & 0xFF);
    EXPECT_EQ(psp_read8(0x134317), fk::gl(17) & 0xFF);
    EXPECT_EQ(psp_read32(data_progress::globals::MODE3_KEY - 4), 0xEEEEEEEEu);
    EXPECT_EQ(psp_read32(0x134318), 0xEEEEEEEEu);
    // Zero at +48 gives 0.
    hk::setup();
    fk::set_gl(12, 0);
    // A 7 beforehand shows that the 0 is really stored and not left over.
    psp_write32(0x134300, 7);
    fk::call(0x98ECC, {0});
    EXPECT_EQ(psp_read32(0x134300), 0u);
}

// ---- the play variant --------------------------------------------------------------

constexpr uint32_t kRec = 0x00200000; // three variant records, 0x100 apart
constexpr uint32_t kKind = 6;         // its routine has three names

// Plants what the variant routine reads. The faked group selection writes the three record
// addresses, and each record word tells where it came from: 0x2020 is variant 1 at offset 32.
// Fifteen words reach offset 56, the last one read. Pass 0 as an address for a missing variant.
void plant_variants(std::array<uint32_t, 3> recs) {
    // The lambda copies `recs`, because it runs during the guest call, after this function has
    // returned.
    fk::answer(data_tables::SELECT_TABLE212_GROUP, [recs](const fk::Call&) {
        for (uint32_t i = 0; i < 3; ++i) psp_write32(data_tables::globals::GROUP + 4 * i, recs[i]);
    });
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t w = 0; w < 15; ++w) psp_write32(kRec + 0x100 * v + 4 * w, 0x1000 * (v + 1) + 4 * w);
    // Kind k uses entry k - 1, so kind 6 reaches 0x99074, the routine that returns the three name
    // addresses planted below.
    for (uint32_t k = 0; k < 14; ++k) {
        static const uint32_t routines[14] = {0x98FC8, 0x98FE0, 0x9901C, 0x99034, 0x9905C, 0x99074, 0x990B0,
                                              0x990C8, 0x990F0, 0x99108, 0x99120, 0x99138, 0x99150, 0x99168};
        kit::plant32(FL_VARIANT_NAMES + 4 * k, {routines[k]});
    }
    kit::plant_str(0xEEF84, "ALPHA");
    kit::plant_str(0xEEF8C, "BETA");
    kit::plant_str(0xEEF94, "GAMMA");
    fk::set_gl(72, kKind);
}

constexpr uint32_t kKeep51 = 0x99999999; // global 51 before the call

// One call and all it may change. `mode_set` is the word at HELD_PENDING: 0x77 is the planted
// value and means untouched, while 1 goes with a copy of the selected items.
struct VariantRow {
    const char* what;
    uint32_t arg;
    uint32_t flags_lo; // save flag word low half (mask 0x30, expected 0x10)
    uint32_t pushed;   // 0: nothing pushed
    uint32_t global51;
    uint32_t mode_set;
    bool linked_bit;
    const char* name; // nullptr: the buffer is left alone
};

TEST(FlowPlayVariant, EveryArgumentAndMode) {
    // The argument is cut to its low half, so 0x30002 is variant 2 and 0xFFFF is out of range. For
    // argument 3 the flag word under mask 0x30 decides: 0x10 goes straight to course C with the
    // items copied, 0x20 goes to the linked state with no copy. Both set the linked bit.
    const VariantRow rows[] = {
        {"variant 0", 0, 0, FS_VARIANT, 2, 0x77, false, "ALPHA"},
        {"variant 1", 1, 0, FS_VARIANT, 2, 0x77, false, "BETA"},
        {"variant 2", 2, 0, FS_VARIANT, 2, 0x77, false, "GAMMA"},
        {"variant 2 from the low half", 0x30002, 0, FS_VARIANT, 2, 0x77, false, "GAMMA"},
        {"linked play, pattern met", 3, 0x10, FS_COURSE_C, 1, 1, true, nullptr},
        {"linked play, pattern not met", 3, 0x20, FS_LINKED, 1, 0x77, true, nullptr},
        {"mode 4", 4, 0, FS_COURSE_C, 0, 1, false, nullptr},
        {"argument 5", 5, 0, 0, kKeep51, 0x77, false, nullptr},
        {"argument -1", 0xFFFF, 0, 0, kKeep51, 0x77, false, nullptr},
    };
    for (const VariantRow& row : rows) {
        SCOPED_TRACE(row.what);
        hk::setup();
        plant_variants({kRec, kRec + 0x100, kRec + 0x200});
        kit::plant32(FL_MASK_LINKED, {0x30, 0});
        // The linked check has its own mask but shares the expected value with the restart check,
        // so changing that value affects both.
        kit::plant32(FL_EXPECTED_RESTART, {0x10, 0});
        kit::plant32(data_progress::globals::MASK64, {row.flags_lo, 0});
        for (uint32_t i = 0; i < 8; ++i)
            kit::plant16(data_progress::globals::SAVE_SELECTED_ITEMS + 2 * i, {(uint16_t)(0xA0 + i)});
        kit::fill(shell::globals::HELD_COPY, 16, 0xEE);
        kit::fill(script::globals::SCENE_NAME, 16, 0xCC);
        psp_write32(shell::globals::HELD_PENDING, 0x77);
        fk::set_gl(51, kKeep51);
        fk::set_gl(211, 0x99);
        // Two entries are planted so that a push shows as a third one, and an argument that does
        // nothing leaves exactly these.
        hk::set_stack({0x11111111, FS_SECTION45});
        fk::set_fw(FL_FLAGS, 0x1);
        fk::call(0x99188, {kFc, row.arg});
        const auto want_stack = row.pushed ? std::vector<uint32_t>{0x11111111, FS_SECTION45, row.pushed}
                                           : std::vector<uint32_t>{0x11111111, FS_SECTION45};
        EXPECT_EQ(hk::stack(), want_stack);
        // The group is selected for all arguments, even those that push nothing. The name is
        // copied before the dispatch, so it is in place when the new state is dispatched.
        std::vector<uint32_t> want_calls = {data_tables::SELECT_TABLE212_GROUP};
        if (row.name) want_calls.push_back(crt::STRCPY);
        if (row.pushed) want_calls.push_back(data_commands::DISPATCH_COMMAND);
        EXPECT_EQ(fk::order(), want_calls);
        EXPECT_EQ(fk::g_log[0].args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(fk::g_log[0].args[1], kKind);
        EXPECT_EQ(fk::gl(51), row.global51);
        EXPECT_EQ(psp_read32(shell::globals::HELD_PENDING), row.mode_set);
        EXPECT_EQ(fk::fw(FL_FLAGS), row.linked_bit ? 0x5u : 0x1u);
        const bool copied = row.mode_set == 1;
        EXPECT_EQ(psp_read16(shell::globals::HELD_COPY), copied ? 0xA0u : 0xEEEEu);
        // The items are 16 bits wide and were planted as 0xA0 + i, so this word holds items 4 and
        // 5 with the lower one in the low half.
        EXPECT_EQ(psp_read32(shell::globals::HELD_COPY + data_progress::selected_items::KEY),
                  copied ? 0x00A500A4u : 0xEEEEEEEEu);
        EXPECT_EQ(psp_read16(shell::globals::HELD_COPY + data_progress::selected_items::LEVEL),
                  copied ? 0xA7u : 0xEEEEu);
        if (row.name) {
            EXPECT_EQ(kit::str(script::globals::SCENE_NAME), row.name);
            // Rebuilds the record's base from the argument: 0x30002 gives v = 2 and base 0x3000,
            // so the word from offset 32 must read 0x3020 and the four stage keys 0x302C to
            // 0x3038.
            const uint32_t v = row.arg & 3, base = 0x1000 * (v + 1);
            EXPECT_EQ(fk::fw(FL_PLAY_WORD0), base + 0);
            EXPECT_EQ(fk::fw(FL_PLAY_WORD1), base + 32);
            EXPECT_EQ(fk::fw(FL_PLAY_WORD2), base + 24);
            EXPECT_EQ(fk::gl(211), base);
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(fk::fw(FL_STAGE_KEYS + 4 * i), base + 44 + 4 * i);
            }
        } else {
            EXPECT_EQ(psp_read8(script::globals::SCENE_NAME), 0xCCu);
            EXPECT_EQ(fk::gl(211), 0x99u);
        }
    }
}

TEST(FlowPlayVariant, AMissingRecordOrNameIsNotReadAndALongNameStopsAtFifteen) {
    // A kind without variant 1: nothing is read through address 0.
    hk::setup();
    // Variant 1 has no record, so its words must come out as 0, not as the 0x4444 planted at
    // address 0, and the guard must count once. The push and dispatch still happen.
    plant_variants({kRec, 0, kRec + 0x200});
    psp_write32(0, 0x4444); // what a read through 0 would find
    fk::set_fw(FL_PLAY_WORD0, 0x99);
    fk::call(0x99188, {kFc, 1});
    EXPECT_EQ(fk::fw(FL_PLAY_WORD0), 0u);
    EXPECT_EQ(fk::fw(FL_STAGE_KEYS), 0u);
    EXPECT_EQ(flow_guard_count(FL_GUARD_VARIANT), 1u);
    EXPECT_EQ(kit::str(script::globals::SCENE_NAME), "BETA"); // the name still follows the index
    EXPECT_EQ(fk::order().back(), data_commands::DISPATCH_COMMAND);

    // A kind whose routine has no name for index 1: the buffer is kept.
    hk::setup();
    plant_variants({kRec, kRec + 0x100, kRec + 0x200});
    // The routine for kind 1 has a name for index 0 alone. The lookup gives 0 for index 1, so
    // nothing is copied and the name guard counts, but the state is pushed all the same.
    fk::set_gl(72, 1);
    kit::plant_str(script::globals::SCENE_NAME, "KEPT");
    fk::call(0x99188, {kFc, 1});
    EXPECT_EQ(kit::str(script::globals::SCENE_NAME), "KEPT");
    EXPECT_EQ(flow_guard_count(FL_GUARD_NAME), 1u);
    EXPECT_EQ(hk::stack().back(), 0xE201DC35u);

    // Names of 15 and of 20 characters.
    for (const std::string name : {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOPQRST"}) {
        // The buffer takes 16 bytes with the terminator. 15 characters just fit and go through
        // STRCPY; 20 are cut to 15 without that call and counted by the length guard.
        hk::setup();
        plant_variants({kRec, kRec + 0x100, kRec + 0x200});
        // The long name runs over the slots of the other two names, 8 bytes apart, so the call
        // here asks for variant 0.
        kit::plant_str(0xEEF84, name);
        kit::fill(script::globals::SCENE_NAME + 16, 8, 0xEE);
        fk::call(0x99188, {kFc, 0});
        EXPECT_EQ(kit::str(script::globals::SCENE_NAME), name.substr(0, 15));
        EXPECT_EQ(psp_read32(script::globals::SCENE_NAME + 16), 0xEEEEEEEEu);
        EXPECT_EQ(fk::calls_to(crt::STRCPY).size(), name.size() < 16 ? 1u : 0u);
        EXPECT_EQ(flow_guard_count(FL_GUARD_NAME_LENGTH), name.size() < 16 ? 0u : 1u);
    }
}

TEST(FlowPlayVariant, NamesByKindThroughTheModuleTable) {
    // Each routine's names (index 0, 1, 2); the table is planted in reverse
    // so that kind k reaches routine 14 - k.
    const uint32_t routines[14] = {0x98FC8, 0x98FE0, 0x9901C, 0x99034, 0x9905C, 0x99074, 0x990B0,
                                   0x990C8, 0x990F0, 0x99108, 0x99120, 0x99138, 0x99150, 0x99168};
    // Row r lists the string addresses routine r returns for index 0, 1 and 2; 0 means it has no
    // name there.
    const uint32_t names[14][3] = {
        {0xEEF44, 0, 0},       {0xEEF4C, 0xEEF54, 0xEEF5C}, {0xEEF64, 0, 0}, {0xEEF6C, 0xEEF74, 0},
        {0xEEF7C, 0, 0},       {0xEEF84, 0xEEF8C, 0xEEF94}, {0xEEF9C, 0, 0}, {0xEEFA4, 0xEEFAC, 0},
        {0xEEFB4, 0, 0},       {0xEEFBC, 0, 0},             {0xEEFC4, 0, 0}, {0xEEFCC, 0, 0},
        {0xEEFD4, 0, 0},       {0xEEFDC, 0, 0},
    };
    hk::setup();
    // The reversed order proves that the jump goes through the table in memory: kind 1 must give
    // the names of the last routine, row 14 - 1 = 13.
    for (uint32_t k = 0; k < 14; ++k) kit::plant32(FL_VARIANT_NAMES + 4 * k, {routines[13 - k]});
    for (uint32_t kind = 1; kind <= 14; ++kind) {
        const uint32_t r = 14 - kind;
        for (uint32_t index = 0; index < 3; ++index) {
            EXPECT_EQ(fk::call(0x98F98, {0, kind, index}), names[r][index]) << kind << " " << index;
        }
        // The index is cut to its low half, so 0x10001 reads as 1; 3 and 0xFFFF are outside the
        // names and give 0.
        EXPECT_EQ(fk::call(0x98F98, {0, kind, 0x10001}), names[r][1]) << kind;
        EXPECT_EQ(fk::call(0x98F98, {0, kind, 3}), 0u) << kind;
        EXPECT_EQ(fk::call(0x98F98, {0, kind, 0xFFFF}), 0u) << kind;
    }
    // Kinds outside 1-14 give 0 without a jump (a garbage table row would end the run).
    for (uint32_t k = 0; k < 14; ++k) kit::plant32(FL_VARIANT_NAMES + 4 * k, {0x00012340});
    for (uint32_t kind : {0u, 15u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fk::call(0x98F98, {0, kind, 0}), 0u) << kind;
    }
}

} // namespace
