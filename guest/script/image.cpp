// Commands 11 to 16: loads and stores of bytes, halfwords and words of
// tables in the loaded script image, one definition over a table of the
// element size and direction. An element not wholly inside the image loads
// 0 and takes no store, so no script writes guest memory the image does
// not own.
#include "guest/script/script.h"

namespace {

struct ImageCmd {
    uint32_t handler, size;
    bool store;
};
constexpr ImageCmd k_image[6] = {
    {0x0002FF28, 1, false}, {0x0002FFCC, 1, true}, {0x00030078, 2, false},
    {0x00030120, 2, true},  {0x000301D0, 4, false}, {0x00030278, 4, true},
};

uint32_t field(uint32_t at, uint32_t size) {
    if (size == 1) return sc_s8(psp_read8(at));
    if (size == 2) return psp_s16(psp_read16(at));
    return psp_read32(at);
}

void image(const ImageCmd& c) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], R = r[PSP_A0], T = r[PSP_A1], fn = c.handler;
    const uint32_t insn = psp_read32(T + ST_INSN);
    uint32_t offset = 0, index = 0, value = 0;
    if (!sc_operand(R, T, insn, psp_read16(insn + 8), 0, fn + 4, &offset)) return;
    if (!sc_operand(R, T, insn, psp_read32(insn + 12), 2, fn + 8, &index)) return;
    if (c.store && !sc_operand(R, T, insn, field(insn + 16, c.size), 3, fn + 12, &value)) return;
    const uint32_t base = psp_read32(R + SR_CODE), extent = psp_read32(R + SR_SIZE);
    const uint32_t rel = offset + index * c.size;
    const bool inside = base != 0 && extent >= c.size && rel <= extent - c.size;
    if (!inside) sc_refuse(SC_REFUSE_ELEMENT, rel, extent);
    const uint32_t at = base + rel;
    if (c.store) {
        if (inside) {
            if (c.size == 1) psp_write8(at, value);
            else if (c.size == 2) psp_write16(at, value);
            else psp_write32(at, value);
        }
    } else {
        const uint32_t loaded = inside ? field(at, c.size) : 0;
        psp_set_arg_list({R, T, psp_read8(insn + 16), psp_read32(insn + 4), 3, loaded});
        if (psp_call_fn_ret(psp_func_0002F988, fn + 12)) return;
    }
    r[PSP_RA] = ra;
    sc_ret(SS_NEXT);
}

} // namespace

void psp_func_0002FF28() { image(k_image[0]); }
void psp_func_0002FFCC() { image(k_image[1]); }
void psp_func_00030078() { image(k_image[2]); }
void psp_func_00030120() { image(k_image[3]); }
void psp_func_000301D0() { image(k_image[4]); }
void psp_func_00030278() { image(k_image[5]); }
