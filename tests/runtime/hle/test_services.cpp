// The firmware's start-up: every module enters the call table, whose order
// is the order in which calls are looked up.
#include "fresh_state.h"
#include "guest_kit.h"

#include "runtime/hle.h"
#include "runtime/hle/services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// An entry whose handler is replaced keeps its place, and the call counts
// list equal counts in table order: one call of each module's function, each
// replaced by a no-op named after its module, shows the modules' order.
TEST(FirmwareStartUp, ModulesEnterTheCallTableInSearchOrder) {
    hle_test::FreshState fresh;
    kit::setup();
    psp_hle_init();
    const struct {
        uint32_t nid;
        const char* module;
    } order[] = {
        {0xF77D77CB, "system memory"}, {0x446D8DE6, "thread manager"}, {0x46F186C3, "display"},
        {0x1F6752AD, "GE"},            {0x42778A9F, "SAS"},            {0x109F50BC, "IO"},
        {0x092968F4, "miscellaneous"}, {0x04B7766E, "power"},
    };
    // Replaced last to first, so that a replacement that moved its entry
    // would turn the list round.
    for (int i = (int)std::size(order) - 1; i >= 0; --i)
        psp_hle_register(order[i].nid, "test", order[i].module, [] {});
    for (const auto& m : order) psp_hle_call(m.nid);

    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    psp_hle_dump_counts(f, 64);
    std::fclose(f);
    const std::string dump(text, size);
    std::free(text);
    size_t at = 0;
    for (const auto& m : order) {
        const size_t found = dump.find(std::string("  ") + m.module + "\n");
        ASSERT_NE(found, std::string::npos) << m.module << " not registered:\n" << dump;
        EXPECT_GT(found, at) << m.module << " out of order:\n" << dump;
        at = found;
    }
}

} // namespace
