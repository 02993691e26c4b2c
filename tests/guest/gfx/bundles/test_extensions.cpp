// The element extension handlers, reached through a handler table the test
// plants as the game's data would, over the real keyed-record searches;
// and the two transform helpers over the real matrix functions.
#include "bundles_kit.h"

#include <cstring>

namespace {

using namespace bundles_kit;

// Guest addresses of the planted blocks, each 0x1000 apart.
constexpr uint32_t kInstance = 0x00D00000, kRecord = 0x00D01000, kObject = 0x00D02000;
constexpr uint32_t kTable = 0x00D03000, kDraw = 0x00D04000, kObjects = 0x00D05000;

// Links the blocks the way the handlers walk them: the instance points to its element record, the
// display object to the extension table. A test then has to plant just the table and the record's
// fields.
struct BundleExtensions : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        kit::fill(kInstance, gfx_display::child_element::BYTES, 0);
        psp_write32(kInstance + gfx_display::child_element::RECORD, kRecord);
        kit::fill(kObject, gfx_display::display_object::SIZE, 0);
        // The create handlers are called with the address of this field inside the object, not
        // with the object's start.
        psp_write8(kObject + gfx_display::display_object::BINDING, 2);
        psp_write32(kObject + gfx_display::display_object::HANDLER, kTable);
    }
    // Clears the whole record first, so a case keeps nothing from the one before it.
    void element(int16_t kind, uint16_t id, uint16_t arg) {
        kit::fill(kRecord, ER_BYTES, 0);
        psp_write16(kRecord + ER_KIND, (uint16_t)kind);
        psp_write16(kRecord + ER_ID, id);
        psp_write16(kRecord + ER_ARG, arg);
    }
};

