// The script object command's routing by key.
#include "control_kit.h"
#include "guest/partymap/objects/exports.h"

using namespace ck;
using namespace pmc;

namespace {

// Calls 0x9E8FC with a key and a value and checks which of two functions receives them. The
// fixture gives the two functions different answers, 0x61 and 0x62, so the returned word also
// tells which one ran and that its result was handed back.
struct ScriptCommand : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        rk::answer(partymap_objects::AVATAR_SELECT_MOTION, [](const rk::Call&) { return 0x61u; });
        rk::answer(partymap_objects::APPLY_SELECTION_BY_KEY, [](const rk::Call&) { return 0x62u; });
    }
};

TEST_F(ScriptCommand, RoutesByKey) {
    struct Row {
        uint32_t a1, a2;
        bool avatar;
        uint32_t key, value;
    };
    // Keys 101, 102, 256 and 257 go to the avatar; their neighbours 100, 103, 255 and 258 pin the
    // edges. Both arguments are cut to 16 bits: 0x10065 becomes 101, and the value is
    // sign-extended, so 0x8000 becomes 0xFFFF8000.
    for (const Row& row : {Row{101, 5, true, 101, 5}, Row{102, 5, true, 102, 5}, Row{256, 5, true, 256, 5},
                           Row{257, 5, true, 257, 5}, Row{100, 5, false, 100, 5}, Row{103, 5, false, 103, 5},
                           Row{255, 5, false, 255, 5}, Row{258, 5, false, 258, 5},
                           Row{0x10065, 0x30005, true, 101, 5}, Row{101, 0xFFFF, true, 101, 0xFFFFFFFFu},
                           Row{0x20007, 0x8000, false, 7, 0xFFFF8000u}}) {
        rk::g_log.clear();
        const uint32_t v0 = rk::call(0x9E8FC, {kCtrl, row.a1, row.a2});
        ASSERT_EQ(rk::g_log.size(), 1u);
        const rk::Call& c = rk::g_log[0];
        if (row.avatar) {
            EXPECT_EQ(c.addr, partymap_objects::AVATAR_SELECT_MOTION) << row.a1;
            EXPECT_EQ(c.args[0], kAvatar);
            // The avatar takes the value first and then the key twice; the map object takes the
            // key before the value.
            EXPECT_EQ(c.args[1], row.value);
            EXPECT_EQ(c.args[2], row.key);
            EXPECT_EQ(c.args[3], row.key);
            EXPECT_EQ(v0, 0x61u);
        } else {
            EXPECT_EQ(c.addr, partymap_objects::APPLY_SELECTION_BY_KEY) << row.a1;
            EXPECT_EQ(c.args[0], kMapObj);
            EXPECT_EQ(c.args[1], row.key);
            EXPECT_EQ(c.args[2], row.value);
            EXPECT_EQ(v0, 0x62u);
        }
    }
}

} // namespace
