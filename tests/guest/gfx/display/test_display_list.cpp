// The DisplayObject pool and display list, the child element pool and
// child lists, the rectangle-mode setters, the sound hook and the kind
// handlers, checked against the records' byte images.
#include "display_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/files/cache/exports.h"

using namespace display_kit;

namespace {

// Fixture for the pool and list tests: the bundle holds six animations, anim0 to anim5, that share
// one shape. Each is 31 by 10 and lists the parts at halfword offsets 0 and 32, so tests can tell
// objects apart by animation index alone.
class DisplayObjectList : public DisplayTest {
protected:
    void SetUp() override {
        // The base set-up renews the guest memory and must run first, or it would undo what is
        // planted below. A fatal failure in it ends this set-up too.
        ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
        Package p;
        for (int i = 0; i < 6; ++i) p.anims.push_back({"anim" + std::to_string(i), 31, 10, {0, 32}});
        plant_package(p);
        plant_element(0, Element{.kind = 2, .first = 0, .end = 5});
        // Halfword offset 32 is byte 64 of the element base. This part has the later end, 12, and
        // so decides the length of every animation here.
        plant_element(32, Element{.kind = 2, .first = 2, .end = 12});
    }
};

// Runs outside the fixture, so it sets up the memory and drops the registered fakes itself.
TEST(DisplayObjectsTable, EveryEntryResolves) {
    kit::setup();
    kit::fakes().clear();
    const GuestTable t = guest_gfx_display_table();
    EXPECT_STREQ(t.directory, "gfx/display");
    kit::expect_table_resolves(t.rows, t.count);
}

// With every record marked in use, freeing one at a time shows where the search goes. From start
// 100, record 5 is reached only by wrapping past the end. Taking record 383 moves the next start
// to (383 + 1) % 384 = 0.
TEST_F(DisplayObjectList, TakeIsNextFitAndAFullPoolLeavesTheSearchStart) {
    for (uint32_t i = 0; i < DO_COUNT; ++i) psp_write8(object(i) + DO_IN_USE, 1);
    for (uint32_t k : {5u, 383u}) {
        psp_write8(object(k) + DO_IN_USE, 0);
        kit::fill(object(k), DO_BYTES, 0xAB);
        // The fill has just overwritten the in-use byte with 0xAB as well, so it has to be cleared
        // again before the take.
        psp_write8(object(k) + DO_IN_USE, 0);
        psp_write32(DO_SEARCH, 100);
        EXPECT_EQ(call(0x67C54), object(k));
        EXPECT_EQ(u32(DO_SEARCH), (k + 1) % 384u);
        // A take hands out a zeroed record with only the in-use byte set; none of the 0xAB bytes
        // may survive.
        std::vector<uint8_t> want(DO_BYTES, 0);
        want[DO_IN_USE] = 1;
        EXPECT_EQ(kit::bytes(object(k), DO_BYTES), want);
    }
    // Both takes above set the in-use byte again, so the pool is full here. The take answers 0 and
    // the start stays at 7.
    psp_write32(DO_SEARCH, 7);
    EXPECT_EQ(call(0x67C54), 0u);
    EXPECT_EQ(u32(DO_SEARCH), 7u);
    // A search start beyond the pool begins at record 0; 383 is the last
    // start taken as it stands.
    for (uint32_t start : {383u, 384u}) {
        // Records 0 and 383 are both free, so the address returned tells which start was used: 383
        // gives the last record, 384 gives record 0 and counts one refusal.
        psp_write8(object(0) + DO_IN_USE, 0);
        psp_write8(object(383) + DO_IN_USE, 0);
        psp_write32(DO_SEARCH, start);
        EXPECT_EQ(call(0x67C54), object(start == 383 ? 383 : 0)) << start;
        EXPECT_EQ(disp_refusals(DISP_REFUSE_SEARCH_START), start == 383 ? 0u : 1u);
        // Only one of the two was taken; marking both restores the full pool for the next round.
        psp_write8(object(0) + DO_IN_USE, 1);
        psp_write8(object(383) + DO_IN_USE, 1);
    }
    // The element pool is the same search over its own records.
    for (uint32_t i = 0; i < CE_COUNT; ++i) psp_write8(element(i) + CE_IN_USE, 1);
    // The last element is the only free one, so taking it wraps the start to 0 and the next take
    // finds nothing.
    psp_write8(element(799) + CE_IN_USE, 0);
    EXPECT_EQ(call(0x682B8), element(799));
    EXPECT_EQ(u32(CE_SEARCH), 0u);
    EXPECT_EQ(call(0x682B8), 0u);
}

TEST_F(DisplayObjectList, InsertFillsTheRecordAndSortsByLayerAndIndex) {
    // Stale bytes in the record make a field that creation fails to clear show up in the
    // comparison. The in-use byte must then read 0 for the take to choose this record.
    kit::fill(object(0), DO_BYTES, 0xCD);
    psp_write8(object(0) + DO_IN_USE, 0);
    const uint32_t o = call(0x67D28, {kBundle, 0, 2, 50, 0, 0});
    ASSERT_EQ(o, object(0));
    // The whole record: cleared, then the creation's fields.
    std::vector<uint8_t> want(DO_BYTES, 0);
    // Writes the low n bytes of v into the expected image, lowest byte first, as guest memory
    // stores them.
    auto put = [&](uint32_t off, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) want[off + i] = (uint8_t)(v >> (8 * i));
    };
    // Words 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix and hold 1.0; the others are 0.
    for (uint32_t i = 0; i < 16; ++i) put(4 * i, i % 5 == 0 ? 0x3F800000u : 0, 4);
    put(DO_VALUE, 40, 2);
    put(DO_ALPHA, 255, 1);
    put(DO_OPACITY, 255, 1);
    put(DO_TIME_SCALE, 100, 2);
    put(DO_SELF, o, 4);
    put(DO_FLAGS, 0x4000, 2);
    put(DO_ENTRY, kEntry, 4);
    // The name table starts at +0x400 with 24 bytes per name, so animation 2 is at 2 * 24 = 48.
    put(DO_ANIM_REC, kEntry + 0x400 + 48, 4);
    put(DO_ANIM, 2, 2);
    put(DO_ELEM_BASE, kElements, 4);
    put(DO_PART_LIST, kPartLists + 0x200, 4);
    put(DO_PARTS, 2, 2);
    // The larger end of the two parts is 12, and the object stores (12 - 1) * 32 = 352.
    put(DO_END, 11 * 32, 4);
    put(DO_SPEED, 100, 4);
    // The width is scaled by the 50 percent passed in: 31 * 16 = 496, halved to 248. The height is
    // at 100 percent and stays 10 * 16 = 160.
    put(DO_RECT1 + 8, 31 * 16 * 50 / 100, 4);
    put(DO_RECT1 + 12, 10 * 16, 4);
    put(DO_SCALE_PCT, 50, 4);
    put(DO_SCALE_PCT + 4, 100, 4);
    put(DO_SCALE, 0x3F800000u, 4);
    put(DO_SCALE + 4, 0x3F800000u, 4);
    put(DO_IN_USE, 1, 1);
    EXPECT_EQ(kit::bytes(o, DO_BYTES), want);
    EXPECT_EQ(display_list(), std::vector<uint32_t>{o});
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::LIST_COUNT), 1u);

    // Keys: layer x 256 + 255 - index, descending; equal keys go behind.
    const uint32_t l1 = make(0, 1), l0 = make(0, 0), l2a = make(3, 2), l2b = make(1, 2), same = make(2, 0);
    EXPECT_EQ(display_list(), (std::vector<uint32_t>{l2b, l2a, l1, l0, o, same}));
    // Set priority with an unchanged key moves the object behind its equals.
    call(0x68098, {kBundle, o, 0});
    EXPECT_EQ(display_list(), (std::vector<uint32_t>{l2b, l2a, l1, l0, same, o}));
    // Layer 3 gives o the key 768 + 253 = 1021, above 766, which moves it to the front.
    call(0x68098, {kBundle, o, 3});
    EXPECT_EQ(display_list().front(), o);
    EXPECT_EQ(u32(o + DO_LAYER), 3u);
}

