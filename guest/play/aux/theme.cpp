// The play theme set: the init and load of its four parts (each binding a
// theme package to one of the first four layers), the layer of each part,
// the theme colours; the lane element tables of part 1; and the play option
// snapshot with the selector display.
#include "guest/play/aux/aux.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"

namespace {

// names is the address of a table of 32-byte entries, and settings_at is the offset within the
// part where init_part stored the config pointer. That is 4 for part 1, whose first word holds the
// play state instead, and 0 for the others.
struct Part {
    uint32_t names, layer, settings_at;
};
const Part k_parts[4] = {
    {AX_THEME_NAMES_0, 0, 0}, {AX_THEME_NAMES_1, 1, 4}, {AX_THEME_NAMES_2, 2, 0}, {AX_THEME_NAMES_3, 3, 0}};
constexpr uint32_t kPartOffsets[4] = {0, TH_PART1, TH_PART2, TH_PART3};
constexpr uint32_t kHighlightRow = 13;
constexpr uint32_t kTeal = 0xFF241CEDu, kCyan = 0xFF00FFFFu, kDefault = 0xFF411010u;

// Only stores pointers into the play context and loads nothing. It has to run before load_part and
// the lane lookups, which follow these pointers. Part 1 also keeps the state pointer because
// pair_entry reads the player's flag byte through it.
void init_part(uint32_t index) {
    const uint32_t part = psp_cpu.gpr[PSP_A0], pc = ax_context();
    if (index == 1) {
        psp_write32(part + 0, pc + PC_STATE);
        psp_write32(part + 4, pc + PC_CONFIG);
    } else {
        psp_write32(part + 0, pc + PC_CONFIG);
    }
    psp_return();
}

void load_part(uint32_t index, uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    const Part& p = k_parts[index];
    const uint32_t ra = r[PSP_RA], part = r[PSP_A0];
    // The parameter row selects the theme name: part 2 with row 3 passes AX_THEME_NAMES_2 + 96 and
    // layer 2.
    const uint32_t row = psp_read32(psp_read32(part + p.settings_at) + play_context::play_config_record::PARAMETER_ROW);
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, p.names + 32 * row, p.layer);
    // A true result means an unwind is passing, so the routine leaves at once and does not perform
    // its own guest return.
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, fn, 1)) return;
    psp_return_to(ra);
}

// Runs the four part routines on the parts of the theme set in a0.
void each_part(const psp_fn (&fns)[4], uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    // Both registers are copied first because every pass sets a0 to the next part's address. The
    // site numbers 1 to 4 tell the four calls apart.
    const uint32_t ra = r[PSP_RA], theme = r[PSP_A0];
    for (uint32_t i = 0; i < 4; ++i) {
        psp_set_args(theme + kPartOffsets[i]);
        if (psp_call_fn_site(fns[i], fn, 1 + i)) return;
    }
    psp_return_to(ra);
}

void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

uint32_t settings_of_part1(uint32_t part) { return psp_read32(part + 4); }

// Element kinds 0 and 1 of tables W4/W5: n below the first index reads the
// first entry of W5a; otherwise the player's flag byte picks the table.
void pair_entry(int32_t first, uint32_t plain, uint32_t second, uint32_t row_size) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t part = r[PSP_A0];
    // The difference is cut to 16 bits and sign-extended before the test, so with first = 2 an
    // index of 1 gives -1 and takes the fallback, while 2 gives entry 0.
    const int32_t m = (int16_t)(r[PSP_A1] - (uint32_t)first);
    const uint32_t row = psp_read32(settings_of_part1(part) + play_context::play_config_record::PARAMETER_ROW);
    uint32_t at;
    if (m < 0) {
        // The fallback steps by 10 bytes per row whatever row_size is, since it reads W5a even
        // when the caller works on the W4 tables.
        at = AX_W5A + 10 * row;
    } else {
        const uint32_t flag = psp_read8(psp_read32(part + 0) + play_context::play_state_record::PLAYER_FULL +
                                        r[PSP_A2]);
        // Only a flag of exactly 1 selects the second table. With row_size 8, row 2 and m = 1 the
        // entry lies at byte 18 of the chosen table.
        at = (flag == 1 ? second : plain) + row_size * row + 2 * (uint32_t)m;
    }
    answer(psp_s16(psp_read16(at)));
}

} // namespace

