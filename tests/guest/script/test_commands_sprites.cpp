// Opcodes 199-206: the runner's sprite table against a sprite-pool fake,
// and opcodes 207-215: its text records through the real run-time library
// (strcat, strlen, sprintf, the array allocation) and record constructor.
#include "ext_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <set>

namespace {

using namespace xk;

using CommandsSprites = Ext;
using CommandsText = Ext;

constexpr uint32_t kSprite = 0x08D40000;

// Read from the runner at every use, since opcode 199 replaces the table and a kept address would
// go stale.
uint32_t sprite_table() { return rd(kRunner + SR_SPRITES); }
// A table of `count` entries, entry i holding kSprite + 0x100 i (or 0 for
// the ones listed as empty).
void plant_sprites(uint32_t count, std::initializer_list<uint32_t> empty = {}) {
    // Four bytes per entry, one guest pointer each. The table comes from the heap because opcode
    // 199 later hands it to HEAP_DELETE; a table that was already in the runner is just replaced
    // here, not freed.
    const uint32_t table = heap_alloc(4 * count);
    for (uint32_t i = 0; i < count; ++i) psp_write32(table + 4 * i, kSprite + 0x100 * i);
    for (uint32_t i : empty) psp_write32(table + 4 * i, 0);
    psp_write32(kRunner + SR_SPRITES, table);
    // The count is a single byte in the runner, apart from the table pointer, so tests can set the
    // two independently.
    psp_write8(kRunner + SR_SPRITE_COUNT, count);
}

// Opcode 199 in three situations: no earlier table, a table whose entry 0 holds a sprite, and one
// whose entry 0 is empty while the allocation fails.
TEST_F(CommandsSprites, NewTableReturnsOnlyEntryZerosSprite) {
    // 260 is 0x104; the one-byte operand keeps 4, hence the count of 4 and the 16 zeroed bytes of
    // table below.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 260);
    EXPECT_EQ(run_op(199, 10, {{8, 1, glob(3)}}), 0u);
    EXPECT_EQ(psp_read8(kRunner + SR_SPRITE_COUNT), 4u);
    ASSERT_NE(sprite_table(), 0u);
    EXPECT_EQ(kit::bytes(sprite_table(), 16), std::vector<uint8_t>(16, 0));
    // With no earlier table there is nothing to release, so the allocation is the sole call.
    EXPECT_EQ(callees(), (std::vector<uint32_t>{shell::OPERATOR_NEW}));
    plant_sprites(3);
    const uint32_t old = sprite_table();
    EXPECT_EQ(run_op(199, 10, {{8, 1, imm(2)}}), 0u);
    ASSERT_GE(g_log.size(), 3u);
    // Three sprites were planted, but just entry 0's goes back to the pool before the table is
    // freed. The new table of two entries takes 2 * 4 = 8 bytes.
    expect_calls({{files_cache::SPRITE_FREE, {files_cache::globals::SPRITE_POOL, kSprite}},
                  {sys::HEAP_DELETE, {sys::globals::HEAP, old}},
                  {shell::OPERATOR_NEW, {8}}});
    // Reads the old block after its release: entry 0 was cleared once its sprite was freed.
    EXPECT_EQ(rd(old), 0u);
    EXPECT_EQ(rd(old + 4), kSprite + 0x100); // entries 1 and up stay as they were
    EXPECT_EQ(psp_read8(kRunner + SR_SPRITE_COUNT), 2u);
    EXPECT_EQ(kit::bytes(sprite_table(), 8), std::vector<uint8_t>(8, 0));
    // An empty entry 0: only the table is freed; a failed allocation leaves none.
    plant_sprites(2, {0});
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(run_op(199, 10, {{8, 1, imm(5)}}), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{sys::HEAP_DELETE, shell::OPERATOR_NEW}));
    EXPECT_EQ(sprite_table(), 0u);
    // The count is stored even though no table exists, so a count above zero is no proof of a
    // table. Code that uses an entry has to test the pointer as well.
    EXPECT_EQ(psp_read8(kRunner + SR_SPRITE_COUNT), 5u);
}

