// The pad input object at 0x106EF8: one controller sample per frame, the
// stick folded into the d-pad bits, the edge masks and the auto-repeat that
// every menu, list and play input reads by absolute address.
#include "guest/system/system.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kPadClass = 0xF6B68;
constexpr uint32_t kPadObject = sys::globals::PAD;
constexpr uint32_t kPadDestructorRecord = 0xF33F0;
constexpr uint32_t kHeapDelete = 0x00000534;
constexpr uint32_t kRepeatBits = 18;

// Field offsets of the object.
enum : uint32_t {
    PAD_SAMPLE_BUTTONS = 4,
    PAD_STICK_X = 8,
    PAD_STICK_Y = 9,
    PAD_BUTTONS_NOW = 16,
    PAD_HELD = 20,
    PAD_PRESSED = 24,
    PAD_RELEASED = 28,
    PAD_REPEAT = 32,
    PAD_REPEAT_DELAY = 36,
    PAD_REPEAT_INTERVAL = 40,
    PAD_HOLD_COUNTERS = 44,
    PAD_FLAGS = 120,
    PAD_STICK_THRESHOLD = 124,
    PAD_STICK_NOW = 128,
    PAD_STICK_PRESSED = 132,
    PAD_STICK_RELEASED = 136,
    PAD_STICK_HELD = 140,
    PAD_STICK_REPEAT = 144,
    PAD_STICK_COUNTERS = 148,
    PAD_CLASS = 220,
};

// The four direction tests in their order: left and right on x, up and down
// on y; below the low limit or above the high one.
struct StickTest {
    uint32_t axis;  // PAD_STICK_X or PAD_STICK_Y
    bool above;     // false: below the low limit
    uint32_t bit;
};
const StickTest kStickTests[4] = {
    {PAD_STICK_X, false, 0x80},
    {PAD_STICK_X, true, 0x20},
    {PAD_STICK_Y, false, 0x10},
    {PAD_STICK_Y, true, 0x40},
};

bool stick_test_hits(uint32_t object, int test, uint32_t low, uint32_t high) {
    const StickTest& t = kStickTests[test];
    const uint32_t v = psp_read8(object + t.axis);
    return t.above ? psp_slt(high, v) != 0 : psp_slt(v, low) != 0;
}

// One step of the repeat rule for bit i: the counter counts frames held
// (0 when up); past the delay the bit fires and the counter drops to
// delay - interval. Registers: t4 the counter, t5 the bit, t3 i, t1 the
// delay, t2 the fired bits; a counter word at base + 4i; `one` builds the
// bit masks. The join after the count is `counted`, the join after the fire
// test `fired`.
enum RepeatPoint { REPEAT_HEAD, REPEAT_COUNTED, REPEAT_FIRED };
void repeat_loop(RepeatPoint from, uint32_t object, uint32_t counters, uint32_t word, uint32_t one) {
    uint32_t* r = psp_cpu.gpr;
    switch (from) {
    case REPEAT_HEAD: break;
    case REPEAT_COUNTED: goto counted;
    case REPEAT_FIRED: goto fired;
    }
    for (;;) {
        r[PSP_T5] = psp_sll(one, r[PSP_T3]);
        r[PSP_T4] = psp_read32(counters + 4 * r[PSP_T3]);
        r[PSP_T4] = (word & r[PSP_T5]) ? r[PSP_T4] + 1 : 0;
    counted:
        psp_write32(counters + 4 * r[PSP_T3], r[PSP_T4]);
        if (r[PSP_T1] < r[PSP_T4]) {
            r[PSP_T2] |= r[PSP_T5];
            psp_write32(counters + 4 * r[PSP_T3], r[PSP_T1] - psp_read32(object + PAD_REPEAT_INTERVAL));
        }
    fired:
        r[PSP_T3] += 1;
        if (!(r[PSP_T3] < kRepeatBits)) return;
        psp_preempt_check();
    }
}

// Edge masks of a new word against the held word of the last read.
void edges(uint32_t object, uint32_t word, uint32_t held, uint32_t pressed, uint32_t released,
           uint32_t repeat) {
    const uint32_t old = psp_read32(object + held);
    psp_write32(object + pressed, word & ~old);
    psp_write32(object + held, word);
    psp_write32(object + released, old & ~word);
    psp_write32(object + repeat, 0);
}

