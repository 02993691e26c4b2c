// Opcodes 185-196: the archives, bundle slots and their display objects,
// the file slots, and the slot display commands, against fakes of the file
// manager, the bundles, the display lists and the file cache.
#include "ext_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"

#include <deque>

namespace {

using namespace xk;

using CommandsAssets = Ext;

uint32_t slot_at(uint32_t s) { return kRunner + SR_BUNDLES + SR_BUNDLE_STRIDE * s; }
constexpr uint32_t kBundle = 0x08D00000, kObject = 0x08D10000;
void fill_slot(uint32_t s, uint32_t bundle, uint32_t object) {
    psp_write32(slot_at(s) + SB_BUNDLE, bundle);
    psp_write32(slot_at(s) + SB_OBJECT, object);
}

TEST_F(CommandsAssets, ArchivesOpenByNameAndTheCountIsCutTo16) {
    psp_write32(kRunner + SR_REQ_A, 0x77);
    const uint32_t empty = text("", 0x100), files = text("files.pak", 0x110), bundles = text("gfx.pak", 0x120);
    EXPECT_EQ(run_op(185, 14, {{8, 2, imm(empty)}, {10, 2, imm(files)}, {12, 2, imm(0x103)}}), 0u);
    expect_calls({{files_manager::OPEN_PLAIN, {files_manager::globals::FILE_MANAGER, code() + files, 0xFFFF}}});
    EXPECT_EQ(g_names, (std::vector<std::string>{"files.pak"}));
    EXPECT_EQ(rd(kRunner + SR_REQ_A), 0x77u); // an empty name leaves it
    EXPECT_EQ(rd(kRunner + SR_REQ_B), kit::name_hash("files.pak"));
    EXPECT_EQ(psp_read8(kRunner + SR_BUNDLE_COUNT), 3u);
    for (auto [count, kept] : {std::pair{16u, 16u}, {17u, 16u}, {0xFFu, 16u}, {0u, 0u}}) {
        const uint32_t before = refusals(SC_REFUSE_SLOT_COUNT);
        EXPECT_EQ(run_op(185, 14, {{8, 2, imm(bundles)}, {10, 2, imm(empty)}, {12, 2, imm(count)}}), 0u);
        EXPECT_EQ(psp_read8(kRunner + SR_BUNDLE_COUNT), kept);
        EXPECT_EQ(refusals(SC_REFUSE_SLOT_COUNT), before + (count > 16 ? 1 : 0));
    }
    // Each open of the same name is the one request, counted once more.
    EXPECT_EQ(rd(kRunner + SR_REQ_A), kit::name_hash("gfx.pak"));
    ASSERT_NE(req(kit::name_hash("gfx.pak")), nullptr);
    EXPECT_EQ(req(kit::name_hash("gfx.pak"))->users, 3u);
}

TEST_F(CommandsAssets, BundleCreatedAndLoadingInItsSlot) {
    psp_write32(kRunner + SR_REQ_A, 0xABCD);
    const uint32_t pkg = text("title.pkg");
    EXPECT_EQ(run_op(186, 12, {{8, 2, imm(0x10F)}, {10, 2, imm(pkg)}}), 0u);
    const uint32_t bundle = rd(slot_at(15) + SB_BUNDLE);
    ASSERT_NE(bundle, 0u);
    expect_calls({{sys::HEAP_ALLOC, {sys::globals::HEAP, gfx_bundles::graphics_bundle::SIZE, 0}},
                  {gfx_bundles::CONSTRUCT, {bundle}},
                  {gfx_bundles::LOAD_MEMBER, {bundle, 0xABCD, code() + pkg, 0, 0xFFFF, 0xFFFF}}});
    EXPECT_EQ(g_names, (std::vector<std::string>{"title.pkg"}));
    // A failed allocation leaves the slot empty (even when it held a bundle).
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(run_op(186, 12, {{8, 2, imm(15)}, {10, 2, imm(pkg)}}), 0u);
    EXPECT_EQ(rd(slot_at(15) + SB_BUNDLE), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{sys::HEAP_ALLOC}));
    EXPECT_EQ(refusals(SC_REFUSE_BUNDLE_ALLOC), 1u);
    // Slot 16 is outside the sixteen: nothing allocated or written.
    g_alloc_ok = nullptr;
    const auto after = kit::bytes(kRunner, SR_BYTES);
    EXPECT_EQ(run_op(186, 12, {{8, 2, imm(16)}, {10, 2, imm(pkg)}}), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(kRunner + SR_CACHE_KEYS, 16), std::vector<uint8_t>(after.begin() + SR_CACHE_KEYS,
                                                                           after.begin() + SR_CACHE_KEYS + 16));
}

