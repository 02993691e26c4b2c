// The picture selection and placement on the page's picture source.
#include "screens_kit.h"
#include "guest/ui/layers/exports.h"

namespace {

using scr::calls_to;
using scr::kPage;
using scr::w;

// Only the source block is written by world(). The picture addresses are never filled here and
// just have to come back unchanged in the logged calls.
constexpr uint32_t kSource = 0x08870000, kPictures = 0x08871000;

// Pictures lie 0x40 apart, so element(2) is 0x08871080 and element(9) is 0x08871240.
uint32_t element(uint32_t i) { return kPictures + 0x40 * i; }

// Phase 3 is the one phase in which these tests expect selection or placement to act, hence the
// default. SHOWN starts at 0xFFFF, outside 0..9, so a first selection finds no old picture to
// reset. The fill has to come before the field writes, and it also leaves PLACED at 0.
void world(uint32_t phase = 3) {
    scr::setup();
    kit::fill(kSource, 100, 0);
    psp_write32(kSource + ui_list_sources::list_source5::PHASE, phase);
    psp_write16(kSource + ui_list_sources::list_source5::SHOWN, 0xFFFF);
    for (uint32_t i = 0; i < 10; ++i)
        psp_write32(kSource + ui_list_sources::list_source5::ELEMENTS + 4 * i, element(i));
    psp_write32(kPage + ui_windows::menu_page::SOURCE5, kSource);
}

struct Step {
    uint32_t addr, a1, a2, a3;
};
// Turns the whole log into comparable steps and drops the first argument after checking that it is
// the layer manager. The check does not stop the test, so the list still comes out complete.
std::vector<Step> steps() {
    std::vector<Step> out;
    for (const auto& c : scr::g_log) {
        EXPECT_EQ(c.args[0], scr::kLm);
        out.push_back({c.addr, c.args[1], c.args[2], c.args[3]});
    }
    return out;
}
// The vector comparisons find this operator, and gtest finds PrintTo below, by argument-dependent
// lookup, so both must stay in the namespace of Step.
bool operator==(const Step& a, const Step& b) {
    return a.addr == b.addr && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3;
}
void PrintTo(const Step& s, std::ostream* os) { *os << std::hex << s.addr << "(" << s.a1 << "," << s.a2 << ")"; }

// The calls expected for a newly chosen picture. Only the focus names the element; the offset and
// the restart carry none and act on what was focused, so the focus must come first.
std::vector<Step> park(uint32_t e) {
    return {{ui_layers::FOCUS, e, 0, 0}, {ui_layers::SET_CURRENT_OFFSET, 1000, 1000, 0},
            {ui_layers::RESTART_CURRENT, 1, 0, 0}};
}

TEST(PictureSelection, ParksTheNewPictureAndResetsTheOldOne) {
    world();
    // Only the low 16 bits of the index count: 0x10002 selects picture 2.
    scr::call(0x436D8, {kPage, 0x10002});
    EXPECT_EQ(steps(), park(element(2)));
    EXPECT_EQ(scr::h(kSource + ui_list_sources::list_source5::SHOWN), 2u);
    EXPECT_EQ(w(kSource + ui_list_sources::list_source5::SHOWN_ELEMENT), element(2));
    EXPECT_EQ(w(kSource + ui_list_sources::list_source5::PLACED), 1u);
    scr::g_log.clear();
    // Picture 2 is already in SHOWN, so choosing it again makes no call at all.
    scr::call(0x436D8, {kPage, 2});
    EXPECT_TRUE(scr::g_log.empty());
    scr::call(0x436D8, {kPage, 9});
    // Going from 2 to 9 takes five calls: focus and reset of the old element, then the three that
    // park the new one.
    auto want = std::vector<Step>{{ui_layers::FOCUS, element(2), 0, 0}, {ui_layers::HIDE_AND_REWIND_CURRENT, 0, 0, 0}};
    for (const Step& s : park(element(9))) want.push_back(s);
    // the reset takes only the layer manager
    auto got = steps();
    ASSERT_EQ(got.size(), want.size());
    // The registers behind a1 to a3 hold leftovers at the reset call, so they are zeroed to match
    // the wanted step. The size check above keeps got[1] in range.
    got[1].a1 = got[1].a2 = got[1].a3 = 0;
    EXPECT_EQ(got, want);
    EXPECT_EQ(scr::h(kSource + ui_list_sources::list_source5::SHOWN), 9u);
    EXPECT_EQ(w(kSource + ui_list_sources::list_source5::SHOWN_ELEMENT), element(9));
}

TEST(PictureSelection, PicturesSharingAnElementResetAndReparkIt) {
    world();
    // Slot 1 now holds the element of slot 0, so pictures 0 and 1 share it.
    psp_write32(kSource + ui_list_sources::list_source5::ELEMENTS + 4, element(0));
    scr::call(0x436D8, {kPage, 0});
    scr::g_log.clear();
    scr::call(0x436D8, {kPage, 1});
    // The early exit compares picture indices, not elements: going from 0 to 1 still makes all
    // five calls, although the same element is reset and then parked again.
    ASSERT_EQ(scr::callees().size(), 5u);
    EXPECT_EQ(scr::g_log[0].args[1], element(0));
    EXPECT_EQ(scr::g_log[1].addr, ui_layers::HIDE_AND_REWIND_CURRENT);
    EXPECT_EQ(scr::g_log[2].args[1], element(0));
    EXPECT_EQ(scr::h(kSource + ui_list_sources::list_source5::SHOWN), 1u);
}

// Before the pictures exist, without a source, or with an index outside 0..9,
// nothing is selected.
TEST(PictureSelection, SelectsNothingUntilReadyOrOutsideTheTen) {
    struct Case {
        uint32_t phase, idx;
        bool source;
        uint32_t guards;
    };
    // A phase below 3 is a normal wait and counts no guard, while a bad index or a missing source
    // counts one. 10 is the first index past the end.
    for (const Case c : {Case{0, 2, true, 0}, Case{1, 2, true, 0}, Case{2, 2, true, 0}, Case{3, 10, true, 1},
                         Case{3, 0xFFFE, true, 1}, Case{3, 2, false, 1}}) {
        SCOPED_TRACE(c.phase * 100000 + c.idx);
        world(c.phase);
        // Picture 5 is set as already shown, so a reset made before the checks would appear in the
        // log and a stray write would change the bytes.
        psp_write32(kSource + ui_list_sources::list_source5::SHOWN_ELEMENT, element(5));
        psp_write16(kSource + ui_list_sources::list_source5::SHOWN, 5);
        if (!c.source) psp_write32(kPage + ui_windows::menu_page::SOURCE5, 0);
        const auto before = kit::bytes(kSource, 100);
        scr::call(0x436D8, {kPage, c.idx});
        EXPECT_TRUE(scr::g_log.empty());
        EXPECT_EQ(kit::bytes(kSource, 100), before);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_PICTURE), c.guards);
    }
}

