// The scene factory: records the id in the scene holder and builds the scene
// that the module's case table names for ids 0 to 10, allocated from the
// heap's current arena (during a switch, the scene arena that the arena step
// has just put in place).
//
// The cases belong to the factory's own body, reached through the case
// table: each runs in the factory's 64-byte frame (s0 the holder at +40, s1
// at +44, ra at +48, one object word per case below them) and leaves through
// the shared epilogue 0x1D98C, which pops that frame.
#include "guest/shell/shell.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kCaseTable = 0xE6CF8;
constexpr uint32_t kCaseCount = 11;

constexpr uint32_t kFrameSize = 64;
constexpr uint32_t kFrameS0 = 40;
constexpr uint32_t kFrameS1 = 44;
constexpr uint32_t kFrameRa = 48;

// One case that builds a scene. A class constructor builds it, or (ctor 0)
// the case builds the Scene base inline and stores its own table.
struct FactoryCase {
    uint32_t entry;
    uint32_t size;
    uint32_t ctor;
    uint32_t vtable;     // inline cases: the class's own table
    uint32_t frame_word; // the object word in the factory's frame
    uint32_t after_alloc;
    uint32_t after_ctor;   // constructor cases
    uint32_t after_clear0; // inline cases: after clearing the state words,
    uint32_t after_clear1; //   the counters,
    uint32_t after_set;    //   and setting level 0
    uint32_t store;        // a0 = the object: into the holder's scene
};

const FactoryCase k_cases[] = {
    {0x1D6B4, 0x3C, 0x1F70C, 0, 36, 0x1D6D0, 0x1D6E4, 0, 0, 0, 0x1D6E8},
    {0x1D6F0, 0x1108, 0x263F0, 0, 32, 0x1D70C, 0x1D720, 0, 0, 0, 0x1D724},
    {0x1D72C, 0x154A4, 0x21A58, 0, 28, 0x1D74C, 0x1D760, 0, 0, 0, 0x1D764},
    {0x1D76C, SCENE_BASE_SIZE, 0, 0xF7590, 24, 0x1D788, 0, 0x1D7B0, 0x1D7C0, 0x1D7D0, 0x1D7E0},
    {0x1D7E8, 0x34, 0x1EA24, 0, 20, 0x1D804, 0x1D818, 0, 0, 0, 0x1D81C},
    {0x1D824, SCENE_BASE_SIZE, 0, 0xF75E0, 16, 0x1D840, 0, 0x1D868, 0x1D878, 0x1D888, 0x1D898},
    {0x1D8A0, 0xC120, 0x20994, 0, 12, 0x1D8BC, 0x1D8D0, 0, 0, 0, 0x1D8D4},
    {0x1D8DC, 0x1974, 0x27E20, 0, 8, 0x1D8F8, 0x1D90C, 0, 0, 0, 0x1D910},
    {0x1D918, 0x4F0, 0x1DEC0, 0, 4, 0x1D934, 0x1D948, 0, 0, 0, 0x1D94C},
    {0x1D954, 0x434, 0x20FA4, 0, 0, 0x1D970, 0x1D984, 0, 0, 0, 0x1D988},
};

// The body of one case, from its entry or one of its return points.
void run_case(const FactoryCase& c, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t word = r[PSP_SP] + c.frame_word;
    if (entry == c.entry) {
        psp_write32(word, 0);
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A1] = c.size;
        r[PSP_A2] = 0;
        if (psp_call_ret(sys::HEAP_ALLOC, c.after_alloc)) return;
        entry = c.after_alloc;
    }
    if (entry == c.after_alloc) {
        const uint32_t object = r[PSP_V0];
        if (object == 0) {
            r[PSP_A0] = psp_read32(word);
            entry = c.store;
        } else if (c.ctor != 0) {
            psp_write32(word, object);
            r[PSP_A0] = object;
            if (psp_call_ret(c.ctor, c.after_ctor)) return;
            entry = c.after_ctor;
        } else {
            psp_write32(word, object);
            psp_write32(object + SCENE_VTABLE, SCENE_BASE_CLASS);
            if (psp_fw_memset(object, 0, 20, c.after_clear0)) return;
            entry = c.after_clear0;
        }
    }
    if (c.ctor == 0) {
        if (entry == c.after_clear0) {
            if (psp_fw_memset(psp_read32(word) + 20, 0, 20, c.after_clear1)) return;
            entry = c.after_clear1;
        }
        if (entry == c.after_clear1) {
            r[PSP_A0] = psp_read32(word);
            r[PSP_A1] = 0;
            r[PSP_A2] = 0;
            if (psp_call_ret(inlined::STEP5_SET, c.after_set)) return;
            entry = c.after_set;
        }
        if (entry == c.after_set) {
            r[PSP_A0] = psp_read32(word);
            psp_write32(r[PSP_A0] + SCENE_VTABLE, c.vtable);
            entry = c.store;
        }
    } else if (entry == c.after_ctor) {
        r[PSP_A0] = psp_read32(word);
        entry = c.store;
    }
    if (entry != c.store) psp_unresumable_entry(entry);
    psp_write32(r[PSP_S0] + HOLDER_SCENE, r[PSP_A0]);
    psp_func_0001D98C();
}

} // namespace

// ---- factory: a0 holder, a1 scene id --------------------------------------------

