// libFuzzer target for the GE command interpreter: any words as a display
// list in guest memory (jumps, calls, returns, vertex and texture addresses
// included), run with a bounded command budget on the null back-end. The
// first word of the input is where the list starts, inside RAM or at its
// very end. Checked: no crash and no host access outside guest memory
// (ASan); the run ends by END, its stall address or the budget; the list's
// position stays a guest address with bits 30-31 clear.
#include "fuzz_support.h"

#include "graphics/ge.h"
#include "graphics/render.h"

namespace {

constexpr uint32_t kList = 0x08800000;
constexpr uint32_t kBudget = 20000;
constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::guest_memory();
    psp_render_use(&psp_render_null);
    psp_ge_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    // The list from kList, or ending at the last byte of RAM so that a list
    // without END walks off guest memory.
    const uint32_t words = (uint32_t)((size - 8) / 4);
    const uint32_t at = (data[0] & 1) ? kRamEnd - 4 * words : kList;
    if (words) psp_mem_write_block(at, data + 8, 4ull * words);
    psp_ge_reset_state();
    GeListEntry e{};
    e.id = 1;
    e.pc = at;
    const uint32_t stall = fuzz::word_at(data, size, 4);
    e.stall = (data[0] & 2) ? stall & 0x3FFFFFFC : 0;
    const GeRunResult r = psp_ge_run_list(&e, kBudget);
    if (r != GE_RUN_END && r != GE_RUN_STALL && r != GE_RUN_BUDGET) std::abort();
    if (e.pc & 0xC0000000u) std::abort();
    // The list's words go back to zero so the next input starts clean.
    if (words) {
        std::vector<uint8_t> zero(4ull * words, 0);
        psp_mem_write_block(at, zero.data(), zero.size());
    }
    return 0;
}