TEST_F(DisplayObjectList, CreateByNameAndUnknownAnimationsShowNothing) {
    kit::plant_str(kArgs, "anim4");
    const uint32_t o = call(0x67F7C, {kBundle, 0, kArgs, 0});
    EXPECT_EQ(s16(o + DO_ANIM), 4);
    EXPECT_EQ(u32(o + DO_SCALE_PCT), 100u);
    // An unknown name gives -1: an animation without parts, no accessor
    // reads outside the package's tables.
    kit::plant_str(kArgs, "nothing");
    // Clearing the log here leaves only the calls of the next creation in it, so the exact
    // comparison below also proves that no part list, count or length accessor ran.
    kit::call_log().clear();
    const uint32_t none = call(0x67F7C, {kBundle, 0, kArgs, 0});
    EXPECT_EQ(s16(none + DO_ANIM), -1);
    EXPECT_EQ(u32(none + DO_PART_LIST), 0u);
    EXPECT_EQ(s16(none + DO_PARTS), 0);
    EXPECT_EQ(u32(none + DO_END), 0u);
    EXPECT_EQ(u32(none + DO_ANIM_REC), 0u);
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{gfx_bundles::PACKAGE_FIND_ANIMATION, kMemsetNid, gfx_bundles::PACKAGE_ELEMENT_BASE, gfx_bundles::TRANSFORM_RESET}));
    EXPECT_EQ(disp_refusals(DISP_REFUSE_ANIMATION), 1u);
    // The last known index still reads its tables.
    EXPECT_EQ(s16(make(5) + DO_PARTS), 2);
    EXPECT_EQ(s16(make(6) + DO_PARTS), 0);
    EXPECT_EQ(disp_refusals(DISP_REFUSE_ANIMATION), 2u);
    // And the update of such an object makes no children.
    psp_write32(none + DO_POS, 64);
    call(0x653EC, {kBundle, none, 0});
    EXPECT_TRUE(children(none).empty());
}