// Constructor: a0 object. Frame of 16 bytes, ra at sp+0. The word store
// answers its a0 (object + 120), from which the object is taken back.
void psp_body_00001134(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00001158) goto after_store;
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(r[PSP_A0] + PAD_CLASS, kPadClass);
    r[PSP_A0] += PAD_FLAGS;
    r[PSP_A1] = 0;
    psp_call_addr_at(inlined::STORE_WORD, 0x00001158);
    if (psp_cpu.unwind) return;
after_store:
    r[PSP_V0] -= PAD_FLAGS;
    psp_write8(r[PSP_V0] + PAD_STICK_THRESHOLD, 0x40);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Deleting destructor: a0 object, a1 flags. Frame of 16 bytes, ra at sp+0.
void psp_body_00001170(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000011A0) goto epilogue;
    psp_frame_enter(16, 0, 0, 0);
    if (r[PSP_A0] == 0) goto epilogue;
    psp_write32(r[PSP_A0] + PAD_CLASS, kPadClass);
    if ((r[PSP_A1] & 1) == 0) goto epilogue;
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A0] = HEAP_OBJECT;
    psp_call_addr_at(kHeapDelete, 0x000011A0);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// pad_init: a0 object, a1 delay, a2 interval, a3 fold switch. Frame of 32
// bytes: s0-s3 (object, delay, interval, switch) at sp+0..+12, ra at sp+16.
void psp_body_000011B8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000011B8: goto start;
    case 0x00001208: goto after_mode;
    case 0x00001218: goto after_repeat;
    case 0x00001228: goto after_flag;
    case 0x00001238: goto after_clear1;
    case 0x00001258: goto epilogue;
    }
start:
    psp_frame_enter(32, 4, 0, 16);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = r[PSP_A3];
    psp_write32(r[PSP_S0] + PAD_REPEAT, 0);
    psp_write32(r[PSP_S0] + PAD_RELEASED, 0);
    psp_write32(r[PSP_S0] + PAD_PRESSED, 0);
    psp_write32(r[PSP_S0] + PAD_HELD, 0);
    psp_write32(r[PSP_S0] + PAD_FLAGS, 0);
    psp_write8(r[PSP_S0] + PAD_STICK_THRESHOLD, 0x40);
    r[PSP_A0] = 1;
    psp_call_fn_at(psp_import_sceCtrlSetSamplingMode, 0x00001208);
    if (psp_cpu.unwind) return;
after_mode:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S1];
    r[PSP_A2] = r[PSP_S2];
    psp_call_fn_at(psp_func_000011AC, 0x00001218);
    if (psp_cpu.unwind) return;
after_repeat:
    r[PSP_A0] = r[PSP_S0] + PAD_FLAGS;
    r[PSP_A1] = 1;
    r[PSP_A2] = r[PSP_S3];
    psp_call_addr_at(inlined::SET_FLAGS32, 0x00001228);
    if (psp_cpu.unwind) return;
after_flag:
    r[PSP_A0] = r[PSP_S0] + PAD_HOLD_COUNTERS;
    r[PSP_A1] = 0;
    r[PSP_A2] = 4 * kRepeatBits;
    psp_call_fn_at(psp_import_000E4838, 0x00001238);
    if (psp_cpu.unwind) return;
after_clear1:
    psp_write32(r[PSP_S0] + PAD_STICK_REPEAT, 0);
    psp_write32(r[PSP_S0] + PAD_STICK_RELEASED, 0);
    psp_write32(r[PSP_S0] + PAD_STICK_PRESSED, 0);
    psp_write32(r[PSP_S0] + PAD_STICK_HELD, 0);
    r[PSP_A0] = r[PSP_S0] + PAD_STICK_COUNTERS;
    r[PSP_A1] = 0;
    r[PSP_A2] = 4 * kRepeatBits;
    psp_call_fn_at(psp_import_000E4838, 0x00001258);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}

