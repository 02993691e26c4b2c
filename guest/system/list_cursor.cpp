// The two-axis list cursor of menus, grids and lists: per axis a cursor
// inside the visible window and the window's scroll offset, stepped back and
// forward with stop or wrap at the ends; two flags tell the owner what the
// last operation changed. Also the static initialiser of the shared random
// generator, which lies in the same stretch of code.
#include "guest/system/system.h"
#include "guest/register.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kCursorClass = 0xF6B78;
constexpr uint32_t kHeapDelete = 0x00000534;
constexpr uint32_t kSharedRandom = sys::globals::RANDOM;

// Offsets of one axis record (axis 0 at +0, axis 1 at +36) and of the
// object's own words.
enum : uint32_t {
    AXIS_WINDOW = 0,
    AXIS_TOTAL = 4,
    AXIS_OWNER = 8,
    AXIS_CURSOR = 12,
    AXIS_PREV_CURSOR = 16,
    AXIS_SCROLL = 20,
    AXIS_PREV_SELECTED = 24,
    AXIS_PREV_SCROLL = 28,
    AXIS_WRAP = 32,
    AXIS_SIZE = 36,
    CURSOR_CHANGED = 72,
    CURSOR_SCROLLED = 76,
    CURSOR_CLASS = 80,
};

uint32_t s_refused_axis;
const GuestHostState k_host_state([] { s_refused_axis = 0; });

int32_t field(uint32_t axis, uint32_t off) { return (int32_t)psp_read32(axis + off); }
void set_field(uint32_t axis, uint32_t off, int32_t v) { psp_write32(axis + off, (uint32_t)v); }

void snapshot(uint32_t axis) {
    const int32_t cursor = field(axis, AXIS_CURSOR), scroll = field(axis, AXIS_SCROLL);
    set_field(axis, AXIS_PREV_CURSOR, cursor);
    set_field(axis, AXIS_PREV_SELECTED, (int32_t)((uint32_t)cursor + (uint32_t)scroll));
    set_field(axis, AXIS_PREV_SCROLL, scroll);
}

bool window_is_smaller(uint32_t axis) { return field(axis, AXIS_WINDOW) < field(axis, AXIS_TOTAL); }

uint32_t scroll_limit(uint32_t axis) {
    return window_is_smaller(axis) ? psp_read32(axis + AXIS_TOTAL) - psp_read32(axis + AXIS_WINDOW) : 0;
}

void flag_changed(uint32_t object, uint32_t axis) {
    const uint32_t now = psp_read32(axis + AXIS_CURSOR) + psp_read32(axis + AXIS_SCROLL);
    psp_write32(object + CURSOR_CHANGED, now != psp_read32(axis + AXIS_PREV_SELECTED) ? 1 : 0);
}
void flag_scrolled(uint32_t object, uint32_t axis) {
    psp_write32(object + CURSOR_SCROLLED,
                psp_read32(axis + AXIS_PREV_SCROLL) != psp_read32(axis + AXIS_SCROLL) ? 1 : 0);
}

// The four step functions: one operation per direction, each applied to
// either axis. Inside a step a0 holds the object; v1 the cursor limit and t0
// the scroll limit where the entries below say so.
struct CursorStep {
    uint32_t start; // guest address of the function
    uint32_t axis;  // offset of its axis record
};
const CursorStep kBack[2] = {{0x00001900, 36}, {0x00001A7C, 0}};
const CursorStep kForward[2] = {{0x000019BC, 36}, {0x00001B38, 0}};

// Entries (offsets from the start): +0x30 the scroll test, +0x48 the wrap
// test, +0x70 the cursor limit from the total, +0x8C the wrap's stores with
// v1 = the cursor limit, +0x94 the changed flag, +0x98 the scrolled flag.
void step_back(const CursorStep& s, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t axis = r[PSP_A0] + s.axis;
    switch (entry - s.start) {
    case 0x00: break;
    case 0x30: goto scroll_test;
    case 0x48: goto wrap_test;
    case 0x70: goto limit_total;
    case 0x8C: goto wrap_store;
    case 0x94: goto changed;
    case 0x98: goto scrolled;
    }
    snapshot(axis);
    if (field(axis, AXIS_CURSOR) > 0) {
        set_field(axis, AXIS_CURSOR, field(axis, AXIS_CURSOR) - 1);
        goto changed;
    }
scroll_test:
    if (field(axis, AXIS_SCROLL) > 0) {
        set_field(axis, AXIS_SCROLL, field(axis, AXIS_SCROLL) - 1);
        goto changed;
    }
wrap_test:
    if (psp_read32(axis + AXIS_WRAP) != 1) goto changed;
    if (window_is_smaller(axis)) {
        r[PSP_V1] = psp_read32(axis + AXIS_WINDOW) - 1;
        goto wrap_store;
    }
limit_total:
    r[PSP_V1] = psp_read32(axis + AXIS_TOTAL) - 1;
wrap_store:
    psp_write32(axis + AXIS_CURSOR, r[PSP_V1]);
    psp_write32(axis + AXIS_SCROLL, scroll_limit(axis));
changed:
    flag_changed(r[PSP_A0], axis);
scrolled:
    flag_scrolled(r[PSP_A0], axis);
    psp_return();
}