// The archive, then each slot below the count in order; a slot still
// loading sends the wait round again from slot 0 next frame.
TEST_F(CommandsAssets, WaitForTheAssetsOverSeveralFrames) {
    psp_write32(kRunner + SR_REQ_A, 0x5151);
    psp_write8(kRunner + SR_BUNDLE_COUNT, 4);
    fill_slot(0, kBundle, 0);
    fill_slot(1, 0, 0); // empty: skipped
    fill_slot(2, kBundle + 0x1000, 0);
    fill_slot(3, kBundle + 0x2000, 0);
    fill_slot(4, kBundle + 0x3000, 0); // past the count: never looked at
    psp_write8(slot_at(3) + SB_BYTE, 6);
    std::deque<uint32_t> archive = {0, 1, 1, 1}, loaded = {1, 0, 1, 1, 0, 1, 1, 1};
    answer(files_manager::STATUS,
           [&](const Call&) { const uint32_t v = archive.front(); archive.pop_front(); return v; });
    answer(gfx_bundles::LOAD_STEP,
           [&](const Call&) { const uint32_t v = loaded.front(); loaded.pop_front(); return v; });
    uint32_t next_object = kObject;
    answer(gfx_display::CREATE_OBJECT,
           [&](const Call&) { kit::fill(next_object, 0x200, 0xEE); const uint32_t o = next_object; next_object += 0x1000; return o; });
    const uint32_t statuses[] = {kWait, kWait, kWait, kNext};
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t want : statuses) {
        EXPECT_EQ(run_op(187, 8, {}), want);
        frames.push_back(callees());
    }
    using V = std::vector<uint32_t>;
    EXPECT_EQ(frames[0], (V{files_manager::STATUS}));
    EXPECT_EQ(frames[1],
              (V{files_manager::STATUS, gfx_bundles::LOAD_STEP, gfx_display::CREATE_OBJECT, gfx_bundles::LOAD_STEP}));
    EXPECT_EQ(frames[2],
              (V{files_manager::STATUS, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_display::CREATE_OBJECT, gfx_bundles::LOAD_STEP}));
    EXPECT_EQ(frames[3],
              (V{files_manager::STATUS, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_bundles::LOAD_STEP, gfx_display::CREATE_OBJECT}));
    EXPECT_EQ(calls_to(gfx_display::CREATE_OBJECT)[0].args[0], kBundle + 0x2000);
    EXPECT_EQ(calls_to(gfx_display::CREATE_OBJECT)[0].args[2], 6u);
    EXPECT_EQ(rd(slot_at(0) + SB_OBJECT), kObject);
    EXPECT_EQ(rd(slot_at(2) + SB_OBJECT), kObject + 0x1000);
    EXPECT_EQ(rd(slot_at(3) + SB_OBJECT), kObject + 0x2000);
    EXPECT_EQ(rd(slot_at(4) + SB_OBJECT), 0u);
    for (uint32_t o : {kObject, kObject + 0x1000, kObject + 0x2000}) {
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::VALUE), 40u);
        EXPECT_EQ(psp_read8(o + gfx_display::display_object::OPACITY), 0u);
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::FLAGS), 0x800Bu);
        EXPECT_EQ(psp_read8(o + 66), 0xEEu);
    }
    // No archive request and a count of 0: done at once, nothing asked.
    psp_write32(kRunner + SR_REQ_A, 0);
    psp_write8(kRunner + SR_BUNDLE_COUNT, 0);
    EXPECT_EQ(run_op(187, 8, {}), 0u);
    EXPECT_TRUE(g_log.empty());
    // A count past 16 (none that 185 leaves) reads no slot past the sixteen,
    // where the archive words lie.
    kit::fill(slot_at(0), SR_BUNDLE_STRIDE * 16, 0);
    psp_write8(kRunner + SR_BUNDLE_COUNT, 0xFF);
    psp_write32(kRunner + SR_REQ_B, 0x1234);
    EXPECT_EQ(run_op(187, 8, {}), 0u);
    EXPECT_TRUE(g_log.empty());
    // A bundle that gives no object leaves its slot waiting for one.
    psp_write8(kRunner + SR_BUNDLE_COUNT, 1);
    fill_slot(0, kBundle, 0);
    loaded = {1};
    answer(gfx_display::CREATE_OBJECT, [](const Call&) { return 0u; });
    EXPECT_EQ(run_op(187, 8, {}), 0u);
    EXPECT_EQ(rd(slot_at(0) + SB_OBJECT), 0u);
    EXPECT_EQ(refusals(SC_REFUSE_NEW_OBJECT), 1u);
}

