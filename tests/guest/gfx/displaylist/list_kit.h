// Helpers the display-list library's tests share: registration, firmware
// fakes by NID, the module data the list routines read, and the fixture of
// the state-writer tests: a current list context whose write pointer stands
// at a marker-filled list, and a check of the exact words a writer appends,
// the new write pointer and the registers every guest function gives back.
#pragma once

#include "graphics/ge.h"
#include "graphics/render.h"
#include "guest/gfx/displaylist/displaylist.h"
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace list_kit {

// Firmware NIDs the library calls.
constexpr uint32_t kSuspendIntr = 0x092968F4, kResumeIntr = 0x5F10D406;
constexpr uint32_t kCreateFlag = 0x55C20A00, kDeleteFlag = 0xEF9E4C70, kSetFlag = 0x1FB15A32;
constexpr uint32_t kEdramAddr = 0xE47E40E4, kSetCallback = 0xA4FC06A4, kUnsetCallback = 0x05DB22CE;
constexpr uint32_t kEnqueue = 0xAB49E76A, kEnqueueHead = 0x1C0D95A6, kUpdateStall = 0xE0D68148;
constexpr uint32_t kListSync = 0x03444EB4, kDrawSync = 0xB287BD61;

// The closing variants by name.
constexpr uint32_t kCloseStall = 0x000D4E9C, kCloseNothing = 0x000D4ED4, kCloseCalled = 0x000D4F5C,
                   kCloseFinish = 0x000D4FB0;
// The synchronisation variants.
constexpr uint32_t kSyncDraw = 0x000D5C18, kSyncNone = 0x000D5C2C, kSyncImmediate = 0x000D5C34,
                   kSyncLastSent = 0x000D5C4C;

inline int register_displaylist() {
    const GuestTable t = guest_gfx_displaylist_table();
    return psp_register_table(t.rows, t.count);
}

// A fresh guest with the library registered, whose firmware calls reach the
// runtime's own GE (drawing nothing). The GE picks its mode once per process,
// at its first list: after a case that let it run lists on its worker thread,
// every later case's lists run there too, so a case drains the GE before it
// looks at what the GE has run.
inline void setup_on_runtime_ge() {
    psp_ge_drain(); // nothing of an earlier case still running
    kit::setup();
    ASSERT_EQ(register_displaylist(), 0);
    psp_ge_init();
    psp_ge_register();
    psp_render_use(&psp_render_null);
    psp_ge_set_async(0);
}

// The interrupt calls: suspend hands out a recognisable state that the
// matching resume must get back.
constexpr uint32_t kIntrState = 0x51;
struct Interrupts {
    kit::Fake* suspend;
    kit::Fake* resume;
};
inline Interrupts fake_interrupts() {
    return {&kit::fake_nid(kSuspendIntr, kIntrState), &kit::fake_nid(kResumeIntr, 0)};
}

// The closing table as the game's data image has it for kinds 0 and 4;
// kinds 1 to 3 as a test chooses.
inline void plant_close_table(uint32_t k1 = kCloseFinish, uint32_t k2 = kCloseCalled,
                              uint32_t k3 = kCloseNothing) {
    kit::plant32(GFX_CLOSE_TABLE, {kCloseStall, k1, k2, k3, kCloseFinish});
}

inline std::vector<uint32_t> words(uint32_t address, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(psp_read32(address + 4 * i));
    return out;
}

inline uint32_t ctx_word(uint32_t kind, uint32_t offset) { return psp_read32(gfx_context_addr(kind) + offset); }

// Makes ctx the current context, writing at `list` over `span` marker bytes.
inline void open_list(uint32_t ctx, uint32_t list, uint32_t span) {
    kit::fill(list, span, 0xA5);
    psp_write32(ctx + GFX_CTX_WRITE, list);
    psp_write32(GFX_CURRENT_CONTEXT, ctx);
}

// ---- the state-writer fixture ----

using Words = std::vector<uint32_t>;

constexpr uint32_t kCtx = gfx_context_addr(4);
constexpr uint32_t kOtherCtx = gfx_context_addr(1);
constexpr uint32_t kList = 0x08A00000;
constexpr uint32_t kListSpan = 0x200;
constexpr uint32_t kMarker = 0xA5A5A5A5u;

// One call of a writer and the words it must append.
struct WriterCase {
    std::string name;
    uint32_t address;
    Words args;                 // a0-a3, t0-t3
    Words words;                // appended, in order
    std::function<void()> prep = {}; // context fields or module data, when needed
};
inline std::ostream& operator<<(std::ostream& os, const WriterCase& c) { return os << c.name; }
inline std::string case_name(const ::testing::TestParamInfo<WriterCase>& i) { return i.param.name; }

// A fresh guest with the library registered and a current context (kind 4)
// writing at kList; a second context (kind 1) writes at kList + 0x100.
inline void setup_list() {
    kit::setup();
    ASSERT_EQ(register_displaylist(), 0);
    kit::fill(GFX_CONTEXTS, GFX_CONTEXT_SIZE * GFX_LIST_KINDS, 0);
    open_list(kCtx, kList, kListSpan);
    psp_write32(kOtherCtx + GFX_CTX_WRITE, kList + 0x100);
}

inline uint32_t call_with(uint32_t address, const Words& args) {
    for (size_t i = 0; i < args.size(); ++i) psp_cpu.gpr[kit::kArgRegs[i]] = args[i];
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(address);
    return psp_cpu.gpr[PSP_V0];
}

// Calls the writer with recognisable callee-saved registers and checks the
// words at `list` (the context's write pointer before the call), the new
// write pointer, the untouched word behind and the preserved registers.
inline void expect_appends(uint32_t address, const Words& args, const Words& words, uint32_t ctx = kCtx,
                           uint32_t list = kList) {
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved before = kit::preserved();
    call_with(address, args);
    EXPECT_TRUE(kit::preserved() == before) << "callee-saved registers changed";
    EXPECT_EQ(list_kit::words(list, (uint32_t)words.size()), words);
    EXPECT_EQ(psp_read32(ctx + GFX_CTX_WRITE), list + 4 * (uint32_t)words.size());
    EXPECT_EQ(psp_read32(list + 4 * (uint32_t)words.size()), kMarker) << "word behind the appended ones";
}

class Writers : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override { setup_list(); }
    void run_case() {
        const WriterCase& c = GetParam();
        if (c.prep) c.prep();
        expect_appends(c.address, c.args, c.words);
    }
};

