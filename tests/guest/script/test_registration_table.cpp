// The interpreter's registration table resolves, the case bodies and their
// resume entries included.
#include "script_kit.h"

namespace {

TEST(ScriptTable, EveryEntryResolves) {
    kit::setup();
    const GuestTable t = guest_script_table();
    kit::expect_table_resolves(t.rows, t.count);
    for (uint32_t i = 0; i < SC_COMMANDS; ++i) EXPECT_NE(psp_lookup(SC_CASE_BASE + SC_CASE_STRIDE * i), nullptr) << i;
    for (uint32_t i = 0; i + 1 < SC_COMMANDS; ++i) EXPECT_NE(psp_lookup(SC_CASE_BASE + SC_CASE_STRIDE * i + 16), nullptr) << i;
    // The handlers of opcodes 22 to 178 (case bodies 17 to 173), which the
    // case bodies call by address.
    const uint32_t handlers[] = {
#define SC_CASE(i, body, resume, handler) 0x##handler,
#define SC_LAST_CASE(i, body, resume, handler) 0x##handler,
#include "guest/script/cases.def"
#undef SC_CASE
#undef SC_LAST_CASE
    };
    for (uint32_t i = 17; i <= 173; ++i) EXPECT_NE(psp_lookup(handlers[i]), nullptr) << i;
    // Opcodes 179 to 238 (case bodies 174 to 233), and the pieces of 236 and
    // the routines of 238 that jumps reach.
    for (uint32_t i = 174; i < SC_COMMANDS; ++i) EXPECT_NE(psp_lookup(handlers[i]), nullptr) << i;
    for (uint32_t a : {0x384E0u, 0x38518u, 0x38614u, 0x3863Cu, 0x3869Cu, 0x386FCu, 0x38764u, 0x3876Cu, 0x387BCu,
                       0x38800u, 0x38834u, 0x38864u, 0x3889Cu, 0x388D0u, 0x388E0u, 0x388E8u, 0x3892Cu, 0x3896Cu,
                       0x389A0u, 0x389D4u})
        EXPECT_NE(psp_lookup(a), nullptr) << std::hex << a;
    for (uint32_t a : {0x3A3BCu, 0x2F5C0u, 0x47B80u, 0x47C24u, 0x3A3E4u, 0x3A5A4u, 0x3A6F8u, 0x47BB4u})
        EXPECT_NE(psp_lookup(a), nullptr) << std::hex << a;
    // Opcode 121's name loop, opcode 154's eight arms and its common exit.
    for (uint32_t a : {0x34428u, 0x35388u}) EXPECT_NE(psp_lookup(a), nullptr) << std::hex << a;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_NE(psp_lookup(0x35298 + 32 * k), nullptr) << k;
}

} // namespace