// A package whose animation 1 lists parts with labels 1, 2, 0x204 and 0x205
// (element records 32 bytes apart), the part list ended by -1; the object
// shows animation 1 of it.
constexpr uint32_t kPackage = 0x08D40000, kListBase = 0x08D41000, kElements = 0x08D42000;
void plant_animation(uint32_t bundle, uint32_t object) {
    psp_write32(bundle + 12, kListBase);
    psp_write32(kPackage + 4, 2);                // animation count
    psp_write32(kPackage + 12, kPackage + 0x40); // part-list offset per animation
    psp_write32(kPackage + 16, kElements);
    psp_write32(kPackage + 0x40, 0x100);
    psp_write32(kPackage + 0x44, 0x200);
    const uint16_t labels[4] = {1, 2, 0x204, 0x205};
    for (uint32_t k = 0; k < 4; ++k) {
        psp_write16(kListBase + 0x200 + 2 * k, 16 * k); // element record at base + 2 x offset
        const uint32_t rec = kElements + 32 * k;
        psp_write16(rec + 6, labels[k]);
        psp_write16(rec + 20, k == 3 ? 0x10 : 0);
        psp_write16(rec + 22, k == 3 ? 0x8002 : 1);
    }
    psp_write16(kListBase + 0x200 + 8, 0xFFFF);
    psp_write32(object + 384, kPackage);
    psp_write16(object + 392, 1);
}

TEST_F(CommandsAssets, SlotObjectPositionLayerAndAnimation) {
    fill_slot(2, kBundle, kObject);
    EXPECT_EQ(run_op(188, 14, {{8, 2, imm(2)}, {10, 2, imm(10)}, {12, 2, imm(0xFFFF)}}), 0u);
    EXPECT_EQ(psp_read16(kObject + gfx_display::display_object::PLACE), 10u);
    EXPECT_EQ(psp_read16(kObject + gfx_display::display_object::PLACE_Y), 0xFFFFu);
    EXPECT_EQ(run_op(189, 12, {{8, 2, imm(2)}, {10, 2, imm(0xFFFF)}}), 0u);
    expect_calls({{gfx_display::SET_PRIORITY, {kBundle, kObject, 0xFFFF}}});
    // The object's animation 1 lists four parts; part 3 bears label 0x205
    // and runs from frame 0x10 to end frame 0x8002 (its last frame 0x8001
    // as a signed half-word). The label lookup and the frame range run as
    // the display list's own entries over that package.
    plant_animation(kBundle, kObject);
    for (uint32_t a : {gfx_display::PART_INDEX_OF_LABEL, gfx_display::PART_FRAME_RANGE})
        record_real(guest_gfx_display_table(), a);
    record_real(guest_gfx_bundles_table(), gfx_bundles::ANIMATION_ELEMENT_FRAMES);
    record_real(guest_gfx_bundles_table(), gfx_bundles::ANIMATION_FIND_ELEMENT);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    EXPECT_EQ(run_op(190, 12, {{8, 2, imm(2)}, {10, 2, imm(0x205)}}), 0u);
    ASSERT_EQ(g_log.size(), 5u);
    expect_calls({{gfx_display::PART_INDEX_OF_LABEL, {kBundle, kObject, 0x205}},
                  {gfx_bundles::ANIMATION_FIND_ELEMENT, {kBundle, kPackage, 1, 0x205}},
                  {gfx_display::PART_FRAME_RANGE, {kBundle, kObject, 3}},
                  {gfx_bundles::ANIMATION_ELEMENT_FRAMES, {kBundle, kPackage, 1, 3}},
                  {gfx_display::SET_FRAME_RANGE, {kBundle, kObject, 0x10, 0xFFFF8001}}});
    EXPECT_LT(g_log[2].args[3], sp);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    // An animation the part lacks: nothing more.
    EXPECT_EQ(run_op(190, 12, {{8, 2, imm(2)}, {10, 2, imm(9)}}), 0u);
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{gfx_display::PART_INDEX_OF_LABEL, gfx_bundles::ANIMATION_FIND_ELEMENT}));
    EXPECT_EQ(refusals(SC_REFUSE_ANIMATION), 1u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
}