void psp_func_00088700() { init_part(0); }
void psp_func_00088420() { init_part(1); }
void psp_func_00088B00() { init_part(2); }
void psp_func_00088A38() { init_part(3); }
void psp_func_0008871C() { load_part(0, 0x0008871C); }
void psp_func_00088448() { load_part(1, 0x00088448); }
void psp_func_00088B1C() { load_part(2, 0x00088B1C); }
void psp_func_00088A54() { load_part(3, 0x00088A54); }
// These four answers must agree with the layer fields of k_parts, which load_part uses directly.
void psp_func_00088714() { answer(0); }
void psp_func_00088440() { answer(1); }
void psp_func_00088B14() { answer(2); }
void psp_func_00088A4C() { answer(3); }

void psp_func_0008830C() {
    // The order follows kPartOffsets, not the guest addresses, so entry i must be the routine for
    // part i.
    static const psp_fn inits[4] = {psp_func_00088700, psp_func_00088420, psp_func_00088B00, psp_func_00088A38};
    each_part(inits, 0x0008830C);
}

void psp_func_00088348() {
    static const psp_fn loads[4] = {psp_func_0008871C, psp_func_00088448, psp_func_00088B1C, psp_func_00088A54};
    each_part(loads, 0x00088348);
}

void psp_func_00088384() { answer(psp_cpu.gpr[PSP_A1] == kHighlightRow ? kTeal : kCyan); }

void psp_func_000883A4() {
    const uint32_t row = psp_cpu.gpr[PSP_A1];
    // The row is unsigned, so a negative value also lands here and never indexes the 16-entry
    // colour table.
    if (row >= 16) { answer(kDefault); return; }
    const uint32_t target = psp_read32(AX_THEME_COLOURS + 4 * row);
// The table holds code addresses, not colours. A target that matches a known arm is answered here
// directly, and only an unknown address goes on to psp_dispatch.
#define AX_ARM_CASE(a, c) if (target == 0x##a) { answer(c); return; }
    AX_COLOUR_ARMS(AX_ARM_CASE)
#undef AX_ARM_CASE
    psp_dispatch(target);
}

// Gives each arm a routine of its own as well, registered as a label, so a jump straight to its
// address yields the same colour as the inline case.
#define AX_DEFINE_ARM(a, c) void psp_at_##a() { answer(c); }
AX_COLOUR_ARMS(AX_DEFINE_ARM)
#undef AX_DEFINE_ARM

void psp_func_000883F0() {
    // The shift keeps only the low byte of a2, and the colour fills the 24 bits below it, so the
    // sum cannot carry: alpha 0x80 on row 13 gives 0x80241CED.
    const uint32_t alpha = psp_cpu.gpr[PSP_A2] << 24;
    answer(alpha + (psp_cpu.gpr[PSP_A1] == kHighlightRow ? 0x241CEDu : 0xFFFFFFu));
}

// ---- lane element tables ------------------------------------------------------------------

void psp_func_00088484() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t settings = settings_of_part1(r[PSP_A0]);
    const int32_t style = (int32_t)psp_read32(settings + play_context::play_config_record::PLAY_STYLE);
    // a0 to a2 and ra are still untouched here, so the fallback reads the same lane and kind and
    // returns straight to this routine's caller.
    if (style < 0 || style > 3) { psp_func_0008859C(); return; }
    const uint32_t row = psp_read32(settings + play_context::play_config_record::PARAMETER_ROW);
    const int32_t lane = (int32_t)r[PSP_A1];
    // Even lanes take column 1 and odd lanes column 0, but in style 3 the parity flips from lane 3
    // on: lanes 0 to 5 give 1, 0, 1, 1, 0, 1.
    const uint32_t col = style == 3 ? (uint32_t)(lane + (lane < 3 ? 1 : 0)) & 1 : (uint32_t)(lane + 1) & 1;
    // Each style spans 456 bytes, or 19 rows of 24, and each row holds six pairs of halfwords. The
    // kind counts from 1: style 1, row 2, kind 3, column 1 reads offset 456 + 48 + 8 + 2 = 514.
    const uint32_t at = AX_LANE_TABLES + 456 * (uint32_t)style + 24 * row + 4 * (r[PSP_A2] - 1) + 2 * col;
    answer(psp_s16(psp_read16(at)));
}

