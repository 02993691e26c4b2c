// Child element lookups: by label (depth first through nested objects, or
// the direct children only when option bit 0 is set), by a path of labels,
// by part index, and the position of a child element (a nested animation's
// position track, else the centre of its corners in whole pixels).
#include "guest/gfx/display/display.h"

namespace {

constexpr uint32_t kFrame = 16, kRa = 12;

void leave(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// A kind-3 child element whose nested object may be searched: 0 otherwise.
uint32_t searchable(uint32_t e) {
    if (s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::KIND) !=
        (int32_t)gfx_bundles::element_record::NESTED)
        return 0;
    if (psp_read16(e + CE_FLAGS) & CEF_OFF) return 0;
    return psp_read32(e + CE_NESTED);
}

int32_t label_of(uint32_t e) { return s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::ID); }

} // namespace

// a1 object, a2 label, a3 options (bit 0: direct children only).
void psp_func_000663D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], opts = r[PSP_A3] & 0xFFFF;
    const int32_t label = (int16_t)r[PSP_A2];
    psp_frame_enter(kFrame, 0, 0, kRa);
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0; e = psp_read32(e + CE_LINK)) {
        if (label_of(e) == label) {
            leave(e);
            return;
        }
        if ((opts & 1) == 0) {
            if (const uint32_t nested = searchable(e); nested != 0) {
                psp_set_args(b, nested, (uint32_t)label, opts);
                if (psp_call_fn_ret(psp_func_000663D4, 0x663D8)) return;
                if (const uint32_t found = psp_v0(); found != 0) {
                    leave(found);
                    return;
                }
            }
        }
        psp_preempt_check();
    }
    leave(0);
}

// a1 object or 0, a2 label, a3 position record, t0 options: 2 or 1, or -1.
void psp_func_000666B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], label = r[PSP_A2], pos = r[PSP_A3], opts = r[PSP_T0];
    if (o == 0) {
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_set_args(b, o, label, opts);
    if (psp_call_fn_ret(psp_func_000663D4, 0x666BC)) return;
    const uint32_t e = psp_v0();
    if (e == 0) {
        leave(0xFFFFFFFFu);
        return;
    }
    psp_set_args(b, e, pos);
    if (psp_call_fn_ret(psp_func_00066614, 0x666C0)) return;
    leave(psp_v0());
}

// a1 element, a2 position record {s16 x, s16 y}.
void psp_func_00066614() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = r[PSP_A1], pos = r[PSP_A2];
    if (s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::KIND) ==
        (int32_t)gfx_bundles::element_record::NESTED) {
        psp_write16(pos, psp_read16(e + CE_POS_X));
        psp_write16(pos + 2, psp_read16(e + CE_POS_Y));
        r[PSP_V0] = 2;
        psp_return();
        return;
    }
    psp_write16(pos, 0);
    psp_write16(pos + 2, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        psp_write16(pos, psp_read16(pos) + psp_read16(e + CE_CORNERS + 4 * k));
        psp_write16(pos + 2, psp_read16(pos + 2) + psp_read16(e + CE_CORNERS + 4 * k + 2));
    }
    psp_write16(pos, (uint32_t)psp_quot(s16_at(pos), 64));
    psp_write16(pos + 2, (uint32_t)psp_quot(s16_at(pos + 2), 64));
    r[PSP_V0] = 1;
    psp_return();
}

// a1 object, a2 labels ended by a negative one: the child of the last label.
void psp_func_000664E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], path = r[PSP_A2];
    const int32_t label = s16_at(path);
    psp_frame_enter(kFrame, 0, 0, kRa);
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0; e = psp_read32(e + CE_LINK)) {
        if (label_of(e) == label) {
            if (s16_at(path + 2) < 0) {
                leave(e);
                return;
            }
            if (const uint32_t nested = searchable(e); nested != 0) {
                psp_set_args(b, nested, path + 2);
                if (psp_call_fn_ret(psp_func_000664E4, 0x664E8)) return;
                if (const uint32_t found = psp_v0(); found != 0) {
                    leave(found);
                    return;
                }
            }
        }
        psp_preempt_check();
    }
    leave(0);
}

// a1 object, a2 part index: the first direct child of that index, or 0.
void psp_func_000665DC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t o = r[PSP_A1];
    const int32_t p = (int16_t)r[PSP_A2];
    uint32_t e = psp_read32(o + DO_CHILDREN);
    while (e != 0 && s16_at(e + CE_PART) != p) {
        e = psp_read32(e + CE_LINK);
        psp_preempt_check();
    }
    r[PSP_V0] = e;
    psp_return();
}
