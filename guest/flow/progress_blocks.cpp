// Handler blocks of the flow states that choose by progress words: the
// course states after the first stage, the mode-predicate state and the
// linked-play state with its flag-word pattern.
#include "guest/flow/handler.h"
#include "guest/data/commands/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kGlobalsHigh = 0x00180000, kGlobalsLow = 30336; // 0x187680
constexpr uint32_t kCourseNext = 0x91AEB1CE, kModeNext = 0x785BA131, kLinkedBack = 0x8C1BCB4A;
constexpr uint32_t kLinkedFollow = 0xAE62B0B4;

void begin(uint32_t body, uint32_t entry) {
    if (entry != body) psp_unresumable_entry(entry);
}
void finish(bool unwound) {
    if (!unwound) fl_block_end();
}
// The progress words through the base the block keeps in s2.
uint32_t w(uint32_t offset) { return psp_read32(psp_cpu.gpr[PSP_S2] + offset); }
uint32_t g(uint32_t k) { return psp_read32(fl_global(k)); }

bool enter_or_back(FlBlock& k, bool first) {
    return first ? k.call(psp_func_00097474) : k.drop_run();
}

} // namespace

// 0x1E584D39: s2 holds the high half of the globals' base; a1 holds the
// course-end state it pushes.
void psp_body_0009A478(uint32_t entry) {
    begin(0x9A478, entry);
    FlBlock k(0x9A478);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t course_end = r[PSP_A1];
    r[PSP_S2] += kGlobalsLow;
    const int32_t code = FlBlock::code();
    if (code == 0) {
        bool unwound;
        if (w(196) == 1) unwound = k.song(2) || k.focus(1, 1, 1, 0);
        else if (w(200) != 3) unwound = k.song(30) || k.focus(2, 1, 1, 0);
        else unwound = k.song(2) || k.focus(w(212) == 1 ? 3 : 1, 1, 1, 0);
        return finish(unwound || k.keep(1073));
    }
    if (code == 3) return finish(enter_or_back(k, w(196) == 1));
    const bool back = w(196) != 1 && w(200) == 3;
    finish((back ? k.drop() : k.push(course_end)) || k.run());
}

void psp_body_0009ADEC(uint32_t entry) { // 0xE3D4AAE5
    begin(0x9ADEC, entry);
    FlBlock k(0x9ADEC);
    const int32_t code = FlBlock::code();
    const bool third = g(50) == 3;
    if (code == 0) {
        return finish(third ? (k.song(2) || k.focus(3, 1, 0, 0)) : (k.song(30) || k.focus(2, 1, 0, 0)));
    }
    if (code == 3) return finish(third ? k.drop_run() : k.call(psp_func_0009757C));
    if (psp_call_site(data_commands::MODE_IS_0_3_1, k.fn, ++k.site)) return;
    finish((psp_v0() != 0 ? k.drop() : k.push(kModeNext)) || k.run());
}

void psp_body_0009AEEC(uint32_t entry) { // 0x91AEB1CE
    begin(0x9AEEC, entry);
    FlBlock k(0x9AEEC);
    psp_cpu.gpr[PSP_S2] += kGlobalsLow;
    const int32_t code = FlBlock::code();
    const bool first = w(196) == 1;
    if (code == 0) return finish(k.song(2) || k.focus(first ? 1 : 3, 1, 0, 0) || k.keep(1071));
    if (code == 3) return finish(enter_or_back(k, first));
    finish((first ? k.push(FS_STAGE) : k.drop()) || k.run());
}

// 0xF1AF14AF: the flag word copied to sp+8; while a1 = 0x180000 and, from
// the pattern test on, v0 = 0x187680 are kept across the two helpers.
void psp_body_0009AFDC(uint32_t entry) {
    begin(0x9AFDC, entry);
    FlBlock k(0x9AFDC);
    uint32_t* r = psp_cpu.gpr;
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(k.song(30) || k.focus(2, 1, 0, 0));
    if (code == 3) return finish(k.push_run(kLinkedBack));
    const uint32_t copy = r[PSP_SP] + FL_SCRATCH;
    r[PSP_A1] = kGlobalsHigh;
    r[PSP_A3] = psp_read32(r[PSP_A1] + 0x7BA4);
    r[PSP_A2] = psp_read32(r[PSP_A1] + 0x7BA0);
    r[PSP_A0] = copy;
    if (psp_call_site(inlined::STORE64, k.fn, ++k.site)) return;
    const uint32_t m_lo = psp_read32(FL_MASK_LINKED), m_hi = psp_read32(FL_MASK_LINKED + 4);
    const uint32_t p_lo = psp_read32(FL_EXPECTED_RESTART), p_hi = psp_read32(FL_EXPECTED_RESTART + 4);
    r[PSP_V0] = data_progress::globals::SCRIPT_VAR_0;
    if ((r[PSP_A2] & m_lo) == p_lo && (r[PSP_A3] & m_hi) == p_hi) {
        if (psp_call_site(inlined::SET_FLAGS64, k.fn, ++k.site, {copy, r[PSP_A1], m_lo, m_hi, 1})) return;
        psp_write32(r[PSP_A1] + 0x7BA4, psp_read32(copy + 4));
        psp_write32(r[PSP_A1] + 0x7BA0, psp_read32(copy));
    }
    const uint32_t fc = FlBlock::fc();
    psp_write32(fc + FL_FOLLOW, psp_read32(r[PSP_V0] + 204) == 1 ? kLinkedFollow : FS_SECTION45);
    finish(k.push_run(FS_INTERLUDE));
}