// Opcode 200 copies the name into a temporary 0x400-byte buffer, frees the entry's old sprite,
// asks the pool for the new one and then deletes the buffer. The successive runs build on each
// other, so their order matters.
TEST_F(CommandsSprites, LoadReleasesTheOldSpriteBeforeTakingTheNew) {
    plant_sprites(3);
    // One answer for each load, taken from the front: first a sprite address, then 0 for a full
    // pool.
    std::vector<uint32_t> answers = {0x08D50000, 0};
    answer(files_cache::SPRITE_ALLOC_BY_NAME, [&](const Call& c) {
        // The name has to be copied during the call, because the opcode deletes the buffer right
        // afterwards.
        g_names.push_back(kit::str(c.args[1]));
        const uint32_t v = answers.front();
        answers.erase(answers.begin());
        return v;
    });
    const uint32_t name = text("hud.tex");
    EXPECT_EQ(run_op(200, 12, {{8, 1, imm(1)}, {10, 2, imm(name)}}), 0u);
    ASSERT_EQ(g_log.size(), 4u);
    // The buffer's address is known only from the recorded call. Using it in the list below proves
    // that the block passed to the pool is the block that gets deleted.
    const uint32_t buffer = calls_to(files_cache::SPRITE_ALLOC_BY_NAME)[0].args[1];
    expect_calls({{shell::OPERATOR_NEW, {0x400}},
                  {files_cache::SPRITE_FREE, {files_cache::globals::SPRITE_POOL, kSprite + 0x100}},
                  {files_cache::SPRITE_ALLOC_BY_NAME, {files_cache::globals::SPRITE_POOL, buffer, 0}},
                  {sys::HEAP_DELETE, {sys::globals::HEAP, buffer}}});
    EXPECT_EQ(g_names, (std::vector<std::string>{"hud.tex"}));
    EXPECT_EQ(rd(sprite_table() + 4), 0x08D50000u);
    // A full pool leaves the entry empty.
    EXPECT_EQ(run_op(200, 12, {{8, 1, imm(1)}, {10, 2, imm(name)}}), 0u);
    // The sprite from the first load was already released when the pool refused, so the entry must
    // read 0 and not keep a pointer to a freed sprite.
    EXPECT_EQ(rd(sprite_table() + 4), 0u);
    // A name of 1,100 bytes reaches the pool cut to 1,023.
    answers = {0x08D60000};
    g_names.clear();
    text(std::string(1100, 'n'), 0x200);
    EXPECT_EQ(run_op(200, 12, {{8, 1, imm(2)}, {10, 2, imm(0x200)}}), 0u);
    ASSERT_EQ(g_names.size(), 1u);
    // The buffer has 0x400 = 1,024 bytes, and one of them is needed for the terminator, which
    // leaves 1,023 for the name.
    EXPECT_EQ(g_names[0], std::string(1023, 'n'));
    EXPECT_EQ(refusals(SC_REFUSE_TEXT_FULL), 1u);
    // No room for the name: the entry keeps its sprite.
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(run_op(200, 12, {{8, 1, imm(2)}, {10, 2, imm(name)}}), 0u);
    // The allocation comes before the release of the old sprite. When it fails the opcode stops
    // there, and entry 2 still holds the sprite from the run before.
    EXPECT_EQ(callees(), (std::vector<uint32_t>{shell::OPERATOR_NEW}));
    EXPECT_EQ(rd(sprite_table() + 8), 0x08D60000u);
}

