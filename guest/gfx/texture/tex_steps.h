// A run of display-list and matrix calls made one after another with
// arguments fixed before the run: each step its target, its return point
// and up to five register arguments (a0-a3, t0).
#pragma once

#include "guest/gfx/texture/texture.h"

struct TexStep {
    uint32_t target, ret;
    uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, t0 = 0;
};

// False when an unwind passed through one of the calls.
template <size_t N>
bool tex_run_steps(const TexStep (&steps)[N]) {
    for (const TexStep& s : steps) {
        psp_set_args(s.a0, s.a1, s.a2, s.a3);
        psp_cpu.gpr[PSP_T0] = s.t0;
        if (psp_call_ret(s.target, s.ret)) return false;
    }
    return true;
}

// Filter (4, 0) for an unscaled picture, (7, 1) for any other scale of x
// or y, NaN included.
inline bool tex_unscaled(uint32_t scale) {
    return psp_read_f32(scale) == 1.0f && psp_read_f32(scale + 4) == 1.0f;
}
