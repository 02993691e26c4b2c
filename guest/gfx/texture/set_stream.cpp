// The texture set's command stream: place an element (a texture of the
// set's table at a position, with an optional scale and rotation of that
// texture), remove one, wait some frames, or end, which stops the stream
// or starts it again on the next run. One run executes the commands up to
// the next wait or end in one loop, so the host stack stays flat however
// long the run; a run whose 16-bit cursor wraps ends there.
//
// The run keeps the set in s0 and the element it removes in s1 across a
// 16-byte frame (s0 at +0, s1 at +4, ra at +8) that its epilogue 0xBC7C
// pops, and the cursor in the set: every return point resumes from them.
// Placement keeps its values in host locals; its return points cannot be
// resumed.
#include "guest/gfx/texture/texture.h"

namespace {

constexpr uint32_t kFrame = 16, kRa = 8;

enum : uint32_t { CMD_PLACE = 0x00, CMD_REMOVE = 0x01, CMD_WAIT = 0x02, CMD_END = 0x03, CMD_SKIP = 0xFF };

// Placement record.
enum : uint32_t {
    PR_INDEX = 0, PR_X = 2, PR_Y = 4, PR_Z = 6, PR_SCALE_ON = 8, PR_ROTATE_ON = 9,
    PR_SCALE_X = 12, PR_SCALE_Y = 16, PR_ANGLE_Y = 20, PR_ANGLE_X = 24, PR_SIZE = 52,
};

} // namespace

void psp_func_0000BC7C();

// ---- stop: clears the running flag ------------------------------------------------------------

void psp_func_0000BB64() {
    psp_write32(psp_cpu.gpr[PSP_A0] + TS_RUNNING, 0);
    psp_return();
}

// ---- place: a0 set, a1 element key, a2 placement record ---------------------------------------