TEST_F(BundleExtensions, TheSlotExtensionKeysOnTheElementsArgument) {
    // 8-byte slot records {key, slot}, ended by key 0.
    kit::plant16(kTable, {0x31, 4, 0, 0, 0x32, 9, 0, 0, 0, 0, 0, 0, 0x33, 1});
    struct Case {
        const char* name;
        int16_t kind;
        uint16_t id, arg;
        uint32_t result;
    };
    // A result is the guest address of the matching record, or 0 for none. Argument 0x32 matches
    // the second record, 8 bytes in; 0x33 lies behind the terminator and must not be found. Kind 3
    // gets the table's start even though 0x77 is no key, but its id is still checked.
    const Case cases[] = {
        {"found", 1, 0x40A, 0x32, kTable + 8},
        {"first", 4, 0x40A, 0x31, kTable},
        {"behind key 0", 1, 0x40A, 0x33, 0},
        {"not in the table", 1, 0x40A, 0x77, 0},
        {"other id", 1, 0x40B, 0x32, 0},
        {"nested: the table itself", 3, 0x40A, 0x77, kTable},
        {"nested, other id", 3, 0x40C, 0x77, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        element(c.kind, c.id, c.arg);
        EXPECT_EQ(kit::call(0x000690A4, {kInstance, kObject + gfx_display::display_object::BINDING}), c.result);
    }
    psp_write32(kInstance + gfx_display::child_element::HANDLER, kTable + 8);
    // The 0xEE filler shows which bytes the draw handler leaves alone.
    kit::fill(kDraw, 16, 0xEE);
    EXPECT_EQ(kit::call(0x0006910C, {kInstance, kDraw}), 0u);
    // Slot 9 from the record at +8 arrives as a little-endian halfword at draw offset 6; the
    // halfword before it keeps its filler.
    EXPECT_EQ(kit::bytes(kDraw + 4, 4), (std::vector<uint8_t>{0xEE, 0xEE, 9, 0}));
}

TEST_F(BundleExtensions, TheObjectExtensionKeysOnIdsWithBit0x800) {
    // 20-byte object records {key, object index, ..., +12 object}.
    kit::fill(kTable, 80, 0);
    kit::plant16(kTable, {0x0C05, 3});
    kit::plant16(kTable + 20, {0x0805, 0});
    struct Case {
        uint16_t id;
        uint32_t result;
    };
    // The whole id is the key: 0x0C05 and 0x0805 differ in bit 0x400 alone and find different
    // records. 0x0405 lacks bit 0x800, and 0x0806 has it but matches no record.
    for (const Case& c : {Case{0x0C05, kTable}, Case{0x0805, kTable + 20}, Case{0x0405, 0}, Case{0x0806, 0}}) {
        SCOPED_TRACE(c.id);
        element(1, c.id, 0);
        EXPECT_EQ(kit::call(0x00069120, {kInstance, kObject + gfx_display::display_object::BINDING}), c.result);
    }
}

TEST_F(BundleExtensions, TheObjectExtensionDrawResolvesTheObjectOnce) {
    kit::fill(kTable, 40, 0);
    kit::plant16(kTable, {0x0C05, 3});
    kit::plant16(kTable + 20, {0x0805, 0});
    kit::fill(kObjects, 16, 0);
    // No extension record: still 1.
    EXPECT_EQ(kit::call(0x00069168, {kInstance, kDraw}), 1u);
    psp_write32(kInstance + gfx_display::child_element::HANDLER, kTable);
    // No object table: resolved to 0, and tried again at the next draw.
    psp_write32(BD_OBJECT_TABLE, 0);
    EXPECT_EQ(kit::call(0x00069168, {kInstance, kDraw}), 1u);
    EXPECT_EQ(psp_read32(kTable + XR_OBJECT), 0u);
    psp_write32(BD_OBJECT_TABLE, kObjects);
    // Entries are 4 bytes wide, so object index 3 is read at 3 * 4 = 12.
    psp_write32(kObjects + 12, 0xABC0);
    EXPECT_EQ(kit::call(0x00069168, {kInstance, kDraw}), 1u);
    EXPECT_EQ(psp_read32(kTable + XR_OBJECT), 0xABC0u);
    psp_write32(kObjects + 12, 0xDEF0); // resolved once: left alone
    kit::call(0x00069168, {kInstance, kDraw});
    EXPECT_EQ(psp_read32(kTable + XR_OBJECT), 0xABC0u);
    // Object index 0 is never resolved.
    psp_write32(kInstance + gfx_display::child_element::HANDLER, kTable + 20);
    // A nonzero entry 0 would show up in the record if index 0 were looked up.
    psp_write32(kObjects, 0x1111);
    psp_write32(kTable + 20 + XR_OBJECT, 0);
    kit::call(0x00069168, {kInstance, kDraw});
    EXPECT_EQ(psp_read32(kTable + 20 + XR_OBJECT), 0u);
    // The lookup itself: low 16 bits of the index.
    EXPECT_EQ(kit::call(0x0006907C, {0x10003}), 0xDEF0u);
    psp_write32(BD_OBJECT_TABLE, 0);
    EXPECT_EQ(kit::call(0x0006907C, {3}), 0u);
}

// The handlers are reached through the game's handler table, whatever row
// a kind selects.
TEST_F(BundleExtensions, TheHandlersAreReachedThroughTheHandlerTable) {
    // Rows are 8 bytes, the create handler and then the draw handler. Row 0 stays empty, row 1
    // holds the slot extension and row 2 the object extension.
    kit::plant32(BD_EXT_HANDLERS, {0, 0, 0x000690A4, 0x0006910C, 0x00069120, 0x00069168});
    kit::plant16(kTable, {0x32, 9, 0, 0});
    element(1, 0x40A, 0x32);
    const uint32_t create = psp_read32(BD_EXT_HANDLERS + 8 * 1);
    EXPECT_EQ(kit::call(create, {kInstance, kObject + gfx_display::display_object::BINDING}), kTable);
    psp_write32(kInstance + gfx_display::child_element::HANDLER, kTable);
    EXPECT_EQ(kit::call(psp_read32(BD_EXT_HANDLERS + 8 * 1 + 4), {kInstance, kDraw}), 0u);
    EXPECT_EQ(psp_read16(kDraw + gfx_display::element_draw_record::TEXTURE), 9u);
    // This handler returns 1 where the slot draw returned 0, so the result tells the two rows
    // apart.
    EXPECT_EQ(kit::call(psp_read32(BD_EXT_HANDLERS + 8 * 2 + 4), {kInstance, kDraw}), 1u);
}

// ---- transforms ----------------------------------------------------------------------

constexpr uint32_t kMatrix = 0x00D06000, kIn = 0x00D07004, kOut = 0x00D08008;

// Copies the bits of a guest word into a float; memcpy avoids the undefined behaviour of a pointer
// cast.
float f32(uint32_t a) {
    const uint32_t w = psp_read32(a);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

TEST_F(BundleExtensions, TransformResetLeavesTheIdentityAndNothingElse) {
    // Fills 16 bytes more than the 64 of the matrix, as a guard against writes past its end.
    kit::fill(kMatrix, 80, 0x3C);
    EXPECT_EQ(kit::call(0x00068EC8, {kMatrix}), kMatrix);
    // In a 4x4 matrix stored as 16 words the diagonal is at 0, 5, 10 and 15, the multiples of 5.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(f32(kMatrix + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(kit::bytes(kMatrix + 64, 16), std::vector<uint8_t>(16, 0x3C));
}

TEST_F(BundleExtensions, TransformPointAppliesTheMatrixWithWOne) {
    // Scale 2 in x, 3 in y, translation (10, 20, 30).
    kit::plant_f32(kMatrix, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
    // The input and output addresses are word-aligned but not 16-byte aligned, so the helper has
    // to accept plain three-float vectors.
    kit::plant_f32(kIn, {1.5f, -2.0f, 4.0f});
    kit::fill(kOut, 16, 0xEE);
    const kit::Preserved p = kit::preserved();
    kit::call(0x00068F84, {kOut, kMatrix, kIn});
    // With w as 1 the translation counts in full: 2 * 1.5 + 10 = 13, 3 * -2 + 20 = 14 and 1 * 4 +
    // 30 = 34.
    EXPECT_EQ(f32(kOut), 13.0f);
    EXPECT_EQ(f32(kOut + 4), 14.0f);
    EXPECT_EQ(f32(kOut + 8), 34.0f);
    // The result is three floats; a four-word store would overwrite this filler.
    EXPECT_EQ(kit::bytes(kOut + 12, 4), std::vector<uint8_t>(4, 0xEE));
    // The call changes ra, so its saved value goes back before the register sets are compared.
    psp_cpu.gpr[PSP_RA] = p.gpr[11];
    EXPECT_TRUE(kit::preserved() == p);
    // Output over the input, through the identity.
    kit::call(0x00068EC8, {kMatrix});
    kit::call(0x00068F84, {kIn, kMatrix, kIn});
    EXPECT_EQ(f32(kIn), 1.5f);
    EXPECT_EQ(f32(kIn + 4), -2.0f);
    EXPECT_EQ(f32(kIn + 8), 4.0f);
}

} // namespace
