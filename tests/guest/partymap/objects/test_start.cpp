// The event start, the named-script start and the number change.
#include "objects_kit.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/script/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

// Plants the two fixed names and the format, and records which script each start asks for. The
// name is copied out during the call, so a test compares text and not an address. Setting running
// to nonzero makes the idle check report a script in progress.
struct Start : ok::ObjectsTest {
    uint32_t running = 0;
    std::vector<std::string> started;
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        kit::plant_str(SCRIPT_LOW, "fixed-low");
        kit::plant_str(SCRIPT_30K, "fixed-30k");
        kit::plant_str(SCRIPT_FORMAT, "ev%d");
        rk::answer(script::ANY_SCRIPT_RUNNING, [this](const rk::Call& c) {
            EXPECT_EQ(c.args[0], script::globals::SCRIPT_HOLDER);
            return running;
        });
        // 0x77 is an arbitrary result that the named start is expected to hand back unchanged.
        rk::answer(script::START_SCRIPT, [this](const rk::Call& c) {
            EXPECT_EQ(c.args[0], script::globals::SCRIPT_HOLDER);
            started.push_back(kit::str(c.args[1]));
            return 0x77u;
        });
        // The real formatter runs here, so a name such as ev5 is truly built from the planted
        // format.
        ok::answer_real(guest_crt_table(), crt::SPRINTF);
    }
};

TEST_F(Start, NamedScriptByTenThousandsDigit) {
    struct Row { uint32_t n; const char* name; };
    // Digits 0 and 1 take the low name and digit 3 the 30K name. The others are formatted from the
    // number modulo 1000, not 10000: 29999 gives ev999 and 65535 gives ev535.
    const Row rows[] = {{0, "fixed-low"},      {19999, "fixed-low"}, {20000, "ev0"},   {21005, "ev5"},
                        {29999, "ev999"},      {30000, "fixed-30k"}, {39999, "fixed-30k"},
                        {40000, "ev0"},        {65535, "ev535"}};
    for (const Row& row : rows) {
        started.clear();
        EXPECT_EQ(rk::call(0x000A2B70, {0, row.n}), 0x77u) << row.n;
        EXPECT_EQ(started, std::vector<std::string>{row.name}) << row.n;
    }
}

TEST_F(Start, EventStartOnlyForEnabledScriptEventsWhileIdle) {
    struct Row { uint32_t kind; uint32_t running; bool starts; };
    // A start needs bit 15 set, kind 4 in the low 12 bits and no running script. 0xF004 shows that
    // the bits between are ignored.
    const Row rows[] = {{0x8004, 0, true}, {0x0004, 0, false}, {0x8004, 1, false},
                        {0x8001, 0, false}, {0x8005, 0, false}, {0xF004, 0, true}};
    for (const Row& row : rows) {
        ok::plant_event(row.kind, 0xBEEF);
        // 30001 has ten-thousands digit 3, so a start must ask for the fixed 30K name.
        kit::plant16(kEv + EV_NUMBER, {30001});
        // One plant covers both variables, which are adjacent words. The filler tells a written 0
        // from a word left alone.
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {0xEEEEEEEE, 0xEEEEEEEE});
        kit::plant32(ok::kStatus, {0xEEEEEEEE});
        running = row.running;
        started.clear();
        // The low half of the second argument comes back whether or not a script starts.
        EXPECT_EQ(rk::call(0x000A2C18, {kEv, 0xABCD1234, 1, 2, ok::kStatus}), 0x1234u) << std::hex << row.kind;
        EXPECT_EQ(started.size(), row.starts ? 1u : 0u) << std::hex << row.kind;
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_55), row.starts ? 0xBEEFu : 0xEEEEEEEEu);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_54), row.starts ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(psp_read32(ok::kStatus), row.starts ? 24u : 0xEEEEEEEEu);
        if (row.starts) {
            EXPECT_EQ(started[0], "fixed-30k");
        }
    }
    ok::plant_event(0x8004, 1);
    running = 0;
    // A status address of 0 does not stop the start: the parameter 1 still replaces the 0xBEEF
    // left by the last row.
    rk::call(0x000A2C18, {kEv, 5, 0, 0, 0});
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_55), 1u);
}

TEST_F(Start, NumberChangeDropsTheExtraObjectLeavingTheNumberedRange) {
    struct Row { uint32_t kind, param, from, to; bool drops; };
    // The object goes only when the number leaves the range that holds 20000 and 22000 but neither
    // 19999 nor 31000. The event must also be kind 4, enabled or not, with a parameter other than
    // 135. In the 0x8004 row the new number is 19999 once cut to its low half.
    const Row rows[] = {
        {4, 0, 21000, 22000, false}, {4, 0, 21000, 5, true},     {4, 0, 21000, 31000, true},
        {4, 135, 21000, 5, false},   {1, 0, 21000, 5, false},    {0x8004, 0, 20000, 0x10000 + 19999, true},
        {4, 0, 19999, 5, false},
    };
    for (const Row& row : rows) {
        ok::plant_event(row.kind, row.param);
        kit::plant16(kEv + EV_NUMBER, {(uint16_t)row.from});
        kit::plant32(kEv + EV_BUNDLES, {0xB0, 0xB1, 0xB2, 0xB3});
        kit::plant32(kEv + EV_EXTRA, {0x48});
        rk::g_log.clear();
        const kit::Untouched u(kEv, EV_SIZE, {{EV_NUMBER, 6}, {EV_EXTRA, 4}, {EV_BUNDLES, 16}});
        rk::call(0x000A2CB8, {kEv, row.to});
        // Both fields are permitted in every row; the checks below decide whether the extra object
        // was really cleared.
        EXPECT_TRUE(u.only({{EV_NUMBER, 2}, {EV_EXTRA, 4}})) << row.from << ">" << row.to;
        EXPECT_EQ(psp_read16(kEv + EV_NUMBER), row.to & 0xFFFF) << row.from << ">" << row.to;
        EXPECT_EQ(psp_read32(kEv + EV_EXTRA), row.drops ? 0u : 0x48u) << row.from << ">" << row.to;
        const auto unlinks = rk::calls_to(gfx_display::UNLINK_OBJECT);
        ASSERT_EQ(unlinks.size(), row.drops ? 1u : 0u);
        if (row.drops) {
            // The unlink uses the fourth bundle word, 0xB3, together with the old object, so the
            // object must be read before its field is zeroed.
            EXPECT_EQ(unlinks[0].args[0], 0xB3u);
            EXPECT_EQ(unlinks[0].args[1], 0x48u);
        }
    }
}

} // namespace
