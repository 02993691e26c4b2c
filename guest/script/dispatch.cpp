// The opcode dispatcher, its closing part and the 234 case bodies, and the
// handler of command 0. Opcode - 5 picks a word of the module's dispatch
// table, which names the case body to jump to; every case body is the same
// code around the one handler it calls by address.
#include "guest/script/script.h"

namespace {

// The dispatcher's closing part, which every case body shares: ra back from
// the 16-byte frame, the frame released, the handler's v0 returned.
void close_frame() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}

// One case body: a0 = the thread and a1 = the runner as the dispatcher
// exchanged them; the handler gets a0 = runner, a1 = a2 = thread.
void case_body(uint32_t handler, uint32_t resume) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A2] = r[PSP_A0];
    r[PSP_A0] = r[PSP_A1];
    r[PSP_A1] = r[PSP_A2];
    if (psp_call_ret(handler, resume)) return;
    close_frame();
}

} // namespace

void psp_func_000389EC() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], r[PSP_RA]);
    const uint32_t insn = psp_read32(r[PSP_A1] + ST_INSN);
    const uint32_t index = psp_read16(insn) - 5u;
    r[PSP_V0] = 0;
    if (index < SC_COMMANDS) {
        const uint32_t thread = r[PSP_A1];
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = thread;
        psp_dispatch(psp_read32(SC_DISPATCH_TABLE + 4 * index));
        return;
    }
    close_frame();
}

void psp_at_0003A3BC() { close_frame(); }

void psp_func_0002F744() { sc_ret(SS_NEXT); }

#define SC_CASE(i, body, resume, handler) \
    void psp_func_##body() { case_body(0x##handler, 0x##resume); } \
    void psp_at_##resume() { close_frame(); }
#define SC_LAST_CASE(i, body, resume, handler) \
    void psp_func_##body() { case_body(0x##handler, 0x##resume); }
#include "guest/script/cases.def"
#undef SC_CASE
#undef SC_LAST_CASE