TEST_F(DisplayObjectList, AnExhaustedPoolRefusesTheInsertWithoutTouchingTheList) {
    const uint32_t a = make(0), b = make(1);
    for (uint32_t i = 0; i < DO_COUNT; ++i) psp_write8(object(i) + DO_IN_USE, 1);
    // The 16 bytes from the list word on are compared as a whole, so a refused insert may change
    // neither the links nor the count.
    const std::vector<uint8_t> header = kit::bytes(kBundle + gfx_bundles::graphics_bundle::LIST, 16);
    EXPECT_EQ(call(0x67D28, {kBundle, 0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(kit::bytes(kBundle + gfx_bundles::graphics_bundle::LIST, 16), header);
    EXPECT_EQ(disp_refusals(DISP_REFUSE_OBJECT_POOL), 1u);
    // Replacing an object frees its record first, so the take succeeds.
    const uint32_t c = call(0x67FD8, {kBundle, a, 3, 0});
    EXPECT_EQ(c, a);
    EXPECT_EQ(display_list(), (std::vector<uint32_t>{b, c}));
    EXPECT_EQ(disp_refusals(DISP_REFUSE_OBJECT_POOL), 1u);
}

TEST_F(DisplayObjectList, UnlinkClearAndTheDestructorLevels) {
    const uint32_t a = make(0), b = make(1), c = make(2);
    // Unlinking returns the successor, which lets a caller go on walking. The freed record keeps
    // its link word, hence the same answer for the second call.
    EXPECT_EQ(call(0x67B60, {kBundle, a}), b);
    EXPECT_EQ(u8(a + DO_IN_USE), 0u);
    EXPECT_EQ(call(0x67B60, {kBundle, a}), b); // twice: the former successor, the list unchanged
    EXPECT_EQ(display_list(), (std::vector<uint32_t>{b, c}));
    EXPECT_EQ(call(0x67B60, {kBundle, c}), 0u);
    EXPECT_EQ(call(0x67B60, {kBundle, 0}), 0u);
    make(3);
    call(0x67BB4, {kBundle});
    EXPECT_TRUE(display_list().empty());
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::LIST_COUNT), 0u);
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::LIST_TAIL), 0u);

    struct Case {
        uint32_t fn, object, flags;
        std::vector<uint32_t> log;
    };
    // Flags 0 runs the reader's destructor level only; flags 1 also makes the heap call at 0x534
    // afterwards. A null bundle makes no call at all.
    const std::vector<Case> cases = {
        {0x67BF8, kBundle, 0, {gfx_bundles::PACKAGE_READER_DESTROY}},
        {0x67BF8, kBundle, 1, {gfx_bundles::PACKAGE_READER_DESTROY, 0x534}},
        {0x67BF8, 0, 1, {}},
        {0x645B0, kBundle, 0, {gfx_bundles::PACKAGE_READER_DESTROY}},
        {0x645B0, kBundle, 1, {gfx_bundles::PACKAGE_READER_DESTROY, 0x534}},
        {0x645B0, 0, 1, {}},
    };
    for (const Case& k : cases) {
        const uint32_t o = make(1);
        // Creating the object runs accessors that are recorded too, so the log and the fakes'
        // calls are cleared after it and before the destructor.
        kit::call_log().clear();
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        call(k.fn, {k.object, k.flags});
        EXPECT_EQ(kit::call_log(), k.log) << std::hex << k.fn << " " << k.object << " " << k.flags;
        if (k.object != 0) {
            EXPECT_EQ(u8(o + DO_IN_USE), 0u);
            for (const kit::Fake& f : kit::fakes())
                if ((f.address == gfx_bundles::PACKAGE_READER_DESTROY || f.address == 0x534) && !f.calls.empty()) {
                    // The heap call gets the heap first and the bundle second, while the reader's
                    // destructor gets the bundle first and flags 0, so freeing is left to the heap
                    // call.
                    EXPECT_EQ(f.calls.back().args[f.address == 0x534 ? 1 : 0], kBundle);
                    if (f.address == 0x534)
                        EXPECT_EQ(f.calls.back().args[0], sys::globals::HEAP);
                    else EXPECT_EQ(f.calls.back().args[1], 0u);
                }
        } else {
            // The null case leaves its object listed, so it is removed here to give the next case
            // an empty list.
            call(0x67BB4, {kBundle});
        }
    }
}

