// The two questions the party-map scene asks before it takes the pad's
// buttons: is the party at rest on an ordinary tile, and does the tile
// under it carry an event that has taken over.
#include "guest/partymap/view/view.h"
#include "guest/partymap/objects/exports.h"

using namespace mv;

namespace {

constexpr uint32_t kRestFrame = 16; // s0 +0, s1 +4, ra +8

// The tile under the party: its position truncated, cut to 16 bits.
Cell party_cell(uint32_t controller, uint32_t mo) {
    const uint32_t column = psp_trunc_w_s(psp_read_f32(controller + partymap_control::party_controller::POS_X)) &
        0xFFFF;
    const uint32_t row = psp_trunc_w_s(psp_read_f32(controller + partymap_control::party_controller::POS_Y)) & 0xFFFF;
    return cell_at(psp_read32(mo + GRID), column, row);
}

// Party-at-rest query: s0 the controller, s1 the answer so far.
void rest_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9E964: {
        psp_frame_enter(kRestFrame, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t mo = psp_read32(r[PSP_S0] + partymap_control::party_controller::MAP);
        if (party_cell(r[PSP_S0], mo).tile & 0x80) goto refuse;
        r[PSP_S1] = 0;
        r[PSP_A0] = mo;
        psp_call_fn_at(psp_func_0009F4D8, 0x9E9DC);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0x9E9DC:
        if (r[PSP_V0] != 0) break;
        [[fallthrough]];
    case 0x9EA04:
        r[PSP_A0] = psp_read32(r[PSP_S0] + partymap_control::party_controller::P2);
        psp_call_addr_at(partymap_objects::AVATAR_MOVING, 0x9EA0C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x9EA0C:
        if (r[PSP_V0] == 0) r[PSP_S1] = 1;
        break;
    case 0x9E9EC: goto refuse;
    case 0x9EA18: break;
    default: psp_unresumable_entry(entry);
    }
    r[PSP_V0] = r[PSP_S1] & 0xFF;
    psp_frame_leave(kRestFrame, 2, 0, 8);
    psp_return();
    return;
refuse:
    r[PSP_V0] = 0;
    psp_frame_leave(kRestFrame, 2, 0, 8);
    psp_return();
}

// Active-event query: a leaf; the kind test takes the raw kind word in a0.
void event_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EA30: {
        const uint32_t controller = r[PSP_A0];
        const uint32_t mo = psp_read32(controller + partymap_control::party_controller::MAP);
        const uint16_t code = party_cell(controller, mo).code;
        r[PSP_A0] = code == 0 ? 0 : event_kind_word(psp_read32(mo + EVENT_TABLE), code);
    }
        [[fallthrough]];
    case 0x9EAA0: {
        const uint32_t kind = r[PSP_A0] & 0xFFF;
        r[PSP_V0] = (kind == 0 || kind == 4) ? 0 : 1;
        break;
    }
    case 0x9EAC0: r[PSP_V0] = 0; break;
    default: psp_unresumable_entry(entry);
    }
    psp_return();
}

} // namespace

void psp_func_0009E964() { rest_body(0x9E964); }
void psp_at_0009E9DC() { rest_body(0x9E9DC); }
void psp_at_0009E9EC() { rest_body(0x9E9EC); }
void psp_at_0009EA04() { rest_body(0x9EA04); }
void psp_at_0009EA0C() { rest_body(0x9EA0C); }
void psp_func_0009EA18() { rest_body(0x9EA18); }

void psp_func_0009EA30() { event_body(0x9EA30); }
void psp_at_0009EAA0() { event_body(0x9EAA0); }
void psp_at_0009EAC0() { event_body(0x9EAC0); }