// Opcodes 201 to 206 write into the sprite that entry 1 points to. Two-byte coordinates are
// sign-extended and stored as floats: 0xFFF0 becomes -16.0 and 0x8000 becomes -32768.0.
TEST_F(CommandsSprites, FieldsOfAnEntrysSprite) {
    plant_sprites(2);
    const uint32_t s = kSprite + 0x100;
    // 300 is 0x12C and does not fit one byte; the last colour row reads it through a two-byte
    // operand.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 6, 300);
    // 256 has a zero low byte, so it tells a test of the whole word from a test of one byte in the
    // visibility cases.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 7, 256);
    // Opcodes 203 and 204 divide two whole numbers, dropping the fraction toward zero, and store
    // the quotient as a float: 7 / 2 gives 3.0 and -7 / 2 gives -3.0. Division by zero has fixed
    // results, -1 for a dividend of zero or more and 1 for a negative one. 0x80000000 / -1 stays
    // at -2147483648.
    const struct {
        uint32_t opcode, length;
        std::vector<F> ops;
        // Offset of the first word written inside the sprite. The words in `want` follow it
        // without gaps, and their number also sets where the guard byte behind them is checked.
        uint32_t at;
        // Raw 32-bit words. Colours pack the first component lowest: 255, 128, 0, 64 give
        // 0x400080FF. With 300, 1, 2, 3 the bit 0x100 of the first meets the second component's 1
        // << 8 and the parts are merged, giving 0x0302012C; adding them would give 0x0302022C.
        std::vector<uint32_t> want;
    } rows[] = {
        {201,
         16,
         {{10, 2, imm(0xFFF0)}, {12, 2, imm(8)}, {14, 2, imm(2)}},
         gfx_texture::sprite::POS,
         {f2u(-16), f2u(8), f2u(2)}},
        {202, 14, {{10, 2, imm(3)}, {12, 2, imm(0x8000)}}, gfx_texture::sprite::OFFSET, {f2u(3), f2u(-32768), f2u(0)}},
        {203, 20, {{12, 4, imm(7)}, {16, 4, imm(2)}}, gfx_texture::sprite::SCALE, {f2u(3)}},
        {203, 20, {{12, 4, imm((uint32_t)-7)}, {16, 4, imm(2)}}, gfx_texture::sprite::SCALE, {f2u(-3)}},
        {203, 20, {{12, 4, imm(5)}, {16, 4, imm(0)}}, gfx_texture::sprite::SCALE, {f2u(-1)}},
        {203, 20, {{12, 4, imm((uint32_t)-5)}, {16, 4, imm(0)}}, gfx_texture::sprite::SCALE, {f2u(1)}},
        {203, 20, {{12, 4, imm(0)}, {16, 4, imm(0)}}, gfx_texture::sprite::SCALE, {f2u(-1)}},
        {203,
         20,
         {{12, 4, imm(0x80000000)}, {16, 4, imm(0xFFFFFFFF)}},
         gfx_texture::sprite::SCALE,
         {f2u(-2147483648.0f)}},
        {204, 20, {{12, 4, imm(90)}, {16, 4, imm(1)}}, gfx_texture::sprite::ROTATION, {f2u(90)}},
        {204, 20, {{12, 4, imm(3)}, {16, 4, imm(2)}}, gfx_texture::sprite::ROTATION, {f2u(1)}},
        {205,
         18,
         {{10, 2, imm(255)}, {12, 2, imm(128)}, {14, 2, imm(0)}, {16, 2, imm(64)}},
         gfx_texture::sprite::COLOUR,
         {0x400080FF}},
        {205,
         18,
         {{10, 2, glob(6)}, {12, 2, imm(1)}, {14, 2, imm(2)}, {16, 2, imm(3)}},
         gfx_texture::sprite::COLOUR,
         {0x0302012C}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << r.opcode << " row at 0x" << std::hex << r.at);
        // Refilled before each row, so nothing written by an earlier row can pass for this row's
        // result.
        kit::fill(s, 0x60, 0x77);
        // The entry number sits at byte 8 in all these opcodes, so the rows list just the operands
        // behind it.
        std::vector<F> f = {{8, 1, imm(1)}};
        f.insert(f.end(), r.ops.begin(), r.ops.end());
        EXPECT_EQ(run_op(r.opcode, r.length, f), 0u);
        for (size_t k = 0; k < r.want.size(); ++k) EXPECT_EQ(rd(s + r.at + 4 * k), r.want[k]) << k;
        // The bytes directly behind and directly before the wanted words must keep the filler,
        // which pins the exact size of the write: a scale, for example, changes one word and not
        // three.
        EXPECT_EQ(psp_read8(s + r.at + 4 * r.want.size()), 0x77u);
        EXPECT_EQ(psp_read8(s + r.at - 1), 0x77u);
    }
    // Visibility through the flag setter: any non-zero word shows.
    for (auto [v, before, after] : {std::tuple{imm(1), 0x3u, 0xBu}, {imm(0), 0xFu, 0x7u}, {glob(7), 0x1u, 0x9u}}) {
        // Just bit 3 of the sprite's first word may change: 0x3 becomes 0xB, 0xF becomes 0x7 and
        // 0x1 becomes 0x9. The value operand is taken as a whole word, so 256 from variable 7
        // shows the sprite although its low byte is 0.
        psp_write32(s, before);
        EXPECT_EQ(run_op(206, 10, {{8, 1, imm(1)}, {9, 1, v}}), 0u);
        EXPECT_EQ(rd(s), after);
    }
}