// ---- child elements ------------------------------------------------------------------------------

TEST_F(DisplayObjectList, ChildrenAreSortedByPartIndexAndRemovedWithWhatTheyOwn) {
    const uint32_t o = make(0);
    // Creates a child for part p, replacing old if one is given. The part index is written into
    // the element afterwards, because later insertions sort against it.
    auto create = [&](uint32_t p, uint32_t old = 0) {
        const uint32_t e = call(0x6839C, {kBundle, o, p, old});
        if (e != 0 && (int32_t)p >= 0) psp_write16(e + CE_PART, p);
        return e;
    };
    const uint32_t e5 = create(5), e2 = create(2), e5b = create(5), e7 = create(7);
    // Part -1 goes behind every other child, and the helper leaves its part field alone.
    const uint32_t tail = create(0xFFFFFFFFu);
    EXPECT_EQ(children(o), (std::vector<uint32_t>{e2, e5, e5b, e7, tail}));
    // A fresh element: identity matrix, scale and opacity 100, its own address.
    EXPECT_EQ(f32(e2), 1.0f);
    EXPECT_EQ(f32(e2 + 20), 1.0f);
    EXPECT_EQ(u16(e2 + CE_SCALE_X), 100u);
    EXPECT_EQ(u16(e2 + CE_SCALE_Y), 100u);
    EXPECT_EQ(u16(e2 + CE_OPACITY), 100u);
    EXPECT_EQ(u32(e2 + CE_SELF), e2);
    EXPECT_EQ(u8(e2 + CE_IN_USE), 1u);

    // e5 owns a nested object with a child of its own, a callback and (as
    // an image) a Sprite.
    plant_element(64, Element{.kind = 1});
    plant_element(96, Element{.kind = 4});
    fake_logged(kCallbackFn, "callback");
    const uint32_t nested = make(1);
    const uint32_t inner = call(0x6839C, {kBundle, nested, 0, 0});
    psp_write32(inner + CE_RECORD, kElements + 192);
    psp_write32(e5 + CE_NESTED, nested);
    psp_write32(e5 + CE_CALLBACK, kCallbackFn);
    psp_write32(e5 + CE_RECORD, kElements + 128);
    const uint32_t sprite = call(files_cache::SPRITE_ALLOC, {files_cache::globals::SPRITE_POOL});
    ASSERT_NE(sprite, 0u);
    psp_write32(e5 + CE_SPRITE, sprite);
    psp_write32(e7 + CE_RECORD, kElements + 192);
    // The halfword at +0x1E000 of the pool counts the Sprites in use; removing e5 must lower it by
    // exactly one.
    const uint32_t used = u16(files_cache::globals::SPRITE_POOL + 0x1E000);
    // One removal runs the callback with the element and 0, frees the nested object together with
    // its child, gives back the Sprite and returns the next sibling.
    EXPECT_EQ(call(0x67A68, {kBundle, o, e5}), e5b);
    EXPECT_EQ(calls().log, (std::vector<std::string>{"callback(" + std::to_string(e5) + ",0)"}));
    EXPECT_EQ(u8(nested + DO_IN_USE), 0u);
    EXPECT_EQ(u8(inner + CE_IN_USE), 0u);
    EXPECT_EQ(u16(files_cache::globals::SPRITE_POOL + 0x1E000), used - 1);
    EXPECT_EQ(u32(e5 + CE_NESTED), nested); // pointers are not cleared
    // A colour rectangle has no Sprite to give back.
    EXPECT_EQ(call(0x67A68, {kBundle, o, tail}), 0u);
    EXPECT_EQ(u16(files_cache::globals::SPRITE_POOL + 0x1E000), used - 1);
    EXPECT_EQ(call(0x67A68, {kBundle, o, 0}), 0u);
    // A creation that names an old element removes it first.
    psp_write32(e2 + CE_CALLBACK, kCallbackFn);
    calls().log.clear();
    const uint32_t again = create(3, e2);
    EXPECT_EQ(calls().log, (std::vector<std::string>{"callback(" + std::to_string(e2) + ",0)"}));
    EXPECT_EQ(children(o), (std::vector<uint32_t>{again, e5b, e7}));
    call(0x67B10, {kBundle, o});
    EXPECT_TRUE(children(o).empty());
    EXPECT_EQ(u8(e7 + CE_IN_USE), 0u);
}