// pad_update_stick: a0 object; no frame. t6/t7 the low and high limits, t0
// the direction word d, then the repeat loop's registers with t2 = G.
void psp_body_0000127C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    static const uint32_t joins[4] = {0x000012B4, 0x000012CC, 0x000012E0, 0x000012F4};
    int test = 0;
    RepeatPoint point = REPEAT_HEAD;
    switch (entry) {
    case 0x0000127C: break;
    case 0x00001324: goto loop;
    case 0x0000133C: point = REPEAT_COUNTED; goto loop;
    case 0x00001360: point = REPEAT_FIRED; goto loop;
    default:
        for (test = 0; test < 4 && joins[test] != entry; ++test) {}
        ++test; // the join follows that test
        goto tests;
    }
    {
        const uint32_t t = psp_read8(r[PSP_A0] + PAD_STICK_THRESHOLD);
        r[PSP_T6] = 128 - t;
        r[PSP_T7] = 128 + t;
    }
    psp_write32(r[PSP_A0] + PAD_STICK_NOW, 0);
    r[PSP_T0] = 0;
tests:
    for (; test < 4; ++test) {
        if (stick_test_hits(r[PSP_A0], test, r[PSP_T6], r[PSP_T7])) {
            r[PSP_T0] |= kStickTests[test].bit;
            psp_write32(r[PSP_A0] + PAD_STICK_NOW, r[PSP_T0]);
        }
    }
    edges(r[PSP_A0], r[PSP_T0], PAD_STICK_HELD, PAD_STICK_PRESSED,
          PAD_STICK_RELEASED, PAD_STICK_REPEAT);
    r[PSP_T1] = psp_read32(r[PSP_A0] + PAD_REPEAT_DELAY);
    r[PSP_T2] = 0;
    r[PSP_T3] = 0;
loop:
    repeat_loop(point, r[PSP_A0], r[PSP_A0] + PAD_STICK_COUNTERS, r[PSP_T0], 1);
    psp_write32(r[PSP_A0] + PAD_STICK_REPEAT, psp_read32(r[PSP_A0] + PAD_STICK_PRESSED) | r[PSP_T2]);
    psp_return();
}

// pad_read: a0 object. Frame of 16 bytes: s0 (object) at sp+0, s1 (the
// constant 1) at sp+4, ra at sp+8. t0 the new word, t1 the delay, t6/t7
// the stick limits, then the repeat loop's registers with t2 = F.
void psp_body_0000137C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    static const uint32_t joins[4] = {0x000013F0, 0x00001404, 0x00001414, 0x00001424};
    int test = 0;
    RepeatPoint point = REPEAT_HEAD;
    switch (entry) {
    case 0x0000137C: goto start;
    case 0x0000139C: goto after_sample;
    case 0x000013C8: goto fold;
    case 0x00001428: goto edge;
    case 0x00001454: goto loop;
    case 0x0000146C: point = REPEAT_COUNTED; goto loop;
    case 0x00001490: point = REPEAT_FIRED; goto loop;
    case 0x000014B0: goto epilogue;
    default:
        for (test = 0; test < 4 && joins[test] != entry; ++test) {}
        ++test;
        goto tests;
    }
start:
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 1;
    r[PSP_A1] = 1;
    psp_call_fn_at(psp_import_sceCtrlReadBufferPositive, 0x0000139C);
    if (psp_cpu.unwind) return;
after_sample: {
    r[PSP_T0] = psp_read32(r[PSP_S0] + PAD_SAMPLE_BUTTONS);
    psp_write32(r[PSP_S0] + PAD_BUTTONS_NOW, r[PSP_T0]);
    r[PSP_T1] = psp_read32(r[PSP_S0] + PAD_REPEAT_DELAY);
    const uint32_t flags = psp_read32(r[PSP_S0] + PAD_FLAGS);
    if (!(flags & 1)) goto edge;
    if ((flags & 2) && (r[PSP_T0] & 0xF0)) goto edge;
}
fold: {
    const uint32_t t = psp_read8(r[PSP_S0] + PAD_STICK_THRESHOLD);
    r[PSP_T6] = 128 - t;
    r[PSP_T7] = 128 + t;
}
tests:
    for (; test < 4; ++test) {
        if (stick_test_hits(r[PSP_S0], test, r[PSP_T6], r[PSP_T7])) {
            r[PSP_T0] |= kStickTests[test].bit;
            psp_write32(r[PSP_S0] + PAD_BUTTONS_NOW, r[PSP_T0]);
        }
    }
edge:
    edges(r[PSP_S0], r[PSP_T0], PAD_HELD, PAD_PRESSED, PAD_RELEASED, PAD_REPEAT);
    r[PSP_T2] = 0;
    r[PSP_T3] = 0;