// No table, an entry past the count, an empty entry: nothing written or called.
TEST_F(CommandsSprites, CommandsOnMissingOrEmptyEntriesDoNothing) {
    // The operands behind the entry number, which the loop adds for each state. They are valid, so
    // the entry is the one reason left for a refusal.
    const std::vector<std::pair<uint32_t, std::vector<F>>> ops = {
        {200, {{10, 2, imm(kStrings)}}}, {201, {{10, 2, imm(1)}}}, {202, {{10, 2, imm(1)}}},
        {203, {{12, 4, imm(1)}, {16, 4, imm(1)}}}, {204, {{12, 4, imm(1)}, {16, 4, imm(1)}}},
        {205, {{10, 2, imm(1)}}}, {206, {{9, 1, imm(1)}}},
    };
    text("x.tex");
    // Covers four sprite slots of 0x100 bytes: the two planted ones and the place where an entry 2
    // would point.
    kit::fill(kSprite, 0x400, 0x66);
    for (int state = 0; state < 3; ++state) {
        // Drops the table of the previous round, so state 0 runs with none at all; the other two
        // states plant their own.
        psp_write32(kRunner + SR_SPRITES, 0);
        uint32_t entry = 0;
        // Entry 2 in a table of two is the first number out of range, which catches a comparison
        // that lets the count itself through.
        if (state == 1) plant_sprites(2), entry = 2;       // past the count
        if (state == 2) plant_sprites(2, {1}), entry = 1;  // empty
        for (const auto& [opcode, rest] : ops) {
            if (opcode == 200 && state == 2) continue; // 200 fills an empty entry
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << " state " << state);
            std::vector<F> f = {{8, 1, imm(entry)}};
            f.insert(f.end(), rest.begin(), rest.end());
            // The refusal counter runs on across opcodes, so each run is measured against its
            // value just before.
            const uint32_t before = refusals(SC_REFUSE_SPRITE);
            EXPECT_EQ(run_op(opcode, 20, f), 0u);
            // An empty log also means that opcode 200 checks the entry before it allocates its
            // name buffer.
            EXPECT_TRUE(g_log.empty());
            EXPECT_EQ(refusals(SC_REFUSE_SPRITE), before + 1);
        }
    }
    EXPECT_EQ(kit::bytes(kSprite, 0x400), std::vector<uint8_t>(0x400, 0x66));
}

// ---- text records -----------------------------------------------------------------------------

uint32_t texts() { return rd(kRunner + SR_TEXTS); }
// Goes through the runner's table pointer at each use, so it stays right after opcode 207 has
// built a new table. It does not check the number against the count.
uint32_t record(uint32_t n) { return texts() + TR_BYTES * n; }
// Reads at most 0x400 bytes, the capacity of a record's buffer.
std::string text_of(uint32_t n) { return kit::str(rd(record(n) + TR_TEXT), 0x400); }

// Opcode 207 gives each record its own zeroed 0x400-byte buffer. When a table already exists, it
// frees all of that table's buffers and then the table.
TEST_F(CommandsText, NewTableOfEmptyRecordsFreesTheOldTexts) {
    EXPECT_EQ(run_op(207, 10, {{8, 1, imm(3)}}), 0u);
    EXPECT_EQ(psp_read8(kRunner + SR_TEXT_COUNT), 3u);
    ASSERT_NE(texts(), 0u);
    std::vector<uint32_t> buffers;
    for (uint32_t n = 0; n < 3; ++n) {
        const uint32_t r = record(n), b = rd(r + TR_TEXT);
        EXPECT_EQ(rd(r + TR_WORD), 0u);
        EXPECT_EQ(rd(r + TR_LENGTH), 0u);
        EXPECT_EQ(rd(r + TR_CAPACITY), 0x400u);
        EXPECT_EQ(rd(r + TR_W24), 0u);
        EXPECT_EQ(psp_read8(r + TR_BYTE), 0u);
        // The whole buffer must be zero, not just its first byte.
        EXPECT_EQ(kit::bytes(b, 0x400), std::vector<uint8_t>(0x400, 0));
        buffers.push_back(b);
    }
    // A set drops duplicates, so a size of 3 proves that no two records share a buffer.
    EXPECT_EQ(std::set<uint32_t>(buffers.begin(), buffers.end()).size(), 3u);
    // The old addresses must be noted before the next 207, since the runner then points to the new
    // table.
    const uint32_t old = texts();
    // Cut to one byte, 260 asks for 4 records.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 260);
    EXPECT_EQ(run_op(207, 10, {{8, 1, glob(2)}}), 0u);
    const std::vector<Call> frees = calls_to(sys::HEAP_DELETE);
    ASSERT_EQ(frees.size(), 4u);
    // The buffers are freed in record order and before the table, because their addresses are
    // stored in the table's records.
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(frees[n].args[1], buffers[n]);
    EXPECT_EQ(frees[3].args[1], old);
    EXPECT_EQ(psp_read8(kRunner + SR_TEXT_COUNT), 4u);
    // Checks the last of the four records, so the constructor ran to the end of the array.
    EXPECT_EQ(rd(record(3) + TR_CAPACITY), 0x400u);
    // A failed allocation leaves no table and the count asked for.
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(run_op(207, 10, {{8, 1, imm(2)}}), 0u);
    // As with the sprite table, a null pointer can go with a count above zero, here 2.
    EXPECT_EQ(texts(), 0u);
    EXPECT_EQ(psp_read8(kRunner + SR_TEXT_COUNT), 2u);
}