void psp_func_0001D66C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= kFrameSize;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kFrameS0, r[PSP_S0]);
    psp_write32(sp + kFrameS1, r[PSP_S1]);
    psp_write32(sp + kFrameRa, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + HOLDER_PREVIOUS_ID, psp_read32(r[PSP_S0] + HOLDER_CURRENT_ID));
    psp_write32(r[PSP_S0] + HOLDER_CURRENT_ID, r[PSP_S1]);
    if (r[PSP_S1] >= kCaseCount) { // negative ids too
        psp_func_0001D98C();
        return;
    }
    psp_dispatch(psp_read32(kCaseTable + 4 * r[PSP_S1]));
}

// The shared epilogue of every case.
void psp_func_0001D98C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_S0] = psp_read32(sp + kFrameS0);
    r[PSP_S1] = psp_read32(sp + kFrameS1);
    r[PSP_RA] = psp_read32(sp + kFrameRa);
    r[PSP_SP] = sp + kFrameSize;
    psp_return();
}

// The case that builds nothing: the holder's scene keeps its value.
void psp_func_0001D6AC() { psp_func_0001D98C(); }

// ---- the cases that build a scene ------------------------------------------------

static void psp_body_0001D6B4(uint32_t entry) { run_case(k_cases[0], entry); }
static void psp_body_0001D6F0(uint32_t entry) { run_case(k_cases[1], entry); }
static void psp_body_0001D72C(uint32_t entry) { run_case(k_cases[2], entry); }
static void psp_body_0001D76C(uint32_t entry) { run_case(k_cases[3], entry); }
static void psp_body_0001D7E8(uint32_t entry) { run_case(k_cases[4], entry); }
static void psp_body_0001D824(uint32_t entry) { run_case(k_cases[5], entry); }
static void psp_body_0001D8A0(uint32_t entry) { run_case(k_cases[6], entry); }
static void psp_body_0001D8DC(uint32_t entry) { run_case(k_cases[7], entry); }
static void psp_body_0001D918(uint32_t entry) { run_case(k_cases[8], entry); }
static void psp_body_0001D954(uint32_t entry) { run_case(k_cases[9], entry); }

void psp_func_0001D6B4() { psp_body_0001D6B4(0x1D6B4); }
void psp_at_0001D6D0() { psp_body_0001D6B4(0x1D6D0); }
void psp_at_0001D6E4() { psp_body_0001D6B4(0x1D6E4); }
void psp_at_0001D6E8() { psp_body_0001D6B4(0x1D6E8); }

void psp_func_0001D6F0() { psp_body_0001D6F0(0x1D6F0); }
void psp_at_0001D70C() { psp_body_0001D6F0(0x1D70C); }
void psp_at_0001D720() { psp_body_0001D6F0(0x1D720); }
void psp_at_0001D724() { psp_body_0001D6F0(0x1D724); }

void psp_func_0001D72C() { psp_body_0001D72C(0x1D72C); }
void psp_at_0001D74C() { psp_body_0001D72C(0x1D74C); }
void psp_at_0001D760() { psp_body_0001D72C(0x1D760); }
void psp_at_0001D764() { psp_body_0001D72C(0x1D764); }

void psp_func_0001D76C() { psp_body_0001D76C(0x1D76C); }
void psp_at_0001D788() { psp_body_0001D76C(0x1D788); }
void psp_at_0001D7B0() { psp_body_0001D76C(0x1D7B0); }
void psp_at_0001D7C0() { psp_body_0001D76C(0x1D7C0); }
void psp_at_0001D7D0() { psp_body_0001D76C(0x1D7D0); }
void psp_at_0001D7E0() { psp_body_0001D76C(0x1D7E0); }

void psp_func_0001D7E8() { psp_body_0001D7E8(0x1D7E8); }
void psp_at_0001D804() { psp_body_0001D7E8(0x1D804); }
void psp_at_0001D818() { psp_body_0001D7E8(0x1D818); }
void psp_at_0001D81C() { psp_body_0001D7E8(0x1D81C); }

void psp_func_0001D824() { psp_body_0001D824(0x1D824); }
void psp_at_0001D840() { psp_body_0001D824(0x1D840); }
void psp_at_0001D868() { psp_body_0001D824(0x1D868); }
void psp_at_0001D878() { psp_body_0001D824(0x1D878); }
void psp_at_0001D888() { psp_body_0001D824(0x1D888); }
void psp_at_0001D898() { psp_body_0001D824(0x1D898); }

void psp_func_0001D8A0() { psp_body_0001D8A0(0x1D8A0); }
void psp_at_0001D8BC() { psp_body_0001D8A0(0x1D8BC); }
void psp_at_0001D8D0() { psp_body_0001D8A0(0x1D8D0); }
void psp_at_0001D8D4() { psp_body_0001D8A0(0x1D8D4); }

void psp_func_0001D8DC() { psp_body_0001D8DC(0x1D8DC); }
void psp_at_0001D8F8() { psp_body_0001D8DC(0x1D8F8); }
void psp_at_0001D90C() { psp_body_0001D8DC(0x1D90C); }
void psp_at_0001D910() { psp_body_0001D8DC(0x1D910); }

void psp_func_0001D918() { psp_body_0001D918(0x1D918); }
void psp_at_0001D934() { psp_body_0001D918(0x1D934); }
void psp_at_0001D948() { psp_body_0001D918(0x1D948); }
void psp_at_0001D94C() { psp_body_0001D918(0x1D94C); }

void psp_func_0001D954() { psp_body_0001D954(0x1D954); }
void psp_at_0001D970() { psp_body_0001D954(0x1D970); }
void psp_at_0001D984() { psp_body_0001D954(0x1D984); }
void psp_at_0001D988() { psp_body_0001D954(0x1D988); }