// Slots outside 0..15 or without the bundle or object: nothing called or written.
TEST_F(CommandsAssets, SlotCommandsOnEmptyOrOutsideSlotsDoNothing) {
    fill_slot(1, kBundle, 0); // a bundle without its object yet
    fill_slot(3, 0, kObject); // an object without its bundle
    kit::fill(kObject, 0x200, 0x33);
    const struct {
        uint32_t opcode, length;
    } ops[] = {{188, 14}, {189, 12}, {190, 12}, {194, 14}, {195, 10}};
    for (const auto& op : ops)
        for (uint32_t s : {1u, 3u, 5u, 16u, 0xFFu}) {
            SCOPED_TRACE(testing::Message() << "opcode " << op.opcode << " slot " << s);
            const std::vector<F> f = op.opcode == 195 ? std::vector<F>{{8, 1, imm(s)}, {9, 1, imm(0)}}
                                     : op.opcode == 194 ? std::vector<F>{{8, 1, imm(s)}, {10, 2, imm(1)}, {12, 1, imm(0)}}
                                                        : std::vector<F>{{8, 1, imm(s)}, {10, 2, imm(1)}, {12, 2, imm(1)}};
            const uint32_t before = refusals(SC_REFUSE_BUNDLE_SLOT);
            EXPECT_EQ(run_op(op.opcode, op.length, f), 0u);
            EXPECT_TRUE(g_log.empty());
            EXPECT_EQ(refusals(SC_REFUSE_BUNDLE_SLOT), before + 1);
        }
    EXPECT_EQ(kit::bytes(kObject, 0x200), std::vector<uint8_t>(0x200, 0x33));
}

TEST_F(CommandsAssets, ResidentFilesHeldAndReleasedBySlot) {
    psp_write32(kRunner + SR_REQ_B, 0xF11E);
    const uint32_t a = text("a.tex", 0x100), b = text("b.tex", 0x110);
    EXPECT_EQ(run_op(192, 12, {{8, 2, imm(3)}, {10, 2, imm(a)}}), 0u);
    EXPECT_EQ(run_op(192, 12, {{8, 2, imm(3)}, {10, 2, imm(b)}}), 0u);
    EXPECT_EQ(g_names, (std::vector<std::string>{"a.tex", "b.tex"}));
    expect_calls({{files_cache::GET_BY_NAME, {files_cache::globals::FILE_CACHE, code() + b, 0xF11E}}});
    EXPECT_EQ(rd(kRunner + SR_CACHE_KEYS + 12), kit::name_hash("b.tex"));
    EXPECT_EQ(run_op(193, 10, {{8, 2, imm(3)}}), 0u);
    expect_calls({{files_cache::RELEASE, {files_cache::globals::FILE_CACHE, kit::name_hash("b.tex")}}});
    EXPECT_EQ(rd(kRunner + SR_CACHE_KEYS + 12), 0u);
    EXPECT_EQ(run_op(193, 10, {{8, 2, imm(3)}}), 0u);
    expect_calls({{files_cache::RELEASE, {files_cache::globals::FILE_CACHE, 0}}});
    // File slot 4 lies past the four words (the runner's class pointer follows).
    const auto runner = kit::bytes(kRunner, SR_BYTES);
    EXPECT_EQ(run_op(192, 12, {{8, 2, imm(4)}, {10, 2, imm(a)}}), 0u);
    EXPECT_EQ(run_op(193, 10, {{8, 2, imm(4)}}), 0u);
    EXPECT_EQ(run_op(193, 10, {{8, 2, imm(0x80)}}), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(kRunner, SR_BYTES), runner);
    EXPECT_EQ(refusals(SC_REFUSE_FILE_SLOT), 3u);
}