// Opcodes 208 and 209 append a string and a formatted number, and 210 empties the text. The steps
// continue one another: record 1 is filled to the brim first, then record 0 is used for the cuts.
TEST_F(CommandsText, AppendsBuildTheTextAndKeepItWithin1023Bytes) {
    EXPECT_EQ(run_op(207, 10, {{8, 1, imm(2)}}), 0u);
    // The handler reads its number format from guest memory at this address. The brackets make it
    // visible in the result that this planted format was used.
    kit::plant_str(SC_NUMBER_FORMAT, "[%d]");
    const uint32_t ab = text("ab", 0x100);
    text("c", 0x120);
    // Cut to two bytes this is 0x120, the offset of "c".
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, 0x10000 + 0x120);
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(1)}, {10, 2, imm(ab)}}), 0u);
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(1)}, {10, 2, glob(9)}}), 0u);
    EXPECT_EQ(text_of(1), "abc");
    EXPECT_EQ(rd(record(1) + TR_LENGTH), 3u);
    // Kept to check that formatting the number leaves the guest stack pointer where it was.
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    EXPECT_EQ(run_op(209, 16, {{8, 1, imm(1)}, {12, 4, imm((uint32_t)-42)}}), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    EXPECT_EQ(text_of(1), "abc[-42]");
    // Three characters were there and "[-42]" adds five.
    EXPECT_EQ(rd(record(1) + TR_LENGTH), 8u);
    // Up to 1,023 bytes whole; past that cut, and nothing written past the buffer.
    const uint32_t big = text(std::string(1015, 'z'), 0x200);
    // 8 + 1,015 = 1,023, the largest length that still leaves room for the terminator. It must go
    // in whole, and the next check expects no refusal for it.
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(1)}, {10, 2, imm(big)}}), 0u);
    EXPECT_EQ(rd(record(1) + TR_LENGTH), 1023u);
    EXPECT_EQ(refusals(SC_REFUSE_TEXT_FULL), 0u);
    const uint32_t buffer = rd(record(1) + TR_TEXT);
    // Taken before the two appends to the full text, so a write beyond the 0x400 bytes would show
    // as a difference afterwards.
    const auto behind = kit::bytes(buffer + 0x400, 16);
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(1)}, {10, 2, imm(ab)}}), 0u);
    EXPECT_EQ(run_op(209, 16, {{8, 1, imm(1)}, {12, 4, imm(7)}}), 0u);
    EXPECT_EQ(rd(record(1) + TR_LENGTH), 1023u);
    EXPECT_EQ(text_of(1), "abc[-42]" + std::string(1015, 'z'));
    // Each of the two appends to the full text counts one refusal, the string and the number
    // alike.
    EXPECT_EQ(refusals(SC_REFUSE_TEXT_FULL), 2u);
    EXPECT_EQ(kit::bytes(buffer + 0x400, 16), behind);
    // A long append into an empty text is cut at 1,023.
    text(std::string(1500, 'q'), 0x200);
    // The same limit holds when a single append starts from nothing: the first 1,023 of the 1,500
    // bytes are kept.
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(0)}, {10, 2, imm(0x200)}}), 0u);
    EXPECT_EQ(text_of(0), std::string(1023, 'q'));
    EXPECT_EQ(rd(record(0) + TR_LENGTH), 1023u);
    // A text of 1,022 bytes takes one byte of a two-byte string; the byte
    // behind the buffer stays.
    EXPECT_EQ(run_op(210, 10, {{8, 1, imm(0)}}), 0u);
    text(std::string(1022, 'r'), 0x200);
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(0)}, {10, 2, imm(0x200)}}), 0u);
    const uint32_t first = rd(record(0) + TR_TEXT);
    // With 1,022 bytes present, an uncut "ab" would put its 'b' at index 1,023 and the terminator
    // at index 0x400, exactly here. The marker is not zero, so even a stray terminator would be
    // noticed.
    psp_write8(first + 0x400, 0x99);
    EXPECT_EQ(run_op(208, 12, {{8, 1, imm(0)}, {10, 2, imm(ab)}}), 0u);
    EXPECT_EQ(text_of(0), std::string(1022, 'r') + "a");
    EXPECT_EQ(rd(record(0) + TR_LENGTH), 1023u);
    EXPECT_EQ(psp_read8(first + 0x400), 0x99u);
    // 210 empties it and keeps the values.
    psp_write32(record(0) + TR_A, 1);
    // Different values in each field, so a mix-up between two of them would be caught as well.
    psp_write32(record(0) + TR_B, 2);
    psp_write32(record(0) + TR_WORD, 3);
    psp_write32(record(0) + TR_W24, 4);
    psp_write8(record(0) + TR_BYTE, 5);
    EXPECT_EQ(run_op(210, 10, {{8, 1, imm(0)}}), 0u);
    EXPECT_EQ(kit::bytes(rd(record(0) + TR_TEXT), 0x400), std::vector<uint8_t>(0x400, 0));
    EXPECT_EQ(rd(record(0) + TR_LENGTH), 0u);
    // TR_W24 is the exception among the planted fields: it is cleared together with the text and
    // the length.
    EXPECT_EQ(rd(record(0) + TR_W24), 0u);
    EXPECT_EQ(rd(record(0) + TR_A), 1u);
    EXPECT_EQ(rd(record(0) + TR_B), 2u);
    EXPECT_EQ(rd(record(0) + TR_WORD), 3u);
    EXPECT_EQ(psp_read8(record(0) + TR_BYTE), 5u);
}