loop:
    repeat_loop(point, r[PSP_S0], r[PSP_S0] + PAD_HOLD_COUNTERS, r[PSP_T0], r[PSP_S1]);
    psp_write32(r[PSP_S0] + PAD_REPEAT, psp_read32(r[PSP_S0] + PAD_PRESSED) | r[PSP_T2]);
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_0000127C, 0x000014B0);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Static initialiser: constructs the object and registers its destructor
// record. Frame of 16 bytes, ra at sp+0.
void psp_body_000014F0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000014F0: break;
    case 0x00001504: goto after_construct;
    case 0x00001510: goto epilogue;
    }
    psp_frame_enter(16, 0, 0, 0);
    r[PSP_A0] = kPadObject;
    psp_call_fn_at(psp_func_00001134, 0x00001504);
    if (psp_cpu.unwind) return;
after_construct:
    r[PSP_A0] = kPadDestructorRecord;
    psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0x00001510);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

} // namespace

void psp_func_00001134() { psp_body_00001134(0x00001134); }
void psp_at_00001158() { psp_body_00001134(0x00001158); }

void psp_func_00001170() { psp_body_00001170(0x00001170); }
void psp_at_000011A0() { psp_body_00001170(0x000011A0); }

// pad_set_repeat: a0 object, a1 delay, a2 interval.
void psp_func_000011AC() {
    psp_write32(psp_cpu.gpr[PSP_A0] + PAD_REPEAT_DELAY, psp_cpu.gpr[PSP_A1]);
    psp_write32(psp_cpu.gpr[PSP_A0] + PAD_REPEAT_INTERVAL, psp_cpu.gpr[PSP_A2]);
    psp_return();
}

void psp_func_000011B8() { psp_body_000011B8(0x000011B8); }
void psp_at_00001208() { psp_body_000011B8(0x00001208); }
void psp_at_00001218() { psp_body_000011B8(0x00001218); }
void psp_at_00001228() { psp_body_000011B8(0x00001228); }
void psp_at_00001238() { psp_body_000011B8(0x00001238); }
void psp_at_00001258() { psp_body_000011B8(0x00001258); }

void psp_func_0000127C() { psp_body_0000127C(0x0000127C); }
void psp_at_000012B4() { psp_body_0000127C(0x000012B4); }
void psp_at_000012CC() { psp_body_0000127C(0x000012CC); }
void psp_at_000012E0() { psp_body_0000127C(0x000012E0); }
void psp_at_000012F4() { psp_body_0000127C(0x000012F4); }
void psp_func_00001324() { psp_body_0000127C(0x00001324); }
void psp_at_0000133C() { psp_body_0000127C(0x0000133C); }
void psp_at_00001360() { psp_body_0000127C(0x00001360); }

void psp_func_0000137C() { psp_body_0000137C(0x0000137C); }
void psp_at_0000139C() { psp_body_0000137C(0x0000139C); }
void psp_at_000013C8() { psp_body_0000137C(0x000013C8); }
void psp_at_000013F0() { psp_body_0000137C(0x000013F0); }
void psp_at_00001404() { psp_body_0000137C(0x00001404); }
void psp_at_00001414() { psp_body_0000137C(0x00001414); }
void psp_at_00001424() { psp_body_0000137C(0x00001424); }
void psp_at_00001428() { psp_body_0000137C(0x00001428); }
void psp_func_00001454() { psp_body_0000137C(0x00001454); }
void psp_at_0000146C() { psp_body_0000137C(0x0000146C); }
void psp_at_00001490() { psp_body_0000137C(0x00001490); }
void psp_at_000014B0() { psp_body_0000137C(0x000014B0); }

// pad_clear: a0 object; the ten mask words become 0.
void psp_func_000014C4() {
    static const uint32_t masks[10] = {PAD_BUTTONS_NOW, PAD_HELD, PAD_PRESSED, PAD_RELEASED,
                                       PAD_REPEAT, PAD_STICK_NOW, PAD_STICK_PRESSED,
                                       PAD_STICK_RELEASED, PAD_STICK_HELD, PAD_STICK_REPEAT};
    for (uint32_t off : masks) psp_write32(psp_cpu.gpr[PSP_A0] + off, 0);
    psp_return();
}

void psp_func_000014F0() { psp_body_000014F0(0x000014F0); }
void psp_at_00001504() { psp_body_000014F0(0x00001504); }
void psp_at_00001510() { psp_body_000014F0(0x00001510); }
