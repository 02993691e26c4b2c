// The judgement count displays: four members (bad, grade 2, grade 3, grade
// 4), each a builder that colours the count's sub-element and places the
// number at its anchor of the count panel, an update that rebuilds it in
// its frame slot of every ten when the count or the fade level changed,
// and the per-frame callback that the pool runs.
//
// Without a free pool element the builder stores nothing and returns 0.
#include "guest/play/aux/aux.h"
#include "guest/gfx/display/exports.h"

namespace {

// Draws the judgement counts and keeps them current through three shared bodies, each steered by
// one table row per count. The first build installs the callback in the display element. From then
// on the callback fetches the number context and hands over to the update, which runs the builder
// again on the same element. The element carries the state between runs: the value stored by the
// digit routine, and the player and opacity bytes stored by the builder.
enum class Count { Bad, Grade2, Grade3, Grade4 };

// The first three fields are guest addresses: they name the call sites, and the callback's is also
// stored in the element. frame_slot is a remainder modulo ten, sub_element a byte offset into the
// state record, and anchor the label looked up on the count panel.
struct Member {
    uint32_t builder, update, callback;
    psp_fn build_fn, update_fn;
    Count count;
    uint32_t frame_slot, sub_element, anchor, dark, bright;
    bool needs_sub_element;
};

const Member k_members[4] = {
    {0x86A80, 0x86BA4, 0x86C34, psp_func_00086A80, psp_func_00086BA4, Count::Bad, 1, 784, 0x100, 0xFF820000u,
     0xFFFF0000u, false},
    {0x86C5C, 0x86D88, 0x86E10, psp_func_00086C5C, psp_func_00086D88, Count::Grade2, 2, 788, 0x101, 0xFF001464u,
     0xFF0000FFu, false},
    {0x86E38, 0x86F64, 0x86FEC, psp_func_00086E38, psp_func_00086F64, Count::Grade3, 3, 792, 0x102, 0xFF003C82u,
     0xFF00B4FFu, true},
    {0x87014, 0x87140, 0x871C8, psp_func_00087014, psp_func_00087140, Count::Grade4, 4, 796, 0x103, 0xFF71006Bu,
     0xFFFF00F0u, false},
};

constexpr uint32_t kFrame = 32, kAnchorAt = 16, kRa = 28;

void build(const Member& m) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], owner = r[PSP_A0], given = r[PSP_A1], count = r[PSP_A2], player = r[PSP_A3];
    const uint32_t rec = psp_read32(owner + NC_STATE);
    const uint32_t sub = psp_read32(rec + m.sub_element);
    const uint32_t base = count != 0 ? m.bright : m.dark;
    // Opacity replaces the alpha byte of the table colour. Level 128 gives 32640, divided back to
    // 128, so a Bad count of 0 gets 0x80820000.
    psp_divu(255u * psp_read32(rec + play_context::play_state_record::FRAME_OPACITY), 255);
    const uint32_t colour = (psp_cpu.lo << 24) | (base & 0x00FFFFFFu);
    if (sub != 0) {
        psp_write32(sub + gfx_display::child_element::COLOUR, colour);
    } else if (m.needs_sub_element) {
        // Only the grade 3 row refuses to go on without its sub-element. This exit comes before
        // the guest stack moves, so there is no frame to pop.
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kRa, ra);
    // The lookup's result is not checked, so zeroing first gives the number the point 0, 0 if
    // nothing is written.
    psp_write16(sp + kAnchorAt, 0);
    psp_write16(sp + kAnchorAt + 2, 0);
    const uint32_t panel = psp_read32(rec + play_context::play_state_record::COUNT_PANEL);
    psp_set_arg_list({ax_bundle_of(panel), panel, m.anchor, sp + kAnchorAt, 0, 0, 0, 0});
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, m.builder, 1)) return;
    psp_set_arg_list({owner, given, 4, count, colour, psp_s16(psp_read16(sp + kAnchorAt)),
                      psp_s16(psp_read16(sp + kAnchorAt + 2)), 0});
    if (psp_call_fn_site(psp_func_000869B8, m.builder, 2)) return;
    const uint32_t el = psp_v0();
    if (el != 0) {
        psp_write32(el + DD_CALLBACK, m.callback);
        psp_write8(el + DD_BYTE60, player & 0xFF);
        psp_write8(el + DD_BYTE61, psp_read32(rec + play_context::play_state_record::FRAME_OPACITY) & 0xFF);
    } else {
        ax_guard(AX_GUARD_NO_ELEMENT, "a judgement count without a pool element");
    }
    r[PSP_SP] += kFrame;
    r[PSP_V0] = el;
    psp_return_to(ra);
}

void update(const Member& m) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], owner = r[PSP_A0], el = r[PSP_A1];
    const uint32_t frame = psp_read32(psp_read32(owner + NC_PROGRESS) + 4);
    // Distinct slots keep the four rebuilds on different frames: frame 21 serves Bad, frame 22
    // grade 2. A change waits for its count's next slot.
    if (frame % 10 != m.frame_slot) { psp_return(); return; }
    const uint32_t rec = psp_read32(owner + NC_STATE);
    const uint32_t player = psp_read8(el + DD_BYTE60);
    const uint32_t q = rec + play_context::play_state_record::PLAYER_RESULTS + 40 * player;
    uint32_t n = 0;
    switch (m.count) {
    case Count::Bad: n = psp_s16(psp_read16(q + 16)) + psp_s16(psp_read16(q + 18)); break;
    case Count::Grade2: n = psp_s16(psp_read16(q + 20)); break;
    case Count::Grade3: n = psp_s16(psp_read16(q + 22)); break;
    case Count::Grade4: n = psp_s16(psp_read16(q + 24)); break;
    }
    // Opacity is compared as well because the builder bakes it into the colour.
    if (psp_read32(el + DD_VALUE) == n &&
        psp_read8(el + DD_BYTE61) == psp_read32(rec + play_context::play_state_record::FRAME_OPACITY)) {
        psp_return();
        return;
    }
    // Handing back the existing element makes the digit builder reuse it instead of taking another
    // from the pool.
    psp_set_args(owner, el, n, player);
    if (psp_call_fn_site(m.build_fn, m.update, 1)) return;
    psp_return_to(ra);
}

void callback(const Member& m) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_10), r[PSP_A0]);
    if (psp_call_fn_site(m.update_fn, m.callback, 1)) return;
    psp_return_to(ra);
}

} // namespace

// The index ties each address to its table row, so reordering k_members means changing these
// wrappers too.
void psp_func_00086A80() { build(k_members[0]); }
void psp_func_00086C5C() { build(k_members[1]); }
void psp_func_00086E38() { build(k_members[2]); }
void psp_func_00087014() { build(k_members[3]); }
void psp_func_00086BA4() { update(k_members[0]); }
void psp_func_00086D88() { update(k_members[1]); }
void psp_func_00086F64() { update(k_members[2]); }
void psp_func_00087140() { update(k_members[3]); }
void psp_func_00086C34() { callback(k_members[0]); }
void psp_func_00086E10() { callback(k_members[1]); }
void psp_func_00086FEC() { callback(k_members[2]); }
void psp_func_000871C8() { callback(k_members[3]); }

AX_LABEL(00086AC0)
AX_LABEL(00086B0C)
AX_LABEL(00086B44)
AX_LABEL(00086B64)
AX_LABEL(00086C1C)
AX_LABEL(00086C28)
AX_LABEL(00086C50)