static void psp_body_0000B9A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xB9A0) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t set = r[PSP_A0], key = r[PSP_A1] & 0xFFFF, rec = r[PSP_A2];
    const uint32_t index = psp_read16(rec + PR_INDEX);
    uint32_t e, el;
    if (!tex_list_call(TEX_LIST_ENTRIES.find, set + TS_TABLE, index, 0xB9BC, &e)) return;
    if (!tex_list_call(TEX_LIST_ELEMENTS.find, set + TS_ELEMENTS, key, 0xB9D0, &el)) return;
    if (el != 0 && psp_read16(el + EL_INDEX) != index) {
        if (!tex_list_call(TEX_LIST_ELEMENTS.remove, set + TS_ELEMENTS, el, 0xBA00)) return;
        uint32_t retired;
        if (!tex_list_call(TEX_LIST_ELEMENTS.find, set + TS_RETIRED, key, 0xBA14, &retired)) return;
        if (retired == 0) {
            if (!tex_list_call(TEX_LIST_ELEMENTS.append, set + TS_RETIRED, el, 0xBA28)) return;
        } else if (!tex_heap_free(el, 0xBA3C)) {
            return;
        }
        el = 0;
    }
    if (el == 0) {
        if (!tex_heap_alloc(EL_SIZE, 0xBA6C, &el)) return;
        if (el == 0) {
            tex_refuse(TEX_REFUSE_ELEMENT, set, key);
        } else {
            for (uint32_t w = 0; w < 5; ++w) psp_write32(el + 4 * w, 0);
            psp_write16(el + EL_KEY, key);
            psp_write16(el + EL_INDEX, index);
            if (!tex_list_call(TEX_LIST_ELEMENTS.append, set + TS_ELEMENTS, el, 0xBB58)) return;
        }
    }
    if (el != 0) {
        for (uint32_t i = 0; i < 3; ++i)
            psp_write_f32(el + EL_POS + 4 * i, (float)(int32_t)(int16_t)psp_read16(rec + PR_X + 2 * i));
    }
    const bool scale = psp_read8(rec + PR_SCALE_ON) != 0, rotate = psp_read8(rec + PR_ROTATE_ON) != 0;
    const uint32_t object = e != 0 ? psp_read32(e + TE_OBJECT) : 0;
    if ((scale || rotate) && object == 0) {
        tex_refuse(TEX_REFUSE_ENTRY, set, index);
    } else {
        if (scale) {
            psp_write_f32(object + TO_SCALE, psp_read_f32(rec + PR_SCALE_X));
            psp_write_f32(object + TO_SCALE + 4, psp_read_f32(rec + PR_SCALE_Y));
            psp_write_f32(object + TO_SCALE + 8, 1.0f);
        }
        if (rotate) {
            psp_write_f32(object + TO_ROTATE, psp_read_f32(rec + PR_ANGLE_X));
            psp_write_f32(object + TO_ROTATE + 4, psp_read_f32(rec + PR_ANGLE_Y));
            psp_write_f32(object + TO_ROTATE + 8, 0.0f);
        }
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000B9A0() { psp_body_0000B9A0(0xB9A0); }
void psp_at_0000B9BC() { psp_body_0000B9A0(0xB9BC); }
void psp_at_0000B9D0() { psp_body_0000B9A0(0xB9D0); }
void psp_at_0000BA00() { psp_body_0000B9A0(0xBA00); }
void psp_at_0000BA14() { psp_body_0000B9A0(0xBA14); }
void psp_at_0000BA28() { psp_body_0000B9A0(0xBA28); }
void psp_at_0000BA3C() { psp_body_0000B9A0(0xBA3C); }
void psp_at_0000BA6C() { psp_body_0000B9A0(0xBA6C); }
void psp_at_0000BB58() { psp_body_0000B9A0(0xBB58); }

// ---- run: a0 set ---------------------------------------------------------------------------------

namespace {

// The cursor moved on by n; false when it wrapped, which ends the run.
bool advance(uint32_t set, uint32_t n) {
    const uint32_t old = psp_read16(set + TS_CURSOR);
    const uint32_t next = (old + n) & 0xFFFF;
    psp_write16(set + TS_CURSOR, next);
    if (next >= old) return true;
    tex_refuse(TEX_REFUSE_WRAP, set, old);
    return false;
}

} // namespace

static void psp_body_0000BB6C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xBB6C:
        psp_frame_enter(kFrame, 2, 0, kRa);
        r[PSP_S0] = r[PSP_A0];
        break;
    case 0xBBE4: // the element to remove found
        r[PSP_S1] = r[PSP_V0];
        if (r[PSP_S1] != 0) {
            if (!tex_list_call(TEX_LIST_ELEMENTS.remove, r[PSP_S0] + TS_ELEMENTS, r[PSP_S1], 0xBBF8)) return;
            if (!tex_heap_free(r[PSP_S1], 0xBC0C)) return;
        }
        break;
    case 0xBBF8: // removed, not yet freed
        if (!tex_heap_free(r[PSP_S1], 0xBC0C)) return;
        break;
    case 0xBC0C: // a command's calls done: the next command
    case 0xBC1C:
        break;
    case 0xBBD4: // stopped
    case 0xBC24: case 0xBC48: case 0xBC5C: case 0xBC64: case 0xBC6C: case 0xBC74:
        psp_func_0000BC7C();
        return;
    default:
        psp_unresumable_entry(entry);
    }
    const uint32_t set = r[PSP_S0];
    for (;;) {
        const uint32_t cursor = psp_read16(set + TS_CURSOR);
        const uint32_t cmd = psp_read32(set + TS_COMMANDS) + cursor;
        const uint32_t op = psp_read8(cmd);
        if (op == CMD_SKIP) {
            if (!advance(set, 1)) break;
        } else if (op == CMD_END) {
            if (psp_read32(set + TS_LOOP) != 0) {
                psp_write16(set + TS_CURSOR, 0);
            } else {
                r[PSP_A0] = set;
                if (psp_call_fn_ret(psp_func_0000BB64, 0xBBD4)) return;
            }
            break;
        } else if (op == CMD_WAIT) {
            const bool on = advance(set, 4);
            psp_write32(set + TS_WAIT, psp_read16(cmd + 2));
            (void)on;
            break;
        } else if (op == CMD_REMOVE) {
            const bool on = advance(set, 4);
            uint32_t el;
            if (!tex_list_call(TEX_LIST_ELEMENTS.find, set + TS_ELEMENTS, psp_read16(cmd + 2), 0xBBE4, &el)) return;
            if (el != 0) {
                r[PSP_S1] = el;
                if (!tex_list_call(TEX_LIST_ELEMENTS.remove, set + TS_ELEMENTS, el, 0xBBF8)) return;
                if (!tex_heap_free(el, 0xBC0C)) return;
            }
            if (!on) break;
        } else if (op == CMD_PLACE) {
            bool on = advance(set, 4);
            const uint32_t rec = psp_read32(set + TS_COMMANDS) + psp_read16(set + TS_CURSOR);
            psp_set_args(set, psp_read16(cmd + 2), rec);
            if (psp_call_fn_ret(psp_func_0000B9A0, 0xBC1C)) return;
            on = advance(set, PR_SIZE) && on;
            if (!on) break;
        } else {
            break; // not a command: the stream stays where it is
        }
        psp_preempt_check();
    }
    psp_func_0000BC7C();
}

void psp_func_0000BB6C() { psp_body_0000BB6C(0xBB6C); }
void psp_at_0000BBD4() { psp_body_0000BB6C(0xBBD4); }
void psp_at_0000BBE4() { psp_body_0000BB6C(0xBBE4); }
void psp_at_0000BBF8() { psp_body_0000BB6C(0xBBF8); }
void psp_at_0000BC0C() { psp_body_0000BB6C(0xBC0C); }
void psp_at_0000BC1C() { psp_body_0000BB6C(0xBC1C); }
void psp_at_0000BC24() { psp_body_0000BB6C(0xBC24); }
void psp_at_0000BC48() { psp_body_0000BB6C(0xBC48); }
void psp_at_0000BC5C() { psp_body_0000BB6C(0xBC5C); }
void psp_at_0000BC64() { psp_body_0000BB6C(0xBC64); }
void psp_at_0000BC6C() { psp_body_0000BB6C(0xBC6C); }
void psp_at_0000BC74() { psp_body_0000BB6C(0xBC74); }

void psp_func_0000BC7C() {
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}