// Opcodes 211, 212 and 214 set a record's fields, each with its own rule for widths: 211 stores a
// whole word, 212 one byte, and 214 two sign-extended halfwords.
TEST_F(CommandsText, RecordValues) {
    EXPECT_EQ(run_op(207, 10, {{8, 1, imm(2)}}), 0u);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, (uint32_t)-5);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 300);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 0x11170);
    // 257 is 0x101. As a one-byte record number it becomes 1, so the writes below must land in
    // record 1.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 4, 257);
    // Planted so that the clearing of this field by opcode 211 can be seen.
    psp_write32(record(1) + TR_W24, 9);
    EXPECT_EQ(run_op(211, 10, {{8, 1, glob(4)}, {9, 1, glob(1)}}), 0u);
    // The value operand takes one byte in the command, yet a variable behind it is stored with all
    // 32 bits, so -5 stays 0xFFFFFFFB.
    EXPECT_EQ(rd(record(1) + TR_WORD), 0xFFFFFFFBu);
    EXPECT_EQ(rd(record(1) + TR_W24), 0u);
    EXPECT_EQ(run_op(212, 10, {{8, 1, imm(1)}, {9, 1, glob(2)}}), 0u);
    // 300 is 0x12C, of which the byte field keeps 0x2C.
    EXPECT_EQ(psp_read8(record(1) + TR_BYTE), 0x2Cu);
    {
        // The byte alone: the record's other bytes stay.
        const kit::Untouched rec(record(1), TR_BYTES, {}, 0);
        EXPECT_EQ(run_op(212, 10, {{8, 1, imm(1)}, {9, 1, imm(0xFF)}}), 0u);
        EXPECT_TRUE(rec.only({{TR_BYTE, 1}}));
    }
    EXPECT_EQ(psp_read8(record(1) + TR_BYTE), 0xFFu);
    // 0xFFFD is -3 as a signed halfword and is stored as the word 0xFFFFFFFD.
    EXPECT_EQ(run_op(214, 14, {{8, 1, imm(1)}, {10, 2, imm(0xFFFD)}, {12, 2, imm(7)}}), 0u);
    EXPECT_EQ(rd(record(1) + TR_A), 0xFFFFFFFDu);
    EXPECT_EQ(rd(record(1) + TR_B), 7u);
    EXPECT_EQ(run_op(214, 14, {{8, 1, imm(1)}, {10, 2, glob(3)}, {12, 2, imm(0x8000)}}), 0u);
    // The variable held 0x11170. The cut to 16 bits comes first and leaves 0x1170, whose sign bit
    // is clear, so the upper half becomes zero.
    EXPECT_EQ(rd(record(1) + TR_A), 0x1170u);
    EXPECT_EQ(rd(record(1) + TR_B), 0xFFFF8000u);
    // The empty handlers 191, 213, 215, 219, 220, 222 and 223 change nothing.
    const auto runner = kit::bytes(kRunner + SR_CODE, SR_BYTES - SR_CODE); // past the thread
    // 1,024 bytes are 256 script variables of four bytes each.
    const auto globals = kit::bytes(data_progress::globals::SCRIPT_VAR_0, 1024);
    for (uint32_t opcode : {191u, 213u, 215u, 219u, 220u, 222u, 223u}) {
        EXPECT_EQ(run_op(opcode, 12, {{8, 2, glob(1)}, {10, 2, imm(1)}}), 0u) << opcode;
        EXPECT_TRUE(g_log.empty());
        // Even an opcode without effect must move on by the length given in the command, otherwise
        // the script would stall or read operands as commands.
        EXPECT_EQ(pc(), next_pc(12));
    }
    EXPECT_EQ(kit::bytes(kRunner + SR_CODE, SR_BYTES - SR_CODE), runner);
    EXPECT_EQ(kit::bytes(data_progress::globals::SCRIPT_VAR_0, 1024), globals);
}