// With no current list a public writer writes nothing anywhere near the
// null context, is refused and returns normally.
inline void expect_refused_without_list(uint32_t address, const Words& args,
                                        const std::function<void()>& prep = {}) {
    setup_list();
    if (prep) prep();
    psp_write32(GFX_CURRENT_CONTEXT, 0);
    kit::fill(0, 256, 0x5A);
    const uint32_t before = gfx_refusals(GFX_REFUSE_NULL_LIST);
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved regs = kit::preserved();
    call_with(address, args);
    EXPECT_TRUE(kit::preserved() == regs);
    EXPECT_EQ(kit::bytes(0, 256), std::vector<uint8_t>(256, 0x5A)) << std::hex << address;
    EXPECT_EQ(list_kit::words(kList, 1), Words{kMarker});
    EXPECT_GT(gfx_refusals(GFX_REFUSE_NULL_LIST), before) << std::hex << address;
}

// A public writer and arguments for it.
struct Call {
    uint32_t address;
    Words args;
};
// expect_refused_without_list for each call of a table.
inline void expect_all_refused_without_list(std::initializer_list<Call> calls,
                                            const std::function<void()>& prep = {}) {
    for (const Call& c : calls) expect_refused_without_list(c.address, c.args, prep);
}

// The GE's float argument as a host reference.
inline uint32_t ge_float(float f) { return psp_f2u(f) >> 8; }
inline uint32_t cmd(uint32_t c, uint32_t arg) { return (c << 24) | arg; }


} // namespace list_kit