// The object's two child elements, labels 7 and -2, the second one the
// part with the sprite; the lookup by label runs as the display list's own.
TEST_F(CommandsAssets, PartTexturedFromAFileSlotOnceTheBundlesAreIdle) {
    fill_slot(4, kBundle, kObject);
    psp_write32(kRunner + SR_CACHE_KEYS + 8, 0x7E57);
    const uint32_t first = 0x08D21000, part = 0x08D20000, sprite = 0x08D30000;
    const uint32_t first_rec = kElements + 0x400, part_rec = kElements + 0x420;
    namespace ce = gfx_display::child_element;
    psp_write32(kObject + gfx_display::display_object::CHILDREN, first);
    psp_write32(first + ce::LINK, part);
    psp_write32(part + ce::LINK, 0);
    psp_write32(first + ce::RECORD, first_rec);
    psp_write32(part + ce::RECORD, part_rec);
    psp_write16(first_rec + 0, 0); // kind 0: no nested object to search
    psp_write16(first_rec + 6, 7);
    psp_write16(part_rec + 0, 0);
    psp_write16(part_rec + 6, 0xFFFE);
    psp_write32(part + ce::SPRITE, sprite);
    record_real(guest_gfx_display_table(), gfx_display::FIND_CHILD_BY_LABEL);
    const std::vector<F> f = {{8, 1, imm(4)}, {10, 2, imm(0xFFFE)}, {12, 1, imm(2)}};
    psp_write8(shell::globals::HOLD_FLAGS, 0xFF);
    EXPECT_EQ(run_op(194, 14, f), 2u);
    EXPECT_TRUE(g_log.empty());
    // No operand is fetched while waiting: a local past the table is not read.
    EXPECT_EQ(run_op(194, 14, {{8, 1, loc(40)}, {10, 2, loc(41)}, {12, 1, loc(42)}}), 2u);
    EXPECT_EQ(refusals(SC_REFUSE_LOCAL), 0u);
    psp_write8(shell::globals::HOLD_FLAGS, 0xFD);
    EXPECT_EQ(run_op(194, 14, f), 0u);
    expect_calls({{gfx_display::FIND_CHILD_BY_LABEL, {kBundle, kObject, 0xFFFFFFFE, 0}},
                  {gfx_texture::SPRITE_SET_TEXTURE, {sprite, 0x7E57, 0}}});
    // No part of that label; a part without a sprite; a file slot past the four.
    EXPECT_EQ(run_op(194, 14, {{8, 1, imm(4)}, {10, 2, imm(5)}, {12, 1, imm(2)}}), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{gfx_display::FIND_CHILD_BY_LABEL}));
    psp_write32(part + ce::SPRITE, 0);
    EXPECT_EQ(run_op(194, 14, f), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{gfx_display::FIND_CHILD_BY_LABEL}));
    EXPECT_EQ(run_op(194, 14, {{8, 1, imm(4)}, {10, 2, imm(1)}, {12, 1, imm(4)}}), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CommandsAssets, StepFlagAndSlotRelease) {
    fill_slot(0, kBundle, kObject);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 8, 256);
    const struct {
        Opnd run;
        uint32_t before, after;
    } rows[] = {
        {imm(0), 0x1234, 0x9234}, {imm(1), 0x9234, 0x1234}, {glob(8), 0x0001, 0x8001}, {imm(0xFF), 0xFFFF, 0x7FFF},
    };
    for (const auto& r : rows) {
        psp_write16(kObject + gfx_display::display_object::FLAGS, r.before);
        EXPECT_EQ(run_op(195, 10, {{8, 1, imm(0)}, {9, 1, r.run}}), 0u);
        EXPECT_EQ(psp_read16(kObject + gfx_display::display_object::FLAGS), r.after);
    }
    psp_write8(slot_at(0) + SB_BYTE, 7);
    EXPECT_EQ(run_op(196, 10, {{8, 1, imm(0)}}), 0u);
    expect_calls({{gfx_display::UNLINK_OBJECT, {kBundle, kObject}}, {gfx_bundles::RELEASE, {kBundle}}});
    EXPECT_EQ(rd(slot_at(0) + SB_BUNDLE), 0u);
    EXPECT_EQ(rd(slot_at(0) + SB_OBJECT), 0u);
    EXPECT_EQ(psp_read8(slot_at(0) + SB_BYTE), 7u);
    // Again on the emptied slot, and on slot 16: nothing.
    EXPECT_EQ(run_op(196, 10, {{8, 1, imm(0)}}), 0u);
    EXPECT_EQ(run_op(196, 10, {{8, 1, imm(16)}}), 0u);
    EXPECT_TRUE(g_log.empty());
    // A bundle whose object was never made is released without the unlink.
    fill_slot(1, kBundle, 0);
    EXPECT_EQ(run_op(196, 10, {{8, 1, imm(1)}}), 0u);
    expect_calls({{gfx_bundles::RELEASE, {kBundle}}});
}

} // namespace