TEST_F(DisplayObjectList, AnExhaustedElementPoolRefusesTheCreation) {
    const uint32_t o = make(0);
    const uint32_t e = call(0x6839C, {kBundle, o, 1, 0});
    // The surviving element is set up as part 1, whose record is at halfword 32, byte 64. That
    // leaves part 0 as the one the update has to create.
    psp_write16(e + CE_PART, 1);
    psp_write32(e + CE_RECORD, kElements + 64);
    for (uint32_t i = 0; i < CE_COUNT; ++i) psp_write8(element(i) + CE_IN_USE, 1);
    const std::vector<uint8_t> header = kit::bytes(o + DO_CHILDREN, 16);
    EXPECT_EQ(call(0x6839C, {kBundle, o, 0, 0}), 0u);
    EXPECT_EQ(kit::bytes(o + DO_CHILDREN, 16), header);
    EXPECT_EQ(disp_refusals(DISP_REFUSE_ELEMENT_POOL), 1u);
    // The update skips its set-up of the refused element and goes on.
    psp_write32(o + DO_POS, 64);
    call(0x653EC, {kBundle, o, 0});
    EXPECT_EQ(children(o), std::vector<uint32_t>{e});
    EXPECT_GE(disp_refusals(DISP_REFUSE_ELEMENT_POOL), 2u);
}

// ---- rectangle modes, sound hook, kind handlers --------------------------------------------------

