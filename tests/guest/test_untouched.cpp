// The guard over the bytes a call must leave alone: a store one byte too
// wide fails even when it writes zeros, an exact one passes.
#include "guest_kit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRecord = 0x00100000;

class UntouchedGuard : public ::testing::Test {
protected:
    void SetUp() override { kit::setup(); }
};

TEST_F(UntouchedGuard, SeesAStoreWiderThanItsField) {
    struct Row {
        const char* what;
        bool wide;
        uint32_t value;
        int32_t first; // the first byte outside the field, or 0 for none
    };
    const Row rows[] = {
        {"exact store of zero", false, 0, 0},
        {"exact store of all ones", false, 0xFFFF, 0},
        {"wide store of zero", true, 0, 0x0A},
        {"wide store of a value that fits the field", true, 0x1234, 0x0A},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kit::Untouched guard(kRecord, 0x20);
        if (row.wide) psp_write32(kRecord + 8, row.value);
        else psp_write16(kRecord + 8, row.value);
        const ::testing::AssertionResult r = guard.only({{8, 2}});
        EXPECT_EQ((bool)r, row.first == 0);
        if (row.first) {
            EXPECT_NE(std::string(r.message()).find("byte +0xA (0x0010000A)"), std::string::npos) << r.message();
        }
    }
}

TEST_F(UntouchedGuard, WatchesTheMarginAndKeepsWhatTheCallReads) {
    psp_write32(kRecord + 4, 0x11223344);
    kit::Untouched guard(kRecord, 0x10, {{4, 4}}, 8);
    EXPECT_EQ(psp_read32(kRecord + 4), 0x11223344u);
    EXPECT_NE(psp_read8(kRecord), 0u);
    EXPECT_NE(psp_read8(kRecord - 8), 0u);
    psp_write8(kRecord - 1, 0);
    const ::testing::AssertionResult r = guard.only({});
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("byte -0x1"), std::string::npos) << r.message();
    // Planted after the guard and rearmed: no longer a change.
    guard.rearm();
    EXPECT_TRUE(guard.only({}));
    psp_write8(kRecord + 0x10 + 7, 0);
    EXPECT_FALSE(guard.only({}));
}

} // namespace