TEST(PicturePlacement, MovesTheShownPictureToTheTargetPart) {
    world();
    // The selection fills SHOWN and SHOWN_ELEMENT and sets PLACED to 1, which the placement needs.
    // Its own calls are cleared from the log at the start of each pass.
    scr::call(0x436D8, {kPage, 4});
    scr::g_part_position = {-5, 300};
    // The second pass shows that placing does not use up the selection: the same four calls are
    // made again.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        scr::g_log.clear();
        scr::call(0x437C4, {kPage});
        ASSERT_EQ(scr::callees(), (std::vector<uint32_t>{ui_layers::CREATE_IN_LAYER, ui_layers::PART_POSITION,
                                                         ui_layers::FOCUS, ui_layers::SET_CURRENT_OFFSET}));
        const auto target = scr::g_log[0];
        EXPECT_EQ(target.args[0], scr::kLm);
        EXPECT_EQ(target.args[1], 0u);
        EXPECT_EQ(target.args[2], SCR_TARGET_PART_NAME);
        EXPECT_EQ(target.args[3], 0u);
        EXPECT_EQ(target.args[4], 1u);
        const auto part = scr::g_log[1];
        EXPECT_EQ(part.args[1], part.sp); // a buffer on the caller's stack
        EXPECT_EQ(part.args[2], 0x800u);
        EXPECT_EQ(part.args[3], 0u);
        EXPECT_EQ(scr::g_log[2].args[1], element(4));
        // The x of -5 is handed on with its sign, as 0xFFFFFFFB in a 32-bit register.
        EXPECT_EQ(scr::g_log[3].args[1], 0xFFFFFFFBu);
        EXPECT_EQ(scr::g_log[3].args[2], 300u);
    }
}

TEST(PicturePlacement, NothingWithoutASelectedReadyPicture) {
    struct Case {
        uint32_t phase, placed;
        bool source;
    };
    for (const Case c : {Case{3, 0, true}, Case{0, 1, true}, Case{1, 1, true}, Case{2, 1, true},
                         Case{3, 1, false}}) {
        SCOPED_TRACE(c.phase * 10 + c.placed);
        world(c.phase);
        // The index is valid, so only the phase, the PLACED word or the missing source can stop
        // the placement.
        psp_write16(kSource + ui_list_sources::list_source5::SHOWN, 1);
        psp_write32(kSource + ui_list_sources::list_source5::PLACED, c.placed);
        if (!c.source) psp_write32(kPage + ui_windows::menu_page::SOURCE5, 0);
        scr::call(0x437C4, {kPage});
        EXPECT_TRUE(scr::g_log.empty());
    }
}

// A shown index outside the ten (never left by the selection) places
// nothing; the last picture is placed.
TEST(PicturePlacement, ShownIndexOutsideTheTenPlacesNothing) {
    // 9 is the last valid index and gives the four calls of a full placement. 10 and 0xFFFF give
    // none and count one guard each, even with PLACED set.
    for (auto [shown, calls] : {std::pair{10u, 0u}, {0xFFFFu, 0u}, {9u, 4u}}) {
        SCOPED_TRACE(shown);
        world();
        psp_write16(kSource + ui_list_sources::list_source5::SHOWN, shown);
        psp_write32(kSource + ui_list_sources::list_source5::PLACED, 1);
        scr::call(0x437C4, {kPage});
        EXPECT_EQ(scr::g_log.size(), calls);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_PICTURE), calls == 0 ? 1u : 0u);
    }
}

} // namespace
