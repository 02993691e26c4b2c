// The code reader: it reads the code text to its zero unit, never past the
// text's 17 units, reports once that codes are not interpreted, and writes
// no memory at all (the script words in particular); a first argument that
// is not the game object is refused.
#include "text_kit.h"

#include "runtime/log.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"

#include <cstdlib>
#include <string>

namespace {

// The script words, the code text and what follows it, and the stack below sp.
constexpr uint32_t kAround = 0x187600, kAroundBytes = 0x700, kStackBytes = 256;
constexpr uint8_t kMark = 0x5A;
// What write stamps can cover: the first 32 MB of the module region, all of RAM.
constexpr uint32_t kModuleBytes = 0x02000000, kRam = 0x08000000, kRamBytes = 0x04000000;

class CodeReader : public ::testing::Test {
protected:
    void SetUp() override {
        text_kit::setup();
        const char* log = std::getenv("QUORVANTIL_LOG");
        had_log_ = log != nullptr;
        if (had_log_) log_ = log;
        kit::fill(kAround, kAroundBytes, kMark);
        kit::fill(kit::kStackTop - kStackBytes, kStackBytes, kMark);
        psp_write32(data_progress::globals::SCRIPT_VAR_208, 3);
    }
    void TearDown() override {
        if (had_log_) setenv("QUORVANTIL_LOG", log_.c_str(), 1);
        else unsetenv("QUORVANTIL_LOG");
        psp_log_reset_for_tests();
    }
    void code(const std::u16string& units) {
        for (size_t i = 0; i < units.size(); ++i)
            psp_write16(data_progress::globals::CODE_TEXT + 2 * (uint32_t)i, units[i]);
    }
    // One call with the log switched on; what it logged.
    std::string read(uint32_t a0) {
        setenv("QUORVANTIL_LOG", "1", 1);
        psp_log_reset_for_tests();
        const std::vector<uint8_t> around = kit::bytes(kAround, kAroundBytes);
        const std::vector<uint8_t> stack = kit::bytes(kit::kStackTop - kStackBytes, kStackBytes);
        const uint64_t module = psp_mem_stamp(0, kModuleBytes), ram = psp_mem_stamp(kRam, kRamBytes);
        EXPECT_NE(module, UINT64_MAX);
        EXPECT_NE(ram, UINT64_MAX);
        psp_cpu.gpr[PSP_RA] = 0; // as the kit enters
        const kit::Preserved regs = kit::preserved();
        testing::internal::CaptureStderr();
        kit::call(0x1C768, {a0});
        const std::string err = testing::internal::GetCapturedStderr();
        // No store anywhere, and none of the bytes around changed.
        EXPECT_EQ(psp_mem_stamp(0, kModuleBytes), module);
        EXPECT_EQ(psp_mem_stamp(kRam, kRamBytes), ram);
        EXPECT_EQ(kit::bytes(kAround, kAroundBytes), around);
        EXPECT_EQ(kit::bytes(kit::kStackTop - kStackBytes, kStackBytes), stack);
        EXPECT_TRUE(kit::preserved() == regs);
        return err;
    }

private:
    bool had_log_ = false;
    std::string log_;
};

TEST_F(CodeReader, ReadsTheCodeToItsZeroUnitWithinSeventeenUnitsAndWritesNothing) {
    const std::u16string sixteen = u"0123456789ABCDEF";
    struct Row { std::u16string units; std::string shown; };
    const Row rows[] = {
        {std::u16string(u"RIVO") + u'\0' + u"XYZ", "\"RIVO\" (4 units)"},
        {std::u16string(1, u'\0') + u"AB", "\"\" (0 units)"},
        {sixteen + u'\0', "\"" + std::string("0123456789ABCDEF") + "\" (16 units)"},
        // No zero unit in the text: the 17 units and no more.
        {sixteen + u"GHIJ", "\"0123456789ABCDEFG\" (17 units)"},
        {std::u16string(u"A\xFF21" u"1") + u'\0', "\"A?1\" (3 units)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        SetUp();
        code(r.units);
        const std::string err = read(shell::globals::GAME_APP);
        EXPECT_EQ(err.rfind("text: code " + r.shown + " entered; entered codes are not interpreted", 0), 0u)
            << err;
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_208), 3u);
        EXPECT_EQ(txt_codes_unread(), 1u);
        EXPECT_EQ(txt_refusals(TXT_REFUSE_CODE_OWNER), 0u);
        TearDown();
    }
}

TEST_F(CodeReader, SaysOnceThatCodesAreNotInterpreted) {
    code(std::u16string(u"AB") + u'\0');
    EXPECT_NE(read(shell::globals::GAME_APP), "");
    code(std::u16string(u"CD") + u'\0');
    EXPECT_EQ(read(shell::globals::GAME_APP), "");
    EXPECT_EQ(txt_codes_unread(), 2u);
}

TEST_F(CodeReader, RefusesAnythingButTheGameObject) {
    code(std::u16string(u"AB") + u'\0');
    for (uint32_t a0 : {0u, shell::globals::GAME_APP + 4, shell::globals::GAME_APP - 1}) {
        SCOPED_TRACE(a0);
        const std::string err = read(a0);
        EXPECT_EQ(err.find("text: code \""), std::string::npos) << err;
    }
    EXPECT_EQ(txt_refusals(TXT_REFUSE_CODE_OWNER), 3u);
    EXPECT_EQ(txt_codes_unread(), 0u);
    // The game object itself still reads its code.
    EXPECT_NE(read(shell::globals::GAME_APP).find("text: code \"AB\""), std::string::npos);
    EXPECT_EQ(txt_codes_unread(), 1u);
}

} // namespace