TEST_F(DisplayObjectList, RectangleModesReachEveryNestedObject) {
    // The nesting is top, e2, mid, e3, low. The element e1 comes first and has no nested object,
    // so the walk must pass it to reach the rest.
    const uint32_t top = make(0), other = make(1), mid = make(2), low = make(3);
    const uint32_t e1 = call(0x6839C, {kBundle, top, 0, 0}), e2 = call(0x6839C, {kBundle, top, 1, 0});
    const uint32_t e3 = call(0x6839C, {kBundle, mid, 0, 0});
    psp_write32(e2 + CE_NESTED, mid);
    psp_write32(e3 + CE_NESTED, low);
    (void)e1;
    // The mode is kept as a byte, so 0x101 is stored as 1. The object other is on the same bundle
    // but not nested under top, and keeps 0.
    call(0x68190, {kBundle, top, 0x101});
    for (uint32_t o : {top, mid, low}) EXPECT_EQ(u8(o + DO_RECT_MODE), 1u);
    EXPECT_EQ(u8(other + DO_RECT_MODE), 0u);
    // The object form: mode 3, its own rectangle, nothing else touched.
    const kit::Untouched u(other, DO_BYTES, {{0, DO_BYTES}}, 0);
    // Each coordinate is cut to a halfword: 0x10010 becomes 0x0010, and 0xFFF0 is stored as the
    // bytes F0 FF. The bundle argument may be 0 here.
    call(0x6827C, {0, other, 0x10010, 0x20, 0x30, 0xFFF0});
    EXPECT_TRUE(u.only({{92, 1}, {94, 8}})); // the mode byte +92 and the four halfwords +94 to +100
    EXPECT_EQ(u8(other + DO_RECT_MODE), 3u);
    EXPECT_EQ(kit::bytes(other + DO_RECT, 8), (std::vector<uint8_t>{0x10, 0, 0x20, 0, 0x30, 0, 0xF0, 0xFF}));
    EXPECT_EQ(u8(mid + DO_RECT_MODE), 1u);
    // The bundle form: the rectangle, then every listed object's mode.
    call(0x681F4, {kBundle, 2, 0xFFFFFFF0u, 5, 6, 7});
    EXPECT_EQ(s16(kBundle + gfx_bundles::graphics_bundle::RECT), -16);
    EXPECT_EQ(s16(kBundle + gfx_bundles::graphics_bundle::RECT + 6), 7);
    for (uint32_t o : {top, other, mid, low}) EXPECT_EQ(u8(o + DO_RECT_MODE), 2u);
    call(0x67BB4, {kBundle});
    // With no object listed, the bundle still takes the new rectangle.
    call(0x681F4, {kBundle, 1, 1, 2, 3, 4});
    EXPECT_EQ(s16(kBundle + gfx_bundles::graphics_bundle::RECT + 4), 3);

    call(0x68478, {0, 0x63A04});
    EXPECT_EQ(u32(gfx_bundles::globals::CUE_HOOK), 0x63A04u);
}

TEST_F(DisplayObjectList, KindHandlersComeFromTheModuleTable) {
    const uint32_t o = make(0), e = call(0x6839C, {kBundle, o, 0, 0});
    fake_logged(kCreateFn, "create", 0x1234);
    fake_logged(kCreateFn + 8, "refuse", 0);
    fake_logged(kDrawFn, "draw", 0);
    // Each table row is 8 bytes, the create function and then the draw function. The rows cover
    // both functions present, neither, a create that answers 0, and a create without a draw.
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 0, {kCreateFn, kDrawFn});
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 3, {0, 0});
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 5, {kCreateFn + 8, 0});
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 0x34, {kCreateFn, 0});

    // The kind is stored as a byte, so 0x1234 selects row 0x34, while the handler word is kept
    // whole.
    call(0x689BC, {o, 0x1234, 0x777});
    EXPECT_EQ(u8(o + DO_BINDING), 0x34u);
    EXPECT_EQ(u32(o + DO_HANDLER), 0x777u);
    struct Case {
        uint32_t kind;
        uint32_t v0, element_kind, object;
    };
    // No create entry and a create answering 0 leave +308/+312 alone.
    for (const Case& k : {Case{3, 0xBEEF, 9, 9}, Case{5, 0, 9, 9}, Case{0x34, 0x1234, 0x34, 0x1234},
                          Case{0, 0x1234, 0, 0x1234}}) {
        // The value 9 is neither a tested kind nor a create result, so a field that still holds it
        // was not written.
        psp_write8(e + CE_KIND, 9);
        psp_write32(e + CE_HANDLER, 9);
        psp_write8(o + DO_BINDING, k.kind);
        // Without a create function v0 comes back as it went in, so a known value is put there for
        // the kind 3 case.
        psp_cpu.gpr[PSP_V0] = 0xBEEF;
        EXPECT_EQ(call(0x689CC, {o + DO_BINDING, e}), k.v0) << k.kind;
        EXPECT_EQ(u8(e + CE_KIND), k.element_kind) << k.kind;
        EXPECT_EQ(u32(e + CE_HANDLER), k.object) << k.kind;
    }
    // The draw dispatch: the kind's function, or 1 without one.
    psp_write8(e + CE_KIND, 0);
    // The planted draw function answers 0, which sets its result apart from the 1 given when the
    // row has no draw function.
    EXPECT_EQ(call(0x68A3C, {e, kRecord}), 0u);
    psp_write8(e + CE_KIND, 0x34);
    EXPECT_EQ(call(0x68A3C, {e, kRecord}), 1u);
    EXPECT_EQ(calls().log.back(), "draw(" + std::to_string(e) + "," + std::to_string(kRecord) + ")");
}

} // namespace
