// The theme's element-number accessors: one per ParameterTable, all of one
// form, reading the entry of the current theme row.
#include "guest/play/params/params.h"

namespace {

// The part's PlaySettings pointer sits at `settings_at` (the lane part keeps
// it one word further in); the theme row is not range-checked, as the
// callers only ever hold rows 0 to 18.
void pp_accessor(uint32_t table, uint32_t settings_at) {
    const uint32_t settings = psp_read32(psp_cpu.gpr[PSP_A0] + settings_at);
    const uint32_t row = psp_read32(settings + 4);
    psp_cpu.gpr[PSP_V0] = (uint32_t)(int32_t)(int16_t)psp_read16(table + 2u * row);
    psp_return();
}

} // namespace

#define PP_DEFINE_ACCESSOR(a, t, o) \
    void psp_func_##a() { pp_accessor(0x##t, o); }
PP_ACCESSORS(PP_DEFINE_ACCESSOR)
#undef PP_DEFINE_ACCESSOR