// Entries: +0x3C the cursor limit from the total, +0x40 the cursor test with
// v1 = the cursor limit, +0x58 a scroll limit of 0, +0x64 the scroll test
// with t0 = the scroll limit, +0x80 the wrap test, +0x98 the changed flag,
// +0x9C the scrolled flag.
void step_forward(const CursorStep& s, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t axis = r[PSP_A0] + s.axis;
    switch (entry - s.start) {
    case 0x00: break;
    case 0x3C: goto limit_total;
    case 0x40: goto cursor_test;
    case 0x58: goto no_scroll;
    case 0x64: goto scroll_test;
    case 0x80: goto wrap_test;
    case 0x98: goto changed;
    case 0x9C: goto scrolled;
    }
    snapshot(axis);
    if (window_is_smaller(axis)) {
        r[PSP_V1] = psp_read32(axis + AXIS_WINDOW) - 1;
        goto cursor_test;
    }
limit_total:
    r[PSP_V1] = psp_read32(axis + AXIS_TOTAL) - 1;
cursor_test:
    if (field(axis, AXIS_CURSOR) < (int32_t)r[PSP_V1]) {
        set_field(axis, AXIS_CURSOR, field(axis, AXIS_CURSOR) + 1);
        goto changed;
    }
    if (window_is_smaller(axis)) {
        r[PSP_T0] = scroll_limit(axis);
        goto scroll_test;
    }
no_scroll:
    r[PSP_T0] = 0;
scroll_test:
    if (field(axis, AXIS_SCROLL) < (int32_t)r[PSP_T0]) {
        set_field(axis, AXIS_SCROLL, field(axis, AXIS_SCROLL) + 1);
        goto changed;
    }
wrap_test:
    if (psp_read32(axis + AXIS_WRAP) == 1) {
        psp_write32(axis + AXIS_CURSOR, 0);
        psp_write32(axis + AXIS_SCROLL, 0);
    }
changed:
    flag_changed(r[PSP_A0], axis);
scrolled:
    flag_scrolled(r[PSP_A0], axis);
    psp_return();
}

// Deleting destructor: a0 object, a1 flags. Frame of 16 bytes, ra at sp+0.
void psp_body_00001868(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00001898) goto epilogue;
    psp_frame_enter(16, 0, 0, 0);
    if (r[PSP_A0] == 0) goto epilogue;
    psp_write32(r[PSP_A0] + CURSOR_CLASS, kCursorClass);
    if ((r[PSP_A1] & 1) == 0) goto epilogue;
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A0] = HEAP_OBJECT;
    psp_call_addr_at(kHeapDelete, 0x00001898);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Set the cursor of one axis: a0 object, a1 axis (low 8 bits), a2 value.
// Inside: a3 the axis record, v1 the cursor limit. Entries: 0x1C60 the
// test against the limit, 0x1C68 the cursor at the limit, 0x1C9C the flags.
void psp_body_00001BF8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00001BF8: break;
    case 0x00001C60: goto below_limit;
    case 0x00001C68: goto at_limit;
    case 0x00001C9C: goto flags;
    }
    if ((r[PSP_A1] & 0xFF) > 1) {
        // Only two axis records lie inside the object.
        if (s_refused_axis++ == 0)
            psp_log("system: list cursor 0x%08X: axis %u refused\n", r[PSP_A0], r[PSP_A1] & 0xFF);
        psp_return();
        return;
    }
    r[PSP_A3] = r[PSP_A0] + AXIS_SIZE * (r[PSP_A1] & 0xFF);
    snapshot(r[PSP_A3]);
    r[PSP_V1] = psp_read32(r[PSP_A3] + (window_is_smaller(r[PSP_A3]) ? AXIS_WINDOW : AXIS_TOTAL)) - 1;
    if ((int32_t)r[PSP_A2] < 0) {
        psp_write32(r[PSP_A3] + AXIS_CURSOR, 0);
        goto flags;
    }
below_limit:
    if ((int32_t)r[PSP_A2] < (int32_t)r[PSP_V1]) {
        psp_write32(r[PSP_A3] + AXIS_CURSOR, r[PSP_A2]);
        goto flags;
    }
at_limit:
    psp_write32(r[PSP_A3] + AXIS_CURSOR, r[PSP_V1]);
flags:
    flag_changed(r[PSP_A0], r[PSP_A3]);
    flag_scrolled(r[PSP_A0], r[PSP_A3]);
    psp_return();
}

} // namespace

// Static initialiser: the shared random generator and the word after it.
void psp_func_00001840() {
    psp_write32(kSharedRandom, 0);
    psp_write32(kSharedRandom + 4, 0);
    psp_return();
}