// The fallback for styles outside 0..3: row 0 of the style-0 table, with
// the lane in a1 and the kind in a2 as the lane element was given them.
void psp_func_0008859C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t col = (r[PSP_A1] + 1) & 1;
    answer(psp_s16(psp_read16(AX_LANE_TABLES + 4 * (r[PSP_A2] - 1) + 2 * col)));
}

// The row sizes fit the first indices: 8 bytes hold four halfwords for n from 2 to 5, and 10 bytes
// hold five for n from 1 to 5.
void psp_func_000885BC() { pair_entry(2, AX_W4A, AX_W4B, 8); }
void psp_func_00088644() { pair_entry(1, AX_W5A, AX_W5B, 10); }

// ---- the play option snapshot and the selector display ------------------------------------

void psp_func_000882A4() {
    // Saves four options, then puts speed 1 and zeros in their place. Taking a second snapshot
    // into the same record before psp_func_000882E8 restores it would overwrite the saved options
    // with these defaults.
    const uint32_t snap = psp_cpu.gpr[PSP_A0], s = psp_cpu.gpr[PSP_A1];
    psp_write16(snap + OS_SELECTOR, psp_read16(s + play_context::play_config_record::BAND_SPEED));
    psp_write16(snap + OS_A, psp_read8(s + play_context::play_config_record::SPAWNER_BYTE));
    psp_write16(snap + OS_B, psp_read8(s + play_context::play_config_record::OPTION_B));
    psp_write16(snap + OS_MODE, psp_read8(s + play_context::play_config_record::MODE));
    psp_write16(s + play_context::play_config_record::BAND_SPEED, 1);
    psp_write8(s + play_context::play_config_record::SPAWNER_BYTE, 0);
    psp_write8(s + play_context::play_config_record::OPTION_B, 0);
    psp_write8(s + play_context::play_config_record::MODE, 0);
    psp_return();
}

// Undoes psp_func_000882A4. The byte options were widened to halfwords there, so only their low
// bytes go back. The snapshot itself is left unchanged.
void psp_func_000882E8() {
    const uint32_t snap = psp_cpu.gpr[PSP_A0], s = psp_cpu.gpr[PSP_A1];
    psp_write16(s + play_context::play_config_record::BAND_SPEED, psp_read16(snap + OS_SELECTOR));
    psp_write8(s + play_context::play_config_record::SPAWNER_BYTE, psp_read16(snap + OS_A) & 0xFF);
    psp_write8(s + play_context::play_config_record::OPTION_B, psp_read16(snap + OS_B) & 0xFF);
    psp_write8(s + play_context::play_config_record::MODE, psp_read16(snap + OS_MODE) & 0xFF);
    psp_return();
}

void psp_func_0008821C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pc = ax_context();
    const uint32_t o = psp_read32(pc + PC_STATE + play_context::play_state_record::PART_OBJECTS);
    if (o != 0) {
        // The remainder wraps the speed onto twelve 16-byte selector entries, whose element number
        // sits at byte 14. A speed of 14 gives entry 2 and reads offset 46.
        const int32_t i = psp_rem((int16_t)psp_read16(pc + PC_CONFIG + play_context::play_config_record::BAND_SPEED),
                                  12);
        const uint32_t element = psp_read16(AX_SELECTORS + 16 * (uint32_t)i + 14);
        psp_write16(o + gfx_display::display_object::FLAGS,
                    psp_read16(o + gfx_display::display_object::FLAGS) & ~0x20u);
        psp_set_args(ax_bundle_of(o), o, element);
        if (psp_call_site(gfx_display::PLAY_LABELLED_PART, 0x0008821C, 1)) return;
    }
    psp_return_to(ra);
}