// Three states: no table, a record number equal to the count, and a record whose text pointer is
// null. Each refused opcode counts one refusal, calls nothing and leaves the table's bytes alone.
TEST_F(CommandsText, CommandsOnMissingRecordsOrTextsDoNothing) {
    const std::vector<std::pair<uint32_t, std::vector<F>>> ops = {
        {208, {{10, 2, imm(kStrings)}}}, {209, {{12, 4, imm(1)}}}, {210, {}},
        {211, {{9, 1, imm(1)}}}, {212, {{9, 1, imm(1)}}}, {214, {{10, 2, imm(1)}, {12, 2, imm(1)}}},
    };
    text("abc");
    for (int state = 0; state < 3; ++state) {
        uint32_t n = 0;
        if (state == 0) psp_write32(kRunner + SR_TEXTS, 0);
        if (state >= 1) {
            // Builds a fresh table of two records for states 1 and 2, so number 2 is the first one
            // out of range.
            EXPECT_EQ(run_op(207, 10, {{8, 1, imm(2)}}), 0u);
            n = 2;
        }
        if (state == 2) {
            psp_write32(record(1) + TR_TEXT, 0);
            n = 1;
        }
        // Taken after the state is set up, so the null text pointer of state 2 is part of what
        // must stay the same. State 0 has no table to copy.
        const auto table = texts() ? kit::bytes(texts(), 2 * TR_BYTES) : std::vector<uint8_t>{};
        for (const auto& [opcode, rest] : ops) {
            const bool text_only = opcode == 211 || opcode == 212 || opcode == 214;
            // Opcodes 211, 212 and 214 write just the record's own fields and so succeed on a
            // record with a null text.
            if (state == 2 && text_only) continue; // these need no text
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << " state " << state);
            std::vector<F> f = {{8, 1, imm(n)}};
            f.insert(f.end(), rest.begin(), rest.end());
            const uint32_t before = refusals(SC_REFUSE_TEXT_RECORD);
            EXPECT_EQ(run_op(opcode, 16, f), 0u);
            EXPECT_TRUE(g_log.empty());
            EXPECT_EQ(refusals(SC_REFUSE_TEXT_RECORD), before + 1);
        }
        if (texts() != 0) {
            EXPECT_EQ(kit::bytes(texts(), 2 * TR_BYTES), table);
        }
    }
    // A record without its text still takes its values.
    EXPECT_EQ(run_op(211, 10, {{8, 1, imm(1)}, {9, 1, imm(6)}}), 0u);
    EXPECT_EQ(rd(record(1) + TR_WORD), 6u);
}

} // namespace
