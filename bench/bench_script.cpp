// A script of 10^6 looped expression instructions (four per pass, 250,000
// passes, one conditional jump closing each) run by the guest run loop
// through the dispatcher and the command handlers, against the reference
// interpreter of the tests on the same image.
#include "guest/register.h"
#include "guest/script/script.h"
#include "guest/script/script_ref.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

namespace {

// The thread record sits inside the runner record, SR_THREAD bytes in, so reset_runner fills both
// from one base address.
constexpr uint32_t kRunner = 0x08800000, kThread = kRunner + SR_THREAD;
constexpr uint32_t kLocals = 0x08810000, kArgs = 0x08811000, kStack = 0x08812000, kImage = 0x08900000;
constexpr uint32_t kPasses = 250000;
// Each pass runs four expressions and a jump, and the closing command runs once: 1,000,000 +
// 250,000 + 1 = 1,250,001.
constexpr uint32_t kExpressions = 4 * kPasses, kInstructions = kExpressions + kPasses + 1;

// Right-hand sides are postfix: {g3, 3, op 2, g1, op 0} multiplies first, then adds. g1 is raised
// before the jump tests it, so with g9 at 250,000 the last pass leaves g1 at 250,000, the test
// fails and control falls through to command 4.
std::vector<uint8_t> program() {
    using namespace sk;
    Asm a;
    a.entry(a.here());
    const uint32_t loop = a.here();
    a.expr(2, glob(1), {glob(1), imm(1), op(0)});                       // g1 += 1
    a.expr(2, glob(2), {glob(2), glob(1), op(7)});                      // g2 ^= g1
    a.expr(4, glob(3), {glob(3), imm(3), op(2), glob(1), op(0)});       // g3 = g3 * 3 + g1
    // The divisor of the remainder is zero on every pass, so both interpreters also take that
    // case.
    a.expr(4, loc(5), {glob(1), imm(7), op(3), glob(1), imm(0), op(4), op(6)}); // l5 = g1 / 7 | g1 % 0
    a.cmd(7, {glob(1), imm(12), glob(9), imm(loop)});                   // while g1 < g9
    a.cmd(4, {});
    return a.b;
}

// Must run before each guest run. With g1 left at 250,000, a second run would raise it to 250,001,
// fail the jump's test and stop after one pass. Local 5 needs no clearing, as the script only
// writes it.
void reset_runner(const std::vector<uint8_t>& image) {
    for (uint32_t i = 0; i < 16; ++i) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * i, 0);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, kPasses);
    psp_mem_write_block(kImage, image.data(), image.size());
    psp_write32(kRunner + SR_CODE, kImage);
    psp_write32(kRunner + SR_SIZE, (uint32_t)image.size());
    psp_write32(kThread + ST_GLOBALS, data_progress::globals::SCRIPT_VAR_0);
    psp_write32(kThread + ST_LOCALS, kLocals);
    psp_write32(kThread + ST_ARGS, kArgs);
    psp_write32(kThread + ST_STACK, kStack);
    psp_write32(kThread + ST_DEPTH, 0);
    psp_write32(kThread + ST_PC, 8);
}

// The static initialiser runs once per process, and a failure is remembered as well, so later
// calls return the same answer without another try.
bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_recomp_register();
        for (uint32_t i = 0; i < SC_COMMANDS; ++i)
            psp_write32(SC_DISPATCH_TABLE + 4 * i, SC_CASE_BASE + SC_CASE_STRIDE * i);
        // These addresses are 8 or 16 bytes apart, so unlike the evenly spaced command cases above
        // they have to be listed.
        const uint32_t ops[8] = {0x2F7EC, 0x2F7F4, 0x2F7FC, 0x2F80C, 0x2F81C, 0x2F82C, 0x2F834, 0x2F83C};
        for (uint32_t k = 0; k < 8; ++k) psp_write32(SC_OPERATOR_TABLE + 4 * k, ops[k]);
        return true;
    }();
    return ready;
}

void BM_GuestRunLoop(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("no guest memory");
        return;
    }
    const auto image = program();
    for (auto _ : state) {
        // Rewriting the image and the records is kept out of the measured time.
        state.PauseTiming();
        reset_runner(image);
        state.ResumeTiming();
        psp_cpu.gpr[PSP_A0] = kRunner;
        psp_cpu.gpr[PSP_A1] = kThread;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0x3A3C8);
        benchmark::DoNotOptimize(psp_cpu.gpr[PSP_V0]);
    }
    if (psp_read32(data_progress::globals::SCRIPT_VAR_0 + 4) != kPasses) state.SkipWithError("wrong result");
    // Inverting the rate gives time per instruction: a 25 ms iteration over 1,250,001 instructions
    // shows as about 20 ns. The expression counter spreads the same time, jumps included, over
    // 1,000,000 expressions, giving 25 ns.
    state.counters["ns_per_instruction"] = benchmark::Counter(
        (double)kInstructions * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_expression"] = benchmark::Counter(
        (double)kExpressions * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GuestRunLoop)->Unit(benchmark::kMillisecond);

void BM_ReferenceInterpreter(benchmark::State& state) {
    const auto image = program();
    // Kept outside the loop because each Ref ends with its iteration, while the check below needs
    // the last result.
    uint32_t g1 = 0;
    for (auto _ : state) {
        sk::Ref ref;
        ref.img = image;
        ref.pc = 8;
        ref.g[9] = kPasses;
        benchmark::DoNotOptimize(ref.run());
        g1 = ref.g[1];
    }
    if (g1 != kPasses) state.SkipWithError("wrong result");
    state.counters["ns_per_instruction"] = benchmark::Counter(
        (double)kInstructions * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_expression"] = benchmark::Counter(
        (double)kExpressions * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceInterpreter)->Unit(benchmark::kMillisecond);

} // namespace
