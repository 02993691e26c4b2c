// The chunked picture format's walkers: the file header check, the root
// chunk, and counting and finding among the direct children of a chunk.
// The walks keep t0 = the child, t1 = the end of the parent's children, so
// the loop pieces run on from the registers.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kMagic0 = 0x2E47494D;  // "MIG."
constexpr uint32_t kMagic1 = 0x312E3030;  // "00.1"
constexpr uint32_t kMagic2 = 0x00505350;  // "PSP\0"
constexpr uint32_t kHeaderBytes = 32;     // a given size below this cannot hold a picture

uint32_t g_refusals[GD_REFUSE_KINDS];

const char* const k_refusal_text[] = {
    "gdata: chunk 0x%08X with a next-sibling offset of 0 ends its walk (end 0x%08X)\n",
    "gdata: chunk 0x%08X whose next-sibling offset 0x%08X wraps ends its walk\n",
    "gdata: block 0x%08X with %u levels refused\n",
    "gdata: block 0x%08X whose level table ends at 0x%08X outside it refused\n",
    "gdata: object 0x%08X counts %u records without a table; records skipped\n",
    "gdata: object 0x%08X: block sizes whose sum 0x%08X wraps refused\n",
    "gdata: object 0x%08X: BMP palette of %u entries cut to the block's\n",
    "gdata: TIM2 picture 0x%08X of image type %u refused\n",
    "gdata: TIM2 picture 0x%08X: level %u missing from its image block; levels stop\n",
};
static_assert(sizeof k_refusal_text / sizeof k_refusal_text[0] == GD_REFUSE_KINDS);

// Sets t0 and t1 for a walk over a0's children; false when it has none.
bool walk_start() {
    const uint32_t chunk = r[PSP_A0];
    r[PSP_T0] = chunk + psp_read32(chunk + CH_CHILD);
    r[PSP_T1] = chunk + psp_read32(chunk + CH_NEXT);
    return r[PSP_T0] < r[PSP_T1];
}

bool type_matches() { return r[PSP_A1] == 0 || psp_read16(r[PSP_T0] + CH_TYPE) == r[PSP_A1]; }

} // namespace

void gd_refuse(GdRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}
uint32_t gd_refusals(GdRefusal kind) { return g_refusals[kind]; }
void gd_reset_refusals() {
    for (uint32_t& n : g_refusals) n = 0;
}

bool gd_step_child(uint32_t* child, uint32_t end) {
    const uint32_t step = psp_read32(*child + CH_NEXT);
    if (step == 0) {
        gd_refuse(GD_REFUSE_STEP_ZERO, *child, end);
        return false;
    }
    const uint32_t next = *child + step;
    if (next < *child) {
        gd_refuse(GD_REFUSE_STEP_WRAP, *child, step);
        return false;
    }
    *child = next;
    return next < end;
}

// ---- file header check: a0 data, a1 size or 0 --------------------------------------

static void psp_body_000CA818(uint32_t entry) {
    if (entry == 0xCA818) {
        const uint32_t data = r[PSP_A0], size = r[PSP_A1];
        if (data == 0 || (size != 0 && size < kHeaderBytes) || psp_read32(data) != kMagic0) {
            psp_func_000CA844();
            return;
        }
    }
    if (psp_read32(r[PSP_A0] + 4) != kMagic1 || psp_read32(r[PSP_A0] + 8) != kMagic2) {
        psp_func_000CA844();
        return;
    }
    r[PSP_V0] = 1;
    psp_return();
}
void psp_func_000CA818() { psp_body_000CA818(0xCA818); }
void psp_at_000CA84C() { psp_body_000CA818(0xCA84C); }

void psp_func_000CA844() {
    r[PSP_V0] = 0;
    psp_return();
}

// ---- root chunk: a0 data ---------------------------------------------------------

void psp_func_000CA8C8() {
    r[PSP_V0] = r[PSP_A0] == 0 ? 0 : r[PSP_A0] + 16;
    psp_return();
}

// ---- find picture: a0 data, a2 index ---------------------------------------------
// Frame of 16 bytes: s0 at +0 holds the index, ra at +12.

static void psp_body_000CA894(uint32_t entry) {
    switch (entry) {
    case 0xCA894: break;
    case 0xCA8A8: goto root;
    case 0xCA8B8: goto found;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 1, 0, 12);
    r[PSP_S0] = r[PSP_A2];
    psp_call_fn_at(psp_func_000CA8C8, 0xCA8A8);
    if (psp_cpu.unwind) return;
root:
    r[PSP_A0] = r[PSP_V0];
    r[PSP_A1] = CH_PICTURE;
    r[PSP_A2] = r[PSP_S0];
    psp_call_fn_at(psp_func_000CA92C, 0xCA8B8);
    if (psp_cpu.unwind) return;
found:
    psp_frame_leave(16, 1, 0, 12);
    psp_return();
}
void psp_func_000CA894() { psp_body_000CA894(0xCA894); }
void psp_at_000CA8A8() { psp_body_000CA894(0xCA8A8); }
void psp_at_000CA8B8() { psp_body_000CA894(0xCA8B8); }

// ---- count children: a0 chunk, a1 type (0 = every type); v0 the count --------------

void psp_func_000CA8D4() {
    r[PSP_V0] = 0;
    if (r[PSP_A0] == 0) {
        psp_func_000CA924();
        return;
    }
    if (!walk_start()) {
        psp_func_000CA920();
        return;
    }
    psp_func_000CA8F8();
}

static void psp_body_000CA8F8(uint32_t entry) {
    for (;;) {
        if (entry == 0xCA8F8 && type_matches()) r[PSP_V0] += 1;
        entry = 0xCA8F8;
        if (!gd_step_child(&r[PSP_T0], r[PSP_T1])) break;
        psp_preempt_check();
    }
    psp_func_000CA920();
}
void psp_func_000CA8F8() { psp_body_000CA8F8(0xCA8F8); }
void psp_at_000CA90C() { psp_body_000CA8F8(0xCA90C); }

void psp_func_000CA920() { psp_return(); }
void psp_func_000CA924() {
    r[PSP_V0] = 0;
    psp_return();
}

// ---- find child: a0 chunk, a1 type (0 = every type), a2 index; v0 the child ---------

void psp_func_000CA92C() {
    if (r[PSP_A0] == 0 || (int32_t)r[PSP_A2] < 0 || !walk_start()) {
        psp_func_000CA97C();
        return;
    }
    psp_func_000CA954();
}

// Loop head, match step (0xCA984) and advance (0xCA968) of the find walk.
static void find_walk(uint32_t entry) {
    for (;;) {
        if (entry == 0xCA954) entry = type_matches() ? 0xCA984 : 0xCA968;
        if (entry == 0xCA984) {
            if (r[PSP_A2] == 0) {
                r[PSP_V0] = r[PSP_T0];
                psp_return();
                return;
            }
            r[PSP_A2] -= 1;
        }
        if (!gd_step_child(&r[PSP_T0], r[PSP_T1])) break;
        entry = 0xCA954;
        psp_preempt_check();
    }
    psp_func_000CA97C();
}
void psp_func_000CA954() { find_walk(0xCA954); }
void psp_at_000CA984() { find_walk(0xCA984); }
void psp_func_000CA968() { find_walk(0xCA968); }

void psp_func_000CA97C() {
    r[PSP_V0] = 0;
    psp_return();
}

void psp_func_000CA810() { psp_return(); }