// Constructor: a0 object; v0 = a0.
void psp_func_00001854() {
    psp_write32(psp_cpu.gpr[PSP_A0] + CURSOR_CLASS, kCursorClass);
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

void psp_func_00001868() { psp_body_00001868(0x00001868); }
void psp_at_00001898() { psp_body_00001868(0x00001898); }

// Set-up: a0 object, a1/a2 window sizes, a3/t0 totals, t1/t2 owner values,
// t3 and the caller's stack word +0 the wrap flags; then the reset.
void psp_func_000018A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t o = r[PSP_A0];
    psp_write32(o + AXIS_WINDOW, r[PSP_A1]);
    psp_write32(o + AXIS_SIZE + AXIS_WINDOW, r[PSP_A2]);
    psp_write32(o + AXIS_TOTAL, r[PSP_A3]);
    psp_write32(o + AXIS_SIZE + AXIS_TOTAL, r[PSP_T0]);
    psp_write32(o + AXIS_OWNER, r[PSP_T1]);
    psp_write32(o + AXIS_SIZE + AXIS_OWNER, r[PSP_T2]);
    psp_write32(o + AXIS_WRAP, r[PSP_T3]);
    psp_write32(o + AXIS_SIZE + AXIS_WRAP, psp_read32(r[PSP_SP] + 0));
    r[PSP_A1] = o;
    r[PSP_A2] = 0;
    psp_func_000018D0();
}

// Reset: a0 object, a1 the axis record to start with (a0), a2 its axis
// number (0); clears both axes' positions and the two flags.
void psp_func_000018D0() {
    uint32_t* r = psp_cpu.gpr;
    static const uint32_t cleared[5] = {AXIS_CURSOR, AXIS_PREV_CURSOR, AXIS_SCROLL, AXIS_PREV_SELECTED,
                                        AXIS_PREV_SCROLL};
    do {
        for (uint32_t off : cleared) psp_write32(r[PSP_A1] + off, 0);
        r[PSP_A1] += AXIS_SIZE;
        r[PSP_A2] += 1;
        psp_preempt_check();
    } while (r[PSP_A2] < 2);
    psp_write32(r[PSP_A0] + CURSOR_CHANGED, 0);
    psp_write32(r[PSP_A0] + CURSOR_SCROLLED, 0);
    psp_return();
}

void psp_func_00001900() { step_back(kBack[0], 0x00001900); }
void psp_at_00001930() { step_back(kBack[0], 0x00001930); }
void psp_at_00001948() { step_back(kBack[0], 0x00001948); }
void psp_at_00001970() { step_back(kBack[0], 0x00001970); }
void psp_at_0000198C() { step_back(kBack[0], 0x0000198C); }
void psp_at_00001994() { step_back(kBack[0], 0x00001994); }
void psp_at_00001998() { step_back(kBack[0], 0x00001998); }

void psp_func_000019BC() { step_forward(kForward[0], 0x000019BC); }
void psp_at_000019F8() { step_forward(kForward[0], 0x000019F8); }
void psp_at_000019FC() { step_forward(kForward[0], 0x000019FC); }
void psp_at_00001A14() { step_forward(kForward[0], 0x00001A14); }
void psp_at_00001A20() { step_forward(kForward[0], 0x00001A20); }
void psp_at_00001A3C() { step_forward(kForward[0], 0x00001A3C); }
void psp_at_00001A54() { step_forward(kForward[0], 0x00001A54); }
void psp_at_00001A58() { step_forward(kForward[0], 0x00001A58); }

void psp_func_00001A7C() { step_back(kBack[1], 0x00001A7C); }
void psp_at_00001AAC() { step_back(kBack[1], 0x00001AAC); }
void psp_at_00001AC4() { step_back(kBack[1], 0x00001AC4); }
void psp_at_00001AEC() { step_back(kBack[1], 0x00001AEC); }
void psp_at_00001B08() { step_back(kBack[1], 0x00001B08); }
void psp_at_00001B10() { step_back(kBack[1], 0x00001B10); }
void psp_at_00001B14() { step_back(kBack[1], 0x00001B14); }

void psp_func_00001B38() { step_forward(kForward[1], 0x00001B38); }
void psp_at_00001B74() { step_forward(kForward[1], 0x00001B74); }
void psp_at_00001B78() { step_forward(kForward[1], 0x00001B78); }
void psp_at_00001B90() { step_forward(kForward[1], 0x00001B90); }
void psp_at_00001B9C() { step_forward(kForward[1], 0x00001B9C); }
void psp_at_00001BB8() { step_forward(kForward[1], 0x00001BB8); }
void psp_at_00001BD0() { step_forward(kForward[1], 0x00001BD0); }
void psp_at_00001BD4() { step_forward(kForward[1], 0x00001BD4); }

void psp_func_00001BF8() { psp_body_00001BF8(0x00001BF8); }
void psp_at_00001C60() { psp_body_00001BF8(0x00001C60); }
void psp_at_00001C68() { psp_body_00001BF8(0x00001C68); }
void psp_at_00001C9C() { psp_body_00001BF8(0x00001C9C); }
